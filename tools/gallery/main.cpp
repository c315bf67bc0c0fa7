// The control gallery: one dialog per control family showing its controls in their common states,
// each page once with a Latin and once with a Chinese dialog font. With --snapshot DIR every page is
// written as a PNG of the desktop and the program exits.
#include "alarmlog_pages.h"
#include "cfga_pages.h"
#include "alarmcfg_pages.h"
#include "alarmperiph_pages.h"
#include "periph_pages.h"
#include "farconf_pages.h"
#include "farconf_rec_pages.h"
#include "device_pages.h"
#include "devcfg_pages.h"
#include "discovery_pages.h"
#include "devpages_pages.h"
#include "cfgb_pages.h"
#include "cfgnet_pages.h"
#include "pos_pages.h"
#include "emap_pages.h"
#include "backup_pages.h"
#include "editors_pages.h"
#include "areas_pages.h"
#include "tvwall_pages.h"
#include "liveview_pages.h"
#include "liveview_page_pages.h"
#include "liveview_panel_pages.h"
#include "ptz_pages.h"
#include "menus_pages.h"
#include "webctl_pages.h"
#include "webclient_pages.h"
#include "webpanels_pages.h"
#include "playback_page_pages.h"
#include "pbctl_pages.h"
#include "smart_pages.h"
#include "state_pages.h"
#include "playback_pages.h"
#include "second_pages.h"
#include "system_pages.h"
#include "toolkit_more_pages.h"
#include "toolkit_pages.h"

#include "platform/gui/texts.h"
#include "platform/gui/commctrl.h"
#include "platform/gui/commdlg.h"
#include "platform/gui/dialog.h"
#include "platform/gui/imagelist.h"
#include "platform/gui/richedit.h"
#include "platform/win32/codepage.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <deque>
#include <string>
#include <vector>

namespace {

// Page controls are numbered from 1000 upwards by Item, so the navigation ids below that cannot
// collide with them.
enum : WORD { kPrev = 901, kNext = 902, kFirstItem = 1000 };
// The size is used twice: for the desktop itself in main and for centring each page in ShowPage.
// Both have to agree or the pages sit off centre.
constexpr int kDesktopWidth = 760;
constexpr int kDesktopHeight = 520;

// T reads this flag when a text is asked for, so it has to be set before a page is built. Changing
// it later does not alter texts already placed in a template.
bool g_chinese = false;
// A deque leaves its elements where they are when it grows at the end, so pointers from c_str stay
// valid. In a vector, growth would move the strings, and short ones carry their characters with
// them. The texts stay for the whole run.
std::deque<std::string> g_texts; // GBK texts that outlive the templates built from them

// A text in the page's language; the Chinese one is written in UTF-8 here and kept as GBK.
const char* T(const char* latin, const char* chineseUtf8) {
    // The Latin text is handed back as it came, so it has to be a literal or otherwise outlive the
    // page; only the converted Chinese text is stored.
    if (!g_chinese) {
        return latin;
    }
    g_texts.push_back(win32::Utf8ToGbk(chineseUtf8));
    return g_texts.back().c_str();
}

// Sixteen-pixel pictures drawn with GDI: folder, camera, disk, alarm, document, star.
HIMAGELIST MakeImages() {
    // The position in the strip is the image index that the pages use: 0 folder, 1 camera, 2 disk,
    // 3 alarm, 4 document, 5 star. Reordering the drawings would change the icons on several
    // pages.
    constexpr int kCount = 6;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen and not with the memory DC, which starts with
    // a monochrome bitmap selected and would give a strip without colours.
    HBITMAP strip = CreateCompatibleBitmap(screen, 16 * kCount, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, 16 * kCount, 16};
    // This magenta is the transparent colour named again in ImageList_AddMasked, so no picture may
    // use it for a visible part.
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    // Coordinates are relative to the picture, and image * 16 moves them to its place in the
    // strip. The outline has half the fill's brightness: a fill of (240, 200, 80) gets a pen of
    // (120, 100, 40).
    auto box = [&](int image, int l, int t, int r, int b, COLORREF fill) {
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(GetRValue(fill) / 2, GetGValue(fill) / 2, GetBValue(fill) / 2));
        HGDIOBJ ob = SelectObject(dc, brush);
        HGDIOBJ op = SelectObject(dc, pen);
        Rectangle(dc, image * 16 + l, t, image * 16 + r, b);
        // The former brush and pen go back into the DC first, because GDI objects must not be
        // deleted while they are selected.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
        DeleteObject(pen);
    };
    auto disc = [&](int image, int l, int t, int r, int b, COLORREF fill) {
        HBRUSH brush = CreateSolidBrush(fill);
        HGDIOBJ ob = SelectObject(dc, brush);
        HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, image * 16 + l, t, image * 16 + r, b);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
    };
    box(0, 1, 3, 8, 6, RGB(230, 180, 60)); // folder tab and body
    // Later shapes cover earlier ones, so the body has to follow the tab. The camera's lens and
    // the alarm's white bar depend on the same order.
    box(0, 1, 5, 15, 14, RGB(240, 200, 80));
    box(1, 1, 4, 11, 12, RGB(70, 90, 120)); // camera body, lens and hood
    disc(1, 3, 5, 9, 11, RGB(120, 190, 240));
    box(1, 11, 5, 15, 11, RGB(90, 110, 140));
    box(2, 1, 2, 15, 14, RGB(150, 150, 160)); // disk
    box(2, 3, 10, 13, 12, RGB(60, 200, 80));
    disc(3, 2, 2, 14, 14, RGB(220, 50, 40)); // alarm
    box(3, 7, 4, 9, 10, RGB(255, 255, 255));
    box(4, 3, 1, 13, 15, RGB(255, 255, 255)); // document with lines
    box(4, 5, 4, 11, 5, RGB(90, 90, 90));
    box(4, 5, 7, 11, 8, RGB(90, 90, 90));
    box(4, 5, 10, 10, 11, RGB(90, 90, 90));
    disc(5, 2, 2, 14, 14, RGB(250, 210, 40)); // star-ish
    // The strip has to leave the DC before the image list reads it, since a bitmap that is still
    // selected cannot be used reliably elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, kCount, 0);
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    // ImageList_AddMasked copies the pixels, so the strip is no longer needed. The caller owns the
    // returned list, and main destroys it at the end.
    DeleteObject(strip);
    return list;
}

// Main sets this before the first page is shown; the fill functions pass it to the trees, lists,
// toolbar and extended combo box.
HIMAGELIST g_images = nullptr;

