#include "liveview/widgets/msgboxex.h"

UINT MsgBoxExIcon(UINT style) {
    if (style & 0x40)
        return IDB_MSGBOX_INFORMATION;
    if (style & 0x20)
        return IDB_MSGBOX_WARNING;
    if (style & 0x10)
        return IDB_MSGBOX_ERROR;
    return IDB_MSGBOX_PLAIN;
}

BOOL MsgBoxExOneButton(UINT style) {
    return (style & 0x1) == 0 && (style & 0x4) == 0;
}

int MsgBoxExResult(UINT style, INT_PTR dialogResult) {
    if (style & 0x1)
        return dialogResult == IDOK ? IDOK : IDCANCEL;
    if (style & 0x4)
        return dialogResult == IDOK ? IDYES : IDNO;
    return IDOK;
}

int MsgBoxExWidth(int textWidth, int iconWidth, int buttonWidth, BOOL oneButton) {
    const int needed = textWidth + iconWidth + 60;
    const int least = oneButton ? buttonWidth + 90 : 2 * buttonWidth + 60;
    return needed < least ? least : needed;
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
    CSize extent;
    {
        CClientDC dc(this);
        CFont* font = GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        extent = dc.GetTextExtent(m_strText);
        if (old)
            dc.SelectObject(old);
    }

    const int width = MsgBoxExWidth(extent.cx, iconSize.cx, button.cx, m_bOneButton);
    MoveWindow(0, 0, width, kHeight);
    if (m_bOneButton) {
        m_btnOK.MoveWindow((width - button.cx) / 2 - 3, 64, button.cx, button.cy);
        m_btnOK.ShowWindow(SW_SHOW);
    } else {
        m_btnOK.MoveWindow(width / 2 - button.cx - 10, 64, button.cx, button.cy);
        m_btnCancel.MoveWindow(width / 2 + 5, 64, button.cx, button.cy);
        m_btnOK.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
    }

    if (m_bmpIcon.LoadBitmap(MsgBoxExIcon(m_nStyle)) && icon)
        icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bmpIcon.GetSafeHandle()));
    if (icon)
        icon->MoveWindow(20, 10, iconSize.cx, iconSize.cy);
    if (text)
        text->MoveWindow(iconSize.cx + 40, 20, extent.cx, 15);
    // Centred on the screen.
    SetWindowPos(nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The second button is the default where the style asks for it (a question whose safe answer is No).
    if (!m_bOneButton && (m_nStyle & MB_DEFBUTTON2))
        m_btnCancel.SetFocus();
    else
        m_btnOK.SetFocus();
    return FALSE; // the focus is set
}

BOOL CDlgMsgBoxEx::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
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
    box.m_strText.Format("%s", text ? text : "");
    box.m_bOneButton = MsgBoxExOneButton(style);
    return MsgBoxExResult(style, box.DoModal());
}
