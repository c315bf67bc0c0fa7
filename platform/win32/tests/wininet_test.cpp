// The connection state agrees with itself: connected with the LAN flag, or not connected with no
// flags (the machine's real state decides which).
#include "platform/win32/wininet.h"

#include <gtest/gtest.h>

TEST(WinInet, ConnectedStateAndFlagsAgree) {
    DWORD flags = 0xFFFF;
    const BOOL connected = InternetGetConnectedState(&flags, 0);
    EXPECT_EQ(flags, connected ? INTERNET_CONNECTION_LAN : 0u);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), connected);
}
