// CPreRecorder: the last seconds of a camera's main stream, kept as framed records in a byte ring
// while the camera is not recording, and handed out oldest first when a recording starts.
#pragma once

#include "engine/prerecord_record.h"
#include "platform/win32/win32.h"

#include <vector>

class CPreRecorder {
public:
    // Receives each delivered piece: kind 0 the stream header, the packet kind of a frame record,
    // -1 for a plain record.
    typedef void (*DeliverFn)(CPreRecorder* self, const BYTE* data, DWORD length, LONG kind, void* recorder);

    enum : DWORD { SmallSize = 0x100000, LargeSize = 0x300000, HeaderSize = 40 };

    CPreRecorder();
    ~CPreRecorder();
    CPreRecorder(const CPreRecorder&) = delete;
    CPreRecorder& operator=(const CPreRecorder&) = delete;

    bool Alloc(DWORD size);
    // Keeps one packet; the length, 40 for a stream header (kind 0), 0 when it cannot fit.
    DWORD Input(const BYTE* data, DWORD length, LONG kind, DWORD time);
    // Delivers the packets from the last key frame at or before the time `from` (seconds, as the
    // packets' times) and empties the ring; false when there is no callback or nothing is kept.
    bool Flush(DeliverFn deliver, DWORD from, void* recorder);
    void Free();

private:
    struct IndexEntry {
        DWORD time;
        DWORD offset;
        DWORD marker;
    };
    bool RecordAt(DWORD offset, DWORD limit, PreRecHead* head) const;
    void Walk(DWORD from, DWORD limit, DWORD* lastTime);

    BYTE* m_buffer = nullptr;
    DWORD m_size = 0;
    DWORD m_write = 0;
    BYTE m_wrapped = 0;
    CRITICAL_SECTION m_lock{};
    std::vector<IndexEntry> m_index;
    BYTE m_header[HeaderSize]{};
    BYTE m_headerDelivered = 0;
};
