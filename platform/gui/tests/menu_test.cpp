#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the actions one per timer tick while a menu loop runs on this thread.
std::vector<std::function<void()>> g_script;
std::vector<UINT> g_commands;
std::vector<UINT> g_measured;
// WM_MENUCHAR: the owner's answer, and what it was asked (key, flags).
std::function<LRESULT(UINT key, UINT flags, HMENU menu)> g_menuChar;
std::vector<std::pair<UINT, UINT>> g_menuChars;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (!g_script.empty()) {
            auto action = g_script.front();
            g_script.erase(g_script.begin());
            action();
        } else {
            KillTimer(hwnd, wParam);
        }
        return 0;
    case WM_COMMAND:
        g_commands.push_back(LOWORD(wParam));
        return 0;
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_measured.push_back(m->itemID);
        m->itemWidth = 80;
        m->itemHeight = 24;
        return TRUE;
    }
    case WM_DRAWITEM:
        return TRUE;
    case WM_MENUCHAR:
        g_menuChars.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return g_menuChar ? g_menuChar(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam)) : 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

class MenuTest : public ::testing::Test {
protected:
    HWND owner = nullptr;
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = "MenuOwner";
            RegisterClass(&wc);
            registered = true;
        }
        g_script.clear();
        g_commands.clear();
        g_measured.clear();
        g_menuChar = nullptr;
        g_menuChars.clear();
    }
    void TearDown() override {
        if (IsWindow(owner)) {
            DestroyWindow(owner);
        }
    }
    // Runs the script's actions one per timer tick with the owner's message loop; the commands chosen.
    std::vector<UINT> run(std::vector<std::function<void()>> script) {
        g_commands.clear();
        g_script = std::move(script);
        SetTimer(owner, 1, 20, nullptr);
        MSG msg;
        while (!g_script.empty() || PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (GetMessage(&msg, nullptr, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        return g_commands;
    }
    static std::function<void()> press(UINT vk) {
        return [vk] {
            gui::InjectKey(vk, true);
            gui::InjectKey(vk, false);
        };
    }
    void Pump() { tavo::test::Pump(); }
};

TEST_F(MenuTest, ItemsAreFoundByCommandAndPosition) {
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 201, "Inner");
    AppendMenu(menu, MF_STRING, 101, "&Open\tCtrl+O");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(GetMenuItemID(menu, 0), 101u);
    EXPECT_EQ(GetMenuItemID(menu, 2), UINT(-1));
    EXPECT_EQ(GetSubMenu(menu, 2), sub);
    EXPECT_EQ(CheckMenuItem(menu, 201, MF_CHECKED), DWORD(MF_UNCHECKED)); // found inside the submenu
    EXPECT_TRUE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_CHECKED);
    EnableMenuItem(menu, 101, MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_GRAYED);
    char text[32];
    EXPECT_EQ(GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION), 12);
    EXPECT_STREQ(text, "&Open\tCtrl+O");
    EXPECT_TRUE(DeleteMenu(menu, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub)); // deleting a popup item destroys its menu
    DestroyMenu(menu);
}

