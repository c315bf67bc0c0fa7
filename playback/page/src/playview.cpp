/*
 * Builds the nested windows of a playback grid: a view lays out cells, a cell hosts a content
 * window, and the content window puts a title and status bar above a video surface. Mouse clicks
 * climb from the inner windows to the cell, which posts them to the view to change the selection
 * or maximise. Title and state notifications go the other way, from the cell through its notify
 * object to the bar. Parents build children while their own window is being created and take them
 * down in OnDestroy, so cell count, index and notify value have to be set before the matching
 * Create call.
 */
#include "playback/page/playview.h"

#include "playback/page/page_host.h"
#include "sdk/reelctl/reelctl.h"

// Only the value 1 makes SetBounds shrink the video surface to the picture's aspect ratio; with
// other values a resize leaves it filling its bounds. OnAspect does not consult it.
std::atomic<int> g_nPlaybackDisplayMode{0};

namespace {
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Timer ids are per window, so this one only has to be unique within the content window that shows
// the title.
constexpr UINT_PTR kTitleTimer = 1;

void Trace(LPCSTR text) {
    OutputDebugStringA(text);
}
} // namespace

// ---- CPlayWnd_Play ----

IMPLEMENT_DYNAMIC(CPlayWnd_Play, CWnd_AP)
BEGIN_MESSAGE_MAP(CPlayWnd_Play, CWnd_AP)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CPlayWnd_Play::CPlayWnd_Play() : m_black(RGB(0, 0, 0)) {}

void CPlayWnd_Play::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(&r, &m_black);
}

// Sent rather than posted, so a click on the video surface climbs through the content window to
// the cell within one call. Flags and position are replaced by zeros, so handlers further up
// cannot tell where the click fell.
void CPlayWnd_Play::OnLButtonDown(UINT, CPoint) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_LBUTTONDOWN, 0, 0);
}
void CPlayWnd_Play::OnLButtonDblClk(UINT, CPoint) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
}
void CPlayWnd_Play::OnRButtonDown(UINT, CPoint) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_RBUTTONDOWN, 0, 0);
}

// ---- CPlayWnd_Real ----

IMPLEMENT_DYNAMIC(CPlayWnd_Real, CPlayWnd_Play)
BEGIN_MESSAGE_MAP(CPlayWnd_Real, CPlayWnd_Play)
ON_WM_MOVE()
ON_MESSAGE(WM_PLAYWND_ASPECT, OnAspect)
END_MESSAGE_MAP()

void CPlayWnd_Real::SetPort(LONG port, LONG device) {
    // OnMove needs both values: a negative port switches its monitor tracking off, and the device
    // is what it compares the current monitor number with.
    m_nPort = port;
    m_nDevice = device;
}

// Gives -1 when there is no window or the host supplied no lookup; OnMove takes a negative number
// as "leave the device alone".
LONG CPlayWnd_Real::MonitorNumber() const {
    if (!m_hWnd || !PageHost().monitorNo)
        return -1;
    return PageHost().monitorNo(m_hWnd);
}

// Finds the largest centred rectangle of the given width-to-height ratio. FALSE means there is
// nothing to shrink, or the ratio is not positive, and *out is then left untouched. Sizes are
// computed unsigned, so bounds must not be inverted.
BOOL CPlayWnd_Real::FitAspect(const RECT& bounds, float aspect, RECT* out) {
    if (aspect <= 0.0f)
        return FALSE;
    const unsigned W = static_cast<unsigned>(bounds.right - bounds.left);
    const unsigned H = static_cast<unsigned>(bounds.bottom - bounds.top);
    // Full width is tried first, giving bars above and below. Bounds of 400 by 400 with aspect 2.0
    // give h = 200, so the picture runs from 100 to 300 vertically.
    const unsigned h = static_cast<unsigned>(static_cast<float>(W) / aspect);
    if (h < H) {
        *out = {bounds.left, bounds.top + static_cast<LONG>((H - h) / 2), bounds.right,
                bounds.top + static_cast<LONG>((H - h) / 2 + h)};
        return TRUE;
    }
    // Full height comes next, giving bars left and right. Bounds of 400 by 200 with aspect 1.0
    // give w = 200, so the picture runs from 100 to 300 horizontally. With aspect 2.0 neither test
    // passes, because the picture already fills the bounds.
    const unsigned w = static_cast<unsigned>(static_cast<float>(H) * aspect);
    if (w < W) {
        *out = {bounds.left + static_cast<LONG>((W - w) / 2), bounds.top,
                bounds.left + static_cast<LONG>((W - w) / 2 + w), bounds.bottom};
        return TRUE;
    }
    return FALSE;
}

