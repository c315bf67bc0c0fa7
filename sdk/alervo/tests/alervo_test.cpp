#include "sdk/alervo/alervo.h"
#include "sdk/alervo/box_peer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Report = std::pair<int, DWORD>;

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Report> g_reports;

void CALLBACK OnInput(int input, DWORD boxId) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_reports.emplace_back(input, boxId);
    g_changed.notify_all();
}

// Box 7 at address 1 (4 inputs, input 2 normally closed; 2 outputs, output 0 normally closed) and box
// 0x0A000001 at address 2, both at 9600 baud, 8 data bits, 1 stop bit, no parity.
std::vector<AlarmBoxInfo> TwoBoxes() {
    AlarmBoxInfo a{};
    a.boxId = 7;
    a.address = 1;
    a.inputCount = 4;
    a.outputCount = 2;
    a.inUse = 1;
    a.sensorMode[2] = 1;
    a.relayMode[0] = 1;
    a.baudIndex = 9;
    a.dataBitsIndex = 3;
    AlarmBoxInfo b = a;
    b.boxId = LONG(0x0A000001);
    b.address = 2;
    b.sensorMode[2] = 0;
    b.relayMode[0] = 0;
    return {a, b};
}

class Alervo : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(g_lock);
        g_reports.clear();
        Alarmer_ModuleInitiate(OnInput);
    }
    void TearDown() override { Alarmer_ModuleRelease(); }
    static bool WaitReports(size_t count) {
        std::unique_lock<std::mutex> guard(g_lock);
        return g_changed.wait_for(guard, std::chrono::seconds(10), [&] { return g_reports.size() >= count; });
    }
};

} // namespace

// Only inputs in their alarm state reach the callback, with the box identifier; reports of unknown
// boxes or inputs and malformed lines are dropped.
TEST_F(Alervo, InputsInAlarmReachTheCallback) {
    alervo::BoxPeer box(3);
    ASSERT_TRUE(box.ok());
    const auto boxes = TwoBoxes();
    ASSERT_EQ(Alarmer_LoadParam(boxes.data(), 2, 3), 0);
    box.RaiseInput(1, 0, 1); // normally open, closed: alarm
    box.RaiseInput(1, 0, 0);
    box.RaiseInput(1, 2, 0); // normally closed, opened: alarm
    box.RaiseInput(1, 2, 1);
    box.RaiseInput(1, 4, 1); // box 7 has 4 inputs
    box.RaiseInput(9, 0, 1); // no box at address 9
    box.SendRaw("IN 1 1 1 extra\r\nIN 1 1\r\nIN 1 1 2\r\nOUT 1 1 1\r\n");
    box.RaiseInput(2, 3, 1);
    ASSERT_TRUE(WaitReports(3));
    std::lock_guard<std::mutex> guard(g_lock);
    EXPECT_EQ(g_reports, (std::vector<Report>{{0, 7u}, {2, 7u}, {3, 0x0A000001u}}));
}

// Relay commands go to the box's address, inverted for a normally closed output; unknown boxes and
// outputs are refused; without loaded boxes nothing is sent.
TEST_F(Alervo, RelaysAreSwitchedOnTheBox) {
    alervo::BoxPeer box(4);
    ASSERT_TRUE(box.ok());
    const auto boxes = TwoBoxes();
    ASSERT_EQ(Alarmer_LoadParam(boxes.data(), 2, 4), 0);
    EXPECT_EQ(Alarmer_SetRelayStatus(7, 1, 1), 0);
    EXPECT_TRUE(box.WaitRelay(1, 1, 1));
    EXPECT_EQ(Alarmer_SetRelayStatus(7, 0, 1), 0);
    EXPECT_TRUE(box.WaitRelay(1, 0, 0));
    EXPECT_EQ(Alarmer_SetRelayStatus(0x0A000001, 0, 5), 0);
    EXPECT_TRUE(box.WaitRelay(2, 0, 1));
    EXPECT_EQ(Alarmer_SetRelayStatus(7, 2, 1), -1);
    EXPECT_EQ(Alarmer_SetRelayStatus(8, 0, 1), -1);
    EXPECT_EQ(Alarmer_LoadParam(nullptr, 0, 0), 0);
    EXPECT_EQ(Alarmer_SetRelayStatus(7, 1, 0), -1);
    EXPECT_EQ(box.Received(), (std::vector<std::string>{"OUT 1 1 1", "OUT 1 0 0", "OUT 2 0 1"}));
}

// The first record's line settings are set on the port (all of them are taken, the speed is checked); records
// and settings the port cannot take load nothing.
TEST_F(Alervo, LineSettingsAndRefusedLoads) {
    alervo::BoxPeer box(5);
    ASSERT_TRUE(box.ok());
    auto boxes = TwoBoxes();
    boxes[0].baudIndex = 11;    // 38400
    boxes[0].dataBitsIndex = 2; // 7 bits
    boxes[0].stopBitsIndex = 1; // 2 stop bits
    boxes[0].parityIndex = 2;   // even
    ASSERT_EQ(Alarmer_LoadParam(boxes.data(), 2, 5), 0);
    termios t{};
    const int fd = open(getenv("TAVO_COM5"), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    // A pseudo-terminal keeps the speed; its byte size, parity and stop bits do not stick.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));

    const struct {
        const char* what;
        void (*change)(AlarmBoxInfo&);
        int port;
    } refused[] = {
        {"baud index beyond the list", [](AlarmBoxInfo& b) { b.baudIndex = 15; }, 5},
        {"76800 baud, which the port has no setting for", [](AlarmBoxInfo& b) { b.baudIndex = 13; }, 5},
        {"33 inputs", [](AlarmBoxInfo& b) { b.inputCount = 33; }, 5},
        {"address 256", [](AlarmBoxInfo& b) { b.address = 256; }, 5},
        {"parity index 3", [](AlarmBoxInfo& b) { b.parityIndex = 3; }, 5},
        {"a port that does not exist", [](AlarmBoxInfo&) {}, 6},
    };
    setenv("TAVO_COM6", "/nonexistent/tty", 1);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        auto bad = TwoBoxes();
        r.change(bad[0]);
        EXPECT_EQ(Alarmer_LoadParam(bad.data(), 2, r.port), -1);
        EXPECT_EQ(Alarmer_SetRelayStatus(7, 1, 1), -1);
    }
}

// The type list the configuration pages offer, and a type's defaults; unknown types fill nothing.
TEST(AlervoTypes, ListAndDefaults) {
    const int count = Alarmer_GetAlarmerCount();
    ASSERT_GE(count, 2);
    std::vector<AlarmerType> types(count);
    ASSERT_EQ(Alarmer_GetAlarmerType(types.data()), count);
    for (const AlarmerType& t : types)
        EXPECT_TRUE(t.name && *t.name);
    AlarmBoxInfo info{};
    ASSERT_EQ(Alarmer_GetAlarmerParam(-1, 1, &info), 0);
    EXPECT_EQ(info.boxType, 1);
    EXPECT_GT(info.inputCount, 0);
    EXPECT_LE(info.inputCount, 32);
    EXPECT_LE(info.outputCount, 32);
    EXPECT_EQ(info.baudIndex, 9);
    EXPECT_EQ(info.dataBitsIndex, 3);
    AlarmBoxInfo untouched{};
    EXPECT_EQ(Alarmer_GetAlarmerParam(-1, count, &untouched), -1);
    EXPECT_EQ(untouched.inputCount, 0);
    EXPECT_EQ(Alarmer_GetAlarmerParam(-1, 0, nullptr), -1);
}
