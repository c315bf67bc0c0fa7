/*
 * Finds the program's folder and maps Windows paths to native ones. TAVO_HOME overrides the folder
 * and is read on each call, while the executable's own folder is looked up once. NativePath
 * resolves drive letters through FindDrive; a drive it cannot map gives an empty string, which
 * callers have to test.
 */
#include "platform/win32/paths.h"
#include "platform/win32/codepage.h"
#include "platform/win32/drives.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace win32 {

std::string ProgramFolder() {
    if (const char* home = std::getenv("TAVO_HOME"); home != nullptr && *home != '\0') {
        std::string folder = home;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    // The program's own file does not move while it runs: read once (every file opened asks).
    static const std::string folder = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string(".") : exe.parent_path().string();
    }();
    return folder;
}

std::string NativePath(LPCSTR windowsPath) {
    if (windowsPath == nullptr) {
        return {};
    }
    // Converted before the loop: the second byte of a GBK character can be 0x5C, the backslash,
    // and replacing on the raw bytes would break such characters.
    std::string path = GbkToUtf8(windowsPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // "//./E:" names the raw volume of drive E: its block device or image file.
    if (path.size() >= 6 && path.compare(0, 4, "//./") == 0 &&
        std::isalpha(static_cast<unsigned char>(path[4])) && path[5] == ':' && path.size() == 6) {
        auto drive = FindDrive(path[4]);
        return drive ? drive->target : std::string();
    }
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        auto drive = FindDrive(path[0]);
        if (!drive || drive->kind != DriveEntry::Folder) {
            return {};
        }
        // With E: mapped to /mnt/usb, both E:\a and E:a give /mnt/usb/a, as no current folder per
        // drive is considered.
        std::string rest = path.substr(2);
        while (!rest.empty() && rest.front() == '/') {
            rest.erase(rest.begin());
        }
        std::string native = drive->target;
        if (!rest.empty()) {
            if (native.empty() || native.back() != '/') {
                native += '/';
            }
            native += rest;
        }
        return native;
    }
    return path;
}

} // namespace win32
