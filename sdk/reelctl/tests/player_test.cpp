// The player itself: pictures decoded and shown, callbacks on its thread, files played to their end
// at several speeds, single steps, seeks, snapshots and sound.
#include "tests/support/pump.h"
#include "tests/support/recorded_clip.h"
#include "platform/gui/picture.h"
#include "platform/mm/wave_device.h"
#include "sdk/reelctl/player_clock.h"
#include "sdk/reelctl/reelctl.h"
#include "media/streamformat/demux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
    return tavo::test::WaitFor(condition, limit);
}

LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakePane(int width, int height) {
    static bool registered = false;
    if (!registered) {
        gui::SetDesktopSize(800, 600);
        WNDCLASS wc{};
        wc.lpfnWndProc = PaneProc;
        wc.lpszClassName = "ReelctlTestPane";
        RegisterClass(&wc);
        registered = true;
    }
    return CreateWindowEx(0, "ReelctlTestPane", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                          nullptr, nullptr, nullptr);
}

struct Seen {
    std::mutex lock;
    int video = 0, audio = 0, draws = 0, ends = 0, changes = 0;
    LONG width = 0, height = 0, size = 0;
    std::atomic<bool> inCallback{false};
    HDC lastDc = nullptr;
};

void CALLBACK OnDecode(LONG, char* buffer, LONG size, REELIX_FRAME_INFO* info, void* user, LONG) {
    auto* s = static_cast<Seen*>(user);
    s->inCallback = true;
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (info->nType == REELIX_T_YV12) {
            ++s->video;
            s->width = info->nWidth;
            s->height = info->nHeight;
            s->size = size;
        } else if (info->nType == REELIX_T_AUDIO16) {
            ++s->audio;
        }
    }
    std::this_thread::sleep_for(2ms); // a slow callback: a stop must wait for it
    s->inCallback = false;
}

void CALLBACK OnDraw(LONG, HDC dc, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->lock);
    ++s->draws;
    s->lastDc = dc;
    // An overlay mark in the corner of the shown picture.
    RECT mark{0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
}

void CALLBACK OnEnd(LONG, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->lock);
    ++s->ends;
}

void CALLBACK OnChange(LONG, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->lock);
    ++s->changes;
}

// Feeds a whole stream, waiting out a full source buffer as the playback engine does.
void Feed(LONG port, const std::vector<BYTE>& data, size_t piece = 4096) {
    for (size_t at = 0; at < data.size();) {
        const DWORD n = DWORD(std::min(piece, data.size() - at));
        if (Reelix_InputData(port, data.data() + at, n)) {
            at += n;
            continue;
        }
        ASSERT_EQ(Reelix_GetLastError(port), DWORD(REELIX_BUF_OVER));
        std::this_thread::sleep_for(1ms);
    }
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Reelix_GetPort(&port_)); }
    void TearDown() override { Reelix_FreePort(port_); }
    LONG port_ = -1;
    Seen seen_;
};

} // namespace

// Stream mode into a window: pictures of the stream's size are shown, the overlay is drawn over
// them, the decode callback sees YV12 frames and audio, the picture time is the stream's wall clock,
// and the owner hears of the new picture format.
TEST_F(PlayerTest, StreamPlaysIntoAWindowWithItsCallbacks) {
    HWND pane = MakePane(352, 288);
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_SetDecCallBackEx(port_, OnDecode, &seen_, 0));
    ASSERT_TRUE(Reelix_RegisterDrawFun(port_, OnDraw, &seen_));
    ASSERT_TRUE(Reelix_SetEncTypeChangeCallBack(port_, OnChange, &seen_));
    ASSERT_TRUE(Reelix_SetEncChangeMsg(port_, pane, 1683));
    ASSERT_TRUE(Reelix_OpenStream(port_, clip.header.data(), 40, 819200));
    ASSERT_TRUE(Reelix_Play(port_, pane));
    Feed(port_, clip.data);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(seen_.lock);
        return seen_.video >= 45 && seen_.draws >= 45 && seen_.audio > 0;
    }));
    LONG w = 0, h = 0;
    ASSERT_TRUE(Reelix_GetPictureSize(port_, &w, &h));
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    {
        std::lock_guard<std::mutex> g(seen_.lock);
        EXPECT_EQ(seen_.width, 176);
        EXPECT_EQ(seen_.size, 176 * 144 * 3 / 2);
        EXPECT_NE(seen_.lastDc, nullptr);
        EXPECT_EQ(seen_.changes, 1) << "one picture format";
    }
    const DWORD special = Reelix_GetSpecialData(port_);
    EXPECT_EQ(special >> 26, 24u) << "year 2024 of the generated clip";
    EXPECT_EQ((special >> 22) & 0xF, 5u);
    EXPECT_EQ((special >> 17) & 0x1F, 17u);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, pane, 1683, 1683, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(port_));

    // The picture is in the pane (not black) with the overlay mark over it.
    HDC dc = GetDC(pane);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 255));
    int lit = 0;
    for (int x = 20; x < 340; x += 16)
        lit += GetPixel(dc, x, 150) != RGB(0, 0, 0);
    EXPECT_GT(lit, 10);
    ReleaseDC(pane, dc);
    EXPECT_TRUE(Reelix_CloseStream(port_));
    DestroyWindow(pane);
}

