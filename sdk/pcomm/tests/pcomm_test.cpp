#include "pcomm/pcomm.h"
#include "pty.h"
#include "../src/line.h"

#include <gtest/gtest.h>

namespace {

TEST(PComm, OpenRefusesBadPortsAndMissingDevices) {
    EXPECT_EQ(pcomm_open(0), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_open(257), PCOMM_BADPORT);
    setenv("TAVO_COM9", "/nonexistent/tty", 1);
    EXPECT_EQ(pcomm_open(9), PCOMM_OPENFAIL);
    EXPECT_EQ(pcomm_ioctl(9, PCOMM_B9600, PCOMM_BIT_8), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_write(9, "x", 1), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_close(9), PCOMM_BADPORT);
}

TEST(PComm, LineModesBecomeTerminalSettings) {
    struct Case {
        int baud, mode;
        speed_t speed;
        tcflag_t size;
        bool parity, odd, twoStops;
    } cases[] = {
        {PCOMM_B2400, PCOMM_BIT_8, B2400, CS8, false, false, false},
        {PCOMM_B9600, PCOMM_P_ODD | PCOMM_BIT_7 | PCOMM_STOP_2, B9600, CS7, true, true, true},
        {PCOMM_B19200, PCOMM_P_EVEN | PCOMM_BIT_6, B19200, CS6, true, false, false},
        {PCOMM_B115200, PCOMM_BIT_5, B115200, CS5, false, false, false},
        {PCOMM_B50, PCOMM_BIT_8, B50, CS8, false, false, false},
        {PCOMM_B57600, PCOMM_BIT_8, B57600, CS8, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        termios t{};
        t.c_cflag = CS8 | PARENB | PARODD | CSTOPB;
        ASSERT_TRUE(pcomm::ApplyLine(c.baud, c.mode, t));
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(bool(t.c_cflag & PARENB), c.parity);
        EXPECT_EQ(bool(t.c_cflag & PARODD), c.odd);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.twoStops);
    }
    termios t{};
    cfsetospeed(&t, B1200);
    EXPECT_FALSE(pcomm::ApplyLine(76800, PCOMM_BIT_8, t)); // no terminal rate: refused
    EXPECT_FALSE(pcomm::ApplyLine(PCOMM_B7200, PCOMM_BIT_8, t));
    EXPECT_EQ(cfgetospeed(&t), B1200);
}

// A pseudo-terminal keeps speed and stop bits (it forces eight bits without parity).
TEST(PComm, LineSettingsReachTheTerminal) {
    PtyLine line(5);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(pcomm_open(5), PCOMM_OK);
    ASSERT_EQ(pcomm_ioctl(5, PCOMM_B4800, PCOMM_BIT_8 | PCOMM_STOP_2), PCOMM_OK);
    termios t = line.Settings();
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(pcomm_ioctl(5, 76800, PCOMM_BIT_8), PCOMM_BADPARM);
    t = line.Settings();
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_EQ(pcomm_write(5, "\x0A\x0D\xFF", 3), 3);
    EXPECT_EQ(line.Read(3), (std::vector<uint8_t>{0x0A, 0x0D, 0xFF})); // raw: no translation
    EXPECT_EQ(pcomm_close(5), PCOMM_OK);
}

TEST(PComm, WriteToALineThatTakesNothingReturnsShort) {
    PtyLine line(6);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(pcomm_open(6), PCOMM_OK);
    // Nobody reads the master: the line fills up and the write gives up after its time-out.
    std::vector<char> big(4 << 20, 'x');
    int written = pcomm_write(6, big.data(), int(big.size()));
    EXPECT_GE(written, 0);
    EXPECT_LT(written, int(big.size()));
    EXPECT_EQ(pcomm_close(6), PCOMM_OK);
}

} // namespace
