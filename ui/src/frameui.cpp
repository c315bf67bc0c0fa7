/*
 * Replaces the system's caption, border and menu bar background of a frame window with skin
 * bitmaps and handles the mouse on them. The requested style is recorded before creation and kept
 * in flags, and painting the caption fills m_layout, which hit testing, hover drawing and double
 * clicks then read. Painting runs again after the system's own in DefWindowProc, so the skin ends
 * up on top. The program-wide lock and full-screen flags are checked in the handlers, and a
 * caption dropped on the free part of the tab row gives the frame back to the tab control.
 */
#include "ui/frameui.h"

#include "ui/vyktabctrl.h"

// Looks only at the items directly inside the top-level popups, not at deeper submenus or at
// commands on the bar itself.
void RemoveFrameCommands(HMENU menu, bool keepTvWall) {
    if (!menu)
        return;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        if (!sub)
            continue;
        // Runs from the last item to the first, because a removal shifts the later positions down
        // and an upward loop would skip the next item.
        for (int item = ::GetMenuItemCount(sub) - 1; item >= 0; --item) {
            const UINT id = ::GetMenuItemID(sub, item);
            // The loop goes on after a removal, so an id must stand only once in the list: a
            // second match would remove whatever item has moved into this position.
            for (UINT removed : kRemovedFrameCommands)
                if (id == removed && !(keepTvWall && id == kTvWallFrameCommand))
                    ::RemoveMenu(sub, static_cast<UINT>(item), MF_BYPOSITION);
        }
    }
}

// Layout, border and menu background all use this height and must agree on it. With a system
// caption of 22 it gives 26 from version 6 on.
int FrameCaptionHeight(DWORD majorVersion) {
    return ::GetSystemMetrics(SM_CYCAPTION) + (majorVersion < 6 ? ::GetSystemMetrics(SM_CYFRAME) : 4);
}

DWORD SystemMajorVersion() {
    OSVERSIONINFO info{};
    // GetVersionEx fails unless the size is set; on failure the version 6 behaviour is used.
    info.dwOSVersionInfoSize = sizeof(info);
    return ::GetVersionEx(&info) ? info.dwMajorVersion : 6;
}

IMPLEMENT_DYNCREATE(CFrameUI, CFrameWnd)

BEGIN_MESSAGE_MAP(CFrameUI, CFrameWnd)
ON_WM_CREATE()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCMOUSEMOVE()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFrameUI::CFrameUI() {
    // Otherwise MFC greys every menu command that has no handler in the command route.
    m_bAutoMenuEnable = FALSE;
    m_hAppIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(128));
}

CFrameUI::~CFrameUI() = default;

BOOL CFrameUI::IsMainWindow() const {
    CWnd* main = UiApp().m_pMainWnd;
    // The null tests keep two windows that are not yet created from counting as the same one.
    return main && main->m_hWnd && main->m_hWnd == m_hWnd;
}

CaptionStyle CFrameUI::Style() const {
    CaptionStyle s;
    s.maxBox = m_bMaxBox;
    s.minBox = m_bMinBox;
    s.maxDisabled = m_bMaxDisabled;
    s.minDisabled = m_bMinDisabled;
    return s;
}

BOOL CFrameUI::PreCreateWindow(CREATESTRUCT& cs) {
    // The flags have to be read before cs.style is replaced below; afterwards they are the only
    // record of what the creator asked for.
    m_bThickFrame = (cs.style & WS_THICKFRAME) != 0;
    m_bMaxBox = (cs.style & WS_MAXIMIZEBOX) != 0;
    m_bMinBox = (cs.style & WS_MINIMIZEBOX) != 0;
    // WS_CAPTION consists of two bits, one of which is WS_BORDER, so a plain non-zero test would
    // take a window with just a border for one with a caption.
    m_bCaption = m_bSavedCaption = (cs.style & WS_CAPTION) == WS_CAPTION;
    m_bBorder = m_bSavedBorder = (cs.style & WS_BORDER) != 0;
    // A plain overlapped window: the system gives it a title bar and a border, no buttons.
    cs.style = WS_OVERLAPPED | WS_CAPTION;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    if (!IsMainWindow())
        cs.dwExStyle &= ~(WS_EX_STATICEDGE | WS_EX_WINDOWEDGE);
    return CFrameWnd::PreCreateWindow(cs);
}

