/*
 * Fans a stream of blocks out to several readers without waiting for slow ones. A buffer stores
 * each block once in a ring; a reader keeps a queue of block indices, and a block counts the
 * readers still holding it, all under the buffer's lock. A reader that falls a whole ring behind
 * loses blocks while the others keep theirs. A live channel pairs a main and a sub buffer over one
 * memory pool, and the manager creates and removes channels by slot. Removal must follow an order:
 * stop the readers, wait until the senders have returned their permits, then free the pool.
 */
#include "server/net_buffer.h"

#include <cstring>
#include <mutex>
#include <new>

// ---- CNetBlockBuffer ----

CNetBlockBuffer::~CNetBlockBuffer() {
    for (Reader& r : m_readers) {
        if (r.dataEvent)
            CloseHandle(r.dataEvent);
        if (r.stopEvent)
            CloseHandle(r.stopEvent);
    }
    delete[] m_DataPool;
}

// The pool must hold the whole ring and stays the caller's: mode 1 needs 300 * 8192 = 2457600
// bytes, mode 2 needs 100 * 4096 = 409600, other modes 100 * 8192 = 819200. With a null pool the
// blocks have no address and Store returns 0.
int CNetBlockBuffer::Init(int, BYTE* pool, int mode) {
    AutoLock lock(m_lock.get());
    m_mode = mode;
    m_blockCount = mode == 1 ? 300 : 100;
    m_blockSize = mode == 2 ? 4096 : 8192;
    delete[] m_DataPool;
    m_DataPool = new (std::nothrow) Block[m_blockCount]{};
    if (!m_DataPool) {
        OutputDebugString("QV-TRACE CNetBuffer::Init  new m_DataPool Failed !");
        m_blockCount = 0;
        return -1;
    }
    m_pool = pool;
    for (int i = 0; i < m_blockCount; ++i)
        m_DataPool[i].address = pool ? pool + static_cast<size_t>(i) * m_blockSize : nullptr;
    m_highWater = 0;
    m_writeIndex = 0;
    for (Reader& r : m_readers)
        r.empty = TRUE;
    return 0;
}

// A reader's data event is set when its queue stops being empty. The events are set after the lock
// is released, which keeps the readers' waits short.
DWORD CNetBlockBuffer::Store(const BYTE* data, DWORD length, DWORD kind) {
    HANDLE wake[NET_READERS];
    int wakeCount = 0;
    DWORD offset = 0;
    {
        AutoLock lock(m_lock.get());
        offset = StoreLocked(data, length, kind, wake, &wakeCount);
    }
    for (int i = 0; i < wakeCount; ++i)
        SetEvent(wake[i]);
    return offset;
}

// Splits the data over consecutive blocks of the same kind: with 4096-byte blocks, 10000 bytes
// become 4096, 4096 and 1808. Returns the bytes stored, which is less than length if there is no
// pool.
DWORD CNetBlockBuffer::StoreLocked(const BYTE* data, DWORD length, DWORD kind, HANDLE* wake, int* wakeCount) {
    DWORD offset = 0;
    while (data && offset < length) {
        if (!m_DataPool || m_blockCount == 0)
            return offset;
        Block& b = m_DataPool[m_writeIndex];
        if (!b.address)
            return offset;
        const DWORD n = length - offset < DWORD(m_blockSize) ? length - offset : DWORD(m_blockSize);
        std::memcpy(b.address, data + offset, n);
        b.length = n;
        b.kind = kind;
        offset += n;
        for (int s = 0; s < m_highWater; ++s) {
            Reader& r = m_readers[s];
            if (!r.inUse)
                continue;
            if (r.empty) {
                // MakeRoom can empty a reader in the middle of a long write, and the next block
                // fills it again. The check keeps its event listed once, so wake never needs more
                // than NET_READERS entries.
                bool listed = false;
                for (int i = 0; i < *wakeCount; ++i)
                    listed = listed || wake[i] == r.dataEvent;
                if (!listed)
                    wake[(*wakeCount)++] = r.dataEvent;
            }
            r.queue[r.writePos] = m_writeIndex;
            r.writePos = (r.writePos + 1) % m_blockCount;
            r.empty = FALSE;
            ++b.readers;
        }
        m_writeIndex = (m_writeIndex + 1) % m_blockCount;
        // Done right after the advance, so the block at the write index has no holders when the
        // next write starts.
        if (m_DataPool[m_writeIndex].readers != 0)
            MakeRoom();
    }
    return offset;
}

