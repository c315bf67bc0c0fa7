/*
 * Draws two small windows: a notice that slides up, stays a while and slides away again, and a
 * meter that shows memory load as a row of segments. NoticeTimers decides what follows from each
 * timer or mouse event and returns a list of actions, which the notice window carries out in order
 * in Apply. Handlers work on a NoticeTimers copy built by Timers, and those whose step can change
 * the pending flag pass it to Keep before applying the list. The meter takes a new reading during
 * every paint, so its timer only asks for a repaint.
 */
#include "ui/notice.h"

#include "ui/memdc.h"

#include <algorithm>
#include <cstdarg>

// ---- the notice's timer states ----

namespace {
constexpr int kNoticeStep = 4;
constexpr UINT kSlidePeriod = 10;
constexpr UINT kStay = 3000;
constexpr UINT kStaySticky = 600000;
constexpr UINT kStayAfterLeave = 1000;
constexpr UINT kStayAfterLeaveSticky = 60000;
} // namespace

NoticeActions NoticeTimers::OnTimer(UINT id) {
    NoticeActions out;
    switch (id) {
    case NOTICE_TIMER_UP:
        // The test comes before the step, so the height ends a little past kNoticeHeight: a tick
        // that finds it exactly equal still adds 4, and the next one stops the slide and starts
        // the stay.
        if (*height > kNoticeHeight) {
            out.push_back({NoticeAction::KillTimer, NOTICE_TIMER_UP});
            out.push_back({NoticeAction::StartTimer, NOTICE_TIMER_STAY, keepShow ? kStaySticky : kStay});
        } else {
            *height += kNoticeStep;
            out.push_back({NoticeAction::Move, 0, kNoticeHeight});
        }
        break;
    case NOTICE_TIMER_STAY:
        // A request still pending when the stay ends is dropped; only one set later, during the
        // slide down, reopens the notice.
        pending = FALSE;
        out.push_back({NoticeAction::KillTimer, NOTICE_TIMER_STAY});
        out.push_back({NoticeAction::StartTimer, NOTICE_TIMER_DOWN, kSlidePeriod});
        break;
    case NOTICE_TIMER_DOWN:
        if (*height < 0) {
            out.push_back({NoticeAction::KillTimer, NOTICE_TIMER_DOWN});
            out.push_back({NoticeAction::Close});
        } else if (pending) {
            out.push_back({NoticeAction::KillTimer, NOTICE_TIMER_DOWN});
            out.push_back({NoticeAction::Close});
            pending = FALSE;
            // Close has to come first, because the object can't create a new window while it still
            // owns the old one. The UP timer is started last, since a window's timers die with it.
            // The height isn't reset, so the new slide goes on from where the old one stopped.
            out.push_back({NoticeAction::Recreate});
            out.push_back({NoticeAction::StartTimer, NOTICE_TIMER_UP, kSlidePeriod});
        } else {
            *height -= kNoticeStep;
            // On the way down the window shrinks with the height, which keeps its bottom edge on
            // the base line; max covers the last step, where the height drops below 0.
            out.push_back({NoticeAction::Move, 0, static_cast<UINT>(std::max(*height, 0))});
        }
        break;
    default:
        break;
    }
    return out;
}

NoticeActions NoticeTimers::OnHover() {
    return {{NoticeAction::KillTimer, NOTICE_TIMER_STAY}};
}

// Also stops the slide up, so a notice that the pointer leaves halfway stays at the height it has
// reached, for 1 second or, if sticky, for 60.
NoticeActions NoticeTimers::OnLeave() {
    return {
        {NoticeAction::KillTimer, NOTICE_TIMER_UP},
        {NoticeAction::StartTimer, NOTICE_TIMER_STAY, keepShow ? kStayAfterLeaveSticky : kStayAfterLeave}};
}

NoticeActions NoticeTimers::OnCloseClick() {
    pending = FALSE;
    return {{NoticeAction::StartTimer, NOTICE_TIMER_DOWN, kSlidePeriod}};
}

// ---- the notice window ----

