// The video cell window's PTZ pad and wheel pulse, and the pane's snapshot.
#include "tests/support/panes_fixture.h"

#include "liveview/panes/preview_static.h"
#include "liveview/panes/prw_pane.h"

#include "platform/gui/picture.h"

#include <cstdlib>
#include <filesystem>

namespace {

// A parent that records what its video window sends and posts.
class CRecorder : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONUP ||
            message == WM_PANE_PTZSTART || message == WM_PANE_PTZSTOP)
            seen.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(PreviewStatic, ZonesOfThePad) {
    struct Case {
        int w, h, x, y, zone;
    } const cases[] = {
        {100, 80, 50, 40, 0},  {100, 80, 0, 0, 25},    {100, 80, 50, 0, 21},  {100, 80, 99, 0, 26},
        {100, 80, 99, 40, 24}, {100, 80, 99, 79, 28},  {100, 80, 50, 79, 22}, {100, 80, 0, 79, 27},
        {100, 80, 0, 40, 23},  {100, 80, 100, 40, -1}, {3, 80, 0, 40, 0},     {3, 80, 0, 0, 21},
        {3, 80, 2, 40, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPreviewStatic::HitZone(0, 0, c.w, c.h, CPoint(c.x, c.y)), c.zone)
            << c.w << " " << c.x << "," << c.y;
    EXPECT_EQ(CPreviewStatic::PulseMs(480), 100u);
    EXPECT_EQ(CPreviewStatic::PulseMs(481), 200u);
    EXPECT_EQ(CPreviewStatic::PulseMs(-600), 200u);
}

TEST(PreviewStatic, ClicksAndTheWheelPulseReachThePane) {
    CRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 160, nullptr, nullptr));
    CPreviewStatic cell;
    ASSERT_TRUE(cell.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 200, 160), &parent, 0xFFFF));

    // Pad off: plain clicks, the wheel does nothing.
    cell.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    EXPECT_EQ(cell.m_nZone, -1);
    cell.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    cell.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    cell.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    cell.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    Pump();
    EXPECT_EQ(parent.seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_LBUTTONDOWN, MK_LBUTTON},
                                                                 {WM_LBUTTONDBLCLK, MK_LBUTTON}}));

    // Pad on: a press in a zone starts that move, the release stops it; a double click off the
    // centre is not forwarded.
    parent.seen.clear();
    cell.SetPtzMode(TRUE);
    cell.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 5));
    cell.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
    cell.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 5));
    cell.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 5));
    Pump();
    EXPECT_EQ(parent.seen, (std::vector<std::pair<UINT, WPARAM>>{
                               {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_PANE_PTZSTART, 21}, {WM_PANE_PTZSTOP, 21}}));

    // The wheel in the centre: the zoom starts at once and stops when the pulse's timer fires —
    // no sleeping on the window's thread.
    parent.seen.clear();
    cell.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 80));
    cell.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(parent.seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_PANE_PTZSTART, 11}}));
    // A second notch during the pulse ends the first one.
    cell.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    cell.SendMessage(WM_TIMER, CPreviewStatic::kPulseTimer, 0);
    EXPECT_EQ(
        parent.seen,
        (std::vector<std::pair<UINT, WPARAM>>{
            {WM_PANE_PTZSTART, 11}, {WM_PANE_PTZSTOP, 11}, {WM_PANE_PTZSTART, 12}, {WM_PANE_PTZSTOP, 12}}));
    cell.SendMessage(WM_TIMER, CPreviewStatic::kPulseTimer, 0);
    EXPECT_EQ(parent.seen.size(), 4u) << "one stop per pulse";
}

using SnapshotTest = PanesTest;

// The picture the engine's capture asks the pane's player for (the main frame's snapshot): written
// whole into the file named.
TEST_F(SnapshotTest, ThePanesPictureIsWrittenToTheFileNamed) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr));
    CDlgPrwPane pane;
    ASSERT_TRUE(pane.CreatePane(&host, 9));
    ASSERT_EQ(pane.StartPreview(2, 0), 1);
    ASSERT_TRUE(reelctl_fake::ShowPicture(pane.Player()->GetPort(), 352, 288, 1));
    const auto dir = std::filesystem::temp_directory_path() / "liveview_snap";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "snap.jpg").string();
    EXPECT_TRUE(pane.Player()->Capture(path.c_str(), FALSE));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::filesystem::remove_all(dir);
}

// An engine whose recorders report one record type.
class RecordTypeEngine : public FakeEngine {
public:
    LONG type = 240;
    LONG GetRecordType(LONG) override { return type; }
};

