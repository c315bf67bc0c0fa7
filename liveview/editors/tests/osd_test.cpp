// The OSD position editor: the date/time texts, the items kept inside the picture, carrying and
// dropping on the 8-pixel grid, the half-scale canvas, deletes only under the lock, and OK storing,
// saving and pushing only what changed (asking before showing items the dialog switched on).
#include "liveview/editors/osd_editor.h"
#include "fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The text starts out filled, so the codes that expect "" (2, 3 and 5) pass only if
// FormatOsdDateTime clears the caller's string instead of returning without touching it.
TEST(OsdDateTime, EveryFormatCode) {
    SYSTEMTIME t{};
    // Month, day, hour, minute and second are all single digits, so each expected text also checks
    // the zero padding. wDayOfWeek counts from Sunday as 0, which makes 3 the "Wed" of codes 6, 7
    // and 10.
    t.wYear = 2024, t.wMonth = 3, t.wDay = 6, t.wDayOfWeek = 3, t.wHour = 9, t.wMinute = 5, t.wSecond = 1;
    struct Case {
        int code;
        const char* text;
    } const cases[] = {
        {0, "2024-03-06 09:05:01"},
        {1, "03-06-2024 09:05:01"},
        {4, "06-03-2024 09:05:01"},
        {6, "2024-03-06 Wed 09:05:01"},
        {7, "03-06-2024 Wed 09:05:01"},
        {10, "06-03-2024 Wed 09:05:01"},
        {8, "09:05:01"},
        {9, "09:05:01"},
        {2, ""},
        {3, ""},
        {5, ""},
    };
    for (const Case& c : cases) {
        CString text = "caller's buffer";
        FormatOsdDateTime(c.code, t, &text);
        EXPECT_STREQ(text.GetString(), c.text) << c.code;
    }
}

class OsdCanvasTest : public EditorsTest {
protected:
    template <class Canvas> void Make(Canvas& canvas, int height) {
        ASSERT_TRUE(
            canvas.Create(canvas.m_nScale == 1 ? IDD_SETPOSITION_BIGCHILD : IDD_SETPOSITION_CHILD, &host));
        canvas.m_nHeight = height;
    }
    // Only the button press counts: the first press on an item picks it up and the next one drops
    // it. No release is sent, because a release does not end the carrying.
    static void Click(CWnd& canvas, int x, int y) {
        canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    }
    static void Move(CWnd& canvas, int x, int y) { canvas.SendMessage(WM_MOUSEMOVE, 0, At(x, y)); }
};

TEST_F(OsdCanvasTest, ItemsStayInsideAndDropOnTheGrid) {
    CDlgSetPositionBigChild canvas;
    ASSERT_TRUE(canvas.Create(IDD_SETPOSITION_BIGCHILD, &host));
    canvas.m_nHeight = 480;
    canvas.AddCameraName("A rather long camera name", 600, 470);
    // The second call neither adds an item nor replaces the first one. With the date added below
    // the count is 2, and the name still sits where the long text was pushed, not at (0, 0).
    canvas.AddCameraName("second", 0, 0); // one item of a kind
    canvas.AddCameraOSD(0, 0, 0, FALSE);
    ASSERT_EQ(canvas.ItemCount(), 2);
    CPositionItem* name = canvas.Item(OSD_ITEM_NAME);
    EXPECT_EQ(name->m_ptEnd.x, 704) << "a text wider than the room is shifted left";
    EXPECT_EQ(name->m_ptStart.y, 480 - 32) << "pulled up to end at the canvas bottom";
    EXPECT_TRUE(canvas.Item(OSD_ITEM_DATE)->m_bIndent) << "a network camera's date starts with two spaces";

    // Picked up by the first click (items start selected), carried against the top-left corner.
    CPositionItem* date = canvas.Item(OSD_ITEM_DATE);
    // The size is taken before any move, so the later comparisons catch a border stop that
    // squeezes the item instead of shifting it whole.
    const CSize size = date->m_ptEnd - date->m_ptStart;
    Click(canvas, 5, 5);
    EXPECT_TRUE(canvas.m_bCarrying);
    Move(canvas, 50, 50);
    canvas.SendMessage(WM_LBUTTONUP, 0, At(50, 50)); // still carried
    // The item keeps the grip of the click that picked it up. It was at (0, 0) and taken at (5,
    // 5), so the mouse at (111, 77) puts its corner at (106, 72).
    Move(canvas, 111, 77);
    EXPECT_EQ(date->m_ptStart, CPoint(106, 72));
    // The grid applies at the drop, not while carrying: x 106 falls back to 104, which is 13 * 8,
    // and y 72 is on the grid already.
    Click(canvas, 111, 77); // dropped
    EXPECT_FALSE(canvas.m_bCarrying);
    EXPECT_EQ(date->m_ptStart, CPoint(104, 72));
    EXPECT_EQ(date->m_ptEnd - date->m_ptStart, size);
    Click(canvas, 110, 80);
    // Mouse coordinates are signed. Read as unsigned, -500 would become a large positive number
    // and send the item to the opposite corner.
    Move(canvas, -500, -500);
    EXPECT_EQ(date->m_ptStart, CPoint(0, 0)) << "stopped at the border with its size";
    EXPECT_EQ(date->m_ptEnd - date->m_ptStart, size);
    Click(canvas, 0, 0);

    // The points start at -1 so that the (0, 0) expected for the date shows that GetPositions
    // really wrote it. The date comes first and the name second, and at full scale both are
    // returned as they are on the canvas.
    CPoint osd(-1, -1), pos(-1, -1);
    canvas.GetPositions(&osd, &pos);
    EXPECT_EQ(osd, CPoint(0, 0));
    EXPECT_EQ(pos, name->m_ptStart);

    // A drawn frame keeps an item that reaches below the canvas at its bottom.
    canvas.m_nHeight = 400;
    HDC dc = ::GetDC(canvas.m_hWnd);
    // Drawing can change an item's position. The name spans 448 to 480 from the earlier height, so
    // with the height now 400 the draw moves it up to 368 to 400.
    canvas.DrawShapes(dc);
    ::ReleaseDC(canvas.m_hWnd, dc);
    EXPECT_EQ(name->m_ptStart.y, 400 - 32);
    EXPECT_EQ(name->m_ptEnd.y, 400);
    canvas.RemoveCameraName();
    EXPECT_EQ(canvas.ItemCount(), 1);
    canvas.DestroyWindow();
    EXPECT_EQ(canvas.ItemCount(), 0);
}

