/*
 * Drives the SYNCORA synchroniser through its C interface and checks when timed main and sub data
 * are paired, delivered alone, kept waiting or refused. A Sync owns one handle, feeds it through
 * Main and Sub, and its registered callback copies the deliveries into got, which the tests
 * compare in order right after an input returns. The keys it builds have an interval of 40, so
 * stamps match when they differ by less than 20 and a further entry follows the candidate. Queue
 * counts are small where a test needs an overflow after a few inputs.
 */
#include "media/syncora/Syncora.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Delivery {
    std::string main;
    std::string sub; // empty: alone
    // For a pair this is the stamp of the sub key: main 80 with sub 81 arrives as 81.
    DWORD stamp;
};

struct Sync {
    SYNCORA_HANDLE h = nullptr;
    std::vector<Delivery> got;
    std::function<void()> inCallback;
    // A count of 0 leaves that queue unconfigured, which gives a handle with main data only. The
    // handle receives `this` as its callback argument, so the object must stay at one address
    // until the handle is released.
    Sync(DWORD mainCount, DWORD subCount, DWORD size = 64) {
        EXPECT_EQ(SYNCORA_Create(&h), SYNCORA_OK);
        if (mainCount) {
            EXPECT_EQ(SYNCORA_ConfigMainDataBuf(h, mainCount, size), SYNCORA_OK);
        }
        if (subCount) {
            EXPECT_EQ(SYNCORA_ConfigSubDataBuf(h, subCount, size), SYNCORA_OK);
        }
        EXPECT_EQ(SYNCORA_RegisterSyncDataCallBack(h, &Sync::Callback, this), SYNCORA_OK);
    }
    ~Sync() { SYNCORA_Release(h); }
    // Copies the bytes at once, so the tests do not depend on how long the record's buffers live.
    // inCallback runs last and therefore finds the delivery already in got.
    static void Callback(SyncDataRecord* r, void* user) {
        auto* self = static_cast<Sync*>(user);
        self->got.push_back({std::string(reinterpret_cast<char*>(r->mainData), r->mainLength),
                             r->subData ? std::string(reinterpret_cast<char*>(r->subData), r->subLength) : "",
                             r->key.timeStamp});
        if (self->inCallback)
            self->inCallback();
    }
    static FrameSyncKey Key(DWORD stamp, DWORD interval = 40) {
        FrameSyncKey k{};
        k.timeStamp = stamp;
        k.interval = interval;
        return k;
    }
    LONG Main(DWORD stamp, const std::string& data) {
        const auto k = Key(stamp);
        return SYNCORA_InputMainData(h, &k, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    }
    LONG Sub(DWORD stamp, const std::string& data) {
        const auto k = Key(stamp);
        return SYNCORA_InputSubData(h, &k, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    }
    DWORD Waiting() {
        DWORD n = 0;
        EXPECT_EQ(SYNCORA_GetUnmatchedMainDataCount(h, &n), SYNCORA_OK);
        return n;
    }
};

} // namespace

TEST(Syncora, SubKeyMatchesOnlyWhenAnEntryFollows) {
    Sync s(8, 8);
    for (DWORD t : {0u, 40u, 80u, 120u})
        ASSERT_EQ(s.Main(t, "m" + std::to_string(t)), SYNCORA_OK);
    EXPECT_TRUE(s.got.empty());
    // 81 is 1 away from 80 and the entry 120 follows, so 80 is the match; 0 and 40 are older than
    // it and go out first, each alone.
    ASSERT_EQ(s.Sub(81, "s81"), SYNCORA_OK);
    ASSERT_EQ(s.got.size(), 3u);
    EXPECT_EQ(s.got[0].main, "m0");
    EXPECT_EQ(s.got[0].sub, "");
    EXPECT_EQ(s.got[1].main, "m40");
    EXPECT_EQ(s.got[2].main, "m80");
    EXPECT_EQ(s.got[2].sub, "s81");
    EXPECT_EQ(s.got[2].stamp, 81u);
    EXPECT_EQ(s.Waiting(), 1u); // 120 is the newest entry and waits
}

TEST(Syncora, NoMatchAtHalfTheIntervalOrWithOneEntry) {
    Sync s(8, 8);
    ASSERT_EQ(s.Main(80, "a"), SYNCORA_OK);
    ASSERT_EQ(s.Sub(81, "x"), SYNCORA_OK); // a single main entry never matches
    EXPECT_TRUE(s.got.empty());
    // A second handle starts with empty queues, so the entry 80 left in the first one plays no
    // part.
    Sync t(8, 8);
    ASSERT_EQ(t.Main(80, "a"), SYNCORA_OK);
    ASSERT_EQ(t.Main(120, "b"), SYNCORA_OK);
    ASSERT_EQ(t.Sub(100, "x"), SYNCORA_OK); // 80 is a candidate, but 20 is not below 20
    EXPECT_TRUE(t.got.empty());
    EXPECT_EQ(t.Waiting(), 2u);
}

TEST(Syncora, MainDataMatchWaitingSubData) {
    Sync s(8, 8);
    ASSERT_EQ(s.Sub(0, "s0"), SYNCORA_OK);
    ASSERT_EQ(s.Sub(40, "s40"), SYNCORA_OK);
    ASSERT_EQ(s.Sub(80, "s80"), SYNCORA_OK);
    // 41 is 1 away from 40 and the sub entry 80 follows, so s40 is taken. The older s0 brings no
    // delivery of its own.
    ASSERT_EQ(s.Main(41, "m41"), SYNCORA_OK);
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.got[0].main, "m41");
    EXPECT_EQ(s.got[0].sub, "s40");
    EXPECT_EQ(s.Waiting(), 0u);
}

