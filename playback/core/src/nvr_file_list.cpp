/*
 * Keeps the recordings of a span as one list per calendar day, read from the record store through
 * a read slot, and answers questions about three neighbouring days. BuildDayList opens a store
 * segment for each day and owns the resulting lists. SelectDays then points m_days at the day
 * before, the day itself and the day after, borrowing those lists. The queries look only at these
 * borrowed slots, so a rebuild has to renew them under the same lock.
 */
#include "playback/core/nvr_file_list.h"

#include "engine/stream_mag.h"
#include "ui/critseclock.h"

#include <algorithm>
#include <new>

using namespace playback;

void FreeRecordFiles(NVRRecordFile* list) {
    while (list) {
        NVRRecordFile* next = list->next;
        delete list;
        list = next;
    }
}

CPlayback_NVRFileList::CPlayback_NVRFileList(LONG readSlot, CStreamMag* reader)
    : m_readSlot(readSlot), m_reader(reader) {}

CPlayback_NVRFileList::~CPlayback_NVRFileList() {
    FreeDayList();
}

// The first and last day are cut to the span: Monday 10:00 to Tuesday 06:00 gives Monday from
// 10:00 to midnight and Tuesday from midnight to 06:00. A day whose segment cannot be opened is
// still listed, with segment -1.
int CPlayback_NVRFileList::BuildDayList(time_t start, time_t end, int typeMask) {
    CCritSecLock lock(m_lock.get());
    FreeDayList();
    // The selection borrowed the lists just freed: it is made again below from the new lists.
    const NVRDaySlot selected = m_days[1];
    for (NVRDaySlot& d : m_days)
        d = NVRDaySlot();
    m_spanStart = start;
    m_spanEnd = end;
    for (time_t cur = start; cur < end;) {
        const time_t next = NextDayStart(cur);
        NVRDayList day;
        const LocalDate date = DateOf(cur);
        day.year = date.year;
        day.month = date.month;
        day.day = date.day;
        day.start = cur;
        day.end = std::min(next, end);
        // GetFileList takes the mask from this member, not as a parameter, so it must be set
        // before the call.
        m_typeMask = typeMask;
        day.segment = GetFileList(day.start, day.end, &day.files);
        m_dayList.push_back(day);
        cur = next;
    }
    // SelectDays works the date out again from a time, and noon stays within the day even when the
    // clocks shift by an hour. It takes the same lock a second time, so the lock must be
    // re-entrant.
    if (selected.year != 0)
        SelectDays(Midnight({selected.year, selected.month, selected.day}) + 12 * 3600);
    return 1;
}

// On failure this returns -1 and leaves out untouched. Otherwise the caller owns the list, and the
// segment stays open until FreeDayList closes it.
int CPlayback_NVRFileList::GetFileList(time_t start, time_t end, NVRRecordFile** out) {
    if (m_readSlot < 0 || !m_reader || end < start)
        return -1;
    StoreSegment* list = nullptr;
    const LONG segment = m_reader->OpenSegment(m_readSlot, m_typeMask, start, end, &list);
    if (segment < 0)
        return -1;
    NVRRecordFile* head = nullptr;
    NVRRecordFile** tail = &head;
    for (const StoreSegment* s = list; s; s = s->next) {
        const LONGLONG from = std::max<LONGLONG>(s->start, start);
        const LONGLONG to = std::min<LONGLONG>(s->end, end);
        // Recordings are clipped to the span asked for: one from 23:50 to 00:10, read for the day
        // from 00:00, becomes 00:00 to 00:10. One that merely touches a limit is empty after
        // clipping and is dropped.
        if (from >= to)
            continue;
        NVRRecordFile* item = new (std::nothrow) NVRRecordFile;
        if (!item) {
            OutputDebugString("QV-TRACE CPlayback_NVRFileList::GetFileList new pFileListTemp Failed !");
            break;
        }
        item->recordType = int(s->type);
        item->count1 = int(s->length);
        item->count2 = int(s->extra);
        item->start = time_t(from);
        item->end = time_t(to);
        item->flag = s->fileToggle ? 1 : 0;
        item->valid = 1;
        *tail = item;
        tail = &item->next;
    }
    *out = head;
    return segment;
}

