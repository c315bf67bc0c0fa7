// Each window is created modeless over a dark owner with the contents an operator would see.
#include "state_pages.h"
#include "toolkit_pages.h"

#include "config/device/brix_changedev.h"
#include "config/device/cam_state.h"
#include "config/system/small_dlgs.h"
#include "config/system/upgrade_dlg.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Shows the dialog over a dark 760x520 owner, fills it and saves the desktop.
bool Snap(const char* path, CDialog& dialog, UINT id, const std::function<void()>& fill) {
    // Stands before the dialog is created, so that the dialog and the texts loaded by `fill` fall
    // within its lifetime.
    CLanguage language;
    // On the heap because an MFC frame deletes itself when its window is destroyed; the dialog
    // belongs to the caller, and just its window is destroyed here.
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    bool saved = false;
    if (dialog.Create(id, main)) {
        dialog.CenterWindow(main);
        dialog.ShowWindow(SW_SHOW);
        // `fill` runs when the controls exist, so it may set item texts and column widths. Members
        // that the dialog needs at creation must be set by the caller before Snap. An empty
        // function is allowed.
        if (fill)
            fill();
        Pump();
        saved = gui::SaveDesktopPng(path);
        dialog.DestroyWindow();
    }
    // Reached also when the dialog could not be created; `saved` is then still false, and the page
    // counts as not written.
    main->DestroyWindow();
    return saved;
}

// Four cameras (two connected, one recording, one in motion alarm), three inputs and two outputs.
void DemoTables() {
    // Starts from an empty configuration, so nothing set by an earlier page remains beside these
    // entries.
    theApp.ResetConfig();
    const char* cameras[][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Warehouse", "仓库"}};
    for (int i = 0; i < 4; ++i) {
        NvrDevRecord& d = theApp.m_Dev[i];
        d.IsUsed = 1;
        std::snprintf(d.Camera.CameraName, sizeof d.Camera.CameraName, "%s",
                      Text(cameras[i][0], cameras[i][1]));
        // The camera at index 2, "Car park", is the one not connected, and the one at index 0,
        // "Gate", is the one recording.
        d.Camera.Connected = i != 2;
        d.Camera.IsRecording = i == 0;
    }
    const char* inputs[][2] = {{"Door contact", "门磁"}, {"Smoke detector", "烟感"}, {"Window", "窗户"}};
    for (int i = 0; i < 3; ++i) {
        SensorDeviceRecord& s = theApp.m_Sensor[i];
        s.IsUsed = 1;
        s.Handle = i;
        std::snprintf(s.SensorName, sizeof s.SensorName, "%s", Text(inputs[i][0], inputs[i][1]));
    }
    const char* outputs[][2] = {{"Siren", "警笛"}, {"Strobe light", "闪光灯"}};
    for (int i = 0; i < 2; ++i) {
        RelayDeviceRecord& r = theApp.m_Relay[i];
        r.IsUsed = 1;
        // Both outputs share handle 3 and are told apart by byIndex, 0 for the siren and 1 for the
        // strobe light. GalleryOutputs answers by that index.
        r.Handle = 3;
        r.byIndex = BYTE(i);
        std::snprintf(r.RelayName, sizeof r.RelayName, "%s", Text(outputs[i][0], outputs[i][1]));
    }
}

// Answers the state window's output query without a device. The handle is ignored and just the
// first byte is written; the others keep what the caller put there.
int GalleryOutputs(LONG, BYTE* states) {
    states[0] = 1; // the siren is on
    return 1;
}

// Fills the tables, replaces the output query for the length of the page, and puts both back
// afterwards.
bool SnapCamState(const char* path) {
    DemoTables();
    // The query is a static member shared by all state windows, so the previous function is kept
    // and restored once Snap has destroyed the window.
    auto* poll = CDlgCamState::s_pfnGetAlarmOut;
    CDlgCamState::s_pfnGetAlarmOut = GalleryOutputs;
    for (LONG& on : theApp.m_sys.m_nAlarmInSwitch)
        on = 1;
    // All inputs are switched on except index 1, the smoke detector, so the list shows both switch
    // states.
    theApp.m_sys.m_nAlarmInSwitch[1] = 0;
    CDlgCamState dlg;
    const bool saved = Snap(path, dlg, CDlgCamState::IDD, [&] {
        dlg.MoveWindow(20, 40, 720, 300);
        // The gallery's desktop is narrower than a station's screen: the name columns are narrowed
        // so that every state column shows.
        dlg.m_listCamera.SetColumnWidth(0, 140);
        dlg.m_listAlarmIn.SetColumnWidth(0, 70);
        dlg.m_listAlarmOut.SetColumnWidth(0, 110);
        // Each lParam is a multiple of 100000 plus a second number times 100: the three messages
        // carry 300100, 200300 and 100000. They are sent, not posted, so they are handled before
        // Refresh runs.
        dlg.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, 300000 + 1 * 100);
        dlg.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, 200000 + 3 * 100);
        dlg.SendMessage(CDlgCamState::WM_ALARM_BEGIN, 0, 100000 + 0 * 100);
        dlg.Refresh();
    });
    CDlgCamState::s_pfnGetAlarmOut = poll;
    theApp.ResetConfig();
    return saved;
}

