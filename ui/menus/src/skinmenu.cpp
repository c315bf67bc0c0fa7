/*
 * Turns the items of a Windows menu into owner-drawn ones and paints them with icons, check marks
 * and a side strip. ChangeStyle walks the menu tree and hangs an Item record on each entry as its
 * item data; MeasureItem, DrawItem and MenuChar get that pointer back from Windows and work from
 * it. IsRecord tests the pointer against m_items before it is used. RestoreStyle needs the records
 * to rebuild the plain items, so it has to run before Clear frees them.
 */
#include "ui/menus/skinmenu.h"

#include "platform/gui/imagelist.h"
#include "platform/mfc/frame.h"

#include <algorithm>

namespace {

// FillRect leaves out the right and bottom edges, so a rectangle one unit wide paints exactly one
// pixel column. Draw3d and DrawGradient build their lines on this.
void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws a frame one pixel thick. The first two lines stop a pixel short, which leaves the top
// right and bottom left corners to the second colour. In a 10 by 10 rectangle at 0,0 the top line
// covers x 0 to 8 and the right line covers y 0 to 9. Swapping the colours turns a raised frame
// into a sunken one.
void Draw3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    FillSolid(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

constexpr COLORREF kFrameDark = RGB(64, 0, 128);

} // namespace

CSkinMenu::CSkinMenu() {
    HBITMAP check = static_cast<HBITMAP>(
        LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kCheckBitmapId), IMAGE_BITMAP, 0, 0, 0));
    m_checkImages = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    // Without the bitmap the list stays empty, and DrawItem then draws a check mark with a pen.
    // White becomes the transparent colour, and the list holds its own copy, so the bitmap can go
    // at once.
    if (check != nullptr) {
        ImageList_AddMasked(m_checkImages, check, RGB(255, 255, 255));
        DeleteObject(check);
    }
    m_icons = ImageList_Create(16, 15, ILC_COLOR24 | ILC_MASK, 0, 4);
}

// Clear empties m_icons and so must come before the list is destroyed. Detach lets go of the menu
// handle, so that the base class does not destroy the menu along with this object.
CSkinMenu::~CSkinMenu() {
    Clear();
    ImageList_Destroy(m_checkImages);
    ImageList_Destroy(m_icons);
    Detach();
}

// Frees the records, after which item data still held by a menu points at nothing usable. m_icons
// and m_iconIds match by position and are therefore emptied together.
void CSkinMenu::Clear() {
    for (Item* i : m_items)
        delete i;
    m_items.clear();
    ImageList_RemoveAll(m_icons);
    m_iconIds.clear();
}

// Compares addresses without reading through the pointer, so item data that belongs to another
// owner can be tested too. The search is linear in the number of records.
bool CSkinMenu::IsRecord(ULONG_PTR data) const {
    return std::find(m_items.begin(), m_items.end(), reinterpret_cast<Item*>(data)) != m_items.end();
}

BOOL CSkinMenu::AttachMenu(HMENU menu, UINT toolbar, int iconCx, int iconCy) {
    // The previous menu gets its plain items back while its records still exist; after Clear the
    // texts would be gone.
    if (m_hMenu != nullptr)
        RestoreStyle(m_hMenu);
    Clear();
    Detach();
    // A menu that another object holds (a frame keeps its own menu object) is drawn by this one all
    // the same; its owner's window sends the drawing here.
    if (!Attach(menu))
        m_hMenu = menu;
    ChangeStyle(menu, TRUE);
    m_iconSize = SIZE{iconCx, iconCy};
    if (toolbar != 0)
        AddToolbarIcons(toolbar, iconCx);
    return TRUE;
}

// Follows the same order as AttachMenu: restore, then free, then let go of the handle. It can be
// called with no menu attached.
BOOL CSkinMenu::DetachMenu() {
    if (m_hMenu != nullptr)
        RestoreStyle(m_hMenu);
    Clear();
    Detach();
    return TRUE;
}

BOOL CSkinMenu::LoadSkinMenu(UINT id) {
    const BOOL loaded = LoadMenu(id);
    if (loaded)
        ChangeStyle(m_hMenu, TRUE);
    return loaded;
}

