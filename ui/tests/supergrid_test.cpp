// The tree grid's model driven by synthetic clicks on the plus/minus boxes: collapsing removes
// every descendant row, expanding again shows the direct children only; the rows and the nodes'
// stored rows agree after every step. Also the shortening of texts, select-lock and deletion.
#include "ui/supergrid.h"

#include "oledrag_helpers.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavo::test::Pump;

CItemInfo* Item(const char* text, int data = -1) {
    auto* info = new CItemInfo;
    info->SetItemText(text, -1);
    info->AddSubItemText(CString(text) + "-1", -1);
    info->SetNodeId(data);
    return info;
}

// R { A { A1 { A1a }, A2 }, B }: A and A1 start collapsed (their children were added hidden).
class GridOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr));
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 1567));
        ASSERT_TRUE(grid.GetStyle() & LVS_OWNERDRAWFIXED);
        grid.SubclassHeader();
        grid.InsertColumn(0, "Name", LVCFMT_LEFT, 180);
        grid.InsertColumn(1, "Info", LVCFMT_RIGHT, 120);
        ASSERT_TRUE(grid.SetRootNode(Item("R")));
        root = grid.GetRootNode();
        a = grid.InsertNode(root, Item("A", 7), TRUE);
        b = grid.InsertNode(root, Item("B"), TRUE);
        a1 = grid.InsertNode(a, Item("A1"));
        grid.InsertNode(a, Item("A2"));
        grid.InsertNode(a1, Item("A1a"));
        Pump();
    }
    void TearDown() override {
        host.DestroyWindow();
        Pump();
    }
    std::string Rows() {
        std::string rows;
        for (int r = 0; r < grid.GetItemCount(); ++r) {
            CTreeNode* node = grid.GetNodeAt(r);
            EXPECT_EQ(grid.GetNodeRow(node), r) << "stored row of " << grid.GetItemText(r, 0).GetString();
            EXPECT_EQ(grid.NodeToIndex(node), r);
            rows += std::string(rows.empty() ? "" : " ") + grid.GetItemText(r, 0).GetString();
            if (grid.NodeHasChildren(node))
                rows += grid.IsCollapsed(node) ? "+" : "-";
        }
        return rows;
    }
    // Clicks a second apart on the message clock, so that two on one spot are no double click.
    void ClickAt(CPoint p) {
        grid.ClientToScreen(&p);
        clock += 1000;
        gui::InjectMouseMove(p.x, p.y, clock);
        gui::InjectMouseButton(gui::MouseButton::Left, true, clock);
        gui::InjectMouseButton(gui::MouseButton::Left, false, clock);
        Pump();
    }
    void ClickBox(CTreeNode* node) {
        CRect bounds;
        grid.GetItemRect(grid.GetNodeRow(node), &bounds, LVIR_BOUNDS);
        ClickAt(grid.BoxRect(node->m_nIndent, bounds, bounds.left).CenterPoint());
    }
    void ClickLabel(int row) {
        CRect label;
        grid.GetItemRect(row, &label, LVIR_LABEL);
        ClickAt(label.CenterPoint());
    }
    DWORD clock = GetTickCount();
    CWnd host;
    CSuperGridCtrl grid;
    CTreeNode *root = nullptr, *a = nullptr, *b = nullptr, *a1 = nullptr;
};

TEST_F(GridOnDesktop, CollapseRemovesEveryDescendantAndExpandShowsTheDirectChildren) {
    EXPECT_EQ(Rows(), "R- A+ B");
    struct {
        CTreeNode* const* node;
        const char* rows;
    } steps[] = {
        {&a, "R- A- A1+ A2 B"}, {&a1, "R- A- A1- A1a A2 B"}, {&a, "R- A+ B"}, // the grandchild's row goes too
        {&a, "R- A- A1+ A2 B"}, // A1 was collapsed with it: direct children only
        {&root, "R+"},          {&root, "R- A+ B"},
    };
    for (const auto& s : steps) {
        ClickBox(*s.node);
        EXPECT_EQ(Rows(), s.rows);
    }
    EXPECT_EQ(grid.GetTopIndex(), 0);
}

