// The TV-wall dialog on the headless desktop against the simulated card: the default monitors of a
// four-output card and the layout file written at once, cameras dropped on cells (the private drag
// format only) and routed to the card's regions, split changes, cell and camera deletion, and the
// screen lock.
#include "wall_fixture.h"

#include <fstream>

namespace {

// Opening alone must build the monitors and write the file, as nothing is saved by hand before
// Stored() reads it. A cell value of -1 stands for an empty cell.
TEST_F(WallTest, FourOutputsBringUpTheDefaultMonitorsAndWriteTheFile) {
    Open();
    ASSERT_EQ(dlg.m_screen.m_nMonitorCount, 4);
    // Each monitor is a 342 x 342 square: 424 - 82 across and 380 - 38 down. Columns lie 38 pixels
    // apart and rows 4, and the order is left to right, then down.
    const CRect expected[4] = {
        {82, 38, 424, 380}, {462, 38, 804, 380}, {82, 384, 424, 726}, {462, 384, 804, 726}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg.m_screen.AreaRect(&Monitor(i)), expected[i]) << i;
        EXPECT_EQ(Monitor(i).GetSplitMode(), 0);
        // Captions count from 1 while the monitors count from 0, so monitor 0 is TV-OUT1. The
        // stored display channel is shifted by one in the same way.
        EXPECT_EQ(Monitor(i).m_strCaption, CString("TV-OUT") + char('1' + i));
    }
    const TVWALL_LAYOUT stored = Stored();
    EXPECT_EQ(stored.nOutputCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stored.nDisplayChannel[i], i + 1);
        EXPECT_EQ(stored.nVideoStandard[i], 0);
        EXPECT_EQ(RECT(stored.rcMonitor[i]).left, expected[i].left);
        for (LONG camera : stored.nCamera[i])
            EXPECT_EQ(camera, -1);
    }
    // The first monitor holds the focus without a click, so the output name is filled in and the
    // split list is usable from the start.
    EXPECT_EQ(dlg.m_strOutputName, "TV-OUT1");
    EXPECT_EQ(dlg.m_screen.m_pFocus, &Monitor(0));
    EXPECT_TRUE(dlg.m_comboSplit.IsWindowEnabled());
}

// A stored layout for another number of outputs is kept as a backup and replaced; a card that
// reports no outputs leaves the stored layout alone and shows no monitor.
TEST_F(WallTest, OutputCountChangesKeepABackupAndNoOutputsRewriteNothing) {
    TVWALL_LAYOUT eight;
    eight.nOutputCount = 8;
    eight.nCamera[0][0] = 3;
    ASSERT_TRUE(TVWallWriteConfig(eight));
    // Replaces the four outputs that SetUp configured with none. This has to come before Open(),
    // because the dialog builds its monitors while it is being created.
    vantsdk::Configure({{7}, 0, 8, 0});
    Open();
    EXPECT_EQ(dlg.m_screen.m_nMonitorCount, 0);
    EXPECT_FALSE(dlg.m_comboSplit.IsWindowEnabled());
    EXPECT_EQ(Stored().nOutputCount, 8) << "a card without outputs rewrites nothing";
    EXPECT_EQ(Stored().nCamera[0][0], 3);
    // The same dialog object is opened twice, so its first window has to go before Create can make
    // another.
    dlg.DestroyWindow();

    vantsdk::Configure({{7}, 4, 8, 0});
    Open();
    EXPECT_EQ(dlg.m_screen.m_nMonitorCount, 4);
    EXPECT_EQ(Stored().nOutputCount, 4);
    // The camera 3 written above is gone from the file in force: the eight-output layout is
    // replaced as a whole, not trimmed to four outputs.
    EXPECT_EQ(Stored().nCamera[0][0], -1);
    EXPECT_TRUE(std::filesystem::exists(LayoutPath() + ".bak"));
}

