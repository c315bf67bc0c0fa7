/*
 * Hosts the play windows with their control panel and the intelligent search's window with its
 * bar, two pairs that share the same two places. OnCreate builds all four, OnSize lays both pairs
 * over each other, and SetIntelliMode decides which pair shows. Button messages from the panel are
 * either posted up to the page or, for the split buttons, applied here to the view, the panel and
 * the manager. OnDestroy clears the child pointers, and the accessors then answer null or FALSE,
 * so callers must check what they get.
 */
#include "playback/page/playback_dlg.h"

IMPLEMENT_DYNAMIC(CPlaybackMainWnd, CWnd_Ap_RedrawBound)
BEGIN_MESSAGE_MAP(CPlaybackMainWnd, CWnd_Ap_RedrawBound)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_PB_COMMAND, OnCommandButton)
ON_MESSAGE(WM_PB_FULLSCREEN, OnFullScreen)
ON_MESSAGE(WM_INTELLI_FIT, OnIntelliFit)
END_MESSAGE_MAP()

CPlaybackMainWnd::CPlaybackMainWnd() = default;

// After a normal teardown OnDestroy has already deleted both objects and set the pointers to null,
// so these deletes do nothing. They count only when the window was never destroyed through
// WM_DESTROY.
CPlaybackMainWnd::~CPlaybackMainWnd() {
    delete m_pPlaybackView;
    delete m_pCtrl;
}

BOOL CPlaybackMainWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "PlaybackMainWnd",
                        WS_CHILD | WS_VISIBLE | DS_MODALFRAME | WS_TABSTOP | WS_CLIPCHILDREN, rect, parent,
                        id);
}

int CPlaybackMainWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_Ap_RedrawBound::OnCreate(cs) == -1)
        return -1;
    CreateChildren();
    m_back.CreateSolidBrush(RGB(74, 77, 80));
    m_dark.CreateSolidBrush(RGB(10, 10, 10));
    return 0;
}

// The view's pointer doubles as the "already built" mark, so a second call changes nothing. The
// rectangles are only starting sizes; OnSize gives the real ones.
void CPlaybackMainWnd::CreateChildren() {
    if (m_pPlaybackView)
        return;
    m_pPlaybackView = new (std::nothrow) CPlaybackView;
    if (!m_pPlaybackView) {
        OutputDebugStringA("QV-TRACE CPlaybackMainWnd::__CreateChildWnd new m_pPlaybackView  Failed !");
        return;
    }
    m_pPlaybackView->Create(CRect(0, 0, 100, 100), this, IDC_PLAYVIEW, kPlaybackWindows);
    // The program's own factory goes first. Either one may return null, and the window then works
    // without a panel, which is why the code below goes through null checks.
    auto create = PageHost().createCtrlPanel ? PageHost().createCtrlPanel : &CreatePlaybackCtrlPanel;
    m_pCtrl = create(this, CRect(0, 0, 100, 26), IDC_PLAYBACK_CTRL);
    // The intelligent search's window and control bar share the view's and the panel's places.
    if (m_intelliPlay.Create(this))
        m_intelliPlay.ShowWindow(SW_HIDE);
    if (m_intelliBar.Create(this))
        m_intelliBar.ShowWindow(SW_HIDE);
}

// The panel keeps its fixed strip at the bottom and the view gets the rest: a client 300 pixels
// higher than the strip gives a view of 300 and a panel at y = 300. A client lower than the strip
// gives the view no height instead of a negative one.
void CPlaybackMainWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_Ap_RedrawBound::OnSize(type, cx, cy);
    const int viewHeight = cy > kPlaybackCtrlStrip ? cy - kPlaybackCtrlStrip : 0;
    if (m_pPlaybackView && m_pPlaybackView->m_hWnd)
        m_pPlaybackView->MoveWindow(0, 0, cx, viewHeight);
    if (CWnd* panel = m_pCtrl ? m_pCtrl->Wnd() : nullptr; panel && panel->m_hWnd)
        panel->MoveWindow(0, viewHeight, cx, kPlaybackCtrlStrip);
    if (m_pPlaybackView && m_intelliPlay.m_hWnd)
        m_intelliPlay.MoveWindow(2, 2, cx > 4 ? cx - 4 : 0, viewHeight > 4 ? viewHeight - 4 : 0);
    if (m_intelliBar.m_hWnd)
        m_intelliBar.MoveWindow(0, viewHeight, cx, kPlaybackCtrlStrip);
}

