/*
 * Emulates completion ports with a mutex, a condition variable and a packet queue, and runs
 * overlapped file transfers on a pool of worker threads. SubmitIo queues a request, a worker
 * performs it and passes the outcome to the file's Complete. GetQueuedCompletionStatus takes
 * packets off a port oldest first, including those that PostQueuedCompletionStatus puts there
 * without a transfer. Ports and the request queue have separate locks, and the queue lock is not
 * held during a transfer.
 */
#include "platform/win32/iocp.h"
#include "platform/win32/file_internal.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace win32 {

// ---- completion ports ----

void PortCore::Post(const CompletionPacket& packet) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        packets_.push_back(packet);
    }
    ready_.notify_one();
}

// On false, closed tells a closed port from a timeout; on success it keeps the caller's value. A
// timeout of 0 checks once without sleeping. The predicate is tested under the lock, so a spurious
// wakeup just resumes the wait.
bool PortCore::Get(CompletionPacket& packet, DWORD timeoutMs, bool& closed) {
    std::unique_lock<std::mutex> lock(lock_);
    auto available = [&] { return closed_ || !packets_.empty(); };
    // INFINITE is 0xFFFFFFFF, which as a count of milliseconds would run out after about 49.7
    // days, so it needs the untimed wait.
    if (timeoutMs == INFINITE) {
        ready_.wait(lock, available);
    } else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
        closed = false;
        return false;
    }
    // Closing wins over queued packets: whatever is left in the queue is no longer handed out.
    if (closed_) {
        closed = true;
        return false;
    }
    packet = packets_.front();
    packets_.pop_front();
    return true;
}

void PortCore::Close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
    }
    ready_.notify_all();
}

namespace {

// The handle's object. Files and waiting threads hold the core; closing the last handle closes the
// core, which releases the threads waiting on it.
class PortObject : public KernelObject {
public:
    PortObject() : core(std::make_shared<PortCore>()) {}
    ~PortObject() override { core->Close(); }
    std::shared_ptr<PortCore> core;
};

std::shared_ptr<PortCore> LookupPort(HANDLE handle) {
    auto port = Lookup<PortObject>(handle);
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return port->core;
}

// ---- the I/O workers: overlapped transfers run as pread/pwrite on a fixed pool of threads ----

class IoEngine {
public:
    IoEngine() {
        // hardware_concurrency may return 0 when the count is unknown. The clamp gives 4 threads
        // for 1 CPU, 16 for 8 and 32 for 64.
        const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::clamp(cpus * 2, 4u, 32u);
        for (unsigned i = 0; i < count; ++i) {
            std::thread([this] { Run(); }).detach();
        }
    }

    void Submit(std::unique_ptr<IoRequest> request) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(request));
        }
        ready_.notify_one();
    }

    // Aborts only requests still in queue_; one that a worker has already taken runs on and
    // reports its own result. The matches are moved out first so that Complete runs without the
    // queue lock.
    void Cancel(const DiskFile* file) {
        std::vector<std::unique_ptr<IoRequest>> cancelled;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (auto it = queue_.begin(); it != queue_.end();) {
                if ((*it)->file.get() == file) {
                    cancelled.push_back(std::move(*it));
                    it = queue_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& request : cancelled) {
            request->file->Complete(request->overlapped, request->event, request->notifyPort,
                                    ERROR_OPERATION_ABORTED, 0);
        }
    }

private:
    void Run() {
        for (;;) {
            std::unique_ptr<IoRequest> request;
            {
                std::unique_lock<std::mutex> lock(lock_);
                ready_.wait(lock, [&] { return !queue_.empty(); });
                request = std::move(queue_.front());
                queue_.pop_front();
            }
            IoResult result =
                request->file->Transfer(request->write, request->buffer, request->size, request->offset);
            // An error counts only if nothing was moved: 4096 bytes together with an error is
            // reported as success with 4096 bytes.
            DWORD status =
                result.bytes == 0 && result.error != 0 ? ErrnoToError(result.error) : ERROR_SUCCESS;
            // A read that asked for data and got 0 bytes without an error is at the end of the
            // file. A read of size 0 stays a success.
            if (!request->write && request->size != 0 && result.bytes == 0 && status == ERROR_SUCCESS) {
                status = ERROR_HANDLE_EOF;
            }
            request->file->Complete(request->overlapped, request->event, request->notifyPort, status,
                                    result.bytes);
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<IoRequest>> queue_;
};

IoEngine& Engine() {
    static auto* engine = new IoEngine; // its threads live as long as the process
    return *engine;
}

} // namespace

void SubmitIo(std::unique_ptr<IoRequest> request) {
    Engine().Submit(std::move(request));
}

void CancelQueuedIo(const DiskFile* file) {
    Engine().Cancel(file);
}

} // namespace win32

