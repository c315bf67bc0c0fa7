#include "ui/schedtable.h"

#include "tests/support/golden.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

std::vector<std::tuple<int, int, int>> g_notes;
void Note(int kind, int day, int slot) {
    g_notes.emplace_back(kind, day, slot);
}

using tavo::test::Pump;

SCHEDULE_SEGMENT Seg(int sh, int sm, int eh, int em, int type) {
    return SCHEDULE_SEGMENT{BYTE(sh), BYTE(sm), BYTE(eh), BYTE(em), type};
}

// A grid of 594 x 344 on a popup: cells 11 pixels wide from x = 66, rows 43 high below a 43-pixel
// title band, bars 15 high.
class ScheduleGrid : public ::testing::Test {
protected:
    void SetUp() override {
        g_notes.clear();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 20, 20, 640, 400, nullptr, nullptr));
        CStatic plain;
        ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BLACKFRAME,
                                 CRect(10, 10, 604, 354), &parent, 77));
        grid.SubclassWindow(plain.Detach());
        grid.SetBkColor(RGB(192, 192, 192));
        ASSERT_TRUE(grid.SetNotifyCallback(Note));
        ASSERT_EQ(grid.CellWidth(), 11);
    }
    void TearDown() override { parent.DestroyWindow(); }

    // Screen point of x inside cell `cell` of `day` (vertically in the middle of the row).
    CPoint At(int day, int cell, int dx = 5) const {
        CPoint p = grid.CellRect(day, 0).CenterPoint();
        p.x = grid.CellRect(day, cell).left + dx;
        grid.ClientToScreen(&p);
        return p;
    }
    // Presses a second apart on the fake input clock: never a double click.
    void Press(CPoint p) {
        gui::InjectMouseMove(p.x, p.y);
        gui::InjectMouseButton(gui::MouseButton::Left, true, time += 1000);
        Pump();
    }
    void MoveTo(CPoint p) {
        gui::InjectMouseMove(p.x, p.y);
        Pump();
    }
    void Release() {
        gui::InjectMouseButton(gui::MouseButton::Left, false, time += 10);
        Pump();
    }
    void Gesture(CPoint from, CPoint to) {
        Press(from);
        if (to != from)
            MoveTo(to);
        Release();
    }
    SCHEDULE_SEGMENT Read(int day, int slot) const {
        SCHEDULE_SEGMENT block[7 * 8];
        grid.GetSchedule(block);
        return block[day * 8 + slot];
    }

    CWnd parent;
    CScheduleTableCtrl grid;
    DWORD time = GetTickCount();
};

void ExpectSeg(const SCHEDULE_SEGMENT& s, int sh, int sm, int eh, int em, int type, const char* what) {
    EXPECT_EQ(
        std::make_tuple(int(s.StartHour), int(s.StartMin), int(s.EndHour), int(s.EndMin), int(s.RecType)),
        std::make_tuple(sh, sm, eh, em, type))
        << what;
}

// Segments drawn with the mouse read back as the engine's record plan reads them: the end is the
// last minute covered, whichever half hour the segment starts on.
TEST_F(ScheduleGrid, DrawnSegmentsReadBackWithInclusiveEnds) {
    grid.SetPaintType(1);
    struct Case {
        int day, fromCell, fromDx, toCell, toDx;
        int sh, sm, eh, em;
        const char* what;
    } cases[] = {
        {1, 17, 5, 19, 5, 8, 30, 9, 59, "08:30-10:00 (the half-hour start)"},
        {2, 16, 5, 19, 9, 8, 0, 9, 59, "08:00-10:00 (the whole-hour start)"},
        {3, 44, 5, 47, 10, 22, 0, 23, 59, "up to midnight"},
        {4, 20, 5, 20, 6, 10, 0, 10, 29, "one pixel to the right: one cell"},
        {4, 20, 2, 20, 1, 10, 0, 10, 29, "a little left, still in the clicked cell: one cell"},
        {5, 30, 5, 26, 3, 13, 0, 15, 29, "drawn to the left"},
    };
    for (const Case& c : cases) {
        grid.ClearAll();
        g_notes.clear();
        Gesture(At(c.day, c.fromCell, c.fromDx), At(c.day, c.toCell, c.toDx));
        ExpectSeg(Read(c.day, 0), c.sh, c.sm, c.eh, c.em, 1, c.what);
        ASSERT_EQ(g_notes.size(), 1u) << c.what; // pressed on a free cell: only the commit notifies
        EXPECT_EQ(g_notes[0], std::make_tuple(1, c.day, 0)) << c.what;
    }

    // A click without moving adds nothing; paint type 0 shows the band but commits nothing.
    grid.ClearAll();
    Gesture(At(0, 10), At(0, 10));
    EXPECT_EQ(grid.CountSegments(0), 0);
    grid.SetPaintType(0);
    Press(At(0, 10));
    MoveTo(At(0, 14));
    EXPECT_GT(grid.NewSegmentRect().Width(), 0);
    Release();
    EXPECT_EQ(grid.CountSegments(0), 0);
    EXPECT_EQ(grid.NewSegmentRect().Width(), 0);
}

