/*
 * Guards a store manager made through m_library, so that recording, playback and metadata calls
 * run side by side while opening and closing the store run alone. Init creates and starts the
 * manager; the read and write methods forward to it under a shared hold of m_callGuard and return
 * a failure value when the store is not open. Release runs the hooks that end the readers, clears
 * m_open, then takes the guard exclusively before the manager goes. Write methods take a camera
 * lock first, then the guard.
 */
#include "engine/disk_class.h"

#include "engine/engine_log.h"
#include "quarvane/quarvane.h"

#include <chrono>

CDiskClass::CDiskClass() = default;

CDiskClass::~CDiskClass() {
    if (m_manager)
        Release();
}

int CDiskClass::Init(const void* params) {
    if (m_open)
        return 0;
    std::unique_lock<std::shared_timed_mutex> guard(m_callGuard);
    // Null parameters or a zero first byte leave the store without a manager, so later calls
    // return their failure values.
    if (!params || static_cast<const BYTE*>(params)[0] == 0) {
        m_manager = nullptr;
        return 0;
    }
    if (!m_library.NewDiskClass)
        return 0;
    if (!m_library.NewDiskClass(&m_manager)) {
        // A failed creation may still have set the pointer; what it left goes back to the library.
        if (m_manager && m_library.DelDiskClass)
            m_library.DelDiskClass(&m_manager);
        m_open = 0;
        m_manager = nullptr;
        return 0;
    }
    if (!m_manager)
        return 0;
    const int result = m_manager->Initialize(params);
    m_readSessions = static_cast<const SERVICE_PARAM*>(params)->maxPlaybackTasks;
    m_open = result == 1;
    // A manager whose Initialize failed may still hold disks; give it back at once so that a retry
    // starts from a fresh one instead of leaking it.
    if (result != 1) {
        m_manager->Release();
        if (m_library.DelDiskClass)
            m_library.DelDiskClass(&m_manager);
        m_manager = nullptr;
    }
    return result;
}

// The shared hold keeps the manager from being deleted during the call. A closed store gives 0.
// Results pass through int, so methods with wider or unsigned results take the guard themselves.
template <typename F> int CDiskClass::Call(F call) {
    std::shared_lock<std::shared_timed_mutex> guard(m_callGuard);
    return m_open && m_manager ? call(m_manager) : 0;
}

void CDiskClass::AddReleaseHook(const void* owner, std::function<void()> stop) {
    std::lock_guard<std::mutex> guard(m_hookLock);
    // One hook per owner: a second registration replaces the first.
    m_releaseHooks[owner] = std::move(stop);
}

void CDiskClass::RemoveReleaseHook(const void* owner) {
    std::lock_guard<std::mutex> guard(m_hookLock);
    m_releaseHooks.erase(owner);
}

int CDiskClass::Release() {
    // The readers end while the store is still open: a hook may close its sessions.
    std::vector<std::function<void()>> hooks;
    {
        // Hooks are copied and run after m_hookLock is dropped, so one that calls
        // RemoveReleaseHook does not lock the mutex twice.
        std::lock_guard<std::mutex> guard(m_hookLock);
        for (auto& entry : m_releaseHooks)
            hooks.push_back(entry.second);
    }
    for (auto& stop : hooks)
        stop();
    // Cleared before the wait: calls that get their shared hold after this find the store closed
    // and return at once.
    m_open = 0;
    std::unique_lock<std::shared_timed_mutex> guard(m_callGuard, std::defer_lock);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenGraceMs);
    // Tries in steps of 50 ms. Past kOpenGraceMs it gives up only while a write session is being
    // opened; other calls are waited for without limit. Giving up keeps the manager alive, since
    // the open may still be using it.
    while (!guard.try_lock_for(std::chrono::milliseconds(50))) {
        if (m_opensInside > 0 && std::chrono::steady_clock::now() >= giveUp) {
            EngineLog().Printf("the store is left open: a camera's record file is still being opened");
            return 0;
        }
    }
    if (!m_manager)
        return 0;
    try {
        if (!m_manager->Release())
            return 0;
    } catch (...) {
        EngineLog().Printf("destroy disk management failed");
        return -1;
    }
    if (m_library.DelDiskClass)
        m_library.DelDiskClass(&m_manager);
    m_manager = nullptr;
    return 1;
}

int CDiskClass::OpenWriteSession(WORD camera, const BYTE* header, DWORD length) {
    AutoLock lock(WriteLock(camera));
    // Counts this open for Release from before the guard is requested until after it is given up.
    // The destructor lowers the count on every way out, exceptions included.
    struct Inside {
        std::atomic<LONG>& count;
        explicit Inside(std::atomic<LONG>& c) : count(c) { ++count; }
        ~Inside() { --count; }
    } inside(m_opensInside);
    return Call([&](IStoreManager* m) { return m->OpenWriteSession(camera, header, length); });
}

int CDiskClass::CloseWriteSession(WORD camera) {
    AutoLock lock(WriteLock(camera));
    return Call([&](IStoreManager* m) { return m->CloseWriteSession(camera); });
}

int CDiskClass::WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType) {
    AutoLock lock(WriteLock(camera));
    return Call(
        [&](IStoreManager* m) { return m->WriteMediaData(camera, data, length, dataType, recordType); });
}

