// List boxes and combo boxes: contents, selection by mouse and keyboard and the notifications in order.
#include "fixture.h"

#include <algorithm>

using namespace ctltest;

namespace {

// The id 50 is the one ComboTest::Make gives its combo box; the two must stay equal.
std::string Combo(UINT code) {
    return CommandName(50, code);
}

class ListTest : public ControlsTest {
protected:
    // The add message is a parameter so that list boxes (LB_ADDSTRING) and combo boxes
    // (CB_ADDSTRING) share the loop.
    void Fill(HWND hwnd, UINT add, std::initializer_list<const char*> items) {
        for (const char* item : items) {
            SendMessage(hwnd, add, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    // Asks for item 0's height, which holds for every row in these lists because none has variable
    // heights. Tests multiply it to aim clicks at a row.
    int ItemHeight(HWND list) { return int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)); }
};

TEST_F(ListTest, ListBoxSortsFindsAndSelects) {
    HWND list = Child(WC_LISTBOX, "", LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 10, 10, 150, 80, 40);
    Fill(list, LB_ADDSTRING, {"delta", "Alpha", "charlie", "bravo"});
    char text[32];
    std::vector<std::string> order;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        order.push_back(text);
    }
    // The order ignores case: "Alpha" stands first because of its letter, not because capitals
    // sort before small letters.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
    // A start index of -1 searches from the top. LB_FINDSTRING matches a prefix without regard to
    // case, so "CH" finds "charlie" at index 2, while the exact search on the next line needs the
    // whole string and finds nothing.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("CH")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("ch")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // A click selects and notifies; keys move the selection and notify.
    Click(list, 20, ItemHeight(list) + 2);
    // The click was one item height plus 2 pixels down, just inside the second row, hence index 1.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    Key(VK_END);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    Click(list, 20, 2, true);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    const std::string sel = CommandName(40, LBN_SELCHANGE);
    // The four selection changes come from the click, Down, End and the first press of the double
    // click. The second press adds LBN_DBLCLK but no further change, and focus is reported once,
    // ahead of them all.
    EXPECT_EQ(log, (std::vector<std::string>{CommandName(40, LBN_SETFOCUS), sel, sel, sel, sel,
                                             CommandName(40, LBN_DBLCLK)}));
    // LB_SETCURSEL does not notify.
    log.clear();
    SendMessage(list, LB_SETCURSEL, 2, 0);
    EXPECT_TRUE(log.empty());
    // The message returns the number of items left. Index 2, "charlie", was selected, and removing
    // "Alpha" above it shifts it to index 1.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1); // the selection moves with its item
}

TEST_F(ListTest, MultipleSelection) {
    HWND list = Child(WC_LISTBOX, "", LBS_NOTIFY | LBS_EXTENDEDSEL | WS_BORDER, 10, 10, 150, 100, 40);
    Fill(list, LB_ADDSTRING, {"a", "b", "c", "d"});
    const int h = ItemHeight(list);
    Click(list, 10, 2);
    // Shift is held down around the whole Click, which pumps its own messages, so the control sees
    // the key as pressed while it handles the mouse. The first click set the anchor at item 0 and
    // the second hits item 2, so items 0 to 2 are selected.
    gui::InjectKey(VK_SHIFT, true);
    Click(list, 10, 2 * h + 2);
    gui::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 3);
    int items[4] = {};
    // The first argument is the capacity of the array in items. The indices come in ascending
    // order, so the last of the three is 2.
    EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 3);
    EXPECT_EQ(items[2], 2);
}

