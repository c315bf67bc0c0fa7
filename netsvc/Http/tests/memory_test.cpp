#include "webs_internal.h"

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

TEST_F(Pool, SymbolTablesBucketsLookupAndReplace) {
    ASSERT_EQ(bopen(nullptr, 8192, B_USE_MALLOC), 0);
    for (auto [size, buckets] : {std::pair{64, 61}, {128, 127}, {256, 251}, {3, 3}}) {
        const int sd = symOpen(size);
        ASSERT_GE(sd, 0);
        EXPECT_EQ(symBuckets(sd), buckets) << size;
        symClose(sd);
    }
    EXPECT_EQ(symOpen(2), -1);
    EXPECT_EQ(g_checks, std::vector<std::string>{"hash_size > 2"});
    g_checks.clear();

    const int before = bstats().inUse;
    const int sd = symOpen(64);
    // Names with bytes above 127 (GBK text) and names that share a first character.
    const char* names[] = {"\xc9\xe3\xcf\xf1\xbb\xfa", "\xff", "ab", "abc", "a", "b", "HTTP_HOST"};
    for (int i = 0; i < int(std::size(names)); ++i)
        ASSERT_NE(symEnter(sd, names[i], valueString(names[i], VALUE_ALLOCATE), i), nullptr);
    for (int i = 0; i < int(std::size(names)); ++i) {
        const sym_t* sp = symLookup(sd, names[i]);
        ASSERT_NE(sp, nullptr) << i;
        EXPECT_STREQ(sp->content.string, names[i]);
        EXPECT_EQ(sp->arg, i);
    }
    EXPECT_EQ(symLookup(sd, "abcd"), nullptr);
    EXPECT_EQ(symLookup(sd, ""), nullptr);

    // Entering a name again replaces its value and frees the old text.
    const int used = bstats().inUse;
    ASSERT_NE(symEnter(sd, "ab", valueString("new", VALUE_ALLOCATE), 9), nullptr);
    EXPECT_EQ(bstats().inUse, used);
    EXPECT_STREQ(symLookup(sd, "ab")->content.string, "new");
    EXPECT_EQ(symLookup(sd, "ab")->arg, 9);
    // A borrowed text stays the caller's.
    static const char kType[] = "text/html";
    ASSERT_NE(symEnter(sd, ".htm", valueString(kType, 0), 0), nullptr);
    EXPECT_EQ(symLookup(sd, ".htm")->content.string, kType);

    // Closing gives back every name, text, entry and the table; the id is then refused.
    symClose(sd);
    EXPECT_EQ(bstats().inUse, before);
    EXPECT_TRUE(g_checks.empty());
    EXPECT_EQ(symLookup(sd, "ab"), nullptr);
    EXPECT_EQ(symEnter(-1, "x", valueInteger(1), 0), nullptr);
    EXPECT_EQ(g_checks, (std::vector<std::string>{"0 <= sd && sd < symMax", "0 <= sd && sd < symMax"}));
}

TEST_F(Pool, SymbolTablesInAnExhaustedPool) {
    static unsigned char arena[2048];
    ASSERT_EQ(bopen(arena, sizeof arena, 0), 0);
    const int sd = symOpen(64); // 61 buckets: 488 bytes, a 512-byte block
    ASSERT_GE(sd, 0);
    int entered = 0;
    for (;; ++entered) {
        const std::string name = "name" + std::to_string(entered);
        value_t v = valueString("value", VALUE_ALLOCATE);
        if (v.type != string)
            break;
        if (!symEnter(sd, name.c_str(), v, 0)) {
            valueFree(&v); // the value stays the caller's when the entry cannot be made
            break;
        }
    }
    EXPECT_GT(entered, 5);
    EXPECT_EQ(g_checks.back(), "B: malloc failed\n");
    for (int i = 0; i < entered; ++i)
        EXPECT_STREQ(symLookup(sd, ("name" + std::to_string(i)).c_str())->content.string, "value");
    symClose(sd);
    EXPECT_EQ(bstats().inUse, 0);
    // The freed blocks serve a new table.
    const int again = symOpen(64);
    EXPECT_GE(again, 0);
    symClose(again);
    EXPECT_EQ(bstats().inUse, 0);
}

