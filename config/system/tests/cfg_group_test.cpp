/*
 * Checks the page that lists preview groups, both through its layout rule and through a live page
 * on the dialog fixture. Two static hooks stand in for the rest of the program: one runs the group
 * editor, the other tells the live view about a change. Each test starts with groups 0, 2 and 5 in
 * memory and in the database, so a row number differs from its group number. The tests press the
 * page's handlers directly, then compare the list, the slots, the table, the log queue and the
 * messages sent.
 */
#include "config/system/admin_rules.h"
#include "config/system/cfg_center.h"
#include "config/system/cfg_group.h"
#include "config/system/dialog_kit.h"
#include "dialog_fixture.h"

#include "db/database.h"

#include <cstring>

namespace {

TEST(AdminRules, GroupLayoutsShowTheirPaneCounts) {
    // Each pair is a layout number and the panes it shows. The last pair covers the value a
    // deleted slot holds, -1, which still counts as one pane rather than none.
    const int panes[][2] = {{0, 1}, {1, 4}, {2, 9}, {3, 6},  {4, 16},
                            {5, 1}, {6, 1}, {7, 8}, {8, 13}, {-1, 1}};
    for (const auto& p : panes)
        EXPECT_EQ(CfgGroupPaneCount(p[0]), p[1]) << p[0];
}

// What the fake editor does: -1 cancels, else the lowest free slot gets a group with two cameras.
int g_editorAnswer = 0;
int g_editorRuns = 0;
// Message and group of each call to the live view hook, in the order the page made them.
std::vector<std::pair<UINT, int>> g_told;

// Plays both roles of the editor. An add arrives with a negative group and takes the first free
// slot; a modify arrives with its own group and skips that search. The name comes from the row
// count, so an add with three rows gives "Group4" and a modify with four rows gives "Group5".
int FakeEditor(CWnd*, int group, int rows) {
    ++g_editorRuns;
    // Leaves before any slot is touched, so a cancelled run changes neither memory nor the table.
    if (g_editorAnswer < 0)
        return -1;
    if (group < 0)
        for (int g = 0; g < MAX_PREVIEW_GROUPS && group < 0; ++g)
            if (!theApp.m_PrwGroup[g].Used)
                group = g;
    CPrwGroup& slot = theApp.m_PrwGroup[group].Record();
    slot.Used = 1;
    slot.GroupID = group;
    std::snprintf(slot.GroupName, sizeof slot.GroupName, "Group%d", rows + 1);
    slot.Layout = 2;
    slot.StopTime = 20;
    slot.WndCount = 2;
    slot.Wnd[0] = 3;
    slot.HasCameras = 1;
    (void)g_NvrDatabase.SetNVRPrevGroup(group, slot); // -1 for a new row, as for a failure: the page reads it
    return group;
}

class GroupPageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        CompleteLogin(0, 0, "admin");
        ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.Alloc(64));
        // The slots belong to the global theApp, so whatever an earlier test left there must go
        // before the three groups are stored.
        for (PrwGroupSlot& s : theApp.m_PrwGroup)
            s.Record() = CPrwGroup();
        for (int g : {0, 2, 5}) {
            CPrwGroup& slot = theApp.m_PrwGroup[g].Record();
            slot.Used = 1;
            slot.GroupID = g;
            std::snprintf(slot.GroupName, sizeof slot.GroupName, "Stored%d", g);
            slot.Layout = g == 5 ? 6 : 1;
            (void)g_NvrDatabase.SetNVRPrevGroup(g, slot); // -1 for a new row, as the table writes it
        }
        g_editorAnswer = 0;
        g_editorRuns = 0;
        g_told.clear();
        CDlgCfgOther::s_pfnRunEditor = &FakeEditor;
        CDlgCfgOther::s_pfnTellLiveView = [](UINT message, int group, BOOL) {
            g_told.emplace_back(message, group);
        };
        ASSERT_TRUE(page.Create(&owner));
        // Empties the queue, so a test sees just the records its own actions cause.
        Logs();
    }
    void TearDown() override {
        page.DestroyWindow();
        CDlgCfgOther::s_pfnRunEditor = nullptr;
        CDlgCfgOther::s_pfnTellLiveView = nullptr;
        for (PrwGroupSlot& s : theApp.m_PrwGroup)
            s.Record() = CPrwGroup();
        DialogFixture::TearDown();
    }
    // Takes the records out of the queue; a second call returns only what was logged since the
    // first.
    std::vector<LONG> Logs() {
        std::vector<LONG> subs;
        SysLogRecord r;
        while (theApp.m_sys.m_SysLogQueue.Pop(r))
            subs.push_back(r.SubLogType);
        return subs;
    }
    std::string Cell(int row, int column) { return std::string(page.m_list.GetItemText(row, column)); }
    void SelectRows(std::vector<int> rows) {
        for (int r : rows)
            page.m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
    CDlgCfgOther page;
};

