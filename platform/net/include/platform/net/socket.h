// Blocking TCP and UDP over Linux descriptors with bounded waits: whole sends, exact receives,
// readiness waits over one socket or several, connects with a time-out, listeners, accepts, hard
// closes and one-datagram sends and receives. A descriptor of the socket
// stand-in (SOCKET) is the same number and may be passed as it is.
//
// Every call answers a Status; on Status::Failed errno still holds the reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

enum class Status {
    Ok,
    TimedOut, // a wait passed its limit
    Stopped,  // the stop flag was raised
    Closed,   // the peer closed the connection
    Failed,   // a system call failed; errno says why
};

constexpr int kForever = -1;
// How often a wait looks at the stop flag.
constexpr int kStopSliceMs = 100;

// The limits of one call. `idleMs` bounds each wait for the socket (the next piece of a transfer),
// `totalMs` the whole call; kForever leaves a limit out. A raised `stop` ends the call within
// kStopSliceMs.
struct Limits {
    int idleMs = kForever;
    int totalMs = kForever;
    const std::atomic<bool>* stop = nullptr;
};

inline Limits Idle(int ms, const std::atomic<bool>* stop = nullptr) {
    return Limits{ms, kForever, stop};
}
inline Limits Total(int ms, const std::atomic<bool>* stop = nullptr) {
    return Limits{kForever, ms, stop};
}

// An owned descriptor (-1 when empty), closed when it goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.Release()) {}
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }
    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    [[nodiscard]] int Release() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    void Close();
    // Unblocks readers and writers on other threads without releasing the descriptor.
    void Shutdown();

private:
    int fd_ = -1;
};

// An IPv4 peer or local end, both in network byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The three-way form some callers keep: 1 ready (Ok), 0 time-out, -1 anything else.
inline int ReadyCode(Status status) {
    return status == Status::Ok ? 1 : status == Status::TimedOut ? 0 : -1;
}

// A dotted IPv4 address in network byte order; false when the text is not one.
[[nodiscard]] bool ParseAddress(const std::string& text, std::uint32_t* address);

// Waits until the socket can be read (data, or the peer closed) or written.
[[nodiscard]] Status WaitReadable(int fd, const Limits& limits);
[[nodiscard]] Status WaitWritable(int fd, const Limits& limits);

// The directions of a wait over several descriptors.
enum Direction : unsigned char { kRead = 1, kWrite = 2 };
// One descriptor of a wait over several (a socket, a wake pipe or eventfd, ...): the directions
// wanted, and after the wait those that are ready. A hang-up or an error makes every wanted
// direction ready, so the next call sees why; `failed` tells that an error is pending.
struct Waited {
    int fd = -1;
    unsigned char want = kRead;
    unsigned char ready = 0;
    bool failed = false;
};
// Waits until at least one of `count` descriptors is ready (Ok), the limits pass (TimedOut) or the
// stop flag rises (Stopped). A negative `fd` or one that wants nothing is left out.
[[nodiscard]] Status Wait(Waited* set, std::size_t count, const Limits& limits);

// Without waiting: true when the peer has closed or reset the connection. Data still waiting to be
// read is left where it is and counts as not closed.
[[nodiscard]] bool PeerClosed(int fd);

// Sends the whole buffer. Without limits this is a plain blocking send (the socket's own send
// time-out still applies); with limits the pieces are sent without blocking between waits.
[[nodiscard]] Status SendAll(int fd, const void* data, std::size_t size, const Limits& limits = {});
// Sends once what the socket takes of the buffer (at least a byte on Ok) into `sent`; the limits
// bound the wait for room. Without limits this is one plain send: a non-blocking socket without
// room is TimedOut.
[[nodiscard]] Status SendSome(int fd, const void* data, std::size_t size, std::size_t* sent,
                              const Limits& limits = {});
// One send without waiting of the last bytes before the connection is closed or shut: a short tail
// is held back so that the close's end of stream leaves in the same packet. A non-blocking socket
// without room is TimedOut. Only for a socket that is closed or shut right after its last byte.
[[nodiscard]] Status SendBeforeClose(int fd, const void* data, std::size_t size, std::size_t* sent);
// The bytes received and waiting to be read; 0 when none or on an error.
std::size_t BytesWaiting(int fd);
// Receives exactly `size` bytes; `got` (when given) says how many arrived before a failure.
[[nodiscard]] Status RecvExact(int fd, void* data, std::size_t size, const Limits& limits = {},
                               std::size_t* got = nullptr);
// Waits for data and receives what is there, at most `capacity` bytes, into `got`. Without limits
// this is one plain receive: a non-blocking socket without data is TimedOut. On Closed errno is
// ECONNRESET for a reset and 0 for an orderly close.
[[nodiscard]] Status RecvSome(int fd, void* data, std::size_t capacity, std::size_t* got,
                              const Limits& limits = {});

// Connects a socket (already created, perhaps bound) to `to`, leaving it blocking.
[[nodiscard]] Status Connect(int fd, const Endpoint& to, const Limits& limits);
// A new TCP socket connected to `to` into `out`.
[[nodiscard]] Status ConnectTcp(const Endpoint& to, const Limits& limits, Socket* out);

// A TCP listener on `at` (address 0: every local address; port 0: a free port) with address reuse;
// `bound` (when given) receives the port it got.
[[nodiscard]] Status Listen(const Endpoint& at, int backlog, Socket* out, std::uint16_t* bound = nullptr);
// One connection from the listener into `out`, its peer into `peer` (when given), non-blocking
// when `nonBlocking`. Without limits this is one plain accept: a non-blocking listener without a
// waiting connection is TimedOut.
[[nodiscard]] Status Accept(int listener, const Limits& limits, Socket* out, Endpoint* peer = nullptr,
                            bool nonBlocking = false);

// A UDP socket bound to `at` (address 0: every local address; port 0: a free port), with address
// reuse, and with broadcast allowed when `broadcast`; `bound` (when given) receives its port.
[[nodiscard]] Status OpenDatagram(const Endpoint& at, bool broadcast, Socket* out,
                                  std::uint16_t* bound = nullptr);
// Sends one datagram of `size` bytes to `to`, or to the connected peer when `to` is null. A send
// the socket takes only in part is Failed. With limits a full send buffer is waited out.
[[nodiscard]] Status SendDatagram(int fd, const void* data, std::size_t size, const Endpoint* to = nullptr,
                                  const Limits& limits = {});
// Receives one datagram, at most `capacity` bytes of it (the rest of a longer one is lost), into
// `got`, its sender into `from` (when given). An empty datagram is Ok with `got` 0. Without limits
// a socket's own receive time-out or a non-blocking socket without data is TimedOut.
[[nodiscard]] Status ReceiveDatagram(int fd, void* data, std::size_t capacity, std::size_t* got,
                                     Endpoint* from = nullptr, const Limits& limits = {});

// Sets the socket's receive and send time-outs of blocking calls.
void SetTimeouts(int fd, int ms);
void SetNoDelay(int fd);
// Closes with linger off: the peer sees a reset, no time-wait is left behind.
void CloseHard(int fd);

} // namespace net
