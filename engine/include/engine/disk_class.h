// CDiskClass: the program's one wrapper of the record store manager. The write calls of one camera are
// serialised by that camera's lock; every call is harmless while no store is open.
#pragma once

#include "core/lock.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

// One segment of a read session's list; the list belongs to the store and stays valid until the
// session is closed.
struct StoreSegment {
    DWORD id;
    DWORD type;   // record type byte
    DWORD length; // bytes of data
    DWORD extra;  // third field, compared with the others to recognise an entry
    LONGLONG start;
    LONGLONG end;
    StoreSegment* next;
    DWORD fileToggle = 0; // 0 or 1, the same for the segments of one record file, changing between files
};

// The meta search request (28 bytes): records of one type pair, between two times (seconds since
// 1970), at most count of them, for one channel (the POS id for POS records).
#pragma pack(push, 4)
struct StoreMetaQuery {
    WORD majorType;
    WORD minorType;
    LONGLONG start;
    LONGLONG end;
    DWORD count;
    BYTE channel;
    BYTE zero[3];
};
#pragma pack(pop)
static_assert(sizeof(StoreMetaQuery) == 28);

// One record found by a meta read session; valid until the session is closed.
struct StoreMetaItem {
    LONG length;
    const BYTE* data;
    StoreMetaItem* next;
};

// ReadVideoData results besides byte counts.
enum : int { StoreReadFailed = -1, StoreReadBusy = -2, StoreReadNewHeader = -3 };

// Where a segment's data lies in its record file: a handle of the holder's own to the file (closed
// with CloseHandle) and the file offset of the data asked for. The file holds the segment's bytes
// while SegmentStillStored says so: the store takes old files for new recordings, and a holder of
// the handle would then read those.
struct StoreFileSpan {
    HANDLE file = INVALID_HANDLE_VALUE;
    ULONGLONG offset = 0;
};

// The record store manager, as the store library hands it out.
class IStoreManager {
public:
    virtual ~IStoreManager() = default;
    virtual int Initialize(const void* params) = 0;
    virtual int Release() = 0;
    virtual int OpenWriteSession(WORD camera, const BYTE* header, DWORD length) = 0;
    virtual int WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType,
                               BYTE recordType) = 0;
    virtual int WriteMetaData(WORD camera, const BYTE* data, DWORD length, DWORD code1, DWORD code2) = 0;
    virtual int FlushData(WORD camera) = 0;
    virtual int CloseWriteSession(WORD camera) = 0;
    virtual DWORD OpenReadSession(WORD camera, BYTE typeMask, LONGLONG start, LONGLONG end) = 0;
    virtual int GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) = 0;
    virtual int ReadVideoData(DWORD session, DWORD segment, int kind, DWORD position, BYTE* buffer,
                              DWORD size) = 0;
    virtual int SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position) = 0;
    virtual int CloseReadSession(DWORD session) = 0;
    // Key frames of a read session: the one nearest `time` in `direction` (0 forward, 1 backward),
    // then the next ones in that direction; *length is the buffer size in and the frame's length
    // out. Result: the frame's length or a negative store code; a manager without them finds none.
    virtual int ReadIFrameData(DWORD session, DWORD direction, LONGLONG time, BYTE* buffer, DWORD* length) {
        return 0;
    }
    virtual int ReadNextIFrameData(DWORD session, BYTE* buffer, DWORD* length) { return 0; }
    // The record file behind a segment's data, for a reader that sends the bytes straight from it
    // (see StoreFileSpan); a manager without it hands out none (StoreReadFailed) and the reader reads.
    virtual int OpenFileSpan(DWORD session, DWORD segment, DWORD position, DWORD size, StoreFileSpan* span) {
        return StoreReadFailed;
    }
    virtual int SegmentStillStored(DWORD session, DWORD segment) { return 0; }
    // Whether any camera recorded on that local day; a manager without the check finds nothing.
    virtual int CheckVideoByDate(WORD year, BYTE month, WORD day) { return 0; }
    // Meta read sessions; a manager without them finds nothing.
    virtual DWORD OpenReadMetaSession(const StoreMetaQuery& query) { return 0; }
    virtual int GetMetaList(DWORD session, StoreMetaItem** list, int* more) { return 0; }
    virtual int CloseReadMetaSession(DWORD session) { return 0; }
    // Prepared and free space in megabytes, and the running maximum of the times of the data the
    // store overwrote; a manager without them reports none.
    virtual void GetSpaceInfo(double* total, double* free) { *total = *free = 0; }
    virtual LONGLONG GetLastOverwriteTime() { return 0; }
};

// The store library's factory pair: NewDiskClass stores a new manager (1, or 0 on failure);
// DelDiskClass destroys it and clears the pointer.
struct StoreLibrary {
    int (*NewDiskClass)(IStoreManager** manager) = nullptr;
    int (*DelDiskClass)(IStoreManager** manager) = nullptr;
};

