// List boxes, also serving as the list a combo box drops down ("ComboLBox").
#include "control.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gui::controls {
namespace {

// One row. In a list without strings, text stays empty and data holds the value passed on
// insertion. height counts in variable-height lists, where 0 means the common row height applies.
struct Item {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0;
};

// caret, anchor and top are indices into items, so code that adds or removes rows has to keep them
// in step. For caret and anchor, -1 means none. An itemHeight of 0 means not measured yet.
struct ListBox : ControlState {
    std::vector<Item> items;
    int caret = -1; // focused item (the selection of a single-selection list)
    int anchor = -1;
    int top = 0;
    int itemHeight = 0;
    HWND combo = nullptr; // set when this is the list of a combo box
    bool vscroll = false; // created with WS_VSCROLL: the bar comes and goes with the items
    bool focused = false;
    bool tracking = false;
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool Multiple(HWND hwnd) {
    return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool OwnerDraw(HWND hwnd) {
    return (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list without LBS_HASSTRINGS keeps bare values. Insert, Find and LB_GETTEXT then
// treat the caller's parameter as data instead of a text pointer.
bool HasStrings(HWND hwnd) {
    return !OwnerDraw(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS);
}

// Notifications and colour requests from a dropped list go to its combo box, otherwise to the
// parent.
HWND Target(HWND hwnd, const ListBox* l) {
    return l->combo != nullptr ? l->combo : GetParent(hwnd);
}
// Owner-draw messages skip the combo box and go to its parent, which is the window that measures
// and draws the items.
HWND OwnerDrawTarget(HWND hwnd, const ListBox* l) {
    return l->combo != nullptr ? GetParent(l->combo) : GetParent(hwnd);
}

void Notify(HWND hwnd, const ListBox* l, UINT code) {
    // LBS_NOTIFY matters for a standalone list; a combo box gets the notifications regardless of
    // it.
    if (l->combo == nullptr && !(StyleOf(hwnd) & LBS_NOTIFY)) {
        return;
    }
    HWND target = Target(hwnd, l);
    if (target != nullptr) {
        SendMessage(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
    }
}

// Measured on first use and then cached. WM_SETFONT sets the cache back to 0 so that the next call
// measures with the new font; a dropped list uses the font of its combo box.
int ItemHeight(HWND hwnd, ListBox* l) {
    if (l->itemHeight <= 0) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(l->combo != nullptr ? l->combo : hwnd));
        l->itemHeight = LineHeight(dc) + 2;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    return l->itemHeight;
}

// The index must be valid: in a variable-height list it is used to read items without a check.
int HeightOf(HWND hwnd, ListBox* l, int index) {
    if ((StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && l->items[size_t(index)].height > 0) {
        return l->items[size_t(index)].height;
    }
    return ItemHeight(hwnd, l);
}

// Counts the whole rows that fit, starting at top: with a client height of 100 and rows of 30, the
// fourth would end at 120, so the result is 3. If no row fits or the list is empty, the common row
// height gives an estimate. The result is at least 1, so paging and scrolling have a usable page
// size.
int VisibleCount(HWND hwnd, ListBox* l) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0;
    int count = 0;
    for (int i = l->top; i < int(l->items.size()); ++i) {
        y += HeightOf(hwnd, l, i);
        if (y > client.bottom) {
            break;
        }
        ++count;
    }
    return std::max(1, count == 0 ? client.bottom / ItemHeight(hwnd, l) : count);
}

// Works for rows scrolled out of view too. With top at 5 and rows of 20, row 3 lies at -40 to -20.
// The heights are summed row by row because they may differ.
RECT ItemRect(HWND hwnd, ListBox* l, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0;
    if (index >= l->top) {
        for (int i = l->top; i < index; ++i) {
            y += HeightOf(hwnd, l, i);
        }
    } else {
        for (int i = index; i < l->top; ++i) {
            y -= HeightOf(hwnd, l, i);
        }
    }
    return RECT{0, y, client.right, y + HeightOf(hwnd, l, index)};
}

// Returns -1 for an empty list, otherwise an index even when the point is outside. A point above
// gives the row before top and one below the last row gives the last row; a drag uses this to
// scroll. Callers that need a real hit must look at outside as well.
int ItemAt(HWND hwnd, ListBox* l, POINT p, bool* outside) {
    RECT client;
    GetClientRect(hwnd, &client);
    *outside = !PtInRect(&client, p);
    if (l->items.empty()) {
        return -1;
    }
    int y = 0;
    for (int i = l->top; i < int(l->items.size()); ++i) {
        const int h = HeightOf(hwnd, l, i);
        if (p.y < y + h) {
            return p.y < 0 ? std::max(0, l->top - 1) : i;
        }
        y += h;
    }
    *outside = true;
    return int(l->items.size()) - 1;
}

void UpdateScroll(HWND hwnd, ListBox* l) {
    if (!l->vscroll) {
        return;
    }
    // Positions are row indices. With 10 rows of which 4 fit, the range is 0 to 9 and the page 4,
    // so the thumb stops at 6, the same limit that SetTop computes.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS |
                      ((StyleOf(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u),
                  0,
                  std::max(0, int(l->items.size()) - 1),
                  UINT(VisibleCount(hwnd, l)),
                  l->top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Without LBS_NOINTEGRALHEIGHT a list box shows whole rows only: its height shrinks to a multiple of
// the row height (the list of a combo box and variable-height lists keep theirs).
void FitIntegralHeight(HWND hwnd, ListBox* l) {
    if ((StyleOf(hwnd) & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || l->combo != nullptr) {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    const int row = ItemHeight(hwnd, l);
    const int extra = client.bottom % row;
    // A client height of 105 with rows of 20 loses 5 pixels. The resize brings another WM_SIZE,
    // which finds no remainder and ends there. A list no taller than one row is left as it is,
    // since shrinking would leave it without any.
    if (extra != 0 && client.bottom > row) {
        RECT window;
        GetWindowRect(hwnd, &window);
        SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - extra,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The way to change top while rows exist, because it keeps top between 0 and the last useful
// position. The scroll bar is updated even if top stays the same, since callers also come here
// after the number of rows has changed.
void SetTop(HWND hwnd, ListBox* l, int top) {
    const int maxTop = std::max(0, int(l->items.size()) - VisibleCount(hwnd, l));
    top = std::clamp(top, 0, maxTop);
    if (top != l->top) {
        l->top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    UpdateScroll(hwnd, l);
}

// Scrolls no further than needed: a row above becomes the first one, a row below the last one.
// With top 0 and 3 visible rows, index 5 gives top 3. A negative index, meaning no row, is
// ignored.
void EnsureVisible(HWND hwnd, ListBox* l, int index) {
    if (index < 0) {
        return;
    }
    if (index < l->top) {
        SetTop(hwnd, l, index);
    } else {
        const int visible = VisibleCount(hwnd, l);
        if (index >= l->top + visible) {
            SetTop(hwnd, l, index - visible + 1);
        }
    }
}

// The first selected row, or -1, which equals LB_ERR and so can be returned to callers directly.
int Selected(const ListBox* l) {
    for (size_t i = 0; i < l->items.size(); ++i) {
        if (l->items[i].selected) {
            return int(i);
        }
    }
    return -1;
}

// Single selection: the caret is the selection.
bool SelectSingle(HWND hwnd, ListBox* l, int index) {
    // Taken before anything is modified. The caret is compared too because LB_SETCARETINDEX can
    // move it away from the selected row.
    const bool changed = Selected(l) != index || l->caret != index;
    for (Item& item : l->items) {
        item.selected = false;
    }
    if (index >= 0 && index < int(l->items.size())) {
        l->items[size_t(index)].selected = true;
    }
    l->caret = index;
    l->anchor = index;
    EnsureVisible(hwnd, l, index);
    if (changed) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return changed;
}

// Ignores case; if one text is the start of the other, the shorter comes first. The casts to
// unsigned char are needed because tolower is undefined for negative char values.
bool LessText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// With exact set, the lengths must match too, which turns the prefix test into a comparison that
// ignores case.
bool PrefixMatch(const std::string& text, const char* prefix, bool exact) {
    const size_t n = std::strlen(prefix);
    if (exact ? text.size() != n : text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The search begins behind start, wraps around and tests start itself last: with 5 rows and start
// 3 the order is 4, 0, 1, 2, 3. A negative start begins at row 0. In a list without strings, key
// is compared with the item data.
int Find(HWND hwnd, ListBox* l, int start, LPARAM key, bool exact) {
    const int n = int(l->items.size());
    for (int step = 1; step <= n; ++step) {
        const int i = ((start < 0 ? -1 : start) + step) % n;
        const Item& item = l->items[size_t(i)];
        if (HasStrings(hwnd) ? PrefixMatch(item.text, reinterpret_cast<const char*>(key), exact)
                             : item.data == ULONG_PTR(key)) {
            return i;
        }
    }
    return LB_ERR;
}

// An index of -1 appends, and one beyond the end gives LB_ERR. Returns the index where the row
// ended up, which in a sorted list is not the caller's choice.
int Insert(HWND hwnd, ListBox* l, int index, LPARAM value, bool sorted) {
    Item item;
    if (HasStrings(hwnd)) {
        item.text = value != 0 ? reinterpret_cast<const char*>(value) : "";
    } else {
        item.data = ULONG_PTR(value);
    }
    if (sorted && HasStrings(hwnd)) {
        // upper_bound puts a new text behind those that compare equal, so equal texts keep the
        // order of insertion. It relies on the rows already being in LessText order.
        index = int(std::upper_bound(l->items.begin(), l->items.end(), item,
                                     [](const Item& a, const Item& b) { return LessText(a.text, b.text); }) -
                    l->items.begin());
    } else if (index < 0 || index > int(l->items.size())) {
        if (index > int(l->items.size())) {
            return LB_ERR;
        }
        index = int(l->items.size());
    }
    l->items.insert(l->items.begin() + index, item);
    if (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) {
        MEASUREITEMSTRUCT mis{l->combo != nullptr ? UINT(ODT_COMBOBOX) : UINT(ODT_LISTBOX),
                              UINT(GetDlgCtrlID(l->combo != nullptr ? l->combo : hwnd)),
                              UINT(index),
                              0,
                              UINT(ItemHeight(hwnd, l)),
                              item.data};
        // The owner starts from the common row height and may overwrite it in mis. The row is
        // already in the list at this point, so index refers to it.
        SendMessage(OwnerDrawTarget(hwnd, l), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        l->items[size_t(index)].height = int(mis.itemHeight);
    }
    // A row inserted at or before the caret pushes the focused row down by one, and the caret
    // follows it.
    if (l->caret >= index) {
        ++l->caret;
    }
    UpdateScroll(hwnd, l);
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

void PaintItem(HWND hwnd, ListBox* l, HDC dc, int i, const RECT& r, HBRUSH background, COLORREF textColor) {
    const Item& item = l->items[size_t(i)];
    const bool focusItem = l->focused && i == l->caret;
    if (OwnerDraw(hwnd)) {
        // The owner draws the entire row, including selection and focus, so nothing is painted
        // here afterwards. For a dropped list, the combo box is named as the control, since that
        // is the window the owner knows.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = l->combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX;
        dis.CtlID = UINT(GetDlgCtrlID(l->combo != nullptr ? l->combo : hwnd));
        dis.itemID = UINT(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (item.selected ? ODS_SELECTED : 0) | (focusItem ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        dis.hwndItem = l->combo != nullptr ? l->combo : hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = item.data;
        SendMessage(OwnerDrawTarget(hwnd, l), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    RECT box = r;
    if (item.selected) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        FillRect(dc, &box, background);
        SetTextColor(dc, textColor);
    }
    RECT text{r.left + 2, r.top, r.right - 2, r.bottom};
    // DT_NOPREFIX keeps an "&" in the text as a plain character instead of underlining the next
    // one.
    DrawText(dc, item.text.c_str(), int(item.text.size()), &text,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                 ((StyleOf(hwnd) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (focusItem && (Multiple(hwnd) || l->combo == nullptr)) {
        DrawFocusRect(dc, &box);
    }
}

void Paint(HWND hwnd, ListBox* l, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HWND colorParent = Target(hwnd, l);
    // The receiver may set colours on dc and return a brush, so this has to come before
    // GetTextColor below. Without a brush the system window colours are used.
    HBRUSH background = reinterpret_cast<HBRUSH>(SendMessage(
        colorParent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    if (background == nullptr) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        background = GetSysColorBrush(COLOR_WINDOW);
    }
    const COLORREF textColor = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    FillRect(dc, &client, background);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(l->combo != nullptr ? l->combo : hwnd));
    SetBkMode(dc, TRANSPARENT);
    for (int i = l->top; i < int(l->items.size()); ++i) {
        const RECT r = ItemRect(hwnd, l, i);
        // Rows below the client area are not drawn, but one that is partly visible at the bottom
        // still is.
        if (r.top >= client.bottom) {
            break;
        }
        PaintItem(hwnd, l, dc, i, r, background, textColor);
    }
    // With no row to carry the focus rectangle, it is drawn where the first row would be.
    if (l->items.empty() && l->focused && l->combo == nullptr) {
        RECT r{0, 0, client.right, ItemHeight(hwnd, l)};
        DrawFocusRect(dc, &r);
    }
    SelectObject(dc, oldFont);
}

// A click or key chose item i. Returns true when the selection changed.
bool Choose(HWND hwnd, ListBox* l, int i, bool shift, bool control) {
    if (i < 0 || i >= int(l->items.size()) || (StyleOf(hwnd) & LBS_NOSEL)) {
        return false;
    }
    const DWORD style = StyleOf(hwnd);
    // Each click toggles one row and leaves the others alone; shift and control play no part.
    if (style & LBS_MULTIPLESEL) {
        l->items[size_t(i)].selected = !l->items[size_t(i)].selected;
        l->caret = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    }
    if (style & LBS_EXTENDEDSEL) {
        if (shift && l->anchor >= 0) {
            if (!control) {
                for (Item& item : l->items) {
                    item.selected = false;
                }
            }
            // The anchor stays where it is, so a range can be changed: with the anchor at 2, shift
            // and row 5 select 2 to 5, and shift and row 1 then select 1 to 2. With control held,
            // the rows selected before are kept.
            for (int k = std::min(l->anchor, i); k <= std::max(l->anchor, i); ++k) {
                l->items[size_t(k)].selected = true;
            }
        } else if (control) {
            l->items[size_t(i)].selected = !l->items[size_t(i)].selected;
            l->anchor = i;
        } else {
            for (Item& item : l->items) {
                item.selected = false;
            }
            l->items[size_t(i)].selected = true;
            l->anchor = i;
        }
        l->caret = i;
        EnsureVisible(hwnd, l, i);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    }
    return SelectSingle(hwnd, l, i);
}

} // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBox* l = nullptr;
    LRESULT result = 0;
    // The prologue has already dealt with WM_SETFONT when it returns true. What depends on the row
    // height follows here, starting with the cached height, because FitIntegralHeight would
    // otherwise use the old one.
    if (ControlPrologue(hwnd, message, wParam, lParam, l, &result)) {
        if (message == WM_SETFONT) {
            l->itemHeight = 0;
            FitIntegralHeight(hwnd, l);
            UpdateScroll(hwnd, l);
        }
        return result;
    }
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        l->vscroll = (DWORD(cs->style) & WS_VSCROLL) != 0;
        // Whoever creates a list of this class must pass the combo box as the creation parameter.
        // It is stored before WM_MEASUREITEM is sent, since the receiver depends on it.
        if (IsClass(hwnd, kComboListClass)) {
            l->combo = reinterpret_cast<HWND>(cs->lpCreateParams);
        }
        if (StyleOf(hwnd) & LBS_OWNERDRAWFIXED) {
            MEASUREITEMSTRUCT mis{l->combo != nullptr ? UINT(ODT_COMBOBOX) : UINT(ODT_LISTBOX),
                                  UINT(GetDlgCtrlID(l->combo != nullptr ? l->combo : hwnd)),
                                  0,
                                  0,
                                  UINT(ItemHeight(hwnd, l)),
                                  0};
            SendMessage(OwnerDrawTarget(hwnd, l), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
            // At least 1, because VisibleCount and FitIntegralHeight divide by the row height.
            // Variable-height rows are measured one by one in Insert instead.
            l->itemHeight = std::max(1, int(mis.itemHeight));
        }
        UpdateScroll(hwnd, l);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Paint fills the entire client area, so erasing beforehand would add nothing but flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, l, dc); });
    case WM_SIZE:
        FitIntegralHeight(hwnd, l);
        UpdateScroll(hwnd, l);
        return 0;
    case WM_SETFOCUS:
        l->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, l, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        l->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, l, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN: {
        bool outside = false;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = ItemAt(hwnd, l, p, &outside);
        if (l->combo != nullptr) {
            if (outside) {
                // A press outside the dropped list closes it; the combo box decides how.
                SendMessage(l->combo, kComboListOutside, 0, lParam);
            } else {
                l->tracking = true;
                SelectSingle(hwnd, l, i);
            }
            return 0;
        }
        // A standalone list takes the focus on a press. The branch for a dropped list returns
        // before this and leaves the focus where it is.
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
        }
        if (i >= 0 && !outside) {
            const bool shift = (wParam & MK_SHIFT) != 0;
            const bool control = (wParam & MK_CONTROL) != 0;
            Choose(hwnd, l, i, shift, control);
        }
        // With the capture held, moves and the release arrive even outside the window.
        // LBN_SELCHANGE waits for the release, so a drag over many rows is reported once.
        SetCapture(hwnd);
        l->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE: {
        bool outside = false;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (l->combo != nullptr) {
            const int i = ItemAt(hwnd, l, p, &outside);
            if (!outside && i >= 0) {
                SelectSingle(hwnd, l, i); // the dropped list follows the mouse
            }
            return 0;
        }
        // ItemAt also gives a row for points above or below the list, and SelectSingle scrolls
        // that row into view, so dragging past an edge scrolls the list.
        if (l->tracking && !Multiple(hwnd)) {
            const int i = ItemAt(hwnd, l, p, &outside);
            if (i >= 0) {
                SelectSingle(hwnd, l, i);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (l->combo != nullptr) {
            bool outside = false;
            const int i = ItemAt(hwnd, l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &outside);
            if (!outside && i >= 0) {
                SelectSingle(hwnd, l, i);
                // The low word tells the combo box where the choice came from: 0 for the mouse
                // here, 1 for a key in WM_KEYDOWN. A release outside the rows reports nothing.
                SendMessage(l->combo, WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(hwnd));
            }
            l->tracking = false;
            return 0;
        }
        if (l->tracking) {
            // Cleared before the capture is released, because ReleaseCapture brings
            // WM_CAPTURECHANGED to this window. If the capture was lost earlier, tracking is
            // already false and no LBN_SELCHANGE is sent.
            l->tracking = false;
            if (GetCapture() == hwnd) {
                ReleaseCapture();
            }
            Notify(hwnd, l, LBN_SELCHANGE);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (l->combo != nullptr) {
            // The second press of a fast double click arrives as this message; a dropped list
            // treats it like any other press.
            return ListBoxProc(hwnd, WM_LBUTTONDOWN, wParam, lParam);
        }
        Notify(hwnd, l, LBN_DBLCLK);
        return 0;
    case WM_CAPTURECHANGED:
        l->tracking = false;
        return 0;
    case WM_MOUSEWHEEL:
        // Three rows for each notch. Turning away from the user gives a positive delta and scrolls
        // up: 240 moves top back by 6, and SetTop stops it at the ends.
        SetTop(hwnd, l, l->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_VSCROLL: {
        int top = 0;
        if (ScrolledLine(hwnd, SB_VERT, wParam, l->top, VisibleCount(hwnd, l), int(l->items.size()), &top)) {
            SetTop(hwnd, l, top);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        if ((StyleOf(hwnd) & LBS_WANTKEYBOARDINPUT) && l->combo == nullptr) {
            const LRESULT r = SendMessage(GetParent(hwnd), WM_VKEYTOITEM, MAKEWPARAM(wParam, l->caret),
                                          reinterpret_cast<LPARAM>(hwnd));
            // -2 is the parent's answer that it has handled the key completely.
            if (r == -2) {
                return 0;
            }
        }
        const int n = int(l->items.size());
        if (n == 0) {
            return 0;
        }
        int i = std::max(l->caret, 0);
        const int page = VisibleCount(hwnd, l);
        switch (wParam) {
        case VK_UP:
            // Without a caret, Up and Down both go to the first row instead of stepping past it.
            i = l->caret < 0 ? 0 : i - 1;
            break;
        case VK_DOWN:
            i = l->caret < 0 ? 0 : i + 1;
            break;
        case VK_PRIOR:
            // One row less than a page, so a row of the old view stays visible: with 5 visible
            // rows, the caret goes from 10 to 14 on Page Down.
            i -= page - 1;
            break;
        case VK_NEXT:
            i += page - 1;
            break;
        case VK_HOME:
            i = 0;
            break;
        case VK_END:
            i = n - 1;
            break;
        case VK_SPACE:
            if (Multiple(hwnd) && l->caret >= 0) {
                // Passing control as true makes an extended-selection list toggle the row too,
                // rather than select it alone.
                Choose(hwnd, l, l->caret, false, true);
                Notify(hwnd, l, LBN_SELCHANGE);
            }
            return 0;
        default:
            return 0;
        }
        // Steps beyond either end stop at the first or last row. n is at least 1 here, as the
        // empty list has returned above.
        i = std::clamp(i, 0, n - 1);
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        bool changed;
        if (StyleOf(hwnd) & LBS_MULTIPLESEL) {
            l->caret = i; // the caret moves; space selects
            EnsureVisible(hwnd, l, i);
            InvalidateRect(hwnd, nullptr, TRUE);
            // Moving the caret selects nothing in this mode, so there is no LBN_SELCHANGE.
            changed = false;
        } else {
            changed = Choose(hwnd, l, i, shift, false);
        }
        if (changed) {
            if (l->combo != nullptr) {
                SendMessage(l->combo, WM_COMMAND, MAKEWPARAM(1, LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(hwnd));
            } else {
                Notify(hwnd, l, LBN_SELCHANGE);
            }
        }
        return 0;
    }
    case WM_CHAR: {
        // A typed character selects the next item starting with it.
        if (!HasStrings(hwnd) || l->items.empty() || wParam < 0x20) {
            return 0;
        }
        const char prefix[2] = {char(wParam), 0};
        // Searching from the caret makes a repeated letter step through all rows that start with
        // it. If the selected row of a single-selection list is the only match, Choose returns
        // false and nothing is reported.
        const int i = Find(hwnd, l, l->caret, reinterpret_cast<LPARAM>(prefix), false);
        if (i != LB_ERR && Choose(hwnd, l, i, false, false)) {
            Notify(hwnd, l, LBN_SELCHANGE);
        }
        return 0;
    }
    case LB_ADDSTRING:
        return Insert(hwnd, l, -1, lParam, (StyleOf(hwnd) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        return Insert(hwnd, l, int(wParam), lParam, false);
    case LB_DELETESTRING: {
        const int i = int(wParam);
        if (i < 0 || i >= int(l->items.size())) {
            return LB_ERR;
        }
        if (OwnerDraw(hwnd)) {
            DELETEITEMSTRUCT dis{l->combo != nullptr ? UINT(ODT_COMBOBOX) : UINT(ODT_LISTBOX),
                                 UINT(GetDlgCtrlID(hwnd)), UINT(i), hwnd, l->items[size_t(i)].data};
            // Sent before the row is erased, while the index and data are still valid, so that the
            // owner can release what belongs to the item.
            SendMessage(OwnerDrawTarget(hwnd, l), WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
        l->items.erase(l->items.begin() + i);
        // The caret is dropped if its own row goes, and moves up by one if a row before it goes.
        if (l->caret == i) {
            l->caret = -1;
        } else if (l->caret > i) {
            --l->caret;
        }
        // Setting the current top again brings it back into range for the shorter list and updates
        // the scroll bar.
        SetTop(hwnd, l, l->top);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(l->items.size());
    }
    case LB_RESETCONTENT:
        l->items.clear();
        l->caret = l->anchor = -1;
        l->top = 0;
        UpdateScroll(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return LRESULT(l->items.size());
    case LB_SETCURSEL:
        if (Multiple(hwnd)) {
            return LB_ERR;
        }
        // -1 clears the selection, and so does an index past the end. Both return LB_ERR, which
        // after a deliberate -1 does not mean failure.
        SelectSingle(hwnd, l, int(wParam) < int(l->items.size()) ? int(wParam) : -1);
        return int(wParam) >= 0 && int(wParam) < int(l->items.size()) ? LRESULT(wParam) : LB_ERR;
    case LB_GETCURSEL:
        // With multiple selection this reports the focused row, whether or not it is selected.
        if (Multiple(hwnd)) {
            return l->caret;
        }
        return Selected(l);
    case LB_SETSEL: {
        if (!Multiple(hwnd)) {
            return LB_ERR;
        }
        const int i = int(lParam);
        for (int k = 0; k < int(l->items.size()); ++k) {
            // An lParam of -1 applies to every row and leaves the caret alone; a single valid row
            // becomes the caret.
            if (i == -1 || k == i) {
                l->items[size_t(k)].selected = wParam != 0;
            }
        }
        if (i >= 0 && i < int(l->items.size())) {
            l->caret = i;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETSEL:
        return int(wParam) >= 0 && int(wParam) < int(l->items.size()) ? LRESULT(l->items[wParam].selected)
                                                                      : LB_ERR;
    case LB_GETSELCOUNT:
        if (!Multiple(hwnd)) {
            return LB_ERR;
        }
        return std::count_if(l->items.begin(), l->items.end(),
                             [](const Item& item) { return item.selected; });
    case LB_GETSELITEMS: {
        if (!Multiple(hwnd)) {
            return LB_ERR;
        }
        auto* out = reinterpret_cast<int*>(lParam);
        int count = 0;
        // wParam is the capacity of the caller's array in elements; selected rows beyond it are
        // left out. The indices come out in ascending order.
        for (int k = 0; k < int(l->items.size()) && count < int(wParam); ++k) {
            if (l->items[size_t(k)].selected) {
                out[count++] = k;
            }
        }
        return count;
    }
    case LB_GETTEXT: {
        const int i = int(wParam);
        if (i < 0 || i >= int(l->items.size()) || lParam == 0) {
            return LB_ERR;
        }
        // Without strings, the caller gets the item data itself, the size of one ULONG_PTR, in its
        // buffer.
        if (!HasStrings(hwnd)) {
            std::memcpy(reinterpret_cast<void*>(lParam), &l->items[size_t(i)].data, sizeof(ULONG_PTR));
            return sizeof(ULONG_PTR);
        }
        const std::string& text = l->items[size_t(i)].text;
        // The terminating zero is copied as well, so the buffer needs one byte more than
        // LB_GETTEXTLEN reports.
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    case LB_GETTEXTLEN: {
        const int i = int(wParam);
        if (i < 0 || i >= int(l->items.size())) {
            return LB_ERR;
        }
        return HasStrings(hwnd) ? LRESULT(l->items[size_t(i)].text.size()) : LRESULT(sizeof(ULONG_PTR));
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        // A null key is refused for text, where it would be read as a pointer; in a list without
        // strings 0 is an ordinary value to look for.
        if (l->items.empty() || (HasStrings(hwnd) && lParam == 0)) {
            return LB_ERR;
        }
        return Find(hwnd, l, int(wParam), lParam, message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        if (l->items.empty() || Multiple(hwnd)) {
            return LB_ERR;
        }
        const int i = Find(hwnd, l, int(wParam), lParam, false);
        if (i != LB_ERR) {
            // No LBN_SELCHANGE is sent: a selection made by a message is not reported, unlike one
            // made by mouse or keyboard.
            SelectSingle(hwnd, l, i);
        }
        return i;
    }
    case LB_GETITEMDATA:
        return int(wParam) >= 0 && int(wParam) < int(l->items.size()) ? LRESULT(l->items[wParam].data)
                                                                      : LB_ERR;
    case LB_SETITEMDATA:
        if (int(wParam) < 0 || int(wParam) >= int(l->items.size())) {
            return LB_ERR;
        }
        l->items[wParam].data = ULONG_PTR(lParam);
        return TRUE;
    case LB_GETITEMRECT:
        if (int(wParam) < 0 || int(wParam) >= int(l->items.size()) || lParam == 0) {
            return LB_ERR;
        }
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, l, int(wParam));
        return 0;
    case LB_ITEMFROMPOINT: {
        bool outside = false;
        const int i = ItemAt(hwnd, l, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &outside);
        // The low word holds the row and the high word is 1 if the point lies outside the client
        // area or below the last row.
        return MAKELONG(std::max(i, 0), outside ? 1 : 0);
    }
    case LB_GETTOPINDEX:
        return l->top;
    case LB_SETTOPINDEX:
        // The lower bound of 1 lets index 0 through for an empty list, so scrolling to the start
        // works there too.
        if (int(wParam) < 0 || int(wParam) >= std::max<int>(1, int(l->items.size()))) {
            return LB_ERR;
        }
        SetTop(hwnd, l, int(wParam));
        return 0;
    case LB_SETITEMHEIGHT:
        // wParam names a row in variable-height lists alone; otherwise the height applies to all
        // rows and wParam is ignored. The minimum of 1 again protects the divisions by the row
        // height.
        if (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) {
            if (int(wParam) >= 0 && int(wParam) < int(l->items.size())) {
                l->items[wParam].height = LOWORD(lParam);
            }
        } else {
            l->itemHeight = std::max(1, int(LOWORD(lParam)));
        }
        UpdateScroll(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        if ((StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && int(wParam) >= 0 &&
            int(wParam) < int(l->items.size())) {
            return HeightOf(hwnd, l, int(wParam));
        }
        return ItemHeight(hwnd, l);
    case LB_GETCARETINDEX:
        return l->caret;
    case LB_SETCARETINDEX:
        if (int(wParam) < 0 || int(wParam) >= int(l->items.size())) {
            return LB_ERR;
        }
        // Moves the focused row without touching the selection.
        l->caret = int(wParam);
        EnsureVisible(hwnd, l, l->caret);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
