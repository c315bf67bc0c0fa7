// Pages and dialogs of the remote configuration window against a server that refuses: what the
// user is told, and that neither the cache nor the page keeps what the server did not take.
#include "cfg_session.h"
#include "tests/support/script_wnd.h"
#include "tests/support/scroll_frame.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/netpage.h"
#include "farconf/pages/ptzdlg.h"
#include "farconf/pages/ptzlink.h"
#include "farconf/pages/streamdlg.h"
#include "farconf/pages/userpage.h"
#include "ui/tipedit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace farconf;

namespace {

using Session = FakeSession;

} // namespace

TEST(FarconfPages, CameraSetsRefusedByTheServerAreReportedAndNotCached) {
    Session s;
    CfgCameraRecord& cached = s.app.m_camCfg[3];
    s.Camera(3, "Gate");
    cached.Base.ServPort = 8000;
    // 2: no right; 6: user error; 0 (no answer) and an unknown code are failures too; 5: the
    // camera is named after every camera was tried.
    const struct {
        DWORD result;
        std::string message;
    } answers[] = {{2, FcString(1178).GetString()},
                   {6, FcString(1323).GetString()},
                   {9, FcString(1904).GetString()},
                   {5, std::string("Gate") + FcString(1322).GetString()}};
    for (const auto& a : answers) {
        CDlgCfgCamInfo dialog(s.app, 3);
        ASSERT_TRUE(dialog.Create(1010, nullptr));
        ASSERT_EQ(dialog.m_edits.size(), 1u);
        std::strcpy(dialog.m_edits[0].base.CameraName, "Lobby");
        s.peer.Answer(CfgReply(a.result, 16));
        g_shown.clear();
        EXPECT_FALSE(dialog.ApplyAll());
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
    g_shown.clear();
    EXPECT_TRUE(dialog.ApplyAll());
    EXPECT_STREQ(cached.Base.CameraName, "Lobby");
    const int sent = s.peer.Requests();
    EXPECT_TRUE(dialog.ApplyAll());
    EXPECT_EQ(s.peer.Requests(), sent);
    EXPECT_TRUE(g_shown.empty());
    dialog.DestroyWindow();
}

// A network camera's port must be 2000..65534 and its password free of ' and %: a refusal names
// the field, keeps the working copy and stops a camera switch; a local camera is not checked.
TEST(FarconfPages, CameraPortAndPasswordAreCheckedBeforeAnySend) {
    Session s;
    s.Camera(3, "Gate");
    s.Camera(4, "Lobby");
    s.app.m_camCfg[3].Base.ServPort = 8000;
    const struct {
        bool local;
        const char* port;
        const char* password;
        UINT message; // 0: accepted
        UINT field;
    } cases[] = {
        {false, "1999", "abc", 1177, 1060}, {false, "65535", "abc", 1177, 1060},
        {false, "", "abc", 1177, 1060},     {false, "80a0", "abc", 1177, 1060},
        {false, "2000", "a'b", 1374, 1127}, {false, "65534", "50%", 1374, 1127},
        {false, "65534", "secret", 0, 0},   {true, "1", "a'%", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.password);
        s.app.m_camCfg[3].Base.IsLocal = c.local ? 1 : 0;
        CDlgCfgCamInfo dialog(s.app, 3);
        ASSERT_TRUE(dialog.Create(1010, nullptr));
        dialog.ShowWindow(SW_SHOW);
        dialog.SetDlgItemText(1060, c.port);
        dialog.SetDlgItemText(1127, c.password);
        g_shown.clear();
        const int sent = s.peer.Requests();
        EXPECT_EQ(dialog.SaveCameraEdits(0), c.message == 0);
        if (c.message) {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0], FcString(c.message).GetString());
            EXPECT_EQ(GetFocus(), dialog.GetDlgItem(c.field)->m_hWnd);
            EXPECT_EQ(dialog.m_edits[0].base.ServPort, 8000u);
            // Neither Apply nor a switch to the next camera goes past it.
            EXPECT_FALSE(dialog.ApplyAll());
            EXPECT_EQ(s.peer.Requests(), sent);
            dialog.SendDlgItemMessage(1452, CB_SETCURSEL, 1, 0);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1452, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(dialog.GetDlgItem(1452)->m_hWnd));
            EXPECT_EQ(dialog.m_nRow, 0);
            EXPECT_EQ(dialog.SendDlgItemMessage(1452, CB_GETCURSEL, 0, 0), 0);
        } else {
            EXPECT_TRUE(g_shown.empty());
        }
        dialog.DestroyWindow();
    }
}

