// The screen area, the monitors and their layouts: selection with Ctrl and the rubber band, the
// alignment commands, moving the selection with Ctrl held, the cell grids and the active cell, the
// size limits of a monitor, and the gradient bitmap.
#include "wall_fixture.h"

#include "platform/gui/user.h"

namespace {

// Presses or releases Ctrl for the keyboard state that the windows ask.
struct CtrlHeld {
    // Pumping after the injected key lets the windows' key state catch up before the next call
    // asks for it.
    CtrlHeld() {
        gui::InjectKey(VK_CONTROL, true);
        Pump();
    }
    // Releases Ctrl at the end of the scope, so that later selections replace the old one instead
    // of adding to it.
    ~CtrlHeld() {
        gui::InjectKey(VK_CONTROL, false);
        Pump();
    }
};

TEST_F(WallTest, SelectionWithCtrlAndTheRubberBandEnableTheFittingAlignButtons) {
    Open();
    CTVScreen& screen = dlg.m_screen;
    CAlignCtrl& tool = screen.m_alignCtrl;
    screen.SelectMonitor(&Monitor(0));
    {
        // The inner scope bounds how long Ctrl is down: both selections inside it extend the first
        // one.
        CtrlHeld ctrl;
        screen.SelectMonitor(&Monitor(1));
        screen.SelectMonitor(&Monitor(2));
    }
    EXPECT_EQ(screen.m_selection.size(), 3u);
    // State 2 marks the focus, which is the monitor selected last; 1 marks the other selected ones
    // and 0 the rest.
    EXPECT_EQ(Monitor(2).GetSelectState(), 2);
    EXPECT_EQ(Monitor(0).GetSelectState(), 1);
    EXPECT_EQ(Monitor(1).GetSelectState(), 1);
    EXPECT_TRUE(tool.IsButtonEnabled(ID_ALIGN_SPREAD_ACROSS));
    EXPECT_TRUE(tool.IsButtonEnabled(ID_ALIGN_SPREAD_DOWN));
    // Without Ctrl the three are dropped for this one. A single monitor can still be centred, but
    // has nothing to be aligned with.
    screen.SelectMonitor(&Monitor(3));
    EXPECT_EQ(screen.m_selection.size(), 1u);
    EXPECT_EQ(Monitor(0).GetSelectState(), 0);
    EXPECT_TRUE(tool.IsButtonEnabled(ID_ALIGN_CENTER_VERT));
    EXPECT_FALSE(tool.IsButtonEnabled(ID_ALIGN_LEFT));

    // A band over the bare area from above monitor 0 into monitor 1.
    screen.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 10));
    screen.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 60));
    screen.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 60));
    EXPECT_EQ(screen.m_selection, (std::vector<CMonitor*>{&Monitor(0), &Monitor(1)}));
    EXPECT_EQ(screen.m_pFocus, &Monitor(0));
    EXPECT_EQ(Monitor(0).GetSelectState(), 2);
    EXPECT_EQ(Monitor(3).GetSelectState(), 0);
}

TEST_F(WallTest, AlignmentCommandsMoveTheSelectionAgainstTheFocus) {
    Open();
    CTVScreen& screen = dlg.m_screen;
    auto place = [&](int i, int l, int t, int w, int h) { Monitor(i).MoveWindow(l, t, w, h); };
    auto rect = [&](int i) { return screen.AreaRect(&Monitor(i)); };
    // Sizes and positions all differ, so that each command has a visible effect. Monitors 1 and 2
    // overlap at first, from 400 to 420.
    place(0, 0, 10, 100, 100);
    place(1, 300, 60, 120, 90);
    place(2, 400, 200, 100, 80);
    screen.SelectMonitor(&Monitor(1));
    {
        CtrlHeld ctrl;
        screen.SelectMonitor(&Monitor(2));
        screen.SelectMonitor(&Monitor(0)); // the focus
    }
    screen.OnAlignCommand(ID_ALIGN_SPREAD_ACROSS);
    // The three span 0 to 500 and are 100 + 120 + 100 = 320 wide together, which leaves 180 for
    // two gaps of 90. Monitor 1 thus starts at 190, and the outer two keep their places.
    EXPECT_EQ(rect(1).left, 100 + (500 - 320) / 2);
    EXPECT_EQ(rect(0).left, 0);
    // The focus, monitor 0, is the reference: its top of 10 is taken over, and heights stay as
    // they are.
    screen.OnAlignCommand(ID_ALIGN_TOP);
    EXPECT_EQ(rect(1).top, 10);
    EXPECT_EQ(rect(2).top, 10);
    EXPECT_EQ(rect(2).Height(), 80);
    screen.OnAlignCommand(ID_ALIGN_SAME_SIZE);
    EXPECT_EQ(rect(1).Size(), CSize(100, 100));
    EXPECT_EQ(rect(2).Size(), CSize(100, 100));
    screen.OnAlignCommand(ID_ALIGN_RIGHT);
    // With equal widths of 100 and a common right edge, all three now cover 0 to 100 across.
    EXPECT_EQ(rect(2).right, 100);
    // Centred horizontally as a group.
    CRect client;
    screen.GetClientRect(&client);
    screen.OnAlignCommand(ID_ALIGN_CENTER_HORZ);
    // The group is therefore 100 wide, and centring it puts each left edge at half of the
    // remaining client width.
    EXPECT_EQ(rect(0).left, (client.Width() - 100) / 2);
    // The tool's buttons reach the area as commands.
    screen.SendMessage(WM_COMMAND, ID_ALIGN_BOTTOM, 0);
    EXPECT_EQ(rect(1).bottom, rect(0).bottom);
}

