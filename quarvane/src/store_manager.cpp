// The store manager handed out by NewDiskClass: opening and closing the store over its disks and
// the entry points of the write and read operations.
#include "disk.h"
#include "platform/win32/drives.h"
#include "log.h"
#include "read.h"
#include "recovery.h"
#include "write_mgmt.h"

namespace quarvane {

// Front door of the store: it opens the store over a set of disks and passes the write and read
// calls on to the two managers. Initialize checks the parameters and disks, loads the index into
// helper_, recovers what a crash left behind and starts both managers on that same helper_. open_
// is set as the last step of opening and cleared as the first step of Release, and the session
// calls test it before they forward. lock_ is held by Initialize and Release only, so it keeps
// opening and closing apart but does not order the session calls.
class CVykStoreManagerImpl final : public IVykStore {
public:
    // The helper keeps a plain pointer back to this object. It is a member, so it does not outlive
    // the store it points to.
    CVykStoreManagerImpl() { helper_.SetStoreManagerPoint(this); }
    ~CVykStoreManagerImpl() override = default;

    // Returns 1 when the store is open, otherwise an error code. The checks that change nothing
    // come first, then each disk is locked, mended and marked, then the index is loaded. Each
    // failure return takes back the marks and locks made by this call, so the same object can be
    // initialized again.
    int Initialize(const SERVICE_PARAM* p) override {
        // Has to stand before the log line, which already reads fields of p.
        if (p == nullptr) {
            return SERVICE_PARAM_ERROR;
        }
        WriteLog("VykStore Initialize this=%p; "
                 "version=%s;diskNum=%d;firstDisk=%c;maxRecordTasks=%u;pErrorCb=%p;userData=%u-",
                 static_cast<void*>(this), __DATE__, p->diskNum, p->diskLetters[0], p->maxRecordTasks,
                 reinterpret_cast<void*>(p->pErrorCb), p->userData);
        // A second caller waits here until the first opening has ended, and then gets
        // STOR_HAS_INIT if it succeeded.
        CAutoLock guard(lock_);
        if (open_) {
            return STOR_HAS_INIT;
        }
        // The limits are inclusive: 512 record tasks pass, 513 are refused. diskNum is also the
        // bound of the loops over diskLetters, so it must be checked before them.
        if (p->diskNum < 1 || p->diskNum > 26 || p->maxRecordTasks < 1 || p->maxRecordTasks > 512 ||
            p->maxPlaybackTasks < 1 || p->maxPlaybackTasks > 128) {
            WriteLog("VykStore Initialize Failed by SERVICE_PARAM_ERROR, diskNum=%u, maxRecordTasks=%u, "
                     "maxPlaybackTasks = %u.",
                     p->diskNum, p->maxRecordTasks, p->maxPlaybackTasks);
            return SERVICE_PARAM_ERROR;
        }
        // A drive table with lines that name no drive may hide the disk meant for a letter (a
        // refused or repeated line): nothing is opened on it.
        if (const auto errors = win32::DriveTableErrors(); !errors.empty()) {
            for (const auto& e : errors) {
                WriteLog("VykStore Initialize return %d: %s", STOR_DRIVE_TABLE_BAD, e.c_str());
            }
            return STOR_DRIVE_TABLE_BAD;
        }
        // All letters are checked before the first lock or mark is taken, so a return from this
        // loop has nothing to undo. An empty cause means the drive is there.
        for (int i = 0; i < p->diskNum; ++i) {
            if (const std::string missing = win32::MissingDriveCause(p->diskLetters[i]); !missing.empty()) {
                WriteLog("VykStore Initialize return %d: %s", STOR_DRIVE_MISSING, missing.c_str());
                return STOR_DRIVE_MISSING;
            }
        }
        // param is a reference into helper_, not a copy. It is still read after ReleaseTempParam,
        // in undo and likewise in Release, so both rely on that call leaving diskNum and
        // diskLetters in place.
        helper_.SetServiceParam(p);
        const SERVICE_PARAM& param = helper_.Param();
        for (int i = 0; i < param.diskNum; ++i) {
            // The folder's lock keeps a second program out before anything is mended or written (a
            // store of this program that has the disk marks it in use, answered below).
            std::string cause;
            // For a disk already marked in use no lock is taken here, and the error stays
            // ERROR_SUCCESS so that the folder check decides.
            DWORD error = IsDiskInUse(param.diskLetters[i]) ? ERROR_SUCCESS
                                                            : folderLocks_.Take(param.diskLetters[i], cause);
            // A store that cannot be written has no lock file to take: nothing is written there.
            if (CannotBeWritten(error) && CheckStoreFolder(param.diskLetters[i]) == STOR_DISK_READ_ONLY) {
                // Both conditions are needed: the lock error must be of the kind that a disk
                // without write access gives, and the folder itself must be found read-only.
                // Otherwise the error stands and ends the opening.
                error = ERROR_SUCCESS;
            }
            if (error != ERROR_SUCCESS) {
                // A disk is marked at the end of its own pass, so only those before i carry a mark
                // of this call. A failure at i = 2 clears disks 0 and 1 and leaves disk 2 alone,
                // whose mark could belong to another store.
                for (int k = 0; k < i; ++k) {
                    ClearDiskInUse(param.diskLetters[k]);
                }
                folderLocks_.DropAll();
                helper_.ReleaseTempParam();
                const int result = error == ERROR_LOCK_VIOLATION ? STOR_DISK_IN_USE : STOR_DISK_LOCK_FAIL;
                WriteLog("VykStore Initialize return %d: %s", result, cause.c_str());
                return result;
            }
            // An index update cut off by a crash leaves one copy torn; the other holds a whole state.
            // Damaged entries are found anew in their record files.
            int state = CheckStoreFolder(param.diskLetters[i]);
            // Only state 1 is worth mending. The folder is checked again if either mend changed
            // something; otherwise the state stays 1 and the opening fails below.
            if (state == 1) {
                // The result is kept in a variable, and MendDamagedEntries stands on the left of
                // the ||, so that both mends run. With torn on the left, a mended torn index would
                // skip the search for damaged entries.
                const bool torn = MendTornIndexes(param.diskLetters[i]);
                if (MendDamagedEntries(param.diskLetters[i]) || torn) {
                    state = CheckStoreFolder(param.diskLetters[i]);
                }
            }
            if (state == STOR_DISK_READ_ONLY) {
                // Its recordings are played back; nothing is mended, recovered or recorded there.
                WriteLog("VykStore Initialize: the store on %c cannot be written; opened for playback only",
                         param.diskLetters[i]);
                // Must be set before OpenIdxFile, which opens the index of such a disk for reading
                // only.
                helper_.SetReadOnly(param.diskLetters[i]);
            } else if (state != 2) {
                // Reached for a state that is neither 2 nor read-only, including a 1 that mending
                // could not cure. DropAll also gives back the lock just taken on disk i, which has
                // no mark yet.
                for (int k = 0; k < i; ++k) {
                    ClearDiskInUse(param.diskLetters[k]);
                }
                folderLocks_.DropAll();
                helper_.ReleaseTempParam();
                WriteLog("VykStore Initialize return %d by %c UnFormatted", STOR_DISK_UNFORMATTED,
                         param.diskLetters[i]);
                return STOR_DISK_UNFORMATTED;
            }
            // Marked only after the disk has passed its checks; the clean-up loops above count on
            // this.
            SetDiskInUse(param.diskLetters[i], state == STOR_DISK_READ_ONLY);
        }
        // Every failure from here undoes the marks, handles and indexes of this opening.
        auto undo = [&](int result, const char* what) {
            // Both managers let go before the index handles they work with are closed. An early
            // failure gets here before either Init has run, so their Release must cope with a
            // manager that was not started.
            readMgr_.Release();
            writeMgr_.Release();
            helper_.CloseIdxFile();
            helper_.ReleaseTempParam();
            for (int i = 0; i < param.diskNum; ++i) {
                ClearDiskInUse(param.diskLetters[i]);
            }
            folderLocks_.DropAll();
            // what serves as the format string, so each text given to undo needs exactly one %d
            // for the result.
            WriteLog(what, result);
            return result;
        };
        // The next steps build on each other: the package list, the open index files, their
        // contents, then the space worked out from them.
        if (!helper_.GetAllPackageDir()) {
            return undo(STOR_LOAD_INDEX_FAIL, "VykStore Initialize-return %d---GetAllPackageDir Failed---");
        }
        if (!helper_.OpenIdxFile()) {
            return undo(STOR_LOAD_INDEX_FAIL, "VykStore Initialize-return %d---OpenIdxFile Failed---");
        }
        if (!helper_.ReadIdxInfo()) {
            return undo(STOR_LOAD_INDEX_FAIL, "VykStore Initialize-return %d---ReadIdxInfo Failed---");
        }
        if (!helper_.CalculateFormatSpace()) {
            return undo(STOR_LOAD_INDEX_FAIL,
                        "VykStore Initialize-return %d---CalculateFormatSpace Failed---");
        }
        RestoreRecFileSizes(helper_);
        std::string crashed; // disks whose store was not closed
        // An open mark found now was left by an earlier run that did not reach the end of Release,
        // or that could not write all its index entries. The marks must be read before this
        // opening sets its own further down, or every writable disk would look crashed. With D and
        // E open and a mark on E only, crashed becomes "E".
        for (int i = 0; i < param.diskNum; ++i) {
            if (HasOpenMark(param.diskLetters[i]) && !helper_.IsReadOnly(param.diskLetters[i])) {
                crashed += param.diskLetters[i];
            }
        }
        // Runs before the managers start, so that both begin with the recovered entries in the
        // index.
        RecoverUnindexedData(helper_, crashed);
        if (writeMgr_.Init(&helper_) != 1) {
            return undo(STOR_MGR_INIT_FAIL, "VykStore Initialize-return %d---SearchValidFile Failed---");
        }
        if (readMgr_.Init(&helper_) != 1) {
            return undo(STOR_MGR_INIT_FAIL, "Leave Initialize--return %d.");
        }
        // Set once nothing more can fail, so a failed opening leaves no new mark behind. A mark
        // that cannot be set is only logged, and the store opens all the same.
        for (int i = 0; i < param.diskNum; ++i) {
            if (!helper_.IsReadOnly(param.diskLetters[i]) && !SetOpenMark(param.diskLetters[i])) {
                WriteLog("VykStore Initialize: the open mark of %c cannot be set; a crash is not recovered",
                         param.diskLetters[i]);
            }
        }
        // Set only when both managers are ready, because the session calls look at open_ without
        // taking lock_.
        open_ = 1;
        WriteLog("Leave Initialize--return %d.", 1);
        return 1;
    }