TEST_F(ListTest, OwnerDrawnListBoxMeasuresAndDrawsThroughTheParent) {
    std::vector<UINT> drawn;
    // Set before the list is created, because a fixed-height owner-drawn list box asks for its
    // item height during creation. A hook installed later would miss WM_MEASUREITEM.
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            EXPECT_EQ(mis->CtlType, UINT(ODT_LISTBOX));
            mis->itemHeight = 30;
            *handled = true;
            return TRUE;
        }
        if (message == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            drawn.push_back(dis->itemID);
            EXPECT_EQ(dis->rcItem.bottom - dis->rcItem.top, 30);
            EXPECT_EQ(dis->itemData, ULONG_PTR(100 + dis->itemID));
            *handled = true;
            return TRUE;
        }
        return 0;
    };
    // LBS_NOINTEGRALHEIGHT keeps the height at exactly 100 pixels; without it the list would
    // shrink to whole rows and the partly visible one would be lost.
    HWND list =
        Child(WC_LISTBOX, "", LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 100, 40);
    for (int i = 0; i < 5; ++i) {
        SendMessage(list, LB_ADDSTRING, 0, 100 + i); // no LBS_HASSTRINGS: the value is the item data
    }
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 3, 0), 103);
    UpdateWindow(list);
    // Rows of 30 pixels start at 0, 30, 60 and 90, so the fourth has 10 of the 100 pixels left and
    // is still drawn. The fifth would start at 120.
    EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2, 3})); // the fourth one shows partly, the fifth not at all
}

class ComboTest : public ListTest {
protected:
    HWND combo = nullptr;
    // Builds the combo for one test with three items and empties the log, so that a test sees only
    // what its own steps cause. The kind picks the variant, with or without an edit field.
    void Make(DWORD kind) {
        combo = Child(WC_COMBOBOX, "", kind | WS_VSCROLL, 10, 10, 150, 120, 50);
        Fill(combo, CB_ADDSTRING, {"Camera 1", "Camera 2", "Camera 3"});
        Pump();
        log.clear();
    }
    // Finds the list by looking at the screen 5 pixels below the box. This works only while the
    // list is dropped; when it is closed, another window lies at that point.
    HWND DroppedList() {
        RECT r;
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        RECT box;
        GetWindowRect(combo, &box);
        POINT p{box.left + 10, box.bottom + 5};
        return WindowFromPoint(p);
    }
};

TEST_F(ComboTest, DropListClickSelectsWithNotificationsInOrder) {
    Make(CBS_DROPDOWNLIST);
    RECT box;
    GetWindowRect(combo, &box);
    EXPECT_LT(box.bottom - box.top, 40); // the template height is the dropped height
    RECT dropped;
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 120);
    Click(combo, 20, 5);
    // Stops the test here if the list did not open, since the steps below look for it on the
    // screen.
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    const int h = int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    // One and a half item heights down is the middle of the second row, index 1.
    Click(list, 10, h + h / 2); // the second item
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), "Camera 2");
    // With the mouse the choice is confirmed first, then the list closes, and only then is the new
    // selection reported. The keyboard path in the next test reports the change while the list is
    // still open.
    EXPECT_EQ(log, (std::vector<std::string>{Combo(CBN_SETFOCUS), Combo(CBN_DROPDOWN), Combo(CBN_SELENDOK),
                                             Combo(CBN_CLOSEUP), Combo(CBN_SELCHANGE)}));
}

TEST_F(ComboTest, PressOutsideCancelsAndKeysChangeTheSelection) {
    Make(CBS_DROPDOWNLIST);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(log.empty()); // set by the program: no notification
    Click(combo, 20, 5);
    // The point lies inside the 420 by 320 parent but clear of the combo and its dropped list,
    // which cover only the upper left part.
    Click(parent, 380, 280);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    // The comparison is exact, so a "parent down" entry from ParentProc would make it fail.
    EXPECT_EQ(log, (std::vector<std::string>{
                       Combo(CBN_SETFOCUS), Combo(CBN_DROPDOWN), Combo(CBN_SELENDCANCEL),
                       Combo(CBN_CLOSEUP)})); // the press that closed the list goes no further
    SetFocus(combo);
    // Cleared after the focus call, so that a focus notification cannot mix with those of the
    // keys.
    log.clear();
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN); // already the last
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    // The selection goes from 0 to 1 to 2. The third Down changes nothing and so reports nothing,
    // leaving two entries.
    EXPECT_EQ(log, (std::vector<std::string>{Combo(CBN_SELCHANGE), Combo(CBN_SELCHANGE)}));
    // F4 drops, arrows move inside, Enter takes it.
    log.clear();
    Key(VK_F4);
    Key(VK_UP);
    Key(VK_RETURN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // Up moves from 2 to 1 inside the open list and reports it at once. Enter then only confirms
    // and closes, with no second CBN_SELCHANGE.
    EXPECT_EQ(log, (std::vector<std::string>{Combo(CBN_DROPDOWN), Combo(CBN_SELCHANGE), Combo(CBN_SELENDOK),
                                             Combo(CBN_CLOSEUP)}));
}

