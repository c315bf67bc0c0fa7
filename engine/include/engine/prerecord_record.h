// The framed record of the pre-record ring: a 16-byte head, and for frame records the packet kind
// and time before the packet bytes. Records lie one after the other without alignment; read and
// write the head with memcpy. The head's third word held the payload's address where addresses were
// 32 bits wide; here it holds the payload's offset in the ring (record offset + 16).
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

enum : DWORD {
    PreRecFrameMarker = 0xA05B4274u,
    PreRecPlainMarker = 0x0B5F2E4Fu,
    PreRecSecondMarker = 0x8F89A4F5u,
};

struct PreRecHead {
    DWORD Marker;
    DWORD Marker2;
    DWORD PayloadRef; // offset of the payload in the ring
    DWORD PayloadLen; // data length + 8 for a frame record, data length for a plain record
};

struct PreRecFrameHead {
    PreRecHead Head;
    LONG Kind;  // 1 key frame, other values other frames
    DWORD Time; // packet time, seconds (low 32 bits)
};

static_assert(sizeof(PreRecHead) == 16 && offsetof(PreRecHead, PayloadRef) == 8);
static_assert(sizeof(PreRecFrameHead) == 24 && offsetof(PreRecFrameHead, Time) == 20);