// Releases the slot's holds on its queued blocks from its read position up to (not including)
// `stopAt`, or on the whole queue when `stopAt` is -1.
void CNetBlockBuffer::DropQueue(Reader& r, int stopAt) {
    // No position equals -1, so that value runs until the queue is empty. Equal positions alone do
    // not mean empty: a full queue has them too, which is why empty is a separate flag.
    while (!r.empty && r.readPos != stopAt) {
        Block& b = m_DataPool[r.queue[r.readPos]];
        if (--b.readers < 1) {
            b.readers = 0;
            b.length = 0;
        }
        r.readPos = (r.readPos + 1) % m_blockCount;
        if (r.readPos == r.writePos)
            r.empty = TRUE;
    }
}

// The block at the write index is still queued: every reader a whole pool behind is moved on to its
// next block of kind 1 (where a stream can resume) or, without one, loses its queue. Each reader is
// treated on its own; the others keep theirs.
void CNetBlockBuffer::MakeRoom() {
    for (int s = 0; s < m_highWater; ++s) {
        Reader& r = m_readers[s];
        if (!r.inUse || r.empty || r.queue[r.readPos] != m_writeIndex)
            continue;
        // With 100 blocks queued from position 0 and the next kind 1 block at position 25, the 25
        // blocks before it are dropped and 75 stay.
        int resume = -1;
        for (int p = (r.readPos + 1) % m_blockCount; p != r.writePos; p = (p + 1) % m_blockCount) {
            if (m_DataPool[r.queue[p]].kind == 1) {
                resume = p;
                break;
            }
        }
        DropQueue(r, resume);
        if (r.empty)
            ResetEvent(r.dataEvent);
    }
    Block& b = m_DataPool[m_writeIndex];
    if (b.readers != 0) { // held only by removed readers' stale queues
        b.readers = 0;
        b.length = 0;
    }
}

// A new reader starts with an empty queue and gets just the blocks stored after this. Returns the
// lowest free slot, or -1 if none is free or an event cannot be created.
int CNetBlockBuffer::AddReader() {
    AutoLock lock(m_lock.get());
    for (int s = 0; s < NET_READERS; ++s) {
        Reader& r = m_readers[s];
        if (r.inUse)
            continue;
        // The data event resets itself when a wait takes it: it is set when the queue stops being
        // empty, so a reader that reads until the queue is empty never misses a block.
        HANDLE data = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        if (!data || !stop) {
            if (data)
                CloseHandle(data);
            if (stop)
                CloseHandle(stop);
            return -1;
        }
        r.readPos = r.writePos = 0;
        r.inUse = TRUE;
        r.empty = TRUE;
        r.stopped = false;
        r.dataEvent = data;
        r.stopEvent = stop;
        if (m_highWater < s + 1)
            m_highWater = s + 1;
        return s;
    }
    return -1;
}

// Closes both events, so the reader must have stopped waiting on them.
void CNetBlockBuffer::RemoveReader(int slot) {
    if (slot < 0 || slot >= NET_READERS)
        return;
    AutoLock lock(m_lock.get());
    Reader& r = m_readers[slot];
    if (!r.inUse)
        return;
    if (m_DataPool)
        DropQueue(r, -1); // its blocks become free again
    r.inUse = FALSE;
    r.empty = TRUE;
    CloseHandle(r.dataEvent);
    CloseHandle(r.stopEvent);
    r.dataEvent = r.stopEvent = nullptr;
    while (m_highWater > 0 && !m_readers[m_highWater - 1].inUse)
        --m_highWater;
}

int CNetBlockBuffer::ReadBlock(int slot, BYTE* out, DWORD* length) {
    if (slot < 0 || slot >= NET_READERS || !out || !length)
        return -1;
    AutoLock lock(m_lock.get());
    return TakeLocked(m_readers[slot], out, length);
}

