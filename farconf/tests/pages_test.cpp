// Pages and dialogs of the remote configuration window against a server that refuses: what the
// user is told, and that neither the cache nor the page keeps what the server did not take.
#include "cfg_session.h"
#include "tests/support/script_wnd.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/userpage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace farconf;

namespace {

using Session = FakeSession;

} // namespace

TEST(FarconfPages, CameraSetsRefusedByTheServerAreReportedAndNotCached) {
    Session s;
    CfgCameraRecord& cached = s.app.m_camCfg[3];
    cached.Base.IsUsed = 1;
    std::strcpy(cached.Base.CameraName, "Gate");
    // 2: no right; 5: no such camera; 0 (no answer) and an unknown code are failures too.
    const struct {
        DWORD result;
        std::string message;
    } answers[] = {{2, FcString(1902).GetString()},
                   {5, std::string(FcString(1903).GetString()) + "Lobby"},
                   {9, FcString(1904).GetString()}};
    for (const auto& a : answers) {
        CDlgCfgCamInfo dialog(s.app, 3);
        ASSERT_TRUE(dialog.Create(1010, nullptr));
        ASSERT_EQ(dialog.m_edits.size(), 1u);
        std::strcpy(dialog.m_edits[0].base.CameraName, "Lobby");
        s.peer.Answer(CfgReply(a.result, 16));
        g_shown.clear();
        EXPECT_FALSE(dialog.ApplyRow(0));
        ASSERT_EQ(g_shown.size(), 1u) << a.result;
        EXPECT_EQ(g_shown[0], a.message);
        EXPECT_STREQ(cached.Base.CameraName, "Gate");
        dialog.DestroyWindow();
    }
    // Accepted: the cache takes the name; nothing changed, nothing is sent.
    CDlgCfgCamInfo dialog(s.app, 3);
    ASSERT_TRUE(dialog.Create(1010, nullptr));
    std::strcpy(dialog.m_edits[0].base.CameraName, "Lobby");
    s.peer.Answer(CfgReply(1, 16));
    EXPECT_TRUE(dialog.ApplyRow(0));
    EXPECT_STREQ(cached.Base.CameraName, "Lobby");
    const int sent = s.peer.Requests();
    EXPECT_TRUE(dialog.ApplyRow(0));
    EXPECT_EQ(s.peer.Requests(), sent);
    dialog.DestroyWindow();
}

TEST(FarconfPages, AUserTheServerRefusesLeavesNoRowForTheNextSend) {
    Session s;
    for (auto& u : s.app.m_userCfg)
        u.UserID = kFreeUserId;
    s.app.m_userCfg[0].UserID = 0;
    s.app.m_userCfg[0].UserType = 0;
    std::strcpy(s.app.m_userCfg[0].cUserName, "admin");
    s.app.m_bNotAdmin = 0;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgUser page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    std::memcpy(static_cast<void*>(page.m_users), s.app.m_userCfg, sizeof page.m_users);
    page.RefreshPage();
    s.peer.Answer(CfgReply(2, 16));
    // The add dialog, filled and confirmed while it runs.
    script.script = {[] {
        HWND dialog = GetActiveWindow();
        SetDlgItemText(dialog, 1126, "night");
        SetDlgItemText(dialog, 1127, "4321");
        SetDlgItemText(dialog, 1128, "4321");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    }};
    script.Start();
    page.OnAdd();
    EXPECT_TRUE(script.script.empty());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], FcString(1372).GetString());
    // The refused row is gone from the page's table: the next send carries the server's rows only.
    for (int i = 1; i < FARCONF_USERS; ++i)
        EXPECT_EQ(page.m_users[i].UserID, kFreeUserId) << i;
    page.DestroyPage();
}

