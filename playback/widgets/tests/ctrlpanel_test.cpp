// The control panel under the play windows: where each button's click goes, the speed level, the
// A-B repeat against the real time bar, the play states and the picture-mode popup.
#include "playback/widgets/ctrlpanel.h"
#include "playback/widgets/playbarwnd.h"
#include "tests/support/playback_env.h"

namespace {

using namespace pbtest;

// Answers the panel's queries through m_pPageState from plain fields. A test can change a field
// between two calls, and the next query returns the new value. The defaults describe normal
// playback, without single-frame mode or the backup right.
class FakePageState : public IPlaybackPageState {
public:
    BOOL StepMode() const override { return step; }
    BOOL NormalPlayback() const override { return normal; }
    BOOL BackupRight() const override { return backup; }
    PbTime LoopStart() const override { return loopStart; }
    PbTime LoopEnd() const override { return loopEnd; }
    int RecordTypes() const override { return 0xF5; }
    BOOL step = FALSE, normal = TRUE, backup = FALSE;
    PbTime loopStart = kPbNoTime, loopEnd = kPbNoTime;
};

// One request to open the clip export, kept as received, so a test can check that the loop's times
// and the record types arrive unchanged.
struct ExportCall {
    PbTime start, end;
    int types;
};
std::vector<ExportCall> g_exports;
// A free function without access to the fixture, so the calls go into a global vector, which SetUp
// empties before each test.
void RecordExport(CWnd*, PbTime start, PbTime end, int types) {
    g_exports.push_back({start, end, types});
}

class CtrlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.CreateTop(1000, 300));
        ASSERT_TRUE(main.CreateTop(900, 120));
        ResetHost(&page, &manager);
        PbHost().m_pPageState = &state;
        PbHost().m_pfnOpenClipExport = &RecordExport;
        g_exports.clear();
        ASSERT_TRUE(bar.Create(CRect(0, 0, 900, 120), &page, 100));
        // The handle exists only after bar.Create. The panel and the bar have different parents,
        // so the host is what links them, and the repeat test relies on that link.
        PbHost().m_hTimeBarWnd = bar.m_timeBar.m_hWnd;
        ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 40, 900, 80), &main, 200));
        // Delivers whatever the creation of the windows posted, then drops it from both recorders,
        // so the exact message counts in the tests start at zero.
        Pump();
        main.got.clear();
        page.got.clear();
    }
    // The child windows go before their parents: the panel sits in main and the bar in page. The
    // host is then overwritten with a default one, because it still holds pointers to members of
    // this fixture, which end with the test.
    void TearDown() override {
        panel.DestroyWindow();
        bar.DestroyWindow();
        main.DestroyWindow();
        page.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }
    // A click on a button as the button reports it.
    void Click(UINT id) {
        // Posted, so the panel handles it only inside Pump. The message goes straight to the
        // panel, so the click arrives even when the button itself is disabled.
        panel.PostMessage(WM_PLAYBTN_CLICK, id, 0);
        Pump();
    }
    void Command(UINT id) {
        // Sent, so the handler has finished on return. Pump then delivers anything it posted to
        // the recorders.
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        Pump();
    }
    BOOL Enabled(UINT id) { return panel.Button(id).IsWindowEnabled(); }
    // IsWindowVisible also needs every parent to be visible, so a hidden main window would make
    // this false for all buttons.
    BOOL Visible(UINT id) { return panel.Button(id).IsWindowVisible(); }
    // The ids of the clicks passed on to the parent, in order of arrival and counted since the
    // last clear of main.got.
    std::vector<WPARAM> ParentClicks() {
        std::vector<WPARAM> ids;
        for (const Message& m : main.Of(WM_PLAYBTN_CLICK))
            ids.push_back(m.wParam);
        return ids;
    }
    // The levels the page was told, repeats included, which shows more than SpeedLevel: a step
    // refused at the bound still adds an entry.
    std::vector<LPARAM> Speeds() {
        std::vector<LPARAM> levels;
        for (const Message& m : page.Of(WM_PBC_SPEED))
            levels.push_back(m.lParam);
        return levels;
    }

    CRecorderWnd page, main;
    FakeManager manager;
    FakePageState state;
    CPlayBarCtrlWnd bar;
    CPlaybackCtrlWnd panel;
};