void CPlaybackMainWnd::SetIntelliMode(BOOL flag) {
    m_bIntelliMode = flag;
    const int normal = flag ? SW_HIDE : SW_SHOW, intelli = flag ? SW_SHOW : SW_HIDE;
    if (m_pPlaybackView && m_pPlaybackView->m_hWnd)
        m_pPlaybackView->ShowWindow(normal);
    if (CWnd* panel = m_pCtrl ? m_pCtrl->Wnd() : nullptr; panel && panel->m_hWnd)
        panel->ShowWindow(normal);
    if (m_intelliPlay.m_hWnd)
        m_intelliPlay.ShowWindow(intelli);
    if (m_intelliBar.m_hWnd)
        m_intelliBar.ShowWindow(intelli);
    Invalidate(FALSE);
}

// Fits the picture into the view area less 8 pixels, trying full height first. In an area of 808
// by 608, a square picture becomes 600 by 600 at x = 104. A 1600 by 800 picture would need a width
// of 1200, so it takes the full width, 800 by 400. When the proportions match exactly, neither
// branch runs and the window keeps its place.
void CPlaybackMainWnd::FitIntelliWindow(int width, int height) {
    if (!m_intelliPlay.m_hWnd || width <= 0 || height <= 0)
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height() - kPlaybackCtrlStrip;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const int fittedWidth = static_cast<int>(static_cast<float>(h - 8) * ratio);
    if (fittedWidth < w - 8) {
        m_intelliPlay.MoveWindow((w - fittedWidth) / 2, 4, fittedWidth, h - 8);
        Invalidate(FALSE);
        return;
    }
    const int fittedHeight = static_cast<int>(static_cast<float>(w - 8) / ratio);
    if (fittedHeight < h - 8) {
        m_intelliPlay.MoveWindow(4, (h - 8 - fittedHeight) / 2, w - 8, fittedHeight);
        Invalidate(FALSE);
    }
}

LRESULT CPlaybackMainWnd::OnIntelliFit(WPARAM width, LPARAM height) {
    FitIntelliWindow(static_cast<int>(width), static_cast<int>(height));
    return 0;
}

// Each window is destroyed while its C++ object still exists, so that the object can handle its
// own WM_DESTROY. The pointers are cleared at once, because the destructor deletes them again and
// the accessors test them.
void CPlaybackMainWnd::OnDestroy() {
    if (m_pPlaybackView) {
        if (m_pPlaybackView->m_hWnd)
            m_pPlaybackView->DestroyWindow();
        delete m_pPlaybackView;
        m_pPlaybackView = nullptr;
    }
    if (m_pCtrl) {
        if (CWnd* panel = m_pCtrl->Wnd(); panel && panel->m_hWnd)
            panel->DestroyWindow();
        delete m_pCtrl;
        m_pCtrl = nullptr;
    }
    if (m_intelliPlay.m_hWnd)
        m_intelliPlay.DestroyWindow();
    if (m_intelliBar.m_hWnd)
        m_intelliBar.DestroyWindow();
    m_back.DeleteObject();
    m_dark.DeleteObject();
    CWnd_Ap_RedrawBound::OnDestroy();
}

void CPlaybackMainWnd::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const bool intelli = m_intelliPlay.m_hWnd && m_intelliPlay.IsWindowVisible();
    if (CBrush& back = intelli ? m_dark : m_back; back.GetSafeHandle())
        dc->FillRect(&client, &back);
    CRect frame = client;
    frame.bottom -= kPlaybackCtrlStrip;
    frame.DeflateRect(2, 2);
    CPen green(PS_SOLID, 2, RGB(0, 255, 0));
    CPen* oldPen = dc->SelectObject(&green);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&frame);
    // The old pen must be back in the DC before the green one goes out of scope: GDI does not
    // delete a pen that is still selected.
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

