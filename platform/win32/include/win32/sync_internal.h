// Mutex objects, shared by the in-process and the cross-process (named) forms.
#pragma once

#include "win32/kernel_object.h"

#include <memory>
#include <vector>

namespace win32 {

class MutexObject : public Waitable {
public:
    bool IsSignaled(DWORD tid) const override;
    bool Acquire(DWORD tid) override;
    // Dispatcher lock held for all three.
    bool Release(DWORD tid);
    void AbandonBy(DWORD tid);

protected:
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

// In-process named or unnamed mutex.
HANDLE CreateNamedMutexDefault(LPCSTR name);
HANDLE OpenNamedMutexDefault(LPCSTR name);

// Entry points of CreateMutex/OpenMutex: named mutexes are shared across processes.
HANDLE CreateNamedMutex(LPCSTR name);
HANDLE OpenNamedMutex(LPCSTR name);

} // namespace win32
