// Menus: item lists behind HMENU handles, the menu bar in the non-client area, and popup menus
// shown in windows of their own with a modal loop that owns the mouse until a choice is made.
#include "gdi_internal.h"
#include "platform/gui/menu.h"
#include "platform/gui/texts.h"

#include "platform/win32/error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace gui {
namespace {

// Keeps menus as item lists behind handles and runs the modal loops that let a user choose from
// them. The handle functions edit or read those lists under MenuLock(), mostly after Find() has
// resolved a command or position to a menu and index. For display the items are copied out,
// measured and drawn with no menu lock held, as owner-drawn items send messages to the owner. A
// popup choice runs through TrackMenu() and a Tracker holding one window per open level.
// RunMenuBar() wraps a Tracker for each opened title and moves along the bar by the way that
// Tracker ended. A command goes back to the caller or is posted as WM_COMMAND after the loop is
// over.
struct MenuItem {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text; // GBK; "\t" separates the accelerator text
    ULONG_PTR data = 0;
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
    HBITMAP bitmap = nullptr;
};

// The object behind an HMENU. It lives in the same handle table as the drawing objects, which is
// why NewMenu() registers it with InsertObject() and DestroyMenu() ends with DeleteObject().
struct MenuObject : GdiObject {
    // 0 is none of the OBJ_ constants, which start at 1, so a menu never passes for a pen, brush
    // or other drawing object.
    DWORD Type() const override { return 0; }
    bool popup = false;
    std::vector<MenuItem> items;
    // Null means the system menu colour; PaintPopup() picks the brush.
    HBRUSH background = nullptr;
    DWORD style = 0;
    ULONG_PTR data = 0;
};

// Guards the item lists. Where both locks are needed, MenuLock() is taken first and UserLock()
// inside it, as in M(GetMenu(hwnd)); taking them the other way round could deadlock. The mutex is
// recursive, so a holder may call other menu functions, and it is never deleted, so it stays
// usable while static objects are destroyed at exit.
std::recursive_mutex& MenuLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Gives null for a handle that does not resolve to a menu, which callers test. The shared pointer
// keeps the object alive for the caller, but its items may be touched only under MenuLock().
std::shared_ptr<MenuObject> M(HMENU menu) {
    return LookupObjectAs<MenuObject>(menu);
}

// The menu and index of an item given by command (searched through submenus) or by position.
std::shared_ptr<MenuObject> Find(HMENU handle, UINT item, UINT flags, size_t* index) {
    // The caller holds MenuLock() for as long as it uses the result. *index is written only when a
    // menu is returned, so callers leave it uninitialised and must not read it after a null.
    auto menu = M(handle);
    if (!menu) {
        return nullptr;
    }
    // A position counts in this menu alone and never reaches into submenus.
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size()) {
            return nullptr;
        }
        *index = item;
        return menu;
    }
    // Plain commands of this menu are tried before any submenu, so with command 100 both here and
    // in a submenu, the one here wins even if the submenu comes first.
    for (size_t i = 0; i < menu->items.size(); ++i) {
        if (!menu->items[i].sub && menu->items[i].id == item && !(menu->items[i].type & MFT_SEPARATOR)) {
            *index = i;
            return menu;
        }
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        if (menu->items[i].sub) {
            // The result may be a menu other than `handle`. Callers therefore have to index the
            // returned menu's items, not those of the menu they asked about.
            if (auto found = Find(menu->items[i].sub, item, flags, index)) {
                return found;
            }
            if (menu->items[i].id == item) { // a popup item may be named by its handle
                *index = i;
                return menu;
            }
        }
    }
    return nullptr;
}

// Splits the mixed MF_ flags into type and state and reads `text` by type: a string, a bitmap
// handle or the owner's data value. Type and state are overwritten, so ModifyMenu() without
// MF_CHECKED removes a check mark; check-mark bitmaps are left as they were.
void FillItem(MenuItem& item, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    item.type =
        flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP) {
        item.sub = reinterpret_cast<HMENU>(idOrPopup);
        // The low 32 bits of the handle double as the item's id, which is what lets Find() locate
        // a popup item by its handle.
        item.id = UINT(idOrPopup);
    } else {
        item.sub = nullptr;
        item.id = UINT(idOrPopup);
    }
    if (flags & MF_OWNERDRAW) {
        // For an owner-drawn item the pointer is an opaque value, handed back as itemData when
        // measuring and drawing. It is never read as a string here.
        item.data = reinterpret_cast<ULONG_PTR>(text);
        item.text.clear();
    } else if (flags & MF_BITMAP) {
        item.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    } else if (!(flags & MF_SEPARATOR)) {
        // The string is copied, so the caller's buffer may go away after the call. Null becomes an
        // empty label.
        item.text = text != nullptr ? text : "";
    }
}

// The font is created once, on first use, and shared by every menu; callers select it into a DC
// and must not delete it. Measuring and painting both use it, so the measured widths fit the drawn
// text.
HFONT MenuFont() {
    static HFONT font = [] {
        LOGFONT log{};
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
        return CreateFontIndirect(&log);
    }();
    return font;
}

// Measures the text as DrawText shows it, without the mnemonic marks: "&Save && Quit" is measured
// as "Save & Quit". An '&' at the very end has nothing to mark and is counted as a character.
SIZE TextSize(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    GetTextExtentPoint32(dc, shown.c_str(), int(shown.size()), &size);
    return size;
}

// ---- popup layout and painting ----

struct PopupState {
    // What one open popup shows. The rectangles are fixed by LayoutPopup() when the popup opens,
    // while the items are read from the menu again at each paint.
    HMENU menu = nullptr;
    HWND owner = nullptr;
    // -1 while no item is highlighted.
    int selected = -1;
    std::vector<RECT> rects; // client coordinates
    int width = 0;
    int height = 0;
};

// Every row keeps a column for the check mark on the left and one for the submenu arrow on the
// right, so labels line up whether or not an item has either.
constexpr int kCheckWidth = 20;
constexpr int kArrowWidth = 16;

