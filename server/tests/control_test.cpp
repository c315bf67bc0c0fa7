// Control commands against a simulated device behind channel 1: PTZ, alarm outputs, capture, manual
// recording and the exit request.
#include "server_harness.h"

#include "engine/config_owner.h"
#include "tools/devsim/simulator.h"
#include "sdk/ombra/ombra_sdk.h"

#include <mutex>

using namespace harness;

namespace {

// Sends control commands over loopback to the server and checks both the status it answers and
// what reached the far end, a simulated device or the panel callback. SetUp builds the chain from
// that end inwards: simulator, SDK login, the device slot, connection row and relay records that
// carry the login, then the base fixture and the user sessions. TearDown drops the server before
// the login and the simulator. Panel messages lie in a file-level list under a lock, because the
// callback has no context argument.
struct PanelMessage {
    UINT message;
    DWORD wparam;
    DWORD lparam;
};
std::mutex g_panelLock;
std::vector<PanelMessage> g_panel;

void Panel(UINT message, DWORD wparam, DWORD lparam) {
    std::lock_guard<std::mutex> guard(g_panelLock);
    g_panel.push_back({message, wparam, lparam});
}

constexpr LONG kRow = 7;

class ControlTest : public ServerTest {
protected:
    void SetUp() override {
        devsim::SimConfig cfg;
        cfg.address = "127.0.0.1";
        cfg.port = 0;
        cfg.channels = 1;
        sim_ = std::make_unique<devsim::Simulator>(cfg);
        ASSERT_TRUE(sim_->Start());
        OMBRA_Init();
        OMBRA_DEVICE_INFO info{};
        login_ = OMBRA_Login("127.0.0.1", sim_->Port(), "admin", "12345", &info);
        ASSERT_GE(login_, 0);
        NvrDevSlot& dev = theApp.m_Dev[0];
        dev.IsUsed = 1;
        dev.LoginHandle = login_;
        dev.StartCamera = info.firstChannel;
        dev.Camera.CameraIndex = 0;
        dev.Camera.MainConnRow = kRow;
        theApp.m_sys.m_Conn[kRow].inUse = 1;
        theApp.m_sys.m_Conn[kRow].device = 0;
        // Records 0 and 1 drive the device's outputs 0 and 1; record 40 shares output 0 and lies
        // past the 32 bits of the state word. They must be filled in before the publish below.
        for (int i : {0, 1, 40}) {
            theApp.m_Relay[i].IsUsed = 1;
            theApp.m_Relay[i].Handle = login_;
            theApp.m_Relay[i].byIndex = BYTE(i == 1 ? 1 : 0);
        }
        ConfigOwner().PublishAlarmConfig(); // the outputs are read from the owner's published copy
        ServerTest::SetUp();
        uid_ = LoginAdmin();
        viewer_ = Login(port_, "viewer", "pw").userId;
    }
    void TearDown() override {
        ServerTest::TearDown();
        server_.reset();
        OMBRA_Logout(login_);
        OMBRA_Cleanup();
        sim_->Stop();
        theApp.m_sys.m_Conn[kRow].inUse = 0;
        theApp.m_sys.m_Conn[kRow].device = -1;
        theApp.ResetConfig();
        std::lock_guard<std::mutex> guard(g_panelLock);
        g_panel.clear();
    }
    // Returns the answer's status. User 0 means the admin session, so a request with session
    // number 0 cannot be sent this way.
    DWORD Command(DWORD command, std::vector<DWORD> words, DWORD user = 0) {
        return Ask(port_, BuildRequest(command, 0x7F000001, user ? user : uid_, words));
    }

