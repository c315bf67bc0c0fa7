/*
 * Carries Winsock calls out on Linux sockets, with a SOCKET holding the file descriptor number. A
 * call turns the handle into a descriptor, translates Windows option names and flags into Linux
 * ones, makes the system call, and on failure stores a WSA error through SetLastError, where
 * WSAGetLastError finds it. Inside win32::winsock a plain name such as sockaddr or linger is the
 * Windows type, while a leading :: picks the Linux type or function. The Windows constants have to
 * be saved in wsv before the #undef lines and the Linux headers, because both systems use the same
 * macro names with different values.
 */
#define WIN32_WINSOCK_IMPLEMENTATION
#include "platform/win32/winsock.h"
#include "platform/win32/error.h"

// The Windows values of the constants, taken before the Linux headers give the names their own.
namespace wsv {
// Option names and levels from callers are compared with these copies; the unprefixed macros
// further down are the Linux ones and belong only in the native calls.
constexpr int kSolSocket = SOL_SOCKET;
constexpr int kAcceptConn = SO_ACCEPTCONN;
constexpr int kReuseAddr = SO_REUSEADDR;
constexpr int kKeepAlive = SO_KEEPALIVE;
constexpr int kBroadcast = SO_BROADCAST;
constexpr int kLinger = SO_LINGER;
constexpr int kDontLinger = SO_DONTLINGER;
constexpr int kSndBuf = SO_SNDBUF;
constexpr int kRcvBuf = SO_RCVBUF;
constexpr int kSndTimeo = SO_SNDTIMEO;
constexpr int kRcvTimeo = SO_RCVTIMEO;
constexpr int kError = SO_ERROR;
constexpr int kType = SO_TYPE;
constexpr int kIpProtoTcp = IPPROTO_TCP;
constexpr int kTcpNoDelay = TCP_NODELAY;
constexpr LONG kFionbio = FIONBIO;
constexpr LONG kFionread = FIONREAD;
// Used as a mask on caller flags, so that other bits are dropped instead of reaching Linux, where
// they could mean something else.
constexpr int kMsgFlags = MSG_OOB | MSG_PEEK | MSG_DONTROUTE; // the same bits on Linux
constexpr ULONG kInaddrNone = INADDR_NONE;
} // namespace wsv

#undef AF_UNSPEC
#undef AF_INET
#undef PF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef SOCK_RAW
#undef IPPROTO_IP
#undef IPPROTO_ICMP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef INADDR_ANY
#undef INADDR_LOOPBACK
#undef INADDR_BROADCAST
#undef INADDR_NONE
#undef SOMAXCONN
#undef MSG_OOB
#undef MSG_PEEK
#undef MSG_DONTROUTE
#undef SOL_SOCKET
#undef SO_ACCEPTCONN
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_DONTLINGER
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef FIONBIO
#undef FIONREAD

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ws = win32::winsock;

// Native() reinterprets address pointers without copying, so port and address must sit at the same
// offsets and the sizes must agree. A mismatch stops the build here.
static_assert(sizeof(ws::sockaddr_in) == sizeof(::sockaddr_in));
static_assert(offsetof(ws::sockaddr_in, sin_port) == offsetof(::sockaddr_in, sin_port));
static_assert(offsetof(ws::sockaddr_in, sin_addr) == offsetof(::sockaddr_in, sin_addr));
static_assert(sizeof(ws::sockaddr) == sizeof(::sockaddr));

namespace {

// Number of successful WSAStartup calls not yet matched by WSACleanup. It never drops below zero.
std::atomic<int> g_startups{0};

// Stores the error and returns SOCKET_ERROR, so a caller can write "return Fail(...)". Functions
// that return a SOCKET or a pointer need their own failure value.
int Fail(int error) {
    SetLastError(DWORD(error));
    return SOCKET_ERROR;
}

// Several errno values can share one WSA code, so the mapping cannot be reversed. Zero is not
// handled as success: it would reach the default and become WSAEINVAL, so callers must test for it
// first.
int WsaFromErrno(int error) {
    switch (error) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so a case of its own would be a duplicate
    // label.
    case EAGAIN:
        return WSAEWOULDBLOCK;
    // Linux reports a non-blocking connect that has started as EINPROGRESS; Winsock programs
    // expect WSAEWOULDBLOCK for it.
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    // EPIPE comes from sending on a connection that can no longer be written to; Winsock has no
    // such code, so it is reported as a reset.
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAEINVAL;
    }
}

