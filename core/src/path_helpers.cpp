/*
 * Keeps the path of the running program, derives its folder, creates folders, tests and deletes
 * files, and reads and writes an ini file through the Win32 profile calls. The program path is
 * shared by the whole process and guarded by a mutex; the folder queries take a copy of it and cut
 * that after the last backslash. The cutting and folder code knows only backslashes as separators.
 * An ini object keeps just a file name and a read size, so each call names the file anew.
 */
#include "core/path_helpers.h"

#include "platform/win32/win32.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_programPathLock;
std::string g_programPath;

} // namespace

// Null or empty text clears the path, which puts GetAppProgramPath back on its fallback.
void SetAppProgramPath(LPCSTR path) {
    std::lock_guard<std::mutex> lock(g_programPathLock);
    g_programPath = path ? path : "";
}

// The fallback is not stored, so it is worked out again on each call until a path is set.
std::string GetAppProgramPath() {
    {
        std::lock_guard<std::mutex> lock(g_programPathLock);
        if (!g_programPath.empty())
            return g_programPath;
    }
    std::string folder = win32::Utf8ToGbk(win32::ProgramFolder());
    for (char& c : folder) {
        if (c == '/')
            c = '\\';
    }
    return folder + "\\Tavo-2000.exe";
}

// `out` must have room for MAX_PATH bytes, since all of them are cleared first. At most MAX_PATH -
// 1 are then copied, so a terminator remains.
int GetProgramDir(char* out) {
    std::string path = GetAppProgramPath();
    const size_t slash = path.rfind('\\');
    if (slash != std::string::npos)
        path.resize(slash + 1);
    std::memset(out, 0, MAX_PATH);
    std::memcpy(out, path.data(), path.size() < MAX_PATH ? path.size() : MAX_PATH - 1);
    return 1;
}

int GetModuleDir(char* out) {
    return GetProgramDir(out);
}

int CreateMultiDir(LPCSTR path) {
    if (!path)
        return 0;
    std::string text = path;
    // The closing backslash makes the loop reach the last folder too: "C:\a\b" is tried as "C:\",
    // "C:\a\" and "C:\a\b\".
    if (text.empty() || text.back() != '\\')
        text += '\\';
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        const std::string prefix = text.substr(0, i + 1);
        if (GetFileAttributes(prefix.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CreateDirectory(prefix.c_str(), nullptr))
            return 0;
    }
    return 1;
}

// A plain file of that name does not count as present; CreateDirectory then fails and the result
// is FALSE.
BOOL CreateDirIfMissing(LPCSTR path) {
    const DWORD attributes = GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TRUE;
    return CreateDirectory(path, nullptr);
}

std::string GetFileNamePart(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(slash);
}

int DeleteFileByName(LPCSTR path) {
    DeleteFile(path);
    return 1;
}

CIniFile::CIniFile(const char* path, int bufferSize)
    : m_strPath(path ? path : ""), m_nBufferSize(bufferSize) {}

BOOL CIniFile::WriteString(LPCSTR section, LPCSTR key, LPCSTR text) {
    return WritePrivateProfileString(section, key, text, m_strPath.c_str());
}

BOOL CIniFile::WriteInt(LPCSTR section, LPCSTR key, int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WriteString(section, key, text);
}

BOOL CIniFile::WriteStruct(LPCSTR section, LPCSTR key, const void* data, UINT size) {
    return WritePrivateProfileStruct(section, key, data, size, m_strPath.c_str());
}

int CIniFile::GetInt(LPCSTR section, LPCSTR key, int defaultValue) {
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, m_strPath.c_str()));
}

BOOL CIniFile::GetStruct(LPCSTR section, LPCSTR key, void* data, UINT size) {
    return GetPrivateProfileStruct(section, key, data, size, m_strPath.c_str());
}

std::string CIniFile::GetString(LPCSTR section, LPCSTR key, LPCSTR defaultText) {
    // The size includes the terminator, so 260 yields at most 259 characters; longer values are
    // cut.
    const DWORD size = m_nBufferSize > 1 ? static_cast<DWORD>(m_nBufferSize) : 2;
    std::string buffer(size, '\0');
    const DWORD n =
        GetPrivateProfileString(section, key, defaultText, buffer.data(), size, m_strPath.c_str());
    buffer.resize(n);
    return buffer;
}

bool FileExists(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}
