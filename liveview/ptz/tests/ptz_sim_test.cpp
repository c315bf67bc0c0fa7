// The PTZ panel and its pages against the device simulator: the engine logs in to two simulated
// cameras and sends what the panel does; the simulator's PTZ log shows what reached the device, and
// the configuration database shows what was stored.
#include "db/database.h"
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/ptz/inputname.h"
#include "liveview/panes/prw_panel.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/fake.h"
#include "tests/support/pump.h"
#include "tests/support/scroll_frame.h"
#include "platform/gui/user.h"
#include "tests/support/temp_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavo::test::Pump;
using tavo::test::PumpUntil;

// The simulator's words for a PTZ request.
std::string Start(LONG code, DWORD parameter) {
    // Gives text such as "start 21 4", code first and parameter second. The expected logs are
    // compared as whole strings, so this wording must match the simulator's exactly.
    return "start " + std::to_string(code) + " " + std::to_string(parameter);
}
std::string Stop(LONG code, DWORD parameter) {
    return "stop " + std::to_string(code) + " " + std::to_string(parameter);
}
// Packs the parameter into 32 bits: cruise number in the top byte, point number in the next, value
// in the low 16 bits. Cruise(30, 3, 1, 5) is 3 << 24 | 1 << 16 | 5, so it gives "start 30
// 50397189". Cruise and point must stay below 256 and the value below 65536, or the fields run
// into each other.
std::string Cruise(LONG code, DWORD cruise, DWORD point, DWORD value) {
    return Start(code, cruise << 24 | point << 16 | value);
}

// The engine as it is, with the log records kept and refusals that a test asks for.
class WatchedEngine : public IPtzEngine {
public:
    std::vector<LONG> logs;
    // While set, Control and Preset return 0 without reaching the base engine, so nothing arrives
    // at the simulator and the caller sees a failed command.
    bool refuse = false;
    int Control(LONG row, LONG code, LONG stop, LONG speed) override {
        return refuse ? 0 : IPtzEngine::Control(row, code, stop, speed);
    }
    int Preset(LONG row, LONG code, LONG number) override {
        return refuse ? 0 : IPtzEngine::Preset(row, code, number);
    }
    // Keeps the record's minor type only and does not call the base class. Tests compare the
    // sequence of types, not the camera they belong to.
    void Log(LONG minorType, LONG device, LONG channel) override { logs.push_back(minorType); }
};

// The simulator, its logins and the database are static and last for the whole suite, while the
// engine and the windows are made anew for each test. SetUp resets the camera records in memory
// but has no step that empties the tables, so database checks should name the rows they mean.
class PtzSimTest : public ::testing::Test {
protected:
    static devsim::Simulator* sim;
    static tavo::test::TempDatabase* db;

    // The order matters: the database comes first, the simulator must listen before any login, and
    // the configuration is reset before the two device slots are filled in. A failed ASSERT
    // returns at once and leaves the later steps undone.
    static void SetUpTestSuite() {
        const unsigned pid = unsigned(getpid());
        db = new tavo::test::TempDatabase;
        ASSERT_TRUE(db->Ready());
        std::string error;

        devsim::SimConfig cfg;
        // Derives the last two octets from the process id, so that test processes running side by
        // side do not share an address. Process 1234 gets 1234 / 250 % 250 + 1 = 5 and 1234 % 250
        // + 2 = 236. The ranges are 1..250 and 2..251.
        cfg.address = "127.32." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
        // Port 0 leaves the choice to the system, which is why the device slots read sim->Port()
        // after Start and not cfg.port.
        cfg.port = 0;
        cfg.channels = 2;
        cfg.frameRate = 5;
        sim = new devsim::Simulator(cfg);
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
        theApp.ResetConfig();
        theApp.m_sys.m_Quitting = 0;
        for (int d = 0; d < 2; ++d) {
            NvrDevSlot& dev = theApp.m_Dev[d];
            dev.IsUsed = 1;
            std::strcpy(dev.DevIP, cfg.address.c_str());
            dev.ServPort = sim->Port();
            std::strcpy(dev.cUserName, "admin");
            std::strcpy(dev.cPassword, "12345");
            // Both slots log in to the same simulator, so the camera index is what tells them
            // apart: slot 0 shows up in the log of channel 0 and slot 1 in that of channel 1.
            dev.Camera.CameraIndex = d;
            std::snprintf(dev.Camera.CameraName, sizeof dev.Camera.CameraName, "Dome %d", d);
            ASSERT_GE(theApp.m_sys.SysLoginDevice(d, FALSE, FALSE), 0) << d;
            ASSERT_GE(theApp.m_sys.SysConnectCamera(d), 0) << d;
        }
    }
    // Undoes the setup in reverse: cameras are disconnected and sessions logged out while the
    // simulator can still answer, and only then are the SDK and the simulator shut down. The
    // checks on the handle and on sim let it run after a setup that stopped halfway.
    static void TearDownTestSuite() {
        theApp.m_sys.SysDisconnectAll();
        for (int d = 0; d < 2; ++d)
            if (theApp.m_Dev[d].LoginHandle >= 0)
                OMBRA_Logout(theApp.m_Dev[d].LoginHandle);
        OMBRA_Cleanup();
        if (sim)
            sim->Stop();
        delete sim;
        sim = nullptr;
        theApp.ResetConfig();
        delete db;
        db = nullptr;
    }