// Stacks the items from top to bottom inside a 2-pixel border. With rows 20 high, an item, a
// separator and an item start at y 2, 22 and 30, and the popup is 52 high. A menu that no longer
// exists gives an empty popup of the minimum width.
void LayoutPopup(PopupState& state) {
    std::vector<MenuItem> items;
    {
        // The items are copied and the lock dropped, because WM_MEASUREITEM below runs the owner's
        // code, possibly on another thread that needs MenuLock() itself.
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        if (auto m = M(state.menu)) {
            items = m->items;
        }
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int itemHeight = std::max<int>(GetSystemMetrics(SM_CYMENU), tm.tmHeight + 4);
    int widest = 60;
    int y = 2;
    state.rects.clear();
    std::vector<int> heights;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        int w = 0;
        int h = itemHeight;
        if (item.type & MFT_SEPARATOR) {
            h = 8;
        } else if (item.type & MFT_OWNERDRAW) {
            // The height is preset to that of a normal row, so an owner that leaves WM_MEASUREITEM
            // unanswered still gets a usable row.
            MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.id, 0, UINT(itemHeight), item.data};
            SendMessage(state.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
            w = int(measure.itemWidth) + kCheckWidth;
            h = int(measure.itemHeight);
        } else {
            const size_t tab = item.text.find('\t');
            const SIZE label = TextSize(dc, item.text.substr(0, tab));
            const SIZE accel =
                tab == std::string::npos ? SIZE{0, 0} : TextSize(dc, item.text.substr(tab + 1));
            // A label 50 wide with an accelerator 30 wide needs 20 + 50 + 24 + 30 + 16 = 140
            // pixels; 24 is the least gap between the two texts. Without an accelerator both the
            // gap and its width fall away.
            w = kCheckWidth + label.cx + (accel.cx > 0 ? 24 + accel.cx : 0) + kArrowWidth;
        }
        widest = std::max(widest, w);
        heights.push_back(h);
        // The right edge stays 0 until all items are measured, since every row is as wide as the
        // widest one.
        state.rects.push_back(RECT{2, y, 0, y + h});
        y += h;
    }
    for (RECT& r : state.rects) {
        r.right = 2 + widest;
    }
    state.width = widest + 4;
    state.height = y + 2;
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Draws the whole popup from the menu's current items and the rectangles made when it opened.
// Separators and owner-drawn items leave the loop body early; for the others the background comes
// first, then check mark, label, accelerator and arrow.
void PaintPopup(HWND hwnd, HDC dc, const PopupState& state) {
    std::vector<MenuItem> items;
    HBRUSH background = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        if (auto m = M(state.menu)) {
            items = m->items;
            background = m->background;
        }
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    HGDIOBJ oldFont = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    // Both bounds count: the owner may have added or removed items since the layout, and an item
    // without a rectangle cannot be drawn.
    for (size_t i = 0; i < items.size() && i < state.rects.size(); ++i) {
        const MenuItem& item = items[i];
        RECT r = state.rects[i];
        const bool selected = int(i) == state.selected;
        const bool grayed = (item.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (item.type & MFT_SEPARATOR) {
            RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        if (item.type & MFT_OWNERDRAW) {
            UINT itemState = (selected ? ODS_SELECTED : 0) | (grayed ? ODS_GRAYED | ODS_DISABLED : 0) |
                             ((item.state & MF_CHECKED) ? ODS_CHECKED : 0);
            // For a menu item, WM_DRAWITEM carries the menu's handle in the field that holds a
            // control's window otherwise.
            DRAWITEMSTRUCT draw{
                ODT_MENU, 0, item.id,  ODA_DRAWENTIRE, itemState, reinterpret_cast<HWND>(state.menu),
                dc,       r, item.data};
            SendMessage(state.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
            continue;
        }
        if (selected) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        // Grey wins over the highlight colour: a disabled item can still be highlighted, by the
        // arrows or the pointer, and must go on looking disabled.
        SetTextColor(dc, GetSysColor(grayed     ? COLOR_GRAYTEXT
                                     : selected ? COLOR_HIGHLIGHTTEXT
                                                : COLOR_MENUTEXT));
        if (item.state & MF_CHECKED) {
            RECT check{r.left + 2, r.top, r.left + kCheckWidth - 2, r.bottom};
            DrawFrameControl(dc, &check, DFC_MENU,
                             (item.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        }
        // The part before the tab is drawn at the left and the part after it at the right of the
        // same rectangle. Without a tab, substr(0, npos) is the whole text.
        const size_t tab = item.text.find('\t');
        RECT label{r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom};
        DrawText(dc, item.text.substr(0, tab).c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER);
        if (tab != std::string::npos) {
            DrawText(dc, item.text.substr(tab + 1).c_str(), -1, &label,
                     DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        }
        if (item.sub) {
            RECT arrow{r.right - kArrowWidth, r.top, r.right, r.bottom};
            DrawText(dc, ">", -1, &arrow, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    }
    SelectObject(dc, oldFont);
}

// Window procedure of the popup windows. It only paints and refuses activation; the mouse and keys
// are handled in Tracker::Run(), which reads them from the queue and does not dispatch them here.
LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<PopupState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // The user data is set only after CreateWindowEx() has returned, so messages sent during
        // creation find no state yet.
        if (state != nullptr) {
            PaintPopup(hwnd, dc, *state);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return 3; // MA_NOACTIVATE: the owner keeps the activation
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Registers the popup window class on the first call, once even if several threads open menus at
// the same time. The name is the one Windows itself gives its menu windows.
const char* PopupClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.style = CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = PopupProc;
        wc.lpszClassName = "#32768";
        RegisterClass(&wc);
    });
    return "#32768";
}

// Set by EndMenu() and tested by the modal loops before they take another message. Each loop
// clears it before its first message to the owner, so an EndMenu() made from any handler of that
// loop still counts.
std::atomic<bool> g_endMenu{false};

// One open popup. The window's user data points at *state; as the state is on the heap, that
// pointer stays valid when the vector of levels grows and moves its elements.
struct Level {
    HWND window = nullptr;
    std::unique_ptr<PopupState> state;
};

// The key of an item's mnemonic ("&File" -> 'F'), upper case; 0 when it has none.
char Mnemonic(const std::string& text) {
    // The loop stops one short of the end, as a mark needs a character after it. In "A&&B&C" the
    // doubled mark is stepped over as a literal '&', and the result is 'C'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Lead bytes of double-byte characters start at 0x81. Both bytes are passed over together,
        // so that a second byte is never taken for a character of its own.
        if (c >= 0x81) {
            ++i; // the second byte of a double-byte character
        } else if (c == '&') {
            if (text[i + 1] != '&') {
                return char(std::toupper(static_cast<unsigned char>(text[i + 1])));
            }
            ++i;
        }
    }
    return 0;
}

// A copy of the menu's items that the caller can use without the lock, even while messages it
// sends change the menu. An unknown handle gives an empty list.
std::vector<MenuItem> ItemsOf(HMENU menu) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto m = M(menu);
    return m ? m->items : std::vector<MenuItem>{};
}

// The index of the first enabled item of `menu` whose mnemonic is `key`, or -1. When no item's text
// has it (an owner-drawn item keeps no text), the owner is asked by WM_MENUCHAR, as the system does;
// its MNC_EXECUTE or MNC_SELECT answer names the item.
int FindMnemonic(HWND owner, HMENU menu, UINT key, bool popup) {
    // Letters and digits have virtual-key codes equal to their upper-case ASCII codes, so a key
    // can be compared with Mnemonic() directly. Other keys stop here and never cause a
    // WM_MENUCHAR.
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
        return -1;
    }
    const std::vector<MenuItem> items = ItemsOf(menu);
    // Also checks the range, because the index in the owner's answer is tested with it as well.
    const auto usable = [&](size_t i) {
        return i < items.size() && !(items[i].type & MFT_SEPARATOR) &&
               !(items[i].state & (MF_GRAYED | MF_DISABLED));
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (usable(i) && Mnemonic(items[i].text) == char(key)) {
            return int(i);
        }
    }
    if (owner == nullptr || !IsWindow(owner)) {
        return -1;
    }
    // No lock is held during this call. An owner that leaves the message to DefWindowProc answers
    // MNC_IGNORE, which ends as -1 below.
    const LRESULT answer = SendMessage(owner, WM_MENUCHAR, MAKEWPARAM(key, popup ? MF_POPUP : 0),
                                       reinterpret_cast<LPARAM>(menu));
    const WORD how = HIWORD(answer);
    const size_t i = LOWORD(answer);
    return (how == MNC_EXECUTE || how == MNC_SELECT) && usable(i) ? int(i) : -1;
}

int BarIndexAt(HWND hwnd, POINT screen);

// How a popup of the menu bar ended when no command was chosen.
enum class BarMove { None, Left, Right, To, Back, Leave };

// Runs a chain of popups, where levels_[0] is the first and the last is the deepest submenu.
// Open() must come before Run(), and ForBar() before both when the popup belongs to the bar. Run()
// returns the chosen command or 0; for a bar popup, barMove() then tells where to go next.
class Tracker {
public:
    Tracker(HWND owner, UINT flags) : owner_(owner), flags_(flags) {}

    // The popup runs for the menu bar's item `index`: the arrows and the pointer move along the bar.
    void ForBar(int index) { barIndex_ = index; }
    BarMove barMove() const { return barMove_; }
    int barTarget() const { return barTarget_; }

    // Shows a menu at a screen position (kept on the monitor) as the next level.
    void Open(HMENU menu, int x, int y, int position, const RECT* besides) {
        // Sent before the layout, so that the owner can still add, enable or check items for this
        // opening and have them measured and shown.
        SendMessage(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, FALSE));
        auto state = std::make_unique<PopupState>();
        state->menu = menu;
        state->owner = owner_;
        LayoutPopup(*state);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfo(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST), &info);
        // The alignment flags apply to a popup placed at a point. One placed beside a rectangle,
        // such as a submenu beside its parent, starts at x and y as given.
        if (besides == nullptr) {
            if (flags_ & TPM_RIGHTALIGN) {
                x -= state->width;
            } else if (flags_ & TPM_CENTERALIGN) {
                x -= state->width / 2;
            }
            if (flags_ & TPM_BOTTOMALIGN) {
                y -= state->height;
            } else if (flags_ & TPM_VCENTERALIGN) {
                y -= state->height / 2;
            }
        }
        if (x + state->width > info.rcWork.right) {
            // Without room at the right, a submenu goes to the other side of its parent. With a
            // work area ending at 1920, a parent from 1700 to 1850 and a submenu 120 wide, x =
            // 1850 would end at 1970, so it opens at 1700 - 120 = 1580.
            x = besides != nullptr ? besides->left - state->width : info.rcWork.right - state->width;
        }
        if (y + state->height > info.rcWork.bottom) {
            y = info.rcWork.bottom - state->height;
        }
        // The left and top limits are applied last, so a menu larger than the work area shows its
        // beginning and is cut off at the far end.
        x = std::max<int>(x, info.rcWork.left);
        y = std::max<int>(y, info.rcWork.top);
        HWND window =
            CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, PopupClass(), "", WS_POPUP, x,
                           y, state->width, state->height, nullptr, nullptr, nullptr, nullptr);
        // The state has to be attached before the window is shown, as UpdateWindow() paints at
        // once and PopupProc() draws nothing without it.
        SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
        ShowWindow(window, SW_SHOWNA);
        UpdateWindow(window);
        levels_.push_back(Level{window, std::move(state)});
    }

    // Closes every popup deeper than the first `level` ones, deepest first; 0 closes the whole
    // menu and so ends Run(). Each window is destroyed before its entry is popped, because popping
    // frees the state that the window's user data points to.
    void CloseFrom(size_t level) {
        while (levels_.size() > level) {
            DestroyWindow(levels_.back().window);
            levels_.pop_back();
        }
    }

    // The level and item under a screen point; level -1 when outside every menu.
    std::pair<int, int> Hit(POINT screen) const {
        // The deepest popup is tested first: a submenu can overlap its parent and lies on top of
        // it.
        for (int level = int(levels_.size()) - 1; level >= 0; --level) {
            RECT r;
            GetWindowRect(levels_[size_t(level)].window, &r);
            if (!PtInRect(&r, screen)) {
                continue;
            }
            POINT client = screen;
            ScreenToClient(levels_[size_t(level)].window, &client);
            const auto& rects = levels_[size_t(level)].state->rects;
            for (size_t i = 0; i < rects.size(); ++i) {
                if (PtInRect(&rects[i], client)) {
                    return {level, int(i)};
                }
            }
            // Inside the popup but on its border: no item is hit, yet the press does not count as
            // outside and leaves the menu open.
            return {level, -1};
        }
        return {-1, -1};
    }

    // Returns a copy, so the item stays usable after the popup is closed or the menu changes. An
    // index out of range gives a separator without a submenu, which callers already treat as
    // something that cannot be chosen.
    MenuItem ItemAt(int level, int index) const {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        auto m = M(levels_[size_t(level)].state->menu);
        if (!m || index < 0 || size_t(index) >= m->items.size()) {
            MenuItem none;
            none.type = MFT_SEPARATOR;
            return none;
        }
        return m->items[size_t(index)];
    }

    int Count(int level) const {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        auto m = M(levels_[size_t(level)].state->menu);
        return m ? int(m->items.size()) : 0;
    }

    // Highlights an item, tells the owner, closes everything deeper and, with openSub, opens the
    // item's submenu. The arrow keys pass false, so moving up and down does not unfold submenus;
    // the pointer, Right, Return and a mnemonic pass true.
    void Select(int level, int index, bool openSub) {
        // This reference stays valid when Open() below adds a level, since the vector holds only a
        // pointer to the state.
        PopupState& state = *levels_[size_t(level)].state;
        if (state.selected != index) {
            state.selected = index;
            InvalidateRect(levels_[size_t(level)].window, nullptr, TRUE);
            UpdateWindow(levels_[size_t(level)].window);
            const MenuItem item = ItemAt(level, index);
            const UINT menuFlags = (item.sub ? MF_POPUP : 0) | item.state | item.type;
            // WM_MENUSELECT names an item with a submenu by its position and any other by its
            // command; the MF_POPUP flag tells the owner which it got.
            SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(item.sub ? UINT(index) : item.id, menuFlags),
                        reinterpret_cast<LPARAM>(state.menu));
        }
        CloseFrom(size_t(level) + 1);
        const MenuItem item = ItemAt(level, index);
        // The item is read again because the WM_MENUSELECT handler may have changed the menu.
        if (openSub && item.sub && !(item.state & (MF_GRAYED | MF_DISABLED))) {
            RECT r = state.rects[size_t(index)];
            POINT corner{r.right, r.top};
            ClientToScreen(levels_[size_t(level)].window, &corner);
            RECT parent;
            GetWindowRect(levels_[size_t(level)].window, &parent);
            // Two pixels up cancel the popup's own border, so the submenu's first row lines up
            // with the row it belongs to. The parent's rectangle lets Open() flip to the left
            // side.
            Open(item.sub, corner.x, corner.y - 2, index, &parent);
        }
    }

    // Runs until a command is chosen (returned) or the menu is dismissed (0).
    UINT Run() {
        // With the capture on the first popup, presses outside the menu reach this loop too and
        // can close it.
        SetCapture(levels_.front().window);
        MSG msg;
        bool pressedOutside = false;
        while (!levels_.empty() && !g_endMenu) {
            if (!GetMessage(&msg, nullptr, 0, 0)) {
                // The quit message is posted again, so that the program's own message loop also
                // receives it with the same exit code once this loop has unwound.
                PostQuitMessage(int(msg.wParam));
                break;
            }
            if (GetCapture() != levels_.front().window) {
                break; // something else took the mouse: the menu goes away
            }
            const bool mouse = (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                               (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK);
            if (mouse) {
                // msg.pt is in screen coordinates for client and non-client messages alike,
                // whereas the meaning of lParam differs between them.
                const auto [level, index] = Hit(msg.pt);
                if (barIndex_ >= 0 && level < 0) {
                    // Sliding across the bar opens the next popup; pressing the open title closes it.
                    const int bar = BarIndexAt(owner_, msg.pt);
                    const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN;
                    if (bar >= 0 && bar != barIndex_ &&
                        (press || msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)) {
                        // Ends this popup; RunMenuBar() then opens the one of title `bar`. Running
                        // into another title is enough, no press is needed.
                        return EndForBar(BarMove::To, bar);
                    }
                    if (bar == barIndex_ && press) {
                        return EndForBar(BarMove::Leave, bar);
                    }
                }
                switch (msg.message) {
                case WM_MOUSEMOVE:
                case WM_NCMOUSEMOVE:
                    if (level >= 0 && index >= 0) {
                        Select(level, index, true);
                    }
                    break;
                case WM_LBUTTONDOWN:
                case WM_RBUTTONDOWN:
                case WM_NCLBUTTONDOWN:
                case WM_NCRBUTTONDOWN:
                    if (level < 0) {
                        pressedOutside = true;
                        // With no levels left the loop condition ends Run(). The press itself is
                        // used up here and does not reach the window under it.
                        CloseFrom(0);
                    }
                    break;
                case WM_LBUTTONUP:
                case WM_RBUTTONUP:
                case WM_NCLBUTTONUP:
                case WM_NCRBUTTONUP: {
                    const bool right = msg.message == WM_RBUTTONUP || msg.message == WM_NCRBUTTONUP;
                    // Releasing the right button chooses only when the caller allowed it with
                    // TPM_RIGHTBUTTON.
                    if (right && !(flags_ & TPM_RIGHTBUTTON)) {
                        break;
                    }
                    // Choosing on release serves both habits: click and click again, or press,
                    // drag to an item and let go. Letting go on the bar's title hits no popup, so
                    // the menu stays open.
                    if (level >= 0 && index >= 0) {
                        const MenuItem item = ItemAt(level, index);
                        if (!item.sub && !(item.type & MFT_SEPARATOR) &&
                            !(item.state & (MF_GRAYED | MF_DISABLED))) {
                            CloseFrom(0);
                            ReleaseCapture();
                            return item.id;
                        }
                    } else if (pressedOutside) {
                        CloseFrom(0);
                    }
                    break;
                }
                default:
                    break;
                }
                continue;
            }
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                // These keys belong to the bar only while its first popup is the deepest one. In a
                // submenu, Left and Escape go to Key() and close just that level.
                if (barIndex_ >= 0 && levels_.size() == 1) {
                    const PopupState& top = *levels_.front().state;
                    const UINT vk = UINT(msg.wParam);
                    if (vk == VK_LEFT) {
                        return EndForBar(BarMove::Left, -1);
                    }
                    // On an item with a submenu, Right falls through to Key() and opens it;
                    // otherwise it moves on to the next title.
                    if (vk == VK_RIGHT && (top.selected < 0 || ItemAt(0, top.selected).sub == nullptr)) {
                        return EndForBar(BarMove::Right, -1);
                    }
                    if (vk == VK_ESCAPE) {
                        return EndForBar(BarMove::Back, -1);
                    }
                    if (vk == VK_MENU || vk == VK_F10) {
                        return EndForBar(BarMove::Leave, -1);
                    }
                }
                // A return of 0 covers both plain navigation and Escape. If Escape closed the last
                // level, the loop condition notices it.
                if (const UINT chosen = Key(UINT(msg.wParam))) {
                    ReleaseCapture();
                    return chosen;
                }
                continue;
            }
            if (msg.message == WM_CHAR || msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
                // Swallowed, as the key presses they belong to were used by the menu and the
                // focused window never saw them.
                continue;
            }
            // Everything else, such as timers and painting, is still dispatched, so the program's
            // windows go on working while the menu is open.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        CloseFrom(0);
        if (GetCapture() != nullptr && GetCapture() == CaptureWindow()) {
            ReleaseCapture();
        }
        return 0;
    }

    ~Tracker() { CloseFrom(0); }

private:
    HWND CaptureWindow() const { return levels_.empty() ? nullptr : levels_.front().window; }

    // Records where the bar should go next, then closes the popups. It returns 0, the value for no
    // command, so a caller of Run() has to look at barMove() to tell this from a plain dismissal.
    UINT EndForBar(BarMove move, int target) {
        barMove_ = move;
        barTarget_ = target;
        CloseFrom(0);
        ReleaseCapture();
        return 0;
    }

    // Keyboard navigation in the deepest level; returns a chosen command.
    UINT Key(UINT vk) {
        const int level = int(levels_.size()) - 1;
        PopupState& state = *levels_[size_t(level)].state;
        const int count = Count(level);
        auto step = [&](int from, int direction) {
            for (int n = 0, i = from; n < count; ++n) {
                // Wraps at both ends. With 4 items, Down without a selection starts from -1 and
                // reaches 0, and Up without one starts from 0 and reaches 3. Adding count keeps
                // the sum from going negative, as % would then give a negative index.
                i = (i + direction + count) % count;
                if (!(ItemAt(level, i).type & MFT_SEPARATOR)) {
                    return i;
                }
            }
            // Reached when the menu is empty or holds only separators: the selection stays where
            // it was.
            return from;
        };
        switch (vk) {
        case VK_ESCAPE:
            // Closes the deepest level only. On the first level that leaves none, and Run() ends.
            CloseFrom(size_t(level));
            return 0;
        case VK_DOWN:
            Select(level, step(state.selected < 0 ? -1 : state.selected, 1), false);
            return 0;
        case VK_UP:
            Select(level, step(state.selected < 0 ? 0 : state.selected, -1), false);
            return 0;
        case VK_RIGHT:
            if (state.selected >= 0) {
                Select(level, state.selected, true);
            }
            return 0;
        case VK_LEFT:
            if (level > 0) {
                CloseFrom(size_t(level));
            }
            return 0;
        case VK_RETURN:
            if (state.selected >= 0) {
                const MenuItem item = ItemAt(level, state.selected);
                if (item.sub) {
                    Select(level, state.selected, true);
                } else if (!(item.state & (MF_GRAYED | MF_DISABLED)) && !(item.type & MFT_SEPARATOR)) {
                    CloseFrom(0);
                    return item.id;
                }
            }
            return 0;
        default: {
            // A mnemonic chooses its item, or opens its submenu.
            const int i = FindMnemonic(owner_, state.menu, vk, true);
            // FindMnemonic() returns enabled items only, so neither the submenu nor the command
            // below needs another check.
            if (i < 0) {
                return 0;
            }
            const MenuItem item = ItemAt(level, i);
            if (item.sub) {
                Select(level, i, true);
                return 0;
            }
            CloseFrom(0);
            return item.id;
        }
        }
    }

    HWND owner_;
    UINT flags_;
    std::vector<Level> levels_;
    // -1 for a popup that does not belong to a menu bar; the bar handling in Run() is then
    // skipped.
    int barIndex_ = -1;
    BarMove barMove_ = BarMove::None;
    // A title to open only when barMove_ is BarMove::To.
    int barTarget_ = -1;
};

// Runs a free-standing popup from start to finish and returns the command, or 0. The owner hears
// WM_ENTERMENULOOP first and WM_EXITMENULOOP last, with wParam TRUE to mark a shortcut menu.
UINT TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* besides) {
    g_endMenu = false;
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    UINT chosen = 0;
    {
        // The block ends the tracker before the messages below, so its popups are gone when the
        // owner learns that the menu has closed.
        Tracker tracker(owner, flags);
        tracker.Open(menu, x, y, 0, besides);
        chosen = tracker.Run();
    }
    // Flags of 0xFFFF with a null menu mean that the menu was closed; programs use it to clear a
    // hint in the status bar.
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
    return chosen;
}