    std::unique_ptr<devsim::Simulator> sim_;
    int32_t login_ = -1;
    DWORD uid_ = 0, viewer_ = 0;
};

TEST_F(ControlTest, PtzCommandsReachThePanelOrTheDevice) {
    // Without a panel the commands go to the device.
    struct Case {
        DWORD command, word, parameter;
        const char* device;
    };
    // A stop is the bitwise complement of the command word: ~21 is 0xFFFFFFEA and arrives as a
    // stop of 21. The parameter 0x01020003 is 16777216 + 131072 + 3 = 16908291, so it arrives
    // whole.
    const Case cases[] = {
        {cmd::PtzEx, 21, 5, "start 21 5"},
        {cmd::PtzEx, ~21u, 5, "stop 21 5"},
        {cmd::Ptz, 21, 4, "start 21 4"},                 // the panel's speed is the parameter - 1, plus 1
        {cmd::Ptz, 34, 0x01020003, "start 34 16908291"}, // presets and cruises: the parameter as it came
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.device);
        EXPECT_EQ(Command(k.command, {1, k.word, k.parameter}), status::Ok);
        EXPECT_EQ(sim_->LastPtz(0), k.device);
    }
    EXPECT_EQ(Command(cmd::Ptz, {2, 21, 4}), status::BadChannel);
    EXPECT_EQ(Command(cmd::Ptz, {1, 21, 4}, viewer_), status::NoRight);

    // With a panel, its messages.
    server_->SetPtzPanel(&Panel);
    EXPECT_EQ(Command(cmd::Ptz, {1, 21, 4}), status::Ok);
    EXPECT_EQ(Command(cmd::Ptz, {1, ~21u, 4}), status::Ok);
    EXPECT_EQ(Command(cmd::Ptz, {1, 34, 7}), status::Ok);
    EXPECT_EQ(Command(cmd::PtzEx, {1, ~21u, 6}), status::Ok);
    // Held to the end of the test, so a command added after this point would block in Panel.
    std::lock_guard<std::mutex> guard(g_panelLock);
    ASSERT_EQ(g_panel.size(), 4u);
    EXPECT_EQ(g_panel[0].message, 1131u);
    // Ptz puts the command in the high half of wparam and sends the speed less one: 4 becomes 3. A
    // stop keeps that wparam and sets bit 16 of lparam, giving 65536 + 3.
    EXPECT_EQ(g_panel[0].wparam, 21u << 16);
    EXPECT_EQ(g_panel[0].lparam, 3u);
    EXPECT_EQ(g_panel[1].lparam, 1u << 16 | 3u);
    EXPECT_EQ(g_panel[1].wparam, 21u << 16);
    // Command 34 takes another message, with the command unshifted in wparam and the parameter 7
    // not reduced. PtzEx below does not reduce its 6 either.
    EXPECT_EQ(g_panel[2].message, 1133u);
    EXPECT_EQ(g_panel[2].wparam, 34u);
    EXPECT_EQ(g_panel[2].lparam, 7u);
    EXPECT_EQ(g_panel[3].message, 1132u);
    EXPECT_EQ(g_panel[3].lparam, 1u << 16 | 6u);
}

TEST_F(ControlTest, AlarmOutputsAreSetOnTheDeviceAndReportedForOutputs0To31) {
    EXPECT_EQ(Command(cmd::SetAlarmOut, {96, 1}), status::OutputOutOfRange);
    EXPECT_EQ(Command(cmd::SetAlarmOut, {1, 1}), status::Ok);
    // The simulator gives one bit per output, so output 1 alone reads 2, both read 3, and output 0
    // alone reads 1.
    EXPECT_EQ(sim_->AlarmOutputBits(), 2u);
    Conn c(port_);
    c.Send(BuildRequest(cmd::GetAlarmOut, 0x7F000001, uid_));
    // The answer is a 16-byte header followed by one word of state bits, so Command, which returns
    // only the status, is not enough here.
    auto a = c.Recv(20);
    ASSERT_EQ(a.size(), 20u);
    EXPECT_TRUE(ChecksumValid(a.data(), a.size()));
    EXPECT_EQ(GetBE32(a.data() + 8), status::Ok);
    EXPECT_EQ(GetBE32(a.data() + 16), 2u); // record 1 (the device's output 1); record 40 is beyond 31
    EXPECT_EQ(Command(cmd::SetAlarmOut, {0, 1}), status::Ok);
    EXPECT_EQ(sim_->AlarmOutputBits(), 3u);
    EXPECT_EQ(Command(cmd::SetAlarmOut, {1, 0}), status::Ok);
    EXPECT_EQ(sim_->AlarmOutputBits(), 1u);
}