TEST_F(ComboTest, DropDownEditTypingAndSelection) {
    Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    // The edit field is the child window of a CBS_DROPDOWN box. Focus given to the box is passed
    // on to it, as the check below shows.
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit);
    log.clear();
    gui::InjectText("x");
    Pump();
    EXPECT_EQ(Text(combo), "x");
    // CBN_EDITUPDATE precedes the display of the new text and CBN_EDITCHANGE follows it.
    EXPECT_EQ(log, (std::vector<std::string>{Combo(CBN_EDITUPDATE), Combo(CBN_EDITCHANGE)}));
    log.clear();
    Key(VK_DOWN); // the edit leaves the arrows to the box
    EXPECT_EQ(Text(combo), "Camera 1");
    // Text that the box puts into the edit itself raises no edit notifications, only the selection
    // change.
    EXPECT_EQ(log, std::vector<std::string>{Combo(CBN_SELCHANGE)});
    // Searches from the top by prefix, ignoring case, then selects the match and returns its
    // index. The edit text takes the item's own spelling.
    EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("camera 3")), 2);
    EXPECT_EQ(Text(combo), "Camera 3");
}

} // namespace

namespace {

TEST_F(ControlsTest, ComboBoxExItemsWithImages) {
    HWND ex = Child(WC_COMBOBOXEX, "", CBS_DROPDOWNLIST, 10, 10, 160, 120, 92);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
    HDC screen = GetDC(parent);
    // Two 16 by 16 images side by side in one bitmap, red on the left and blue on the right.
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, strip);
    RECT left{0, 0, 16, 16};
    RECT right{16, 0, 32, 16};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(mem, &left, red);
    FillRect(mem, &right, blue);
    // The bitmap has to leave the device context before the image list reads it, because a bitmap
    // still selected into one cannot be used there.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(parent, screen);
    // The 32 pixel strip is split into two images by the list's width of 16, and the index of the
    // first is returned. White is the transparent colour and occurs in neither image, so both stay
    // fully opaque.
    EXPECT_EQ(ImageList_AddMasked(images, strip, RGB(255, 255, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(images), 2);
    SendMessage(ex, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    const char* names[] = {"Red", "Blue"};
    for (int i = 0; i < 2; ++i) {
        COMBOBOXEXITEM item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
        item.iItem = i;
        item.pszText = const_cast<char*>(names[i]);
        // The same image serves both states, so the colour seen in the box depends only on which
        // item is chosen.
        item.iImage = item.iSelectedImage = i;
        item.lParam = 500 + i;
        EXPECT_EQ(SendMessage(ex, CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    SendMessage(ex, CB_SETCURSEL, 1, 0);
    HWND combo = reinterpret_cast<HWND>(SendMessage(ex, CBEM_GETCOMBOCONTROL, 0, 0));
    ASSERT_NE(combo, nullptr);
    // The chosen item's image shows in the box.
    RECT box;
    GetClientRect(combo, &box);
    // Item 1 is selected and carries image 1, the blue one.
    EXPECT_EQ(Pixel(combo, 4 + 8, box.bottom / 2), RGB(0, 0, 255));
    log.clear();
    SetFocus(combo);
    Key(VK_UP);
    EXPECT_EQ(SendMessage(ex, CB_GETCURSEL, 0, 0), 0);
    // Looks for one entry rather than comparing the whole log. The notification carries id 92,
    // that of the outer control, although the keys go to the combo inside it.
    EXPECT_NE(std::find(log.begin(), log.end(), CommandName(92, CBN_SELCHANGE)), log.end());
    COMBOBOXEXITEM got{};
    got.mask = CBEIF_LPARAM;
    got.iItem = -1; // the selection
    ASSERT_TRUE(SendMessage(ex, CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(&got)));
    // Up moved the selection from item 1 to item 0, whose value is 500 + 0.
    EXPECT_EQ(got.lParam, 500);
    // The control goes before the image list it draws from.
    DestroyWindow(ex);
    ImageList_Destroy(images);
    DeleteObject(strip);
    DeleteObject(red);
    DeleteObject(blue);
}

} // namespace