// ---- menu bar ----

struct BarItem {
    RECT rect; // window coordinates
    size_t index;
};

// Places the titles side by side from the bar's left edge, in one row. There is one entry per
// item, in order, so an entry's place in the result equals its `index`. Owner-drawn titles are
// measured with a message to the window on each call, so no lock may be held.
std::vector<BarItem> BarLayout(HWND hwnd, const RECT& bar) {
    std::vector<MenuItem> items;
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        // GetMenu() takes UserLock() while MenuLock() is held; this sets the order of the two
        // locks.
        if (auto m = M(GetMenu(hwnd))) {
            items = m->items;
        }
    }
    std::vector<BarItem> out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = bar.left;
    for (size_t i = 0; i < items.size(); ++i) {
        int width = 0;
        if (items[i].type & MFT_OWNERDRAW) {
            MEASUREITEMSTRUCT measure{ODT_MENU, 0, items[i].id, 0, UINT(bar.bottom - bar.top), items[i].data};
            SendMessage(hwnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
            width = int(measure.itemWidth);
        } else {
            // The 16 pixels are room around the title, split evenly by the centred text that
            // PaintMenuBar() draws.
            width = TextSize(dc, items[i].text).cx + 16;
        }
        out.push_back(BarItem{RECT{x, bar.top, x + width, bar.bottom}, i});
        x += width;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// The menu bar's rectangle in window coordinates.
RECT BarRect(HWND hwnd) {
    // The bar sits directly above the client area and is as wide. With the window at (100,100),
    // the client origin at (104,143) and a bar of 20, the result runs from (4,23) down to y 43.
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const int bar = MenuBarHeight(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const int left = origin.x - window.left;
    const int top = origin.y - window.top - bar;
    return RECT{left, top, left + client.right, top + bar};
}

// Index of the title under a screen point, or -1 beside the titles and outside the bar. The layout
// is worked out afresh each time, so it follows a window that moved or a menu that changed.
int BarIndexAt(HWND hwnd, POINT screen) {
    RECT window;
    GetWindowRect(hwnd, &window);
    const POINT local{screen.x - window.left, screen.y - window.top};
    for (const BarItem& b : BarLayout(hwnd, BarRect(hwnd))) {
        if (PtInRect(&b.rect, local)) {
            return int(b.index);
        }
    }
    return -1;
}

// The menu bar's modal loop: `index` is highlighted, and its popup opened when `open`. The arrows,
// mnemonics and the pointer move along the bar and through the popups until a command is chosen or
// the loop is left (Esc, Alt, F10, a press elsewhere).
void RunMenuBar(HWND hwnd, int index, bool open) {
    HMENU menu = GetMenu(hwnd);
    // Taken once for the whole loop. It serves as the bounds for the starting index, as the count
    // for wrapping and as the place where popups open.
    const std::vector<BarItem> layout = BarLayout(hwnd, BarRect(hwnd));
    if (menu == nullptr || layout.empty() || index < 0 || size_t(index) >= layout.size()) {
        return;
    }
    const int count = int(layout.size());
    // Cleared before the first message, so that a handler of WM_ENTERMENULOOP or WM_INITMENU can
    // already call the menu off.
    g_endMenu = false;
    SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    UINT chosen = 0;
    bool running = true;
    int lit = -1;
    // Moves the highlight from the title lit so far to `i`, with -1 for none. Each
    // HiliteMenuItem() redraws the bar, hence the early return when nothing changes.
    auto light = [&](int i) {
        if (lit == i) {
            return;
        }
        if (lit >= 0) {
            HiliteMenuItem(hwnd, menu, UINT(lit), MF_BYPOSITION | MF_UNHILITE);
        }
        lit = i;
        if (lit >= 0) {
            HiliteMenuItem(hwnd, menu, UINT(lit), MF_BYPOSITION | MF_HILITE);
        }
    };
    // The window is checked on each round, because messages dispatched in the loop can destroy it.
    while (running && !g_endMenu && IsWindow(hwnd)) {
        light(index);
        // Read anew on each round, since the owner may change its menu while handling messages; if
        // the current index no longer exists, the loop ends.
        const std::vector<MenuItem> items = ItemsOf(menu);
        if (size_t(index) >= items.size()) {
            break;
        }
        const MenuItem& item = items[size_t(index)];
        const bool enabled = !(item.state & (MF_GRAYED | MF_DISABLED));
        if (open && enabled && item.sub == nullptr) {
            chosen = item.id; // a command on the bar itself
            break;
        }
        if (open && enabled) {
            // The popup opens with its left edge at the title's and directly below the bar, in
            // screen coordinates.
            RECT window;
            GetWindowRect(hwnd, &window);
            RECT at = layout[size_t(index)].rect;
            OffsetRect(&at, window.left, window.top);
            Tracker tracker(hwnd, TPM_LEFTALIGN | TPM_TOPALIGN);
            tracker.ForBar(index);
            tracker.Open(item.sub, at.left, at.bottom, index, nullptr);
            chosen = tracker.Run();
            if (chosen != 0) {
                break;
            }
            switch (tracker.barMove()) {
            case BarMove::Left:
                // Wraps around: with 4 titles, Left on title 0 gives (0 + 3) % 4 = 3. `open` stays
                // true, so the next round opens the new title's popup.
                index = (index + count - 1) % count;
                break;
            case BarMove::Right:
                index = (index + 1) % count;
                break;
            case BarMove::To:
                index = tracker.barTarget();
                break;
            case BarMove::Back:
                // Escape in the first popup goes back one step: the title stays highlighted and
                // the keys choose again. A second Escape leaves the bar.
                open = false;
                break;
            // Covers BarMove::Leave and a popup that ended without any move, as after a press
            // elsewhere, EndMenu() or a quit message.
            default:
                running = false;
                break;
            }
            continue;
        }
        // Only the title is highlighted: keys choose what opens.
        MSG msg;
        // A disabled title also waits here when `open` is set. The flag is kept, so moving on to
        // an enabled title opens that one at once.
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            switch (msg.wParam) {
            case VK_LEFT:
                index = (index + count - 1) % count;
                break;
            case VK_RIGHT:
                index = (index + 1) % count;
                break;
            case VK_DOWN:
            case VK_UP:
            case VK_RETURN:
                open = true;
                break;
            case VK_ESCAPE:
            case VK_MENU:
            case VK_F10:
                running = false;
                break;
            default:
                // Only the bar's own titles are searched. A match opens its popup, or, for a
                // command on the bar, chooses it on the next round.
                if (const int i = FindMnemonic(hwnd, menu, UINT(msg.wParam), false); i >= 0) {
                    index = i;
                    open = true;
                }
                break;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
            break;
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            if (const int i = BarIndexAt(hwnd, msg.pt); i >= 0) {
                index = i;
                open = true;
            } else {
                // A press elsewhere leaves the menu and is dispatched as well, so the click still
                // does its work in the window it hit.
                running = false;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            break;
        default:
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            break;
        }
    }
    // The highlight is a state bit stored in the menu item, so it must be taken off on every way
    // out of the loop or the title would stay lit.
    light(-1);
    SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (chosen != 0) {
        // Posted, not sent, so the command runs from the program's own message loop after this one
        // has returned.
        PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
}

} // namespace

// A key that matches no title leaves the menu closed and sends no loop messages.
void KeyboardMenu(HWND hwnd, UINT key) {
    HMENU menu = GetMenu(hwnd);
    if (menu == nullptr) {
        return;
    }
    if (key == 0) {
        RunMenuBar(hwnd, 0, false);
        return;
    }
    // The mask keeps the value in the range for which toupper() is defined; FindMnemonic() accepts
    // upper case only.
    const UINT upper = UINT(std::toupper(int(key & 0xFF)));
    if (const int i = FindMnemonic(hwnd, menu, upper, false); i >= 0) {
        RunMenuBar(hwnd, i, true);
    }
}

int MenuBarHeight(HWND hwnd) {
    // UserLock() is a plain std::mutex, so callers must not hold it. The metric is read by
    // GetSystemMetricsUnlocked() for the same reason.
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    // A minimised window shows its caption only.
    return w != nullptr && w->menu != nullptr && !(w->style & WS_CHILD) && !w->minimized
               ? GetSystemMetricsUnlocked(SM_CYMENU)
               : 0;
}

// Draws the bar into a window DC, with `bar` in window coordinates like the layout. The
// highlighted title is known from the MF_HILITE bit that RunMenuBar() sets through
// HiliteMenuItem().
void PaintMenuBar(HWND hwnd, HDC dc, const RECT& bar) {
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    std::vector<MenuItem> items;
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        if (auto m = M(GetMenu(hwnd))) {
            items = m->items;
        }
    }
    for (const BarItem& b : BarLayout(hwnd, bar)) {
        const MenuItem& item = items[b.index];
        const bool grayed = (item.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (item.type & MFT_OWNERDRAW) {
            DRAWITEMSTRUCT draw{ODT_MENU,
                                0,
                                item.id,
                                ODA_DRAWENTIRE,
                                UINT(grayed ? ODS_GRAYED : 0),
                                reinterpret_cast<HWND>(GetMenu(hwnd)),
                                dc,
                                b.rect,
                                item.data};
            SendMessage(hwnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
            continue;
        }
        if (item.state & MF_HILITE) {
            FillRect(dc, &b.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, GetSysColor(grayed                     ? COLOR_GRAYTEXT
                                     : (item.state & MF_HILITE) ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_MENUTEXT));
        RECT text = b.rect;
        DrawText(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
}

// A click on the bar beside the titles does nothing.
void TrackMenuBar(HWND hwnd, POINT screen) {
    if (const int index = BarIndexAt(hwnd, screen); index >= 0) {
        RunMenuBar(hwnd, index, true);
    }
}

} // namespace gui

using namespace gui;

// The handle table takes the shared object; the menu lives until DestroyMenu() deletes its handle.
static HMENU NewMenu(bool popup) {
    auto menu = std::make_shared<MenuObject>();
    menu->popup = popup;
    return static_cast<HMENU>(InsertObject(menu));
}

HMENU CreateMenu() {
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

// Destroys the menu with all its submenus, however deep. A submenu used elsewhere must first be
// detached with RemoveMenu(), or its handle dies here too.
BOOL DestroyMenu(HMENU handle) {
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        auto menu = M(handle);
        if (!menu) {
            return FALSE;
        }
        // The handles are gathered first and destroyed after the lock is released, so the item
        // list is not being walked while other menus go away.
        for (const MenuItem& item : menu->items) {
            if (item.sub) {
                subs.push_back(item.sub);
            }
        }
    }
    for (HMENU sub : subs) {
        DestroyMenu(sub);
    }
    return DeleteObject(handle);
}

BOOL IsMenu(HMENU menu) {
    return M(menu) != nullptr;
}

// Inserts before the item that `position` names. By command that item may sit in a submenu, and
// the new one then goes into that submenu.
BOOL InsertMenu(HMENU handle, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu) {
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    MenuItem item;
    FillItem(item, flags, idOrPopup, text);
    size_t index = menu->items.size();
    if (position != UINT(-1)) {
        size_t found;
        if (auto owner = Find(handle, position, flags & MF_BYPOSITION, &found)) {
            owner->items.insert(owner->items.begin() + ptrdiff_t(found), item);
            return TRUE;
        }
    }
    // Position -1, or one that names no item, appends at the end of the menu given.
    menu->items.insert(menu->items.begin() + ptrdiff_t(index), item);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    // MF_BYPOSITION makes the call independent of command ids; the position -1 itself already
    // means the end.
    return InsertMenu(menu, UINT(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL ModifyMenu(HMENU handle, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, flags & MF_BYPOSITION, &index);
    if (!menu) {
        return FALSE;
    }
    // The item is refilled in place and keeps its position. A submenu it had is detached but not
    // destroyed.
    FillItem(menu->items[index], flags, idOrPopup, text);
    return TRUE;
}

// Takes the item out of whichever menu holds it. `destroy` decides the fate of its submenu:
// DeleteMenu() destroys it, while RemoveMenu() leaves it alive for the caller to use or destroy.
static BOOL Remove(HMENU handle, UINT position, UINT flags, bool destroy) {
    HMENU sub = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        size_t index;
        auto menu = Find(handle, position, flags & MF_BYPOSITION, &index);
        if (!menu) {
            return FALSE;
        }
        sub = menu->items[index].sub;
        menu->items.erase(menu->items.begin() + ptrdiff_t(index));
    }
    // Done after the item is gone and the lock released, so no menu still lists the submenu once
    // its handle is invalid.
    if (destroy && sub != nullptr) {
        DestroyMenu(sub);
    }
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return Remove(menu, position, flags, true);
}
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return Remove(menu, position, flags, false);
}

// Copies only the fields named in fMask. A new item keeps the defaults of MenuItem for the rest,
// and an existing one keeps its values.
static void ApplyInfo(MenuItem& item, LPCMENUITEMINFO info) {
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) {
        item.type = info->fType;
    }
    if (info->fMask & MIIM_STATE) {
        item.state = info->fState;
    }
    if (info->fMask & MIIM_ID) {
        item.id = info->wID;
    }
    if (info->fMask & MIIM_SUBMENU) {
        item.sub = info->hSubMenu;
    }
    if (info->fMask & MIIM_CHECKMARKS) {
        item.checked = info->hbmpChecked;
        item.unchecked = info->hbmpUnchecked;
    }
    if (info->fMask & MIIM_DATA) {
        item.data = info->dwItemData;
    }
    // MIIM_TYPE is the older form that carries type and text together, so there the text counts
    // only if the type is a string; for other types dwTypeData need not point to one.
    if ((info->fMask & MIIM_STRING) ||
        ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))) {
        item.text = info->dwTypeData != nullptr ? info->dwTypeData : "";
    }
    if (info->fMask & MIIM_BITMAP) {
        item.bitmap = info->hbmpItem;
    }
}

BOOL InsertMenuItem(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFO info) {
    if (info == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu) {
        return FALSE;
    }
    MenuItem item;
    ApplyInfo(item, info);
    size_t index;
    if (auto owner = Find(handle, position, byPosition ? MF_BYPOSITION : 0, &index)) {
        owner->items.insert(owner->items.begin() + ptrdiff_t(index), item);
    } else {
        // An index past the end or an unknown command appends to the menu given.
        menu->items.push_back(item);
    }
    return TRUE;
}

BOOL SetMenuItemInfo(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFO info) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = info != nullptr ? Find(handle, position, byPosition ? MF_BYPOSITION : 0, &index) : nullptr;
    if (!menu) {
        return FALSE;
    }
    ApplyInfo(menu->items[index], info);
    return TRUE;
}

BOOL GetMenuItemInfo(HMENU handle, UINT position, BOOL byPosition, LPMENUITEMINFO info) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = info != nullptr ? Find(handle, position, byPosition ? MF_BYPOSITION : 0, &index) : nullptr;
    if (!menu) {
        return FALSE;
    }
    const MenuItem& item = menu->items[index];
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) {
        info->fType = item.type;
    }
    if (info->fMask & MIIM_STATE) {
        info->fState = item.state;
    }
    if (info->fMask & MIIM_ID) {
        info->wID = item.id;
    }
    if (info->fMask & MIIM_SUBMENU) {
        info->hSubMenu = item.sub;
    }
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = item.checked;
        info->hbmpUnchecked = item.unchecked;
    }
    if (info->fMask & MIIM_DATA) {
        info->dwItemData = item.data;
    }
    // Works in both styles of use: with a null buffer only the length is reported, otherwise the
    // text is cut to fit. For "Print" and cch 4 the buffer gets "Pri" and a terminator, and cch
    // becomes 5.
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData != nullptr && info->cch > 0) {
            const size_t n = std::min<size_t>(item.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, item.text.data(), n);
            info->dwTypeData[n] = '\0';
        }
        // The full length without the terminator, even if the copy was cut; a caller sizing a
        // buffer has to add 1.
        info->cch = UINT(item.text.size());
    }
    if (info->fMask & MIIM_BITMAP) {
        info->hbmpItem = item.bitmap;
    }
    return TRUE;
}

