// Shared by the common dialogs (file, folder, print).
#pragma once

#include "platform/gui/dialog.h"
#include "platform/gui/texts.h"

#include <string>
#include <vector>

namespace gui {

// Runs a common dialog modally: a centred, captioned box in the Song face at 9 points, laid out in
// dialog units.
inline INT_PTR RunCommonDialog(HWND owner, const std::string& caption, int cx, int cy,
                               std::vector<DIALOGITEMTEMPLATE>& items, DLGPROC proc, LPARAM param) {
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_VISIBLE;
    t.cx = static_cast<decltype(t.cx)>(cx);
    t.cy = static_cast<decltype(t.cy)>(cy);
    t.caption = caption.c_str();
    t.fontFace = "\xcb\xce\xcc\xe5"; // the Song face
    t.pointSize = 9;
    t.items = items.data();
    t.itemCount = WORD(items.size());
    return DialogBoxIndirectParam(nullptr, &t, owner, proc, param);
}

} // namespace gui