// Handles above INT_MAX, INVALID_SOCKET among them, become -1. System calls reject that with
// EBADF, which WsaFromErrno turns into WSAENOTSOCK, so most callers need no check of their own.
int Fd(SOCKET s) {
    return s > SOCKET(INT_MAX) ? -1 : int(s);
}

// A descriptor whose flags cannot be read counts as blocking.
bool NonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// The error of a failed call: on a blocking socket, "would block" means its time-out passed.
int FailErrno(int fd) {
    // Must be read first, because the fcntl inside NonBlocking can overwrite errno.
    const int error = errno;
    // Callers pass -1 as fd to skip the time-out test and get the plain translation. With a real
    // descriptor, EAGAIN from recv gives WSAETIMEDOUT on a blocking socket and WSAEWOULDBLOCK on a
    // non-blocking one.
    if ((error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS) && fd >= 0 && !NonBlocking(fd)) {
        return Fail(WSAETIMEDOUT);
    }
    return Fail(WsaFromErrno(error));
}

// Only the pointer type changes: the result refers to the caller's own memory, so what the kernel
// writes through the non-const overload lands there directly.
const ::sockaddr* Native(const ws::sockaddr* address) {
    return reinterpret_cast<const ::sockaddr*>(address);
}
::sockaddr* Native(ws::sockaddr* address) {
    return reinterpret_cast<::sockaddr*>(address);
}

// Runs a call that fills a socket address with its length in and out.
template <class Call> int WithAddress(SOCKET s, ws::sockaddr* address, int* length, Call call) {
    const int fd = Fd(s);
    // Checked before the call runs, so a bad buffer does not cost the caller an accepted
    // connection or a received datagram. Without an address the length is ignored and the call
    // gets two null pointers.
    if (address != nullptr && (length == nullptr || *length < int(sizeof(ws::sockaddr_in)))) {
        return Fail(WSAEFAULT);
    }
    // The kernel works with socklen_t, so the length goes through a local and is copied back only
    // after success; on failure *length keeps its value.
    socklen_t size = address != nullptr ? socklen_t(*length) : 0;
    const int result =
        call(fd, address != nullptr ? Native(address) : nullptr, address != nullptr ? &size : nullptr);
    if (result < 0) {
        return FailErrno(fd);
    }
    if (address != nullptr) {
        *length = int(size);
    }
    // Passed on unchanged, since it means different things: a new descriptor for accept, a byte
    // count for recvfrom, zero for the name queries.
    return result;
}

// Accepts both a full int and a shorter flag. Four bytes holding 256 are true because the whole
// int is tested; with one to three bytes only the first counts, and an empty value is false.
bool BoolOption(const char* value, int length) {
    if (length >= int(sizeof(int))) {
        int v;
        // Copied because a char pointer need not be aligned for an int.
        std::memcpy(&v, value, sizeof v);
        return v != 0;
    }
    return length >= 1 && value[0] != 0;
}

} // namespace

