// The program's scroll-bar skin (bitmap 133) for the skinned scroll frames of this folder's lists:
// the frame takes its bars' width from the picture, so a frame given none shows no bar at all.
#pragma once

#include "platform/mfc/mfc.h"
#include "ui/skinscroll.h"

// Loaded once and kept for the program's life, as the frames keep using it.
inline HBITMAP AlarmScrollSkin() {
    static HBITMAP skin = nullptr;
    if (!skin)
        skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    return skin;
}
