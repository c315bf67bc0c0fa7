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
    if (started_) {
        out.insert(out.end(), data, data + size);
        return;
    }
    const std::uint64_t at = pendingAt_ + pending_.size(); // the stream offset of data[0]
    pending_.insert(pending_.end(), data, data + size);
    if (!demux_->Input(data, size)) {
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
        if (frame.offset < pendingAt_)
            continue;
        if (frame.keyFrame) {
            const std::uint64_t from = KeyStart(frame, demux_->SystemFormat());
            out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(from - pendingAt_),
                       pending_.end());
            started_ = true;
            pending_.clear();
            pending_.shrink_to_fit();
            demux_.reset();
            return;
        }
        // Everything up to the end of a frame that is no key frame is before the start.
        const std::uint64_t end =
            std::min<std::uint64_t>(frame.offset + frame.size, pendingAt_ + pending_.size());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end - pendingAt_));
        pendingAt_ = end;
    }
}

} // namespace ctl