TEST_F(WallTest, ADroppedCameraIsRoutedStoredAndShownOnTheCard) {
    Open();
    CLayoutWnd& cell = Monitor(1).m_layout.m_cells[0];
    // The effect is the cell's direct answer to the drop. DropBlock pumps messages before it
    // returns, so the monitor, the file and the card can be checked at once.
    EXPECT_EQ(DropCamera(cell, 2), DROPEFFECT_COPY);
    EXPECT_EQ(Monitor(1).m_nCamera[0], 2);
    EXPECT_EQ(cell.m_strText, "Cam2");
    EXPECT_EQ(Stored().nCamera[1][0], 2);
    // Applied: output 2's region 0 shows a decode channel, fed from the camera's stream.
    const auto regions = vantsdk::DisplayRegions(1);
    // Split mode 0 has a single cell, hence one region. The assertion stops the test here because
    // the next line indexes the list.
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.kind, vantsdk::RegionSource::Decoder);

    // The same camera again changes nothing; another camera replaces it.
    EXPECT_EQ(DropCamera(cell, 2), DROPEFFECT_COPY);
    EXPECT_EQ(Stored().nCamera[1][0], 2);
    EXPECT_EQ(DropCamera(cell, 4), DROPEFFECT_COPY);
    EXPECT_EQ(Monitor(1).m_nCamera[0], 4);
    EXPECT_EQ(Stored().nCamera[1][0], 4);
    EXPECT_EQ(cell.m_strText, "Cam4");
}

TEST_F(WallTest, OnlyCamerasOfThePrivateFormatAreTaken) {
    Open();
    CLayoutWnd& cell = Monitor(0).m_layout.m_cells[0];
    // Builds a movable global block holding the text and its terminating zero, the form in which a
    // data source carries CF_TEXT. The block is unlocked before it is handed over.
    auto text = [](const char* s) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
        std::memcpy(GlobalLock(block), s, std::strlen(s) + 1);
        GlobalUnlock(block);
        return block;
    };
    // Text from any program, even a camera's value, and an item naming device slot 200.
    EXPECT_EQ(DropBlock(cell, CF_TEXT, text("268435970")), DROPEFFECT_NONE);
    CameraDragItem outside;
    outside.kind = CAMERA_ITEM_CAMERA;
    outside.device = 200;
    EXPECT_EQ(DropBlock(cell, CameraDragFormat(), MakeCameraDragBlock(outside)), DROPEFFECT_NONE);
    CameraDragItem group;
    group.kind = CAMERA_ITEM_GROUP;
    // Device 1 is a slot in use, so the item is turned down for its kind and not for its number.
    group.device = 1;
    EXPECT_EQ(DropBlock(cell, CameraDragFormat(), MakeCameraDragBlock(group)), DROPEFFECT_NONE);
    // A value past the tables sent straight to the monitor indexes nothing either.
    Monitor(0).SendMessage(WM_TVWALL_CELLDROP, 0, LPARAM(MakeItemData(0, 0, 0, 16) | (200u << 8)));
    Pump();
    EXPECT_EQ(Monitor(0).m_nCamera[0], -1);
    EXPECT_TRUE(cell.m_strText.IsEmpty());
    EXPECT_EQ(Stored().nCamera[0][0], -1);
}

TEST_F(WallTest, ACameraBoundToAnotherOutputIsRefused) {
    // Set after SetUp, which resets the card state, and before the drop. Monitor 0 is not the
    // output that camera 3 is bound to.
    TVWallCards().m_nCameraTVOutput[3] = 2;
    Open();
    // The effect is still a copy, since the item is a proper camera. The refusal shows only in the
    // message and in the cell that stays empty.
    EXPECT_EQ(DropCamera(Monitor(0).m_layout.m_cells[0], 3), DROPEFFECT_COPY);
    CString expected;
    expected.Format(TVWallLoadStr(IDS_TVWALL_BOUND_TO), 3);
    // Comparing the whole list also proves that the operator is told exactly once.
    EXPECT_EQ(messages, std::vector<std::string>{std::string(expected)});
    EXPECT_EQ(Monitor(0).m_nCamera[0], -1);
    EXPECT_EQ(Stored().nCamera[0][0], -1);
}

