/*
 * Wraps a read-only Win32 file handle, with INVALID_HANDLE_VALUE as the closed state that every
 * method can cope with. Open drops any earlier file first and records the size once, so later
 * growth is not seen.
 */
#include "media/streamformat/stream_file.h"

namespace streamformat {

bool StreamFile::Open(const char* path, DWORD share) {
    Close();
    if (path == nullptr || *path == 0)
        return false;
    file_ = CreateFile(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) {
        Close();
        return false;
    }
    size_ = uint64_t(size.QuadPart);
    return true;
}

void StreamFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

size_t StreamFile::Read(void* buffer, size_t size) {
    size_t total = 0;
    auto* out = static_cast<BYTE*>(buffer);
    while (file_ != INVALID_HANDLE_VALUE && total < size) {
        // ReadFile takes a 32-bit count, so larger requests are split into pieces of at most 1
        // GiB.
        const DWORD piece = DWORD(size - total < 0x40000000 ? size - total : 0x40000000);
        DWORD got = 0;
        // Success with zero bytes is the end of the file. Error and end both give a short count.
        if (!ReadFile(file_, out + total, piece, &got, nullptr) || got == 0)
            break;
        total += got;
    }
    return total;
}

bool StreamFile::Seek(uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(offset);
    return file_ != INVALID_HANDLE_VALUE && SetFilePointerEx(file_, to, nullptr, FILE_BEGIN);
}

// 0 stands for the start of the file as well as for a failure.
uint64_t StreamFile::Tell() const {
    LARGE_INTEGER zero{}, at{};
    if (file_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(file_, zero, &at, FILE_CURRENT))
        return 0;
    return uint64_t(at.QuadPart);
}

} // namespace streamformat