// A page: its template items and how it fills its controls once created.
struct Page {
    // The name becomes part of the snapshot's file name and is therefore not translated, while the
    // caption comes from T.
    const char* name;
    const char* caption;
    // The items hold bare pointers to class names and texts, so those have to live until the
    // dialog has been created.
    std::vector<DIALOGITEMTEMPLATE> items;
    // Runs during WM_INITDIALOG, when the controls exist but the dialog has not yet been centred.
    // Anything that depends on screen coordinates belongs in place instead.
    void (*fill)(HWND dialog);
    void (*place)(HWND dialog) = nullptr; // once the page has its place on the desktop
};

// Pages sets this back to kFirstItem for each build, so a control has the same id in both
// languages.
WORD g_nextId = kFirstItem;
DIALOGITEMTEMPLATE Item(const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy,
                        DWORD ex = 0) {
    // WS_VISIBLE is added here for every item, and the id counts up with each call. Inserting an
    // item therefore shifts the ids of those after it, which is why the fill functions look
    // controls up with Nth.
    return DIALOGITEMTEMPLATE{cls, text, style | WS_VISIBLE, ex, x, y, cx, cy, g_nextId++};
}
// The index starts at 0 and counts direct children of the dialog only. Group boxes are buttons too
// and count as such. With fewer than n + 1 matches the result is null.
HWND Nth(HWND dialog, const char* cls, int n) {
    // The n-th control of a class, in creation order.
    int seen = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        char name[64];
        GetClassName(c, name, sizeof name);
        // The counter moves only when the class matches, as the second condition is not evaluated
        // otherwise. For n = 1 the first match compares 0 and the second compares 1 and is
        // returned. Case is ignored, as it is for window class names.
        if (strcasecmp(name, cls) == 0 && seen++ == n) {
            return c;
        }
    }
    return nullptr;
}

void AddButtons(std::vector<DIALOGITEMTEMPLATE>& items, short width, short height) {
    // Only the last item is examined, so a page with a status bar has to list it last. On a page
    // 220 units high the buttons sit at y = 199, or at y = 187 above a status bar.
    if (!items.empty() && std::strcmp(items.back().className, STATUSCLASSNAME) == 0) {
        height = short(height - 12); // above the status bar
    }
    // These bypass Item because they need fixed ids that PageProc can recognise. ShowPage appends
    // them after the page's own items, so they do not disturb the button indexes used with Nth.
    items.push_back({WC_BUTTON, T("< Previous", "< 上一页"), BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0,
                     short(width - 166), short(height - 21), 50, 14, kPrev});
    items.push_back({WC_BUTTON, T("Next >", "下一页 >"), BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0,
                     short(width - 112), short(height - 21), 50, 14, kNext});
    items.push_back({WC_BUTTON, T("Close", "关闭"), BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0,
                     short(width - 57), short(height - 21), 50, 14, IDCANCEL});
}

constexpr short kPageCx = 330;
constexpr short kPageCy = 220;

// --- Buttons and statics ---
Page ButtonsPage() {
    Page p{"buttons", T("Buttons and statics", "按钮和静态文本"), {}, nullptr};
    auto& v = p.items;
    v.push_back(Item(WC_BUTTON, T("Push buttons", "命令按钮"), BS_GROUPBOX, 7, 5, 100, 92));
    v.push_back(
        Item(WC_BUTTON, T("Default", "默认"), BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 16, 18, 80, 14));
    v.push_back(Item(WC_BUTTON, T("Normal", "普通"), BS_PUSHBUTTON | WS_TABSTOP, 16, 36, 80, 14));
    v.push_back(Item(WC_BUTTON, T("Pressed", "按下"), BS_PUSHBUTTON | WS_TABSTOP, 16, 54, 80, 14));
    v.push_back(Item(WC_BUTTON, T("Disabled", "禁用"), BS_PUSHBUTTON | WS_DISABLED, 16, 72, 80, 14));
    v.push_back(Item(WC_BUTTON, T("Check boxes", "复选框"), BS_GROUPBOX, 114, 5, 100, 92));
    v.push_back(
        Item(WC_BUTTON, T("Unchecked", "未选"), BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 122, 18, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Checked", "已选"), BS_AUTOCHECKBOX | WS_TABSTOP, 122, 36, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Indeterminate", "不确定"), BS_AUTO3STATE | WS_TABSTOP, 122, 54, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Disabled", "禁用"), BS_AUTOCHECKBOX | WS_DISABLED, 122, 72, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Radio buttons", "单选按钮"), BS_GROUPBOX, 221, 5, 102, 92));
    // WS_GROUP starts a new group here, and automatic radio buttons clear one another within their
    // group. Without it the group would reach back to the check boxes.
    v.push_back(
        Item(WC_BUTTON, T("Day", "白天"), BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 229, 18, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Night", "夜间"), BS_AUTORADIOBUTTON, 229, 36, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Automatic", "自动"), BS_AUTORADIOBUTTON, 229, 54, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Disabled", "禁用"), BS_AUTORADIOBUTTON | WS_DISABLED, 229, 72, 86, 12));
    v.push_back(Item(WC_BUTTON, T("Static text and frames", "静态文本和边框"), BS_GROUPBOX, 7, 102, 316, 92));
    v.push_back(Item(WC_STATIC, T("Left aligned", "左对齐"), SS_LEFT, 16, 116, 90, 10));
    v.push_back(Item(WC_STATIC, T("Centred", "居中"), SS_CENTER, 116, 116, 90, 10));
    v.push_back(Item(WC_STATIC, T("Right aligned", "右对齐"), SS_RIGHT, 224, 116, 90, 10));
    v.push_back(Item(WC_STATIC, "", SS_ETCHEDHORZ, 16, 131, 298, 2));
    v.push_back(Item(WC_STATIC, T("Sunken", "凹陷"), SS_CENTER | SS_SUNKEN, 16, 140, 90, 12));
    v.push_back(Item(WC_STATIC, T("Disabled", "禁用"), SS_CENTER | WS_DISABLED, 116, 140, 90, 12));
    v.push_back(Item(WC_STATIC, "", SS_ETCHEDFRAME, 224, 138, 90, 16));
    v.push_back(Item(WC_STATIC, "", SS_BLACKFRAME, 16, 160, 90, 26));
    v.push_back(
        Item(WC_STATIC,
             T("A longer note that wraps onto a second line.", "较长的说明文字会自动换行到第二行显示。"),
             SS_LEFT, 116, 160, 198, 26));
    // The indexes count the group boxes as well: 0 is the first frame, 1 to 4 the push buttons, 5
    // the second frame, 6 to 9 the check boxes, 10 the third frame and 11 to 14 the radio buttons.
    // An added button above shifts them.
    p.fill = [](HWND d) {
        // BM_SETSTATE gives the button its pushed look without a click, so no WM_COMMAND is sent
        // and the look stays for the picture.
        SendMessage(Nth(d, WC_BUTTON, 3), BM_SETSTATE, TRUE, 0);
        SendMessage(Nth(d, WC_BUTTON, 7), BM_SETCHECK, BST_CHECKED, 0);
        SendMessage(Nth(d, WC_BUTTON, 8), BM_SETCHECK, BST_INDETERMINATE, 0);
        SendMessage(Nth(d, WC_BUTTON, 9), BM_SETCHECK, BST_CHECKED, 0);
        SendMessage(Nth(d, WC_BUTTON, 12), BM_SETCHECK, BST_CHECKED, 0);
    };
    return p;
}

