// Gallery pages of the TV wall: the TV-wall dialog over a simulated card of four outputs with
// cameras on its cells, the screen area with several monitors selected and the alignment tool
// shown, and each output of the card as its TV monitor shows it (the cameras' streams decoded by
// the card's decode channels into the regions of the output's split).
#include "tvwall_pages.h"
#include "toolkit_pages.h"

#include "core/path_helpers.h"
#include "engine/app_object.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"
#include "tvwall/tv_output.h"
#include "tvwall/ui/dlg_tvwall.h"
#include "ui/toolkit.h"
#include "sdk/vantsdk/vantsdk.h"

#include "platform/gui/resource.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each camera's picture: its own colour with a bright bar that moves with the frames.
int g_hue = 0;
// Fills a planar 4:2:0 picture: a full luma plane, then two colour planes of a quarter its size.
// The callback is not told which camera it draws, so that comes through g_hue. With six colours,
// cameras 6 and 7 repeat those of 0 and 1.
void CameraPicture(int width, int height, int index, int, std::vector<BYTE>* yuv) {
    static const BYTE u[6] = {90, 200, 60, 160, 110, 220}, v[6] = {200, 80, 100, 170, 60, 150};
    const int hue = g_hue % 6;
    const size_t luma = size_t(width) * height;
    // At 352 by 288 this is 101376 luma bytes and 152064 in all. Width and height must be even for
    // the quarter planes to fit.
    yuv->assign(luma * 3 / 2, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (*yuv)[size_t(y) * width + x] = BYTE(std::abs(x - (index * 8) % width) < 24 ? 235 : 70 + y / 8);
    std::memset(yuv->data() + luma, u[hue], luma / 4);
    std::memset(yuv->data() + luma + luma / 4, v[hue], luma / 4);
}

// Header and data stay apart because the feed stores the one and passes on the other. Both are
// empty if encoding failed.
struct CameraStream {
    std::vector<BYTE> header, data;
};
CameraStream Stream(int camera) {
    CameraStream s;
    streamgen::ClipOptions options;
    options.width = 352;
    options.height = 288;
    options.frames = 10;
    // As long as the clip, so the ten frames form a single group.
    options.gop = 10;
    options.bitRate = 400000;
    options.picture = CameraPicture;
    // Must be set before EncodeClip, which draws the frames through CameraPicture.
    g_hue = camera;
    streamgen::EncodedClip clip;
    std::string error;
    if (!streamgen::EncodeClip(options, &clip, &error))
        return s;
    streamgen::StreamOptions framing;
    framing.framing = 1;
    streamgen::StreamWriter writer(clip, framing);
    writer.AppendHeader(s.header);
    writer.AppendLoop(s.data);
    return s;
}

// Four network cameras, a card of four outputs and eight decoders, a layout with cameras on cells,
// and the layout file in a folder of its own.
struct Scene {
    // The first member, so the language is chosen before the constructor's body loads bitmaps and
    // is put back after the destructor's body has freed them.
    CLanguage language;
    std::filesystem::path folder;
    TVWALL_LAYOUT engine;
    Scene() {
        LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
        // The process id keeps two galleries running at once out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("gallery_tvwall_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Set before the program path is worked out again and before the layout is written; the
        // destructor clears it in the same order.
        setenv("TAVO_HOME", folder.c_str(), 1);
        SetAppProgramPath(nullptr);
        theApp.ResetConfig();
        TVWallCards().Reset();
        // Eight devices with one camera each, named "Gate 1" to "Gate 8"; the layout below refers
        // to them as cameras 0 to 7.
        for (int d = 0; d < 8; ++d) {
            NvrDevSlot& s = theApp.m_Dev[d];
            s.IsUsed = 1;
            s.CameraNum = 1;
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "%s %d", Text("Gate", "大门"),
                          d + 1);
        }
        // The card is configured before the engine opens its decode channels.
        vantsdk::Configure({{7, 20}, 4, 8, 0});
        TVWallResetRoutes();
        engine.TVWallOpenDecodeChannels();
        // Swallows message boxes, which would otherwise wait for an answer in a run nobody
        // attends.
        TVWallSetUiMessageBox([](CWnd*, const CString&) {});
        // A separate object from the engine: it is only filled in and written to the layout file.
        TVWALL_LAYOUT layout;
        layout.nOutputCount = 4;
        const LONG splits[4] = {1, 4, 0, 6};
        // Four squares of 342 pixels in two columns and two rows, 38 pixels apart across and 4
        // down.
        const RECT places[4] = {
            {82, 38, 424, 380}, {462, 38, 804, 380}, {82, 384, 424, 726}, {462, 384, 804, 726}};
        for (int i = 0; i < 4; ++i) {
            layout.nOutputIndex[i] = i;
            // Display channels count from 1, output indexes from 0.
            layout.nDisplayChannel[i] = i + 1;
            layout.nSplitMode[i] = splits[i];
            layout.rcMonitor[i] = places[i];
            layout.nOutputFlag[i] = 1;
        }
        layout.nVideoStandard[3] = 1;
        // Indexed by output, then cell, with the camera number as value. Each of the cameras 0 to
        // 7 is placed once; cell 5 of output 1, pressed in SnapDialog, holds camera 3.
        layout.nCamera[0][0] = 0, layout.nCamera[0][1] = 1, layout.nCamera[0][3] = 2;
        layout.nCamera[1][5] = 3, layout.nCamera[1][10] = 4;
        layout.nCamera[2][0] = 5;
        layout.nCamera[3][5] = 6, layout.nCamera[3][0] = 7;
        TVWallWriteConfig(layout);
    }
    // Undoes the global state the pages share, so the next page starts afresh. Channels are closed
    // before the device is released, and both before the card's configuration is cleared.
    ~Scene() {
        TVWallSetUiMessageBox(nullptr);
        TVWallSetMessageHandler(nullptr);
        engine.TVWallCloseDecodeChannels();
        engine.TVWallReleaseDecodeDevice();
        theApp.m_sys.SysSetTVWallMap(nullptr, -1, -1);
        TVWallResetRoutes();
        theApp.ResetConfig();
        vantsdk::Configure({});
        FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
        std::filesystem::remove_all(folder);
        unsetenv("TAVO_HOME");
        SetAppProgramPath(nullptr);
    }
    // Hands each routed camera's stream to the engine's TV-wall feed, as its live stream would,
    // and waits (bounded) until every opened decode channel has pictures.
    void FeedCameras() {
        for (int camera = 0; camera < 8; ++camera) {
            const CameraStream s = Stream(camera);
            // Exactly 40 bytes are copied below. A failed encoding leaves the header empty, and
            // that camera is skipped.
            if (s.header.size() != 40)
                continue;
            std::memcpy(theApp.m_sys.m_DevMainHead[camera], s.header.data(), 40);
            theApp.m_sys.m_DevMainHeadLen[camera] = 40;
            // Comes after the header and its length are stored, so both are in place when the data
            // arrives.
            theApp.m_sys.SysFeedTVWall(camera, s.data.data(), DWORD(s.data.size()));
        }
        // At most 300 waits of 10 ms, about three seconds. Running out is not reported: the caller
        // then saves whatever the output shows.
        for (int round = 0; round < 300; ++round) {
            bool ready = true;
            for (int c = 0; c < 8; ++c) {
                const vantsdk::DecoderInfo info = vantsdk::Decoder(c);
                // A channel without an open stream counts as ready, so outputs with few cameras do
                // not hold the wait up.
                ready = ready && (!info.streamOpen || info.framesDecoded > 0);
            }
            if (ready)
                break;
            Sleep(10);
        }
    }
};

