// The finder against simulated devices' responders on the loopback network: reports, the change of
// address by MAC with the challenge, the frame checks, and stopping while reports arrive.
#include "sdk/scoutra/scoutra.h"
#include "sdk/scoutra/wire.h"
#include "tests/support/ports.h"
#include "tests/support/pump.h"
#include "tools/devsim/discovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using tavo::test::WaitFor;

// Holds copies, since the texts handed to the callback end with the call.
struct Seen {
    std::string name, serial, mac, address, mask;
    int type = 0, port = 0, channels = 0;
};
// Guards g_seen, which the finder thread fills while the test thread reads it.
std::mutex g_lock;
std::map<std::string, Seen> g_seen; // by serial
std::atomic<int> g_reports{0};
std::atomic<bool> g_inCallback{false};
std::atomic<int> g_slowMs{0};

void Found(const char* name, const char* serial, const char* mac, const char* address, const char* mask,
           int type, int port, int channels, int, const char*, const char*, const char*, int) {
    // Raised first and lowered last, so a test that sees it set knows a report is under way.
    g_inCallback = true;
    {
        std::lock_guard guard(g_lock);
        g_seen[serial] = Seen{name, serial, mac, address, mask, type, port, channels};
    }
    // Sleeps after the lock is released, so a slow report does not block SeenOf.
    if (g_slowMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_slowMs.load()));
    // Counted after the sleep: a report still running when BRIX_Stop returned would show up as a
    // later rise.
    ++g_reports;
    g_inCallback = false;
}

scoutra::DeviceIdentity Device(const std::string& address, const std::string& serial, int channels) {
    scoutra::DeviceIdentity d;
    d.name = "devsim";
    d.serial = serial;
    d.mac = devsim::DiscoveryResponder::MacFor(address);
    d.address = address;
    d.mask = "255.0.0.0";
    d.type = 41;
    d.port = 8000;
    d.channels = channels;
    return d;
}

// Points the finder at the loopback network through the environment, on a free port chosen for
// each test, and clears what the callback recorded. The variables must be set before BRIX_Start,
// because the finder thread reads them once when it begins.
class ScoutraTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = tavo::test::FreePort();
        ASSERT_GT(port_, 0);
        setenv("TAVO_SCOUTRA_PORT", std::to_string(port_).c_str(), 1);
        setenv("TAVO_SCOUTRA_BROADCAST", "127.255.255.255", 1);
        // Within the accepted range of 50 to 600000; a smaller value would bring back the default
        // of 3000 and slow the tests down.
        setenv("TAVO_SCOUTRA_INTERVAL_MS", "100", 1);
        std::lock_guard guard(g_lock);
        g_seen.clear();
        g_reports = 0;
        g_slowMs = 0;
    }
    // Returns at once when no finder runs, so tests that never start one need no special case;
    // after a failed assertion it still ends the thread.
    void TearDown() override { BRIX_Stop(); }
    Seen SeenOf(const std::string& serial) {
        std::lock_guard guard(g_lock);
        // Looks the serial up before indexing, so that asking does not add an entry. An empty
        // serial in the result means not reported yet.
        return g_seen.count(serial) ? g_seen[serial] : Seen{};
    }
    int port_ = 0;
};

TEST_F(ScoutraTest, ReportsEveryDeviceWithWhatItAnswers) {
    devsim::DiscoveryResponder a(Device("127.0.0.21", "SER-A", 4), "12345", nullptr);
    auto hostile = Device("127.0.0.22", "SER-B", 0);
    // A count no real device would give, to show that nothing between the frame and the callback
    // limits it.
    hostile.channels = 100000;
    devsim::DiscoveryResponder b(hostile, "12345", nullptr);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_EQ(BRIX_Start(Found), 1);
    EXPECT_EQ(BRIX_Start(Found), 0) << "one finder at a time";
    ASSERT_TRUE(WaitFor([&] { return !SeenOf("SER-A").serial.empty() && !SeenOf("SER-B").serial.empty(); }));
    const Seen s = SeenOf("SER-A");
    EXPECT_EQ(s.name, "devsim");
    EXPECT_EQ(s.mac, "02-00-7f-00-00-15");
    EXPECT_EQ(s.address, "127.0.0.21");
    EXPECT_EQ(s.mask, "255.0.0.0");
    EXPECT_EQ(s.type, 41);
    EXPECT_EQ(s.port, 8000);
    EXPECT_EQ(s.channels, 4);
    EXPECT_EQ(SeenOf("SER-B").channels, 100000) << "the count is passed on as the device said it";
    // Inquiries repeat: the same devices are reported again.
    const int reports = g_reports;
    // Found fills g_seen before it raises g_reports, so the last report of the first round may be
    // counted only after the value was read. Waiting for two more leaves that one out of account.
    EXPECT_TRUE(WaitFor([&] { return g_reports >= reports + 2; }));
}

