// The check-box tree's propagation as a table of clicks, the space bar, the hover list's lit icon
// and the sortable object list.
#include "ui/trees.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavo::test::Pump;

class CPage : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> toggles;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TREE_CHECK_TOGGLED)
            toggles.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A(box) { B(box) { B1, B2, B3 }, C(no box) { C1, C2 }, D(box) }, all boxes unchecked; item data
// is the item's index in the order above.
class TreeOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        CNotifyTreeCtrl::SetLiveViewPage(page.m_hWnd);
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT,
                                CRect(0, 0, 300, 300), &page, 3));
        checks.Create(IDB_TREE_CHECKS, 16, 0, kSkinKey);
        tree.SetImageList(&checks, TVSIL_STATE);
        const char* names[] = {"A", "B", "B1", "B2", "B3", "C", "C1", "C2", "D"};
        const int parents[] = {-1, 0, 1, 1, 1, 0, 5, 5, 0};
        for (int i = 0; i < 9; ++i) {
            items[i] = tree.InsertItem(names[i], parents[i] < 0 ? TVI_ROOT : items[parents[i]]);
            tree.SetItemData(items[i], DWORD_PTR(i));
            if (i != 5)
                tree.SetItemState(items[i], INDEXTOSTATEIMAGEMASK(TREE_UNCHECKED), TVIS_STATEIMAGEMASK, 0);
        }
        for (int i : {0, 1, 5})
            tree.Expand(items[i], TVE_EXPAND);
        Pump();
    }
    void TearDown() override {
        CNotifyTreeCtrl::SetLiveViewPage(nullptr);
        page.DestroyWindow();
        Pump();
    }
    void ClickBox(int i) {
        CRect r;
        tree.GetItemRect(items[i], &r, TRUE);
        CPoint box(-1, r.CenterPoint().y); // on the state image, left of the label
        for (int x = 0; x < r.left && box.x < 0; ++x) {
            UINT flags = 0;
            if (tree.HitTest(CPoint(x, box.y), &flags) == items[i] && (flags & TVHT_ONITEMSTATEICON))
                box.x = x + 2;
        }
        ASSERT_GE(box.x, 0);
        tree.ClientToScreen(&box);
        gui::InjectMouseMove(box.x, box.y);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    }
    std::string States() {
        std::string s;
        for (HTREEITEM item : items)
            s += char('0' + tree.GetCheckValue(item));
        return s;
    }

    CPage page;
    CNotifyTreeCtrl tree;
    CImageList checks;
    HTREEITEM items[9] = {};
};

TEST_F(TreeOnDesktop, ChecksPropagateToChildrenAndParents) {
    //                              A B B1B2B3C C1C2D
    struct Step {
        int click;
        const char* after;
    } steps[] = {
        {1, "233330111"}, // B and its children; A partly (D disagrees, C has no box)
        {8, "333330113"}, // D too: every sibling with a box agrees, A checked
        {3, "223130113"}, // B2 off: B and A partly
        {1, "333330113"}, // a partly checked item becomes checked with its children
        {6, "233330313"}, // C1 under the box-less C: C2 disagrees, ancestors with a box partly
        {7, "333330333"}, // C2: C1 agrees; past the box-less C, B and D agree: A checked
        {0, "111110111"}, // A off: everything below, past the box-less C
    };
    for (const Step& s : steps) {
        ClickBox(s.click);
        EXPECT_EQ(States(), s.after) << "after clicking " << s.click;
    }
    ASSERT_EQ(page.toggles.size(), 7u);
    EXPECT_EQ(page.toggles[0], std::make_pair(WPARAM(1), LPARAM(3)));
    EXPECT_EQ(page.toggles[2], std::make_pair(WPARAM(3), LPARAM(1)));
    EXPECT_EQ(tree.GetSelectedItem(), items[0]);
}

