/*
 * Lists the stored segments of one camera within a time span and hands out their stream bytes and
 * key frames from the record files. After Open, GetSegmentList builds a linked list of nodes and
 * keeps the file positions behind each node in details_; reading, seeking and key-frame calls find
 * their segment through these, so they have nothing to work on before it. Plain reads keep one
 * file open in videoFile_, while a key-frame walk holds its own file, index and place, started by
 * ReadIFrameData and carried on by ReadNextIFrameData. WrittenEnd corrects a segment's listed end
 * against the file when its stream data is first asked for. The session's state is guarded by
 * lock_, and a new list or Close frees the nodes handed out earlier.
 */
#include "read.h"
#include "recovery.h"

#include "disk.h"
#include "log.h"

#include <algorithm>
#include <cstring>

namespace quarvane {

namespace {

// Sharing write access lets a record file be opened while a writer still has it open; without
// FILE_SHARE_WRITE the open would fail then. Failure is reported as INVALID_HANDLE_VALUE, not as
// null.
HANDLE OpenForRead(const std::string& path) {
    return CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Resets the handle after closing it, so a second call on the same member does nothing instead of
// closing a handle value the system may have given out again.
void CloseIf(HANDLE& h) {
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
}

} // namespace

// Works on a copy of each package's index, so the filter runs on records that do not change under
// it. A package whose copy cannot be had is passed over and the others are still searched.
std::vector<FILE_QUERY_RESULT>
FindRecordFiles(CVykStoreRuntimeHelper* helper,
                const std::function<bool(const FILE_IDX_RECORD&, DWORD)>& filter) {
    std::vector<FILE_QUERY_RESULT> files;
    // A disk that failed or turned read-only keeps its recordings listed: they are read as far as
    // the disk still answers.
    for (const auto& pkg : helper->Packages()) {
        auto copy = helper->GetPackageIdxInfoCopy(pkg);
        if (!copy) {
            continue;
        }
        for (DWORD i = 0; i < copy->records.size(); ++i) {
            const FILE_IDX_RECORD& r = copy->records[i];
            // Status 2 marks a file that is out of the index, so it is skipped without a log line,
            // unlike the damaged entries below.
            if (r.status == 2) {
                continue;
            }
            // A record must sit at the slot its own fileID names. The limit on segRecNums is also
            // what lets GetSegmentList read the segments of each file found here into one buffer
            // of kMaxSegPerFile entries.
            if (r.fileID != i || r.beginTime > r.endTime || r.segRecNums > kMaxSegPerFile) {
                WriteLog("the index entry of file %u in %s is damaged: its recordings are left out", i,
                         pkg.c_str());
                continue;
            }
            if (filter(r, i)) {
                files.push_back(FILE_QUERY_RESULT{pkg, r.fileID, r.beginTime, r.endTime, r.segRecNums});
            }
        }
    }
    // The stable sort keeps files with equal begin times in the order of their packages and slots,
    // so repeated queries list them alike.
    std::stable_sort(files.begin(), files.end(), [](const FILE_QUERY_RESULT& a, const FILE_QUERY_RESULT& b) {
        return a.beginTime < b.beginTime;
    });
    return files;
}

CMediaReadSession::~CMediaReadSession() {
    Uninit();
}

int CMediaReadSession::Init(CVykStoreRuntimeHelper* helper) {
    CAutoLock guard(lock_);
    helper_ = helper;
    WriteLog("MediaReadSession[%p] Init OK!", static_cast<void*>(this));
    return 1;
}

// Only stores the query; no record file is touched until a later call. Setting reopen_ makes the
// next ReadVideoData open its file afresh even if the name is the same as before. A session that
// is already open must be closed first.
int CMediaReadSession::Open(WORD camera, BYTE typeMask, INT64 start, INT64 end) {
    CAutoLock guard(lock_);
    if (open_) {
        WriteLog("MediaReadSession[%p] Open fail! has open", static_cast<void*>(this));
        return 0;
    }
    camera_ = camera;
    typeMask_ = typeMask;
    start_ = start;
    end_ = end;
    reopen_ = true;
    CloseIf(videoFile_);
    open_ = true;
    return 1;
}

// Every node pointer handed to the caller becomes invalid here, and details_ is emptied with the
// list because it is keyed by those pointers. keySeg_ is not reset, so ReleaseKeyFrameState has to
// run before this.
void CMediaReadSession::FreeList() {
    for (SEGMENT_READ_INFO* n = head_; n != nullptr;) {
        SEGMENT_READ_INFO* next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    details_.clear();
    files_.clear();
}

// Ends a key-frame walk: with keyFrame_ false, ReadNextIFrameData refuses until ReadIFrameData
// succeeds again. The shrink gives back the index buffer, which clear alone would keep allocated.
void CMediaReadSession::ReleaseKeyFrameState() {
    CloseIf(keyFile_);
    iframeBuf_.clear();
    iframeBuf_.shrink_to_fit();
    keyFrame_ = false;
    keySeg_ = nullptr;
    keyCount_ = 0;
    keyIndex_ = 0;
}

// Builds the list in two steps: whole files are chosen by camera and span, then each segment in
// them is tested on its own. Returns the number of segments; 0 stands both for a failure and for
// nothing found.
int CMediaReadSession::GetSegmentList(SEGMENT_READ_INFO** list, INT64* start, INT64* end) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] GetSegmentList fail! has not open", static_cast<void*>(this));
        return 0;
    }
    ReleaseKeyFrameState();
    FreeList();
    files_ = FindRecordFiles(helper_, [&](const FILE_IDX_RECORD& r, DWORD) {
        return r.CID == camera_ && SpanMeets(INT64(r.beginTime), INT64(r.endTime), start_, end_);
    });
    // Segment times are compared in 32 bits, so the query's span is cut to its low 32 bits to
    // match them; the file filter above uses the full values.
    const INT64 s32 = INT64(DWORD(start_)), e32 = INT64(DWORD(end_));
    DWORD parity = 0;
    int total = 0;
    bool first = true;
    std::vector<SEGMENT_IDX_RECORD> segs(kMaxSegPerFile);
    for (const auto& f : files_) {
        if (!helper_->ReadOneRecFileSegIdx(f.package, f.fileID, f.segRecNums, segs.data())) {
            WriteLog(
                "MediaReadSession[%p] GetOneFileSegmentQueryResult fail! ReadOneRecFileSegIdx return false!",
                static_cast<void*>(this));
            // A file whose segment index cannot be read costs only its own segments; the rest of
            // the list is still built.
            continue;
        }
        int added = 0;
        INT64 minBegin = 0, maxEnd = 0;
        for (DWORD k = 0; k < f.segRecNums; ++k) {
            const SEGMENT_IDX_RECORD& s = segs[k];
            const INT64 sb = Time32(s.segBeginTime), se = Time32(s.segEndTime);
            if (sb > se) {
                WriteLog("MediaReadSession[%p] segment %u of %s/%u refused: it ends before it begins",
                         static_cast<void*>(this), k, f.package.c_str(), f.fileID);
                continue;
            }
            // Each bit of recType must also be set in typeMask_. With a mask of 3, type 1 gives 1
            // & ~3 = 0 and passes, while type 4 gives 4 and is left out. A segment that begins
            // before its file does is left out as well.
            if (sb < INT64(f.beginTime) || (s.recType & ~typeMask_) != 0 || !SpanMeets(sb, se, s32, e32)) {
                continue;
            }
            // Later arithmetic depends on this check: the inclusive lengths below, and the length
            // that LoadIFrameIndex reads into its buffer of fixed size.
            if (!SegmentSound(s)) {
                WriteLog("MediaReadSession[%p] segment %u of %s/%u refused: areas out of bounds",
                         static_cast<void*>(this), k, f.package.c_str(), f.fileID);
                continue;
            }
            auto* node = new (std::nothrow) SEGMENT_READ_INFO{};
            if (node == nullptr) {
                // No partial list is handed out: the nodes built so far are freed, and the
                // caller's list pointer is left unwritten.
                FreeList();
                WriteLog("MediaReadSession[%p] GetSegmentList fail! GetOneFileSegmentQueryResult return -1!!",
                         static_cast<void*>(this));
                return 0;
            }
            // The node's own address serves as its ID and as its key in details_, so callers must
            // pass back the very node they were given, not a copy of it.
            node->segID = node;
            node->type = s.recType;
            // End positions are inclusive, hence the + 1: an area from 4096 to 8191 holds 4096
            // bytes. The length comes from the index and is not adjusted when WrittenEnd later
            // finds a shorter end.
            node->dataLen = s.videoEndPos - s.videoBeginPos + 1;
            node->mark = s.videoEndPos - s.sourceEndPos + 1;
            node->beginTime = UINT64(sb);
            node->endTime = UINT64(se);
            node->stateFlag = s.segState == 1 ? 1 : 0;
            node->alwaysOne = 1;
            node->fileParity = parity;
            std::snprintf(node->fileName, sizeof(node->fileName), "%s",
                          RecFilePath(f.package, f.fileID).c_str());
            node->prev = tail_;
            if (tail_) {
                tail_->next = node;
            } else {
                head_ = node;
            }
            tail_ = node;
            SEGMENT_DETAIL& detail = details_[node] =
                SEGMENT_DETAIL{f.package,        WORD(f.fileID),   k,
                               s.videoBeginPos,  s.videoEndPos,    s.sourceEndPos,
                               s.sourceBeginPos, s.iframeBeginPos, s.iframeEndPos};
            // Remembered so that SegmentStillStored can tell this recording from a later one kept
            // under the same fileID.
            detail.fileBegin = f.beginTime;
            minBegin = added == 0 ? sb : std::min(minBegin, sb);
            maxEnd = added == 0 ? se : std::max(maxEnd, se);
            ++added;
        }
        // The parity flips only after a file that added segments, so neighbouring nodes from
        // different files always differ in fileParity, even when files between them added nothing.
        if (added > 0) {
            parity ^= 1;
            if (first) {
                if (start) {
                    *start = minBegin;
                }
                first = false;
            }
            // Each contributing file overwrites the value, so the caller gets the latest end
            // within the last such file, while start comes from the first. If no segment was
            // added, neither is written.
            if (end) {
                *end = maxEnd;
            }
            total += added;
        }
    }
    WriteLog("CMediaReadSession::GetSegmentList %d-%lld-%lld", total, (long long)(start ? *start : 0),
             (long long)(end ? *end : 0));
    *list = head_;
    return total;
}

