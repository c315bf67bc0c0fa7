#include "valid_files.h"

#include "disk.h"
#include "log.h"

#include <algorithm>

namespace quarvane {

int CValidFilesManagement::Init(CVykStoreRuntimeHelper* helper) {
    if (helper == nullptr) {
        WriteLog("CValidFilesManagement::Init return STOR_EXE_FAILED by NULL Failed.");
        return STOR_EXE_FAILED;
    }
    helper_ = helper;
    running_ = 1;
    minimum_ = helper->Param().maxRecordTasks;
    capacity_ = 2 * minimum_;
    SearchValidFile();
    RefreshValidFiles();
    {
        CAutoLock guard(lock_);
        if (!list_.empty()) {
            helper_->UpdateTimeMark(list_.front().rec.beginTime);
        }
    }
    wake_ = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    reservedEvent_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ =
        wake_ && reservedEvent_ ? CreateThread(nullptr, 0, FindValidFilesThread, this, 0, nullptr) : nullptr;
    if (thread_ == nullptr) {
        WriteLog("CValidFilesManagement::Init return STOR_CREATE_THREAD_FAIL by CreateThread Failed.");
        return STOR_CREATE_THREAD_FAIL;
    }
    return 1;
}

int CValidFilesManagement::Release() {
    running_ = 0;
    if (thread_ != nullptr) {
        SetEvent(wake_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    for (HANDLE* h : {&wake_, &reservedEvent_}) {
        if (*h != nullptr) {
            CloseHandle(*h);
            *h = nullptr;
        }
    }
    CAutoLock guard(lock_);
    list_.clear();
    lastFile_.clear();
    reserved_.clear();
    return 1;
}

DWORD WINAPI CValidFilesManagement::FindValidFilesThread(LPVOID p) {
    auto* self = static_cast<CValidFilesManagement*>(p);
    ULONGLONG refreshed = TickMs();
    while (self->running_) {
        WaitForSingleObject(self->wake_, 5000);
        if (self->running_ && TickMs() - refreshed >= 5000) {
            self->RefreshValidFiles();
            refreshed = TickMs();
        }
        if (self->running_) {
            self->ReserveAhead();
        }
    }
    return 0;
}

void CValidFilesManagement::ReserveAhead() {
    for (;;) {
        std::string path;
        {
            CAutoLock guard(lock_);
            const ULONGLONG now = TickMs();
            // As many files as cameras may start at once, and at least one for each file in use.
            const size_t target = std::max(minimum_, inUse_ + 1);
            size_t ahead = 0;
            for (const ValidFile& v : list_) {
                if (ahead >= target || !running_) {
                    return;
                }
                if (PassedOver(v.package[0], now)) {
                    continue;
                }
                if (IsFileSignedUsed(v.package, v.rec.fileID)) {
                    continue;
                }
                ++ahead;
                if (reserved_.count(v.Path()) == 0 && taking_.count(v.Path()) == 0) {
                    path = v.Path();
                    break;
                }
            }
            if (path.empty()) {
                return;
            }
            reserving_ = path;
            ResetEvent(reservedEvent_);
        }
        DWORD error = 0;
        const bool ok = ReserveRecFile(path, error, &running_);
        CAutoLock guard(lock_);
        reserving_.clear();
        SetEvent(reservedEvent_);
        if (!ok) {
            // Taking the file reserves it again and reports what fails.
            WriteLog("CValidFilesManagement::ReserveAhead: %s not reserved (%s)", path.c_str(),
                     ErrorText(error).c_str());
            return;
        }
        reserved_.insert(path);
    }
}

void CValidFilesManagement::WaitWhileReserving(const std::string& path) {
    // The event is reset when the next reservation starts, which may come before this thread wakes:
    // the wait is bounded so that such a missed end costs a moment, not the next reservation's time.
    while (reserving_ == path) {
        lock_.Unlock();
        WaitForSingleObject(reservedEvent_, 50);
        lock_.Lock();
    }
}

BOOL CValidFilesManagement::IsFileSignedUsed(const std::string& package, DWORD fileID) {
    FILEIDX* idx = helper_ ? helper_->PackageIdx(package) : nullptr;
    if (idx == nullptr) {
        return FALSE;
    }
    CAutoLock guard(idx->lock);
    return fileID < idx->used.size() && idx->used[fileID] != 0;
}

void CValidFilesManagement::SignFileUsed(const std::string& package, DWORD fileID) {
    FILEIDX* idx = helper_ ? helper_->PackageIdx(package) : nullptr;
    if (idx == nullptr) {
        return;
    }
    CAutoLock guard(lock_);
    CAutoLock pguard(idx->lock);
    if (fileID < idx->used.size()) {
        inUse_ += idx->used[fileID] ? 0 : 1;
        idx->used[fileID] = 1;
        helper_->AddDiskUser(package[0]);
    }
}

void CValidFilesManagement::UnsignFileUsed(const std::string& package, DWORD fileID) {
    FILEIDX* idx = helper_ ? helper_->PackageIdx(package) : nullptr;
    if (idx == nullptr) {
        return;
    }
    CAutoLock guard(lock_);
    CAutoLock pguard(idx->lock);
    if (fileID < idx->used.size() && idx->used[fileID]) {
        --inUse_;
        idx->used[fileID] = 0;
        helper_->RemoveDiskUser(package[0]);
    }
}

namespace {

// The camera took file a after file b: a ends later, or in the same second and begins later (the
// old file's last update and the next file's first entry often carry the same second).
bool TakenAfter(const FILE_IDX_RECORD& a, const FILE_IDX_RECORD& b) {
    return a.endTime != b.endTime ? a.endTime > b.endTime : a.beginTime > b.beginTime;
}

// The last file of each camera (of each camera on each disk, with perDisk), keyed by camera and
// drive letter (0 without perDisk).
std::map<std::pair<WORD, char>, ValidFile> LastFiles(CVykStoreRuntimeHelper* helper, bool perDisk) {
    std::map<std::pair<WORD, char>, ValidFile> last;
    for (const auto& pkg : helper->Packages()) {
        FILEIDX* idx = helper->PackageIdx(pkg);
        if (idx == nullptr) {
            WriteLog("CValidFilesManagement::SearchValidFile %s return continue by pLock not exist.",
                     pkg.c_str());
            continue;
        }
        CAutoLock pguard(idx->lock);
        if (helper->IsDiskError(pkg[0])) {
            continue;
        }
        for (DWORD i = 0; i < idx->records.size(); ++i) {
            const FILE_IDX_RECORD& r = idx->records[i];
            if (idx->used[i] || r.status == 2) {
                continue;
            }
            auto [it, added] = last.try_emplace({r.CID, perDisk ? pkg[0] : char(0)}, ValidFile{pkg, r});
            if (!added && TakenAfter(r, it->second.rec)) {
                it->second = ValidFile{pkg, r};
            }
        }
    }
    return last;
}

} // namespace

std::map<WORD, ValidFile> LastFileOfEachCamera(CVykStoreRuntimeHelper* helper) {
    std::map<WORD, ValidFile> last;
    for (auto& [key, file] : LastFiles(helper, false)) {
        last.emplace(key.first, file);
    }
    return last;
}

std::vector<ValidFile> LastFileOfEachCameraOnEachDisk(CVykStoreRuntimeHelper* helper) {
    std::vector<ValidFile> last;
    for (auto& [key, file] : LastFiles(helper, true)) {
        last.push_back(file);
    }
    return last;
}

void CValidFilesManagement::SearchValidFile() {
    CAutoLock guard(lock_);
    for (auto& [cid, file] : LastFileOfEachCamera(helper_)) {
        lastFile_.insert({cid, file});
    }
}

BOOL CValidFilesManagement::RefreshValidFiles() {
    CAutoLock guard(lock_);
    const ULONGLONG now = TickMs();
    const auto passedOver = [&](const ValidFile& v) { return PassedOver(v.package[0], now); };
    if (size_t(std::count_if(list_.begin(), list_.end(),
                             [&](const ValidFile& v) { return !passedOver(v); })) >= minimum_) {
        return TRUE;
    }
    // The disks found full come last: their files are listed only when no other disk has one, and
    // leave the list as soon as another disk has.
    AddCandidates(false, now);
    if (std::all_of(list_.begin(), list_.end(), passedOver)) {
        AddCandidates(true, now);
    } else {
        list_.remove_if(passedOver);
    }
    RaiseDiskFullIfDue();
    if (!list_.empty()) {
        helper_->UpdateTimeMark(list_.front().rec.beginTime);
    }
    return TRUE;
}

void CValidFilesManagement::AddCandidates(bool fullDisks, ULONGLONG now) {
    for (const auto& pkg : helper_->Packages()) {
        FILEIDX* idx = helper_->PackageIdx(pkg);
        if (idx == nullptr) {
            continue;
        }
        CAutoLock pguard(idx->lock);
        if (helper_->IsDiskError(pkg[0]) || PassedOver(pkg[0], now) != fullDisks) {
            continue;
        }
        for (DWORD i = 0; i < idx->records.size(); ++i) {
            ValidFile c{pkg, idx->records[i]};
            if (idx->used[i] || c.rec.fileID >= idx->header.fileCount ||
                std::find(list_.begin(), list_.end(), c) != list_.end()) {
                continue;
            }
            if (c.rec.status == 2) {
                c.rec.endTime = 0;
                if (list_.size() >= capacity_) {
                    list_.pop_back();
                }
                list_.push_back(c);
            } else if (list_.empty() || !(list_.back().rec.endTime > c.rec.endTime)) {
                if (list_.size() < capacity_) {
                    list_.push_back(c);
                }
            } else {
                if (list_.size() >= capacity_) {
                    list_.pop_back();
                }
                list_.push_back(c);
            }
            list_.sort([](const ValidFile& a, const ValidFile& b) { return a.rec.endTime < b.rec.endTime; });
            if (list_.size() >= capacity_ && list_.back().rec.status == 2) {
                return;
            }
        }
    }
}

void CValidFilesManagement::RaiseDiskFullIfDue() {
    const SERVICE_PARAM& p = helper_->Param();
    if (p.diskFullAlarm && !list_.empty() && list_.front().rec.status != 2 && p.pErrorCb) {
        RaiseError(helper_->Store(), p, 0, STOR_DISK_FULL, nullptr);
    }
}

BOOL CValidFilesManagement::GetValidFile(ValidFile& out, char otherThan, const std::string& leaving) {
    CAutoLock guard(lock_);
    if (list_.empty()) {
        RefreshValidFiles();
        if (list_.empty()) {
            WriteLog("GetValidFile--SearchValidFile-Failed---%d-", 1);
        }
    }
    list_.remove_if([&](const ValidFile& v) { return IsFileSignedUsed(v.package, v.rec.fileID); });
    // The file gets its space on the volume before its old recordings leave the index: a full file
    // system shows here as disk full, and no recording is given up for a file that cannot be written.
    // A disk found full leaves the list with its candidates (its recorded files too, for a while);
    // the list is then topped up from the other disks, so that a full disk does not leave the
    // cameras without a file while another has room. Its files are taken only when no other disk
    // has one.
    auto it = list_.end();
    const int rounds = helper_->Param().diskNum + 1;
    for (int round = 0; round < rounds && it == list_.end(); ++round) {
        if (round > 0) {
            RefreshValidFiles();
        }
        bool full = false;
        it = PickCandidate(false, otherThan, leaving, full);
        if (it == list_.end() && !full && otherThan == 0) {
            // No other disk has a file: one of a disk found full is tried, once.
            it = PickCandidate(true, otherThan, leaving, full);
            break;
        }
        if (!full && (it != list_.end() || round > 0)) {
            break; // (a search for another disk's file looks once more after a refresh)
        }
    }
    if (it == list_.end()) {
        WriteLog("CValidFilesManagement::GetValidFile return FALSE.");
        return FALSE;
    }
    out = *it;
    list_.erase(it);
    const std::string path = out.Path();
    for (auto it = lastFile_.begin(); it != lastFile_.end();) {
        it = it->second.Path() == path ? lastFile_.erase(it) : std::next(it);
    }
    helper_->UpdateTimeMark(out.rec.beginTime);
    // The file's old recordings leave the store's view before the new session writes.
    auto reset = [](FILE_IDX_RECORD& r) {
        r.status = 2;
        r.beginTime = 0;
        r.endTime = 0;
        r.metaTypeMask = 0;
        r.segRecNums = 0;
        r.reserved1 = 0;
    };
    reset(out.rec);
    if (FILEIDX* idx = helper_->PackageIdx(out.package)) {
        CAutoLock pguard(idx->lock);
        if (out.rec.fileID < idx->records.size()) {
            reset(idx->records[out.rec.fileID]);
        }
    }
    SignFileUsed(out.package, out.rec.fileID);
    RaiseDiskFullIfDue();
    SetEvent(wake_); // the next file is reserved ahead
    return TRUE;
}

std::list<ValidFile>::iterator CValidFilesManagement::PickCandidate(bool fullDisks, char otherThan,
                                                                    const std::string& leaving,
                                                                    bool& foundFull) {
    // Each round after the first follows a wait for a reservation ahead whose file another camera
    // took meanwhile: the candidates are looked at again, from the first.
    for (;;) {
        const ULONGLONG now = TickMs();
        // A file another camera signed used while the lock was let go (it went on in its previous
        // file) is no candidate any more, reserved or not.
        const auto usable = [&](const ValidFile& v) {
            return v.package[0] != otherThan && PassedOver(v.package[0], now) == fullDisks &&
                   taking_.count(v.Path()) == 0 && !IsFileSignedUsed(v.package, v.rec.fileID) &&
                   v.Path() != leaving;
        };
        // A file reserved ahead is taken first.
        for (auto it = list_.begin(); it != list_.end(); ++it) {
            if (usable(*it) && reserved_.erase(it->Path()) != 0) {
                return it;
            }
        }
        // Then the first file that gets its space on this thread. The one being reserved ahead is
        // passed over for a file of another disk, so that no camera waits for a slow reservation
        // there; on the same disk, reserving another file would take no less than waiting for it.
        bool busy = false;
        Reserve taken = Reserve::Done;
        for (auto it = list_.begin(); it != list_.end(); ++it) {
            if (!usable(*it)) {
                continue;
            }
            const std::string path = it->Path();
            if (path == reserving_) {
                busy = true;
                continue;
            }
            if (busy && it->package[0] == reserving_[0]) {
                break;
            }
            if (NoRoom(it->package[0], now)) {
                continue; // a reservation there just failed for want of room: not tried again for a while
            }
            taken = ReserveHere(it, foundFull);
            if (taken != Reserve::Gone) {
                return taken == Reserve::Done ? it : list_.end();
            }
            break;
        }
        if (taken == Reserve::Gone) {
            continue;
        }
        if (!busy) {
            return list_.end();
        }
        // The file being reserved ahead is taken once reserved; when that failed, it is reserved
        // here, as above. The list may change while the lock is let go: another camera waiting for
        // the same file may take it, and this one goes on with the next candidate.
        const std::string path = reserving_;
        ++waiting_;
        WaitWhileReserving(path);
        --waiting_;
        auto it =
            std::find_if(list_.begin(), list_.end(), [&](const ValidFile& v) { return v.Path() == path; });
        if (it == list_.end() || IsFileSignedUsed(it->package, it->rec.fileID) || taking_.count(path) != 0) {
            continue;
        }
        if (reserved_.erase(path) != 0) {
            return it;
        }
        taken = ReserveHere(it, foundFull);
        if (taken != Reserve::Gone) {
            return taken == Reserve::Done ? it : list_.end();
        }
    }
}

CValidFilesManagement::Reserve CValidFilesManagement::ReserveHere(std::list<ValidFile>::iterator& it,
                                                                  bool& foundFull) {
    // The lock is let go meanwhile: a file system without space reservation writes the whole file
    // out, and the other cameras' sessions (and the index thread giving files back) do not wait for
    // that. The file stays a candidate that no one else takes or reserves.
    const std::string path = it->Path();
    const char letter = it->package[0];
    taking_.insert(path);
    lock_.Unlock();
    DWORD error = 0;
    const bool reserved = ReserveRecFile(path, error);
    lock_.Lock();
    taking_.erase(path);
    const ULONGLONG now = TickMs();
    // A file that cannot be opened is taken all the same: opening it for writing reports it.
    if (reserved || error != ERROR_DISK_FULL) {
        it = std::find_if(list_.begin(), list_.end(), [&](const ValidFile& v) { return v.Path() == path; });
        return it == list_.end() || IsFileSignedUsed(it->package, it->rec.fileID) ? Reserve::Gone
                                                                                  : Reserve::Done;
    }
    WriteLog("CValidFilesManagement::GetValidFile: no room for %s, disk %c is full", path.c_str(), letter);
    const char text[2] = {letter, 0};
    RaiseError(helper_->Store(), helper_->Param(), 0, STOR_DISK_FULL, text);
    NoteDiskFull(letter);
    noRoomUntil_[letter] = now + kFullRetryMs;
    foundFull = true;
    return Reserve::Full;
}

bool CValidFilesManagement::GetLastFileByChan(WORD cid, ValidFile& out) {
    CAutoLock guard(lock_);
    auto it = lastFile_.find(cid);
    if (it == lastFile_.end()) {
        return false;
    }
    out = it->second;
    lastFile_.erase(it);
    if (!FreeToGoOn(out.package, out.rec.fileID)) {
        return false;
    }
    SignFileUsed(out.package, out.rec.fileID);
    return true;
}

bool CValidFilesManagement::FreeToGoOn(const std::string& package, DWORD fileID) {
    const std::string path = RecFilePath(package, fileID);
    if (IsFileSignedUsed(package, fileID) || taking_.count(path) != 0 || reserving_ == path) {
        WriteLog("CValidFilesManagement: %s is not written on, it is under way for another camera",
                 path.c_str());
        return false;
    }
    return true;
}

BOOL CValidFilesManagement::CheckFileNotChangedAndSignedUsed(const std::string& package, DWORD fileID,
                                                             const FILE_IDX_RECORD& rec) {
    if (helper_ == nullptr) {
        return FALSE;
    }
    CAutoLock guard(lock_);
    FILEIDX* idx = helper_->PackageIdx(package);
    if (idx == nullptr) {
        WriteLog("CheckFileNotChangedAndSignedUsed--failed---%s--%u--", package.c_str(), fileID);
        RaiseError(helper_->Store(), helper_->Param(), 0, STOR_INDEX_ERROR, package.c_str());
        return FALSE;
    }
    {
        CAutoLock pguard(idx->lock);
        if (fileID >= idx->records.size()) {
            return FALSE;
        }
        const FILE_IDX_RECORD& cur = idx->records[fileID];
        if (cur.CID != rec.CID || cur.beginTime != rec.beginTime || cur.status == 2) {
            return FALSE;
        }
    }
    if (!FreeToGoOn(package, fileID)) {
        return FALSE;
    }
    SignFileUsed(package, fileID);
    return TRUE;
}

void CValidFilesManagement::RemoveDiskFiles(char letter) {
    CAutoLock guard(lock_);
    list_.remove_if([&](const ValidFile& v) { return v.package[0] == letter; });
}

void CValidFilesManagement::NoteDiskFull(char letter) {
    CAutoLock guard(lock_);
    fullUntil_[letter] = TickMs() + kFullRetryMs;
    list_.remove_if([&](const ValidFile& v) { return v.package[0] == letter; });
}

bool CValidFilesManagement::IsDiskFull(char letter) {
    CAutoLock guard(lock_);
    return PassedOver(letter, TickMs());
}

bool CValidFilesManagement::PassedOver(char letter, ULONGLONG now) const {
    auto full = fullUntil_.find(letter);
    return full != fullUntil_.end() && now < full->second;
}

bool CValidFilesManagement::NoRoom(char letter, ULONGLONG now) const {
    auto full = noRoomUntil_.find(letter);
    return full != noRoomUntil_.end() && now < full->second;
}

size_t CValidFilesManagement::Waiting() {
    CAutoLock guard(lock_);
    return waiting_;
}

size_t CValidFilesManagement::CandidateCount() {
    CAutoLock guard(lock_);
    return list_.size();
}

} // namespace quarvane