// Recurses through the sub-menus and stores the kind of each entry in Item::id: -2 for a pop-up of
// the top level, -1 for a deeper pop-up, 0 for a separator, otherwise the command. "File" in a
// menu bar gets -2, and a "Recent" sub-menu inside it gets -1.
BOOL CSkinMenu::ChangeStyle(HMENU menu, BOOL topLevel) {
    if (menu == nullptr)
        return TRUE;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        auto* item = new Item;
        HMENU popup = ::GetSubMenu(menu, i);
        int id = popup != nullptr ? -1 : int(::GetMenuItemID(menu, i));
        if (popup != nullptr && topLevel)
            id = -2;
        // The text must be copied before ModifyMenu, because an owner-drawn item carries the
        // record in place of its string. At most 255 bytes are kept.
        char text[256] = {};
        ::GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        item->text = text;
        item->id = id;
        // For a pop-up the high byte of the state holds its item count. The mask drops that and
        // keeps the flags that must survive the change.
        const UINT state =
            ::GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        // A pop-up keeps its sub-menu when it turns owner-drawn.
        ::ModifyMenu(menu, UINT(i), MF_BYPOSITION | MF_OWNERDRAW | state | (popup != nullptr ? MF_POPUP : 0),
                     popup != nullptr ? reinterpret_cast<UINT_PTR>(popup) : UINT_PTR(UINT(id)),
                     reinterpret_cast<LPCSTR>(item));
        m_items.push_back(item);
        if (popup != nullptr)
            ChangeStyle(popup, FALSE);
    }
    return TRUE;
}

// Windows can't find the access keys of owner-drawn items by itself, so this searches the saved
// texts. The answer carries the item's position in the low word and the action in the high word.
// The first match wins, and grayed items are passed over.
LRESULT CSkinMenu::MenuChar(HMENU menu, UINT key) const {
    const auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    const int count = menu != nullptr ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
        if (!::GetMenuItemInfo(menu, UINT(i), TRUE, &info) || !(info.fType & MF_OWNERDRAW) ||
            !IsRecord(info.dwItemData) || (info.fState & MFS_GRAYED))
            continue;
        const CString& text = reinterpret_cast<const Item*>(info.dwItemData)->text;
        // Stopping one short of the end keeps text[c + 1] valid, so a lone ampersand at the end is
        // ignored.
        for (int c = 0; c + 1 < text.GetLength(); ++c) {
            const auto ch = static_cast<unsigned char>(text[c]);
            if (ch >= 0x81) {
                ++c; // the second byte of a double-byte character
            } else if (ch == '&') {
                // A doubled ampersand stands for a literal one. In "Cut && &Paste" the first pair
                // is skipped whole, and 'p' then matches after the third ampersand.
                const auto next = static_cast<unsigned char>(text[c + 1]);
                if (next != '&' && upper(next) == upper(key))
                    return MAKELRESULT(i, MNC_EXECUTE);
                ++c;
            }
        }
    }
    return MAKELRESULT(0, MNC_IGNORE);
}

// Undoes ChangeStyle from the saved text and kind. It frees nothing, and leaves alone entries
// whose item data is not one of the records.
void CSkinMenu::RestoreStyle(HMENU menu) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_ID;
        if (!::GetMenuItemInfo(menu, UINT(i), TRUE, &info))
            continue;
        // Descends before the ownership test, so changed items are found even below an entry that
        // is not drawn by this object.
        if (info.hSubMenu != nullptr)
            RestoreStyle(info.hSubMenu);
        if (!(info.fType & MF_OWNERDRAW) || !IsRecord(info.dwItemData))
            continue;
        const Item* item = reinterpret_cast<Item*>(info.dwItemData);
        const UINT state =
            ::GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        if (item->id == 0)
            ::ModifyMenu(menu, UINT(i), MF_BYPOSITION | MF_SEPARATOR | state, 0, nullptr);
        else if (info.hSubMenu != nullptr)
            ::ModifyMenu(menu, UINT(i), MF_BYPOSITION | MF_STRING | MF_POPUP | state,
                         reinterpret_cast<UINT_PTR>(info.hSubMenu), item->text);
        else
            ::ModifyMenu(menu, UINT(i), MF_BYPOSITION | MF_STRING | state, info.wID, item->text);
    }
}

// Just measures the bitmap; its width becomes the strip that MeasureItem and DrawItem set aside.
// The size is zeroed first, so a failed load means no strip.
void CSkinMenu::SetSideBitmap(UINT id) {
    m_sideBitmapId = id;
    m_sideSize = SIZE{0, 0};
    HBITMAP b =
        static_cast<HBITMAP>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
    if (b != nullptr) {
        BITMAP info{};
        GetObject(b, sizeof info, &info);
        m_sideSize = SIZE{info.bmWidth, info.bmHeight};
        DeleteObject(b);
    }
}

