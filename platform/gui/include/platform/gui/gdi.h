// Drawing: device contexts, GDI objects, blits with raster operations, shapes and text.
// Pixels are 32-bit; COLORREF is 0x00BBGGRR as everywhere in the program.
#pragma once

#include "platform/gui/user.h"

// Declares a Win32-style drawing interface: object handles, description structs, option constants
// and the functions that use them. Drawing goes through an HDC: a caller obtains one, selects
// pens, brushes, fonts or bitmaps into it, sets colours and modes, then issues shape, text or blit
// calls. The description structs are turned into handles by the Create functions, and GetObject
// reads a description back from a handle. Selected objects and modes stay in the device context
// between calls, so callers put the earlier ones back before they delete their own. The
// static_assert lines pin struct sizes that callers and file formats rely on.
typedef HANDLE HGDIOBJ;
// Distinct incomplete struct pointers, so the compiler rejects an HPEN where an HFONT is expected.
// Functions that return the general HGDIOBJ, such as GetStockObject and SelectObject, need a cast
// to the specific type.
typedef struct HPEN__* HPEN;
typedef struct HFONT__* HFONT;
typedef struct HBITMAP__* HBITMAP;
typedef struct HPALETTE__* HPALETTE;

// Cannot collide with a real colour: a COLORREF keeps its top byte zero, while this value has all
// 32 bits set.
#define CLR_INVALID 0xFFFFFFFFu
// Not null, so a test for null alone does not detect it. Going through intptr_t widens -1 to
// pointer size, which sets every bit of the handle on 64-bit builds too.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// Stock objects
#define WHITE_BRUSH 0
// Brushes, pens, fonts and the palette share one number range here, with 9 left unassigned. The
// index alone decides what kind of object comes back.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// Unlike the other stock brushes and pens, DC_BRUSH and DC_PEN take their colour from the device
// context, set with SetDCBrushColor and SetDCPenColor. One handle can therefore draw in many
// colours without creating objects.
#define DC_BRUSH 18
#define DC_PEN 19
HGDIOBJ GetStockObject(int index);

// Object types (GetObjectType)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
// A memory device context has a type of its own, so code asking whether a handle is a device
// context has to accept both OBJ_DC and OBJ_MEMDC.
#define OBJ_MEMDC 10

// Pens
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F

typedef struct tagLOGPEN {
    UINT lopnStyle;
    // The width is the x member; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

// Brushes
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning depends on lbStyle: an HS_* number for BS_HATCHED, a bitmap handle for
    // BS_PATTERN, ignored for BS_SOLID. It is pointer-sized so that a handle fits.
    ULONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

// Fonts
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    // The sign matters: a negative value asks for a character height, a positive one for a cell
    // height that includes internal leading, and 0 for a default size. For a size in points use
    // -(points * dpi / 72): 9 points at 96 dpi gives -12.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, so 900 turns the text line by 90 degrees.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    // A pitch in the low bits combined with a family in the high four: FIXED_PITCH | FF_MODERN is
    // 0x31.
    BYTE lfPitchAndFamily;
    // The terminator counts, leaving 31 bytes for the name. A Chinese character takes two bytes in
    // GBK, so at most 15 of them fit.
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONT, LOGFONTA, *LPLOGFONT, *PLOGFONT;

// The fonts and sizes of the non-client areas, as SystemParametersInfo(SPI_GETNONCLIENTMETRICS) gives
// them (cbSize is set by the caller).
typedef struct tagNONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONT lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONT lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONT lfMenuFont;
    LOGFONT lfStatusFont;
    LOGFONT lfMessageFont;
} NONCLIENTMETRICS, NONCLIENTMETRICSA, *LPNONCLIENTMETRICS;
#define SPI_GETNONCLIENTMETRICS 0x0029u
#define SPI_GETWORKAREA 0x0030u
// SPI_GETNONCLIENTMETRICS (param: NONCLIENTMETRICS* with cbSize set) and SPI_GETWORKAREA (param: RECT*,
// the primary monitor); FALSE for other actions or a wrong size.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);
// An object-like macro replaces the identifier wherever it appears later, not just in calls. A
// class member given the A name is renamed as well in files that include this header.
#define SystemParametersInfoA SystemParametersInfo
// Five 4-byte LONGs, eight BYTEs and the 32-byte face name: 20 + 8 + 32 = 60, with no padding.
static_assert(sizeof(LOGFONT) == 60);

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