HMENU GetSubMenu(HMENU handle, int position) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu || position < 0 || size_t(position) >= menu->items.size()) {
        return nullptr;
    }
    return menu->items[size_t(position)].sub;
}

int GetMenuItemCount(HMENU handle) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    return menu ? int(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu || position < 0 || size_t(position) >= menu->items.size()) {
        return UINT(-1);
    }
    const MenuItem& item = menu->items[size_t(position)];
    // -1 marks an item that opens a submenu as well as a bad position, and a separator answers 0.
    return item.sub ? UINT(-1) : (item.type & MFT_SEPARATOR) ? 0 : item.id;
}

UINT GetMenuState(HMENU handle, UINT position, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, flags & MF_BYPOSITION, &index);
    if (!menu) {
        return UINT(-1);
    }
    const MenuItem& item = menu->items[index];
    UINT state = item.state | item.type;
    if (item.sub) {
        // A popup item answers its item count in the high byte.
        auto sub = M(item.sub);
        // A disabled popup item (MF_GRAYED, 1) with 3 entries gives 0x01 | 0x10 | 0x300 = 0x311.
        // Type and state bits above the low byte are dropped, as the count takes their place.
        state = (state & 0xFF) | MF_POPUP | (UINT(sub ? sub->items.size() : 0) << 8);
    }
    return state;
}

