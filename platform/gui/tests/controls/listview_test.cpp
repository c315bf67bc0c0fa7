// List views and headers: selection and its notifications, custom draw stages and answers, owner draw,
// check boxes, label editing, sorting, finding, column clicks, drags and column resizing.
#include "fixture.h"

#include <algorithm>

using namespace ctltest;

namespace {

// The control id that Make gives the list view and that Note puts into expected log entries.
constexpr int kId = 60;

// Must print exactly as ParentProc logs WM_NOTIFY, including the cast to int. For NM_CLICK the
// result is "notify 60 -2".
std::string Note(UINT code) {
    return "notify " + std::to_string(kId) + " " + std::to_string(int(code));
}

class ListViewTest : public ControlsTest {
protected:
    HWND lv = nullptr;
    std::vector<std::string> changes; // LVN_ITEMCHANGED: "item old->new"

    void SetUp() override {
        // The base class clears g_answer, so it has to run before the hook below is installed.
        ControlsTest::SetUp();
        // Records item changes and then passes the notification to the test's own answer. It
        // leaves handled alone, so unless the answer sets it, ParentProc still logs the
        // notification.
        g_answer = [this](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
            if (message != WM_NOTIFY) {
                return 0;
            }
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if (nm->hdr.code == LVN_ITEMCHANGED) {
                changes.push_back(std::to_string(nm->iItem) + " " + std::to_string(nm->uOldState) + "->" +
                                  std::to_string(nm->uNewState));
            }
            if (answer) {
                return answer(reinterpret_cast<NMHDR*>(lParam), handled);
            }
            return 0;
        };
    }
    // A test's own reply to notifications, called after changes has been updated. When it is
    // empty, the parent gives its default reply of 0.
    std::function<LRESULT(NMHDR*, bool*)> answer;

