#include "ui/skinscroll.h"

#include "ui/toolkit.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ScrollBarLayout, PartsAlongTheBar) {
    struct Case {
        int length, minimum, maximum, page, position;
        int track, arrow, thumb, thumbStart;
        const char* what;
    } cases[] = {
        {100, 0, 99, 10, 0, 62, 19, 6, 19, "six-pixel minimum thumb at the top"},
        {100, 0, 99, 10, 90, 62, 19, 6, 75, "at the last page"},
        {200, 0, 99, 50, 25, 162, 19, 81, 59, "half a page"},
        {200, 10, 109, 50, 35, 162, 19, 81, 59, "a range that does not start at 0"},
        {30, 0, 99, 10, 0, 0, 15, 0, 15, "shorter than two tiles: half arrows, no track"},
        {200, 0, 99, 100, 0, 162, 19, 0, 100, "page covers the range: no thumb drawn"},
    };
    for (const Case& c : cases) {
        ScrollBarLayout l;
        l.length = c.length;
        l.tile = 19;
        l.minimum = c.minimum;
        l.maximum = c.maximum;
        l.page = c.page;
        l.position = c.position;
        EXPECT_EQ(l.Track(), c.track) << c.what;
        EXPECT_EQ(l.Arrow(), c.arrow) << c.what;
        EXPECT_EQ(l.Thumb(), c.thumb) << c.what;
        EXPECT_EQ(l.ThumbStart(), c.thumbStart) << c.what;
    }
    ScrollBarLayout full{200, 19, 0, 99, 100, 0, -1};
    EXPECT_EQ(full.HitTest(100, 5), SB_THUMBTRACK); // the whole track is a thumb for the mouse
    EXPECT_EQ(full.HitTest(5, 5), SB_LINEUP);
    EXPECT_EQ(full.HitTest(195, 5), SB_LINEDOWN);
    EXPECT_EQ(full.HitTest(-1, 5), -1);
    EXPECT_EQ(full.HitTest(100, 19), -1);
    ScrollBarLayout half{200, 19, 0, 99, 50, 25, -1};
    EXPECT_EQ(half.HitTest(30, 5), SB_PAGEUP);
    EXPECT_EQ(half.HitTest(100, 5), SB_THUMBTRACK);
    EXPECT_EQ(half.HitTest(150, 5), SB_PAGEDOWN);
}

using tavo::test::Pump;

// An owner as windows use the bar: line and page codes go back to the bar, thumb codes set the
// position; every code is recorded.
class COwner : public CWnd {
public:
    std::vector<std::pair<int, int>> codes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_VSCROLL) {
            const int code = LOWORD(wParam);
            codes.emplace_back(code, HIWORD(wParam));
            CWnd* bar = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
            if (code == SB_THUMBPOSITION) {
                SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, HIWORD(wParam)};
                bar->SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
            } else if (code != SB_THUMBTRACK) {
                bar->SendMessage(WM_VSCROLL, wParam, lParam);
            }
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class SkinnedBar : public ::testing::Test {
protected:
    void SetUp() override {
        skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
        ASSERT_NE(skin, nullptr);
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 200, 260, nullptr, nullptr));
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(10, 10, 40, 210), &owner, 101));
        bar.SetSkinBitmap(skin);
        SetInfo(0, 99, 50, 0);
    }
    void TearDown() override {
        owner.DestroyWindow();
        DeleteObject(skin);
    }
    void SetInfo(int minimum, int maximum, int page, int position) {
        SCROLLINFO si{sizeof si, SIF_ALL, minimum, maximum, UINT(page), position};
        bar.SetScrollInfo(&si);
    }
    int Pos() { return bar.Layout().position; }
    // Mouse at (x, y) of the bar's client area, pressed a second apart (never a double click).
    void Move(int x, int y) {
        CPoint p(x, y);
        bar.ClientToScreen(&p);
        gui::InjectMouseMove(p.x, p.y);
        Pump();
    }
    void Button(bool down) {
        gui::InjectMouseButton(gui::MouseButton::Left, down, time += 1000);
        Pump();
    }
    void Tick(UINT id) { bar.SendMessage(WM_TIMER, id); }

    HBITMAP skin = nullptr;
    COwner owner;
    CSkinnedScrollBar bar;
    DWORD time = GetTickCount();
};

