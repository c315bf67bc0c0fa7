// The area editor: snapping, moving against borders, the gesture rules, the live test with its
// flash, and the device put back whenever the dialog goes away without OK.
#include "liveview/editors/area_editor.h"
#include "fixture.h"

namespace {

// A move that would cross a border is shortened, not refused, and the axes are independent. Moving
// right by 1000 stops at 640, the picture width 704 less the rectangle's 64.
TEST(AreaGeometry, MovesStopAtTheBordersKeepingTheSize) {
    struct Case {
        CRect r;
        LONG dx, dy;
        CRect expected;
    } const cases[] = {
        {{64, 64, 128, 128}, -100, 0, {0, 64, 64, 128}},        // left border
        {{64, 64, 128, 128}, 0, -100, {64, 0, 128, 64}},        // top border
        {{64, 64, 128, 128}, 1000, 1000, {640, 512, 704, 576}}, // right and bottom
        {{64, 64, 128, 128}, 10, -5, {74, 59, 138, 123}},
        {{0, 0, 704, 576}, -30, 40, {0, 0, 704, 576}}, // the whole picture stays
    };
    for (const Case& c : cases) {
        const CRect moved = MoveAreaRect(c.r, c.dx, c.dy, 704, 576);
        EXPECT_EQ(moved, c.expected) << c.dx << "," << c.dy;
        EXPECT_EQ(moved.Width(), c.r.Width());
    }
    // The grid step is 32 and snapping rounds down: 100 becomes 96, and 31 becomes 0.
    EXPECT_EQ(SnapToAreaGrid(100), 96);
    EXPECT_EQ(SnapToAreaGrid(31), 0);
    // The limits by mode: four areas in mode 1, and in mode 0 one with the shelter flag and eight
    // without it.
    EXPECT_EQ(AreaLimit(1, FALSE), 4);
    EXPECT_EQ(AreaLimit(0, TRUE), 1);
    EXPECT_EQ(AreaLimit(0, FALSE), 8);
}

class AreaEditorTest : public EditorsTest {
protected:
    CDlgSetArea dlg;

    // Dialog and canvas each have their own device index, and both are set before Create. Areas
    // and sensitivity are not loaded here, so a test that needs them fills them in before calling
    // this.
    void Open(int mode, BOOL shelter, int device = 2) {
        dlg.m_nDevice = device;
        dlg.m_wndArea.m_nDevice = device;
        dlg.m_nMode = mode;
        dlg.m_bShelter = shelter;
        ASSERT_TRUE(dlg.Create(IDD_SETAREA, &host));
        dlg.ShowWindow(SW_SHOW);
        Pump();
    }
    // Sends straight to the canvas, so the handler has finished when the call returns. The button
    // flag is absent on release, as in real mouse messages.
    LRESULT Mouse(UINT message, int x, int y) {
        return dlg.m_wndArea.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, At(x, y));
    }
    // One move message covers the whole distance, so the result depends on start and end alone.
    void Drag(int x0, int y0, int x1, int y1) {
        Mouse(WM_LBUTTONDOWN, x0, y0);
        Mouse(WM_MOUSEMOVE, x1, y1);
        Mouse(WM_LBUTTONUP, x1, y1);
    }
    // This is the canvas's own array, not a copy: tests preset areas through it before opening the
    // dialog.
    CRect* Areas() { return dlg.m_wndArea.m_rcArea; }
};

