/*
 * Exercises the block buffer that carries stream packets from a writer to several readers, and the
 * channel table that holds such buffers. A test hands a memory pool to Init, registers readers,
 * stores patterned packets and compares what comes back. Store cuts a packet into blocks, and
 * ReadBlock hands them out to each reader at its own pace until it returns a negative value. The
 * channel tests create and clear channels, where clearing has to wait for senders still holding
 * one.
 */
#include "server/net_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace {

struct Pool {
    explicit Pool(size_t n) : bytes(n) {}
    std::vector<BYTE> bytes;
};

// Byte 0 is the seed itself, so a test can tell from a block's first byte which packet it starts.
// Seed 3 gives 3, 10, 17 and so on, modulo 256.
std::vector<BYTE> Pattern(size_t n, BYTE seed) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

// Every block the reader can take now, as (index, bytes).
std::vector<std::vector<BYTE>> Drain(CNetBlockBuffer& b, int reader) {
    std::vector<std::vector<BYTE>> out;
    BYTE block[NET_BLOCK_MAX];
    DWORD length = 0;
    // A negative result means this reader's queue is empty; length is then not updated, so it is
    // used only after a successful read.
    while (b.ReadBlock(reader, block, &length) >= 0)
        out.emplace_back(block, block + length);
    return out;
}

} // namespace

