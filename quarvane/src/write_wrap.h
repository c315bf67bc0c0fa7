// Asynchronous writer of record files: unbuffered overlapped writes gathered in large buffers,
// completed on an I/O completion port, files closed on their own thread.
#pragma once

#include "layout.h"

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <vector>

namespace quarvane {

enum { VIDEO_DATA = 0, SOURCE_DATA = 1, IFRAME_DATA = 2, AREA_COUNT = 3 };

struct WriteContext;

// Names the data handed to the writer up to a hand-over of one open file; an index update that
// describes this data is written to disk only once the data is (IsDurable).
struct WriteMark {
    WriteContext* ctx = nullptr; // null: nothing outstanding
    LONG gen = 0;
    LONG seq = 0;
};

typedef void (*UpdateIndexCb)(WORD cid, int force, int closed, const WriteMark& mark, void* context);
// errorCode 0: the record file could not be opened; 1: a write of it failed; 2: a write failed for
// want of room on the volume.
typedef void (*WriteErrorCb)(WORD cid, const char* path, int errorCode, void* context);

struct WriteBuffer {
    OVERLAPPED ov; // must lead: completions come back as this record
    BYTE* mem = nullptr;
    DWORD size = 0;
    WriteContext* ctx = nullptr;
    int area = -1;
    DWORD writeLen = 0;
    DWORD dataLen = 0; // the bytes of data in the write; the rest pads its last sector
    LONG seq = 0;      // the hand-over the write belongs to
};

class CBufferPool {
public:
    CBufferPool(DWORD size, int limit, int area) : size_(size), remaining_(limit), area_(area) {}
    ~CBufferPool();
    WriteBuffer* Get();
    void Put(WriteBuffer* b);
    DWORD Size() const { return size_; }
    long AllocNo() const { return allocNo_; }
    long FreeNo() const { return freeNo_; }

private:
    WriteBuffer* TryGet();
    CLock lock_;
    DWORD size_;
    int remaining_;
    int area_;
    long allocNo_ = 0;
    long freeNo_ = 0;
    std::vector<WriteBuffer*> free_;
    std::vector<WriteBuffer*> all_;
};

struct AreaState {
    WriteBuffer* buf = nullptr;
    UINT64 offset = 0;
    DWORD fill = 0;
};

struct WriteContext {
    std::atomic<LONG> inUse{0};
    char path[260] = {};
    ULONGLONG handOverMs = 0;
    int first = 0;
    HANDLE hFile = nullptr;
    AreaState ofs[AREA_COUNT];
    std::atomic<LONG> issued{0};
    std::atomic<LONG> completed{0};
    CLock* dataLock = nullptr;
    CLock complLock{4000};
    std::atomic<LONG> closing{0};
    std::atomic<LONG> cancelled{0};
    std::atomic<LONG> onCloseList{0};
    DWORD sectorSize = 512;
    WORD cameraID = 0;
    BYTE* carry[AREA_COUNT] = {};
    HANDLE event = nullptr;
    std::atomic<LONG> tasksQueued{0}; // tasks not yet issued
    std::atomic<LONG> failed{0};      // a write of the file failed
    std::atomic<LONG> gen{0};         // raised at every WriteOpen
    LONG seqQueued = 0;               // hand-overs queued (under the data lock)
    std::atomic<LONG> seqIssued{0};   // the hand-over whose writes were issued last
    bool unsent = false;              // bytes put since the last hand-over (under the data lock)
    // How far each area's data reached the disk before its first failed write: the end of the stream
    // data and of the key-frame index, the lowest byte of the meta data (which grows down).
    std::atomic<UINT64> reached[AREA_COUNT] = {};
    bool areaFailed[AREA_COUNT] = {}; // under the completion lock
};

struct WriteTask {
    WriteContext* ctx = nullptr;
    int kind = 0; // 1 first hand-over, 2 later hand-over, 3 close
    LONG seq = 0;
    AreaState area[AREA_COUNT];
};

class CWriteWrap {
public:
    CWriteWrap();
    ~CWriteWrap();