BOOL CPlaybackMainWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    // Alt+F4 arrives as a system key message, so the test above does not catch it.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CWnd_Ap_RedrawBound::PreTranslateMessage(msg);
}

CPlayWnd* CPlaybackMainWnd::GetPlayWnd(int index) {
    return m_pPlaybackView && index >= 0 ? m_pPlaybackView->GetPlayWnd(static_cast<unsigned>(index))
                                         : nullptr;
}

CPlayWnd* CPlaybackMainWnd::GetCurrentWnd() {
    return m_pPlaybackView ? m_pPlaybackView->GetCurrentWnd() : nullptr;
}

BOOL CPlaybackMainWnd::GetSplitMode(int* mode) {
    return m_pPlaybackView ? m_pPlaybackView->GetLayoutMode(mode) : FALSE;
}

IPlaybackCtrlPanel* CPlaybackMainWnd::GetCtrlWnd() {
    return m_pCtrl && m_pCtrl->Wnd() && m_pCtrl->Wnd()->m_hWnd ? m_pCtrl : nullptr;
}

void CPlaybackMainWnd::SetPlayState(int state) {
    if (IPlaybackCtrlPanel* panel = GetCtrlWnd())
        panel->SetPlayState(state);
}

void CPlaybackMainWnd::SetFullScreenButton(BOOL state) {
    if (IPlaybackCtrlPanel* panel = GetCtrlWnd())
        panel->SetFullScreenButton(state);
}

void CPlaybackMainWnd::SetWideScreen(BOOL wide) {
    // Kept even without a panel, because ApplySplit reads it at the next split command.
    m_bWideScreen = wide;
    if (IPlaybackCtrlPanel* panel = GetCtrlWnd())
        panel->SetWideScreen(wide);
}

BOOL CPlaybackMainWnd::ApplySplit(UINT command) {
    int plain;
    switch (command) {
    case PBCMD_SPLIT_4:
        plain = 1;
        break;
    case PBCMD_SPLIT_9:
        plain = 2;
        break;
    case PBCMD_SPLIT_16:
        plain = 4;
        break;
    default:
        return FALSE;
    }
    // Indexed by the plain mode: on a wide screen 1, 2 and 4 become 36, 38 and 41, and the zeros
    // are never reached. The view gets the wide mode while the panel's buttons are told the plain
    // one. The pairs must agree with PlaybackLayoutOf, which the page uses after a search.
    static const int kWide[5] = {0, 36, 38, 0, 41};
    if (m_pPlaybackView) {
        m_pPlaybackView->SetLayoutMode(m_bWideScreen ? kWide[plain] : plain);
        m_pPlaybackView->ClearMaximised();
    }
    if (IPlaybackCtrlPanel* panel = GetCtrlWnd())
        panel->SetSplitButtons(plain);
    if (m_pMag)
        m_pMag->OnLayoutSwitchAll();
    return TRUE;
}

LRESULT CPlaybackMainWnd::OnCommandButton(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // These ids belong to the page. They are posted, so the panel's click handler returns before
    // the page acts; any other id is tried as a split command.
    const bool relayed = (id >= 0x2202 && id <= 0x2208) || id == 0x2210 || id == 0x2211 || id == 0x2215;
    if (relayed) {
        if (CWnd* page = GetParent())
            page->PostMessage(WM_PB_COMMAND, wParam, lParam);
        return 0;
    }
    ApplySplit(id);
    return 0;
}

LRESULT CPlaybackMainWnd::OnFullScreen(WPARAM, LPARAM) {
    if (CWnd* page = GetParent())
        page->PostMessage(WM_PB_FULLSCREEN, 0, 0);
    return 0;
}
