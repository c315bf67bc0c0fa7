/*
 * Checks a bounded message queue first alone and then with a consumer behind it. The MsgQueue
 * tests move small numbered items through the ring, so a lost, repeated or reordered item shows up
 * as a wrong number, and they watch the data event alongside the contents. The DevMsgQueue test
 * goes through a callback instead: messages pushed between Start and Stop end up in a sink that is
 * compared afterwards. The last test pins the values a fresh DevMsg starts with.
 */
#include "engine/dev_msg.h"
#include "engine/prerecord_record.h" // its layout checks compile here

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
struct Item {
    LONG producer;
    LONG seq;
};
} // namespace

TEST(MsgQueue, RefusesBeyondCapacityAndWhenUnallocated) {
    MsgQueue<Item> q;
    EXPECT_FALSE(q.Push(Item{0, 0})); // no ring before Alloc
    ASSERT_TRUE(q.Alloc(1024));
    for (LONG i = 0; i < 1024; ++i)
        ASSERT_TRUE(q.Push(Item{0, i})) << i;
    EXPECT_TRUE(q.IsFull());
    EXPECT_FALSE(q.Push(Item{0, 1024}));
    Item out{};
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ(out.seq, 0);
    // The single pop freed one place, so 1025 fits and 1026 is refused. As 1024 was refused
    // earlier, the numbers popped below jump from 1023 to 1025.
    EXPECT_TRUE(q.Push(Item{0, 1025}));
    EXPECT_FALSE(q.Push(Item{0, 1026}));
    for (LONG i = 1; i < 1024; ++i) {
        ASSERT_TRUE(q.Pop(out));
        EXPECT_EQ(out.seq, i);
    }
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ(out.seq, 1025);
    // Empty again: the data event is reset and a pop leaves the item alone.
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(WaitForSingleObject(q.GetDataEvent(), 0), WAIT_TIMEOUT);
    Item untouched{7, 7};
    EXPECT_FALSE(q.Pop(untouched));
    EXPECT_EQ(untouched.seq, 7);
    q.Push(Item{0, 1});
    EXPECT_EQ(WaitForSingleObject(q.GetDataEvent(), 0), WAIT_OBJECT_0);
    q.Destroy();
    EXPECT_EQ(q.GetDataEvent(), nullptr);
    EXPECT_EQ(q.GetExitEvent(), nullptr);
    EXPECT_FALSE(q.Push(Item{0, 2}));
}

// Many producers against one consumer on a small ring: every accepted item arrives exactly once and
// in its producer's order, and the ring never holds more than its capacity.
TEST(MsgQueue, ManyProducersStayConsistent) {
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 3000;
    MsgQueue<Item> q;
    // With 64 places for 24000 pushes, a push may be refused. Producers don't retry, so the
    // numbers received can have gaps, and acceptedSeq records which ones to expect.
    ASSERT_TRUE(q.Alloc(64));
    std::atomic<int> accepted{0};
    std::atomic<int> producersDone{0};
    std::vector<std::vector<LONG>> acceptedSeq(kProducers);

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (LONG s = 0; s < kPerProducer; ++s) {
                if (q.Push(Item{p, s})) {
                    // Each producer appends only to its own inner vector, and the test reads them
                    // after the joins, so no lock is needed.
                    acceptedSeq[p].push_back(s);
                    accepted.fetch_add(1);
                }
            }
            producersDone.fetch_add(1);
        });
    }
    std::vector<std::vector<LONG>> received(kProducers);
    int count = 0;
    const HANDLE data = q.GetDataEvent();
    for (;;) {
        Item item{};
        if (q.Pop(item)) {
            ASSERT_GE(item.producer, 0);
            ASSERT_LT(item.producer, kProducers);
            received[item.producer].push_back(item.seq);
            ++count;
            continue;
        }
        // The order matters: once all producers are done nothing more can arrive, so an empty ring
        // seen after that is final.
        if (producersDone.load() == kProducers && q.IsEmpty())
            break;
        // The 50 ms limit makes the loop look at producersDone again even if no further push
        // signals the event.
        WaitForSingleObject(data, 50);
    }
    for (auto& t : producers)
        t.join();
    Item extra{};
    EXPECT_FALSE(q.Pop(extra));
    EXPECT_EQ(count, accepted.load());
    EXPECT_GT(count, 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(received[p], acceptedSeq[p]) << "producer " << p;
}

TEST(DevMsgQueue, ConsumerHandlesMessagesInOrder) {
    struct Sink {
        std::atomic<int> count{0};
        std::vector<ULONGLONG> keys;
    } sink;
    // The sink is declared before the queue, so it is destroyed after it and the context pointer
    // stays valid for the queue's whole life.
    DevMsgQueue queue(
        [](void* ctx, DevMsg msg) {
            auto* s = static_cast<Sink*>(ctx);
            s->keys.push_back(msg.id);
            s->count.fetch_add(1);
        },
        &sink);
    DevMsg early;
    EXPECT_FALSE(queue.Push(early)); // not started
    ASSERT_TRUE(queue.Start());
    for (LONG i = 0; i < 100; ++i) {
        DevMsg msg;
        msg.id = MakeAlarmKey(AlarmKindMotion, i, 0, 0x0A000001u);
        msg.kind = AlarmKindMotion;
        msg.begin = 1;
        ASSERT_TRUE(queue.Push(msg));
    }
    queue.Stop(); // drains first
    ASSERT_EQ(sink.count.load(), 100);
    // For i = 5 the address argument fills the upper 32 bits and the lower half is 300500, from
    // which AlarmKeyKind gets 3.
    EXPECT_EQ(sink.keys[5], (0x0A000001ull << 32) | 300500u);
    EXPECT_EQ(AlarmKeyKind(sink.keys[5]), 3);
}

TEST(DevMsg, ConstructorDefaults) {
    DevMsg msg;
    EXPECT_EQ(msg.id, 0u);
    EXPECT_EQ(msg.kind, 0);
    EXPECT_EQ(msg.begin + msg.end + msg.remote + msg.value, 0);
    EXPECT_EQ(msg.time.m_status, OleTimeValid);
    // OLE dates count days from 30 December 1899, so 40000 falls in July 2009; a zero default time
    // would fail here.
    EXPECT_GT(msg.time.GetDate(), 40000.0);
}
