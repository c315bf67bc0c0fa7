// The camera tree from a fake application: its rows and branches, the online, record and alarm
// icons of a status refresh, rows only for cameras the user may watch, greyed disabled cameras,
// deletion and the row values a double click posts.
#include "liveview/widgets/cameratree.h"
#include "liveview/widgets/liveapp.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tavo::test::Pump;

// Drives a real CCameraTree window with fakes for the three things it asks: the source of cameras
// and groups, the host that owns the panes, and the user's rights. The tests change the fakes'
// plain fields, call the tree as the application would, then read its rows or the calls the host
// recorded. Rights reach the tree through the global LiveApp().m_pServices, so that pointer must
// be set before Init builds the rows. A changed field has no effect on the rows until a tree
// method is called.
class FakeSource : public CCameraTreeSource {
public:
    CameraSlotView slots[64];
    GroupView groups[64];
    int AnalogChannels() override {
        int n = 0;
        // Counts a slot whether or not the user may watch it, so the branch totals can be higher
        // than the number of rows below them.
        for (auto& s : slots)
            n += s.used && s.local;
        return n;
    }
    int IpChannels() override {
        int n = 0;
        for (auto& s : slots)
            n += s.used && !s.local;
        return n;
    }
    int GroupCount() override {
        int n = 0;
        // Adds the flag itself, so used must be exactly TRUE (1) for the count to be right.
        for (auto& g : groups)
            n += g.used;
        return n;
    }
    CameraSlotView Slot(int device) override { return slots[device]; }
    GroupView Group(int index) override { return groups[index]; }
    // Fills the slot only; after Init the tree learns of the camera through AddCamera. Without the
    // last argument it is an IP camera.
    void Camera(int device, const char* name, BOOL local = FALSE) {
        slots[device].used = TRUE;
        slots[device].local = local;
        slots[device].cameras = 1;
        slots[device].name = name;
    }
};

class FakeHost : public CCameraTreeHost {
public:
    std::vector<std::tuple<BOOL, UINT, WPARAM, LPARAM>> posted;
    std::vector<int> stopped, removedFromGroups;
    int pane = 3;
    void PostToPanel(BOOL second, UINT m, WPARAM w, LPARAM l) override {
        posted.emplace_back(second, m, w, l);
    }
    int CurrentPane() override { return pane; }
    void StopCameraInPanes(int device, int) override { stopped.push_back(device); }
    void RenameInPanes(int, int, const CString&) override {}
    std::set<int> shown;
    int freePanes = 0;
    std::vector<int> started;
    BOOL IsShown(int device, int) override { return shown.count(device) > 0; }
    // Each start uses up one of freePanes. The FALSE at zero is what makes the tree keep a camera
    // in its queue.
    BOOL StartInFreePane(int device) override {
        if (freePanes == 0)
            return FALSE;
        --freePanes;
        started.push_back(device);
        return TRUE;
    }
    void TogglePreview(int, int) override {}
    void RemoveFromGroups(int device) override { removedFromGroups.push_back(device); }
};

class FakeRights : public CLiveServices {
public:
    std::set<int> watch;
    LONG recordType[64];
    FakeRights() {
        // 240 is a type for which RecordTypeImage gives -1, so cameras start without a record
        // icon.
        for (LONG& t : recordType)
            t = 240;
    }
    // Only the view right can be granted here; every other right is refused for every camera.
    BOOL UserHasRight(int type, int number) override {
        return type == LIVE_RIGHT_VIEW && watch.count(number);
    }
    LONG RecordType(int device) override { return recordType[device]; }
};

class Tree : public ::testing::Test {
protected:
    CWnd host;
    CCameraTree tree;
    FakeSource source;
    FakeHost panels;
    FakeRights rights;

