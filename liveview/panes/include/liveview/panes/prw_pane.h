// CDlgPrwPane: one live-video pane. It shows one camera (device slot, channel) through its player,
// attached to the camera's stream connection row in the engine on the main stream, or on the sub
// stream while the pane is smaller than 400 x 300 and the device allows it. It places its video
// window (keeping the picture's ratio when asked), draws the overlay icons and the POS text on
// every picture, and takes the operator's clicks, drops and its button bar's commands.
//
// Pane numbers 0..63 belong to the main view's panel, 64..127 to the second monitor's; every pane is
// registered under its number in LiveApp().m_pPrwPane. All members are used on the UI thread; the
// player's draw callback reads the camera and POS state, which only changes while the player is
// detached and stopped (the player's stop waits for its last callback).
#pragma once

#include "liveview/panes/live_env.h"
#include "liveview/panes/preview_play.h"
#include "liveview/panes/preview_static.h"
#include "pos/pos_app.h"
#include "ui/small.h"

#include <atomic>

class CDlgZoomPrev;

// Draws a page into a client rectangle of dc as the overlays do: in the display's font, bold and
// colour (the colour table's entry FontColor), line under line from the top of the scaled region,
// transparent, without a background.
void DrawPosPage(HDC dc, const RECT& client, const POS_DISPLAY& display, const COLORREF* colours,
                 const std::string& page, bool wholeWhenEmpty, bool charWidthFromClient);

class CDlgPrwPane : public CDialog {
public:
    enum { IDD = 139, kPosTimer = 2, kMarkTimer = 3, kTopBar = 0 };
    // The PTZ pad's arrow icons (32 x 32) in drawing order: top-left, top, top-right, left, right,
    // bottom-left, bottom, bottom-right.
    static constexpr UINT kPtzArrows[8] = {958, 963, 961, 952, 959, 957, 951, 960};
    enum : UINT { WM_PANE_POSTIMER = WM_APP + 0x321 }; // POS thread -> pane: start the POS timer (source)

    CDlgPrwPane();
    ~CDlgPrwPane() override;

    // Creates the pane window as a child of `panel` with its pane number and registers it.
    BOOL CreatePane(CWnd* panel, int paneNo);

    // Video (results as the callers expect: 1 shown, 0 refused; StopPreview 0 stopped, -1 empty).
    int StartPreview(LONG device, LONG channel);
    int StopPreview(LONG device, LONG channel);
    int OpenPreview(LONG device, LONG channel);
    int OpenSound(LONG device, LONG channel);
    int CloseSound(LONG device, LONG channel);
    void SetTitle(const char* title);
    void GetVideoSize(LONG device, LONG* width, LONG* height);
    // The video window's rectangle in the pane for a picture of pw x ph (the fit of the keep-ratio
    // setting); a picture size of 0 falls back to the camera's resolution.
    static CRect FitVideo(int clientW, int clientH, int topBar, bool keepRatio, LONG pw, LONG ph);
    // The picture size of a camera's resolution code and video standard before a picture arrived.
    static void ResolutionSize(bool captureCard, BYTE code, bool lines480, LONG* width, LONG* height);
    static void CALLBACK DrawOverlay(LONG port, HDC dc, void* pane);

    // Interaction.
    void SetCurrentPane();
    // Takes a drop of an item value (the private drag format): the panel message it posts, 0 none.
    UINT DropItem(LONG item);
    void PlaceVideo();
    void SetManualRecord(BOOL on);
    void SetZoom(BOOL on);
    // Keeps the zoom window in the bottom-right corner of the pane's rectangle (panel coordinates).
    void PlaceZoom(const CRect& paneRect);
    void SetPtzMode(BOOL on);
    // The context menu's commands: two-way audio (2048), the camera on TV (2047), keep ratio (2081),
    // full screen (2049).
    void OnMenuCommand(UINT id);
    // Two-way audio with the pane's device on or off (asks before switching from another device).
    void ToggleTalk();
    // One 500 ms tick of the POS paging (timer 2).
    void PosTick();
    // The hook for PosSetTimerRequest: posts the pane its POS timer request.
    static void RequestPosTimer(int pane, LONG posId);

    bool IsShowing() const { return m_bShowing != 0; }
    // The camera the pane holds: the one it shows, or the one it waits for while that camera's stream
    // is not connected (a start refused for it, or its stream lost); -1 none.
    LONG HeldDevice() const { return m_bShowing ? m_nDevice : m_nHeldDevice; }
    // A camera's main stream started delivering (connected) or stopped: a pane waiting for the camera
    // starts it; a pane showing it stops and waits for it, its title kept.
    void OnCameraStream(LONG device, BOOL connected);
    // While the pane's console is hidden its live video is held: a clip that plays pauses, and a camera
    // the pane would start (a clip's end, its stream's notice) is only held. Let go, the pane starts
    // the camera it holds.
    void HoldLiveVideo(BOOL hold);
    // The editors of the context menu: the editors' right and a camera shown.
    bool CanEdit() const;
    // The camera may go on TV: the TV-wall right, a camera shown and a card with TV outputs.
    bool CanShowOnTv() const;
    bool IsZoomOn() const { return m_bZoomOn != 0; }
    bool IsManualRecording() const { return m_bManualRec != 0; }
    CPreviewPlay* Player() const { return m_pPreviewPlay; }
    CPreviewStatic& Video() { return m_video; }
    CDlgZoomPrev* Zoom() const { return m_pZoom; }
    IPaneButtonBar* Bar() const { return m_pBar; }
    // Opens an instant-playback file on a file port of the pane's player (taken when it has none);
    // the end of the file reaches the pane as a posted message. FALSE without a port or file.
    BOOL OpenClip(LPCSTR path);
    void SetBar(IPaneButtonBar* bar);
    CWnd* PanelWnd() const { return m_pPanel; }
    std::string PosPage() { return m_pos.pager.Page(); }
    bool PosTimerRunning() const { return m_bPosTimer != 0; }