int CFrameUI::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (HMENU menu = ::GetMenu(m_hWnd)) {
        m_skinMenu.AttachMenu(menu, 0, 16, 15);
        SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        RemoveFrameCommands(menu, m_bTvWallItem);
        // Changes to a menu already on a window show only after the bar is redrawn.
        DrawMenuBar();
    }
    // One size serves for all the caption buttons in ComputeLayout, so the skin's button pictures
    // should match the close picture.
    m_buttonSize = BitmapSize(UiApp().m_SkinBitmaps.Close);
    // The application's m_pMainWnd must already point to this frame during creation, or it is set
    // up as a secondary one.
    if (IsMainWindow())
        m_bMaxDisabled = TRUE;
    else
        m_bMinDisabled = TRUE;
    return 0;
}

// Only loads and trims the menu; ShowCaptionAndMenu(TRUE) puts it on the window. If loading fails,
// the former menu is already gone.
BOOL CFrameUI::LoadFrameMenu(UINT menuId) {
    if (m_frameMenu.m_hMenu)
        m_frameMenu.DestroyMenu();
    if (!m_frameMenu.LoadMenu(MAKEINTRESOURCE(menuId)))
        return FALSE;
    RemoveFrameCommands(m_frameMenu.m_hMenu, m_bTvWallItem);
    if (::IsWindow(m_hWnd))
        DrawMenuBar();
    return TRUE;
}

void CFrameUI::ShowCaptionAndMenu(BOOL show) {
    if (show) {
        // The flags are set before ModifyStyle, because the repaint it causes reads them.
        m_bCaption = m_bSavedCaption;
        m_bBorder = m_bSavedBorder;
        if (m_frameMenu.m_hMenu) {
            ::SetMenu(m_hWnd, m_frameMenu.m_hMenu);
            m_skinMenu.AttachMenu(m_frameMenu.m_hMenu, 0, 16, 15);
            m_bMenuShown = TRUE;
        }
        // SWP_FRAMECHANGED makes the system work out the client area again; without it the old
        // frame size would stay.
        ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
    } else {
        m_bCaption = FALSE;
        m_bBorder = FALSE;
        // The skin lets go before the menu leaves the window. SetMenu does not destroy the menu,
        // so it can be shown again later.
        m_skinMenu.DetachMenu();
        ::SetMenu(m_hWnd, nullptr);
        m_bMenuShown = FALSE;
        ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
    }
}

void CFrameUI::SetTabBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP selected) {
    // Just the handles are stored, so the bitmaps must stay alive as long as tabs are drawn with
    // them.
    m_tabNormal = normal;
    m_tabHover = hover;
    m_tabSelected = selected;
}

