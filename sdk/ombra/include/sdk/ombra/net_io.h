// The device SDK's and the device simulator's forms of the socket library: host-order IPv4
// values, empty sockets and counts instead of statuses.
#pragma once

#include "platform/net/socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombra_net {

// An owned socket descriptor (-1 when empty).
using Socket = net::Socket;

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
