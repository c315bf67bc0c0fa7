// Instant playback through the real player: the bar's clip plays in its pane; at the end of the file
// a looped clip starts again and a clip without loop returns the pane to live video.
#include "liveview/widgets/pane_bar.h"
#include "liveview/panes/prw_panel.h"

#include "platform/win32/test_drives.h"
#include "tests/support/panes_fixture.h"
#include "tests/support/pump.h"
#include "tests/support/recorded_clip.h"

#include <gtest/gtest.h>

namespace {

using tavo::test::PumpUntil;

// Every right; the "extraction" writes a short recorded clip.
class ClipServices : public CLiveServices {
public:
    BOOL RecordStoreOpen() override { return TRUE; }
    BOOL UserHasRight(int, int) override { return TRUE; }
    BOOL ExtractClip(int, int, int, LPCSTR path, const std::atomic<bool>&) override {
        const RecordedClip& clip = SmallClip();
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return FALSE;
        DWORD written = 0, more = 0;
        const BOOL ok = WriteFile(file, clip.header.data(), DWORD(clip.header.size()), &written, nullptr) &&
                        WriteFile(file, clip.data.data(), DWORD(clip.data.size()), &more, nullptr) &&
                        written + more == clip.header.size() + clip.data.size();
        CloseHandle(file);
        return ok;
    }
};

// The engine double with the recorded stream's header, so that the real player opens the live port.
class ClipEngine : public FakeEngine {
public:
    int GetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length) override {
        FakeEngine::GetStreamHead(row, sub, buffer, length);
        std::memcpy(buffer, SmallClip().header.data(), 40);
        return row < 0 ? -1 : 0;
    }
};

class ClipEnd : public ::testing::Test {
protected:
    win32::testing::TempProgramFolder program;
    ClipServices services;
    ClipEngine engine;

    void SetUp() override {
        program.MapFolder('C');
        LiveViewApp& app = LiveApp();
        app.m_strClipFolder = "C:\\clips";
        app.m_pServices = &services;
        app.m_nCurPane = 0;
        SetLiveEngine(&engine);
        theApp.ResetConfig();
        NvrDevSlot& camera = theApp.m_Dev[0];
        camera.IsUsed = 1;
        camera.Camera.MainConnRow = 0;
        camera.Camera.Connected = 1;
        std::snprintf(camera.Camera.CameraName, sizeof camera.Camera.CameraName, "Gate");
        app.m_LiveRight[0] = app.m_RecSnapRight[0] = app.m_PtzRight[0] = 1;
        SetPaneBarFactory([](CWnd* panel) -> IPaneButtonBar* { return new CPaneButtonBar(panel); });
    }
    void TearDown() override {
        SetPaneBarFactory(nullptr);
        SetLiveEngine(nullptr);
        theApp.ResetConfig();
        LiveApp().m_pServices = nullptr;
        LiveApp().m_strClipFolder.Empty();
    }
};

// The live panel of one pane showing camera 0, its bar playing a clip of the last 30 seconds.
struct PlayingClip {
    CWnd host;
    CDlgPrwPanel panel;
    CDlgPrwPane* pane = nullptr;
    CPreviewPlay* player = nullptr;
    CDlgCamPane* bar = nullptr;

    ::testing::AssertionResult Start() {
        if (!host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr) ||
            !panel.CreatePanel(&host))
            return ::testing::AssertionFailure() << "no panel";
        panel.MoveWindow(0, 0, 760, 520);
        panel.ShowWindow(SW_SHOW);
        panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
        panel.SendMessage(WM_PANEL_CAMERA, 0, MakeCameraItem(ITEM_CAMERA, 0, 0, 0));
        pane = &panel.Pane(0);
        player = pane->Player();
        if (!player || !player->IsPlaying())
            return ::testing::AssertionFailure() << "no live video";
        auto* paneBar = dynamic_cast<CPaneButtonBar*>(pane->Bar());
        if (!paneBar)
            return ::testing::AssertionFailure() << "no bar";
        bar = &paneBar->Bar();
        bar->StartClip(0, 30);
        if (!PumpUntil([&] { return bar->m_bPlayRow && player->IsFilePlaying(); }))
            return ::testing::AssertionFailure() << "the clip does not play";
        return ::testing::AssertionSuccess();
    }
    ~PlayingClip() {
        if (panel.m_hWnd) {
            panel.StopAllPreview();
            panel.DestroyWindow();
        }
        host.DestroyWindow();
        tavo::test::Pump();
    }
};

