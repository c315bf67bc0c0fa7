// The SDK against the device simulator, over real sockets on a loopback address of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/simulator.h"
#include "sdk/ombra/net_io.h"
#include "sdk/ombra/ombra_pace.h"
#include "server/protocol/net_protocol.h"
#include "tests/support/pump.h"

namespace {

using namespace std::chrono_literals;

using tavo::test::WaitFor;

std::string TestAddress(int net = 9) {
    // One address per test process: alarms are routed by address text.
    unsigned pid = unsigned(getpid());
    return "127." + std::to_string(net) + "." + std::to_string(pid / 250 % 250 + 1) + "." +
           std::to_string(pid % 250 + 2);
}

struct Recorder {
    std::mutex m;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> items; // (type, first bytes)
    std::size_t Count(std::uint32_t type) {
        std::lock_guard lk(m);
        std::size_t n = 0;
        for (auto& i : items)
            n += i.first == type;
        return n;
    }
};

void RecordData(int32_t, uint32_t type, uint8_t* buf, uint32_t size, void* user) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard lk(r->m);
    r->items.push_back({type, std::vector<std::uint8_t>(buf, buf + std::min<uint32_t>(size, 64))});
    if (type == OMBRA_DATA_HEADER)
        r->items.back().second.resize(size);
}

struct Events {
    std::mutex m;
    std::vector<std::pair<std::uint32_t, std::int32_t>> exceptions; // (type, handle)
    std::vector<std::pair<std::string, OMBRA_ALARM_INFO>> alarms;
};
Events* g_events = nullptr;

void OnException(uint32_t type, int32_t, int32_t handle, void*) {
    std::lock_guard lk(g_events->m);
    g_events->exceptions.push_back({type, handle});
}

int OnMessage(int32_t command, char* address, char* buf, uint32_t len) {
    if (command != OMBRA_COMM_ALARM || len != sizeof(OMBRA_ALARM_INFO))
        return 1;
    OMBRA_ALARM_INFO info;
    std::memcpy(&info, buf, sizeof info);
    std::lock_guard lk(g_events->m);
    g_events->alarms.push_back({address, info});
    return 1;
}

class SdkSim : public ::testing::Test {
protected:
    void SetUp() override {
        g_events = &events;
        cfg.address = TestAddress();
        cfg.port = 0;
        cfg.channels = 8;
        cfg.frameRate = 10;
        sim = std::make_unique<devsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
        OMBRA_SetDVRMessCallBack(OnMessage);
        OMBRA_SetReconnect(200, 1);
        OMBRA_SetExceptionCallBack_V30(0, nullptr, OnException, nullptr);
    }
    void TearDown() override {
        OMBRA_Cleanup();
        if (sim)
            sim->Stop();
        g_events = nullptr;
    }
    int32_t Login(OMBRA_DEVICE_INFO* info = nullptr) {
        OMBRA_DEVICE_INFO local{};
        return OMBRA_Login(cfg.address.c_str(), sim->Port(), "admin", "12345", info ? info : &local);
    }
    // The device restarts on the same port, forgetting its sessions, with `fault` set before it
    // answers.
    void Restart(void (devsim::Simulator::*fault)(bool)) {
        cfg.port = sim->Port();
        sim->Stop();
        sim = std::make_unique<devsim::Simulator>(cfg);
        (sim.get()->*fault)(true);
        ASSERT_TRUE(sim->Start());
    }
    int32_t Play(int32_t login, int channel, bool sub = false) {
        OMBRA_CLIENT_INFO ci{};
        ci.channel = channel;
        ci.linkMode = sub ? OMBRA_LINK_SUB_STREAM : 0;
        return OMBRA_RealPlay_V30(login, &ci, nullptr, nullptr, 1);
    }

    devsim::SimConfig cfg;
    std::unique_ptr<devsim::Simulator> sim;
    Events events;
};

