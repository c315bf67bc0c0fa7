/*
 * Shows a message box in the program's own look and returns the usual Windows answers.
 * SkinnedMessageBox fills the dialog's fields and runs it; OnInitDialog then measures the text and
 * lays out icon, text and buttons around it. The free functions hold the rules for style bits,
 * text lines and sizes, and need no window.
 */
#include "liveview/widgets/msgboxex.h"

#include <algorithm>

// The order of the tests matters: 0x30 contains the bits 0x20 and 0x10 and must give the warning
// picture, so 0x20 is tested before 0x10. A style of 0x34 therefore also shows the warning.
UINT MsgBoxExIcon(UINT style) {
    if (style & 0x40)
        return IDB_MSGBOX_INFORMATION;
    if (style & 0x20)
        return IDB_MSGBOX_WARNING;
    if (style & 0x10)
        return IDB_MSGBOX_ERROR;
    return IDB_MSGBOX_PLAIN;
}

// 0x1 asks for OK and Cancel, 0x4 for Yes and No. So 0x30 has one button and 0x34 has two.
BOOL MsgBoxExOneButton(UINT style) {
    return (style & 0x1) == 0 && (style & 0x4) == 0;
}

// Translates the dialog's OK or Cancel into the answer the style promises. Anything but IDOK
// counts as the second answer: style 0x34 closed with Cancel gives IDNO. A box with one button
// returns IDOK however it was closed.
int MsgBoxExResult(UINT style, INT_PTR dialogResult) {
    if (style & 0x1)
        return dialogResult == IDOK ? IDOK : IDCANCEL;
    if (style & 0x4)
        return dialogResult == IDOK ? IDYES : IDNO;
    return IDOK;
}

// The wider of what text and icon need and what the buttons need. Text 50, icon 32 and button 80
// need 142, but one button asks for 170 and two for 220, so those win.
int MsgBoxExWidth(int textWidth, int iconWidth, int buttonWidth, BOOL oneButton) {
    const int needed = textWidth + iconWidth + 60;
    const int least = oneButton ? buttonWidth + 90 : 2 * buttonWidth + 60;
    return needed < least ? least : needed;
}

// CR, LF and the pair CR LF each end one line. "a\r\nb" gives two lines, "a\n\nb" three with an
// empty one between, and an empty text gives one empty line.
std::vector<std::string> MsgBoxExLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

int MsgBoxExTextHeight(int textHeight, int lineHeight, int maxHeight) {
    if (textHeight <= lineHeight)
        return lineHeight;
    if (textHeight <= maxHeight || lineHeight <= 0)
        return textHeight;
    return std::max(lineHeight, maxHeight - maxHeight % lineHeight);
}

BEGIN_MESSAGE_MAP(CDlgMsgBoxEx, CDlgUI)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgMsgBoxEx::CDlgMsgBoxEx(CWnd* parent) : CDlgUI(IDD_MSGBOXEX, parent) {
    m_brush.CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
}

