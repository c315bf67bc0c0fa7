// Disk file objects, the overlapped I/O engine and completion ports, for the stand-in libraries
// (not for system code).
#pragma once

#include "platform/win32/file.h"
#include "platform/win32/file_object.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace win32 {

// Maps errno to the Windows error code callers test.
DWORD ErrnoToError(int error);

// A completion port: packets queued by finished overlapped operations and PostQueuedCompletionStatus.
struct CompletionPacket {
    DWORD bytes;
    ULONG_PTR key;
    LPOVERLAPPED overlapped;
    DWORD status; // 0 for success, else the error code
};

class PortCore {
public:
    void Post(const CompletionPacket& packet);
    // Waits up to timeoutMs (INFINITE: without limit). False on time-out or a closed port.
    bool Get(CompletionPacket& packet, DWORD timeoutMs, bool& closed);
    void Close();

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<CompletionPacket> packets_;
    bool closed_ = false;
};

class DiskFile;

// One overlapped read or write handed to the I/O workers.
struct IoRequest {
    std::shared_ptr<DiskFile> file;
    bool write = false;
    void* buffer = nullptr;
    DWORD size = 0;
    ULONGLONG offset = 0;
    LPOVERLAPPED overlapped = nullptr;
    HANDLE event = nullptr; // set when done
    bool notifyPort = true; // false when the caller set the low bit of hEvent
};

// Queues a request to the worker pool; the caller has marked the OVERLAPPED pending.
void SubmitIo(std::unique_ptr<IoRequest> request);
// Completes the requests of the file that no worker has started, with ERROR_OPERATION_ABORTED.
void CancelQueuedIo(const DiskFile* file);

// Result of a whole transfer: bytes moved and the errno that stopped it (0 when complete or at EOF).
struct IoResult {
    DWORD bytes;
    int error;
};

class DiskFile : public FileObject {
public:
    ~DiskFile() override;

    BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) override;
    BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) override;
    BOOL Flush() override;
    BOOL Cancel() override;
    DWORD FileType() const override { return FILE_TYPE_DISK; }

    // Moves the bytes at the offset with pread/pwrite until done, EOF or an error.
    IoResult Transfer(bool write, void* buffer, DWORD size, ULONGLONG offset);
    IoResult TransferNow(bool write, void* buffer, DWORD size, ULONGLONG offset);
    // Records the end of an operation in the OVERLAPPED, its event, the handle and the port.
    void Complete(LPOVERLAPPED overlapped, HANDLE event, bool notifyPort, DWORD status, DWORD bytes);
    // Size of the file or of the volume behind it.
    bool Size(ULONGLONG& size);

    int fd = -1;
    std::string path; // Linux path
    DWORD access = 0;
    DWORD share = 0;
    DWORD flags = 0;
    bool canRead = false;
    bool canWrite = false;
    std::atomic<bool> direct{false}; // O_DIRECT in effect
    DWORD sectorSize = 512;
    bool sparseDrive = false; // the drive table marks the file's drive sparse (or thin)
    bool thinDrive = false;   // ... thin: reservations give no blocks
    bool deleteOnClose = false;
    ULONGLONG dev = 0, ino = 0;

    // Raw volume ("\\.\X:") state.
    bool volume = false;
    bool blockDevice = false;
    char driveLetter = 0;
    int lockFd = -1; // held while the volume is locked

    std::mutex pointerLock;
    ULONGLONG pointer = 0;

    std::mutex portLock;
    std::shared_ptr<PortCore> port;
    ULONG_PTR key = 0;

private:
    BOOL Start(bool write, void* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
    // After a direct write of `size` bytes at `offset` failed for want of room (`error`), with `done`
    // bytes of the transfer written before it: the transfer's result.
    IoResult WrittenBeforeFull(const char* data, DWORD size, ULONGLONG offset, DWORD done, int error);
};

std::shared_ptr<DiskFile> LookupDiskFile(HANDLE handle);

// FILETIME from seconds and nanoseconds since 1970, and back.
FILETIME UnixToFileTime(long long seconds, long nanoseconds);
void FileTimeToUnix(const FILETIME& time, long long& seconds, long& nanoseconds);

} // namespace win32
