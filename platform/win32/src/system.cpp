/*
 * Implements a group of Win32 system calls on top of Linux: global memory blocks, page mappings,
 * machine and processor figures, language ids, process tokens and random bytes. Two process-wide
 * tables carry state between calls. One maps global memory handles to heap blocks and back, the
 * other records the length of each mapping VirtualAlloc makes, and each is used under its own
 * mutex. The remaining calls mostly read the environment, /proc or sysconf afresh, or give fixed
 * values. Failures are mostly reported through SetLastError plus a FALSE, zero or null result, so
 * a caller must read the error code straight after the call.
 */
#include "platform/win32/system.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/process.h"
#include "platform/win32/processor.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <cerrno>
#include <sys/sysinfo.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr DWORD kErrorNotLocked = 158;
constexpr DWORD kErrorInvalidAddress = 487;

// ---- memory blocks ----

struct Block {
    // Heap pointer owned by the table entry: GlobalFree releases it and GlobalReAlloc may replace
    // it.
    void* data;
    // The size last asked for. It may be 0, although one byte is then allocated.
    SIZE_T size;
    // Flags given to GlobalAlloc. GMEM_MOVEABLE decides whether the handle is a token and whether
    // locks are counted.
    UINT flags;
    // Outstanding GlobalLock calls; stays 0 for a fixed block. While it is above 0, GlobalReAlloc
    // does not move the data.
    DWORD locks;
};

// The two maps describe the same blocks and must change together under the lock: byHandle leads
// from a handle to its block, handleOfData from the current data address back to the handle.
struct Blocks {
    std::mutex lock;
    std::map<uintptr_t, Block> byHandle;
    std::map<uintptr_t, uintptr_t> handleOfData;
    // Raised by 0x10 before each use, so the first token handed out is 0x20. Tokens are not reused
    // after GlobalFree.
    uintptr_t nextToken = 0x10;
};

// Allocated once and not deleted, so destructors of other static objects can still use global
// memory while the program exits.
Blocks& TheBlocks() {
    static auto* blocks = new Blocks;
    return *blocks;
}

// The block of a handle, or null with ERROR_INVALID_HANDLE. Blocks lock held.
Block* FindBlock(Blocks& blocks, HGLOBAL memory) {
    auto it = blocks.byHandle.find(reinterpret_cast<uintptr_t>(memory));
    if (it == blocks.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The pointer leads into the map node, so it stays valid until that entry is erased; inserting
    // other blocks does not move it.
    return &it->second;
}

// Guards Mappings(). VirtualAlloc and VirtualFree hold it across the system call too, so the table
// and the address space change as one step.
std::mutex g_mappingsLock;
// Start address and length of each live mapping. The order of the map matters, because
// VirtualAlloc searches it for the mapping that contains an address.
std::map<uintptr_t, SIZE_T>& Mappings() {
    static auto* mappings = new std::map<uintptr_t, SIZE_T>;
    return *mappings;
}

// ---- languages ----

LANGID LanguageSetting() {
    const char* text = std::getenv("TAVO_LANGID");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 0);
        // Base 0 lets strtoul take 0x0409 or 1033, while 0804 starts as octal, stops at the 8 and
        // is refused. Zero, trailing text and values above 0xFFFF are refused as well, and the
        // default below applies.
        if (end != text && *end == '\0' && value > 0 && value <= 0xFFFF) {
            return LANGID(value);
        }
    }
    return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
}

// One row per exact language id. GetLocaleInfo has no fallback from an unlisted sublanguage to a
// listed one of the same language.
struct Language {
    LANGID id;
    const char* abbreviation;
    const char* english;
};