void CFrameUI::DrawTabFace(CDC* dc, CRect rect, BOOL selected, BOOL hover) {
    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return;
    // Selected wins over hover; a state without a picture draws nothing.
    HBITMAP picture = selected ? m_tabSelected : hover ? m_tabHover : m_tabNormal;
    if (!picture)
        return;
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(picture));
    dc->BitBlt(rect.left, rect.top + 2, rect.Width(), rect.Height() + 2, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

BOOL CFrameUI::PreTranslateMessage(MSG* msg) {
    // Enter, Escape and Alt+F4 stop here. MFC asks the child window's own PreTranslateMessage
    // first, so a control that needs these keys has to take them there.
    if ((msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) ||
        (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4))
        return TRUE;
    // A floating frame is outside the tab control: its input passes the same lock filter here.
    if (CVykTabCtrl::FilterLockedInput(msg))
        return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

// Default() in any handler ends here too, so the skin is painted again whenever the system has
// just drawn its own caption.
LRESULT CFrameUI::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFrameWnd::DefWindowProc(message, wParam, lParam);
    if ((message == WM_NCPAINT || message == WM_NCACTIVATE) && ::IsWindow(m_hWnd)) {
        CWindowDC dc(this);
        if (dc.m_hDC)
            PaintNonClient(&dc);
    }
    return result;
}

void CFrameUI::PaintNonClient(CDC* dc) {
    if (IsMainWindow() && UiApp().m_bFullScreen)
        return;
    DrawMenuBarBack(dc);
    DrawBorder(dc);
    // Comes last so that the caption and buttons lie over the border.
    DrawFrame(dc);
}

// The result is in window coordinates and is renewed only when the caption is drawn, so mouse
// handling works with the buttons as last painted.
void CFrameUI::ComputeLayout() {
    CRect window;
    GetWindowRect(&window);
    m_layout = FrameCaptionLayout(window.Width(), m_buttonSize, FrameCaptionHeight(SystemMajorVersion()),
                                  m_bMaxBox, m_bMinBox);
}

// For a window at (100, 50) the screen point (130, 60) becomes (30, 10). ScreenToClient would not
// do, as its origin lies inside the frame.
CPoint CFrameUI::ToWindow(CPoint screen) const {
    CRect window;
    GetWindowRect(&window);
    return CPoint(screen.x - window.left, screen.y - window.top);
}

HBITMAP CFrameUI::MaxPicture(BOOL hover) const {
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    // A minimised window counts as restored too, matching OnNcLButtonDown, where the button then
    // sends SC_RESTORE.
    const BOOL restored = ::IsZoomed(m_hWnd) || ::IsIconic(m_hWnd);
    if (m_bMaxDisabled)
        return restored ? s.RestoreDisabled : s.MaxDisabled;
    if (restored)
        return hover ? s.RestoreHover : s.Restore;
    return hover ? s.MaxHover : s.Max;
}

HBITMAP CFrameUI::MinPicture(BOOL hover) const {
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    if (m_bMinDisabled)
        return s.MinDisabled;
    return hover ? s.MinHover : s.Min;
}

void CFrameUI::DrawFrame(CDC* dc) {
    if (!m_bCaption)
        return;
    ComputeLayout();
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    DrawCaptionStrip(dc, m_layout.caption, s);
    DrawSkinBitmap(dc, s.Close, m_layout.close);
    if (m_bMaxDisabled)
        DrawSkinBitmap(dc, s.RestoreDisabled, m_layout.maximise);
    else
        DrawSkinBitmap(dc, ::IsZoomed(m_hWnd) ? s.Restore : s.Max, m_layout.maximise);
    DrawSkinBitmap(dc, MinPicture(FALSE), m_layout.minimise);
    CString title;
    GetWindowText(title);
    CRect text = m_layout.caption;
    // Keeps the width of a small icon plus 2 free on the left; the title is centred in the rest.
    text.left += ::GetSystemMetrics(SM_CXSMICON) + 2;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    HGDIOBJ old = dc->SelectObject(::GetStockObject(DEFAULT_GUI_FONT));
    dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    dc->SelectObject(old);
}

void CFrameUI::DrawBorder(CDC* dc) {
    if (!m_bBorder)
        return;
    CRect window;
    GetWindowRect(&window);
    // A window DC has its origin at the window's corner, so the screen rectangle is moved to (0,
    // 0).
    window.OffsetRect(-window.left, -window.top);
    const int h = m_bCaption ? FrameCaptionHeight(SystemMajorVersion()) : 0;
    DrawSkinBorder(dc, window, h, 5, m_bCaption, m_borderColour);
}

// Fills the part of the bar to the right of the items. With items 60, 50 and 70 wide in a window
// of 400, used is 180 and the fill covers the remaining 220.
void CFrameUI::DrawMenuBarBack(CDC* dc) {
    if (!m_frameMenu.m_hMenu || !m_bMenuShown || ::GetMenu(m_hWnd) == nullptr)
        return;
    int used = 0;
    const int items = ::GetMenuItemCount(m_frameMenu.m_hMenu);
    // Index 0 would mean the whole bar; the items count from 1.
    for (int i = 1; i <= items; ++i) {
        MENUBARINFO info{};
        info.cbSize = sizeof(info);
        if (::GetMenuBarInfo(m_hWnd, OBJID_MENU, i, &info))
            used += info.rcBar.right - info.rcBar.left;
    }
    CRect window;
    GetWindowRect(&window);
    const int top = m_bCaption ? FrameCaptionHeight(SystemMajorVersion()) : 0;
    const int menuHeight = ::GetSystemMetrics(SM_CYMENU);
    dc->FillSolidRect(used, top, window.Width() - used, menuHeight, RGB(0x2A, 0x2B, 0x2E));
    // Covers the seam under the bar: with top 26 and a menu height of 20 it fills rows 44 to 46.
    dc->FillSolidRect(0, top + menuHeight - 2, window.Width(), 3, RGB(0x2A, 0x2B, 0x2E));
}

void CFrameUI::OnNcPaint() {
    {
        // The inner block releases this DC before Default() starts the next round of painting.
        CWindowDC dc(this);
        if (!dc.m_hDC || (IsMainWindow() && UiApp().m_bFullScreen))
            return;
        PaintNonClient(&dc);
    }
    // Before version 6 the system's own non-client painting follows; it ends in DefWindowProc, which
    // paints the skin over it again.
    if (SystemMajorVersion() < 6)
        Default();
}

BOOL CFrameUI::OnNcActivate(BOOL active) {
    m_bActive = active;
    if (active) {
        BringWindowToTop();
        SetForegroundWindow();
        CWnd* main = UiApp().m_pMainWnd;
        if (main && main->m_hWnd && main->m_hWnd != m_hWnd && main->IsIconic())
            main->ShowWindow(SW_SHOW);
    }
    // The base class passes the message on to DefWindowProc, where the skin is drawn over the
    // system's caption for the new state.
    return CFrameWnd::OnNcActivate(active);
}

LRESULT CFrameUI::OnNcHitTest(CPoint p) {
    // The system's answer is only the starting point: FrameHitTest also gets the painted layout,
    // the lock and the zoom state.
    const UINT hit = static_cast<UINT>(Default());
    return FrameHitTest(hit, ToWindow(p), m_layout, Style(), UiApp().m_bSysLock, IsZoomed());
}

// The buttons act on the press and skip Default(), which would start the system's own button
// tracking and drawing.
void CFrameUI::OnNcLButtonDown(UINT hit, CPoint p) {
    switch (hit) {
    case HTCLOSE:
        // Goes past OnSysCommand, which is why OnClose tests the lock itself.
        SendMessage(WM_CLOSE);
        return;
    case HTMINBUTTON:
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, PackPoint(p));
        return;
    case HTMAXBUTTON:
        SendMessage(WM_SYSCOMMAND, IsZoomed() || IsIconic() ? SC_RESTORE : SC_MAXIMIZE, PackPoint(p));
        return;
    default:
        // Set before Default(), because on a caption that call runs the system's move loop and
        // returns only after the drag. The loop normally takes the button release as well, so the
        // flag is still set for the next OnNcMouseMove.
        m_bCaptionPressed = TRUE;
        Default();
    }
}

