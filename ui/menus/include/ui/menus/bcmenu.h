// The owner-drawn menu: one record per item (wide text, image source, flags, command), images shared
// by command across menus, a classic and an XP drawing style, menus built from menu resources and
// re-synchronised after plain menu calls. Texts come as wide (W) or narrow (A, code page 936) forms.
// The class-wide registries have no lock: every BCMenu is used on the user-interface thread only.
#pragma once

#include "platform/mfc/frame.h"
#include "platform/mfc/mfc.h"

#include <string>
#include <vector>

class BCMenuData {
public:
    BCMenuData() = default;
    ~BCMenuData();
    BCMenuData(const BCMenuData&) = delete;
    BCMenuData& operator=(const BCMenuData&) = delete;

    void SetText(const WCHAR* text) { text_ = text != nullptr ? std::u16string(text) : std::u16string(); }
    void SetTextA(LPCSTR text);
    CString GetTextA() const;
    const std::u16string& Text() const { return text_; }

    int listIndex = -1;
    int globalIndex = -1;
    int imageId = -1;
    UINT flags = 0;
    UINT_PTR id = 0;
    int syncMark = 0;
    HIMAGELIST bitmap = nullptr;

private:
    std::u16string text_;
};

class BCMenu : public CMenu {
    DECLARE_DYNAMIC(BCMenu)
public:
    BCMenu();
    ~BCMenu() override;

