// The live page's tool strip: the picker's choice becomes the panel's layout, full screen goes to
// the main window, manual recording of every channel (with and without channels, with the store
// closed), the preview sound, and cycling with its mode and the failure notice of group cycling.
#include "liveview/widgets/prwtools.h"

#include "liveview/widgets/escfull.h"
#include "liveview/widgets/liveapp.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavo::test::Pump;

// These tests run CLiveToolStrip between doubles: FakePanel and FakeEngine log the calls made to
// them, and recorder windows keep the messages that reach the panel window and the main window.
// The fixture connects them through LiveApp and UiApp, creates the buttons and the picker, and
// then attaches the strip. The tests hand command ids straight to OnCommand and mostly compare
// whole logs, which checks the order as well as the content. Posted messages need a Pump before
// they are compared, direct calls do not.
class CRecorder : public CWnd {
public:
    std::vector<std::pair<UINT, LPARAM>> posted;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Window housekeeping messages are left out, as they would upset the exact comparisons. A
        // WM_COMMAND is kept with its wParam, which holds the command id, the others with their
        // lParam.
        if (message >= WM_USER || message == WM_COMMAND)
            posted.emplace_back(message, message == WM_COMMAND ? static_cast<LPARAM>(wParam) : lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Starting and stopping change what IsCycling answers, so the strip's next command sees the result
// of the last one. SetCyclePause only logs: paused stays FALSE unless a test sets it.
class FakePanel : public CPreviewPanelOps {
public:
    CRecorder* wnd = nullptr;
    std::vector<std::string> calls;
    BOOL cycling = FALSE, paused = FALSE, startResult = TRUE;
    CWnd* PanelWnd() override { return wnd; }
    void StopAllPreview() override { calls.push_back("stop all"); }
    void StopCurrentPane() override { calls.push_back("stop current"); }
    BOOL IsCycling() override { return cycling; }
    BOOL IsCyclePaused() override { return paused; }
    void SetCyclePause(BOOL pause) override { calls.push_back(pause ? "pause" : "resume"); }
    void StopCycle() override {
        calls.push_back("stop cycle");
        cycling = FALSE;
    }
    BOOL StartCycle(int mode) override {
        calls.push_back("start cycle " + std::to_string(mode));
        // A start that fails leaves the panel idle, as the strip would find it after a real
        // failure.
        cycling = startResult;
        return startResult;
    }
    void SetCurrentPaneSound(BOOL on) override { calls.push_back(on ? "sound on" : "sound off"); }
    void ShowPanesRecording(BOOL on) override { calls.push_back(on ? "panes recording" : "panes idle"); }
};

// The user has no rights here and message boxes are answered with No, so only the id of each box
// is left to check. store and channels are the two values that the recording test varies.
class FakeEngine : public CLiveServices {
public:
    BOOL store = TRUE;
    int channels = 4;
    std::vector<std::string> calls;
    std::vector<UINT> boxes;
    BOOL RecordStoreOpen() override { return store; }
    int ChannelCount() override { return channels; }
    int GroupCount() override { return 2; }
    void SetManualRecordAll(BOOL on) override { calls.push_back(on ? "record all" : "record none"); }
    void LogOperation(int minor) override { calls.push_back("log " + std::to_string(minor)); }
    BOOL UserHasRight(int, int) override { return FALSE; }
    int MessageBox(UINT id, UINT) override {
        boxes.push_back(id);
        return IDNO;
    }
};

class Strip : public ::testing::Test {
protected:
    CRecorder page, main, panelWnd;
    CDlgPrwMode picker;
    FakePanel panel;
    FakeEngine engine;
    CLiveToolStrip strip;

    void SetUp() override {
        LiveApp().m_pServices = &engine;
        // Both flags belong to the application and outlast a test. They start as FALSE, so the
        // first press of either button switches on.
        LiveApp().m_bManualRecordAll = FALSE;
        LiveApp().m_bPreviewSound = FALSE;
        ASSERT_TRUE(
            page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr));
        ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        ASSERT_TRUE(panelWnd.CreateEx(0, nullptr, "panel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        UiApp().m_pMainWnd = &main;
        panel.wnd = &panelWnd;
        int x = 10;
        // The buttons must exist before Attach, which is given only the page and no list of
        // controls. They stand 36 pixels apart, 32 of width and 4 of gap, from x 10 to 334.
        for (UINT id : {1124u, 1125u, 1126u, 1127u, 1128u, 1129u, 1130u, 1131u, 1164u, 1167u}) {
            // Plain windows, as the page's template makes them.
            ::CreateWindowEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, 460, 32, 32,
                             page.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                             nullptr);
            x += 36;
        }
        ASSERT_TRUE(picker.Create(IDD_PRWMODE, &page));
        ASSERT_TRUE(strip.Attach(&page, &picker, &panel));
        // The panel area ends at y 450, ten pixels above the buttons; the layout test expects the
        // picker's bottom edge there.
        strip.m_rcPanel = CRect(0, 0, 700, 450);
    }
    void TearDown() override {
        // The picker goes before the page that owns it, and the application's pointers are cleared
        // because the doubles end with the test.
        picker.DestroyWindow();
        page.DestroyWindow();
        main.DestroyWindow();
        panelWnd.DestroyWindow();
        UiApp().m_pMainWnd = nullptr;
        LiveApp().m_pServices = nullptr;
        Pump();
    }
};

TEST_F(Strip, LayoutAndFullScreen) {
    strip.OnCommand(IDC_TOOL_LAYOUT);
    EXPECT_TRUE(picker.IsWindowVisible());
    CRect layout, shown;
    strip.Button(IDC_TOOL_LAYOUT).GetWindowRect(&layout);
    picker.GetWindowRect(&shown);
    EXPECT_EQ(shown.left, layout.left - shown.Width() / 2); // centred on the button's left edge
    EXPECT_EQ(shown.bottom, 450);                           // on top of the strip
    // The strip turns the index into a layout number before posting: index 2 is layout 40 in the
    // wide set and 7 in the square one.
    strip.OnPickerChoice(2);
    strip.OnCommand(IDC_TOOL_FULLSCREEN);
    Pump();
    EXPECT_EQ(panelWnd.posted,
              (std::vector<std::pair<UINT, LPARAM>>{{WM_PANEL_SET_LAYOUT, picker.m_anLayout[2]}}));
    EXPECT_EQ(main.posted, (std::vector<std::pair<UINT, LPARAM>>{{WM_TOGGLE_FULLSCREEN, 0}}));
    strip.OnCommand(IDC_TOOL_EMERGENCY);
    Pump();
    // With the store open the command goes straight on to the main window. Only the last entry is
    // compared, because the full-screen toggle is still in the list.
    EXPECT_EQ(main.posted.back(), (std::pair<UINT, LPARAM>{WM_COMMAND, ID_EMERGENCY_RECORD}));
}

TEST_F(Strip, ManualRecordingOfEveryChannel) {
    strip.OnCommand(IDC_TOOL_RECORD_ALL);
    strip.OnCommand(IDC_TOOL_RECORD_ALL);
    // Each press writes its log entry before it changes the recording, 530 for on and 531 for off.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"log 530", "record all", "log 531", "record none"}));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"panes recording", "panes idle"}));
    // No channel counted: the flag stays and is applied again as it is.
    engine.calls.clear();
    // The two presses above left the flag FALSE, so "record none" is applied again, without a log
    // entry.
    engine.channels = 0;
    strip.OnCommand(IDC_TOOL_RECORD_ALL);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"record none"}));
    EXPECT_FALSE(LiveApp().m_bManualRecordAll);
    // The store closed: nothing recorded, the user without disk right is told.
    engine.calls.clear();
    // The channels are put back, so the closed store is the only thing that can stop the
    // recording.
    engine.store = FALSE;
    engine.channels = 4;
    strip.OnCommand(IDC_TOOL_RECORD_ALL);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(engine.boxes, std::vector<UINT>{4420});
    // Emergency recording asks about disk management whatever the right.
    strip.OnCommand(IDC_TOOL_EMERGENCY);
    // The boxes are not cleared in between, so 4420 from the press before is still first in the
    // list.
    EXPECT_EQ(engine.boxes, (std::vector<UINT>{4420, 4407}));
}

