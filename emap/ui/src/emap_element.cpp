/*
 * Runs one named point of the map as a small child window, an icon above its name, and supplies
 * string, icon, message and tooltip helpers for the map windows. Mouse input becomes messages
 * posted to the canvas, each with a copy of the name and a point. In edit mode a press also
 * selects the element and starts a drag, which mouse moves carry on and the release ends. An alarm
 * starts a timer that drives m_blink, whose red state picks the font and colour in OnPaint. Hover,
 * drag and alarm change the width through the same Widen.
 */
#include "emap/ui/emap_canvas.h"
#include "emap/ui/emap_strings.h"
#include "emap/ui/emap_app.h"

#include "emap/emap_data.h"

#include <algorithm>
#include <memory>

namespace {
constexpr UINT kBlinkTimer = 1;
} // namespace

CString EmapLoadStr(UINT id) {
    CString text;
    if (!text.LoadString(id))
        return CString();
    return text;
}

static std::string LoadForCache(UINT id) {
    return std::string(static_cast<LPCSTR>(EmapLoadStr(id)));
}

void InstallEmapStrings() {
    SetEmapStringLoader(LoadForCache);
}

// The program's own skinned box (0x80000), as the other windows' messages and questions.
int EmapMessage(CWnd*, UINT textId, UINT type) {
    return AfxMessageBox(EmapLoadStr(textId), type | MB_RIGHT | 0x80000);
}

// The tooltip window is created by the first call that finds none, so one CToolTipCtrl can serve
// several controls of an owner. A control without a window is skipped.
void EmapAddTip(CToolTipCtrl& tips, CWnd* owner, CWnd* control, UINT textId) {
    if (!control || !control->m_hWnd || (!tips.m_hWnd && !tips.Create(owner)))
        return;
    tips.AddTool(control, EmapLoadStr(textId));
    tips.Activate(TRUE);
}

BEGIN_MESSAGE_MAP(CEMapElement, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr int kIconSize = 24;

// The icon resource of an element type, 24 x 24.
HICON LoadElementIcon(LONG type) {
    return EmapLoadIcon(type, kIconSize);
}

} // namespace

// The caller owns the returned icon and must destroy it, as LoadImage runs without LR_SHARED.
// Resource ids are 16-bit, so values outside 1 to 0xFFFF give null. An icon absent from the
// resource module is looked for in the program's own instance.
HICON EmapLoadIcon(LONG id, int size) {
    if (id <= 0 || id > 0xFFFF)
        return nullptr;
    for (HINSTANCE module : {AfxGetResourceHandle(), AfxGetInstanceHandle()})
        if (HANDLE icon = ::LoadImage(module, MAKEINTRESOURCE(id), IMAGE_ICON, size, size, 0))
            return static_cast<HICON>(icon);
    return nullptr;
}

// Name, icon and canvas are stored before CWnd::Create, because that call runs OnCreate, whose
// ApplySize already measures the name and tests the icon. The 40 x 40 rectangle is a start value
// which ApplySize replaces.
BOOL CEMapElement::Create(LPCSTR name, LONG type, CEMapCtrl30* canvas) {
    m_name = name;
    m_type = type;
    if (m_icon)
        ::DestroyIcon(m_icon);
    m_icon = LoadElementIcon(type);
    m_canvas = canvas;
    const LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
    return CWnd::Create(cls, name, WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 40, 40), canvas, 0xFFFF);
}

int CEMapElement::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The fonts must exist before ApplySize below, which measures the name with m_normalFont.
    m_normalFont.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    m_alarmFont.CreateFont(-11, 0, 0, 0, FW_HEAVY, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    // The balloon that shows the alarm's details: one tool over the whole window, empty until an
    // alarm gives it a text.
    if (m_tip.Create(this,
                     TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOANIMATE | TTS_NOFADE | TTS_BALLOON | TTS_CLOSE)) {
        // The tool's rectangle is far larger than the element, so it need not follow each resize.
        // SetAlarmInfo and OnDestroy address the tool by the same id 1.
        CRect client(0, 0, 4096, 4096);
        m_tip.AddTool(this, "", &client, 1);
        m_tip.SetTitle(TTI_INFO, EmapLoadStr(2218));
        // Setting a maximum width turns on multi-line tips, which the line breaks in m_alarmText
        // need.
        m_tip.SetMaxTipWidth(400);
        m_tip.Activate(TRUE);
    }
    ApplySize();
    return 0;
}

