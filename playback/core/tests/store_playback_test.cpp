// The playback manager over a record store filled with generated recordings, with the real player
// decoding into no window: file lists, offset cameras playing in step, seek, jump, pause, speed, the
// end of data and a play position crossing midnight.
#include "playback/core/playback_mag.h"
#include "tests/support/pump.h"
#include "tests/support/store_fixture.h"
#include "sdk/reelctl/reelctl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

using namespace store_fixture;
using tavo::test::WaitFor;

namespace {

// Sixteen windows decode at once: on a starved machine the slowest of them holds the common time back
// well below the play speed, so the waits for it reaching a time are long.
constexpr std::chrono::seconds kStarved{180};

std::atomic<int> g_fileListNotices{0};
std::atomic<unsigned> g_streamsOpened{0}; // a bit per window (its user value)
void Notify(LONG kind, LONG, LONG user) {
    if (kind == PlaybackNotifyFileList)
        ++g_fileListNotices;
    if (kind == PlaybackNotifyStreamOpened && user >= 0 && user < 32)
        g_streamsOpened |= 1u << user;
}

class StorePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Shared().ready);
        mag.SetReader(Shared().reader.get());
        mag.SetSources(&Shared().sources);
        ASSERT_TRUE(mag.Start());
    }
    void TearDown() override { mag.Stop(); }

    // Opens windows 0..count-1 on the sources first..first+count-1 with the span searched.
    void OpenWindows(int count, int firstSource, time_t from, time_t to) {
        for (int w = 0; w < count; ++w) {
            ASSERT_NE(mag.Open(w, firstSource + w, &surfaces[w], &Notify, w), nullptr) << w;
            mag.SearchFiles(w, from, to, 15);
            ASSERT_TRUE(mag.Operation(w)->Start());
        }
    }
    time_t Common() {
        time_t t = 0;
        mag.GetCommonTime(&t);
        return t;
    }
    // Window times that can be read, with the windows' paused flags.
    struct Reading {
        bool ok = false;
        time_t t = 0;
        bool paused = false;
    };
    Reading Read(int w) {
        Reading r;
        r.ok = mag.Operation(w)->GetCurTime(&r.t);
        r.paused = mag.Operation(w)->Mode()->Paused();
        return r;
    }

    CPlaybackMag mag;
    NullPlaySurface surfaces[16];
};

