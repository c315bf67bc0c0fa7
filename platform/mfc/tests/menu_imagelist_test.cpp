/*
 * Runs popup menus, window creation hooks, image lists, drag images and toolbar painting through
 * their class interfaces and checks what comes back: messages, pixels and window rectangles. The
 * menu test queues key presses on a script window and starts its timer before TrackPopupMenu,
 * since that call holds the thread until the menu closes. The image list tests share a fixture
 * that paints a small strip with key-coloured holes and draws it over green, so that pixels left
 * alone can be told from painted ones. The toolbar test paints into a memory bitmap and reads the
 * middle of a button.
 */
#include "platform/mfc/frame.h"
#include "platform/mfc/mfc.h"
#include "tests/support/script_wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// An owner-drawn menu in the way derived menus measure and draw their own items.
class COwnerMenu : public CMenu {
public:
    // Item ids in call order, so that a string item measured by mistake or an item measured twice
    // shows up in the comparison.
    std::vector<UINT> measured;
    std::vector<UINT> drawn;
    HMENU drawnMenu = nullptr;
    void MeasureItem(LPMEASUREITEMSTRUCT m) override {
        measured.push_back(m->itemID);
        m->itemWidth = 90;
        m->itemHeight = 22;
    }
    void DrawItem(LPDRAWITEMSTRUCT d) override {
        drawn.push_back(d->itemID);
        // For a menu item hwndItem carries the menu's handle and not a window's, hence the cast.
        drawnMenu = reinterpret_cast<HMENU>(d->hwndItem);
    }
};

void Key(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

TEST(Menu, PopupReturnsTheChosenCommandAndOwnerDrawnItemsReachTheMenuObject) {
    CScriptWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    COwnerMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(CMenu::FromHandlePermanent(menu.m_hMenu), &menu);
    menu.AppendMenu(MF_STRING, 41, "First");
    // For an owner-drawn item the text argument is opaque item data. This value is no valid
    // pointer and must not be read as a string.
    menu.AppendMenu(MF_OWNERDRAW, 42, reinterpret_cast<LPCSTR>(uintptr_t(0x42)));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 43, "Third");
    CString text;
    // A separator takes up a position too: First is 0, the owner-drawn item 1, the separator 2 and
    // Third 3.
    EXPECT_EQ(menu.GetMenuString(3, text, MF_BYPOSITION), 5);
    EXPECT_EQ(text, "Third");
    menu.CheckMenuItem(43, MF_CHECKED);
    EXPECT_TRUE(menu.GetMenuState(43, MF_BYCOMMAND) & MF_CHECKED);

    // Nothing is highlighted at first, so the first Down lands on 41, the second on 42, and Return
    // picks 42.
    owner.script = {[] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }};
    owner.SetTimer(1, 20);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 50, 50, &owner), 42);
    // Exactly one entry: the string items and the separator are sized without asking the menu
    // object.
    EXPECT_EQ(menu.measured, (std::vector<UINT>{42}));
    ASSERT_FALSE(menu.drawn.empty());
    EXPECT_EQ(menu.drawn.front(), 42u);
    EXPECT_EQ(menu.drawnMenu, menu.m_hMenu);

    // Without TPM_RETURNCMD the choice arrives as a command; Esc chooses nothing.
    owner.script = {[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }};
    owner.SetTimer(1, 20);
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN, 50, 50, &owner));
    MSG msg;
    // The command may still be waiting in the queue when TrackPopupMenu returns, so the queue is
    // emptied before the owner's list is read. Finding just 41 there also proves that the earlier
    // call with TPM_RETURNCMD sent no command for 42.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(owner.commands, (std::vector<UINT>{41}));
    owner.script = {[] { Key(VK_ESCAPE); }};
    owner.SetTimer(1, 20);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 50, 50, &owner), 0);

    // Sub-menus come back as temporary objects; detaching leaves the handle alive.
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    // With MF_POPUP the id argument carries the sub-menu's handle. Detach takes the handle from
    // the menu object, so its destructor no longer destroys it; the bar owns it from here and
    // destroys it with itself.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menu.Detach()), "File");
    CMenu* sub = bar.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetMenuItemID(0), 41u);
    EXPECT_EQ(CMenu::FromHandlePermanent(sub->m_hMenu), nullptr);
}

