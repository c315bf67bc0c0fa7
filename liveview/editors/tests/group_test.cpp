// The preview group editor: cameras dropped on cells in the private drag format only, a camera in
// one visible cell at a time, layouts that hide cells, the OK checks, and the group stored, saved to
// the database (read back) and announced to the live page — or kept as it was when the save fails.
#include "tests/support/temp_db.h"
#include "tests/support/script_wnd.h"
#include "tests/support/scroll_frame.h"
#include "liveview/editors/group_editor.h"
#include "fixture.h"

namespace {

class GroupEditorTest : public EditorsTest {
protected:
    CDlgGroupSet dlg;
    void Open() {
        ASSERT_TRUE(dlg.Create(IDD_GROUPSET, &host));
        dlg.ShowWindow(SW_SHOW);
        Pump();
    }
    // Drops data on a cell as the drop target hands it over; the effect.
    static LRESULT DropOn(CdlgGroupPane& cell, COleDataSource& source) {
        COleDataObject data;
        data.Attach(&source);
        COleDropInfo info(&data, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(5, 5));
        return cell.SendMessage(WM_OLE_DROPEX, reinterpret_cast<WPARAM>(&info), 0);
    }
    static LRESULT DropValue(CdlgGroupPane& cell, DWORD value) {
        CameraDragItem item;
        EXPECT_TRUE(CameraDragFromValue(value, &item));
        COleDataSource source;
        source.CacheGlobalData(CameraDragFormat(), MakeCameraDragBlock(item));
        return DropOn(cell, source);
    }
    std::vector<LONG> Cells(int count) {
        std::vector<LONG> out;
        for (int i = 0; i < count; ++i)
            out.push_back(dlg.m_Panes[i].m_nDevice);
        return out;
    }
};

TEST_F(GroupEditorTest, CamerasDroppedFromTheTreeMoveBetweenCells) {
    theApp.m_Dev[6].IsDisabled = 1;
    Open();
    // The tree: the root and the cameras of the slots in use and not disabled, each carrying its value.
    HTREEITEM root = dlg.m_tree.GetRootItem();
    EXPECT_EQ(ItemKind(static_cast<DWORD>(dlg.m_tree.GetItemData(root))), CAMERA_ITEM_EDITOR_ROOT);
    std::vector<DWORD> values;
    for (HTREEITEM i = dlg.m_tree.GetChildItem(root); i; i = dlg.m_tree.GetNextSiblingItem(i))
        values.push_back(static_cast<DWORD>(dlg.m_tree.GetItemData(i)));
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[6], MakeItemData(0, 7, 0, CAMERA_ITEM_CAMERA));

    EXPECT_EQ(dlg.m_nCellCount, 4);
    EXPECT_EQ(DropValue(dlg.m_Panes[0], values[2]), DROPEFFECT_COPY);
    EXPECT_EQ(DropValue(dlg.m_Panes[3], values[4]), DROPEFFECT_COPY);
    EXPECT_EQ(Cells(4), (std::vector<LONG>{2, -1, -1, 4}));
    EXPECT_TRUE(dlg.m_Panes[0].m_btnDelete.IsWindowVisible());
    // The same camera dropped on another cell moves there.
    DropValue(dlg.m_Panes[1], values[2]);
    EXPECT_EQ(Cells(4), (std::vector<LONG>{-1, 2, -1, 4}));
    EXPECT_FALSE(dlg.m_Panes[0].m_btnDelete.IsWindowVisible());

    // Anything but a camera in the private format is left alone: text, a group item, a bad block.
    COleDataSource text;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::strcpy(static_cast<char*>(GlobalLock(block)), "268436480"); // camera 4 as decimal text
    GlobalUnlock(block);
    text.CacheGlobalData(CF_TEXT, block);
    EXPECT_EQ(DropOn(dlg.m_Panes[2], text), DROPEFFECT_NONE);
    EXPECT_EQ(DropValue(dlg.m_Panes[2], MakeItemData(0, 3, 0, CAMERA_ITEM_GROUP)), DROPEFFECT_NONE);
    CameraDragItem bad;
    bad.kind = CAMERA_ITEM_CAMERA;
    bad.device = 200;
    COleDataSource outside;
    outside.CacheGlobalData(CameraDragFormat(), MakeCameraDragBlock(bad));
    EXPECT_EQ(DropOn(dlg.m_Panes[2], outside), DROPEFFECT_NONE);
    EXPECT_EQ(Cells(4), (std::vector<LONG>{-1, 2, -1, 4}));

    // The delete button empties the cell.
    dlg.m_Panes[3].SendMessage(WM_COMMAND, IDC_GROUPPANE_DELETE);
    EXPECT_EQ(dlg.m_Panes[3].m_nDevice, -1);
    dlg.DestroyWindow();
}

