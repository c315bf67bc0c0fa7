// Standard controls: class names, styles, messages, notification codes and structures; the caret and
// window scroll bars they use. Controls are ordinary window classes of the desktop, drawn with its GDI.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/gui/imagelist.h"
#include "platform/gui/menu.h"
#include "platform/gui/user.h"

namespace gui {
// Registers the standard control classes and the dialog class. Safe to call more than once.
void RegisterStandardClasses();
} // namespace gui

// Argument of InitCommonControlsEx: dwSize holds the structure's size and dwICC a combination of
// ICC_ bits naming the wanted control families.
typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
// 0xFF takes in the six flags above, together 0x3F, and two further bits without a name here.
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_INTERNET_CLASSES 0x00000800u
#define ICC_STANDARD_CLASSES 0x00004000u
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Class names
#define WC_BUTTON "Button"
// Windows and dialog templates find a control by these strings, so the spelling has to stay that
// of Win32.
#define WC_STATIC "Static"
#define WC_EDIT "Edit"
#define WC_LISTBOX "ListBox"
#define WC_COMBOBOX "ComboBox"
#define WC_SCROLLBAR "ScrollBar"
// The Win32 class name of dialog windows: a number sign before a decimal class number.
#define WC_DIALOG "#32770"
#define PROGRESS_CLASS "msctls_progress32"
#define TRACKBAR_CLASS "msctls_trackbar32"
#define UPDOWN_CLASS "msctls_updown32"
#define TOOLTIPS_CLASS "tooltips_class32"
#define WC_TABCONTROL "SysTabControl32"
#define WC_HEADER "SysHeader32"
#define WC_LISTVIEW "SysListView32"
#define WC_TREEVIEW "SysTreeView32"
#define WC_IPADDRESS "SysIPAddress32"
#define DATETIMEPICK_CLASS "SysDateTimePick32"

// Messages the window layer leaves to the controls
#ifndef WM_CUT
#define WM_CUT 0x0300
// The guard tests WM_CUT alone, so a header that defines it has to define these four as well.
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#endif
#ifndef WM_NEXTDLGCTL
#define WM_NEXTDLGCTL 0x0028
#endif
#ifndef WM_COMPAREITEM
#define WM_COMPAREITEM 0x0039
// One guard on WM_COMPAREITEM covers this whole group, so the four messages must be defined
// together or not at all.
#define WM_DELETEITEM 0x002D
// A list box with LBS_WANTKEYBOARDINPUT asks its owner about a key with this message. The answer
// is an index to select, -1 for the usual action or -2 for none.
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#endif
#ifndef WM_CHANGEUISTATE
#define WM_CHANGEUISTATE 0x0127
#endif

// WM_GETDLGCODE answers
#define DLGC_WANTARROWS 0x0001
// The answers are bits and may be combined: a control that wants arrows and Tab returns 0x0003.
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// Shares its bit with DLGC_WANTALLKEYS: both ask the dialog to leave the key to the control.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
// This and the next value tell the dialog which push button has the default look now, so that it
// can move that look with the focus.
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Owner draw (the item structures and codes come with the window messages)
typedef DRAWITEMSTRUCT* PDRAWITEMSTRUCT;
typedef MEASUREITEMSTRUCT* PMEASUREITEMSTRUCT;

// Comes with WM_DELETEITEM, which gives the owner its chance to free what itemData refers to.
typedef struct tagDELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
} DELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

// Comes with WM_COMPAREITEM when a sorted owner-draw list holds no strings. The owner answers -1,
// 0 or 1 as the first item sorts before, equal to or after the second.
typedef struct tagCOMPAREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    HWND hwndItem;
    UINT itemID1;
    ULONG_PTR itemData1;
    UINT itemID2;
    ULONG_PTR itemData2;
    DWORD dwLocaleId;
} COMPAREITEMSTRUCT, *LPCOMPAREITEMSTRUCT;

// Custom draw (NM_CUSTOMDRAW)
#define CDDS_PREPAINT 0x00000001u
// The four plain stages are numbers, not bits: CDDS_PREERASE is 3, which is also 1 | 2. Compare a
// stage for equality.
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
// Item stages add a bit to the plain stage, so this is 0x00010001.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
// Combined with an item stage for one column of a list view: before painting the stage is
// 0x00030001.
#define CDDS_SUBITEM 0x00020000u
#define CDRF_DODEFAULT 0x00000000u
#define CDRF_NEWFONT 0x00000002u
// The owner has drawn the part itself, and the control must not paint over it.
#define CDRF_SKIPDEFAULT 0x00000004u
#define CDRF_NOTIFYPOSTPAINT 0x00000010u
#define CDRF_NOTIFYITEMDRAW 0x00000020u
// Same value as CDRF_NOTIFYITEMDRAW. The stage being answered tells them apart: at an item's stage
// it asks for notices per column.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020u
#define CDRF_NOTIFYPOSTERASE 0x00000040u
// The CDIS_ values are bits of uItemState and can occur together, such as selected and focused,
// 0x0011.
#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u
#define CDIS_DEFAULT 0x0020u
#define CDIS_HOT 0x0040u

