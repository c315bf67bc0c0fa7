// The state window (lists filled from the tables, notifications, the refresh, the clicks that switch
// an output or an input's flag) and the device information dialog (the port check and what is sent
// to the discovery library), over fake device calls and recorded message boxes.
#include "config/device/brix_changedev.h"
#include "config/device/cam_state.h"
#include "config/system/dialog_kit.h"

#include "engine/app_object.h"
#include "tests/support/box_app.h"
#include "tests/support/mfc_pump.h"

#include "platform/gui/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The tests here drive two dialogs through window messages and direct calls, then check what the
// dialogs show, store and send. Before each test the fixture resets the tables in theApp, which
// outlive a test, and puts recording lambdas in the static function pointers through which the
// state window reaches its devices. The device information test installs its own recorder for
// sending. Tables, flags and original values are set before a dialog is created, because its
// creation already displays them. Message boxes are collected by the shared application object and
// compared by their text.
extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::CBoxApp;
// Created by the first SetUp and then shared by the later tests, which clear only its list of
// boxes.
CBoxApp* g_app = nullptr;

std::vector<std::string> g_switched; // "index:on" of every output switched
BYTE g_outputs[4]{};                 // what the device reports
std::vector<LONG> g_polled;          // the logins asked for their outputs

// Each test starts from empty tables, cleared records and an open owner window for its dialog's
// parent.
class StateWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_app)
            g_app = new CBoxApp;
        g_app->boxes.clear();
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        Clear();
        g_switched.clear();
        g_polled.clear();
        std::memset(g_outputs, 0, sizeof g_outputs);
        // A lambda without captures converts to a plain function pointer, so both fakes have to
        // record into globals. This one copies all four states on each call, and the dialog picks
        // the one it wants by the output's byIndex.
        CDlgCamState::s_pfnGetAlarmOut = [](LONG login, BYTE* states) {
            g_polled.push_back(login);
            std::memcpy(states, g_outputs, 4);
            return 1;
        };
        CDlgCamState::s_pfnSetAlarmOut = [](LONG index, BOOL on) {
            g_switched.push_back(std::to_string(index) + ":" + std::to_string(on));
            return 0;
        };
        ASSERT_TRUE(
            owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, nullptr));
    }
    void TearDown() override {
        owner.DestroyWindow();
        gui::UnregisterResources(nullptr);
        Clear();
    }
    // Runs before and after each test, so neither leftovers from an earlier test nor this one's
    // entries leak through theApp. The switch flags go back to 1, not 0: 1 is the state that shows
    // image 6 in the inputs' column 2.
    static void Clear() {
        for (auto& s : theApp.m_Dev)
            s.Record() = NvrDevRecord();
        for (auto& s : theApp.m_Sensor)
            s = SensorDeviceRecord();
        for (auto& r : theApp.m_Relay)
            r = RelayDeviceRecord();
        for (LONG& on : theApp.m_sys.m_nAlarmInSwitch)
            on = 1;
    }
    // Cameras in slots 0 and 5; inputs 0 (the alarm box's) and 3 (a device's); outputs 1 (output 2 of
    // a device) and 2 (the alarm box's).
    static void Configure() {
        // The gap between the slots keeps row and slot apart: slot 5 is row 1, so code that mixed
        // up the two would fail the checks.
        for (int slot : {0, 5}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam %d", slot);
        }
        theApp.m_Sensor[0].IsUsed = 1;
        theApp.m_Sensor[3].IsUsed = 1;
        theApp.m_Sensor[3].Handle = 7;
        theApp.m_Relay[1].IsUsed = 1;
        // The handle is the login that a poll passes on, so 4 is what g_polled must hold after a
        // refresh. Relay 2 gets no handle, which marks it as the alarm box's.
        theApp.m_Relay[1].Handle = 4;
        theApp.m_Relay[1].byIndex = 2;
        theApp.m_Relay[2].IsUsed = 1;
    }
    // Gives the image index of one column for each row from the top; an empty list gives an empty
    // vector.
    static std::vector<int> Column(CListCtrl& list, int column) {
        std::vector<int> images;
        for (int row = 0; row < list.GetItemCount(); ++row)
            images.push_back(CDlgCamState::ImageAt(list, row, column));
        return images;
    }
    // The bare NMHDR carries no row, so the dialog can learn it only from the selection made here.
    // Earlier selections are not cleared: a test that moves on to another row must deselect the
    // old one first. SendMessage returns after the click is handled, so results can be checked at
    // once.
    static void Click(CDlgCamState& dialog, CListCtrl& list, int id, int row) {
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        NMHDR nm{list.m_hWnd, UINT_PTR(id), UINT(NM_CLICK)};
        dialog.SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&nm));
    }
    CWnd owner;
};

