// The second monitor's frame and tool bar on the player's call-recording stand-in: panes 64..127,
// the bar's layout, the picker's choice, closing, the recording, sound and cycling buttons, the
// volume panel's mapping.
#include "tests/support/panes_fixture.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "liveview/second/secview_frame.h"

namespace {

// Builds a real second-monitor frame for each fixture test and replaces what surrounds it with
// recording doubles: the services, the live page and the master volume. The tests press bar
// buttons through DoCommand, or send window messages, and then read the panel, the panes and the
// doubles. Pane numbers are global, so the panel's Pane(i) is entry 64 + i of
// LiveApp().m_pPrwPane. The frame and LiveApp() hold state that passes between the steps of a
// test, so the order of the presses matters.
class Services : public CLiveServices {
public:
    BOOL storeOpen = TRUE;
    int channels = 4, groups = 0;
    std::vector<int> recordRight = std::vector<int>(64, 1);
    std::vector<BOOL> recordAll;
    BOOL RecordStoreOpen() override { return storeOpen; }
    BOOL UserHasRight(int type, int number) override {
        return type == LIVE_RIGHT_RECORD && number >= 0 && number < 64 && recordRight[number];
    }
    int ChannelCount() override { return channels; }
    int GroupCount() override { return groups; }
    void SetManualRecordAll(BOOL on) override { recordAll.push_back(on); }
    int MessageBox(UINT, UINT) override { return IDNO; }
};

// Keeps each call in order, so a test can check both the latest picture change and the full run of
// sound states.
class PageLink : public CLivePageLink {
public:
    std::vector<std::vector<UINT>> pictures;
    std::vector<BOOL> sound;
    void SetPageButtonPictures(UINT id, UINT in, UINT out) override { pictures.push_back({id, in, out}); }
    void SetSoundButton(BOOL on) override { sound.push_back(on); }
};

// A plain variable in place of the system's volume; it starts at 32768, the middle of the range.
class Volume : public CMasterVolumeLink {
public:
    DWORD volume = 32768;
    DWORD GetVolume() override { return volume; }
    void SetVolume(DWORD v) override { volume = v; }
};

class RecordingBar : public IPaneButtonBar {
public:
    // -1 means the bar was never told; SetRecordFace makes it 0 or 1, so "not touched" and
    // "switched off" stay distinct.
    int recordFace = -1;
    CWnd* BarWnd() override { return nullptr; }
    void SetPaneNumber(int) override {}
    void SetTitle(const char*) override {}
    void SetCamera(LONG, LONG) override {}
    void UpdateButtons(BOOL) override {}
    void EnablePtzButton(BOOL) override {}
    void EnableRecSnapButtons(BOOL) override {}
    void DisablePtz(BOOL) override {}
    void SetRecordFace(BOOL recording) override { recordFace = recording; }
    void ResetZoomFace() override {}
    BOOL IsExtracting() override { return FALSE; }
    BOOL IsClipOpen() override { return FALSE; }
    void CancelExtract() override {}
    const char* ClipFile() override { return ""; }
    void ClearClipFile() override {}
    void PauseClip() override {}
};

// Owns the doubles as members, so they outlive the frame that uses them; TearDown ends the frame
// before it clears the links.
class SecondView : public PanesTest {
protected:
    Services services;
    PageLink page;
    Volume volume;
    CSecViewFrame* frame = nullptr;

