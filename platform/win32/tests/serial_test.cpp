/*
 * Drives an emulated Win32 serial port against a real pseudo-terminal, so that settings, timeouts,
 * overlapped I/O and port naming are checked from both ends of the line. The fixture prepares the
 * pair and points COM5 at the slave device through an environment variable; Open then yields the
 * port handle plus the FileObject behind it. Reads and writes go straight to that object, while
 * the comm functions take the handle. The master descriptor plays the remote device. A test has to
 * call Open before the timeout or port-read helpers, since both use what it stores. The last test
 * needs no terminal and checks the parsing of settings strings.
 */
#include "platform/win32/win32.h"
#include "platform/win32/file_object.h"

#include "test_home.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr DWORD kOverlapped = 0x40000000u; // FILE_FLAG_OVERLAPPED

// A pseudo-terminal pair: the port opens the slave side as COM5, the test plays the other end.
class Serial : public TempHome {
protected:
    // The base fixture runs first, and the variable is set last because the slave's path is known
    // only after the master has been unlocked.
    void SetUp() override {
        TempHome::SetUp();
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        // Raw mode stops the terminal from echoing input or translating line ends, so that bytes
        // cross the pair unchanged even before the port applies its own settings.
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        ::setenv("TAVO_COM5", slave_.c_str(), 1);
    }
    // A test that closes the port itself must set port_ to nullptr, or the handle would be closed
    // a second time here. The null check also covers a test that failed before opening.
    void TearDown() override {
        if (port_ != nullptr && port_ != INVALID_HANDLE_VALUE) {
            CloseHandle(port_);
        }
        ::close(master_);
        ::unsetenv("TAVO_COM5");
        TempHome::TearDown();
    }
    // Calling this again replaces both members without closing the old handle, so a test that
    // reopens the port has to close it first.
    void Open(DWORD flags = 0) {
        port_ = win32::OpenSerialPort("\\\\.\\COM5", 0xC0000000u, flags);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
        file_ = win32::Lookup<win32::FileObject>(port_);
        ASSERT_TRUE(file_);
    }
    void SetTimeouts(DWORD interval, DWORD readMultiplier, DWORD readConstant, DWORD writeMultiplier = 0,
                     DWORD writeConstant = 0) {
        COMMTIMEOUTS t{interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
        ASSERT_TRUE(SetCommTimeouts(port_, &t));
    }
    void MasterWrite(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads `count` bytes from the master side, waiting up to 10 s.
    std::string MasterRead(size_t count) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            // Polling in slices of 100 ms lets the loop look at its deadline again. The read is
            // capped at the bytes still missing, so later data stays queued; on timeout the short
            // string is returned and the caller's comparison fails instead of hanging.
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) == 1) {
                char buffer[4096];
                ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
                if (n > 0) {
                    out.append(buffer, size_t(n));
                }
            }
        }
        return out;
    }
    // Passes no OVERLAPPED, so the call returns when the read has ended. `size` is an upper limit:
    // a read ended by a timeout still succeeds, and the string shrinks to the bytes that arrived.
    std::string PortRead(DWORD size) {
        std::string buffer(size, '\0');
        DWORD done = 0;
        EXPECT_TRUE(file_->Read(buffer.data(), size, &done, nullptr));
        buffer.resize(done);
        return buffer;
    }

    int master_ = -1;
    std::string slave_;
    HANDLE port_ = nullptr;
    std::shared_ptr<win32::FileObject> file_;
};

