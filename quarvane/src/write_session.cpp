#include "write_session.h"

#include "disk.h"
#include "log.h"

#include <algorithm>
#include <cstring>

namespace quarvane {

#define SLOG(fmt, ...)                                                                                       \
    WriteLog("writeSession[%p] CID %u " fmt, static_cast<void*>(this), unsigned(cid_), ##__VA_ARGS__)

namespace {
constexpr DWORD kSwitchMargin = 0x500000;
constexpr DWORD kChunk = 0x80000;
} // namespace

int CWriteSession::Init(CWriteWrap* writer, CValidFilesManagement* files, CVykStoreRuntimeHelper* helper) {
    CAutoLock guard(sessionLock_);
    if (init_) {
        WriteLog("Init WriteSession[%p] Fail!! has Init!", static_cast<void*>(this));
        return 0;
    }
    if (writer == nullptr) {
        WriteLog("Init WriteSession[%p] Fail! pWriteWarp is NULL!", static_cast<void*>(this));
        return 0;
    }
    if (files == nullptr) {
        WriteLog("Init WriteSession[%p] Fail! pValidFilesMgr is NULL!", static_cast<void*>(this));
        return 0;
    }
    if (helper == nullptr) {
        WriteLog("Init WriteSession[%p] Fail! pStoreRuntimeHelper is NULL!", static_cast<void*>(this));
        return 0;
    }
    metaBuf_.assign(kMaxMetaLen, 0);
    std::memset(header_, 0, sizeof(header_));
    std::memset(&idx_, 0, sizeof(idx_));
    pos_[VIDEO_DATA] = 0;
    pos_[SOURCE_DATA] = kMetaAreaTop;
    pos_[IFRAME_DATA] = kMetaAreaTop;
    writer_ = writer;
    files_ = files;
    helper_ = helper;
    init_ = true;
    return 1;
}

void CWriteSession::ResetMetaLinks() {
    for (int i = 0; i < 64; ++i) {
        metaDist_[i] = 0;
        metaFirst_[i] = true;
    }
    segMetaMask_ = 0;
}

void CWriteSession::OpenSegmentAt(SEGMENT_IDX_RECORD& seg) {
    seg.videoBeginPos = seg.videoEndPos = pos_[VIDEO_DATA];
    seg.sourceBeginPos = seg.sourceEndPos = pos_[SOURCE_DATA] - 1;
    seg.iframeBeginPos = seg.iframeEndPos = pos_[IFRAME_DATA];
    seg.metaCount = 0;
    seg.metaTypeMask = 0;
    seg.segState = 0;
    ResetMetaLinks();
}

bool CWriteSession::DiskLeft(const std::string& package) {
    return !package.empty() && (helper_->IsDiskError(package[0]) || files_->IsDiskFull(package[0]));
}

bool CWriteSession::GetRecFile(const ValidFile* taken) {
    ValidFile vf;
    if (taken != nullptr) {
        vf = *taken;
    } else if (!files_->GetValidFile(vf)) {
        SLOG("GetRecFile Fail!! GetValidFile return false!");
        return false;
    }
    package_ = vf.package;
    curUseFile_ = vf.Path();
    std::memset(&idx_, 0, sizeof(idx_));
    idx_.fileIdx = vf.rec;
    idx_.fileIdx.segRecNums = 0;
    idx_.fileIdx.metaTypeMask = 0;
    idx_.fileIdx.status = 0;
    idx_.fileIdx.CID = cid_;
    pos_[VIDEO_DATA] = 0;
    pos_[SOURCE_DATA] = kMetaAreaTop;
    pos_[IFRAME_DATA] = kMetaAreaTop;
    curSegment_ = 0;
    OpenSegmentAt(Seg());
    freshFile_ = true;
    SLOG("GetRecFile Ok! GetValidFile return file %s", curUseFile_.c_str());
    return true;
}

bool CWriteSession::GetRecFileByChan() {
    ValidFile vf;
    if (!files_->GetLastFileByChan(cid_, vf)) {
        return false;
    }
    auto giveBack = [&] {
        files_->UnsignFileUsed(vf.package, vf.rec.fileID);
        return false;
    };
    if (helper_->IsDiskError(vf.package[0])) {
        SLOG("GetRecFileByChan: the disk of %s fails, another file is taken", vf.Path().c_str());
        return giveBack();
    }
    const DWORD n = vf.rec.segRecNums;
    if (n < 1 || n > 255) {
        WriteLog("CWriteSession[%p] GetRecFileByChan fail! last file semNum %u!", static_cast<void*>(this),
                 n);
        return giveBack();
    }
    const std::string path = vf.Path();
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BYTE head[STOR_STREAM_HEADER_LEN];
        bool read = ReadAt(h, 0, head, sizeof(head));
        CloseHandle(h);
        if (read && std::memcmp(head, header_, sizeof(head)) != 0) {
            SLOG("Open WriteSession,head data can not match filehead id = %u ", vf.rec.fileID);
            return giveBack();
        }
    }
    if (DWORD error = 0; !ReserveRecFile(path, error) && error == ERROR_DISK_FULL) {
        SLOG("GetRecFileByChan fail! %s cannot be reserved, GetLastError %u", path.c_str(), error);
        return giveBack();
    }
    ONE_FILE_IDX idx{};
    if (!helper_->ReadOneRecFileSegIdx(vf.package, vf.rec.fileID, n, idx.segIdx)) {
        WriteLog("CWriteSession[%p] GetRecFileByChan fail! ReadOneRecFileSegIdx return false!",
                 static_cast<void*>(this));
        return giveBack();
    }
    const DWORD s = SectorSizeOf(vf.package[0]);
    const SEGMENT_IDX_RECORD& last = idx.segIdx[n - 1];
    // Positions from disk are checked against the file's areas before anything is written there.
    if (last.videoEndPos >= kMetaAreaTop || last.sourceEndPos >= kMetaAreaTop ||
        last.iframeEndPos < kMetaAreaTop - 1 || last.iframeEndPos >= kRecFileSize) {
        WriteLog("CWriteSession[%p] GetRecFileByChan fail! this File is Full!", static_cast<void*>(this));
        return giveBack();
    }
    const DWORD pv = RoundUp(last.videoEndPos + 1, s);
    const DWORD pi = RoundUp(last.iframeEndPos + 1, s);
    const DWORD ps = RoundDown(last.sourceEndPos, s);
    if (!(pv + kSwitchMargin < ps) || pi + 32 > kRecFileSize) {
        WriteLog("CWriteSession[%p] GetRecFileByChan fail! this File is Full!", static_cast<void*>(this));
        return giveBack();
    }
    idx.fileIdx = vf.rec;
    idx_ = idx;
    package_ = vf.package;
    curUseFile_ = path;
    pos_[VIDEO_DATA] = pv;
    pos_[SOURCE_DATA] = ps;
    pos_[IFRAME_DATA] = pi;
    curSegment_ = WORD(n);
    OpenSegmentAt(Seg());
    SLOG("GetRecFileByChan!curSegment %u iDataPos[VIDEO_DATA] %u iDataPos[SOURCE_DATA] %u "
         "iDataPos[IFRAME_DATA]  %u",
         curSegment_, pv, ps, pi);
    SLOG("GetRecFileByChan Ok! GetRecFileByChan return file %s", path.c_str());
    return true;
}

bool CWriteSession::SetupCarry(DWORD s) {
    if (long(s) != curSectorsSize_ || carry_[0].empty()) {
        for (auto& c : carry_) {
            c.assign(std::max<DWORD>(s, 64), 0);
        }
        curSectorsSize_ = long(s);
    }
    std::memcpy(carry_[VIDEO_DATA].data(), header_, STOR_STREAM_HEADER_LEN);
    fills_[VIDEO_DATA] = STOR_STREAM_HEADER_LEN;
    fills_[SOURCE_DATA] = 0;
    fills_[IFRAME_DATA] = 0;
    return true;
}

bool CWriteSession::OpenWriter() {
    BYTE* carry[3] = {carry_[0].data(), carry_[1].data(), carry_[2].data()};
    ctx_ = writer_->WriteOpen(curUseFile_.c_str(), pos_, carry, fills_, DWORD(curSectorsSize_), cid_);
    // Everything before the current segment is on disk; the current one holds nothing yet.
    written_.clear();
    WrittenState base = StateNow();
    base.segRecNums = curSegment_;
    written_.push_back(base);
    ctxFirstSeg_ = curSegment_;
    closeQueued_ = false;
    return ctx_ != nullptr;
}

CWriteSession::WrittenState CWriteSession::StateNow() const {
    WrittenState w;
    std::memcpy(w.pos, pos_, sizeof(w.pos));
    w.seg = curSegment_;
    w.segRecNums = idx_.fileIdx.segRecNums;
    w.endTime = idx_.fileIdx.endTime;
    w.rec = idx_.segIdx[curSegment_];
    return w;
}

namespace {
bool OnDisk(const DWORD pos[AREA_COUNT], const UINT64 reached[AREA_COUNT]) {
    return pos[VIDEO_DATA] <= reached[VIDEO_DATA] && pos[IFRAME_DATA] <= reached[IFRAME_DATA] &&
           pos[SOURCE_DATA] >= reached[SOURCE_DATA];
}
} // namespace

size_t CWriteSession::LastOnDisk(const WriteContext* ctx, bool keysToo) const {
    UINT64 reached[AREA_COUNT];
    CWriteWrap::Reached(ctx, reached);
    if (!keysToo) {
        reached[IFRAME_DATA] = ~UINT64(0);
    }
    // Positions only grow (meta data: only shrink) within a context: the states on disk lead.
    size_t k = 0;
    while (k + 1 < written_.size() && OnDisk(written_[k + 1].pos, reached)) {
        ++k;
    }
    return k;
}

void CWriteSession::NoteWritten() {
    if (ctx_ == nullptr) {
        return;
    }
    constexpr size_t kPruneAt = 256;
    if (written_.size() >= kPruneAt) {
        written_.erase(written_.begin(), written_.begin() + long(LastOnDisk(ctx_)));
    }
    written_.push_back(StateNow());
}

void CWriteSession::ClampToReached(const WriteContext* ctx) {
    if (written_.empty()) {
        return;
    }
    const size_t k = LastOnDisk(ctx);
    WrittenState w = written_[k];
    // Stream data that reached the disk after key-frame entries that did not (their area's write
    // failed on its own) is listed too, in the same segment: it plays on from the entries listed.
    const size_t data = LastOnDisk(ctx, false);
    if (data > k && written_[data].seg == w.seg && w.segRecNums > w.seg) {
        const SEGMENT_IDX_RECORD keys = w.rec;
        w = written_[data];
        w.rec.iframeEndPos = keys.iframeEndPos;
        w.rec.lastIFrameTime = keys.lastIFrameTime;
        w.rec.firstIFrameTime = keys.firstIFrameTime;
    }
    if (w.segRecNums > w.seg) {
        idx_.segIdx[w.seg] = w.rec;
    }
    if (idx_.fileIdx.segRecNums != w.segRecNums || k + 1 < written_.size()) {
        SLOG("%s: the index lists %u segments, the last one to %u: what reached the disk",
             curUseFile_.c_str(), w.segRecNums, w.rec.videoEndPos);
    }
    idx_.fileIdx.segRecNums = w.segRecNums;
    idx_.fileIdx.endTime = w.endTime;
    written_.erase(written_.begin(), written_.begin() + long(k));
    indexFrom_ = ctxFirstSeg_;
}

int CWriteSession::Open(WORD cid, const BYTE* header, DWORD len) {
    CAutoLock guard(sessionLock_);
    if (!init_) {
        SLOG("Open Fail!! has not Init!");
        return STOR_NOT_INIT;
    }
    if (len != STOR_STREAM_HEADER_LEN || header == nullptr) {
        SLOG("Open Fail!! headerLen Error %u!", len);
        return STOR_HEADLEN_ERROR;
    }
    if (open_) {
        SLOG("Open Fail!! has Open!");
        return STOR_RECID_HAS_EXIST;
    }
    bool newFile = true;
    if (firstOpen_) {
        cid_ = cid;
        std::memcpy(header_, header, STOR_STREAM_HEADER_LEN);
        if (GetRecFileByChan()) {
            freshFile_ = false;
        } else if (!GetRecFile()) {
            SLOG("Open Fail!! GetRecFile01 Fail!");
            return STOR_NO_REC_FILE;
        }
    } else {
        if (cid_ != cid) {
            SLOG("Open Fail!! m_writeSessionInfo.CID %u != cameraID %u", cid_, cid);
            return STOR_RECID_ERROR;
        }
        if (curSegment_ < kMaxSegPerFile - 1 && !helper_->IsDiskError(package_[0]) &&
            files_->CheckFileNotChangedAndSignedUsed(package_, idx_.fileIdx.fileID, idx_.fileIdx)) {
            if (std::memcmp(header_, header, STOR_STREAM_HEADER_LEN) == 0) {
                curSegment_++;
                OpenSegmentAt(Seg());
                firstData_ = firstIFrame_ = firstMeta_ = firstPos_ = true;
                switchMark_ = false;
                newFile = false;
            } else {
                files_->UnsignFileUsed(package_, idx_.fileIdx.fileID);
            }
        }
        if (newFile) {
            std::memcpy(header_, header, STOR_STREAM_HEADER_LEN);
            if (!GetRecFile()) {
                SLOG("Open Fail!! GetRecFile02 Fail!");
                return STOR_NO_REC_FILE;
            }
        }
    }
    if (newFile) {
        SetupCarry(SectorSizeOf(package_[0]));
        if (freshFile_) {
            pos_[VIDEO_DATA] = STOR_STREAM_HEADER_LEN;
        }
    }
    open_ = true;
    firstOpen_ = false;
    idx_.fileIdx.CID = cid_;
    if (!OpenWriter()) {
        files_->UnsignFileUsed(package_, idx_.fileIdx.fileID);
        open_ = false;
        SLOG("Open Fail!! WriteOpen Return NULL!");
        return 0;
    }
    lastIndexUpdateMs_ = TickMs();
    indexSoon_ = true;
    writeFailed_ = false;
    resumedMs_ = 0;
    firstWrite_ = true;
    firstData_ = firstIFrame_ = firstMeta_ = firstPos_ = true;
    {
        CAutoLock eguard(errLock_);
        failedPath_.clear();
    }
    return 1;
}

void CWriteSession::CloseSegment(DWORD t) {
    Seg().segEndTime = StoreTime(t);
    idx_.fileIdx.endTime = t;
}

bool CWriteSession::SwithRecSegment(DWORD t) {
    if (!init_) {
        SLOG("SwithRecSegment Fail!! has not Init!");
        return false;
    }
    if (!open_) {
        SLOG("SwithRecSegment Fail!! has not Open!");
        return false;
    }
    if (segClosed_) {
        segClosed_ = false;
    } else {
        CloseSegment(t);
        if (ctx_) {
            writer_->FlushDataBuffer(ctx_, TRUE);
        }
    }
    curSegment_++;
    OpenSegmentAt(Seg());
    Seg().segBeginTime = StoreTime(t);
    idx_.fileIdx.segRecNums = curSegment_ + 1;
    firstIFrame_ = firstMeta_ = firstPos_ = true;
    SLOG("End SwithRecSegment CurSegmentPos %u", curSegment_);
    return true;
}

void CWriteSession::GiveUpContext() {
    if (ctx_ != nullptr) {
        writer_->WriteClose(ctx_, FALSE, nullptr, nullptr);
        ctx_ = nullptr;
        closeQueued_ = true;
    }
}

bool CWriteSession::SwitchRecFile(DWORD t, const ValidFile* taken) {
    if (!init_) {
        SLOG("SwithRecFile Fail!! has not Init!");
        return false;
    }
    if (!open_) {
        SLOG("SwithRecFile Fail!! has not Open!");
        return false;
    }
    if (segClosed_) {
        segClosed_ = false;
    } else {
        CloseSegment(t);
    }
    GiveUpContext();
    lastIndexUpdateMs_ = TickMs();
    if (!GetRecFile(taken)) {
        SLOG("SwithRecFile Fail!! GetRecFile return false!");
        return false;
    }
    Seg().recType = curRecType_;
    SetupCarry(SectorSizeOf(package_[0]));
    pos_[VIDEO_DATA] = STOR_STREAM_HEADER_LEN;
    if (!OpenWriter()) {
        SLOG("SwithRecFile Fail!! m_writeSessionInfo.writeWrapHandle is NULL!");
        // The file goes back to the file search and the session holds none: its next write takes
        // another one from the search, never this one again without signing it used.
        files_->UnsignFileUsed(package_, idx_.fileIdx.fileID);
        curUseFile_.clear();
        writeFailed_ = false;
        return false;
    }
    idx_.fileIdx.beginTime = t;
    Seg().segBeginTime = StoreTime(t);
    idx_.fileIdx.CID = cid_;
    idx_.fileIdx.segRecNums = 1;
    firstIFrame_ = firstMeta_ = firstPos_ = true;
    switchMark_ = false;
    indexSoon_ = true;
    return true;
}

int CWriteSession::ReOpenNewFile() {
    CAutoLock guard(sessionLock_);
    if (!init_) {
        SLOG("ReOpenNewFile Fail!! has not Init!");
        return 0;
    }
    if (!open_) {
        SLOG("ReOpenNewFile Fail!! has not Open!");
        return 0;
    }
    {
        CAutoLock eguard(errLock_);
        failedPath_.clear();
    }
    if (ctx_ != nullptr && writer_->CancelWriteIO(ctx_)) {
        ctx_ = nullptr;
        // The cancelled file still gets its final index update and goes back to the file search.
        writer_->NotifyClosed(cid_);
    }
    return SwitchRecFile(Now32()) ? 1 : 0;
}

bool CWriteSession::ResumeAfterFailure() {
    const ULONGLONG now = TickMs();
    if (resumedMs_ != 0 && now - resumedMs_ < (quickRetry_ ? kQuickResumeMs : kResumeMs)) {
        return false;
    }
    // The first try comes at once, mostly before the disk check has judged the disk (it runs within
    // a second of the failure); the second a second later, so that a camera on a failed disk moves
    // to another one after about a second; the others every kResumeMs, in between the data is
    // refused. A try long after the last one (writes went on meanwhile) is a first one again.
    const bool firstTry = resumedMs_ == 0 || now - resumedMs_ >= kNewRoundMs;
    resumedMs_ = now == 0 ? 1 : now;
    quickRetry_ = ctx_ != nullptr && firstTry;
    {
        CAutoLock eguard(errLock_);
        failedPath_.clear();
    }
    writeFailed_ = true;
    if (ctx_ != nullptr) {
        // The index is brought to what reached the disk before the context goes: the frames written
        // since the last update are listed, those that did not reach the disk are not.
        ClampToReached(ctx_);
        if (!writer_->CancelWriteIO(ctx_)) {
            GiveUpContext();
        }
        ctx_ = nullptr;
        if (idx_.fileIdx.segRecNums > 0) {
            writer_->NotifyIndex(cid_, 0, WriteMark{});
        }
    }
    const DWORD t = Now32();
    // A disk that failed its check, or was found full, is left when the file search has a file of
    // another sound disk with room: the camera goes on there. The file given up gets its final index
    // update and goes back to the file search. Without such a file the camera keeps trying its own
    // file, as below.
    if (DiskLeft(package_)) {
        ValidFile next;
        if (files_->GetValidFile(next, package_[0])) {
            SLOG("ResumeAfterFailure: disk %c fails or is full, %s given up, going on in %s", package_[0],
                 curUseFile_.c_str(), next.Path().c_str());
            if (idx_.fileIdx.segRecNums == 0) {
                idx_.fileIdx.status = 2;
            }
            if (!closeQueued_) {
                writer_->NotifyClosed(cid_);
                closeQueued_ = true;
            }
            segClosed_ = true;
            if (!SwitchRecFile(t, &next)) {
                return false;
            }
            writeFailed_ = false;
            return true;
        }
        SLOG("ResumeAfterFailure: disk %c fails or is full, no file on another disk", package_[0]);
    }
    // Segments from the first one not listed hold nothing on disk: the file is written on from there.
    // One that begins on sector boundaries (a segment opened by an earlier try) is written again from
    // its start, so that a disk full for hours does not use up the segments or the file; a segment
    // that holds recordings is never written over.
    const DWORD listed = idx_.fileIdx.segRecNums;
    const DWORD s = DWORD(std::max<long>(curSectorsSize_, 1));
    const SEGMENT_IDX_RECORD& next = idx_.segIdx[std::min<DWORD>(listed, kMaxSegPerFile - 1)];
    const bool again = listed <= curSegment_ && listed < kMaxSegPerFile && next.videoBeginPos % s == 0 &&
                       next.iframeBeginPos % s == 0 && (next.sourceBeginPos + 1) % s == 0 &&
                       next.videoBeginPos > 0;
    if (listed == 0) {
        // Nothing of the file reached the disk, maybe not even its header: it is begun again.
        SetupCarry(s);
        pos_[VIDEO_DATA] = STOR_STREAM_HEADER_LEN;
        pos_[IFRAME_DATA] = kMetaAreaTop;
        pos_[SOURCE_DATA] = kMetaAreaTop;
        freshFile_ = true;
    } else if (again) {
        pos_[VIDEO_DATA] = next.videoBeginPos;
        pos_[IFRAME_DATA] = next.iframeBeginPos;
        pos_[SOURCE_DATA] = next.sourceBeginPos + 1;
    } else {
        const DWORD video = RoundUp(pos_[VIDEO_DATA], s);
        const DWORD keys = RoundUp(pos_[IFRAME_DATA], s);
        const DWORD source = RoundDown(pos_[SOURCE_DATA], s);
        if (listed >= kMaxSegPerFile || video + kSwitchMargin >= source ||
            UINT64(keys) + sizeof(IFRAME_IDX_RECORD) > kRecFileSize) {
            // The file is full after writes that reached the disk: the camera goes on in another
            // file, which is taken only when the volume has room for it.
            SLOG("ResumeAfterFailure: no room left in %s, another file is taken", curUseFile_.c_str());
            curSegment_ = WORD(listed > 0 ? listed - 1 : 0);
            segClosed_ = true;
            if (!closeQueued_) {
                // A cancelled context gets no close: the file's final update gives it back to the
                // file search, as a file left after a cancel does.
                writer_->NotifyClosed(cid_);
                closeQueued_ = true;
            }
            // Another file, never this one: given back (by the index thread, in its own time), it
            // may be a candidate already, and taken again it would lose the recordings just written.
            ValidFile next;
            if (!files_->GetValidFile(next, 0, curUseFile_)) {
                SLOG("ResumeAfterFailure: no other file than %s", curUseFile_.c_str());
                return false;
            }
            if (!SwitchRecFile(t, &next)) {
                return false;
            }
            writeFailed_ = false;
            return true;
        }
        pos_[VIDEO_DATA] = video;
        pos_[IFRAME_DATA] = keys;
        pos_[SOURCE_DATA] = source;
    }
    curSegment_ = WORD(listed);
    segClosed_ = false;
    for (int a = 0; a < AREA_COUNT && listed > 0; ++a) {
        fills_[a] = 0;
    }
    OpenSegmentAt(Seg());
    Seg().recType = curRecType_;
    Seg().segBeginTime = StoreTime(t);
    if (!OpenWriter()) {
        SLOG("ResumeAfterFailure: %s does not open again", curUseFile_.c_str());
        ctx_ = nullptr;
        return false;
    }
    SLOG("ResumeAfterFailure: %s written on in segment %u", curUseFile_.c_str(), curSegment_);
    writeFailed_ = false;
    firstIFrame_ = firstMeta_ = firstPos_ = true;
    switchMark_ = false;
    indexSoon_ = true;
    lastIndexUpdateMs_ = TickMs();
    return true;
}

int CWriteSession::CheckFileAndReOpenNewFile(const char* path) {
    CAutoLock guard(errLock_);
    failedPath_ = path ? path : "";
    return 1;
}

bool CWriteSession::WriteVideoData(const BYTE* data, DWORD len, BYTE r, DWORD t, DWORD& offset, int& result) {
    CAutoLock guard(dataLock_);
    if (r != curRecType_ || segClosed_) {
        SLOG("CID %u Switch RecType From %u to %u", cid_, curRecType_, r);
        if (curSegment_ < kMaxSegPerFile - 1) {
            if (!SwithRecSegment(t)) {
                SLOG("WriteVideoData Fail!! SwithRecSegment return false!");
                return false;
            }
        } else if (!SwitchRecFile(t)) {
            SLOG("WriteVideoData Fail!! SwithRecFile01 return false!");
            return false;
        }
        Seg().recType = r;
        curRecType_ = r;
    }
    if (pos_[VIDEO_DATA] + UINT64(len) > pos_[SOURCE_DATA]) {
        if (!SwitchRecFile(t)) {
            SLOG("WriteVideoData Fail!! SwithRecFile02 return false!");
            return false;
        }
    }
    if (pos_[VIDEO_DATA] + UINT64(kSwitchMargin) + len > pos_[SOURCE_DATA]) {
        switchMark_ = true;
    }
    offset = pos_[VIDEO_DATA];
    DWORD taken = 0;
    bool ok = true;
    while (taken < len) {
        const DWORD piece = std::min(len - taken, kChunk);
        if (writer_->WriteData(ctx_, VIDEO_DATA, data + taken, piece) != piece) {
            ok = false;
            break;
        }
        taken += piece;
    }
    pos_[VIDEO_DATA] += taken;
    if (taken > 0) {
        Seg().videoEndPos = pos_[VIDEO_DATA] - 1;
    }
    Seg().segEndTime = StoreTime(t);
    idx_.fileIdx.endTime = t;
    if (!ok) {
        // A piece the writer refused leaves a hole: the file is written on after it in a new segment.
        SLOG("WriteVideoData Fail!! WriteData return false!");
        writeFailed_ = true;
        (void)result;
        return false;
    }
    return true;
}

bool CWriteSession::WriteIFrameData(DWORD len, DWORD offset, DWORD t) {
    CAutoLock guard(dataLock_);
    IFRAME_IDX_RECORD rec{};
    rec.Iframe_abstime = INT64(t);
    rec.Iframe_offset = offset;
    rec.Iframe_length = len;
    if (writer_->WriteData(ctx_, IFRAME_DATA, reinterpret_cast<const BYTE*>(&rec), sizeof(rec)) !=
        sizeof(rec)) {
        SLOG("WriteIFrameData Fail!! WriteData return false!");
        return false;
    }
    pos_[IFRAME_DATA] += sizeof(rec);
    Seg().iframeEndPos = pos_[IFRAME_DATA] - 1;
    Seg().lastIFrameTime = t;
    if (firstIFrame_) {
        Seg().firstIFrameTime = StoreTime(t);
        firstIFrame_ = false;
    }
    return true;
}

// Checks of every write; a file given up after a failed write, or a missing write context, is
// replaced by a new file first.
int CWriteSession::ReadyToWrite(const char* op, const char* reopenText) {
    if (!init_) {
        SLOG("%s Fail!! has not Init!", op);
        return STOR_NOT_INIT;
    }
    if (!open_) {
        SLOG("%s Fail!! has not Open!", op);
        return STOR_RECID_NOT_OPEN;
    }
    bool failed;
    {
        CAutoLock eguard(errLock_);
        failed = !failedPath_.empty() && failedPath_ == curUseFile_;
    }
    // Data refused between two tries is counted, not logged one line a packet: the log's cap would
    // soon push out what told why.
    const auto refused = [&](bool tried, const char* why, const std::string& what, int result) {
        if (!tried) {
            ++refusedSinceTry_;
            return result;
        }
        SLOG("%s Fail!! %s %s (%u writes refused since the last try)", op, why, what.c_str(),
             refusedSinceTry_);
        refusedSinceTry_ = 0;
        return result;
    };
    if (failed || writeFailed_) {
        // A failed write never makes the session take another file: that would use up the blank
        // files and then overwrite recordings while the disk fails. The file is written on in a new
        // segment, tried again at most every few seconds; data in between is refused.
        const ULONGLONG before = resumedMs_;
        if (!ResumeAfterFailure()) {
            return refused(resumedMs_ != before, "not resumed after a failed write of", curUseFile_,
                           STOR_WRITE_VIDEO_FAIL);
        }
    } else if (ctx_ == nullptr) {
        // No file opened at the last try: the next comes after kQuickResumeMs, not at every packet.
        const ULONGLONG now = TickMs();
        if (reopenMs_ != 0 && now - reopenMs_ < kQuickResumeMs) {
            return refused(false, "", "", 0);
        }
        reopenMs_ = now == 0 ? 1 : now;
        if (!ReOpenNewFile()) {
            return refused(true, reopenText, "", 0);
        }
    }
    if (refusedSinceTry_ != 0) {
        SLOG("%s: writes taken again, %u refused before", op, refusedSinceTry_);
    }
    reopenMs_ = 0;
    refusedSinceTry_ = 0;
    return 1;
}

int CWriteSession::WriteMediaData(const BYTE* data, DWORD len, DWORD dataType, BYTE r) {
    CAutoLock guard(sessionLock_);
    const DWORD t = Now32();
    if (int ready = ReadyToWrite("WriteMediaData", "ReOpen fail!"); ready != 1) {
        return ready;
    }
    if (dataType == STOR_DATA_IFRAME || dataType == STOR_DATA_OTHER) {
        if (data == nullptr && len > 0) {
            return STOR_BAD_DATA_TYPE;
        }
        if (firstWrite_) {
            Seg().recType = r;
            curRecType_ = r;
            SLOG("CID %u First WriteMedieData RecType %u uBufLen %u", cid_, r, len);
        }
        if (firstData_) {
            Seg().segBeginTime = StoreTime(t);
        }
        if (freshFile_) {
            idx_.fileIdx.beginTime = t;
            // The new file's first segment starts with its first data, as the file does: a header
            // written seconds earlier must not put the segment before its file.
            if (curSegment_ == 0) {
                Seg().segBeginTime = StoreTime(t);
            }
        }
        idx_.fileIdx.segRecNums = curSegment_ + 1;
        if (dataType == STOR_DATA_IFRAME &&
            (switchMark_ || pos_[IFRAME_DATA] + UINT64(sizeof(IFRAME_IDX_RECORD)) > kRecFileSize)) {
            if (!SwitchRecFile(t)) {
                SLOG("WriteIFrameData Fail!! SwithRecFile return false!");
                return 0;
            }
        }
    }
    int result = 1;
    DWORD offset = 0;
    switch (dataType) {
    case STOR_DATA_IFRAME:
        if (!WriteVideoData(data, len, r, t, offset, result)) {
            SLOG("WriteMediaData Fail!! WriteVideoData02 fail!");
            return STOR_WRITE_IVIDEO_FAIL;
        }
        if (!WriteIFrameData(len, offset, t)) {
            SLOG("WriteMediaData Fail!! WriteIFrameData fail!");
            return STOR_WRITE_IFRAME_FAIL;
        }
        break;
    case STOR_DATA_OTHER:
        if (!WriteVideoData(data, len, r, t, offset, result)) {
            SLOG("WriteMediaData Fail!! WriteVideoData01 fail!");
            return STOR_WRITE_VIDEO_FAIL;
        }
        break;
    case STOR_DATA_HEADER:
        if (len != STOR_STREAM_HEADER_LEN || data == nullptr) {
            SLOG("WriteMediaData Fail!! uBufLen %u != %d!", len, STOR_STREAM_HEADER_LEN);
            return STOR_HEADLEN_ERROR;
        }
        if (std::memcmp(header_, data, STOR_STREAM_HEADER_LEN) != 0) {
            std::memcpy(header_, data, STOR_STREAM_HEADER_LEN);
            if (!SwitchRecFile(t)) {
                SLOG("WriteIFrameData Fail!! SwithRecFile return false!");
                return 0;
            }
        }
        break;
    default:
        SLOG("WriteMediaData Fail!! iDataType %u fail!", dataType);
        return STOR_BAD_DATA_TYPE;
    }
    idx_.fileIdx.endTime = t;
    if (dataType != STOR_DATA_HEADER) {
        firstData_ = false;
        freshFile_ = false;
        firstWrite_ = false;
        NoteWritten();
    }
    return 1;
}

int CWriteSession::WriteMetaData(const BYTE* data, DWORD len, INT64 time, DWORD m, DWORD n) {
    CAutoLock guard(sessionLock_);
    const DWORD t = DWORD(time);
    if (int ready = ReadyToWrite("WriteMetaData", "ReOpen Fail!"); ready != 1) {
        return ready;
    }
    if (m < 0x1001 || m > 0x1040) {
        SLOG("WriteMetaData Fail!! mejorType %d Error!", int(m) - 0x1001);
        return STOR_BAD_MAJOR_TYPE;
    }
    const DWORD total = len + sizeof(EXTRA_MSG_HEADER);
    if (len > kMaxMetaLen || total > kMaxMetaLen || (data == nullptr && len > 0)) {
        SLOG("WriteMetaData Fail!! meta len %u > %u!", total, kMaxMetaLen);
        return STOR_META_TOO_LONG;
    }
    if (UINT64(pos_[SOURCE_DATA]) < UINT64(pos_[VIDEO_DATA]) + len) {
        if (!SwitchRecFile(t)) {
            SLOG("WriteMetaData Fail!! SwithRecFile01 return false!");
            return STOR_SWITCH_FILE_FAIL;
        }
    }
    if (UINT64(pos_[SOURCE_DATA]) < UINT64(pos_[VIDEO_DATA]) + kSwitchMargin + len) {
        switchMark_ = true;
    }
    if (m == 0x1004 && len > 0) {
        if (firstPos_) {
            posChannel_ = data[0];
        } else if (data[0] != posChannel_) {
            if (!SwitchRecFile(t)) {
                SLOG("WriteMetaData Fail!! SwithRecFile02 return false!");
                return STOR_SWITCH_FILE_FAIL;
            }
            posChannel_ = data[0];
        }
    }
    const int k = int(m - 0x1001);
    std::memset(metaBuf_.data(), 0, total);
    auto* head = reinterpret_cast<EXTRA_MSG_HEADER*>(metaBuf_.data());
    head->magic = kMetaMagic;
    head->totalLen = total;
    head->version = 3;
    head->majorType = WORD(m);
    head->minorType = WORD(n);
    head->prevOffset = metaFirst_[k] ? 0 : total + metaDist_[k];
    if (len > 0) {
        std::memcpy(metaBuf_.data() + sizeof(EXTRA_MSG_HEADER), data, len);
    }
    head->checksum = Crc32(metaBuf_.data() + 16, total - 16);

    if (freshFile_) {
        idx_.fileIdx.beginTime = Now32();
        if (curSegment_ == 0) {
            Seg().segBeginTime = StoreTime(idx_.fileIdx.beginTime);
        }
    }
    idx_.fileIdx.posChannel = posChannel_;
    if (firstData_) {
        Seg().segBeginTime = StoreTime(t);
    }
    const UINT64 bit = MetaTypeBit(m);
    if (firstMeta_) {
        SLOG("WriteMetaData First Write!!");
        Seg().firstMetaTime = t;
        Seg().metaCount = 1;
    } else if (!(m == 0x1001 && (segMetaMask_ & bit) == bit)) {
        Seg().metaCount++;
    }
    segMetaMask_ |= bit;
    idx_.fileIdx.segRecNums = curSegment_ + 1;
    Seg().lastMetaTime = t;
    pos_[SOURCE_DATA] -= total;
    Seg().sourceEndPos = pos_[SOURCE_DATA];
    idx_.fileIdx.metaTypeMask |= bit;
    Seg().metaTypeMask |= bit;
    if (writer_->WriteData(ctx_, SOURCE_DATA, metaBuf_.data(), total) != total) {
        SLOG("WriteMetaData Fail!! WriteData fail!");
        return STOR_WRITE_META_FAIL;
    }
    for (auto& d : metaDist_) {
        d += total;
    }
    metaDist_[k] = 0;
    metaFirst_[k] = false;
    firstMeta_ = freshFile_ = firstData_ = false;
    if (m == 0x1004) {
        firstPos_ = false;
    }
    NoteWritten();
    return 1;
}

int CWriteSession::SwitchSegment() {
    CAutoLock guard(sessionLock_);
    if (ctx_ == nullptr) {
        return 0;
    }
    CloseSegment(Now32());
    writer_->FlushDataBuffer(ctx_, TRUE);
    segClosed_ = true;
    return 1;
}

int CWriteSession::FlushBufferData(std::string& package, DWORD& fileID, ONE_FILE_IDX& idx) {
    CAutoLock guard(sessionLock_);
    if (!init_) {
        SLOG("FlushBufferData Fail!! has not Init!");
        return 0;
    }
    if (!open_) {
        SLOG("FlushBufferData Fail!! has not Open!");
        return 0;
    }
    if (ctx_ == nullptr) {
        SLOG("FlushBufferData Fail!! m_writeSessionInfo.writeWrapHandle is NULL!");
        return 0;
    }
    package = package_;
    fileID = idx_.fileIdx.fileID;
    idx = idx_;
    writer_->FlushDataBuffer(ctx_, FALSE);
    return 1;
}

int CWriteSession::Close(DWORD& room, DWORD& segments) {
    CAutoLock guard(sessionLock_);
    if (!init_) {
        SLOG("Close Fail!! has not Init!");
        return STOR_NOT_INIT;
    }
    if (!open_) {
        SLOG("Close Fail!! has not Open!");
        return STOR_RECID_NOT_OPEN;
    }
    if (ctx_ == nullptr && !writeFailed_ && curUseFile_.empty()) {
        // A switch whose file did not open left the session without a file: nothing to give back.
        SLOG("Close: the session holds no file");
        open_ = false;
        segClosed_ = false;
        room = 0;
        segments = 0;
        return 1;
    }
    if (ctx_ == nullptr && !writeFailed_) {
        SLOG("Close Fail!! writeWrapHandle is NULL!");
        return STOR_RECID_NOT_OPEN;
    }
    if (ctx_ == nullptr) {
        // A file held after a failed write still gets its final index update and is given back.
        SLOG("Close: no write context after a failed write, file %s given back", curUseFile_.c_str());
        open_ = false;
        segClosed_ = false;
        if (!closeQueued_) {
            writer_->NotifyClosed(cid_);
            closeQueued_ = true;
        }
        room = 0;
        segments = curSegment_ + 1u;
        return 1;
    }
    for (int a = 0; a < AREA_COUNT; ++a) {
        std::fill(carry_[a].begin(), carry_[a].end(), 0);
        fills_[a] = 0;
    }
    if (idx_.fileIdx.segRecNums == 0) {
        idx_.fileIdx.status = 2;
    }
    BYTE* carry[3] = {carry_[0].data(), carry_[1].data(), carry_[2].data()};
    writer_->WriteClose(ctx_, TRUE, carry, fills_);
    open_ = false;
    ctx_ = nullptr;
    segClosed_ = false;
    room = pos_[SOURCE_DATA] - pos_[VIDEO_DATA];
    segments = curSegment_ + 1u;
    return 1;
}

int CWriteSession::Release() {
    CAutoLock guard(sessionLock_);
    if (!init_) {
        return 0;
    }
    if (open_) {
        GiveUpContext();
        open_ = false;
    }
    metaBuf_.clear();
    metaBuf_.shrink_to_fit();
    init_ = false;
    return 1;
}

bool CWriteSession::IndexUpdateDue(bool& flush) {
    const ULONGLONG now = TickMs();
    flush = indexSoon_.exchange(false);
    if (flush || now - lastIndexUpdateMs_ >= 30000) {
        lastIndexUpdateMs_ = now;
        return true;
    }
    return false;
}

void CWriteSession::FlushIfDue() {
    if (!sessionLock_.TryLock()) {
        return;
    }
    const ULONGLONG now = TickMs();
    if (open_ && ctx_ != nullptr && now - lastIndexUpdateMs_ >= 30000) {
        lastIndexUpdateMs_ = now;
        writer_->FlushDataBuffer(ctx_, TRUE);
    } else if (open_ && ctx_ != nullptr) {
        writer_->HandOverIfDue(ctx_);
    }
    sessionLock_.Unlock();
}

void CWriteSession::GetIndexCopy(std::string& package, DWORD& fileID, ONE_FILE_IDX& idx, DWORD* fromSeg) {
    package = package_;
    fileID = idx_.fileIdx.fileID;
    idx = idx_;
    if (fromSeg != nullptr) {
        *fromSeg = indexFrom_;
        indexFrom_ = CVykStoreRuntimeHelper::kLastSeg;
    }
}

} // namespace quarvane
