// A record store on a temporary sparse drive, filled with generated recordings: by default 16 cameras
// (device slots 0..15) whose recordings start one second apart, camera c recording
// [T0 + c, T0 + c + kSeconds), and one camera (slot 20) recording across a local midnight. Shared by
// the tests of one program; the playback benchmark fills one of its own.
#pragma once

#include "engine/disk_class.h"
#include "engine/quarvane_store.h"
#include "engine/stream_mag.h"
#include "playback/core/pb_sources.h"
#include "playback/core/play_time.h"
#include "quarvane/quarvane.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace store_fixture {

constexpr int kCameras = 16;
constexpr int kSeconds = 40;
// Also the encoder's key frame interval, so a recording has a key frame at the start of each
// second.
constexpr int kFps = 25;
constexpr int kMidnightSlot = 20;
constexpr int kMidnightSeconds = 40; // 20 s each side of midnight

// Polls every 10 ms. The condition runs at least once, even with a zero limit, and may run many
// times, so it must bear being repeated.
template <class F> bool WaitFor(F f, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts.
    return f();
}

// 10:00:00 local time on 2024-03-05.
inline time_t T0() {
    // Worked out once, on the first call; 36000 s after local midnight is 10:00:00.
    static const time_t t = playback::Midnight({2024, 3, 5}) + 10 * 3600;
    return t;
}
inline time_t NextMidnight() {
    return playback::Midnight({2024, 3, 6});
}

