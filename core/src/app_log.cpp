/*
 * Writes time-stamped log lines to a pair of files from a background thread, so that callers do no
 * file work themselves. A fixed set of buffers circulates between two rings: a caller takes a free
 * one, formats its line into it and queues it as filled, and the writer appends the text to the
 * current file and hands the buffer back. When a periodic check finds that file at its size limit,
 * the writer changes to the other one. Shutdown must clear the enabled flag and wait for the
 * thread before the buffers are freed.
 */
#include "core/app_log.h"

#include "platform/win32/win32.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

// ---- LogBufferPool ---------------------------------------------------------------------------

bool LogBufferPool::Ring::push(char* p) {
    // A ring without slots also stops here, so the modulo below never divides by zero.
    if (count >= slots.size())
        return false;
    // The write position follows from head and count: with 4 slots, head 3 and count 2 it is (3 +
    // 2) % 4 = 1.
    slots[(head + count) % slots.size()] = p;
    ++count;
    return true;
}

char* LogBufferPool::Ring::pop() {
    if (count == 0)
        return nullptr;
    char* p = slots[head];
    head = (head + 1) % slots.size();
    --count;
    return p;
}

LogBufferPool::LogBufferPool() {
    CritSec::Init(&m_lock);
}

LogBufferPool::~LogBufferPool() {
    // Release takes m_lock, so it has to run before the lock is deleted.
    Release();
    CritSec::Delete(&m_lock);
}

int LogBufferPool::Init(int count) {
    AutoLock lock(&m_lock);
    if (m_ready || count <= 0)
        return 0;
    try {
        // With the room reserved here, push_back below cannot throw and lose a buffer just
        // allocated.
        m_all.reserve(static_cast<size_t>(count));
        // Both rings get a slot for every buffer, so the whole pool fits into either one.
        m_free.slots.assign(static_cast<size_t>(count), nullptr);
        m_filled.slots.assign(static_cast<size_t>(count), nullptr);
    } catch (const std::bad_alloc&) {
        m_all.clear();
        m_free = Ring();
        m_filled = Ring();
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        char* buffer = new (std::nothrow) char[BufferSize]();
        if (!buffer) {
            // All or nothing: one failed allocation frees the buffers made so far and leaves the
            // pool not ready, so Init may be called again.
            for (char* b : m_all)
                delete[] b;
            m_all.clear();
            m_free = Ring();
            m_filled = Ring();
            return 0;
        }
        m_all.push_back(buffer);
        m_free.push(buffer);
    }
    m_nBuffers = count;
    m_nFree = count;
    m_nFilled = 0;
    m_ready = true;
    return 1;
}

// The counter must be the one that belongs to the ring; both change under the same lock and so
// stay in step.
char* LogBufferPool::Take(Ring& ring, int& counter) {
    AutoLock lock(&m_lock);
    if (!m_ready)
        return nullptr;
    char* b = ring.pop();
    if (b)
        --counter;
    return b;
}

int LogBufferPool::Put(Ring& ring, int& counter, char* buffer) {
    AutoLock lock(&m_lock);
    if (!m_ready || !buffer || !ring.push(buffer))
        return 0;
    ++counter;
    return 1;
}

char* LogBufferPool::GetFree() {
    return Take(m_free, m_nFree);
}
int LogBufferPool::PutFree(char* buffer) {
    return Put(m_free, m_nFree, buffer);
}
char* LogBufferPool::GetFilled() {
    return Take(m_filled, m_nFilled);
}
int LogBufferPool::PutFilled(char* buffer) {
    return Put(m_filled, m_nFilled, buffer);
}

int LogBufferPool::Release() {
    AutoLock lock(&m_lock);
    if (!m_ready)
        return 0;
    // m_all also lists buffers that are out of both rings at this moment, so nobody may still be
    // using one.
    for (char* b : m_all)
        delete[] b;
    m_all.clear();
    m_free = Ring();
    m_filled = Ring();
    m_nBuffers = m_nFree = m_nFilled = 0;
    m_ready = false;
    return 1;
}

// ---- CAppLog ---------------------------------------------------------------------------------

CAppLog::CAppLog(const char* baseName, int bufferCount) : CAppLog(baseName, bufferCount, Options()) {}

CAppLog::CAppLog(const char* baseName, int bufferCount, const Options& options)
    : m_baseName(baseName ? baseName : ""), m_options(options) {
    if (m_pool.Init(bufferCount)) {
        // Set before the thread starts: a writer that finds the queue empty and the flag clear
        // ends at once.
        m_enabled = 1;
        m_thread = CreateThread(nullptr, 0, &CAppLog::WriterThread, this, 0, nullptr);
        if (!m_thread)
            m_enabled = 0;
    }
}