// Builds a temporary toolbar to learn the command ids in button order, and loads its bitmap as an
// image list that the caller must destroy. It returns the number of ids, or -1 on failure. The
// list can be null beside a positive count, which AddToolbarIcons checks.
int CSkinMenu::LoadToolbarIcons(UINT toolbar, int iconCx, int grow, HIMAGELIST* list,
                                std::vector<UINT>* ids) {
    if (toolbar == 0 || list == nullptr || ids == nullptr)
        return -1;
    CWnd* main = AfxGetMainWnd();
    CToolBar bar;
    if (!bar.Create(main, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800) || !bar.LoadToolBar(toolbar) ||
        bar.GetCount() == 0) {
        if (bar.GetSafeHwnd() != nullptr)
            bar.DestroyWindow();
        return -1;
    }
    *list = ImageList_LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(toolbar), iconCx, grow,
                                 RGB(192, 192, 192));
    int n = 0;
    for (int i = 0; i < bar.GetCount(); ++i) {
        const UINT id = bar.GetItemID(i);
        // Separators have id 0 and no picture. Skipping them keeps ids in step with the images:
        // buttons 100, separator, 101 give 100 for image 0 and 101 for image 1.
        if (id != 0) {
            ids->push_back(id);
            ++n;
        }
    }
    bar.DestroyWindow();
    return n;
}

int CSkinMenu::AddToolbarIcons(UINT toolbar, int iconCx, int grow) {
    HIMAGELIST list = nullptr;
    std::vector<UINT> ids;
    const int n = LoadToolbarIcons(toolbar, iconCx, grow, &list, &ids);
    if (n <= 0 || list == nullptr)
        return std::max(n, 0);
    // Bounded by both counts, so five ids with four images add four icons and four ids, and
    // FindIconIndex stays correct.
    for (int i = 0; i < n && i < ImageList_GetImageCount(list); ++i) {
        HICON icon = ImageList_GetIcon(list, i, ILD_TRANSPARENT);
        ImageList_AddIcon(m_icons, icon);
        DestroyIcon(icon);
        m_iconIds.push_back(ids[size_t(i)]);
    }
    ImageList_Destroy(list);
    return n;
}

int CSkinMenu::FindIconIndex(UINT id) const {
    auto it = std::find(m_iconIds.begin(), m_iconIds.end(), id);
    return it == m_iconIds.end() ? -1 : int(it - m_iconIds.begin());
}

