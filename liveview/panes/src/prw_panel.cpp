/*
 * Runs a dialog that hosts an array of video panes and shows as many as the chosen split layout
 * has windows. Messages pick a layout, toggle one pane to full size, or fill the panes from a
 * group, a device branch or a single camera, which ends in StopPreview and StartPreview on the
 * panes. A one-second timer can also step through groups or cameras, using a shared countdown,
 * cursors and a recursive lock. PlacePanes takes its positions from m_layout, so a layout must be
 * selected and the client rectangle set before it runs.
 */
#include "liveview/panes/prw_panel.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/panes/zoom_prev.h"

BEGIN_MESSAGE_MAP(CDlgPrwPanel, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_TIMER()
ON_MESSAGE(WM_PANEL_SELMARK, OnSelMark)
ON_MESSAGE(WM_PANEL_FULLSIZE, OnFullSize)
ON_MESSAGE(WM_PANEL_LAYOUT, OnLayout)
ON_MESSAGE(WM_PANEL_GROUP, OnGroup)
ON_MESSAGE(WM_PANEL_GROUPCYCLE, OnGroupCycle)
ON_MESSAGE(WM_PANEL_ANALOG, OnAnalog)
ON_MESSAGE(WM_PANEL_IP, OnIp)
ON_MESSAGE(WM_PANEL_CAMERA, OnCamera)
ON_MESSAGE(WM_PANEL_TOFIRST, OnToFirst)
END_MESSAGE_MAP()

namespace {
const COLORREF kBackground = RGB(74, 77, 80);
enum : LONG { LogCycleStart = 313, LogCycleStop = 331 };
} // namespace

CDlgPrwPanel::CDlgPrwPanel() : CDialog(IDD, nullptr) {
    m_bkBrush.CreateSolidBrush(kBackground);
    // Minus one marks an unused entry, because 0 is a valid device slot.
    for (auto& c : m_CamList)
        c[0] = c[1] = -1;
}

CDlgPrwPanel::~CDlgPrwPanel() {
    // Destroying the window here, while the object is still a CDlgPrwPanel, lets OnDestroy run and
    // reach the panes; from the base destructor this class's handlers would no longer be called.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDlgPrwPanel::CreatePanel(CWnd* parent) {
    return Create(IDD, parent);
}

BOOL CDlgPrwPanel::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

int CDlgPrwPanel::OnCreate(LPCREATESTRUCT) {
    if (Default() == -1)
        return -1;
    for (int i = 0; i < PANEL_PANES; ++i) {
        // Panes get application-wide numbers: Base() is added to the local index here and
        // subtracted again in OnCamera.
        m_panes[i].CreatePane(this, Base() + i);
        m_panes[i].ShowWindow(SW_HIDE);
    }
    if (!m_bSecond)
        m_panes[0].m_bSelected = 1;
    m_nLayout = LiveApp().m_nSavedLayout[m_bSecond ? 1 : 0];
    // A saved index out of range falls back to layout 1, the two-by-two split, which makes
    // m_nWindows 4.
    if (m_nLayout < 0 || m_nLayout >= CSplitLayout::kLayouts)
        m_nLayout = 1;
    m_nWindows = m_layout.SelectLayout(m_nLayout);
    m_bFull = FALSE;
    return 0;
}

void CDlgPrwPanel::OnDestroy() {
    if (m_bCycling)
        KillTimer(kCycleTimer);
    for (CDlgPrwPane& p : m_panes)
        if (p.m_hWnd)
            p.DestroyWindow();
    Default();
}

BOOL CDlgPrwPanel::PreTranslateMessage(MSG* msg) {
    // Left to CDialog, Enter and Escape would lead to OnOK and OnCancel and could close the panel.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    // While locked, key presses and left or right button clicks are swallowed, on the frame as
    // well; mouse moves and timers still pass.
    if (LiveApp().m_bLocked && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN ||
                                (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_RBUTTONDBLCLK) ||
                                (msg->message >= WM_NCLBUTTONDOWN && msg->message <= WM_NCRBUTTONDBLCLK)))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgPrwPanel::OnSize(UINT, int cx, int cy) {
    Default();
    if (LiveApp().m_bExiting)
        return;
    m_layout.SetClientRect(0, 0, cx - 1, cy);
    PlacePanes(m_bFull, m_nFullPane);
}

void CDlgPrwPanel::OnMove(int, int) {
    Default();
    if (LiveApp().m_bExiting)
        return;
    // Children get no WM_MOVE when only their parent moves, as their position relative to it is
    // unchanged, so the panes of the layout are told by a posted message.
    for (LONG i = 0; i < m_nWindows; ++i)
        if (m_panes[i].m_hWnd)
            m_panes[i].PostMessage(WM_MOVE, 0, 0);
}

HBRUSH CDlgPrwPanel::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_bkBrush.GetSafeHandle());
}

