#include "devsim/frame_source.h"

#include <cstring>

namespace devsim {
namespace {

void Le32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
  v[at + 2] = std::uint8_t(x >> 16);
  v[at + 3] = std::uint8_t(x >> 24);
}

class SyntheticSource final : public FrameSource {
 public:
  SyntheticSource(int w, int h, int fps) : width_(w), height_(h), fps_(fps) {}

  std::array<std::uint8_t, 40> Header() const override {
    std::array<std::uint8_t, 40> h{};
    std::memcpy(h.data(), "IMVY", 4);
    h[8] = 1;   // systemFormat 1: private system stream (u16 LE)
    h[10] = 1;  // videoFormat: video present
    return h;
  }

  void NextFrame(const FrameRequest& r, std::vector<std::uint8_t>& out) override {
    // Key pictures are larger, as real ones are; the payload is an Annex-B start code, a NAL
    // header byte and a counting pattern.
    std::size_t payload = r.key ? 6000 : 1200;
    std::size_t at = out.size();
    out.resize(at + 48 + 20 + payload, 0);
    Le32(out, at + 0, 1);
    Le32(out, at + 4, r.frameNumber + 0x1000);
    Le32(out, at + 8, r.timestamp64);
    Le32(out, at + 12, 0x1000);          // video group
    Le32(out, at + 16, 1 + 0x1000);      // one block
    out[at + 20] = std::uint8_t(width_);
    out[at + 21] = std::uint8_t(width_ >> 8);
    out[at + 22] = std::uint8_t(height_);
    out[at + 23] = std::uint8_t(height_ >> 8);
    Le32(out, at + 24, r.key ? 0x1001 : 0x1003);
    Le32(out, at + 28, 0x1000 + std::uint32_t(fps_));
    std::tm tm{};
    localtime_r(&r.wallClock, &tm);
    std::uint32_t packed = std::uint32_t(tm.tm_year + 1900 - 2000) << 26 | std::uint32_t(tm.tm_mon + 1) << 22 |
                           std::uint32_t(tm.tm_mday) << 17 | std::uint32_t(tm.tm_hour) << 12 |
                           std::uint32_t(tm.tm_min) << 6 | std::uint32_t(tm.tm_sec);
    Le32(out, at + 44, packed);
    std::size_t b = at + 48;
    out[b] = r.key ? 0x03 : 0x04;  // block type 0x1003 I / 0x1004 P (u16 LE)
    out[b + 1] = 0x10;
    Le32(out, b + 16, std::uint32_t(payload));
    std::uint8_t* p = out.data() + b + 20;
    p[0] = 0;
    p[1] = 0;
    p[2] = 0;
    p[3] = 1;
    p[4] = r.key ? 0x65 : 0x41;
    for (std::size_t i = 5; i < payload; ++i) p[i] = std::uint8_t((i + r.frameNumber) | 0x80);
  }

 private:
  int width_, height_, fps_;
};

}  // namespace

std::unique_ptr<FrameSource> MakeSyntheticSource(int width, int height, int frameRate) {
  return std::make_unique<SyntheticSource>(width, height, frameRate);
}

void ResolutionSize(int code, int& w, int& h) {
  switch (code) {
    case 0: w = 528; h = 384; break;
    case 2: w = 176; h = 144; break;
    case 3: w = 704; h = 576; break;
    case 4: w = 704; h = 288; break;
    case 16: w = 640; h = 480; break;
    case 17: w = 1600; h = 1200; break;
    case 18: w = 800; h = 600; break;
    case 19: w = 1280; h = 720; break;
    default: w = 352; h = 288; break;
  }
}

}  // namespace devsim