// Mode 0 reads the stream header at the start of the file and ignores offset; mode 1 reads stream
// data at an offset counted from the segment's first byte. Returns the bytes read, 0 past the
// segment's end, -1 on failure, or -3 when the file just opened has another stream header than the
// one last saved.
int CMediaReadSession::ReadVideoData(SEGMENT_READ_INFO* seg, DWORD mode, DWORD offset, BYTE* buffer,
                                     DWORD len) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] ReadVideoData fail! has not open", static_cast<void*>(this));
        return -1;
    }
    // The pointer is only looked up, not followed, so a node that is not in the current list is
    // refused here without its memory being read.
    auto it = details_.find(seg);
    if (it == details_.end()) {
        WriteLog("ReadVideoData-return -1--by segID not exist--segID=%p--", static_cast<void*>(seg));
        return -1;
    }
    const SEGMENT_DETAIL& d = it->second;
    UINT64 pos;
    DWORD count;
    if (mode == 0) {
        pos = 0;
        count = std::min<DWORD>(STOR_STREAM_HEADER_LEN, len);
    } else if (mode == 1) {
        // Computed in 64 bits so that a large offset cannot wrap back into the segment. For a
        // segment from 4096 to 8191, offset 4000 gives position 8096, and a request for 1000 bytes
        // is cut to 8191 - 8096 + 1 = 96.
        pos = UINT64(d.videoBeginPos) + offset;
        if (pos > d.videoEndPos) {
            return 0;
        }
        count = DWORD(std::min<UINT64>(len, d.videoEndPos - pos + 1));
    } else {
        return -1;
    }
    if (buffer == nullptr && count > 0) {
        return -1;
    }
    const std::string name = RecFilePath(d.package, d.fileID);
    bool changed = false;
    // The file stays open between calls and is replaced only when the segment lies in another file
    // or after Open. On a failed open the name is cleared, so the next call tries again.
    if (reopen_ || name != videoFileName_) {
        const bool firstOpen = reopen_;
        CloseIf(videoFile_);
        videoFile_ = OpenForRead(name);
        if (videoFile_ == INVALID_HANDLE_VALUE) {
            WriteLog(firstOpen
                         ? "MediaReadSession[%p] ReadVideoData fail! CreateFile01 %s Fail!! GetLastError %u"
                         : "MediaReadSession[%p] ReadVideoData fail! CreateFile02 %s Fail!! GetLastError %u",
                     static_cast<void*>(this), name.c_str(), GetLastError());
            videoFileName_.clear();
            return -1;
        }
        // A decoder has to learn of a new header before it gets data from this file. The header is
        // saved and copied to the buffer, at most len bytes of it, and the call returns -3 without
        // stream data. Repeating the call finds the file already open, skips this comparison and
        // reads the data.
        if (mode == 1) {
            BYTE head[STOR_STREAM_HEADER_LEN];
            if (ReadAt(videoFile_, 0, head, sizeof(head)) &&
                std::memcmp(head, savedHeader_, sizeof(head)) != 0) {
                std::memcpy(savedHeader_, head, sizeof(head));
                std::memcpy(buffer, head, std::min<DWORD>(len, sizeof(head)));
                changed = true;
            }
        }
        videoFileName_ = name;
        reopen_ = false;
    }
    if (changed) {
        return -3;
    }
    if (mode == 1 && !d.endChecked) {
        // The index may name more than was written (a damaged entry, a file cut short): never hand
        // out bytes that were not written.
        it->second.videoEndPos = WrittenEnd(videoFile_, d, name);
        it->second.endChecked = true;
        // d refers to the entry in details_ that was just corrected, so it already shows the new
        // end. The position that passed the first test may now lie beyond it, and count has to be
        // cut again.
        if (pos > d.videoEndPos) {
            return 0;
        }
        count = DWORD(std::min<UINT64>(count, d.videoEndPos - pos + 1));
    }
    // The position is set only now because the header check and WrittenEnd read through the same
    // handle and may leave its file pointer elsewhere.
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(pos);
    if (!SetFilePointerEx(videoFile_, li, nullptr, FILE_BEGIN)) {
        WriteLog("MediaReadSession[%p] ReadVideoData fail! SetFilePointer %llu Fail!! GetLastError %u",
                 static_cast<void*>(this), (unsigned long long)pos, GetLastError());
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(videoFile_, buffer, count, &got, nullptr)) {
        WriteLog("MediaReadSession[%p] ReadVideoData fail! ReadFile %u Fail!! GetLastError %u",
                 static_cast<void*>(this), count, GetLastError());
        return -1;
    }
    // The index lists these bytes: a file that ends before them has lost data.
    if (got != count) {
        WriteLog("MediaReadSession[%p] ReadVideoData fail! ReadFile %u got %u, %s is cut short",
                 static_cast<void*>(this), count, got, name.c_str());
        return -1;
    }
    // A caller that reads the header first thereby makes it the known one, so the next file with
    // the same header does not lead to -3.
    if (mode == 0) {
        std::memcpy(savedHeader_, buffer, std::min<DWORD>(got, sizeof(savedHeader_)));
    }
    return int(got);
}

