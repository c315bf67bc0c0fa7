/*
 * Replays short H.264 loops as endless streams, each picture in its own group of the private
 * system stream. LoopClip looks for a loop in the process's map, then in the file DiskCache
 * guards, and encodes it when neither has it. The finished clip is read-only and shared, while a
 * VideoSource keeps its own position in it and stamps each picture with the number, time and clock
 * of the request. Loaded and encoded loops alike must begin with a key frame, which NextFrame
 * relies on.
 */
#include "tools/devsim/frame_source.h"

#include "media/streamformat/codes.h"
#include "media/streamformat/mux.h"
#include "media/streamformat/stream_header.h"
#include "media/streamgen/encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devsim {
namespace {

using streamgen::EncodedClip;

constexpr int kLoopSeconds = 2;
// An interval longer than kLoopSeconds stretches the loop to one whole interval, so this also
// limits how much is encoded and kept in memory.
constexpr int kMaxKeyInterval = 400;

// Encoded loops shared by the simulators of one machine: a scene starts up to sixteen at once, and
// each encoding the same loop costs seconds of CPU that a busy machine does not have. The file
// ("devsim-loop-WxH-FPS-GOP.bin" in TMPDIR) is written by one process while the others wait on its
// lock, and names the program file it was made by (size and time), so a rebuilt encoder makes it
// again. A file that cannot be read or written is only a lost saving: the loop is encoded here.
class DiskCache {
public:
    DiskCache(int width, int height, int fps, int gop) {
        const char* dir = std::getenv("TMPDIR");
        char name[96];
        std::snprintf(name, sizeof name, "/devsim-loop-%dx%d-%d-%d.bin", width, height, fps, gop);
        path_ = std::string(dir && *dir ? dir : "/tmp") + name;
        struct stat st {};
        if (::stat("/proc/self/exe", &st) == 0)
            stamp_ = {std::uint64_t(st.st_size), std::uint64_t(st.st_mtim.tv_sec),
                      std::uint64_t(st.st_mtim.tv_nsec)};
        // The lock has a file of its own because Store renames a new file over path_; a lock on
        // the replaced file would not hold off a process that opens the new one.
        lock_ = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0) {
            ::close(lock_);
            // Without the lock Load finds nothing and Store writes nothing, so the caller encodes.
            lock_ = -1;
        }
    }
    ~DiskCache() {
        if (lock_ >= 0)
            ::close(lock_); // ends the lock
    }
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    std::shared_ptr<const EncodedClip> Load(const streamgen::ClipOptions& o) const {
        if (lock_ < 0)
            return nullptr;
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f)
            return nullptr;
        auto clip = std::make_shared<EncodedClip>();
        // The file holds no options: its name carries the size, rate and interval, and the stamp
        // ties the remaining settings to this program file.
        clip->options = o;
        std::array<std::uint64_t, 4> head{};
        bool ok = std::fread(head.data(), sizeof head, 1, f) == 1 && head[0] == stamp_[0] &&
                  head[1] == stamp_[1] && head[2] == stamp_[2] && head[3] > 0 && head[3] < 100000;
        for (std::uint64_t i = 0; ok && i < head[3]; ++i) {
            std::array<std::int32_t, 3> fh{}; // kind, display index, size
            // The upper limit of 64 MiB keeps a damaged size field from asking for a huge buffer.
            ok = std::fread(fh.data(), sizeof fh, 1, f) == 1 && fh[2] > 0 && fh[2] < (64 << 20);
            if (!ok)
                break;
            streamgen::EncodedFrame fr;
            fr.kind = fh[0];
            fr.displayIndex = fh[1];
            fr.data.resize(std::size_t(fh[2]));
            ok = std::fread(fr.data.data(), fr.data.size(), 1, f) == 1;
            clip->frames.push_back(std::move(fr));
        }
        std::fclose(f);
        // A file cut short leaves a part-filled last frame, so the whole clip is dropped. front()
        // is reached when ok holds, and then the count of at least 1 has put a frame there.
        if (!ok || clip->frames.front().kind != streamformat::PACKET_I_FRAME)
            return nullptr;
        return clip;
    }

    void Store(const EncodedClip& clip) const {
        if (lock_ < 0)
            return;
        // Written beside the real file and renamed when complete, so a process that stops halfway
        // leaves path_ as it was.
        const std::string tmp = path_ + ".new";
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f)
            return;
        const std::array<std::uint64_t, 4> head{stamp_[0], stamp_[1], stamp_[2], clip.frames.size()};
        bool ok = std::fwrite(head.data(), sizeof head, 1, f) == 1;
        for (const auto& fr : clip.frames) {
            const std::array<std::int32_t, 3> fh{fr.kind, fr.displayIndex, std::int32_t(fr.data.size())};
            ok = ok && std::fwrite(fh.data(), sizeof fh, 1, f) == 1 &&
                 std::fwrite(fr.data.data(), fr.data.size(), 1, f) == 1;
        }
        // Closing flushes buffered data and can fail on a full disk, so its result counts too. It
        // comes first in the expression so that the file is closed even after a failed write.
        ok = std::fclose(f) == 0 && ok;
        if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0)
            std::remove(tmp.c_str());
    }

