#include "netsvc/net_util.h"

#include "platform/win32/time.h"

#include <cstring>

namespace netsvc {

ULONG ResolveAddress(const std::string& host) {
    const ULONG address = inet_addr(host.c_str());
    if (address != INADDR_NONE)
        return address;
    hostent* entry = gethostbyname(host.c_str());
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0])
        return INADDR_NONE;
    ULONG resolved;
    std::memcpy(&resolved, entry->h_addr_list[0], sizeof resolved);
    return resolved;
}

namespace {
// Waits for one of the socket's conditions in slices, so that a raised stop flag ends it soon.
int WaitSocket(SOCKET s, bool write, DWORD timeoutMs, const std::atomic<bool>* stop) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (true) {
        if (stop && stop->load())
            return 0;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return 0;
        const ULONGLONG slice = end - now < 100 ? end - now : 100;
        fd_set set, failed;
        FD_ZERO(&set);
        FD_ZERO(&failed);
        FD_SET(s, &set);
        FD_SET(s, &failed);
        ::timeval wait{0, long(slice) * 1000};
        const int n = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &wait);
        if (n < 0)
            return -1;
        if (n > 0)
            return FD_ISSET(s, &set) ? 1 : -1;
    }
}
} // namespace

SOCKET TcpConnect(ULONG address, USHORT port, DWORD timeoutMs, const std::atomic<bool>* stop) {
    if (address == INADDR_NONE)
        return INVALID_SOCKET;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    unsigned long mode = 1;
    ioctlsocket(s, FIONBIO, &mode);
    bool ok = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ||
              WSAGetLastError() == WSAEWOULDBLOCK;
    if (ok) {
        int error = 0, length = sizeof error;
        ok = WaitSocket(s, true, timeoutMs, stop) == 1 &&
             getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
    }
    if (!ok) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    mode = 0;
    ioctlsocket(s, FIONBIO, &mode);
    const DWORD timeout = timeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return s;
}

bool WaitReadable(SOCKET s, DWORD timeoutMs, const std::atomic<bool>* stop) {
    return WaitSocket(s, false, timeoutMs, stop) == 1;
}

bool SendAll(SOCKET s, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const int n = send(s, p, int(size), 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace netsvc
