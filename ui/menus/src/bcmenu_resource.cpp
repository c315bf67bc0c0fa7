// BCMenu from menu resources, accelerator alignment, re-synchronisation and mnemonics.
#include "ui/menus/bcmenu.h"

#include "wide.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kEndOfLevel = 0x80; // the last item of its level, in a menu template

// Lower-cases the ASCII letters of a GBK text, leaving double-byte characters whole.
std::string Lower(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // The second byte of a GBK character can have the value of an ASCII capital, such as 0x41,
        // and changing it would produce a different character. A lead byte therefore skips its
        // partner too.
        if (IsDBCSLeadByte(BYTE(s[i])) && i + 1 < s.size())
            ++i;
        else if (s[i] >= 'A' && s[i] <= 'Z')
            s[i] = char(s[i] - 'A' + 'a');
    }
    return s;
}

} // namespace

// The first module holding the menu decides: its template's result is returned even if it is
// FALSE, without trying the second module or the plain menu.
BOOL BCMenu::LoadMenu(LPCSTR name) {
    HINSTANCE modules[] = {AfxGetResourceHandle(), AfxGetInstanceHandle()};
    for (HINSTANCE module : modules) {
        HRSRC found = FindResource(module, name, RT_MENU);
        HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
        if (loaded != nullptr)
            return LoadMenuTemplate(static_cast<const BYTE*>(LockResource(loaded)),
                                    SizeofResource(module, found));
    }
    // The resource layer keeps menus as menus: read the loaded menu's items instead of the template.
    HMENU plain = ::LoadMenu(AfxGetResourceHandle(), name);
    if (plain == nullptr)
        return FALSE;
    // Filling copies the items and creates new popups, so the loaded menu can be destroyed
    // afterwards, whether the build succeeded or not.
    const BOOL ok = BuildFromPlainMenu(plain);
    ::DestroyMenu(plain);
    return ok;
}

BOOL BCMenu::BuildFromPlainMenu(HMENU source) {
    // The same items as the template walk would give, read level by level.
    struct Builder {
        static void Fill(BCMenu* target, HMENU from) {
            const int count = ::GetMenuItemCount(from);
            for (int i = 0; i < count; ++i) {
                char text[256] = {};
                ::GetMenuString(from, UINT(i), text, sizeof text, MF_BYPOSITION);
                HMENU popup = ::GetSubMenu(from, i);
                // For a popup, GetMenuState puts the item count in the high byte. A popup with
                // eight items gives 0x0800, the value of MF_SEPARATOR, so popups must be tested
                // first and the state masked before use.
                const UINT state = ::GetMenuState(from, UINT(i), MF_BYPOSITION);
                if (popup != nullptr) {
                    auto* sub = new BCMenu;
                    sub->m_unselectedCheckId = target->m_unselectedCheckId;
                    sub->m_selectedCheckId = target->m_selectedCheckId;
                    // The popup uses the same m_checkmaps as its parent, and the flag below
                    // records that it is shared.
                    sub->m_checkmaps = target->m_checkmaps;
                    sub->m_checkmapsShared = TRUE;
                    sub->CreatePopupMenu();
                    target->AppendODMenuA(text, MF_POPUP | (state & (MF_GRAYED | MF_DISABLED)),
                                          reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1);
                    // The popup is already attached when it is filled. Only its handle had to
                    // exist beforehand, as that is the id of the parent's item.
                    Fill(sub, popup);
                } else {
                    // Separators get id 0, the value ResyncItemData later uses to find their
                    // records.
                    const UINT id = (state & MF_SEPARATOR) ? 0 : ::GetMenuItemID(from, i);
                    target->AppendODMenuA(text, state & (MF_GRAYED | MF_DISABLED | MF_CHECKED), id, -1);
                }
            }
            // Runs after the whole level is in place, because the padding depends on its widest
            // text.
            target->AlignAcceleratorTexts();
        }
    };
    // The old menu goes first, so a failed CreateMenu leaves this object without its previous
    // items.
    DestroyMenu();
    if (!CreateMenu())
        return FALSE;
    Builder::Fill(this, source);
    MakeTopLevelPlain();
    m_loadedFromResource = TRUE;
    return TRUE;
}

