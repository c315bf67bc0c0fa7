/*
 * Draws a bitmap button that changes picture and caption colour under the mouse, and a static
 * control that acts as a hyperlink. The button asks Windows for hover and leave messages, which
 * flip m_bHover, and DrawItem chooses the picture from that flag. The link notices the first mouse
 * move over it and then polls with a timer until the pointer is outside. A click passes through
 * OpenLink, and its result either marks the link visited or becomes an error text.
 * PreSubclassWindow has to run before the link's fonts are used, because it creates them.
 */
#include "ui/linkctrls.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// ---- hover button ----

IMPLEMENT_DYNAMIC(CHoverButton, CBitmapButton)

BEGIN_MESSAGE_MAP(CHoverButton, CBitmapButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSEHOVER()
ON_WM_MOUSELEAVE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CHoverButton::~CHoverButton() {
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
}

// Replaces all three pictures. An id of 0 or a failed load leaves that state without a picture,
// which ImageFor handles by falling back. The result is 0 even when nothing was loaded.
int CHoverButton::LoadStateBitmaps(UINT normal, UINT hover, UINT pressed) {
    struct {
        UINT id;
        CBitmap* image;
    } states[] = {{normal, &m_normal}, {hover, &m_hover}, {pressed, &m_pressed}};
    for (auto& s : states) {
        // The old bitmap has to go first, as Attach expects an object that holds no handle.
        s.image->DeleteObject();
        if (s.id == 0)
            continue;
        // From the program's own pictures, not the language library.
        HBITMAP loaded = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(s.id));
        if (!loaded)
            continue;
        s.image->Attach(loaded);
        // Each loaded picture resizes the button, so the last one that loads, in the order normal,
        // hover, pressed, decides the final size.
        if (m_hWnd) {
            const CSize size = BitmapSize(loaded);
            SetWindowPos(&CWnd::wndTop, 0, 0, size.cx, size.cy, SWP_NOMOVE);
        }
    }
    return 0;
}

void CHoverButton::SetTipText(LPCSTR text, BOOL activate) {
    // A null or empty text changes nothing, so a tip set earlier keeps its text and its active
    // state.
    if (!text || !*text)
        return;
    if (!m_tip.m_hWnd)
        m_tip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    // The tool count is checked apart from the window because PreTranslateMessage may have made
    // the window without a tool. The tool is added once under id 1; later calls change its text,
    // not its rectangle.
    if (m_tip.GetToolCount() == 0) {
        CRect client;
        GetClientRect(&client);
        m_tip.AddTool(this, text, &client, 1);
    }
    m_tip.UpdateTipText(text, this, 1);
    m_tip.Activate(activate);
}

void CHoverButton::SetTipTextEx(UINT id, BOOL activate) {
    CString text;
    text.LoadString(id);
    if (!text.IsEmpty())
        SetTipText(text, activate);
}

void CHoverButton::SetCaption(LPCSTR text) {
    m_caption = text ? text : "";
    if (m_hWnd)
        Invalidate(FALSE);
}

void CHoverButton::SetHoverCursor(UINT id) {
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    m_hCursor = id ? ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)) : nullptr;
}

// Pressed goes before hover and hover before normal, and a state without a picture falls through
// to the next. The result is null when the normal picture is missing too, and DrawItem then draws
// nothing.
HBITMAP CHoverButton::ImageFor(BOOL selected) const {
    if (selected && m_pressed.m_hObject)
        return static_cast<HBITMAP>(m_pressed.m_hObject);
    if (m_bHover && m_hover.m_hObject)
        return static_cast<HBITMAP>(m_hover.m_hObject);
    return static_cast<HBITMAP>(m_normal.m_hObject);
}

void CHoverButton::DrawItem(LPDRAWITEMSTRUCT draw) {
    HBITMAP image = ImageFor((draw->itemState & ODS_SELECTED) != 0);
    if (!image)
        return;
    CDC* dc = CDC::FromHandle(draw->hDC);
    DrawSkinBitmap(dc, image, draw->rcItem);
    if (CFont* font = GetFont())
        dc->SelectObject(font);
    dc->SetTextColor(m_captionColour);
    dc->SetBkMode(TRANSPARENT);
    // The caption is not centred: it starts at the item's left edge, 27 pixels below its top, over
    // the picture.
    dc->TextOut(draw->rcItem.left, draw->rcItem.top + 27, m_caption);
}

