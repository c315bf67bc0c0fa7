// The peripherals page and the add-alarm-device dialog as the operator drives them: deletes reach
// the tree and the database only on save, a refused write is told and keeps the edits, the alarm box
// page refuses before it writes, and its OK puts the box into the page's copies.
#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/periph_dialogs.h"
#include "config/alarm/periph_pages.h"
#include "config/system/dialog_kit.h"
#include "shared_box_app.h"
#include "tests/support/box_app.h"
#include "tests/support/db_fixture.h"
#include "tests/support/mfc_pump.h"
#include "tests/support/script_wnd.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/toolkit.h"
#include "platform/gui/resource.h"
#include "tests/support/sim_login.h"

#include <cstring>
#include <filesystem>
#include <string>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;

class PeriphPage : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        box = SharedBoxApp();
        box->boxes.clear();
        box->answers.clear();
        box->answer = IDOK;
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        theApp.m_sysEquip.smsComPort = 1; // COM2
        for (int i : {32, 33}) {
            SensorDeviceRecord& in = theApp.m_Sensor[i];
            in.HasAdded = in.IsUsed = 1;
            in.Enable = 1;
            std::snprintf(in.SensorName, 32, "net%d", i);
        }
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
        ASSERT_TRUE(page.Create(&owner));
        page.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        page.DestroyWindow();
        owner.DestroyWindow();
        theApp.ResetConfig();
        gui::UnregisterResources(nullptr);
        DbFixture::TearDown();
    }
    int Rows() { return page.m_listDevice.GetItemCount(); }
    CBoxApp* box = nullptr;
    CScriptWnd owner;
    CDlgCfgDevice page;
};