TEST_F(AreaEditorTest, DrawingMovingAndResizingEndOnTheGrid) {
    Open(0, FALSE);
    EXPECT_EQ(dlg.m_wndArea.m_nPicHeight, 576);
    CRect canvas;
    dlg.m_wndArea.GetClientRect(&canvas);
    EXPECT_EQ(canvas.Size(), CSize(704, 576));
    EXPECT_EQ(services.Of("editor").size(), 1u) << "the canvas plays the camera as the row's editor player";

    Drag(40, 70, 100, 130);
    // Each edge is rounded down to the grid: 40 to 32, 70 to 64, 100 to 96 and 130 to 128.
    EXPECT_EQ(Areas()[0], CRect(32, 64, 96, 128));
    EXPECT_EQ(dlg.m_wndArea.m_nSelected, 0);

    // A click without dragging leaves the slot free and nothing selected.
    Drag(300, 300, 300, 300);
    EXPECT_TRUE(Areas()[1].IsRectEmpty());
    EXPECT_EQ(dlg.m_wndArea.m_nSelected, -1);

    // Drawn backwards and past the picture: normalised and clamped.
    Drag(650, 500, 900, 900);
    EXPECT_EQ(Areas()[1], CRect(640, 480, 704, 576));

    // Moved against the left border: it stops there with its size.
    Drag(50, 80, -200, 80);
    // The drag asks for 250 to the left but only 32 are available; the width stays 64.
    EXPECT_EQ(Areas()[0], CRect(0, 64, 64, 128));

    // Resized by the bottom-right handle, snapped and normalised.
    dlg.m_wndArea.SendMessage(WM_MOUSEMOVE, 0, At(66, 130)); // over handle 3
    EXPECT_EQ(dlg.m_wndArea.m_nHandle, 3);
    // The handle was picked by the hover just before, a move without the button. The press at (66,
    // 130) lies just outside the corner at (64, 128) and still resizes instead of drawing a new
    // area.
    Mouse(WM_LBUTTONDOWN, 66, 130);
    Mouse(WM_MOUSEMOVE, 140, 200);
    Mouse(WM_LBUTTONUP, 140, 200);
    EXPECT_EQ(Areas()[0], CRect(0, 64, 128, 192));

    // Overlapping rectangles: the lowest-numbered one is taken.
    Drag(16, 16, 216, 216); // rectangle 2, (0, 0, 192, 192), over rectangle 0
    // The point (10, 100) lies in rectangle 0 and rectangle 2 alike. This press also selects
    // rectangle 0 for the delete that follows.
    Mouse(WM_LBUTTONDOWN, 10, 100);
    Mouse(WM_LBUTTONUP, 10, 100);
    EXPECT_EQ(dlg.m_wndArea.m_nSelected, 0);

    // Delete with the key, the whole area and delete all.
    dlg.SendMessage(WM_COMMAND, IDC_AREA_DELETE);
    EXPECT_TRUE(Areas()[0].IsRectEmpty());
    dlg.SendMessage(WM_COMMAND, IDC_AREA_WHOLE);
    // The delete freed slot 0, and the whole-picture area lands in it.
    EXPECT_EQ(Areas()[0], CRect(0, 0, 704, 576));
    dlg.SendMessage(WM_COMMAND, IDC_AREA_DELETE_ALL);
    for (int i = 0; i < kAreaSlots; ++i)
        EXPECT_TRUE(Areas()[i].IsRectEmpty());
    dlg.DestroyWindow();
    EXPECT_EQ(services.Of("clear-editor").size(), 1u);
    EXPECT_TRUE(services.Of("push").empty()) << "no test, nothing pushed";
}

TEST_F(AreaEditorTest, LimitsAndA480LineCamera) {
    // Format 1 gives a picture of 480 lines. It has to be set before the dialog opens, since the
    // canvas takes its height then.
    theApp.m_Dev[2].Camera.Param.CameraView.VideoFormat = 1;
    Areas()[0] = CRect(0, 416, 64, 576); // stored for 576 lines
    Open(0, TRUE);
    EXPECT_EQ(Areas()[0], CRect(0, 416, 64, 480)) << "cut at the picture's bottom on opening";
    CRect canvas, dialog;
    dlg.m_wndArea.GetWindowRect(&canvas);
    dlg.GetDlgItem(IDC_AREA_PICTURE)->GetWindowRect(&dialog);
    // The shorter canvas is centred in the picture control: (576 - 480) / 2 = 48.
    EXPECT_EQ(canvas.top - dialog.top, 48);
    EXPECT_EQ(canvas.Height(), 480);
    // One tamper area: a press on empty picture only clears the selection.
    Drag(300, 100, 400, 200);
    EXPECT_EQ(dlg.m_wndArea.CountAreas(nullptr), 1);
    EXPECT_EQ(dlg.m_wndArea.m_nSelected, -1);
    // The whole-picture command works even with the single slot taken: the old area is replaced,
    // not joined by a second.
    dlg.SendMessage(WM_COMMAND, IDC_AREA_WHOLE);
    EXPECT_EQ(Areas()[0], CRect(0, 0, 704, 480));
    dlg.DestroyWindow();
}

