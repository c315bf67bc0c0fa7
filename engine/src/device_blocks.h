// Device configuration blocks: little-endian fields at fixed offsets, read and written whole.
#pragma once

#include "sdk/ombra/ombra_sdk.h"
#include "platform/win32/win32.h"

#include <cstring>

namespace devblock {

enum : DWORD {
    NetGet = 102,
    NetSet = 103,
    DecoderGet = 110,
    DecoderSet = 111,
    AlarmInGet = 114,
    AlarmInSet = 115,
    AlarmOutGet = 116,
    AlarmOutSet = 117,
    TimeSet = 119,
    EventGet = 132,
    EventSet = 133,
    PictureGet = 200,
    PictureSet = 201,
    CompressGet = 204,
    CompressSet = 205,
};
enum : DWORD {
    NetSize = 376,
    DecoderSize = 400,
    AlarmInSize = 272,
    AlarmOutSize = 152,
    PictureSize = 892,
    CompressSize = 36,
    EventSize = 28,
    TimeSize = 24
};

template <class T> inline void Put(BYTE* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}
template <class T> inline T Get(const BYTE* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}
// A zeroed block whose first word is its size.
inline void Prepare(BYTE* block, DWORD size) {
    std::memset(block, 0, size);
    Put<DWORD>(block, 0, size);
}
// Reads a whole block from the device into a zeroed buffer that carries its size; false when the
// read was refused, timed out or came short. A block that was not read is never written back: it
// would send the device a nearly empty block.
inline bool Read(LONG login, DWORD command, LONG channel, BYTE* block, DWORD size) {
    Prepare(block, size);
    DWORD got = 0;
    return OMBRA_GetDVRConfig(login, command, channel, block, size, &got) != 0 && got == size;
}
// The channel's picture, compression and event compression blocks; true when all three were read.
// The blocks that could not be read hold the defaults of a camera added without a login.
bool ReadChannelBlocks(LONG login, LONG channel, BYTE* picture, BYTE* compress, BYTE* event);
// First period of each of 7 days (16 bytes per day) 00:00-24:00.
inline void WholeDays(BYTE* block, size_t offset) {
    for (int d = 0; d < 7; ++d) {
        BYTE* p = block + offset + d * 16;
        p[0] = 0;
        p[1] = 0;
        p[2] = 24;
        p[3] = 0;
    }
}

} // namespace devblock