TEST_F(SdkSim, LoginFillsDeviceInfoAndRefusalsSetTheirErrors) {
    OMBRA_DEVICE_INFO info{};
    int32_t login = Login(&info);
    ASSERT_GE(login, 0) << OMBRA_GetLastError();
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&info);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw)), "SIM-" + cfg.address);
    EXPECT_EQ(raw[48], 4);  // alarm inputs
    EXPECT_EQ(raw[49], 2);  // alarm outputs
    EXPECT_EQ(raw[51], 41); // device type
    EXPECT_EQ(raw[52], 8);  // channels
    EXPECT_EQ(raw[53], 1);  // first channel
    EXPECT_TRUE(OMBRA_Logout(login));
    EXPECT_FALSE(OMBRA_Logout(login));

    struct {
        const char* user;
        const char* password;
        bool refuseAll;
        std::uint32_t error;
    } cases[] = {{"admin", "wrong", false, OMBRA_PASSWORD_ERROR},
                 {"nobody", "12345", false, OMBRA_PASSWORD_ERROR},
                 {"admin", "12345", true, OMBRA_PASSWORD_ERROR}};
    for (auto& c : cases) {
        sim->SetRefuseLogin(c.refuseAll);
        EXPECT_LT(OMBRA_Login(cfg.address.c_str(), sim->Port(), c.user, c.password, &info), 0);
        EXPECT_EQ(OMBRA_GetLastError(), c.error) << c.user << "/" << c.password;
    }
    sim->SetRefuseLogin(false);
    // Nobody listens: not a password error.
    std::uint16_t port = sim->Port();
    sim->Stop();
    EXPECT_LT(OMBRA_Login(cfg.address.c_str(), port, "admin", "12345", &info), 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_CONNECT_FAILED));
}

TEST_F(SdkSim, LivePlayDeliversHeaderFirstThenKeyFrameData) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    int32_t main = Play(login, 1);
    int32_t sub = Play(login, 2, true);
    ASSERT_GE(main, 0);
    ASSERT_GE(sub, 0);
    EXPECT_NE(main, sub);
    // The engine sets the callback only after the call returned: the header must still come first.
    std::this_thread::sleep_for(300ms);
    Recorder rm, rs;
    ASSERT_TRUE(OMBRA_SetRealDataCallBack(main, RecordData, &rm));
    ASSERT_TRUE(OMBRA_SetRealDataCallBack(sub, RecordData, &rs));
    for (Recorder* r : {&rm, &rs}) {
        ASSERT_TRUE(WaitFor([&] { return r->Count(OMBRA_DATA_STREAM) >= 3; }));
        EXPECT_EQ(r->Count(OMBRA_DATA_HEADER), 1u);
        std::lock_guard lk(r->m);
        ASSERT_EQ(r->items[0].first, std::uint32_t(OMBRA_DATA_HEADER));
        ASSERT_EQ(r->items[0].second.size(), 40u);
        EXPECT_EQ(std::memcmp(r->items[0].second.data(), "IMVY", 4), 0);
    }
    // With the callback given at once, the data starts with a key-frame group: {1, frame + 0x1000,
    // ...} with frame kind 0x1001.
    Recorder rk;
    OMBRA_CLIENT_INFO withCb{};
    withCb.channel = 3;
    int32_t keyed = OMBRA_RealPlay_V30(login, &withCb, RecordData, &rk, 1);
    ASSERT_GE(keyed, 0);
    ASSERT_TRUE(WaitFor([&] { return rk.Count(OMBRA_DATA_STREAM) >= 1; }));
    {
        std::lock_guard lk(rk.m);
        ASSERT_EQ(rk.items[0].first, std::uint32_t(OMBRA_DATA_HEADER));
        const auto& first = rk.items[1].second;
        ASSERT_GE(first.size(), 28u);
        EXPECT_EQ(first[0], 1);
        EXPECT_EQ(first[24] | first[25] << 8, 0x1001);
    }
    EXPECT_TRUE(OMBRA_StopRealPlay(keyed));
    ASSERT_TRUE(OMBRA_SetRealDataCallBack(main, nullptr, nullptr));
    EXPECT_TRUE(OMBRA_StopRealPlay(main));
    EXPECT_TRUE(OMBRA_StopRealPlay(sub));
    EXPECT_FALSE(OMBRA_StopRealPlay(main));
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_INVALID_HANDLE));

    // Refusals: a channel the device does not have; windowed play.
    EXPECT_LT(Play(login, 9), 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_CHANNEL_ERROR));
    OMBRA_CLIENT_INFO ci{};
    ci.channel = 1;
    int window = 0;
    ci.playWindow = &window;
    EXPECT_LT(OMBRA_RealPlay_V30(login, &ci, nullptr, nullptr, 1), 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_NO_WINDOW_PLAY));
    EXPECT_FALSE(OMBRA_InitDDrawDevice());
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_NO_WINDOW_PLAY));
}

