// The shell's file information: only the system image list of small icons and an item's place in it
// (SHGFI_SYSICONINDEX | SHGFI_SMALLICON, with SHGFI_OPENICON for a folder's open form). The list is
// the process's own, 16 x 16, never destroyed by its users; its images stand at the shell's places:
// a document 0, a closed folder 3, an open folder 4, a fixed disk 8, a CD drive 11, the computer 15,
// and the shortcut arrow 16, which is also the list's overlay 2.
// The path is a drive-letter path ("C:\\" a drive root) or empty for the computer. The result with
// SHGFI_SYSICONINDEX is the list's handle, 0 when the path cannot be found (a file's attributes are
// taken as given with SHGFI_USEFILEATTRIBUTES) or the large list is asked for.
// With SHGFI_OVERLAYINDEX the upper eight bits of iIcon hold the item's overlay in the list, for
// INDEXTOOVERLAYMASK: 2, the shortcut arrow, for a link (a symbolic link to a folder or a file, looked
// for on disk: with SHGFI_USEFILEATTRIBUTES no item is a link), else 0.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/win32/types.h"

#define SHGFI_LARGEICON 0x0u
#define SHGFI_SMALLICON 0x1u
#define SHGFI_OPENICON 0x2u
#define SHGFI_USEFILEATTRIBUTES 0x10u
#define SHGFI_OVERLAYINDEX 0x40u
#define SHGFI_SYSICONINDEX 0x4000u
typedef struct _SHFILEINFOA {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    CHAR szDisplayName[MAX_PATH];
    CHAR szTypeName[80];
} SHFILEINFO, SHFILEINFOA;
DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD fileAttributes, SHFILEINFO* info, UINT size, UINT flags);
#define SHGetFileInfoA SHGetFileInfo
