// An endpoint in the socket stand-in's address shape, for handlers written against it.
#pragma once

#include "platform/net/socket.h"
#include "platform/win32/winsock.h"

namespace net {

inline sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.address;
    return a;
}

} // namespace net
