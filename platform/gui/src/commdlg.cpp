// The file open/save dialog, which lists a folder of the kernel layer's file system (the drive
// letters of the drive table, the user's home folder and the file system's root at the top) in a
// list view, and the folder browser, a tree of those places and their folders.
#include "platform/gui/commdlg.h"

#include "commdlg_internal.h"

#include "platform/gui/imagelist.h"
#include "platform/win32/codepage.h"
#include "platform/win32/drives.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// An item list here is no more than a path. SHBrowseForFolder and ILCreateFromPath create it with
// new, and ILFree deletes it.
struct _ITEMIDLIST {
    std::string path;
};

using gui::BuiltIn;
using gui::BuiltInText;

namespace {

// The calling thread's last dialog error, read by CommDlgExtendedError. The dialog functions reset
// it to 0 when they start, so after a plain Cancel it is still 0.
thread_local DWORD t_error = 0;

enum class Mode { Open, Save, Folder };

// One row of the file list. The position in FileDialog::entries is also the row's index in the
// list view.
struct Entry {
    std::string name; // as listed
    std::string path; // full drive-letter path
    bool folder = false;
    bool drive = false;
    ULONGLONG size = 0;
    FILETIME modified{};
};

struct Filter {
    std::string description;
    std::string patterns; // "*.avi;*.mp4"
};

// The state of one running dialog. It lives on the stack of the function that opened the dialog,
// and the window reaches it through DWLP_USER. The file dialogs set ofn and leave browse null; the
// folder browser does the opposite.
struct FileDialog {
    Mode mode = Mode::Open;
    OPENFILENAME* ofn = nullptr;
    BROWSEINFO* browse = nullptr;
    std::string folder; // "" is the computer: the drive roots
    std::vector<Filter> filters;
    // Counts from 0, while the caller's nFilterIndex counts from 1.
    int filter = 0;
    std::string typedPattern; // a pattern typed into the name field replaces the filter's
    std::vector<Entry> entries;
    // The full path of the result, set just before the dialog is closed with IDOK.
    std::string chosen;
    std::string initialName; // shown in the name field at first
    HIMAGELIST images = nullptr;
    HBITMAP upPicture = nullptr;
    HBITMAP newFolderPicture = nullptr;
    std::vector<std::string> places; // the look-in list: "" (the computer), drive roots, the folder's chain
    std::vector<std::string> treePaths; // the folder browser's items (their lParam indexes this)
    // Set while List rebuilds the rows, so that the selection notices this causes do not overwrite
    // the name field.
    bool filling = false;
};

// The dialog's own texts are written in UTF-8 here and shown in GBK.
std::string T(BuiltIn text) {
    return BuiltInText(text);
}

// A built-in text with one "%s" filled in.
std::string Format(BuiltIn text, const std::string& value) {
    std::string out = BuiltInText(text);
    const size_t at = out.find("%s");
    // Replaces the first "%s"; a text without one comes back unchanged.
    return at == std::string::npos ? out : out.replace(at, 2, value);
}

// The lead byte range of GBK. Such a byte and the one after it form one character, and that second
// byte may have the value of a backslash.
bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Position of the last backslash, stepping over double-byte characters (whose trail byte may be '\').
size_t LastSeparator(const std::string& path) {
    // The scan has to run from the front: looked at from the end, a backslash byte could be a
    // separator or the second half of a character. A lead byte at the very end has no partner and
    // is treated as a single byte.
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
            last = i;
        }
    }
    return last;
}

// Position of the first separator at or after `from` (which starts a character), or npos.
size_t NextSeparator(const std::string& path, size_t from) {
    for (size_t i = from; i < path.size(); ++i) {
        if (IsLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
            return i;
        }
    }
    return std::string::npos;
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder is the computer, whose items carry full paths of their own. "C:\" already
    // ends in a separator and gives "C:\a", while "C:\a" gets one added. LastSeparator is used for
    // this test because the folder's last byte may belong to a double-byte character.
    if (folder.empty()) {
        return name;
    }
    return LastSeparator(folder) == folder.size() - 1 ? folder + name : folder + "\\" + name;
}

// A folder as the dialog keeps and shows it: backslashes, the drive letter in capitals, no "." or
// ".." steps and no doubled or trailing separator but a root's. Other text ("": the computer)
// stays as it is.
std::string Canonical(const std::string& path) {
    // For example "c:/a//b/../d/" starts as "C:\", skips the empty parts, drops b at the ".." and
    // ends as "C:\a\d".
    std::string out;
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        out = {char(std::toupper(static_cast<unsigned char>(path[0]))), ':', '\\'};
        at = 2;
    } else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
        out = "\\";
    } else {
        return path;
    }
    std::vector<std::string> parts;
    // Running up to and including the end of the text handles an empty last part; after that, at
    // is one past the size and the loop stops.
    while (at <= path.size()) {
        size_t end = NextSeparator(path, at);
        end = end == std::string::npos ? path.size() : end;
        std::string part = path.substr(at, end - at);
        if (part == "..") {
            // A ".." at the root is ignored, so the path cannot climb above it.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first part follows the root's own backslash, so separators are added from the second
        // part on.
        out += (i == 0 ? "" : "\\") + parts[i];
    }
    return out;
}

// A drive's root ("E:\\") or the file system's ("\\").
bool IsRoot(const std::string& path) {
    return (path.size() == 3 && path[1] == ':' && path[2] == '\\') || path == "\\";
}

std::string ParentOf(const std::string& path) {
    // Goes up one step: "C:\a\b" gives "C:\a", "C:\a" gives "C:\", "\home" gives "\", and a root
    // gives "", the computer. The computer itself stays "".
    if (path.empty() || IsRoot(path)) {
        return "";
    }
    const size_t at = LastSeparator(path);
    if (at == std::string::npos) {
        return "";
    }
    if (at == 0) {
        return "\\"; // a folder at the top of the file system
    }
    std::string parent = path.substr(0, at);
    // A bare "C:" gets its backslash back, because the dialog's roots are written "C:\" and IsRoot
    // expects that form.
    return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}

