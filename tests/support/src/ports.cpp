/*
 * Finds a free TCP port by binding to port 0 and asking the kernel which port it chose.
 */
#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavo::test {

int FreePort(const char* address) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    socklen_t size = sizeof(at);
    int port = 0;
    if (::inet_pton(AF_INET, address, &at.sin_addr) == 1 &&
        ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    ::close(s);
    // The socket is already closed, so the port is not reserved for the caller; 0 means that a
    // step failed.
    return port;
}

} // namespace tavo::test
