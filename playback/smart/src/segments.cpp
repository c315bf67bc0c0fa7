/*
 * Reads a camera's recorded pieces from the disk store, narrows a time range to them, and plays up
 * to 16 segments at once, one per window. ClampToRecords builds on QueryPieces, which opens and
 * closes its own read session. PlaySegments does not query the store itself; it takes its segments
 * from the caller.
 */
#include "playback/smart/segments.h"

#include "engine/disk_class.h"

#include <algorithm>

namespace smart {

bool QueryPieces(CDiskClass* store, int camera, time_t start, time_t end, std::vector<RecordPiece>* out,
                 bool flush) {
    out->clear();
    if (store == nullptr || !store->IsOpen() || camera < 0)
        return false;
    if (flush)
        store->FlushData(WORD(camera));
    const DWORD session = store->OpenReadSession(WORD(camera), 255, start, end);
    if (session == 0)
        return false;
    StoreSegment* list = nullptr;
    LONGLONG first = 0, last = 0;
    const bool ok = store->GetSegmentList(session, &list, &first, &last) == 1;
    // Strict comparisons drop pieces that only touch the range: for 100 to 200, a piece 50 to 100
    // is skipped and 150 to 250 is cut to 150 to 200.
    for (StoreSegment* s = ok ? list : nullptr; s != nullptr; s = s->next)
        if (s->end > start && s->start < end)
            out->push_back({std::max<time_t>(s->start, start), std::min<time_t>(s->end, end), int(s->type)});
    store->CloseReadSession(session);
    return ok;
}

// True means the query succeeded, not that anything was recorded: with no piece in the range, both
// times stay unchanged.
bool ClampToRecords(CDiskClass* store, int camera, time_t* start, time_t* end) {
    std::vector<RecordPiece> pieces;
    if (!QueryPieces(store, camera, *start, *end, &pieces))
        return false;
    std::vector<Piece> plain;
    for (const RecordPiece& p : pieces)
        plain.push_back({p.start, p.end});
    // The walk needs ascending pieces; a store may list another record type's pieces after the others.
    std::stable_sort(plain.begin(), plain.end(),
                     [](const Piece& a, const Piece& b) { return a.start < b.start; });
    ClampToPieces(plain, start, end);
    return true;
}

// surfaces needs an entry for each segment played. The result counts windows that started, so it
// can be below the segment count.
int PlaySegments(CPlaybackMag& mag, int sourceId, const std::vector<Piece>& segments,
                 IPlaySurface* const* surfaces, PlaybackNotifyFn notify) {
    mag.StopPlay();
    for (int w = 0; w < 16; ++w)
        mag.Close(w);
    mag.m_bNormalPlayback = 0;
    int playing = 0;
    const int count = std::min<int>(int(segments.size()), 16);
    for (int i = 0; i < count; ++i) {
        const Piece& seg = segments[size_t(i)];
        CPlaybackWndOper* op = mag.Open(i, sourceId, surfaces[i], notify, i);
        if (op == nullptr)
            continue;
        mag.SearchFiles(i, seg.start, seg.end, 15);
        op->SetStartTime(seg.start);
        op->SetEndTime(seg.end);
        if (op->Start() && op->SeekRestart())
            ++playing;
    }
    mag.SetCurrentWindow(0);
    return playing;
}

int LayoutForWindows(int windows) {
    return windows <= 1 ? 0 : windows <= 4 ? 1 : windows <= 9 ? 2 : 4;
}

} // namespace smart