// Reads the template in one pass, with a stack of open levels instead of recursion. Each item is
// an option word, an id word for plain items only, and a text ending in a zero word. A template
// cut short returns FALSE, with the items read so far still in the menu.
BOOL BCMenu::LoadMenuTemplate(const BYTE* data, size_t size) {
    if (data == nullptr || size < 4)
        return FALSE;
    DestroyMenu();
    if (!CreateMenu())
        return FALSE;
    // Joins two bytes, low byte first, so the data needs no alignment. It checks no bounds:
    // callers test pos + 2 against size beforehand.
    auto word = [&](size_t at) { return WORD(data[at] | (data[at + 1] << 8)); };
    // The second header word says how many more bytes to skip: 0 starts the items at byte 4, and 4
    // starts them at byte 8.
    size_t pos = 4 + word(2);
    // Two stacks that must be pushed and popped together. The back is the innermost open level,
    // and ended tells whether that level's last item has been read.
    std::vector<BCMenu*> menus{this};
    std::vector<bool> ended{false};
    while (!menus.empty()) {
        if (pos + 2 > size)
            return FALSE; // a template cut short
        const WORD option = word(pos);
        pos += 2;
        WORD id = 0;
        if (!(option & MF_POPUP)) {
            if (pos + 2 > size)
                return FALSE;
            id = word(pos);
            pos += 2;
        }
        std::u16string text;
        for (;;) {
            if (pos + 2 > size)
                return FALSE;
            const WORD c = word(pos);
            pos += 2;
            if (c == 0)
                break;
            text += char16_t(c);
        }
        // The end marker has to be removed because the same bit, 0x80, means "highlighted" in menu
        // item flags.
        const UINT flags = option & ~UINT(kEndOfLevel);
        if (option & MF_POPUP) {
            // The parent is marked before the new level is pushed, while it is still at the back.
            // It stays open, since the popup's own items come next in the data.
            if (option & kEndOfLevel)
                ended.back() = true;
            auto* sub = new BCMenu;
            sub->m_unselectedCheckId = m_unselectedCheckId;
            sub->m_selectedCheckId = m_selectedCheckId;
            sub->m_checkmaps = m_checkmaps;
            sub->m_checkmapsShared = TRUE;
            sub->CreatePopupMenu();
            menus.back()->AppendODMenuW(text.c_str(), flags, reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1);
            menus.push_back(sub);
            ended.push_back(false);
        } else {
            menus.back()->AppendODMenuW(text.c_str(), flags, id, -1);
            if (option & kEndOfLevel)
                ended.back() = true;
            // One plain item can close several levels. If a bar's only popup holds Open and Exit,
            // the popup marks the bar as ended and Exit marks the popup, so both are popped here
            // and the walk finishes. The empty test must come first, as back() needs an element.
            while (!menus.empty() && ended.back()) {
                menus.back()->AlignAcceleratorTexts();
                menus.pop_back();
                ended.pop_back();
            }
        }
    }
    // The menu bar shows plain text; the popups stay owner-drawn.
    const int count = ::GetMenuItemCount(m_hMenu);
    // Both limits matter: the loop indexes the platform's items and the records together.
    for (int i = 0; i < count && size_t(i) < m_itemData.size(); ++i) {
        BCMenuData* d = m_itemData[size_t(i)];
        HMENU popup = ::GetSubMenu(m_hMenu, i);
        if (popup != nullptr) {
            // The record's flags drop MF_OWNERDRAW too, in step with the item. Passing the popup's
            // handle again keeps the item opening the same popup.
            d->flags = MF_BYPOSITION | MF_POPUP;
            ::ModifyMenu(m_hMenu, UINT(i), MF_BYPOSITION | MF_POPUP | MF_STRING,
                         reinterpret_cast<UINT_PTR>(popup), d->GetTextA());
        } else {
            d->flags = MF_BYPOSITION;
            ::ModifyMenu(m_hMenu, UINT(i), MF_BYPOSITION | MF_STRING, d->id, d->GetTextA());
        }
    }
    m_loadedFromResource = TRUE;
    return TRUE;
}