bool IsAbsolute(const std::string& path) {
    // A letter and a colon are enough, so "C:" without a backslash also counts as absolute.
    return (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) ||
           (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool IsFolder(const std::string& path) {
    const DWORD a = GetFileAttributes(path.c_str());
    // INVALID_FILE_ATTRIBUTES has its bits all set, the directory bit among them, so without the
    // first test a missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::string& path) {
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

char Lower(char c) {
    // Folds ASCII letters alone, whatever the locale is.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool Match(const char* pattern, const char* name) {
    // Wildcards as the file system takes them, case-insensitive; "*.*" matches names without a dot.
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) {
        return true;
    }
    while (*pattern != 0) {
        if (*pattern == '*') {
            ++pattern;
            // Tries the rest of the pattern at each position of the name, the empty end included,
            // so that "a*" also matches "a". For "*.txt" and "a.b.txt" the first dot fails and the
            // second one matches.
            for (const char* rest = name;; ++rest) {
                if (Match(pattern, rest)) {
                    return true;
                }
                if (*rest == 0) {
                    return false;
                }
            }
        }
        // A question mark stands for exactly one byte, so it fails at the end of the name.
        if (*name == 0 || (*pattern != '?' && Lower(*pattern) != Lower(*name))) {
            return false;
        }
        ++pattern;
        ++name;
    }
    return *name == 0;
}

bool MatchesAny(const std::string& patterns, const std::string& name) {
    // No pattern lists everything. A text such as " ; " is different: its parts are blank, they
    // are skipped, and nothing matches.
    if (patterns.empty()) {
        return true;
    }
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) {
            end = patterns.size();
        }
        std::string one = patterns.substr(start, end - start);
        // Blanks around a pattern are dropped, so "*.avi; *.mp4" works. A blank part becomes
        // empty: the first erase then gets npos as its count and clears the string, and in the
        // second npos + 1 wraps to 0.
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty() && Match(one.c_str(), name.c_str())) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string CurrentPatterns(const FileDialog* d) {
    // A typed pattern wins over the selected type. An index outside the list, as when the caller
    // gave no filters, yields "", which MatchesAny takes as everything.
    if (!d->typedPattern.empty()) {
        return d->typedPattern;
    }
    return d->filter >= 0 && d->filter < int(d->filters.size()) ? d->filters[size_t(d->filter)].patterns : "";
}

// The extension a typed name without one receives: the selected type's when it names one plain
// extension ("*.txt"), else the default extension; without a default extension, none. A dot before
// the default extension (".xls") is not doubled.
std::string ExtensionToAdd(const FileDialog* d) {
    const char* fallback = d->ofn->lpstrDefExt;
    // A null default extension means that the caller wants names left as typed, even when the
    // selected type names an extension.
    if (fallback == nullptr)
        return std::string();
    while (*fallback == '.')
        ++fallback;
    if (*fallback == 0)
        return std::string();
    // While a typed pattern is active it hides the selected type, so the default extension is used
    // then.
    const std::string patterns = d->typedPattern.empty() ? CurrentPatterns(d) : std::string();
    // "*.txt" gives "txt". "*.avi;*.mp4", "*.*" and "*.tar.gz" have a character after the first
    // two that rules them out, so they fall back to the default extension.
    if (patterns.size() > 2 && patterns.compare(0, 2, "*.") == 0 &&
        patterns.find_first_of("*?;. ", 2) == std::string::npos)
        return patterns.substr(2);
    return fallback;
}

// The process's current folder as a drive-letter path, or "" when no drive holds it.
std::string CurrentFolder() {
    char cwd[MAX_PATH];
    if (GetCurrentDirectory(sizeof cwd, cwd) == 0) {
        return "";
    }
    // The system's folder is a native path, so it is matched against the drives' target folders in
    // UTF-8. If D: stands for /data, then /data/video becomes "D:\video".
    const std::string native = win32::GbkToUtf8(cwd);
    const auto drive = win32::DriveOfNativePath(native);
    if (!drive || drive->kind != win32::DriveEntry::Folder ||
        native.compare(0, drive->target.size(), drive->target) != 0) {
        return "";
    }
    std::string rest = native.substr(drive->target.size());
    // The slashes are replaced before the text becomes GBK. In UTF-8 no byte of a longer character
    // can equal a slash or backslash, so plain byte replacement works here.
    std::replace(rest.begin(), rest.end(), '/', '\\');
    while (!rest.empty() && rest.front() == '\\') {
        rest.erase(0, 1);
    }
    return Join(std::string(1, drive->letter) + ":\\", win32::Utf8ToGbk(rest));
}

// The places beside the drive letters: the user's home folder and the file system's root, named
// with backslashes as the kernel layer takes them ("\\home\\ann", "\\").
struct Place {
    std::string path;
    std::string label;
};
std::vector<Place> OtherPlaces() {
    std::vector<Place> places;
    // HOME is used if it is an absolute path to an existing folder. A home folder that is the root
    // itself is left out, because the root is added below in any case.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        const std::string path = Canonical(win32::Utf8ToGbk(home));
        if (path != "\\" && IsFolder(path)) {
            places.push_back({path, T(BuiltIn::HomeFolder)});
        }
    }
    // The root has to come after the home folder: FillPlaces takes the first place that holds the
    // current folder, and the root holds the home folder too.
    places.push_back({"\\", T(BuiltIn::FileSystem)});
    return places;
}

// True when `folder` is `place` or inside it.
bool IsUnder(const std::string& folder, const std::string& place) {
    // The test for a separator after the prefix keeps "\home\anna" from counting as inside
    // "\home\ann". place must not be empty, as its last character is read.
    return folder.compare(0, place.size(), place) == 0 &&
           (folder.size() == place.size() || place.back() == '\\' || folder[place.size()] == '\\');
}

// Folder, document and drive pictures for the list.
HIMAGELIST MakeImages() {
    // Draws a strip of three 16-pixel pictures: 0 is the folder, 1 the document, 2 the drive. List
    // and the folder tree use these numbers. The caller owns the returned image list and has to
    // destroy it.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP strip = CreateCompatibleBitmap(screen, 48, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, 48, 16};
    // Magenta marks the transparent parts for ImageList_AddMasked below, so no picture may use
    // that colour.
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, key);
    DeleteObject(key);
    auto box = [&](int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, 1, edge);
        HGDIOBJ ob = SelectObject(dc, brush);
        HGDIOBJ op = SelectObject(dc, pen);
        Rectangle(dc, l, t, r, b);
        // The old brush and pen go back into the DC first, because GDI objects cannot be deleted
        // while selected.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
        DeleteObject(pen);
    };
    box(1, 3, 8, 6, RGB(230, 180, 60), RGB(150, 110, 30)); // folder
    box(1, 5, 15, 14, RGB(245, 205, 90), RGB(150, 110, 30));
    box(19, 1, 29, 15, RGB(255, 255, 255), RGB(100, 100, 100)); // document
    box(21, 4, 27, 5, RGB(120, 120, 120), RGB(120, 120, 120));
    box(21, 7, 27, 8, RGB(120, 120, 120), RGB(120, 120, 120));
    box(21, 10, 26, 11, RGB(120, 120, 120), RGB(120, 120, 120));
    box(33, 4, 47, 12, RGB(170, 170, 180), RGB(80, 80, 90)); // drive
    box(35, 9, 39, 10, RGB(60, 200, 80), RGB(60, 200, 80));
    SelectObject(dc, old);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    // The image list keeps its own copy of the pictures, so the strip is no longer needed.
    DeleteObject(strip);
    return list;
}

