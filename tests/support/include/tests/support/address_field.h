// Address fields as an operator uses them: one number left blank, as someone who typed only part of
// an address, and a paste with Ctrl+V.
#pragma once

#include "platform/gui/commctrl.h"
#include "platform/gui/user.h"

namespace tavo::test {

inline void BlankAddressNumber(HWND addressField, int number) {
    HWND field = ::GetWindow(addressField, GW_CHILD);
    for (int i = 0; field && i < number; ++i)
        field = ::GetWindow(field, GW_HWNDNEXT);
    if (field)
        ::SetWindowText(field, "");
}

// Puts `text` on the clipboard (copied out of a scratch edit) and presses Ctrl+V in the first number
// of the field. The keys are queued: the caller's pump delivers them.
inline void PressPasteInAddress(HWND addressField, const char* text) {
    HWND scratch =
        ::CreateWindowEx(0, "Edit", text, WS_POPUP, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    ::SendMessage(scratch, EM_SETSEL, 0, -1);
    ::SendMessage(scratch, WM_COPY, 0, 0);
    ::DestroyWindow(scratch);
    ::SetFocus(::GetWindow(addressField, GW_CHILD));
    gui::InjectKey(VK_CONTROL, true);
    gui::InjectKey('V', true);
    gui::InjectKey('V', false);
    gui::InjectKey(VK_CONTROL, false);
}

} // namespace tavo::test