TEST_F(StateWindows, ListsShowTheTablesAndFollowTheNotifications) {
    Configure();
    CDlgCamState dialog(&owner);
    ASSERT_TRUE(dialog.Create(CDlgCamState::IDD, &owner));
    ASSERT_EQ(dialog.m_listCamera.GetItemCount(), 2);
    // The slot sits in the high word of the item data: slot 5 gives 5 * 65536 = 327680.
    EXPECT_EQ(dialog.m_listCamera.GetItemData(1), DWORD_PTR(5 * 65536));
    EXPECT_EQ(dialog.m_listCamera.GetItemText(1, 0), CString("cam 5"));
    for (int c = 0; c <= 4; ++c)
        EXPECT_EQ(Column(dialog.m_listCamera, c), std::vector<int>(2, std::vector<int>{1, 7, 3, 5, 9}[c]))
            << c;
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 1), (std::vector<int>{2, 2}));
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 2), (std::vector<int>{6, 6}));
    EXPECT_EQ(Column(dialog.m_listAlarmOut, 1), (std::vector<int>{2, 2}));

    // Camera alarms by their key (kind * 100000 + slot * 100 + camera) change their column at once.
    struct Case {
        LONG kind;
        int column, begin, end;
    } cases[] = {{2, 3, 4, 5}, {3, 2, 2, 3}, {4, 4, 8, 9}};
    for (const Case& c : cases) {
        // For kind 2 the key is 2 * 100000 + 5 * 100 = 200500, which is slot 5, camera 0. Row 1
        // then shows image 4 in column 3, and 5 once the alarm ends, while row 0 keeps its idle
        // image.
        dialog.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, c.kind * 100000 + 5 * 100);
        EXPECT_EQ(Column(dialog.m_listCamera, c.column),
                  (std::vector<int>{std::vector<int>{1, 7, 3, 5, 9}[c.column], c.begin}))
            << c.kind;
        dialog.SendMessage(CDlgCamState::WM_ALARM_END, 0, c.kind * 100000 + 5 * 100);
        EXPECT_EQ(Column(dialog.m_listCamera, c.column)[1], c.end) << c.kind;
    }
    // An input's alarm shows at the next refresh; its end at once.
    dialog.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, 100000 + 3 * 100);
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 1), (std::vector<int>{2, 2}));
    dialog.Refresh();
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 1), (std::vector<int>{2, 5}));
    dialog.SendMessage(CDlgCamState::WM_ALARM_END, 0, 100000 + 3 * 100);
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 1), (std::vector<int>{2, 2}));
    dialog.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, 900000 + 5 * 100); // another kind: nothing
    EXPECT_EQ(Column(dialog.m_listCamera, 3), (std::vector<int>{5, 5}));

    // Rows come and go with the notifications; negative indexes are ignored.
    theApp.m_Relay[9].IsUsed = 1;
    dialog.SendMessage(CDlgCamState::WM_OUTPUT_ADDED, 0, 9);
    dialog.SendMessage(CDlgCamState::WM_OUTPUT_ADDED, 0, -1);
    EXPECT_EQ(dialog.m_listAlarmOut.GetItemCount(), 3);
    // Slot 0 is already listed, and adding it again appends a second row: slots 0, 5 become 0, 5,
    // 0. Removing slot 5 then leaves 0, 0, so row 1 has item data 0. The removal carries the slot
    // in wParam, while inputs and outputs carry their index in lParam.
    dialog.SendMessage(CDlgCamState::WM_CAMERA_ADDED, 0, 0);
    dialog.SendMessage(CDlgCamState::WM_CAMERA_REMOVED, 5, 0);
    ASSERT_EQ(dialog.m_listCamera.GetItemCount(), 2);
    EXPECT_EQ(dialog.m_listCamera.GetItemData(1), DWORD_PTR(0));
    dialog.SendMessage(CDlgCamState::WM_INPUT_REMOVED, 0, 3);
    dialog.SendMessage(CDlgCamState::WM_INPUT_REMOVED, 0, -3);
    EXPECT_EQ(dialog.m_listAlarmIn.GetItemCount(), 1);
    dialog.DestroyWindow();
}