TEST_F(SdkSim, RealPlayHandlesStayWithin0To127) {
    // 8 channels x 6 clients per device: three devices give room for more than 128 streams.
    cfg.frameRate = 1;
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    std::vector<int32_t> logins;
    for (int d = 0; d < 3; ++d) {
        devsim::SimConfig c = cfg;
        c.address = TestAddress(10 + d);
        sims.push_back(std::make_unique<devsim::Simulator>(c));
        ASSERT_TRUE(sims.back()->Start());
        logins.push_back(OMBRA_Login(c.address.c_str(), sims.back()->Port(), "admin", "12345", nullptr));
        ASSERT_GE(logins.back(), 0);
    }
    std::set<int32_t> handles;
    int32_t h = 0;
    for (int i = 0; i < 144 && h >= 0; ++i) {
        h = Play(logins[std::size_t(i / 48)], i % 8 + 1);
        if (h >= 0) {
            EXPECT_LE(h, 127);
            EXPECT_TRUE(handles.insert(h).second);
        }
    }
    EXPECT_EQ(handles.size(), 128u);
    EXPECT_LT(h, 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_NO_RESOURCE));
    // A freed handle is given out again.
    ASSERT_TRUE(OMBRA_StopRealPlay(57));
    EXPECT_EQ(Play(logins[2], 8), 57);
    OMBRA_Cleanup();
    for (auto& s : sims)
        s->Stop();
}

TEST_F(SdkSim, DeviceRestartReconnectsUnderTheSameHandles) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    int32_t alarm = OMBRA_SetupAlarmChan(login);
    ASSERT_GE(alarm, 1000);
    int32_t play = Play(login, 3);
    ASSERT_GE(play, 0);
    Recorder r;
    OMBRA_SetRealDataCallBack(play, RecordData, &r);
    ASSERT_TRUE(WaitFor([&] { return r.Count(OMBRA_DATA_STREAM) >= 2; }));

    auto exceptionHandles = [&](std::uint32_t type) {
        std::lock_guard lk(events.m);
        std::vector<std::int32_t> out;
        for (auto& e : events.exceptions)
            if (e.first == type)
                out.push_back(e.second);
        return out;
    };
    EXPECT_EQ(OMBRA_GetRealPlayState(play), 1);
    // Power cycle: the device forgets every session and comes back on the same address and port.
    cfg.port = sim->Port();
    sim->Stop();
    ASSERT_TRUE(WaitFor([&] { return !exceptionHandles(OMBRA_EXCEPTION_PREVIEW).empty(); }));
    EXPECT_EQ(OMBRA_GetRealPlayState(play), 0); // the exception names the login; the stream tells
    sim = std::make_unique<devsim::Simulator>(cfg);
    ASSERT_TRUE(sim->Start());

    ASSERT_TRUE(WaitFor([&] { return r.Count(OMBRA_DATA_HEADER) >= 2; }));
    std::size_t before = r.Count(OMBRA_DATA_STREAM);
    ASSERT_TRUE(WaitFor([&] { return r.Count(OMBRA_DATA_STREAM) > before + 2; }));
    ASSERT_TRUE(WaitFor([&] { return !exceptionHandles(OMBRA_EXCEPTION_PREVIEW_RECONNECT).empty(); }));
    EXPECT_EQ(OMBRA_GetRealPlayState(play), 1);
    EXPECT_EQ(OMBRA_GetRealPlayState(play + 1), -1);
    ASSERT_TRUE(WaitFor([&] { return !exceptionHandles(OMBRA_EXCEPTION_ALARM_RECONNECT).empty(); }));
    for (auto type : {OMBRA_EXCEPTION_PREVIEW, OMBRA_EXCEPTION_PREVIEW_RECONNECT, OMBRA_EXCEPTION_ALARM,
                      OMBRA_EXCEPTION_ALARM_RECONNECT})
        for (auto h : exceptionHandles(std::uint32_t(type)))
            EXPECT_EQ(h, alarm) << std::hex << type;
    {
        // The second header came before the data of the new connection.
        std::lock_guard lk(r.m);
        std::size_t second = 0;
        for (std::size_t i = 1; i < r.items.size(); ++i)
            if (r.items[i].first == OMBRA_DATA_HEADER)
                second = i;
        ASSERT_GT(second, 0u);
        ASSERT_LT(second + 1, r.items.size());
        EXPECT_EQ(std::memcmp(r.items[second].second.data(), "IMVY", 4), 0);
    }
    // The same handles still work: the login's session was renewed.
    EXPECT_EQ(sim->LiveClients(), 1);
    EXPECT_TRUE(OMBRA_MakeKeyFrame(login, 3));
    EXPECT_TRUE(OMBRA_StopRealPlay(play));
    EXPECT_TRUE(OMBRA_CloseAlarmChan(alarm));
}

// A data callback that takes seconds (the caller waits for its own disk) holds the stream's receiving
// thread, but not its keep-alives: the device does not end the stream for silence, and the stream
// runs on with no exception and no new connection (whose header would come again).
struct SlowCallback {
    Recorder recorder;
    devsim::Simulator* sim = nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> keptAlive{false};
};

