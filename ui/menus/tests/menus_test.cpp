// The owner-drawn menus: records and registries, menu templates, mnemonics and re-synchronisation,
// the measurements of both menus and golden pictures of their drawing styles.
#include "ui/menus/bcmenu.h"
#include "ui/menus/skinmenu.h"

#include "platform/gui/imagelist.h"
#include "platform/gui/resource.h"

#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <tuple>

#include <vector>

namespace {

// A menu template: items of (flags, id, text); popups carry no id.
struct Template {
    // The four zero bytes are the template's header, a version word and a header-size word, so the
    // first item starts at offset 4.
    std::vector<BYTE> bytes{0, 0, 0, 0};
    void Item(WORD flags, WORD id, const char* text) {
        Word(flags);
        // The menu template format has no id word for a popup. Its text comes straight after the
        // flags, and its child items follow it.
        if (!(flags & MF_POPUP))
            Word(id);
        // Each character becomes one 16-bit unit by plain widening, so texts must stay within
        // ASCII.
        for (const char* p = text; *p != '\0'; ++p)
            Word(WORD(*p));
        // The zero word ends the text and is written even for an empty one, because the reader
        // finds the next item behind it.
        Word(0);
    }
    void Word(WORD w) {
        // Low byte first, the order in which a template stores its words.
        bytes.push_back(BYTE(w & 0xFF));
        bytes.push_back(BYTE(w >> 8));
    }
};

// Marks the last item of its level. On a popup it closes the level the popup stands in, while the
// popup's own children still follow.
constexpr WORD kEnd = 0x80;

// Builds an image list with one masked 16 x 16 picture. The caller owns the list and must destroy
// it.
HIMAGELIST CameraImage() {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 16, 16};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    HBRUSH body = CreateSolidBrush(RGB(40, 90, 160));
    // FillRect leaves out the right and bottom edges, so the body covers columns 1 to 11 and rows
    // 4 to 12. The lens starts at column 11 and paints over the body's last column in rows 6 to
    // 10.
    RECT r{1, 4, 12, 13};
    FillRect(dc, &r, body);
    DeleteObject(body);
    HBRUSH lens = CreateSolidBrush(RGB(240, 200, 60));
    RECT l{11, 6, 15, 11};
    FillRect(dc, &l, lens);
    DeleteObject(lens);
    // A bitmap can be selected into only one DC at a time, so it has to leave this one before the
    // image list reads it.
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    // The magenta left around the body and lens becomes the transparent part. The list copies the
    // pixels, which is why the bitmap can be deleted next.
    ImageList_AddMasked(list, b, RGB(255, 0, 255));
    DeleteObject(b);
    return list;
}

// Draws every item of a menu level under each other, in the states given, as a popup shows them.
template <class Menu> HBITMAP RenderItems(Menu& menu, const std::vector<UINT>& states, int width) {
    // Two passes are needed: the bitmap's height is known only once every item is measured, and
    // drawing then reuses the stored sizes. The menu type needs just m_hMenu, MeasureItem and
    // DrawItem; states must hold one entry per item, separators included, since it is indexed
    // unchecked.
    std::vector<MEASUREITEMSTRUCT> sizes;
    int height = 0;
    const int count = GetMenuItemCount(menu.m_hMenu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFO info{};
        // GetMenuItemInfo checks the size field, so it must be set before the call.
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_ID;
        GetMenuItemInfo(menu.m_hMenu, UINT(i), TRUE, &info);
        MEASUREITEMSTRUCT m{};
        m.CtlType = ODT_MENU;
        m.itemID = info.wID;
        // The item data is what leads the menu to its own record of the item, both here and when
        // drawing.
        m.itemData = info.dwItemData;
        menu.MeasureItem(&m);
        sizes.push_back(m);
        height += int(m.itemHeight);
    }
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_MENU)); // the popup window's own background
    int y = 0;
    for (int i = 0; i < count; ++i) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_MENU;
        d.itemID = sizes[size_t(i)].itemID;
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = states[size_t(i)];
        d.hDC = dc;
        // Items are stacked without gaps: with heights 23 and 11 the first gets rows 0 to 23 and
        // the second 23 to 34, bottom edge excluded.
        d.rcItem = RECT{0, y, width, y + int(sizes[size_t(i)].itemHeight)};
        d.itemData = sizes[size_t(i)].itemData;
        menu.DrawItem(&d);
        y += int(sizes[size_t(i)].itemHeight);
    }
    // Deselected before the DC goes, so that the caller, who owns the bitmap from here on, can
    // select it elsewhere and delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