// A stop returns only after the last callback has returned, and none comes afterwards.
TEST_F(PlayerTest, StopWaitsForTheLastCallback) {
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_SetDecCallBackEx(port_, OnDecode, &seen_, 0));
    ASSERT_TRUE(Reelix_OpenStream(port_, clip.header.data(), 40, 1024000));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    ASSERT_TRUE(Reelix_Fast(port_));
    ASSERT_TRUE(Reelix_Fast(port_));
    Feed(port_, clip.data);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(seen_.lock);
        return seen_.video >= 3;
    }));
    ASSERT_TRUE(Reelix_Stop(port_));
    EXPECT_FALSE(seen_.inCallback.load());
    int after;
    {
        std::lock_guard<std::mutex> g(seen_.lock);
        after = seen_.video + seen_.audio;
    }
    std::this_thread::sleep_for(100ms);
    std::lock_guard<std::mutex> g(seen_.lock);
    EXPECT_EQ(seen_.video + seen_.audio, after);
}

// A live pane: the pictures reach it in the stream's order, and once its stream is closed none is
// decoded or shown any more, also when the port goes on with another camera's stream (a switch).
TEST_F(PlayerTest, PicturesComeInOrderAndNoneAfterTheStreamIsClosedOrSwitched) {
    struct Order {
        std::mutex lock;
        std::vector<std::pair<LONG, LONG>> pictures; // width, stamp
    } order;
    auto onDecode = [](LONG, char*, LONG, REELIX_FRAME_INFO* info, void* user, LONG) {
        if (info->nType != REELIX_T_YV12)
            return;
        auto* o = static_cast<Order*>(user);
        std::lock_guard<std::mutex> g(o->lock);
        o->pictures.emplace_back(info->nWidth, info->nStamp);
    };
    auto count = [&] {
        std::lock_guard<std::mutex> g(order.lock);
        return order.pictures.size();
    };
    auto inOrder = [&](size_t from, LONG width) {
        std::lock_guard<std::mutex> g(order.lock);
        for (size_t i = from; i < order.pictures.size(); ++i) {
            EXPECT_EQ(order.pictures[i].first, width) << "picture " << i << " of another stream";
            if (i > from)
                EXPECT_GT(order.pictures[i].second, order.pictures[i - 1].second) << "picture " << i;
        }
    };
    auto paneIsBlack = [](HWND pane) {
        HDC dc = GetDC(pane);
        const bool black = GetPixel(dc, 100, 100) == RGB(0, 0, 0) && GetPixel(dc, 10, 60) == RGB(0, 0, 0);
        ReleaseDC(pane, dc);
        return black;
    };
    HWND pane = MakePane(200, 150);
    const RecordedClip& first = SmallClip();
    const RecordedClip second = RecordedClip::Make(160, 120, 50, 25, 1, false, "switched");
    ASSERT_TRUE(Reelix_SetDecCallBackEx(port_, onDecode, &order, 0));
    ASSERT_TRUE(Reelix_OpenStream(port_, first.header.data(), 40, 1 << 20));
    ASSERT_TRUE(Reelix_Play(port_, pane));
    Feed(port_, first.data, 1500);
    ASSERT_TRUE(WaitFor([&] { return count() >= 8; }));
    ASSERT_FALSE(paneIsBlack(pane));

    // Switched: the stream stops and closes; the port plays the next camera's stream.
    ASSERT_TRUE(Reelix_Stop(port_));
    ASSERT_TRUE(Reelix_CloseStream(port_));
    const size_t closedAt = count();
    HDC dc = GetDC(pane);
    RECT all{0, 0, 200, 150};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(pane, dc);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count(), closedAt) << "a picture after the close";
    EXPECT_TRUE(paneIsBlack(pane)) << "the closed stream drew into the pane";
    inOrder(0, 176);

    ASSERT_TRUE(Reelix_OpenStream(port_, second.header.data(), 40, 1 << 20));
    ASSERT_TRUE(Reelix_Play(port_, pane));
    Feed(port_, second.data, 1500);
    ASSERT_TRUE(WaitFor([&] { return count() >= closedAt + 8; }));
    inOrder(closedAt, 160);

    // Closed while pictures are still due: nothing more comes, and the pane may go.
    ASSERT_TRUE(Reelix_CloseStream(port_));
    const size_t finalCount = count();
    DestroyWindow(pane);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count(), finalCount);
}

