/*
 * Plays recorded streams from the store, with one reader thread per open slot. OpenStream prepares
 * a slot and its thread, OpenSegment attaches time spans with their segment lists, and StartRead
 * lets the thread's Step calls read and pass header and data to the callback. SeekTime only leaves
 * a request that the next working Step takes over. The slot's lock guards the current entry and
 * the spans, which the caller may close while the thread runs, and it is released before a
 * callback is made. CloseStream ends the thread before it frees what the thread uses.
 */
#include "engine/stream_mag.h"

#include "engine/engine_log.h"
#include "engine/thread_stop.h"

#include <algorithm>
#include <cstring>
#include <new>

CStreamMag* g_StreamMag = nullptr;

CStreamMag::CStreamMag(CDiskClass* store) {
    // The reader thread is given only a pointer to its slot, so the slot must lead back to its
    // owner and its own index.
    for (LONG i = 0; i < Slots; ++i) {
        m_slots[i].owner = this;
        m_slots[i].index = i;
    }
    SetDiskClass(store);
}

CStreamMag::~CStreamMag() {
    SetDiskClass(nullptr);
    for (LONG i = 0; i < Slots; ++i)
        CloseStream(i);
}

// The old store's hook is removed before the new one is added, so this object is hooked to one
// store at a time. A store that is not open yet still gets the hook, but m_store stays null and
// OpenStream refuses until SetDiskClass is called again with the store open.
void CStreamMag::SetDiskClass(CDiskClass* store) {
    if (m_hooked)
        m_hooked->RemoveReleaseHook(this);
    m_hooked = store;
    // The reader threads walk the sessions' segment lists: they end, and their sessions close,
    // before the store frees them.
    if (store)
        store->AddReleaseHook(this, [this] {
            for (LONG i = 0; i < Slots; ++i)
                CloseStream(i);
        });
    m_store = store && store->IsOpen() ? store : nullptr;
}

// Takes the first free slot and returns its index, or -1 when the store is closed, an argument is
// negative, no slot is free or a resource cannot be had. The new thread does no reading until
// StartRead sets the flag that Step checks.
LONG CStreamMag::OpenStream(LONG camera, LONG typeMask, StreamMagCallBack callback, LONG user) {
    if (!m_store || !m_store->IsOpen() || camera < 0 || typeMask < 0)
        return -1;
    for (Slot& s : m_slots) {
        if (s.inUse)
            continue;
        // The event is manual-reset: once set it stays set, so the reader sees the stop whenever
        // it next waits.
        s.stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        s.buffer = new (std::nothrow) BYTE[BufferSize];
        // The thread is created suspended because the camera, callback and inUse are filled in
        // only afterwards. Running earlier, it could work with the slot's old values.
        s.thread = s.stopEvent && s.buffer
                       ? CreateThread(nullptr, 0, &CStreamMag::ReaderThread, &s, CREATE_SUSPENDED, nullptr)
                       : nullptr;
        if (!s.thread) {
            if (s.stopEvent)
                CloseHandle(s.stopEvent);
            delete[] s.buffer;
            s.stopEvent = nullptr;
            s.buffer = nullptr;
            return -1;
        }
        s.camera = camera;
        s.typeMask = typeMask;
        s.callback = callback;
        s.user = user;
        s.failures = 0;
        s.inUse = 1;
        ResumeThread(s.thread);
        return s.index;
    }
    return -1;
}