// The whole run is compared as one log. Choosing the mode already in use must add nothing to it,
// while changing the mode adds two entries, a stop and a new start.
TEST_F(Strip, SoundAndCycling) {
    strip.OnCommand(IDC_TOOL_SOUND);
    strip.OnCommand(IDC_TOOL_SOUND);
    strip.OnCommand(IDC_TOOL_STOP_ALL);
    strip.OnCommand(IDC_TOOL_STOP_ONE);
    strip.OnCommand(IDC_TOOL_CYCLE); // starts by channel
    strip.OnCommand(IDC_TOOL_PAUSE); // pauses
    strip.ChooseCycleMode(0);        // same mode: keeps cycling
    strip.ChooseCycleMode(1);        // other mode: stops and starts again
    strip.OnCommand(IDC_TOOL_CYCLE); // stops
    EXPECT_EQ(panel.calls,
              (std::vector<std::string>{"sound on", "sound off", "stop all", "stop current", "start cycle 0",
                                        "pause", "stop cycle", "start cycle 1", "stop cycle"}));
    panel.startResult = FALSE;
    // Mode 1 is still chosen from above and the cycle has stopped, so this press tries to start
    // group cycling and gets the refusal.
    strip.OnCommand(IDC_TOOL_CYCLE);
    EXPECT_EQ(engine.boxes, std::vector<UINT>{1741}); // group cycling could not start
    strip.ChooseCycleMode(0);
    EXPECT_EQ(engine.boxes.size(), 1u); // channel cycling fails silently
    // The state is set directly on the double, with no command given, so InitButtons has to ask
    // the panel for it: the pause button is enabled only while cycling runs.
    panel.cycling = TRUE;
    strip.InitButtons();
    EXPECT_TRUE(strip.Button(IDC_TOOL_PAUSE).IsWindowEnabled());
    panel.cycling = FALSE;
    strip.InitButtons();
    EXPECT_FALSE(strip.Button(IDC_TOOL_PAUSE).IsWindowEnabled());
}

} // namespace
