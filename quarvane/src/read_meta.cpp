/*
 * Answers a query for stored meta records by walking from record files to segments to single
 * records. Open checks and keeps the query; GetMetaList then picks the files that match it, has
 * SegmentItems collect the records of their segments, and joins these into one doubly linked list
 * cut to the requested count. The session owns the returned items, so they last until the next
 * GetMetaList, Close or Uninit. The public methods take lock_, while the private helpers rely on
 * their caller holding it.
 */
#include "read.h"

#include "log.h"

#include <cstring>

namespace quarvane {

namespace {
constexpr DWORD kWindow = 8192;

// Copies one record's payload into a heap item that FreeItem must release. totalLen includes the
// header, so the caller must have checked that it is at least the header's size, or the
// subtraction wraps. A record of 24 bytes has no payload: length is 0 and one byte is allocated,
// so data is still a valid pointer. Null means that memory or the read failed, with nothing left
// allocated.
EXINFO* NewItem(const EXTRA_MSG_HEADER& h, HANDLE file, DWORD pos) {
    const DWORD len = h.totalLen - sizeof(EXTRA_MSG_HEADER);
    auto* item = new (std::nothrow) EXINFO{};
    if (item == nullptr) {
        return nullptr;
    }
    item->data = new (std::nothrow) BYTE[len ? len : 1];
    if (item->data == nullptr ||
        (len > 0 && !ReadAt(file, UINT64(pos) + sizeof(EXTRA_MSG_HEADER), item->data, len))) {
        delete[] item->data;
        delete item;
        return nullptr;
    }
    item->length = len;
    item->majorType = h.majorType;
    item->minorType = h.minorType;
    return item;
}

void FreeItem(EXINFO* item) {
    delete[] item->data;
    delete item;
}

// The time is the 8 bytes at payload offset 4, hence the minimum of 12; memcpy avoids an unaligned
// read. A shorter payload gives -1, which a query starting at 0 or later filters out.
INT64 ItemTime(const EXINFO* item) {
    if (item->length < 12) {
        return -1;
    }
    UINT64 t;
    std::memcpy(&t, item->data + 4, sizeof(t));
    return INT64(t);
}
} // namespace

CMetaReadSession::~CMetaReadSession() {
    Uninit();
}

int CMetaReadSession::Init(CVykStoreRuntimeHelper* helper) {
    CAutoLock guard(lock_);
    helper_ = helper;
    return 1;
}

int CMetaReadSession::Open(const META_QUERY_PARAM& q) {
    CAutoLock guard(lock_);
    if (open_) {
        WriteLog("MetaReadSession[%p] Open Fail! has Open!", static_cast<void*>(this));
        return STOR_SESSION_HAS_OPEN;
    }
    // The range holds 64 types. The log shows the type as an index from 0x1001, so 0x1001 would
    // print as 0 and 0x1000 prints as -1.
    if (q.major_type < 0x1001 || q.major_type > 0x1040) {
        WriteLog("MetaReadSession[%p] Open Fail! major_type %d error!", static_cast<void*>(this),
                 int(q.major_type) - 4097);
        return STOR_BAD_MAJOR_TYPE;
    }
    if (q.itemsNum == 0) {
        WriteLog("MetaReadSession[%p] Open Fail! itemsNum %u error!", static_cast<void*>(this), q.itemsNum);
        return STOR_BAD_ITEMS_NUM;
    }
    query_ = q;
    open_ = true;
    return 1;
}

// Call with lock_ held. Pointers handed out by an earlier GetMetaList dangle afterwards.
void CMetaReadSession::FreeItems() {
    for (EXINFO* i : items_) {
        FreeItem(i);
    }
    items_.clear();
    files_.clear();
}

// Reads the 24-byte header at pos through the session's sector-aligned window.
struct CMetaReadSession::Window {
    HANDLE file;
    DWORD sector;
    std::vector<BYTE>& buf;
    UINT64 base = ~0ull;
    bool Header(DWORD pos, EXTRA_MSG_HEADER& h) {
        // A base of ~0 marks an empty window. The window is reloaded when the header does not lie
        // wholly inside it. With 512-byte sectors, pos 1300 loads from 1024 and serves headers
        // starting at up to 9192 without another read.
        if (base == ~0ull || pos < base || UINT64(pos) + sizeof(h) > base + kWindow) {
            base = pos - pos % sector;
            if (UINT64(pos) + sizeof(h) > base + kWindow) {
                base = pos; // sector larger than the window: read from the header itself
            }
            // A read at the end of the file may succeed with fewer bytes. Clearing first keeps
            // bytes of the previous window from passing as a header.
            std::memset(buf.data(), 0, kWindow);
            DWORD got = 0;
            LARGE_INTEGER li;
            li.QuadPart = LONGLONG(base);
            if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN) ||
                !ReadFile(file, buf.data(), kWindow, &got, nullptr)) {
                base = ~0ull;
                return false;
            }
        }
        std::memcpy(&h, buf.data() + (pos - base), sizeof(h));
        return true;
    }
};

