#include "sdk/kennelo/fake_board.h"
#include "sdk/kennelo/kennelo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Without a device the board keeps its state: closed, armed and fed, then ended or restarting, and it
// takes no heartbeat once it is no longer fed.
TEST(Kennelo, BoardWithoutDeviceKeepsItsState) {
    unsetenv("TAVO_WATCHDOG_DEVICE");
    kennelo::SetBoard(nullptr);
    EXPECT_EQ(GetWatchdogStatus(), WATCHDOG_NOT_OPEN);
    EXPECT_FALSE(SendHeartbeat(HEARTBEAT_FEED));
    EXPECT_FALSE(OpenWatchDog(0));
    ASSERT_TRUE(OpenWatchDog(10));
    EXPECT_EQ(GetWatchdogStatus(), WATCHDOG_FED);
    EXPECT_TRUE(SendHeartbeat(HEARTBEAT_FEED));
    EXPECT_TRUE(SendHeartbeat(HEARTBEAT_FEED));
    EXPECT_FALSE(SendHeartbeat(7));
    EXPECT_TRUE(SendHeartbeat(HEARTBEAT_EXIT));
    EXPECT_EQ(GetWatchdogStatus(), WATCHDOG_ENDED);
    EXPECT_FALSE(SendHeartbeat(HEARTBEAT_FEED));
    kennelo::BoardState state = kennelo::State();
    EXPECT_EQ(state.timeoutSeconds, 10);
    EXPECT_EQ(state.feeds, 2);
    EXPECT_EQ(state.lastCode, HEARTBEAT_EXIT);

    ASSERT_TRUE(OpenWatchDog(5));
    EXPECT_TRUE(SendHeartbeat(HEARTBEAT_RESTART));
    EXPECT_EQ(GetWatchdogStatus(), WATCHDOG_RESTARTING);
    EXPECT_FALSE(SendHeartbeat(HEARTBEAT_FEED));
    EXPECT_EQ(kennelo::State().opens, 2);
}

// The device board writes to the named device: a byte per feed and the magic "V" on exit. A pipe
// stands in for the device.
TEST(Kennelo, DeviceBoardFeedsAndDisarms) {
    const std::string fifo = "/tmp/kennelo_test_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // In a child, so that the board is made from the setting without touching this process's board.
    const pid_t child = fork();
    if (child == 0) {
        setenv("TAVO_WATCHDOG_DEVICE", fifo.c_str(), 1);
        kennelo::SetBoard(nullptr);
        const bool ok = OpenWatchDog(10) && SendHeartbeat(HEARTBEAT_FEED) &&
                        GetWatchdogStatus() == WATCHDOG_FED && SendHeartbeat(HEARTBEAT_EXIT) &&
                        GetWatchdogStatus() == WATCHDOG_ENDED && !SendHeartbeat(HEARTBEAT_FEED);
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string written;
    char buffer[16];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0)
        written.append(buffer, size_t(n));
    EXPECT_EQ(written, "kkV");
    close(reader);
    unlink(fifo.c_str());
}

// The fake takes the calls while it is in place and records them; a missing device fails the open.
TEST(Kennelo, FakeBoardTakesTheCalls) {
    {
        kennelo::FakeBoard fake;
        fake.openSucceeds = false;
        EXPECT_FALSE(OpenWatchDog(10));
        fake.openSucceeds = true;
        EXPECT_TRUE(OpenWatchDog(10));
        EXPECT_EQ(GetWatchdogStatus(), WATCHDOG_FED);
        EXPECT_TRUE(SendHeartbeat(HEARTBEAT_FEED));
        EXPECT_TRUE(fake.WaitFor(kennelo::FakeBoard::Call::Heartbeat, 1));
        EXPECT_EQ(fake.Count(kennelo::FakeBoard::Call::Open), 2u);
    }
    const pid_t child = fork();
    if (child == 0) {
        setenv("TAVO_WATCHDOG_DEVICE", "/nonexistent/watchdog", 1);
        kennelo::SetBoard(nullptr);
        _exit(!OpenWatchDog(10) && GetWatchdogStatus() == WATCHDOG_NOT_OPEN ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
