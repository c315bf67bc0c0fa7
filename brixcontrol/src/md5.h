// MD5 digests of the shared text, over the project's one MD5 implementation.
#pragma once

#include "server/protocol/digest.h"
#include "platform/win32/types.h"

#include <cstddef>
#include <cstring>

namespace brix {

inline void Md5(const BYTE* data, size_t length, BYTE digest[16]) {
    const netproto::Md5Value value = netproto::Md5Digest(data, length);
    std::memcpy(digest, value.data(), value.size());
}

} // namespace brix