private:
    std::string path_;
    std::array<std::uint64_t, 3> stamp_{};
    int lock_ = -1;
};

// Loops already encoded, by (width, height, frame rate, key interval). Encoding runs under the lock,
// so a second stream of the same kind waits for the first encode instead of repeating it.
std::shared_ptr<const EncodedClip> LoopClip(int width, int height, int fps, int gop, std::string* error) {
    static std::mutex m;
    static std::map<std::tuple<int, int, int, int>, std::shared_ptr<const EncodedClip>> clips;
    // Clamped before the key is made, so intervals 400 and 500 share one loop, and an interval of
    // 0 cannot reach the division below.
    gop = std::clamp(gop, 1, kMaxKeyInterval);
    // Held through the encode, so streams of other kinds wait as well.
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
    // Rounds up to whole intervals: at 25 fps an interval of 40 gives (50 + 39) / 40 * 40 = 80
    // frames, and one of 25 gives 50.
    o.frames = (kLoopSeconds * fps + gop - 1) / gop * gop; // the loop ends where a key interval does
    o.bFrames = 0;                                         // one picture per group
    o.bitRate = width * height * 2;                        // about 200 kbit/s at CIF
    // Keeps the file lock until the function returns, so a process waiting for it finds the loop
    // already stored.
    DiskCache cache(width, height, fps, gop);
    if (auto cached = cache.Load(o)) {
        slot = std::move(cached);
        return slot;
    }
    auto clip = std::make_shared<EncodedClip>();
    std::string why;
    if (!streamgen::EncodeClip(o, clip.get(), &why) || clip->frames.empty() ||
        clip->frames.front().kind != streamformat::PACKET_I_FRAME) {
        if (error)
            *error = why.empty() ? "the loop does not start with a key frame" : why;
        // Removes the empty entry the lookup made, which leaves slot dangling. The failure is not
        // remembered, and the next call encodes again.
        clips.erase(key);
        return nullptr;
    }
    cache.Store(*clip);
    slot = std::move(clip);
    return slot;
}

class VideoSource final : public FrameSource {
public:
    VideoSource(std::shared_ptr<const EncodedClip> clip) : clip_(std::move(clip)) {}

    std::array<std::uint8_t, 40> Header() const override {
        // The same for every clip: picture size and frame rate travel in the fields of each group
        // instead.
        const auto h = streamformat::MakeCurrentHeader(streamformat::SYSTEM_PRIVATE, streamformat::VIDEO_H264,
                                                       0, 0, 0, 0, 0);
        std::array<std::uint8_t, 40> out;
        std::memcpy(out.data(), &h, out.size());
        return out;
    }

    void NextFrame(const FrameRequest& r, std::vector<std::uint8_t>& out) override {
        const auto& frames = clip_->frames;
        // The position may stand one past the end after the last picture, so it wraps before
        // frames is indexed.
        if (next_ >= frames.size())
            next_ = 0;
        if (r.key) {
            // With key frames at 0 and 25 of 50, a request at position 10 moves to 25 and one at
            // 30 wraps to 0. The search ends because frame 0 is a key frame.
            while (frames[next_].kind != streamformat::PACKET_I_FRAME)
                next_ = (next_ + 1) % frames.size();
        }
        const streamgen::EncodedFrame& f = frames[next_++];
        // Taken from the picture itself, as the loop's own key frames also come up when none was
        // asked for.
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
        // std::tm counts years from 1900 and months from 0.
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
    // The loop outlives the pointer dropped here because the map in LoopClip keeps its own
    // reference.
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
    // Code 1 has no case of its own, because its size is also the fallback.
    default:
        w = 352;
        h = 288;
        break;
    }
}

} // namespace devsim