// The scene is declared before the windows, so its layout file and devices exist when the dialog
// is created. The destructor's body closes the windows before the scene is torn down.
struct WallPage {
    Scene scene;
    CWnd host;
    CDlgTVWall dlg;
    // May fail with only the host created; the destructor checks each handle, so callers can
    // simply return.
    bool Open() {
        if (!host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 780, nullptr, nullptr) ||
            !dlg.Create(IDD_TVWALL, &host))
            return false;
        dlg.MoveWindow(0, 0, 1100, 780);
        dlg.ShowWindow(SW_SHOW);
        Pump();
        return true;
    }
    ~WallPage() {
        // The dialog is the host's child and goes first, while its parent still exists.
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
        if (host.m_hWnd)
            host.DestroyWindow();
    }
};

bool SnapDialog(const char* path) {
    WallPage page;
    if (!page.Open())
        return false;
    CTVScreen& screen = page.dlg.m_screen;
    // HTNOWHERE names neither caption nor border, parts whose default handling would start a move
    // or sizing loop.
    screen.m_monitors[1]->SendMessage(WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    // The point 4, 4 is relative to the cell's own corner.
    screen.m_monitors[1]->m_layout.m_cells[5].SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    Pump();
    // The picture is saved before the page's destructor closes the windows.
    return gui::SaveWindowPng(page.host.m_hWnd, path);
}

bool SnapAlign(const char* path) {
    WallPage page;
    if (!page.Open())
        return false;
    CTVScreen& screen = page.dlg.m_screen;
    // Different sizes and tops, so the monitors are plainly unaligned.
    screen.m_monitors[0]->MoveWindow(40, 30, 300, 300);
    screen.m_monitors[1]->MoveWindow(380, 90, 200, 200);
    screen.m_monitors[2]->MoveWindow(620, 60, 150, 150);
    screen.SelectMonitor(screen.m_monitors[1]);
    // The first monitor is selected without Ctrl, the other two with it held, to build up a
    // selection of three. The pump lets the key press take effect first.
    gui::InjectKey(VK_CONTROL, true);
    Pump();
    screen.SelectMonitor(screen.m_monitors[2]);
    screen.SelectMonitor(screen.m_monitors[0]);
    // Released again, or the key would stay down for the pages that follow.
    gui::InjectKey(VK_CONTROL, false);
    Pump();
    screen.m_alignCtrl.ShowWindow(SW_SHOW);
    Pump();
    return gui::SaveWindowPng(page.host.m_hWnd, path);
}

// Displays count from 0, while the file names count from 1. The picture comes from the simulated
// card, not from the dialog, which is opened to set the wall up.
bool SnapOutput(int display, const char* path) {
    WallPage page;
    if (!page.Open())
        return false;
    // Needs the opened page: the streams go to the cameras' routes and the wait looks at open
    // decode channels.
    page.scene.FeedCameras();
    return vantsdk::SaveDisplayPng(display, path);
}
// A page entry passes only a path, so each output needs a function of its own to fix its display
// number.
bool SnapOutput1(const char* path) {
    return SnapOutput(0, path);
}
bool SnapOutput2(const char* path) {
    return SnapOutput(1, path);
}
bool SnapOutput3(const char* path) {
    return SnapOutput(2, path);
}
bool SnapOutput4(const char* path) {
    return SnapOutput(3, path);
}

} // namespace

int SnapTvwallPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // Each entry runs once per language and builds its scene anew, so no page depends on what an
    // earlier one left selected or moved.
    return SnapPagesInBothLanguages(folder, first,
                                    {
                                        {"tvwall-dialog", SnapDialog},
                                        {"tvwall-align", SnapAlign},
                                        {"tvwall-card-out1", SnapOutput1},
                                        {"tvwall-card-out2", SnapOutput2},
                                        {"tvwall-card-out3", SnapOutput3},
                                        {"tvwall-card-out4", SnapOutput4},
                                    });
}
