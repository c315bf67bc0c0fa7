// Remote configuration windows over made-up records of a server that is not there: the window's
// fetch fails quietly (the message hook answers) and each page is shown from records put into it.
#include "farconf_pages.h"
#include "toolkit_pages.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/areadlg.h"
#include "farconf/pages/campage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/netpage.h"
#include "farconf/pages/ptzdlg.h"
#include "farconf/pages/streamdlg.h"
#include "farconf/pages/syspage.h"
#include "farconf/pages/userpage.h"

#include <cstring>

using namespace farconf;

namespace {

// The library's resources in the page's language for the time of a picture.
class CFarconfLanguage {
public:
    // The old handle is saved in the initialiser, before the body replaces it. The module is
    // chosen once from g_chs, so g_chs must already hold the picture's language when the object is
    // made.
    CFarconfLanguage() : m_before(AfxGetResourceHandle()) {
        AfxSetResourceHandle(FarconfResourceModule(!g_chs));
    }
    // The page functions declare this object first, so it is destroyed last: the dialog declared
    // after it still finds its resources in the right language while it goes away.
    ~CFarconfLanguage() { AfxSetResourceHandle(m_before); }

private:
    HINSTANCE m_before;
};

// Answers a message at once with OK, so that the failed fetch does not leave a box waiting for a
// user. SnapMain installs it for the life of its window.
int Quiet(LPCSTR, UINT) {
    return IDOK;
}

// Fills the shared theFarconfApp. The cache is cleared and the session begun before any record is
// written, so neither call can wipe the made-up values.
void FillServer(CFarconfApp& app) {
    app.ClearCache();
    CfgLoginInfo login;
    std::strcpy(login.szServerIP, "127.0.0.1");
    std::strcpy(login.szUserName, "admin");
    login.byLanguage = g_chs ? 0 : 1;
    app.BeginSession(login);
    CfgDeviceRecord& d = app.m_devCfg;
    d.CappicMode = 0;
    d.LogSaveDays = 30;
    d.ChannelChange = 10;
    d.Beep = 0;
    d.LockScreen = 5;
    d.Enable = 0;
    d.RebootDay = 1;
    std::strcpy(d.OSuser, "station");
    const char* sounds[7] = {"Alarm", "Motion", "Video loss", "Disk", "Door bell", "Siren", "Chime"};
    for (int n = 0; n < 7; ++n)
        std::strcpy(d.SoundNames[n], sounds[n]);
    const char* names[4] = {"Gate", "Lobby", "Car park", "Store room"};
    for (int c = 0; c < 4; ++c) {
        CfgCameraRecord& cam = app.m_camCfg[c];
        cam.Channel = static_cast<DWORD>(c);
        cam.Base.IsUsed = 1;
        cam.Base.IsLocal = c == 3 ? 1 : 0;
        // The first part of the address is in the lowest byte: 0x0001A8C0 holds C0, A8, 01 from
        // the bottom up, and the host goes into the top byte. For c = 0 that gives 0x1401A8C0, for
        // c = 3 0x1701A8C0, host 23.
        cam.Base.DevIP = 0x0001A8C0u + (static_cast<DWORD>(c + 20) << 24); // 192.168.1.20 and on
        cam.Base.ServPort = 8000;
        cam.Base.CameraIndex = static_cast<BYTE>(c);
        cam.Base.ShowChanName = 1;
        cam.Base.ShowOsd = c % 2;
        cam.PTZ.IsUsed = c == 0;
        cam.PTZ.Type = 8;
        cam.PTZ.Address = 1;
        cam.Compress.Main.Resolution = 3;
        cam.Compress.Main.VideoFrameRate = 0;
        // 1024 << 10 is 1048576, so with the top bit set the field holds 0x80100000.
        cam.Compress.Main.VideoBitrate = 0x80000000u | (1024u << 10);
        std::strcpy(cam.Base.CameraName, names[c]);
    }
    // A channel disabled on the server: listed grey on the camera page, offered nowhere else.
    CfgCameraRecord& off = app.m_camCfg[4];
    // Index 4 follows the four cameras of the loop, and host 24 follows their 20 to 23.
    off.Channel = 4;
    off.Base.IsUsed = 1;
    off.Base.StateBit7 = 1;
    off.Base.DevIP = 0x0001A8C0u + (24u << 24);
    std::strcpy(off.Base.CameraName, "Back door");
    CfgNetworkRecord& n = app.m_netCfg;
    std::strcpy(n.DvrName, "Station 1");
    n.ClientPort = 8000;
    n.MaxConnect = 128;
    n.HttpPort = 80;
    // Written the other way round from DevIP, first part in the top byte: C0 A8 01 05 reads as
    // 192.168.1.5. The night user's IPAddr below has the same order.
    n.AlarmIP = 0xC0A80105u;
    n.AlarmPort = 7200;
    n.CheckTime = 4;
    n.dnsEnable = 1;
    n.dnsIndex = 1;
    n.dnsPort = 80;
    std::strcpy(n.dnsTavoDomain, "station.example.net");
    std::strcpy(n.dnsServDomain, "members.example.net");
    std::strcpy(n.dnsUser, "station");
    CfgMailRecord& m = app.m_mailCfg;
    std::strcpy(m.SMTPAdr, "smtp.example.net");
    std::strcpy(m.Mailfrom, "station@example.net");
    std::strcpy(m.Mailname, "station");
    std::strcpy(m.Mailto, "guard@example.net");
    std::strcpy(m.Subject, "Alarm");
    std::strcpy(m.Body, "Motion at the gate");
    m.SMTPPort = 25;
    // Every slot is marked free before two are filled. Number 0 is a real user here, the admin, so
    // a slot left at zero could not be told from a used one.
    for (auto& u : app.m_userCfg)
        u.UserID = kFreeUserId;
    CfgUserRecord& admin = app.m_userCfg[0];
    admin.UserID = 0;
    admin.UserType = 0;
    std::strcpy(admin.cUserName, "admin");
    CfgUserRecord& night = app.m_userCfg[1];
    night.UserID = 1;
    night.UserType = 1;
    night.UserLock = 1;
    std::strcpy(night.cUserName, "night");
    night.IPAddr = 0xC0A8010Au;
    const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::memcpy(night.macAddr, mac, sizeof mac);
}

// Shows the window once so that its fetch can run and fail, puts the records back, and only then
// opens the wanted page from them. `sounds` has an effect only through page 6, whose sound list it
// opens.
bool SnapMain(const char* path, int page, bool sounds = false) {
    CFarconfLanguage language;
    SetFcMessageHook(&Quiet);
    FillServer(theFarconfApp);
    // Device and user records are copied before the window exists, because its first show starts
    // the fetch that would spoil them.
    const CfgDeviceRecord device = theFarconfApp.m_devCfg;
    CfgUserRecord users[FARCONF_USERS];
    // The length is that of the local array, FARCONF_USERS records, and the same count is copied
    // back later.
    std::memcpy(static_cast<void*>(users), theFarconfApp.m_userCfg, sizeof users);
    CFarconfUI window(theFarconfApp, 1);
    window.Create(1000, nullptr);
    window.ShowWindow(SW_SHOW);
    // The fetch has to be over before the records are restored; restored earlier, they could be
    // cleared again.
    Pump();
    // The failed fetch of the first show cleared nothing of the made-up records but the device one.
    theFarconfApp.m_devCfg = device;
    std::memcpy(static_cast<void*>(theFarconfApp.m_userCfg), users, sizeof users);
    // These pages hold their own copies of the records, so restoring the cache is not enough. This
    // must come before ShowPageAsLoaded, which shows what the page already holds. A page of
    // another type gives null and is passed over.
    if (auto* sys = dynamic_cast<CDlgCfgSys*>(window.Page(0)))
        sys->m_devCfg = device;
    if (auto* net = dynamic_cast<CDlgCfgNetwork*>(window.Page(1)))
        net->m_netCfg = theFarconfApp.m_netCfg;
    if (auto* user = dynamic_cast<CDlgCfgUser*>(window.Page(5)))
        std::memcpy(static_cast<void*>(user->m_users), users, sizeof users);
    window.ShowPageAsLoaded(page);
    if (auto* mail = dynamic_cast<CDlgCfgOther*>(window.Page(6)); mail && sounds) {
        mail->Sounds().Fill(theFarconfApp.m_devCfg);
        mail->ShowSounds(true);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    window.DestroyWindow();
    // The hook goes only after the window is destroyed, so a message raised while closing is still
    // answered.
    SetFcMessageHook(nullptr);
    return saved;
}

// Takes the picture of one dialog. The caller owns the object and must set its fields beforehand,
// since Create already runs the dialog's initialisation; only the window is destroyed here.
// `templateId` must be the template that belongs to the dialog's class.
template <class Dialog> bool SnapDialog(const char* path, Dialog& dialog, UINT templateId) {
    dialog.Create(templateId, nullptr);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    return saved;
}

// The dialog opens on a copy of slot 1, the "night" user, so the page has an address, a MAC
// address and a lock to show.
bool SnapAddUser(const char* path) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    CDlgAddUser dialog(theFarconfApp.m_userCfg, false, "admin");
    dialog.m_nMode = 1;
    dialog.m_user = theFarconfApp.m_userCfg[1];
    dialog.m_pCameras = theFarconfApp.m_camCfg;
    return SnapDialog(path, dialog, 1068);
}

bool SnapMailAccount(const char* path) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    CDlgMailCfg dialog(theFarconfApp);
    return SnapDialog(path, dialog, 1358);
}