const Language kLanguages[] = {
    {0x0804, "CHS", "Chinese"},  {0x0404, "CHT", "Chinese"},    {0x0c04, "ZHH", "Chinese"},
    {0x1004, "ZHI", "Chinese"},  {0x0409, "ENU", "English"},    {0x0809, "ENG", "English"},
    {0x0407, "DEU", "German"},   {0x040c, "FRA", "French"},     {0x0410, "ITA", "Italian"},
    {0x0411, "JPN", "Japanese"}, {0x0412, "KOR", "Korean"},     {0x0419, "RUS", "Russian"},
    {0x0c0a, "ESN", "Spanish"},  {0x0416, "PTB", "Portuguese"},
};

// ---- processor times ----

// Sums of the "cpu" line of /proc/stat, in FILETIME units.
bool ReadProcessorTimes(ULONGLONG& idle, ULONGLONG& kernel, ULONGLONG& user) {
    std::ifstream in("/proc/stat");
    std::string label;
    unsigned long long v[8] = {};
    // The first line of /proc/stat sums all processors under the plain label cpu; the
    // per-processor lines come after it.
    if (!(in >> label) || label != "cpu") {
        return false;
    }
    // Fields that a kernel does not print end up as 0, because a failed read leaves zero here.
    for (auto& value : v) {
        in >> value;
    }
    // The counts are in clock ticks. At 100 ticks a second, one tick is 10000000 / 100 = 100000
    // units of 100 ns.
    const long hz = sysconf(_SC_CLK_TCK);
    const ULONGLONG unit = 10000000ull / ULONGLONG(hz > 0 ? hz : 100);
    // user nice system idle iowait irq softirq steal
    idle = (v[3] + v[4]) * unit;
    user = (v[0] + v[1]) * unit;
    // Kernel time includes idle time, as callers of GetSystemTimes expect: busy time is kernel +
    // user - idle.
    kernel = (v[2] + v[5] + v[6] + v[7]) * unit + idle;
    return true;
}

} // namespace

