#include "win32/paths.h"
#include "win32/codepage.h"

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
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return ".";
    }
    return exe.parent_path().string();
}

std::string NativePath(LPCSTR windowsPath) {
    if (windowsPath == nullptr) {
        return {};
    }
    std::string path = GbkToUtf8(windowsPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

} // namespace win32