    // Builds a report view with three 90 pixel columns, at 0, 90 and 180, and three rows whose
    // lParam values are 100 to 102. Many tests aim clicks by these numbers. The list is 300 wide,
    // so the last column ends short of the right edge.
    void Make(DWORD style = 0, DWORD ex = LVS_EX_FULLROWSELECT) {
        lv = Child(WC_LISTVIEW, "", LVS_REPORT | LVS_SHOWSELALWAYS | style, 10, 10, 300, 200, kId);
        // A mask of 0 applies the whole value, so styles missing from ex are switched off.
        SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex);
        const char* captions[] = {"Name", "Address", "Port"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = const_cast<char*>(captions[c]);
            col.cx = 90;
            SendMessage(lv, LVM_INSERTCOLUMN, WPARAM(c), reinterpret_cast<LPARAM>(&col));
        }
        const char* rows[][3] = {
            {"Gate", "10.0.0.1", "8000"}, {"Hall", "10.0.0.2", "8001"}, {"Yard", "10.0.0.3", "8002"}};
        for (int i = 0; i < 3; ++i) {
            LVITEM item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<char*>(rows[i][0]);
            item.lParam = 100 + i;
            SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
            // Sub-item texts can be set only once the row exists, so column 0 comes with the
            // insertion and columns 1 and 2 follow.
            for (int c = 1; c < 3; ++c) {
                LVITEM sub{};
                sub.iSubItem = c;
                sub.pszText = const_cast<char*>(rows[i][c]);
                SendMessage(lv, LVM_SETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
            }
        }
        // Creation and the first painting finish before the records are emptied, so a test starts
        // from a settled control.
        Pump();
        log.clear();
        changes.clear();
    }
    RECT ItemRect(int i, int code = LVIR_BOUNDS) {
        RECT r{};
        // The left field is input as well as output: it names the part wanted, and the message
        // replaces it with the coordinate.
        r.left = code;
        SendMessage(lv, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    std::string ItemText(int i, int sub) {
        char text[64] = {};
        LVITEM item{};
        item.iSubItem = sub;
        // The caller supplies the buffer and its size. The row goes in the message parameter and
        // only the column in the structure.
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessage(lv, LVM_GETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // Searching from -1 includes item 0. The result is the first selected item, or -1 if there is
    // none.
    int Selected() { return int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }
};

TEST_F(ListViewTest, ClickSelectsWithChangedNotificationsThenClick) {
    Make();
    const RECT row = ItemRect(1);
    Click(lv, 200, (row.top + row.bottom) / 2); // on a sub-item: full-row select takes the row
    EXPECT_EQ(Selected(), 1);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Selection and focus arrive together as a single change, with the state going from 0 to 2 +
    // 1, so the entry reads "1 0->3".
    EXPECT_EQ(changes, std::vector<std::string>{"1 0->" + std::to_string(both)});
    // LVN_ITEMCHANGING asks the parent before the state changes and LVN_ITEMCHANGED reports it
    // afterwards. The click itself comes last.
    EXPECT_EQ(log, (std::vector<std::string>{Note(NM_SETFOCUS), Note(LVN_ITEMCHANGING), Note(LVN_ITEMCHANGED),
                                             Note(NM_CLICK)}));
    changes.clear();
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 2);
    // The old row loses both states before the new one gains them, so a parent sees a moment with
    // no row selected.
    EXPECT_EQ(changes, (std::vector<std::string>{"1 " + std::to_string(both) + "->0",
                                                 "2 0->" + std::to_string(both)}));
    log.clear();
    // A click on no item clears the selection and still reports the click, with no item.
    int clickedItem = 99;
    answer = [&](NMHDR* nm, bool*) -> LRESULT {
        if (nm->code == NM_CLICK) {
            clickedItem = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
        }
        return 0;
    };
    // Height 180 is below the three rows but still inside the 200 pixel control.
    Click(lv, 100, 180);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(clickedItem, -1);
}

TEST_F(ListViewTest, HitTestsItemsAndSubItems) {
    Make();
    // The row supplies only the height; the x values below pick the column.
    const RECT row = ItemRect(2);
    struct Case {
        int x;
        int item;
        int sub;
    };
    // The columns cover 0 to 90, 90 to 180 and 180 to 270, so x = 20, 120 and 250 fall into
    // columns 0, 1 and 2.
    for (const Case& c : {Case{20, 2, 0}, Case{120, 2, 1}, Case{250, 2, 2}}) {
        LVHITTESTINFO hit{};
        hit.pt = POINT{c.x, (row.top + row.bottom) / 2};
        EXPECT_EQ(SendMessage(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.x;
        EXPECT_EQ(hit.iSubItem, c.sub) << c.x;
    }
    LVHITTESTINFO below{};
    // Inside the control but under the last row, which is reported as nowhere rather than as a
    // miss outside the window.
    below.pt = POINT{20, 190};
    EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), -1);
    EXPECT_TRUE(below.flags & LVHT_NOWHERE);
}

TEST_F(ListViewTest, CustomDrawStagesAndAnswers) {
    Make(0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    std::vector<std::string> stages;
    answer = [&](NMHDR* nm, bool* handled) -> LRESULT {
        // The header inside the list view sends custom draw notifications too; only those of the
        // list itself are counted.
        if (nm->code != NM_CUSTOMDRAW || nm->hwndFrom != lv) {
            return 0;
        }
        *handled = true;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        const int item = int(cd->nmcd.dwItemSpec);
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            stages.push_back("pre");
            // The control reports further stages only on request. Without these flags the record
            // would hold nothing but "pre".
            return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT:
            stages.push_back("item " + std::to_string(item));
            EXPECT_EQ(cd->nmcd.lItemlParam, 100 + item);
            // Item 1 is painted here in full, and the reply stops the control from drawing over
            // it. It never asks for sub-item stages, so none are recorded for it.
            if (item == 1) {
                HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
                FillRect(cd->nmcd.hdc, &cd->nmcd.rc, red);
                DeleteObject(red);
                return CDRF_SKIPDEFAULT;
            }
            // Only item 0 asks for its cells. Item 2 takes the default, which gives it a single
            // entry.
            return item == 0 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            stages.push_back("sub " + std::to_string(item) + "." + std::to_string(cd->iSubItem));
            if (cd->iSubItem == 1) {
                // Changes the colour only; the control still draws the cell and uses the value
                // from the structure.
                cd->clrTextBk = RGB(0, 255, 0);
            }
            return CDRF_DODEFAULT;
        case CDDS_POSTPAINT:
            stages.push_back("post");
            return CDRF_DODEFAULT;
        default:
            return CDRF_DODEFAULT;
        }
    };
    // Make has already painted the list before the answer was set, so a repaint is forced.
    // UpdateWindow paints before it returns, which makes the record complete for the check.
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    EXPECT_EQ(stages, (std::vector<std::string>{"pre", "item 0", "sub 0.0", "sub 0.1", "sub 0.2", "item 1",
                                                "item 2", "post"}));
    const RECT row0 = ItemRect(0);
    const RECT row1 = ItemRect(1);
    EXPECT_EQ(Pixel(lv, 250, (row1.top + row1.bottom) / 2), RGB(255, 0, 0)); // the parent drew item 1
    // Column 1 ends at 180, so x = 178 is near its right end, clear of the short address text at
    // the left.
    EXPECT_EQ(Pixel(lv, 178, row0.top + 3), RGB(0, 255, 0));                 // sub-item 1 of item 0 in green
}

TEST_F(ListViewTest, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
    std::vector<UINT> drawn;
    // Replaces the fixture's hook, so neither changes nor answer is used in this test. It has to
    // be in place before Make, as the row height is asked for when the list is created.
    g_answer = [&](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
        if (message == WM_MEASUREITEM) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 24;
            *handled = true;
            return TRUE;
        }
        if (message == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            EXPECT_EQ(dis->CtlType, UINT(ODT_LISTVIEW));
            EXPECT_EQ(dis->rcItem.bottom - dis->rcItem.top, 24);
            EXPECT_EQ(dis->itemData, ULONG_PTR(100 + dis->itemID));
            drawn.push_back(dis->itemID);
            *handled = true;
            return TRUE;
        }
        return 0;
    };
    Make(LVS_OWNERDRAWFIXED);
    // Make pumps messages and may already have painted the rows; only the forced repaint below is
    // to be counted.
    drawn.clear();
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));
}

TEST_F(ListViewTest, CheckBoxesToggleByClickAndSpace) {
    Make(0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    EXPECT_FALSE(ListView_GetCheckState(lv, 0));
    const RECT row = ItemRect(0);
    // Eight pixels in is on the check box at the left end of the row.
    Click(lv, 8, (row.top + row.bottom) / 2);
    EXPECT_TRUE(ListView_GetCheckState(lv, 0));
    EXPECT_EQ(Selected(), -1); // the check box click does not select
    // State images are numbered from 1, unchecked being 1 and checked 2, and the number sits in
    // bits 12 and up of the state. The expected change is therefore "0 4096->8192".
    const std::string on =
        std::to_string(INDEXTOSTATEIMAGEMASK(1)) + "->" + std::to_string(INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(changes, std::vector<std::string>{"0 " + on});
    // This click on the address column selects the row without touching the box, so that Space has
    // a focused item to toggle.
    Click(lv, 150, (row.top + row.bottom) / 2);
    Key(VK_SPACE);
    EXPECT_FALSE(ListView_GetCheckState(lv, 0));
}

TEST_F(ListViewTest, LabelEditAcceptAndCancel) {
    Make(LVS_EDITLABELS);
    // One way of ending the edit: the key pressed, the parent's reply to LVN_ENDLABELEDIT, the
    // label expected afterwards, and whether the notification carries the new text.
    struct Case {
        UINT key;
        LRESULT answer;
        const char* expected;
        bool gotText;
    };
    const Case cases[] = {
        {VK_RETURN, TRUE, "Lobby", true},
        {VK_RETURN, FALSE, "Gate", true}, // the parent refuses the new text
        {VK_ESCAPE, TRUE, "Gate", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> edits;
        // The begin notification gets 0, which lets the edit go ahead. The end notification must
        // set handled, or ParentProc would return its own 0 and the new text would be refused in
        // every case.
        answer = [&](NMHDR* nm, bool* handled) -> LRESULT {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(nm);
            if (nm->code == LVN_BEGINLABELEDIT) {
                edits.push_back(std::string("begin ") + info->item.pszText);
            } else if (nm->code == LVN_ENDLABELEDIT) {
                // A cancelled edit is reported with a null text pointer, so it is tested before
                // the string is built.
                edits.push_back(info->item.pszText != nullptr ? std::string("end ") + info->item.pszText
                                                              : "end null");
                *handled = true;
                return c.answer;
            }
            return 0;
        };
        HWND edit = reinterpret_cast<HWND>(SendMessage(lv, LVM_EDITLABEL, 0, 0));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(GetFocus(), edit);
        // Selects the old label, so that the typed text replaces it instead of being added to it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        gui::InjectText("Lobby");
        Pump();
        Key(c.key);
        // The edit control lives only as long as the edit; either key destroys it.
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_EQ(ItemText(0, 0), c.expected);
        EXPECT_EQ(edits, (std::vector<std::string>{"begin Gate", c.gotText ? "end Lobby" : "end null"}));
        SetWindowText(lv, "");
        // Puts the first label back, so the next case starts from "Gate" again.
        LVITEM reset{};
        reset.pszText = const_cast<char*>("Gate");
        SendMessage(lv, LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&reset));
    }
}

TEST_F(ListViewTest, SortFindScrollAndColumns) {
    Make();
    // The callback compares the lParam values of two rows, not their indices. With b - a the order
    // is descending: 102, 101, 100, which is Yard, Hall, Gate. The plus sign turns the lambda into
    // a plain function pointer that can be cast.
    SendMessage(lv, LVM_SORTITEMS, 0,
                reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int { return int(b - a); }));
    EXPECT_EQ(ItemText(0, 0), "Yard");
    EXPECT_EQ(ItemText(0, 2), "8002"); // sub-items move with their item
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = 100;
    // The value 100 belongs to Gate, now the last of the three rows, so it is found at index 2.
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)), 2);
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = "ha";
    // A partial search matches the start of a label without regard to case, so "ha" finds Hall at
    // index 1. Without the partial flag, below, the whole label must match.
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)), 1);
    find.flags = LVFI_STRING;
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)), -1);
    for (int i = 0; i < 40; ++i) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        // An index past the end appends the row, so the loop adds 40 rows after the first three,
        // 43 in all.
        item.iItem = 1000;
        item.pszText = const_cast<char*>("more");
        SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    const int perPage = int(SendMessage(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    SendMessage(lv, LVM_ENSUREVISIBLE, 30, FALSE);
    // The list scrolls down just far enough for row 30 to be the last full row. With 10 rows per
    // page the top would be 21, showing 21 to 30.
    EXPECT_EQ(SendMessage(lv, LVM_GETTOPINDEX, 0, 0), 30 - perPage + 1);
    const int rowHeight = ItemRect(1).top - ItemRect(0).top;
    // In report view the distance is in pixels and a negative one scrolls back. Three rows up
    // turns a top of 21 into 18, which is 30 - 10 - 2.
    SendMessage(lv, LVM_SCROLL, 0, -3 * rowHeight);
    EXPECT_EQ(SendMessage(lv, LVM_GETTOPINDEX, 0, 0), 30 - perPage - 2);
    HWND header = ListView_GetHeader(lv);
    EXPECT_EQ(Header_GetItemCount(header), 3);
    RECT r{};
    SendMessage(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 90);
    EXPECT_EQ(r.right, 180);
    for (int column = 0; column < 3; ++column) { // an item's order is its position
        HDITEM item{};
        item.mask = HDI_ORDER;
        // Starts at a value that is no valid position, so an order the header did not fill in
        // would fail the check.
        item.iOrder = -1;
        ASSERT_TRUE(SendMessage(header, HDM_GETITEM, column, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(item.iOrder, column);
    }
}

TEST_F(ListViewTest, HeaderClicksAndDividerDrag) {
    Make();
    HWND header = ListView_GetHeader(lv);
    int column = -1;
    std::vector<UINT> headerCodes;
    // Column clicks come from the list view, other header events from the header's own handle.
    // Both pass through here, and handled stays false, so they are logged too.
    answer = [&](NMHDR* nm, bool*) -> LRESULT {
        if (nm->code == LVN_COLUMNCLICK) {
            column = reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem;
        }
        if (nm->hwndFrom == header && nm->code != NM_CUSTOMDRAW) {
            headerCodes.push_back(nm->code);
        }
        return 0;
    };
    // x = 130 falls into the second column, which covers 90 to 180.
    Click(header, 130, 5);
    EXPECT_EQ(column, 1);
    // Drops the codes caused by the click, so that only those of the drag are compared.
    headerCodes.clear();
    // Drag the divider after the first column 30 pixels to the right.
    POINT from{90, 5};
    ClientToScreen(header, &from);
    gui::InjectMouseMove(from.x, from.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    // A single move of 30 pixels, so HDN_TRACK is expected exactly once.
    gui::InjectMouseMove(from.x + 30, from.y);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    // The width was 90 and the divider moved by 30. The header is asked as well at the end, since
    // the two must agree.
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 0, 0), 120);
    // The new width is applied between the last tracking step and the end of the drag, with the
    // usual pair of changing and changed.
    EXPECT_EQ(headerCodes, (std::vector<UINT>{HDN_BEGINTRACK, HDN_TRACK, HDN_ITEMCHANGING, HDN_ITEMCHANGED,
                                              HDN_ENDTRACK}));
    HDITEM item{};
    item.mask = HDI_WIDTH;
    SendMessage(header, HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.cxy, 120);
}

TEST_F(ListViewTest, DragStartsInsteadOfClick) {
    Make();
    const RECT row = ItemRect(0);
    POINT from{40, (row.top + row.bottom) / 2};
    ClientToScreen(lv, &from);
    // No item has this index, so a later 0 shows that the drag was reported and named the first
    // row.
    int dragged = -1;
    answer = [&](NMHDR* nm, bool*) -> LRESULT {
        if (nm->code == LVN_BEGINDRAG) {
            dragged = reinterpret_cast<NMLISTVIEW*>(nm)->iItem;
        }
        return 0;
    };
    gui::InjectMouseMove(from.x, from.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    // The pointer moves well past the system's drag distance while the button is down, which turns
    // the press into a drag.
    gui::InjectMouseMove(from.x + 20, from.y + 30);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(dragged, 0);
    // A press that became a drag must not count as a click when the button is released.
    EXPECT_EQ(std::count(log.begin(), log.end(), Note(NM_CLICK)), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), Note(LVN_BEGINDRAG)), 1);
}

TEST_F(ListViewTest, KeyDownIsReportedFirst) {
    Make();
    SetFocus(lv);
    Pump();
    // The focus change sends its own notifications; they are removed so that the first entry
    // belongs to the key.
    log.clear();
    Key(VK_DOWN);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), Note(LVN_KEYDOWN));
    // No row had the focus before, so Down lands on the first row instead of moving past it.
    EXPECT_EQ(Selected(), 0);
}