// A memory context holding a black bitmap of w x h.
struct Canvas {
    Canvas(int w, int h) : bitmap(::CreateBitmap(w, h, 1, 32, nullptr)) {
        ::SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    ~Canvas() {
        ::DeleteDC(dc);
        ::DeleteObject(bitmap);
    }
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
};

// The first pixel of the w x h area at (x, y) of dc that differs from the area at (0, 0) of
// expected, or "" when they match.
std::string Differs(HDC dc, int x, int y, HDC expected, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (::GetPixel(dc, x + i, y + j) != ::GetPixel(expected, i, j))
                return "at " + std::to_string(x + i) + "," + std::to_string(y + j);
    return "";
}

// The marks the player's draw callback puts on the picture are the pane's bitmaps and icons, each
// at its place in the video window.
TEST_F(SnapshotTest, TheOverlayDrawsTheMarksPictures) {
    RecordTypeEngine recorder;
    SetLiveEngine(&recorder);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr));
    CDlgPrwPane pane;
    ASSERT_TRUE(pane.CreatePane(&host, 9));
    ASSERT_EQ(pane.StartPreview(2, 0), 1);
    NvrDevSlot& camera = theApp.m_Dev[2];
    struct Restore {
        NvrDevSlot& d;
        ~Restore() {
            d.Camera.IsRecording = 0;
            d.Camera.EngineState = 0;
            LiveApp().m_bTalkOn = FALSE;
            LiveApp().m_nTalkDevice = -1;
        }
    } restore{camera};
    RECT rc;
    pane.Video().GetClientRect(&rc);
    ASSERT_GT(rc.right, 64);
    ASSERT_GT(rc.bottom, 64);

    // The marks with the pad off (its corner arrow covers the record mark).
    struct Case {
        LONG recordType, alarmBits;
        UINT record, alarm; // the bitmaps expected, 0 none
        BOOL talk;
    } const cases[] = {
        {RecTypeSchedule, 1, 1275, 523, FALSE},
        {RecTypeMotion, 2, 1273, 521, TRUE},
        {RecTypeManual, 3, 324, 523, FALSE},
        {RecTypeAlarm, 0, 1274, 0, FALSE},
        {240, 0, 0, 0, FALSE}, // not recording
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        recorder.type = c.recordType;
        camera.Camera.IsRecording = 1;
        camera.Camera.EngineState = c.alarmBits;
        LiveApp().m_bTalkOn = c.talk;
        LiveApp().m_nTalkDevice = c.talk ? 2 : -1;
        pane.SendMessage(WM_TIMER, CDlgPrwPane::kMarkTimer, 0);
        Canvas frame(rc.right, rc.bottom);
        CDlgPrwPane::DrawOverlay(0, frame.dc, &pane);

        const std::pair<UINT, POINT> bitmaps[] = {
            {c.record, {10, 5}}, {c.alarm, {30, 5}}, {c.talk ? 1064u : 0u, {50, 5}}};
        for (const auto& [id, at] : bitmaps) {
            if (!id)
                continue;
            CBitmap expected;
            ASSERT_TRUE(expected.LoadBitmap(id)) << id;
            BITMAP info{};
            expected.GetBitmap(&info);
            // The picture over the black frame: its green key is not drawn.
            Canvas source(info.bmWidth, info.bmHeight), picture(info.bmWidth, info.bmHeight);
            ::SelectObject(source.dc, expected.GetSafeHandle());
            int keyed = 0;
            for (int j = 0; j < info.bmHeight; ++j)
                for (int i = 0; i < info.bmWidth; ++i) {
                    const COLORREF colour = ::GetPixel(source.dc, i, j);
                    keyed += colour == RGB(0, 255, 0);
                    ::SetPixel(picture.dc, i, j, colour == RGB(0, 255, 0) ? RGB(0, 0, 0) : colour);
                }
            EXPECT_GT(keyed, 0) << id << ": the mark has a green background to leave out";
            EXPECT_EQ(Differs(frame.dc, at.x, at.y, picture.dc, info.bmWidth, info.bmHeight), "") << id;
        }
        if (!c.record)
            EXPECT_EQ(::GetPixel(frame.dc, 17, 12), RGB(0, 0, 0)) << "no record mark";
        if (!c.alarm)
            EXPECT_EQ(::GetPixel(frame.dc, 37, 12), RGB(0, 0, 0)) << "no alarm mark";
        if (!c.talk)
            EXPECT_EQ(::GetPixel(frame.dc, 57, 12), RGB(0, 0, 0)) << "no two-way audio mark";
    }

    // The pad's arrows, drawn over the marks while the pad is on: the top centre one and the
    // bottom-right corner one.
    camera.Camera.EngineState = 1;
    recorder.type = RecTypeMotion;
    LiveApp().m_bTalkOn = TRUE;
    LiveApp().m_nTalkDevice = 2;
    pane.SendMessage(WM_TIMER, CDlgPrwPane::kMarkTimer, 0);
    pane.Video().SetPtzMode(TRUE);
    Canvas frame(rc.right, rc.bottom);
    CDlgPrwPane::DrawOverlay(0, frame.dc, &pane);
    if (const char* keep = std::getenv("LIVE_OVERLAY_PNG")) {
        gui::Picture picture;
        if (gui::BitmapToPicture(frame.bitmap, &picture))
            gui::SavePicture(picture, keep, gui::PictureFormat::Png);
    }
    const std::pair<UINT, POINT> arrows[] = {{963, {(rc.right - 32) / 2, 0}},
                                             {960, {rc.right - 32, rc.bottom - 32}}};
    for (const auto& [id, at] : arrows) {
        HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
        ASSERT_TRUE(icon) << id;
        Canvas expected(32, 32);
        ::DrawIconEx(expected.dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
        ::DestroyIcon(icon);
        EXPECT_EQ(Differs(frame.dc, at.x, at.y, expected.dc, 32, 32), "") << id;
        EXPECT_NE(::GetPixel(expected.dc, 16, 16), RGB(0, 0, 0)) << "the arrow covers the middle";
    }
}

} // namespace