typedef struct tagTEXTMETRICA {
    // The height is tmAscent + tmDescent. Spacing between lines is tmHeight + tmExternalLeading,
    // because the external leading lies outside the cell.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRIC, TEXTMETRICA, *LPTEXTMETRIC;

HFONT CreateFontIndirect(const LOGFONT* font);
// The parameters follow the order of the LOGFONT fields. Those from italic to pitchAndFamily are
// DWORD here but BYTE in the struct, so meaningful values stay within 0 to 255.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face);
#define CreateFontA CreateFont
#define CreateFontIndirectA CreateFontIndirect

// Bitmaps
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance in bytes from one row to the next. Step through rows with this rather than with
    // a width computed from the pixels, since rows can carry padding.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

#pragma pack(push, 2)
// Packing to 2 bytes keeps bfSize at offset 2, as in a BMP file: 2 + 4 + 2 + 2 + 4 = 14. With
// default alignment bfSize would move to offset 4 and the struct would grow to 16 bytes, so
// reading it straight from a file would give wrong fields.
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the rows are stored bottom-up, the first row in memory being the lowest of
    // the picture; negative means top-down. Code that needs the number of rows takes the absolute
    // value.
    LONG biHeight;
    WORD biPlanes;
    // Rows of a DIB are padded to a multiple of 4 bytes: ((width * bits + 31) / 32) * 4. Five
    // pixels at 24 bits fill 15 bytes but take (120 + 31) / 32 * 4 = 16.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // For 8 bits per pixel or fewer, 0 stands for a full table of 2 to the power biBitCount
    // entries, so it must not be read as an empty table.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Blue comes first in memory, whereas a COLORREF has red in its lowest byte. Copying one over the
// other swaps the two: pure red, 0x000000FF, would read as pure blue. Convert channel by channel.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// bmiColors is declared with one entry but stands for a table of variable length, so sizeof is not
// enough for a palette. A 256-colour table needs 40 + 256 * 4 = 1064 bytes, against 44 for the
// struct.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

#define BI_RGB 0
// Three DWORD channel masks follow the header in place of colours. They take 12 bytes, more than
// the single bmiColors entry provides.
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The pointer stored through bits addresses memory that belongs to the bitmap; it becomes invalid
// once the bitmap is deleted.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// info is not const here, unlike in SetDIBits: the caller describes the wanted format in it, and
// the call can fill in fields.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size);

// Objects
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH GetSysColorBrush(int index);
// Put the previous object back into the device context before deleting one that is selected there.
// Stock objects and the brushes of GetSysColorBrush belong to the system and are not for the
// caller to delete.
BOOL DeleteObject(HGDIOBJ object);
// The handle's kind decides which struct buffer must be: LOGPEN, LOGBRUSH, LOGFONT or BITMAP. size
// is that struct's size in bytes, and a result of 0 means failure.
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
#define GetObjectA GetObject
DWORD GetObjectType(HGDIOBJ object);
// Returns the object of the same kind that was selected before; keep it and select it again when
// done. For a region the result is a region code such as SIMPLEREGION instead.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

DWORD GetSysColor(int index);
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// 25 is skipped, so a table indexed directly by these numbers needs 29 entries, 0 to 28, with one
// slot unused.
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28

// Regions
#define ERROR 0
// An empty region is a successful result; failure is ERROR, which is 0. Because ERROR is a macro,
// later code cannot use that word as an enumerator or variable name.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
// Decides the inside of self-crossing outlines. For a five-pointed star drawn in one stroke,
// ALTERNATE leaves the centre empty and WINDING fills it.
#define ALTERNATE 1
#define WINDING 2

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// dest must be an existing region, whose contents are replaced. With RGN_COPY the second source b
// plays no part.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT rect);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL InvertRgn(HDC dc, HRGN region);
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int GetClipBox(HDC dc, LPRECT rect);
int GetClipRgn(HDC dc, HRGN region);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
// On success the window system owns the region, so the caller must neither use nor delete the
// handle afterwards.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN region);

// Device contexts
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC, GetDCEx and GetWindowDC. Contexts made by CreateCompatibleDC or CreateDC end
// with DeleteDC instead.
int ReleaseDC(HWND hwnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
BOOL DeleteDC(HDC dc);
HWND WindowFromDC(HDC dc);
int SaveDC(HDC dc);
// A positive value is one returned by SaveDC; a negative one counts back from the latest, so -1
// restores the most recent save. States saved after the restored one are discarded.
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
#define DCX_WINDOW 0x00000001u
#define DCX_CACHE 0x00000002u
#define DCX_CLIPCHILDREN 0x00000008u
#define DCX_CLIPSIBLINGS 0x00000010u
#define DCX_PARENTCLIP 0x00000020u
#define DCX_EXCLUDERGN 0x00000040u
#define DCX_INTERSECTRGN 0x00000080u
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define RASTERCAPS 38
#define RC_PALETTE 0x0100
#define SIZEPALETTE 104

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
#define TRANSPARENT 1
#define OPAQUE 2
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
// Each mode minus one is a four-bit truth table, from the high bit down for pen/screen bits 11,
// 10, 01 and 00. R2_COPYPEN is 13 - 1 = 1100 in binary, the pen alone; R2_XORPEN is 7 - 1 = 0110.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
// In MM_TEXT, device = logical - window origin + viewport origin. With window origin 10 and
// viewport origin 100, logical x 30 lands on device x 120.
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
#define MM_TEXT 1
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);

// Pixels, lines and shapes
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position and moves it to (x, y), leaving the end pixel itself undrawn.
// Polyline neither uses nor changes that position; PolylineTo does both.
BOOL LineTo(HDC dc, int x, int y);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT point);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
// The polygons lie one after another in points, and counts gives the length of each: counts {3, 4}
// means seven points.
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
int SetPolyFillMode(HDC dc, int mode);
// The right and bottom edges are excluded: a rectangle (0, 0, 10, 10) covers 10 by 10 pixels.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// Drawn by XOR, so a second call with the same rectangle removes it. Unbalanced calls leave a
// stray frame or erase a wanted one.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Makes DrawEdge shrink the rectangle to the area inside the edges, which is why its rect
// parameter is not const.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
// The low state values overlap between control types: 0 is the close button for DFC_CAPTION but
// the up arrow for DFC_SCROLL. The flags from DFCS_INACTIVE upwards are combined with them.
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_SCROLLSIZEGRIP 0x0008
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_MENUARROW 0x0000
#define DFCS_MENUCHECK 0x0001
#define DFCS_MENUBULLET 0x0002
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);

