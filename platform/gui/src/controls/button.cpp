// Push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.
#include "control.h"

namespace gui::controls {
namespace {

// Button state and the window procedure that drives it. Mouse, Space and BM_CLICK all end in
// Click, which updates the check through BM_SETCHECK and then sends BN_CLICKED to the parent. The
// pushed flag carries the press: tracking or spaceDown records which input began it, SetPushed
// changes the flag and repaints, and the release clears it before Click runs. Paint draws purely
// from this state and the window style, so a handler that changes either has to invalidate the
// window.
struct Button : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool tracking = false; // mouse captured after a press
    bool spaceDown = false;
    HANDLE image = nullptr;
    int imageType = IMAGE_BITMAP;
};

// Reads the live window style on each call, so a type set by BM_SETSTYLE holds from the next
// message on.
UINT Type(HWND hwnd) {
    return UINT(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// For these types the AUTO forms differ from the plain ones only in Click, which advances their
// check by itself.
bool IsCheckType(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(UINT type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Unchecks the other auto radio buttons of the group the button belongs to.
void UncheckGroup(HWND hwnd) {
    // Manual radio buttons in the group are left alone. Going through BM_SETCHECK also takes
    // WS_TABSTOP from each button it unchecks, so the Tab stop follows the checked one.
    for (HWND sibling : DialogGroup(hwnd)) {
        if (sibling != hwnd && IsClass(sibling, WC_BUTTON) && Type(sibling) == BS_AUTORADIOBUTTON) {
            SendMessage(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

// What a completed click does before the parent hears of it.
void Click(HWND hwnd) {
    // The check changes before BN_CLICKED goes out, so a parent that sends BM_GETCHECK from its
    // handler reads the new value. Types without AUTO only notify, and the parent sets their
    // check.
    auto* b = StateOf<Button>(hwnd);
    const UINT type = Type(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        SendMessage(hwnd, BM_SETCHECK, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Cycles unchecked, checked, indeterminate: 0 becomes 1, 1 becomes 2, and (2 + 1) % 3
        // returns to 0.
        SendMessage(hwnd, BM_SETCHECK, (b->check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(hwnd);
    }
    NotifyCommand(hwnd, BN_CLICKED);
}

// Repaints only on a real change, so mouse moves during a drag cost nothing until the pointer
// crosses the button's edge.
void SetPushed(HWND hwnd, bool pushed) {
    auto* b = StateOf<Button>(hwnd);
    if (b->pushed != pushed) {
        b->pushed = pushed;
        Redraw(hwnd);
    }
}

// BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER is BS_TOP and BS_BOTTOM together, so
// each pair is masked and compared as one value. With neither horizontal bit set the caller's
// default applies: centred for push buttons, left for check and radio buttons.
UINT TextFormat(DWORD style, UINT defaultHorizontal) {
    UINT format = DT_NOCLIP;
    switch (style & BS_CENTER) {
    case BS_LEFT:
        format |= DT_LEFT;
        break;
    case BS_RIGHT:
        format |= DT_RIGHT;
        break;
    case BS_CENTER:
        format |= DT_CENTER;
        break;
    default:
        format |= defaultHorizontal;
    }
    // DrawText honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE, so the vertical
    // style bits are not looked at for multi-line text.
    if (style & BS_MULTILINE) {
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
        switch (style & BS_VCENTER) {
        case BS_TOP:
            break;
        case BS_BOTTOM:
            format |= DT_BOTTOM;
            break;
        default:
            format |= DT_VCENTER;
        }
    }
    return format;
}

void Paint(HWND hwnd, HDC dc) {
    auto* b = StateOf<Button>(hwnd);
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    const UINT type = style & BS_TYPEMASK;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    // The parent draws the whole button, including focus and disabled looks, from itemState. This
    // branch returns before the font is selected, so there is nothing to restore.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (b->pushed ? ODS_SELECTED : 0) | (b->focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = client;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Selected before any text is measured or drawn, and put back at the end because the device
    // context belongs to the caller.
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    const std::string text = WindowText(hwnd);
    const bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX ||
                          type == BS_USERBUTTON || (style & BS_PUSHLIKE);
    if (pushLike) {
        HBRUSH brush = ControlColors(hwnd, WM_CTLCOLORBTN, dc);
        FillRect(dc, &client, brush);
        // A push-like check or radio button stays down while it is checked, not only while it is
        // being pressed.
        const bool down = b->pushed || ((style & BS_PUSHLIKE) && b->check == BST_CHECKED);
        DrawButtonFace(dc, client, down, type == BS_DEFPUSHBUTTON);
        RECT inner = client;
        InflateRect(&inner, -4, -3);
        // Text or image moves one pixel right and down with the pressed face. The focus rectangle
        // is taken from the client area and stays put.
        if (down) {
            OffsetRect(&inner, 1, 1);
        }
        if (style & (BS_BITMAP | BS_ICON)) {
            DrawImage(dc, inner, b->image, b->imageType, true);
        } else {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawControlText(dc, text, &inner, TextFormat(style, DT_CENTER), enabled);
        }
        if (b->focused) {
            RECT focus = client;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(dc, &focus);
        }
    } else if (type == BS_GROUPBOX) {
        HBRUSH brush = ControlColors(hwnd, WM_CTLCOLORSTATIC, dc);
        const int height = LineHeight(dc);
        // The frame starts half a text line down so that its top edge runs through the middle of
        // the caption: with a 14-pixel line it begins at 7.
        RECT frame{client.left, client.top + height / 2, client.right, client.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The label starts with no width and DT_CALCRECT widens it to the text. For a 40-pixel
            // caption it becomes 8 to 48, the strip cleared from the frame is 6 to 52, and the
            // text is then drawn from 8 again.
            RECT label{client.left + 8, client.top, client.left + 8, client.top + height};
            DrawText(dc, text.c_str(), int(text.size()), &label, DT_SINGLELINE | DT_CALCRECT);
            label.right += 4;
            label.left -= 2;
            FillRect(dc, &label, brush);
            OffsetRect(&label, 2, 0);
            SetBkMode(dc, TRANSPARENT);
            DrawControlText(dc, text, &label, DT_SINGLELINE | DT_NOCLIP, enabled);
        }
    } else {
        // Check boxes and radio buttons: a 13-pixel box beside the text.
        HBRUSH brush = ControlColors(hwnd, WM_CTLCOLORSTATIC, dc);
        FillRect(dc, &client, brush);
        const int box = 13;
        const bool leftText = (style & BS_LEFTTEXT) != 0;
        // Centres the box vertically: in a client area 21 pixels high it starts at (21 - 13) / 2 =
        // 4.
        const int top = client.top + (client.bottom - client.top - box) / 2;
        RECT mark = leftText ? RECT{client.right - box, top, client.right, top + box}
                             : RECT{client.left, top, client.left + box, top + box};
        UINT state = IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (b->check == BST_CHECKED) {
            state |= DFCS_CHECKED;
        } else if (b->check == BST_INDETERMINATE) {
            // The indeterminate look needs both flags: the three-state box drawn as checked.
            state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
        }
        if (b->pushed) {
            state |= DFCS_PUSHED;
        }
        if (!enabled) {
            state |= DFCS_INACTIVE;
        }
        DrawFrameControl(dc, &mark, DFC_BUTTON, state);
        RECT label = leftText ? RECT{client.left, client.top, mark.left - 4, client.bottom}
                              : RECT{mark.right + 4, client.top, client.right, client.bottom};
        SetBkMode(dc, TRANSPARENT);
        if (style & (BS_BITMAP | BS_ICON)) {
            DrawImage(dc, label, b->image, b->imageType, true);
        } else {
            DrawControlText(dc, text, &label, TextFormat(style, DT_LEFT), enabled);
        }
        if (b->focused && !text.empty()) {
            RECT focus = label;
            // DT_CALCRECT shrinks the rectangle to the text but leaves it at the top of the label,
            // so it is then centred by its height. Without text there is no focus mark.
            DrawText(dc, text.c_str(), int(text.size()), &focus, TextFormat(style, DT_LEFT) | DT_CALCRECT);
            const int h = focus.bottom - focus.top;
            focus.top = label.top + (label.bottom - label.top - h) / 2;
            focus.bottom = focus.top + h;
            InflateRect(&focus, 1, 1);
            DrawFocusRect(dc, &focus);
        }
    }
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Button* b = nullptr;
    LRESULT result = 0;
    // A true return means the message has been dealt with and result is the answer; the code below
    // relies on b being filled in by this call.
    if (ControlPrologue(hwnd, message, wParam, lParam, b, &result)) {
        return result;
    }
    const UINT type = Type(hwnd);
    switch (message) {
    // The dialog manager uses these codes to move the default-button look between push buttons and
    // to let the arrow keys walk radio groups.
    case WM_GETDLGCODE:
        switch (type) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_PUSHBOX:
        case BS_OWNERDRAW:
        case BS_USERBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // A group box surrounds other controls, so it lets mouse hits pass through to the windows
        // beneath it.
        if (type == BS_GROUPBOX) {
            return HTTRANSPARENT;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        // Reports the background as erased to avoid a flash before painting; push, check and radio
        // buttons fill their whole client area in Paint.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, dc); });
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default handling comes first because it stores the new text, which the repaint then
        // reads.
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        Redraw(hwnd);
        return message == WM_SETTEXT ? r : 0;
    }
    case WM_SETFOCUS:
        b->focused = true;
        Redraw(hwnd);
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) {
            NotifyCommand(hwnd, BN_SETFOCUS);
        }
        return 0;
    case WM_KILLFOCUS:
        b->focused = false;
        b->spaceDown = false;
        // tracking is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that
        // handler then finds nothing to cancel. Losing the focus drops a press by mouse or Space
        // without a click.
        if (b->tracking) {
            b->tracking = false;
            ReleaseCapture();
        }
        SetPushed(hwnd, false);
        Redraw(hwnd);
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) {
            NotifyCommand(hwnd, BN_KILLFOCUS);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) {
            return 0;
        }
        // Radio and owner-drawn buttons (and any with BS_NOTIFY) report the double click; the others
        // take it as a second press.
        if (IsRadioType(type) || type == BS_OWNERDRAW || (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY)) {
            NotifyCommand(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) {
            return 0;
        }
        // The focus moves before the press is recorded, because WM_KILLFOCUS and WM_SETFOCUS
        // handlers run inside this call.
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
        }
        SetCapture(hwnd);
        b->tracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (b->tracking) {
            RECT client;
            GetClientRect(hwnd, &client);
            // With the mouse captured, moves outside the window arrive too. Dragging off the
            // button lifts it and dragging back presses it again, so pushed tells at release time
            // whether the click counts.
            SetPushed(hwnd, PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!b->tracking) {
            return 0;
        }
        // pushed is read before SetPushed clears it, and tracking goes first so that the
        // WM_CAPTURECHANGED sent by ReleaseCapture is ignored. Click comes last, when the button
        // is already back at rest.
        b->tracking = false;
        const bool inside = b->pushed;
        SetPushed(hwnd, false);
        ReleaseCapture();
        if (inside) {
            Click(hwnd);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse during a press: the press is dropped and no click follows.
        if (b->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            b->tracking = false;
            SetPushed(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            // Bit 30 is set when the key was already down, so auto-repeat of a held Space does not
            // start a new press.
            if (!(lParam & (1 << 30))) {
                b->spaceDown = true;
                SetPushed(hwnd, true);
            }
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYUP:
        // Only a Space that went down here clicks; one pressed in another window and released here
        // does not.
        if (wParam == VK_SPACE && b->spaceDown) {
            b->spaceDown = false;
            SetPushed(hwnd, false);
            Click(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case BM_GETCHECK:
        return IsCheckType(type) || IsRadioType(type) || (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_PUSHLIKE)
                   ? b->check
                   : 0;
    case BM_SETCHECK: {
        UINT check = UINT(wParam);
        // Only the three-state types hold the indeterminate value: sending 2 to a BS_AUTOCHECKBOX
        // stores 1.
        if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) {
            check = BST_CHECKED;
        }
        // Values above 2 and types that carry no check are ignored. A plain or default push button
        // accepts a check only with BS_PUSHLIKE.
        if (check > BST_INDETERMINATE || type == BS_GROUPBOX || type == BS_OWNERDRAW ||
            ((type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
             !(GetWindowLongPtr(hwnd, GWL_STYLE) & BS_PUSHLIKE))) {
            return 0;
        }
        if (b->check != check) {
            b->check = check;
            Redraw(hwnd);
        }
        // A checked radio button becomes the group's Tab stop.
        if (IsRadioType(type)) {
            LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
            const LONG_PTR wanted =
                check == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
            if (wanted != style) {
                SetWindowLongPtr(hwnd, GWL_STYLE, wanted);
            }
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check takes the low two bits (0 to 2), and the pushed and focus flags sit above
        // them, so a checked, focused button gives 1 | 8 = 9.
        return LRESULT(b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
        // The button styles live in the low 16 bits; the window styles above them, such as
        // WS_TABSTOP and WS_VISIBLE, are kept.
        SetWindowLongPtr(hwnd, GWL_STYLE, (style & ~LONG_PTR(0xFFFF)) | LONG_PTR(LOWORD(wParam)));
        if (lParam) {
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_CLICK:
        // As a press and release of the mouse over the button.
        if (IsWindowEnabled(hwnd)) {
            // The position is not examined on either message: the press sets pushed and the
            // release looks only at that flag.
            SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
        }
        return 0;
    case BM_GETIMAGE:
        // One image is held at a time, so asking for the other type gives null.
        return reinterpret_cast<LRESULT>(int(wParam) == b->imageType ? b->image : nullptr);
    case BM_SETIMAGE: {
        // The previous handle goes back to the sender and is not destroyed here.
        HANDLE old = b->image;
        b->image = reinterpret_cast<HANDLE>(lParam);
        b->imageType = int(wParam);
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
