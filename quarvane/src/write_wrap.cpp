/*
 * Collects the bytes of open files in pooled, page-aligned buffers and writes them with unbuffered
 * overlapped I/O. WriteData copies into a file's current buffers under its dataLock; HandOver
 * turns them into a numbered task on a shared list, and a single write thread issues these tasks.
 * Completion threads count the results, track how far each area has reached and return the
 * buffers. A close travels the same path as a last task, after which a separate thread closes the
 * handle and wakes WriteClose. InitializeWrite must have succeeded before files are opened, and
 * Stop ends the threads in the order in which work flows through them.
 */
#include "write_wrap.h"

#include "log.h"

#include <algorithm>
#include <cstring>

namespace quarvane {

namespace {
// Room for the unfinished sector of one area. The kept tail is shorter than a sector, and
// WriteOpen refuses sectors above 65536 bytes, so a tail fits; raising that limit means raising
// this size too.
constexpr DWORD kCarrySize = 65536;
// The keys label the packets, but CompletionLoop tells a wake-up from a finished write by its null
// OVERLAPPED pointer and does not look at the key.
constexpr ULONG_PTR kWakeKey = 0;
constexpr ULONG_PTR kFileKey = 1;
} // namespace

// Frees by all_, not free_, so buffers that were never put back go as well. The owner must
// therefore be sure that no write is still using one.
CBufferPool::~CBufferPool() {
    for (WriteBuffer* b : all_) {
        VirtualFree(b->mem, 0, MEM_RELEASE);
        delete b;
    }
}

WriteBuffer* CBufferPool::TryGet() {
    // Memory is allocated on demand until remaining_ is used up, and afterwards only returned
    // buffers are handed out. The bytes in a reused buffer are not cleared, so whoever writes a
    // padded sector has to zero the padding, as IssueTask does.
    CAutoLock guard(lock_);
    if (free_.empty()) {
        if (remaining_ <= 0) {
            return nullptr;
        }
        BYTE* mem =
            static_cast<BYTE*>(VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (mem == nullptr) {
            return nullptr;
        }
        auto* b = new WriteBuffer;
        b->mem = mem;
        b->size = size_;
        all_.push_back(b);
        free_.push_back(b);
        // Lowered only once the buffer exists, so a failed VirtualAlloc costs nothing from the
        // allowance and a later call can try again.
        --remaining_;
    }
    WriteBuffer* b = free_.back();
    free_.pop_back();
    // Counts buffers handed out, not allocations. Together with freeNo_ it shows how many buffers
    // are held outside the pool: 120 against 100 means 20.
    ++allocNo_;
    std::memset(&b->ov, 0, sizeof(b->ov));
    b->ctx = nullptr;
    b->writeLen = 0;
    return b;
}

// Tries three times, sleeping 1 ms and then 2 ms in between. The pool lock is not held during the
// sleeps, so completion threads can put buffers back meanwhile. The result may still be null, and
// callers must handle that.
WriteBuffer* CBufferPool::Get() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (WriteBuffer* b = TryGet()) {
            return b;
        }
        if (attempt < 2) {
            Sleep(attempt + 1);
        }
    }
    return nullptr;
}

void CBufferPool::Put(WriteBuffer* b) {
    // Null is accepted and not counted, which lets callers return the buffers of every area
    // without checking which of them were in use.
    if (b == nullptr) {
        return;
    }
    CAutoLock guard(lock_);
    b->ctx = nullptr;
    free_.push_back(b);
    ++freeNo_;
}

CWriteWrap::CWriteWrap() {
    pools_[VIDEO_DATA] = new CBufferPool(bufMax_[VIDEO_DATA], 800, VIDEO_DATA);
    pools_[SOURCE_DATA] = new CBufferPool(bufMax_[SOURCE_DATA], 800, SOURCE_DATA);
    pools_[IFRAME_DATA] = new CBufferPool(bufMax_[IFRAME_DATA], 1600, IFRAME_DATA);
}

CWriteWrap::~CWriteWrap() {
    // The threads must be gone first, because they use the events, locks and pools released below.
    Stop();
    for (auto& c : ctx_) {
        if (c.event) {
            CloseHandle(c.event);
        }
        delete c.dataLock;
    }
    if (issuedTotal_ != completedTotal_) {
        // Writes that never came back may still run into their buffers: those stay allocated.
        WriteLog("writewrap[%p] %ld writes still in flight: their buffers are kept", static_cast<void*>(this),
                 long(issuedTotal_ - completedTotal_));
        return;
    }
    for (auto* p : pools_) {
        delete p;
    }
}

// An input of 0 counts as 1 and gives 2 threads; 8 processors give 16, and 40 give 64 instead of
// 80.
DWORD CWriteWrap::CompletionThreadCount(DWORD processors) {
    // Twice the processors, at most 64: a large machine still starts.
    return std::min<DWORD>(std::max<DWORD>(processors, 1) * 2, 64);
}

void CWriteWrap::ErrorCb(int flag, int code, const char* text) {
    if (errorCb_ == nullptr) {
        return;
    }
    SERVICE_PARAM p{};
    p.pErrorCb = errorCb_;
    p.userData = userData_;
    RaiseError(store_, p, flag, code, text);
}

