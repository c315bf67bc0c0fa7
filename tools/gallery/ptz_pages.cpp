// Gallery pages of the PTZ panel: the panel on each of its three pages for a camera with presets,
// cruises (one running) and tracks (one being recorded), and the prompts it opens.
#include "ptz_pages.h"
#include "toolkit_pages.h"

#include "engine/app_object.h"
#include "liveview/ptz/floatpanel.h"
#include "liveview/ptz/inputname.h"
#include "liveview/panes/prw_pane.h"
#include "res/app_resources.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Camera 0 with its PTZ sets, current in a pane that is never shown.
struct GalleryCamera {
    CDlgPrwPane pane;
    // Clears the configuration first, so nothing from an earlier page shows. Text picks the names
    // here, so the object must be built anew for each language.
    GalleryCamera() {
        theApp.ResetConfig();
        NvrDevSlot& d = theApp.m_Dev[0];
        d.IsUsed = 1;
        d.Camera.MainConnRow = 0;
        std::strcpy(d.Camera.CameraName, Text("Gate", "大门"));
        ChanParam& p = d.Camera.Param;
        p.PTZSerial.IsUsed = 1;
        const char* presets[] = {Text("Gate", "大门"), Text("Car park", "停车场"), Text("Lobby", "大厅"),
                                 Text("Fence north", "北侧围栏"), Text("Loading bay", "装卸区")};
        for (int i = 0; i < 5; ++i) {
            p.Preset[i].IsUsed = 1;
            // Preset numbers start at 1 while the array starts at 0: "Car park" has index 1 and
            // number 2, the pair that MakeRename uses.
            p.Preset[i].PstID = i + 1;
            std::snprintf(p.Preset[i].PstName, sizeof p.Preset[i].PstName, "%s", presets[i]);
        }
        // "Fence north" stays in use but is disabled, so the list has one preset in that state.
        p.Preset[3].Disable = 1;
        const char* cruises[] = {Text("Day round", "白天巡视"), Text("Night round", "夜间巡视")};
        for (int i = 0; i < 2; ++i) {
            p.Cruise[i].IsUsed = 1;
            std::snprintf(p.Cruise[i].CruName, sizeof p.Cruise[i].CruName, "%s", cruises[i]);
            // Gives each cruise three points. The first gets {1, 10}, {2, 20}, {3, 30}, the second
            // {2, 10}, {3, 20}, {4, 30}.
            for (int k = 0; k < 3; ++k)
                p.Cruise[i].Points[k] = {static_cast<WORD>(k + 1 + i), static_cast<WORD>(10 * (k + 1))};
        }
        const char* tracks[] = {Text("Perimeter", "周界"), Text("Entrance", "入口"), Text("Yard", "院子")};
        for (int i = 0; i < 3; ++i) {
            p.Track[i].IsUsed = 1;
            std::snprintf(p.Track[i].TrackName, sizeof p.Track[i].TrackName, "%s", tracks[i]);
        }
        NvrCamRecord& c = d.Camera;
        // Each pair is a running flag followed by an index from 0: PtzState[4] = 0 means the first
        // cruise, "Day round", and PtzState[7] = 1 the second track, "Entrance".
        c.PtzState[3] = 1; // cruise 1 runs
        c.PtzState[4] = 0;
        c.PtzState[6] = 1; // track 2 is being recorded
        c.PtzState[7] = 1;
        pane.m_nDevice = 0;
        pane.m_nChannel = 0;
        LiveViewApp& app = LiveApp();
        app.m_pPrwPane[0] = &pane;
        app.m_nCurPane = 0;
        app.m_PtzRight[0] = 1;
    }
    // The live view holds a plain pointer to `pane`. The destructor body runs before the members
    // are destroyed, so the pointer is gone before the pane is.
    ~GalleryCamera() {
        LiveApp().m_pPrwPane[0] = nullptr;
        LiveApp().m_PtzRight[0] = 0;
        theApp.ResetConfig();
    }
};

// The panel on page `tab` inside a dark host.
bool SnapPanel(const char* path, int tab) {
    CLanguage language;
    GalleryCamera camera;
    CWnd host;
    host.CreateEx(0, nullptr, "ptz", WS_POPUP | WS_VISIBLE, 0, 0, 420, 470, nullptr, nullptr);
    bool saved = false;
    // If no panel is made, `saved` stays false and the page is reported as failed. The panel lives
    // only inside this if statement, so it is deleted before the host window is destroyed.
    if (std::unique_ptr<CDlgFloatPanel> panel{NewPtzPanel(&host)}) {
        panel->MoveWindow(8, 8, 262, 440);
        panel->ShowWindow(SW_SHOW);
        panel->SelectTab(tab);
        if (tab == 0)
            panel->m_pagePreset.SelectRow(1);
        Pump();
        saved = gui::SaveDesktopPng(path);
    }
    host.DestroyWindow();
    return saved;
}