    void SetUp() override {
        LiveApp().m_pServices = &rights;
        source.Camera(0, "Gate");
        source.Camera(1, "Lobby");
        source.Camera(2, "Vault");
        source.Camera(5, "Dock", TRUE);
        // Index 4 is the group's identity in the tree: FindGroup takes it, and the row's value
        // carries it in the device byte, 0x0D000400.
        source.groups[4] = {TRUE, TRUE, "Doors"};
        rights.watch = {0, 1, 5};
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 240, 400, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | LVS_NOCOLUMNHEADER, CRect(0, 0, 220, 380), &host,
                                IDC_CAMERA_TREE));
        ASSERT_TRUE(tree.Init(&source, &panels));
    }
    void TearDown() override {
        // Destroying the host also destroys the tree, its child window. The global services
        // pointer is cleared afterwards because rights ends with the fixture.
        host.DestroyWindow();
        LiveApp().m_pServices = nullptr;
        Pump();
    }
    // "text:image[:record:alarm]" per visible row.
    std::string Rows() {
        std::string out;
        for (int r = 0; r < tree.GetItemCount(); ++r) {
            CItemInfo* info = tree.GetNodeAt(r)->m_lpNodeInfo;
            int record = -1, alarm = -1;
            info->GetSubItem(0, record);
            info->GetSubItem(1, alarm);
            out += (out.empty() ? "" : " ") + std::string(info->GetItemText().GetString()) + ":" +
                   std::to_string(info->GetImage());
            // Both numbers are written as soon as one icon is set, so a record icon without an
            // alarm reads like "Gate:1:15:-1".
            if (record >= 0 || alarm >= 0)
                out += ":" + std::to_string(record) + ":" + std::to_string(alarm);
            if (info->GetFlag())
                out += "(locked)";
        }
        return out;
    }
    CString Text(UINT id, int count = -1) {
        CString format, text;
        format.LoadString(id);
        // A count of 0 is still formatted; only a negative one returns the resource string as it
        // is.
        if (count < 0)
            return format;
        text.Format(format, count);
        return text;
    }
};

// The IP branch says 3 although only Gate and Lobby are below it, because its number comes from
// IpChannels, which counts Vault too. Dock is the one local camera and stands under the branch
// with count 1.
TEST_F(Tree, RowsForTheCamerasTheUserMayWatch) {
    // Vault (device 2) is not listed: the user may not watch it.
    const std::string expected = std::string(Text(4001)) + ":0(locked) " + std::string(Text(4003, 3)) +
                                 ":0 Gate:1 Lobby:1 " + std::string(Text(4004)) + ":2 Doors:3 " +
                                 std::string(Text(4002, 1)) + ":0 Dock:0";
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(tree.FindCamera(2, 0), nullptr);
    ASSERT_NE(tree.FindCamera(1, 0), nullptr);
    EXPECT_EQ(static_cast<DWORD>(tree.FindCamera(1, 0)->m_lpNodeInfo->GetNodeId()),
              MakeItemData(0, 1, 0, CAMERA_ITEM_CAMERA));
    // A new user who may watch Vault but not Lobby.
    rights.watch = {0, 2, 5};
    // One call has to work both ways: it takes out Lobby's row and adds the one for Vault, which
    // Init had left out.
    tree.ApplyRightsToTree();
    EXPECT_EQ(tree.FindCamera(1, 0), nullptr);
    EXPECT_NE(tree.FindCamera(2, 0), nullptr);
}

