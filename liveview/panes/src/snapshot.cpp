/*
 * Saves a still picture of a camera that a pane is already playing. TakeCameraSnapshot looks
 * through the panes for the wanted device and channel, builds a file name from the camera name,
 * local time and tick count, and hands it to that pane's player. SnapshotNamePart replaces
 * characters that a file name cannot hold before SnapshotPath joins the parts.
 */
#include "liveview/panes/snapshot.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/panes/prw_pane.h"

#include <cstdio>
#include <cstring>

std::string SnapshotNamePart(const char* cameraName) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(cameraName ? cameraName : "");
    const size_t length = cameraName ? strnlen(cameraName, 31) : 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = p[i];
        if (c >= 0x81 && c <= 0xFE && i + 1 < length && p[i + 1] >= 0x40 && p[i + 1] != 0x7F) {
            // A GBK character: its trail byte may look like a separator but is not one.
            out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(p[++i]));
            continue;
        }
        // A lead byte cut off from its trail byte by the 31-byte limit also ends up here and
        // becomes an underscore.
        const bool bad = c < 0x20 || c == 0x7F || c >= 0x80 || std::strchr("\\/:*?\"<>|", c) != nullptr;
        out.push_back(bad ? '_' : static_cast<char>(c));
    }
    size_t dots = 0;
    while (dots < out.size() && (out[dots] == '.' || out[dots] == ' '))
        ++dots;
    out.erase(0, dots);
    return out.empty() ? std::string("camera") : out;
}

std::string SnapshotPath(const char* folder, const char* cameraName, const SYSTEMTIME& t, DWORD tick,
                         bool bmp) {
    char name[96];
    // The tick count helps tell apart shots taken within the same second.
    std::snprintf(name, sizeof name, "_%04d%02d%02d_%02d%02d%02d(%lu).%s", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, static_cast<unsigned long>(tick), bmp ? "bmp" : "jpg");
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + SnapshotNamePart(cameraName) + name;
}

BOOL TakeCameraSnapshot(LONG device, LONG channel, const char* folder, bool bmp, std::string* path) {
    if (device < 0 || device >= MAX_DEV_SLOTS || !folder)
        return 0;
    for (CDlgPrwPane* pane : LiveApp().m_pPrwPane) {
        if (!pane || pane->m_nDevice != device || pane->m_nChannel != channel || !pane->Player())
            continue;
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::string file =
            SnapshotPath(folder, ConfigOwner().Device(device).Camera.CameraName, now, GetTickCount(), bmp);
        // Set before the capture, so the caller gets the path even when the capture fails; it
        // stays untouched if no pane matches.
        if (path)
            *path = file;
        return pane->Player()->CaptureNew(file.c_str(), bmp);
    }
    return 0;
}