// The whole gesture with the mouse: a row pressed in the tree, dragged and released over a cell.
TEST_F(GroupEditorTest, ARowDraggedWithTheMouseLandsInTheCellUnderIt) {
    Open();
    HTREEITEM row = dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetChildItem(dlg.m_tree.GetRootItem()));
    ASSERT_NE(row, nullptr); // camera 1
    CRect text, cell;
    ASSERT_TRUE(dlg.m_tree.GetItemRect(row, &text, TRUE));
    dlg.m_tree.ClientToScreen(&text);
    dlg.m_Panes[2].GetWindowRect(&cell);
    const CPoint from = text.CenterPoint(), to = cell.CenterPoint();
    CScriptWnd driver;
    ASSERT_TRUE(driver.CreateHidden());
    driver.script = {[&] {
                         gui::InjectMouseMove(from.x, from.y);
                         gui::InjectMouseButton(gui::MouseButton::Left, true);
                     },
                     [&] { gui::InjectMouseMove(from.x + 12, from.y + 12); },
                     [&] { gui::InjectMouseMove(to.x, to.y); },
                     [&] { gui::InjectMouseMove(to.x + 3, to.y + 3); },
                     [] { gui::InjectMouseButton(gui::MouseButton::Left, false); }};
    EXPECT_TRUE(driver.RunScript());
    EXPECT_EQ(Cells(4), (std::vector<LONG>{-1, -1, 1, -1}));
    EXPECT_EQ(dlg.m_Panes[2].m_nChannel, 0);
    driver.DestroyWindow();
    dlg.DestroyWindow();
}

