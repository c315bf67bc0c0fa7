#include "tools/devsim/frame_source.h"

#include "media/streamformat/codes.h"
#include "media/streamformat/mux.h"
#include "media/streamformat/stream_header.h"
#include "media/streamgen/encoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace devsim {
namespace {

using streamgen::EncodedClip;

constexpr int kLoopSeconds = 2;
constexpr int kMaxKeyInterval = 400;

// Loops already encoded, by (width, height, frame rate, key interval). Encoding runs under the lock,
// so a second stream of the same kind waits for the first encode instead of repeating it.
std::shared_ptr<const EncodedClip> LoopClip(int width, int height, int fps, int gop, std::string* error) {
    static std::mutex m;
    static std::map<std::tuple<int, int, int, int>, std::shared_ptr<const EncodedClip>> clips;
    gop = std::clamp(gop, 1, kMaxKeyInterval);
    std::lock_guard lk(m);
    const auto key = std::make_tuple(width, height, fps, gop);
    auto& slot = clips[key];
    if (slot)
        return slot;
    streamgen::ClipOptions o;
    o.codec = streamgen::VideoCodec::H264;
    o.width = width;
    o.height = height;
    o.fps = fps;
    o.gop = gop;
    o.frames = (kLoopSeconds * fps + gop - 1) / gop * gop; // the loop ends where a key interval does
    o.bFrames = 0;                                         // one picture per group
    o.bitRate = width * height * 2;                        // about 200 kbit/s at CIF
    auto clip = std::make_shared<EncodedClip>();
    std::string why;
    if (!streamgen::EncodeClip(o, clip.get(), &why) || clip->frames.empty() ||
        clip->frames.front().kind != streamformat::PACKET_I_FRAME) {
        if (error)
            *error = why.empty() ? "the loop does not start with a key frame" : why;
        clips.erase(key);
        return nullptr;
    }
    slot = std::move(clip);
    return slot;
}

class VideoSource final : public FrameSource {
public:
    VideoSource(std::shared_ptr<const EncodedClip> clip) : clip_(std::move(clip)) {}

    std::array<std::uint8_t, 40> Header() const override {
        const auto h = streamformat::MakeCurrentHeader(streamformat::SYSTEM_PRIVATE, streamformat::VIDEO_H264,
                                                       0, 0, 0, 0, 0);
        std::array<std::uint8_t, 40> out;
        std::memcpy(out.data(), &h, out.size());
        return out;
    }

    void NextFrame(const FrameRequest& r, std::vector<std::uint8_t>& out) override {
        const auto& frames = clip_->frames;
        if (next_ >= frames.size())
            next_ = 0;
        if (r.key) {
            while (frames[next_].kind != streamformat::PACKET_I_FRAME)
                next_ = (next_ + 1) % frames.size();
        }
        const streamgen::EncodedFrame& f = frames[next_++];
        const bool key = f.kind == streamformat::PACKET_I_FRAME;
        const auto& o = clip_->options;
        streamformat::GroupFields g;
        g.firstNumber = r.frameNumber;
        g.stamp64 = r.timestamp64;
        g.video = true;
        g.sizeWord = streamformat::SizeWord(WORD(o.width), WORD(o.height));
        g.frameKind = key ? 0x1001 : 0x1002;
        g.frameRate = o.fps;
        std::tm tm{};
        localtime_r(&r.wallClock, &tm);
        g.wallClock = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
        streamformat::AppendGroup(out, g,
                                  {{WORD(key ? 0x1003 : 0x1004), f.data.data(), DWORD(f.data.size())}});
    }

private:
    std::shared_ptr<const EncodedClip> clip_;
    std::size_t next_ = 0;
};

} // namespace

std::unique_ptr<FrameSource> MakeVideoSource(int width, int height, int frameRate, int keyInterval,
                                             std::string* error) {
    auto clip = LoopClip(width, height, frameRate, keyInterval, error);
    if (!clip)
        return nullptr;
    return std::make_unique<VideoSource>(std::move(clip));
}

bool PrepareVideo(int width, int height, int frameRate, int keyInterval, std::string* error) {
    return LoopClip(width, height, frameRate, keyInterval, error) != nullptr;
}

void ResolutionSize(int code, int& w, int& h) {
    switch (code) {
    case 0:
        w = 528;
        h = 384;
        break;
    case 2:
        w = 176;
        h = 144;
        break;
    case 3:
        w = 704;
        h = 576;
        break;
    case 4:
        w = 704;
        h = 288;
        break;
    case 16:
        w = 640;
        h = 480;
        break;
    case 17:
        w = 1600;
        h = 1200;
        break;
    case 18:
        w = 800;
        h = 600;
        break;
    case 19:
        w = 1280;
        h = 720;
        break;
    default:
        w = 352;
        h = 288;
        break;
    }
}

} // namespace devsim