// When FitAspect reports nothing to shrink, the window stays where it is. The content window's
// OnSize has by then stretched it over the full bounds.
void CPlayWnd_Real::Fit() {
    RECT r;
    if (m_hWnd && FitAspect(m_rcBounds, m_fAspect, &r))
        MoveWindow(&r);
}

// The bounds are stored in every mode, because OnAspect may need them later without another
// resize.
void CPlayWnd_Real::SetBounds(const RECT& rect) {
    m_rcBounds = rect;
    if (g_nPlaybackDisplayMode == 1 && m_fAspect > 0.0f)
        Fit();
}

// Takes the picture size as two numbers, for example 704 and 352 for a ratio of 2.0. A zero in
// either one drops the fitting and stretches the surface over its whole bounds.
LRESULT CPlayWnd_Real::OnAspect(WPARAM width, LPARAM height) {
    if (width != 0 && height != 0) {
        const float aspect =
            static_cast<float>(static_cast<LONG>(width)) / static_cast<float>(static_cast<LONG>(height));
        m_fAspect = aspect;
        if (aspect > 0.0f) {
            Fit();
            Invalidate();
        }
    } else {
        MoveWindow(&m_rcBounds);
        Invalidate();
    }
    return 0;
}

// Keeps the player's display device in step with the monitor the surface is on. The last device is
// remembered, so the SDK is called only when the number changes, not on each move.
void CPlayWnd_Real::OnMove(int, int) {
    const LONG port = m_nPort;
    if (!m_hWnd || port < 0)
        return;
    const LONG number = MonitorNumber();
    if (number >= 0 && number != m_nDevice) {
        Reelix_SetDDrawDevice(port, number);
        m_nDevice = number;
    }
}

// ---- CPlayWnd_Playback_Info_Text ----

IMPLEMENT_DYNAMIC(CPlayWnd_Playback_Info_Text, CScrollTextWnd)

CPlayWnd_Playback_Info_Text::CPlayWnd_Playback_Info_Text() : m_brush(RGB(39, 40, 42)) {
    m_crText = RGB(255, 255, 255);
}

BOOL CPlayWnd_Playback_Info_Text::CreateTextFont() {
    // Tahoma 8.5 points bold, as the base makes it.
    return CScrollTextWnd::CreateTextFont();
}

void CPlayWnd_Playback_Info_Text::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(&r, &m_brush);
    // Leaves a margin of 3 pixels on both sides. The scroll offset then moves only the left edge,
    // so a negative offset slides the text out to the left.
    r.DeflateRect(3, 0);
    r.left += m_nOffset;
    CFont* old = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_crText);
    // DT_NOPREFIX keeps an ampersand in a title as a plain character instead of underlining the
    // letter after it.
    dc->DrawText(m_strText, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (old)
        dc->SelectObject(old);
}

// ---- CPlayWndCtrl ----

BEGIN_MESSAGE_MAP(CPlayWndCtrl, CDialog)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPlayWndCtrl::~CPlayWndCtrl() {
    // Covers a bar whose OnDestroy never ran. OnDestroy nulls both pointers, so nothing is deleted
    // twice.
    delete m_pTitle;
    delete m_pState;
}

// Either strip may fail to be created. Its pointer then stays null and the dialog still opens,
// which is why the other methods test the pointers before use.
BOOL CPlayWndCtrl::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pTitle = new (std::nothrow) CPlayWnd_Playback_Info_Text;
    if (m_pTitle && !m_pTitle->Create(CRect(0, 0, 10, kPlayWndBarHeight), this, IDC_PLAYWND_TITLE)) {
        delete m_pTitle;
        m_pTitle = nullptr;
    }
    m_pState = new (std::nothrow) CPrepareDataWarnWnd;
    if (m_pState && !m_pState->Create(nullptr, "", kChildStyle, CRect(0, 0, 100, kPlayWndBarHeight), this,
                                      IDC_PLAYWND_STATE)) {
        delete m_pState;
        m_pState = nullptr;
    }
    // The value can arrive before the strip exists: the content window's OnCreate stores it in the
    // bar ahead of Create, and it is handed on here.
    if (m_pState)
        m_pState->SetNotifyValue(m_nNotifyValue);
    CRect r;
    GetClientRect(&r);
    // A WM_SIZE that came before this point found no strips to move, so they are placed once by
    // hand.
    Place(r.Width(), r.Height());
    return TRUE;
}

