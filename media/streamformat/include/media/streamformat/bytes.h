// Unaligned little- and big-endian reads and writes of stream fields.
#pragma once

#include "platform/win32/types.h"

#include <vector>

namespace streamformat {

// Assembles and splits stream fields one byte at a time, so neither pointer alignment nor the
// machine's byte order matters; callers of the pointer functions must guarantee two or four
// accessible bytes.
inline WORD Le16(const BYTE* p) {
    return WORD(p[0] | (p[1] << 8));
}
// Bytes are widened before shifting because 0x80 or more shifted left by 24 would not fit in int.
inline DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline WORD Be16(const BYTE* p) {
    return WORD((p[0] << 8) | p[1]);
}
inline DWORD Be32(const BYTE* p) {
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

inline void PutLe16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void PutLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
inline void PutBe16(BYTE* p, WORD v) {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
inline void PutBe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (24 - 8 * i));
}

inline void AppendBe16(std::vector<BYTE>& out, WORD v) {
    out.push_back(BYTE(v >> 8));
    out.push_back(BYTE(v));
}
// High half first: 0x01020304 is appended as 01 02 03 04.
inline void AppendBe32(std::vector<BYTE>& out, DWORD v) {
    AppendBe16(out, WORD(v >> 16));
    AppendBe16(out, WORD(v));
}

} // namespace streamformat
