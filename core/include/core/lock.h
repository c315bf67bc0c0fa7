// Critical-section helpers: the Init/Delete pair, the scoped lock and the live lock that sits beside
// a stored record whose layout reserves room for a lock it cannot hold itself.
#pragma once

#include "core/thread_annotations.h"
#include "platform/win32/win32.h"

struct CritSec {
    static void Init(CRITICAL_SECTION* section) { InitializeCriticalSection(section); }
    static void Delete(CRITICAL_SECTION* section) { DeleteCriticalSection(section); }
};

// Enters the critical section (unless null) for its lifetime.
class AutoLock {
public:
    explicit AutoLock(CRITICAL_SECTION* section) : m_section(section) {
        if (m_section)
            EnterCriticalSection(m_section);
    }
    ~AutoLock() {
        if (m_section)
            LeaveCriticalSection(m_section);
    }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

// A critical section that exists from construction to Delete() or destruction, whichever comes first.
class LiveLock {
public:
    LiveLock() { CritSec::Init(&m_cs); }
    ~LiveLock() { Delete(); }
    LiveLock(const LiveLock&) = delete;
    LiveLock& operator=(const LiveLock&) = delete;

    void Delete() {
        if (m_live) {
            m_live = false;
            CritSec::Delete(&m_cs);
        }
    }
    CRITICAL_SECTION* get() { return m_live ? &m_cs : nullptr; }
    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs{};
    bool m_live = true;
};

// A recursive lock the thread-safety analysis knows: fields marked TAVO_GUARDED_BY it are checked.
class TAVO_CAPABILITY("mutex") CheckedLock {
public:
    CheckedLock() { CritSec::Init(&m_cs); }
    ~CheckedLock() { CritSec::Delete(&m_cs); }
    CheckedLock(const CheckedLock&) = delete;
    CheckedLock& operator=(const CheckedLock&) = delete;

    void Enter() TAVO_ACQUIRE() { EnterCriticalSection(&m_cs); }
    void Leave() TAVO_RELEASE() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs{};
};

// Holds a CheckedLock for its lifetime.
class TAVO_SCOPED_CAPABILITY CheckedAutoLock {
public:
    explicit CheckedAutoLock(CheckedLock& lock) TAVO_ACQUIRE(lock) : m_lock(lock) { m_lock.Enter(); }
    ~CheckedAutoLock() TAVO_RELEASE() { m_lock.Leave(); }
    CheckedAutoLock(const CheckedAutoLock&) = delete;
    CheckedAutoLock& operator=(const CheckedAutoLock&) = delete;

private:
    CheckedLock& m_lock;
};
