// Tree views and tab controls.
#include "fixture.h"

#include <cstring>

using namespace ctltest;

namespace {

constexpr int kTree = 70;
constexpr int kTab = 71;

// Builds the log entry the tests expect for one WM_NOTIFY. Notification codes are negative numbers
// held in an unsigned UINT, so the cast to int gives back the sign: Note(70, NM_CLICK) is "notify
// 70 -2". Tests compare whole strings, so the wording has to match the fixture's log exactly.
std::string Note(int id, UINT code) {
    return "notify " + std::to_string(id) + " " + std::to_string(int(code));
}

// Holds a tree of four items: "Site" with the children "Gate" and "Hall", then "Store" as a second
// top-level item. The tree is made by Make rather than during set-up, so that each test can choose
// its styles; the handles stay null until then.
class TreeTest : public ControlsTest {
protected:
    HWND tree = nullptr;
    HTREEITEM root = nullptr;
    HTREEITEM child1 = nullptr;
    HTREEITEM child2 = nullptr;
    HTREEITEM other = nullptr;
    // Per-test reply to WM_NOTIFY. Make's handler looks it up for every message, so a test can
    // assign or replace it after the tree exists. While it is empty, notifications get 0 and the
    // handled flag is left alone.
    std::function<LRESULT(NMHDR*, bool*)> answer;

    // TVI_LAST puts siblings in the order of the calls, which the navigation tests rely on. The
    // handle is null if the insertion fails.
    HTREEITEM Insert(HTREEITEM parent, const char* text, LPARAM param) {
        TVINSERTSTRUCT ins{};
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // Has to run before anything else touches the tree. It ends by pumping messages and clearing
    // the log, so what creation and insertion reported does not count in a test's exact
    // comparisons.
    void Make(DWORD style) {
        g_answer = [this](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
            if (message == WM_NOTIFY && answer) {
                return answer(reinterpret_cast<NMHDR*>(lParam), handled);
            }
            return 0;
        };
        tree = Child(WC_TREEVIEW, "",
                     style | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10, 10, 250,
                     200, kTree);
        root = Insert(TVI_ROOT, "Site", 1);
        child1 = Insert(root, "Gate", 2);
        child2 = Insert(root, "Hall", 3);
        other = Insert(TVI_ROOT, "Store", 4);
        Pump();
        log.clear();
    }
    // TVM_GETITEMRECT takes the item handle in the first bytes of the same RECT that it then
    // fills, hence the memcpy. If the message fails, as for an item under a closed parent, the
    // result is an all-zero rectangle, so a bottom of 0 means "not shown".
    RECT Rect(HTREEITEM item, bool textOnly) {
        RECT r{};
        std::memcpy(&r, &item, sizeof item);
        return SendMessage(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)) ? r : RECT{};
    }
    // The state image index sits in bits 12 to 15 of the item state. With check boxes, 0x1000
    // shifts down to 1 (unchecked) and 0x2000 to 2 (checked).
    UINT CheckIndex(HTREEITEM item) {
        return UINT(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                TVIS_STATEIMAGEMASK)) >>
               12;
    }
};

