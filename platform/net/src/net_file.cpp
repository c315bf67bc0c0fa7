#include "platform/net/net_file.h"

#include "platform/win32/file_internal.h"
#include "transfer.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace net {

namespace {

// Puts the socket in non-blocking mode for the object's life when asked (sendfile takes no
// per-call flag), and holds its frames back until the end (a socket that is no TCP socket ignores
// it); both are put back as they were.
class PassMode {
public:
    PassMode(int fd, bool nonBlocking) : fd_(fd) {
        if (nonBlocking) {
            flags_ = ::fcntl(fd, F_GETFL, 0);
            if (flags_ >= 0 && !(flags_ & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0)
                restore_ = true;
        }
        const int on = 1;
        corked_ = ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
    }
    ~PassMode() {
        const int saved = errno;
        if (corked_) {
            const int off = 0;
            (void)::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &off, sizeof off); // sends what was held
        }
        if (restore_)
            (void)::fcntl(fd_, F_SETFL, flags_);
        errno = saved;
    }
    PassMode(const PassMode&) = delete;
    PassMode& operator=(const PassMode&) = delete;

private:
    int fd_;
    int flags_ = -1;
    bool restore_ = false;
    bool corked_ = false;
};

std::size_t Total(const FilePiece* pieces, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += pieces[i].headSize + pieces[i].size;
    return total;
}

// One system call from byte `skip` of the pieces: the rest of a head, or of a file range. The bytes
// taken, or -1 with errno (ENODATA when the file ends before its range; `fileFault` set when the
// file, not the socket, failed).
ssize_t Step(int fd, int file, const FilePiece* pieces, std::size_t count, std::size_t skip, int flags,
             bool* fileFault) {
    for (std::size_t i = 0; i < count; ++i) {
        const FilePiece& p = pieces[i];
        if (skip < p.headSize)
            return ::send(fd, static_cast<const char*>(p.head) + skip, p.headSize - skip,
                          flags | MSG_NOSIGNAL | MSG_MORE);
        skip -= p.headSize;
        if (skip < p.size) {
            off_t at = off_t(p.offset + skip);
            const ssize_t n = ::sendfile(fd, file, &at, p.size - skip);
            if (n == 0) {
                *fileFault = true;
                errno = ENODATA;
                return -1;
            }
            if (n < 0 && errno == EIO)
                *fileFault = true;
            return n;
        }
        skip -= p.size;
    }
    return 0;
}

// The disk file behind a handle, kept open while the caller holds it; null with fileFault set.
std::shared_ptr<win32::DiskFile> DiskOf(HANDLE file, FileSend* out) {
    auto disk = win32::LookupDiskFile(file);
    if (!disk || disk->fd < 0) {
        out->fileFault = true;
        errno = EBADF;
        return nullptr;
    }
    return disk;
}

} // namespace

Status SendFileSome(int fd, HANDLE file, const FilePiece* pieces, std::size_t count, FileSend* out) {
    *out = FileSend{};
    const auto disk = DiskOf(file, out);
    if (!disk)
        return Status::Failed;
    const std::size_t total = Total(pieces, count);
    PassMode mode(fd, true);
    while (out->sent < total) {
        const ssize_t n = Step(fd, disk->fd, pieces, count, out->sent, MSG_DONTWAIT, &out->fileFault);
        if (n >= 0) {
            out->sent += std::size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (out->fileFault)
            return Status::Failed;
        const Status failed = detail::FromErrno(false);
        return failed == Status::TimedOut ? Status::Ok : failed; // the socket's buffer is full
    }
    return Status::Ok;
}

Status SendFilePieces(int fd, HANDLE file, const FilePiece* pieces, std::size_t count, std::size_t skip,
                      const Limits& limits, FileSend* out) {
    *out = FileSend{};
    const auto disk = DiskOf(file, out);
    if (!disk)
        return Status::Failed;
    const auto end = detail::EndOf(limits.totalMs);
    const std::size_t total = Total(pieces, count);
    PassMode mode(fd, detail::Bounded(limits));
    while (skip < total) {
        ssize_t n = 0;
        const Status result = detail::Once(fd, POLLOUT, end, limits, &n, [&](int flags) {
            return Step(fd, disk->fd, pieces, count, skip, flags, &out->fileFault);
        });
        if (result != Status::Ok)
            return out->fileFault ? Status::Failed : result;
        skip += std::size_t(n);
        out->sent += std::size_t(n);
    }
    return Status::Ok;
}

} // namespace net