TEST_F(StateWindows, RefreshAndClicksSwitchOnlyNetworkAlarms) {
    Configure();
    CDlgCamState dialog(&owner);
    ASSERT_TRUE(dialog.Create(CDlgCamState::IDD, &owner));
    theApp.m_Dev[5].Camera.Connected = 1;
    theApp.m_Dev[0].Camera.IsRecording = 1;
    // Relay 1 has byIndex 2, so this entry is the one that turns it on.
    g_outputs[2] = 1;
    dialog.Refresh();
    EXPECT_EQ(Column(dialog.m_listCamera, 0), (std::vector<int>{1, 0}));
    EXPECT_EQ(Column(dialog.m_listCamera, 1), (std::vector<int>{6, 7}));
    EXPECT_EQ(g_polled, std::vector<LONG>{4}); // the alarm box's output is not asked
    EXPECT_EQ(Column(dialog.m_listAlarmOut, 1), (std::vector<int>{3, 2}));
    // The flag is indexed by relay, not by row: relay 1 is row 0 of the list.
    EXPECT_TRUE(dialog.m_bAlarmOutOn[1]);
    // The engine's switch flags: set shows OFF, clear shows ON.
    theApp.m_sys.m_nAlarmInSwitch[3] = 0;
    theApp.m_Dev[5].Camera.Connected = 0;
    dialog.Refresh();
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 2), (std::vector<int>{6, 7}));
    EXPECT_EQ(Column(dialog.m_listCamera, 0), (std::vector<int>{1, 1}));

    // Output clicks switch the device's output off and on; the alarm box's output is left alone.
    Click(dialog, dialog.m_listAlarmOut, CDlgCamState::IDC_OUTPUTS, 0);
    Click(dialog, dialog.m_listAlarmOut, CDlgCamState::IDC_OUTPUTS, 0);
    // Without this row 0 would stay selected beside row 1, and the click could act on the wrong
    // output.
    dialog.m_listAlarmOut.SetItemState(0, 0, LVIS_SELECTED);
    Click(dialog, dialog.m_listAlarmOut, CDlgCamState::IDC_OUTPUTS, 1);
    EXPECT_EQ(g_switched, (std::vector<std::string>{"1:0", "1:1"}));
    EXPECT_EQ(Column(dialog.m_listAlarmOut, 1), (std::vector<int>{3, 2}));
    // Input clicks flip the switch flag of a device's input only; nothing is sent.
    Click(dialog, dialog.m_listAlarmIn, CDlgCamState::IDC_INPUTS, 1);
    EXPECT_EQ(theApp.m_sys.m_nAlarmInSwitch[3], 1);
    EXPECT_EQ(Column(dialog.m_listAlarmIn, 2), (std::vector<int>{6, 6}));
    dialog.m_listAlarmIn.SetItemState(1, 0, LVIS_SELECTED);
    Click(dialog, dialog.m_listAlarmIn, CDlgCamState::IDC_INPUTS, 0);
    EXPECT_EQ(theApp.m_sys.m_nAlarmInSwitch[0], 1);
    EXPECT_EQ(g_switched.size(), 2u);
    dialog.DestroyWindow();
}

// SetUp does not clear this list, so the test empties it before each case.
std::vector<std::string> g_sent;
int g_sendResult = 1;

