// Single-thread stream decoder: takes the 40-byte stream header and then recorded-stream bytes, and
// hands out decoded pictures (planar 4:2:0 in plane order Y, V, U) and audio (16-bit mono PCM).
#pragma once

#include "platform/win32/types.h"

#if defined(DECODRA_BUILD)
#define DECODRA_API extern "C" __attribute__((visibility("default")))
#else
#define DECODRA_API extern "C"
#endif

#define VY_STD_FRAME_AUDIO 0
#define VY_STD_FRAME_VIDEO 1

// One decoded frame. Video: width, height, frame rate. Audio: `height` holds the channel count and
// `rate` the sample rate. The data stays valid until the next call on the decoder.
typedef struct _DecodedFrameInfo {
    LONG kind;
    BYTE* data;
    LONG width;
    LONG height;
    LONG rate;
    DWORD length;
    LONG reserved[8];
} DecodedFrameInfo;

typedef void* VY_STD_HANDLE;

// Returns 1 on success.
DECODRA_API int VY_STD_CreateHandle(const BYTE* header, DWORD headerLength, DWORD bufferSize,
                                    VY_STD_HANDLE* decoder);
// Returns 0 on failure. A length of 0 marks the end of the stream: the frames held back for
// reordering become available, and 0 is returned when a decoder could decode none of its packets
// (a header whose codec does not match the data).
DECODRA_API int VY_STD_InputData(VY_STD_HANDLE decoder, const BYTE* data, DWORD length);
// Returns 1 while a decoded frame is available.
DECODRA_API int VY_STD_GetOneFrame(VY_STD_HANDLE decoder, DecodedFrameInfo* frame);
DECODRA_API void VY_STD_DestroyHandle(VY_STD_HANDLE decoder);