// A prompt that the panel's pages open, shown modeless over a dark host.
bool SnapPrompt(const char* path, const std::function<CDialog*(CWnd*)>& make) {
    CLanguage language;
    GalleryCamera camera;
    CWnd host;
    host.CreateEx(0, nullptr, "ptz", WS_POPUP | WS_VISIBLE, 0, 0, 640, 470, nullptr, nullptr);
    // The skin bitmaps are loaded before `make` runs, since it creates the dialog's window, and
    // freed only when the prompt's and the host's windows are gone.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    std::unique_ptr<CDialog> prompt(make(&host));
    bool saved = false;
    // A dialog whose Create failed has no window; the picture is then skipped and false returned.
    // The object is still deleted by the unique_ptr.
    if (prompt && prompt->m_hWnd) {
        prompt->ShowWindow(SW_SHOW);
        Pump();
        saved = gui::SaveDesktopPng(path);
        prompt->DestroyWindow();
    }
    host.DestroyWindow();
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return saved;
}

// Like the other Make functions, returns a dialog made with new that the caller must delete. The
// fields are filled before Create, so that they are in place when the dialog sets up its controls.
// They must agree with the preset that GalleryCamera stores at index 1.
CDialog* MakeRename(CWnd* host) {
    auto* d = new CDlgInputName(host);
    d->m_nKind = CDlgInputName::KindPreset;
    d->m_bNumberReadOnly = TRUE;
    d->m_nNumber = 2;
    d->m_strName = Text("Car park", "停车场");
    d->m_nDevice = 0;
    d->m_nChannel = 0;
    d->m_nIndex = 1;
    d->m_pt = CPoint(60, 260);
    d->Create(IDD_INPUT_NAME, host);
    return d;
}

CDialog* MakeTrackName(CWnd* host) {
    auto* d = new CDlgForInputName(host);
    d->m_nMode = CDlgForInputName::ModeTrack;
    d->m_strName = Text("Perimeter", "周界");
    d->m_nDevice = 0;
    d->m_nChannel = 0;
    d->m_nIndex = 0;
    d->m_pt = CPoint(60, 260);
    d->Create(IDD_FOR_INPUT_NAME, host);
    return d;
}

CDialog* MakeNewPreset(CWnd* host) {
    auto* d = new CDlgInputPtz(host);
    d->m_nDevice = 0;
    d->m_nChannel = 0;
    d->m_ptCursor = CPoint(60, 260);
    d->Create(IDD_INPUT_PTZ, host);
    return d;
}

CDialog* MakeCruiseEditor(CWnd* host) {
    auto* d = new CDlgCruiseSet(host);
    d->m_nDevice = 0;
    d->m_nChannel = 0;
    d->m_nSlot = 0;
    d->m_strName = Text("Day round", "白天巡视");
    // Copies the first cruise out of the configuration, so a GalleryCamera must exist when this
    // runs; SnapPrompt builds one before calling `make`.
    d->m_cruise = theApp.m_Dev[0].Camera.Param.Cruise[0];
    d->Create(IDD_CRUISE_SET, host);
    if (d->m_hWnd)
        d->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return d;
}

} // namespace

int SnapPtzPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The lambdas bind the tab number or the Make function, leaving the path as the only argument.
    return SnapPagesInBothLanguages(
        folder, first,
        {
            {"liveview-ptz-presets", [](const char* p) { return SnapPanel(p, 0); }},
            {"liveview-ptz-cruises", [](const char* p) { return SnapPanel(p, 1); }},
            {"liveview-ptz-tracks", [](const char* p) { return SnapPanel(p, 2); }},
            {"liveview-ptz-newpreset", [](const char* p) { return SnapPrompt(p, MakeNewPreset); }},
            {"liveview-ptz-rename", [](const char* p) { return SnapPrompt(p, MakeRename); }},
            {"liveview-ptz-trackname", [](const char* p) { return SnapPrompt(p, MakeTrackName); }},
            {"liveview-ptz-cruiseeditor", [](const char* p) { return SnapPrompt(p, MakeCruiseEditor); }},
        });
}