// The list, small-icon and icon views lay the items on a grid: the list view fills columns from the
// top down, the icon views fill rows from left to right. Hit tests, arrow keys, scrolling into view
// and the selected label's highlight follow the grid.
TEST_F(ListViewTest, GridViewsLayOutHitTestMoveAndDraw) {
    // One view to run through the shared checks. The columns flag decides which coordinate stays
    // constant along a line and which arrow keys move across lines.
    struct Case {
        const char* name;
        DWORD view;
        bool columns; // items fill columns (list view) rather than rows
    } cases[] = {{"list", LVS_LIST, true}, {"small icon", LVS_SMALLICON, false}, {"icon", LVS_ICON, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round creates its own list without Make and stores it in the member, because
        // ItemRect reads that handle.
        lv = Child(WC_LISTVIEW, "", c.view | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 10, 10, 300, 200, kId);
        for (int i = 0; i < 60; ++i) {
            const std::string text = "item " + std::to_string(i);
            LVITEM item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = const_cast<char*>(text.c_str());
            SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
        Pump();
        RECT client;
        GetClientRect(lv, &client);
        // Items in a line: down the list view's first column, across the icon views' first row.
        int perLine = 1;
        const RECT first = ItemRect(0);
        // Walks on from item 0 until an item leaves its line: a new left edge in the list view, a
        // new top in the icon views. The limit of 60 keeps the index within the items.
        while (perLine < 60) {
            const RECT r = ItemRect(perLine);
            if (c.columns ? r.left != first.left : r.top != first.top)
                break;
            ++perLine;
        }
        // The checks below take item 1 to be the neighbour of item 0 in the same line, which needs
        // at least two items per line.
        ASSERT_GT(perLine, 1);
        const RECT next = ItemRect(1);
        const RECT nextLine = ItemRect(perLine);
        if (c.columns) {
            // Neighbours touch without a gap, the next column starts where the first ends and at
            // the same height, and the last item of a column still fits into the window.
            EXPECT_EQ(next.top, first.bottom);
            EXPECT_EQ(nextLine.left, first.right);
            EXPECT_EQ(nextLine.top, first.top);
            EXPECT_LE(ItemRect(perLine - 1).bottom, client.bottom);
        } else {
            // The same rules turned by 90 degrees: items follow each other to the right and each
            // new row starts at the bottom of the previous one.
            EXPECT_EQ(next.left, first.right);
            EXPECT_EQ(nextLine.top, first.bottom);
            EXPECT_LE(ItemRect(perLine - 1).right, client.right);
        }
        // Hit tests on the labels and icons of a few items, and between the lines of a column.
        for (int i : {0, 1, perLine, perLine + 1}) {
            // Each part is hit in its middle, and the flags must tell the label from the icon as
            // well as name the item.
            for (int code : {LVIR_LABEL, LVIR_ICON}) {
                const RECT part = ItemRect(i, code);
                if (part.right <= part.left)
                    continue; // the list views draw no icon without images
                LVHITTESTINFO hit{};
                hit.pt = POINT{(part.left + part.right) / 2, (part.top + part.bottom) / 2};
                EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), i);
                EXPECT_EQ(hit.flags, UINT(code == LVIR_LABEL ? LVHT_ONITEMLABEL : LVHT_ONITEMICON));
            }
        }
        // A click selects; the arrows move along the grid.
        const RECT label = ItemRect(1, LVIR_LABEL);
        Click(lv, label.left + 3, (label.top + label.bottom) / 2);
        EXPECT_EQ(int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), 1);
        // This key crosses to the next line, so the index grows by a whole line. With 10 items per
        // line the selection goes from 1 to 11, and the next key moves along the line to 12.
        Key(c.columns ? VK_RIGHT : VK_DOWN);
        EXPECT_EQ(int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), 1 + perLine);
        Key(c.columns ? VK_DOWN : VK_RIGHT);
        EXPECT_EQ(int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), 2 + perLine);
        Key(VK_LEFT);
        // Left crosses lines in the list view but moves along the row in the icon views. From 12,
        // with 10 per line, it leads to 2 in the first case and to 11 in the second.
        EXPECT_EQ(int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)),
                  c.columns ? 2 : 1 + perLine);
        // The selected label is highlighted, another is not.
        UpdateWindow(lv);
        const int selected = int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        // Counts the pixels of a label that have exactly the system's highlight colour. The
        // selected label needs only a fair number of them, because its text covers some, while an
        // unselected one must have none.
        auto highlighted = [&](int i) {
            const RECT r = ItemRect(i, LVIR_LABEL);
            HDC dc = GetDC(lv);
            int count = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    count += GetPixel(dc, x, y) == GetSysColor(COLOR_HIGHLIGHT);
            ReleaseDC(lv, dc);
            return count;
        };
        EXPECT_GT(highlighted(selected), 20);
        EXPECT_EQ(highlighted(0), 0);
        // The last item scrolled into view: the first shown starts a line and the last is inside.
        Key(VK_END);
        const int top = int(SendMessage(lv, LVM_GETTOPINDEX, 0, 0));
        EXPECT_GT(top, 0);
        // Scrolling goes by whole lines, so the first visible index is a multiple of the items per
        // line.
        EXPECT_EQ(top % perLine, 0);
        const RECT last = ItemRect(59);
        // The list view scrolls sideways and the icon views scroll down, so the far and near edges
        // are checked on that axis only.
        EXPECT_LE(c.columns ? last.right : last.bottom, c.columns ? client.right : client.bottom);
        EXPECT_GE(c.columns ? last.left : last.top, 0);
        LVHITTESTINFO hit{};
        const RECT lastLabel = ItemRect(59, LVIR_LABEL);
        hit.pt = POINT{(lastLabel.left + lastLabel.right) / 2, (lastLabel.top + lastLabel.bottom) / 2};
        EXPECT_EQ(SendMessage(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 59);
        // Removed before the next round, which puts its list at the same place with the same id.
        DestroyWindow(lv);
        Pump();
    }
}

} // namespace

namespace {

// A list moved into another window (as a scroll frame wraps it) still notifies the window it was
// created in, as the system's list view does.
TEST_F(ListViewTest, NotificationsGoToTheCreatingParentAfterSetParent) {
    Make();
    // A plain static control acts as the new parent. It keeps no log, so entries found later can
    // only have come through ParentProc.
    HWND wrapper = CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE, 5, 5, 320, 220, parent, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(wrapper, nullptr);
    SetParent(lv, wrapper);
    // Cleared after the move, so the entries checked below come from the double click alone.
    log.clear();
    const RECT row = ItemRect(1);
    // The row rectangle is in the list's own client coordinates, and Click converts them when it
    // runs, so the new position needs no correction.
    Click(lv, 50, (row.top + row.bottom) / 2, true);
    // The first press and release give NM_CLICK and the second press gives NM_DBLCLK. Both must
    // reach the original parent, and other entries around them are allowed.
    EXPECT_NE(std::find(log.begin(), log.end(), Note(NM_DBLCLK)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), Note(NM_CLICK)), log.end());
}

} // namespace
