/*
 * Checks the date and time classes, runtime class information, the lock classes and the thread
 * class. The time tests fix the time zone first, so that local fields and second counts agree on
 * any machine. The thread tests start workers and message-loop threads and follow them through
 * events and duplicated handles, because a thread object that deletes itself may be gone as soon
 * as its thread runs. Globals carry results out of such objects and are set before the thread
 * starts.
 */
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class TimeTest : public ::testing::Test {
protected:
    // CTime works in local time; with UTC its second counts are fixed numbers. tzset makes the C
    // library read the changed variable.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(TimeTest, OleDateFieldsArithmeticAndStoredForm) {
    COleDateTime t(2026, 12, 12, 14, 5, 30);
    ASSERT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_DOUBLE_EQ(std::floor(t.m_dt), 46368.0); // days since 1899-12-30
    EXPECT_EQ(t.GetDayOfWeek(), 7);                // a Saturday
    EXPECT_EQ(t.GetDayOfYear(), 346);
    EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-12-12 14:05:30");

    // 14:05:30 plus ten hours is 00:05:30 on the next day, so the day has to carry over.
    const COleDateTime later = t + COleDateTimeSpan(0, 10, 0, 0);
    EXPECT_EQ(later.GetDay(), 13);
    EXPECT_EQ(later.GetHour(), 0);
    EXPECT_NEAR((later - t).GetTotalHours(), 10.0, 1e-9);
    EXPECT_TRUE(t < later);

    // Before day 0 the fraction is a positive time of day: 1899-12-29 06:00 is -1.25.
    COleDateTime early(1899, 12, 29, 6, 0, 0);
    EXPECT_DOUBLE_EQ(early.m_dt, -1.25);
    // 18:00 on that day is stored as -1.75, a smaller number than -1.25 although it is later, so
    // comparing the raw values would give the wrong order.
    EXPECT_TRUE(early < COleDateTime(1899, 12, 29, 18, 0, 0));
    EXPECT_EQ((early + COleDateTimeSpan(0, 12, 0, 0)).GetHour(), 18);

    // A day missing in a common year, a month past 12, a year below 100 and an hour past 23. Each
    // makes SetDateTime return 1 and leaves the value invalid, with -1 for its fields.
    struct Invalid {
        int y, m, d, h, mi, s;
    } invalid[] = {
        {2026, 2, 29, 0, 0, 0}, {2026, 13, 1, 0, 0, 0}, {99, 1, 1, 0, 0, 0}, {2026, 1, 1, 24, 0, 0}};
    for (const Invalid& c : invalid) {
        COleDateTime bad;
        EXPECT_EQ(bad.SetDateTime(c.y, c.m, c.d, c.h, c.mi, c.s), 1);
        EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(bad.GetYear(), -1);
    }

    COleDateTime parsed;
    EXPECT_TRUE(parsed.ParseDateTime("2024-02-29 23:59:58"));
    EXPECT_EQ(parsed.GetSecond(), 58);
    EXPECT_FALSE(parsed.ParseDateTime("2024-02-30"));
    // A failed parse does not keep the earlier good value.
    EXPECT_EQ(parsed.GetStatus(), COleDateTime::invalid);

    BYTE bytes[12];
    t.ToStoredBytes(bytes);
    const COleDateTime back = COleDateTime::FromStoredBytes(bytes);
    EXPECT_EQ(back, t);
    BYTE nullBytes[12];
    COleDateTime none;
    // The stored form has to carry the status as well as the date, or a null value could not come
    // back as null.
    none.SetStatus(COleDateTime::null);
    none.ToStoredBytes(nullBytes);
    EXPECT_EQ(COleDateTime::FromStoredBytes(nullBytes).GetStatus(), COleDateTime::null);
}

TEST_F(TimeTest, CTimeLocalFieldsSpansAndConversions) {
    const CTime t(2026, 12, 12, 14, 5, 30);
    // 20799 days after 1970-01-01 are 1797033600 seconds, and 14:05:30 adds 50730.
    EXPECT_EQ(t.GetTime(), 1797084330);
    EXPECT_EQ(t.GetDayOfWeek(), 7);
    EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2026-12-12 14:05:30");
    const CTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ((t + span).GetDay(), 13);
    // 86400 + 7200 + 180 + 4.
    EXPECT_EQ(((t + span) - t).GetTotalSeconds(), 93784);
    EXPECT_STREQ(span.Format("%D %H:%M:%S"), "1 02:03:04");

    SYSTEMTIME st;
    ASSERT_TRUE(t.GetAsSystemTime(st));
    const COleDateTime ole(st);
    __time64_t seconds = 0;
    ASSERT_TRUE(ole.GetAsTime(seconds));
    EXPECT_EQ(seconds, t.GetTime());
    EXPECT_EQ(COleDateTime(t.GetTime()), ole);
}