// A file plays to its end at x16 and says so once; a new position plays it again.
TEST_F(PlayerTest, FilePlaysToItsEndAndAgainFromANewPosition) {
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_SetFileEndCallback(port_, OnEnd, &seen_));
    ASSERT_TRUE(Reelix_OpenFile(port_, clip.path.c_str()));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Reelix_Fast(port_));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(seen_.lock);
        return seen_.ends == 1;
    }));
    EXPECT_EQ(Reelix_GetCurrentFrameNum(port_), 49u);
    EXPECT_NEAR(double(Reelix_GetPlayedTimeEx(port_)), 49 * 40, 20) << "stamps in 1/64 s";
    EXPECT_FLOAT_EQ(Reelix_GetPlayPos(port_), 1.0f);
    ASSERT_TRUE(Reelix_SetPlayPos(port_, 0.0f));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(seen_.lock);
        return seen_.ends == 2;
    }));
}

// Single steps forward and back, exact frame numbers, and seeks by position and time land on the
// key frame at or before the place asked for.
TEST_F(PlayerTest, StepsAndSeeksInAFile) {
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_OpenFile(port_, clip.path.c_str()));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    ASSERT_TRUE(Reelix_Pause(port_, 1));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 30));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 30; })) << "shown while paused";
    ASSERT_TRUE(Reelix_OneByOne(port_));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 31; }));
    ASSERT_TRUE(Reelix_OneByOne(port_));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 32; }));
    for (DWORD expected : {31u, 30u, 29u, 28u}) {
        ASSERT_TRUE(Reelix_OneByOneBack(port_));
        ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == expected; })) << expected;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Reelix_GetCurrentFrameNum(port_), 28u) << "stepping leaves the file paused";
    ASSERT_TRUE(Reelix_SetPlayPos(port_, 0.6f));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 25; }));
    ASSERT_TRUE(Reelix_SetPlayedTimeEx(port_, 500));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 0; }));
    EXPECT_EQ(Reelix_GetPlayedTimeEx(port_), 0u);
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 1));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 1; }));
    EXPECT_FALSE(Reelix_SetCurrentFrameNum(port_, 50));
}