TEST_F(StorePlayback, FileListsByDayAndTheNearestRecordedTime) {
    const time_t day = playback::Midnight({2024, 3, 5});
    ASSERT_TRUE(mag.Seek(T0() - 100));
    OpenWindows(1, 1, day, day + 86400);
    NVRRecordFile* list = nullptr;
    ASSERT_TRUE(mag.GetFileList(0, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->start, T0());
    EXPECT_EQ(list->end, T0() + kSeconds - 1); // the second of the last write
    EXPECT_EQ(list->recordType, 1);
    EXPECT_EQ(list->next, nullptr);
    FreeRecordFiles(list);
    // A new search keeps the selected days, now from the new lists.
    mag.SearchFiles(0, T0() + 10, T0() + 20, 15);
    ASSERT_TRUE(mag.GetFileList(0, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->start, T0() + 10);
    EXPECT_EQ(list->end, T0() + 20);
    FreeRecordFiles(list);

    // Across midnight: two day entries, each clipped to its day.
    ASSERT_NE(mag.Open(1, kCameras + 1, &surfaces[1], &Notify, 1), nullptr);
    mag.SearchFiles(1, NextMidnight() - 3600, NextMidnight() + 3600, 15);
    ASSERT_TRUE(mag.Seek(NextMidnight() - 10));
    ASSERT_TRUE(mag.GetFileList(1, &list));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->end, NextMidnight());
    EXPECT_EQ(list->next->start, NextMidnight());
    EXPECT_EQ(list->next->end, NextMidnight() + kMidnightSeconds / 2 - 1);
    FreeRecordFiles(list);
}

// What draws over a window's picture (the POS text) registers with the player's port when the page
// learns that the window's stream opened; each window tells it, again after a seek.
TEST_F(StorePlayback, EachWindowTellsThePageWhenItsPlayerStreamOpens) {
    g_streamsOpened = 0;
    OpenWindows(2, 1, T0(), T0() + kSeconds);
    ASSERT_TRUE(mag.Seek(T0() + 2));
    mag.Play();
    ASSERT_TRUE(WaitFor([&] { return g_streamsOpened.load() == 3u; })) << g_streamsOpened.load();
    g_streamsOpened = 0;
    ASSERT_TRUE(mag.Seek(T0() + 20));
    ASSERT_TRUE(WaitFor([&] { return g_streamsOpened.load() == 3u; })) << g_streamsOpened.load();
}

TEST_F(StorePlayback, OffsetCamerasPlayInStepThenSeekJumpAndPause) {
    const time_t day = playback::Midnight({2024, 3, 5});
    // The play position starts days away from the recordings: the seek selects the target's days.
    ASSERT_TRUE(mag.Seek(day - 3 * 86400));
    OpenWindows(16, 1, day - 4 * 86400, day + 86400);
    ASSERT_TRUE(mag.Seek(T0() + 2));
    mag.SetSpeedAll(2);
    mag.Play();
    ASSERT_TRUE(mag.IsPlaying());

    // Cameras whose recordings start later wait, paused, until the common time reaches them. A window
    // that has just found its first data plays until the manager's next tick pauses it, and a busy
    // machine delays that tick: a moment is waited for where some windows are ahead and all of
    // those are paused.
    ASSERT_TRUE(WaitFor([&] { return Common() >= T0() + 8; }, kStarved)) << Common() - T0();
    std::string playingAhead;
    ASSERT_TRUE(WaitFor(
        [&] {
            playingAhead.clear();
            int ahead = 0;
            const time_t common = Common();
            for (int w = 0; w < 16; ++w) {
                const Reading r = Read(w);
                if (r.ok && r.t > common + 1) {
                    ++ahead;
                    if (!r.paused)
                        playingAhead +=
                            " " + std::to_string(w) + " (by " + std::to_string(r.t - common) + " s)";
                }
            }
            return ahead > 0 && playingAhead.empty();
        },
        kStarved))
        << "windows ahead that play:" << playingAhead;
    // Once every camera has data, all 16 play within a second of one another.
    ASSERT_TRUE(WaitFor([&] { return Common() >= T0() + 18; }, kStarved)) << Common() - T0();
    ASSERT_TRUE(WaitFor(
        [&] {
            time_t lo = 0, hi = 0;
            for (int w = 0; w < 16; ++w) {
                const Reading r = Read(w);
                if (!r.ok)
                    return false;
                lo = lo == 0 ? r.t : std::min(lo, r.t);
                hi = std::max(hi, r.t);
            }
            return hi - lo <= 1;
        },
        kStarved));

    // Seek: every window restarts at the new time. At an eighth of the speed the windows take 32 s to
    // play past the span looked for, so all of them are seen in it however late a busy machine
    // restarts the last one. The seek sets the common time; a window's first picture comes from the
    // key frame at or before it, and a tick that sees that picture takes its earlier time. The
    // positions are held over the seek, as the play bar does, so that the time the seek set is the
    // one read.
    mag.SetSpeedAll(-3);
    mag.PositionReady() = 0;
    ASSERT_TRUE(mag.Seek(T0() + 30));
    EXPECT_EQ(Common(), T0() + 30);
    mag.PositionReady() = 1;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int w = 0; w < 16; ++w) {
                const Reading r = Read(w);
                if (!r.ok || r.t < T0() + 30 || r.t > T0() + 34)
                    return false;
            }
            return true;
        },
        kStarved));

    // Pause holds every window; resuming plays on.
    ASSERT_TRUE(mag.TogglePause());
    for (int w = 0; w < 16; ++w)
        EXPECT_TRUE(Read(w).paused) << w;
    const time_t held = Common();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Common(), held);
    ASSERT_TRUE(mag.TogglePause());
    ASSERT_TRUE(WaitFor([&] { return Common() > held; }, kStarved));

    // A jump back moves each window from its own time: each is seen behind the time it had just
    // before the jump (they play on at once, so each is compared with its own time, not a fixed one).
    // At an eighth of the speed they take 80 s to play back past that time, so the check does not
    // depend on how soon a busy machine lets it look.
    mag.SetSpeedAll(-3);
    time_t before[16];
    for (int w = 0; w < 16; ++w) {
        const Reading r = Read(w);
        ASSERT_TRUE(r.ok) << w;
        before[w] = r.t;
    }
    mag.JumpAll(-10);
    bool back[16] = {};
    ASSERT_TRUE(WaitFor(
        [&] {
            bool all = true;
            for (int w = 0; w < 16; ++w) {
                if (!back[w]) {
                    const Reading r = Read(w);
                    back[w] = r.ok && r.t < before[w];
                }
                all = all && back[w];
            }
            return all;
        },
        kStarved));
}

TEST_F(StorePlayback, WindowsThatRunOutOfDataLeaveTheComparison) {
    const time_t day = playback::Midnight({2024, 3, 5});
    OpenWindows(16, 1, day, day + 86400);
    mag.SetSpeedAll(1);
    ASSERT_TRUE(mag.Seek(T0() + 52)); // only cameras 13, 14 and 15 still record then
    mag.Play();
    ASSERT_TRUE(mag.IsPlaying());
    // Camera 13 ends first and camera 15 last: the last one's time is reached nevertheless.
    ASSERT_TRUE(WaitFor([&] { return Common() >= T0() + 54; }, std::chrono::seconds(60))) << Common() - T0();
    for (int w = 0; w < 13; ++w)
        EXPECT_FALSE(Read(w).ok) << w;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int w = 13; w < 16; ++w)
                if (Read(w).paused)
                    return false;
            return true;
        },
        std::chrono::seconds(60)));
}