// Gives the caller a handle of its own, apart from videoFile_, which the caller has to close; the
// session keeps no record of it. The handle's file pointer is not moved to the returned position,
// so the caller must use that position itself. The result is the number of bytes that may be read
// from there, at most len.
int CMediaReadSession::OpenVideoFile(SEGMENT_READ_INFO* seg, DWORD offset, DWORD len, HANDLE* file,
                                     UINT64* position) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] OpenVideoFile fail! has not open", static_cast<void*>(this));
        return -1;
    }
    auto it = details_.find(seg);
    if (it == details_.end()) {
        WriteLog("OpenVideoFile-return -1--by segID not exist--segID=%p--", static_cast<void*>(seg));
        return -1;
    }
    SEGMENT_DETAIL& d = it->second;
    const std::string name = RecFilePath(d.package, d.fileID);
    HANDLE h = OpenForRead(name);
    if (h == INVALID_HANDLE_VALUE) {
        WriteLog("MediaReadSession[%p] OpenVideoFile fail! CreateFile %s Fail!! GetLastError %u",
                 static_cast<void*>(this), name.c_str(), GetLastError());
        return -1;
    }
    // As ReadVideoData: never hand out bytes that were not written.
    if (!d.endChecked) {
        d.videoEndPos = WrittenEnd(h, d, name);
        d.endChecked = true;
    }
    const UINT64 pos = UINT64(d.videoBeginPos) + offset;
    // Past the written data the handle is closed here, and the caller's file and position stay
    // untouched.
    if (pos > d.videoEndPos) {
        CloseHandle(h);
        return 0;
    }
    *file = h;
    *position = pos;
    return int(std::min<UINT64>(len, d.videoEndPos - pos + 1));
}