    void SetUp() override {
        PanesTest::SetUp();
        LiveApp().m_pServices = &services;
        SetLivePageLink(&page);
        // Has to precede the frame's creation: the volume slider takes its starting position from
        // this link during SetUp.
        SetSecondViewMasterVolume(&volume);
        LiveApp().m_nSavedLayout[1] = 1;
        frame = new CSecViewFrame;
        ASSERT_TRUE(frame->Create(nullptr, "second", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
        frame->MoveWindow(0, 0, 800, 600);
        frame->ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override {
        // A frame window deletes itself when it is destroyed.
        if (frame->m_hWnd)
            frame->DestroyWindow();
        else
            delete frame;
        // The links point at members of this fixture and must not stay behind for the next test.
        LiveApp().m_pServices = nullptr;
        SetLivePageLink(nullptr);
        SetSecondViewMasterVolume(nullptr);
        LiveApp().m_bManualRecordAll = FALSE;
        LiveApp().m_bPreviewSound = FALSE;
        PanesTest::TearDown();
    }
    CDlgPrwCtrl& Bar() { return frame->m_dlgPrwCtrl; }
    CDlgPrwPanel& Panel() { return frame->m_dlgPrwPanel; }
    // Gives the window's rectangle in the parent's client coordinates, so the checks do not depend
    // on where the frame is on the screen.
    static CRect RectIn(CWnd& w, CWnd& parent) {
        CRect r;
        w.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
};

TEST_F(SecondView, PanesOfTheSecondMonitorAndTheBarBelowThem) {
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(LiveApp().m_pPrwPane[64 + i], &Panel().Pane(i));
        EXPECT_EQ(Panel().Pane(i).m_nPaneNo, 64 + i);
    }
    EXPECT_EQ(frame->m_nToolbarHeight, 40);
    CRect client;
    frame->GetClientRect(&client);
    // The bar keeps its 40 pixels at the bottom and the panel gets all the height that is left.
    EXPECT_EQ(RectIn(Panel(), *frame), CRect(0, 0, client.Width(), client.Height() - 40));
    EXPECT_EQ(RectIn(Bar(), *frame), CRect(0, client.Height() - 40, client.Width(), client.Height()));
    // The row of buttons is centred: layout, stop all, record all, cycle, mode, sound.
    CRect layout = RectIn(Bar().Button(IDC_SEC_LAYOUT), Bar());
    const int w = layout.Width();
    // The row is taken as nine button widths plus 21 pixels. With buttons 40 wide in a client area
    // of 800, it would start at (800 - 381) / 2 = 209.
    EXPECT_EQ(layout.left, (client.Width() - (9 * w + 21)) / 2);
    EXPECT_EQ(RectIn(Bar().Button(IDC_SEC_STOP_ALL), Bar()).left, layout.left + w + 3);
    EXPECT_EQ(RectIn(Bar().Button(IDC_SEC_CYCLE_MODE), Bar()).Width(), 20);
    const CRect sound = RectIn(Bar().Button(IDC_SEC_SOUND), Bar());
    // A rectangle's right edge is exclusive, so the volume panel starts on the sound button's last
    // pixel column, one pixel lower.
    EXPECT_EQ(RectIn(Bar().m_dlgVolume, Bar()).TopLeft(), CPoint(sound.right - 1, sound.top + 1));
    EXPECT_FALSE(Bar().Button(IDC_SEC_VOLUME).IsWindowVisible());
    EXPECT_FALSE(Bar().Button(IDC_SEC_EMERGENCY).IsWindowVisible());

    // A camera in a pane of the second panel plays there.
    EXPECT_EQ(Panel().Pane(0).StartPreview(3, 0), 1);
    EXPECT_EQ(LiveApp().m_pPrwPane[64]->m_nDevice, 3);
}

TEST_F(SecondView, PickerChoiceSelectsTheLayoutAndClosingStopsThePanes) {
    frame->PlaceModePopup(300);
    CRect picker, win;
    frame->m_dlgPrwMode.GetWindowRect(&picker);
    frame->GetWindowRect(&win);
    EXPECT_TRUE(frame->m_dlgPrwMode.IsWindowVisible());
    // The argument is the picker's centre, not its left edge; the volume pop-up further down takes
    // its argument as the left edge.
    EXPECT_EQ(picker.left, 300 - picker.Width() / 2);
    EXPECT_EQ(picker.bottom, win.bottom - 40 - 2);
    frame->m_dlgPrwMode.Select(5);
    Pump();
    // The picker's position is not itself the panel's layout index; m_anLayout translates it.
    EXPECT_EQ(Panel().LayoutIndex(), frame->m_dlgPrwMode.m_anLayout[5]);

    frame->PlaceVolumePopup(120);
    frame->m_dlgVolume.GetWindowRect(&picker);
    EXPECT_EQ(picker.left, 120);
    EXPECT_TRUE(frame->m_dlgVolume.IsWindowVisible());

    ASSERT_EQ(Panel().Pane(0).StartPreview(1, 0), 1);
    ASSERT_EQ(Panel().Pane(1).StartPreview(2, 0), 1);
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(frame->m_bOpen, 0);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_FALSE(Panel().Pane(0).IsShowing());
    EXPECT_FALSE(Panel().Pane(1).IsShowing());
    EXPECT_TRUE(frame->m_hWnd != nullptr); // only hidden
    frame->ShowWindow(SW_SHOW);
    // Showing the hidden frame again is enough to mark it open.
    EXPECT_EQ(frame->m_bOpen, 1);

    // Locked: the panes still stop, the frame stays.
    ASSERT_EQ(Panel().Pane(0).StartPreview(1, 0), 1);
    // The lock is a global flag, so it is held only for the one message.
    UiApp().m_bSysLock = TRUE;
    frame->SendMessage(WM_CLOSE);
    UiApp().m_bSysLock = FALSE;
    EXPECT_FALSE(Panel().Pane(0).IsShowing());
    // Under the lock m_bOpen falls to 0 while the window remains visible, so the flag does not
    // tell whether the frame can be seen.
    EXPECT_EQ(frame->m_bOpen, 0);
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(SecondView, CyclingModeMenuDismissedChangesNothing) {
    Bar().OnCycleModeChosen(0);
    EXPECT_FALSE(Panel().IsCycling());
    Bar().OnCycleModeChosen(ID_SEC_CYCLE_BY_CHANNEL);
    EXPECT_TRUE(Panel().IsCycling());
    EXPECT_EQ(Panel().CycleMode(), 0);
    // Dismissing the menu while cycling must not stop the cycle either.
    Bar().OnCycleModeChosen(0);
    EXPECT_TRUE(Panel().IsCycling());
    // The cycle button stops it, the pause button only acts while cycling.
    Bar().DoCommand(IDC_SEC_PAUSE);
    EXPECT_TRUE(Panel().IsPaused());
    Bar().DoCommand(IDC_SEC_CYCLE);
    EXPECT_FALSE(Panel().IsCycling());
    Bar().DoCommand(IDC_SEC_PAUSE);
    // The panel was paused when the cycle was stopped, so this also checks that no pause is left
    // over.
    EXPECT_FALSE(Panel().IsPaused());
}

TEST_F(SecondView, StopCurrentPaneOnlyForPanesOfTheSecondPanel) {
    ASSERT_EQ(Panel().Pane(2).StartPreview(5, 0), 1);
    // Pane(2) is playing, so a bar that forgot the offset of 64 would stop it here.
    LiveApp().m_nCurPane = 2; // a main-view pane number: not this bar's
    Bar().DoCommand(IDC_SEC_STOP_ONE);
    EXPECT_TRUE(Panel().Pane(2).IsShowing());
    // 66 - 64 = 2, the pane that plays.
    LiveApp().m_nCurPane = 66;
    Bar().DoCommand(IDC_SEC_STOP_ONE);
    EXPECT_FALSE(Panel().Pane(2).IsShowing());
}

TEST_F(SecondView, ManualRecordingOfAllChannelsFollowsTheRights) {
    auto* allowed = new RecordingBar;
    auto* refused = new RecordingBar;
    Panel().Pane(0).SetBar(allowed);
    Panel().Pane(1).SetBar(refused);
    ASSERT_EQ(Panel().Pane(0).StartPreview(1, 0), 1);
    ASSERT_EQ(Panel().Pane(1).StartPreview(2, 0), 1);
    // Camera 2 plays in Pane(1), whose bar must therefore never hear of the recording.
    services.recordRight[2] = 0;
    Bar().DoCommand(IDC_SEC_RECORD_ALL);
    EXPECT_TRUE(LiveApp().m_bManualRecordAll);
    EXPECT_EQ(allowed->recordFace, 1);
    EXPECT_EQ(refused->recordFace, -1);
    EXPECT_EQ(services.recordAll, std::vector<BOOL>{TRUE});
    ASSERT_FALSE(page.pictures.empty());
    // The button id comes first, then its two picture ids.
    EXPECT_EQ(page.pictures.back(), (std::vector<UINT>{1127, 903, 904}));

    // No channels: the flag stays, the unchanged flag is applied again.
    services.channels = 0;
    Bar().DoCommand(IDC_SEC_RECORD_ALL);
    EXPECT_TRUE(LiveApp().m_bManualRecordAll);
    EXPECT_EQ(services.recordAll, (std::vector<BOOL>{TRUE, TRUE}));

    // The store is not open: nothing is recorded.
    services.storeOpen = FALSE;
    Bar().DoCommand(IDC_SEC_RECORD_ALL);
    Bar().DoCommand(IDC_SEC_EMERGENCY);
    // Still the two entries from before: with the store closed, neither button reaches
    // SetManualRecordAll.
    EXPECT_EQ(services.recordAll.size(), 2u);
}

TEST_F(SecondView, SoundWithAndWithoutACurrentPane) {
    LiveApp().m_nCurPane = 100; // no pane there yet in this frame? it is one of ours
    // The number is in this panel's range but its table entry is null; the sound button must still
    // switch the flag and tell the page.
    LiveApp().m_pPrwPane[100] = nullptr;
    Bar().DoCommand(IDC_SEC_SOUND);
    EXPECT_TRUE(LiveApp().m_bPreviewSound);
    EXPECT_EQ(page.sound, std::vector<BOOL>{TRUE});
    EXPECT_EQ(page.pictures.back(), (std::vector<UINT>{1128, 272, 270}));
    // 100 - 64 = 36, so the table is whole again before the second press, which switches the sound
    // off.
    LiveApp().m_pPrwPane[100] = &Panel().Pane(36);
    Bar().DoCommand(IDC_SEC_SOUND);
    EXPECT_FALSE(LiveApp().m_bPreviewSound);
    EXPECT_EQ(page.sound, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST(SecondViewVolume, SliderPositionsToMasterVolume) {
    // Each step is worth 512: 127 gives 65024. Position 128 would give 65536, one more than 16
    // bits hold, so it ends at 65535.
    const struct {
        int position;
        DWORD volume;
    } cases[] = {{128, 65535}, {127, 65024}, {0, 0}, {64, 32768}, {1, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(VolumeOfSliderPos(c.position), c.volume) << c.position;
}

TEST_F(SecondView, VolumeReleaseSetsTheMasterVolumeAndTellsThePage) {
    CDlgVolume& v = frame->m_dlgVolume;
    EXPECT_EQ(v.m_slider.GetPos(), 64); // 32768 / 512
    v.m_slider.SetPos(128);
    v.SendMessage(WM_SLIDER_MOVING, IDC_VOLUME_SLIDER, 128);
    // The slider already stands at 128, but the moving message leaves the volume alone; only the
    // moved message writes it.
    EXPECT_EQ(volume.volume, 32768u); // not while dragging
    v.SendMessage(WM_SLIDER_MOVED, IDC_VOLUME_SLIDER, 128);
    EXPECT_EQ(volume.volume, 65535u);
    frame->SetVolumePos(10);
    // The bar has a volume panel of its own, apart from the frame's pop-up, and SetVolumePos has
    // to reach it too.
    EXPECT_EQ(Bar().m_dlgVolume.m_slider.GetPos(), 10);
}

} // namespace