BEGIN_MESSAGE_MAP(CNoticeWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

int& CNoticeWnd::ShownHeight() {
    // One height shared by every notice window; it outlives closing and recreating.
    static int height = 0;
    return height;
}

CNoticeWnd::CNoticeWnd() : m_strText("Snapshot succeed 01 times"), m_strTitle("Snapshot ") {
    if (m_bmpBack.LoadBitmap(IDB_NOTICE_BACK))
        m_bmpBack.GetBitmap(&m_bmpInfo);
    m_fonts[0].CreateFont(12, 5, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    m_fonts[1].CreateFont(12, 5, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    m_fonts[2].CreateFont(20, 8, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

CNoticeWnd::~CNoticeWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CNoticeWnd::CreatePopup() {
    const char* cls = AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_DESKTOP), nullptr);
    if (!CreateEx(0, cls, "", 0x80000008u, 0, 0, 0, 0, nullptr, nullptr))
        return FALSE;
    // The layered style must be set before the attributes call, which fails without it. With
    // LWA_COLORKEY alone, pixels of RGB(255, 0, 255) turn transparent and the alpha of 255 isn't
    // used.
    ModifyStyleEx(0, WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(m_hWnd, RGB(255, 0, 255), 255, LWA_COLORKEY);
    return TRUE;
}

void CNoticeWnd::SetTexts(CString text, CString link, int failCount) {
    m_strText = text;
    m_strLink = link;
    m_nFailCount = failCount;
    if (m_hWnd)
        Invalidate();
}

// Fills the title, not the body text, and asks for no repaint, so the new title shows at the next
// paint.
void CNoticeWnd::FormatText(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    m_strTitle.FormatV(format, args);
    va_end(args);
}

BOOL CNoticeWnd::PreTranslateMessage(MSG* msg) {
    if ((msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) ||
        (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// The two flags are copies, so a change to them is lost unless the caller hands the result to
// Keep. The height is shared by pointer and needs no copying back.
NoticeTimers CNoticeWnd::Timers() {
    NoticeTimers t{&ShownHeight()};
    t.pending = m_bPending;
    t.keepShow = m_bKeepShow;
    return t;
}

void CNoticeWnd::Apply(const NoticeActions& actions) {
    for (const NoticeAction& a : actions) {
        switch (a.kind) {
        case NoticeAction::KillTimer:
            KillTimer(a.id);
            break;
        case NoticeAction::StartTimer:
            SetTimer(a.id, a.size);
            break;
        case NoticeAction::Move:
            // Uses the height as it stands after the step: with m_nBaseY at 1000 and a height of
            // 20, the top edge goes to 980. SWP_NOACTIVATE keeps the slide from taking the focus.
            SetWindowPos(nullptr, m_nLeft, m_nBaseY - ShownHeight(), kNoticeWidth, static_cast<int>(a.size),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case NoticeAction::Close:
            // Sent, not posted, so the close has been handled before a following Recreate runs.
            SendMessage(WM_CLOSE);
            break;
        case NoticeAction::Recreate:
            if (CreatePopup()) {
                SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                ShowWindow(SW_SHOW);
            }
            break;
        }
    }
}

void CNoticeWnd::OnTimer(UINT_PTR id) {
    NoticeTimers t = Timers();
    const NoticeActions actions = t.OnTimer(static_cast<UINT>(id));
    Keep(t);
    Apply(actions);
    Default();
}

void CNoticeWnd::OnMouseMove(UINT, CPoint) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    // A tracking request ends once its message is sent, so each move asks again. Hover stops the
    // stay timer and leave restarts it.
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = 1;
    ::TrackMouseEvent(&track);
    Default();
}

LRESULT CNoticeWnd::OnMouseHover(WPARAM, LPARAM lParam) {
    NoticeTimers t = Timers();
    Apply(t.OnHover());
    if (m_bKeepShow)
        return 0;
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_NOTICE_HAND)));
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
        m_bHover = TRUE;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
    return 0;
}

LRESULT CNoticeWnd::OnMouseLeave(WPARAM, LPARAM) {
    NoticeTimers t = Timers();
    Apply(t.OnLeave());
    if (!m_bKeepShow) {
        if (m_bHover) {
            m_bHover = FALSE;
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
        }
        ::SetCursor(nullptr);
    }
    return 0;
}

void CNoticeWnd::OnLButtonDown(UINT, CPoint p) {
    CRect client;
    GetClientRect(&client);
    // For a client area 200 wide, the close button runs from x 169 up to 193.
    m_rcClose = CRect(client.right - 31, client.top, client.right - 6, client.top + 24);
    if (m_rcClose.PtInRect(p)) {
        NoticeTimers t = Timers();
        NoticeActions actions = t.OnCloseClick();
        Keep(t);
        Apply(actions);
        return;
    }
    // OnPaint underlines the text under the same conditions on failures, link and stickiness, so
    // change both together.
    const CRect body(client.left, 28, client.right, client.bottom);
    if (body.PtInRect(p) && !m_bKeepShow && m_nFailCount < 1 && !m_strLink.IsEmpty())
        ::ShellExecute(nullptr, nullptr, m_strLink, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CNoticeWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_bmpBack.m_hObject) {
        CDC src;
        if (src.CreateCompatibleDC(&dc)) {
            CBitmap* old = src.SelectObject(&m_bmpBack);
            dc.StretchBlt(0, 0, client.Width(), client.Height(), &src, 0, 0, m_bmpInfo.bmWidth,
                          m_bmpInfo.bmHeight, SRCCOPY);
            src.SelectObject(old);
        }
    }
    dc.SetTextColor(m_nFailCount < 1 ? RGB(70, 165, 56) : RGB(255, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    // Holds the font the DC came with, taken at the first SelectObject; later font changes ignore
    // their return value so that the last line can put this one back.
    CFont* old;
    if (m_bKeepShow) {
        old = dc.SelectObject(&m_fonts[2]);
        const COLORREF colour = dc.SetTextColor(RGB(255, 0, 0));
        dc.TextOut(40, 4, m_strTitle);
        dc.SetTextColor(colour);
        dc.SelectObject(&m_fonts[1]);
    } else {
        old = dc.SelectObject(&m_fonts[1]);
        dc.TextOut(70, 4, m_strTitle);
        if (m_bHover && m_nFailCount < 1 && !m_strLink.IsEmpty())
            dc.SelectObject(&m_fonts[0]);
    }
    CRect body(client.left, 28, client.right, client.bottom);
    dc.DrawText(m_strText, &body, DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    dc.SelectObject(old);
}

// ---- the memory-load meter ----

UINT MemLoadSegmentBitmap(UINT load, int segment) {
    if (segment >= static_cast<int>(load / 10))
        return IDB_MEMLOAD_OFF;
    if (load >= 81)
        return IDB_MEMLOAD_HIGH;
    if (load < 61)
        return IDB_MEMLOAD_LOW;
    return IDB_MEMLOAD_MIDDLE;
}

BEGIN_MESSAGE_MAP(CMemLoadWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
END_MESSAGE_MAP()

CMemLoadWnd::CMemLoadWnd() {
    m_penDark.CreatePen(PS_SOLID, 1, RGB(0, 80, 0));
    m_penLight.CreatePen(PS_SOLID, 1, RGB(0, 140, 0));
}

CMemLoadWnd::~CMemLoadWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

BOOL CMemLoadWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

// Needs an existing window, which the timer belongs to. A second call replaces timer 1 with the
// new period.
void CMemLoadWnd::SetUpdatePeriod(UINT ms) {
    m_nPeriod = ms;
    SetTimer(1, ms);
}

BOOL CMemLoadWnd::PreTranslateMessage(MSG* msg) {
    // The tooltip learns of mouse messages through this relay and wouldn't appear without it.
    if (m_wndTip.m_hWnd)
        m_wndTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

UINT CMemLoadWnd::ReadMemoryLoad() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    ::GlobalMemoryStatus(&status);
    return status.dwMemoryLoad;
}

int CMemLoadWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (m_wndTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
        m_wndTip.Activate(TRUE);
        m_wndTip.AddTool(this, "");
    }
    m_bmpFrame.LoadBitmap(IDB_MEMLOAD_FRAME);
    m_bmpLow.LoadBitmap(IDB_MEMLOAD_LOW);
    m_bmpHigh.LoadBitmap(IDB_MEMLOAD_HIGH);
    m_bmpMiddle.LoadBitmap(IDB_MEMLOAD_MIDDLE);
    m_bmpOff.LoadBitmap(IDB_MEMLOAD_OFF);
    return 0;
}

void CMemLoadWnd::OnTimer(UINT_PTR id) {
    if (id == 1)
        Invalidate(FALSE);
    Default();
}

void CMemLoadWnd::OnPaint() {
    CPaintDC dc(this);
    // One reading serves both tooltip and segments, so the two agree.
    m_nLoad = ReadMemoryLoad();
    CString format;
    format.LoadString(3334);
    CString tip;
    // The load is the only argument, so the resource string must hold a single integer conversion.
    tip.Format(format, m_nLoad);
    if (m_wndTip.m_hWnd)
        m_wndTip.UpdateTipText(tip, this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CPen* oldPen = mem.SelectObject(&m_penDark);
    CDC src;
    if (src.CreateCompatibleDC(&dc)) {
        CBitmap* old = src.SelectObject(&m_bmpFrame);
        const CSize frame = BitmapSize(static_cast<HBITMAP>(m_bmpFrame.m_hObject));
        mem.BitBlt(0, 0, frame.cx, frame.cy, &src, 0, 0, SRCCOPY);
        // Draws eleven places, 0 to 10. The load is a percentage, so even at 100 place 10 stays
        // off.
        for (int i = 0; i <= 10; ++i) {
            CBitmap* segment = &m_bmpOff;
            switch (MemLoadSegmentBitmap(m_nLoad, i)) {
            case IDB_MEMLOAD_LOW:
                segment = &m_bmpLow;
                break;
            case IDB_MEMLOAD_MIDDLE:
                segment = &m_bmpMiddle;
                break;
            case IDB_MEMLOAD_HIGH:
                segment = &m_bmpHigh;
                break;
            default:
                break;
            }
            src.SelectObject(segment);
            // Places are 6 wide on a pitch of 7, leaving a 1-pixel gap: place 3 starts at x 22.
            mem.BitBlt(1 + 7 * i, 1, 6, 12, &src, 0, 0, SRCCOPY);
        }
        src.SelectObject(old);
    }
    mem.SelectObject(oldPen);
}
