// A window operation against the call-recording player: which sources open, a local clip that plays,
// a speed chosen while paused that takes effect on resume, and play times past 2031.
#include "../../../sdk/reelctl/tests/fixture.h"
#include "playback/playback_oper.h"
#include "reelctl/fake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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

} // namespace
