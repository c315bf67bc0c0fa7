// Stream transform: takes a device's 40-byte stream header and its private system stream (groups
// and blocks), cut anywhere, and hands out the same pictures and sound as an MPEG-2 program stream
// with the device conventions (packs carrying the frame number, a stream map before every key
// frame), one output record per frame, to the registered callback on the caller's thread.
#pragma once

#include "platform/win32/types.h"

#if defined(MUXORA_BUILD)
#define MUXORA_API extern "C" __attribute__((visibility("default")))
#else
#define MUXORA_API extern "C"
#endif

#define MUXORA_OK 0
#define MUXORA_ERROR (-1)

// The one target format: the program stream.
#define MUXORA_TARGET_PROGRAM_STREAM 2
// Input kind of stream data.
#define MUXORA_INPUT_STREAM 1
// Output kinds: the header of the new stream (once, before the first frame), then its frames.
#define MUXORA_OUTPUT_HEADER 1
#define MUXORA_OUTPUT_VIDEO 2
#define MUXORA_OUTPUT_AUDIO 3

typedef void* MUXORA_HANDLE;

typedef struct _MUXORA_PARAM {
    BYTE* pHeader;      // the source's 40-byte stream header (copied)
    DWORD dwHeaderLen;  // 40
    DWORD dwTarget;     // MUXORA_TARGET_PROGRAM_STREAM
    DWORD dwMaxPayload; // the largest PES payload of an output packet (0: 65,000)
} MUXORA_PARAM;

typedef struct _MUXORA_OUTPUT {
    BYTE* pData; // valid during the callback
    DWORD dwLength;
    DWORD dwKind;
} MUXORA_OUTPUT;

typedef void (*MUXORA_OUTPUT_CALLBACK)(MUXORA_OUTPUT* output, void* user);

// MUXORA_OK with a handle; MUXORA_ERROR and a null handle for a header that is not a private
// system stream's or another target.
MUXORA_API int MUXORA_Create(MUXORA_HANDLE* handle, const MUXORA_PARAM* param);
MUXORA_API int MUXORA_Start(MUXORA_HANDLE handle, DWORD reserved1, DWORD reserved2);
MUXORA_API int MUXORA_RegisterOutputDataCallBack(MUXORA_HANDLE handle, MUXORA_OUTPUT_CALLBACK callback,
                                                 void* user);
// Takes stream data after Start; every frame it completes goes out before it returns.
MUXORA_API int MUXORA_InputData(MUXORA_HANDLE handle, DWORD kind, const BYTE* data, DWORD length);
MUXORA_API int MUXORA_Stop(MUXORA_HANDLE handle);
MUXORA_API int MUXORA_Release(MUXORA_HANDLE handle);