int GetMenuString(HMENU handle, UINT position, LPSTR text, int size, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, flags & MF_BYPOSITION, &index);
    if (!menu) {
        return 0;
    }
    const std::string& s = menu->items[index].text;
    // Without a buffer the answer is the length the text would need, not counting the terminator.
    if (text == nullptr || size <= 0) {
        return int(s.size());
    }
    // One byte is kept for the terminator: size 4 copies 3 characters of "Print" and returns 3.
    const int n = std::min<int>(int(s.size()), size - 1);
    std::memcpy(text, s.data(), size_t(n));
    text[n] = '\0';
    return n;
}

// Returns the earlier check state, MF_CHECKED or 0, and -1 for an item that does not exist. Only
// the check bit changes; the bar or an open popup is not redrawn.
DWORD CheckMenuItem(HMENU handle, UINT position, UINT check) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, check & MF_BYPOSITION, &index);
    if (!menu) {
        return DWORD(-1);
    }
    MenuItem& item = menu->items[index];
    const DWORD previous = item.state & MF_CHECKED;
    item.state = (item.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

BOOL EnableMenuItem(HMENU handle, UINT position, UINT enable) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, enable & MF_BYPOSITION, &index);
    if (!menu) {
        return -1;
    }
    MenuItem& item = menu->items[index];
    const BOOL previous = BOOL(item.state & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together. MF_ENABLED is 0, so enabling clears whichever of the two
    // was set.
    item.state = (item.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// Checks one item of a group and unchecks the others from first to last, which are commands or
// positions according to `flags`. Gaps in the range are skipped, and the result says whether the
// item to check was found within it.
BOOL CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    bool found = false;
    for (UINT i = first; i <= last; ++i) {
        size_t index;
        if (auto menu = Find(handle, i, flags & MF_BYPOSITION, &index)) {
            MenuItem& item = menu->items[index];
            if (i == check) {
                item.state |= MF_CHECKED;
                // The type bit makes PaintPopup() draw a bullet where it would draw a tick.
                item.type |= MFT_RADIOCHECK;
                found = true;
            } else {
                item.state &= ~MF_CHECKED;
            }
        }
    }
    return found;
}

// Changes the highlight bit and redraws the window's bar. The block releases MenuLock() first,
// because redrawing sends WM_NCPAINT, and the painting may run on another thread that takes the
// lock.
BOOL HiliteMenuItem(HWND hwnd, HMENU handle, UINT position, UINT hilite) {
    {
        std::lock_guard<std::recursive_mutex> guard(MenuLock());
        size_t index;
        auto menu = Find(handle, position, hilite & MF_BYPOSITION, &index);
        if (!menu) {
            return FALSE;
        }
        MenuItem& item = menu->items[index];
        item.state = (item.state & ~MF_HILITE) | (hilite & MF_HILITE);
    }
    if (hwnd != nullptr) {
        DrawMenuBar(hwnd);
    }
    return TRUE;
}

BOOL SetMenuInfo(HMENU handle, LPCMENUINFO info) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu || info == nullptr) {
        return FALSE;
    }
    if (info->fMask & MIM_BACKGROUND) {
        // Only the brush handle is stored, so the brush must outlive its use by the menu.
        menu->background = info->hbrBack;
    }
    if (info->fMask & MIM_STYLE) {
        menu->style = info->dwStyle;
    }
    if (info->fMask & MIM_MENUDATA) {
        menu->data = info->dwMenuData;
    }
    return TRUE;
}

