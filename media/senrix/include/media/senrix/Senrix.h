// Analysis-data reader: gathers the analysis records a device embeds in its stream, frame by frame,
// and decodes them into one result record per frame.
#pragma once

#include "media/senrix/FrameSyncKey.h"
#include "platform/win32/types.h"

#include <cstddef>

#if defined(SENRIX_BUILD)
#define SENRIX_API extern "C" __attribute__((visibility("default")))
#else
#define SENRIX_API extern "C"
#endif

#define SENRIX_OK ((LONG)0)
// Success without a result: the pack was stored and the caller's result was not written.
#define SENRIX_GATHERED ((LONG)1)
#define SENRIX_E_HANDLE ((LONG)0x80000000)
#define SENRIX_E_SUPPORT ((LONG)0x80000001)
#define SENRIX_E_MEMORY ((LONG)0x80000002)
#define SENRIX_E_INPUT ((LONG)0x80000003)
#define SENRIX_E_GROUP ((LONG)0x80000004)
#define SENRIX_E_LENGTH ((LONG)0x80000005)
#define SENRIX_E_DECODE ((LONG)0x80000006)

typedef void* SENRIX_HANDLE;

// The data pointer makes this record 48 bytes here instead of 44.
typedef struct _IvsDataPack {
    // May be null only when length is 0.
    const BYTE* data;
    DWORD length;
    FrameSyncKey key;
} IvsDataPack;

typedef struct _IvsPoint {
    float x, y;
} IvsPoint;

typedef struct _IvsTarget {
    DWORD id;  // 15 bits
    BYTE kind; // 4 bits
    BYTE reserved1[7];
    float box[4];     // horizontal, vertical, horizontal, vertical
    DWORD pointCount; // 0-10
    IvsPoint trace[10];
    float motion[4];
} IvsTarget;
static_assert(sizeof(IvsTarget) == 128 && offsetof(IvsTarget, box) == 12 &&
              offsetof(IvsTarget, motion) == 112);

// Entries from count on are not cleared by a decode and may hold older values.
typedef struct _IvsTargetList {
    BYTE count;
    BYTE reserved[7];
    IvsTarget targets[30];
} IvsTargetList;
static_assert(sizeof(IvsTargetList) == 3848);

// The rule's mask tells which member to read: integer for 1, 8, 16, 32 and 64, real for 128 and
// 256. With another mask and at least one parameter, decoding leaves the old value in place.
typedef union _IvsParam {
    DWORD integer;
    float real;
} IvsParam;

typedef struct _IvsRule {
    BYTE byte0;
    BYTE reserved1;
    BYTE high2; // 2 bits
    BYTE reserved2;
    DWORD mask; // a single bit, or 0
    BYTE reserved3[28];
    IvsParam param;
    BYTE reserved4[60];
    DWORD pointCount;
    IvsPoint polygon[10];
} IvsRule;
static_assert(sizeof(IvsRule) == 184 && offsetof(IvsRule, param) == 36 &&
              offsetof(IvsRule, pointCount) == 100);

typedef struct _IvsEventRule {
    BYTE byte0;
    BYTE high2;
    BYTE reserved1[2];
    DWORD mask;
    BYTE reserved2[16];
    // Each value joins two 15-bit halves and so stays below 2^30.
    DWORD value30[2];
    IvsParam param;
    BYTE reserved3[20];
    DWORD pointCount;
    IvsPoint polygon[10];
} IvsEventRule;
static_assert(sizeof(IvsEventRule) == 140 && offsetof(IvsEventRule, value30) == 24 &&
              offsetof(IvsEventRule, param) == 32 && offsetof(IvsEventRule, pointCount) == 56);

typedef struct _IvsEvent {
    BYTE reserved1;
    BYTE high3; // 3 bits
    BYTE reserved2[6];
    IvsEventRule rule;
    DWORD targetId; // 15 bits
    BYTE targetByte;
    BYTE reserved3[3];
    float targetBox[4];
} IvsEvent;
static_assert(sizeof(IvsEvent) == 172 && offsetof(IvsEvent, targetId) == 148 &&
              offsetof(IvsEvent, targetBox) == 156);

typedef struct _IvsRuleList {
    DWORD count; // 0-8
    IvsRule rules[8];
} IvsRuleList;
static_assert(sizeof(IvsRuleList) == 1476);

// The three flags tell which records the frame carried; a part whose flag is 0 holds leftovers. A
// flag is set before its record is decoded, so it can be 1 for a record that failed or was too
// short.
typedef struct _IvsResult {
    DWORD hasTargets;
    DWORD hasEvent;
    DWORD hasRules;
    IvsTargetList targets;
    IvsEvent event;
    IvsRuleList rules;
    FrameSyncKey key;
} IvsResult;
// The offsets add up from the parts: 12 bytes of flags + 3848 = 3860 for event, + 172 = 4032 for
// rules, + 1476 = 5508 for key.
static_assert(sizeof(IvsResult) == 5544 && offsetof(IvsResult, event) == 3860 &&
              offsetof(IvsResult, rules) == 4032 && offsetof(IvsResult, key) == 5508);

// Set *handle to null or a live handle first, because a non-null value is released when the stream
// type is supported.
SENRIX_API LONG SENRIX_Create(DWORD streamType, SENRIX_HANDLE* handle);
SENRIX_API LONG SENRIX_InputIVSDataPack(SENRIX_HANDLE handle, const IvsDataPack* pack, IvsResult* result);
SENRIX_API LONG SENRIX_Release(SENRIX_HANDLE handle);
