// The menus and rich tooltips of the gallery: the owner-drawn menu in its XP and classic styles and
// the dark skinned menu, drawn as their popups show them, and rich tooltips over a window.
#include "menus_pages.h"
#include "toolkit_pages.h"

#include "ui/menus/autohide.h"
#include "ui/menus/bcmenu.h"
#include "ui/menus/skinmenu.h"
#include "ui/menus/tooltip.h"

#include "platform/gui/imagelist.h"
#include "platform/gui/user.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds three gallery pictures, each in a function that opens its own windows, pumps messages,
// saves the desktop and tears the windows down again. The menu page opens no popup: it fills the
// menus, and its window procedure has DrawLevel measure and draw their items straight onto the
// page. That procedure reaches the menus through g_menus, which is set only while they exist.
// Picture16 supplies the masked item pictures, and the caller owns the list it returns. The
// tooltip and auto-hide pages show the controls' own windows instead. SnapMenusPages passes all
// three functions to the shared runner.
HIMAGELIST Picture16(COLORREF body, COLORREF detail) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // one compatible with that would lose the colours.
    HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    auto fill = [&](RECT r, COLORREF c) {
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    // Magenta is the key colour that ImageList_AddMasked turns transparent below; a body or detail
    // of exactly this colour would vanish as well.
    fill(RECT{0, 0, 16, 16}, RGB(255, 0, 255));
    // Right and bottom edges are exclusive: the body covers columns 1 to 11 and rows 4 to 12, and
    // the detail starts at column 11, so the two shapes overlap by one column and leave no gap.
    fill(RECT{1, 4, 12, 13}, body);
    fill(RECT{11, 6, 15, 11}, detail);
    // The bitmap has to leave the DC before the image list reads it, since a bitmap still selected
    // into a DC cannot be used reliably elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    ImageList_AddMasked(list, b, RGB(255, 0, 255));
    DeleteObject(b);
    return list;
}

// Draws the items of one menu level under each other at (x, y), the states as given.
template <class Measure, class DrawFn>
void DrawLevel(HDC dc, HMENU menu, int x, int y, int width, const std::vector<UINT>& states, Measure measure,
               DrawFn draw) {
    // An invalid menu gives a count of -1, so the loop draws nothing.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_ID;
        // TRUE looks the item up by position, so items that share an id, such as separators with
        // id 0, are still found one by one.
        GetMenuItemInfo(menu, UINT(i), TRUE, &info);
        MEASUREITEMSTRUCT m{};
        m.CtlType = ODT_MENU;
        m.itemID = info.wID;
        m.itemData = info.dwItemData;
        // The callback puts the item's height into m, which starts zeroed. Only the height is
        // used; the width it reports is ignored in favour of the caller's column width.
        measure(&m);
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_MENU;
        d.itemID = info.wID;
        d.itemAction = ODA_DRAWENTIRE;
        // States go by position and separators count too; items past the end of the list are drawn
        // with state 0.
        d.itemState = size_t(i) < states.size() ? states[size_t(i)] : 0;
        d.hDC = dc;
        d.rcItem = RECT{x, y, x + width, y + int(m.itemHeight)};
        d.itemData = info.dwItemData;
        draw(&d);
        // The next item starts where this one ends: with y at 36 and a height of 22, it would
        // start at 58.
        y += int(m.itemHeight);
    }
    RECT frame{x - 1, 0, x + width + 1, y + 1};
    (void)frame;
}

// The menus of one picture. It lives on the stack of SnapMenus; skinBar is a plain menu handle
// that SnapMenus destroys itself, after detaching it from skin.
struct MenusWindow {
    BCMenu xp;
    BCMenu classic;
    CSkinMenu skin;
    HMENU skinBar = nullptr;
};
// Points at the local of SnapMenus while that runs and is null otherwise; MenusProc then leaves
// painting to DefWindowProc.
MenusWindow* g_menus = nullptr;

