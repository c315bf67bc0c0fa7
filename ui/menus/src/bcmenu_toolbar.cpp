// BCMenu images from tool bar resources and from live tool bars.
#include "ui/menus/bcmenu.h"

#include "platform/gui/imagelist.h"

#include <algorithm>
#include <cstring>

// Only a 16-colour resource gives a bitmap, since AfxLoadSysColorBitmap is meant for such images,
// whose standard button shades it replaces with the current system colours. A missing resource, a
// wrong signature or another colour count gives null.
HBITMAP BCMenu::LoadSysColourBitmap(UINT bitmapId) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResource(module, MAKEINTRESOURCE(bitmapId), RT_BITMAP);
    if (found == nullptr)
        return nullptr;
    // The resource holds a bitmap file: the information header follows the 14-byte file header.
    const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    const DWORD size = ::SizeofResource(module, found);
    // The size test stands before the signature test, so no byte is read from a short resource:
    // with the 40-byte information header at least 54 bytes must be there.
    if (bytes == nullptr || size < 14 + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes + 14, sizeof header);
    return BitmapColourCount(header) == 16 ? AfxLoadSysColorBitmap(module, found) : nullptr;
}

BOOL CMenuImageToolBar::LoadToolBar(LPCSTR name) {
    AFX_TOOLBAR_RESOURCE resource;
    HINSTANCE module = AfxGetResourceHandle();
    if (!AfxReadToolBarResource(module, name, &resource) || resource.cx <= 0 || resource.cy <= 0)
        return FALSE;
    if (!SetButtons(resource.ids.data(), int(resource.ids.size())))
        return FALSE;
    // MFC needs buttons somewhat larger than their images to leave room for the button edges: a 16
    // by 15 image gives a 23 by 22 button.
    SetSizes(CSize(resource.cx + 7, resource.cy + 7), CSize(resource.cx, resource.cy));
    m_imageWidth = resource.cx;
    m_imageHeight = resource.cy;
    HRSRC strip = ::FindResource(module, name, RT_BITMAP);
    HBITMAP bitmap = strip != nullptr ? AfxLoadSysColorBitmap(module, strip) : nullptr;
    if (bitmap == nullptr)
        return FALSE;
    const BOOL ok = SetBitmap(bitmap);
    ::DeleteObject(bitmap);
    return ok;
}

BOOL BCMenu::FindToolbarImageIndex(UINT id, UINT toolbarId, int* index) {
    CToolBar bar;
    if (!bar.LoadToolBar(toolbarId))
        return FALSE;
    const int button = bar.CommandToIndex(id);
    if (button < 0)
        return FALSE;
    UINT command = 0, style = 0;
    int image = -1;
    bar.GetButtonInfo(button, command, style, image);
    if (image > 0 && index != nullptr)
        *index = image;
    return TRUE;
}

BOOL BCMenu::AddToolbarImages(UINT toolbarId) {
    CMenuImageToolBar bar;
    if (!bar.LoadToolBar(toolbarId))
        return FALSE;
    int cx = 0, cy = 0;
    bar.GetImageSize(cx, cy);
    // The image size of the menu only grows here: a menu at 16 by 15 that meets a 24 by 24 tool
    // bar goes to 24 by 24. This must come before the strip is created, which takes its cell size
    // from these fields.
    m_imageWidth = std::max(m_imageWidth, cx);
    m_imageHeight = std::max(m_imageHeight, cy);
    CImageList strip;
    strip.m_hImageList = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
    if (!AddBitmapImage(strip.m_hImageList, toolbarId))
        return FALSE;
    for (int i = 0; i < bar.GetCount(); ++i) {
        UINT id = 0, style = 0;
        int image = -1;
        bar.GetButtonInfo(i, id, style, image);
        // Separators have id 0, and GetMenuState returns -1 for a command that this menu and its
        // submenus lack; neither has an item to change.
        if (id == 0 || ::GetMenuState(m_hMenu, id, MF_BYCOMMAND) == UINT(-1))
            continue;
        ModifyODMenuW(nullptr, id, &strip, image > 0 ? image : i);
    }
    return TRUE;
}

BOOL BCMenu::AddToolbarImages(const UINT* toolbarIds, int count) {
    BOOL all = TRUE;
    // The call stands to the left of "all", so a tool bar that fails does not keep the later ones
    // from being tried. A null array or a count of zero gives TRUE.
    for (int i = 0; toolbarIds != nullptr && i < count; ++i)
        all = AddToolbarImages(toolbarIds[i]) && all;
    return all;
}

void BCMenu::AddFromToolBar(CToolBar* toolbar, int toolbarId) {
    if (toolbar == nullptr)
        return;
    for (int i = 0; i < toolbar->GetCount(); ++i) {
        UINT id = 0, style = 0;
        int image = -1;
        toolbar->GetButtonInfo(i, id, style, image);
        if (id == 0 || ::GetMenuState(m_hMenu, id, MF_BYCOMMAND) == UINT(-1))
            continue;
        int at = -1;
        BCMenu* owner = FindOwnerOfCommand(id, &at);
        BCMenuData* record = nullptr;
        // An existing record is updated in place, in whichever menu owns it; without one, a new
        // record joins this menu's own list.
        if (owner != nullptr && at >= 0 && size_t(at) < owner->m_itemData.size()) {
            record = owner->m_itemData[size_t(at)];
        } else {
            record = new BCMenuData;
            m_itemData.push_back(record);
        }
        record->imageId = toolbarId;
        record->id = id;
        record->flags = MF_OWNERDRAW;
        record->listIndex = image;
        // The record owns its image list, so the old one goes before the handle is overwritten.
        if (record->bitmap != nullptr)
            ImageList_Destroy(record->bitmap);
        record->bitmap = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
        if (!AddBitmapImage(record->bitmap, UINT(toolbarId))) {
            ImageList_Destroy(record->bitmap);
            record->bitmap = nullptr;
            record->imageId = -1;
            record->listIndex = -1;
        }
        ::ModifyMenu(m_hMenu, id, MF_OWNERDRAW, id, reinterpret_cast<LPCSTR>(record));
    }
}