    // Items.
    BOOL AppendODMenuW(const WCHAR* text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int imageId = -1);
    BOOL AppendODMenuA(LPCSTR text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0, int imageId = -1);
    BOOL AppendMenu(UINT flags, UINT_PTR id, LPCSTR text, int imageId = -1) {
        return AppendODMenuA(text, flags, id, imageId);
    }
    BOOL InsertODMenuW(UINT position, const WCHAR* text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0,
                       int imageId = -1);
    BOOL InsertODMenuA(UINT position, LPCSTR text, UINT flags = MF_OWNERDRAW, UINT_PTR id = 0,
                       int imageId = -1);
    BOOL ModifyODMenuW(const WCHAR* text, UINT id, int imageId = -1);
    BOOL ModifyODMenuA(LPCSTR text, UINT id, int imageId = -1);
    // Image-list forms: an appended item keeps its own copy of the image, an inserted or modified one
    // registers it in the shared list under its command. Bitmap forms go through a list of one image
    // (the transparent colour as for bitmap resources); a null bitmap or list gives no image.
    BOOL AppendODMenuW(const WCHAR* text, UINT flags, UINT_PTR id, CImageList* list, int index);
    BOOL AppendODMenuA(LPCSTR text, UINT flags, UINT_PTR id, CImageList* list, int index);
    BOOL AppendMenu(UINT flags, UINT_PTR id, LPCSTR text, CImageList* list, int index) {
        return AppendODMenuA(text, flags, id, list, index);
    }
    BOOL AppendMenu(UINT flags, UINT_PTR id, LPCSTR text, CBitmap* bitmap);
    BOOL InsertODMenuW(UINT position, const WCHAR* text, UINT flags, UINT_PTR id, CImageList* list,
                       int index);
    BOOL InsertODMenuA(UINT position, LPCSTR text, UINT flags, UINT_PTR id, CImageList* list, int index);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text, CBitmap* bitmap);
    BOOL ModifyODMenuW(const WCHAR* text, UINT id, CImageList* list, int index);
    BOOL ModifyODMenuA(LPCSTR text, UINT id, CImageList* list, int index);
    BOOL ModifyODMenuW(const WCHAR* text, UINT id, CBitmap* bitmap);
    BOOL ModifyODMenuA(LPCSTR text, UINT id, CBitmap* bitmap);
    // A colour swatch as the image: `size` (null: the image size) centred in the image cell.
    BOOL ModifyODMenuW(const WCHAR* text, UINT id, COLORREF fill, COLORREF border, int hatch = -1,
                       CSize* size = nullptr);
    BOOL ModifyODMenuA(LPCSTR text, UINT id, COLORREF fill, COLORREF border, int hatch = -1,
                       CSize* size = nullptr);
    // The record whose text is `current`: new text (when given) and image; the menu is not touched.
    BOOL ModifyODMenuW(const WCHAR* text, const WCHAR* current, int imageId);
    BOOL ModifyODMenuA(LPCSTR text, LPCSTR current, int imageId);
    BCMenuData* NewODMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text);
    BCMenu* AppendODPopupMenuW(const WCHAR* text);
    BCMenu* AppendODPopupMenuA(LPCSTR text);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    BCMenu* GetSubMenu(int position) const;
    BCMenu* FindOwnerOfCommand(UINT id, int* position);
    // The next occurrence of the command, skipping the (menu, position) pairs already visited.
    BCMenu* FindNextOwnerOfCommand(UINT id, int* position, const std::vector<BCMenu*>& menus,
                                   const std::vector<int>& positions);
    BCMenuData* FindItemDataByText(const WCHAR* text);
    int FindItemIndexByText(LPCSTR text) const;
    BCMenu* FindPopupByItemText(const WCHAR* text);
    BCMenu* FindPopupByItemText(LPCSTR text);
    CMenu* FindPopupByString(LPCSTR text);
    // Removes (or deletes) the item with that text and, by kind, 1 or 2: the item before it, 3: the
    // two items before it. The item's index, or -1 when no item has the text.
    int RemoveItemByText(const WCHAR* text, int kind = 0);
    int RemoveItemByText(LPCSTR text, int kind = 0);
    int DeleteItemByText(const WCHAR* text, int kind = 0);
    int DeleteItemByText(LPCSTR text, int kind = 0);
    BCMenuData* FindItemData(UINT id);
    int FindItemIndexByText(const WCHAR* text) const;
    BOOL GetItemText(UINT item, CString& text, UINT flags) const;
    BOOL SetItemText(UINT item, LPCSTR text, UINT flags);
    virtual BOOL DestroyMenu();
    static BOOL IsRegisteredSubMenu(HMENU menu);
    int ItemDataCount() const { return int(m_itemData.size()); }
    BCMenuData* ItemData(int index) const { return m_itemData[size_t(index)]; }

    // Resources and re-synchronisation.
    virtual BOOL LoadMenu(LPCSTR name);
    virtual BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
    // The standard menu template (RT_MENU): header, then items of flags, id (not for popups), text.
    BOOL LoadMenuTemplate(const BYTE* data, size_t size);
    void AlignAcceleratorTexts();
    void ResyncItemData();
    static void ResyncMenu(BCMenu* menu);
    static LRESULT HandleMenuChar(UINT character, UINT flags, BCMenu* menu);

    // Images.
    void SetImageSize(int width, int height) {
        m_imageWidth = width;
        m_imageHeight = height;
    }
    BCMenu* SetMaskColour(COLORREF colour) {
        m_maskColour = colour;
        m_useMaskColour = TRUE;
        return this;
    }
    BCMenu* ClearMaskColour() {
        m_useMaskColour = FALSE;
        return this;
    }
    BOOL AddBitmapImage(HIMAGELIST list, UINT bitmapId);
    // A 16-colour bitmap resource in the current button colours; null for other bitmaps.
    static HBITMAP LoadSysColourBitmap(UINT bitmapId);
    // The image index of a command's button in a tool bar resource; FALSE when the tool bar or the
    // button is missing (`index` is set only for an image index above 0).
    static BOOL FindToolbarImageIndex(UINT id, UINT toolbarId, int* index);
    // The images of a tool bar resource for the commands of this menu (the image size grows to the
    // tool bar's); TRUE when the tool bar's strip was loaded.
    BOOL AddToolbarImages(UINT toolbarId);
    BOOL AddToolbarImages(const UINT* toolbarIds, int count);
    // Each command of a live tool bar that this menu holds takes its image from the strip `toolbarId`.
    void AddFromToolBar(CToolBar* toolbar, int toolbarId);
    static WORD BitmapColourCount(const BITMAPINFOHEADER& header);
    // Image `index` drawn on the button face into a new bitmap of cx x cy (the caller deletes it).
    static BOOL RenderIconToBitmap(HDC dc, HIMAGELIST list, int index, int cx, int cy, HBITMAP* out);
    // The XP style's variants, in place: pixels that differ from the button face lightened, or shadowed.
    static void LightenImagePixels(HBITMAP bitmap, int cx, int cy);
    static void ShadowImagePixels(HBITMAP bitmap, int cx, int cy);
    // `destination` becomes a list holding image `index` of `source` (and its variants in the XP style).
    BOOL CopyImageToItemList(HIMAGELIST source, int index, HIMAGELIST* destination);
    void MakeColourSwatch(HDC dc, HBITMAP* out, int swatchWidth, int swatchHeight, int cellWidth,
                          int cellHeight, COLORREF fill, COLORREF border, int hatch);
    static int FindGlobalImage(UINT id);
    static BOOL HasImageVariants(int index);
    int AddGlobalImage(HIMAGELIST list, int index, UINT id);
    void LoadCheckmarkBitmap(int unselectedId, int selectedId);

    // Measuring and drawing.
    void MeasureItem(LPMEASUREITEMSTRUCT measure) override;
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    static int QueryOSKind();
    static BOOL IsModernShell();
    static BOOL IsClassicTheme();
    static BOOL IsXPThemed();
    static BOOL UsesXPStyle() { return IsXPThemed(); }
    // The theme answer as if it had been read (the classic theme or not); the desktop theme is read
    // once otherwise.
    static void SetClassicTheme(BOOL classic);
    static COLORREF BlendTowardWhite(COLORREF colour, double factor);
    static void PaintCheckMark(HDC dc, int x, int y, COLORREF colour);
    static void PaintRadioMark(HDC dc, int x, int y, COLORREF colour);
    static BOOL PaintClassicCheckBox(HDC dc, const RECT& rect, BOOL selected, BOOL radio);
    static BOOL PaintXPCheckBox(HDC dc, const RECT& rect, BOOL radio, COLORREF border);

