/*
 * Manages a frame window with its menu, client pane and control bars. RecalcLayout drives the
 * arrangement: RepositionBars sends WM_SIZEPARENT to the children, the bars cut their strips from
 * a shared rectangle, and the pane AFX_IDW_PANE_FIRST gets the rest. m_listControlBars holds
 * docked and floating bars as well as the dock bars, and docking, showing and saving work from it.
 * A floating bar sits in a dock bar inside a mini frame, which is destroyed when its last bar
 * moves away. Delayed changes set flags that are carried out at idle time.
 */
#include "platform/mfc/frame.h"

#include "afx_state.h"
#include "platform/mfc/app.h"

#include <algorithm>
#include <set>
#include <tuple>

void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags, LPRECT rectParam,
                          LPCRECT rectClient, BOOL stretch) {
    AFX_SIZEPARENTPARAMS layout{};
    layout.bStretch = stretch;
    if (rectClient)
        layout.rect = *rectClient;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    // A query measures without moving anything.
    static char moveToken;
    // No deferred move is started here: a non-null hDWP is just the sign for the bars to move
    // themselves, null the sign to measure.
    layout.hDWP = flags == reposQuery ? nullptr : &moveToken;
    HWND leftOverWnd = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        // Tested before the range, because RecalcLayout passes 0 to 0xFFFF, which includes the id
        // of the pane that is to get the rest.
        if (id == leftOver)
            leftOverWnd = child;
        else if (id >= first && id <= last)
            ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    if (flags == reposQuery) {
        if (rectParam)
            *rectParam = layout.rect;
        return;
    }
    if (flags == reposExtra && rectParam) {
        // rectParam holds border widths here, not a rectangle. In a client area of 800 by 600, a
        // bar 28 high on top moves top to 28; borders of 2 then leave the pane 796 by 568.
        layout.rect.left += rectParam->left;
        layout.rect.top += rectParam->top;
        layout.rect.right -= rectParam->right;
        layout.rect.bottom -= rectParam->bottom;
    }
    if (leftOverWnd) {
        const CRect& r = static_cast<const CRect&>(layout.rect);
        ::MoveWindow(leftOverWnd, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), TRUE);
    }
}

// CFrameWnd

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, void*) {
    LPCSTR cls =
        AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_APPWORKSPACE));
    // The size of zero does not last: OnCreate calls RecalcLayout next, which finds the window by
    // AFX_IDW_PANE_FIRST and gives it the space the bars leave.
    m_hWndMDIClient = ::CreateWindowEx(
        WS_EX_CLIENTEDGE, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
        m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(AFX_IDW_PANE_FIRST)), nullptr, nullptr);
    return m_hWndMDIClient != nullptr;
}

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_INITMENUPOPUP()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() : m_pFloatingFrameClass(RUNTIME_CLASS(CMiniDockFrameWnd)) {}

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                           GetSysColorBrush(COLOR_BTNFACE));
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle, void* context) {
    HMENU menu = nullptr;
    if (menuName && m_menuOwned.LoadMenu(menuName))
        menu = m_menuOwned.m_hMenu;
    // The FWS_* bits are the frame's own; they are not window styles.
    const DWORD windowStyle = style & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
    // rectDefault leaves place and size to the desktop.
    const bool placed = rect.left != CW_USEDEFAULT;
    // With rectDefault the subtraction would be 0 - CW_USEDEFAULT, which overflows an int, so the
    // constant itself is passed on as the size.
    const int cx = placed ? rect.right - rect.left : CW_USEDEFAULT;
    const int cy = placed ? rect.bottom - rect.top : CW_USEDEFAULT;
    if (!CreateEx(exStyle, className, title, windowStyle, rect.left, rect.top, cx, cy, AfxSafeHwnd(parent),
                  menu, context)) {
        // A failed WM_CREATE destroys the window, and PostNcDestroy then deletes the frame, so no
        // member may be touched on this path.
        return FALSE;
    }
    m_hMenuDefault = menu;
    return TRUE;
}

