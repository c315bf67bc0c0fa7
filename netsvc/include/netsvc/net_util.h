// The service clients' forms of the socket library: sockets of the stand-in, true or false, waits
// that also end when a stop flag is raised.
#pragma once

#include "platform/win32/winsock.h"

#include <atomic>
#include <string>

namespace netsvc {

// A dotted address or the first address of a host name, network byte order; INADDR_NONE when none.
ULONG ResolveAddress(const std::string& host);
// A connected blocking socket, or INVALID_SOCKET after timeoutMs or when stop is raised.
SOCKET TcpConnect(ULONG address, USHORT port, DWORD timeoutMs, const std::atomic<bool>* stop = nullptr);
// True when the socket has data (or the peer closed); false after timeoutMs or on stop.
bool WaitReadable(SOCKET s, DWORD timeoutMs, const std::atomic<bool>* stop = nullptr);
// The whole text, or false.
bool SendAll(SOCKET s, const void* data, size_t size);

} // namespace netsvc
