// The recordings of one play window's camera: the searched span cut into local days, each day's
// recorded stretches from the record store, three days at hand around the play position (the day
// before, the day, the day after), the next recorded time at or after a time, and the merged list of
// the three days for the time bar. It reads the store through one read slot of the stream reader.
#pragma once

#include "core/lock.h"
#include "playback/core/play_time.h"
#include "platform/win32/types.h"

#include <vector>

class CStreamMag;

struct NVRRecordFile {
    int recordType = 0; // 1 schedule, 2 motion, 4 manual, 8 alarm
    int count1 = 0;     // the store's two per-segment counts, carried unchanged
    int count2 = 0;
    time_t start = 0; // clipped to the span asked for; start < end
    time_t end = 0;
    BYTE flag = 0;
    BYTE valid = 1;
    NVRRecordFile* next = nullptr;
};

// Frees a list linked by next.
void FreeRecordFiles(NVRRecordFile* list);

struct NVRDayList {
    int year = 0, month = 0, day = 0;
    time_t start = 0, end = 0; // the part of the span in this day
    int segment = -1;          // read-slot segment 0..7 holding the day's store query, -1 none
    NVRRecordFile* files = nullptr;
};

struct NVRDaySlot {
    int segment = -1;
    int year = 0, month = 0, day = 0;
    NVRRecordFile* files = nullptr; // borrowed from the day list
};

class CPlayback_NVRFileList {
public:
    CPlayback_NVRFileList(LONG readSlot, CStreamMag* reader);
    ~CPlayback_NVRFileList();
    CPlayback_NVRFileList(const CPlayback_NVRFileList&) = delete;
    CPlayback_NVRFileList& operator=(const CPlayback_NVRFileList&) = delete;

    // One store query per local day of [start, end) with the record-type mask; replaces the day list
    // and selects the selected days again from it (the selection borrowed the old one). Returns 1.
    int BuildDayList(time_t start, time_t end, int typeMask);
    // Selects the day of t with the days before and after; FALSE (selection kept) when one of their
    // midnights lies outside the play range, else TRUE when any of the three has a segment.
    BOOL SelectDays(time_t t);
    // The first recorded second at or after t in the three selected days (t itself inside a stretch).
    BOOL GetNearestDataTime(time_t t, time_t* out);
    // A new list of the three days' stretches (the caller frees it with FreeRecordFiles). TRUE.
    BOOL ReturnFileList(NVRRecordFile** out);
    // Whether the day before or the day of the play position has a segment.
    BOOL HasOpenSegment() const;
    // True when the day of t is the selected middle day.
    bool IsSelectedDay(time_t t);

    static time_t GetNextDayStart(time_t t) { return playback::NextDayStart(t); }

private:
    int GetFileList(time_t start, time_t end, NVRRecordFile** out);
    void FindDay(int year, int month, int day, NVRRecordFile** files, int* segment);
    void FreeDayList();

    mutable LiveLock m_lock; // the list's section, taken by scope (CCritSecLock)
    NVRDaySlot m_days[3];
    LONG m_readSlot;
    CStreamMag* m_reader;
    int m_typeMask = 15;
    time_t m_spanStart = 0, m_spanEnd = 0;
    std::vector<NVRDayList> m_dayList;
};
