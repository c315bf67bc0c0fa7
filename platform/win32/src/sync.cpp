/*
 * Implements Win32 threads, events, mutexes, semaphores, critical sections and interlocked
 * operations on top of the C++ standard library. Handles resolve to shared objects, and a wait
 * collects those objects and passes them to WaitObjects, while the signalling calls change an
 * object's state under DispatcherLock and then wake its waiters. A separate lock, NamesLock,
 * covers the table through which events and semaphores are created or opened by name. Threads run
 * through RunThread, which holds a suspended thread back, catches the exception that ExitThread
 * throws, abandons mutexes still owned and only then marks the thread finished. Critical sections
 * and interlocked calls stand apart and use neither handles nor DispatcherLock.
 */
#include "platform/win32/sync.h"
#include "platform/win32/error.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/sync_internal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace win32;

namespace {

thread_local DWORD t_lastError = 0;

// Starts above 0 because 0 has a meaning of its own: "no id yet" in t_threadId and "unowned" in
// MutexObject. The first thread to ask gets 1000, the next 1001.
std::atomic<DWORD> g_nextThreadId{1000};
std::atomic<LONG> g_liveThreads{0};
thread_local DWORD t_threadId = 0;

// Holds weak pointers, so a name alone does not keep its object alive. The map is never destroyed,
// which lets detached threads still use it while the process exits. Callers hold NamesLock.
std::map<std::string, std::weak_ptr<KernelObject>>& Names() {
    static auto* names = new std::map<std::string, std::weak_ptr<KernelObject>>;
    return *names;
}

// ---- events ----
class EventObject : public Waitable {
public:
    EventObject(bool manual, bool state) : manual_(manual), state_(state) {}
    bool IsSignaled(DWORD) const override { return state_; }
    bool Acquire(DWORD) override {
        // An auto-reset event is used up by the wait that acquires it, so one Set(true) lets one
        // wait through. A manual-reset event stays signalled until Set(false).
        if (!manual_) {
            state_ = false;
        }
        return false;
    }
    void Set(bool state) {
        // The state is stored before waiters are woken, so that they find the event signalled when
        // they check it. With nobody waiting, it simply stays set for a later wait.
        state_ = state;
        if (state) {
            WakeWaiters();
        }
    }
    bool manual_;
    bool state_;
};

// ---- semaphores ----
class SemaphoreObject : public Waitable {
public:
    SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool IsSignaled(DWORD) const override { return count_ > 0; }
    bool Acquire(DWORD) override {
        // Relies on IsSignaled having been true under the same hold of DispatcherLock; otherwise
        // the count would drop below zero.
        --count_;
        return false;
    }
    LONG count_;
    LONG maximum_;
};

// ---- threads ----
struct ThreadExit {
    DWORD code;
};

// State shared between a running thread, its handles and its waiters. Once finished_ is true it is
// never set back, so a wait on an ended thread can succeed at any later time.
class ThreadObject : public Waitable {
public:
    bool IsSignaled(DWORD) const override { return finished_; }
    DWORD id_ = 0;
    bool finished_ = false;
    // Reads STILL_ACTIVE until the thread finishes, or until TerminateThread cancels it before its
    // start.
    DWORD exitCode_ = STILL_ACTIVE;
    // The thread may begin its routine only when this is 0. Once it has reached 0 it stays there,
    // since SuspendThread refuses to raise it from 0.
    DWORD suspendCount_ = 0;
    bool cancelled_ = false; // terminated before it ever ran
    int priority_ = THREAD_PRIORITY_NORMAL;
    std::condition_variable resumed_;
};

// Set by RunThread, so it is empty on threads that were not started by CreateThread, such as the
// main thread.
thread_local std::shared_ptr<ThreadObject> t_self;

template <class T> std::shared_ptr<T> LookupTyped(HANDLE handle) {
    auto object = Lookup<T>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

// Creates an object or, if the name is taken, returns a new handle to the existing one. Callers
// tell the two apart by the last error: ERROR_SUCCESS for a new object, ERROR_ALREADY_EXISTS for a
// shared one. Null and empty names give an unnamed object that never enters the table.
template <class T, class Make> HANDLE CreateNamed(LPCSTR name, Make make) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(make());
    }
    // Held from the lookup to the registration, so two threads creating the same name cannot both
    // find it free and end up with separate objects.
    std::lock_guard<std::mutex> guard(NamesLock());
    if (auto existing = FindNamed(name)) {
        // Events, semaphores and other named objects share one name space, so a name may already
        // belong to another type.
        if (!std::dynamic_pointer_cast<T>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE handle = InsertHandle(existing);
        // Set after InsertHandle, so that nothing done there can replace the code the caller has
        // to test.
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    std::shared_ptr<T> object = make();
    RegisterNamed(name, object);
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(object);
}

template <class T> HANDLE OpenNamed(LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(NamesLock());
    if (auto existing = std::dynamic_pointer_cast<T>(FindNamed(name))) {
        return InsertHandle(existing);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

} // namespace

// ---- mutexes (declared in sync_internal.h so that named ones can be extended) ----
namespace win32 {

std::mutex& NamesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Gives null both for an unknown name and for one whose object is gone. It takes no lock itself,
// so the caller must hold NamesLock, as for RegisterNamed.
std::shared_ptr<KernelObject> FindNamed(const std::string& name) {
    auto it = Names().find(name);
    return it == Names().end() ? nullptr : it->second.lock();
}

void RegisterNamed(const std::string& name, const std::shared_ptr<KernelObject>& object) {
    auto& names = Names();
    // Drop names whose objects are gone so that the table does not grow with every short-lived name.
    for (auto it = names.begin(); it != names.end();) {
        it = it->second.expired() ? names.erase(it) : std::next(it);
    }
    names[name] = object;
}

thread_local OwnedMutexes t_ownedMutexes;

// RunThread empties the list before its thread ends, so this does its work for threads not started
// by CreateThread that have taken a mutex. The id saved by Acquire is used to match the owner.
OwnedMutexes::~OwnedMutexes() {
    // The thread ends: every mutex it still owns becomes abandoned and goes to the next waiter.
    std::lock_guard<std::mutex> lock(DispatcherLock());
    for (auto& weak : mutexes) {
        if (auto mutex = weak.lock()) {
            mutex->AbandonBy(threadId);
        }
    }
}

// The owner itself sees the mutex as free, which is what lets it wait again without blocking.
bool MutexObject::IsSignaled(DWORD tid) const {
    return owner_ == 0 || owner_ == tid;
}

// Must run on the thread that tid names, because the mutex is entered in that thread's own list.
// The result is true when the previous owner ended while holding the mutex.
bool MutexObject::Acquire(DWORD tid) {
    if (owner_ == tid) {
        // A repeated acquisition only counts up and adds no second list entry. Three acquisitions
        // give a recursion of 3, and only the third Release frees the mutex.
        ++recursion_;
        return false;
    }
    owner_ = tid;
    recursion_ = 1;
    t_ownedMutexes.threadId = tid;
    t_ownedMutexes.mutexes.push_back(std::static_pointer_cast<MutexObject>(shared_from_this()));
    const bool abandoned = abandoned_;
    // Cleared here so that only the first owner after the abandonment is told of it.
    abandoned_ = false;
    return abandoned;
}

// Returns false and changes nothing when tid is not the owner; ReleaseMutex turns that into
// ERROR_NOT_OWNER.
bool MutexObject::Release(DWORD tid) {
    if (owner_ != tid || recursion_ == 0) {
        return false;
    }
    if (--recursion_ == 0) {
        owner_ = 0;
        // Works on the calling thread's list, which is the right one because the check above lets
        // only the owner get this far.
        ForgetOwned();
        OnFreed(false);
        WakeWaiters();
    }
    return true;
}

// Frees the mutex whatever its recursion count. It leaves the owner's list alone, since both
// callers are looping over that list; RunThread clears it afterwards.
void MutexObject::AbandonBy(DWORD tid) {
    if (owner_ == tid) {
        owner_ = 0;
        recursion_ = 0;
        abandoned_ = true;
        OnFreed(true);
        WakeWaiters();
    }
}

void MutexObject::ForgetOwned() {
    // Also drops entries of mutexes destroyed while owned.
    auto& list = t_ownedMutexes.mutexes;
    for (auto it = list.begin(); it != list.end();) {
        auto mutex = it->lock();
        it = (mutex == nullptr || mutex.get() == this) ? list.erase(it) : std::next(it);
    }
}

} // namespace win32

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD code) {
    t_lastError = code;
}

// Numbers a thread on its first call. Threads from CreateThread already have the id their creator
// drew, because RunThread stores it before anything else.
DWORD GetCurrentThreadId() {
    if (t_threadId == 0) {
        t_threadId = g_nextThreadId.fetch_add(1);
    }
    return t_threadId;
}

// A pseudo-handle that stands for whichever thread uses it. Resolve recognises it and does not
// look it up in the handle table.
HANDLE GetCurrentThread() {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

static std::shared_ptr<KernelObject> Resolve(HANDLE handle) {
    if (handle == GetCurrentThread()) {
        if (t_self) {
            return t_self;
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return LookupHandle(handle);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The process arguments, access and inheritance are ignored. Duplicating the pseudo-handle of the
// current thread yields an ordinary handle to that thread, which other threads can then use.
BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD options) {
    auto object = Resolve(source);
    if (!object || target == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = InsertHandle(object);
    if (options & DUPLICATE_CLOSE_SOURCE) {
        RemoveHandle(source);
    }
    return TRUE;
}

// ---- threads ----

static void RunThread(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
    t_threadId = self->id_;
    t_self = self;
    {
        std::unique_lock<std::mutex> lock(DispatcherLock());
        // A thread created suspended waits here, before any of its routine has run. ResumeThread
        // and TerminateThread both end the wait by bringing the count to 0.
        self->resumed_.wait(lock, [&] { return self->suspendCount_ == 0; });
    }
    // For a cancelled thread this is the code given to TerminateThread. No lock is needed, because
    // with the count at 0 neither cancelled_ nor exitCode_ can be changed by another thread.
    DWORD code = self->exitCode_;
    if (!self->cancelled_) {
        try {
            code = start(parameter);
        } catch (const ThreadExit& exit) {
            code = exit.code;
        }
    }
    // Mutexes still owned are abandoned before the handle is signalled, as on Windows.
    {
        std::lock_guard<std::mutex> lock(DispatcherLock());
        for (auto& weak : t_ownedMutexes.mutexes) {
            if (auto mutex = weak.lock()) {
                mutex->AbandonBy(self->id_);
            }
        }
        // Emptied so that the destructor of the thread-local list finds nothing left to abandon.
        t_ownedMutexes.mutexes.clear();
        // Code and flag change under one hold of the lock, so whoever sees the thread finished
        // also reads its final exit code.
        self->exitCode_ = code;
        self->finished_ = true;
        self->WakeWaiters();
    }
    t_self.reset();
    --g_liveThreads;
}

// The count falls only after the thread has been marked finished, so a wait on its handle can
// return shortly before the number drops.
LONG win32::testing::LiveThreadCount() {
    return g_liveThreads.load();
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto self = std::make_shared<ThreadObject>();
    self->id_ = g_nextThreadId.fetch_add(1);
    self->suspendCount_ = (flags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE handle = InsertHandle(self);
    // Counted before the thread starts, because a short thread could otherwise finish and
    // decrement first, taking the count below zero.
    ++g_liveThreads;
    try {
        // The thread gets its own reference to the object, so closing the handle does not destroy
        // the state of a running thread.
        std::thread(RunThread, self, start, parameter).detach();
    } catch (const std::system_error&) {
        --g_liveThreads;
        RemoveHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) {
        *threadId = self->id_;
    }
    return handle;
}

namespace {
struct BeginThreadArgs {
    unsigned(WINAPI* start)(void*);
    void* parameter;
};
DWORD WINAPI BeginThreadTrampoline(LPVOID raw) {
    BeginThreadArgs args = *static_cast<BeginThreadArgs*>(raw);
    // Freed before the routine runs: _endthreadex leaves the routine by an exception, which would
    // skip any cleanup placed after the call.
    delete static_cast<BeginThreadArgs*>(raw);
    return args.start(args.parameter);
}
} // namespace

uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start)(void*), void* parameter, unsigned flags,
                         unsigned* threadId) {
    // On the heap because the new thread may read it after this function has returned. The
    // trampoline takes over ownership, except when CreateThread fails and it is deleted below.
    auto* args = new BeginThreadArgs{start, parameter};
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, BeginThreadTrampoline, args, flags, &id);
    if (handle == nullptr) {
        delete args;
        return 0;
    }
    if (threadId != nullptr) {
        *threadId = id;
    }
    return reinterpret_cast<uintptr_t>(handle);
}

void _endthreadex(unsigned exitCode) {
    ExitThread(exitCode);
}

// Unwinds the stack up to RunThread, so destructors of the frames in between run. The thread
// routine has to let this exception pass.
void ExitThread(DWORD exitCode) {
    throw ThreadExit{exitCode};
}

// Returns the count from before the call. A thread created suspended and suspended once more has a
// count of 2: the first call returns 2, the second returns 1 and starts it.
DWORD ResumeThread(HANDLE thread) {
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    if (!self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    const DWORD previous = self->suspendCount_;
    if (previous > 0 && --self->suspendCount_ == 0) {
        self->resumed_.notify_all();
    }
    return previous;
}

DWORD SuspendThread(HANDLE thread) {
    // A running thread cannot be stopped at an arbitrary point safely; only threads that have not
    // started yet can be held.
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    if (!self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    // A count above 0 means the thread is still held in RunThread, so it can be suspended further.
    // The count before the increment is returned.
    if (self->suspendCount_ > 0) {
        return self->suspendCount_++;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return DWORD(-1);
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    if (!self) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    if (self->finished_) {
        return TRUE;
    }
    if (self->suspendCount_ > 0 && !self->cancelled_) {
        // Never started: it ends without running its routine, with the given exit code.
        self->cancelled_ = true;
        self->exitCode_ = exitCode;
        // Set straight to 0, so a thread suspended several times is released by one call.
        // RunThread then sees cancelled_ and skips the routine. A second call changes nothing, and
        // the first exit code stays.
        self->suspendCount_ = 0;
        self->resumed_.notify_all();
    } else if (!self->cancelled_) {
        std::fprintf(stderr, "TerminateThread: thread %u overran its stop time; it is left to finish\n",
                     unsigned(self->id_));
    }
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    if (!self || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    *exitCode = self->exitCode_;
    return TRUE;
}

// The value is only recorded for GetThreadPriority; the system scheduler is not told. A thread
// without a ThreadObject may still set its own priority through the pseudo-handle, but nothing is
// stored and reading it gives THREAD_PRIORITY_NORMAL.
BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    if (!self) {
        return thread == GetCurrentThread() ? TRUE : FALSE;
    }
    self->priority_ = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    return self ? self->priority_ : THREAD_PRIORITY_NORMAL;
}

DWORD GetThreadId(HANDLE thread) {
    // Handled before Resolve, so that threads without a ThreadObject also get their id.
    if (thread == GetCurrentThread()) {
        return GetCurrentThreadId();
    }
    auto self = std::dynamic_pointer_cast<ThreadObject>(Resolve(thread));
    return self ? self->id_ : 0;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL SwitchToThread() {
    std::this_thread::yield();
    return TRUE;
}

// ---- events ----

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return CreateNamed<EventObject>(
        name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) {
    return OpenNamed<EventObject>(name);
}

static BOOL ChangeEvent(HANDLE handle, bool state) {
    auto event = LookupTyped<EventObject>(handle);
    if (!event) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    event->Set(state);
    return TRUE;
}

BOOL SetEvent(HANDLE event) {
    return ChangeEvent(event, true);
}
BOOL ResetEvent(HANDLE event) {
    return ChangeEvent(event, false);
}

// ---- mutexes ----

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    HANDLE handle = CreateNamedMutex(name);
    // The last error left by CreateNamedMutex tells a new mutex from an existing one, so it has to
    // be tested before another call can replace it.
    if (handle != nullptr && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        // Only the creator takes initial ownership; the opener of an existing mutex tests
        // ERROR_ALREADY_EXISTS. A named mutex may still be held by a process that is closing it.
        auto mutex = Lookup<MutexObject>(handle);
        std::lock_guard<std::mutex> lock(DispatcherLock());
        const DWORD tid = GetCurrentThreadId();
        // Acquire overwrites the owner without checking, so it may only be called once the mutex
        // is known to be free or already held by this thread.
        if (mutex->IsSignaled(tid)) {
            mutex->Acquire(tid);
        }
        mutex->EndProbe();
        SetLastError(ERROR_SUCCESS);
    }
    return handle;
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) {
    return OpenNamedMutex(name);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = LookupTyped<MutexObject>(handle);
    if (!mutex) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    if (!mutex->Release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// ---- semaphores ----

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed<SemaphoreObject>(
        name, [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
    auto semaphore = LookupTyped<SemaphoreObject>(handle);
    if (!semaphore) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(DispatcherLock());
    // Written as a subtraction so that a large releaseCount cannot overflow the sum. With a
    // maximum of 5 and a count of 4, releasing 2 compares 4 > 3 and fails; releasing 1 compares 4
    // > 4 and passes. A failed call leaves the count and *previousCount untouched.
    if (releaseCount <= 0 || semaphore->count_ > semaphore->maximum_ - releaseCount) {
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount != nullptr) {
        *previousCount = semaphore->count_;
    }
    semaphore->count_ += releaseCount;
    semaphore->WakeWaiters();
    return TRUE;
}

// ---- waits ----

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Shared pointers keep the objects alive for the whole wait, even if another thread closes the
    // handles meanwhile. One handle that cannot be waited on fails the call before any waiting
    // starts.
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = std::dynamic_pointer_cast<Waitable>(Resolve(handles[i]));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return WaitObjects(objects, waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL) {
    // The type is found out first because each kind of object is signalled by its own call; a
    // semaphore goes up by 1. Threads cannot be signalled this way and give ERROR_INVALID_HANDLE.
    auto object = Resolve(toSignal);
    if (std::dynamic_pointer_cast<EventObject>(object)) {
        SetEvent(toSignal);
    } else if (std::dynamic_pointer_cast<MutexObject>(object)) {
        ReleaseMutex(toSignal);
    } else if (std::dynamic_pointer_cast<SemaphoreObject>(object)) {
        ReleaseSemaphore(toSignal, 1, nullptr);
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitForSingleObject(toWaitOn, milliseconds);
}

// ---- critical sections ----

namespace {
// A recursive mutex, because the thread inside a critical section may enter it again.
struct CriticalSectionImpl {
    std::recursive_mutex mutex;
};
} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->impl = new CriticalSectionImpl;
    section->LockCount = -1;
    section->RecursionCount = 0;
    section->OwningThread = nullptr;
    section->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
    InitializeCriticalSection(section);
    // Must follow the call above, which resets SpinCount to 0.
    section->SpinCount = spinCount;
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete static_cast<CriticalSectionImpl*>(section->impl);
    section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    auto* impl = static_cast<CriticalSectionImpl*>(section->impl);
    // With a spin count, a section held for a moment by another thread is waited for by spinning
    // rather than by sleeping in the kernel.
    for (DWORD spin = 0; spin < section->SpinCount; ++spin) {
        if (impl->mutex.try_lock()) {
            section->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(GetCurrentThreadId()));
            ++section->RecursionCount;
            return;
        }
        __builtin_ia32_pause();
    }
    // Reached at once when SpinCount is 0, otherwise after that many failed attempts.
    impl->mutex.lock();
    // OwningThread and RecursionCount are written only while the mutex is held, which is what
    // protects them.
    section->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(GetCurrentThreadId()));
    ++section->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (!static_cast<CriticalSectionImpl*>(section->impl)->mutex.try_lock()) {
        return FALSE;
    }
    section->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(GetCurrentThreadId()));
    ++section->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // Updated before the unlock, since afterwards another thread may enter and write these fields.
    // After two entries the first leave brings the count to 1 and keeps the owner; the second
    // clears it.
    if (--section->RecursionCount == 0) {
        section->OwningThread = nullptr;
    }
    static_cast<CriticalSectionImpl*>(section->impl)->mutex.unlock();
}

// ---- interlocked ----

static std::atomic_ref<LONG> Atomic(volatile LONG* value) {
    return std::atomic_ref<LONG>(*const_cast<LONG*>(value));
}

LONG InterlockedIncrement(volatile LONG* value) {
    // fetch_add returns the old value, while this function returns the new one: 4 becomes 5 and 5
    // is returned. InterlockedExchangeAdd returns the old value as it is.
    return Atomic(value).fetch_add(1) + 1;
}
LONG InterlockedDecrement(volatile LONG* value) {
    return Atomic(value).fetch_sub(1) - 1;
}
LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return Atomic(target).exchange(value);
}
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return Atomic(target).fetch_add(value);
}
LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
    // On a mismatch this call writes the value it found into comparand; on a match comparand
    // already equals it. Returning comparand thus gives the earlier value either way. With
    // comparand 7 and exchange 9, a stored 7 becomes 9 and 7 is returned, while a stored 8 stays
    // and 8 is returned.
    Atomic(destination).compare_exchange_strong(comparand, exchange);
    return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    return std::atomic_ref<PVOID>(*const_cast<PVOID*>(target)).exchange(value);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand) {
    std::atomic_ref<PVOID>(*const_cast<PVOID*>(destination)).compare_exchange_strong(comparand, exchange);
    return comparand;
}