    // Returns FALSE when the store is not open, so a second call changes nothing. Write failures
    // on the way are logged but do not change the TRUE result.
    BOOL Release() override {
        const SERVICE_PARAM& p = helper_.Param();
        WriteLog("Enter VykStore Release--this=%p; diskNum=%d; first disk=%c; maxRecordTasks=%u",
                 static_cast<void*>(this), p.diskNum, p.diskLetters[0] ? p.diskLetters[0] : '-',
                 p.maxRecordTasks);
        CAutoLock guard(lock_);
        if (!open_) {
            // A closed store keeps nothing: marks of a failed opening were undone there.
            WriteLog("Leave VykStore Release, return FALSE");
            return FALSE;
        }
        // Cleared first, so that calls arriving from now on are turned away before the managers
        // are taken down.
        open_ = 0;
        // Closing the write sessions makes their last index updates, so this must come before the
        // unwritten entries are retried and the index is flushed.
        writeMgr_.Release();
        readMgr_.Release();
        std::string readOnly;
        // Index entries whose write failed (a disk that was full or failed) are written out now
        // that the disk may take them again. A disk that still refuses one keeps its open mark, so
        // that the next start lists what its files hold beyond their index.
        std::string unwritten;
        // A disk lands in readOnly, in unwritten or in neither. The letters are kept in strings
        // for the last loop, which runs after the helper has let go of its handles.
        for (int i = 0; i < p.diskNum; ++i) {
            if (helper_.IsReadOnly(p.diskLetters[i])) {
                readOnly += p.diskLetters[i];
            } else if (!helper_.WriteUnwrittenEntries(p.diskLetters[i])) {
                unwritten += p.diskLetters[i];
            }
        }
        if (!helper_.FlushIdxFile()) {
            WriteLog("VykStore Release: the index files could not be written out, GetLastError %u",
                     GetLastError());
        }
        helper_.CloseIdxFile();
        helper_.ReleaseTempParam();
        WriteLog("Leave VykStore Release--this=%p; diskNum=%d; first disk=%c; maxRecordTasks=%u",
                 static_cast<void*>(this), p.diskNum, p.diskLetters[0], p.maxRecordTasks);
        // For example, with D written out in full, E read-only and F still refusing an entry, D
        // loses its open mark, E has nothing to clear and F keeps its mark for recovery. The
        // in-use mark is taken off all three.
        for (int i = 0; i < p.diskNum; ++i) {
            if (readOnly.find(p.diskLetters[i]) == std::string::npos &&
                unwritten.find(p.diskLetters[i]) == std::string::npos) {
                ClearOpenMark(p.diskLetters[i]); // every session's final index update is written
            } else if (readOnly.find(p.diskLetters[i]) == std::string::npos) {
                WriteLog("VykStore Release: index entries of disk %c could not be written; its files "
                         "are looked at again at the next start",
                         p.diskLetters[i]);
            }
            ClearDiskInUse(p.diskLetters[i]);
        }
        // The locks go last, so another program cannot get at the folders before the index files
        // are closed and the marks settled.
        folderLocks_.DropAll();
        return TRUE;
    }

// Leaves the calling method with the given result when the store is closed. The result differs by
// method (STOR_NOT_INIT, FALSE, 0 or -1), since each has its own value for failure. The log
// arguments are evaluated only when the store is closed.
#define CLOSED(result, ...)                                                                                  \
    if (!open_) {                                                                                            \
        WriteLog(__VA_ARGS__);                                                                               \
        return result;                                                                                       \
    }