// Hides all panes and zoom windows first, then shows those that have a place, so nothing of the
// previous arrangement remains. In split mode the panes beyond the layout also lose their preview;
// in full mode the other panes are only hidden and keep running for the return to the split.
void CDlgPrwPanel::PlacePanes(BOOL full, LONG pane) {
    if (!m_hWnd)
        return;
    for (CDlgPrwPane& p : m_panes) {
        if (p.m_hWnd && p.IsWindowVisible())
            p.ShowWindow(SW_HIDE);
        if (p.IsZoomOn() && p.Zoom() && p.Zoom()->m_hWnd)
            p.Zoom()->ShowWindow(SW_HIDE);
    }
    auto place = [](CDlgPrwPane& p, CRect rc) {
        // The two pixels taken off each side leave room for the frame, which OnPaint fills by
        // inflating the pane rectangle by the same amount.
        rc.DeflateRect(2, 2);
        p.MoveWindow(&rc);
        p.PlaceZoom(rc);
        p.ShowWindow(SW_SHOW);
        if (p.IsZoomOn() && p.Zoom() && p.Zoom()->m_hWnd)
            p.Zoom()->ShowWindow(SW_SHOW);
    };
    if (!full) {
        LONG count = 0;
        for (; count < PANEL_PANES; ++count) {
            RECT rc;
            // A nonzero result means the layout has no such window. With layout 1 the loop ends at
            // count 4, and panes from 4 up are stopped below.
            if (m_layout.GetWindowRect(count, &rc) != 0)
                break;
            place(m_panes[count], CRect(rc));
        }
        for (LONG i = count; i < PANEL_PANES; ++i)
            if (m_panes[i].IsShowing())
                m_panes[i].StopPreview(m_panes[i].m_nDevice, m_panes[i].m_nChannel);
        return;
    }
    RECT rc;
    // Window 0 is asked for whatever the pane is, because a layout in its full state gives the
    // whole area to window 0 and refuses the others.
    if (pane >= 0 && pane < PANEL_PANES && m_layout.GetWindowRect(0, &rc) == 0)
        place(m_panes[pane], CRect(rc));
}

void CDlgPrwPanel::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
    const LONG cur = LiveApp().m_nCurPane;
    for (CDlgPrwPane& p : m_panes) {
        if (!p.m_hWnd)
            continue;
        IPaneButtonBar* bar = p.Bar();
        CWnd* barWnd = bar ? bar->BarWnd() : nullptr;
        const bool visible = p.IsWindowVisible() != 0;
        CRect rc;
        p.GetWindowRect(&rc);
        ScreenToClient(&rc);
        COLORREF colour = kBackground;
        if (p.m_bSelected && p.m_nPaneNo == cur) {
            colour = RGB(0, 255, 0);
            if (barWnd && barWnd->m_hWnd) {
                CRect br;
                barWnd->GetWindowRect(&br);
                const bool show = visible && !bar->IsExtracting();
                // Above the panes in z-order (a pane's video is drawn beneath every window above
                // it); the bar and its buttons are drawn again where video lay before.
                const bool raise = show && (GetWindow(GW_CHILD) != barWnd || !barWnd->IsWindowVisible());
                // Without a raise, SWP_NOZORDER keeps the order and the bar just follows the
                // pane's top right corner, which saves a full redraw of the bar at each paint.
                barWnd->SetWindowPos(raise ? &CWnd::wndTop : nullptr, rc.right - br.Width(), rc.top,
                                     br.Width(), br.Height(), SWP_NOACTIVATE | (raise ? 0 : SWP_NOZORDER));
                barWnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
                if (raise)
                    barWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
        } else {
            if (bar && bar->IsClipOpen())
                colour = RGB(255, 255, 0);
            if (barWnd && barWnd->m_hWnd)
                barWnd->ShowWindow(SW_HIDE);
        }
        if (visible) {
            rc.InflateRect(2, 2);
            dc.FillSolidRect(&rc, colour);
        }
    }
}

