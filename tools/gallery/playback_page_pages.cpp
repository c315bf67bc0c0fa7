// The playback tab's gallery pages: the page with 1, 4 and 16 play windows showing generated pictures,
// their captions and the time bar's rows, and the time bar zoomed in.
#include "playback_page_pages.h"
#include "toolkit_pages.h"

#include "playback/page/playback_dlg.h"
#include "res/app_resources.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include "platform/gui/resource.h"
#include "sdk/reelctl/reelctl.h"

#include <cstdio>
#include <vector>

namespace {

// Shows the playback tab with 1, 4 or 16 play windows and saves the desktop once the pictures have
// arrived. SnapTab sets up the shared PbHost state, builds the page, gives each window a time bar
// row and a player port, then pumps messages until the ports report a picture size or the wait
// runs out. Every port plays the same generated clip, which PageClip encodes once. Ports, page,
// host window and PbHost are then taken down in that order. SnapPlaybackPagePages enlarges the
// desktop for the run and restores it afterwards.
constexpr int kWidth = 1280, kHeight = 800;

// Turns a local calendar time into seconds, so the time bar's day begins at local midnight.
PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<PbTime>(CTime(y, mo, d, h, mi, s).GetTime());
}

// The stream header and the frame data are kept apart because the player takes the header when the
// stream is opened and the data afterwards.
struct Clip {
    std::vector<BYTE> header, data;
};
// Encodes on the first call and returns the same clip from then on. The static object lasts as
// long as the process, so pointers into it stay valid while ports play. If encoding fails, both
// vectors stay empty and SnapTab opens no ports.
const Clip& PageClip() {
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

// English and Chinese camera names; the index is the slot and also the number of the play window.
const char* kNames[16][2] = {
    {"Front gate", "前门"},
    {"Lobby", "大厅"},
    {"Parking B2", "地下停车场B2"},
    {"Stairs", "楼梯"},
    {"Loading dock", "装卸区"},
    {"Cash desk 1", "收银台1"},
    {"Cash desk 2", "收银台2"},
    {"Corridor", "走廊"},
    {"Lift 1", "电梯1"},
    {"Lift 2", "电梯2"},
    {"Back door", "后门"},
    {"Roof", "天台"},
    {"Store room", "仓库"},
    {"Office", "办公室"},
    {"Server room", "机房"},
    {"Car park exit", "停车场出口"},
};

class CHostWnd : public CWnd {
public:
    BOOL Open() {
        return CreateEx(0, nullptr, "playback tab", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                        kHeight, nullptr, nullptr);
    }
};

// The tab with `windows` play windows; zoomed shows the time bar at its finest scale.
bool SnapTab(const char* path, int windows, bool zoomed) {
    CLanguage language;
    PbHost() = PlaybackWidgetHost();
    // All 16 slots are filled whatever the number of windows, so the host state is the same for
    // each layout.
    for (int i = 0; i < 16; ++i) {
        PbHost().m_bSlotUsed[i] = TRUE;
        PbHost().m_PlaybackRights[i] = TRUE;
        PbHost().m_strCameraName[i] = Text(kNames[i][0], kNames[i][1]);
    }
    CPlaybackMag mag;
    CPlaybackDataMag sources;
    CHostWnd host;
    host.Open();
    bool saved = false;
    {
        // The inner block ends the page's life before the host window is destroyed and PbHost is
        // reset, both of which it was built on.
        CPlaybackDlg page(&mag, &sources);
        page.Create(&host);
        page.MoveWindow(0, 0, kWidth, kHeight);
        page.ShowWindow(SW_SHOW);
        const PbTime day = Local(2026, 3, 10);
        CPlayBarTimeCtrl_ForOrbis* bar = page.TimeBar();
        // The last second of the day: 86400 - 1, or 23:59:59.
        bar->SetTimeRange(day, day + 86399);
        std::vector<LONG> ports;
        const Clip& clip = PageClip();
        for (int w = 0; w < windows; ++w) {
            PlayBarRow row;
            row.m_nRowId = w;
            row.m_nDeviceIndex = w;
            std::snprintf(row.m_szName, sizeof row.m_szName, "%s",
                          static_cast<LPCSTR>(PbHost().m_strCameraName[w]));
            bar->SetRow(row);
            const int types[4] = {1, 2, 4, 8};
            std::vector<PlayBarSection> sections;
            // Shifts the rows against each other in half-hour steps, so they do not look alike.
            // Row 1 gets 37 % 9 = 1 step and records 00:30 to 07:30, 07:45 to 09:30 and 11:02 to
            // 13:00.
            const PbTime from = day + static_cast<PbTime>((w * 37 % 9) * 1800);
            sections.push_back({w, from, from + 7 * 3600, 1, nullptr});
            sections.push_back({w, from + 7 * 3600 + 900, from + 9 * 3600, types[w % 4], nullptr});
            sections.push_back(
                {w, day + 11 * 3600 + static_cast<PbTime>(w * 120), day + 13 * 3600, 1, nullptr});
            // The sections are linked only after the last push_back, since a growing vector moves
            // its elements and would leave earlier links dangling. The last one keeps its null
            // link and ends the list.
            for (size_t i = 0; i + 1 < sections.size(); ++i)
                sections[i].m_pNext = &sections[i + 1];
            bar->SetSections(&sections[0], w);
            CPlayWnd* wnd = page.m_mainWnd.GetPlayWnd(w);
            page.__PlaybackDlg_SwitchWndText(wnd, PbHost().m_strCameraName[w]);
            wnd->SetStateEnabled(TRUE);
            // Generated pictures through the player, as a playing window shows them.
            LONG port = -1;
            // An empty clip skips GetPort altogether, and only ports that were obtained enter the
            // list, so the cleanup frees just those.
            if (!clip.header.empty() && Reelix_GetPort(&port)) {
                Reelix_SetStreamOpenMode(port, 0);
                Reelix_OpenStream(port, clip.header.data(), static_cast<DWORD>(clip.header.size()), 1 << 20);
                Reelix_Play(port, wnd->GetVideoWnd()->m_hWnd);
                Reelix_InputData(port, clip.data.data(), static_cast<DWORD>(clip.data.size()));
                ports.push_back(port);
            }
        }
        int plain = 0;
        page.m_mainWnd.View()->SetLayoutMode(PlaybackLayoutOf(windows, FALSE, &plain));
        // With several windows the second is selected, in the view and in the time bar alike, so
        // the two agree.
        page.m_mainWnd.View()->SelectWnd(windows > 1 ? 1 : 0);
        bar->SelectRow(windows > 1 ? 1 : 0);
        if (windows > 1)
            page.m_mainWnd.GetPlayWnd(0)->SendMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_STATE, 5);
        if (zoomed)
            bar->SetZoomLevel(11);
        // 11:30, which falls within the third section of each row; row 15 starts exactly then.
        bar->SetCurTime(day + 11 * 3600 + 1800);
        // Waits for the pictures, at most 300 rounds with 10 ms of sleep each, about three seconds
        // plus the pumping. The picture is saved even if a port never delivers.
        for (int round = 0; round < 300; ++round) {
            Pump();
            bool all = true;
            for (LONG port : ports) {
                LONG w = 0, h = 0;
                all = all && Reelix_GetPictureSize(port, &w, &h) && w > 0;
            }
            // At least 22 rounds are pumped, even with no ports at all, where the flag stays true
            // from the start; this gives the windows time to paint.
            if (all && round > 20)
                break;
            Sleep(10);
        }
        Pump();
        saved = gui::SaveDesktopPng(path);
        // The ports are stopped and freed while the page still exists, because they play into its
        // video windows.
        for (LONG port : ports) {
            Reelix_Stop(port);
            Reelix_CloseStream(port);
            Reelix_FreePort(port);
        }
        page.DestroyWindow();
    }
    host.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
    Pump();
    return saved;
}

} // namespace

int SnapPlaybackPagePages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // The tab at a screen's size; the other pages keep the gallery's own desktop.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The old size was read just above; after this call the metrics would give the new one.
    gui::SetDesktopSize(kWidth, kHeight);
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"playback-tab-1", [](const char* path) { return SnapTab(path, 1, false); }},
            {"playback-tab-4", [](const char* path) { return SnapTab(path, 4, false); }},
            {"playback-tab-16", [](const char* path) { return SnapTab(path, 16, false); }},
            {"playback-tab-zoomed", [](const char* path) { return SnapTab(path, 4, true); }},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    // GetSystemMetrics returns 0 on failure, and such a size must not be set as the desktop's.
    if (width > 0)
        gui::SetDesktopSize(width, height);
    return failures;
}
