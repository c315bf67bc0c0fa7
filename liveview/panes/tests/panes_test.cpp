// Panes and panels on the player's stand-in: the stream switch at 400 x 300, the keep-ratio fit,
// POS paging, group and camera cycling, drops and stopping everything.
#include "tests/support/panes_fixture.h"

#include "liveview/panes/prw_panel.h"
#include "liveview/panes/zoom_prev.h"
#include "tvwall/tv_output.h"
#include "sdk/vantsdk/vantsdk.h"

#include <map>

namespace {

// A button bar that remembers what the pane told it.
class FakeBar : public IPaneButtonBar {
public:
    // The bar needs a real window because BarWnd hands one out. It is a child of the panel, so the
    // panel window must exist first, and it starts hidden since WS_VISIBLE is absent.
    explicit FakeBar(CWnd* panel) {
        wnd.CreateEx(0, nullptr, "bar", WS_CHILD, 0, 0, 120, 20, panel->m_hWnd, nullptr);
    }
    CWnd wnd;
    // -1 means the pane has not told the bar anything yet, which keeps "told FALSE" (0) apart from
    // "not told".
    int recordFace = -1, ptzDisabled = -1, showing = -1;
    CWnd* BarWnd() override { return &wnd; }
    // The calls with empty bodies are ones no test here looks at; the bar accepts them so that the
    // pane can run its normal course.
    void SetPaneNumber(int) override {}
    void SetTitle(const char*) override {}
    void SetCamera(LONG, LONG) override {}
    void UpdateButtons(BOOL on) override { showing = on; }
    void EnablePtzButton(BOOL) override {}
    void EnableRecSnapButtons(BOOL) override {}
    void DisablePtz(BOOL disable) override { ptzDisabled = disable; }
    void SetRecordFace(BOOL recording) override { recordFace = recording; }
    void ResetZoomFace() override {}
    // The clip answers are fixed at "no extract, no open clip, no file", so a pane asking them
    // takes the path without a clip.
    BOOL IsExtracting() override { return FALSE; }
    BOOL IsClipOpen() override { return FALSE; }
    void CancelExtract() override {}
    const char* ClipFile() override { return ""; }
    void ClearClipFile() override {}
    void PauseClip() override {}
};

// Gives each test a visible 800 x 600 top-level window to hold panes. A pane declared in a test
// body is destroyed before the host, because the host is a member of the fixture.
class PaneTest : public PanesTest {
protected:
    CWnd host;
    void SetUp() override {
        PanesTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    }
    // The panes of the panel showing each device (-1 empty), for the first n panes.
    static std::vector<LONG> Shown(CDlgPrwPanel& panel, int n) {
        // The result is indexed by pane number, so a whole layout can be compared in one
        // expectation. The caller keeps n within the panel's panes.
        std::vector<LONG> out;
        for (int i = 0; i < n; ++i)
            out.push_back(panel.Pane(i).m_nDevice);
        return out;
    }
};

// Follows one pane across the size limit in both directions, reading the choice of stream from the
// calls the fake engine recorded: 1 is the sub stream and 0 the main stream.
TEST_F(PaneTest, SmallPanesPlayTheSubStreamAndSwitchAt400x300) {
    CDlgPrwPane pane;
    ASSERT_TRUE(pane.CreatePane(&host, 5));
    EXPECT_EQ(LiveApp().m_pPrwPane[5], &pane);
    // One pixel under both limits, the largest size that still gets the sub stream.
    pane.MoveWindow(0, 0, 399, 299);
    theApp.m_Dev[2].IsLargeBufferModel = 1; // the device's sub stream may serve small panes
    ASSERT_EQ(pane.StartPreview(2, 0), 1);
    EXPECT_EQ(pane.StartPreview(2, 0), 1) << "the camera shown: nothing changes";
    // Both starts returned 1, yet one "add" was recorded: asking again for the camera already
    // shown reports success without attaching a second sink.
    ASSERT_EQ(engine.Of("add").size(), 1u);
    EXPECT_EQ(engine.Of("add")[0].b, 1) << "399 x 299: the sub stream";
    EXPECT_EQ(theApp.m_Dev[2].Camera.ViewState & 1, 1) << "shown-in-a-pane";

    // Both logs are emptied so that the counts below belong to the resize alone and not to the
    // start.
    engine.calls.clear();
    reelctl_fake::ClearCalls();
    // Only the width reaches its limit, the height stays at 299. That is enough for the main
    // stream, so a small pane must be under the limit in both directions.
    pane.MoveWindow(0, 0, 400, 299);
    const auto slots = engine.Of("portslot");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].c, 0) << "the slot is marked main";
    ASSERT_FALSE(engine.Of("head").empty());
    EXPECT_EQ(engine.Of("head").back().b, 0) << "the player reopened on the main stream";
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_ResetBuffer").size(), 4u);
    // A key frame is asked for because a decoder that joins a stream in the middle cannot build a
    // picture until one arrives.
    EXPECT_EQ(engine.Of("keyframe").size(), 1u);
    EXPECT_TRUE(pane.Player()->IsPlaying());

    engine.calls.clear();
    // Back under the limits the slot is marked sub again, so the choice follows the size at each
    // resize and is not fixed at the start.
    pane.MoveWindow(0, 0, 399, 299);
    ASSERT_EQ(engine.Of("portslot").size(), 1u);
    EXPECT_EQ(engine.Of("portslot")[0].c, 1);

    // Without the device's sub-stream flag the size never switches.
    engine.calls.clear();
    // The log was emptied just above, so the one "remove" is this stop. The flag in ViewState must
    // go with it, or the camera would still count as shown.
    ASSERT_EQ(pane.StopPreview(2, 0), 0);
    EXPECT_EQ(engine.Of("remove").size(), 1u);
    EXPECT_EQ(theApp.m_Dev[2].Camera.ViewState & 1, 0);
    EXPECT_EQ(pane.StopPreview(2, 0), -1) << "an empty pane";
    // Device 3 has no sub-stream flag set by this test. The pane is still 399 x 299, yet it starts
    // on the main stream, so growing to 500 x 400 leaves nothing to switch.
    ASSERT_EQ(pane.StartPreview(3, 0), 1);
    EXPECT_EQ(engine.Of("add").back().b, 0);
    pane.MoveWindow(0, 0, 500, 400);
    EXPECT_TRUE(engine.Of("portslot").empty());

    // Refused starts: a disabled device, a camera without stream.
    theApp.m_Dev[4].IsDisabled = 1;
    // 0 is a refused start, while 1 means the camera is shown. Device 4 is refused for its own
    // flag, device 5 because its camera is not connected.
    EXPECT_EQ(pane.StartPreview(4, 0), 0);
    theApp.m_Dev[5].Camera.Connected = 0;
    EXPECT_EQ(pane.StartPreview(5, 0), 0);
}

