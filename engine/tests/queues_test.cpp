// The system-log queue and the main-window message queue.
#include "fakes.h"
#include "platform/win32/test_clock.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct BatchLog {
    std::mutex m;
    std::vector<std::vector<LONG>> batches; // ids of each written batch
    std::atomic<int> failuresLeft{0};
    HANDLE gate = nullptr; // when set, writes wait for it
    size_t Records() {
        std::lock_guard lk(m);
        size_t n = 0;
        for (auto& b : batches)
            n += b.size();
        return n;
    }
};

int WriteBatch(void* context, SysLogRecord* records, int count) {
    auto* log = static_cast<BatchLog*>(context);
    if (log->gate)
        WaitForSingleObject(log->gate, INFINITE);
    std::vector<LONG> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(records[i].id);
    delete[] records;
    if (log->failuresLeft > 0) {
        --log->failuresLeft;
        return 0;
    }
    std::lock_guard lk(log->m);
    log->batches.push_back(ids);
    return 1;
}

SysLogWriter Writer(BatchLog* log) {
    SysLogWriter w;
    w.WriteBatch = &WriteBatch;
    w.context = log;
    return w;
}

SysLogRecord Record(LONG id) {
    SysLogRecord r;
    r.id = id;
    return r;
}

SysLogRecord Record(LONG id, LONG major, LONG sub) {
    SysLogRecord r = Record(id);
    r.MajorLogType = major;
    r.SubLogType = sub;
    return r;
}

TEST(SysLogQueue, BatchesOf99FlushAndStopLoseNothing) {
    // The tick clock stands still, so no record is written for its age during the test.
    win32::testing::ScopedClockReset clocks;
    win32::testing::FixTicks(1'000'000);
    BatchLog log;
    SysLogQueue q;
    q.SetWriter(Writer(&log));
    EXPECT_EQ(q.AddLog(Record(0)), 0); // refused before Start
    ASSERT_TRUE(q.Start());
    for (LONG i = 0; i < 100; ++i)
        ASSERT_TRUE(q.AddLog(Record(i)));
    ASSERT_TRUE(WaitFor([&] { return log.Records() == 99; }));
    {
        std::lock_guard lk(log.m);
        ASSERT_EQ(log.batches.size(), 1u);
        EXPECT_EQ(log.batches[0].back(), 98);
    }
    EXPECT_TRUE(q.Flush());
    EXPECT_EQ(log.Records(), 100u);
    EXPECT_TRUE(q.Flush()); // an empty batch is written with count 0
    {
        std::lock_guard lk(log.m);
        ASSERT_EQ(log.batches.size(), 3u);
        EXPECT_TRUE(log.batches[2].empty());
    }

    // Records still queued at Stop are written, none dropped; a failed write is tried again.
    log.failuresLeft = 1;
    for (LONG i = 1000; i < 1150; ++i)
        ASSERT_TRUE(q.AddLog(Record(i)));
    q.Stop();
    EXPECT_EQ(log.Records(), 250u);
}

