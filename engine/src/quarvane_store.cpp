/*
 * Puts an IVykStore behind the IStoreManager interface, whose callers know read sessions and
 * segments by 32-bit numbers instead of pointers. Write calls and disk queries pass straight on to
 * the store. A read starts with OpenReadSession, GetSegmentList then numbers the segments that the
 * reading calls accept, and CloseReadSession waits for calls still running in that session.
 * Metadata sessions have a table and numbers of their own. NewQuarvane and DelQuarvane create and
 * destroy the store together with its wrapper, while WrapVykStore wraps a store that stays with
 * its caller.
 */
#include "engine/quarvane_store.h"

#include "quarvane/quarvane.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

namespace {

// The store's read sessions and segments are pointers; the engine names them by 32-bit numbers, so
// each session keeps its own table of the segments of its latest list.
class QuarvaneStoreManager : public IStoreManager {
public:
    explicit QuarvaneStoreManager(IVykStore* store) : m_store(store) {}
    // Returned by reference because DelDiskClass takes the address of the pointer (DelQuarvane).
    IVykStore*& Store() { return m_store; }

    int Initialize(const void* params) override {
        return m_store->Initialize(static_cast<const SERVICE_PARAM*>(params));
    }
    // Sessions that callers left open are closed before the store itself is released. Both tables
    // are emptied under m_lock, so a later call with an old number finds no session.
    int Release() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& entry : m_sessions)
                m_store->CloseReadSession(entry.second->handle);
            m_sessions.clear();
            for (auto& entry : m_metaSessions)
                m_store->CloseReadMetaSession(entry.second.handle);
            m_metaSessions.clear();
        }
        return m_store->Release() ? 1 : 0;
    }
    int OpenWriteSession(WORD camera, const BYTE* header, DWORD length) override {
        return m_store->OpenWriteSession(camera, header, length);
    }
    int WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType) override {
        return m_store->WriteMediaData(camera, data, length, static_cast<DWORD>(dataType), recordType);
    }
    int WriteMetaData(WORD camera, const BYTE* data, DWORD length, DWORD code1, DWORD code2) override {
        return m_store->WriteMetaData(camera, data, length, code1, code2);
    }
    int FlushData(WORD camera) override { return m_store->FlushData(camera) ? 1 : 0; }
    int CloseWriteSession(WORD camera) override { return m_store->CloseWriteSession(camera) ? 1 : 0; }

    void GetSpaceInfo(double* total, double* free) override { m_store->GetDiskSpace(total, free); }
    LONGLONG GetLastOverwriteTime() override { return static_cast<LONGLONG>(m_store->GetTimeMark()); }
    int CheckVideoByDate(WORD year, BYTE month, WORD day) override {
        const STOR_DATE date{year, month, day};
        return m_store->CheckVideoByDate(&date) ? 1 : 0;
    }
    // Returns the new session's number, or 0 when the store gives no handle; 0 is therefore not
    // handed out as a number.
    DWORD OpenReadSession(WORD camera, BYTE typeMask, LONGLONG start, LONGLONG end) override {
        const HREADSESSION handle = m_store->OpenReadSession(camera, typeMask, start, end);
        if (!handle)
            return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        // After 4294967295 the counter wraps to 0, which is skipped, and so is a number whose
        // session is still open: with session 1 open, the next one after the wrap is 2.
        while (m_nextSession == 0 || m_sessions.count(m_nextSession))
            ++m_nextSession;
        const DWORD id = m_nextSession++;
        m_sessions[id] = std::make_shared<Session>(handle);
        return id;
    }
    // Returns the number of segments. An unknown or closed session and an empty list both give 0
    // with *list null, and then *first and *last are left as they were.
    int GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) override {
        if (!list || !first || !last)
            return 0;
        *list = nullptr;
        int result = 0;
        WithSession(session, [&](Session& s) {
            // The store reads its index from the disk: meanwhile only this session's list calls
            // wait, not every session's reads and checks. The numbers of the list it replaces are
            // given up first, as the store frees their entries.
            std::lock_guard<std::mutex> listGuard(s.listLock);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                s.ids.clear();
            }
            SEGMENT_READ_INFO* segments = nullptr;
            INT64 start = 0, end = 0;
            const int count = m_store->GetSegmentList(s.handle, &segments, &start, &end);
            std::lock_guard<std::mutex> guard(m_lock);
            // The entries of the old list stay readable until the session closes, since readers
            // may still hold them.
            s.lists.emplace_back();
            std::deque<StoreSegment>& mine = s.lists.back();
            // The chain's next pointers decide how many entries are taken; count is tested for its
            // sign alone, so an error value yields an empty list.
            for (SEGMENT_READ_INFO* p = segments; p && count > 0; p = p->next) {
                // Numbers run on from list to list. If the first list got 1 to 3 and the next has
                // two segments, these become 4 and 5, and a call that still passes 2 finds no
                // entry instead of reading a different segment.
                const DWORD id = s.nextId++;
                s.ids[id] = p;
                mine.push_back({id, p->type, p->dataLen, p->mark, static_cast<LONGLONG>(p->beginTime),
                                static_cast<LONGLONG>(p->endTime), nullptr, p->fileParity});
            }
            // Written as i + 1 < size so that an empty list, where size - 1 would wrap to a huge
            // number, runs no step. The last entry keeps its null next.
            for (size_t i = 0; i + 1 < mine.size(); ++i)
                mine[i].next = &mine[i + 1];
            if (mine.empty())
                return;
            *list = &mine.front();
            *first = start;
            *last = end;
            result = static_cast<int>(mine.size());
        });
        return result;
    }
    // StoreReadFailed stands when the session is closed or unknown, or when the segment number
    // does not belong to the latest list; otherwise the store's own result is returned.
    int ReadVideoData(DWORD session, DWORD segment, int kind, DWORD position, BYTE* buffer,
                      DWORD size) override {
        int result = StoreReadFailed;
        WithSession(session, [&](Session& s) {
            if (SEGMENT_READ_INFO* entry = Entry(s, segment))
                result =
                    m_store->ReadVideoData(s.handle, entry, static_cast<DWORD>(kind), position, buffer, size);
        });
        return result;
    }
    // The span is filled in only when the store returns a positive result; with any other result
    // the caller's span is unchanged.
    int OpenFileSpan(DWORD session, DWORD segment, DWORD position, DWORD size, StoreFileSpan* span) override {
        int result = StoreReadFailed;
        WithSession(session, [&](Session& s) {
            SEGMENT_READ_INFO* entry = Entry(s, segment);
            if (!span || !entry)
                return;
            UINT64 offset = 0;
            HANDLE file = INVALID_HANDLE_VALUE;
            result = m_store->OpenVideoFile(s.handle, entry, position, size, &file, &offset);
            if (result > 0) {
                span->file = file;
                span->offset = offset;
            }
        });
        return result;
    }
    // A number from an earlier list gives 0, the same answer as for a segment the store no longer
    // has.
    int SegmentStillStored(DWORD session, DWORD segment) override {
        int result = 0;
        WithSession(session, [&](Session& s) {
            SEGMENT_READ_INFO* entry = Entry(s, segment);
            result = entry && m_store->SegmentStillStored(s.handle, entry) ? 1 : 0;
        });
        return result;
    }
    // The store answers with its own entry pointer, which is translated back to the caller's
    // StoreSegment by searching the latest list. That needs a GetSegmentList call first: without a
    // list, or with an entry that is not in it, the result is 0 and *entry is not written. The
    // store may already have written *position by then, so it counts only together with a result
    // of 1.
    int SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position) override {
        if (!entry || !position)
            return 0;
        int result = 0;
        WithSession(session, [&](Session& s) {
            SEGMENT_READ_INFO* found = nullptr;
            if (!m_store->SeekVideoByTime(s.handle, time, &found, position))
                return;
            std::lock_guard<std::mutex> guard(m_lock);
            if (s.lists.empty())
                return;
            for (StoreSegment& mine : s.lists.back()) {
                auto id = s.ids.find(mine.id);
                if (id != s.ids.end() && id->second == found) {
                    *entry = &mine;
                    result = 1;
                    return;
                }
            }
        });
        return result;
    }
    int ReadIFrameData(DWORD session, DWORD direction, LONGLONG time, BYTE* buffer, DWORD* length) override {
        int result = StoreReadFailed;
        WithSession(session, [&](Session& s) {
            result = m_store->ReadIFrameData(s.handle, direction, time, buffer, length);
        });
        return result;
    }
    int ReadNextIFrameData(DWORD session, BYTE* buffer, DWORD* length) override {
        int result = StoreReadFailed;
        WithSession(session,
                    [&](Session& s) { result = m_store->ReadNextIFrameData(s.handle, buffer, length); });
        return result;
    }
    // The number is taken out of the table first, so new calls no longer find the session and a
    // second close returns 0. The store's handle is closed once the calls already inside have
    // left.
    int CloseReadSession(DWORD session) override {
        std::shared_ptr<Session> held;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_sessions.find(session);
            if (it == m_sessions.end())
                return 0;
            held = it->second;
            m_sessions.erase(it);
        }
        // The store frees the session: only after the calls in it have returned.
        std::unique_lock<std::shared_mutex> use(held->use);
        // A call may have fetched the session before it left the table and get `use` only after
        // this close. It sees the flag in WithSession and stays out of the freed handle.
        held->closed = true;
        return m_store->CloseReadSession(held->handle) ? 1 : 0;
    }

    DWORD OpenReadMetaSession(const StoreMetaQuery& query) override {
        META_QUERY_PARAM q{query.majorType, query.minorType, query.start,
                           query.end,       query.count,     query.channel};
        const HREADSESSION handle = m_store->OpenReadMetaSession(&q);
        if (!handle)
            return 0;
        // Metadata sessions are numbered apart from read sessions, so the same number can be open
        // in both tables; each is closed by its own method.
        std::lock_guard<std::mutex> guard(m_lock);
        while (m_nextMeta == 0 || m_metaSessions.count(m_nextMeta))
            ++m_nextMeta;
        const DWORD id = m_nextMeta++;
        m_metaSessions[id].handle = handle;
        return id;
    }
    // Runs under m_lock from start to end, store call included, so CloseReadMetaSession cannot
    // take the session away meanwhile. The items live in the session's vector and are replaced by
    // the next call, so the returned list holds until that call or the close. Each item points at
    // the store's data, which is not copied here.
    int GetMetaList(DWORD session, StoreMetaItem** list, int* more) override {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_metaSessions.find(session);
        if (it == m_metaSessions.end())
            return 0;
        EXINFO* found = nullptr;
        int storeMore = 0;
        const int count = m_store->GetMetaList(it->second.handle, &found, &storeMore);
        std::vector<StoreMetaItem>& items = it->second.items;
        items.clear();
        for (EXINFO* p = found; p && count > 0; p = p->next)
            items.push_back({static_cast<LONG>(p->length), p->data, nullptr});
        // Linked only once the vector is complete, since a push_back that grows it would move the
        // items and leave the links dangling.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            items[i].next = &items[i + 1];
        *list = items.empty() ? nullptr : &items.front();
        *more = storeMore;
        return static_cast<int>(items.size());
    }
    int CloseReadMetaSession(DWORD session) override {
        HREADSESSION handle = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_metaSessions.find(session);
            if (it == m_metaSessions.end())
                return 0;
            handle = it->second.handle;
            // Erasing the session also frees its items, which ends the list GetMetaList returned.
            // The store is called after m_lock is released.
            m_metaSessions.erase(it);
        }
        return m_store->CloseReadMetaSession(handle) ? 1 : 0;
    }

