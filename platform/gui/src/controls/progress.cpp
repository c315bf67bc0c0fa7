// Progress bars.
#include "control.h"

#include <algorithm>

namespace gui::controls {
namespace {

// Later changes of pos go through SetPos, which keeps it between low and high. A colour of
// CLR_DEFAULT stays stored as such and is looked up at paint time, so the bar follows the system
// colours.
struct Progress : ControlState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;
    COLORREF back = CLR_DEFAULT;
};

void SetPos(HWND hwnd, Progress* p, int pos) {
    // std::clamp needs a lower bound that does not exceed the upper one, so a range set with high
    // below low is treated as the single value low.
    pos = std::clamp(pos, p->low, std::max(p->low, p->high));
    if (pos != p->pos) {
        p->pos = pos;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void Paint(HWND hwnd, Progress* p, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = CreateSolidBrush(p->back == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : p->back);
    FillRect(dc, &client, back);
    DeleteObject(back);
    RECT inner = client;
    // The one-pixel border left free here is where the sunken edge is drawn at the end.
    InflateRect(&inner, -1, -1);
    const bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    // At least 1, so that an empty range does not divide by zero below.
    const int range = std::max(1, p->high - p->low);
    const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // The product is taken in 64 bits because a large range times the length can overflow int.
    // With length 200, range 0 to 100 and pos 25, filled is 50.
    const int filled = int(int64_t(length) * (p->pos - p->low) / range);
    RECT bar = inner;
    if (vertical) {
        bar.top = bar.bottom - filled;
    } else {
        bar.right = bar.left + filled;
    }
    HBRUSH brush = CreateSolidBrush(p->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p->bar);
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_SMOOTH) {
        FillRect(dc, &bar, brush);
    } else {
        // Blocks with gaps, as the classic bar.
        const int block =
            std::max(4, (vertical ? inner.right - inner.left : inner.bottom - inner.top) * 2 / 3);
        // An inner height of 18 gives blocks of 12 pixels that start 14 apart. The last block is
        // cut at the end of the bar, so the filled length stays exact.
        for (int offset = 0; offset < filled; offset += block + 2) {
            RECT b = bar;
            if (vertical) {
                b.bottom = inner.bottom - offset;
                b.top = std::max<LONG>(bar.top, b.bottom - block);
            } else {
                b.left = inner.left + offset;
                b.right = std::min<LONG>(bar.right, b.left + block);
            }
            FillRect(dc, &b, brush);
        }
    }
    DeleteObject(brush);
    RECT edge = client;
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
}

} // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Progress* p = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, p, &result, Prologue{.fonts = false})) {
        return result;
    }
    switch (message) {
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so a separate erase would just add flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, p, dc); });
    case PBM_SETRANGE: {
        const LRESULT old = MAKELONG(p->low, p->high);
        p->low = LOWORD(lParam);
        p->high = HIWORD(lParam);
        SetPos(hwnd, p, p->pos);
        // SetPos repaints when pos changes, but an unchanged pos also fills another share of the
        // bar under a new range.
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case PBM_SETRANGE32: {
        const LRESULT old = MAKELONG(p->low, p->high);
        p->low = int(wParam);
        p->high = int(lParam);
        SetPos(hwnd, p, p->pos);
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE:
        if (lParam != 0) {
            *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{p->low, p->high};
        }
        return wParam ? p->low : p->high;
    case PBM_SETPOS: {
        const int old = p->pos;
        SetPos(hwnd, p, int(wParam));
        return old;
    }
    case PBM_DELTAPOS: {
        const int old = p->pos;
        SetPos(hwnd, p, p->pos + int(wParam));
        return old;
    }
    case PBM_SETSTEP: {
        const int old = p->step;
        p->step = int(wParam);
        return old;
    }
    case PBM_STEPIT: {
        const int old = p->pos;
        int next = p->pos + p->step;
        // At 95 with step 10 and a range of 0 to 100, 105 becomes 5. A negative step does not
        // wrap: SetPos stops it at low.
        if (next > p->high) {
            next = p->low + (next - p->high); // wraps around as the classic bar does
        }
        SetPos(hwnd, p, next);
        return old;
    }
    case PBM_GETPOS:
        return p->pos;
    case PBM_SETBARCOLOR: {
        const COLORREF old = p->bar;
        p->bar = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(old);
    }
    case PBM_SETBKCOLOR: {
        const COLORREF old = p->back;
        p->back = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(old);
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
