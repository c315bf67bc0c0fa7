// Where the simulator's video comes from. The simulator asks a source for the 40-byte stream
// header once and then for one framed picture at a time.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

struct FrameRequest {
    bool key = false;              // the picture must be a key frame
    std::uint32_t frameNumber = 0; // counts from 0 per stream
    std::uint32_t timestamp64 = 0; // 1/64 s since the stream began
    std::time_t wallClock = 0;     // local wall-clock time of the picture
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::array<std::uint8_t, 40> Header() const = 0;
    // Appends one picture in the stream's framing to `out`.
    virtual void NextFrame(const FrameRequest& request, std::vector<std::uint8_t>& out) = 0;
};

// H.264 in the private system stream (type 1), one picture per group. The pictures come from a short
// loop (about two seconds, a whole number of key-frame intervals) encoded once per picture size,
// frame rate and key-frame interval and shared by every stream of the process; each stream replays
// it with its own frame numbers, time stamps and wall clock. A key frame asked for off the loop's
// key-frame positions skips ahead to the next one. The first source of a kind encodes its loop (well
// under a second for the sizes a device offers); PrepareVideo does that ahead of time. Null, with
// the reason, when the encoder fails.
std::unique_ptr<FrameSource> MakeVideoSource(int width, int height, int frameRate, int keyInterval,
                                             std::string* error = nullptr);
bool PrepareVideo(int width, int height, int frameRate, int keyInterval, std::string* error = nullptr);

// Picture size of a resolution code of the compression block (0 DCIF, 1 CIF, 2 QCIF, 3 4CIF,
// 4 2CIF, 16 VGA, 17 UXGA, 18 SVGA, 19 720p); unknown codes give CIF.
void ResolutionSize(int code, int& width, int& height);

} // namespace devsim
