// The dark skinned menu: white text on a dark background, light-blue text for the selected item,
// toolbar icons beside commands, a check image and a thin 3D separator.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>
#include <vector>

class CSkinMenu : public CMenu {
public:
    enum : UINT { kCheckBitmapId = 314 };
    struct Item {
        CString text;
        int id; // command, 0 separator, -1 nested pop-up, -2 menu-bar pop-up
    };

    CSkinMenu();
    ~CSkinMenu() override;

    BOOL AttachMenu(HMENU menu, UINT toolbar = 0, int iconCx = 16, int iconCy = 15);
    // Gives the items their texts back as plain items (an owner-drawn item keeps no text), so that
    // the menu can be shown plain or attached again.
    BOOL DetachMenu();
    BOOL LoadSkinMenu(UINT id);
    BOOL ChangeStyle(HMENU menu, BOOL topLevel);
    // WM_MENUCHAR's answer for `menu` (this menu or one of its pop-ups): the first enabled item this
    // menu draws whose text has the mnemonic `key` (case ignored), MNC_EXECUTE with its position;
    // 0 (MNC_IGNORE) for none. An owner-drawn item keeps no text, so the system cannot find it.
    LRESULT MenuChar(HMENU menu, UINT key) const;
    void SetMenuBkColor(COLORREF c) { m_bkColor = c; }
    void SetMenuTextColor(COLORREF c) { m_textColor = c; }
    void SetMenuHiTextColor(COLORREF c) { m_hiTextColor = c; }
    void SetSideBitmap(UINT id);
    int AddToolbarIcons(UINT toolbar, int iconCx, int grow = 0);
    int LoadToolbarIcons(UINT toolbar, int iconCx, int grow, HIMAGELIST* list, std::vector<UINT>* ids);
    int FindIconIndex(UINT id) const;
    static void DrawBitmap(HDC dc, UINT bitmapId, const RECT& rect, BOOL stretch);
    static void DrawGradient(HDC dc, const RECT& rect, COLORREF start, COLORREF end, BOOL horizontal);

    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measure) override;

    const std::vector<Item*>& Items() const { return m_items; }

private:
    void Clear();
    void RestoreStyle(HMENU menu);
    bool IsRecord(ULONG_PTR data) const;

    HIMAGELIST m_checkImages = nullptr;
    HIMAGELIST m_icons = nullptr;
    std::vector<UINT> m_iconIds;
    std::vector<Item*> m_items;
    int m_itemHeight = 18, m_defaultWidth = 50, m_separatorHeight = 5, m_margin = 1;
    SIZE m_sideSize{0, 0};
    SIZE m_iconSize{0, 0};
    UINT m_sideBitmapId = 0;
    COLORREF m_bkColor = RGB(42, 43, 46), m_textColor = RGB(255, 255, 255), m_hiTextColor = RGB(63, 165, 252);
};