// Data kinds of WriteMediaData.
enum : int { StoreDataKeyFrame = 1, StoreDataFrame = 2, StoreDataHeader = 3 };

class CDiskClass {
public:
    CDiskClass();
    ~CDiskClass();
    CDiskClass(const CDiskClass&) = delete;
    CDiskClass& operator=(const CDiskClass&) = delete;

    // Which library creates the manager; the engine sets it once before the store is opened.
    void SetLibrary(const StoreLibrary& library) { m_library = library; }

    // params: the store parameter record; its first byte is the disk count (0: no store).
    int Init(const void* params);
    // Ends the readers first (the release hooks), then gives the manager back once no call is in it.
    // A session open that is still looking for its record file after kOpenGraceMs keeps the manager:
    // it stays as at a sudden end (its next start recovers it), 0, and the program ends on time.
    int Release();
    static constexpr DWORD kOpenGraceMs = 2000;

    // A reader whose threads hold read sessions or their segment lists registers how to end them:
    // Release runs every hook before the sessions are freed, and a hook returns only when its
    // threads no longer use the store. The store outlives the owners that registered.
    void AddReleaseHook(const void* owner, std::function<void()> stop);
    void RemoveReleaseHook(const void* owner);
    // The segment list of a read session, copied under the store's call guard (a thread other than
    // the one that releases the store cannot walk the store's own list safely).
    int CopySegmentList(DWORD session, std::vector<StoreSegment>* list, LONGLONG* first, LONGLONG* last);
    // SeekVideoByTime that gives the found segment's id instead of the store's entry.
    int SeekSegment(DWORD session, LONGLONG time, DWORD* segment, DWORD* position);
    BOOL IsOpen() const { return m_open; }
    // The read sessions the open store allows at once (0 while no store is open).
    DWORD ReadSessions() const { return m_open ? m_readSessions.load() : 0; }

    int OpenWriteSession(WORD camera, const BYTE* header, DWORD length);
    int CloseWriteSession(WORD camera);
    int WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType);
    int WriteMetaData(WORD camera, const BYTE* data, DWORD length, DWORD code1, DWORD code2);
    int FlushData(WORD camera);

    // Read side: no lock of the wrapper; 0 while no store is open.
    int CheckVideoByDate(WORD year, BYTE month, WORD day);
    DWORD OpenReadSession(WORD camera, BYTE typeMask, LONGLONG start, LONGLONG end);
    int GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last);
    int ReadVideoData(DWORD session, DWORD segment, int kind, DWORD position, BYTE* buffer, DWORD size);
    int SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position);
    int ReadIFrameData(DWORD session, DWORD direction, LONGLONG time, BYTE* buffer, DWORD* length);
    int ReadNextIFrameData(DWORD session, BYTE* buffer, DWORD* length);
    int CloseReadSession(DWORD session);
    // The record file of a segment's data from `position` on: the bytes it holds from there, at most
    // `size` (0 past the data, and no handle), or StoreReadFailed / StoreReadBusy; see StoreFileSpan.
    int OpenFileSpan(DWORD session, DWORD segment, DWORD position, DWORD size, StoreFileSpan* span);
    // 1 while the segment's record file holds the recording the session listed, else 0.
    int SegmentStillStored(DWORD session, DWORD segment);

    // Meta read side (POS records): no lock of the wrapper; 0 while no store is open. GetMetaList
    // gives the number of records, their chained list and whether more follow.
    DWORD OpenReadMetaSession(const StoreMetaQuery& query);
    int GetMetaList(DWORD session, StoreMetaItem** list, int* more);
    int CloseReadMetaSession(DWORD session);

    // Space figures of the open store (megabytes); FALSE, with both 0, while no store is open.
    BOOL GetSpaceInfo(double* total, double* free);
    // The latest overwritten data's time; 0 while no store is open.
    LONGLONG GetLastOverwriteTime();

private:
    template <typename F> int Call(F call);
    // The lock of a camera's write calls: one camera's call that waits (a session whose record file
    // takes seconds to reserve) holds no other camera's writes, and with them its stream.
    CRITICAL_SECTION* WriteLock(WORD camera) { return m_writeLocks[camera % kWriteLocks].get(); }

    IStoreManager* m_manager = nullptr;
    // Calls into the manager hold it shared; Release holds it alone while it frees the manager.
    std::shared_timed_mutex m_callGuard;
    std::atomic<LONG> m_opensInside{0}; // OpenWriteSession calls in the manager
    std::mutex m_hookLock;
    std::map<const void*, std::function<void()>> m_releaseHooks;
    std::atomic<LONG> m_open{0};
    std::atomic<DWORD> m_readSessions{0};
    static constexpr WORD kWriteLocks = 64; // one per device slot, the cameras' numbers
    LiveLock m_writeLocks[kWriteLocks];
    StoreLibrary m_library;
};
