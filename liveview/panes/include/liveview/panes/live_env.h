// What the live view's panes and panels use of the rest of the program, in one place:
//
// - LiveViewApp (`LiveApp()`): the live-view members of the application object — the pane table,
//   the current pane, the view flags, the current user's rights per device slot, the cycling
//   settings and the windows that panes post to. The application (or a test) fills it; panes and
//   panels read and write it on the UI thread.
// - ILiveEngine (`LiveEngine()`): the engine operations a pane calls (stream fan-out, key frames,
//   manual recording, PTZ, record type, system log). By default they go to theApp.m_sys; tests put
//   a recording double in their place with SetLiveEngine.
// - IPaneButtonBar: the pane's button bar as the pane and the panel drive it. The bar's window is a
//   child of the panel; the panel's factory (SetPaneBarFactory) makes one per pane, none by default.
#pragma once

#include "platform/mfc/mfc.h"

#include "core/records.h"
#include "engine/neighbours.h"
#include "liveview/panes/device_talk.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CDlgPrwPane;

// Window messages of the live view (decimal as the panes and panels use them).
enum : UINT {
    WM_PANEL_SELMARK = 1137,    // pane -> panel (sent): selected mark (mark, pane number)
    WM_PANEL_FULLSIZE = 1139,   // pane -> panel: full size on or off (0, pane 0..63)
    WM_PANEL_LAYOUT = 1140,     // page -> panel: select layout (0, layout 0..44)
    WM_PANEL_GROUP = 1141,      // pane -> panel: show a group or cycle all (0, item value)
    WM_PANEL_GROUPCYCLE = 1142, // pane -> panel: start group cycling (0, item value)
    WM_MAIN_CYCLESTATE = 1148,  // panel -> main frame: cycling state changed (0, second-monitor flag)
    WM_MAIN_PREVIEWS = 1425,    // main console -> main frame: it was shown (1) or hidden (0)
    WM_PANE_CARDRESTART = 1164, // main frame -> pane: restart the card preview
    WM_PANE_STOP = 1525,        // bar -> pane: stop
    WM_PANE_MANUALREC = 1526,   // bar -> pane: manual record (on)
    WM_PANE_SNAPSHOT = 1527,    // bar -> pane -> main frame: snapshot (device, channel)
    WM_PANE_ZOOM = 1528,        // bar -> pane: digital zoom (on)
    WM_PANE_PLAYCLIP = 1529,    // bar -> pane: play the instant-playback file
    WM_PANE_PTZMODE = 1530,     // bar -> pane: PTZ mode (on)
    WM_PANE_PTZSTART = 1554,    // video window -> pane: PTZ move start (command)
    WM_PANE_PTZSTOP = 1555,     // video window -> pane: PTZ move stop (command)
    WM_PTZPANEL_STOPRUN = 1556, // pane -> PTZ panel: stop auto scan 1, cruise 2, track 3
    WM_PANE_RATIO = 1557,       // keep-ratio setting changed
    WM_PANE_CLIPRESUME = 1625,  // bar -> pane: play the file
    WM_PANE_CLIPBACK = 1626,    // bar -> pane: back to live (device, channel)
    WM_PANE_CLIPPAUSE = 1627,
    WM_PANE_CLIPLOOP = 1628, // (loop)
    WM_PANE_CLIPSTEP = 1629,
    WM_PANE_CLIPSTEPBACK = 1630,
    WM_BAR_FIRSTROW = 1631,     // pane -> bar: back to the first row
    WM_PANE_CLIPEND = 1632,     // player -> pane: the clip played to its end (file port)
    WM_BAR_CLIPEND = 1633,      // pane -> bar: the clip ended without loop, back to live
    WM_PANEL_ANALOG = 1680,     // pane -> panel: show the analog-channel branch
    WM_PANEL_IP = 1681,         // pane -> panel: show the IP-channel branch
    WM_PANEL_CAMERA = 1682,     // pane -> panel: show a camera in a pane (pane number, item value)
    WM_PANE_ENCCHANGE = 1683,   // player -> pane: picture format changed
    WM_PANE_ZOOMNOTIFY = 2034,  // zoom window -> pane: zoom changed (0) or ended (1)
    WM_PANEL_TOFIRST = 3043,    // move a camera into the first pane (device, pane)
    WM_VIDEO_SEARCHING = 9999,  // bar -> video window: searching text on or off
    WM_PAGE_CURPANE = 10454,    // pane -> page: select the camera in the tree (device, card flag)
    WM_MAIN_FULLSCREEN = 10455, // -> main frame: toggle full screen
    WM_PARAMDLG_FOLLOW = 1134,  // pane -> image-parameter panel: follow camera (device, channel)
    WM_PANE_PTZCURRENT = 1135,  // pane -> PTZ panel: update its buttons for the camera (device, channel)
};

