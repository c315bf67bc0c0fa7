// Recorded-file analyser: describes a recorded stream file, walks its packets, indexes its key frames
// and seeks to them.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

#if defined(PARSIMO_BUILD)
// Exports the functions even when the library is built with hidden visibility; C linkage keeps
// their names unmangled, so none can be overloaded.
#define PARSIMO_API extern "C" __attribute__((visibility("default")))
#else
#define PARSIMO_API extern "C"
#endif

#define PARSIVA_OK ((LONG)0)
// These hex literals do not fit a signed 32-bit int and would be unsigned; the cast gives them the
// functions' return type.
#define PARSIVA_E_FAIL ((LONG)0x80000000)
#define PARSIVA_E_PRECONDITION ((LONG)0x80000001)
#define PARSIVA_E_PARAMETER ((LONG)0x80000002)
#define PARSIVA_E_FILE ((LONG)0x80000003)
#define PARSIVA_E_NEW ((LONG)0x80000004)
#define PARSIVA_E_OVERFLOW ((LONG)0x80000005)
#define PARSIVA_E_SUPPORT ((LONG)0x80000006)
#define PARSIVA_E_HANDLE ((LONG)0x80000007)

#define PACKET_TYPE_HEADER 0
#define PACKET_TYPE_I_FRAME 1
// The values do not follow the usual I, P, B order: B is 2 and P is 3.
#define PACKET_TYPE_B_FRAME 2
#define PACKET_TYPE_P_FRAME 3
#define PACKET_TYPE_AUDIO 10
#define PACKET_TYPE_PRIVATE 11

#define PARSIMO_SEEK_FRAME 0
#define PARSIMO_SEEK_TIME 1

// As a void pointer it accepts any object pointer, so the compiler cannot catch a wrong handle.
typedef void* PARSIMO_HANDLE;

typedef struct _StreamFileInfo {
    DWORD systemFormat;
    DWORD videoFormat;
    DWORD audioFormat;
    DWORD audioChannels;
    DWORD audioBitsPerSample;
    DWORD audioSampleRate;
    DWORD audioBitRate;
    DWORD firstFrameNumber;
    DWORD lastFrameNumber;
    DWORD firstTimeStamp;
    DWORD lastTimeStamp;
    DWORD firstYear, firstMonth, firstDay, firstHour, firstMinute, firstSecond, firstMillisecond;
    DWORD lastYear, lastMonth, lastDay, lastHour, lastMinute, lastSecond, lastMillisecond;
} StreamFileInfo;
// 25 DWORDs of 4 bytes with no padding; firstYear is the twelfth field, hence 11 * 4 = 44 below.
static_assert(sizeof(StreamFileInfo) == 100);
static_assert(offsetof(StreamFileInfo, firstFrameNumber) == 28 && offsetof(StreamFileInfo, firstYear) == 44 &&
              offsetof(StreamFileInfo, lastYear) == 72);

// The data pointer makes this record 4 bytes longer per pointer than on the original 32-bit system;
// every other field keeps its order and width.
typedef struct _StreamPacket {
    LONG type;
    BYTE* data;
    DWORD length;
    LONG year, month, day, hour, minute, second;
    DWORD timeStampLow;
    LONG frameNumber;
    LONG frameRate;
    WORD width;
    WORD height;
    DWORD timeStampHigh;
} StreamPacket;

typedef struct _KeyFrameIndexEntry {
    // 32 bits wide, so it cannot express a position at or beyond 4 GiB.
    DWORD fileOffset;
    DWORD relativeTime;
    DWORD relativeFrame;
    DWORD year, month, day, hour, minute, second, millisecond;
    struct _KeyFrameIndexEntry* prev;
    struct _KeyFrameIndexEntry* next;
} KeyFrameIndexEntry;
// Ten DWORDs fill 40 bytes, already a multiple of 8, so prev needs no padding with 4-byte or
// 8-byte pointers.
static_assert(offsetof(KeyFrameIndexEntry, year) == 12 && offsetof(KeyFrameIndexEntry, prev) == 40);

PARSIMO_API PARSIMO_HANDLE PARSIMO_CreateHandle();
PARSIMO_API LONG PARSIMO_AnalyzeFile(PARSIMO_HANDLE handle, const char* path, StreamFileInfo* info);
// The first packet after an analysis is the 40-byte header, so check type before treating data as
// a frame.
PARSIMO_API LONG PARSIMO_GetPacket(PARSIMO_HANDLE handle, StreamPacket* packet);
PARSIMO_API LONG PARSIMO_GetFileIndex(PARSIMO_HANDLE handle, KeyFrameIndexEntry* first, DWORD* count);
// whence takes a PARSIMO_SEEK_ constant and decides whether value counts as a frame or a time.
PARSIMO_API LONG PARSIMO_SetKeyFramePos(PARSIMO_HANDLE handle, DWORD value, DWORD whence,
                                        KeyFrameIndexEntry* entry);
PARSIMO_API LONG PARSIMO_DestroyHandle(PARSIMO_HANDLE handle);