private:
    struct MetaSession {
        HREADSESSION handle = 0;
        std::vector<StoreMetaItem> items; // the store's items of the latest list
    };
    // Shared with the calls in progress, which run outside m_lock.
    struct Session {
        explicit Session(HREADSESSION h) : handle(h) {}
        const HREADSESSION handle;
        std::shared_mutex use; // held by each call in the store's session, alone by its close
        bool closed = false;   // under `use`
        std::mutex listLock;   // one list call of the session at a time
        // Deques because appending to them does not move existing elements: callers hold pointers
        // to StoreSegment entries and follow their next links.
        std::deque<std::deque<StoreSegment>> lists; // under m_lock
        std::map<DWORD, SEGMENT_READ_INFO*> ids;    // under m_lock
        DWORD nextId = 1;                           // under m_lock
    };
    // Runs `call` on the session while its close waits; nothing for a session closed or unknown.
    template <class Call> void WithSession(DWORD session, Call&& call) {
        // The shared pointer keeps the Session and its locks alive after CloseReadSession has
        // erased it from the table.
        std::shared_ptr<Session> held;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_sessions.find(session);
            if (it == m_sessions.end())
                return;
            held = it->second;
        }
        std::shared_lock<std::shared_mutex> use(held->use);
        if (!held->closed)
            call(*held);
    }
    // The store's entry of a segment number of the session's latest list, or null.
    SEGMENT_READ_INFO* Entry(Session& s, DWORD segment) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto id = s.ids.find(segment);
        return id == s.ids.end() ? nullptr : id->second;
    }

    IVykStore* m_store;
    std::mutex m_lock;
    std::map<DWORD, std::shared_ptr<Session>> m_sessions;
    DWORD m_nextSession = 1;
    std::map<DWORD, MetaSession> m_metaSessions;
    DWORD m_nextMeta = 1;
};

