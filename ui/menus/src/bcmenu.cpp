/*
 * Keeps an owner-drawn Win32 menu in step with a list of heap records holding item text, flags, id
 * and image. Appending or inserting creates a record, hands its pointer to Windows as the item
 * data, and enters a popup both in the menu's own list and in a class-wide one. Calls that name a
 * command search the menu tree for the owning menu and continue there by position. Destroying a
 * menu also deletes the BCMenu objects of its popups. In menus loaded from a resource, top-level
 * popups are turned into plain strings after an append or insert. The class-wide state is tied to
 * one thread.
 */
#include "ui/menus/bcmenu.h"

#include "platform/gui/imagelist.h"

#include "wide.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>

IMPLEMENT_DYNAMIC(BCMenu, CMenu)

namespace {

// Popups of every BCMenu and the thread that owns the class-wide state.
std::vector<HMENU> g_allSubMenus;
// Zero means that no thread has claimed the state yet; AssertUiThread fills it in.
DWORD g_uiThread = 0;

} // namespace

// ---- Records ----

BCMenuData::~BCMenuData() {
    // The record owns this list, unlike the shared one that globalIndex points into.
    if (bitmap != nullptr)
        ImageList_Destroy(bitmap);
}

void BCMenuData::SetTextA(LPCSTR text) {
    // Text is held wide, so the narrow calls convert on the way in and again on the way out.
    text_ = WideText(text);
}

CString BCMenuData::GetTextA() const {
    return CString(NarrowText(text_).c_str());
}

// ---- The object ----

BCMenu::BCMenu() {
    AssertUiThread();
}

BCMenu::~BCMenu() {
    DestroyMenu();
}

void BCMenu::AssertUiThread() {
    // The first caller becomes the UI thread for the rest of the run. The check is an assert, so
    // it vanishes when NDEBUG is defined.
    if (g_uiThread == 0)
        g_uiThread = GetCurrentThreadId();
    assert(g_uiThread == GetCurrentThreadId() && "BCMenu's class-wide state belongs to the UI thread");
}

BOOL BCMenu::IsRegisteredSubMenu(HMENU menu) {
    return std::find(g_allSubMenus.begin(), g_allSubMenus.end(), menu) != g_allSubMenus.end();
}

void BCMenu::UnregisterPopup(HMENU popup) {
    // Takes out all entries equal to the handle; a handle that isn't listed changes nothing.
    g_allSubMenus.erase(std::remove(g_allSubMenus.begin(), g_allSubMenus.end(), popup), g_allSubMenus.end());
}

// A negative or too large index appends. With three popups listed, 1 puts the new one second,
// while -1 and 3 both put it last. The class-wide list has no order to keep, so it just grows at
// the end.
void BCMenu::RegisterPopup(HMENU popup, int at) {
    g_allSubMenus.push_back(popup);
    if (at < 0 || size_t(at) >= m_subMenus.size())
        m_subMenus.push_back(popup);
    else
        m_subMenus.insert(m_subMenus.begin() + at, popup);
}

// Can be called again, as the destructor does after an explicit call: the lists are empty by then,
// CMenu::DestroyMenu has detached the handle, and the result is TRUE.
BOOL BCMenu::DestroyMenu() {
    AssertUiThread();
    UnregisterPopup(m_hMenu);
    // Popup objects go before the parent's handle, because Windows destroys attached popups
    // together with their parent. Deleting a BCMenu runs this same method one level down. Popups
    // without a permanent BCMenu object are just unregistered.
    for (size_t i = m_subMenus.size(); i-- > 0;) {
        UnregisterPopup(m_subMenus[i]);
        if (auto* sub = dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(m_subMenus[i])))
            delete sub;
    }
    m_subMenus.clear();
    for (BCMenuData* d : m_itemData)
        delete d;
    m_itemData.clear();
    // A popup made by AppendODPopupMenuW borrows its parent's check mark list, so it must not
    // destroy it.
    if (m_checkmaps != nullptr && !m_checkmapsShared)
        ImageList_Destroy(m_checkmaps);
    m_checkmaps = nullptr;
    return m_hMenu != nullptr ? CMenu::DestroyMenu() : TRUE;
}

// Clears the record's own image fields first, since drawing turns to globalIndex when both of them
// are negative.
void BCMenu::SetResourceImage(BCMenuData* record, UINT_PTR id, int imageId) {
    record->imageId = -1;
    record->listIndex = -1;
    if (imageId < 0) {
        // The image any menu registered for the command.
        record->globalIndex = FindGlobalImage(UINT(id));
    } else {
        // AddGlobalImage copies out of an image list, so the bitmap passes through a temporary
        // one. If the bitmap can't be loaded, globalIndex keeps the value it had.
        HIMAGELIST temporary = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
        if (AddBitmapImage(temporary, UINT(imageId)))
            record->globalIndex = AddGlobalImage(temporary, 0, UINT(id));
        ImageList_Destroy(temporary);
    }
}