    int OpenWriteSession(WORD cid, const BYTE* header, DWORD len) override {
        CLOSED(STOR_NOT_INIT, "CVykStoreManagerImpl::OpenWriteSession(%u, %p, %u)--return STOR_NOT_INIT", cid,
               static_cast<const void*>(header), len);
        return writeMgr_.OpenWriteSession(cid, header, len);
    }
    int WriteMediaData(WORD cid, const BYTE* data, DWORD len, DWORD type, BYTE recType) override {
        CLOSED(STOR_NOT_INIT,
               "CVykStoreManagerImpl::WriteMediaData(%u, %p, %u, %u, %u)--return STOR_NOT_INIT", cid,
               static_cast<const void*>(data), len, type, recType);
        return writeMgr_.WriteMediaData(cid, data, len, type, recType);
    }
    int WriteMetaData(WORD cid, const BYTE* data, DWORD len, DWORD major, DWORD minor) override {
        CLOSED(STOR_NOT_INIT, "CVykStoreManagerImpl::WriteMetaData(%u, %p, %u, %u, %u)--return STOR_NOT_INIT",
               cid, static_cast<const void*>(data), len, major, minor);
        return writeMgr_.WriteMetaData(cid, data, len, major, minor);
    }
    // Answers 0 on a closed store, not STOR_NOT_INIT as the other write calls that return an int
    // do.
    int SwitchSegment(WORD cid) override {
        CLOSED(0, "CVykStoreManagerImpl::SwitchSegment(%u)--return FALSE", cid);
        return writeMgr_.SwitchSegment(cid);
    }
    BOOL FlushData(WORD cid) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::FlushData(%u)--return FALSE", cid);
        return writeMgr_.FlushData(cid);
    }
    BOOL CloseWriteSession(WORD cid) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::CloseWriteSession(%u)--return FALSE", cid);
        return writeMgr_.CloseWriteSession(cid);
    }
    // d may be null, so the log arguments guard each field. On an open store a null d goes on to
    // the read manager as it is.
    BOOL CheckVideoByDate(const STOR_DATE* d) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::CheckVideoByDate(%u-%u-%u)--return FALSE", d ? d->year : 0,
               d ? d->month : 0, d ? d->day : 0);
        return readMgr_.CheckVideoByDate(d);
    }
    HREADSESSION OpenReadSession(WORD cid, BYTE mask, INT64 start, INT64 end) override {
        CLOSED(0, "CVykStoreManagerImpl::OpenReadSession(%d, iRecType:%d, time:%lld-%lld) return01 NULL.",
               cid, mask, (long long)start, (long long)end);
        return readMgr_.OpenReadSession(cid, mask, start, end);
    }
    // Null output pointers are refused here together with a closed store. In both cases the result
    // is 0 and the outputs are left untouched.
    int GetSegmentList(HREADSESSION h, SEGMENT_READ_INFO** list, INT64* start, INT64* end) override {
        if (!open_ || list == nullptr || start == nullptr || end == nullptr) {
            WriteLog("CVykStoreManagerImpl::GetSegmentList(%lu, %p, %p, %p) return 0.", (unsigned long)h,
                     static_cast<void*>(list), static_cast<void*>(start), static_cast<void*>(end));
            return 0;
        }
        return readMgr_.GetSegmentList(h, list, start, end);
    }
    // -1 means the store is closed. -2 means recording is busy at the moment: writing goes first,
    // nothing was read, and the buffer is unchanged.
    int ReadVideoData(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD mode, DWORD offset, BYTE* buffer,
                      DWORD len) override {
        CLOSED(-1, "CVykStoreManagerImpl::ReadVideoData(%lu, %p, %u, %u, %p, %u) return01 -1.",
               (unsigned long)h, static_cast<void*>(seg), mode, offset, static_cast<void*>(buffer), len);
        if (writeMgr_.IsWriteBusy()) {
            WriteLog("CVykStoreManagerImpl::ReadVideoData(%lu, %p, %u, %u, %p, %u) return02 -2 by write busy",
                     (unsigned long)h, static_cast<void*>(seg), mode, offset, static_cast<void*>(buffer),
                     len);
            return -2;
        }
        return readMgr_.ReadVideoData(h, seg, mode, offset, buffer, len);
    }
    // Gives way to busy writes with -2 just as ReadVideoData does, but without a log line. On that
    // return file and position are not set.
    int OpenVideoFile(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD offset, DWORD len, HANDLE* file,
                      UINT64* position) override {
        CLOSED(-1, "CVykStoreManagerImpl::OpenVideoFile(%lu, %p, %u, %u) return -1.", (unsigned long)h,
               static_cast<void*>(seg), offset, len);
        if (writeMgr_.IsWriteBusy()) {
            return -2;
        }
        return readMgr_.OpenVideoFile(h, seg, offset, len, file, position);
    }
    BOOL SegmentStillStored(HREADSESSION h, SEGMENT_READ_INFO* seg) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::SegmentStillStored(%lu, %p) return FALSE.", (unsigned long)h,
               static_cast<void*>(seg));
        return readMgr_.SegmentStillStored(h, seg);
    }
    BOOL SeekVideoByTime(HREADSESSION h, INT64 time, SEGMENT_READ_INFO** seg, DWORD* offset) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::SeekVideoByTime(%lu, %lld) return FALSE.", (unsigned long)h,
               (long long)time);
        return readMgr_.SeekVideoByTime(h, time, seg, offset);
    }
    int ReadIFrameData(HREADSESSION h, DWORD direction, INT64 time, BYTE* buffer, DWORD* len) override {
        CLOSED(-1, "CVykStoreManagerImpl::ReadIFrameData(%lu, %u, %lld) return -1.", (unsigned long)h,
               direction, (long long)time);
        return readMgr_.ReadIFrameData(h, direction, time, buffer, len);
    }
    int ReadNextIFrameData(HREADSESSION h, BYTE* buffer, DWORD* len) override {
        CLOSED(-1, "CVykStoreManagerImpl::ReadNextIFrameData(%lu) return -1.", (unsigned long)h);
        return readMgr_.ReadNextIFrameData(h, buffer, len);
    }
    BOOL CloseReadSession(HREADSESSION h) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::CloseReadSession(%lu) return FALSE.", (unsigned long)h);
        return readMgr_.CloseReadSession(h);
    }
    HREADSESSION OpenReadMetaSession(const META_QUERY_PARAM* q) override {
        CLOSED(0, "CVykStoreManagerImpl::OpenReadMetaSession(%p) return01 NULL.",
               static_cast<const void*>(q));
        return readMgr_.OpenReadMetaSession(q);
    }
    // Follows the same rule as GetSegmentList: a closed store or a null output pointer gives 0 and
    // sets nothing.
    int GetMetaList(HREADSESSION h, EXINFO** list, int* more) override {
        if (!open_ || list == nullptr || more == nullptr) {
            WriteLog("CVykStoreManagerImpl::GetMetaList(%lu, %p, %p) return 0.", (unsigned long)h,
                     static_cast<void*>(list), static_cast<void*>(more));
            return 0;
        }
        return readMgr_.GetMetaList(h, list, more);
    }
    BOOL CloseReadMetaSession(HREADSESSION h) override {
        CLOSED(FALSE, "CVykStoreManagerImpl::CloseReadMetaSession(%lu) return FALSE.", (unsigned long)h);
        return readMgr_.CloseReadMetaSession(h);
    }
    DWORD GetLoopRecordFiles() override {
        return open_ ? helper_.GetLoopRecordFiles() : 0;
    }
    // Either pointer may be null when the caller wants only the other value. A closed store gives
    // 0 for both, as the sum is skipped and GetLoopRecordFiles tests open_ itself.
    void GetDiskSpace(double* total, double* blank) override {
        double t = 0;
        if (open_) {
            for (int i = 0; i < helper_.Param().diskNum; ++i) {
                t += helper_.GetDiskFormatedSpace(helper_.Param().diskLetters[i]);
            }
        }
        if (total) {
            *total = t;
        }
        // Each loop record file counts as 256.0, so 10 files give 2560.0.
        if (blank) {
            *blank = GetLoopRecordFiles() * 256.0;
        }
    }
    // Does not test open_: the mark is kept in the helper and can be asked for on a closed store
    // too.
    UINT64 GetTimeMark() override {
        return helper_.GetTimeMark();
    }
    // Changes the helper's own parameters in place, whether or not the store is open.
    void SetDiskFullAlarm(DWORD value) override {
        helper_.MutableParam().diskFullAlarm = value;
    }