// Port and password belong to the device: a change on one channel reaches every offered channel of
// the same address, and no other.
TEST(FarconfPages, ACameraPortOrPasswordChangeReachesTheDevicesOtherChannels) {
    Session s;
    const struct {
        int camera;
        DWORD ip;
        BYTE local;
    } cameras[] = {{3, 0x0A01A8C0, 0}, {4, 0x0A01A8C0, 0}, {5, 0x0B01A8C0, 0}, {6, 0x0A01A8C0, 1}};
    for (const auto& c : cameras) {
        s.Camera(c.camera, "Cam");
        s.app.m_camCfg[c.camera].Base.DevIP = c.ip;
        s.app.m_camCfg[c.camera].Base.IsLocal = c.local;
        s.app.m_camCfg[c.camera].Base.ServPort = 8000;
        std::strcpy(s.app.m_camCfg[c.camera].Base.cPassword, "old");
    }
    const struct {
        const char* port;
        const char* password;
    } edits[] = {{"9000", "old"}, {"8000", "new"}};
    for (const auto& e : edits) {
        CDlgCfgCamInfo dialog(s.app, 3);
        ASSERT_TRUE(dialog.Create(1010, nullptr));
        dialog.SetDlgItemText(1060, e.port);
        dialog.SetDlgItemText(1127, e.password);
        ASSERT_TRUE(dialog.SaveCameraEdits(0));
        const DWORD port = std::strtoul(e.port, nullptr, 10);
        for (std::size_t row = 0; row < dialog.m_edits.size(); ++row) {
            const CfgCamBase& b = dialog.m_edits[row].base;
            const bool same = row < 2; // cameras 3 and 4
            EXPECT_EQ(b.ServPort, same ? port : 8000u) << row;
            EXPECT_STREQ(b.cPassword, same ? e.password : "old") << row;
        }
        dialog.DestroyWindow();
    }
}