TEST_F(Pool, ValueCells) {
    ASSERT_EQ(bopen(nullptr, 4096, B_USE_MALLOC), 0);
    value_t owned = valueString("text", VALUE_ALLOCATE);
    value_t copy = valueCopy(owned);
    EXPECT_NE(copy.string, owned.string);
    EXPECT_STREQ(copy.string, "text");
    valueFree(&owned);
    EXPECT_EQ(owned.type, undefined);
    EXPECT_STREQ(copy.string, "text");
    valueFree(&copy);
    EXPECT_EQ(bstats().inUse, 0);
    struct Case {
        value_t v;
        bool zero, negative;
    } cases[] = {
        {valueInteger(0), true, false},  {valueInteger(-3), false, true},    {valueByte(-1), false, true},
        {valueShort(7), false, false},   {valueBig(-1, 0), false, true},     {valueBig(0, 0), true, false},
        {valueFlag(false), true, false}, {valueString("", 0), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueIsZero(c.v), c.zero) << c.v.type;
        EXPECT_EQ(valueIsNegative(c.v), c.negative) << c.v.type;
    }
}

TEST_F(Pool, VariableTablesKeepReadOnlyValues) {
    VarTable vars;
    ASSERT_TRUE(vars.IsOpen());
    EXPECT_EQ(vars.Find("a"), nullptr);
    ASSERT_TRUE(vars.Set("REMOTE_ADDR", "1.2.3.4", true));
    ASSERT_TRUE(vars.Set("REMOTE_ADDR", "5.6.7.8")); // stored; it stays read-only
    bool readOnly = false;
    EXPECT_STREQ(vars.Find("REMOTE_ADDR", &readOnly), "5.6.7.8");
    EXPECT_TRUE(readOnly);
    ASSERT_TRUE(vars.Set("q", std::string(5000, 'x')));
    EXPECT_EQ(std::strlen(vars.Find("q", &readOnly)), 5000u);
    EXPECT_FALSE(readOnly);
    // A value changed in place or into a larger block reads back whole; a text stops at a zero.
    const int blocks = bstats().inUse;
    for (const std::string& value : {std::string("12"), std::string(), std::string(40, 'y'), std::string("7"),
                                     std::string("a\0b", 3), std::string(9000, 'z')}) {
        ASSERT_TRUE(vars.Set("q", value));
        EXPECT_EQ(vars.Find("q"), std::string(value.c_str())) << value.size();
    }
    EXPECT_EQ(bstats().inUse, blocks);
    ASSERT_TRUE(vars.Set("REMOTE_ADDR", "9"));
    EXPECT_EQ(vars.Put("REMOTE_ADDR", "10", false, true), VarTable::Stored::kReadOnly);
    EXPECT_STREQ(vars.Find("REMOTE_ADDR", &readOnly), "9");
    EXPECT_TRUE(readOnly);
}

TEST_F(Pool, ScriptsInAnExhaustedPoolFailCleanly) {
    // Nothing of the server may stay open from an earlier test: this test owns a small arena.
    while (bstats().opens > 0)
        bclose();
    static unsigned char arena[4096];
    ASSERT_EQ(bopen(arena, sizeof arena, 0), 0);
    const int eid = ej::OpenEngine(nullptr, nullptr);
    ASSERT_GE(eid, 0);
    std::string error;
    EXPECT_EQ(ej::Eval(eid, "x = 1;", &error).value_or("?"), "1");
    EXPECT_FALSE(ej::Eval(eid, "x = 1;" + std::string(3000, ' '), &error).has_value());
    EXPECT_EQ(error, "Out of memory");
    // A token that outgrows the pool stops the script with the same error.
    EXPECT_FALSE(ej::Eval(eid, "x = '" + std::string(1500, 'a') + "';", &error).has_value());
    EXPECT_EQ(error.rfind("Out of memory", 0), 0u) << error;
    ej::CloseEngine(eid);
    EXPECT_EQ(bstats().inUse, 0);
}

} // namespace
