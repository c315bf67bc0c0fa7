/*
 * Maps handle values to shared kernel objects and implements waiting on one or several of them. A
 * wait tests its objects under one process-wide lock; if they are not ready, it registers a block
 * with each and sleeps on the block's condition variable, which releases the lock. WakeWaiters
 * only prompts sleepers to test again: the taking happens in TryTake, so a woken thread may find
 * nothing left and sleep on. The handle table has its own lock.
 */
#include "platform/win32/kernel_object.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace win32 {

std::mutex& DispatcherLock() {
    static auto* lock = new std::mutex; // never destroyed: ending threads still take it at exit
    return *lock;
}

// Needs the dispatcher lock: waiters_ changes under it, and the blocks live on the stacks of the
// waiting threads.
void Waitable::WakeWaiters() {
    for (WaitBlock* block : waiters_) {
        block->cv.notify_one();
    }
}

void Waitable::AddWaiter(WaitBlock* block) {
    waiters_.push_back(block);
}

// Removes one entry per call, which suits a wait that lists an object twice and so registered
// twice.
void Waitable::RemoveWaiter(WaitBlock* block) {
    auto it = std::find(waiters_.begin(), waiters_.end(), block);
    if (it != waiters_.end()) {
        waiters_.erase(it);
    }
}

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable; // never destroyed: threads may outlive static teardown
    return *table;
}

} // namespace

// Values are multiples of 4 from 0x1000 to 0x3FFFFFFC, then start over, skipping those still in
// use. Null and INVALID_HANDLE_VALUE are never handed out.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value;
    do {
        value = table.next;
        table.next += 4;
        if (table.next >= (uintptr_t(1) << 30)) {
            table.next = 0x1000;
        }
    } while (table.objects.count(value) != 0);
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The returned pointer keeps the object alive even if another thread removes the handle meanwhile.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it != table.objects.end()) {
            return it->second;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool RemoveHandle(HANDLE handle) {
    // Locals are destroyed in reverse order, so this has to be declared before the guard.
    std::shared_ptr<KernelObject> object; // released outside the table lock
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) {
        return false;
    }
    object = std::move(it->second);
    table.objects.erase(it);
    return true;
}

namespace {

// One look at the objects: takes them and returns the wait result when the wait is satisfied,
// WAIT_TIMEOUT otherwise. Dispatcher lock held.
DWORD TryTake(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD tid) {
    DWORD result = WAIT_TIMEOUT;
    // The lowest signaled index wins and only that object is acquired. Acquire returns true for an
    // abandoned one, so index 2 then gives WAIT_ABANDONED_0 + 2.
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignaled(tid)) {
                result = (objects[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + DWORD(i);
                break;
            }
        }
    } else if (std::all_of(objects.begin(), objects.end(),
                           [&](const auto& o) { return o->IsSignaled(tid); })) {
        // All were seen signaled before the first is acquired, so a failed look takes nothing. The
        // first abandoned object sets the index in the result.
        result = WAIT_OBJECT_0;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->Acquire(tid) && result == WAIT_OBJECT_0) {
                result = WAIT_ABANDONED_0 + DWORD(i);
            }
        }
    }
    // Runs for every object, including those the search above never reached.
    for (const auto& object : objects) {
        object->EndProbe();
    }
    return result;
}

} // namespace

DWORD WaitObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD timeoutMs) {
    const DWORD tid = GetCurrentThreadId();
    if (waitAll) {
        // Waiting for all of one object twice could never be satisfied consistently.
        for (size_t i = 0; i < objects.size(); ++i) {
            for (size_t j = i + 1; j < objects.size(); ++j) {
                if (objects[i] == objects[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool polls =
        std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o->PollsExternally(); });
    WaitBlock block;
    bool registered = false;
    std::unique_lock<std::mutex> lock(DispatcherLock());
    for (;;) {
        const DWORD result = TryTake(objects, waitAll, tid);
        if (result != WAIT_TIMEOUT || timeoutMs == 0) {
            // The block is about to go out of scope, so no waiter list may keep a pointer to it.
            if (registered) {
                for (const auto& object : objects) {
                    object->RemoveWaiter(&block);
                }
            }
            return result;
        }
        // The lock is held from the failed look until the sleep, so a signal made under it cannot
        // slip in between.
        if (!registered) {
            for (const auto& object : objects) {
                object->AddWaiter(&block);
            }
            registered = true;
        }
        // Objects signalled from another process cannot wake us: look again every few milliseconds.
        auto until = deadline;
        if (polls) {
            until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        }
        if (timeoutMs == INFINITE && !polls) {
            block.cv.wait(lock);
        } else if (block.cv.wait_until(lock, until) == std::cv_status::timeout && timeoutMs != INFINITE &&
                   std::chrono::steady_clock::now() >= deadline) {
            timeoutMs = 0; // one last look, then time out
        }
    }
}

} // namespace win32