// Returns a screen-compatible bitmap filled with one colour. The caller deletes it.
HBITMAP SolidBitmap(int cx, int cy, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, cx, cy);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, b);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, cx, cy};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

} // namespace

TEST(BCMenuItems, SeparatorsPopupsAndRegistry) {
    BCMenu menu;
    menu.CreatePopupMenu();
    ASSERT_TRUE(menu.AppendODMenuA("Open\tCtrl+O", MF_STRING, 101));
    ASSERT_TRUE(menu.AppendODMenuA(nullptr, MF_STRING, 0));
    ASSERT_EQ(menu.ItemDataCount(), 2);
    // MF_STRING is 0, so the first record's flags are just MF_OWNERDRAW, 0x100. The null text with
    // id 0 makes a separator, whose 0x900 is MF_SEPARATOR (0x800) plus MF_OWNERDRAW.
    EXPECT_EQ(menu.ItemData(0)->flags, UINT(MF_STRING | MF_OWNERDRAW));
    EXPECT_EQ(menu.ItemData(1)->flags, 0x900u);
    EXPECT_EQ(menu.ItemData(0)->GetTextA(), CString("Open\tCtrl+O"));
    BCMenu* sub = menu.AppendODPopupMenuA("More");
    ASSERT_NE(sub, nullptr);
    sub->AppendODMenuA("Deep", MF_STRING, 201);
    // The handle is copied while sub is alive, so the registry check after DestroyMenu does not
    // have to touch the sub menu object.
    const HMENU subHandle = sub->m_hMenu;
    EXPECT_TRUE(BCMenu::IsRegisteredSubMenu(subHandle));
    int at = -1;
    // The search goes down into sub menus. It returns the menu that holds the command and the
    // position within that menu, here 0 in sub.
    EXPECT_EQ(menu.FindOwnerOfCommand(201, &at), sub);
    EXPECT_EQ(at, 0);
    EXPECT_FALSE(menu.InsertODMenuA(999, "x", MF_STRING, 5)); // no such command
    // Position -1 means the end. This is the fourth record, after "Open", the separator and
    // "More".
    EXPECT_TRUE(menu.InsertODMenuA(UINT(-1), "Last", MF_BYPOSITION | MF_STRING, 102));
    EXPECT_EQ(menu.ItemDataCount(), 4);
    EXPECT_FALSE(menu.ModifyODMenuA("Ghost", 777));
    EXPECT_EQ(menu.ItemDataCount(), 5); // a record left at the end
    CString text;
    EXPECT_TRUE(menu.GetItemText(201, text, MF_BYCOMMAND));
    EXPECT_EQ(text, CString("Deep"));
    // Removal by command also reaches into sub menus: called on the parent, it empties the record
    // list of sub.
    EXPECT_TRUE(menu.RemoveMenu(201, MF_BYCOMMAND));
    EXPECT_EQ(sub->ItemDataCount(), 0);
    menu.DestroyMenu();
    EXPECT_FALSE(BCMenu::IsRegisteredSubMenu(subHandle));
}

