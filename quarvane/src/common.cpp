/*
 * Gives the rest of the store its low-level helpers: a checksum, the naming of store paths,
 * questions about disks and errors, zeroed page-aligned buffers, positioned reads and writes, and
 * the delivery of errors to the caller's callback. The path functions build on each other, from
 * drive letter to store folder to package to record file. ReadAt and WriteAt move the file pointer
 * of the handle they are given, so threads that share one handle have to take turns.
 */
#include "layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace quarvane {

// Reflected CRC-32 with 0xFFFFFFFF as start value and final XOR, one table step per byte. The
// static initialiser fills the table once, even when several threads arrive together. Null or
// empty input gives 0.
DWORD Crc32(const void* data, size_t len) {
    static DWORD table[256];
    static bool ready = [] {
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    if (data == nullptr || len == 0) {
        return 0;
    }
    const BYTE* p = static_cast<const BYTE*>(data);
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string StoreFolder(char letter) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%c:/%s", letter, kStoreDir);
    return buf;
}

std::string JoinPath(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

std::string PackagePath(const std::string& storeFolder, unsigned number) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%03u", kPackagePrefix, number);
    return storeFolder + "/" + buf;
}

std::string RecFilePath(const std::string& packagePath, DWORD fileID) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%05u%s", kRecPrefix, fileID, kRecSuffix);
    return packagePath + "/" + buf;
}

DWORD SectorSizeOf(char letter) {
    char root[4] = {letter, ':', '/', 0};
    DWORD spc = 0, bps = 0, freeC = 0, total = 0;
    // A failed query, or a sector size of 0 or above 65536, falls back to 512, so the result is
    // never 0.
    if (!GetDiskFreeSpace(root, &spc, &bps, &freeC, &total) || bps == 0 || bps > 65536) {
        return 512;
    }
    return bps;
}

bool IsFolder(const std::string& path) {
    DWORD a = GetFileAttributes(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool OutOfHandles(DWORD error) {
    return error == ERROR_TOO_MANY_OPEN_FILES;
}

std::string ErrorText(DWORD error) {
    std::string text = "error " + std::to_string(error);
    if (OutOfHandles(error)) {
        text += ": too many open files";
    }
    return text;
}

// From the heap rather than mapped pages of their own: readers take one on every segment list, and
// unmapping pages stalls every thread of the process while their address caches are flushed.
AlignedBuffer::AlignedBuffer(size_t n) {
    data = static_cast<BYTE*>(::operator new[](n, std::align_val_t{kPageSize}, std::nothrow));
    if (data) {
        std::memset(data, 0, n);
    }
    size = data ? n : 0;
}

AlignedBuffer::~AlignedBuffer() {
    ::operator delete[](data, std::align_val_t{kPageSize});
}

// A short read still succeeds once `need` bytes have come: with len 4096 and need 512, 600 bytes
// are enough. A `need` above len counts as len.
bool ReadAt(HANDLE file, UINT64 pos, void* buffer, DWORD len, DWORD need) {
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(pos);
    if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN)) {
        return false;
    }
    DWORD got = 0;
    return ReadFile(file, buffer, len, &got, nullptr) && got >= std::min(len, need);
}

bool WriteAt(HANDLE file, UINT64 pos, const void* buffer, DWORD len) {
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(pos);
    if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN)) {
        return false;
    }
    DWORD put = 0;
    return WriteFile(file, buffer, len, &put, nullptr) && put == len;
}

void RaiseError(IVykStore* store, const SERVICE_PARAM& param, int flag, int code, const char* text) {
    if (param.pErrorCb == nullptr) {
        return;
    }
    if (text == nullptr) {
        param.pErrorCb(store, param.userData, flag, code, nullptr);
        return;
    }
    // The callback gets a copy on this stack, cut to 259 characters and gone once this call
    // returns.
    char buf[260];
    std::snprintf(buf, sizeof(buf), "%s", text);
    param.pErrorCb(store, param.userData, flag, code, buf);
}

} // namespace quarvane