    void SetUp() override {
        // If the database was not ready, SetUpTestSuite returned before sim was set; this stops
        // the test before it uses the null pointer.
        ASSERT_NE(sim, nullptr);
        reelctl_fake::Reset();
        // Set before the panel exists, so that what the panel sends goes through this test's
        // engine and can be recorded or refused.
        SetPtzEngine(&engine);
        LiveViewApp& app = LiveApp();
        // Stands in for the message box: the text is kept for the test and the prepared answer
        // comes back at once. The lambda holds this, so TearDown has to remove it before the
        // fixture goes away.
        app.ask = [this](const CString& text, UINT style) {
            messages.push_back(std::string(text));
            return answer;
        };
        for (int d = 0; d < 64; ++d)
            app.m_LiveRight[d] = app.m_PtzRight[d] = 1;
        // theApp outlives each test, so whatever a test changes in a camera record must be put
        // back here. The remote request test, for example, leaves camera 0 upside down and slot 1
        // disabled.
        for (int d = 0; d < 2; ++d) {
            NvrCamRecord& cam = theApp.m_Dev[d].Camera;
            std::memset(cam.PtzState, 0, sizeof cam.PtzState);
            cam.Param.PTZSerial.IsUsed = 1;
            cam.Param.PTZSerial.bReverse = 0;
            for (PtzPreset& p : cam.Param.Preset)
                p = PtzPreset();
            for (PtzCruise& c : cam.Param.Cruise)
                c = PtzCruise();
            for (PtzTrack& t : cam.Param.Track)
                t = PtzTrack();
            theApp.m_Dev[d].IsDisabled = 0;
        }
        // The host window comes first because it is the parent of both the panes and the panel.
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, nullptr));
        ASSERT_TRUE(panes.CreatePanel(&host));
        panes.MoveWindow(230, 0, 640, 480);
        panes.SendMessage(WM_PANEL_LAYOUT, 0, 1);
        // Puts camera d into pane d. The tests rely on this when they call MakeCurrent(1) and then
        // expect camera 1 to be the current one.
        for (int d = 0; d < 2; ++d)
            panes.SendMessage(WM_PANEL_CAMERA, static_cast<WPARAM>(d), MakeCameraItem(ITEM_CAMERA, 0, d, 0));
        ASSERT_TRUE(panel.CreatePanel(&host));
        panel.MoveWindow(0, 0, 224, 420);
        panel.ShowWindow(SW_SHOW);
        // Runs after the panel was created, so that the panel follows the click and starts on
        // camera 0.
        MakeCurrent(0);
        // Comes last, so that a test's expected log starts empty whatever the steps above have
        // sent.
        sim->ClearPtzLog();
    }

    // Removes the hooks first, then destroys the children before their host, with the preview
    // stopped before the panes go. The final Pump handles messages still queued, so that they do
    // not reach the next test.
    void TearDown() override {
        SetPtzModalRunner(nullptr);
        SetPtzEngine(nullptr);
        LiveApp().ask = nullptr;
        panel.DestroyWindow();
        panes.StopAllPreview();
        panes.DestroyWindow();
        host.DestroyWindow();
        Pump();
    }

    // Clicks pane `pane`: it becomes the current pane and the panel follows it.
    void MakeCurrent(int pane) {
        panes.Pane(pane).SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        panes.Pane(pane).SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        Pump();
        // A failed ASSERT in a helper ends only the helper. The calling test runs on, with the
        // wrong pane current.
        ASSERT_EQ(LiveApp().m_nCurPane, pane);
    }

    // Reads what reached the simulated device on one channel. It is not the engine's Log, whose
    // records are in engine.logs.
    std::vector<std::string> Log(int channel) { return sim->PtzLog(channel); }
    // Returns a temporary, but its slot is a pointer to the shared device record, so a write such
    // as Cam(0).slot->Camera.Param = ... lasts beyond the expression.
    static PtzCam Cam(int d) { return PtzCam::Of(d, 0); }

    // Counts through a connection of its own, so the result shows what was stored and not what the
    // panel holds in memory. The condition goes into the statement as written, so text values need
    // their own quotes, as in PstName = 'Gate'.
    long Rows(const std::string& table, const std::string& where) {
        ado::Connection c;
        c.Open(DbPool::DatabasePath(), DbPassword());
        auto rs = c.Execute("select count(*) from " + table + " where " + where);
        return rs->GetCollect(0).AsLong();
    }

    // Presets 1..count on the camera, in slots 0..count-1.
    static void GivePresets(int d, int count) {
        for (int i = 0; i < count; ++i) {
            PtzPreset& p = Cam(d).slot->Camera.Param.Preset[i];
            // Numbers start at 1 and slots at 0, so slot 3 holds preset 4. Only memory is filled;
            // a test that needs the rows in the database has to store them itself.
            p.PstID = i + 1;
            p.IsUsed = 1;
            std::snprintf(p.PstName, sizeof p.PstName, "P%d", i + 1);
        }
    }

    // Declared before the windows and therefore destroyed after them, as members are destroyed in
    // reverse order.
    WatchedEngine engine;
    std::vector<std::string> messages;
    // Questions get a yes unless a test changes this, so a confirmation does not hold up an
    // action.
    int answer = IDYES;
    CWnd host;
    CDlgPrwPanel panes;
    CDlgFloatPanel panel;
};

devsim::Simulator* PtzSimTest::sim = nullptr;
tavo::test::TempDatabase* PtzSimTest::db = nullptr;

