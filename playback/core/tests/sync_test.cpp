// Which windows the synchronising tick compares: a window whose time stands still while it is not
// paused leaves the comparison after the stall limit, and comes back when its time moves.
#include "playback/core/playback_mag.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaybackSync, AStalledWindowLeavesTheComparisonUntilItMovesAgain) {
    CPlaybackSync sync;
    const int limit = CPlaybackSync::StallTicks(0);
    EXPECT_EQ(limit, 24);
    for (int i = 0; i < limit; ++i)
        EXPECT_TRUE(sync.Observe(1, 1000, false, 0)) << i;
    EXPECT_FALSE(sync.Observe(1, 1000, false, 0));
    EXPECT_TRUE(sync.Observe(1, 1001, false, 0)) << "moving again brings it back";

    // Paused ticks do not count: a window held by the tick is not stalled.
    for (int i = 0; i < 3 * limit; ++i)
        EXPECT_TRUE(sync.Observe(2, 2000, true, 0));

    // Slow speeds show a new second less often: the limit grows with them.
    EXPECT_EQ(CPlaybackSync::StallTicks(-3), 8 * limit);
    EXPECT_EQ(CPlaybackSync::StallTicks(3), limit);
    for (int i = 0; i < 4 * limit; ++i)
        EXPECT_TRUE(sync.Observe(3, 3000, false, -2));
    EXPECT_FALSE(sync.Observe(3, 3000, false, -2));
}

} // namespace

namespace {

// Seeks in normal playback accept the play range, the store's whole unsigned 32-bit range included.
TEST(PlaybackManager, SeekRange) {
    CPlaybackMag mag;
    ASSERT_TRUE(mag.Start(false));
    EXPECT_FALSE(mag.Seek(424799999));
    EXPECT_TRUE(mag.Seek(424800000));
    EXPECT_TRUE(mag.Seek(0xFFFFFFFFLL)); // 2106-02-07
    EXPECT_FALSE(mag.Seek(0x100000000LL));
    time_t t = 0;
    mag.GetCommonTime(&t);
    EXPECT_EQ(t, 0xFFFFFFFFLL);
    mag.Stop();
}

} // namespace