// Checks the two calculations by themselves first, then a live pane that has to use the configured
// resolution until a picture has been decoded.
TEST_F(PaneTest, KeepRatioFitsThePictureAndUsesTheResolutionBeforeTheFirstOne) {
    struct Case {
        int cw, ch;
        bool keep;
        LONG pw, ph;
        int w, h;
    } const cases[] = {
        {404, 404, true, 704, 576, 400, 327}, {404, 404, false, 704, 576, 400, 400},
        {204, 404, true, 704, 576, 200, 163}, {804, 304, true, 704, 576, 366, 300},
        {404, 404, true, 0, 0, 400, 400}, // no size: no fit (no division by zero)
    };
    // The fit takes 4 pixels off each direction and rounds down. For 404 x 404 that leaves 400 x
    // 400, and 400 * 576 / 704 = 327.27 gives 327. For 804 x 304 the full width of 800 would need
    // a height of 654, so the height limits: 300 * 704 / 576 = 366.67 gives 366.
    for (const Case& c : cases) {
        const CRect rc = CDlgPrwPane::FitVideo(c.cw, c.ch, 0, c.keep, c.pw, c.ph);
        EXPECT_EQ(rc.Width(), c.w) << c.cw << "x" << c.ch << " " << c.pw << "x" << c.ph;
        EXPECT_EQ(rc.Height(), c.h) << c.cw << "x" << c.ch << " " << c.pw << "x" << c.ph;
        // The video is centred across the client area: (404 - 400) / 2 = 2, and (804 - 366) / 2 =
        // 219 in the wide case.
        EXPECT_EQ(rc.left, (c.cw - c.w) / 2);
    }
    struct Res {
        bool card;
        BYTE code;
        bool lines480;
        LONG w, h;
    } const res[] = {{false, 0, false, 528, 384},    {false, 4, true, 704, 240},
                     {false, 17, false, 1600, 1200}, {false, 19, true, 1280, 720},
                     {false, 12, false, 704, 480},   {true, 2, false, 704, 288},
                     {true, 8, false, 640, 480},     {true, 5, true, 704, 480}};
    for (const Res& r : res) {
        // Both start at 0, so a code that left them unset would fail against every row of the
        // table.
        LONG w = 0, h = 0;
        CDlgPrwPane::ResolutionSize(r.card, r.code, r.lines480, &w, &h);
        EXPECT_EQ(CSize(w, h), CSize(r.w, r.h)) << int(r.code) << (r.card ? " card" : " network");
    }

    // The setting belongs to the application and not to the pane. It has to be on before the video
    // is placed, and is put back at the end for the tests that follow.
    LiveApp().m_bKeepRatio = TRUE;
    CDlgPrwPane pane;
    ASSERT_TRUE(pane.CreatePane(&host, 6));
    pane.MoveWindow(0, 0, 404, 404);
    // Set before the start, since the first placement has no decoded picture to measure. 400 * 720
    // / 1280 = 225 is the height expected below.
    theApp.m_Dev[1].Camera.Param.Compress.Main.Resolution = 19;
    ASSERT_EQ(pane.StartPreview(1, 0), 1);
    CRect video;
    pane.Video().GetWindowRect(&video);
    EXPECT_EQ(video.Size(), CSize(400, 225)) << "before the first picture: 1280 x 720 of the resolution";
    ASSERT_TRUE(reelctl_fake::ShowPicture(pane.Player()->GetPort(), 704, 576, 1));
    Pump(); // the encoding-change message places the video again
    pane.Video().GetWindowRect(&video);
    // The decoded size now replaces the configured one: 704 x 576 gives 327 as in the first table,
    // although the resolution setting still says 1280 x 720.
    EXPECT_EQ(video.Size(), CSize(400, 327));
    LiveApp().m_bKeepRatio = FALSE;
}