namespace win32::winsock {

SOCKET socket(int af, int type, int protocol) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    const int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        Fail(WsaFromErrno(errno));
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

// The length must cover at least a sockaddr_in; shorter or null names fail with WSAEFAULT before
// the kernel sees them.
int bind(SOCKET s, const sockaddr* name, int nameLength) {
    if (name == nullptr || nameLength < int(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    return ::bind(Fd(s), Native(name), socklen_t(nameLength)) == 0 ? 0 : FailErrno(-1);
}

int listen(SOCKET s, int backlog) {
    // SOMAXCONN is the Linux value here. A negative or larger backlog is brought to it, so -1 asks
    // for the longest queue.
    return ::listen(Fd(s), backlog < 0 || backlog > SOMAXCONN ? SOMAXCONN : backlog) == 0 ? 0 : FailErrno(-1);
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    const int listener = Fd(s);
    // On Windows an accepted socket inherits the listener's non-blocking mode, but accept4 does
    // not pass it on, so it is requested explicitly.
    const int flags = SOCK_CLOEXEC | (NonBlocking(listener) ? SOCK_NONBLOCK : 0);
    const int fd = WithAddress(s, address, addressLength,
                               [&](int l, ::sockaddr* a, socklen_t* n) { return ::accept4(l, a, n, flags); });
    // The error has already been stored by WithAddress; only the failure value changes, from
    // SOCKET_ERROR to INVALID_SOCKET.
    return fd < 0 ? INVALID_SOCKET : SOCKET(fd);
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    if (name == nullptr || nameLength < int(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    const int fd = Fd(s);
    // The descriptor is passed on so that a blocking connect stopped by its send time-out, which
    // Linux reports as EINPROGRESS, becomes WSAETIMEDOUT.
    return ::connect(fd, Native(name), socklen_t(nameLength)) == 0 ? 0 : FailErrno(fd);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    const int fd = Fd(s);
    // A negative length is raised to 0, since as a size_t it would turn into a huge count.
    // MSG_NOSIGNAL is needed because writing to a broken connection would otherwise raise SIGPIPE,
    // which ends the process by default; with it the call fails with EPIPE.
    const ssize_t n =
        ::send(fd, buffer, size_t(std::max(length, 0)), (flags & wsv::kMsgFlags) | MSG_NOSIGNAL);
    return n < 0 ? FailErrno(fd) : int(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    const int fd = Fd(s);
    const ssize_t n = ::recv(fd, buffer, size_t(std::max(length, 0)), flags & wsv::kMsgFlags);
    // The count fits an int because the requested length was one. Zero passes through as success,
    // which on a stream socket is how the peer's orderly close shows.
    return n < 0 ? FailErrno(fd) : int(n);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    const int fd = Fd(s);
    // With no destination the address length is forced to 0 too, whatever toLength says, so the
    // call acts like send on a connected socket.
    const ssize_t n =
        ::sendto(fd, buffer, size_t(std::max(length, 0)), (flags & wsv::kMsgFlags) | MSG_NOSIGNAL,
                 to ? Native(to) : nullptr, to ? socklen_t(toLength) : 0);
    return n < 0 ? FailErrno(fd) : int(n);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    return WithAddress(s, from, fromLength, [&](int fd, ::sockaddr* a, socklen_t* n) {
        return int(::recvfrom(fd, buffer, size_t(std::max(length, 0)), flags & wsv::kMsgFlags, a, n));
    });
}

int shutdown(SOCKET s, int how) {
    // The how values 0, 1 and 2 mean receive, send and both on either system, so they need no
    // translation.
    return ::shutdown(Fd(s), how) == 0 ? 0 : FailErrno(-1);
}

// Each branch recognises a group of Windows options, checks the value's length, converts the value
// to the Linux form and sets result. Branches that reject the input return at once; the others
// share the error check at the end.
int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    const int fd = Fd(s);
    if (value == nullptr || length <= 0) {
        return Fail(WSAEFAULT);
    }
    int result;
    if (level == wsv::kSolSocket &&
        (name == wsv::kReuseAddr || name == wsv::kKeepAlive || name == wsv::kBroadcast)) {
        // Linux expects a full int here, while callers may pass a single byte, so the value is
        // rebuilt as 0 or 1.
        const int on = BoolOption(value, length) ? 1 : 0;
        const int option = name == wsv::kReuseAddr   ? SO_REUSEADDR
                           : name == wsv::kKeepAlive ? SO_KEEPALIVE
                                                     : SO_BROADCAST;
        result = ::setsockopt(fd, SOL_SOCKET, option, &on, sizeof on);
    } else if (level == wsv::kSolSocket && (name == wsv::kLinger || name == wsv::kDontLinger)) {
        ::linger l{};
        // Both names end up in the one Linux option SO_LINGER. The Windows struct has 16-bit
        // fields and the Linux one has ints, so the fields are copied one by one.
        if (name == wsv::kLinger) {
            if (length < int(sizeof(linger))) {
                return Fail(WSAEFAULT);
            }
            linger given;
            std::memcpy(&given, value, sizeof given);
            l.l_onoff = given.l_onoff;
            l.l_linger = given.l_linger;
        } else {
            // Only the on/off field is set here; the linger time stays 0 from the initialiser.
            l.l_onoff = BoolOption(value, length) ? 0 : 1; // "don't linger" false turns lingering on
        }
        result = ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else if (level == wsv::kSolSocket && (name == wsv::kSndBuf || name == wsv::kRcvBuf)) {
        if (length < int(sizeof(int))) {
            return Fail(WSAEFAULT);
        }
        int size;
        std::memcpy(&size, value, sizeof size);
        result =
            ::setsockopt(fd, SOL_SOCKET, name == wsv::kSndBuf ? SO_SNDBUF : SO_RCVBUF, &size, sizeof size);
    } else if (level == wsv::kSolSocket && (name == wsv::kSndTimeo || name == wsv::kRcvTimeo)) {
        if (length < int(sizeof(DWORD))) {
            return Fail(WSAEFAULT);
        }
        // Windows gives the time-out as a DWORD of milliseconds, Linux takes a timeval. 2500
        // becomes 2 seconds and 500 * 1000 = 500000 microseconds. Zero means no time-out on both
        // sides.
        DWORD ms;
        std::memcpy(&ms, value, sizeof ms);
        ::timeval tv{time_t(ms / 1000), suseconds_t(ms % 1000) * 1000};
        result =
            ::setsockopt(fd, SOL_SOCKET, name == wsv::kSndTimeo ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv);
    } else if (level == wsv::kIpProtoTcp && name == wsv::kTcpNoDelay) {
        const int on = BoolOption(value, length) ? 1 : 0;
        result = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else {
        // Unlisted options are refused, not handed to Linux, where the same number could select
        // another option.
        return Fail(WSAENOPROTOOPT);
    }
    return result == 0 ? 0 : FailErrno(-1);
}

// On input *length is the room in value, on output the bytes written. The two lambdas do the
// common work: intOption reads an int option from Linux, and put hands a result to the caller.
int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    const int fd = Fd(s);
    if (value == nullptr || length == nullptr) {
        return Fail(WSAEFAULT);
    }
    auto put = [&](const void* data, int size) {
        // A buffer that is too small gets nothing, not a truncated value, and *length stays as it
        // was.
        if (*length < size) {
            return Fail(WSAEFAULT);
        }
        std::memcpy(value, data, size_t(size));
        *length = size;
        return 0;
    };
    auto intOption = [&](int linuxLevel, int linuxName, bool asBool) {
        int v = 0;
        socklen_t n = sizeof v;
        if (::getsockopt(fd, linuxLevel, linuxName, &v, &n) != 0) {
            return FailErrno(-1);
        }
        // Makes flags exactly 0 or 1, as the kernel may report another non-zero number. Sizes and
        // the socket type are passed with asBool false to keep their value.
        if (asBool) {
            v = v != 0;
        }
        return put(&v, sizeof v);
    };
    if (level == wsv::kSolSocket) {
        if (name == wsv::kReuseAddr)
            return intOption(SOL_SOCKET, SO_REUSEADDR, true);
        if (name == wsv::kKeepAlive)
            return intOption(SOL_SOCKET, SO_KEEPALIVE, true);
        if (name == wsv::kBroadcast)
            return intOption(SOL_SOCKET, SO_BROADCAST, true);
        if (name == wsv::kAcceptConn)
            return intOption(SOL_SOCKET, SO_ACCEPTCONN, true);
        if (name == wsv::kSndBuf)
            return intOption(SOL_SOCKET, SO_SNDBUF, false);
        if (name == wsv::kRcvBuf)
            return intOption(SOL_SOCKET, SO_RCVBUF, false);
        if (name == wsv::kType)
            return intOption(SOL_SOCKET, SO_TYPE, false);
        if (name == wsv::kError) {
            // The value read is itself an errno and needs translating. Reading SO_ERROR also
            // clears it in the kernel, so a second query normally gives 0.
            int error = 0;
            socklen_t n = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) != 0) {
                return FailErrno(-1);
            }
            // Zero means no pending error and must bypass WsaFromErrno, whose default would report
            // it as WSAEINVAL.
            const int code = error == 0 ? 0 : WsaFromErrno(error);
            return put(&code, sizeof code);
        }
        if (name == wsv::kLinger || name == wsv::kDontLinger) {
            ::linger l{};
            socklen_t n = sizeof l;
            if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &n) != 0) {
                return FailErrno(-1);
            }
            if (name == wsv::kDontLinger) {
                // The inverse of the setter: lingering off is reported as "don't linger" = 1.
                const int off = l.l_onoff == 0;
                return put(&off, sizeof off);
            }
            linger out{USHORT(l.l_onoff), USHORT(l.l_linger)};
            return put(&out, sizeof out);
        }
        if (name == wsv::kSndTimeo || name == wsv::kRcvTimeo) {
            ::timeval tv{};
            socklen_t n = sizeof tv;
            if (::getsockopt(fd, SOL_SOCKET, name == wsv::kSndTimeo ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, &n) !=
                0) {
                return FailErrno(-1);
            }
            // Undoes the split in setsockopt: 2 seconds and 500000 microseconds give 2000 + 500 =
            // 2500 ms.
            const DWORD ms = DWORD(tv.tv_sec * 1000 + tv.tv_usec / 1000);
            return put(&ms, sizeof ms);
        }
    } else if (level == wsv::kIpProtoTcp && name == wsv::kTcpNoDelay) {
        return intOption(IPPROTO_TCP, TCP_NODELAY, true);
    }
    return Fail(WSAENOPROTOOPT);
}

// Built on poll: the three sets are merged into one list, waited on, and then filtered in place so
// that only ready sockets remain. Windows sets are arrays of handles, not bit masks, so the first
// argument is not needed. A null timeout waits without limit.
int select(int, fd_set* read, fd_set* write, fd_set* except, const ::timeval* timeout) {
    std::vector<pollfd> fds;
    auto add = [&](fd_set* set, short events) {
        if (set == nullptr) {
            return;
        }
        for (UINT i = 0; i < set->fd_count; ++i) {
            const int fd = Fd(set->fd_array[i]);
            // A socket in several sets gets one entry with the events combined: in both read and
            // write it waits for POLLIN | POLLOUT.
            auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == fd; });
            if (it == fds.end()) {
                fds.push_back(pollfd{fd, events, 0});
            } else {
                it->events = short(it->events | events);
            }
        }
    };
    add(read, POLLIN);
    add(write, POLLOUT);
    add(except, POLLPRI);
    // Null and empty sets alike leave nothing to wait for, which is an error here and not a way to
    // sleep.
    if (fds.empty()) {
        return Fail(WSAEINVAL);
    }
    using Clock = std::chrono::steady_clock;
    // A fixed end time lets a wait broken by a signal resume with only the time left. The steady
    // clock keeps changes to the system time from affecting it.
    std::optional<Clock::time_point> deadline;
    if (timeout != nullptr) {
        deadline = Clock::now() + std::chrono::seconds(timeout->tv_sec) +
                   std::chrono::microseconds(timeout->tv_usec);
    }
    for (;;) {
        int wait = -1;
        if (deadline) {
            // Rounded up so that the wait does not end early: 400 microseconds left become 1 ms,
            // not 0. A deadline already past gives 0, which makes poll check once and return; a
            // negative number would wait forever.
            wait = int(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count()));
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), wait);
        if (ready >= 0) {
            break;
        }
        if (errno != EINTR) {
            return Fail(WsaFromErrno(errno));
        }
    }
    int count = 0;
    // Moves the ready handles to the front of the set and shortens it. Since kept never exceeds i,
    // no unread handle is overwritten. After a time-out no test succeeds, so the sets become empty
    // and the result is 0.
    auto keep = [&](fd_set* set, auto test) {
        if (set == nullptr) {
            return true;
        }
        UINT kept = 0;
        for (UINT i = 0; i < set->fd_count; ++i) {
            const int fd = Fd(set->fd_array[i]);
            // Always finds an entry, because add went through the same sets before the wait.
            auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == fd; });
            if (it->revents & POLLNVAL) {
                return false;
            }
            if (test(it->revents)) {
                set->fd_array[kept++] = set->fd_array[i];
            }
        }
        set->fd_count = kept;
        // Counts per set, so a socket ready for both reading and writing adds 2.
        count += int(kept);
        return true;
    };
    // A hang-up or error counts as readable because recv would return at once. A socket in error
    // is left out of the write set and shown in the except set, where Winsock programs look for a
    // failed connect. The && stops at the first set holding an invalid descriptor.
    const bool valid = keep(read, [](short r) { return (r & (POLLIN | POLLHUP | POLLERR)) != 0; }) &&
                       keep(write, [](short r) { return (r & POLLOUT) != 0 && (r & POLLERR) == 0; }) &&
                       keep(except, [](short r) { return (r & (POLLPRI | POLLERR)) != 0; });
    return valid ? count : Fail(WSAENOTSOCK);
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    // WithAddress allows a null address for accept and recvfrom, but here the address is the whole
    // result, so null is refused first.
    if (name == nullptr) {
        return Fail(WSAEFAULT);
    }
    return WithAddress(s, name, nameLength,
                       [](int fd, ::sockaddr* a, socklen_t* n) { return ::getsockname(fd, a, n); });
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength) {
    if (name == nullptr) {
        return Fail(WSAEFAULT);
    }
    return WithAddress(s, name, nameLength,
                       [](int fd, ::sockaddr* a, socklen_t* n) { return ::getpeername(fd, a, n); });
}