// --- Edits, list boxes and combo boxes ---
Page EditsPage() {
    Page p{"edits", T("Edits and lists", "编辑框和列表"), {}, nullptr};
    auto& v = p.items;
    // The styles that the single-line fields share; each field adds its own, such as ES_PASSWORD.
    // The multi-line edit below leaves them out, because ES_AUTOHSCROLL would stop its lines from
    // wrapping.
    const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
    v.push_back(Item(WC_STATIC, T("Name:", "名称:"), SS_LEFT, 7, 9, 50, 10));
    v.push_back(Item(WC_EDIT, T("Front door", "前门摄像机"), edit | WS_GROUP, 60, 7, 100, 13));
    v.push_back(Item(WC_STATIC, T("Password:", "密码:"), SS_LEFT, 7, 27, 50, 10));
    v.push_back(Item(WC_EDIT, "secret", edit | ES_PASSWORD, 60, 25, 100, 13));
    v.push_back(Item(WC_STATIC, T("Port:", "端口:"), SS_LEFT, 7, 45, 50, 10));
    v.push_back(Item(WC_EDIT, "8000", edit | ES_NUMBER, 60, 43, 100, 13));
    v.push_back(Item(WC_STATIC, T("Read-only:", "只读:"), SS_LEFT, 7, 63, 50, 10));
    v.push_back(Item(WC_EDIT, T("192.168.1.64", "只读文本"), edit | ES_READONLY, 60, 61, 100, 13));
    v.push_back(Item(WC_STATIC, T("Disabled:", "禁用:"), SS_LEFT, 7, 81, 50, 10));
    v.push_back(Item(WC_EDIT, T("Not available", "不可用"), edit | WS_DISABLED, 60, 79, 100, 13));
    v.push_back(Item(WC_EDIT,
                     T("Multi-line edit:\r\nline two\r\nline three\r\nline four\r\nline five\r\nline six",
                       "多行编辑框:\r\n第二行\r\n第三行\r\n第四行\r\n第五行\r\n第六行"),
                     ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7,
                     99, 153, 58));
    v.push_back(Item(WC_LISTBOX, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 170, 7, 72, 70));
    v.push_back(Item(WC_LISTBOX, "", LBS_NOTIFY | LBS_EXTENDEDSEL | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 251,
                     7, 72, 70));
    // The height of a drop-down combo box includes its opened list. That is why these can be 80
    // units high and still stand only 18 units apart.
    v.push_back(Item(WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 170, 84, 153, 80));
    v.push_back(
        Item(WC_COMBOBOX, "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 170, 102, 153, 80));
    v.push_back(Item(WC_COMBOBOXEX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 170, 120, 153, 80));
    v.push_back(Item(WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED, 170, 138, 153, 80));
    v.push_back(Item(WC_STATIC, T("Select a camera, a channel or a disk.", "请选择摄像机、通道或磁盘。"),
                     SS_LEFT, 7, 164, 316, 10));
    p.fill = [](HWND d) {
        // Fill runs while g_chinese still has the page's value, so T picks the same language here
        // as it did for the template.
        const char* cameras[] = {T("Gate", "大门"),   T("Lobby", "大厅"),   T("Car park", "停车场"),
                                 T("Stairs", "楼梯"), T("Store", "仓库"),   T("Office", "办公室"),
                                 T("Roof", "屋顶"),   T("Corridor", "走廊")};
        for (HWND list : {Nth(d, WC_LISTBOX, 0), Nth(d, WC_LISTBOX, 1)}) {
            for (const char* c : cameras) {
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
            }
        }
        SendMessage(Nth(d, WC_LISTBOX, 0), LB_SETCURSEL, 2, 0);
        // A multiple-selection list takes LB_SETSEL per row, where the first list uses
        // LB_SETCURSEL. Rows 1, 3 and 4 show both a separate and a joined selection.
        SendMessage(Nth(d, WC_LISTBOX, 1), LB_SETSEL, TRUE, 1);
        SendMessage(Nth(d, WC_LISTBOX, 1), LB_SETSEL, TRUE, 3);
        SendMessage(Nth(d, WC_LISTBOX, 1), LB_SETSEL, TRUE, 4);
        const char* channels[] = {T("Channel 1", "通道 1"), T("Channel 2", "通道 2"),
                                  T("Channel 3", "通道 3")};
        for (int i = 0; i < 3; ++i) {
            // The combo box inside the extended one is that control's child and not the dialog's,
            // so Nth does not count it. Index 2 is therefore the disabled box.
            for (HWND combo : {Nth(d, WC_COMBOBOX, 0), Nth(d, WC_COMBOBOX, 1), Nth(d, WC_COMBOBOX, 2)}) {
                SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(channels[i]));
            }
        }
        SendMessage(Nth(d, WC_COMBOBOX, 0), CB_SETCURSEL, 0, 0);
        // The typed text is deliberately none of the list's entries, which only the editable combo
        // box allows.
        SetWindowText(Nth(d, WC_COMBOBOX, 1), T("Typed text", "输入的文字"));
        SendMessage(Nth(d, WC_COMBOBOX, 2), CB_SETCURSEL, 1, 0);
        HWND ex = Nth(d, WC_COMBOBOXEX, 0);
        SendMessage(ex, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(g_images));
        const char* disks[] = {T("Disk C: system", "磁盘 C: 系统"), T("Disk D: records", "磁盘 D: 录像"),
                               T("Disk E: backup", "磁盘 E: 备份")};
        for (int i = 0; i < 3; ++i) {
            COMBOBOXEXITEM item{};
            // An extended combo box uses just the fields named in the mask. Both image fields are
            // set to the disk picture, so the icon stays the same when an entry is selected.
            item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
            item.iItem = i;
            item.pszText = const_cast<LPSTR>(disks[i]);
            item.iImage = item.iSelectedImage = 2;
            SendMessage(ex, CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
        SendMessage(ex, CB_SETCURSEL, 1, 0);
    };
    return p;
}

// --- List view, header and tree view ---
Page ListsPage() {
    Page p{"lists", T("List view and tree view", "列表视图和树视图"), {}, nullptr};
    auto& v = p.items;
    v.push_back(
        Item(WC_TREEVIEW, "",
             TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7,
             7, 100, 120));
    v.push_back(
        Item(WC_LISTVIEW, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 114, 7, 209, 120));
    v.push_back(Item(WC_TREEVIEW, "",
                     TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES | WS_BORDER, 7, 133,
                     100, 60));
    v.push_back(
        Item(WC_LISTVIEW, "", LVS_REPORT | LVS_NOCOLUMNHEADER | WS_BORDER | WS_DISABLED, 114, 133, 209, 60));
    p.fill = [](HWND d) {
        for (int t = 0; t < 2; ++t) {
            HWND tree = Nth(d, WC_TREEVIEW, t);
            SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(g_images));
            // Appends an item below the given parent and returns its handle, so the calls can
            // build the tree from the top down. TVI_LAST keeps the items in the order of the
            // calls.
            auto add = [&](HTREEITEM parent, const char* text, int image) {
                TVINSERTSTRUCT in{};
                in.hParent = parent;
                in.hInsertAfter = TVI_LAST;
                in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
                in.item.pszText = const_cast<LPSTR>(text);
                in.item.iImage = in.item.iSelectedImage = image;
                return reinterpret_cast<HTREEITEM>(
                    SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
            };
            HTREEITEM site = add(TVI_ROOT, T("Head office", "总部"), 0);
            HTREEITEM first = add(site, T("Gate", "大门"), 1);
            add(site, T("Lobby", "大厅"), 1);
            HTREEITEM alarm = add(site, T("Alarm in 1", "报警输入 1"), 3);
            HTREEITEM branch = add(TVI_ROOT, T("Branch", "分部"), 0);
            add(branch, T("Store", "仓库"), 1);
            if (t == 0) {
                add(TVI_ROOT, T("Records", "录像"), 2);
                // Expanding comes after the children have been added, since an item without
                // children has nothing to open.
                SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(site));
                SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(alarm));
            } else {
                SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(site));
                TVITEM check{};
                check.mask = TVIF_STATE;
                check.stateMask = TVIS_STATEIMAGEMASK;
                // With TVS_CHECKBOXES, state image 1 is the empty box and 2 the ticked one. The
                // state mask limits the change to that image and leaves the expanded and selected
                // bits alone.
                check.state = INDEXTOSTATEIMAGEMASK(2);
                check.hItem = first;
                SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&check));
            }
        }
        const char* columns[] = {T("Camera", "摄像机"), T("Address", "地址"), T("State", "状态")};
        const int widths[] = {110, 110, 80};
        const char* rows[][3] = {
            {T("Gate", "大门"), "192.168.1.64", T("Recording", "录像中")},
            {T("Lobby", "大厅"), "192.168.1.65", T("Idle", "空闲")},
            {T("Car park", "停车场"), "192.168.1.66", T("Alarm", "报警")},
            {T("Stairs", "楼梯"), "192.168.1.67", T("Offline", "离线")},
            {T("Store", "仓库"), "192.168.1.68", T("Recording", "录像中")},
        };
        for (int l = 0; l < 2; ++l) {
            HWND list = Nth(d, WC_LISTVIEW, l);
            SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(g_images));
            // The extended styles go in before the rows, and the check boxes exist only in the
            // first list; the ticks set further down depend on LVS_EX_CHECKBOXES.
            ListView_SetExtendedListViewStyle(list, l == 0 ? LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                                                                 LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES
                                                           : LVS_EX_FULLROWSELECT);
            // The columns have to exist before the sub-item texts can be stored. The second list
            // needs them as well, even though LVS_NOCOLUMNHEADER hides their titles.
            for (int c = 0; c < 3; ++c) {
                LVCOLUMN col{};
                col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
                col.pszText = const_cast<LPSTR>(columns[c]);
                col.cx = widths[c];
                col.iSubItem = c;
                SendMessage(list, LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&col));
            }
            for (int r = 0; r < 5; ++r) {
                LVITEM item{};
                item.mask = LVIF_TEXT | LVIF_IMAGE;
                item.iItem = r;
                item.pszText = const_cast<LPSTR>(rows[r][0]);
                // Row 2 is the camera in the alarm state and gets the alarm picture; the others
                // get the camera picture.
                item.iImage = r == 2 ? 3 : 1;
                SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
                // Column 0 is the item itself and was set when the row was inserted, so the loop
                // starts at 1.
                for (int c = 1; c < 3; ++c) {
                    LVITEM sub{};
                    sub.mask = LVIF_TEXT;
                    sub.iItem = r;
                    sub.iSubItem = c;
                    sub.pszText = const_cast<LPSTR>(rows[r][c]);
                    SendMessage(list, LVM_SETITEMTEXT, r, reinterpret_cast<LPARAM>(&sub));
                }
            }
            if (l == 0) {
                LVITEM state{};
                // LVM_SETITEMSTATE takes the row from wParam and reads just state and stateMask,
                // so no other field is filled in. Row 1 is selected and rows 0 and 4 are ticked.
                state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                state.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessage(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
                LVITEM check{};
                check.stateMask = LVIS_STATEIMAGEMASK;
                check.state = INDEXTOSTATEIMAGEMASK(2);
                SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
                SendMessage(list, LVM_SETITEMSTATE, 4, reinterpret_cast<LPARAM>(&check));
            }
        }
    };
    return p;
}