TEST_F(PtzSimTest, PressAndReleaseSendStartAndStopAtTheChosenSpeed) {
    panel.PressMove(IDC_PTZ_UP);
    panel.OnSpeedUp();
    panel.OnSpeedUp();
    panel.ReleaseMove(IDC_PTZ_UP);
    // The start carries the speed at the press and the stop the speed at the release: 4 at first,
    // then 4 + 1 + 1 = 6 after two steps up.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(21, 4), Stop(21, 6)}));
    // One record for the press and release together, not one for each.
    EXPECT_EQ(engine.logs, std::vector<LONG>{391});

    // The speed stays within 1..7.
    for (int i = 0; i < 10; ++i)
        panel.OnSpeedUp();
    // Ten steps up from 6 would give 16 without the limit; the ten steps down that follow would
    // take 7 to -3.
    EXPECT_EQ(panel.Speed(), 7);
    for (int i = 0; i < 10; ++i)
        panel.OnSpeedDown();
    EXPECT_EQ(panel.Speed(), 1);
    EXPECT_EQ(LiveApp().m_nPtzSpeed, 1) << "the speed the pane's mouse PTZ uses";

    // An upside-down camera turns the other way, and the log says so.
    sim->ClearPtzLog();
    engine.logs.clear();
    Cam(0).slot->Camera.Param.PTZSerial.bReverse = 1;
    panel.PressMove(IDC_PTZ_UP_LEFT);
    panel.ReleaseMove(IDC_PTZ_UP_LEFT);
    panel.PressMove(IDC_PTZ_ZOOM_IN);
    panel.ReleaseMove(IDC_PTZ_ZOOM_IN);
    // With the picture reversed, up-left goes out as code 28, while zoom keeps its code 11 because
    // it has no direction to mirror. The speed is 1 from the steps down above.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(28, 1), Stop(28, 1), Start(11, 1), Stop(11, 1)}));
    EXPECT_EQ(engine.logs, (std::vector<LONG>{398, 381}));
}

TEST_F(PtzSimTest, TheReleaseStopsThePressedCameraAfterThePaneChanged) {
    panel.PressMove(IDC_PTZ_LEFT);
    // Changes the current camera while the button is still held. If the release went by the
    // current pane, camera 0 would never get its stop and would keep turning.
    MakeCurrent(1);
    panel.ReleaseMove(IDC_PTZ_LEFT);
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(23, 4), Stop(23, 4)}));
    EXPECT_TRUE(Log(1).empty());
}

TEST_F(PtzSimTest, MousePtzOverThePaneUsesThePanelsSpeed) {
    panel.SetSpeed(6);
    panes.Pane(0).SendMessage(WM_PANE_PTZSTART, 24, 0);
    panes.Pane(0).SendMessage(WM_PANE_PTZSTOP, 24, 0);
    // The start takes the panel's speed 6, but the stop from the pane carries 4 all the same. This
    // differs from the panel's own buttons, whose stop carries the panel's speed.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(24, 6), Stop(24, 4)}));
}

TEST_F(PtzSimTest, AutoScanLightAndWiper) {
    panel.OnAutoScan();
    EXPECT_EQ(Cam(0).AutoScanOn(), 1);
    // A move stops auto scan without a stop of code 29.
    panel.PressMove(IDC_PTZ_DOWN);
    panel.ReleaseMove(IDC_PTZ_DOWN);
    EXPECT_EQ(Cam(0).AutoScanOn(), 0);
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(29, 4), Start(22, 4), Stop(22, 4)}));

    sim->ClearPtzLog();
    panel.OnLight();
    // Light and wiper share one blink timer. It starts with the first of them and ends only when
    // both are off.
    EXPECT_TRUE(panel.BlinkTimerRunning());
    EXPECT_EQ(panel.BlinkPeriod(), 1000u);
    panel.OnWiper();
    EXPECT_EQ(panel.BlinkPeriod(), 1000u) << "a running blink keeps its period";
    panel.OnLight();
    EXPECT_TRUE(panel.BlinkTimerRunning()) << "the wiper is still on";
    panel.OnWiper();
    EXPECT_FALSE(panel.BlinkTimerRunning());
    // Each handler is a toggle: the first call sends a start, the second a stop of the same code.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(2, 4), Start(3, 4), Stop(2, 4), Stop(3, 4)}));
    // Only the simulator's log was cleared above, so this list covers the whole test: auto scan,
    // the move, light on, wiper on, light off, wiper off.
    EXPECT_EQ(engine.logs, (std::vector<LONG>{401, 392, 371, 372, 522, 523}));

    // A device that refuses leaves the state as it was and says so.
    engine.refuse = true;
    panel.OnLight();
    EXPECT_EQ(Cam(0).LightOn(), 0);
    EXPECT_FALSE(panel.BlinkTimerRunning());
    // The one message is from the refusal, so none of the accepted commands before it put up a
    // message.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PtzSimTest, ACameraWithoutPtzOrRightGetsADisabledPanel) {
    EXPECT_TRUE(panel.IsWindowEnabled());
    Cam(1).slot->Camera.Param.PTZSerial.IsUsed = 0;
    // Filled in before the pane changes, because the pages load the camera's sets when the panel
    // moves to it.
    GivePresets(1, 2);
    MakeCurrent(1);
    EXPECT_FALSE(panel.IsWindowEnabled());
    EXPECT_EQ(panel.m_pagePreset.List().GetItemCount(), 2) << "the pages still show the camera's sets";
    MakeCurrent(0);
    EXPECT_TRUE(panel.IsWindowEnabled());
    LiveApp().m_PtzRight[0] = 0;
    // Changing the right in the table does not itself update the panel; this call makes it look
    // again.
    panel.UpdateButtons(0, 0);
    EXPECT_FALSE(panel.IsWindowEnabled());
}

