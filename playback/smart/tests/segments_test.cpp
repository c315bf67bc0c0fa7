// On the call-recording player: one camera's range cut into 4, 9 and 16 segments plays in as many
// windows, each window reading from its own segment's start; the search's player calls.
#include "playback/smart/intelli_search.h"
#include "playback/smart/segments.h"
#include "sdk/reelctl/fake.h"
#include "tests/support/pump.h"
#include "tests/support/store_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace store_fixture;
using tavo::test::WaitFor;

namespace {

Store& OneCamera() {
    static Store store([] {
        Options o;
        o.cameras = 1;
        o.seconds = 40;
        o.midnight = false;
        return o;
    }());
    return store;
}

TEST(SegmentedPlayback, SegmentsPlaySideBySide) {
    ASSERT_TRUE(OneCamera().ready);
    NullPlaySurface surfaces[16]; // outlive the manager's windows
    CPlaybackMag mag;
    mag.SetReader(OneCamera().reader.get());
    mag.SetSources(&OneCamera().sources);
    ASSERT_TRUE(mag.Start(false));
    IPlaySurface* pointers[16];
    for (int i = 0; i < 16; ++i)
        pointers[i] = &surfaces[i];
    for (int count : {4, 9, 16}) {
        SCOPED_TRACE(count);
        reelctl_fake::ClearCalls();
        const auto segments = smart::DivideRange(T0(), T0() + 32, count);
        ASSERT_EQ(smart::PlaySegments(mag, 1, segments, pointers), count);
        EXPECT_EQ(mag.m_bNormalPlayback, 0);
        for (int w = 0; w < 16; ++w)
            EXPECT_EQ(mag.HasWindow(w), w < count) << w;
        // Every window opens its player stream on its own port and shows its segment's start.
        ASSERT_TRUE(WaitFor([&] { return int(reelctl_fake::CallsOf("Reelix_OpenStream").size()) >= count; }));
        std::set<LONG> ports;
        for (int w = 0; w < count; ++w) {
            const LONG port = surfaces[w].Port();
            ASSERT_GE(port, 0) << w;
            ports.insert(port);
            EXPECT_EQ(mag.Operation(w)->Mode()->StartTime(), segments[size_t(w)].start) << w;
            // Data reaches every window's player.
            ASSERT_TRUE(WaitFor([&] {
                for (const auto& c : reelctl_fake::CallsOf("Reelix_InputData"))
                    if (c.port == port && c.result)
                        return true;
                return false;
            })) << w;
        }
        EXPECT_EQ(int(ports.size()), count) << "one port per window";
        EXPECT_EQ(smart::LayoutForWindows(count), count == 4 ? 1 : count == 9 ? 2 : 4);
    }
    mag.StopPlay();
    for (int w = 0; w < 16; ++w)
        mag.Close(w);
    mag.Stop();
}

} // namespace

namespace {

// A search start that finds no recording gives its player port back; a start that plays opens the
// stream in file mode and decodes at the player's fastest speed.
TEST(IntelliSearchCalls, AFailedStartFreesThePortAndASearchPlaysFast) {
    ASSERT_TRUE(OneCamera().ready);
    reelctl_fake::ClearCalls();
    CIntelliSearch search(nullptr, OneCamera().reader.get());
    EXPECT_FALSE(search.StartPlay(0, 0, T0() + 3600, T0() + 7200));
    ASSERT_EQ(reelctl_fake::CallsOf("Reelix_GetPort").size(), 1u);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_FreePort").size(), 1u);
    ASSERT_TRUE(search.AddRegion({0.0f, 1.0f, 0.0f, 1.0f}));
    ASSERT_TRUE(search.StartPlay(0, 0, T0(), T0() + 40));
    ASSERT_TRUE(WaitFor([&] { return search.StreamOpened(); }));
    ASSERT_EQ(reelctl_fake::CallsOf("Reelix_SetStreamOpenMode").size(), 1u);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_SetStreamOpenMode")[0].args[0], REELIX_STREAME_FILE);
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_Fast").size(), 4u);
    EXPECT_TRUE(search.StopPlay());
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_FreePort").size(), 2u);
}

} // namespace