// Tells whether a listed segment's file still holds the recording it was listed from. The fileID
// alone does not prove that, because a file can be taken again: one listed with begin time 1000
// and now indexed with 5000 gives FALSE. The index lock is taken while lock_ is held, so other
// code must not take the two in the opposite order.
BOOL CMediaReadSession::SegmentStillStored(SEGMENT_READ_INFO* seg) {
    CAutoLock guard(lock_);
    auto it = details_.find(seg);
    if (!open_ || it == details_.end()) {
        return FALSE;
    }
    const SEGMENT_DETAIL& d = it->second;
    FILEIDX* idx = helper_->PackageIdx(d.package);
    if (idx == nullptr) {
        return FALSE;
    }
    // A file taken for new recordings leaves the index (status 2) before anything is written to it.
    CAutoLock pguard(idx->lock);
    if (d.fileID >= idx->records.size()) {
        return FALSE;
    }
    const FILE_IDX_RECORD& r = idx->records[d.fileID];
    return r.status != 2 && r.CID == camera_ && r.beginTime == d.fileBegin ? TRUE : FALSE;
}

// Fills iframeBuf_ and sets count to the number of whole records; leftover bytes shorter than a
// record are dropped. Equal begin and end positions mean a segment without key frames, which is a
// success with count 0, so callers must test the count too.
bool CMediaReadSession::LoadIFrameIndex(HANDLE file, const SEGMENT_DETAIL& d, DWORD& count) {
    const DWORD len = d.iframeEndPos - d.iframeBeginPos + 1; // bounded by SegmentSound
    iframeBuf_.assign(kIFrameBufferSize, 0);
    count = 0;
    if (d.iframeEndPos == d.iframeBeginPos) {
        return true;
    }
    if (!ReadAt(file, d.iframeBeginPos, iframeBuf_.data(), len)) {
        return false;
    }
    count = len / sizeof(IFRAME_IDX_RECORD);
    return true;
}

