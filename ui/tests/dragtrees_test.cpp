// The alarm list's row colours, the drag tree's delay and drop message with synthetic input on the
// message clock, and the OLE drag tree's text.
#include "ui/dragtrees.h"

#include "oledrag_helpers.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavo::test::Pump;

// Keeps the drop messages in arrival order, wParam first and lParam second, so that a test can
// check how many drops were posted as well as what each one carried. The message still goes on to
// CWnd, so default handling is unchanged.
class CParent : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> drops;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAGTREE_DROPPED)
            drops.emplace_back(wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(RedList, StripesTheRowsAndReddensFlaggedOnes) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CRedListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 5));
    list.InsertColumn(0, "Alarm", LVCFMT_LEFT, 200);
    // One value per row: the value decides the text colour and the row index decides the stripe.
    // Cast to DWORD_PTR, -5 becomes a huge unsigned number, so it stays plain only if the list
    // reads the item data as signed.
    const int data[] = {0, 1, -5, 7};
    for (int r = 0; r < 4; ++r) {
        list.InsertItem(r, "alarm");
        list.SetItemData(r, DWORD_PTR(data[r]));
    }
    // The custom draw notice is built by hand and sent to the parent, the way a list view reports
    // to its owner. The prepaint answer CDRF_NOTIFYITEMDRAW matters because a real control sends
    // the item stages only when it gets it.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = list.m_hWnd;
    draw.nmcd.hdr.idFrom = 5;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&draw)),
              LRESULT(CDRF_NOTIFYITEMDRAW));
    const struct {
        COLORREF back, text;
    } expected[] = {{kRedListEven, kRedListPlain},
                    {kRedListOdd, kRedListFlagged},
                    {kRedListEven, kRedListPlain}, // a negative value is not a flag
                    {kRedListOdd, kRedListFlagged}};
    // One structure serves all four rows. Neighbouring rows expect different constants for both
    // colours, so a colour left over from the row before would be noticed.
    for (int r = 0; r < 4; ++r) {
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = DWORD_PTR(r);
        EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&draw)), LRESULT(CDRF_DODEFAULT));
        EXPECT_EQ(draw.clrTextBk, expected[r].back) << r;
        EXPECT_EQ(draw.clrText, expected[r].text) << r;
    }
    parent.DestroyWindow();
}

class DragTreeOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &parent, 6));
        for (int i = 0; i < 3; ++i) {
            items[i] = tree.InsertItem(i == 0 ? "Normal" : i == 1 ? "Motion" : "Alarm");
            tree.SetItemData(items[i], DWORD_PTR(100 + i));
        }
        Pump();
    }
    void TearDown() override {
        parent.DestroyWindow();
        Pump();
    }
    // Press on item i, move away after `delay` ms of the message clock, release over the tree.
    void Drag(int i, DWORD delay) {
        CRect r;
        tree.GetItemRect(items[i], &r, TRUE);
        CPoint p = r.CenterPoint();
        tree.ClientToScreen(&p);
        // Later times are offsets from this press: the first move comes at `delay`, the second at
        // `delay` + 10 and the release at `delay` + 20.
        clock += 1000;
        gui::InjectMouseMove(p.x, p.y, clock);
        gui::InjectMouseButton(gui::MouseButton::Left, true, clock);
        Pump();
        gui::InjectMouseMove(p.x + 10, p.y + 30, clock + delay);
        Pump();
        // Read while the button is still down, because the release ends the drag and IsDragging
        // would then be false in either case.
        dragging = tree.IsDragging();
        gui::InjectMouseMove(p.x + 12, p.y + 40, clock + delay + 10);
        gui::InjectMouseButton(gui::MouseButton::Left, false, clock + delay + 20);
        Pump();
    }
    DWORD clock = GetTickCount();
    CParent parent;
    CDragTreeCtrl tree;
    HTREEITEM items[3] = {};
    bool dragging = false;
};

TEST_F(DragTreeOnDesktop, ADragTooSoonAfterThePressIsRefused) {
    // One millisecond below the limit. The next test uses exactly kMinDragDelay and succeeds, so
    // the limit itself counts as long enough.
    Drag(1, CDragTreeCtrl::kMinDragDelay - 1);
    EXPECT_FALSE(dragging);
    EXPECT_TRUE(parent.drops.empty());
}

TEST_F(DragTreeOnDesktop, ADropPostsTheItemsDataEvenOverTheTreeItself) {
    Drag(1, CDragTreeCtrl::kMinDragDelay);
    EXPECT_TRUE(dragging);
    EXPECT_FALSE(tree.IsDragging());
    ASSERT_EQ(parent.drops.size(), 1u);
    // The item at index 1 was given 100 + 1 as its data, hence 101.
    EXPECT_EQ(parent.drops[0], std::make_pair(WPARAM(101), LPARAM(0)));
    EXPECT_EQ(tree.GetSelectedItem(), items[1]);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(OleDragTree, DragsTheItemDataAsText) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
    CTreeCtrlEx tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &parent, 7));
    HTREEITEM item = tree.InsertItem("Gate");
    tree.SetItemData(item, 17);
    CRect r;
    tree.GetItemRect(item, &r, TRUE);
    CPoint p = r.CenterPoint();
    tree.ClientToScreen(&p);
    // The drag starts from a screen point, so the item's centre was converted from tree
    // coordinates first. The dragged text is the item data 17 in decimal, not the label "Gate".
    EXPECT_EQ(oledrag::DragOut(p), "17");
    parent.DestroyWindow();
}

} // namespace
