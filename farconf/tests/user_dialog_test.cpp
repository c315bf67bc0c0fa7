// The add and modify user dialog: bound MAC texts, and the rights groups with the cameras the cache
// lists (rights of cameras not listed keep their bits).
#include "farconf/kit/msgboxex.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/userpage.h"
#include "farconf/kit/skindialog.h"
#include "tests/support/address_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace farconf;

// A text passes with colons or hyphens, in either letter case and with blanks around it. An empty
// one also passes and yields six zero bytes, while five groups or a non-hex digit fail.
TEST(UserDialog, BoundMacTexts) {
    const struct {
        const char* text;
        bool ok;
        BYTE mac[6];
    } cases[] = {
        {"AA:BB:CC:DD:EE:0F", true, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F}},
        {" aa-bb-cc-dd-ee-ff ", true, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"00-00-00-00-00-00", true, {0, 0, 0, 0, 0, 0}},
        {"", true, {0, 0, 0, 0, 0, 0}},
        {"aa-bb-cc-dd-ee", false, {}},
        {"ag-bb-cc-dd-ee-ff", false, {}},
    };
    for (const auto& c : cases) {
        // Starting from 1..6 shows that the zeros expected for an empty text are written by
        // ParseMac and not left over.
        BYTE mac[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(CDlgAddUser::ParseMac(c.text, mac), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(std::memcmp(mac, c.mac, 6), 0) << c.text;
    }
}

namespace {
// At namespace scope so that the message hook, a lambda without captures, can reach it.
std::vector<std::string> g_userBoxes;
} // namespace

// Unticks one camera, switches the list to another group, ticks a row there and presses OK twice,
// first with an incomplete address. The untick must survive the switch, since the first group is
// not shown again before OK.
TEST(UserDialog, RightsGroupsKeepWhatTheListDoesNotShow) {
    const HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(FarconfResourceModule(false));
    g_userBoxes.clear();
    SetFcMessageHook([](LPCSTR text, UINT) { return g_userBoxes.push_back(text), IDOK; });
    CfgUserRecord table[FARCONF_USERS];
    // A default record has UserID 0, which would count as a taken row.
    for (auto& u : table)
        u.UserID = kFreeUserId;
    static CfgCameraRecord cameras[FARCONF_CAMERAS];
    for (int c = 0; c < 3; ++c) {
        cameras[c].Base.IsUsed = 1;
        std::snprintf(cameras[c].Base.CameraName, sizeof cameras[c].Base.CameraName, "Cam %d", c);
    }
    cameras[1].Base.StateBit7 = 1; // disabled: not listed
    CDlgAddUser dialog(table, false, "admin");
    dialog.m_pCameras = cameras;
    dialog.m_nMode = 1;
    std::strcpy(dialog.m_user.cUserName, "night");
    // Bits 0 to 2 grant cameras 0, 1 and 2, so the unlisted camera 1 holds a right too.
    dialog.m_user.NVRRight[0][0] = 0x7;
    dialog.m_user.NVRRight[0][1] = 0;
    // 1020 is 0x3FC, bits 2 to 9, so row 12 starts unticked.
    dialog.m_user.NVRRight[4][0] = 1020;
    ASSERT_TRUE(dialog.Create(1068, nullptr));
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1187));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(list->GetCheck(0));
    EXPECT_TRUE(list->GetCheck(1));
    list->SetCheck(0, FALSE);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1655, BN_CLICKED), 0);
    ASSERT_EQ(list->GetItemCount(), 18);
    EXPECT_FALSE(list->GetCheck(12));
    list->SetCheck(12, TRUE);
    dialog.SetDlgItemText(1131, "00-1A-2B-3C-4D-5E");
    dialog.SendDlgItemMessage(1130, IPM_SETADDRESS, 0, 0xC0A80114);
    tavo::test::BlankAddressNumber(dialog.GetDlgItem(1130)->m_hWnd, 3); // 192.168.1.<blank>
    // The blank last number makes OK show one message and leave the address at 0; the dialog stays
    // usable for the second try.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(g_userBoxes, std::vector<std::string>{std::string(FcString(1193))});
    EXPECT_EQ(dialog.m_user.IPAddr, 0u);
    dialog.SendDlgItemMessage(1130, IPM_SETADDRESS, 0, 0xC0A80114);
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    // 0x7 without bit 0 is 0x6: camera 1 keeps its bit although no row stood for it.
    EXPECT_EQ(dialog.m_user.NVRRight[0][0], 0x6u);
    EXPECT_EQ(dialog.m_user.NVRRight[4][0], 1020u | (1u << 12));
    EXPECT_EQ(dialog.m_user.IPAddr, 0xC0A80114u);
    EXPECT_EQ(dialog.m_user.macAddr[1], 0x1A);
    if (::IsWindow(dialog.m_hWnd))
        dialog.DestroyWindow();
    SetFcMessageHook(nullptr);
    AfxSetResourceHandle(before);
}

// The wheel over the rights list scrolls it, wherever the focus is in the dialog.
TEST(UserDialog, TheWheelOverTheRightsListScrollsIt) {
    const HINSTANCE before = AfxGetResourceHandle();
    AfxSetResourceHandle(FarconfResourceModule(false));
    CfgUserRecord table[FARCONF_USERS];
    for (auto& u : table)
        u.UserID = kFreeUserId;
    static CfgCameraRecord cameras[FARCONF_CAMERAS];
    CDlgAddUser dialog(table, false, "admin");
    dialog.m_pCameras = cameras;
    ASSERT_TRUE(dialog.Create(1068, nullptr));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1655, BN_CLICKED), 0);
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(1187));
    // Without more rows than fit on a page, the wheel would have nothing to scroll.
    ASSERT_GT(list->GetItemCount(), list->GetCountPerPage());
    dialog.ShowWindow(SW_SHOW);
    dialog.GetDlgItem(1126)->SetFocus(); // the name
    CRect r;
    list->GetWindowRect(&r);
    // Down comes first, so that the notch up has a scrolled list to bring back to row 0.
    for (const auto& [delta, top] : {std::pair{-WHEEL_DELTA, true}, {WHEEL_DELTA, false}}) {
        gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
        gui::InjectMouseWheel(delta);
        MSG msg;
        // Draining with PeekMessage ends once the queue is empty, where GetMessage would block.
        // PreTranslateMessage sees each message before dispatch, as in MFC's own loop.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!static_cast<CWnd&>(dialog).PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        EXPECT_EQ(list->GetTopIndex() > 0, top) << delta;
    }
    dialog.DestroyWindow();
    AfxSetResourceHandle(before);
}