CAppLog::~CAppLog() {
    m_enabled = 0;
    if (m_thread) {
        // The writer first empties the queue, so lines already queued are written before the pool
        // goes away.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    CloseFile();
    m_pool.Release();
}

int CAppLog::Printf(const char* format, ...) {
    if (!m_enabled)
        return 0;
    char* buffer = m_pool.GetFree();
    // With every buffer in use the line is dropped; the caller never waits for the disk.
    if (!buffer)
        return 0;
    std::memset(buffer, 0, LogBufferPool::BufferSize);
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int prefix = std::snprintf(buffer, LogBufferPool::BufferSize, "%04u-%02u-%02u %02u:%02u:%02u  ",
                                     st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    const bool wrote = prefix > 0 && prefix < LogBufferPool::BufferSize;
    if (wrote) {
        va_list args;
        va_start(args, format);
        // Text too long for the rest of the buffer is cut off, and the result is still 1.
        std::vsnprintf(buffer + prefix, static_cast<size_t>(LogBufferPool::BufferSize - prefix), format,
                       args);
        va_end(args);
    } else {
        // The buffer is queued even so, because only the writer returns it to the free ring; it
        // comes out as an empty line.
        buffer[0] = 0;
    }
    buffer[LogBufferPool::BufferSize - 1] = 0;
    m_pool.PutFilled(buffer);
    return wrote ? 1 : 0;
}

// Size and last write time (100 ns units) of a file; FALSE when it does not exist.
static BOOL FileSizeAndTime(LPCSTR path, ULONGLONG* size, LONGLONG* writeTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A directory of that name counts as no file, and the outputs then stay unchanged.
    if (!GetFileAttributesEx(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FALSE;
    }
    if (size != nullptr) {
        *size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    if (writeTime != nullptr) {
        *writeTime = LONGLONG((ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
    }
    return TRUE;
}

std::string CAppLog::FileName(const std::string& baseName, int which) {
    return baseName + (which == 2 ? "002.log" : "001.log");
}

int CAppLog::ChooseFile(const std::string& baseName, ULONGLONG sizeLimit) {
    const std::string first = FileName(baseName, 1);
    const std::string second = FileName(baseName, 2);
    ULONGLONG size1 = 0, size2 = 0;
    LONGLONG time1 = 0, time2 = 0;
    // The first file wins while it has room, whatever the state of the second.
    if (!FileSizeAndTime(first.c_str(), &size1, &time1) || size1 < sizeLimit)
        return 1;
    if (!FileSizeAndTime(second.c_str(), &size2, &time2))
        return 2;
    if (size2 >= sizeLimit) {
        // Both full: restart the older one.
        if (time2 > time1) {
            DeleteFile(first.c_str());
            return 1;
        }
        DeleteFile(second.c_str());
        return 2;
    }
    // A second file no newer than the full first one is left from an earlier round and starts
    // over. With limit 100, size1 120 at time 50 and size2 40, time2 70 appends to it, while time2
    // 30 deletes it first.
    if (time2 <= time1)
        DeleteFile(second.c_str());
    return 2;
}

LONGLONG CAppLog::Now() const {
    if (m_options.clock)
        return m_options.clock();
    using namespace std::chrono;
    // The steady clock keeps changes of the system time from disturbing the check interval.
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Opens the log file for appending; others may read it meanwhile.
bool CAppLog::OpenFile(const std::string& path) {
    CloseFile();
    m_file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER zero{};
    // OPEN_ALWAYS keeps existing content and starts at offset 0, so without this seek new lines
    // would overwrite old ones.
    if (!SetFilePointerEx(m_file, zero, nullptr, FILE_END)) {
        CloseFile();
        return false;
    }
    return true;
}

void CAppLog::CloseFile() {
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

DWORD WINAPI CAppLog::WriterThread(LPVOID parameter) {
    static_cast<CAppLog*>(parameter)->WriterLoop();
    return 0;
}

void CAppLog::WriterLoop() {
    LONGLONG t0 = Now();
    int current = ChooseFile(m_baseName, m_options.sizeLimit);
    std::string path = FileName(m_baseName, current);
    if (!OpenFile(path))
        return;

    for (;;) {
        const LONGLONG now = Now();
        // The size is looked at only now and then, so a file can grow past the limit between
        // checks. With checkSeconds 10, a difference of 10 does not trigger the check but 11 does.
        if (now - t0 > m_options.checkSeconds) {
            t0 = now;
            ULONGLONG size = 0;
            if (FileSizeAndTime(path.c_str(), &size, nullptr) && size >= m_options.sizeLimit) {
                current = current == 1 ? 2 : 1;
                path = FileName(m_baseName, current);
                // The old content goes first, since OpenFile would otherwise append to it.
                DeleteFile(path.c_str());
                if (!OpenFile(path))
                    return;
            }
        }
        char* buffer = m_pool.GetFilled();
        if (!buffer && !m_enabled) {
            // A line may have been queued between the first look and the reading of the flag, so
            // look once more before ending.
            buffer = m_pool.GetFilled();
            if (!buffer)
                break;
        }
        if (buffer) {
            // Lines end as a text-mode file on the original platform writes them.
            std::string line = buffer;
            line += "\r\n";
            DWORD written = 0;
            (void)WriteFile(m_file, line.data(), DWORD(line.size()), &written, nullptr); // best effort
            m_pool.PutFree(buffer);
        } else {
            Sleep(50);
        }
    }
    CloseFile();
}
