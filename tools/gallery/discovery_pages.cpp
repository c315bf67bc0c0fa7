// Gallery pages of discovery, over a dark desktop-sized owner, with two devices reported: a
// four-channel recorder (one channel configured already) and a two-channel camera.
#include "discovery_pages.h"
#include "toolkit_pages.h"

#include "config/device/brix_netparam.h"
#include "config/device/discovery_page.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstring>
#include <functional>

namespace {

using Callback = void (*)(const char*, const char*, const char*, const char*, const char*, int, int, int, int,
                          const char*, const char*, const char*, int);

// The library's reports, given at once on the page's own thread.
int ReportTwoDevices(Callback found) {
    // The callback is called directly, so both devices are reported before the start function
    // returns. The 4 after port 8000 is the recorder's channel count, and the camera's call has 2
    // in that place.
    found("NVR", "DS7604N0120201203", "02-00-c0-a8-01-40", "192.168.1.64", "255.255.255.0", 41, 8000, 4, 0,
          "V3.0", "", "192.168.1.64", 0);
    found("IPC", "DS2CD2012020118", "02-00-c0-a8-01-41", "192.168.1.65", "255.255.255.0", 37380, 8000, 2, 0,
          "V5.1", "", "192.168.1.65", 0);
    return 1;
}
// Both reports are finished when the start function returns, so there is nothing left to stop.
void StopNothing() {}

// Channel 3 of the recorder is configured already.
void ConfigureOneChannel() {
    NvrDevSlot& s = theApp.m_Dev[0];
    s.Record() = NvrDevRecord();
    s.IsUsed = 1;
    std::strcpy(s.DevIP, "192.168.1.64");
    s.ServPort = 8000;
    // The camera id is the recorder's serial from the report above followed by the channel index:
    // DS7604N0120201203 and 2. The serial, address and index must all match that report for the
    // channel to count as configured.
    std::strcpy(s.Camera.cCameraID, "DS7604N01202012032");
    s.Camera.CameraIndex = 2;
}

// The add-device dialog, created modeless over a dark 760x520 owner on its discovery page, with the
// network-parameter dialog over it when `params` is given.
bool SnapAddDialog(const char* path, const std::function<void(CDlgAddCamera&)>& fill,
                   CDlgBrixNetParam* params = nullptr) {
    CLanguage language;
    // The slot is set before the dialog is created, so the configured channel is known when the
    // reports come in.
    ConfigureOneChannel();
    // Both hooks are static, so their old values are kept here and put back at the end on every
    // path.
    auto* start = CDlgAddCam_Auto::s_pfnStart;
    auto* stop = CDlgAddCam_Auto::s_pfnStop;
    CDlgAddCam_Auto::s_pfnStart = ReportTwoDevices;
    CDlgAddCam_Auto::s_pfnStop = StopNothing;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    bool saved = false;
    {
        // The dialog lives in an inner block so that it is gone before its owner frame is
        // destroyed.
        CDlgAddCamera dialog(main);
        if (dialog.Create(CDlgAddCamera::IDD, main)) {
            dialog.CenterWindow(main);
            dialog.ShowWindow(SW_SHOW);
            // Messages are handled once before fill runs, because fill ticks and selects rows that
            // must be in the list by then.
            Pump();
            fill(dialog);
            // The parameter window is optional and is created as a child of the add dialog, which
            // puts it on top. If its creation fails, the picture is taken without it.
            if (params && params->Create(CDlgBrixNetParam::IDD, &dialog)) {
                params->CenterWindow(&dialog);
                params->ShowWindow(SW_SHOW);
            }
            Pump();
            saved = gui::SaveDesktopPng(path);
            // The handle is tested because creation may have failed. This window goes first, since
            // the dialog destroyed next is its parent.
            if (params && params->m_hWnd)
                params->DestroyWindow();
            dialog.DestroyWindow();
        }
    }
    main->DestroyWindow();
    // ConfigureOneChannel wrote to slot 0 alone, so resetting that one record is enough.
    theApp.m_Dev[0].Record() = NvrDevRecord();
    CDlgAddCam_Auto::s_pfnStart = start;
    CDlgAddCam_Auto::s_pfnStop = stop;
    return saved;
}

bool SnapDiscoveryPage(const char* path) {
    return SnapAddDialog(path, [](CDlgAddCamera& dialog) {
        CDlgAddCam_Auto& page = *dialog.m_dlgAuto;
        page.SetDlgItemText(CDlgAddCam_Auto::IDC_PASSWORD, "12345");
        // Ticks and selection are separate states: rows 0 to 2 are ticked while row 3 is the
        // selected one.
        for (int row : {0, 1, 2})
            page.m_listChannel.SetCheck(row, TRUE);
        page.m_listChannel.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        // The button is enabled directly, so the picture shows it usable whatever the selection
        // set by code has triggered.
        page.GetDlgItem(CDlgAddCam_Auto::IDC_NET_PARAM)->EnableWindow(TRUE);
    });
}

bool SnapNetParams(const char* path) {
    CLanguage language; // the window's texts follow the page's language
    // The object is declared here because SnapAddDialog only borrows it through a pointer; it must
    // live until that call returns.
    CDlgBrixNetParam params;
    // The addresses are held twice, as text and as a number, and the two must agree: 192, 168, 1,
    // 65 packs to 0xC0A80141. They are those of the camera that ReportTwoDevices reports.
    params.m_strIP = "192.168.1.65";
    params.m_dwIP = MAKEIPADDRESS(192, 168, 1, 65);
    params.m_dwPort = 8000;
    params.m_strMask = "255.255.255.0";
    params.m_dwMask = MAKEIPADDRESS(255, 255, 255, 0);
    params.m_strGateway = "192.168.1.1";
    params.m_dwGateway = MAKEIPADDRESS(192, 168, 1, 1);
    return SnapAddDialog(
        path,
        [](CDlgAddCamera& dialog) {
            dialog.m_dlgAuto->m_listChannel.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        },
        &params);
}

} // namespace

int SnapDiscoveryPages(const char* folder, int first) {
    // Registered once for the life of the program, through the static's initialiser.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"discovery-add-page", SnapDiscoveryPage},
                                                      {"discovery-network-parameters", SnapNetParams},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
