// What the kernel knows of a client's TCP connection, for tests that check how the server ended
// it. Kept apart from the socket stand-in, whose names clash with the system's.
#pragma once

namespace webtest {

// True once the connection reached its closed state (both ends finished, or a reset).
bool TcpClosed(int fd);
// The connection's pending error (0: none; a reset from the peer shows here).
int TcpError(int fd);

} // namespace webtest
