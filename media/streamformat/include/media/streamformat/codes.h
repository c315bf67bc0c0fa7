// Coding codes of the stream header's videoFormat/audioFormat words. One table for the whole system:
// the stream generator, the decoder stand-in, the player layer and the device simulator all use it.
#pragma once

#include "platform/win32/types.h"

namespace streamformat {

enum VideoCoding : WORD {
    VIDEO_NONE = 0,
    VIDEO_H264 = 1, // also what the "4VYH" header implies
    VIDEO_MPEG2 = 2,
    VIDEO_MPEG4 = 3, // also what the "4MSH" header implies
};

enum AudioCoding : WORD {
    AUDIO_NONE = 0,
    AUDIO_G711U = 1,
    AUDIO_G711A = 2,
    AUDIO_MP2 = 3,
    AUDIO_PCM16 = 4,
    AUDIO_G722 = 5,
};

// Program-stream map stream types.
enum : BYTE {
    PS_TYPE_MPEG2_VIDEO = 0x02,
    PS_TYPE_MPEG4_VIDEO = 0x10,
    PS_TYPE_H264_VIDEO = 0x1B,
    PS_TYPE_PRIVATE_VIDEO = 0xB0,
    PS_TYPE_MPEG1_AUDIO = 0x03,
    PS_TYPE_MPEG2_AUDIO = 0x04,
    PS_TYPE_G711U_AUDIO = 0x91,
    PS_TYPE_G711A_AUDIO = 0x92,
    PS_TYPE_G722_AUDIO = 0x99,
    PS_TYPE_PRIVATE_DATA = 0xBF,
};

} // namespace streamformat