TEST(NetBuffer, PacketsAreSplitIntoBlocksOfTheMode) {
    struct {
        int mode;
        // The last block holds just the remainder: 20000 - 2 * 8192 and 20000 - 4 * 4096 both
        // leave 3616.
        std::vector<DWORD> blocks;
    } cases[] = {{0, {8192, 8192, 3616}}, {2, {4096, 4096, 4096, 4096, 3616}}, {1, {8192, 8192, 3616}}};
    for (const auto& c : cases) {
        Pool pool(2867200);
        CNetBlockBuffer b;
        ASSERT_EQ(b.Init(0, pool.bytes.data(), c.mode), 0);
        const int reader = b.AddReader();
        const auto data = Pattern(20000, 3);
        EXPECT_EQ(b.Store(data.data(), 20000, 1), 20000u);
        auto blocks = Drain(b, reader);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.mode;
        std::vector<BYTE> joined;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].size(), c.blocks[i]);
            joined.insert(joined.end(), blocks[i].begin(), blocks[i].end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST(NetBuffer, SevenReadersEmptyReadsAndRemoval) {
    Pool pool(1228800);
    CNetBlockBuffer b;
    b.Init(0, pool.bytes.data(), 0);
    for (int i = 0; i < NET_READERS; ++i)
        EXPECT_EQ(b.AddReader(), i);
    EXPECT_EQ(b.AddReader(), -1);
    BYTE block[NET_BLOCK_MAX];
    // A marker value: a read that finds nothing must leave it untouched.
    DWORD length = 1234;
    EXPECT_EQ(b.ReadBlock(2, block, &length), -1);
    EXPECT_EQ(length, 1234u);
    b.RemoveReader(2);
    EXPECT_EQ(b.AddReader(), 2);
    // With no reader the writer goes round the pool freely.
    CNetBlockBuffer lonely;
    lonely.Init(0, pool.bytes.data(), 0);
    const auto data = Pattern(8192, 1);
    // 1000 * 8192 bytes is more than six times the pool, so the writer has to reuse blocks that
    // nobody has read.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(lonely.Store(data.data(), 8192, 2), 8192u);
    // A buffer without a pool stores nothing.
    CNetBlockBuffer none;
    none.Init(0, nullptr, 0);
    EXPECT_EQ(none.Store(data.data(), 100, 2), 0u);
}

TEST(NetBuffer, ALaggingReaderIsMovedOnAloneAndTheOthersKeepEveryBlock) {
    Pool pool(1228800);
    CNetBlockBuffer b;
    b.Init(0, pool.bytes.data(), 0);
    const int fast = b.AddReader();
    const int slow = b.AddReader();
    std::vector<BYTE> sent, got;
    BYTE block[NET_BLOCK_MAX];
    DWORD length;
    // Blocks of kind 2 except every 30th (kind 1, where a stream may resume).
    for (int i = 0; i < 250; ++i) {
        const auto data = Pattern(1000, static_cast<BYTE>(i));
        b.Store(data.data(), 1000, i % 30 == 0 ? 1 : 2);
        sent.insert(sent.end(), data.begin(), data.end());
        // Emptying this queue after every store keeps the fast reader from being overtaken, while
        // the slow one falls up to 249 packets behind.
        while (b.ReadBlock(fast, block, &length) >= 0)
            got.insert(got.end(), block, block + length);
        if (i == 0) { // the slow reader takes one block and then nothing
            ASSERT_GE(b.ReadBlock(slow, block, &length), 0);
        }
    }
    EXPECT_EQ(got, sent); // the fast reader lost nothing
    // The slow reader resumes at a kind-1 block: its next block starts a packet of kind 1.
    ASSERT_GE(b.ReadBlock(slow, block, &length), 0);
    EXPECT_EQ(length, 1000u);
    // Packet i was made with seed i, and i stays below 256, so this byte is the packet number.
    // Packet 0 was already taken, which leaves 30, 60 and so on up to 240 as valid places to
    // resume.
    const BYTE seed = block[0];
    EXPECT_EQ(seed % 30, 0) << int(seed);
    EXPECT_GT(seed, 0);

    // Without a kind-1 block to resume at, only the lagging reader loses its queue.
    CNetBlockBuffer c;
    c.Init(0, pool.bytes.data(), 0);
    const int keeper = c.AddReader();
    const int sleeper = c.AddReader();
    // The keeper's drains after packets 49 and 99 leave it packets 100 to 149, the 50 blocks
    // expected below. The sleeper reads nothing until the loop is over.
    for (int i = 0; i < 150; ++i) {
        const auto data = Pattern(500, static_cast<BYTE>(i));
        c.Store(data.data(), 500, 2);
        if (i == 49 || i == 99) // the keeper stays less than a pool behind
            Drain(c, keeper);
    }
    auto rest = Drain(c, sleeper);
    EXPECT_LT(rest.size(), 100u);
    auto keeperRest = Drain(c, keeper);
    EXPECT_EQ(keeperRest.size(), 50u);
}

TEST(NetBuffer, ResetEmptiesEveryQueue) {
    Pool pool(1228800);
    CNetBlockBuffer b;
    b.Init(0, pool.bytes.data(), 0);
    const int r = b.AddReader();
    const auto data = Pattern(3000, 9);
    b.Store(data.data(), 3000, 1);
    EXPECT_EQ(WaitForSingleObject(b.GetReaderDataEvent(r), 0), WAIT_OBJECT_0);
    b.Reset();
    EXPECT_TRUE(Drain(b, r).empty());
    // If the event were still set here, a waiting reader would wake to an empty queue.
    EXPECT_EQ(WaitForSingleObject(b.GetReaderDataEvent(r), 0), WAIT_TIMEOUT);
    b.Store(data.data(), 3000, 1);
    EXPECT_EQ(Drain(b, r).size(), 1u);
    b.StopReaders();
    EXPECT_EQ(WaitForSingleObject(b.GetReaderStopEvent(r), 0), WAIT_OBJECT_0);
}

TEST(NetBufferMag, ChannelsByStreamClass) {
    CNetLiveBufferMag mag;
    EXPECT_EQ(mag.SetChannelClass(64, 1), 0);
    EXPECT_EQ(mag.SetChannelClass(3, 3), 0);
    EXPECT_EQ(mag.GetChannel(64), nullptr);
    EXPECT_EQ(mag.GetChannel(3), nullptr);
    EXPECT_EQ(mag.SetChannelClass(3, 2), 1);
    CNetLiveChannel* c = mag.GetLiveChannel(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Buffer(0)->BlockCount(), 300);
    EXPECT_EQ(c->Buffer(1)->BlockSize(), 4096);
    EXPECT_EQ(c->AcquireSender(0), WAIT_OBJECT_0);
    c->ReleaseSender();
    LONG classes[NET_CHANNELS] = {1};
    EXPECT_EQ(mag.InitChannels(classes), 1);
    ASSERT_NE(mag.GetLiveChannel(0), nullptr);
    EXPECT_EQ(mag.GetLiveChannel(0)->Buffer(0)->BlockCount(), 100);
    EXPECT_EQ(mag.ClearLiveChannel(3), 1);
    EXPECT_EQ(mag.GetChannel(3), nullptr);
    EXPECT_EQ(mag.ClearLiveChannel(70), 0);
}

TEST(NetBufferMag, ClearingAChannelWaitsForItsSenders) {
    CNetLiveBufferMag mag;
    ASSERT_EQ(mag.SetChannelClass(5, 1), 1);
    CNetLiveChannel* c = mag.GetLiveChannel(5);
    const int reader = c->Buffer(0)->AddReader();
    // Acquired before the thread starts, so the clear below cannot run before a sender holds the
    // channel.
    ASSERT_EQ(c->AcquireSender(0), WAIT_OBJECT_0);
    std::atomic<bool> senderDone{false};
    HANDLE stop = c->Buffer(0)->GetReaderStopEvent(reader);
    std::thread sender([&] {
        WaitForSingleObject(stop, INFINITE); // told to stop by the clear
        // Gives a clear that does not wait enough time to return while senderDone is still false.
        Sleep(50);
        senderDone = true;
        // Must precede ReleaseSender: once the last sender lets go, the clear may finish and c may
        // no longer be used.
        c->Buffer(0)->RemoveReader(reader);
        c->ReleaseSender();
    });
    EXPECT_EQ(mag.ClearLiveChannel(5), 1);
    // Checked before the join, because afterwards the flag would be true even if the clear had not
    // waited.
    EXPECT_TRUE(senderDone);
    sender.join();
}
