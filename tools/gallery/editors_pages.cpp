// Gallery pages of the live view's editors: the motion area editor and the OSD position editor over
// a camera's moving picture (a 704 x 576 stream played by the player as the engine would feed the
// editor's own player), the image-parameter panel and the preview group editor with cameras in its
// cells.
#include "editors_pages.h"
#include "toolkit_pages.h"

#include "liveview/editors/area_editor.h"
#include "liveview/editors/group_editor.h"
#include "liveview/editors/osd_editor.h"
#include "liveview/editors/video_param.h"
#include "engine/app_object.h"
#include "liveview/panes/live_env.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include "platform/gui/resource.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A full-size picture for the editors, which always play a camera's main stream.
struct MainStream {
    // The two parts are kept apart because they travel different ways: the engine hands out the
    // header, while Play feeds the data.
    std::vector<BYTE> header, data;
};
const MainStream& EditorStream() {
    // The clip is encoded on first use and then shared by the pages, as encoding it for each one
    // would only cost time. If encoding fails, both buffers stay empty and the failure shows up
    // later in GetStreamHead.
    static const MainStream stream = [] {
        MainStream s;
        streamgen::ClipOptions options;
        options.width = 704;
        options.height = 576;
        // Eight frames with a group length of eight make the clip a single group of pictures.
        options.frames = 8;
        options.gop = 8;
        options.bitRate = 600000;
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
    }();
    return stream;
}

// The engine as the editors' players see it: the stream's header on every row.
class StreamHeadEngine : public ILiveEngine {
public:
    // Gives the same header for any row from 0 up. The caller's buffer must hold 40 bytes; a
    // negative row, or a header of another size such as the empty one left by a failed encoding,
    // returns -1 and writes nothing.
    int GetStreamHead(LONG row, LONG, BYTE* buffer, LONG* length) override {
        const MainStream& s = EditorStream();
        if (row < 0 || s.header.size() != 40)
            return -1;
        std::memcpy(buffer, s.header.data(), 40);
        *length = 40;
        return 0;
    }
    int MakeKeyFrame(LONG) override { return 0; }
    void AddLog(LONG, LONG, LONG) override {}
};

// Everything outside the windows accepts and stores nothing.
class GalleryServices : public IEditorServices {
public:
    // Success is 1 in these services, whereas the engine above returns 0 for it.
    int SetChanConfig(LONG, LONG, LONG, const void*, DWORD) override { return 1; }
    int SetDetectTestHook(LONG, LONG, DetectHook) override { return 1; }
    int MakeKeyFrame(LONG) override { return 1; }
    BOOL SetConnEditPlayer(LONG, IStreamSink*) override { return TRUE; }
    void ClearConnEditPlayer(LONG) override {}
    // -1 stands for no handle.
    LONG RealPlayHandle(LONG) override { return -1; }
    // The values are fixed, so the picture does not depend on any camera. All four pointers must
    // be valid, as they are written without a test.
    int GetVideoEffect(LONG, DWORD* b, DWORD* c, DWORD* s, DWORD* h) override {
        *b = 7, *c = 6, *s = 5, *h = 6;
        return 1;
    }
    int SaveCameraColor(LONG, LONG, int, int, int, int) override { return 1; }
    void AddLog(LONG, LONG, LONG) override {}
};

// Cameras 0..15 in use with their names; camera 2 is followed by the image panel.
struct Scene {
    // Members are built in this order before the constructor body runs, so the language is in
    // force when the camera names are chosen. They are destroyed in reverse after the destructor
    // body, so engine and services are still alive while they are being detached.
    CLanguage language;
    StreamHeadEngine engine;
    GalleryServices services;
    Scene() {
        LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
        // The program keeps plain pointers to members of this object, so a Scene has to outlive
        // the windows that use them.
        SetLiveEngine(&engine);
        SetEditorServices(&services);
        for (int d = 0; d < 16; ++d) {
            NvrDevSlot& s = theApp.m_Dev[d];
            s.IsUsed = 1;
            // The connection row equals the device number, which makes it a row that GetStreamHead
            // accepts.
            s.Camera.MainConnRow = d;
            s.Camera.Connected = 1;
            s.Camera.ViewState = 1;
            std::snprintf(s.Camera.CameraName, sizeof s.Camera.CameraName, "%s %d", Text("Gate", "大门"),
                          d + 1);
        }
    }
    // Undoes the constructor on every way out of a page, early returns included. The pointers are
    // cleared before the members they refer to are destroyed.
    ~Scene() {
        SetEditorServices(nullptr);
        SetLiveEngine(nullptr);
        theApp.ResetConfig();
        FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    }
};

// Feeds the stream into a started player and waits (bounded) for its first pictures.
void Play(CEditorStream& stream) {
    CPreviewPlay* player = stream.Player();
    // Without a started player there is nothing to feed, and the page is then saved without a
    // moving picture.
    if (!player || !stream.IsShowing())
        return;
    const MainStream& s = EditorStream();
    // The whole clip is handed over in one call, and the loop below gives the player time to work
    // through it.
    player->InputData(s.data.data(), static_cast<DWORD>(s.data.size()), 2);
    for (int round = 0; round < 300; ++round) {
        Pump();
        LONG w = 0, h = 0;
        // Knowing the picture size is not enough: at least 31 sleeps of 10 ms must also have
        // passed, about 0.3 seconds, so that the picture has time to be drawn. Without a size the
        // loop ends after 300 rounds, about three seconds, and the page is saved anyway.
        if (player->GetPictureSize(&w, &h) && round > 30)
            break;
        Sleep(10);
    }
    Pump();
}

