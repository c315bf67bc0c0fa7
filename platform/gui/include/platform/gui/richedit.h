// The rich edit control: multi-line text with per-character colours and font effects, selection and
// find. Positions count characters (a double-byte character is one position) and a line break is
// one position, as "\r".
#pragma once

#include "platform/gui/commctrl.h"

#define RICHEDIT_CLASS "RichEdit20A"
#define RICHEDIT_CLASS10A "RichEdit"

// The range is half-open: cpMin 2 and cpMax 5 cover the three characters at 2, 3 and 4, and equal
// values mean a bare caret.
typedef struct _charrange {
    LONG cpMin;
    LONG cpMax; // -1: to the end
} CHARRANGE;

typedef struct _findtextA {
    CHARRANGE chrg;
    LPCSTR lpstrText;
} FINDTEXT, FINDTEXTA;

// It begins with the members of FINDTEXT in the same order; chrg is the range to search, and
// chrgText is filled in by the search.
typedef struct _findtextexA {
    CHARRANGE chrg;
    LPCSTR lpstrText;
    CHARRANGE chrgText; // the match
} FINDTEXTEX, FINDTEXTEXA;

typedef struct _textrangeA {
    CHARRANGE chrg;
    // The range counts characters but the buffer holds bytes, so a range of 10 double-byte
    // characters needs 21 bytes with the null.
    LPSTR lpstrText; // large enough for the range and a null
} TEXTRANGE, TEXTRANGEA;

// A field counts only when its CFM_ bit is set in dwMask, so one attribute can change while the
// others stay.
typedef struct _charformat {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    // A twip is a twentieth of a point, so 12 points is 240.
    LONG yHeight; // twips
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[LF_FACESIZE];
} CHARFORMAT, CHARFORMATA;

// The members up to szFaceName must match CHARFORMAT in order and type; cbSize tells which of the
// two structures was passed.
typedef struct _charformat2a {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[LF_FACESIZE];
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    LCID lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bReserved1;
} CHARFORMAT2, CHARFORMAT2A;

#define CFM_BOLD 0x00000001u
#define CFM_ITALIC 0x00000002u
#define CFM_UNDERLINE 0x00000004u
#define CFM_STRIKEOUT 0x00000008u
#define CFM_PROTECTED 0x00000010u
#define CFM_LINK 0x00000020u
#define CFM_WEIGHT 0x00400000u
#define CFM_BACKCOLOR 0x04000000u
#define CFM_CHARSET 0x08000000u
#define CFM_OFFSET 0x10000000u
#define CFM_FACE 0x20000000u
#define CFM_COLOR 0x40000000u
#define CFM_SIZE 0x80000000u
// Each effect has the same bit as its mask: CFM_BOLD with CFE_BOLD clear turns bold off, while
// without CFM_BOLD it stays as it was.
#define CFE_BOLD 0x00000001u
#define CFE_ITALIC 0x00000002u
#define CFE_UNDERLINE 0x00000004u
#define CFE_STRIKEOUT 0x00000008u
#define CFE_PROTECTED 0x00000010u
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR
#define CFE_AUTOCOLOR CFM_COLOR

// This is zero, so it can't be tested with a bitwise and; it is the absence of the other flags.
#define SCF_DEFAULT 0x0000u
#define SCF_SELECTION 0x0001u
#define SCF_WORD 0x0002u
#define SCF_ALL 0x0004u

#ifndef FR_DOWN
#define FR_DOWN 0x00000001u
#define FR_WHOLEWORD 0x00000002u
#define FR_MATCHCASE 0x00000004u
#endif

#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDTEXTEX (WM_USER + 79)
#define EM_FINDTEXTA EM_FINDTEXT
#define EM_FINDTEXTEXA EM_FINDTEXTEX

#define ENM_NONE 0x00000000u
#define ENM_CHANGE 0x00000001u
#define ENM_UPDATE 0x00000002u
#define ENM_SELCHANGE 0x00080000u
