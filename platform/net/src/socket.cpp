/*
 * Wraps IPv4 TCP and UDP system calls so that each ends with a Status, under a total limit, an
 * idle limit and a stop flag. Transfers go through Once, which waits by WaitUntil and PollUntil
 * before its system call when there are limits. A call made of several transfers fixes the end of
 * its total limit once, while the idle limit starts anew with each wait. Endpoint holds address
 * and port in network byte order; ports given back through `bound` are in host order.
 */
#include "platform/net/socket.h"

#include "transfer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace net {

namespace detail {

// The max value stands for no limit, so std::min with a real end picks the real one.
Clock::time_point EndOf(int ms) {
    return ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
}

namespace {

// One wait over `set` until the earlier of `end` and the idle limit, in slices while a stop flag is
// given. Polls at least once, so a limit of 0 still sees a descriptor that is ready. On Ok the
// entries' revents say which are ready.
Status PollUntil(pollfd* set, std::size_t count, Clock::time_point end, const Limits& limits) {
    // Counted from this call, so progress between two waits renews the idle limit but not `end`.
    // With 200 ms left in total and an idle limit of 50, this wait ends after 50.
    end = std::min(end, EndOf(limits.idleMs));
    for (;;) {
        // Looked at before the poll, so a raised flag wins over a descriptor that is ready.
        if (limits.stop && limits.stop->load())
            return Status::Stopped;
        int timeout = -1;
        if (end != Clock::time_point::max()) {
            // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would spin with a
            // timeout of 0 until the end passed. A past end gives 0, and the upper bound keeps the
            // value within an int; a longer wait goes round the loop again.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            timeout = int(std::max<long long>(0, std::min<long long>(left, 1 << 30)));
        }
        // Raising the flag does not wake poll, so the slice bounds how late a stop is noticed.
        if (limits.stop)
            timeout = timeout < 0 ? kStopSliceMs : std::min(timeout, kStopSliceMs);
        const int rc = ::poll(set, nfds_t(count), timeout);
        if (rc < 0) {
            // Repeating does not lengthen the wait, because `end` is a point in time and the
            // timeout is worked out again.
            if (errno == EINTR)
                continue;
            return Status::Failed;
        }
        if (rc > 0)
            return Status::Ok;
        // A poll that found nothing may have ended only its slice; the clock tells whether the
        // limit itself is over.
        if (Clock::now() >= end)
            return Status::TimedOut;
    }
}

} // namespace

Status WaitUntil(int fd, short events, Clock::time_point end, const Limits& limits) {
    pollfd p{fd, events, 0};
    const Status result = PollUntil(&p, 1, end, limits);
    // poll reports an invalid descriptor as ready. POLLERR and POLLHUP stay Ok, so that the system
    // call that follows gives the actual error. A negative fd is skipped by poll, which makes the
    // wait a plain pause.
    if (result == Status::Ok && (p.revents & POLLNVAL)) {
        errno = EBADF;
        return Status::Failed;
    }
    return result;
}

} // namespace detail

namespace {

using namespace detail;

// Copies port and address unswapped, as both are in network order already.
sockaddr_in Native(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.address;
    return a;
}

} // namespace

Socket& Socket::operator=(Socket&& o) noexcept {
    // Without this check a move onto itself would close the descriptor it should keep.
    if (this != &o) {
        Close();
        fd_ = o.Release();
    }
    return *this;
}

void Socket::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second Close do nothing; the kernel may have given the same number to another socket
    // by then.
    fd_ = -1;
}

// Ends both directions but keeps the descriptor, so a thread blocked on it wakes up and the number
// cannot be reused under it.
void Socket::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

// Takes dotted IPv4 text only, no host names; `*address` is left alone when the text does not
// parse.
bool ParseAddress(const std::string& text, std::uint32_t* address) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    *address = a.s_addr;
    return true;
}

Status WaitReadable(int fd, const Limits& limits) {
    return WaitUntil(fd, POLLIN, EndOf(limits.totalMs), limits);
}

Status WaitWritable(int fd, const Limits& limits) {
    return WaitUntil(fd, POLLOUT, EndOf(limits.totalMs), limits);
}