std::string SizeText(ULONGLONG bytes) {
    char text[32];
    // Rounds up to whole kilobytes: 1 byte and 1024 bytes both show as 1 KB, 1025 bytes as 2 KB,
    // and an empty file as 0 KB.
    const ULONGLONG kb = (bytes + 1023) / 1024;
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(kb));
    return text;
}

std::string TimeText(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME t;
    // A zero time means that none is known, as for the places listed at the computer level, and
    // shows as blank instead of a date in 1601.
    if ((utc.dwLowDateTime == 0 && utc.dwHighDateTime == 0) || !FileTimeToLocalFileTime(&utc, &local) ||
        !FileTimeToSystemTime(&local, &t)) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute);
    return text;
}

// The look-in drop-down: the computer, its drives (with their labels), the home folder and the file
// system and, under the place of the current folder, the folders down to it; the current folder is
// the one chosen.
void FillPlaces(HWND dialog, FileDialog* d) {
    HWND combo = GetDlgItem(dialog, IDC_FILE_LOOKIN);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    d->places.clear();
    auto add = [&](const std::string& path, const std::string& text) {
        // The path list and the drop-down grow together, so an index chosen in the box leads
        // straight to its path in places.
        d->places.push_back(path);
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    };
    add("", T(BuiltIn::MyComputer));
    int current = 0;
    // The place itself and the folders from it down to the current one, indented by depth.
    auto addPlace = [&](const std::string& place, const std::string& label, bool holdsCurrent) {
        add(place, "  " + label);
        if (!holdsCurrent) {
            return;
        }
        current = int(d->places.size()) - 1;
        std::string indent = "    ";
        // The start lies just past the place's separator, which a root already includes. For
        // "C:\a\b" under "C:\", at starts at 3 and adds "C:\a" shown as "a", then "C:\a\b" shown
        // as "b", one step further in. If the place is the current folder itself, the loop does
        // not run.
        for (size_t at = place.back() == '\\' ? place.size() : place.size() + 1; at < d->folder.size();) {
            size_t next = NextSeparator(d->folder, at);
            next = next == std::string::npos ? d->folder.size() : next;
            indent += "  ";
            add(d->folder.substr(0, next), indent + d->folder.substr(at, next - at));
            // The last folder added is the current one, so this index ends up on it.
            current = int(d->places.size()) - 1;
            at = next + 1;
        }
    };
    for (const auto& drive : win32::DriveTable()) {
        const std::string root = std::string(1, drive.letter) + ":\\";
        // Three characters are compared without case, the length of a drive root. An empty folder
        // matches no drive, so the selection stays at 0, the computer.
        addPlace(root,
                 drive.label.empty() ? std::string(1, drive.letter) + ":"
                                     : drive.label + " (" + drive.letter + ":)",
                 strncasecmp(d->folder.c_str(), root.c_str(), 3) == 0);
    }
    bool placed = false; // the home folder holds its folders, the file system the rest
    for (const Place& place : OtherPlaces()) {
        // Once the home folder has claimed the current folder, the root no longer does, so the
        // chain of folders appears just once.
        const bool holds = !placed && IsUnder(d->folder, place.path);
        placed = placed || holds;
        addPlace(place.path, place.label, holds);
    }
    SendMessage(combo, CB_SETCURSEL, WPARAM(current), 0);
}

// A new folder in the current one, under the first free "New Folder" name; its name is returned.
std::string MakeNewFolder(const std::string& folder) {
    const std::string base = T(BuiltIn::NewFolderName);
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        // A name that is taken or cannot be created leads to the next one: "name", "name (2)" and
        // so on up to 999. If none works, as in a folder without write access, the result is "".
        if (!Exists(Join(folder, name)) && CreateDirectory(Join(folder, name).c_str(), nullptr)) {
            return name;
        }
    }
    return "";
}

