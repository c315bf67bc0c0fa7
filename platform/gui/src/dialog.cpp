// The dialog manager: dialogs from templates, the default dialog procedure, dialog keyboard handling,
// dialog item helpers and the message box.
#include "controls/control.h"
#include "internal.h"
#include "platform/gui/modal.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace gui::controls;
using gui::BuiltIn;
using gui::BuiltInText;

namespace {

// State of one dialog. CreateDialogInternal allocates it and hangs it on the window, and
// WM_NCDESTROY frees it. Messages that arrive while the window is still being created find none,
// hence the null checks in DefDlgProc.
struct DialogInfo {
    HFONT font = nullptr;
    // Set when the font was made from the template; the stock font used otherwise must not be
    // deleted.
    bool ownFont = false;
    // Pixel size of an average character of the dialog's font: 4 horizontal or 8 vertical dialog
    // units correspond to it.
    int baseX = 6;
    int baseY = 13;
    HWND focus = nullptr; // the control to give the focus back to on activation
    // The control Enter presses when no push button has the focus. With 0, DM_GETDEFID looks for a
    // button that has the default look.
    int defId = IDOK;
    // Set by EndDialog. The window lives on until the modal loop notices this and destroys it.
    bool ended = false;
    INT_PTR result = 0;
};

// The slot follows the message result, the dialog procedure and the user value, so it starts at
// byte 24 with 8-byte pointers. A window class named by a template has to reserve extra bytes for
// it too.
constexpr int kInfoSlot = 3 * int(sizeof(LONG_PTR));

DialogInfo* InfoOf(HWND dialog) {
    return reinterpret_cast<DialogInfo*>(GetWindowLongPtr(dialog, kInfoSlot));
}

// The dialog's controls in creation (Tab) order, descending into child dialogs that are control parents.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND child : ChildrenInZOrder(parent)) {
        // A visible, enabled control parent is replaced by its own controls. A hidden or disabled
        // one is listed itself, so its children drop out of keyboard handling and its own style
        // keeps it from being chosen.
        if ((GetWindowLongPtr(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
            (GetWindowLongPtr(child, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE) {
            CollectControls(child, out);
        } else {
            out.push_back(child);
        }
    }
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    CollectControls(dialog, out);
    return out;
}

// Where a window stands among the dialog's controls: the focus may sit in a control's inner window
// (the fields of an IP address, the edit of a combo box), which counts as the control itself.
std::vector<HWND>::const_iterator FindControl(const std::vector<HWND>& controls, HWND hwnd) {
    for (HWND h = hwnd; h != nullptr; h = GetParent(h)) {
        if (auto it = std::find(controls.begin(), controls.end(), h); it != controls.end()) {
            return it;
        }
        // For a window that is not a child, GetParent gives the owner, so climbing further would
        // leave the dialog.
        if (!(GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) {
            break;
        }
    }
    return controls.end();
}

LONG_PTR StyleOf(HWND hwnd) {
    return GetWindowLongPtr(hwnd, GWL_STYLE);
}
// Judged by the control's own style bits, so that it works before the dialog is shown.
bool Usable(HWND hwnd) {
    return (StyleOf(hwnd) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// Asks a control what kind it is and which keys it wants. When a message is passed along, the
// control can answer for that very key.
UINT DlgCode(HWND hwnd, const MSG* msg) {
    return UINT(
        SendMessage(hwnd, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

HWND FindDefaultButton(HWND dialog) {
    for (HWND h : Controls(dialog)) {
        if (DlgCode(h, nullptr) & DLGC_DEFPUSHBUTTON) {
            return h;
        }
    }
    return nullptr;
}

// The code check leaves check boxes, edits and other controls alone, and sends nothing to a button
// that already has the wanted look.
void SetButtonDefault(HWND button, bool isDefault) {
    const UINT code = DlgCode(button, nullptr);
    if (isDefault && (code & DLGC_UNDEFPUSHBUTTON)) {
        // The low four bits hold the button's type and are replaced; the other style bits in the
        // low word stay. In the branch below, 0x2001 becomes 0x2000.
        SendMessage(button, BM_SETSTYLE, (StyleOf(button) & 0xFFF0) | BS_DEFPUSHBUTTON, TRUE);
    } else if (!isDefault && (code & DLGC_DEFPUSHBUTTON)) {
        SendMessage(button, BM_SETSTYLE, (StyleOf(button) & 0xFFF0) | BS_PUSHBUTTON, TRUE);
    }
}

// Moves the focus inside a dialog the way the keyboard does: push buttons take the default look while
// focused, edit controls select their whole text.
void DialogSetFocus(HWND dialog, HWND control) {
    if (control == nullptr) {
        return;
    }
    HWND old = GetFocus();
    const UINT newCode = DlgCode(control, nullptr);
    auto* info = InfoOf(dialog);
    // The button named by the stored id. Moving the focus does not change that id; the default
    // look is just lent to the focused button.
    HWND defButton = info != nullptr ? GetDlgItem(dialog, info->defId) : nullptr;
    // Going to a push button: whichever button has the default look loses it first, so that no two
    // show it at once.
    if (newCode & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)) {
        if (HWND current = FindDefaultButton(dialog); current != nullptr && current != control) {
            SetButtonDefault(current, false);
        }
        SetButtonDefault(control, true);
    } else if (old != nullptr && old != defButton && (DlgCode(old, nullptr) & DLGC_DEFPUSHBUTTON)) {
        SetButtonDefault(old, false);
        if (defButton != nullptr) {
            SetButtonDefault(defButton, true);
        }
    }
    SetFocus(control);
    if (newCode & DLGC_HASSETSEL) {
        // The range 0 to -1 stands for the whole text, so typing replaces it.
        SendMessage(control, EM_SETSEL, 0, -1);
    }
}

// Rounds to the nearest whole number, halves away from zero, by adding half the denominator with
// the value's sign. 7 * 6 / 4 gives (42 + 2) / 4 = 11, and -7 gives -11. The product is formed in
// 64 bits so that it cannot overflow; numerator and denominator are expected to be positive.
int MulDivRound(int value, int numerator, int denominator) {
    return int((int64_t(value) * numerator + (value >= 0 ? denominator / 2 : -denominator / 2)) /
               denominator);
}

// Measures the average width over all 52 letters instead of taking the font's own figure. An
// extent of 338 pixels gives 338 / 26 = 13, then (13 + 1) / 2 = 7, which is 6.5 rounded up. Both
// results are at least 1, so that a failed measurement does not collapse the dialog to nothing.
void BaseUnits(HFONT font, int* x, int* y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static const char sample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32(dc, sample, 52, &size);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    *x = std::max<int>(1, (size.cx / 26 + 1) / 2);
    *y = std::max<int>(1, tm.tmHeight);
    // The font must be out of the context before the context goes, as it belongs to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
}

// For these messages the dialog procedure's return value is itself the answer; for others it just
// says whether the message was handled, and the answer is in DWLP_MSGRESULT.
bool IsSpecialResult(UINT message) {
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM ||
           message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_INITDIALOG ||
           message == 0x0037 /* WM_QUERYDRAGICON */;
}

// Shows the dialog and paints it (its controls' frames are painted after it).
void ShowDialog(HWND dialog) {
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
}

// Creates the window hidden, then its controls, then sends WM_INITDIALOG, and shows the dialog
// last, so that it does not appear half built. Returns null on failure, and also when the dialog
// procedure destroyed the dialog during initialisation.
HWND CreateDialogInternal(HINSTANCE instance, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param) {
    gui::RegisterStandardClasses();
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Owned by this function until it is stored in the window below. After that WM_NCDESTROY frees
    // it, and destroying the window is all the cleanup needed.
    auto* info = new DialogInfo;
    if ((t->style & DS_SETFONT) && t->fontFace != nullptr && t->fontFace[0] != '\0') {
        // Points become pixels at 96 per inch: 9 points give 12. The minus sign asks for that
        // character height rather than a cell height.
        info->font =
            CreateFont(-MulDivRound(t->pointSize, 96, 72), 0, 0, 0,
                       t->fontWeight != 0 ? t->fontWeight : FW_NORMAL, t->italic, FALSE, FALSE, t->charSet,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, t->fontFace);
        info->ownFont = info->font != nullptr;
    }
    if (info->font == nullptr) {
        info->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    BaseUnits(info->font, &info->baseX, &info->baseY);
    // With base units of 6 by 13, a button of 50 by 14 units becomes (300 + 2) / 4 = 75 by (182 +
    // 4) / 8 = 23 pixels.
    auto mapX = [&](int v) { return MulDivRound(v, info->baseX, 4); };
    auto mapY = [&](int v) { return MulDivRound(v, info->baseY, 8); };

    DWORD style = t->style;
    DWORD exStyle = t->exStyle;
    if (style & DS_MODALFRAME) {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    // A dialog used as a page inside another one has no caption of its own, and the extended style
    // lets CollectControls descend into it for the Tab order.
    if (style & DS_CONTROL) {
        exStyle |= WS_EX_CONTROLPARENT;
        style &= ~DWORD(WS_CAPTION | WS_SYSMENU);
    }
    const bool visible = (style & WS_VISIBLE) != 0;
    style &= ~DWORD(WS_VISIBLE);
    // Window size from the client size the template gives.
    const RECT probe{0, 0, 1000, 1000};
    // Finds the thickness of the frame by asking which client area a 1000 by 1000 window would
    // have. If that were 3, 29, 997, 997, the frame would add 6 to the width and 32 to the height.
    const RECT client = gui::DefaultClient(style, exStyle, probe);
    const int width = mapX(t->cx) + (client.left - probe.left) + (probe.right - client.right);
    const int height = mapY(t->cy) + (client.top - probe.top) + (probe.bottom - client.bottom);
    int x = mapX(t->x);
    int y = mapY(t->y);
    // A popup is placed in screen coordinates while the template counts from the parent's client
    // area; a child's position is relative to the parent already.
    if (!(style & WS_CHILD) && parent != nullptr) {
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        x += origin.x;
        y += origin.y;
    }
    // Centres over the parent's top-level window when the parent is visible, otherwise in the
    // monitor's work area. This replaces the position from the template.
    if ((style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT area;
        if (parent != nullptr && IsWindowVisible(parent)) {
            GetWindowRect(GetAncestor(parent, GA_ROOT), &area);
        } else {
            MONITORINFO mi{};
            mi.cbSize = sizeof mi;
            GetMonitorInfo(MonitorFromWindow(parent, MONITOR_DEFAULTTOPRIMARY), &mi);
            area = mi.rcWork;
        }
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
        if (!(style & WS_CHILD)) {
            MONITORINFO mi{};
            mi.cbSize = sizeof mi;
            GetMonitorInfo(MonitorFromWindow(parent, MONITOR_DEFAULTTOPRIMARY), &mi);
            // Keeps the dialog inside the work area. The lower bound is applied last, so one that
            // is too large still shows its top left corner, where the caption is.
            x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - width));
            y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - height));
        }
    }
    HWND dialog = CreateWindowEx(exStyle, t->className != nullptr ? t->className : WC_DIALOG,
                                 t->caption != nullptr ? t->caption : "", style, x, y, width, height, parent,
                                 nullptr, instance, reinterpret_cast<LPVOID>(param));
    if (dialog == nullptr) {
        if (info->ownFont) {
            DeleteObject(info->font);
        }
        delete info;
        return nullptr;
    }
    // Messages sent while the window was being created have been handled without info and without
    // a dialog procedure; from here on DefDlgProc has both.
    SetWindowLongPtr(dialog, kInfoSlot, reinterpret_cast<LONG_PTR>(info));
    SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    // Sent before any control exists, so a dialog procedure that handles WM_SETFONT cannot rely on
    // its controls yet.
    if (t->style & DS_SETFONT) {
        SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    }
    for (WORD i = 0; i < t->itemCount; ++i) {
        const DIALOGITEMTEMPLATE& item = t->items[i];
        // Dialogs have the 3-D look: a control's plain border becomes a sunken edge.
        const bool border = (item.style & WS_BORDER) != 0;
        HWND control = CreateWindowEx(
            item.exStyle | WS_EX_NOPARENTNOTIFY | (border ? WS_EX_CLIENTEDGE : 0), item.className,
            item.text != nullptr ? item.text : "", (item.style | WS_CHILD) & ~DWORD(WS_BORDER), mapX(item.x),
            mapY(item.y), mapX(item.cx), mapY(item.cy), dialog,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
        if (control == nullptr) {
            // Also takes down the controls made so far and frees the info.
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    }
    // The candidate for the first focus, which the dialog procedure receives in wParam.
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog)) {
        info = InfoOf(dialog);
        // Looked up again because the procedure may have hidden, disabled or added controls. The
        // focus is just noted here; WM_SETFOCUS hands it over when the dialog is activated.
        info->focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (info->focus != nullptr && (DlgCode(info->focus, nullptr) & DLGC_HASSETSEL)) {
            SendMessage(info->focus, EM_SETSEL, 0, -1);
        }
    } else if (IsWindow(dialog)) {
        // The dialog procedure placed the focus itself (or wants none): remember where it went.
        HWND focus = GetFocus();
        // A focus outside the dialog is not recorded, and WM_SETFOCUS then falls back to the first
        // tab stop.
        InfoOf(dialog)->focus = focus != nullptr && IsChild(dialog, focus) ? focus : nullptr;
    }
    if (!IsWindow(dialog)) {
        return nullptr;
    }
    if (visible) {
        ShowDialog(dialog);
    }
    return dialog;
}

} // namespace

namespace gui::controls {

std::vector<HWND> ChildrenInZOrder(HWND parent) {
    // Top first: the order of the dialog's tab stops.
    std::vector<HWND> out;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        out.push_back(child);
    }
    return out;
}

// A group runs from a control with WS_GROUP up to, but not including, the next such control. With
// A (group), B, C (group) and D, asking for B gives A and B. A control that is not listed under
// its direct parent forms a group of its own.
std::vector<HWND> DialogGroup(HWND control) {
    HWND parent = GetParent(control);
    std::vector<HWND> all = parent != nullptr ? Controls(parent) : std::vector<HWND>{};
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end()) {
        return {control};
    }
    auto start = it;
    while (start != all.begin() && !(StyleOf(*start) & WS_GROUP)) {
        --start;
    }
    auto end = it + 1;
    while (end != all.end() && !(StyleOf(*end) & WS_GROUP)) {
        ++end;
    }
    return std::vector<HWND>(start, end);
}

} // namespace gui::controls

namespace gui {
// Goes back to the window that was active before, unless that is the closing one or is no longer
// visible; then the owner takes over. Nothing happens when that window is null or gone.
void ActivateAfterModal(HWND activeBefore, HWND closing, HWND owner) {
    HWND back = activeBefore != nullptr && activeBefore != closing && IsWindowVisible(activeBefore)
                    ? activeBefore
                    : owner;
    if (back != nullptr && IsWindow(back)) {
        SetActiveWindow(back);
    }
}
} // namespace gui

HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return CreateDialogInternal(instance, dialogTemplate, parent, proc, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                               LPARAM param) {
    if (dialogTemplate == nullptr) {
        return -1;
    }
    // Works on a copy of the template, so that creation does not show the dialog: the owner is to
    // be disabled first. WS_CHILD goes as well, since a modal dialog is an owned top-level window.
    DLGTEMPLATE hidden = *dialogTemplate;
    hidden.style &= ~DWORD(WS_VISIBLE | WS_CHILD);
    HWND owner = gui::ModalOwner(parent);
    // Read before the dialog exists, because creating and showing it can change the active window.
    const HWND activeBefore = GetActiveWindow();
    HWND dialog = CreateDialogInternal(instance, &hidden, owner, proc, param);
    if (dialog == nullptr) {
        return -1;
    }
    // An owner that is disabled already, for instance by an outer modal dialog, must still be
    // disabled when this one ends.
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner) {
        EnableWindow(owner, FALSE);
    }
    DialogInfo* info = InfoOf(dialog);
    // The dialog procedure may call EndDialog during WM_INITDIALOG. The dialog is then not shown,
    // the loop below does not run, and the result is returned at once.
    if (!info->ended) {
        ShowDialog(dialog);
        // Covers the case where showing the dialog did not bring the focus into it; without this,
        // keys would go elsewhere.
        if (GetFocus() == nullptr || !IsChild(dialog, GetFocus())) {
            if (info->focus != nullptr) {
                SetFocus(info->focus);
            }
        }
    }
    bool quit = false;
    int quitCode = 0;
    // IsWindow has to come first: a handler may have destroyed the dialog, and its info goes with
    // it.
    while (IsWindow(dialog) && !InfoOf(dialog)->ended) {
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // WM_QUIT is meant for the program's outer loop. It is remembered here and posted
            // again once the dialog is cleaned up, so that loop ends too.
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Must be read before DestroyWindow frees the info. A dialog destroyed from within gives -1.
    INT_PTR result = IsWindow(dialog) ? InfoOf(dialog)->result : -1;
    // The owner is enabled before the dialog is hidden: a disabled window cannot take the
    // activation, which could otherwise pass to another program's window.
    if (disableOwner) {
        EnableWindow(owner, TRUE);
    }
    if (IsWindow(dialog)) {
        ShowWindow(dialog, SW_HIDE);
        gui::ActivateAfterModal(activeBefore, dialog, owner);
        DestroyWindow(dialog);
    }
    if (quit) {
        PostQuitMessage(quitCode);
    }
    return result;
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const DLGTEMPLATE* t = gui::FindDialogResource(instance, name);
    if (t == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateDialogIndirectParam(instance, t, parent, proc, param);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const DLGTEMPLATE* t = gui::FindDialogResource(instance, name);
    if (t == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    return DialogBoxIndirectParam(instance, t, parent, proc, param);
}

// Just records the result and returns, so the caller's code goes on with a live dialog. The modal
// loop does the hiding and destroying; a modeless dialog is not closed by this. When called twice,
// the later result counts.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogInfo* info = IsWindow(dialog) ? InfoOf(dialog) : nullptr;
    if (info == nullptr) {
        return FALSE;
    }
    info->ended = true;
    info->result = result;
    PostMessage(dialog, WM_NULL, 0, 0); // wakes the modal loop
    return TRUE;
}

// Offers each message to the dialog procedure first and does the standard handling when it returns
// 0.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Cleared so that a result left by an earlier message is not returned for this one.
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
    if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWLP_DLGPROC)); proc != nullptr) {
        const INT_PTR handled = proc(dialog, message, wParam, lParam);
        // The procedure may have destroyed the window, and its info with it, so nothing below may
        // run in that case.
        if (handled != 0 || !IsWindow(dialog)) {
            if (IsSpecialResult(message)) {
                return handled;
            }
            return IsWindow(dialog) ? GetWindowLongPtr(dialog, DWLP_MSGRESULT) : 0;
        }
    }
    DialogInfo* info = InfoOf(dialog);
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself, which gives the dialog procedure the chance to supply its own
        // background brush.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (brush == nullptr) {
            brush = GetSysColorBrush(COLOR_3DFACE);
        }
        RECT client;
        GetClientRect(dialog, &client);
        FillRect(dc, &client, brush);
        return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        // Edits and list boxes get the window colours; the other controls blend with the dialog's
        // face.
        const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_CLOSE:
        // Closing turns into a Cancel command, and the dialog procedure decides what follows. It
        // is sent even when there is no Cancel button, with a null handle.
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_SETFOCUS:
        if (info != nullptr) {
            // The remembered control may have been destroyed meanwhile; the first tab stop then
            // takes the focus.
            HWND target = info->focus != nullptr && IsWindow(info->focus) && IsChild(dialog, info->focus)
                              ? info->focus
                              : GetNextDlgTabItem(dialog, nullptr, FALSE);
            if (target != nullptr) {
                SetFocus(target);
            }
        }
        return 0;
    case WM_ACTIVATE:
        if (info != nullptr) {
            // Losing activation stores the focused control, and gaining it sends WM_SETFOCUS,
            // which puts the focus back there.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(dialog, focus)) {
                    info->focus = focus;
                }
            } else {
                SendMessage(dialog, WM_SETFOCUS, 0, 0);
            }
        }
        return 0;
    case WM_SHOWWINDOW:
        // Hiding takes the focus away, so the control is noted while it still has it.
        if (info != nullptr && !wParam) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(dialog, focus)) {
                info->focus = focus;
            }
        }
        return DefWindowProc(dialog, message, wParam, lParam);
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means that wParam is the control itself; otherwise wParam
        // is the direction, nonzero for backwards.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        DialogSetFocus(dialog, target);
        return 0;
    }
    case DM_GETDEFID:
        if (info == nullptr || info->ended) {
            return 0;
        }
        if (info->defId != 0) {
            // The marker in the high word lets the asker tell a real id from an empty answer of 0.
            return MAKELONG(info->defId, DC_HASDEFID);
        }
        if (HWND button = FindDefaultButton(dialog)) {
            return MAKELONG(GetDlgCtrlID(button), DC_HASDEFID);
        }
        return 0;
    case DM_SETDEFID:
        if (info != nullptr) {
            // The old button loses the default look before the id changes, as it is found through
            // that id. An id without a control is accepted and stored all the same.
            if (HWND old = GetDlgItem(dialog, info->defId)) {
                SetButtonDefault(old, false);
            }
            info->defId = int(wParam);
            if (HWND button = GetDlgItem(dialog, int(wParam))) {
                SetButtonDefault(button, true);
            }
        }
        return TRUE;
    case WM_SETFONT:
        if (info != nullptr) {
            info->font = reinterpret_cast<HFONT>(wParam);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(info != nullptr ? info->font : nullptr);
    case WM_NCDESTROY:
        if (info != nullptr) {
            if (info->ownFont) {
                DeleteObject(info->font);
            }
            delete info;
            // The window can still get messages after this, and they must find null instead of the
            // freed info.
            SetWindowLongPtr(dialog, kInfoSlot, 0);
        }
        return DefWindowProc(dialog, message, wParam, lParam);
    case WM_COMMAND:
    case WM_INITDIALOG:
        // An unhandled WM_INITDIALOG thus gives 0, and CreateDialogInternal leaves the focus where
        // it is.
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// TRUE means that the message has been dealt with, by a dialog key or by dispatching it here, so
// the caller must not dispatch it again. FALSE is for messages that belong to other windows.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
    if (msg == nullptr || dialog == nullptr || !IsWindow(dialog) ||
        (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) {
        return FALSE;
    }
    // Tab, Enter and Esc have the same codes as keys and as characters. The key press acts, and
    // the character that follows is swallowed, so that it does not reach the control.
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
        const UINT code = DlgCode(msg->hwnd, msg);
        const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
        const bool keydown = msg->message == WM_KEYDOWN;
        switch (msg->wParam) {
        case VK_TAB:
            if (!wantsAll && !(code & DLGC_WANTTAB)) {
                if (keydown) {
                    const bool back = GetKeyState(VK_SHIFT) < 0;
                    DialogSetFocus(dialog, GetNextDlgTabItem(dialog, GetFocus(), back));
                }
                return TRUE;
            }
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            // The key test matters here: the arrow codes 0x25 to 0x28 are the characters %, &, '
            // and ( in WM_CHAR, which have to reach the control.
            if (keydown && !wantsAll && !(code & DLGC_WANTARROWS)) {
                const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
                if (next != nullptr && next != GetFocus()) {
                    DialogSetFocus(dialog, next);
                    const UINT nextCode = DlgCode(next, nullptr);
                    // Arrow keys select automatic radio buttons as they pass, so the check mark
                    // follows the focus.
                    if ((nextCode & DLGC_RADIOBUTTON) &&
                        (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                        SendMessage(next, BM_CLICK, 0, 0);
                    }
                }
                return TRUE;
            }
            break;
        case VK_RETURN:
            if (!wantsAll) {
                if (keydown) {
                    HWND focus = GetFocus();
                    // A focused push button is pressed by Enter even when another button is the
                    // dialog's default.
                    if (focus != nullptr && IsChild(dialog, focus) &&
                        (DlgCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                        IsWindowEnabled(focus)) {
                        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                                    reinterpret_cast<LPARAM>(focus));
                    } else {
                        const DWORD def = DWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
                        const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                        HWND button = GetDlgItem(dialog, id);
                        // A disabled default button makes Enter do nothing, while an id without a
                        // control still sends its command, with a null handle.
                        if (button == nullptr || IsWindowEnabled(button)) {
                            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                        reinterpret_cast<LPARAM>(button));
                        }
                    }
                }
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if (!wantsAll) {
                if (keydown) {
                    HWND cancel = GetDlgItem(dialog, IDCANCEL);
                    // Esc works in dialogs without a Cancel button too; a disabled one blocks it.
                    if (cancel == nullptr || IsWindowEnabled(cancel)) {
                        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(cancel));
                    }
                }
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// Searches in Tab order with wrap-around. Returns null for a dialog without controls, and
// `control` itself, which may be null, when no tab stop is usable.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> all = Controls(dialog);
    if (all.empty()) {
        return nullptr;
    }
    const int n = int(all.size());
    int start = int(FindControl(all, control) - all.begin());
    if (start == n) {
        // Chosen so that the first step lands on an end: with 4 controls, forwards goes from 3 to
        // 0 and backwards from 0 to 3.
        start = previous ? 0 : n - 1; // no current control: begin at the ends
    }
    // Runs through n steps, so the starting control is tried last and found again if it is the
    // only stop.
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: start 0, one
        // step back among 4 gives (-1 + 4) % 4 = 3.
        const int i = ((start + (previous ? -step : step)) % n + n) % n;
        if ((StyleOf(all[size_t(i)]) & WS_TABSTOP) && Usable(all[size_t(i)])) {
            return all[size_t(i)];
        }
    }
    return control;
}

// Moves among the usable controls of one group, whether or not they are tab stops. Without a
// starting control inside the dialog it falls back to the Tab order.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (control == nullptr || !IsChild(dialog, control)) {
        return GetNextDlgTabItem(dialog, nullptr, previous);
    }
    const std::vector<HWND> all = Controls(dialog);
    if (auto it = FindControl(all, control); it != all.end()) {
        // The focus may sit in a control's inner window, while the group is made of the dialog's
        // own controls.
        control = *it;
    }
    const std::vector<HWND> group = DialogGroup(control);
    const int n = int(group.size());
    const int start = int(std::find(group.begin(), group.end(), control) - group.begin());
    // Stops short of n steps, so the starting control is not tested; it is returned when no other
    // control is usable.
    for (int step = 1; step < n; ++step) {
        const int i = ((start + (previous ? -step : step)) % n + n) % n;
        if (Usable(group[size_t(i)])) {
            return group[size_t(i)];
        }
    }
    return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogInfo* info = IsWindow(dialog) ? InfoOf(dialog) : nullptr;
    if (info == nullptr || rect == nullptr) {
        return FALSE;
    }
    // Each edge is mapped as a position, so a width can differ by a pixel from the same width
    // mapped alone. With baseX 6, left 1 and right 2 become 2 and 3, whereas a width of 1 unit
    // maps to 2.
    rect->left = MulDivRound(rect->left, info->baseX, 4);
    rect->right = MulDivRound(rect->right, info->baseX, 4);
    rect->top = MulDivRound(rect->top, info->baseY, 8);
    rect->bottom = MulDivRound(rect->bottom, info->baseY, 8);
    return TRUE;
}

