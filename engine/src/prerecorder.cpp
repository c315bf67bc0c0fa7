#include "engine/prerecorder.h"

#include <cstdlib>
#include <cstring>
#include <new>

CPreRecorder::CPreRecorder() {
    InitializeCriticalSectionAndSpinCount(&m_lock, 4000);
}

CPreRecorder::~CPreRecorder() {
    Free();
    DeleteCriticalSection(&m_lock);
}

bool CPreRecorder::Alloc(DWORD size) {
    Free();
    // Zeroed by the allocator: a large buffer comes as untouched zero pages, which the start-up
    // would otherwise fault in for every channel before the first picture arrives.
    m_buffer = static_cast<BYTE*>(std::calloc(size, 1));
    if (!m_buffer) {
        OutputDebugStringA("QV-TRACE CPreRecorder::Alloc Memory Alloc Failed !");
        return false;
    }
    m_size = size;
    m_write = 0;
    m_wrapped = 0;
    m_index.clear();
    std::memset(m_header, 0, sizeof m_header);
    m_headerDelivered = 0;
    return true;
}

void CPreRecorder::Free() {
    if (m_buffer) {
        std::memset(m_buffer, 0, m_size);
        std::free(m_buffer);
    }
    m_buffer = nullptr;
    m_size = 0;
    m_write = 0;
    m_wrapped = 0;
    m_index.clear();
    std::memset(m_header, 0, sizeof m_header);
}

DWORD CPreRecorder::Input(const BYTE* data, DWORD length, LONG kind, DWORD time) {
    if (!m_buffer || !data || static_cast<ULONGLONG>(m_size) < static_cast<ULONGLONG>(length) + 24)
        return 0;
    if (kind == 0) {
        if (m_header[0] == 0)
            std::memcpy(m_header, data, length < HeaderSize ? length : HeaderSize);
        return HeaderSize;
    }
    EnterCriticalSection(&m_lock);
    const DWORD total = length + 24;
    DWORD at = m_write;
    if (static_cast<ULONGLONG>(m_write) + total > m_size) {
        std::memset(m_buffer + m_write, 0, m_size - m_write);
        at = 0;
        m_write = total;
        m_wrapped = 1;
    } else {
        m_write += total;
        if (m_write >= m_size - 24) {
            m_write = 0;
            m_wrapped = 1;
        }
    }
    PreRecFrameHead head{{PreRecFrameMarker, PreRecSecondMarker, at + 16, length + 8}, kind, time};
    std::memcpy(m_buffer + at, &head, sizeof head);
    std::memcpy(m_buffer + at + sizeof head, data, length);
    LeaveCriticalSection(&m_lock);
    return length;
}

// A whole record starts at `offset` and ends at or before `limit`.
bool CPreRecorder::RecordAt(DWORD offset, DWORD limit, PreRecHead* head) const {
    if (static_cast<ULONGLONG>(offset) + sizeof(PreRecHead) > limit)
        return false;
    std::memcpy(head, m_buffer + offset, sizeof *head);
    if ((head->Marker != PreRecFrameMarker && head->Marker != PreRecPlainMarker) ||
        head->Marker2 != PreRecSecondMarker)
        return false;
    if (head->PayloadRef != offset + 16)
        return false;
    if (head->Marker == PreRecFrameMarker && head->PayloadLen < 8)
        return false;
    return static_cast<ULONGLONG>(offset) + 16 + head->PayloadLen <= limit;
}

void CPreRecorder::Walk(DWORD from, DWORD limit, DWORD* lastTime) {
    PreRecHead head;
    DWORD at = from;
    while (RecordAt(at, limit, &head)) {
        if (head.Marker == PreRecFrameMarker)
            std::memcpy(lastTime, m_buffer + at + 20, 4);
        m_index.push_back({*lastTime, at, head.Marker});
        at += head.PayloadLen + 16;
    }
}

bool CPreRecorder::Flush(DeliverFn deliver, DWORD from, void* recorder) {
    if (!deliver || !m_buffer || (!m_wrapped && m_write == 0))
        return false;
    // A header never kept is not written: the session has the stream's own.
    if (!m_headerDelivered && m_header[0] != 0) {
        deliver(this, m_header, HeaderSize, 0, recorder);
        m_headerDelivered = 1;
    }
    m_index.clear();
    DWORD lastTime = 0;
    if (m_wrapped) {
        // Records after the write offset are the previous lap's; the first whole one may start at
        // any byte after the record that overwrote its predecessor.
        PreRecHead head;
        for (DWORD at = m_write; at + sizeof(PreRecHead) <= m_size; ++at) {
            if (RecordAt(at, m_size, &head)) {
                Walk(at, m_size, &lastTime);
                break;
            }
        }
    }
    Walk(0, m_write, &lastTime);

    // The frames before a key frame cannot be shown: the window starts at the last key frame at or
    // before `from`, else at the first key frame after it; a ring without key frames gives its frames
    // from `from` on.
    const size_t none = m_index.size();
    size_t lastKeyBefore = none, firstKeyAfter = none, firstFrom = none;
    for (size_t i = 0; i < m_index.size(); ++i) {
        const IndexEntry& e = m_index[i];
        if (e.marker != PreRecFrameMarker)
            continue;
        LONG kind;
        std::memcpy(&kind, m_buffer + e.offset + 16, 4);
        const LONG age = static_cast<LONG>(e.time - from);
        if (age >= 0 && firstFrom == none)
            firstFrom = i;
        if (kind == 1 && age <= 0)
            lastKeyBefore = i;
        else if (kind == 1 && firstKeyAfter == none)
            firstKeyAfter = i;
    }
    const size_t start = lastKeyBefore != none   ? lastKeyBefore
                         : firstKeyAfter != none ? firstKeyAfter
                                                 : firstFrom;
    for (size_t i = start; i < m_index.size(); ++i) {
        const IndexEntry& e = m_index[i];
        PreRecHead head;
        std::memcpy(&head, m_buffer + e.offset, sizeof head);
        if (e.marker == PreRecFrameMarker) {
            LONG kind;
            std::memcpy(&kind, m_buffer + e.offset + 16, 4);
            deliver(this, m_buffer + e.offset + 24, head.PayloadLen - 8, kind, recorder);
        } else {
            deliver(this, m_buffer + e.offset + 16, head.PayloadLen, -1, recorder);
        }
    }
    m_index.clear();
    std::memset(m_buffer, 0, m_size);
    m_write = 0;
    m_wrapped = 0;
    return true;
}