// Comes with NM_CUSTOMDRAW through WM_NOTIFY. The header is the first member, so the NMHDR pointer
// can be cast to this type. The handler's return value, built from CDRF_ bits, steers the rest of
// the painting.
typedef struct tagNMCUSTOMDRAWINFO {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    // Names the part being drawn, in a form set by the control: an index in a list view, an item
    // handle in a tree view, a TBCD_ value in a trackbar.
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;

// ---------------------------------------------------------------------------------------------------
// Buttons
#define BS_PUSHBUTTON 0x00000000u
// The button kinds are numbers in the low four bits. BS_AUTORADIOBUTTON is 9, which contains the 1
// of this style, so mask with BS_TYPEMASK and compare.
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_CHECKBOX 0x00000002u
// The AUTO kinds change their own check mark on a click. With the plain kinds the parent has to
// send BM_SETCHECK.
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_3STATE 0x00000005u
#define BS_AUTO3STATE 0x00000006u
#define BS_GROUPBOX 0x00000007u
#define BS_USERBUTTON 0x00000008u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_PUSHBOX 0x0000000Au
#define BS_OWNERDRAW 0x0000000Bu
#define BS_TYPEMASK 0x0000000Fu
#define BS_LEFTTEXT 0x00000020u
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x00000000u
#define BS_ICON 0x00000040u
#define BS_BITMAP 0x00000080u
#define BS_LEFT 0x00000100u
#define BS_RIGHT 0x00000200u
// Equals BS_LEFT | BS_RIGHT, as BS_VCENTER equals BS_TOP | BS_BOTTOM. Testing for the left bit
// alone also matches centered text.
#define BS_CENTER 0x00000300u
#define BS_TOP 0x00000400u
#define BS_BOTTOM 0x00000800u
#define BS_VCENTER 0x00000C00u
#define BS_PUSHLIKE 0x00001000u
#define BS_MULTILINE 0x00002000u
// Needed for the focus notifications BN_SETFOCUS and BN_KILLFOCUS to be sent.
#define BS_NOTIFY 0x00004000u
#define BS_FLAT 0x00008000u

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
// Answers with the check state in the low two bits and BST_PUSHED and BST_FOCUS above them: a
// checked button with the focus gives 0x0009.
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
// Acts as a click by the user, so the parent receives BN_CLICKED as well.
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Notification codes travel in the high word of WM_COMMAND's wParam, with the control's id in the
// low word.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---------------------------------------------------------------------------------------------------
// Static
#define SS_LEFT 0x00000000u
// The kinds of static control are numbers, not bits: SS_ICON, 3, equals SS_CENTER | SS_RIGHT. Mask
// with SS_TYPEMASK before comparing.
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BLACKRECT 0x00000004u
#define SS_GRAYRECT 0x00000005u
#define SS_WHITERECT 0x00000006u
#define SS_BLACKFRAME 0x00000007u
#define SS_GRAYFRAME 0x00000008u
#define SS_WHITEFRAME 0x00000009u
#define SS_SIMPLE 0x0000000Bu
#define SS_LEFTNOWORDWRAP 0x0000000Cu
#define SS_OWNERDRAW 0x0000000Du
#define SS_BITMAP 0x0000000Eu
#define SS_ETCHEDHORZ 0x00000010u
#define SS_ETCHEDVERT 0x00000011u
#define SS_ETCHEDFRAME 0x00000012u
#define SS_TYPEMASK 0x0000001Fu
#define SS_NOPREFIX 0x00000080u
// Without this style the control reports no clicks to its parent.
#define SS_NOTIFY 0x00000100u
#define SS_CENTERIMAGE 0x00000200u
#define SS_RIGHTJUST 0x00000400u
#define SS_SUNKEN 0x00001000u
#define SS_ENDELLIPSIS 0x00004000u

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
// wParam gives the kind of image and lParam its handle. The answer is the previous image, which
// the sender has to take care of.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// ---------------------------------------------------------------------------------------------------
// Edit
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_OEMCONVERT 0x0400u
#define ES_READONLY 0x0800u
// Matters for a multiline edit in a dialog: without it, Enter presses the default button instead
// of starting a line.
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u

// The end is the position after the last selected character, so equal start and end mean a bare
// caret. The packed answer has 16 bits for each; the pointer arguments carry larger positions.
#define EM_GETSEL 0x00B0
// A start of 0 with an end of -1 selects the whole text, and a start of -1 removes the selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
// Does what EM_SETRECT does, but without redrawing.
#define EM_SETRECTNP 0x00B4
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
// Turns a line number into the position of its first character; -1 stands for the caret's line.
#define EM_LINEINDEX 0x00BB
// Expects a character position, not a line number. Get one from EM_LINEINDEX first, or the length
// of the wrong line comes back.
#define EM_LINELENGTH 0x00C1
// wParam says whether the replacement can be undone. With nothing selected the text goes in at the
// caret.
#define EM_REPLACESEL 0x00C2
// The buffer's first word must hold its size before the call, and the copied line gets no
// terminator. The sender adds one from the returned length.
#define EM_GETLINE 0x00C4
// Limits what the user can enter; text set by the program is not cut.
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7
// EM_SETMARGINS takes these bits in wParam to say which margins to change. The low word of lParam
// is the left width, the high word the right.
#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Follows the redraw, while EN_UPDATE comes before the changed text is shown. Setting the text in
// a handler raises the notification again, so guard against recursion.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
// Sent when an insertion was cut because it passed the text limit.
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// ---------------------------------------------------------------------------------------------------
// List box
#define LBS_NOTIFY 0x0001u
// Sorting applies to LB_ADDSTRING. LB_INSERTSTRING puts an item at the given index even in a
// sorted list.
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_OWNERDRAWVARIABLE 0x0020u
// Lets an owner-draw list keep its own copy of the strings. Without it such a list stores just the
// value passed in, and LB_GETTEXT gives back that value.
#define LBS_HASSTRINGS 0x0040u
#define LBS_USETABSTOPS 0x0080u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_WANTKEYBOARDINPUT 0x0400u
#define LBS_EXTENDEDSEL 0x0800u
#define LBS_DISABLENOSCROLL 0x1000u
#define LBS_NOSEL 0x4000u
// WS_VSCROLL and WS_BORDER come from the window headers; a macro is expanded where it is used, so
// they have to be known there.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

// Answers with the index the item got, which in a sorted list need not be the last. Use it for a
// following LB_SETITEMDATA.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
// Later items move down by one index, so delete several items from the highest index to the
// lowest.
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
// For lists with multiple selection. wParam is the wanted state and lParam the index, the reverse
// of what one might expect; index -1 means all items.
#define LB_SETSEL 0x0185
// Index -1 clears the selection, and the answer is then LB_ERR although nothing failed.
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
// The length leaves out the terminator, so a buffer for LB_GETTEXT needs one more byte.
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
// Matches the start of an item without regard to case, beginning after the given index and
// wrapping round. LB_FINDSTRINGEXACT compares the whole item.
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
// The low word of the answer is the nearest item; a nonzero high word says the point lies outside
// the client area.
#define LB_ITEMFROMPOINT 0x01A9
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LBN_ERRSPACE (-2)
// Reports a choice made by the user and needs LBS_NOTIFY. LB_SETCURSEL does not cause it.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---------------------------------------------------------------------------------------------------
// Combo box
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
// The three kinds are numbers in the low two bits: 3 equals CBS_SIMPLE | CBS_DROPDOWN. Compare
// both bits together.
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_OWNERDRAWFIXED 0x0010u
#define CBS_OWNERDRAWVARIABLE 0x0020u
#define CBS_AUTOHSCROLL 0x0040u
#define CBS_OEMCONVERT 0x0080u
#define CBS_SORT 0x0100u
#define CBS_HASSTRINGS 0x0200u
#define CBS_NOINTEGRALHEIGHT 0x0400u
#define CBS_DISABLENOSCROLL 0x0800u
#define CBS_UPPERCASE 0x2000u
#define CBS_LOWERCASE 0x4000u

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
// The terminator is not counted, so a buffer for CB_GETLBTEXT needs one byte more.
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// Index -1 clears the choice. No CBN_SELCHANGE follows, so a program that depends on its handler
// has to call it itself.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
// wParam -1 sets the height of the selection field, and 0 that of the list items.
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

// Combo box codes do not match those of the list box: here it is -1, for a list box -2, and code 4
// is lost focus here but gained focus there.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
// Sent after the typed text is shown; CBN_EDITUPDATE comes before.
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
// The user accepted the choice, whereas CBN_SELENDCANCEL means the list closed without accepting
// one.
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---------------------------------------------------------------------------------------------------
// Scroll bars (control and window)
#define SBS_HORZ 0x0000u
#define SBS_VERT 0x0001u
#define SBS_TOPALIGN 0x0002u
// Same bit as SBS_TOPALIGN; the bar's orientation decides which is meant. SBS_BOTTOMALIGN and
// SBS_RIGHTALIGN share a bit in the same way.
#define SBS_LEFTALIGN 0x0002u
#define SBS_BOTTOMALIGN 0x0004u
#define SBS_RIGHTALIGN 0x0004u
#define SBS_SIZEBOX 0x0008u

// Two families share the SB_ prefix. SB_HORZ to SB_BOTH choose a bar in the calls below, while the
// codes from SB_LINEUP on are the actions in WM_HSCROLL and WM_VSCROLL.
#define SB_HORZ 0
#define SB_VERT 1
// With this value the window handle is that of a scroll bar control, not of a window with bars of
// its own.
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
// Horizontal names repeat the vertical numbers; the message received tells the direction.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// Sent when the thumb is let go, SB_THUMBTRACK while it is dragged. The message carries 16 bits of
// position, so for longer ranges read nTrackPos through GetScrollInfo.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
// Asks for a bar that cannot scroll to be disabled instead of hidden.
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
// Comes to 0x0017: SIF_DISABLENOSCROLL, 0x0008, is left out because it names no field to read.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
// Left and up share one bit, right and down the other; both together make ESB_DISABLE_BOTH.
#define ESB_DISABLE_LEFT 0x0001u
#define ESB_DISABLE_RIGHT 0x0002u
#define ESB_DISABLE_UP 0x0001u
#define ESB_DISABLE_DOWN 0x0002u

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// cbSize must be set before a call, and fMask selects which fields are read or filled.
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    // The page shortens the travel: the highest position is nMax - nPage + 1 for a nonzero page.
    // With a range of 0 to 99 and a page of 10 it is 90.
    UINT nPage;
    int nPos;
    // The thumb's place during a drag. It is for reading; setting calls ignore it.
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// Answers with the resulting position, which may differ from the requested one after it is brought
// into range.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// Answers with the previous position, unlike SetScrollInfo.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// The second argument takes the bar values, SB_HORZ to SB_BOTH, and the third an ESB_ value.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// Geometry of a window scroll bar, for skins laid over it (GetScrollBarInfo shape).
#define CCHILDREN_SCROLLBAR 5
// As a LONG this is -6, and the vertical one is -5.
#define OBJID_HSCROLL (static_cast<LONG>(0xFFFFFFFA))
#define OBJID_VSCROLL (static_cast<LONG>(0xFFFFFFFB))
#define STATE_SYSTEM_INVISIBLE 0x00008000u
#define STATE_SYSTEM_UNAVAILABLE 0x00000001u
// Set cbSize before calling GetScrollBarInfo.
typedef struct tagSCROLLBARINFO {
    DWORD cbSize;
    RECT rcScrollBar; // screen coordinates
    int dxyLineButton;
    int xyThumbTop;
    int xyThumbBottom;
    int reserved;
    // Six entries: index 0 is the whole bar, then follow the first arrow, the area before the
    // thumb, the thumb, the area after it and the last arrow. Each combines STATE_SYSTEM_ bits.
    DWORD rgstate[CCHILDREN_SCROLLBAR + 1];
} SCROLLBARINFO, *PSCROLLBARINFO, *LPSCROLLBARINFO;
BOOL GetScrollBarInfo(HWND hwnd, LONG object, PSCROLLBARINFO info);

// Flat scroll bar calls: the same window scroll bars.
#define InitializeFlatSB(hwnd) (TRUE)
// This macro and the one above drop their argument and expand to a constant, so an expression
// passed as hwnd is not evaluated.
#define UninitializeFlatSB(hwnd) (S_OK)
// A plain renaming: callers of the flat names reach the functions declared above, with the same
// arguments and results.
#define FlatSB_SetScrollInfo SetScrollInfo
#define FlatSB_GetScrollInfo GetScrollInfo
#define FlatSB_SetScrollPos SetScrollPos
#define FlatSB_GetScrollPos GetScrollPos
#define FlatSB_SetScrollRange SetScrollRange
#define FlatSB_GetScrollRange GetScrollRange
#define FlatSB_ShowScrollBar ShowScrollBar
#define FlatSB_EnableScrollBar EnableScrollBar

// Flags for ScrollWindowEx; in spite of the prefix they are not ShowWindow commands.
#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u
// Positive distances move the content right and down. A null scroll rectangle means the whole
// client area.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// update and updateRect receive the area uncovered by the move; either may be null when the caller
// does not need it.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags);

// ---------------------------------------------------------------------------------------------------
// Caret: one per thread, shown in the window that owns it.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Hiding adds up: each HideCaret needs its own ShowCaret. A newly created caret starts hidden, so
// one call is needed to see it.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// The position is in client coordinates of the window that owns the caret.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

// ---------------------------------------------------------------------------------------------------
// Progress bar
#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u
// Numbers above WM_USER belong to one window class: WM_USER + 1 is this message here, TTM_ACTIVATE
// for a tooltip and TB_ENABLEBUTTON for a toolbar. Sent to the wrong kind of window, it does
// something else. Both limits are packed into 16 bits each.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
// Moves by the amount from PBM_SETSTEP and starts over at the low end after passing the high one.
#define PBM_STEPIT (WM_USER + 5)
// Takes the low limit in wParam and the high one in lParam, for ranges that do not fit
// PBM_SETRANGE.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
// Lies outside the WM_USER numbers; the status bar's SB_SETBKCOLOR has the same value.
#define PBM_SETBKCOLOR 0x2001
typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;

// ---------------------------------------------------------------------------------------------------
// Header control
#define HDS_HORZ 0x0000u
#define HDS_BUTTONS 0x0002u
#define HDS_HOTTRACK 0x0004u
#define HDS_HIDDEN 0x0008u
#define HDS_DRAGDROP 0x0040u
#define HDS_FULLDRAG 0x0080u
#define HDI_WIDTH 0x0001u
// Width and height share a bit because both use the field cxy; the header's orientation decides.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002u
#define HDI_FORMAT 0x0004u
#define HDI_LPARAM 0x0008u
#define HDI_BITMAP 0x0010u
#define HDI_IMAGE 0x0020u
#define HDI_ORDER 0x0080u
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// The alignment is a number in the low two bits of fmt, while the HDF_ values from 0x0200 up are
// separate bits. Mask before comparing.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_BITMAP 0x2000
// States that the item has text to show; setting pszText alone does not put it on display.
#define HDF_STRING 0x4000
#define HDF_OWNERDRAW 0x8000
// mask tells which fields hold something on a set and which are wanted on a get.
typedef struct _HD_ITEMA {
    UINT mask;
    int cxy;
    LPSTR pszText;
    HBITMAP hbm;
    // Size of the buffer at pszText, needed when text is read.
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    // The place on screen counted from the left, which differs from the item's index once columns
    // have been dragged.
    int iOrder;
} HDITEM, HDITEMA, *LPHDITEM;
// HDM_LAYOUT takes the space available in prc, fills pwpos with where the header should go, and
// reduces prc to what is left below it.
typedef struct _HD_LAYOUT {
    RECT* prc;
    WINDOWPOS* pwpos;
} HDLAYOUT, *LPHDLAYOUT;
#define HHT_NOWHERE 0x0001u
#define HHT_ONHEADER 0x0002u
#define HHT_ONDIVIDER 0x0004u
// The divider of a column of zero width, where dragging opens the hidden column again.
#define HHT_ONDIVOPEN 0x0008u
#define HHT_ABOVE 0x0100u
#define HHT_BELOW 0x0200u
#define HHT_TORIGHT 0x0400u
#define HHT_TOLEFT 0x0800u
// The sender fills pt in client coordinates; flags and iItem come back.
typedef struct _HD_HITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
} HDHITTESTINFO, *LPHDHITTESTINFO;
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEM (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEM (HDM_FIRST + 3)
#define HDM_SETITEM (HDM_FIRST + 4)
#define HDM_LAYOUT (HDM_FIRST + 5)
#define HDM_HITTEST (HDM_FIRST + 6)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
// Turns a place on screen into an item index, for headers whose columns have been reordered.
#define HDM_ORDERTOINDEX (HDM_FIRST + 15)
#define HDM_GETORDERARRAY (HDM_FIRST + 17)
#define HDM_SETORDERARRAY (HDM_FIRST + 18)
// Codes count down from an unsigned base so that they compare cleanly with the unsigned code in
// NMHDR: HDN_ITEMCLICK is 0u - 302u, or 0xFFFFFED2.
#define HDN_FIRST (0u - 300u)
#define HDN_ITEMCHANGING (HDN_FIRST - 0)
#define HDN_ITEMCHANGED (HDN_FIRST - 1)
#define HDN_ITEMCLICK (HDN_FIRST - 2)
#define HDN_ITEMDBLCLICK (HDN_FIRST - 3)
#define HDN_DIVIDERDBLCLICK (HDN_FIRST - 5)
#define HDN_BEGINTRACK (HDN_FIRST - 6)
#define HDN_ENDTRACK (HDN_FIRST - 7)
#define HDN_TRACK (HDN_FIRST - 8)
typedef struct tagNMHEADERA {
    NMHDR hdr;
    int iItem;
    int iButton;
    // Can be null in notifications that carry no item data, so test it before use.
    HDITEM* pitem;
} NMHEADER, NMHEADERA, *LPNMHEADER;
#define Header_GetItemCount(h) static_cast<int>(SendMessage((h), HDM_GETITEMCOUNT, 0, 0))

// ---------------------------------------------------------------------------------------------------
// List view
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
// The view is a number in two bits: LVS_LIST, 3, equals LVS_REPORT | LVS_SMALLICON. Compare style
// & LVS_TYPEMASK.
#define LVS_TYPEMASK 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_SORTASCENDING 0x0010u
#define LVS_SORTDESCENDING 0x0020u
// Leaves the image lists to the program. Without it the list view destroys them along with itself,
// which must not happen to lists used elsewhere.
#define LVS_SHAREIMAGELISTS 0x0040u
#define LVS_NOLABELWRAP 0x0080u
#define LVS_AUTOARRANGE 0x0100u
#define LVS_EDITLABELS 0x0200u
#define LVS_OWNERDRAWFIXED 0x0400u
#define LVS_ALIGNTOP 0x0000u
#define LVS_ALIGNLEFT 0x0800u
// The control stores no items: LVM_SETITEMCOUNT gives their number and LVN_GETDISPINFO asks the
// owner for content when it is needed.
#define LVS_OWNERDATA 0x1000u
#define LVS_NOSCROLL 0x2000u
#define LVS_NOCOLUMNHEADER 0x4000u
#define LVS_NOSORTHEADER 0x8000u

// These are not window styles: they go through LVM_SETEXTENDEDLISTVIEWSTYLE and overlap
// numerically with the LVS_ values.
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_SUBITEMIMAGES 0x00000002u
// The boxes are state images, number 1 unchecked and number 2 checked, which
// ListView_GetCheckState relies on.
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_TRACKSELECT 0x00000008u
#define LVS_EX_HEADERDRAGDROP 0x00000010u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_ONECLICKACTIVATE 0x00000040u
#define LVS_EX_TWOCLICKACTIVATE 0x00000080u
#define LVS_EX_FLATSB 0x00000100u
#define LVS_EX_REGIONAL 0x00000200u
#define LVS_EX_INFOTIP 0x00000400u
#define LVS_EX_UNDERLINEHOT 0x00000800u
#define LVS_EX_LABELTIP 0x00004000u
#define LVS_EX_DOUBLEBUFFER 0x00010000u

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIF_INDENT 0x0010u
// On reading, asks for LPSTR_TEXTCALLBACK as stored rather than having the owner supply the text.
#define LVIF_NORECOMPUTE 0x0800u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVIS_CUT 0x0004u
#define LVIS_DROPHILITED 0x0008u
// Bits 8 to 11 hold the number of an overlay image, counted from 1; 0 means none.
#define LVIS_OVERLAYMASK 0x0F00u
#define LVIS_STATEIMAGEMASK 0xF000u
// Moves an image number into bits 12 to 15, the field LVIS_STATEIMAGEMASK covers: number 2 becomes
// 0x2000.
#define INDEXTOSTATEIMAGEMASK(i) (static_cast<UINT>(i) << 12)
// A marker instead of a pointer, telling the control to ask for the text with LVN_GETDISPINFO.
// Test for it before reading through pszText.
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPSTR>(static_cast<INT_PTR>(-1)))
#define I_IMAGECALLBACK (-1)

