// A few commands over a real pseudo-terminal pair, through the terminal back end of the port
// library and the system clock (a pseudo-terminal keeps speed and stop bits, not parity).
#include "tests/support/pty.h"
#include "fake_port.h"

namespace panturo_test {
namespace {

using PanturoSerialLine = PanturoState;

TEST_F(PanturoSerialLine, FramesAndLineSettingsOnAPseudoTerminal) {
    PtyLine line(7);
    ASSERT_TRUE(line.ok());
    pcomm_set_backend(nullptr);
    Panturo_SetClock(nullptr);
    ASSERT_EQ(ModuleInitiate(), 0);
    ASSERT_EQ(OpenComPort(7), 1);
    PTZChanParam pelcoD{1, 0, 1, 8, 7, 0, 3, 0, 0};
    PTZChanParam pelcoP{1, 1, 1, 3, 9, 0, 3, 0, 0};
    PTZChanParam kalatel{1, 2, 5, 13, 10, 2, 2, 1, 0}; // 19200, even parity, 7 bits, 2 stop bits
    ASSERT_EQ(LoadSinglePTZParam(&pelcoD), 1);
    ASSERT_EQ(LoadSinglePTZParam(&pelcoP), 1);
    ASSERT_EQ(LoadSinglePTZParam(&kalatel), 1);

    struct Row {
        int channel, command, param2, stop;
        Bytes expected;
        speed_t speed;
        bool twoStops;
    } rows[] = {
        {0, 21, 3, 0, Hex("FF 01 00 08 00 1B 24"), B2400, false},
        {1, 24, 7, 0, Hex("A0 01 00 02 3F 00 AF 33"), B9600, false},
        {0, 21, 3, 1, Hex("FF 01 00 00 00 00 01"), B2400, false},
        {2, 36, 0, 1, Text("01L005~01l005~"), B19200, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToHex(r.expected));
        Sleep(100); // outside the repeat window of the previous command
        EXPECT_EQ(PTZCommand(r.channel, r.command, 0, r.param2, r.stop, 0, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(ToHex(line.Read(r.expected.size())), ToHex(r.expected));
        termios t = line.Settings();
        EXPECT_EQ(cfgetospeed(&t), r.speed);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), r.twoStops);
    }

    // 76800 baud is refused by the terminal line: the frame goes out at the previous setting.
    SetDecoderParam(8, 13, 0, 3, 0, 0);
    Sleep(100);
    EXPECT_EQ(PTZCommand(0, 21, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(ToHex(line.Read(7)), "FF 01 00 08 00 1B 24");
    termios t = line.Settings();
    EXPECT_EQ(cfgetospeed(&t), B19200);

    EXPECT_EQ(ModuleRelease(), 0);
}

} // namespace
} // namespace panturo_test