// A window class of its own, with a procedure that counts its creation messages.
int g_classCreates = 0;
LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        ++g_classCreates;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Notes each creation message in order and hands it on. The base results must be returned, because
// FALSE from WM_NCCREATE or -1 from WM_CREATE makes the window creation fail.
class CHookedWnd : public CWnd {
public:
    std::vector<std::string> seen;

protected:
    BOOL OnNcCreate(LPCREATESTRUCT cs) {
        seen.push_back("nccreate");
        return CWnd::OnNcCreate(cs);
    }
    int OnCreate(LPCREATESTRUCT cs) {
        seen.push_back(std::string("create ") + cs->lpszName);
        return CWnd::OnCreate(cs);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHookedWnd, CWnd)
ON_WM_NCCREATE()
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(CreationHook, WindowOfAnotherClassGetsItsCreationMessages) {
    WNDCLASS wc{};
    // The class has a procedure of its own, unrelated to CWnd, so the map of CHookedWnd is reached
    // only if CreateEx hooks the window before WM_NCCREATE is sent.
    wc.lpfnWndProc = OtherProc;
    wc.lpszClassName = "MfcOtherClass";
    RegisterClass(&wc);
    // The counter is global and would otherwise keep its count when the test is repeated in one
    // process.
    g_classCreates = 0;
    CHookedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, "MfcOtherClass", "other", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr));
    EXPECT_EQ(wnd.seen, (std::vector<std::string>{"nccreate", "create other"}));
    EXPECT_EQ(g_classCreates, 1); // the class's own procedure still ran as the default
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
}

// Image lists: a 16x8 strip of two 8x8 images.
class ImageListTest : public ::testing::Test {
protected:
    static constexpr COLORREF kKey = RGB(255, 0, 255);
    CDC mem;
    CBitmap target;
    CBitmap strip;
    void SetUp() override {
        mem.CreateCompatibleDC(nullptr);
        target.CreateBitmap(32, 16, 1, 32, nullptr);
        mem.SelectObject(&target);
        CDC src;
        src.CreateCompatibleDC(nullptr);
        strip.CreateBitmap(16, 8, 1, 32, nullptr);
        CBitmap* old = src.SelectObject(&strip);
        src.FillSolidRect(0, 0, 8, 8, RGB(200, 0, 0));
        src.FillSolidRect(8, 0, 8, 8, RGB(0, 0, 200));
        src.SetPixel(0, 0, kKey); // a hole in the first image
        src.SetPixel(9, 1, kKey); // and one in the second
        // A bitmap can be selected into one device context at a time, so the strip is released
        // here before the tests hand it to an image list.
        src.SelectObject(old);
    }
    // Green occurs in neither image nor in the key colour, so a green pixel means that nothing was
    // drawn there.
    void Clear() { mem.FillSolidRect(0, 0, 32, 16, RGB(0, 255, 0)); }
    COLORREF At(int x, int y) { return mem.GetPixel(x, y); }
};

