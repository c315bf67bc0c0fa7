#include "dialog_fixture.h"
#include "config/system/conn_dlg.h"
#include "config/system/dialog_kit.h"
#include "config/system/sub_info.h"
#include "server/net_server.h"
#include "platform/win32/winsock.h"

namespace {

class MaintDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        SetUsers({TestUser(0, "admin", "80613")});
        CompleteLogin(0, 0, "admin");
    }
    std::vector<DWORD> Black() {
        std::vector<DWORD> list;
        server.GetBlackList(list);
        return list;
    }
    CNetServer server;
};

TEST_F(MaintDialogTest, BlacklistIsEditedInHostOrderAndHandedOverInNetworkOrder) {
    server.SetBlackList({htonl(0x0A000001)});
    CDlgClientIpManage dlg;
    CString shown;
    std::vector<DWORD> rows;
    const INT_PTR result = Run(dlg, {[&] { shown = dlg.m_black.GetItemText(0, 0); },
                                     [&] {
                                         EXPECT_FALSE(dlg.AddBlackListRow(0x0A000001)); // listed already
                                         EXPECT_TRUE(dlg.AddBlackListRow(0xC0A80105));
                                         dlg.m_black.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                                         dlg.SendMessage(WM_COMMAND, CDlgClientIpManage::IDC_DELETE, 0);
                                         rows = dlg.BlackListRows();
                                     },
                                     [&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, "10.0.0.1");
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1752))}));
    EXPECT_EQ(rows, (std::vector<DWORD>{0xC0A80105}));
    EXPECT_EQ(Black(), (std::vector<DWORD>{htonl(0xC0A80105)}));
}

TEST_F(MaintDialogTest, CancelKeepsTheBlacklistAndAnEmptyListClearsIt) {
    server.SetBlackList({htonl(0x0A000001), htonl(0x0A000002)});
    auto deleteAll = [](CDlgClientIpManage& dlg) {
        return [&dlg] {
            while (dlg.m_black.GetItemCount() > 0) {
                dlg.m_black.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                dlg.SendMessage(WM_COMMAND, CDlgClientIpManage::IDC_DELETE, 0);
            }
        };
    };
    CDlgClientIpManage cancelled;
    EXPECT_EQ(Run(cancelled, {deleteAll(cancelled), [&] { cancelled.SendMessage(WM_COMMAND, IDCANCEL, 0); }}),
              IDCANCEL);
    EXPECT_EQ(Black().size(), 2u);
    CDlgClientIpManage cleared;
    EXPECT_EQ(Run(cleared, {deleteAll(cleared), [&] { cleared.SendMessage(WM_COMMAND, IDOK, 0); }}), IDOK);
    EXPECT_TRUE(Black().empty());
    // The deletion with no selected row does nothing.
}

TEST_F(MaintDialogTest, AddDialogRefusesAnEmptyAddress) {
    CDlgAddBlackList dlg;
    const INT_PTR result = Run(
        dlg, {[&] { dlg.SendMessage(WM_COMMAND, IDOK, 0); },
              [&] {
                  dlg.GetDlgItem(CDlgAddBlackList::IDC_ADDRESS)->SendMessage(IPM_SETADDRESS, 0, 0xC0A80001);
                  dlg.SendMessage(WM_COMMAND, IDOK, 0);
              }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(app->boxes, (std::vector<std::string>{std::string(SystemText(1762))}));
    EXPECT_EQ(dlg.m_dwAddress, 0xC0A80001u);
}

} // namespace

namespace {

TEST(SubInfoDisk, LineFollowsTheStoreFigures) {
    const CString usage = "U:", space = "free %.2f total %.2f", over = "%04d-%02d-%02d %02d:%02d:%02d";
    SubInfoSources s;
    CString text = "kept";
    EXPECT_FALSE(SubInfoDiskText(s, usage, space, over, &text)); // no store: unchanged
    EXPECT_EQ(text, "kept");
    double total = 10240, free = 2560;
    LONGLONG mark = 0;
    s.space = [&](double* t, double* f) {
        *t = total;
        *f = free;
        return TRUE;
    };
    s.lastOverwrite = [&] { return mark; };
    ASSERT_TRUE(SubInfoDiskText(s, usage, space, over, &text));
    EXPECT_EQ(text, "U:free 2.50 total 10.00");
    free = 0; // full: the time up to which recordings are overwritten
    SYSTEMTIME local{2013, 5, 0, 17, 9, 30, 15, 0};
    mark = CTime(local).GetTime() | (LONGLONG(7) << 32); // only the low 32 bits count
    ASSERT_TRUE(SubInfoDiskText(s, usage, space, over, &text));
    EXPECT_EQ(text, "2013-05-17 09:30:15");
}

TEST_F(MaintDialogTest, InformationPanelShowsItsLinesAndItsWorkerEndsWithIt) {
    std::atomic<int> spaceCalls{0};
    SubInfoSources s;
    s.space = [&](double* t, double* f) {
        ++spaceCalls;
        *t = 10240;
        *f = 2560;
        return TRUE;
    };
    s.linkCount = [] { return 3; };
    {
        CDlgSUbInfo panel(s);
        ASSERT_TRUE(panel.Create(CDlgSUbInfo::IDD, nullptr));
        EXPECT_TRUE(panel.WorkerRunning());
        EXPECT_TRUE(panel.DiskText().IsEmpty()); // hidden: the worker computes nothing
        panel.ShowWindow(SW_SHOW);               // shown: the disk line at once
        EXPECT_NE(panel.DiskText().Find("2.50"), -1);
        panel.RefreshLines();
        EXPECT_NE(panel.Line(0).Find("admin"), -1);
        EXPECT_NE(panel.Line(1).Find("10.00"), -1);
        EXPECT_NE(panel.Line(2).Find("3"), -1);
        panel.StopThread(); // the close path; the window's end finds nothing left to stop
        EXPECT_FALSE(panel.WorkerRunning());
        panel.DestroyWindow();
    }
    const int calls = spaceCalls;
    EXPECT_GE(calls, 1);
}

} // namespace