TEST_F(PtzSimTest, PresetsAreStoredOnTheDeviceAndInTheDatabase) {
    GivePresets(0, 2);
    // Slot 1 now holds number 5, which leaves 2 as the lowest free number and makes slot and
    // number differ for the preset added below.
    Cam(0).slot->Camera.Param.Preset[1].PstID = 5; // presets 1 and 5
    panel.UpdateButtons(0, 0);
    // The runner takes the place of the modal loop: it receives the dialog, fills in its members
    // as an operator would and returns the button. A dialog of an unexpected type is cancelled, so
    // the checks that follow fail instead of the cast result being used.
    SetPtzModalRunner([](CDialog& dialog) -> INT_PTR {
        auto* prompt = dynamic_cast<CDlgInputPtz*>(&dialog);
        if (!prompt)
            return IDCANCEL;
        EXPECT_EQ(FreePresetNumbers(PtzCam::Of(prompt->m_nDevice, prompt->m_nChannel).Param()).front(), 2);
        prompt->m_strName = "Gate";
        prompt->m_nNumber = 2;
        return IDOK;
    });
    panel.m_pagePreset.OnAdd();
    EXPECT_EQ(Log(0), std::vector<std::string>{Start(8, 2)});
    EXPECT_EQ(Rows("PTZPreset", "DevChanID = 0 and PstID = 2 and PstName = 'Gate'"), 1);
    CDlgPreset& page = panel.m_pagePreset;
    ASSERT_EQ(page.List().GetItemCount(), 3) << "the page shows what it added";

    // Calling: the selected preset, after auto scan was stopped.
    panel.UpdateButtons(0, 0);
    // The count is checked again after a reload, which shows that the new preset is in the
    // camera's record and not just in the list.
    ASSERT_EQ(page.List().GetItemCount(), 3);
    Cam(0).SetAutoScanOn(1);
    // Rows follow the slots, not the numbers: they hold presets 1, 5 and 2, so row 2 is the new
    // preset 2.
    page.SelectRow(2);
    page.OnCall();
    EXPECT_EQ(Cam(0).AutoScanOn(), 0);
    // Only the last entry is compared, since the log still holds the store command from the add.
    EXPECT_EQ(Log(0).back(), Start(39, 2));

    // A disabled preset is not called, but the call is logged.
    page.OnDisableToggle(2);
    EXPECT_EQ(Rows("PTZPreset", "DevChanID = 0 and PstID = 2 and Disable = 1"), 1);
    sim->ClearPtzLog();
    engine.logs.clear();
    page.OnCall();
    EXPECT_TRUE(Log(0).empty());
    EXPECT_EQ(engine.logs, std::vector<LONG>{414});

    // Renaming keeps the number and saves the name.
    SetPtzModalRunner([](CDialog& dialog) -> INT_PTR {
        auto* prompt = dynamic_cast<CDlgInputName*>(&dialog);
        if (!prompt)
            return IDCANCEL;
        // The number identifies the preset on the device, so the rename prompt shows it but does
        // not let it change.
        EXPECT_TRUE(prompt->m_bNumberReadOnly);
        EXPECT_EQ(prompt->m_nNumber, 2);
        prompt->m_strName = "Door";
        return IDOK;
    });
    page.OnModify();
    EXPECT_EQ(Rows("PTZPreset", "DevChanID = 0 and PstID = 2 and PstName = 'Door'"), 1);
    EXPECT_TRUE(Log(0).empty()) << "a rename is not sent to the device";
}

TEST_F(PtzSimTest, AFullCameraOrARefusalAddsNoPreset) {
    GivePresets(0, 64);
    panel.UpdateButtons(0, 0);
    int prompts = 0;
    SetPtzModalRunner([&](CDialog&) -> INT_PTR {
        ++prompts;
        return IDCANCEL;
    });
    panel.m_pagePreset.OnAdd();
    // The full list is noticed before the prompt opens, so the operator does not type a name in
    // vain.
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(PtzText(4409))});

    // The device refuses to store the position: nothing is kept.
    Cam(0).slot->Camera.Param.Preset[10] = PtzPreset();
    messages.clear();
    engine.refuse = true;
    SetPtzModalRunner([](CDialog& dialog) -> INT_PTR {
        auto* prompt = dynamic_cast<CDlgInputPtz*>(&dialog);
        prompt->m_strName = "Lost";
        prompt->m_nNumber = 11;
        return IDOK;
    });
    panel.m_pagePreset.OnAdd();
    // Preset number 11 belongs to slot 10, the one emptied above. It must still be free after the
    // device has refused.
    EXPECT_EQ(Cam(0).slot->Camera.Param.Preset[10].IsUsed, 0);
    EXPECT_EQ(Rows("PTZPreset", "PstName = 'Lost'"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(PtzText(IDS_PTZ_DEVICE_FAILED))});

    // The database refuses: the record goes back and the operator hears of it.
    engine.refuse = false;
    messages.clear();
    {
        // Writes to the table fail only while this object lives. The block ends before the checks,
        // so they run against a working database again.
        tavo::test::RefusedWrites refused({"PTZPreset"});
        ASSERT_TRUE(refused.Active());
        // The runner set above still answers with "Lost" and 11. This time the device accepts, so
        // the failure comes from the save alone.
        panel.m_pagePreset.OnAdd();
    }
    EXPECT_EQ(Cam(0).slot->Camera.Param.Preset[10].IsUsed, 0);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(PtzText(IDS_PTZ_SAVE_FAILED))});
}