TEST_F(ClipEnd, ALoopedClipStartsAgainAndAClipThatEndsReturnsToLiveVideo) {
    PlayingClip clip;
    ASSERT_TRUE(clip.Start());
    CPreviewPlay* player = clip.player;
    CDlgCamPane& bar = *clip.bar;
    auto click = [&](UINT id) { bar.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    auto position = [&] { return Reelix_GetPlayPos(player->GetFilePort()); };
    EXPECT_FALSE(player->IsPlaying()); // the live port gave way to the clip

    // Looping: the clip reaches its last pictures, then plays from its start again.
    click(IDC_CLIP_LOOP);
    ASSERT_TRUE(PumpUntil([&] { return position() >= 0.9f; }));
    EXPECT_TRUE(PumpUntil([&] { return position() < 0.5f; })) << "the looped clip did not start again";
    EXPECT_TRUE(bar.m_bPlayRow);

    // Without loop: the end of the file closes the clip and live video comes back.
    click(IDC_CLIP_LOOP);
    const size_t added = engine.Of("add").size();
    EXPECT_TRUE(PumpUntil([&] {
        return !bar.m_bPlayRow && player->GetFilePort() < 0 && player->IsPlaying();
    })) << "the ended clip left the pane on its last picture";
    EXPECT_GT(engine.Of("add").size(), added);
    EXPECT_NE(bar.Button(IDC_CAMPANE_STOP).GetStyle() & WS_VISIBLE, 0u); // the bar's first row
}

// The pane's console hidden (another tab shown): the clip that plays pauses; its end, reported while
// hidden, closes the clip but starts live video only when the console shows again.
TEST_F(ClipEnd, WhileTheConsoleIsHiddenAClipPausesAndItsEndStartsNoLiveVideo) {
    PlayingClip clip;
    ASSERT_TRUE(clip.Start());
    CDlgPrwPane& pane = *clip.pane;
    CPreviewPlay* player = clip.player;
    CDlgCamPane& bar = *clip.bar;

    pane.HoldLiveVideo(TRUE);
    tavo::test::Pump();
    EXPECT_TRUE(bar.m_bPaused) << "the clip plays on behind the other tab";
    const float at = Reelix_GetPlayPos(player->GetFilePort());
    tavo::test::Pump();
    EXPECT_EQ(Reelix_GetPlayPos(player->GetFilePort()), at);

    // The end of the file, reported while hidden: the clip closes, no live video yet.
    const size_t added = engine.Of("add").size();
    pane.SendMessage(WM_PANE_CLIPEND, static_cast<WPARAM>(player->GetFilePort()), 0);
    ASSERT_TRUE(PumpUntil([&] { return !bar.m_bPlayRow && player->GetFilePort() < 0; }));
    tavo::test::Pump();
    EXPECT_FALSE(player->IsPlaying()) << "live video started behind the other tab";
    EXPECT_EQ(engine.Of("add").size(), added);
    EXPECT_EQ(pane.HeldDevice(), 0);

    // Shown again: the camera's live video.
    pane.HoldLiveVideo(FALSE);
    EXPECT_TRUE(PumpUntil([&] { return player->IsPlaying(); }));
    EXPECT_GT(engine.Of("add").size(), added);
}

} // namespace
