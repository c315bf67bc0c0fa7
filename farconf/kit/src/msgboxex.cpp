#include "farconf/kit/msgboxex.h"

namespace farconf {

namespace {

enum { kTemplate = 1382, kTextId = 1456, kImageId = 1459 };
enum { kStopImage = 1383, kInfoImage = 1384, kQuestionImage = 1385, kWarningImage = 1386 };
FcMessageHook g_hook = nullptr;

} // namespace

BEGIN_MESSAGE_MAP(CMessageBoxEx, CSkinDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMessageBoxEx::CMessageBoxEx(CWnd* parent) : CSkinDialog(kTemplate, parent) {
    m_brBack.CreateSolidBrush(RGB(185, 185, 187));
}

CMessageBoxEx::~CMessageBoxEx() {
    if (m_hOldImage)
        ::DeleteObject(m_hOldImage);
    if (m_hImage)
        ::DeleteObject(m_hImage);
}

void CMessageBoxEx::DoDataExchange(CDataExchange* dx) {
    CSkinDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CMessageBoxEx::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnCancel.SetWindowText(FcString(1022));
    m_btnOK.SetWindowText(FcString(1021));
    m_strCaption = FcString((m_nType & MBEX_ALARM) ? 1407 : 1408);
    m_btnOK.ShowWindow(SW_HIDE);
    m_btnCancel.ShowWindow(SW_HIDE);
    CRect button, image;
    m_btnCancel.GetWindowRect(&button);
    CWnd* picture = GetDlgItem(kImageId);
    if (picture)
        picture->GetWindowRect(&image);
    const int bw = button.Width(), bh = button.Height(), iw = image.Width(), ih = image.Height();
    m_nScreenCx = ::GetSystemMetrics(SM_CXSCREEN);
    m_nScreenCy = ::GetSystemMetrics(SM_CYSCREEN);
    // Only the part before the first "$" is shown.
    const int dollar = m_strText.Find('$');
    if (dollar >= 0)
        m_strText = m_strText.Left(dollar);
    SetDlgItemText(kTextId, m_strText);
    CSize text(0, 0);
    // Measured in the text control's font, so that the centred line fills its control.
    if (CDC* dc = GetDC()) {
        CFont* font = GetFont();
        CFont* old = font ? dc->SelectObject(font) : nullptr;
        text = dc->GetTextExtent(m_strText);
        if (old)
            dc->SelectObject(old);
        ReleaseDC(dc);
    }
    int width = 0;
    if (m_bTwoButtons)
        width = std::max(text.cx + iw + 60, 2 * bw + 60);
    else
        width = std::max<int>(text.cx + iw + 60, bw + 90);
    MoveWindow(0, 0, width, 130);
    CRect client;
    GetWindowRect(&client);
    const int w = client.Width();
    if (m_bTwoButtons) {
        m_btnOK.MoveWindow(w / 2 - bw - 10, 64, bw, bh);
        m_btnCancel.MoveWindow(w / 2 + 5, 64, bw, bh);
        m_btnOK.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
    } else {
        m_btnOK.MoveWindow((w - bw) / 2 - 3, 64, bw, bh);
        m_btnOK.ShowWindow(SW_SHOW);
    }
    UINT imageId = (m_nType & MBEX_ALARM) ? kWarningImage : kInfoImage;
    switch (m_nType & 0x30) {
    case MB_ICONHAND:
        imageId = kStopImage;
        break;
    case MB_ICONQUESTION:
        imageId = kQuestionImage;
        break;
    case MB_ICONEXCLAMATION:
        imageId = kWarningImage;
        break;
    default:
        break;
    }
    m_hImage = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(imageId));
    if (picture) {
        m_hOldImage = reinterpret_cast<HBITMAP>(
            picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hImage)));
        picture->MoveWindow(20, 10, iw, ih);
    }
    if (CWnd* label = GetDlgItem(kTextId))
        label->MoveWindow(iw + 40, 20, text.cx, 15);
    CenterWindow();
    SetTitle(m_strCaption);
    CSkinDialog::OnInitDialog();
    return TRUE;
}

BOOL CMessageBoxEx::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (::GetFocus() == m_btnOK.GetSafeHwnd()) {
            OnOK();
            return TRUE;
        }
        OnCancel();
        return FALSE;
    }
    return CSkinDialog::PreTranslateMessage(msg);
}

HBRUSH CMessageBoxEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    CSkinDialog::OnCtlColor(dc, wnd, type);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

BOOL CMessageBoxEx::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    r.right -= 3;
    dc->FillRect(r, &m_brBack);
    return TRUE;
}

void SetFcMessageHook(FcMessageHook hook) {
    g_hook = hook;
}

int FcMessageBox(LPCSTR text, UINT type) {
    if (g_hook)
        return g_hook(text, type);
    CMessageBoxEx box;
    box.m_strText = text;
    box.m_nType = type;
    box.m_bTwoButtons = (type & (MB_OKCANCEL | MB_YESNO)) != 0;
    const INT_PTR result = box.DoModal();
    if (!box.m_bTwoButtons)
        return IDOK;
    return result == IDOK ? IDOK : IDCANCEL;
}

int FcMessageBox(UINT stringId, UINT type) {
    return FcMessageBox(FcString(stringId), type);
}

} // namespace farconf