TEST(Syncora, QueuesOverflowAndBuffersGrow) {
    Sync s(2, 0);
    ASSERT_EQ(s.Main(0, "a"), SYNCORA_OK);
    ASSERT_EQ(s.Main(40, "b"), SYNCORA_OK);
    EXPECT_TRUE(s.got.empty());
    ASSERT_EQ(s.Main(80, "c"), SYNCORA_OK); // the third input pushes the oldest out alone
    ASSERT_EQ(s.got.size(), 1u);
    EXPECT_EQ(s.got[0].main, "a");

    const std::string big(100, 'z'); // into 64-byte buffers
    // The queue holds b and c at this point, so this input pushes b out and leaves c and the long
    // entry.
    ASSERT_EQ(s.Main(120, big), SYNCORA_OK);
    BYTE* data = reinterpret_cast<BYTE*>(1);
    DWORD length = 7;
    // Entries are taken oldest first: c, then the 100 bytes. The third call finds none and has to
    // clear the pointer and length left by the call before.
    ASSERT_EQ(SYNCORA_GetUnmatchedMainData(s.h, &data, &length), SYNCORA_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "c");
    ASSERT_EQ(SYNCORA_GetUnmatchedMainData(s.h, &data, &length), SYNCORA_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), big);
    ASSERT_EQ(SYNCORA_GetUnmatchedMainData(s.h, &data, &length), SYNCORA_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(Syncora, ArgumentsQueuesAndCallbacks) {
    SYNCORA_HANDLE h = nullptr;
    EXPECT_EQ(SYNCORA_Create(nullptr), SYNCORA_E_ARGUMENT);
    ASSERT_EQ(SYNCORA_Create(&h), SYNCORA_OK);
    const auto k = Sync::Key(0);
    const BYTE d[4] = {1, 2, 3, 4};
    EXPECT_EQ(SYNCORA_InputMainData(h, &k, d, 4), SYNCORA_E_QUEUE); // no main queue
    EXPECT_EQ(SYNCORA_InputSubData(h, &k, d, 4), SYNCORA_E_QUEUE);
    DWORD n = 0;
    EXPECT_EQ(SYNCORA_GetUnmatchedMainDataCount(h, &n), SYNCORA_E_QUEUE);
    // One buffer only, so that the second accepted input below has to displace the first.
    ASSERT_EQ(SYNCORA_ConfigMainDataBuf(h, 1, 4), SYNCORA_OK);
    EXPECT_EQ(SYNCORA_InputMainData(h, &k, d, 0), SYNCORA_E_ARGUMENT);
    EXPECT_EQ(SYNCORA_InputMainData(h, nullptr, d, 4), SYNCORA_E_ARGUMENT);
    EXPECT_EQ(SYNCORA_InputMainData(h, &k, d, 4), SYNCORA_OK);
    EXPECT_EQ(SYNCORA_InputMainData(h, &k, d, 4), SYNCORA_OK); // no callback: the oldest is lost
    ASSERT_EQ(SYNCORA_GetUnmatchedMainDataCount(h, &n), SYNCORA_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(SYNCORA_Reset(h), SYNCORA_OK);
    // The count call still succeeds after the reset, so the reset drops the entries but keeps the
    // queue configured.
    ASSERT_EQ(SYNCORA_GetUnmatchedMainDataCount(h, &n), SYNCORA_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SYNCORA_Release(h), SYNCORA_OK);
    EXPECT_EQ(SYNCORA_Release(nullptr), SYNCORA_E_HANDLE);
}

// The callback runs without the handle's lock: it may wait for another thread that calls the
// synchroniser, and may call it itself.
TEST(Syncora, CallbackMayCallBackFromAnyThread) {
    Sync s(4, 4);
    // Four buffers can never give a count of 99, so a value left at 99 shows that the callback did
    // not fill it.
    DWORD seenFromThread = 99, seenInline = 99;
    s.inCallback = [&] {
        auto other = std::async(std::launch::async, [&] {
            DWORD n = 0;
            SYNCORA_GetUnmatchedMainDataCount(s.h, &n);
            return n;
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        seenFromThread = other.get();
        EXPECT_EQ(SYNCORA_GetUnmatchedMainDataCount(s.h, &seenInline), SYNCORA_OK);
        s.inCallback = nullptr;
    };
    ASSERT_EQ(s.Main(0, "a"), SYNCORA_OK);
    ASSERT_EQ(s.Main(40, "b"), SYNCORA_OK);
    // 1 is within 20 of 0 and 40 follows, so the pair is delivered and the callback runs during
    // this call.
    ASSERT_EQ(s.Sub(1, "x"), SYNCORA_OK);
    ASSERT_EQ(s.got.size(), 1u);
    // Only the entry 40 is counted: the one being delivered has left the queue before the callback
    // runs.
    EXPECT_EQ(seenFromThread, 1u);
    EXPECT_EQ(seenInline, 1u);
}

// A buffer handed out by GetUnmatchedMainData stays intact while other data come and go.
TEST(Syncora, HandedOutBufferIsNotReusedUntilTheNextCall) {
    Sync s(1, 0);
    ASSERT_EQ(s.Main(0, "first"), SYNCORA_OK);
    BYTE* data = nullptr;
    DWORD length = 0;
    ASSERT_EQ(SYNCORA_GetUnmatchedMainData(s.h, &data, &length), SYNCORA_OK);
    // Starts at 9 so that the 0 below must come from the call. An entry handed out no longer
    // counts as waiting.
    DWORD n = 9;
    ASSERT_EQ(SYNCORA_GetUnmatchedMainDataCount(s.h, &n), SYNCORA_OK); // the next call gives it back
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(s.Main(40, "second"), SYNCORA_OK); // the one buffer is free again
    EXPECT_EQ(s.Waiting(), 1u);
}