void BCMenu::PrepareRecord(BCMenuData* record, const WCHAR* text, UINT flags, UINT_PTR id, int imageId) {
    record->SetText(text);
    SetResourceImage(record, id, imageId);
    record->flags = flags;
    record->id = id;
}

// Changes flags in place, because the caller passes the same value on to Windows. The record joins
// m_itemData here and is freed by this menu.
BCMenuData* BCMenu::AppendRecord(const WCHAR* text, UINT& flags, UINT_PTR id) {
    AssertUiThread();
    // A zero id discards the caller's flags, MF_POPUP included, so no popup is registered for it.
    // Other items keep their flags and become owner-drawn.
    if (id == 0)
        flags = (flags & MF_BYPOSITION) ? 0xD00 : 0x900;
    else
        flags |= MF_OWNERDRAW;
    if (flags & MF_POPUP)
        RegisterPopup(reinterpret_cast<HMENU>(id), -1);
    auto* record = new BCMenuData;
    m_itemData.push_back(record);
    record->SetText(text);
    record->flags = flags;
    record->id = id;
    return record;
}

BOOL BCMenu::AppendODMenuW(const WCHAR* text, UINT flags, UINT_PTR id, int imageId) {
    BCMenuData* record = AppendRecord(text, flags, id);
    SetResourceImage(record, id, imageId);
    // The record pointer travels as item data and comes back in MeasureItem and DrawItem, so the
    // record must live as long as the item.
    const BOOL ok = ::AppendMenu(m_hMenu, flags, id, reinterpret_cast<LPCSTR>(record));
    if (m_loadedFromResource)
        MakeTopLevelPlain();
    return ok;
}

BOOL BCMenu::AppendODMenuA(LPCSTR text, UINT flags, UINT_PTR id, int imageId) {
    const std::u16string w = WideText(text);
    // Passes a null text on as null instead of as a pointer to an empty string.
    return AppendODMenuW(text != nullptr ? w.c_str() : nullptr, flags, id, imageId);
}

BOOL BCMenu::InsertODMenuW(UINT position, const WCHAR* text, UINT flags, UINT_PTR id, int imageId) {
    AssertUiThread();
    // Here position is a command id: find the menu that holds it and insert in front of it there,
    // by position.
    if (!(flags & MF_BYPOSITION)) {
        int at = -1;
        BCMenu* owner = FindOwnerOfCommand(position, &at);
        return owner != nullptr ? owner->InsertODMenuW(UINT(at), text, flags | MF_BYPOSITION, id, imageId)
                                : FALSE;
    }
    if (id == 0)
        flags = 0xD00;
    else
        flags |= MF_OWNERDRAW;
    int offset = 0;
    if (flags & MF_POPUP) {
        // The Win32 menu may hold items ahead of the first record. Popup positions are shifted by
        // that number to give record indexes; a position in front of the first record is used
        // unshifted.
        if (m_loadedFromResource) {
            offset = LeadingItemOffset();
            if (int(position) < offset)
                offset = 0;
        }
        RegisterPopup(reinterpret_cast<HMENU>(id), int(position) - offset);
    }
    // Position -1 means the end. This is resolved after RegisterPopup, which treats a negative
    // index as an append by itself.
    if (int(position) == -1)
        position = UINT(::GetMenuItemCount(m_hMenu));
    auto* record = new BCMenuData;
    // Clamped at both ends: position 5 with offset 1 and three records gives min(4, 3) = 3, the
    // end of the list.
    const size_t index = std::min(size_t(std::max<int>(int(position) - offset, 0)), m_itemData.size());
    m_itemData.insert(m_itemData.begin() + long(index), record);
    PrepareRecord(record, text, flags, id, imageId);
    const BOOL ok = ::InsertMenu(m_hMenu, position, flags, id, reinterpret_cast<LPCSTR>(record));
    if (m_loadedFromResource)
        MakeTopLevelPlain();
    return ok;
}

BOOL BCMenu::InsertODMenuA(UINT position, LPCSTR text, UINT flags, UINT_PTR id, int imageId) {
    const std::u16string w = WideText(text);
    return InsertODMenuW(position, text != nullptr ? w.c_str() : nullptr, flags, id, imageId);
}

BOOL BCMenu::ModifyODMenuA(LPCSTR text, UINT id, int imageId) {
    const std::u16string w = WideText(text);
    return ModifyODMenuW(text != nullptr ? w.c_str() : nullptr, id, imageId);
}