TEST_F(ImageListTest, MaskedImagesDrawWithTheRightPixels) {
    CImageList list;
    ASSERT_TRUE(list.Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2));
    // Add cuts the 16 pixel wide strip into 16 / 8 = 2 images and returns the index of the first,
    // 0. Pixels of the key colour become holes in the mask.
    EXPECT_EQ(list.Add(&strip, kKey), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx * 100 + cy, 808);

    struct Case {
        UINT style;
        COLORREF background;
        COLORREF hole;
        COLORREF body;
    };
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Half image, half highlight, for a body of (200, 0, 0). A highlight of (0, 120, 215) would
    // give (100, 60, 107).
    const COLORREF blended =
        RGB((200 + GetRValue(highlight)) / 2, GetGValue(highlight) / 2, GetBValue(highlight) / 2);
    // The hole shows the green target when the style is transparent or the list has no background,
    // and the background colour otherwise. ILD_MASK draws the mask itself, white at the hole and
    // black at the body.
    const Case cases[] = {
        {ILD_TRANSPARENT, RGB(255, 255, 255), RGB(0, 255, 0), RGB(200, 0, 0)},
        {ILD_NORMAL, CLR_NONE, RGB(0, 255, 0), RGB(200, 0, 0)},
        {ILD_NORMAL, RGB(255, 255, 255), RGB(255, 255, 255), RGB(200, 0, 0)},
        {ILD_MASK, CLR_NONE, RGB(255, 255, 255), RGB(0, 0, 0)},
        {ILD_BLEND50 | ILD_TRANSPARENT, CLR_NONE, RGB(0, 255, 0), blended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Clear();
        list.SetBkColor(c.background);
        // Image pixel (0, 0), the hole, lands on (4, 4), and (6, 6) is image pixel (2, 2), plain
        // red. The image covers x from 4 to 11, so 3 and 12 are its neighbours. The tolerance of 2
        // leaves room for rounding in the blend.
        ASSERT_TRUE(list.Draw(&mem, 0, CPoint(4, 4), c.style));
        EXPECT_EQ(At(4, 4), c.hole);
        const COLORREF body = At(6, 6);
        EXPECT_NEAR(GetRValue(body), GetRValue(c.body), 2);
        EXPECT_NEAR(GetGValue(body), GetGValue(c.body), 2);
        EXPECT_NEAR(GetBValue(body), GetBValue(c.body), 2);
        EXPECT_EQ(At(3, 4), RGB(0, 255, 0)); // nothing outside the image
        EXPECT_EQ(At(12, 4), RGB(0, 255, 0));
    }

    // DrawEx draws only the requested part; images are replaced, removed and turned into icons.
    list.SetBkColor(CLR_NONE);
    Clear();
    // The second image's hole, at (9, 1) in the strip, is (1, 1) within the image. With a size of
    // 4x4, (2, 2) is painted and (5, 5) stays green.
    ASSERT_TRUE(list.DrawEx(&mem, 1, CPoint(0, 0), CSize(4, 4), CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL));
    EXPECT_EQ(At(1, 1), RGB(0, 255, 0));
    EXPECT_EQ(At(2, 2), RGB(0, 0, 200));
    EXPECT_EQ(At(5, 5), RGB(0, 255, 0));
    HICON icon = list.ExtractIcon(0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(list.Add(icon), 2);
    // Later images move down by one: the icon's image goes from index 2 to 1, and the count from 3
    // to 2.
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    Clear();
    ASSERT_TRUE(list.Draw(&mem, 1, CPoint(0, 0), ILD_NORMAL)); // the icon made from image 0
    EXPECT_EQ(At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(At(3, 3), RGB(200, 0, 0));
    DestroyIcon(icon);
    EXPECT_FALSE(list.Draw(&mem, 5, CPoint(0, 0), ILD_NORMAL));

    // Without a mask the key colour is an ordinary colour.
    CImageList opaque;
    ASSERT_TRUE(opaque.Create(8, 8, ILC_COLOR32, 0, 1));
    EXPECT_EQ(opaque.Add(&strip, kKey), 0);
    Clear();
    opaque.Draw(&mem, 0, CPoint(0, 0), ILD_TRANSPARENT);
    EXPECT_EQ(At(0, 0), kKey);
}

TEST_F(ImageListTest, DragImageFollowsTheCursorInATopmostWindow) {
    CImageList list;
    ASSERT_TRUE(list.Create(8, 8, ILC_COLOR32 | ILC_MASK, 1, 1));
    list.Add(&strip, kKey);
    CWnd host;
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, nullptr));
    ASSERT_TRUE(list.BeginDrag(1, CPoint(2, 3)));
    ASSERT_TRUE(CImageList::DragEnter(&host, CPoint(10, 20)));
    HWND image = FindWindow("ImageListDragImage", nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(IsWindowVisible(image));
    EXPECT_TRUE(GetWindowLong(image, GWL_EXSTYLE) & WS_EX_TOPMOST);
    CRect r;
    GetWindowRect(image, &r);
    // The hot spot is taken off the cursor position, which counts from the host's corner: 100 + 10
    // - 2 = 108 and 100 + 20 - 3 = 117, plus 8 for the far edges. Moving to (30, 40) gives 128 and
    // 137 in the same way.
    EXPECT_EQ(r, CRect(108, 117, 116, 125));
    CImageList::DragMove(CPoint(30, 40));
    GetWindowRect(image, &r);
    EXPECT_EQ(r.TopLeft(), CPoint(128, 137));
    // DragLeave merely hides the window; EndDrag destroys it, after which DragMove has nothing to
    // move and returns FALSE.
    CImageList::DragLeave(&host);
    EXPECT_FALSE(IsWindowVisible(image));
    CImageList::EndDrag();
    EXPECT_FALSE(IsWindow(image));
    EXPECT_FALSE(CImageList::DragMove(CPoint(0, 0)));
}

} // namespace

namespace {

// One 16 by 15 image of a colour.
void AddSolid(CImageList& list, COLORREF colour) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(16, 15, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 15, colour);
    dc.SelectObject(old);
    list.Create(16, 15, ILC_COLOR32, 1, 1);
    // The typed null selects the form of Add that takes a mask bitmap, not the one that takes a
    // key colour.
    list.Add(&bitmap, static_cast<CBitmap*>(nullptr));
}

} // namespace

TEST(ToolBar, DisabledButtonsTakeTheDisabledImages) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&parent));
    AddSolid(*bar.GetImageList(), RGB(200, 0, 0));
    CImageList disabled;
    AddSolid(disabled, RGB(0, 0, 200));
    const UINT ids[] = {100};
    ASSERT_TRUE(bar.SetButtons(ids, 1));
    bar.SetButtonStyle(0, bar.GetButtonStyle(0) | TBBS_DISABLED);
    CRect item;
    bar.GetItemRect(0, &item);
    // Paints the bar into a fresh bitmap on each call, so no pixel of an earlier state remains,
    // and the hidden parent never has to be shown.
    auto centre = [&] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateBitmap(200, 60, 1, 32, nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        bar.DoPaint(&dc);
        const COLORREF c = dc.GetPixel(item.CenterPoint().x, item.CenterPoint().y);
        dc.SelectObject(old);
        return c;
    };
    EXPECT_NE(centre(), RGB(0, 0, 200)); // faded from the normal image
    bar.SetDisabledImageList(&disabled);
    // An image from the disabled list is drawn as it is, without fading, so the exact colour can
    // be expected.
    EXPECT_EQ(centre(), RGB(0, 0, 200));
    bar.SetButtonStyle(0, bar.GetButtonStyle(0) & ~TBBS_DISABLED);
    // The disabled list is still set here, but an enabled button goes back to the normal image.
    EXPECT_EQ(centre(), RGB(200, 0, 0));
    parent.DestroyWindow();
}
