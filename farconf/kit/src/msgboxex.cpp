/*
 * FcMessageBox fills a CMessageBoxEx on the stack and runs it modally, unless a hook is set, which
 * then answers in its place. OnInitDialog measures the text, sizes the window from it, arranges
 * the controls and places the box before the skinned base shapes the frame. The size stored at the
 * end lets OnWindowPosChanging hold later moves on the screen.
 */
#include "farconf/kit/msgboxex.h"

#include <utility>

namespace farconf {

namespace {

enum { kTemplate = 1382, kTextId = 1456, kImageId = 1459 };
enum { kStopImage = 1383, kInfoImage = 1384, kQuestionImage = 1385, kWarningImage = 1386 };
FcMessageHook g_hook = nullptr;

// `data` points to a pair of counter and array. Monitors past the fourth are skipped so that the
// array is not overrun, while TRUE lets the enumeration go on.
BOOL CALLBACK RecordMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
    auto* rects = reinterpret_cast<std::pair<int*, CRect*>*>(data);
    if (*rects->first < 4)
        rects->second[(*rects->first)++] = *rect;
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CMessageBoxEx, CSkinDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_WINDOWPOSCHANGING()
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
    // The skinned base's OnInitDialog has to wait until the end of this method, because it derives
    // the window region and the caption rectangle from the window's size at that moment.
    CDialog::OnInitDialog();
    m_nMonitors = ::GetSystemMetrics(SM_CMONITORS);
    std::pair<int*, CRect*> rects{&m_nMonitorRects, m_rcMonitors};
    ::EnumDisplayMonitors(nullptr, nullptr, &RecordMonitor, reinterpret_cast<LPARAM>(&rects));
    m_btnCancel.SetWindowText(FcString(1022));
    m_btnOK.SetWindowText(FcString(1021));
    m_strCaption = FcString((m_nType & MBEX_ALARM) ? 1407 : 1408);
    m_btnOK.ShowWindow(SW_HIDE);
    m_btnCancel.ShowWindow(SW_HIDE);
    CRect button, image;
    m_btnCancel.GetWindowRect(&button);
    // Without a picture control the rectangle stays empty, and the picture counts as 0 wide in the
    // layout.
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
    // The 60 is 20 left of the picture, 20 between picture and text and 20 after the text. With a
    // 32-pixel picture and 75-pixel buttons, a 200-pixel text gives 292; a 40-pixel text gives
    // 132, so two buttons raise the width to 210.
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
        // In a box 300 wide with 75-pixel buttons, OK covers 65 to 140 and Cancel 155 to 230.
        m_btnOK.MoveWindow(w / 2 - bw - 10, 64, bw, bh);
        m_btnCancel.MoveWindow(w / 2 + 5, 64, bw, bh);
        m_btnOK.ShowWindow(SW_SHOW);
        m_btnCancel.ShowWindow(SW_SHOW);
    } else {
        m_btnOK.MoveWindow((w - bw) / 2 - 3, 64, bw, bh);
        m_btnOK.ShowWindow(SW_SHOW);
    }
    UINT imageId = (m_nType & MBEX_ALARM) ? kWarningImage : kInfoImage;
    // The icon bits override the picture chosen from the alarm flag; a type without them keeps
    // that choice.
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
        // The control hands back its former picture, which the destructor deletes together with
        // the new one.
        m_hOldImage = reinterpret_cast<HBITMAP>(
            picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hImage)));
        picture->MoveWindow(20, 10, iw, ih);
    }
    if (CWnd* label = GetDlgItem(kTextId))
        label->MoveWindow(iw + 40, 20, text.cx, 15);
    Place();
    // Must come before the base's OnInitDialog, which reads the window text back and makes it the
    // drawn title.
    SetTitle(m_strCaption);
    CSkinDialog::OnInitDialog();
    GetWindowRect(&m_rcWindow);
    ScreenToClient(&m_rcWindow);
    return TRUE;
}

void CMessageBoxEx::Place() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // With two or more monitors and the mouse off the first recorded one, the box goes to the
    // second, even if the mouse is on a third.
    if (m_nMonitorRects < 2 || m_rcMonitors[0].PtInRect(cursor)) {
        CenterWindow();
        return;
    }
    SetParent(nullptr);
    CRect box;
    GetWindowRect(&box);
    const CRect& second = m_rcMonitors[1];
    SetWindowPos(nullptr, second.left + (second.Width() - box.Width()) / 2,
                 second.top + (second.Height() - box.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(SW_SHOW);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Set only after the move, so that OnWindowPosChanging does not clamp the placement itself.
    m_bOnSecondMonitor = TRUE;
}

void CMessageBoxEx::OnWindowPosChanging(WINDOWPOS* pos) {
    CSkinDialog::OnWindowPosChanging(pos);
    CRect area;
    if (m_nMonitors <= 1)
        area.SetRect(0, 0, m_nScreenCx, m_nScreenCy);
    else if (m_bOnSecondMonitor)
        area = m_rcMonitors[1];
    else
        return;
    // Until the layout is finished this size is 0 by 0, so only the top-left corner is clamped.
    // The right and bottom tests run last and win when the box is larger than the area.
    const int w = m_rcWindow.Width(), h = m_rcWindow.Height();
    if (pos->x < area.left)
        pos->x = area.left;
    if (pos->x + w > area.right)
        pos->x = area.right - w;
    if (pos->y < area.top)
        pos->y = area.top;
    if (pos->y + h > area.bottom)
        pos->y = area.bottom - h;
}

BOOL CMessageBoxEx::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter confirms only while OK has the focus; elsewhere it cancels, which a box with one
        // button still reports as IDOK.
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
    // A yes/no type gets the same two buttons and also answers IDOK or IDCANCEL, never IDYES.
    box.m_bTwoButtons = (type & (MB_OKCANCEL | MB_YESNO)) != 0;
    const INT_PTR result = box.DoModal();
    if (!box.m_bTwoButtons)
        return IDOK;
    // Any result other than IDOK, a dialog that could not be created included, counts as a cancel.
    return result == IDOK ? IDOK : IDCANCEL;
}

int FcMessageBox(UINT stringId, UINT type) {
    return FcMessageBox(FcString(stringId), type);
}

} // namespace farconf
