/*
 * Puts Win32 waitable handles behind lock classes. The mutex, event and semaphore constructors
 * store their handle in m_hObject, which the CSyncObject base waits on and closes. CSingleLock and
 * CMultiLock take pointers to such objects and record in m_acquired what a wait gained, so that
 * Unlock releases just that.
 */
#include "platform/mfc/sync.h"

#include "platform/gui/user.h"

CSyncObject::~CSyncObject() {
    if (m_hObject)
        CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
    // An abandoned mutex counts as locked, because the wait did hand ownership to this thread and
    // it has to be released like a normal one. A timeout or a failed wait gives FALSE.
    const DWORD r = WaitForSingleObject(m_hObject, timeout);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// With a timeout of 3 the polling makes four attempts with three sleeps between them; 0 makes a
// single attempt.
BOOL CCriticalSection::Lock(DWORD timeout) {
    if (timeout == INFINITE)
        return Lock();
    // Critical sections are not waitable: poll up to the timeout.
    for (DWORD waited = 0;; ++waited) {
        if (TryEnterCriticalSection(&m_sect))
            return TRUE;
        if (waited >= timeout)
            return FALSE;
        Sleep(1);
    }
}

CMutex::CMutex(BOOL initiallyOwn, LPCSTR name, LPSECURITY_ATTRIBUTES attributes) {
    m_hObject = CreateMutex(attributes, initiallyOwn, name);
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name, LPSECURITY_ATTRIBUTES attributes)
    : m_manualReset(manualReset) {
    m_hObject = CreateEvent(attributes, manualReset, initiallyOwn, name);
}

BOOL CEvent::PulseEvent() {
    // Lets current waiters of an auto-reset event go (one of them) and leaves the event reset.
    ::SetEvent(m_hObject);
    if (m_manualReset)
        Sleep(0);
    return ::ResetEvent(m_hObject);
}

CSemaphore::CSemaphore(LONG initialCount, LONG maxCount, LPCSTR name, LPSECURITY_ATTRIBUTES attributes) {
    m_hObject = CreateSemaphore(attributes, initialCount, maxCount, name);
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
    if (initialLock)
        Lock();
}

BOOL CSingleLock::Lock(DWORD timeout) {
    if (!m_object)
        return FALSE;
    m_acquired = m_object->Lock(timeout);
    return m_acquired;
}

// A failed release leaves m_acquired set, so Unlock can be called again. With nothing held the
// result is TRUE.
BOOL CSingleLock::Unlock() {
    if (m_acquired && m_object)
        m_acquired = !m_object->Unlock();
    return !m_acquired;
}

BOOL CSingleLock::Unlock(LONG count, LPLONG previous) {
    if (m_acquired && m_object)
        m_acquired = !m_object->Unlock(count, previous);
    return !m_acquired;
}

// Keeps the array pointer itself, so the caller's array has to outlive the lock.
CMultiLock::CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock)
    : m_objects(objects), m_count(count < MAXIMUM_WAIT_OBJECTS ? count : MAXIMUM_WAIT_OBJECTS) {
    for (DWORD i = 0; i < m_count; ++i)
        m_handles[i] = objects[i]->m_hObject;
    if (initialLock)
        Lock();
}

DWORD CMultiLock::Lock(DWORD timeout, BOOL waitForAll, DWORD wakeMask) {
    const DWORD r = wakeMask ? MsgWaitForMultipleObjects(m_count, m_handles, waitForAll, timeout, wakeMask)
                             : WaitForMultipleObjects(m_count, m_handles, waitForAll, timeout);
    // Marks what the wait gained: without waitForAll, a result of WAIT_OBJECT_0 + 1 sets
    // m_acquired[1] alone. A message wake-up, WAIT_OBJECT_0 + m_count, falls outside both ranges
    // and marks nothing.
    if (r < WAIT_OBJECT_0 + m_count) {
        if (waitForAll) {
            for (DWORD i = 0; i < m_count; ++i)
                m_acquired[i] = TRUE;
        } else {
            m_acquired[r - WAIT_OBJECT_0] = TRUE;
        }
    } else if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + m_count) {
        if (waitForAll) {
            for (DWORD i = 0; i < m_count; ++i)
                m_acquired[i] = TRUE;
        } else {
            m_acquired[r - WAIT_ABANDONED_0] = TRUE;
        }
    }
    return r;
}

BOOL CMultiLock::Unlock() {
    for (DWORD i = 0; i < m_count; ++i) {
        if (m_acquired[i])
            m_acquired[i] = !m_objects[i]->Unlock();
    }
    return TRUE;
}
