// Gallery pages of the second monitor's live view: its frame with the tool bar and the split-mode
// picker, the volume panel, the alarm pop-up in four cells with the alarm overlays, and the view and
// group strip.
#include "second_pages.h"
#include "toolkit_pages.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/panes/live_env.h"
#include "res/app_resources.h"
#include "liveview/second/groupsetup.h"
#include "liveview/second/popup_view.h"
#include "liveview/second/secview_frame.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>

namespace {

// Fills the shared configuration the pop-up page reads: eight used slots named "Camera 1" to
// "Camera 8" in the page's language, each with the live right. Input 2 gets a name because
// SnapPopup raises an input alarm with source 2, so both places must keep the same index.
void NameCameras() {
    for (int d = 0; d < 8; ++d) {
        NvrDevSlot& s = theApp.m_Dev[d];
        s.IsUsed = 1;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "%s %d", Text("Camera", "摄像机"),
                      d + 1);
        LiveApp().m_LiveRight[d] = 1;
    }
    std::snprintf(theApp.m_Sensor[2].SensorName, sizeof theApp.m_Sensor[2].SensorName, "%s",
                  Text("Back door", "后门"));
    ConfigOwner().PublishAlarmConfig(); // the popup's overlay reads the input's name from the copy
}

// One frame serves two pages: `volume` picks which of the two pop-ups is placed beside its button
// before the desktop is saved. On success the frame is not deleted here, since an MFC frame window
// deletes itself once its window is destroyed.
bool SnapFrame(const char* path, bool volume) {
    CLanguage language;
    auto* frame = new CSecViewFrame;
    if (!frame->Create(nullptr, Text("Auxiliary preview", "辅助预览"),
                       WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN)) {
        delete frame;
        return false;
    }
    frame->MoveWindow(0, 0, 760, 520);
    frame->ShowWindow(SW_SHOW);
    frame->m_dlgPrwPanel.SendMessage(WM_PANEL_LAYOUT, 0, 4);
    frame->m_dlgPrwPanel.Pane(5).SetCurrentPane();
    // Pending messages are handled before the button rectangles are read, as the pop-up positions
    // are worked out from them.
    Pump();
    CRect button;
    if (volume) {
        frame->m_dlgPrwCtrl.Button(IDC_SEC_SOUND).GetWindowRect(&button);
        // GetWindowRect gives screen coordinates, so the volume pop-up is placed from a point 40
        // pixels right of the sound button, while the mode pop-up below takes its button's left
        // edge.
        frame->PlaceVolumePopup(button.right + 40);
    } else {
        frame->m_dlgPrwCtrl.Button(IDC_SEC_LAYOUT).GetWindowRect(&button);
        frame->PlaceModePopup(button.left);
    }
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    frame->DestroyWindow();
    // The application object outlives the frame, so the pane index goes back to 0 after pane 5 was
    // made current.
    LiveApp().m_nCurPane = 0;
    return saved;
}

// Names the cameras before the window exists, then gives three of the four cells an alarm: camera
// motion, the named input and a video loss. The fourth stays without one.
bool SnapPopup(const char* path) {
    CLanguage language;
    NameCameras();
    CDlgPopupView popup;
    if (!popup.Create(IDD_POPUPVIEW, nullptr))
        return false;
    popup.MoveWindow(0, 0, 711, 520);
    popup.SendMessage(WM_POPUP_LAYOUT, ID_POPUP_LAYOUT_FIRST + 1, 0);
    popup.ShowWindow(SW_SHOW);
    popup.SendMessage(WM_POPUP_CELLSELECT, 1, 0);
    const PopupAlarm alarms[3] = {{3, AlarmKindMotion}, {2, AlarmKindInput}, {5, AlarmKindVideoLoss}};
    Pump();
    // No cameras stream here: the cells get their alarms and draw the overlay over their black area.
    for (int i = 0; i < 3; ++i) {
        CDlgPopViewVideo& cell = popup.Cell(i);
        cell.m_nAlarmSource = alarms[i].source;
        cell.m_nAlarmKind = alarms[i].kind;
        // Any paint still pending for the cell is carried out now. If it came after DrawOverlay it
        // would cover the overlay, which is also why no Pump stands between this loop and the
        // saving.
        cell.UpdateWindow();
        if (CDC* dc = cell.GetDC()) {
            CDlgPopViewVideo::DrawOverlay(0, dc->GetSafeHdc(), &cell);
            cell.ReleaseDC(dc);
        }
    }
    const bool saved = gui::SaveDesktopPng(path);
    popup.DestroyWindow();
    // The camera and input names live in the shared configuration and would otherwise show up in
    // later pages.
    theApp.ResetConfig();
    return saved;
}

// The strip needs a parent, so a bare 360 x 80 host is made for it. If the strip cannot be
// created, `saved` stays false and the host is still destroyed.
bool SnapGroupSetup(const char* path) {
    CLanguage language;
    CWnd host;
    host.CreateEx(0, nullptr, "views", WS_POPUP | WS_VISIBLE, 0, 0, 360, 80, nullptr, nullptr);
    bool saved = false;
    {
        // The inner block ends the strip's life before its host window is destroyed.
        CDlgGroupSetup strip;
        if (strip.Create(IDD_GROUPSETUP, &host)) {
            strip.MoveWindow(0, 0, 360, 80);
            strip.ShowWindow(SW_SHOW);
            Pump();
            saved = gui::SaveDesktopPng(path);
            strip.DestroyWindow();
        }
    }
    host.DestroyWindow();
    return saved;
}

} // namespace

// The static local makes the resource registration run once per process, however often the pages
// are asked for. The skin bitmaps are loaded once around the pages of both languages and freed
// after the last.
int SnapSecondViewPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures =
        SnapPagesInBothLanguages(folder, first,
                                 {
                                     {"second-frame", [](const char* p) { return SnapFrame(p, false); }},
                                     {"second-volume", [](const char* p) { return SnapFrame(p, true); }},
                                     {"second-popup", SnapPopup},
                                     {"second-views", SnapGroupSetup},
                                 });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
