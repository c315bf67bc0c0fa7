// Combo boxes: a drop-down list (CBS_DROPDOWNLIST) or an edit with a drop-down list (CBS_DROPDOWN,
// CBS_SIMPLE). The list is a pop-up "ComboLBox" window shown under the box.
#include "control.h"

#include <algorithm>

namespace gui::controls {
namespace {

// A combo box built from the box window, a pop-up list and, except for CBS_DROPDOWNLIST, a child
// edit. The list holds the items and the selection; most CB_ messages are passed to it or read
// from it, and ShowSelection copies its choice into the edit or repaints the field. Drop and
// RollUp are the pair that opens and closes the list, keeping dropped, the mouse capture and the
// parent's notifications in step. WM_CREATE has to make the list first, since later handlers send
// to it unchecked.
constexpr int kEditId = 1001;

struct Combo : ControlState {
    HWND list = nullptr;
    // Null for CBS_DROPDOWNLIST, and the handlers use that to tell whether the box paints its own
    // text and holds the focus itself.
    HWND edit = nullptr;
    bool dropped = false;
    // True while the focus is in the box or in its edit.
    bool focused = false;
    bool buttonDown = false;
    // Set around changes the box makes to the edit itself, so that EN_CHANGE and EN_UPDATE are not
    // passed on as if the user had typed.
    bool updatingEdit = false;
    // Height of the box and the open list together, taken from the height given at creation.
    int droppedHeight = 100;
    // Least width of the open list; at 0 it is as wide as the box.
    int droppedWidth = 0;
    // Zero or less means not measured yet; FieldHeight fills it in on demand.
    int fieldHeight = 0;
    // Selection when the list opened, put back by Escape or a press elsewhere; -1 stands for no
    // selection, and sending that to the list clears it again.
    int selectionAtDrop = -1;
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
// The kind is a number in the low two bits, not separate flags, so it has to be compared as a
// whole: CBS_DROPDOWNLIST is 3, which contains the bits of the other two.
UINT Kind(HWND hwnd) {
    return StyleOf(hwnd) & 3u;
}
bool OwnerDraw(HWND hwnd) {
    return (StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

// Measures the font once and keeps the result. WM_SETFONT resets it to 0 to force a new
// measurement, while CB_SETITEMHEIGHT stores a height of its own.
int FieldHeight(HWND hwnd, Combo* c) {
    if (c->fieldHeight <= 0) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        c->fieldHeight = LineHeight(dc) + 2;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    return c->fieldHeight;
}

// The 6 pixels are a 2-pixel edge and a 1-pixel margin, above and below. With a 13-pixel line the
// field is 15 and the closed box 21, which leaves the edit exactly 15 in LayoutChildren.
int ClosedHeight(HWND hwnd, Combo* c) {
    return FieldHeight(hwnd, c) + 6;
}

// Sits inside the 2-pixel sunken edge and is as wide as a scroll bar. In a 100 by 21 box with a
// 17-pixel scroll bar it spans 81 to 98, and the field takes 2 to 81.
RECT ButtonRect(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{client.right - 2 - width, client.top + 2, client.right - 2, client.bottom - 2};
}

RECT FieldRect(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT button = ButtonRect(hwnd);
    return RECT{client.left + 2, client.top + 2, button.left, client.bottom - 2};
}

void LayoutChildren(HWND hwnd, Combo* c) {
    if (c->edit != nullptr) {
        const RECT f = FieldRect(hwnd);
        MoveWindow(c->edit, f.left + 1, f.top + 1, f.right - f.left - 2, f.bottom - f.top - 2, TRUE);
    }
}

int CurSel(const Combo* c) {
    return int(SendMessage(c->list, LB_GETCURSEL, 0, 0));
}

std::string ItemText(const Combo* c, int i) {
    const LRESULT len = SendMessage(c->list, LB_GETTEXTLEN, WPARAM(i), 0);
    // An index out of range, including -1, gives an empty string.
    if (len == LB_ERR) {
        return {};
    }
    // One character more than the length, because LB_GETTEXT also writes the terminating null; the
    // resize then drops it.
    std::string text(size_t(len) + 1, '\0');
    SendMessage(c->list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(len));
    return text;
}

// The edit shows the selected item; the box's own text is set without edit notifications.
void ShowSelection(HWND hwnd, Combo* c) {
    const int sel = CurSel(c);
    // Owner-drawn items without CBS_HASSTRINGS have no text to show, so the edit is left as it is.
    if (c->edit != nullptr && !(OwnerDraw(hwnd) && !(StyleOf(hwnd) & CBS_HASSTRINGS))) {
        c->updatingEdit = true;
        SetWindowText(c->edit, sel >= 0 ? ItemText(c, sel).c_str() : "");
        SendMessage(c->edit, EM_SETSEL, 0, -1);
        c->updatingEdit = false;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Drop(HWND hwnd, Combo* c) {
    if (c->dropped || Kind(hwnd) == CBS_SIMPLE) {
        return;
    }
    // Sent before the items are counted, so a parent may fill the list in its handler and the
    // height below still fits. The handler may also destroy the box, hence the check after it.
    NotifyCommand(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd)) {
        return;
    }
    RECT box;
    GetWindowRect(hwnd, &box);
    const int count = int(SendMessage(c->list, LB_GETCOUNT, 0, 0));
    const int itemHeight = int(SendMessage(c->list, LB_GETITEMHEIGHT, 0, 0));
    // The list gets what the full height leaves under the box, at least one row. With a full
    // height of 100, a box of 21 and 13-pixel rows that is 79; three items reduce it to 3 * 13 + 2
    // = 41, and an empty list keeps one row.
    int height = std::max(itemHeight + 2, c->droppedHeight - (box.bottom - box.top));
    if (!(StyleOf(hwnd) & CBS_NOINTEGRALHEIGHT)) {
        height = std::min(height, std::max(1, count) * itemHeight + 2);
    }
    const int width = std::max<int>(c->droppedWidth, box.right - box.left);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    int top = box.bottom;
    // Opens upwards only if the whole list fits above; when it fits on neither side it stays
    // below.
    if (top + height > mi.rcMonitor.bottom && box.top - height >= mi.rcMonitor.top) {
        top = box.top - height; // no room below: open upwards
    }
    c->selectionAtDrop = CurSel(c);
    // Shown without activation, so the focus stays where it is; losing it would roll the list up
    // again.
    SetWindowPos(c->list, HWND_TOPMOST, box.left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessage(c->list, LB_SETTOPINDEX, WPARAM(std::max(0, c->selectionAtDrop)), 0);
    c->dropped = true;
    // With the capture on the list, presses outside it reach the list as well, which is how a
    // click elsewhere can close it.
    SetCapture(c->list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the list. ok: the shown item is taken (CBN_SELENDOK), otherwise CBN_SELENDCANCEL.
void RollUp(HWND hwnd, Combo* c, bool ok) {
    if (!c->dropped) {
        return;
    }
    // Cleared before the parent is told, so a nested call from a handler, or from a loss of focus,
    // returns at once. The list's selection is not touched here: Escape and a press elsewhere
    // restore it before they call.
    c->dropped = false;
    c->buttonDown = false;
    NotifyCommand(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(hwnd)) {
        return;
    }
    // Released only if the list still holds it, so a capture taken by another window in the
    // meantime is left alone.
    if (GetCapture() == c->list) {
        ReleaseCapture();
    }
    ShowWindow(c->list, SW_HIDE);
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyCommand(hwnd, CBN_CLOSEUP);
}

void Paint(HWND hwnd, Combo* c, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH face = ControlColors(hwnd, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC, dc);
    FillRect(dc, &client, Kind(hwnd) == CBS_DROPDOWNLIST ? face : GetSysColorBrush(COLOR_WINDOW));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    RECT button = ButtonRect(hwnd);
    DrawFrameControl(dc, &button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (c->buttonDown ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    // Only the edge and the drop button are drawn for kinds with an edit.
    if (Kind(hwnd) != CBS_DROPDOWNLIST) {
        return; // the edit shows the text
    }
    RECT field = FieldRect(hwnd);
    const int sel = CurSel(c);
    // The field is not highlighted while the list is open.
    const bool highlight = c->focused && !c->dropped;
    if (OwnerDraw(hwnd)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        // With nothing selected the parent receives itemID as -1 converted to unsigned, and
        // itemData 0.
        dis.itemID = UINT(sel);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = field;
        dis.itemData = sel >= 0 ? ULONG_PTR(SendMessage(c->list, LB_GETITEMDATA, WPARAM(sel), 0)) : 0;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    if (highlight) {
        RECT hl = field;
        InflateRect(&hl, -1, -1);
        FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        DrawFocusRect(dc, &hl);
    } else if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    if (sel >= 0) {
        const std::string text = ItemText(c, sel);
        RECT r{field.left + 2, field.top, field.right - 2, field.bottom};
        DrawText(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
}

// Selection change by the keyboard while closed.
void Step(HWND hwnd, Combo* c, int delta, bool toEnd) {
    const int count = int(SendMessage(c->list, LB_GETCOUNT, 0, 0));
    if (count == 0) {
        return;
    }
    const int sel = CurSel(c);
    // With toEnd only the sign of delta matters. Otherwise the first key press with no selection
    // picks item 0, and later steps stop at the ends: from item 3 of 5, a step of 8 gives 4.
    int next = toEnd ? (delta < 0 ? 0 : count - 1) : (sel < 0 ? 0 : std::clamp(sel + delta, 0, count - 1));
    if (next == sel) {
        return;
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the field is refreshed and the parent told by hand.
    // A step that ends on the same item returned earlier and reports nothing.
    SendMessage(c->list, LB_SETCURSEL, WPARAM(next), 0);
    ShowSelection(hwnd, c);
    NotifyCommand(hwnd, CBN_SELCHANGE);
}

// Returns true when the key is used up; otherwise the callers hand it to DefWindowProc. alt is
// true for WM_SYSKEYDOWN.
bool OnKey(HWND hwnd, Combo* c, UINT vk, bool alt) {
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (c->dropped) {
            RollUp(hwnd, c, true);
        } else {
            Drop(hwnd, c);
        }
        return true;
    }
    if (c->dropped) {
        switch (vk) {
        case VK_RETURN:
            RollUp(hwnd, c, true);
            return true;
        case VK_ESCAPE:
            // Escape puts back the selection from before the drop and refreshes the field before
            // closing as a cancel.
            SendMessage(c->list, LB_SETCURSEL, WPARAM(c->selectionAtDrop), 0);
            ShowSelection(hwnd, c);
            RollUp(hwnd, c, false);
            return true;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            // The list moves its own selection, and the change comes back through WM_COMMAND as
            // LBN_SELCHANGE.
            SendMessage(c->list, WM_KEYDOWN, vk, 0);
            return true;
        default:
            return false;
        }
    }
    switch (vk) {
    case VK_UP:
        Step(hwnd, c, -1, false);
        return true;
    case VK_DOWN:
        Step(hwnd, c, 1, false);
        return true;
    case VK_PRIOR:
        Step(hwnd, c, -8, false);
        return true;
    case VK_NEXT:
        Step(hwnd, c, 8, false);
        return true;
    case VK_HOME:
        // With an edit, Home and End are not taken by the box; without one they jump to the first
        // and last item.
        if (Kind(hwnd) == CBS_DROPDOWNLIST) {
            Step(hwnd, c, -1, true);
            return true;
        }
        return false;
    case VK_END:
        if (Kind(hwnd) == CBS_DROPDOWNLIST) {
            Step(hwnd, c, 1, true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Maps the messages whose parameters and result mean the same to the list. Zero marks a message
// that ComboBoxProc has to handle itself.
UINT ListMessage(UINT message) {
    switch (message) {
    case CB_ADDSTRING:
        return LB_ADDSTRING;
    case CB_INSERTSTRING:
        return LB_INSERTSTRING;
    case CB_DELETESTRING:
        return LB_DELETESTRING;
    case CB_GETCOUNT:
        return LB_GETCOUNT;
    case CB_GETLBTEXT:
        return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
        return LB_GETTEXTLEN;
    case CB_FINDSTRING:
        return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
        return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
        return LB_GETITEMDATA;
    case CB_SETITEMDATA:
        return LB_SETITEMDATA;
    case CB_GETCURSEL:
        return LB_GETCURSEL;
    default:
        return 0;
    }
}

} // namespace

// Claims Return and Escape only while the list is open, leaving them to the dialog otherwise. With
// alt held it claims any key. Gives false for a window without combo state.
bool ComboWantsKey(HWND combo, UINT vk, bool alt) {
    auto* c = StateOf<Combo>(combo);
    if (c == nullptr) {
        return false;
    }
    return vk == VK_F4 || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || alt ||
           (c->dropped && (vk == VK_RETURN || vk == VK_ESCAPE));
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Combo* c = nullptr;
    LRESULT result = 0;
    // WM_SETFONT and WM_GETFONT are handled below, because the font must also reach the edit and
    // the list and changes the box's height. WS_CLIPCHILDREN keeps the fills in Paint off the
    // edit.
    if (ControlPrologue(hwnd, message, wParam, lParam, c, &result,
                        Prologue{.fonts = false, .addStyle = WS_CLIPCHILDREN})) {
        return result;
    }
    if (const UINT lb = ListMessage(message); lb != 0) {
        const LRESULT r = SendMessage(c->list, lb, wParam, lParam);
        // Adding or deleting an item can affect what the closed field shows, so the box is
        // repainted.
        if (message == CB_DELETESTRING || message == CB_ADDSTRING || message == CB_INSERTSTRING) {
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return r;
    }
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        const DWORD style = DWORD(cs->style);
        // The creation height covers the open list too. For example, a box created 100 high keeps
        // 100 here and is then shrunk to its closed height, unless it is CBS_SIMPLE.
        c->droppedHeight = cs->cy;
        // LBS_NOINTEGRALHEIGHT stops the list from rounding its height, since Drop works that out
        // itself.
        DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        if (style & CBS_SORT) {
            listStyle |= LBS_SORT;
        }
        if (style & CBS_OWNERDRAWFIXED) {
            listStyle |= LBS_OWNERDRAWFIXED;
        }
        if (style & CBS_OWNERDRAWVARIABLE) {
            listStyle |= LBS_OWNERDRAWVARIABLE;
        }
        if (style & CBS_HASSTRINGS) {
            listStyle |= LBS_HASSTRINGS;
        }
        // The box is the owner of the pop-up and is also passed as its creation parameter.
        c->list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kComboListClass, "",
                                 listStyle, 0, 0, std::max(cs->cx, 10), std::max(cs->cy, 10), hwnd, nullptr,
                                 nullptr, hwnd);
        if (c->list == nullptr) {
            // Returning -1 from WM_CREATE makes the creation of the box fail.
            return -1;
        }
        if ((style & 3u) != CBS_DROPDOWNLIST) {
            c->edit =
                CreateWindowEx(0, WC_EDIT, cs->lpszName != nullptr ? cs->lpszName : "",
                               WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                                   ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
                                   ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0),
                               0, 0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)),
                               nullptr, nullptr);
        }
        if ((style & 3u) != CBS_SIMPLE) {
            SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, ClosedHeight(hwnd, c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayoutChildren(hwnd, c);
        return 0;
    }
    case WM_DESTROY:
        // The list is a pop-up and not a child, unlike the edit, so the box destroys it
        // explicitly.
        if (c->list != nullptr) {
            DestroyWindow(c->list);
            c->list = nullptr;
        }
        return 0;
    case WM_NCCALCSIZE:
        // The box draws its own edge; WS_VSCROLL and borders belong to the list.
        return 0;
    case WM_SIZE:
        LayoutChildren(hwnd, c);
        return 0;
    case WM_SETFONT:
        c->font = reinterpret_cast<HFONT>(wParam);
        // Drops the cached height so that ClosedHeight measures the new font; a field height set
        // by CB_SETITEMHEIGHT is lost with it.
        c->fieldHeight = 0;
        if (c->edit != nullptr) {
            SendMessage(c->edit, WM_SETFONT, wParam, lParam);
        }
        SendMessage(c->list, WM_SETFONT, wParam, lParam);
        if (Kind(hwnd) != CBS_SIMPLE) {
            RECT r;
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, ClosedHeight(hwnd, c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayoutChildren(hwnd, c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c->font);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // While the list is open, Return and Escape must come here to close it; otherwise the
        // dialog would take them as its default and cancel buttons.
        if (c->dropped && msg != nullptr && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            code |= DLGC_WANTMESSAGE;
        }
        return code;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, c, dc); });
    case WM_ENABLE:
        if (c->edit != nullptr) {
            EnableWindow(c->edit, BOOL(wParam));
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        if (c->edit != nullptr) {
            SetFocus(c->edit); // the edit reports the focus through the box
            return 0;
        }
        c->focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyCommand(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // With an edit, the box loses the focus merely by passing it on to the edit, so nothing is
        // closed or reported here; EN_KILLFOCUS does that instead.
        if (c->edit == nullptr) {
            c->focused = false;
            RollUp(hwnd, c, false);
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyCommand(hwnd, CBN_KILLFOCUS);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT button = ButtonRect(hwnd);
        // The focus may already be in the edit, and setting it again would only repeat the
        // notifications.
        if (GetFocus() != (c->edit != nullptr ? c->edit : hwnd)) {
            SetFocus(hwnd);
        }
        // Without an edit the whole box opens the list; with one only the button does.
        if (Kind(hwnd) == CBS_DROPDOWNLIST || PtInRect(&button, p)) {
            c->buttonDown = true;
            Drop(hwnd, c);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (!OnKey(hwnd, c, UINT(wParam), false)) {
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (!OnKey(hwnd, c, UINT(wParam), true)) {
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_CHAR:
        if (Kind(hwnd) == CBS_DROPDOWNLIST && wParam >= 0x20) {
            // The list looks up the typed character. Comparing the selection before and after
            // means that a character which finds nothing new reports nothing.
            const int before = CurSel(c);
            SendMessage(c->list, WM_CHAR, wParam, lParam);
            if (CurSel(c) != before) {
                ShowSelection(hwnd, c);
                NotifyCommand(hwnd, CBN_SELCHANGE);
            }
        }
        return 0;
    case kComboListOutside: // a press outside the dropped list
    {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The position arrives in the list's client coordinates and is converted to the box's.
        MapWindowPoints(c->list, hwnd, &p, 1);
        RECT client;
        GetClientRect(hwnd, &client);
        // A press on the box itself closes the list keeping the selection; elsewhere it cancels.
        const bool onBox = PtInRect(&client, p) != FALSE;
        if (!onBox) {
            SendMessage(c->list, LB_SETCURSEL, WPARAM(c->selectionAtDrop), 0);
        }
        RollUp(hwnd, c, onBox);
        return 0;
    }
    case WM_COMMAND: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        const UINT code = HIWORD(wParam);
        if (from == c->list && code == LBN_SELCHANGE) {
            ShowSelection(hwnd, c);
            // A zero low word marks a choice by mouse, which closes the list; keyboard moves leave
            // it open. CBN_SELCHANGE follows in both cases, for the mouse after the closing
            // notifications.
            if (LOWORD(wParam) == 0) {
                RollUp(hwnd, c, true); // chosen with the mouse
            }
            NotifyCommand(hwnd, CBN_SELCHANGE);
        } else if (from == c->edit && c->edit != nullptr) {
            switch (code) {
            case EN_CHANGE:
                if (!c->updatingEdit) {
                    NotifyCommand(hwnd, CBN_EDITCHANGE);
                }
                break;
            case EN_UPDATE:
                if (!c->updatingEdit) {
                    NotifyCommand(hwnd, CBN_EDITUPDATE);
                }
                break;
            case EN_SETFOCUS:
                c->focused = true;
                NotifyCommand(hwnd, CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS:
                c->focused = false;
                RollUp(hwnd, c, false);
                NotifyCommand(hwnd, CBN_KILLFOCUS);
                break;
            default:
                break;
            }
        }
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        // The edit and the list ask the box's parent, as if they were the box.
        return SendMessage(GetParent(hwnd), message, wParam, lParam);
    case WM_SETTEXT:
        if (c->edit != nullptr) {
            return SendMessage(c->edit, WM_SETTEXT, wParam, lParam);
        } else {
            // Without an edit, setting the text means selecting the item with exactly that text;
            // if there is none, the selection stays and CB_ERR is returned. Starting at -1
            // searches from the first item.
            const LRESULT i = SendMessage(c->list, LB_FINDSTRINGEXACT, WPARAM(-1), lParam);
            if (i == LB_ERR) {
                return CB_ERR;
            }
            SendMessage(c->list, LB_SETCURSEL, WPARAM(i), 0);
            ShowSelection(hwnd, c);
            return TRUE;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (c->edit != nullptr) {
            return SendMessage(c->edit, message, wParam, lParam);
        }
        const int sel = CurSel(c);
        const std::string text = sel >= 0 ? ItemText(c, sel) : std::string();
        if (message == WM_GETTEXTLENGTH) {
            return LRESULT(text.size());
        }
        // A size of 0 has to be turned away first, because wParam - 1 below would wrap to a huge
        // count.
        if (wParam == 0 || lParam == 0) {
            return 0;
        }
        // Leaves room for the terminator: "Hello" into a 5-byte buffer copies 4 characters and
        // returns 4.
        const size_t n = std::min(text.size(), size_t(wParam) - 1);
        text.copy(reinterpret_cast<char*>(lParam), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return LRESULT(n);
    }
    case CB_SETCURSEL: {
        const LRESULT r = SendMessage(c->list, LB_SETCURSEL, wParam, 0);
        // Refreshes the field without sending CBN_SELCHANGE, so a selection made by the program is
        // not reported back to it. Selecting -1 empties the edit.
        ShowSelection(hwnd, c);
        return r;
    }
    case CB_SELECTSTRING: {
        const LRESULT r = SendMessage(c->list, LB_SELECTSTRING, wParam, lParam);
        // When nothing matches, the field keeps what it shows.
        if (r != LB_ERR) {
            ShowSelection(hwnd, c);
        }
        return r;
    }
    case CB_RESETCONTENT:
        SendMessage(c->list, LB_RESETCONTENT, 0, 0);
        if (c->edit != nullptr) {
            c->updatingEdit = true;
            SetWindowText(c->edit, "");
            c->updatingEdit = false;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return CB_OKAY;
    case CB_SHOWDROPDOWN:
        if (wParam) {
            Drop(hwnd, c);
        } else {
            // Closing by message counts as a cancel, so the parent gets CBN_SELENDCANCEL.
            RollUp(hwnd, c, false);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr) {
            return CB_ERR;
        }
        GetWindowRect(hwnd, r);
        // Starts from the closed box and only grows it: a 100 by 21 box with a dropped width of
        // 150 and height of 100 gives 150 by 100. The rectangle runs downwards, whichever way the
        // list opens.
        r->right = std::max<LONG>(r->right, r->left + c->droppedWidth);
        r->bottom = r->top + std::max(c->droppedHeight, int(r->bottom - r->top));
        return CB_OKAY;
    }
    case CB_SETDROPPEDWIDTH:
        c->droppedWidth = int(wParam);
        return c->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(hwnd, &r);
        return std::max<int>(c->droppedWidth, r.right - r.left);
    }
    case CB_SETITEMHEIGHT:
        // Index -1 means the field, not a list row. The message's height is 2 more than the stored
        // one, here and in CB_GETITEMHEIGHT: setting 18 stores 16, makes the closed box 22 high
        // and reads back as 18.
        if (int(wParam) == -1) {
            c->fieldHeight = std::max(1, int(lParam) - 2);
            RECT r;
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, ClosedHeight(hwnd, c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        return SendMessage(c->list, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT:
        if (int(wParam) == -1) {
            return FieldHeight(hwnd, c) + 2;
        }
        return SendMessage(c->list, LB_GETITEMHEIGHT, wParam, 0);
    case CB_LIMITTEXT:
        if (c->edit != nullptr) {
            SendMessage(c->edit, EM_LIMITTEXT, wParam, 0);
        }
        return TRUE;
    case CB_GETEDITSEL:
        return c->edit != nullptr ? SendMessage(c->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (c->edit == nullptr) {
            return CB_ERR;
        }
        // The SHORT casts keep the sign, so an end of 0xFFFF becomes -1 and, with a start of 0,
        // selects all the text.
        SendMessage(c->edit, EM_SETSEL, WPARAM(SHORT(LOWORD(lParam))), LPARAM(SHORT(HIWORD(lParam))));
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
