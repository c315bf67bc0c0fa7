// Gallery pages of the area dialogs over live pictures.
#include "areas_pages.h"
#include "cfga_pages.h"
#include "device_pages.h"
#include "editors_pages.h"
#include "toolkit_pages.h"

#include "config/alarm/alarm_dialogs.h"
#include "config/alarm/periph_pages.h"
#include "config/alarm/periph_rules.h"
#include "config/device/cam_info.h"
#include "engine/app_object.h"
#include "liveview/editors/area_editor.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>

namespace {

// Two privacy masks of camera 3 over its moving picture, the second selected.
bool SnapPrivacy(const char* path) {
    // The whole page runs inside the callback given to WithEditorScene, so the dialog is created,
    // saved and destroyed before that call returns. A failed Create returns false, which marks the
    // picture as not written.
    return WithEditorScene([path] {
        CDlgSetArea dlg;
        // Device numbers count from zero, so 2 is camera 3. The dialog and its area window each
        // keep their own number, and both are set before the window is created.
        dlg.m_nDevice = 2;
        dlg.m_wndArea.m_nDevice = 2;
        dlg.m_nMode = 1;
        dlg.m_wndArea.m_rcArea[0] = CRect(64, 64, 256, 192);
        dlg.m_wndArea.m_rcArea[1] = CRect(416, 320, 608, 480);
        if (!dlg.Create(IDD_SETAREA, nullptr))
            return false;
        dlg.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dlg.ShowWindow(SW_SHOW);
        // Index 1 is the second rectangle, 192 by 160 pixels. The selection is made before Publish
        // and before the stream starts.
        dlg.m_wndArea.m_nSelected = 1;
        dlg.m_wndArea.Publish();
        PlayEditorStream(dlg.m_wndArea.m_stream);
        const bool saved = gui::SaveWindowPng(dlg.m_hWnd, path);
        dlg.DestroyWindow();
        return saved;
    });
}

// The camera settings of the lobby camera: its name and date/time over its moving picture.
bool SnapCameraPreview(const char* path) {
    return WithEditorScene([path] {
        FillSlots();
        // This is a reference into theApp, so the lines below change the global settings. Slot 1
        // has to match m_nCurDevice, or the dialog would show another camera's settings.
        CameraViewCfg& view = theApp.m_Dev[1].Camera.Param.CameraView;
        view.ShowChanName = view.ShowOsd = 1;
        view.ShowNameTopLeftX = 32, view.ShowNameTopLeftY = 480;
        view.OsdTopLeftX = 16, view.OsdTopLeftY = 16;
        CDlgCfgCamInfo dialog;
        dialog.m_nCurDevice = 1;
        return SnapCameraDialog(path, dialog, [&] { PlayEditorStream(dialog.Stream()); });
    });
}

// The linkage editor on the lobby camera's motion, with its area button.
bool SnapTriggerArea(const char* path) {
    CLanguage language;
    theApp.ResetConfig();
    const char* const names[2][2] = {{"Gate", "大门"}, {"Lobby", "大厅"}};
    for (int slot = 0; slot < 2; ++slot) {
        theApp.m_Dev[slot].IsUsed = 1;
        std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "%s", Text(names[slot][0], names[slot][1]));
        theApp.m_Dev[slot].Camera.Param.MoveDetect.Enable = 1;
    }
    CDlgTrigger editor;
    // The editor opens to modify an existing linkage: motion on slot 1, which is the lobby.
    editor.m_bModify = TRUE;
    editor.m_modify = {AlarmKindMotion, 1};
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, "Tavo-2000", WS_POPUP | WS_VISIBLE, CRect(0, 0, 760, 520));
    bool saved = false;
    if (editor.Create(CDlgTrigger::IDD, main)) {
        editor.CenterWindow(main);
        editor.ShowWindow(SW_SHOW);
        Pump();
        // The result is kept in a variable because the windows and the sample devices still have
        // to be cleared away. If Create failed, saved stays false and the same clearing runs.
        saved = gui::SaveDesktopPng(path);
        editor.DestroyWindow();
    }
    main->DestroyWindow();
    theApp.ResetConfig();
    return saved;
}

// The network alarm inputs under test: the fence of 192.168.1.64 has just fired.
bool SnapNetInputTest(const char* path) {
    theApp.ResetConfig();
    const char* const names[2][2] = {{"Gate sensor", "大门感应器"}, {"Fence", "围栏"}};
    for (int i = 0; i < 2; ++i) {
        // The two samples go into entries 32 and 33 of the sensor table, with byIndex 0 for the
        // gate sensor and 1 for the fence.
        SensorDeviceRecord& in = theApp.m_Sensor[32 + i];
        in.HasAdded = in.IsUsed = in.Enable = 1;
        in.byIndex = BYTE(i);
        in.DevIP = 0xC0A80140;
        in.Handle = 3;
        std::snprintf(in.SensorName, 32, "%s", Text(names[i][0], names[i][1]));
    }
    // The copies are loaded after the sensor records are filled in, so the samples must stay above
    // this line. The holder is declared before the dialog and so outlives it.
    CDlgCfgDevice holder; // the working copies the dialog's pages read
    LoadPeriphCopies(&holder.m_copies);
    CDlgAddIOMain dialog;
    dialog.m_nMode = 2;
    const bool saved = SnapModal(path, dialog, CDlgAddIOMain::IDD, [&] {
        // The test is started first and the alarm is delivered afterwards, by calling the device
        // callback directly. No real device takes part.
        dialog.m_dlgNetIO.OnBnClickedBtnTest();
        CSysCore::SysDevMsgCallBack(AlarmKindInput, "192.168.1.64", 1, 1);
        Pump();
    });
    theApp.ResetConfig();
    return saved;
}

} // namespace

int SnapAreasPages(const char* folder, int first) {
    // The comma expression registers the resources and then yields true. As the initializer of a
    // static, it runs on the first call only.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    return SnapPagesInBothLanguages(folder, first,
                                    {
                                        {"areas-privacy-masks", SnapPrivacy},
                                        {"areas-camera-preview", SnapCameraPreview},
                                        {"areas-alarm-editor", SnapTriggerArea},
                                        {"areas-net-input-test", SnapNetInputTest},
                                    });
}
