// BCMenu: modifying every occurrence of a command, items with images from lists, bitmaps and colour
// swatches, and finding or removing items by their text.
#include "ui/menus/bcmenu.h"

#include "platform/gui/imagelist.h"

#include "wide.h"

#include <cstring>

namespace {
// Keeps "no text" apart from "empty text". The conversion yields a string object even for a null
// source, so the source pointer decides whether null is passed on. The returned pointer belongs to
// wide, so that string must outlive every use of it.
const WCHAR* OrNull(const std::u16string& wide, const void* source) {
    return source != nullptr ? wide.c_str() : nullptr;
}
} // namespace

// Walks the places where the command is found, starting from this menu, and updates each record
// before telling the platform once. A null text leaves the texts alone. The change callback runs
// after the new text is set and before flags and id are written, so those two cannot be overridden
// by it.
template <typename Change> BOOL BCMenu::ModifyEachOccurrence(UINT id, const WCHAR* text, Change change) {
    auto apply = [&](BCMenuData* record) {
        if (text != nullptr)
            record->SetText(text);
        change(record);
        // The flags go to ModifyMenu below with an id, not a position, so MF_BYPOSITION has to be
        // cleared. Command 100 would otherwise be taken as the item at position 100.
        record->flags = (record->flags & ~MF_BYPOSITION) | MF_OWNERDRAW;
        record->id = id;
    };
    std::vector<BCMenu*> menus;
    std::vector<int> positions;
    BCMenuData* last = nullptr;
    int at = -1;
    for (BCMenu* owner = FindOwnerOfCommand(id, &at); owner != nullptr;
         owner = FindNextOwnerOfCommand(id, &at, menus, positions)) {
        // Both vectors grow in step: entry n of each names one visited occurrence. The next search
        // is given them along with the current position.
        menus.push_back(owner);
        positions.push_back(at);
        // An occurrence without a record at its position still counts as visited, but it changes
        // nothing and leaves the last record as it was.
        if (at >= 0 && size_t(at) < owner->m_itemData.size()) {
            last = owner->m_itemData[size_t(at)];
            apply(last);
        }
    }
    if (menus.empty()) {
        // Kept for a command added later; the platform refuses the modify below.
        last = new BCMenuData;
        m_itemData.push_back(last);
        apply(last);
    }
    // Occurrences were found, but none of them had a record to hand over.
    if (last == nullptr)
        return FALSE;
    // For an owner-drawn item the platform stores the last argument as item data instead of
    // reading it as a string. The record must therefore live as long as the item does.
    return ::ModifyMenu(m_hMenu, id, last->flags, id, reinterpret_cast<LPCSTR>(last));
}

BOOL BCMenu::ModifyODMenuW(const WCHAR* text, UINT id, int imageId) {
    AssertUiThread();
    return ModifyEachOccurrence(id, text, [&](BCMenuData* record) { SetResourceImage(record, id, imageId); });
}

// Gives each occurrence an image from the caller's list through AddGlobalImage. With a null list
// only the two image numbers are reset; the item's own list and its global index stay as they
// were.
BOOL BCMenu::ModifyODMenuW(const WCHAR* text, UINT id, CImageList* list, int index) {
    AssertUiThread();
    HIMAGELIST source = list != nullptr ? list->m_hImageList : nullptr;
    return ModifyEachOccurrence(id, text, [&](BCMenuData* record) {
        record->imageId = -1;
        record->listIndex = -1;
        if (source != nullptr) {
            // The item's private list gives way to the global image. Clearing the pointer after
            // the destroy keeps a later change of image from destroying the same list again.
            if (record->bitmap != nullptr) {
                ImageList_Destroy(record->bitmap);
                record->bitmap = nullptr;
            }
            record->globalIndex = AddGlobalImage(source, index, id);
        }
    });
}

// The converted string is a named local because the inner call works on a pointer into it.
BOOL BCMenu::ModifyODMenuA(LPCSTR text, UINT id, CImageList* list, int index) {
    const std::u16string w = WideText(text);
    return ModifyODMenuW(OrNull(w, text), id, list, index);
}