// x4 plays faster than the clock and x1/4 slower; the played time comes from the pictures' times.
TEST_F(PlayerTest, SpeedsChangeThePace) {
    static const RecordedClip longClip = RecordedClip::Make(176, 144, 50, 25, 10, false, "long");
    struct {
        int steps;
        double atLeast, atMost; // played time over the clock time
    } cases[] = {{2, 1.5, 5.0}, {-2, 0.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        ASSERT_TRUE(Reelix_OpenFile(port_, longClip.path.c_str()));
        ASSERT_TRUE(Reelix_Play(port_, nullptr));
        for (int i = 0; i < std::abs(c.steps); ++i)
            ASSERT_TRUE(c.steps > 0 ? Reelix_Fast(port_) : Reelix_Slow(port_));
        ASSERT_TRUE(WaitFor([&] { return Reelix_GetPlayedTimeEx(port_) > 0; }));
        const DWORD from = Reelix_GetPlayedTimeEx(port_);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1200ms);
        const double clock =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double played = double(Reelix_GetPlayedTimeEx(port_) - from);
        EXPECT_GE(played / clock, c.atLeast) << played << " ms in " << clock << " ms";
        EXPECT_LE(played / clock, c.atMost) << played << " ms in " << clock << " ms";
        ASSERT_TRUE(Reelix_CloseFile(port_));
    }
}

namespace {

// A clock that moves only when the test moves it; it tells when a player waits for a picture that
// is not due yet, which is when the player has shown all it may show.
class TestClock : public reelctl::PlayerClock {
public:
    TimePoint Now() override {
        std::lock_guard<std::mutex> g(lock_);
        return now_;
    }
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& port, TimePoint due) override {
        port.unlock();
        {
            std::unique_lock<std::mutex> g(lock_);
            waitingFor_ = due;
            ++waiting_;
            ++waits_;
            // Short real waits, so that a stop or a seek of the port is seen soon.
            moved_.wait_for(g, 5ms, [&] { return now_ >= due; });
            --waiting_;
        }
        port.lock();
    }
    void Advance(std::chrono::microseconds by) {
        std::lock_guard<std::mutex> g(lock_);
        now_ += by;
        moved_.notify_all();
    }
    int Waits() {
        std::lock_guard<std::mutex> g(lock_);
        return waits_;
    }
    // The player, in a wait begun after the `since`-th, waits for a picture not due yet.
    bool WaitsForALaterPicture(int since) {
        std::lock_guard<std::mutex> g(lock_);
        return waits_ > since && waiting_ > 0 && waitingFor_ > now_;
    }

private:
    std::mutex lock_;
    std::condition_variable moved_;
    TimePoint now_{std::chrono::hours(1)};
    TimePoint waitingFor_;
    int waiting_ = 0;
    int waits_ = 0;
};

struct UseClock {
    explicit UseClock(reelctl::PlayerClock* clock) { reelctl::SetPlayerClock(clock); }
    ~UseClock() { reelctl::SetPlayerClock(nullptr); }
    UseClock(const UseClock&) = delete;
    UseClock& operator=(const UseClock&) = delete;
};

// The times of a clip's pictures, as the player tells them, in the stream's order.
std::vector<LONG> PictureTimes(const RecordedClip& clip) {
    std::vector<LONG> times;
    auto reader = streamformat::StreamDemuxer::Create(1, clip.header.data(), {clip.data.size() + 1});
    if (reader && reader->Input(clip.data.data(), clip.data.size()))
        for (streamformat::StreamFrame f; reader->Next(&f) || reader->Flush(&f);)
            if (streamformat::IsVideoKind(f.kind))
                times.push_back(LONG(f.timestampMs));
    return times;
}

} // namespace