TEST_F(CtrlPanelTest, StartsStoppedWithItsControlsInTheirPlaces) {
    EXPECT_EQ(panel.PlayState(), -1);
    EXPECT_TRUE(panel.SoundOn());
    for (UINT id : {IDC_PBC_MINUTE_BACK, IDC_PBC_PLAY, IDC_PBC_STOP, IDC_PBC_MINUTE_FORWARD, IDC_PBC_STEP,
                    IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        EXPECT_FALSE(Enabled(id)) << id;
    for (UINT id : {IDC_PBC_CAPTURE, IDC_PBC_CLIP, IDC_PBC_CLOSE, IDC_PBC_BACKUP, IDC_PBC_SPLIT})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_FALSE(panel.m_speedBar.IsWindowVisible());
    EXPECT_TRUE(panel.m_volume.IsWindowVisible());
    // Client height 40: y = (40 - 32) / 2 + 1.
    struct Place {
        UINT id;
        CRect r;
    } places[] = {{IDC_PBC_FULLSCREEN, {9, 5, 41, 36}},
                  {IDC_PBC_DISPLAY_MODE, {145, 5, 252, 36}},
                  {IDC_PBC_SPEED_DOWN, {264, 5, 286, 36}},
                  {IDC_PBC_PLAY, {331, 5, 363, 36}},
                  {IDC_PBC_LOOP_SAVE, {746, 5, 777, 36}}};
    for (const Place& p : places) {
        CRect r;
        panel.Button(p.id).GetWindowRect(&r);
        // GetWindowRect gives screen coordinates; converted to the panel's client area, the
        // expected numbers hold wherever the main window stands.
        panel.ScreenToClient(&r);
        EXPECT_EQ(r, p.r) << p.id;
    }
    EXPECT_EQ(panel.SpeedRect(), CRect(286, 4, 309, 37));
    CRect volume;
    panel.m_volume.GetWindowRect(&volume);
    panel.ScreenToClient(&volume);
    EXPECT_EQ(volume, CRect(529, 7, 623, 36));
    EXPECT_EQ(PbHost().m_hControlPanelWnd, panel.m_hWnd); // the popup reports here
}

TEST_F(CtrlPanelTest, ButtonsReachTheParentAndThePage) {
    panel.SetPlayState(1);
    for (UINT id : {IDC_PBC_SPLIT4, IDC_PBC_SPLIT9, IDC_PBC_SPLIT16, IDC_PBC_STOP, IDC_PBC_MINUTE_BACK,
                    IDC_PBC_MINUTE_FORWARD, IDC_PBC_SOUND})
        Click(id);
    EXPECT_EQ(ParentClicks(),
              (std::vector<WPARAM>{IDC_PBC_SPLIT4, IDC_PBC_SPLIT9, IDC_PBC_SPLIT16, IDC_PBC_STOP,
                                   IDC_PBC_MINUTE_BACK, IDC_PBC_MINUTE_FORWARD, IDC_PBC_SOUND}));
    // Full screen reaches the main window as a message of its own, not as a forwarded click, and
    // the single step goes to the page instead.
    Click(IDC_PBC_FULLSCREEN);
    EXPECT_EQ(main.Of(WM_PBC_FULLSCREEN).size(), 1u);
    Click(IDC_PBC_STEP);
    EXPECT_EQ(page.Of(WM_PBC_STEP).size(), 1u);
    panel.SendMessage(WM_PBC_VOLUME, 32767, 0); // from the volume strip
    Pump();
    ASSERT_EQ(page.Of(WM_PBC_VOLUME).size(), 1u);
    EXPECT_EQ(page.Of(WM_PBC_VOLUME)[0].wParam, 32767u);
}

// Play or pause by the play state; in single-frame mode the button resumes instead of pausing.
TEST_F(CtrlPanelTest, ThePlayButtonPlaysPausesOrResumes) {
    panel.SetPlayState(2);
    // SetPlayState and PlayState number the states differently: 1 gives 1, 2 gives 0 and 0 gives
    // -1.
    EXPECT_EQ(panel.PlayState(), 0);
    Click(IDC_PBC_PLAY);
    EXPECT_EQ(panel.PlayState(), 1);
    Click(IDC_PBC_PLAY);
    state.step = TRUE;
    Click(IDC_PBC_PLAY);
    // The first click starts from state 0 and sends play, the second from state 1 and sends pause.
    // The third sends play because single-frame mode is on by then.
    EXPECT_EQ(ParentClicks(), (std::vector<WPARAM>{IDC_PBC_PLAY, IDC_PBC_PAUSE, IDC_PBC_PLAY}));
    panel.SetPlayButton(TRUE);
    EXPECT_EQ(panel.PlayState(), 1); // single-frame mode counts as playing
    state.step = FALSE;
    panel.SetPlayButton(TRUE);
    EXPECT_EQ(panel.PlayState(), 2);
    panel.SetPlayButton(FALSE);
    EXPECT_EQ(panel.PlayState(), 1);
    panel.SetPlayState(0);
    // The three earlier clicks are still recorded and would hide whether the stopped panel sends
    // anything.
    main.got.clear();
    Click(IDC_PBC_PLAY); // stopped: nothing
    EXPECT_TRUE(ParentClicks().empty());
}

TEST_F(CtrlPanelTest, SpeedStepsStopAtTheirBoundsAndTheDisplayResets) {
    for (int i = 0; i < 4; ++i)
        Command(IDC_PBC_SPEED_DOWN);
    EXPECT_EQ(Speeds(), (std::vector<LPARAM>{-1, -2, -3, -3})); // X1/8 stays, the page still hears it
    EXPECT_STREQ(PlaybackSpeedText(panel.SpeedLevel()), "X1/8");
    // The middle of (286, 4, 309, 37) is (297, 20). The release at y = 60 lies below the bottom
    // edge at 37, so it does not count as a click on the display.
    const CPoint inside = panel.SpeedRect().CenterPoint();
    panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inside.x, 60)); // released outside: unchanged
    Pump();
    EXPECT_EQ(panel.SpeedLevel(), -3);
    panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    Pump();
    EXPECT_EQ(panel.SpeedLevel(), 0);
    EXPECT_EQ(Speeds().back(), 0);
    Command(IDC_PBC_SPEED_UP);
    EXPECT_EQ(panel.SpeedLevel(), 1);

    state.step = TRUE; // single-frame mode: neither the buttons nor the display act
    page.got.clear();
    Command(IDC_PBC_SPEED_UP);
    panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
    Pump();
    EXPECT_EQ(panel.SpeedLevel(), 1);
    EXPECT_TRUE(Speeds().empty());
}

