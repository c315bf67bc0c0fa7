// Reading recordings back by time span, against a store double.
#include "engine/stream_mag.h"
#include "fakes.h"

#include <gtest/gtest.h>

namespace {

struct Delivery {
    LONG kind;
    BYTE first;
    LONG length;
};
std::mutex g_m;
std::vector<Delivery> g_got;

void Collect(LONG, LONG kind, const BYTE* buffer, LONG length, LONG) {
    std::lock_guard lk(g_m);
    g_got.push_back({kind, buffer[0], length});
}
std::vector<Delivery> Got() {
    std::lock_guard lk(g_m);
    return g_got;
}
LONG DataBytes() {
    std::lock_guard lk(g_m);
    LONG n = 0;
    for (auto& d : g_got)
        n += d.kind != 0 ? d.length : 0;
    return n;
}

class StreamMagTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard lk(g_m);
            g_got.clear();
        }
        FakeStoreLibrary::current = &store;
        disk.SetLibrary(FakeStoreLibrary::Library());
        BYTE params[52]{1};
        ASSERT_EQ(disk.Init(params), 1);
        // 10:00-10:05, 10:05-10:10, 09:00-09:05, 09:05-09:10; 50,000 bytes each.
        store.AddSegment(1, 36000, 36300, 50000);
        store.AddSegment(2, 36300, 36600, 50000);
        store.AddSegment(3, 32400, 32700, 50000);
        store.AddSegment(4, 32700, 33000, 50000);
        mag = std::make_unique<CStreamMag>(&disk);
    }
    void TearDown() override {
        mag.reset();
        disk.Release();
    }
    FakeStore store;
    CDiskClass disk;
    std::unique_ptr<CStreamMag> mag;
};

TEST_F(StreamMagTest, NoStoreSlotLimitAndCoveredSpans) {
    CStreamMag none(nullptr);
    EXPECT_EQ(none.OpenStream(0, 0xFF, &Collect, 0), -1);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(mag->OpenStream(1, 0xFF, &Collect, 0), i);
    EXPECT_EQ(mag->OpenStream(1, 0xFF, &Collect, 0), -1);
    StoreSegment* list = nullptr;
    EXPECT_EQ(mag->OpenSegment(5, 0xFF, 36000, 36600, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(mag->OpenSegment(5, 0xFF, 36100, 36200, &list), 0);
    EXPECT_EQ(store.readSessionsOpened, 1);
    EXPECT_EQ(mag->OpenSegment(5, 0xFF, 50000, 50100, &list), -1); // nothing recorded then
    EXPECT_EQ(mag->SeekTime(5, 40000), 0);
    EXPECT_TRUE(mag->CloseSegment(5, 0));
    EXPECT_EQ(mag->CloseStream(64), 0);
}

TEST_F(StreamMagTest, SpansComeInTimeOrderWithTheirHeaderAcrossFiles) {
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_GE(slot, 0);
    mag->StartRead(slot);
    EXPECT_TRUE(Got().empty()); // no span yet
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 36000, 36600, nullptr), 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 32400, 33000, nullptr), 1);
    ASSERT_TRUE(WaitFor([] { return DataBytes() == 200000; }));
    const auto got = Got();
    ASSERT_EQ(got[0].kind, StreamMagHeader);
    EXPECT_EQ(got[0].length, 40);
    std::vector<int> order;
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, StreamMagData);
        const int segment = got[i].first / 16;
        if (order.empty() || order.back() != segment)
            order.push_back(segment);
    }
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 2}));
}

// A record file's first segment begins with the header already delivered as kind 0: the header
// comes once, the data without it.
TEST_F(StreamMagTest, TheHeaderAtTheStartOfAFileComesOnce) {
    store.AddSegment(5, 40000, 40300, 50000, 1, true);
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 40000, 40300, nullptr), 0);
    EXPECT_FALSE(mag->ReadToEnd(slot));
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([&] { return mag->ReadToEnd(slot); }));
    EXPECT_EQ(DataBytes(), 50000 - 40);
    const auto got = Got();
    ASSERT_EQ(got[0].kind, StreamMagHeader);
    EXPECT_EQ(got[0].first, 0x45);
    ASSERT_GT(got.size(), 1u);
    EXPECT_EQ(got[1].first, 5 * 16);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i].kind, StreamMagData);
}