TEST_F(ScheduleGrid, NewSegmentsStopAtNeighboursAndAreSortedAfterCommit) {
    grid.SetPaintType(2);
    Gesture(At(4, 20), At(4, 23)); // 10:00-12:00
    g_notes.clear();
    grid.SetPaintType(3);
    Gesture(At(4, 10), At(4, 30)); // towards the first one: stops at 10:00
    ASSERT_EQ(grid.CountSegments(4), 2);
    EXPECT_EQ(g_notes.back(), std::make_tuple(1, 4, 1)); // the slot before sorting
    ExpectSeg(Read(4, 0), 5, 0, 9, 59, 3, "new one, sorted first");
    ExpectSeg(Read(4, 1), 10, 0, 11, 59, 2, "old one");
    Gesture(At(4, 40), At(4, 22)); // to the left, stops at the old one's end
    ExpectSeg(Read(4, 2), 12, 0, 20, 29, 3, "drawn left to a neighbour");
    grid.SelectSegment(4, 2);
    grid.DeleteSelSeg();
    Gesture(At(4, 40), At(4, 25)); // short of the neighbour: snapped to the cell under the mouse
    ExpectSeg(Read(4, 2), 12, 30, 20, 29, 3, "drawn left, short of the neighbour");

    // Eight segments fill a day; a ninth is refused.
    grid.ClearAll();
    for (int i = 0; i < 8; ++i)
        Gesture(At(6, i * 3), At(6, i * 3 + 1));
    EXPECT_EQ(grid.CountSegments(6), 8);
    Gesture(At(6, 40), At(6, 42));
    EXPECT_EQ(grid.CountSegments(6), 8);
}

TEST_F(ScheduleGrid, DraggedSegmentsKeepTheirWidthAndStopAtNeighbours) {
    SCHEDULE_SEGMENT block[7 * 8] = {};
    block[0] = Seg(2, 0, 3, 59, 1);   // cells 4..8
    block[1] = Seg(8, 0, 11, 59, 2);  // cells 16..24
    block[2] = Seg(15, 0, 15, 29, 1); // one cell: 30
    ASSERT_TRUE(grid.SetSchedule(block));

    // Move the middle one: grab its centre, go far left: it stops at 04:00 with its width.
    Press(At(0, 20));
    EXPECT_EQ(grid.DragModeNow(), CScheduleTableCtrl::DRAG_MOVE);
    MoveTo(At(0, 1));
    Release();
    ExpectSeg(Read(0, 1), 4, 0, 7, 59, 2, "moved left to the neighbour");
    Press(At(0, 12));
    MoveTo(At(0, 14, 9)); // two cells and 10 pixels: whole cells only
    Release();
    ExpectSeg(Read(0, 1), 5, 0, 8, 59, 2, "moved right by two cells");
    EXPECT_EQ(g_notes.back(), std::make_tuple(1, 0, 1));

    // Left edge dragged past the right end: one cell remains.
    Press(At(0, 10, 1));
    EXPECT_EQ(grid.DragModeNow(), CScheduleTableCtrl::DRAG_LEFT);
    MoveTo(At(0, 26));
    Release();
    ExpectSeg(Read(0, 1), 8, 30, 8, 59, 2, "left edge: never narrower than a cell");
    // The one-cell segment at 15:00 stretched right, then its right edge to the end of the day.
    Press(At(0, 30));
    EXPECT_EQ(grid.DragModeNow(), CScheduleTableCtrl::DRAG_ONE_CELL);
    MoveTo(At(0, 33));
    EXPECT_EQ(grid.DragModeNow(), CScheduleTableCtrl::DRAG_RIGHT);
    MoveTo(At(0, 47, 10));
    Release();
    ExpectSeg(Read(0, 2), 15, 0, 23, 59, 1, "right edge to midnight");
    // The right edge of the first one dragged into its neighbour stops at it.
    Press(At(0, 7, 9));
    EXPECT_EQ(grid.DragModeNow(), CScheduleTableCtrl::DRAG_RIGHT);
    MoveTo(At(0, 40));
    Release();
    ExpectSeg(Read(0, 0), 2, 0, 8, 29, 1, "right edge stops at the neighbour");
}

