// Gallery pages of the device and channel configuration, each over a dark desktop-sized owner with
// the contents an operator would see.
#include "device_pages.h"
#include "toolkit_pages.h"

#include "config/device/add_camera.h"
#include "config/device/cam_info.h"
#include "config/device/cam_ptz.h"
#include "config/device/cfg_camera.h"
#include "config/device/device_pages.h"
#include "config/device/rec_sched.h"
#include "config/system/cfg_center.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>
#include <functional>

// Five channels: four of a recorder at .2 (one not connected) and one camera at .3.
void FillSlots() {
    // The two arrays run in parallel: entry i of both names slot i, and Text picks one of them for
    // the language in force. A caller therefore sets up its CLanguage before calling this.
    const char* names[] = {"Gate", "Lobby", "Car park", "Stairs", "Loading bay"};
    const char* chinese[] = {"大门", "大厅", "停车场", "楼梯", "装卸区"};
    for (int i = 0; i < 5; ++i) {
        NvrDevSlot& s = theApp.m_Dev[i];
        // The record is replaced first, so the fields not set below hold defaults and not values
        // from an earlier page. The recording schedule is reset separately, by ClearSlots.
        s.Record() = NvrDevRecord();
        s.IsUsed = 1;
        std::strcpy(s.DevIP, i < 4 ? "192.168.1.2" : "192.168.1.3");
        s.ServPort = 8000;
        // The index counts channels within one device, from 0. Slots 0 to 3 are channels 0 to 3 of
        // the recorder, and slot 4 starts again at 0 on its own address.
        s.Camera.CameraIndex = i < 4 ? i : 0;
        std::strcpy(s.Camera.CameraName, Text(names[i], chinese[i]));
        // A row of -1 stands for not connected, here slot 3; the others use their slot number as
        // the row.
        s.Camera.MainConnRow = i == 3 ? -1 : i;
    }
}

void ClearSlots() {
    // This covers all slots, not just the five that FillSlots sets. The schedule is assigned apart
    // from the record, so both have to be reset.
    for (auto& s : theApp.m_Dev) {
        s.Record() = NvrDevRecord();
        s.Camera.Param.RecSched = RecSchedInfo();
    }
}

// The configuration centre in a 760x520 frame on one of the device pages; `fill` prepares the page.
static bool SnapCentrePage(const char* path, int pageIndex, const std::function<void(CWnd*)>& fill) {
    // The pages are registered before the centre is created, and their two makers are set back to
    // null at the end.
    RegisterDevicePages();
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    // The inner block ends the life of the centre object before its parent frame is destroyed
    // below.
    bool saved = false;
    {
        CDlgConfig centre;
        if (centre.Create(main)) {
            centre.MoveWindow(0, 0, 760, 520);
            centre.ShowWindow(SW_SHOW);
            centre.SelectPage(pageIndex);
            // The page is selected before fill receives its window. An empty function is skipped,
            // since calling one would throw.
            if (fill)
                fill(centre.Page(pageIndex));
            // Pending messages are handled first so that the windows are painted before the
            // desktop is saved.
            Pump();
            saved = gui::SaveDesktopPng(path);
            centre.DestroyWindow();
        }
    }
    // The makers are static members and would otherwise stay set for any configuration centre
    // created later.
    for (int page : {int(CDlgConfig::PAGE_CHANNEL), int(CDlgConfig::PAGE_RECORD)})
        CDlgConfig::s_pageMakers[page] = nullptr;
    main->DestroyWindow();
    // The slots are emptied even when the centre could not be created, in which case false is
    // returned. Callers must fill them again for each picture.
    ClearSlots();
    return saved;
}

// A dialog created modeless and centred over a dark 760x520 owner; `fill` prepares it.
bool SnapOverOwner(const char* path, CDialog& dialog, UINT id, const std::function<void()>& fill) {
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    dialog.m_pParentWnd = main;
    bool saved = false;
    // When creation fails, the frame is still destroyed and the slots are still emptied, and the
    // result stays false.
    if (dialog.Create(id, main)) {
        dialog.CenterWindow(main);
        dialog.ShowWindow(SW_SHOW);
        // The preparation runs after the window is created, centred and shown, so it can reach the
        // controls and may also move the dialog.
        if (fill)
            fill();
        Pump();
        // The whole desktop is saved, so the owner and any other window in view are in the picture
        // too.
        saved = gui::SaveDesktopPng(path);
        // The window ends here while the dialog object stays with the caller, which can no longer
        // use its controls.
        dialog.DestroyWindow();
    }
    main->DestroyWindow();
    ClearSlots();
    return saved;
}

bool SnapCameraDialog(const char* path, CDialog& dialog, const std::function<void()>& more) {
    // With its preview the dialog is wider than the owner: a wider desktop, the dialog at its corner.
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    // The old size was read beforehand so that it can be put back. The desktop must grow before
    // the dialog is created and shown, or the picture would cut it off.
    gui::SetDesktopSize(860, 540);
    const bool saved = SnapOverOwner(path, dialog, CDlgCfgCamInfo::IDD, [&] {
        // This runs after SnapOverOwner has centred the dialog, so the corner position wins.
        // SWP_NOSIZE makes Windows ignore the zero width and height.
        dialog.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (more)
            more();
    });
    // The size is taken from the saved rectangle, as right minus left and bottom minus top, so
    // later pages get the desktop they had before.
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return saved;
}