TEST_F(WallTest, MovingAMonitorWithCtrlMovesTheOtherSelectedOnes) {
    Open();
    CTVScreen& screen = dlg.m_screen;
    screen.SelectMonitor(&Monitor(0));
    // Ctrl stays down until the test ends, so it is held for both the second selection and the
    // move.
    CtrlHeld ctrl;
    screen.SelectMonitor(&Monitor(1));
    const CRect before0 = screen.AreaRect(&Monitor(0)), before1 = screen.AreaRect(&Monitor(1)),
                before2 = screen.AreaRect(&Monitor(2));
    CRect proposed;
    Monitor(1).GetWindowRect(&proposed);
    // WM_MOVING carries the proposed window rectangle in screen coordinates. Its distance from the
    // present one, 15 right and 7 up, is what the other selected monitors have to follow.
    proposed.OffsetRect(15, -7);
    Monitor(1).SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(static_cast<RECT*>(&proposed)));
    EXPECT_EQ(screen.AreaRect(&Monitor(0)),
              CRect(before0.left + 15, before0.top - 7, before0.right + 15, before0.bottom - 7));
    EXPECT_EQ(screen.AreaRect(&Monitor(2)), before2) << "not selected";
    // The message only proposes a place; the system's move loop, absent here, would put the window
    // there.
    EXPECT_EQ(screen.AreaRect(&Monitor(1)), before1) << "the moved one moves itself";
}

TEST_F(WallTest, AClickOnACellMakesItActiveAndSelectsItsMonitor) {
    Open();
    dlg.m_screen.SelectMonitor(&Monitor(0));
    // Gives monitor 0 four cells, so that cell 2 is visible and can be clicked.
    SelectSplit(dlg, 1);
    CMatrixLayout& first = Monitor(0).m_layout;
    first.m_cells[2].SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(first.ActiveCell(), 2);
    // A click in cell 3 of monitor 1: monitor 0's layout loses its active cell.
    CLayoutWnd& cell = Monitor(1).m_layout.m_cells[0];
    cell.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(Monitor(1).m_layout.ActiveCell(), 0);
    // -1 means no active cell. At most one monitor keeps one, so a click elsewhere has to clear
    // the earlier choice.
    EXPECT_EQ(first.ActiveCell(), -1);
    EXPECT_EQ(dlg.m_screen.m_pFocus, &Monitor(1));
    EXPECT_EQ(dlg.m_strOutputName, "TV-OUT2");
}