// Builds a one-image list in this menu's image size, or returns null when there is no bitmap. The
// caller owns the result and has to destroy it.
HIMAGELIST BCMenu::ListOfBitmap(CBitmap* bitmap) const {
    if (bitmap == nullptr || bitmap->m_hObject == nullptr)
        return nullptr;
    HIMAGELIST list = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
    // Pixels of this colour become transparent. Without a mask colour of its own, the menu uses
    // the button face colour, so bitmaps drawn on a button background blend in.
    const COLORREF key = m_useMaskColour ? m_maskColour : GetSysColor(COLOR_BTNFACE);
    ImageList_AddMasked(list, static_cast<HBITMAP>(bitmap->m_hObject), key);
    return list;
}

namespace {
// A temporary image list handed to a CImageList form and destroyed after it.
struct TemporaryList {
    CImageList list;
    explicit TemporaryList(HIMAGELIST handle) { list.m_hImageList = handle; }
    // Null instead of an empty list lets the list forms take their "no image" path.
    CImageList* get() { return list.m_hImageList != nullptr ? &list : nullptr; }
};
} // namespace

// Index 0 is the only image ListOfBitmap adds. The temporary list lives until this function
// returns, so it is still valid throughout the inner call.
BOOL BCMenu::ModifyODMenuW(const WCHAR* text, UINT id, CBitmap* bitmap) {
    TemporaryList temporary(ListOfBitmap(bitmap));
    return ModifyODMenuW(text, id, temporary.get(), 0);
}

BOOL BCMenu::ModifyODMenuA(LPCSTR text, UINT id, CBitmap* bitmap) {
    const std::u16string w = WideText(text);
    return ModifyODMenuW(OrNull(w, text), id, bitmap);
}

// Draws a colour swatch and passes it on as an ordinary bitmap. The size argument sets only the
// drawn part; the cell keeps the menu's image size. With a 16 by 15 cell, a null size draws 16 by
// 15, while a size of 10 by 8 draws 10 by 8 for the same cell.
BOOL BCMenu::ModifyODMenuW(const WCHAR* text, UINT id, COLORREF fill, COLORREF border, int hatch,
                           CSize* size) {
    CWnd* main = AfxGetMainWnd();
    HWND owner = main != nullptr ? main->GetSafeHwnd() : nullptr;
    // Without a main window the owner is null, and GetDC then gives the screen's device context.
    HDC dc = ::GetDC(owner);
    HBITMAP swatch = nullptr;
    const CSize cell(m_imageWidth, m_imageHeight);
    const CSize drawn = size != nullptr ? *size : cell;
    MakeColourSwatch(dc, &swatch, drawn.cx, drawn.cy, cell.cx, cell.cy, fill, border, hatch);
    ::ReleaseDC(owner, dc);
    CBitmap bitmap;
    // The CBitmap takes over the swatch and deletes it on return, after the bitmap form has built
    // its list from it.
    bitmap.Attach(swatch);
    return ModifyODMenuW(text, id, &bitmap);
}

BOOL BCMenu::ModifyODMenuA(LPCSTR text, UINT id, COLORREF fill, COLORREF border, int hatch, CSize* size) {
    const std::u16string w = WideText(text);
    return ModifyODMenuW(OrNull(w, text), id, fill, border, hatch, size);
}

// Changes only the first record FindItemDataByText finds, not every occurrence, and makes no
// platform call. The result says whether a record was found, so it is TRUE even when the image
// could not be loaded.
BOOL BCMenu::ModifyODMenuW(const WCHAR* text, const WCHAR* current, int imageId) {
    BCMenuData* record = FindItemDataByText(current);
    if (record == nullptr)
        return FALSE;
    if (text != nullptr)
        record->SetText(text);
    record->imageId = imageId;
    record->listIndex = -1;
    if (imageId >= 0) {
        record->listIndex = 0;
        // The old list has to go before its pointer is overwritten, or nothing could free it any
        // more.
        if (record->bitmap != nullptr)
            ImageList_Destroy(record->bitmap);
        record->bitmap = ImageList_Create(m_imageWidth, m_imageHeight, ILC_COLORDDB | ILC_MASK, 1, 1);
        // On failure the empty list is dropped and both numbers return to -1, so the record does
        // not point at image 0 of a list that is gone.
        if (!AddBitmapImage(record->bitmap, UINT(imageId))) {
            ImageList_Destroy(record->bitmap);
            record->bitmap = nullptr;
            record->imageId = -1;
            record->listIndex = -1;
        }
    }
    return TRUE;
}

