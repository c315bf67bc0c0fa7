// CStreamMag (g_StreamMag): recordings of a camera read back as a stream. A read slot collects up
// to eight time spans; its reader thread hands the stream header and then the data, span after
// span, to the slot's callback, one step every 10 ms.
#pragma once

#include "core/lock.h"
#include "engine/disk_class.h"
#include "platform/win32/win32.h"

#include <atomic>

// kind 0 stream header, 1 data, 100 the first data after SeekTime.
typedef void (*StreamMagCallBack)(LONG slot, LONG kind, const BYTE* buffer, LONG length, LONG user);

enum : LONG { StreamMagHeader = 0, StreamMagData = 1, StreamMagSeekData = 100 };

class CStreamMag {
public:
    enum { Slots = 64, Spans = 8, BufferSize = 0x8000, FailureLimit = 100 };

    explicit CStreamMag(CDiskClass* store);
    ~CStreamMag();
    CStreamMag(const CStreamMag&) = delete;
    CStreamMag& operator=(const CStreamMag&) = delete;

    // The reader registers with the store: releasing the store first ends every read slot.
    void SetDiskClass(CDiskClass* store);
    LONG OpenStream(LONG camera, LONG typeMask, StreamMagCallBack callback, LONG user);
    // Times are seconds since 1970 over the store's whole unsigned 32-bit range.
    LONG OpenSegment(LONG slot, LONG typeMask, LONGLONG start, LONGLONG end, StoreSegment** list);
    bool CloseSegment(LONG slot, LONG span);
    int StartRead(LONG slot);
    int PauseRead(LONG slot);
    int SeekTime(LONG slot, LONGLONG time);
    int CloseStream(LONG slot);
    // True once the slot is closing (or not open): a callback that waits, for room in a player
    // say, gives up, so that the close does not wait for it.
    bool Closing(LONG slot) const;
    // Consecutive failed reads of the slot; reading stops when they reach FailureLimit.
    LONG ReadFailures(LONG slot) const;
    // True once the slot has delivered the last entry of its spans (until a span is added or a seek
    // is made): what an export waits for.
    bool ReadToEnd(LONG slot) const;

    void Step(LONG slot);

private:
    struct Span {
        LONG inUse = 0;
        LONGLONG start = 0;
        LONGLONG end = 0;
        DWORD session = 0;
        StoreSegment* list = nullptr;
        LONGLONG first = 0;
        LONGLONG last = 0;
        LONG typeMask = 0;
    };
    struct Slot {
        CStreamMag* owner = nullptr;
        LONG index = 0;
        std::atomic<LONG> inUse{0};
        DWORD session = 0;
        HANDLE thread = nullptr;
        HANDLE stopEvent = nullptr;
        LONG camera = -1;
        LONG typeMask = -1;
        std::atomic<LONG> reading{0};
        LONG headerSent = 0;
        LONG seekPending = 0;
        StreamMagCallBack callback = nullptr;
        BYTE* buffer = nullptr;
        // A seek waiting for the reader: its entry, in span seekSpan. The entries belong to their
        // span's read session; closing a span drops what points into it (under lock).
        StoreSegment* seekEntry = nullptr;
        DWORD seekPosition = 0;
        LONG seekSpan = -1;
        LONG currentSpan = -1; // the span of current
        LiveLock lock;
        LONGLONG seekTime = 0;
        LONGLONG lastEnd = 0, lastStart = 0;
        DWORD lastType = 0, lastLength = 0, lastExtra = 0;
        DWORD position = 0;
        StoreSegment* current = nullptr;
        LONG user = 0;
        BYTE header[40]{}; // the stream header last delivered
        std::atomic<LONG> atEnd{0};
        std::atomic<LONG> failures{0};
        Span spans[Spans];
    };
    static DWORD WINAPI ReaderThread(LPVOID parameter);
    void FindNextEntry(Slot& s);
    void AdvanceIfDone(Slot& s);
    static void DeliverHeader(Slot& s, LONG slot, const BYTE* header, LONG length);
    bool Valid(LONG slot) const { return slot >= 0 && slot < Slots; }

    CDiskClass* m_store = nullptr;
    CDiskClass* m_hooked = nullptr; // the store whose release ends the slots
    Slot m_slots[Slots];
};

extern CStreamMag* g_StreamMag;