void HoldThirdCall(int32_t handle, uint32_t type, uint8_t* buf, uint32_t size, void* user) {
    auto* s = static_cast<SlowCallback*>(user);
    RecordData(handle, type, buf, size, &s->recorder);
    if (type != OMBRA_DATA_STREAM || ++s->calls != 3)
        return;
    // Held until the device has heard a keep-alive sent meanwhile (bounded: a failing test ends).
    const int before = s->sim->LiveKeepAlives();
    s->keptAlive = WaitFor([&] { return s->sim->LiveKeepAlives() > before; }, 15s);
}

TEST_F(SdkSim, ACallbackThatTakesItsTimeDoesNotBreakTheStream) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    SlowCallback slow;
    slow.sim = sim.get();
    OMBRA_CLIENT_INFO ci{};
    ci.channel = 2;
    int32_t play = OMBRA_RealPlay_V30(login, &ci, HoldThirdCall, &slow, 1);
    ASSERT_GE(play, 0);
    ASSERT_TRUE(WaitFor([&] { return slow.calls >= 3; }));
    ASSERT_TRUE(WaitFor([&] { return slow.calls >= 23; }, 40s));
    EXPECT_TRUE(slow.keptAlive);
    EXPECT_EQ(slow.recorder.Count(OMBRA_DATA_HEADER), 1u);
    {
        std::lock_guard lk(events.m);
        for (auto& e : events.exceptions)
            EXPECT_NE(e.first, std::uint32_t(OMBRA_EXCEPTION_PREVIEW));
    }
    EXPECT_TRUE(OMBRA_StopRealPlay(play));
}

// The device sends nothing between frames. A camera said to be set to a frame every 8 s keeps its
// stream through 16.5 s without data (longer than the 15 s of a stream of unknown pace), and the stream
// is broken once silent for three of its gaps all the same. Runs on the real clock: about 25 s.
TEST_F(SdkSim, AStreamIsJudgedAgainstTheFrameIntervalItsCameraIsSetTo) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    const int32_t play = Play(login, 2);
    ASSERT_GE(play, 0);
    EXPECT_EQ(OMBRA_SetRealPlayFrameInterval(play + 1, 8), 0); // no such stream
    ASSERT_EQ(OMBRA_SetRealPlayFrameInterval(play, 8), 1);
    Recorder r;
    OMBRA_SetRealDataCallBack(play, RecordData, &r);
    ASSERT_TRUE(WaitFor([&] { return r.Count(OMBRA_DATA_STREAM) >= 2; }));
    auto broken = [&] {
        std::lock_guard lk(events.m);
        return std::any_of(events.exceptions.begin(), events.exceptions.end(),
                           [](auto& e) { return e.first == std::uint32_t(OMBRA_EXCEPTION_PREVIEW); });
    };
    sim->SetStall(true);
    EXPECT_FALSE(WaitFor(broken, 16500ms)) << "broken before three of its gaps";
    EXPECT_EQ(OMBRA_GetRealPlayState(play), 1);
    EXPECT_TRUE(WaitFor(broken, 30s)) << "a silent stream is never broken";
    EXPECT_TRUE(OMBRA_StopRealPlay(play));
}

// The device forgets the session and refuses the account for a while without saying the refusal is
// final (a back-off during an attack): the request that finds the session gone logs in again once
// and is refused, requests during the pause try nothing, the handle's keeper tries again by itself,
// and once the device takes the login the same handle works. The caller is never told to log in
// anew.
TEST_F(SdkSim, ARefusalNotSaidFinalIsTriedAgainAfterAPause) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    ASSERT_NO_FATAL_FAILURE(Restart(&devsim::Simulator::SetRefuseLogin));
    EXPECT_FALSE(OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 0, 4));
    EXPECT_EQ(sim->LoginsRefused(), 1);
    ASSERT_TRUE(WaitFor([&] { return sim->LoginsRefused() >= 2; })) << "the keeper gave up";
    sim->SetRefuseLogin(false);
    EXPECT_TRUE(WaitFor([&] { return OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 0, 4) != 0; }));
    std::lock_guard lk(events.m);
    EXPECT_EQ(std::count(events.exceptions.begin(), events.exceptions.end(),
                         std::make_pair(std::uint32_t(OMBRA_EXCEPTION_RELOGIN_REFUSED), std::int32_t(-1))),
              0);
}

