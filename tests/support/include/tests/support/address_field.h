// Leaves one number of an address field blank, as an operator who typed only part of an address.
#pragma once

#include "platform/gui/user.h"

namespace tavo::test {

inline void BlankAddressNumber(HWND addressField, int number) {
    HWND field = ::GetWindow(addressField, GW_CHILD);
    for (int i = 0; field && i < number; ++i)
        field = ::GetWindow(field, GW_HWNDNEXT);
    if (field)
        ::SetWindowText(field, "");
}

} // namespace tavo::test
