// Live stream buffers between the engine and the live senders of the remote access server. Each
// camera channel has a main and a sub buffer: a fixed pool of equal blocks in locked memory with up
// to six readers, each with its own queue of block numbers; every block counts the readers that
// still hold it. The engine reaches them through the shapes of engine/neighbours.h.
#pragma once

#include "core/lock.h"
#include "engine/neighbours.h"
#include "platform/win32/win32.h"

#include <atomic>

// The lock of a buffer: held for a block copy at most, so a contender spins a little first.
class SpinLock {
public:
    SpinLock() { InitializeCriticalSectionAndSpinCount(&m_cs, 4000); }
    ~SpinLock() { DeleteCriticalSection(&m_cs); }
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;
    CRITICAL_SECTION* get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs{};
};

enum { NET_READERS = 6, NET_QUEUE_MAX = 300, NET_BLOCK_MAX = 8192, NET_HEADER_MAX = 200, NET_CHANNELS = 64 };

// One block pool with its readers. Mode 1: 300 blocks of 8192 bytes; mode 2: 100 of 4096; any other
// mode: 100 of 8192. Every descriptor and reader change happens under the buffer's lock.
class CNetBlockBuffer : public CNetBuffer {
public:
    CNetBlockBuffer() = default;
    ~CNetBlockBuffer() override;
    CNetBlockBuffer(const CNetBlockBuffer&) = delete;
    CNetBlockBuffer& operator=(const CNetBlockBuffer&) = delete;

    // 0, or -1 when the descriptors cannot be allocated (the buffer then stores nothing).
    int Init(int unused, BYTE* pool, int mode);
    // Stores the data in as many blocks as it needs; returns the bytes stored.
    DWORD Store(const BYTE* data, DWORD length, DWORD kind);
    void InputData(const BYTE* data, DWORD length, DWORD type) override { Store(data, length, type); }
    // The lowest free reader slot, or -1 when all six are taken.
    int AddReader();
    void RemoveReader(int slot);
    // Copies the slot's next block into `out` (8192 bytes) and its length into `length`; returns the
    // block index, or -1 when nothing is queued or the block is being reused (length untouched).
    int ReadBlock(int slot, BYTE* out, DWORD* length);
    // As many whole blocks as fit in `room` bytes, one after the other; returns how many.
    int ReadBlocks(int slot, BYTE* out, DWORD room, DWORD* length);
    HANDLE GetReaderDataEvent(int slot);
    HANDLE GetReaderStopEvent(int slot);
    void StopReaders();
    // True once StopReaders told the slot to stop (the slot's data event is set too, so a reader
    // that waits on its data event alone also wakes).
    bool ReaderStopped(int slot) const { return slot >= 0 && slot < NET_READERS && m_readers[slot].stopped; }
    void Reset();

    int ReaderCount();
    int BlockCount() const { return m_blockCount; }
    int BlockSize() const { return m_blockSize; }

private:
    struct Block {
        BYTE* address;
        DWORD length;
        LONG readers;
        DWORD kind;
    };
    struct Reader {
        int queue[NET_QUEUE_MAX];
        int readPos;
        int writePos;
        BOOL inUse;
        BOOL empty;
        HANDLE dataEvent;
        HANDLE stopEvent;
        std::atomic<bool> stopped; // set with the stop event, read without the lock
    };
    int TakeLocked(Reader& r, BYTE* out, DWORD* length);
    DWORD StoreLocked(const BYTE* data, DWORD length, DWORD kind, HANDLE* wake, int* wakeCount);
    void MakeRoom();
    void DropQueue(Reader& r, int stopAt);
    void ResetLocked();

    SpinLock m_lock;
    int m_mode = 0;
    int m_blockCount = 0;
    int m_blockSize = 0;
    int m_writeIndex = 0;
    BYTE* m_pool = nullptr;
    Block* m_DataPool = nullptr;
    int m_highWater = 0;
    Reader m_readers[NET_READERS]{};
};

// The two buffers of one camera, its stored stream headers (in the engine's CNetChannel), a limit of
// six simultaneous senders and the forwarding flag (m_active).
class CNetLiveChannel : public CNetChannel {
public:
    CNetLiveChannel();
    ~CNetLiveChannel();
    CNetLiveChannel(const CNetLiveChannel&) = delete;
    CNetLiveChannel& operator=(const CNetLiveChannel&) = delete;

    void Setup(BYTE* pool, int mainMode);
    CNetBlockBuffer* Buffer(int stream) { return stream == 0 ? &m_main : stream == 1 ? &m_sub : nullptr; }
    // The stored header of a stream and its length (0 when none arrived yet).
    const BYTE* GetHeader(int stream) const { return m_head[stream == 1 ? 1 : 0]; }
    LONG GetHeaderLength(int stream) const { return m_headLen[stream == 1 ? 1 : 0]; }
    DWORD AcquireSender(DWORD milliseconds);
    void ReleaseSender();
    void Clear();

private:
    CNetBlockBuffer m_main;
    CNetBlockBuffer m_sub;
    HANDLE m_senders = nullptr;
};

// The owner of the 64 channels and their pools. Stream class per channel: 0 no forwarding,
// 1 normal (1228800-byte pool), 2 large (2867200 bytes).
class CNetLiveBufferMag : public CNetBufferMag {
public:
    CNetLiveBufferMag() = default;
    ~CNetLiveBufferMag() override;
    CNetLiveBufferMag(const CNetLiveBufferMag&) = delete;
    CNetLiveBufferMag& operator=(const CNetLiveBufferMag&) = delete;

    CNetChannel* GetChannel(int slot) override { return GetLiveChannel(slot); }
    CNetLiveChannel* GetLiveChannel(int slot);
    void Init(const LONG flags[NET_CHANNELS]) override { InitChannels(flags); }
    int InitChannels(const LONG classes[NET_CHANNELS]);
    void SetStreamType(int slot, int type) override { SetChannelClass(slot, type); }
    int SetChannelClass(int slot, int streamClass);
    void ClearChannel(int slot) override { ClearLiveChannel(slot); }
    int ClearLiveChannel(int slot);
    void Release();

private:
    int CreateChannel(int slot);

    LiveLock m_lock; // guards the tables below
    CNetLiveChannel* m_channels[NET_CHANNELS]{};
    BYTE* m_pools[NET_CHANNELS]{};
    SIZE_T m_poolSizes[NET_CHANNELS]{};
    LONG m_classes[NET_CHANNELS]{};
};

// The manager the engine feeds: created and registered on the first call, null when that fails.
CNetLiveBufferMag* GetNetLiveBufferMag();