// The device forgets the session and says the account is gone when the SDK logs in again: the
// request that found the session gone, and every later one of the handle, plain or holding its
// connection, fail with "account gone" (not a refusal of the device) and no re-login is tried.
TEST_F(SdkSim, RequestsAfterTheAccountIsGoneSaySo) {
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    ASSERT_NO_FATAL_FAILURE(Restart(&devsim::Simulator::SetAccountGone));
    EXPECT_FALSE(OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 0, 4));
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_ACCOUNT_GONE));
    EXPECT_EQ(sim->LoginsRefused(), 1);
    EXPECT_FALSE(OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 0, 4));
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_ACCOUNT_GONE));
    EXPECT_LT(Play(login, 2), 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_ACCOUNT_GONE));
    EXPECT_EQ(sim->LoginsRefused(), 1) << "the account that is gone was tried again";
    // A new login with the same name and password is a plain refusal, as before.
    EXPECT_LT(Login(), 0);
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_PASSWORD_ERROR));
}

TEST_F(SdkSim, MotionAlarmReachesTheMessageCallbackAndRepeats) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    // Enable motion detection with upload on channel 3, as the station does when it adds a device.
    std::vector<std::uint8_t> pic(892, 0);
    std::uint32_t size = 892, got = 0;
    std::memcpy(pic.data(), &size, 4);
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 200, 3, pic.data(), 892, &got));
    pic[573] = 1;
    pic[576] |= 4;
    ASSERT_TRUE(OMBRA_SetDVRConfig(login, 201, 3, pic.data(), 892));
    int32_t alarm = OMBRA_SetupAlarmChan(login);
    ASSERT_GE(alarm, 1000);
    sim->SetAlarm(3, 2, true); // motion, 0-based channel 2
    sim->SetAlarm(3, 5, true); // not enabled: never reported
    auto count = [&] {
        std::lock_guard lk(events.m);
        return events.alarms.size();
    };
    ASSERT_TRUE(WaitFor([&] { return count() >= 2; }));
    {
        std::lock_guard lk(events.m);
        for (auto& [address, info] : events.alarms) {
            EXPECT_EQ(address, cfg.address);
            EXPECT_EQ(info.alarmType, 3);
            for (int ch = 0; ch < 16; ++ch)
                EXPECT_EQ(info.channelFlag[ch], ch == 2 ? 1 : 0) << ch;
        }
    }
    sim->SetAlarm(3, 2, false);
    EXPECT_TRUE(OMBRA_CloseAlarmChan(alarm));
}

TEST_F(SdkSim, PictureBlockRoundTripsAndSizesAreChecked) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    std::vector<std::uint8_t> pic(892, 0);
    std::uint32_t got = 0;
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 200, 1, pic.data(), 892, &got));
    EXPECT_EQ(got, 892u);
    std::uint32_t word;
    std::memcpy(&word, pic.data(), 4);
    EXPECT_EQ(word, 892u);
    EXPECT_EQ(pic[36], 2);   // video standard: the simulator's 576-line pictures
    EXPECT_EQ(pic[40], 128); // brightness
    EXPECT_EQ(pic[890], 2);
    std::memcpy(pic.data() + 4, "Gate", 5);
    for (int i = 176; i < 176 + 396; ++i)
        pic[std::size_t(i)] = 1;
    pic[572] = 3;
    pic[891] = 0x77;
    ASSERT_TRUE(OMBRA_SetDVRConfig(login, 201, 1, pic.data(), 892));
    std::vector<std::uint8_t> back(892, 0);
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 200, 1, back.data(), 892, &got));
    EXPECT_EQ(back, pic);
    // Other channels keep their own block.
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 200, 2, back.data(), 892, &got));
    EXPECT_NE(back, pic);

    struct {
        bool set;
        std::uint32_t command;
        int channel;
        std::uint32_t size;
        std::uint32_t error;
    } refusals[] = {{false, 200, 1, 891, OMBRA_PARAMETER_ERROR}, // wrong size for the command
                    {false, 999, 1, 892, OMBRA_PARAMETER_ERROR}, // unknown command
                    {false, 200, 9, 892, OMBRA_CHANNEL_ERROR},   // no such channel
                    {true, 200, 1, 892, OMBRA_PARAMETER_ERROR}}; // a get command used to set
    for (auto& c : refusals) {
        bool ok = c.set ? OMBRA_SetDVRConfig(login, c.command, c.channel, pic.data(), c.size)
                        : OMBRA_GetDVRConfig(login, c.command, c.channel, pic.data(), c.size, &got);
        EXPECT_FALSE(ok) << c.command;
        EXPECT_EQ(OMBRA_GetLastError(), c.error) << c.command;
    }
    // The device clock (set only).
    std::int32_t when[6] = {2024, 3, 2, 9, 5, 7};
    EXPECT_TRUE(OMBRA_SetDVRConfig(login, 119, 0, when, sizeof when));
}