BOOL CWriteWrap::InitializeWrite(SysStoreErrorCallBack errorCb, IVykStore* store, DWORD userData) {
    constexpr size_t kContexts = sizeof ctx_ / sizeof ctx_[0];
    if (!carryBlock_) {
        // One block holds a carry slot for each area of each context. With three areas, context 2
        // and area 1 get slot 2 * 3 + 1 = 7, which starts at byte 458752. The block survives a
        // Stop and is reused by the next InitializeWrite.
        carryBlock_.reset(new (std::nothrow) BYTE[kContexts * AREA_COUNT * kCarrySize]);
        if (!carryBlock_) {
            WriteLog("New redundancy Buffer Error! i %d buffer size %u GetLastError %u", 0, kCarrySize,
                     GetLastError());
            return FALSE;
        }
        for (size_t i = 0; i < kContexts; ++i) {
            for (size_t a = 0; a < AREA_COUNT; ++a) {
                ctx_[i].carry[a] = carryBlock_.get() + (i * AREA_COUNT + a) * kCarrySize;
            }
        }
    }
    for (int i = 0; i < 512; ++i) {
        if (ctx_[i].event == nullptr) {
            // An auto-reset event: the one wait in WriteClose consumes the signal. The event and
            // the lock stay with the slot through all files that use it, so they are created only
            // if absent.
            ctx_[i].event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        }
        if (ctx_[i].dataLock == nullptr) {
            ctx_[i].dataLock = new CLock(4000); // lives as long as the context
        }
    }
    ioStop_ = 0;
    // Auto-reset, and a signal given while the thread is busy stays set until its next wait, so a
    // task queued at that moment is not left until the timeout.
    wake_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ioThread_ = CreateThread(nullptr, 0, IOWriteThread, this, 0, nullptr);
    if (ioThread_ == nullptr) {
        WriteLog("Create IOWriteThread Fail! GetLastError %u", GetLastError());
        return FALSE;
    }
    errorCb_ = errorCb;
    store_ = store;
    userData_ = userData;

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const DWORD threads = CompletionThreadCount(si.dwNumberOfProcessors);
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    if (port_ == nullptr) {
        WriteLog("InitIOCP Fail! CreateIoCompletionPort Fail! GetLastError %u", GetLastError());
        return FALSE;
    }
    closeStop_ = 0;
    closeWake_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    closeThread_ = CreateThread(nullptr, 0, CloseHandleThread, this, 0, nullptr);
    if (closeThread_ == nullptr) {
        WriteLog("InitIOCP Fail! Create CloseHandleThread Fail! GetLastError %u", GetLastError());
        return FALSE;
    }
    complStop_ = 0;
    for (DWORD i = 0; i < threads; ++i) {
        HANDLE t = CreateThread(nullptr, 0, IOCPCheckStatusThread, this, 0, nullptr);
        if (t == nullptr) {
            WriteLog("InitIOCP Fail! Create IOCPCheckThread Fail! i %u GetLastError %u", i, GetLastError());
            return FALSE;
        }
        complThreads_.push_back(t);
    }
    WriteLog("InitIOCP OK! m_getIOCPCompletionThreadNums %u", threads);
    init_ = true;
    return TRUE;
}

// The pointers are stored without a lock while other threads read them, so set them before the
// first file is opened. The update callback called from HandOver and WriteClose runs with the
// file's dataLock held; it must not wait for a thread that needs this lock.
void CWriteWrap::SetCallBacks(UpdateIndexCb update, WriteErrorCb error, void* context) {
    updateCb_ = update;
    writeErrorCb_ = error;
    cbContext_ = context;
}

// Appends len bytes to an area, handing over as often as needed; the caller holds dataLock.
// VIDEO_DATA and IFRAME_DATA fill their buffer from the bottom up. SOURCE_DATA fills it from the
// top down, so each new record lies below the one before. With fromOpen the bytes are a repeated
// partial sector: they neither mark the file as unsent nor trigger a timed hand-over.
bool CWriteWrap::PutBytes(WriteContext* ctx, int area, const BYTE* data, DWORD len, bool fromOpen) {
    const DWORD b = bufMax_[area];
    DWORD rem = len;
    while (true) {
        AreaState& st = ctx->ofs[area];
        if (st.buf == nullptr) {
            st.buf = pools_[area]->Get();
            if (st.buf == nullptr) {
                ErrorCb(1, STOR_GENERAL_ERROR, nullptr);
                WriteLog("[CWriteWrap::WriteData] m_pfnError1, STOR_GENERAL_ERROR");
                WriteLog(
                    "alloc buff fail one1! CID %u, type %d, nDataLen %u, m_listWriteTask %zu, Cur Task %ld, "
                    "m_pool[%d] allocNo %ld, freeNo %ld",
                    ctx->cameraID, area, len, tasks_.size(), long(issuedTotal_ - completedTotal_), area,
                    pools_[area]->AllocNo(), pools_[area]->FreeNo());
                return false;
            }
            st.buf->ctx = ctx;
            st.buf->area = area;
            if (st.fill == 0 && !ctx->unsent) {
                ctx->handOverMs = TickMs(); // the wait starts with the first byte not yet handed over
            }
        }
        const bool expired = !fromOpen && TickMs() - ctx->handOverMs >= kHandOverMs;
        // A buffer that becomes exactly full stays here; it leaves with the next bytes, a due
        // hand-over, a flush or the close. If the wait has expired, the older bytes are handed
        // over first and the new ones go into the next buffer on the following pass.
        if (!expired && st.fill + rem <= b) {
            if (area == SOURCE_DATA) {
                std::memcpy(st.buf->mem + b - st.fill - rem, data, rem);
            } else {
                std::memcpy(st.buf->mem + st.fill, data + (len - rem), rem);
            }
            st.fill += rem;
            ctx->unsent = ctx->unsent || !fromOpen;
            return true;
        }
        // Splits bytes that do not fit. With b = 1000, fill = 900 and rem = 300, k is 100 and 200
        // bytes remain for the next buffer. Upward areas store the first 100 bytes now.
        // SOURCE_DATA stores the last 100, since its lower file positions come later, and the
        // remaining 200 are then the head of the record.
        if (st.fill + rem > b) {
            const DWORD k = b - st.fill;
            if (area == SOURCE_DATA) {
                // The tail of the record fits below the bytes already there; its head goes to the next
                // window.
                std::memcpy(st.buf->mem, data + rem - k, k);
            } else {
                std::memcpy(st.buf->mem + st.fill, data + (len - rem), k);
            }
            st.fill = b;
            rem -= k;
        }
        HandOver(ctx, FALSE);
        if (rem == 0) {
            return true;
        }
    }
}