using namespace win32;

HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingCompletionPort, ULONG_PTR completionKey,
                              DWORD numberOfConcurrentThreads) {
    HANDLE portHandle = existingCompletionPort;
    std::shared_ptr<PortCore> core;
    if (fileHandle == INVALID_HANDLE_VALUE) {
        if (existingCompletionPort != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(std::make_shared<PortObject>());
    }
    auto file = Lookup<DiskFile>(fileHandle);
    if (!file) {
        // Another kind of file object is a bad parameter; anything that is no file object is a bad
        // handle.
        SetLastError(Lookup<FileObject>(fileHandle) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<PortObject> created;
    if (existingCompletionPort == nullptr) {
        created = std::make_shared<PortObject>();
        core = created->core;
    } else if (!(core = LookupPort(existingCompletionPort))) {
        return nullptr;
    }
    {
        // Check and assignment share the lock, so of two threads binding the same file only one
        // succeeds.
        std::lock_guard<std::mutex> guard(file->portLock);
        if (file->port) {
            SetLastError(ERROR_INVALID_PARAMETER); // a file belongs to one port
            return nullptr;
        }
        file->port = core;
        file->key = completionKey;
    }
    // The new port gets its handle only once the file has accepted it, so the failure above leaves
    // no handle behind.
    if (created) {
        portHandle = InsertHandle(created);
    }
    SetLastError(ERROR_SUCCESS);
    return portHandle;
}

BOOL GetQueuedCompletionStatus(HANDLE completionPort, LPDWORD numberOfBytesTransferred,
                               PULONG_PTR completionKey, LPOVERLAPPED* overlapped, DWORD milliseconds) {
    // Cleared first so that the caller can tell FALSE without a packet from FALSE for a failed
    // transfer, which carries its own overlapped pointer.
    if (overlapped != nullptr) {
        *overlapped = nullptr;
    }
    auto core = LookupPort(completionPort);
    if (!core) {
        return FALSE;
    }
    CompletionPacket packet{};
    bool closed = false;
    if (!core->Get(packet, milliseconds, closed)) {
        SetLastError(closed ? ERROR_ABANDONED_WAIT_0 : WAIT_TIMEOUT_ERROR);
        return FALSE;
    }
    if (numberOfBytesTransferred) {
        *numberOfBytesTransferred = packet.bytes;
    }
    if (completionKey) {
        *completionKey = packet.key;
    }
    if (overlapped) {
        *overlapped = packet.overlapped;
    }
    // The packet is consumed and the outputs are filled even when its transfer failed.
    if (packet.status != ERROR_SUCCESS) {
        SetLastError(packet.status);
        return FALSE;
    }
    return TRUE;
}

BOOL PostQueuedCompletionStatus(HANDLE completionPort, DWORD numberOfBytesTransferred,
                                ULONG_PTR completionKey, LPOVERLAPPED overlapped) {
    auto core = LookupPort(completionPort);
    if (!core) {
        return FALSE;
    }
    core->Post({numberOfBytesTransferred, completionKey, overlapped, ERROR_SUCCESS});
    return TRUE;
}