// Rewrites an existing item to use a new record. The record isn't added to m_itemData here, so the
// caller has to store it. Its pointer goes to Windows only for owner-drawn items, as other kinds
// would read that argument differently.
BCMenuData* BCMenu::NewODMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    auto* record = new BCMenuData;
    record->SetTextA(text);
    record->flags = flags;
    record->id = id;
    ::ModifyMenu(m_hMenu, position, flags, id,
                 (flags & MF_OWNERDRAW) ? reinterpret_cast<LPCSTR>(record) : nullptr);
    return record;
}

// The new popup copies the check mark ids and list as they are now, so load the marks into the
// parent first. The returned object belongs to this menu, which deletes it when the popup is
// removed or the menu is destroyed.
BCMenu* BCMenu::AppendODPopupMenuW(const WCHAR* text) {
    auto* sub = new BCMenu;
    sub->m_unselectedCheckId = m_unselectedCheckId;
    sub->m_selectedCheckId = m_selectedCheckId;
    sub->m_checkmaps = m_checkmaps;
    sub->m_checkmapsShared = TRUE;
    sub->CreatePopupMenu();
    AppendODMenuW(text, MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1);
    return sub;
}

BCMenu* BCMenu::AppendODPopupMenuA(LPCSTR text) {
    const std::u16string w = WideText(text);
    return AppendODPopupMenuW(w.c_str());
}

BCMenu* BCMenu::GetSubMenu(int position) const {
    // Gives null for a plain item, and for a popup whose permanent object is missing or isn't a
    // BCMenu.
    return dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(m_hMenu, position)));
}

// Searches depth first in menu order and returns the menu that directly holds the command, with
// its position there, or null and -1. Popup entries are descended into and not compared
// themselves.
BCMenu* BCMenu::FindOwner(UINT id, int* position, const std::vector<BCMenu*>* menus,
                          const std::vector<int>* positions) {
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        HMENU popup = ::GetSubMenu(m_hMenu, i);
        if (popup != nullptr) {
            if (auto* sub = dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(popup)))
                if (BCMenu* hit = sub->FindOwner(id, position, menus, positions))
                    return hit;
        } else if (::GetMenuItemID(m_hMenu, i) == id) {
            // Skips the hits already reported as (menu, position) pairs, so repeated calls step
            // through duplicates of one command. The shorter of the two vectors bounds the
            // comparison.
            bool visited = false;
            for (size_t k = 0; menus && k < menus->size() && k < positions->size(); ++k)
                visited = visited || ((*menus)[k] == this && (*positions)[k] == i);
            if (visited)
                continue;
            *position = i;
            return this;
        }
    }
    *position = -1;
    return nullptr;
}

BCMenu* BCMenu::FindOwnerOfCommand(UINT id, int* position) {
    return FindOwner(id, position, nullptr, nullptr);
}

BCMenu* BCMenu::FindNextOwnerOfCommand(UINT id, int* position, const std::vector<BCMenu*>& menus,
                                       const std::vector<int>& positions) {
    return FindOwner(id, position, &menus, &positions);
}

// Looks through this menu's records before searching the popups. The returned record still belongs
// to the menu that holds it.
BCMenuData* BCMenu::FindItemData(UINT id) {
    for (BCMenuData* d : m_itemData)
        if (d->id == id)
            return d;
    int at = -1;
    BCMenu* owner = FindOwnerOfCommand(id, &at);
    // Finding this menu as owner means the item is here without a record, as the loop above has
    // already tried them.
    if (owner == nullptr || owner == this || at < 0 || size_t(at) >= owner->m_itemData.size())
        return nullptr;
    return owner->m_itemData[size_t(at)];
}

BOOL BCMenu::GetItemText(UINT item, CString& text, UINT flags) const {
    if (flags & MF_BYPOSITION) {
        if (item >= m_itemData.size())
            return FALSE;
        text = m_itemData[item]->GetTextA();
        return TRUE;
    }
    int at = -1;
    // The cast is needed because the search isn't declared const; it changes neither this menu nor
    // its popups.
    BCMenu* owner = const_cast<BCMenu*>(this)->FindOwnerOfCommand(item, &at);
    return owner != nullptr ? owner->GetItemText(UINT(at), text, MF_BYPOSITION) : FALSE;
}

BOOL BCMenu::SetItemText(UINT item, LPCSTR text, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (item >= m_itemData.size())
            return FALSE;
        // Only the record changes. An owner-drawn item shows the new text when it is next painted.
        m_itemData[item]->SetTextA(text);
        return TRUE;
    }
    int at = -1;
    BCMenu* owner = FindOwnerOfCommand(item, &at);
    return owner != nullptr ? owner->SetItemText(UINT(at), text, MF_BYPOSITION) : FALSE;
}