// Sets the cruise editor's answer: the name and the points (preset number, dwell).
PtzModalRunner CruiseAnswer(const char* name, std::vector<std::pair<WORD, WORD>> points) {
    // Copies the points but only the pointer to the name, so the name must outlive the runner; the
    // callers pass literals.
    return [name, points](CDialog& dialog) -> INT_PTR {
        auto* editor = dynamic_cast<CDlgCruiseSet*>(&dialog);
        if (!editor)
            return IDCANCEL;
        editor->m_strName = name;
        // Empties all points first, since an editor opened on an existing cruise may already hold
        // some. Without this, a shorter answer would leave old points behind.
        for (int i = 0; i < PTZ_CRUISE_POINTS; ++i)
            editor->m_cruise.Points[i] = PtzCruisePoint();
        // The answer may have at most PTZ_CRUISE_POINTS points, as the index is not checked here.
        for (size_t i = 0; i < points.size(); ++i)
            editor->m_cruise.Points[i] = {points[i].first, points[i].second};
        return IDOK;
    };
}

TEST_F(PtzSimTest, ACruiseWritesItsPointsInOrder) {
    GivePresets(0, 8);
    // Slots 0 and 1 are taken, so the new cruise lands in slot 2. The device knows it as number 3,
    // while the database keeps CruiseID 2.
    for (int slot : {0, 1}) {
        PtzCruise& c = Cam(0).slot->Camera.Param.Cruise[slot];
        c.IsUsed = 1;
        std::snprintf(c.CruName, sizeof c.CruName, "C%d", slot);
    }
    panel.UpdateButtons(0, 0);
    CDlgPtzCruise& page = panel.m_pageCruise;
    SetPtzModalRunner(CruiseAnswer("Round", {{5, 10}, {7, 20}}));
    page.OnAdd();
    // Code 41 opens the cruise and 42 closes it. In between, each point, counted from 1, sends its
    // preset (30), its dwell (31) and a 32 with the value 3. The second point {7, 20} thus gives
    // 30 with 7, 31 with 20 and 32 with 3, all for point 2.
    EXPECT_EQ(Log(0),
              (std::vector<std::string>{Cruise(41, 3, 0, 0), Cruise(30, 3, 1, 5), Cruise(31, 3, 1, 10),
                                        Cruise(32, 3, 1, 3), Cruise(30, 3, 2, 7), Cruise(31, 3, 2, 20),
                                        Cruise(32, 3, 2, 3), Cruise(42, 3, 0, 0)}));
    EXPECT_EQ(Rows("PTZCruise", "DevChanID = 0 and CruiseID = 2 and CruName = 'Round'"), 1);

    // Down to its first point.
    sim->ClearPtzLog();
    page.SelectRow(2);
    SetPtzModalRunner(CruiseAnswer("Round", {{5, 10}}));
    page.OnModify();
    // A rewrite clears each old point with code 33 before setting it anew. Point 2 no longer
    // exists, so it gets the 33 and nothing after it; without that the device would keep visiting
    // it.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Cruise(41, 3, 0, 0), Cruise(33, 3, 1, 0), Cruise(30, 3, 1, 5),
                                                Cruise(31, 3, 1, 10), Cruise(32, 3, 1, 3),
                                                Cruise(33, 3, 2, 0), Cruise(42, 3, 0, 0)}));
    ChanParam stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRPTZParam(0, 0, stored), 1);
    EXPECT_EQ(stored.Cruise[2].Points[0].PresetNum, 5);
    // kNoPreset marks an empty point in the stored cruise.
    EXPECT_EQ(stored.Cruise[2].Points[1].PresetNum, kNoPreset);
}

TEST_F(PtzSimTest, CruiseStateBelongsToTheCamera) {
    for (int d : {0, 1}) {
        PtzCruise& c = Cam(d).slot->Camera.Param.Cruise[0];
        c.IsUsed = 1;
        std::strcpy(c.CruName, "Tour");
    }
    panel.UpdateButtons(0, 0);
    CDlgPtzCruise& page = panel.m_pageCruise;
    page.SelectRow(0);
    page.OnCallCruise();
    EXPECT_EQ(Cam(0).CruiseRunning(), 1);
    MakeCurrent(1);
    // The page now lists the second camera's cruises, so the row is selected again.
    page.SelectRow(0);
    page.OnCallCruise();
    // If the running state were kept in the page, this call would count as the second press on a
    // running cruise and stop it instead of starting one.
    EXPECT_EQ(Log(1), std::vector<std::string>{Cruise(37, 1, 0, 0)}) << "the second camera starts its own";
    EXPECT_EQ(Log(0), std::vector<std::string>{Cruise(37, 1, 0, 0)}) << "the first one runs on";
    EXPECT_EQ(Cam(0).CruiseRunning(), 1);

    // A move on the second camera stops its cruise: code 38, then a pan-left stop at speed 4.
    sim->ClearPtzLog();
    panel.PressMove(IDC_PTZ_RIGHT);
    panel.ReleaseMove(IDC_PTZ_RIGHT);
    EXPECT_EQ(Log(1),
              (std::vector<std::string>{Cruise(38, 1, 0, 0), Stop(23, 4), Start(24, 4), Stop(24, 4)}));
    EXPECT_EQ(Cam(1).CruiseRunning(), 0);

    // Deleting the first camera's running cruise stops it and clears its state.
    MakeCurrent(0);
    sim->ClearPtzLog();
    page.SelectRow(0);
    page.OnDelete();
    EXPECT_EQ(Cam(0).CruiseRunning(), 0);
    // The stop has to come before whatever the delete sends, so only the first entry is checked.
    EXPECT_EQ(Log(0).front(), Cruise(38, 1, 0, 0));
    EXPECT_EQ(Cam(0).slot->Camera.Param.Cruise[0].IsUsed, 0);
}

