// The transport of the remote configuration protocol, shared by the server and the client: one TCP
// connection per exchange. Every message on it is a 32-bit big-endian byte count followed by the
// bytes. The client opens with the device protocol's challenge login (an 84-byte login request, the
// 76-byte challenge, the 84-byte answer with the HMAC-MD5 digests, a 16-byte short answer); the
// connection is then bound to that account and carries one request and its reply.
#pragma once

#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace cfglink {

constexpr int kDefaultPort = 65535;
constexpr std::size_t kMaxRequest = 8192;
constexpr std::size_t kMaxReply = 20480;
constexpr int kConnectTimeoutMs = 5000;
constexpr int kReplyTimeoutMs = 15000;

// Sends one message: the count, then the bytes.
bool SendFrame(SOCKET s, const void* data, std::size_t size);
// Receives one message of at most `limit` bytes within `timeoutMs` for each part. Up to `capacity`
// bytes are stored; the rest of a longer message is read and dropped. Returns the stored count, or
// -1 (time-out, closed connection, or a count above `limit`). `fullSize` gets the message's count.
int RecvFrame(SOCKET s, void* buffer, std::size_t capacity, std::size_t limit, int timeoutMs,
              std::size_t* fullSize = nullptr);
// Exactly `count` bytes within `timeoutMs` (per wait); false otherwise.
bool RecvExact(SOCKET s, void* buffer, std::size_t count, int timeoutMs);

// The same messages with every wait bounded by one deadline for a whole exchange, however the
// peer paces its bytes (the server's bound on a login or a request).
using Deadline = std::chrono::steady_clock::time_point;
bool SendFrame(SOCKET s, const void* data, std::size_t size, Deadline by);
int RecvFrame(SOCKET s, void* buffer, std::size_t limit, Deadline by);

// A connected socket to address:port within `timeoutMs`, else INVALID_SOCKET.
SOCKET ConnectTimed(const char* address, int port, int timeoutMs);

// Client side of the login; the short answer's status (1: logged in), 0 when the exchange failed.
DWORD ClientLogin(SOCKET s, const std::string& user, const std::string& password, DWORD clientIp,
                  const BYTE* clientMac, int timeoutMs);

} // namespace cfglink
