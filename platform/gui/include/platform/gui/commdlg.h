// Common dialogs: choosing a file to open or save and choosing a folder. Both are modal dialogs built
// from the standard controls over the file system of the kernel layer: the drive letters of the drive
// table are the roots, paths are drive-letter paths in GBK.
#pragma once

#include "platform/gui/dialog.h"

// File open and save
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLESIZING 0x00800000u

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// lpstrFilter: pairs of null-terminated strings (description, patterns separated by ';') ending with
// an empty string. nFilterIndex is 1-based. On success lpstrFile holds the full path, nFileOffset the
// offset of the name in it and nFileExtension the offset of the extension (0 when none).
typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} OPENFILENAME, OPENFILENAMEA, *LPOPENFILENAME, *LPOPENFILENAMEA;

// With OFN_ENABLEHOOK the hook sees WM_INITDIALOG (lParam: the OPENFILENAME) and, before the dialog
// closes with a chosen file (already stored in lpstrFile), WM_NOTIFY with an OFNOTIFY of code
// CDN_FILEOK; a hook that sets a non-zero DWLP_MSGRESULT and returns non-zero keeps the dialog open.
#define CDN_FIRST (0U - 601U)
#define CDN_FILEOK (CDN_FIRST - 5U)
typedef struct _OFNOTIFYA {
    NMHDR hdr;
    LPOPENFILENAME lpOFN;
    LPSTR pszFile;
} OFNOTIFY, OFNOTIFYA, *LPOFNOTIFY, *LPOFNOTIFYA;

// FALSE on Cancel or failure; CommDlgExtendedError tells them apart (0 for Cancel).
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
#define GetOpenFileNameA GetOpenFileName
#define GetSaveFileNameA GetSaveFileName
DWORD CommDlgExtendedError();
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_BUFFERTOOSMALL 0x3003u

// Control ids inside the file dialog (for tests and hooks).
#define IDC_FILE_LOOKIN 1137
#define IDC_FILE_UP 1138
#define IDC_FILE_NEWFOLDER 1139
#define IDC_FOLDER_TREE 1140
#define IDC_FILE_LIST 1120
#define IDC_FILE_NAME 1152
#define IDC_FILE_TYPE 1136

// Folder browse
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEFORCOMPUTER 0x00001000u
#define BIF_BROWSEFORPRINTER 0x00002000u
#define BIF_BROWSEINCLUDEFILES 0x00004000u

// Messages of the folder browser to its callback, and the callback's requests.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTION (WM_USER + 102)
#define BFFM_SETSELECTIONA BFFM_SETSELECTION
#define BFFM_ENABLEOK (WM_USER + 101)
typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

// pidlRoot null: the computer (the drive roots). pszDisplayName (MAX_PATH bytes) receives the
// chosen folder's name.
typedef struct _browseinfoA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFO, BROWSEINFOA, *LPBROWSEINFO, *LPBROWSEINFOA;

// The chosen folder, or null on Cancel; free it with ILFree.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info);
#define SHBrowseForFolderA SHBrowseForFolder
// Copies the folder's path (MAX_PATH bytes).
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path);
#define SHGetPathFromIDListA SHGetPathFromIDList
// An item list of a drive-letter path; null for an empty path.
LPITEMIDLIST ILCreateFromPath(LPCSTR path);
void ILFree(LPITEMIDLIST list);
