// The custom stream quality dialog's checks and the camera stream dialog's panel, on windows of
// the test's own (no server).
#include "farconf/kit/msgboxex.h"
#include "tests/support/scroll_frame.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/streamdlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace farconf;

namespace {

std::vector<std::string> g_shown;

int Record(LPCSTR text, UINT) {
    g_shown.push_back(text);
    return IDOK;
}

struct Resources {
    HINSTANCE before = AfxGetResourceHandle();
    Resources() {
        AfxSetResourceHandle(FarconfResourceModule(false));
        SetFcMessageHook(&Record);
        g_shown.clear();
    }
    ~Resources() {
        SetFcMessageHook(nullptr);
        AfxSetResourceHandle(before);
    }
};

CString Text(CWnd& dialog, UINT id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

// A selection change of a list as the list reports it.
void Notify(CWnd& dialog, UINT id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
}

} // namespace

// OK keeps the dialog open with the range's message until the bit rate is 32..8192 kbps and the
// interval 1..400 (3..400 in BBP mode); a locked interval is still checked.
TEST(StreamDialogs, CustomValuesAreCheckedOnOK) {
    Resources r;
    const struct {
        const char* rate;
        const char* interval;
        int mode; // entry of the frame-mode list
        int lock;
        UINT message; // 0: accepted
    } cases[] = {
        {"32", "400", 1, 0, 0},     {"8192", "400", 0, 0, 0},   {"31", "25", 1, 0, 1208},
        {"8193", "25", 1, 0, 1208}, {"512", "0", 0, 0, 1051},   {"512", "2", 1, 0, 1052},
        {"512", "2", 0, 0, 0},      {"512", "401", 0, 1, 1051},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + c.interval);
        CDlgCfgCamStreamCustom dialog;
        dialog.m_lockFrame = c.lock;
        ASSERT_TRUE(dialog.Create(1029, nullptr));
        dialog.SetDlgItemText(1733, c.rate);
        dialog.SetDlgItemText(1151, c.interval);
        dialog.SendDlgItemMessage(1272, CB_SETCURSEL, c.mode, 0);
        g_shown.clear();
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        if (c.message) {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0], FcString(c.message).GetString());
            EXPECT_EQ(dialog.m_maxBitRate, 0u);
        } else {
            EXPECT_TRUE(g_shown.empty());
            EXPECT_EQ(dialog.m_maxBitRate, std::stoul(c.rate));
            EXPECT_EQ(dialog.m_frameMode, c.mode ? 2 : 0);
        }
        if (::IsWindow(dialog.m_hWnd))
            dialog.DestroyWindow();
    }
}

// The level list runs from level 1 (5) to level 6 (0, best); constant bit rate switches the level
// off and names the bit rate the stream's own, yet OK stores the level shown; the size per hour
// follows the typed bit rate.
TEST(StreamDialogs, CustomLevelsRateTypeAndSize) {
    Resources r;
    CDlgCfgCamStreamCustom dialog;
    dialog.m_picLevel = 0;
    dialog.m_bitRateType = 1;
    dialog.m_maxBitRate = 512;
    ASSERT_TRUE(dialog.Create(1029, nullptr));
    EXPECT_EQ(dialog.SendDlgItemMessage(1256, CB_GETCURSEL, 0, 0), 5);
    EXPECT_FALSE(dialog.GetDlgItem(1256)->IsWindowEnabled());
    EXPECT_EQ(Text(dialog, 1734), FcString(1205));
    EXPECT_EQ(Text(dialog, 1674), "225.0M");
    dialog.SetDlgItemText(1733, "2048");
    EXPECT_EQ(Text(dialog, 1674), "900.0M");
    dialog.SendDlgItemMessage(1042, CB_SETCURSEL, 0, 0);
    Notify(dialog, 1042);
    EXPECT_TRUE(dialog.GetDlgItem(1256)->IsWindowEnabled());
    EXPECT_EQ(Text(dialog, 1734), FcString(1206));
    dialog.SendDlgItemMessage(1256, CB_SETCURSEL, 1, 0);
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.m_bitRateType, 0);
    EXPECT_EQ(dialog.m_picLevel, 4);
    EXPECT_EQ(dialog.m_maxBitRate, 2048u);
    if (::IsWindow(dialog.m_hWnd))
        dialog.DestroyWindow();
}

// The camera stream dialog on a network camera of the cache: the plain lists; the main stream's
// values read from the controls survive a visit to the sub stream; OK writes the record.
TEST(StreamDialogs, CameraStreamDialogKeepsEachKindsValues) {
    Resources r;
    CFarconfApp app;
    app.m_camCfg[2].Base.IsUsed = 1;
    app.m_camCfg[2].Base.StateBit15 = 1;
    CDlgConfigCamStream dialog(app, 2);
    dialog.m_compress.Main.Resolution = 1;
    dialog.m_compress.Main.VideoBitrate = streamq::EncodeNetworkBitrate(512);
    dialog.m_compress.Sub.Resolution = 2;
    ASSERT_TRUE(dialog.Create(1148, nullptr));
    EXPECT_EQ(dialog.SendDlgItemMessage(1252, CB_GETCOUNT, 0, 0), 5);
    dialog.SendDlgItemMessage(1252, CB_SETCURSEL, 3, 0); // 4CIF
    Notify(dialog, 1252);
    dialog.SendDlgItemMessage(1222, CB_SETCURSEL, 1, 0);
    Notify(dialog, 1222);
    EXPECT_EQ(Text(dialog, 1252), "QCIF");
    EXPECT_EQ(dialog.m_compress.Main.Resolution, 3);
    dialog.SendDlgItemMessage(1222, CB_SETCURSEL, 0, 0);
    Notify(dialog, 1222);
    EXPECT_EQ(dialog.SendDlgItemMessage(1252, CB_GETCURSEL, 0, 0), 3);
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.m_compress.Main.Resolution, 3);
    if (::IsWindow(dialog.m_hWnd))
        dialog.DestroyWindow();
}

