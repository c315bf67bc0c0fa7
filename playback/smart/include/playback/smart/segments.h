// Segmented playback and the store queries of the intelligent search: one camera's range played as
// 4, 9 or 16 segments side by side, and a camera's recorded pieces inside a range.
#pragma once

#include "playback/core/playback_mag.h"
#include "playback/smart/smart_logic.h"

class CDiskClass;

namespace smart {

// A recorded piece with its record type (1 schedule, 2 motion, 4 manual, 8 alarm).
struct RecordPiece {
    time_t start = 0, end = 0;
    int type = 0;
};

// The camera's recorded pieces of every type overlapping [start, end], cut to the range. False when
// there is no store or the query fails.
bool QueryPieces(CDiskClass* store, int camera, time_t start, time_t end, std::vector<RecordPiece>* out,
                 bool flush = false);

// Narrows [*start, *end] to the camera's recordings inside it (ClampToPieces). False, leaving the range
// as it was, when there is no store or the query fails.
bool ClampToRecords(CDiskClass* store, int camera, time_t* start, time_t* end);

// Plays the segments in the windows 0, 1, ... of the manager (at most 16): every window is closed
// first, each segment's window opens the source, searches the segment's span, ends at the segment's
// end and starts reading at its start; the manager is put in segmented playback. Returns the number of
// windows playing.
int PlaySegments(CPlaybackMag& mag, int sourceId, const std::vector<Piece>& segments,
                 IPlaySurface* const* surfaces, PlaybackNotifyFn notify = nullptr);

// The window layout entry of the split-layout table for a number of windows: 1 -> 0, up to 4 -> 1,
// up to 9 -> 2, more -> 4.
int LayoutForWindows(int windows);

} // namespace smart