// Moves the buffers of all areas into one task and opens the next windows; the caller holds
// dataLock. Writes cover whole sectors, so a partial last sector is written padded now and kept in
// carry, to be written again with the bytes that follow. Returning means queued, not on disk.
void CWriteWrap::HandOver(WriteContext* ctx, BOOL needFlush) {
    WriteTask task;
    task.ctx = ctx;
    task.kind = ctx->first ? 1 : 2;
    task.seq = ++ctx->seqQueued;
    ctx->first = 0;
    ctx->unsent = false;
    DWORD carried[AREA_COUNT] = {};
    const DWORD s = ctx->sectorSize;
    for (int a = 0; a < AREA_COUNT; ++a) {
        AreaState& st = ctx->ofs[a];
        task.area[a] = st;
        const DWORD r = st.fill % s;
        if (st.buf != nullptr && r > 0) {
            // The unfinished sector lies at the growing end of the data: the lowest r bytes for
            // SOURCE_DATA, the highest r bytes for the other areas.
            const BYTE* src =
                a == SOURCE_DATA ? st.buf->mem + bufMax_[a] - st.fill : st.buf->mem + st.fill - r;
            std::memcpy(ctx->carry[a], src, r);
        }
        carried[a] = st.buf != nullptr ? r : 0;
        // The next window starts at the sector that is carried over. With sectors of 512 and fill
        // = 1300, 276 bytes are carried and the offset moves by 1024: up for stream and index,
        // down for SOURCE_DATA. The carried bytes thus keep their place in the file.
        if (a == SOURCE_DATA) {
            st.offset = st.offset - (st.fill - carried[a]);
        } else {
            st.offset = st.offset + st.fill - carried[a];
        }
        st.buf = nullptr;
        st.fill = 0;
    }
    {
        CAutoLock guard(taskLock_);
        ++ctx->tasksQueued;
        tasks_.push_back(task);
    }
    SetEvent(wake_);
    // The mark names the file's context, its generation and this hand-over, so the receiver can
    // later ask IsDurable and MarkFailed about exactly these bytes.
    if (updateCb_) {
        updateCb_(ctx->cameraID, needFlush, 0, WriteMark{ctx, ctx->gen, task.seq}, cbContext_);
    }
    ctx->handOverMs = TickMs();
    for (int a = 0; a < AREA_COUNT; ++a) {
        if (carried[a] > 0) {
            // The carried bytes are fewer than a sector and go into a fresh buffer with fromOpen
            // set, so this call neither checks the time nor sets unsent. A file holding nothing
            // but carried bytes is therefore not due in HandOverIfDue.
            PutBytes(ctx, a, ctx->carry[a], carried[a], true);
        }
    }
}

// Claims a free context and resumes each area at pos, the position of its next byte. For an area
// that stops inside a sector, carry and fills supply the bytes already in that sector, because the
// whole sector will be written again. Returns null on a bad sector size, when all contexts are in
// use or when the file cannot be opened.
WriteContext* CWriteWrap::WriteOpen(const char* path, const DWORD pos[3], BYTE* const carry[3],
                                    const DWORD fills[3], DWORD sectorSize, WORD cid) {
    if (sectorSize > 65536 || sectorSize == 0) {
        return nullptr;
    }
    WriteContext* ctx = nullptr;
    {
        // Finding a free slot and marking it must be one step under the lock, or two openers could
        // take the same context.
        CAutoLock guard(ctxTableLock_);
        for (auto& c : ctx_) {
            if (!c.inUse) {
                c.inUse = 1;
                ctx = &c;
                break;
            }
        }
    }
    if (ctx == nullptr) {
        WriteLog("writewrap[%p] write open fail do not have enough writer", static_cast<void*>(this));
        return nullptr;
    }
    ResetEvent(ctx->event);
    std::snprintf(ctx->path, sizeof(ctx->path), "%s", path);
    if (ctx->hFile != nullptr && ctx->hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(ctx->hFile);
    }
    ctx->hFile = nullptr;
    const ULONGLONG start = GetTickCount64();
    HANDLE h;
    {
        CAutoLock guard(openLock_);
        // OPEN_EXISTING neither creates nor truncates, so the file must already be there.
        // FILE_FLAG_NO_BUFFERING requires sector-aligned addresses, offsets and lengths, which the
        // rounding in this class provides; FILE_FLAG_OVERLAPPED is needed for the completion port.
        h = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        SetEvent(ctx->event);
        if (errorCb_) {
            ErrorCb(0, STOR_FATAL_ERROR, path);
            WriteLog("[CWriteWrap::WriteOpen] m_pfnError, STOR_FATAL_ERROR");
        }
        if (writeErrorCb_) {
            writeErrorCb_(cid, path, 0, cbContext_);
        }
        FreeContext(ctx);
        WriteLog("writewrap CreateFile Fail--CID %u, file name %s, GetLastError %u", cid, path, err);
        return nullptr;
    }
    for (auto& a : ctx->ofs) {
        a = AreaState{};
    }
    // The handle must be tied to the port before the first write, or the completions would never
    // reach CompletionLoop and the counts would never match.
    CreateIoCompletionPort(h, port_, kFileKey, 0);
    WriteLog("CID %u, fileName %s Create File Time Cost %llu", cid, path,
             (unsigned long long)(GetTickCount64() - start));
    ctx->hFile = h;
    ctx->sectorSize = sectorSize;
    ctx->closing = 0;
    ctx->cancelled = 0;
    ctx->onCloseList = 0;
    ctx->failed = 0;
    ctx->handOverMs = TickMs();
    ctx->cameraID = cid;
    ctx->issued = 0;
    ctx->completed = 0;
    ctx->tasksQueued = 0;
    ctx->seqQueued = 0;
    ctx->seqIssued = 0;
    // The generation also rises in FreeContext. A mark from an earlier file in this slot therefore
    // cannot match the new one.
    ++ctx->gen;
    ctx->first = 1;
    for (int a = 0; a < AREA_COUNT; ++a) {
        // Progress starts from what the file already holds. Completed moves it only through writes
        // that join on to it.
        ctx->reached[a] = pos[a];
        ctx->areaFailed[a] = false;
    }

    CAutoLock guard(*ctx->dataLock);
    ctx->unsent = false;
    const DWORD s = sectorSize;
    // Stream data and I-frame index: from the sector of the next byte, the partial sector first.
    for (int a : {int(VIDEO_DATA), int(IFRAME_DATA)}) {
        if (a == VIDEO_DATA && pos[a] == 0) {
            ctx->ofs[a].offset = 0;
            if (fills[a] > 0) {
                PutBytes(ctx, a, carry[a], fills[a], true);
            }
        } else if (pos[a] % s == 0) {
            ctx->ofs[a].offset = pos[a];
        } else {
            // With pos = 1300 and sectors of 512, the window starts at 1024 and the 276 bytes from
            // there to 1300 come from carry. With pos = 1024 the branch above starts a clean
            // sector and needs no carried bytes.
            ctx->ofs[a].offset = RoundDown(pos[a], s);
            if (fills[a] > 0) {
                PutBytes(ctx, a, carry[a], fills[a], true);
            }
        }
    }
    // Meta data: a window of the buffer size below the sector end above the area's lower end.
    const DWORD upper = RoundUp(pos[SOURCE_DATA], s);
    // With pos = 10000 and sectors of 512, upper is 10240: the window ends there, and carry
    // supplies the 240 bytes from 10000 upwards. If the buffer is larger than upper, the unsigned
    // offset wraps round, and adding b - len in IssueTask wraps it back to the right place.
    ctx->ofs[SOURCE_DATA].offset = UINT64(upper) - bufMax_[SOURCE_DATA];
    if (pos[SOURCE_DATA] % s != 0 && fills[SOURCE_DATA] > 0) {
        PutBytes(ctx, SOURCE_DATA, carry[SOURCE_DATA], fills[SOURCE_DATA], true);
    }
    WriteLog("writewrap[%p] [%p] [%s] [%p] WriteOpen OK", static_cast<void*>(this), static_cast<void*>(ctx),
             path, h);
    return ctx;
}