BOOL BCMenu::ModifyODMenuA(LPCSTR text, LPCSTR current, int imageId) {
    const std::u16string w = WideText(text), c = WideText(current);
    return ModifyODMenuW(OrNull(w, text), OrNull(c, current), imageId);
}

// ---- Image-list and bitmap forms of append and insert ----

BOOL BCMenu::AppendODMenuW(const WCHAR* text, UINT flags, UINT_PTR id, CImageList* list, int index) {
    // The record comes first because its address is the item data passed to the platform below.
    BCMenuData* record = AppendRecord(text, flags, id);
    if (list != nullptr && list->m_hImageList != nullptr) {
        // The item's own copy of the image.
        record->imageId = 0;
        record->listIndex = 0;
        CopyImageToItemList(list->m_hImageList, index, &record->bitmap);
    }
    return ::AppendMenu(m_hMenu, flags, id, reinterpret_cast<LPCSTR>(record));
}

BOOL BCMenu::AppendODMenuA(LPCSTR text, UINT flags, UINT_PTR id, CImageList* list, int index) {
    const std::u16string w = WideText(text);
    return AppendODMenuW(OrNull(w, text), flags, id, list, index);
}

BOOL BCMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text, CBitmap* bitmap) {
    TemporaryList temporary(ListOfBitmap(bitmap));
    return AppendODMenuA(text, flags, id, temporary.get(), 0);
}

BOOL BCMenu::InsertODMenuW(UINT position, const WCHAR* text, UINT flags, UINT_PTR id, CImageList* list,
                           int index) {
    AssertUiThread();
    // Here position is a command id. The owner of that command repeats the call with its index and
    // MF_BYPOSITION set, so the recursion ends after one step: command 100 found at index 3 of a
    // popup becomes an insert at 3 in that popup.
    if (!(flags & MF_BYPOSITION)) {
        int at = -1;
        BCMenu* owner = FindOwnerOfCommand(position, &at);
        return owner != nullptr ? owner->InsertODMenuW(UINT(at), text, flags | MF_BYPOSITION, id, list, index)
                                : FALSE;
    }
    // An id of 0 discards the caller's flags altogether.
    if (id == 0)
        flags = 0xD00;
    else
        flags |= MF_OWNERDRAW;
    if (flags & MF_POPUP)
        RegisterPopup(reinterpret_cast<HMENU>(id), int(position));
    // -1 means "at the end". It is turned into the item count because the record vector needs a
    // real index: with four items the position becomes 4.
    if (int(position) == -1)
        position = UINT(::GetMenuItemCount(m_hMenu));
    auto* record = new BCMenuData;
    // Records are kept in item order, since other methods use an item's position as an index here.
    // The clamp guards the iterator when there are fewer records than items: position 6 with four
    // records inserts at 4.
    m_itemData.insert(m_itemData.begin() + long(std::min<size_t>(position, m_itemData.size())), record);
    record->SetText(text);
    record->imageId = -1;
    record->listIndex = -1;
    if (list != nullptr && list->m_hImageList != nullptr)
        record->globalIndex = AddGlobalImage(list->m_hImageList, index, UINT(id));
    record->flags = flags;
    record->id = id;
    return ::InsertMenu(m_hMenu, position, flags, id, reinterpret_cast<LPCSTR>(record));
}

BOOL BCMenu::InsertODMenuA(UINT position, LPCSTR text, UINT flags, UINT_PTR id, CImageList* list, int index) {
    const std::u16string w = WideText(text);
    return InsertODMenuW(position, OrNull(w, text), flags, id, list, index);
}

BOOL BCMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text, CBitmap* bitmap) {
    TemporaryList temporary(ListOfBitmap(bitmap));
    return InsertODMenuA(position, text, flags, id, temporary.get(), 0);
}

// ---- By text ----