BOOL GetMenuInfo(HMENU handle, LPMENUINFO info) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu || info == nullptr) {
        return FALSE;
    }
    info->hbrBack = menu->background;
    info->dwStyle = menu->style;
    info->dwMenuData = menu->data;
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU handle, UINT position, UINT byPosition) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    auto menu = M(handle);
    if (!menu) {
        return FALSE;
    }
    // A menu has at most one default among its own items, so the old mark goes first. Position -1
    // stops after that and leaves none.
    for (MenuItem& item : menu->items) {
        item.state &= ~MF_DEFAULT;
    }
    size_t index;
    if (position != UINT(-1)) {
        if (auto owner = Find(handle, position, byPosition ? MF_BYPOSITION : 0, &index)) {
            owner->items[index].state |= MF_DEFAULT;
        }
    }
    return TRUE;
}

BOOL SetMenuItemBitmaps(HMENU handle, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    std::lock_guard<std::recursive_mutex> guard(MenuLock());
    size_t index;
    auto menu = Find(handle, position, flags & MF_BYPOSITION, &index);
    if (!menu) {
        return FALSE;
    }
    // Only the handles are kept, and MenuItem frees nothing, so the bitmaps still belong to the
    // caller.
    menu->items[index].checked = checked;
    menu->items[index].unchecked = unchecked;
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    // A child window has no menu bar and answers null. UserLock() is taken here, so the caller
    // must not hold it.
    return w != nullptr && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || (w->style & WS_CHILD)) {
            return FALSE;
        }
        // The previous menu is only detached, not destroyed, and null removes the bar. The lock
        // ends with this block, as SetWindowPos() below must be called without it.
        w->menu = menu;
    }
    // The client area shrinks or grows by the bar.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (MenuBarHeight(hwnd) == 0) {
        return FALSE;
    }
    // A window off the screen draws its bar with its frame when it is shown.
    if (IsWindowVisible(hwnd)) {
        // A wParam of 1 stands for the whole frame, so the borders and caption are redrawn along
        // with the bar.
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
    }
    return TRUE;
}