int CNetBlockBuffer::ReadBlocks(int slot, BYTE* out, DWORD room, DWORD* length) {
    if (slot < 0 || slot >= NET_READERS || !out || !length)
        return 0;
    AutoLock lock(m_lock.get());
    Reader& r = m_readers[slot];
    int count = 0;
    *length = 0;
    DWORD one = 0;
    // Goes on while a full block would still fit, whatever the next one really holds. With
    // 8192-byte blocks, 1000 bytes in each and room for 20000, it stops after 12, since 12000 +
    // 8192 is over 20000.
    while (*length + DWORD(m_blockSize) <= room && TakeLocked(r, out + *length, &one) >= 0) {
        *length += one;
        ++count;
    }
    return count;
}

int CNetBlockBuffer::TakeLocked(Reader& r, BYTE* out, DWORD* length) {
    if (!r.inUse || r.empty || !m_DataPool)
        return -1;
    const int index = r.queue[r.readPos];
    r.readPos = (r.readPos + 1) % m_blockCount;
    if (r.readPos == r.writePos)
        r.empty = TRUE;
    Block& b = m_DataPool[index];
    std::memcpy(out, b.address, b.length);
    *length = b.length;
    if (--b.readers < 1) {
        b.readers = 0;
        b.length = 0;
    }
    return index;
}

HANDLE CNetBlockBuffer::GetReaderDataEvent(int slot) {
    AutoLock lock(m_lock.get());
    return slot >= 0 && slot < NET_READERS ? m_readers[slot].dataEvent : nullptr;
}

HANDLE CNetBlockBuffer::GetReaderStopEvent(int slot) {
    AutoLock lock(m_lock.get());
    return slot >= 0 && slot < NET_READERS ? m_readers[slot].stopEvent : nullptr;
}

int CNetBlockBuffer::ReaderCount() {
    AutoLock lock(m_lock.get());
    int n = 0;
    for (const Reader& r : m_readers)
        n += r.inUse ? 1 : 0;
    return n;
}

void CNetBlockBuffer::StopReaders() {
    AutoLock lock(m_lock.get());
    for (Reader& r : m_readers) {
        if (r.inUse && r.stopEvent) {
            r.stopped = true;
            SetEvent(r.stopEvent);
            SetEvent(r.dataEvent);
        }
    }
}

// Holder counts and queues are cleared together, since one without the other would leave counts
// that no reader gives back. Readers stay registered.
void CNetBlockBuffer::ResetLocked() {
    for (int i = 0; m_DataPool && i < m_blockCount; ++i) {
        m_DataPool[i].length = 0;
        m_DataPool[i].readers = 0;
    }
    for (Reader& r : m_readers) {
        r.readPos = r.writePos = 0;
        r.empty = TRUE;
        if (r.dataEvent)
            ResetEvent(r.dataEvent);
    }
    m_writeIndex = 0;
}

void CNetBlockBuffer::Reset() {
    AutoLock lock(m_lock.get());
    ResetLocked();
}

// ---- CNetLiveChannel ----

CNetLiveChannel::CNetLiveChannel() {
    m_senders = CreateSemaphore(nullptr, NET_READERS, NET_READERS, nullptr);
    m_buffer[0] = &m_main;
    m_buffer[1] = &m_sub;
}

// Readers are told to stop first; a sender still waiting for data would otherwise keep its permit
// and hold up the loop below.
CNetLiveChannel::~CNetLiveChannel() {
    Clear();
    m_main.StopReaders();
    m_sub.StopReaders();
    // Every running sender holds a permit: taking all six waits until they have ended.
    for (int i = 0; m_senders && i < NET_READERS; ++i)
        WaitForSingleObject(m_senders, INFINITE);
    if (m_senders)
        CloseHandle(m_senders);
}

void CNetLiveChannel::Setup(BYTE* pool, int mainMode) {
    m_main.Init(0, pool, mainMode);
    // The sub buffer sits at the end of the pool, right behind the main one: 2867200 - 409600 =
    // 2457600 = 300 * 8192 for mode 1, and 1228800 - 409600 = 819200 = 100 * 8192 otherwise. These
    // totals must match PoolSize.
    m_sub.Init(0, pool ? pool + (mainMode == 1 ? 2867200 : 1228800) - 409600 : nullptr, 2);
}

DWORD CNetLiveChannel::AcquireSender(DWORD milliseconds) {
    return m_senders ? WaitForSingleObject(m_senders, milliseconds) : WAIT_TIMEOUT;
}

void CNetLiveChannel::ReleaseSender() {
    if (m_senders)
        ReleaseSemaphore(m_senders, 1, nullptr);
}

