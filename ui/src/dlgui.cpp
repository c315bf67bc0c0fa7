/*
 * Gives a dialog a skinned caption and border by painting the non-client area and answering the
 * mouse there itself. OnCreate saves the window's styles and strips the button styles; painting
 * then computes m_layout, which hit testing and hover drawing rely on. Two modes run through the
 * class: with m_bBoxFrame the button pictures and commands follow the window's real zoomed or
 * iconic state, otherwise they follow m_state, which the click helpers update before the command
 * is sent. In m_state, 0 is normal, 1 minimised and 2 maximised.
 */
#include "ui/dlgui.h"

// The state changes here, before the caller sends the returned command; 0 means there is no
// command to send. Minimising a maximised dialog takes state from 2 to 1 with before = 2, and a
// second press on the same button brings it back to 2.
UINT DlgButtonCommand(UINT hit, DlgWindowState* s) {
    if (hit == HTMINBUTTON) {
        if (s->state == 1) {
            s->state = s->before == 2 ? 2 : 0;
            return SC_RESTORE;
        }
        s->before = s->state == 2 ? 2 : 0;
        s->state = 1;
        return SC_MINIMIZE;
    }
    if (hit == HTMAXBUTTON) {
        if (s->state == 2) {
            s->state = 0;
            return SC_RESTORE;
        }
        s->state = 2;
        return SC_MAXIMIZE;
    }
    // Closing yields no command, so the caller sends WM_CLOSE itself.
    if (hit == HTCLOSE)
        s->state = 0;
    return 0;
}

// Restoring a minimised dialog needs the minimise box, the other two changes need the maximise
// box. Where the box is missing, the state stays as it was and 0 is returned.
UINT DlgDoubleClickCommand(DlgWindowState* s, BOOL maxBox, BOOL minBox) {
    if (!maxBox && !minBox)
        return 0;
    switch (s->state) {
    case 0:
        if (!maxBox)
            return 0;
        s->state = 2;
        return SC_MAXIMIZE;
    case 1:
        if (!minBox)
            return 0;
        s->state = s->before == 2 ? 2 : 0;
        return SC_RESTORE;
    default:
        if (!maxBox)
            return 0;
        s->state = 0;
        return SC_RESTORE;
    }
}

BEGIN_MESSAGE_MAP(CDlgUI, CDialog)
ON_WM_CREATE()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCMOUSEMOVE()
END_MESSAGE_MAP()

CDlgUI::CDlgUI(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void CDlgUI::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}

int CDlgUI::OnCreate(LPCREATESTRUCT cs) {
    // The styles are saved first because ModifyStyle below strips some of them from the window;
    // layout, pictures and hit tests read these members later instead of the window's style.
    m_bThickFrame = (cs->style & WS_THICKFRAME) != 0;
    m_bMaxBox = (cs->style & WS_MAXIMIZEBOX) != 0;
    m_bMinBox = (cs->style & WS_MINIMIZEBOX) != 0;
    // The box frame also counts a plain border as a caption.
    m_bCaption = m_bBoxFrame ? (cs->style & WS_CAPTION) != 0 : (cs->style & WS_CAPTION) == WS_CAPTION;
    m_bBorder = (cs->style & WS_BORDER) != 0;
    m_bSysMenu = (cs->style & WS_SYSMENU) != 0;
    // The system draws no buttons and no system menu; the caption and border stay.
    ModifyStyle(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0);
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    // The close bitmap sets the size for all three buttons.
    m_buttonSize = BitmapSize(UiApp().m_SkinBitmaps.Close);
    return 0;
}

BOOL CDlgUI::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_bBoxFrame)
        return TRUE;
    // Centred on the whole screen, whatever the parent.
    CRect window;
    GetWindowRect(&window);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(nullptr, (cx - window.Width()) / 2, (cy - window.Height()) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

LRESULT CDlgUI::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Default handling may paint the system's own frame, so the skin has to be drawn after it, not
    // before.
    const LRESULT result = CDialog::DefWindowProc(message, wParam, lParam);
    if ((message == WM_NCPAINT || message == WM_NCACTIVATE) && ::IsWindow(m_hWnd)) {
        CWindowDC dc(this);
        if (dc.m_hDC) {
            DrawCaption(&dc);
            DrawBorder(&dc);
        }
    }
    return result;
}