namespace {

bool SnapChannelPage(const char* path) {
    CLanguage language;
    FillSlots();
    return SnapCentrePage(path, CDlgConfig::PAGE_CHANNEL, [](CWnd* wnd) {
        // The cast gives null for a missing page or one of another type, and the picture is then
        // taken without a selection.
        if (auto* page = dynamic_cast<CDlgCfgCamera*>(wnd)) {
            page->m_listChannel.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
            // The buttons are brought in line with the row just selected.
            page->UpdateButtons();
        }
    });
}

// Stands in for the device query, so the page needs no network. It ignores the address and login,
// reports four channels for whatever is asked, and returns 0 for success.
int AnswerFourChannels(const char*, LONG, const char*, const char*, DeviceAnswer* answer) {
    answer->online = true;
    answer->serial = "DS0420160101";
    answer->deviceType = 5;
    answer->channelCount = 4;
    return 0;
}

bool SnapAddDialog(const char* path) {
    CLanguage language;
    FillSlots();
    theApp.m_Dev[4].Record() = NvrDevRecord();
    theApp.m_Dev[1].Record() = NvrDevRecord(); // channel 2 of .2 is configured: three are offered
    theApp.m_Dev[2].Record() = NvrDevRecord();
    theApp.m_Dev[3].Record() = NvrDevRecord();
    // Slot 0 is the only one still configured. Its address must equal the one typed into the
    // dialog below for its channel to count as taken; CameraIndex 1 is channel 2.
    std::strcpy(theApp.m_Dev[0].DevIP, "192.168.1.20");
    theApp.m_Dev[0].Camera.CameraIndex = 1;
    // The static hook is shared by the whole program, so its old value is kept and put back after
    // the picture.
    auto* ask = CDlgAddCam_SigleSel::s_pfnAskDevice;
    CDlgAddCam_SigleSel::s_pfnAskDevice = AnswerFourChannels;
    CDlgAddCamera dialog;
    const bool saved = SnapOverOwner(path, dialog, CDlgAddCamera::IDD, [&] {
        dialog.CheckRadioButton(CDlgAddCamera::IDC_MODE_AUTO, CDlgAddCamera::IDC_MODE_SINGLE,
                                CDlgAddCamera::IDC_MODE_SINGLE);
        // Checking a radio button by code sends no click notification, so the message is sent by
        // hand to make the dialog react as it does to an operator's click.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAddCamera::IDC_MODE_SINGLE, BN_CLICKED), 0);
        CDlgAddCam_SigleSel& single = dialog.m_dlgSigleSel;
        single.SendDlgItemMessage(CDlgAddCam_SigleSel::IDC_ADDRESS, IPM_SETADDRESS, 0, 0xC0A80114);
        single.SetDlgItemText(CDlgAddCam_SigleSel::IDC_PASSWORD, "12345");
        // The query goes through the hook and fills the channel list, so it has to come before the
        // rows are ticked.
        single.OnBtnGetChannel();
        single.m_listChannel.SetCheck(0, TRUE);
        // Three channels are offered, so rows 0 and 2 are the first and the last of them.
        single.m_listChannel.SetCheck(2, TRUE);
    });
    CDlgAddCam_SigleSel::s_pfnAskDevice = ask;
    return saved;
}

// A range of four addresses: a recorder at .11, a refused login at .12, nothing at .13, a camera at .14.
int AnswerRange(const char* address, LONG, const char*, const char*, DeviceAnswer* answer) {
    // The address is copied into a string so that == compares the characters and not the pointers.
    const std::string a(address);
    if (a == "192.168.1.11" || a == "192.168.1.14") {
        *answer = DeviceAnswer{true, "DS" + a, 5, a == "192.168.1.11" ? 2 : 1};
        return 0;
    }
    // The failures differ on purpose: -1 is the refused login and -2 is no device at the address.
    return a == "192.168.1.12" ? -1 : -2;
}

bool SnapRangePage(const char* path) {
    CLanguage language;
    auto* ask = CDlgAddCam_SigleSel::s_pfnAskDevice;
    // The range page is answered through this same hook, although it is a static member of the
    // single-address page.
    CDlgAddCam_SigleSel::s_pfnAskDevice = AnswerRange;
    CDlgAddCamera dialog;
    const bool saved = SnapOverOwner(path, dialog, CDlgAddCamera::IDD, [&] {
        dialog.CheckRadioButton(CDlgAddCamera::IDC_MODE_AUTO, CDlgAddCamera::IDC_MODE_SINGLE,
                                CDlgAddCamera::IDC_MODE_RANGE);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAddCamera::IDC_MODE_RANGE, BN_CLICKED), 0);
        CDlgAddCam_MultiSel& range = dialog.m_dlgMultiSel;
        range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_START, IPM_SETADDRESS, 0,
                                 MAKEIPADDRESS(192, 168, 1, 11));
        range.SendDlgItemMessage(CDlgAddCam_MultiSel::IDC_END, IPM_SETADDRESS, 0,
                                 MAKEIPADDRESS(192, 168, 1, 14));
        range.SetDlgItemText(CDlgAddCam_MultiSel::IDC_PASSWORD, "12345");
        range.OnBtnGetChannel();
        // The query is still running when the button handler returns, so messages are pumped until
        // the page is no longer busy. The wait is bounded: 400 rounds of 5 ms are about two
        // seconds, plus the time spent in Pump.
        for (int i = 0; i < 400 && range.IsBusy(); ++i) {
            Pump();
            ::Sleep(5);
        }
        // The range yields three channels in all, two at .11 and one at .14, and the first two
        // rows are ticked.
        range.m_listChannel.SetCheck(0, TRUE);
        range.m_listChannel.SetCheck(1, TRUE);
    });
    CDlgAddCam_SigleSel::s_pfnAskDevice = ask;
    return saved;
}

