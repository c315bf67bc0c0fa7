// The live image-parameter panel: the level table, following a camera, applying from the sliders,
// the defaults, copying between network and capture-card cameras, and refusals reported.
#include "liveview/editors/video_param.h"
#include "fixture.h"

#include "engine/config_owner.h"

namespace {

// Each level covers a band of values and turns back into the lowest value of its band, so a round
// trip can lose detail: 200 becomes level 8, which reads back as 192. Level 10 stands for 255
// alone. Levels 0 and 11 lie outside the table and give the middle value, 128.
TEST(VideoLevels, TheTableBothWays) {
    const struct {
        int value;
        DWORD level;
    } sent[] = {{0, 1},   {24, 1},  {25, 2},  {99, 4},  {100, 5}, {127, 5}, {128, 6},
                {159, 6}, {160, 7}, {223, 8}, {224, 9}, {254, 9}, {255, 10}};
    for (const auto& c : sent)
        EXPECT_EQ(VideoLevelOfValue(c.value), c.level) << c.value;
    const int shown[12] = {128, 0, 25, 50, 75, 100, 128, 160, 192, 224, 255, 128};
    for (DWORD level = 0; level <= 11; ++level)
        EXPECT_EQ(VideoValueOfLevel(level), shown[level]) << level;
    // The card's hue is turned by half the range, modulo 256: 255 + 128 is 383, which wraps to
    // 127.
    EXPECT_EQ(CardHue(128), 0);
    EXPECT_EQ(CardHue(0), 128);
    EXPECT_EQ(CardHue(255), 127);
}

// Slot 5 is the capture-card camera in these tests; the other slots they follow or copy to are
// treated as network cameras.
class VideoParamTest : public EditorsTest {
protected:
    CDlgVideoParam panel;
    void SetUp() override {
        EditorsTest::SetUp();
        theApp.m_Dev[5].IsLocal = 1; // a capture-card camera
        ASSERT_TRUE(panel.Create(IDD_VIDEOPARAM, &host));
    }
    CString Text(UINT id) {
        CString text;
        panel.GetDlgItemText(id, text);
        return text;
    }
    // The position counts from the top, so it is 255 minus the value: position 0 means 255 and
    // position 55 means 200.
    void Slide(CStaticSlider& slider, int position) {
        panel.SendMessage(WM_SLIDER_MOVED, static_cast<WPARAM>(slider.GetDlgCtrlID()), position);
    }
};

TEST_F(VideoParamTest, FollowsTheSelectedCamera) {
    EXPECT_FALSE(panel.GetDlgItem(IDC_VP_DEFAULTS)->IsWindowEnabled()) << "no camera followed yet";
    // The levels come in the order brightness, contrast, saturation, hue. Hue level 3 means 50, so
    // its slider stands at 205.
    services.readLevels[0] = 6, services.readLevels[1] = 0, services.readLevels[2] = 10,
    services.readLevels[3] = 3;
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 1, 0);
    EXPECT_TRUE(panel.GetDlgItem(IDC_VP_DEFAULTS)->IsWindowEnabled());
    EXPECT_STREQ(Text(IDC_VP_BRIGHTNESS_TEXT), "128");
    EXPECT_STREQ(Text(IDC_VP_CONTRAST_TEXT), "128") << "level 0 shows 128";
    EXPECT_STREQ(Text(IDC_VP_SATURATION_TEXT), "255");
    EXPECT_EQ(panel.m_sldHue.GetPos(), 255 - 50);

    // A camera whose stream is not connected keeps what the panel shows.
    theApp.m_Dev[2].Camera.Connected = 0;
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 2, 0);
    EXPECT_EQ(panel.m_sldHue.GetPos(), 255 - 50);
    // The count is still 1 from camera 1, so the levels of the unconnected camera were not even
    // asked for.
    EXPECT_EQ(services.Of("get-effect").size(), 1u);

    panel.SendMessage(WM_PARAMDLG_FOLLOW, static_cast<WPARAM>(-1), 0);
    EXPECT_FALSE(panel.GetDlgItem(IDC_VP_COPY)->IsWindowEnabled());
    EXPECT_FALSE(panel.GetDlgItem(IDC_VP_DEFAULTS)->IsWindowEnabled());
}

TEST_F(VideoParamTest, SlidersApplyStoreSaveAndLog) {
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 1, 0);
    Slide(panel.m_sldBrightness, 255 - 200);
    const auto effects = services.Of("effect");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].device, 101) << "the real-play handle of the camera's row";
    // All four levels go out although one slider moved: 200 is level 8 and the untouched 128s are
    // level 6. The database gets the plain values instead, so nothing is lost to the bands there.
    EXPECT_EQ(effects[0].values, (std::vector<LONG>{8, 6, 6, 6}));
    EXPECT_EQ(theApp.m_Dev[1].Camera.Param.CameraView.Brightness, 200);
    ASSERT_EQ(services.Of("save-color").size(), 1u);
    EXPECT_EQ(services.Of("save-color")[0].values, (std::vector<LONG>{200, 128, 128, 128}));
    ASSERT_EQ(services.Of("log").size(), 1u);
    EXPECT_EQ(services.Of("log")[0].kind, LOG_MINOR_IMAGE_PARAM);

    // A scroll without a change applies nothing.
    panel.SendMessage(WM_VSCROLL, 0, 0);
    EXPECT_EQ(services.Of("effect").size(), 1u);

    // Not shown in a pane: nothing is applied.
    theApp.m_Dev[4].Camera.ViewState = 0;
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 4, 0);
    Slide(panel.m_sldHue, 0);
    EXPECT_EQ(services.Of("effect").size(), 1u);
}