// --- Ranges: trackbars, progress bars, up-down, scroll bars, tabs ---
Page RangesPage() {
    Page p{"ranges", T("Tabs, ranges and fields", "选项卡、范围和字段"), {}, nullptr};
    auto& v = p.items;
    // The tab control is a sibling of the fields drawn inside its frame and not their parent, so
    // hiding or moving it would leave them where they are.
    v.push_back(Item(WC_TABCONTROL, "", WS_TABSTOP | WS_CLIPSIBLINGS, 7, 5, 316, 48));
    v.push_back(Item(WC_STATIC, T("Brightness:", "亮度:"), SS_LEFT, 16, 26, 50, 10));
    v.push_back(Item(TRACKBAR_CLASS, "", TBS_AUTOTICKS | WS_TABSTOP, 66, 22, 120, 18));
    v.push_back(Item(WC_STATIC, T("Contrast:", "对比度:"), SS_LEFT, 192, 26, 44, 10));
    v.push_back(Item(TRACKBAR_CLASS, "", TBS_NOTICKS | WS_DISABLED, 236, 22, 80, 18));
    v.push_back(Item(WC_STATIC, T("Copying:", "复制:"), SS_LEFT, 7, 62, 50, 10));
    v.push_back(Item(PROGRESS_CLASS, "", 0, 60, 61, 120, 11));
    v.push_back(Item(WC_STATIC, T("Disk used:", "磁盘使用:"), SS_LEFT, 7, 78, 50, 10));
    v.push_back(Item(PROGRESS_CLASS, "", PBS_SMOOTH, 60, 77, 120, 11));
    v.push_back(Item(WC_STATIC, T("Channels:", "通道数:"), SS_LEFT, 7, 96, 50, 10));
    v.push_back(Item(WC_EDIT, "16", ES_NUMBER | WS_BORDER | WS_TABSTOP, 60, 94, 40, 13));
    // The given position matters little: UDS_ALIGNRIGHT puts the arrows at the right edge of the
    // buddy edit once UDM_SETBUDDY has been sent.
    v.push_back(Item(UPDOWN_CLASS, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 100, 94, 10, 13));
    v.push_back(Item(WC_STATIC, T("Address:", "地址:"), SS_LEFT, 7, 114, 50, 10));
    v.push_back(Item(WC_IPADDRESS, "", WS_TABSTOP, 60, 112, 120, 13));
    v.push_back(Item(WC_STATIC, T("Date:", "日期:"), SS_LEFT, 7, 132, 50, 10));
    v.push_back(Item(DATETIMEPICK_CLASS, "", DTS_SHORTDATEFORMAT | WS_TABSTOP, 60, 130, 120, 13));
    v.push_back(Item(WC_STATIC, T("Time:", "时间:"), SS_LEFT, 7, 150, 50, 10));
    v.push_back(Item(DATETIMEPICK_CLASS, "", DTS_TIMEFORMAT | WS_TABSTOP, 60, 148, 120, 13));
    v.push_back(Item(WC_STATIC, T("Volume:", "音量:"), SS_LEFT, 192, 62, 44, 10));
    v.push_back(Item(TRACKBAR_CLASS, "", TBS_VERT | TBS_AUTOTICKS | TBS_BOTH | WS_TABSTOP, 200, 74, 24, 88));
    v.push_back(Item(WC_SCROLLBAR, "", SBS_VERT, 240, 62, 10, 100));
    v.push_back(Item(WC_SCROLLBAR, "", SBS_HORZ, 256, 62, 67, 10));
    v.push_back(Item(WC_SCROLLBAR, "", SBS_HORZ | WS_DISABLED, 256, 78, 67, 10));
    p.fill = [](HWND d) {
        HWND tab = Nth(d, WC_TABCONTROL, 0);
        const char* tabs[] = {T("Picture", "图像"), T("Recording", "录像"), T("Network", "网络"),
                              T("Alarm", "报警")};
        for (int i = 0; i < 4; ++i) {
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPSTR>(tabs[i]);
            SendMessage(tab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
        }
        // Puts the tab control below its siblings, so that the brightness and contrast fields
        // inside its area stay visible. WS_CLIPSIBLINGS then keeps it from painting over them.
        SetWindowPos(tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        HWND bright = Nth(d, TRACKBAR_CLASS, 0);
        // The range is set without a redraw, and the position that follows draws the control once.
        // The contrast slider keeps the default range of 0 to 100, so its 50 is the middle.
        SendMessage(bright, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
        SendMessage(bright, TBM_SETPOS, TRUE, 6);
        SendMessage(Nth(d, TRACKBAR_CLASS, 1), TBM_SETPOS, TRUE, 50);
        HWND volume = Nth(d, TRACKBAR_CLASS, 2);
        SendMessage(volume, TBM_SETRANGE, FALSE, MAKELPARAM(0, 8));
        SendMessage(volume, TBM_SETPOS, TRUE, 3);
        // The progress bars keep their default range of 0 to 100, so these positions read as
        // percentages.
        SendMessage(Nth(d, PROGRESS_CLASS, 0), PBM_SETPOS, 35, 0);
        HWND used = Nth(d, PROGRESS_CLASS, 1);
        SendMessage(used, PBM_SETPOS, 80, 0);
        SendMessage(used, PBM_SETBARCOLOR, 0, RGB(200, 60, 40));
        HWND spin = Nth(d, UPDOWN_CLASS, 0);
        // The buddy comes first, because UDS_SETBUDDYINT writes the position into it. The range
        // comes before the position, so that 16 falls between the limits 1 and 64 instead of the
        // control's default range.
        SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Nth(d, WC_EDIT, 0)), 0);
        SendMessage(spin, UDM_SETRANGE32, 1, 64);
        SendMessage(spin, UDM_SETPOS32, 0, 16);
        SendMessage(Nth(d, WC_IPADDRESS, 0), IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 64));
        // A fixed date and time, shared by both pickers, keeps the pictures the same from run to
        // run.
        SYSTEMTIME st{};
        st.wYear = 2026;
        st.wMonth = 3;
        st.wDay = 14;
        st.wHour = 9;
        st.wMinute = 30;
        st.wSecond = 5;
        DateTime_SetSystemtime(Nth(d, DATETIMEPICK_CLASS, 0), GDT_VALID, &st);
        DateTime_SetSystemtime(Nth(d, DATETIMEPICK_CLASS, 1), GDT_VALID, &st);
        for (int i = 0; i < 3; ++i) {
            // With a range of 0 to 100 and a page of 20, the thumb covers about a fifth of the
            // track and can reach position 81 at most. Both positions used, 30 for the vertical
            // bar and 55 for the horizontal ones, lie within that.
            SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 20, i == 0 ? 30 : 55, 0};
            SetScrollInfo(Nth(d, WC_SCROLLBAR, i), SB_CTL, &si, TRUE);
        }
    };
    return p;
}