// TRUE tells MFC the message is finished, so it is neither handled by the dialog nor dispatched.
BOOL CPlayWndCtrl::PreTranslateMessage(MSG* msg) {
    if (PbSwallowInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// The state strip keeps a fixed 100 pixels at the right and the title takes the rest. With cx =
// 400 the title is 300 wide and the state strip starts at 300; with cx = 80 the title has zero
// width and the state strip starts at 0, running past the edge.
void CPlayWndCtrl::Place(int cx, int cy) {
    if (m_pTitle && m_pTitle->m_hWnd)
        m_pTitle->MoveWindow(0, 0, cx > 100 ? cx - 100 : 0, cy);
    if (m_pState && m_pState->m_hWnd)
        m_pState->MoveWindow(cx > 100 ? cx - 100 : 0, 0, 100, cy);
}

void CPlayWndCtrl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    Place(cx, cy);
}

// The pointers are nulled as well as deleted, which turns later calls to the setters into no-ops.
void CPlayWndCtrl::OnDestroy() {
    if (m_pTitle) {
        if (m_pTitle->m_hWnd)
            m_pTitle->DestroyWindow();
        delete m_pTitle;
        m_pTitle = nullptr;
    }
    if (m_pState) {
        if (m_pState->m_hWnd)
            m_pState->DestroyWindow();
        delete m_pState;
        m_pState = nullptr;
    }
    CDialog::OnDestroy();
}

// The brush still belongs to m_brush; the caller only borrows the handle for painting.
HBRUSH CPlayWndCtrl::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void CPlayWndCtrl::SetTitleText(LPCSTR text) {
    if (m_pTitle && m_pTitle->m_hWnd)
        m_pTitle->SetText(text);
}

// The colour is stored even while the strip has no window; only the repaint needs one.
void CPlayWndCtrl::SetTitleColor(COLORREF colour) {
    if (m_pTitle) {
        m_pTitle->SetParam(colour);
        if (m_pTitle->m_hWnd)
            m_pTitle->Invalidate();
    }
}

// States are dropped, not queued, while the enable flag is off. A state reported in that time does
// not appear when the flag is turned on.
void CPlayWndCtrl::SetWarnState(int state) {
    if (m_bStateEnabled && m_pState && m_pState->m_hWnd)
        m_pState->SetState(state);
}

// Remembered in the bar first, so that a strip created later still receives it from OnInitDialog.
void CPlayWndCtrl::SetWarnNotifyWnd(int value) {
    m_nNotifyValue = value;
    if (m_pState)
        m_pState->SetNotifyValue(value);
}

// ---- CPlayWnd_Playback ----

IMPLEMENT_DYNAMIC(CPlayWnd_Playback, CPlayWnd_Play)
BEGIN_MESSAGE_MAP(CPlayWnd_Playback, CPlayWnd_Play)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPlayWnd_Playback::~CPlayWnd_Playback() {
    delete m_pReal;
}

BOOL CPlayWnd_Playback::Notify::CreateWnd(const RECT& rect, CWnd* parent, UINT id) {
    return m_owner->Create(nullptr, "PlayWnd_Playback", kChildStyle, rect, parent, id);
}

// A title notification hands over a heap record that must have been made with new: it is deleted
// here once ShowTitle has copied the text. A state notification carries its number directly in
// data, so there is nothing to free.
LRESULT CPlayWnd_Playback::Notify::OnNotify(int code, LPARAM data) {
    if (code == PLAYWND_NOTIFY_TITLE) {
        auto* info = reinterpret_cast<PLAYWND_DISPLAYINFO*>(data);
        if (info) {
            m_owner->ShowTitle(*info);
            delete info;
        }
    } else if (code == PLAYWND_NOTIFY_STATE) {
        if (m_owner->m_ctrl.m_hWnd)
            m_owner->m_ctrl.SetWarnState(static_cast<int>(data));
    }
    return 0;
}

// A missing video surface does not fail the creation; m_pReal stays null and the methods that use
// it check for that.
int CPlayWnd_Playback::OnCreate(LPCREATESTRUCT cs) {
    if (CPlayWnd_Play::OnCreate(cs) == -1)
        return -1;
    // Set before Create because OnInitDialog runs inside that call and passes the value to the
    // state strip.
    m_ctrl.m_nNotifyValue = m_nNotifyValue;
    m_ctrl.Create(this);
    m_ctrl.SetWarnNotifyWnd(m_nNotifyValue);
    m_pReal = new (std::nothrow) CPlayWnd_Real;
    if (m_pReal &&
        !m_pReal->Create(nullptr, "", kChildStyle, CRect(0, 0, 100, 100), this, IDC_PLAYWND_REAL)) {
        delete m_pReal;
        m_pReal = nullptr;
    }
    return 0;
}

void CPlayWnd_Playback::OnSize(UINT type, int cx, int cy) {
    CPlayWnd_Play::OnSize(type, cx, cy);
    // The bar takes the top and the video the remainder. A window lower than the bar gives the
    // video zero height rather than a negative one, which the unsigned arithmetic in FitAspect
    // could not handle.
    const CRect video(0, kPlayWndBarHeight, cx, cy > kPlayWndBarHeight ? cy : kPlayWndBarHeight);
    if (m_pReal && m_pReal->m_hWnd) {
        // The full area is applied first and SetBounds may then shrink it to the aspect ratio. The
        // other way round, this move would undo the fitting.
        m_pReal->MoveWindow(&video);
        m_pReal->SetBounds(video);
    }
    if (m_ctrl.m_hWnd)
        m_ctrl.MoveWindow(0, 0, cx, kPlayWndBarHeight);
}

// Stops the previous title's timer first, since otherwise it would wipe the new title too early.
void CPlayWnd_Playback::ShowTitle(const PLAYWND_DISPLAYINFO& info) {
    if (m_nTitleTimer) {
        KillTimer(m_nTitleTimer);
        m_nTitleTimer = 0;
    }
    // Only 0 to 2 are used as colour indexes; anything else, such as -1 or 3, falls back to 0.
    const int colour = info.nColor < 0 || info.nColor > 2 ? 0 : info.nColor;
    // The record's text may fill its array without a terminator, so a local copy is cut at the
    // last byte before it is used as a string.
    char text[sizeof info.szText];
    std::memcpy(text, info.szText, sizeof text);
    text[sizeof text - 1] = 0;
    m_ctrl.SetTitleColor(m_colors[colour]);
    m_ctrl.SetTitleText(text);
    // The duration is in milliseconds. Zero starts no timer, so the title stays until another one
    // or ResetDisplay replaces it.
    if (info.nDuration != 0)
        m_nTitleTimer = SetTimer(kTitleTimer, static_cast<UINT>(info.nDuration), nullptr);
}

// Windows timers repeat, so this one is killed on its first tick; the title is then blanked and
// its colour set back to entry 0.
void CPlayWnd_Playback::OnTimer(UINT_PTR id) {
    if (id == kTitleTimer) {
        KillTimer(kTitleTimer);
        m_nTitleTimer = 0;
        m_ctrl.SetTitleColor(m_colors[0]);
        m_ctrl.SetTitleText("");
        return;
    }
    CPlayWnd_Play::OnTimer(id);
}

void CPlayWnd_Playback::OnDestroy() {
    if (m_nTitleTimer) {
        KillTimer(m_nTitleTimer);
        m_nTitleTimer = 0;
    }
    // The bar is a member, so only its window is destroyed here, while the surface is a heap
    // object and is deleted too.
    if (m_ctrl.m_hWnd)
        m_ctrl.DestroyWindow();
    if (m_pReal) {
        if (m_pReal->m_hWnd)
            m_pReal->DestroyWindow();
        delete m_pReal;
        m_pReal = nullptr;
    }
    CPlayWnd_Play::OnDestroy();
}

// ---- CPlayWnd ----

IMPLEMENT_DYNAMIC(CPlayWnd, CWnd_AP)
BEGIN_MESSAGE_MAP(CPlayWnd, CWnd_AP)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_PLAYWND_NOTIFY, OnPlayNotify)
END_MESSAGE_MAP()