// No `fill` is passed: the members set here, before the window is created, are all the page hands
// to the dialog.
bool SnapChangeDev(const char* path) {
    CDlgBrixChangeDev dlg;
    std::strcpy(dlg.m_szOrgDevNo, "DS7604N0120201203");
    std::strcpy(dlg.m_szOrgSoftVer, "V3.0 build 120601");
    std::strcpy(dlg.m_szOrgMac, "02-00-c0-a8-01-40");
    // MAKEIPADDRESS puts the first number in the highest byte, so 192, 168, 1, 64 becomes
    // 0xC0A80140.
    dlg.m_dwOrgIP = MAKEIPADDRESS(192, 168, 1, 64);
    dlg.m_dwOrgMask = MAKEIPADDRESS(255, 255, 255, 0);
    dlg.m_dwOrgPort = 8000;
    return Snap(path, dlg, CDlgBrixChangeDev::IDD, nullptr);
}

// The slot number and the address in m_Dev[2] belong together and are set before the dialog is
// created. The file name and the progress text are written straight into the controls; the page
// starts no upgrade.
bool SnapDevUpdate(const char* path) {
    theApp.ResetConfig();
    std::strcpy(theApp.m_Dev[2].DevIP, "192.168.1.66");
    CDlgDevUpdate dlg;
    dlg.m_nSlot = 2;
    const bool saved = Snap(path, dlg, CDlgDevUpdate::IDD, [&] {
        dlg.SetDlgItemText(CDlgDevUpdate::IDC_FILE, "D:\\firmware\\firmpak.dav");
        dlg.SetDlgItemText(CDlgDevUpdate::IDC_STATE, Text("Upgrading, please wait!", "正在升级，请稍候！"));
    });
    theApp.ResetConfig();
    return saved;
}

// Port and baud rate go into the parameter member before creation, so that the dialog has them
// when it sets up its controls.
bool SnapKeyboard(const char* path) {
    CDlgCfgKeyBoard dlg;
    dlg.m_param.port = 1;
    dlg.m_param.baudRate = 4800;
    return Snap(path, dlg, CDlgCfgKeyBoard::IDD, nullptr);
}

// The move in `fill` comes after Snap has centred the dialog and so replaces that position. With a
// width of 400 in the 760 wide owner, 180 leaves equal margins at both sides.
bool SnapTvWall(const char* path) {
    CDlgCfgTVWall dlg;
    return Snap(path, dlg, CDlgCfgTVWall::IDD, [&] { dlg.MoveWindow(180, 120, 400, 260); });
}

// Neither members nor `fill` are given, so the picture shows the form as the dialog sets itself
// up; the next two pages do the same.
bool SnapDdns(const char* path) {
    CDlgDDNSCfg dlg;
    return Snap(path, dlg, CDlgDDNSCfg::IDD, nullptr);
}

bool SnapAddMonitor(const char* path) {
    CDlgAddMonitor dlg;
    return Snap(path, dlg, CDlgAddMonitor::IDD, nullptr);
}

bool SnapAutoReboot(const char* path) {
    CDlgAutoRebootCfg dlg;
    return Snap(path, dlg, CDlgAutoRebootCfg::IDD, nullptr);
}

