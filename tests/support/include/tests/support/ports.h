// Free TCP ports on the loopback interface for tests that start servers.
#pragma once

namespace tavo::test {

// A TCP port that nothing listens on at the time of the call (the kernel's choice), 0 on failure.
// Another program may take it before the caller binds it: servers that can report their bound
// port are better started on port 0.
int FreePort(const char* address = "127.0.0.1");

} // namespace tavo::test