// Follows text from a POS source to the panes that show a linked camera. The test calls PosTick
// itself, so the timing is counted in ticks and needs no waiting.
TEST_F(PaneTest, PosTextReachesThePanesOfItsCamerasAndPages) {
    CDlgPrwPane shows2, shows3;
    ASSERT_TRUE(shows2.CreatePane(&host, 0));
    ASSERT_TRUE(shows3.CreatePane(&host, 70));
    ASSERT_EQ(shows2.StartPreview(2, 0), 1);
    ASSERT_EQ(shows3.StartPreview(3, 0), 1);
    POS_BASIC& pos = theApp.m_PosBasic[4];
    pos.Used = 1;
    // A bit mask of cameras: bit 2 links device 2, so the pane showing device 3 must stay
    // untouched.
    pos.ConnectCamera1 = 1u << 2;
    pos.POSDataDisplay = 4;
    theApp.m_PosDisplay.RegionTop = 144;
    theApp.m_PosDisplay.RegionBottom = 192; // 48 units: 3 lines a page
    theApp.m_PosDisplay.RegionRight = 352;
    // Connects the source to the panes: through this function a pane is asked to start its overlay
    // timer. It is global, so it is cleared at the end of the test.
    PosSetTimerRequest(&CDlgPrwPane::RequestPosTimer);

    // Three lines, exactly one page of the region set above. The length passed leaves out the
    // closing zero, and the callback must report the same number as taken.
    const char text[] = "coffee 2.50\ncake 3.00\ntotal 5.50";
    ASSERT_EQ(PosDisplayCallback(4, reinterpret_cast<const BYTE*>(text), sizeof text - 1, nullptr),
              LONG(sizeof text - 1));
    Pump();
    EXPECT_TRUE(shows2.PosTimerRunning());
    EXPECT_FALSE(shows3.PosTimerRunning()) << "camera 3 is not linked to the source";
    // Ticks of 500 ms: the page at the first, 4 s on screen, then the empty last turn, then the end.
    std::vector<std::pair<int, std::string>> seen;
    // Records a page when it differs from the one before, together with its tick. The limit of 20
    // ticks ends the loop if the timer fails to stop by itself.
    for (int tick = 0; tick < 20 && shows2.PosTimerRunning(); ++tick) {
        shows2.PosTick();
        if (seen.empty() || seen.back().second != shows2.PosPage())
            seen.emplace_back(tick, shows2.PosPage());
    }
    // Two entries: the full text at tick 0 and the empty page at tick 8. Eight ticks of 500 ms are
    // the 4 s of POSDataDisplay.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, std::string(text)));
    EXPECT_EQ(seen[1].first, 8);
    EXPECT_FALSE(shows2.PosTimerRunning());

    // A display time of 0 pages every second: the text is shown and the overlay ends.
    pos.POSDataDisplay = 0;
    PosDisplayCallback(4, reinterpret_cast<const BYTE*>(text), sizeof text - 1, nullptr);
    Pump();
    shows2.PosTick();
    EXPECT_EQ(shows2.PosPage(), text);
    // The number of ticks is left open here; what counts is that the overlay ends within 10 of
    // them and does not run on with a display time of 0.
    for (int tick = 0; tick < 10 && shows2.PosTimerRunning(); ++tick)
        shows2.PosTick();
    EXPECT_FALSE(shows2.PosTimerRunning());
    pos.POSDataDisplay = 4;

    // A single line is shown for its page time too.
    const char line[] = "total 12.00";
    PosDisplayCallback(4, reinterpret_cast<const BYTE*>(line), sizeof line - 1, nullptr);
    Pump();
    shows2.PosTick();
    EXPECT_EQ(shows2.PosPage(), "total 12.00");
    // Stopping the pane's video ends the overlay.
    shows2.StopPreview(2, 0);
    // The line was shown one tick ago and has display time left, so the empty page comes from
    // stopping the video and not from the timer running out.
    EXPECT_EQ(shows2.PosPage(), "");
    EXPECT_FALSE(shows2.PosTimerRunning());
    PosSetTimerRequest(nullptr);
}

