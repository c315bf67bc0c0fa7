// The program's scroll-bar skin for the skinned scroll frames of this folder's lists: the frame takes
// its bars' width from the picture, so a frame given none shows no bar at all.
#pragma once

#include "ui/skinscroll.h"

inline HBITMAP AlarmScrollSkin() {
    return ScrollSkinBitmap();
}