TEST(BCMenuItems, EveryOccurrenceTextSearchesAndRemovalByText) {
    BCMenu menu;
    menu.CreatePopupMenu();
    const char* names[] = {"Zero", "One", "Two", "Three", "Four", "Five"};
    // Item i has command 300 + i and position i, so "Tools" lands at position 6 below.
    for (UINT i = 0; i < 6; ++i)
        menu.AppendODMenuA(names[i], MF_STRING, 300 + i);
    BCMenu* sub = menu.AppendODPopupMenuA("Tools");
    sub->AppendODMenuA("Again", MF_STRING, 303); // the command of "Three" a second time
    // A modify reaches both occurrences of the command.
    ASSERT_TRUE(menu.ModifyODMenuA("Renamed", 303));
    CString text;
    menu.GetItemText(3, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString("Renamed"));
    sub->GetItemText(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString("Renamed"));
    // The two vectors tell the search which places were already found. Which occurrence comes
    // first is left open: the test only demands that the second call gives the other menu.
    std::vector<BCMenu*> menus;
    std::vector<int> positions;
    int at = -1;
    BCMenu* first = menu.FindOwnerOfCommand(303, &at);
    menus.push_back(first);
    positions.push_back(at);
    EXPECT_EQ(menu.FindNextOwnerOfCommand(303, &at, menus, positions), first == sub ? &menu : sub);

    EXPECT_NE(menu.FindItemDataByText(u"Four"), nullptr);
    EXPECT_EQ(menu.FindPopupByItemText("Tools"), sub);
    // "Four" exists but is a plain item, so a search for popups must not return it.
    EXPECT_EQ(menu.FindPopupByItemText("Four"), nullptr);
    EXPECT_EQ(menu.FindItemIndexByText("Four"), 4);
    EXPECT_EQ(sub->FindItemIndexByText("Four"), -1);
    // By text with the modify that leaves the menu alone.
    EXPECT_FALSE(menu.ModifyODMenuA("x", "Nothing", -1));
    EXPECT_TRUE(menu.ModifyODMenuA("Quatre", "Four", -1));
    EXPECT_EQ(menu.FindItemIndexByText("Quatre"), 4);

    // Kind 3 takes the item and the two before it; an unknown text takes nothing.
    const int before = ::GetMenuItemCount(menu.m_hMenu);
    EXPECT_EQ(menu.RemoveItemByText("Nothing", 3), -1);
    EXPECT_EQ(::GetMenuItemCount(menu.m_hMenu), before);
    // The result is the item's position before the removal. Kind 3 at position 4 takes positions
    // 4, 3 and 2, which are "Quatre", "Renamed" and "Two".
    EXPECT_EQ(menu.RemoveItemByText("Quatre", 3), 4);
    EXPECT_EQ(::GetMenuItemCount(menu.m_hMenu), before - 3);
    // The sub menu still holds its own "Renamed", so the -1 also shows that the index search stays
    // on one level.
    for (const char* gone : {"Quatre", "Renamed", "Two"})
        EXPECT_EQ(menu.FindItemIndexByText(gone), -1) << gone;
    EXPECT_EQ(menu.FindItemIndexByText("One"), 1);
    // "Five" moved from position 5 to 2 because three items before it went.
    EXPECT_EQ(menu.FindItemIndexByText("Five"), 2);
}

TEST(BCMenuItems, ImagesFromListsBitmapsAndSwatches) {
    BCMenu::SetClassicTheme(TRUE);
    BCMenu menu;
    menu.CreatePopupMenu();
    CImageList list;
    list.m_hImageList = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 1, 1);
    HBITMAP red = SolidBitmap(16, 16, RGB(200, 0, 0));
    ImageList_Add(list.m_hImageList, red, nullptr);
    DeleteObject(red);

    // Appended: the item's own copy; inserted: the shared list under the command.
    ASSERT_TRUE(menu.AppendODMenuA("Own", MF_STRING, 401, &list, 0));
    EXPECT_EQ(menu.ItemData(0)->listIndex, 0);
    EXPECT_NE(menu.ItemData(0)->bitmap, nullptr);
    // Inserted at position 0, so record 0 is now "Shared" and "Own" has moved to position 1.
    ASSERT_TRUE(menu.InsertODMenuA(0, "Shared", MF_BYPOSITION | MF_STRING, 402, &list, 0));
    EXPECT_EQ(menu.ItemData(0)->globalIndex, BCMenu::FindGlobalImage(402));
    // Needed beside the equality, which would also hold if both sides reported the same negative
    // index.
    EXPECT_GE(menu.ItemData(0)->globalIndex, 0);

    // A 10 x 10 swatch in a 16 x 16 cell sits at (3, 3)-(13, 13) on the menu background.
    HDC screen = GetDC(nullptr);
    HBITMAP swatch = nullptr;
    // The margin is (16 - 10) / 2 = 3 on each side. The black border starts at pixel 3, and the
    // last swatch pixel is 12, so (13, 13) shows background again. The new bitmap comes back
    // through the pointer and is the caller's to delete.
    menu.MakeColourSwatch(screen, &swatch, 10, 10, 16, 16, RGB(0, 0, 255), RGB(0, 0, 0), -1);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, swatch);
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_MENU));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 13, 13), GetSysColor(COLOR_MENU));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(swatch);
    // The colour form of the modify files its swatch in the shared images under the command,
    // although this item was appended with an image of its own.
    ASSERT_TRUE(menu.ModifyODMenuA(nullptr, 401, RGB(0, 255, 0), RGB(0, 0, 0)));
    EXPECT_GE(BCMenu::FindGlobalImage(401), 0);

    BITMAPINFOHEADER header{};
    // With biClrUsed at 0 the table has 2 to the power of the bit count entries, so 8 bits give
    // 256. A used count of 20 takes precedence, and 24-bit pixels have no table.
    for (auto [bits, used, count] : {std::tuple{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 20, 20}, {24, 0, 0}}) {
        header.biBitCount = WORD(bits);
        header.biClrUsed = DWORD(used);
        EXPECT_EQ(BCMenu::BitmapColourCount(header), count) << bits << " " << used;
    }
    // Both setters return the menu itself, which is what lets the calls be chained.
    EXPECT_EQ(menu.SetMaskColour(RGB(1, 2, 3))->ClearMaskColour(), &menu);
}

