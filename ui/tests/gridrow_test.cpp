// The tree grid's row item and its in-place label editor (Enter, Escape, widening up to the grid's
// edge) on the headless desktop.
#include "ui/gridlabeledit.h"
#include "ui/iteminfo.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

TEST(ItemInfo, NewItemsAndSubItems) {
    CItemInfo item;
    EXPECT_EQ(item.GetItemText(), CString(""));
    EXPECT_EQ(item.GetImage(), -1);
    EXPECT_EQ(item.GetNodeId(), -1);
    EXPECT_EQ(item.GetCheck(), 0);
    EXPECT_EQ(item.GetSubItemCount(), 0);
    int value = 77;
    EXPECT_EQ(item.GetSubItem(0, value), CString(""));
    EXPECT_EQ(value, 77); // untouched
    // A missing column is reported differently here: GetSubItem leaves the caller's value alone,
    // while GetColumnValue returns false and sets it to 0.
    EXPECT_FALSE(item.GetColumnValue(2, value));
    EXPECT_EQ(value, 0);

    item.AddSubItemText("first", 15);
    CSubItem fourth;
    fourth.m_text = "fourth";
    fourth.m_value = 9;
    // Writing past the end grows the list. With one sub-item present, index 3 makes the count 4,
    // and the gap at 1 and 2 is filled with empty text and the value -1.
    item.SetSubItem(3, fourth);
    ASSERT_EQ(item.GetSubItemCount(), 4);
    struct Case {
        int index;
        const char* text;
        int value;
    } cases[] = {{0, "first", 15}, {1, "", -1}, {2, "", -1}, {3, "fourth", 9}};
    for (const Case& c : cases) {
        // Reset before each lookup so that a value left from the previous case cannot pass for a
        // result.
        value = 1234;
        EXPECT_EQ(item.GetSubItem(c.index, value), CString(c.text)) << c.index;
        EXPECT_EQ(value, c.value) << c.index;
    }
    item.SetSubItemText(1, "second", -1);
    EXPECT_EQ(item.GetSubItem(1, value), CString("second"));
    EXPECT_THROW(item.SetSubItem(-1, fourth), std::invalid_argument);
    // Index 4 equals the count. SetSubItemText changes only sub-items that exist, unlike
    // SetSubItem, which grew the list above; after either exception the count is still 4.
    EXPECT_THROW(item.SetSubItemText(4, "x", 0), std::invalid_argument);
    EXPECT_EQ(item.GetSubItemCount(), 4);

    item.SetItemText("Camera 1", 2);
    EXPECT_EQ(item.GetImage(), 2);
    item.SetItemText("Camera 01", -1); // after an in-place edit: the image goes
    EXPECT_EQ(item.GetItemText(), CString("Camera 01"));
    EXPECT_EQ(item.GetImage(), -1);
}

using tavo::test::mfc::Pump;

// The grid's parent: keeps the last end-of-label-edit notification.
class CGridOwner : public CWnd {
public:
    int notifications = 0;
    WPARAM gridId = 0;
    UINT_PTR editorId = 0;
    int row = -1, column = -1;
    // No value means the notification carried a null text, which is how a cancelled edit is told
    // apart from one that ended with an empty string.
    std::optional<std::string> text;

protected:
    // Handles only the end of a label edit and leaves other notices to CWnd. The text is copied
    // into a string, so it can be checked after the notification has returned.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
        if (info->hdr.code != LVN_ENDLABELEDIT)
            return CWnd::OnNotify(wParam, lParam, result);
        ++notifications;
        gridId = wParam;
        editorId = info->hdr.idFrom;
        row = info->item.iItem;
        column = info->item.iSubItem;
        text.reset();
        if (info->item.pszText)
            text = std::string(info->item.pszText);
        return TRUE;
    }
};

class GridEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr));
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &owner, 12));
    }
    void TearDown() override {
        owner.DestroyWindow();
        Pump();
    }
    HWND Open(const char* text) {
        // Row 4 and column 2 exist only as numbers given to the editor, since the grid holds no
        // rows. They come back in the notification, where the test reads them as 42.
        auto* edit = new CGridLabelEdit(4, 2, text);
        // The editor starts 50 pixels wide at x 150 in a grid 300 wide, which leaves at most 150
        // pixels up to the grid's right edge.
        edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(150, 40, 200, 60), &grid,
                     IDC_GRID_LABEL_EDIT);
        Pump();
        // The handle can still be tested with IsWindow after the editor has closed.
        return edit->m_hWnd;
    }
    void Key(UINT vk) {
        gui::InjectKey(vk, true);
        gui::InjectKey(vk, false);
        Pump();
    }
    CGridOwner owner;
    CListCtrl grid;
};

TEST_F(GridEdit, EnterReportsTheTextAndTheEditorGoes) {
    HWND edit = Open("Gate");
    EXPECT_EQ(::GetFocus(), edit);
    DWORD start = 0, end = 0;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u); // caret at the start, nothing selected
    EXPECT_EQ(end, 0u);
    Key(VK_RETURN);
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_EQ(owner.notifications, 1);
    EXPECT_EQ(owner.gridId, WPARAM(12));
    EXPECT_EQ(owner.editorId, UINT_PTR(IDC_GRID_LABEL_EDIT));
    EXPECT_EQ(owner.row * 10 + owner.column, 42);
    ASSERT_TRUE(owner.text.has_value());
    EXPECT_EQ(*owner.text, "Gate"); // unchanged text
}

TEST_F(GridEdit, EscapeReportsNoText) {
    HWND edit = Open("Gate");
    // Changes the text first, so the missing text in the notification comes from Escape and not
    // from an unchanged label.
    gui::InjectText("North ");
    Pump();
    Key(VK_ESCAPE);
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_EQ(owner.notifications, 1);
    EXPECT_FALSE(owner.text.has_value());
}

TEST_F(GridEdit, TypingWidensUpToTheGridsEdge) {
    HWND edit = Open("");
    gui::InjectText("ab");
    Pump();
    CRect r;
    ::GetWindowRect(edit, &r);
    EXPECT_EQ(r.Width(), 50); // still fits
    gui::InjectText("cdefghijk");
    Pump();
    ::GetWindowRect(edit, &r);
    EXPECT_GT(r.Width(), 50);
    // Still short of the 150 pixels available, so the width follows the text here and is not yet
    // held by the edge.
    EXPECT_LT(r.Width(), 150);
    gui::InjectText("lmnopqrstuvwxyz0123456789abcdefghijklmnop");
    Pump();
    ::GetWindowRect(edit, &r);
    CRect client;
    grid.GetClientRect(&client);
    // GetWindowRect gives screen coordinates, so the client rectangle is converted before the
    // right edges are compared.
    grid.ClientToScreen(&client);
    EXPECT_EQ(r.right, client.right); // never beyond
    Key(VK_RETURN);
    ASSERT_TRUE(owner.text.has_value());
    // 2 + 9 + 41 characters were typed: reaching the edge stops the widening but not the input.
    EXPECT_EQ(owner.text->size(), 52u);
}

} // namespace
namespace {
TEST_F(GridEdit, ChineseTextWidensToo) {
    HWND edit = Open("");
    gui::InjectText("北侧主入口通道一号门岗");
    Pump();
    CRect r;
    ::GetWindowRect(edit, &r);
    // Eleven wide characters must more than double the initial 50 pixels.
    EXPECT_GT(r.Width(), 100);
}
} // namespace
