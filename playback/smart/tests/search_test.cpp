// The intelligent search over a generated recording with scripted motion, decoded by the real player
// into no window: a still scene in which a block moves during seconds 8-9 and 18-19 of a 30-second
// recording. Both search modes find the expected hit times; a hit can be replayed and the search
// resumed after it.
#include "core/path_helpers.h"
#include "playback/smart/intelli_search.h"
#include "playback/smart/segments.h"
#include "tests/support/pump.h"
#include "tests/support/scene_store.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace store_fixture;
using tavo::test::WaitFor;

namespace {

// Records what the search reports from its threads.
struct Sink : IIntelliSink {
    std::mutex lock;
    std::vector<time_t> hits;
    std::vector<std::string> paths;
    std::atomic<int> ends{0}, stops{0}, shown{0}, frames{0};
    std::atomic<time_t> resume{0}, lastTime{0};
    void OnHit(SMARTSNAP* hit) override {
        std::lock_guard<std::mutex> g(lock);
        hits.push_back(hit->time);
        paths.push_back(hit->path);
        delete hit;
    }
    void OnPlayTime(time_t t) override { lastTime = t; }
    void OnSearchEnd() override { ++ends; }
    void OnStopRequest() override { ++stops; }
    void OnHitShown() override { ++shown; }
    void OnResumeTime(time_t t) override { resume = t; }
    void OnFrame(const BYTE*, int, int) override { ++frames; }
    std::vector<time_t> Hits() {
        std::lock_guard<std::mutex> g(lock);
        return hits;
    }
};

class IntelliSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Scene().ready);
        search = std::make_unique<CIntelliSearch>(&sink, Scene().reader.get());
        ASSERT_TRUE(search->AddRegion({0.0f, 1.0f, 0.0f, 1.0f}));
    }
    void TearDown() override { EXPECT_TRUE(search->StopPlay()); }
    void Settings(int mode, int interval) {
        smart::IntelliSettings s;
        s.sensitivity = 4;
        s.interval = interval;
        s.mode = mode;
        search->SetSettings(s);
    }

    Sink sink;
    std::unique_ptr<CIntelliSearch> search;
};

TEST_F(IntelliSearch, ContinuingFindsEveryHitAtTheIntervalAndEndsBeforeTheEnd) {
    Settings(smart::ContinueSearch, 5);
    ASSERT_TRUE(search->StartPlay(0, 0, T0(), T0() + kRecorded));
    EXPECT_EQ(search->EffectiveEndTime(), T0() + kRecorded - 1) << "the end of the recording";
    ASSERT_TRUE(WaitFor([&] { return sink.ends > 0; }, std::chrono::seconds(120)));
    EXPECT_EQ(sink.Hits(), (std::vector<time_t>{T0() + 8, T0() + 18}));
    EXPECT_GE(sink.lastTime, T0() + kRecorded - 1 - smart::kEndMargin);
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_NE(sink.paths[0].find("IntelliPic\\20240305_100008.jpg"), std::string::npos) << sink.paths[0];
    EXPECT_EQ(sink.stops, 0);
}

