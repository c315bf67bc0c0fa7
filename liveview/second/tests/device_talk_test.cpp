// Two-way audio with the device simulator on SDL's dummy sound driver: the microphone's blocks reach
// the device as G.722.1 frames, and what the device sends back is decoded and played (the player's
// output is recorded here); the live pane's talk command talks so.
#include "liveview/panes/device_talk.h"

#include "engine/app_object.h"
#include "liveview/panes/live_env.h"
#include "liveview/panes/prw_pane.h"

#include "audio/G7221.h"
#include "tools/devsim/simulator.h"
#include "platform/mm/wave_device.h"
#include "sdk/ombra/ombra_sdk.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Played {
    std::mutex lock;
    std::vector<BYTE> bytes;
    size_t Size() {
        std::lock_guard<std::mutex> g(lock);
        return bytes.size();
    }
};

class RecordingOut : public mm::WaveDevice {
public:
    explicit RecordingOut(Played* p) : played_(p) {}
    bool Open(const WAVEFORMATEX&) override { return true; }
    bool Queue(const void* data, size_t size) override {
        std::lock_guard<std::mutex> g(played_->lock);
        played_->bytes.insert(played_->bytes.end(), static_cast<const BYTE*>(data),
                              static_cast<const BYTE*>(data) + size);
        return true;
    }
    void Clear() override {}
    void Close() override {}

private:
    Played* played_;
};

struct Speakers : mm::WaveDeviceFactory {
    Played played;
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<RecordingOut>(&played); }
};

using tavo::test::WaitFor;

// The device simulator on a loopback address of its own with one login, and the recorded speakers.
class DeviceTalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        mm::SetWaveDeviceFactory(&speakers);
        const unsigned pid = unsigned(getpid());
        cfg.address = "127.31." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
        cfg.port = 0;
        cfg.channels = 1;
        sim = std::make_unique<devsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_DEVICE_INFO info{};
        login = OMBRA_Login(cfg.address.c_str(), sim->Port(), "admin", "12345", &info);
        ASSERT_GE(login, 0);
    }
    void TearDown() override {
        if (login >= 0)
            OMBRA_Logout(login);
        OMBRA_Cleanup();
        if (sim)
            sim->Stop();
        mm::SetWaveDeviceFactory(nullptr);
    }
    Speakers speakers;
    devsim::SimConfig cfg;
    std::unique_ptr<devsim::Simulator> sim;
    int32_t login = -1;
};

TEST_F(DeviceTalkTest, FramesToTheSimulatorAndItsAnswerPlayed) {
    {
        CDeviceTalk talk;
        ASSERT_GE(talk.Start(login), 0);
        // The dummy microphone hears silence: the first frame the device gets is the coding of a
        // silent block by a fresh encoder.
        ASSERT_TRUE(WaitFor([&] { return sim->VoiceHeard().size() >= 3; }));
        std::vector<BYTE> state(kG7221EncoderStateSize);
        G7221InitParam e{16000, 0, 0, nullptr};
        G7221EncoderQuery(&e);
        e.state = state.data();
        void* encoder = G7221EncoderInit(&e);
        std::vector<int16_t> silence(640), coded(40);
        int n = 0;
        ASSERT_TRUE(G7221Encode(encoder, silence.data(), 1280, coded.data(), &n));
        ASSERT_EQ(n, 80);
        const auto heard = sim->VoiceHeard();
        EXPECT_EQ(heard[0].size(), 80u);
        EXPECT_EQ(std::memcmp(heard[0].data(), coded.data(), 80), 0);
        // The device's answers (its echo and its own frames) are decoded and played, block by block.
        ASSERT_TRUE(WaitFor([&] { return speakers.played.Size() >= 3 * 1280; }));
        EXPECT_EQ(speakers.played.Size() % 1280, 0u);
        talk.Stop();
        EXPECT_EQ(talk.Handle(), -1);
        const size_t after = sim->VoiceHeard().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LE(sim->VoiceHeard().size(), after + 1); // nothing more once stopped (one in flight)
        // A second talk on the same device works after the first ended.
        ASSERT_TRUE(WaitFor([&] { return talk.Start(login) >= 0; }));
        talk.Stop();
    }
    // A login that does not exist: nothing starts.
    CDeviceTalk refused;
    EXPECT_EQ(refused.Start(login + 12345), -1);
}

// The talk command of a pane showing the device: the device hears the microphone and the speakers
// play its answer; the same command ends the talk.
TEST_F(DeviceTalkTest, ThePanesTalkCommandTalksThroughTheSoundCard) {
    NvrDevSlot& slot = theApp.m_Dev[0];
    slot.IsUsed = 1;
    slot.IsLocal = 0;
    slot.LoginHandle = login;
    CDlgPrwPane pane;
    pane.m_nDevice = 0;
    pane.m_nChannel = 0;
    pane.m_bShowing = 1;
    pane.ToggleTalk();
    LiveViewApp& app = LiveApp();
    ASSERT_TRUE(app.m_bTalkOn);
    EXPECT_EQ(app.m_nTalkDevice, 0);
    EXPECT_GE(app.m_lTalkHandle, 0);
    EXPECT_TRUE(WaitFor([&] { return sim->VoiceHeard().size() >= 3; }));
    EXPECT_TRUE(WaitFor([&] { return speakers.played.Size() >= 1280; }));
    pane.ToggleTalk();
    EXPECT_FALSE(app.m_bTalkOn);
    EXPECT_EQ(app.m_lTalkHandle, -1);
    EXPECT_EQ(app.m_nTalkDevice, -1);
    theApp.ResetConfig();
}

} // namespace
