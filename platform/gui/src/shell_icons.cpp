// The shell's system image list of small icons, drawn once: a document, a closed and an open
// folder, a fixed disk, a CD drive and the computer, at the places the shell gives them, and the
// shortcut arrow that overlays a link's icon.
#include "platform/gui/shellapi.h"
#include "platform/gui/imagelist.h"
#include "platform/win32/drives.h"
#include "platform/win32/paths.h"
#include "platform/win32/win32.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

enum : int {
    kDocument = 0,
    kFolder = 3,
    kFolderOpen = 4,
    kFixedDisk = 8,
    kCdDrive = 11,
    kComputer = 15,
    kShortcut = 16,
};
constexpr int kShortcutOverlay = 2;
constexpr int kSize = 16;
constexpr COLORREF kKey = RGB(255, 0, 255);

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{left, top, right, bottom};
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

void Draw(HDC dc, int kind) {
    const COLORREF outline = RGB(64, 64, 64);
    switch (kind) {
    case kFolder:
    case kFolderOpen:
        Fill(dc, 1, 3, 7, 5, RGB(224, 176, 64)); // the tab
        Fill(dc, 1, 4, 15, 14, RGB(240, 200, 90));
        Frame(dc, 1, 4, 15, 14, RGB(150, 110, 30));
        if (kind == kFolderOpen) { // the front flap folded down
            Fill(dc, 3, 8, 16, 14, RGB(252, 224, 140));
            Frame(dc, 3, 8, 16, 14, RGB(150, 110, 30));
        }
        break;
    case kFixedDisk:
    case kCdDrive:
        Fill(dc, 1, 6, 15, 12, RGB(200, 200, 200));
        Frame(dc, 1, 6, 15, 12, outline);
        Fill(dc, 11, 8, 13, 10, kind == kCdDrive ? RGB(40, 110, 220) : RGB(40, 180, 60));
        if (kind == kCdDrive)
            Fill(dc, 3, 8, 9, 9, outline); // the tray's slot
        break;
    case kShortcut: // a white box in the bottom-left corner with an arrow bending up to the right
        Fill(dc, 0, 8, 8, 16, RGB(255, 255, 255));
        Frame(dc, 0, 8, 8, 16, outline);
        Fill(dc, 4, 10, 7, 11, RGB(0, 0, 0)); // the head: its top and right edges
        Fill(dc, 6, 10, 7, 13, RGB(0, 0, 0));
        Fill(dc, 5, 11, 6, 12, RGB(0, 0, 0)); // the shaft from the head down to the box's bottom
        Fill(dc, 4, 12, 5, 13, RGB(0, 0, 0));
        Fill(dc, 3, 13, 4, 14, RGB(0, 0, 0));
        Fill(dc, 2, 13, 3, 15, RGB(0, 0, 0));
        break;
    case kComputer:
        Fill(dc, 2, 1, 14, 10, RGB(200, 200, 200)); // the screen
        Frame(dc, 2, 1, 14, 10, outline);
        Fill(dc, 4, 3, 12, 8, RGB(40, 90, 180));
        Fill(dc, 6, 10, 10, 12, outline);            // the foot
        Fill(dc, 3, 12, 13, 15, RGB(200, 200, 200)); // the case
        Frame(dc, 3, 12, 13, 15, outline);
        break;
    default: // a sheet with a folded corner
        Fill(dc, 3, 1, 13, 15, RGB(255, 255, 255));
        Frame(dc, 3, 1, 13, 15, outline);
        Fill(dc, 10, 1, 13, 4, RGB(200, 200, 200));
        break;
    }
}

HIMAGELIST SmallIcons() {
    static std::once_flag once;
    static HIMAGELIST list = nullptr;
    std::call_once(once, [] {
        list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, kShortcut + 1, 0);
        if (!list)
            return;
        HDC dc = CreateCompatibleDC(nullptr);
        for (int i = 0; i <= kShortcut; ++i) {
            HBITMAP bitmap = CreateBitmap(kSize, kSize, 1, 32, nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            Fill(dc, 0, 0, kSize, kSize, kKey);
            Draw(dc, i);
            SelectObject(dc, old);
            ImageList_AddMasked(list, bitmap, kKey);
            DeleteObject(bitmap);
        }
        DeleteDC(dc);
        ImageList_SetOverlayImage(list, kShortcut, kShortcutOverlay);
    });
    return list;
}

bool IsDriveRoot(LPCSTR path) {
    const size_t length = std::strlen(path);
    return length <= 3 && length >= 2 && path[1] == ':';
}

// Whether the path names a symbolic link (a trailing separator names the link, not its target). A
// drive root never does, whatever folder the drive table maps it to.
bool IsLink(LPCSTR path) {
    if (!path || !*path || IsDriveRoot(path))
        return false;
    std::string native = win32::NativePath(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    struct stat st {};
    return !native.empty() && lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The place of the item's icon; -1 when the path names nothing.
int IconOf(LPCSTR path, DWORD attributes, UINT flags) {
    if (!path || !*path)
        return kComputer;
    if (!(flags & SHGFI_USEFILEATTRIBUTES))
        attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return -1;
    if (IsDriveRoot(path))
        return GetDriveType(path) == DRIVE_CDROM ? kCdDrive : kFixedDisk;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return (flags & SHGFI_OPENICON) ? kFolderOpen : kFolder;
    return kDocument;
}

} // namespace

DWORD_PTR SHGetFileInfo(LPCSTR path, DWORD fileAttributes, SHFILEINFO* info, UINT size, UINT flags) {
    if (!(flags & SHGFI_SYSICONINDEX) || !(flags & SHGFI_SMALLICON) || (info && size < sizeof(SHFILEINFO)))
        return 0;
    const int icon = IconOf(path, fileAttributes, flags);
    if (icon < 0)
        return 0;
    HIMAGELIST list = SmallIcons();
    if (!list)
        return 0;
    if (info) {
        const bool link = (flags & SHGFI_OVERLAYINDEX) && !(flags & SHGFI_USEFILEATTRIBUTES) && IsLink(path);
        info->iIcon = icon | (link ? kShortcutOverlay << 24 : 0);
    }
    return reinterpret_cast<DWORD_PTR>(list);
}
