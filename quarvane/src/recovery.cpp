#include "recovery.h"

#include "disk.h"
#include "log.h"
#include "repair.h"
#include "valid_files.h"

#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace quarvane {

bool MendTornIndexes(char letter) {
    bool mended = false;
    const std::string folder = StoreFolder(letter);
    for (unsigned k = 0; k < kMaxPackages; ++k) {
        const std::string pkg = PackagePath(folder, k);
        if (!IsFolder(pkg)) {
            continue;
        }
        const bool main = VerifyIndexFile(JoinPath(pkg, kIndexMain)) >= 0;
        const bool ref = VerifyIndexFile(JoinPath(pkg, kIndexRef)) >= 0;
        if (main != ref && RestoreIndexCopies(pkg) >= 0) {
            WriteLog("VykStore Initialize restored the %s index copy of %s", main ? "reference" : "main",
                     pkg.c_str());
            mended = true;
        }
    }
    return mended;
}

bool MendDamagedEntries(char letter) {
    bool mended = false;
    const std::string folder = StoreFolder(letter);
    for (unsigned k = 0; k < kMaxPackages; ++k) {
        const std::string pkg = PackagePath(folder, k);
        if (IsFolder(pkg) && MendIndexEntries(pkg, SectorSizeOf(letter)) > 0) {
            mended = true;
        }
    }
    return mended;
}

namespace {

// Cuts a file's listed segments to the `size` bytes it still has: the stream data beyond goes, and
// so do key-frame entries that lay beyond; a segment cut inside a frame ends with its last whole
// frame, where the stream's framing tells. False when nothing listed is left.
bool TrimToSize(const std::string& path, ONE_FILE_IDX& one, UINT64 size) {
    DWORD kept = 0;
    for (DWORD k = 0; k < one.fileIdx.segRecNums; ++k) {
        SEGMENT_IDX_RECORD& s = one.segIdx[k];
        if (s.videoBeginPos + UINT64(k == 0 ? STOR_STREAM_HEADER_LEN : 0) >= size) {
            break;
        }
        s.videoEndPos = DWORD(std::min<UINT64>(s.videoEndPos, size - 1));
        if (s.iframeEndPos >= size) {
            s.iframeEndPos = s.iframeBeginPos; // no key-frame entry is left
        }
        if (s.sourceBeginPos >= size) {
            // The segment's meta records lay beyond: none is left, and none is written there again.
            s.sourceBeginPos = s.sourceEndPos = std::min<DWORD>(s.videoEndPos + 1, kMetaAreaTop - 1);
        }
        kept = k + 1;
    }
    if (kept == 0) {
        return false;
    }
    SEGMENT_IDX_RECORD& s = one.segIdx[kept - 1];
    if (s.videoEndPos + UINT64(1) == size) {
        HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD start = FirstFrameAt(s.videoBeginPos);
            const DWORD whole = EndOfWholeFrames(file, start, DWORD(size));
            CloseHandle(file);
            if (whole > start) {
                s.videoEndPos = whole - 1;
            }
        }
    }
    one.fileIdx.segRecNums = WORD(kept);
    one.fileIdx.endTime = Time32(one.segIdx[kept - 1].segEndTime);
    return true;
}

} // namespace

