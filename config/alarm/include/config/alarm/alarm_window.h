// CDlgAlarm: the operator's live alarm list. The main frame docks it as a 28-pixel bar above its
// status bar: the bar shows the latest alarm and flashes its sign when one arrives while the
// window is closed; a click slides it open upward over the list, and it closes again once the
// pointer has left it (unless the keep-open button is pressed). A double click on a row asks the
// main window (message 0xBE2) to play the row's recorded cameras back from before the alarm; the
// request waits in m_u64AlarmPlayChans and m_tAlarmPlayTime.
//
// The main frame creates it after its status bar, re-posts the engine's alarm begins (0x480,
// lParam = the alarm key) to it and sets m_rcBar (and m_rcOpen while it is empty) on every move or
// resize before moving it there.
#pragma once

#include "config/alarm/alarm_message.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/dragtrees.h"

#include <ctime>
#include <mutex>

class CSkinScrollWnd;

class CDlgAlarm : public CDialog {
public:
    enum {
        IDD = 202,
        IDC_LIST = 1027,
        IDC_AUTOHIDE = 1609,
        IDC_CLEAR = 1754,
        WM_ALARM_BEGIN = 0x480,
        WM_ALARM_END = 0x481,
        WM_ALARM_PLAYBACK = 0xBE2,
        kBarHeight = 28,
        kMaxRows = 300,
    };
    CDlgAlarm();
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

    // One row at the top for an alarm that names an existing source (others are dropped), the
    // oldest row removed past 300; `now` is the time shown. TRUE when a row was added.
    BOOL AddAlarm(DWORD key, time_t now);
    // Opens the window (as a click on the bar does) or slides it closed.
    void OpenList();
    int RowCount() { return m_listAlarm.m_hWnd ? m_listAlarm.GetItemCount() : 0; }

    CRedListCtrl m_listAlarm;
    CRect m_rcBar, m_rcOpen;
    BOOL m_bKeepOpen = FALSE;
    BOOL m_bFlash = FALSE;
    CString m_strLastAlarm;
    // The playback request of the last double click.
    ULONGLONG m_u64AlarmPlayChans = 0;
    time_t m_tAlarmPlayTime = 0;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnBtnAutoHide();
    afx_msg void OnBtnClear();
    afx_msg void OnDblclkAlarmList(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnAlarmBegin(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAlarmEnd(WPARAM, LPARAM) { return 0; }
    afx_msg LRESULT OnMouseHover(WPARAM, LPARAM);
    afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void InitBar();
    void DrawBar(CDC* dc);
    void UpdateLastAlarm();
    void MoveTo(const CRect& rect);
    void UpdateTimers();

    CImageList m_imgAlarm;
    CWnd* m_pListFrame = nullptr;
    CButtonST m_btnAutoHide, m_btnClear;
    CRect m_rcSlide, m_rcTrack;
    BOOL m_bOpening = FALSE, m_bClosing = FALSE, m_bResizing = FALSE;
    int m_nMouseMode = 20;
    BOOL m_bFirstOpen = TRUE;
    BOOL m_bOpenedByClick = FALSE;
    BOOL m_bLeavePending = FALSE;
    bool m_bSlideTimer = false, m_bPointerTimer = false; // which of the two timers is set
    int m_nFlashFrame = 0;
    CRect m_rcFlashIcon{10, 4, 40, 24};
    CBitmap m_bmpBar;
    CBitmap m_bmpFlash[2];
    CFont m_fontBar;
    std::mutex m_csAlarmList;
};

// The alarm centre settings page: a skinned page without controls (template 1116) that draws
// nothing over its base. No window of the program creates it.
class CDlgAlarmCenterCfg : public CDlgUI {
public:
    enum { IDD = 1116 };
    explicit CDlgAlarmCenterCfg(CWnd* parent = nullptr) : CDlgUI(IDD, parent) {}
};
