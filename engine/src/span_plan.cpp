#include "engine/span_plan.h"

#include <algorithm>
#include <vector>

ULONGLONG SpanPlan::Bytes() const {
    ULONGLONG sum = 0;
    for (const SpanPiece& p : pieces)
        sum += p.to > p.from ? p.to - p.from : 0;
    return sum;
}

namespace {

// The first key frame later than `end` inside the segment that holds end's key frame at `offset`:
// the store places a time t at the last key frame before t, so later times are tried second by
// second until the place moves past the key frames at or before the end. Past the segment's own end
// the segment is taken whole.
DWORD NextKeyFrame(CDiskClass* store, DWORD session, const StoreSegment& segment, LONGLONG end,
                   DWORD offset) {
    for (LONGLONG t = end + 1; t <= segment.end + 1; ++t) {
        DWORD found = 0, at = 0;
        if (!store->SeekSegment(session, t, &found, &at) || found != segment.id)
            break;
        if (t == end + 1)
            offset = std::max(offset, at); // a key frame at the end time itself belongs to the span
        else if (at > offset)
            return std::min(at, segment.length);
    }
    return segment.length;
}

} // namespace

bool PlanSpan(CDiskClass* store, DWORD session, LONGLONG start, LONGLONG end, SpanEnd mode, SpanPlan* plan) {
    *plan = SpanPlan();
    // Copies and ids only: the store's own entries may go with a release on another thread.
    std::vector<StoreSegment> list;
    LONGLONG first = 0, last = 0;
    if (store == nullptr || session == 0 || store->CopySegmentList(session, &list, &first, &last) <= 0)
        return false;
    DWORD endOffset = 0, startOffset = 0, endSegment = 0, startSegment = 0;
    plan->endFound = store->SeekSegment(session, end, &endSegment, &endOffset) != 0;
    plan->startFound = store->SeekSegment(session, start, &startSegment, &startOffset) != 0;
    if (!plan->startFound || startSegment != list.front().id)
        startOffset = 0;
    DWORD toggle = 0;
    for (const StoreSegment* s = &list.front(); s != nullptr; s = s->next) {
        SpanPiece piece;
        piece.segment = *s;
        piece.segment.next = nullptr;
        piece.fileStart = plan->pieces.empty() || s->fileToggle != toggle;
        toggle = s->fileToggle;
        piece.from = plan->pieces.empty() ? std::min(startOffset, s->length) : 0;
        const bool last = plan->endFound && s->id == endSegment;
        piece.to = s->length;
        if (last)
            piece.to = mode == SpanEnd::NextKeyFrame ? NextKeyFrame(store, session, *s, end, endOffset)
                                                     : std::min(endOffset, s->length);
        piece.to = std::max(piece.to, piece.from);
        plan->pieces.push_back(piece);
        if (last)
            break;
    }
    return true;
}
