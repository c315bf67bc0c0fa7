#include "disk.h"

#include "log.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>

namespace quarvane {
namespace {

std::atomic<LONG> g_inUse[26];

} // namespace

long long VerifyIndexFile(const std::string& path) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    FILE_IDX_HEADER head{};
    DWORD got = 0;
    bool ok = ReadFile(h, &head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
              head.crc == Crc32(&head, 1276);
    LARGE_INTEGER size{};
    ok = ok && GetFileSizeEx(h, &size) && UINT64(size.QuadPart) == IndexFileSize(head.fileCount);
    CloseHandle(h);
    return ok ? (long long)head.fileCount : -1;
}

namespace {

bool CheckPackage(const std::string& pkg) {
    long long main = VerifyIndexFile(JoinPath(pkg, kIndexMain));
    if (main < 0) {
        WriteLog("check package idx fail.\n");
        return false;
    }
    long long ref = VerifyIndexFile(JoinPath(pkg, kIndexRef));
    if (ref < 0) {
        WriteLog("check package idxRef fail.\n");
        return false;
    }
    if (main != ref) {
        WriteLog("idx fileCount %lld != idxRef %lld", main, ref);
        return false;
    }
    for (long long i = 0; i < main; ++i) {
        std::string rec = RecFilePath(pkg, DWORD(i));
        HANDLE h = CreateFile(rec.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(h);
    }
    return true;
}

} // namespace

int LetterIndex(char letter) {
    const int c = std::toupper(static_cast<unsigned char>(letter));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

void SetDiskInUse(char letter) {
    int i = LetterIndex(letter);
    if (i >= 0) {
        g_inUse[i] = 1;
    }
}

void ClearDiskInUse(char letter) {
    int i = LetterIndex(letter);
    if (i >= 0) {
        g_inUse[i] = 0;
    }
}

void ClearAllDiskInUse() {
    for (auto& f : g_inUse) {
        f = 0;
    }
}

bool IsDiskInUse(char letter) {
    int i = LetterIndex(letter);
    return i >= 0 && g_inUse[i] != 0;
}

void LibraryStartUp() {
    static const bool done = [] {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            TOKEN_PRIVILEGES tp{};
            tp.PrivilegeCount = 1;
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValue(nullptr, SE_MANAGE_VOLUME_NAME, &tp.Privileges[0].Luid)) {
                AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
            }
            CloseHandle(token);
        }
        return true;
    }();
    (void)done;
}

void DeleteTree(const std::string& folder) {
    WIN32_FIND_DATA fd;
    std::string pattern = folder + "/*.*";
    HANDLE f = FindFirstFile(pattern.c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) {
                continue;
            }
            std::string child = JoinPath(folder, fd.cFileName);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(child);
            } else {
                DeleteFile(child.c_str());
            }
        } while (FindNextFile(f, &fd));
        FindClose(f);
    }
    RemoveDirectory(folder.c_str());
}

std::vector<DWORD> PlanPackages(UINT64 s) {
    constexpr UINT64 kMb = 1048576ull;
    constexpr UINT64 kBudget = 1025000ull * kMb;
    std::vector<DWORD> plan;
    if (s / kMb <= 1025000ull) {
        plan.push_back(DWORD(s / kRecFileSize));
    } else {
        if (s > kMaxPackages * kBudget) {
            s = kMaxPackages * kBudget;
        }
        UINT64 p = s / kBudget;
        plan.assign(size_t(p), kFilesPerPackage);
        UINT64 rest = s - p * kBudget;
        if (rest >= 1024ull * kMb) {
            plan.push_back(DWORD(rest / kRecFileSize));
        }
    }
    // Leave room for the package table, "AccessTest" and the index files.
    auto needed = [&] {
        UINT64 total = sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * plan.size() + 4096;
        for (DWORD f : plan) {
            total += UINT64(f) * kRecFileSize + 2 * IndexFileSize(f);
        }
        return total;
    };
    while (!plan.empty() && needed() > s) {
        if (--plan.back() == 0) {
            plan.pop_back();
        }
    }
    return plan;
}

QUARVANE_API int CheckDisk(char letter) {
    if (IsDiskInUse(letter)) {
        return 3;
    }
    const std::string folder = StoreFolder(letter);
    if (!IsFolder(folder)) {
        return 0;
    }
    const std::string table = JoinPath(folder, kAllocFile);
    HANDLE h = CreateFile(table.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    ALLOC_HEADER head{};
    DWORD got = 0;
    LARGE_INTEGER size{};
    bool ok = ReadFile(h, &head, sizeof(head), &got, nullptr) && got == sizeof(head) &&
              head.packageCount != 0 && head.packageCount <= kMaxPackages && GetFileSizeEx(h, &size) &&
              UINT64(size.QuadPart) == sizeof(ALLOC_HEADER) + sizeof(ALLOC_ENTRY) * UINT64(head.packageCount);
    CloseHandle(h);
    if (!ok) {
        return 1;
    }
    for (DWORD k = 0; k < head.packageCount; ++k) {
        std::string pkg = PackagePath(folder, k);
        if (!IsFolder(pkg) || !CheckPackage(pkg)) {
            return 1;
        }
    }
    return 2;
}

} // namespace quarvane