void CDlgUI::ComputeLayout() {
    CRect window;
    GetWindowRect(&window);
    // This is the y coordinate of the caption's lower edge in the window: a button height of 18
    // and a frame of 4 give 22.
    const int captionBottom = ::GetSystemMetrics(SM_CYSIZE) + ::GetSystemMetrics(SM_CXFRAME);
    if (m_bBoxFrame) {
        m_layout = BoxCaptionLayout(window.Width(), m_buttonSize, captionBottom, m_bMaxBox, m_bMinBox);
        return;
    }
    m_layout =
        DlgCaptionLayout(window.Width(), m_buttonSize, captionBottom, m_bSysMenu, m_bMaxBox, m_bMinBox);
}

// The origin is the window's corner, not the client area's, to match m_layout and the window DC.
CPoint CDlgUI::ToWindow(CPoint screen) const {
    CRect window;
    GetWindowRect(&window);
    return CPoint(screen.x - window.left, screen.y - window.top);
}

// The box frame asks the window itself, while the plain dialog goes by m_state and ignores
// iconicRestores. With iconicRestores an iconic window shows the restore picture too, matching the
// SC_RESTORE that BoxButtonMessage picks for it.
HBITMAP CDlgUI::MaxPicture(BOOL hover, BOOL iconicRestores) const {
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    if (m_bBoxFrame) // no disabled form; the button is only there with its box
        return (IsZoomed() || (iconicRestores && IsIconic())) ? (hover ? s.RestoreHover : s.Restore)
                                                              : (hover ? s.MaxHover : s.Max);
    if (!m_bMaxBox)
        return s.MaxDisabled;
    if (m_state.state == 2)
        return hover ? s.RestoreHover : s.Restore;
    return hover ? s.MaxHover : s.Max;
}

HBITMAP CDlgUI::MinPicture(BOOL hover) const {
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    if (m_bBoxFrame)
        return hover ? s.MinHover : s.Min;
    if (!m_bMinBox)
        return s.MinDisabled;
    // On a minimised dialog this button restores, as DlgButtonCommand does for the same state.
    if (m_state.state == 1)
        return hover ? s.RestoreHover : s.Restore;
    return hover ? s.MinHover : s.Min;
}

void CDlgUI::DrawCaption(CDC* dc) {
    if (!m_bCaption)
        return;
    // Computed again at each paint, since the width may have changed; DrawBorder, called next,
    // reads the caption's bottom from the result.
    ComputeLayout();
    const SkinBitmaps& s = UiApp().m_SkinBitmaps;
    const CRect& c = m_layout.caption;
    DrawCaptionStrip(dc, c, s);
    DrawSkinBitmap(dc, s.Close, m_layout.close);
    DrawSkinBitmap(dc, MaxPicture(FALSE), m_layout.maximise);
    DrawSkinBitmap(dc, MinPicture(FALSE), m_layout.minimise);
    const int smallIcon = ::GetSystemMetrics(SM_CXSMICON);
    if (m_hCaptionIcon)
        ::DrawIconEx(dc->m_hDC, c.left + 3, (c.Height() - ::GetSystemMetrics(SM_CYSMICON)) / 2,
                     m_hCaptionIcon, smallIcon, ::GetSystemMetrics(SM_CYSMICON), 0, nullptr,
                     DI_NORMAL | DI_COMPAT);
    CString title;
    GetWindowText(title);
    CRect text = c;
    text.left = c.left + smallIcon + 2;
    // Minimise is tested first because it stands furthest left when it is placed. An empty
    // rectangle means the button was not placed.
    if (!m_layout.minimise.IsRectEmpty())
        text.right = m_layout.minimise.left;
    else if (!m_layout.close.IsRectEmpty())
        text.right = m_layout.close.left;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    CFont* font = GetFont(); // the dialog's own font, so that the title matches its controls
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    if (old)
        dc->SelectObject(old);
}

void CDlgUI::DrawBorder(CDC* dc) {
    if (!m_bBorder)
        return;
    CRect window;
    GetWindowRect(&window);
    // Moved to origin 0, 0, as DrawSkinBorder and the window DC expect.
    window.OffsetRect(-window.left, -window.top);
    DrawSkinBorder(dc, window, m_layout.caption.bottom, 4, m_bCaption || m_bBoxFrame, m_borderColour);
}

