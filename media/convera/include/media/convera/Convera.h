// Format converter: turns a recorded stream (from a file or fed by the caller) into an ordinary media
// file whose container the destination file name selects.
#pragma once

#include "platform/win32/types.h"

#if defined(CONVERA_BUILD)
#define CONVERA_API extern "C" __attribute__((visibility("default")))
#else
#define CONVERA_API extern "C"
#endif

#define CONVERA_OK 100
#define CONVERA_BAD_HANDLE (-1)

#define CONVERA_INPUT_HEADER 1
#define CONVERA_INPUT_STREAM 2

#define CONVERA_CONTENT_AUDIO_VIDEO 1
#define CONVERA_CONTENT_AUDIO 2
#define CONVERA_CONTENT_VIDEO 3

typedef struct _ConvertPara {
    LONG width;
    LONG height;
    LONG frameRate;
    LONG videoBitRate;
    LONG audioBitRate;
    LONG reserved;
    LONG formatSelector; // 0 codecs below, 1 WMV2 + WMA2, 2 H.264 + AAC
    LONG contentKind;    // 1 audio and video, 2 audio only, 3 video only
    LONG videoCodec;     // selector 0: 0 MPEG-4, 1 MS-MPEG-4 v3, 2 H.264, 3 MS-MPEG-4 v2
    LONG audioCodec;     // selector 0: 0 AAC, 1 MPEG-1 Layer II, 2 PCM 16-bit
} ConvertPara;
static_assert(sizeof(ConvertPara) == 40);

typedef void* CONVERA_HANDLE;

CONVERA_API LONG CONVERA_Create(CONVERA_HANDLE* handle);
CONVERA_API LONG CONVERA_Initial(CONVERA_HANDLE handle, const char* source, const char* destination);
CONVERA_API LONG CONVERA_SetSecretKey(CONVERA_HANDLE handle, DWORD value1, const void* key, DWORD value2);
CONVERA_API LONG CONVERA_SetPara(CONVERA_HANDLE handle, const ConvertPara* para);
CONVERA_API LONG CONVERA_InputData(CONVERA_HANDLE handle, const BYTE* data, DWORD length, DWORD kind);
CONVERA_API LONG CONVERA_Start(CONVERA_HANDLE handle);
CONVERA_API LONG CONVERA_GetConvertPerc(CONVERA_HANDLE handle, LONG* percentage);
// Exported under its plain name: an ELF symbol cannot carry the decorated "_CONVERA_Stop@4".
CONVERA_API LONG CONVERA_Stop(CONVERA_HANDLE handle);
CONVERA_API LONG CONVERA_Release(CONVERA_HANDLE handle);