// Blits
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 hold the truth table of the operation, found by applying it to pattern 0xF0,
// source 0xCC and destination 0xAA. SRCAND gives 0xCC & 0xAA = 0x88, and PATINVERT gives 0xF0 ^
// 0xAA = 0x5A.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
// There is no source here, so only operations that do not involve one make sense, such as PATCOPY,
// PATINVERT, DSTINVERT, BLACKNESS and WHITENESS.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT transparentColor);
typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
#define AC_SRC_OVER 0x00
// Source pixels must already be multiplied by their alpha: half-transparent pure red is stored as
// red 128, alpha 128, not red 255.
#define AC_SRC_ALPHA 0x01
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend);
// Channels use the full 16 bits, so an 8-bit value is shifted up by 8: 0x80 becomes 0x8000.
// Unshifted values come out almost black.
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
// The members are indexes into the vertex array passed to GradientFill, not coordinates. meshCount
// there counts these rectangles, not vertices.
typedef struct _GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT;
#define GRADIENT_FILL_RECT_H 0x00000000u
#define GRADIENT_FILL_RECT_V 0x00000001u
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode);

// Text (GBK)
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// These values share bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24) contains
// TA_BOTTOM (8). Mask with the larger value and compare, since testing the TA_RIGHT bit alone also
// matches centred text.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetTextCharacterExtra(HDC dc, int extra);
// Widens the blanks of the following text output (and extents) so that `breaks` blanks share `extra`
// pixels, the remainder going to the first blanks drawn; (0, 0) turns it off.
BOOL SetTextJustification(HDC dc, int extra, int breaks);
// length counts bytes, so two Chinese characters in GBK need 4. Cutting in the middle of a pair
// leaves a broken character.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
#define TextOutA TextOut
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                const INT* dx);
#define ExtTextOutA ExtTextOut
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, LPSIZE size);
#define GetTextExtentPoint32A GetTextExtentPoint32
#define GetTextExtentPoint GetTextExtentPoint32
BOOL GetTextExtentExPoint(HDC dc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size);
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics);
#define GetTextMetricsA GetTextMetrics
int GetTextFace(HDC dc, int size, LPSTR face);
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
// With this flag, bits 8 to 15 of the format carry the tab width, so the flags from DT_NOCLIP to
// DT_END_ELLIPSIS cannot be combined with it.
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
// Measures instead of drawing and writes the needed size into the rectangle; with DT_WORDBREAK the
// given width is kept and the height grows.
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
// Lets DrawText write the shortened text back through its const pointer, so the text must be in a
// writable buffer, not a literal.
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u
int DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
#define DrawTextA DrawText