TEST_F(Tree, StatusRefreshShowsOnlineRecordAndAlarmIcons) {
    // Init has already taken in the current state, so a refresh with an unchanged source reports
    // no change.
    EXPECT_FALSE(tree.RefreshStatus());
    struct {
        BOOL connected, recordOn;
        LONG type, alarm;
        int image, record, alarmIcon;
    } steps[] = {
        {TRUE, FALSE, 240, 0, CAM_IMG_ONLINE, -1, -1},
        {TRUE, TRUE, 1, 0, CAM_IMG_ONLINE, CAM_IMG_RECORD_SCHEDULE, -1},
        {TRUE, TRUE, 2, 1, CAM_IMG_ONLINE, CAM_IMG_RECORD_MOTION, CAM_IMG_ALARM_BIT0},
        {TRUE, TRUE, 4, 2, CAM_IMG_ONLINE, CAM_IMG_RECORD_MANUAL, CAM_IMG_ALARM_BIT1},
        {TRUE, TRUE, 8, 4, CAM_IMG_ONLINE, CAM_IMG_RECORD_ALARM, CAM_IMG_ALARM_OTHER},
        {FALSE, FALSE, 240, 0, CAM_IMG_OFFLINE, -1, -1},
    };
    // The steps build on each other in the same tree, and each differs from the one before, so
    // every first refresh must return TRUE. The last step follows one with both icons set and so
    // shows that they are removed again, not just left unset.
    for (const auto& s : steps) {
        source.slots[0].connected = s.connected;
        source.slots[0].recordOn = s.recordOn;
        source.slots[0].alarmBits = s.alarm;
        rights.recordType[0] = s.type;
        EXPECT_TRUE(tree.RefreshStatus());
        CItemInfo* info = tree.FindCamera(0, 0)->m_lpNodeInfo;
        int record = -1, alarm = -1;
        info->GetSubItem(0, record);
        info->GetSubItem(1, alarm);
        EXPECT_EQ(info->GetImage(), s.image) << s.type;
        EXPECT_EQ(record, s.record) << s.type;
        EXPECT_EQ(alarm, s.alarmIcon) << s.alarm;
        EXPECT_FALSE(tree.RefreshStatus()); // nothing changed since
    }
}

TEST_F(Tree, DisabledCamerasAreGreyAndDoNothing) {
    source.slots[1].disabled = TRUE;
    // The source's flag is set first, since this call passes only the device number.
    tree.OnCameraDisabled(1);
    CTreeNode* lobby = tree.FindCamera(1, 0);
    EXPECT_TRUE(lobby->m_lpNodeInfo->GetFlag());
    EXPECT_EQ(lobby->m_lpNodeInfo->GetTextColor(), 0x808080u);
    tree.ActivateRow(tree.GetNodeRow(lobby));
    EXPECT_TRUE(panels.posted.empty());
    tree.ActivateRow(tree.GetNodeRow(tree.FindCamera(0, 0)));
    tree.ActivateRow(tree.GetNodeRow(tree.m_pIpRoot));
    tree.ActivateRow(tree.GetNodeRow(tree.FindGroup(4)));
    panels.pane = 70; // a pane of the second monitor
    tree.ActivateRow(tree.GetNodeRow(tree.FindCamera(0, 0)));
    using P = std::tuple<BOOL, UINT, WPARAM, LPARAM>;
    // Camera rows send the current pane as wParam, branch and group rows send 0. The first field
    // picks the panel: pane 3 gives FALSE and pane 70 gives TRUE, with 70 passed on unchanged. The
    // disabled Lobby adds no entry.
    EXPECT_EQ(panels.posted,
              (std::vector<P>{P{FALSE, WM_PANEL_SHOW_CAMERA, 3, LPARAM(MakeItemData(0, 0, 0, 16))},
                              P{FALSE, WM_PANEL_SHOW_IP, 0, LPARAM(MakeItemData(0, 0, 0, 19))},
                              P{FALSE, WM_PANEL_SHOW_GROUPS, 0, LPARAM(MakeItemData(0, 4, 0, 13))},
                              P{TRUE, WM_PANEL_SHOW_CAMERA, 70, LPARAM(MakeItemData(0, 0, 0, 16))}}));
}

