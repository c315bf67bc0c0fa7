/*
 * Holds a critical section for the lifetime of a CCritSecLock: the constructor enters it, the
 * destructor leaves it, and a null pointer makes both do nothing.
 */
#include "ui/critseclock.h"

#include <cstdlib>

bool CCritSecLock::IsInitialized(const CRITICAL_SECTION* pSection) {
    return pSection && pSection->impl != nullptr;
}

CCritSecLock::CCritSecLock(CRITICAL_SECTION* pSection) : m_pSection(pSection) {
    if (!m_pSection)
        return;
    if (!IsInitialized(m_pSection)) {
        ::OutputDebugString("QV-TRACE CCritSecLock on a critical section that was never initialised\n");
        std::abort();
    }
    EnterCriticalSection(m_pSection);
}

CCritSecLock::~CCritSecLock() {
    if (m_pSection)
        LeaveCriticalSection(m_pSection);
}
