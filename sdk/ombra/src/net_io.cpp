#include "sdk/ombra/net_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace ombra_net {

Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.Release();
    }
    return *this;
}

void Socket::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void Socket::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

bool ParseIPv4(const std::string& text, std::uint32_t& out) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    out = ntohl(a.s_addr);
    return true;
}

std::string FormatIPv4(std::uint32_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    return buf;
}

static sockaddr_in Address(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(ip);
    return sa;
}

Socket Connect(const std::string& ip, std::uint16_t port, int timeoutMs) {
    std::uint32_t addr;
    if (!ParseIPv4(ip, addr))
        return {};
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.Valid())
        return {};
    int flags = fcntl(s.Fd(), F_GETFL, 0);
    fcntl(s.Fd(), F_SETFL, flags | O_NONBLOCK);
    sockaddr_in sa = Address(addr, port);
    int rc = ::connect(s.Fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc != 0) {
        if (errno != EINPROGRESS)
            return {};
        pollfd p{s.Fd(), POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return {};
    }
    fcntl(s.Fd(), F_SETFL, flags);
    SetNoDelay(s.Fd());
    return s;
}

Socket Listen(const std::string& ip, std::uint16_t port, std::uint16_t& boundPort) {
    std::uint32_t addr;
    if (!ParseIPv4(ip, addr))
        return {};
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.Valid())
        return {};
    int one = 1;
    setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = Address(addr, port);
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return {};
    if (::listen(s.Fd(), 64) != 0)
        return {};
    socklen_t len = sizeof sa;
    getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.sin_port);
    return s;
}

Socket Accept(const Socket& listener, int timeoutMs, std::uint32_t* peerIp) {
    if (WaitReadable(listener.Fd(), timeoutMs) != 1)
        return {};
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd = ::accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return {};
    if (peerIp)
        *peerIp = ntohl(sa.sin_addr.s_addr);
    SetNoDelay(fd);
    return Socket(fd);
}

bool SendAll(int fd, const void* data, std::size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

int WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        return rc == 0 ? 0 : 1;
    }
}

std::size_t RecvExact(int fd, void* data, std::size_t size, int timeoutMs) {
    auto p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        if (WaitReadable(fd, timeoutMs) != 1)
            break;
        ssize_t n = ::recv(fd, p + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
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
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace ombra_net