void RestoreRecFileSizes(CVykStoreRuntimeHelper& helper) {
    for (const auto& pkg : helper.Packages()) {
        FILEIDX* idx = helper.PackageIdx(pkg);
        if (idx == nullptr || helper.IsReadOnly(pkg[0])) {
            continue;
        }
        for (DWORD i = 0; i < idx->header.fileCount; ++i) {
            const std::string path = RecFilePath(pkg, i);
            WIN32_FILE_ATTRIBUTE_DATA fa{};
            if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &fa)) {
                continue;
            }
            const UINT64 size = (UINT64(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
            if (size >= kRecFileSize) {
                continue;
            }
            FILE_IDX_RECORD rec;
            {
                CAutoLock guard(idx->lock);
                rec = idx->records[i];
            }
            // What the file still holds stays listed; the rest of its recordings is dropped.
            const bool listed = rec.status != 2;
            auto one = std::make_unique<ONE_FILE_IDX>();
            bool kept = false;
            if (listed && rec.segRecNums >= 1 && rec.segRecNums <= kMaxSegPerFile &&
                helper.ReadOneRecFileSegIdx(pkg, i, rec.segRecNums, one->segIdx)) {
                one->fileIdx = rec;
                kept = TrimToSize(path, *one, size) && helper.UpdateOneRecFileIdx(pkg, i, one.get(), TRUE) &&
                       helper.UpdateOneRecFileIdx(pkg, i, one.get(), FALSE);
            }
            if (listed && !kept) {
                helper.ResetRecFileIdx(pkg, i);
            }
            const bool restored = PreallocateRecFile(path, true);
            WriteLog("VykStore Initialize record file %s was %llu bytes long: %s%s", path.c_str(),
                     (unsigned long long)size, restored ? "full size restored" : "held back from recording",
                     !listed ? ""
                     : kept  ? ", the recordings it still holds kept"
                             : ", its recordings dropped");
            if (!restored) {
                CAutoLock guard(idx->lock);
                idx->used[i] = 1;
            }
        }
    }
}

KeyRun ScanKeyEntries(HANDLE file, DWORD at, DWORD videoFrom, DWORD videoLimit, DWORD notBefore) {
    KeyRun run;
    constexpr DWORD kChunk = 2048;
    std::vector<IFRAME_IDX_RECORD> entries(kChunk);
    const IFRAME_IDX_RECORD zero{};
    DWORD next = videoFrom;
    INT64 time = notBefore;
    for (DWORD pos = at; pos + sizeof(IFRAME_IDX_RECORD) <= kRecFileSize;) {
        const DWORD n = std::min<DWORD>(kChunk, (kRecFileSize - pos) / sizeof(IFRAME_IDX_RECORD));
        if (!ReadAt(file, pos, entries.data(), n * DWORD(sizeof(IFRAME_IDX_RECORD)))) {
            return run;
        }
        for (DWORD k = 0; k < n; ++k) {
            const IFRAME_IDX_RECORD& e = entries[k];
            if (e.reserved != 0 || std::memcmp(e.reserved2, zero.reserved2, sizeof(e.reserved2)) != 0 ||
                e.Iframe_length == 0 || e.Iframe_abstime < time || e.Iframe_abstime > INT64(0xFFFFFFFF) ||
                e.Iframe_offset < next || UINT64(e.Iframe_offset) + e.Iframe_length > videoLimit) {
                return run;
            }
            if (run.count++ == 0) {
                run.first = e;
            }
            run.last = e;
            next = e.Iframe_offset + e.Iframe_length;
            time = e.Iframe_abstime;
        }
        pos += n * DWORD(sizeof(IFRAME_IDX_RECORD));
    }
    return run;
}

