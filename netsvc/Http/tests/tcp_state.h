// What the kernel knows of a client's TCP connection, for tests that check how the server ended
// it. Kept apart from the socket stand-in, whose names clash with the system's.
#pragma once

#include <vector>

namespace webtest {

// True once the connection reached its closed state (both ends finished, or a reset).
bool TcpClosed(int fd);
// The connection's pending error (0: none; a reset from the peer shows here).
int TcpError(int fd);

// The process's descriptors run out while one lives: the soft limit drops to a little above the
// descriptors in use and the rest are taken; Refill takes those closed since, waiting until it took
// at least `atLeast`. The destructor gives them back and restores the limit.
class DescriptorsTaken {
public:
    DescriptorsTaken();
    ~DescriptorsTaken();
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;
    void Refill(int atLeast = 0);
    int Taken() const { return int(taken_.size()); }

private:
    std::vector<int> taken_;
    unsigned long long soft_ = 0;
};

} // namespace webtest
