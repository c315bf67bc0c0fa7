/*
 * Manages the open playback sessions and is the entry point through which callers use them by
 * handle. A handle is the address of a session object held in one of two lists, media or meta,
 * each with its own lock. Opening checks the shared task limit, prepares the session and then
 * lists it; later calls look the handle up and forward to the session. Init must come first, since
 * it supplies the helper that sessions and limit checks use. Closing a session or calling Release
 * destroys the objects, after which their handles are no longer found.
 */
#include "read.h"

#include "log.h"

#include <ctime>

namespace quarvane {

// Keeps the bare pointer without taking ownership, so the helper must outlive this object's use of
// it.
int CReadManagement::Init(CVykStoreRuntimeHelper* helper) {
    helper_ = helper;
    init_ = 1;
    return 1;
}

// Clearing init_ first makes calls that arrive from now on be refused while the lists are emptied.
// The media lock is released before the meta lock is taken, so the two are not nested here.
int CReadManagement::Release() {
    init_ = 0;
    {
        CAutoLock guard(mediaLock_);
        for (auto& s : media_) {
            s->Uninit();
        }
        media_.clear();
    }
    CAutoLock guard(metaLock_);
    for (auto& s : meta_) {
        s->Uninit();
    }
    meta_.clear();
    return 1;
}

// Turns a calendar day into the local time span 00:00:00 to 23:59:59 and asks the helper whether
// recordings exist in it. For 5 March 2024 the fields become tm_year 124, tm_mon 2 and tm_mday 5.
BOOL CReadManagement::CheckVideoByDate(const STOR_DATE* date) {
    if (!init_ || date == nullptr) {
        return FALSE;
    }
    std::tm first{};
    first.tm_year = date->year - 1900;
    // The low byte alone holds the month here: 0x0203 counts as month 3, giving tm_mon 2.
    first.tm_mon = (date->month & 0xFF) - 1;
    first.tm_mday = date->day;
    // Lets mktime work out daylight saving for the date, so a day on which the clocks change spans
    // its real 23 or 25 hours.
    first.tm_isdst = -1;
    // Copied before mktime runs, because mktime rewrites the fields of the structure it is given.
    std::tm last = first;
    last.tm_hour = 23;
    last.tm_min = 59;
    last.tm_sec = 59;
    const time_t a = std::mktime(&first), b = std::mktime(&last);
    if (a == time_t(-1) || b == time_t(-1)) {
        return FALSE;
    }
    return helper_->CheckRecDataExist(DWORD(a), DWORD(b));
}

// Media and meta sessions share one limit: with maxPlaybackTasks 16, ten media and six meta
// sessions are full. Both locks are held so that the two counts belong to the same moment. Code
// that nests these locks must keep this order, media before meta, or two threads can deadlock.
// helper_ must be set, which callers ensure by testing init_ first.
bool CReadManagement::Full() {
    CAutoLock a(mediaLock_);
    CAutoLock b(metaLock_);
    return media_.size() + meta_.size() >= helper_->Param().maxPlaybackTasks;
}

// Returns 0 on refusal. The session joins the list only after Init and Open succeed; on an earlier
// return the unique_ptr destroys it.
HREADSESSION CReadManagement::OpenReadSession(WORD camera, BYTE typeMask, INT64 start, INT64 end) {
    WriteLog("Enter CReadManagement::OpenReadSession(%d, iRecType:%d, time:%lld-%lld).", camera, typeMask,
             (long long)start, (long long)end);
    if (!init_) {
        return 0;
    }
    if (Full()) {
        WriteLog("OpenReadSession(%u, %u, %lld, %lld) return NULL by Tasks OverLoad", camera, typeMask,
                 (long long)start, (long long)end);
        return 0;
    }
    auto s = std::make_unique<CMediaReadSession>();
    if (!s->Init(helper_)) {
        WriteLog("OpenReadSession(%u, %u, %lld, %lld) return NULL by Init Failed", camera, typeMask,
                 (long long)start, (long long)end);
        return 0;
    }
    if (!s->Open(camera, typeMask, start, end)) {
        WriteLog("OpenReadSession(%u, %u, %lld, %lld) return NULL by Open Failed", camera, typeMask,
                 (long long)start, (long long)end);
        return 0;
    }
    CAutoLock guard(mediaLock_);
    // Read the address before the move, which leaves s empty.
    HREADSESSION h = reinterpret_cast<HREADSESSION>(s.get());
    media_.push_back(std::move(s));
    WriteLog("Leave CReadManagement::OpenReadSession(%d, iRecType:%d, time:%lld %lld) return %lx .", camera,
             typeMask, (long long)start, (long long)end, (unsigned long)h);
    return h;
}

HREADSESSION CReadManagement::OpenReadMetaSession(const META_QUERY_PARAM* q) {
    // The null test has to precede the log line below, which already reads the query's fields.
    if (!init_ || q == nullptr) {
        return 0;
    }
    WriteLog("Enter OpenReadMetaSession(%u, %u, %u, %lld, %lld) ", q->major_type, q->minorType, q->itemsNum,
             (long long)q->start, (long long)q->end);
    if (Full()) {
        WriteLog("OpenReadMetaSession(%u, %u, %u, %lld, %lld) return NULL by Tasks OverLoad", q->major_type,
                 q->minorType, q->itemsNum, (long long)q->start, (long long)q->end);
        return 0;
    }
    auto s = std::make_unique<CMetaReadSession>();
    s->Init(helper_);
    // Compares with 1 because Open reports a refusal through STOR_ codes, so a plain truth test
    // would not tell success from failure.
    if (s->Open(*q) != 1) {
        WriteLog("OpenReadMetaSession(%u, %u, %u, %lld, %lld) return NULL by Open Failed", q->major_type,
                 q->minorType, q->itemsNum, (long long)q->start, (long long)q->end);
        return 0;
    }
    CAutoLock guard(metaLock_);
    HREADSESSION h = reinterpret_cast<HREADSESSION>(s.get());
    meta_.push_back(std::move(s));
    WriteLog("Leave OpenReadMetaSession(%u, %u, %u, %lld, %lld) return %lx", q->major_type, q->minorType,
             q->itemsNum, (long long)q->start, (long long)q->end, (unsigned long)h);
    return h;
}

namespace {
// Compares the handle with the addresses of listed sessions and does not dereference it, so an
// unknown or closed handle yields null.
template <typename S> S* FindIn(CLock& lock, std::list<std::unique_ptr<S>>& sessions, HREADSESSION h) {
    CAutoLock guard(lock);
    for (auto& s : sessions) {
        if (reinterpret_cast<HREADSESSION>(s.get()) == h) {
            return s.get();
        }
    }
    return nullptr;
}
} // namespace

// Searches the media list alone, so a handle from OpenReadMetaSession is not found here. Zero is
// refused without taking the lock.
CMediaReadSession* CReadManagement::FindMedia(HREADSESSION h) {
    return init_ && h != 0 ? FindIn(mediaLock_, media_, h) : nullptr;
}

CMetaReadSession* CReadManagement::FindMeta(HREADSESSION h) {
    return init_ && h != 0 ? FindIn(metaLock_, meta_, h) : nullptr;
}

// Logs why a call is refused and returns from the enclosing function. It needs h and init_ in
// scope, and name must be a string literal because it is joined to the text at compile time. The
// do-while form makes it a single statement.
#define REFUSE(name, result)                                                                                 \
    do {                                                                                                     \
        WriteLog(!init_ || h == 0 ? name "(%lu) return " #result " by Not IsInit OR Is NULL"                 \
                                  : name "(%lu) return " #result " by hReadSession Not Valid",               \
                 (unsigned long)h);                                                                          \
        return result;                                                                                       \
    } while (0)

int CReadManagement::GetSegmentList(HREADSESSION h, SEGMENT_READ_INFO** list, INT64* start, INT64* end) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr) {
        REFUSE("GetSegmentList", 0);
    }
    return s->GetSegmentList(list, start, end);
}