// Runtime classes

class CShape : public CObject {
    DECLARE_DYNCREATE(CShape)
};
IMPLEMENT_DYNCREATE(CShape, CObject)
class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};
// Names CShape as the base, which builds the chain that IsKindOf walks from CCircle up to CObject,
// and supplies the factory behind CreateObject.
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClass, KindsFactoriesAndNames) {
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_NE(DYNAMIC_DOWNCAST(CCircle, made), nullptr);
    // CreateObject hands over a new object, which the caller has to delete.
    delete made;
    CShape shape;
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, &shape), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_TRUE(RUNTIME_CLASS(CWnd)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
}

// Locks

TEST(Locks, SingleAndMultiLock) {
    CMutex mutex;
    // Starts unset and is reset by hand, so a wait that succeeds does not clear it.
    CEvent event(FALSE, TRUE);
    {
        CSingleLock lock(&mutex, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        struct Probe {
            CMutex* mutex;
            // Starts as true, so the check below passes only if the other thread really tried the
            // lock and was refused.
            std::atomic<bool> got{true};
        } probe{&mutex};
        // The attempt needs a second thread: a mutex can be locked again by the thread that holds
        // it.
        HANDLE other = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* probe = static_cast<Probe*>(p);
                CSingleLock inner(probe->mutex);
                probe->got = inner.Lock(0);
                return 0;
            },
            &probe, 0, nullptr);
        // probe lives on this stack, so the thread must have ended before the block is left, and
        // before its result is read.
        ASSERT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
        CloseHandle(other);
        EXPECT_FALSE(probe.got.load()); // held by this thread
    }
    CSyncObject* objects[] = {&mutex, &event};
    CMultiLock multi(objects, 2);
    // With FALSE one free object is enough, and the result is WAIT_OBJECT_0 plus its index, here 0
    // for the mutex. With TRUE both must be free.
    EXPECT_EQ(multi.Lock(0, FALSE), WAIT_OBJECT_0); // the free mutex
    EXPECT_EQ(multi.Lock(0, TRUE), WAIT_TIMEOUT);   // the event is not set
    event.SetEvent();
    EXPECT_EQ(multi.Lock(1000, TRUE), WAIT_OBJECT_0);
    multi.Unlock();

    CCriticalSection section;
    CSingleLock sectionLock(&section, TRUE);
    EXPECT_TRUE(sectionLock.IsLocked());
}

// Threads

UINT WorkerProc(LPVOID param) {
    SetEvent(static_cast<HANDLE>(param));
    return 42;
}

TEST(WinThread, SuspendedStartAndAutoDelete) {
    HANDLE ran = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CWinThread* thread = AfxBeginThread(WorkerProc, ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->m_hThread, nullptr);
    EXPECT_NE(thread->m_nThreadID, 0u);
    // Must be set while the thread is still suspended. Once it runs it could finish and delete the
    // object, and the waits on m_hThread below would use freed memory.
    thread->m_bAutoDelete = FALSE;
    EXPECT_EQ(WaitForSingleObject(ran, 50), WAIT_TIMEOUT); // suspended: it cannot have run
    thread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
    EXPECT_EQ(code, 42u);
    delete thread;

    // With auto-delete (the default) the thread frees its object; the sanitizer's leak check at
    // exit would report it otherwise.
    ResetEvent(ran);
    CWinThread* worker = AfxBeginThread(WorkerProc, ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(worker, nullptr);
    HANDLE handle = nullptr;
    // The object and its handle go away with the thread, so the test waits on a handle of its own,
    // made before the thread is resumed.
    ASSERT_TRUE(
        DuplicateHandle(nullptr, worker->m_hThread, nullptr, &handle, 0, FALSE, DUPLICATE_SAME_ACCESS));
    worker->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ran, 0), WAIT_OBJECT_0);
    CloseHandle(handle);
    CloseHandle(ran);
}

// A user-interface thread: handles a thread message through its map, then quits.
std::atomic<int> g_uiThreadMessages{0};
HANDLE g_uiThreadGone = nullptr;