// The pictures of the up and new-folder tool buttons: a folder with an arrow, a folder with a star.
HBITMAP ToolPicture(bool up) {
    // The picture belongs to the caller; Run deletes both pictures when the dialog has closed.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    auto fill = [&](int l, int t, int r, int b, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    };
    fill(1, 4, 7, 6, RGB(150, 110, 30));
    fill(1, 6, 15, 15, RGB(150, 110, 30));
    fill(2, 7, 14, 14, RGB(245, 205, 90));
    if (up) {
        // A black arrow pointing up out of the folder.
        for (int i = 0; i < 4; ++i) {
            // The rows of the arrow head are 1, 3, 5 and 7 pixels wide, centred on column 9 where
            // the shaft stands.
            fill(9 - i, 1 + i, 10 + i, 2 + i, RGB(0, 0, 0));
        }
        fill(9, 4, 10, 11, RGB(0, 0, 0));
    } else {
        fill(11, 0, 12, 7, RGB(200, 150, 0));
        fill(8, 3, 15, 4, RGB(200, 150, 0));
        fill(9, 1, 14, 6, RGB(255, 230, 60));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return picture;
}

// Reads d->folder again, rebuilds entries and the rows from it, then refreshes the look-in box and
// the buttons. Callers change the folder or the pattern first and then call this.
void List(HWND dialog, FileDialog* d) {
    d->entries.clear();
    if (d->folder.empty()) {
        for (const auto& drive : win32::DriveTable()) {
            Entry e;
            e.path = std::string(1, drive.letter) + ":\\";
            e.name = drive.label.empty() ? std::string(1, drive.letter) + ":"
                                         : drive.label + " (" + drive.letter + ":)";
            // Drives count as folders as well, so that opening, sorting and selecting need no case
            // of their own for them.
            e.folder = e.drive = true;
            d->entries.push_back(e);
        }
        for (const Place& place : OtherPlaces()) {
            Entry e;
            e.path = place.path;
            e.name = place.label;
            e.folder = true;
            d->entries.push_back(e);
        }
    } else {
        const std::string patterns = CurrentPatterns(d);
        WIN32_FIND_DATA found;
        HANDLE find = FindFirstFile(Join(d->folder, "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
                    // In a do-while loop, continue goes to the condition, so the search still
                    // moves on to the next name.
                    continue;
                }
                Entry e;
                e.name = name;
                e.path = Join(d->folder, name);
                e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // The size comes in two 32-bit halves; the high one is widened before the shift,
                // or its bits would be lost.
                e.size = (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                e.modified = found.ftLastWriteTime;
                // The search asks for "*" and the patterns are applied here to files alone, so
                // folders stay visible and can be entered under whatever pattern is set.
                if (e.folder || MatchesAny(patterns, name)) {
                    d->entries.push_back(e);
                }
            } while (FindNextFile(find, &found));
            FindClose(find);
        }
        std::sort(d->entries.begin(), d->entries.end(), [](const Entry& a, const Entry& b) {
            // Folders come before files, and within each group names are ordered without regard to
            // case.
            if (a.folder != b.folder) {
                return a.folder;
            }
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
    }
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    // Rows are deleted and inserted below, and notices from that must not be taken for the user's
    // clicks.
    d->filling = true;
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    const std::string folderType = T(BuiltIn::Folder);
    const std::string driveType = T(BuiltIn::LocalDisk);
    for (size_t i = 0; i < d->entries.size(); ++i) {
        const Entry& e = d->entries[i];
        LVITEM item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // Rows go in with the same order and numbers as entries. Accept, the double click and the
        // selection notice use a row number as an index into entries, so the list view must not be
        // sorted on its own.
        item.iItem = int(i);
        item.pszText = const_cast<LPSTR>(e.name.c_str());
        item.iImage = e.drive ? 2 : e.folder ? 0 : 1;
        item.lParam = LPARAM(i);
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        std::string size = e.folder ? "" : SizeText(e.size);
        std::string type = e.drive ? driveType : e.folder ? folderType : "";
        if (!e.folder) {
            // The text after the last dot names the type: "a.tar.gz" is shown as a "gz" file, and
            // a name without a dot gets the general word for a file.
            const size_t dot = e.name.rfind('.');
            type = dot == std::string::npos ? T(BuiltIn::File)
                                            : Format(BuiltIn::FileOfType, e.name.substr(dot + 1));
        }
        LVITEM sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPSTR>(size.c_str());
        SendMessage(list, LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&sub));
        sub.iSubItem = 2;
        sub.pszText = const_cast<LPSTR>(type.c_str());
        SendMessage(list, LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&sub));
        const std::string modified = e.drive ? std::string() : TimeText(e.modified);
        sub.iSubItem = 3;
        sub.pszText = const_cast<LPSTR>(modified.c_str());
        SendMessage(list, LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&sub));
    }
    d->filling = false;
    FillPlaces(dialog, d);
    // The computer has nothing above it and cannot hold a new folder, so both buttons are off
    // there.
    EnableWindow(GetDlgItem(dialog, IDC_FILE_UP), !d->folder.empty());
    EnableWindow(GetDlgItem(dialog, IDC_FILE_NEWFOLDER), !d->folder.empty());
}

void Navigate(HWND dialog, FileDialog* d, const std::string& folder) {
    // The argument may refer to a string inside d->entries or d->places, which List clears. It is
    // therefore turned into d->folder before List runs, and must not be used afterwards.
    d->folder = Canonical(folder);
    List(dialog, d);
}

// The place chosen in the look-in box, unless it is the folder listed already.
void GoToChosenPlace(HWND dialog, FileDialog* d) {
    const int i = int(SendDlgItemMessage(dialog, IDC_FILE_LOOKIN, CB_GETCURSEL, 0, 0));
    // Comparing with the current folder means that a second notice for the same choice does not
    // read the folder again.
    if (i >= 0 && i < int(d->places.size()) && d->places[size_t(i)] != d->folder) {
        Navigate(dialog, d, d->places[size_t(i)]);
    }
}