// One resource id serves for title, menu and icon. The title is the string up to its first
// newline: "Editor\nText" gives "Editor". A missing icon does not make the call fail.
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    CString title;
    AfxLoadString(resourceId, &title);
    const int newline = title.Find('\n');
    if (newline >= 0)
        title = title.Left(newline);
    if (!Create(nullptr, title, style, rectDefault, parent, MAKEINTRESOURCE(resourceId), 0, context))
        return FALSE;
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(resourceId)))
        SetIcon(icon, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The client has to exist before RecalcLayout, which would otherwise find no pane to give the
    // rest to. Returning -1 makes the window creation fail.
    if (!OnCreateClient(cs, cs->lpCreateParams))
        return -1;
    RecalcLayout();
    return 0;
}

void CFrameWnd::OnDestroy() {
    // Floating frames of this frame's bars go with it.
    std::set<CWnd*> floating;
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->IsFloating() && bar->m_pDockBar)
            floating.insert(bar->m_pDockBar->GetParent());
    }
    // Done after the walk because destroying a frame may alter the list being walked; the set also
    // keeps a frame with several bars from being destroyed twice.
    for (CWnd* frame : floating)
        if (frame && frame != this)
            frame->DestroyWindow();
    CWnd::OnDestroy();
}

// Last step of the window's life. The frame deletes itself, so it has to come from new and nobody
// may use the pointer afterwards; if it was the main window, the quit message ends the program's
// message loop.
void CFrameWnd::PostNcDestroy() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    m_hMenuDefault = nullptr;
    delete this;
}

void CFrameWnd::OnClose() {
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
    // The client pane covers the rest; without one the frame paints its background.
    if (GetDlgItem(AFX_IDW_PANE_FIRST))
        return TRUE;
    return CWnd::OnEraseBkgnd(dc);
}

void CFrameWnd::RecalcLayout(BOOL) {
    // Cleared first, so that a layout requested while this one runs is still pending at the next
    // idle time.
    m_nIdleFlags &= ~idleLayout;
    // Bars shown or hidden with delay (the docked ones are done by their dock bars).
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (!bar->m_pDockBar)
            bar->RecalcDelayShow(nullptr);
    }
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &m_rectBorder);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    return CWnd::PreTranslateMessage(msg);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, handlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, handlerInfo);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CWnd::OnInitMenuPopup(popup, index, sysMenu);
    if (sysMenu || !popup)
        return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    // The loop counts in the fields of state itself, so an update handler that inserts or removes
    // items can correct the position and the count through its CCmdUI.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
            continue; // separators and sub-menus
        // Items without a handler are greyed if m_bAutoMenuEnable is set; ids from 0xF000 up are
        // exempt from that but still get their update.
        state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    }
}

void CFrameWnd::GetMessageString(UINT id, CString& message) const {
    message.Empty();
    if (AfxLoadString(id, &message)) {
        const int newline = message.Find('\n');
        if (newline >= 0)
            message = message.Left(newline);
    }
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    CWnd* bar = GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE);
    if (!bar)
        return 0;
    // A text in lParam wins over an id in wParam; with both zero, the status bar is cleared.
    CString text;
    if (lParam)
        text = reinterpret_cast<LPCSTR>(lParam);
    else if (wParam)
        GetMessageString(static_cast<UINT>(wParam), text);
    bar->SetWindowText(text);
    return 0;
}

void CFrameWnd::SetMessageText(LPCSTR text) {
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
}