// tm counts years from 1900 and months from 0: for 2024-03-05 it holds 124 and 2, which become
// 2024 and 3.
inline streamformat::WallClock ClockOf(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

struct Options {
    int cameras = kCameras;
    int seconds = kSeconds;
    int offset = 1; // seconds between the cameras' starts
    int width = 176, height = 144;
    int bitRate = 150000;
    bool midnight = true;
    int clipSeconds = 2; // the clip the cameras record over and over
    void (*picture)(int width, int height, int index, int fps, std::vector<BYTE>* yuv) = nullptr;
};

class Store {
public:
    // A step that fails returns early and leaves ready false and reader null, so a test must check
    // ready before it uses the store.
    explicit Store(const Options& options = Options()) : options_(options) {
        home.MapFolder('E', "capacity=" + std::to_string(256 * (options.cameras + 4)) + " alloc=sparse");
        // A return of 1 does not mean that the format is done; its progress is polled until it
        // reaches 100.
        if (FormatDisk('E', 0) != 1 ||
            !WaitFor([] { return GetFormatProgress('E') == 100; }, std::chrono::seconds(120)))
            return;
        disk.SetLibrary(QuarvaneStoreLibrary());
        SERVICE_PARAM params{};
        params.diskNum = 1;
        params.maxRecordTasks = 32;
        params.maxPlaybackTasks = 32;
        params.diskLetters[0] = 'E';
        if (disk.Init(&params) != 1)
            return;
        streamgen::ClipOptions o;
        o.width = options.width;
        o.height = options.height;
        o.bitRate = options.bitRate;
        o.fps = kFps;
        // With the defaults 25 * 2 = 50 frames, which WriteSecond repeats for the length of each
        // recording.
        o.frames = kFps * options.clipSeconds;
        o.picture = options.picture;
        o.gop = kFps;
        std::string error;
        if (!streamgen::EncodeClip(o, &clip, &error))
            return;
        // The 16 offset cameras, written second by second as a recorder would.
        std::vector<std::unique_ptr<streamgen::StreamWriter>> writers;
        const int cameras = options.cameras, seconds = options.seconds, offset = options.offset;
        for (int c = 0; c < cameras; ++c)
            writers.push_back(Writer(T0() + c * offset, c));
        // Time is the outer loop because all cameras share the one fixed wall clock, which so only
        // moves forward. By default it runs (16 - 1) * 1 + 40 = 55 seconds; camera 15 writes in
        // seconds 15 to 54, its own seconds 0 to 39.
        for (int s = 0; s < (cameras - 1) * offset + seconds; ++s)
            for (int c = 0; c < cameras; ++c)
                if (s >= c * offset && s < c * offset + seconds)
                    WriteSecond(*writers[size_t(c)], c, T0() + s, s - c * offset);
        for (int c = 0; c < cameras; ++c)
            disk.CloseWriteSession(WORD(c));
        if (options.midnight) {
            // Written after the offset cameras, as its times are later: the first second is
            // 23:59:40 and the last 00:00:19.
            auto midnight = Writer(NextMidnight() - kMidnightSeconds / 2, kMidnightSlot);
            for (int s = 0; s < kMidnightSeconds; ++s)
                WriteSecond(*midnight, kMidnightSlot, NextMidnight() - kMidnightSeconds / 2 + s, s);
            disk.CloseWriteSession(kMidnightSlot);
        }
        // The writes left the wall clock fixed at their last second; it is released before the
        // reader is made and the tests run.
        win32::testing::ResetClocks();
        reader = std::make_unique<CStreamMag>(&disk);
        for (int c = 0; c < cameras; ++c)
            AddSource(c + 1, c);
        if (options.midnight)
            AddSource(cameras + 1, kMidnightSlot);
        ready = true;
    }
    // The reader works on the disk, so it goes before the disk is released. After a failed setup
    // it is null and the reset does nothing.
    ~Store() {
        reader.reset();
        disk.Release();
    }

    bool ready = false;
    // Declared before the disk and the reader, so the mapped drive is destroyed after both.
    win32::testing::TempProgramFolder home;
    CDiskClass disk;
    std::unique_ptr<CStreamMag> reader;
    CPlaybackDataMag sources; // id c + 1: camera c; id cameras + 1: the camera across midnight
    streamgen::EncodedClip clip;

private:
    // Opens the camera's write session with the stream header; the writer returned then supplies
    // the groups that WriteSecond stores in that session.
    std::unique_ptr<streamgen::StreamWriter> Writer(time_t start, int camera) {
        streamgen::StreamOptions so;
        so.framing = 1;
        so.startClock = ClockOf(start);
        auto w = std::make_unique<streamgen::StreamWriter>(clip, so);
        std::vector<BYTE> header;
        w->AppendHeader(header);
        disk.OpenWriteSession(WORD(camera), header.data(), DWORD(header.size()));
        return w;
    }
    // The clock stands still for the whole second, so its 25 groups are written at the same time.
    // A recording's listed end is therefore its last written second: T0 + 39 for camera 0.
    void WriteSecond(streamgen::StreamWriter& w, int camera, time_t at, int second) {
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(at)));
        for (int k = 0; k < kFps; ++k) {
            // Wraps round at the clip's end: with 50 groups, second 3 and k = 4 give 79 % 50 = 29.
            const size_t group = size_t(second * kFps + k) % w.GroupCount();
            std::vector<BYTE> data;
            w.AppendGroup(group, data);
            // The kind of the group's first frame decides whether the store is told of a key
            // frame.
            const bool key = clip.frames[clip.groups[group].first].kind == streamformat::PACKET_I_FRAME;
            disk.WriteMediaData(WORD(camera), data.data(), DWORD(data.size()),
                                key ? StoreDataKeyFrame : StoreDataFrame, 1);
        }
    }
    void AddSource(int id, int device) {
        PbCameraInfo info;
        info.id = id;
        info.device = device;
        info.channel = 0;
        std::snprintf(info.cameraName, sizeof info.cameraName, "Camera %d", device + 1);
        sources.PbDataMag_AddCamera(&info);
    }

    Options options_;
};

// Built on the first call and kept until the program ends. A failed setup is not tried again:
// later calls return the same store with ready false.
inline Store& Shared() {
    static Store store;
    return store;
}

} // namespace store_fixture