TEST_F(PtzSimTest, DeletingAPresetClearsEveryPointOfItAndRewritesTheCruises) {
    GivePresets(0, 6);
    PtzCruise& first = Cam(0).slot->Camera.Param.Cruise[0];
    first.IsUsed = 1;
    first.CruiseID = 0;
    std::strcpy(first.CruName, "One");
    // Preset 4 is the last point here, but the first and third of the other cruise. That covers a
    // preset used once, used twice, and with a point left between the gaps.
    first.Points[0] = {1, 5};
    first.Points[1] = {2, 5};
    first.Points[2] = {4, 5};
    PtzCruise& fourth = Cam(0).slot->Camera.Param.Cruise[3];
    fourth.IsUsed = 1;
    fourth.CruiseID = 3;
    std::strcpy(fourth.CruName, "Four");
    fourth.Points[0] = {4, 8};
    fourth.Points[1] = {6, 8};
    fourth.Points[2] = {4, 9};
    // Stores both cruises first, so that the database holds the points the delete must take out.
    for (int slot : {0, 3})
        ASSERT_EQ(g_NvrDatabase.SetNVRPTZCruise(0, 0, Cam(0).slot->Camera.Param.Cruise[slot]), 1);
    panel.UpdateButtons(0, 0);
    CDlgPreset& page = panel.m_pagePreset;
    page.SelectRow(3); // preset 4
    page.OnDelete();

    // Remaining points keep their positions and are not moved up: in cruise 4 preset 6 stays at
    // point 2, between two emptied points. Each old point gets its 33, and only those that still
    // have a preset get 30, 31 and 32 after it.
    const std::vector<std::string> expected = {
        Start(9, 4),
        // cruise 1: point 3 goes
        Cruise(41, 1, 0, 0), Cruise(33, 1, 1, 0), Cruise(30, 1, 1, 1), Cruise(31, 1, 1, 5),
        Cruise(32, 1, 1, 3), Cruise(33, 1, 2, 0), Cruise(30, 1, 2, 2), Cruise(31, 1, 2, 5),
        Cruise(32, 1, 2, 3), Cruise(33, 1, 3, 0), Cruise(42, 1, 0, 0),
        // cruise 4: points 1 and 3 go
        Cruise(41, 4, 0, 0), Cruise(33, 4, 1, 0), Cruise(33, 4, 2, 0), Cruise(30, 4, 2, 6),
        Cruise(31, 4, 2, 8), Cruise(32, 4, 2, 3), Cruise(33, 4, 3, 0), Cruise(42, 4, 0, 0)};
    EXPECT_EQ(Log(0), expected);
    ChanParam stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRPTZParam(0, 0, stored), 1);
    EXPECT_EQ(stored.Cruise[0].Points[2].PresetNum, kNoPreset);
    EXPECT_EQ(stored.Cruise[3].Points[0].PresetNum, kNoPreset);
    EXPECT_EQ(stored.Cruise[3].Points[1].PresetNum, 6);
    EXPECT_EQ(stored.Cruise[3].Points[2].PresetNum, kNoPreset);
    EXPECT_EQ(Rows("PTZPreset", "DevChanID = 0 and PstID = 4"), 0);
    EXPECT_EQ(Cam(0).slot->Camera.Param.Preset[3].IsUsed, 0);
}

// The presets, cruises and tracks of two parameter blocks are the same.
bool SameSets(const ChanParam& a, const ChanParam& b) {
    // Compares field by field, with names only up to their terminator, so leftover bytes behind a
    // shorter name do not count as a difference.
    for (int i = 0; i < PTZ_PRESETS; ++i) {
        const PtzPreset &x = a.Preset[i], &y = b.Preset[i];
        if (x.PstID != y.PstID || x.IsUsed != y.IsUsed || x.Disable != y.Disable ||
            std::strcmp(x.PstName, y.PstName) != 0)
            return false;
    }
    for (int i = 0; i < PTZ_CRUISES; ++i) {
        const PtzCruise &x = a.Cruise[i], &y = b.Cruise[i];
        if (x.CruiseID != y.CruiseID || x.IsUsed != y.IsUsed || std::strcmp(x.CruName, y.CruName) != 0)
            return false;
        for (int p = 0; p < PTZ_CRUISE_POINTS; ++p)
            if (x.Points[p].PresetNum != y.Points[p].PresetNum ||
                x.Points[p].DwellTime != y.Points[p].DwellTime)
                return false;
    }
    for (int i = 0; i < PTZ_TRACKS; ++i) {
        const PtzTrack &x = a.Track[i], &y = b.Track[i];
        if (x.TrackID != y.TrackID || x.IsUsed != y.IsUsed || std::strcmp(x.TrackName, y.TrackName) != 0)
            return false;
    }
    return true;
}

