// The peripherals windows over a made-up station (records in theApp only, nothing stored): an alarm
// box on COM2 with two inputs and a siren, a network device with two inputs and an output.
#include "periph_pages.h"
#include "cfga_pages.h"
#include "toolkit_pages.h"

#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/periph_pages.h"
#include "config/alarm/trig_rules.h"
#include "config/system/cfg_center.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/win32/codepage.h"

#include <cstdio>
#include <string>

namespace {

// Photographs the peripherals page, its add and modify dialogs and the PTZ action editor over
// records written straight into theApp. Each snapshot function fills the records first, opens its
// window through SnapCentre or SnapModal, and resets the configuration afterwards so that nothing
// leaks into the next picture. Name fills the fixed 32-byte name fields in the current language,
// converting Chinese from UTF-8 to GBK and cutting longer text to 31 bytes plus the terminator.
// SnapPeriphPages loads the skin bitmaps around the whole run.
void Name(char (&field)[32], const char* latin, const char* chinese) {
    const std::string text = g_chs ? win32::Utf8ToGbk(chinese) : std::string(latin);
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

// Builds the station from a reset configuration, so each picture starts from the same records
// whatever ran before.
void MakeStation() {
    theApp.ResetConfig();
    SysEquipRecord& e = theApp.m_sysEquip;
    e.boxIsAdd = 1;
    e.byAlmComPort = 2;
    e.smsComPort = 2; // COM3
    std::snprintf(e.smsPhoneNum1, 32, "13800138000");
    e.AlarmBox.boxType = 1;
    e.AlarmBox.boxAddress = 1;
    e.AlarmBox.boxInputNum = 4;
    e.AlarmBox.boxOutputNum = 2;
    e.AlarmBox.boxBaudRate = 9;
    e.AlarmBox.boxDataBit = 3;
    const char* const boxIn[2][2] = {{"Front door", "前门"}, {"Back window", "后窗"}};
    // Fills as many inputs as boxInputNum announces. The first two are in use and named; the
    // others are present but unused and get their number as name, so index 2 becomes "03".
    for (int i = 0; i < 4; ++i) {
        SensorDeviceRecord& in = theApp.m_Sensor[i];
        in.IsLocal = in.HasAdded = 1;
        in.byIndex = BYTE(i);
        in.IsUsed = in.Enable = i < 2;
        if (i < 2)
            Name(in.SensorName, boxIn[i][0], boxIn[i][1]);
        else
            std::snprintf(in.SensorName, 32, "%02d", i + 1);
    }
    // Two outputs, as in boxOutputNum, with only the first in use.
    for (int i = 0; i < 2; ++i) {
        RelayDeviceRecord& out = theApp.m_Relay[i];
        out.IsLocal = out.HasAdded = 1;
        out.byIndex = BYTE(i);
        out.IsUsed = i == 0;
        Name(out.RelayName, i == 0 ? "Siren" : "Lamp", i == 0 ? "警笛" : "灯");
    }
    const char* const netIn[3][2] = {{"Gate sensor", "大门感应"}, {"Fence", "围栏"}, {"Store room", "仓库"}};
    for (int i = 0; i < 3; ++i) {
        // Network inputs start at slot 32, away from the box's inputs at 0 to 3, while byIndex
        // starts again from 0: "Fence" is slot 33 with index 1. IsLocal keeps its reset value,
        // which sets these apart from the box's records.
        SensorDeviceRecord& in = theApp.m_Sensor[32 + i];
        in.HasAdded = 1;
        // The third input is added but not in use.
        in.IsUsed = in.Enable = i < 2;
        in.Mode = i == 1;
        in.byIndex = BYTE(i);
        // The three inputs and the output in relay slot 32 carry the same DevIP, which makes them
        // parts of one device.
        in.DevIP = 0xC0A80140;
        in.Handle = i == 0 ? 3 : -1;
        Name(in.SensorName, netIn[i][0], netIn[i][1]);
    }
    RelayDeviceRecord& out = theApp.m_Relay[32];
    out.HasAdded = 1;
    out.DevIP = 0xC0A80140;
    Name(out.RelayName, "Gate light", "大门灯");
}

bool SnapPage(const char* path) {
    MakeStation();
    const bool saved = SnapCentre(path, 6, [](CDlgConfig& centre) {
        // The network input group opened as a click leaves it.
        if (auto* page = dynamic_cast<CDlgCfgDevice*>(centre.Page(6)))
            page->SelectCode(PeriphRowCode(ROW_NET_INPUT, 33));
    });
    theApp.ResetConfig();
    return saved;
}

// Opens the add-device dialog in the given mode. The table in SnapPeriphPages uses 1 to add a box,
// 4 to modify it, 0 to add a network device and 2 for its inputs.
bool SnapDialog(const char* path, int mode) {
    MakeStation();
    CDlgCfgDevice holder; // the working copies the dialog's pages write into
    // Has to follow MakeStation, so that the copies are loaded from the finished station. The
    // holder is declared before the dialog and therefore outlives it.
    LoadPeriphCopies(&holder.m_copies);
    CDlgAddIOMain dialog;
    dialog.m_nMode = mode;
    // The callback prepares the open dialog for the picture; only mode 0 needs it, to tick the
    // first row of the port list.
    const bool saved = SnapModal(path, dialog, CDlgAddIOMain::IDD, [&] {
        if (mode == 0)
            dialog.m_dlgNetIO.m_listPort.SetCheck(0, TRUE);
    });
    theApp.ResetConfig();
    return saved;
}

// The linkage editor's PTZ action editor on camera 1 with two presets and a cruise, modifying its
// preset action with a return after 2 minutes.
bool SnapPtzEditor(const char* path) {
    // The editor needs cameras rather than peripherals, so it starts from a bare reset and skips
    // MakeStation.
    theApp.ResetConfig();
    const char* const cams[2][2] = {{"Gate", "大门"}, {"Lobby", "大厅"}};
    for (int slot = 0; slot < 2; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        Name(theApp.m_Dev[slot].Camera.CameraName, cams[slot][0], cams[slot][1]);
        ChanParam& p = theApp.m_Dev[slot].Camera.Param;
        const char* const presets[2][2] = {{"Door", "门口"}, {"Car park", "停车场"}};
        for (int i = 0; i < 2; ++i) {
            // Preset ids count from 1 while the array counts from 0: "Car park" sits at index 1
            // with id 2.
            p.Preset[i].PstID = i + 1;
            p.Preset[i].IsUsed = 1;
            Name(p.Preset[i].PstName, presets[i][0], presets[i][1]);
        }
        p.Cruise[0].IsUsed = 1;
    }
    CDlgTrigPtzSub editor;
    // The action is written before the editor opens, so the dialog has something to modify. The
    // 120 is the return time of two minutes in seconds.
    TrigSetPtz(editor.m_TrigParam, 0, TrigPtzPreset, 2, 1, 120);
    editor.m_nEditMode = 1;
    editor.m_nModifySlot = 0;
    const bool saved = SnapModal(path, editor, CDlgTrigPtzSub::IDD, nullptr);
    theApp.ResetConfig();
    return saved;
}

} // namespace

int SnapPeriphPages(const char* folder, int first) {
    // The comma expression in a static initializer registers the resources once per process,
    // however often this function is called.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The skinned dialogs draw their captions from the skin set.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The skin bitmaps stay loaded until the last page in both languages is done; only then are
    // they freed.
    const int failures =
        SnapPagesInBothLanguages(folder, first,
                                 {
                                     {"periph-page", SnapPage},
                                     {"periph-add-box", [](const char* p) { return SnapDialog(p, 1); }},
                                     {"periph-modify-box", [](const char* p) { return SnapDialog(p, 4); }},
                                     {"periph-add-net", [](const char* p) { return SnapDialog(p, 0); }},
                                     {"periph-net-inputs", [](const char* p) { return SnapDialog(p, 2); }},
                                     {"periph-ptz-editor", SnapPtzEditor},
                                 });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