void CFrameWnd::SetMessageText(UINT id) {
    SendMessage(WM_SETMESSAGESTRING, id, 0);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    // Docked bars are descendants and get the idle update themselves; floating ones are not.
    std::set<CFrameWnd*> floating;
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (!bar->IsFloating() || bar->IsKindOf(RUNTIME_CLASS(CDockBar)))
            continue;
        // Collected even for a hidden bar, because a delayed show of such a bar waits for the
        // layout of this frame.
        floating.insert(static_cast<CFrameWnd*>(bar->m_pDockBar->GetParent()));
        if (bar->IsVisible())
            bar->OnUpdateCmdUI(this, static_cast<BOOL>(wParam));
    }
    // The layouts come after the updates, since a handler may have asked for one through
    // ShowControlBar with delay.
    for (CFrameWnd* frame : floating)
        if (frame->m_nIdleFlags & idleLayout)
            frame->RecalcLayout();
    if (m_nIdleFlags & idleLayout)
        RecalcLayout();
    return 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* cmdUI) {
    const int key = cmdUI->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
                    : cmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                       : VK_SCROLL;
    // The low bit of GetKeyState is the toggle state; the high bit, masked out here, tells whether
    // the key is held down.
    cmdUI->Enable(::GetKeyState(key) & 1);
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* cmdUI) {
    CControlBar* bar = GetControlBar(cmdUI->m_nID);
    cmdUI->Enable(bar != nullptr);
    cmdUI->SetCheck(bar && bar->IsVisible());
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
    CControlBar* bar = GetControlBar(id);
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

// Docking

void CFrameWnd::AddControlBar(CControlBar* bar) {
    if (!m_listControlBars.Find(bar))
        m_listControlBars.AddTail(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
    if (POSITION pos = m_listControlBars.Find(bar))
        m_listControlBars.RemoveAt(pos);
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id)
            return bar;
    }
    return nullptr;
}

