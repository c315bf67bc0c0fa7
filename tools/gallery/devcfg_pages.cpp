// Gallery pages of the channel configuration's schedule editor in template mode.
#include "devcfg_pages.h"
#include "device_pages.h"
#include "toolkit_pages.h"

#include "config/device/cam_info.h"
#include "config/device/rec_sched.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>

namespace {

// The second channel follows the "Night" template; its own weekday plan stays underneath.
bool SnapEditorOnTemplate(const char* path) {
    CLanguage language;
    FillSlots();
    // All templates are reset and given numbered names, so the one changed below is the only one
    // with a plan. With t = 0 the name ends in 1.
    for (int t = 0; t < MAX_SCHED_TEMPLATES; ++t) {
        RecSchedTemplateInfo& tpl = theApp.m_SchedTemplate[t];
        tpl = RecSchedTemplateInfo();
        tpl.TemplateID = t;
        std::snprintf(tpl.TemplateName, sizeof tpl.TemplateName, "%s %d", Text("Template", "模板"), t + 1);
    }
    // Index 1 is the second template, so this replaces the name ending in 2 that the loop gave it.
    RecSchedTemplateInfo& night = theApp.m_SchedTemplate[1];
    std::snprintf(night.TemplateName, sizeof night.TemplateName, "%s", Text("Night", "夜间"));
    night.PreRecordTime = 10;
    night.PostRecordTime = 30;
    for (int d = 0; d < 7; ++d) {
        // A segment is start hour and minute, end hour and minute, then the type. A night crosses
        // midnight, so it takes two segments of the same day: 0:00 to 6:59 and 19:00 to 23:59. On
        // days 0 and 6 the evening has type 1 instead of 2.
        night.Sched[d][0] = RecSegment{0, 0, 6, 59, 2};
        night.Sched[d][1] = RecSegment{19, 0, 23, 59, d == 0 || d == 6 ? BYTE(1) : BYTE(2)};
    }
    // The plan belongs to slot 1, which is also the channel the editor is opened on below. Its
    // TemplateIndex of 1 is the array index of the night template, counted from 0.
    RecSchedInfo& plan = theApp.m_Dev[1].Camera.Param.RecSched;
    plan.IsRecord = 1;
    plan.TemplateIndex = 1;
    for (int d = 1; d <= 5; ++d)
        plan.Sched[d][0] = RecSegment{8, 0, 17, 59, 1};
    CDlgCfgRecSchedule editor;
    // The mode and channel are set before SnapOverOwner creates the window.
    editor.m_nEditMode = 1;
    editor.m_nEditChannel = 1;
    const bool saved = SnapOverOwner(path, editor, CDlgCfgRecSchedule::IDD, nullptr);
    // SnapOverOwner has already emptied the slots through ClearSlots, but that leaves the
    // templates alone, so they are reset here for the pages that follow.
    for (RecSchedTemplateInfo& tpl : theApp.m_SchedTemplate)
        tpl = RecSchedTemplateInfo();
    return saved;
}

// The camera settings with the name and date/time placed over the preview and a privacy mask on.
bool SnapCameraPreview(const char* path) {
    CLanguage language;
    FillSlots();
    // This must be the slot named by m_nCurDevice below, or the dialog would show a camera without
    // these settings.
    NvrDevSlot& s = theApp.m_Dev[1];
    std::strcpy(s.cPassword, "12345");
    s.ServPort = 8000;
    CameraViewCfg& view = s.Camera.Param.CameraView;
    view.ShowChanName = 1;
    view.ShowNameTopLeftX = 32;
    view.ShowNameTopLeftY = 32;
    view.ShowOsd = 1;
    view.OsdType = 0;
    view.OsdTopLeftX = 320;
    view.OsdTopLeftY = 512;
    view.EnableHide = 1;
    view.HideArea[0] = HideAreaRect{448, 96, 192, 128};
    CDlgCfgCamInfo dialog;
    dialog.m_nCurDevice = 1;
    // The slots are emptied inside this call, so nothing is left to undo here.
    return SnapCameraDialog(path, dialog);
}

} // namespace

int SnapDevcfgPages(const char* folder, int first) {
    // The static makes the registration run once however often the pages are requested.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"devcfg-schedule-template", SnapEditorOnTemplate},
                                                      {"devcfg-camera-preview", SnapCameraPreview},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