// Apply sends each camera's PTZ, base and compression records in that order, goes on past a
// camera the server refuses, names every refused camera in one message and caches only the
// cameras it sent in full; a changed audio choice asks for a restart once all went through.
TEST(FarconfPages, CameraApplyGoesOnPastFailingCamerasAndNamesThemAll) {
    Session s;
    for (const auto& [camera, name] : {std::pair{2, "Gate"}, {4, "Lobby"}, {6, "Yard"}}) {
        s.Camera(camera, name);
        s.app.m_camCfg[camera].Base.ServPort = 8000;
    }
    CDlgCfgCamInfo dialog(s.app, 2);
    ASSERT_TRUE(dialog.Create(1010, nullptr));
    ASSERT_EQ(dialog.m_edits.size(), 3u);
    // The panel normalises the shown camera's streams: take that as the cache's state first.
    ASSERT_TRUE(dialog.SaveCameraEdits(0));
    s.app.m_camCfg[2].Compress = dialog.m_edits[0].compress;
    std::strcpy(dialog.m_edits[0].base.CameraName, "Gate 2");
    for (int row : {1, 2}) {
        dialog.m_edits[row].ptz.Address = 7;
        std::strcpy(dialog.m_edits[row].base.CameraName, "New");
    }
    dialog.m_edits[1].compress.Main.StreamType = 1;
    s.peer.AnswerBy([](DWORD command, DWORD index) {
        const bool refused =
            (command == CFG_SET_CAM_BASE && index == 2) || (command == CFG_SET_CAM_PTZ && index == 6);
        return CfgReply(refused ? 5 : 1, 16);
    });
    g_shown.clear();
    EXPECT_FALSE(dialog.ApplyAll());
    const std::vector<std::pair<DWORD, DWORD>> order = {{CFG_SET_CAM_BASE, 2},
                                                        {CFG_SET_CAM_PTZ, 4},
                                                        {CFG_SET_CAM_BASE, 4},
                                                        {CFG_SET_CAM_COMPRESS, 4},
                                                        {CFG_SET_CAM_PTZ, 6}};
    EXPECT_EQ(s.peer.Sent(), order);
    EXPECT_EQ(g_shown, std::vector<std::string>{std::string("Gate, Yard") + FcString(1322).GetString()});
    EXPECT_STREQ(s.app.m_camCfg[2].Base.CameraName, "Gate");
    EXPECT_STREQ(s.app.m_camCfg[4].Base.CameraName, "New");
    EXPECT_EQ(s.app.m_camCfg[4].PTZ.Address, 7);
    EXPECT_EQ(s.app.m_camCfg[6].PTZ.Address, 0);
    // Accepted the second time; the audio change of camera 6 asks for a restart.
    dialog.m_edits[2].compress.Sub.StreamType = 1;
    s.peer.AnswerBy([](DWORD, DWORD) { return CfgReply(1, 16); });
    g_shown.clear();
    EXPECT_TRUE(dialog.ApplyAll());
    EXPECT_EQ(g_shown, std::vector<std::string>{FcString(1222).GetString()});
    EXPECT_STREQ(s.app.m_camCfg[2].Base.CameraName, "Gate 2");
    EXPECT_EQ(s.app.m_camCfg[6].Compress.Sub.StreamType, 1);
    dialog.DestroyWindow();
}

// The rename of a camera refuses a name another camera has, edited in the dialog or cached for a
// camera it does not list (one switched off), and keeps the camera's name; the camera's own name is
// taken again. A refusal of the station for that reason says so too.
TEST(FarconfPages, ACameraNameAnotherCameraHasIsRefused) {
    Session s;
    for (const auto& [camera, name] : {std::pair{2, "Gate"}, {4, "Lobby"}, {6, "Yard"}}) {
        s.Camera(camera, name);
        s.app.m_camCfg[camera].Base.ServPort = 8000;
    }
    s.app.m_camCfg[6].Base.StateBit7 = 1; // switched off: not in the dialog's list
    CDlgCfgCamInfo dialog(s.app, 2);
    ASSERT_TRUE(dialog.Create(1010, nullptr));
    ASSERT_EQ(dialog.m_edits.size(), 2u);
    ASSERT_TRUE(dialog.SaveCameraEdits(0));
    s.app.m_camCfg[2].Compress = dialog.m_edits[0].compress;
    std::strcpy(dialog.m_edits[1].base.CameraName, "Hall"); // camera 4 edited, not yet sent
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"Yard", true}, {"Hall", true}, {"Gate", false}, {"Lobby", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g_shown.clear();
        static bool s_stillOpen;
        s_stillOpen = false;
        static const char* s_typed;
        s_typed = c.typed;
        script.script = {[] {
                             HWND prompt = GetActiveWindow();
                             SetDlgItemText(prompt, 1107, s_typed);
                             SendMessage(prompt, WM_COMMAND, IDOK, 0);
                         },
                         [] {
                             HWND prompt = GetActiveWindow();
                             if (GetDlgItem(prompt, 1107) == nullptr)
                                 return;
                             s_stillOpen = true;
                             SendMessage(prompt, WM_COMMAND, IDCANCEL, 0);
                         }};
        script.Start();
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1067, BN_CLICKED), 0);
        ASSERT_TRUE(script.RunScript());
        EXPECT_EQ(s_stillOpen, c.taken);
        EXPECT_EQ(g_shown, c.taken ? std::vector<std::string>{FcString(1428).GetString()}
                                   : std::vector<std::string>{});
        if (!c.taken)
            EXPECT_STREQ(dialog.m_edits[0].base.CameraName, c.typed);
    }
    // The station refuses the name (another camera took it meanwhile): the dialog says why.
    s.peer.AnswerBy(
        [](DWORD command, DWORD) { return CfgReply(command == CFG_SET_CAM_BASE ? CFG_NAME_TAKEN : 1, 16); });
    g_shown.clear();
    EXPECT_FALSE(dialog.ApplyAll());
    EXPECT_EQ(g_shown, std::vector<std::string>(2, FcString(1428).GetString()));
    EXPECT_STREQ(s.app.m_camCfg[2].Base.CameraName, "Gate");
    EXPECT_STREQ(s.app.m_camCfg[4].Base.CameraName, "Lobby");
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