TEST_F(SdkSim, CompressionBlocksKeepDeviceFormsAndCanBeUnsupported) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    // A main stream of variable bit rate, a bit rate in the device's code form and a resolution code
    // above the first megapixel ones: the device keeps them as set and shows them at its side.
    std::vector<std::uint8_t> block(36, 0);
    block[0] = 36;
    block[4] = 1, block[5] = 27, block[6] = 0, block[7] = 2;
    block[8] = 19; // bit-rate code, bit 31 clear
    block[12] = 3;
    ASSERT_TRUE(OMBRA_SetDVRConfig(login, 205, 2, block.data(), 36));
    std::vector<std::uint8_t> back(36, 0);
    std::uint32_t got = 0;
    ASSERT_TRUE(OMBRA_GetDVRConfig(login, 204, 2, back.data(), 36, &got));
    EXPECT_EQ(back, block);
    EXPECT_EQ(sim->ConfigBlock(204, 2), block);
    EXPECT_NE(sim->ConfigBlock(204, 1), block);
    EXPECT_EQ(sim->Command("block 204 2").substr(0, 16), "24000000011b0002");

    // A device that does not know the event block answers both directions as unknown.
    sim->SetConfigUnsupported(132, true);
    std::vector<std::uint8_t> event(28, 0);
    event[0] = 28;
    EXPECT_FALSE(OMBRA_GetDVRConfig(login, 132, 1, event.data(), 28, &got));
    EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_NOT_SUPPORTED));
    EXPECT_FALSE(OMBRA_SetDVRConfig(login, 133, 1, event.data(), 28));
    EXPECT_EQ(sim->Command("unsupported 132 off"), "ok");
    EXPECT_TRUE(OMBRA_GetDVRConfig(login, 132, 1, event.data(), 28, &got));
    // A block set from the control port replaces the device's whole block.
    EXPECT_EQ(sim->Command("block-set 132 1 " + std::string(56, '0')), "ok");
    EXPECT_EQ(sim->ConfigBlock(132, 1)[0], 28);
    EXPECT_NE(sim->Command("block-set 132 1 00"), "ok");
}

TEST_F(SdkSim, ControlCommandsReachTheDevice) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    // Relays.
    ASSERT_TRUE(OMBRA_SetAlarmOut(login, 1, 1));
    EXPECT_EQ(sim->AlarmOutputBits(), 2u);
    std::uint8_t states[4] = {};
    ASSERT_TRUE(OMBRA_GetAlarmOut(login, states));
    EXPECT_EQ(states[0], 0);
    EXPECT_NE(states[1], 0);
    EXPECT_FALSE(OMBRA_SetAlarmOut(login, 96, 1));
    // PTZ: a move starts and ends with the same code; presets and cruise go as their own form.
    ASSERT_TRUE(OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 0, 4));
    EXPECT_EQ(sim->LastPtz(1), "start 21 4");
    ASSERT_TRUE(OMBRA_PTZControlWithSpeed_Other(login, 2, 21, 1, 4));
    EXPECT_EQ(sim->LastPtz(1), "stop 21 4");
    ASSERT_TRUE(OMBRA_PTZPreset_Other(login, 2, 39, 5));
    EXPECT_EQ(sim->LastPtz(1), "start 39 5");
    ASSERT_TRUE(OMBRA_PTZCruise_Other(login, 2, 30, 1, 2, 3));
    EXPECT_EQ(sim->LastPtz(1), "start 30 " + std::to_string(0x01020003));
    // Picture capture into a buffer and into a file.
    OMBRA_JPEG_PARAM jp{0, 0};
    std::vector<char> jpeg(3840000);
    std::uint32_t n = 0;
    ASSERT_TRUE(OMBRA_CaptureJPEGPicture_NEW(login, 1, &jp, jpeg.data(), std::uint32_t(jpeg.size()), &n));
    ASSERT_GT(n, 100u);
    EXPECT_EQ(std::uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(std::uint8_t(jpeg[1]), 0xD8);
    EXPECT_FALSE(OMBRA_CaptureJPEGPicture_NEW(login, 1, &jp, jpeg.data(), 100, &n)); // does not fit
    std::string file = ::testing::TempDir() + "/ombra_capture_" + std::to_string(getpid()) + ".jpg";
    ASSERT_TRUE(OMBRA_CaptureJPEGPicture(login, 1, &jp, file.c_str()));
    EXPECT_GT(std::ifstream(file, std::ios::binary | std::ios::ate).tellg(), 100);
    std::remove(file.c_str());
    // Voice talk is exclusive on a device.
    int32_t talk = OMBRA_StartVoiceCom(login, nullptr, 0);
    ASSERT_GE(talk, 0);
    EXPECT_LT(OMBRA_StartVoiceCom(login, nullptr, 0), 0);
    EXPECT_TRUE(OMBRA_StopVoiceCom(talk));
}