void CFrameUI::OnNcLButtonUp(UINT hit, CPoint p) {
    m_bCaptionPressed = FALSE;
    Default();
}

void CFrameUI::OnNcLButtonDblClk(UINT hit, CPoint p) {
    // The lock blocks double clicks too (the tab control's filter swallows them before they get
    // here; this keeps a directly sent message from changing a locked window).
    if (UiApp().m_bSysLock || !m_bMaxBox || m_bMaxDisabled || !m_layout.caption.PtInRect(ToWindow(p)))
        return;
    SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, PackPoint(p));
}

void CFrameUI::OnNcMouseMove(UINT hit, CPoint p) {
    if (m_bCaption) {
        const CPoint w = ToWindow(p);
        CWindowDC dc(this);
        if (dc.m_hDC) {
            const SkinBitmaps& s = UiApp().m_SkinBitmaps;
            // All three buttons are redrawn on every move, so the one the mouse has just left
            // loses its hover picture.
            DrawSkinBitmap(&dc, m_layout.close.PtInRect(w) ? s.CloseHover : s.Close, m_layout.close);
            DrawSkinBitmap(&dc, MaxPicture(m_layout.maximise.PtInRect(w)), m_layout.maximise);
            DrawSkinBitmap(&dc, MinPicture(m_layout.minimise.PtInRect(w)), m_layout.minimise);
        }
    }
    // Dock back: the caption was dragged and let go over the empty part of the tab row.
    if (!UiApp().m_bFullScreen && m_pTabCtrl && m_pTabCtrl->m_hWnd && hit == HTCAPTION && m_bCaptionPressed) {
        CRect tabs;
        m_pTabCtrl->GetWindowRect(&tabs);
        CRect first;
        m_pTabCtrl->GetItemRect(0, &first);
        // The free part of the tab row, assuming every tab is as wide as the first: with the
        // control at 100 and 3 tabs of 80 it starts at 340.
        CRect zone(tabs.left + first.Width() * m_pTabCtrl->GetItemCount(), tabs.top, tabs.right,
                   tabs.top + first.Height());
        if (zone.PtInRect(p)) {
            CString title;
            GetWindowText(title);
            m_pTabCtrl->AddTabWnd(this, title, FALSE, FALSE, TRUE);
        }
    }
    // Only the first move after a drop may dock the frame; later moves across the caption must
    // not.
    m_bCaptionPressed = FALSE;
    Default();
}