namespace {

// The whole meta record that ends right at `end` (exclusive) and starts above `floor`: its header's
// length reaches `end` and its checksum holds. 0 when none does.
DWORD MetaRecordEndingAt(HANDLE file, DWORD end, DWORD floor, std::vector<BYTE>& buf, EXTRA_MSG_HEADER& h) {
    if (end <= floor + sizeof(EXTRA_MSG_HEADER)) {
        return 0;
    }
    const DWORD window = std::min<DWORD>(kMaxMetaLen, end - floor - 1);
    buf.resize(window);
    if (!ReadAt(file, end - window, buf.data(), window)) {
        return 0;
    }
    for (DWORD len = sizeof(EXTRA_MSG_HEADER); len <= window; ++len) {
        const BYTE* at = buf.data() + (window - len);
        std::memcpy(&h, at, sizeof(h));
        if (h.magic == kMetaMagic && h.totalLen == len && h.checksum == Crc32(at + 16, len - 16)) {
            return len;
        }
    }
    return 0;
}

// Fills a found segment's meta area: the records written down from one of the tops a session may
// have started at, in write order; with none, an empty area at the highest top, as a session that
// wrote no meta record leaves it.
void ScanSegmentMeta(HANDLE file, const std::vector<DWORD>& tops, SEGMENT_IDX_RECORD& seg, UINT64& fileMask) {
    std::vector<BYTE> buf;
    EXTRA_MSG_HEADER h{};
    DWORD top = tops.front(), low = top;
    DWORD count = 0;
    UINT64 mask = 0;
    for (DWORD candidate : tops) {
        DWORD end = candidate;
        while (DWORD len = MetaRecordEndingAt(file, end, seg.videoEndPos, buf, h)) {
            const UINT64 bit = MetaTypeBit(h.majorType);
            if (count == 0 || !(h.majorType == 0x1001 && (mask & bit) == bit)) {
                ++count;
            }
            mask |= bit;
            end -= len;
        }
        if (count > 0) {
            top = candidate;
            low = end;
            break;
        }
    }
    if (count == 0) {
        seg.sourceBeginPos = seg.sourceEndPos = top - 1;
        return;
    }
    seg.sourceBeginPos = top - 1;
    seg.sourceEndPos = low;
    seg.metaCount = count;
    seg.metaTypeMask = mask;
    seg.firstMetaTime = Time32(seg.segBeginTime);
    seg.lastMetaTime = Time32(seg.segEndTime);
    fileMask |= mask;
}

// The tops the next session's meta area may start at after a segment: right below its records (a
// session resumed after a failed write), or at the sector boundaries below them (a session that took
// the file up again).
std::vector<DWORD> NextMetaTops(const SEGMENT_IDX_RECORD& seg, DWORD sector) {
    std::vector<DWORD> tops;
    const DWORD low = seg.metaCount > 0 ? seg.sourceEndPos : seg.sourceBeginPos + 1;
    for (DWORD from : {low, seg.metaCount > 0 ? low : low - 1}) {
        for (DWORD align : {1u, sector, 4096u}) {
            const DWORD top = RoundDown(from, align);
            if (top > 0 && std::find(tops.begin(), tops.end(), top) == tops.end()) {
                tops.push_back(top);
            }
        }
    }
    return tops;
}

} // namespace

int ScanRecFileSegments(const std::string& path, DWORD sector, BYTE recType, SEGMENT_IDX_RECORD* out,
                        UINT64* metaTypeMask) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    sector = std::max<DWORD>(sector, 1);
    int n = 0;
    UINT64 fileMask = 0;
    // The first session starts right after the file's header; each later one at sector boundaries.
    // A run ends where the entries stop following one another: the next session wrote on right after
    // it or from the next sector boundaries (of the disk, or of a disk of larger sectors).
    const auto locate = [&](DWORD video, DWORD keys, bool first, DWORD& from, DWORD& at) {
        KeyRun run;
        for (DWORD align : {1u, sector, 4096u}) {
            if (align > 1 && first) {
                break;
            }
            from = RoundUp(video, align);
            at = RoundUp(keys, align);
            run = ScanKeyEntries(file, at, from, kMetaAreaTop, 0);
            if (run.count > 0) {
                break;
            }
        }
        return run;
    };
    DWORD video = STOR_STREAM_HEADER_LEN, keys = kMetaAreaTop;
    while (n < int(kMaxSegPerFile)) {
        DWORD from = video, at = keys;
        const KeyRun run = locate(video, keys, n == 0, from, at);
        if (run.count == 0) {
            break;
        }
        SEGMENT_IDX_RECORD& seg = out[n];
        seg = SEGMENT_IDX_RECORD{};
        seg.recType = recType;
        seg.videoBeginPos = n == 0 ? 0 : from;
        const DWORD keyEnd = run.last.Iframe_offset + run.last.Iframe_length;
        seg.videoEndPos = keyEnd - 1;
        seg.iframeBeginPos = at;
        seg.iframeEndPos = at + run.count * DWORD(sizeof(IFRAME_IDX_RECORD)) - 1;
        seg.segBeginTime = seg.firstIFrameTime = StoreTime(DWORD(run.first.Iframe_abstime));
        seg.segEndTime = StoreTime(DWORD(run.last.Iframe_abstime));
        seg.lastIFrameTime = DWORD(run.last.Iframe_abstime);
        // The frames after the last key frame are the session's as far as they continue it, and
        // never beyond the next session's first key frame: that one is found first.
        DWORD nextFrom = 0, nextAt = 0;
        const KeyRun next = n + 1 < int(kMaxSegPerFile)
                                ? locate(keyEnd, seg.iframeEndPos + 1, false, nextFrom, nextAt)
                                : KeyRun{};
        const SessionFrames tail = WalkSessionFrames(
            file, run.last.Iframe_offset, keyEnd, next.count > 0 ? next.first.Iframe_offset : kMetaAreaTop);
        if (tail.end > keyEnd) {
            seg.videoEndPos = tail.end - 1;
            seg.segEndTime = StoreTime(DWORD(run.last.Iframe_abstime) + DWORD(tail.elapsedMs / 1000));
        }
        ScanSegmentMeta(file, n == 0 ? std::vector<DWORD>{kMetaAreaTop} : NextMetaTops(out[n - 1], sector),
                        seg, fileMask);
        video = seg.videoEndPos + 1;
        keys = seg.iframeEndPos + 1;
        ++n;
    }
    CloseHandle(file);
    if (metaTypeMask != nullptr) {
        *metaTypeMask = fileMask;
    }
    return n;
}