CPlayWnd::CPlayWnd() : m_brush(RGB(74, 77, 80)) {}

CPlayWnd::~CPlayWnd() {
    delete m_pWnd_Playback;
}

// The index is kept because PlayWnd_SetType later hands it to the content as its notify value.
BOOL CPlayWnd::Create(const RECT& rect, CWnd* parent, UINT id, int index) {
    m_nIndex = index;
    return CWnd::Create(nullptr, "PlayWnd", kChildStyle | WS_CLIPCHILDREN, rect, parent, id);
}

// Existing content is torn down before the new type is looked at. Asking for the same type
// therefore rebuilds it, and an unknown type returns FALSE with the cell left empty.
BOOL CPlayWnd::PlayWnd_SetType(int type) {
    if (m_nType == PLAYWND_TYPE_PLAYBACK && m_pWnd_Playback) {
        if (m_pWnd_Playback->m_hWnd)
            m_pWnd_Playback->DestroyWindow();
        delete m_pWnd_Playback;
        m_pWnd_Playback = nullptr;
        m_nType = PLAYWND_TYPE_NONE;
    }
    // The notify object lives inside the content window, so this pointer must never outlast it.
    m_pNotify = nullptr;
    if (type == PLAYWND_TYPE_NONE)
        return TRUE;
    if (type != PLAYWND_TYPE_PLAYBACK)
        return FALSE;
    m_pWnd_Playback = new (std::nothrow) CPlayWnd_Playback;
    if (!m_pWnd_Playback) {
        Trace("QV-TRACE CPlayWnd::PlayWnd_SetType new m_pWnd_Playback Failed !");
        return FALSE;
    }
    // The zoom window belongs to the cell, not to the content, and is reused when the type is set
    // again.
    if (!m_zoom.m_hWnd)
        m_zoom.Create(CDlgZoomPrev::IDD, this);
    m_nType = PLAYWND_TYPE_PLAYBACK;
    m_pNotify = &m_pWnd_Playback->m_notify;
    // Has to precede CreateWnd, since the content's OnCreate passes the value on to its bar.
    m_pWnd_Playback->m_nNotifyValue = m_nIndex;
    CRect client;
    GetClientRect(&client);
    m_pNotify->CreateWnd(client, this, IDC_PLAYWND_PLAYBACK);
    m_pWnd_Playback->m_ctrl.SetWarnNotifyWnd(m_nIndex);
    return TRUE;
}

