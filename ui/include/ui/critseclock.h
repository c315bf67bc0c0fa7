// Scoped lock over a caller's critical section: entered for the lifetime of the object, left when
// the scope ends (also through an early return or an exception). The section stays the caller's:
// the lock never initialises or deletes it.
#pragma once

#include "platform/win32/win32.h"

class CCritSecLock {
public:
    // A null section guards nothing. A section that was never initialised is a fault of its owner
    // (the data would go unguarded): it is reported and the program stops rather than run on.
    explicit CCritSecLock(CRITICAL_SECTION* pSection);
    ~CCritSecLock();
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

    static bool IsInitialized(const CRITICAL_SECTION* pSection);

private:
    CRITICAL_SECTION* m_pSection;
};