// Returns len when the bytes were accepted into buffers, which says nothing yet about the disk. A
// record longer than the area's buffer is refused whole.
DWORD CWriteWrap::WriteData(WriteContext* ctx, int area, const BYTE* data, DWORD len) {
    if (ctx == nullptr || area < 0 || area >= AREA_COUNT) {
        return 0;
    }
    if (len > bufMax_[area]) {
        WriteLog("m_nBuffMax[%d] %u < nDataLen %u return 0!!!", area, bufMax_[area], len);
        return 0;
    }
    CAutoLock guard(*ctx->dataLock);
    return PutBytes(ctx, area, data, len, false) ? len : 0;
}

// Hands over whatever is buffered regardless of its age, but does not wait for the disk. needFlush
// has no effect on the writes here; it is only passed on to the update callback.
BOOL CWriteWrap::FlushDataBuffer(WriteContext* ctx, BOOL needFlush) {
    CAutoLock guard(*ctx->dataLock);
    HandOver(ctx, needFlush);
    WriteLog("pWriteCtx[%p] FlushDataBuffer bNeedFlush %d", static_cast<void*>(ctx), needFlush);
    return TRUE;
}

// PutBytes checks the age only when data arrives. This call does so for a file that has gone
// quiet, and needs to be made from time to time.
bool CWriteWrap::HandOverIfDue(WriteContext* ctx) {
    CAutoLock guard(*ctx->dataLock);
    if (!ctx->unsent || TickMs() - ctx->handOverMs < kHandOverMs) {
        return false;
    }
    HandOver(ctx, FALSE);
    return true;
}

// Clearing the pointers keeps a buffer from being put back twice, which would let two files
// receive the same one.
void CWriteWrap::ReturnTaskBuffers(WriteTask& task, int fromArea) {
    for (int a = fromArea; a < AREA_COUNT; ++a) {
        pools_[a]->Put(task.area[a].buf);
        task.area[a].buf = nullptr;
    }
}