// mask selects the fields in use, for setting as for getting. An item is found by iItem and
// iSubItem, where subitem 0 is the item itself.
typedef struct tagLVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    // Names the bits of state that count; the others stay as they are. To deselect, set
    // LVIS_SELECTED here and leave it clear in state.
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    // Belongs to the item as a whole, not to a subitem. The sort callback of LVM_SORTITEMS
    // receives it.
    LPARAM lParam;
    int iIndent;
} LVITEM, LVITEMA, *LPLVITEM;
#define LV_ITEM LVITEM

#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCF_IMAGE 0x0010u
#define LVCF_ORDER 0x0020u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000
typedef struct tagLVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    // Connects the column to the subitem whose text it shows, independently of its place on
    // screen, iOrder.
    int iSubItem;
    int iImage;
    int iOrder;
} LVCOLUMN, LVCOLUMNA, *LPLVCOLUMN;
#define LV_COLUMN LVCOLUMN
// Passed as a width to LVM_SETCOLUMNWIDTH to fit the widest text. The next value also fits the
// heading and, for the last column, takes up the remaining width.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
// For LVM_GETNEXTITEM, which searches after the given index. Start with -1 and pass each answer
// back in until -1 returns to visit all selected items.
#define LVNI_SELECTED 0x0002u
#define LVNI_ABOVE 0x0100u
#define LVNI_BELOW 0x0200u
#define LVNI_TOLEFT 0x0400u
#define LVNI_TORIGHT 0x0800u

