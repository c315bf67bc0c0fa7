// Gallery pages of the stream parameter windows (the channel record parameters dialog on a capture-
// card channel and on a network camera's event stream, the custom picture quality dialog) and of the
// copy-to and record templates dialogs.
#include "devpages_pages.h"
#include "device_pages.h"
#include "toolkit_pages.h"

#include "config/device/copy_to.h"
#include "config/device/rec_template.h"
#include "config/device/stream_dlg.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>

namespace {

// Slot 0 is turned into a capture-card channel after FillSlots has written it. The stream settings
// go straight into the dialog's own compression record, before SnapOverOwner creates the window.
bool SnapCardStream(const char* path) {
    CLanguage language;
    FillSlots();
    theApp.m_Dev[0].IsLocal = 1;
    theApp.m_Dev[0].Camera.Param.CameraView.VideoFormat = 2;
    CDlgConfigCamStream dialog;
    dialog.m_nSlot = 0;
    dialog.m_compress.Main.StreamType = 1;
    dialog.m_compress.Main.Resolution = 0;
    // This rate is a plain 512, without the top bit that the network camera's event stream sets
    // below.
    dialog.m_compress.Main.VideoBitrate = 512;
    dialog.m_compress.Main.VideoFrameRate = 25;
    return SnapOverOwner(path, dialog, CDlgConfigCamStream::IDD, nullptr);
}

// Shows the dialog opened on its event stream. Slot 1 gets the larger buffer model, and both the
// main and the event stream are given a type so that the two differ.
bool SnapNetworkEventStream(const char* path) {
    CLanguage language;
    FillSlots();
    theApp.m_Dev[1].IsLargeBufferModel = 1;
    CDlgConfigCamStream dialog;
    dialog.m_nSlot = 1;
    // Set before creation, so that the dialog starts on the event stream.
    dialog.m_nInitStream = kStreamEvent;
    dialog.m_compress.Main.StreamType = 1;
    dialog.m_compress.Evt.StreamType = 0x81;
    dialog.m_compress.Evt.Resolution = 19;
    // The top bit is set over 3000 * 1024 = 3072000. The evtCustom flag two lines down goes with
    // this rate, which is written out as a number of its own.
    dialog.m_compress.Evt.VideoBitrate = 0x80000000u | 3000u * 1024u;
    dialog.m_compress.evtCustom = 1;
    return SnapOverOwner(path, dialog, CDlgConfigCamStream::IDD, nullptr);
}

// The dialog works on its own four values, so no slots are filled. Its bitrate of 3000 is the
// figure used for the event stream in the page above, there multiplied by 1024.
bool SnapCustomStream(const char* path) {
    CLanguage language;
    CDlgCfgCamStreamCustom dialog;
    dialog.m_nMaxBitrate = 3000;
    dialog.m_nBitrateType = 0;
    dialog.m_nPicQuality = 1;
    dialog.m_nIFrameInterval = 25;
    return SnapOverOwner(path, dialog, CDlgCfgCamStreamCustom::IDD, nullptr);
}

bool SnapCopyTo(const char* path) {
    CLanguage language;
    FillSlots();
    CDlgCopy dialog;
    // The channels are toggled from the callback because the dialog's window must exist by then.
    // Toggle flips a channel, so calling it twice for the same number would undo the choice.
    return SnapOverOwner(path, dialog, CDlgCopy::IDD, [&] {
        dialog.Toggle(1);
        dialog.Toggle(3);
    });
}

bool SnapTemplates(const char* path) {
    CLanguage language;
    CDlgRecTemplate dialog;
    // The plans go into the dialog's own templates and not into the application's, so nothing has
    // to be reset afterwards.
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i) {
        RecSchedTemplateInfo& t = dialog.m_templates[i];
        std::snprintf(t.TemplateName, sizeof t.TemplateName, "%s %d", Text("Template", "模板"), i + 1);
        // Days 1 to 5 run from 7:30 to 19:00 with type 1, day 6 runs the whole day with type 2,
        // and day 0 is left as it was.
        for (int day = 1; day <= 5; ++day)
            t.Sched[day][0] = RecSegment{7, 30, 19, 0, 1};
        t.Sched[6][0] = RecSegment{0, 0, 23, 59, 2};
    }
    // The index counts from 0, so the dialog opens on the template whose name ends in 2.
    dialog.m_nInitTemplate = 1;
    return SnapOverOwner(path, dialog, CDlgRecTemplate::IDD, nullptr);
}

} // namespace

int SnapDevpagesPages(const char* folder, int first) {
    // The registration runs on the first call only; later calls find the static already set.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"devpages-stream-card", SnapCardStream},
                                                      {"devpages-stream-event", SnapNetworkEventStream},
                                                      {"devpages-stream-custom", SnapCustomStream},
                                                      {"devpages-copy-to", SnapCopyTo},
                                                      {"devpages-record-templates", SnapTemplates},
                                                  });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