// This canvas works in half units, so 64, 32 in the picture is 32, 16 here. The click at (33, 17)
// grips the item 1 pixel in, the move to (101, 41) brings it to (100, 40), and GetPositions
// doubles that to (200, 80). Those are multiples of 8 in the picture, although 100 is not one on
// the canvas. A null pointer skips the position that is not wanted.
TEST_F(OsdCanvasTest, TheHalfScaleCanvasReturnsDoubledPositions) {
    CDlgSetPositionChild canvas;
    ASSERT_TRUE(canvas.Create(IDD_SETPOSITION_CHILD, &host));
    canvas.m_nHeight = 288;
    canvas.AddCameraOSD(9, 64, 32, TRUE);
    CPositionItem* date = canvas.Item(OSD_ITEM_DATE);
    EXPECT_EQ(date->m_ptStart, CPoint(32, 16));
    EXPECT_FALSE(date->m_bIndent) << "a capture-card channel's date is not indented";
    Click(canvas, 33, 17);
    Move(canvas, 101, 41);
    Click(canvas, 101, 41);
    CPoint osd;
    canvas.GetPositions(&osd, nullptr);
    EXPECT_EQ(osd, CPoint(200, 80));
    // A longer format keeps the item's right edge inside 352.
    canvas.SetOsdFormat(6, 340);
    // Code 9 shows the time only, 8 characters, while code 6 needs 23, so the item grows and has
    // to move left to end at 352, half of the full canvas width of 704.
    EXPECT_EQ(date->m_ptEnd.x, 352);
    EXPECT_EQ(date->m_nDateFormat, 6);
    canvas.DestroyWindow();
}

// No window is created, since DrawShapes needs only a device context and the items. If
// DeleteAllShapes did not exclude a running draw, the player thread could use an item just freed.
TEST_F(OsdCanvasTest, ItemsAreDeletedOnlyUnderTheLock) {
    auto* canvas = new CDlgSetPositionBigChild;
    canvas->m_nHeight = 576;
    canvas->AddCameraName("Gate", 0, 0);
    std::atomic<bool> drawing{true}, deleted{false};
    // The player's thread draws without end while the canvas goes away.
    std::thread player([&] {
        HDC dc = ::CreateCompatibleDC(nullptr);
        while (drawing)
            canvas->DrawShapes(dc);
        ::DeleteDC(dc);
    });
    std::thread closer([&] {
        canvas->DeleteAllShapes();
        deleted = true;
    });
    // The closer is joined while the player is still drawing, so the delete has to get its turn
    // between two draws. The player then goes on over an empty canvas until the flag is cleared,
    // and the canvas is freed only after both threads have ended.
    closer.join();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(canvas->ItemCount(), 0);
    drawing = false;
    player.join();
    delete canvas;
}

