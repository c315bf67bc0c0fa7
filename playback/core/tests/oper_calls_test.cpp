// A window operation against the call-recording player: which sources open, a local clip that plays,
// a speed chosen while paused that takes effect on resume, play times past 2031, and a delivery
// waiting for room in the player's buffer (how often it looks, and when it goes in).
#include "tests/support/recorded_clip.h"
#include "playback/core/playback_oper.h"
#include "sdk/reelctl/fake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

namespace {

class OperCalls : public ::testing::Test {
protected:
    void SetUp() override {
        reelctl_fake::Reset();
        Add(1, PbSourceFile, clip.path.c_str());
        Add(2, PbSourceNone, "");
        Add(3, 9, "");
        Add(4, PbSourceFile, "");
        PbCameraInfo nowhere;
        nowhere.id = 5;
        nowhere.sourceType = PbSourceFile;
        std::strcpy(nowhere.filePath, clip.path.c_str());
        sources.PbDataMag_AddCamera(&nowhere); // names neither device nor channel
    }
    void TearDown() override { reelctl_fake::Reset(); }
    void Add(int id, int type, const char* path) {
        PbCameraInfo info;
        info.id = id;
        info.channel = 0;
        info.sourceType = type;
        std::strcpy(info.filePath, path);
        sources.PbDataMag_AddCamera(&info);
    }
    size_t CallsAfter(const std::string& function, size_t from) {
        const auto calls = reelctl_fake::Calls();
        size_t n = 0;
        for (size_t i = from; i < calls.size(); ++i)
            n += calls[i].function == function;
        return n;
    }