#define LVFI_PARAM 0x0001u
#define LVFI_STRING 0x0002u
// Accepts an item that merely begins with the string, whereas LVFI_STRING alone needs the whole
// text to match.
#define LVFI_PARTIAL 0x0008u
#define LVFI_WRAP 0x0020u
#define LVFI_NEARESTXY 0x0040u
// flags decides what is compared: psz for the string flags, lParam for LVFI_PARAM. pt and
// vkDirection serve LVFI_NEARESTXY.
typedef struct tagLVFINDINFOA {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
} LVFINDINFO, LVFINDINFOA, *LPLVFINDINFO;

#define LVIR_BOUNDS 0
// The sender puts one of these codes in the left field of the rectangle before LVM_GETITEMRECT,
// which then overwrites it with the result.
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVHT_NOWHERE 0x0001u
#define LVHT_ONITEMICON 0x0002u
#define LVHT_ONITEMLABEL 0x0004u
#define LVHT_ONITEMSTATEICON 0x0008u
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Same value as LVHT_ONITEMSTATEICON, so flags alone cannot separate the two; look at iItem as
// well, which is -1 when no item was hit.
#define LVHT_ABOVE 0x0008u
#define LVHT_BELOW 0x0010u
#define LVHT_TORIGHT 0x0020u
#define LVHT_TOLEFT 0x0040u
typedef struct tagLVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    // Filled by LVM_SUBITEMHITTEST; LVM_HITTEST looks for the item alone.
    int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// Receives the lParam values of two items and the sender's own value. A negative, zero or positive
