// The alarm message window over a made-up station (records in theApp only, nothing stored).
#include "alarmperiph_pages.h"
#include "toolkit_pages.h"

#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/alarm_window.h"
#include "config/alarm/periph_dialogs.h"
#include "config/alarm/trig_rules.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/win32/codepage.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

void Name(char (&field)[32], const char* latin, const char* chinese) {
    const std::string text = g_chs ? win32::Utf8ToGbk(chinese) : std::string(latin);
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

// Four cameras, a door input and a disk-error exception; motion on the lobby records the gate and
// the lobby, the door records the car park.
void MakeStation() {
    theApp.ResetConfig();
    const char* const cams[4][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Store room", "仓库"}};
    for (int slot = 0; slot < 4; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        Name(theApp.m_Dev[slot].Camera.CameraName, cams[slot][0], cams[slot][1]);
    }
    theApp.m_Dev[1].Camera.Param.MoveDetect.Trig.HandleType = TrigRecord;
    theApp.m_Dev[1].Camera.Param.MoveDetect.Trig.RecordChannel[0] = 0x3;
    theApp.m_Sensor[0].IsUsed = 1;
    Name(theApp.m_Sensor[0].SensorName, "Front door", "前门");
    theApp.m_Sensor[0].Trig.HandleType = TrigRecord;
    theApp.m_Sensor[0].Trig.RecordChannel[0] = 0x4;
    theApp.m_Excpt[1].type = AlarmKindDiskError;
    Name(theApp.m_Excpt[1].ExceptionName, "Disk error", "磁盘出错");
    const char* const outputs[3][2] = {{"Siren", "警笛"}, {"Gate lock", "门锁"}, {"Floodlight", "照明灯"}};
    for (int i = 0; i < 3; ++i) {
        theApp.m_Relay[i].IsUsed = 1;
        theApp.m_Relay[i].Mode = i == 1 ? 1 : 0;
        Name(theApp.m_Relay[i].RelayName, outputs[i][0], outputs[i][1]);
    }
}

// A modal-looking window of the alarm pages over a 760 x 520 main window.
bool SnapOver(const char* path, const std::function<bool(CWnd*)>& open) {
    CLanguage language;
    MakeStation();
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    const bool shown = open(main);
    Pump();
    const bool saved = shown && gui::SaveDesktopPng(path);
    main->DestroyWindow();
    theApp.ResetConfig();
    return saved;
}

bool SnapRelayPorts(const char* path) {
    CDlgSetRelayPort ports;
    return SnapOver(path, [&](CWnd* main) {
        if (!ports.Create(CDlgSetRelayPort::IDD, main))
            return false;
        ports.CenterWindow(main);
        ports.ShowWindow(SW_SHOW);
        return true;
    });
}

bool SnapRelayTab(const char* path) {
    CDlgTrigger editor;
    editor.m_bModify = TRUE;
    editor.m_modify = {AlarmKindMotion, 1};
    return SnapOver(path, [&](CWnd* main) {
        if (!editor.Create(CDlgTrigger::IDD, main))
            return false;
        editor.CenterWindow(main);
        editor.ShowWindow(SW_SHOW);
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgTrigger::IDC_TAB_RELAY, BN_CLICKED), 0);
        return true;
    });
}

// The window docked as the program docks it: the bar at the bottom of a 760 x 520 main window, the
// list opened 260 pixels high when `open`.
bool SnapAlarmWindow(const char* path, bool open) {
    CLanguage language;
    MakeStation();
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    CDlgAlarm window;
    bool saved = false;
    if (window.Create(main)) {
        window.m_rcBar = CRect(0, 492, 760, 520);
        window.m_rcOpen = open ? CRect(0, 232, 760, 520) : window.m_rcBar;
        window.MoveWindow(&window.m_rcBar);
        window.ShowWindow(SW_SHOW);
        const time_t t0 = 1765600000;
        window.AddAlarm(200300, t0);
        window.AddAlarm(100000, t0 + 40);
        window.AddAlarm(800100, t0 + 95);
        window.AddAlarm(300100, t0 + 130);
        if (open) {
            window.MoveWindow(&window.m_rcOpen);
            window.m_listAlarm.SetItemData(2, 0); // a row looked at
            window.m_listAlarm.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
            // Kept open: the pin shows pushed in.
            window.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAlarm::IDC_AUTOHIDE, BN_CLICKED), 0);
        }
        Pump();
        saved = gui::SaveDesktopPng(path);
        window.DestroyWindow();
    }
    main->DestroyWindow();
    theApp.ResetConfig();
    return saved;
}

} // namespace

int SnapAlarmPeriphPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The skinned dialogs draw their captions from the skin set.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"alarmperiph-bar", [](const char* p) { return SnapAlarmWindow(p, false); }},
            {"alarmperiph-list", [](const char* p) { return SnapAlarmWindow(p, true); }},
            {"alarmperiph-ports", SnapRelayPorts},
            {"alarmperiph-relay-tab", SnapRelayTab},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