TEST_F(WallTest, SplitChangesStoreTheModeAndEmptyHiddenCells) {
    Open();
    dlg.m_screen.SelectMonitor(&Monitor(2));
    // The split list acts on the focused monitor, so monitor 2 is selected first. Mode 4 is the 4
    // x 4 grid, which gives the 16 regions checked below.
    SelectSplit(dlg, 4);
    EXPECT_EQ(Monitor(2).GetSplitMode(), 4);
    EXPECT_EQ(Stored().nSplitMode[2], 4);
    // No camera on the output: only its regions are set.
    EXPECT_EQ(vantsdk::DisplayRegions(2).size(), 16u);
    // One camera goes to a cell that the later 2 x 2 split hides (9) and one to a cell that it
    // keeps (2).
    DropCamera(Monitor(2).m_layout.m_cells[9], 1);
    DropCamera(Monitor(2).m_layout.m_cells[2], 5);
    EXPECT_EQ(Stored().nCamera[2][9], 1);
    dlg.m_screen.SelectMonitor(&Monitor(2));
    // From 16 cells to 4, only indexes 0 to 3 remain. Camera 5 in cell 2 survives, while camera 1
    // in cell 9 must vanish from the monitor, its text and the file, or it would linger unseen.
    SelectSplit(dlg, 1);
    EXPECT_EQ(Monitor(2).GetSplitMode(), 1);
    const TVWALL_LAYOUT stored = Stored();
    EXPECT_EQ(stored.nSplitMode[2], 1);
    EXPECT_EQ(stored.nCamera[2][2], 5);
    EXPECT_EQ(stored.nCamera[2][9], -1);
    EXPECT_EQ(Monitor(2).m_nCamera[9], -1);
    EXPECT_TRUE(Monitor(2).GetCellText(9).IsEmpty());
    EXPECT_FALSE(Monitor(2).m_layout.m_cells[9].IsWindowVisible());
    EXPECT_EQ(vantsdk::DisplayRegions(2).size(), 4u);
    // The standard of the focused output.
    dlg.m_comboStandard.SetCurSel(1);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TVWALL_STANDARD, CBN_SELCHANGE),
                    LPARAM(dlg.m_comboStandard.m_hWnd));
    Pump();
    EXPECT_EQ(Stored().nVideoStandard[2], 1);
}

TEST_F(WallTest, TheCellDeleteButtonEmptiesTheCellInTheFile) {
    Open();
    CLayoutWnd& cell = Monitor(0).m_layout.m_cells[0];
    DropCamera(cell, 1);
    // Carries out any pending paint before the visibility of the delete button is read.
    cell.UpdateWindow();
    EXPECT_TRUE(cell.m_btnDelete.IsWindowVisible());
    // Sent to the cell, the button's parent, in the form in which a real click arrives.
    cell.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TVWALL_CELL_DELETE, BN_CLICKED),
                     LPARAM(cell.m_btnDelete.m_hWnd));
    Pump();
    EXPECT_TRUE(cell.m_strText.IsEmpty());
    EXPECT_FALSE(cell.m_btnDelete.IsWindowVisible());
    EXPECT_EQ(Monitor(0).m_nCamera[0], -1);
    EXPECT_EQ(Stored().nCamera[0][0], -1);
    // The region itself remains, as the split is unchanged; only its source is taken away.
    EXPECT_EQ(vantsdk::DisplayRegions(0)[0].source.kind, vantsdk::RegionSource::None);
}