    BOOL InitializeWrite(SysStoreErrorCallBack errorCb, IVykStore* store, DWORD userData);
    void SetCallBacks(UpdateIndexCb update, WriteErrorCb error, void* context);
    WriteContext* WriteOpen(const char* path, const DWORD pos[3], BYTE* const carry[3], const DWORD fills[3],
                            DWORD sectorSize, WORD cid);
    DWORD WriteData(WriteContext* ctx, int area, const BYTE* data, DWORD len);
    BOOL FlushDataBuffer(WriteContext* ctx, BOOL needFlush);
    // Hands partly filled buffers over once bytes put into them have waited kHandOverMs, so that a
    // crash loses at most about that much; true when a hand-over was made.
    bool HandOverIfDue(WriteContext* ctx);
    // Longest time data put by a write session waits in a buffer before it is handed to the disk.
    static constexpr ULONGLONG kHandOverMs = 1000;
    void WriteClose(WriteContext* ctx, BOOL keepTail, BYTE* const carry[3], DWORD* fills);
    BOOL CancelWriteIO(WriteContext* ctx);
    bool IsBusy() const { return issuedTotal_ - completedTotal_ >= 1600; }
    void Stop();
    // The final index update of a file whose writes were cancelled.
    void NotifyClosed(WORD cid) {
        if (updateCb_) {
            updateCb_(cid, 1, 1, WriteMark{}, cbContext_);
        }
    }
    // The mark of everything handed over so far for the file.
    WriteMark MarkOf(WriteContext* ctx);
    // True once the data up to the mark is on disk (or its file was closed).
    bool IsDurable(const WriteMark& mark);
    // True when a write of the data up to the mark failed or was cancelled: an index update that
    // describes that data would list what is not on disk.
    bool MarkFailed(const WriteMark& mark);
    // How far each area's data reached the disk (see WriteContext::reached).
    static void Reached(const WriteContext* ctx, UINT64 out[AREA_COUNT]) {
        for (int a = 0; a < AREA_COUNT; ++a) {
            out[a] = ctx->reached[a];
        }
    }
    // The final index update of a file after its close; `mark` names it when one of its writes failed.
    void NotifyIndex(WORD cid, int closed, const WriteMark& mark) {
        if (updateCb_) {
            updateCb_(cid, 1, closed, mark, cbContext_);
        }
    }
    bool Initialised() const { return init_; }
    static DWORD CompletionThreadCount(DWORD processors);
    DWORD BufferSize(int area) const { return bufMax_[area]; }

private:
    static DWORD WINAPI IOWriteThread(LPVOID p);
    static DWORD WINAPI CloseHandleThread(LPVOID p);
    static DWORD WINAPI IOCPCheckStatusThread(LPVOID p);
    void ExecuteWriteList();
    void ExecuteCloseHandleList();
    void CompletionLoop();
    void IssueTask(WriteTask& task);
    void HandOver(WriteContext* ctx, BOOL needFlush);
    bool PutBytes(WriteContext* ctx, int area, const BYTE* data, DWORD len, bool fromOpen);
    void ReturnTaskBuffers(WriteTask& task, int fromArea);
    void QueueClose(WriteContext* ctx);
    void FreeContext(WriteContext* ctx);
    void ErrorCb(int flag, int code, const char* text);
    void Completed(WriteBuffer* b, bool ok, DWORD bytes, DWORD error);
    // Notes a failed write of the area (under the context's completion lock): its data counts no
    // further, and updates of hand-overs from `seq` on are failed.
    void NoteFailure(WriteContext* ctx, int area, LONG seq);
    // True once a write of the file failed (under the context's completion lock).
    static bool AnyAreaFailed(const WriteContext* ctx) {
        for (bool f : ctx->areaFailed) {
            if (f) {
                return true;
            }
        }
        return false;
    }

    CBufferPool* pools_[AREA_COUNT];
    DWORD bufMax_[AREA_COUNT] = {0x80000, 0x20000, 0x2000};
    WriteContext ctx_[512];
    // The contexts' carry buffers, cut from one block: untouched until a context is used, a buffer
    // costs no memory, where 1536 separate allocations each dirtied the pages around their headers.
    std::unique_ptr<BYTE[]> carryBlock_;
    CLock ctxTableLock_{4000};
    CLock openLock_{4000};
    CLock taskLock_{4000};
    std::list<WriteTask> tasks_;
    CLock closeLock_{4000};
    std::deque<WriteContext*> closeList_;
    CLock countLock_;
    std::atomic<LONG> issuedTotal_{0};
    std::atomic<LONG> completedTotal_{0};
    HANDLE ioThread_ = nullptr;
    HANDLE wake_ = nullptr;
    std::atomic<LONG> ioStop_{0};
    HANDLE closeThread_ = nullptr;
    HANDLE closeWake_ = nullptr;
    std::atomic<LONG> closeStop_{0};
    HANDLE port_ = nullptr;
    std::vector<HANDLE> complThreads_;
    std::atomic<LONG> complStop_{0};
    SysStoreErrorCallBack errorCb_ = nullptr;
    IVykStore* store_ = nullptr;
    DWORD userData_ = 0;
    UpdateIndexCb updateCb_ = nullptr;
    WriteErrorCb writeErrorCb_ = nullptr;
    void* cbContext_ = nullptr;
    CLock failuresLock_;
    std::deque<WriteMark> failures_; // the first failed hand-over of recent files, newest last
    bool init_ = false;
};

} // namespace quarvane