BOOL CHoverButton::PreTranslateMessage(MSG* msg) {
    // The tooltip window starts inactive and without a tool, so it shows nothing until SetTipText
    // gives it a text and activates it.
    if (!m_tip.m_hWnd) {
        m_tip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
        m_tip.Activate(FALSE);
    }
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
        // The tooltip times its display from the mouse messages relayed here; without them it
        // would not appear.
        m_tip.RelayEvent(msg);
        break;
    default:
        break;
    }
    return CBitmapButton::PreTranslateMessage(msg);
}

void CHoverButton::OnMouseMove(UINT flags, CPoint p) {
    // A tracking request ends once the leave message is delivered, so OnMouseLeave clears the flag
    // and the next move asks again. If the request fails, the flag stays FALSE and the next move
    // retries.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = m_hWnd;
        // One millisecond makes the hover message follow almost at once instead of after the
        // system's usual delay.
        track.dwHoverTime = 1;
        m_bTracking = ::TrackMouseEvent(&track) ? TRUE : FALSE;
    }
    Default();
}

void CHoverButton::OnMouseHover(UINT flags, CPoint p) {
    m_bHover = TRUE;
    m_captionColour = RGB(200, 200, 200);
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    Invalidate(FALSE);
}

void CHoverButton::OnMouseLeave() {
    m_bTracking = FALSE;
    m_bHover = FALSE;
    m_captionColour = RGB(100, 100, 100);
    Invalidate(FALSE);
}

BOOL CHoverButton::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_bHover && m_hCursor)
        ::SetCursor(m_hCursor);
    return static_cast<BOOL>(Default());
}

// ---- link static ----

bool IsOpenableLink(LPCSTR address) {
    if (!address)
        return false;
    // The scheme is compared without regard to case and something must follow it: "MAILTO:x"
    // passes, while a bare scheme or a file path does not. This matters because ShellExecute would
    // also start programs and open local files.
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (strncasecmp(address, scheme, std::strlen(scheme)) == 0 && address[std::strlen(scheme)] != '\0')
            return true;
    return false;
}

// Turns a ShellExecute result of 32 or less into a message. A code without its own text is shown
// by number: 7 gives "Unknown Error (7) occurred."
CString OpenErrorText(int code) {
    const char* reason = nullptr;
    switch (code) {
    case 0:
        reason = "The operating system is out\nof memory or resources.";
        break;
    case 2:
        reason = "The specified file was not found.";
        break;
    case 3:
        reason = "The specified path was not found.";
        break;
    case 5:
        reason = "The operating system denied\naccess to the specified file.";
        break;
    case 8:
        reason = "There was not enough memory to complete the operation.";
        break;
    case 11:
        reason = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        break;
    case 26:
        reason = "A sharing violation occurred. ";
        break;
    case 27:
        reason = "The filename association is\nincomplete or invalid.";
        break;
    case 28:
        reason = "The DDE transaction could not\nbe completed because the request timed out.";
        break;
    case 29:
        reason = "The DDE transaction failed.";
        break;
    case 30:
        reason = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
                 "processed.";
        break;
    case 31:
        reason = "There is no application associated\nwith the given filename extension.";
        break;
    case 32:
        reason = "The specified dynamic-link library was not found.";
        break;
    default:
        break;
    }
    CString text("Unable to open hyperlink:\n\n");
    if (reason) {
        text += reason;
    } else {
        CString unknown;
        unknown.Format("Unknown Error (%d) occurred.", code);
        text += unknown;
    }
    return text;
}

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

CLinkStatic::~CLinkStatic() = default;