BOOL BCMenu::RemoveMenu(UINT position, UINT flags) {
    AssertUiThread();
    if (!(flags & MF_BYPOSITION)) {
        int at = -1;
        BCMenu* owner = FindOwnerOfCommand(position, &at);
        return owner != nullptr ? owner->RemoveMenu(UINT(at), MF_BYPOSITION)
                                : CMenu::RemoveMenu(position, flags);
    }
    const UINT state = ::GetMenuState(m_hMenu, position, MF_BYPOSITION);
    HMENU popup = ::GetSubMenu(m_hMenu, int(position));
    // Popups must be handled before the separator test: for them GetMenuState returns the item
    // count in the high byte, so eight items would look like MF_SEPARATOR.
    if (popup != nullptr) {
        m_subMenus.erase(std::remove(m_subMenus.begin(), m_subMenus.end(), popup), m_subMenus.end());
        UnregisterPopup(popup);
        auto* sub = dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(popup));
        // Emptied from the last item to the first, so that the remaining positions stay valid.
        if (sub != nullptr)
            for (int i = ::GetMenuItemCount(popup); i-- > 0;)
                sub->RemoveMenu(UINT(i), MF_BYPOSITION);
        // A popup's record carries the popup handle as its id, which finds it even where positions
        // and record indexes differ.
        for (size_t i = m_itemData.size(); i-- > 0;) {
            if (m_itemData[i]->id == reinterpret_cast<UINT_PTR>(popup)) {
                delete m_itemData[i];
                m_itemData.erase(m_itemData.begin() + long(i));
                break;
            }
        }
        // Detach the popup from this menu first; deleting its object then destroys the handle.
        const BOOL ok = CMenu::RemoveMenu(position, MF_BYPOSITION);
        delete sub;
        return ok;
    }
    // Separators are looked up by position, since they have no command id of their own. Other
    // items are matched by id.
    if (state & MF_SEPARATOR) {
        if (position < m_itemData.size()) {
            delete m_itemData[position];
            m_itemData.erase(m_itemData.begin() + long(position));
        }
    } else {
        const UINT id = ::GetMenuItemID(m_hMenu, int(position));
        for (size_t i = 0; i < m_itemData.size(); ++i) {
            if (m_itemData[i]->id == id) {
                delete m_itemData[i];
                m_itemData.erase(m_itemData.begin() + long(i));
                break;
            }
        }
    }
    return CMenu::RemoveMenu(position, MF_BYPOSITION);
}

BOOL BCMenu::DeleteMenu(UINT position, UINT flags) {
    // The GetSubMenu test keeps popups out, whose state can look like a separator's. All other
    // cases take the RemoveMenu path.
    if ((flags & MF_BYPOSITION) && (::GetMenuState(m_hMenu, position, MF_BYPOSITION) & MF_SEPARATOR) &&
        ::GetSubMenu(m_hMenu, int(position)) == nullptr) {
        // A separator's record goes only when it is one (no text).
        if (position < m_itemData.size() && m_itemData[position]->Text().empty()) {
            delete m_itemData[position];
            m_itemData.erase(m_itemData.begin() + long(position));
        }
        return CMenu::DeleteMenu(position, MF_BYPOSITION);
    }
    return RemoveMenu(position, flags);
}

// Counts the items ahead of the first record. The first menu string equal to a record's text fixes
// it: a match at position 2 with record 1 gives 1. Without a match the answer is 0.
int BCMenu::LeadingItemOffset() const {
    if (!m_loadedFromResource)
        return 0;
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int pos = 0; pos < count; ++pos) {
        char text[256] = {};
        if (::GetMenuString(m_hMenu, UINT(pos), text, sizeof text, MF_BYPOSITION) <= 0)
            continue;
        for (size_t i = 0; i < m_itemData.size(); ++i)
            if (std::strcmp(m_itemData[i]->GetTextA(), text) == 0)
                return std::max(pos - int(i), 0);
    }
    return 0;
}

// Walks menu positions and records in parallel, starting past the leading items, and turns popup
// entries into ordinary strings. Those strings are also what LeadingItemOffset compares on later
// calls.
void BCMenu::MakeTopLevelPlain() {
    const int count = ::GetMenuItemCount(m_hMenu);
    size_t index = 0;
    for (int pos = LeadingItemOffset(); pos < count && index < m_itemData.size(); ++pos, ++index) {
        HMENU popup = ::GetSubMenu(m_hMenu, pos);
        if (popup == nullptr)
            continue;
        BCMenuData* d = m_itemData[index];
        // Keeps the record in line with the item, which is no longer owner-drawn. The record stays
        // in m_itemData as the source of the text.
        d->flags = MF_BYPOSITION | MF_POPUP;
        ::ModifyMenu(m_hMenu, UINT(pos), MF_BYPOSITION | MF_POPUP | MF_STRING,
                     reinterpret_cast<UINT_PTR>(popup), d->GetTextA());
    }
}