TEST_F(GridOnDesktop, ClicksSelectUnlessLockedAndNothingHappensBelowTheRows) {
    ClickLabel(2);
    EXPECT_EQ(grid.GetSelectedRow(), 2);
    ClickAt(CPoint(60, 230)); // below the last row: the selection stays
    EXPECT_EQ(grid.GetSelectedRow(), 2);
    a->m_lpNodeInfo->SetFlag(1);
    ClickLabel(1);
    EXPECT_EQ(grid.GetSelectedRow(), 2);
}

TEST_F(GridOnDesktop, BuildingQueriesAndDeleting) {
    EXPECT_FALSE(grid.DeleteNode(root));
    EXPECT_EQ(grid.GetChildCount(a), 2);
    EXPECT_EQ(grid.GetNextNode(b), b); // the last node of the walk
    EXPECT_EQ(grid.GetNextNode(a), a1);
    EXPECT_EQ(grid.GetNextNode(a, TRUE, TRUE), b);
    EXPECT_EQ(grid.GetPrevNode(b)->m_lpNodeInfo->GetItemText(), "A2");
    EXPECT_EQ(grid.GetPrevNode(root), root);

    // A node added shown under a collapsed parent waits for the expansion instead of taking a row.
    grid.InsertNode(a1, Item("A1b"), TRUE);
    EXPECT_EQ(Rows(), "R- A+ B");

    EXPECT_EQ(grid.SelectNode(static_cast<CTreeNode*>(a1->m_listChild.GetHead())), 3); // expands the way
    EXPECT_EQ(Rows(), "R- A- A1- A1a A1b A2 B");
    grid.DeleteItemEx(a1, 2); // the node and its descendants' rows
    EXPECT_EQ(Rows(), "R- A- A2 B");
    EXPECT_EQ(grid.GetSelectedRow(), 2);

    grid.InsertNode(root, Item("0"), TRUE);
    grid.SortChildren(root, FALSE);
    EXPECT_EQ(grid.GetFirstChild(root)->m_lpNodeInfo->GetItemText(), "0");

    // An edited cell lands in the row item, also past its sub-items.
    LVITEM edit{};
    edit.iItem = 1;
    edit.iSubItem = 2;
    edit.pszText = const_cast<char*>("x");
    grid.OnUpdateListViewItem(grid.GetNodeAt(1), &edit);
    int value = 0;
    EXPECT_EQ(grid.GetNodeAt(1)->m_lpNodeInfo->GetSubItem(1, value), "x");
}

TEST_F(GridOnDesktop, DraggingARowOffersItsDataValueAsText) {
    CRect label;
    grid.GetItemRect(2, &label, LVIR_LABEL); // B: the default data value
    CPoint from = label.CenterPoint();
    grid.ClientToScreen(&from);
    EXPECT_EQ(oledrag::DragOut(from), "-1");
}

TEST(GridText, ShortensToTheWidthWithDots) {
    auto measure = [](const CString& t) { return t.GetLength() * 6; }; // 6 pixels a byte
    struct {
        const char* text;
        int width, offset;
        const char* shown;
    } cases[] = {
        {"", 10, 4, ""},
        {"Gate", 40, 4, "Gate"},       // 24 + 4 < 40
        {"Gate", 28, 4, "G..."},       // 24 + 4 = 28 does not fit: shortened
        {"Gate 01", 50, 12, "Gat..."}, // prefix + 18 + 12 < 50
        {"Gate", 5, 4, "G..."},        // at least one character stays
        {"\xb4\xf3\xc3\xc5"
         "01",
         40, 12, "\xb4\xf3..."}, // double-byte characters stay whole
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ShortenToWidth(CString(c.text), c.width, c.offset, measure), c.shown) << c.text;
}

} // namespace
