// Tree views: items with lines, buttons, images with their overlays and state images (check boxes),
// expansion, selection, label editing, custom draw and drag start; an item whose label the control cuts
// shows its whole text in a tip over the label while the mouse rests on it (unless TVS_NOTOOLTIPS).
#include "control.h"

#include <algorithm>
#include <cstring>
#include <set>

// HTREEITEM in the Windows headers is a pointer to this struct, so an item's handle is the address
// of its node. The order of children is the order on screen, and parent is null for the hidden
// root alone.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    std::vector<_TREEITEM*> children;
    // Empty while callbackText is set; TextOf then asks the parent window for the label.
    std::string text;
    bool callbackText = false;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0; // cChildren as given: 1 shows a button without children, -1 asks the parent
    // TVIS_ bits: selected and expanded in the low byte, the overlay index in bits 8 to 11 and the
    // state image index in bits 12 to 15.
    UINT state = 0;
    LPARAM lParam = 0;
};

namespace gui::controls {
namespace {

using Node = _TREEITEM;

struct TreeView : ControlState {
    // Hidden node whose children are the top-level items. It is a member, not an allocated item,
    // so it is not in live and must not be deleted.
    Node root;
    // The items that exist now, at any depth. Handles from outside and node pointers kept across a
    // notification are checked against it, because the parent window may delete items while it
    // handles one.
    std::set<Node*> live;
    // Goes together with the TVIS_SELECTED bit of the node; Select changes both, so neither should
    // be set elsewhere.
    Node* selected = nullptr;
    Node* dropHilite = nullptr;
    int top = 0; // first visible row
    int indent = 19;
    // Zero means not measured yet; ItemHeight fills it on the next use. A new font or image list
    // sets it back to zero.
    int itemHeight = 0;
    // Indexed by TVSIL_NORMAL (0) and TVSIL_STATE (2). The destructor does not free the lists.
    HIMAGELIST images[3] = {};
    // CLR_DEFAULT stands for the system colour, which Resolve looks up at each paint.
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    COLORREF line = CLR_DEFAULT;
    HWND edit = nullptr;
    Node* editNode = nullptr;
    bool focused = false;
    // True from a button press until the release, the start of a drag or the loss of capture,
    // whichever comes first.
    bool pressing = false;
    bool rightPress = false;
    POINT pressAt{};
    // May be deleted while the button is down, so it is looked up in live before it is used.
    Node* pressNode = nullptr;
    UINT pressFlags = 0;
    // The label tip, and the text and label (client coordinates) of the item it is for: empty when the
    // mouse is on no cut label.
    HWND tip = nullptr;
    // AnswerLabelTip hands the tip a pointer into this string, so the text has to stay here while
    // the tip shows it.
    std::string tipText;
    RECT tipLabel{};
    // The items live as long as the control.
    ~TreeView() override {
        // The set holds items of all depths, so a flat loop frees the whole tree without
        // recursion.
        for (Node* n : live) {
            delete n;
        }
    }
};

DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}
HTREEITEM H(Node* n) {
    return reinterpret_cast<HTREEITEM>(n);
}

// Searches for the address without reading through it, so a stale or made-up handle gives null
// instead of a bad access. The root is not in live, so callers that accept TVI_ROOT test for it
// first.
Node* Lookup(TreeView* tv, HTREEITEM h) {
    auto* n = reinterpret_cast<Node*>(h);
    return tv->live.count(n) != 0 ? n : nullptr;
}

bool Expanded(const Node* n) {
    return (n->state & TVIS_EXPANDED) != 0;
}
// A nonzero flag lets an item without children be expanded, so the parent window can add them when
// it gets TVN_ITEMEXPANDING.
bool HasChildren(const Node* n) {
    return !n->children.empty() || n->childrenFlag != 0;
}

// Counts the ancestors below the hidden root: a top-level item is at level 0, its child at level
// 1.
int Level(const Node* n) {
    int level = 0;
    for (const Node* p = n->parent; p != nullptr && p->parent != nullptr; p = p->parent) {
        ++level;
    }
    return level;
}

// Walks depth first and skips what lies under a closed item. With A open over A1 and A2, and B
// after it, the rows are A, A1, A2, B; with A closed they are A, B.
void Flatten(const Node* n, std::vector<Node*>& out) {
    for (Node* child : n->children) {
        out.push_back(child);
        if (Expanded(child)) {
            Flatten(child, out);
        }
    }
}

// The rows not hidden by a closed branch, whether or not they are scrolled into view. The list is
// built anew on each call, so there is no cache to keep in step, but a row number holds only until
// the tree changes.
std::vector<Node*> Visible(TreeView* tv) {
    std::vector<Node*> rows;
    Flatten(&tv->root, rows);
    return rows;
}

// Gives -1 when a closed ancestor hides the item, so callers open the ancestors first or check the
// result.
int RowOf(TreeView* tv, const Node* n) {
    const auto rows = Visible(tv);
    auto it = std::find(rows.begin(), rows.end(), n);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

// Measures once and caches. A line height of 15 gives 18 pixels, and 32 pixel images raise that to
// 33. The result is positive, which the divisions by it rely on.
int ItemHeight(HWND hwnd, TreeView* tv) {
    if (tv->itemHeight <= 0) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
        tv->itemHeight = std::max(16, int(LineHeight(dc)) + 3);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        int cx = 0;
        int cy = 0;
        if (tv->images[TVSIL_NORMAL] != nullptr &&
            ImageList_GetIconSize(tv->images[TVSIL_NORMAL], &cx, &cy)) {
            tv->itemHeight = std::max(tv->itemHeight, cy + 1);
        }
    }
    return tv->itemHeight;
}

// Counts whole rows: a client height of 100 with rows of 16 gives 6. The minimum of 1 keeps the
// paging sums valid in a window too small for a row.
int VisibleCount(HWND hwnd, TreeView* tv) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int(client.bottom / ItemHeight(hwnd, tv)));
}

LRESULT Notify(HWND hwnd, NMHDR* nm, UINT code) {
    return NotifyParent(hwnd, nm, code);
}

// Fills the fields whatever the mask says; the mask only tells the receiver which to read. The
// text pointer leads into the node's own string, so it is good only until that text changes or the
// node is deleted.
void FillItem(const Node* n, TVITEM* out, UINT mask) {
    out->mask = mask;
    out->hItem = H(const_cast<Node*>(n));
    // A null item stands for no selection, or for an edited item that is gone; the other fields
    // keep what the caller put there.
    if (n == nullptr) {
        return;
    }
    out->state = n->state;
    out->stateMask = 0xFFFFu;
    out->lParam = n->lParam;
    out->iImage = n->image;
    out->iSelectedImage = n->selectedImage;
    out->cChildren = HasChildren(n) ? 1 : 0;
    out->pszText = const_cast<LPSTR>(n->text.c_str());
}

