// List views. The report view is complete (columns in a header control, sub-items, selection, check
// boxes, grid lines, full-row select, custom and owner draw, label editing, sorting); the icon, small
// icon and list views show the items as one column of rows.
#include "control.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace gui::controls {
namespace {

// Runs a list view window from one state object: ListViewProc receives the messages, changes the
// items, the scroll position or the looks in ListView, then calls Layout or UpdateScrollBars and
// Redraw. Nothing about an item's position is stored; RowRect, CellRect, ItemParts and HitTest
// work it out from the first visible item, the row height and the header's columns, so painting
// and mouse input agree. Whatever affects the row height must zero the cached value before Layout
// runs. Changes of state and label edits are first offered to the parent through Notify, whose
// handler may send messages back and change the list meanwhile.
constexpr int kHeaderId = 0;
// Identifies the timer that delays a label edit after a second click; WM_TIMER passes other ids on
// to DefWindowProc.
constexpr UINT_PTR kEditTimer = 0x4C56;
// Pixels reserved for the state image or check box. ItemParts and the automatic width of column 0
// both use it, so label position and measured width stay in step.
constexpr int kCheckBoxWidth = 16;

// One column's content for one item. An item may have fewer cells than there are columns; CellText
// reads a missing one as empty and CellOf adds it when it is written.
struct Cell {
    std::string text;
    // Set when the parent supplies the text on demand; text is then empty and CellText asks with
    // LVN_GETDISPINFO.
    bool callback = false;
    // Index into the small or normal image list; a negative value draws no image.
    int image = -1;
};

// One row with the data that belongs to the whole item rather than to a column. Items are known by
// their position in ListView::items, so an index goes stale once something is inserted, deleted or
// sorted.
struct Item {
    std::vector<Cell> cells; // [0] is the item itself
    // LVIS_ bits. The bits under LVIS_STATEIMAGEMASK hold a state image number counted from 1,
    // with 0 for none; for check boxes 1 is unchecked and 2 is checked.
    UINT state = 0;
    LPARAM lParam = 0;
    // Counted in small-image widths, not pixels, so it moves nothing while no small image list is
    // set.
    int indent = 0;
};

// Everything the control remembers between messages. The functions below get it as lv, or fetch it
// again with StateOf after a call that may have destroyed the window.
struct ListView : ControlState {
    // Child window that owns the widths, formats and captions of the columns; the list asks it for
    // them instead of keeping copies.
    HWND header = nullptr;
    // Notifications go to the parent the control was created with, also after a SetParent (as a
    // frame that wraps the list, such as a skinned scroll frame, relies on).
    HWND notify = nullptr;
    // In display order; the vector index is the item index used in messages and notifications.
    std::vector<Item> items;
    // Must match the number of items in the header, so it changes only after the header has
    // accepted an insertion or deletion.
    int columnCount = 0;
    // LVS_EX_ bits, set by message; they are separate from the window's own extended style.
    DWORD exStyle = 0;
    int top = 0;     // first visible item (in the other views, the first of a line)
    int scrollX = 0; // pixels
    // Cached by RowHeight; 0 means it has to be worked out again.
    int rowHeight = 0;
    // Height the parent gave for an owner-drawn report view; when above 0 it overrides the height
    // derived from font and images.
    int measuredHeight = 0;
    // Anchor of Shift selections, or -1 for none. Inserting and deleting items shifts it so that
    // it stays on the same item.
    int selectionMark = -1;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. The lists are borrowed: nothing here
    // destroys them.
    HIMAGELIST images[3] = {};
    // The three colours are kept as the caller set them; CLR_DEFAULT is turned into a system
    // colour on use, so a change of the system colours is followed.
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    COLORREF textBk = CLR_DEFAULT;
    // Edit window of the label being edited, or null. It is cleared together with editItem by the
    // callback in BeginEdit.
    HWND edit = nullptr;
    int editItem = -1;
    // Follows WM_SETFOCUS and WM_KILLFOCUS; decides the selection colours and whether a focus
    // rectangle is drawn.
    bool focused = false;
    // Set while Layout runs, because showing or hiding a scroll bar resizes the client area and
    // sends WM_SIZE, which calls Layout again.
    bool layingOut = false;
    // Press tracking for drag detection and NM_CLICK.
    bool pressing = false;
    // Which button began the press; it chooses between the left and right forms of the click and
    // drag notifications.
    bool rightPress = false;
    // Client coordinates of the press. The drag threshold is measured from here, and the click and
    // drag notifications report this point.
    POINT pressAt{};
    // Item under the press, or -1 for empty space; without an item no drag can start.
    int pressItem = -1;
    int pressSubItem = -1;
    // A click has asked for a label edit that has not started yet. A drag, a new press or a double
    // click withdraws the request.
    bool pendingEdit = false;
    int gridWidth = 0; // list and small-icon views: the width of a cell (LVM_SETCOLUMNWIDTH)
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool Report(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT;
}

// Sends WM_NOTIFY and returns the receiver's answer, which callers treat as a veto or as drawing
// flags. NotifyParent does the work when the stored receiver is missing, destroyed or still the
// current parent; otherwise the header fields are filled in here and the message goes to the
// stored window.
LRESULT Notify(HWND hwnd, NMHDR* header, UINT code) {
    auto* lv = StateOf<ListView>(hwnd);
    if (lv == nullptr || lv->notify == nullptr || !IsWindow(lv->notify) || lv->notify == GetParent(hwnd))
        return NotifyParent(hwnd, header, code);
    header->hwndFrom = hwnd;
    header->idFrom = UINT_PTR(GetDlgCtrlID(hwnd));
    header->code = code;
    return SendMessage(lv->notify, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// Height taken from the top of the client area by the header, 0 when none is shown. It is read
// from the header window itself, so it is right only after Layout has sized that window.
int HeaderHeight(HWND hwnd, const ListView* lv) {
    if (!Report(hwnd) || (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) || lv->header == nullptr) {
        return 0;
    }
    RECT r;
    GetWindowRect(lv->header, &r);
    return r.bottom - r.top;
}

// Asks the header for the column's width; a missing header or an unknown column gives 0.
int ColumnWidth(const ListView* lv, int column) {
    RECT r{};
    if (lv->header == nullptr ||
        !SendMessage(lv->header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&r))) {
        return 0;
    }
    return r.right - r.left;
}

// Left edge in the header's own coordinates, which do not include horizontal scrolling; CellRect
// subtracts scrollX.
int ColumnLeft(const ListView* lv, int column) {
    RECT r{};
    SendMessage(lv->header, HDM_GETITEMRECT, WPARAM(column), reinterpret_cast<LPARAM>(&r));
    return r.left;
}

// Width of the scrollable content: the sum of the columns in report view, the client width in the
// other views, which do not scroll by pixels.
int TotalWidth(HWND hwnd, const ListView* lv) {
    if (!Report(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        return client.right;
    }
    int width = 0;
    for (int c = 0; c < lv->columnCount; ++c) {
        width += ColumnWidth(lv, c);
    }
    return width;
}

// Height of a row in pixels, worked out on first use and then cached. The text line plus 4 is
// raised to the tallest small or state image plus 1, so a 16 pixel line gives 20, and 33 with 32
// pixel images. A measured height from the parent replaces the result altogether. Whoever changes
// font, images or measured height must set rowHeight to 0.
int RowHeight(HWND hwnd, ListView* lv) {
    if (lv->rowHeight <= 0) {
        HDC dc = GetDC(hwnd);
        // The device context has to carry the control's font while the line is measured, and gets
        // its old font back before it is released.
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        lv->rowHeight = LineHeight(dc) + 4;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        for (HIMAGELIST list : {lv->images[LVSIL_SMALL], lv->images[LVSIL_STATE]}) {
            int cx = 0;
            int cy = 0;
            if (list != nullptr && ImageList_GetIconSize(list, &cx, &cy)) {
                lv->rowHeight = std::max(lv->rowHeight, cy + 1);
            }
        }
        if (lv->measuredHeight > 0) {
            lv->rowHeight = lv->measuredHeight;
        }
    }
    return lv->rowHeight;
}

// The views other than report lay the items on a grid: the list view in columns filled from the top
// down, the icon and small-icon views in rows filled from left to right. Lines are those columns or
// rows; the view scrolls by whole lines.
bool ListFlow(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_LIST;
}
bool IconView(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_ICON;
}

// Cell size and capacity of the views other than report. The defaults of 1 and the limits in
// GridOf keep the divisors used elsewhere above zero.
struct Grid {
    int cellWidth = 1;
    int cellHeight = 1;
    int perLine = 1; // items in a line
    int lines = 1;   // whole lines in the client area
};

// Works out the grid from the client size, images and font on each call. With 32 pixel icons and a
// row height of 20 an icon cell is max(56, 76) = 76 wide and 32 + 6 + 32 + 4 = 74 high. A client
// of 400 by 300 then holds 5 across and 4 down, so perLine is 5 and lines is 4; in the list view
// the two roles are swapped.
Grid GridOf(HWND hwnd, ListView* lv) {
    RECT client;
    GetClientRect(hwnd, &client);
    Grid g;
    if (IconView(hwnd)) {
        int cx = 32;
        int cy = 32;
        if (lv->images[LVSIL_NORMAL] != nullptr) {
            ImageList_GetIconSize(lv->images[LVSIL_NORMAL], &cx, &cy);
        }
        // RowHeight adds 4 to the text line, which is taken off again to get the height of one
        // line of label.
        const int text = RowHeight(hwnd, lv) - 4;
        g.cellWidth = std::max(cx + 24, 76);
        g.cellHeight = cy + 6 + 2 * text + 4; // the icon over two lines of label
    } else {
        g.cellWidth = lv->gridWidth > 0 ? lv->gridWidth : 120;
        g.cellHeight = RowHeight(hwnd, lv);
    }
    const int across = int(client.right) / g.cellWidth;
    const int down = int(client.bottom) / g.cellHeight;
    // At least one item and one line, however small the window, because both numbers are used as
    // divisors or page sizes.
    g.perLine = std::max(1, ListFlow(hwnd) ? down : across);
    g.lines = std::max(1, ListFlow(hwnd) ? across : down);
    return g;
}

// Number of whole items that fit, at least 1. In report view the header's height is taken off
// first; a row cut off at the bottom is not counted, so Paint adds one.
int RowsPerPage(HWND hwnd, ListView* lv) {
    if (!Report(hwnd)) {
        const Grid g = GridOf(hwnd, lv);
        return g.lines * g.perLine;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int((client.bottom - HeaderHeight(hwnd, lv)) / RowHeight(hwnd, lv)));
}

// The first visible item, kept at the start of a line and within the items.
int ClampTop(HWND hwnd, ListView* lv, int top) {
    const int n = int(lv->items.size());
    if (Report(hwnd)) {
        // The last page stays full: with 50 items and 20 rows top can be at most 30. When the
        // items fit on one page it is 0.
        return std::clamp(top, 0, std::max(0, n - RowsPerPage(hwnd, lv)));
    }
    const Grid g = GridOf(hwnd, lv);
    const int lines = (n + g.perLine - 1) / g.perLine;
    const int line = std::clamp(top / g.perLine, 0, std::max(0, lines - g.lines));
    return line * g.perLine;
}

void Layout(HWND hwnd, ListView* lv);

// Brings top and scrollX back into range and then tells the scroll bars. Callers may therefore
// change either value freely and call this before drawing. A list with LVS_NOSCROLL returns at
// once, with neither value clamped.
void UpdateScrollBars(HWND hwnd, ListView* lv) {
    if (StyleOf(hwnd) & LVS_NOSCROLL) {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    const int rows = RowsPerPage(hwnd, lv);
    // Clamped before the bars are set, since items may have been removed or the window enlarged
    // since top was chosen.
    lv->top = ClampTop(hwnd, lv, lv->top);
    if (!Report(hwnd)) {
        // In lines: columns of the list view scroll across, rows of the icon views down.
        const Grid g = GridOf(hwnd, lv);
        const int lines = (int(lv->items.size()) + g.perLine - 1) / g.perLine;
        // These views scroll by whole lines, so a pixel offset left over from report view must not
        // shift anything.
        lv->scrollX = 0;
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      std::max(0, lines - 1),
                      UINT(g.lines),
                      lv->top / g.perLine,
                      0};
        SetScrollInfo(hwnd, ListFlow(hwnd) ? SB_HORZ : SB_VERT, &si, TRUE);
        return;
    }
    const int total = TotalWidth(hwnd, lv);
    // The far limit puts the right edge of the last column at the right edge of the client: 500
    // pixels of columns in a 300 pixel client allow 200.
    lv->scrollX = std::clamp(lv->scrollX, 0, std::max(0, total - int(client.right)));
    // The range ends at the last item and the page is the number of whole rows, so the largest
    // thumb position Windows allows, range end - page + 1, equals the limit in ClampTop.
    SCROLLINFO v{sizeof v,   SIF_RANGE | SIF_PAGE | SIF_POS,
                 0,          std::max(0, int(lv->items.size()) - 1),
                 UINT(rows), lv->top,
                 0};
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    if (Report(hwnd)) {
        SCROLLINFO h{sizeof h,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     std::max(0, total - 1),
                     UINT(std::max<LONG>(client.right, 1)),
                     lv->scrollX,
                     0};
        SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
    }
}

// Places the header and then refreshes the scroll bars. Call it when the size, the style, the
// columns, the font or scrollX changes; a change in the number of items needs only
// UpdateScrollBars.
void Layout(HWND hwnd, ListView* lv) {
    if (lv->layingOut) {
        return;
    }
    lv->layingOut = true;
    if (lv->header != nullptr) {
        RECT client;
        GetClientRect(hwnd, &client);
        if (Report(hwnd) && !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER)) {
            // The header is moved left by scrollX so that its columns stay above the cells, and
            // made wider than the columns so that it still reaches the right edge. With columns of
            // 300, a client of 250 and scrollX 50 the area runs from -50 to 400.
            RECT area{-lv->scrollX, 0, std::max<LONG>(client.right, TotalWidth(hwnd, lv) + 100),
                      client.bottom};
            WINDOWPOS pos{};
            HDLAYOUT layout{&area, &pos};
            // The header fills in pos with the place it wants along the top of the area; its
            // height depends on its font.
            SendMessage(lv->header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
            SetWindowPos(lv->header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            ShowWindow(lv->header, SW_HIDE);
        }
    }
    UpdateScrollBars(hwnd, lv);
    lv->layingOut = false;
}

// Marks the whole client as invalid. Painting happens later, when WM_PAINT arrives, so several
// changes in a row cost one repaint.
void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Rectangle of a row (all columns) in client coordinates.
RECT RowRect(HWND hwnd, ListView* lv, int i) {
    if (!Report(hwnd)) {
        const Grid g = GridOf(hwnd, lv);
        const int line = i / g.perLine - lv->top / g.perLine;
        const int pos = i % g.perLine;
        const int x = (ListFlow(hwnd) ? line : pos) * g.cellWidth;
        const int y = (ListFlow(hwnd) ? pos : line) * g.cellHeight;
        return RECT{x, y, x + g.cellWidth, y + g.cellHeight};
    }
    const int h = RowHeight(hwnd, lv);
    // With a header of 20, rows of 18 and top 10, item 12 starts at 20 + 2 * 18 = 56. Rows above
    // top come out negative or under the header, and no check is made that the item exists.
    const int y = HeaderHeight(hwnd, lv) + (i - lv->top) * h;
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = Report(hwnd) ? TotalWidth(hwnd, lv) : client.right;
    return RECT{-lv->scrollX, y, -lv->scrollX + width, y + h};
}

// One column's part of a row, scrolled horizontally. In the other views an item has a single cell
// and the column is ignored.
RECT CellRect(HWND hwnd, ListView* lv, int i, int column) {
    RECT row = RowRect(hwnd, lv, i);
    if (!Report(hwnd)) {
        return row;
    }
    const int left = -lv->scrollX + ColumnLeft(lv, column);
    return RECT{left, row.top, left + ColumnWidth(lv, column), row.bottom};
}

// Width of the small images, or 0 without a list; callers use 0 to mean that no room is set aside
// for an icon.
int SmallImageWidth(const ListView* lv) {
    int cx = 0;
    int cy = 0;
    return lv->images[LVSIL_SMALL] != nullptr && ImageList_GetIconSize(lv->images[LVSIL_SMALL], &cx, &cy) ? cx
                                                                                                          : 0;
}

// Tells whether room for a state image is needed; it applies to the view as a whole, so labels
// line up even when one item has no state image.
bool HasStateImage(const ListView* lv) {
    return (lv->exStyle & LVS_EX_CHECKBOXES) || lv->images[LVSIL_STATE] != nullptr;
}

// Parts of the first cell: state image, icon, label.
void ItemParts(HWND hwnd, ListView* lv, int i, RECT* state, RECT* icon, RECT* label) {
    RECT cell = CellRect(hwnd, lv, i, 0);
    if (IconView(hwnd)) {
        // The large icon centred at the top, its state image to the left, the label below.
        int cx = 32;
        int cy = 32;
        if (lv->images[LVSIL_NORMAL] != nullptr) {
            ImageList_GetIconSize(lv->images[LVSIL_NORMAL], &cx, &cy);
        }
        const int left = (cell.left + cell.right - cx) / 2;
        *icon = RECT{left, cell.top + 2, left + cx, cell.top + 2 + cy};
        *state = RECT{left, icon->top, left, icon->bottom};
        if (HasStateImage(lv)) {
            *state = RECT{left - kCheckBoxWidth, icon->bottom - kCheckBoxWidth, left, icon->bottom};
        }
        *label = RECT{cell.left + 2, icon->bottom + 2, cell.right - 2, cell.bottom - 2};
        return;
    }
    // Parts are laid out from left to right. With the cell at 0, an indent of 1, check boxes and
    // 16 pixel images, the state image takes 18 to 34, the icon 34 to 50 and the label starts at
    // 52.
    int x = cell.left + 2 + lv->items[size_t(i)].indent * SmallImageWidth(lv);
    *state = RECT{x, cell.top, x, cell.bottom};
    if (HasStateImage(lv)) {
        state->right = x + kCheckBoxWidth;
        x = state->right;
    }
    *icon = RECT{x, cell.top, x + SmallImageWidth(lv), cell.bottom};
    x = icon->right + (SmallImageWidth(lv) > 0 ? 2 : 0);
    *label = RECT{x, cell.top, std::max<LONG>(x, cell.right), cell.bottom};
}

// Returns the text of a cell as a copy, asking the parent when the cell is a callback. A column
// without a cell reads as empty. As the question is a notification, a handler runs during the
// call, also while painting or measuring.
std::string CellText(HWND hwnd, ListView* lv, int i, int column) {
    Item& item = lv->items[size_t(i)];
    if (column >= int(item.cells.size())) {
        return {};
    }
    const Cell& cell = item.cells[size_t(column)];
    if (!cell.callback) {
        return cell.text;
    }
    char buffer[260] = {};
    NMLVDISPINFO info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = i;
    info.item.iSubItem = column;
    // The parent may write into this buffer or point pszText at its own string; the result is
    // copied before the buffer goes away. A null pointer counts as empty text.
    info.item.pszText = buffer;
    info.item.cchTextMax = sizeof buffer;
    info.item.lParam = item.lParam;
    Notify(hwnd, &info.hdr, LVN_GETDISPINFO);
    return info.item.pszText != nullptr ? std::string(info.item.pszText) : std::string();
}

// Gives the cell for writing and adds empty cells up to it. The reference is good only until the
// item's cells or the list of items change.
Cell& CellOf(Item& item, int column) {
    if (int(item.cells.size()) <= column) {
        item.cells.resize(size_t(column) + 1);
    }
    return item.cells[size_t(column)];
}

void SetCellText(Cell& cell, LPCSTR text) {
    // LPSTR_TEXTCALLBACK is a marker value and not a readable string, so it has to be recognised
    // before the pointer is used as text. A null pointer stores empty text.
    cell.callback = text == LPSTR_TEXTCALLBACK;
    cell.text = cell.callback || text == nullptr ? "" : text;
}

// Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
bool SetState(HWND hwnd, ListView* lv, int i, UINT state, UINT mask) {
    Item& item = lv->items[size_t(i)];
    const UINT next = (item.state & ~mask) | (state & mask);
    if (next == item.state) {
        return true;
    }
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = next;
    nm.uOldState = item.state;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.lParam;
    if (Notify(hwnd, &nm.hdr, LVN_ITEMCHANGING)) {
        return false;
    }
    // The LVN_ITEMCHANGING handler may have deleted items, so the index is checked again and the
    // item is looked up afresh instead of through the earlier reference.
    if (i >= int(lv->items.size())) {
        return false;
    }
    lv->items[size_t(i)].state = next;
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
    Redraw(hwnd);
    return true;
}

// Finds the item with the focus bit by scanning from the start, or -1. The focus is stored in the
// items themselves, so it moves with them on insertion and sorting.
int FocusedItem(const ListView* lv) {
    for (size_t i = 0; i < lv->items.size(); ++i) {
        if (lv->items[i].state & LVIS_FOCUSED) {
            return int(i);
        }
    }
    return -1;
}

// Scrolls by the least amount that shows the item in full; an invalid index or an item already in
// view changes nothing.
void EnsureVisible(HWND hwnd, ListView* lv, int i) {
    if (i < 0 || i >= int(lv->items.size())) {
        return;
    }
    const int rows = RowsPerPage(hwnd, lv);
    // A report row is a line of its own; in the grid top has to stay on a multiple of the line
    // length.
    const int perLine = Report(hwnd) ? 1 : GridOf(hwnd, lv).perLine;
    if (i < lv->top) {
        // Goes back to the start of the item's line: item 7 at 5 a line makes top 5.
        lv->top = i - i % perLine;
    } else if (i >= lv->top + rows) {
        const int first = i - rows + 1; // the line of i becomes the last one shown
        // Rounded up to a line start. With 5 a line, 15 visible and i = 17, first is 3 and top
        // becomes 5, which shows items 5 to 19; rounding down would leave 17 out of view.
        lv->top = (first + perLine - 1) / perLine * perLine;
    } else {
        return;
    }
    UpdateScrollBars(hwnd, lv);
    Redraw(hwnd);
}

// Selects only item i (or none) and gives it the focus.
void SelectOnly(HWND hwnd, ListView* lv, int i) {
    for (int k = 0; k < int(lv->items.size()); ++k) {
        // Item i is left out so that it is not deselected and selected again, which would send the
        // parent extra changes. The others are cleared first, so two items do not hold the focus
        // together unless the parent refuses a change.
        if (k != i && (lv->items[size_t(k)].state & (LVIS_SELECTED | LVIS_FOCUSED))) {
            SetState(hwnd, lv, k, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    // With -1 the selection and focus are simply cleared, and the anchor for Shift stays where it
    // was.
    if (i >= 0 && i < int(lv->items.size())) {
        SetState(hwnd, lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        lv->selectionMark = i;
        EnsureVisible(hwnd, lv, i);
    }
}

// Finds the item under info->pt, fills in flags, item and sub-item, and returns the item or -1.
// The row comes from arithmetic, the part of it from ItemParts. Without full-row select and
// without sub-items asked for, only the state image, icon and label of the first cell count as a
// hit.
int HitTest(HWND hwnd, ListView* lv, LVHITTESTINFO* info, bool subItems) {
    info->flags = 0;
    info->iItem = -1;
    info->iSubItem = 0;
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT p = info->pt;
    const int headerHeight = HeaderHeight(hwnd, lv);
    if (p.y < headerHeight) {
        info->flags = LVHT_ABOVE;
        return -1;
    }
    // With a header of 20, rows of 18 and top 10, a y of 60 gives 10 + 40 / 18 = 12. The header
    // check above keeps the difference from being negative.
    int row = lv->top + (p.y - headerHeight) / RowHeight(hwnd, lv);
    if (!Report(hwnd)) {
        const Grid g = GridOf(hwnd, lv);
        const int line = ListFlow(hwnd) ? p.x / g.cellWidth : p.y / g.cellHeight;
        const int pos = ListFlow(hwnd) ? p.y / g.cellHeight : p.x / g.cellWidth;
        // A point outside the cells of a line, such as the strip left over beside the last whole
        // cell, would run into the next line's items. It is given an index past the end, which the
        // next test reports as nowhere.
        row =
            p.x < 0 || p.y < 0 || pos >= g.perLine ? int(lv->items.size()) : lv->top + line * g.perLine + pos;
    }
    if (row >= int(lv->items.size())) {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    // To the right of the last column there is a hit only with full-row select. The flags set here
    // are then replaced by LVHT_ONITEMLABEL further down.
    if (p.x >= RowRect(hwnd, lv, row).right) {
        info->flags = LVHT_NOWHERE;
        if (!(lv->exStyle & LVS_EX_FULLROWSELECT)) {
            return -1;
        }
    }
    if (subItems && Report(hwnd)) {
        for (int c = 0; c < lv->columnCount; ++c) {
            const RECT cell = CellRect(hwnd, lv, row, c);
            if (p.x >= cell.left && p.x < cell.right) {
                info->iSubItem = c;
            }
        }
    }
    RECT state;
    RECT icon;
    RECT label;
    ItemParts(hwnd, lv, row, &state, &icon, &label);
    // Checked from left to right; state and icon rectangles are empty when the view has none, so
    // the point falls through to the label.
    if (PtInRect(&state, p)) {
        info->flags = LVHT_ONITEMSTATEICON;
    } else if (PtInRect(&icon, p)) {
        info->flags = LVHT_ONITEMICON;
    } else if (PtInRect(&label, p)) {
        info->flags = LVHT_ONITEMLABEL;
    } else if (lv->exStyle & LVS_EX_FULLROWSELECT || (subItems && info->iSubItem > 0)) {
        info->flags = LVHT_ONITEMLABEL;
    } else {
        info->flags = LVHT_NOWHERE;
        return -1;
    }
    info->iItem = row;
    return row;
}

// Draws a 13 pixel box, 1 pixel in from the left and centred vertically: in a 20 pixel row it
// starts at (20 - 13) / 2 = 3. State image 2 or above shows a tick; 0 and 1 show an empty box.
void DrawCheckBox(HDC dc, const RECT& area, UINT stateIndex) {
    RECT box{area.left + 1, area.top + (area.bottom - area.top - 13) / 2, area.left + 14, 0};
    box.bottom = box.top + 13;
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (stateIndex >= 2 ? DFCS_CHECKED : 0));
}

// ---------------------------------------------------------------------------------------------------
// Painting with custom draw

struct Colors {
    // Final colour values for one item or cell; the defaults have been resolved by then, so they
    // can go straight to the drawing calls.
    COLORREF text;
    COLORREF back;
};

// The state image (or the check box) of an item in its part of the item.
void DrawStateImage(const ListView* lv, HDC dc, const Item& item, const RECT& state, int dy) {
    if (!HasStateImage(lv)) {
        return;
    }
    // The number sits in four bits above the lowest twelve, so a state of 0x2000 gives 2. It
    // counts from 1 and the image list from 0, hence the 1 taken off below.
    const UINT index = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    // A state image list set by the caller goes before the drawn check box; with number 0 it draws
    // nothing, unless check boxes are on, which gives an empty box.
    if (lv->images[LVSIL_STATE] != nullptr && index > 0) {
        ImageList_Draw(lv->images[LVSIL_STATE], int(index) - 1, dc, state.left, state.top + dy,
                       ILD_TRANSPARENT);
    } else if (lv->exStyle & LVS_EX_CHECKBOXES) {
        DrawCheckBox(dc, state, index);
    }
}

// Icon view: the label's text as drawn, centred under the icon (its highlight and focus).
RECT IconLabelBounds(HWND hwnd, ListView* lv, HDC dc, int i) {
    RECT state;
    RECT icon;
    RECT label;
    ItemParts(hwnd, lv, i, &state, &icon, &label);
    const std::string text = CellText(hwnd, lv, i, 0);
    RECT fit = label;
    // DT_CALCRECT measures without drawing, so the font has to be selected into dc already. Break
    // and alignment flags match the drawing in DrawCell so that the highlight fits the text.
    DrawText(dc, text.c_str(), int(text.size()), &fit, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    // The text gets 2 pixels on either side, but never more than the label's width; the height is
    // limited to the label in the same way.
    const LONG width = std::min<LONG>(label.right - label.left, fit.right - fit.left + 4);
    const LONG left = (label.left + label.right - width) / 2;
    return RECT{left, label.top, left + width, std::min(label.bottom, fit.bottom)};
}

// Draws the images and text of one cell. Paint has filled the cell's background where needed,
// except for the highlight behind a label, which depends on the text and is drawn here. The
// rectangle, selection and colours come from Paint, after custom draw has had its say.
void DrawCell(HWND hwnd, ListView* lv, HDC dc, int i, int column, const RECT& cell, bool selected,
              const Colors& colors) {
    const Item& item = lv->items[size_t(i)];
    // Alignment is kept in the header, so it is asked for there on each draw. The first column is
    // always left-aligned, since its text follows the icon and state image.
    const int fmt = [&] {
        if (column == 0 || lv->header == nullptr) {
            return HDF_LEFT;
        }
        HDITEM hd{};
        hd.mask = HDI_FORMAT;
        SendMessage(lv->header, HDM_GETITEM, WPARAM(column), reinterpret_cast<LPARAM>(&hd));
        return hd.fmt & HDF_JUSTIFYMASK;
    }();
    if (IconView(hwnd)) {
        RECT state;
        RECT icon;
        RECT label;
        ItemParts(hwnd, lv, i, &state, &icon, &label);
        DrawStateImage(lv, dc, item, state, 0);
        if (lv->images[LVSIL_NORMAL] != nullptr && !item.cells.empty() && item.cells[0].image >= 0) {
            ImageList_Draw(lv->images[LVSIL_NORMAL], item.cells[0].image, dc, icon.left, icon.top,
                           selected ? ILD_SELECTED : ILD_TRANSPARENT);
        }
        const std::string text = CellText(hwnd, lv, i, 0);
        const RECT back = IconLabelBounds(hwnd, lv, dc, i);
        if (selected) {
            HBRUSH brush = CreateSolidBrush(colors.back);
            FillRect(dc, &back, brush);
            DeleteObject(brush);
        }
        SetTextColor(dc, colors.text);
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, text.c_str(), int(text.size()), &label,
                 DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EDITCONTROL);
        return;
    }
    // Text keeps 6 pixels from both sides of the cell; the automatic column width adds 12 for
    // this.
    RECT textRect{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    const bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) != 0;
    if (column == 0) {
        RECT state;
        RECT icon;
        RECT label;
        ItemParts(hwnd, lv, i, &state, &icon, &label);
        DrawStateImage(lv, dc, item, state, 1);
        if (SmallImageWidth(lv) > 0 && !item.cells.empty() && item.cells[0].image >= 0) {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(lv->images[LVSIL_SMALL], &cx, &cy);
            ImageList_Draw(lv->images[LVSIL_SMALL], item.cells[0].image, dc, icon.left,
                           icon.top + (icon.bottom - icon.top - cy) / 2,
                           selected ? ILD_SELECTED : ILD_TRANSPARENT);
        }
        textRect.left = label.left + 2;
        // With full-row select Paint has already filled the row; otherwise the highlight ends
        // shortly after the text and stays inside the column.
        if (selected && !fullRow) {
            const std::string text = CellText(hwnd, lv, i, 0);
            RECT hl = label;
            // The text starts 2 pixels into the label, so the extra 6 leave 4 behind it.
            hl.right =
                std::min<LONG>(cell.right, label.left + TextWidth(dc, text.c_str(), int(text.size())) + 6);
            HBRUSH brush = CreateSolidBrush(colors.back);
            FillRect(dc, &hl, brush);
            DeleteObject(brush);
        }
    } else if ((lv->exStyle & LVS_EX_SUBITEMIMAGES) && SmallImageWidth(lv) > 0 &&
               column < int(item.cells.size()) && item.cells[size_t(column)].image >= 0) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(lv->images[LVSIL_SMALL], &cx, &cy);
        ImageList_Draw(lv->images[LVSIL_SMALL], item.cells[size_t(column)].image, dc, cell.left + 2,
                       cell.top + (cell.bottom - cell.top - cy) / 2, ILD_TRANSPARENT);
        // The text moves behind the image with 2 pixels between them; a sub-item without an image
        // keeps the normal margin.
        textRect.left = cell.left + 4 + cx;
    }
    const std::string text = CellText(hwnd, lv, i, column);
    SetTextColor(dc, colors.text);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text.c_str(), int(text.size()), &textRect,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                 (fmt == HDF_RIGHT    ? DT_RIGHT
                  : fmt == HDF_CENTER ? DT_CENTER
                                      : DT_LEFT));
}

// Turns CLR_DEFAULT and CLR_NONE into the given system colour; other values are used as they are.
COLORREF Resolve(COLORREF color, int sysColor) {
    return color == CLR_DEFAULT || color == CLR_NONE ? GetSysColor(sysColor) : color;
}

// Draws the client area below the header. The custom draw answers decide what happens: the first
// one whether items are drawn and announced, the item's whether its cells are announced. Grid
// lines come after the items, and the closing notification last, so a handler can draw on top.
void Paint(HWND hwnd, ListView* lv, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    // A disabled list view shows the face colour behind grey items.
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const COLORREF background = enabled ? Resolve(lv->bk, COLOR_WINDOW) : GetSysColor(COLOR_3DFACE);
    HBRUSH bkBrush = CreateSolidBrush(background);
    // The whole client is filled here because WM_ERASEBKGND does nothing; cells in the same colour
    // need no fill of their own later.
    FillRect(dc, &client, bkBrush);
    DeleteObject(bkBrush);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    const int headerHeight = HeaderHeight(hwnd, lv);
    // Keeps rows and grid lines from being drawn over the header's strip.
    IntersectClipRect(dc, 0, headerHeight, client.right, client.bottom);

    // One structure serves all the stages; before each notification the stage, rectangle and item
    // fields that differ are set again.
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    const LRESULT pre = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set; the items' state
    // does not change.
    const bool showSelection = lv->focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    const bool ownerDraw = (StyleOf(hwnd) & LVS_OWNERDRAWFIXED) && Report(hwnd);
    if (!(pre & CDRF_SKIPDEFAULT)) {
        // RowsPerPage counts whole rows, so one more row, or one more line of the grid, covers the
        // part cut off at the edge.
        const int rows = RowsPerPage(hwnd, lv) + (Report(hwnd) ? 1 : GridOf(hwnd, lv).perLine);
        for (int i = lv->top; i < int(lv->items.size()) && i < lv->top + rows; ++i) {
            const Item& item = lv->items[size_t(i)];
            const RECT row = RowRect(hwnd, lv, i);
            const bool selected = (item.state & LVIS_SELECTED) && showSelection;
            if (ownerDraw) {
                DRAWITEMSTRUCT dis{};
                dis.CtlType = ODT_LISTVIEW;
                dis.CtlID = UINT(GetDlgCtrlID(hwnd));
                dis.itemID = UINT(i);
                dis.itemAction = ODA_DRAWENTIRE;
                // The owner gets the real selection state, even when the list itself would hide it
                // for want of focus.
                dis.itemState = ((item.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                                ((item.state & LVIS_FOCUSED) && lv->focused ? ODS_FOCUS : 0);
                dis.hwndItem = hwnd;
                dis.hDC = dc;
                dis.rcItem = row;
                dis.itemData = ULONG_PTR(item.lParam);
                // Goes to the current parent, unlike notifications, which follow the stored
                // receiver. The owner draws the whole row, so custom draw and the focus rectangle
                // are skipped for it.
                SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
                continue;
            }
            Colors colors{Resolve(lv->text, COLOR_WINDOWTEXT), Resolve(lv->textBk, COLOR_WINDOW)};
            // Disabled goes before selected: grey text on the view's background, with no highlight
            // colour.
            if (!enabled) {
                colors = Colors{GetSysColor(COLOR_GRAYTEXT), background};
            } else if (selected) {
                // A selection without the focus is shown in the face colour with normal text, so
                // the user can tell it from an active one.
                colors = Colors{GetSysColor(lv->focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT),
                                GetSysColor(lv->focused ? COLOR_HIGHLIGHT : COLOR_3DFACE)};
            }
            LRESULT itemResult = CDRF_DODEFAULT;
            if (pre & CDRF_NOTIFYITEMDRAW) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                cd.nmcd.rc = row;
                cd.nmcd.dwItemSpec = DWORD_PTR(i);
                cd.nmcd.uItemState = ((item.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                                     ((item.state & LVIS_FOCUSED) && lv->focused ? CDIS_FOCUS : 0);
                cd.nmcd.lItemlParam = item.lParam;
                cd.iSubItem = 0;
                cd.clrText = colors.text;
                cd.clrTextBk = colors.back;
                itemResult = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
                if (itemResult & CDRF_SKIPDEFAULT) {
                    continue;
                }
                // The handler's colours apply to the whole item. CLR_NONE as background keeps the
                // colour chosen before, as it is no colour that could be filled.
                colors = Colors{cd.clrText, cd.clrTextBk == CLR_NONE ? colors.back : cd.clrTextBk};
            }
            // Without columns a report row still gets one pass for the item itself. CellRect gives
            // that cell no width while the header has no columns.
            const int columns = Report(hwnd) ? std::max(1, lv->columnCount) : 1;
            const bool fullRow = (lv->exStyle & LVS_EX_FULLROWSELECT) != 0;
            for (int c = 0; c < columns; ++c) {
                const RECT cell = Report(hwnd) ? CellRect(hwnd, lv, i, c) : row;
                // Columns scrolled out at either side are skipped, which also saves their
                // notifications and text requests.
                if (cell.right < 0 || cell.left > client.right) {
                    continue;
                }
                Colors cellColors = colors;
                // Without full-row select the highlight covers only the first column, so the other
                // cells of a selected item return to the normal colours.
                if (!selected || (!fullRow && c > 0)) {
                    if (selected && c > 0) {
                        cellColors =
                            Colors{Resolve(lv->text, COLOR_WINDOWTEXT), Resolve(lv->textBk, COLOR_WINDOW)};
                    }
                }
                if (itemResult & CDRF_NOTIFYSUBITEMDRAW) {
                    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                    cd.nmcd.rc = cell;
                    cd.iSubItem = c;
                    // The cell's colours are loaded again for each column, so what a handler set
                    // for one cell does not carry over to the next.
                    cd.clrText = cellColors.text;
                    cd.clrTextBk = cellColors.back;
                    const LRESULT sub = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
                    if (sub & CDRF_SKIPDEFAULT) {
                        continue;
                    }
                    cellColors =
                        Colors{cd.clrText, cd.clrTextBk == CLR_NONE ? cellColors.back : cd.clrTextBk};
                }
                // A cell that matches the view's background was filled at the start. For a
                // selected first cell without full-row select the fill is left to DrawCell.
                if ((selected && (fullRow || c == 0)) || cellColors.back != background) {
                    RECT fill = cell;
                    if (!(selected && fullRow) && c == 0 && selected) {
                        fill = cell; // label highlight is drawn by DrawCell
                    } else {
                        HBRUSH brush = CreateSolidBrush(cellColors.back);
                        FillRect(dc, &fill, brush);
                        DeleteObject(brush);
                    }
                }
                DrawCell(hwnd, lv, dc, i, c, cell, selected, cellColors);
            }
            if ((lv->exStyle & LVS_EX_GRIDLINES) && Report(hwnd)) {
                // drawn below for the whole view
            }
            // Drawn after the cells so that their fills do not cover it. It surrounds the row with
            // full-row select, and otherwise only the label's text, with the same width as the
            // highlight.
            if ((item.state & LVIS_FOCUSED) && lv->focused) {
                RECT focus = row;
                if (IconView(hwnd)) {
                    focus = IconLabelBounds(hwnd, lv, dc, i);
                } else if (!fullRow) {
                    RECT state;
                    RECT icon;
                    ItemParts(hwnd, lv, i, &state, &icon, &focus);
                    const std::string text = CellText(hwnd, lv, i, 0);
                    focus.right =
                        std::min<LONG>(CellRect(hwnd, lv, i, 0).right,
                                       focus.left + TextWidth(dc, text.c_str(), int(text.size())) + 6);
                }
                DrawFocusRect(dc, &focus);
            }
            if (itemResult & CDRF_NOTIFYPOSTPAINT) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                cd.nmcd.rc = row;
                cd.iSubItem = 0;
                Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            }
        }
        if ((lv->exStyle & LVS_EX_GRIDLINES) && Report(hwnd)) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            const int h = RowHeight(hwnd, lv);
            // The line takes the last pixel of a row: a header of 20 and rows of 18 give 37, 55
            // and so on. Because top is a whole row the positions do not depend on it, and lines
            // go on below the last item.
            for (int y = headerHeight + h - 1; y < client.bottom; y += h) {
                MoveToEx(dc, 0, y, nullptr);
                LineTo(dc, client.right, y);
            }
            // Adding up the widths gives the right edge of each column, from the scrolled left
            // edge of the first; the line takes the column's last pixel.
            int x = -lv->scrollX;
            for (int c = 0; c < lv->columnCount; ++c) {
                x += ColumnWidth(lv, c);
                MoveToEx(dc, x - 1, headerHeight, nullptr);
                LineTo(dc, x - 1, client.bottom);
            }
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = client;
        Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    // The font belongs to the control, so it must not stay selected in the device context.
    SelectObject(dc, oldFont);
}

// ---------------------------------------------------------------------------------------------------
// Label editing

void EndEdit(HWND, ListView* lv, bool accept) {
    if (lv->edit != nullptr) {
        EndLabelEdit(lv->edit, accept);
    }
}

// Starts editing an item's label and returns the edit window, or null for an invalid index or when
// the parent refuses. An edit already running is accepted first. The new text is not stored here
// but in the callback, once the edit ends.
HWND BeginEdit(HWND hwnd, ListView* lv, int i) {
    if (i < 0 || i >= int(lv->items.size())) {
        return nullptr;
    }
    EndEdit(hwnd, lv, true);
    const std::string text = CellText(hwnd, lv, i, 0);
    NMLVDISPINFO info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    info.item.iItem = i;
    info.item.pszText = const_cast<LPSTR>(text.c_str());
    info.item.state = lv->items[size_t(i)].state;
    info.item.lParam = lv->items[size_t(i)].lParam;
    if (Notify(hwnd, &info.hdr, LVN_BEGINLABELEDIT)) {
        return nullptr; // the parent does not allow editing this label
    }
    // Scrolling comes before ItemParts, since the edit window is placed on the label's rectangle
    // and would otherwise land where the label was.
    EnsureVisible(hwnd, lv, i);
    RECT state;
    RECT icon;
    RECT label;
    ItemParts(hwnd, lv, i, &state, &icon, &label);
    // Set before the edit starts, because the callback reads the item's index from the state and
    // not from a captured copy.
    lv->editItem = i;
    lv->edit = StartLabelEdit(hwnd, label, text, [hwnd](const std::string& edited, bool accept) {
        // The callback holds only the window handle and looks the state up again, as the window
        // may be gone by the time the edit ends.
        auto* view = StateOf<ListView>(hwnd);
        if (view == nullptr) {
            return;
        }
        const int item = view->editItem;
        // Cleared before the parent is told, so that a handler which deletes items or starts
        // another edit does not meet the finished one.
        view->edit = nullptr;
        view->editItem = -1;
        NMLVDISPINFO end{};
        end.item.mask = LVIF_TEXT;
        end.item.iItem = item;
        // A null text tells the parent that the edit was cancelled.
        end.item.pszText = accept ? const_cast<LPSTR>(edited.c_str()) : nullptr;
        end.item.cchTextMax = int(edited.size());
        if (item >= 0 && item < int(view->items.size())) {
            end.item.lParam = view->items[size_t(item)].lParam;
        }
        const LRESULT take = Notify(hwnd, &end.hdr, LVN_ENDLABELEDIT);
        // The handler may have destroyed the window or removed items, so state and index are
        // checked once more. The text is stored only when the edit was accepted and the parent
        // answered nonzero.
        view = StateOf<ListView>(hwnd);
        if (view != nullptr && accept && take && item >= 0 && item < int(view->items.size())) {
            SetCellText(CellOf(view->items[size_t(item)], 0), edited.c_str());
        }
        Redraw(hwnd);
    });
    return lv->edit;
}

// ---------------------------------------------------------------------------------------------------

// Scroll bar input on the grid: the list view's columns scroll across, the icon views' rows down.
void GridScroll(HWND hwnd, ListView* lv, int bar, WPARAM wParam) {
    // Each of these views scrolls in one direction only; input from the other bar is ignored.
    if ((bar == SB_HORZ) != ListFlow(hwnd)) {
        return;
    }
    const Grid g = GridOf(hwnd, lv);
    const int lines = (int(lv->items.size()) + g.perLine - 1) / g.perLine;
    const int current = lv->top / g.perLine;
    int line = 0;
    if (ScrolledLine(hwnd, bar, wParam, current, g.lines, lines, &line)) {
        const int delta = line - current;
        // LVM_SCROLL takes pixels and divides by the cell size, so a change of 2 lines at a width
        // of 120 is sent as 240 and becomes 2 again.
        SendMessage(hwnd, LVM_SCROLL, WPARAM(ListFlow(hwnd) ? delta * g.cellWidth : 0),
                    ListFlow(hwnd) ? 0 : delta * g.cellHeight);
    }
}

UINT KeyFlags() {
    // GetKeyState returns a negative number while a key is down. It tells the state as of the
    // message being handled, not the keyboard at this instant.
    return (GetKeyState(VK_MENU) < 0 ? LVKF_ALT : 0) | (GetKeyState(VK_CONTROL) < 0 ? LVKF_CONTROL : 0) |
           (GetKeyState(VK_SHIFT) < 0 ? LVKF_SHIFT : 0);
}

// Sends one of the click or activation notifications. An item of -1 reports a click on empty
// space, with lParam and states left at 0. The state is looked up here, so callers can use it
// after an earlier notification.
void SendActivate(HWND hwnd, UINT code, int item, int subItem, POINT p) {
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = subItem;
    nm.ptAction = p;
    nm.uKeyFlags = KeyFlags();
    if (auto* lv = StateOf<ListView>(hwnd); lv != nullptr && item >= 0 && item < int(lv->items.size())) {
        nm.lParam = lv->items[size_t(item)].lParam;
        nm.uNewState = nm.uOldState = lv->items[size_t(item)].state;
    }
    Notify(hwnd, &nm.hdr, code);
}

// State image 2 becomes 1, and 1 or 0 becomes 2, so an item without a state image is checked by
// the first toggle. Going through SetState lets the parent refuse or follow the change. The index
// must be valid.
void ToggleCheck(HWND hwnd, ListView* lv, int i) {
    const UINT index = (lv->items[size_t(i)].state & LVIS_STATEIMAGEMASK) >> 12;
    SetState(hwnd, lv, i, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// Handles a button press: it ends a running edit, takes the focus, finds the item, changes the
// selection according to the keys, and records the press so that a later move or release can
// become a drag or a click. Clicks themselves are reported on release.
void OnPress(HWND hwnd, ListView* lv, POINT p, WPARAM keys, bool right) {
    if (lv->edit != nullptr) {
        EndEdit(hwnd, lv, true);
    }
    // Read before SetFocus, because a click that only brings the focus to the list must not count
    // as the second click that edits a label.
    const bool wasFocused = GetFocus() == hwnd;
    if (!wasFocused) {
        SetFocus(hwnd);
    }
    LVHITTESTINFO hit{};
    hit.pt = p;
    const int i = HitTest(hwnd, lv, &hit, true);
    lv->pressItem = i;
    lv->pressSubItem = hit.iSubItem;
    lv->pressAt = p;
    lv->rightPress = right;
    lv->pendingEdit = false;
    const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    // Empty space clears the selection, but not with Ctrl or Shift held or with the right button,
    // where the user is likely to want to keep it.
    if (i < 0) {
        if (!(keys & (MK_CONTROL | MK_SHIFT)) && !right) {
            SelectOnly(hwnd, lv, -1);
        }
    } else if (!right && (hit.flags & LVHT_ONITEMSTATEICON) && (lv->exStyle & LVS_EX_CHECKBOXES)) {
        // A click on the check box leaves selection and focus as they are.
        ToggleCheck(hwnd, lv, i);
    } else if (!single && (keys & MK_CONTROL) && !right) {
        // Ctrl turns this one item on or off and leaves the rest selected. The focus and the
        // anchor move here even when the item was turned off.
        SetState(hwnd, lv, i, (lv->items[size_t(i)].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED,
                 LVIS_SELECTED);
        // The old focus is taken away before the new one is given, as FocusedItem returns the
        // first item it finds with the bit.
        const int old = FocusedItem(lv);
        if (old >= 0 && old != i) {
            SetState(hwnd, lv, old, 0, LVIS_FOCUSED);
        }
        SetState(hwnd, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
        lv->selectionMark = i;
    } else if (!single && (keys & MK_SHIFT) && lv->selectionMark >= 0 && !right) {
        // Shift selects exactly the items between anchor and click. The anchor does not move: with
        // it at 3, a click on 7 selects 3 to 7, and a following one on 1 selects 1 to 3.
        const int a = std::min(lv->selectionMark, i);
        const int b = std::max(lv->selectionMark, i);
        for (int k = 0; k < int(lv->items.size()); ++k) {
            SetState(hwnd, lv, k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        const int old = FocusedItem(lv);
        if (old >= 0 && old != i) {
            SetState(hwnd, lv, old, 0, LVIS_FOCUSED);
        }
        SetState(hwnd, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (right && (lv->items[size_t(i)].state & LVIS_SELECTED)) {
        // A right press on a selected item keeps the selection.
    } else {
        // Has to be read before SelectOnly, which would make the condition true for a first click
        // as well.
        const bool again = wasFocused && (lv->items[size_t(i)].state & (LVIS_SELECTED | LVIS_FOCUSED)) ==
                                             (LVIS_SELECTED | LVIS_FOCUSED);
        SelectOnly(hwnd, lv, i);
        // A second click on the label of the selected item edits it, unless it becomes a double click.
        lv->pendingEdit = again && !right && (StyleOf(hwnd) & LVS_EDITLABELS) &&
                          (hit.flags & LVHT_ONITEMLABEL) && hit.iSubItem == 0;
    }
    // With the capture the release arrives here even when the pointer has left the window; losing
    // the capture ends the press in WM_CAPTURECHANGED.
    lv->pressing = true;
    SetCapture(hwnd);
}

} // namespace

// Window procedure of the control. ControlPrologue goes first and may settle a message by itself.
// The rest falls into window messages, then the LVM_ messages for items, columns and looks;
// messages not handled go to DefWindowProc. Cases that send notifications check the window or the
// index again where they go on to use it.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListView* lv = nullptr;
    LRESULT result = 0;
    // A true result means that the message is finished and result is the answer. WS_CLIPCHILDREN
    // keeps Paint, which fills the whole client, from drawing over the header and the label's edit
    // window.
    if (ControlPrologue(hwnd, message, wParam, lParam, lv, &result,
                        Prologue{.fonts = false, .addStyle = WS_CLIPCHILDREN})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        lv->notify = GetParent(hwnd);
        lv->header =
            CreateWindowEx(0, WC_HEADER, "", WS_CHILD | HDS_BUTTONS | HDS_HORZ, 0, 0, 10, 10, hwnd,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kHeaderId)), nullptr, nullptr);
        if (StyleOf(hwnd) & LVS_NOSORTHEADER) {
            // Without the button style the header's items cannot be clicked, so no column clicks
            // are reported.
            SetWindowLongPtr(lv->header, GWL_STYLE,
                             GetWindowLongPtr(lv->header, GWL_STYLE) & ~LONG_PTR(HDS_BUTTONS));
        }
        if ((StyleOf(hwnd) & LVS_OWNERDRAWFIXED) && Report(hwnd)) {
            // The parent gets the font-based height as a proposal and may change it. Setting
            // rowHeight to 0 afterwards makes RowHeight take up the answer; an answer of 0 falls
            // back to the font.
            MEASUREITEMSTRUCT mis{ODT_LISTVIEW, UINT(GetDlgCtrlID(hwnd)), 0, 0, UINT(RowHeight(hwnd, lv)), 0};
            SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
            lv->measuredHeight = int(mis.itemHeight);
            lv->rowHeight = 0;
        }
        Layout(hwnd, lv);
        return 0;
    case WM_SETFONT:
        lv->font = reinterpret_cast<HFONT>(wParam);
        lv->rowHeight = 0;
        // The header needs the font before Layout runs, because its height is asked for there.
        SendMessage(lv->header, WM_SETFONT, wParam, lParam);
        Layout(hwnd, lv);
        Redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(lv->font);
    case WM_WINDOWPOSCHANGED:
        // Owner-drawn lists ask their row height again when moved (the usual way to change it).
        if ((StyleOf(hwnd) & LVS_OWNERDRAWFIXED) && Report(hwnd)) {
            MEASUREITEMSTRUCT mis{ODT_LISTVIEW, UINT(GetDlgCtrlID(hwnd)), 0, 0, UINT(RowHeight(hwnd, lv)), 0};
            SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
            lv->measuredHeight = int(mis.itemHeight);
            lv->rowHeight = 0;
        }
        // DefWindowProc turns this message into WM_SIZE when the size has changed, and that runs
        // Layout with the new row height.
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
        Layout(hwnd, lv);
        return 0;
    case WM_STYLECHANGED:
        Layout(hwnd, lv);
        Redraw(hwnd);
        return 0;
    case WM_GETDLGCODE:
        // Inside a dialog this keeps the arrow keys for the list, where they would otherwise move
        // between controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        // Claims the background as erased. Paint fills it together with the items, which avoids a
        // visible flash between the two.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, lv, dc); });
    case WM_SETFOCUS: {
        lv->focused = true;
        Redraw(hwnd);
        NMHDR nm{};
        Notify(hwnd, &nm, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        lv->focused = false;
        Redraw(hwnd);
        NMHDR nm{};
        Notify(hwnd, &nm, NM_KILLFOCUS);
        return 0;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm->hwndFrom == lv->header) {
            if (nm->code == HDN_ITEMCLICK) {
                NMLISTVIEW lvn{};
                // A column click concerns no item, so the item is -1 and the column is passed as
                // the sub-item.
                lvn.iItem = -1;
                lvn.iSubItem = reinterpret_cast<NMHEADER*>(lParam)->iItem;
                Notify(hwnd, &lvn.hdr, LVN_COLUMNCLICK);
            } else if (nm->code == HDN_ITEMCHANGED) {
                // Widths live in the header, so when one changes there, by dragging for instance,
                // the scroll range and the cells must follow.
                Layout(hwnd, lv);
                Redraw(hwnd);
            }
            // The parent hears the header's notifications too (skins answer its custom draw).
            const LRESULT r = SendMessage(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
            // Other answers go back to the header, so the parent can refuse or steer what the
            // header is about to do.
            return nm->code == HDN_ITEMCLICK ? 0 : r;
        }
        return 0;
    }
    case WM_DRAWITEM:
        // Owner-drawn header items are drawn by the list's parent.
        return SendMessage(GetParent(hwnd), message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnPress(hwnd, lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam,
                message == WM_RBUTTONDOWN);
        return 0;
    case WM_MOUSEMOVE:
        if (lv->pressing && lv->pressItem >= 0) {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Small movements still count as a click: 4 pixels are allowed, the fifth in either
            // direction starts the drag.
            if (std::abs(p.x - lv->pressAt.x) > 4 || std::abs(p.y - lv->pressAt.y) > 4) {
                // Moved far enough with the button down: a drag starts instead of a click.
                lv->pressing = false;
                lv->pendingEdit = false;
                // Releasing the capture sends WM_CAPTURECHANGED. As pressing is already false, the
                // button release that follows reports no click after a drag.
                ReleaseCapture();
                NMLISTVIEW nm{};
                nm.iItem = lv->pressItem;
                nm.iSubItem = 0;
                nm.ptAction = lv->pressAt;
                nm.lParam = lv->items[size_t(lv->pressItem)].lParam;
                Notify(hwnd, &nm.hdr, lv->rightPress ? LVN_BEGINRDRAG : LVN_BEGINDRAG);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        // No press is open, because it became a drag or the capture was lost; such a release is
        // not a click.
        if (!lv->pressing) {
            return 0;
        }
        lv->pressing = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Reports the item and point of the press, not of the release, which can differ by a few
        // pixels.
        SendActivate(hwnd, lv->rightPress ? NM_RCLICK : NM_CLICK, lv->pressItem, lv->pressSubItem,
                     lv->pressAt);
        if (lv->rightPress && IsWindow(hwnd)) {
            POINT screen = p;
            ClientToScreen(hwnd, &screen);
            // The release is not passed to DefWindowProc, which would normally create this
            // message, so it is sent from here, with the release point in screen coordinates.
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
        } else if (lv->pendingEdit) {
            // Waits for the double-click time, so that a double click can withdraw the edit before
            // it opens.
            SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        lv->pressing = false;
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // A timer keeps firing until it is killed, and this one is meant to run once.
            KillTimer(hwnd, kEditTimer);
            if (lv->pendingEdit) {
                lv->pendingEdit = false;
                // The click that asked for the edit gave its item the focus; if the focus has
                // moved since, the item that has it now is edited.
                const int i = FocusedItem(lv);
                if (i >= 0) {
                    BeginEdit(hwnd, lv, i);
                }
            }
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        KillTimer(hwnd, kEditTimer);
        lv->pendingEdit = false;
        LVHITTESTINFO hit{};
        hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = HitTest(hwnd, lv, &hit, true);
        // The second of two quick presses arrives as a double click and not as a button press, so
        // the check box is switched here too; otherwise quick clicking would lose every other
        // toggle.
        if (message == WM_LBUTTONDBLCLK && i >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) &&
            (lv->exStyle & LVS_EX_CHECKBOXES)) {
            ToggleCheck(hwnd, lv, i);
        }
        SendActivate(hwnd, message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK, i, hit.iSubItem, hit.pt);
        // A left double click on an item also activates it, as Enter does. The check comes first
        // because the handler of the double click may have closed the window.
        if (message == WM_LBUTTONDBLCLK && i >= 0 && IsWindow(hwnd)) {
            SendActivate(hwnd, LVN_ITEMACTIVATE, i, hit.iSubItem, hit.pt);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        NMLVKEYDOWN key{};
        key.wVKey = WORD(wParam);
        key.flags = 0;
        // The parent hears about the key first. Item count and focus are read only afterwards,
        // since its handler may change the list or destroy the window.
        Notify(hwnd, &key.hdr, LVN_KEYDOWN);
        if (!IsWindow(hwnd)) {
            return 0;
        }
        const int n = int(lv->items.size());
        const int focus = FocusedItem(lv);
        int target = -1;
        // On the grid the arrows across the lines step a whole line.
        const int step = Report(hwnd) ? 0 : GridOf(hwnd, lv).perLine;
        // With 5 items a line and the focus on 7, Down goes to 8 in the list view and to 12 in the
        // icon views; Right goes to 12 and 8.
        const int downStep = ListFlow(hwnd) || Report(hwnd) ? 1 : step;
        const int rightStep = ListFlow(hwnd) ? step : 1;
        switch (wParam) {
        case VK_UP:
            target = focus < 0 ? 0 : focus - downStep;
            break;
        case VK_DOWN:
            target = focus < 0 ? 0 : focus + downStep;
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (Report(hwnd)) {
                return 0;
            }
            target = focus < 0 ? 0 : focus + (wParam == VK_LEFT ? -rightStep : rightStep);
            // Left and Right do nothing at the ends, whereas the vertical keys are clamped to the
            // first or last item below.
            if (target < 0 || target >= n) {
                return 0; // no item that way
            }
            break;
        case VK_PRIOR:
            // A page moves by one row less than is visible, so one row stays in sight for
            // orientation: with 20 rows, focus 30 goes to 11.
            target = std::max(0, focus - RowsPerPage(hwnd, lv) + 1);
            break;
        case VK_NEXT:
            target = focus + RowsPerPage(hwnd, lv) - 1;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = n - 1;
            break;
        case VK_SPACE:
            if ((lv->exStyle & LVS_EX_CHECKBOXES) && focus >= 0) {
                ToggleCheck(hwnd, lv, focus);
            }
            return 0;
        case VK_F2:
            if ((StyleOf(hwnd) & LVS_EDITLABELS) && focus >= 0) {
                BeginEdit(hwnd, lv, focus);
            }
            return 0;
        case VK_RETURN: {
            NMHDR nm{};
            Notify(hwnd, &nm, NM_RETURN);
            if (focus >= 0 && IsWindow(hwnd)) {
                SendActivate(hwnd, LVN_ITEMACTIVATE, focus, 0, POINT{});
            }
            return 0;
        }
        default:
            return 0;
        }
        // Checked before the clamp, whose upper limit would be -1 and below the lower one for an
        // empty list.
        if (n == 0) {
            return 0;
        }
        target = std::clamp(target, 0, n - 1);
        // Shift extends the selection from the anchor to the target and leaves the anchor alone,
        // so that going back with the arrows shrinks the range again.
        if (GetKeyState(VK_SHIFT) < 0 && !(StyleOf(hwnd) & LVS_SINGLESEL) && lv->selectionMark >= 0) {
            const int a = std::min(lv->selectionMark, target);
            const int b = std::max(lv->selectionMark, target);
            for (int k = 0; k < n; ++k) {
                SetState(hwnd, lv, k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
            }
            if (focus >= 0 && focus != target) {
                SetState(hwnd, lv, focus, 0, LVIS_FOCUSED);
            }
            SetState(hwnd, lv, target, LVIS_FOCUSED, LVIS_FOCUSED);
            // Needed here because SetState does not scroll; in the other branch SelectOnly does
            // it.
            EnsureVisible(hwnd, lv, target);
        } else {
            const int mark = lv->selectionMark;
            SelectOnly(hwnd, lv, target);
            if (GetKeyState(VK_SHIFT) < 0) {
                // SelectOnly has moved the anchor to the target; with Shift down the former value
                // is put back.
                lv->selectionMark = mark;
            }
        }
        return 0;
    }
    case WM_VSCROLL: {
        if (!Report(hwnd)) {
            GridScroll(hwnd, lv, SB_VERT, wParam);
            return 0;
        }
        int top = 0;
        if (ScrolledLine(hwnd, SB_VERT, wParam, lv->top, RowsPerPage(hwnd, lv), int(lv->items.size()),
                         &top)) {
            // Turned into pixels for LVM_SCROLL, which divides by the row height again, so all
            // scrolling passes through one place.
            SendMessage(hwnd, LVM_SCROLL, 0, (top - lv->top) * RowHeight(hwnd, lv));
        }
        return 0;
    }
    case WM_HSCROLL: {
        if (!Report(hwnd)) {
            GridScroll(hwnd, lv, SB_HORZ, wParam);
            return 0;
        }
        RECT client;
        GetClientRect(hwnd, &client);
        // Works on a copy that may leave the valid range; LVM_SCROLL adds the difference and
        // UpdateScrollBars clamps the result.
        int x = lv->scrollX;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT:
            x -= 16;
            break;
        case SB_LINERIGHT:
            x += 16;
            break;
        case SB_PAGELEFT:
            x -= client.right;
            break;
        case SB_PAGERIGHT:
            x += client.right;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The position in wParam has only 16 bits, so the full one is asked from the scroll
            // bar.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd, SB_HORZ, &si);
            x = si.nTrackPos;
            break;
        }
        default:
            return 0;
        }
        SendMessage(hwnd, LVM_SCROLL, WPARAM(x - lv->scrollX), 0);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (!Report(hwnd)) {
            // Turning the wheel away from the user gives a positive delta and must scroll towards
            // the start, hence the minus sign: 120 becomes -1 line.
            const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            const Grid g = GridOf(hwnd, lv);
            SendMessage(hwnd, LVM_SCROLL, WPARAM(ListFlow(hwnd) ? lines * g.cellWidth : 0),
                        ListFlow(hwnd) ? 0 : lines * g.cellHeight);
            return 0;
        }
        SendMessage(hwnd, LVM_SCROLL, 0,
                    -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * RowHeight(hwnd, lv));
        return 0;

    // ---- items ----
    case LVM_GETITEMCOUNT:
        return LRESULT(lv->items.size());
    case LVM_SETITEMCOUNT:
        // A hint about how many items will come: memory is set aside, but the number of items
        // stays the same.
        lv->items.reserve(size_t(wParam));
        return TRUE;
    case LVM_INSERTITEM: {
        const auto* in = reinterpret_cast<const LVITEM*>(lParam);
        // Only whole items are inserted; sub-items are filled in later by LVM_SETITEM or
        // LVM_SETITEMTEXT.
        if (in == nullptr || in->iSubItem != 0) {
            return -1;
        }
        Item item;
        // At least one cell, because cells[0] is read for sorting and holds the item's own text
        // and image.
        item.cells.resize(size_t(std::max(1, lv->columnCount)));
        if (in->mask & LVIF_TEXT) {
            SetCellText(item.cells[0], in->pszText);
        }
        if (in->mask & LVIF_IMAGE) {
            item.cells[0].image = in->iImage;
        }
        if (in->mask & LVIF_PARAM) {
            item.lParam = in->lParam;
        }
        if (in->mask & LVIF_STATE) {
            // The state is written directly and not through SetState, so a new item brings
            // LVN_INSERTITEM but no change notification.
            item.state = in->state & in->stateMask;
        }
        if (in->mask & LVIF_INDENT) {
            item.indent = in->iIndent;
        }
        if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) {
            // State image 1 is the empty check box; a number given by the caller is kept.
            item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
        // An index past the end appends, so callers can pass a very large number to add at the
        // bottom.
        int index = std::clamp(in->iItem, 0, int(lv->items.size()));
        const DWORD sort = StyleOf(hwnd) & (LVS_SORTASCENDING | LVS_SORTDESCENDING);
        // In a sorted list the requested index is replaced. Text supplied by callback is not known
        // here, so such an item stays where the caller put it.
        if (sort != 0 && !item.cells[0].callback) {
            index = 0;
            while (index < int(lv->items.size())) {
                const std::string& other = lv->items[size_t(index)].cells[0].text;
                const int cmp = CompareNoCase(item.cells[0].text.c_str(), other.c_str());
                // Stops at the first item that belongs behind the new one, so equal texts keep the
                // order of insertion: a second b put into a, b, c gets index 2.
                if ((sort == LVS_SORTASCENDING && cmp < 0) || (sort == LVS_SORTDESCENDING && cmp > 0)) {
                    break;
                }
                ++index;
            }
        }
        lv->items.insert(lv->items.begin() + index, item);
        // Items from index on have moved down by one; the anchor moves with its item.
        if (lv->selectionMark >= index) {
            ++lv->selectionMark;
        }
        NMLISTVIEW nm{};
        nm.iItem = index;
        nm.lParam = item.lParam;
        Notify(hwnd, &nm.hdr, LVN_INSERTITEM);
        UpdateScrollBars(hwnd, lv);
        Redraw(hwnd);
        return index;
    }
    case LVM_DELETEITEM: {
        const int i = int(wParam);
        if (i < 0 || i >= int(lv->items.size())) {
            return FALSE;
        }
        if (lv->editItem == i) {
            // The edit is cancelled while the item still exists, so the parent's notification
            // about it carries valid data.
            EndEdit(hwnd, lv, false);
        }
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = lv->items[size_t(i)].lParam;
        // Sent before the removal, so the handler can still read the item and release what its
        // lParam refers to.
        Notify(hwnd, &nm.hdr, LVN_DELETEITEM);
        // The handler may itself have deleted items.
        if (i >= int(lv->items.size())) {
            return FALSE;
        }
        lv->items.erase(lv->items.begin() + i);
        if (lv->selectionMark == i) {
            lv->selectionMark = -1;
        } else if (lv->selectionMark > i) {
            --lv->selectionMark;
        }
        UpdateScrollBars(hwnd, lv);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        if (lv->edit != nullptr) {
            EndEdit(hwnd, lv, false);
        }
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero answer only turns off the notification for each item; the items are deleted
        // either way.
        const bool quiet = Notify(hwnd, &nm.hdr, LVN_DELETEALLITEMS) != 0;
        if (!quiet) {
            for (int i = 0; i < int(lv->items.size()); ++i) {
                NMLISTVIEW each{};
                each.iItem = i;
                each.lParam = lv->items[size_t(i)].lParam;
                Notify(hwnd, &each.hdr, LVN_DELETEITEM);
            }
        }
        lv->items.clear();
        lv->top = 0;
        lv->selectionMark = -1;
        UpdateScrollBars(hwnd, lv);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_SETITEM:
    case LVM_GETITEM: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (it == nullptr || it->iItem < 0 || it->iItem >= int(lv->items.size()) || it->iSubItem < 0) {
            return FALSE;
        }
        Item& item = lv->items[size_t(it->iItem)];
        if (message == LVM_SETITEM) {
            // Only the fields named in the mask are touched. Text and image belong to a cell,
            // which is added if it is missing.
            if (it->mask & LVIF_TEXT) {
                SetCellText(CellOf(item, it->iSubItem), it->pszText);
            }
            if (it->mask & LVIF_IMAGE) {
                CellOf(item, it->iSubItem).image = it->iImage;
            }
            // lParam, indent and state exist once for the whole item, so they are ignored for
            // other sub-items. The state comes last because SetState calls the parent, whose
            // handler may change the list.
            if (it->iSubItem == 0) {
                if (it->mask & LVIF_PARAM) {
                    item.lParam = it->lParam;
                }
                if (it->mask & LVIF_INDENT) {
                    item.indent = it->iIndent;
                }
                if (it->mask & LVIF_STATE) {
                    SetState(hwnd, lv, it->iItem, it->state, it->stateMask);
                }
            }
            Redraw(hwnd);
            return TRUE;
        }
        if ((it->mask & LVIF_TEXT) && it->pszText != nullptr && it->cchTextMax > 0) {
            const std::string text = CellText(hwnd, lv, it->iItem, it->iSubItem);
            // One character is kept for the closing zero: a buffer of 10 receives at most 9
            // characters, and longer text is cut off.
            const size_t n = std::min(text.size(), size_t(it->cchTextMax) - 1);
            std::memcpy(it->pszText, text.data(), n);
            it->pszText[n] = '\0';
        }
        if (it->mask & LVIF_IMAGE) {
            // A cell that was never written has no image, which is reported as -1.
            it->iImage = it->iSubItem < int(item.cells.size()) ? item.cells[size_t(it->iSubItem)].image : -1;
        }
        if (it->mask & LVIF_PARAM) {
            it->lParam = item.lParam;
        }
        if (it->mask & LVIF_STATE) {
            it->state = item.state & it->stateMask;
        }
        if (it->mask & LVIF_INDENT) {
            it->iIndent = item.indent;
        }
        return TRUE;
    }
    case LVM_SETITEMTEXT: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (it == nullptr || int(wParam) < 0 || int(wParam) >= int(lv->items.size()) || it->iSubItem < 0) {
            return FALSE;
        }
        SetCellText(CellOf(lv->items[wParam], it->iSubItem), it->pszText);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_GETITEMTEXT: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (it == nullptr || int(wParam) < 0 || int(wParam) >= int(lv->items.size()) ||
            it->pszText == nullptr || it->cchTextMax <= 0) {
            return 0;
        }
        const std::string text = CellText(hwnd, lv, int(wParam), it->iSubItem);
        const size_t n = std::min(text.size(), size_t(it->cchTextMax) - 1);
        std::memcpy(it->pszText, text.data(), n);
        it->pszText[n] = '\0';
        // The number of characters copied, without the zero; for cut-off text it is less than the
        // full length.
        return LRESULT(n);
    }
    case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (it == nullptr) {
            return FALSE;
        }
        // An index of -1 applies the change to the items one after another; SetState still asks
        // the parent about each change.
        if (int(wParam) == -1) {
            for (int i = 0; i < int(lv->items.size()); ++i) {
                SetState(hwnd, lv, i, it->state, it->stateMask);
            }
            return TRUE;
        }
        if (int(wParam) < 0 || int(wParam) >= int(lv->items.size())) {
            return FALSE;
        }
        // Focus is held by one item at a time.
        if ((it->stateMask & LVIS_FOCUSED) && (it->state & LVIS_FOCUSED)) {
            const int old = FocusedItem(lv);
            if (old >= 0 && old != int(wParam)) {
                SetState(hwnd, lv, old, 0, LVIS_FOCUSED);
            }
        }
        if ((it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED) &&
            (StyleOf(hwnd) & LVS_SINGLESEL)) {
            for (int k = 0; k < int(lv->items.size()); ++k) {
                if (k != int(wParam) && (lv->items[size_t(k)].state & LVIS_SELECTED)) {
                    SetState(hwnd, lv, k, 0, LVIS_SELECTED);
                }
            }
        }
        return SetState(hwnd, lv, int(wParam), it->state, it->stateMask);
    }
    case LVM_GETITEMSTATE:
        if (int(wParam) < 0 || int(wParam) >= int(lv->items.size())) {
            return 0;
        }
        return LRESULT(lv->items[wParam].state & UINT(lParam));
    case LVM_GETNEXTITEM: {
        const UINT flags = LOWORD(lParam);
        const UINT stateFlags = flags & (LVNI_FOCUSED | LVNI_SELECTED);
        int i = int(wParam);
        const int n = int(lv->items.size());
        const int step = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) ? -1 : 1;
        // The start item itself is not examined, so -1 begins with item 0 and passing in the last
        // result walks through the matches. Searching upwards from 2 looks at 1 and then 0.
        // Without state flags the next item matches at once, and with both flags an item needs
        // both states.
        for (i = i + step; i >= 0 && i < n; i += step) {
            const UINT state = lv->items[size_t(i)].state;
            if (((stateFlags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) ||
                ((stateFlags & LVNI_SELECTED) && !(state & LVIS_SELECTED))) {
                continue;
            }
            return i;
        }
        return -1;
    }
    case LVM_GETSELECTEDCOUNT:
        // Counted on demand from the items' state, so there is no separate counter to keep up to
        // date.
        return std::count_if(lv->items.begin(), lv->items.end(),
                             [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
        return lv->selectionMark;
    case LVM_SETSELECTIONMARK: {
        const int old = lv->selectionMark;
        lv->selectionMark = int(lParam);
        return old;
    }
    case LVM_FINDITEM: {
        const auto* find = reinterpret_cast<const LVFINDINFO*>(lParam);
        const int n = int(lv->items.size());
        if (find == nullptr || n == 0) {
            return -1;
        }
        const int start = int(wParam);
        // Counts how many items to look at after the start. A start of -1 without wrapping covers
        // the n items from 0. With wrapping n steps go round once and end at the start item
        // itself: start 3 of 5 gives 4, 0, 1, 2, 3.
        const int limit = (find->flags & LVFI_WRAP) ? n : n - (start + 1);
        for (int step = 1; step <= limit; ++step) {
            const int i = (start + step) % n;
            // A search by lParam leaves the text alone, so no callback text is requested from the
            // parent.
            if (find->flags & LVFI_PARAM) {
                if (lv->items[size_t(i)].lParam == find->lParam) {
                    return i;
                }
                continue;
            }
            if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) && find->psz != nullptr) {
                const std::string text = CellText(hwnd, lv, i, 0);
                const size_t len = std::strlen(find->psz);
                const bool match =
                    (find->flags & LVFI_PARTIAL)
                        ? text.size() >= len && CompareNoCase(text.c_str(), find->psz, len) == 0
                        : CompareNoCase(text.c_str(), find->psz) == 0;
                if (match) {
                    return i;
                }
            }
        }
        return -1;
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (compare == nullptr) {
            return FALSE;
        }
        if (message == LVM_SORTITEMS) {
            // Stable, so items the parent calls equal keep their order, and sorting by one column
            // after another works. The comparison receives the items' lParam values.
            std::stable_sort(lv->items.begin(), lv->items.end(), [&](const Item& a, const Item& b) {
                return compare(a.lParam, b.lParam, LPARAM(wParam)) < 0;
            });
        } else {
            // The comparison gets indexes into the order before sorting.
            std::vector<size_t> order(lv->items.size());
            for (size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            // Sorts a list of indexes and leaves the items in place, because the comparison
            // function may ask the list for the text of those indexes while the sort is running.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return compare(LPARAM(a), LPARAM(b), LPARAM(wParam)) < 0;
            });
            std::vector<Item> sorted;
            for (size_t i : order) {
                sorted.push_back(lv->items[i]);
            }
            lv->items = std::move(sorted);
        }
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, lv, int(wParam));
        return TRUE;
    case LVM_SCROLL: {
        if (!Report(hwnd)) {
            // By whole lines: dx for the list view's columns, dy for the icon views' rows.
            const Grid g = GridOf(hwnd, lv);
            // Whole cells only: 240 pixels at a width of 120 are 2 lines, and less than one cell
            // moves nothing. Negative distances go back.
            const int lines = ListFlow(hwnd) ? int(wParam) / g.cellWidth : int(lParam) / g.cellHeight;
            lv->top = ClampTop(hwnd, lv, lv->top + lines * g.perLine);
            UpdateScrollBars(hwnd, lv);
            Redraw(hwnd);
            return TRUE;
        }
        // Rows are never shown partly scrolled at the top, so the distance is cut to whole rows.
        const int rows = int(lParam) / RowHeight(hwnd, lv);
        lv->top += rows;
        lv->scrollX += int(wParam);
        // Runs before Layout so that scrollX is clamped when the header is placed by it; otherwise
        // the header could be moved past the end of the columns.
        UpdateScrollBars(hwnd, lv);
        Layout(hwnd, lv);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_GETTOPINDEX:
        return lv->top;
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage(hwnd, lv);
    case LVM_GETORIGIN:
        if (lParam != 0) {
            *reinterpret_cast<POINT*>(lParam) = POINT{lv->scrollX, lv->top * RowHeight(hwnd, lv)};
        }
        return TRUE;
    case LVM_GETVIEWRECT:
        if (lParam != 0) {
            *reinterpret_cast<RECT*>(lParam) =
                RECT{0, 0, TotalWidth(hwnd, lv), int(lv->items.size()) * RowHeight(hwnd, lv)};
        }
        return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE:
        Redraw(hwnd);
        return TRUE;
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = int(wParam);
        if (r == nullptr || i < 0 || i >= int(lv->items.size())) {
            return FALSE;
        }
        // The rectangle is input as well: left holds the wanted part and top the sub-item. Both
        // must be read before the result is written over them.
        const int code = r->left;
        const int column = message == LVM_GETSUBITEMRECT ? r->top : 0;
        RECT state;
        RECT icon;
        RECT label;
        ItemParts(hwnd, lv, i, &state, &icon, &label);
        // Sub-items beyond the first have no parts of their own: the result is the cell, narrowed
        // to the small image's width for the icon. Column 0 is answered from ItemParts below.
        if (message == LVM_GETSUBITEMRECT && column > 0) {
            *r = CellRect(hwnd, lv, i, column);
            if (code == LVIR_ICON) {
                r->right = r->left + SmallImageWidth(lv);
            }
            return TRUE;
        }
        switch (code) {
        case LVIR_ICON:
            *r = icon;
            break;
        case LVIR_LABEL:
            *r = label;
            break;
        // The area that shows the selection: the whole row with full-row select, else from the
        // icon to the end of the label.
        case LVIR_SELECTBOUNDS:
            *r = (lv->exStyle & LVS_EX_FULLROWSELECT) ? RowRect(hwnd, lv, i)
                                                      : RECT{icon.left, label.top, label.right, label.bottom};
            break;
        default:
            *r = message == LVM_GETSUBITEMRECT ? RowRect(hwnd, lv, i) : RowRect(hwnd, lv, i);
            if (message == LVM_GETSUBITEMRECT && Report(hwnd)) {
                r->right = r->left + TotalWidth(hwnd, lv);
            }
            break;
        }
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return -1;
        }
        return HitTest(hwnd, lv, info, message == LVM_SUBITEMHITTEST);
    }
    case LVM_GETSTRINGWIDTH: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (text == nullptr) {
            return 0;
        }
        HDC dc = GetDC(hwnd);
        // The width depends on the font, so the control's font is selected for the measurement and
        // the old one put back before the release.
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        const int width = TextWidth(dc, text, int(std::strlen(text)));
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return width;
    }
    case LVM_EDITLABEL:
        // An index of -1 cancels a running edit and starts none.
        if (int(wParam) == -1) {
            EndEdit(hwnd, lv, false);
            return 0;
        }
        SetFocus(hwnd);
        return reinterpret_cast<LRESULT>(BeginEdit(hwnd, lv, int(wParam)));
    case LVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(lv->edit);

    // ---- columns ----
    case LVM_INSERTCOLUMN: {
        const auto* col = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (col == nullptr) {
            return -1;
        }
        HDITEM hd{};
        hd.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        // A column without a given width gets 50 pixels.
        hd.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 50;
        // LVCFMT_ and HDF_ use the same values for left, right and centre, so the masked bits can
        // be handed over directly.
        hd.fmt = HDF_STRING | ((col->mask & LVCF_FMT) ? (col->fmt & LVCFMT_JUSTIFYMASK) : HDF_LEFT);
        // The header keeps the sub-item number in its lParam, from where LVM_GETCOLUMN reads it
        // back.
        hd.lParam = (col->mask & LVCF_SUBITEM) ? col->iSubItem : 0;
        if (col->mask & LVCF_TEXT) {
            hd.mask |= HDI_TEXT;
            hd.pszText = col->pszText;
        }
        // The header decides on the final index, and its answer is used from here on. When it
        // refuses, nothing in the list has changed yet.
        const int index = int(SendMessage(lv->header, HDM_INSERTITEM, wParam, reinterpret_cast<LPARAM>(&hd)));
        if (index < 0) {
            return -1;
        }
        ++lv->columnCount;
        // Cells follow the column they belong to.
        if (index < lv->columnCount - 1) {
            for (Item& item : lv->items) {
                // Inserting column 1 turns the cells A, B, C into A, empty, B, C. Cell 0 is the
                // item itself and stays in front; items with too few cells need nothing, as
                // missing cells read as empty.
                if (int(item.cells.size()) > index && index > 0) {
                    item.cells.insert(item.cells.begin() + index, Cell{});
                }
            }
        }
        Layout(hwnd, lv);
        Redraw(hwnd);
        return index;
    }
    case LVM_DELETECOLUMN: {
        const int c = int(wParam);
        // The header deletes first; if it fails, count and cells stay as they are and still match
        // it.
        if (c < 0 || c >= lv->columnCount || !SendMessage(lv->header, HDM_DELETEITEM, wParam, 0)) {
            return FALSE;
        }
        --lv->columnCount;
        for (Item& item : lv->items) {
            // Removes the column's cell and moves the following ones up. Cell 0 stays, since it
            // holds the item's own text and image.
            if (c < int(item.cells.size()) && c > 0) {
                item.cells.erase(item.cells.begin() + c);
            }
        }
        Layout(hwnd, lv);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_SETCOLUMN:
    case LVM_GETCOLUMN: {
        auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
        if (col == nullptr || int(wParam) < 0 || int(wParam) >= lv->columnCount) {
            return FALSE;
        }
        HDITEM hd{};
        if (message == LVM_SETCOLUMN) {
            // Only the fields the caller named go into the header's mask, so the others keep their
            // values.
            if (col->mask & LVCF_WIDTH) {
                hd.mask |= HDI_WIDTH;
                hd.cxy = col->cx;
            }
            if (col->mask & LVCF_FMT) {
                hd.mask |= HDI_FORMAT;
                hd.fmt = HDF_STRING | (col->fmt & LVCFMT_JUSTIFYMASK);
            }
            if (col->mask & LVCF_TEXT) {
                hd.mask |= HDI_TEXT;
                hd.pszText = col->pszText;
            }
            SendMessage(lv->header, HDM_SETITEM, wParam, reinterpret_cast<LPARAM>(&hd));
            Layout(hwnd, lv);
            Redraw(hwnd);
            return TRUE;
        }
        hd.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM | ((col->mask & LVCF_TEXT) ? HDI_TEXT : 0);
        // The caller's buffer is passed on, and the header writes the caption straight into it.
        hd.pszText = col->pszText;
        hd.cchTextMax = col->cchTextMax;
        SendMessage(lv->header, HDM_GETITEM, wParam, reinterpret_cast<LPARAM>(&hd));
        if (col->mask & LVCF_WIDTH) {
            col->cx = hd.cxy;
        }
        if (col->mask & LVCF_FMT) {
            col->fmt = hd.fmt & HDF_JUSTIFYMASK;
        }
        if (col->mask & LVCF_SUBITEM) {
            col->iSubItem = int(hd.lParam);
        }
        if (col->mask & LVCF_ORDER) {
            // The display order is the column's index, in line with LVM_GETCOLUMNORDERARRAY.
            col->iOrder = int(wParam);
        }
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
        return Report(hwnd) ? ColumnWidth(lv, int(wParam)) : ListFlow(hwnd) ? GridOf(hwnd, lv).cellWidth : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (!Report(hwnd)) {
            // The width of the list view's columns (and of the small-icon view's cells).
            lv->gridWidth = std::max(1, int(SHORT(LOWORD(lParam))));
            UpdateScrollBars(hwnd, lv);
            Redraw(hwnd);
            return TRUE;
        }
        const int c = int(wParam);
        if (c < 0 || c >= lv->columnCount) {
            return FALSE;
        }
        // The low word is read as a signed number, so 0xFFFF becomes -1, which is LVSCW_AUTOSIZE,
        // and not a width of 65535.
        int width = int(SHORT(LOWORD(lParam)));
        if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
            HDC dc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
            width = 0;
            for (int i = 0; i < int(lv->items.size()); ++i) {
                const std::string text = CellText(hwnd, lv, i, c);
                // The 12 pixels are the two margins of 6 that DrawCell leaves beside the text.
                // CellText may ask the parent for each item, so this can take a while on a long
                // list with callback text.
                width = std::max(width, TextWidth(dc, text.c_str(), int(text.size())) + 12);
            }
            if (c == 0) {
                // The first column also has to hold the state image and the icon in front of the
                // label.
                width += (HasStateImage(lv) ? kCheckBoxWidth : 0) + SmallImageWidth(lv);
            }
            if (lParam == LVSCW_AUTOSIZE_USEHEADER) {
                char caption[260] = {};
                HDITEM hd{};
                hd.mask = HDI_TEXT;
                hd.pszText = caption;
                hd.cchTextMax = sizeof caption;
                SendMessage(lv->header, HDM_GETITEM, wParam, reinterpret_cast<LPARAM>(&hd));
                width = std::max(width, TextWidth(dc, caption, int(std::strlen(caption))) + 16);
            }
            SelectObject(dc, old);
            ReleaseDC(hwnd, dc);
        }
        HDITEM hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = width;
        SendMessage(lv->header, HDM_SETITEM, wParam, reinterpret_cast<LPARAM>(&hd));
        Layout(hwnd, lv);
        Redraw(hwnd);
        return TRUE;
    }
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(lv->header);
    case LVM_GETCOLUMNORDERARRAY: {
        auto* order = reinterpret_cast<int*>(lParam);
        // The caller's array must have room for all the columns, or nothing is written.
        if (order == nullptr || int(wParam) < lv->columnCount) {
            return FALSE;
        }
        for (int c = 0; c < lv->columnCount; ++c) {
            order[c] = c;
        }
        return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY:
        return TRUE;

    // ---- looks ----
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = lv->exStyle;
        // A mask of 0 means that all the bits are replaced; otherwise the bits outside the mask
        // keep their value.
        const DWORD mask = wParam != 0 ? DWORD(wParam) : 0xFFFFFFFFu;
        lv->exStyle = (lv->exStyle & ~mask) | (DWORD(lParam) & mask);
        // When check boxes are switched on, items without a state image start out unchecked. The
        // state is set directly, so the parent gets no change notifications for it.
        if ((lv->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
            for (Item& item : lv->items) {
                if (!(item.state & LVIS_STATEIMAGEMASK)) {
                    item.state |= INDEXTOSTATEIMAGEMASK(1);
                }
            }
        }
        lv->rowHeight = 0;
        Layout(hwnd, lv);
        Redraw(hwnd);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return lv->exStyle;
    case LVM_SETIMAGELIST: {
        // The number is used as an array index, so it is limited to the three lists that exist.
        if (int(wParam) < 0 || int(wParam) > LVSIL_STATE) {
            return 0;
        }
        HIMAGELIST old = lv->images[wParam];
        lv->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        lv->rowHeight = 0;
        Layout(hwnd, lv);
        Redraw(hwnd);
        // The former list goes back to the caller, who decides what becomes of it.
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return int(wParam) >= 0 && int(wParam) <= LVSIL_STATE ? reinterpret_cast<LRESULT>(lv->images[wParam])
                                                              : 0;
    case LVM_SETBKCOLOR:
        lv->bk = COLORREF(lParam);
        Redraw(hwnd);
        return TRUE;
    case LVM_GETBKCOLOR:
        // Returns the colour in use, not the stored CLR_DEFAULT.
        return LRESULT(Resolve(lv->bk, COLOR_WINDOW));
    case LVM_SETTEXTCOLOR:
        lv->text = COLORREF(lParam);
        Redraw(hwnd);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return LRESULT(Resolve(lv->text, COLOR_WINDOWTEXT));
    case LVM_SETTEXTBKCOLOR:
        lv->textBk = COLORREF(lParam);
        Redraw(hwnd);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        // A text background that was not set follows the view's background; CLR_NONE is returned
        // unchanged.
        return LRESULT(lv->textBk == CLR_DEFAULT ? Resolve(lv->bk, COLOR_WINDOW) : lv->textBk);
    case LVM_SETHOTITEM:
    case LVM_GETHOTITEM:
        return -1;
    case LVM_CREATEDRAGIMAGE: {
        const int i = int(wParam);
        if (i < 0 || i >= int(lv->items.size())) {
            return 0;
        }
        RECT state;
        RECT icon;
        RECT label;
        ItemParts(hwnd, lv, i, &state, &icon, &label);
        // The caller learns where the icon's upper left corner is in the client area, to line the
        // image up with the pointer.
        if (lParam != 0) {
            *reinterpret_cast<POINT*>(lParam) = POINT{icon.left, icon.top};
        }
        const Item& item = lv->items[size_t(i)];
        return reinterpret_cast<LRESULT>(MakeDragImage(hwnd, CellText(hwnd, lv, i, 0),
                                                       lv->images[LVSIL_SMALL],
                                                       item.cells.empty() ? -1 : item.cells[0].image));
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