// The debug setting: TAVO_DEBUG_TRACE ("0" off, any other text on); unset or empty, a debug build
// shows debug output and a release build does not.
static bool DebugOutputOn() {
    const char* setting = std::getenv("TAVO_DEBUG_TRACE");
    if (setting != nullptr && *setting != '\0') {
        return std::strcmp(setting, "0") != 0;
    }
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

// Takes GBK text and writes it to stderr as UTF-8, ending it with a newline if it has none. Null
// is ignored; an empty text still prints a newline.
void OutputDebugString(LPCSTR text) {
    if (text == nullptr || !DebugOutputOn()) {
        return;
    }
    std::string line = win32::GbkToUtf8(text);
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    // Text and newline go out in one call, so another thread's output cannot land between them.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// On success size receives the length without the terminator, on a short buffer the length needed
// with it. A host named build-01.lan gives BUILD-01, 8 characters: a size of 8 fails and asks for
// 9, a size of 9 succeeds and returns 8.
BOOL GetComputerName(LPSTR name, LPDWORD size) {
    if (name == nullptr || size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    // The last byte is kept out of the length, so host stays terminated even if the name fills the
    // rest.
    if (::gethostname(host, sizeof host - 1) != 0) {
        std::strcpy(host, "localhost");
    }
    // Cuts at the first dot or at the Win32 length limit, whichever comes first. Without a dot
    // strcspn returns the whole length.
    std::string computer(host, std::min(std::strcspn(host, "."), size_t(MAX_COMPUTERNAME_LENGTH)));
    for (char& c : computer) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (*size <= computer.size()) {
        *size = DWORD(computer.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(name, computer.c_str(), computer.size() + 1);
    *size = DWORD(computer.size());
    return TRUE;
}

// The caller must set dwLength before the call; a wrong size is refused before any field is
// written.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // sysinfo counts in blocks of mem_unit bytes. Widening first keeps the products below in 64
    // bits.
    const ULONGLONG unit = info.mem_unit;
    ULONGLONG total = ULONGLONG(info.totalram) * unit;
    // Used when /proc/meminfo cannot be read or has no MemAvailable line.
    ULONGLONG available = ULONGLONG(info.freeram + info.bufferram) * unit;
    // MemAvailable counts the page cache that can be given back.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kb = 0;
    std::string rest;
    while (meminfo >> key >> kb) {
        // Drops the unit at the end of the line, so the next read starts at a key.
        std::getline(meminfo, rest);
        if (key == "MemAvailable:") {
            available = kb * 1024;
            break;
        }
    }
    // The two figures come from different sources. Without this cap the unsigned total - available
    // could wrap round to a huge number.
    available = std::min(available, total);
    // Percent in use: 8 GB in total with 2 GB available gives 75.
    status->dwMemoryLoad = total == 0 ? 0 : DWORD((total - available) * 100 / total);
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // The page file figures count RAM plus swap, not swap alone.
    status->ullTotalPageFile = total + ULONGLONG(info.totalswap) * unit;
    status->ullAvailPageFile = available + ULONGLONG(info.freeswap) * unit;
    // A 32-bit program's address space: 2 GB for the user part.
    status->ullTotalVirtual = 0x7FFE0000ull;
    status->ullAvailVirtual = 0x7FFE0000ull;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

// Goes through GlobalMemoryStatusEx. If that fails, ex still holds zeros and the memory fields
// come out as 0.
void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    GlobalMemoryStatusEx(&ex);
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = SIZE_T(ex.ullTotalPhys);
    status->dwAvailPhys = SIZE_T(ex.ullAvailPhys);
    status->dwTotalPageFile = SIZE_T(ex.ullTotalPageFile);
    status->dwAvailPageFile = SIZE_T(ex.ullAvailPageFile);
    status->dwTotalVirtual = SIZE_T(ex.ullTotalVirtual);
    status->dwAvailVirtual = SIZE_T(ex.ullAvailVirtual);
}

void GetSystemInfo(LPSYSTEM_INFO info) {
    *info = SYSTEM_INFO{};
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which becomes 1 here. The upper bound matches the 64 bits the
    // mask below can hold.
    processors = std::clamp(processors, 1L, 64L);
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwPageSize = DWORD(sysconf(_SC_PAGESIZE));
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFEFFFF));
    // One bit per processor: 4 processors give (1 << 4) - 1 = 0xF. 64 is handled apart, because
    // shifting a 64-bit value by 64 is undefined.
    info->dwActiveProcessorMask = processors >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << processors) - 1;
    info->dwNumberOfProcessors = DWORD(processors);
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
}

namespace {

// Fills EAX, EBX, ECX and EDX in that order. It returns false when the processor lacks the leaf,
// and on other architectures, where the features below then read as absent.
bool ProcessorCpuid(unsigned leaf, unsigned registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
    return __get_cpuid(leaf, &registers[0], &registers[1], &registers[2], &registers[3]) != 0;
#else
    (void)leaf;
    (void)registers;
    return false;
#endif
}

// Atomic, so the source can be swapped while other threads ask for features.
std::atomic<win32::testing::CpuidSource> g_cpuid{&ProcessorCpuid};

} // namespace

// Null puts the real processor back.
void win32::testing::SetCpuidSource(CpuidSource source) {
    g_cpuid = source ? source : &ProcessorCpuid;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
    // Loaded once, so both calls of the 3DNow case ask the same source.
    const auto cpuid = g_cpuid.load();
    unsigned r[4] = {};
    switch (feature) {
    // Leaf 1 reports these features in EDX: bit 23 for MMX, bit 25 for SSE, bit 26 for SSE2.
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
        return cpuid(1, r) && (r[3] >> 23 & 1);
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        return cpuid(1, r) && (r[3] >> 25 & 1);
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
        return cpuid(1, r) && (r[3] >> 26 & 1);
    case PF_3DNOW_INSTRUCTIONS_AVAILABLE: // the extended leaf, where the processor has it
        // Leaf 0x80000000 returns the highest extended leaf in EAX. It is asked first, since bit
        // 31 of EDX means 3DNow only if leaf 0x80000001 exists.
        return cpuid(0x80000000u, r) && r[0] >= 0x80000001u && cpuid(0x80000001u, r) && (r[3] >> 31 & 1);
    default:
        return FALSE;
    }
}

// Each output may be null. The values are running totals, so a load figure needs the difference
// between two calls.
BOOL GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user) {
    ULONGLONG i = 0;
    ULONGLONG k = 0;
    ULONGLONG u = 0;
    if (!ReadProcessorTimes(i, k, u)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (idle != nullptr) {
        *idle = win32::MakeFileTime(i);
    }
    if (kernel != nullptr) {
        *kernel = win32::MakeFileTime(k);
    }
    if (user != nullptr) {
        *user = win32::MakeFileTime(u);
    }
    return TRUE;
}

// Supports one information class. A buffer of 32 to 48 bytes is filled with just that many bytes,
// so a caller with the shorter layout gets the fields up to and including reserved.
LONG NtQuerySystemInformation(UINT infoClass, PVOID buffer, ULONG length, ULONG* returnLength) {
    if (infoClass != SystemTimeOfDayInformation) {
        return STATUS_INVALID_INFO_CLASS;
    }
    struct TimeOfDay {
        LARGE_INTEGER bootTime;
        LARGE_INTEGER currentTime;
        LARGE_INTEGER timeZoneBias;
        ULONG timeZoneId;
        ULONG reserved;
        ULONGLONG bootTimeBias;
        ULONGLONG sleepTimeBias;
    };
    // The raw bytes of this struct are copied to the caller, so its layout is part of the
    // interface.
    static_assert(sizeof(TimeOfDay) == 48);
    if (buffer == nullptr || length < 32 || length > sizeof(TimeOfDay)) {
        return STATUS_INFO_LENGTH_MISMATCH;
    }
    TimeOfDay info{};
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    info.currentTime.QuadPart = LONGLONG(win32::FileTimeValue(now));
    // Boot time is worked out as now minus uptime, with milliseconds turned into 100 ns units by
    // the factor 10000.
    info.bootTime.QuadPart = info.currentTime.QuadPart - LONGLONG(GetTickCount64()) * 10000;
    TIME_ZONE_INFORMATION zone{};
    const DWORD zoneId = GetTimeZoneInformation(&zone);
    // Bias is UTC minus local time in minutes. For UTC+8 it is -480, which becomes -480 * 60 *
    // 10000000 = -288000000000 units.
    const LONG bias = zone.Bias + (zoneId == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    info.timeZoneBias.QuadPart = LONGLONG(bias) * 60 * 10000000;
    info.timeZoneId = zoneId;
    std::memcpy(buffer, &info, length);
    if (returnLength != nullptr) {
        *returnLength = length;
    }
    return STATUS_SUCCESS;
}

// Multiplies in 64 bits, so the product cannot overflow, and rounds the quotient to the nearest
// integer. A zero denominator or a result beyond 31 bits gives -1, which can also be a true
// result, so the value alone does not prove an error.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(number) * numerator;
    // The sign is set aside and the division works on magnitudes, so halves round away from zero
    // on both sides: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3.
    const bool negative = (product < 0) != (denominator < 0);
    const unsigned long long a = static_cast<unsigned long long>(product < 0 ? -product : product);
    // Widened before the negation, because the smallest int has no positive counterpart in 32
    // bits.
    const unsigned long long b =
        static_cast<unsigned long long>(denominator < 0 ? -static_cast<long long>(denominator) : denominator);
    const unsigned long long q = (a + b / 2) / b;
    if (q > 0x7FFFFFFFull) {
        return -1;
    }
    return negative ? -static_cast<int>(q) : static_cast<int>(q);
}

// Packs the version that GetVersionEx reports, with major in the low byte, minor in the next and
// build in the high word: 0x0A280105. The two must be kept in step.
DWORD GetVersion() {
    return (2600u << 16) | (1u << 8) | 5u;
}

// dwOSVersionInfoSize selects the layout and must be one of the two sizes. The longer struct
// starts with the fields of the shorter one, so the common part is filled first and the rest only
// when the caller has room for it.
BOOL GetVersionEx(LPOSVERSIONINFOA info) {
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strcpy(info->szCSDVersion, "Service Pack 3");
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        ex->wServicePackMajor = 3;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x0100; // single-user terminal services
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

// Makes no sound and reports success.
BOOL Beep(DWORD, DWORD) {
    return TRUE;
}

// ---- global memory ----

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // A request for 0 bytes still allocates one, because malloc(0) may return null, which would
    // read as out of memory. The table keeps the size as asked.
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    // The handle of a fixed block is its data address, so it can be used as a pointer without
    // GlobalLock.
    uintptr_t handle = reinterpret_cast<uintptr_t>(data);
    if (flags & GMEM_MOVEABLE) {
        // A token that is never a valid address, so a handle used as a pointer fails loudly.
        handle = (blocks.nextToken += 0x10);
    }
    blocks.byHandle[handle] = Block{data, bytes, flags, 0};
    blocks.handleOfData[reinterpret_cast<uintptr_t>(data)] = handle;
    return reinterpret_cast<HGLOBAL>(handle);
}

// Returns the data address and, for a moveable block, adds one to its lock count. Each such call
// needs a matching GlobalUnlock before GlobalReAlloc may move the block.
LPVOID GlobalLock(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    Block* block = FindBlock(blocks, memory);
    if (block == nullptr) {
        return nullptr;
    }
    if (block->flags & GMEM_MOVEABLE) {
        ++block->locks;
    }
    return block->data;
}

// FALSE has two meanings, told apart by the last error: NO_ERROR says the count has just reached
// 0, another code is a failure. After two locks the first unlock returns TRUE and the second FALSE
// with NO_ERROR. A fixed block has no count and ends in the not-locked case.
BOOL GlobalUnlock(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    Block* block = FindBlock(blocks, memory);
    if (block == nullptr) {
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(kErrorNotLocked);
        return FALSE;
    }
    if (--block->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    Block* block = FindBlock(blocks, memory);
    if (block == nullptr) {
        return 0;
    }
    return block->size;
}

// Matches the exact start of the data; a pointer into the middle of a block is not found.
HGLOBAL GlobalHandle(LPCVOID pointer) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    auto it = blocks.handleOfData.find(reinterpret_cast<uintptr_t>(pointer));
    if (it == blocks.handleOfData.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(it->second);
}

// On success the handle stays the same even if the data moves, so pointers from an earlier
// GlobalLock must be fetched again. On failure the old block keeps its contents and size.
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    Block* block = FindBlock(blocks, memory);
    if (block == nullptr) {
        return nullptr;
    }
    // A fixed block's handle is its address, so it cannot move; a locked moveable block neither.
    if (!(block->flags & GMEM_MOVEABLE) || block->locks > 0) {
        // Shrinking here changes the recorded size only; the heap block keeps its length.
        if (bytes <= block->size) {
            block->size = bytes;
            return memory;
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* data = std::realloc(block->data, bytes ? bytes : 1);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // realloc leaves added bytes undefined. Growing from 10 to 16 clears bytes 10 to 15, which
    // needs the old size, so this comes before the size is updated.
    if ((flags & GMEM_ZEROINIT) && bytes > block->size) {
        std::memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
    }
    // The old address is removed before the new one is entered: realloc may return the same
    // address, and the entry must then survive.
    blocks.handleOfData.erase(reinterpret_cast<uintptr_t>(block->data));
    blocks.handleOfData[reinterpret_cast<uintptr_t>(data)] = reinterpret_cast<uintptr_t>(memory);
    block->data = data;
    block->size = bytes;
    return memory;
}

// Returns null on success and the handle itself on failure, as Win32 callers expect. A lock count
// above 0 does not prevent the release.
HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    auto it = blocks.byHandle.find(reinterpret_cast<uintptr_t>(memory));
    if (it == blocks.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    blocks.handleOfData.erase(reinterpret_cast<uintptr_t>(it->second.data));
    std::free(it->second.data);
    blocks.byHandle.erase(it);
    return nullptr;
}

// ---- page-aligned memory ----

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    // At least one of the two flags must be set. Past this check they are not told apart: a null
    // address makes a new mapping at once either way.
    if (size == 0 || (allocationType & (MEM_COMMIT | MEM_RESERVE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_mappingsLock);
    if (address != nullptr) {
        // Committing inside a reservation made here: the pages are already usable.
        const auto target = reinterpret_cast<uintptr_t>(address);
        // upper_bound gives the first mapping that starts after target, so the one before it is
        // the only one that can contain target. With 0x4000 bytes mapped at 0x10000, a request for
        // 0x1000 at 0x12000 ends at 0x13000, below 0x14000, and is accepted.
        auto it = Mappings().upper_bound(target);
        if (it != Mappings().begin() && target + size <= std::prev(it)->first + std::prev(it)->second) {
            return address;
        }
        SetLastError(kErrorInvalidAddress);
        return nullptr;
    }
    // A protection other than the two tested here gives read and write access.
    int prot = PROT_READ | PROT_WRITE;
    if (protect == PAGE_NOACCESS) {
        prot = PROT_NONE;
    } else if (protect == PAGE_READONLY) {
        prot = PROT_READ;
    }
    void* memory = ::mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Mappings()[reinterpret_cast<uintptr_t>(memory)] = size;
    return memory;
}

// MEM_RELEASE takes the exact start address and a size of 0, and gives back the whole mapping,
// whose length comes from the table. MEM_DECOMMIT leaves the table entry in place, so the range
// can be committed again.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    std::lock_guard<std::mutex> guard(g_mappingsLock);
    auto it = Mappings().find(reinterpret_cast<uintptr_t>(address));
    if (freeType == MEM_RELEASE) {
        if (it == Mappings().end() || size != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ::munmap(address, it->second);
        Mappings().erase(it);
        return TRUE;
    }
    if (freeType == MEM_DECOMMIT) {
        // The pages are given back; they read as zero when used again.
        return ::madvise(address, size, MADV_DONTNEED) == 0 ? TRUE : FALSE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL VirtualLock(LPVOID address, SIZE_T size) {
    if (::mlock(address, size) != 0) {
        SetLastError(ERROR_WORKING_SET_QUOTA);
        return FALSE;
    }
    return TRUE;
}

BOOL VirtualUnlock(LPVOID address, SIZE_T size) {
    if (::munlock(address, size) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---- languages ----

LANGID GetUserDefaultLangID() {
    // User, system and interface language all come from the one setting, so a change to it reaches
    // them together.
    return LanguageSetting();
}
LANGID GetSystemDefaultLangID() {
    return LanguageSetting();
}
LANGID GetUserDefaultUILanguage() {
    return LanguageSetting();
}
LANGID GetSystemDefaultUILanguage() {
    return LanguageSetting();
}
LCID GetUserDefaultLCID() {
    return MAKELCID(LanguageSetting(), SORT_DEFAULT);
}
LCID GetSystemDefaultLCID() {
    return MAKELCID(LanguageSetting(), SORT_DEFAULT);
}

// The default and neutral ids are tested first, since they name no primary language to complete.
// 0x0009 becomes 0x0409 and 0x0004 becomes 0x0804, while a locale that already has a sublanguage
// is returned as it is.
LCID ConvertDefaultLocale(LCID locale) {
    if (locale == LOCALE_SYSTEM_DEFAULT) {
        return GetSystemDefaultLCID();
    }
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_NEUTRAL) {
        return GetUserDefaultLCID();
    }
    if (SUBLANGID(LANGIDFROMLCID(locale)) == 0) {
        // A primary language alone stands for its default country.
        const WORD primary = PRIMARYLANGID(LANGIDFROMLCID(locale));
        return MAKELCID(
            MAKELANGID(primary, primary == LANG_CHINESE ? SUBLANG_CHINESE_SIMPLIFIED : SUBLANG_DEFAULT),
            SORT_DEFAULT);
    }
    return locale;
}

// Returns the length including the terminator, so the answer 936 counts as 4. A size of 0 asks for
// that length without writing, and data may then be null. A language missing from the table or an
// unsupported type fails with 0.
int GetLocaleInfo(LCID locale, DWORD type, LPSTR data, int size) {
    const LANGID id = LANGIDFROMLCID(ConvertDefaultLocale(locale));
    const Language* language = nullptr;
    for (const Language& l : kLanguages) {
        if (l.id == id) {
            language = &l;
        }
    }
    std::string value;
    if (language != nullptr && type == LOCALE_SABBREVLANGNAME) {
        value = language->abbreviation;
    } else if (language != nullptr && type == LOCALE_SENGLANGUAGE) {
        value = language->english;
    } else if (language != nullptr && type == LOCALE_IDEFAULTANSICODEPAGE) {
        value = PRIMARYLANGID(id) == LANG_CHINESE
                    ? (SUBLANGID(id) == SUBLANG_CHINESE_SIMPLIFIED ? "936" : "950")
                    : "1252";
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = int(value.size() + 1);
    if (size == 0) {
        return needed;
    }
    if (data == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, value.c_str(), size_t(needed));
    return needed;
}

// ---- privileges and shutdown ----

namespace {
// Carries no state of its own; AdjustTokenPrivileges looks handles up by this type.
class TokenObject : public win32::KernelObject {};
} // namespace

// The process and the requested access are not looked at, and each successful call inserts a new
// object.
BOOL OpenProcessToken(HANDLE, DWORD, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = win32::InsertHandle(std::make_shared<TokenObject>());
    return TRUE;
}

// Names match without regard to case. The id goes into the low part of the LUID and the high part
// is 0; the system name is not used.
BOOL LookupPrivilegeValue(LPCSTR, LPCSTR name, PLUID luid) {
    static const std::pair<const char*, DWORD> kPrivileges[] = {
        {SE_LOCK_MEMORY_NAME, 4}, {SE_SHUTDOWN_NAME, 19}, {SE_DEBUG_NAME, 20}, {SE_MANAGE_VOLUME_NAME, 28}};
    if (name == nullptr || luid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const auto& privilege : kPrivileges) {
        if (strcasecmp(name, privilege.first) == 0) {
            *luid = LUID{privilege.second, 0};
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

// Checks the token handle and then reports success without examining the requested changes.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES previous,
                           PDWORD returnLength) {
    if (!win32::Lookup<TokenObject>(token)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (previous != nullptr) {
        // Reports that no earlier state was changed, so a caller that later restores from this
        // list has nothing to restore.
        previous->PrivilegeCount = 0;
    }
    if (returnLength != nullptr) {
        *returnLength = sizeof(DWORD);
    }
    // Callers tell full from partial success by the last error after TRUE, so a stale code must be
    // cleared here.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from done until the buffer is full. After FALSE the buffer may be partly filled. A length of 0
// succeeds without touching it.
BOOLEAN RtlGenRandom(PVOID buffer, ULONG length) {
    auto* out = static_cast<unsigned char*>(buffer);
    ULONG done = 0;
    while (done < length) {
        const ssize_t n = getrandom(out + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FALSE;
        }
        done += ULONG(n);
    }
    return TRUE;
}
