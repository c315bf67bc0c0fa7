// Where a clip file of a stream begins: at a key frame, with the parameter sets the stream sends
// with it. What comes before the first key frame is dropped, since its pictures refer to parameter
// sets and pictures the file would never hold. Fed with the stream as it comes, in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

// The bytes of a played-back stream that a clip of what shows may still need. The transfer runs
// ahead of the picture, so the bytes given to the player are held and a clip takes them as the
// pictures show. Positions count the stream's bytes from the first given.
class ShownStream {
public:
    // What is kept of the played bytes before a first picture shows: enough for the first key frame
    // to show, not the whole of a stream whose pictures never show (sound only, undecodable).
    static constexpr std::uint64_t kHeldBeforePicture = 4u << 20;

    // Bytes given to the player, in the stream's order.
    void Give(const std::uint8_t* data, std::size_t size);
    std::uint64_t Given() const { return given_; }
    // A clip begins: at `played` (the stream position of the picture shown) once a picture has shown;
    // before that at the oldest byte held, the stream's start while the first key frame may show.
    void BeginClip(std::uint64_t played, bool shown);
    // Hands `take` the bytes played since the clip began or since the last call (none without a
    // clip), then lets go of what no clip can need: every played byte once a picture has shown, else
    // all but the last kHeldBeforePicture played bytes. False when `take` failed.
    bool Settle(std::uint64_t played, bool shown,
                const std::function<bool(const std::uint8_t*, std::size_t)>& take);
    // The bytes held now.
    std::uint64_t Held() const { return given_ - heldStart_; }

private:
    std::deque<std::vector<std::uint8_t>> held_; // from stream position heldStart_ to given_
    std::uint64_t heldStart_ = 0, given_ = 0;
    std::uint64_t clipAt_ = 0; // the clip holds the bytes up to here
};

} // namespace ctl