CPlayWnd_Real* CPlayWnd::GetVideoWnd() {
    return m_pNotify ? static_cast<CPlayWnd_Real*>(m_pNotify->GetVideoWnd()) : nullptr;
}

// Null until the bar has a real window, so callers need only this one test before touching the bar
// or the content behind it.
CPlayWndCtrl* CPlayWnd::CtrlBar() {
    return m_pWnd_Playback && m_pWnd_Playback->m_ctrl.m_hWnd ? &m_pWnd_Playback->m_ctrl : nullptr;
}

CButtonST* CPlayWnd::ZoomButton() {
    // The status strip's zoom button.
    CPlayWndCtrl* bar = CtrlBar();
    return bar && bar->m_pState && bar->m_pState->m_hWnd ? &bar->m_pState->Button(10003) : nullptr;
}

HWND CPlayWnd::PictureSurface() {
    CPlayWnd_Real* real = GetVideoWnd();
    return real ? real->m_hWnd : nullptr;
}

LONG CPlayWnd::PlayPort() const {
    // Read on the player's decode thread as well: the content and its surface live as long as the cell.
    const CPlayWnd_Real* real = m_pWnd_Playback ? m_pWnd_Playback->m_pReal : nullptr;
    return real ? real->Port() : -1;
}

void CPlayWnd::SetStateEnabled(BOOL flag) {
    if (CPlayWndCtrl* bar = CtrlBar())
        bar->m_bStateEnabled = flag;
}

// Puts the cell back to an idle look. It does nothing at all when there is no bar window.
void CPlayWnd::ResetDisplay() {
    CPlayWndCtrl* bar = CtrlBar();
    if (!bar)
        return;
    if (m_pWnd_Playback->m_nTitleTimer) {
        m_pWnd_Playback->KillTimer(m_pWnd_Playback->m_nTitleTimer);
        m_pWnd_Playback->m_nTitleTimer = 0;
    }
    bar->SetTitleText("");
    // Must come before the flag is cleared, because SetWarnState ignores calls while states are
    // disabled.
    bar->SetWarnState(0);
    bar->m_bStateEnabled = FALSE;
    if (CPlayWnd_Real* real = GetVideoWnd(); real && real->m_hWnd)
        real->Invalidate();
}

// The view calls this for its visible cells at each frame redraw, so ShowWindow is skipped when
// the bar is already in the wanted state. Both sides are reduced to true or false because a BOOL
// may hold any non-zero value.
void CPlayWnd::SetActive(BOOL flag) {
    CPlayWndCtrl* bar = CtrlBar();
    if (bar && (bar->IsWindowVisible() != 0) != (flag != 0))
        bar->ShowWindow(flag ? SW_SHOW : SW_HIDE);
}

void CPlayWnd::EnableCtrlBar(BOOL flag) {
    if (CPlayWndCtrl* bar = CtrlBar())
        bar->EnableWindow(flag);
}

void CPlayWnd::OnDraw(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    dc->FillRect(&r, &m_brush);
}

