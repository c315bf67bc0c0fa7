// The system-log queue and the main-window message queue.
#include "fakes.h"

#include <gtest/gtest.h>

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

TEST(SysLogQueue, BatchesOf99FlushAndStopLoseNothing) {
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
    q.Flush();
    ASSERT_TRUE(WaitFor([&] { return log.Records() == 100; }));
    q.Flush(); // an empty batch is written with count 0
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lk(log.m);
        return log.batches.size() == 3 && log.batches[2].empty();
    }));

    // Records still queued at Stop are written, none dropped; a failed write is tried again.
    log.failuresLeft = 1;
    for (LONG i = 1000; i < 1150; ++i)
        ASSERT_TRUE(q.AddLog(Record(i)));
    q.Stop();
    EXPECT_EQ(log.Records(), 250u);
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
