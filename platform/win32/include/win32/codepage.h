// Code page 936 (GBK), the program's multibyte text, and its conversions at the edges (drawing,
// Linux file names, the terminal).
#pragma once

#include "win32/types.h"

#include <string>
#include <string_view>

namespace win32 {

// Invalid input bytes become '?' (GBK to UTF-8) or '?' (UTF-8 to GBK for characters GBK lacks).
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

} // namespace win32
