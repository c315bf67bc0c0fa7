// Gallery pages of the device and channel configuration, each over a dark desktop-sized owner with
// the contents an operator would see.
#include "device_pages.h"
#include "toolkit_pages.h"

#include "config/device/add_camera.h"
#include "config/device/cfg_camera.h"
#include "config/device/device_pages.h"
#include "config/system/cfg_center.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>

namespace {

// Five channels: four of a recorder at .2 (one not connected) and one camera at .3.
void FillSlots() {
    const char* names[] = {"Gate", "Lobby", "Car park", "Stairs", "Loading bay"};
    const char* chinese[] = {"大门", "大厅", "停车场", "楼梯", "装卸区"};
    for (int i = 0; i < 5; ++i) {
        NvrDevSlot& s = theApp.m_Dev[i];
        s.Record() = NvrDevRecord();
        s.IsUsed = 1;
        std::strcpy(s.DevIP, i < 4 ? "192.168.1.2" : "192.168.1.3");
        s.ServPort = 8000;
        s.Camera.CameraIndex = i < 4 ? i : 0;
        std::strcpy(s.Camera.CameraName, Text(names[i], chinese[i]));
        s.Camera.MainConnRow = i == 3 ? -1 : i;
    }
}

void ClearSlots() {
    for (auto& s : theApp.m_Dev)
        s.Record() = NvrDevRecord();
}

bool SnapChannelPage(const char* path) {
    CLanguage language;
    FillSlots();
    RegisterDevicePages();
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    bool saved = false;
    {
        CDlgConfig centre;
        if (centre.Create(main)) {
            centre.MoveWindow(0, 0, 760, 520);
            centre.ShowWindow(SW_SHOW);
            centre.SelectPage(CDlgConfig::PAGE_CHANNEL);
            if (auto* page = dynamic_cast<CDlgCfgCamera*>(centre.Page(CDlgConfig::PAGE_CHANNEL))) {
                page->m_listChannel.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
                page->UpdateButtons();
            }
            Pump();
            saved = gui::SaveDesktopPng(path);
            centre.DestroyWindow();
        }
    }
    CDlgConfig::s_pageMakers[CDlgConfig::PAGE_CHANNEL] = nullptr;
    main->DestroyWindow();
    ClearSlots();
    return saved;
}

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
    std::strcpy(theApp.m_Dev[0].DevIP, "192.168.1.20");
    theApp.m_Dev[0].Camera.CameraIndex = 1;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    auto* ask = CDlgAddCam_SigleSel::s_pfnAskDevice;
    CDlgAddCam_SigleSel::s_pfnAskDevice = AnswerFourChannels;
    CDlgAddCamera dialog(main);
    bool saved = false;
    if (dialog.Create(CDlgAddCamera::IDD, main)) {
        dialog.CenterWindow(main);
        dialog.ShowWindow(SW_SHOW);
        CDlgAddCam_SigleSel& single = dialog.m_dlgSigleSel;
        single.SendDlgItemMessage(CDlgAddCam_SigleSel::IDC_ADDRESS, IPM_SETADDRESS, 0, 0xC0A80114);
        single.SetDlgItemText(CDlgAddCam_SigleSel::IDC_PASSWORD, "12345");
        single.OnBtnGetChannel();
        single.m_listChannel.SetCheck(0, TRUE);
        single.m_listChannel.SetCheck(2, TRUE);
        Pump();
        saved = gui::SaveDesktopPng(path);
        dialog.DestroyWindow();
    }
    CDlgAddCam_SigleSel::s_pfnAskDevice = ask;
    main->DestroyWindow();
    ClearSlots();
    return saved;
}

} // namespace

int SnapDevicePages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"device-channel-list", SnapChannelPage},
                                                      {"device-add-by-address", SnapAddDialog},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