namespace {
// A frame that begins with a sector of zeros was never written (a failed write, space not yet
// written): it is no stream data, whatever the index says.
constexpr DWORD kZeroBlock = 512;
// Looks at no more than the first 512 bytes. A length of 0 leaves nothing to test and counts as
// unwritten, which is how ReadKeyFrame comes to refuse an empty entry.
bool Unwritten(const BYTE* frame, DWORD len) {
    const DWORD n = std::min(len, kZeroBlock);
    return std::all_of(frame, frame + n, [](BYTE b) { return b == 0; });
}
} // namespace

// Finds the end in three steps: cut it to the file's size, search for the first sector of zeros
// after the last sound key frame, then step back to the end of the last whole frame. If no step
// finds a reason to change it, the listed end is returned.
DWORD CMediaReadSession::WrittenEnd(HANDLE file, const SEGMENT_DETAIL& d, const std::string& name) {
    DWORD end = d.videoEndPos;
    LARGE_INTEGER size{};
    // The end is inclusive, so the file needs at least end + 1 bytes: with an end of 8191, a file
    // of 5000 bytes is cut and the end becomes 4999.
    const bool cut = GetFileSizeEx(file, &size) && UINT64(size.QuadPart) <= end;
    if (cut) {
        end = size.QuadPart > d.videoBeginPos ? DWORD(size.QuadPart - 1) : d.videoBeginPos;
    }
    // Data up to the end of the last key frame was written; after it the stream goes on to the end of
    // its session, where a whole sector of zeros (padding, or space never written) begins.
    DWORD from = d.videoBeginPos;
    IFRAME_IDX_RECORD last{};
    BYTE first[kZeroBlock];
    // The last index record fills the final bytes of the index area. It is trusted as a starting
    // point only if its frame lies wholly inside the segment and does not begin with zeros;
    // otherwise the scan starts at the segment's first byte. Starting behind this frame also keeps
    // zeros inside it from being taken for the end.
    if (d.iframeEndPos > d.iframeBeginPos &&
        ReadAt(file, d.iframeEndPos + 1 - sizeof(last), &last, sizeof(last)) && last.Iframe_length > 0 &&
        last.Iframe_offset >= d.videoBeginPos && UINT64(last.Iframe_offset) + last.Iframe_length - 1 <= end &&
        ReadAt(file, last.Iframe_offset, first, std::min(last.Iframe_length, kZeroBlock)) &&
        !Unwritten(first, last.Iframe_length)) {
        from = last.Iframe_offset + last.Iframe_length;
    }
    // The scan runs once a segment a session, on the reader's own stack: no memory is zeroed or
    // mapped for it.
    constexpr DWORD kBlock = 512, kChunk = 0x4000;
    BYTE chunk[kChunk];
    static const BYTE zeros[kBlock] = {};
    for (DWORD at = RoundUp(from, kBlock); at <= end;) {
        const DWORD n = DWORD(std::min<UINT64>(kChunk, UINT64(end) - at + 1));
        DWORD got = 0;
        LARGE_INTEGER li;
        li.QuadPart = at;
        // A failed or empty read ends the search and keeps the end found so far.
        if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN) || !ReadFile(file, chunk, n, &got, nullptr) ||
            got == 0) {
            break;
        }
        for (DWORD b = 0; b + kBlock <= got; b += kBlock) {
            // Suppose the key frame ends at 10000: the scan starts at the next sector, 10240. If
            // the sector at 11264 is all zeros, the end becomes 11263. A tail shorter than a
            // sector is not compared.
            if (std::memcmp(chunk + b, zeros, kBlock) == 0) {
                const DWORD zero = std::max(at + b, from);
                end = zero > 0 ? zero - 1 : 0;
                at = end + 1; // leaves both loops
                got = 0;
                break;
            }
        }
        if (got == 0) {
            break;
        }
        at += got;
    }
    if (end != d.videoEndPos) {
        // Within the last written sector, the stream's framing tells where its last whole frame ends:
        // the zeros that pad the sector are not handed out as stream data. A file cut short keeps
        // no key-frame index: its frames are walked from the segment's first.
        const DWORD start = from > d.videoBeginPos ? from : FirstFrameAt(d.videoBeginPos);
        // The limit passed is exclusive, hence end + 1, and so is the result. If the last whole
        // frame stops before 11100, the end moves from 11263 to 11099. When no whole frame is
        // found, the end from the steps above stands.
        const DWORD whole = EndOfWholeFrames(file, start, end + 1);
        if (whole > start) {
            end = whole - 1;
        }
    }
    if (end != d.videoEndPos) {
        WriteLog("MediaReadSession[%p] %s: the segment's stream data ends at %u, not at %u as its index says",
                 static_cast<void*>(this), name.c_str(), end, d.videoEndPos);
    }
    return end;
}

// The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
// pass.
bool CMediaReadSession::EntrySound(const IFRAME_IDX_RECORD* e) const {
    return UINT64(e->Iframe_offset) + e->Iframe_length <= kMetaAreaTop;
}