TEST_F(Tree, AddingAndDeletingCamerasAndGroups) {
    // The first camera of a new kind makes its branch with the new count.
    source.Camera(9, "Roof");
    tree.AddCamera(9, 0);
    // The first AddCamera ran while the user could not yet watch camera 9; the row is required
    // only after the second call, made with the right granted.
    rights.watch.insert(9);
    tree.AddCamera(9, 0);
    ASSERT_NE(tree.FindCamera(9, 0), nullptr);
    // Four are Gate, Lobby, Vault and Roof; Vault counts although it has no row.
    EXPECT_EQ(tree.m_pIpRoot->m_lpNodeInfo->GetItemText(), Text(4003, 4));
    // The slot is emptied before the tree is told, so anything the tree reads from the source
    // during the deletion already lacks the camera.
    source.slots[0] = CameraSlotView{};
    tree.DeleteCamera(0, 0);
    EXPECT_EQ(tree.FindCamera(0, 0), nullptr);
    // Deleting a row also makes the tree tell the host to stop the camera's panes and take it out
    // of the groups, once each.
    EXPECT_EQ(panels.stopped, std::vector<int>{0});
    EXPECT_EQ(panels.removedFromGroups, std::vector<int>{0});
    tree.DeleteCamera(-1, 0); // ignored
    EXPECT_EQ(panels.stopped.size(), 1u);
    source.groups[7] = {TRUE, FALSE, "Yard"};
    EXPECT_EQ(tree.OnSetGroup_NewGroup(7), 1);
    ASSERT_NE(tree.FindGroup(7), nullptr);
    EXPECT_EQ(tree.FindGroup(7)->m_lpNodeInfo->GetImage(), CAM_IMG_GROUP);
    // A negative index is refused with -1, while a group that was added gives 1.
    EXPECT_EQ(tree.OnSetGroup_NewGroup(-1), -1);
    tree.OnDeleteGroup(7);
    EXPECT_EQ(tree.FindGroup(7), nullptr);
    EXPECT_NE(tree.FindGroup(4), nullptr);
}

// The row tip's text and place: a row's label gives its text and the corner below it; no row, no tip.
TEST_F(Tree, RowTipIsTheRowTextBelowItsLabel) {
    const int row = tree.NodeToIndex(tree.FindCamera(1, 0));
    ASSERT_GE(row, 0);
    CRect label;
    tree.GetItemRect(row, &label, LVIR_LABEL);
    EXPECT_EQ(tree.TipRowAt(CPoint(label.left + 4, label.CenterPoint().y)), row);
    EXPECT_EQ(tree.RowTipText(row), "Lobby");
    // The tip starts one pixel right of and below the label's lower left corner, in screen
    // coordinates, so it does not cover the row's text.
    CPoint corner(label.left + 1, label.bottom + 1);
    tree.ClientToScreen(&corner);
    EXPECT_EQ(tree.RowTipPlace(row), corner);
    CRect client;
    tree.GetClientRect(&client);
    // The eight rows end above the bottom edge of the client area, so this point is on none of
    // them.
    EXPECT_EQ(tree.TipRowAt(CPoint(10, client.bottom - 2)), -1);
}

TEST_F(Tree, CamerasWaitForAFreePane) {
    EXPECT_EQ(tree.PopQueuedCamera(), -1);
    panels.freePanes = 1;
    panels.shown = {9};
    tree.QueueCamera(MakeItemData(0, 7, 0, 16), 7); // a free pane: started at once
    tree.QueueCamera(MakeItemData(0, 9, 0, 16), 9); // shown already
    tree.QueueCamera(MakeItemData(0, 8, 0, 16), 8); // waits
    tree.QueueCamera(MakeItemData(0, 8, 0, 16), 8); // once
    // -1 is what PopQueuedCamera returns for an empty queue, so it must not be queued as a device.
    tree.QueueCamera(0, -1);
    // Camera 7 used the only free pane and 9 was already shown, so just one 8 is left to pop.
    EXPECT_EQ(panels.started, std::vector<int>{7});
    EXPECT_EQ(tree.PopQueuedCamera(), 8);
    EXPECT_EQ(tree.PopQueuedCamera(), -1);
}

TEST(TreeIcons, RecordAndAlarmIcons) {
    EXPECT_EQ(RecordTypeImage(1), 15);
    EXPECT_EQ(RecordTypeImage(2), 16);
    EXPECT_EQ(RecordTypeImage(4), 9);
    EXPECT_EQ(RecordTypeImage(8), 17);
    EXPECT_EQ(RecordTypeImage(240), -1);
    EXPECT_EQ(AlarmBitsImage(0), -1);
    // 3 has bits 0 and 1 set and gives 5, not the 11 of bit 1 alone, so bit 1 does not decide the
    // icon when bit 0 is set as well.
    EXPECT_EQ(AlarmBitsImage(3), 5);
    EXPECT_EQ(AlarmBitsImage(2), 11);
    EXPECT_EQ(AlarmBitsImage(4), 7);
}

} // namespace
