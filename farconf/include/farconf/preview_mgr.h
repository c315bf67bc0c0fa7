// CCfgPreviewMgr: the live previews of a session's cameras. A camera's main stream comes through the
// device SDK on the host's login handle and is played by a player port into the caller's window;
// the caller's draw function paints over every frame shown, on the player's thread.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"

#include <map>
#include <memory>

namespace farconf {

// The draw-function form of the device SDK: real-play handle, the frame's device context, the
// caller's value (pointer-wide, so that it can name the caller's window object).
typedef void (*CfgDrawFunc)(LONG handle, HDC dc, DWORD_PTR user);

class CCfgPreviewMgr {
public:
    CCfgPreviewMgr(LONG loginId, BYTE startChan);
    // Stops every preview still running: no stream or draw call outlives the manager.
    ~CCfgPreviewMgr();
    CCfgPreviewMgr(const CCfgPreviewMgr&) = delete;
    CCfgPreviewMgr& operator=(const CCfgPreviewMgr&) = delete;

    // Plays the camera (device channel = first channel + camera) into the window. A preview the
    // camera already has is stopped first. False without a login, window or stream.
    bool StartPreview(int camera, HWND window, CfgDrawFunc draw, DWORD_PTR user);
    // Stops the camera's preview: no draw call comes once it returns. False when none runs.
    bool StopPreview(int camera);
    // Moves the camera's picture to the display device of a monitor (numbers of CMonitorMgr).
    bool SetPreviewMonitor(int camera, int monitor);

    bool IsPreviewing(int camera) const { return m_mapPlay.count(camera) != 0; }
    // Frames drawn so far for the camera's preview (0 when none runs).
    long FramesShown(int camera) const;

    struct Play;

private:
    LONG m_lLoginID;
    BYTE m_byStartChan;
    std::map<int, std::shared_ptr<Play>> m_mapPlay;
};

} // namespace farconf
