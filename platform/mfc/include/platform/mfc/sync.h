// Lock objects over the kernel objects of the stand-in.
#pragma once

#include "platform/mfc/object.h"
#include "platform/win32/win32.h"

class CSyncObject : public CObject {
public:
    explicit CSyncObject(LPCSTR name = nullptr) {}
    ~CSyncObject() override;
    // Copying is barred because two objects would otherwise hold the same handle.
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    operator HANDLE() const { return m_hObject; }
    // TRUE when the object was acquired (an abandoned mutex counts as acquired).
    virtual BOOL Lock(DWORD timeout = INFINITE);
    virtual BOOL Unlock() = 0;
    // This default releases nothing and leaves previous unwritten; CSemaphore overrides it with a
    // real release.
    virtual BOOL Unlock(LONG count, LPLONG previous = nullptr) { return TRUE; }

    // Stays null in a CCriticalSection, which works on m_sect instead, so such an object has no
    // handle to wait on.
    HANDLE m_hObject = nullptr;
};

class CCriticalSection : public CSyncObject {
public:
    CCriticalSection() { InitializeCriticalSection(&m_sect); }
    ~CCriticalSection() override { DeleteCriticalSection(&m_sect); }
    operator CRITICAL_SECTION*() { return &m_sect; }
    // Separate from the override below, which has no default timeout; with one, a plain Lock()
    // would be ambiguous. Through a CSyncObject pointer, Lock() passes INFINITE to the override.
    BOOL Lock() {
        EnterCriticalSection(&m_sect);
        return TRUE;
    }
    BOOL Lock(DWORD timeout) override;
    BOOL Unlock() override {
        LeaveCriticalSection(&m_sect);
        return TRUE;
    }

    CRITICAL_SECTION m_sect;
};

class CMutex : public CSyncObject {
public:
    explicit CMutex(BOOL initiallyOwn = FALSE, LPCSTR name = nullptr,
                    LPSECURITY_ATTRIBUTES attributes = nullptr);
    // Succeeds only on the thread that owns the mutex, once for each time it was acquired.
    BOOL Unlock() override { return ReleaseMutex(m_hObject); }
};

class CEvent : public CSyncObject {
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCSTR name = nullptr,
                    LPSECURITY_ATTRIBUTES attributes = nullptr);
    // The :: is needed: without it the name would find this member, which takes no argument.
    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    BOOL PulseEvent();
    // Leaves the event's state alone, so the end of a lock neither signals nor resets it.
    BOOL Unlock() override { return TRUE; }

private:
    BOOL m_manualReset;
};

class CSemaphore : public CSyncObject {
public:
    explicit CSemaphore(LONG initialCount = 1, LONG maxCount = 1, LPCSTR name = nullptr,
                        LPSECURITY_ATTRIBUTES attributes = nullptr);
    BOOL Unlock() override { return Unlock(1, nullptr); }
    // Fails and leaves the count unchanged if it would pass the maximum: with a count of 2 and a
    // maximum of 3, Unlock(2) returns FALSE.
    BOOL Unlock(LONG count, LPLONG previous = nullptr) override {
        return ReleaseSemaphore(m_hObject, count, previous);
    }
};

class CSingleLock {
public:
    // The object must outlive this lock, whose destructor calls Unlock.
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL Unlock(LONG count, LPLONG previous = nullptr);
    BOOL IsLocked() const { return m_acquired; }

private:
    CSyncObject* m_object;
    BOOL m_acquired = FALSE;
};

class CMultiLock {
public:
    // The count must not exceed MAXIMUM_WAIT_OBJECTS, the fixed size of the arrays below.
    CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock = FALSE);
    ~CMultiLock() { Unlock(); }
    CMultiLock(const CMultiLock&) = delete;
    CMultiLock& operator=(const CMultiLock&) = delete;
    // WAIT_OBJECT_0 + i (or WAIT_ABANDONED_0 + i) for the object acquired, WAIT_TIMEOUT, WAIT_FAILED.
    DWORD Lock(DWORD timeout = INFINITE, BOOL waitForAll = TRUE, DWORD wakeMask = 0);
    BOOL Unlock();
    // The index is tested first, so one past the count gives FALSE without reading the array.
    BOOL IsLocked(DWORD index) const { return index < m_count && m_acquired[index]; }

private:
    CSyncObject** m_objects;
    DWORD m_count;
    HANDLE m_handles[MAXIMUM_WAIT_OBJECTS]{};
    BOOL m_acquired[MAXIMUM_WAIT_OBJECTS]{};
};