// Icons and cursors
typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;
HICON CreateIconIndirect(PICONINFO info);
// The two bitmaps placed in info are new copies that the caller must delete, otherwise every call
// leaks them.
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_COMPAT 0x0004u
#define DI_DEFAULTSIZE 0x0008u
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
// Cursor and icon numbers overlap: IDC_ARROW and IDI_APPLICATION are both 32512. The function
// called, LoadCursor or LoadIcon, tells them apart.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorFromFile(LPCSTR path);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
#define LoadIconA LoadIcon
#define LoadCursorA LoadCursor
#define LoadBitmapA LoadBitmap
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u
// type decides what the returned HANDLE is and so which cast is right. With LR_LOADFROMFILE, name
// is a file path rather than a resource name.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
#define LoadImageA LoadImage
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Adjusts a counter rather than a flag: the cursor shows while the count is 0 or more, so two
// hides need two shows.
int ShowCursor(BOOL show);
BOOL ClipCursor(const RECT* rect);

// Resource types
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
// A group type is its image type plus 11: 1 + 11 = 12 for cursors, 3 + 11 = 14 for icons.
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
// A tool bar: WORD version, image width, image height, count, then one WORD command id per button
// (0: a separator); its images are the bitmap of the same name.
#define RT_TOOLBAR MAKEINTRESOURCE(241)

namespace gui {
// Where LoadBitmap/LoadIcon/LoadCursor/LoadImage find resources of a module: the resource layer
// installs a finder that returns the bytes of a picture file (BMP, PNG, ICO, CUR) for a name.
using ResourceFinder = bool (*)(HINSTANCE module, LPCSTR name, LPCSTR type, const void** data, size_t* size);
// The finder is a plain function pointer, so a lambda with captures does not convert to it; any
// state it needs must live elsewhere.
void SetResourceFinder(ResourceFinder finder);
// The system cursor a cursor handle stands for (an IDC_* number), or 0 for a cursor from a picture.
unsigned SystemCursorId(HCURSOR cursor);
} // namespace gui
