/*
 * Plays a server that accepts connections and never answers, for testing timeouts. One worker
 * thread owns the accepted sockets; the other threads reach it only through the stop and drop
 * flags and the guarded requestSeen_.
 */
#include "tests/support/silent_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace tavo::test {

SilentHost::SilentHost(const std::string& address) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = ::inet_addr(address.c_str());
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return;
    port = ntohs(at.sin_port);
    // Starts last, once the listener works; after a failed setup port is left unset and there is
    // no thread to join.
    worker_ = std::thread([this] { Serve(); });
}

SilentHost::~SilentHost() {
    // The worker sees the flag within about one 20 ms poll; the listener is closed only after it
    // has ended.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

bool SilentHost::WaitForRequest() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool seen = changed_.wait_for(lock, std::chrono::seconds(30), [&] { return requestSeen_; });
    // Consumes the signal, so the next call waits for a new request; several requests seen before
    // a call count as one.
    requestSeen_ = false;
    return seen;
}

void SilentHost::Serve() {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    while (!stop_) {
        if (drop_.exchange(false)) {
            for (size_t i = 1; i < fds.size(); ++i)
                ::close(fds[i].fd);
            // Entry 0 is the listener and stays.
            fds.resize(1);
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char byte;
            // Peeking tells arrived data from a closed connection, which gives 0, and leaves the
            // request unread.
            if (::recv(fds[i].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                requestSeen_ = true;
                changed_.notify_all();
            }
            // Without this the unread data would make every poll return at once.
            fds[i].events = 0; // held unanswered from now on
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        }
    }
    for (size_t i = 1; i < fds.size(); ++i)
        ::close(fds[i].fd);
}

} // namespace tavo::test
