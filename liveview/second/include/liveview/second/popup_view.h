// The alarm pop-up video: a window of 16 video cells (CDlgPopViewVideo) in one of seven split
// layouts that plays live video of the cameras named by an alarm's pop-up linkage, each cell with an
// overlay naming the alarm source and type. Alarms that find no free cell wait in arrival order and
// come up with the next-alarm or next-page commands, or every 10 seconds with automatic switching.
//
// The engine posts WM_POPUP_ALARM to the main window (wparam: source number in bits 0-15, alarm kind
// in bits 16-23; lparam: four camera bytes, 0xFF none); the main frame hands it on with
// ShowPopupAlarm. Everything runs on the UI thread except the overlay, which the player calls on
// its own thread and which reads only the cell's alarm fields and texts.
#pragma once

#include "liveview/panes/preview_play.h"
#include "liveview/panes/split_layout.h"
#include "ui/dlgui.h"

#include <atomic>
#include <deque>
#include <mutex>

enum : UINT {
    IDD_POPUPVIEW = 874,
    IDD_POPVIEWVIDEO = 1118,
    IDC_POPUP_AREA = 1669,
    WM_POPUP_ALARM = 3040,
    WM_POPUP_CELLSELECT = 1137,
    WM_POPUP_CELLFULL = 1139,
    WM_POPUP_LAYOUT = 10474,
    WM_POPUP_NEXTALARM = 10475,
    WM_POPUP_NEXTPAGE = 10477,
    ID_POPUP_LAYOUT_FIRST = 61441, // 61441..61447
    ID_POPUP_NEXTALARM = 61448,
    ID_POPUP_NEXTPAGE = 61449,
    ID_POPUP_CLOSECELL = 61456,
    ID_POPUP_AUTOSWITCH = 61457,
};

// The alarm record a cell shows: source (alarm-input index for kind 1, device slot for 2..4), kind.
struct PopupAlarm {
    LONG source = -1;
    LONG kind = -1;
};
// The pop-up message's wparam for an alarm, and back.
WPARAM PopupAlarmParam(LONG source, LONG kind);
PopupAlarm PopupAlarmOfParam(WPARAM wparam);
// The layout index of a layout-menu command 61441..61447, -1 for another.
LONG PopupLayoutOfCommand(UINT command);
// The largest centred 4:3 rectangle in a client area of cx x cy.
CRect PopupVideoArea(int cx, int cy);

class CDlgPopupView;

class CDlgPopViewVideo : public CDialog {
public:
    CDlgPopViewVideo();
    ~CDlgPopViewVideo() override;

    BOOL CreateCell(CDlgPopupView* popup, int index);
    // 1 when the camera is shown; 0 refused.
    int StartPlay(LONG device, LONG channel);
    // 0 stopped; -1 when the cell was not playing.
    int StopPlay(LONG device, LONG channel);
    // The overlay's two lines ("source:name", "type:text"); empty for an unknown kind.
    void OverlayLines(CString* first, CString* second) const;
    static void CALLBACK DrawOverlay(LONG port, HDC dc, void* cell);
    // The cell's right-click menu ended with `command` (0: dismissed).
    void OnMenuCommand(UINT command);
    // Points the monitor's display device at the cell's port when the monitor changed.
    void FollowMonitor();

    bool IsPlaying() const { return m_bPlaying != 0; }
    CPreviewPlay* Player() const { return m_pPreviewPlay; }

    int m_nIndex = 0;
    int m_bSelected = 0;
    LONG m_nDevice = -1, m_nChannel = -1;
    int m_bPlaying = 0;
    LONG m_nPort = -1; // the engine's preview slot
    LONG m_nRow = -1;  // the connection row that slot belongs to
    LONG m_bSubStream = 0;
    LONG m_nMonitor = -1;
    std::atomic<LONG> m_nAlarmSource{-1}, m_nAlarmKind{-1};
    CString m_strSource, m_strType, m_strKinds[4];

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

private:
    CPreviewPlay* m_pPreviewPlay = nullptr;
    CDlgPopupView* m_pPopup = nullptr;
};

class CDlgPopupView : public CDlgUI {
public:
    enum { kCells = 16, kCountdownTimer = 7, kCountdownSeconds = 10 };

    explicit CDlgPopupView(CWnd* parent = nullptr);
    ~CDlgPopupView() override;

    // 1 when the alarm took a free cell or waits; 0 when it only updated a cell or a waiting record,
    // or was refused (camera out of range, not watchable).
    int AddAlarm(const PopupAlarm& alarm, LONG camera);
    // The oldest waiting alarm's camera (its record in *alarm), -1 when none waits.
    LONG TakePending(PopupAlarm* alarm);
    size_t PendingCount();
    void SetAutoSwitch(BOOL on);
    // One second of the countdown timer.
    void CountdownTick();
    void ArrangeCells(BOOL enlarged, LONG cell);
    // Message handlers, public for the cells and the main frame.
    afx_msg LRESULT OnPopupAlarm(WPARAM source, LPARAM cameras);
    afx_msg LRESULT OnCellSelect(WPARAM cell, LPARAM);
    afx_msg LRESULT OnCellFull(WPARAM cell, LPARAM);
    afx_msg LRESULT OnLayoutCommand(WPARAM command, LPARAM);
    afx_msg LRESULT OnNextAlarm(WPARAM cell, LPARAM);
    afx_msg LRESULT OnNextPage(WPARAM, LPARAM);
    // The operator closes the window: the pending alarms are dropped and the cells stopped.
    void ClosePopup();

    CDlgPopViewVideo& Cell(int i) { return m_cells[i]; }
    LONG LayoutIndex() const { return m_nLayout; }
    LONG CellCount() const { return m_nCells; }
    LONG Countdown() const { return m_nCountdown; }
    BOOL AutoSwitch() const { return m_bAutoSwitch; }
    LONG SelectedCell() const { return m_nSelected; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void ShowInCell(int i, LONG camera, const PopupAlarm& alarm);
    void StopCell(int i);
    void StopAllCells();

    struct Waiting {
        LONG camera;
        PopupAlarm alarm;
    };
    std::deque<Waiting> m_pending; // arrival order
    std::recursive_mutex m_lock;
    CDlgPopViewVideo m_cells[kCells];
    CSplitLayout m_layout;
    LONG m_nLayout = 1;
    LONG m_nCells = 0;
    LONG m_nSelected = 0;
    BOOL m_bEnlarged = FALSE;
    LONG m_nEnlarged = -1;
    BOOL m_bAutoSwitch = FALSE;
    LONG m_nTimer = -1;
    LONG m_nCountdown = kCountdownSeconds;
    BOOL m_bSized = FALSE;
    CBrush m_brBk;
};

// The process-wide pop-up-open flag: set while the pop-up was shown and not closed by the operator.
std::atomic<BOOL>& PopupOpenFlag();
// What the main frame does with the engine's pop-up alarm: hands it to the pop-up and shows the
// window (setting the open flag) when it was hidden; nothing when the operator may watch none of
// the alarm's cameras.
void ShowPopupAlarm(CDlgPopupView* popup, WPARAM wparam, LPARAM lparam);
