// The legend under the time bar, the play windows' status strip, the picture-mode popup, the volume
// strip and the picture-parameter dialog.
#include "playback/widgets/playbarwnd.h"
#include "playback/widgets/playwnd_extras.h"
#include "tests/support/playback_env.h"

#include "sdk/reelctl/fake.h"

#include <algorithm>

namespace {

using namespace pbtest;

class ExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.CreateTop());
        ResetHost(&page, &manager);
        reelctl_fake::Reset();
    }
    void TearDown() override {
        page.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }
    CRecorderWnd page;
    FakeManager manager;
};

TEST_F(ExtrasTest, TheLegendPaintsEachTypeInItsColour) {
    CDlgRecordType legend;
    ASSERT_TRUE(legend.Create(&page));
    legend.ShowWindow(SW_SHOW);
    legend.RedrawWindow();
    CClientDC dc(&legend);
    for (int i = 0; i < 4; ++i) {
        CRect r;
        legend.GetDlgItem(CDlgRecordType::kBoxes[i])->GetWindowRect(&r);
        legend.ScreenToClient(&r);
        EXPECT_EQ(dc.GetPixel(r.CenterPoint().x, r.CenterPoint().y), kRecordTypeColors[i]) << i;
    }
    legend.DestroyWindow();
}

TEST_F(ExtrasTest, TheStatusStripShowsItsStateAndReportsItsOwnWindow) {
    CPrepareDataWarnWnd strip;
    ASSERT_TRUE(
        strip.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 100, 16), &page, 0x1120));
    strip.SetNotifyValue(3);
    EXPECT_EQ(strip.GetState(), 0);
    EXPECT_TRUE(strip.StateText(0).IsEmpty());
    // Each state shows its text; a reset of the play window (state 0) empties it again.
    const UINT texts[7] = {0, 5017, 5018, 5019, 5020, 5021, 5022};
    for (int state : {1, 2, 3, 4, 6, 0, 5}) {
        strip.SetState(state);
        EXPECT_EQ(strip.StateText(strip.GetState()), state ? PbLoadStr(texts[state]) : CString()) << state;
    }
    EXPECT_FALSE(strip.Button(10006).IsWindowEnabled()); // no TV output chosen for playback
    EXPECT_FALSE(strip.Button(10002).IsWindowVisible());
    strip.SendMessage(WM_COMMAND, 10001, 0); // close: sent, handled before the click returns
    ASSERT_EQ(page.Of(WM_PLAYWND_CLOSE).size(), 1u);
    EXPECT_EQ(page.Of(WM_PLAYWND_CLOSE)[0].wParam, 3u);
    strip.SendMessage(WM_COMMAND, 10003, 0);
    strip.SendMessage(WM_COMMAND, 10004, 0);
    strip.SendMessage(WM_COMMAND, 10005, 0);
    Pump();
    for (UINT m : {UINT(WM_PLAYWND_CAPTURE), UINT(WM_PLAYWND_ZOOM), UINT(WM_PLAYWND_VIDEO_PARAMS)}) {
        ASSERT_EQ(page.Of(m).size(), 1u) << m;
        EXPECT_EQ(page.Of(m)[0].wParam, 3u);
    }
    CRect r;
    strip.Button(10001).GetWindowRect(&r);
    strip.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(78, 0, 97, 17));
    strip.DestroyWindow();
}

