/*
 * Hosts the second view's window: the pane panel on top, the tool bar along the bottom edge, and
 * the layout and volume popups that open just above the bar. OnCreate builds these children and
 * takes the bar's height from its bitmap, which OnSize and PlacePopup then use. The bar calls back
 * into the frame to place popups, and a picked layout returns as WM_PRWMODE_PICKED to be posted on
 * to the panel. A child may fail to be created without stopping the frame, so the methods check
 * its window before using it.
 */
#include "liveview/second/secview_frame.h"

#include "liveview/panes/live_env.h"

IMPLEMENT_DYNCREATE(CSecViewFrame, CFrameUI)

BEGIN_MESSAGE_MAP(CSecViewFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_MOVE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(WM_PRWMODE_PICKED, OnModePicked)
END_MESSAGE_MAP()

namespace {
const COLORREF kBackground = RGB(74, 77, 80);
} // namespace

CSecViewFrame::CSecViewFrame() = default;

CSecViewFrame::~CSecViewFrame() {
    if (m_bmpToolbar.GetSafeHandle())
        m_bmpToolbar.DeleteObject();
}

int CSecViewFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    // Set before CreatePanel, so the panel already knows its role while it is being created.
    m_dlgPrwPanel.SetSecondMonitor(TRUE);
    if (m_dlgPrwPanel.CreatePanel(this))
        m_dlgPrwPanel.ShowWindow(SW_SHOW);
    // The bar gets its frame before its window exists, so Frame() need not fall back to the
    // parent.
    m_dlgPrwCtrl.SetFrame(this);
    if (m_dlgPrwCtrl.Create(IDD_PRWCTRL, this))
        m_dlgPrwCtrl.ShowWindow(SW_SHOW);
    if (m_dlgPrwMode.Create(IDD_PRWMODE, this))
        m_dlgPrwMode.ShowWindow(SW_HIDE);
    if (m_dlgVolume.Create(IDD_VOLUME, this))
        m_dlgVolume.ShowWindow(SW_HIDE);
    if (m_bmpToolbar.LoadBitmap(IDB_SEC_TOOLBAR)) {
        BITMAP bm{};
        m_bmpToolbar.GetBitmap(&bm);
        m_nToolbarHeight = bm.bmHeight;
    }
    m_bOpen = 1;
    return 0;
}

void CSecViewFrame::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    // Sizes can arrive before OnCreate has made the panel, and there is nothing to lay out then.
    if (!m_dlgPrwPanel.m_hWnd || LiveApp().m_bExiting)
        return;
    // The bar keeps its bitmap's height and the panel takes the rest: with cy = 1000 and a height
    // of 60, the panel is 940 high and the bar starts at 940.
    m_dlgPrwPanel.MoveWindow(0, 0, cx, cy - m_nToolbarHeight, TRUE);
    if (m_dlgPrwCtrl.m_hWnd)
        m_dlgPrwCtrl.MoveWindow(0, cy - m_nToolbarHeight, cx, m_nToolbarHeight, TRUE);
    m_dlgPrwPanel.ShowWindow(SW_SHOW);
}

void CSecViewFrame::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (!m_dlgPrwPanel.m_hWnd)
        return;
    if (show) {
        m_dlgPrwPanel.ShowWindow(SW_SHOW);
        // OnClose clears this flag, so showing the frame again has to set it. Hiding alone does
        // not change it.
        m_bOpen = 1;
    } else {
        m_dlgPrwPanel.ShowWindow(SW_HIDE);
    }
}

void CSecViewFrame::OnClose() {
    // Even while the station is locked the panes stop; only the hiding waits for the unlock.
    if (m_dlgPrwPanel.m_hWnd)
        m_dlgPrwPanel.StopAllPreview();
    m_bOpen = 0;
    CFrameUI::OnClose();
}

void CSecViewFrame::OnMove(int x, int y) {
    CFrameUI::OnMove(x, y);
    if (LiveApp().m_bExiting || !m_dlgPrwPanel.m_hWnd)
        return;
    // The panes pick the display device of the monitor they are now on.
    m_dlgPrwPanel.PostMessage(WM_MOVE, 0, 0);
}

BOOL CSecViewFrame::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kBackground);
    return TRUE;
}