// Turns a time into a segment and an offset that ReadVideoData accepts in mode 1. It opens the
// file for itself and leaves both videoFile_ and a running key-frame walk as they were.
BOOL CMediaReadSession::SeekVideoByTime(INT64 t, SEGMENT_READ_INFO** seg, DWORD* offset) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! has not open", static_cast<void*>(this));
        return FALSE;
    }
    SEGMENT_READ_INFO* found = nullptr;
    for (SEGMENT_READ_INFO* n = head_; n != nullptr; n = n->next) {
        const SEGMENT_DETAIL& d = details_[n];
        // The list is searched from its head, so a time before the first segment or in a gap leads
        // to the next segment that has key frames.
        if ((t <= INT64(n->endTime) || t <= INT64(n->beginTime)) && d.iframeEndPos != d.iframeBeginPos) {
            found = n;
            break;
        }
    }
    if (found == nullptr) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! not found likely segment tTime %lld",
                 static_cast<void*>(this), (long long)t);
        return FALSE;
    }
    const SEGMENT_DETAIL& d = details_[found];
    HANDLE file = OpenForRead(found->fileName);
    if (file == INVALID_HANDLE_VALUE) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! CreateFile %s Fail!! GetLastError %u",
                 static_cast<void*>(this), found->fileName, GetLastError());
        return FALSE;
    }
    // LoadIFrameIndex always fills iframeBuf_, which may hold the index of a key-frame walk. That
    // index is set aside and put back before any result is tested, so the failure paths keep the
    // walk intact too.
    std::vector<BYTE> saved;
    saved.swap(iframeBuf_);
    DWORD n = 0;
    const bool read = LoadIFrameIndex(file, d, n);
    CloseHandle(file);
    std::vector<BYTE> index;
    index.swap(iframeBuf_);
    iframeBuf_.swap(saved);
    if (!read) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! ReadFile %u fail, GetLastError %u",
                 static_cast<void*>(this), d.iframeEndPos - d.iframeBeginPos + 1, GetLastError());
        return FALSE;
    }
    // An empty index must leave here, because n - 1 in the loop below would wrap to a huge count.
    if (n == 0) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! not likely IframeInfo!!",
                 static_cast<void*>(this));
        return FALSE;
    }
    auto* entries = reinterpret_cast<const IFRAME_IDX_RECORD*>(index.data());
    DWORD i = 0;
    for (; i < n - 1; ++i) {
        if (t <= INT64(Time32(UINT64(entries[i].Iframe_abstime)))) {
            break;
        }
    }
    // The loop stops at the first entry at or after t, and the one before it is taken. With
    // entries at 10, 20, 30 and 40, t = 25 stops at index 2 and gives index 1, time 20; t = 5
    // stops at index 0 and keeps it. The last entry is never compared: it is taken when the loop
    // runs out.
    const DWORD chosen = (i > 0 && i < n - 1) ? i - 1 : i;
    const IFRAME_IDX_RECORD& e = entries[chosen];
    // The offset is relative to videoBeginPos and unsigned, so an entry that lies before the
    // segment would turn into a huge offset.
    if (!EntrySound(&e) || e.Iframe_offset < d.videoBeginPos || e.Iframe_offset > d.videoEndPos) {
        WriteLog("MediaReadSession[%p] SeekVideoByTime fail! not likely IframeInfo!!",
                 static_cast<void*>(this));
        return FALSE;
    }
    *seg = found;
    *offset = e.Iframe_offset - d.videoBeginPos;
    WriteLog("MediaReadSession[%p] SeekVideoByTime entry %u of %u offset %u", static_cast<void*>(this),
             chosen, n, *offset);
    return TRUE;
}

// Returns the frame's length on success. When the buffer is too small, nothing is read and len
// receives the size needed. The test for unwritten data comes after the read, so a refused frame
// has already overwritten the buffer.
int CMediaReadSession::ReadKeyFrame(HANDLE file, const IFRAME_IDX_RECORD* e, BYTE* buffer, DWORD* len) {
    if (!EntrySound(e)) {
        WriteLog("MediaReadSession[%p] key frame entry out of bounds offset %u length %u",
                 static_cast<void*>(this), e->Iframe_offset, e->Iframe_length);
        return STOR_READ_FILE_FAIL;
    }
    if (*len < e->Iframe_length) {
        *len = e->Iframe_length;
        return STOR_BUF_TOO_SMALL;
    }
    if (!ReadAt(file, e->Iframe_offset, buffer, e->Iframe_length)) {
        return STOR_READ_FILE_FAIL;
    }
    if (Unwritten(buffer, e->Iframe_length)) {
        WriteLog("MediaReadSession[%p] the key frame at %u (%u bytes) was never written: zeros are refused",
                 static_cast<void*>(this), e->Iframe_offset, e->Iframe_length);
        return STOR_READ_FILE_FAIL;
    }
    return int(e->Iframe_length);
}

