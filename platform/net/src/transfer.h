// The one rule by which every send and receive of this library waits, repeats and fails: one
// system call per Once, waiting for readiness first when the call has limits.
#pragma once

#include "platform/net/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>

namespace net::detail {

using Clock = std::chrono::steady_clock;

// The end of a limit that starts now; max when there is none.
Clock::time_point EndOf(int ms);

inline bool Bounded(const Limits& limits) {
    return limits.idleMs >= 0 || limits.totalMs >= 0 || limits.stop != nullptr;
}

// Waits for `events` on one descriptor until the earlier of `end` and the idle limit; a closed
// descriptor fails.
Status WaitUntil(int fd, short events, Clock::time_point end, const Limits& limits);

// The status of a failed send or receive.
inline Status FromErrno(bool bounded) {
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return bounded ? Status::Ok : Status::TimedOut; // bounded: spurious readiness, wait again
    if (errno == EPIPE || errno == ECONNRESET)
        return Status::Closed;
    return Status::Failed;
}

// One system call of a transfer: with limits it waits for `events` first and does not block,
// waiting again after a spurious wake-up; an interrupted call is repeated. Ok with the call's
// result in `n`, 0 included (the caller says what an empty result means). `call` takes the flags
// to add (MSG_DONTWAIT or 0).
template <class Call>
Status Once(int fd, short events, Clock::time_point end, const Limits& limits, ssize_t* n, Call call) {
    const bool bounded = Bounded(limits);
    for (;;) {
        if (bounded) {
            const Status ready = WaitUntil(fd, events, end, limits);
            if (ready != Status::Ok)
                return ready;
        }
        *n = call(bounded ? MSG_DONTWAIT : 0);
        if (*n >= 0)
            return Status::Ok;
        if (errno == EINTR)
            continue;
        const Status failed = FromErrno(bounded);
        if (failed != Status::Ok)
            return failed;
    }
}

} // namespace net::detail
