#include "tcp_state.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

namespace webtest {

bool TcpClosed(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

int TcpError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : -1;
}

DescriptorsTaken::DescriptorsTaken() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    soft_ = limit.rlim_cur;
    // New descriptors take the lowest free numbers: a limit a little above the lowest free one
    // leaves a few, whatever higher ones are open.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    limit.rlim_cur = rlim_t(lowestFree + 64);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    Refill();
}

DescriptorsTaken::~DescriptorsTaken() {
    for (int fd : taken_)
        ::close(fd);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(soft_);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void DescriptorsTaken::Refill(int atLeast) {
    // Those the server closes after the answer may go a moment later: wait for them (20 s at most).
    int got = 0;
    for (int waits = 0; waits < 10000; ++waits) {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0; ++got)
            taken_.push_back(fd);
        if (got >= atLeast)
            return;
        ::usleep(2000);
    }
}

} // namespace webtest