// --- Toolbar, status bar, header and tooltips ---
HWND g_tips[2] = {nullptr, nullptr};
Page BarsPage() {
    Page p{"bars", T("Toolbar, status bar and tips", "工具栏、状态栏和提示"), {}, nullptr};
    auto& v = p.items;
    // The zero size is intended: CCS_TOP and the later TB_AUTOSIZE give the toolbar its place and
    // height.
    v.push_back(
        Item(TOOLBARCLASSNAME, "", TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0));
    v.push_back(Item(WC_HEADER, "", HDS_BUTTONS | HDS_HORZ, 7, 30, 316, 12));
    v.push_back(Item(WC_BUTTON, T("Hover me", "悬停这里"), BS_PUSHBUTTON | WS_TABSTOP, 7, 60, 70, 14));
    v.push_back(Item(WC_STATIC, T("Tooltips show over their tools:", "提示显示在工具上方:"), SS_LEFT, 90, 62,
                     200, 10));
    v.push_back(Item(WC_STATIC, T("Rich edit with highlighted matches:", "富文本框中高亮的匹配:"), SS_LEFT, 7,
                     112, 300, 10));
    v.push_back(
        Item(RICHEDIT_CLASS, "", ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 7, 124, 316, 44));
    // The status bar has to stay the last item, as AddButtons looks there to decide whether to
    // move its buttons up.
    v.push_back(Item(STATUSCLASSNAME, "", SBARS_SIZEGRIP, 0, 0, 0, 0));
    p.fill = [](HWND d) {
        HWND bar = Nth(d, TOOLBARCLASSNAME, 0);
        // The toolbar has to learn the structure's size before any button is added, as it uses the
        // size to tell which version of TBBUTTON it receives.
        SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessage(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(g_images));
        const char* labels[] = {T("Open", "打开"), T("Record", "录像"), T("Alarm", "报警"),
                                T("Disk", "磁盘")};
        TBBUTTON buttons[6]{};
        const int images[] = {0, 1, -1, 3, 2, 5};
        for (int i = 0; i < 6; ++i) {
            // The ids run from 100 to 105, outside the navigation ids, so PageProc ignores a click
            // on a tool.
            buttons[i].iBitmap = images[i];
            buttons[i].idCommand = 100 + i;
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
        }
        // Index 2 becomes the separator, so the labels skip it: buttons 0, 1, 3 and 4 take labels
        // 0 to 3, and button 5 shows only its picture.
        buttons[2].fsStyle = BTNS_SEP;
        buttons[0].iString = reinterpret_cast<INT_PTR>(labels[0]);
        buttons[1].iString = reinterpret_cast<INT_PTR>(labels[1]);
        buttons[1].fsStyle |= BTNS_CHECK;
        buttons[1].fsState |= TBSTATE_CHECKED;
        buttons[3].iString = reinterpret_cast<INT_PTR>(labels[2]);
        buttons[4].iString = reinterpret_cast<INT_PTR>(labels[3]);
        buttons[4].fsState = 0; // disabled
        buttons[5].iString = -1;
        SendMessage(bar, TB_ADDBUTTONS, 6, reinterpret_cast<LPARAM>(buttons));
        SendMessage(bar, TB_AUTOSIZE, 0, 0);

        HWND header = Nth(d, WC_HEADER, 0);
        const char* heads[] = {T("Time", "时间"), T("Event", "事件"), T("Channel", "通道"),
                               T("Operator", "操作员")};
        const int widths[] = {140, 180, 100, 110};
        for (int i = 0; i < 4; ++i) {
            HDITEM item{};
            item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            item.fmt = HDF_LEFT | HDF_STRING;
            item.pszText = const_cast<LPSTR>(heads[i]);
            item.cxy = widths[i];
            SendMessage(header, HDM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
        }

        HWND rich = Nth(d, RICHEDIT_CLASS, 0);
        SetWindowText(
            rich,
            T("ITEM 001  TEA        2  12.00\r\nITEM 002  COFFEE     1   9.50\r\nTOTAL               21.50",
              "商品 001  茶叶        2  12.00\r\n商品 002  咖啡       1   9.50\r\n合计               21.50"));
        const struct {
            const char* text;
            COLORREF colour;
        } marks[] = {{T("ITEM", "商品"), RGB(0xBB, 0xDE, 0xB1)},
                     {"12.00", RGB(0xAA, 0x95, 0x55)},
                     {T("TOTAL", "合计"), RGB(0xC5, 0xE3, 0xE5)}};
        for (const auto& mark : marks) {
            CHARRANGE match{};
            // Each search starts where the last match ended, and -1 as the end means up to the end
            // of the text. "ITEM" is found twice before the search fails and ends the loop;
            // "12.00" is found once.
            for (LONG from = 0;; from = match.cpMax) {
                FINDTEXTEX find{{from, -1}, mark.text, {0, 0}};
                if (SendMessage(rich, EM_FINDTEXTEX, FR_DOWN | FR_MATCHCASE,
                                reinterpret_cast<LPARAM>(&find)) < 0) {
                    break;
                }
                match = find.chrgText;
                // The character format applies to the selection, so the match has to be selected
                // first. CFM_BACKCOLOR limits the change to the background.
                SendMessage(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&match));
                CHARFORMAT2 f{};
                f.cbSize = sizeof f;
                f.dwMask = CFM_BACKCOLOR;
                f.crBackColor = mark.colour;
                SendMessage(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
            }
        }
        // Collapses the selection to the start, or the last match would stay selected and could
        // hide its colour.
        SendMessage(rich, EM_SETSEL, 0, 0);
        HWND status = Nth(d, STATUSCLASSNAME, 0);
        RECT client;
        GetClientRect(d, &client);
        // Each value is the right edge of a part, not its width: half the client area, three
        // quarters of it, and -1 for the remaining space up to the border.
        int parts[] = {client.right / 2, client.right * 3 / 4, -1};
        SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
        SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(T("Ready", "就绪")));
        SendMessage(status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>(T("16 cameras", "16 路摄像机")));
        SendMessage(status, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("09:30:05"));
        // On WM_SIZE a status bar fits itself to its parent's bottom edge, so the zero arguments
        // are enough.
        SendMessage(status, WM_SIZE, 0, 0);

        // One plain and one balloon tip, tracked so that they show without hovering.
        HWND hover = Nth(d, WC_BUTTON, 0);
        RECT r;
        GetWindowRect(hover, &r);
        const char* texts[] = {T("A plain tooltip", "普通提示"),
                               T("A balloon tip\nover two lines", "气球提示\n共两行文字")};
        for (int i = 0; i < 2; ++i) {
            g_tips[i] = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | (i == 1 ? TTS_BALLOON : 0),
                                       0, 0, 0, 0, d, nullptr, nullptr, nullptr);
            TOOLINFO ti{};
            ti.cbSize = sizeof ti;
            // TTF_TRACK leaves showing the tip to TTM_TRACKACTIVATE, and TTF_ABSOLUTE uses the
            // given screen position as it is. TTF_IDISHWND makes uId the button's window handle.
            ti.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
            ti.hwnd = d;
            ti.uId = reinterpret_cast<UINT_PTR>(hover);
            ti.lpszText = const_cast<LPSTR>(texts[i]);
            // Setting a maximum width also switches the tip to several lines; without it the line
            // break in the balloon's text would not take effect.
            SendMessage(g_tips[i], TTM_SETMAXTIPWIDTH, 0, 300);
            SendMessage(g_tips[i], TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
        }
    };
    // Tracking starts here and not in fill, because the button's screen position is final only
    // after ShowPage has centred the dialog.
    p.place = [](HWND d) {
        HWND hover = Nth(d, WC_BUTTON, 0);
        RECT r;
        GetWindowRect(hover, &r);
        for (int i = 0; i < 2; ++i) {
            // The tool is identified by hwnd and uId, so these have to be the same values that
            // were registered with TTM_ADDTOOL.
            TOOLINFO ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = d;
            ti.uId = reinterpret_cast<UINT_PTR>(hover);
            // The balloon goes further right and lower than the plain tip, so that the two do not
            // cover each other.
            const int x = i == 0 ? r.left + 12 : r.left + 150;
            const int y = i == 0 ? r.bottom + 4 : r.bottom + 26;
            SendMessage(g_tips[i], TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
            SendMessage(g_tips[i], TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
        }
    };
    return p;
}

std::vector<Page> Pages() {
    // Restarting the count and building the pages in this fixed order gives the same ids each
    // time. The elements of a braced list are evaluated from left to right, so the order is
    // certain.
    g_nextId = kFirstItem;
    return {ButtonsPage(), EditsPage(), ListsPage(), RangesPage(), BarsPage()};
}

int g_page = 0;
// PageProc writes the request and the message loop in main carries it out and sets it back to 0.
// The snapshot run does not look at it.
int g_move = 0; // -1, +1 to another page, 2 to close
// Points into the vector that ShowPage fills, so it is valid only until that vector is rebuilt.
// PageProc needs it during creation, before any handle has been returned.
const Page* g_current = nullptr;

INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (g_current->fill != nullptr) {
            // This call happens inside CreateDialogIndirectParam, so the page's controls already
            // exist but ShowPage has not yet received the handle.
            g_current->fill(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kPrev:
            // The procedure only records the wish. Destroying the dialog here would pull the
            // window away while its own message is still being handled.
            g_move = -1;
            return TRUE;
        case kNext:
            g_move = 1;
            return TRUE;
        case IDCANCEL:
            g_move = 2;
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void PumpIdle(HWND dialog) {
    MSG msg;
    // Several rounds are run because handling and painting can post further messages.
    // RDW_UPDATENOW paints at once, so the picture does not depend on a later WM_PAINT.
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

// Shows page `index` in the language `chinese`; returns the dialog.
HWND ShowPage(int index, bool chinese, std::vector<Page>& pages) {
    // The language has to be set before Pages is called, since the texts are chosen while the
    // pages are built. The vector belongs to the caller because g_current points into it after the
    // return.
    g_chinese = chinese;
    pages = Pages();
    Page& page = pages[size_t(index)];
    // The navigation buttons go in before the items' address and count are taken below; appending
    // later could move the array.
    AddButtons(page.items, kPageCx, kPageCy);
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
    t.cx = kPageCx;
    t.cy = kPageCy;
    std::string caption = std::string(page.caption) + (chinese ? " - \xcb\xce\xcc\xe5" : " - Tahoma");
    // The template keeps just a pointer to the caption, so the joined text is stored with the
    // others instead of in the local string.
    g_texts.push_back(caption);
    t.caption = g_texts.back().c_str();
    t.fontFace = chinese ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    t.items = page.items.data();
    t.itemCount = WORD(page.items.size());
    // This has to be set before the dialog is created, because WM_INITDIALOG arrives during the
    // creation and uses it.
    g_current = &page;
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, PageProc, 0);
    if (dialog != nullptr) {
        RECT r;
        // The size in pixels depends on the font, as the template is measured in dialog units, so
        // it is read from the finished window. A dialog 500 pixels wide, for example, is placed at
        // x = (760 - 500) / 2 = 130.
        GetWindowRect(dialog, &r);
        SetWindowPos(dialog, nullptr, (kDesktopWidth - (r.right - r.left)) / 2,
                     (kDesktopHeight - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (page.place != nullptr) {
            page.place(dialog);
        }
    }
    return dialog;
}

// The common dialogs are modal: a timer writes the picture once the dialog shows, then closes it.
std::string g_dialogPicture;
// A timer procedure receives no pointer of the caller's, so the path and the result pass through
// these two globals. SnapCommonDialogs sets both before each dialog.
bool g_dialogSaved = false;
// Called from the dialog's own modal message loop. While no window is active yet it returns with
// the timer still running and tries again about 50 ms later.
void CALLBACK SnapDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND active = GetActiveWindow();
    if (active == nullptr) {
        return;
    }
    // The timer is stopped before the picture is taken, so that a second tick cannot take another
    // one or cancel twice.
    KillTimer(nullptr, id);
    RedrawWindow(active, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_dialogSaved = gui::SaveDesktopPng(g_dialogPicture.c_str());
    // The cancel is posted and not sent, so the dialog closes after this procedure has returned.
    // The modal call then comes back without a choice.
    PostMessage(active, WM_COMMAND, IDCANCEL, 0);
}

// The open dialog in the first drive of the drive table (the drives when there is none) and the
// folder browser at the drives.
int SnapCommonDialogs(const char* folder, int first) {
    int failures = 0;
    // Four characters hold a root such as "C:\" with its terminating zero. An empty string means
    // that no drive was found.
    char root[4] = "";
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A, bit 1 for B and so on, and the lowest set bit wins. With bits 2 and
        // 3 set, i stops at 2 and root becomes "C:\".
        if (drives & (1u << i)) {
            std::snprintf(root, sizeof root, "%c:\\", 'A' + i);
            break;
        }
    }
    for (int which = 0; which < 2; ++which) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s/%02d-%s.png", folder, first + which,
                      which == 0 ? "file-open" : "folder");
        g_dialogPicture = path;
        // Reset for each dialog, so that one which never becomes active counts as a failure and
        // does not inherit the success before it.
        g_dialogSaved = false;
        // The timer has to be started first, because the dialog calls below do not return until
        // the dialog closes. Without a window, SetTimer chooses the id itself and passes it to the
        // procedure.
        SetTimer(nullptr, 0, 50, SnapDialog);
        if (which == 0) {
            // The buffer has to start with a zero, as the open dialog takes its content as the
            // initial file name.
            char file[MAX_PATH] = "";
            OPENFILENAME ofn{};
            ofn.lStructSize = sizeof ofn;
            // The filter is a row of description and pattern pairs, each ended by a zero; the
            // literal's own terminator supplies the second zero that closes the list.
            ofn.lpstrFilter = "Video (*.avi;*.mp4)\0*.avi;*.mp4\0All files (*.*)\0*.*\0";
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrInitialDir = root[0] != 0 ? root : nullptr;
            ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
            GetOpenFileName(&ofn);
        } else {
            BROWSEINFO bi{};
            bi.lpszTitle = "Choose the folder for saved clips.";
            bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
            if (LPITEMIDLIST chosen = SHBrowseForFolder(&bi)) {
                // A chosen folder comes back as an id list that the caller has to free. After the
                // timer's cancel there is none.
                ILFree(chosen);
            }
        }
        if (!g_dialogSaved) {
            std::fprintf(stderr, "gallery: cannot write %s\n", path);
            ++failures;
        }
    }
    return failures;
}

void ClosePage(HWND dialog) {
    // The loop variable is a reference, so the array entries themselves are reset. The next bars
    // page then starts without stale handles, and pages without tips pass straight through.
    for (HWND& tip : g_tips) {
        if (tip != nullptr && IsWindow(tip)) {
            DestroyWindow(tip);
        }
        tip = nullptr;
    }
    DestroyWindow(dialog);
}

} // namespace

int main(int argc, char** argv) {
    const char* snapshot = nullptr;
    bool headless = false;
    // The defaults cover the groups in the table below as well as the basic pages, which are drawn
    // only when the range starts at 0.
    int firstGroup = 0;
    int endGroup = 1 << 20;
    for (int i = 1; i < argc; ++i) {
        // An option that lacks its value fails the i + 1 test, falls through to the last branch
        // and ends with the usage text and exit code 2.
        if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) {
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--groups") == 0 && i + 1 < argc) {
            // FROM-TO: only the groups of pages whose numbers start in [FROM, TO).
            if (std::sscanf(argv[++i], "%d-%d", &firstGroup, &endGroup) != 2) {
                std::fprintf(stderr, "gallery: --groups takes FROM-TO\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            // The controls' own texts (calendar, message boxes, common dialogs) in English.
            ++i;
            // Only "enu", in any case, selects English; any other value gives Chinese without an
            // error.
            gui::SetTextLanguage(strcasecmp(argv[i], "enu") == 0 ? gui::Language::English
                                                                 : gui::Language::Chinese);
        } else {
            std::fprintf(
                stderr,
                "usage: gallery [--headless] [--snapshot DIR [--groups FROM-TO]] [--language enu|chs]\n"
                "Shows the standard controls page by page, with a Latin and a Chinese font.\n"
                "With --snapshot, writes DIR/NN-page-font.png for every page and exits.\n");
            return 2;
        }
    }
    // The desktop gets its size before the display starts and before the first window exists.
    gui::SetDesktopSize(kDesktopWidth, kDesktopHeight);
    // With --headless the display is not started at all. If starting it fails, the program carries
    // on and reports itself as headless.
    const bool shown = !headless && gui::StartDisplay();
    InitCommonControls();
    g_images = MakeImages();
    std::vector<Page> pages;
    // This builds the pages once just to count them. The count is the base for the groups' numbers
    // and, doubled, the length of the interactive round.
    const int pageCount = int(Pages().size());
    int failures = 0;
    if (snapshot != nullptr) {
        // The result is ignored because the folder may already exist. A folder that cannot be used
        // shows up as failed pictures.
        CreateDirectory(snapshot, nullptr);
        // The basic pages take the numbers below the first group; each group of window pages
        // starts at its own number after them, so that a range of groups can be drawn alone.
        if (firstGroup == 0) {
            for (int index = 0; index < pageCount; ++index) {
                for (bool chinese : {false, true}) {
                    HWND dialog = ShowPage(index, chinese, pages);
                    PumpIdle(dialog);
                    char path[1024];
                    // Both languages share a number and differ in the suffix: page 0 gives
                    // 01-buttons-latin.png and 01-buttons-chinese.png.
                    std::snprintf(path, sizeof path, "%s/%02d-%s-%s.png", snapshot, index + 1,
                                  pages[size_t(index)].name, chinese ? "chinese" : "latin");
                    // A dialog that could not be created counts as a failed picture, and the
                    // desktop is then not saved at all.
                    if (dialog == nullptr || !gui::SaveDesktopPng(path)) {
                        std::fprintf(stderr, "gallery: cannot write %s\n", path);
                        ++failures;
                    }
                    if (dialog != nullptr) {
                        ClosePage(dialog);
                    }
                }
            }
        }
        struct Group {
            // The first number of the group, counted from the end of the basic pages. With five of
            // those, offset 90 starts at 95.
            int offset;
            int (*snap)(const char* folder, int first);
        };
        // The entries run in table order, but the numbers come from the offsets, so the order here
        // does not matter for the file names. A group must not take more numbers than there are up
        // to the next higher offset, or its numbers overlap with that group's.
        const Group groups[] = {
            {1, SnapCommonDialogs},       {3, SnapToolkitPages},          {20, SnapToolkitMorePages},
            {40, SnapMenusPages},         {50, SnapToolkitSchedPages},    {70, SnapSystemPages},
            {90, SnapLiveViewPages},      {110, SnapPlaybackWidgetPages}, {130, SnapLiveviewPanelPages},
            {150, SnapLiveviewPagePages}, {170, SnapPlaybackPagePages},   {190, SnapPlaybackControlPages},
            {210, SnapBackupPages},       {230, SnapSmartPages},          {250, SnapPtzPages},
            {270, SnapEditorsPages},      {290, SnapSecondViewPages},     {310, SnapAlarmLogPages},
            {350, SnapPosPages},          {370, SnapTvwallPages},         {330, SnapEmapPages},
            {390, SnapCfgaPages},         {450, SnapAlarmCfgPages},       {490, SnapWebctlPages},
            {470, SnapFarconfPages},      {430, SnapDevicePages},         {410, SnapCfgbPages},
            {530, SnapDiscoveryPages},    {570, SnapFarconfRecPages},     {610, SnapWebclientPages},
            {590, SnapFarconfMorePages},  {510, SnapDevpagesPages},       {550, SnapAlarmPeriphPages},
            {630, SnapCfgnetPages},       {730, SnapWebPanelsPages},      {670, SnapDevcfgPages},
            {710, SnapFarconfPopupPages}, {690, SnapPeriphPages},         {750, SnapAreasPages},
            {770, SnapStateWindowPages},  {790, SnapViewerAboutPages},
        };
        for (const Group& group : groups) {
            // The end is exclusive, so runs with 0-90 and 90-800 draw each group exactly once
            // between them.
            if (group.offset >= firstGroup && group.offset < endGroup) {
                failures += group.snap(snapshot, pageCount + group.offset);
            }
        }
    } else {
        std::fprintf(stderr, "gallery: %s\n", shown ? "shown on the display" : "headless");
        int index = 0;
        bool chinese = false;
        HWND dialog = ShowPage(index, chinese, pages);
        MSG msg;
        // The loop ends on WM_QUIT, on the close request, or when the next page cannot be created
        // and dialog becomes null.
        while (dialog != nullptr && GetMessage(&msg, nullptr, 0, 0)) {
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (g_move != 0) {
                // The request is copied and cleared before the dialog is replaced, so the next
                // page does not act on it again. This runs after the message has been dispatched,
                // when the old dialog can be destroyed.
                const int move = g_move;
                g_move = 0;
                ClosePage(dialog);
                dialog = nullptr;
                if (move == 2) {
                    break;
                }
                // Latin then Chinese for each page, then the next page.
                int step = index * 2 + (chinese ? 1 : 0) + move;
                // Adding the full round before the remainder keeps a step back from the start
                // positive. With five pages, Previous on the first Latin page gives -1, then 9,
                // which is the last page in Chinese.
                step = (step + pageCount * 2) % (pageCount * 2);
                index = step / 2;
                chinese = step % 2 == 1;
                dialog = ShowPage(index, chinese, pages);
            }
        }
    }
    // The images are released only here, after the last page has been closed, since the pages
    // share this one list.
    ImageList_Destroy(g_images);
    gui::StopDisplay();
    // The number of failed pictures is reduced to 0 or 1, because a process exit status may keep
    // only the low byte of a count.
    return failures == 0 ? 0 : 1;
}
