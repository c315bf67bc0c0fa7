// Read-only access to a recorded file by its program path (GBK; drive letters as the drive table
// maps them), through the platform's file handles.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>

namespace streamformat {

class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile() { Close(); }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Opens an existing file for reading, letting others share the access that `share` names
    // (FILE_SHARE_* flags). Fails for folders.
    bool Open(const char* path, DWORD share = FILE_SHARE_READ);
    void Close();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    uint64_t Size() const { return size_; }
    // Reads up to `size` bytes at the current position; returns the count (0 at the end or on error).
    size_t Read(void* buffer, size_t size);
    bool Seek(uint64_t offset);
    uint64_t Tell() const;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

} // namespace streamformat