TEST(FarconfPages, CopyToListsByCameraNumberAndCopiesAllButNameAreasAndPicture) {
    Session s;
    // Channel words the server reported as it liked: the result names cameras by their number.
    for (int camera : {2, 5, 9}) {
        s.app.m_camCfg[camera].Base.IsUsed = 1;
        s.app.m_camCfg[camera].Channel = 200u + static_cast<DWORD>(camera);
    }
    s.app.m_camCfg[9].Base.StateBit7 = 1; // disabled: not listed
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    script.script = {[] {
        HWND dialog = GetActiveWindow();
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1377, BN_CLICKED), 0);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    }};
    script.Start();
    CDlgCopyTo copy(s.app);
    copy.m_nSource = 2;
    ASSERT_EQ(copy.DoModal(), IDOK);
    EXPECT_EQ(copy.m_result, std::vector<int>{5});

    CfgCamBase source, target;
    CfgCamPTZ sourcePtz, targetPtz;
    source.ShowOsd = 1;
    source.OsdType = 10;
    source.OsdTopLeftX = 300;
    source.EnableHide = 1;
    source.HideArea[0][2] = 50;
    source.Brightness = 9;
    std::strcpy(source.CameraName, "Gate");
    sourcePtz.Type = 20;
    sourcePtz.Carried = 1;
    target.HideArea[0][2] = 70;
    target.VideoFormat = 1;
    target.Brightness = 3;
    target.ServPort = 8000;
    std::strcpy(target.CameraName, "Lobby");
    targetPtz.Carried = 2;
    CopyCameraSettings(target, targetPtz, source, sourcePtz);
    EXPECT_EQ(target.ShowOsd, 1);
    EXPECT_EQ(target.OsdType, 10);
    EXPECT_EQ(target.OsdTopLeftX, 300);
    EXPECT_EQ(target.EnableHide, 1u);
    EXPECT_EQ(target.HideArea[0][2], 70);
    EXPECT_EQ(target.VideoFormat, 1u);
    EXPECT_EQ(target.Brightness, 3);
    EXPECT_EQ(target.ServPort, 8000u);
    EXPECT_STREQ(target.CameraName, "Lobby");
    EXPECT_EQ(targetPtz.Type, 20);
    EXPECT_EQ(targetPtz.Carried, 2);
}

// The rest of a copy: the weekday encoding between camera classes both ways, the name kept inside
// the picture, a target without the high sizes keeping its own main size as custom, and an NTSC
// target of a PAL source with its masks cut to 480 lines.
TEST(FarconfPages, CopiedStreamsAndItemsFitTheTarget) {
    const auto extent = [](const std::string& text) {
        return text == "Lobby" ? CSize(60, 16) : CSize(100, 16);
    };
    CfgCamBase local, network;
    local.IsLocal = 1;
    local.VideoFormat = 2;
    local.OsdType = 10;
    network.VideoFormat = 1;
    network.ShowNameTopLeftX = 600;
    std::strcpy(network.CameraName, "Lobby");
    network.HideArea[0][1] = 400;
    network.HideArea[0][3] = 160;
    CfgCamCompress localStreams, networkStreams;
    CfgCamPTZ ptz, otherPtz;
    CopyCameraSettings(network, otherPtz, local, ptz);
    CopyCameraStreams(network, networkStreams, local, localStreams, false, extent);
    EXPECT_EQ(network.OsdType, 4);
    EXPECT_EQ(network.ShowWeek, 1u);
    EXPECT_EQ(network.ShowNameTopLeftX, 0); // the source's position, inside the picture
    EXPECT_EQ(network.HideArea[0][3], 80);
    network.ShowNameTopLeftX = 600;
    CfgCamBase name = local;
    std::strcpy(name.CameraName, "Lobby");
    CopyCameraStreams(name, localStreams, network, networkStreams, false, extent);
    EXPECT_EQ(name.OsdType, 10);
    CfgCamBase target = network;
    target.ShowNameTopLeftX = 600;
    CopyCameraStreams(target, networkStreams, network, networkStreams, false, extent);
    EXPECT_EQ(target.ShowNameTopLeftX, 584);

    CfgCamBase high = network, plain = network;
    high.StateBit15 = 1;
    CfgCamCompress uxga, own;
    uxga.Main.Resolution = 17;
    uxga.Main.VideoBitrate = 0x80000000u | (4096u << 10);
    own.Main.Resolution = 3;
    own.Main.VideoBitrate = 0x80000000u | (1024u << 10);
    CopyCameraStreams(plain, own, high, uxga, false, extent);
    EXPECT_EQ(own.Main.Resolution, 3);
    EXPECT_EQ(own.Main.VideoBitrate, 0x80000000u | (1024u << 10));
    EXPECT_EQ(own.recCustom, 1);
}

