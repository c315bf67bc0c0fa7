// Header controls: column captions with owner draw, custom draw, clicks and resizing by the dividers.
#include "control.h"

#include <algorithm>
#include <cstring>

namespace gui::controls {
namespace {

// Keeps a window's columns, paints them side by side from the left edge and turns mouse input into
// notifications for the parent. HeaderProc is the way in: it obtains the window's Header through
// ControlPrologue, then paints, hit-tests or edits items. Columns store no position, so ItemRect
// and HitTest add up widths, and a changed width shifts what lies to its right. A left press
// starts either a divider drag or a button press, and both rely on mouse capture until the button
// is released or capture is lost. The parent can veto changes and take over drawing through its
// replies.
struct Column {
    // These defaults remain in force for an inserted item whose mask leaves the matching field
    // out.
    int width = 100;
    std::string text;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
    HBITMAP bitmap = nullptr;
};

struct Header : ControlState {
    std::vector<Column> items;
    HIMAGELIST images = nullptr;
    int pressed = -1;  // item pressed with the mouse
    int tracking = -1; // divider being dragged (the item left of it)
    // Mouse x and column width when the drag began. WM_MOUSEMOVE derives the new width from this
    // fixed pair, so rounding or clamping in one step doesn't carry over into the next.
    int trackStartX = 0;
    int trackStartWidth = 0;
    // Whether the mouse is still over the pressed item. It has meaning only while pressed is not
    // -1: it picks the sunken look and decides if a release counts as a click.
    bool pressedInside = false;
};

// Distance in pixels on either side of a column's right edge that still grabs the divider, both
// ends included.
constexpr int kDividerSlop = 4;

// Sums the widths of the columns before index, so index must be valid. With widths 100, 50 and 80,
// index 2 spans x from 150 to 230. The height is that of the client area.
RECT ItemRect(HWND hwnd, const Header* h, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int x = 0;
    for (int i = 0; i < index; ++i) {
        x += h->items[size_t(i)].width;
    }
    return RECT{x, 0, x + h->items[size_t(index)].width, client.bottom};
}

// Item under x, and whether x is on the divider at its right edge.
int HitTest(HWND hwnd, const Header* h, POINT p, UINT* flags) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The vertical position is settled first; above or below the header no column is reported,
    // whatever x is.
    if (p.y < 0) {
        *flags = HHT_ABOVE;
        return -1;
    }
    if (p.y >= client.bottom) {
        *flags = HHT_BELOW;
        return -1;
    }
    int x = 0;
    for (int i = 0; i < int(h->items.size()); ++i) {
        const int right = x + h->items[size_t(i)].width;
        // The divider test comes before the body test, so it takes pixels from both neighbours.
        // With widths 100 and 50, x = 97 and x = 104 both give the divider of item 0, while x =
        // 105 is the body of item 1.
        if (std::abs(p.x - right) <= kDividerSlop) {
            // Prefer the divider of the item to the left when zero-width items sit together.
            *flags = HHT_ONDIVIDER;
            return i;
        }
        if (p.x >= x && p.x < right) {
            *flags = HHT_ONHEADER;
            return i;
        }
        x = right;
    }
    *flags = p.x < 0 ? HHT_TOLEFT : HHT_NOWHERE;
    return -1;
}

// Sends a header notification and hands back the parent's answer. Callers treat nonzero as a
// refusal for the "changing" and "track" codes. The parent receives the caller's own HDITEM
// pointer, so its edits are visible to the caller afterwards; clicks pass nullptr.
LRESULT Notify(HWND hwnd, UINT code, int item, HDITEM* pitem) {
    NMHEADER nm{};
    nm.iItem = item;
    nm.pitem = pitem;
    return NotifyParent(hwnd, &nm.hdr, code);
}

// Fills in just the fields the caller asked for in the mask and leaves the others untouched.
void FillItem(const Column& c, int index, HDITEM* out) {
    if (out->mask & HDI_ORDER) { // items keep their insertion order: nothing reorders them
        out->iOrder = index;
    }
    if (out->mask & HDI_WIDTH) {
        out->cxy = c.width;
    }
    if ((out->mask & HDI_TEXT) && out->pszText != nullptr && out->cchTextMax > 0) {
        // Leaves room for the terminator and cuts longer text. With cchTextMax = 5, "Amount"
        // yields n = 4, so "Amou" and the final zero are written. The check above keeps cchTextMax
        // - 1 from wrapping around at zero.
        const size_t n = std::min(c.text.size(), size_t(out->cchTextMax) - 1);
        std::memcpy(out->pszText, c.text.data(), n);
        out->pszText[n] = '\0';
    }
    if (out->mask & HDI_FORMAT) {
        out->fmt = c.fmt;
    }
    if (out->mask & HDI_LPARAM) {
        out->lParam = c.lParam;
    }
    if (out->mask & HDI_IMAGE) {
        out->iImage = c.image;
    }
    if (out->mask & HDI_BITMAP) {
        out->hbm = c.bitmap;
    }
}

// Copies the masked fields into the column, for both insertion and HDM_SETITEM. Fields outside the
// mask keep their value, and a negative width becomes 0.
void Apply(Column& c, const HDITEM* in, int index) {
    if (in->mask & HDI_WIDTH) {
        c.width = std::max(0, in->cxy);
    }
    if (in->mask & HDI_TEXT) {
        // LPSTR_TEXTCALLBACK is a marker value and not a readable string, so it must be caught
        // before the assignment. It is stored as empty text, as is null.
        c.text = in->pszText != nullptr && in->pszText != LPSTR_TEXTCALLBACK ? in->pszText : "";
    }
    if (in->mask & HDI_FORMAT) {
        c.fmt = in->fmt;
    }
    if (in->mask & HDI_LPARAM) {
        c.lParam = in->lParam;
    }
    if (in->mask & HDI_IMAGE) {
        c.image = in->iImage;
    }
    if (in->mask & HDI_BITMAP) {
        c.bitmap = in->hbm;
    }
    (void)index;
}

void DrawItem(HWND hwnd, Header* h, HDC dc, int i, const RECT& r) {
    const Column& c = h->items[size_t(i)];
    const bool pressed = h->pressed == i && h->pressedInside;
    // An owner-drawn item is left wholly to the parent: it gets WM_DRAWITEM with the column's
    // lParam as itemData, and none of the default drawing below runs.
    if (c.fmt & HDF_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_HEADER;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemID = UINT(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = pressed ? ODS_SELECTED : 0;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = ULONG_PTR(c.lParam);
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    RECT face = r;
    FillRect(dc, &face, GetSysColorBrush(COLOR_3DFACE));
    if (pressed) {
        FrameRect(dc, &face, GetSysColorBrush(COLOR_3DSHADOW));
    } else {
        DrawEdge(dc, &face, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
    RECT text{r.left + 6, r.top, r.right - 6, r.bottom};
    // Image and text move one pixel right and down with a pressed button, since both are placed
    // from this rectangle or its left edge.
    if (pressed) {
        OffsetRect(&text, 1, 1);
    }
    // The image takes space from the left of the text. With r.left = 0 and a 16-pixel image, the
    // image starts at 6 and the text at 6 + 16 + 4 = 26.
    if ((c.fmt & HDF_IMAGE) && h->images != nullptr && c.image >= 0) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(h->images, &cx, &cy);
        ImageList_Draw(h->images, c.image, dc, text.left, r.top + (r.bottom - r.top - cy) / 2,
                       ILD_TRANSPARENT);
        text.left += cx + 4;
    }
    const int justify = c.fmt & HDF_JUSTIFYMASK;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, c.text.c_str(), int(c.text.size()), &text,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 (justify == HDF_RIGHT    ? DT_RIGHT
                  : justify == HDF_CENTER ? DT_CENTER
                                          : DT_LEFT));
    // Drawn after the text, so the arrow lies on top of it, centred 12 pixels in from the right
    // edge. For an item 100 wide and 24 high the up arrow has corners (84,14), (92,14) and
    // (88,10). If both sort flags are set, up wins.
    if (c.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
        const int cx = r.right - 12;
        const int cy = (r.top + r.bottom) / 2;
        const POINT up[3] = {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
        const POINT down[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_3DSHADOW));
        // Without a pen the triangle is filled with no outline. Stock objects and system colour
        // brushes are shared and must not be deleted, so they are just selected out again.
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, (c.fmt & HDF_SORTUP) ? up : down, 3);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
}

// Runs the custom draw conversation around the default painting. The reply to the first stage
// decides if the items are drawn here at all, if the parent is asked about each item, and if it
// hears again at the end.
void Paint(HWND hwnd, Header* h, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    NMCUSTOMDRAW cd{};
    cd.hdc = dc;
    cd.rc = client;
    cd.dwDrawStage = CDDS_PREPAINT;
    const LRESULT pre = NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
    if (!(pre & CDRF_SKIPDEFAULT)) {
        int right = 0;
        for (int i = 0; i < int(h->items.size()); ++i) {
            const RECT r = ItemRect(hwnd, h, i);
            // Recorded before the parent may skip the item, so the filler after the loop starts
            // behind the last column even when the parent painted it.
            right = r.right;
            if (pre & CDRF_NOTIFYITEMDRAW) {
                cd.dwDrawStage = CDDS_ITEMPREPAINT;
                cd.rc = r;
                cd.dwItemSpec = DWORD_PTR(i);
                cd.uItemState = h->pressed == i && h->pressedInside ? CDIS_SELECTED : 0;
                cd.lItemlParam = h->items[size_t(i)].lParam;
                const LRESULT item = NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
                if (item & CDRF_SKIPDEFAULT) {
                    continue;
                }
                DrawItem(hwnd, h, dc, i, r);
                if (item & CDRF_NOTIFYPOSTPAINT) {
                    cd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                    NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
                }
            } else {
                DrawItem(hwnd, h, dc, i, r);
            }
        }
        // Covers the area to the right of the last column. WM_ERASEBKGND erases nothing, so old
        // pixels would stay there otherwise.
        if (right < client.right) {
            RECT rest{right, 0, client.right, client.bottom};
            FillRect(dc, &rest, GetSysColorBrush(COLOR_3DFACE));
            DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
        }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.dwDrawStage = CDDS_POSTPAINT;
        cd.rc = client;
        NotifyParent(hwnd, &cd.hdr, NM_CUSTOMDRAW);
    }
    SelectObject(dc, oldFont);
}

// Applies a width in three steps: ask the parent, store, then report. A nonzero reply to
// HDN_ITEMCHANGING leaves the column unchanged. The stored value is read back from item, so a
// width the parent wrote there is the one that takes effect.
void SetWidth(HWND hwnd, Header* h, int i, int width) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    item.cxy = std::max(0, width);
    if (Notify(hwnd, HDN_ITEMCHANGING, i, &item)) {
        return;
    }
    h->items[size_t(i)].width = item.cxy;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, HDN_ITEMCHANGED, i, &item);
}

} // namespace

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Header* h = nullptr;
    LRESULT result = 0;
    // Messages handled by the prologue end here with its result. The cases below dereference h
    // without a check, so they depend on it being set by this call.
    if (ControlPrologue(hwnd, message, wParam, lParam, h, &result)) {
        return result;
    }
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, h, dc); });
    case WM_SETCURSOR:
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        UINT flags = 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = HitTest(hwnd, h, p, &flags);
        if (i < 0) {
            return 0;
        }
        if (flags & HHT_ONDIVIDER) {
            if (message == WM_LBUTTONDBLCLK) {
                Notify(hwnd, HDN_DIVIDERDBLCLICK, i, nullptr);
                return 0;
            }
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = h->items[size_t(i)].width;
            // The parent is asked before any drag state is set or the mouse captured, so a refusal
            // leaves nothing to undo.
            if (Notify(hwnd, HDN_BEGINTRACK, i, &item)) {
                return 0; // the parent forbids resizing this column
            }
            h->tracking = i;
            h->trackStartX = p.x;
            h->trackStartWidth = h->items[size_t(i)].width;
            SetCapture(hwnd);
            return 0;
        }
        if (message == WM_LBUTTONDBLCLK) {
            Notify(hwnd, HDN_ITEMDBLCLICK, i, nullptr);
            return 0;
        }
        // Without HDS_BUTTONS a press is not recorded, so the release sends no HDN_ITEMCLICK
        // either.
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & HDS_BUTTONS) {
            h->pressed = i;
            h->pressedInside = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (h->tracking >= 0) {
            // Measured from the start of the drag, so grabbing a divider slightly off its edge
            // causes no jump. Start width 100 and start x 203 with the mouse at 230 give 127.
            // Under capture x can be far to the left, so the result is held at 0 or more.
            const int width = std::max(0, h->trackStartWidth + p.x - h->trackStartX);
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = width;
            if (!Notify(hwnd, HDN_TRACK, h->tracking, &item)) {
                SetWidth(hwnd, h, h->tracking, width);
            }
        } else if (h->pressed >= 0) {
            const RECT r = ItemRect(hwnd, h, h->pressed);
            const bool inside = PtInRect(&r, p) != FALSE;
            // Repaints only when the mouse crosses the item's border, not on every move.
            if (inside != h->pressedInside) {
                h->pressedInside = inside;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (h->tracking >= 0) {
            // The index is copied first because ReleaseCapture sends WM_CAPTURECHANGED before it
            // returns, and that handler resets tracking and pressed.
            const int i = h->tracking;
            h->tracking = -1;
            ReleaseCapture();
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = h->items[size_t(i)].width;
            Notify(hwnd, HDN_ENDTRACK, i, &item);
        } else if (h->pressed >= 0) {
            const int i = h->pressed;
            const bool inside = h->pressedInside;
            h->pressed = -1;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            if (inside) {
                Notify(hwnd, HDN_ITEMCLICK, i, nullptr);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, or capture was released: the drag or press is dropped,
        // and a width already applied stays. When the header itself is the new owner, the state is
        // kept.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            h->tracking = -1;
            h->pressed = -1;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case HDM_GETITEMCOUNT:
        return LRESULT(h->items.size());
    case HDM_INSERTITEM: {
        const auto* in = reinterpret_cast<const HDITEM*>(lParam);
        if (in == nullptr) {
            return -1;
        }
        // An index past the end appends and a negative one inserts at the front; the index really
        // used is returned.
        const int index = std::clamp(int(wParam), 0, int(h->items.size()));
        Column c;
        Apply(c, in, index);
        h->items.insert(h->items.begin() + index, c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return index;
    }
    case HDM_DELETEITEM:
        if (int(wParam) < 0 || int(wParam) >= int(h->items.size())) {
            return FALSE;
        }
        h->items.erase(h->items.begin() + int(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case HDM_GETITEM:
        if (int(wParam) < 0 || int(wParam) >= int(h->items.size()) || lParam == 0) {
            return FALSE;
        }
        FillItem(h->items[wParam], int(wParam), reinterpret_cast<HDITEM*>(lParam));
        return TRUE;
    case HDM_SETITEM: {
        if (int(wParam) < 0 || int(wParam) >= int(h->items.size()) || lParam == 0) {
            return FALSE;
        }
        auto* in = reinterpret_cast<HDITEM*>(lParam);
        // The parent sees the request before it is applied and can refuse it with a nonzero reply,
        // in which case neither the column nor the screen changes.
        if (Notify(hwnd, HDN_ITEMCHANGING, int(wParam), in)) {
            return FALSE;
        }
        Apply(h->items[wParam], in, int(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, HDN_ITEMCHANGED, int(wParam), in);
        return TRUE;
    }
    case HDM_GETITEMRECT:
        if (int(wParam) < 0 || int(wParam) >= int(h->items.size()) || lParam == 0) {
            return FALSE;
        }
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, h, int(wParam));
        return TRUE;
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return -1;
        }
        info->iItem = HitTest(hwnd, h, info->pt, &info->flags);
        return info->iItem;
    }
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr) {
            return FALSE;
        }
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        // The header is as tall as one line of its font plus 8 pixels. A line height of 16 and a
        // rectangle starting at top 0 place the header at 0 with height 24 and leave the caller's
        // rectangle starting at 24. The position must be written before r->top moves.
        const int height = LineHeight(dc) + 8;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        RECT* r = layout->prc;
        *layout->pwpos = WINDOWPOS{hwnd, nullptr, r->left, r->top, r->right - r->left, height, SWP_NOZORDER};
        r->top += height;
        return TRUE;
    }
    // Only the handle is kept. The previous one goes back to the caller, and nothing here destroys
    // either list.
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = h->images;
        h->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(h->images);
    case HDM_ORDERTOINDEX:
        return LRESULT(wParam);
    case HDM_GETORDERARRAY: {
        auto* order = reinterpret_cast<int*>(lParam);
        // wParam is the capacity of the caller's array; one too small for all the items is refused
        // before anything is written. The order is the plain sequence 0, 1, 2 and so on, matching
        // HDM_ORDERTOINDEX.
        if (order == nullptr || int(wParam) < int(h->items.size())) {
            return FALSE;
        }
        for (int i = 0; i < int(h->items.size()); ++i) {
            order[i] = i;
        }
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