// The loop start, a refused end point at the same time, an accepted one, the clip and the cancel.
TEST_F(CtrlPanelTest, RepeatPointsFollowTheTimeBar) {
    const PbTime t0 = static_cast<PbTime>(CTime(2026, 3, 10, 12, 0, 0).GetTime());
    bar.m_timeBar.SetCurTime(t0);
    panel.SetPlayState(1);
    Click(IDC_PBC_LOOP_POINT);
    EXPECT_TRUE(panel.APointSet());
    EXPECT_TRUE(Enabled(IDC_PBC_LOOP_CANCEL));
    // The first click takes the bar's current time as the start and puts it on the bar as mark 0.
    EXPECT_EQ(bar.m_timeBar.RepeatMarkTime(0), t0);
    Click(IDC_PBC_LOOP_POINT); // the play position has not moved: refused
    EXPECT_TRUE(panel.APointSet());
    EXPECT_FALSE(Enabled(IDC_PBC_LOOP_PLAY));
    EXPECT_EQ(g_boxes.size(), 1u);
    bar.m_timeBar.SetCurTime(t0 + 90);
    Click(IDC_PBC_LOOP_POINT);
    // APointSet is true only while a start waits for its end. Once the second point is accepted it
    // turns false, though the loop itself exists.
    EXPECT_FALSE(panel.APointSet());
    for (UINT id : {IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_PBC_LOOP_POINT));
    ASSERT_EQ(page.Of(WM_PLAYBAR_SET_REPEAT_B).size(), 1u);
    EXPECT_EQ(PbTime(page.Of(WM_PLAYBAR_SET_REPEAT_B)[0].lParam), t0 + 90);

    Click(IDC_PBC_LOOP_PLAY);
    EXPECT_EQ(page.Of(WM_PBC_LOOP_PLAY).size(), 1u);
    // The page here only records messages and works out no loop, so the test supplies the times
    // that the save button reads from the page state.
    state.loopStart = t0;
    state.loopEnd = t0 + 90;
    Click(IDC_PBC_LOOP_SAVE);
    ASSERT_EQ(g_exports.size(), 1u);
    EXPECT_EQ(g_exports[0].start, t0);
    EXPECT_EQ(g_exports[0].end, t0 + 90);
    EXPECT_EQ(g_exports[0].types, 0xF5);

    panel.SendMessage(WM_PLAYBTN_CLICK, IDC_PBC_LOOP_CANCEL, 0); // the page stops or reloads
    // Checked without a Pump: the page must have the cancel by the time SendMessage returns, so it
    // cannot be merely posted.
    EXPECT_EQ(page.Of(WM_PBC_LOOP_CANCEL).size(), 1u);
    EXPECT_TRUE(Enabled(IDC_PBC_LOOP_POINT));
    for (UINT id : {IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(CtrlPanelTest, PlayStatesEnableTheirButtons) {
    struct Case {
        int state, playState;
        std::vector<UINT> enabled, disabled;
    } cases[] = {
        {1,
         1,
         {IDC_PBC_MINUTE_BACK, IDC_PBC_PLAY, IDC_PBC_STOP, IDC_PBC_MINUTE_FORWARD, IDC_PBC_CAPTURE,
          IDC_PBC_CLIP, IDC_PBC_SOUND, IDC_PBC_STEP, IDC_PBC_LOOP_POINT},
         {IDC_PBC_LOOP_PLAY}},
        {2,
         0,
         {IDC_PBC_PLAY},
         {IDC_PBC_MINUTE_BACK, IDC_PBC_MINUTE_FORWARD, IDC_PBC_CAPTURE, IDC_PBC_CLIP, IDC_PBC_STEP,
          IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY}},
        {0,
         -1,
         {},
         {IDC_PBC_MINUTE_BACK, IDC_PBC_PLAY, IDC_PBC_STOP, IDC_PBC_MINUTE_FORWARD, IDC_PBC_CAPTURE,
          IDC_PBC_CLIP, IDC_PBC_STEP, IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_CANCEL}},
    };
    // The cases run in order on one panel, so each also tests the change from the state before it:
    // stopped to 1, 1 to 2, then 2 to 0.
    for (const Case& c : cases) {
        panel.SetPlayState(c.state);
        EXPECT_EQ(panel.PlayState(), c.playState);
        for (UINT id : c.enabled)
            EXPECT_TRUE(Enabled(id)) << c.state << " " << id;
        for (UINT id : c.disabled)
            EXPECT_FALSE(Enabled(id)) << c.state << " " << id;
    }
    state.backup = TRUE;
    state.normal = FALSE; // segmented playback: no A-B buttons
    panel.SetPlayState(1);
    EXPECT_TRUE(Enabled(IDC_PBC_BACKUP));
    for (UINT id : {IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        EXPECT_FALSE(Visible(id)) << id;
    state.normal = TRUE;
    // The panel picks up the changed page state at this call, so the A-B buttons come back only
    // after SetPlayState runs again.
    panel.SetPlayState(1);
    for (UINT id : {IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        EXPECT_TRUE(Visible(id)) << id;

    panel.SetSplitButtons(2);
    EXPECT_EQ(panel.MarkedSplit(), 2);
    panel.SetSplitButtons(3); // no button for it: unchanged
    EXPECT_EQ(panel.MarkedSplit(), 2);
}

TEST_F(CtrlPanelTest, ThePictureModePopupOpensBelowOrAboveAndSetsTheMode) {
    Click(IDC_PBC_DISPLAY_MODE);
    CDlgSelPlayWndMode& popup = panel.ModePopup();
    ASSERT_TRUE(popup.IsWindowVisible());
    CRect button, r;
    panel.Button(IDC_PBC_DISPLAY_MODE).GetWindowRect(&button);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(button.left + 3, button.bottom, button.left + 103, button.bottom + 49));
    Click(IDC_PBC_DISPLAY_MODE); // a second click hides it
    EXPECT_FALSE(popup.IsWindowVisible());

    // Shown directly, because the second click has just hidden it. A release on row two gives mode
    // 1, counted from 0, which must reach the panel, the manager once, and the button's text.
    popup.ShowWindow(SW_SHOW);
    popup.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 30)); // the second row
    Pump();
    EXPECT_EQ(panel.DisplayMode(), 1);
    EXPECT_EQ(manager.displayModes, (std::vector<int>{1}));
    CString text;
    panel.Button(IDC_PBC_DISPLAY_MODE).GetWindowText(text);
    EXPECT_EQ(text, PbLoadStr(5307));

    // Near the bottom of the screen the popup opens above the button.
    main.SetWindowPos(nullptr, 0, ::GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    panel.Button(IDC_PBC_DISPLAY_MODE).GetWindowRect(&button);
    EXPECT_EQ(panel.PopupRect(), CRect(button.left + 3, button.top - 50, button.left + 103, button.top));
    main.ShowWindow(SW_HIDE);
    Pump();
}

} // namespace
