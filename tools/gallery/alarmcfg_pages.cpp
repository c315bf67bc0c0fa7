// Alarm linkage pages over four cameras, two alarm inputs, two outputs and the exceptions; the
// records live in theApp only (nothing is stored).
#include "alarmcfg_pages.h"
#include "toolkit_pages.h"

#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/trig_rules.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/win32/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// A made-up name into a GBK record field.
void Name(char (&field)[32], const char* const (&texts)[2], bool chinese) {
    // Index 1 of each pair is the Chinese text, kept as UTF-8 in this source and turned into GBK
    // for the record; index 0 is copied as it stands.
    const std::string text = chinese ? win32::Utf8ToGbk(texts[1]) : std::string(texts[0]);
    // The field comes in as a reference to an array, so sizeof gives 32 and not the size of a
    // pointer. At most 31 bytes and the terminator fit, and a longer name is cut. GBK spends two
    // bytes on a Chinese character, so 停车场 takes 6.
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

// Starts from ResetConfig and writes each record anew, so a picture does not depend on the one
// taken before it. The slots used here are relied on further down: 0 gate, 1 lobby, 2 car park, 3
// store room. Moving a name means changing the masks and indexes that point at it.
void MakeStation(bool chinese) {
    theApp.ResetConfig();
    const char* const cams[4][2] = {
        {"Gate", "大门"}, {"Lobby", "大厅"}, {"Car park", "停车场"}, {"Store room", "仓库"}};
    for (int slot = 0; slot < 4; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        Name(theApp.m_Dev[slot].Camera.CameraName, cams[slot], chinese);
    }
    const char* const inputs[2][2] = {{"Front door", "前门"}, {"Window", "窗户"}};
    for (int i = 0; i < 2; ++i) {
        theApp.m_Sensor[i].IsUsed = 1;
        theApp.m_Sensor[i].byIndex = static_cast<BYTE>(i);
        Name(theApp.m_Sensor[i].SensorName, inputs[i], chinese);
        // The digit goes on after the conversion; it is plain ASCII, which GBK keeps as a single
        // byte, so "1" and "2" fit both languages.
        const std::string relay =
            (chinese ? win32::Utf8ToGbk("报警输出") : std::string("Output ")) + std::to_string(i + 1);
        std::snprintf(theApp.m_Relay[i].RelayName, 32, "%s", relay.c_str());
        theApp.m_Relay[i].IsUsed = 1;
    }
    // types and names run in step: entry e of both goes into m_Excpt[e]. The disk-full linkage set
    // at the end counts on 6 being entry 0.
    const LONG types[5] = {6, 8, 9, 10, 12};
    const char* const names[5][2] = {{"Disk full", "磁盘满"},
                                     {"Disk error", "磁盘出错"},
                                     {"Illegal access", "非法访问"},
                                     {"Talk exception", "对讲异常"},
                                     {"Preview exception", "预览异常"}};
    for (int e = 0; e < 5; ++e) {
        theApp.m_Excpt[e].type = static_cast<DWORD>(types[e]);
        Name(theApp.m_Excpt[e].ExceptionName, names[e], chinese);
    }
    // Motion on the lobby records the gate and the lobby and pops the lobby up; video loss on the
    // car park switches output 1; the front door sounds; a full disk mails.
    ChanParam& lobby = theApp.m_Dev[1].Camera.Param;
    lobby.MoveDetect.Enable = 1;
    lobby.MoveDetect.Trig.HandleType = TrigRecord | TrigPopup | TrigMap;
    // One bit per camera slot: 0x3 is bits 0 and 1, the gate and the lobby.
    lobby.MoveDetect.Trig.RecordChannel[0] = 0x3;
    // The popup list holds slot numbers, not bits; its single entry is the lobby itself, slot 1.
    const LONG own = 1;
    TrigSetPopupSlots(lobby.MoveDetect.Trig, &own, 1);
    // The gate turns to preset 5 and returns to preset 1 after 30 s.
    lobby.MoveDetect.Trig.HandleType |= TrigPtz;
    TrigSetPtz(lobby.MoveDetect.Trig, 0, TrigPtzPreset, 5, 1, 30);
    // Armed on working days 00:00-07:59 and 18:00-23:59, all weekend.
    for (int d = 1; d <= 5; ++d) {
        lobby.MoveDetect.Trig.GuardTime[d][0] = GuardPeriod{0, 0, 7, 59};
        lobby.MoveDetect.Trig.GuardTime[d][1] = GuardPeriod{18, 0, 23, 59};
    }
    // It also sounds the siren, mails a picture of the car park, and switches output 1 off 90
    // minutes after the alarm; the pre-record time is 5 s.
    lobby.MoveDetect.Trig.HandleType |= TrigSound | TrigMail | TrigRelay;
    // 1 is the siren's FileID in the sound list filled below, so the two must change together.
    lobby.MoveDetect.Trig.AudioIndex = 1;
    // A camera slot, not a mask: 2 is the car park.
    lobby.MoveDetect.Trig.AttachImageIdx = 2;
    lobby.MoveDetect.Trig.RelayOut[0] = 0x1;
    // In seconds: 90 minutes x 60 = 5400.
    lobby.MoveDetect.Trig.RelayOutTime = 5400;
    lobby.MoveDetect.Trig.RecordTime[0] = 5;
    {
        const char* const sounds[3][2] = {{"Bell", "铃声"}, {"Siren", "警笛"}, {"Horn", "喇叭"}};
        // Held to the end of this block, so the list is emptied and refilled under one lock.
        AutoLock lock(&theApp.m_AudioLock);
        // MakeStation runs again for each picture; without this the three sounds would be added
        // once more every time.
        theApp.m_AudioToolist.RemoveAll();
        for (LONG id = 0; id < 3; ++id) {
            // Zeroed memory, so the fields not set below read as 0. It comes from calloc and so
            // has to go back through free, not delete.
            auto* r = static_cast<AudioFileRecord*>(std::calloc(1, sizeof(AudioFileRecord)));
            r->FileID = id;
            const std::string text = chinese ? win32::Utf8ToGbk(sounds[id][1]) : std::string(sounds[id][0]);
            std::snprintf(r->FileName, sizeof r->FileName, "%s", text.c_str());
            // A result of 0 means the list has taken the record and keeps it; on any other result
            // it still belongs to this loop and is released here.
            if (theApp.m_AudioToolist.AddNode(nullptr, 0, 0, 0, 0, 0, r, nullptr) != 0)
                std::free(r);
        }
    }
    theApp.m_Dev[2].Camera.Param.VLDetect.Enable = 1;
    theApp.m_Dev[2].Camera.Param.VLDetect.Trig.HandleType = TrigRelay;
    theApp.m_Sensor[0].Enable = 1;
    theApp.m_Sensor[0].Trig.HandleType = TrigSound | TrigUpload;
    theApp.m_Excpt[0].Enable = 1;
    theApp.m_Excpt[0].Trig.HandleType = TrigMail | TrigSms;
}

// Takes one picture: builds the station, puts up a main window, lets `open` place the window to be
// shown over it, then saves the whole desktop. The main window and the station are cleared away
// even when `open` fails, and the result is then false.
bool Snap(const char* path, const std::function<bool(CWnd*)>& open) {
    CLanguage language;
    MakeStation(g_chs);
    // On the heap with no delete: a CFrameWnd deletes itself once its window is destroyed, so
    // `main` must not be used after DestroyWindow.
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    const bool shown = open(main);
    Pump();
    // A failed `open` stops here, so no picture of an empty main window is written.
    const bool saved = shown && gui::SaveDesktopPng(path);
    main->DestroyWindow();
    theApp.ResetConfig();
    return saved;
}

bool SnapPage(const char* path) {
    // Declared outside the callback, which holds it by reference: the object has to outlive the
    // window, and that goes down with the main window inside Snap. The other pages here do the
    // same.
    CDlgCfgAlarm page;
    return Snap(path, [&](CWnd* main) {
        if (!page.Create(main))
            return false;
        // Covers the main window that Snap makes, which is also 760 x 520.
        page.MoveWindow(0, 0, 760, 520);
        page.ShowWindow(SW_SHOW);
        page.m_gridAlarm.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
        Pump();
        return true;
    });
}

bool SnapWizard(const char* path) {
    CDlgAddTrig wizard;
    return Snap(path, [&](CWnd* main) {
        if (!wizard.Create(CDlgAddTrig::IDD, main))
            return false;
        wizard.CenterWindow(main);
        wizard.ShowWindow(SW_SHOW);
        // The gate's kinds ticked.
        HTREEITEM all = wizard.m_tree.GetRootItem();
        // Walks by position: the root, its first group, the group after that, which holds the
        // cameras, and then the first camera. A new group ahead of the cameras would shift the
        // tick to something else.
        HTREEITEM cameras = wizard.m_tree.GetNextSiblingItem(wizard.m_tree.GetChildItem(all));
        HTREEITEM gate = wizard.m_tree.GetChildItem(cameras);
        // With no camera in the tree the picture is still taken, just without the ticks.
        if (gate)
            wizard.m_tree.SetItemStateEx(gate, INDEXTOSTATEIMAGEMASK(TREE_CHECKED), TVIS_STATEIMAGEMASK,
                                         TRUE);
        return true;
    });
}

bool SnapEditor(const char* path, UINT tab) {
    CDlgTrigger editor;
    editor.m_bModify = TRUE;
    // Motion on slot 1, the lobby: the source that MakeStation gives the fullest linkage, so each
    // tab has something to show.
    editor.m_modify = {AlarmKindMotion, 1};
    return Snap(path, [&](CWnd* main) {
        if (!editor.Create(CDlgTrigger::IDD, main))
            return false;
        editor.CenterWindow(main);
        editor.ShowWindow(SW_SHOW);
        // Sends what a click on the tab button would send. SendMessage returns only after the
        // editor has handled it, so the tab is switched before the picture.
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(tab, BN_CLICKED), 0);
        return true;
    });
}

