// Stream analyser: takes the 40-byte stream header and then a device's stream bytes, cut anywhere,
// and hands out whole packets (a frame's framed bytes with its type) for the recorders.
#pragma once

#include "platform/win32/types.h"

#if defined(PARSEVO_BUILD)
#define PARSEVO_API extern "C" __attribute__((visibility("default")))
#else
#define PARSEVO_API extern "C"
#endif

// Packet types.
#define VYKANA_PACKET_I_FRAME 1
#define VYKANA_PACKET_B_FRAME 2
#define VYKANA_PACKET_P_FRAME 3
#define VYKANA_PACKET_AUDIO 10
#define VYKANA_PACKET_PRIVATE 11

typedef void* VYKANA_HANDLE;

// One packet: the bytes as they stand in the stream (group and block headers included), so that
// writing the packets one after the other gives a valid stream after the header. The buffer stays
// valid until the next call on the analyser.
typedef struct _VYKANA_PACKET_INFO {
    LONG nPacketType;
    BYTE* pPacketBuffer;
    DWORD dwPacketSize;
    DWORD reserved[5];
} VYKANA_PACKET_INFO;

// bufferSize: how many unconsumed bytes the analyser holds before InputData refuses more.
// header: the stream's 40-byte header. Null for a header of an unknown framing.
PARSEVO_API VYKANA_HANDLE VYKANA_CreateStreamEx(DWORD bufferSize, const BYTE* header);
// TRUE when the data was taken. FALSE when it does not fit: take the held bytes with
// VYKANA_GetRemainData and input again. A 40-byte stream header given as data is recognised: at the
// start it is skipped; later (a new connection) it drops the held partial unit and starts again.
PARSEVO_API BOOL VYKANA_InputData(VYKANA_HANDLE analyser, const BYTE* data, DWORD size);
// Copies up to *length bytes of the held, not yet analysed data into buffer, sets *length to the
// count and empties the analyser, which starts again at the next key frame. 0 on success, -1 for bad
// arguments.
PARSEVO_API int VYKANA_GetRemainData(VYKANA_HANDLE analyser, BYTE* buffer, DWORD* length);
// 0 with the next packet, -1 when more data is needed (or for bad arguments).
PARSEVO_API int VYKANA_GetOnePacketEx(VYKANA_HANDLE analyser, VYKANA_PACKET_INFO* packet);
PARSEVO_API void VYKANA_Destroy(VYKANA_HANDLE analyser);