// Loading never changes the caller's block; the grid writes the agreed form, which loads back to the
// same cells and reads back unchanged.
TEST_F(ScheduleGrid, LoadsWithoutChangingTheInputAndRoundTrips) {
    struct Case {
        SCHEDULE_SEGMENT in;
        int leftCell, rightCell; // -1: the slot stays free
        SCHEDULE_SEGMENT out;
    } cases[] = {
        {Seg(8, 0, 8, 59, 1), 16, 18, Seg(8, 0, 8, 59, 1)},
        {Seg(0, 0, 23, 59, 2), 0, 48, Seg(0, 0, 23, 59, 2)},
        {Seg(8, 30, 10, 0, 1), 17, 20, Seg(8, 30, 9, 59, 1)},
        {Seg(8, 0, 10, 0, 3), 16, 20, Seg(8, 0, 9, 59, 3)},
        {Seg(7, 45, 9, 15, 4), 15, 18, Seg(7, 30, 8, 59, 4)},     // any type; minutes snap to half hours
        {Seg(15, 0, 15, 29, 2), 30, 31, Seg(15, 0, 15, 29, 2)},   // one cell
        {Seg(30, 0, 99, 99, -1), 46, 48, Seg(23, 0, 23, 59, -1)}, // out of range: clamped
        {Seg(23, 59, 23, 59, 1), -1, -1, Seg(0, 0, 0, 0, 0)},     // starts at midnight: free
        {Seg(8, 0, 10, 0, 0), -1, -1, Seg(0, 0, 0, 0, 0)},        // type 0: free
        {Seg(10, 0, 8, 0, 1), -1, -1, Seg(0, 0, 0, 0, 0)},        // end before start: free
        {Seg(9, 0, 9, 10, 1), -1, -1, Seg(0, 0, 0, 0, 0)},        // less than a cell: free
    };
    SCHEDULE_SEGMENT block[7 * 8] = {};
    for (size_t i = 0; i < std::size(cases); ++i)
        block[(i % 7) * 8 + i / 7] = cases[i].in;
    SCHEDULE_SEGMENT copy[7 * 8];
    std::memcpy(copy, block, sizeof block);
    EXPECT_FALSE(grid.SetSchedule(nullptr));
    ASSERT_TRUE(grid.SetSchedule(block));
    EXPECT_EQ(std::memcmp(copy, block, sizeof block), 0) << "SetSchedule changed its input";

    SCHEDULE_SEGMENT out[7 * 8];
    grid.GetSchedule(out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int day = int(i % 7), slot = int(i / 7);
        const CRect r = grid.SegmentRect(day, slot);
        if (cases[i].leftCell < 0) {
            EXPECT_EQ(r.Width(), 0) << i;
        } else {
            EXPECT_EQ(r.left, grid.CellRect(day, cases[i].leftCell).left) << i;
            EXPECT_EQ(r.right, grid.CellRect(day, cases[i].rightCell - 1).right) << i;
        }
        const SCHEDULE_SEGMENT& o = cases[i].out;
        ExpectSeg(out[day * 8 + slot], o.StartHour, o.StartMin, o.EndHour, o.EndMin, o.RecType,
                  ("case " + std::to_string(i)).c_str());
    }
    SCHEDULE_SEGMENT again[7 * 8];
    ASSERT_TRUE(grid.SetSchedule(out));
    grid.GetSchedule(again);
    EXPECT_EQ(std::memcmp(out, again, sizeof out), 0);
}