TEST_F(GroupPageTest, ListsGroupsAndLogsEveryAddAndModifyStoredOrCancelled) {
    ASSERT_EQ(page.m_list.GetItemCount(), 3);
    EXPECT_EQ(Cell(2, 1), "Stored5");
    CString one;
    one.Format(SystemText(1333), 1);
    EXPECT_EQ(Cell(2, 2), std::string(one)); // layout 6 shows one pane
    EXPECT_FALSE(page.GetDlgItem(CDlgCfgOther::IDC_MODIFY)->IsWindowEnabled());

    g_editorAnswer = -1;
    page.OnAdd();
    EXPECT_EQ(page.m_list.GetItemCount(), 3);
    EXPECT_EQ(Logs(), (std::vector<LONG>{356})); // a cancelled add is logged too

    g_editorAnswer = 0;
    page.OnAdd();
    ASSERT_EQ(page.m_list.GetItemCount(), 4);
    EXPECT_EQ(Cell(3, 1), "Group4");
    EXPECT_EQ(page.m_list.GetItemData(3), 1u); // the lowest free slot, its row appended at the end
    EXPECT_EQ(Logs(), (std::vector<LONG>{356}));
    EXPECT_EQ(g_told, (std::vector<std::pair<UINT, int>>{{CDlgCfgOther::WM_GROUP_ADDED, 1}}));

    // Modify edits the first selected row only.
    SelectRows({1, 2});
    page.OnModify();
    EXPECT_EQ(Cell(1, 1), "Group5");
    EXPECT_EQ(Cell(2, 1), "Stored5");
    EXPECT_TRUE(Logs().empty()); // a stored change is logged by the editor itself

    // A cancelled modify is logged by the page.
    g_editorAnswer = -1;
    // Row 1 is still selected from the step before, so this edits the same group again.
    page.OnModify();
    EXPECT_EQ(Cell(1, 1), "Group5");
    EXPECT_EQ(Logs(), (std::vector<LONG>{357}));
}

TEST_F(GroupPageTest, DeleteAsksOnceClearsEverySelectedGroupAndLogsOnce) {
    // With every slot marked used there is no room for an add, so the page must show the full
    // message, with 64 put into its text, and never reach the editor.
    for (PrwGroupSlot& s : theApp.m_PrwGroup)
        s.Used = 1;
    page.OnAdd();
    EXPECT_EQ(g_editorRuns, 0);
    CString full;
    full.Format(SystemText(1683), 64);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(full)}));
    // Puts the used flags back to the three stored groups, which the list rows still stand for.
    for (int g = 0; g < MAX_PREVIEW_GROUPS; ++g)
        theApp.m_PrwGroup[g].Used = g == 0 || g == 2 || g == 5;

    app->boxes.clear();
    app->answer = IDYES;
    SelectRows({0, 1, 2});
    page.OnDelete();
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1684))}));
    EXPECT_EQ(page.m_list.GetItemCount(), 0);
    for (int g : {0, 2, 5}) {
        EXPECT_EQ(theApp.m_PrwGroup[g].Used, 0);
        EXPECT_EQ(theApp.m_PrwGroup[g].GroupID, -1);
        EXPECT_EQ(theApp.m_PrwGroup[g].Layout, -1);
    }
    EXPECT_EQ(Count("PrevGroup"), 0);
    EXPECT_EQ(Logs(), (std::vector<LONG>{358}));
    EXPECT_EQ(g_told.size(), 3u);
    // The first message is for group 5, the last row: the page works from the bottom up.
    EXPECT_EQ(g_told.front(), (std::pair<UINT, int>{CDlgCfgOther::WM_GROUP_DELETED, 5}));
}

TEST_F(GroupPageTest, AGroupTheDatabaseKeepsStays) {
    // The abort makes SQLite fail the delete statement, so the row survives and the page must
    // leave its slot, its list row, the log and the live view alone.
    Exec("create trigger refuse before delete on PrevGroup begin select raise(abort, 'refused'); end");
    app->answer = IDYES;
    SelectRows({1});
    page.OnDelete();
    EXPECT_EQ(app->boxes.back(), std::string(SystemText(9302)));
    EXPECT_EQ(page.m_list.GetItemCount(), 3);
    EXPECT_EQ(theApp.m_PrwGroup[2].Used, 1);
    EXPECT_TRUE(g_told.empty());
    EXPECT_TRUE(Logs().empty());
}

} // namespace
