// Kernel objects behind HANDLE values, for the stand-in libraries (not for system code).
// A handle names a reference-counted object in one process-wide table. Waitable objects keep their
// signal state under one dispatcher lock; a waiting thread registers a wait block on every object it
// waits for and is woken when any of them changes.
#pragma once

#include "platform/win32/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;
    // Called when the last handle to the object is closed (the object may live on in other owners).
    virtual void OnLastHandleClosed() {}
};

struct WaitBlock {
    std::condition_variable cv;
};

// Everything about signal states happens under this lock.
std::mutex& DispatcherLock();

class Waitable : public KernelObject {
public:
    // Both are called with the dispatcher lock held.
    virtual bool IsSignaled(DWORD threadId) const = 0;
    // Takes the object for a satisfied waiter (auto-reset event resets, semaphore counts down, mutex
    // becomes owned). Returns true when the waiter gets an abandoned mutex.
    virtual bool Acquire(DWORD threadId) { return false; }
    // True for objects another process can signal (named mutexes): waits look again every few ms.
    virtual bool PollsExternally() const { return false; }
    // Called with the dispatcher lock held after every look at the objects of a wait (and after
    // Acquire when the waiter took the object): an object that claimed an outside resource in
    // IsSignaled but was not taken gives it back here.
    virtual void EndProbe() {}

    // Wakes every thread waiting on this object; call with the dispatcher lock held after a change.
    void WakeWaiters();
    void AddWaiter(WaitBlock* block);
    void RemoveWaiter(WaitBlock* block);

private:
    std::vector<WaitBlock*> waiters_;
};

// The handle table. Insert returns a fresh handle; Lookup returns null (and sets
// ERROR_INVALID_HANDLE) for an unknown or closed one.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

template <class T> std::shared_ptr<T> Lookup(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    return object;
}

// Waits for the objects as WaitForMultipleObjects does (timeout in ms, INFINITE for none).
DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD timeoutMs);

} // namespace win32