// Returns the index of a span covering the range, or -1. An open span that already contains the
// range is shared: one from 100 to 200 answers a request for 120 to 180 without a new session.
// Otherwise the first free span gets its own read session and segment list.
LONG CStreamMag::OpenSegment(LONG slot, LONG typeMask, LONGLONG start, LONGLONG end, StoreSegment** list) {
    if (list)
        *list = nullptr;
    if (!Valid(slot) || !m_slots[slot].inUse)
        return -1;
    Slot& s = m_slots[slot];
    for (LONG k = 0; k < Spans; ++k) {
        const Span& sp = s.spans[k];
        if (sp.inUse && sp.start <= start && sp.end >= end && sp.list) {
            if (list)
                *list = sp.list;
            return k;
        }
    }
    LONG k = 0;
    while (k < Spans && s.spans[k].inUse)
        ++k;
    if (k == Spans || !m_store)
        return -1;
    AutoLock lock(s.lock.get());
    const DWORD session =
        m_store->OpenReadSession(static_cast<WORD>(s.camera), static_cast<BYTE>(typeMask), start, end);
    if (!session)
        return -1;
    Span& sp = s.spans[k];
    StoreSegment* segments = nullptr;
    LONGLONG first = 0, last = 0;
    // No segment means there is nothing to play. The session is closed here because no span will
    // hold it for a later close.
    if (m_store->GetSegmentList(session, &segments, &first, &last) < 1) {
        m_store->CloseReadSession(session);
        return -1;
    }
    sp.start = start;
    sp.end = end;
    sp.session = session;
    sp.list = segments;
    sp.first = first;
    sp.last = last;
    sp.typeMask = typeMask;
    sp.inUse = 1;
    // New entries may follow the point where the reader ran out, so the end mark no longer holds.
    s.atEnd = 0;
    if (list)
        *list = segments;
    return k;
}

// The lock keeps the reader from being inside a store read of this session while it closes. When
// the store refuses the close, the span is left as it was and false is returned.
bool CStreamMag::CloseSegment(LONG slot, LONG span) {
    if (!Valid(slot) || span < 0 || span >= Spans || !m_slots[slot].inUse || !m_store)
        return false;
    Slot& s = m_slots[slot];
    AutoLock lock(s.lock.get());
    Span& sp = s.spans[span];
    if (!sp.inUse || !sp.session || !m_store->CloseReadSession(sp.session))
        return false;
    // The session's entries are gone: neither the entry being read nor a pending seek may be used.
    if (span == s.currentSpan) {
        s.current = nullptr;
        s.currentSpan = -1;
        s.session = 0;
    }
    if (span == s.seekSpan) {
        s.seekPending = 0;
        s.seekEntry = nullptr;
        s.seekSpan = -1;
    }
    sp = Span();
    return true;
}

// Only sets flags: the reader thread notices them at its next Step, after a wait of about 10 ms.
int CStreamMag::StartRead(LONG slot) {
    if (!Valid(slot))
        return 0;
    // A new start counts failed reads afresh.
    m_slots[slot].failures = 0;
    m_slots[slot].reading = 1;
    return 1;
}

int CStreamMag::PauseRead(LONG slot) {
    if (!Valid(slot))
        return 0;
    m_slots[slot].reading = 0;
    return 1;
}

// Searches for the first span that contains the time, both ends included, and lets the store turn
// the time into an entry and a byte position. The reader's own position is not touched here; Step
// takes the request over under the lock. Returns 0 when no span holds the time or the store finds
// nothing.
int CStreamMag::SeekTime(LONG slot, LONGLONG time) {
    if (!Valid(slot) || !m_store)
        return 0;
    Slot& s = m_slots[slot];
    s.seekTime = time;
    if (!s.inUse)
        return 0;
    for (LONG k = 0; k < Spans; ++k) {
        Span& sp = s.spans[k];
        if (!sp.inUse || sp.start > time || time > sp.end)
            continue;
        if (!sp.session)
            return 0;
        StoreSegment* entry = nullptr;
        DWORD position = 0;
        const int r = m_store->SeekVideoByTime(sp.session, time, &entry, &position);
        if (!r)
            return 0;
        AutoLock lock(s.lock.get());
        s.seekEntry = entry;
        s.seekPosition = position;
        s.seekPending = 1;
        s.seekSpan = k;
        // FindNextEntry continues from these two times once there is no current entry, so they
        // must follow the seek rather than the place played before it.
        s.lastEnd = entry ? entry->end : 0;
        s.lastStart = entry ? entry->start : 0;
        s.failures = 0;
        s.atEnd = 0;
        return r;
    }
    return 0;
}