// answer puts the first before, level with or after the second.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// Date-time picker messages start at the same 0x1000, so these numbers have meaning just for a
// list view window.
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEM (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_GETSTRINGWIDTH (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_EDITLABEL (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMN (LVM_FIRST + 25)
#define LVM_SETCOLUMN (LVM_FIRST + 26)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_CREATEDRAGIMAGE (LVM_FIRST + 33)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
// Index -1 applies the change to all items. lParam points to an LVITEM, of which state and
// stateMask are used.
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
// Sets the length of an LVS_OWNERDATA list; for other lists it merely reserves room.
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
// On entry the rectangle's top holds the subitem's number and its left an LVIR_ code; both are
// overwritten by the answer.
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SETCOLUMNORDERARRAY (LVM_FIRST + 58)
#define LVM_GETCOLUMNORDERARRAY (LVM_FIRST + 59)
#define LVM_SETHOTITEM (LVM_FIRST + 60)
#define LVM_GETHOTITEM (LVM_FIRST + 61)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
// The callback gets item indexes here, not the lParam values that LVM_SORTITEMS passes.
#define LVM_SORTITEMSEX (LVM_FIRST + 81)

#define LVN_FIRST (0u - 100u)
// Comes before the change, and a nonzero answer prevents it. LVN_ITEMCHANGED, 0xFFFFFF9B, reports
// it afterwards.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDIT (LVN_FIRST - 5)
// The new text is in the item's pszText, which is null when the user gave up the edit. The answer
// decides whether the text is kept.
#define LVN_ENDLABELEDIT (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_HOTTRACK (LVN_FIRST - 21)
#define LVN_GETDISPINFO (LVN_FIRST - 50)
#define LVN_SETDISPINFO (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETINFOTIP (LVN_FIRST - 57)

// Compare uNewState with uOldState to see what happened: an item was just selected if
// LVIS_SELECTED is in the new state and not in the old. uChanged holds LVIF_ bits.
typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
#define NM_LISTVIEW NMLISTVIEW
// Repeats the fields of NMLISTVIEW in the same order and adds the keys held, as LVKF_ bits. Keep
// the shared part in step.
typedef struct tagNMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;
#define LVKF_ALT 0x0001u
#define LVKF_CONTROL 0x0002u
#define LVKF_SHIFT 0x0004u
typedef struct tagLVDISPINFO {
    NMHDR hdr;
    // mask tells the owner which fields to supply, and iItem and iSubItem for which cell.
    LVITEM item;
} NMLVDISPINFO, LV_DISPINFO, *LPNMLVDISPINFO;
typedef struct tagLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMLVKEYDOWN, LV_KEYDOWN, *LPNMLVKEYDOWN;
// The general structure is the first member, so a pointer to either can be cast. The handler
// changes the two colors before an item or a subitem is painted.
typedef struct tagNMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
} NMLVCUSTOMDRAW, *LPNMLVCUSTOMDRAW;

#define ListView_GetItemCount(h) static_cast<int>(SendMessage((h), LVM_GETITEMCOUNT, 0, 0))
#define ListView_GetHeader(h) reinterpret_cast<HWND>(SendMessage((h), LVM_GETHEADER, 0, 0))
// Passes a mask of 0, which replaces the whole set of extended styles. To add one, combine it with
// the current styles first.
#define ListView_SetExtendedListViewStyle(h, s) SendMessage((h), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (s))
// Shifts the state image number down and subtracts 1: 0x2000 gives 2 and then 1, checked; 0x1000
// gives 0, unchecked. An item without a state image gives -1.
#define ListView_GetCheckState(h, i)                                                                         \
    static_cast<BOOL>(                                                                                       \
        ((static_cast<UINT>(SendMessage((h), LVM_GETITEMSTATE, (i), LVIS_STATEIMAGEMASK))) >> 12) - 1)

// ---------------------------------------------------------------------------------------------------
// Tab control
#define TCS_SCROLLOPPOSITE 0x0001u
#define TCS_BOTTOM 0x0002u
// Same bit as TCS_BOTTOM; it means the right side when TCS_VERTICAL is set.
#define TCS_RIGHT 0x0002u
#define TCS_MULTISELECT 0x0004u
#define TCS_FLATBUTTONS 0x0008u
#define TCS_FORCEICONLEFT 0x0010u
#define TCS_FORCELABELLEFT 0x0020u
#define TCS_HOTTRACK 0x0040u
#define TCS_VERTICAL 0x0080u
// This and the other zero values name a default and cannot be tested with &; check that the
// opposite bit is absent.
#define TCS_TABS 0x0000u
#define TCS_BUTTONS 0x0100u
#define TCS_SINGLELINE 0x0000u
#define TCS_MULTILINE 0x0200u
#define TCS_RIGHTJUSTIFY 0x0000u
#define TCS_FIXEDWIDTH 0x0400u
#define TCS_RAGGEDRIGHT 0x0800u
#define TCS_FOCUSONBUTTONDOWN 0x1000u
#define TCS_OWNERDRAWFIXED 0x2000u
#define TCS_TOOLTIPS 0x4000u
#define TCS_FOCUSNEVER 0x8000u
#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
#define TCIF_RTLREADING 0x0004u
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u
#define TCIS_BUTTONPRESSED 0x0001u
#define TCIS_HIGHLIGHTED 0x0002u
typedef struct tagTCITEMA {
    UINT mask;
    DWORD dwState;
    // Selects which bits of dwState are to be changed or read.
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEM, TCITEMA, *LPTCITEM;
#define TC_ITEM TCITEM
#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
// The index of the tab is the message's answer; flags says which part of it was hit.
typedef struct tagTCHITTESTINFO {
    POINT pt;
    UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEM (TCM_FIRST + 5)
#define TCM_SETITEM (TCM_FIRST + 6)
#define TCM_INSERTITEM (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
// Changes the tab without sending TCN_SELCHANGING or TCN_SELCHANGE, so the program must switch the
// visible page itself.
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// Sets the bytes of program data kept per tab, and has to be sent while the control has no tabs.
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
// Converts both ways: wParam TRUE turns a display area into the window size it needs, FALSE turns
// a window rectangle into the area left for the page.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
// Unlike TCM_SETCURSEL, this sends the selection notifications when the control has no button
// style.
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCN_FIRST (0u - 550u)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Comes before the switch, while the old tab is still current. Answering TRUE keeps that tab, for
// instance when its page holds invalid input.
#define TCN_SELCHANGING (TCN_FIRST - 2)
typedef struct tagTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMTCKEYDOWN;

// ---------------------------------------------------------------------------------------------------
// Tree view
typedef struct _TREEITEM* HTREEITEM;
#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
// Lines and buttons for top-level items need this in addition to TVS_HASLINES and TVS_HASBUTTONS.
#define TVS_LINESATROOT 0x0004u
#define TVS_EDITLABELS 0x0008u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_RTLREADING 0x0040u
#define TVS_NOTOOLTIPS 0x0080u
#define TVS_CHECKBOXES 0x0100u
#define TVS_TRACKSELECT 0x0200u
#define TVS_SINGLEEXPAND 0x0400u
#define TVS_INFOTIP 0x0800u
#define TVS_FULLROWSELECT 0x1000u
#define TVS_NOSCROLL 0x2000u
#define TVS_NONEVENHEIGHT 0x4000u
#define TVS_NOHSCROLL 0x8000u
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
// Marks hItem as valid in a TVITEM.
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
#define TVIF_INTEGRAL 0x0080u
#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u
#define TVIS_EXPANDPARTIAL 0x0080u
#define TVIS_OVERLAYMASK 0x0F00u
#define TVIS_STATEIMAGEMASK 0xF000u
// Covers the same bits as TVIS_STATEIMAGEMASK, so program flags and state images cannot be used
// side by side.
#define TVIS_USERMASK 0xF000u
#define I_CHILDRENCALLBACK (-1)
// Items are named by handle, not by index; mask selects the other fields, and stateMask the bits
// of state.
typedef struct tagTVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    // Tells whether to show an expand button and is not a count: 0 for no children, 1 for some,
    // I_CHILDRENCALLBACK to have the owner asked.
    int cChildren;
    LPARAM lParam;
} TVITEM, TVITEMA, *LPTVITEM;
#define TV_ITEM TVITEM
// Reserved handle values, not pointers to items. The negative constants widen with the sign, so
// their low 32 bits are 0xFFFF0000 to 0xFFFF0003 whatever the pointer size.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))
typedef struct tagTVINSERTSTRUCTA {
    HTREEITEM hParent;
    // The sibling to follow, or one of TVI_FIRST, TVI_LAST and TVI_SORT for a place among the
    // children of hParent.
    HTREEITEM hInsertAfter;
    TVITEM item;
} TVINSERTSTRUCT, TVINSERTSTRUCTA, *LPTVINSERTSTRUCT;
#define TV_INSERTSTRUCT TVINSERTSTRUCT
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
// Has two uses: TVM_GETNEXTITEM returns the selected item for it, and TVM_SELECTITEM makes the
// given item the selection.
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au
#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
#define TVE_TOGGLE 0x0003u
#define TVE_EXPANDPARTIAL 0x4000u
// Combined with TVE_COLLAPSE, as 0x8001, to remove the children as well as hide them. The program
// must then add them again before the next expansion.
#define TVE_COLLAPSERESET 0x8000u
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
// Comes to 0x0046: the icon, label and state image count as the item; the indent, button and space
// to the right do not.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u
typedef struct tagTVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM, LPARAM, LPARAM);
// Sorts the direct children of hParent; deeper levels need a call for each parent.
typedef struct tagTVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
} TVSORTCB, *LPTVSORTCB;
#define TVM_FIRST 0x1100
#define TVM_INSERTITEM (TVM_FIRST + 0)
#define TVM_DELETEITEM (TVM_FIRST + 1)
#define TVM_EXPAND (TVM_FIRST + 2)
// The item's handle is passed in the storage of the rectangle itself, which the answer overwrites.
// wParam chooses the text alone or the full row.
#define TVM_GETITEMRECT (TVM_FIRST + 4)
#define TVM_GETCOUNT (TVM_FIRST + 5)
#define TVM_GETINDENT (TVM_FIRST + 6)
#define TVM_SETINDENT (TVM_FIRST + 7)
#define TVM_GETIMAGELIST (TVM_FIRST + 8)
#define TVM_SETIMAGELIST (TVM_FIRST + 9)
#define TVM_GETNEXTITEM (TVM_FIRST + 10)
#define TVM_SELECTITEM (TVM_FIRST + 11)
#define TVM_GETITEM (TVM_FIRST + 12)
#define TVM_SETITEM (TVM_FIRST + 13)
#define TVM_EDITLABEL (TVM_FIRST + 14)
#define TVM_GETEDITCONTROL (TVM_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TVM_FIRST + 16)
#define TVM_HITTEST (TVM_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TVM_FIRST + 18)
#define TVM_SORTCHILDREN (TVM_FIRST + 19)
#define TVM_ENSUREVISIBLE (TVM_FIRST + 20)
#define TVM_SORTCHILDRENCB (TVM_FIRST + 21)
// wParam TRUE drops the edited text, FALSE keeps it.
#define TVM_ENDEDITLABELNOW (TVM_FIRST + 22)
#define TVM_GETTOOLTIPS (TVM_FIRST + 25)
#define TVM_SETITEMHEIGHT (TVM_FIRST + 27)
#define TVM_GETITEMHEIGHT (TVM_FIRST + 28)
#define TVM_SETBKCOLOR (TVM_FIRST + 29)
#define TVM_SETTEXTCOLOR (TVM_FIRST + 30)
#define TVM_GETBKCOLOR (TVM_FIRST + 31)
#define TVM_GETTEXTCOLOR (TVM_FIRST + 32)
#define TVM_GETITEMSTATE (TVM_FIRST + 39)
#define TVM_SETLINECOLOR (TVM_FIRST + 40)
#define TVM_GETLINECOLOR (TVM_FIRST + 41)
// The first code in use is one below the base: TVN_SELCHANGING is 0u - 401u, or 0xFFFFFE6F.
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGING (TVN_FIRST - 1)
#define TVN_SELCHANGED (TVN_FIRST - 2)
#define TVN_GETDISPINFO (TVN_FIRST - 3)
#define TVN_SETDISPINFO (TVN_FIRST - 4)
// Comes before the children are shown, which is the moment to add them on demand. A nonzero answer
// stops the change.
#define TVN_ITEMEXPANDING (TVN_FIRST - 5)
#define TVN_ITEMEXPANDED (TVN_FIRST - 6)
#define TVN_BEGINDRAG (TVN_FIRST - 7)
#define TVN_BEGINRDRAG (TVN_FIRST - 8)
// itemOld still carries the item's lParam, so the owner can free what it refers to.
#define TVN_DELETEITEM (TVN_FIRST - 9)
#define TVN_BEGINLABELEDIT (TVN_FIRST - 10)
#define TVN_ENDLABELEDIT (TVN_FIRST - 11)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u
typedef struct tagNMTREEVIEWA {
    NMHDR hdr;
    // Holds a TVC_ cause when the selection changes and a TVE_ code when an item expands or
    // collapses.
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
} NMTREEVIEW, NMTREEVIEWA, *LPNMTREEVIEW;
#define NM_TREEVIEW NMTREEVIEW
typedef struct tagTVDISPINFOA {
    NMHDR hdr;
    TVITEM item;
} NMTVDISPINFO, TV_DISPINFO, *LPNMTVDISPINFO;
typedef struct tagTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMTVKEYDOWN, TV_KEYDOWN, *LPNMTVKEYDOWN;
typedef struct tagNMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    // Depth of the item being drawn, with 0 for the top level.
    int iLevel;
} NMTVCUSTOMDRAW, *LPNMTVCUSTOMDRAW;
// The relation c goes in wParam and the item in lParam, the reverse of the macro's argument order.
// A null handle is used where no starting item is needed, as for the root and the selection.
#define TreeView_GetNextItem(h, i, c)                                                                        \
    reinterpret_cast<HTREEITEM>(SendMessage((h), TVM_GETNEXTITEM, (c), reinterpret_cast<LPARAM>(i)))