Status Wait(Waited* set, std::size_t count, const Limits& limits) {
    constexpr std::size_t kOnStack = 8;
    pollfd onStack[kOnStack];
    std::vector<pollfd> onHeap;
    pollfd* polled = onStack;
    if (count > kOnStack) {
        onHeap.resize(count);
        polled = onHeap.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const short events =
            short(((set[i].want & kRead) ? POLLIN : 0) | ((set[i].want & kWrite) ? POLLOUT : 0));
        // An entry that wants nothing gets fd -1, which poll skips. With its own fd it would still
        // report a hang-up, and the wait would return for it each time.
        polled[i] = pollfd{events ? set[i].fd : -1, events, 0};
        set[i].ready = 0;
        set[i].failed = false;
    }
    const Status result = PollUntil(polled, count, EndOf(limits.totalMs), limits);
    if (result != Status::Ok)
        return result;
    for (std::size_t i = 0; i < count; ++i) {
        const short r = polled[i].revents;
        // A broken descriptor counts as ready for whatever was wanted, so the caller's next read
        // or write meets the end or the error. A hang-up alone does not set `failed`.
        const bool broken = (r & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        set[i].ready = (r & POLLIN) || broken ? (set[i].want & kRead) : 0;
        set[i].ready |= (r & POLLOUT) || broken ? (set[i].want & kWrite) : 0;
        set[i].failed = (r & (POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

bool PeerClosed(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    // A full hang-up or an error counts as closed even if bytes are still unread.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    char one;
    // Peeks, so a waiting byte stays for the next reader. A peer that sent data and then ended its
    // side is not closed yet: the peek gives 1 until the data is read, then 0.
    const ssize_t n = ::recv(fd, &one, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

Status SendAll(int fd, const void* data, std::size_t size, const Limits& limits) {
    // Fixed before the loop, so that many small sends share one total limit.
    const Clock::time_point end = EndOf(limits.totalMs);
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = 0;
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as Closed,
        // instead of a SIGPIPE that would end the process.
        const Status sent = Once(fd, POLLOUT, end, limits, &n,
                                 [&](int flags) { return ::send(fd, p, size, MSG_NOSIGNAL | flags); });
        if (sent != Status::Ok)
            return sent;
        p += n;
        size -= std::size_t(n);
    }
    return Status::Ok;
}

Status SendSome(int fd, const void* data, std::size_t size, std::size_t* sent, const Limits& limits) {
    ssize_t n = 0;
    const Status result = Once(fd, POLLOUT, EndOf(limits.totalMs), limits, &n,
                               [&](int flags) { return ::send(fd, data, size, MSG_NOSIGNAL | flags); });
    *sent = result == Status::Ok ? std::size_t(n) : 0;
    return result;
}

Status SendBeforeClose(int fd, const void* data, std::size_t size, std::size_t* sent) {
    ssize_t n = 0;
    // Ignores the flags Once offers and never blocks in the send. MSG_MORE holds back a last
    // partial segment so that it can leave together with the FIN; the close should follow soon.
    const Status result = Once(fd, POLLOUT, EndOf(kForever), Limits{}, &n, [&](int) {
        return ::send(fd, data, size, MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT);
    });
    *sent = result == Status::Ok ? std::size_t(n) : 0;
    return result;
}

// A failed ioctl gives 0, the same as an empty socket.
std::size_t BytesWaiting(int fd) {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? std::size_t(waiting) : 0;
}

Status RecvExact(int fd, void* data, std::size_t size, const Limits& limits, std::size_t* got) {
    const Clock::time_point end = EndOf(limits.totalMs);
    auto p = static_cast<char*>(data);
    std::size_t have = 0;
    Status result = Status::Ok;
    while (have < size) {
        ssize_t n = 0;
        result = Once(fd, POLLIN, end, limits, &n,
                      [&](int flags) { return ::recv(fd, p + have, size - have, flags); });
        // At least one byte was asked for, so 0 is the peer's end. If 10 are wanted and the end
        // comes after 4, the result is Closed with `*got` 4, which tells a cut message from an end
        // before its first byte.
        if (result == Status::Ok && n == 0)
            result = Status::Closed;
        if (result != Status::Ok)
            break;
        have += std::size_t(n);
    }
    if (got)
        *got = have;
    return result;
}

Status RecvSome(int fd, void* data, std::size_t capacity, std::size_t* got, const Limits& limits) {
    *got = 0;
    ssize_t n = 0;
    const Status result = Once(fd, POLLIN, EndOf(limits.totalMs), limits, &n,
                               [&](int flags) { return ::recv(fd, data, capacity, flags); });
    if (result != Status::Ok)
        return result;
    // A recv into no space returns 0 on an open connection too. errno 0 sets an orderly end apart
    // from a reset, which is also Closed.
    if (n == 0 && capacity > 0) {
        errno = 0;
        return Status::Closed;
    }
    *got = std::size_t(n);
    return Status::Ok;
}

Status Connect(int fd, const Endpoint& to, const Limits& limits) {
    // Non-blocking only for the attempt, so that the wait can keep the limits; the old flags come
    // back below on success and failure alike.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return Status::Failed;
    const sockaddr_in a = Native(to);
    Status result = Status::Ok;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        result = errno == EINPROGRESS ? WaitWritable(fd, limits) : Status::Failed;
        if (result == Status::Ok) {
            // Writable means only that the attempt is over; SO_ERROR says how it went.
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                result = Status::Failed;
            } else if (error != 0) {
                errno = error;
                result = Status::Failed;
            }
        }
    }
    // Restoring the flags could overwrite the errno the caller is to see.
    const int kept = errno;
    ::fcntl(fd, F_SETFL, flags);
    errno = kept;
    return result;
}

Status ConnectTcp(const Endpoint& to, const Limits& limits, Socket* out) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!s.Valid())
        return Status::Failed;
    const Status result = Connect(s.Fd(), to, limits);
    if (result == Status::Ok)
        *out = std::move(s);
    return result;
}

Status Listen(const Endpoint& at, int backlog, Socket* out, std::uint16_t* bound) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!s.Valid())
        return Status::Failed;
    const int on = 1;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Native(at);
    if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s.Fd(), backlog) != 0)
        return Status::Failed;
    socklen_t length = sizeof a;
    // With port 0 the kernel picks one, so the bound port is read back from the socket.
    if (bound) {
        if (::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return Status::Failed;
        *bound = ntohs(a.sin_port);
    }
    *out = std::move(s);
    return Status::Ok;
}

