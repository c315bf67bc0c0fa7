// The record and alarm pages of the remote configuration window, and their dialogs, over made-up
// records of a server that is not there.
#include "farconf_rec_pages.h"
#include "toolkit_pages.h"

#include "farconf/kit/msgboxex.h"
#include "farconf/pages/alarmpage.h"
#include "farconf/pages/farconfui.h"
#include "farconf/pages/linkage.h"
#include "farconf/pages/mailpage.h"
#include "farconf/pages/ptzlink.h"
#include "farconf/pages/recpage.h"
#include "platform/win32/win32.h"

#include <cstring>

using namespace farconf;

namespace {

// Answers each message with OK, so no box waits for a user; Language installs it for the time of a
// picture.
int Quiet(LPCSTR, UINT) {
    return IDOK;
}

// Writes the same records on every call, which SnapMain relies on to repair the cache after the
// failed fetch. Clearing and beginning the session come first, so they cannot wipe what follows.
void FillStation(CFarconfApp& app) {
    // The source text is UTF-8 while the station's names are kept in GBK. Plain ASCII, such as
    // "Video loss" or the %02d of a format, comes through unchanged.
    const auto station = [](const char* utf8) { return win32::Utf8ToGbk(utf8); };
    app.ClearCache();
    CfgLoginInfo login;
    std::strcpy(login.szServerIP, "127.0.0.1");
    std::strcpy(login.szUserName, "admin");
    login.byLanguage = g_chs ? 0 : 1;
    app.BeginSession(login);
    const char* names[4] = {"Gate", "Lobby", "Car park", "Store room"};
    for (int c = 0; c < 4; ++c) {
        CfgCameraRecord& cam = app.m_camCfg[c];
        cam.Channel = static_cast<DWORD>(c);
        cam.Base.IsUsed = 1;
        cam.Base.IsLocal = c == 3 ? 1 : 0;
        cam.Base.DevIP = 0x0001A8C0u + (static_cast<DWORD>(c + 20) << 24);
        std::strcpy(cam.Base.CameraName, names[c]);
        cam.Record.IsRecord = c < 3;
        // Camera 1 follows template 0, "Office hours"; the others have -1 and use their own
        // schedule. The two schedule pages open cameras 0 and 1 to show both cases.
        cam.Record.UseTemplete = c == 1 ? 0 : -1;
        cam.Record.PreRecordTime = 3;
        cam.Record.postRecordTime = 5;
        // Days 1 to 5 get two segments, 8:00 to 11:59 of type 1 and 13:00 to 17:59 of type 2; days
        // 0 and 6 are given none.
        for (int d = 1; d < 6; ++d) {
            cam.Record.Sched[d][0] = CfgSchedSegment{8, 0, 11, 59, 1, {}};
            cam.Record.Sched[d][1] = CfgSchedSegment{13, 0, 17, 59, 2, {}};
        }
        cam.Motion.Enable = c != 2;
        for (int d = 0; d < 7; ++d)
            GuardWholeDay(cam.Motion.Linkage.AlarmTime, d);
        // Must follow the loop, which would overwrite it. It changes the first number of day 0 to
        // 8, so that one day differs from the other six.
        cam.Motion.Linkage.AlarmTime[0][0][0] = 8;
        cam.Motion.Linkage.RecordChannel[0] = 0x3;
        cam.Motion.Linkage.PreRecordTime = 5;
        cam.Motion.Linkage.PostRecordTime = 10;
        cam.Motion.Linkage.HandleType |= LINK_PTZ;
        // The remainder wraps the target round the four cameras, so none steers itself: camera 0
        // moves 1 to a preset and 2 on a cruise, camera 3 moves 0 and 1.
        StorePtz(cam.Motion.Linkage, (c + 1) % 4, PTZ_PRESET, 2, 0, 90, c);
        StorePtz(cam.Motion.Linkage, (c + 2) % 4, PTZ_CRUISE, 1, 0xFF, 0, c);
        // Added with |= so that the LINK_PTZ set above stays.
        cam.Motion.Linkage.HandleType |= LINK_RECORD | LINK_POPUP_VIDEO;
        // A list of camera numbers, padded with 0xFF: camera 3 gets 3, 0, 0xFF, 0xFF.
        const BYTE popups[4] = {static_cast<BYTE>(c), static_cast<BYTE>((c + 1) % 4), 0xFF, 0xFF};
        std::memcpy(cam.Motion.Linkage.PopChan, popups, sizeof popups);
        // Only camera 0 has it enabled, and that is the source SnapTrigger opens for the video
        // loss page.
        cam.VideoLoss.Enable = c == 0;
        cam.VideoLoss.Linkage.HandleType = LINK_SOUND | LINK_RELAY | LINK_MAIL;
        cam.VideoLoss.Linkage.AudioIndex = 1;
        cam.VideoLoss.Linkage.AttachImageIdx = 1;
    }
    const char* sounds[3] = {"Bell", "Siren", "Horn"};
    for (int n = 0; n < 3; ++n)
        std::strcpy(app.m_devCfg.SoundNames[n], sounds[n]);
    std::strcpy(app.m_mailCfg.SMTPAdr, "mail.example.com");
    std::strcpy(app.m_mailCfg.Mailfrom, "station@example.com");
    std::strcpy(app.m_mailCfg.Mailto, "guard@example.com");
    std::strcpy(app.m_mailCfg.Subject, "Alarm");
    // The flag that farconf_pages.cpp sets for a channel disabled on the server; here it falls on
    // "Car park".
    app.m_camCfg[2].Base.StateBit7 = 1;
    const char* templates[3] = {"Office hours", "Night", "Weekend"};
    // The first three templates have names, the rest are numbered from one: t = 3 becomes
    // "Template 4".
    for (int t = 0; t < REC_TEMPLATES; ++t) {
        CfgRecTemplate& r = app.m_recTemplates[t];
        r.TemplateID = static_cast<DWORD>(t);
        if (t < 3)
            std::snprintf(r.TemplateName, sizeof r.TemplateName, "%s", templates[t]);
        else
            std::snprintf(r.TemplateName, sizeof r.TemplateName, "Template %d", t + 1);
        r.PreRecordTime = 3;
        r.postRecordTime = 5;
        // The start hour grows with the template, so that they look different: template 2 runs
        // from 4:00 to 23:59. Since t * 2 is an hour, REC_TEMPLATES must not go above 12.
        for (int d = 0; d < 7; ++d)
            r.Sched[d][0] = CfgSchedSegment{static_cast<BYTE>(t * 2), 0, 23, 59, 1, {}};
    }
    for (int n = 0; n < 4; ++n) {
        CfgAlarmInRecord& in = app.m_alarmInCfg[n];
        in.Index = static_cast<DWORD>(n);
        in.Valid = 1;
        in.Enable = n < 2;
        // The station's default names (its language) for the first two, names an operator gave after.
        std::snprintf(in.SensorName, sizeof in.SensorName,
                      n < 2 ? station("[]报警输入%02d").c_str() : "Input %d", n + 1);
        in.Linkage.HandleType = LINK_RELAY | LINK_MAIL;
        // Bits 0 and 2 are set, the first and third output.
        in.Linkage.RelayOut[0] = 0x5;
        in.Linkage.RelayOutTime = 30;
        CfgAlarmOutRow& out = app.m_alarmOutCfg[n];
        out.Valid = 1;
        // The choice is between two formats, both filled with n + 1: n = 0 ends in 01, n = 2 gives
        // "Siren 3". The converted string is a temporary that lives until the whole call is done,
        // so its c_str() stays valid for snprintf.
        std::snprintf(out.RelayName, sizeof out.RelayName,
                      n < 2 ? station("[]报警输出%02d").c_str() : "Siren %d", n + 1);
    }
    const char* exceptions[5] = {"硬盘满  ", "硬盘读写错误", "网络非法访问", "对讲异常", "Video loss"};
    for (int k = 0; k < 5; ++k) {
        std::strcpy(app.m_excptCfg[k].ExceptionName, station(exceptions[k]).c_str());
        // The types run from 5 to 9, in the order of the names above, so moving a name changes its
        // type.
        app.m_excptCfg[k].type = static_cast<DWORD>(5 + k);
        app.m_excptCfg[k].Enable = k == 0;
        app.m_excptCfg[k].HandleType = LINK_SOUND;
    }
}

// Sets up all that a picture needs: the resource language, the message hook and a freshly filled
// station. Each page function declares it first, so a dialog made after it finds the records in
// place and is gone before the destructor runs.
struct Language {
    // Initialised before the constructor's body, so it still gets the handle that the body then
    // replaces.
    HINSTANCE before = AfxGetResourceHandle();
    Language() {
        AfxSetResourceHandle(FarconfResourceModule(!g_chs));
        SetFcMessageHook(&Quiet);
        FillStation(theFarconfApp);
    }
    ~Language() {
        SetFcMessageHook(nullptr);
        AfxSetResourceHandle(before);
    }
};

// Takes window page 3 or 4. The window is shown first to let its fetch fail, then the records are
// put back and the page is opened from them.
bool SnapMain(const char* path, int page) {
    Language language;
    CfgCameraRecord cameras[4];
    for (int c = 0; c < 4; ++c)
        cameras[c] = theFarconfApp.m_camCfg[c];
    CFarconfUI window(theFarconfApp, 1);
    window.Create(1000, nullptr);
    window.ShowWindow(SW_SHOW);
    Pump();
    // Has to come after Pump, when the failed fetch is over. Filling again takes the place of the
    // saved copies that farconf_pages.cpp uses.
    FillStation(theFarconfApp);
    // The record page keeps its own items and templates, so the refilled cache must be copied into
    // it before it is shown. The copy is as long as the page's own array, which the cache must be
    // able to fill.
    if (auto* rec = dynamic_cast<CDlgCfgRecord*>(window.Page(3))) {
        ItemsFromCache(theFarconfApp, rec->m_items);
        std::memcpy(static_cast<void*>(rec->m_templates), theFarconfApp.m_recTemplates,
                    sizeof rec->m_templates);
    }
    window.ShowPageAsLoaded(page);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    window.DestroyWindow();
    return saved;
}

// The caller sets the dialog's fields first, because Create already initialises the window from
// them, and keeps the object. The unnamed namespace lets this file and farconf_pages.cpp each have
// a SnapDialog.
template <class Dialog> bool SnapDialog(const char* path, Dialog& dialog, UINT templateId) {
    dialog.Create(templateId, nullptr);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    return saved;
}

bool SnapSchedule(const char* path, int camera) {
    Language language;
    // Declared before the dialog that is given it, so the array outlives the dialog.
    CamRecordItem items[FARCONF_CAMERAS];
    ItemsFromCache(theFarconfApp, items);
    CDlgCfgRecSchedule dialog(theFarconfApp, items, theFarconfApp.m_recTemplates);
    dialog.m_nCurCam = camera;
    return SnapDialog(path, dialog, 1012);
}

bool SnapTemplates(const char* path) {
    Language language;
    CDlgRecTemplate dialog(theFarconfApp);
    return SnapDialog(path, dialog, 1062);
}

bool SnapAddRec(const char* path) {
    Language language;
    CDlgAddRecSched dialog(theFarconfApp);
    return SnapDialog(path, dialog, 1146);
}

bool SnapAddTrig(const char* path) {
    Language language;
    CDlgAddTrig dialog(theFarconfApp);
    return SnapDialog(path, dialog, 1166);
}

// Opens the linkage dialog on source 0 of the given kind and turns to one tab. It cannot use
// SnapDialog, because the tab has to be clicked between showing the window and saving the picture.
bool SnapTrigger(const char* path, int kind, int tab) {
    Language language;
    CDlgTrigger dialog(theFarconfApp);
    dialog.m_nMode = 1;
    dialog.m_nSourceKind = kind;
    dialog.m_nSourceIndex = 0;
    dialog.Create(1011, nullptr);
    dialog.ShowWindow(SW_SHOW);
    Pump();
    // Button numbers in the order of `tab`: 0 guard times, 1 recording, 2 PTZ, 3 outputs, 4 other.
    // `tab` must stay within 0 to 4.
    const UINT tabs[5] = {1661, 1749, 1001, 1750, 1751};
    // Sends what a click on the tab button would send. SendMessage returns only once it has been
    // handled, so the Pump after it already works on the new tab.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(tabs[tab], BN_CLICKED), 0);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    return saved;
}

bool SnapPtzSub(const char* path) {
    Language language;
    CDlgTrigPtzSub dialog(theFarconfApp);
    dialog.m_nMode = 1;
    // Camera 0's motion linkage holds a preset for camera 1 and a cruise for camera 2, so 1 opens
    // the preset entry.
    dialog.m_nEditCamera = 1;
    dialog.m_link = theFarconfApp.m_camCfg[0].Motion.Linkage;
    return SnapDialog(path, dialog, 1070);
}

bool SnapPopupCameras(const char* path) {
    Language language;
    CDlgTrigOtherPopChan dialog(theFarconfApp);
    // One mark for each camera, here 0 and 3, unlike PopChan in FillStation, which lists camera
    // numbers.
    dialog.m_byPopCamera[0] = dialog.m_byPopCamera[3] = 1;
    return SnapDialog(path, dialog, 1306);
}

bool SnapAddMail(const char* path) {
    Language language;
    CDlgAddMail dialog(theFarconfApp);
    return SnapDialog(path, dialog, 1014);
}

bool SnapTrigCopy(const char* path) {
    Language language;
    CDlgTrigCopy dialog(theFarconfApp);
    dialog.m_nSourceKind = SRC_MOTION;
    return SnapDialog(path, dialog, 1344);
}

} // namespace