TEST_F(ScheduleGrid, SelectionDeletionAndLabels) {
    SCHEDULE_SEGMENT block[7 * 8] = {};
    block[2 * 8 + 0] = Seg(1, 0, 2, 0, 1);
    block[2 * 8 + 1] = Seg(5, 0, 6, 0, 2);
    ASSERT_TRUE(grid.SetSchedule(block));
    int day = -1, slot = -1;
    EXPECT_FALSE(grid.FindSelection(&day, &slot));
    EXPECT_FALSE(grid.FindSelection(nullptr, &slot));
    EXPECT_FALSE(grid.SelectSegment(2, 2)); // free
    EXPECT_FALSE(grid.SelectSegment(7, 0));
    ASSERT_TRUE(grid.SelectSegment(2, 1));
    ASSERT_TRUE(grid.FindSelection(&day, &slot));
    EXPECT_EQ(std::make_pair(day, slot), std::make_pair(2, 1));
    grid.DeleteSelSeg();
    EXPECT_EQ(grid.CountSegments(2), 1);
    EXPECT_FALSE(grid.FindSelection(&day, &slot));

    // A press selects; ClearAll keeps the mark, so a free slot can be reported.
    Press(At(2, 3));
    Release();
    ASSERT_TRUE(grid.FindSelection(&day, &slot));
    EXPECT_EQ(std::make_pair(day, slot), std::make_pair(2, 0));
    grid.ClearAll();
    EXPECT_TRUE(grid.FindSelection(&day, &slot));
    EXPECT_EQ(grid.CountSegments(2), 0);

    // A click on a day label notifies (0, day, 0).
    g_notes.clear();
    CPoint label = grid.CellRect(5, 0).CenterPoint();
    label.x = 20;
    grid.ClientToScreen(&label);
    Press(label);
    Release();
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], std::make_tuple(0, 5, 0));

    EXPECT_FALSE(grid.SetPaintMode(2));
    EXPECT_TRUE(grid.SetPaintMode(1));
    EXPECT_FALSE(grid.SetNotifyCallback(nullptr));
}

// The grid as a person sees it: the three paint types, a selected segment, an unknown type in the
// default colours, the title and the day labels.
TEST(ScheduleGridPaint, GoldenThreeTypes) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, 0, 600, 350, nullptr, nullptr));
    CStatic plain;
    ASSERT_TRUE(plain.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 594, 344), &parent, 5));
    CScheduleTableCtrl grid;
    grid.SubclassWindow(plain.Detach());
    grid.SetBkColor(RGB(192, 192, 192));
    SCHEDULE_SEGMENT block[7 * 8] = {};
    block[0 * 8] = Seg(0, 0, 23, 59, 1);
    block[1 * 8] = Seg(8, 0, 12, 29, 1);
    block[1 * 8 + 1] = Seg(13, 0, 17, 59, 2);
    block[2 * 8] = Seg(6, 30, 9, 59, 3);
    block[3 * 8] = Seg(20, 0, 23, 59, 2);
    block[4 * 8] = Seg(2, 0, 4, 59, 7);
    ASSERT_TRUE(grid.SetSchedule(block));
    grid.SelectSegment(3, 0);
    grid.UpdateWindow();
    Pump();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP shot = CreateCompatibleBitmap(screen, 594, 344);
    HGDIOBJ old = SelectObject(dc, shot);
    BitBlt(dc, 0, 0, 594, 344, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, old);
    DeleteDC(dc);
    ExpectGolden(shot, "schedule_grid");
    DeleteObject(shot);
    parent.DestroyWindow();
}

} // namespace