// Closing a slot that is not in use succeeds, so the call may be repeated. The flags and the event
// come first so that the reader stops; the fields are reset only after the join, and leave the
// slot ready for another OpenStream.
int CStreamMag::CloseStream(LONG slot) {
    if (!Valid(slot))
        return 0;
    Slot& s = m_slots[slot];
    if (!s.inUse)
        return 1;
    s.inUse = 0;
    s.reading = 0;
    SetEvent(s.stopEvent);
    // The reader's buffer and slot are freed below: the thread must have ended.
    JoinStoppedThread(s.thread, 3000, "a recorded-stream reader");
    CloseHandle(s.stopEvent);
    s.stopEvent = nullptr;
    s.callback = nullptr;
    delete[] s.buffer;
    s.buffer = nullptr;
    s.camera = s.typeMask = -1;
    s.seekPending = 0;
    s.seekEntry = nullptr;
    s.seekPosition = 0;
    s.seekSpan = -1;
    s.session = 0;
    s.currentSpan = -1;
    s.headerSent = 0;
    s.position = 0;
    s.current = nullptr;
    s.lastEnd = s.lastStart = 0;
    s.lastType = s.lastLength = s.lastExtra = 0;
    std::memset(s.header, 0, sizeof s.header);
    s.atEnd = 0;
    s.failures = 0;
    for (Span& sp : s.spans) {
        if (sp.inUse && sp.session && m_store)
            m_store->CloseReadSession(sp.session);
        sp = Span();
    }
    return 1;
}

// An invalid slot counts as closing, so a caller that waits on a slot does not wait for one that
// does not exist.
bool CStreamMag::Closing(LONG slot) const {
    return !Valid(slot) || !m_slots[slot].inUse.load();
}

bool CStreamMag::ReadToEnd(LONG slot) const {
    return Valid(slot) && m_slots[slot].atEnd.load();
}

LONG CStreamMag::ReadFailures(LONG slot) const {
    return Valid(slot) ? m_slots[slot].failures.load() : 0;
}

DWORD WINAPI CStreamMag::ReaderThread(LPVOID parameter) {
    Slot* s = static_cast<Slot*>(parameter);
    // The wait is both the pace and the stop check: a timeout means one more Step, the set event
    // ends the loop.
    while (WaitForSingleObject(s->stopEvent, 10) == WAIT_TIMEOUT)
        s->owner->Step(s->index);
    return 0;
}

// Picks the span whose last time lies nearest after the end of the entry read last. With lastEnd
// 200 and spans ending at 180, 260 and 500, the first is passed over and 260 wins with distance
// 60. Leaves current null when no span reaches further. Called with the slot's lock held.
void CStreamMag::FindNextEntry(Slot& s) {
    LONG best = -1;
    LONGLONG bestDistance = 2145887999LL;
    for (LONG k = 0; k < Spans; ++k) {
        const Span& sp = s.spans[k];
        if (!sp.inUse || !sp.list || sp.last <= s.lastEnd)
            continue;
        if (sp.last - s.lastEnd < bestDistance) {
            bestDistance = sp.last - s.lastEnd;
            best = k;
        }
    }
    s.current = nullptr;
    if (best < 0)
        return;
    StoreSegment* e = s.spans[best].list;
    // The chosen span's list may begin with the very entry read last, as when spans overlap. It is
    // recognised by its values, because the entry object itself may have gone with its closed
    // span.
    while (e && e->start == s.lastStart && e->end == s.lastEnd && e->type == s.lastType &&
           e->length == s.lastLength && e->extra == s.lastExtra)
        e = e->next;
    s.current = e;
    s.currentSpan = best;
    s.session = s.spans[best].session;
}

// Keeps up to 40 bytes of the header so that Step can recognise the same bytes at the start of the
// data. Clearing first means a shorter header leaves nothing of the former one behind.
void CStreamMag::DeliverHeader(Slot& s, LONG slot, const BYTE* header, LONG length) {
    std::memset(s.header, 0, sizeof s.header);
    std::memcpy(s.header, header, static_cast<size_t>(std::min<LONG>(length, 40)));
    s.callback(slot, StreamMagHeader, header, length, s.user);
}

// Moves to the next entry once the position reaches the entry's length. Both calls in Step hold
// the slot's lock, as the list may be closed by another thread.
void CStreamMag::AdvanceIfDone(Slot& s) {
    if (s.current && s.position >= s.current->length) {
        s.current = s.current->next;
        s.position = 0;
    }
}