// Starts the writes of one task; the caller holds complLock, so Completed cannot process a result
// before the counts here are settled. By the end each buffer of the task is either owned by a
// pending write or back in its pool.
void CWriteWrap::IssueTask(WriteTask& task) {
    WriteContext* ctx = task.ctx;
    if (AnyAreaFailed(ctx)) {
        // After a failed write of the file its later hand-overs are not written: they would land
        // beyond the data that did not reach the disk, outside everything the index can list.
        ReturnTaskBuffers(task, 0);
        WriteLog("pWriteCtx[%p] CID %u, hand-over %ld not written: an earlier write of %s failed",
                 static_cast<void*>(ctx), ctx->cameraID, long(task.seq), ctx->path);
        return;
    }
    for (int a = 0; a < AREA_COUNT; ++a) {
        AreaState& st = task.area[a];
        if (st.buf == nullptr) {
            continue;
        }
        if (ctx->hFile == nullptr || ctx->hFile == INVALID_HANDLE_VALUE) {
            ReturnTaskBuffers(task, a);
            for (int f = 0; f < AREA_COUNT; ++f) {
                NoteFailure(ctx, f, task.seq);
            }
            WriteLog("pWriteCtx[%p] CID %u, hFile is NULL!", static_cast<void*>(ctx), ctx->cameraID);
            return;
        }
        if (st.fill == 0) {
            pools_[a]->Put(st.buf);
            st.buf = nullptr;
            continue;
        }
        const DWORD b = bufMax_[a];
        // With sectors of 512, fill = 1300 gives len = 1536 and 236 bytes of padding. They follow
        // the data in upward areas and precede it for SOURCE_DATA, whose data ends at the top of
        // the buffer. The SOURCE_DATA address is only aligned if the buffer size is a multiple of
        // the sector size.
        const DWORD len = RoundUp(st.fill, ctx->sectorSize);
        BYTE* src;
        UINT64 offset;
        // The padding of the last sector is zeroed, never stale bytes of an earlier use of the buffer.
        if (a == SOURCE_DATA) {
            src = st.buf->mem + b - len;
            std::memset(src, 0, len - st.fill);
            offset = st.offset + b - len;
        } else {
            src = st.buf->mem;
            std::memset(src + st.fill, 0, len - st.fill);
            offset = st.offset;
        }
        WriteBuffer* wb = st.buf;
        std::memset(&wb->ov, 0, sizeof(wb->ov));
        wb->ov.Offset = DWORD(offset);
        wb->ov.OffsetHigh = DWORD(offset >> 32);
        wb->ctx = ctx;
        wb->area = a;
        wb->writeLen = len;
        wb->dataLen = st.fill;
        wb->seq = task.seq;
        // Counted before WriteFile, because Stop and the completion loop compare the totals
        // without complLock and must not take a write just started for none in flight.
        ++ctx->issued;
        ++issuedTotal_;
        // From here the buffer belongs to the pending write, and Completed puts it back.
        // ERROR_IO_PENDING is the normal result of an overlapped write and not a failure.
        st.buf = nullptr;
        if (!WriteFile(ctx->hFile, src, len, nullptr, &wb->ov) && GetLastError() != ERROR_IO_PENDING) {
            const DWORD err = GetLastError();
            // A write that fails at once queues no completion packet, so its counts are taken back
            // here; otherwise the file would look busy for ever.
            --ctx->issued;
            --issuedTotal_;
            pools_[a]->Put(wb);
            ReturnTaskBuffers(task, a + 1);
            // The areas whose buffers are returned unwritten leave a hole as well.
            for (int f = 0; f < AREA_COUNT; ++f) {
                NoteFailure(ctx, f, task.seq);
            }
            ctx->failed = 1;
            SetEvent(ctx->event);
            if (err == ERROR_DISK_FULL) {
                char letter[2] = {ctx->path[0], 0};
                ErrorCb(0, STOR_DISK_FULL, letter);
                WriteLog("WriteFile Fail! CID %u type %d, offset %llu, len %u: disk full", ctx->cameraID, a,
                         (unsigned long long)offset, len);
            } else if (len == st.fill) {
                char letter[2] = {ctx->path[0], 0};
                ErrorCb(0, STOR_DISK_ERROR, letter);
                WriteLog("[CWriteWrap::Write] m_pfnError2, STOR_DISK_ERROR");
                WriteLog(
                    "WriteFile02 Fail! CID %u type %d, offset %llu, len %u, hFile [%p], GetLastError %u ",
                    ctx->cameraID, a, (unsigned long long)offset, len, ctx->hFile, err);
            } else {
                ErrorCb(0, STOR_DISK_ERROR, ctx->path);
                WriteLog("[CWriteWrap::Write] m_pfnError1, STOR_DISK_ERROR");
                WriteLog(
                    "WriteFile01 Fail! CID %u type %d, offset %llu, len %u, hFile [%p], GetLastError %u ",
                    ctx->cameraID, a, (unsigned long long)offset, len, ctx->hFile, err);
            }
            if (writeErrorCb_) {
                writeErrorCb_(ctx->cameraID, ctx->path, err == ERROR_DISK_FULL ? 2 : 1, cbContext_);
            }
            return;
        }
    }
}

DWORD WINAPI CWriteWrap::IOWriteThread(LPVOID p) {
    static_cast<CWriteWrap*>(p)->ExecuteWriteList();
    return 0;
}

// Tasks of one file are issued in order, each only after every write of the file's previous task
// has completed: consecutive tasks write the same partial sector, the later one complete, so they
// must never land out of order.
void CWriteWrap::ExecuteWriteList() {
    while (!ioStop_) {
        WriteTask task;
        bool found = false;
        bool firstStage = false;
        bool idle;
        {
            CAutoLock guard(taskLock_);
            idle = tasks_.empty();
            if (tasks_.size() > 512) {
                WriteLog("writewrap[%p] m_listWriteTask.size = %zu--", static_cast<void*>(this),
                         tasks_.size());
                ErrorCb(1, STOR_GENERAL_ERROR, nullptr);
                WriteLog("[CWriteWrap::ExecuteWriteList] m_pfnError, STOR_GENERAL_ERROR");
            }
            // Files whose earlier writes are still in flight. Their later tasks are passed over
            // too, which keeps each file in order without holding up the others. For a list A1,
            // A2, B1 with file A busy, A1 blocks A, A2 is skipped and B1 is taken.
            std::vector<WriteContext*> blocked;
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                WriteContext* c = it->ctx;
                if (std::find(blocked.begin(), blocked.end(), c) != blocked.end()) {
                    continue;
                }
                if (c->issued != c->completed) {
                    blocked.push_back(c);
                    continue;
                }
                task = *it;
                found = true;
                // Key-frame index entries are written only once the stream and meta data they point
                // at are on disk, so that after a crash every entry found on disk names whole data.
                auto pending = [](const AreaState& st) { return st.buf != nullptr && st.fill > 0; };
                if ((pending(task.area[VIDEO_DATA]) || pending(task.area[SOURCE_DATA])) &&
                    pending(task.area[IFRAME_DATA])) {
                    // The task is split in two. The local copy takes stream and meta data, while
                    // the list entry keeps its place and only the index buffer. Once the first
                    // writes are back, the entry is found again and goes down the other branch.
                    // Each buffer must have one owner, hence the clearing on both sides.
                    task.area[IFRAME_DATA] = AreaState{};
                    it->area[VIDEO_DATA] = AreaState{};
                    it->area[SOURCE_DATA] = AreaState{};
                    firstStage = true;
                } else {
                    tasks_.erase(it);
                }
                break;
            }
        }
        if (!found) {
            // Queuing a task sets the event; tasks waiting for their file's earlier writes are
            // looked at again soon.
            WaitForSingleObject(wake_, idle ? 250 : 2);
            continue;
        }
        WriteContext* ctx = task.ctx;
        if (firstStage) {
            // seqIssued stays as it is after the first stage. Raising it here would let IsDurable
            // report the hand-over complete before its index part was written.
            CAutoLock guard(ctx->complLock);
            IssueTask(task);
        } else if (task.kind == 3) {
            bool closeNow;
            {
                CAutoLock guard(ctx->complLock);
                IssueTask(task);
                ctx->seqIssued = task.seq;
                ctx->closing = 1;
                --ctx->tasksQueued;
                // Nothing left in flight: no completion will come, so the file closes at once.
                closeNow = ctx->issued == ctx->completed;
            }
            if (closeNow) {
                QueueClose(ctx);
            }
        } else {
            CAutoLock guard(ctx->complLock);
            IssueTask(task);
            ctx->seqIssued = task.seq;
            --ctx->tasksQueued;
        }
    }
}

