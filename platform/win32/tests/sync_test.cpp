/*
 * Checks the emulated Win32 synchronisation objects: events, mutexes, semaphores, critical
 * sections and thread handles, waited on singly and in groups. Small thread procedures play the
 * second party, taking a mutex, setting an event late or trying a section, and report back through
 * their exit codes. Named objects are tried within one process and then against child processes,
 * which are steered by single letters and answer with single letters. Because ownership belongs to
 * a thread, many checks depend on which thread makes the call and in what order.
 */
#include "child.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Sync, AutoResetEventReleasesOneWaiter) {
    HANDLE event = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    // The event starts set, and this successful wait resets it, so the next wait times out without
    // any ResetEvent.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Sync, WaitAnyReturnsLowestSignalledIndexAndWaitAllNeedsAll) {
    HANDLE events[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr),
                        CreateEvent(nullptr, TRUE, TRUE, nullptr)};
    // Only the second event is set, so its index is added to the result. Once both are set, the
    // lower index wins.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 10), WAIT_TIMEOUT);
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    for (HANDLE h : events) {
        CloseHandle(h);
    }
}

// Returns while still owning the mutex, which is what makes it abandoned. The 7 lets the caller
// recognise the exit code.
static DWORD WINAPI TakeMutexAndExit(LPVOID mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 7;
}

TEST(Sync, ThreadHandleIsWaitableAndMutexOfEndedOwnerIsAbandoned) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, TakeMutexAndExit, mutex, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT); // still suspended
    // ResumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    // An abandoned wait still hands over ownership. With the recursive wait after it the mutex is
    // held twice, so two releases succeed and the third fails.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // recursive
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    CloseHandle(thread);
    CloseHandle(mutex);
}

namespace {

// Argument for SetEventLater. It lives on the test's stack, so the test must wait for the thread
// before returning.
struct SetLater {
    HANDLE event;
    DWORD delayMs;
};

DWORD WINAPI SetEventLater(LPVOID raw) {
    auto* job = static_cast<SetLater*>(raw);
    Sleep(job->delayMs);
    SetEvent(job->event);
    return 0;
}

// Takes the mutex before waiting for the go event, so the mutex stays unavailable to others until
// the test sets that event.
DWORD WINAPI HoldMutexUntilEvent(LPVOID raw) {
    auto* handles = static_cast<HANDLE*>(raw); // mutex, go event
    WaitForSingleObject(handles[0], INFINITE);
    WaitForSingleObject(handles[1], INFINITE);
    ReleaseMutex(handles[0]);
    return 0;
}

// Waits before closing, so that thread arguments on the caller's stack are no longer in use
// afterwards. A failed ASSERT leaves only this helper; the calling test carries on.
void Finish(HANDLE thread) {
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

} // namespace

TEST(Sync, TimedWaitEndsOnSignalFromAnotherThreadAndTimesOutOtherwise) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    SetLater job{event, 20};
    HANDLE thread = CreateThread(nullptr, 0, SetEventLater, &job, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0); // manual reset stays set
    Finish(thread);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

TEST(Sync, WaitAllTakesNothingUntilEveryObjectIsReady) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEvent = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    HANDLE args[2] = {mutex, go};
    HANDLE holder = CreateThread(nullptr, 0, HoldMutexUntilEvent, args, 0, nullptr);
    // This thread may get the mutex before the holder has started. It then gives it back and
    // sleeps briefly, and the loop ends with the first wait that times out, which means the holder
    // owns it.
    while (WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0) { // until the holder has it
        ReleaseMutex(mutex);
        Sleep(1);
    }
    HANDLE both[2] = {autoEvent, mutex};
    // The event is ready but the mutex is not. The failed wait must leave the event set; the check
    // after it then consumes the event, which is why it is set again before the second attempt.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0) << "wait-all consumed the event";
    SetEvent(autoEvent);
    SetEvent(go);
    // Succeeds once the holder has seen `go` and released the mutex. It takes both objects
    // together: the event is reset and this thread owns the mutex.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    Finish(holder);

