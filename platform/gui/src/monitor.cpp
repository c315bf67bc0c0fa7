/*
 * Answers the Win32 monitor queries from the list of rectangles that MonitorRects returns. A
 * handle encodes a position in that list, so it owns nothing and keeps its meaning only while the
 * order stays the same. The MonitorFrom functions reduce their input to one rectangle and share a
 * single selection routine, and GetMonitorInfo turns a handle back into an index.
 */
#include "internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace gui;

namespace {

// Monitor handles are their index plus one.
HMONITOR Handle(size_t index) {
    // The offset keeps index 0 distinct from a null handle, which means no monitor.
    return reinterpret_cast<HMONITOR>(index + 1);
}

long DistanceSquared(const RECT& r, POINT p) {
    // Right and bottom are exclusive, hence the + 1: for a span of 0 to 1920, x = 1919 gives 0 and
    // x = 1920 gives 1.
    const long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    const long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

HMONITOR Pick(const std::vector<RECT>& monitors, const RECT& area, DWORD flags) {
    long best = -1;
    size_t bestIndex = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT common;
        if (IntersectRect(&common, &monitors[i], &area)) {
            const long size = long(common.right - common.left) * (common.bottom - common.top);
            // Strict comparison keeps the earlier monitor when overlaps are equal.
            if (size > best) {
                best = size;
                bestIndex = i;
            }
        }
    }
    if (best >= 0) {
        return Handle(bestIndex);
    }
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        return Handle(0);
    }
    if (flags == MONITOR_DEFAULTTONEAREST) {
        const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
        size_t nearest = 0;
        for (size_t i = 1; i < monitors.size(); ++i) {
            if (DistanceSquared(monitors[i], centre) < DistanceSquared(monitors[nearest], centre)) {
                nearest = i;
            }
        }
        return Handle(nearest);
    }
    return nullptr;
}

} // namespace

BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
    if (proc == nullptr) {
        return FALSE;
    }
    const std::vector<RECT> monitors = MonitorRects();
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT area = monitors[i];
        // With a clip, the callback receives just the overlapping part.
        if (clip != nullptr && !IntersectRect(&area, &monitors[i], clip)) {
            continue;
        }
        if (!proc(Handle(i), nullptr, &area, data)) {
            break;
        }
    }
    return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    return rect == nullptr ? nullptr : Pick(MonitorRects(), *rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // An empty rectangle never intersects, so the point becomes a 1 by 1 area.
    const RECT r{point.x, point.y, point.x + 1, point.y + 1};
    return Pick(MonitorRects(), r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) {
        return flags == MONITOR_DEFAULTTONULL ? nullptr : Handle(0);
    }
    if (IsRectEmpty(&r)) {
        r.right = r.left + 1;
        r.bottom = r.top + 1;
    }
    return Pick(MonitorRects(), r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    const std::vector<RECT> monitors = MonitorRects();
    const size_t index = reinterpret_cast<size_t>(monitor);
    if (info == nullptr || index == 0 || index > monitors.size()) {
        return FALSE;
    }
    info->rcMonitor = monitors[index - 1];
    info->rcWork = monitors[index - 1];
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    // The caller's cbSize tells which structure was passed; szDevice lies past the end of a plain
    // MONITORINFO.
    if (info->cbSize >= sizeof(MONITORINFOEX)) {
        std::snprintf(static_cast<MONITORINFOEX*>(info)->szDevice, CCHDEVICENAME, "\\\\.\\DISPLAY%zu", index);
    }
    return TRUE;
}
