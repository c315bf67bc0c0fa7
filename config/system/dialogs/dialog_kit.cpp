#include "config/system/dialog_kit.h"

#include "ui/vyktabctrl.h"

void SkinDialogButton(CButtonST& button) {
    if (!button.m_hWnd)
        return;
    button.SetFlatStyle(TRUE, FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(0x3A, 0x36, 0x34), FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0xE6, 0xE6, 0xE6), FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0x4E, 0x6A, 0x8C), FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0xFF, 0xFF, 0xFF), FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, RGB(0x3A, 0x36, 0x34), FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0xE6, 0xE6, 0xE6), TRUE);
}

BOOL FilterDialogInput(const MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CVykTabCtrl::FilterLockedInput(msg);
}

CString SystemText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

void SetUpTimeSpin(CSpinButtonCtrl& spin, CWnd* dialog, int spinId, CWnd* edit, int upper) {
    spin.SubclassDlgItem(spinId, dialog);
    spin.SetBuddy(edit);
    spin.SetRange32(0, upper);
}

void SetUpTipEdit(CToolTipEdit& edit, CWnd* dialog, int editId, UINT tipId) {
    edit.SubclassDlgItem(editId, dialog);
    edit.SetTipText(SystemText(tipId));
}

void FillDayCopyLists(CWnd* dialog, int fromId, int toId) {
    auto add = [dialog](int id, UINT text) {
        dialog->SendDlgItemMessage(id, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(static_cast<LPCSTR>(SystemText(text))));
    };
    add(toId, 1339); // the whole week
    for (UINT day = 1030; day <= 1036; ++day) {
        add(fromId, day);
        add(toId, day);
    }
    for (int id : {fromId, toId})
        dialog->SendDlgItemMessage(id, CB_SETCURSEL, 0, 0);
}

int InfoBox(UINT textId) {
    return AfxMessageBox(SystemText(textId), MB_OK | MB_ICONINFORMATION | 0x80000);
}

void AddDrawnIcon(CImageList& images, const std::function<void(CDC& dc)>& draw) {
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* old = dc.SelectObject(&picture);
    CBrush white(RGB(255, 255, 255));
    dc.FillRect(CRect(0, 0, 16, 16), &white);
    draw(dc);
    dc.SelectObject(old);
    images.Add(&picture, RGB(255, 255, 255));
    ::ReleaseDC(nullptr, screen.Detach());
}

void (*g_pfnRestartProgram)() = nullptr;

void RestartProgram() {
    if (g_pfnRestartProgram)
        g_pfnRestartProgram();
}
