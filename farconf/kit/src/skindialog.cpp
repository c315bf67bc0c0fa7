/*
 * Gives modal pop-ups their owner and position, and draws the skinned frame by hand. CSkinDialog
 * loads its pictures when constructed; its OnInitDialog then cuts the window region and sets the
 * caption rectangle, and the paint and activation handlers all go through DrawFrame. Drawing and
 * mouse tests share window coordinates, with the origin at the window's outer top-left corner, so
 * mouse points pass through ToWindow first. CGreyDialog shares the owner and centring helpers but
 * keeps the system's frame.
 */
#include "farconf/kit/skindialog.h"

#include <algorithm>

namespace farconf {

namespace {

enum { kCaptionBitmap = 1368, kCloseNormal = 1367, kCloseHover = 1361, kClosePressed = 1365 };

HBITMAP LoadKitBitmap(UINT id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

} // namespace

// An id without a string gives an empty text, and a text is cut at 1023 characters.
CString FcString(UINT id) {
    char text[1024] = "";
    ::LoadString(AfxGetResourceHandle(), id, text, sizeof text);
    return CString(text);
}

void FillDayCopyLists(CWnd* dialog, UINT from, UINT to) {
    DlgCombo toList{dialog, to}, fromList{dialog, from};
    // The extra first entry shifts the days: in unsorted lists, entry 0 of `from` is the same day
    // as entry 1 of `to`.
    toList.Add(FcString(1144));
    for (UINT day = 1116; day <= 1122; ++day) {
        toList.Add(FcString(day));
        fromList.Add(FcString(day));
    }
    toList.Select(0);
    fromList.Select(0);
}

BEGIN_MESSAGE_MAP(CSkinDialog, CDialog)
ON_WM_PAINT()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_ACTIVATE()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCMOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSkinDialog::CSkinDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_hbmpCloseNormal = LoadKitBitmap(kCloseNormal);
    m_hbmpCloseHover = LoadKitBitmap(kCloseHover);
    m_hbmpClosePressed = LoadKitBitmap(kClosePressed);
    m_nCaptionHeight = ::GetSystemMetrics(SM_CYCAPTION);
}

CSkinDialog::~CSkinDialog() {
    for (HBITMAP b : {m_hbmpCloseNormal, m_hbmpCloseHover, m_hbmpClosePressed})
        if (b)
            ::DeleteObject(b);
    m_brCaption.DeleteObject();
}

void CSkinDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}

namespace {

// A pop-up belongs to the window it was opened from (the given parent, else the active window),
// which waits for it.
void OwnByActiveWindow(CWnd*& parent) {
    // Changes the caller's parent pointer in place, so it has to run before CDialog::DoModal
    // creates the window.
    if (!parent)
        if (HWND active = ::GetActiveWindow())
            parent = CWnd::FromHandle(active);
}

// A pop-up opens centred on its owner, within the screen; the dialog may place itself afterwards.
void CentreOnOwner(CDialog& dialog) {
    // Child dialogs are left where their parent put them.
    if (!(dialog.GetStyle() & WS_CHILD))
        if (HWND owner = ::GetWindow(dialog.m_hWnd, GW_OWNER)) {
            dialog.CenterWindow(CWnd::FromHandle(owner));
            KeepInWorkArea(dialog);
        }
}

} // namespace