#define TreeView_GetChild(h, i) TreeView_GetNextItem(h, i, TVGN_CHILD)
#define TreeView_GetNextSibling(h, i) TreeView_GetNextItem(h, i, TVGN_NEXT)
#define TreeView_GetSelection(h) TreeView_GetNextItem(h, nullptr, TVGN_CARET)
#define TreeView_GetRoot(h) TreeView_GetNextItem(h, nullptr, TVGN_ROOT)
#define TreeView_GetParent(h, i) TreeView_GetNextItem(h, i, TVGN_PARENT)

// ---------------------------------------------------------------------------------------------------
// Tooltips
#define TTS_ALWAYSTIP 0x01u
#define TTS_NOPREFIX 0x02u
#define TTS_NOANIMATE 0x10u
#define TTS_NOFADE 0x20u
#define TTS_BALLOON 0x40u
#define TTS_CLOSE 0x80u
// uId then holds a window handle and the tool is that whole window, so rect is not used.
#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
// The tooltip watches the tool's mouse messages itself. Without this flag the owner has to pass
// them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u
#define TTF_PARSELINKS 0x1000u
// Sets all three delays from one value; the other codes set one delay each.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
// hwnd and uId together identify a tool, so later messages must repeat both. cbSize has to be set
// before sending.
typedef struct tagTOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    // May be LPSTR_TEXTCALLBACK, in which case TTN_GETDISPINFO asks for the text each time it is
    // needed.
    LPSTR lpszText;
    LPARAM lParam;
} TTTOOLINFO, TTTOOLINFOA, TOOLINFO, *LPTOOLINFO, *LPTTTOOLINFO;
typedef struct _TT_HITTESTINFOA {
    HWND hwnd;
    POINT pt;
    TTTOOLINFO ti;
} TTHITTESTINFO, *LPTTHITTESTINFO;
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOL (WM_USER + 4)
#define TTM_DELTOOL (WM_USER + 5)
#define TTM_NEWTOOLRECT (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFO (WM_USER + 8)
#define TTM_SETTOOLINFO (WM_USER + 9)
#define TTM_HITTEST (WM_USER + 10)
#define TTM_GETTEXT (WM_USER + 11)
#define TTM_UPDATETIPTEXT (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_GETCURRENTTOOL (WM_USER + 15)
#define TTM_TRACKACTIVATE (WM_USER + 17)
// lParam packs the screen position into two words. This applies to tools added with TTF_TRACK,
// which the program shows with TTM_TRACKACTIVATE.
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
// Setting a width also lets the text break into several lines; -1 goes back to a single line of
// any length.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_SETTITLE (WM_USER + 32)
#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3
#define TTM_POPUP (WM_USER + 34)
#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFO (TTN_FIRST - 0)
#define TTN_NEEDTEXT TTN_GETDISPINFO
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
// The handler can copy up to 79 bytes and a terminator into szText, or point lpszText at a buffer
// of its own that stays valid after it returns.
typedef struct tagNMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
} NMTTDISPINFO, TOOLTIPTEXT, *LPNMTTDISPINFO;