int CReadManagement::ReadVideoData(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD mode, DWORD offset,
                                   BYTE* buffer, DWORD len) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr) {
        // The refusal value is -1 here and in OpenVideoFile; the other calls refuse with 0 or
        // FALSE.
        REFUSE("ReadVideoData", -1);
    }
    return s->ReadVideoData(seg, mode, offset, buffer, len);
}

int CReadManagement::OpenVideoFile(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD offset, DWORD len,
                                   HANDLE* file, UINT64* position) {
    CMediaReadSession* s = FindMedia(h);
    // A null output pointer is refused along with a bad handle, so the log says "hReadSession Not
    // Valid" even when the handle itself is fine.
    if (s == nullptr || file == nullptr || position == nullptr) {
        REFUSE("OpenVideoFile", -1);
    }
    return s->OpenVideoFile(seg, offset, len, file, position);
}

// FALSE also stands for a refused handle, so it does not by itself show that the segment is gone.
BOOL CReadManagement::SegmentStillStored(HREADSESSION h, SEGMENT_READ_INFO* seg) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr) {
        REFUSE("SegmentStillStored", FALSE);
    }
    return s->SegmentStillStored(seg);
}

BOOL CReadManagement::SeekVideoByTime(HREADSESSION h, INT64 time, SEGMENT_READ_INFO** seg, DWORD* offset) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr || seg == nullptr || offset == nullptr) {
        REFUSE("SeekVideoByTime", 0);
    }
    return s->SeekVideoByTime(time, seg, offset);
}