void CNetLiveChannel::Clear() {
    m_active = 0;
    m_main.Reset();
    m_sub.Reset();
}

// ---- CNetLiveBufferMag ----

static SIZE_T PoolSize(LONG streamClass) {
    return streamClass == 2 ? 2867200 : 1228800;
}

CNetLiveBufferMag::~CNetLiveBufferMag() {
    Release();
}

int CNetLiveBufferMag::CreateChannel(int slot) {
    if (m_classes[slot] == 0)
        return 1;
    const SIZE_T size = PoolSize(m_classes[slot]);
    BYTE* pool = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!pool)
        return 0;
    VirtualLock(pool, size); // best effort: a refused lock leaves the pool pageable
    CNetLiveChannel* channel = new (std::nothrow) CNetLiveChannel;
    if (!channel) {
        VirtualUnlock(pool, size);
        VirtualFree(pool, 0, MEM_RELEASE);
        return 0;
    }
    channel->Setup(pool, m_classes[slot] == 2 ? 1 : 0);
    m_pools[slot] = pool;
    m_poolSizes[slot] = size;
    m_channels[slot] = channel;
    return 1;
}

CNetLiveChannel* CNetLiveBufferMag::GetLiveChannel(int slot) {
    if (slot < 0 || slot >= NET_CHANNELS)
        return nullptr;
    AutoLock lock(m_lock.get());
    return m_channels[slot];
}

// Slots that have a channel keep it and its class. A slot whose creation fails stays null, and the
// result is 1 all the same.
int CNetLiveBufferMag::InitChannels(const LONG classes[NET_CHANNELS]) {
    AutoLock lock(m_lock.get());
    for (int i = 0; i < NET_CHANNELS; ++i) {
        if (m_channels[i])
            continue;
        m_classes[i] = classes ? classes[i] : 0;
        CreateChannel(i);
    }
    return 1;
}

int CNetLiveBufferMag::SetChannelClass(int slot, int streamClass) {
    if (slot < 0 || slot >= NET_CHANNELS || (streamClass != 1 && streamClass != 2))
        return 0;
    CNetLiveChannel* old;
    {
        AutoLock lock(m_lock.get());
        old = m_channels[slot];
        if (old && m_classes[slot] == streamClass)
            return 1;
    }
    // Run without m_lock, because ClearLiveChannel takes it itself and then waits for senders. It
    // also sets the class to 0, so the new class is stored afterwards.
    if (old)
        ClearLiveChannel(slot);
    AutoLock lock(m_lock.get());
    m_classes[slot] = streamClass;
    return CreateChannel(slot);
}

int CNetLiveBufferMag::ClearLiveChannel(int slot) {
    if (slot < 0 || slot >= NET_CHANNELS)
        return 0;
    CNetLiveChannel* channel;
    BYTE* pool;
    SIZE_T size;
    {
        AutoLock lock(m_lock.get());
        channel = m_channels[slot];
        pool = m_pools[slot];
        size = m_poolSizes[slot];
        // Taken out of the table under the lock first, so GetLiveChannel no longer hands it out
        // during the wait.
        m_channels[slot] = nullptr;
        m_pools[slot] = nullptr;
        m_poolSizes[slot] = 0;
        m_classes[slot] = 0;
    }
    if (channel) {
        channel->Buffer(0)->StopReaders();
        channel->Buffer(1)->StopReaders();
        Sleep(20);
        delete channel; // waits for its senders, outside the table lock
    }
    // Freed last: senders may copy from this memory until the delete above returns.
    if (pool) {
        VirtualUnlock(pool, size);
        VirtualFree(pool, 0, MEM_RELEASE);
    }
    return 1;
}

void CNetLiveBufferMag::Release() {
    for (int i = 0; i < NET_CHANNELS; ++i)
        ClearLiveChannel(i);
}

CNetLiveBufferMag* GetNetLiveBufferMag() {
    static std::once_flag once;
    static CNetLiveBufferMag* manager = nullptr;
    // Runs once: if the allocation fails, later calls return null too. The object is not deleted
    // here, and it is passed to SetNetBufferMag only if no manager is set yet.
    std::call_once(once, [] {
        manager = new (std::nothrow) CNetLiveBufferMag;
        if (manager && !GetNetBufferMag())
            SetNetBufferMag(manager);
    });
    return manager;
}
