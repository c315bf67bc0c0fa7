// The display port over the player's call-recording stand-in.
#include "media/client/StreamClient.h"
#include "sdk/reelctl/fake.h"
#include "reelix_port.h"

#include "platform/gui/user.h"
#include "media/streamformat/stream_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace client;

namespace {

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitStreamClientLib(), 0); // holds the player's ports 0..99 for the indices
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "DisplayTestPane";
        RegisterClass(&wc);
        for (HWND& w : windows) {
            w = CreateWindowEx(0, "DisplayTestPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr,
                               nullptr, nullptr, nullptr);
            ASSERT_NE(w, nullptr);
        }
        const auto h = streamformat::MakeCurrentHeader(1, 0x100, 0, 0, 0, 0, 0);
        std::memcpy(header, &h, sizeof header);
        reelctl_fake::ClearCalls();
    }
    void TearDown() override {
        port.Close();
        for (HWND w : windows)
            DestroyWindow(w);
    }
    size_t Count(const char* function) { return reelctl_fake::CallsOf(function).size(); }

    static constexpr int kPort = 97;
    CReelixPort port;
    HWND windows[2] = {};
    BYTE header[40];
};

} // namespace

TEST_F(Display, PlayStatesReachThePlayerInOrder) {
    EXPECT_EQ(port.Pause(), -1);
    EXPECT_EQ(port.OnBegin(), -1) << "not initialised";
    EXPECT_TRUE(reelctl_fake::Calls().empty()) << "an unbound port calls nothing";
    EXPECT_EQ(port.Init(kPort, nullptr, 1), -1);
    // 97 + 100 = 197, and 197 modulo 100 is 97 again.
    ASSERT_EQ(port.Init(kPort + 100, windows[0], 0), 0);
    EXPECT_EQ(port.Port(), kPort) << "port modulo 100";
    ASSERT_EQ(port.OnHeader(header, 40), 0);

    EXPECT_EQ(port.Pause(), -1) << "pause while stopped";
    EXPECT_EQ(Count("Reelix_Pause"), 0u);
    // Unlike Pause, setting the volume while stopped succeeds for the caller, although nothing is
    // passed on to the player.
    EXPECT_EQ(port.SetVolume(100), 0);
    EXPECT_EQ(Count("Reelix_SetVolume"), 0u) << "no volume while stopped";
    ASSERT_EQ(port.OnBegin(), 0);
    EXPECT_EQ(port.OnBegin(), 0);
    EXPECT_EQ(Count("Reelix_Play"), 1u) << "the second start does nothing";
    ASSERT_EQ(port.Pause(), 0);
    EXPECT_TRUE(reelctl_fake::Paused(kPort));
    // OnBegin depends on the state: it starts a stopped port, does nothing on a playing one and
    // resumes a paused one.
    ASSERT_EQ(port.OnBegin(), 0);
    EXPECT_FALSE(reelctl_fake::Paused(kPort));
    EXPECT_EQ(port.ChangeRate(1), 0);
    EXPECT_EQ(reelctl_fake::Speed(kPort), 1);
    // 0x100 has a low byte of 0, which selects shared sound. CloseSound must then use the matching
    // shared stop call.
    ASSERT_EQ(port.OpenSound(0x100), 0) << "only the low byte counts: shared";
    EXPECT_EQ(Count("Reelix_PlaySoundShare"), 1u);
    ASSERT_EQ(port.CloseSound(), 0);
    EXPECT_EQ(Count("Reelix_StopSoundShare"), 1u);
    ASSERT_EQ(port.Stop(), 0);
    EXPECT_EQ(port.State(), CReelixPort::STOPPED);
}

TEST_F(Display, RefusedInputIsTriedFourTimesThenDropped) {
    ASSERT_EQ(port.Init(kPort, windows[0], 0), 0);
    const BYTE data[16] = {};
    // The port's stream is not open: the player refuses every block.
    EXPECT_EQ(port.InputData(data, 16), 0) << "the receive thread never sees a refusal";
    // One first try and three repeats, after which the block is dropped and 0 is still returned.
    EXPECT_EQ(Count("Reelix_InputData"), 4u);
    ASSERT_EQ(port.OnHeader(header, 40), 0);
    reelctl_fake::ClearCalls();
    // Only the next call fails, so the second try succeeds and the repeats end there.
    reelctl_fake::FailNext("Reelix_InputData", REELIX_BUF_OVER);
    EXPECT_EQ(port.InputData(data, 16), 0);
    EXPECT_EQ(Count("Reelix_InputData"), 2u) << "refused once, taken on the next try";
    EXPECT_EQ(port.OnHeader(header, 41), -1) << "a header longer than the field is not cut";
}

TEST_F(Display, WindowChanges) {
    // Never started (no window at SETUP): the first window binds, opens and plays.
    ASSERT_EQ(port.ResetWnd(windows[0], kPort, header, 40, 0), 0);
    EXPECT_EQ(port.State(), CReelixPort::PLAYING);
    reelctl_fake::ClearCalls();
    EXPECT_EQ(port.ResetWnd(windows[0], kPort, header, 40, 0), 0);
    EXPECT_TRUE(reelctl_fake::Calls().empty()) << "the same window changes nothing";
    // Taking the window away closes the stream and stops the port, so the next window has to go
    // through the whole start again with the header passed in.
    ASSERT_EQ(port.ResetWnd(nullptr, kPort, header, 40, 0), 0);
    EXPECT_EQ(port.State(), CReelixPort::STOPPED);
    EXPECT_EQ(Count("Reelix_CloseStream"), 1u);
    ASSERT_EQ(port.ResetWnd(windows[1], kPort, header, 40, 0), 0);
    EXPECT_EQ(port.State(), CReelixPort::PLAYING);
    EXPECT_EQ(reelctl_fake::Window(kPort), windows[1]);

    CReelixPort fresh;
    // A header length of 0 means there is nothing to open the stream with, so a valid window alone
    // is not enough.
    EXPECT_EQ(fresh.ResetWnd(windows[0], 96, header, 0, 0), -1) << "no header kept";
}
