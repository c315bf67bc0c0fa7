/*
 * Handles the picture files behind e-maps, which sit in an "Emap" folder under the program
 * directory. A map stores a path relative to that directory, and the same resolver turns it into a
 * full path before ownership is tested or the file is deleted. Deletion goes through the ownership
 * test first, which compares paths as the system resolves them. The picture check takes a full
 * path as given and answers with 0 or a message number. The name helpers work on text alone.
 */
#include "emap/emap_files.h"

#include "core/path_helpers.h"
#include "platform/gui/picture.h"
#include "platform/win32/win32.h"

#include <string_view>
#include <vector>

std::string EmapFolder() {
    char dir[MAX_PATH]{};
    GetProgramDir(dir);
    std::string folder = std::string(dir) + "Emap";
    if (!CreateDirIfMissing(folder.c_str()))
        return std::string();
    return folder + "\\";
}

std::string EmapStoredPath(const std::string& copyName) {
    return "Emap\\" + copyName;
}

// An empty path comes back empty, so it never turns into the program directory itself. A colon in
// second place counts as absolute, and so does a leading slash of either kind.
std::string EmapPicturePath(const std::string& stored) {
    const bool absolute = (stored.size() >= 2 && stored[1] == ':') ||
                          (!stored.empty() && (stored[0] == '\\' || stored[0] == '/'));
    if (stored.empty() || absolute)
        return stored;
    char dir[MAX_PATH]{};
    GetProgramDir(dir);
    return dir + stored;
}

// The name is cut at the first dot but the extension is taken after the last: "floor.1.jpg" with
// tick 77 gives "floor_77.jpg".
std::string EmapPictureName(const std::string& chosenPath, DWORD tick) {
    const size_t slash = chosenPath.find_last_of("\\/");
    const std::string file = slash == std::string::npos ? chosenPath : chosenPath.substr(slash + 1);
    const size_t firstDot = file.find('.');
    const size_t lastDot = file.rfind('.');
    char tickText[16];
    snprintf(tickText, sizeof tickText, "%d", static_cast<int>(tick));
    if (firstDot == std::string::npos)
        return file + "_" + tickText;
    return file.substr(0, firstDot) + "_" + tickText + "." + file.substr(lastDot + 1);
}

// Opening the file lets the system resolve links and ".." parts. Empty means that it could not be
// opened or that its path does not fit the buffer.
static std::string FinalPath(const std::string& path, bool folder) {
    // Windows opens a directory handle only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    char buffer[4096];
    const DWORD n = GetFinalPathNameByHandle(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    // For a buffer that is too small the call returns the size needed, so n must stay below the
    // buffer size.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool IsEmapOwnedFile(const std::string& path) {
    const std::string folder = EmapFolder();
    if (folder.empty() || path.empty())
        return false;
    const std::string root = FinalPath(folder.substr(0, folder.size() - 1), true);
    const std::string file = FinalPath(EmapPicturePath(path), false);
    // The file path must be longer than root plus a separator; this also keeps the index
    // root.size() in range.
    if (root.empty() || file.empty() || file.size() <= root.size() + 1)
        return false;
    // Without the separator test a sibling folder such as "EmapOld" would match the prefix "Emap".
    const char sep = file[root.size()];
    return file.compare(0, root.size(), root) == 0 && (sep == '/' || sep == '\\');
}

bool DeleteEmapPicture(const std::string& path) {
    if (!IsEmapOwnedFile(path)) {
        OutputDebugStringA(("QV-TRACE e-map picture outside the Emap folder kept: " + path).c_str());
        return false;
    }
    return DeleteFile(EmapPicturePath(path).c_str()) != FALSE;
}

UINT CheckEmapPicture(const std::string& path) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2324;
    LARGE_INTEGER size{};
    const BOOL sized = GetFileSizeEx(h, &size);
    // The size is tested before the buffer is allocated; a file of exactly kEmapMaxPictureBytes
    // still passes.
    if (!sized || size.QuadPart > kEmapMaxPictureBytes) {
        CloseHandle(h);
        return sized ? 2315 : 2324;
    }
    std::vector<unsigned char> data(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const BOOL ok = data.empty() || ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
    CloseHandle(h);
    if (!ok || read != data.size())
        return 2324;
    const gui::PictureFormat format = gui::SniffPicture(data.data(), data.size());
    if (format != gui::PictureFormat::Bmp && format != gui::PictureFormat::Jpeg &&
        format != gui::PictureFormat::Png)
        return 2324;
    gui::Picture picture;
    return gui::DecodePicture(data.data(), data.size(), &picture) ? 0 : 2324;
}

bool EmapNameHasIllegalChars(const std::string& name) {
    // GBK: the second byte of a double-byte character may be '\\' or '|'; it is not looked at.
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81) {
            // Together with the loop's own step this passes over both bytes of the character.
            ++i;
            continue;
        }
        if (std::string_view("\\*\":<>/?|%'").find(static_cast<char>(c)) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string EmapTrim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