// With a data callback the caller's frames reach the device and the device's come back to it.
struct HeardFrames {
    std::mutex m;
    std::vector<std::vector<char>> frames;
};
HeardFrames g_heard;
void OnDeviceVoice(int32_t, const char* data, uint32_t size, uint8_t flag, uint32_t) {
    std::lock_guard lk(g_heard.m);
    if (flag == 1)
        g_heard.frames.emplace_back(data, data + size);
}

TEST_F(SdkSim, VoiceTalkFramesBothWays) {
    {
        std::lock_guard lk(g_heard.m);
        g_heard.frames.clear(); // only what this run's device sends back counts
    }
    int32_t login = Login();
    ASSERT_GE(login, 0);
    int32_t talk = OMBRA_StartVoiceCom(login, &OnDeviceVoice, 0);
    ASSERT_GE(talk, 0);
    std::vector<char> frame(80);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = char(i * 3 + 1);
    EXPECT_FALSE(OMBRA_VoiceComSendData(talk, frame.data(), 79));
    ASSERT_TRUE(OMBRA_VoiceComSendData(talk, frame.data(), 80));
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard lk(g_heard.m);
        return std::find(g_heard.frames.begin(), g_heard.frames.end(), frame) != g_heard.frames.end();
    }));
    const auto got = sim->VoiceHeard();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::equal(got[0].begin(), got[0].end(), frame.begin(), frame.end(),
                           [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
    EXPECT_TRUE(OMBRA_StopVoiceCom(talk));
    EXPECT_FALSE(OMBRA_VoiceComSendData(talk, frame.data(), 80));
}

TEST_F(SdkSim, UpgradeStatesFollowTheDevice) {
    int32_t login = Login();
    ASSERT_GE(login, 0);
    std::string file = ::testing::TempDir() + "/ombra_fw_" + std::to_string(getpid()) + ".dav";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> data(100000, 'F');
        out.write(data.data(), std::streamsize(data.size()));
    }
    struct {
        devsim::UpgradeOutcome outcome;
        int32_t state;
    } cases[] = {{devsim::UpgradeOutcome::Ok, OMBRA_UPGRADE_OK},
                 {devsim::UpgradeOutcome::Rejected, OMBRA_UPGRADE_FAILED},
                 {devsim::UpgradeOutcome::LanguageMismatch, OMBRA_UPGRADE_LANGUAGE_MISMATCH},
                 {devsim::UpgradeOutcome::ConnectionBreak, OMBRA_UPGRADE_NETWORK_BROKE}};
    for (auto& c : cases) {
        sim->SetUpgradeOutcome(c.outcome);
        int32_t h = OMBRA_Upgrade(login, file.c_str());
        ASSERT_GE(h, 0);
        ASSERT_TRUE(WaitFor([&] { return OMBRA_GetUpgradeState(h) != OMBRA_UPGRADE_RUNNING; }));
        EXPECT_EQ(OMBRA_GetUpgradeState(h), c.state);
        EXPECT_TRUE(OMBRA_CloseUpgradeHandle(h));
        EXPECT_EQ(OMBRA_GetUpgradeState(h), -1);
    }
    EXPECT_FALSE(OMBRA_CloseUpgradeHandle(-1));
    // A device that takes its time to apply the file: the state stays "running" after the whole
    // file arrived, until the device answers.
    sim->SetUpgradeOutcome(devsim::UpgradeOutcome::Ok);
    sim->SetUpgradeDelay(600000);
    const int applied = sim->GetUpgradeProgress().applied;
    const int32_t slow = OMBRA_Upgrade(login, file.c_str());
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(WaitFor([&] {
        const devsim::Simulator::UpgradeProgress p = sim->GetUpgradeProgress();
        return p.total == 100000 && p.received == 100000;
    }));
    EXPECT_EQ(OMBRA_GetUpgradeState(slow), OMBRA_UPGRADE_RUNNING);
    sim->SetUpgradeDelay(0);
    ASSERT_TRUE(WaitFor([&] { return OMBRA_GetUpgradeState(slow) == OMBRA_UPGRADE_OK; }));
    EXPECT_EQ(sim->GetUpgradeProgress().applied, applied + 1);
    EXPECT_TRUE(OMBRA_CloseUpgradeHandle(slow));
    std::remove(file.c_str());
    // Reboot: accepted, then the device drops every session; the SDK logs in again by itself.
    EXPECT_TRUE(OMBRA_RebootDVR(login));
    EXPECT_TRUE(WaitFor([&] { return OMBRA_MakeKeyFrame(login, 1) != 0; }));
}

} // namespace