protected:
    void DrawItem_Classic(LPDRAWITEMSTRUCT draw);
    void DrawItem_WinXP(LPDRAWITEMSTRUCT draw);

private:
    void PrepareRecord(BCMenuData* record, const WCHAR* text, UINT flags, UINT_PTR id, int imageId);
    void SetResourceImage(BCMenuData* record, UINT_PTR id, int imageId);
    // A new record at the end of this level for an item being appended (flags made owner-drawn, a
    // popup registered); its image is the caller's to set.
    BCMenuData* AppendRecord(const WCHAR* text, UINT& flags, UINT_PTR id);
    BCMenu* FindOwner(UINT id, int* position, const std::vector<BCMenu*>* menus,
                      const std::vector<int>* positions);
    // Applies `change` to the record of every occurrence of the command (a new record at the end of
    // this menu when there is none), then modifies the item by command with the last record.
    template <typename Change> BOOL ModifyEachOccurrence(UINT id, const WCHAR* text, Change change);
    // A list of one image holding the bitmap (with the transparent colour); null without a bitmap.
    HIMAGELIST ListOfBitmap(CBitmap* bitmap) const;
    int RemoveOrDeleteByText(const WCHAR* text, int kind, BOOL remove);
    void RegisterPopup(HMENU popup, int at);
    static void UnregisterPopup(HMENU popup);
    int LeadingItemOffset() const;
    void MakeTopLevelPlain();
    BCMenuData* TakeUnmarkedItemData(UINT_PTR id);
    void SetItemMarks(int value);
    void DeleteUnmarkedItemData();
    BOOL BuildFromPlainMenu(HMENU source);
    static void AssertUiThread();

    std::vector<BCMenuData*> m_itemData;
    std::vector<HMENU> m_subMenus;
    int m_imageWidth = 16;
    int m_imageHeight = 16;
    COLORREF m_maskColour = RGB(192, 192, 192);
    BOOL m_useMaskColour = FALSE;
    HIMAGELIST m_checkmaps = nullptr;
    BOOL m_checkmapsShared = FALSE;
    int m_selectedCheckId = -1;
    int m_unselectedCheckId = -1;
    BOOL m_loadedFromResource = FALSE;
};

// A tool bar read from a tool bar resource, its strip in the current button colours; it remembers
// the resource's image size.
class CMenuImageToolBar : public CToolBar {
public:
    ~CMenuImageToolBar() override = default;
    BOOL LoadToolBar(LPCSTR name);
    BOOL LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }
    void GetImageSize(int& width, int& height) const {
        width = m_imageWidth;
        height = m_imageHeight;
    }

private:
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