    // Wait-all refuses the same handle twice. Wait-any accepts duplicates, as the semaphore test
    // shows.
    HANDLE twice[2] = {autoEvent, autoEvent};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Wait-any: exit event plus data event, as the worker loops use them.
    HANDLE exitAndData[2] = {go, autoEvent};
    // `go` is manual reset and still set from above, while the auto-reset event was consumed, so
    // index 0 is the answer.
    EXPECT_EQ(WaitForMultipleObjects(2, exitAndData, FALSE, 20000), WAIT_OBJECT_0);
    for (HANDLE h : {mutex, go, autoEvent}) {
        CloseHandle(h);
    }
}

TEST(Sync, SemaphoreCountsAndRefusesToExceedItsMaximum) {
    EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    HANDLE sem = CreateSemaphore(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 10), WAIT_TIMEOUT);
    LONG previous = -1;
    // The count goes from 0 to 2, the maximum, and the old value 0 is reported. One more would
    // make 3, so that call is refused and the count stays at 2.
    EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    HANDLE pair[2] = {sem, sem};
    // Listing the semaphore twice still takes one unit: the count drops from 2 to 1, the next wait
    // takes the last unit, and the one after finds none.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    CloseHandle(sem);
}

namespace {
DWORD WINAPI TryEnter(LPVOID section) {
    auto* cs = static_cast<LPCRITICAL_SECTION>(section);
    if (!TryEnterCriticalSection(cs)) {
        return 0;
    }
    LeaveCriticalSection(cs);
    return 1;
}
// The attempt has to come from another thread, as the owner could simply enter again. Returns 1 if
// the section was free and 0 if it was held; the initial 2 matches neither answer.
DWORD TryFromOtherThread(CRITICAL_SECTION* section) {
    HANDLE thread = CreateThread(nullptr, 0, TryEnter, section, 0, nullptr);
    WaitForSingleObject(thread, 20000);
    DWORD code = 2;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}
} // namespace

TEST(Sync, CriticalSectionIsRecursiveForItsOwnerOnly) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_EQ(section.RecursionCount, 2);
    EXPECT_EQ(TryFromOtherThread(&section), 0u);
    // Two entries need two leaves: after the first the section is still held and the other thread
    // is refused.
    LeaveCriticalSection(&section);
    EXPECT_EQ(TryFromOtherThread(&section), 0u);
    LeaveCriticalSection(&section);
    EXPECT_EQ(TryFromOtherThread(&section), 1u);
    DeleteCriticalSection(&section);
}

namespace {
// Asks for initial ownership, which is granted only to the thread that really creates the mutex.
// The error is saved before CloseHandle, which could overwrite it, and handed back as the exit
// code.
DWORD WINAPI CreateOwnedMutex(LPVOID name) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, static_cast<LPCSTR>(name));
    const DWORD error = GetLastError();
    CloseHandle(mutex);
    return error;
}
DWORD WINAPI NeverRuns(LPVOID flag) {
    *static_cast<bool*>(flag) = true;
    return 0;
}
} // namespace

