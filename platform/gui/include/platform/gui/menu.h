// Menus: menu bars in the non-client area and popup menus with their own modal loop.
#pragma once

#include "platform/gui/user.h"

// The MF_ values are shared between calls, so a bit has meaning only for the function it is passed
// to: 0x80 is both MF_CHANGE and MF_HILITE, 0x100 both MF_APPEND and MF_OWNERDRAW, 0x1000 both
// MF_REMOVE and MF_DEFAULT.
#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
// Zero, so it cannot be found with a bit test; an item is addressed by command whenever
// MF_BYPOSITION is absent.
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
// Also zero: a string item is one with none of MF_BITMAP, MF_OWNERDRAW and MF_SEPARATOR set.
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_RIGHTJUSTIFY 0x00004000u

// WM_MENUCHAR's answer (high word; the low word is the item's position).
#define MNC_IGNORE 0
#define MNC_CLOSE 1
// With the position in the low word, executing the item at position 3 is answered with 0x00020003.
#define MNC_EXECUTE 2
#define MNC_SELECT 3

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
// Has the same bit as MF_USECHECKBITMAPS and MF_DELETE, so it belongs in fType and not in the
// flags of the older calls.
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
// Both MF_GRAYED and MF_DISABLED (1 | 2 = 3). MFS_DISABLED is the same value, so the two states
// cannot be told apart through the MFS_ names.
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_DEFAULT MF_DEFAULT

// Bits for fMask, which names the MENUITEMINFO fields that a call reads or fills; a field whose
// bit is missing is not taken into account.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

typedef struct tagMENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    // Naming the struct in place declares it, so these handle fields need no earlier definition of
    // HBITMAP.
    struct HBITMAP__* hbmpChecked;
    struct HBITMAP__* hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    struct HBITMAP__* hbmpItem;
} MENUITEMINFO, MENUITEMINFOA, *LPMENUITEMINFO;
typedef const MENUITEMINFO* LPCMENUITEMINFO;

#define MIM_MAXHEIGHT 0x00000001u
#define MIM_BACKGROUND 0x00000002u
#define MIM_HELPID 0x00000004u
#define MIM_MENUDATA 0x00000008u
#define MIM_STYLE 0x00000010u
typedef struct tagMENUINFO {
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
} MENUINFO, *LPMENUINFO;
typedef const MENUINFO* LPCMENUINFO;

typedef struct tagMENUBARINFO {
    DWORD cbSize;
    RECT rcBar;
    HMENU hMenu;
    HWND hwndMenu;
    // One-bit signed fields hold 0 or -1, so test them for non-zero; comparing with TRUE does not
    // match a set field.
    BOOL fBarFocused : 1;
    BOOL fFocused : 1;
} MENUBARINFO, *PMENUBARINFO;
// The cast makes these negative LONGs (-3 here, -4 below), matching the type of GetMenuBarInfo's
// object parameter.
#define OBJID_MENU (static_cast<LONG>(0xFFFFFFFD))
#define OBJID_CLIENT (static_cast<LONG>(0xFFFFFFFC))

// Button and alignment defaults are zero, and the other values are separate bits to be combined:
// TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD is 0x0128.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
typedef struct tagTPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// idOrPopup is pointer-sized because with MF_POPUP it carries the submenu's handle instead of a
// command id.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Here byPosition is a plain BOOL, unlike the calls above, which take MF_BYPOSITION within their
// flags.
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFO info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info);
#define AppendMenuA AppendMenu
#define InsertMenuA InsertMenu
#define ModifyMenuA ModifyMenu
#define InsertMenuItemA InsertMenuItem
#define GetMenuItemInfoA GetMenuItemInfo
#define SetMenuItemInfoA SetMenuItemInfo
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
#define GetMenuStringA GetMenuString
// The check argument carries both the new state and the way of addressing: MF_BYPOSITION |
// MF_CHECKED, 0x408, checks the item at that position.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, struct HBITMAP__* unchecked,
                        struct HBITMAP__* checked);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect);
BOOL GetMenuBarInfo(HWND hwnd, LONG object, LONG item, PMENUBARINFO info);
int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point);
// Shows a popup menu and runs its loop until an item is chosen or the menu is dismissed. With
// TPM_RETURNCMD the chosen command is returned, otherwise it is sent to the owner as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// With TPM_RETURNCMD the BOOL result holds a command id, so compare it with 0 and not with TRUE.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL EndMenu();