TEST_F(SkinnedBar, TakesOneTileOfWidthAndRepeatsArrowSteps) {
    CRect r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(19, 200));

    Move(9, 190);
    Button(true); // the down arrow: one step at once
    ASSERT_EQ(owner.codes.size(), 1u);
    EXPECT_EQ(owner.codes[0].first, SB_LINEDOWN);
    EXPECT_EQ(Pos(), 1);
    Tick(CSkinnedScrollBar::kTimerFirst); // after 500 ms: repeating, one step at once
    Tick(CSkinnedScrollBar::kTimerRepeat);
    EXPECT_EQ(Pos(), 3);
    Move(9, 100); // off the arrow: the repeat pauses
    Tick(CSkinnedScrollBar::kTimerRepeat);
    EXPECT_EQ(Pos(), 3);
    Move(9, 190);
    for (int i = 0; i < 100; ++i)
        Tick(CSkinnedScrollBar::kTimerRepeat);
    EXPECT_EQ(Pos(), 50); // stops at the last page
    const size_t sent = owner.codes.size();
    Tick(CSkinnedScrollBar::kTimerRepeat);
    EXPECT_EQ(owner.codes.size(), sent);
    Button(false);
    EXPECT_EQ(bar.PressedPart(), -1);

    // The up arrow stops at the minimum.
    SetInfo(0, 99, 50, 2);
    Move(9, 5);
    Button(true);
    Tick(CSkinnedScrollBar::kTimerFirst);
    Tick(CSkinnedScrollBar::kTimerRepeat);
    Tick(CSkinnedScrollBar::kTimerRepeat);
    EXPECT_EQ(Pos(), 0);
    Button(false);
}

TEST_F(SkinnedBar, PagesTowardsTheCursorAndDragsTheThumb) {
    SetInfo(0, 99, 20, 0); // track 162, thumb 32 at 19
    Move(9, 120);
    Button(true);
    EXPECT_EQ(owner.codes.back().first, SB_PAGEDOWN);
    Tick(CSkinnedScrollBar::kTimerFirst);
    for (int i = 0; i < 20; ++i)
        Tick(CSkinnedScrollBar::kTimerRepeat);
    Button(false);
    const ScrollBarLayout l = bar.Layout();
    EXPECT_EQ(Pos(), 60); // stopped once the thumb reached the cursor
    EXPECT_LE(l.ThumbStart(), 120);
    EXPECT_GT(l.ThumbStart() + l.Thumb(), 120);

    SetInfo(0, 99, 20, 0);
    owner.codes.clear();
    Move(9, 30);
    Button(true);
    EXPECT_TRUE(bar.IsDragging());
    Move(9, 95); // 65 of 130 free pixels: half of 80 positions
    ASSERT_FALSE(owner.codes.empty());
    EXPECT_EQ(owner.codes.back(), std::make_pair(int(SB_THUMBTRACK), 40));
    Move(9, 400); // clamped to the last page
    EXPECT_EQ(owner.codes.back(), std::make_pair(int(SB_THUMBTRACK), 80));
    Button(false);
    EXPECT_EQ(owner.codes.back(), std::make_pair(int(SB_THUMBPOSITION), 80));
    EXPECT_EQ(Pos(), 80);
    EXPECT_EQ(bar.Layout().trackPos, -1);

    // A page covering the range: the middle is a thumb that gives back the same position.
    SetInfo(0, 99, 100, 0);
    owner.codes.clear();
    Move(9, 100);
    Button(true);
    Button(false);
    ASSERT_EQ(owner.codes.size(), 1u);
    EXPECT_EQ(owner.codes[0], std::make_pair(int(SB_THUMBPOSITION), 0));
}

TEST_F(SkinnedBar, HoverFollowsTheMouseAndDoubleClicksDoNothingMore) {
    Move(9, 5);
    EXPECT_EQ(bar.HotPart(), SB_LINEUP);
    Move(9, 40);
    EXPECT_EQ(bar.HotPart(), SB_THUMBTRACK);
    bar.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(bar.HotPart(), -1);
    EXPECT_EQ(bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(9, 190)), TRUE);
    EXPECT_TRUE(owner.codes.empty());
}

} // namespace