enum { LIVE_PANES = 128, PANEL_PANES = 64 };

// Camera item values: kind << 24 | extra << 16 | device slot << 8 | channel.
enum : LONG {
    ITEM_ALL_GROUPS = 11,
    ITEM_GROUP_ROOT = 12,
    ITEM_GROUP = 13,
    ITEM_VIEW = 14,
    ITEM_CAMERA = 16,
    ITEM_ANALOG_BRANCH = 18,
    ITEM_IP_BRANCH = 19,
};
inline LONG MakeCameraItem(LONG kind, LONG extra, LONG device, LONG channel) {
    return static_cast<LONG>((static_cast<DWORD>(kind & 0xFF) << 24) | ((extra & 0xFF) << 16) |
                             ((device & 0xFF) << 8) | (channel & 0xFF));
}

// Drags between the live view's windows carry the item value in this private format only (4 bytes,
// the value in host order); text dropped from elsewhere is not taken.
enum : CLIPFORMAT { CF_TAVO_CAMERA_ITEM = 0x0221 };
// Puts the item value on a drag source (the camera tree's side).
void OfferCameraItem(COleDataSource* source, LONG item);
// The item value of dropped data: false when the data is not in the private format.
bool ReadCameraItem(const COleDataObject* data, LONG* item);

// The live-view members of the application object.
struct LiveViewApp {
    CDlgPrwPane* m_pPrwPane[LIVE_PANES]{}; // 0..63 main view, 64..127 second monitor
    LONG m_nCurPane = 0;
    std::atomic<BOOL> m_bPreviewSound{FALSE}; // the current pane's sound is on
    BOOL m_bKeepRatio = FALSE;
    BOOL m_bFullScreen = FALSE;
    std::atomic<BOOL> m_bManualRecordAll{FALSE}; // the tool strip records every camera by hand
    BOOL m_bInitialised = TRUE;                  // panes ignore size, show and card messages before it
    std::atomic<BOOL> m_bExiting{FALSE};         // windows skip layout, timers and moves
    BOOL m_bLocked = FALSE;                      // the screen lock: keys and clicks are swallowed
    BOOL m_bNetDown = FALSE;                     // no key frames are asked for while set
    LONG m_nCycleSeconds = 5;                    // camera cycling interval
    LONG m_nSavedLayout[2] = {1, 1};             // main view, second view
    LONG m_nPtzSpeed = 4;                        // speed chosen in the PTZ panel, 1..7
    // The current user's rights per device slot, and the editors' right (rights table entry 134).
    BYTE m_LiveRight[64]{};
    BYTE m_RecSnapRight[64]{};
    BYTE m_PtzRight[64]{};
    BOOL m_bEditorRight = FALSE;
    // The area and OSD position editors of the pane's context menu (unset: not offered). Each is
    // modal over the pane's device and stores what the operator changed itself.
    INT_PTR (*m_pfnAreaEditor)(CWnd* parent, LONG device, BOOL shelter) = nullptr;
    INT_PTR (*m_pfnOsdEditor)(CWnd* parent, LONG device) = nullptr;
    char m_CurUser[32]{};
    // Two-way audio state. (Which camera is on the TV output is the TV wall's, g_TVOutHolders.)
    BOOL m_bTalkOn = FALSE;
    LONG m_nTalkDevice = -1;
    LONG m_lTalkHandle = -1;
    // The talk through the sound card, made at the first talk. Its start gives m_lTalkHandle.
    std::unique_ptr<CDeviceTalk> m_pTalk;
    // Starts a talk with the device of the login (the SDK's talk handle, -1 refused); ends the one
    // running and clears the talk state.
    LONG StartTalk(LONG login);
    void StopTalk();
    BOOL m_bTvOutRight = FALSE; // the TV-wall right: the pane menu puts a camera on TV
    // Windows the panes post to; null while they do not exist.
    HWND m_hMainWnd = nullptr;
    HWND m_hPage = nullptr;       // live-view page (10454)
    HWND m_hPtzPanel = nullptr;   // PTZ control panel (1556)
    HWND m_hParamPanel = nullptr; // image-parameter panel (1134)
    // PTZ cursors by command number 21..30 (null: the arrow stays).
    HCURSOR m_hPtzCursor[31]{};
    // The 16 POS text colours.
    COLORREF m_PosColors[16] = {RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255), RGB(0, 0, 0),
                                RGB(128, 128, 128), RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(0, 0, 128),
                                RGB(128, 128, 0),   RGB(0, 128, 128), RGB(128, 0, 128), RGB(192, 192, 192)};
    // The page's branches and camera queue (Part of the page; empty until it registers them).
    std::function<std::vector<LONG>()> analogBranch; // item values of the analog-channel branch
    std::function<std::vector<LONG>()> ipBranch;     // item values of the IP-channel branch
    std::function<LONG()> popQueuedCamera;           // next queued device slot, -1 none
    // The operator's answer to a question (IDYES/IDOK/IDNO/IDCANCEL); unset: the message box.
    std::function<int(const CString& text, UINT style)> ask;
    int Ask(const CString& text, UINT style) const;
    // The number of a monitor (the player's display device; 1 the primary), -1 unknown. Unset: 1.
    std::function<LONG(HMONITOR)> monitorNumber;

    // The services the live view's widgets call (engine, store, rights, dialogs; see
    // livewidgets/liveapp.h): null until the application sets them, which leaves harmless defaults.
    class CLiveServices* m_pServices = nullptr;
    // The instant playback clips; empty: "_InstancePlay Files_" in the program folder.
    CString m_strClipFolder;

    // Device slot d may be shown: in use, not disabled and watchable by the current user.
    bool MayWatch(LONG device) const;
};
LiveViewApp& LiveApp();