// A switch that fails is answered as a failure, and the SDK client reports it to its caller: an
// output not in use, and one whose device login is gone.
TEST_F(ControlTest, AFailedAlarmOutputSwitchReachesTheSdkClientAsAFailure) {
    theApp.m_Relay[2].IsUsed = 1;
    theApp.m_Relay[2].Handle = login_ + 50; // no login of the SDK
    // SetUp published before record 2 was filled in, so the copy the server reads has to be
    // renewed.
    ConfigOwner().PublishAlarmConfig();
    OMBRA_DEVICE_INFO info{};
    // This login goes to the server, not to the simulator, so the server's refusals come back as
    // SDK results.
    const int32_t station = OMBRA_Login("127.0.0.1", static_cast<uint16_t>(port_), "admin", "80613", &info);
    ASSERT_GE(station, 0);
    struct Case {
        int32_t output;
        int32_t on;
        int result;
        uint32_t error;
    };
    // Output 95 is in range but its record is not in use, 2 has an unknown handle, and 96 is out
    // of range. The last two cases switch output 1 on and off again, which leaves 0 for the check
    // after the loop.
    const Case cases[] = {{95, 1, 0, OMBRA_DEVICE_REFUSED},
                          {2, 1, 0, OMBRA_DEVICE_REFUSED},
                          {96, 1, 0, OMBRA_CHANNEL_ERROR},
                          {1, 1, 1, OMBRA_NOERROR},
                          {1, 0, 1, OMBRA_NOERROR}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        EXPECT_EQ(OMBRA_SetAlarmOut(station, k.output, k.on), k.result);
        EXPECT_EQ(OMBRA_GetLastError(), k.error);
    }
    EXPECT_EQ(sim_->AlarmOutputBits(), 0u);
    OMBRA_Logout(station);
}

TEST_F(ControlTest, CaptureManualRecordAndExit) {
    EXPECT_EQ(Ask(port_, EncodeCaptureRequest(0x7F000001, uid_, 1, 0, 3)), status::BadSize);
    auto longer = EncodeCaptureRequest(0x7F000001, uid_, 1, 0, 0);
    longer.resize(44);
    PutBE32(longer.data(), 44);
    EXPECT_EQ(Ask(port_, longer), status::BadSize);
    EXPECT_EQ(Ask(port_, EncodeCaptureRequest(0x7F000001, uid_, 2, 0, 0)), status::BadChannel);
    Conn c(port_);
    c.Send(EncodeCaptureRequest(0x7F000001, uid_, 1, 0, 1));
    auto head = c.Recv(16);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_TRUE(ChecksumValid(head.data(), 16));
    EXPECT_EQ(GetBE32(head.data() + 8), status::Ok);
    // The first word counts the header too: 5016 would mean a picture of 5000 bytes.
    const DWORD n = GetBE32(head.data()) - 16;
    auto picture = c.Recv(n);
    ASSERT_EQ(picture.size(), n);
    ASSERT_GT(n, 2u);
    // FF D8 is the marker that starts a JPEG picture.
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);

    EXPECT_EQ(Command(cmd::ManualRecordStart, {1}), status::Ok);
    EXPECT_EQ(Command(cmd::ManualRecordStop, {1}), status::Ok);
    EXPECT_EQ(Command(cmd::ManualRecordStart, {1}, viewer_), status::NoRight);
    EXPECT_EQ(Command(cmd::ManualRecordStart, {3}), status::BadChannel);
    EXPECT_EQ(Command(0x30900, {}), status::Ok);
    EXPECT_EQ(Command(0x30a00, {}, viewer_), status::NoRight);
    EXPECT_EQ(Command(0x30700, {}), status::NoRight);
}

} // namespace