void CEMapElement::OnDestroy() {
    CWnd::OnDestroy();
    if (m_icon) {
        ::DestroyIcon(m_icon);
        m_icon = nullptr;
    }
    if (m_tip.m_hWnd) {
        m_tip.DelTool(this, 1);
        m_tip.DestroyWindow();
    }
}

// The tooltip learns of mouse messages through this relay; without it the balloon would not
// appear.
BOOL CEMapElement::PreTranslateMessage(MSG* msg) {
    if (m_tip.m_hWnd && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// Fits the window to the name, with a floor of six average characters for short names. With an
// average width of 7, a two-letter name 14 wide first gets 18, then 42. A text height of 13
// without leading gives 13 + 24 = 37 with an icon.
void CEMapElement::ApplySize() {
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_normalFont);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const CSize extent = dc.GetTextExtent(m_name);
    dc.SelectObject(old);
    const int chars = m_name.GetLength();
    int width = std::max<int>(extent.cx + 4, chars * tm.tmAveCharWidth);
    if (chars < 6)
        width = std::max<int>(width, 6 * tm.tmAveCharWidth);
    const int height = tm.tmHeight + tm.tmExternalLeading + (m_icon ? kIconSize : 0);
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The name is drawn on a transparent background, so the repaint has to erase first, or the old
// letters would stay under the new ones.
void CEMapElement::SetName(LPCSTR name) {
    m_name = name;
    SetWindowText(name);
    ApplySize();
    Invalidate(TRUE);
}

void CEMapElement::SetIcon(LONG type) {
    m_type = type;
    if (m_icon)
        ::DestroyIcon(m_icon);
    m_icon = LoadElementIcon(type);
    ApplySize();
    Invalidate(FALSE);
}

BOOL CEMapElement::IsSelected() const {
    return m_canvas && m_canvas->Selected() == this;
}

// Changes the width by 4 and shifts the left edge by 2, so the centre stays put: left 100 and
// width 60 become 98 and 64. The change adds to the present size, so flags such as m_hovered and
// m_dragging keep callers from repeating it.
void CEMapElement::Widen(BOOL wider) {
    if (!m_hWnd)
        return;
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    const int by = wider ? 4 : -4;
    SetWindowPos(nullptr, r.left - by / 2, r.top, r.Width() + by, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(TRUE);
}

// The details are stored first, so they are refreshed even if the blinking does not start anew; a
// null info keeps the earlier ones. When m_blink.Start returns false, the window is not widened
// and no timer is set, yet the result is TRUE.
BOOL CEMapElement::StartAlarm(const EMAP_ALARM_INFO* info) {
    if (info)
        SetAlarmInfo(info);
    if (!m_blink.Start(GetTickCount()))
        return TRUE;
    Widen(TRUE);
    SetTimer(kBlinkTimer, CEmapBlink::kPeriod, nullptr);
    Invalidate(FALSE);
    return TRUE;
}

BOOL CEMapElement::StopAlarm() {
    const BOOL red = m_blink.Red();
    if (m_blink.Stop()) {
        if (red)
            Widen(FALSE);
        KillTimer(kBlinkTimer);
        Invalidate(FALSE);
    }
    return TRUE;
}

void CEMapElement::Blink(DWORD now) {
    if (m_blink.Tick(now))
        Invalidate(FALSE);
}

void CEMapElement::OnTimer(UINT_PTR id) {
    if (id == kBlinkTimer)
        Blink(GetTickCount());
}

void CEMapElement::SetAlarmInfo(const EMAP_ALARM_INFO* info) {
    if (!info) {
        m_alarmText.Empty();
        if (m_tip.m_hWnd)
            m_tip.UpdateTipText("", this, 1);
        return;
    }
    const UINT kindText = info->kind == 1 ? 1216 : info->kind == 2 ? 1217 : info->kind == 3 ? 1218 : 1219;
    CString source;
    // Kind 1 looks its source up among the alarm inputs, the other kinds among the cameras, where
    // a negative source leaves the name empty.
    if (info->kind == 1)
        source = EmapAlarmInputName(info->source);
    else if (info->source >= 0)
        source = EmapCameraName(info->source);
    CString when;
    if (info->time.m_status == 0) {
        COleDateTime t(info->time.GetDate());
        when = t.Format("%Y-%m-%d %H:%M:%S");
    }
    m_alarmText = EmapLoadStr(1248) + ": " + EmapLoadStr(kindText) + "\r\n" + EmapLoadStr(1319) + ": " +
                  source + "\r\n" + EmapLoadStr(5033) + ": " + when;
    if (m_tip.m_hWnd)
        m_tip.UpdateTipText(m_alarmText, this, 1);
}

// A dark veil over the map beneath (drawn by the canvas), so that the name reads on any picture.
BOOL CEMapElement::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    if (m_canvas) {
        CRect under;
        GetWindowRect(&under);
        m_canvas->ScreenToClient(&under);
        m_canvas->DrawMap(*dc, under);
    }
    CDC black;
    CBitmap pixel;
    if (black.CreateCompatibleDC(dc) && pixel.CreateCompatibleBitmap(dc, 1, 1)) {
        CBitmap* old = black.SelectObject(&pixel);
        black.SetPixel(0, 0, RGB(0, 0, 0));
        // One black pixel is stretched over the window at a constant alpha of 90 out of 255, about
        // 35 percent. A map value of 200 comes out near 200 x 165 / 255 = 129.
        const BLENDFUNCTION veil{AC_SRC_OVER, 0, 90, 0};
        dc->AlphaBlend(0, 0, c.Width(), c.Height(), &black, 0, 0, 1, 1, veil);
        black.SelectObject(old);
    }
    return TRUE;
}

void CEMapElement::OnPaint() {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    if (m_dragging) {
        CPen dots(PS_DOT, 1, RGB(0, 0, 0));
        CPen* old = dc.SelectObject(&dots);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(&c);
        dc.SelectObject(old);
    }
    CRect text = c;
    if (m_icon) { // the icon centred at the top, the name below it
        ::DrawIconEx(dc.m_hDC, (c.Width() - kIconSize) / 2, 0, m_icon, kIconSize, kIconSize, 0, nullptr,
                     DI_NORMAL);
        text.top = kIconSize;
    }
    dc.SetBkMode(TRANSPARENT);
    const bool red = m_blink.Red();
    CFont* old = dc.SelectObject(red ? &m_alarmFont : &m_normalFont);
    dc.SetTextColor(red ? RGB(255, 0, 0) : RGB(255, 255, 255));
    dc.DrawText(m_name, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
    if (m_canvas && m_canvas->IsEditMode()) {
        const COLORREF handle = IsSelected() ? RGB(255, 0, 0) : RGB(0, 0, 0);
        const int w = c.Width(), h = c.Height();
        dc.FillSolidRect(0, 0, 4, 4, handle);
        dc.FillSolidRect(w - 4, 0, 4, 4, handle);
        dc.FillSolidRect(0, h - 4, 4, 4, handle);
        dc.FillSolidRect(w - 4, h - 4, 4, 4, handle);
    }
}

// Name and point travel as heap copies, so the message does not depend on the element still
// existing when it is handled. After a successful post the receiver owns both and must free them;
// otherwise they are freed here. The button messages carry screen coordinates,
// EMAP_WM_ELEMENT_MOVED canvas coordinates.
void CEMapElement::PostToCanvas(UINT message, CPoint p) {
    auto name = std::make_unique<CString>(m_name);
    auto point = std::make_unique<POINT>(POINT{p.x, p.y});
    if (m_canvas && m_canvas->PostMessage(message, reinterpret_cast<WPARAM>(name.get()),
                                          reinterpret_cast<LPARAM>(point.get()))) {
        name.release();
        point.release();
    }
}

void CEMapElement::OnLButtonDown(UINT flags, CPoint p) {
    if (m_canvas && m_canvas->IsEditMode()) {
        m_canvas->SelectElement(this);
        SetCapture();
        // Widen(FALSE) below moves the left edge 2 to the right, so the grab point is stored 2
        // less: a press at x = 10 is x = 8 in the narrowed window.
        m_press = CPoint(p.x - 2, p.y);
        if (!m_dragging) {
            Widen(FALSE);
            m_dragging = TRUE;
        }
    }
    CPoint screen = p;
    ClientToScreen(&screen);
    PostToCanvas(EMAP_WM_ELEMENT_LBUTTON, screen);
    CWnd::OnLButtonDown(flags, p);
}

void CEMapElement::OnLButtonUp(UINT flags, CPoint p) {
    if (m_dragging) {
        if (GetCapture() == this)
            ReleaseCapture();
        m_dragging = FALSE;
        // Read before Widen(TRUE) shifts the left edge again, so the canvas gets the place where
        // the element was dropped.
        CRect r;
        GetWindowRect(&r);
        m_canvas->ScreenToClient(&r);
        PostToCanvas(EMAP_WM_ELEMENT_MOVED, r.TopLeft());
        Widen(TRUE);
    }
    CWnd::OnLButtonUp(flags, p);
}

void CEMapElement::OnLButtonDblClk(UINT flags, CPoint p) {
    CPoint screen = p;
    ClientToScreen(&screen);
    PostToCanvas(EMAP_WM_ELEMENT_DBLCLK, screen);
    CWnd::OnLButtonDblClk(flags, p);
}

void CEMapElement::OnRButtonUp(UINT flags, CPoint p) {
    CPoint screen = p;
    ClientToScreen(&screen);
    PostToCanvas(EMAP_WM_ELEMENT_RBUTTON, screen);
    CWnd::OnRButtonUp(flags, p);
}

void CEMapElement::OnMouseMove(UINT flags, CPoint p) {
    if (!m_hovered) {
        Widen(TRUE);
        m_hovered = TRUE;
    }
    // A TME_LEAVE request ends once its message has been sent, so each move renews it.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    TrackMouseEvent(&track);
    if (m_dragging && m_canvas) {
        CPoint pointer = p;
        ClientToScreen(&pointer);
        m_canvas->ScreenToClient(&pointer);
        CRect r;
        GetWindowRect(&r);
        m_canvas->ScreenToClient(&r);
        CRect area;
        m_canvas->GetClientRect(&area);
        area.IntersectRect(&area, &m_canvas->PictureRect());
        // The anchor is the middle of the icon: half the width across and 12 down. With the
        // pointer at (100, 50), a grab point of (8, 10) and a width of 60 it is (122, 52), and the
        // new top left is (92, 40).
        CPoint anchor(pointer.x - m_press.x + r.Width() / 2, pointer.y - m_press.y + 12);
        // Tested before the clamp hides that the pointer has left the picture. During capture no
        // WM_SETCURSOR arrives, so the drag sets the cursor itself.
        const bool inside = area.PtInRect(anchor) != FALSE;
        // The upper limit is right - 1 because PtInRect leaves out the right and bottom edges. For
        // an empty area the max keeps that limit from falling below the lower one, which
        // std::clamp does not allow.
        anchor.x = std::clamp<LONG>(anchor.x, area.left, std::max(area.left, area.right - 1));
        anchor.y = std::clamp<LONG>(anchor.y, area.top, std::max(area.top, area.bottom - 1));
        ::SetCursor(::LoadCursor(nullptr, inside ? IDC_HAND : IDC_ARROW));
        const CPoint topLeft(anchor.x - r.Width() / 2, anchor.y - 12);
        if (topLeft != r.TopLeft()) {
            SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_canvas->InvalidateRect(&r, FALSE);
        }
    }
    CWnd::OnMouseMove(flags, p);
}

// Outside edit mode the element keeps its hover widening (it is set once, on the first move).
LRESULT CEMapElement::OnMouseLeave(WPARAM, LPARAM) {
    if (m_canvas && m_canvas->IsEditMode() && m_hovered) {
        m_hovered = FALSE;
        Widen(FALSE);
    }
    return 0;
}

// The element cursor (resource 283); the standard hand where the resources lack it.
BOOL CEMapElement::OnSetCursor(CWnd*, UINT, UINT) {
    HCURSOR cursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(283));
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}