// Pads the part before the tab with spaces until accelerators start at about the same place.
// Widths are measured in the default GUI font, since characters differ in width and counting them
// would not align anything.
void BCMenu::AlignAcceleratorTexts() {
    HWND main = AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(main);
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    auto width = [&](const std::string& s) {
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    int widest = 0;
    for (BCMenuData* d : m_itemData) {
        const std::string text = static_cast<LPCSTR>(d->GetTextA());
        // The extra space guarantees a gap before the tab even in the widest text. Items without a
        // tab count here as well, though they are not padded.
        widest = std::max(widest, width(text.substr(0, text.find('\t')) + " "));
    }
    for (BCMenuData* d : m_itemData) {
        const std::string text = static_cast<LPCSTR>(d->GetTextA());
        const size_t tab = text.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string left = text.substr(0, tab);
        // Stops at the first width that reaches the target, so an item may overshoot by less than
        // one space. With a target of 60, a 50-wide text and 4-wide spaces, it goes 54, 58, 62.
        while (width(left) < widest)
            left += ' ';
        d->SetTextA((left + text.substr(tab)).c_str());
    }
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ::ReleaseDC(main, dc);
}

// Claims a record by marking it, so items sharing an id each get their own. Two separators, both
// with id 0, receive the first and the second such record in turn.
BCMenuData* BCMenu::TakeUnmarkedItemData(UINT_PTR id) {
    for (BCMenuData* d : m_itemData) {
        if (d->id == id && d->syncMark == 0) {
            d->syncMark = 1;
            return d;
        }
    }
    return nullptr;
}

void BCMenu::SetItemMarks(int value) {
    for (BCMenuData* d : m_itemData)
        d->syncMark = value;
}

// Leaves null slots behind, which the other loops here do not expect, so the vector has to be
// replaced straight afterwards.
void BCMenu::DeleteUnmarkedItemData() {
    for (BCMenuData*& d : m_itemData) {
        if (d != nullptr && d->syncMark == 0) {
            delete d;
            d = nullptr;
        }
    }
}

// Rebuilds the records in the platform menu's present order: each item claims its old record or
// gets a new one, and records nobody claimed are deleted.
void BCMenu::ResyncItemData() {
    AssertUiThread();
    SetItemMarks(0);
    std::vector<BCMenuData*> rebuilt;
    const int count = ::GetMenuItemCount(m_hMenu);
    UINT lastId = 0;
    for (int pos = 0; pos < count; ++pos) {
        const UINT state = ::GetMenuState(m_hMenu, UINT(pos), MF_BYPOSITION);
        char text[256] = {};
        BCMenuData* record = nullptr;
        HMENU popup = ::GetSubMenu(m_hMenu, pos);
        if (popup != nullptr) {
            // Popups are matched by handle, which is the id their records carry.
            record = TakeUnmarkedItemData(reinterpret_cast<UINT_PTR>(popup));
            ::GetMenuString(m_hMenu, UINT(pos), text, sizeof text, MF_BYPOSITION);
            if (record == nullptr)
                record = NewODMenu(UINT(pos), (state & 0xFF) | MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW,
                                   reinterpret_cast<UINT_PTR>(popup), text);
            else if (text[0] != '\0')
                record->SetTextA(text);
        } else if (state & MF_SEPARATOR) {
            // The record keeps id 0, while the platform item is given the id of the last plain
            // command before it, or 0 if there was none.
            record = TakeUnmarkedItemData(0);
            if (record != nullptr)
                ::ModifyMenu(m_hMenu, UINT(pos), record->flags, lastId, reinterpret_cast<LPCSTR>(record));
            else
                record = NewODMenu(UINT(pos), state | 0xD00, 0, "");
        } else {
            const UINT id = ::GetMenuItemID(m_hMenu, pos);
            lastId = id;
            record = TakeUnmarkedItemData(id);
            ::GetMenuString(m_hMenu, UINT(pos), text, sizeof text, MF_BYPOSITION);
            if (record != nullptr) {
                // Taking the flags from the current state carries over greying or checks set
                // directly on the platform menu.
                record->flags = state | 0x500;
                // An owner-drawn item has no string for the platform to return, so an empty result
                // must not wipe the text the record already holds.
                if (text[0] != '\0')
                    record->SetTextA(text);
                ::ModifyMenu(m_hMenu, UINT(pos), record->flags, id, reinterpret_cast<LPCSTR>(record));
            } else {
                record = NewODMenu(UINT(pos), state | 0x500, id, text);
            }
        }
        if (record != nullptr)
            rebuilt.push_back(record);
    }
    // Must run before the vector is replaced, while the unclaimed records can still be reached.
    // Claimed ones are in both vectors and survive because of their mark.
    DeleteUnmarkedItemData();
    m_itemData = std::move(rebuilt);
}

void BCMenu::ResyncMenu(BCMenu* menu) {
    if (menu != nullptr)
        menu->ResyncItemData();
}

// Answers a typed mnemonic with the position of the first item whose text contains "&" and that
// character, ignoring case. Typing F looks for "&f" and finds "&File". If two items share a
// mnemonic, the upper one is executed.
LRESULT BCMenu::HandleMenuChar(UINT character, UINT flags, BCMenu* menu) {
    // A result of 0 leaves the key unhandled, and the system discards it.
    if (menu == nullptr || !(flags & MF_POPUP))
        return 0;
    char key[3] = {'&', char(character), 0};
    const std::string lowered = Lower(key);
    // Only a difference in number triggers the rebuild; a change that keeps the count equal goes
    // unnoticed here.
    if (int(::GetMenuItemCount(menu->m_hMenu)) != menu->ItemDataCount())
        menu->ResyncItemData();
    const int count = ::GetMenuItemCount(menu->m_hMenu);
    for (int pos = 0; pos < count; ++pos) {
        CString text;
        if (menu->GetItemText(UINT(pos), text, MF_BYPOSITION) &&
            Lower(static_cast<LPCSTR>(text)).find(lowered) != std::string::npos)
            return MAKELRESULT(pos, 2 /* MNC_EXECUTE */);
    }
    return 0;
}
