// Where a clip file of a stream begins: at a key frame, with the parameter sets the stream sends
// with it. What comes before the first key frame is dropped, since its pictures refer to parameter
// sets and pictures the file would never hold. Fed with the stream as it comes, in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace streamformat {
class StreamDemuxer;
}

namespace ctl {

class ClipStart {
public:
    // `header`: the stream's 40-byte header, which names its framing. A stream of a framing not known
    // here is taken whole, from its first byte.
    explicit ClipStart(const std::vector<std::uint8_t>& header);
    ~ClipStart();
    ClipStart(const ClipStart&) = delete;
    ClipStart& operator=(const ClipStart&) = delete;

    // Appends to `out` the part of the stream that the file takes: nothing before the first key
    // frame, and from it on every whole frame; the bytes of a frame not yet whole wait for its rest
    // (a file closed meanwhile ends at the last whole picture).
    void Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    bool Started() const { return started_; }

private:
    std::unique_ptr<streamformat::StreamDemuxer> demux_;
    std::vector<std::uint8_t> pending_; // the stream from offset pendingAt_ on, not yet known to be
                                        // before the key frame, or not yet a whole frame
    std::uint64_t pendingAt_ = 0;
    bool started_ = false;
};

} // namespace ctl
