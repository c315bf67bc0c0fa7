// The weekly schedules of the records and the week grid, and the linkage edits that the record and
// alarm pages share: pure functions over the records, kept apart from the windows.
#pragma once

#include "farconf/wire/cfg_records.h"
#include "ui/schedtable.h"

namespace farconf {

enum { WEEK_DAYS = 7, DAY_SLOTS = 8, WEEK_SLOTS = 56 };
// Types the record pages draw, and the one of the guard schedule.
enum : LONG { SEG_SCHEDULE = 1, SEG_MOTION = 2, SEG_GUARD = 3 };

// A record schedule (camera or template) into the grid's block: the four time bytes and the type
// byte widened; a slot of type 0 stays free.
void RecSchedToGrid(const CfgSchedSegment (&sched)[7][8], SCHEDULE_SEGMENT (&block)[WEEK_SLOTS]);
// The grid's block into a record schedule: bytes 0..4 of each segment (a free slot writes five zero
// bytes), bytes 5..7 kept as they are.
void GridToRecSched(const SCHEDULE_SEGMENT (&block)[WEEK_SLOTS], CfgSchedSegment (&sched)[7][8]);
// Day `day` as one whole-day segment (00:00-23:59) of `type` in slot 0, the other slots zero.
void WholeDay(CfgSchedSegment (&sched)[7][8], int day, BYTE type);
// Day `from` copied onto every other day (to 0) or onto day to - 1.
void CopyDay(CfgSchedSegment (&sched)[7][8], int from, int to);

// The arming schedule of a linkage: each period that is not four zero bytes becomes a guard segment.
void GuardToGrid(const BYTE (&guard)[7][8][4], SCHEDULE_SEGMENT (&block)[WEEK_SLOTS]);
void GridToGuard(const SCHEDULE_SEGMENT (&block)[WEEK_SLOTS], BYTE (&guard)[7][8][4]);
void GuardWholeDay(BYTE (&guard)[7][8][4], int day);
void GuardCopyDay(BYTE (&guard)[7][8][4], int from, int to);

// What a camera's record item changes against the cached camera: bits of the sub-records to send.
enum : unsigned { REC_SEND_SCHED = 1, REC_SEND_MOTION = 2, REC_SEND_COMPRESS = 4 };

// Copies the parts of a linkage that the copy dialog asked for (action bits of `mask`, the guard
// schedule when `guard`); the destination's EnableHandle then follows its actions.
void CopyLinkage(CfgAlarmLinkage& dst, const CfgAlarmLinkage& src, DWORD mask, bool guard);
// EnableHandle of a linkage as its actions say: 1 with any action, else 0.
inline void SyncEnableHandle(CfgAlarmLinkage& l) {
    l.EnableHandle = l.HandleType ? 1 : 0;
}
// Bit `n` of a mask of 32-bit words.
template <std::size_t N> bool MaskBit(const DWORD (&mask)[N], int n) {
    return n >= 0 && n < static_cast<int>(N * 32) && (mask[n / 32] >> (n % 32)) & 1u;
}
template <std::size_t N> void SetMaskBit(DWORD (&mask)[N], int n, bool on) {
    if (n < 0 || n >= static_cast<int>(N * 32))
        return;
    if (on)
        mask[n / 32] |= 1u << (n % 32);
    else
        mask[n / 32] &= ~(1u << (n % 32));
}

} // namespace farconf
