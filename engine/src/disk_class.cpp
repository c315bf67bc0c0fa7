#include "engine/disk_class.h"

#include "engine/engine_log.h"

CDiskClass::CDiskClass() = default;

CDiskClass::~CDiskClass() {
    if (m_manager)
        Release();
}

int CDiskClass::Init(const void* params) {
    if (m_open)
        return 0;
    if (!params || static_cast<const BYTE*>(params)[0] == 0) {
        m_manager = nullptr;
        return 0;
    }
    if (!m_library.NewDiskClass)
        return 0;
    if (!m_library.NewDiskClass(&m_manager)) {
        if (m_manager && m_library.DelDiskClass)
            m_library.DelDiskClass(&m_manager);
        m_open = 0;
        m_manager = nullptr;
        return 0;
    }
    if (!m_manager)
        return 0;
    const int result = m_manager->Initialize(params);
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

int CDiskClass::Release() {
    m_open = 0;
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
    if (!m_open)
        return 0;
    AutoLock lock(m_writeLock.get());
    return m_manager->OpenWriteSession(camera, header, length);
}

int CDiskClass::CloseWriteSession(WORD camera) {
    if (!m_open)
        return 0;
    AutoLock lock(m_writeLock.get());
    return m_manager->CloseWriteSession(camera);
}

int CDiskClass::WriteMediaData(WORD camera, const BYTE* data, DWORD length, int dataType, BYTE recordType) {
    if (!m_open)
        return 0;
    AutoLock lock(m_writeLock.get());
    return m_manager->WriteMediaData(camera, data, length, dataType, recordType);
}

int CDiskClass::WriteMetaData(WORD camera, const BYTE* data, DWORD length, DWORD code1, DWORD code2) {
    if (!m_open)
        return 0;
    AutoLock lock(m_writeLock.get());
    return m_manager->WriteMetaData(camera, data, length, code1, code2);
}

int CDiskClass::FlushData(WORD camera) {
    if (!m_open)
        return 0;
    AutoLock lock(m_writeLock.get());
    return m_manager->FlushData(camera);
}

int CDiskClass::CheckVideoByDate(WORD year, BYTE month, WORD day) {
    return m_open ? m_manager->CheckVideoByDate(year, month, day) : 0;
}

BOOL CDiskClass::GetSpaceInfo(double* total, double* free) {
    *total = *free = 0;
    if (!m_open)
        return FALSE;
    m_manager->GetSpaceInfo(total, free);
    return TRUE;
}

LONGLONG CDiskClass::GetLastOverwriteTime() {
    return m_open ? m_manager->GetLastOverwriteTime() : 0;
}

DWORD CDiskClass::OpenReadSession(WORD camera, BYTE typeMask, LONGLONG start, LONGLONG end) {
    return m_open ? m_manager->OpenReadSession(camera, typeMask, start, end) : 0;
}

int CDiskClass::GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) {
    return m_open ? m_manager->GetSegmentList(session, list, first, last) : 0;
}

int CDiskClass::ReadVideoData(DWORD session, DWORD segment, int kind, DWORD position, BYTE* buffer,
                              DWORD size) {
    return m_open ? m_manager->ReadVideoData(session, segment, kind, position, buffer, size) : 0;
}

int CDiskClass::SeekVideoByTime(DWORD session, LONGLONG time, StoreSegment** entry, DWORD* position) {
    return m_open ? m_manager->SeekVideoByTime(session, time, entry, position) : 0;
}

int CDiskClass::CloseReadSession(DWORD session) {
    return m_open ? m_manager->CloseReadSession(session) : 0;
}

DWORD CDiskClass::OpenReadMetaSession(const StoreMetaQuery& query) {
    return m_open ? m_manager->OpenReadMetaSession(query) : 0;
}

int CDiskClass::GetMetaList(DWORD session, StoreMetaItem** list, int* more) {
    if (list)
        *list = nullptr;
    if (more)
        *more = 0;
    return m_open && list && more ? m_manager->GetMetaList(session, list, more) : 0;
}

int CDiskClass::CloseReadMetaSession(DWORD session) {
    return m_open ? m_manager->CloseReadMetaSession(session) : 0;
}