int Selected(HWND dialog) {
    // Starts before the first row (-1) and returns -1 when nothing is selected, which callers must
    // test for.
    return int(SendDlgItemMessage(dialog, IDC_FILE_LIST, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void Warn(HWND dialog, const std::string& text) {
    char caption[256];
    GetWindowText(dialog, caption, sizeof caption);
    MessageBox(dialog, text.c_str(), caption, MB_OK | MB_ICONWARNING);
}

// The result into the caller's structure; false when its buffer is too small.
bool Store(FileDialog* d, const std::string& path) {
    OPENFILENAME* o = d->ofn;
    // The buffer must hold the path and its terminating zero.
    if (o->lpstrFile == nullptr || path.size() + 1 > o->nMaxFile) {
        t_error = FNERR_BUFFERTOOSMALL;
        if (o->lpstrFile != nullptr && o->nMaxFile >= 2) {
            // When the buffer is too small, its first two bytes receive the size needed, as
            // callers of the Windows dialogs expect, limited to 65535 because it is a WORD.
            const WORD need = WORD(std::min<size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(o->lpstrFile, &need, sizeof need);
        }
        return false;
    }
    std::memcpy(o->lpstrFile, path.c_str(), path.size() + 1);
    const size_t slash = LastSeparator(path);
    // Offsets count from the start of the path: in "C:\a\b.txt" the last separator is at 4, so the
    // name starts at 5, and the dot at 6 puts the extension at 7.
    o->nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = path.rfind('.');
    // A dot to the left of the name belongs to a folder and is ignored; the extension offset is
    // then 0, as it is for a name without a dot.
    o->nFileExtension = WORD(dot != std::string::npos && dot >= o->nFileOffset ? dot + 1 : 0);
    if (o->lpstrFileTitle != nullptr && o->nMaxFileTitle > 0) {
        const std::string title = path.substr(o->nFileOffset);
        // Unlike the full path, a title that is too long is cut to fit and does not make the call
        // fail.
        const size_t n = std::min<size_t>(title.size(), o->nMaxFileTitle - 1);
        std::memcpy(o->lpstrFileTitle, title.data(), n);
        o->lpstrFileTitle[n] = 0;
    }
    o->nFilterIndex = DWORD(d->filter + 1);
    return true;
}

void EnterSelected(HWND dialog, FileDialog* d, int index) {
    // Files and indexes outside the list are ignored, so -1 for no selection can be passed in.
    if (index >= 0 && index < int(d->entries.size()) && d->entries[size_t(index)].folder) {
        // The name field keeps what it holds (the suggested name of a save among others).
        Navigate(dialog, d, d->entries[size_t(index)].path);
    }
}

LPOFNHOOKPROC HookOf(const FileDialog* d) {
    // Null without the OFN_ENABLEHOOK flag, even if a hook address is set, and null for the folder
    // browser, which has no ofn.
    return d->ofn != nullptr && (d->ofn->Flags & OFN_ENABLEHOOK) ? d->ofn->lpfnHook : nullptr;
}

// The hook's last word on the chosen file: it is stored in the caller's structure first, so that
// the hook can read it; a hook that refuses keeps the dialog open.
bool HookAccepts(HWND dialog, FileDialog* d) {
    LPOFNHOOKPROC hook = HookOf(d);
    // When the path does not fit, the hook is not asked and the dialog may close. FileDialogFor
    // then calls Store again, which fails in the same way and reports the error to the caller.
    if (hook == nullptr || !Store(d, d->chosen)) {
        return true;
    }
    OFNOTIFY notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = CDN_FILEOK;
    notify.lpOFN = d->ofn;
    notify.pszFile = d->ofn->lpstrFile;
    // Cleared first so that a value left by an earlier message is not read as a refusal.
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
    const UINT_PTR handled = hook(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    // Refusing takes both a non-zero return value and a non-zero message result; one alone accepts
    // the file.
    const bool refused = handled != 0 && GetWindowLongPtr(dialog, DWLP_MSGRESULT) != 0;
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
    return !refused;
}

// OK, Enter or a double click on a file: enter a folder, take a pattern, or check and take the file.
void Accept(HWND dialog, FileDialog* d) {
    const int selected = Selected(dialog);
    char typed[MAX_PATH];
    GetDlgItemText(dialog, IDC_FILE_NAME, typed, sizeof typed);
    std::string name = typed;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    // With the focus in the list, or with no name typed, a selected folder is opened. A selected
    // file goes on to the name field, which the selection notice has already filled.
    if (name.empty() || GetFocus() == GetDlgItem(dialog, IDC_FILE_LIST)) {
        if (selected >= 0 && d->entries[size_t(selected)].folder) {
            EnterSelected(dialog, d, selected);
            return;
        }
        if (name.empty()) {
            return;
        }
    }
    if (HasWildcard(name)) {
        // The typed pattern replaces the selected type's until another type is chosen, and the
        // dialog stays open.
        d->typedPattern = name;
        List(dialog, d);
        return;
    }
    // At the computer level there is no folder that a plain name could be joined to.
    if (!IsAbsolute(name) && d->folder.empty()) {
        Warn(dialog, name + T(BuiltIn::NoSuchDrive));
        return;
    }
    std::string path = IsAbsolute(name) ? name : Join(d->folder, name);
    if (IsFolder(path)) {
        // The folder typed is entered; a save offers its suggested name again.
        SetDlgItemText(dialog, IDC_FILE_NAME, d->mode == Mode::Save ? d->initialName.c_str() : "");
        // A typed "D:" gets its backslash here.
        Navigate(dialog, d, path.size() == 2 ? path + "\\" : path);
        return;
    }
    const OPENFILENAME* o = d->ofn;
    const size_t slash = LastSeparator(path);
    const std::string title = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The extension is added when the name has no dot and no such file exists. An existing
    // "README" is thus taken as typed, while "report" with the type "*.txt" becomes "report.txt".
    if (title.find('.') == std::string::npos && !Exists(path)) {
        const std::string extension = ExtensionToAdd(d);
        if (!extension.empty())
            path += "." + extension;
    }
    // Taken after the extension was added, so the checks below look at the final file name.
    const std::string parent = ParentOf(path);
    const bool exists = Exists(path);
    if (d->mode == Mode::Open && (o->Flags & OFN_FILEMUSTEXIST) && !exists) {
        Warn(dialog, path + T(BuiltIn::FileNotFound));
        return;
    }
    // Saving needs an existing folder even when the caller set neither flag; opening checks it
    // just when asked to.
    if ((o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST) || d->mode == Mode::Save) && !IsFolder(parent)) {
        Warn(dialog, path + T(BuiltIn::PathNotFound));
        return;
    }
    if (d->mode == Mode::Save && exists && (o->Flags & OFN_OVERWRITEPROMPT)) {
        // No is the default button, so pressing Enter by habit does not overwrite the file.
        if (MessageBox(dialog, (path + T(BuiltIn::AlreadyExists)).c_str(), T(BuiltIn::ConfirmSaveAs).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            return;
        }
    }
    // Must be set before the hook is asked, because HookAccepts passes on this path.
    d->chosen = path;
    if (!HookAccepts(dialog, d)) {
        return;
    }
    EndDialog(dialog, IDOK);
}

void InitList(HWND dialog, FileDialog* d) {
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    d->images = MakeImages();
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(d->images));
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client;
    GetClientRect(list, &client);
    const std::string names[] = {T(BuiltIn::ColumnName), T(BuiltIn::ColumnSize), T(BuiltIn::ColumnType),
                                 T(BuiltIn::ColumnModified)};
    // The other three columns take 282 pixels, so the name column gets the list's width less 300
    // and leaves 18 free.
    const int widths[] = {client.right - 300, 70, 100, 112};
    for (int c = 0; c < 4; ++c) {
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        col.pszText = const_cast<LPSTR>(names[c].c_str());
        col.cx = widths[c];
        col.iSubItem = c;
        SendMessage(list, LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&col));
    }
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it. Messages can arrive before that, which is why the
    // later cases test d.
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FileDialog*>(lParam);
        // Stored before the controls are filled, because filling them sends notices back to this
        // procedure.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        InitList(dialog, d);
        d->upPicture = ToolPicture(true);
        d->newFolderPicture = ToolPicture(false);
        SendDlgItemMessage(dialog, IDC_FILE_UP, BM_SETIMAGE, IMAGE_BITMAP,
                           reinterpret_cast<LPARAM>(d->upPicture));
        SendDlgItemMessage(dialog, IDC_FILE_NEWFOLDER, BM_SETIMAGE, IMAGE_BITMAP,
                           reinterpret_cast<LPARAM>(d->newFolderPicture));
        HWND types = GetDlgItem(dialog, IDC_FILE_TYPE);
        for (const Filter& f : d->filters) {
            SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
        }
        SendMessage(types, CB_SETCURSEL, WPARAM(d->filter), 0);
        // Runs after the type was selected and also brings the caller's starting folder into the
        // dialog's own spelling.
        Navigate(dialog, d, d->folder);
        HWND edit = GetDlgItem(dialog, IDC_FILE_NAME);
        SetWindowText(edit, d->initialName.c_str());
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
        // The hook runs last, so it finds the controls filled and can still change them.
        if (LPOFNHOOKPROC hook = HookOf(d)) {
            hook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(d->ofn));
        }
        // FALSE tells the dialog manager to leave the focus on the name field, where it was just
        // put.
        return FALSE;
    }
    case WM_COMMAND:
        if (d == nullptr) {
            return FALSE;
        }
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept(dialog, d);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_FILE_UP:
            Navigate(dialog, d, ParentOf(d->folder));
            return TRUE;
        case IDC_FILE_NEWFOLDER:
            if (!d->folder.empty()) {
                const std::string made = MakeNewFolder(d->folder);
                List(dialog, d);
                for (size_t i = 0; i < d->entries.size(); ++i) {
                    // Selects the new folder's row in the fresh list. If nothing could be made,
                    // the name is "" and no row matches.
                    if (d->entries[i].name == made) {
                        LVITEM item{};
                        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
                        SendDlgItemMessage(dialog, IDC_FILE_LIST, LVM_SETITEMSTATE, i,
                                           reinterpret_cast<LPARAM>(&item));
                    }
                }
            }
            return TRUE;
        case IDC_FILE_LOOKIN:
            // While the drop-down is open its highlight only moves; the place is taken when it
            // closes, and a drop-down left with Esc or a click elsewhere keeps the folder.
            if ((HIWORD(wParam) == CBN_SELCHANGE &&
                 !SendDlgItemMessage(dialog, IDC_FILE_LOOKIN, CB_GETDROPPEDSTATE, 0, 0)) ||
                HIWORD(wParam) == CBN_CLOSEUP) {
                GoToChosenPlace(dialog, d);
            }
            return TRUE;
        case IDC_FILE_TYPE:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                d->filter = int(SendDlgItemMessage(dialog, IDC_FILE_TYPE, CB_GETCURSEL, 0, 0));
                // Choosing a type drops a typed pattern, which would otherwise go on hiding the
                // type.
                d->typedPattern.clear();
                List(dialog, d);
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (d == nullptr || h->idFrom != IDC_FILE_LIST) {
            return FALSE;
        }
        // Ignored while List fills the rows, as that is not the user's choice.
        if (h->code == LVN_ITEMCHANGED && !d->filling) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Reacts when a row becomes selected, not to other state changes such as the focus
            // moving.
            if ((nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED) && nm->iItem >= 0 &&
                nm->iItem < int(d->entries.size())) {
                const Entry& e = d->entries[size_t(nm->iItem)];
                // Selecting a folder leaves the typed or suggested name in place.
                if (!e.folder) {
                    SetDlgItemText(dialog, IDC_FILE_NAME, e.name.c_str());
                }
            }
        } else if (h->code == NM_DBLCLK) {
            const int index = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            if (index >= 0 && index < int(d->entries.size())) {
                if (d->entries[size_t(index)].folder) {
                    EnterSelected(dialog, d, index);
                } else {
                    SetDlgItemText(dialog, IDC_FILE_NAME, d->entries[size_t(index)].name.c_str());
                    // Accept checks whether the list has the focus, so it is moved to the name
                    // field to have the name just set there used.
                    SetFocus(GetDlgItem(dialog, IDC_FILE_NAME));
                    Accept(dialog, d);
                }
            }
        } else if (h->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_BACK) {
            // Backspace goes up one level; at the computer the parent is again "", so the same
            // list is shown.
            Navigate(dialog, d, ParentOf(d->folder));
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- the folder browser: a tree of the computer's drives and their folders ----

bool HasSubfolders(const std::string& folder) {
    // Stops at the first visible subfolder, since the answer just decides whether a tree item gets
    // an expand button. Hidden folders do not count, in line with FillFolderItem, which leaves
    // them out.
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(Join(folder, "*").c_str(), &found);
    bool any = false;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            any = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." &&
                  !(found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
        } while (!any && FindNextFile(find, &found));
        FindClose(find);
    }
    return any;
}

HTREEITEM AddFolderItem(HWND tree, FileDialog* d, HTREEITEM parent, const std::string& path,
                        const std::string& text, int image, bool children) {
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPSTR>(text.c_str());
    // The item's number is the position its path takes in the push_back below, so the size must be
    // read first. Paths are just appended while the dialog runs, which keeps earlier numbers
    // valid.
    insert.item.lParam = LPARAM(d->treePaths.size());
    insert.item.cChildren = children ? 1 : 0;
    insert.item.iImage = insert.item.iSelectedImage = image;
    d->treePaths.push_back(path);
    return reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

std::string TreePath(FileDialog* d, HWND tree, HTREEITEM item) {
    TVITEM get{};
    get.mask = TVIF_PARAM;
    get.hItem = item;
    // Returns "" for no item and for a failed lookup, and also for the computer, whose stored path
    // is empty. Callers treat these alike as no folder.
    if (item == nullptr || !SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)) ||
        get.lParam < 0 || size_t(get.lParam) >= d->treePaths.size()) {
        return "";
    }
    return d->treePaths[size_t(get.lParam)];
}