int gethostname(char* name, int nameLength) {
    // Zero-filled, and one byte is withheld from the call, so the text is terminated even if the
    // name was cut.
    char host[256] = {};
    if (name == nullptr || ::gethostname(host, sizeof host - 1) != 0 ||
        int(std::strlen(host)) >= nameLength) {
        return Fail(WSAEFAULT);
    }
    std::memcpy(name, host, std::strlen(host) + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    // Owns everything the returned hostent points to, one copy per thread. The caller must not
    // free it, and the next successful call on the same thread replaces it.
    thread_local struct {
        hostent entry;
        std::string name;
        std::vector<in_addr> addresses;
        std::vector<char*> list;
        char* aliases[1];
    } result;
    char host[256] = {};
    if (name == nullptr || *name == '\0') { // the local host
        ::gethostname(host, sizeof host - 1);
        name = host;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        SetLastError(rc == EAI_AGAIN ? WSATRY_AGAIN : rc == EAI_NONAME ? WSAHOST_NOT_FOUND : WSANO_DATA);
        return nullptr;
    }
    // Copied into result because freeaddrinfo releases the canonical name, and name itself may
    // point to the local host buffer.
    result.name = found->ai_canonname ? found->ai_canonname : name;
    result.addresses.clear();
    for (addrinfo* it = found; it != nullptr; it = it->ai_next) {
        in_addr a{};
        a.s_addr = reinterpret_cast<const ::sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
        // Keeps the first occurrence of an address, so the resolver's order is preserved.
        if (std::none_of(result.addresses.begin(), result.addresses.end(),
                         [&](const in_addr& b) { return b.s_addr == a.s_addr; })) {
            result.addresses.push_back(a);
        }
    }
    ::freeaddrinfo(found);
    result.list.clear();
    // Pointers are taken only once addresses is complete, since a later push_back could move its
    // elements and leave them dangling.
    for (in_addr& a : result.addresses) {
        result.list.push_back(reinterpret_cast<char*>(&a));
    }
    // The null ends the list for callers, who get no count; the same holds for aliases, which is
    // always empty.
    result.list.push_back(nullptr);
    result.aliases[0] = nullptr;
    result.entry.h_name = result.name.data();
    result.entry.h_aliases = result.aliases;
    result.entry.h_addrtype = AF_INET;
    result.entry.h_length = 4;
    result.entry.h_addr_list = result.list.data();
    return &result.entry;
}

ULONG inet_addr(const char* text) {
    ::in_addr parsed{};
    if (text == nullptr || ::inet_aton(text, &parsed) == 0) {
        return wsv::kInaddrNone;
    }
    return parsed.s_addr;
}

char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    const auto& b = address.S_un.S_un_b;
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
    return text;
}

} // namespace win32::winsock

