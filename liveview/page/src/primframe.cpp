#include "liveview/page/primview.h"

#include "liveview/widgets/liveapp.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/widgets/nvrinfo.h"
#include "ui/vyktabctrl.h"

#include "config/files/reg_setting.h"
#include "engine/app_object.h"

BEGIN_MESSAGE_MAP(CPrimView, CFrameUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ENABLE()
ON_WM_DESTROY()
ON_MESSAGE(WM_FRAME_SPLIT, OnSplit)
END_MESSAGE_MAP()

CPrimView::CPrimView() = default;

CPrimView::~CPrimView() {
    // A host that outlives the frame must not keep the strip.
    if (m_hStripHost && ::IsWindow(m_hStripHost))
        if (auto* host = dynamic_cast<CTabHostWnd*>(CWnd::FromHandle(m_hStripHost));
            host && host->m_pInfoPanel == m_pStatusStrip.get())
            host->m_pInfoPanel = nullptr;
    if (m_pStatusStrip && m_pStatusStrip->m_hWnd)
        m_pStatusStrip->DestroyWindow();
}

int CPrimView::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    // The program's services, unless whoever made the frame (a test) put its own in place.
    if (!LiveApp().m_pServices)
        SetProgramLiveServices();
    if (!m_dlgPrimView.Create(IDD_PRIMVIEW, this))
        OutputDebugStringA("QV-TRACE CPrimView::OnCreate m_dlgPrimView.Create Failed !");
    // The status strip lives at the right end of the tab row that docks this frame.
    CTabHostWnd* host = m_pTabCtrl ? dynamic_cast<CTabHostWnd*>(m_pTabCtrl->GetParent()) : nullptr;
    if (host && host->m_hWnd && !host->m_pInfoPanel) {
        m_pStatusStrip = std::make_unique<CDlgNVRInfomation>(host);
        if (m_pStatusStrip->Create(IDD_NVRINFO, host)) {
            host->m_pInfoPanel = m_pStatusStrip.get();
            m_hStripHost = host->m_hWnd;
        } else {
            m_pStatusStrip.reset();
        }
    }
    m_tmRebootRef = CTime::GetCurrentTime();
    SetTimer(kRebootTimer, kRebootPeriodMs, nullptr);
    return 0;
}

BOOL CPrimView::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CFrameUI::PreTranslateMessage(msg);
}

void CPrimView::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    if (!m_dlgPrimView.m_hWnd || LiveApp().m_bExiting)
        return;
    CRect client;
    GetClientRect(&client);
    m_dlgPrimView.MoveWindow(&client);
    m_dlgPrimView.Invalidate();
}

void CPrimView::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (m_dlgPrimView.m_hWnd)
        m_dlgPrimView.ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The main window stops the live previews while another tab shows, and starts them again here.
    // Posted: the tab that takes this one's place is shown after this one is hidden.
    if (!LiveApp().m_bExiting && LiveApp().m_hMainWnd)
        ::PostMessage(LiveApp().m_hMainWnd, WM_MAIN_PREVIEWS, show ? 1 : 0, 0);
}

void CPrimView::OnMove(int x, int y) {
    CFrameUI::OnMove(x, y);
    if (m_dlgPrimView.m_hWnd && !LiveApp().m_bExiting)
        m_dlgPrimView.PostMessage(WM_MOVE, 0, 0);
}

void CPrimView::OnPaint() {
    CPaintDC dc(this); // the page covers the client area
}

void CPrimView::OnEnable(BOOL enable) {
    CFrameUI::OnEnable(enable);
    // The application enables and disables its frames when the user or the lock changes.
    if (m_dlgPrimView.m_hWnd && SyncLiveRights())
        m_dlgPrimView.OnRightsChanged();
}

void CPrimView::OnTimer(UINT_PTR id) {
    if (id == kRebootTimer) {
        RebootTick(CTime::GetCurrentTime());
        return;
    }
    CFrameUI::OnTimer(id);
}

BOOL CPrimView::RebootTick(const CTime& now) {
    const SystemParamRecord sys = ConfigOwner().SystemParam();
    if (sys.Enable != 0) // 0 means the timed reboot is on
        return FALSE;
    // Not within the first minutes after start-up or after a cancel (the minutes part of the span, as
    // the check always had it).
    if ((now - m_tmRebootRef).GetMinutes() <= 1)
        return FALSE;
    const COleDateTime at(sys.RebootTime.GetDate());
    if (now.GetDayOfWeek() - 1 != static_cast<int>(sys.RebootDay) || now.GetHour() != at.GetHour() ||
        now.GetMinute() != at.GetMinute())
        return FALSE;
    const LivePageHooks& hooks = PageHooks();
    const int answer = hooks.runRebootCountdown
                           ? hooks.runRebootCountdown()
                           : LiveServices().MessageBox(IDS_TIMED_REBOOT, MB_SKINNED | 0x31);
    if (answer == IDCANCEL) {
        m_tmRebootRef = now;
        return TRUE;
    }
    SetAutoLogon();
    if (CWnd* main = UiApp().m_pMainWnd)
        main->PostMessage(WM_CLOSE, 0, 0);
    if (hooks.setRebootAtExit)
        hooks.setRebootAtExit();
    return TRUE;
}

void CPrimView::OnDestroy() {
    CFrameUI::OnDestroy();
    KillTimer(kRebootTimer);
    if (m_dlgPrimView.m_hWnd)
        m_dlgPrimView.DestroyWindow();
}

LRESULT CPrimView::OnSplit(WPARAM index, LPARAM) {
    if (m_dlgPrimView.m_hWnd)
        m_dlgPrimView.PostMessage(WM_PAGE_PICKER, index, 0);
    return 0;
}