// ---------------------------------------------------------------------------------------------------
// Trackbar
#define TBS_AUTOTICKS 0x0001u
#define TBS_VERT 0x0002u
#define TBS_HORZ 0x0000u
// Shares its bit with TBS_LEFT: which one is meant follows from TBS_VERT. TBS_BOTTOM and TBS_RIGHT
// are the zero defaults.
#define TBS_TOP 0x0004u
#define TBS_BOTTOM 0x0000u
#define TBS_LEFT 0x0004u
#define TBS_RIGHT 0x0000u
#define TBS_BOTH 0x0008u
#define TBS_NOTICKS 0x0010u
#define TBS_ENABLESELRANGE 0x0020u
#define TBS_FIXEDLENGTH 0x0040u
#define TBS_NOTHUMB 0x0080u
#define TBS_TOOLTIPS 0x0100u
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
// lParam packs both limits into 16 bits each; the separate minimum and maximum messages take full
// values.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
// Has an effect with TBS_AUTOTICKS: a frequency of 10 puts a mark at each tenth position.
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
// Action codes carried by WM_HSCROLL and WM_VSCROLL, equal in value to the scroll bar's codes 0 to
// 8. The toolbar messages with the same prefix start at WM_USER + 1.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8
// Parts of a trackbar, found in dwItemSpec during custom draw.
#define TBCD_TICS 0x0001
#define TBCD_THUMB 0x0002
#define TBCD_CHANNEL 0x0003

// ---------------------------------------------------------------------------------------------------
// Up-down (spin)
#define UDS_WRAP 0x0001u
#define UDS_SETBUDDYINT 0x0002u
#define UDS_ALIGNRIGHT 0x0004u
#define UDS_ALIGNLEFT 0x0008u
// Takes the window just before the control in Z order as its buddy, so creation order matters.
#define UDS_AUTOBUDDY 0x0010u
#define UDS_ARROWKEYS 0x0020u
#define UDS_HORZ 0x0040u
#define UDS_NOTHOUSANDS 0x0080u
#define UDS_HOTTRACK 0x0100u
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)
// lParam has the upper limit in the low word and the lower one in the high word. A lower limit
// above the upper one reverses the arrows.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
// Gives the lower limit in wParam and the upper in lParam, in full width and the opposite order to
// UDM_SETRANGE.
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_FIRST (0u - 721u)
// Comes before the position changes. The handler may alter iDelta or answer nonzero to prevent the
// step; the code is 0xFFFFFD2E.
#define UDN_DELTAPOS (UDN_FIRST - 1)
typedef struct _NM_UPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
// One stage of a held arrow: after nSec seconds each step is nInc. UDM_SETACCEL takes an array of
// these in order of rising time.
typedef struct _UDACCEL {
    UINT nSec;
    UINT nInc;
} UDACCEL, *LPUDACCEL;

// ---------------------------------------------------------------------------------------------------
// IP address control
#define IPM_CLEARADDRESS (WM_USER + 100)
#define IPM_SETADDRESS (WM_USER + 101)
// Answers with the number of fields filled in, so fewer than 4 means an incomplete address.
#define IPM_GETADDRESS (WM_USER + 102)
#define IPM_SETRANGE (WM_USER + 103)
#define IPM_SETFOCUS (WM_USER + 104)
#define IPM_ISBLANK (WM_USER + 105)
#define IPN_FIRST (0u - 860u)
#define IPN_FIELDCHANGED (IPN_FIRST - 0)
typedef struct tagNMIPADDRESS {
    NMHDR hdr;
    int iField;
    // The handler may replace the value typed by the user; -1 stands for an empty field.
    int iValue;
} NMIPADDRESS, *LPNMIPADDRESS;
// The upper limit goes in the high byte: a range of 10 to 200 becomes 0xC80A.
#define MAKEIPRANGE(low, high)                                                                               \
    static_cast<LPARAM>(static_cast<WORD>((static_cast<BYTE>(high) << 8) + static_cast<BYTE>(low)))
// The first part lands in the highest byte: 1, 2, 3, 4 give 0x01020304. Each part has to lie
// within 0 to 255, or it spills into its neighbor.
#define MAKEIPADDRESS(b1, b2, b3, b4)                                                                        \
    static_cast<LPARAM>((static_cast<DWORD>(b1) << 24) + (static_cast<DWORD>(b2) << 16) +                    \
                        (static_cast<DWORD>(b3) << 8) + static_cast<DWORD>(b4))
// Undoes MAKEIPADDRESS: 0x01020304 shifted down by 24 bits gives 1.
#define FIRST_IPADDRESS(x) ((static_cast<DWORD>(x) >> 24) & 0xff)
#define SECOND_IPADDRESS(x) ((static_cast<DWORD>(x) >> 16) & 0xff)
#define THIRD_IPADDRESS(x) ((static_cast<DWORD>(x) >> 8) & 0xff)
#define FOURTH_IPADDRESS(x) (static_cast<DWORD>(x) & 0xff)

// ---------------------------------------------------------------------------------------------------
// Date-time picker
#define DTS_UPDOWN 0x0001u
#define DTS_SHOWNONE 0x0002u
#define DTS_SHORTDATEFORMAT 0x0000u
#define DTS_LONGDATEFORMAT 0x0004u
#define DTS_SHORTDATECENTURYFORMAT 0x000Cu
// Contains the bit of DTS_UPDOWN, as DTS_SHORTDATECENTURYFORMAT contains that of
// DTS_LONGDATEFORMAT. Compare the whole format value, not single bits.
#define DTS_TIMEFORMAT 0x0009u
#define DTS_APPCANPARSE 0x0010u
#define DTS_RIGHTALIGN 0x0020u
#define DTM_FIRST 0x1000
// The answer is a GDT_ value; the SYSTEMTIME holds a date just for GDT_VALID.
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
// Fills an array of two SYSTEMTIMEs, minimum first. The answer's GDTR_ bits tell which of them is
// in force.
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMAT (DTM_FIRST + 5)
#define DTM_SETMCCOLOR (DTM_FIRST + 6)
#define DTM_GETMCCOLOR (DTM_FIRST + 7)
#define DTM_GETMONTHCAL (DTM_FIRST + 8)
#define DTM_SETMCFONT (DTM_FIRST + 9)
#define DTM_GETMCFONT (DTM_FIRST + 10)
#define GDT_ERROR (-1)
#define GDT_VALID 0
// The user cleared the box, which takes DTS_SHOWNONE.
#define GDT_NONE 1
#define GDTR_MIN 0x0001u
#define GDTR_MAX 0x0002u
#define DTN_FIRST2 (0u - 753u)
#define DTN_CLOSEUP (DTN_FIRST2 - 0)
#define DTN_DROPDOWN (DTN_FIRST2 - 1)
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)
typedef struct tagNMDATETIMECHANGE {
    NMHDR nmhdr;
    // With GDT_NONE there is no date and st must not be read. The header member is named nmhdr
    // here, not hdr.
    DWORD dwFlags;
    SYSTEMTIME st;
} NMDATETIMECHANGE, *LPNMDATETIMECHANGE;
#define DateTime_SetSystemtime(h, flag, st)                                                                  \
    SendMessage((h), DTM_SETSYSTEMTIME, (flag), reinterpret_cast<LPARAM>(st))
