// A connected pair of local stream sockets for the library's tests.
#pragma once

#include "platform/net/socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

struct Pair {
    net::Socket a, b;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = net::Socket(fds[0]);
        b = net::Socket(fds[1]);
    }
};