void CWriteWrap::QueueClose(WriteContext* ctx) {
    // The exchange lets only the first caller through, so a context is on the close list at most
    // once per file.
    if (ctx->onCloseList.exchange(1) != 0) {
        return;
    }
    {
        CAutoLock guard(closeLock_);
        closeList_.push_back(ctx);
    }
    SetEvent(closeWake_);
}

// Names the latest hand-over queued for the file. Bytes still in its open buffers are not covered;
// call FlushDataBuffer first to include them.
WriteMark CWriteWrap::MarkOf(WriteContext* ctx) {
    if (ctx == nullptr) {
        return WriteMark{};
    }
    CAutoLock guard(*ctx->dataLock);
    return WriteMark{ctx, ctx->gen, ctx->seqQueued};
}

// Tells whether the writes of a hand-over are over, not whether they succeeded; MarkFailed answers
// that. With seqIssued = 5 and writes in flight, mark 4 is true while 5 and 6 are false. Once the
// counts match, 5 becomes true as well.
bool CWriteWrap::IsDurable(const WriteMark& mark) {
    WriteContext* ctx = mark.ctx;
    if (ctx == nullptr) {
        return true;
    }
    CAutoLock guard(ctx->complLock);
    if (ctx->gen != mark.gen || !ctx->inUse) {
        return true; // the file was closed: its close waited for every write
    }
    // Hand-overs of a file are issued one after the other, each once the previous one completed.
    return ctx->seqIssued > mark.seq || (ctx->seqIssued == mark.seq && ctx->issued == ctx->completed);
}

// The callers hold complLock. areaFailed stops further progress of this area, while failures_
// keeps one entry per file and generation with the first bad hand-over.
void CWriteWrap::NoteFailure(WriteContext* ctx, int area, LONG seq) {
    if (ctx->areaFailed[area]) {
        return;
    }
    ctx->areaFailed[area] = true;
    CAutoLock guard(failuresLock_);
    for (const WriteMark& f : failures_) {
        if (f.ctx == ctx && f.gen == ctx->gen) {
            return; // the first failure of the file bounds its good hand-overs
        }
    }
    failures_.push_back(WriteMark{ctx, ctx->gen, seq});
    // Only the newest 1024 failures are remembered, so MarkFailed no longer knows about older
    // ones.
    if (failures_.size() > 1024) {
        failures_.pop_front();
    }
}

bool CWriteWrap::MarkFailed(const WriteMark& mark) {
    if (mark.ctx == nullptr) {
        return false;
    }
    CAutoLock guard(failuresLock_);
    for (const WriteMark& f : failures_) {
        // If the first failure was in hand-over 7, mark 6 is good while 7 and 8 count as failed.
        // The entries carry the generation, so the answer holds even after the context has been
        // freed and reused.
        if (f.ctx == mark.ctx && f.gen == mark.gen && mark.seq >= f.seq) {
            return true;
        }
    }
    return false;
}

// Raising the generation makes the marks of the finished file stale, and IsDurable answers true
// for them from then on. Call this only when no write is in flight, because the counts are set to
// zero.
void CWriteWrap::FreeContext(WriteContext* ctx) {
    CAutoLock guard(ctxTableLock_);
    ++ctx->gen;
    ctx->closing = 0;
    ctx->issued = 0;
    ctx->completed = 0;
    ctx->cancelled = 0;
    ctx->onCloseList = 0;
    ctx->inUse = 0;
}

// Settles one finished write: counts it, advances reached, returns the buffer and, after the last
// write, frees or closes the file. State changes happen under complLock, and callbacks run after
// it is released.
void CWriteWrap::Completed(WriteBuffer* b, bool ok, DWORD bytes, DWORD error) {
    WriteContext* ctx = b->ctx;
    const int area = b->area;
    bool toClose = false;
    bool release = false;
    bool report = false;
    WORD cid = 0;
    char path[260] = {};
    {
        CAutoLock guard(ctx->complLock);
        ++ctx->completed;
        ++completedTotal_;
        const bool drained = ctx->completed == ctx->issued;
        if (ctx->cancelled) {
            release = drained; // a cancelled context is reused only once its writes are back
        } else {
            toClose = ctx->closing && drained;
            // Cancelled writes are not disk errors.
            report = !ok && error != ERROR_OPERATION_ABORTED;
            if (!ok) {
                ctx->failed = 1;
            }
        }
        if (!ctx->cancelled && !ctx->areaFailed[area]) {
            const UINT64 offset = UINT64(b->ov.Offset) | (UINT64(b->ov.OffsetHigh) << 32);
            std::atomic<UINT64>& reached = ctx->reached[area];
            if (area == SOURCE_DATA) {
                // Meta data fills its window from the top: a cut write holds none of its lowest bytes.
                const UINT64 low = offset + b->writeLen - b->dataLen;
                if (ok && offset + b->writeLen >= reached && low < reached) {
                    reached = low;
                }
            } else {
                // A write cut short still brought its first bytes to the disk.
                const UINT64 end = offset + std::min(ok ? b->dataLen : bytes, b->dataLen);
                if (offset <= reached && end > reached) {
                    reached = end;
                }
            }
            if (!ok) {
                // Noted only after reached was updated, because a set areaFailed would have kept
                // the part that did arrive from being counted.
                NoteFailure(ctx, area, b->seq);
            }
        }
        // From here another file may take the buffer and overwrite its fields, so b must not be
        // used below.
        pools_[area]->Put(b);
        cid = ctx->cameraID;
        // Copied under the lock: once it is released, another completion may let the file close
        // and its context be reused while the callbacks here still need the path.
        std::memcpy(path, ctx->path, sizeof(path));
    }
    if (release) {
        FreeContext(ctx);
        return;
    }
    if (report) {
        char letter[2] = {path[0], 0};
        // A full volume is told as such: the operator has to make room, not change the disk.
        ErrorCb(0, error == ERROR_DISK_FULL ? STOR_DISK_FULL : STOR_DISK_ERROR, letter);
        WriteLog("[IOCPCheckStatusThread] m_pfnError1, STOR_DISK_ERROR");
        if (writeErrorCb_) {
            writeErrorCb_(cid, path, error == ERROR_DISK_FULL ? 2 : 1, cbContext_);
        }
        WriteLog("GetQueuedCompletionStatus Get false result[%u]!!!", error);
    }
    if (toClose) {
        QueueClose(ctx);
    }
}