// ---- the panel ----

class PanelTest : public PaneTest {
protected:
    CDlgPrwPanel panel;
    // The bar factory and the saved layout are set before the panel is created. Layout 1 has four
    // windows, which the tests that send no layout message count on.
    void SetUp() override {
        PaneTest::SetUp();
        SetPaneBarFactory([](CWnd* p) { return new FakeBar(p); });
        LiveApp().m_nSavedLayout[0] = 1;
        ASSERT_TRUE(panel.CreatePanel(&host));
        panel.MoveWindow(0, 0, 800, 600);
        panel.ShowWindow(SW_SHOW);
        // Stands in for the question box, which would otherwise wait for a user. It records the
        // text and returns the answer the test has chosen. It captures the fixture, so TearDown
        // has to remove it.
        LiveApp().ask = [this](const CString& text, UINT) {
            asked.push_back(text);
            return answer;
        };
    }
    void TearDown() override {
        // The panel goes first, while the bar factory, the question hook and the base fixture's
        // state are still in place for whatever its destruction runs.
        panel.DestroyWindow();
        SetPaneBarFactory(nullptr);
        LiveApp().ask = nullptr;
        PaneTest::TearDown();
    }
    // One tick stands for one second of cycling, so dwell times can be tested without waiting.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            panel.CycleTick();
    }
    int answer = IDYES;
    std::vector<CString> asked;
};

// The three groups differ in dwell time and camera, and their numbers have gaps (2, 5, 9), so the
// cycle has to skip unused slots and take each group's own time.
TEST_F(PanelTest, GroupCyclingShowsEachGroupForItsDwellTime) {
    const struct { int group, dwell, camera; } groups[] = {{2, 3, 7}, {5, 5, 8}, {9, 7, 9}};
    for (const auto& g : groups) {
        PrwGroupSlot& s = theApp.m_PrwGroup[g.group];
        s.Used = 1;
        s.Layout = 0;
        s.StopTime = g.dwell;
        s.Wnd[0] = g.camera;
    }
    // 1 cycles groups and 0 cycles cameras. The first group is on screen before any tick, which is
    // why the recorded sequence can begin with pane 0 as it stands.
    ASSERT_TRUE(panel.StartCycle(1));
    EXPECT_EQ(engine.Of("log").back().a, 313);
    std::vector<LONG> sequence{panel.Pane(0).m_nDevice};
    // One full round of 15 ticks plus group 2's 3 s again. The changes fall after ticks 3, 8, 15
    // and 18, giving 7, 8, 9, 7, 8. The counter starts at 0, so second 2 is the third tick.
    for (int second = 0; second < 3 + 5 + 7 + 3; ++second) {
        panel.CycleTick();
        if (panel.Pane(0).m_nDevice != sequence.back())
            sequence.push_back(panel.Pane(0).m_nDevice);
        if (second == 2) {
            EXPECT_EQ(panel.Pane(0).m_nDevice, 8) << "group 5 after group 2's 3 s";
        }
        if (second == 7) {
            EXPECT_EQ(panel.Pane(0).m_nDevice, 9) << "group 9 after group 5's 5 s";
        }
    }
    EXPECT_EQ(sequence, (std::vector<LONG>{7, 8, 9, 7, 8}));
    EXPECT_EQ(panel.LayoutIndex(), 0);

    // Paused: the group stays.
    panel.SetCyclePause(TRUE);
    // 20 ticks are more than the longest dwell of 7 s, so a pause that failed to hold would show
    // another group.
    Ticks(20);
    EXPECT_EQ(panel.Pane(0).m_nDevice, 8);
    panel.StopCycle();
    EXPECT_EQ(engine.Of("log").back().a, 331);

    // A single group is shown once and no cycling starts.
    theApp.m_PrwGroup[2].Used = theApp.m_PrwGroup[9].Used = 0;
    // The pane is emptied first, so finding camera 8 in it afterwards proves that StartCycle
    // showed the group although it returned FALSE.
    panel.Pane(0).StopPreview(8, 0);
    EXPECT_FALSE(panel.StartCycle(1));
    EXPECT_FALSE(panel.IsCycling());
    EXPECT_EQ(panel.Pane(0).m_nDevice, 8);
}

