// Wide (UTF-16) and narrow (the program's code page) forms of menu texts.
#pragma once

#include "platform/win32/codepage.h"

#include <algorithm>
#include <string>

inline std::u16string WideText(LPCSTR text) {
    if (text == nullptr)
        return {};
    // A source length of -1 makes the count include the terminating null: "ab" gives n = 3.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // A failed conversion leaves n at 0; one zeroed unit then remains, and the trimming below
    // yields an empty string.
    std::u16string w(size_t(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n);
    w.resize(std::char_traits<char16_t>::length(w.c_str()));
    return w;
}

inline std::string NarrowText(const std::u16string& text) {
    if (text.empty())
        return {};
    // With the length passed explicitly no terminator is counted, so the result needs no trimming.
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}