// Returns 1 with a manager, or 0 with *manager null. If the wrapper cannot be allocated, the store
// just created is destroyed again.
int NewQuarvane(IStoreManager** manager) {
    if (!manager)
        return 0;
    *manager = nullptr;
    IVykStore* store = nullptr;
    if (!NewDiskClass(&store) || !store)
        return 0;
    auto* wrapper = new (std::nothrow) QuarvaneStoreManager(store);
    if (!wrapper) {
        DelDiskClass(&store);
        return 0;
    }
    *manager = wrapper;
    return 1;
}

// The manager must come from NewQuarvane, as the cast is unchecked. The store goes first, because
// its pointer is reached through the wrapper. Sessions are closed by Release, not here.
int DelQuarvane(IStoreManager** manager) {
    if (!manager || !*manager)
        return 0;
    auto* wrapper = static_cast<QuarvaneStoreManager*>(*manager);
    DelDiskClass(&wrapper->Store());
    delete wrapper;
    *manager = nullptr;
    return 1;
}

} // namespace

// The wrapper does not own the store: destroying it leaves the store as it is, and the store must
// outlive it.
std::unique_ptr<IStoreManager> WrapVykStore(IVykStore& store) {
    return std::make_unique<QuarvaneStoreManager>(&store);
}

StoreLibrary QuarvaneStoreLibrary() {
    StoreLibrary library;
    library.NewDiskClass = &NewQuarvane;
    library.DelDiskClass = &DelQuarvane;
    return library;
}
