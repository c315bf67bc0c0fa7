#include "platform/net/gather.h"

#include "transfer.h"

#include <cerrno>
#include <limits.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>

namespace net {

namespace {

// At most this many pieces go into one call; the rest follow in the next.
constexpr std::size_t kMaxPieces = std::min<std::size_t>(IOV_MAX, 64);

// The pieces from byte `skip` on, as an I/O vector of at most kMaxPieces entries; its length, and
// in `bytes` the bytes it holds.
std::size_t Vector(const Piece* pieces, std::size_t count, std::size_t skip, iovec* out, std::size_t* bytes) {
    std::size_t n = 0;
    *bytes = 0;
    for (std::size_t i = 0; i < count && n < kMaxPieces; ++i) {
        if (skip >= pieces[i].size) {
            skip -= pieces[i].size;
            continue;
        }
        out[n].iov_base = const_cast<char*>(static_cast<const char*>(pieces[i].data) + skip);
        out[n].iov_len = pieces[i].size - skip;
        skip = 0;
        *bytes += out[n].iov_len;
        ++n;
    }
    return n;
}

// One gathered send of the pieces from `skip` on; the bytes taken, or -1 with errno. `offered`
// (when given) receives the bytes the call offered.
ssize_t SendFrom(int fd, const Piece* pieces, std::size_t count, std::size_t skip, int flags,
                 std::size_t* offered = nullptr) {
    iovec vector[kMaxPieces];
    msghdr message{};
    std::size_t bytes = 0;
    message.msg_iov = vector;
    message.msg_iovlen = Vector(pieces, count, skip, vector, &bytes);
    if (offered)
        *offered = bytes;
    if (message.msg_iovlen == 0)
        return 0;
    return ::sendmsg(fd, &message, flags | MSG_NOSIGNAL);
}

std::size_t Total(const Piece* pieces, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += pieces[i].size;
    return total;
}

} // namespace

Status SendSome(int fd, const Piece* pieces, std::size_t count, std::size_t* sent) {
    *sent = 0;
    const std::size_t total = Total(pieces, count);
    while (*sent < total) {
        std::size_t offered = 0;
        ssize_t n = 0;
        const Status result =
            detail::Once(fd, POLLOUT, detail::Clock::time_point::max(), Limits{}, &n,
                         [&](int) { return SendFrom(fd, pieces, count, *sent, MSG_DONTWAIT, &offered); });
        if (result == Status::TimedOut)
            break; // the socket's buffer is full
        if (result != Status::Ok)
            return result;
        *sent += std::size_t(n);
        if (std::size_t(n) < offered)
            break; // the socket's buffer is full
    }
    return Status::Ok;
}

Status SendPieces(int fd, const Piece* pieces, std::size_t count, std::size_t skip, const Limits& limits) {
    const auto end = detail::EndOf(limits.totalMs);
    const std::size_t total = Total(pieces, count);
    while (skip < total) {
        ssize_t n = 0;
        const Status result = detail::Once(fd, POLLOUT, end, limits, &n, [&](int flags) {
            return SendFrom(fd, pieces, count, skip, flags);
        });
        if (result != Status::Ok)
            return result;
        skip += std::size_t(n);
    }
    return Status::Ok;
}

} // namespace net
