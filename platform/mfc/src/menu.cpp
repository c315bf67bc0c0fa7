/*
 * Wraps menu handles in objects that destroy the menu they still hold when they die. Attached
 * handles are entered in a permanent map, which handle lookups try before making a temporary
 * wrapper and which the item search walks. The remaining methods pass the held handle on to the
 * system menu calls.
 */
#include "platform/mfc/menu.h"

#include "platform/gui/resource.h"

#include "afx_state.h"
#include "platform/mfc/app.h"
#include "platform/mfc/dc.h"

namespace {
AfxHandleMap<HMENU, CMenu>& Permanent() {
    static AfxHandleMap<HMENU, CMenu> map;
    return map;
}
} // namespace

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() {
    // A menu that must outlive this object has to be taken out with Detach beforehand.
    DestroyMenu();
}

CMenu* PASCAL CMenu::FromHandlePermanent(HMENU menu) {
    return Permanent().Find(menu);
}

CMenu* PASCAL CMenu::FromHandle(HMENU menu) {
    if (!menu)
        return nullptr;
    if (CMenu* permanent = FromHandlePermanent(menu))
        return permanent;
    return AfxTempObject(AfxState().tempMenus, menu, &CMenu::m_hMenu);
}

void PASCAL CMenu::DeleteTempMap() {
    AfxDeleteTempMaps();
}

CMenu* PASCAL CMenu::FindOwnerOfItem(UINT id, ULONG_PTR data) {
    return Permanent().FindIf([&](HMENU handle) {
        // Only menus in the permanent map are searched. An invalid handle gives a count of -1, so
        // the loop body does not run.
        const int count = ::GetMenuItemCount(handle);
        for (int i = 0; i < count; ++i) {
            MENUITEMINFO info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_DATA;
            // TRUE makes the index a position rather than a command id. Both id and data must
            // match, because different menus may reuse an id.
            if (::GetMenuItemInfo(handle, static_cast<UINT>(i), TRUE, &info) && info.wID == id &&
                info.dwItemData == data)
                return true;
        }
        return false;
    });
}

BOOL CMenu::Attach(HMENU menu) {
    if (!menu || m_hMenu || !Permanent().Add(menu, this))
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    Permanent().Remove(menu, this);
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::LoadMenu(LPCSTR name) {
    return Attach(::LoadMenu(AfxGetResourceHandle(), name));
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CBitmap* bitmap) {
    // With MF_BITMAP the system reads the text argument as a bitmap handle, hence the cast.
    return ::AppendMenu(m_hMenu, flags | MF_BITMAP, id,
                        reinterpret_cast<LPCSTR>(bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr));
}

BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked) {
    // The menu does not take ownership of these bitmaps, so they must live as long as the menu
    // shows them.
    return ::SetMenuItemBitmaps(m_hMenu, position, flags,
                                unchecked ? static_cast<HBITMAP>(*unchecked) : nullptr,
                                checked ? static_cast<HBITMAP>(*checked) : nullptr);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // A null buffer asks for the length without the terminator: "Open" gives 4, so the second call
    // gets room for 5 characters.
    const int length = ::GetMenuString(m_hMenu, item, nullptr, 0, flags);
    if (length <= 0) {
        text.Empty();
        return 0;
    }
    ::GetMenuString(m_hMenu, item, text.GetBuffer(length + 1), length + 1, flags);
    text.ReleaseBuffer();
    return text.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, AfxSafeHwnd(wnd), rect);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* wnd, LPTPMPARAMS params) {
    return ::TrackPopupMenuEx(m_hMenu, flags, x, y, AfxSafeHwnd(wnd), params);
}