private:
    CLock lock_;
    // Atomic because the session calls read it without holding lock_.
    std::atomic<LONG> open_{0};
    // Declared before the managers, which are given its address in Init. Members are destroyed in
    // reverse order, so the managers are gone before the helper is.
    CVykStoreRuntimeHelper helper_;
    CWriteManagement writeMgr_;
    CReadManagement readMgr_;
    StoreFolderLocks folderLocks_;
};

} // namespace quarvane

using namespace quarvane;

// Hands out a closed store; the caller still has to call Initialize. Returns 1 on success and 0 on
// a null argument or when memory runs out, where nothrow leaves *store null instead of throwing.
QUARVANE_API int NewDiskClass(IVykStore** store) {
    LibraryStartUp();
    if (store == nullptr) {
        return 0;
    }
    *store = new (std::nothrow) CVykStoreManagerImpl();
    if (*store == nullptr) {
        WriteLog("NewDiskClass() return false.");
        return 0;
    }
    WriteLog("NewDiskClass() return true, *pClass=%p.", static_cast<void*>(*store));
    return 1;
}

// Takes the address of the caller's pointer so that it can be set to null; a second call with the
// same variable then returns 0. Writing out the index and clearing the open marks is the work of
// Release, so call that first.
QUARVANE_API int DelDiskClass(IVykStore** store) {
    if (store == nullptr || *store == nullptr) {
        WriteLog("DelDiskClass() return false.");
        return 0;
    }
    WriteLog("before delete, *pClass=%p.", static_cast<void*>(*store));
    delete *store;
    WriteLog("DelDiskClass() return true, *pClass=%p.", static_cast<void*>(*store));
    *store = nullptr;
    return 1;
}