void CPlayWnd::PlaceChildren() {
    CRect client;
    GetClientRect(&client);
    if (m_pWnd_Playback && m_pWnd_Playback->m_hWnd)
        m_pWnd_Playback->MoveWindow(&client);
    if (m_zoom.m_hWnd) {
        CRect screen;
        GetWindowRect(&screen);
        // The zoom window sits in the bottom right corner, a third of the cell's height, in a 4:3
        // shape. A cell 270 high gives h = 90 and w = 120.
        const int h = client.Height() / 3;
        const int w = client.Height() * 4 / 9;
        CRect z(screen.right - w, screen.bottom - h, screen.right, screen.bottom);
        // The rectangle is in screen coordinates, which suits a popup; a child window is
        // positioned relative to its parent and needs the conversion. As a popup does not travel
        // with the cell, OnMove repeats the placement too.
        if (CWnd* parent = m_zoom.GetParent(); parent && (m_zoom.GetStyle() & WS_CHILD))
            parent->ScreenToClient(&z);
        m_zoom.MoveWindow(&z);
    }
}

void CPlayWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    PlaceChildren();
}

void CPlayWnd::OnMove(int x, int y) {
    CWnd_AP::OnMove(x, y);
    PlaceChildren();
}

// The zoom window follows the cell's visibility without m_bZoomShown being changed, so it comes
// back when the cell is shown again.
void CPlayWnd::OnShowWindow(BOOL show, UINT status) {
    CWnd_AP::OnShowWindow(show, status);
    if (m_bZoomShown && m_zoom.m_hWnd)
        m_zoom.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// CloseZoom runs while the content still exists, and the zoom window itself goes last. Clearing
// m_pNotify sends any later notification to the branch that frees title records.
void CPlayWnd::OnDestroy() {
    if (m_zoom.m_hWnd)
        m_zoom.CloseZoom();
    if (m_pWnd_Playback) {
        if (m_pWnd_Playback->m_hWnd)
            m_pWnd_Playback->DestroyWindow();
        delete m_pWnd_Playback;
        m_pWnd_Playback = nullptr;
        m_pNotify = nullptr;
    }
    if (m_zoom.m_hWnd)
        m_zoom.DestroyWindow();
    CWnd_AP::OnDestroy();
}

// Posted, not sent, so that the child's mouse handler, which is still waiting in SendMessage,
// returns before the view reacts. The pointer in LPARAM identifies the cell and is checked against
// the grid on arrival.
void CPlayWnd::OnLButtonDown(UINT, CPoint) {
    if (CWnd* view = GetParent())
        view->PostMessage(WM_PLAYVIEW_LBUTTON, 0, reinterpret_cast<LPARAM>(this));
    if (HWND page = PbHost().m_hPageWnd)
        ::PostMessage(page, WM_PLAYWND_CLICKED, 0, reinterpret_cast<LPARAM>(this));
}

void CPlayWnd::OnLButtonDblClk(UINT, CPoint) {
    if (CWnd* view = GetParent())
        view->PostMessage(WM_PLAYVIEW_DBLCLK, 0, reinterpret_cast<LPARAM>(this));
}

void CPlayWnd::OnRButtonDown(UINT, CPoint) {
    if (CWnd* view = GetParent())
        view->PostMessage(WM_PLAYVIEW_RBUTTON, 0, reinterpret_cast<LPARAM>(this));
}

LRESULT CPlayWnd::OnPlayNotify(WPARAM code, LPARAM data) {
    if (!m_pNotify) {
        // Nobody else frees a title record.
        if (code == PLAYWND_NOTIFY_TITLE)
            delete reinterpret_cast<PLAYWND_DISPLAYINFO*>(data);
        return 0;
    }
    return m_pNotify->OnNotify(static_cast<int>(code), data);
}

// ---- CPlayView ----

IMPLEMENT_DYNAMIC(CPlayView, CWnd_AP)
BEGIN_MESSAGE_MAP(CPlayView, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_PLAYVIEW_LBUTTON, OnCellDown)
ON_MESSAGE(WM_PLAYVIEW_RBUTTON, OnCellDown)
ON_MESSAGE(WM_PLAYVIEW_DBLCLK, OnCellDblClk)
END_MESSAGE_MAP()

CPlayView::CPlayView() = default;

CPlayView::~CPlayView() {
    for (CPlayWnd*& cell : m_table) {
        delete cell;
        cell = nullptr;
    }
}

// The count is clamped to between 1 and kPlayViewMaxCells, and set before the window is created
// because OnCreate builds that many cells.
BOOL CPlayView::Create(const RECT& rect, CWnd* parent, UINT id, unsigned count) {
    m_grid.m_nCount = count == 0 ? 1 : (count >= kPlayViewMaxCells ? kPlayViewMaxCells : count);
    return CWnd::Create(nullptr, "PlayView", kChildStyle | WS_CLIPCHILDREN, rect, parent, id);
}

int CPlayView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    for (unsigned i = 0; i < m_grid.m_nCount; ++i) {
        auto* cell = new (std::nothrow) CPlayWnd;
        if (cell && !cell->Create(CRect(0, 0, 20, 20), this, IDC_PLAYWND, static_cast<int>(i))) {
            delete cell;
            cell = nullptr;
        }
        // A cell that could not be created leaves a null slot, so the others keep their index.
        // m_table is the owner used for deletion; m_grid.m_cells holds the same pointers for
        // lookup and layout.
        m_table[i] = cell;
        m_grid.m_cells[i] = cell;
    }
    m_brush.CreateSolidBrush(RGB(74, 77, 80));
    m_grid.m_pCurrent = m_grid.m_cells[0];
    return 0;
}