namespace {
struct DockEdge {
    UINT id;
    DWORD align;
};
// The order of the edges decides which bars take the corners: top and bottom span the frame.
const DockEdge kEdges[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                           {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
                           {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                           {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT}};
// Runs parallel to kEdges, index by index: each dock bar has its border on the side that faces the
// client pane, so the top one gets CBRS_BORDER_BOTTOM.
const DWORD kEdgeBorder[] = {CBRS_BORDER_BOTTOM, CBRS_BORDER_TOP, CBRS_BORDER_RIGHT, CBRS_BORDER_LEFT};
} // namespace

void CFrameWnd::EnableDocking(DWORD dockStyle) {
    m_dwDockStyle |= dockStyle & CBRS_ALIGN_ANY;
    for (size_t i = 0; i < std::size(kEdges); ++i) {
        if (!(dockStyle & kEdges[i].align) || GetControlBar(kEdges[i].id))
            continue;
        auto* dockBar = new CDockBar;
        dockBar->m_bAutoDelete = TRUE;
        if (!dockBar->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kEdges[i].align | kEdgeBorder[i],
                             kEdges[i].id)) {
            delete dockBar;
            return;
        }
    }
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT rect) {
    CDockBar* dockBar = nullptr;
    if (dockBarId) {
        dockBar = static_cast<CDockBar*>(GetControlBar(dockBarId));
    } else {
        // Without an id, the first edge in kEdges order that the bar permits and the frame has a
        // dock bar for is taken: a bar that allows left and right goes to the left. If none fits,
        // the bar stays where it is.
        for (const DockEdge& edge : kEdges) {
            if (!(bar->m_dwDockStyle & edge.align))
                continue;
            if (auto* candidate = static_cast<CDockBar*>(GetControlBar(edge.id))) {
                dockBar = candidate;
                break;
            }
        }
    }
    if (dockBar && dockBar->IsKindOf(RUNTIME_CLASS(CDockBar)))
        DockControlBar(bar, dockBar, rect);
}

void CFrameWnd::DockControlBar(CControlBar* bar, CDockBar* dockBar, LPCRECT rect) {
    if (!bar || !dockBar)
        return;
    // Read before docking, which makes the bar's m_pDockBar point to the new dock bar.
    CDockBar* old = bar->m_pDockBar;
    dockBar->DockControlBar(bar, rect);
    if (old && old != dockBar && old->m_bFloating) {
        // A floating frame left empty goes away.
        if (old->GetDockedCount() == 0)
            old->GetParent()->DestroyWindow();
    }
    RecalcLayout();
}

namespace {
// Places a floating frame so that its client area (where the bar lies) starts at point.
void PlaceFloatingFrame(CWnd* frame, CPoint point) {
    CRect window;
    frame->GetWindowRect(&window);
    CPoint client(0, 0);
    frame->ClientToScreen(&client);
    // The offset between the frame's corner and its client area is taken off. With the window at
    // (100, 100), the client at (104, 122) and point (300, 200), the frame goes to (296, 178).
    // SaveBarState stores the bar's own corner, so a restored bar returns to the same place
    // instead of drifting by the height of the caption.
    const CPoint at = point - (client - window.TopLeft());
    frame->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

// A bar that floats already is just moved, without regard to style. Otherwise a new mini frame
// takes it over; that frame is laid out, placed and then shown, so it does not appear at a wrong
// spot first.
void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD style) {
    if (!bar)
        return;
    if (bar->IsFloating()) {
        PlaceFloatingFrame(bar->m_pDockBar->GetParent(), point);
        return;
    }
    auto* frame = static_cast<CMiniDockFrameWnd*>(m_pFloatingFrameClass->CreateObject());
    if (!frame)
        return;
    if (!frame->Create(this, style))
        return; // the frame deleted itself
    CDockBar* old = bar->m_pDockBar;
    frame->m_wndDockBar.DockControlBar(bar, nullptr);
    if (old && old->m_bFloating && old->GetDockedCount() == 0)
        old->GetParent()->DestroyWindow();
    frame->RecalcLayout();
    PlaceFloatingFrame(frame, point);
    if (bar->IsVisible())
        frame->ShowWindow(SW_SHOWNA);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    if (!bar)
        return;
    if (delay) {
        // Replaces an earlier pending request, so just one of the two flags is set; the layout at
        // the next idle time carries it out.
        bar->m_nStateFlags = (bar->m_nStateFlags & ~(CControlBar::delayHide | CControlBar::delayShow)) |
                             (show ? CControlBar::delayShow : CControlBar::delayHide);
        if (bar->IsFloating())
            static_cast<CFrameWnd*>(bar->m_pDockBar->GetParent())->DelayRecalcLayout();
        DelayRecalcLayout();
        return;
    }
    // An immediate change drops a pending delayed one, which would otherwise undo it at the next
    // layout.
    bar->m_nStateFlags &= ~(CControlBar::delayHide | CControlBar::delayShow);
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    if (bar->IsFloating()) {
        auto* frame = static_cast<CMiniDockFrameWnd*>(bar->m_pDockBar->GetParent());
        frame->RecalcLayout();
        frame->ShowWindow(frame->m_wndDockBar.GetDockedVisibleCount() ? SW_SHOWNA : SW_HIDE);
    } else if (bar->m_pDockBar) {
        bar->m_pDockBar->LayoutBars();
    }
    RecalcLayout();
}

// Bar state

namespace {
CString Section(LPCSTR profile, LPCSTR suffix, int index = -1) {
    CString section;
    if (index < 0)
        section.Format("%s-%s", profile, suffix);
    else
        section.Format("%s-%s%d", profile, suffix, index);
    return section;
}
} // namespace

void CFrameWnd::SaveBarState(LPCSTR profileName) const {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName)
        return;
    int count = 0;
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (!bar->m_hWnd || bar->IsKindOf(RUNTIME_CLASS(CDockBar)) || bar->GetDlgCtrlID() == 0)
            continue;
        // count rises for saved bars alone, so the sections are numbered without gaps, and
        // LoadBarState can read them from 0 up to the Bars value written last.
        const CString section = Section(profileName, "Bar", count++);
        int row = 0;
        int place = 0;
        // A floating bar lies at the client origin of its frame: its place is where it floats.
        CRect where;
        bar->GetWindowRect(&where);
        if (!bar->IsFloating() && bar->m_pDockBar)
            bar->m_pDockBar->FindBar(bar, &row, &place);
        app->WriteProfileInt(section, "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(section, "Visible", bar->IsVisible() ? 1 : 0);
        app->WriteProfileInt(section, "Floating", bar->IsFloating() ? 1 : 0);
        app->WriteProfileInt(section, "DockBarID",
                             bar->m_pDockBar && !bar->IsFloating() ? bar->m_pDockBar->GetDlgCtrlID() : 0);
        app->WriteProfileInt(section, "Row", row);
        app->WriteProfileInt(section, "Place", place);
        app->WriteProfileInt(section, "XPos", where.left);
        app->WriteProfileInt(section, "YPos", where.top);
    }
    app->WriteProfileInt(Section(profileName, "Summary"), "Bars", count);
}

void CFrameWnd::LoadBarState(LPCSTR profileName) {
    CWinApp* app = AfxGetApp();
    if (!app || !profileName)
        return;
    struct Saved {
        CControlBar* bar;
        bool visible;
        bool floating;
        UINT dockBarId;
        int row;
        int place;
        CPoint position;
    };
    std::vector<Saved> saved;
    const int count = static_cast<int>(app->GetProfileInt(Section(profileName, "Summary"), "Bars", 0));
    for (int i = 0; i < count && i < 1024; ++i) {
        const CString section = Section(profileName, "Bar", i);
        CControlBar* bar = GetControlBar(app->GetProfileInt(section, "BarID", 0));
        if (!bar || bar->IsKindOf(RUNTIME_CLASS(CDockBar)))
            continue; // a bar this frame no longer has
        // A position left of or above the main screen is negative; it comes back as UINT, and the
        // cast to int restores it. A missing Visible key counts as shown.
        saved.push_back(Saved{bar, app->GetProfileInt(section, "Visible", 1) != 0,
                              app->GetProfileInt(section, "Floating", 0) != 0,
                              app->GetProfileInt(section, "DockBarID", 0),
                              static_cast<int>(app->GetProfileInt(section, "Row", 0)),
                              static_cast<int>(app->GetProfileInt(section, "Place", 0)),
                              CPoint(static_cast<int>(app->GetProfileInt(section, "XPos", 0)),
                                     static_cast<int>(app->GetProfileInt(section, "YPos", 0)))});
    }
    // Docked bars are taken out first and put back row by row, place by place.
    std::stable_sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
        // DockControlBarInRow is told the row but not the place, so the order of the calls makes
        // the order within a row: bars saved at places 3 and 1 of row 0 are docked as 1, then 3.
        return std::tie(a.dockBarId, a.row, a.place) < std::tie(b.dockBarId, b.row, b.place);
    });
    for (const Saved& s : saved) {
        auto* dockBar = static_cast<CDockBar*>(GetControlBar(s.dockBarId));
        const bool canDock = dockBar && dockBar->IsKindOf(RUNTIME_CLASS(CDockBar));
        // This pass is complete before a bar is put back; otherwise bars still waiting would keep
        // their old rows and shift the saved row numbers.
        if (!s.floating && canDock && !s.bar->IsFloating() && s.bar->m_pDockBar)
            s.bar->m_pDockBar->RemoveControlBar(s.bar);
    }
    for (const Saved& s : saved) {
        auto* dockBar = static_cast<CDockBar*>(GetControlBar(s.dockBarId));
        if (s.floating) {
            FloatControlBar(s.bar, s.position, s.bar->m_dwStyle & CBRS_ALIGN_ANY);
        } else if (dockBar && dockBar->IsKindOf(RUNTIME_CLASS(CDockBar))) {
            CDockBar* old = s.bar->m_pDockBar;
            dockBar->DockControlBarInRow(s.bar, s.row);
            if (old && old->m_bFloating && old->GetDockedCount() == 0)
                old->GetParent()->DestroyWindow();
        }
    }
    // Visibility comes last, once the bars sit in their final frames, because ShowControlBar shows
    // or hides a floating frame according to the bars it holds.
    for (const Saved& s : saved)
        ShowControlBar(s.bar, s.visible, FALSE);
    RecalcLayout();
}
