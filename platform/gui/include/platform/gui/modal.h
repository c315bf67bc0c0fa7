// Shared rules of the modal loops (dialog boxes, message boxes, the class library's modal dialogs).
#pragma once

#include "platform/gui/user.h"

namespace gui {

// The owner a modal window opened for `owner` gets: the owner's top-level window, or, while that is
// disabled waiting for a modal window of its own, that modal window (the frontmost enabled window it
// owns), so that the new one stands above the window the user works in.
HWND ModalOwner(HWND owner);

// Called when a modal window closes, once it is hidden: the activation goes back to the window that
// had it before the modal window opened, else to the modal window's owner.
void ActivateAfterModal(HWND activeBefore, HWND closing, HWND owner);

} // namespace gui