TEST_F(WallTest, SplitModesPlaceTheCellsOfTheirGrids) {
    CRect rects[CMatrixLayout::kModes][TVWALL_MAX_CELLS];
    // Inner edges fall on the grid, 344 / 2 = 172 and 310 / 2 = 155, while the outer right and
    // bottom edges stop one pixel short, at 343 and 309.
    CMatrixLayout::ComputeAll(CRect(0, 0, 344, 310), rects);
    EXPECT_EQ(rects[1][0], CRect(0, 0, 172, 155));
    EXPECT_EQ(rects[1][1], CRect(172, 0, 343, 155));
    EXPECT_EQ(rects[1][2], CRect(0, 155, 172, 309));
    EXPECT_EQ(rects[1][3], CRect(172, 155, 343, 309));
    EXPECT_EQ(rects[0][0], CRect(0, 0, 343, 309));
    CMatrixLayout::ComputeAll(CRect(0, 0, 300, 300), rects);
    // Mode 3 works in thirds of 100, its large cell taking two each way; modes 4 to 6 work in
    // quarters of 75. The large cell of mode 5 takes three quarters, and cell 5 of mode 6 the
    // middle two.
    EXPECT_EQ(rects[3][0], CRect(0, 0, 200, 200));
    EXPECT_EQ(rects[5][0], CRect(0, 0, 225, 225));
    EXPECT_EQ(rects[6][5], CRect(75, 75, 225, 225));
    EXPECT_EQ(rects[4][15], CRect(225, 225, 299, 299));

    Open();
    CMatrixLayout& layout = Monitor(0).m_layout;
    dlg.m_screen.SelectMonitor(&Monitor(0));
    SelectSplit(dlg, 4);
    // Posted, not sent, so the click takes effect only in the Pump that follows.
    layout.PostMessage(WM_TVWALL_CELLCLICK, 12, 0);
    Pump();
    EXPECT_EQ(layout.ActiveCell(), 12);
    EXPECT_EQ(layout.SetSplitMode(1), 0);
    // Cell 12 does not exist in a four-cell split, so the active cell falls back to the first.
    EXPECT_EQ(layout.ActiveCell(), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bool(layout.m_cells[i].IsWindowVisible()), i < 4) << i;
    // A mode past the last grid is refused with -1 and leaves the current split in force.
    EXPECT_EQ(layout.SetSplitMode(7), -1);
    EXPECT_EQ(layout.GetSplitMode(), 1);
}

TEST_F(WallTest, AMonitorIsSizedBetween64And342) {
    Open();
    MINMAXINFO info{};
    Monitor(0).SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 64);
    EXPECT_EQ(info.ptMaxTrackSize.y, 342);
    CRect proposed(0, 0, 500, 400);
    // Edge code 8 is the bottom right corner. The handler corrects the rectangle in place, so 500
    // x 400 comes back as 342 x 342.
    Monitor(0).SendMessage(WM_SIZING, 8, reinterpret_cast<LPARAM>(static_cast<RECT*>(&proposed)));
    EXPECT_EQ(proposed.Size(), CSize(342, 342));
}

TEST(Gradient, RampsAndASolidFillForOneStep) {
    HDC dc = GetDC(nullptr);
    // Reads one pixel through a memory DC. The old bitmap is selected back first, since a bitmap
    // still selected into a DC cannot be deleted by the caller.
    auto pixel = [&](HBITMAP bitmap, int x, int y) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const COLORREF c = GetPixel(memory, x, y);
        SelectObject(memory, old);
        DeleteDC(memory);
        return c;
    };
    // With 256 steps over 256 columns each step is one pixel wide, so column x has the gray level
    // x.
    HBITMAP ramp = CreateGradientBMP(dc, RGB(0, 0, 0), RGB(255, 255, 255), 256, 4, 2, 256);
    ASSERT_NE(ramp, nullptr);
    for (int x : {0, 1, 100, 255})
        EXPECT_EQ(pixel(ramp, x, 1), RGB(x, x, x)) << x;
    DeleteObject(ramp);
    // Type 0 runs from the bottom line up.
    HBITMAP vertical = CreateGradientBMP(dc, RGB(0, 0, 0), RGB(0, 0, 200), 4, 100, 0, 2);
    EXPECT_EQ(pixel(vertical, 0, 99), RGB(0, 0, 0));
    EXPECT_EQ(pixel(vertical, 0, 0), RGB(0, 0, 200));
    DeleteObject(vertical);
    // Fewer than two steps cannot form a ramp. The start colour then fills the bitmap, as its far
    // corner shows.
    for (int steps : {1, 0, -3}) {
        HBITMAP solid = CreateGradientBMP(dc, RGB(10, 20, 30), RGB(255, 255, 255), 8, 8, 2, steps);
        ASSERT_NE(solid, nullptr) << steps;
        EXPECT_EQ(pixel(solid, 7, 7), RGB(10, 20, 30)) << steps;
        DeleteObject(solid);
    }
    // A width of zero yields no bitmap at all.
    EXPECT_EQ(CreateGradientBMP(dc, 0, 0, 0, 8, 0, 4), nullptr);
    ReleaseDC(nullptr, dc);
}

} // namespace