Status Accept(int listener, const Limits& limits, Socket* out, Endpoint* peer, bool nonBlocking) {
    const bool bounded = Bounded(limits);
    if (bounded) {
        const Status ready = WaitReadable(listener, limits);
        if (ready != Status::Ok)
            return ready;
    }
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int fd;
    do
        fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&a), &length,
                       SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    while (fd < 0 && errno == EINTR);
    // Without limits, EAGAIN comes from a receive timeout on the listener or from a non-blocking
    // one with nothing queued. After a wait it means the connection is gone again, and that is
    // Failed.
    if (fd < 0)
        return !bounded && (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::TimedOut : Status::Failed;
    *out = Socket(fd);
    if (peer)
        *peer = Endpoint{a.sin_addr.s_addr, a.sin_port};
    return Status::Ok;
}

Status OpenDatagram(const Endpoint& at, bool broadcast, Socket* out, std::uint16_t* bound) {
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.Valid())
        return Status::Failed;
    const int on = 1;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Checked, unlike SO_REUSEADDR, because sends to a broadcast address are refused without it.
    if (broadcast && ::setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return Status::Failed;
    sockaddr_in a = Native(at);
    if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return Status::Failed;
    if (bound) {
        socklen_t length = sizeof a;
        if (::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return Status::Failed;
        *bound = ntohs(a.sin_port);
    }
    *out = std::move(s);
    return Status::Ok;
}

Status SendDatagram(int fd, const void* data, std::size_t size, const Endpoint* to, const Limits& limits) {
    sockaddr_in a{};
    if (to)
        a = Native(*to);
    ssize_t n = 0;
    const Status result = Once(fd, POLLOUT, EndOf(limits.totalMs), limits, &n, [&](int flags) {
        return ::sendto(fd, data, size, MSG_NOSIGNAL | flags,
                        to ? reinterpret_cast<const sockaddr*>(&a) : nullptr, to ? sizeof a : 0);
    });
    // A datagram cannot be continued by a second send, so a short one is an error.
    if (result == Status::Ok && std::size_t(n) != size) {
        errno = EMSGSIZE;
        return Status::Failed;
    }
    return result;
}

Status ReceiveDatagram(int fd, void* data, std::size_t capacity, std::size_t* got, Endpoint* from,
                       const Limits& limits) {
    sockaddr_in a{};
    ssize_t n = 0;
    const Status result = Once(fd, POLLIN, EndOf(limits.totalMs), limits, &n, [&](int flags) {
        // Set anew for each call, since recvfrom overwrites it and Once may repeat. An empty
        // datagram is Ok with 0 bytes, not an end.
        socklen_t length = sizeof a;
        return ::recvfrom(fd, data, capacity, flags, reinterpret_cast<sockaddr*>(&a), &length);
    });
    *got = result == Status::Ok ? std::size_t(n) : 0;
    if (result == Status::Ok && from)
        *from = Endpoint{a.sin_addr.s_addr, a.sin_port};
    return result;
}

void SetTimeouts(int fd, int ms) {
    // 1500 ms becomes 1 s and 500000 us; 0 means no timeout to the kernel. A call without limits
    // that runs into it reports TimedOut.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void SetNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void CloseHard(int fd) {
    // Lingering for 0 seconds makes close drop unsent data and send a reset, so the peer sees an
    // error instead of an orderly end.
    linger off{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(fd);
}

} // namespace net
