// Each dialog is created modeless over a dark owner with the contents an operator would see.
#include "cfgb_pages.h"
#include "toolkit_pages.h"

#include "config/system/conn_dlg.h"
#include "config/system/import_dlg.h"
#include "config/system/small_dlgs.h"
#include "config/system/sub_info.h"
#include "config/system/upgrade_dlg.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "server/net_server.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/win32/winsock.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Works like SnapModal of the other gallery pages but prepares no sounds or mail settings. What a
// page needs in theApp must therefore be set by its caller before this call.
bool Snap(const char* path, CDialog& dialog, UINT id, const std::function<void()>& fill) {
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    // The user name is set before the dialog is created, so it is already there for a dialog that
    // reads it while starting up.
    std::strcpy(theApp.m_CurUserName, "admin");
    if (!dialog.Create(id, main)) {
        main->DestroyWindow();
        return false;
    }
    dialog.CenterWindow(main);
    dialog.ShowWindow(SW_SHOW);
    if (fill)
        fill();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    main->DestroyWindow();
    return saved;
}

// Starts from an empty configuration and fills slots 0 to 3, so a page that calls it does not
// depend on the pages taken before it.
void DemoDevices() {
    theApp.ResetConfig();
    const char* names[][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Warehouse", "仓库"}};
    for (int i = 0; i < 4; ++i) {
        NvrDevRecord& d = theApp.m_Dev[i];
        d.IsUsed = 1;
        std::snprintf(d.DevIP, sizeof d.DevIP, "192.168.1.%d", 64 + i);
        d.ServPort = 8000;
        d.LoginHandle = i;
        std::snprintf(d.Camera.CameraName, sizeof d.Camera.CameraName, "%s", Text(names[i][0], names[i][1]));
    }
    // Slot 1, the lobby, is the only device given a recording schedule here.
    theApp.m_Dev[1].Camera.Param.RecSched.IsRecord = 1;
}

bool SnapConnections(const char* path) {
    DemoDevices();
    CNetServer server;
    server.SetBlackList({htonl(0xC0A8010A), htonl(0x0A000021)});
    CDlgClientIpManage dlg;
    return Snap(path, dlg, CDlgClientIpManage::IDD, [&] {
        dlg.ShowClients(
            {{0xC0A80105, 0}, {0xC0A80105, 2}, {0xC0A80133, 1}, {0xC0A80133, 3}, {0xC0A80107, 0}});
        dlg.m_black.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    });
}

bool SnapAddBlackList(const char* path) {
    CDlgAddBlackList dlg;
    return Snap(path, dlg, CDlgAddBlackList::IDD, [&] {
        // The address control takes the first part in the highest byte, so 0xC0A80133 shows as
        // 192.168.1.51. It is sent from the callback because the control exists only after Create.
        dlg.GetDlgItem(CDlgAddBlackList::IDC_ADDRESS)->SendMessage(IPM_SETADDRESS, 0, 0xC0A80133);
    });
}

bool SnapSubInfo(const char* path) {
    // The panel gets its figures through these functions, so fixed ones give the same picture on
    // every machine: 2560 free of 10240, a quarter, and 3 links. They are set before the panel is
    // built from them.
    SubInfoSources sources;
    sources.space = [](double* total, double* free) {
        *total = 10240;
        *free = 2560;
        return TRUE;
    };
    sources.linkCount = [] { return 3; };
    CDlgSUbInfo panel(sources);
    CLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    std::strcpy(theApp.m_CurUserName, "admin");
    bool saved = false;
    // The panel is created without an owner and put at a fixed place and size, so it does not go
    // through Snap, which centres a dialog over its owner.
    if (panel.Create(CDlgSUbInfo::IDD, nullptr)) {
        panel.SetWindowPos(nullptr, 300, 200, 214, 132, SWP_NOZORDER);
        panel.ShowWindow(SW_SHOW);
        // The lines are refreshed directly, so the picture need not wait for the panel's thread to
        // do it.
        panel.RefreshLines();
        Pump();
        saved = gui::SaveDesktopPng(path);
        // The thread is stopped while the window still exists, so that it cannot go on working for
        // a window that is gone.
        panel.StopThread();
        panel.DestroyWindow();
    }
    main->DestroyWindow();
    return saved;
}

bool SnapImport(const char* path) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gallery-config";
    std::filesystem::create_directories(folder);
    // Each file is written through a temporary stream, which closes it at the end of the
    // statement. All three are therefore complete before the dialog looks at the folder.
    for (const char* name : {"2013-05-17-09-30-15.ini", "2013-06-02-18-00-41.ini", "before-upgrade.ini"})
        std::ofstream(folder / name) << "[section_cfg_local]\n";
    CDlgRefreshConfig dlg;
    dlg.m_strFolder = (folder.string() + "/").c_str();
    const bool saved = Snap(path, dlg, CDlgRefreshConfig::IDD, nullptr);
    // The folder is removed only after Snap has returned, when the dialog that lists it is closed.
    // The next run then starts with just these three files.
    std::filesystem::remove_all(folder);
    return saved;
}