// After a deletion the first free row can sit below a later account: the new account takes a
// number no account holds (the station refuses a table with a number twice).
TEST(FarconfPages, ANewUserAfterADeletionTakesANumberNoAccountHolds) {
    Session s;
    for (auto& u : s.app.m_userCfg)
        u.UserID = kFreeUserId;
    // The station lists its accounts in rows 0.. : "admin" (0) and "op2" (2); "op1" (1) was deleted.
    const struct {
        WORD id;
        const char* name;
    } accounts[] = {{0, "admin"}, {2, "op2"}};
    for (int row = 0; row < 2; ++row) {
        s.app.m_userCfg[row].UserID = accounts[row].id;
        s.app.m_userCfg[row].UserType = row == 0 ? 0 : 1;
        std::strcpy(s.app.m_userCfg[row].cUserName, accounts[row].name);
    }
    s.app.m_bNotAdmin = 0;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgUser page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    std::memcpy(static_cast<void*>(page.m_users), s.app.m_userCfg, sizeof page.m_users);
    page.RefreshPage();
    s.peer.Answer(CfgReply(1, 16));
    for (const char* name : {"night", "day"}) {
        script.script = {[name] {
            HWND dialog = GetActiveWindow();
            SetDlgItemText(dialog, 1126, name);
            SetDlgItemText(dialog, 1127, "4321");
            SetDlgItemText(dialog, 1128, "4321");
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        }};
        script.Start();
        page.OnAdd();
        EXPECT_TRUE(script.script.empty());
    }
    EXPECT_TRUE(g_shown.empty()) << g_shown.front();
    std::map<std::string, WORD> ids;
    std::set<WORD> held;
    for (const CfgUserRecord& u : s.app.m_userCfg)
        if (u.UserID != kFreeUserId) {
            ids[u.cUserName] = u.UserID;
            EXPECT_TRUE(held.insert(u.UserID).second) << "number " << u.UserID << " twice";
        }
    const std::map<std::string, WORD> expected = {{"admin", 0}, {"op2", 2}, {"night", 1}, {"day", 3}};
    EXPECT_EQ(ids, expected);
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
    // A click ticks a row: its picture becomes the ticked box of the list's two tick pictures.
    std::vector<int> images;
    script.script = {[&images] {
        HWND dialog = GetActiveWindow();
        HWND list = GetDlgItem(dialog, 1330);
        LVITEM item{};
        item.stateMask = item.state = LVIS_SELECTED;
        SendMessage(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
        NMHDR click{list, 1330, static_cast<UINT>(NM_CLICK)};
        SendMessage(dialog, WM_NOTIFY, 1330, reinterpret_cast<LPARAM>(&click));
        const auto small = reinterpret_cast<HIMAGELIST>(SendMessage(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
        images.push_back(small ? ImageList_GetImageCount(small) : 0);
        for (int row : {0, 1}) {
            LVITEM shown{};
            shown.mask = LVIF_IMAGE;
            shown.iItem = row;
            SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&shown));
            images.push_back(shown.iImage);
        }
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    }};
    script.Start();
    CDlgCopyTo clicked(s.app);
    ASSERT_EQ(clicked.DoModal(), IDOK);
    EXPECT_EQ(images, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(clicked.m_result, std::vector<int>{5});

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

namespace {

// The row colours a list was given (the pointer to the member is taken through a derived class).
struct RowColorsOf : CListCtrlEx {
    static COLORREF Back(const CListCtrlEx& list, int row) {
        const auto member = &RowColorsOf::m_rowColors;
        for (INT_PTR i = 0; i < (list.*member).GetSize(); ++i)
            if ((list.*member)[i].row == row)
                return (list.*member)[i].back;
        return CLR_NONE;
    }
};

int ImageOf(CListCtrl& list, int row) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    list.GetItem(&item);
    return item.iImage;
}

} // namespace

// The camera list: a state picture per camera, a disabled camera grey with its own picture, and
// the arrow keys stepping the selection with Modify enabled.
TEST(FarconfPages, CameraListShowsStateAndStepsWithTheArrowKeys) {
    Session s;
    s.Camera(1, "Gate");
    s.Camera(2, "Door");
    s.app.m_camCfg[2].Base.StateBit7 = 1;
    s.Camera(3, "Yard");
    s.app.m_camCfg[3].Base.IsUsed = 2; // not listed
    s.Camera(5, "Hall");
    s.app.m_camCfg[5].Base.IsLocal = 1;
    s.app.m_camCfg[1].Base.DevIP = 0x0A01A8C0;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgCamera page(s.app);
    ASSERT_TRUE(page.CreatePage(&script));
    page.RefreshPage();
    CListCtrlEx& list = page.List();
    const struct {
        const char* name;
        int image;
        COLORREF back;
        std::string kind, address;
    } rows[] = {{"Gate", 0, 0xFFFFFF, "IP", "192.168.1.10"},
                {"Door", 2, 0x646464, "IP", "0.0.0.0"},
                {"Hall", 0, 0xFFFFFF, FcString(1321).GetString(), "------------"}};
    ASSERT_EQ(list.GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.GetItemText(row, 2), rows[row].name);
        EXPECT_EQ(ImageOf(list, row), rows[row].image) << row;
        EXPECT_EQ(RowColorsOf::Back(list, row), rows[row].back) << row;
        EXPECT_EQ(list.GetItemText(row, 1), rows[row].kind.c_str());
        EXPECT_EQ(list.GetItemText(row, 3), rows[row].address.c_str());
    }
    CWnd* modify = page.GetDlgItem(1251);
    EXPECT_FALSE(modify->IsWindowEnabled());
    // Down, down, down past the end, up: the selection follows and Modify is enabled.
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const struct {
        UINT key;
        int selected;
        bool enabled;
    } keys[] = {{VK_DOWN, 1, true}, {VK_DOWN, 2, true}, {VK_DOWN, 2, false}, {VK_UP, 1, true}};
    for (const auto& k : keys) {
        modify->EnableWindow(FALSE);
        list.SendMessage(WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), k.selected);
        EXPECT_EQ(modify->IsWindowEnabled() != 0, k.enabled) << k.selected;
    }
    page.DestroyPage();
}

