/*
 * Fits the net functions to the SDK's conventions: host byte order for addresses and ports, and
 * plain results (an empty Socket, a bool, a code or a byte count) in place of a net::Status. Bytes
 * are swapped at this border, in both directions. Connected and accepted sockets leave it with
 * Nagle's delay switched off.
 */
#include "sdk/ombra/net_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

namespace ombra_net {

namespace {
net::Endpoint At(std::uint32_t ip, std::uint16_t port) {
    return net::Endpoint{htonl(ip), htons(port)};
}
} // namespace

bool ParseIPv4(const std::string& text, std::uint32_t& out) {
    std::uint32_t address;
    if (!net::ParseAddress(text, &address))
        return false;
    out = ntohl(address);
    return true;
}

std::string FormatIPv4(std::uint32_t v) {
    // The longest text is four groups of three digits and three dots, 15 characters plus the
    // terminator, so 20 bytes are enough.
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    return buf;
}

Socket Connect(const std::string& ip, std::uint16_t port, int timeoutMs) {
    std::uint32_t addr;
    Socket s;
    if (!ParseIPv4(ip, addr) || net::ConnectTcp(At(addr, port), net::Idle(timeoutMs), &s) != net::Status::Ok)
        return {};
    SetNoDelay(s.Fd());
    return s;
}

Socket Listen(const std::string& ip, std::uint16_t port, std::uint16_t& boundPort) {
    std::uint32_t addr;
    Socket s;
    if (!ParseIPv4(ip, addr) || net::Listen(At(addr, port), 64, &s, &boundPort) != net::Status::Ok)
        return {};
    return s;
}

Socket Accept(const Socket& listener, int timeoutMs, std::uint32_t* peerIp) {
    Socket s;
    net::Endpoint peer;
    if (net::Accept(listener.Fd(), net::Idle(timeoutMs), &s, &peer) != net::Status::Ok)
        return {};
    if (peerIp)
        *peerIp = ntohl(peer.address);
    SetNoDelay(s.Fd());
    return s;
}

bool SendAll(int fd, const void* data, std::size_t size) {
    return net::SendAll(fd, data, size) == net::Status::Ok;
}

int WaitReadable(int fd, int timeoutMs) {
    return net::ReadyCode(net::WaitReadable(fd, net::Idle(timeoutMs)));
}

// A timeout, a closed peer and an error all show as a count below size, so callers compare the
// result with the size they asked for.
std::size_t RecvExact(int fd, void* data, std::size_t size, int timeoutMs) {
    std::size_t got = 0;
    const net::Status status = net::RecvExact(fd, data, size, net::Idle(timeoutMs), &got);
    (void)status; // the count says how far it got
    return got;
}

std::uint32_t LocalAddress(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
        return 0;
    return ntohl(sa.sin_addr.s_addr);
}

void SetNoDelay(int fd) {
    net::SetNoDelay(fd);
}

} // namespace ombra_net
