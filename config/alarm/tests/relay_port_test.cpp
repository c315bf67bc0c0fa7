// The alarm output port dialog and its writer: names checked, exactly the changed outputs stored,
// renamed ones announced, a refused write leaving memory alone and the dialog open.
#include "config/alarm/periph_dialogs.h"
#include "config/alarm/relay_ports.h"
#include "tests/support/box_app.h"
#include "tests/support/db_fixture.h"
#include "tests/support/script_wnd.h"

#include "engine/app_object.h"
#include "platform/gui/resource.h"

#include <cstring>
#include <string>
#include <vector>

// With C linkage the symbol carries no type, so the linker will not notice if this declaration
// stops matching the definition.
extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;

// Fixture with outputs 1, 3 and 5 in use, which the dialog shows as rows 0, 1 and 2. The message
// boxes raised during a test are collected in box->boxes, so they can be counted.
class RelayPorts : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        box = &tavo::test::FreshBoxApp();
        box->boxes.clear();
        AfxWinInit();
        // The dialogs need their templates registered before DoModal. TearDown unregisters with
        // the same null handle.
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        for (int i : {1, 3, 5}) {
            theApp.m_Relay[i].IsUsed = 1;
            std::snprintf(theApp.m_Relay[i].RelayName, 32, "out%d", i);
        }
    }
    void TearDown() override {
        theApp.ResetConfig();
        gui::UnregisterResources(nullptr);
        DbFixture::TearDown();
    }
    std::string Name(int i) { return theApp.m_Relay[i].RelayName; }
    CBoxApp* box = nullptr;
};

// The check trims the string it is given in place and cuts it to 31 characters, which with the
// closing zero fill the 32 bytes of RelayName. The 34 typed in the last case lose three.
TEST_F(RelayPorts, NamesAreTrimmedAndRefused) {
    struct Case {
        const char* typed;
        unsigned refusal;
        const char* kept;
    } cases[] = {
        {"  siren ", 0, "siren"},
        {"   ", 1706, ""},
        {"50%", 1705, "50%"},
        {"it's", 1705, "it's"},
        {"0123456789012345678901234567890123", 0, "0123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        std::string name = c.typed;
        EXPECT_EQ(RelayPortNameCheck(name), c.refusal) << c.typed;
        // The kept text is compared only for accepted names, so it says nothing about what a
        // refused string is left as.
        if (!c.refusal)
            EXPECT_EQ(name, c.kept);
    }
}

TEST_F(RelayPorts, OnlyChangedOutputsAreStoredAndRenamedOnesReported) {
    std::vector<int> renamed;
    // Output 1 is unchanged and 7 is not in use, so only 3, with a new name, and 5, with a new
    // mode, are stored and counted.
    EXPECT_EQ(StoreRelayPorts({{1, "out1", 0}, {3, "door", 0}, {5, "out5", 1}, {7, "unused", 1}}, &renamed),
              2);
    // A change of mode alone is stored but not reported as a rename.
    EXPECT_EQ(renamed, std::vector<int>{3});
    EXPECT_EQ(Name(3), "door");
    EXPECT_EQ(theApp.m_Relay[5].Mode, 1);
    EXPECT_EQ(theApp.m_Relay[7].IsUsed, 0); // an unused entry is never touched
    RelayDeviceRecord stored[96];
    ASSERT_EQ(db.GetNVRRelayDeviceList(stored), 1);
    EXPECT_STREQ(stored[3].RelayName, "door");
    EXPECT_EQ(stored[5].Mode, 1);
    // SetUp fills memory only, so the two rows in the table are exactly the two outputs just
    // stored.
    EXPECT_EQ(Count("RelayDevice"), 2);
    // Nothing differs: nothing written.
    renamed.clear();
    EXPECT_EQ(StoreRelayPorts({{3, "door", 0}, {5, "out5", 1}}, &renamed), 0);
    EXPECT_TRUE(renamed.empty());
    // A refused write: -1, memory as before.
    tavo::test::RefusedWrites refused({"RelayDevice"});
    ASSERT_TRUE(refused.Active());
    // Both name and mode differ, so a write is tried. Memory may change only after it succeeds,
    // and no rename is reported when it fails.
    EXPECT_EQ(StoreRelayPorts({{1, "gate", 1}}, &renamed), -1);
    EXPECT_EQ(Name(1), "out1");
    EXPECT_EQ(theApp.m_Relay[1].Mode, 0);
    EXPECT_TRUE(renamed.empty());
}

TEST_F(RelayPorts, DialogKeepsABadRowAndStoresOnOk) {
    CScriptWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CDlgSetRelayPort dlg(&owner);
    // Selects the row and then sends the click notification by hand, since it is the notification
    // that makes the dialog take the old row and move to the new one.
    auto click = [&](int row) {
        dlg.m_listPort.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        NMHDR nm{dlg.m_listPort.m_hWnd, CDlgSetRelayPort::IDC_LIST, static_cast<UINT>(NM_CLICK)};
        dlg.SendMessage(WM_NOTIFY, CDlgSetRelayPort::IDC_LIST, reinterpret_cast<LPARAM>(&nm));
    };
    // The steps run while DoModal is holding this function, so they must be set and started before
    // it is called.
    owner.script = {
        [&] {
            ASSERT_EQ(dlg.m_listPort.GetItemCount(), 3);
            EXPECT_EQ(dlg.m_nCurItem, 0);
            dlg.SetDlgItemText(CDlgSetRelayPort::IDC_NAME, "50%");
            click(1); // refused: the first row stays current
            EXPECT_EQ(dlg.m_nCurItem, 0);
            EXPECT_EQ(box->boxes.size(), 1u);
            // Belongs to row 0, output 1, and is taken when row 2 is clicked. The blanks are
            // trimmed, so "gate" is stored.
            dlg.SetDlgItemText(CDlgSetRelayPort::IDC_NAME, " gate ");
            click(2);
            EXPECT_EQ(dlg.m_nCurItem, 2);
            // Setting the selection by message sends the dialog no change notification, and no
            // other row is clicked afterwards. OK therefore has to read the current row's controls
            // itself.
            dlg.SendDlgItemMessage(CDlgSetRelayPort::IDC_STATE, CB_SETCURSEL, 1, 0);
        },
        [&] { dlg.SendMessage(WM_COMMAND, IDOK); },
    };
    owner.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(Name(1), "gate");
    EXPECT_EQ(theApp.m_Relay[5].Mode, 1);
    EXPECT_EQ(Name(3), "out3");
    // Outputs 1 and 5 were stored. Output 3 was never edited, so it has no row.
    EXPECT_EQ(Count("RelayDevice"), 2);
    owner.DestroyWindow();
}

TEST_F(RelayPorts, DialogStaysOpenWhenTheDatabaseRefuses) {
    CScriptWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CDlgSetRelayPort dlg(&owner);
    // Stays in force until the test ends, so it covers the whole life of the dialog.
    tavo::test::RefusedWrites refused({"RelayDevice"});
    ASSERT_TRUE(refused.Active());
    owner.script = {
        [&] {
            dlg.SetDlgItemText(CDlgSetRelayPort::IDC_NAME, "gate");
            dlg.SendMessage(WM_COMMAND, IDOK);
            EXPECT_EQ(box->boxes.size(), 1u); // told, still open
        },
        [&] { dlg.SendMessage(WM_COMMAND, IDCANCEL); },
    };
    owner.Start();
    // IDCANCEL proves that the dialog outlived the failed OK, because closing on OK would have
    // returned IDOK.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Name(1), "out1");
    owner.DestroyWindow();
}

} // namespace