// The arrow keys move the user list's selection, and the buttons follow the row reached as a click
// on it would set them: the administrator may delete any row but his own, an operator may modify
// only his own row. A key past either end leaves the buttons as they were.
TEST(FarconfPages, UserButtonsFollowTheRowTheArrowKeysReach) {
    const struct {
        bool admin;
        int from;
        UINT key;
        int selected;
        bool add, modify, remove;
    } cases[] = {
        {true, 0, VK_DOWN, 1, true, true, true},    {true, 1, VK_UP, 0, true, true, false},
        {true, 2, VK_DOWN, 2, false, false, false}, {false, 0, VK_DOWN, 1, false, false, false},
        {false, 1, VK_DOWN, 2, false, true, false}, {false, 2, VK_UP, 1, false, false, false},
    };
    for (const auto& c : cases) {
        Session s;
        const char* names[] = {"admin", "night", "op"};
        for (auto& u : s.app.m_userCfg)
            u.UserID = kFreeUserId;
        for (int i = 0; i < 3; ++i) {
            s.app.m_userCfg[i].UserID = static_cast<WORD>(i);
            s.app.m_userCfg[i].UserType = i ? 1 : 0;
            std::strcpy(s.app.m_userCfg[i].cUserName, names[i]);
        }
        s.app.m_bNotAdmin = c.admin ? 0 : 1;
        s.app.m_strLoginUser = c.admin ? "admin" : "op";
        CScriptWnd script;
        ASSERT_TRUE(script.CreateHidden());
        CDlgCfgUser page(s.app);
        ASSERT_TRUE(page.CreatePage(&script));
        std::memcpy(static_cast<void*>(page.m_users), s.app.m_userCfg, sizeof page.m_users);
        page.RefreshPage();
        CListCtrl* list = static_cast<CListCtrl*>(tavo::test::WrappedItem(page, 1046));
        ASSERT_EQ(list->GetItemCount(), 3);
        list->SetItemState(c.from, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        for (UINT id : {1092, 1093, 1242})
            page.GetDlgItem(id)->EnableWindow(FALSE);
        list->SendMessage(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), c.selected);
        const std::string where = std::string(c.admin ? "admin " : "op ") + std::to_string(c.from);
        EXPECT_EQ(page.GetDlgItem(1092)->IsWindowEnabled() != 0, c.add) << where;
        EXPECT_EQ(page.GetDlgItem(1093)->IsWindowEnabled() != 0, c.modify) << where;
        EXPECT_EQ(page.GetDlgItem(1242)->IsWindowEnabled() != 0, c.remove) << where;
        page.DestroyPage();
    }
}