// InitInstance posts a message to its own queue, the loop hands it to OnPing, and OnPing posts
// quit with 6. ExitInstance turns that into an exit code of 6 + 1 = 7. The destructor sets the
// event that tells the test the object is gone.
class CUiThread : public CWinThread {
    DECLARE_DYNCREATE(CUiThread)
public:
    ~CUiThread() override { SetEvent(g_uiThreadGone); }
    BOOL InitInstance() override {
        PostThreadMessage(WM_USER + 1, 5, 0);
        // FALSE here would end the thread without entering its message loop.
        return TRUE;
    }
    int ExitInstance() override { return CWinThread::ExitInstance() + 1; }

protected:
    void OnPing(WPARAM w, LPARAM) {
        g_uiThreadMessages += static_cast<int>(w);
        PostQuitMessage(6);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)
BEGIN_MESSAGE_MAP(CUiThread, CWinThread)
ON_THREAD_MESSAGE(WM_USER + 1, OnPing)
END_MESSAGE_MAP()

TEST(WinThread, UserInterfaceThreadRunsItsLoopAndDeletesItself) {
    g_uiThreadMessages = 0; // this run's thread's messages only
    // Created before the thread, whose destructor signals it.
    g_uiThreadGone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CWinThread* thread =
        AfxBeginThread(RUNTIME_CLASS(CUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    HANDLE handle = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(nullptr, thread->m_hThread, nullptr, &handle, 0, FALSE, DUPLICATE_SAME_ACCESS));
    thread->ResumeThread(); // the object belongs to the thread from here on
    ASSERT_EQ(WaitForSingleObject(g_uiThreadGone, 10000), WAIT_OBJECT_0);
    // The object is deleted while its thread is still finishing, so the thread's end is awaited
    // separately before the exit code is read.
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(handle, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(g_uiThreadMessages.load(), 5);
    CloseHandle(handle);
    CloseHandle(g_uiThreadGone);
}

// A thread whose queue never runs dry: a message that is not idle input re-posts itself, as timers
// that are always due do. The one idle message posted beside it still gets its idle step.
std::atomic<LONG> g_idleStep{-1};
HANDLE g_busyThreadGone = nullptr;
constexpr UINT kBusy = WM_USER + 2;
constexpr UINT kInput = WM_USER + 3;

class CBusyThread : public CWinThread {
    DECLARE_DYNCREATE(CBusyThread)
public:
    ~CBusyThread() override { SetEvent(g_busyThreadGone); }
    BOOL InitInstance() override {
        PostThreadMessage(kBusy, 0, 0);
        PostThreadMessage(kInput, 0, 0);
        return TRUE;
    }
    // kBusy must not count as a reason to idle, or the re-posted message would itself bring on the
    // idle step and the test would prove nothing. kInput is left to the base class.
    BOOL IsIdleMessage(MSG* msg) override { return msg->message != kBusy && CWinThread::IsIdleMessage(msg); }
    // Records which idle step this is, stops the re-posting and ends the loop. FALSE asks for no
    // further idle steps.
    BOOL OnIdle(LONG count) override {
        g_idleStep = count;
        m_idled = true;
        PostQuitMessage(0);
        return FALSE;
    }

protected:
    // Touched by the thread's own handlers alone, so it needs no lock.
    bool m_idled = false;
    // Busy until the idle step: the quit message comes only after the posted ones.
    void OnBusy(WPARAM, LPARAM) {
        if (!m_idled)
            PostThreadMessage(kBusy, 0, 0);
    }
    void OnInput(WPARAM, LPARAM) {}
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CBusyThread, CWinThread)
BEGIN_MESSAGE_MAP(CBusyThread, CWinThread)
ON_THREAD_MESSAGE(kBusy, OnBusy)
ON_THREAD_MESSAGE(kInput, OnInput)
END_MESSAGE_MAP()

TEST(WinThread, IdleStepRunsWhileTheQueueNeverRunsDry) {
    g_idleStep = -1; // not yet idled in this run
    g_busyThreadGone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CBusyThread));
    ASSERT_NE(thread, nullptr);
    // Without an idle step the thread would re-post forever and this wait would run into its
    // limit.
    ASSERT_EQ(WaitForSingleObject(g_busyThreadGone, 10000), WAIT_OBJECT_0);
    // Idle steps count from 0, so this was the first; -1 would mean that none ran.
    EXPECT_EQ(g_idleStep.load(), 0);
    CloseHandle(g_busyThreadGone);
}

} // namespace
