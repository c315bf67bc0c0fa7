/*
 * Adapts the platform's socket layer to Win32-style types, with every failure reduced to
 * INADDR_NONE, INVALID_SOCKET or false. An address from ResolveAddress can go straight into
 * TcpConnect, which rejects INADDR_NONE.
 */
#include "netsvc/net_util.h"

#include "platform/net/socket.h"

#include <climits>
#include <cstring>

namespace netsvc {

namespace {
// Values above INT_MAX wait forever too, as they would not fit the int.
int Ms(DWORD ms) {
    return ms == INFINITE || ms > DWORD(INT_MAX) ? net::kForever : int(ms);
}
} // namespace

ULONG ResolveAddress(const std::string& host) {
    const ULONG address = inet_addr(host.c_str());
    if (address != INADDR_NONE)
        return address;
    hostent* entry = gethostbyname(host.c_str());
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0])
        return INADDR_NONE;
    ULONG resolved;
    // Copied bytewise because the entry is a char pointer with no promised alignment for a ULONG.
    std::memcpy(&resolved, entry->h_addr_list[0], sizeof resolved);
    return resolved;
}

SOCKET TcpConnect(ULONG address, USHORT port, DWORD timeoutMs, const std::atomic<bool>* stop) {
    if (address == INADDR_NONE)
        return INVALID_SOCKET;
    net::Socket s;
    const net::Endpoint to{address, htons(port)};
    if (net::ConnectTcp(to, net::Limits{Ms(timeoutMs), net::kForever, stop}, &s) != net::Status::Ok)
        return INVALID_SOCKET;
    net::SetTimeouts(s.Fd(), Ms(timeoutMs) < 0 ? 0 : Ms(timeoutMs));
    // Release passes ownership on: the caller has to close the socket.
    return SOCKET(s.Release());
}

bool WaitReadable(SOCKET s, DWORD timeoutMs, const std::atomic<bool>* stop) {
    return net::WaitReadable(int(s), net::Limits{Ms(timeoutMs), net::kForever, stop}) == net::Status::Ok;
}

bool SendAll(SOCKET s, const void* data, size_t size) {
    return net::SendAll(int(s), data, size) == net::Status::Ok;
}

} // namespace netsvc