bool SnapCamInfo(const char* path) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    // A reference into the shared records: the dialog gets only the application and camera number
    // 1, so the positions have to be in the cache before it is made.
    CfgCamBase& base = theFarconfApp.m_camCfg[1].Base;
    base.OsdTopLeftX = base.OsdTopLeftY = base.ShowNameTopLeftX = 40;
    base.ShowNameTopLeftY = 500;
    CDlgCfgCamInfo dialog(theFarconfApp, 1);
    return SnapDialog(path, dialog, 1010);
}

// This dialog takes no application object, so its values are set directly and FillServer is not
// needed.
bool SnapCustomStream(const char* path) {
    CFarconfLanguage language;
    CDlgCfgCamStreamCustom dialog;
    dialog.m_bitRateType = 0;
    dialog.m_picLevel = 1;
    dialog.m_maxBitRate = 1536;
    dialog.m_iFrameInterval = 50;
    return SnapDialog(path, dialog, 1029);
}

bool SnapCameraStreams(const char* path) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    CDlgConfigCamStream dialog(theFarconfApp, 1);
    // The dialog works on its own copy of the stream settings, which must belong to the camera
    // number given to its constructor, here 1.
    dialog.m_compress = theFarconfApp.m_camCfg[1].Compress;
    return SnapDialog(path, dialog, 1148);
}