// Takes no lock itself, and leaves m_days pointing at freed lists, so a caller that goes on using
// the object must reset the slots.
void CPlayback_NVRFileList::FreeDayList() {
    for (NVRDayList& d : m_dayList) {
        if (d.segment != -1 && m_reader)
            m_reader->CloseSegment(m_readSlot, d.segment);
        FreeRecordFiles(d.files);
    }
    m_dayList.clear();
}

// When no day matches, segment is not written, so the caller must have reset it beforehand.
void CPlayback_NVRFileList::FindDay(int year, int month, int day, NVRRecordFile** files, int* segment) {
    for (const NVRDayList& d : m_dayList) {
        if (d.year == year && d.month == month && d.day == day) {
            *files = d.files;
            *segment = d.segment;
            return;
        }
    }
    *files = nullptr;
}

BOOL CPlayback_NVRFileList::SelectDays(time_t t) {
    CCritSecLock lock(m_lock.get());
    const LocalDate today = DateOf(t);
    const LocalDate dates[3] = {AddDays(today, -1), today, AddDays(today, 1)};
    // All three dates are checked before any slot changes, so a refused time leaves the earlier
    // selection in place.
    for (const LocalDate& d : dates)
        if (!InPlayRange(Midnight(d)))
            return FALSE;
    BOOL any = FALSE;
    for (int i = 0; i < 3; ++i) {
        NVRDaySlot& slot = m_days[i];
        slot = NVRDaySlot();
        slot.year = dates[i].year;
        slot.month = dates[i].month;
        slot.day = dates[i].day;
        FindDay(slot.year, slot.month, slot.day, &slot.files, &slot.segment);
        if (slot.segment != -1)
            any = TRUE;
    }
    return any;
}

bool CPlayback_NVRFileList::IsSelectedDay(time_t t) {
    CCritSecLock lock(m_lock.get());
    const LocalDate d = DateOf(t);
    return m_days[1].year == d.year && m_days[1].month == d.month && m_days[1].day == d.day;
}

// Searches the selected days in order and stops at the first with data at or after t. With t at
// 10:00, a recording from 09:30 to 10:30 gives 10:00 itself, and one from 11:00 to 12:00 gives
// 11:00. Zero stands for nothing found.
BOOL CPlayback_NVRFileList::GetNearestDataTime(time_t t, time_t* out) {
    CCritSecLock lock(m_lock.get());
    time_t best = 0;
    for (const NVRDaySlot& slot : m_days) {
        if (slot.year == 0)
            continue;
        best = 0;
        const time_t dayStart = Midnight({slot.year, slot.month, slot.day});
        const time_t dayEnd = NextDayStart(dayStart);
        if (t > dayEnd)
            continue;
        const time_t s = t >= dayStart ? t : dayStart;
        for (const NVRRecordFile* f = slot.files; f; f = f->next) {
            if (f->end <= s)
                continue;
            const time_t candidate = f->start < s ? s : f->start;
            best = best == 0 ? candidate : std::min(best, candidate);
        }
        if (best != 0)
            break;
    }
    if (best == 0)
        return FALSE;
    *out = best;
    return TRUE;
}

// Hands out copies, which stay valid when the day lists are rebuilt; the caller owns them. With no
// recordings the list is null and the result still TRUE.
BOOL CPlayback_NVRFileList::ReturnFileList(NVRRecordFile** out) {
    CCritSecLock lock(m_lock.get());
    NVRRecordFile* head = nullptr;
    NVRRecordFile** tail = &head;
    for (const NVRDaySlot& slot : m_days) {
        for (const NVRRecordFile* f = slot.files; f; f = f->next) {
            NVRRecordFile* copy = new (std::nothrow) NVRRecordFile(*f);
            if (!copy) {
                OutputDebugString(
                    "QV-TRACE CPlayback_NVRFileList::ReturnFileList new pRecordFileTmp Failed !");
                break;
            }
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
        }
    }
    *out = head;
    return TRUE;
}

// The day after the selected one does not count here.
BOOL CPlayback_NVRFileList::HasOpenSegment() const {
    CCritSecLock lock(m_lock.get());
    return m_days[0].segment != -1 || m_days[1].segment != -1;
}