BCMenuData* BCMenu::FindItemDataByText(const WCHAR* text) {
    // Searches depth first in item order. This level's own records are compared only once a plain
    // item is reached: for popup A, plain B, popup C, the contents of A come first, then the
    // records of A, B and C, then the contents of C. A level holding nothing but popups never has
    // its own records compared.
    if (text == nullptr)
        return nullptr;
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        HMENU popup = ::GetSubMenu(m_hMenu, i);
        if (popup != nullptr) {
            // A popup with no BCMenu object attached to its handle is passed over.
            if (auto* sub = dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(popup)))
                if (BCMenuData* hit = sub->FindItemDataByText(text))
                    return hit;
            continue;
        }
        // A plain item: this level's records, popups' included.
        for (BCMenuData* d : m_itemData)
            if (d->Text() == text)
                return d;
    }
    return nullptr;
}

// Looks at this level only and does not enter popups. The result is an index into the records,
// which serves as a menu position as long as records and items are in step.
int BCMenu::FindItemIndexByText(const WCHAR* text) const {
    if (text == nullptr)
        return -1;
    const int count = ::GetMenuItemCount(m_hMenu);
    bool plain = false;
    for (int i = 0; i < count && !plain; ++i)
        plain = ::GetSubMenu(m_hMenu, i) == nullptr;
    // As in FindItemDataByText, a level made only of popups matches nothing.
    if (!plain)
        return -1;
    for (size_t i = 0; i < m_itemData.size(); ++i)
        if (m_itemData[i]->Text() == text)
            return int(i);
    return -1;
}

int BCMenu::FindItemIndexByText(LPCSTR text) const {
    return text != nullptr ? FindItemIndexByText(WideText(text).c_str()) : -1;
}

BCMenu* BCMenu::FindPopupByItemText(const WCHAR* text) {
    BCMenuData* record = FindItemDataByText(text);
    if (record == nullptr)
        return nullptr;
    // A popup's record holds its menu handle as the id, which is what makes this lookup work.
    return dynamic_cast<BCMenu*>(CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(record->id)));
}

BCMenu* BCMenu::FindPopupByItemText(LPCSTR text) {
    return text != nullptr ? FindPopupByItemText(WideText(text).c_str()) : nullptr;
}

// Compares the strings the platform holds, not the records, and on this level only. The first
// match decides: if it is a plain item the result is null, even when a popup further down has the
// same text.
CMenu* BCMenu::FindPopupByString(LPCSTR text) {
    if (text == nullptr)
        return nullptr;
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        char item[256] = {};
        ::GetMenuString(m_hMenu, UINT(i), item, sizeof item, MF_BYPOSITION);
        if (std::strcmp(item, text) == 0) {
            HMENU popup = ::GetSubMenu(m_hMenu, i);
            // Unlike FromHandlePermanent, FromHandle supplies a temporary wrapper for a popup that
            // has no object of its own, so callers should not keep the pointer.
            return popup != nullptr ? CMenu::FromHandle(popup) : nullptr;
        }
    }
    return nullptr;
}

// Takes out the item with this text and, depending on kind, its neighbours above: one for kinds 1
// and 2, two for kind 3. Returns the index found before the removal, or -1 if the text is missing.
int BCMenu::RemoveOrDeleteByText(const WCHAR* text, int kind, BOOL remove) {
    const int index = FindItemIndexByText(text);
    if (index < 0)
        return -1;
    auto take = [&](int position) {
        if (position >= 0)
            remove ? RemoveMenu(UINT(position), MF_BYPOSITION) : DeleteMenu(UINT(position), MF_BYPOSITION);
    };
    // Going from the highest position down keeps the remaining ones valid, since a removal shifts
    // only the items after it. Index 5 with kind 3 takes 5, 4 and 3; index 0 with kind 3 takes
    // just 0, because the negative positions are skipped.
    take(index);
    if (kind == 1 || kind == 2 || kind == 3)
        take(index - 1);
    if (kind == 3)
        take(index - 2);
    return index;
}

int BCMenu::RemoveItemByText(const WCHAR* text, int kind) {
    return RemoveOrDeleteByText(text, kind, TRUE);
}

int BCMenu::DeleteItemByText(const WCHAR* text, int kind) {
    return RemoveOrDeleteByText(text, kind, FALSE);
}

int BCMenu::RemoveItemByText(LPCSTR text, int kind) {
    return text != nullptr ? RemoveItemByText(WideText(text).c_str(), kind) : -1;
}

int BCMenu::DeleteItemByText(LPCSTR text, int kind) {
    return text != nullptr ? DeleteItemByText(WideText(text).c_str(), kind) : -1;
}