// The page and its labels stand on the grey brush (0xC0C0C0), in both languages (pictures:
// periph_page_<language>.png).
TEST_F(PeriphPage, ThePageAndItsLabelsAreGrey) {
    const std::string library =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Tavo-2000ENU.DLL").string();
    page.ShowWindow(SW_HIDE);
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        HMODULE module = english ? LoadLibrary(library.c_str()) : nullptr;
        ASSERT_EQ(module != nullptr, english);
        AfxSetResourceHandle(module);
        CDlgCfgDevice shown;
        ASSERT_TRUE(shown.Create(&owner));
        shown.MoveWindow(0, 0, 800, 600);
        shown.ShowWindow(SW_SHOW);
        shown.UpdateWindow();
        CWnd* label = shown.GetDlgItem(CDlgCfgDevice::IDC_DEVICES_LABEL);
        ASSERT_NE(label, nullptr);
        label->UpdateWindow();
        CRect r;
        label->GetClientRect(&r);
        CClientDC page(&shown), text(label);
        EXPECT_EQ(page.GetPixel(2, 590), RGB(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(text.GetPixel(r.right - 1, r.bottom - 1), RGB(0xC0, 0xC0, 0xC0));
        gui::SaveWindowPng(
            shown.m_hWnd,
            (::testing::TempDir() + "periph_page_" + (english ? "enu" : "chs") + ".png").c_str());
        shown.DestroyWindow();
        AfxSetResourceHandle(nullptr);
        if (module)
            FreeLibrary(module);
    }
}

// A double click beside the rows does nothing with the chosen row; one on the row acts on it (the
// alarm box not added yet: the page says so).
TEST_F(PeriphPage, OnlyADoubleClickOnARowActsOnIt) {
    page.SelectCode(ROW_BOX);
    const int row = page.m_listDevice.GetSelectedRow();
    ASSERT_GE(row, 0);
    for (int hit : {-1, row}) {
        NMITEMACTIVATE nm{};
        nm.hdr.hwndFrom = page.m_listDevice.m_hWnd;
        nm.hdr.idFrom = CDlgCfgDevice::IDC_TREE;
        nm.hdr.code = UINT(NM_DBLCLK);
        nm.iItem = hit;
        page.SendMessage(WM_NOTIFY, CDlgCfgDevice::IDC_TREE, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(box->boxes.size(), hit < 0 ? 0u : 1u) << hit;
    }
}

TEST_F(PeriphPage, DeleteIsSavedOnlyBySaveAndARefusedWriteKeepsTheEdits) {
    const int before = Rows(); // root, 2 groups, 4 port groups, 2 inputs
    EXPECT_EQ(before, 9);
    EXPECT_FALSE(page.HasChanges());
    page.SelectCode(ROW_NET);
    box->answers = {IDYES};
    page.OnBtnDelete();
    EXPECT_EQ(Rows(), 7);
    box->boxes.clear();
    EXPECT_TRUE(page.HasChanges());
    EXPECT_EQ(theApp.m_Sensor[32].IsUsed, 1);
    {
        tavo::test::RefusedWrites refused({"SensorDevice"});
        ASSERT_TRUE(refused.Active());
        page.OnBtnSave();
        ASSERT_EQ(box->boxes.size(), 1u);
        EXPECT_EQ(box->boxes[0], std::string(SystemText(3792)));
        EXPECT_EQ(theApp.m_Sensor[32].IsUsed, 1);
        EXPECT_TRUE(page.HasChanges());
        EXPECT_EQ(Rows(), 7);
    }
    page.OnBtnSave();
    EXPECT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(theApp.m_Sensor[32].IsUsed, 0);
    EXPECT_EQ(theApp.m_Sensor[33].Enable, 0u);
    EXPECT_EQ(Count("SensorDevice", "IsUsed = 0 and SensorDeviceID in (32, 33)"), 2);
    EXPECT_FALSE(page.HasChanges());
}

// Deleting an output asks first; a deleted output, once saved, is named by no linkage any more, stored
// or in memory.
TEST_F(PeriphPage, ADeletedOutputAsksFirstAndLeavesTheLinkagesOnSave) {
    RelayDeviceRecord out;
    out.HasAdded = out.IsUsed = 1;
    std::strcpy(out.RelayName, "siren");
    ASSERT_EQ(ConfigOwner().SetRelay(33, out), ConfigStatus::Ok);
    SensorDeviceRecord in = ConfigOwner().Sensor(32);
    in.Trig.EnableHandle = 1;
    in.Trig.HandleType = 0x10;
    in.Trig.RelayOut[1] = 1u << 1 | 1u << 2; // outputs 33 and 34
    in.Trig.RelayOutTime = 0xFFFF;
    ASSERT_EQ(ConfigOwner().SetSensor(32, in), ConfigStatus::Ok);
    page.GetParameter();
    page.ShowParameter();
    const int rows = Rows();
    page.SelectCode(PeriphRowCode(ROW_NET_OUTPUT, 33));
    box->answers = {IDNO};
    page.OnBtnDelete();
    ASSERT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(box->boxes[0], std::string(SystemText(1628)));
    EXPECT_EQ(Rows(), rows);
    box->answers = {IDYES};
    page.OnBtnDelete();
    EXPECT_EQ(Rows(), rows - 1);
    EXPECT_EQ(ConfigOwner().Sensor(32).Trig.RelayOut[1], 6u); // nothing saved yet
    page.OnBtnSave();
    EXPECT_EQ(ConfigOwner().Relay(33).IsUsed, 0);
    EXPECT_EQ(ConfigOwner().Sensor(32).Trig.RelayOut[1], 1u << 2);
    TrigParam stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRAlarmAction(AlarmKindInput, 32, 0, stored), 1);
    EXPECT_EQ(stored.RelayOut[1], 1u << 2);
}

// An output deleted while it is on is switched off by the save that takes it out of use: a network
// output on its device, an alarm-box output on the box. Nothing switches it before the save.
TEST_F(PeriphPage, AnOutputDeletedWhileOnIsSwitchedOffByTheSave) {
    tavo::test::SimulatorLogin device(7, 1);
    device.config.alarmOutputs = 4;
    ASSERT_TRUE(device.Start());
    CSysCore& core = theApp.m_sys;
    struct Case {
        const char* name;
        int entry;
        bool local;
        DWORD row;
    } cases[] = {{"network output", 33, false, ROW_NET_OUTPUT},
                 {"alarm-box output", 1, true, ROW_BOX_OUTPUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayDeviceRecord out;
        out.HasAdded = out.IsUsed = 1;
        out.IsLocal = c.local ? 1 : 0;
        out.byIndex = 1;
        out.Handle = c.local ? -1 : device.login;
        out.DevIP = c.local ? 0 : 0x0A010203;
        std::strcpy(out.RelayName, "siren");
        ASSERT_EQ(ConfigOwner().SetRelay(c.entry, out), ConfigStatus::Ok);
        const auto on = [&] {
            return c.local ? core.m_FunAlarm.RelayState(1) != 0 : (device.sim->AlarmOutputBits() & 2u) != 0;
        };
        ASSERT_TRUE(core.SysSetAlarmOut(c.entry, TRUE));
        ASSERT_TRUE(on());
        page.GetParameter();
        page.ShowParameter();
        page.SelectCode(PeriphRowCode(c.row, c.entry));
        box->answers = {IDYES};
        page.OnBtnDelete();
        EXPECT_TRUE(on()) << "switched before the save";
        page.OnBtnSave();
        EXPECT_EQ(ConfigOwner().Relay(c.entry).IsUsed, 0);
        EXPECT_FALSE(on());
        EXPECT_FALSE(core.SysAlarmOutOn(c.entry));
    }
}

TEST_F(PeriphPage, ModemPortAndNumbersAreRefusedBeforeTheSave) {
    page.m_cmbSmsCom.SetCurSel(3);
    page.SetDlgItemText(CDlgCfgDevice::IDC_PHONE2, "138 0013");
    EXPECT_TRUE(page.HasChanges());
    EXPECT_FALSE(page.SaveParameter());
    ASSERT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(box->boxes[0], std::string(SystemText(3791)));
    EXPECT_EQ(theApp.m_sysEquip.smsComPort, 1);
    page.SetDlgItemText(CDlgCfgDevice::IDC_PHONE2, "+8613800138000");
    EXPECT_TRUE(page.SaveParameter());
    EXPECT_EQ(theApp.m_sysEquip.smsComPort, 2);
    EXPECT_STREQ(theApp.m_sysEquip.smsPhoneNum2, "+8613800138000");
}

TEST_F(PeriphPage, TheNetworkPageTestLightsTheInputTheEngineReports) {
    // Network inputs 1 and 2 of 10.1.2.3 in the page's copies (entries 32 and 33).
    for (int i : {32, 33}) {
        SensorDeviceItem& in = page.m_copies.sensors[i];
        in.IsLocal = 0;
        in.DevIP = 0x0A010203;
        in.byIndex = BYTE(i - 31);
    }
    CDlgAddNetIODev net;
    net.m_nMode = 2;
    ASSERT_TRUE(net.Create(CDlgAddNetIODev::IDD, &owner));
    ASSERT_EQ(net.m_listPort.GetItemCount(), 2);
    auto lit = [&](int row) {
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iSubItem = 0;
        net.m_listPort.GetItem(&item);
        return item.iImage == 1;
    };
    // Before the test an event is the engine's own; during it each one reaches the page.
    net.OnBnClickedBtnTest();
    struct Case {
        const char* address;
        LONG input;
        bool row0, row1;
    } cases[] = {
        {"10.1.2.3", 2, false, true},
        {"10.1.2.3", 1, true, false},
        {"10.1.2.3", 7, true, false}, // no such input: the last lit row stays
        {"10.1.2.4", 2, true, false}, // another device
    };
    for (const Case& c : cases) {
        CSysCore::SysDevMsgCallBack(AlarmKindInput, c.address, c.input, 1);
        tavo::test::mfc::Pump();
        EXPECT_EQ(lit(0), c.row0) << c.address << " " << c.input;
        EXPECT_EQ(lit(1), c.row1) << c.address << " " << c.input;
    }
    net.OnBnClickedBtnTest(); // ended: the hook is gone
    EXPECT_EQ(theApp.m_sys.m_NetIOTestHook, nullptr);
    net.DestroyWindow();
}

// A renamed input takes its new name when the edit is left or the page saved: emptying the field
// on the way to a new name neither asks for a name nor changes the row, and an empty name left in
// the edit is refused by the save with the row's name kept.
TEST_F(PeriphPage, TheNetworkPageChecksANewNameWhenTheEditIsLeft) {
    for (int i : {32, 33}) {
        SensorDeviceItem& in = page.m_copies.sensors[i];
        in.IsLocal = 0;
        in.DevIP = 0x0A010203;
        in.byIndex = BYTE(i - 31);
    }
    CDlgAddNetIODev net;
    net.m_nMode = 2;
    ASSERT_TRUE(net.Create(CDlgAddNetIODev::IDD, &owner));
    net.ShowWindow(SW_SHOW);
    const int nameColumn = 1;
    net.m_listPort.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    NMHDR click{net.m_listPort.m_hWnd, UINT_PTR(CDlgAddNetIODev::IDC_LIST), UINT(NM_CLICK)};
    net.SendMessage(WM_NOTIFY, CDlgAddNetIODev::IDC_LIST, reinterpret_cast<LPARAM>(&click));
    CWnd* edit = net.GetDlgItem(CDlgAddNetIODev::IDC_NAME);
    ASSERT_TRUE(edit->IsWindowEnabled());
    edit->SetFocus();
    for (const char* typed : {"", "g", "gate"}) {
        net.SetDlgItemText(CDlgAddNetIODev::IDC_NAME, typed);
        EXPECT_TRUE(box->boxes.empty()) << typed;
        EXPECT_EQ(std::string(net.m_listPort.GetItemText(0, nameColumn)), "net32") << typed;
    }
    net.m_listPort.SetFocus(); // the edit is left
    EXPECT_EQ(std::string(net.m_listPort.GetItemText(0, nameColumn)), "gate");
    EXPECT_TRUE(box->boxes.empty());
    net.SetDlgItemText(CDlgAddNetIODev::IDC_NAME, "");
    EXPECT_EQ(net.SaveParam(), 0);
    ASSERT_EQ(box->boxes.size(), 1u);
    EXPECT_EQ(box->boxes[0], std::string(SystemText(1738)));
    EXPECT_EQ(std::string(net.m_listPort.GetItemText(0, nameColumn)), "gate");
    net.DestroyWindow();
}

// The network page's output test switches the selected output on its device from the start, goes on
// switching during a test, is no longer offered once a test has ended, and leaves every output as it
// was switched, also when the page closes. An output of a device that is not logged in still changes
// its switched state on the page.
TEST_F(PeriphPage, TheOutputTestSwitchesFromTheStartAndLeavesOutputsAsSwitched) {
    tavo::test::SimulatorLogin device(13, 1);
    ASSERT_TRUE(device.Start());
    devsim::Simulator& sim = *device.sim;
    const int32_t login = device.login;
    // Entries 40 and 41: outputs 1 and 2 of the simulator; entry 42: an output of an offline device.
    for (int k : {40, 41, 42}) {
        RelayDeviceRecord& out = page.m_copies.relays[k];
        out.IsLocal = 0;
        out.HasAdded = out.IsUsed = 1;
        out.Handle = k == 42 ? -1 : login;
        out.byIndex = BYTE(k == 42 ? 0 : k - 40);
        std::snprintf(out.RelayName, sizeof out.RelayName, "out%d", k);
    }
    {
        CDlgAddNetIODev net;
        net.m_nMode = 3;
        ASSERT_TRUE(net.Create(CDlgAddNetIODev::IDD, &owner));
        ASSERT_EQ(net.m_listPort.GetItemCount(), 3);
        auto press = [&](int row) {
            net.m_listPort.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            net.OnBtnOutTest();
        };
        struct Step {
            const char* what;
            int row; // -1: start or stop the test
            std::uint32_t bits;
            BYTE entry40, entry41, entry42;
        } steps[] = {
            {"before any test: output 1 on", 0, 1, 1, 0, 0},
            {"offline output toggles on the page only", 2, 1, 1, 0, 1},
            {"test started", -1, 1, 1, 0, 1},
            {"during the test: output 2 on", 1, 3, 1, 1, 1},
            {"during the test: output 1 off", 0, 2, 0, 1, 1},
            {"test ended: output 2 stays on", -1, 2, 0, 1, 1},
            {"after the test the switch is not offered", 1, 2, 0, 1, 1},
        };
        for (const Step& step : steps) {
            if (step.row < 0)
                net.OnBnClickedBtnTest();
            else
                press(step.row);
            EXPECT_EQ(sim.AlarmOutputBits(), step.bits) << step.what;
            EXPECT_EQ(net.m_byOutState[40], step.entry40) << step.what;
            EXPECT_EQ(net.m_byOutState[41], step.entry41) << step.what;
            EXPECT_EQ(net.m_byOutState[42], step.entry42) << step.what;
        }
        EXPECT_FALSE(net.m_btnOutTest.IsWindowEnabled());
        net.DestroyWindow();
    }
    EXPECT_EQ(sim.AlarmOutputBits(), 2u); // closing the page switches nothing back
}

// An output the station already has goes through the engine's switch, so the station's state follows
// and the main window is told; an output under a number the station gives another device is switched
// on the device only.
TEST_F(PeriphPage, TheOutputTestSwitchesTheStationsOutputsThroughTheEngine) {
    tavo::test::SimulatorLogin device(14, 1);
    ASSERT_TRUE(device.Start());
    CSysCore& core = theApp.m_sys;
    constexpr DWORD kDevice = 0x0A000001, kOther = 0x0A000002;
    for (int k : {40, 41}) {
        RelayDeviceRecord& out = page.m_copies.relays[k];
        out.HasAdded = out.IsUsed = 1;
        out.Handle = device.login;
        out.DevIP = kDevice;
        out.byIndex = BYTE(k - 40);
        std::snprintf(out.RelayName, sizeof out.RelayName, "out%d", k);
        RelayDeviceRecord& station = theApp.m_Relay[k];
        station = out;
        if (k == 41) { // the number is another device's at the station
            station.Handle = -1;
            station.DevIP = kOther;
        }
    }
    ConfigOwner().PublishAlarmConfig();
    MainWndMsg drained;
    while (core.m_MainWndMsgQueue.Pop(drained)) {
    }
    CDlgAddNetIODev net;
    net.m_nMode = 3;
    ASSERT_TRUE(net.Create(CDlgAddNetIODev::IDD, &owner));
    ASSERT_EQ(net.m_listPort.GetItemCount(), 2);
    for (int row : {0, 1}) {
        net.m_listPort.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        net.OnBtnOutTest();
        net.m_listPort.SetItemState(row, 0, LVIS_SELECTED);
    }
    EXPECT_EQ(device.sim->AlarmOutputBits(), 3u);
    EXPECT_TRUE(core.SysAlarmOutOn(40));
    EXPECT_FALSE(core.SysAlarmOutOn(41));
    std::vector<DWORD> told;
    for (MainWndMsg m; core.m_MainWndMsgQueue.Pop(m);)
        if (m.message == kAlarmOutStateMessage)
            told.push_back(m.wParam << 8 | DWORD(m.lParam));
    EXPECT_EQ(told, std::vector<DWORD>{40u << 8 | 3u});
    net.DestroyWindow();
    theApp.ResetConfig();
    core.m_AlarmOutOn[40] = 0;
}

// The receiver numbers of the modem, the PTZ editor's wait and the box address tip what they take.
TEST_F(PeriphPage, NumberFieldsTipWhatTheyTake) {
    CDlgTrigPtzSub ptz;
    ASSERT_TRUE(ptz.Create(CDlgTrigPtzSub::IDD, &owner));
    const struct {
        CWnd& dialog;
        CToolTipEdit& edit;
        int field;
        UINT tip;
    } fields[] = {
        {page, page.m_editPhone[0], CDlgCfgDevice::IDC_PHONE1, 1915},
        {page, page.m_editPhone[1], CDlgCfgDevice::IDC_PHONE2, 1915},
        {page, page.m_editPhone[2], CDlgCfgDevice::IDC_PHONE3, 1915},
        {ptz, ptz.m_editWait, CDlgTrigPtzSub::IDC_WAITTIME, 1911},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(f.edit.m_hWnd, f.dialog.GetDlgItem(f.field)->m_hWnd) << f.field;
        EXPECT_FALSE(SystemText(f.tip).IsEmpty()) << f.tip;
        EXPECT_EQ(f.edit.GetTipText(), SystemText(f.tip)) << f.field;
    }
    ptz.DestroyWindow();
}

// The linkage dialogs and the add-alarm-device dialog have the station's own skinned frame, like
// its other dialogs: while the screen is locked their caption does not drag them.
TEST_F(PeriphPage, TheLinkageAndAlarmDeviceDialogsHaveTheSkinnedFrame) {
    CDlgAddIOMain netInputs(&owner);
    netInputs.m_nMode = 2;
    CDlgSetRelayPort ports(&owner);
    CDlgAddTrig wizard;
    CDlgTrigger editor;
    editor.m_bModify = TRUE;
    editor.m_modify = AlarmSource{AlarmKindInput, 32};
    struct Case {
        const char* name;
        CDialog& dialog;
        UINT id;
    };
    UiApp().m_bSysLock = TRUE;
    for (const Case& c :
         {Case{"network inputs", netInputs, CDlgAddIOMain::IDD},
          Case{"output ports", ports, CDlgSetRelayPort::IDD}, Case{"add wizard", wizard, CDlgAddTrig::IDD},
          Case{"linkage editor", editor, CDlgTrigger::IDD}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.dialog.Create(c.id, &owner));
        c.dialog.ShowWindow(SW_SHOW);
        CRect window, client;
        c.dialog.GetWindowRect(&window);
        c.dialog.GetClientRect(&client);
        c.dialog.ClientToScreen(&client);
        const CPoint caption(window.CenterPoint().x, (window.top + client.top) / 2);
        EXPECT_EQ(c.dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTNOWHERE);
        c.dialog.DestroyWindow();
    }
    UiApp().m_bSysLock = FALSE;
}

TEST_F(PeriphPage, AlarmBoxDialogRefusesThenWritesTheCopies) {
    owner.script = {
        [&] {
            CDlgAddLocalIODev* local = g_pDlgAddLocalIODev.load();
            ASSERT_NE(local, nullptr);
            ASSERT_GT(local->m_listPort.GetItemCount(), 2);
            EXPECT_EQ(local->m_editAddress.GetTipText(), SystemText(1906)); // the address range
            CWnd* dialog = local->GetParent();
            dialog->SendMessage(WM_COMMAND, IDOK); // nothing ticked
            local->m_listPort.SetCheck(0, TRUE);
            local->m_listPort.SetCheck(local->m_nInNum, TRUE);
            local->SendDlgItemMessage(CDlgAddLocalIODev::IDC_COM, CB_SETCURSEL, 1, 0); // the modem's COM2
            dialog->SendMessage(WM_COMMAND, IDOK);
            local->SetDlgItemText(CDlgAddLocalIODev::IDC_ADDRESS, "256");
            local->SendDlgItemMessage(CDlgAddLocalIODev::IDC_COM, CB_SETCURSEL, 3, 0);
            dialog->SendMessage(WM_COMMAND, IDOK);
            local->SetDlgItemText(CDlgAddLocalIODev::IDC_ADDRESS, "7");
            dialog->SendMessage(WM_COMMAND, IDOK);
        },
    };
    owner.Start();
    page.OnBtnAddAlarmBox();
    EXPECT_TRUE(owner.script.empty());
    ASSERT_EQ(box->boxes.size(), 3u);
    EXPECT_EQ(box->boxes[0], std::string(SystemText(1765)));
    EXPECT_EQ(box->boxes[1], std::string(SystemText(1755)));
    EXPECT_EQ(box->boxes[2], std::string(SystemText(1736)));
    const SysEquipRecord& e = page.m_copies.equip;
    EXPECT_EQ(e.boxIsAdd, 1);
    EXPECT_EQ(e.byAlmComPort, 4);
    EXPECT_EQ(e.AlarmBox.boxAddress, 7);
    EXPECT_EQ(page.m_copies.sensors[0].IsUsed, 1);
    EXPECT_EQ(page.m_copies.relays[0].IsUsed, 1);
    EXPECT_EQ(theApp.m_sysEquip.boxIsAdd, 0); // not stored before the page's save
    EXPECT_EQ(Rows(), 11);
    // A second box is refused.
    page.OnBtnAddAlarmBox();
    ASSERT_EQ(box->boxes.size(), 4u);
    EXPECT_EQ(box->boxes[3], std::string(SystemText(1735)));
}

} // namespace
