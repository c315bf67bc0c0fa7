#include "engine/prerecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Delivered {
    LONG kind;
    std::vector<BYTE> data;
};

void Collect(CPreRecorder*, const BYTE* data, DWORD length, LONG kind, void* out) {
    static_cast<std::vector<Delivered>*>(out)->push_back({kind, std::vector<BYTE>(data, data + length)});
}

// A packet carrying its time in its first byte.
std::vector<BYTE> Packet(DWORD time, DWORD size = 100) {
    return std::vector<BYTE>(size, static_cast<BYTE>(time));
}

TEST(PreRecorder, FlushDeliversTheHeaderOnceAndTheWindowFromItsKeyFrameOldestFirst) {
    CPreRecorder pre;
    ASSERT_TRUE(pre.Alloc(CPreRecorder::SmallSize));
    const std::vector<BYTE> header(40, 0x5A);
    EXPECT_EQ(pre.Input(header.data(), 40, 0, 0), 40u);
    for (DWORD t = 100; t < 120; ++t) {
        auto p = Packet(t);
        ASSERT_EQ(pre.Input(p.data(), 100, t % 5 == 0 ? 1 : 2, t), 100u);
    }
    std::vector<Delivered> got;
    ASSERT_TRUE(pre.Flush(&Collect, 114, &got));
    ASSERT_EQ(got.size(),
              1u + 10u); // header, then times 110..119: the window from 114 on starts at its key frame
    EXPECT_EQ(got[0].kind, 0);
    EXPECT_EQ(got[0].data, header);
    EXPECT_EQ(got[1].data[0], 110);
    EXPECT_EQ(got[1].kind, 1);
    EXPECT_EQ(got.back().data[0], 119);

    // Emptied: a flush now delivers nothing; after new packets the header is not repeated. Without a
    // key frame at or before the window's start, the window starts at the first key frame after it.
    got.clear();
    EXPECT_FALSE(pre.Flush(&Collect, 114, &got));
    for (DWORD t : {125u, 128u, 130u, 131u}) {
        auto p = Packet(t);
        pre.Input(p.data(), 100, t == 128 || t == 130 ? 1 : 2, t);
    }
    ASSERT_TRUE(pre.Flush(&Collect, 126, &got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data[0], 128);
    EXPECT_EQ(got[0].kind, 1);
}

TEST(PreRecorder, EmptyRingAndSizeLimits) {
    CPreRecorder pre;
    ASSERT_TRUE(pre.Alloc(4096));
    std::vector<Delivered> got;
    EXPECT_FALSE(pre.Flush(&Collect, 0, &got));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(pre.Flush(nullptr, 0, &got));

    std::vector<BYTE> big(4096 - 24 + 1, 7);
    EXPECT_EQ(pre.Input(big.data(), 4096 - 24 + 1, 1, 1), 0u);
    EXPECT_EQ(pre.Input(big.data(), 4096 - 24, 1, 1), 4096u - 24);
    ASSERT_TRUE(pre.Flush(&Collect, 0, &got));
    ASSERT_EQ(got.size(), 1u); // no header was kept: none is delivered
    EXPECT_EQ(got[0].data.size(), 4096u - 24);
}

TEST(PreRecorder, AfterAWrapTheWholeRecordsComeOldestFirst) {
    CPreRecorder pre;
    ASSERT_TRUE(pre.Alloc(1000));
    // Records of 24 + 77 bytes: the ring holds nine; 25 packets wrap it twice.
    for (DWORD t = 1; t <= 25; ++t) {
        auto p = Packet(t, 77);
        ASSERT_EQ(pre.Input(p.data(), 77, 2, t), 77u);
    }
    std::vector<Delivered> got;
    ASSERT_TRUE(pre.Flush(&Collect, 0, &got)); // no key frame: every frame kept
    ASSERT_GE(got.size(), 3u);
    for (size_t i = 2; i < got.size(); ++i)
        EXPECT_EQ(got[i].data[0], got[i - 1].data[0] + 1);
    EXPECT_EQ(got.back().data[0], 25);
    EXPECT_GT(got[1].data[0], 10); // only the latest lap survives
}

} // namespace