namespace {

bool AllZero(HANDLE file, DWORD from, DWORD to) {
    std::vector<BYTE> bytes(to - from);
    return !bytes.empty() && ReadAt(file, from, bytes.data(), DWORD(bytes.size())) &&
           std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

} // namespace

namespace {

// Walks the stream's framing from `start` (a frame's start) up to `limit` or the first whole sector
// of zeros (space never written), handing each whole frame to `take` while it answers true.
template <typename Take> void WalkFrames(HANDLE file, DWORD start, DWORD limit, Take take) {
    BYTE header[STOR_STREAM_HEADER_LEN];
    streamformat::StreamHeaderInfo info;
    if (start >= limit || !ReadAt(file, 0, header, sizeof(header)) ||
        !streamformat::ParseStreamHeader(header, sizeof(header), &info)) {
        return;
    }
    streamformat::DemuxOptions options;
    options.capacity = 8u << 20;
    options.waitForKeyGroup = false;
    auto walker = streamformat::StreamDemuxer::Create(info.systemFormat, header, options);
    if (!walker) {
        return;
    }
    walker->Reset(start);
    constexpr DWORD kBlock = 512, kChunk = 0x40000;
    std::vector<BYTE> chunk(kChunk);
    for (DWORD at = start; at < limit;) {
        DWORD n = std::min(kChunk, limit - at);
        if (!ReadAt(file, at, chunk.data(), n)) {
            return;
        }
        bool zeros = false;
        for (DWORD b = RoundUp(at, kBlock) - at; b + kBlock <= n; b += kBlock) {
            if (std::all_of(chunk.begin() + b, chunk.begin() + b + kBlock, [](BYTE x) { return x == 0; })) {
                n = b;
                zeros = true;
                break;
            }
        }
        if (!walker->Input(chunk.data(), n)) {
            return;
        }
        streamformat::StreamFrame frame;
        while (walker->Next(&frame)) {
            if (frame.offset + frame.size <= limit && !take(frame)) {
                return;
            }
        }
        at += n;
        if (zeros) {
            return;
        }
    }
}

// Orders wall clocks (not a count of seconds).
UINT64 ClockOrder(const streamformat::WallClock& c) {
    return ((((UINT64(c.year) * 13 + UINT64(c.month)) * 32 + UINT64(c.day)) * 24 + UINT64(c.hour)) * 60 +
            UINT64(c.minute)) *
               60 +
           UINT64(c.second);
}

} // namespace

DWORD EndOfWholeFrames(HANDLE file, DWORD from, DWORD limit) {
    DWORD end = from;
    WalkFrames(file, from, limit, [&](const streamformat::StreamFrame& f) {
        end = std::max(end, DWORD(f.offset + f.size));
        return true;
    });
    return end;
}

SessionFrames WalkSessionFrames(HANDLE file, DWORD anchor, DWORD from, DWORD limit) {
    // A frame continues when its time stamp goes back no more than reordered frames do and skips no
    // more than a stalled camera does, its wall clock is not before the anchor's, and the number of
    // a key or predicted frame follows the last one by a step of at most kMaxStep.
    constexpr UINT64 kReorderMs = 2000, kGapMs = 60000;
    constexpr DWORD kMaxStep = 4096;
    SessionFrames out;
    out.end = from;
    bool first = true, numbered = false;
    UINT64 anchorMs = 0, latestMs = 0, anchorClock = 0;
    DWORD number = 0;
    WalkFrames(file, anchor, limit, [&](const streamformat::StreamFrame& f) {
        const bool counts =
            (f.kind == streamformat::PACKET_I_FRAME || f.kind == streamformat::PACKET_P_FRAME) &&
            f.frameNumber != -1;
        const UINT64 clock = f.wallClock.year != 0 ? ClockOrder(f.wallClock) : 0;
        if (first) {
            first = false;
            if (f.offset >= from) {
                return false; // no frame written before `from` to continue
            }
            anchorMs = latestMs = f.timestampMs;
            anchorClock = clock;
        } else if (f.timestampMs + kReorderMs < latestMs || f.timestampMs > latestMs + kGapMs ||
                   (clock != 0 && clock < anchorClock) ||
                   (counts && numbered && DWORD(f.frameNumber) - number - 1 >= kMaxStep)) {
            return false;
        }
        latestMs = std::max(latestMs, f.timestampMs);
        if (counts) {
            numbered = true;
            number = DWORD(f.frameNumber);
        }
        if (f.offset >= from) {
            out.end = std::max(out.end, DWORD(f.offset + f.size));
            out.elapsedMs = latestMs - anchorMs;
        }
        return true;
    });
    return out;
}

namespace {

// Where the first block of 512 zero bytes (starting on a block boundary) lies in [from, to): `to`
// when there is none. Stream data never holds such a block; space whose data did not reach the disk
// reads as zeros.
DWORD FirstZeroBlock(HANDLE file, DWORD from, DWORD to) {
    constexpr DWORD kBlock = 512, kChunk = 0x40000;
    std::vector<BYTE> chunk(kChunk);
    for (DWORD at = RoundUp(from, kBlock); at + kBlock <= to;) {
        const DWORD n = RoundDown(std::min(kChunk, to - at), kBlock);
        if (!ReadAt(file, at, chunk.data(), n)) {
            return at;
        }
        for (DWORD b = 0; b < n; b += kBlock) {
            if (std::all_of(chunk.begin() + b, chunk.begin() + b + kBlock, [](BYTE x) { return x == 0; })) {
                return at + b;
            }
        }
        at += n;
    }
    return to;
}

// The index on disk may name stream data of the file's last segment whose blocks never reached the
// disk (a power cut lost them while the index's own write reached it): they read as zeros. The
// segment then ends with its last whole frame before them, its key-frame entries with the last key
// frame that is whole, its time with that frame's; a segment left with nothing goes. True when the
// entry was cut.
bool CutToDataOnDisk(HANDLE file, ONE_FILE_IDX& one) {
    const DWORD n = one.fileIdx.segRecNums;
    SEGMENT_IDX_RECORD& s = one.segIdx[n - 1];
    const DWORD start = FirstFrameAt(s.videoBeginPos), video = s.videoEndPos + 1;
    if (s.videoEndPos == s.videoBeginPos || video <= start) {
        return false;
    }
    std::vector<IFRAME_IDX_RECORD> keys;
    if (s.iframeEndPos > s.iframeBeginPos) {
        keys.resize(std::min<DWORD>(s.iframeEndPos + 1 - s.iframeBeginPos, kIFrameBufferSize) /
                    sizeof(IFRAME_IDX_RECORD));
        if (!ReadAt(file, s.iframeBeginPos, keys.data(), DWORD(keys.size() * sizeof(IFRAME_IDX_RECORD)))) {
            return false;
        }
    }
    // The last key frame that is whole on disk (or the segment's start), and the zeros after it.
    size_t kept = keys.size();
    DWORD anchor = start, zeros = video;
    for (;; --kept) {
        anchor = kept > 0 ? keys[kept - 1].Iframe_offset : start;
        if (anchor < start || anchor >= video) {
            continue; // not an entry of this segment's data
        }
        zeros = FirstZeroBlock(file, anchor, video);
        if (kept == 0 || zeros >= UINT64(anchor) + keys[kept - 1].Iframe_length) {
            break;
        }
    }
    if (zeros >= video) {
        return false;
    }
    const DWORD keyEnd = kept > 0 ? anchor + keys[kept - 1].Iframe_length : start;
    const DWORD end = std::max(keyEnd, EndOfWholeFrames(file, anchor, zeros));
    if (end <= start && n > 1) {
        one.fileIdx.segRecNums = WORD(n - 1);
        one.fileIdx.endTime = Time32(one.segIdx[n - 2].segEndTime);
        return true;
    }
    const DWORD anchorTime = kept > 0 ? DWORD(keys[kept - 1].Iframe_abstime) : Time32(s.segBeginTime);
    const SessionFrames walked = WalkSessionFrames(file, anchor, anchor + 1, end);
    s.videoEndPos = std::max(end, s.videoBeginPos + 1) - 1;
    s.iframeEndPos =
        kept > 0 ? s.iframeBeginPos + DWORD(kept * sizeof(IFRAME_IDX_RECORD)) - 1 : s.iframeBeginPos;
    if (kept > 0) {
        s.lastIFrameTime = anchorTime;
    }
    s.segEndTime = StoreTime(std::max(Time32(s.segBeginTime), anchorTime + DWORD(walked.elapsedMs / 1000)));
    one.fileIdx.endTime = Time32(s.segEndTime);
    return true;
}

void RecoverFile(CVykStoreRuntimeHelper& helper, const std::string& pkg, const FILE_IDX_RECORD& rec) {
    const DWORD n = rec.segRecNums;
    auto one = std::make_unique<ONE_FILE_IDX>();
    if (n < 1 || n > kMaxSegPerFile || !helper.ReadOneRecFileSegIdx(pkg, rec.fileID, n, one->segIdx)) {
        return;
    }
    one->fileIdx = rec;
    const SEGMENT_IDX_RECORD last = one->segIdx[n - 1];
    if (last.videoBeginPos > last.videoEndPos || last.videoEndPos >= kMetaAreaTop ||
        last.iframeBeginPos < kMetaAreaTop || last.iframeBeginPos > last.iframeEndPos ||
        last.iframeEndPos >= kRecFileSize || last.sourceEndPos >= kMetaAreaTop) {
        return;
    }
    // Where the indexed data ends: positions equal to the segment's start mean it holds nothing yet.
    const bool emptyVideo = last.videoEndPos == last.videoBeginPos;
    const bool emptyKeys = last.iframeEndPos == last.iframeBeginPos;
    DWORD video = emptyVideo ? last.videoBeginPos : last.videoEndPos + 1;
    if (n == 1 && last.videoBeginPos == 0) {
        video = std::max<DWORD>(video, STOR_STREAM_HEADER_LEN); // a fresh file starts with its header
    }
    const DWORD keys = emptyKeys ? last.iframeBeginPos : last.iframeEndPos + 1;
    const DWORD sector = std::max<DWORD>(helper.GetPackageSectorSize(pkg), 1);
    const DWORD videoLimit = last.sourceEndPos + 1;
    const std::string path = RecFilePath(pkg, rec.fileID);
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (CutToDataOnDisk(file, *one)) {
        CloseHandle(file);
        if (helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), TRUE) &&
            helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), FALSE)) {
            WriteLog(
                "VykStore Initialize cut %s: its index named data not on disk, the last segment ends at %u",
                path.c_str(), one->segIdx[one->fileIdx.segRecNums - 1].videoEndPos);
        }
        return;
    }
    // The same session writing on continues right after the indexed data; a session that continued
    // the file after the store opened again starts at the next sector boundaries.
    DWORD from = video, at = keys;
    KeyRun run = ScanKeyEntries(file, at, from, videoLimit, Time32(last.segEndTime));
    const DWORD alignedVideo = RoundUp(video, sector), alignedKeys = RoundUp(keys, sector);
    if (run.count == 0 && alignedKeys != keys) {
        from = alignedVideo;
        at = alignedKeys;
        run = ScanKeyEntries(file, at, from, videoLimit, Time32(last.segEndTime));
    } else if (run.count > 0 && alignedKeys == keys && alignedVideo != video &&
               run.first.Iframe_offset >= alignedVideo && AllZero(file, video, alignedVideo)) {
        // Both fit the entries; a closed session left the rest of its last sector as zero padding.
        from = alignedVideo;
    }
    // Key-frame entries may reach the disk while the stream data they name did not: only the key
    // frames before the first zeros are taken.
    if (run.count > 0) {
        const DWORD zeros =
            FirstZeroBlock(file, run.first.Iframe_offset, run.last.Iframe_offset + run.last.Iframe_length);
        if (zeros < run.last.Iframe_offset + run.last.Iframe_length) {
            run = ScanKeyEntries(file, at, from, zeros, Time32(last.segEndTime));
        }
    }
    // The frames after the last key frame (or after the indexed data, when no key frame followed it)
    // are kept as far as they were written whole and continue that key frame (or the segment's
    // first frame, when it has no key frame).
    // The segment's end time moves with its data: the anchor's time and the time stamps walked since.
    const DWORD keyEnd = run.count > 0 ? run.last.Iframe_offset + run.last.Iframe_length : video;
    DWORD anchor = run.last.Iframe_offset, anchorTime = DWORD(run.last.Iframe_abstime);
    if (run.count == 0) {
        IFRAME_IDX_RECORD indexed{};
        anchor = FirstFrameAt(last.videoBeginPos);
        anchorTime = Time32(last.segBeginTime);
        if (!emptyKeys && ReadAt(file, last.iframeEndPos + 1 - sizeof(indexed), &indexed, sizeof(indexed)) &&
            indexed.Iframe_length > 0 && indexed.Iframe_offset >= last.videoBeginPos &&
            UINT64(indexed.Iframe_offset) + indexed.Iframe_length <= video) {
            anchor = indexed.Iframe_offset;
            anchorTime = DWORD(indexed.Iframe_abstime);
        }
    }
    SessionFrames tail;
    tail.end = keyEnd;
    if (run.count > 0 || !emptyVideo) {
        tail = WalkSessionFrames(file, anchor, keyEnd, videoLimit);
    }
    const DWORD wholeEnd = tail.end;
    const DWORD tailTime = anchorTime + DWORD(tail.elapsedMs / 1000);
    CloseHandle(file);
    if (run.count == 0) {
        if (wholeEnd > video) {
            one->segIdx[n - 1].videoEndPos = wholeEnd - 1;
            one->segIdx[n - 1].segEndTime = StoreTime(std::max(Time32(last.segEndTime), tailTime));
            one->fileIdx.endTime = std::max(one->fileIdx.endTime, Time32(one->segIdx[n - 1].segEndTime));
            if (helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), TRUE) &&
                helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), FALSE)) {
                WriteLog("VykStore Initialize recovered %s: segment %u goes on to %u", path.c_str(), n - 1,
                         wholeEnd - 1);
            }
        }
        return;
    }
    const bool contiguous = from == video && at == keys;
    const bool extend = contiguous && ((emptyVideo && emptyKeys) || n == kMaxSegPerFile);
    if (!extend && n == kMaxSegPerFile) {
        return;
    }
    const DWORD firstTime = DWORD(run.first.Iframe_abstime), lastTime = DWORD(run.last.Iframe_abstime);
    SEGMENT_IDX_RECORD& seg = one->segIdx[extend ? n - 1 : n];
    if (!extend) {
        seg = SEGMENT_IDX_RECORD{};
        seg.recType = last.recType;
        seg.segBeginTime = contiguous ? last.segEndTime : StoreTime(firstTime);
        seg.videoBeginPos = from;
        seg.iframeBeginPos = at;
        // The meta area goes on below the indexed segment's, as for every segment opened.
        const DWORD source = !contiguous          ? RoundDown(last.sourceEndPos, sector)
                             : last.metaCount > 0 ? last.sourceEndPos
                                                  : last.sourceEndPos + 1;
        seg.sourceBeginPos = seg.sourceEndPos = source - 1;
    }
    if (!extend || emptyKeys) {
        seg.firstIFrameTime = StoreTime(firstTime);
    }
    seg.lastIFrameTime = lastTime;
    seg.segEndTime = StoreTime(std::max(lastTime, tailTime));
    seg.videoEndPos = std::max(keyEnd, wholeEnd) - 1;
    seg.iframeEndPos = at + run.count * DWORD(sizeof(IFRAME_IDX_RECORD)) - 1;
    one->fileIdx.segRecNums = WORD(extend ? n : n + 1);
    one->fileIdx.endTime = std::max(one->fileIdx.endTime, Time32(seg.segEndTime));
    one->fileIdx.status = 0;
    if (helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), TRUE) &&
        helper.UpdateOneRecFileIdx(pkg, rec.fileID, one.get(), FALSE)) {
        WriteLog("VykStore Initialize recovered %s: segment %u, stream data %u-%u, %u key frames, %u-%u",
                 path.c_str(), one->fileIdx.segRecNums - 1u, seg.videoBeginPos, seg.videoEndPos, run.count,
                 firstTime, lastTime);
    }
}

} // namespace

