#include "controls/shared/clip_start.h"

#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

#include <algorithm>

namespace ctl {

namespace {

// Where the file starts for a key frame. A program stream's first unit after a start in the middle
// takes in the packs before the key frame's stream map too: the file starts at the pack that
// carries the map.
std::uint64_t KeyStart(const streamformat::StreamFrame& frame, int systemFormat) {
    if (systemFormat != streamformat::SYSTEM_PROGRAM)
        return frame.offset;
    const std::uint8_t* d = frame.data;
    for (std::size_t i = 0; i + 14 <= frame.size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] != 0xBA)
            continue;
        const std::size_t map = i + 14 + (d[i + 13] & 7);
        if (map + 4 <= frame.size && d[map] == 0 && d[map + 1] == 0 && d[map + 2] == 1 && d[map + 3] == 0xBC)
            return frame.offset + i;
    }
    return frame.offset;
}

} // namespace

ClipStart::ClipStart(const std::vector<std::uint8_t>& header) {
    streamformat::StreamHeaderInfo info;
    if (header.size() >= 40 && streamformat::ParseStreamHeader(header.data(), header.size(), &info))
        demux_ = streamformat::StreamDemuxer::Create(info.systemFormat, header.data());
    started_ = !demux_;
}

ClipStart::~ClipStart() = default;

void ClipStart::Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    if (!demux_) { // a framing not known here: taken whole
        out.insert(out.end(), data, data + size);
        return;
    }
    const std::uint64_t at = pendingAt_ + pending_.size(); // the stream offset of data[0]
    pending_.insert(pending_.end(), data, data + size);
    if (!demux_->Input(data, size)) {
        if (started_) {
            // A frame larger than the walker takes: what is held goes as it is; walk on after it.
            out.insert(out.end(), pending_.begin(), pending_.end());
            pending_.clear();
            pendingAt_ = at + size;
            demux_->Reset(pendingAt_);
            return;
        }
        // No frame in all the walker holds: what it holds is no start; walk on from this piece.
        demux_->Reset(at);
        pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(size));
        pendingAt_ = at;
        if (!demux_->Input(data, size)) { // a piece larger than the walker takes: none of it
            demux_->Reset(at + size);
            pending_.clear();
            pendingAt_ = at + size;
            return;
        }
    }
    streamformat::StreamFrame frame;
    while (demux_->Next(&frame)) {
        // Everything up to the end of a whole frame: before the start it is dropped, from the key
        // frame on the file takes it. The bytes after the last whole frame wait for the rest of their
        // frame, so that a file ends at a whole picture. (In a program stream one frame's packets
        // enclose another's: an end already passed adds nothing.)
        const std::uint64_t end =
            std::min<std::uint64_t>(frame.offset + frame.size, pendingAt_ + pending_.size());
        std::uint64_t from = pendingAt_;
        if (!started_) {
            if (frame.offset < pendingAt_)
                continue;
            if (!frame.keyFrame) {
                pending_.erase(pending_.begin(),
                               pending_.begin() + static_cast<std::ptrdiff_t>(end - pendingAt_));
                pendingAt_ = end;
                continue;
            }
            from = KeyStart(frame, demux_->SystemFormat());
            started_ = true;
        } else if (end <= pendingAt_) {
            continue;
        }
        out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(from - pendingAt_),
                   pending_.begin() + static_cast<std::ptrdiff_t>(end - pendingAt_));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end - pendingAt_));
        pendingAt_ = end;
    }
}

void ShownStream::Give(const std::uint8_t* data, std::size_t size) {
    held_.emplace_back(data, data + size);
    given_ += size;
}

void ShownStream::BeginClip(std::uint64_t played, bool shown) {
    clipAt_ = shown ? played : heldStart_;
}

bool ShownStream::Settle(std::uint64_t played, bool shown,
                         const std::function<bool(const std::uint8_t*, std::size_t)>& take) {
    bool ok = true;
    if (take) {
        std::uint64_t at = heldStart_;
        for (const std::vector<std::uint8_t>& piece : held_) {
            const std::uint64_t end = at + piece.size();
            const std::uint64_t from = std::max(at, clipAt_), to = std::min(end, played);
            if (from < to && !take(piece.data() + (from - at), static_cast<std::size_t>(to - from)))
                ok = false;
            if (end >= played)
                break;
            at = end;
        }
        clipAt_ = std::max(clipAt_, played);
    }
    const std::uint64_t kept = shown ? 0 : kHeldBeforePicture;
    while (!held_.empty() && heldStart_ + held_.front().size() + kept <= played) {
        heldStart_ += held_.front().size();
        held_.pop_front();
    }
    return ok;
}

} // namespace ctl