void KeepInWorkArea(CWnd& window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfo(::MonitorFromWindow(window.m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const CRect work(monitor.rcWork);
    CRect r;
    window.GetWindowRect(&r);
    // On a work area from 0 to 1920, a window 400 wide at 1700 moves to 1520. One 2000 wide would
    // get -80, which the outer max turns into 0, keeping its top-left corner visible.
    const int x = std::max<int>(work.left, std::min<int>(r.left, work.right - r.Width()));
    const int y = std::max<int>(work.top, std::min<int>(r.top, work.bottom - r.Height()));
    if (x != r.left || y != r.top)
        window.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CSkinDialog::DoModal() {
    OwnByActiveWindow(m_pParentWnd);
    return CDialog::DoModal();
}

BOOL CSkinDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CentreOnOwner(*this);
    ApplyWindowRegion();
    CRect window;
    GetWindowRect(&window);
    // The width is taken once, here; a derived dialog that sizes itself must do so before calling
    // this method, or the caption and close button keep the old width.
    m_rcCaption.SetRect(0, 0, window.Width(), m_nCaptionHeight);
    CString text;
    GetWindowText(text);
    SetTitle(text);
    return TRUE;
}

void CSkinDialog::SetTitle(LPCSTR text) {
    SetWindowText(text);
    m_strTitle = text;
}

CPoint CSkinDialog::ToWindow(CPoint screen) const {
    CRect window;
    GetWindowRect(&window);
    return CPoint(screen.x - window.left, screen.y - window.top);
}

void CSkinDialog::ApplyWindowRegion() {
    // Tried only once; if the strip cannot be loaded, DrawFrame leaves the caption unfilled.
    if (m_bCaptionBrushPending) {
        if (HBITMAP strip = LoadKitBitmap(kCaptionBitmap)) {
            // A pattern brush keeps its own copy of the bitmap, so the strip can be deleted at
            // once.
            m_brCaption.Attach(::CreatePatternBrush(strip));
            ::DeleteObject(strip);
        }
        m_bCaptionBrushPending = FALSE;
    }
    CRect r0;
    GetWindowRect(&r0);
    ScreenToClient(&r0);
    const int h = m_nCaptionHeight;
    CRgn a, b;
    // With a 3-pixel frame and a 23-pixel caption, r0.top is -26 and the region starts at window
    // row 0. Its bottom lies 5 rows below the window, which puts the lower round corners out of
    // sight.
    a.CreateRectRgn(r0.left, r0.top + h + 3, r0.right, r0.bottom + h + 8);
    b.CreateRoundRectRgn(r0.left + 2, r0.top + h + 3, r0.right + 2, r0.bottom + h + 8, 15, 15);
    a.CombineRgn(&a, &b, RGN_AND);
    // The system owns the region once it is set, hence the Detach.
    SetWindowRgn(static_cast<HRGN>(a.Detach()), TRUE);
}

void CSkinDialog::DrawFrame() {
    if (!m_hWnd)
        return;
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    CRect r0;
    GetWindowRect(&r0);
    ScreenToClient(&r0);
    const int h = m_nCaptionHeight;
    CPen pens[3];
    const COLORREF colours[3] = {RGB(48, 49, 50), RGB(108, 103, 107), RGB(65, 60, 64)};
    // The pens are made before anything is selected into the DC, so a failure only has to release
    // it.
    for (int i = 0; i < 3; ++i)
        if (!pens[i].CreatePen(PS_SOLID, 1, colours[i])) {
            ReleaseDC(dc);
            return;
        }
    CRect r(0, h, r0.right - 1, r0.bottom + h + 2);
    CPen* old = dc->SelectObject(&pens[0]);
    for (int i = 0; i < 3; ++i) {
        dc->SelectObject(&pens[i]);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.left, r.bottom);
        dc->LineTo(r.right, r.bottom);
        dc->LineTo(r.right, r.top - 1);
        // Each line lies one pixel inside the one before. The last pass leaves `r` alone, as the
        // caption fill still uses its right edge.
        if (i < 2) {
            r.left += 1;
            r.right -= 1;
            r.bottom -= 1;
        }
    }
    // The old pen goes back before the local pens are destroyed, because GDI cannot delete a
    // selected object.
    dc->SelectObject(old);
    if (m_brCaption.GetSafeHandle())
        dc->FillRect(CRect(0, 0, r.right + 5, h + 3), &m_brCaption);
    CFont font;
    if (!font.CreateFont(17, 7, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial")) {
        ReleaseDC(dc);
        return;
    }
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(RGB(255, 255, 255));
    CFont* oldFont = dc->SelectObject(&font);
    dc->TextOut(15, h / 2 - 7, m_strTitle);
    dc->SelectObject(oldFont);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    // Drawn last so that it lies on top of the caption strip, and always in its normal look; the
    // next mouse move over the caption restores the hover look.
    DrawCloseButton(dc, 1);
    ReleaseDC(dc);
}

void CSkinDialog::DrawCloseButton(CDC* dc, int state) {
    const HBITMAP bitmaps[3] = {m_hbmpCloseNormal, m_hbmpCloseHover, m_hbmpClosePressed};
    if (!m_bCloseButton || state < 1 || state > 3 || !bitmaps[state - 1])
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    const int h = m_nCaptionHeight;
    // The mouse handlers test against this rectangle, which is empty until the first drawing. In a
    // window 300 wide with a 23-pixel caption it spans 270 to 290 across and 3 to 21 down.
    m_rcClose.SetRect(m_rcCaption.right - 30, m_rcCaption.top + h / 2 - 8, m_rcCaption.right - 10,
                      m_rcCaption.top + h / 2 - 8 + 18);
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), bitmaps[state - 1]);
    dc->BitBlt(m_rcClose.left, m_rcClose.top, 21, 21, &memory, 0, 0, SRCCOPY);
    ::SelectObject(memory.GetSafeHdc(), old);
}