LRESULT CDlgPrwPanel::OnSelMark(WPARAM mark, LPARAM pane) {
    if (pane >= 0 && pane < LIVE_PANES)
        if (CDlgPrwPane* p = LiveApp().m_pPrwPane[pane])
            p->m_bSelected = mark ? 1 : 0;
    Invalidate();
    return 0;
}

LRESULT CDlgPrwPanel::OnFullSize(WPARAM, LPARAM pane) {
    if (pane < 0 || pane >= PANEL_PANES)
        return 0;
    m_bFull = ToggleFullMode();
    m_nFullPane = static_cast<LONG>(pane);
    PlacePanes(m_bFull, m_nFullPane);
    if (m_bCycling && !m_bPaused && m_bFull)
        StopCycle();
    Invalidate();
    return 0;
}

LRESULT CDlgPrwPanel::OnLayout(WPARAM, LPARAM layout) {
    if (layout < 0 || layout >= CSplitLayout::kLayouts)
        return 0;
    // This must be worked out before m_nLayout is overwritten. Leaving full size needs a new
    // placement even for the same layout; otherwise an unchanged layout moves nothing.
    const bool changed = layout != m_nLayout;
    m_nWindows = SelectLayout(static_cast<LONG>(layout));
    m_nLayout = static_cast<LONG>(layout);
    LiveApp().m_nSavedLayout[m_bSecond ? 1 : 0] = m_nLayout; // the layout file keeps it at the close
    if (m_bFull) {
        m_bFull = FALSE;
        PlacePanes(FALSE, 0);
    } else if (changed) {
        PlacePanes(FALSE, 0);
    }
    Invalidate();
    return 0;
}

void CDlgPrwPanel::MakeCurrentAgain() {
    const LONG cur = LiveApp().m_nCurPane;
    if (cur >= 0 && cur < LIVE_PANES)
        if (CDlgPrwPane* p = LiveApp().m_pPrwPane[cur])
            p->SetCurrentPane();
}

void CDlgPrwPanel::Log(LONG minor) {
    LiveEngine().AddLog(minor, -1, -1);
}

void CDlgPrwPanel::PostCycleState() {
    if (HWND main = LiveApp().m_hMainWnd)
        ::PostMessage(main, WM_MAIN_CYCLESTATE, 0, m_bSecond);
}

// Zoom, PTZ and recording are ended while the pane still shows its camera, and only then is the
// preview stopped. While all cameras are being recorded, just the button face is reset and
// SetManualRecord is not called.
void CDlgPrwPanel::StopAllPreview() {
    const LiveViewApp& app = LiveApp();
    for (CDlgPrwPane& p : m_panes) {
        if (!p.IsShowing())
            continue;
        if (p.IsZoomOn())
            p.SetZoom(FALSE);
        if (p.Video().PtzMode()) {
            p.SetPtzMode(FALSE);
            if (p.Bar())
                p.Bar()->DisablePtz(FALSE);
        }
        if (app.m_bManualRecordAll) {
            if (p.Bar())
                p.Bar()->SetRecordFace(FALSE);
        } else if (p.IsManualRecording()) {
            p.SetManualRecord(FALSE);
        }
        p.StopPreview(p.m_nDevice, p.m_nChannel);
    }
    StopCycle();
}

void CDlgPrwPanel::ApplyRights() {
    for (CDlgPrwPane& p : m_panes)
        if (p.IsShowing() && !LiveApp().MayWatch(p.m_nDevice))
            p.StopPreview(p.m_nDevice, p.m_nChannel);
}

