/*
 * Builds a record store by running the real recording path on generated video. The constructor
 * formats a temporary drive, opens the disk on it, encodes one short clip and writes it repeatedly
 * for each camera under a fixed wall clock, then opens a reader and registers the cameras as
 * playback sources. A failed format, disk start or encoding returns early and leaves ready false,
 * so users check that first.
 */
#include "tests/support/store_fixture.h"

#include "tests/support/pump.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace store_fixture {

Store::Store(const Options& options) : home(Home()), options_(options) {
    const char drive = options.drive;
    // The capacity grows with the cameras, with room for four more: 16 cameras give 256 * 20 =
    // 5120.
    folder_ =
        home.MapFolder(drive, "capacity=" + std::to_string(256 * (options.cameras + 4)) + " alloc=thin");
    if (FormatDisk(drive, 0) != 1 ||
        !tavo::test::WaitFor([drive] { return GetFormatProgress(drive) == 100; }, std::chrono::seconds(120)))
        return;
    disk.SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.maxRecordTasks = 32;
    params.maxPlaybackTasks = 32;
    params.diskLetters[0] = drive;
    if (disk.Init(&params) != 1)
        return;
    streamgen::ClipOptions o;
    o.width = options.width;
    o.height = options.height;
    o.bitRate = options.bitRate;
    o.fps = kFps;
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
    // Time runs in the outer loop, so the cameras' data interleaves on the disk. With 16 cameras,
    // offset 1 and 40 seconds there are 15 + 40 = 55 turns, and camera 15 writes in turns 15 to 54
    // as its own seconds 0 to 39.
    for (int s = 0; s < (cameras - 1) * offset + seconds; ++s)
        for (int c = 0; c < cameras; ++c)
            if (s >= c * offset && s < c * offset + seconds)
                WriteSecond(*writers[size_t(c)], c, T0() + s, s - c * offset);
    for (int c = 0; c < cameras; ++c)
        disk.CloseWriteSession(WORD(c));
    if (options.midnight) {
        auto midnight = Writer(NextMidnight() - kMidnightSeconds / 2, kMidnightSlot);
        for (int s = 0; s < kMidnightSeconds; ++s)
            WriteSecond(*midnight, kMidnightSlot, NextMidnight() - kMidnightSeconds / 2 + s, s);
        disk.CloseWriteSession(kMidnightSlot);
    }
    // WriteSecond left the clock fixed at the last second written.
    win32::testing::ResetClocks();
    reader = std::make_unique<CStreamMag>(&disk);
    for (int c = 0; c < cameras; ++c)
        AddSource(c + 1, c);
    if (options.midnight)
        AddSource(cameras + 1, kMidnightSlot);
    ready = true;
}
Store::~Store() {
    // The reader was built on the disk, so it goes before the disk is released.
    reader.reset();
    disk.Release();
    // The program folder outlives the store: the next store on this drive starts on an empty one.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// Opens the camera's write session with the stream header, which has to happen before WriteSecond;
// the caller closes the session.
std::unique_ptr<streamgen::StreamWriter> Store::Writer(time_t start, int camera) {
    streamgen::StreamOptions so;
    so.framing = 1;
    so.startClock = ClockOf(start);
    auto w = std::make_unique<streamgen::StreamWriter>(clip, so);
    std::vector<BYTE> header;
    w->AppendHeader(header);
    disk.OpenWriteSession(WORD(camera), header.data(), DWORD(header.size()));
    return w;
}
void Store::WriteSecond(streamgen::StreamWriter& w, int camera, time_t at, int second) {
    // The clock stands still at this second while its 25 groups are written.
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(at)));
    for (int k = 0; k < kFps; ++k) {
        // The index runs on over the seconds and wraps at the clip's end: second 2 starts at 50,
        // which is group 0 again in a clip of 50 groups.
        const size_t group = size_t(second * kFps + k) % w.GroupCount();
        std::vector<BYTE> data;
        w.AppendGroup(group, data);
        const bool key = clip.frames[clip.groups[group].first].kind == streamformat::PACKET_I_FRAME;
        disk.WriteMediaData(WORD(camera), data.data(), DWORD(data.size()),
                            key ? StoreDataKeyFrame : StoreDataFrame, 1);
    }
}
void Store::AddSource(int id, int device) {
    PbCameraInfo info;
    info.id = id;
    info.device = device;
    info.channel = 0;
    // Names count from 1: slot 0 is "Camera 1" and slot 20 is "Camera 21".
    std::snprintf(info.cameraName, sizeof info.cameraName, "Camera %d", device + 1);
    sources.PbDataMag_AddCamera(&info);
}

win32::testing::TempProgramFolder& Home() {
    // Store's constructor calls this first, so the folder is complete before a static store is and
    // is destroyed after it.
    static win32::testing::TempProgramFolder home;
    return home;
}

Store& Shared() {
    static Store store;
    return store;
}

} // namespace store_fixture