TEST_F(StateWindows, DeviceInformationSendsAValidPortAndKeepsWhatWasSaved) {
    CDlgBrixChangeDev::s_pfnSendUpdateIp = [](const char* mac, const char* address, const char* mask,
                                              const char* password, const char* port) {
        g_sent.push_back(std::string(mac) + " " + address + " " + mask + " " + password + " " + port);
        return g_sendResult;
    };
    // The cases sit on both edges of the accepted range, 2000 to 65534. 1999, 65535 and an empty
    // port show box 1612 and send nothing. 65534 is sent with a failing result, which shows box
    // 1678 and leaves the dialog unmodified.
    struct Case {
        const char* port;
        int result;
        std::vector<UINT> boxes;
        bool sent, modified;
    } cases[] = {
        {"1999", 1, {1612}, false, false}, {"65535", 1, {1612}, false, false}, {"", 1, {1612}, false, false},
        {"2000", 1, {1679}, true, true},   {"65534", 0, {1678}, true, false},
    };
    for (const Case& c : cases) {
        g_sent.clear();
        g_sendResult = c.result;
        g_app->boxes.clear();
        CDlgBrixChangeDev dialog(&owner);
        std::strcpy(dialog.m_szOrgDevNo, "SIM-0042");
        std::strcpy(dialog.m_szOrgSoftVer, "V3.0 build 120");
        std::strcpy(dialog.m_szOrgMac, "02-00-c0-a8-01-40");
        dialog.m_dwOrgIP = 0xC0A80140;
        dialog.m_dwOrgMask = 0xFFFFFF00;
        dialog.m_dwOrgPort = 8000;
        ASSERT_TRUE(dialog.Create(CDlgBrixChangeDev::IDD, &owner)) << c.port;
        CString shown;
        dialog.GetDlgItemText(CDlgBrixChangeDev::IDC_MAC, shown);
        EXPECT_EQ(shown, CString("02-00-c0-a8-01-40"));
        EXPECT_EQ(dialog.GetDlgItemInt(CDlgBrixChangeDev::IDC_PORT, nullptr, FALSE), 8000u);
        // The address is packed with its first part in the highest byte: 0x0A000014 is sent as
        // text beginning with 10 and ending with 20.
        dialog.SendDlgItemMessage(CDlgBrixChangeDev::IDC_ADDRESS, IPM_SETADDRESS, 0, 0x0A000014);
        dialog.SendDlgItemMessage(CDlgBrixChangeDev::IDC_MASK, IPM_SETADDRESS, 0, 0xFFFF0000);
        dialog.SetDlgItemText(CDlgBrixChangeDev::IDC_PORT, c.port);
        dialog.SetDlgItemText(CDlgBrixChangeDev::IDC_PASSWORD, "admin pw");
        dialog.SendMessage(WM_COMMAND, CDlgBrixChangeDev::IDC_MODIFY, 0);
        // A refused port sends nothing, so IsSending() alone could not show that the attempt is
        // over; waiting for a box as well covers both outcomes.
        ASSERT_TRUE(tavo::test::PumpUntil([&] { return !dialog.IsSending() && !g_app->boxes.empty(); }))
            << c.port;
        std::vector<std::string> expected;
        for (UINT id : c.boxes)
            expected.push_back(std::string(SystemText(id)));
        EXPECT_EQ(g_app->boxes, expected) << c.port;
        EXPECT_EQ(g_sent,
                  c.sent ? std::vector<std::string>{std::string(
                                                        "02-00-c0-a8-01-40 10.0.0.20 255.255.0.0 admin pw ") +
                                                    c.port}
                         : std::vector<std::string>{})
            << c.port;
        EXPECT_EQ(dialog.m_bModified, c.modified ? TRUE : FALSE) << c.port;
        // The original values take on the new ones only after a successful send; a refused or
        // failed attempt keeps the old address and port 8000.
        EXPECT_EQ(dialog.m_dwOrgIP, c.modified ? 0x0A000014u : 0xC0A80140u) << c.port;
        EXPECT_EQ(dialog.m_dwOrgPort, c.modified ? DWORD(std::atoi(c.port)) : 8000u) << c.port;
        EXPECT_TRUE(::IsWindow(dialog.m_hWnd)) << "the dialog stays open: " << c.port;
        dialog.DestroyWindow();
    }
}

} // namespace