bool CDlgPrwPanel::LayoutShows(LONG device) const {
    for (LONG i = 0; i < m_nWindows && i < PANEL_PANES; ++i)
        if (m_panes[i].m_nDevice == device)
            return true;
    return false;
}

// The old windows are stopped first, while m_nWindows still holds the old layout's count. The
// slot's lock is then held until the function returns, covering both its layout and its camera
// list. A refused device or a negative entry leaves its window empty, without moving later cameras
// up.
void CDlgPrwPanel::ApplyGroup(LONG group) {
    if (group < 0 || group >= MAX_PREVIEW_GROUPS)
        return;
    for (LONG i = 0; i < m_nWindows; ++i)
        m_panes[i].StopPreview(m_panes[i].m_nDevice, m_panes[i].m_nChannel);
    PrwGroupSlot& g = theApp.m_PrwGroup[group];
    AutoLock lock(g.Lock.get());
    const LONG layout = g.Layout >= 0 && g.Layout < CSplitLayout::kLayouts ? g.Layout : 1;
    m_nWindows = SelectLayout(layout);
    m_nLayout = layout;
    LiveApp().m_nSavedLayout[m_bSecond ? 1 : 0] = m_nLayout;
    m_bFull = FALSE;
    PlacePanes(FALSE, 0);
    Invalidate();
    // A group keeps 16 cameras: windows past them stay empty.
    for (LONG i = 0; i < m_nWindows && i < kGroupSlots; ++i) {
        const LONG d = g.Wnd[i];
        if (d >= 0 && LiveApp().MayWatch(d))
            m_panes[i].StartPreview(d, 0);
    }
    MakeCurrentAgain();
}

// Finds the next used group after m_nCurGroup, wrapping round at the end. The code tells the
// caller what there was to choose from: -1 for no group, -2 for exactly one, 0 for two or more.
LONG CDlgPrwPanel::NextGroup(LONG* code) {
    LONG used = 0;
    for (const PrwGroupSlot& g : theApp.m_PrwGroup)
        used += g.Used ? 1 : 0;
    *code = 0;
    if (used == 0) {
        *code = -1;
        return -1;
    }
    if (used == 1)
        *code = -2;
    // The second remainder keeps the index in range for a negative start as well; from -1 the
    // search begins at slot 0. The loop ends because at least one slot is used.
    LONG g = ((m_nCurGroup + 1) % MAX_PREVIEW_GROUPS + MAX_PREVIEW_GROUPS) % MAX_PREVIEW_GROUPS;
    while (!theApp.m_PrwGroup[g].Used)
        g = (g + 1) % MAX_PREVIEW_GROUPS;
    m_nCurGroup = g;
    return g;
}

// Returns 1 only if there is another group to move on to. A lone group is shown but gives 0, so
// StartCycle sets no timer and CycleTick ends the cycle.
int CDlgPrwPanel::CycleGroup() {
    LONG code = 0;
    const LONG g = NextGroup(&code);
    if (code == -1)
        return 0;
    if (code == -2) {
        ApplyGroup(g);
        return 0;
    }
    m_nCountdown = theApp.m_PrwGroup[g].StopTime;
    ApplyGroup(g);
    return 1;
}

// Collects up to m_nWindows enabled devices, starting where the last call ended and going round
// the slots at most once. With four windows and slots 0 to 5 in use, a first call from 0 gives 0,
// 1, 2, 3 and the next gives 4, 5, 0, 1, leaving the cursor at 2.
int CDlgPrwPanel::NextCameras() {
    m_nWorkCursor = m_nCamCursor;
    for (auto& c : m_CamList)
        c[0] = c[1] = -1;
    int n = 0;
    do {
        const LONG d = m_nWorkCursor % MAX_DEV_SLOTS;
        const NvrDevRecord slot = ConfigOwner().Device(d);
        ++m_nWorkCursor;
        if (slot.IsUsed && !slot.IsDisabled) {
            m_CamList[n][0] = d;
            m_CamList[n][1] = 0;
            if (++n >= m_nWindows)
                break;
        }
    } while (m_nWorkCursor % MAX_DEV_SLOTS != m_nCamCursor);
    m_nCamCursor = m_nWorkCursor % MAX_DEV_SLOTS;
    return n;
}