// Each picture builds its own Language, so the pages do not depend on one another and may be
// reordered; only their numbers change. The alarm input, video loss and exception sources each
// appear once, on the tab that suits their linkage, and the other tabs use motion.
int SnapFarconfRecPages(const char* folder, int first) {
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(900, 760);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"farconf-record", [](const char* path) { return SnapMain(path, 3); }},
            {"farconf-alarm", [](const char* path) { return SnapMain(path, 4); }},
            {"farconf-rec-schedule", [](const char* path) { return SnapSchedule(path, 0); }},
            {"farconf-rec-schedule-template", [](const char* path) { return SnapSchedule(path, 1); }},
            {"farconf-rec-templates", SnapTemplates},
            {"farconf-add-rec", SnapAddRec},
            {"farconf-add-alarm", SnapAddTrig},
            {"farconf-linkage-guard", [](const char* path) { return SnapTrigger(path, SRC_MOTION, 0); }},
            {"farconf-linkage-record", [](const char* path) { return SnapTrigger(path, SRC_MOTION, 1); }},
            {"farconf-linkage-output", [](const char* path) { return SnapTrigger(path, SRC_ALARMIN, 3); }},
            {"farconf-linkage-other", [](const char* path) { return SnapTrigger(path, SRC_VIDEOLOSS, 4); }},
            {"farconf-linkage-exception",
             [](const char* path) { return SnapTrigger(path, SRC_EXCEPTION, 3); }},
            {"farconf-linkage-copy", SnapTrigCopy},
            {"farconf-linkage-ptz", [](const char* path) { return SnapTrigger(path, SRC_MOTION, 2); }},
            {"farconf-linkage-ptz-dialog", SnapPtzSub},
        });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}

// The pop-up tab is opened for motion because FillStation gives pop-up cameras to the motion
// linkage only; for source 0 they are cameras 0 and 1.
int SnapFarconfPopupPages(const char* folder, int first) {
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(900, 760);
    const int failures =
        SnapPagesInBothLanguages(folder, first,
                                 {
                                     {"farconf-linkage-other-popup",
                                      [](const char* path) { return SnapTrigger(path, SRC_MOTION, 4); }},
                                     {"farconf-popup-cameras", SnapPopupCameras},
                                     {"farconf-alarm-mail", SnapAddMail},
                                 });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}