TEST_F(Serial, LineSettingsReachTheTerminal) {
    Open();
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port_, &dcb));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 1;
    dcb.fOutX = 1;
    ASSERT_TRUE(SetCommState(port_, &dcb));

    // A separate descriptor on the slave shows what the terminal really holds, independent of what
    // GetCommState reports. O_NOCTTY keeps it from becoming the process's controlling terminal.
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    ::close(fd);
    // A pseudo-terminal keeps the speed, stop bits and flow control but forces 8 bits without parity,
    // so those two are seen through the DCB only.
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(CSTOPB | CRTSCTS));
    // The mask is wider than the expected value so that unwanted flags show up too: fOutX turns on
    // IXON alone, and IXOFF and ICRNL must stay clear.
    EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF | ICRNL), tcflag_t(INPCK | IXON));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    // Refused settings leave the line as it was.
    struct Bad {
        DWORD baud;
        BYTE size, parity, stop;
    } bad[] = {{14400, 8, NOPARITY, ONESTOPBIT}, {76800, 8, NOPARITY, ONESTOPBIT},
               {9600, 9, NOPARITY, ONESTOPBIT},  {9600, 8, 5, ONESTOPBIT},
               {9600, 8, NOPARITY, 3},           {9600, 8, NOPARITY, ONE5STOPBITS}};
    // Starting from the accepted DCB, a row replaces the four basic fields with one unacceptable
    // choice: an unsupported speed, 9 data bits, parity 5, stop code 3, or 1.5 stop bits with 8
    // data bits.
    for (const Bad& b : bad) {
        DCB wrong = dcb;
        wrong.BaudRate = b.baud;
        wrong.ByteSize = b.size;
        wrong.Parity = b.parity;
        wrong.StopBits = b.stop;
        EXPECT_FALSE(SetCommState(port_, &wrong)) << b.baud;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    DCB now{};
    ASSERT_TRUE(GetCommState(port_, &now));
    EXPECT_EQ(now.BaudRate, DWORD(CBR_19200));
    EXPECT_EQ(now.Parity, EVENPARITY);
    EXPECT_EQ(now.ByteSize, 7);

    // The next open starts from the line as the device keeps it.
    now.Parity = NOPARITY;
    now.ByteSize = 8;
    now.StopBits = TWOSTOPBITS;
    now.BaudRate = CBR_115200;
    ASSERT_TRUE(SetCommState(port_, &now));
    // The handle and the test's own reference are both given up before reopening, because opening
    // a port that is in use fails with ERROR_ACCESS_DENIED.
    CloseHandle(port_);
    file_.reset();
    Open();
    DCB again{};
    ASSERT_TRUE(GetCommState(port_, &again));
    EXPECT_EQ(again.BaudRate, DWORD(CBR_115200));
    EXPECT_EQ(again.StopBits, TWOSTOPBITS);
    EXPECT_EQ(again.ByteSize, 8);
    EXPECT_TRUE(again.fOutxCtsFlow);
}

TEST_F(Serial, BytesFlowBothWaysWithTheModemTimeouts) {
    Open();
    // For the 128-byte read below the total limit is 128 * 1 + 500 = 628 ms, but a gap of 100 ms
    // after a byte ends it sooner. The 6-byte write gets 6 * 1 + 100 = 106 ms.
    SetTimeouts(100, 1, 500, 1, 100);
    MasterWrite("AT\r");
    EXPECT_EQ(PortRead(128), "AT\r"); // ends at the pause after the last byte

    const std::string reply = "\r\nOK\r\n";
    DWORD written = 0;
    ASSERT_TRUE(file_->Write(reply.data(), DWORD(reply.size()), &written, nullptr));
    EXPECT_EQ(written, reply.size());
    EXPECT_EQ(MasterRead(reply.size()), reply);

    // A block larger than the terminal's buffers, both ways at once.
    std::string block(20000, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        // Since 7 is odd, the low byte runs through all 256 values before repeating. NUL, CR and
        // the XON/XOFF characters are therefore in the block, and any translation or stripping
        // would show.
        block[i] = char(i * 7);
    }
    SetTimeouts(0, 0, 0, 0, 0); // no limits: each call moves the whole block
    std::string echoed;
    // The other end needs its own thread: the block does not fit the terminal's buffers, so the
    // port's write can finish only while someone drains the master. The peer answers after it has
    // read the whole block, by which time this thread goes on to read.
    std::thread peer([&] {
        echoed = MasterRead(block.size());
        MasterWrite(block);
    });
    ASSERT_TRUE(file_->Write(block.data(), DWORD(block.size()), &written, nullptr));
    EXPECT_EQ(written, block.size());
    EXPECT_EQ(PortRead(DWORD(block.size())), block);
    // `echoed` is written by the peer thread, so it may be looked at only after the join.
    peer.join();
    EXPECT_EQ(echoed, block);
}