// One system menu, made on the first call, serves every window. TrackSystemMenu() therefore sets
// texts and states again before each showing.
HMENU GetSystemMenu(HWND, BOOL) {
    static HMENU system = [] {
        HMENU m = CreatePopupMenu();
        AppendMenu(m, MF_STRING, SC_RESTORE, BuiltInText(BuiltIn::SysRestore));
        AppendMenu(m, MF_STRING, SC_MOVE, BuiltInText(BuiltIn::SysMove));
        AppendMenu(m, MF_STRING, SC_SIZE, BuiltInText(BuiltIn::SysSize));
        AppendMenu(m, MF_STRING, SC_MINIMIZE, BuiltInText(BuiltIn::SysMinimize));
        AppendMenu(m, MF_STRING, SC_MAXIMIZE, BuiltInText(BuiltIn::SysMaximize));
        AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        AppendMenu(m, MF_STRING, SC_CLOSE, BuiltInText(BuiltIn::SysClose));
        return m;
    }();
    return system;
}

namespace gui {

void TrackSystemMenu(HWND hwnd) {
    // The commands the window's state and styles allow.
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    const bool zoomed = IsZoomed(hwnd) != FALSE;
    const bool iconic = IsIconic(hwnd) != FALSE;
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    const std::pair<UINT, BuiltIn> texts[] = {
        {SC_RESTORE, BuiltIn::SysRestore},   {SC_MOVE, BuiltIn::SysMove},
        {SC_SIZE, BuiltIn::SysSize},         {SC_MINIMIZE, BuiltIn::SysMinimize},
        {SC_MAXIMIZE, BuiltIn::SysMaximize}, {SC_CLOSE, BuiltIn::SysClose}};
    for (const auto& [command, text] : texts) {
        // This also resets each item's state, so it must come before the allow() calls, which grey
        // items out. A command that the program removed from the menu is not found and stays
        // removed.
        ModifyMenu(menu, command, MF_BYCOMMAND | MF_STRING, command, BuiltInText(text));
    }
    const auto allow = [&](UINT command, bool allowed) {
        EnableMenuItem(menu, command, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
    };
    // A maximised window with all the usual styles is left with Restore, Minimize and Close; Move,
    // Size and Maximize are greyed.
    allow(SC_RESTORE, zoomed || iconic);
    allow(SC_MOVE, !zoomed);
    allow(SC_SIZE, (style & WS_THICKFRAME) && !zoomed && !iconic);
    allow(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
    allow(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
    // Opens under the caption's left end; above a minimised window's caption.
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    const UINT flags = TPM_RETURNCMD | TPM_LEFTALIGN | (iconic ? TPM_BOTTOMALIGN : TPM_TOPALIGN);
    // Taking the bar's height off the client's top gives the lower edge of the caption. A
    // minimised window uses its top edge, with the popup growing upwards from there.
    const int y = iconic ? window.top : client.y - MenuBarHeight(hwnd);
    const UINT command = UINT(TrackPopupMenu(menu, flags, client.x, y, 0, hwnd, nullptr));
    if (command != 0) {
        SendMessage(hwnd, WM_SYSCOMMAND, command, 0);
    }
}

} // namespace gui

// Answers in screen coordinates, and only for the menu that is the window's bar; an item of a
// popup menu gives FALSE.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
    if (rect == nullptr || hwnd == nullptr || GetMenu(hwnd) != menu) {
        return FALSE;
    }
    for (const BarItem& b : BarLayout(hwnd, BarRect(hwnd))) {
        if (b.index == item) {
            RECT window;
            GetWindowRect(hwnd, &window);
            *rect = b.rect;
            OffsetRect(rect, window.left, window.top);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetMenuBarInfo(HWND hwnd, LONG object, LONG item, PMENUBARINFO info) {
    if (info == nullptr || object != OBJID_MENU || MenuBarHeight(hwnd) == 0) {
        return FALSE;
    }
    RECT window;
    GetWindowRect(hwnd, &window);
    info->hMenu = GetMenu(hwnd);
    info->hwndMenu = nullptr;
    // Item 0 is the bar as a whole and the titles count from 1, so item 3 asks for the title at
    // index 2.
    if (item == 0) {
        info->rcBar = BarRect(hwnd);
        OffsetRect(&info->rcBar, window.left, window.top);
        return TRUE;
    }
    return GetMenuItemRect(hwnd, info->hMenu, UINT(item - 1), &info->rcBar);
}

// Covers the window's own menu bar only; any other menu gives -1, the same as a point beside the
// titles.
int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen) {
    if (hwnd == nullptr || GetMenu(hwnd) != menu) {
        return -1;
    }
    return BarIndexAt(hwnd, screen);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
    if (!IsMenu(menu) || !IsWindow(owner)) {
        SetLastError(1401);
        return FALSE;
    }
    const UINT chosen = TrackMenu(menu, flags, x, y, owner, params != nullptr ? &params->rcExclude : nullptr);
    if (flags & TPM_RETURNCMD) {
        // With TPM_RETURNCMD the result is the command itself, 0 when the menu was dismissed, and
        // nothing is posted.
        return BOOL(chosen);
    }
    if (chosen != 0 && !(flags & TPM_NONOTIFY)) {
        // Posted so that the owner handles the command after this call has returned. Without
        // TPM_RETURNCMD the TRUE below says only that the menu was shown, not that something was
        // chosen.
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Only raises the flag. The running loop sees it when it has finished the message in hand, then
// closes its popups and returns no command.
BOOL EndMenu() {
    g_endMenu = true;
    return TRUE;
}