namespace {

// The first key-frame entry of a record file is not zero: a session wrote the file.
bool HoldsKeyEntries(const std::string& path) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    IFRAME_IDX_RECORD first{};
    const IFRAME_IDX_RECORD zero{};
    const bool read = ReadAt(file, kMetaAreaTop, &first, sizeof(first));
    CloseHandle(file);
    return read && std::memcmp(&first, &zero, sizeof(first)) != 0;
}

// A file the index lists as blank whose record file holds whole segments: its first index entry
// never reached the disk (the machine stopped right after a camera took it). Its recordings are
// listed under no camera, so that the file is never taken as blank and written over.
void RecoverBlankFiles(CVykStoreRuntimeHelper& helper, const std::string& pkg) {
    FILEIDX* idx = helper.PackageIdx(pkg);
    if (idx == nullptr) {
        return;
    }
    const DWORD sector = std::max<DWORD>(helper.GetPackageSectorSize(pkg), 1);
    auto entry = std::make_unique<ONE_FILE_IDX>();
    for (DWORD i = 0; i < idx->header.fileCount; ++i) {
        {
            CAutoLock guard(idx->lock);
            if (idx->records[i].status != 2 || idx->used[i]) {
                continue;
            }
        }
        const std::string path = RecFilePath(pkg, i);
        FILE_IDX_RECORD nobody{};
        nobody.fileID = i;
        nobody.CID = kNoCamera;
        if (!HoldsKeyEntries(path) || !EntryFromRecFile(pkg, i, &nobody, 1, sector, *entry)) {
            continue;
        }
        if (helper.UpdateOneRecFileIdx(pkg, i, entry.get(), TRUE) &&
            helper.UpdateOneRecFileIdx(pkg, i, entry.get(), FALSE)) {
            WriteLog("VykStore Initialize recovered %s, listed as blank: %u segments to %u, kept under no "
                     "camera",
                     path.c_str(), unsigned(entry->fileIdx.segRecNums), entry->fileIdx.endTime);
        }
    }
}

} // namespace

