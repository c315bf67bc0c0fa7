// A window's picture as the user sees it, for hosts that show a window somewhere else (a page).
#pragma once

#include "platform/gui/user.h"

namespace gui {

// One top-level window's picture with the windows it owns (pop-ups, tooltips, boxes, and what they
// own in turn) drawn over it where they lie on it, as the user sees them on the window. An owned
// tooltip that sticks out of the window is drawn moved into it, as a tip is kept on its monitor.
// False when the window is unknown or the file cannot be written.
bool SaveWindowWithOwnedPng(HWND hwnd, const char* path);

} // namespace gui
