#include "controls/shared/ui/stripe_list.h"

#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "tests/support/bmp_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A 2 x 21 picture of one colour as a BMP file.
std::vector<unsigned char> SolidStrip(COLORREF colour) {
    return tavo::test::SolidBmp(2, 21, colour);
}

// The header of the controls' lists: the dark background, the fill strip across it and inside each
// item, the first item's left edge, a dark separator before every other item, each item's right
// edge and light captions; it never erases.
TEST_F(StripeList, TheHeaderDrawsTheModulesStripsAndLightCaptions) {
    const COLORREF fill = RGB(20, 40, 60), first = RGB(200, 0, 0), right = RGB(0, 0, 200);
    const std::vector<unsigned char> pictures[] = {SolidStrip(fill), SolidStrip(first), SolidStrip(right)};
    const gui::ResourceData data[] = {
        {2, nullptr, 901, nullptr, pictures[0].data(), static_cast<DWORD>(pictures[0].size())},
        {2, nullptr, 902, nullptr, pictures[1].data(), static_cast<DWORD>(pictures[1].size())},
        {2, nullptr, 903, nullptr, pictures[2].data(), static_cast<DWORD>(pictures[2].size())},
    };
    const gui::ResourceTable table{TAVO_RESOURCE_TABLE_VERSION, nullptr, 0, nullptr, 0, nullptr, 0, data, 3};
    static int moduleTag;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&moduleTag);
    gui::RegisterResources(module, &table);
    CClientDC dc(&list.m_header);
    auto pixel = [&](int x, int y) {
        list.m_header.Invalidate();
        list.m_header.UpdateWindow();
        return dc.GetPixel(x, y);
    };
    // Without pictures: the dark background.
    EXPECT_EQ(pixel(100, 1), ctl::CSkinHeaderCtrl::kBack);
    list.m_header.SetPictures(module, 901, 902, 903);
    // Items: "Index" 0..60, "Log Time" 60..220; the header is 240 wide.
    struct Case {
        int x, y;
        COLORREF colour;
    } cases[] = {
        {0, 5, first},
        {1, 5, first},
        {30, 1, fill},
        {57, 5, fill},
        {58, 5, right},
        {59, 5, ctl::CSkinHeaderCtrl::kBack},
        {60, 5, ctl::CSkinHeaderCtrl::kBack},
        {61, 5, fill},
        {120, 1, fill},
        {218, 5, right},
        {219, 5, right},
        {224, 5, fill},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    // The captions are light on the dark strip.
    int lightest = 0;
    for (int x = 62; x < 218; ++x)
        for (int y = 2; y < 19; ++y)
            lightest = std::max(lightest, int(GetRValue(dc.GetPixel(x, y))));
    EXPECT_GE(lightest, 0xC0);
    EXPECT_EQ(list.m_header.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0), 0);
    list.m_header.SetPictures(nullptr, 0, 0, 0);
    gui::UnregisterResources(module);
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