class OsdDialogTest : public EditorsTest {
protected:
    CDlgSetPosition dlg;
    // The device and the auto-show flag are set before Create, because a dialog initialises itself
    // during that call.
    void Open(BOOL autoShow) {
        dlg.m_nDevice = 3;
        dlg.m_bAutoShow = autoShow;
        ASSERT_TRUE(dlg.Create(IDD_SETPOSITION, &host));
        dlg.ShowWindow(SW_SHOW);
        Pump();
    }
    // A reference into the program's own settings, so a test sets the starting values through it
    // before opening and reads what OK stored afterwards.
    CameraViewCfg& Stored() { return theApp.m_Dev[3].Camera.Param.CameraView; }
};

TEST_F(OsdDialogTest, MovedItemsAreStoredSavedAndPushed) {
    Stored().ShowChanName = Stored().ShowOsd = 1;
    Stored().ShowNameTopLeftX = 0, Stored().ShowNameTopLeftY = 64;
    Open(TRUE);
    EXPECT_EQ(services.Of("editor").size(), 1u);
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_TRUE(services.Of("push").empty()) << "OK without a change saves and pushes nothing";
    EXPECT_TRUE(services.messages.empty());

    CDlgSetPositionBigChild& canvas = dlg.m_wndCanvas;
    // The name starts at (0, 64) and is gripped 2 pixels in, so the mouse at (202, 166) carries it
    // to (200, 164). The drop rounds down to the grid: x stays 200 and y becomes 160, not 168.
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(2, 66));
    canvas.SendMessage(WM_MOUSEMOVE, 0, At(202, 166));
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(202, 166));
    dlg.SendMessage(WM_COMMAND, IDOK);
    const auto pushes = services.Of("push");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].kind, 0);
    const auto view = RecordingServices::As<CameraViewCfg>(pushes[0]);
    EXPECT_EQ(view.ShowNameTopLeftX, 200);
    EXPECT_EQ(view.ShowNameTopLeftY, 160);
    EXPECT_EQ(Stored().ShowNameTopLeftY, 160);
    EXPECT_EQ(services.Of("save-view").size(), 1u);
    dlg.DestroyWindow();
}

TEST_F(OsdDialogTest, ItemsSwitchedOnByTheDialogAreShownOnlyWhenTheOperatorAgrees) {
    services.answer = IDNO;
    Open(TRUE);
    ASSERT_NE(dlg.m_wndCanvas.Item(OSD_ITEM_NAME), nullptr);
    EXPECT_EQ(dlg.m_wndCanvas.Item(OSD_ITEM_NAME)->m_ptStart, CPoint(0, 32));
    EXPECT_EQ(dlg.m_wndCanvas.Item(OSD_ITEM_DATE)->m_ptStart, CPoint(0, 0));
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(services.messages, std::vector<UINT>{IDS_OSD_AUTOSHOW_ASK});
    EXPECT_TRUE(services.Of("push").empty());
    EXPECT_EQ(Stored().ShowChanName, 0);
    dlg.DestroyWindow();

    services.answer = IDYES;
    services.messages.clear();
    // The refusal changed no stored setting, so a new dialog meets the same question. Nothing is
    // dragged this time: switching the items on is by itself a change that OK stores and pushes.
    CDlgSetPosition again;
    again.m_nDevice = 3;
    again.m_bAutoShow = TRUE;
    ASSERT_TRUE(again.Create(IDD_SETPOSITION, &host));
    again.SendMessage(WM_COMMAND, IDOK);
    ASSERT_EQ(services.Of("push").size(), 1u);
    EXPECT_EQ(Stored().ShowChanName, 1);
    EXPECT_EQ(Stored().ShowOsd, 1);
    EXPECT_EQ(Stored().ShowNameTopLeftY, 32);
    again.DestroyWindow();
}

// The push is still tried after the save has failed, so both messages appear, the save first.
// Auto-show is off, which keeps the question about switched-on items out of the list.
TEST_F(OsdDialogTest, RefusedSaveAndPushAreReported) {
    Stored().ShowChanName = 1;
    Stored().ShowNameTopLeftY = 64;
    tavo::test::RefusedWrites refused({"CameraView"});
    ASSERT_TRUE(refused.Active());
    services.pushResult = 0;
    Open(FALSE);
    dlg.m_wndCanvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(2, 66));
    dlg.m_wndCanvas.SendMessage(WM_MOUSEMOVE, 0, At(2, 166));
    dlg.m_wndCanvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(2, 166));
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(services.messages, (std::vector<UINT>{IDS_EDITOR_SAVE_FAILED, IDS_EDITOR_PUSH_FAILED}));
    EXPECT_EQ(Stored().ShowNameTopLeftY, 64) << "memory keeps what the database has";
    dlg.DestroyWindow();
}

} // namespace