int CLinkStatic::OpenLink(LPCSTR address, int show) {
    // A refused address returns the same code as a denied file, 5, so OnClicked reports it with
    // the access text. For the rest the result is ShellExecute's own, where a value above 32 means
    // success.
    if (!IsOpenableLink(address))
        return SE_ERR_ACCESSDENIED;
    return static_cast<int>(
        reinterpret_cast<intptr_t>(::ShellExecute(nullptr, "open", address, nullptr, nullptr, show)));
}

COLORREF CLinkStatic::TextColour() const {
    // Hover wins over visited, and visited over the plain link colour.
    return m_bOver ? m_crHover : m_bVisited ? m_crVisited : m_crLink;
}

// Changes the target and the tooltip; the visible text stays as it is.
void CLinkStatic::SetLinkAddress(LPCSTR link) {
    m_link = link ? link : "";
    if (m_hWnd) {
        FitWindowToText();
        if (m_tip.m_hWnd)
            m_tip.UpdateTipText(m_link, this, 1);
    }
}

void CLinkStatic::SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover) {
    m_crLink = link;
    m_crVisited = visited;
    // The value -1 asks for the system's highlight colour, looked up now and not followed if the
    // user changes it later.
    m_crHover = hover == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_HIGHLIGHT) : hover;
    if (m_hWnd)
        Invalidate();
}

void CLinkStatic::MarkVisited(BOOL visited) {
    m_bVisited = visited;
    if (m_hWnd)
        Invalidate();
}

void CLinkStatic::SetHandCursor(HCURSOR cursor) {
    m_hCursor = cursor ? cursor : ::LoadCursor(nullptr, IDC_HAND);
}

// Mode 1 keeps the text underlined and -1 underlines it while the mouse is over it, as OnMouseMove
// and OnTimer test for these values. Other modes leave it plain.
void CLinkStatic::SetUnderlineMode(int mode) {
    if (mode != m_nUnderline && m_hWnd)
        SetFont(mode == 1 ? &m_underlineFont : &m_plainFont, TRUE);
    m_nUnderline = mode;
}

void CLinkStatic::SetFitText(BOOL fit) {
    m_bFitText = fit;
    if (m_hWnd)
        FitWindowToText();
}

BOOL CLinkStatic::DestroyWindow() {
    // The timer belongs to the window handle, so it is stopped while that handle still exists.
    KillTimer(m_nTimer);
    return CStatic::DestroyWindow();
}

