// Gallery pages of the live view page: the camera tree with its status icons, the section headers
// (the PTZ, image-parameter and alarm-output sections open in turn), the preview panel in the 1, 4, 16 and 64
// window layouts with every pane playing a generated clip, the tool strip under it, and the same page in full
// screen.
#include "liveview_page_pages.h"
#include "toolkit_pages.h"

#include "engine/app_object.h"
#include "liveview/page/primview.h"
#include "liveview/widgets/liveapp.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One recorded-stream clip (header and data) that every camera plays.
struct PageClip {
    std::vector<BYTE> header, data;
};
// The clip is encoded on the first call and kept in a function-local static, so later pages reuse
// the same bytes. If EncodeClip fails, both vectors stay empty, and GetStreamHead then answers -1
// because the header is not 40 bytes long.
const PageClip& Clip() {
    static const PageClip clip = [] {
        PageClip c;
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

// The engine's stream fan-out as the panes use it: every row has the clip's header.
class ClipEngine : public ILiveEngine {
public:
    int GetStreamHead(LONG row, LONG, BYTE* buffer, LONG* length) override {
        // The size test guards the fixed 40-byte copy below. The incoming *length is not read as a
        // capacity, so the caller's buffer has to hold at least 40 bytes.
        if (row < 0 || Clip().header.size() != 40)
            return -1;
        std::memcpy(buffer, Clip().header.data(), 40);
        *length = 40;
        return 0;
    }
    int AddPreviewPort(LONG row, IStreamSink*, LONG) override { return row < 0 ? -1 : 0; }
    int RemovePreviewPort(LONG, LONG) override { return 1; }
    void SetConnPortSlot(LONG, LONG, LONG) override {}
    int MakeKeyFrame(LONG) override { return 0; }
    int SetConnRecord(LONG, LONG, BOOL) override { return 0; }
    void PTZControl(LONG, LONG, LONG, LONG) override {}
    // Nodes 0, 3, 6 and so on count as scheduled. This is the same rule that SnapPage uses for
    // IsRecording, and it works because each slot's RecordNode equals its index.
    LONG GetRecordType(LONG node) override { return node % 3 == 0 ? RecTypeSchedule : 240; }
    LONG IsManualRecording(LONG) override { return 0; }
    void AddLog(LONG, LONG, LONG) override {}
};

// Every right; the record store is open.
class AllRights : public CLiveServices {
public:
    BOOL RecordStoreOpen() override { return TRUE; }
    BOOL UserHasRight(int, int) override { return TRUE; }
    // The first test wins: device 9 gives 1 because it divides by 3, although 9 % 7 is 2 as well.
    // Devices 2 and 16 reach the second test and give 2.
    LONG RecordType(int device) override { return device % 3 == 0 ? 1 : device % 7 == 2 ? 2 : 240; }
    int ChannelCount() override { return 64; }
};

// Sets up global state, builds the page on a bare popup, feeds the panes, waits for pictures,
// saves the desktop and undoes the global state again. The section number 0 leaves the sections as
// the page creates them.
bool SnapPage(const char* path, LONG layout, BOOL full, int section = 0) {
    CLanguage language;
    ClipEngine engine;
    AllRights rights;
    // The engine and the services are locals whose addresses go into globals. Both globals are
    // cleared before the function returns, so a new early return would have to clear them too.
    SetLiveEngine(&engine);
    LiveApp().m_pServices = &rights;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    theApp.m_SystemLocked = 0;
    for (int d = 0; d < 64; ++d) {
        NvrDevSlot& s = theApp.m_Dev[d];
        s.IsUsed = 1;
        // Devices 5, 16, 27, 38, 49 and 60 look offline, with a login handle of -1 and Connected
        // at 0. Their MainConnRow stays valid, so ClipEngine still serves their streams.
        s.LoginHandle = d % 11 == 5 ? -1 : d;
        s.Camera.MainConnRow = d;
        s.Camera.RecordNode = d;
        s.Camera.Connected = d % 11 != 5;
        s.Camera.IsRecording = d % 3 == 0;
        std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "%s %d", Text("Camera", "摄像机"),
                      d + 1);
    }
    UiApp().m_bFullScreen = full;
    CWnd host;
    host.CreateEx(0, nullptr, "live", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr);
    bool saved = false;
    {
        CDlgPrimView page;
        page.Create(IDD_PRIMVIEW, &host);
        page.MoveWindow(0, 0, 760, 520);
        page.ShowWindow(SW_SHOW);
        // The layout has to be sent before WindowCount and Pane are used, since it decides how
        // many panes there are to start and feed.
        page.Panel().SendMessage(WM_PANEL_LAYOUT, 0, layout);
        if (section)
            page.ToggleSection(section);
        for (LONG i = 0; i < page.Panel().WindowCount(); ++i) {
            CDlgPrwPane& pane = page.Panel().Pane(i);
            if (pane.StartPreview(i, 0) && pane.Player())
                pane.Player()->InputData(Clip().data.data(), static_cast<DWORD>(Clip().data.size()), 2);
        }
        // Layout 0 has a single window, so pane 0 is chosen there. The larger layouts mark the
        // second pane.
        page.Panel().Pane(layout == 0 ? 0 : 1).SetCurrentPane();
        page.CameraTree().RefreshStatus();
        // Until every pane has shown a picture (bounded).
        for (int round = 0; round < 400; ++round) {
            Pump();
            bool all = true;
            for (LONG i = 0; i < page.Panel().WindowCount() && all; ++i) {
                LONG w = 0, h = 0;
                all = page.Panel().Pane(i).Player()->GetPictureSize(&w, &h) != 0;
            }
            // At least 22 rounds run even when the pictures are ready at once, which leaves time
            // for the remaining painting. With 10 ms of sleep in a round, the bound of 400 comes
            // to about four seconds.
            if (all && round > 20)
                break;
            Sleep(10);
        }
        Pump();
        saved = gui::SaveDesktopPng(path);
        // Previews stop while the engine is still installed and the page still has its windows;
        // the block then ends the page's lifetime before its host is destroyed.
        page.Panel().StopAllPreview();
        page.DestroyWindow();
    }
    host.DestroyWindow();
    Pump();
    UiApp().m_bFullScreen = FALSE;
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    LiveApp().m_pServices = nullptr;
    SetLiveEngine(nullptr);
    // Clears the 64 slots filled above, so that the next gallery page does not inherit these
    // cameras.
    theApp.ResetConfig();
    return saved;
}

} // namespace

int SnapLiveviewPagePages(const char* folder, int first) {
    // The comma expression registers the resources and yields true, so the static makes the
    // registration run once however often the function is called.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    return SnapPagesInBothLanguages(
        folder, first,
        {
            {"liveview-page-1", [](const char* p) { return SnapPage(p, 0, FALSE); }},
            {"liveview-page-4", [](const char* p) { return SnapPage(p, 1, FALSE, 2); }},
            {"liveview-page-16", [](const char* p) { return SnapPage(p, 4, FALSE, 3); }},
            {"liveview-page-64", [](const char* p) { return SnapPage(p, 30, FALSE, 1); }},
            {"liveview-page-full", [](const char* p) { return SnapPage(p, 4, TRUE); }},
        });
}