namespace {

class ScrollFrame : public ::testing::Test {
protected:
    void SetUp() override {
        skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                                CRect(20, 20, 220, 220), &owner, 42));
    }
    void TearDown() override {
        owner.DestroyWindow();
        DeleteObject(skin);
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            list.AddString(("camera " + std::to_string(i)).c_str());
    }

    HBITMAP skin = nullptr;
    COwner owner;
    CListBox list;
};

TEST_F(ScrollFrame, StandsInForTheListsBarAndFollowsIt) {
    Fill(60);
    CSkinScrollWnd* frame = SkinWndScrol(&list, skin);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(SkinWndScrol(&list, skin), nullptr); // once only
    Pump();
    EXPECT_EQ(SkinScrollFrameOf(list.m_hWnd), frame);
    EXPECT_EQ(frame->GetDlgCtrlID(), 42); // the frame takes the list's place and id
    EXPECT_EQ(owner.GetDlgItem(42)->m_hWnd, frame->m_hWnd);
    CRect r;
    frame->GetWindowRect(&r);
    owner.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(20, 20, 220, 220));
    EXPECT_TRUE(frame->GetStyle() & WS_BORDER);
    EXPECT_FALSE(list.GetStyle() & WS_BORDER);
    EXPECT_EQ(list.GetParent()->m_hWnd, frame->m_wndLimit.m_hWnd);

    // The skinned bar lies over the list's own bar, which the clipping window cuts off.
    ASSERT_TRUE(frame->m_sbVert.IsWindowVisible());
    EXPECT_FALSE(frame->m_sbHorz.IsWindowVisible());
    CRect bar, limit, client;
    frame->m_sbVert.GetWindowRect(&bar);
    frame->m_wndLimit.GetWindowRect(&limit);
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    EXPECT_EQ(bar.Width(), 19);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(limit.right, bar.left);
    SCROLLINFO own{sizeof own, SIF_ALL};
    ::GetScrollInfo(list.m_hWnd, SB_VERT, &own);
    ScrollBarLayout l = frame->m_sbVert.Layout();
    EXPECT_EQ(l.maximum, own.nMax);
    EXPECT_EQ(l.page, int(own.nPage));
    EXPECT_TRUE(frame->m_sbVert.IsWindowEnabled());

    // A step on the skinned bar scrolls the list; a scroll of the list moves the skinned thumb.
    frame->SendMessage(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(frame->m_sbVert.m_hWnd));
    EXPECT_EQ(list.GetTopIndex(), 1);
    EXPECT_EQ(frame->m_sbVert.Layout().position, 1);
    list.SetTopIndex(10);
    frame->SendMessage(WM_TIMER, CSkinScrollWnd::kTimerPoll);
    EXPECT_EQ(frame->m_sbVert.Layout().position, 10);

    // Unwrapping gives the list its place back.
    EXPECT_TRUE(UnSkinWndScrol(&list));
    EXPECT_EQ(SkinScrollFrameOf(list.m_hWnd), nullptr);
    EXPECT_EQ(list.GetParent()->m_hWnd, owner.m_hWnd);
    list.GetWindowRect(&r);
    owner.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(20, 20, 220, 220));
    EXPECT_TRUE(UnSkinWndScrol(&list)); // not wrapped: nothing happens
}

TEST_F(ScrollFrame, AShortListDisablesTheBarAndDestroyingUnwraps) {
    Fill(3);
    CSkinScrollWnd* frame = SkinWndScrol(&list, skin);
    ASSERT_NE(frame, nullptr);
    Pump();
    list.Invalidate();
    list.UpdateWindow();
    if (frame->m_sbVert.IsWindowVisible()) {
        EXPECT_FALSE(frame->m_sbVert.IsWindowEnabled());
    }
    Fill(60);
    list.Invalidate();
    list.UpdateWindow();
    Pump();
    EXPECT_TRUE(frame->m_sbVert.IsWindowVisible());
    EXPECT_TRUE(frame->m_sbVert.IsWindowEnabled());
    const HWND hwnd = list.m_hWnd;
    list.DestroyWindow(); // unwraps itself; the frame goes
    EXPECT_EQ(SkinScrollFrameOf(hwnd), nullptr);
    EXPECT_EQ(owner.GetDlgItem(42), nullptr);
}