bool SnapArea(const char* path) {
    Scene scene;
    CDlgSetArea dlg;
    // The dialog and its area window each hold the device number, so both are set, and to the same
    // camera.
    dlg.m_nDevice = 2;
    dlg.m_wndArea.m_nDevice = 2;
    dlg.m_nSensitivity = 2;
    // Left, top, right and bottom in the 704 x 576 picture, all multiples of 32 and inside its
    // edges. The first area is 192 wide and 160 high.
    dlg.m_wndArea.m_rcArea[0] = CRect(64, 64, 256, 224);
    dlg.m_wndArea.m_rcArea[1] = CRect(416, 96, 640, 320);
    dlg.m_wndArea.m_rcArea[2] = CRect(96, 352, 320, 544);
    // An early return is enough here because the destructor of scene does the cleaning up.
    if (!dlg.Create(IDD_SETAREA, nullptr))
        return false;
    dlg.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    // The selection is made after creation and then published, so that the dialog follows the area
    // with index 1.
    dlg.m_wndArea.m_nSelected = 1;
    dlg.m_wndArea.Publish();
    Play(dlg.m_wndArea.m_stream);
    // Saves this window alone, so no owner frame is needed around it.
    const bool saved = gui::SaveWindowPng(dlg.m_hWnd, path);
    dlg.DestroyWindow();
    return saved;
}

bool SnapOsd(const char* path) {
    Scene scene;
    // The settings go into slot 3 before the dialog is created, and m_nDevice below must name the
    // same slot.
    CameraViewCfg& view = theApp.m_Dev[3].Camera.Param.CameraView;
    view.ShowChanName = view.ShowOsd = 1;
    view.OsdType = 6;
    view.OsdTopLeftX = 16, view.OsdTopLeftY = 16;
    view.ShowNameTopLeftX = 480, view.ShowNameTopLeftY = 520;
    CDlgSetPosition dlg;
    dlg.m_nDevice = 3;
    if (!dlg.Create(IDD_SETPOSITION, nullptr))
        return false;
    dlg.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    Play(dlg.m_stream);
    const bool saved = gui::SaveWindowPng(dlg.m_hWnd, path);
    dlg.DestroyWindow();
    return saved;
}

bool SnapImageParams(const char* path) {
    Scene scene;
    // A bare window serves as the parent of the panel. It is destroyed last, also when the panel
    // could not be created.
    CWnd host;
    host.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, 0, 0, 760, 520, nullptr, nullptr);
    CDlgVideoParam panel;
    bool saved = false;
    if (panel.Create(IDD_VIDEOPARAM, &host)) {
        panel.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        panel.ShowWindow(SW_SHOW);
        // Camera 2 is one of the sixteen that Scene sets up. The call comes after creation and
        // before the messages are pumped, so its effect is in the saved picture.
        panel.FollowCamera(2, 0);
        Pump();
        saved = gui::SaveWindowPng(panel.m_hWnd, path);
        panel.DestroyWindow();
    }
    host.DestroyWindow();
    return saved;
}

bool SnapGroup(const char* path) {
    Scene scene;
    CDlgGroupSet dlg;
    dlg.m_strName = Text("Lobby", "大厅");
    dlg.m_nStopTime = 20;
    dlg.m_nLayout = 3;
    // -1 marks an empty cell. The third cell is left empty, so the picture shows free and occupied
    // cells side by side.
    const LONG cameras[6] = {0, 4, -1, 7, 9, 12};
    for (int i = 0; i < 6; ++i)
        dlg.m_Panes[i].SetCamera(cameras[i], cameras[i] >= 0 ? 0 : -1);
    if (!dlg.Create(IDD_GROUPSET, nullptr))
        return false;
    dlg.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    Pump();
    const bool saved = gui::SaveWindowPng(dlg.m_hWnd, path);
    dlg.DestroyWindow();
    return saved;
}

} // namespace

// The scene exists exactly as long as snap runs, so windows created in snap must be destroyed
// before it returns.
bool WithEditorScene(const std::function<bool()>& snap) {
    Scene scene;
    return snap();
}

// Makes the file's own Play available to other pages. It is meant to be called within
// WithEditorScene, where the engine that supplies the header is set.
void PlayEditorStream(CEditorStream& stream) {
    Play(stream);
}

// Unlike a page set that loads the skin bitmaps once around all its pages, this one leaves that to
// Scene, which loads and frees them for each picture.
int SnapEditorsPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    return SnapPagesInBothLanguages(folder, first,
                                    {
                                        {"editors-area", SnapArea},
                                        {"editors-osd", SnapOsd},
                                        {"editors-image", SnapImageParams},
                                        {"editors-group", SnapGroup},
                                    });
}