TEST_F(Serial, ReadTimeoutsEndReadsAsSet) {
    Open();
    SetTimeouts(MAXDWORD, 0, 0); // at once with what is there
    EXPECT_EQ(PortRead(16), "");
    MasterWrite("ab");
    COMSTAT stat{};
    DWORD errors = 1;
    // Bytes take a moment to cross the pair and an immediate read would not wait for them. This
    // polls the queue count up to 1000 times, 5 ms apart. `errors` starts at 1 so that the zero
    // below proves it was written.
    for (int i = 0; i < 1000 && stat.cbInQue < 2; ++i) {
        ASSERT_TRUE(ClearCommError(port_, &errors, &stat));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 2u);
    EXPECT_EQ(PortRead(16), "ab");

    SetTimeouts(0, 0, 30); // total only: nothing comes, the read succeeds empty
    EXPECT_EQ(PortRead(16), "");
    SetTimeouts(MAXDWORD, MAXDWORD, 5000); // the first byte ends the wait
    MasterWrite("x");
    EXPECT_EQ(PortRead(16), "x");
    // With both total values zero nothing limits the wait for the first byte; the 20 ms count from
    // one byte to the next.
    SetTimeouts(20, 0, 0); // interval only: two bytes, then the pause ends the read
    MasterWrite("yz");
    EXPECT_EQ(PortRead(16), "yz");

    // NUL stripping and purging.
    DCB dcb{};
    GetCommState(port_, &dcb);
    dcb.fNull = 1;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    MasterWrite(std::string("a\0b\0", 4));
    // Four bytes were sent, but the stripped NULs do not count towards the two requested.
    EXPECT_EQ(PortRead(2), "ab");
    MasterWrite("stale");
    // `stat` still holds the 2 from the earlier loop, which is below 5, so the queue is polled
    // again here.
    for (int i = 0; i < 1000 && stat.cbInQue < 5; ++i) {
        ClearCommError(port_, nullptr, &stat);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR));
    ClearCommError(port_, nullptr, &stat);
    EXPECT_EQ(stat.cbInQue, 0u);
}

TEST_F(Serial, OverlappedReadsCompleteThroughTheirEvent) {
    Open(kOverlapped);
    SetTimeouts(0, 0, 0);
    OVERLAPPED ov{};
    // Manual reset and initially set: the timeout checked after the read starts can then only come
    // from the read having reset it.
    ov.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    char buffer[8] = {};
    DWORD done = 99;
    ASSERT_FALSE(file_->Read(buffer, 4, &done, &ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_TIMEOUT); // reset when the read started
    MasterWrite("1234");
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ov.Internal, 0u);
    EXPECT_EQ(ov.InternalHigh, 4u);
    EXPECT_EQ(std::string(buffer, 4), "1234");

    // A pending read ends when cancelled.
    ASSERT_FALSE(file_->Read(buffer, 4, &done, &ov));
    EXPECT_TRUE(file_->Cancel());
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ov.Internal, DWORD(ERROR_OPERATION_ABORTED));

    // The receipt-printer settings: a read returns at once with what is waiting.
    SetTimeouts(MAXDWORD, 0, 0, 0, 5000);
    MasterWrite("pos");
    COMSTAT stat{};
    for (int i = 0; i < 1000 && stat.cbInQue < 3; ++i) {
        ClearCommError(port_, nullptr, &stat);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This read finishes inside the call, yet the OVERLAPPED result and the event are filled in
    // just as for a pending one.
    ASSERT_TRUE(file_->Read(buffer, stat.cbInQue, &done, &ov));
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(ov.InternalHigh, 3u);
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);

    // An overlapped write without an event signals the port handle.
    OVERLAPPED wov{};
    // The write may finish at once or stay pending; both are accepted, and the wait on the port
    // handle covers either case.
    BOOL ok = file_->Write("out", 3, &done, &wov);
    if (!ok) {
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    }
    ASSERT_EQ(WaitForSingleObject(port_, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(wov.InternalHigh, 3u);
    EXPECT_EQ(MasterRead(3), "out");

    // Closing the port with a read pending completes it as aborted.
    SetTimeouts(0, 0, 0);
    ASSERT_FALSE(file_->Read(buffer, 4, &done, &ov));
    // The test's reference goes first so that it cannot keep the object alive past CloseHandle.
    // Clearing port_ stops TearDown from closing it again. The wait that follows also matters
    // because `ov` and `buffer` are locals that must outlive the read.
    file_.reset();
    CloseHandle(port_);
    port_ = nullptr;
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ov.Internal, DWORD(ERROR_OPERATION_ABORTED));
    CloseHandle(ov.hEvent);
}