bool SnapCopy(const char* path) {
    CDlgTrigCopy copy;
    copy.m_nSourceKind = AlarmKindMotion;
    return Snap(path, [&](CWnd* main) {
        if (!copy.Create(CDlgTrigCopy::IDD, main))
            return false;
        copy.CenterWindow(main);
        copy.ShowWindow(SW_SHOW);
        copy.CheckDlgButton(1462, BST_CHECKED);
        copy.CheckDlgButton(1464, BST_CHECKED);
        SetCheckRow(copy.m_list, 0, true);
        SetCheckRow(copy.m_list, 2, true);
        return true;
    });
}

bool SnapPopChooser(const char* path) {
    CDlgTrigOtherPopChan chooser;
    chooser.m_bySelect[1] = 1;
    chooser.m_bySelect[3] = 1;
    return Snap(path, [&](CWnd* main) {
        if (!chooser.Create(CDlgTrigOtherPopChan::IDD, main))
            return false;
        chooser.CenterWindow(main);
        chooser.ShowWindow(SW_SHOW);
        return true;
    });
}

} // namespace

int SnapAlarmCfgPages(const char* folder, int first) {
    // A static initializer runs once, on the first call, so further calls do not register again.
    // The comma makes the value true whatever the registration returns.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The skinned dialogs draw their captions from the skin set.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The add-source wizard is larger than the default desktop: a larger one while these are taken.
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(1120, 800);
    // The table takes functions of a path alone, hence the small lambdas that fix the tab for
    // SnapEditor.
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"alarmcfg-page", SnapPage},
            {"alarmcfg-wizard", SnapWizard},
            {"alarmcfg-editor-guard",
             [](const char* p) { return SnapEditor(p, CDlgTrigger::IDC_TAB_GUARD); }},
            {"alarmcfg-editor-ptz", [](const char* p) { return SnapEditor(p, CDlgTrigger::IDC_TAB_PTZ); }},
            {"alarmcfg-editor-record", [](const char* p) { return SnapEditor(p, CDlgTrigger::IDC_TAB_REC); }},
            {"alarmcfg-editor-relay",
             [](const char* p) { return SnapEditor(p, CDlgTrigger::IDC_TAB_RELAY); }},
            {"alarmcfg-copy", SnapCopy},
            {"alarmcfg-editor-other",
             [](const char* p) { return SnapEditor(p, CDlgTrigger::IDC_TAB_OTHER); }},
            {"alarmcfg-popup-cameras", SnapPopChooser},
        });
    // Back to the size measured above, so pages taken afterwards get the desktop they had before.
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
