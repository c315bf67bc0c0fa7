/*
 * Checks serial port calls from the refusals down to the bytes on the wire. The first two tests
 * need no working device: one expects result codes for bad ports, the other calls the line
 * translation directly and inspects the DCB it fills. The last two create a pseudo-terminal for a
 * port number, open that same number, and compare what the port calls did with what the other end
 * of the terminal shows.
 */
#include "sdk/pcomm/pcomm.h"
#include "tests/support/pty.h"
#include "../src/line.h"

#include <gtest/gtest.h>

namespace {

TEST(PComm, OpenRefusesBadPortsAndMissingDevices) {
    EXPECT_EQ(pcomm_open(0), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_open(257), PCOMM_BADPORT);
    // Port 9 is a valid number, so this refusal comes from the device path and has its own code.
    setenv("TAVO_COM9", "/nonexistent/tty", 1);
    EXPECT_EQ(pcomm_open(9), PCOMM_OPENFAIL);
    // The failed open must leave the port closed, so later calls answer as they do for a bad port.
    EXPECT_EQ(pcomm_ioctl(9, PCOMM_B9600, PCOMM_BIT_8), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_write(9, "x", 1), PCOMM_BADPORT);
    EXPECT_EQ(pcomm_close(9), PCOMM_BADPORT);
}

TEST(PComm, LineModesBecomePortSettings) {
    struct Case {
        int baud;
        int mode;
        DWORD rate;
        int size;
        BYTE parity;
        BYTE stops;
    } cases[] = {
        {PCOMM_B2400, PCOMM_BIT_8, 2400, 8, NOPARITY, ONESTOPBIT},
        {PCOMM_B9600, PCOMM_P_ODD | PCOMM_BIT_7 | PCOMM_STOP_2, 9600, 7, ODDPARITY, TWOSTOPBITS},
        {PCOMM_B19200, PCOMM_P_EVEN | PCOMM_BIT_6, 19200, 6, EVENPARITY, ONESTOPBIT},
        {PCOMM_B115200, PCOMM_BIT_5, 115200, 5, NOPARITY, ONESTOPBIT},
        {PCOMM_B50, PCOMM_BIT_8, 50, 8, NOPARITY, ONESTOPBIT},
        {PCOMM_B57600, PCOMM_BIT_8, 57600, 8, NOPARITY, ONESTOPBIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        DCB dcb{};
        // Preset values that differ from most cases: a field ApplyLine left alone would show up,
        // as parity and stop bits do in the first case.
        dcb.ByteSize = 8;
        dcb.Parity = ODDPARITY;
        dcb.StopBits = TWOSTOPBITS;
        ASSERT_TRUE(pcomm::ApplyLine(c.baud, c.mode, dcb));
        EXPECT_EQ(dcb.BaudRate, c.rate);
        EXPECT_EQ(dcb.ByteSize, c.size);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.StopBits, c.stops);
    }
    DCB dcb{};
    // A marker value: the refused calls below must leave the rate as it was.
    dcb.BaudRate = 1200;
    EXPECT_FALSE(pcomm::ApplyLine(76800, PCOMM_BIT_8, dcb)); // no rate the line runs at: refused
    EXPECT_FALSE(pcomm::ApplyLine(PCOMM_B7200, PCOMM_BIT_8, dcb));
    EXPECT_EQ(dcb.BaudRate, 1200u);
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
    // With output processing on, the line feed 0x0A could arrive as 0x0D 0x0A.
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
    // Giving up still yields a count of bytes, not a negative error code.
    EXPECT_GE(written, 0);
    EXPECT_LT(written, int(big.size()));
    EXPECT_EQ(pcomm_close(6), PCOMM_OK);
}

} // namespace