// Redraws the two buttons whose pictures depend on the state, without hover and in the places of
// the last layout. The close button looks the same in every state and is left alone.
void CDlgUI::DrawCaptionButtons() {
    if (!::IsWindow(m_hWnd))
        return;
    CWindowDC dc(this);
    if (!dc.m_hDC)
        return;
    DrawSkinBitmap(&dc, MinPicture(FALSE), m_layout.minimise);
    DrawSkinBitmap(&dc, MaxPicture(FALSE), m_layout.maximise);
}

void CDlgUI::OnNcPaint() {
    CWindowDC dc(this);
    if (!dc.m_hDC)
        return;
    DrawCaption(&dc);
    DrawBorder(&dc);
}

BOOL CDlgUI::OnNcActivate(BOOL active) {
    m_bActive = active;
    // Default leads to DefWindowProc above, which draws the caption and border again.
    return static_cast<BOOL>(Default());
}

LRESULT CDlgUI::OnNcHitTest(CPoint p) {
    const UINT hit = static_cast<UINT>(Default());
    if (m_bBoxFrame) {
        ComputeLayout(); // the buttons where the window's present size puts them, painted yet or not
        return BoxHitTest(hit, ToWindow(p), m_layout, m_bMaxBox, m_bMinBox);
    }
    // The plain dialog is tested against the layout left by the last caption paint. DlgHitTest
    // reads just these two fields of the style.
    CaptionStyle style;
    style.maxBox = m_bMaxBox;
    style.minBox = m_bMinBox;
    return DlgHitTest(hit, ToWindow(p), m_layout, style, UiApp().m_bSysLock, IsZoomed());
}

void CDlgUI::OnNcLButtonDown(UINT hit, CPoint p) {
    if (m_bBoxFrame) {
        UINT command = 0;
        const UINT message = BoxButtonMessage(hit, IsZoomed(), IsIconic(), &command);
        // A press on a button acts at once, not on release. Other hits go to default handling,
        // which lets the caption be dragged.
        if (message != 0)
            SendMessage(message, command, PackPoint(p));
        else
            Default();
        return;
    }
    if (hit == HTCLOSE) {
        // Called for its reset of the state; the returned 0 is not needed.
        DlgButtonCommand(hit, &m_state);
        SendMessage(WM_CLOSE);
    } else if (const UINT command = DlgButtonCommand(hit, &m_state)) {
        SendMessage(WM_SYSCOMMAND, command, PackPoint(p));
    }
    // SendMessage returns after WM_CLOSE has been handled, so the window may be gone by now.
    if (::IsWindow(m_hWnd)) {
        DrawCaptionButtons();
        Default();
    }
}

void CDlgUI::OnNcLButtonUp(UINT hit, CPoint p) {
    Default();
}

void CDlgUI::OnNcLButtonDblClk(UINT hit, CPoint p) {
    // The box frame never passes a double click on, not even for default caption handling.
    if (m_bBoxFrame) {
        if (const UINT command = BoxDoubleClickCommand(m_bMaxBox, IsZoomed()))
            SendMessage(WM_SYSCOMMAND, command, PackPoint(p));
        return;
    }
    // While the screen is locked a double click must not change the window either.
    if (UiApp().m_bSysLock)
        return;
    // m_state has already changed when the command goes out, so the redraw afterwards picks the
    // new pictures.
    if (const UINT command = DlgDoubleClickCommand(&m_state, m_bMaxBox, m_bMinBox)) {
        SendMessage(WM_SYSCOMMAND, command, PackPoint(p));
        DrawCaptionButtons();
    }
}

void CDlgUI::OnNcMouseMove(UINT hit, CPoint p) {
    if (m_bCaption) {
        const CPoint w = ToWindow(p);
        CWindowDC dc(this);
        if (dc.m_hDC) {
            const SkinBitmaps& s = UiApp().m_SkinBitmaps;
            // Each move redraws all three buttons, so one that the pointer has left gets its plain
            // picture back.
            DrawSkinBitmap(&dc, m_layout.close.PtInRect(w) ? s.CloseHover : s.Close, m_layout.close);
            DrawSkinBitmap(&dc, MaxPicture(m_layout.maximise.PtInRect(w), TRUE), m_layout.maximise);
            DrawSkinBitmap(&dc, MinPicture(m_layout.minimise.PtInRect(w)), m_layout.minimise);
        }
    }
    Default();
}
