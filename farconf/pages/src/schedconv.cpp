/*
 * Converts weekly schedules between the device structures, nested by day and slot, and the flat
 * segment block used by the grid, and fills or copies whole days in them. Recording schedules
 * carry a type per segment, while guard times are four bare bytes, so each has its own pair of
 * converters. CopyLinkage merges chosen parts of one alarm linkage into another. The functions
 * keep no state and work directly on the caller's arrays.
 */
#include "farconf/pages/schedconv.h"

#include <cstring>

namespace farconf {

void RecSchedToGrid(const CfgSchedSegment (&sched)[7][8], SCHEDULE_SEGMENT (&block)[WEEK_SLOTS]) {
    for (int d = 0; d < WEEK_DAYS; ++d)
        for (int s = 0; s < DAY_SLOTS; ++s) {
            const CfgSchedSegment& g = sched[d][s];
            // Days follow one another in the block: with eight slots a day, day 2, slot 3 lands at
            // index 19.
            block[d * DAY_SLOTS + s] =
                SCHEDULE_SEGMENT{g.StartHour, g.StartMin, g.StopHour, g.StopMin, g.Rectype};
        }
}

void GridToRecSched(const SCHEDULE_SEGMENT (&block)[WEEK_SLOTS], CfgSchedSegment (&sched)[7][8]) {
    for (int d = 0; d < WEEK_DAYS; ++d)
        for (int s = 0; s < DAY_SLOTS; ++s) {
            const SCHEDULE_SEGMENT& b = block[d * DAY_SLOTS + s];
            CfgSchedSegment& g = sched[d][s];
            // Rectype is a single byte, so only the low byte decides: a RecType of 0x100 counts as
            // unused. Unused slots get zero times, so no stale hours are left behind.
            const bool used = (b.RecType & 0xFF) != 0;
            g.StartHour = used ? b.StartHour : 0;
            g.StartMin = used ? b.StartMin : 0;
            g.StopHour = used ? b.EndHour : 0;
            g.StopMin = used ? b.EndMin : 0;
            g.Rectype = static_cast<BYTE>(b.RecType & 0xFF);
        }
}

void WholeDay(CfgSchedSegment (&sched)[7][8], int day, BYTE type) {
    if (day < 0 || day >= WEEK_DAYS)
        return;
    // The other slots are emptied first, so that the one segment from 00:00 to 23:59 stands alone.
    for (CfgSchedSegment& s : sched[day])
        s = CfgSchedSegment{};
    sched[day][0].StopHour = 23;
    sched[day][0].StopMin = 59;
    sched[day][0].Rectype = type;
}

namespace {

// Day is a whole row of slots, which lets one template serve both layouts. A target of 0 means
// every other day and 1 to WEEK_DAYS means a single day: from 2 to 4 copies day 2 onto day 3. The
// source is skipped, as memcpy needs separate memory.
template <class Day> void CopyDays(Day* week, int from, int to) {
    if (from < 0 || from >= WEEK_DAYS || to < 0 || to > WEEK_DAYS)
        return;
    for (int d = 0; d < WEEK_DAYS; ++d)
        if (d != from && (to == 0 || d == to - 1))
            std::memcpy(&week[d], &week[from], sizeof(Day));
}

} // namespace

void CopyDay(CfgSchedSegment (&sched)[7][8], int from, int to) {
    CopyDays(sched, from, to);
}

void GuardToGrid(const BYTE (&guard)[7][8][4], SCHEDULE_SEGMENT (&block)[WEEK_SLOTS]) {
    for (int d = 0; d < WEEK_DAYS; ++d)
        for (int s = 0; s < DAY_SLOTS; ++s) {
            const BYTE* p = guard[d][s];
            // Guard slots have no type, so any nonzero byte marks one as used: 0, 0, 23, 59 is a
            // full day, while four zeros are empty.
            const bool used = p[0] | p[1] | p[2] | p[3];
            block[d * DAY_SLOTS + s] =
                used ? SCHEDULE_SEGMENT{p[0], p[1], p[2], p[3], SEG_GUARD} : SCHEDULE_SEGMENT{};
        }
}

void GridToGuard(const SCHEDULE_SEGMENT (&block)[WEEK_SLOTS], BYTE (&guard)[7][8][4]) {
    for (int d = 0; d < WEEK_DAYS; ++d)
        for (int s = 0; s < DAY_SLOTS; ++s) {
            const SCHEDULE_SEGMENT& b = block[d * DAY_SLOTS + s];
            BYTE* p = guard[d][s];
            if (b.RecType) {
                p[0] = b.StartHour, p[1] = b.StartMin, p[2] = b.EndHour, p[3] = b.EndMin;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
}

void GuardWholeDay(BYTE (&guard)[7][8][4], int day) {
    if (day < 0 || day >= WEEK_DAYS)
        return;
    std::memset(guard[day], 0, sizeof guard[day]);
    guard[day][0][2] = 23;
    guard[day][0][3] = 59;
}

void GuardCopyDay(BYTE (&guard)[7][8][4], int from, int to) {
    CopyDays(guard, from, to);
}

void CopyLinkage(CfgAlarmLinkage& dst, const CfgAlarmLinkage& src, DWORD mask, bool guard) {
    // Takes over one flag, set or cleared, if the mask asks for it. With dst 6, src 1 and b 2,
    // HandleType becomes 4. The result tells whether to copy the fields that belong to the flag,
    // even when the source has it off.
    auto bit = [&](DWORD b) {
        if (mask & b)
            dst.HandleType = (dst.HandleType & ~b) | (src.HandleType & b);
        return (mask & b) != 0;
    };
    if (guard)
        std::memcpy(dst.AlarmTime, src.AlarmTime, sizeof dst.AlarmTime);
    if (bit(LINK_RECORD)) {
        std::memcpy(dst.RecordChannel, src.RecordChannel, sizeof dst.RecordChannel);
        dst.PreRecordTime = src.PreRecordTime;
        dst.PostRecordTime = src.PostRecordTime;
    }
    if (bit(LINK_RELAY)) {
        std::memcpy(dst.RelayOut, src.RelayOut, sizeof dst.RelayOut);
        std::memcpy(dst.RelayOutClose, src.RelayOutClose, sizeof dst.RelayOutClose);
        dst.RelayOutTime = src.RelayOutTime;
    }
    if (bit(LINK_POPUP_VIDEO))
        std::memcpy(dst.PopChan, src.PopChan, sizeof dst.PopChan);
    if (bit(LINK_SOUND))
        dst.AudioIndex = src.AudioIndex;
    if (bit(LINK_MAIL))
        dst.AttachImageIdx = src.AttachImageIdx;
    // These three have only their flag copied, so the result isn't needed.
    bit(LINK_UPLOAD);
    bit(LINK_POPUP_MAP);
    bit(LINK_SMS);
    // Comes last, when HandleType has its final bits.
    SyncEnableHandle(dst);
}

} // namespace farconf
