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

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace store_fixture {

constexpr int kCameras = 16;
constexpr int kSeconds = 40;
constexpr int kFps = 25;
constexpr int kMidnightSlot = 20;
constexpr int kMidnightSeconds = 40; // 20 s each side of midnight

// 10:00:00 local time on 2024-03-05.
inline time_t T0() {
    static const time_t t = playback::Midnight({2024, 3, 5}) + 10 * 3600;
    return t;
}
inline time_t NextMidnight() {
    return playback::Midnight({2024, 3, 6});
}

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
    // The drive the store is prepared on: a store that lives beside another in the same program needs
    // a drive of its own, as a drive in use by a store cannot be prepared again.
    char drive = 'E';
    int clipSeconds = 2; // the clip the cameras record over and over
    void (*picture)(int width, int height, int index, int fps, std::vector<BYTE>* yuv) = nullptr;
};

class Store {
public:
    explicit Store(const Options& options = Options());
    ~Store();

    bool ready = false;
    // The program folder of every store in the process (see Home()).
    win32::testing::TempProgramFolder& home;
    CDiskClass disk;
    std::unique_ptr<CStreamMag> reader;
    CPlaybackDataMag sources; // id c + 1: camera c; id cameras + 1: the camera across midnight
    streamgen::EncodedClip clip;

private:
    std::unique_ptr<streamgen::StreamWriter> Writer(time_t start, int camera);
    void WriteSecond(streamgen::StreamWriter& w, int camera, time_t at, int second);
    void AddSource(int id, int device);

    Options options_;
    std::string folder_; // the drive's folder
};

// The program folder that holds every store's drive: one per process, made with the first store and
// removed after the last, so that a second store of the same test program leaves the first one's
// drives mapped (each store still needs a drive letter of its own).
win32::testing::TempProgramFolder& Home();

// The default store, filled on first use.
Store& Shared();

} // namespace store_fixture