// Stop at the first hit: its picture is saved, one result, the play asks to stop; the search resumed
// after the hit finds the next one; a replay from 4 s before the hit plays without analysis.
TEST_F(IntelliSearch, StopAtFirstHitThenResumeAndReplay) {
    Settings(smart::StopAtFirstHit, 5);
    ASSERT_TRUE(search->StartPlay(0, 0, T0(), T0() + kRecorded));
    ASSERT_TRUE(WaitFor([&] { return sink.stops > 0; }, std::chrono::seconds(120)));
    ASSERT_TRUE(search->StopPlay());
    EXPECT_EQ(sink.Hits(), (std::vector<time_t>{T0() + 8}));
    EXPECT_EQ(sink.shown, 1);
    EXPECT_EQ(sink.resume, T0() + 8);
    EXPECT_EQ(search->CurrentTime(), T0() + 8);
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(sink.paths[0], search->FirstPicturePath());
    }
    EXPECT_TRUE(FileExists(search->FirstPicturePath()));

    ASSERT_TRUE(search->StartPlay(0, 0, T0() + 12, T0() + kRecorded));
    ASSERT_TRUE(WaitFor([&] { return sink.stops > 1; }, std::chrono::seconds(120)));
    ASSERT_TRUE(search->StopPlay());
    EXPECT_EQ(sink.Hits(), (std::vector<time_t>{T0() + 8, T0() + 18}));

    // Replay from the first hit - 4 s: the player plays, nothing is analysed.
    const int framesBefore = sink.frames;
    search->SetDisplayOnly(true);
    ASSERT_TRUE(search->StartPlay(0, 0, T0() + 8 - 4, T0() + kRecorded));
    ASSERT_TRUE(WaitFor([&] { return search->GetPlayTime() >= T0() + 5; }, std::chrono::seconds(60)));
    EXPECT_EQ(sink.frames, framesBefore);
    EXPECT_EQ(sink.Hits().size(), 2u);
    EXPECT_TRUE(search->Pause(true));
}

TEST_F(IntelliSearch, FirstPictureOfTheRangeIsSavedAndThePlayStops) {
    ASSERT_TRUE(search->PreviewFirstPicture(0, 0, T0() + 3, T0() + kRecorded));
    ASSERT_TRUE(WaitFor([&] { return sink.stops > 0; }, std::chrono::seconds(60)));
    ASSERT_TRUE(search->StopPlay());
    EXPECT_TRUE(FileExists(search->FirstPicturePath()));
    EXPECT_EQ(search->PictureWidth(), 176);
    EXPECT_EQ(search->PictureHeight(), 144);
    EXPECT_TRUE(sink.Hits().empty());
}

TEST_F(IntelliSearch, NoRecordingInTheRangeStartsNothing) {
    EXPECT_FALSE(search->StartPlay(0, 0, T0() + 3600, T0() + 7200));
    EXPECT_FALSE(search->Running());
    EXPECT_FALSE(search->StartPlay(5, 0, T0(), T0() + kRecorded)) << "a camera without recordings";
}

TEST_F(IntelliSearch, RegionsAtMostFourAndDeletion) {
    ASSERT_TRUE(search->AddRegion({0.1f, 0.2f, 0.1f, 0.2f}));
    ASSERT_TRUE(search->AddRegion({0.3f, 0.4f, 0.1f, 0.2f}));
    ASSERT_TRUE(search->AddRegion({0.5f, 0.6f, 0.1f, 0.2f}));
    EXPECT_FALSE(search->AddRegion({0.7f, 0.8f, 0.1f, 0.2f})) << "a fifth region";
    search->DeleteRegion(1);
    ASSERT_EQ(search->Regions().count, 3u);
    EXPECT_FLOAT_EQ(search->Regions().regions[1].left, 0.3f);
    search->DeleteRegion(-1); // none selected: the last
    ASSERT_EQ(search->Regions().count, 2u);
    EXPECT_FLOAT_EQ(search->Regions().regions[1].left, 0.3f);
    search->ClearRegions();
    EXPECT_EQ(search->Regions().count, 0u);
}

TEST(SmartStore, RecordedPiecesAndClamping) {
    ASSERT_TRUE(Scene().ready);
    std::vector<smart::RecordPiece> pieces;
    ASSERT_TRUE(smart::QueryPieces(&Scene().disk, 0, T0() - 60, T0() + 10, &pieces));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].start, T0());
    EXPECT_EQ(pieces[0].end, T0() + 10) << "cut at the range end";
    time_t s = T0() - 600, e = T0() + 600;
    ASSERT_TRUE(smart::ClampToRecords(&Scene().disk, 0, &s, &e));
    EXPECT_EQ(s, T0());
    EXPECT_EQ(e, T0() + kRecorded - 1);
    EXPECT_FALSE(smart::ClampToRecords(nullptr, 0, &s, &e));
}

} // namespace