// Fills one popup with six entries. Their order must match the states list in MenusProc, which is
// applied by position: the fourth is the checked one and the sixth the grayed one.
void FillMenu(BCMenu& m) {
    m.CreatePopupMenu();
    HIMAGELIST camera = Picture16(RGB(40, 90, 160), RGB(240, 200, 60));
    HIMAGELIST disk = Picture16(RGB(120, 120, 130), RGB(60, 200, 80));
    // The last argument ties a picture to a command id, 301 and 303, the same ids that two of the
    // items below are appended with.
    m.AddGlobalImage(camera, 0, 301);
    m.AddGlobalImage(disk, 0, 303);
    ImageList_Destroy(camera);
    ImageList_Destroy(disk);
    m.AppendODMenuA(Text("Live view\tF2", "实时预览\tF2"), MF_STRING, 301);
    m.AppendODMenuA(Text("Playback\tF3", "录像回放\tF3"), MF_STRING, 302);
    // The entry without text or id takes the third place, so index 2 in the states list belongs to
    // it.
    m.AppendODMenuA(nullptr, MF_STRING, 0);
    m.AppendODMenuA(Text("Recording", "正在录像"), MF_STRING | MF_CHECKED, 304);
    m.AppendODMenuA(Text("Backup to disc", "备份到光盘"), MF_STRING, 303);
    m.AppendODMenuA(Text("Disabled", "不可用"), MF_STRING | MF_GRAYED, 305);
}

// Handles WM_PAINT alone and redraws the whole page each time, with three captions and the three
// menus below them.
LRESULT CALLBACK MenusProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_PAINT || g_menus == nullptr)
        return DefWindowProc(hwnd, message, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all;
    GetClientRect(hwnd, &all);
    FillRect(dc, &all, GetSysColorBrush(COLOR_APPWORKSPACE));
    // One state for each entry of FillMenu: the second is selected, the fourth checked and the
    // sixth grayed. The flags have to be given here because DrawLevel does not read the menu's own
    // state.
    const std::vector<UINT> states{0, ODS_SELECTED, 0, ODS_CHECKED, 0, ODS_GRAYED};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The captions use the same x as the menus under them. The columns begin at 16, 226 and 436;
    // the first two are 190 wide, which leaves gaps of 20.
    auto caption = [&](int x, const char* text) { TextOut(dc, x, 12, text, int(strlen(text))); };
    caption(16, Text("BCMenu, XP style", "BCMenu XP 风格"));
    caption(226, Text("BCMenu, classic style", "BCMenu 经典风格"));
    caption(436, Text("CSkinMenu", "CSkinMenu 深色菜单"));
    SelectObject(dc, font);
    // The style switch is static, so both BCMenu objects share it. It has to be set before each
    // menu is measured and drawn, and it is put back to FALSE after the classic one.
    BCMenu::SetClassicTheme(FALSE);
    DrawLevel(
        dc, g_menus->xp.m_hMenu, 16, 36, 190, states,
        [](LPMEASUREITEMSTRUCT m) { g_menus->xp.MeasureItem(m); },
        [](LPDRAWITEMSTRUCT d) { g_menus->xp.DrawItem(d); });
    BCMenu::SetClassicTheme(TRUE);
    DrawLevel(
        dc, g_menus->classic.m_hMenu, 226, 36, 190, states,
        [](LPMEASUREITEMSTRUCT m) { g_menus->classic.MeasureItem(m); },
        [](LPDRAWITEMSTRUCT d) { g_menus->classic.DrawItem(d); });
    BCMenu::SetClassicTheme(FALSE);
    // The level drawn is the popup under the bar's only entry, not the bar itself. Its items have
    // another order than those of FillMenu, so it gets its own states: the fourth is checked and
    // the fifth grayed.
    DrawLevel(
        dc, GetSubMenu(g_menus->skinBar, 0), 436, 36, 170, {0, ODS_SELECTED, 0, ODS_CHECKED, ODS_GRAYED, 0},
        [](LPMEASUREITEMSTRUCT m) { g_menus->skin.MeasureItem(m); },
        [](LPDRAWITEMSTRUCT d) { g_menus->skin.DrawItem(d); });
    // EndPaint validates the window; without it WM_PAINT would keep coming and Pump might not run
    // dry.
    EndPaint(hwnd, &ps);
    return 0;
}