// The area editor without a picture: motion areas with one selected, or privacy masks.
bool SnapAreas(const char* path, int mode) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    CDlgSetArea dialog(theFarconfApp);
    dialog.m_nCamera = 0;
    dialog.m_nAreaMode = mode;
    dialog.m_nSensitivity = 2;
    // CRect takes left, top, right and bottom: the first area is 192 by 128, the second 256 by
    // 192, and they do not overlap.
    dialog.m_rcArea[0] = CRect(64, 64, 256, 192);
    dialog.m_rcArea[1] = CRect(384, 256, 640, 448);
    const bool saved = SnapDialog(path, dialog, 1035);
    return saved;
}

bool SnapPtz(const char* path) {
    CFarconfLanguage language;
    CDlgCfgCamPTZ dialog;
    dialog.m_ptzCfg.Type = 8;
    dialog.m_ptzCfg.Address = 3;
    dialog.m_ptzCfg.Baudrate = 9;
    dialog.m_ptzCfg.Databits = 3;
    return SnapDialog(path, dialog, 1031);
}

bool SnapCopyTo(const char* path) {
    CFarconfLanguage language;
    FillServer(theFarconfApp);
    CDlgCopyTo dialog(theFarconfApp);
    dialog.m_nSource = 0;
    return SnapDialog(path, dialog, 1033);
}

bool SnapName(const char* path) {
    CFarconfLanguage language;
    CDlgForInputName prompt;
    prompt.m_nKind = 3;
    prompt.m_strName = "Lobby";
    prompt.m_anchor = CPoint(200, 400);
    return SnapDialog(path, prompt, 1144);
}

bool SnapMessage(const char* path, UINT text, UINT type) {
    CFarconfLanguage language;
    CMessageBoxEx box;
    // The text is looked up by its number in the current resources, so `language` has to be in
    // place first.
    box.m_strText = FcString(text);
    box.m_nType = type;
    // The question page passes MB_OKCANCEL and gets two buttons; the notice page leaves it out and
    // gets one.
    box.m_bTwoButtons = (type & MB_OKCANCEL) != 0;
    return SnapDialog(path, box, 1382);
}

} // namespace

// The lambdas bind a page number to SnapMain, because the list takes functions with a path alone.
// Window pages 3 and 4 are absent here: SnapFarconfRecPages takes them over its own records.
int SnapFarconfPages(const char* folder, int first) {
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(1100, 760);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"farconf-system", [](const char* path) { return SnapMain(path, 0); }},
            {"farconf-network", [](const char* path) { return SnapMain(path, 1); }},
            {"farconf-cameras", [](const char* path) { return SnapMain(path, 2); }},
            {"farconf-users", [](const char* path) { return SnapMain(path, 5); }},
            {"farconf-mail", [](const char* path) { return SnapMain(path, 6); }},
            {"farconf-user-dialog", SnapAddUser},
            {"farconf-mail-account", SnapMailAccount},
            {"farconf-camera-dialog", SnapCamInfo},
            {"farconf-camera-name", SnapName},
            {"farconf-camera-ptz", SnapPtz},
            {"farconf-copy-to", SnapCopyTo},
            {"farconf-question",
             [](const char* path) { return SnapMessage(path, 1158, MBEX_SKINNED | MB_OKCANCEL); }},
            {"farconf-notice", [](const char* path) { return SnapMessage(path, 1370, MBEX_SKINNED); }},
            {"farconf-custom-quality", SnapCustomStream},
            {"farconf-camera-streams", SnapCameraStreams},
        });
    // theFarconfApp is global, so the made-up records are dropped once the last picture is taken.
    theFarconfApp.ClearCache();
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}

// A list of its own with its own `first`, so its pictures can be numbered apart from those of
// SnapFarconfPages. Areas mode 0 is motion and 1 is privacy.
int SnapFarconfMorePages(const char* folder, int first) {
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(1100, 760);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"farconf-motion-areas", [](const char* path) { return SnapAreas(path, 0); }},
            {"farconf-privacy-areas", [](const char* path) { return SnapAreas(path, 1); }},
            {"farconf-alarm-sounds", [](const char* path) { return SnapMain(path, 6, true); }},
        });
    theFarconfApp.ClearCache();
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}