namespace {

// A host at a device's address that answers every login with a success and no challenge: with a
// password the SDK refuses it (the password must not be needed to take the device's place), without
// one it is an account that needs none.
TEST(SdkLogin, ASuccessWithoutTheChallengeNeedsAnAccountWithoutPassword) {
    std::uint16_t port = 0;
    ombra_net::Socket listener = ombra_net::Listen("127.0.0.1", 0, port);
    ASSERT_TRUE(listener.Valid());
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread fake([&] {
        while (!stop) {
            ombra_net::Socket c = ombra_net::Accept(listener, 100);
            std::uint8_t request[netproto::kLoginRequestSize];
            if (!c.Valid() || ombra_net::RecvExact(c.Fd(), request, 16, 2000) != 16 ||
                netproto::GetBE32(request + 12) != netproto::cmd::Login)
                continue;
            netproto::NetLoginAnswer a;
            a.status = netproto::status::Ok;
            a.version = netproto::NetProtocolVersion;
            a.userId = netproto::kFirstUserId;
            std::strcpy(a.serial, "FAKE-SERIAL");
            const auto bytes = netproto::EncodeLoginAnswer(a);
            ++answered; // before the client can read the answer
            EXPECT_TRUE(ombra_net::SendAll(c.Fd(), bytes.data(), bytes.size()));
        }
    });
    ASSERT_TRUE(OMBRA_Init());
    OMBRA_SetConnectTime(2000, 1);
    const struct {
        const char* password;
        bool accepted;
    } cases[] = {{"12345", false}, {"", true}};
    for (const auto& c : cases) {
        OMBRA_DEVICE_INFO info{};
        const int before = answered;
        const int32_t login = OMBRA_Login("127.0.0.1", port, "admin", c.password, &info);
        EXPECT_GT(answered.load(), before) << c.password;
        EXPECT_EQ(login >= 0, c.accepted) << "password \"" << c.password << "\"";
        if (login >= 0)
            OMBRA_Logout(login);
        else
            EXPECT_EQ(OMBRA_GetLastError(), std::uint32_t(OMBRA_LOGIN_EXCHANGE));
    }
    OMBRA_Cleanup();
    stop = true;
    fake.join();
}

// The simulator's side of the frame limits: requests of 23 or 2049 bytes and foreign user ids are
// dropped without an answer; 24 and 2048 bytes are read and answered.
TEST(SimulatorWire, RequestLimits) {
    devsim::SimConfig cfg;
    cfg.address = TestAddress(20);
    cfg.port = 0;
    devsim::Simulator sim(cfg);
    ASSERT_TRUE(sim.Start());
    struct {
        std::uint32_t length;
        std::uint32_t userId;
        bool answered;
    } cases[] = {{23, 0x10000, false},   {24, 0x10000, true}, {2048, 0x10000, true},
                 {2049, 0x10000, false}, {32, 0x1007F, true}, {32, 0x10080, false}};
    for (auto& c : cases) {
        ombra_net::Socket s = ombra_net::Connect(cfg.address, sim.Port(), 2000);
        ASSERT_TRUE(s.Valid());
        std::vector<std::uint8_t> req(std::clamp<std::uint32_t>(c.length, 24, 2100), 0);
        netproto::PutBE32(req.data(), c.length);
        netproto::PutBE32(req.data() + 12, 0x123456); // unknown command: answered 13
        netproto::PutBE32(req.data() + 20, c.userId);
        ASSERT_TRUE(ombra_net::SendAll(s.Fd(), req.data(), req.size()));
        std::uint8_t ans[16];
        std::size_t got = ombra_net::RecvExact(s.Fd(), ans, 16, 10000);
        if (c.answered) {
            ASSERT_EQ(got, 16u) << c.length;
            EXPECT_EQ(netproto::GetBE32(ans + 8), netproto::status::UnknownCommand);
        } else {
            EXPECT_EQ(got, 0u) << c.length << " " << std::hex << c.userId;
        }
    }
    // A session-bound command from a user id that never logged in.
    ombra_net::Socket s = ombra_net::Connect(cfg.address, sim.Port(), 2000);
    auto req = netproto::EncodeGetConfig(0, 0x1007F, 1, 200, 892);
    ASSERT_TRUE(ombra_net::SendAll(s.Fd(), req.data(), req.size()));
    std::uint8_t ans[16];
    ASSERT_EQ(ombra_net::RecvExact(s.Fd(), ans, 16, 10000), 16u);
    EXPECT_EQ(netproto::GetBE32(ans + 8), netproto::status::NotLoggedIn);
}

} // namespace