TEST_F(PtzSimTest, ARefusedSaveKeepsTheSetInMemoryAndInTheList) {
    // The sets are stored, so that each refused write has a row to refuse.
    GivePresets(0, 2);
    // A reference to the live record, so it shows what the actions below do to it; the later copy
    // named before keeps the state to compare with.
    ChanParam& param = Cam(0).slot->Camera.Param;
    PtzCruise& cruise = param.Cruise[0];
    cruise.IsUsed = 1;
    cruise.CruiseID = 0;
    std::strcpy(cruise.CruName, "One");
    cruise.Points[0] = {2, 5}; // not the preset deleted below, so that no cruise changes
    param.Track[0].IsUsed = 1;
    param.Track[0].TrackID = 0;
    std::strcpy(param.Track[0].TrackName, "Fence");
    CConfigOwner& owner = ConfigOwner();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(owner.SetPtzPreset(0, i, param.Preset[i]), ConfigStatus::Ok);
    ASSERT_EQ(owner.SetPtzCruise(0, 0, cruise), ConfigStatus::Ok);
    // Tracks are saved as one whole array, whereas presets and cruises are saved one at a time.
    ASSERT_EQ(owner.SetPtzTracks(0, param.Track), ConfigStatus::Ok);
    panel.UpdateButtons(0, 0);
    const ChanParam before = param;
    // Each case names the table whose writes are refused and the action that needs it. All cases
    // share one setup with no reset in between, because a refused action must leave everything as
    // it was.
    const struct {
        const char* what;
        const char* table;
        CPtzPageBase* page;
        std::function<void()> act;
    } cases[] = {
        {"preset delete", "PTZPreset", &panel.m_pagePreset, [&] { panel.m_pagePreset.OnDelete(); }},
        {"preset disable", "PTZPreset", &panel.m_pagePreset, [&] { panel.m_pagePreset.OnDisableToggle(0); }},
        {"cruise delete", "PTZCruise", &panel.m_pageCruise, [&] { panel.m_pageCruise.OnDelete(); }},
        {"track delete", "PTZTrack", &panel.m_pageTrack, [&] { panel.m_pageTrack.OnDelete(); }},
    };
    for (const auto& c : cases) {
        messages.clear();
        const int rows = c.page->List().GetItemCount();
        c.page->SelectRow(0);
        {
            // Ends with the block, so each case refuses only its own table.
            tavo::test::RefusedWrites refused({c.table});
            ASSERT_TRUE(refused.Active()) << c.what;
            c.act();
        }
        EXPECT_TRUE(SameSets(param, before)) << c.what;
        EXPECT_EQ(c.page->List().GetItemCount(), rows) << c.what;
        ASSERT_FALSE(messages.empty()) << c.what;
        // Only the last message is compared, because an action may ask for confirmation before it
        // fails to save.
        EXPECT_EQ(messages.back(), std::string(PtzText(IDS_PTZ_SAVE_FAILED))) << c.what;
    }
}

TEST_F(PtzSimTest, TracksRecordAndReplayWithTheirNumbers) {
    // Four used slots make the new track slot 4, which the prompt shows as index 4 and the device
    // gets as number 5.
    for (int slot = 0; slot < 4; ++slot)
        Cam(0).slot->Camera.Param.Track[slot].IsUsed = 1;
    panel.UpdateButtons(0, 0);
    CDlgPTZTrack& page = panel.m_pageTrack;
    SetPtzModalRunner([](CDialog& dialog) -> INT_PTR {
        auto* prompt = dynamic_cast<CDlgForInputName*>(&dialog);
        if (!prompt)
            return IDCANCEL;
        EXPECT_EQ(prompt->m_nMode, CDlgForInputName::ModeTrack);
        EXPECT_EQ(prompt->m_nIndex, 4);
        prompt->m_strName = "Fence";
        return IDOK;
    });
    page.OnAdd();
    EXPECT_EQ(Rows("PTZTrack", "DevChanID = 0 and TrackName = 'Fence'"), 1);
    ASSERT_EQ(page.List().GetItemCount(), 5);
    page.SelectRow(4);

    page.OnRecordTrack();
    EXPECT_EQ(Cam(0).TrackRecording(), 1);
    page.OnCallTrack(); // refused while recording
    page.OnDelete();    // refused while recording
    EXPECT_EQ(messages, (std::vector<std::string>{std::string(PtzText(4424)), std::string(PtzText(4426))}));
    // The same button ends the recording. After that no track is active, which TrackNo reports as
    // -1.
    page.OnRecordTrack();
    EXPECT_EQ(Cam(0).TrackNo(), -1);
    page.OnCallTrack();
    // The second call stops the replay that the first one started. Unlike the end of a recording,
    // this leaves the track number at 4.
    page.OnCallTrack();
    EXPECT_EQ(Cam(0).TrackNo(), 4);
    // A replay is ended by a stop of code 23 at speed 4, the same command that ends a cruise. The
    // refused call and delete left no trace.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(34, 5), Start(35, 5), Start(36, 5), Stop(23, 4)}));

    // A replay started on the first camera does not block the second one.
    page.OnCallTrack();
    MakeCurrent(1);
    Cam(1).slot->Camera.Param.Track[0].IsUsed = 1;
    // The track was added after the pane had changed, so the page must be reloaded before its row
    // can be selected.
    panel.UpdateButtons(1, 0);
    page.SelectRow(0);
    page.OnRecordTrack();
    EXPECT_EQ(Log(1), std::vector<std::string>{Start(34, 1)});
    EXPECT_EQ(Cam(0).TrackRunning(), 1);
}