// The picture viewer is a program of its own, with the same toolkit classes: its about box is drawn
// by the viewer's snapshot run over a folder with one picture, in the page's language, and that
// picture is the page.
bool SnapViewerAbout(const char* path) {
    namespace fs = std::filesystem;
    // readlink writes no terminating zero, so its returned length is used to build the string. A
    // result of 0 or less means the program's own path is unknown and the page fails.
    char self[4096]{};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    // The viewer is looked for in the folder of the running gallery program.
    const fs::path viewer = fs::path(std::string(self, size_t(n))).parent_path() / "Pixolet";
    // mkdtemp replaces the six X in place, which is why this is a writable array and not a pointer
    // to a literal.
    char folder[] = "/tmp/gallery-viewer-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const fs::path work(folder);
    fs::create_directories(work / "pictures");
    // A 2 x 2 picture, 24 bits per pixel, rows padded to 4 bytes.
    std::string bitmap = "BM";
    // Appends the lowest `bytes` bytes of a value, lowest first, as the bitmap format stores
    // numbers: 70 in 4 bytes becomes 46 00 00 00 in hexadecimal.
    auto put = [&bitmap](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bitmap += char(value >> (8 * i) & 0xFF);
    };
    // The pixels begin at 54, after a 14 byte file header and a 40 byte information header. Each
    // row has 2 x 3 colour bytes and 2 of padding, so two rows take 16 bytes and the file 70.
    put(54 + 16, 4), put(0, 4), put(54, 4);                  // file header
    put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2); // size, width, height, planes, bits
    // No compression, 16 bytes of pixels, 2835 pixels a metre, no palette.
    put(0, 4), put(16, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    // Low byte first gives the blue, green, red order of a bitmap: 0x0000FF is stored as FF 00 00,
    // a blue pixel. The bottom row is blue and green, the top row red and white.
    put(0x0000FF, 3), put(0x00FF00, 3), put(0, 2); // the bottom row, then the top row
    put(0xFF0000, 3), put(0xFFFFFF, 3), put(0, 2);
    // The temporary stream closes at the end of this statement, so the picture is complete on disk
    // before the viewer starts.
    std::ofstream((work / "pictures" / "a.bmp").string(), std::ios::binary) << bitmap;
    // The run's own program folder, with the viewer's language library in it.
    std::error_code error;
    // With an error code passed, a link that cannot be made throws nothing, and the run goes on
    // without it.
    fs::create_symlink(viewer.parent_path() / "libPixoletENU.so", work / "libPixoletENU.so", error);
    // The variables set in front apply to this one command. The picture folder is a single
    // argument with a leading '-', and the language option is added when the page is not Chinese.
    const std::string command = "TAVO_HOME='" + work.string() + "' ASAN_OPTIONS=detect_leaks=0 '" +
                                viewer.string() + "'" + (g_chs ? "" : " --language enu") +
                                " --headless --snapshot '" + (work / "out").string() + "' '-" +
                                (work / "pictures").string() + "' >/dev/null 2>&1";
    fs::create_directories(work / "out");
    const int rc = std::system(command.c_str());
    // The copy is tried only after a zero exit status, and a failed copy yields false instead of
    // an exception. A picture already at `path` is replaced.
    const bool copied = rc == 0 && fs::copy_file(work / "out" / "pixolet-6-about.png", path,
                                                 fs::copy_options::overwrite_existing, error);
    // Removes the temporary folder whether or not the run succeeded.
    fs::remove_all(work, error);
    return copied;
}

} // namespace

int SnapStateWindowPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"state-device-state", SnapCamState},
                                                      {"state-device-information", SnapChangeDev},
                                                      {"state-device-upgrade", SnapDevUpdate},
                                                      {"state-keyboard", SnapKeyboard},
                                                      {"state-tvwall-settings", SnapTvWall},
                                                      {"state-ddns", SnapDdns},
                                                      {"state-add-monitor", SnapAddMonitor},
                                                      {"state-auto-reboot", SnapAutoReboot},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}

// Needs no resource registration or skin bitmaps, unlike the function above, because the viewer
// draws the picture in its own process.
int SnapViewerAboutPages(const char* folder, int first) {
    return SnapPagesInBothLanguages(folder, first, {{"viewer-about", SnapViewerAbout}});
}