TEST(Sync, SecondCreatorOfANamedMutexGetsItWithoutOwnership) {
    w32test::ScopedHome home;
    HANDLE first = CreateMutex(nullptr, FALSE, "QueryLog");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE thread = CreateThread(nullptr, 0, CreateOwnedMutex, const_cast<char*>("QueryLog"), 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD error = 0;
    GetExitCodeThread(thread, &error);
    EXPECT_EQ(error, DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(thread);
    // The second creator did not take it, so its thread ending did not abandon it.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_FALSE(ReleaseMutex(first));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    EXPECT_EQ(CreateEvent(nullptr, FALSE, FALSE, "QueryLog"), nullptr); // one namespace for all kinds
    HANDLE opened = OpenMutex(SYNCHRONIZE, FALSE, "QueryLog");
    EXPECT_NE(opened, nullptr);
    CloseHandle(opened);
    CloseHandle(first);
    // The name disappears with the last open handle, so it can no longer be found.
    EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "QueryLog"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Sync, TerminatingASuspendedThreadNeverRunsIt) {
    bool ran = false;
    HANDLE thread = CreateThread(nullptr, 0, NeverRuns, &ran, CREATE_SUSPENDED, nullptr);
    // The thread was never resumed, so its procedure must not have touched the flag, yet its
    // handle becomes signalled and carries the exit code given here.
    EXPECT_TRUE(TerminateThread(thread, 5));
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(ran);
    CloseHandle(thread);
}

// The expected dialogue: the child first reports C for created or E for already existing. After
// that p tries the mutex and yields T while it is held here, w waits and yields 0 on success, r
// releases and yields R, and x ends the child.
TEST(Sync, NamedMutexIsSharedWithAnotherProcessOfTheSameProgramFolder) {
    w32test::ScopedHome home;
    HANDLE mutex = CreateMutex(nullptr, TRUE, "tavo3000");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    {
        w32test::Child child({"mutex", "tavo3000"});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.Read(), 'E'); // already exists, and not owned by the child
        child.Send('p');
        EXPECT_EQ(child.Read(), 'T');
        EXPECT_TRUE(ReleaseMutex(mutex));
        child.Send('w');
        EXPECT_EQ(child.Read(), '0');
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); // the child holds it now
        child.Send('r');
        EXPECT_EQ(child.Read(), 'R');
        EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_OBJECT_0);
        // The order in which the child starts waiting and this thread releases is not fixed, but
        // either way the child gets the mutex normally and not as abandoned.
        child.Send('w');                  // the child waits while we hold it...
        EXPECT_TRUE(ReleaseMutex(mutex)); // ...and gets it cleanly
        EXPECT_EQ(child.Read(), '0');
        child.Send('x'); // ends while holding it
        EXPECT_EQ(child.Wait(), 0);
    }
    // The child ended without releasing, so ownership passes to this process with the abandoned
    // result, across the process boundary.
    EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    {
        // Another program folder has its own names.
        w32test::ScopedHome other;
        w32test::Child child({"mutex", "tavo3000"});
        EXPECT_EQ(child.Read(), 'C');
    }
    CloseHandle(mutex);
    // Back in the first folder: this process has closed its handle and the earlier child has gone,
    // so the new child creates the name afresh.
    w32test::Child child({"mutex", "tavo3000"});
    EXPECT_EQ(child.Read(), 'C'); // nobody has it open any more

    // OpenMutex finds a mutex that only another process has.
    EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "DiskManage"), nullptr);
    w32test::Child creator({"mutex", "DiskManage"});
    ASSERT_EQ(creator.Read(), 'C');
    HANDLE opened = OpenMutex(SYNCHRONIZE, FALSE, "DiskManage");
    ASSERT_NE(opened, nullptr);
    // The timeout shows that the creating child also owns the mutex. It becomes available here
    // only after the child has been told to release it.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    creator.Send('r');
    EXPECT_EQ(creator.Read(), 'R');
    EXPECT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(opened));
    CloseHandle(opened);
}

TEST(Sync, CriticalSectionWithASpinCountStillExcludes) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    // A plain long, so a failure to exclude would probably lose increments: three threads of 20000
    // rounds must give exactly 60000.
    long counter = 0; // guarded by cs only
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs); // still recursive for its owner
            ++counter;
            LeaveCriticalSection(&cs);
            LeaveCriticalSection(&cs);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    // Nested entries were matched by as many leaves, so the recursion count is back at zero.
    EXPECT_EQ(cs.RecursionCount, 0);
    DeleteCriticalSection(&cs);
}

TEST(Threads, LiveCountFollowsThreadsUntilTheyReturn) {
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const LONG before = win32::testing::LiveThreadCount();
    HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(e), INFINITE); },
        release, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Bounds are used rather than equality because the count covers the whole process, where
    // threads from elsewhere may start or end meanwhile.
    EXPECT_GE(win32::testing::LiveThreadCount(), before + 1);
    SetEvent(release);
    WaitForSingleObject(t, INFINITE);
    // The handle may be signalled slightly before the count drops, so this allows up to 1000
    // pauses of 5 ms before the final check.
    for (int i = 0; i < 1000 && win32::testing::LiveThreadCount() > before; ++i)
        Sleep(5);
    EXPECT_LE(win32::testing::LiveThreadCount(), before);
    CloseHandle(t);
    CloseHandle(release);
}