// Contrast and saturation are stored for a card in half units and shown doubled. The top of the
// slider gives 255, halved to 127 and shown as 254, so 255 cannot appear. Brightness keeps its
// full range, and hue 128 reaches the card as 0.
TEST_F(VideoParamTest, ACaptureCardTakesHalfRangesAndTurnedHue) {
    CameraViewCfg& view = theApp.m_Dev[5].Camera.Param.CameraView;
    view.Brightness = 128, view.Contrast = 64, view.Saturation = 64, view.Hue = 128;
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 5, 0);
    EXPECT_STREQ(Text(IDC_VP_CONTRAST_TEXT), "128") << "contrast shown doubled";
    Slide(panel.m_sldContrast, 0); // the top
    EXPECT_STREQ(Text(IDC_VP_CONTRAST_TEXT), "254");
    const auto card = services.Of("card");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0].values, (std::vector<LONG>{128, 127, 64, 0}));

    panel.SendMessage(WM_COMMAND, IDC_VP_DEFAULTS);
    // The defaults are 128 on the panel for every value; the card receives contrast and saturation
    // halved to 64 and the hue turned to 0.
    EXPECT_EQ(services.Of("card").back().values, (std::vector<LONG>{128, 64, 64, 0}));
    EXPECT_EQ(view.Contrast, 64);
}

// A copy takes the source camera's stored values, not levels read back, so brightness 10 arrives
// unchanged. For the card, contrast 255 is halved to 127, saturation 100 to 50, and hue 255 is
// turned to 127.
TEST_F(VideoParamTest, CopiesConvertBetweenKindsAndReportRefusals) {
    CameraViewCfg& source = theApp.m_Dev[1].Camera.Param.CameraView;
    source.Brightness = 10, source.Contrast = 255, source.Saturation = 100, source.Hue = 255;
    services.readLevels[1] = 10;
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 1, 0);
    services.copyOk = TRUE;
    services.copySelection[5] = 1;  // card camera
    services.copySelection[2] = 1;  // network camera
    services.copySelection[40] = 1; // not in use: skipped
    panel.SendMessage(WM_COMMAND, IDC_VP_COPY);
    EXPECT_EQ(theApp.m_Dev[5].Camera.Param.CameraView.Contrast, 127);
    EXPECT_EQ(theApp.m_Dev[5].Camera.Param.CameraView.Saturation, 50);
    EXPECT_EQ(services.Of("card")[0].values, (std::vector<LONG>{10, 127, 50, 127}));
    EXPECT_EQ(theApp.m_Dev[2].Camera.Param.CameraView.Contrast, 255);
    EXPECT_EQ(services.Of("effect")[0].device, 102);
    // Two saves, for slots 5 and 2; the selected slot 40 adds none.
    EXPECT_EQ(services.Of("save-color").size(), 2u);

    // From the card back to a network camera: doubled.
    panel.SendMessage(WM_PARAMDLG_FOLLOW, 5, 0);
    // Clears the earlier choice, one byte per slot, so that only slot 3 is copied to.
    std::memset(services.copySelection, 0, 64);
    services.copySelection[3] = 1;
    // This failure does not show in the copy, whose target is a network camera. It takes effect at
    // the slider move below, while the panel follows the card.
    services.cardResult = 0;
    // The cameras' view rows, which the levels update, refuse the change.
    for (int slot : {3, 5})
        ASSERT_EQ(ConfigOwner().SetCameraView(slot, theApp.m_Dev[slot].Camera.Param.CameraView),
                  ConfigStatus::Ok);
    const BYTE contrast = theApp.m_Dev[3].Camera.Param.CameraView.Contrast;
    // The refusal starts only after the rows of slots 3 and 5 are written, since it would stop
    // those writes too.
    tavo::test::RefusedWrites refused({"CameraView"});
    ASSERT_TRUE(refused.Active());
    panel.SendMessage(WM_COMMAND, IDC_VP_COPY);
    // The values of a save are recorded even when the database refuses it, so the doubling of 127
    // to 254 can be checked here although memory keeps the old contrast.
    EXPECT_EQ(services.Of("save-color").back().values[1], 254) << "the copy doubles the card's contrast";
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.CameraView.Contrast, contrast)
        << "memory keeps what the database has";
    EXPECT_EQ(services.messages, std::vector<UINT>{IDS_EDITOR_SAVE_FAILED});

    // The messages are not cleared, so the first one is still the copy's. The slider then adds
    // two: the card refuses the change first and the database second, the reverse of the order in
    // the OSD dialog.
    Slide(panel.m_sldBrightness, 3);
    EXPECT_EQ(services.messages,
              (std::vector<UINT>{IDS_EDITOR_SAVE_FAILED, IDS_EDITOR_PUSH_FAILED, IDS_EDITOR_SAVE_FAILED}));
}

} // namespace
