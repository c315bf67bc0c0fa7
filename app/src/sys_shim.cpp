/*
 * Provides system calls with Win32 names on top of the C++ standard library: local time, file
 * queries and changes, whole-file reads and writes, and debug text on stderr. Paths pass through
 * Native, and failures come back as FALSE or kInvalidFileAttributes. The profile code loads and
 * saves its files through ReadWholeFile and WriteWholeFile.
 */
#include "sys_shim.h"

#include "win32/paths.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace app_shim {
namespace {

// A null path becomes an empty one, which the callers turn into a failure.
fs::path Native(LPCSTR path) {
    if (!path) return {};
    return fs::path(win32::NativePath(path));
}

} // namespace

void GetLocalTime(SYSTEMTIME* st) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    {
        // std::localtime shares one buffer between callers.
        static std::mutex guard;
        std::lock_guard<std::mutex> lock(guard);
        tm = *std::localtime(&secs);
    }
    st->wYear = static_cast<WORD>(tm.tm_year + 1900);
    st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st->wDay = static_cast<WORD>(tm.tm_mday);
    st->wHour = static_cast<WORD>(tm.tm_hour);
    st->wMinute = static_cast<WORD>(tm.tm_min);
    st->wSecond = static_cast<WORD>(tm.tm_sec);
    // The remainder is negative for a clock before 1970 and would wrap in a WORD.
    st->wMilliseconds = static_cast<WORD>(ms < 0 ? 0 : ms);
}

DWORD GetFileAttributes(LPCSTR path) {
    std::error_code ec;
    const fs::path p = Native(path);
    if (p.empty()) return kInvalidFileAttributes;
    const fs::file_status status = fs::status(p, ec);
    if (ec || !fs::exists(status)) return kInvalidFileAttributes;
    return fs::is_directory(status) ? kAttributeDirectory : kAttributeNormal;
}

BOOL CreateDirectory(LPCSTR path) {
    std::error_code ec;
    const fs::path p = Native(path);
    if (p.empty()) return FALSE;
    // create_directory returns false without an error if the directory already exists, so that
    // case is FALSE too. Parent directories are not created.
    return fs::create_directory(p, ec) && !ec ? TRUE : FALSE;
}

BOOL DeleteFile(LPCSTR path) {
    std::error_code ec;
    const fs::path p = Native(path);
    // fs::remove would also delete an empty directory, so directories are refused first.
    if (p.empty() || fs::is_directory(p, ec)) return FALSE;
    return fs::remove(p, ec) && !ec ? TRUE : FALSE;
}

BOOL GetFileSizeAndTime(LPCSTR path, ULONGLONG* size, LONGLONG* writeTime) {
    std::error_code ec;
    const fs::path p = Native(path);
    if (p.empty() || !fs::is_regular_file(p, ec)) return FALSE;
    const auto bytes = fs::file_size(p, ec);
    if (ec) return FALSE;
    const auto stamp = fs::last_write_time(p, ec);
    if (ec) return FALSE;
    if (size) *size = bytes;
    // This is the raw tick count of the file clock, whose epoch depends on the library; use it
    // only to compare with other values from here.
    if (writeTime) *writeTime = static_cast<LONGLONG>(stamp.time_since_epoch().count());
    return TRUE;
}

BOOL ReadWholeFile(LPCSTR path, std::string* content) {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) return FALSE;
    std::ostringstream buffer;
    // An empty file sets the fail bit on buffer, not on in, and still counts as read.
    buffer << in.rdbuf();
    *content = buffer.str();
    return TRUE;
}

BOOL WriteWholeFile(LPCSTR path, const std::string& content) {
    const fs::path p = Native(path);
    if (p.empty()) return FALSE;
    // Write beside and rename, so that a reader never sees half a file.
    fs::path temp = p;
    // The temporary name is the same for each write to a path, so callers must not write one path
    // concurrently; Save runs under the profile lock.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return FALSE;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) return FALSE;
    }
    std::error_code ec;
    // The block above has closed the stream, which flushes it before the file takes its final
    // name.
    fs::rename(temp, p, ec);
    return ec ? FALSE : TRUE;
}

} // namespace app_shim

#include <cstdio>

namespace app_shim {
void OutputDebugString(LPCSTR text) {
    if (text) std::fputs(text, stderr);
}
} // namespace app_shim