bool SnapMenus(const char* path) {
    MenusWindow menus;
    // Set before the window exists, so that its first paint already finds the menus.
    g_menus = &menus;
    FillMenu(menus.xp);
    // The classic menu is also filled with the classic switch on, the same setting it is later
    // drawn under.
    BCMenu::SetClassicTheme(TRUE);
    FillMenu(menus.classic);
    BCMenu::SetClassicTheme(FALSE);
    menus.skinBar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 0x8001, Text("Lock screen", "锁定屏幕"));
    AppendMenu(popup, MF_STRING, 0x8002, Text("Switch user", "切换用户"));
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(popup, MF_STRING | MF_CHECKED, 0x8003, Text("Full screen", "全屏显示"));
    AppendMenu(popup, MF_STRING | MF_GRAYED, 0x8004, Text("Upgrade", "升级"));
    AppendMenu(popup, MF_STRING, 0x8005, Text("Exit", "退出"));
    // The bar takes over the popup here, so destroying the bar later destroys the popup with it.
    AppendMenu(menus.skinBar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Text("System", "系统"));
    menus.skin.AttachMenu(menus.skinBar);

    WNDCLASS wc{};
    wc.lpfnWndProc = MenusProc;
    wc.lpszClassName = "GalleryMenus";
    // The page runs once for each language. A second registration of the same name fails without
    // harm, because the first one, with the same procedure, still stands.
    RegisterClass(&wc);
    HWND window = CreateWindow("GalleryMenus", "", WS_POPUP | WS_VISIBLE, 60, 80, 640, 240, nullptr, nullptr,
                               nullptr, nullptr);
    // The menus are painted during this call, so it has to come before the desktop is saved.
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    DestroyWindow(window);
    // The skin menu lets go of the handle before the handle is destroyed, and the window is
    // already gone, so nothing can paint from it.
    menus.skin.DetachMenu();
    DestroyMenu(menus.skinBar);
    g_menus = nullptr;
    Pump();
    return saved;
}

// Rich tooltips over a window: a balloon with a heading, spans, a gradient, a border and a table, and
// a plain rectangular tip whose camera name came from data (escaped, so its "<" shows as text).
bool SnapTooltips(const char* path) {
    CWnd owner;
    owner.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), "",
                   WS_POPUP | WS_VISIBLE, 40, 40, 680, 440, nullptr, nullptr);
    Pump(); // the owner is on the screen before a tip saves what lies beneath it
    CPPToolTip balloon;
    balloon.Create(&owner);
    balloon.SetBkColors(RGB(255, 255, 255), RGB(255, 240, 200), RGB(250, 210, 120));
    balloon.SetBkEffect(2);
    balloon.SetBorder(RGB(90, 60, 20), 1, 1);
    // The leading std::string makes the whole chain a string concatenation; two plain char
    // pointers could not be added.
    std::string html =
        std::string("<h2>") + Text("Camera 3", "摄像机 3") + "</h2><span class=cpp-comment>" +
        Text("front gate", "前门") + "</span> <b>" + Text("online", "在线") + "</b><br>" +
        "<table border=1 bordercolor=gray cellpadding=2><tr><td bgcolor=lightyellow>" +
        Text("Stream", "码流") + "</td><td><font color=green>" + Text("main", "主码流") +
        "</font></td></tr><tr><td bgeffect=hgradient bgcolor=white bgendcolor=skyblue colspan=2>" +
        Text("recording since 08:30", "08:30 起正在录像") + "</td></tr></table>";
    POINT at{200, 240};
    balloon.ShowTipAt(&at, html.c_str());
    Pump();

    CPPToolTip plain;
    plain.Create(&owner, FALSE);
    plain.SetDirection(0);
    plain.SetTipShadow(0, 0);
    // Only the name is escaped, before it is joined to the markup. Escaping the finished text
    // would turn its own bold, line break and link tags into visible characters.
    const CString name = CPPToolTip::Escape(Text("<Lobby> cam & door", "<大厅> 摄像机 & 门"));
    std::string text = std::string("<b>") + Text("Device name", "设备名称") + ":</b> " +
                       static_cast<LPCSTR>(name) + "<br><a href=\"https://example.invalid/help\">" +
                       Text("help", "帮助") + "</a>";
    POINT below{420, 300};
    plain.ShowTipAt(&below, text.c_str());
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // Both tips go before the owner they were created with.
    plain.DestroyWindow();
    balloon.DestroyWindow();
    owner.DestroyWindow();
    Pump();
    return saved;
}