    int m_nPaneNo = 0;
    int m_bSelected = 0;
    LONG m_nDevice = -1, m_nChannel = -1;
    LONG m_nHeldDevice = -1, m_nHeldChannel = -1; // the camera waited for (see HeldDevice)
    LONG m_nSlot = -1;
    LONG m_nRow = -1; // the connection row the slot belongs to
    int m_bShowing = 0;
    int m_bLiveHeld = 0; // see HoldLiveVideo
    int m_bSubStream = 1;
    // What the draw callback marks on the picture, refreshed on the UI thread: the camera shown
    // (bit 16), two-way audio with it (bit 17), its alarm bits (8-9) and, while it records, its
    // record type (0-7). The callback runs under the player's lock and so reads no slot.
    std::atomic<LONG> m_overlayMarks{0};
    void UpdateOverlayMarks();
    LONG m_nMonitor = -1;
    CString m_strTitle;
    int m_bZoomOn = 0;
    int m_bManualRec = 0;
    LONG m_nPosSource = -1;
    int m_bPosTimer = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonUp(UINT flags, CPoint p);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnEncChange(WPARAM, LPARAM);
    afx_msg LRESULT OnRatioChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnDropEx(WPARAM info, LPARAM);
    afx_msg LRESULT OnDrop(WPARAM info, LPARAM);
    afx_msg LRESULT OnDragLeave(WPARAM info, LPARAM);
    afx_msg LRESULT OnBarStop(WPARAM, LPARAM);
    afx_msg LRESULT OnBarRecord(WPARAM on, LPARAM);
    afx_msg LRESULT OnBarSnapshot(WPARAM, LPARAM);
    afx_msg LRESULT OnBarZoom(WPARAM on, LPARAM);
    afx_msg LRESULT OnZoomNotify(WPARAM end, LPARAM code);
    afx_msg LRESULT OnBarPtz(WPARAM on, LPARAM);
    afx_msg LRESULT OnPtzStart(WPARAM command, LPARAM);
    afx_msg LRESULT OnPtzStop(WPARAM command, LPARAM);
    afx_msg LRESULT OnPlayClip(WPARAM, LPARAM);
    afx_msg LRESULT OnClipResume(WPARAM, LPARAM);
    afx_msg LRESULT OnClipBack(WPARAM device, LPARAM channel);
    afx_msg LRESULT OnClipPause(WPARAM, LPARAM);
    afx_msg LRESULT OnClipLoop(WPARAM loop, LPARAM);
    afx_msg LRESULT OnClipStep(WPARAM, LPARAM);
    afx_msg LRESULT OnClipStepBack(WPARAM, LPARAM);
    afx_msg LRESULT OnClipEnd(WPARAM port, LPARAM);
    afx_msg LRESULT OnPosTimerRequest(WPARAM posId, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    LONG RowOf(LONG device) const;
    bool SubStreamAllowed(LONG device) const;
    void SelectMonitor(bool onlyWhenChanged);
    void CloseClip(bool notifyBar);
    void StopPosOverlay();
    void DrawPosText(HDC dc, const RECT& rc);
    void StopPanelCycle();
    void ResetZoomRegion();
    static int SwapReverse(int command);
    static void CALLBACK ClipFileEnd(LONG port, void* user);

    CPreviewPlay* m_pPreviewPlay = nullptr;
    CPreviewStatic m_video;
    IPaneButtonBar* m_pBar = nullptr;
    CWnd* m_pPanel = nullptr;
    CWndDropTarget m_drop;
    CDlgZoomPrev* m_pZoom = nullptr;
    CBrush m_black;
    // The overlay's pictures, loaded once by the constructor and only read by the draw callback:
    // the record marks (schedule, motion, manual, alarm or POS), the alarm marks (bit 0, bit 1),
    // the two-way audio mark and the PTZ pad's arrows (see kPtzArrows).
    CBitmap m_bmpRecord[4], m_bmpAlarm[2], m_bmpTalk;
    HICON m_ptzArrow[8] = {};
    PosPaneOverlay m_pos;
};

// The engine's camera-stream notice to the main window (wParam the device slot, lParam 1 when its
// main stream delivers, 0 when it stopped), forwarded to the live page.
constexpr UINT WM_CAMERA_STREAM = 0x4A6;
// The notice on the UI thread: every pane of both monitors follows it.
void PanesOnCameraStream(LONG device, BOOL connected);