int CDlgPrwPanel::CycleCameras() {
    const int n = NextCameras();
    if (n > 0) {
        for (LONG i = 0; i < m_nWindows; ++i) {
            CDlgPrwPane& p = m_panes[i];
            // The message is sent, not posted, so the pane has handled it before its preview is
            // stopped.
            if (p.Bar() && p.Bar()->IsClipOpen())
                p.SendMessage(WM_PANE_CLIPBACK, static_cast<WPARAM>(-1), -1);
            if (p.IsShowing())
                p.StopPreview(p.m_nDevice, p.m_nChannel);
        }
        for (LONG i = 0; i < m_nWindows && i < n; ++i)
            if (LiveApp().MayWatch(m_CamList[i][0]))
                m_panes[i].StartPreview(m_CamList[i][0], 0);
    }
    MakeCurrentAgain();
    return n;
}

// Mode 1 cycles through groups, any other value through cameras. The first set is shown at once
// and the timer starts only if that succeeded. The state is posted either way, so the main window
// also hears of a start that failed.
BOOL CDlgPrwPanel::StartCycle(LONG mode) {
    if (m_bCycling)
        StopCycle();
    m_nCycleMode = mode;
    BOOL result = FALSE;
    if (mode == 1) {
        std::lock_guard<std::recursive_mutex> g(m_cycleLock);
        m_nCurGroup = -1;
        if (CycleGroup() == 1)
            result = TRUE;
    } else if (CycleCameras() > 0) {
        m_nCountdown = LiveApp().m_nCycleSeconds;
        result = TRUE;
    }
    if (result) {
        m_bCycling = TRUE;
        m_bPaused = FALSE;
        Log(LogCycleStart);
        if (m_hWnd)
            SetTimer(kCycleTimer, 1000, nullptr);
    }
    PostCycleState();
    return result;
}

// The lock has to be recursive, because CycleTick already holds it when it calls this in group
// mode. Without a running cycle nothing is logged or posted. The camera cursors go back to 0, so
// the next camera cycle begins at the first slot.
void CDlgPrwPanel::StopCycle() {
    std::lock_guard<std::recursive_mutex> g(m_cycleLock);
    if (!m_bCycling)
        return;
    m_nCurGroup = 0;
    m_nCountdown = 0;
    m_bCycling = FALSE;
    m_bPaused = FALSE;
    Log(LogCycleStop);
    if (m_hWnd)
        KillTimer(kCycleTimer);
    m_nCamCursor = m_nWorkCursor = 0;
    PostCycleState();
}

void CDlgPrwPanel::SetCyclePause(BOOL paused) {
    m_bPaused = paused ? TRUE : FALSE;
    PostCycleState();
}

void CDlgPrwPanel::CycleTick() {
    if (!m_bCycling)
        return;
    // A paused cycle keeps its set on screen, in either mode.
    if (m_bPaused)
        return;
    // With a countdown of 10, nine one-second ticks return here and the tenth moves on. Paused
    // ticks never get this far, so the remaining time is kept.
    if (--m_nCountdown > 0)
        return;
    if (m_nCycleMode == 1) {
        m_nCountdown = 0;
        std::lock_guard<std::recursive_mutex> g(m_cycleLock);
        if (CycleGroup() == 0)
            StopCycle();
    } else {
        m_nCountdown = LiveApp().m_nCycleSeconds;
        CycleCameras();
    }
}

void CDlgPrwPanel::OnTimer(UINT_PTR id) {
    if (LiveApp().m_bExiting)
        return;
    if (id == kCycleTimer) {
        CycleTick();
        return;
    }
    Default();
}