DWORD WINAPI CWriteWrap::IOCPCheckStatusThread(LPVOID p) {
    static_cast<CWriteWrap*>(p)->CompletionLoop();
    return 0;
}

void CWriteWrap::CompletionLoop() {
    while (!complStop_) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED ov = nullptr;
        BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &ov, INFINITE);
        // No OVERLAPPED means no write finished. Either the wait itself failed, and an abandoned
        // wait means the port handle was closed, or ok is set and the packet was posted by Stop.
        if (ov == nullptr) {
            if (!ok) {
                if (GetLastError() == ERROR_ABANDONED_WAIT_0) {
                    return;
                }
                WriteLog("GetQueuedCompletionStatus Get false result[%u]!!!", GetLastError());
                continue;
            }
            if (issuedTotal_ == completedTotal_) {
                return;
            }
            PostQueuedCompletionStatus(port_, 0, kWakeKey, nullptr);
            Sleep(1);
            continue;
        }
        // The cast relies on ov being the first member of WriteBuffer; do not put a field before
        // it.
        auto* b = reinterpret_cast<WriteBuffer*>(ov);
        // A short transfer is a failed write: the file system took the bytes it had room for.
        const bool good = ok && bytes == b->writeLen;
        Completed(b, good, ok ? bytes : 0, ok ? (good ? 0 : DWORD(ERROR_DISK_FULL)) : GetLastError());
    }
}

DWORD WINAPI CWriteWrap::CloseHandleThread(LPVOID p) {
    static_cast<CWriteWrap*>(p)->ExecuteCloseHandleList();
    return 0;
}

void CWriteWrap::ExecuteCloseHandleList() {
    while (!closeStop_) {
        WriteContext* ctx = nullptr;
        {
            CAutoLock guard(closeLock_);
            if (closeList_.size() > 512) {
                ErrorCb(1, STOR_GENERAL_ERROR, nullptr);
                WriteLog("[CWriteWrap::ExecuteCloseHandleList] m_pfnError, STOR_GENERAL_ERROR");
                WriteLog("writewrap[%p] m_closeHandleList.size = %zu--", static_cast<void*>(this),
                         closeList_.size());
            }
            if (!closeList_.empty()) {
                ctx = closeList_.front();
                closeList_.pop_front();
            }
        }
        if (ctx == nullptr) {
            // The timeout makes the loop look at closeStop_ even without a signal.
            WaitForSingleObject(closeWake_, 250);
            continue;
        }
        if (ctx->hFile != nullptr && ctx->hFile != INVALID_HANDLE_VALUE) {
            CloseHandle(ctx->hFile);
        }
        ctx->hFile = nullptr;
        WriteLog("writewrap[%p] [%p] [%s] WriteClose...", static_cast<void*>(this), static_cast<void*>(ctx),
                 ctx->path);
        bool failed;
        {
            CAutoLock guard(ctx->complLock);
            failed = AnyAreaFailed(ctx);
        }
        // After a failed write the final update describes only what reached the disk (ctx->reached).
        NotifyIndex(ctx->cameraID, 1, failed ? WriteMark{ctx, ctx->gen, ctx->seqQueued} : WriteMark{});
        // WriteClose frees the context once it has seen the event: freed here, a new WriteOpen
        // could reset the event before the waiter wakes.
        SetEvent(ctx->event);
    }
}

