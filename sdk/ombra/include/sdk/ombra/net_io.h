// Small blocking TCP helpers with time-outs, shared by the device SDK and the device simulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombra_net {

// An owned socket descriptor (-1 when empty).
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
    int Release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void Close();
    // Unblocks readers and writers on other threads without releasing the descriptor.
    void Shutdown();

private:
    int fd_ = -1;
};

// IPv4 dotted text to a host-order value (first octet most significant); false when malformed.
bool ParseIPv4(const std::string& text, std::uint32_t& out);
std::string FormatIPv4(std::uint32_t value);

// Connects within timeoutMs. Empty socket on failure.
Socket Connect(const std::string& ip, std::uint16_t port, int timeoutMs);
// Listens on ip:port (port 0 picks a free one); `boundPort` receives the port.
Socket Listen(const std::string& ip, std::uint16_t port, std::uint16_t& boundPort);
// Accepts one connection, waiting at most timeoutMs; empty on time-out.
Socket Accept(const Socket& listener, int timeoutMs, std::uint32_t* peerIp = nullptr);

bool SendAll(int fd, const void* data, std::size_t size);
// Receives exactly `size` bytes, waiting at most timeoutMs for each piece. Returns the number
// received (less on time-out, close or error).
std::size_t RecvExact(int fd, void* data, std::size_t size, int timeoutMs);
// 1 readable, 0 time-out, -1 error.
int WaitReadable(int fd, int timeoutMs);
// The socket's local IPv4 address (host order), 0 when unknown.
std::uint32_t LocalAddress(int fd);
void SetNoDelay(int fd);

} // namespace ombra_net