// Fills a folder's item with its subfolders the first time it opens.
void FillFolderItem(HWND tree, FileDialog* d, HTREEITEM item) {
    // An item that has children was filled before, and filling it again would double them. One
    // that stayed empty is read again the next time.
    if (SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0) {
        return;
    }
    const std::string folder = TreePath(d, tree, item);
    // The computer has no path to search; its drives and places were added when the dialog opened.
    if (folder.empty()) {
        return;
    }
    const bool files = (d->browse->ulFlags & BIF_BROWSEINCLUDEFILES) != 0;
    // The names are collected first so that they can be sorted before going into the tree, where
    // items are appended in order.
    std::vector<std::pair<std::string, bool>> found; // name, is a folder
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(Join(folder, "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (name != "." && name != ".." && !(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) &&
                (isFolder || files)) {
                found.emplace_back(name, isFolder);
            }
        } while (FindNextFile(find, &data));
        FindClose(find);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second : strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (const auto& [name, isFolder] : found) {
        const std::string path = Join(folder, name);
        // Looks one level further down for each folder, so the item has its expand button before
        // its own contents are read.
        AddFolderItem(tree, d, item, path, name, isFolder ? 0 : 1, isFolder && HasSubfolders(path));
    }
}

// Opens the tree down to a folder and selects it.
void SelectFolder(HWND tree, FileDialog* d, const std::string& folder) {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // Goes down one level per round until the folder is reached or no child contains it. In the
    // second case the deepest matching item is selected, so a missing folder still opens its
    // nearest parent.
    for (bool descended = true; descended && item != nullptr;) {
        descended = false;
        // Expanding sends TVN_ITEMEXPANDING, and FolderDialogProc answers by filling the item, so
        // the children exist when the loop below asks for them.
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        for (auto child = reinterpret_cast<HTREEITEM>(
                 SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
             child != nullptr; child = reinterpret_cast<HTREEITEM>(SendMessage(
                                   tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
            const std::string path = TreePath(d, tree, child);
            // The prefix has to end at a separator: "C:\ab" is not inside "C:\a". The first match
            // wins, so a folder under the home folder is found there and not below the root, which
            // was added later.
            const bool inside =
                strncasecmp(folder.c_str(), path.c_str(), path.size()) == 0 &&
                (folder.size() == path.size() || path.back() == '\\' || folder[path.size()] == '\\');
            if (inside) {
                item = child;
                // Equal lengths mean that this child is the folder looked for, and the search
                // ends.
                descended = folder.size() > path.size();
                break;
            }
        }
    }
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

INT_PTR CALLBACK FolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtr(dialog, DWLP_USER));
    HWND tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<FileDialog*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        d->images = MakeImages();
        SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(d->images));
        // Added with an empty path, which is how OK recognises that the computer itself was
        // chosen.
        HTREEITEM computer = AddFolderItem(tree, d, TVI_ROOT, "", T(BuiltIn::MyComputer), 2, false);
        for (const auto& drive : win32::DriveTable()) {
            const std::string root = std::string(1, drive.letter) + ":\\";
            AddFolderItem(tree, d, computer, root,
                          drive.label.empty() ? std::string(1, drive.letter) + ":"
                                              : drive.label + " (" + drive.letter + ":)",
                          2, HasSubfolders(root));
        }
        for (const Place& place : OtherPlaces()) {
            AddFolderItem(tree, d, computer, place.path, place.label, 0, HasSubfolders(place.path));
        }
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(computer));
        if (!d->folder.empty()) {
            SelectFolder(tree, d, d->folder);
        }
        // Called when the tree is complete, so the callback can already send BFFM_SETSELECTION
        // from here.
        if (d->browse->lpfn != nullptr) {
            d->browse->lpfn(dialog, BFFM_INITIALIZED, 0, d->browse->lParam);
        }
        SetFocus(tree);
        return FALSE;
    }
    case WM_COMMAND:
        if (d == nullptr) {
            return FALSE;
        }
        if (LOWORD(wParam) == IDOK) {
            const std::string path = TreePath(
                d, tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
            // With the computer or nothing selected there is no path to return, so the dialog
            // beeps and stays open.
            if (path.empty()) {
                MessageBeep(MB_OK); // the computer itself is no folder
                return TRUE;
            }
            d->chosen = path;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (d == nullptr || h->idFrom != IDC_FOLDER_TREE) {
            return FALSE;
        }
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        // This notice arrives before the item opens, which leaves time to add its children.
        if (h->code == TVN_ITEMEXPANDING && nm->action == TVE_EXPAND) {
            FillFolderItem(tree, d, nm->itemNew.hItem);
        } else if (h->code == TVN_SELCHANGED && d->browse->lpfn != nullptr) {
            // The item list is on the stack and ends with this block, so the callback must neither
            // keep it nor free it.
            ITEMIDLIST item{TreePath(d, tree, nm->itemNew.hItem)};
            d->browse->lpfn(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item), d->browse->lParam);
        }
        return TRUE;
    }
    case BFFM_SETSELECTION:
        // A non-zero wParam says that lParam is a path string; it is followed if it names an
        // existing folder.
        if (d != nullptr && wParam && lParam != 0 && IsFolder(reinterpret_cast<LPCSTR>(lParam))) {
            SelectFolder(tree, d, reinterpret_cast<LPCSTR>(lParam));
        }
        return TRUE;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// The folder browser: its prompt above the tree, OK and Cancel below.