int CDiskClass::WriteMetaData(WORD camera, const BYTE* data, DWORD length, DWORD code1, DWORD code2) {
    AutoLock lock(WriteLock(camera));
    return Call([&](IStoreManager* m) { return m->WriteMetaData(camera, data, length, code1, code2); });
}

int CDiskClass::FlushData(WORD camera) {
    AutoLock lock(WriteLock(camera));
    return Call([&](IStoreManager* m) { return m->FlushData(camera); });
}

int CDiskClass::CheckVideoByDate(WORD year, BYTE month, WORD day) {
    return Call([&](IStoreManager* m) { return m->CheckVideoByDate(year, month, day); });
}

// TRUE says only that the store was open; a closed one leaves both values 0. Neither pointer may
// be null.
BOOL CDiskClass::GetSpaceInfo(double* total, double* free) {
    *total = *free = 0;
    return Call([&](IStoreManager* m) {
        m->GetSpaceInfo(total, free);
        return TRUE;
    });
}

LONGLONG CDiskClass::GetLastOverwriteTime() {
    std::shared_lock<std::shared_timed_mutex> guard(m_callGuard);
    return m_open && m_manager ? m_manager->GetLastOverwriteTime() : 0;
}

DWORD CDiskClass::OpenReadSession(WORD camera, BYTE typeMask, LONGLONG start, LONGLONG end) {
    std::shared_lock<std::shared_timed_mutex> guard(m_callGuard);
    return m_open && m_manager ? m_manager->OpenReadSession(camera, typeMask, start, end) : 0;
}

int CDiskClass::GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) {
    return Call([&](IStoreManager* m) { return m->GetSegmentList(session, list, first, last); });
}

int CDiskClass::CopySegmentList(DWORD session, std::vector<StoreSegment>* list, LONGLONG* first,
                                LONGLONG* last) {
    list->clear();
    // The list is copied under the guard, so Release cannot delete the manager during the walk.
    return Call([&](IStoreManager* m) {
        StoreSegment* segments = nullptr;
        if (m->GetSegmentList(session, &segments, first, last) <= 0)
            return 0;
        for (const StoreSegment* p = segments; p; p = p->next)
            list->push_back(*p);
        // The copied next pointers still lead into the manager's list. They are set only once the
        // vector is full, because push_back may move its elements: of three segments, 0 points to
        // 1, 1 to 2, and 2 to null. Growing or copying the vector later makes them stale.
        for (size_t i = 0; i < list->size(); ++i)
            (*list)[i].next = i + 1 < list->size() ? &(*list)[i + 1] : nullptr;
        return static_cast<int>(list->size());
    });
}

int CDiskClass::ReadVideoData(DWORD session, DWORD segment, int kind, DWORD position, BYTE* buffer,
                              DWORD size) {
    return Call(
        [&](IStoreManager* m) { return m->ReadVideoData(session, segment, kind, position, buffer, size); });
}

// A closed store answers StoreReadFailed here, not the 0 that Call would give.
int CDiskClass::OpenFileSpan(DWORD session, DWORD segment, DWORD position, DWORD size, StoreFileSpan* span) {
    std::shared_lock<std::shared_timed_mutex> guard(m_callGuard);
    return m_open && m_manager ? m_manager->OpenFileSpan(session, segment, position, size, span)
                               : StoreReadFailed;
}

int CDiskClass::SegmentStillStored(DWORD session, DWORD segment) {
    return Call([&](IStoreManager* m) { return m->SegmentStillStored(session, segment); });
}

int CDiskClass::SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position) {
    return Call([&](IStoreManager* m) { return m->SeekVideoByTime(session, time, entry, position); });
}

// Reads the id under the guard, so the caller gets no pointer into the manager's list. On failure
// *segment stays as it was.
int CDiskClass::SeekSegment(DWORD session, LONGLONG time, DWORD* segment, DWORD* position) {
    return Call([&](IStoreManager* m) {
        StoreSegment* entry = nullptr;
        if (!m->SeekVideoByTime(session, time, &entry, position) || !entry)
            return 0;
        *segment = entry->id;
        return 1;
    });
}

int CDiskClass::ReadIFrameData(DWORD session, DWORD direction, LONGLONG time, BYTE* buffer, DWORD* length) {
    return Call(
        [&](IStoreManager* m) { return m->ReadIFrameData(session, direction, time, buffer, length); });
}

int CDiskClass::ReadNextIFrameData(DWORD session, BYTE* buffer, DWORD* length) {
    return Call([&](IStoreManager* m) { return m->ReadNextIFrameData(session, buffer, length); });
}

int CDiskClass::CloseReadSession(DWORD session) {
    return Call([&](IStoreManager* m) { return m->CloseReadSession(session); });
}

DWORD CDiskClass::OpenReadMetaSession(const StoreMetaQuery& query) {
    std::shared_lock<std::shared_timed_mutex> guard(m_callGuard);
    return m_open && m_manager ? m_manager->OpenReadMetaSession(query) : 0;
}

int CDiskClass::GetMetaList(DWORD session, StoreMetaItem** list, int* more) {
    // Outputs are cleared first, so a closed store leaves no stale list or flag behind.
    if (list)
        *list = nullptr;
    if (more)
        *more = 0;
    return list && more ? Call([&](IStoreManager* m) { return m->GetMetaList(session, list, more); }) : 0;
}

int CDiskClass::CloseReadMetaSession(DWORD session) {
    return Call([&](IStoreManager* m) { return m->CloseReadMetaSession(session); });
}
