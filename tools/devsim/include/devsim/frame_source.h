// Where the simulator's video comes from. The simulator asks a source for the 40-byte stream
// header once and then for one framed picture at a time; a generator of real H.264 in the
// recorded-stream framing plugs in through the same interface.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace devsim {

struct FrameRequest {
  bool key = false;               // the picture must be a key frame
  std::uint32_t frameNumber = 0;  // counts from 0 per stream
  std::uint32_t timestamp64 = 0;  // 1/64 s since the stream began
  std::time_t wallClock = 0;      // local wall-clock time of the picture
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::array<std::uint8_t, 40> Header() const = 0;
  // Appends one picture in the stream's framing to `out`.
  virtual void NextFrame(const FrameRequest& request, std::vector<std::uint8_t>& out) = 0;
};

// A synthetic stream: the real header and group framing (type 1, private system stream) around
// placeholder access units. Small and free of any encoder, for the transport paths.
std::unique_ptr<FrameSource> MakeSyntheticSource(int width, int height, int frameRate);

// Picture size of a resolution code of the compression block (0 DCIF, 1 CIF, 2 QCIF, 3 4CIF,
// 4 2CIF, 16 VGA, 17 UXGA, 18 SVGA, 19 720p); unknown codes give CIF.
void ResolutionSize(int code, int& width, int& height);

}  // namespace devsim
