// Status bars: parts along the bottom of the parent with text or owner-drawn contents.
#include "control.h"

#include <algorithm>
#include <cstring>

namespace gui::controls {
namespace {

// One section of the bar. With SBT_OWNERDRAW in flags, data is used and text is empty; otherwise
// text is shown and data is ignored.
struct Part {
    int right = -1; // -1: to the end
    std::string text;
    UINT flags = 0;
    LPARAM data = 0; // SBT_OWNERDRAW: what the parent gave
};

struct StatusBar : ControlState {
    // Holds at least one part at all times: it starts with one, and SB_SETPARTS refuses a count
    // below 1.
    std::vector<Part> parts{Part{}};
    // Kept apart from parts, so switching simple mode on and off loses neither set of texts.
    Part simplePart;
    bool simple = false;
    int minHeight = 0;
    COLORREF back = CLR_DEFAULT;
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// The larger of the font's line height plus 8 and the requested minimum plus 4. With a line height
// of 16 and a minimum of 30 the result is max(24, 34) = 34.
int Height(HWND hwnd, StatusBar* s) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    const int h = LineHeight(dc) + 8;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return std::max(h, s->minHeight + 4);
}

// Follows the parent's client area: along the bottom (or top) edge, full width.
void Align(HWND hwnd, StatusBar* s) {
    const DWORD style = StyleOf(hwnd);
    HWND parent = GetParent(hwnd);
    // With either style the bar's place and size are left to whoever created it.
    if (parent == nullptr || (style & CCS_NOPARENTALIGN) || (style & CCS_NORESIZE)) {
        return;
    }
    RECT client;
    GetClientRect(parent, &client);
    const int h = Height(hwnd, s);
    // CCS_BOTTOM covers both bits of the position field and CCS_TOP is one of them, so the masked
    // value must equal CCS_TOP exactly. Anything else goes to the bottom: with a client of 400 by
    // 300 and a height of 24, the bar lies at y = 276.
    const bool top = (style & CCS_BOTTOM) == CCS_TOP;
    SetWindowPos(hwnd, nullptr, 0, top ? 0 : client.bottom - h, client.right, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The index must be valid for parts unless simple mode is on, where it is ignored and the full
// width is returned. Right edges 100, 200 and -1 in a client 300 wide give 0 to 100, 102 to 200
// and 202 to 300, with a gap of 2 between parts.
RECT PartRect(HWND hwnd, const StatusBar* s, int i) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (s->simple) {
        return RECT{0, 2, client.right, client.bottom};
    }
    const int left = i == 0 ? 0 : s->parts[size_t(i - 1)].right + 2;
    int right = s->parts[size_t(i)].right;
    if (right < 0 || right > client.right) {
        right = client.right;
    }
    // A part that starts beyond the client's right edge gets zero width instead of a negative one:
    // left 202 in a client 150 wide gives 202 to 202.
    return RECT{left, 2, std::max(left, right), client.bottom};
}

void Paint(HWND hwnd, StatusBar* s, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = CreateSolidBrush(s->back == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : s->back);
    FillRect(dc, &client, back);
    DeleteObject(back);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Simple mode draws simplePart alone as index 0, which is also the itemID an owner-drawing
    // parent receives.
    const int count = s->simple ? 1 : int(s->parts.size());
    for (int i = 0; i < count; ++i) {
        const Part& p = s->simple ? s->simplePart : s->parts[size_t(i)];
        RECT r = PartRect(hwnd, s, i);
        if (!(p.flags & SBT_NOBORDERS)) {
            RECT edge = r;
            DrawEdge(dc, &edge, (p.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        InflateRect(&r, -1, -1);
        if (p.flags & SBT_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlID = UINT(GetDlgCtrlID(hwnd));
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = r;
            // Hands back the value the parent passed with SB_SETTEXT, so it can tell what to draw.
            dis.itemData = ULONG_PTR(p.data);
            SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        // Tabs split the text into left, centred and right-aligned pieces.
        const std::string& text = p.text;
        // For "a\tbc" tab1 is 1 and tab2 is npos, so end becomes the text size 4 and the centred
        // piece has 4 - 1 - 1 = 2 characters. Without a tab the whole text is left-aligned. Tabs
        // after the second stay in the right-aligned piece.
        const size_t tab1 = (p.flags & SBT_NOTABPARSING) ? std::string::npos : text.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? std::string::npos : text.find('\t', tab1 + 1);
        RECT t{r.left + 3, r.top, r.right - 3, r.bottom};
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        DrawText(dc, text.c_str(), int(std::min(tab1, text.size())), &t, format);
        if (tab1 != std::string::npos) {
            const size_t end = std::min(tab2, text.size());
            DrawText(dc, text.c_str() + tab1 + 1, int(end - tab1 - 1), &t, format | DT_CENTER);
            if (tab2 != std::string::npos) {
                DrawText(dc, text.c_str() + tab2 + 1, int(text.size() - tab2 - 1), &t, format | DT_RIGHT);
            }
        }
    }
    // A maximized top-level window shows no grip. The 14 pixels must match the hit area in
    // WM_NCHITTEST, or the drawn grip and the one that reacts would differ.
    if ((StyleOf(hwnd) & SBARS_SIZEGRIP) && !IsZoomed(GetAncestor(hwnd, GA_ROOT))) {
        RECT grip{client.right - 14, client.bottom - 14, client.right, client.bottom};
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    SelectObject(dc, oldFont);
}

// The low byte of wParam is the part index and the bits above it carry flags: 0x0102 means part 2
// with flags 0x0100. SB_SIMPLEID reaches simplePart in either mode, and so does index 0 while
// simple mode is on. An index past the last part gives null, which callers must check. The pointer
// is valid only until parts is resized.
Part* PartOf(StatusBar* s, WPARAM wParam) {
    const int i = int(wParam & 0xFF);
    if (i == SB_SIMPLEID || (s->simple && i == 0)) {
        return s->simple || i == SB_SIMPLEID ? &s->simplePart : nullptr;
    }
    return i < int(s->parts.size()) ? &s->parts[size_t(i)] : nullptr;
}

} // namespace

LRESULT CALLBACK StatusBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StatusBar* s = nullptr;
    LRESULT result = 0;
    if (ControlPrologue(hwnd, message, wParam, lParam, s, &result)) {
        // The prologue has already dealt with the message, but a new font changes the result of
        // Height, so the bar must be placed again.
        if (message == WM_SETFONT) {
            Align(hwnd, s);
        }
        return result;
    }
    switch (message) {
    case WM_CREATE:
        Align(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, s, dc); });
    case WM_SIZE:
        // The parent passes its own WM_SIZE on; the bar follows the parent's new size.
        if (!(StyleOf(hwnd) & CCS_NORESIZE)) {
            RECT r;
            GetClientRect(GetParent(hwnd), &r);
            RECT own;
            GetWindowRect(hwnd, &own);
            // Brings the bar's screen rectangle into the parent's client coordinates, where it can
            // be compared with the client size.
            MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&own), 2);
            // A bottom bar that already spans the width and touches the bottom edge is left alone,
            // so a WM_SIZE caused by Align's own SetWindowPos does not start another round.
            if (own.right - own.left != r.right || own.bottom != r.bottom) {
                Align(hwnd, s);
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_NCHITTEST: {
        // The grip sizes the parent.
        RECT r;
        GetWindowRect(hwnd, &r);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The mouse position is in screen coordinates, hence the window rectangle rather than the
        // client one.
        if ((StyleOf(hwnd) & SBARS_SIZEGRIP) && p.x >= r.right - 14 && p.y >= r.bottom - 14) {
            return HTBOTTOMRIGHT;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == HTBOTTOMRIGHT) {
            // The size command takes a direction in its low bits, counted from 1 at HTLEFT: 17 -
            // 10 + 1 = 8, the bottom right corner. It goes to the top-level window, which then
            // does the sizing.
            return SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND,
                               SC_SIZE + (HTBOTTOMRIGHT - HTLEFT + 1), lParam);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case SB_SETPARTS: {
        const int count = int(wParam);
        const auto* rights = reinterpret_cast<const int*>(lParam);
        // Checked before anything changes, so a refused call leaves the existing parts as they
        // were.
        if (count < 1 || count > 256 || rights == nullptr) {
            return FALSE;
        }
        // Parts that remain keep their text and flags, surplus ones at the end are dropped, and
        // added ones start empty.
        s->parts.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            s->parts[size_t(i)].right = rights[i];
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* rights = reinterpret_cast<int*>(lParam);
        if (rights != nullptr) {
            for (int i = 0; i < std::min(int(wParam), int(s->parts.size())); ++i) {
                rights[i] = s->parts[size_t(i)].right;
            }
        }
        // Returns the full count even if fewer edges were copied, so a caller can pass null first
        // to learn how much room it needs.
        return LRESULT(s->parts.size());
    }
    case SB_SETTEXT: {
        Part* p = PartOf(s, wParam);
        if (p == nullptr) {
            return FALSE;
        }
        // The flags are replaced as a whole with each text, so a style such as SBT_NOBORDERS must
        // be passed again every time.
        p->flags = UINT(wParam) & 0xFF00u;
        if (p->flags & SBT_OWNERDRAW) {
            p->data = lParam;
            p->text.clear();
        } else {
            p->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH: {
        Part* p = PartOf(s, wParam);
        if (p == nullptr) {
            return 0;
        }
        if (p->flags & SBT_OWNERDRAW) {
            // For an owner-drawn part SB_GETTEXT returns the parent's value itself and does not
            // touch the buffer.
            return message == SB_GETTEXT ? p->data : MAKELONG(0, p->flags);
        }
        if (message == SB_GETTEXT && lParam != 0) {
            // Copies the terminating zero too, so the buffer must hold the length plus one.
            // SB_GETTEXTLENGTH gives that length in its low word.
            std::memcpy(reinterpret_cast<char*>(lParam), p->text.c_str(), p->text.size() + 1);
        }
        // Length in the low word, flags in the high word: 5 characters with flags 0x0100 give
        // 0x01000005.
        return MAKELONG(p->text.size(), p->flags);
    }
    case SB_GETRECT:
        // Simple mode has a single rectangle, so only index 0 is accepted then.
        if (lParam == 0 || int(wParam) < 0 || int(wParam) >= (s->simple ? 1 : int(s->parts.size()))) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = PartRect(hwnd, s, int(wParam));
        return TRUE;
    case SB_GETBORDERS:
        if (lParam != 0) {
            auto* b = reinterpret_cast<int*>(lParam);
            b[0] = 0;
            // The top border and the gap between parts, both 2, repeat the values built into
            // PartRect and must change with them.
            b[1] = 2;
            b[2] = 2;
        }
        return TRUE;
    case SB_SETMINHEIGHT:
        s->minHeight = int(wParam);
        // The minimum has an effect only through Height, which Align calls.
        Align(hwnd, s);
        return 0;
    case SB_SIMPLE:
        s->simple = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case SB_ISSIMPLE:
        return s->simple;
    case SB_SETBKCOLOR: {
        const COLORREF old = s->back;
        s->back = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