// A recording handed in as a stream, as playback does, plays at each speed's rate of its pictures'
// times to the clock: the first picture starts the clock, and after each step of the clock the
// picture shown is the last one due. (The pictures' times are in 64ths of a second: they lie 31 or
// 47 ms apart, not 40.)
TEST_F(PlayerTest, ARecordedStreamKeepsThePaceOfEverySpeed) {
    TestClock clock;
    UseClock use(&clock);
    const RecordedClip& clip = SmallClip(); // 25 pictures a second
    const std::vector<LONG> times = PictureTimes(clip);
    ASSERT_GE(times.size(), 40u);
    constexpr double kStepMs = 20; // of the clip's time per step of the clock
    constexpr int kSteps = 60;
    std::atomic<LONG> stamp{-1};
    auto onDecode = [](LONG, char*, LONG, REELIX_FRAME_INFO* info, void* user, LONG) {
        if (info->nType == REELIX_T_YV12)
            static_cast<std::atomic<LONG>*>(user)->store(info->nStamp);
    };
    for (const int level : {1, 2, 3, -1, -2, -3}) {
        SCOPED_TRACE(level);
        stamp = -1;
        ASSERT_TRUE(Reelix_SetStreamOpenMode(port_, REELIX_STREAME_FILE));
        ASSERT_TRUE(Reelix_OpenStream(port_, clip.header.data(), 40, 1024000));
        ASSERT_TRUE(Reelix_SetDecCallBackEx(port_, onDecode, &stamp, 0));
        ASSERT_TRUE(Reelix_Play(port_, nullptr));
        for (int i = 0; i < std::abs(level); ++i)
            ASSERT_TRUE(level > 0 ? Reelix_Fast(port_) : Reelix_Slow(port_));
        // The speed is set before the stream comes: its first picture starts the clock, and the
        // player then waits for the next.
        const int started = clock.Waits();
        ASSERT_TRUE(Reelix_InputData(port_, clip.data.data(), DWORD(clip.data.size())));
        ASSERT_TRUE(WaitFor([&] { return stamp == times[0] && clock.WaitsForALaterPicture(started); }));
        // The clock moves in steps of half a picture; after each the player shows what is due.
        const auto step = std::chrono::microseconds(int64_t(std::ldexp(kStepMs * 1000, -level)));
        size_t due = 0;
        for (int i = 0; i < kSteps; ++i) {
            const int before = clock.Waits();
            clock.Advance(step);
            ASSERT_TRUE(WaitFor([&] { return clock.WaitsForALaterPicture(before); })) << "step " << i;
            const double played = (i + 1) * kStepMs;
            while (due + 1 < times.size() && times[due + 1] - times[0] <= played)
                ++due;
            if (stamp != times[due]) {
                ADD_FAILURE() << "showed the picture of " << stamp - times[0] << " ms when " << played
                              << " ms of the clip were due (" << (i + 1) * step.count() / 1000.0
                              << " ms of the clock), the picture of " << times[due] - times[0] << " ms";
                break;
            }
        }
        ASSERT_TRUE(Reelix_Stop(port_));
        ASSERT_TRUE(Reelix_CloseStream(port_));
    }
}

// Snapshots of the picture on screen: a BMP of width x height x 4 + 54 bytes and a JPEG, both read
// back by the picture codec at the picture's size; a buffer too small is refused with the size
// needed.
TEST_F(PlayerTest, SnapshotsAsBmpAndJpeg) {
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_OpenFile(port_, clip.path.c_str()));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    ASSERT_TRUE(Reelix_Pause(port_, 1));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 10));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 10; }));
    const DWORD bmpSize = 176 * 144 * 4 + 54;
    std::vector<BYTE> buffer(bmpSize);
    DWORD written = 0;
    EXPECT_FALSE(Reelix_GetBMP(port_, buffer.data(), bmpSize - 1, &written));
    EXPECT_EQ(Reelix_GetLastError(port_), DWORD(REELIX_BUF_TOO_SMALL));
    EXPECT_EQ(written, bmpSize);
    ASSERT_TRUE(Reelix_GetBMP(port_, buffer.data(), bmpSize, &written));
    EXPECT_EQ(written, bmpSize);
    gui::Picture picture;
    ASSERT_TRUE(gui::DecodePicture(buffer.data(), written, &picture));
    EXPECT_EQ(picture.width, 176);
    EXPECT_EQ(picture.height, 144);
    EXPECT_FALSE(Reelix_GetJPEG(port_, buffer.data(), 100, &written)) << "a small JPEG buffer is refused";
    EXPECT_EQ(Reelix_GetLastError(port_), DWORD(REELIX_BUF_TOO_SMALL));
    EXPECT_GT(written, 100u);
    ASSERT_TRUE(Reelix_GetJPEG(port_, buffer.data(), bmpSize, &written));
    ASSERT_TRUE(gui::DecodePicture(buffer.data(), written, &picture));
    EXPECT_EQ(gui::SniffPicture(buffer.data(), written), gui::PictureFormat::Jpeg);
    EXPECT_EQ(picture.width, 176);
    EXPECT_EQ(picture.height, 144);
}

