#include "webs_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace webs;

std::vector<std::string> g_checks;
void Watch(const char* what) {
    g_checks.emplace_back(what);
}

// Each test has the pool to itself: a small arena, the heap allowed unless a test says otherwise.
struct Pool : ::testing::Test {
    void SetUp() override {
        g_checks.clear();
        SetMemoryCheckHook(Watch);
    }
    void TearDown() override {
        while (bstats().opens > 0)
            bclose();
        SetMemoryCheckHook(nullptr);
    }
};

TEST_F(Pool, SizeClassesArenaRecyclingAndTheHeap) {
    ASSERT_EQ(bopen(nullptr, 4096, B_USE_MALLOC), 0);
    for (auto [size, usable] :
         {std::pair{0, 16}, {1, 16}, {16, 16}, {17, 32}, {1000, 1024}, {65536, 65536}}) {
        void* block = balloc(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(bsize(block), usable) << size;
        bfree(block);
    }
    EXPECT_EQ(balloc(-1), nullptr);

    // A freed arena block serves the next request of its class without the heap.
    void* a = balloc(100);
    const int left = bstats().arenaLeft;
    bfree(a);
    void* b = balloc(120);
    EXPECT_EQ(a, b);
    EXPECT_EQ(bstats().arenaLeft, left);
    EXPECT_EQ(bstats().heapInUse, 0);

    // Past the arena, and above the largest class, blocks come from the heap (rounded up).
    void* big = balloc(70000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(bsize(big), 131072);
    EXPECT_EQ(bstats().heapInUse, 1);
    bfree(big);
    bfree(b);
    EXPECT_EQ(bstats().inUse, 0);
    EXPECT_TRUE(g_checks.empty());
}

TEST_F(Pool, WithoutTheHeapAnExhaustedArenaFails) {
    ASSERT_EQ(bopen(nullptr, 1024, 0), 0);
    std::vector<void*> blocks;
    while (void* p = balloc(100))
        blocks.push_back(p);
    EXPECT_EQ(blocks.size(), 7u); // 136 bytes each from 1,024
    EXPECT_EQ(g_checks, std::vector<std::string>{"B: malloc failed\n"});
    EXPECT_EQ(balloc(70000), nullptr);
    for (void* p : blocks)
        bfree(p);
}

TEST_F(Pool, DamagedAndTwiceFreedBlocksAreLeftAlone) {
    ASSERT_EQ(bopen(nullptr, 4096, B_USE_MALLOC), 0);
    char* text = bstrdup("camera");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "camera");
    char* empty = bstrdup(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    bfree(text);
    const BallocStats before = bstats();
    bfree(text); // the fill value fails the check: nothing happens
    EXPECT_EQ(bstats().inUse, before.inUse);
    EXPECT_EQ(bstats().freeBlocks[0], before.freeBlocks[0]);
    EXPECT_EQ(brealloc(text, 400), nullptr);
    unsigned char fake[32] = {};
    bfree(fake + 8); // never from the pool
    EXPECT_EQ(g_checks.size(), 3u);
    EXPECT_EQ(g_checks[0], "(bp->flags & B_INTEGRITY_MASK) == B_INTEGRITY");

    // Reallocation keeps the contents and only moves when the block is too small.
    char* grown = static_cast<char*>(brealloc(empty, 10));
    EXPECT_EQ(grown, empty);
    std::strcpy(grown, "0123456789abcde");
    char* moved = static_cast<char*>(brealloc(grown, 100));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved, "0123456789abcde");
    bfree(moved);
    bfreeSafe(nullptr);
}

TEST_F(Pool, OpensAreCountedAndACallersArenaIsUsed) {
    alignas(16) static unsigned char arena[2048];
    ASSERT_EQ(bopen(arena, sizeof arena, 0), 0);
    ASSERT_EQ(bopen(nullptr, 0, B_USE_MALLOC), 0); // counted only
    void* p = balloc(10);
    EXPECT_GE(static_cast<unsigned char*>(p), arena);
    EXPECT_LT(static_cast<unsigned char*>(p), arena + sizeof arena);
    EXPECT_EQ(balloc(4000), nullptr); // the first open's flags hold: no heap
    bfree(p);
    bclose();
    EXPECT_EQ(bstats().opens, 1);
    bclose();
    EXPECT_EQ(bstats().opens, 0);
}

TEST_F(Pool, HandleListsGrowReuseSlotsAndFreeThemselves) {
    ASSERT_EQ(bopen(nullptr, 8192, B_USE_MALLOC), 0);
    void** list = nullptr;
    int max = 0;
    std::vector<int> handles;
    for (int i = 0; i < 20; ++i) {
        const int h = hAllocEntry(&list, &max, 24);
        ASSERT_EQ(h, i);
        static_cast<int*>(list[h])[0] = i;
        handles.push_back(h);
    }
    EXPECT_EQ(hLength(list), 32);
    EXPECT_EQ(hUsed(list), 20);
    EXPECT_EQ(max, 20);
    EXPECT_EQ(static_cast<int*>(list[17])[0], 17);
    // A released slot is the next one taken; the high-water count follows the highest slot in use.
    bfree(list[5]);
    EXPECT_EQ(hFree(&list, 5), 20);
    bfree(list[19]);
    EXPECT_EQ(hFree(&list, 19), 19);
    EXPECT_EQ(hAlloc(&list), 5);
    EXPECT_EQ(hFree(&list, 19), -1); // not in use
    list[5] = list[0];               // hAlloc hands the slot out empty; the owner fills it
    for (int h : handles)
        if (h != 5 && h != 19) {
            bfree(list[h]);
            max = hFree(&list, h);
        }
    EXPECT_EQ(max, 6);
    EXPECT_EQ(hFree(&list, 5), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(hAlloc(&list), 0);
    EXPECT_EQ(hLength(list), 16);
    list[0] = &max;
    EXPECT_EQ(hFree(&list, 0), 0);
    EXPECT_EQ(bstats().inUse, 0);
}

TEST_F(Pool, RingsRoundUpGrowByDoublingStepsAndStopAtTheLimit) {
    ASSERT_EQ(bopen(nullptr, 0, B_USE_MALLOC), 0);
    ringq_t rq;
    ASSERT_EQ(ringqOpen(&rq, 512, 5120), 0);
    EXPECT_EQ(rq.buflen, 1024);
    std::vector<int> sizes{rq.buflen};
    while (ringqGrow(&rq))
        sizes.push_back(rq.buflen);
    EXPECT_EQ(sizes, (std::vector<int>{1024, 2048, 6144}));
    ringqClose(&rq);
    ASSERT_EQ(ringqOpen(&rq, 1048576, -1), 0);
    EXPECT_EQ(rq.buflen, 2097152);
    ringqClose(&rq);

    // A ring of 16 bytes that may not grow holds 15.
    ASSERT_EQ(ringqOpen(&rq, 15, 16), 0);
    EXPECT_EQ(rq.buflen, 16);
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(ringqPutc(&rq, char('a' + i)), 0);
    EXPECT_EQ(ringqPutc(&rq, 'z'), -1);
    EXPECT_EQ(ringqInsertc(&rq, 'z'), -1);
    EXPECT_EQ(ringqLen(&rq), 15);
    EXPECT_EQ(ringqGetc(&rq), 'a');
    EXPECT_EQ(ringqInsertc(&rq, '>'), 0);
    EXPECT_EQ(ringqGetc(&rq), '>');
    ringqFlush(&rq);
    EXPECT_EQ(ringqGetc(&rq), -1);
    ringqClose(&rq);
    EXPECT_EQ(ringqOpen(&rq, -1, -1), -1);
    EXPECT_EQ(bstats().inUse, 0);
}

// Random puts and gets of blocks, bytes and put-backs against a plain queue: the ring wraps and
// grows without losing or reordering a byte.
TEST_F(Pool, RingKeepsTheOrderOfItsBytesThroughWrapsAndGrowth) {
    ASSERT_EQ(bopen(nullptr, 0, B_USE_MALLOC), 0);
    ringq_t rq;
    ASSERT_EQ(ringqOpen(&rq, 40, -1), 0);
    std::deque<unsigned char> model;
    std::mt19937 random(7);
    unsigned char next = 0;
    for (int step = 0; step < 4000; ++step) {
        switch (random() % 4) {
        case 0: {
            std::vector<unsigned char> block(random() % 90);
            for (auto& c : block)
                c = next++;
            ASSERT_EQ(ringqPutBlk(&rq, block.data(), int(block.size())), int(block.size()));
            model.insert(model.end(), block.begin(), block.end());
            break;
        }
        case 1: {
            std::vector<unsigned char> out(random() % 120);
            const int n = ringqGetBlk(&rq, out.data(), int(out.size()));
            ASSERT_EQ(n, int(std::min(out.size(), model.size())));
            for (int i = 0; i < n; ++i, model.pop_front())
                ASSERT_EQ(out[size_t(i)], model.front());
            break;
        }
        case 2:
            ASSERT_EQ(ringqInsertc(&rq, char(next)), 0);
            model.push_front(next++);
            break;
        default:
            if (const int run = ringqGetBlkMax(&rq)) {
                ASSERT_EQ(*rq.servp, model.front());
                const int n = 1 + int(random() % unsigned(run));
                ringqGetBlkAdj(&rq, std::min(n, rq.buflen - 1));
                model.erase(model.begin(), model.begin() + std::min(n, rq.buflen - 1));
            }
        }
        ASSERT_EQ(ringqLen(&rq), int(model.size()));
    }
    EXPECT_EQ(ringqPutStr(&rq, "end"), 3);
    EXPECT_EQ(*rq.endp, 0);
    EXPECT_TRUE(g_checks.empty());
    ringqPutBlkAdj(&rq, rq.buflen); // outside the buffer: reported, nothing moves
    EXPECT_EQ(g_checks, std::vector<std::string>{"0 <= size && size < rq->buflen"});
    ringqClose(&rq);
}

} // namespace
