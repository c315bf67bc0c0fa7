/*
 * Takes log lines from any thread and lets one background thread append them to two files used in
 * turn. WriteLog gets the service, made on first use, which formats the line into a buffer of a
 * fixed pool and queues it; the thread takes it from there, writes it and returns the buffer.
 * Callers therefore never wait for the disk, but a line is dropped when no buffer is free or the
 * service has stopped. Stopping lets the thread empty the queue first, and after RestartLog the
 * next call makes a new service.
 */
#include "log.h"

#include "buf_pool.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace quarvane {
namespace {

constexpr int kLineSize = 1024;
constexpr int kLineCount = 1024;
constexpr unsigned long long kFullSize = 52428800ull; // 50 MB: a file this large is full

struct LogLine {
    char text[kLineSize];
};

// The size of a log file (0 when it cannot be had); also whether it exists and when it was written.
unsigned long long GetLogFileSize(const std::string& name, bool* exists = nullptr,
                                  FILETIME* written = nullptr) {
    WIN32_FILE_ATTRIBUTE_DATA fa{};
    const bool found = GetFileAttributesEx(name.c_str(), GetFileExInfoStandard, &fa) != FALSE;
    if (exists != nullptr) {
        *exists = found;
    }
    if (written != nullptr) {
        *written = fa.ftLastWriteTime;
    }
    return found ? (ULONGLONG(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow : 0;
}

// Opens a log file for appending; others may read it meanwhile.
HANDLE OpenForAppend(const std::string& name) {
    // OPEN_ALWAYS creates a missing file and keeps the contents of an existing one, so the pointer
    // has to be moved to the end.
    HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER zero{};
        SetFilePointerEx(h, zero, nullptr, FILE_END);
    }
    return h;
}

class CLogService {
public:
    CLogService() {
        if (!pool_.Initialize(kLineCount)) {
            OutputDebugString("CLogService init buffer pool failed");
            return;
        }
        // Set before the thread exists: a thread that found 0 and an empty queue would leave at
        // once.
        running_ = 1;
        thread_ = CreateThread(nullptr, 0, &CLogService::WriteLogThread, this, 0, nullptr);
        if (thread_ == nullptr) {
            OutputDebugString("CLogService create WriteLogThread failed");
            running_ = 0;
        }
    }

    // Returns 1 when the line is queued, which does not yet mean written, and 0 when it is
    // dropped.
    int Write(const char* format, va_list args) {
        if (!running_) {
            return 0;
        }
        LogLine* line = pool_.GetFreeBuf();
        if (line == nullptr) {
            return 0;
        }
        char* buf = line->text;
        std::memset(buf, 0, kLineSize);
        SYSTEMTIME st;
        GetLocalTime(&st);
        int n = std::snprintf(buf, kLineSize, "%04u-%02u-%02u %02u:%02u:%02u  ", st.wYear, st.wMonth, st.wDay,
                              st.wHour, st.wMinute, st.wSecond);
        if (n <= 0) {
            pool_.PutFreeBuf(line);
            return 0;
        }
        // The time stamp takes 21 characters, so 1002 remain for the message; longer text is cut.
        std::vsnprintf(buf + n, size_t(kLineSize - n), format, args);
        buf[kLineSize - 1] = 0;
        pool_.PutUsedBuf(line);
        return 1;
    }

    // Clearing running_ turns new lines away and tells the thread to leave once the queue is
    // empty. A second call finds no thread and does nothing.
    void Stop(DWORD waitMs = 5000) {
        running_ = 0;
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, waitMs);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
    }

    void Flush() {
        // Waits at most 400 * 5 ms, about two seconds, so a stuck writer cannot hold the caller
        // for good.
        for (int i = 0; i < 400 && pool_.GetUsedBufNum() > 0; ++i) {
            Sleep(5);
        }
        // The last line may have left the queue without being written yet, so it gets a moment
        // more.
        Sleep(2);
    }

private:
    static DWORD WINAPI WriteLogThread(LPVOID param) {
        static_cast<CLogService*>(param)->Run();
        return 0;
    }

    void Run() {
        // The files lie in the folder of the program that loaded the library.
        char exe[MAX_PATH] = {};
        GetModuleFileName(nullptr, exe, MAX_PATH);
        std::string folder = exe;
        // Keeps the trailing backslash. Without any backslash, npos + 1 is 0 and the whole text
        // goes, which leaves names relative to the current folder.
        folder.erase(folder.find_last_of('\\') + 1);
        const std::string names[2] = {folder + "Quarvane001.log", folder + "Quarvane002.log"};
        // A missing file has size 0, so it is not full and gets created on opening.
        auto full = [&](int i) { return GetLogFileSize(names[i]) >= kFullSize; };
        int current = 0;
        if (!full(0)) {
            current = 0;
        } else if (!full(1)) {
            current = 1;
        } else {
            FILETIME t0{}, t1{};
            GetLogFileSize(names[0], nullptr, &t0);
            GetLogFileSize(names[1], nullptr, &t1);
            // Both files are full, so the one written longest ago is emptied and used again.
            current = CompareFileTime(&t0, &t1) < 0 ? 0 : 1;
            DeleteFile(names[current].c_str());
        }
        HANDLE out = OpenForAppend(names[current]);
        if (out == INVALID_HANDLE_VALUE) {
            OutputDebugString("===Leave WriteLogThread by Open Failed---001===");
            return;
        }
        ULONGLONG lastCheck = GetTickCount64();
        for (;;) {
            // The size is looked at about once a minute, so a file can grow somewhat past the
            // limit before the switch.
            if (GetTickCount64() - lastCheck > 60000) {
                lastCheck = GetTickCount64();
                LARGE_INTEGER size{};
                if (GetFileSizeEx(out, &size) && ULONGLONG(size.QuadPart) >= kFullSize) {
                    current = 1 - current;
                    CloseHandle(out);
                    // The other file holds older lines, and opening it for appending would keep
                    // them.
                    DeleteFile(names[current].c_str());
                    out = OpenForAppend(names[current]);
                    if (out == INVALID_HANDLE_VALUE) {
                        OutputDebugString("===Leave WriteLogThread by Open Failed---001===");
                        return;
                    }
                }
            }
            LogLine* line = pool_.GetUsedBuf();
            if (line == nullptr && !running_) {
                // A second look is needed: a line may have been queued between the first look and
                // the moment running_ was seen as 0.
                line = pool_.GetUsedBuf();
                if (line == nullptr) {
                    break;
                }
            }
            if (line != nullptr) {
                const size_t len = std::strlen(line->text);
                // The newline replaces the terminating zero. A line has at most 1023 characters,
                // so this index stays inside the buffer.
                line->text[len] = '\n'; // the buffer keeps a terminating zero at its last byte
                DWORD put = 0;
                (void)WriteFile(out, line->text, DWORD(len + 1), &put, nullptr); // a log line: best effort
                pool_.PutFreeBuf(line);
            } else {
                Sleep(50);
            }
        }
        CloseHandle(out);
        OutputDebugString("===Leave WriteLogThread close log file===");
    }

    CDataBufManage<LogLine> pool_;
    std::atomic<LONG> running_{0};
    HANDLE thread_ = nullptr;
};

CLogService* g_log = nullptr;
CLock g_logLock;
// Services a restart ended: kept, since a writer may still hold one (its lines are then dropped).
std::vector<CLogService*>* g_ended = new std::vector<CLogService*>;

void StopLog() {
    if (g_log != nullptr) {
        g_log->Stop();
    }
}

// The lock keeps two first callers from making two services. The reference stays usable after the
// lock is released, because ended services are kept and not deleted.
CLogService& Service() {
    CAutoLock guard(g_logLock);
    if (g_log == nullptr) {
        g_log = new CLogService();
        static const bool stopAtExit = std::atexit(StopLog) == 0; // once, for whichever service runs then
        (void)stopAtExit;
    }
    return *g_log;
}

} // namespace

int WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Service().Write(format, args);
    va_end(args);
    return r;
}

void FlushLog() {
    Service().Flush();
}

// Waits without limit, so the old thread has written its queue and closed its file before a new
// service opens one. Other callers wait at the lock in Service meanwhile.
void RestartLog() {
    CAutoLock guard(g_logLock);
    if (g_log != nullptr) {
        g_log->Stop(INFINITE);
        g_ended->push_back(g_log);
        g_log = nullptr;
    }
}

} // namespace quarvane