// The result is unsigned, so GDT_ERROR appears as 0xFFFFFFFF.
#define DateTime_GetSystemtime(h, st)                                                                        \
    static_cast<DWORD>(SendMessage((h), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(st)))

// ---------------------------------------------------------------------------------------------------
// Status bar
#define STATUSCLASSNAME "msctls_statusbar32"
#define CCS_TOP 0x0001u
#define CCS_NOMOVEY 0x0002u
// A number in the low two bits, equal to CCS_TOP | CCS_NOMOVEY, so compare both bits.
#define CCS_BOTTOM 0x0003u
#define CCS_NORESIZE 0x0004u
#define CCS_NOPARENTALIGN 0x0008u
#define SBARS_SIZEGRIP 0x0100u
#define SBARS_TOOLTIPS 0x0800u
#define SB_SETTEXT (WM_USER + 1)
#define SB_GETTEXT (WM_USER + 2)
#define SB_GETTEXTLENGTH (WM_USER + 3)
// Takes an array of right edges, not widths; -1 as the last one stretches that part to the end of
// the bar.
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETBKCOLOR 0x2001
#define SBT_OWNERDRAW 0x1000u
// The SBT_ values go with SB_SETTEXT, combined with the part number in the low byte: part 2
// without borders is 0x0102.
#define SBT_NOBORDERS 0x0100u
#define SBT_POPOUT 0x0200u
#define SBT_RTLREADING 0x0400u
#define SBT_NOTABPARSING 0x0800u
// Stands for the single text of simple mode, which is kept apart from the texts of the numbered
// parts.
#define SB_SIMPLEID 0x00ff

// ---------------------------------------------------------------------------------------------------
// ComboBoxEx: a combo box whose items carry images
#define WC_COMBOBOXEX "ComboBoxEx32"
#define CBEIF_TEXT 0x00000001u
#define CBEIF_IMAGE 0x00000002u
#define CBEIF_SELECTEDIMAGE 0x00000004u
#define CBEIF_OVERLAY 0x00000008u
#define CBEIF_INDENT 0x00000010u
#define CBEIF_LPARAM 0x00000020u
// Set by the owner when answering CBEN_GETDISPINFO, so that the control keeps the data and does
// not ask again.
#define CBEIF_DI_SETITEM 0x10000000u
typedef struct tagCOMBOBOXEXITEMA {
    UINT mask;
    // An index of -1 means the end when inserting, and the edit field when reading or setting.
    INT_PTR iItem;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int iOverlay;
    int iIndent;
    LPARAM lParam;
} COMBOBOXEXITEM, COMBOBOXEXITEMA, *PCOMBOBOXEXITEM;
typedef const COMBOBOXEXITEM* PCCOMBOBOXEXITEM;
#define CBEM_INSERTITEM (WM_USER + 1)
#define CBEM_SETIMAGELIST (WM_USER + 2)
#define CBEM_GETIMAGELIST (WM_USER + 3)
#define CBEM_GETITEM (WM_USER + 4)
#define CBEM_SETITEM (WM_USER + 5)
// Deletion uses the ordinary combo box message, so it lies outside the WM_USER numbers around it.
#define CBEM_DELETEITEM CB_DELETESTRING
#define CBEM_GETCOMBOCONTROL (WM_USER + 6)
#define CBEM_GETEDITCONTROL (WM_USER + 7)
// The number does not lie next to that of CBEM_GETEXTENDEDSTYLE, so one cannot be derived from the
// other.
#define CBEM_SETEXTENDEDSTYLE (WM_USER + 14)
#define CBEM_GETEXTENDEDSTYLE (WM_USER + 9)
#define CBEM_HASEDITCHANGED (WM_USER + 10)
#define CBEN_FIRST (0u - 800u)
#define CBEN_GETDISPINFO (CBEN_FIRST - 0)
#define CBEN_INSERTITEM (CBEN_FIRST - 1)
#define CBEN_DELETEITEM (CBEN_FIRST - 2)
typedef struct {
    NMHDR hdr;
    COMBOBOXEXITEM ceItem;
} NMCOMBOBOXEX, *PNMCOMBOBOXEX;

// ---------------------------------------------------------------------------------------------------
// Toolbar
#define TOOLBARCLASSNAME "ToolbarWindow32"
#define TBSTYLE_BUTTON 0x0000u
#define TBSTYLE_SEP 0x0001u
#define TBSTYLE_CHECK 0x0002u
#define TBSTYLE_GROUP 0x0004u
// Buttons of this kind standing side by side form a group in which pressing one releases the
// others.
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008u
#define TBSTYLE_AUTOSIZE 0x0010u
#define TBSTYLE_NOPREFIX 0x0020u
// From here on the values are styles of the toolbar window. They do not fit fsStyle, a single
// byte, which takes the button styles below 0x0100.
#define TBSTYLE_TOOLTIPS 0x0100u
#define TBSTYLE_WRAPABLE 0x0200u
#define TBSTYLE_ALTDRAG 0x0400u
#define TBSTYLE_FLAT 0x0800u
#define TBSTYLE_LIST 0x1000u
#define TBSTYLE_CUSTOMERASE 0x2000u
#define TBSTYLE_TRANSPARENT 0x8000u
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define BTNS_SHOWTEXT 0x0040u
#define TBSTATE_CHECKED 0x01u
#define TBSTATE_PRESSED 0x02u
// Has to be set for the button to work: a state of 0 is a disabled button.
#define TBSTATE_ENABLED 0x04u
#define TBSTATE_HIDDEN 0x08u
#define TBSTATE_INDETERMINATE 0x10u
#define TBSTATE_WRAP 0x20u
typedef struct _TBBUTTON {
    // Index of the button's image; for a separator it is the width instead.
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    // With the two bytes before them these fill 8 bytes, so dwData starts at offset 16, aligned
    // for a 64-bit value.
    BYTE bReserved[6];
    DWORD_PTR dwData;
    // Either a string's number in the toolbar's own list or a pointer to text.
    INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;
typedef struct {
    HINSTANCE hInst;
    UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;
#define TB_ENABLEBUTTON (WM_USER + 1)
// Like the other state messages, this takes the command id, not the button's position.
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONS (WM_USER + 20)
#define TB_INSERTBUTTON (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
// Turns a command id into the position that messages such as TB_GETBUTTON and TB_DELETEBUTTON
// expect.
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
// Tells the toolbar the size of TBBUTTON, and has to be sent before buttons are added.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETROWS (WM_USER + 39)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
// A negative answer means that no button was hit, though a separator may have been.
#define TB_HITTEST (WM_USER + 69)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001u
#define TBN_FIRST (0u - 700u)
// Comes to 0u - 710u, or 0xFFFFFD3A.
#define TBN_DROPDOWN (TBN_FIRST - 10)
// iItem is the command id of the button. rcButton gives its place in the toolbar, to be converted
// to screen coordinates before a menu is opened below it.
typedef struct tagNMTOOLBARA {
    NMHDR hdr;
    int iItem;
    TBBUTTON tbButton;
    int cchText;
    LPSTR pszText;
    RECT rcButton;
} NMTOOLBAR, *LPNMTOOLBAR;