TEST_F(MenuTest, PopupMenuReturnsTheClickedCommandAndOwnerDrawnItemsAreMeasured) {
    owner = CreateWindowEx(0, "MenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 11, "First");
    AppendMenu(menu, MF_OWNERDRAW, 12, reinterpret_cast<LPCSTR>(uintptr_t(0x1234)));
    AppendMenu(menu, MF_STRING | MF_GRAYED, 13, "Grayed");
    AppendMenu(menu, MF_STRING, 14, "Last");
    // Item 1 is the owner-drawn one (24 high) below "First": aim at the middle of the last item.
    g_script = {
        [] { gui::InjectMouseMove(120, 100 + 2 + 19 + 24 + 19 + 5); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, false); },
    };
    SetTimer(owner, 1, 20, nullptr);
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, 100, 100, 0, owner, nullptr);
    EXPECT_EQ(chosen, 14);
    EXPECT_EQ(g_measured, (std::vector<UINT>{12}));
    EXPECT_EQ(GetCapture(), nullptr);

    // Keys: Enter on a grayed item chooses nothing, the menu stays; on the next item it chooses.
    g_script = {
        [] { gui::InjectKey(VK_DOWN, true); }, [] { gui::InjectKey(VK_DOWN, true); },
        [] { gui::InjectKey(VK_DOWN, true); }, [] { gui::InjectKey(VK_RETURN, true); },
        [] { gui::InjectKey(VK_DOWN, true); }, [] { gui::InjectKey(VK_RETURN, true); },
    };
    SetTimer(owner, 1, 20, nullptr);
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 100, 100, 0, owner, nullptr));
    Pump();
    EXPECT_EQ(g_commands, (std::vector<UINT>{14}));

    // A press outside dismisses the menu with no command.
    g_script = {
        [] { gui::InjectMouseMove(390, 290); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, false); },
    };
    SetTimer(owner, 1, 20, nullptr);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 0);
    DestroyMenu(menu);
    for (auto& key : {VK_DOWN, VK_RETURN}) {
        gui::InjectKey(UINT(key), false);
    }
}

