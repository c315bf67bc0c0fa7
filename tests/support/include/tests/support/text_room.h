// Whether a control shows a text whole: the room the control leaves for it against the text's width
// in the control's font. A field or label that cuts what it shows fails these.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/gui/user.h"

#include <string>

namespace tavo::test {

// Width of `text` in the control's font, in pixels.
inline int TextWidthIn(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

inline std::string WindowTextOf(HWND control) {
    char text[256] = {};
    GetWindowText(control, text, sizeof text);
    return text;
}

// An edit's formatting rectangle holds `text`.
inline bool EditShowsWhole(HWND edit, const std::string& text) {
    RECT room{};
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    const int width = TextWidthIn(edit, text);
    return width > 0 && width <= room.right - room.left;
}

// A check box holds its caption beside its 13-pixel box and the 4-pixel gap after it.
inline bool CheckBoxShowsWhole(HWND button) {
    RECT client{};
    GetClientRect(button, &client);
    const int width = TextWidthIn(button, WindowTextOf(button));
    return width > 0 && 13 + 4 + width <= client.right - client.left;
}

// A date-time picker holds its value (drawn from 3 pixels in) before its button.
inline bool PickerShowsWhole(HWND picker) {
    RECT client{};
    GetClientRect(picker, &client);
    const int width = TextWidthIn(picker, WindowTextOf(picker));
    return width > 0 && 3 + width <= client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
}

} // namespace tavo::test
