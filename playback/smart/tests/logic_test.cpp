// The search's rules without a player: settings from the controls, hits at the interval, the end of
// a search, segments and the narrowing of a range to its recordings.
#include "playback/smart/smart_logic.h"

#include <gtest/gtest.h>

using namespace smart;

namespace {

// The settings start as the sliders start: sensitivity 1 and 5 seconds (position 2), stop at a hit.
TEST(IntelliSettings, FirstValuesAreTheSlidersStartingPositions) {
    const IntelliSettings initial;
    const IntelliSettings fromControls =
        SettingsFromControls(kSensitivityStart, kIntervalStart, kPauseOnHitStart);
    EXPECT_EQ(initial.sensitivity, fromControls.sensitivity);
    EXPECT_EQ(initial.interval, fromControls.interval);
    EXPECT_EQ(initial.mode, fromControls.mode);
    EXPECT_EQ(initial.sensitivity, 1);
    EXPECT_EQ(initial.interval, 5);
    EXPECT_EQ(initial.mode, StopAtFirstHit);
    EXPECT_EQ(IntervalOfPosition(1), 1);
    EXPECT_EQ(IntervalOfPosition(6), 60);
    EXPECT_EQ(SettingsFromControls(7, 3, false).sensitivity, 7);
    EXPECT_EQ(SettingsFromControls(7, 3, false).mode, ContinueSearch);
}

// Continuing with interval 5: motion at 10, 12, 15 and 16 gives hits at 10 and 15 (a first hit needs
// s >= 5). Stopping at the first hit: a jump backwards restarts the interval from there.
TEST(HitClock, HitsKeepTheInterval) {
    HitClock c;
    c.Arm(ContinueSearch);
    EXPECT_FALSE(c.Take(4, 5, ContinueSearch));
    std::vector<int> hits;
    for (int s : {10, 12, 15, 16})
        if (c.Take(s, 5, ContinueSearch))
            hits.push_back(s);
    EXPECT_EQ(hits, (std::vector<int>{10, 15}));

    HitClock first;
    first.Idle();
    EXPECT_TRUE(first.Take(3600, 5, StopAtFirstHit));
    EXPECT_FALSE(first.Take(3590, 5, StopAtFirstHit)) << "a jump backwards is taken as the last hit";
    EXPECT_TRUE(first.Take(3595, 5, StopAtFirstHit));
}

TEST(EffectiveEnd, ARecordingThatStopsEarlyEndsTheSearch) {
    const std::vector<Piece> pieces{{100, 200}, {300, 400}, {500, 600}};
    EXPECT_EQ(EffectiveEnd(pieces, 150, 450), 450) << "a later piece follows: the end stays";
    EXPECT_EQ(EffectiveEnd(pieces, 150, 350), 350) << "no later than the end";
    EXPECT_EQ(EffectiveEnd(pieces, 150, 700), 600);
    EXPECT_EQ(EffectiveEnd({{100, 200}}, 150, 250), 200) << "the recording stops before the end";
    EXPECT_EQ(EffectiveEnd({}, 150, 250), 250);
}

TEST(DivideRange, EqualSegmentsTheLastTakesTheRemainder) {
    struct Case {
        time_t start, end;
        int count;
        std::vector<Piece> expected;
    } cases[] = {
        {36000, 39600, 4, {{36000, 36900}, {36900, 37800}, {37800, 38700}, {38700, 39600}}},
        {36000, 36010, 4, {{36000, 36002}, {36002, 36004}, {36004, 36006}, {36006, 36010}}},
        {36000, 36000, 4, {}},
        {36010, 36000, 9, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> got = DivideRange(c.start, c.end, c.count);
        ASSERT_EQ(got.size(), c.expected.size()) << c.start << " " << c.end;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.expected[i].start) << i;
            EXPECT_EQ(got[i].end, c.expected[i].end) << i;
        }
    }
    // 16 segments over 10 seconds: all empty but the last, which spans the range.
    const std::vector<Piece> tiny = DivideRange(100, 110, 16);
    ASSERT_EQ(tiny.size(), 16u);
    EXPECT_EQ(tiny[14].start, tiny[14].end);
    EXPECT_EQ(tiny[15].start, 100);
    EXPECT_EQ(tiny[15].end, 110);
}

TEST(ClampToPieces, GapsMoveTheStartForwardAndTheEndBack) {
    const std::vector<Piece> pieces{{100, 200}, {300, 400}, {500, 600}};
    struct Case {
        time_t s, e, wantS, wantE;
    } cases[] = {
        {250, 450, 300, 400},                       // both ends in gaps
        {150, 550, 150, 550},                       // both inside pieces
        {100, 600, 100, 600},                       // exactly at a piece's beginning and end
        {150, 250, 150, 200}, {210, 290, 210, 290}, // nothing inside: the range stays
    };
    for (const Case& c : cases) {
        time_t s = c.s, e = c.e;
        ClampToPieces(pieces, &s, &e);
        EXPECT_EQ(s, c.wantS) << c.s << " " << c.e;
        EXPECT_EQ(e, c.wantE) << c.s << " " << c.e;
    }
}

} // namespace