// Forty cameras are more than the tree shows: it scrolls with the program's skinned bar.
TEST_F(GroupEditorTest, TheCameraTreeScrollsWithTheSkinnedBar) {
    for (int d = 8; d < 40; ++d) {
        theApp.m_Dev[d].IsUsed = 1;
        std::snprintf(theApp.m_Dev[d].Camera.CameraName, sizeof theApp.m_Dev[d].Camera.CameraName, "Cam%d",
                      d);
    }
    Open();
    CSkinScrollWnd* frame = SkinScrollFrameOf(dlg.m_tree.m_hWnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(tavo::test::ScrollsWithSkinnedBar(*frame));
    gui::SaveDesktopPng((::testing::TempDir() + "group_editor_tree.png").c_str());
    dlg.DestroyWindow();
}

TEST_F(GroupEditorTest, OkChecksTheNameAndTheDwellTime) {
    Open();
    const struct {
        const char* name;
        const char* dwell;
        UINT message; // 0: accepted
    } cases[] = {
        {"Hall", "4", IDS_GROUP_BAD_DWELL},
        {"Hall", "901", IDS_GROUP_BAD_DWELL},
        {"Hall", "5", 0},
        {"Hall", "900", 0},
        {"", "10", IDS_GROUP_NO_NAME},
        {"   ", "10", IDS_GROUP_NO_NAME},
        {"a'b", "10", IDS_GROUP_BAD_NAME},
        {"50%", "4", IDS_GROUP_BAD_NAME},
    };
    for (const auto& c : cases) {
        services.messages.clear();
        dlg.SetDlgItemText(IDC_GROUP_NAME, c.name);
        dlg.SetDlgItemText(IDC_GROUP_DWELL, c.dwell);
        const BOOL ok = dlg.CheckInput();
        EXPECT_EQ(ok, c.message == 0) << c.name << " " << c.dwell;
        EXPECT_EQ(services.messages, c.message ? std::vector<UINT>{c.message} : std::vector<UINT>{})
            << c.name << " " << c.dwell;
    }
    dlg.SetDlgItemText(IDC_GROUP_NAME, "  Gate  ");
    dlg.SetDlgItemText(IDC_GROUP_DWELL, "10");
    EXPECT_TRUE(dlg.CheckInput());
    EXPECT_STREQ(dlg.m_strName, "Gate") << "trimmed";
    dlg.DestroyWindow();
}

// Another group's name is refused; the group edited keeps its own.
TEST_F(GroupEditorTest, OkRefusesTheNameOfAnotherGroup) {
    theApp.m_PrwGroup[1].Used = 1;
    std::strcpy(theApp.m_PrwGroup[1].GroupName, "Hall");
    Open();
    for (auto [self, message] : {std::pair{-1, UINT(IDS_GROUP_SAME_NAME)},
                                 std::pair{0, UINT(IDS_GROUP_SAME_NAME)}, std::pair{1, 0u}}) {
        services.messages.clear();
        dlg.m_nGroup = self;
        dlg.SetDlgItemText(IDC_GROUP_NAME, "Hall");
        dlg.SetDlgItemText(IDC_GROUP_DWELL, "10");
        EXPECT_EQ(dlg.CheckInput(), message == 0) << self;
        EXPECT_EQ(services.messages, message ? std::vector<UINT>{message} : std::vector<UINT>{}) << self;
    }
    dlg.SetDlgItemText(IDC_GROUP_NAME, "Gate");
    dlg.m_nGroup = -1;
    EXPECT_TRUE(dlg.CheckInput());
    dlg.DestroyWindow();
}

TEST_F(GroupEditorTest, AGroupBuiltByDropsIsSavedAndReadBack) {
    LiveApp().m_hPage = host.m_hWnd;
    LoadGroupEdit(&dlg, 0, TRUE, 2);
    EXPECT_STREQ(dlg.m_strName, "\xB7\xD6\xD7\xE9"
                                "3")
        << "the default name counts the rows";
    Open();
    dlg.SendMessage(WM_COMMAND, IDC_GROUP_LAYOUT16);
    EXPECT_EQ(dlg.m_nCellCount, 16);
    DropValue(dlg.m_Panes[0], MakeItemData(0, 1, 0, CAMERA_ITEM_CAMERA));
    DropValue(dlg.m_Panes[3], MakeItemData(0, 5, 0, CAMERA_ITEM_CAMERA));
    DropValue(dlg.m_Panes[9], MakeItemData(0, 7, 0, CAMERA_ITEM_CAMERA));
    // Back to four cells: cell 9 is hidden but keeps its camera, which the group drops.
    dlg.SendMessage(WM_COMMAND, IDC_GROUP_LAYOUT1 + 1);
    EXPECT_EQ(dlg.m_nCellCount, 4);
    EXPECT_FALSE(dlg.m_Panes[9].IsWindowVisible());
    EXPECT_EQ(dlg.m_Panes[9].m_nDevice, 7);
    dlg.SetDlgItemText(IDC_GROUP_DWELL, "30");
    ASSERT_TRUE(dlg.CheckInput());
    dlg.DestroyWindow();
    ASSERT_TRUE(StoreGroupEdit(dlg, 0, TRUE));
    EXPECT_TRUE(services.messages.empty());

    CPrwGroup stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRPrevGroupInfo(0, stored), 0);
    EXPECT_EQ(stored.Layout, 1);
    EXPECT_EQ(stored.StopTime, 30);
    EXPECT_EQ(stored.WndCount, 4);
    EXPECT_STREQ(stored.GroupName, dlg.m_strName);
    EXPECT_EQ(std::vector<LONG>(stored.Wnd, stored.Wnd + 10),
              (std::vector<LONG>{1, -1, -1, 5, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(theApp.m_PrwGroup[0].Used, 1);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, host.m_hWnd, WM_PAGE_GROUPCHANGED, WM_PAGE_GROUPCHANGED, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);

    // Changing it: the editor starts from the stored group.
    CDlgGroupSet change;
    LoadGroupEdit(&change, 0, FALSE, 0);
    EXPECT_EQ(change.m_nStopTime, 30);
    EXPECT_EQ(change.m_Panes[3].m_nDevice, 5);
    EXPECT_EQ(change.m_Panes[3].m_nChannel, 0);
    LiveApp().m_hPage = nullptr;
}

TEST_F(GroupEditorTest, ARefusedSaveKeepsTheGroupAsItWas) {
    theApp.m_PrwGroup[2].Used = 1;
    std::strcpy(theApp.m_PrwGroup[2].GroupName, "Old");
    LoadGroupEdit(&dlg, 2, FALSE, 0);
    dlg.m_strName = "New";
    dlg.m_nCellCount = 4;
    {
        tavo::test::RefusedWrites refused({"PrevGroup"});
        ASSERT_TRUE(refused.Active());
        EXPECT_FALSE(StoreGroupEdit(dlg, 2, FALSE));
        EXPECT_STREQ(theApp.m_PrwGroup[2].GroupName, "Old");
        EXPECT_EQ(services.messages, std::vector<UINT>{IDS_EDITOR_SAVE_FAILED});
        EXPECT_TRUE(services.Of("log").empty());
    }
    EXPECT_TRUE(StoreGroupEdit(dlg, 2, FALSE));
    EXPECT_STREQ(theApp.m_PrwGroup[2].GroupName, "New");
    ASSERT_EQ(services.Of("log").size(), 1u);
    EXPECT_EQ(services.Of("log")[0].kind, LOG_MINOR_GROUP_CHANGED);
    EXPECT_EQ(GroupLayoutOfButton(1533), 3);
    EXPECT_EQ(GroupLayoutOfButton(1537), 4);
    EXPECT_EQ(GroupLayoutOfButton(1538), -1);
}

} // namespace