TEST_F(TreeTest, ExpandCollapseAndSelectWithNotifications) {
    Make(0);
    EXPECT_EQ(Rect(child1, false).bottom, 0); // hidden while the root is closed
    const RECT rootRow = Rect(root, false);
    const int mid = (rootRow.top + rootRow.bottom) / 2;
    // Integer division gives x = 9, at the left end of the row. A top-level item has a button
    // there because Make sets TVS_LINESATROOT.
    Click(tree, 19 / 2, mid); // the button
    EXPECT_TRUE(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(root), TVIS_EXPANDED));
    // The list is exact: a click on the button opens the item but yields neither NM_CLICK nor a
    // selection change. NM_SETFOCUS appears because this is the first click; the next one finds
    // the focus already in the tree.
    EXPECT_EQ(log, (std::vector<std::string>{Note(kTree, NM_SETFOCUS), Note(kTree, TVN_ITEMEXPANDING),
                                             Note(kTree, TVN_ITEMEXPANDED)}));
    log.clear();
    const RECT label = Rect(child2, true);
    // A zero rectangle would send the click below to the wrong place, so the test stops here if
    // the child is still hidden.
    ASSERT_GT(label.bottom, 0);
    Click(tree, label.left + 5, (label.top + label.bottom) / 2);
    EXPECT_EQ(TreeView_GetSelection(tree), child2);
    EXPECT_EQ(log, (std::vector<std::string>{Note(kTree, NM_CLICK), Note(kTree, TVN_SELCHANGING),
                                             Note(kTree, TVN_SELCHANGED)}));
    // Keys: Up moves the selection, Left goes to the parent and then closes it (moving the selection up).
    log.clear();
    Key(VK_UP);
    EXPECT_EQ(TreeView_GetSelection(tree), child1);
    // Looks at the first entry alone, since the selection change caused by the same key is logged
    // after it.
    EXPECT_EQ(log.front(), Note(kTree, TVN_KEYDOWN));
    Key(VK_LEFT);
    EXPECT_EQ(TreeView_GetSelection(tree), root);
    // The first Left went from a childless item to its parent. Now the selected item is itself
    // open, so the same key closes it.
    Key(VK_LEFT);
    EXPECT_FALSE(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(root), TVIS_EXPANDED));
    // With the root closed its children are skipped, and the next visible item is the second
    // top-level one.
    Key(VK_DOWN);
    EXPECT_EQ(TreeView_GetSelection(tree), other);
    // A parent can refuse a selection change.
    answer = [](NMHDR* nm, bool* handled) -> LRESULT {
        *handled = nm->code == TVN_SELCHANGING;
        // A nonzero result for TVN_SELCHANGING blocks the change. For other codes the flag is
        // false and the result 0, so they are not claimed.
        return *handled;
    };
    // Without the refusal this would select the root, the visible item above.
    Key(VK_UP);
    EXPECT_EQ(TreeView_GetSelection(tree), other);
}

TEST_F(TreeTest, CheckBoxesToggleAfterTheClickIsReported) {
    Make(TVS_CHECKBOXES);
    EXPECT_EQ(CheckIndex(other), 1u);
    UINT stateAtClick = 0;
    UINT hitFlags = 0;
    answer = [&](NMHDR* nm, bool*) -> LRESULT {
        if (nm->code == NM_CLICK) {
            TVHITTESTINFO hit{};
            // NM_CLICK carries no coordinates, so the handler finds the place from the cursor, as
            // an application would, and turns it into client coordinates for the hit test.
            GetCursorPos(reinterpret_cast<POINT*>(&hit.pt));
            ScreenToClient(tree, &hit.pt);
            SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            hitFlags = hit.flags;
            // Read inside the notification, this must still be the old state: 1 here, and 2 once
            // the click is finished.
            stateAtClick = CheckIndex(other);
        }
        return 0;
    };
    const RECT row = Rect(other, false);
    const RECT label = Rect(other, true);
    Click(tree, label.left - 8, (row.top + row.bottom) / 2); // the state image sits left of the label
    EXPECT_EQ(hitFlags, UINT(TVHT_ONITEMSTATEICON));
    EXPECT_EQ(stateAtClick, 1u);
    EXPECT_EQ(CheckIndex(other), 2u);
    EXPECT_EQ(TreeView_GetSelection(tree), nullptr); // a check box click does not select
    // Space acts on the selected item, and the check box click left none selected, so the
    // selection is set by message first. The key then takes the index from 2 back to 1.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(other));
    Key(VK_SPACE);
    EXPECT_EQ(CheckIndex(other), 1u);
}