// Errors are returned directly and not stored with SetLastError. A failed call does not raise the
// startup count and so needs no WSACleanup.
int WSAStartup(WORD version, LPWSADATA data) {
    if (data == nullptr) {
        return WSAEFAULT;
    }
    if (LOBYTE(version) < 1) {
        return WSAVERNOTSUPPORTED;
    }
    *data = WSADATA{};
    data->wHighVersion = MAKEWORD(2, 2);
    // The low byte is the major version, the high byte the minor. Requests above 2.2 are lowered
    // to it, so 2.3 and 3.0 both yield 2.2, while 1.1 is kept.
    data->wVersion =
        LOBYTE(version) > 2 || (LOBYTE(version) == 2 && HIBYTE(version) > 2) ? MAKEWORD(2, 2) : version;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int count = g_startups.load();
    // A failed exchange reloads count, so the loop retries with the current value and stops at
    // zero. A plain decrement could go negative when threads race for the last startup.
    while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? 0 : Fail(WSANOTINITIALISED);
}

int WSAGetLastError() {
    // Socket and general Win32 errors share one slot, so read it before another call can replace
    // it.
    return int(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(DWORD(error));
}

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout) {
    namespace pb = win32::winsock::poll_bits;
    if (fdArray == nullptr && fds != 0) {
        return Fail(WSAEFAULT);
    }
    // Works on a separate array because the structure and event bits differ from Linux. Entries
    // keep their index, which lets the results be copied back by position.
    std::vector<pollfd> native(fds);
    for (ULONG i = 0; i < fds; ++i) {
        const SHORT e = fdArray[i].events;
        short n = 0;
        if (e & (pb::kRdNorm | pb::kRdBand))
            n |= POLLIN;
        if (e & pb::kPri)
            n |= POLLPRI;
        if (e & (pb::kWrNorm | pb::kWrBand))
            n |= POLLOUT;
        // poll skips negative descriptors and leaves their revents at 0, so an INVALID_SOCKET
        // entry is ignored and not treated as an error.
        native[i] = pollfd{fdArray[i].fd == INVALID_SOCKET ? -1 : Fd(fdArray[i].fd), n, 0};
    }
    int ready;
    do {
        ready = ::poll(native.data(), nfds_t(fds), timeout < 0 ? -1 : timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return Fail(WsaFromErrno(errno));
    }
    // Also runs after a time-out, so old revents are cleared. Normal and band data were merged on
    // the way in, so only the "normal" bits are reported back.
    for (ULONG i = 0; i < fds; ++i) {
        const short r = native[i].revents;
        SHORT w = 0;
        if (r & POLLIN)
            w |= pb::kRdNorm;
        if (r & POLLPRI)
            w |= pb::kPri;
        if (r & POLLOUT)
            w |= pb::kWrNorm;
        if (r & POLLERR)
            w |= pb::kErr;
        if (r & POLLHUP)
            w |= pb::kHup;
        if (r & POLLNVAL)
            w |= pb::kNval;
        fdArray[i].revents = w;
    }
    return ready;
}

int closesocket(SOCKET s) {
    return ::close(Fd(s)) == 0 ? 0 : Fail(WSAENOTSOCK);
}

int ioctlsocket(SOCKET s, LONG command, ULONG* argument) {
    if (argument == nullptr) {
        return Fail(WSAEFAULT);
    }
    const int fd = Fd(s);
    if (command == wsv::kFionbio) {
        // The current flags are read first so that only O_NONBLOCK changes. This is the flag
        // NonBlocking looks at, so it also decides how FailErrno reports EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
            return Fail(WSAENOTSOCK);
        }
        return 0;
    }
    if (command == wsv::kFionread) {
        // The kernel writes an int, so it gets a local one, and *argument changes only on success.
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0) {
            return FailErrno(-1);
        }
        *argument = ULONG(waiting);
        return 0;
    }
    return Fail(WSAEINVAL);
}

int ioctlsocket(SOCKET s, LONG command, unsigned long* argument) {
    if (argument == nullptr) {
        return Fail(WSAEFAULT);
    }
    // Windows' u_long has 32 bits and callers pass 32-bit variables cast to it: an input is read
    // from those bits only. A result fills the variable of the declared type.
    ULONG value;
    std::memcpy(&value, argument, sizeof value);
    // The type of &value selects the ULONG overload above, so this is not a recursive call.
    const int rc = ioctlsocket(s, command, &value);
    // Only FIONREAD produces a result; for FIONBIO the caller's variable is left untouched.
    if (rc == 0 && command == wsv::kFionread) {
        *argument = value;
    }
    return rc;
}