void CLinkStatic::PreSubclassWindow() {
    // A link is one line in a window fitted to it: it is never word-wrapped.
    if ((GetStyle() & SS_TYPEMASK) == SS_LEFT)
        ModifyStyle(SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    // Without SS_NOTIFY a static control sends no STN_CLICKED, and OnClicked would not run.
    ModifyStyle(0, SS_NOTIFY);
    CString text;
    GetWindowText(text);
    // Text and address stand in for each other: whichever is missing is taken from the other.
    if (m_link.IsEmpty())
        m_link = text;
    if (text.IsEmpty())
        SetWindowText(m_link);
    LOGFONT lf{};
    CFont* font = GetFont();
    HGDIOBJ source = font ? font->m_hObject : ::GetStockObject(DEFAULT_GUI_FONT);
    if (!source)
        source = ::GetStockObject(SYSTEM_FONT);
    ::GetObject(source, sizeof(lf), &lf);
    // The two fonts differ in the underline alone, so hovering can switch between them. Both must
    // exist before FitWindowToText, which measures with the underlined one.
    m_plainFont.CreateFontIndirect(&lf);
    lf.lfUnderline = TRUE;
    m_underlineFont.CreateFontIndirect(&lf);
    SetFont(&m_plainFont, FALSE);
    FitWindowToText();
    SetHandCursor(nullptr);
    // The mode starts as underline on hover, so a different one has to be set after the control is
    // attached.
    m_nUnderline = -1;
    CStatic::PreSubclassWindow();
}

BOOL CLinkStatic::PreTranslateMessage(MSG* msg) {
    // The tooltip showing the link is made once the control runs in its message loop.
    if (!m_tip.m_hWnd && m_tip.Create(this)) {
        // The tool gets id 1, which SetLinkAddress uses to change its text. Its rectangle is the
        // client area at this moment.
        CRect client;
        GetClientRect(&client);
        m_tip.AddTool(this, m_link, &client, 1);
    }
    m_tip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

// Sizes the window to its text and keeps the edge or centre that the style aligns to. With left
// 10, right 110 and a needed width of 60, left alignment gives 10 to 70, right alignment 50 to
// 110, and centring 30 to 90.
void CLinkStatic::FitWindowToText() {
    if (!m_hWnd || !m_bFitText)
        return;
    CWnd* parent = GetParent();
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // SetWindowPos takes a child's position in its parent's client coordinates, while
    // GetWindowRect gives screen coordinates.
    if (parent)
        parent->ScreenToClient(&window);
    CString text;
    GetWindowText(text);
    CClientDC dc(this);
    // Both fonts are measured and the larger size kept, so the text still fits when hovering
    // changes the font.
    CFont* old = dc.SelectObject(&m_underlineFont);
    CSize extent = dc.GetTextExtent(text);
    dc.SelectObject(GetFont()); // the font the text is drawn in now
    const CSize drawn = dc.GetTextExtent(text);
    dc.SelectObject(old);
    extent.cx = std::max(extent.cx, drawn.cx) + 1; // a pixel of slack so that word wrapping never cuts it
    extent.cy = std::max(extent.cy, drawn.cy);
    // The difference between window and client size is the border, which the text extent does not
    // include.
    extent.cx += window.Width() - client.Width();
    extent.cy += window.Height() - client.Height();
    const DWORD style = GetStyle();
    if (style & SS_CENTERIMAGE) {
        const int d = (window.Height() - extent.cy) / 2;
        window.top += d;
        window.bottom -= d;
    } else {
        window.bottom = window.top + extent.cy;
    }
    // The low two bits are enough here: SS_LEFTNOWORDWRAP, set in PreSubclassWindow, has both
    // clear and so reaches the left-aligned branch.
    if ((style & 3) == SS_CENTER) {
        const int d = (window.Width() - extent.cx) / 2;
        window.left += d;
        window.right -= d;
    } else if ((style & 3) == SS_RIGHT) {
        window.left = window.right - extent.cx;
    } else {
        window.right = window.left + extent.cx;
    }
    SetWindowPos(nullptr, window.left, window.top, window.Width(), window.Height(), SWP_NOZORDER);
}

void CLinkStatic::ShowOpenError(int code) {
    AfxMessageBox(OpenErrorText(code), MB_ICONEXCLAMATION);
}

HBRUSH CLinkStatic::CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(TextColour());
    dc->SetBkMode(TRANSPARENT);
    // The null brush paints nothing, so what OnEraseBkgnd filled in shows behind the text.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CLinkStatic::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CLinkStatic::OnMouseMove(UINT flags, CPoint p) {
    // Only the first move over the link switches the look and starts the timer; later moves find
    // m_bOver set.
    if (!m_bOver) {
        m_bOver = TRUE;
        if (m_nUnderline == -1)
            SetFont(&m_underlineFont, FALSE);
        Invalidate();
        SetTimer(m_nTimer, 100, nullptr);
    }
    Default();
}

void CLinkStatic::OnTimer(UINT_PTR id) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    CRect client;
    GetClientRect(&client);
    // The timer checks every 100 milliseconds whether the pointer has gone, as the control
    // requests no leave message. Once outside, it stops itself and, unless the mode is 1, restores
    // the plain font.
    if (!client.PtInRect(p)) {
        m_bOver = FALSE;
        KillTimer(m_nTimer);
        if (m_nUnderline != 1)
            SetFont(&m_plainFont, FALSE);
        client.bottom += 10;
        InvalidateRect(&client);
    }
    Default();
}

BOOL CLinkStatic::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        // TRUE ends the handling of the message, so the class cursor does not replace the one just
        // set.
        return TRUE;
    }
    return FALSE;
}

void CLinkStatic::OnClicked() {
    m_bOver = FALSE;
    const int result = OpenLink(m_link, SW_SHOW);
    if (result > 32) {
        MarkVisited(TRUE);
    } else {
        ::MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenError(result);
    }
}