void CPlayView::OnDestroy() {
    // Covers the whole table and clears the grid's copies too, so lookups made afterwards return
    // null instead of a deleted cell.
    for (unsigned i = 0; i < kPlayViewMaxCells; ++i) {
        if (m_table[i]) {
            if (m_table[i]->m_hWnd)
                m_table[i]->DestroyWindow();
            delete m_table[i];
            m_table[i] = nullptr;
        }
        m_grid.m_cells[i] = nullptr;
    }
    m_grid.m_pCurrent = nullptr;
    m_brush.DeleteObject();
    CWnd_AP::OnDestroy();
}

// A negative mode records that no mode is set but still places the cells with whatever arrangement
// the layout object holds.
BOOL CPlayView::SetLayoutMode(int mode) {
    if (m_grid.m_nCount == 0)
        return TRUE;
    m_grid.m_nShown = 0;
    if (mode < 0) {
        m_grid.m_nMode = -1;
    } else {
        m_grid.m_nMode = mode;
        m_grid.m_layout.SelectLayout(mode);
    }
    for (unsigned i = 0; i < m_grid.m_nCount; ++i) {
        CPlayWnd* cell = m_grid.m_cells[i];
        if (!cell || !cell->m_hWnd)
            continue;
        RECT r;
        // A non-zero result means the current layout has no place for this index, so the cell is
        // hidden and not counted as shown.
        if (m_grid.m_layout.GetWindowRect(static_cast<LONG>(i), &r) != 0) {
            cell->ShowWindow(SW_HIDE);
            continue;
        }
        CRect cr(r);
        // The 2 pixel gap leaves room for the frame that OnDraw draws around the cell.
        cr.DeflateRect(2, 2);
        cell->MoveWindow(&cr);
        cell->ShowWindow(SW_SHOW);
        ++m_grid.m_nShown;
    }
    m_grid.OnLayoutDone();
    RedrawFrames();
    return TRUE;
}

BOOL CPlayView::GetLayoutMode(int* mode) const {
    if (m_grid.m_nMode < 0)
        return FALSE;
    if (mode)
        *mode = m_grid.m_nMode;
    return TRUE;
}

// An index beyond the count clears the selection instead of failing, so no cell is framed as
// current.
BOOL CPlayView::SelectWnd(unsigned index) {
    m_grid.m_pCurrent = index < m_grid.m_nCount ? m_grid.m_cells[index] : nullptr;
    RedrawFrames();
    return TRUE;
}

CPlayWnd* CPlayView::GetPlayWnd(unsigned index) const {
    return index < m_grid.m_nCount ? m_grid.m_cells[index] : nullptr;
}

// Compares pointers without following them, so a posted message naming a cell that is no longer in
// the grid gives -1.
int CPlayView::IndexOf(const CPlayWnd* cell) const {
    if (!cell)
        return -1;
    for (unsigned i = 0; i < m_grid.m_nCount; ++i)
        if (m_grid.m_cells[i] == cell)
            return static_cast<int>(i);
    return -1;
}

void CPlayView::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    m_grid.m_layout.SetClientRect(0, 0, cx, cy);
    // Read before the layout pass, so that nothing done during the pass can change the answer.
    const BOOL maximised = m_grid.m_bMaximised;
    SetLayoutMode(m_grid.m_nMode);
    if (maximised) {
        // The layout pass ended the layout's own maximised state: maximise again.
        m_grid.m_bMaximised = FALSE;
        ToggleMaximise();
    }
}