// The engine's operations that panes and panels call.
class ILiveEngine {
public:
    virtual ~ILiveEngine() = default;
    virtual int GetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length);
    virtual int AddPreviewPort(LONG row, IStreamSink* player, LONG sub);
    virtual int RemovePreviewPort(LONG row, LONG slot);
    virtual void SetConnPortSlot(LONG row, LONG slot, LONG sub);
    virtual int MakeKeyFrame(LONG row);
    virtual int SetConnRecord(LONG row, LONG type, BOOL on);
    virtual void PTZControl(LONG row, LONG command, LONG stop, LONG speed);
    virtual LONG GetRecordType(LONG recordNode);
    virtual LONG IsManualRecording(LONG recordNode);
    virtual void AddLog(LONG minorType, LONG device, LONG channel);
};
ILiveEngine& LiveEngine();
// Replaces the engine (null: back to theApp.m_sys).
void SetLiveEngine(ILiveEngine* engine);

// The pane's button bar as panes and panels drive it. Its window is a child of the panel.
class IPaneButtonBar {
public:
    virtual ~IPaneButtonBar() = default;
    virtual CWnd* BarWnd() = 0;
    virtual void SetPaneNumber(int pane) = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual void SetCamera(LONG device, LONG channel) = 0;
    virtual void UpdateButtons(BOOL showing) = 0;
    virtual void EnablePtzButton(BOOL enable) = 0;
    virtual void EnableRecSnapButtons(BOOL enable) = 0;
    virtual void DisablePtz(BOOL disable) = 0;
    // Record button faces: recording 740; not recording 742 with 741.
    virtual void SetRecordFace(BOOL recording) = 0;
    // Zoom button faces back to 737 and 736.
    virtual void ResetZoomFace() = 0;
    // An instant-playback file is being prepared, or is open.
    virtual BOOL IsExtracting() = 0;
    virtual BOOL IsClipOpen() = 0;
    virtual void CancelExtract() = 0;
    // The temporary file of the instant playback ("" none); ClearClipFile forgets it.
    virtual const char* ClipFile() = 0;
    virtual void ClearClipFile() = 0;
    // A clip that plays is paused, as the bar's pause button does.
    virtual void PauseClip() = 0;
};
// Makes the button bar of a pane, its window a child of `panel`; null for none.
using PaneBarFactory = std::function<IPaneButtonBar*(CWnd* panel)>;
void SetPaneBarFactory(PaneBarFactory factory);
IPaneButtonBar* MakePaneBar(CWnd* panel);
