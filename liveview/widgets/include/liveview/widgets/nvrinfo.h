// The status strip of the main window: the time in large digits, the date below it and the PC's
// network state ("网络： 正常"/"禁用"/"断开", blinking red while disconnected), the processor-load
// meter at its right and a small button that opens and closes the system information panel just
// below the strip.
//
// A worker thread refreshes the texts once a second and keeps the application-wide
// network-disconnected flag (NetDisconnectedFlag) that the players and the engine read. The
// thread's state lives apart from the window, so that a thread that does not end within the bounded
// wait at destruction still has everything it uses.
#pragma once

#include "ui/buttonst.h"
#include "ui/usagemeter.h"

#include <atomic>
#include <memory>

enum : UINT {
    IDD_NVRINFO = 926,
    IDC_NVRINFO_BUTTON = 1606,
    IDB_NVRINFO_BACK = 931,
    IDB_NVRINFO_BUTTON = 933,
    IDB_NVRINFO_BUTTON_HOVER = 934,
    IDC_NVRINFO_CURSOR = 283,
    IDS_NET_FORMAT = 3307,
    IDS_NET_DOWN = 3311,
    IDS_NET_DISABLED = 3312,
    IDS_NET_OK = 3313,
    TIMER_NVRINFO_PAINT = 111,
};

// 1 while the PC has no network connection; written by the status strip's thread, read anywhere.
std::atomic<LONG>& NetDisconnectedFlag();

// The colour of the network text for one repaint: while disconnected it alternates red and grey
// with each call (blink holds the phase), else grey.
COLORREF NvrNetTextColor(BOOL disconnected, int* blink);

// What the refresh thread reads: the clock and the connection state (the system's by default).
struct NvrInfoProbes {
    COleDateTime (*now)() = &COleDateTime::GetCurrentTime;
    BOOL (*connected)(DWORD* flags) = nullptr; // null: InternetGetConnectedState
};

class CDlgNVRInfomation : public CDialog {
public:
    explicit CDlgNVRInfomation(CWnd* parent = nullptr, NvrInfoProbes probes = {});
    ~CDlgNVRInfomation() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    // The system information panel the button shows and hides (a pop-up without owner, created by
    // whoever owns it); none: the button does nothing.
    void SetSubInfoPanel(CWnd* panel);
    // The button that shows and hides the panel.
    HWND InfoButton() const { return m_btnInfo.GetSafeHwnd(); }
    // One refresh of the texts and of the network flag, as the thread does each second.
    void Refresh();
    // The texts as painted now.
    void GetTexts(CString* date, CString* time, CString* net) const;
    // How long destruction waits for the thread before leaving it to finish on its own.
    static constexpr DWORD kStopWaitMs = 5000;

    CUsageShowDlg m_dlgUsage;
    CButtonST m_btnInfo;
    CWnd* m_pSubInfo = nullptr;
    CBrush m_brBk;
    CFont m_fontTime;
    CFont m_fontSmall;
    CBitmap m_bmpBk;
    CWinThread* m_pThread = nullptr;
    int m_nBlink = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnInfoButton();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    void Layout();
    void StopThread();
    static UINT ThreadProc(LPVOID param);

public:
    // Shared with the refresh thread.
    struct State {
        CRITICAL_SECTION lock;
        CString date, time, net;
        CString netOk, netFormat, netDisabled, netDown;
        HANDLE stop = nullptr;
        NvrInfoProbes probes;
        State();
        ~State();
        void Refresh();
    };

protected:
    std::shared_ptr<State> m_state;
};