TEST_F(TreeTest, NavigationLabelEditAndDrag) {
    Make(TVS_EDITLABELS);
    EXPECT_EQ(TreeView_GetRoot(tree), root);
    EXPECT_EQ(TreeView_GetChild(tree, root), child1);
    EXPECT_EQ(TreeView_GetNextSibling(tree, child1), child2);
    EXPECT_EQ(TreeView_GetParent(tree, child2), root);
    EXPECT_EQ(TreeView_GetNextSibling(tree, child2), nullptr);
    // The count includes the two children although their parent is closed.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 4);
    // Editing accepted by the parent changes the label.
    answer = [](NMHDR* nm, bool* handled) -> LRESULT {
        *handled = nm->code == TVN_ENDLABELEDIT;
        // A nonzero reply to TVN_ENDLABELEDIT makes the tree keep the new text; with 0 it would
        // drop it. The notification that begins the edit gets 0, which lets the edit go ahead.
        return *handled;
    };
    HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(other)));
    ASSERT_NE(edit, nullptr);
    // Selects the whole old label, so that the typed text replaces "Store" instead of being added
    // to it.
    SendMessage(edit, EM_SETSEL, 0, -1);
    gui::InjectText("Depot");
    Pump();
    // Return ends the edit and so triggers TVN_ENDLABELEDIT, which the hook above accepts.
    Key(VK_RETURN);
    char text[32] = {};
    TVITEM item{};
    item.mask = TVIF_TEXT;
    item.hItem = other;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Depot");
    // Pressing on an item and moving starts a drag.
    HTREEITEM dragged = nullptr;
    answer = [&](NMHDR* nm, bool*) -> LRESULT {
        if (nm->code == TVN_BEGINDRAG) {
            dragged = reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem;
        }
        return 0;
    };
    const RECT label = Rect(root, true);
    POINT p{label.left + 4, (label.top + label.bottom) / 2};
    ClientToScreen(tree, &p);
    gui::InjectMouseMove(p.x, p.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    // The move is well past the small distance that separates a click from a drag. The item
    // reported must be the one that was pressed, not whatever lies under the pointer by now.
    gui::InjectMouseMove(p.x + 10, p.y + 40);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(dragged, root);
}

TEST_F(ControlsTest, TabControlSelectsWithNotificationsAndAdjustsRects) {
    HWND tab = Child(WC_TABCONTROL, "", 0, 10, 10, 300, 200, kTab);
    const char* names[] = {"General", "Network", "Storage"};
    for (int i = 0; i < 3; ++i) {
        TCITEM item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(names[i]);
        item.lParam = 10 + i;
        SendMessage(tab, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
    // Nothing has been selected explicitly: the first tab inserted becomes the current one.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    RECT second{};
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    log.clear();
    Click(tab, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    // Here NM_CLICK comes after the selection pair, whereas in the tree it comes before.
    EXPECT_EQ(log, (std::vector<std::string>{Note(kTab, TCN_SELCHANGING), Note(kTab, TCN_SELCHANGE),
                                             Note(kTab, NM_CLICK)}));
    // TCM_SETCURSEL does not notify; TCN_SELCHANGING can refuse a click.
    log.clear();
    SendMessage(tab, TCM_SETCURSEL, 2, 0);
    EXPECT_TRUE(log.empty());
    // This test has no TreeTest hook, so it replaces the fixture's handler directly. A nonzero
    // reply to TCN_SELCHANGING keeps the current tab, so the click on tab 1 leaves tab 2 selected.
    g_answer = [](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        *handled = message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING;
        return *handled;
    };
    Click(tab, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    // The display area and back.
    RECT r{0, 0, 300, 200};
    // FALSE turns a window rectangle into its display area, moving the top from 0 to below the tab
    // row. TRUE does the reverse, so applying both must give back top 0 and right 300.
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GT(r.top, second.bottom - 4);
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 300);
}

// Only the tabs take the mouse: a window beneath the control in the tab row (created after it, so
// lower in z-order) gets its clicks, and a click on the bare display area reaches the parent.
TEST_F(ControlsTest, TabControlLetsClicksBesideTheTabsThrough) {
    HWND tab = Child(WC_TABCONTROL, "", 0, 10, 10, 300, 200, kTab);
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("Live");
    SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    SendMessage(tab, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item));
    RECT second{};
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    const int row = (second.top + second.bottom) / 2;
    // The button spans x 270 to 300 in the parent, inside the control's 10 to 310 and level with
    // its tabs. Adding 10 converts from the control's coordinates to the parent's.
    HWND button = Child("BUTTON", "i", BS_PUSHBUTTON, 10 + 300 - 40, 10 + second.top, 30,
                        second.bottom - second.top, 77);
    log.clear();
    // x = 285 is the middle of the button. The log must hold the button's command and nothing from
    // the tab control.
    Click(parent, 10 + 300 - 25, 10 + row);
    EXPECT_EQ(log, (std::vector<std::string>{CommandName(77, BN_CLICKED)}));
    log.clear();
    // This point is inside the control's 10 to 310 by 10 to 210 area but below the tab row.
    Click(parent, 160, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"parent down"}));
    log.clear();
    Click(tab, (second.left + second.right) / 2, row);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{Note(kTab, TCN_SELCHANGING), Note(kTab, TCN_SELCHANGE),
                                             Note(kTab, NM_CLICK)}));
    DestroyWindow(button);
}