// The number fields of the network page, the PTZ dialog, the custom stream dialog, the PTZ linkage
// dialog and the mail server dialog carry tips that name their ranges.
TEST(FarconfPages, NumberFieldsTipTheirRanges) {
    Session s;
    CScriptWnd script;
    ASSERT_TRUE(script.CreateHidden());
    CDlgCfgNetwork network(s.app);
    ASSERT_TRUE(network.CreatePage(&script));
    CDlgCfgCamPTZ ptz;
    ASSERT_TRUE(ptz.Create(1031, nullptr));
    CDlgCfgCamStreamCustom custom;
    ASSERT_TRUE(custom.Create(1029, nullptr));
    CDlgTrigPtzSub dwell(s.app);
    dwell.m_nMode = 0;
    ASSERT_TRUE(dwell.Create(1070, nullptr));
    CDlgMailCfg mail(s.app);
    ASSERT_TRUE(mail.Create(1358, nullptr));
    const struct {
        CWnd* dialog;
        UINT field, tip;
        bool balloon;
    } fields[] = {{&network, 1236, 1312, true}, {&network, 1237, 1314, true}, {&network, 1266, 1313, true},
                  {&network, 1239, 1313, true}, {&network, 1246, 1313, true}, {&ptz, 1290, 1906, true},
                  {&custom, 1733, 1207, true},  {&dwell, 1310, 1344, false},  {&mail, 1717, 1313, true}};
    for (const auto& f : fields) {
        auto* edit = dynamic_cast<CToolTipEdit*>(f.dialog->GetDlgItem(static_cast<int>(f.field)));
        ASSERT_NE(edit, nullptr) << f.field;
        EXPECT_FALSE(FcString(f.tip).IsEmpty()) << f.tip;
        EXPECT_EQ(edit->GetTipText(), FcString(f.tip)) << f.field;
        EXPECT_EQ(edit->GetTipStyle(), f.balloon ? CToolTipEdit::kBalloonStyle : CToolTipEdit::kTipStyle)
            << f.field;
    }
    mail.DestroyWindow();
    dwell.DestroyWindow();
    custom.DestroyWindow();
    ptz.DestroyWindow();
    network.DestroyPage();
}

