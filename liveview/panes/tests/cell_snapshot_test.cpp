// The video cell window's PTZ pad and wheel pulse, and the pane's snapshot.
#include "tests/support/panes_fixture.h"

#include "liveview/panes/preview_static.h"
#include "liveview/panes/prw_pane.h"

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

} // namespace