void CSecViewFrame::OnPaint() {
    // Nothing is drawn here, but the area must be marked as painted, or Windows would keep sending
    // WM_PAINT.
    ValidateRect(nullptr);
}

void CSecViewFrame::OnDestroy() {
    CFrameUI::OnDestroy();
    for (CWnd* w : {static_cast<CWnd*>(&m_dlgPrwCtrl), static_cast<CWnd*>(&m_dlgPrwMode),
                    static_cast<CWnd*>(&m_dlgVolume), static_cast<CWnd*>(&m_dlgPrwPanel)})
        if (w->m_hWnd)
            w->DestroyWindow();
}

LRESULT CSecViewFrame::OnModePicked(WPARAM index, LPARAM) {
    // WPARAM is unsigned, so a -1 arrives as a huge number and fails the same test as an index
    // past the end of m_anLayout.
    if (index >= static_cast<WPARAM>(kPrwModeButtons) || !m_dlgPrwPanel.m_hWnd)
        return 0;
    m_dlgPrwPanel.PostMessage(WM_PANEL_LAYOUT, 0, static_cast<LPARAM>(m_dlgPrwMode.m_anLayout[index]));
    return 0;
}

// Takes the left edge in screen coordinates and puts the popup 2 pixels above the bar. With the
// frame's bottom at 1080, a bar of 60 and a popup 200 high, the top is 1080 - 60 - 200 - 2 = 818.
void CSecViewFrame::PlacePopup(CWnd* popup, int left) {
    if (!popup->m_hWnd)
        return;
    CRect frame, own;
    GetWindowRect(&frame);
    popup->GetClientRect(&own);
    CPoint at(left, frame.bottom - m_nToolbarHeight - own.Height() - 2);
    // The places are on the screen; a child panel (the volume) is moved in the frame's client area.
    if (popup->GetStyle() & WS_CHILD)
        ScreenToClient(&at);
    popup->SetWindowPos(nullptr, at.x, at.y, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    popup->Invalidate();
    if (!popup->IsWindowVisible())
        popup->ShowWindow(SW_SHOW);
}

void CSecViewFrame::PlaceModePopup(int x) {
    CRect own;
    if (m_dlgPrwMode.m_hWnd)
        m_dlgPrwMode.GetClientRect(&own);
    // Centres the popup on x: for x = 300 and a width of 200 it starts at 200.
    PlacePopup(&m_dlgPrwMode, x - own.Width() / 2);
}

void CSecViewFrame::PlaceVolumePopup(int x) {
    PlacePopup(&m_dlgVolume, x);
}

// Moves both sliders, the popup's and the one in the bar, so they show the same position. The
// master volume is not written here.
void CSecViewFrame::SetVolumePos(int position) {
    for (CDlgVolume* v : {&m_dlgVolume, &m_dlgPrwCtrl.m_dlgVolume})
        if (v->m_slider.m_hWnd)
            v->m_slider.SetPos(position);
}

// Brings the cycle and pause buttons in line with the panel's state and the bar's mode; call it
// after either changes. The stopped case is settled first, because the paused state counts only
// while a cycle runs.
void CSecViewFrame::UpdateCycleButtons() {
    CDlgPrwCtrl& bar = m_dlgPrwCtrl;
    if (!bar.m_hWnd)
        return;
    const bool groups = bar.m_nCycleMode == 1;
    bar.Button(IDC_SEC_PAUSE).EnableWindow(TRUE);
    if (!m_dlgPrwPanel.IsCycling()) {
        bar.SetPictures(IDC_SEC_CYCLE, 328, 329);
        bar.SetTip(IDC_SEC_CYCLE, groups ? 4779 : 4748);
        bar.SetPictures(IDC_SEC_PAUSE, 402, 401);
        return;
    }
    bar.SetPictures(IDC_SEC_CYCLE, 400, 403);
    bar.SetTip(IDC_SEC_CYCLE, groups ? 4780 : 4750);
    if (m_dlgPrwPanel.IsPaused()) {
        bar.SetPictures(IDC_SEC_PAUSE, 418, 419, RGB(225, 0, 225));
        bar.SetTip(IDC_SEC_PAUSE, 4753);
    } else {
        bar.SetPictures(IDC_SEC_PAUSE, 402, 401);
        bar.SetTip(IDC_SEC_PAUSE, 4749);
    }
}
