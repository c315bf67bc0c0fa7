#include "write_mgmt.h"

#include "log.h"

#include <algorithm>
#include <cstring>

namespace quarvane {

int CWriteManagement::Init(CVykStoreRuntimeHelper* helper) {
    helper_ = helper;
    running_ = 1;
    checkNow_ = 0;
    checkStartMs_ = TickMs(); // the first check comes 60 s after the write path starts
    std::memset(accessTest_, 0x08, sizeof(accessTest_));
    const char* failure = nullptr;
    if (files_.Init(helper) != 1) {
        failure = "CWriteManagement::Init return Failed by m_oValidFilesMgr.Init";
    } else if (!writer_.InitializeWrite(helper->Param().pErrorCb, helper->Store(),
                                        helper->Param().userData)) {
        failure = "CWriteManagement::Init return Failed by m_oWriteWrap.InitializeWrite";
    } else {
        writer_.SetCallBacks(UpdateIndexCallBack, WriteErrorCallBack, this);
        checkThread_ = CreateThread(nullptr, 0, CheckDiskThread, this, 0, nullptr);
        if (checkThread_ == nullptr) {
            failure = "CWriteManagement::Init return Failed by Create CheckDiskThread";
        } else if (!indexBufs_.Initialize(4 * size_t(helper->Param().maxRecordTasks))) {
            failure = "CWriteManagement::Init return Failed by m_oDataBufManage.Initialize";
        } else {
            indexThread_ = CreateThread(nullptr, 0, WriteIndexThread, this, 0, nullptr);
            if (indexThread_ == nullptr) {
                failure = "CWriteManagement::Init return Failed by Create WriteIndexThread";
            }
        }
    }
    if (failure != nullptr) {
        WriteLog("%s", failure);
        Release();
        return STOR_MGR_INIT_FAIL;
    }
    return 1;
}

int CWriteManagement::Release() {
    if (helper_ == nullptr) {
        return 1;
    }
    // Sessions are released while still in their map, so that the final index update of their
    // files (called back by the writer when a file closes) still finds them.
    std::pair<CLock*, std::map<WORD, std::shared_ptr<CWriteSession>>*> maps[] = {{&normalLock_, &normal_},
                                                                                 {&reuseLock_, &reuse_}};
    for (auto& pair : maps) {
        std::map<WORD, std::shared_ptr<CWriteSession>> sessions;
        {
            CAutoLock guard(*pair.first);
            sessions = *pair.second;
        }
        for (auto& [cid, s] : sessions) {
            if (s == nullptr) {
                WriteLog("CWriteManagement::Release exception NULL == pWriteSession-%s",
                         pair.second == &normal_ ? "new" : "old");
                continue;
            }
            s->Release();
        }
        CAutoLock guard(*pair.first);
        pair.second->clear();
    }
    writer_.Stop();
    // The index thread empties its queue (the sessions' final updates included) before it ends.
    running_ = 0;
    for (HANDLE* t : {&checkThread_, &indexThread_}) {
        if (*t != nullptr) {
            WaitForSingleObject(*t, INFINITE);
            CloseHandle(*t);
            *t = nullptr;
        }
    }
    if (indexBufs_.Initialised()) {
        indexBufs_.Release();
    }
    files_.Release();
    helper_ = nullptr;
    return 1;
}

void CWriteManagement::FlushDueSessions() {
    std::vector<std::shared_ptr<CWriteSession>> sessions;
    {
        CAutoLock guard(normalLock_);
        for (auto& [cid, s] : normal_) {
            sessions.push_back(s);
        }
    }
    for (auto& s : sessions) {
        s->FlushIfDue();
    }
}

std::shared_ptr<CWriteSession> CWriteManagement::Find(WORD cid) {
    CAutoLock guard(normalLock_);
    auto it = normal_.find(cid);
    return it == normal_.end() ? nullptr : it->second;
}

int CWriteManagement::OpenWriteSession(WORD cid, const BYTE* header, DWORD len) {
    WriteLog("Enter CWriteManagement::OpenWriteSession(%u, %p, %u)", cid, static_cast<const void*>(header),
             len);
    auto leave = [&](const char* name, int r) {
        WriteLog("Leave CWriteManagement::OpenWriteSession(%u, %p, %u) %s", cid,
                 static_cast<const void*>(header), len, name);
        return r;
    };
    // The session opens under no lock of the manager: taking its record file may wait seconds for the
    // disk (a file system without space reservation writes the file out), and no other camera's
    // session waits meanwhile. The camera counts as open while it opens, so that no second opening
    // of it runs at the same time and the task limit holds.
    {
        CAutoLock guard(normalLock_);
        if (normal_.count(cid) || opening_.count(cid)) {
            return leave("STOR_RECID_HAS_EXIST", STOR_RECID_HAS_EXIST);
        }
        if (normal_.size() + opening_.size() >= helper_->Param().maxRecordTasks) {
            return leave("STOR_TASKS_REACH_LIMIT", STOR_TASKS_REACH_LIMIT);
        }
        opening_.insert(cid);
    }
    std::shared_ptr<CWriteSession> session;
    {
        CAutoLock guard(reuseLock_);
        auto it = reuse_.find(cid);
        if (it != reuse_.end()) {
            session = it->second;
            reuse_.erase(it);
        }
    }
    const bool reused = session != nullptr;
    int r = STOR_WRITESESSION_INIT_FAIL;
    if (!reused) {
        session = std::make_shared<CWriteSession>();
        if (!session->Init(&writer_, &files_, helper_)) {
            session = nullptr;
        }
    }
    if (session != nullptr) {
        r = session->Open(cid, header, len);
    }
    if (r != 1 && reused) {
        CAutoLock guard(reuseLock_);
        reuse_.emplace(cid, session);
    }
    {
        CAutoLock guard(normalLock_);
        opening_.erase(cid);
        if (r == 1) {
            normal_[cid] = session;
        }
    }
    if (session == nullptr) {
        return leave("STOR_WRITESESSION_INIT_FAIL", STOR_WRITESESSION_INIT_FAIL);
    }
    return leave(reused ? "STOR_EXE_SUCCESS-old" : "STOR_EXE_SUCCESS", r);
}

int CWriteManagement::WriteMediaData(WORD cid, const BYTE* data, DWORD len, DWORD dataType, BYTE recType) {
    auto s = Find(cid);
    if (!s) {
        WriteLog("CWriteManagement::WriteMediaData(%u, %p, %u, %u, %u) STOR_RECID_NOT_OPEN", cid,
                 static_cast<const void*>(data), len, dataType, recType);
        return STOR_RECID_NOT_OPEN;
    }
    return s->WriteMediaData(data, len, dataType, recType);
}

int CWriteManagement::WriteMetaData(WORD cid, const BYTE* data, DWORD len, DWORD majorType, DWORD minorType) {
    auto s = Find(cid);
    if (!s) {
        WriteLog("CWriteManagement::WriteMetaData(%u, %p, %u, %u, %u) STOR_RECID_NOT_OPEN", cid,
                 static_cast<const void*>(data), len, majorType, minorType);
        return STOR_RECID_NOT_OPEN;
    }
    return s->WriteMetaData(data, len, INT64(Now32()), majorType, minorType);
}

int CWriteManagement::SwitchSegment(WORD cid) {
    auto s = Find(cid);
    if (!s) {
        WriteLog("CWriteManagement::SwitchSegment(%d) STOR_RECID_NOT_OPEN", cid);
        return STOR_RECID_NOT_OPEN;
    }
    return s->SwitchSegment();
}

BOOL CWriteManagement::FlushData(WORD cid) {
    auto s = Find(cid);
    if (!s) {
        WriteLog("CWriteManagement::FlushData(%u) FALSE by pWriteSession == NULL", cid);
        return FALSE;
    }
    std::string package;
    DWORD fileID = 0;
    auto idx = std::make_unique<ONE_FILE_IDX>();
    if (!s->FlushBufferData(package, fileID, *idx)) {
        WriteLog("CWriteManagement::FlushData(%u) FALSE by FlushBufferData", cid);
        return FALSE;
    }
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (ev == nullptr) {
        WriteLog("CWriteManagement::FlushData(%u) FALSE by CreateEvent == NULL", cid);
        return FALSE;
    }
    const WriteMark mark = s->CurrentMark();
    if (!UpdateOneRecFileIdx(package, fileID, *idx, true, ev, 0, mark)) {
        WriteLog("CWriteManagement::FlushData(%u) FALSE by UpdateOneRecFileIdx", cid);
        CloseHandle(ev);
        return FALSE;
    }
    // The data of a failed write is not on disk: the index did not take it.
    const auto written = [&] {
        const bool failed = writer_.MarkFailed(mark);
        WriteLog("CWriteManagement::FlushData(%u) %s", cid, failed ? "FALSE by a failed write" : "TRUE ");
        if (failed) {
            // The session hears of it now, not only once the failed write's report comes: its next
            // write tries to write on, or is refused.
            s->CheckFileAndReOpenNewFile(RecFilePath(package, fileID).c_str());
        }
        return failed ? FALSE : TRUE;
    };
    // Bounded wait: a stalled index thread must not hold the caller (and its lock) for ever.
    if (WaitForSingleObject(ev, kFlushWaitMs) != WAIT_OBJECT_0) {
        // Still queued: the index thread will not see the event any more, so it can go.
        const bool dropped = indexBufs_.FindUsed([ev](IndexUpdateBuffer& b) {
            if (b.event != ev) {
                return false;
            }
            b.event = nullptr;
            b.hasEvent = 0;
            return true;
        });
        if (dropped) {
            CloseHandle(ev);
        } else if (WaitForSingleObject(ev, kFlushWaitMs) == WAIT_OBJECT_0) {
            CloseHandle(ev);
            return written();
        }
        WriteLog("CWriteManagement::FlushData(%u) FALSE by wait timeout", cid);
        return FALSE;
    }
    CloseHandle(ev);
    return written();
}

BOOL CWriteManagement::CloseWriteSession(WORD cid) {
    WriteLog("Enter CWriteManagement::CloseWriteSession(%u)", cid);
    auto s = Find(cid);
    if (!s) {
        WriteLog("CWriteManagement::CloseWriteSession(%u) FALSE by pWriteSession == NULL", cid);
        return FALSE;
    }
    DWORD room = 0, segments = 0;
    if (s->Close(room, segments) != 1) {
        WriteLog("CWriteManagement::CloseWriteSession(%u) FALSE by Close FAILED", cid);
        return FALSE;
    }
    // The file's final index update is queued by the writer's close; waiting (bounded) for the index
    // thread to write it and give the file back lets the camera's next opening continue the file.
    std::string package;
    DWORD fileID = 0;
    auto idx = std::make_unique<ONE_FILE_IDX>();
    s->GetIndexCopy(package, fileID, *idx);
    for (int i = 0; i < 200 && files_.IsFileSignedUsed(package, fileID); ++i) {
        Sleep(10);
    }
    {
        CAutoLock guard(normalLock_);
        normal_.erase(cid);
    }
    if (room >= 0xA00000 && segments < kMaxSegPerFile) {
        CAutoLock guard(reuseLock_);
        reuse_[cid] = s;
    }
    WriteLog("Leave CWriteManagement::CloseWriteSession(%u) TRUE", cid);
    return TRUE;
}

BOOL CWriteManagement::UpdateOneRecFileIdx(const std::string& package, DWORD fileID, const ONE_FILE_IDX& idx,
                                           bool queue, HANDLE event, int closed, const WriteMark& mark,
                                           DWORD fromSeg, bool flush) {
    if (queue) {
        // A newer copy of a file's index takes the place of one still queued for the same file and
        // write context: it lists all the older one does, and the segments from the older one's
        // first are written. A slow disk then cannot fill the queue with updates of one file, and
        // none of them is dropped.
        const auto first = [](const ONE_FILE_IDX& one, DWORD from) {
            return std::min<DWORD>(from, one.fileIdx.segRecNums - 1);
        };
        const bool merged = idx.fileIdx.segRecNums > 0 && indexBufs_.FindUsed([&](IndexUpdateBuffer& b) {
            if (b.package != package || b.fileID != fileID || b.mark.ctx != mark.ctx ||
                b.mark.gen != mark.gen || b.idx.fileIdx.segRecNums == 0 || (b.hasEvent && event)) {
                return false;
            }
            b.fromSeg = std::min(first(b.idx, b.fromSeg), first(idx, fromSeg));
            b.idx = idx;
            b.mark.seq = std::max(b.mark.seq, mark.seq);
            b.closed = b.closed || closed;
            b.flush = b.flush || flush;
            if (event) {
                b.hasEvent = 1;
                b.event = event;
            }
            return true;
        });
        if (merged) {
            return helper_->UpdateOneRecFileIdx(package, fileID, &idx, FALSE);
        }
        IndexUpdateBuffer* b = nullptr;
        for (int i = 0; i < 5 && b == nullptr; ++i) {
            b = indexBufs_.GetFreeBuf();
            if (b == nullptr) {
                Sleep(100);
            }
        }
        if (b == nullptr) {
            WriteLog("UpdateOneRecFileInfo failed by can not get a buf==%s--%u--Used=%zu-Free=%zu",
                     package.c_str(), fileID, indexBufs_.GetUsedBufNum(), indexBufs_.GetFreeBufNum());
            RaiseError(helper_->Store(), helper_->Param(), 0, STOR_GENERAL_ERROR, nullptr);
            if (event) {
                SetEvent(event);
            }
            return FALSE;
        }
        b->hasEvent = event ? 1 : 0;
        b->event = event;
        b->package = package;
        b->fileID = fileID;
        b->idx = idx;
        b->closed = closed;
        b->mark = mark;
        b->fromSeg = fromSeg;
        b->flush = flush;
        indexBufs_.PutUsedBuf(b);
    } else if (event) {
        SetEvent(event);
    }
    return helper_->UpdateOneRecFileIdx(package, fileID, &idx, FALSE);
}

void CWriteManagement::UpdateIndexCallBack(WORD cid, int force, int closed, const WriteMark& mark, void* p) {
    auto* self = static_cast<CWriteManagement*>(p);
    auto s = self->Find(cid);
    if (!s) {
        return;
    }
    bool flush = false;
    const bool due = s->IndexUpdateDue(flush);
    if (force || due) {
        std::string package;
        DWORD fileID = 0;
        auto idx = std::make_unique<ONE_FILE_IDX>();
        WriteMark described = mark;
        if (closed && mark.ctx != nullptr) {
            // The file closed after a failed write: its final update lists what reached the disk.
            s->ClampToReached(mark.ctx);
            described = WriteMark{};
        }
        DWORD fromSeg = CVykStoreRuntimeHelper::kLastSeg;
        s->GetIndexCopy(package, fileID, *idx, &fromSeg);
        self->UpdateOneRecFileIdx(package, fileID, *idx, true, nullptr, closed, described, fromSeg, flush);
    }
}

void CWriteManagement::WriteErrorCallBack(WORD cid, const char* path, int code, void* p) {
    auto* self = static_cast<CWriteManagement*>(p);
    self->checkNow_ = 1;
    if (code == 2 && path != nullptr && path[0] != 0) {
        // The volume is full: its files are passed over for a while, and the camera moves to a disk
        // with room at its next try.
        self->files_.NoteDiskFull(path[0]);
    }
    if (code == 1 || code == 2) {
        if (auto s = self->Find(cid)) {
            // Only noted here: the session moves to a new file at its next write, on its own thread.
            s->CheckFileAndReOpenNewFile(path);
        }
    }
    WriteLog("WriteWrap CallBack cameraID %d szFileName %s errorCode %d", cid, path ? path : "", code);
}

DWORD WINAPI CWriteManagement::CheckDiskThread(LPVOID p) {
    auto* self = static_cast<CWriteManagement*>(p);
    ULONGLONG last = self->checkStartMs_;
    while (self->running_) {
        Sleep(200);
        if (!self->running_) {
            break;
        }
        self->FlushDueSessions();
        const bool now = self->checkNow_.exchange(0) != 0;
        if (now || TickMs() - last >= 60000) {
            self->CheckAssignedDisk();
            last = TickMs();
        }
    }
    return 0;
}

CWriteManagement::DiskCheck CWriteManagement::CheckOneDisk(char letter, int& reason) {
    char root[4] = {letter, ':', '/', 0};
    const UINT type = GetDriveType(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOTE) {
        WriteLog("CheckAssignedDisk-failed---GetDriveType(%s) = %u--", root, type);
        reason = 1;
        return DiskCheck::Failed;
    }
    const std::string folder = std::string(root) + kStoreDir;
    const DWORD attr = GetFileAttributes(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        WriteLog("CheckAssignedDisk-failed---GetFileAttributes(%s) = %d--", folder.c_str(), int(attr));
        reason = 2;
        return DiskCheck::Failed;
    }
    const std::string test = JoinPath(folder, kAccessTest);
    HANDLE h = CreateFile(test.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (OutOfHandles(error)) {
            WriteLog("CheckAssignedDisk-unchecked---open(%s) failed: %s; no fault of disk %c--", test.c_str(),
                     ErrorText(error).c_str(), letter);
            return DiskCheck::Unchecked;
        }
        WriteLog("CheckAssignedDisk-failed---open(%s) failed: %s--", test.c_str(), ErrorText(error).c_str());
        reason = 3;
        return DiskCheck::Failed;
    }
    const bool ok = WriteAt(h, 0, accessTest_, sizeof(accessTest_));
    const DWORD writeError = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (!ok && (writeError == ERROR_DISK_FULL || writeError == ERROR_HANDLE_DISK_FULL)) {
        // A full volume is no faulty disk: its recordings stay listed and readable.
        WriteLog("CheckAssignedDisk-unchecked---write(%s): disk %c is full--", test.c_str(), letter);
        return DiskCheck::Full;
    }
    if (!ok) {
        WriteLog("CheckAssignedDisk-failed---write(%s) failed--", test.c_str());
        reason = 4;
        return DiskCheck::Failed;
    }
    return DiskCheck::Sound;
}

BOOL CWriteManagement::CheckAssignedDisk() {
    BOOL all = TRUE;
    const SERVICE_PARAM& param = helper_->Param();
    for (int i = 0; i < param.diskNum && running_; ++i) {
        const char letter = param.diskLetters[i];
        if (helper_->IsReadOnly(letter)) {
            all = FALSE; // opened for playback only: known not to take a write
            continue;
        }
        int reason = 0;
        const DiskCheck check = CheckOneDisk(letter, reason);
        if (check == DiskCheck::Unchecked) {
            all = FALSE;
        } else if (check == DiskCheck::Full) {
            // Its recordings stay listed and readable; cameras writing there move to another disk.
            all = FALSE;
            files_.NoteDiskFull(letter);
        } else if (check == DiskCheck::Failed) {
            all = FALSE;
            // The disk stops offering its files before the error is told: no file is handed out on
            // a disk already reported failed.
            if (!helper_->IsDiskError(letter)) {
                helper_->AddDiskError(DISK_ERROR{letter, UINT64(Now32()), reason});
            }
            files_.RemoveDiskFiles(letter);
            const char text[2] = {letter, 0};
            RaiseError(helper_->Store(), param, 0, STOR_DISK_ERROR, text);
        } else if (helper_->IsDiskError(letter) && helper_->ReOpenIdxFile(letter)) {
            // The index entries that could not be written while the disk failed (the final ones of
            // the files given up there) are written before its files are offered again.
            if (!helper_->WriteUnwrittenEntries(letter)) {
                WriteLog("CheckAssignedDisk---disk %c is back, but index entries kept since it failed "
                         "could not be written--",
                         letter);
            }
            helper_->RemoveDiskError(letter);
        } else if (!helper_->IsDiskError(letter) && !helper_->WriteUnwrittenEntries(letter)) {
            // Entries whose write failed on a sound disk (it was full): written once it has room.
            WriteLog(
                "CheckAssignedDisk---disk %c: index entries whose write failed still cannot be written--",
                letter);
        }
    }
    return all;
}

DWORD WINAPI CWriteManagement::WriteIndexThread(LPVOID p) {
    auto* self = static_cast<CWriteManagement*>(p);
    ULONGLONG lastFlush = TickMs();
    for (;;) {
        IndexUpdateBuffer* b = self->indexBufs_.GetUsedBuf();
        if (b == nullptr && !self->running_) {
            b = self->indexBufs_.GetUsedBuf();
            if (b == nullptr) {
                break;
            }
        }
        if (b != nullptr) {
            // The index on disk never lists data before the data itself is on disk.
            for (int i = 0; i < 5000 && !self->writer_.IsDurable(b->mark); ++i) {
                Sleep(2);
            }
            if (self->writer_.MarkFailed(b->mark)) {
                // Its data did not all reach the disk: the session lists what did once it learns of
                // the failure.
                WriteLog("index update of %s file %u left out: a write it describes failed",
                         b->package.c_str(), b->fileID);
            } else if (self->helper_->UpdateOneRecFileIdx(b->package, b->fileID, &b->idx, TRUE, b->fromSeg) &&
                       b->flush && !self->helper_->FlushPackageIdx(b->package)) {
                // The first entry of a file taken: a crash before the periodic flush must still find
                // the file as the camera's, else its recordings look blank and are written over.
                WriteLog("index of %s could not be flushed after file %u was taken, GetLastError %u",
                         b->package.c_str(), b->fileID, GetLastError());
                RaiseError(self->helper_->Store(), self->helper_->Param(), 0, STOR_INDEX_ERROR,
                           b->package.c_str());
            }
            if (b->closed) {
                self->files_.UnsignFileUsed(b->package, b->fileID);
            }
            if (b->hasEvent && b->event) {
                SetEvent(b->event);
            }
            b->event = nullptr;
            b->hasEvent = 0;
            self->indexBufs_.PutFreeBuf(b);
        } else {
            Sleep(50);
        }
        if (TickMs() - lastFlush > 180000) {
            self->helper_->FlushIdxFile();
            lastFlush = TickMs();
        }
    }
    self->helper_->FlushIdxFile();
    return 0;
}

} // namespace quarvane
