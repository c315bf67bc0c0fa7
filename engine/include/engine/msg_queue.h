// The program's queue: a bounded ring of fixed-size items shared by any number of producers and one
// consumer. A mutex taken with a one-second time-out guards the ring; a manual-reset data event is
// signalled while items are queued and an exit event stops the consumer.
#pragma once

#include "platform/win32/win32.h"

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

template <class T> class MsgQueue {
    static_assert(std::is_trivially_copyable_v<T>, "queue items are plain records copied by value");

public:
    enum : LONG { DefaultCapacity = 1024 };
    enum : DWORD { LockTimeoutMs = 1000 };

    MsgQueue() {
        m_mutex = CreateMutex(nullptr, FALSE, nullptr);
        m_dataEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~MsgQueue() { Destroy(); }
    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;

    // Allocates the ring of `capacity` items, each constructed and then zero-filled.
    BOOL Alloc(LONG capacity) {
        if (capacity <= 0 || !m_mutex)
            return FALSE;
        T* ring = new (std::nothrow) T[static_cast<size_t>(capacity)];
        if (!ring)
            return FALSE;
        std::memset(static_cast<void*>(ring), 0, sizeof(T) * static_cast<size_t>(capacity));
        WaitForSingleObject(m_mutex, INFINITE);
        T* old = m_buffer;
        m_buffer = ring;
        m_capacity = capacity;
        m_head = m_tail = 0;
        m_full = 0;
        m_empty = 1;
        ResetEvent(m_dataEvent);
        ReleaseMutex(m_mutex);
        delete[] old;
        return TRUE;
    }

    // Refused (0) without a ring, when full, or when the mutex stays busy for a second. The full
    // test is made under the mutex, so that concurrent producers cannot overrun the ring.
    BOOL Push(T item) {
        if (!Lock())
            return FALSE;
        if (!m_buffer || m_full) {
            ReleaseMutex(m_mutex);
            return FALSE;
        }
        m_buffer[m_tail] = item;
        m_tail = (m_tail + 1) % m_capacity;
        m_empty = 0;
        if (m_tail == m_head)
            m_full = 1;
        ReleaseMutex(m_mutex);
        SetEvent(m_dataEvent);
        return TRUE;
    }

    // Copies the oldest item out; refused (0, item untouched) without a ring, when empty, or when the
    // mutex stays busy for a second. Taking the last item resets the data event.
    BOOL Pop(T& item) {
        if (!Lock())
            return FALSE;
        if (!m_buffer || m_empty) {
            ReleaseMutex(m_mutex);
            return FALSE;
        }
        item = m_buffer[m_head];
        m_head = (m_head + 1) % m_capacity;
        if (m_head == m_tail) {
            ResetEvent(m_dataEvent);
            m_empty = 1;
        }
        m_full = 0;
        ReleaseMutex(m_mutex);
        return TRUE;
    }

    // Flags read without the mutex (drain loops, early checks).
    BOOL IsFull() const { return m_full.load(); }
    BOOL IsEmpty() const { return m_empty.load(); }
    LONG GetCapacity() const { return m_capacity; }
    HANDLE GetDataEvent() const { return m_dataEvent; }
    HANDLE GetExitEvent() const { return m_exitEvent; }
    void SetExitEvent() {
        if (m_exitEvent)
            SetEvent(m_exitEvent);
    }

    // Frees the ring; waits for the mutex without a time-out.
    void Free() {
        if (!m_mutex)
            return;
        WaitForSingleObject(m_mutex, INFINITE);
        delete[] m_buffer;
        m_buffer = nullptr;
        m_head = m_tail = 0;
        m_full = 0;
        m_empty = 1;
        ReleaseMutex(m_mutex);
    }

    // Frees the ring and closes the mutex and both events.
    void Destroy() {
        Free();
        for (HANDLE* h : {&m_mutex, &m_dataEvent, &m_exitEvent}) {
            if (*h) {
                CloseHandle(*h);
                *h = nullptr;
            }
        }
    }

private:
    bool Lock() {
        if (!m_mutex)
            return false;
        const DWORD r = WaitForSingleObject(m_mutex, LockTimeoutMs);
        return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }

    T* m_buffer = nullptr;
    LONG m_head = 0;
    LONG m_tail = 0;
    LONG m_capacity = DefaultCapacity;
    std::atomic<LONG> m_full{0};
    std::atomic<LONG> m_empty{1};
    HANDLE m_mutex = nullptr;
    HANDLE m_dataEvent = nullptr;
    HANDLE m_exitEvent = nullptr;
};