// The sound pane lists the named sounds; Test needs a selection, Modify and Delete a selected row
// past the first four.
TEST(MailPage, SoundPaneButtonsFollowTheSelection) {
    Resources r;
    CDlgMailCfg host(theFarconfApp); // any window of the library as the pane's parent
    ASSERT_TRUE(host.Create(1358, nullptr));
    CDlgChildAudio pane;
    ASSERT_TRUE(pane.Create(1348, &host));
    CfgDeviceRecord device;
    for (int n = 0; n < 7; ++n)
        std::snprintf(device.SoundNames[n * 2 % 16], sizeof device.SoundNames[0], "Sound %d", n);
    pane.Fill(device);
    auto* list = static_cast<CListCtrl*>(tavo::test::WrappedItem(pane, 1548));
    ASSERT_EQ(list->GetItemCount(), 7);
    const struct {
        std::vector<int> rows;
        bool test, modify;
    } cases[] = {{{}, false, false}, {{4}, true, true}, {{2}, true, false}, {{2, 4}, true, true}};
    for (const auto& c : cases) {
        for (int row = 0; row < 7; ++row)
            list->SetItemState(row, 0, LVIS_SELECTED);
        for (int row : c.rows)
            list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        pane.UpdateButtons();
        EXPECT_EQ(pane.GetDlgItem(1364)->IsWindowEnabled() != 0, c.test);
        EXPECT_EQ(pane.GetDlgItem(1369)->IsWindowEnabled() != 0, c.modify);
        EXPECT_EQ(pane.GetDlgItem(1242)->IsWindowEnabled() != 0, c.modify);
    }
    host.DestroyWindow();
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
    reinterpret_cast<std::vector<SIZE>*>(data)->push_back(
        SIZE{rect->right - rect->left, rect->bottom - rect->top});
    return TRUE;
}

} // namespace

// With the mouse on the second monitor the box opens topmost in that monitor's middle and cannot be
// moved off it; with the mouse on the first it opens centred and moves freely; on a single monitor
// it stays on the screen.
TEST(MessageBox, OpensOnTheMonitorOfTheMouseAndStaysOnIt) {
    Resources r;
    std::vector<SIZE> before;
    ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&before));
    POINT cursorBefore{};
    ::GetCursorPos(&cursorBefore);
    const SIZE two[] = {{800, 600}, {1024, 768}};
    const SIZE one[] = {{800, 600}};
    const struct {
        const SIZE* monitors;
        int count;
        POINT cursor;
        bool second;  // opens centred on the second monitor, topmost
        POINT moveTo; // then moved here
        POINT landsAt;
    } cases[] = {
        {two, 2, {1000, 300}, true, {-100, -100}, {800, 0}},
        {two, 2, {1000, 300}, true, {5000, 5000}, {-1, -1}}, // -1: the far edge of the second monitor
        {two, 2, {100, 100}, false, {-100, -100}, {-100, -100}},
        {one, 1, {100, 100}, false, {-100, 700}, {0, 470}},
    };
    for (const auto& c : cases) {
        gui::SetMonitors(c.monitors, c.count);
        ::SetCursorPos(c.cursor.x, c.cursor.y);
        CMessageBoxEx box;
        box.m_strText = "Saved.";
        ASSERT_TRUE(box.Create(1382, nullptr));
        CRect shown;
        box.GetWindowRect(&shown);
        EXPECT_EQ(shown.Height(), 130);
        const bool topmost = (box.GetExStyle() & WS_EX_TOPMOST) != 0;
        EXPECT_EQ(topmost, c.second) << c.cursor.x;
        if (c.second) {
            EXPECT_EQ(shown.left, 800 + (1024 - shown.Width()) / 2);
            EXPECT_EQ(shown.top, (768 - shown.Height()) / 2);
        }
        box.MoveWindow(c.moveTo.x, c.moveTo.y, shown.Width(), shown.Height());
        CRect moved;
        box.GetWindowRect(&moved);
        const POINT expected =
            c.landsAt.x == -1 ? POINT{1824 - shown.Width(), 768 - shown.Height()} : c.landsAt;
        EXPECT_EQ(moved.left, expected.x) << c.count << " " << c.moveTo.x;
        EXPECT_EQ(moved.top, expected.y) << c.count << " " << c.moveTo.x;
        box.DestroyWindow();
    }
    gui::SetMonitors(before.data(), static_cast<int>(before.size()));
    ::SetCursorPos(cursorBefore.x, cursorBefore.y);
}