// The TV-wall button is offered, and its command reaches the page, only with a TV output chosen for
// playback and the user's TV-wall right; it follows the right of the user who logs in next.
TEST_F(ExtrasTest, TheTvWallButtonNeedsAnOutputAndTheTvWallRight) {
    struct Case {
        int output;
        BOOL right;
        bool offered;
    };
    for (const Case c : {Case{-1, TRUE, false}, Case{0, FALSE, false}, Case{0, TRUE, true}}) {
        SCOPED_TRACE(testing::Message() << c.output << " " << c.right);
        PbHost().m_nTVWallPlayOutput = c.output;
        PbHost().m_bTvWallRight = c.right;
        CPrepareDataWarnWnd strip;
        ASSERT_TRUE(strip.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 100, 16), &page,
                                 0x1120));
        strip.SetNotifyValue(3);
        EXPECT_EQ(strip.Button(10006).IsWindowEnabled() != 0, c.offered);
        strip.SendMessage(WM_COMMAND, 10006, 0);
        Pump();
        const auto posted = page.Of(WM_PLAYWND_TVWALL);
        ASSERT_EQ(posted.size(), c.offered ? 1u : 0u);
        if (c.offered)
            EXPECT_EQ(posted[0].wParam, 3u);
        // Another user: the button follows the right.
        PbHost().m_bTvWallRight = !c.right;
        strip.UpdateTvWallButton();
        EXPECT_EQ(strip.Button(10006).IsWindowEnabled() != 0, c.output >= 0 && !c.right);
        strip.DestroyWindow();
        page.got.clear();
    }
}

TEST_F(ExtrasTest, ThePopupPostsItsChoiceAndKeepsThePreviousOneOverTheGap) {
    PbHost().m_hControlPanelWnd = page.m_hWnd;
    CDlgSelPlayWndMode popup;
    ASSERT_TRUE(popup.Create(&page));
    popup.ShowWindow(SW_SHOW);
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 24)); // the gap between the rows
    popup.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 30));
    EXPECT_EQ(popup.GetHover(), 1);
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 30));
    Pump();
    const auto chosen = page.Of(WM_PLAYWND_MODE_CHOSEN);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].wParam, 0u);
    EXPECT_EQ(chosen[1].wParam, 1u);
    EXPECT_FALSE(popup.IsWindowVisible());
    popup.DestroyWindow();
}

TEST_F(ExtrasTest, VolumeOfTheSlider) {
    EXPECT_EQ(VolumeOfPosition(1), 655);
    EXPECT_EQ(VolumeOfPosition(50), 32767);
    EXPECT_EQ(VolumeOfPosition(100), 65534);
    CDlgPBVolume volume;
    ASSERT_TRUE(volume.Create(&page));
    volume.SendMessage(WM_SLIDER_MOVED, IDC_PB_VOLUME_SLIDER, 100);
    Pump();
    ASSERT_EQ(page.Of(WM_PLAYWND_VOLUME).size(), 1u);
    EXPECT_EQ(page.Of(WM_PLAYWND_VOLUME)[0].wParam, 65534u);
    volume.DestroyWindow();
}

// "Copy to all" reaches the ports of the playback windows, also those above 15, and no other port.
TEST_F(ExtrasTest, PictureParametersCopyToThePlaybackPorts) {
    manager.ports = {16, 17, 21};
    CDlgVideoParamPlayBack dialog;
    dialog.m_nPort = 17;
    ASSERT_TRUE(dialog.Create(IDD_VIDEO_PARAM_PLAYBACK, &page));
    EXPECT_EQ(dialog.m_sliders[0].GetPos(), 64); // the player had nothing for an idle port
    dialog.m_sliders[CDlgVideoParamPlayBack::kBrightness].SetPos(100);
    dialog.SendMessage(WM_SLIDER_MOVED, 1200, 100);
    auto calls = reelctl_fake::CallsOf("Reelix_SetColor");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].port, 17);
    CString text;
    dialog.GetDlgItemText(1686, text);
    EXPECT_EQ(text, "200");
    reelctl_fake::ClearCalls();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1160, BN_CLICKED), 0);
    calls = reelctl_fake::CallsOf("Reelix_SetColor");
    std::vector<LONG> ports;
    for (const auto& c : calls)
        ports.push_back(c.port);
    EXPECT_EQ(ports, (std::vector<LONG>{16, 17, 21}));
    reelctl_fake::ClearCalls();
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1159, BN_CLICKED), 0);
    calls = reelctl_fake::CallsOf("Reelix_SetColor");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<long long>{0, 64, 64, 64, 64}));
    dialog.GetDlgItemText(1686, text);
    EXPECT_EQ(text, "128");
    dialog.DestroyWindow();
}

} // namespace