// With stretch the bitmap fills r; otherwise it keeps its own size and r gives just the top left
// corner.
void CSkinMenu::DrawBitmap(HDC dc, UINT bitmapId, const RECT& r, BOOL stretch) {
    HBITMAP b = static_cast<HBITMAP>(
        LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    if (b == nullptr)
        return;
    BITMAP info{};
    GetObject(b, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, b);
    if (stretch) {
        const int mode = SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SetStretchBltMode(dc, mode);
    } else {
        BitBlt(dc, r.left, r.top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(b);
}

// Paints one-pixel lines, each colour channel moving linearly from start. From black to blue over
// 100 rows, blue grows by 2.55 a row: 25 at row 10 and 252 at row 99, so the last line stops just
// short of end.
void CSkinMenu::DrawGradient(HDC dc, const RECT& r, COLORREF start, COLORREF end, BOOL horizontal) {
    const int extent = horizontal ? r.right - r.left : r.bottom - r.top;
    if (extent <= 0)
        return;
    double step[3];
    for (int c = 0; c < 3; ++c)
        step[c] = (double((end >> (8 * c)) & 0xFF) - double((start >> (8 * c)) & 0xFF)) / extent;
    for (int i = 0; i < extent; ++i) {
        int v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = int((start >> (8 * c)) & 0xFF) + int(i * step[c]);
        const RECT line = horizontal ? RECT{r.left + i, r.top, r.left + i + 1, r.bottom}
                                     : RECT{r.left, r.top + i, r.right, r.top + i + 1};
        FillSolid(dc, line, RGB(v[0], v[1], v[2]));
    }
}

void CSkinMenu::MeasureItem(LPMEASUREITEMSTRUCT measure) {
    auto* item = reinterpret_cast<Item*>(measure->itemData);
    if (!IsRecord(measure->itemData))
        return;
    if (item->id == 0) {
        measure->itemWidth = UINT(m_defaultWidth);
        measure->itemHeight = UINT(m_separatorHeight);
        return;
    }
    int width = m_defaultWidth;
    if (!item->text.IsEmpty()) {
        HWND main = AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
        HDC dc = ::GetDC(main);
        LOGFONT lf{};
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, item->text, item->text.GetLength(), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        ::ReleaseDC(main, dc);
        // A menu bar caption needs its text and one margin, while other items also need room for
        // the strip and the icon. With text 60, strip 20, icon 16 and margin 4 that is 64 against
        // 112.
        width = item->id == -2 ? int(size.cx) + m_margin
                               : int(size.cx) + int(m_sideSize.cx) + int(m_iconSize.cx) + 4 * m_margin;
    }
    measure->itemWidth = UINT(width);
    measure->itemHeight = UINT(m_itemHeight);
}

void CSkinMenu::DrawItem(LPDRAWITEMSTRUCT draw) {
    if (draw == nullptr || !IsRecord(draw->itemData))
        return;
    const Item* item = reinterpret_cast<Item*>(draw->itemData);
    HDC dc = draw->hDC;
    const RECT& r = draw->rcItem;
    FillSolid(dc, RECT{r.left, r.top + 1, r.right, r.bottom}, m_bkColor);
    SetBkColor(dc, m_bkColor);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int side = m_sideSize.cx;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0,
               checked = (draw->itemState & ODS_CHECKED) != 0;
    const bool grayed = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    if (item->id == 0) {
        const int y = r.top + (r.bottom - r.top) / 2;
        Draw3d(dc, RECT{r.left + side + m_margin, y, r.right, y + 2}, kFrameDark, RGB(255, 255, 255));
    } else {
        const int ix = r.left + side + m_margin;
        const int iy = r.top + (r.bottom - r.top - m_iconSize.cy) / 2 + 1;
        // Pop-ups have negative ids and so get no icon. The result also decides below between an
        // icon frame and a plain check mark.
        const int icon = item->id > 0 ? FindIconIndex(UINT(item->id)) : -1;
        if (icon >= 0) {
            ImageList_Draw(m_icons, icon, dc, ix, iy, ILD_TRANSPARENT);
            RECT frame{ix - m_margin / 2, iy - m_margin / 2, ix + m_iconSize.cx + m_margin / 2,
                       iy + m_iconSize.cy + m_margin / 2};
            if (checked) {
                Draw3d(dc, frame, kFrameDark, RGB(255, 255, 255));
            } else {
                InflateRect(&frame, 1, 1);
                if (selected)
                    Draw3d(dc, frame, RGB(255, 255, 255), kFrameDark);
                else
                    Draw3d(dc, frame, m_bkColor, m_bkColor);
            }
        } else if (checked) {
            if (ImageList_GetImageCount(m_checkImages) > 0) {
                ImageList_Draw(m_checkImages, 0, dc, ix, iy, ILD_TRANSPARENT);
            } else {
                // Without the check bitmap: a check mark of the text colour.
                HPEN pen = CreatePen(PS_SOLID, 0, m_textColor);
                HGDIOBJ oldPen = SelectObject(dc, pen);
                // Vertical offsets of seven strokes, falling to 4 at the third column and rising
                // again to form the tick. LineTo leaves out its end point, so each stroke is three
                // pixels high.
                static const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
                for (int i = 0; i < 7; ++i) {
                    MoveToEx(dc, ix + 4 + i, iy + 4 + rows[i], nullptr);
                    LineTo(dc, ix + 4 + i, iy + 7 + rows[i]);
                }
                SelectObject(dc, oldPen);
                DeleteObject(pen);
            }
        }
        RECT tr{side + m_iconSize.cx + r.left + 2 * m_margin, r.top + m_margin / 2, r.right,
                r.bottom - (m_margin / 2 - 1)};
        if (icon < 0 && !checked)
            tr.left -= m_iconSize.cx + m_margin;
        COLORREF colour;
        if (grayed) {
            FillSolid(dc, tr, m_bkColor);
            colour = RGB(128, 128, 128);
        } else if (item->id == -2 || selected) {
            colour = selected ? m_hiTextColor : m_textColor;
        } else {
            FillSolid(dc, tr, m_bkColor);
            colour = m_textColor;
        }
        SetTextColor(dc, colour);
        if (item->id == -2) {
            // Moving both edges by the same amount shifts the centred caption right by two
            // margins.
            RECT bar = r;
            bar.left += 2 * m_margin;
            bar.right += 2 * m_margin;
            DrawText(dc, item->text, item->text.GetLength(), &bar, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        } else {
            // The text starts at the same column with or without an icon, so the captions line up
            // down the menu.
            tr.left = 3 * m_margin + r.left + side + m_iconSize.cx;
            DrawText(dc, item->text, item->text.GetLength(), &tr, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
        }
    }
    // The strip runs from the top of the menu to this item's bottom. Drawn downwards, each item
    // repaints it longer, and the last one leaves a single gradient over the full height.
    if ((draw->itemAction & ODA_DRAWENTIRE) && item->id != -2 && side > 0)
        DrawGradient(dc, RECT{0, 0, side, r.bottom}, RGB(0, 0, 0), RGB(0, 0, 255), FALSE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SetBkMode(dc, oldMode);
}