TEST_F(ScoutraTest, ChangesTheAddressOfTheDeviceWithThatMacOnlyWithItsPassword) {
    // Written on the responder's thread before its answer goes out: a datagram orders nothing
    // for the race checker, so the lock does.
    std::mutex lock;
    std::string applied;
    devsim::DiscoveryResponder a(Device("127.0.0.31", "SER-A", 4), "secret",
                                 [&](const std::string& address, const std::string& mask, int port) {
                                     std::lock_guard<std::mutex> g(lock);
                                     applied = address + "/" + mask + ":" + std::to_string(port);
                                     return true;
                                 });
    // Has the same password as the first device, so only the MAC in the request keeps it from
    // taking the change.
    devsim::DiscoveryResponder b(Device("127.0.0.32", "SER-B", 4), "secret", [](auto&, auto&, int) {
        ADD_FAILURE() << "another device took the change";
        return true;
    });
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    const std::string mac = devsim::DiscoveryResponder::MacFor("127.0.0.31");
    // The device still answers the challenge request; the wrong password shows only in the digest
    // of the second request.
    EXPECT_EQ(BRIX_SendUpdateIp(mac.c_str(), "127.0.0.41", "255.255.0.0", "wrong", "8100"), 0);
    EXPECT_EQ(a.ChangesTaken(), 0);
    // Upper-case and colon-separated MAC texts name the same device.
    EXPECT_NE(BRIX_SendUpdateIp("02:00:7F:00:00:1F", "127.0.0.41", "255.255.0.0", "secret", "8100"), 0);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(applied, "127.0.0.41/255.255.0.0:8100");
    }
    // The responder takes on the new address and port itself, beyond calling the callback.
    EXPECT_EQ(a.Identity().address, "127.0.0.41");
    EXPECT_EQ(a.Identity().port, 8100);
    EXPECT_EQ(b.ChangesTaken(), 0);
}

TEST_F(ScoutraTest, RefusesInvalidChangesBeforeSendingAndAnUnknownMacTimesOut) {
    devsim::DiscoveryResponder a(Device("127.0.0.51", "SER-A", 4), "secret",
                                 [](auto&, auto&, int) { return true; });
    ASSERT_TRUE(a.Start());
    const std::string mac = devsim::DiscoveryResponder::MacFor("127.0.0.51");
    // Each case breaks one rule and keeps the other values valid, so a refusal points to that
    // rule: unusable addresses, masks with a gap or all zero, ports out of range or with trailing
    // text, and malformed dotted texts.
    struct Case {
        const char *address, *mask, *port;
    } cases[] = {
        {"0.0.0.0", "255.0.0.0", "8000"},     {"224.0.0.1", "255.0.0.0", "8000"},
        {"127.0.0.255", "255.0.0.0", "8000"}, {"127.0.0.9", "255.0.255.0", "8000"},
        {"127.0.0.9", "0.0.0.0", "8000"},     {"127.0.0.9", "255.0.0.0", "0"},
        {"127.0.0.9", "255.0.0.0", "70000"},  {"127.0.0.9", "255.0.0.0", "80x"},
        {"300.0.0.9", "255.0.0.0", "8000"},   {"127.0.0.9x", "255.0.0.0", "8000"},
    };
    // The MAC is that of a running device and the password is right, so only the check before
    // sending can make the call return 0.
    for (const Case& c : cases)
        EXPECT_EQ(BRIX_SendUpdateIp(mac.c_str(), c.address, c.mask, "secret", c.port), 0)
            << c.address << " " << c.mask << " " << c.port;
    EXPECT_EQ(BRIX_SendUpdateIp(nullptr, "127.0.0.9", "255.0.0.0", "secret", "8000"), 0);
    EXPECT_EQ(a.ChangesTaken(), 0);
    // Everything here is valid but no device has this MAC, so the call returns 0 only after three
    // waits of 1000 ms.
    EXPECT_EQ(BRIX_SendUpdateIp("02-00-01-02-03-04", "127.0.0.9", "255.0.0.0", "secret", "8000"), 0);
}