bool SnapReboot(const char* path) {
    CDlgReboot dlg;
    return Snap(path, dlg, CDlgReboot::IDD, [&] {
        // The dialog's own timer is stopped so that no real tick can change the number. The count
        // is set to 7 and one tick is sent by hand to draw it. The timer is stopped again in case
        // handling that tick started it anew.
        dlg.KillTimer(CDlgReboot::TIMER_COUNT);
        dlg.m_nCount = 7;
        dlg.SendMessage(WM_TIMER, CDlgReboot::TIMER_COUNT, 0);
        dlg.KillTimer(CDlgReboot::TIMER_COUNT);
    });
}

bool SnapSmsCom(const char* path) {
    CDlgCfgSmsCom dlg;
    // The values are set before Create and no `fill` is passed, so the dialog must find them in
    // its members when it starts up.
    dlg.m_nBaudRate = 115200;
    dlg.m_nParity = 0;
    dlg.m_nStopBits = 0;
    dlg.m_nDataBits = 8;
    return Snap(path, dlg, CDlgCfgSmsCom::IDD, nullptr);
}

bool SnapAddRecSched(const char* path) {
    DemoDevices();
    CDlgAddRecSched dlg;
    // The row is toggled in the callback because the list has rows only once the dialog is
    // created, and the devices behind them were set up just before.
    return Snap(path, dlg, CDlgAddRecSched::IDD, [&] { dlg.ToggleRow(0); });
}

bool SnapUpgrade(const char* path) {
    DemoDevices();
    CDlgGroupUpgrade dlg;
    return Snap(path, dlg, CDlgGroupUpgrade::IDD, [&] {
        dlg.SetFirmware("E:\\firmware\\firmpak.dav");
        // One entry for each row, in step with the four devices of DemoDevices; adding a device
        // there needs another entry here. Zero leaves the row's text as it is, so the fourth
        // device is neither checked nor given a state.
        const UINT states[] = {8104, 8105, 8102, 0};
        for (int row = 0; row < dlg.m_list.GetItemCount(); ++row) {
            dlg.m_list.SetCheck(row, row < 3);
            if (states[row]) {
                CString text;
                text.LoadString(states[row]);
                dlg.m_list.SetItemText(row, 4, text);
            }
        }
        // The bar is set by hand, like the states above; no upgrade is started.
        dlg.SendDlgItemMessage(CDlgGroupUpgrade::IDC_PROGRESS, PBM_SETPOS, 66);
    });
}

} // namespace

int SnapCfgbPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"maint-connections", SnapConnections},
                                                      {"maint-add-blacklist", SnapAddBlackList},
                                                      {"maint-system-info", SnapSubInfo},
                                                      {"maint-import", SnapImport},
                                                      {"maint-restart-countdown", SnapReboot},
                                                      {"maint-modem-serial", SnapSmsCom},
                                                      {"maint-schedule-wizard", SnapAddRecSched},
                                                      {"maint-batch-upgrade", SnapUpgrade},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    // DemoDevices leaves its four devices in theApp and the pages that use it do not clear them,
    // so this is done once here, after the last picture.
    theApp.ResetConfig();
    return failures;
}