TEST_F(MenuTest, MenuBarTakesRoomAndOpensItsPopups) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 31, "Exit");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    owner = CreateWindowEx(0, "MenuOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           bar, nullptr, nullptr);
    ASSERT_EQ(GetMenu(owner), bar);
    RECT client;
    GetClientRect(owner, &client);
    const int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(client.bottom, 200 - 2 * frame - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU));
    RECT item;
    ASSERT_TRUE(GetMenuItemRect(owner, bar, 0, &item));
    const POINT middle{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    EXPECT_EQ(SendMessage(owner, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTMENU);
    g_script = {
        [=] { gui::InjectMouseMove(item.left + 10, item.bottom + 10); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
        [] { gui::InjectMouseButton(gui::MouseButton::Left, false); },
    };
    gui::InjectMouseMove(middle.x, middle.y);
    gui::InjectMouseButton(gui::MouseButton::Left, true);
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    SetTimer(owner, 1, 20, nullptr);
    Pump(); // the press on the bar runs the popup's loop, which the script finishes
    Pump();
    EXPECT_EQ(g_commands, (std::vector<UINT>{31}));
}

// The menu bar from the keyboard (Alt, F10, Alt+mnemonic, arrows) and by sliding the pointer along it.
TEST_F(MenuTest, TheMenuBarRunsFromTheKeyboardAndAcrossItsPopups) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 11, "&Open");
    AppendMenu(file, MF_STRING, 12, "E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenu(edit, MF_STRING, 21, "&Copy");
    AppendMenu(edit, MF_STRING, 22, "&Paste");
    HMENU view = CreatePopupMenu();
    AppendMenu(view, MF_STRING, 31, "&Zoom");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
    owner = CreateWindowEx(0, "MenuOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           bar, nullptr, nullptr);
    SetActiveWindow(owner);
    SetFocus(owner);
    const auto title = [&](UINT index) {
        RECT r;
        GetMenuItemRect(owner, bar, index, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    bool litAfterAlt = false;
    // Alt alone highlights the first title; Right moves along the bar, Down opens, Down and Enter choose.
    EXPECT_EQ(
        run({press(VK_MENU), [&] { litAfterAlt = (GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE) != 0; },
             press(VK_RIGHT), press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)}),
        (std::vector<UINT>{21}));
    EXPECT_TRUE(litAfterAlt);
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);
    // F10, Enter opens File; Right goes on to Edit and View; a mnemonic in the popup chooses.
    EXPECT_EQ(run({press(VK_F10), press(VK_RETURN), press(VK_RIGHT), press(VK_RIGHT), press('Z')}),
              (std::vector<UINT>{31}));
    // Alt+E opens Edit, P chooses Paste; Left from the Edit popup wraps to File's popup.
    EXPECT_EQ(run({[] { gui::InjectKey(VK_MENU, true); }, press('E'), [] { gui::InjectKey(VK_MENU, false); },
                   press('P')}),
              (std::vector<UINT>{22}));
    EXPECT_EQ(run({[] { gui::InjectKey(VK_MENU, true); }, press('E'), [] { gui::InjectKey(VK_MENU, false); },
                   press(VK_LEFT), press('X')}),
              (std::vector<UINT>{12}));
    // Esc closes the popup and then leaves the bar: nothing chosen.
    EXPECT_EQ(run({press(VK_F10), press(VK_DOWN), press(VK_ESCAPE), press(VK_ESCAPE)}),
              (std::vector<UINT>{}));
    // The pointer: a click opens File, sliding over View opens View's popup.
    const POINT f = title(0);
    const POINT v = title(2);
    EXPECT_EQ(run({[=] { gui::InjectMouseMove(f.x, f.y); },
                   [] { gui::InjectMouseButton(gui::MouseButton::Left, true); },
                   [] { gui::InjectMouseButton(gui::MouseButton::Left, false); },
                   [=] { gui::InjectMouseMove(v.x, v.y); }, press(VK_DOWN), press(VK_RETURN)}),
              (std::vector<UINT>{31}));
}

// Owner-drawn items keep no text: their mnemonics are the owner's, asked by WM_MENUCHAR (the bar
// without MF_POPUP, a popup with it). An answer naming a disabled item, or none, chooses nothing.
TEST_F(MenuTest, OwnerDrawnMnemonicsAreAskedOfTheOwner) {
    HMENU bar = CreateMenu();
    HMENU system = CreatePopupMenu();
    AppendMenu(system, MF_OWNERDRAW, 11, nullptr);
    AppendMenu(system, MF_OWNERDRAW, 12, nullptr);
    AppendMenu(system, MF_OWNERDRAW | MF_GRAYED, 13, nullptr);
    HMENU tools = CreatePopupMenu();
    AppendMenu(tools, MF_OWNERDRAW, 21, nullptr);
    AppendMenu(bar, MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(system), nullptr);
    AppendMenu(bar, MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(tools), nullptr);
    owner = CreateWindowEx(0, "MenuOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                           bar, nullptr, nullptr);
    SetActiveWindow(owner);
    SetFocus(owner);
    // The bar: S and T; System's popup: L the first item, X the second, D the grayed third.
    g_menuChar = [&](UINT key, UINT, HMENU menu) -> LRESULT {
        const char* keys = menu == bar ? "ST" : menu == system ? "LXD" : "K";
        for (int i = 0; keys[i] != 0; ++i)
            if (UINT(keys[i]) == key)
                return MAKELRESULT(i, MNC_EXECUTE);
        return MAKELRESULT(0, MNC_IGNORE);
    };
    const auto alt = [](UINT vk) {
        return [vk] {
            gui::InjectKey(VK_MENU, true);
            gui::InjectKey(vk, true);
            gui::InjectKey(vk, false);
            gui::InjectKey(VK_MENU, false);
        };
    };
    EXPECT_EQ(run({alt('S'), press('X')}), (std::vector<UINT>{12}));
    ASSERT_GE(g_menuChars.size(), 2u);
    EXPECT_EQ(g_menuChars[0], (std::pair<UINT, UINT>{'S', 0}));
    EXPECT_EQ(g_menuChars[1], (std::pair<UINT, UINT>{'X', MF_POPUP}));
    EXPECT_EQ(run({alt('T'), press('K')}), (std::vector<UINT>{21}));
    // Alt alone, then the bar's mnemonic.
    EXPECT_EQ(run({press(VK_MENU), press('S'), press('L')}), (std::vector<UINT>{11}));
    // A grayed item and an unknown key choose nothing; Esc leaves.
    EXPECT_EQ(run({alt('S'), press('D'), press('Q'), press(VK_ESCAPE), press(VK_ESCAPE)}),
              (std::vector<UINT>{}));
    // An unknown key on the bar opens nothing.
    EXPECT_EQ(run({alt('Q'), press(VK_DOWN), press(VK_RETURN)}), (std::vector<UINT>{}));
}

} // namespace