TEST_F(PanelTest, CameraCyclingFillsTheLayoutAndHonoursThePause) {
    // Ten cameras do not divide evenly into four windows, so the third set has to wrap: 8, 9 and
    // then 0, 1. The next one goes on from 2.
    UseCameras(10);
    LiveApp().m_nCycleSeconds = 5;
    panel.SendMessage(WM_PANEL_LAYOUT, 0, 1); // 4 windows
    ASSERT_TRUE(panel.StartCycle(0));
    std::vector<std::vector<LONG>> sets{Shown(panel, 4)};
    for (int step = 0; step < 3; ++step) {
        Ticks(5);
        sets.push_back(Shown(panel, 4));
    }
    EXPECT_EQ(sets, (std::vector<std::vector<LONG>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 0, 1}, {2, 3, 4, 5}}));
    panel.SetCyclePause(TRUE);
    Ticks(15);
    EXPECT_EQ(Shown(panel, 4), (std::vector<LONG>{2, 3, 4, 5})) << "a paused camera cycle keeps its set";
    panel.SetCyclePause(FALSE);
    // The 15 paused ticks are not made up for. The next set follows directly on 2..5, so the place
    // in the cycle was kept.
    Ticks(5);
    EXPECT_EQ(Shown(panel, 4), (std::vector<LONG>{6, 7, 8, 9}));

    // A double click (full size) stops the cycling; a second one returns without restarting it.
    panel.SendMessage(WM_PANEL_FULLSIZE, 0, 2);
    EXPECT_FALSE(panel.IsCycling());
    EXPECT_TRUE(panel.Pane(2).IsWindowVisible());
    EXPECT_FALSE(panel.Pane(0).IsWindowVisible());
    panel.SendMessage(WM_PANEL_FULLSIZE, 0, 2);
    EXPECT_TRUE(panel.Pane(0).IsWindowVisible());
    EXPECT_FALSE(panel.IsCycling());
}

