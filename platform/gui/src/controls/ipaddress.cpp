// IP address controls: four edit fields separated by dots. The fields are ordinary edit controls, so
// callers can subclass them (to refuse pasting, for example).
#include "control.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace gui::controls {
namespace {

constexpr int kFields = 4;

// The text lives in the four child edits. This state adds what they cannot tell: the range allowed
// in each field, the value last reported to the parent, and whether the focus is somewhere inside
// the control.
struct IpAddress : ControlState {
    HWND fields[kFields] = {};
    WNDPROC fieldProc = nullptr;
    BYTE low[kFields] = {0, 0, 0, 0};
    BYTE high[kFields] = {255, 255, 255, 255};
    // -1 means empty, as in ValueOf. LeaveField compares against this, so a field left unchanged
    // is not reported again.
    int lastValue[kFields] = {-1, -1, -1, -1};
    bool focused = false;
    // The third digit moved the focus on: a "." typed next is the same step and is taken once.
    bool advanced = false;
};

// Returns -1 for a window that is not one of the four fields. FieldProc and the WM_COMMAND handler
// rely on that to tell the fields from other windows.
int FieldIndex(const IpAddress* ip, HWND field) {
    for (int i = 0; i < kFields; ++i) {
        if (ip->fields[i] == field) {
            return i;
        }
    }
    return -1;
}

// An empty field gives -1 and "0" gives 0, so the sign tells blank from zero. IPM_GETADDRESS
// counts the filled fields this way.
int ValueOf(HWND field) {
    const std::string text = WindowText(field);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

void SetValue(HWND field, int value) {
    SetWindowText(field, value < 0 ? "" : std::to_string(value).c_str());
}

// A field is left: its value is brought into range and the parent hears IPN_FIELDCHANGED.
void LeaveField(HWND hwnd, IpAddress* ip, int i) {
    int value = ValueOf(ip->fields[i]);
    if (value >= 0) {
        // With a range of 10 to 50, a typed 7 becomes 10 and 200 becomes 50. An empty field skips
        // this and stays empty.
        const int clamped = std::clamp(value, int(ip->low[i]), int(ip->high[i]));
        if (clamped != value) {
            value = clamped;
            SetValue(ip->fields[i], value);
        }
    }
    // Compared after clamping: if 50 was reported last and is also the upper limit, typing 200
    // ends at 50 again and the parent hears nothing.
    if (value == ip->lastValue[i]) {
        return;
    }
    NMIPADDRESS nm{};
    nm.iField = i;
    nm.iValue = value;
    NotifyParent(hwnd, &nm.hdr, IPN_FIELDCHANGED);
    if (nm.iValue != value) {
        // The parent may change the value.
        SetValue(ip->fields[i], nm.iValue >= 0 ? std::clamp(nm.iValue, 0, 255) : -1);
    }
    // Read back from the edit, so the remembered value is the one now shown, even if the parent
    // replaced it during the notification.
    ip->lastValue[i] = ValueOf(ip->fields[i]);
}

// An index outside 0 to 3 does nothing, so callers can pass i + 1 from the last field without a
// check. selectAll takes precedence over atEnd, which picks the caret position when nothing is to
// be selected.
void FocusField(IpAddress* ip, int i, bool selectAll, bool atEnd) {
    if (i < 0 || i >= kFields) {
        return;
    }
    SetFocus(ip->fields[i]);
    if (selectAll) {
        SendMessage(ip->fields[i], EM_SETSEL, 0, -1);
    } else {
        const int end = GetWindowTextLength(ip->fields[i]);
        SendMessage(ip->fields[i], EM_SETSEL, atEnd ? end : 0, atEnd ? end : 0);
    }
}

LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = GetParent(field);
    auto* ip = StateOf<IpAddress>(hwnd);
    const int i = ip != nullptr ? FieldIndex(ip, field) : -1;
    // Messages sent while the edit is still being created arrive before its handle is stored in
    // fields; they get plain edit behaviour.
    if (i < 0) {
        return CallWindowProc(EditProc, field, message, wParam, lParam);
    }
    switch (message) {
    case WM_LBUTTONDOWN:
        // A click into another field selects its value, so that typing replaces it.
        if (GetFocus() != field) {
            FocusField(ip, i, true, false);
            return 0;
        }
        break;
    case WM_CHAR: {
        const char ch = char(wParam);
        // Any character uses up the flag. Typing "192.168" moves on after the 2, the "." that
        // follows is swallowed here, and 168 lands in the second field. The flag sits in the
        // shared state because the "." reaches a different edit than the 2 did.
        const bool advanced = std::exchange(ip->advanced, false);
        if (ch == '.' || ch == ' ') {
            // In an empty field a separator is ignored, so repeated dots cannot skip over fields.
            if (!advanced && GetWindowTextLength(field) > 0) {
                FocusField(ip, i + 1, true, false);
            }
            return 0;
        }
        if (ch >= '0' && ch <= '9') {
            // The edit inserts the digit first; the length and caret tests below need the text as
            // it stands afterwards.
            const LRESULT r = CallWindowProc(EditProc, field, message, wParam, lParam);
            DWORD start = 0;
            SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
            // The caret must be behind the third digit. Typing 9 in front of "12" gives "912" with
            // the caret at 1, and the focus stays for further editing.
            if (GetWindowTextLength(field) == 3 && start == 3) {
                // The upper limit is applied at once, so 999 turns into 255 by default. The lower
                // limit waits for LeaveField.
                if (ValueOf(field) > ip->high[i]) {
                    SetValue(field, ip->high[i]);
                }
                ip->advanced = i + 1 < kFields;
                FocusField(ip, i + 1, true, false);
            }
            return r;
        }
        if (ch == 0x08) {
            DWORD start = 0;
            DWORD end = 0;
            SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            // Backspace at the very start goes to the end of the previous field without deleting
            // anything there; the next backspace deletes.
            if (start == 0 && end == 0 && i > 0) {
                FocusField(ip, i - 1, false, true);
                return 0;
            }
            return CallWindowProc(EditProc, field, message, wParam, lParam);
        }
        if (ch < 0x20) {
            return CallWindowProc(EditProc, field, message, wParam, lParam); // copy, paste, cut, undo
        }
        MessageBeep(0);
        return 0;
    }
    case WM_KEYDOWN: {
        DWORD start = 0;
        DWORD end = 0;
        SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const DWORD length = DWORD(GetWindowTextLength(field));
        // Arrow keys cross into the neighbouring field when the caret is already at the edge. A
        // selection starting at 0 has a nonzero end, so the edit handles that Left key itself.
        if (wParam == VK_LEFT && start == 0 && end == 0 && i > 0) {
            FocusField(ip, i - 1, false, true);
            return 0;
        }
        if (wParam == VK_RIGHT && start == length && i < kFields - 1) {
            FocusField(ip, i + 1, false, false);
            return 0;
        }
        break;
    }
    case WM_PASTE: {
        // Only digits are taken.
        const std::string clip = ClipboardText();
        // One character that is not a digit rejects the whole clipboard text, so a full dotted
        // address is refused too.
        if (clip.find_first_not_of("0123456789") != std::string::npos) {
            MessageBeep(0);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CallWindowProc(EditProc, field, message, wParam, lParam);
}

void Paint(HWND hwnd, IpAddress* ip, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(dc, &client, ControlColors(hwnd, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < kFields - 1; ++i) {
        RECT field;
        GetWindowRect(ip->fields[i], &field);
        // Passing two points converts the whole rectangle from screen to client coordinates. The 6
        // pixels used for the dot must match the gap in LayoutFields.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&field), 2);
        RECT dot{field.right, client.top, field.right + 6, client.bottom};
        DrawText(dc, ".", 1, &dot, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, oldFont);
}

void LayoutFields(HWND hwnd, IpAddress* ip) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int dot = 6;
    // One pixel is kept free at each side. A client width of 160 gives (160 - 2 - 18) / 4 = 35,
    // with fields at 1, 42, 83 and 124. The minimum of 8 keeps the width positive in a tiny
    // control.
    const int width = std::max<int>(8, int(client.right - 2 - (kFields - 1) * dot) / kFields);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    const int height = std::min<int>(client.bottom, LineHeight(dc) + 2);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    const int top = (client.bottom - height) / 2;
    for (int i = 0; i < kFields; ++i) {
        MoveWindow(ip->fields[i], 1 + i * (width + dot), top, width, height, TRUE);
    }
}

} // namespace

LRESULT CALLBACK IpAddressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    IpAddress* ip = nullptr;
    LRESULT result = 0;
    // Like an edit, the control stands in a sunken edge of its own.
    if (ControlPrologue(
            hwnd, message, wParam, lParam, ip, &result,
            Prologue{.fonts = false, .addStyle = WS_CLIPCHILDREN, .addExStyle = WS_EX_CLIENTEDGE})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        for (int i = 0; i < kFields; ++i) {
            ip->fields[i] =
                CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_NUMBER, 0, 0, 10, 10,
                               hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(i)), nullptr, nullptr);
            // Returning -1 from WM_CREATE makes the creation of the whole control fail.
            if (ip->fields[i] == nullptr) {
                return -1;
            }
            SendMessage(ip->fields[i], EM_LIMITTEXT, 3, 0);
            // Subclassing comes after the handle is stored, since FieldProc looks the field up by
            // its handle.
            SetWindowLongPtr(ip->fields[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc));
        }
        LayoutFields(hwnd, ip);
        return 0;
    case WM_SIZE:
        LayoutFields(hwnd, ip);
        return 0;
    case WM_SETFONT:
        ip->font = reinterpret_cast<HFONT>(wParam);
        for (HWND field : ip->fields) {
            SendMessage(field, WM_SETFONT, wParam, lParam);
        }
        LayoutFields(hwnd, ip);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(ip->font);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, ip, dc); });
    case WM_ENABLE:
        for (HWND field : ip->fields) {
            EnableWindow(field, BOOL(wParam));
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        FocusField(ip, 0, true, false);
        return 0;
    // Clicks on the dots or the margin land on the control itself and go to the first field.
    case WM_LBUTTONDOWN:
        FocusField(ip, 0, true, false);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // The parent is asked about the IP control, not about an inner edit it does not know.
        return SendMessage(GetParent(hwnd), message, wParam, reinterpret_cast<LPARAM>(hwnd));
    case WM_COMMAND: {
        const int i = FieldIndex(ip, reinterpret_cast<HWND>(lParam));
        if (i < 0) {
            return 0;
        }
        switch (HIWORD(wParam)) {
        case EN_CHANGE:
            NotifyCommand(hwnd, EN_CHANGE);
            break;
        case EN_SETFOCUS:
            if (!ip->focused) {
                ip->focused = true;
                NotifyCommand(hwnd, EN_SETFOCUS);
            }
            break;
        case EN_KILLFOCUS: {
            LeaveField(hwnd, ip, i);
            HWND focus = GetFocus();
            // The focus may just have moved to a sibling field; EN_KILLFOCUS goes out when it has
            // left all four.
            if (FieldIndex(ip, focus) < 0 && ip->focused) {
                ip->focused = false;
                NotifyCommand(hwnd, EN_KILLFOCUS);
            }
            break;
        }
        default:
            break;
        }
        return 0;
    }
    case IPM_CLEARADDRESS:
        for (int i = 0; i < kFields; ++i) {
            SetValue(ip->fields[i], -1);
            ip->lastValue[i] = -1;
        }
        return 0;
    case IPM_SETADDRESS:
        for (int i = 0; i < kFields; ++i) {
            // The first field is the highest byte: 0xC0A80001 fills in 192, 168, 0 and 1. Setting
            // lastValue as well keeps a later LeaveField from reporting the value as a user's
            // change.
            const int value = int((DWORD(lParam) >> (8 * (3 - i))) & 0xFF);
            SetValue(ip->fields[i], value);
            ip->lastValue[i] = value;
        }
        return TRUE;
    case IPM_GETADDRESS: {
        DWORD address = 0;
        int filled = 0;
        for (int i = 0; i < kFields; ++i) {
            const int value = ValueOf(ip->fields[i]);
            if (value >= 0) {
                ++filled;
            }
            // A blank field has the value -1 and enters the address as 0; the returned count tells
            // the caller that it was blank.
            address |= DWORD(std::clamp(value, 0, 255)) << (8 * (3 - i));
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = address;
        }
        return filled;
    }
    case IPM_SETRANGE:
        if (int(wParam) < 0 || int(wParam) >= kFields) {
            return FALSE;
        }
        // The low byte of lParam is the lower limit and the next byte the upper one. Text already
        // in the field is left alone until LeaveField runs.
        ip->low[wParam] = BYTE(lParam & 0xFF);
        ip->high[wParam] = BYTE((lParam >> 8) & 0xFF);
        return TRUE;
    case IPM_SETFOCUS:
        FocusField(ip, int(wParam) >= 0 && int(wParam) < kFields ? int(wParam) : 0, true, false);
        return 0;
    case IPM_ISBLANK:
        return std::all_of(std::begin(ip->fields), std::end(ip->fields),
                           [](HWND f) { return GetWindowTextLength(f) == 0; });
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