// Makes one round of work: choose an entry or take a seek, deliver the header if still due, read
// one buffer of data, deliver it and move the position. The lock is taken anew for each stage, so
// the current entry must be checked again after every gap.
void CStreamMag::Step(LONG slot) {
    Slot& s = m_slots[slot];
    if (!s.inUse || !s.reading || !m_store)
        return;
    // The entries are read under the slot's lock only: the page may close their span at any time.
    bool afterSeek = false;
    {
        AutoLock lock(s.lock.get());
        if (!s.current) {
            FindNextEntry(s);
            s.position = 0;
            // The end is reported only for a stream whose header went out; one that has delivered
            // nothing yet is still waiting for its first span.
            if (!s.current && s.headerSent)
                s.atEnd = 1;
        }
        // A pending seek replaces whatever entry FindNextEntry chose, and marks the next data as
        // StreamMagSeekData.
        if (s.seekPending) {
            s.seekPending = 0;
            s.current = s.seekEntry;
            s.position = s.seekPosition;
            s.currentSpan = s.seekSpan;
            s.session = s.spans[s.seekSpan].session;
            s.seekEntry = nullptr;
            s.seekSpan = -1;
            afterSeek = true;
        }
        if (!s.current || !s.buffer)
            return;
    }
    if (!s.headerSent) {
        int r;
        {
            AutoLock lock(s.lock.get());
            // The span may have been closed since the lock was released above, which clears the
            // current entry.
            if (!s.current || !s.session)
                return;
            r = m_store->ReadVideoData(s.session, s.current->id, 0, 0, s.buffer, BufferSize);
        }
        if (r > 0 && s.callback) {
            DeliverHeader(s, slot, s.buffer, r);
            s.headerSent = 1;
        }
    }
    int r;
    {
        AutoLock lock(s.lock.get());
        AdvanceIfDone(s);
        if (!s.current || !s.session)
            return;
        r = m_store->ReadVideoData(s.session, s.current->id, 1, s.position, s.buffer, BufferSize);
        // Busy is neither a failure nor progress: the same position is asked for again in the next
        // Step.
        if (r == StoreReadBusy)
            return;
        if (r != StoreReadNewHeader) {
            // The entry is remembered by value for FindNextEntry, since closing the span takes the
            // entry away.
            s.lastStart = s.current->start;
            s.lastEnd = s.current->end;
            s.lastType = s.current->type;
            s.lastLength = s.current->length;
            s.lastExtra = s.current->extra;
        }
    }
    if (r == StoreReadNewHeader) {
        // The position stays where it is, so the next Step reads the data that follows the new
        // header.
        if (s.callback)
            DeliverHeader(s, slot, s.buffer, 40);
        return;
    }
    if (r < 0) {
        // A read that keeps failing would otherwise be retried forever while playback waits.
        // The slot stops before the count says so: a restart that sees the count can then not be
        // undone by this thread.
        const LONG failures = s.failures.load() + 1;
        // Reading stops at the limit, so the line is logged once; StartRead or SeekTime sets the
        // count back to 0.
        if (failures == FailureLimit) {
            s.reading = 0;
            EngineLog().Printf("playback of camera %d stopped: reading at %u failed %d times",
                               static_cast<int>(s.camera), static_cast<unsigned>(s.position),
                               static_cast<int>(failures));
        }
        s.failures = failures;
        return;
    }
    s.failures = 0;
    if (r == 0) {
        // Nothing more in this entry even if its length promised more: go on with the next one.
        AutoLock lock(s.lock.get());
        if (s.current) {
            s.current = s.current->next;
            s.position = 0;
        }
        return;
    }
    if (!s.callback)
        return;
    // A record file's first segment starts with the stream header just delivered as kind 0: it is
    // not handed out a second time as data.
    const LONG skip = s.position == 0 && r >= 40 && !std::memcmp(s.buffer, s.header, 40) ? 40 : 0;
    // For a first read of 1000 bytes that begins with the kept header, the callback gets 960. A
    // read of just those 40 bytes makes no callback.
    if (r > skip)
        s.callback(slot, afterSeek ? StreamMagSeekData : StreamMagData, s.buffer + skip, r - skip, s.user);
    AutoLock lock(s.lock.get());
    // The skipped header bytes count too, because the position is an offset in the store's segment
    // and not in what was delivered.
    s.position += static_cast<DWORD>(r);
    AdvanceIfDone(s);
}