TEST_F(PanelTest, AGroupOfMoreWindowsThanSlotsLeavesTheRestEmpty) {
    PrwGroupSlot& g = theApp.m_PrwGroup[1];
    g.Used = 1;
    g.Layout = 9; // 25 windows, 16 slots
    // Fills every slot the group has, so windows 16 to 24 have no entry behind them and must come
    // out empty instead of reading past the array.
    for (int i = 0; i < 16; ++i)
        g.Wnd[i] = i;
    LiveApp().m_LiveRight[5] = 0; // not watchable: its window stays empty
    panel.ApplyGroup(1);
    ASSERT_EQ(panel.WindowCount(), 25);
    const std::vector<LONG> shown = Shown(panel, 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(shown[static_cast<size_t>(i)], i < 16 && i != 5 ? i : -1) << "window " << i;

    // A smaller layout stops the panes past it.
    panel.SendMessage(WM_PANEL_LAYOUT, 0, 1);
    // Panes 4 to 15 report no device: they were stopped and not merely hidden, so no stream keeps
    // running for a pane nobody can see.
    EXPECT_EQ(Shown(panel, 16),
              (std::vector<LONG>{0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_FALSE(panel.Pane(7).IsWindowVisible());

    // After a user change the panes drop the cameras the new user may not watch.
    LiveApp().m_LiveRight[2] = 0;
    // Camera 2's window is left empty and camera 3 stays in its place; the remaining cameras do
    // not move up.
    panel.ApplyRights();
    EXPECT_EQ(Shown(panel, 4), (std::vector<LONG>{0, 1, -1, 3}));
}

TEST_F(PanelTest, DropsTakeOnlyThePrivateFormatAndKnownKinds) {
    // Each item is paired with the panel message it should lead to, 0 meaning that the drop is
    // refused. Slots are numbered from 0, so 64 is the first number out of range.
    const struct {
        LONG item;
        UINT message;
    } drops[] = {
        {MakeCameraItem(ITEM_ALL_GROUPS, 0, 0, 0), WM_PANEL_GROUP},
        {MakeCameraItem(ITEM_GROUP, 0, 7, 0), WM_PANEL_GROUP},
        {MakeCameraItem(ITEM_GROUP, 0, 64, 0), 0}, // past the 64 groups
        {MakeCameraItem(ITEM_VIEW, 0, 1, 0), WM_PANEL_GROUPCYCLE},
        {MakeCameraItem(ITEM_CAMERA, 0, 9, 0), WM_PANEL_CAMERA},
        {MakeCameraItem(ITEM_CAMERA, 0, 200, 0), 0}, // past the 64 device slots
        {MakeCameraItem(ITEM_ANALOG_BRANCH, 0, 0, 0), WM_PANEL_ANALOG},
        {MakeCameraItem(ITEM_IP_BRANCH, 0, 0, 0), WM_PANEL_IP},
        {MakeCameraItem(ITEM_GROUP_ROOT, 0, 0, 0), 0},
        {MakeCameraItem(15, 0, 0, 0), 0},
        {-1, 0},
    };
    for (const auto& d : drops) {
        EXPECT_EQ(panel.Pane(3).DropItem(d.item), d.message) << std::hex << d.item;
        // Handles any message the drop posted before the next item is tried, so that one row does
        // not run into another.
        Pump();
    }

    // Dropped data: only the private format is read.
    COleDataSource text, item;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    // The text is a plain number, so refusing it must rest on the clipboard format and not on the
    // content failing to parse.
    std::strcpy(static_cast<char*>(GlobalLock(block)), "268437760");
    GlobalUnlock(block);
    // From here the block belongs to the data source, as usual in MFC, so the test does not free
    // it.
    text.CacheGlobalData(CF_TEXT, block);
    OfferCameraItem(&item, MakeCameraItem(ITEM_CAMERA, 0, 6, 0));
    COleDataObject fromText, fromItem;
    fromText.Attach(&text);
    fromItem.Attach(&item);
    LONG value = 0;
    EXPECT_FALSE(ReadCameraItem(&fromText, &value));
    ASSERT_TRUE(ReadCameraItem(&fromItem, &value));
    COleDropInfo info(&fromItem, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(5, 5));
    // The drop information lives on the stack and travels as a pointer, so the message has to be
    // sent, not posted: it must be finished with before the object goes away.
    panel.Pane(3).SendMessage(WM_OLE_DROPEX, reinterpret_cast<WPARAM>(&info), 0);
    Pump();
    EXPECT_EQ(panel.Pane(3).m_nDevice, 6);
    EXPECT_EQ(LiveApp().m_nCurPane, 3) << "the pane a camera is dropped on becomes current";

    // A camera dropped on pane 1 while pane 3 shows it moves there.
    panel.SendMessage(WM_PANEL_CAMERA, 1, MakeCameraItem(ITEM_CAMERA, 0, 6, 0));
    EXPECT_EQ(Shown(panel, 4), (std::vector<LONG>{-1, 6, -1, -1}));

    // While cycling runs a drop asks first; No keeps the cycling and the panes.
    ASSERT_TRUE(panel.StartCycle(0));
    answer = IDNO;
    panel.SendMessage(WM_PANEL_CAMERA, 3, MakeCameraItem(ITEM_CAMERA, 0, 12, 0));
    EXPECT_TRUE(panel.IsCycling());
    // The cycle decides what pane 3 shows, so the check is merely that the refused camera 12 did
    // not get in.
    EXPECT_NE(panel.Pane(3).m_nDevice, 12);
    answer = IDYES;
    panel.SendMessage(WM_PANEL_CAMERA, 3, MakeCameraItem(ITEM_CAMERA, 0, 12, 0));
    EXPECT_FALSE(panel.IsCycling());
    EXPECT_EQ(panel.Pane(3).m_nDevice, 12);
}

// The zoom window's pointer: the open hand (cursor 290) over its rectangle, the closed hand (289)
// while dragging it; the picture area outside the rectangle moves the window as a caption does.
TEST_F(PanelTest, ZoomWindowShowsItsHandsAndMovesByTheAreaOutsideItsRectangle) {
    // The cycle is a quick way to get cameras into the panes; this test does not use its ticks.
    ASSERT_TRUE(panel.StartCycle(0));
    CDlgPrwPane& pane = panel.Pane(0);
    pane.SendMessage(WM_PANE_ZOOM, 1, 0);
    CDlgZoomPrev* zoom = pane.Zoom();
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->IsBound());
    zoom->ShowWindow(SW_SHOWNOACTIVATE);
    // Each step in makes the rectangle smaller. Two steps leave a margin around it, which the test
    // needs both for a point outside, (1, 1), and for room to drag.
    ASSERT_TRUE(zoom->ZoomIn(false));
    ASSERT_TRUE(zoom->ZoomIn(false));
    const CRect r = zoom->ZoomRect();
    ASSERT_GT(r.left, 2);
    const HCURSOR open = CDlgZoomPrev::HandCursor(false), closed = CDlgZoomPrev::HandCursor(true);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closed, nullptr);
    // The checks below compare cursor handles. If loading failed or both hands were the same
    // cursor, they would pass without proving anything.
    ASSERT_NE(open, closed);
    // WM_NCHITTEST carries screen coordinates, unlike the mouse messages below, so the point is
    // converted. It is a copy, so the caller's point does not change.
    auto hit = [&](CPoint p) {
        zoom->ClientToScreen(&p);
        return zoom->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    // Sends the mouse message and then WM_SETCURSOR, and reads back the cursor that was set. Moves
    // carry no button flag, so the window must remember the press by itself for a drag to work.
    auto pointer = [&](UINT message, CPoint p) {
        zoom->SendMessage(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
        zoom->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(zoom->m_hWnd),
                          MAKELPARAM(HTCLIENT, message));
        return ::GetCursor();
    };
    // Answering HTCAPTION lets the system's default handling move the window, while HTCLIENT
    // inside the rectangle keeps the mouse messages coming for the drag.
    EXPECT_EQ(hit(CPoint(1, 1)), HTCAPTION);
    EXPECT_EQ(hit(r.CenterPoint()), HTCLIENT);
    EXPECT_EQ(pointer(WM_MOUSEMOVE, r.CenterPoint()), open);
    EXPECT_EQ(pointer(WM_LBUTTONDOWN, r.CenterPoint()), closed);
    EXPECT_EQ(pointer(WM_MOUSEMOVE, r.CenterPoint() + CPoint(3, 2)), closed);
    // r is the rectangle from before the drag, so the expected one is that rectangle shifted by
    // the mouse's way of (3, 2), its size unchanged.
    EXPECT_EQ(zoom->ZoomRect(), r + CPoint(3, 2)); // dragged
    EXPECT_EQ(pointer(WM_LBUTTONUP, r.CenterPoint() + CPoint(3, 2)), open);
    EXPECT_EQ(pointer(WM_MOUSEMOVE, CPoint(1, 1)), ::LoadCursor(nullptr, IDC_ARROW));
    panel.StopAllPreview();
}

// Turns on everything a pane can hold besides its stream, then checks that one call to stop the
// panel undoes all of it.
TEST_F(PanelTest, StopAllClearsZoomPtzModeAndManualRecording) {
    LiveApp().m_nCycleSeconds = 5;
    ASSERT_TRUE(panel.StartCycle(0)); // cameras 0..3 in panes 0..3
    CDlgPrwPane& pane = panel.Pane(0);
    ASSERT_EQ(pane.m_nDevice, 0);
    pane.SendMessage(WM_PANE_ZOOM, 1, 0);
    ASSERT_TRUE(pane.IsZoomOn());
    ASSERT_NE(pane.Zoom(), nullptr);
    EXPECT_TRUE(pane.Zoom()->IsBound());
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_SetDecCallBackEx").back().args[0] != 0, true);
    // A decoded picture reaches the zoom window, which makes its surface (drawing its rectangle).
    ASSERT_TRUE(reelctl_fake::ShowPicture(pane.Zoom()->Port(), 352, 288, 1));
    // The second picture has another size than the first, so the zoom window's surface has to
    // follow a change as well as be made.
    ASSERT_TRUE(reelctl_fake::ShowPicture(pane.Zoom()->Port(), 704, 576, 2));
    pane.SendMessage(WM_PANE_PTZMODE, 1, 0);
    ASSERT_TRUE(pane.Video().PtzMode());
    pane.SendMessage(WM_PANE_MANUALREC, 1, 0);
    ASSERT_EQ(engine.Of("record").size(), 1u);
    EXPECT_EQ(engine.Of("record")[0].b, RecTypeManual);
    // The cast holds because SetUp installed a factory that makes nothing but FakeBar.
    auto* bar = static_cast<FakeBar*>(pane.Bar());
    EXPECT_EQ(bar->recordFace, 1);

    // The engine's log is emptied so that the one "record" and four "remove" calls below belong to
    // the stop. The player's log is not, hence the look at its last entry.
    engine.calls.clear();
    panel.StopAllPreview();
    EXPECT_FALSE(pane.IsZoomOn());
    EXPECT_FALSE(pane.Zoom()->IsBound());
    EXPECT_EQ(reelctl_fake::CallsOf("Reelix_SetDecCallBackEx").back().args[0], 0) << "no decode callback";
    EXPECT_FALSE(pane.Video().PtzMode());
    ASSERT_EQ(engine.Of("record").size(), 1u);
    EXPECT_EQ(engine.Of("record")[0].c, FALSE) << "the pane's manual recording stopped";
    EXPECT_EQ(bar->recordFace, 0);
    EXPECT_FALSE(panel.IsCycling());
    EXPECT_EQ(Shown(panel, 4), (std::vector<LONG>{-1, -1, -1, -1}));
    // One removal for each of the four panes that the cycle had filled.
    EXPECT_EQ(engine.Of("remove").size(), 4u);
}

TEST_F(PanelTest, PtzByMouseFollowsTheUpsideDownFlag) {
    CDlgPrwPane& pane = panel.Pane(2);
    ASSERT_EQ(pane.StartPreview(4, 0), 1);
    theApp.m_Dev[4].Camera.Param.PTZSerial.bReverse = 1;
    // Pairs of the command given and the command the engine should receive with the camera upside
    // down. 21 becomes 22, 11 passes unchanged, and -1 marks commands that must not be sent at
    // all.
    const struct { int command, sent; } moves[] = {{21, 22}, {25, 28}, {26, 27}, {11, 11}, {0, -1}, {29, -1}};
    for (const auto& m : moves) {
        engine.calls.clear();
        pane.SendMessage(WM_PANE_PTZSTART, static_cast<WPARAM>(m.command), 0);
        pane.SendMessage(WM_PANE_PTZSTOP, static_cast<WPARAM>(m.command), 0);
        const auto ptz = engine.Of("ptz");
        if (m.sent < 0) {
            EXPECT_TRUE(ptz.empty()) << m.command;
            continue;
        }
        ASSERT_EQ(ptz.size(), 2u) << m.command;
        EXPECT_EQ(ptz[0].b, m.sent);
        // The third value tells the halves of a movement apart: 0 starts it and 1 stops it.
        // Without the second call the camera would go on moving.
        EXPECT_EQ(ptz[0].c, 0);
        EXPECT_EQ(ptz[1].c, 1) << "the stop";
    }
}

} // namespace

// The pane menu's "on TV": offered with the TV-wall right and a shown camera on a card with TV
// outputs; the command puts the camera alone on output 1, the next one gives the outputs back, and
// so does stopping the pane while its camera is on TV.
TEST_F(PanelTest, OnTvPutsThePaneCameraOnOutputOneAndStoppingGivesItBack) {
    // The second value is the number of TV outputs: 2 here, and 0 further down, where the pane
    // must offer nothing.
    vantsdk::Configure({{7}, 2, 4, 0});
    TVWallResetRoutes();
    TVWALL_LAYOUT wall;
    wall.TVWallOpenDecodeChannels();
    // The camera number counts only while the flag is set, so the helper folds both into one
    // value, with -1 for nothing on TV.
    const auto onTv = [] { return g_TVOutHolders.m_bPreviewOnTV ? g_TVOutHolders.m_nPreviewOnTVCamera : -1; };
    CDlgPrwPane& pane = panel.Pane(1);
    EXPECT_FALSE(pane.CanShowOnTv()) << "nothing shown";
    ASSERT_EQ(pane.StartPreview(5, 0), 1);
    LiveApp().m_bTvOutRight = FALSE;
    // The command is called directly, past the menu that would hide it, so the right has to be
    // checked by the command too.
    pane.OnMenuCommand(2047);
    EXPECT_EQ(onTv(), -1) << "without the TV-wall right";
    LiveApp().m_bTvOutRight = TRUE;
    pane.OnMenuCommand(2047);
    EXPECT_EQ(onTv(), 5);
    const auto regions = vantsdk::DisplayRegions(0);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.kind, vantsdk::RegionSource::Decoder);
    // The array counts from 0, so entry 0 is output 1.
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[0], 5);
    pane.OnMenuCommand(2047);
    EXPECT_EQ(onTv(), -1);
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[0], -1);
    pane.OnMenuCommand(2047);
    EXPECT_EQ(onTv(), 5);
    panel.Pane(2).StopPreview(5, 0); // another pane of the camera: the output stays
    EXPECT_EQ(onTv(), 5);
    pane.StopPreview(5, 0);
    EXPECT_EQ(onTv(), -1);
    EXPECT_EQ(theApp.m_sys.m_TVWallCamera[0], -1);
    // A card without TV outputs offers nothing.
    vantsdk::Configure({{7}, 0, 4, 0});
    // The camera is started again and the right is still on, so the missing outputs are the one
    // reason left for the refusal.
    ASSERT_EQ(pane.StartPreview(5, 0), 1);
    EXPECT_FALSE(pane.CanShowOnTv());
    pane.StopPreview(5, 0);
    // Card, routes, wall map and right are global and would reach the next test, so each is put
    // back. The decode channels are closed before their device is released.
    wall.TVWallCloseDecodeChannels();
    wall.TVWallReleaseDecodeDevice();
    theApp.m_sys.SysSetTVWallMap(nullptr, -1, -1);
    TVWallResetRoutes();
    vantsdk::Configure({});
    LiveApp().m_bTvOutRight = FALSE;
}