// Every pop-up is modal to the window it was opened from and opens centred on it: a click on that
// window leaves the pop-up active in front, and the camera dialog cannot be opened a second time.
TEST(FarconfPages, PopUpsAreModalToTheWindowTheyOpenFromAndCentredOnIt) {
    Session s;
    for (int camera : {3, 5}) {
        s.app.m_camCfg[camera].Base.IsUsed = 1;
        std::strcpy(s.app.m_camCfg[camera].Base.CameraName, "Gate");
    }
    CWnd page;
    ASSERT_TRUE(page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 1400, 900, nullptr, nullptr));
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    struct Seen {
        HWND dialog = nullptr;
        HWND owner = nullptr;
        BOOL pageEnabled = TRUE;
        CPoint offCentre;
        HWND activeAfterClick = nullptr;
        bool inFrontAfterClick = false; // above the page
    };
    const auto watch = [&](Seen& seen) {
        return std::vector<std::function<void()>>{
            [&] {
                seen.dialog = GetActiveWindow();
                seen.owner = GetWindow(seen.dialog, GW_OWNER);
                seen.pageEnabled = page.IsWindowEnabled();
                CRect d, p;
                GetWindowRect(seen.dialog, &d);
                page.GetWindowRect(&p);
                seen.offCentre = d.CenterPoint() - p.CenterPoint();
                gui::InjectMouseMove(5, 5); // on the page, beside the pop-up
                gui::InjectMouseButton(gui::MouseButton::Left, true);
                gui::InjectMouseButton(gui::MouseButton::Left, false);
            },
            [&] {
                seen.activeAfterClick = GetActiveWindow();
                for (HWND w = GetTopWindow(nullptr); w != nullptr && w != page.m_hWnd;
                     w = GetWindow(w, GW_HWNDNEXT))
                    seen.inFrontAfterClick = seen.inFrontAfterClick || w == seen.dialog;
                SendMessage(seen.dialog, WM_COMMAND, IDCANCEL, 0);
            }};
    };
    const auto check = [&](const Seen& seen) {
        ASSERT_NE(seen.dialog, nullptr);
        EXPECT_NE(seen.dialog, page.m_hWnd);
        EXPECT_EQ(seen.owner, page.m_hWnd);
        EXPECT_FALSE(seen.pageEnabled);
        EXPECT_LE(std::abs(seen.offCentre.x), 1);
        EXPECT_LE(std::abs(seen.offCentre.y), 1);
        EXPECT_EQ(seen.activeAfterClick, seen.dialog);
        EXPECT_TRUE(seen.inFrontAfterClick);
    };
    {
        SCOPED_TRACE("the camera dialog, opened with its page as parent");
        Seen seen;
        script.script = watch(seen);
        script.Start();
        CDlgCfgCamInfo dialog(s.app, 3, &page);
        dialog.DoModal();
        check(seen);
    }
    {
        SCOPED_TRACE("a pop-up opened without a parent belongs to the active window");
        page.SetActiveWindow();
        Seen seen;
        script.script = watch(seen);
        script.Start();
        CDlgCopyTo copy(s.app);
        copy.m_nSource = 3;
        copy.DoModal();
        check(seen);
    }
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), page.m_hWnd);
    page.DestroyWindow();
}
