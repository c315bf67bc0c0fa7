// Gallery pages of the live view's panes: a preview panel in the 1, 4, 16 and 64 window layouts, each
// pane playing a generated clip through the player as the engine's fan-out would feed it, with the
// current pane's green border, a POS text and a manual-record mark.
#include "liveview_panel_pages.h"
#include "toolkit_pages.h"

#include "engine/app_object.h"
#include "liveview/panes/prw_panel.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The recorded-stream clip every camera of the page plays.
struct Clip {
    std::vector<BYTE> header, data;
};
// Encoded on first use and kept for the rest of the run. A failed encoding leaves header and data
// empty, which GalleryEngine turns into a failed stream head.
const Clip& GalleryClip() {
    static const Clip clip = [] {
        Clip c;
        streamgen::ClipOptions o;
        o.width = 352;
        o.height = 288;
        o.frames = 25;
        o.gop = 25;
        streamgen::EncodedClip encoded;
        std::string error;
        if (streamgen::EncodeClip(o, &encoded, &error)) {
            streamgen::StreamOptions so;
            so.framing = 1;
            streamgen::StreamWriter writer(encoded, so);
            writer.AppendHeader(c.header);
            writer.AppendLoop(c.data);
        }
        return c;
    }();
    return clip;
}

// The engine as the page needs it: every row has the clip's header; recording shows as manual.
class GalleryEngine : public ILiveEngine {
public:
    // Copies exactly 40 bytes and reports that length. A negative row, or a header of another
    // size, gives -1 and leaves the buffer alone.
    int GetStreamHead(LONG row, LONG, BYTE* buffer, LONG* length) override {
        const Clip& clip = GalleryClip();
        if (row < 0 || clip.header.size() != 40)
            return -1;
        std::memcpy(buffer, clip.header.data(), 40);
        *length = 40;
        return 0;
    }
    int AddPreviewPort(LONG row, IStreamSink*, LONG) override { return row < 0 ? -1 : 0; }
    int RemovePreviewPort(LONG, LONG) override { return 1; }
    void SetConnPortSlot(LONG, LONG, LONG) override {}
    int MakeKeyFrame(LONG) override { return 0; }
    int SetConnRecord(LONG, LONG, BOOL) override { return 0; }
    void PTZControl(LONG, LONG, LONG, LONG) override {}
    LONG GetRecordType(LONG) override { return RecTypeManual; }
    // Together with the manual record type above, this answer holds for each row; which slots are
    // flagged as recording is decided by IsRecording in SnapLayout.
    LONG IsManualRecording(LONG) override { return 1; }
    void AddLog(LONG, LONG, LONG) override {}
};

// Fills the global device table, POS settings and engine pointer, takes the picture and resets
// them. The panel lives in an inner block, so it is gone before its host window is.
bool SnapLayout(const char* path, LONG layout) {
    CLanguage language;
    GalleryEngine engine;
    SetLiveEngine(&engine);
    for (int d = 0; d < 64; ++d) {
        NvrDevSlot& s = theApp.m_Dev[d];
        s.IsUsed = 1;
        s.Camera.MainConnRow = d;
        s.Camera.Connected = 1;
        // Slots 2, 7, 12 and so on are recording. The single-window layout therefore shows none of
        // them and the four-window layout one, in its third pane.
        s.Camera.IsRecording = d % 5 == 2;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "%s %d", Text("Camera", "摄像机"),
                      d + 1);
        // The live right is granted per device in the application object, before any pane asks to
        // start its preview.
        LiveApp().m_LiveRight[d] = 1;
    }
    // The text area runs from (8, 176) to (352, 288), so its lower right corner is that of the 352
    // by 288 clip and 112 lines are left for the receipt.
    theApp.m_PosDisplay.RegionLeft = 8;
    theApp.m_PosDisplay.RegionTop = 176;
    theApp.m_PosDisplay.RegionRight = 352;
    theApp.m_PosDisplay.RegionBottom = 288;
    theApp.m_PosDisplay.FontColor = 4;
    std::strcpy(theApp.m_PosDisplay.Font, "WenQuanYi Micro Hei");
    theApp.m_PosBasic[0].Used = 1;
    theApp.m_PosBasic[0].ConnectCamera1 = 1;
    theApp.m_PosBasic[0].POSDataDisplay = 5;

    CWnd host;
    host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr);
    bool saved = false;
    {
        CDlgPrwPanel panel;
        panel.CreatePanel(&host);
        panel.MoveWindow(0, 0, 760, 520);
        panel.ShowWindow(SW_SHOW);
        panel.SendMessage(WM_PANEL_LAYOUT, 0, layout);
        const Clip& clip = GalleryClip();
        for (LONG i = 0; i < panel.WindowCount(); ++i) {
            CDlgPrwPane& pane = panel.Pane(i);
            // Data is pushed only into panes whose preview started and that own a player. Pane i
            // shows device i, so the layout never needs more than the 64 slots filled above.
            if (pane.StartPreview(i, 0) && pane.Player())
                pane.Player()->InputData(clip.data.data(), static_cast<DWORD>(clip.data.size()), 2);
        }
        panel.Pane(layout == 0 ? 0 : 1).SetCurrentPane();
        const char* pos = Text("COFFEE        2.50\nCAKE          3.00\nTOTAL         5.50",
                               "咖啡          2.50\n蛋糕          3.00\n合计          5.50");
        // The timer request has to be installed before the text arrives. The messages are then
        // pumped, pane 0 is ticked by hand instead of waiting for a timer, and the request is
        // removed again.
        PosSetTimerRequest(&CDlgPrwPane::RequestPosTimer);
        // The length is passed without the terminating zero, and it counts bytes, so the Chinese
        // text is longer than its number of characters.
        PosDisplayCallback(0, reinterpret_cast<const BYTE*>(pos), static_cast<LONG>(std::strlen(pos)),
                           nullptr);
        Pump();
        panel.Pane(0).PosTick();
        PosSetTimerRequest(nullptr);
        // Until every pane has shown a picture (bounded).
        for (int round = 0; round < 400; ++round) {
            Pump();
            bool all = true;
            for (LONG i = 0; i < panel.WindowCount() && all; ++i) {
                LONG w = 0, h = 0;
                all = panel.Pane(i).Player()->GetPictureSize(&w, &h) != 0;
            }
            // The lower limit gives the overlays and borders time to be painted even if the
            // pictures come at once. After 400 rounds the desktop is saved as it is.
            if (all && round > 20)
                break;
            Sleep(10);
        }
        Pump();
        saved = gui::SaveDesktopPng(path);
        // Stopping comes before the end of the block and before the engine pointer is cleared, so
        // the panes can still give up their ports.
        panel.StopAllPreview();
    }
    host.DestroyWindow();
    SetLiveEngine(nullptr);
    // Drops the slots and the POS settings made for this picture, so that the next layout starts
    // from a clean configuration.
    theApp.ResetConfig();
    return saved;
}

} // namespace

int SnapLiveviewPanelPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    return SnapPagesInBothLanguages(
        folder, first,
        {
            {"liveview-panes-1", [](const char* p) { return SnapLayout(p, 0); }},
            {"liveview-panes-4", [](const char* p) { return SnapLayout(p, 1); }},
            {"liveview-panes-16", [](const char* p) { return SnapLayout(p, 4); }},
            {"liveview-panes-64", [](const char* p) { return SnapLayout(p, 30); }},
        });
}