void RecoverUnindexedData(CVykStoreRuntimeHelper& helper, const std::string& crashed) {
    bool any = false;
    for (const auto& pkg : helper.Packages()) {
        if (std::any_of(crashed.begin(), crashed.end(),
                        [&](char c) { return LetterIndex(c) == LetterIndex(pkg[0]); })) {
            RecoverBlankFiles(helper, pkg);
            any = true;
        }
    }
    // A camera that moved off a failing disk left its file there in use, with data past the last
    // index update that reached that disk: each camera's last file on each disk is looked at.
    for (const auto& file : LastFileOfEachCameraOnEachDisk(&helper)) {
        const bool wasOpen = std::any_of(crashed.begin(), crashed.end(), [&](char c) {
            return !file.package.empty() && LetterIndex(c) == LetterIndex(file.package[0]);
        });
        if (wasOpen) {
            RecoverFile(helper, file.package, file.rec);
        }
    }
    // What was found is on disk before recording goes on: another crash finds it listed.
    if (any && !helper.FlushIdxFile()) {
        WriteLog("VykStore Initialize: the recovered index entries could not be written out, GetLastError %u",
                 GetLastError());
    }
}

namespace {
std::string OpenMarkPath(char letter) {
    return JoinPath(StoreFolder(letter), kOpenMark);
}
} // namespace

bool SetOpenMark(char letter) {
    HANDLE h = CreateFile(OpenMarkPath(letter).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

void ClearOpenMark(char letter) {
    DeleteFile(OpenMarkPath(letter).c_str());
}

bool HasOpenMark(char letter) {
    return GetFileAttributes(OpenMarkPath(letter).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace quarvane
