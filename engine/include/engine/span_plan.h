// Where a time span lies in a read session's recordings: for each listed segment the bytes of its
// data that belong to the span. Downloads by time and clip exports copy what the plan names.
#pragma once

#include "engine/disk_class.h"

#include <vector>

// One segment's share of a span: bytes [from, to) of the segment's data.
struct SpanPiece {
    StoreSegment segment{}; // a copy; next is null
    DWORD from = 0;
    DWORD to = 0;
    bool fileStart = false; // the first piece of its record file in the plan: that file's header is due
};

// How far the span's end reaches.
enum class SpanEnd {
    KeyFrameBefore, // up to the key frame the store finds for the end time
    NextKeyFrame,   // up to the first key frame after the end time, so that the copy covers the end
};

struct SpanPlan {
    std::vector<SpanPiece> pieces;
    bool startFound = false; // the store placed the start time
    bool endFound = false;   // the store placed the end time
    ULONGLONG Bytes() const;
};

// Plans [start, end] over an open read session. The first piece begins at the key frame the store
// finds for the start when that lies in the first listed segment, else at the segment's beginning;
// the segments after the one holding the end are left out. False when the session lists nothing.
bool PlanSpan(CDiskClass* store, DWORD session, LONGLONG start, LONGLONG end, SpanEnd mode, SpanPlan* plan);