// The camera window's pop-ups that are not skinned (the PTZ port and the custom stream values) open
// centred on the window they were opened from, which owns them.
TEST(FarconfPages, CameraSubDialogsOpenCentredOnTheirOwner) {
    Session s;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "camera", WS_POPUP | WS_VISIBLE | WS_CAPTION, 300, 200, 700, 560,
                               nullptr, nullptr));
    CDlgCfgCamPTZ ptz;
    CDlgCfgCamStreamCustom custom;
    CDialog* const dialogs[] = {&ptz, &custom};
    for (CDialog* dialog : dialogs) {
        ::SetActiveWindow(owner.m_hWnd);
        CRect shown;
        HWND shownOwner = nullptr;
        CScriptWnd script;
        ASSERT_TRUE(script.CreateHidden());
        script.script = {[&] {
            HWND open = GetActiveWindow();
            ::GetWindowRect(open, &shown);
            shownOwner = ::GetWindow(open, GW_OWNER);
            SendMessage(open, WM_COMMAND, IDCANCEL, 0);
        }};
        script.Start();
        dialog->DoModal();
        CRect around;
        owner.GetWindowRect(&around);
        EXPECT_EQ(shownOwner, owner.m_hWnd);
        EXPECT_NEAR(shown.CenterPoint().x, around.CenterPoint().x, 1) << shown.left << "," << shown.top;
        EXPECT_NEAR(shown.CenterPoint().y, around.CenterPoint().y, 1) << shown.left << "," << shown.top;
        script.DestroyWindow();
    }
    owner.DestroyWindow();
}

// Every pop-up lies within the screen's work area: the name prompt placed by the pointer near an
// edge, and a sub-dialog centred on an owner moved towards a corner.
TEST(FarconfPages, PopUpsStayWithinTheWorkArea) {
    Session s;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const CRect work(monitor.rcWork);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "camera", WS_POPUP | WS_VISIBLE | WS_CAPTION, 300, 200, 400, 300,
                               nullptr, nullptr));
    const auto shownBy = [&](CDialog& dialog) {
        ::SetActiveWindow(owner.m_hWnd);
        CRect shown;
        CScriptWnd script;
        EXPECT_TRUE(script.CreateHidden());
        script.script = {[&] {
            HWND open = GetActiveWindow();
            ::GetWindowRect(open, &shown);
            SendMessage(open, WM_COMMAND, IDCANCEL, 0);
        }};
        script.Start();
        dialog.DoModal();
        script.DestroyWindow();
        return shown;
    };
    const struct {
        const char* where;
        CPoint anchor; // as the callers pass it: the pointer moved 200 left and 200 down
    } prompts[] = {
        {"the pointer at the top-left corner", {-200, 200}},
        {"the pointer at the bottom-right corner", {work.right - 200, work.bottom + 200}},
    };
    for (const auto& p : prompts) {
        for (int kind : {1, 3}) {
            CDlgForInputName prompt;
            prompt.m_nKind = kind;
            prompt.m_anchor = p.anchor;
            const CRect shown = shownBy(prompt);
            EXPECT_FALSE(shown.IsRectEmpty()) << p.where;
            EXPECT_EQ(shown & work, shown)
                << p.where << ", kind " << kind << ": " << shown.left << "," << shown.top;
        }
    }
    // Away from the edges the prompt stands by the pointer, its left edge 50 right and its bottom
    // 50 above the point it is given.
    CDlgForInputName prompt;
    prompt.m_nKind = 3;
    prompt.m_anchor = CPoint(400, 700);
    const CRect byPointer = shownBy(prompt);
    EXPECT_EQ(byPointer.left, 450);
    EXPECT_EQ(byPointer.bottom, 650);

    owner.SetWindowPos(nullptr, work.left - 150, work.bottom - 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CDlgCfgCamPTZ ptz;
    const CRect centred = shownBy(ptz);
    EXPECT_EQ(centred & work, centred) << centred.left << "," << centred.top;
    owner.DestroyWindow();
}
