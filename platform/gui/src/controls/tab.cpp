// Tab controls: one row of tabs (scrolled with two arrows when they do not fit), owner-drawn tabs,
// fixed-width tabs and the display area below them.
#include "control.h"

#include <algorithm>
#include <cstring>

namespace gui::controls {
namespace {

// One tab as the item messages store it. The text is a copy of the caller's string, while lParam
// is opaque caller data that TCM_GETITEM and owner drawing hand back unchanged.
struct Tab {
    std::string text;
    // A negative index means no image, and then TabWidth and DrawTab set no room aside for one.
    int image = -1;
    LPARAM lParam = 0;
    // Bits kept for TCIF_STATE; they are stored and returned, and the drawing code does not read
    // them.
    DWORD state = 0;
};

// Per-window state that TabProc gets from ControlPrologue. Indices refer to tabs and use -1 for
// none, so code that adds or removes tabs must also shift the selection.
struct TabControl : ControlState {
    std::vector<Tab> tabs;
    // It becomes -1 when the selected tab is deleted; the next insertion then selects tab 0.
    int selected = -1;
    // Set together with selected by UserSelect and TCM_SETCURSEL. While it is -1, TCM_GETCURFOCUS
    // answers with the selection instead.
    int focus = -1;
    int first = 0; // first tab shown when they are scrolled
    // Takes effect only with TCS_FIXEDWIDTH and a value above zero; otherwise each tab is
    // measured.
    int fixedWidth = 0;
    // Zero means the height follows the font.
    int fixedHeight = 0;
    int paddingX = 6;
    // Borrowed from the caller: nothing here destroys it, and TCM_SETIMAGELIST returns the
    // previous list.
    HIMAGELIST images = nullptr;
    bool focused = false;
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// Height of the tab row: the fixed height if one is set, else the font's line height plus 8, so a
// 13 pixel line gives 21.
int TabHeight(HWND hwnd, TabControl* t) {
    if (t->fixedHeight > 0) {
        return t->fixedHeight;
    }
    HDC dc = GetDC(hwnd);
    // A fresh DC does not carry the control's font, so it must be selected before measuring and
    // the old one put back before the DC is released.
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    const int h = LineHeight(dc) + 8;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return h;
}

// Width of one tab; i must be a valid index, as it is not checked. A 40 pixel text with padding 6
// and a 16 pixel image gives 40 + 12 + 16 + 3 = 71.
int TabWidth(HWND hwnd, TabControl* t, int i) {
    if ((StyleOf(hwnd) & TCS_FIXEDWIDTH) && t->fixedWidth > 0) {
        return t->fixedWidth;
    }
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    const std::string& text = t->tabs[size_t(i)].text;
    int width = TextWidth(dc, text.c_str(), int(text.size())) + 2 * t->paddingX;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    int cx = 0;
    int cy = 0;
    if (t->images != nullptr && t->tabs[size_t(i)].image >= 0 && ImageList_GetIconSize(t->images, &cx, &cy)) {
        width += cx + 3;
    }
    // An empty label would give only its padding, so 24 pixels is the least a measured tab gets.
    return std::max(width, 24);
}

bool Bottom(HWND hwnd) {
    return (StyleOf(hwnd) & TCS_BOTTOM) != 0;
}

// The full-width strip that holds the tabs. In a client area 200 high with 21 pixel tabs it spans
// 0 to 21, or 179 to 200 with TCS_BOTTOM.
RECT TabsBand(HWND hwnd, TabControl* t) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int h = TabHeight(hwnd, t);
    return Bottom(hwnd) ? RECT{0, client.bottom - h, client.right, client.bottom}
                        : RECT{0, 0, client.right, h};
}

// Adds up all tab widths from the same 2 pixel margin that ItemRect uses. Nothing is cached, so
// the answer follows changes of text, font, padding and window size; three 70 pixel tabs end at
// 212 and overflow a width of 200.
bool Overflows(HWND hwnd, TabControl* t) {
    RECT client;
    GetClientRect(hwnd, &client);
    int x = 2;
    for (int i = 0; i < int(t->tabs.size()); ++i) {
        x += TabWidth(hwnd, t, i);
    }
    return x > client.right;
}

// Two square arrows side by side at the right end of the strip, each at most 16 pixels. With a
// strip 200 wide and 21 high the size is min(17, 16) = 16, so they span 166 to 198.
RECT ArrowsRect(HWND hwnd, TabControl* t) {
    const RECT band = TabsBand(hwnd, t);
    const int size = std::min<LONG>(band.bottom - band.top - 4, 16);
    return RECT{band.right - 2 * size - 2, band.top + 1, band.right - 2, band.top + 1 + size};
}

// Position of a tab in client coordinates, found by adding the widths of the tabs shown before it.
// The index must be valid. With first at 1 and 70 pixel tabs, tab 2 spans 72 to 142.
RECT ItemRect(HWND hwnd, TabControl* t, int index) {
    const RECT band = TabsBand(hwnd, t);
    int x = 2;
    const int start = Overflows(hwnd, t) ? t->first : 0;
    // Tabs scrolled off to the left get a place far outside the window but keep their real width.
    if (index < start) {
        return RECT{-1000, band.top, -1000 + TabWidth(hwnd, t, index), band.bottom};
    }
    for (int i = start; i < index; ++i) {
        x += TabWidth(hwnd, t, i);
    }
    // The 2 pixels left free above the tab give the selected one room to grow in DrawTab.
    return RECT{x, band.top + 2, x + TabWidth(hwnd, t, index), band.bottom};
}

// Takes the tab row off one side and then 3 pixels off each side for the page's edge. With 21
// pixel tabs on top, {0, 0, 200, 100} becomes {3, 24, 197, 97}; TCM_ADJUSTRECT also does the
// reverse.
RECT DisplayRect(HWND hwnd, TabControl* t, RECT r) {
    const int h = TabHeight(hwnd, t);
    if (Bottom(hwnd)) {
        r.bottom -= h;
    } else {
        r.top += h;
    }
    InflateRect(&r, -3, -3);
    return r;
}

// Index of the tab under a client point, or -1 for none. The mouse handlers and TCM_HITTEST share
// it, so they agree on what counts as a tab.
int HitTest(HWND hwnd, TabControl* t, POINT p) {
    for (int i = Overflows(hwnd, t) ? t->first : 0; i < int(t->tabs.size()); ++i) {
        const RECT r = ItemRect(hwnd, t, i);
        if (PtInRect(&r, p)) {
            if (Overflows(hwnd, t)) {
                const RECT arrows = ArrowsRect(hwnd, t);
                // A tab may run on beneath the arrows. Everything from their left edge onwards is
                // refused, which matches the clipping in Paint.
                if (p.x >= arrows.left) {
                    return -1;
                }
            }
            return i;
        }
    }
    return -1;
}

// Changes the selection as the user does: TCN_SELCHANGING may refuse, then TCN_SELCHANGE.
void UserSelect(HWND hwnd, TabControl* t, int i) {
    // The range check lets the arrow keys pass selected - 1 or + 1 unchecked: stepping past either
    // end does nothing. Choosing the current tab again sends no notifications.
    if (i < 0 || i >= int(t->tabs.size()) || i == t->selected) {
        return;
    }
    NMHDR nm{};
    // Nothing has changed yet at this point, so a refusal needs no undoing and the parent still
    // reads the old selection.
    if (NotifyParent(hwnd, &nm, TCN_SELCHANGING)) {
        return;
    }
    // The new index is stored before TCN_SELCHANGE, because a parent that answers it with
    // TCM_GETCURSEL must get the new tab.
    t->selected = i;
    t->focus = i;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, &nm, TCN_SELCHANGE);
}

// Draws one tab into r, a copy of its ItemRect. The caller must already have selected the
// control's font into dc.
void DrawTab(HWND hwnd, TabControl* t, HDC dc, int i, RECT r) {
    const bool selected = i == t->selected;
    if (selected) {
        // The selected tab stands out and joins its page: it covers the page's edge beside it.
        InflateRect(&r, 2, 2);
    }
    // The parent draws the whole tab, face and edge included, in the rectangle already enlarged
    // for a selected tab.
    if (StyleOf(hwnd) & TCS_OWNERDRAWFIXED) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_TAB;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemID = UINT(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        // The tab's lParam travels along, so the parent can find its own data without asking for
        // the item.
        dis.itemData = ULONG_PTR(t->tabs[size_t(i)].lParam);
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    RECT face = r;
    FillRect(dc, &face, GetSysColorBrush(COLOR_3DFACE));
    // The side that faces the page gets no edge, so the tab looks open towards it.
    DrawEdge(dc, &face, EDGE_RAISED,
             Bottom(hwnd) ? (BF_LEFT | BF_RIGHT | BF_BOTTOM) : (BF_LEFT | BF_TOP | BF_RIGHT));
    RECT text{r.left + t->paddingX, r.top, r.right - t->paddingX, r.bottom};
    const Tab& tab = t->tabs[size_t(i)];
    int cx = 0;
    int cy = 0;
    // The same condition as in TabWidth, so the room measured there is the room used here. A 16
    // pixel image in a 21 pixel tab starts (21 - 16) / 2 = 2 pixels down.
    if (t->images != nullptr && tab.image >= 0 && ImageList_GetIconSize(t->images, &cx, &cy)) {
        ImageList_Draw(t->images, tab.image, dc, text.left, r.top + (r.bottom - r.top - cy) / 2,
                       ILD_TRANSPARENT);
        text.left += cx + 3;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The ellipsis matters for fixed-width tabs, whose label may be wider than the tab.
    DrawControlText(dc, tab.text, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS,
                    IsWindowEnabled(hwnd) != FALSE);
    if (selected && t->focused) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

// Draws from back to front: background, page edge, unselected tabs, the selected tab, then the
// arrows. The selected tab must follow the others because it is enlarged and overlaps its
// neighbours.
void Paint(HWND hwnd, TabControl* t, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, ControlColors(hwnd, WM_CTLCOLORDLG, dc));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    RECT page = client;
    const int h = TabHeight(hwnd, t);
    if (Bottom(hwnd)) {
        page.bottom -= h;
    } else {
        page.top += h;
    }
    DrawEdge(dc, &page, EDGE_RAISED, BF_RECT);
    const bool overflow = Overflows(hwnd, t);
    const RECT arrows = ArrowsRect(hwnd, t);
    if (overflow) {
        // Keeps a partly visible tab from being painted under the arrows.
        IntersectClipRect(dc, 0, 0, arrows.left, client.bottom);
    }
    for (int i = overflow ? t->first : 0; i < int(t->tabs.size()); ++i) {
        if (i != t->selected) {
            DrawTab(hwnd, t, dc, i, ItemRect(hwnd, t, i));
        }
    }
    // Nothing is drawn when there is no selection (-1) or when the selected tab is scrolled off to
    // the left.
    if (t->selected >= (overflow ? t->first : 0) && t->selected < int(t->tabs.size())) {
        DrawTab(hwnd, t, dc, t->selected, ItemRect(hwnd, t, t->selected));
    }
    // The arrows lie wholly outside the clipped area, so the clip must be lifted before they are
    // drawn.
    SelectClipRgn(dc, nullptr);
    if (overflow) {
        const int size = arrows.bottom - arrows.top;
        RECT left{arrows.left, arrows.top, arrows.left + size, arrows.bottom};
        RECT right{left.right, arrows.top, arrows.right, arrows.bottom};
        // Each arrow is greyed at its end of the range, 0 and count - 1, the same limits that
        // WM_LBUTTONDOWN clamps first to.
        DrawFrameControl(dc, &left, DFC_SCROLL, DFCS_SCROLLLEFT | (t->first == 0 ? DFCS_INACTIVE : 0));
        DrawFrameControl(dc, &right, DFC_SCROLL,
                         DFCS_SCROLLRIGHT | (t->first >= int(t->tabs.size()) - 1 ? DFCS_INACTIVE : 0));
    }
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT CALLBACK TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TabControl* t = nullptr;
    LRESULT result = 0;
    // A true result means the message has been answered already; after this call t is used without
    // further checks.
    if (ControlPrologue(hwnd, message, wParam, lParam, t, &result)) {
        return result;
    }
    switch (message) {
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between controls, and WM_KEYDOWN
        // would not see them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
    case WM_NCHITTEST: {
        // Only the tabs and the scroll arrows take the mouse: the rest of the control lets the point
        // through to the sibling beneath it (a window placed in the tab row) or to the parent.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_NCHITTEST carries screen coordinates, while HitTest and the rectangles are in client
        // coordinates.
        ScreenToClient(hwnd, &p);
        if (HitTest(hwnd, t, p) >= 0) {
            return HTCLIENT;
        }
        // HitTest answers -1 over the arrows, so they need a test of their own.
        if (Overflows(hwnd, t)) {
            const RECT arrows = ArrowsRect(hwnd, t);
            if (PtInRect(&arrows, p)) {
                return HTCLIENT;
            }
        }
        return HTTRANSPARENT;
    }
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, t, dc); });
    // The width decides whether the tabs overflow, so a new size can change the whole row.
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The arrows come first: their left half scrolls back one tab and their right half forward
        // one. With five tabs, first stays within 0 to 4.
        if (Overflows(hwnd, t)) {
            const RECT arrows = ArrowsRect(hwnd, t);
            if (PtInRect(&arrows, p)) {
                const bool left = p.x < arrows.left + (arrows.right - arrows.left) / 2;
                t->first = std::clamp(t->first + (left ? -1 : 1), 0, std::max(0, int(t->tabs.size()) - 1));
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
        }
        const int i = HitTest(hwnd, t, p);
        if (i >= 0) {
            // A click takes the focus only when the style asks for it, and TCS_FOCUSNEVER
            // overrides that.
            if ((StyleOf(hwnd) & TCS_FOCUSONBUTTONDOWN) && !(StyleOf(hwnd) & TCS_FOCUSNEVER)) {
                SetFocus(hwnd);
            }
            UserSelect(hwnd, t, i);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        NMHDR nm{};
        NotifyParent(hwnd, &nm, NM_CLICK);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR nm{};
        NotifyParent(hwnd, &nm, NM_RCLICK);
        // The default handling turns the button release into WM_CONTEXTMENU, so the message must
        // still be passed on.
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_KEYDOWN: {
        NMTCKEYDOWN key{};
        key.wVKey = WORD(wParam);
        // The parent hears of each key, including those the control ignores, before the selection
        // moves.
        NotifyParent(hwnd, &key.hdr, TCN_KEYDOWN);
        if (wParam == VK_LEFT || wParam == VK_RIGHT) {
            UserSelect(hwnd, t, t->selected + (wParam == VK_LEFT ? -1 : 1));
        }
        return 0;
    }
    case TCM_GETITEMCOUNT:
        return LRESULT(t->tabs.size());
    case TCM_INSERTITEM: {
        const auto* in = reinterpret_cast<const TCITEM*>(lParam);
        if (in == nullptr) {
            return -1;
        }
        Tab tab;
        if ((in->mask & TCIF_TEXT) && in->pszText != nullptr) {
            tab.text = in->pszText;
        }
        if (in->mask & TCIF_IMAGE) {
            tab.image = in->iImage;
        }
        if (in->mask & TCIF_PARAM) {
            tab.lParam = in->lParam;
        }
        // Out-of-range positions are pulled in: index 99 with three tabs appends at 3, and a
        // negative one goes to the front.
        const int index = std::clamp(int(wParam), 0, int(t->tabs.size()));
        t->tabs.insert(t->tabs.begin() + index, tab);
        // With no selection, tab 0 becomes selected without any notification. Otherwise the index
        // moves along with its tab: with tab 2 selected, inserting at 1 makes it 3.
        if (t->selected < 0) {
            t->selected = 0;
        } else if (index <= t->selected) {
            ++t->selected;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case TCM_SETITEM:
    case TCM_GETITEM: {
        auto* item = reinterpret_cast<TCITEM*>(lParam);
        if (item == nullptr || int(wParam) < 0 || int(wParam) >= int(t->tabs.size())) {
            return FALSE;
        }
        Tab& tab = t->tabs[wParam];
        if (message == TCM_SETITEM) {
            if (item->mask & TCIF_TEXT) {
                // A null text clears the label.
                tab.text = item->pszText != nullptr ? item->pszText : "";
            }
            if (item->mask & TCIF_IMAGE) {
                tab.image = item->iImage;
            }
            if (item->mask & TCIF_PARAM) {
                tab.lParam = item->lParam;
            }
            if (item->mask & TCIF_STATE) {
                // Only bits in dwStateMask change: state 0101 with mask 0011 and new bits 0010
                // becomes 0110.
                tab.state = (tab.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        if ((item->mask & TCIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
            // One byte is kept for the terminator, so "Settings" with cchTextMax 5 is cut to
            // "Sett". The test for a positive size keeps this subtraction from wrapping.
            const size_t n = std::min(tab.text.size(), size_t(item->cchTextMax) - 1);
            std::memcpy(item->pszText, tab.text.data(), n);
            item->pszText[n] = '\0';
        }
        if (item->mask & TCIF_IMAGE) {
            item->iImage = tab.image;
        }
        if (item->mask & TCIF_PARAM) {
            item->lParam = tab.lParam;
        }
        if (item->mask & TCIF_STATE) {
            item->dwState = tab.state & item->dwStateMask;
        }
        return TRUE;
    }
    case TCM_DELETEITEM: {
        const int i = int(wParam);
        if (i < 0 || i >= int(t->tabs.size())) {
            return FALSE;
        }
        t->tabs.erase(t->tabs.begin() + i);
        // Deleting the selected tab leaves no selection and notifies nobody; deleting one before
        // it shifts the index so the same tab stays selected.
        if (t->selected == i) {
            t->selected = -1;
        } else if (t->selected > i) {
            --t->selected;
        }
        // Keeps the scroll position on an existing tab, or at 0 once the last one is gone.
        t->first = std::min(t->first, std::max(0, int(t->tabs.size()) - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        t->tabs.clear();
        t->selected = -1;
        t->first = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMRECT:
        if (lParam == 0 || int(wParam) < 0 || int(wParam) >= int(t->tabs.size())) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, t, int(wParam));
        return TRUE;
    case TCM_GETCURSEL:
        return t->selected;
    // Selects without sending notifications, unlike UserSelect, and returns the previous index. An
    // index out of range returns -1 and leaves the selection alone.
    case TCM_SETCURSEL: {
        const int old = t->selected;
        if (int(wParam) < 0 || int(wParam) >= int(t->tabs.size())) {
            return -1;
        }
        t->selected = int(wParam);
        t->focus = t->selected;
        // Scrolls back so that a tab hidden on the left becomes the first one shown.
        if (Overflows(hwnd, t) && t->selected < t->first) {
            t->first = t->selected;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS:
        return t->focus >= 0 ? t->focus : t->selected;
    // Acts like a click by the user: the parent is notified and may refuse.
    case TCM_SETCURFOCUS:
        UserSelect(hwnd, t, int(wParam));
        return 0;
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return -1;
        }
        const int i = HitTest(hwnd, t, info->pt);
        info->flags = i >= 0 ? TCHT_ONITEMLABEL : TCHT_NOWHERE;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr) {
            return 0;
        }
        // The two directions undo each other: with 21 pixel tabs on top, {3, 24, 197, 97} grows
        // back to {0, 0, 200, 100}.
        if (wParam) {
            // From a display rectangle to the window rectangle that holds it.
            InflateRect(r, 3, 3);
            const int h = TabHeight(hwnd, t);
            if (Bottom(hwnd)) {
                r->bottom += h;
            } else {
                r->top -= h;
            }
        } else {
            *r = DisplayRect(hwnd, t, *r);
        }
        return 0;
    }
    case TCM_SETITEMSIZE: {
        // The old size must be read before it is overwritten. The height reported is the one in
        // effect, even when it came from the font.
        const LRESULT old = MAKELONG(t->fixedWidth, TabHeight(hwnd, t));
        // A zero in either half brings back the measured size for that dimension.
        t->fixedWidth = LOWORD(lParam);
        t->fixedHeight = HIWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_SETPADDING:
        t->paddingX = LOWORD(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TCM_SETMINTABWIDTH:
        return 0;
    case TCM_GETROWCOUNT:
        return 1;
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = t->images;
        t->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(t->images);
    case TCM_SETITEMEXTRA:
        return TRUE;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