TEST_F(WallTest, ADeletedCameraLeavesTheTreeAndEveryCell) {
    Open();
    // Camera 3 is put on two outputs and camera 2 on a third, to show that each cell with the
    // deleted camera is emptied and the other is left alone.
    DropCamera(Monitor(0).m_layout.m_cells[0], 3);
    DropCamera(Monitor(3).m_layout.m_cells[0], 3);
    DropCamera(Monitor(1).m_layout.m_cells[0], 2);
    // Counts the tree's entries for a device by walking the groups below the root and the items
    // below each group. The device number is in bits 8 to 15 of the item data.
    auto count = [&](LONG device) {
        int n = 0;
        for (HTREEITEM g = dlg.m_tree.GetChildItem(dlg.m_tree.GetRootItem()); g;
             g = dlg.m_tree.GetNextSiblingItem(g))
            for (HTREEITEM i = dlg.m_tree.GetChildItem(g); i; i = dlg.m_tree.GetNextSiblingItem(i))
                n += ((dlg.m_tree.GetItemData(i) >> 8) & 0xFF) == DWORD(device);
        return n;
    };
    // One entry beforehand makes the later count of zero meaningful.
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(dlg.SendMessage(WM_TVWALL_CAMERA_DELETED, 3, 0), 0);
    Pump();
    EXPECT_EQ(count(3), 0);
    const TVWALL_LAYOUT stored = Stored();
    EXPECT_EQ(stored.nCamera[0][0], -1);
    EXPECT_EQ(stored.nCamera[3][0], -1);
    EXPECT_EQ(stored.nCamera[1][0], 2);
    EXPECT_TRUE(Monitor(3).GetCellText(0).IsEmpty());
    // A device number outside the table is answered with -1 instead of 0.
    EXPECT_EQ(dlg.SendMessage(WM_TVWALL_CAMERA_DELETED, WPARAM(-1), 0), -1);
    // A camera added later joins the network group.
    EXPECT_EQ(dlg.SendMessage(WM_TVWALL_CAMERA_ADDED, 3, 0), 0);
    EXPECT_EQ(count(3), 1);
}

TEST_F(WallTest, TheScreenLockSwallowsInput) {
    Open();
    CRect frame;
    Monitor(1).GetWindowRect(&frame);
    // Non-client mouse messages carry screen coordinates, so the point comes from the window
    // rectangle, one pixel inside its corner.
    MSG click{Monitor(1).m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(frame.left + 1, frame.top + 1)};
    MSG key{dlg.m_hWnd, WM_KEYDOWN, 'A', 0};
    MSG move{dlg.m_hWnd, WM_MOUSEMOVE, 0, 0};
    UiApp().m_bSysLock = TRUE;
    for (UINT m : {WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                   WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_SYSKEYDOWN}) {
        // Only the message number changes from pass to pass. TRUE means that the message is
        // consumed and never dispatched to its window.
        click.message = m;
        EXPECT_TRUE(dlg.PreTranslateMessage(&click)) << m;
    }
    EXPECT_TRUE(dlg.PreTranslateMessage(&key));
    // Plain mouse movement is let through even while the screen is locked.
    EXPECT_FALSE(dlg.PreTranslateMessage(&move));
    UiApp().m_bSysLock = FALSE;
    click.message = WM_LBUTTONDOWN;
    EXPECT_FALSE(dlg.PreTranslateMessage(&click));
    // The lock is off by now, so Enter is consumed for another reason: a dialog would otherwise
    // take it as its default button.
    key.wParam = VK_RETURN;
    EXPECT_TRUE(dlg.PreTranslateMessage(&key)) << "Enter never closes the dialog";
    dlg.m_comboSplit.ShowDropDown(TRUE);
    ASSERT_TRUE(dlg.m_comboSplit.GetDroppedState());
    // Enter now goes to the split list, which is open. Consuming it as above without closing the
    // list would leave the user stuck in it.
    key.hwnd = dlg.m_comboSplit.m_hWnd;
    dlg.PreTranslateMessage(&key);
    EXPECT_FALSE(dlg.m_comboSplit.GetDroppedState()) << "the open list takes Enter and closes";
}

// A failed write reaches the operator.
TEST_F(WallTest, AFailedSaveIsReported) {
    Open();
    // A directory of that name makes opening the temporary file fail. It is created after Open(),
    // whose own first save has to succeed, and RemoveLayoutFiles clears it away afterwards.
    std::filesystem::create_directories(LayoutPath() + ".tmp"); // the temporary file cannot be written
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TVWALL_SAVE, BN_CLICKED), 0);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(TVWallLoadStr(IDS_TVWALL_SAVE_FAILED))});
    EXPECT_EQ(Stored().nOutputCount, 4) << "the file in force stays";
}

} // namespace