// Starts a key-frame walk at time t: direction 0 searches segments from the oldest for later
// walking forward, direction 1 from the newest for walking backward. Any earlier walk is dropped
// first, even if this call then fails. Only the one segment chosen is searched for a key frame.
int CMediaReadSession::ReadIFrameData(DWORD direction, INT64 t, BYTE* buffer, DWORD* len) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] ReadIFrameData fail! has not open", static_cast<void*>(this));
        return STOR_SESSION_NOT_OPEN;
    }
    ReleaseKeyFrameState();
    if (len == nullptr) {
        return STOR_BUF_TOO_SMALL;
    }
    SEGMENT_READ_INFO* seg = nullptr;
    if (direction == 0) {
        for (SEGMENT_READ_INFO* n = head_; n != nullptr; n = n->next) {
            if (INT64(n->endTime) >= t) {
                seg = n;
                break;
            }
        }
    } else if (direction == 1) {
        for (SEGMENT_READ_INFO* n = tail_; n != nullptr; n = n->prev) {
            if (INT64(n->beginTime) <= t) {
                seg = n;
                break;
            }
        }
    } else {
        return STOR_BAD_DIRECTION;
    }
    if (seg == nullptr) {
        WriteLog("MediaReadSession[%p] ReadIFrameData fail! not found likely segment",
                 static_cast<void*>(this));
        return STOR_SEGMENT_NOT_FOUND;
    }
    HANDLE file = OpenForRead(seg->fileName);
    if (file == INVALID_HANDLE_VALUE) {
        WriteLog("MediaReadSession[%p] ReadIFrameData fail! CreateFile %s Fail! GetLastError %u",
                 static_cast<void*>(this), seg->fileName, GetLastError());
        return STOR_OPEN_FILE_FAIL;
    }
    DWORD n = 0;
    if (!LoadIFrameIndex(file, details_[seg], n)) {
        WriteLog("MediaReadSession[%p] ReadIFrameData fail! readfile %u Fail! GetLastError %u",
                 static_cast<void*>(this), details_[seg].iframeEndPos - details_[seg].iframeBeginPos + 1,
                 GetLastError());
        CloseHandle(file);
        iframeBuf_.clear();
        return STOR_READ_FILE_FAIL;
    }
    long chosen = -1;
    for (DWORD i = 0; i < n && chosen < 0; ++i) {
        const INT64 at = INT64(Time32(UINT64(Entry(i)->Iframe_abstime)));
        // Forward takes the first entry at or after t. Backward, with entries at 10, 20 and 30, t
        // = 25 first meets a later time at index 2 and takes index 1, while t = 20 matches index 1
        // itself. The final case takes the last entry when the segment has ended by t.
        if (direction == 0) {
            if (t <= at) {
                chosen = long(i);
            }
        } else if (t < at && i >= 1) {
            chosen = long(i) - 1;
        } else if (t == at) {
            chosen = long(i);
        } else if (i == n - 1 && INT64(seg->endTime) <= t) {
            chosen = long(i);
        }
    }
    if (chosen < 0) {
        WriteLog("MediaReadSession[%p] ReadIFrameData fail! not found likely iFrameInfo!",
                 static_cast<void*>(this));
        CloseHandle(file);
        iframeBuf_.clear();
        return STOR_IFRAME_NOT_FOUND;
    }
    int r = ReadKeyFrame(file, Entry(DWORD(chosen)), buffer, len);
    if (r < 0) {
        CloseHandle(file);
        iframeBuf_.clear();
        return r;
    }
    // The walk's state is set only once the frame has been delivered, and the open file passes to
    // keyFile_. After a buffer that was too small no walk exists, so ReadIFrameData itself has to
    // be called again.
    keyFile_ = file;
    keyIndex_ = chosen;
    keyCount_ = n;
    keyFrame_ = true;
    direction_ = direction;
    keySeg_ = seg;
    return r;
}

// Moves the walk's file and index to another segment; the caller must hold lock_. The old file is
// closed first, and keyCount_ changes only on success.
bool CMediaReadSession::GetIFrameInfo(SEGMENT_READ_INFO* seg) {
    CloseIf(keyFile_);
    HANDLE file = OpenForRead(seg->fileName);
    if (file == INVALID_HANDLE_VALUE) {
        WriteLog("MediaReadSession[%p] GetIFrameInfo fail! CreateFile %s Faile! GetLastError %u",
                 static_cast<void*>(this), seg->fileName, GetLastError());
        return false;
    }
    auto it = details_.find(seg);
    if (it == details_.end()) {
        WriteLog("MediaReadSession[%p] GetIFrameInfo fail! No found segment detail!! ",
                 static_cast<void*>(this));
        CloseHandle(file);
        return false;
    }
    DWORD n = 0;
    if (!LoadIFrameIndex(file, it->second, n)) {
        WriteLog("MediaReadSession[%p] GetIFrameInfo fail! ReadFile %u Fail!! GetLastError %u",
                 static_cast<void*>(this), it->second.iframeEndPos - it->second.iframeBeginPos + 1,
                 GetLastError());
        CloseHandle(file);
        return false;
    }
    keyFile_ = file;
    keyCount_ = n;
    keySeg_ = seg;
    return true;
}