// Queues the remaining bytes as the last task, waits for the handle to be closed and frees the
// context. With keepTail the partial sector of each area is also copied out, in the form WriteOpen
// takes as carry and fills: fill = 1300 with sectors of 512 gives 276 bytes. These bytes are still
// written to this file too.
void CWriteWrap::WriteClose(WriteContext* ctx, BOOL keepTail, BYTE* const carry[3], DWORD* fills) {
    bool found = false;
    for (auto& c : ctx_) {
        found = found || &c == ctx;
    }
    if (!found) {
        WriteLog("WriteClose Fail! hWrite %p No Found In List!", static_cast<void*>(ctx));
        return;
    }
    WriteLog("writewrap[%p] WriteClose...[%p] hWrite found", static_cast<void*>(this),
             static_cast<void*>(ctx));
    {
        CAutoLock guard(*ctx->dataLock);
        if (keepTail && carry != nullptr && fills != nullptr) {
            for (int a = 0; a < AREA_COUNT; ++a) {
                const AreaState& st = ctx->ofs[a];
                const DWORD r = st.fill % ctx->sectorSize;
                fills[a] = 0;
                if (st.buf != nullptr && r > 0) {
                    const BYTE* src =
                        a == SOURCE_DATA ? st.buf->mem + bufMax_[a] - st.fill : st.buf->mem + st.fill - r;
                    std::memcpy(carry[a], src, r);
                    fills[a] = r;
                }
            }
        }
        // CancelWriteIO leaves this handle value behind, and the context is freed there or by the
        // last completion. So there is nothing to write or wait for.
        if (ctx->hFile == INVALID_HANDLE_VALUE) {
            for (int a = 0; a < AREA_COUNT; ++a) {
                pools_[a]->Put(ctx->ofs[a].buf);
                ctx->ofs[a] = AreaState{};
            }
            return;
        }
        // An earlier failed write may have left the event set. It is cleared before the task is
        // queued; clearing it later could erase the signal of the close itself.
        ResetEvent(ctx->event);
        WriteTask task;
        task.ctx = ctx;
        task.kind = 3;
        task.seq = ++ctx->seqQueued;
        for (int a = 0; a < AREA_COUNT; ++a) {
            task.area[a] = ctx->ofs[a];
            ctx->ofs[a] = AreaState{};
        }
        // The update goes before the task: once queued, the file may close and its final update
        // (from the close thread) would race with this one and could be overtaken by it.
        if (updateCb_) {
            updateCb_(ctx->cameraID, 0, 0, WriteMark{ctx, ctx->gen, task.seq}, cbContext_);
        }
        {
            CAutoLock tguard(taskLock_);
            ++ctx->tasksQueued;
            tasks_.push_back(task);
        }
        SetEvent(wake_);
    }
    // Outside the data lock: the close thread sets the event once the file is closed.
    WaitForSingleObject(ctx->event, INFINITE);
    FreeContext(ctx);
}

// Gives up a file without writing what is left. Queued tasks and open buffers go back to the
// pools, the handle is closed and hand-overs not completed are marked failed. Writes already in
// flight keep their buffers until their completions arrive.
BOOL CWriteWrap::CancelWriteIO(WriteContext* ctx) {
    if (ctx == nullptr || ctx->hFile == nullptr || ctx->hFile == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    // Tasks not yet issued are dropped with their buffers.
    {
        CAutoLock guard(taskLock_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            if (it->ctx == ctx) {
                ReturnTaskBuffers(*it, 0);
                it = tasks_.erase(it);
                --ctx->tasksQueued;
            } else {
                ++it;
            }
        }
    }
    {
        CAutoLock guard(*ctx->dataLock);
        for (int a = 0; a < AREA_COUNT; ++a) {
            pools_[a]->Put(ctx->ofs[a].buf);
            ctx->ofs[a] = AreaState{};
        }
    }
    if (!CancelIo(ctx->hFile)) {
        WriteLog("[CWriteWrap::CancelWriteIO] CancelIo fail, hFile [%p], iErr = [%u]", ctx->hFile,
                 GetLastError());
        return FALSE;
    }
    bool drained;
    {
        CAutoLock guard(ctx->complLock);
        // Hand-overs not yet written whole never reach the disk now.
        const LONG from = ctx->issued == ctx->completed ? ctx->seqIssued + 1 : LONG(ctx->seqIssued);
        for (int a = 0; a < AREA_COUNT; ++a) {
            NoteFailure(ctx, a, from);
        }
        CloseHandle(ctx->hFile);
        ctx->hFile = INVALID_HANDLE_VALUE;
        ctx->cancelled = 1;
        // Setting cancelled and reading the counts under the same lock decides who frees the
        // context: this call if all writes are back, otherwise the completion that brings the last
        // one.
        drained = ctx->issued == ctx->completed;
    }
    if (drained) {
        FreeContext(ctx);
    }
    return TRUE;
}

void CWriteWrap::Stop() {
    // The handles are checked as well as init_, because an InitializeWrite that failed half-way
    // leaves threads running that have to be ended here.
    if (!init_ && ioThread_ == nullptr && closeThread_ == nullptr && complThreads_.empty()) {
        return;
    }
    // Up to 600 waits of 100 ms, about a minute, for the queue to drain. The write thread goes
    // first since it feeds the completion threads, and these feed the close thread, which goes
    // last.
    for (int i = 0; i < 600; ++i) {
        {
            CAutoLock guard(taskLock_);
            if (tasks_.empty()) {
                break;
            }
        }
        Sleep(100);
    }
    if (ioThread_) {
        ioStop_ = 1;
        SetEvent(wake_);
        WaitForSingleObject(ioThread_, INFINITE);
        CloseHandle(ioThread_);
        ioThread_ = nullptr;
    }
    WriteLog("Enter ReleaseIOCPWriteParam");
    for (int i = 0; i < 600 && issuedTotal_ != completedTotal_; ++i) {
        Sleep(100);
    }
    complStop_ = 1;
    // A packet wakes one thread only, so one is posted for each of them.
    for (size_t i = 0; i < complThreads_.size(); ++i) {
        PostQueuedCompletionStatus(port_, 0, kWakeKey, nullptr);
    }
    for (HANDLE t : complThreads_) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    complThreads_.clear();
    if (port_) {
        CloseHandle(port_);
        port_ = nullptr;
    }
    WriteLog("Leave ReleaseIOCPWriteParam");
    for (int i = 0; i < 600; ++i) {
        {
            CAutoLock guard(closeLock_);
            if (closeList_.empty()) {
                break;
            }
        }
        Sleep(100);
    }
    if (closeThread_) {
        closeStop_ = 1;
        SetEvent(closeWake_);
        WaitForSingleObject(closeThread_, INFINITE);
        CloseHandle(closeThread_);
        closeThread_ = nullptr;
    }
    // The events are closed only now that the threads waiting on them have ended.
    if (wake_) {
        CloseHandle(wake_);
        wake_ = nullptr;
    }
    if (closeWake_) {
        CloseHandle(closeWake_);
        closeWake_ = nullptr;
    }
    init_ = false;
}

} // namespace quarvane
