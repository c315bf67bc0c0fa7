#include "dialog_fixture.h"
#include "config/system/conn_dlg.h"
#include "config/system/dialog_kit.h"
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
