// The hint field with synthetic input: no hint before the first click, the hint at once after it,
// the right button and Ctrl+V refused while typing v works; the transparent-control helper's
// marks, background requests and refresh walk.
#include "ui/tipedit.h"
#include "tests/support/mfc_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavo::test::mfc::Pump;

class TipEditOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 210, 34), &host, 1525));
        edit.SetTipText("1 - 255 s", TRUE);
        EXPECT_EQ(edit.GetTipStyle(), 0x80000043u);
    }
    void TearDown() override {
        host.DestroyWindow();
        Pump();
    }
    CString ToolText() {
        CString text;
        edit.GetToolTip().GetText(text, &edit);
        return text;
    }
    void At(CPoint p) {
        edit.ClientToScreen(&p);
        gui::InjectMouseMove(p.x, p.y);
        Pump();
    }
    CWnd host;
    CToolTipEdit edit;
};

TEST_F(TipEditOnDesktop, TheHintComesWithTheFirstClick) {
    At(CPoint(50, 12)); // the first message creates the tooltip, with an empty text
    ASSERT_TRUE(edit.GetToolTip().m_hWnd);
    EXPECT_STREQ(ToolText(), "");
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_STREQ(ToolText(), "1 - 255 s");
    EXPECT_TRUE(edit.GetToolTip().IsWindowVisible());
}

// A message box (here a window that takes the activation and the focus, as a refusal's box does)
// does not stand below the hint: the hint goes with the edit's focus.
TEST_F(TipEditOnDesktop, TheHintGoesWhenABoxTakesTheFocus) {
    At(CPoint(50, 12));
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    ASSERT_TRUE(edit.GetToolTip().IsWindowVisible());
    ASSERT_EQ(CWnd::GetFocus(), &edit);
    CWnd box;
    ASSERT_TRUE(
        box.CreateEx(0, nullptr, "box", WS_POPUP | WS_VISIBLE, 40, 40, 120, 60, host.m_hWnd, nullptr));
    box.SetActiveWindow();
    box.SetFocus();
    Pump();
    EXPECT_FALSE(edit.GetToolTip().IsWindowVisible());
    box.DestroyWindow();
}

TEST_F(TipEditOnDesktop, RefusesTheRightButtonAndCtrlVButTypesV) {
    edit.SetFocus();
    auto message = [&](UINT m, WPARAM w) {
        MSG msg{edit.m_hWnd, m, w, 0, 0, {}};
        return edit.PreTranslateMessage(&msg);
    };
    EXPECT_TRUE(message(WM_RBUTTONDOWN, 0));
    EXPECT_FALSE(message(WM_KEYDOWN, 'V'));
    gui::InjectKey(VK_CONTROL, true);
    Pump();
    EXPECT_TRUE(message(WM_KEYDOWN, 'V'));
    gui::InjectKey(VK_CONTROL, false);
    gui::InjectText("v");
    Pump();
    CString text;
    edit.GetWindowText(text);
    EXPECT_STREQ(text, "v");
}

// A parent that records the background requests; answers the transparent one when asked to.
class CParent : public CWnd {
public:
    BOOL answersRequest = FALSE;
    std::vector<UINT> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TRANSPARENT_BACKGROUND || message == WM_ERASEBKGND) {
            seen.push_back(message);
            if (message == WM_TRANSPARENT_BACKGROUND)
                return answersRequest;
            ::FillRect(reinterpret_cast<HDC>(wParam), CRect(0, 0, 500, 500),
                       static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
            return 2;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A marked child that answers the refresh request as told.
class CChild : public CWnd {
public:
    LRESULT answer = 0;
    int asked = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TRANSPARENT_REFRESH) {
            ++asked;
            return answer;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(TransparentHelper, MarksAsksTheParentAndRefreshesTheRightChildren) {
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    CChild children[4]; // marked, marked and answering 1, hidden and marked, unmarked
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(children[i].CreateEx(0, nullptr, "", WS_CHILD | (i == 2 ? 0 : WS_VISIBLE),
                                         CRect(i * 40, 0, i * 40 + 30, 30), &parent, 10 + i));
    children[1].answer = 1;
    CTransparentHelper helpers[3];
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(helpers[i].Attach(children[i].m_hWnd));
    EXPECT_TRUE(helpers[0].IsAttached());
    EXPECT_FALSE(CTransparentHelper().IsAttached());
    SetProp(children[1].m_hWnd, kTransparentTag, HANDLE(1)); // an existing mark stays as it is
    helpers[1].Attach(children[1].m_hWnd);
    EXPECT_EQ(GetProp(children[1].m_hWnd, kTransparentTag), HANDLE(1));

    // The parent that does not handle the request still paints through its background erase.
    CClientDC dc(&children[0]);
    EXPECT_EQ(helpers[0].DrawParentBackground(dc.m_hDC, children[0].m_hWnd), 2);
    EXPECT_EQ(parent.seen, (std::vector<UINT>{WM_TRANSPARENT_BACKGROUND, WM_ERASEBKGND}));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 0, 0));
    parent.answersRequest = TRUE;
    parent.seen.clear();
    EXPECT_EQ(helpers[0].DrawParentBackground(dc.m_hDC, children[0].m_hWnd), 1);
    EXPECT_EQ(parent.seen, (std::vector<UINT>{WM_TRANSPARENT_BACKGROUND}));

    for (CChild& c : children)
        c.ValidateRect(nullptr);
    RefreshTransparentChildren(parent.m_hWnd);
    const int asked[4] = {1, 1, 0, 0};
    const bool invalid[4] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        CRect update;
        EXPECT_EQ(children[i].asked, asked[i]) << i;
        EXPECT_EQ(children[i].GetUpdateRect(&update) != FALSE, invalid[i]) << i;
    }

    EXPECT_TRUE(RemoveTransparentTag(children[0].m_hWnd));
    EXPECT_FALSE(RemoveTransparentTag(children[0].m_hWnd));
    EXPECT_FALSE(RemoveTransparentTag(children[3].m_hWnd));
    parent.DestroyWindow();
}

TEST(TransparentHelper, CopiesTheWindowsPartOfTheParentPicture) {
    CWnd parent, child;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(20, 30, 40, 50), &parent, 1));
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    CBitmap a, b;
    a.CreateBitmap(100, 100, 1, 32, nullptr);
    b.CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ oldA = ::SelectObject(src.m_hDC, a.m_hObject);
    HGDIOBJ oldB = ::SelectObject(dst.m_hDC, b.m_hObject);
    src.FillSolidRect(0, 0, 100, 100, RGB(0, 0, 255));
    src.FillSolidRect(20, 30, 1, 1, RGB(255, 0, 0));
    CopyParentBackground(src.m_hDC, dst.m_hDC, child.m_hWnd);
    EXPECT_EQ(dst.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.GetPixel(19, 19), RGB(0, 0, 255));
    ::SelectObject(src.m_hDC, oldA);
    ::SelectObject(dst.m_hDC, oldB);
    parent.DestroyWindow();
}

} // namespace