// A docking bar of three pages folded into the left tab bar of a frame, its current page slid out.
struct GallerySource : IAutoHideSource {
    CWnd bar;
    CStatic pages[3];
    const char* titles[3];
    CWnd* BarWindow() override { return &bar; }
    int PageCount() const override { return 3; }
    CWnd* PageWindow(int i) override { return &pages[i]; }
    CString PageTitle(int i) const override { return titles[i]; }
    // A stock system icon is shared, so whoever receives it must not destroy it.
    HICON PageIcon(int) const override { return LoadIcon(nullptr, IDI_INFORMATION); }
    int CurrentPage() const override { return 1; }
    void LayoutPages() override {}
};

bool SnapAutoHide(const char* path) {
    CWnd frame;
    // CRect takes edges, not a size: 40 to 720 and 40 to 480 make a frame of 680 by 440, the area
    // that is shared out below.
    frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), "",
                   WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(40, 40, 720, 480), nullptr, 0);
    CAutoHideBar bar;
    bar.Create(&frame, AUTOHIDE_LEFT | 0x400 | WS_VISIBLE | WS_CLIPSIBLINGS, 0xE82D);
    GallerySource source;
    source.titles[0] = Text("Devices", "设备");
    source.titles[1] = Text("Cameras", "摄像机");
    source.titles[2] = Text("Alarms", "报警");
    source.bar.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 220, 440), &frame,
                        1);
    // The pages are children of the source's bar and are created without WS_VISIBLE, so they stay
    // hidden until something shows them.
    for (int i = 0; i < 3; ++i)
        source.pages[i].Create(source.titles[i], WS_CHILD | SS_CENTER, CRect(0, 0, 10, 10), &source.bar);
    bar.HidePageBar(&source);
    CRect remaining(0, 0, 680, 440);
    const CRect place = CAutoHideBar::PlaceBar(bar.BarStyle(), remaining, nullptr);
    bar.MoveWindow(place);
    bar.ShowWindow(SW_SHOW);
    HDC dc = GetDC(nullptr);
    // The layout needs a DC; the screen's is borrowed for this one call and released at once.
    bar.LayoutGroups(dc, CRect(0, 0, place.Width() - 1, place.Height()));
    ReleaseDC(nullptr, dc);
    // One source was folded in, so its group is the first item.
    CHideItem* group = bar.Items()[0];
    // Index 0 is made current first, so that ShowPage(1) below asks for a different page from the
    // current one.
    group->current = 0;
    CRect tab = group->pages[1]->tab;
    group->ShowPage(1);
    // The slide out, step by step, as its timer would run it.
    for (int i = 0; i < 6 && group->floatWnd.IsSliding(); ++i)
        group->floatWnd.OnTimer(CAutoHideFloatWnd::kSlideOut);
    (void)tab;
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    bar.DestroyWindow();
    frame.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

// Each entry pairs the page's part of the file name with a function that takes the target path and
// reports whether the picture was written.
int SnapMenusPages(const char* folder, int first) {
    return SnapPagesInBothLanguages(
        folder, first,
        {{"menus-menus", SnapMenus}, {"menus-tooltips", SnapTooltips}, {"menus-autohide", SnapAutoHide}});
}