TEST_F(ScoutraTest, StopWaitsForTheReportUnderWayAndNoneFollows) {
    devsim::DiscoveryResponder a(Device("127.0.0.61", "SER-A", 4), "secret", nullptr);
    ASSERT_TRUE(a.Start());
    // Long enough for BRIX_Stop to be called while the report is still sleeping.
    g_slowMs = 200;
    ASSERT_EQ(BRIX_Start(Found), 1);
    // Without this the stop could come before the first report, and the test would show nothing
    // about waiting.
    ASSERT_TRUE(WaitFor([] { return g_inCallback.load(); }));
    BRIX_Stop();
    // BRIX_Stop joins the finder thread, so the callback has returned by now.
    EXPECT_FALSE(g_inCallback);
    const int reports = g_reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // several inquiry intervals
    EXPECT_EQ(g_reports, reports);
    // Works only because BRIX_Start clears the stop flag left by the stop before.
    EXPECT_EQ(BRIX_Start(Found), 1) << "discovery starts again after a stop";
}

void StopFromInside(const char*, const char*, const char*, const char*, const char*, int, int, int, int,
                    const char*, const char*, const char*, int) {
    // Runs on the finder thread, where BRIX_Stop detaches instead of joining.
    BRIX_Stop();
    // Reached only if BRIX_Stop came back, so the test's wait for a count of 1 fails when the stop
    // blocks on its own thread.
    ++g_reports;
}

TEST_F(ScoutraTest, StopFromInsideAReportDoesNotWaitForItself) {
    devsim::DiscoveryResponder a(Device("127.0.0.71", "SER-A", 4), "secret", nullptr);
    ASSERT_TRUE(a.Start());
    ASSERT_EQ(BRIX_Start(StopFromInside), 1);
    ASSERT_TRUE(WaitFor([] { return g_reports >= 1; }));
    // The detached thread no longer counts as running, so a new finder can start; TearDown stops
    // that one.
    ASSERT_TRUE(WaitFor([] { return BRIX_Start(Found) == 1; }));
}

// Needs no sockets or responders: frames are built, changed and read in memory.
TEST(ScoutraWire, FramesFailTheirChecksWhenChanged) {
    scoutra::DeviceIdentity d = Device("127.0.0.81", "SER-A", 4);
    std::uint8_t frame[260];
    ASSERT_TRUE(scoutra::BuildAnswer(frame, scoutra::kInquiryAnswer, 0, 77, d));
    auto r = scoutra::ReadFrame(frame, 260, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sequence, 77u);
    EXPECT_EQ(scoutra::ReadIdentity(*r).serial, "SER-A");
    // A single changed bit must make the whole frame unreadable, not just alter one field.
    frame[14 + 100] ^= 1;
    EXPECT_FALSE(scoutra::ReadFrame(frame, 260, nullptr));
    EXPECT_FALSE(scoutra::ReadFrame(frame, 79, nullptr));
    // A change addressed to one MAC is not read by another device.
    ASSERT_TRUE(scoutra::BuildSetNetwork(frame, 5, d.mac, "127.0.0.9", "255.0.0.0", 8000,
                                         std::string(32, 'c'), "pw"));
    // Differs from the MAC the frame is addressed to, which is the only reason for the refusal:
    // the same bytes are read below with the right one.
    const std::uint8_t other[6] = {2, 0, 1, 1, 1, 1};
    EXPECT_FALSE(scoutra::ReadFrame(frame, 260, other));
    const std::uint8_t own[6] = {2, 0, 0x7f, 0, 0, 0x51};
    r = scoutra::ReadFrame(frame, 260, own);
    ASSERT_TRUE(r);
    // The digest depends on both challenge and password, so the next two lines change one at a
    // time and each must fail.
    EXPECT_TRUE(scoutra::ChangeAuthentic(*r, std::string(32, 'c'), "pw"));
    EXPECT_FALSE(scoutra::ChangeAuthentic(*r, std::string(32, 'd'), "pw"));
    EXPECT_FALSE(scoutra::ChangeAuthentic(*r, std::string(32, 'c'), "pw2"));
    EXPECT_EQ(scoutra::ReadNetworkChange(*r).port, 8000);
}

} // namespace
