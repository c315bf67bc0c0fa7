// The caret: one per thread, drawn by inverting its rectangle in the owner window. It does not blink,
// which keeps pictures of the desktop stable.
#include "platform/gui/commctrl.h"

namespace {

struct Caret {
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{};
    int hidden = 1; // ShowCaret must be called as often as HideCaret was, plus once after creation
    // Records whether the inversion is on the screen now. It must stay in step with the window,
    // because a second inversion is what removes the caret.
    bool drawn = false;
    UINT blinkTime = 530;
};

thread_local Caret t_caret;

// Draws and erases alike, since inverting the same rectangle twice restores it. Position and size
// must therefore not change between the two calls.
void Invert(Caret& c) {
    if (c.owner == nullptr || !IsWindow(c.owner)) {
        return;
    }
    HDC dc = GetDC(c.owner);
    if (dc != nullptr) {
        RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
        InvertRect(dc, &r);
        ReleaseDC(c.owner, dc);
    }
    c.drawn = !c.drawn;
}

void Erase(Caret& c) {
    if (c.drawn) {
        Invert(c);
    }
}

void DrawIfShown(Caret& c) {
    if (c.hidden == 0 && !c.drawn && IsWindowVisible(c.owner)) {
        Invert(c);
    }
}

} // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (hwnd == nullptr || !IsWindow(hwnd)) {
        return FALSE;
    }
    // The old caret is erased first, while its owner, position and size are still known.
    DestroyCaret();
    Caret& c = t_caret;
    c.owner = hwnd;
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    // The handle value 1 stands for a grey caret and is no real bitmap, so it keeps the given
    // size.
    if (bitmap != nullptr && reinterpret_cast<ULONG_PTR>(bitmap) > 1) {
        BITMAP bm{};
        if (GetObject(bitmap, sizeof bm, &bm) != 0) {
            c.width = bm.bmWidth;
            c.height = bm.bmHeight;
        }
    }
    c.pos = POINT{0, 0};
    c.hidden = 1;
    c.drawn = false;
    return TRUE;
}

BOOL DestroyCaret() {
    Caret& c = t_caret;
    if (c.owner == nullptr) {
        return FALSE;
    }
    Erase(c);
    c.owner = nullptr;
    c.drawn = false;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    Caret& c = t_caret;
    // A null hwnd means whichever window owns the caret; another window's handle fails, as does
    // showing a caret that is not hidden.
    if (c.owner == nullptr || (hwnd != nullptr && hwnd != c.owner) || c.hidden == 0) {
        return FALSE;
    }
    --c.hidden;
    DrawIfShown(c);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    Caret& c = t_caret;
    if (c.owner == nullptr || (hwnd != nullptr && hwnd != c.owner)) {
        return FALSE;
    }
    // Hides add up: after two calls ShowCaret must be called twice before the caret returns.
    ++c.hidden;
    Erase(c);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    Caret& c = t_caret;
    if (c.owner == nullptr) {
        return FALSE;
    }
    if (c.pos.x == x && c.pos.y == y) {
        return TRUE;
    }
    // Erasing must use the old position, so it comes before the new one is stored.
    Erase(c);
    c.pos = POINT{x, y};
    DrawIfShown(c);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    if (point == nullptr) {
        return FALSE;
    }
    *point = t_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return t_caret.blinkTime;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    t_caret.blinkTime = milliseconds;
    return TRUE;
}