namespace {
double MeanLuminance(LONG port) {
    std::vector<BYTE> bmp(176 * 144 * 4 + 54);
    DWORD written = 0;
    if (!Reelix_GetBMP(port, bmp.data(), DWORD(bmp.size()), &written))
        return -1;
    double sum = 0;
    for (size_t i = 54; i + 3 < written; i += 4)
        sum += 0.114 * bmp[i] + 0.587 * bmp[i + 1] + 0.299 * bmp[i + 2];
    return sum / double((written - 54) / 4);
}
} // namespace

// The picture settings change the pictures shown (and so the snapshots).
TEST_F(PlayerTest, ColourSettingsApplyToThePictures) {
    ASSERT_TRUE(Reelix_OpenFile(port_, SmallClip().path.c_str()));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    ASSERT_TRUE(Reelix_Pause(port_, 1));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 10));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 10; }));
    const double plain = MeanLuminance(port_);
    ASSERT_TRUE(Reelix_SetColor(port_, 0, 100, 64, 64, 64));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 11));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 11; }));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 10));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 10; }));
    EXPECT_GT(MeanLuminance(port_), plain + 30) << "brighter";
    ASSERT_TRUE(Reelix_SetColor(port_, 0, 64, 64, 64, 64));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 11));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 11; }));
    ASSERT_TRUE(Reelix_SetCurrentFrameNum(port_, 10));
    ASSERT_TRUE(WaitFor([&] { return Reelix_GetCurrentFrameNum(port_) == 10; }));
    EXPECT_NEAR(MeanLuminance(port_), plain, 0.5) << "the reset setting shows the picture as it is";
}

namespace {
class CountingSound : public mm::WaveDeviceFactory {
public:
    std::atomic<size_t> bytes{0};
    class Device : public mm::WaveDevice {
    public:
        explicit Device(std::atomic<size_t>* bytes) : bytes_(bytes) {}
        bool Open(const WAVEFORMATEX& f) override { return f.nSamplesPerSec == 8000 && f.nChannels == 1; }
        bool Queue(const void*, size_t size) override {
            *bytes_ += size;
            return true;
        }
        void Clear() override {}
        void Close() override {}

    private:
        std::atomic<size_t>* bytes_;
    };
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<Device>(&bytes); }
};
} // namespace

// The port with sound plays the stream's G.711 audio as 8 kHz PCM; the others stay silent.
TEST_F(PlayerTest, SoundOfOnePort) {
    CountingSound sound;
    mm::SetWaveDeviceFactory(&sound);
    const RecordedClip& clip = SmallClip();
    ASSERT_TRUE(Reelix_OpenFile(port_, clip.path.c_str()));
    ASSERT_TRUE(Reelix_Play(port_, nullptr));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sound.bytes.load(), 0u) << "no sound until asked for";
    ASSERT_TRUE(Reelix_PlaySound(port_));
    ASSERT_TRUE(Reelix_SetVolume(port_, 0x4000));
    ASSERT_TRUE(WaitFor([&] { return sound.bytes.load() >= 1600; }));
    ASSERT_TRUE(Reelix_StopSound());
    ASSERT_TRUE(Reelix_CloseFile(port_));
    mm::SetWaveDeviceFactory(nullptr);
}

namespace {

// What the player has taken from the source buffer but not decoded still counts as remaining, so that
// a caller sees data pending until it has played; a reset drops it all.
TEST(ReelctlPlayer, DataTakenButNotDecodedRemains) {
    const RecordedClip& clip = SmallClip();
    LONG port = -1;
    ASSERT_TRUE(Reelix_GetPort(&port));
    ASSERT_TRUE(Reelix_OpenStream(port, clip.header.data(), DWORD(clip.header.size()), 1024000));
    ASSERT_TRUE(Reelix_Play(port, nullptr));
    ASSERT_TRUE(Reelix_InputData(port, clip.data.data(), DWORD(clip.data.size())));
    // The player thread moves the data into its walker at once and plays it for two seconds.
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(Reelix_GetSourceBufferRemain(port), 0u);
    ASSERT_TRUE(Reelix_ResetSourceBuffer(port));
    EXPECT_EQ(Reelix_GetSourceBufferRemain(port), 0u);
    Reelix_FreePort(port);
}

} // namespace