// True means no cycle is running any more, either because there was none or because the user
// agreed to stop it. On false the callers leave the panes as they are.
bool CDlgPrwPanel::ConfirmStopCycle() {
    if (!m_bCycling)
        return true;
    CString mode, rest;
    mode.LoadString(m_nCycleMode != 0 ? 4203 : 4202);
    rest.LoadString(4421);
    const CString text = mode + rest;
    if (LiveApp().Ask(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    StopCycle();
    return true;
}

LRESULT CDlgPrwPanel::OnGroup(WPARAM, LPARAM item) {
    if (!ConfirmStopCycle())
        return 0;
    // The top byte is the kind and bits 8 to 15 are the group, so 0x0300 carries group 3. The
    // DWORD cast makes the shift fill with zeros, so a kind of 0x80 or more stays positive.
    const LONG kind = static_cast<LONG>(static_cast<DWORD>(item) >> 24);
    if (kind == ITEM_ALL_GROUPS)
        StartCycle(1);
    else
        ApplyGroup((item >> 8) & 0xFF);
    return 0;
}

LRESULT CDlgPrwPanel::OnGroupCycle(WPARAM, LPARAM) {
    StartCycle(1);
    return 0;
}

// Each item holds the device in bits 8 to 15 and the channel in the low byte, so 0x0502 is device
// 5, channel 2. All stops come before the first start. Items beyond the window count are not
// shown, and a refused device leaves its window without a new preview.
void CDlgPrwPanel::ShowBranch(const std::vector<LONG>& items, bool stopOnlyShowing) {
    for (LONG i = 0; i < m_nWindows; ++i) {
        CDlgPrwPane& p = m_panes[i];
        if (p.m_nDevice >= 0 && (!stopOnlyShowing || p.IsShowing()))
            p.StopPreview(p.m_nDevice, p.m_nChannel);
    }
    for (LONG i = 0; i < m_nWindows && i < static_cast<LONG>(items.size()); ++i) {
        const LONG d = (items[static_cast<size_t>(i)] >> 8) & 0xFF, c = items[static_cast<size_t>(i)] & 0xFF;
        if (LiveApp().MayWatch(d))
            m_panes[i].StartPreview(d, c);
    }
}

LRESULT CDlgPrwPanel::OnAnalog(WPARAM, LPARAM) {
    if (!ConfirmStopCycle())
        return 0;
    ShowBranch(LiveApp().analogBranch ? LiveApp().analogBranch() : std::vector<LONG>{}, false);
    return 0;
}

LRESULT CDlgPrwPanel::OnIp(WPARAM, LPARAM) {
    if (!ConfirmStopCycle())
        return 0;
    ShowBranch(LiveApp().ipBranch ? LiveApp().ipBranch() : std::vector<LONG>{}, true);
    return 0;
}

LRESULT CDlgPrwPanel::OnCamera(WPARAM pane, LPARAM item) {
    const LONG p = static_cast<LONG>(pane) - Base();
    const LONG d = (item >> 8) & 0xFF, c = item & 0xFF;
    if (p < 0 || p >= PANEL_PANES || d >= MAX_DEV_SLOTS)
        return 0;
    if (!ConfirmStopCycle())
        return 0;
    // Stopping the camera wherever the layout already shows it makes it move to the chosen pane
    // instead of appearing twice.
    for (LONG i = 0; i < m_nWindows; ++i)
        if (m_panes[i].m_nDevice == d && m_panes[i].m_nChannel == c)
            m_panes[i].StopPreview(d, c);
    if (LiveApp().MayWatch(d))
        m_panes[p].StartPreview(d, c);
    return 0;
}

LRESULT CDlgPrwPanel::OnToFirst(WPARAM device, LPARAM pane) {
    const LONG d = static_cast<LONG>(device), k = static_cast<LONG>(pane);
    if (d < 0 || d >= MAX_DEV_SLOTS || k < 0 || k >= PANEL_PANES)
        return 0;
    m_panes[k].StopPreview(d, 0);
    m_panes[0].StartPreview(d, 0);
    const LONG next = LiveApp().popQueuedCamera ? LiveApp().popQueuedCamera() : -1;
    if (next >= 0 && next < MAX_DEV_SLOTS)
        m_panes[k].StartPreview(next, 0);
    return 0;
}