int CMediaReadSession::ReadNextIFrameData(BYTE* buffer, DWORD* len) {
    CAutoLock guard(lock_);
    if (!keyFrame_) {
        WriteLog("MediaReadSession[%p] ReadNextIFrameData fail! not ReadIFrameData!",
                 static_cast<void*>(this));
        return STOR_NO_IFRAME_READ;
    }
    if (direction_ > 1) {
        WriteLog("MediaReadSession[%p] ReadNextIFrameData fail! m_readIFreamType %u error!",
                 static_cast<void*>(this), direction_);
        return STOR_BAD_DIRECTION;
    }
    if (len == nullptr) {
        return STOR_BUF_TOO_SMALL;
    }
    const bool forward = direction_ == 0;
    long next = forward ? keyIndex_ + 1 : keyIndex_ - 1;
    // keyIndex_ is the place of the frame last delivered. With 5 entries, a forward walk leaves
    // the segment at index 4 and a backward walk at index 0. The cast to long keeps a count of 0
    // from wrapping when 1 is taken off.
    if (forward ? keyIndex_ >= long(keyCount_) - 1 : keyIndex_ <= 0) {
        // On to the neighbouring segment that has key frames.
        SEGMENT_READ_INFO* seg = forward ? keySeg_->next : keySeg_->prev;
        while (seg != nullptr && details_[seg].iframeEndPos == details_[seg].iframeBeginPos) {
            seg = forward ? seg->next : seg->prev;
        }
        if (seg == nullptr) {
            return STOR_NO_MORE_SEGMENT;
        }
        // Set before the index is loaded, so if loading fails, the next call goes on from this
        // segment to the neighbour behind it rather than trying it again.
        keySeg_ = seg;
        if (!GetIFrameInfo(seg)) {
            WriteLog(forward ? "MediaReadSession[%p] ReadNextIFrameData fail! GetIFrameInfo01 return false!"
                             : "MediaReadSession[%p] ReadNextIFrameData fail! GetIFrameInfo02 return false!",
                     static_cast<void*>(this));
            return STOR_IFRAME_INFO_FAIL;
        }
        if (keyCount_ == 0) {
            return STOR_NO_MORE_SEGMENT;
        }
        next = forward ? 0 : long(keyCount_) - 1;
    }
    const IFRAME_IDX_RECORD* e = Entry(DWORD(next));
    // An unsound entry skips this branch, so its length is not reported as a needed size;
    // ReadKeyFrame refuses it. Stepping back also works at a segment's edge: forward, next = 0
    // leaves keyIndex_ at -1 and the repeated call arrives at 0 again; backward with 5 entries,
    // next = 4 leaves 5 and leads back to 4.
    if (EntrySound(e) && *len < e->Iframe_length) {
        WriteLog("MediaReadSession[%p] GetIFrameData fail! uBufLen %u < pIFreammsgBody->Iframe_length %u",
                 static_cast<void*>(this), *len, e->Iframe_length);
        // The walk stays where it was, so that the call can be repeated with a larger buffer.
        keyIndex_ = direction_ == 0 ? next - 1 : next + 1;
        *len = e->Iframe_length;
        return STOR_BUF_TOO_SMALL;
    }
    int r = ReadKeyFrame(keyFile_, e, buffer, len);
    if (r < 0) {
        WriteLog("MediaReadSession[%p] GetIFrameData fail! ReadFile %u Fail! GetLastError %u",
                 static_cast<void*>(this), e->Iframe_length, GetLastError());
        return r;
    }
    keyIndex_ = next;
    return r;
}

// Frees the nodes returned by GetSegmentList, so the caller must not use them afterwards. Handles
// given out by OpenVideoFile are not affected. The session can be opened again for another query.
int CMediaReadSession::Close() {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MediaReadSession[%p] Close Fail! has not Open!", static_cast<void*>(this));
        return 0;
    }
    ReleaseKeyFrameState();
    CloseIf(videoFile_);
    videoFileName_.clear();
    FreeList();
    open_ = false;
    reopen_ = true;
    return 1;
}

// Close takes lock_ again on the same thread, so CLock has to allow re-entry. Calling this on a
// session that is not open does nothing, which lets the destructor run it in every case.
int CMediaReadSession::Uninit() {
    CAutoLock guard(lock_);
    if (open_) {
        Close();
    }
    return 1;
}

} // namespace quarvane