TEST_F(Serial, OpeningFollowsTheSettings) {
    Open();
    EXPECT_EQ(win32::OpenSerialPort("COM5", 0xC0000000u, 0), INVALID_HANDLE_VALUE); // in use
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    for (const char* name : {"COM0", "COMX", "COM", "LPT1"}) {
        EXPECT_EQ(win32::OpenSerialPort(name, 0xC0000000u, 0), INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
    WriteFile("serial.ini", "[Ports]\r\nCOM3=/dev/nonexistent-tty\r\nCOM12=/dev/ttyUSB0\r\n");
    EXPECT_EQ(win32::SerialDevicePath(3), "/dev/nonexistent-tty");
    // COM2 has no entry in either place, so it gets the default, whose device number is one below
    // the port number.
    EXPECT_EQ(win32::SerialDevicePath(2), "/dev/ttyS1");
    EXPECT_EQ(win32::SerialDevicePath(5), slave_); // the environment first
    EXPECT_EQ(win32::OpenSerialPort("com3", 0xC0000000u, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // Ports 3 and 12 come from the ini file and 5 from the environment. Port 3 is listed although
    // its device cannot be opened.
    auto ports = win32::SerialPortNumbers();
    for (int port : {3, 5, 12}) {
        EXPECT_NE(std::find(ports.begin(), ports.end(), port), ports.end()) << port;
    }
}

// The short form is positional, with an optional trailing x for XON/XOFF; the keyword form ignores
// case and takes its items in any order, as the parity-before-data rows show.
TEST(SerialDcb, BuildCommDcbReadsBothForms) {
    struct Case {
        const char* text;
        DWORD baud;
        BYTE size, parity, stop;
        bool outX, cts;
    } cases[] = {
        {"9600,n,8,1", 9600, 8, NOPARITY, ONESTOPBIT, false, false},
        {"19200,E,7,2,x", 19200, 7, EVENPARITY, TWOSTOPBITS, true, false},
        {"baud=4800 parity=o data=5 stop=1.5 octs=on", 4800, 5, ODDPARITY, ONE5STOPBITS, false, true},
        {"BAUD=115200 PARITY=N DATA=8 STOP=1 xon=on", 115200, 8, NOPARITY, ONESTOPBIT, true, false},
    };
    for (const Case& c : cases) {
        DCB dcb{};
        ASSERT_TRUE(BuildCommDCB(c.text, &dcb)) << c.text;
        EXPECT_EQ(dcb.BaudRate, c.baud) << c.text;
        EXPECT_EQ(dcb.ByteSize, c.size) << c.text;
        EXPECT_EQ(dcb.Parity, c.parity) << c.text;
        EXPECT_EQ(dcb.StopBits, c.stop) << c.text;
        EXPECT_EQ(bool(dcb.fOutX), c.outX) << c.text;
        EXPECT_EQ(bool(dcb.fOutxCtsFlow), c.cts) << c.text;
    }
    // Refused in turn for an unknown parity letter, 9 data bits, text that is no setting, an
    // unknown parity in keyword form, and a missing stop-bit field.
    for (const char* bad : {"9600,q,8,1", "9600,n,9,1", "fast", "baud=9600 parity=z", "9600,n,8"}) {
        DCB dcb{};
        EXPECT_FALSE(BuildCommDCB(bad, &dcb)) << bad;
    }
}

} // namespace
