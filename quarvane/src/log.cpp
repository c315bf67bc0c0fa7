#include "log.h"

#include "buf_pool.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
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

unsigned long long LogFileSize(const std::string& name) {
    std::error_code ec;
    auto size = std::filesystem::file_size(name, ec);
    return ec ? 0 : size;
}

class CLogService {
public:
    CLogService() {
        if (!pool_.Initialize(kLineCount)) {
            OutputDebugString("CLogService init buffer pool failed");
            return;
        }
        running_ = 1;
        thread_ = CreateThread(nullptr, 0, &CLogService::WriteLogThread, this, 0, nullptr);
        if (thread_ == nullptr) {
            OutputDebugString("CLogService create WriteLogThread failed");
            running_ = 0;
        }
    }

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
        std::vsnprintf(buf + n, size_t(kLineSize - n), format, args);
        buf[kLineSize - 1] = 0;
        pool_.PutUsedBuf(line);
        return 1;
    }

    void Stop() {
        running_ = 0;
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, 5000);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
    }

    void Flush() {
        for (int i = 0; i < 400 && pool_.GetUsedBufNum() > 0; ++i) {
            Sleep(5);
        }
        Sleep(2);
    }

private:
    static DWORD WINAPI WriteLogThread(LPVOID param) {
        static_cast<CLogService*>(param)->Run();
        return 0;
    }

    void Run() {
        const std::string folder = win32::ProgramFolder();
        const std::string names[2] = {folder + "/Quarvane001.log", folder + "/Quarvane002.log"};
        auto full = [&](int i) {
            std::error_code ec;
            return std::filesystem::exists(names[i], ec) && LogFileSize(names[i]) >= kFullSize;
        };
        int current = 0;
        if (!full(0)) {
            current = 0;
        } else if (!full(1)) {
            current = 1;
        } else {
            std::error_code ec;
            auto t0 = std::filesystem::last_write_time(names[0], ec);
            auto t1 = std::filesystem::last_write_time(names[1], ec);
            current = t0 < t1 ? 0 : 1;
            std::filesystem::remove(names[current], ec);
        }
        std::FILE* out = std::fopen(names[current].c_str(), "a");
        if (out == nullptr) {
            OutputDebugString("===Leave WriteLogThread by Open Failed---001===");
            return;
        }
        ULONGLONG lastCheck = GetTickCount64();
        for (;;) {
            if (GetTickCount64() - lastCheck > 60000) {
                lastCheck = GetTickCount64();
                std::fflush(out);
                if (LogFileSize(names[current]) >= kFullSize) {
                    current = 1 - current;
                    std::error_code ec;
                    std::filesystem::remove(names[current], ec);
                    std::fclose(out);
                    out = std::fopen(names[current].c_str(), "a");
                    if (out == nullptr) {
                        OutputDebugString("===Leave WriteLogThread by Open Failed---001===");
                        return;
                    }
                }
            }
            LogLine* line = pool_.GetUsedBuf();
            if (line == nullptr && !running_) {
                line = pool_.GetUsedBuf();
                if (line == nullptr) {
                    break;
                }
            }
            if (line != nullptr) {
                std::fputs(line->text, out);
                std::fputc('\n', out);
                std::fflush(out);
                pool_.PutFreeBuf(line);
            } else {
                Sleep(50);
            }
        }
        std::fclose(out);
    }

    CDataBufManage<LogLine> pool_;
    volatile LONG running_ = 0;
    HANDLE thread_ = nullptr;
};

CLogService* g_log = nullptr;
CLock g_logLock;

void StopLog() {
    if (g_log != nullptr) {
        g_log->Stop();
    }
}

CLogService& Service() {
    CAutoLock guard(g_logLock);
    if (g_log == nullptr) {
        g_log = new CLogService();
        std::atexit(StopLog);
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

} // namespace quarvane