// The record and the canvas start with the same area, then a second one is drawn on the canvas
// only. That difference shows whether a push carried the edited areas or the stored ones.
TEST_F(AreaEditorTest, TheTestPushesFlashesOnDetectionsAndCancelPutsTheDeviceBack) {
    MoveDetectCfg& stored = theApp.m_Dev[2].Camera.Param.MoveDetect;
    stored.Sensitivity = 2;
    stored.Area[0] = {0, 0, 64, 64};
    Areas()[0] = CRect(0, 0, 64, 64);
    dlg.m_nSensitivity = 2;
    Open(0, FALSE);
    Drag(200, 200, 300, 300);
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    ASSERT_TRUE(dlg.m_bTesting);
    auto pushes = services.Of("push");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].kind, 1);
    const auto pushed = RecordingServices::As<MoveDetectCfg>(pushes[0]);
    EXPECT_EQ(pushed.Sensitivity, 2) << "6 - slider position";
    // The drawn rectangle from 200 to 300 snaps to 192 and 288.
    EXPECT_EQ(pushed.Area[1].Left, 192);
    EXPECT_EQ(pushed.Area[1].Bottom, 288);
    EXPECT_EQ(stored.Area[1].Right, 0) << "the camera record is not changed by a test";
    ASSERT_NE(services.hook, nullptr);
    EXPECT_EQ(services.Of("hook").back().kind, AlarmKindMotion);

    // Editing is off while testing.
    Drag(400, 400, 500, 500);
    EXPECT_TRUE(Areas()[2].IsRectEmpty());

    // A detection flashes the canvas until the next tick; a drawn frame advances the colours.
    services.hook(2, AlarmKindMotion);
    EXPECT_TRUE(dlg.m_wndArea.m_bAlarmFlash);
    HDC dc = ::GetDC(dlg.m_wndArea.m_hWnd);
    dlg.m_wndArea.DrawAreas(dc);
    ::ReleaseDC(dlg.m_wndArea.m_hWnd, dc);
    // The timer message is sent directly, so the test does not have to wait for a real tick.
    dlg.m_wndArea.SendMessage(WM_TIMER, TIMER_AREA_FLASH);
    EXPECT_FALSE(dlg.m_wndArea.m_bAlarmFlash);

    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    // Of returns copies, so the earlier list does not contain the push made by Cancel and has to
    // be fetched again.
    pushes = services.Of("push");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(std::memcmp(pushes[1].data.data(), &stored, sizeof stored), 0) << "the stored record went back";
    EXPECT_EQ(services.hook, nullptr);
    dlg.DestroyWindow();
    // Cancel has already restored the device, so destroying the window must not push a second
    // time.
    EXPECT_EQ(services.Of("push").size(), 2u) << "put back once";
}

TEST_F(AreaEditorTest, GoingAwayWithoutOkAlsoPutsTheDeviceBack) {
    Open(0, TRUE);
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    // The same command starts and stops the test. Stopping pushes nothing, so the device still
    // holds the tested values until the dialog goes away.
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST); // stopped, not restored yet
    EXPECT_EQ(services.Of("push").size(), 1u);
    dlg.DestroyWindow(); // e.g. the owner closes
    const auto pushes = services.Of("push");
    ASSERT_EQ(pushes.size(), 2u);
    // Kind 3 is the tamper record; the motion tests see kind 1.
    EXPECT_EQ(pushes[1].kind, 3);
    EXPECT_EQ(services.hook, nullptr);
}

TEST_F(AreaEditorTest, OkKeepsTheTestedValuesAndTheCallerStoresThem) {
    Open(0, FALSE);
    Drag(40, 70, 100, 130);
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    dlg.SendMessage(WM_COMMAND, IDOK);
    dlg.DestroyWindow();
    EXPECT_EQ(services.Of("push").size(), 1u) << "no restore after OK";
    // Runs on the dialog object after its window is gone, so it works from the members alone. It
    // saves and then pushes, which brings the push count to two.
    ASSERT_TRUE(StoreAreaEdit(dlg));
    const MoveDetectCfg& stored = theApp.m_Dev[2].Camera.Param.MoveDetect;
    EXPECT_EQ(stored.Area[0].Left, 32);
    EXPECT_EQ(stored.Area[0].Bottom, 128);
    EXPECT_EQ(services.Of("save-motion").size(), 1u);
    EXPECT_EQ(services.Of("push").size(), 2u);
    EXPECT_FALSE(StoreAreaEdit(dlg)) << "unchanged: nothing saved or pushed again";
}

