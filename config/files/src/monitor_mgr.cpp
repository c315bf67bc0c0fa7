/*
 * Numbers the attached monitors and notes which are wide, in a map keyed by monitor handle.
 * Enumerate empties the map and refills it through OnMonitor and AddMonitor, all under one lock
 * that the same thread takes again at each level, which a critical section allows. Looking up the
 * number of an unknown handle enumerates afresh; the wide query does not.
 */
#include "config/files/monitor_mgr.h"

#include "core/lock.h"
#include "sdk/reelctl/reelctl.h"

namespace {

BOOL CALLBACK OnMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFOEX info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info))
        reinterpret_cast<CMonitorMgr*>(data)->AddMonitor(monitor, info);
    return TRUE;
}

} // namespace

// The critical section must exist before Enumerate, which enters it.
CMonitorMgr::CMonitorMgr() {
    InitializeCriticalSection(&m_Lock);
    Reelix_InitDDrawDevice();
    Enumerate();
}

CMonitorMgr::~CMonitorMgr() {
    Reelix_ReleaseDDrawDevice();
    DeleteCriticalSection(&m_Lock);
}

void CMonitorMgr::Clear() {
    AutoLock lock(&m_Lock);
    m_Monitors.clear();
    m_nCount = 0;
    m_nNextSecondary = 2;
}

void CMonitorMgr::Enumerate() {
    AutoLock lock(&m_Lock);
    Clear();
    EnumDisplayMonitors(nullptr, nullptr, OnMonitor, reinterpret_cast<LPARAM>(this));
}

void CMonitorMgr::AddMonitor(HMONITOR monitor, const MONITORINFO& info) {
    AutoLock lock(&m_Lock);
    ++m_nCount;
    MonitorInfo entry;
    entry.flags = info.dwFlags;
    entry.monitor = monitor;
    entry.left = info.rcMonitor.left;
    entry.top = info.rcMonitor.top;
    entry.right = info.rcMonitor.right;
    entry.bottom = info.rcMonitor.bottom;
    const double width = entry.right - entry.left;
    const double height = entry.bottom - entry.top;
    // Wide means flatter than 4:3: 1920x1080 gives 0.5625 and counts, 1024x768 gives exactly 0.75
    // and does not. The width test prevents a division by zero.
    entry.wide = width > 0 && height / width < 0.75 ? 1 : 0;
    if (entry.flags == MONITORINFOF_PRIMARY) {
        entry.number = 1;
        m_bPrimaryWide = entry.wide;
    } else {
        entry.number = m_nNextSecondary++;
    }
    m_Monitors[monitor] = entry;
}

LONG CMonitorMgr::GetMonitorNo(HMONITOR monitor) {
    if (!monitor)
        return -1;
    AutoLock lock(&m_Lock);
    auto it = m_Monitors.find(monitor);
    // A new enumeration can give secondary monitors other numbers, so earlier results may no
    // longer hold.
    if (it == m_Monitors.end()) {
        Reelix_ReleaseDDrawDevice();
        Reelix_InitDDrawDevice();
        Enumerate();
        it = m_Monitors.find(monitor);
    }
    return it == m_Monitors.end() ? -1 : it->second.number;
}

LONG CMonitorMgr::IsWideMonitor(HMONITOR monitor) {
    if (!monitor)
        return 0;
    AutoLock lock(&m_Lock);
    auto it = m_Monitors.find(monitor);
    return it == m_Monitors.end() ? 0 : it->second.wide;
}