// Appends the segment's matching items to out, oldest first. Records are written downward from
// sourceBeginPos, so the scan starts at the newest one, at sourceEndPos. It goes up to the first
// record of the queried types and from there follows prevOffset to older ones. False means a
// failed read or allocation, and out is then unchanged; a segment without matches returns true.
bool CMetaReadSession::SegmentItems(HANDLE file, DWORD sector, const SEGMENT_IDX_RECORD& seg,
                                    std::list<EXINFO*>& out) {
    // The meta area of a segment from disk is trusted only inside the file's meta area.
    const DWORD top = seg.sourceBeginPos; // inclusive
    // Positions that make no sense skip this segment and do not fail the query.
    if (top >= kMetaAreaTop || seg.sourceEndPos > top) {
        WriteLog("MetaReadSession[%p] segment meta area %u-%u out of bounds", static_cast<void*>(this),
                 seg.sourceEndPos, top);
        return true;
    }
    // Exclusive end, in 64 bits so that adding a length cannot wrap. An empty area has equal begin
    // and end: with both at 5000, areaEnd is 5001 and no 24-byte header fits, so the scan does not
    // start.
    const UINT64 areaEnd = UINT64(top) + 1;
    auto fits = [&](UINT64 pos, UINT64 len) { return pos + len <= areaEnd; };
    // The lower bound on totalLen also makes the upward scan advance and keeps the subtraction in
    // NewItem from wrapping.
    auto sound = [&](UINT64 pos, const EXTRA_MSG_HEADER& h) {
        return h.magic == kMetaMagic && h.totalLen >= sizeof(EXTRA_MSG_HEADER) && h.totalLen <= kMaxMetaLen &&
               fits(pos, h.totalLen);
    };
    Window win{file, sector, window_};
    EXTRA_MSG_HEADER h{};
    UINT64 pos = seg.sourceEndPos;
    bool found = false;
    while (fits(pos, sizeof(h))) {
        if (!win.Header(DWORD(pos), h)) {
            WriteLog("MetaReadSession[%p] ReadFile %u Fail!! GetLastError %u", static_cast<void*>(this),
                     kWindow, GetLastError());
            return false;
        }
        if (!sound(pos, h)) {
            break;
        }
        if (h.majorType == query_.major_type && h.minorType == query_.minorType) {
            found = true;
            break;
        }
        pos += h.totalLen;
    }
    if (!found) {
        return true;
    }
    EXINFO* item = NewItem(h, file, DWORD(pos));
    if (item == nullptr) {
        WriteLog("MetaReadSession[%p] GenerateSegmentInfo Fail!! GeneragetOneExInfo return NULL!",
                 static_cast<void*>(this));
        return false;
    }
    std::list<EXINFO*> chain;
    // Takes ownership of the item: it is either stored or freed. The walk meets newer records
    // first, so push_front turns the chain into oldest first.
    auto keep = [&](EXINFO* it) {
        const INT64 t = ItemTime(it);
        if (t >= query_.start && t <= query_.end) {
            chain.push_front(it);
        } else {
            FreeItem(it);
        }
    };
    keep(item);
    // prevOffset must lead strictly upward to a whole record inside the area.
    while (h.prevOffset != 0) {
        const UINT64 next = pos + h.prevOffset;
        // A step shorter than the current record would land inside it. Requiring at least totalLen
        // also makes pos grow each round, so a damaged chain cannot loop.
        if (h.prevOffset < h.totalLen || !fits(next, sizeof(h))) {
            break;
        }
        EXTRA_MSG_HEADER prev{};
        if (!ReadAt(file, next, &prev, sizeof(prev))) {
            WriteLog("MetaReadSession[%p] GenerateSegmentInfo Fail!! ReadFile %u Fail! GetLastError %u",
                     static_cast<void*>(this), DWORD(sizeof(prev)), GetLastError());
            for (EXINFO* i : chain) {
                FreeItem(i);
            }
            return false;
        }
        if (!sound(next, prev) || prev.majorType != h.majorType) {
            break;
        }
        EXINFO* p = NewItem(prev, file, DWORD(next));
        // Unlike a failed header read, this ends the walk but keeps the items gathered so far.
        if (p == nullptr) {
            break;
        }
        keep(p);
        pos = next;
        h = prev;
    }
    out.splice(out.end(), chain);
    return true;
}