void CSkinDialog::OnPaint() {
    // Constructing the paint DC validates the window; without it WM_PAINT would keep coming,
    // although the drawing uses the window DC.
    CPaintDC dc(this);
    DrawFrame();
}

void CSkinDialog::OnNcPaint() {
    DrawFrame();
}

BOOL CSkinDialog::OnNcActivate(BOOL) {
    // The default handling is left out because it would paint the system's caption over the drawn
    // one.
    DrawFrame();
    return TRUE;
}

void CSkinDialog::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    DrawFrame();
}

LRESULT CSkinDialog::OnNcHitTest(CPoint p) {
    // The close button lies within the caption, so its clicks arrive as non-client messages.
    // Borders count as client area, so they cannot be dragged to resize the window.
    return m_rcCaption.PtInRect(ToWindow(p)) ? HTCAPTION : HTCLIENT;
}

void CSkinDialog::OnNcLButtonDown(UINT hit, CPoint p) {
    // A press on the button is kept from the default handling, which would start moving the window
    // and take the button-up message for itself.
    if (m_rcClose.PtInRect(ToWindow(p)) && m_bCloseButton && m_hbmpClosePressed) {
        if (CDC* dc = GetWindowDC()) {
            DrawCloseButton(dc, 3);
            ReleaseDC(dc);
        }
        return;
    }
    if (!IsZoomed())
        CDialog::OnNcLButtonDown(hit, p);
}

void CSkinDialog::OnNcLButtonUp(UINT hit, CPoint p) {
    if (m_rcClose.PtInRect(ToWindow(p)) && m_bCloseButton)
        SendMessage(WM_CLOSE);
    CDialog::OnNcLButtonUp(hit, p);
}

void CSkinDialog::OnNcMouseMove(UINT hit, CPoint p) {
    if (m_bCloseButton && m_hbmpCloseNormal && m_hbmpCloseHover && m_hbmpClosePressed) {
        const bool inside = m_rcClose.PtInRect(ToWindow(p));
        const bool down = (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
        if (CDC* dc = GetWindowDC()) {
            // Looks: 1 normal, 2 hover, 3 pressed.
            DrawCloseButton(dc, inside ? (down ? 3 : 2) : 1);
            ReleaseDC(dc);
        }
    }
    CDialog::OnNcMouseMove(hit, p);
}

void CSkinDialog::OnLButtonUp(UINT flags, CPoint p) {
    ClientToScreen(&p);
    if (m_rcCaption.PtInRect(ToWindow(p)))
        DrawFrame();
    CDialog::OnLButtonUp(flags, p);
}

BEGIN_MESSAGE_MAP(CGreyDialog, CDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CGreyDialog::CGreyDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
    m_brush.CreateSolidBrush(RGB(192, 192, 192));
}

BOOL CSkinDialog::PreTranslateMessage(MSG* msg) {
    // Enter and Escape are not stopped here; derived dialogs decide about them for themselves.
    if (PassWheelToWindowUnder(m_hWnd, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

INT_PTR CGreyDialog::DoModal() {
    OwnByActiveWindow(m_pParentWnd);
    return CDialog::DoModal();
}

BOOL CGreyDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CentreOnOwner(*this);
    return TRUE;
}

BOOL CGreyDialog::PreTranslateMessage(MSG* msg) {
    if (IsSwallowedKey(msg) || PassWheelToWindowUnder(m_hWnd, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

HBRUSH CGreyDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, type);
    // Read-only and disabled edits ask for their colours as static controls, so they do get the
    // grey brush.
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

BOOL CGreyDialog::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    // The whole client area is filled, since this dialog draws no frame lines of its own.
    dc->FillRect(r, &m_brush);
    return TRUE;
}

} // namespace farconf
