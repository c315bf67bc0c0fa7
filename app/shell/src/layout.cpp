/*
 * Counts the PC's monitors through a system callback and brings a window layout record into range.
 * Both functions change the caller's object in place and report no failure.
 */
#include "shell/layout.h"

#include "gui/user.h"

namespace {
BOOL CALLBACK CountMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* self = reinterpret_cast<ShellMonitors*>(data);
    ++self->count;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfo(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY)) {
        const LONG w = info.rcMonitor.right - info.rcMonitor.left;
        const LONG h = info.rcMonitor.bottom - info.rcMonitor.top;
        // Cross-multiplied to stay in whole numbers: 1920x1080 gives 5760 against 4320, wide;
        // 1280x1024 gives 3840 against 4096, not wide.
        self->primaryWide = h > 0 && w * 3 > h * 4;
    }
    return TRUE;
}
} // namespace

void ShellMonitors::Enumerate() {
    count = 0;
    primaryWide = FALSE;
    EnumDisplayMonitors(nullptr, nullptr, &CountMonitor, reinterpret_cast<LPARAM>(this));
    if (count < 1)
        count = 1;
}

void ClampLayout(LastConfigRecord* layout) {
    if (layout->OpenWindowCount < 0)
        layout->OpenWindowCount = 0;
    if (layout->OpenWindowCount > 6)
        layout->OpenWindowCount = 6;
    for (LONG& kind : layout->TabOrder)
        if (kind < 0 || kind > 4)
            kind = 0;
    // The main console is always docked, as the first tab.
    bool console = false;
    for (int i = 0; i < layout->OpenWindowCount; ++i)
        console = console || layout->TabOrder[i] == 0;
    if (!console) {
        // Moves from the back so that no kind is overwritten; a sixth tab drops out. Order 2, 3
        // with count 2 becomes 0, 2, 3 with count 3.
        for (int i = 5; i > 0; --i)
            layout->TabOrder[i] = layout->TabOrder[i - 1];
        layout->TabOrder[0] = 0;
        if (layout->OpenWindowCount < 6)
            ++layout->OpenWindowCount;
    }
    for (LONG& camera : layout->CameraWnd)
        if (camera < -1 || camera > 63)
            camera = -1;
}