// Segmented playback: a seek moves the current window alone, and the tick reports that window's time
// to the page instead of synchronising. A 17th window is refused.
TEST_F(StorePlayback, SegmentedPlaybackMovesTheCurrentWindowOnly) {
    struct Page : IPlaybackPage {
        std::atomic<time_t> shown{0};
        void ShowTime(time_t t) override { shown = t; }
    } page;
    mag.SetPage(&page);
    const time_t day = playback::Midnight({2024, 3, 5});
    ASSERT_TRUE(mag.Seek(T0() + 20));
    OpenWindows(16, 1, day, day + 86400);
    EXPECT_EQ(mag.Open(16, 1, &surfaces[0], &Notify, 16), nullptr);
    ASSERT_TRUE(mag.Seek(T0() + 20)); // plays the windows from there
    ASSERT_TRUE(WaitFor([&] { return Read(3).ok; }));

    mag.m_bNormalPlayback = 0;
    mag.SetCurrentWindow(3);
    ASSERT_TRUE(mag.Seek(T0() + 35));
    EXPECT_EQ(page.shown, T0() + 35);
    EXPECT_LT(Common(), T0() + 25) << "the common time stays";
    ASSERT_TRUE(WaitFor([&] {
        const Reading r = Read(3);
        return r.ok && r.t >= T0() + 34 && page.shown >= T0() + 34;
    }));
    EXPECT_LT(Read(0).t, T0() + 30) << "the other windows play on where they were";
    mag.m_bNormalPlayback = 1;
    mag.SetPage(nullptr);
}

TEST_F(StorePlayback, APlayPositionCrossingMidnightLoadsTheNewDay) {
    ASSERT_NE(mag.Open(0, kCameras + 1, &surfaces[0], &Notify, 0), nullptr);
    mag.SearchFiles(0, NextMidnight() - 3600, NextMidnight() + 3600, 15);
    ASSERT_TRUE(mag.Seek(NextMidnight() - 3));
    ASSERT_TRUE(mag.Operation(0)->Start());
    mag.SetSpeedAll(1);
    mag.Play();
    ASSERT_TRUE(mag.IsPlaying());
    const int before = g_fileListNotices;
    ASSERT_TRUE(WaitFor([&] { return Common() >= NextMidnight() + 1; })) << Common() - NextMidnight();
    // The day watch sees the new day within a second and reloads the list once.
    ASSERT_TRUE(WaitFor([&] { return g_fileListNotices > before; }));
    NVRRecordFile* list = nullptr;
    ASSERT_TRUE(mag.GetFileList(0, &list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->end, NextMidnight());
    FreeRecordFiles(list);
}

// Noise: pictures the encoder cannot shrink below its bit rate.
void NoisePicture(int width, int height, int index, int, std::vector<BYTE>* yuv) {
    yuv->resize(size_t(width) * height * 3 / 2);
    uint32_t x = 2463534242u + uint32_t(index);
    for (BYTE& b : *yuv) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = BYTE(x);
    }
}

// At the station's end the store's release closes every reader slot while windows still play: a
// delivery that waits for room in a paused player gives up, and the close does not wait for the
// player.
TEST(StorePlaybackEnd, ClosingTheReaderEndsADeliveryWaitingForRoom) {
    Options options;
    options.cameras = 1;
    options.midnight = false;
    options.bitRate = 2000000;
    options.picture = &NoisePicture;
    options.drive = 'F'; // the shared store may hold drive E
    Store store(options);
    ASSERT_TRUE(store.ready);
    CPlaybackMag mag;
    mag.SetReader(store.reader.get());
    mag.SetSources(&store.sources);
    ASSERT_TRUE(mag.Start());
    NullPlaySurface surface;
    ASSERT_NE(mag.Open(0, 1, &surface, &Notify, 0), nullptr);
    mag.SearchFiles(0, T0(), T0() + kSeconds, 15);
    ASSERT_TRUE(mag.Seek(T0()));
    ASSERT_TRUE(mag.Operation(0)->Start());
    mag.Play();
    CPlaybackOper* mode = mag.Operation(0)->Mode();
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetSourceBufferRemain(mode->Port()) > 0; }));
    ASSERT_TRUE(mode->Pause(true));
    // The paused player keeps what it is given until its buffer is full; the delivery it refuses
    // then waits for room.
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetLastError(mode->Port()) == REELIX_BUF_OVER; }))
        << Reelix_GetSourceBufferRemain(mode->Port());
    auto closing = std::async(std::launch::async, [&] {
        for (LONG slot = 0; slot < CStreamMag::Slots; ++slot)
            store.reader->CloseStream(slot);
    });
    const bool closed = closing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(closed) << "the close waits for the paused player";
    if (!closed)
        mode->StopData(); // lets the delivery go, so that the close ends
    closing.get();
    mag.Stop();
}

} // namespace