// Sixteen tracks are more than the page shows: its list scrolls with the program's skinned bar,
// whose frame fills the page above the buttons.
TEST_F(PtzSimTest, TheTrackListScrollsWithTheSkinnedBar) {
    for (int slot = 0; slot < 16; ++slot)
        Cam(0).slot->Camera.Param.Track[slot].IsUsed = 1;
    panel.UpdateButtons(0, 0);
    // Clicks the tab the way its button would report it, so that the page is really shown and laid
    // out before it is measured.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PTZ_TAB_TRACK, BN_CLICKED), 0);
    Pump();
    CDlgPTZTrack& page = panel.m_pageTrack;
    ASSERT_TRUE(page.IsWindowVisible());
    CSkinScrollWnd* frame = SkinScrollFrameOf(page.List().m_hWnd);
    ASSERT_NE(frame, nullptr);
    CRect client, framed;
    page.GetClientRect(&client);
    // GetWindowRect returns screen coordinates, so the page's client area is converted to match
    // before the two are compared.
    page.ClientToScreen(&client);
    frame->GetWindowRect(&framed);
    EXPECT_EQ(framed.TopLeft(), client.TopLeft());
    EXPECT_EQ(framed.Width(), client.Width());
    // The bottom 24 pixels belong to the row of buttons.
    EXPECT_EQ(framed.bottom, client.bottom - 24);
    EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
    gui::SaveDesktopPng((::testing::TempDir() + "ptz_track_scroll.png").c_str());
}

TEST_F(PtzSimTest, RemoteRequestsAct) {
    // The wiper of a camera that is not current, through the remote sink.
    PostRemotePtz(WM_PTZ_REMOTE, 1u | 3u << 16, 0);
    // The request is posted, not sent, so it acts only once messages are pumped. The low word of
    // the first argument is the device slot, here 1, and the high word the code, here 3.
    ASSERT_TRUE(PumpUntil([&] { return !Log(1).empty(); }));
    EXPECT_EQ(Log(1), std::vector<std::string>{Start(3, 4)});
    EXPECT_EQ(Cam(1).WiperOn(), 1);
    EXPECT_FALSE(panel.BlinkTimerRunning()) << "the current camera does not blink";

    // A second auto-scan start sends nothing.
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 29u << 16, 0);
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 29u << 16, 0);
    // Lens start and stop; a direction through 0x046B only stops.
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 15u << 16, 0);
    // A 1 in the high word of the last argument asks for a stop.
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 15u << 16, 1u << 16);
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 21u << 16, 0);
    // A preset call with its number minus one.
    panel.SendMessage(WM_PTZ_REMOTE, 0u | 39u << 16, 6);
    // Auto scan appears once although it was requested twice, and the preset value 6 goes out as
    // number 7.
    EXPECT_EQ(Log(0),
              (std::vector<std::string>{Start(29, 4), Start(15, 4), Stop(15, 4), Stop(21, 4), Start(39, 7)}));
    EXPECT_EQ(Cam(0).AutoScanOn(), 0) << "the lens move stopped auto scan";

    // 0x046C moves both ways, mirrored on an upside-down camera, at the request's speed.
    sim->ClearPtzLog();
    Cam(0).slot->Camera.Param.PTZSerial.bReverse = 1;
    panel.SendMessage(WM_PTZ_REMOTE_SPEED, 0u | 21u << 16, 5);
    panel.SendMessage(WM_PTZ_REMOTE_SPEED, 0u | 21u << 16, 5 | 1u << 16);
    // The request names code 21, but the reversed camera gets 22 for both the start and the stop.
    // The 5 is from the low word of the last argument.
    EXPECT_EQ(Log(0), (std::vector<std::string>{Start(22, 5), Stop(22, 5)}));

    // 0x046D: cruise points and runs, tracks with their numbers; nothing for a disabled slot.
    sim->ClearPtzLog();
    // Here the code is in the low word and the slot in the high word, the other way round from
    // WM_PTZ_REMOTE. The last argument is packed like Cruise(): cruise 2, point 1, preset 9.
    panel.SendMessage(WM_PTZ_REMOTE_CRUISE, 30u | 0u << 16, static_cast<LPARAM>(2u << 24 | 1u << 16 | 9u));
    panel.SendMessage(WM_PTZ_REMOTE_CRUISE, 37u | 0u << 16, static_cast<LPARAM>(2u << 24));
    // A track number is passed on as it is, without the minus one used for presets.
    panel.SendMessage(WM_PTZ_REMOTE_CRUISE, 36u | 0u << 16, 3);
    theApp.m_Dev[1].IsDisabled = 1;
    panel.SendMessage(WM_PTZ_REMOTE_CRUISE, 37u | 1u << 16, static_cast<LPARAM>(2u << 24));
    panel.SendMessage(WM_PTZ_REMOTE, 1u | 2u << 16, 0);
    // Slot 70 lies beyond the 64 slots that SetUp gives rights to, and the request must have no
    // effect.
    panel.SendMessage(WM_PTZ_REMOTE_CRUISE, 37u | 70u << 16, static_cast<LPARAM>(2u << 24));
    EXPECT_EQ(Log(0), (std::vector<std::string>{Cruise(30, 2, 1, 9), Cruise(37, 2, 0, 0), Start(36, 3)}));
    EXPECT_TRUE(Log(1).empty()) << "nothing for the disabled slot";
}

} // namespace