// A log query flushes first: when Flush returns, every record queued before it is written, also
// those behind a full batch and while other threads keep adding; a failed write is reported.
TEST(SysLogQueue, FlushReturnsOnceEverythingQueuedBeforeItIsWritten) {
    win32::testing::ScopedClockReset clocks;
    win32::testing::FixTicks(1'000'000);
    BatchLog log;
    SysLogQueue q;
    q.SetWriter(Writer(&log));
    ASSERT_TRUE(q.Start());
    // Another thread keeps adding meanwhile; it is stopped and joined on every way out.
    struct Producer {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Producer() {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } producer;
    producer.thread = std::thread([&] {
        for (LONG i = 100000; !producer.stop && i < 120000; ++i)
            if (!q.AddLog(Record(i)))
                std::this_thread::yield();
    });
    for (LONG round = 0; round < 20; ++round) {
        for (LONG i = 0; i < 150; ++i)
            ASSERT_TRUE(WaitFor([&] { return q.AddLog(Record(round * 1000 + i)) != 0; }));
        ASSERT_TRUE(q.Flush());
        std::lock_guard lk(log.m);
        std::set<LONG> written;
        for (auto& b : log.batches)
            written.insert(b.begin(), b.end());
        for (LONG i = 0; i < 150; ++i)
            ASSERT_TRUE(written.count(round * 1000 + i)) << "round " << round << " record " << i;
    }
    producer.stop = true;
    producer.thread.join();
    // What the producer queued last is written first: a batch of it filling up after the failures are
    // armed would take them instead of the flush's own write.
    ASSERT_TRUE(q.Flush());

    log.failuresLeft = 2; // the write and its retry fail
    ASSERT_TRUE(q.AddLog(Record(7)));
    EXPECT_FALSE(q.Flush());
    EXPECT_TRUE(q.Flush());
    q.Stop();
    EXPECT_TRUE(q.Flush()); // nothing queued, nothing to wait for
}

// A record waits for its batch at most MaxWaitMs (tick clock); alarm, login and logout records are
// written at once, with whatever is queued before them.
TEST(SysLogQueue, NoRecordWaitsLongAndAlarmsAndLoginsAreWrittenAtOnce) {
    win32::testing::ScopedClockReset clocks;
    win32::testing::FixTicks(1'000'000);
    BatchLog log;
    SysLogQueue q;
    q.SetWriter(Writer(&log));
    ASSERT_TRUE(q.Start());

    ASSERT_TRUE(q.AddLog(Record(1, LogMajorOperation, 65)));
    win32::testing::AdvanceTicks(SysLogQueue::MaxWaitMs);
    ASSERT_TRUE(WaitFor([&] { return log.Records() == 1; }));

    const struct {
        LONG major, sub;
    } prompt[] = {{LogMajorAlarm, 3},      {LogMajorAlarm, 1},       {LogMajorOperation, 80},
                  {LogMajorOperation, 81}, {LogMajorOperation, 112}, {LogMajorOperation, 113},
                  {LogMajorException, 34}};
    size_t expected = 1;
    for (const auto& c : prompt) {
        ASSERT_TRUE(q.AddLog(Record(10, LogMajorOperation, 66)));
        ASSERT_TRUE(q.AddLog(Record(11, c.major, c.sub)));
        expected += 2;
        ASSERT_TRUE(WaitFor([&] { return log.Records() == expected; })) << c.major << "/" << c.sub;
    }
    EXPECT_FALSE(SysLogQueue::IsPrompt(Record(0, LogMajorOperation, 66)));
    EXPECT_FALSE(SysLogQueue::IsPrompt(Record(0, LogMajorException, 35)));
    q.Stop();
}

TEST(SysLogQueue, AFullRingRefusesThe1025thRecord) {
    BatchLog log;
    log.gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    SysLogQueue q;
    q.SetWriter(Writer(&log));
    ASSERT_TRUE(q.Start());
    // The batch thread takes 99 and blocks on the write; then the ring fills.
    for (LONG i = 0; i < 99; ++i)
        ASSERT_TRUE(q.AddLog(Record(i)));
    ASSERT_TRUE(WaitFor([&] { return q.IsEmpty() != 0; }));
    for (LONG i = 0; i < 1024; ++i)
        ASSERT_TRUE(q.AddLog(Record(i)));
    EXPECT_EQ(q.AddLog(Record(5000)), 0);
    SetEvent(log.gate);
    q.Stop();
    EXPECT_EQ(log.Records(), 99u + 1024u);
    CloseHandle(log.gate);
}

TEST(MainWndMsgQueue, QueuedBeforeStartArePostedInOrderAndDroppedWithoutWindow) {
    FakeMainWnd wnd;
    MainWndMsgQueue q;
    q.SetSink(&wnd);
    for (DWORD i = 0; i < 5; ++i)
        ASSERT_TRUE(q.PostMsg(0x400 + i, i, -static_cast<LONG>(i)));
    ASSERT_TRUE(q.Start());
    ASSERT_TRUE(WaitFor([&] { return wnd.Count(0x404) == 1; }));
    {
        std::lock_guard lk(wnd.m);
        ASSERT_EQ(wnd.posted.size(), 5u);
        for (DWORD i = 0; i < 5; ++i) {
            EXPECT_EQ(wnd.posted[i].message, 0x400 + i);
            EXPECT_EQ(wnd.posted[i].lParam, -static_cast<LONG>(i));
        }
    }
    wnd.alive = false;
    ASSERT_TRUE(q.PostMsg(0x500, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return q.IsEmpty() != 0; }));
    q.Stop();
    EXPECT_EQ(wnd.Count(0x500), 0u);
}

TEST(MainWndMsgQueue, The1025thMessageIsRefusedWhileNothingPosts) {
    MainWndMsgQueue q;
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(q.PostMsg(1, 0, i));
    EXPECT_FALSE(q.PostMsg(1, 0, 1024));
}

} // namespace

#include "engine/gui_sink.h"

namespace {

// The test's window class and window go with it, however it ends: a repeat registers the class again.
struct TargetWindow {
    HWND hwnd = nullptr;
    ~TargetWindow() {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        UnregisterClass("EngineQueueTarget", nullptr);
    }
};

TEST(MainWndMsgQueue, PostsIntoADesktopWindowWhileItExists) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "EngineQueueTarget";
    ASSERT_TRUE(RegisterClass(&wc));
    TargetWindow window;
    window.hwnd = CreateWindowEx(0, "EngineQueueTarget", "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND target = window.hwnd;
    ASSERT_TRUE(target);
    GuiMainWndSink sink(target);
    MainWndMsgQueue q;
    q.SetSink(&sink);
    ASSERT_TRUE(q.PostMsg(0x482, 12, 3 << 16));
    ASSERT_TRUE(q.Start());
    MSG msg{};
    ASSERT_TRUE(WaitFor([&] { return PeekMessage(&msg, target, 0x482, 0x482, PM_REMOVE) != 0; }));
    EXPECT_EQ(msg.wParam, 12u);
    EXPECT_EQ(msg.lParam, 3 << 16);
    DestroyWindow(target);
    ASSERT_TRUE(q.PostMsg(0x483, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return q.IsEmpty() != 0; }));
    q.Stop();
}

} // namespace
