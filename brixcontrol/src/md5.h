// MD5 message digest (RFC 1321).
#pragma once

#include "win32/types.h"

#include <cstddef>

namespace brix {

void Md5(const BYTE* data, size_t length, BYTE digest[16]);

} // namespace brix