// Switches the current cell between filling the view and its own place; without a current cell
// nothing happens. The layout object decides the new state, and the flag only mirrors its answer.
void CPlayView::ToggleMaximise() {
    const int current = IndexOf(m_grid.m_pCurrent);
    if (current < 0)
        return;
    m_grid.m_bMaximised = m_grid.m_layout.ToggleState();
    for (unsigned i = 0; i < m_grid.m_nShown && i < m_grid.m_nCount; ++i) {
        CPlayWnd* cell = m_grid.m_cells[i];
        if (cell && cell != m_grid.m_pCurrent && cell->m_hWnd)
            cell->ShowWindow(m_grid.m_bMaximised ? SW_HIDE : SW_SHOW);
    }
    RECT r;
    // While maximised, the layout is asked for slot 0 whichever cell is current. With cell 3
    // selected, maximising uses rectangle 0 and restoring uses rectangle 3.
    if (m_grid.m_layout.GetWindowRect(m_grid.m_bMaximised ? 0 : current, &r) == 0) {
        CRect cr(r);
        cr.DeflateRect(2, 2);
        m_grid.m_pCurrent->MoveWindow(&cr);
        m_grid.m_pCurrent->ShowWindow(SW_SHOW);
    }
    RedrawFrames();
}

// Serves both mouse buttons, so a right click selects the cell as well.
LRESULT CPlayView::OnCellDown(WPARAM, LPARAM cell) {
    auto* wnd = reinterpret_cast<CPlayWnd*>(cell);
    if (IndexOf(wnd) >= 0) {
        m_grid.m_pCurrent = wnd;
        RedrawFrames();
    }
    return 0;
}

LRESULT CPlayView::OnCellDblClk(WPARAM, LPARAM cell) {
    auto* wnd = reinterpret_cast<CPlayWnd*>(cell);
    if (IndexOf(wnd) < 0)
        return 0;
    m_grid.m_pCurrent = wnd;
    ToggleMaximise();
    return 0;
}

// Paints immediately through a client DC instead of waiting for WM_PAINT. Since OnDraw also calls
// SetActive, this is what moves the visible bar to a newly selected cell.
void CPlayView::RedrawFrames() {
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    OnDraw(&dc);
}

void CPlayView::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // Does not paint over the cells, because the view is created with WS_CLIPCHILDREN.
    if (m_brush.GetSafeHandle())
        dc->FillRect(&client, &m_brush);
    // Rectangle fills with the selected brush, so the null brush keeps it to an outline.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CPen* oldPen = dc->SelectObject(&m_grid.m_normalPen);
    for (unsigned i = 0; i < m_grid.m_nShown && i < m_grid.m_nCount; ++i) {
        CPlayWnd* cell = m_grid.m_cells[i];
        if (!cell || !cell->m_hWnd || !cell->IsWindowVisible())
            continue;
        const bool current = cell == m_grid.m_pCurrent;
        dc->SelectObject(current ? &m_grid.m_currentPen : &m_grid.m_normalPen);
        cell->SetActive(current);
        CRect r;
        cell->GetWindowRect(&r);
        ScreenToClient(&r);
        // Rectangle leaves out its right and bottom coordinates, hence the uneven margins. A
        // layout square of 0 to 100 holds a cell from 2 to 98, and the call gets 1, 1, 100, 100.
        dc->Rectangle(r.left - 1, r.top - 1, r.right + 2, r.bottom + 2);
    }
    // The grid's pens must not stay selected in a DC that is about to be released.
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// ---- CPlaybackView ----

IMPLEMENT_DYNAMIC(CPlaybackView, CPlayView)
BEGIN_MESSAGE_MAP(CPlaybackView, CPlayView)
ON_WM_CREATE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

int CPlaybackView::OnCreate(LPCREATESTRUCT cs) {
    if (CPlayView::OnCreate(cs) == -1)
        return -1;
    // The base class has created the cells by now, but they are empty; this gives each one its
    // playback content.
    for (unsigned i = 0; i < m_grid.m_nCount; ++i)
        if (m_grid.m_cells[i])
            m_grid.m_cells[i]->PlayWnd_SetType(PLAYWND_TYPE_PLAYBACK);
    return 0;
}

void CPlaybackView::OnMove(int x, int y) {
    CPlayView::OnMove(x, y);
    // Windows sends no WM_MOVE to children when their parent moves. Posting one makes each cell
    // run PlaceChildren, which brings its zoom window along.
    for (unsigned i = 0; i < m_grid.m_nCount; ++i)
        if (CPlayWnd* cell = m_grid.m_cells[i]; cell && cell->m_hWnd)
            cell->PostMessage(WM_MOVE, 0, 0);
}

void CPlaybackView::OnShowWindow(BOOL show, UINT status) {
    CPlayView::OnShowWindow(show, status);
    // Showing or hiding a parent does not send WM_SHOWWINDOW to its children either, so it is
    // passed on for the cells to show or hide their zoom windows.
    for (unsigned i = 0; i < m_grid.m_nCount; ++i)
        if (CPlayWnd* cell = m_grid.m_cells[i]; cell && cell->m_hWnd)
            cell->PostMessage(WM_SHOWWINDOW, show, status);
}