// These are the units of the system font; MapDialogRect uses those of the dialog's own font.
LONG GetDialogBaseUnits() {
    int x = 0;
    int y = 0;
    BaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &x, &y);
    return MAKELONG(x, y);
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR text, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // Leaves an empty string rather than an untouched buffer when there is no such control.
        if (text != nullptr && size > 0) {
            text[0] = '\0';
        }
        return 0;
    }
    return UINT(GetWindowText(item, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // Room enough for the longest text, -2147483648, which takes 12 bytes with its terminator.
    char text[16];
    if (isSigned) {
        std::snprintf(text, sizeof text, "%d", int(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemText(dialog, id, text);
}

// Accepts digits with spaces around them, and a leading sign when isSigned is set. Failure returns
// 0, which is a valid number too, so just `translated` tells the two apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    // Cleared first, so that the early returns below all report failure.
    if (translated != nullptr) {
        *translated = FALSE;
    }
    char text[64];
    if (GetDlgItemText(dialog, id, text, sizeof text) == 0) {
        return 0;
    }
    const char* p = text;
    while (*p == ' ') {
        ++p;
    }
    bool negative = false;
    if (isSigned && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return 0;
    }
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + uint64_t(*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however many digits
        // follow. The signed limit is 2147483648, because -2147483648 is valid.
        if (value > (isSigned ? uint64_t(0x80000000u) : uint64_t(0xFFFFFFFFu))) {
            return 0; // out of range: not translated
        }
        ++p;
    }
    while (*p == ' ') {
        ++p;
    }
    // Rejects trailing text, and a positive 2147483648, which the digit loop let through for the
    // sake of its negative.
    if (*p != '\0' || (isSigned && !negative && value > 0x7FFFFFFF)) {
        return 0;
    }
    if (translated != nullptr) {
        *translated = TRUE;
    }
    // A negative number comes back as its 32-bit pattern: -5 gives 0xFFFFFFFB, which the caller
    // casts to int.
    return negative ? UINT(-int64_t(value)) : UINT(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        return FALSE;
    }
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? UINT(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // Ids in the range without a control are skipped. A checkId outside the range leaves all of
    // these buttons unchecked.
    for (int id = firstId; id <= lastId; ++id) {
        if (HWND item = GetDlgItem(dialog, id)) {
            SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL MessageBeep(UINT) {
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// Message box

namespace {

// Lives on the stack of MessageBox, which does not return before the dialog is gone, so the dialog
// may keep a plain pointer to it. The text is not copied.
struct MessageBoxData {
    const char* text;
    UINT type;
    std::vector<int> buttons;
};

constexpr int kIconId = 0xFFF0;
constexpr int kTextId = 0xFFFF;

const char* ButtonText(int id) {
    switch (id) {
    case IDOK:
        return BuiltInText(BuiltIn::Ok);
    case IDCANCEL:
        return BuiltInText(BuiltIn::Cancel);
    case IDABORT:
        return BuiltInText(BuiltIn::Abort);
    case IDRETRY:
        return BuiltInText(BuiltIn::Retry);
    case IDIGNORE:
        return BuiltInText(BuiltIn::Ignore);
    case IDYES:
        return BuiltInText(BuiltIn::Yes);
    case IDNO:
        return BuiltInText(BuiltIn::No);
    default:
        return "";
    }
}

// The order is that of the buttons from left to right, and the default button is chosen by its
// index in it. A type not listed here gets a lone OK.
std::vector<int> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

// Draws a coloured disc with a white letter, or a yellow triangle with a black mark for the
// exclamation icon. Icon values without a branch of their own get the blue "i".
void DrawMessageIcon(HDC dc, RECT r, UINT icon) {
    COLORREF fill = RGB(0x1E, 0x5A, 0xC8);
    const char* mark = "i";
    if (icon == MB_ICONHAND) {
        fill = RGB(0xD0, 0x20, 0x20);
        mark = "X";
    } else if (icon == MB_ICONQUESTION) {
        mark = "?";
    } else if (icon == MB_ICONEXCLAMATION) {
        fill = RGB(0xF0, 0xC0, 0x10);
        mark = "!";
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, icon == MB_ICONEXCLAMATION ? RGB(0x80, 0x60, 0) : fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (icon == MB_ICONEXCLAMATION) {
        const POINT triangle[3] = {
            {(r.left + r.right) / 2, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left, r.bottom - 2}};
        Polygon(dc, triangle, 3);
    } else {
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
    }
    // Brush and pen must be out of the context before they are deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, icon == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
    RECT text = r;
    // A triangle has its room at the bottom, so the mark is moved down from the middle.
    if (icon == MB_ICONEXCLAMATION) {
        text.top += 6;
    }
    DrawText(dc, mark, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores it, so the handlers for drawing and commands test it.
    auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        data = reinterpret_cast<MessageBoxData*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        HFONT font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
        if (font == nullptr) {
            font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        }
        // Lay out in pixels: icon, text beside it, buttons centred below.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        RECT text{0, 0, 420, 0};
        // Draws nothing: it wraps the text at 420 pixels and sets the rectangle to the size
        // needed, on which the rest of the layout depends.
        DrawText(dc, data->text, -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        DeleteDC(dc);
        const int margin = 12;
        const UINT icon = data->type & MB_ICONMASK;
        const int iconSize = icon != 0 ? 32 : 0;
        const int textLeft = margin + (icon != 0 ? iconSize + margin : 0);
        // Text lower than the icon is centred beside it: 13 pixels of text next to a 32-pixel icon
        // start at 12 + 19 / 2 = 21. Taller text starts at the margin.
        const int top = margin + std::max(0, (iconSize - (text.bottom - text.top)) / 2);
        const int bodyHeight = std::max<int>(iconSize, text.bottom - text.top);
        const int buttonWidth = 75;
        const int buttonHeight = 23;
        const int gap = 6;
        // Three buttons take 3 * 75 + 2 * 6 = 237 pixels, so such a box has a client area at least
        // 261 wide.
        const int buttonsWidth =
            int(data->buttons.size()) * buttonWidth + int(data->buttons.size() - 1) * gap;
        const int clientWidth =
            std::max(textLeft + (text.right - text.left) + margin, buttonsWidth + 2 * margin);
        const int buttonsTop = margin + bodyHeight + margin + 4;
        const int clientHeight = buttonsTop + buttonHeight + margin;
        if (icon != 0) {
            HWND iconWindow = CreateWindowEx(
                0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, margin, margin, iconSize, iconSize,
                dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIconId)), nullptr, nullptr);
            (void)iconWindow;
        }
        HWND label =
            CreateWindowEx(0, WC_STATIC, data->text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, textLeft, top,
                           text.right - text.left + 2, text.bottom - text.top, dialog,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTextId)), nullptr, nullptr);
        SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // MB_DEFBUTTON2 is 0x100 and gives index 1. A number beyond the last button is cut to the
        // last one, so MB_DEFBUTTON3 in a Yes/No box picks No.
        const size_t defIndex = std::min<size_t>((data->type & MB_DEFMASK) >> 8, data->buttons.size() - 1);
        int x = (clientWidth - buttonsWidth) / 2;
        HWND defButton = nullptr;
        for (size_t i = 0; i < data->buttons.size(); ++i) {
            const int id = data->buttons[i];
            HWND button =
                CreateWindowEx(0, WC_BUTTON, ButtonText(id),
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                                   (i == defIndex ? BS_DEFPUSHBUTTON : 0),
                               x, buttonsTop, buttonWidth, buttonHeight, dialog,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
            SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            if (i == defIndex) {
                defButton = button;
            }
            x += buttonWidth + gap;
        }
        // Enter asks the dialog for this id when the focus is not on a button.
        SendMessage(dialog, DM_SETDEFID, WPARAM(data->buttons[defIndex]), 0);
        RECT window;
        RECT client;
        GetWindowRect(dialog, &window);
        GetClientRect(dialog, &client);
        // The client rectangle starts at 0, so window size minus its right and bottom edges is the
        // frame, to which the wanted client size is added. The size given in the template is
        // replaced here.
        const int width = (window.right - window.left) - client.right + clientWidth;
        const int height = (window.bottom - window.top) - client.bottom + clientHeight;
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfo(MonitorFromWindow(GetWindow(dialog, GW_OWNER), MONITOR_DEFAULTTOPRIMARY), &mi);
        RECT area = mi.rcWork;
        // Centres over the owner when it can be seen, otherwise in the work area of the monitor.
        if (HWND owner = GetWindow(dialog, GW_OWNER); owner != nullptr && IsWindowVisible(owner)) {
            GetWindowRect(owner, &area);
        }
        SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetFocus(defButton);
        // Tells the dialog manager that the focus has been placed; CreateDialogInternal then
        // remembers the default button as the one to return to.
        return FALSE;
    }
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == UINT(kIconId) && data != nullptr) {
            DrawMessageIcon(dis->hDC, dis->rcItem, data->type & MB_ICONMASK);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND: {
        if (data == nullptr || HIWORD(wParam) != BN_CLICKED) {
            return FALSE;
        }
        int id = LOWORD(wParam);
        const bool hasButton =
            std::find(data->buttons.begin(), data->buttons.end(), id) != data->buttons.end();
        if (id == IDCANCEL && !hasButton) {
            // Esc or the close box: a lone OK button answers; boxes without Cancel ignore it.
            if (data->buttons.size() == 1) {
                id = data->buttons[0];
            } else {
                return TRUE;
            }
        } else if (!hasButton) {
            return FALSE;
        }
        // The button's id becomes the return value of MessageBox.
        EndDialog(dialog, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxData data{text != nullptr ? text : "", type, ButtonsOf(type)};
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
    // Provisional: the box measures its text and takes its final size during WM_INITDIALOG.
    t.cx = 100;
    t.cy = 40;
    t.caption = caption != nullptr ? caption : BuiltInText(BuiltIn::Error);
    const INT_PTR result =
        DialogBoxIndirectParam(nullptr, &t, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&data));
    return int(result);
}