// Closing only hides the frame, so the window and its contents can be shown again.
void CFrameUI::OnClose() {
    if (UiApp().m_bSysLock)
        return;
    if (m_bFloating && GetParent() == nullptr)
        ShowWindow(SW_SHOWNORMAL);
    ShowWindow(SW_HIDE);
}

void CFrameUI::OnSysCommand(UINT id, LPARAM lParam) {
    // The system uses the low four bits itself: a double click on the caption may send 0xF032,
    // which must still match SC_MAXIMIZE, 0xF030.
    const UINT command = id & 0xFFF0;
    if (UiApp().m_bSysLock &&
        (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_CLOSE || command == SC_RESTORE))
        return;
    Default();
}

void CFrameUI::OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
    // Other owner-drawn controls, and menus while no skin menu is attached, go to the base class.
    if (draw->CtlType == ODT_MENU && m_skinMenu.m_hMenu)
        m_skinMenu.DrawItem(draw);
    else
        CFrameWnd::OnDrawItem(id, draw);
}

void CFrameUI::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure) {
    if (measure->CtlType == ODT_MENU && m_skinMenu.m_hMenu)
        m_skinMenu.MeasureItem(measure);
    else
        CFrameWnd::OnMeasureItem(id, measure);
}

void CFrameUI::OnDestroy() {
    CFrameWnd::OnDestroy();
    // The skin menu lets go of the menu before its handle goes.
    m_skinMenu.DetachMenu();
    if (m_frameMenu.m_hMenu) {
        // A menu still assigned to a window is destroyed along with it, so it is taken off first
        // and DestroyMenu is the only one to free it.
        if (::GetMenu(m_hWnd) == m_frameMenu.m_hMenu)
            ::SetMenu(m_hWnd, nullptr);
        m_frameMenu.DestroyMenu();
    }
}
