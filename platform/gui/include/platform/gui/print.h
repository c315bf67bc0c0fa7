// Printing. The one printer, "PDF", writes each document to a PDF file: its DC is a memory DC holding a
// 32-bit bitmap of the page (A4 at 150 dots per inch) that EndPage puts on a page of the file. The
// print dialog chooses the output file, the pages and the copies.
#pragma once

#include "platform/gui/dialog.h"
#include "platform/gui/gdi.h"

#include <string>

#ifndef HORZSIZE
#define HORZSIZE 4
#endif
#ifndef VERTSIZE
#define VERTSIZE 6
#endif
#ifndef PHYSICALWIDTH
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#endif

// PRINTDLG.Flags
#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_NOWARNING 0x00000080u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNIC 0x00000200u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_HIDEPRINTTOFILE 0x00100000u

typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// nFromPage/nToPage: the range chosen (PD_PAGENUMS), within nMinPage..nMaxPage. hDC: the printer DC
// with PD_RETURNDC (free it with DeleteDC). hDevMode/hDevNames stay null: there is one printer.
typedef struct tagPDA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
} PRINTDLG, PRINTDLGA, *LPPRINTDLG, *LPPRINTDLGA;

// FALSE on Cancel or when no DC could be made. PD_RETURNDEFAULT answers without showing the dialog.
BOOL PrintDlg(LPPRINTDLG pd);
#define PrintDlgA PrintDlg
#define PDERR_NODEFAULTPRN 0x1008u

// Control ids inside the print dialog (for tests).
#define IDC_PRINT_PRINTER 1139
#define IDC_PRINT_FILE 1140
#define IDC_PRINT_ALL 1056
#define IDC_PRINT_PAGES 1058
#define IDC_PRINT_FROM 1152
#define IDC_PRINT_TO 1153
#define IDC_PRINT_COPIES 1154

// The printer's DC; output is the PDF file (a drive-letter path) documents go to when their DOCINFO
// names none. Null when the device is not "PDF".
HDC CreatePrinterDC(LPCSTR device, LPCSTR output);

typedef struct _DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // the PDF file; null: the file chosen in the print dialog
    LPCSTR lpszDatatype;
    DWORD fwType;
} DOCINFO, DOCINFOA, *LPDOCINFO, *LPDOCINFOA;

#define SP_ERROR (-1)
// A job id above 0, or SP_ERROR (the file cannot be created, a document is already open, not a printer DC).
int StartDoc(HDC dc, const DOCINFO* info);
#define StartDocA StartDoc
// Clears the page to white.
int StartPage(HDC dc);
// Puts the page's picture on a new page of the file.
int EndPage(HDC dc);
// Finishes and closes the file.
int EndDoc(HDC dc);
// Closes the file and removes it.
int AbortDoc(HDC dc);

namespace gui {
// The printer DC's answer to GetDeviceCaps; false when dc is not a printer DC.
bool PrinterDeviceCaps(HDC dc, int index, int* value);
// The file a printer DC's documents go to when their DOCINFO names none (the one chosen in the print
// dialog); empty when dc is not a printer DC.
std::string PrinterOutput(HDC dc);
} // namespace gui