// For a callback item this sends a notification, so the parent window's code runs wherever a label
// is measured, drawn or compared.
std::string TextOf(HWND hwnd, Node* n) {
    if (!n->callbackText) {
        return n->text;
    }
    char buffer[260] = {};
    NMTVDISPINFO info{};
    info.item.mask = TVIF_TEXT;
    info.item.hItem = H(n);
    info.item.pszText = buffer;
    info.item.cchTextMax = sizeof buffer;
    info.item.lParam = n->lParam;
    Notify(hwnd, &info.hdr, TVN_GETDISPINFO);
    // The parent may have filled the buffer or pointed pszText at its own text. Either way the
    // text is copied before the buffer goes out of scope; the zeroed buffer gives an empty label
    // when nobody answers.
    return info.item.pszText != nullptr ? std::string(info.item.pszText) : std::string();
}

void UpdateScroll(HWND hwnd, TreeView* tv) {
    const int rows = int(Visible(tv).size());
    const int page = VisibleCount(hwnd, tv);
    // The last page stays full: with 10 rows and a page of 4, top goes no further than 6. Windows
    // derives the same limit for the scroll bar from a maximum of 9 and a page of 4.
    tv->top = std::clamp(tv->top, 0, std::max(0, rows - page));
    if (!(StyleOf(hwnd) & TVS_NOSCROLL)) {
        SCROLLINFO si{
            sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), UINT(page), tv->top, 0};
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

// To be called after a change to the rows, their height or top. It clamps top before the repaint,
// so callers may leave top out of range.
void Redraw(HWND hwnd, TreeView* tv) {
    UpdateScroll(hwnd, tv);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Check boxes take up the column even without a state image list; Paint then draws the boxes
// itself.
bool HasStateImages(HWND hwnd, TreeView* tv) {
    return (StyleOf(hwnd) & TVS_CHECKBOXES) || tv->images[TVSIL_STATE] != nullptr;
}

int ImageWidth(TreeView* tv) {
    int cx = 0;
    int cy = 0;
    return tv->images[TVSIL_NORMAL] != nullptr && ImageList_GetIconSize(tv->images[TVSIL_NORMAL], &cx, &cy)
               ? cx
               : 0;
}

// Where the parts of a visible row are: button, state image, image and label.
struct RowParts {
    // In client coordinates. The label has its full width even where that runs past the window's
    // edge, which is how TrackLabelTip sees that it is cut.
    RECT row{}, button{}, state{}, icon{}, label{};
};

// Lays the parts out from left to right. At level 1 with TVS_LINESATROOT and an indent of 19, the
// button spans 19 to 38; with check boxes the state image spans 38 to 54, a 16 pixel icon 54 to
// 70, and the label starts at 72.
RowParts PartsOf(HWND hwnd, TreeView* tv, Node* n, int row) {
    RowParts p;
    RECT client;
    GetClientRect(hwnd, &client);
    const int h = ItemHeight(hwnd, tv);
    const int y = (row - tv->top) * h;
    p.row = RECT{0, y, client.right, y + h};
    const bool rootLines = (StyleOf(hwnd) & (TVS_LINESATROOT)) != 0;
    int x = (Level(n) + (rootLines ? 1 : 0)) * tv->indent;
    // Without TVS_LINESATROOT a top-level item has x at 0, so its button falls left of the window
    // and cannot be hit.
    p.button = RECT{x - tv->indent, y, x, y + h};
    if (HasStateImages(hwnd, tv)) {
        p.state = RECT{x, y, x + 16, y + h};
        x += 16;
    } else {
        // An empty rectangle at x rather than a zeroed one, so the left to right comparisons in
        // HitTest still work.
        p.state = RECT{x, y, x, y + h};
    }
    const int iw = ImageWidth(tv);
    p.icon = RECT{x, y, x + iw, y + h};
    x += iw + (iw > 0 ? 2 : 0);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
    const std::string text = TextOf(hwnd, n);
    // The 6 extra pixels are a margin of 3 on each side; Paint starts the text 3 pixels in.
    p.label = RECT{x, y, x + TextWidth(dc, text.c_str(), int(text.size())) + 6, y + h};
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return p;
}

// Finds the row from y and then the part from x, and sets a single flag, so callers may compare it
// with ==. Points outside the rows give null and a flag that says where they are.
Node* HitTest(HWND hwnd, TreeView* tv, POINT pt, UINT* flags) {
    RECT client;
    GetClientRect(hwnd, &client);
    *flags = 0;
    if (pt.y < 0) {
        *flags = TVHT_ABOVE;
        return nullptr;
    }
    if (pt.y >= client.bottom) {
        *flags = TVHT_BELOW;
        return nullptr;
    }
    const auto rows = Visible(tv);
    // pt.y is not negative here. With top at 5 and rows of 16, a y of 40 is in row 7.
    const int row = tv->top + pt.y / ItemHeight(hwnd, tv);
    if (row >= int(rows.size())) {
        *flags = TVHT_NOWHERE;
        return nullptr;
    }
    Node* n = rows[size_t(row)];
    const RowParts p = PartsOf(hwnd, tv, n, row);
    // The button lies inside the indent, so it has to be tested first. The later tests need only
    // the right edges because the parts follow one another; the small gap after the icon counts as
    // label.
    if (pt.x >= p.button.left && pt.x < p.button.right && HasChildren(n) &&
        (StyleOf(hwnd) & TVS_HASBUTTONS)) {
        *flags = TVHT_ONITEMBUTTON;
    } else if (pt.x < p.state.left) {
        *flags = TVHT_ONITEMINDENT;
    } else if (pt.x < p.state.right) {
        *flags = TVHT_ONITEMSTATEICON;
    } else if (pt.x < p.icon.right) {
        *flags = TVHT_ONITEMICON;
    } else if (pt.x < p.label.right) {
        *flags = TVHT_ONITEMLABEL;
    } else {
        *flags = TVHT_ONITEMRIGHT;
    }
    return n;
}

// Changes the selection, with null to clear it. The parent can refuse through TVN_SELCHANGING, and
// false then means nothing changed. Selecting the current item again succeeds without
// notifications.
bool Select(HWND hwnd, TreeView* tv, Node* n, UINT action) {
    if (n == tv->selected) {
        return true;
    }
    NMTREEVIEW nm{};
    nm.action = action;
    FillItem(tv->selected, &nm.itemOld, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    FillItem(n, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    if (Notify(hwnd, &nm.hdr, TVN_SELCHANGING)) {
        return false;
    }
    if (tv->selected != nullptr && tv->live.count(tv->selected)) {
        tv->selected->state &= ~TVIS_SELECTED;
    }
    // The parent may have deleted the new item while it handled TVN_SELCHANGING; the selection
    // then ends up empty.
    tv->selected = n != nullptr && tv->live.count(n) ? n : nullptr;
    if (tv->selected != nullptr) {
        tv->selected->state |= TVIS_SELECTED;
        // The selection is always visible: its parents open.
        for (Node* p = tv->selected->parent; p != nullptr && p != &tv->root; p = p->parent) {
            p->state |= TVIS_EXPANDED;
        }
    }
    // Filled again so that TVN_SELCHANGED carries the state with TVIS_SELECTED set; itemOld keeps
    // the state from before the change.
    FillItem(tv->selected, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    Notify(hwnd, &nm.hdr, TVN_SELCHANGED);
    Redraw(hwnd, tv);
    return true;
}

// The ancestors are opened before the row is looked up, since an item under a closed branch has no
// row. It then scrolls as little as needed: with top 0 and a page of 6, row 9 moves top to 4,
// which makes it the last whole row.
void EnsureVisible(HWND hwnd, TreeView* tv, Node* n) {
    for (Node* p = n->parent; p != nullptr && p != &tv->root; p = p->parent) {
        p->state |= TVIS_EXPANDED;
    }
    const int row = RowOf(tv, n);
    const int page = VisibleCount(hwnd, tv);
    if (row < tv->top) {
        tv->top = row;
    } else if (row >= tv->top + page) {
        tv->top = row - page + 1;
    }
    Redraw(hwnd, tv);
}

// Opens, closes or toggles an item. Returns false when nothing changed: the item was already so,
// it has no children to open, or the parent refused or deleted it.
bool Expand(HWND hwnd, TreeView* tv, Node* n, UINT code) {
    // The low two bits hold the action; flags above them are ignored.
    const UINT action = code & 3u;
    const bool open = action == TVE_EXPAND || (action == TVE_TOGGLE && !Expanded(n));
    if (open == Expanded(n) || (open && !HasChildren(n))) {
        return false;
    }
    NMTREEVIEW nm{};
    nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
    FillItem(n, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    if (Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDING)) {
        return false;
    }
    // TVN_ITEMEXPANDING is where a parent may add or remove items, this one included, so the node
    // is checked before it is touched again.
    if (!tv->live.count(n)) {
        return false;
    }
    if (open) {
        // TVIS_EXPANDEDONCE stays set when the item closes.
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        n->state &= ~TVIS_EXPANDED;
        // A selection inside a closed branch moves up to it.
        for (Node* s = tv->selected; s != nullptr; s = s->parent) {
            // Matches when the item is an ancestor of the selection, not when it is the selection
            // itself. Select opens only the ancestors of what it selects, so the branch just
            // closed stays closed.
            if (s->parent == n) {
                Select(hwnd, tv, n, TVC_UNKNOWN);
                break;
            }
        }
    }
    FillItem(n, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDED);
    Redraw(hwnd, tv);
    return true;
}

// Removes a whole branch, children before their parent, so the parent window gets TVN_DELETEITEM
// for an item after those of its descendants. Given the root it empties the tree and keeps the
// root.
void Delete(HWND hwnd, TreeView* tv, Node* n) {
    while (!n->children.empty()) {
        Delete(hwnd, tv, n->children.back());
    }
    if (n == &tv->root) {
        return;
    }
    NMTREEVIEW nm{};
    // Sent while the node still exists, with its lParam, so the parent window can release what it
    // attached to the item.
    FillItem(n, &nm.itemOld, TVIF_HANDLE | TVIF_PARAM);
    Notify(hwnd, &nm.hdr, TVN_DELETEITEM);
    // These two pointers are cleared because they are used without a check elsewhere. pressNode
    // and editNode may go stale, as their users look them up in live.
    if (tv->selected == n) {
        tv->selected = nullptr;
    }
    if (tv->dropHilite == n) {
        tv->dropHilite = nullptr;
    }
    auto& siblings = n->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
    // Has to leave the set as well, or Lookup would accept the dead handle and the destructor
    // would free the node a second time.
    tv->live.erase(n);
    delete n;
}

// State image 1 is unchecked and 2 is checked: state bits 0x1000 become 0x2000 and back. Any index
// other than 2, zero included, becomes checked.
void ToggleCheck(HWND hwnd, TreeView* tv, Node* n) {
    const UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    n->state = (n->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2);
    Redraw(hwnd, tv);
}

// Opens the edit box over the label unless one is open or the parent refuses. The lambda passed to
// StartLabelEdit finishes the job when editing ends.
void BeginEdit(HWND hwnd, TreeView* tv, Node* n) {
    if (n == nullptr || tv->edit != nullptr) {
        return;
    }
    const std::string text = TextOf(hwnd, n);
    NMTVDISPINFO info{};
    FillItem(n, &info.item, TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE);
    // FillItem pointed at the stored text, which is empty for a callback item; the label as shown
    // replaces it.
    info.item.pszText = const_cast<LPSTR>(text.c_str());
    if (Notify(hwnd, &info.hdr, TVN_BEGINLABELEDIT)) {
        return;
    }
    // Scrolling moves the row, so this has to come before the label's rectangle is taken for the
    // edit box.
    EnsureVisible(hwnd, tv, n);
    const RowParts p = PartsOf(hwnd, tv, n, RowOf(tv, n));
    tv->editNode = n;
    tv->edit = StartLabelEdit(hwnd, p.label, text, [hwnd](const std::string& edited, bool accept) {
        // The lambda keeps the window handle, not the state pointer, and fetches the state afresh
        // because the control may be gone by the time editing ends.
        auto* view = StateOf<TreeView>(hwnd);
        if (view == nullptr) {
            return;
        }
        Node* node = view->live.count(view->editNode) ? view->editNode : nullptr;
        // Cleared before the parent is told, so that a handler for TVN_ENDLABELEDIT finds no edit
        // in progress and can start another.
        view->edit = nullptr;
        view->editNode = nullptr;
        NMTVDISPINFO end{};
        FillItem(node, &end.item, TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM);
        // A null text tells the parent that the edit was cancelled.
        end.item.pszText = accept ? const_cast<LPSTR>(edited.c_str()) : nullptr;
        const LRESULT take = Notify(hwnd, &end.hdr, TVN_ENDLABELEDIT);
        // The handler may have destroyed the control or deleted the item, so both are looked up
        // again. The text is taken only when the edit was accepted and the parent answered
        // nonzero.
        view = StateOf<TreeView>(hwnd);
        if (view != nullptr && accept && take && node != nullptr && view->live.count(node)) {
            node->text = edited;
            // From here on the stored text is the label and the parent is no longer asked for it.
            node->callbackText = false;
        }
        if (view != nullptr) {
            Redraw(hwnd, view);
        }
    });
}

COLORREF Resolve(COLORREF c, int sys) {
    return c == CLR_DEFAULT || c == CLR_NONE ? GetSysColor(sys) : c;
}

// Fills the background, then draws each row in view from left to right: lines, button, state
// image, icon, label. The parent can step in through NM_CUSTOMDRAW before and after the whole and,
// if it asks, around each item.
void Paint(HWND hwnd, TreeView* tv, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH bk = CreateSolidBrush(Resolve(tv->bk, COLOR_WINDOW));
    FillRect(dc, &client, bk);
    DeleteObject(bk);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The answer steers the rest: skip the rows, ask for a notification for each item, or ask for
    // one at the end. The last is sent even when the rows are skipped.
    const LRESULT pre = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    const DWORD style = StyleOf(hwnd);
    if (!(pre & CDRF_SKIPDEFAULT)) {
        const auto rows = Visible(tv);
        const int h = ItemHeight(hwnd, tv);
        HPEN linePen = CreatePen(PS_DOT, 1, Resolve(tv->line, COLOR_GRAYTEXT));
        // Stops at the first row that starts below the window, so a row that is cut at the bottom
        // is still drawn.
        for (int row = tv->top; row < int(rows.size()) && (row - tv->top) * h < client.bottom; ++row) {
            Node* n = rows[size_t(row)];
            const RowParts p = PartsOf(hwnd, tv, n, row);
            // The selection shows only with the focus or with TVS_SHOWSELALWAYS, while a drop
            // target shows in either case.
            const bool selected =
                (n == tv->selected && (tv->focused || (style & TVS_SHOWSELALWAYS))) || n == tv->dropHilite;
            COLORREF textColor = selected && tv->focused ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                         : Resolve(tv->text, COLOR_WINDOWTEXT);
            COLORREF backColor =
                selected ? GetSysColor(tv->focused || n == tv->dropHilite ? COLOR_HIGHLIGHT : COLOR_3DFACE)
                         : CLR_NONE;
            LRESULT itemResult = CDRF_DODEFAULT;
            if (pre & CDRF_NOTIFYITEMDRAW) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                cd.nmcd.rc = p.row;
                cd.nmcd.dwItemSpec = DWORD_PTR(n);
                cd.nmcd.uItemState =
                    (selected ? CDIS_SELECTED : 0) | (n == tv->selected && tv->focused ? CDIS_FOCUS : 0);
                cd.nmcd.lItemlParam = n->lParam;
                cd.iLevel = Level(n);
                cd.clrText = textColor;
                // The parent is given the real background colour in place of CLR_NONE. If the same
                // colour comes back, the label is not filled.
                cd.clrTextBk = backColor == CLR_NONE ? Resolve(tv->bk, COLOR_WINDOW) : backColor;
                itemResult = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
                if (itemResult & CDRF_SKIPDEFAULT) {
                    continue;
                }
                textColor = cd.clrText;
                if (cd.clrTextBk != Resolve(tv->bk, COLOR_WINDOW)) {
                    backColor = cd.clrTextBk;
                }
            }
            const int midY = (p.row.top + p.row.bottom) / 2;
            const int midX = (p.button.left + p.button.right) / 2;
            // Without TVS_LINESATROOT the button column of a top-level item is outside the window,
            // so its lines and button are left out.
            const bool showRootLines = (style & TVS_LINESATROOT) || n->parent != &tv->root;
            if ((style & TVS_HASLINES) && showRootLines) {
                HGDIOBJ oldPen = SelectObject(dc, linePen);
                MoveToEx(dc, midX, midY, nullptr);
                LineTo(dc, p.button.right, midY);
                // The vertical line runs through the row, except that it ends at the middle for
                // the last sibling and starts there for the very first item of the tree.
                const bool last = n->parent->children.back() == n;
                const bool first = n->parent == &tv->root && n->parent->children.front() == n;
                MoveToEx(dc, midX, first ? midY : p.row.top, nullptr);
                LineTo(dc, midX, last ? midY : p.row.bottom);
                // Lines of the ancestors that have siblings below.
                int x = midX - tv->indent;
                for (Node* a = n->parent; a != nullptr && a != &tv->root; a = a->parent, x -= tv->indent) {
                    // Each step up the tree moves one indent to the left. An ancestor that is the
                    // last of its siblings has nothing below to connect to, so its column stays
                    // empty.
                    if (a->parent->children.back() != a &&
                        (a->parent != &tv->root || (style & TVS_LINESATROOT))) {
                        MoveToEx(dc, x, p.row.top, nullptr);
                        LineTo(dc, x, p.row.bottom);
                    }
                }
                SelectObject(dc, oldPen);
            }
            if ((style & TVS_HASBUTTONS) && HasChildren(n) && showRootLines) {
                // A 9 by 9 box around the crossing of the lines. LineTo leaves out its end point,
                // so the strokes are 5 pixels long, from -2 to +2.
                RECT box{midX - 4, midY - 4, midX + 5, midY + 5};
                FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
                FrameRect(dc, &box, GetSysColorBrush(COLOR_3DSHADOW));
                HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
                MoveToEx(dc, midX - 2, midY, nullptr);
                LineTo(dc, midX + 3, midY);
                // The upright stroke makes the minus of an open item into the plus of a closed
                // one.
                if (!Expanded(n)) {
                    MoveToEx(dc, midX, midY - 2, nullptr);
                    LineTo(dc, midX, midY + 3);
                }
                SelectObject(dc, oldPen);
            }
            if (HasStateImages(hwnd, tv)) {
                const UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
                // Index 0 means the item has no state image, so image 0 of the list is not drawn.
                if (tv->images[TVSIL_STATE] != nullptr && index > 0) {
                    ImageList_Draw(tv->images[TVSIL_STATE], int(index), dc, p.state.left, p.state.top,
                                   ILD_TRANSPARENT);
                } else if (style & TVS_CHECKBOXES) {
                    RECT box{p.state.left + 1, midY - 6, p.state.left + 14, midY + 7};
                    DrawFrameControl(dc, &box, DFC_BUTTON,
                                     DFCS_BUTTONCHECK | DFCS_FLAT | (index >= 2 ? DFCS_CHECKED : 0));
                }
            }
            if (tv->images[TVSIL_NORMAL] != nullptr) {
                int cx = 0;
                int cy = 0;
                // The size is needed to centre the icon in the row. The overlay bits of the state
                // have the same position as those of the ImageList_Draw flags, so they are passed
                // on without a shift.
                ImageList_GetIconSize(tv->images[TVSIL_NORMAL], &cx, &cy);
                // The item's overlay (a shortcut's arrow) goes over its image.
                ImageList_Draw(tv->images[TVSIL_NORMAL], n == tv->selected ? n->selectedImage : n->image, dc,
                               p.icon.left, midY - cy / 2, ILD_TRANSPARENT | (n->state & TVIS_OVERLAYMASK));
            }
            // With TVS_FULLROWSELECT the bar runs from the label to the window's right edge; the
            // icon and the parts before it stay outside.
            RECT label = (style & TVS_FULLROWSELECT)
                             ? RECT{p.label.left, p.row.top, client.right, p.row.bottom}
                             : p.label;
            if (backColor != CLR_NONE) {
                HBRUSH brush = CreateSolidBrush(backColor);
                FillRect(dc, &label, brush);
                DeleteObject(brush);
            }
            const std::string text = TextOf(hwnd, n);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, textColor);
            RECT textRect{label.left + 3, label.top, label.right, label.bottom};
            // DT_NOPREFIX keeps an ampersand in a label as it is.
            DrawText(dc, text.c_str(), int(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (n == tv->selected && tv->focused) {
                DrawFocusRect(dc, &label);
            }
            // itemResult is still CDRF_DODEFAULT when the parent did not ask for item
            // notifications, so nothing is sent then. Otherwise cd still describes this item.
            if (itemResult & CDRF_NOTIFYPOSTPAINT) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            }
        }
        DeleteObject(linePen);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = client;
        Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    SelectObject(dc, oldFont);
}

// ---- label tip ----

constexpr UINT_PTR kLabelTool = 1;

// The tip's one tool: the tree, over the label the tip shows.
TTTOOLINFO LabelTool(HWND hwnd, const RECT& label) {
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    // The tip knows a tool by its window and id together, so the same two values are needed to add
    // the tool and later to move it.
    ti.hwnd = hwnd;
    ti.uId = kLabelTool;
    ti.rect = label;
    ti.lpszText = LPSTR_TEXTCALLBACK;
    return ti;
}

// An empty rectangle contains no point, so it switches the tool off without removing it.
void SetLabelTool(HWND hwnd, TreeView* tv, const RECT& label) {
    TTTOOLINFO ti = LabelTool(hwnd, label);
    SendMessage(tv->tip, TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

// With TVS_NOTOOLTIPS, or if the window cannot be created, tip stays null and the other tip
// functions do nothing.
void CreateLabelTip(HWND hwnd, TreeView* tv) {
    if (StyleOf(hwnd) & TVS_NOTOOLTIPS) {
        return;
    }
    tv->tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    if (tv->tip == nullptr) {
        return;
    }
    TTTOOLINFO ti = LabelTool(hwnd, RECT{});
    SendMessage(tv->tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

// Hides the tip; the next mouse move finds the label under the mouse again.
void PopLabelTip(HWND hwnd, TreeView* tv) {
    if (tv->tip == nullptr) {
        return;
    }
    SendMessage(tv->tip, TTM_POP, 0, 0);
    // Text and rectangle are cleared together because TrackLabelTip compares both with what it
    // finds; over a cut label it then sees a change and sets the tool up again.
    tv->tipText.clear();
    tv->tipLabel = RECT{};
    SetLabelTool(hwnd, tv, tv->tipLabel);
}

// A mouse move over the tree: the tool covers the label under the mouse when the control cuts it.
void TrackLabelTip(HWND hwnd, TreeView* tv, LPARAM lParam) {
    if (tv->tip == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    UINT flags = 0;
    // No tip while a button is held or a label is being edited; n is then null and the code below
    // clears the tool.
    Node* n = tv->pressing || tv->edit != nullptr
                  ? nullptr
                  : HitTest(hwnd, tv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
    RECT label{};
    std::string text;
    if (n != nullptr && (flags & TVHT_ONITEM)) {
        const RowParts p = PartsOf(hwnd, tv, n, RowOf(tv, n));
        // The label has its full width, so a right edge past the window means that it is cut. The
        // tool covers only the part that can be seen.
        if (p.label.right > client.right) {
            IntersectRect(&label, &p.label, &client);
            text = TextOf(hwnd, n);
        }
    }
    // Acts only on a change, so moving within the same label does not hide the tip. The old tip
    // goes first, before the text it points into is replaced.
    if (text != tv->tipText || !EqualRect(&label, &tv->tipLabel)) {
        SendMessage(tv->tip, TTM_POP, 0, 0);
        tv->tipText = text;
        tv->tipLabel = label;
        // The tip uses the tree's font so that its text matches the label it covers.
        SendMessage(tv->tip, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(hwnd)), FALSE);
        SetLabelTool(hwnd, tv, label);
        if (!text.empty()) {
            // Asks for a single WM_MOUSELEAVE, which is used up when it comes, so it is requested
            // again for each new label.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
    }
    // The tip sees no mouse messages of the tree by itself; relaying the move is what starts and
    // ends its delay. This comes after the tool is placed, so the tip tests the point against the
    // new rectangle.
    MSG msg{hwnd, WM_MOUSEMOVE, 0, lParam, GetMessageTime(), {}};
    GetCursorPos(&msg.pt);
    SendMessage(tv->tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// The tip's questions: its text, and its place (over the label, its text where the label's is).
LRESULT AnswerLabelTip(HWND hwnd, TreeView* tv, NMHDR* nm) {
    if (nm->code == TTN_GETDISPINFO) {
        reinterpret_cast<NMTTDISPINFO*>(nm)->lpszText = const_cast<LPSTR>(tv->tipText.c_str());
        return 0;
    }
    if (nm->code == TTN_SHOW) {
        POINT at{tv->tipLabel.left, tv->tipLabel.top - 1};
        ClientToScreen(hwnd, &at);
        SetWindowPos(tv->tip, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Tells the tip that its place has been set, so that it does not use its own.
        return TRUE;
    }
    return 0;
}

// Sorts the direct children only, by the caller's function on the lParam values or, without one,
// by label regardless of case. The sort is stable, so equal items keep their order.
void SortChildren(HWND hwnd, Node* parent, PFNTVCOMPARE compare, LPARAM data) {
    std::stable_sort(parent->children.begin(), parent->children.end(), [&](Node* a, Node* b) {
        if (compare != nullptr) {
            return compare(a->lParam, b->lParam, data) < 0;
        }
        return CompareNoCase(TextOf(hwnd, a).c_str(), TextOf(hwnd, b).c_str()) < 0;
    });
}

} // namespace

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TreeView* tv = nullptr;
    LRESULT result = 0;
    // A true return means the message is finished and result holds the answer. The cases below use
    // tv without a null check.
    if (ControlPrologue(hwnd, message, wParam, lParam, tv, &result,
                        Prologue{.fonts = false, .addStyle = WS_CLIPCHILDREN})) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        CreateLabelTip(hwnd, tv);
        return 0;
    case WM_DESTROY:
        if (tv->tip != nullptr) {
            DestroyWindow(tv->tip);
            tv->tip = nullptr;
        }
        return 0;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // Notifications from windows other than the tip get 0.
        return nm != nullptr && tv->tip != nullptr && nm->hwndFrom == tv->tip ? AnswerLabelTip(hwnd, tv, nm)
                                                                              : 0;
    }
    case WM_MOUSELEAVE:
        PopLabelTip(hwnd, tv);
        return 0;
    case WM_SETFONT:
        tv->font = reinterpret_cast<HFONT>(wParam);
        // The height depends on the font, so it has to be measured again; Redraw does this through
        // UpdateScroll.
        tv->itemHeight = 0;
        Redraw(hwnd, tv);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(tv->font);
    case WM_SIZE:
        UpdateScroll(hwnd, tv);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills it; erasing here too would flicker.
        return 1;
    case WM_PAINT:
        return PaintWith(hwnd, [&](HDC dc) { Paint(hwnd, tv, dc); });
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        tv->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        Notify(hwnd, &nm, tv->focused ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        PopLabelTip(hwnd, tv);
        if (tv->edit != nullptr) {
            // Ends an open edit as accepted before the hit test, because the new text can change
            // the width of a label.
            EndLabelEdit(tv->edit, true);
        }
        if (GetFocus() != hwnd) {
            SetFocus(hwnd);
        }
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        Node* n = HitTest(hwnd, tv, pt, &flags);
        // A button acts on the press itself and leaves pressing false, so the release that follows
        // reports no click and selects nothing.
        if (n != nullptr && flags == TVHT_ONITEMBUTTON && message == WM_LBUTTONDOWN) {
            Expand(hwnd, tv, n, TVE_TOGGLE);
            return 0;
        }
        // Only remembers the press. WM_MOUSEMOVE may turn it into a drag, and the button's release
        // into a click.
        tv->pressing = true;
        tv->rightPress = message == WM_RBUTTONDOWN;
        tv->pressAt = pt;
        tv->pressNode = n;
        tv->pressFlags = flags;
        // Capture brings the release here even when the mouse has left the window.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        TrackLabelTip(hwnd, tv, lParam);
        if (tv->pressing && tv->pressNode != nullptr && tv->live.count(tv->pressNode)) {
            const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (std::abs(pt.x - tv->pressAt.x) > 4 || std::abs(pt.y - tv->pressAt.y) > 4) {
                // Ends the press, so the release after a drag is not taken for a click as well.
                tv->pressing = false;
                ReleaseCapture();
                if (!(StyleOf(hwnd) & TVS_DISABLEDRAGDROP)) {
                    NMTREEVIEW nm{};
                    nm.action = TVC_BYMOUSE;
                    FillItem(tv->pressNode, &nm.itemNew, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
                    // The drag is reported from where the button went down, not from where the
                    // mouse is now.
                    nm.ptDrag = tv->pressAt;
                    Notify(hwnd, &nm.hdr, tv->rightPress ? TVN_BEGINRDRAG : TVN_BEGINDRAG);
                }
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        if (!tv->pressing) {
            return 0;
        }
        tv->pressing = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
        NMHDR nm{};
        // The click is reported first; the check box and the selection change after it.
        if (Notify(hwnd, &nm, tv->rightPress ? NM_RCLICK : NM_CLICK) || !IsWindow(hwnd)) {
            // A nonzero answer cancels what the control would do. The handler may also have
            // destroyed the window, after which tv must not be used.
            return 0;
        }
        Node* n = tv->live.count(tv->pressNode) ? tv->pressNode : nullptr;
        if (tv->rightPress) {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &screen);
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(screen.x, screen.y));
            return 0;
        }
        if (n == nullptr) {
            return 0;
        }
        // A click on the check box changes the check and leaves the selection alone.
        if (tv->pressFlags == TVHT_ONITEMSTATEICON && (StyleOf(hwnd) & TVS_CHECKBOXES)) {
            ToggleCheck(hwnd, tv, n);
        } else if (tv->pressFlags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) {
            Select(hwnd, tv, n, TVC_BYMOUSE);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        tv->pressing = false;
        return 0;
    // Windows sends this in place of the second press, so pressing stays false and the second
    // release does nothing. The check box is therefore toggled here too, and two quick clicks
    // count as two.
    case WM_LBUTTONDBLCLK: {
        NMHDR nm{};
        if (Notify(hwnd, &nm, NM_DBLCLK) || !IsWindow(hwnd)) {
            return 0;
        }
        UINT flags = 0;
        Node* n = HitTest(hwnd, tv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        if (n != nullptr && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) {
            Expand(hwnd, tv, n, TVE_TOGGLE);
        } else if (n != nullptr && flags == TVHT_ONITEMSTATEICON && (StyleOf(hwnd) & TVS_CHECKBOXES)) {
            ToggleCheck(hwnd, tv, n);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        PopLabelTip(hwnd, tv);
        NMTVKEYDOWN key{};
        key.wVKey = WORD(wParam);
        Notify(hwnd, &key.hdr, TVN_KEYDOWN);
        if (!IsWindow(hwnd)) {
            return 0;
        }
        const auto rows = Visible(tv);
        if (rows.empty()) {
            return 0;
        }
        Node* n = tv->selected;
        // With no selection the row is -1, so Down goes to row 0 and Up is held at row 0.
        const int row = n != nullptr ? RowOf(tv, n) : -1;
        Node* target = nullptr;
        switch (wParam) {
        case VK_UP:
            target = rows[size_t(std::max(0, row - 1))];
            break;
        case VK_DOWN:
            target = rows[size_t(std::min(int(rows.size()) - 1, row + 1))];
            break;
        case VK_HOME:
            target = rows.front();
            break;
        case VK_END:
            target = rows.back();
            break;
        case VK_PRIOR:
            // Pages overlap by one row: with 6 rows in view, Page Up goes from row 8 to row 3 and
            // Page Down from 3 to 8, held within the list.
            target = rows[size_t(std::max(0, row - VisibleCount(hwnd, tv) + 1))];
            break;
        case VK_NEXT:
            target = rows[size_t(std::min(int(rows.size()) - 1, row + VisibleCount(hwnd, tv) - 1))];
            break;
        // Left closes an open item first and moves to its parent on the next press; Right opens a
        // closed item and then moves to its first child. The parent of a top-level item is the
        // hidden root, which must not be selected.
        case VK_LEFT:
            if (n != nullptr && Expanded(n)) {
                Expand(hwnd, tv, n, TVE_COLLAPSE);
            } else if (n != nullptr && n->parent != &tv->root) {
                target = n->parent;
            }
            break;
        case VK_RIGHT:
            if (n != nullptr && !Expanded(n)) {
                Expand(hwnd, tv, n, TVE_EXPAND);
            } else if (n != nullptr && !n->children.empty()) {
                target = n->children.front();
            }
            break;
        case VK_ADD:
        case VK_SUBTRACT:
            if (n != nullptr) {
                Expand(hwnd, tv, n, wParam == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE);
            }
            break;
        case VK_SPACE:
            if (n != nullptr && (StyleOf(hwnd) & TVS_CHECKBOXES)) {
                ToggleCheck(hwnd, tv, n);
            }
            break;
        case VK_F2:
            if (StyleOf(hwnd) & TVS_EDITLABELS) {
                BeginEdit(hwnd, tv, n);
            }
            break;
        case VK_RETURN: {
            NMHDR nm{};
            Notify(hwnd, &nm, NM_RETURN);
            break;
        }
        default:
            break;
        }
        // Scrolls only if the parent did not refuse the selection. A key that stays on the current
        // item, such as Up on the first row, still brings it into view.
        if (target != nullptr && Select(hwnd, tv, target, TVC_BYKEYBOARD)) {
            EnsureVisible(hwnd, tv, target);
        }
        return 0;
    }
    case WM_VSCROLL: {
        PopLabelTip(hwnd, tv);
        int top = 0;
        if (ScrolledLine(hwnd, SB_VERT, wParam, tv->top, VisibleCount(hwnd, tv), int(Visible(tv).size()),
                         &top)) {
            tv->top = top;
            Redraw(hwnd, tv);
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        PopLabelTip(hwnd, tv);
        // Three rows for each notch: a delta of 120 takes 3 from top and -240 adds 6. Redraw
        // brings top back into range.
        tv->top -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
        Redraw(hwnd, tv);
        return 0;
    case TVM_INSERTITEM: {
        const auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
        if (ins == nullptr) {
            return 0;
        }
        Node* parent =
            ins->hParent == nullptr || ins->hParent == TVI_ROOT ? &tv->root : Lookup(tv, ins->hParent);
        if (parent == nullptr) {
            return 0;
        }
        auto* n = new Node;
        n->parent = parent;
        const TVITEM& item = ins->item;
        if (item.mask & TVIF_TEXT) {
            // LPSTR_TEXTCALLBACK is a marker and not an address, so it is tested before the
            // pointer is read as text.
            n->callbackText = item.pszText == LPSTR_TEXTCALLBACK;
            n->text = n->callbackText || item.pszText == nullptr ? "" : item.pszText;
        }
        if (item.mask & TVIF_IMAGE) {
            n->image = item.iImage;
        }
        if (item.mask & TVIF_SELECTEDIMAGE) {
            n->selectedImage = item.iSelectedImage;
        }
        if (item.mask & TVIF_PARAM) {
            n->lParam = item.lParam;
        }
        if (item.mask & TVIF_CHILDREN) {
            n->childrenFlag = item.cChildren;
        }
        if (item.mask & TVIF_STATE) {
            // The selected bit is left out because Select alone may set it; otherwise it could
            // disagree with tv->selected.
            n->state = item.state & item.stateMask & ~UINT(TVIS_SELECTED);
        }
        // In a tree with check boxes a new item starts unchecked unless the caller gave it a state
        // image.
        if ((StyleOf(hwnd) & TVS_CHECKBOXES) && !(n->state & TVIS_STATEIMAGEMASK)) {
            n->state |= INDEXTOSTATEIMAGEMASK(1);
        }
        auto& siblings = parent->children;
        // The end is the default: it serves TVI_LAST, a null hInsertAfter and a handle that is not
        // among these siblings.
        auto where = siblings.end();
        if (ins->hInsertAfter == TVI_FIRST) {
            where = siblings.begin();
        } else if (ins->hInsertAfter == TVI_SORT) {
            where = std::find_if(siblings.begin(), siblings.end(), [&](Node* s) {
                // Goes before the first sibling with a greater label, so after equal ones. The
                // siblings have to be in order already for the result to be in order.
                return CompareNoCase(n->text.c_str(), s->text.c_str()) < 0;
            });
        } else if (ins->hInsertAfter != TVI_LAST && ins->hInsertAfter != nullptr) {
            auto after =
                std::find(siblings.begin(), siblings.end(), reinterpret_cast<Node*>(ins->hInsertAfter));
            if (after != siblings.end()) {
                where = after + 1;
            }
        }
        siblings.insert(where, n);
        tv->live.insert(n);
        Redraw(hwnd, tv);
        return reinterpret_cast<LRESULT>(H(n));
    }
    case TVM_DELETEITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        if (h == TVI_ROOT || h == nullptr) {
            Delete(hwnd, tv, &tv->root);
        } else if (Node* n = Lookup(tv, h)) {
            Delete(hwnd, tv, n);
        } else {
            return FALSE;
        }
        Redraw(hwnd, tv);
        return TRUE;
    }
    case TVM_EXPAND: {
        Node* n = Lookup(tv, reinterpret_cast<HTREEITEM>(lParam));
        if (n == nullptr) {
            return FALSE;
        }
        // Succeeds also when Expand had nothing to do because the item was already as asked:
        // opening an open item gives TRUE, opening one without children gives FALSE.
        return Expand(hwnd, tv, n, UINT(wParam)) ||
               ((UINT(wParam) & 3u) == TVE_EXPAND ? Expanded(n) : !Expanded(n));
    }
    case TVM_GETCOUNT:
        return LRESULT(tv->live.size());
    case TVM_GETINDENT:
        return tv->indent;
    case TVM_SETINDENT:
        tv->indent = std::max(int(wParam), 8);
        Redraw(hwnd, tv);
        return 0;
    case TVM_SETIMAGELIST: {
        // Also guards the array, since wParam is used as its index below.
        if (int(wParam) != TVSIL_NORMAL && int(wParam) != TVSIL_STATE) {
            return 0;
        }
        HIMAGELIST old = tv->images[wParam];
        tv->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        tv->itemHeight = 0;
        Redraw(hwnd, tv);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
        return int(wParam) == TVSIL_NORMAL || int(wParam) == TVSIL_STATE
                   ? reinterpret_cast<LRESULT>(tv->images[wParam])
                   : 0;
    case TVM_GETNEXTITEM: {
        Node* n = Lookup(tv, reinterpret_cast<HTREEITEM>(lParam));
        const auto rows = Visible(tv);
        // Finds the sibling step places away in the parent's list, or null past either end.
        auto siblingAt = [&](Node* x, int step) -> Node* {
            if (x == nullptr) {
                return nullptr;
            }
            auto& s = x->parent->children;
            const auto it = std::find(s.begin(), s.end(), x);
            const auto i = (it - s.begin()) + step;
            return i >= 0 && i < int(s.size()) ? s[size_t(i)] : nullptr;
        };
        Node* out = nullptr;
        switch (wParam) {
        case TVGN_ROOT:
            out = tv->root.children.empty() ? nullptr : tv->root.children.front();
            break;
        case TVGN_NEXT:
            out = siblingAt(n, 1);
            break;
        case TVGN_PREVIOUS:
            out = siblingAt(n, -1);
            break;
        case TVGN_PARENT:
            // The hidden root is not given out; the parent of a top-level item is reported as
            // null.
            out = n != nullptr && n->parent != &tv->root ? n->parent : nullptr;
            break;
        case TVGN_CHILD: {
            Node* p = lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT ? &tv->root : n;
            out = p != nullptr && !p->children.empty() ? p->children.front() : nullptr;
            break;
        }
        case TVGN_FIRSTVISIBLE:
            out = tv->top < int(rows.size()) ? rows[size_t(tv->top)] : nullptr;
            break;
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            // Goes by the list of rows, not by what fits in the window. A hidden or unknown item
            // has row -1 and gives null.
            const int row = n != nullptr ? RowOf(tv, n) : -1;
            const int next = row + (wParam == TVGN_NEXTVISIBLE ? 1 : -1);
            out = row >= 0 && next >= 0 && next < int(rows.size()) ? rows[size_t(next)] : nullptr;
            break;
        }
        case TVGN_LASTVISIBLE:
            out = rows.empty() ? nullptr : rows.back();
            break;
        case TVGN_CARET:
            out = tv->selected;
            break;
        case TVGN_DROPHILITE:
            out = tv->dropHilite;
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(H(out));
    }
    case TVM_SELECTITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = h != nullptr ? Lookup(tv, h) : nullptr;
        // A null handle is valid and clears the selection or drop target; only an unknown one
        // fails.
        if (h != nullptr && n == nullptr) {
            return FALSE;
        }
        switch (wParam & 0xFF) {
        case TVGN_CARET:
            if (!Select(hwnd, tv, n, TVC_UNKNOWN)) {
                return FALSE;
            }
            if (n != nullptr) {
                EnsureVisible(hwnd, tv, n);
            }
            return TRUE;
        case TVGN_DROPHILITE:
            tv->dropHilite = n;
            Redraw(hwnd, tv);
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            if (n != nullptr) {
                EnsureVisible(hwnd, tv, n);
                // EnsureVisible has opened the ancestors, so the item has a row. Redraw may lower
                // top again near the end: with 10 rows and a page of 4, asking for row 8 leaves
                // top at 6.
                tv->top = RowOf(tv, n);
                Redraw(hwnd, tv);
            }
            return TRUE;
        default:
            return FALSE;
        }
    }
    case TVM_GETITEM:
    case TVM_SETITEM: {
        auto* item = reinterpret_cast<TVITEM*>(lParam);
        Node* n = item != nullptr ? Lookup(tv, item->hItem) : nullptr;
        if (n == nullptr) {
            return FALSE;
        }
        if (message == TVM_SETITEM) {
            if (item->mask & TVIF_TEXT) {
                n->callbackText = item->pszText == LPSTR_TEXTCALLBACK;
                n->text = n->callbackText || item->pszText == nullptr ? "" : item->pszText;
            }
            if (item->mask & TVIF_IMAGE) {
                n->image = item->iImage;
            }
            if (item->mask & TVIF_SELECTEDIMAGE) {
                n->selectedImage = item->iSelectedImage;
            }
            if (item->mask & TVIF_PARAM) {
                n->lParam = item->lParam;
            }
            if (item->mask & TVIF_CHILDREN) {
                n->childrenFlag = item->cChildren;
            }
            if (item->mask & TVIF_STATE) {
                const UINT mask = item->stateMask & ~UINT(TVIS_SELECTED);
                // Changes only the bits in the caller's mask: a mask of 0xF000 with a state of
                // 0x2000 sets the check and leaves expansion and overlay alone.
                n->state = (n->state & ~mask) | (item->state & mask);
                if ((item->stateMask & TVIS_SELECTED) && (item->state & TVIS_SELECTED)) {
                    Select(hwnd, tv, n, TVC_UNKNOWN);
                }
            }
            Redraw(hwnd, tv);
            return TRUE;
        }
        if ((item->mask & TVIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
            const std::string text = TextOf(hwnd, n);
            // Cuts the text to leave room for the terminator: a cchTextMax of 4 turns "Folder"
            // into "Fol". The test for a positive size above keeps the subtraction from wrapping.
            const size_t len = std::min(text.size(), size_t(item->cchTextMax) - 1);
            std::memcpy(item->pszText, text.data(), len);
            item->pszText[len] = '\0';
        }
        if (item->mask & TVIF_IMAGE) {
            item->iImage = n->image;
        }
        if (item->mask & TVIF_SELECTEDIMAGE) {
            item->iSelectedImage = n->selectedImage;
        }
        if (item->mask & TVIF_PARAM) {
            item->lParam = n->lParam;
        }
        if (item->mask & TVIF_CHILDREN) {
            item->cChildren = HasChildren(n) ? 1 : 0;
        }
        if (item->mask & TVIF_STATE) {
            item->state = n->state & item->stateMask;
        }
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        Node* n = Lookup(tv, reinterpret_cast<HTREEITEM>(wParam));
        return n != nullptr ? LRESULT(n->state & UINT(lParam)) : 0;
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr) {
            return FALSE;
        }
        HTREEITEM h;
        // By the rules of this message the caller stores the item's handle in the first bytes of
        // the rectangle that receives the answer, so it has to be read before the rectangle is
        // written.
        std::memcpy(&h, r, sizeof h);
        Node* n = Lookup(tv, h);
        const int row = n != nullptr ? RowOf(tv, n) : -1;
        if (row < 0) {
            return FALSE;
        }
        // A nonzero wParam asks for the label alone, zero for the whole row. A row that is
        // scrolled away still gets a rectangle, outside the window.
        const RowParts p = PartsOf(hwnd, tv, n, row);
        *r = wParam ? p.label : p.row;
        return TRUE;
    }
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return 0;
        }
        info->hItem = H(HitTest(hwnd, tv, info->pt, &info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        Node* n = Lookup(tv, reinterpret_cast<HTREEITEM>(lParam));
        if (n == nullptr) {
            return FALSE;
        }
        EnsureVisible(hwnd, tv, n);
        return TRUE;
    }
    case TVM_GETVISIBLECOUNT:
        return VisibleCount(hwnd, tv);
    case TVM_SORTCHILDREN: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = h == nullptr || h == TVI_ROOT ? &tv->root : Lookup(tv, h);
        if (n == nullptr) {
            return FALSE;
        }
        SortChildren(hwnd, n, nullptr, 0);
        Redraw(hwnd, tv);
        return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
        const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        if (sort == nullptr) {
            return FALSE;
        }
        Node* n =
            sort->hParent == nullptr || sort->hParent == TVI_ROOT ? &tv->root : Lookup(tv, sort->hParent);
        if (n == nullptr) {
            return FALSE;
        }
        SortChildren(hwnd, n, sort->lpfnCompare, sort->lParam);
        Redraw(hwnd, tv);
        return TRUE;
    }
    case TVM_EDITLABEL:
        SetFocus(hwnd);
        BeginEdit(hwnd, tv, Lookup(tv, reinterpret_cast<HTREEITEM>(lParam)));
        // Null when the parent refused or the handle is unknown; if an edit was already open,
        // BeginEdit left it alone and its window is returned.
        return reinterpret_cast<LRESULT>(tv->edit);
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(tv->edit);
    case TVM_ENDEDITLABELNOW:
        if (tv->edit != nullptr) {
            // A nonzero wParam cancels the edit, zero accepts it.
            EndLabelEdit(tv->edit, wParam == 0);
        }
        return TRUE;
    case TVM_SETITEMHEIGHT: {
        const int old = ItemHeight(hwnd, tv);
        // -1 returns to the measured height, which ItemHeight works out on its next call.
        tv->itemHeight = int(wParam) == -1 ? 0 : std::max(1, int(wParam));
        Redraw(hwnd, tv);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return ItemHeight(hwnd, tv);
    case TVM_SETBKCOLOR: {
        const COLORREF old = tv->bk;
        tv->bk = COLORREF(lParam);
        Redraw(hwnd, tv);
        return LRESULT(old);
    }
    case TVM_GETBKCOLOR:
        // The default is reported as CLR_NONE, which tells the caller that no colour was set.
        return LRESULT(tv->bk == CLR_DEFAULT ? CLR_NONE : tv->bk);
    case TVM_SETTEXTCOLOR: {
        const COLORREF old = tv->text;
        tv->text = COLORREF(lParam);
        Redraw(hwnd, tv);
        return LRESULT(old);
    }
    case TVM_GETTEXTCOLOR:
        return LRESULT(tv->text == CLR_DEFAULT ? CLR_NONE : tv->text);
    case TVM_SETLINECOLOR: {
        const COLORREF old = tv->line;
        tv->line = COLORREF(lParam);
        Redraw(hwnd, tv);
        return LRESULT(old);
    }
    case TVM_GETLINECOLOR:
        return LRESULT(tv->line);
    case TVM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(tv->tip);
    case TVM_CREATEDRAGIMAGE: {
        Node* n = Lookup(tv, reinterpret_cast<HTREEITEM>(lParam));
        if (n == nullptr) {
            return 0;
        }
        return reinterpret_cast<LRESULT>(
            MakeDragImage(hwnd, TextOf(hwnd, n), tv->images[TVSIL_NORMAL], n->image));
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace gui::controls