// The skin's bar is wider than the system's: columns that fill the client beside the system's
// vertical bar show no horizontal bar once wrapped, whether the rows come before or after the
// wrapping; one pixel more still shows one, and its last pixel can be scrolled into view.
TEST_F(ScrollFrame, ColumnsThatFitBesideThePlainBarStillFitOnceWrapped) {
    for (int more : {0, 1}) {
        for (bool rowsFirst : {true, false}) {
            SCOPED_TRACE(::testing::Message() << more << " more, rows " << (rowsFirst ? "before" : "after"));
            CListCtrl rows;
            ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(20, 20, 220, 220),
                                    &owner, 43));
            rows.InsertColumn(0, "name", LVCFMT_LEFT, 40);
            rows.InsertColumn(1, "place", LVCFMT_LEFT, 40);
            CRect client;
            rows.GetClientRect(&client);
            const int beside = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL); // the plain list's room
            rows.SetColumnWidth(1, beside - 40 + more);
            auto fill = [&] {
                for (int i = 0; i < 40; ++i)
                    rows.InsertItem(i, "camera");
            };
            if (rowsFirst) {
                fill();
                EXPECT_EQ((rows.GetStyle() & WS_HSCROLL) != 0, more > 0); // as the plain list shows it
            }
            CSkinScrollWnd* frame = SkinWndScrol(&rows, skin);
            ASSERT_NE(frame, nullptr);
            if (!rowsFirst)
                fill();
            Pump();
            EXPECT_TRUE(frame->m_sbVert.IsWindowVisible());
            EXPECT_EQ(frame->m_sbHorz.IsWindowVisible(), more > 0);
            if (more > 0) {
                SCROLLINFO across{sizeof across, SIF_ALL};
                ASSERT_TRUE(::GetScrollInfo(rows.m_hWnd, SB_HORZ, &across));
                CRect shown;
                frame->m_wndLimit.GetClientRect(&shown);
                EXPECT_EQ(int(across.nPage), shown.Width()); // the page is what the frame shows
                EXPECT_EQ(across.nMax + 1, beside + more);
            }
            rows.DestroyWindow();
        }
    }
}

TEST_F(ScrollFrame, DestroyingTheOwnerTakesFrameAndListTogether) {
    Fill(60);
    ASSERT_NE(SkinWndScrol(&list, skin), nullptr);
    Pump();
    const HWND hwnd = list.m_hWnd;
    owner.DestroyWindow();
    EXPECT_EQ(SkinScrollFrameOf(hwnd), nullptr);
    EXPECT_FALSE(::IsWindow(hwnd));
}

} // namespace

namespace {

// An owner that records the notifications and commands of its controls.
class CNoticeOwner : public CWnd {
public:
    std::vector<std::pair<UINT, UINT>> notices; // (id, code)

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            notices.emplace_back(UINT(header->idFrom), header->code);
            return 7;
        }
        if (message == WM_COMMAND && lParam) {
            notices.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ScrollFrameNotices, TheWrappedControlStillNotifiesTheWindowThatCreatedIt) {
    HBITMAP skin = ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN));
    CNoticeOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
    CListBox list;
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                    CRect(20, 20, 220, 220), &owner, 42));
    for (int i = 0; i < 30; ++i)
        list.AddString(("camera " + std::to_string(i)).c_str());
    ASSERT_NE(SkinWndScrol(&list, skin), nullptr);
    Pump();
    owner.notices.clear();
    // A notification as a list view sends it to its parent, the frame's clipping window.
    NMHDR header{list.m_hWnd, 42, NM_CLICK};
    EXPECT_EQ(list.GetParent()->SendMessage(WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), 7);
    // A command of the list itself, from a click on a row.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    Pump();
    ASSERT_FALSE(owner.notices.empty());
    EXPECT_EQ(owner.notices.front(), (std::pair<UINT, UINT>(42, UINT(NM_CLICK))));
    EXPECT_NE(std::find(owner.notices.begin(), owner.notices.end(), std::pair<UINT, UINT>(42, LBN_SELCHANGE)),
              owner.notices.end());
    owner.DestroyWindow();
    DeleteObject(skin);
}

} // namespace