extern "C" const gui::ResourceTable* MenusTestResources();

// Tool bar 600: 24 x 24 images of commands 501 and 502 around a separator, blue and red on the face grey.
TEST(BCMenuItems, ToolBarImagesGrowTheImageSizeAndFollowTheirCommands) {
    BCMenu::SetClassicTheme(TRUE);
    // No module is loaded for this value. It serves as the key under which the table is
    // registered, looked up and unregistered.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(uintptr_t(0x7E570000));
    gui::RegisterResources(module, MenusTestResources());
    // The resource handle is a global setting, so the earlier one is kept and put back at the end
    // of the test.
    HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    // A value no lookup would give, so an untouched index can be told from one that was written.
    int index = -7;
    EXPECT_TRUE(BCMenu::FindToolbarImageIndex(501, 600, &index));
    EXPECT_EQ(index, -7); // image 0 leaves the index alone
    EXPECT_TRUE(BCMenu::FindToolbarImageIndex(502, 600, &index));
    // Separators have no image: 502 is the third entry of the bar but has image 1.
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(BCMenu::FindToolbarImageIndex(503, 600, &index));
    EXPECT_FALSE(BCMenu::FindToolbarImageIndex(501, 601, &index));

    HBITMAP strip = BCMenu::LoadSysColourBitmap(600);
    ASSERT_NE(strip, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
    // Images are 24 pixels wide, so x = 30 is column 6 of the second image, the red one. The grey
    // background checked before it must have been mapped to the current system face colour.
    EXPECT_EQ(GetPixel(dc, 30, 10), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(strip);

    BCMenu menu;
    menu.CreatePopupMenu();
    menu.AppendODMenuA("Blue", MF_STRING, 501);
    menu.AppendODMenuA("Red", MF_STRING, 502);
    menu.AppendODMenuA("None", MF_STRING, 503);
    ASSERT_TRUE(menu.AddToolbarImages(600));
    EXPECT_GE(menu.ItemData(0)->globalIndex, 0);
    EXPECT_GE(menu.ItemData(1)->globalIndex, 0);
    EXPECT_NE(menu.ItemData(0)->globalIndex, menu.ItemData(1)->globalIndex);
    // Command 503 has no button in the bar, and -1 marks a record without a shared image.
    EXPECT_EQ(menu.ItemData(2)->globalIndex, -1);
    MEASUREITEMSTRUCT measure{};
    // MeasureItem is given only the record pointer, so the size has to come from the record and
    // its menu.
    measure.itemData = reinterpret_cast<ULONG_PTR>(menu.ItemData(0));
    menu.MeasureItem(&measure);
    EXPECT_GE(measure.itemHeight, 24u); // the menu's images are 24 x 24 now
    const UINT both[] = {600, 601};
    EXPECT_FALSE(menu.AddToolbarImages(both, 2)); // 601 is missing

    // From a live tool bar: each held command gets the strip as its own list.
    CToolBar live;
    ASSERT_TRUE(live.LoadToolBar(600));
    BCMenu other;
    other.CreatePopupMenu();
    other.AppendODMenuA("Red", MF_STRING, 502);
    other.AddFromToolBar(&live, 600);
    // The record keeps the whole strip instead of one cut-out image, so its index is the button's
    // place in the strip, 1 for command 502, and the list must hold at least two images.
    EXPECT_EQ(other.ItemData(0)->listIndex, 1);
    EXPECT_EQ(other.ItemData(0)->imageId, 600);
    ASSERT_NE(other.ItemData(0)->bitmap, nullptr);
    EXPECT_GE(ImageList_GetImageCount(other.ItemData(0)->bitmap), 2);

    AfxSetResourceHandle(before);
    gui::UnregisterResources(module);
}

TEST(BCMenuItems, TemplateMnemonicsAndResync) {
    Template t;
    // Builds a bar of File (Save, separator, Recent (One)) and View (Zoom, Full screen). "&Recent"
    // ends the level of File, yet its child "One" comes next; only after that does the bar's level
    // go on with "&View".
    t.Item(MF_POPUP, 0, "&File");
    t.Item(0, 1, "&Save\tCtrl+S");
    // Zero flags, zero id and an empty text stand for a separator, as the check of record 1
    // confirms.
    t.Item(0, 0, "");
    t.Item(MF_POPUP | kEnd, 0, "&Recent");
    t.Item(kEnd, 2, "One");
    t.Item(MF_POPUP | kEnd, 0, "&View");
    t.Item(0, 3, "&Zoom\tF5");
    t.Item(kEnd, 4, "Full &screen\tAlt+Enter");
    BCMenu bar;
    ASSERT_TRUE(bar.LoadMenuTemplate(t.bytes.data(), t.bytes.size()));
    ASSERT_EQ(GetMenuItemCount(bar.m_hMenu), 2);
    // The bar shows plain text; the popups are BCMenus of owner-drawn items.
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    GetMenuItemInfo(bar.m_hMenu, 0, TRUE, &info);
    EXPECT_FALSE(info.fType & MFT_OWNERDRAW);
    BCMenu* file = bar.GetSubMenu(0);
    BCMenu* view = bar.GetSubMenu(1);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(file->ItemDataCount(), 3);
    EXPECT_EQ(file->ItemData(1)->flags & MF_SEPARATOR, UINT(MF_SEPARATOR));
    // Position 2, because the separator counts as an item.
    ASSERT_NE(file->GetSubMenu(2), nullptr);
    EXPECT_EQ(file->GetSubMenu(2)->ItemDataCount(), 1);
    // Accelerators padded to one left width.
    CString zoom, full;
    view->GetItemText(0, zoom, MF_BYPOSITION);
    view->GetItemText(1, full, MF_BYPOSITION);
    // Unpadded, the tab of "&Zoom" would be at index 5, so a later one proves the padding. The
    // longest text, "Full &screen", still gets one space before its tab.
    EXPECT_EQ(std::string(zoom).find('\t') > 5, true) << zoom;
    EXPECT_NE(std::string(full).find("screen \tAlt"), std::string::npos) << full;

    // Mnemonics: "S" finds "&Save"; without MF_POPUP nothing.
    EXPECT_EQ(BCMenu::HandleMenuChar('S', MF_POPUP, file), MAKELRESULT(0, 2));
    EXPECT_EQ(BCMenu::HandleMenuChar('s', MF_POPUP, view), MAKELRESULT(1, 2));
    EXPECT_EQ(BCMenu::HandleMenuChar('S', 0, file), 0);

    // A plain AppendMenu, then re-synchronisation: the new item gets a record and turns owner-drawn.
    AppendMenu(view->m_hMenu, MF_STRING, 5, "Plain");
    view->ResyncItemData();
    ASSERT_EQ(view->ItemDataCount(), 3);
    EXPECT_EQ(view->ItemData(2)->GetTextA(), CString("Plain"));
    EXPECT_TRUE(GetMenuState(view->m_hMenu, 2, MF_BYPOSITION) & MF_OWNERDRAW);
    // A template cut short fails.
    BCMenu broken;
    // Nine bytes are the header (4), the flags of "&File" (2), the "&" (2) and half of the "F", so
    // the data ends inside a text without its terminator.
    EXPECT_FALSE(broken.LoadMenuTemplate(t.bytes.data(), 9));
}

TEST(BCMenuDrawing, MeasurementsOfBothStyles) {
    const int cyMenu = GetSystemMetrics(SM_CYMENU);
    for (BOOL classic : {FALSE, TRUE}) {
        BCMenu::SetClassicTheme(classic);
        BCMenu menu;
        menu.CreatePopupMenu();
        // An empty text leaves only the fixed parts of the width: 16 + 7 + 8 = 31 in the XP style
        // and 16 * 2 + 1 = 33 in the classic one.
        menu.AppendODMenuA("", MF_STRING, 1);
        menu.AppendODMenuA(nullptr, MF_STRING, 0);
        MEASUREITEMSTRUCT m{};
        m.itemData = reinterpret_cast<ULONG_PTR>(menu.ItemData(0));
        menu.MeasureItem(&m);
        const int margin = classic ? 4 : 7;
        EXPECT_EQ(int(m.itemWidth), classic ? 16 * 2 + 1 : 16 + 7 + 8);
        EXPECT_EQ(int(m.itemHeight), std::max(cyMenu, 16 + margin));
        m.itemData = reinterpret_cast<ULONG_PTR>(menu.ItemData(1));
        menu.MeasureItem(&m);
        EXPECT_EQ(int(m.itemWidth), 0);
        // A separator has half the height, rounded down: 23 / 2 = 11 in the XP style and 20 / 2 =
        // 10 in the classic one, unless half the system menu height is larger.
        EXPECT_EQ(int(m.itemHeight), std::max(cyMenu >> 1, (16 + margin) / 2));
    }
    EXPECT_EQ(BCMenu::BlendTowardWhite(RGB(10, 20, 30), 0), RGB(10, 20, 30));
    // A factor outside 0 to 1 leaves the colour as it is instead of being clamped, which would
    // have given white here.
    EXPECT_EQ(BCMenu::BlendTowardWhite(RGB(10, 20, 30), 1.5), RGB(10, 20, 30));
    EXPECT_EQ(BCMenu::BlendTowardWhite(RGB(10, 20, 30), 1), RGB(255, 255, 255));
    // Each channel moves by 0.85 of its distance to 255 and the fraction is dropped: 134 + 121 *
    // 0.85 = 236.85 gives 236.
    EXPECT_EQ(BCMenu::BlendTowardWhite(RGB(134, 165, 196), 0.85), RGB(236, 241, 246));
}

TEST(BCMenuDrawing, GoldenClassicAndXPStyles) {
    for (BOOL classic : {FALSE, TRUE}) {
        BCMenu::SetClassicTheme(classic);
        BCMenu menu;
        menu.CreatePopupMenu();
        HIMAGELIST camera = CameraImage();
        menu.AddGlobalImage(camera, 0, 301);
        // The list is destroyed before anything is drawn, so the pictures depend on the menu
        // having taken its own copy of the image.
        ImageList_Destroy(camera);
        menu.AppendODMenuA("Live view\tF2", MF_STRING, 301, -1);
        menu.AppendODMenuA("Playback\tF3", MF_STRING, 302);
        menu.AppendODMenuA(nullptr, MF_STRING, 0);
        menu.AppendODMenuA("Recording", MF_STRING | MF_CHECKED, 303);
        menu.AppendODMenuA("Disabled", MF_STRING | MF_GRAYED, 304);
        // The same command a second time, drawn selected, so the picture shows the shared image in
        // both a normal and a selected row.
        menu.AppendODMenuA("Live view again", MF_STRING, 301, -1);
        // One state per item in menu order, with 0 for the separator. No popup window is open to
        // supply them, so they repeat the checked and grayed flags by hand.
        HBITMAP b = RenderItems(menu, {0, ODS_SELECTED, 0, ODS_CHECKED, ODS_GRAYED, ODS_SELECTED}, 180);
        ExpectGolden(b, classic ? "bcmenu_classic" : "bcmenu_xp");
        DeleteObject(b);
    }
    // The theme belongs to the class, not to one menu, and the last pass left it classic.
    BCMenu::SetClassicTheme(FALSE);
}

TEST(SkinMenu, MeasurementsAndGolden) {
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 0x8001, "");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(popup, MF_STRING | MF_CHECKED, 0x8002, "Full screen");
    AppendMenu(popup, MF_STRING | MF_GRAYED, 0x8003, "Lock screen");
    AppendMenu(popup, MF_STRING, 0x8004, "Exit");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "System");
    CSkinMenu menu;
    ASSERT_TRUE(menu.AttachMenu(bar));
    // One record for "System" on the bar and five for its popup, in that order; the popup's items
    // therefore start at index 1.
    ASSERT_EQ(menu.Items().size(), 6u);
    EXPECT_EQ(menu.Items()[0]->id, -2);
    MEASUREITEMSTRUCT m{};
    m.itemData = reinterpret_cast<ULONG_PTR>(menu.Items()[1]);
    menu.MeasureItem(&m);
    // The text of this item is empty, so 50 x 18 is the size without any text. The separator keeps
    // the width but is only 5 high.
    EXPECT_EQ(m.itemWidth, 50u);
    EXPECT_EQ(m.itemHeight, 18u);
    m.itemData = reinterpret_cast<ULONG_PTR>(menu.Items()[2]);
    menu.MeasureItem(&m);
    EXPECT_EQ(m.itemWidth, 50u);
    EXPECT_EQ(m.itemHeight, 5u);
    EXPECT_EQ(menu.FindIconIndex(0x8001), -1);
    // The popup's items drawn as the frame shows them.
    CMenu sub;
    sub.Attach(popup);
    // The skin menu is attached to the bar, while RenderItems walks the handle in m_hMenu. This
    // adapter offers it the popup's handle and passes measuring and drawing on to the skin menu.
    struct View {
        HMENU m_hMenu;
        CSkinMenu& menu;
        void MeasureItem(LPMEASUREITEMSTRUCT s) { menu.MeasureItem(s); }
        void DrawItem(LPDRAWITEMSTRUCT d) { menu.DrawItem(d); }
    } view{popup, menu};
    HBITMAP b = RenderItems(view, {0, 0, ODS_CHECKED, ODS_GRAYED, ODS_SELECTED}, 140);
    ExpectGolden(b, "skinmenu");
    DeleteObject(b);
    // Gives up the handle without destroying it, because destroying the bar also destroys the
    // popup attached to it.
    sub.Detach();
    menu.DetachMenu();
    DestroyMenu(bar);
}