void CDlgMsgBoxEx::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgMsgBoxEx::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* button : {&m_btnOK, &m_btnCancel}) {
        button->SetBitmapIds(IDB_MSGBOX_BUTTON_HOVER, RGB(255, 255, 0), IDB_MSGBOX_BUTTON, RGB(255, 255, 0));
        button->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 0xFF));
        button->SetDrawBorder(FALSE);
        button->SetImageAlign(1);
        // Both start hidden; the layout below shows the ones the style needs.
        button->ShowWindow(SW_HIDE);
    }

    CRect buttonRect, iconRect;
    m_btnCancel.GetWindowRect(&buttonRect);
    CWnd* icon = GetDlgItem(IDC_MSGBOX_ICON);
    CWnd* text = GetDlgItem(IDC_MSGBOX_TEXT);
    if (icon)
        icon->GetWindowRect(&iconRect);
    const CSize button = buttonRect.Size();
    const CSize iconSize = iconRect.Size();
    SetDlgItemText(IDC_MSGBOX_TEXT, m_strText);
    // The text as many lines as it holds (a list below its first line, say), the widest setting the
    // width; within the screen, where longer lines wrap and what does not fit is cut at a whole line.
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    const int margins = kHeight - kLineHeight; // caption, buttons and space around the text
    CSize extent(0, 0);
    {
        CClientDC dc(this);
        CFont* font = GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        // The space left beside icon and margins, but not under 100 pixels on a very narrow
        // screen.
        const int widest = std::max(screenW - iconSize.cx - 60 - 2 * kScreenMargin, 100);
        for (const std::string& line : MsgBoxExLines(m_strText.GetString()))
            extent.cx = std::max(extent.cx, static_cast<int>(dc.GetTextExtent(line.c_str()).cx));
        extent.cx = std::min(extent.cx + 2, widest); // the widest line must not wrap on a rounding
        CRect calc(0, 0, std::max<int>(extent.cx, 1), 0);
        // DT_CALCRECT draws nothing; it sets the rectangle to the height the text takes when
        // wrapped at this width.
        dc.DrawText(m_strText, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        CRect line(0, 0, 100, 0);
        dc.DrawText("Ag", &line, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        extent.cy = std::max<int>(kLineHeight, MsgBoxExTextHeight(calc.Height(), line.Height(),
                                                                  screenH - margins - 2 * kScreenMargin));
        if (old)
            dc.SelectObject(old);
    }

    const int width = MsgBoxExWidth(extent.cx, iconSize.cx, button.cx, m_bOneButton);
    // For a text of height kLineHeight this is exactly kHeight. Each further pixel of text makes
    // the box taller and moves the buttons down by the same amount.
    const int height = margins + extent.cy;
    const int buttonTop = kButtonTop + extent.cy - kLineHeight;
    MoveWindow(0, 0, width, height);
    if (m_bOneButton) {
        m_btnOK.MoveWindow((width - button.cx) / 2 - 3, buttonTop, button.cx, button.cy);
        m_btnOK.ShowWindow(SW_SHOW);
    } else {
        // With a width of 220 and buttons of 80, OK starts at 20 and Cancel at 115, a gap of 15
        // pixels around the middle.
        m_btnOK.MoveWindow(width / 2 - button.cx - 10, buttonTop, button.cx, button.cy);
        m_btnCancel.MoveWindow(width / 2 + 5, buttonTop, button.cx, button.cy);
        m_btnOK.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
    }

    // The bitmap is a member because the static control only refers to it while the box is open.
    if (m_bmpIcon.LoadBitmap(MsgBoxExIcon(m_nStyle)) && icon)
        icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bmpIcon.GetSafeHandle()));
    if (icon)
        icon->MoveWindow(20, 10, iconSize.cx, iconSize.cy);
    if (text)
        text->MoveWindow(iconSize.cx + 40, 20, extent.cx, extent.cy);
    // Centred on the screen.
    SetWindowPos(nullptr, (screenW - width) / 2, (screenH - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The second button is the default where the style asks for it (a question whose safe answer is No).
    if (!m_bOneButton && (m_nStyle & MB_DEFBUTTON2))
        m_btnCancel.SetFocus();
    else
        m_btnOK.SetFocus();
    return FALSE; // the focus is set
}

BOOL CDlgMsgBoxEx::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Return answers for the focused button: OK only when OK has the focus, otherwise Cancel.
        // With MB_DEFBUTTON2 a plain Return therefore means No.
        EndDialog(::GetFocus() == m_btnOK.GetSafeHwnd() ? IDOK : IDCANCEL);
        return TRUE;
    }
    return CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgMsgBoxEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

int SkinnedMessageBox(LPCSTR text, UINT style, CWnd* parent) {
    CDlgMsgBoxEx box(parent);
    box.m_nStyle = style;
    // Going through "%s" keeps percent signs in the text from being read as format codes; a null
    // text becomes an empty one. The fields must be set before DoModal, as OnInitDialog reads
    // them.
    box.m_strText.Format("%s", text ? text : "");
    box.m_bOneButton = MsgBoxExOneButton(style);
    return MsgBoxExResult(style, box.DoModal());
}