    RecordedClip clip = RecordedClip::Make(176, 144, 10, 10, 1, false, "playback-core");
    CPlaybackDataMag sources;
    PlaybackShared shared;
    NullPlaySurface surface;
};

TEST_F(OperCalls, SourcesThatCannotPlayLeaveNoPort) {
    for (int id : {2, 3, 4, 5, 99}) {
        CPlaybackWndOper op;
        EXPECT_FALSE(op.Open(&surface, id, nullptr, 0, &shared, &sources)) << id;
        EXPECT_FALSE(op.IsOpen());
        LONG port = -1;
        ASSERT_TRUE(Reelix_GetPort(&port));
        EXPECT_EQ(port, 0) << "source " << id << " kept a port";
        Reelix_FreePort(port);
    }
    CPlaybackWndOper op;
    EXPECT_FALSE(op.Open(nullptr, 1, nullptr, 0, &shared, &sources));
}

TEST_F(OperCalls, ALocalClipPlaysAndASpeedChosenWhilePausedComesOnResume) {
    CPlaybackWndOper op;
    ASSERT_TRUE(op.Open(&surface, 1, nullptr, 0, &shared, &sources));
    const LONG port = op.Mode()->Port();
    EXPECT_EQ(surface.Port(), port);
    ASSERT_TRUE(op.PlayData());
    ASSERT_EQ(reelctl_fake::CallsOf("Reelix_Play").size(), 1u);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_Play")[0].port, port);

    // A picture dated 2035: past the old end-time default, the window keeps playing.
    const time_t late = playback::Midnight({2035, 1, 1}) + 3600;
    ASSERT_TRUE(reelctl_fake::ShowPicture(port, 176, 144, playback::PackPlayerTime(late)));
    time_t t = 0;
    EXPECT_FALSE(op.GetCurTime(&t)) << "a clip plays on its own and joins no comparison";
    EXPECT_EQ(t, late);
    EXPECT_TRUE(op.Mode()->DataRunning());

    ASSERT_TRUE(op.Pause(true));
    const size_t mark = reelctl_fake::Calls().size();
    ASSERT_TRUE(op.SetSpeed(2));
    EXPECT_EQ(CallsAfter("Reelix_Fast", mark), 0u) << "a paused window only stores the speed";
    ASSERT_TRUE(op.Pause(false));
    EXPECT_EQ(CallsAfter("Reelix_Fast", mark), 2u);
    EXPECT_EQ(reelctl_fake::Speed(port), 2);
    EXPECT_FALSE(reelctl_fake::Paused(port));

    // The end time stops the window's data.
    op.SetEndTime(late);
    EXPECT_FALSE(op.GetCurTime(&t));
    EXPECT_FALSE(op.Mode()->DataRunning());
    op.Close();
    EXPECT_EQ(surface.Port(), -1);
}

// A stream operation whose port needs nothing more than the player's.
class StreamOper : public CPlaybackOper {
public:
    StreamOper(IPlaySurface* surface, PlaybackShared* shared)
        : CPlaybackOper(PbCameraInfo{}, surface, shared, nullptr, 0) {}
    bool Init() override { return true; }
};

TEST_F(OperCalls, ADeliveryWaitingForRoomGoesInWhenThereIsRoomAndGivesUpOnAStop) {
    StreamOper op(&surface, &shared);
    ASSERT_TRUE(op.InitPort());
    op.StartData();
    ASSERT_TRUE(op.OpenPlayStream(clip.header.data(), DWORD(clip.header.size())));
    ASSERT_TRUE(op.Pause(true)); // a paused port keeps what it is given: its buffer fills
    const std::vector<BYTE> block(32 * 1024, 0);
    auto fill = [&] {
        int taken = 0;
        while (Reelix_InputData(op.Port(), block.data(), DWORD(block.size())))
            ++taken;
        return taken;
    };
    ASSERT_GT(fill(), 0);
    ASSERT_EQ(Reelix_GetLastError(op.Port()), DWORD(REELIX_BUF_OVER));

    // Room comes: the waiting delivery goes in.
    auto waiting =
        std::async(std::launch::async, [&] { return op.InputData(block.data(), DWORD(block.size())); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(Reelix_ResetSourceBuffer(op.Port()));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());

    // No room comes: a stop ends the wait, and the delivery is refused.
    fill();
    waiting = std::async(std::launch::async, [&] { return op.InputData(block.data(), DWORD(block.size())); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    op.StopData();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

// A reader that waits for room looks a few times a second, and comes back with its delivery only
// once the player has drained half of its buffer: sixteen windows do not wake their readers for
// every picture.
TEST_F(OperCalls, ADeliveryWaitsForHalfTheBufferToDrainAndLooksRarelyMeanwhile) {
    StreamOper op(&surface, &shared);
    ASSERT_TRUE(op.InitPort());
    op.StartData();
    ASSERT_TRUE(op.OpenPlayStream(clip.header.data(), DWORD(clip.header.size())));
    ASSERT_TRUE(op.Pause(true));
    const LONG port = op.Port();
    const auto open = reelctl_fake::CallsOf("Reelix_OpenStream");
    ASSERT_EQ(open.size(), 1u);
    const DWORD capacity = DWORD(open[0].args[2]);
    // A recording, not a live stream: the player keeps the pace of every speed only for these.
    const auto mode = reelctl_fake::CallsOf("Reelix_SetStreamOpenMode");
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0].args[0], REELIX_STREAME_FILE);
    const std::vector<BYTE> block(32 * 1024, 0);
    while (Reelix_InputData(port, block.data(), DWORD(block.size()))) {
    }
    reelctl_fake::ClearCalls();
    auto looks = [] { return reelctl_fake::CallsOf("Reelix_GetSourceBufferRemain").size(); };
    auto tries = [] { return reelctl_fake::CallsOf("Reelix_InputData").size(); };
    auto waiting =
        std::async(std::launch::async, [&] { return op.InputData(block.data(), DWORD(block.size())); });

    // Nothing drains for a second: a handful of looks (a busy machine only makes fewer).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(tries(), 1u);
    EXPECT_LE(looks(), 12u);

    // A quarter drains: the reader looks again, and still waits.
    ASSERT_TRUE(reelctl_fake::Drain(port, capacity / 4));
    const size_t before = looks();
    while (looks() < before + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tries(), 1u);
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // Half has drained: the delivery goes in.
    ASSERT_TRUE(reelctl_fake::Drain(port, capacity / 4));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(tries(), 2u);
}

} // namespace