bool RunFolderBrowser(FileDialog& d, HWND owner, const std::string& prompt) {
    // The item templates keep plain pointers into these strings, so the strings need names and
    // must live until the dialog has closed.
    const std::string ok = T(BuiltIn::Ok);
    const std::string cancel = T(BuiltIn::Cancel);
    std::vector<DIALOGITEMTEMPLATE> items = {
        {WC_STATIC, prompt.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 6, 196, 20, 0xFFFF},
        {WC_TREEVIEW, "",
         TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP |
             WS_VISIBLE,
         0, 7, 28, 196, 130, IDC_FOLDER_TREE},
        {WC_BUTTON, ok.c_str(), BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 98, 164, 50, 14, IDOK},
        {WC_BUTTON, cancel.c_str(), BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 153, 164, 50, 14, IDCANCEL},
    };
    const INT_PTR result = gui::RunCommonDialog(owner, T(BuiltIn::BrowseForFolder), 210, 185, items,
                                                FolderDialogProc, reinterpret_cast<LPARAM>(&d));
    // Destroyed after the dialog has ended, when the tree no longer draws with it. It is null if
    // WM_INITDIALOG was never reached.
    if (d.images != nullptr) {
        ImageList_Destroy(d.images);
    }
    // -1 means that the dialog could not be run. Cancel returns another value and so leaves the
    // error at 0.
    if (result == -1) {
        t_error = CDERR_INITIALIZATION;
    }
    return result == IDOK;
}

// Runs the dialog; the template is laid out in dialog units.
bool Run(FileDialog& d, HWND owner, const std::string& caption, const std::string& okText) {
    // As in RunFolderBrowser, these strings must outlive the dialog because the templates point
    // into them.
    const std::string lookIn = T(BuiltIn::LookIn);
    const std::string up = T(BuiltIn::Up);
    const std::string newFolder = T(BuiltIn::NewFolder);
    const std::string nameLabel = T(BuiltIn::FileName);
    const std::string typeLabel = T(BuiltIn::FilesOfType);
    const std::string cancel = T(BuiltIn::Cancel);
    std::vector<DIALOGITEMTEMPLATE> items = {
        {WC_STATIC, lookIn.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 9, 52, 10, 0xFFFF},
        {WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 60, 7, 170, 120,
         IDC_FILE_LOOKIN},
        {WC_BUTTON, up.c_str(), BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP | WS_VISIBLE, 0, 236, 6, 16, 14,
         IDC_FILE_UP},
        {WC_BUTTON, newFolder.c_str(), BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP | WS_VISIBLE, 0, 256, 6, 16, 14,
         IDC_FILE_NEWFOLDER},
        {WC_LISTVIEW, "",
         LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 24, 266,
         114, IDC_FILE_LIST},
    };
    items.push_back({WC_STATIC, nameLabel.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 148, 62, 10, 0xFFFF});
    items.push_back({WC_EDIT, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 70, 146, 144, 13,
                     IDC_FILE_NAME});
    items.push_back({WC_STATIC, typeLabel.c_str(), SS_LEFT | WS_VISIBLE, 0, 7, 166, 62, 10, 0xFFFF});
    items.push_back({WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 70, 164,
                     144, 80, IDC_FILE_TYPE});
    items.push_back(
        {WC_BUTTON, okText.c_str(), BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 222, 145, 51, 14, IDOK});
    items.push_back(
        {WC_BUTTON, cancel.c_str(), BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 222, 163, 51, 14, IDCANCEL});
    const INT_PTR result =
        gui::RunCommonDialog(owner, caption, 280, 184, items, FileDialogProc, reinterpret_cast<LPARAM>(&d));
    // The images and the two button pictures were made in WM_INITDIALOG and belong to d, so they
    // are released here, when the controls that used them are gone.
    if (d.images != nullptr) {
        ImageList_Destroy(d.images);
    }
    DeleteObject(d.upPicture);
    DeleteObject(d.newFolderPicture);
    if (result == -1) {
        t_error = CDERR_INITIALIZATION;
    }
    return result == IDOK;
}