TEST_F(AreaEditorTest, RefusedPushesAndSavesAreReported) {
    services.pushResult = 0;
    Open(0, FALSE);
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    EXPECT_FALSE(dlg.m_bTesting) << "a refused test push ends the test";
    EXPECT_EQ(services.messages, std::vector<UINT>{IDS_EDITOR_PUSH_FAILED});
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    // The refused test push still counts as something to undo: Cancel tries to restore, and that
    // push is refused as well.
    EXPECT_EQ(services.messages.back(), static_cast<UINT>(IDS_EDITOR_RESTORE_FAILED));
    dlg.DestroyWindow();

    services.messages.clear();
    tavo::test::RefusedWrites refused({"MoveDetect"});
    ASSERT_TRUE(refused.Active());
    const MoveDetectCfg before = theApp.m_Dev[3].Camera.Param.MoveDetect;
    // This dialog is never created as a window; StoreAreaEdit gets by with the device index and
    // the areas.
    CDlgSetArea other;
    other.m_nDevice = 3;
    other.m_wndArea.m_rcArea[0] = CRect(0, 0, 32, 32);
    // TRUE although both steps fail, so the result says that there was a change, not that it was
    // stored. The save is reported before the push.
    EXPECT_TRUE(StoreAreaEdit(other));
    EXPECT_EQ(services.messages, (std::vector<UINT>{IDS_EDITOR_SAVE_FAILED, IDS_EDITOR_PUSH_FAILED}));
    EXPECT_EQ(std::memcmp(&theApp.m_Dev[3].Camera.Param.MoveDetect, &before, sizeof before), 0)
        << "memory keeps what the database has";
}

// The hook is still installed at level zero, and a detection does reach it; only the flash is
// suppressed.
TEST_F(AreaEditorTest, TamperLevelZeroNeverFlashes) {
    dlg.m_nSensitivity = 0;
    Open(0, TRUE);
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    ASSERT_NE(services.hook, nullptr);
    EXPECT_EQ(dlg.m_nSensitivity, 0);
    services.hook(2, AlarmKindTamper);
    EXPECT_FALSE(dlg.m_wndArea.m_bAlarmFlash);
    dlg.DestroyWindow();
}

TEST_F(AreaEditorTest, PrivacyMasksHideTheTestAndStopAtFour) {
    Open(1, FALSE);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_AREA_TEST)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_AREA_WHOLE)->IsWindowVisible());
    // The buttons that stay lie wholly inside the shortened dialog, below the picture.
    CRect client, picture;
    dlg.GetClientRect(&client);
    dlg.m_wndArea.GetWindowRect(&picture);
    dlg.ScreenToClient(&picture);
    // The explicit UINT conversions give the braced list one element type, which the loop needs to
    // deduce it.
    for (UINT id : {UINT(IDC_AREA_DELETE), UINT(IDC_AREA_DELETE_ALL), UINT(IDOK), UINT(IDCANCEL)}) {
        CWnd* button = dlg.GetDlgItem(id);
        CRect r;
        button->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        EXPECT_TRUE(button->IsWindowVisible()) << id;
        EXPECT_GE(r.top, picture.bottom) << id;
        EXPECT_LE(r.bottom, client.bottom) << id;
    }
    // The drags are 100 apart, so after snapping they neither touch nor collapse, for example
    // 0..32 and then 96..160. The fifth is therefore dropped because of the limit and not for its
    // shape.
    for (int i = 0; i < 5; ++i)
        Drag(10 + 100 * i, 10, 60 + 100 * i, 60);
    EXPECT_EQ(dlg.m_wndArea.CountAreas(nullptr), 4);
    // Sent although the button is hidden: the command itself must have no effect in this mode.
    dlg.SendMessage(WM_COMMAND, IDC_AREA_TEST);
    EXPECT_TRUE(services.Of("push").empty());
    dlg.DestroyWindow();
    EXPECT_TRUE(services.Of("push").empty());
}

} // namespace