TEST_F(ControlsTest, OwnerDrawnTabs) {
    std::vector<UINT> drawn;
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            EXPECT_EQ(dis->CtlType, UINT(ODT_TAB));
            // Packs the tab index and its selected state into one number: unselected tab 1 gives
            // 1, selected tab 0 gives 0x100.
            drawn.push_back(dis->itemID | ((dis->itemState & ODS_SELECTED) ? 0x100u : 0u));
            *handled = true;
            return TRUE;
        }
        return 0;
    };
    HWND tab = Child(WC_TABCONTROL, "", TCS_OWNERDRAWFIXED | TCS_FIXEDWIDTH, 10, 10, 300, 100, kTab);
    for (int i = 0; i < 2; ++i) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>("x");
        SendMessage(tab, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
    // The low word is the width and the high word the height. TCS_FIXEDWIDTH makes the 80 apply
    // whatever the text, which the last check confirms.
    SendMessage(tab, TCM_SETITEMSIZE, 0, MAKELPARAM(80, 24));
    drawn.clear();
    UpdateWindow(tab);
    // The order matters too: the selected tab is drawn last, after its neighbour.
    EXPECT_EQ(drawn, (std::vector<UINT>{1, 0x100}));
    RECT r{};
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.right - r.left, 80);
}

} // namespace

namespace {

TEST_F(TreeTest, ACutLabelShowsItsWholeTextInATipOverTheLabel) {
    Make(0);
    const char* whole = "Camera 12 at the north entrance of the underground car park";
    // The text is too long for the 250-pixel-wide tree, so its label is cut at the edge.
    HTREEITEM cut = Insert(TVI_ROOT, whole, 5);
    Pump();
    HWND tip = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    // Cuts the delay before the tip appears to 1 ms, so the waits below are short.
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    auto moveOnto = [&](HTREEITEM item) {
        const RECT label = Rect(item, true);
        POINT p{label.left + 5, (label.top + label.bottom) / 2};
        ClientToScreen(tree, &p);
        gui::InjectMouseMove(p.x, p.y);
        Pump();
    };
    // The tip finds a tool by window and id together, so these must match what the tree
    // registered. An empty rectangle means that there is nothing to show a tip for.
    auto toolRect = [&] {
        TTTOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = tree;
        ti.uId = 1;
        SendMessage(tip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ti));
        return ti.rect;
    };
    // A cut label: its whole text, shown where the label is.
    moveOnto(cut);
    // The tip appears from a timer, so messages have to be pumped until it does.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
    char text[128] = {};
    TTTOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = tree;
    ti.uId = 1;
    ti.lpszText = text;
    SendMessage(tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, whole);
    RECT label = Rect(cut, true);
    // GetWindowRect reports screen coordinates, so the label's two corners are mapped to the
    // screen before comparing.
    MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&label), 2);
    RECT shown;
    GetWindowRect(tip, &shown);
    EXPECT_EQ(shown.left, label.left);
    EXPECT_GE(shown.right, label.right - 2); // as wide as the whole text
    // A label that fits has no tip.
    moveOnto(other);
    const RECT fits = toolRect();
    EXPECT_TRUE(IsRectEmpty(&fits));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(tip); }));
    // Nor has a tree without tips.
    HWND plain = Child(WC_TREEVIEW, "", TVS_NOTOOLTIPS, 10, 220, 60, 60, kTree + 10);
    EXPECT_EQ(SendMessage(plain, TVM_GETTOOLTIPS, 0, 0), 0);
}

