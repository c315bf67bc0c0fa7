// Mutex objects and the process's namespace of named objects, shared by the in-process and the
// cross-process (named mutex) forms.
#pragma once

#include "platform/win32/kernel_object.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {

class MutexObject : public Waitable {
public:
    bool IsSignaled(DWORD tid) const override;
    bool Acquire(DWORD tid) override;
    // Dispatcher lock held for both.
    bool Release(DWORD tid);
    void AbandonBy(DWORD tid);

protected:
    // The mutex has become free, released by its owner or abandoned (dispatcher lock held).
    virtual void OnFreed(bool abandoned) {}
    void ForgetOwned();
    DWORD owner_ = 0;
    DWORD recursion_ = 0;
    bool abandoned_ = false;
};

// Mutexes owned by the current thread, abandoned when it ends.
struct OwnedMutexes {
    DWORD threadId = 0;
    std::vector<std::weak_ptr<MutexObject>> mutexes;
    ~OwnedMutexes();
};

// Named events, mutexes and semaphores share one namespace per process. Find returns the live object
// of that name or null; both need NamesLock held.
std::mutex& NamesLock();
std::shared_ptr<KernelObject> FindNamed(const std::string& name);
void RegisterNamed(const std::string& name, const std::shared_ptr<KernelObject>& object);

// Entry points of CreateMutex/OpenMutex (named_mutex.cpp). A named mutex is shared with the other
// processes of the same program folder; the last error is ERROR_ALREADY_EXISTS when the name existed
// in this or another process.
HANDLE CreateNamedMutex(LPCSTR name);
HANDLE OpenNamedMutex(LPCSTR name);

} // namespace win32
