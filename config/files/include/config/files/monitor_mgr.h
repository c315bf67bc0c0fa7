// CMonitorMgr: the table of the monitors attached to the PC. Video windows ask it for the number of
// the monitor that shows them (handed to Reelix_SetDDrawDevice), the split-mode picker whether a
// monitor is wider than 4:3, the main frame how many monitors there are.
#pragma once

#include "platform/gui/user.h"
#include "platform/win32/win32.h"

#include <map>

struct MonitorInfo {
    LONG number = -1; // 1 for the primary monitor, 2, 3 ... for the others in enumeration order
    DWORD flags = 0;  // MONITORINFOF_PRIMARY
    HMONITOR monitor = nullptr;
    LONG left = 0, top = 0, right = 0, bottom = 0; // virtual-screen coordinates
    LONG wide = 0;                                 // 1 when height / width < 0.75
};

class CMonitorMgr {
public:
    // Sets up the player library's display devices and enumerates the monitors.
    CMonitorMgr();
    // Releases the player library's display devices.
    ~CMonitorMgr();
    CMonitorMgr(const CMonitorMgr&) = delete;
    CMonitorMgr& operator=(const CMonitorMgr&) = delete;

    // Rebuilds the table from the desktop's monitors.
    void Enumerate();
    // The monitor's number, or -1 (null handle, or not there even after enumerating again). A handle
    // missing from the table (a monitor added or rearranged) sets up the display devices again and
    // enumerates once more.
    LONG GetMonitorNo(HMONITOR monitor);
    // 1 when the monitor is wider than 4:3; 0 for a null or unknown handle.
    LONG IsWideMonitor(HMONITOR monitor);
    LONG GetMonitorCount() const { return m_nCount; }
    LONG IsPrimaryWide() const { return m_bPrimaryWide; }

    // One step of the enumeration: counts the monitor and enters it under its handle. The primary
    // monitor is number 1 and the others are numbered 2, 3 ... in the order they are reported, so
    // that every monitor has a number of its own whatever the order. Called by Enumerate.
    void AddMonitor(HMONITOR monitor, const MONITORINFO& info);
    // Empties the table; Enumerate starts with it.
    void Clear();

private:
    LONG m_nCount = 0;
    LONG m_nNextSecondary = 2;
    std::map<HMONITOR, MonitorInfo> m_Monitors;
    CRITICAL_SECTION m_Lock{};
    LONG m_bPrimaryWide = 0;
};