int CReadManagement::ReadIFrameData(HREADSESSION h, DWORD direction, INT64 time, BYTE* buffer, DWORD* len) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr) {
        REFUSE("ReadIFrameData", 0);
    }
    return s->ReadIFrameData(direction, time, buffer, len);
}

int CReadManagement::ReadNextIFrameData(HREADSESSION h, BYTE* buffer, DWORD* len) {
    CMediaReadSession* s = FindMedia(h);
    if (s == nullptr) {
        REFUSE("ReadNextIFrameData", 0);
    }
    return s->ReadNextIFrameData(buffer, len);
}

int CReadManagement::GetMetaList(HREADSESSION h, EXINFO** list, int* more) {
    // The outputs are cleared before the handle is checked, so a refused call leaves an empty list
    // and no stale pointer for the caller to walk.
    if (list) {
        *list = nullptr;
    }
    if (more) {
        *more = 0;
    }
    CMetaReadSession* s = FindMeta(h);
    if (s == nullptr || list == nullptr || more == nullptr) {
        REFUSE("GetMetaList", 0);
    }
    return s->GetMetaList(list, more);
}

BOOL CReadManagement::CloseReadSession(HREADSESSION h) {
    WriteLog("Enter CReadManagement::CloseReadSession(%lx).", (unsigned long)h);
    if (!init_ || h == 0) {
        REFUSE("CloseReadSession", FALSE);
    }
    // Held through the search and the teardown, so FindMedia on another thread cannot return a
    // session that is half closed.
    CAutoLock guard(mediaLock_);
    for (auto it = media_.begin(); it != media_.end(); ++it) {
        if (reinterpret_cast<HREADSESSION>(it->get()) == h) {
            (*it)->Close();
            (*it)->Uninit();
            // Erasing destroys the session and invalidates the iterator, so the function returns
            // without continuing the loop.
            media_.erase(it);
            WriteLog("Leave CReadManagement::CloseReadSession(%lx) return TRUE.", (unsigned long)h);
            return TRUE;
        }
    }
    REFUSE("CloseReadSession", FALSE);
}

// The meta counterpart of CloseReadSession. Items returned by GetMetaList for this handle are
// freed with the session, so callers must be done with them first.
BOOL CReadManagement::CloseReadMetaSession(HREADSESSION h) {
    if (!init_ || h == 0) {
        REFUSE("CloseReadMetaSession", FALSE);
    }
    WriteLog("Enter CloseReadMetaSession(%lx)", (unsigned long)h);
    CAutoLock guard(metaLock_);
    for (auto it = meta_.begin(); it != meta_.end(); ++it) {
        if (reinterpret_cast<HREADSESSION>(it->get()) == h) {
            (*it)->Close();
            (*it)->Uninit();
            meta_.erase(it);
            WriteLog("Leave CloseReadMetaSession(%lx) return true", (unsigned long)h);
            return TRUE;
        }
    }
    // Reached when no listed session has this handle, for instance on a second close of the same
    // one.
    REFUSE("CloseReadMetaSession", FALSE);
}

} // namespace quarvane
