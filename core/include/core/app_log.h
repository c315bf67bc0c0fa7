// The developer log: any thread formats a line with Printf into a pooled buffer; one writer thread
// appends the lines to "<base>001.log" or "<base>002.log", switching to the other file (started
// afresh) once the current one has reached the size limit.
#pragma once

#include "core/lock.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

// Fixed set of 1024-byte line buffers with a free and a filled list, guarded by a critical section.
class LogBufferPool {
public:
    enum { BufferSize = 1024 };

    LogBufferPool();
    ~LogBufferPool();
    LogBufferPool(const LogBufferPool&) = delete;
    LogBufferPool& operator=(const LogBufferPool&) = delete;

    int Init(int count);
    char* GetFree();
    int PutFree(char* buffer);
    char* GetFilled();
    int PutFilled(char* buffer);
    int Release();

private:
    // A ring of buffer pointers sized once by Init, so that the lists never allocate.
    struct Ring {
        std::vector<char*> slots;
        size_t head = 0;
        size_t count = 0;
        bool push(char* p);
        char* pop();
    };
    char* Take(Ring& ring, int& counter);
    int Put(Ring& ring, int& counter, char* buffer);

    CRITICAL_SECTION m_lock;
    std::vector<char*> m_all;
    Ring m_free;
    Ring m_filled;
    int m_nBuffers = 0;
    int m_nFree = 0;
    int m_nFilled = 0;
    bool m_ready = false;
};

class CAppLog {
public:
    struct Options {
        ULONGLONG sizeLimit = 0xA00000; // 10 MiB
        LONGLONG checkSeconds = 120;    // how often the writer looks at the file size
        LONGLONG (*clock)() = nullptr;  // seconds; the system clock when null
    };

    CAppLog(const char* baseName, int bufferCount);
    CAppLog(const char* baseName, int bufferCount, const Options& options);
    ~CAppLog();
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // Queues one line, "YYYY-mm-dd HH:MM:SS  " and the text, cut to 1023 characters. 1 when
    // queued, 0 when the log is disabled or no buffer is free (the line is dropped).
    int Printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Picks the file to write, deleting the one to be restarted; 1 or 2.
    static int ChooseFile(const std::string& baseName, ULONGLONG sizeLimit);
    static std::string FileName(const std::string& baseName, int which);

private:
    static DWORD WINAPI WriterThread(LPVOID parameter);
    void WriterLoop();
    LONGLONG Now() const;
    bool OpenFile(const std::string& path);
    void CloseFile();

    std::atomic<LONG> m_enabled{0};
    HANDLE m_thread = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_baseName;
    LogBufferPool m_pool;
    Options m_options;
};