// An item whose state names an overlay shows the list's overlay image over its own image where the
// overlay is not transparent; an item without one shows its image alone. Overlay numbers run from 1
// to 15 and name an image of the list.
TEST_F(TreeTest, AnItemsOverlayIsDrawnOverItsImage) {
    Make(0);
    // Image 0 red all over; image 1 a blue 6 x 6 corner at the bottom left, masked elsewhere.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    // One 32 x 16 bitmap holds both 16 x 16 images side by side; the image list splits it by its
    // own image width.
    HBITMAP strip = CreateBitmap(32, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    // Painted in this order, because the blue must land on top of the white. Its x range 16 to 22
    // in the strip is 0 to 6 within image 1.
    const struct {
        RECT area;
        COLORREF colour;
    } fills[] = {{{0, 0, 16, 16}, RGB(255, 0, 0)},
                 {{16, 0, 32, 16}, RGB(255, 255, 255)},
                 {{16, 10, 22, 16}, RGB(0, 0, 255)}};
    for (const auto& f : fills) {
        HBRUSH brush = CreateSolidBrush(f.colour);
        FillRect(dc, &f.area, brush);
        DeleteObject(brush);
    }
    // The bitmap must be out of the device context before the image list can read it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // White becomes the transparent colour, and the result is the index of the first image added.
    // The list keeps its own copy, so the strip can be deleted.
    ASSERT_EQ(ImageList_AddMasked(images, strip, RGB(255, 255, 255)), 0);
    DeleteObject(strip);
    // Overlay numbers 0 and 16 fall just outside the range, and images 2 and -1 are not in the
    // list. The last call must succeed, since it ties overlay 1 to image 1 for the drawing below.
    const struct {
        int image, overlay;
        BOOL ok;
    } calls[] = {{1, 0, FALSE}, {1, 16, FALSE}, {2, 1, FALSE}, {-1, 1, FALSE}, {1, 15, TRUE}, {1, 1, TRUE}};
    for (const auto& c : calls)
        EXPECT_EQ(ImageList_SetOverlayImage(images, c.image, c.overlay), c.ok) << c.image << " " << c.overlay;
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    TVITEM item{};
    item.mask = TVIF_HANDLE | TVIF_STATE;
    item.hItem = other;
    // Limits the change to the overlay bits, leaving the rest of the item's state as it was.
    item.stateMask = TVIS_OVERLAYMASK;
    item.state = INDEXTOOVERLAYMASK(1);
    ASSERT_TRUE(SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item)));
    // The image stands 18 pixels left of the label, centred in the row.
    const struct {
        HTREEITEM item;
        COLORREF corner;
    } rows[] = {{other, RGB(0, 0, 255)}, {root, RGB(255, 0, 0)}};
    for (const auto& r : rows) {
        const RECT label = Rect(r.item, true);
        const int left = label.left - 18;
        const int top = (label.top + label.bottom) / 2 - 8;
        // Image point (2, 13) lies in the blue corner, which covers x 0 to 6 and y 10 to 16, so it
        // tells the two rows apart. Point (13, 3) lies outside it and must be red in both.
        EXPECT_EQ(Pixel(tree, left + 2, top + 13), r.corner);
        EXPECT_EQ(Pixel(tree, left + 13, top + 3), RGB(255, 0, 0));
    }
    // The tree does not own a list set this way, so the test frees it, and does so after the
    // window that draws from it is gone.
    DestroyWindow(tree);
    ImageList_Destroy(images);
}

TEST_F(TreeTest, DragImagesOfItems) {
    Make(0);
    // The message creates a new image list that belongs to the caller, hence the ImageList_Destroy
    // at the end.
    auto images = reinterpret_cast<HIMAGELIST>(
        SendMessage(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(other)));
    ASSERT_NE(images, nullptr);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_GT(cx, 20); // the label's width
    // The drag image goes with the mouse as the image lists carry it.
    ASSERT_TRUE(ImageList_BeginDrag(images, 0, 5, 5));
    EXPECT_TRUE(ImageList_DragEnter(tree, 30, 40));
    EXPECT_TRUE(ImageList_DragMove(60, 90));
    EXPECT_TRUE(ImageList_DragLeave(tree));
    ImageList_EndDrag();
    ImageList_Destroy(images);
}

} // namespace