TEST_F(StreamMagTest, PauseSeekAndStoreSignals) {
    store.busyReads = 3;
    store.newHeaderSegment = 2;
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 36000, 36600, nullptr), 0);
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([] { return DataBytes() == 100000; }));
    auto got = Got();
    // The store's new header before the second file comes as kind 0.
    size_t secondHeader = 0;
    for (size_t i = 1; i < got.size(); ++i)
        if (got[i].kind == StreamMagHeader)
            secondHeader = i;
    ASSERT_GT(secondHeader, 0u);
    EXPECT_EQ(got[secondHeader].first, 0x70);
    EXPECT_EQ(got[secondHeader + 1].first / 16, 2);

    mag->PauseRead(slot);
    EXPECT_EQ(mag->SeekTime(slot, 30000), 0);
    ASSERT_EQ(mag->SeekTime(slot, 36100), 1);
    {
        std::lock_guard lk(g_m);
        g_got.clear();
    }
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([] { return DataBytes() == 100000; }));
    got = Got();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].kind, StreamMagSeekData);
    EXPECT_EQ(got[0].first / 16, 1);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_NE(got[i].kind, StreamMagSeekData);
}

TEST_F(StreamMagTest, ReadsThatKeepFailingAreCountedAndStopTheSlot) {
    store.failReads = true;
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 32400, 33000, nullptr), 0);
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([&] { return mag->ReadFailures(slot) >= CStreamMag::FailureLimit; }));
    EXPECT_TRUE(Got().empty());
    {
        std::lock_guard lk(store.readLock);
        store.failReads = false;
    }
    mag->StartRead(slot); // the operator tries again
    ASSERT_TRUE(WaitFor([] { return DataBytes() == 100000; }));
    EXPECT_EQ(mag->ReadFailures(slot), 0);
}

} // namespace

namespace {

// The store's times run to 0xFFFFFFFF: spans and seeks past 2038 are found.
TEST_F(StreamMagTest, TimesPastThe32BitSignedRange) {
    store.AddSegment(9, 3000000000LL, 3000000300LL, 50000);
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    StoreSegment* list = nullptr;
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 3000000000LL, 3000000300LL, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->start, 3000000000LL);
    EXPECT_EQ(mag->SeekTime(slot, 3000000100LL), 1);
}

} // namespace

namespace {

// The page closes and reopens a slot's spans (a new search) while its reader may be mid-step: no entry
// of a closed span is read afterwards, whether the reader was on it or about to jump to it by a seek.
TEST_F(StreamMagTest, ClosingSpansLeavesTheReaderNoEntryOfThem) {
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 36000, 36600, nullptr), 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 32400, 33000, nullptr), 1);
    // The reader is on span 1 when a seek into span 0 is asked; both spans close before it steps.
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([] { return DataBytes() > 0; }));
    mag->PauseRead(slot);
    ASSERT_EQ(mag->SeekTime(slot, 36100), 1);
    EXPECT_TRUE(mag->CloseSegment(slot, 1));
    EXPECT_TRUE(mag->CloseSegment(slot, 0));
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([&] { return mag->ReadToEnd(slot); }));
    // A span opened again plays from where a seek puts it.
    mag->PauseRead(slot);
    {
        std::lock_guard lk(g_m);
        g_got.clear();
    }
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 32400, 33000, nullptr), 0);
    ASSERT_EQ(mag->SeekTime(slot, 32800), 1);
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([] { return DataBytes() == 50000; }));
    const auto got = Got();
    EXPECT_EQ(got[0].kind, StreamMagSeekData);
    EXPECT_EQ(got[0].first / 16, 4);
}

// The store frees its read sessions' lists on release: the readers walking them end, and close their
// sessions, before that, and the reader opens nothing on the released store.
TEST_F(StreamMagTest, ReleasingTheStoreEndsTheReadersFirst) {
    const LONG slot = mag->OpenStream(1, 0xFF, &Collect, 0);
    ASSERT_EQ(mag->OpenSegment(slot, 0xFF, 36000, 36600, nullptr), 0);
    mag->StartRead(slot);
    ASSERT_TRUE(WaitFor([] { return DataBytes() > 0; }));
    ASSERT_EQ(disk.Release(), 1);
    EXPECT_EQ(store.openAtRelease, 0u);
    EXPECT_EQ(store.readSessionsClosed, store.readSessionsOpened);
    const size_t delivered = Got().size();
    mag->Step(slot); // the slot is closed: nothing of the freed list is read
    EXPECT_EQ(Got().size(), delivered);
    EXPECT_FALSE(mag->CloseSegment(slot, 0));
    EXPECT_EQ(mag->OpenStream(1, 0xFF, &Collect, 0), -1);
}

} // namespace