TEST_F(TreeOnDesktop, SpaceTogglesTheSelectedBoxWithoutReporting) {
    tree.SetFocus();
    tree.SelectItem(items[8], TVGN_CARET);
    gui::InjectKey(VK_SPACE, true);
    gui::InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_EQ(States(), "211110113");
    tree.SelectItem(items[5], TVGN_CARET); // no box: nothing happens
    gui::InjectKey(VK_SPACE, true);
    gui::InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_EQ(States(), "211110113");
    EXPECT_TRUE(page.toggles.empty());
    tree.SetNotifyFlag(FALSE);
    ClickBox(2);
    EXPECT_TRUE(page.toggles.empty());
}

TEST(HoverList, TheColumnTwoIconLightsUnderTheMouse) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr));
    CHoverList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 200), &parent, 4));
    list.SetExtendedStyle(LVS_EX_SUBITEMIMAGES);
    CImageList icons;
    icons.Create(IDB_LIST_ICONS, 16, 0, kSkinKey);
    list.SetImageList(&icons, LVSIL_SMALL);
    for (int c = 0; c < 3; ++c)
        list.InsertColumn(c, "c", LVCFMT_LEFT, 100);
    for (int r = 0; r < 3; ++r) {
        list.InsertItem(r, "rule");
        LVITEM item{};
        item.mask = LVIF_IMAGE | LVIF_TEXT;
        item.iItem = r;
        item.iSubItem = 2;
        item.iImage = 5;
        item.pszText = const_cast<LPSTR>("on");
        list.SetItem(&item);
    }
    auto moveTo = [&](int row, int column, UINT area) {
        CRect r;
        list.GetSubItemRect(row, column, area, r);
        list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 4, r.CenterPoint().y));
    };
    moveTo(1, 2, LVIR_ICON);
    EXPECT_EQ(list.CellImage(1, 2), 6);
    EXPECT_TRUE(CHoverList::Hover().lit);
    moveTo(1, 1, LVIR_LABEL); // same row, another column
    EXPECT_EQ(list.CellImage(1, 2), 5);
    moveTo(1, 2, LVIR_ICON);
    moveTo(2, 2, LVIR_ICON); // another row's icon
    EXPECT_EQ(list.CellImage(1, 2), 5);
    EXPECT_EQ(list.CellImage(2, 2), 6);
    list.m_bHoverDisabled = TRUE;
    moveTo(0, 2, LVIR_ICON);
    EXPECT_EQ(list.CellImage(0, 2), 5);
    parent.DestroyWindow();
    Pump();
}

class CNumber : public CObject {
public:
    CNumber(int v, int t) : value(v), tag(t) {}
    int value;
    int tag;
};

int g_compares = 0;
int ByValue(CObject* a, CObject* b) {
    ++g_compares;
    return static_cast<CNumber*>(a)->value - static_cast<CNumber*>(b)->value;
}

TEST(SortObList, SortsStablyByMovingElementsBetweenNodes) {
    struct Case {
        std::vector<int> values;
        int compares; // -1: not checked
    } cases[] = {{{}, 0}, {{1, 2, 3, 4}, 3}, {{3, 1, 2, 1, 3}, -1}, {{5, 4, 3, 2, 1}, -1}};
    for (const Case& c : cases) {
        std::vector<CNumber> numbers;
        numbers.reserve(c.values.size());
        CSortObList list;
        for (size_t i = 0; i < c.values.size(); ++i) {
            numbers.emplace_back(c.values[i], int(i));
            list.AddTail(&numbers.back());
        }
        std::vector<POSITION> nodes;
        for (POSITION p = list.GetHeadPosition(); p; list.GetNext(p))
            nodes.push_back(p);
        g_compares = 0;
        list.Sort(ByValue);
        if (c.compares >= 0)
            EXPECT_EQ(g_compares, c.compares);
        std::vector<POSITION> after;
        for (POSITION p = list.GetHeadPosition(); p; list.GetNext(p))
            after.push_back(p);
        EXPECT_EQ(after, nodes); // the nodes stay, the elements move
        const CNumber* previous = nullptr;
        for (POSITION p = list.GetHeadPosition(); p;) {
            const auto* n = static_cast<CNumber*>(list.GetNext(p));
            if (previous) {
                EXPECT_LE(previous->value, n->value);
                if (previous->value == n->value)
                    EXPECT_LT(previous->tag, n->tag); // equal elements keep their order
            }
            previous = n;
        }
    }
}

} // namespace
