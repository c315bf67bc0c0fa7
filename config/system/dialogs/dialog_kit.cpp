/*
 * Helpers shared by the dialogs: button colours, a filter for keys, string-table texts and message
 * boxes, the setup of spins, tip fields and day lists, drawn icons and a frame around a control.
 * They are free functions that keep nothing between calls, apart from the hook that RestartProgram
 * calls. Those that take a control id need the dialog's window and that control to exist, so they
 * belong in or after OnInitDialog.
 */
#include "config/system/dialog_kit.h"

#include "ui/vyktabctrl.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <string>

// A button not yet attached to a window is left alone, so SubclassDlgItem has to come first. Focus
// uses the same colours as the resting state, so a focused button does not stand out.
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

// TRUE means the message is to be swallowed. Enter and Escape would otherwise reach the dialog as
// OK and Cancel. Alt+F4 needs a test of its own because it arrives as WM_SYSKEYDOWN.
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
    // A spin that took its field as buddy when the dialog was made has already narrowed it to sit
    // inside; setting the same buddy again would narrow it once more, below two digits.
    if (reinterpret_cast<HWND>(spin.SendMessage(UDM_GETBUDDY)) != edit->GetSafeHwnd())
        spin.SetBuddy(edit);
    // The upper value itself can be reached: 23 gives 0 to 23.
    spin.SetRange32(0, upper);
}

void SetUpTipEdit(CToolTipEdit& edit, CWnd* dialog, int editId, UINT tipId) {
    edit.SubclassDlgItem(editId, dialog);
    edit.SetTipText(SystemText(tipId));
}

// The target list has one entry more, the whole week in front, so the same day sits one index
// higher there: text 1030 is 0 in the source list and 1 in the target.
void FillDayCopyLists(CWnd* dialog, int fromId, int toId) {
    auto add = [dialog](int id, UINT text) {
        // The temporary string lives until the call returns, which is long enough for a combo box
        // that copies its text.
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
    // Made from the screen DC, since a bitmap compatible with a fresh memory DC would be
    // monochrome.
    picture.CreateCompatibleBitmap(&screen, 16, 16);
    CBitmap* old = dc.SelectObject(&picture);
    CBrush white(RGB(255, 255, 255));
    dc.FillRect(CRect(0, 0, 16, 16), &white);
    draw(dc);
    // The bitmap must be out of the DC before the image list can take it. White is the mask
    // colour, so whatever draw leaves white becomes transparent.
    dc.SelectObject(old);
    images.Add(&picture, RGB(255, 255, 255));
    ::ReleaseDC(nullptr, screen.Detach());
}

CString ShownDefaultName(const CString& stored) {
    // The default names as stored, with the string-table entry that names them now.
    static const struct {
        const char* utf8;
        UINT id;
    } kDefaults[] = {
        {"一般模式", 1389},         {"办公室模式", 1390},   {"商店模式", 1391},
        {"高度警戒模式", 1392},     {"节省磁盘模式", 1393}, {"网络非法访问", 2720},
        {"硬盘满  ", 2721},         {"硬盘读写错误", 2722}, {"对讲异常", 2846},
        {"预览异常", 2847},         {"模板%d", 1292},       {"报警输入端口%02d", 1358},
        {"报警输出端口%02d", 1359}, {"报警输入%02d", 3399}, {"报警输出%02d", 3398},
    };
    const std::string& text = stored.Std();
    // A device's entries carry its address first.
    const size_t close = !text.empty() && text[0] == '[' ? text.find(']') : std::string::npos;
    const std::string prefix = close == std::string::npos ? std::string() : text.substr(0, close + 1);
    const std::string rest = text.substr(prefix.size());
    for (const auto& d : kDefaults) {
        // The table is UTF-8 and the stored names are compared as GBK bytes, so each entry is
        // converted first.
        const std::string format = win32::Utf8ToGbk(d.utf8);
        const size_t percent = format.find('%');
        CString now;
        if (percent == std::string::npos) {
            // A default without a number must match whole and carry no address prefix.
            if (rest != format || !prefix.empty() || !now.LoadString(d.id) || now.IsEmpty())
                continue;
            return now;
        }
        // substr throws when the start lies past the end, hence the min. All that follows the
        // fixed part must be one to three digits, so stoi cannot overflow and a name ending in 12a
        // stays as stored.
        const std::string digits = rest.substr(std::min(percent, rest.size()));
        if (rest.compare(0, percent, format, 0, percent) != 0 || digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            !now.LoadString(d.id) || now.IsEmpty())
            continue;
        CString shown;
        shown.Format(now, std::stoi(digits));
        return CString(prefix.c_str()) + shown;
    }
    return stored;
}

void (*g_pfnRestartProgram)() = nullptr;

void RestartProgram() {
    // Does nothing until a hook has been set.
    if (g_pfnRestartProgram)
        g_pfnRestartProgram();
}

void DrawCtrlFrame(CWnd* dialog, CDC* dc, UINT controlId) {
    CWnd* control = dialog ? dialog->GetDlgItem(static_cast<int>(controlId)) : nullptr;
    if (!control || !dc)
        return;
    CRect rect;
    control->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    struct Ring {
        int grow, corner;
        COLORREF pen, fill;
    } const rings[3] = {{4, 5, RGB(0xBC, 0xBC, 0xBC), RGB(0xA8, 0xA8, 0xA8)},
                        {2, 10, RGB(0x5F, 0x5F, 0x5F), RGB(0xA8, 0xA8, 0xA8)},
                        {0, 10, RGB(0xBE, 0xBE, 0xBE), RGB(0xBE, 0xBE, 0xBE)}};
    // The rings are filled from the largest to the smallest, each painting over the middle of the
    // one before. The last has the size of the control itself.
    for (const Ring& ring : rings) {
        CPen pen(PS_SOLID, 1, ring.pen);
        CBrush brush(ring.fill);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        CRect r = rect;
        r.InflateRect(ring.grow, ring.grow);
        dc->RoundRect(&r, CPoint(ring.corner, ring.corner));
        // The old pen and brush go back before the ring's own are destroyed at the end of the
        // pass.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
}
