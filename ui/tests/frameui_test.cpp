// The frame's menu through the skinned menu: attached at creation and whenever the frame is shown
// floating, drawn and measured through the frame, detached (texts given back) while docked.
#include "ui/frameui.h"

#include <gtest/gtest.h>

namespace {

const char kLockSystem[] = "\xcb\xf8\xb6\xa8\xcf\xb5\xcd\xb3"; // the first command of the system menu

ULONG_PTR ItemData(HMENU menu, UINT position) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    ::GetMenuItemInfo(menu, position, TRUE, &info);
    return info.dwItemData;
}

bool OwnerDrawn(HMENU menu, UINT position) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return ::GetMenuItemInfo(menu, position, TRUE, &info) && (info.fType & MFT_OWNERDRAW) != 0;
}

std::string Text(HMENU menu, UINT position) {
    char text[64] = {};
    ::GetMenuString(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// Measures an item of the menu through the frame, as the menu bar and pop-ups ask for it.
SIZE Measure(CWnd& frame, HMENU menu, UINT position) {
    MEASUREITEMSTRUCT m{};
    m.CtlType = ODT_MENU;
    m.itemID = ::GetMenuItemID(menu, int(position));
    m.itemData = ItemData(menu, position);
    frame.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    return SIZE{LONG(m.itemWidth), LONG(m.itemHeight)};
}

struct FrameMenu : ::testing::Test {
    CFrameUI* frame = nullptr;
    void SetUp() override {
        LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
        frame = new CFrameUI;
        ASSERT_TRUE(frame->Create(nullptr, "Playback", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CRect(40, 40, 640, 440), nullptr, MAKEINTRESOURCE(128)));
    }
    void TearDown() override {
        frame->DestroyWindow(); // the frame deletes itself
        FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    }
};

TEST_F(FrameMenu, TheSkinDrawsAndMeasuresTheMenuThroughTheFrame) {
    HMENU menu = ::GetMenu(frame->m_hWnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(frame->SkinMenu().m_hMenu, menu);
    EXPECT_TRUE(OwnerDrawn(menu, 0));
    HMENU system = ::GetSubMenu(menu, 0);
    EXPECT_TRUE(OwnerDrawn(system, 0));
    for (UINT removed : kRemovedFrameCommands)
        EXPECT_EQ(::GetMenuState(menu, removed, MF_BYCOMMAND), UINT(-1)) << removed;

    const SIZE command = Measure(*frame, system, 0); // the lock command
    EXPECT_EQ(command.cy, 18);
    EXPECT_GT(command.cx, 50);
    EXPECT_EQ(Measure(*frame, system, 1).cy, 5); // a separator

    // A command drawn through the frame: the skin's dark background and white text.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(160, 18, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 160, 18, RGB(255, 0, 255));
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_MENU;
    d.itemID = ::GetMenuItemID(system, 0);
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = reinterpret_cast<HWND>(system);
    d.hDC = dc.m_hDC;
    d.rcItem = RECT{0, 0, 160, 18};
    d.itemData = ItemData(system, 0);
    frame->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d));
    EXPECT_EQ(dc.GetPixel(150, 9), RGB(42, 43, 46));
    int white = 0;
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 18; ++y)
            white += dc.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_GT(white, 10);
    dc.SelectObject(old);
}

TEST_F(FrameMenu, DockingDetachesAndEveryUndockAttachesWithTheTextsKept) {
    HMENU created = ::GetMenu(frame->m_hWnd);
    ASSERT_TRUE(frame->LoadFrameMenu(128));
    frame->ShowCaptionAndMenu(FALSE); // docked
    EXPECT_EQ(::GetMenu(frame->m_hWnd), nullptr);
    EXPECT_EQ(frame->SkinMenu().m_hMenu, nullptr);
    EXPECT_FALSE(OwnerDrawn(created, 0)); // given back as it was
    EXPECT_EQ(Text(created, 0), "\xcf\xb5\xcd\xb3(&S)");
    EXPECT_EQ(Text(::GetSubMenu(created, 0), 0), kLockSystem);

    for (int undock = 0; undock < 2; ++undock) {
        frame->ShowCaptionAndMenu(TRUE);
        HMENU menu = ::GetMenu(frame->m_hWnd);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(frame->SkinMenu().m_hMenu, menu);
        EXPECT_TRUE(frame->m_bMenuShown);
        EXPECT_TRUE(OwnerDrawn(menu, 0));
        EXPECT_GT(Measure(*frame, ::GetSubMenu(menu, 0), 0).cx, 50) << "undock " << undock; // text kept
        frame->ShowCaptionAndMenu(FALSE);
        EXPECT_EQ(Text(::GetSubMenu(menu, 0), 0), kLockSystem);
        EXPECT_EQ(::GetMenuState(::GetSubMenu(menu, 0), 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    }
}

} // namespace