// Returns the number of items and sets *more to 1 when the list was cut. Both pointers must be
// non-null; CReadManagement::GetMetaList checks that. Starting a new call frees the previous
// call's items.
int CMetaReadSession::GetMetaList(EXINFO** list, int* more) {
    CAutoLock guard(lock_);
    if (!open_) {
        WriteLog("MetaReadSession[%p] GetMetaList Fail! has not open!", static_cast<void*>(this));
        return STOR_SESSION_NOT_OPEN;
    }
    FreeItems();
    *list = nullptr;
    *more = 0;
    const META_QUERY_PARAM q = query_;
    files_ = FindRecordFiles(helper_, [&](const FILE_IDX_RECORD& r, DWORD) {
        // The channel matters for type 0x1004 alone; other types match files of any channel.
        if (q.major_type == 0x1004 && r.posChannel != q.channel) {
            return false;
        }
        return MaskHolds(r.metaTypeMask, q.major_type) &&
               SpanMeets(INT64(r.beginTime), INT64(r.endTime), q.start, q.end);
    });
    if (files_.empty()) {
        return 0;
    }
    window_.assign(kWindow, 0);
    std::vector<SEGMENT_IDX_RECORD> segs(kMaxSegPerFile);
    bool haveAny = false;
    DWORD prevBegin = 0, prevEnd = 0;
    size_t filesAdding = 0;
    // Rebuilds prev and next from the container's order, so it must run after the last splice,
    // merge or trim.
    auto link = [&] {
        EXINFO* prev = nullptr;
        for (EXINFO* i : items_) {
            i->prev = prev;
            i->next = nullptr;
            if (prev) {
                prev->next = i;
            }
            prev = i;
        }
        *list = items_.empty() ? nullptr : items_.front();
    };
    // Drops items from the back, then links, so that the last kept item's next is null and not a
    // freed item.
    auto cut = [&] {
        while (items_.size() > q.itemsNum) {
            FreeItem(items_.back());
            items_.pop_back();
        }
        *more = 1;
        link();
        return int(items_.size());
    };
    for (const auto& f : files_) {
        if (!helper_->ReadOneRecFileSegIdx(f.package, f.fileID, f.segRecNums, segs.data())) {
            continue;
        }
        std::list<EXINFO*> fileItems;
        bool failed = false;
        for (DWORD k = 0; k < f.segRecNums && !failed; ++k) {
            const SEGMENT_IDX_RECORD& s = segs[k];
            // Skips a segment that claims to begin before its file, or whose meta times are
            // reversed, such as first 100 and last 90.
            if (!MaskHolds(s.metaTypeMask, q.major_type) || Time32(s.segBeginTime) < f.beginTime ||
                s.firstMetaTime > s.lastMetaTime) {
                continue;
            }
            const DWORD sector = helper_->GetPackageSectorSize(f.package);
            // Window divides by the sector size, so zero must not reach it.
            if (sector == 0) {
                break;
            }
            const std::string path = RecFilePath(f.package, f.fileID);
            // Sharing write access lets the file be opened while a recorder still has it open for
            // writing.
            HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                WriteLog("MetaReadSession[%p] CreateFile %s Fail!! GetLastError %u", static_cast<void*>(this),
                         path.c_str(), GetLastError());
                break;
            }
            failed = !SegmentItems(file, sector, s, fileItems);
            CloseHandle(file);
        }
        // A failed segment voids the whole result. This file's items are not in items_ yet and
        // have to be freed separately.
        if (failed) {
            for (EXINFO* i : fileItems) {
                FreeItem(i);
            }
            FreeItems();
            return 0;
        }
        if (fileItems.empty()) {
            continue;
        }
        ++filesAdding;
        if (!haveAny) {
            items_.splice(items_.end(), fileItems);
            // Files of type 0x1004 that overlap the previously added file in time are merged by
            // item time; otherwise the items are appended in file order.
            haveAny = true;
        } else if (f.beginTime < prevEnd && f.endTime >= prevBegin && q.major_type == 0x1004) {
            items_.merge(fileItems,
                         [](const EXINFO* a, const EXINFO* b) { return ItemTime(a) < ItemTime(b); });
        } else {
            items_.splice(items_.end(), fileItems);
        }
        prevBegin = f.beginTime;
        prevEnd = f.endTime;
        // The first contributing file does not stop the loop, even when it fills the quota,
        // because the next one may merge items between its own. With itemsNum 50, files giving 60
        // and 10 items make 70, cut to 50.
        if (filesAdding > 1 && items_.size() >= q.itemsNum) {
            return cut();
        }
    }
    if (items_.size() > q.itemsNum) {
        return cut();
    }
    link();
    return int(items_.size());
}

int CMetaReadSession::Close() {
    CAutoLock guard(lock_);
    if (!open_) {
        return 0;
    }
    FreeItems();
    return 1;
}

// Close takes lock_ again on the same thread, so the lock has to be re-entrant.
int CMetaReadSession::Uninit() {
    CAutoLock guard(lock_);
    if (open_) {
        Close();
    }
    return 1;
}

} // namespace quarvane
