#include "buf_pool.h"

#include <gtest/gtest.h>

#include <set>

namespace quarvane::testing {
namespace {

struct Piece {
    int value = 0;
};

// Buffers are made as they are asked for, never more than the pool's size; a buffer given back is
// taken again before a new one is made, and the free count includes those not made yet.
TEST(BufferPool, MakesBuffersOnDemandUpToItsSize) {
    CDataBufManage<Piece> pool;
    EXPECT_EQ(pool.GetFreeBuf(), nullptr); // not initialised
    ASSERT_TRUE(pool.Initialize(3));
    EXPECT_FALSE(pool.Initialize(5));
    EXPECT_EQ(pool.GetFreeBufNum(), 3u);
    Piece* first = pool.GetFreeBuf();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 0);
    first->value = 7;
    pool.PutUsedBuf(first);
    EXPECT_EQ(pool.GetFreeBufNum(), 2u);
    EXPECT_EQ(pool.GetUsedBufNum(), 1u);
    EXPECT_EQ(pool.GetUsedBuf(), first);
    pool.PutFreeBuf(first);
    EXPECT_EQ(pool.GetFreeBufNum(), 3u);
    EXPECT_EQ(pool.GetFreeBuf(), first); // reused, with what it held
    EXPECT_EQ(first->value, 7);
    std::set<Piece*> taken{first};
    for (int i = 0; i < 2; ++i) {
        Piece* p = pool.GetFreeBuf();
        ASSERT_NE(p, nullptr);
        taken.insert(p);
    }
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(pool.GetFreeBuf(), nullptr); // all three in use
    EXPECT_EQ(pool.GetFreeBufNum(), 0u);
    pool.Release();
    EXPECT_EQ(pool.GetFreeBufNum(), 0u);
    EXPECT_EQ(pool.GetFreeBuf(), nullptr);
    ASSERT_TRUE(pool.Initialize(1));
    EXPECT_NE(pool.GetFreeBuf(), nullptr);
    EXPECT_EQ(pool.GetFreeBuf(), nullptr);
}

} // namespace
} // namespace quarvane::testing