BOOL FileDialogFor(LPOPENFILENAME ofn, Mode mode) {
    t_error = 0;
    // The size must be checked before other fields are read, since a smaller structure may not
    // contain them.
    if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAME)) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    FileDialog d;
    d.mode = mode;
    d.ofn = ofn;
    // The filter is a run of zero-terminated strings in pairs, description then patterns, closed
    // by an empty string. "Text\0*.txt\0All\0*.*\0\0" gives two filters.
    for (const char* p = ofn->lpstrFilter; p != nullptr && *p != 0;) {
        Filter f;
        f.description = p;
        p += f.description.size() + 1;
        f.patterns = p;
        // If the pattern string is empty, p stays on its zero and the loop ends, so a list that
        // stops after a description is not read past its end.
        p += f.patterns.size() + (*p != 0 ? 1 : 0);
        d.filters.push_back(f);
    }
    // Turns the caller's 1-based index into a 0-based one: 0 and 1 both select the first type, and
    // a number too large selects the last. An empty list is handled apart because clamp needs an
    // upper limit not below the lower one.
    d.filter = d.filters.empty() ? 0 : std::clamp(int(ofn->nFilterIndex) - 1, 0, int(d.filters.size()) - 1);
    // The starting folder: the initial folder, else the folder of the initial file name, else the
    // current folder.
    std::string initialName = ofn->lpstrFile != nullptr ? ofn->lpstrFile : "";
    // A starting folder that does not exist is passed over. If the current folder is on no drive
    // either, the result is "" and the dialog opens at the computer.
    if (ofn->lpstrInitialDir != nullptr && IsFolder(ofn->lpstrInitialDir)) {
        d.folder = ofn->lpstrInitialDir;
    } else if (IsAbsolute(initialName) && IsFolder(ParentOf(initialName))) {
        d.folder = ParentOf(initialName);
    } else {
        d.folder = CurrentFolder();
    }
    if (IsAbsolute(initialName)) {
        const size_t slash = LastSeparator(initialName);
        // The folder part has been used for d.folder above, so the name field shows just the file
        // name.
        initialName = slash == std::string::npos ? initialName : initialName.substr(slash + 1);
    }
    // A caller may pass "*.avi" as the file name; it then filters the list as if the user had
    // typed it.
    if (HasWildcard(initialName)) {
        d.typedPattern = initialName;
    }
    const bool open = mode == Mode::Open;
    const std::string caption = ofn->lpstrTitle != nullptr
                                    ? ofn->lpstrTitle
                                    : T(open ? BuiltIn::OpenCaption : BuiltIn::SaveAsCaption);
    d.initialName = initialName;
    const bool ok = Run(d, ofn->hwndOwner, caption, T(open ? BuiltIn::OpenButton : BuiltIn::SaveButton));
    // FALSE therefore also covers a chosen path that does not fit the caller's buffer;
    // CommDlgExtendedError tells this apart from Cancel.
    return ok && Store(&d, d.chosen) ? TRUE : FALSE;
}

} // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
    return FileDialogFor(ofn, Mode::Open);
}
BOOL GetSaveFileName(LPOPENFILENAME ofn) {
    return FileDialogFor(ofn, Mode::Save);
}
DWORD CommDlgExtendedError() {
    return t_error;
}

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
    t_error = 0;
    if (info == nullptr) {
        return nullptr;
    }
    FileDialog d;
    d.mode = Mode::Folder;
    d.browse = info;
    // The path in pidlRoot is the folder the tree opens down to and selects at the start.
    d.folder = info->pidlRoot != nullptr ? info->pidlRoot->path : "";
    const std::string prompt = info->lpszTitle != nullptr ? info->lpszTitle : "";
    if (!RunFolderBrowser(d, info->hwndOwner, prompt)) {
        return nullptr;
    }
    if (info->pszDisplayName != nullptr) {
        const size_t slash = LastSeparator(d.chosen);
        // A drive root is shown without its backslash, "C:\" as "C:", and other folders by their
        // last part. For "\", the two-character cut leaves the text as it is.
        std::string name = IsRoot(d.chosen) ? d.chosen.substr(0, 2) : d.chosen.substr(slash + 1);
        // The caller's buffer has no size field and is taken to hold MAX_PATH bytes, so longer
        // names are cut to leave room for the zero.
        name = name.substr(0, MAX_PATH - 1);
        std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    // The caller owns the result and has to release it with ILFree.
    return new ITEMIDLIST{d.chosen};
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) {
    // The path and its zero must fit in MAX_PATH bytes. On failure the buffer, if there is one, is
    // set to an empty string so that no old text is mistaken for a result.
    if (list == nullptr || path == nullptr || list->path.size() >= MAX_PATH) {
        if (path != nullptr) {
            path[0] = 0;
        }
        return FALSE;
    }
    std::memcpy(path, list->path.c_str(), list->path.size() + 1);
    return TRUE;
}

LPITEMIDLIST ILCreateFromPath(LPCSTR path) {
    // Null or empty input gives null. The path is copied as it stands, without checking that it
    // exists, and the result is released with ILFree.
    return path == nullptr || path[0] == 0 ? nullptr : new ITEMIDLIST{path};
}

void ILFree(LPITEMIDLIST list) {
    // Takes lists made with new by the functions above; null is allowed, since delete ignores it.
    delete list;
}
