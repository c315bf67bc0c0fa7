#include "controls/shared/ui/stripe_list.h"

#include "platform/gui/user.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StripeList : ::testing::Test {
    void SetUp() override {
        AfxWinInit();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 120, nullptr, nullptr));
        // As from a dialog item: the list exists first and is then subclassed.
        const HWND hwnd =
            ::CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT, 0, 0, 240,
                             120, parent.m_hWnd, reinterpret_cast<HMENU>(201), nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        ASSERT_TRUE(list.SubclassWindow(hwnd));
        list.InsertColumn(0, "Index", LVCFMT_LEFT, 60);
        list.InsertColumn(1, "Log Time", LVCFMT_LEFT, 160);
    }
    void TearDown() override {
        list.DestroyWindow();
        parent.DestroyWindow();
    }
    COLORREF RowColour(int row) {
        CRect r;
        list.GetItemRect(row, &r, LVIR_BOUNDS);
        CClientDC dc(&list);
        return dc.GetPixel(r.right - 4, r.top + r.Height() / 2);
    }
    CWnd parent;
    ctl::CStripeListCtrl list;
};

TEST_F(StripeList, OddRowsAreGreyAndTheHeaderIsTakenOver) {
    const HWND header = reinterpret_cast<HWND>(::SendMessage(list.m_hWnd, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(list.m_header.m_hWnd, header);
    EXPECT_NE(dynamic_cast<ctl::CSkinHeaderCtrl*>(CWnd::FromHandlePermanent(header)), nullptr);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, std::to_string(i).c_str());
        list.SetItemText(i, 1, "2009-02-28 10:00:00");
    }
    list.Invalidate();
    list.UpdateWindow();
    EXPECT_EQ(RowColour(0), RGB(255, 255, 255));
    EXPECT_EQ(RowColour(1), RGB(0xD2, 0xD2, 0xD2));
    EXPECT_EQ(RowColour(2), RGB(255, 255, 255));
    parent.UpdateWindow();
    list.m_header.UpdateWindow();
    gui::SaveWindowPng(parent.m_hWnd, (::testing::TempDir() + "stripe_list.png").c_str());
}

TEST_F(StripeList, RowsFollowTheDraggedThumb) {
    for (int i = 0; i < 100; ++i)
        list.InsertItem(i, std::to_string(i).c_str());
    auto top = [&] { return static_cast<int>(::SendMessage(list.m_hWnd, LVM_GETTOPINDEX, 0, 0)); };
    ASSERT_EQ(top(), 0);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(list.m_hWnd, SB_VERT, &si));
    si.fMask = SIF_TRACKPOS;
    si.nTrackPos = 50;
    ::SetScrollInfo(list.m_hWnd, SB_VERT, &si, FALSE);
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
    // The content height is taken as (maximum + 1) pages of the client height, and the list scrolls
    // by the thumb's share of it at once.
    CRect client, row;
    list.GetClientRect(&client);
    list.GetItemRect(0, &row, LVIR_BOUNDS);
    const long height = long(si.nMax + 1) * client.Height() / long(si.nPage);
    const int expected = int(height * 50 / (si.nMax + 1) / row.Height());
    EXPECT_NEAR(top(), expected, 1);
    EXPECT_GT(top(), 0);
    const int dragged = top();
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(top(), dragged + 1); // the arrows keep the list's own scrolling
}

} // namespace