// The access keys of the skinned (owner-drawn, text-less) items: the bar's and a popup's, case
// ignored; a grayed item, "&&" and an unknown key find nothing.
TEST(SkinMenu, AccessKeysOfItsItems) {
    HMENU bar = CreateMenu();
    HMENU system = CreatePopupMenu();
    AppendMenu(system, MF_STRING, 0x8001, "&Lock");
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING | MF_GRAYED, 0x8002, "&Gray");
    // "&&" is a literal ampersand, so the access key here is G and not S.
    AppendMenu(system, MF_STRING, 0x8003, "Save && &go");
    HMENU tools = CreatePopupMenu();
    AppendMenu(tools, MF_STRING, 0x8004, "&Backup");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(system), "&System");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");
    CSkinMenu menu;
    ASSERT_TRUE(menu.AttachMenu(bar));
    // An answer packs the item's position in the low word and the action in the high word. 'G' on
    // the system popup must skip the grayed "&Gray" at position 2 and give 3, with the separator
    // counted. 'S' there finds nothing, although the bar has that key.
    const struct {
        HMENU menu;
        UINT key;
        LRESULT answer;
    } cases[] = {
        {bar, 'S', MAKELRESULT(0, MNC_EXECUTE)},    {bar, 't', MAKELRESULT(1, MNC_EXECUTE)},
        {bar, 'Q', MAKELRESULT(0, MNC_IGNORE)},     {system, 'l', MAKELRESULT(0, MNC_EXECUTE)},
        {system, 'G', MAKELRESULT(3, MNC_EXECUTE)}, {system, 'S', MAKELRESULT(0, MNC_IGNORE)},
        {tools, 'B', MAKELRESULT(0, MNC_EXECUTE)},  {nullptr, 'B', MAKELRESULT(0, MNC_IGNORE)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu.MenuChar(c.menu, c.key), c.answer) << char(c.key);
    menu.DetachMenu();
    DestroyMenu(bar);
}