bool SnapCamInfo(const char* path) {
    CLanguage language;
    FillSlots();
    std::strcpy(theApp.m_Dev[1].cPassword, "12345");
    theApp.m_Dev[1].Camera.Param.CameraView.ShowChanName = 1;
    theApp.m_Dev[1].Camera.Param.CameraView.ShowOsd = 1;
    CompressInfo& c = theApp.m_Dev[1].Camera.Param.Compress;
    c.Main.Resolution = 3;
    // The top bit is set over a rate of 1536 * 1024 = 1572864, which gives 0x80180000. The
    // unsigned suffixes keep the arithmetic out of the sign bit.
    c.Main.VideoBitrate = 0x80000000u | 1536u * 1024u;
    c.Main.IntervalFrameI = 25;
    CDlgCfgCamInfo dialog;
    // The dialog must point at slot 1, the one prepared above.
    dialog.m_nCurDevice = 1;
    return SnapCameraDialog(path, dialog);
}

// The serial settings live in the dialog's own record, so no slots are filled for this page.
bool SnapPtzDialog(const char* path) {
    CLanguage language;
    CDlgCfgCamPTZ dialog;
    dialog.m_ptzRecord.Type = 8;
    dialog.m_ptzRecord.Address = 3;
    dialog.m_ptzRecord.Baudrate = 9;
    dialog.m_ptzRecord.Databits = 3;
    return SnapOverOwner(path, dialog, CDlgCfgCamPTZ::IDD, nullptr);
}

// Office hours on weekdays for the first channel, motion at night for the second.
void FillPlans() {
    // The slots are filled first because this replaces their records; the plans are then laid over
    // slots 0 and 1.
    FillSlots();
    RecSchedInfo& office = theApp.m_Dev[0].Camera.Param.RecSched;
    office.IsRecord = 1;
    // Days 1 to 5 get one segment from 8:00 to 17:59. Days 0 and 6 are not touched.
    for (int d = 1; d <= 5; ++d)
        office.Sched[d][0] = RecSegment{8, 0, 17, 59, 1};
    RecSchedInfo& night = theApp.m_Dev[1].Camera.Param.RecSched;
    night.IsRecord = 1;
    for (int d = 0; d < 7; ++d) {
        // A night that crosses midnight is stored as two segments of the same day, 0:00 to 5:59
        // and 20:00 to 23:59.
        night.Sched[d][0] = RecSegment{0, 0, 5, 59, 2};
        night.Sched[d][1] = RecSegment{20, 0, 23, 59, 2};
    }
    // The index refers to the template array, so the entry named in the next line is the one this
    // channel points to.
    night.TemplateIndex = 0;
    std::strcpy(theApp.m_SchedTemplate[0].TemplateName, Text("Normal", "一般模式"));
}

bool SnapRecordPage(const char* path) {
    CLanguage language;
    FillPlans();
    // The record page needs no preparation of its own, as FillPlans has already put the plans into
    // the slots.
    return SnapCentrePage(path, CDlgConfig::PAGE_RECORD, nullptr);
}

bool SnapScheduleEditor(const char* path) {
    CLanguage language;
    FillPlans();
    CDlgCfgRecSchedule editor;
    // Mode and channel are set before creation; channel 0 is the one with the office hours.
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 0;
    return SnapOverOwner(path, editor, CDlgCfgRecSchedule::IDD, nullptr);
}

} // namespace

int SnapDevicePages(const char* folder, int first) {
    // The static makes the registration run once, on the first call.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The skin bitmaps are loaded before the first page and freed after the last, since the pages
    // of this set share them.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"device-channel-list", SnapChannelPage},
                                                      {"device-add-by-address", SnapAddDialog},
                                                      {"device-add-by-range", SnapRangePage},
                                                      {"device-camera-settings", SnapCamInfo},
                                                      {"device-ptz-serial", SnapPtzDialog},
                                                      {"device-record-schedules", SnapRecordPage},
                                                      {"device-schedule-editor", SnapScheduleEditor},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
