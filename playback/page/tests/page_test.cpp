// The playback page over a record store filled with generated recordings, headless, with the real
// player: a search of four cameras fills a four-window layout with rows on the time bar, then play,
// x4, pause, single steps, a seek through the time bar, closing a window, a stop, and a play position
// that crosses midnight.
#include "tests/support/program_folder.h"
#include "tests/support/recorded_clip.h"
#include "tests/support/playback_page_env.h"
#include "tests/support/store_fixture.h"

#include "playback/backup/clip_export.h"
#include "playback/widgets/ctrlpanel.h"
#include "engine/app_object.h"
#include "sdk/reelctl/reelctl.h"
#include "playback/alarmlog/log_play.h"
#include "playback/smart/smart_windows.h"
#include "tvwall/tv_output.h"
#include "sdk/vantsdk/vantsdk.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace pagetest;
using namespace store_fixture;

Store& FourCameras() {
    static Store store([] {
        Options o;
        o.cameras = 4;
        o.seconds = 60;
        return o;
    }());
    return store;
}

// The clip export dialog, once the page has made it (a top-level window of its own).
CDlgPlaybackBackupSet* ClipExportDialog() {
    static CDlgPlaybackBackupSet* s_found;
    s_found = nullptr;
    EnumWindows(
        [](HWND wnd, LPARAM) -> BOOL {
            if (auto* dialog = dynamic_cast<CDlgPlaybackBackupSet*>(CWnd::FromHandlePermanent(wnd)))
                s_found = dialog;
            return TRUE;
        },
        0);
    return s_found;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FourCameras().ready);
        ASSERT_TRUE(top.CreateTop());
        PbHost() = PlaybackWidgetHost();
        for (int slot : {0, 1, 2, 3, kMidnightSlot}) {
            PbHost().m_bSlotUsed[slot] = TRUE;
            PbHost().m_PlaybackRights[slot] = TRUE;
            PbHost().m_strCameraName[slot].Format("Camera %d", slot + 1); // as the store names them
        }
        sources = std::make_unique<CPlaybackDataMag>();
        PbCameraInfo* all = nullptr;
        FourCameras().sources.PbDataMag_GetAllCamera(&all);
        sources->PbDataMag_AddCamera(all);
        PbFreeList(all);
        mag.SetReader(FourCameras().reader.get());
        page = std::make_unique<CPlaybackDlg>(&mag, sources.get());
        page->m_pReader = FourCameras().reader.get();
        ASSERT_TRUE(page->Create(&top));
        page->MoveWindow(0, 0, 1280, 800);
        page->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (page && page->m_hWnd)
            page->DestroyWindow();
        page.reset();
        top.DestroyWindow();
        PbHost() = PlaybackWidgetHost();
    }

    void Search(time_t start, time_t end, std::initializer_list<int> cameras) {
        RecordSearchInfo& info = page->m_SearchDlg.m_info;
        info = RecordSearchInfo();
        info.start = static_cast<PbTime>(start);
        info.end = static_cast<PbTime>(end);
        info.recordTypes = 0xFF;
        int row = 0;
        for (int c : cameras) {
            info.channels[row].selected = 1;
            info.channels[row].cameraId = static_cast<DWORD>(c);
            ++row;
        }
        page->SendMessage(WM_PB_SEARCH, 0, 0);
        Pump();
    }
    void Command(UINT id) {
        page->SendMessage(WM_PB_COMMAND, id, 0);
        Pump();
    }
    // The page's message boxes are noted (and answered OK) instead of shown; the host is reset in
    // TearDown, before the list goes.
    std::vector<std::string>& NoteBoxes() {
        static std::vector<std::string>* s_boxes;
        s_boxes = &boxes_;
        PbHost().m_pfnMessageBox = [](HWND, LPCSTR text, UINT) {
            s_boxes->push_back(text);
            return IDOK;
        };
        return boxes_;
    }
    time_t Common() {
        time_t t = 0;
        mag.GetCommonTime(&t);
        return t;
    }

    std::vector<std::string> boxes_;
    CTopWnd top;
    CPlaybackMag mag;
    std::unique_ptr<CPlaybackDataMag> sources;
    std::unique_ptr<CPlaybackDlg> page;
};

TEST_F(PageTest, SearchPlaySpeedPauseStepSeekAndStopInFourWindows) {
    // Play before any search is refused with a message.
    std::vector<std::string>& boxes = NoteBoxes();
    Command(PBCMD_PLAY);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], static_cast<LPCSTR>(PbLoadStr(IDS_PB_SEARCH_FIRST)));
    EXPECT_FALSE(mag.IsPlaying());

    // A one-day search of the four cameras.
    Search(T0() - 5, T0() + 3600, {0, 1, 2, 3});
    for (int w = 0; w < 4; ++w)
        EXPECT_TRUE(mag.HasWindow(w)) << w;
    EXPECT_FALSE(mag.HasWindow(4));
    int mode = -1;
    ASSERT_TRUE(page->m_mainWnd.GetSplitMode(&mode));
    EXPECT_EQ(mode, PlaybackLayoutOf(4, page->m_bWideScreen));
    EXPECT_EQ(page->m_nDayStart, playback::Midnight(playback::DateOf(T0())));
    EXPECT_EQ(page->m_nDayEnd, playback::NextDayStart(T0()) - 1);
    CPlayBarTimeCtrl_ForOrbis* bar = page->TimeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetRowCount(), 4);
    PlayBarEntry entry;
    ASSERT_TRUE(bar->PlayBar_GetElementbyIndex(2, &entry));
    EXPECT_EQ(entry.m_row.m_nRowId, 2);
    EXPECT_STREQ(entry.m_row.m_szName, "Camera 3");
    FreePlayBarSections(entry.m_pSections);
    ASSERT_TRUE(PumpUntil(
        [&] { return page->m_mainWnd.GetPlayWnd(2)->CtrlBar()->m_pTitle->GetText() == "Camera 3"; }));
    EXPECT_EQ(page->m_nPlayState.load(), 1);

    // The file lists reach the time bar as sections.
    ASSERT_TRUE(PumpUntil([&] {
        PlayBarEntry e;
        if (!bar->PlayBar_GetElementbyIndex(0, &e))
            return false;
        const bool has = e.m_pSections && e.m_pSections->m_tStart == static_cast<PbTime>(T0());
        FreePlayBarSections(e.m_pSections);
        return has;
    }));

    // The search plays at once; the play command then changes nothing.
    ASSERT_TRUE(mag.IsPlaying());
    Command(PBCMD_PLAY);
    ASSERT_TRUE(mag.IsPlaying());
    EXPECT_FALSE(mag.IsPaused());
    ASSERT_TRUE(PumpUntil([&] { return Common() >= T0() + 2; })) << Common() - T0();

    // x4; a level outside -3..3 is refused.
    EXPECT_EQ(page->SendMessage(WM_PB_SPEED, 0, 2), 1);
    EXPECT_EQ(mag.SpeedLevel(), 2);
    EXPECT_EQ(page->SendMessage(WM_PB_SPEED, 0, 4), 0);
    EXPECT_EQ(mag.SpeedLevel(), 2);
    const time_t before = Common();
    ASSERT_TRUE(PumpUntil([&] { return Common() >= before + 8; })) << Common() - before;

    // Pause holds the common time.
    Command(PBCMD_PAUSE);
    EXPECT_TRUE(mag.IsPaused());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Pump();
    const time_t held = Common();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Pump();
    EXPECT_EQ(Common(), held);

    // Single steps, then the play command resumes and leaves the step mode.
    page->SendMessage(WM_PB_STEP, 0, 0);
    page->SendMessage(WM_PB_STEP, 0, 0);
    EXPECT_EQ(page->m_bStepMode, 1);
    Command(PBCMD_PLAY);
    EXPECT_EQ(page->m_bStepMode, 0);
    EXPECT_FALSE(mag.IsPaused());
    const time_t resumed = Common();
    ASSERT_TRUE(PumpUntil([&] { return Common() >= resumed + 2; })) << Common() - resumed;

    // The operator's clicks on the time bar (the bar's user value is non-zero): one in the gap before
    // the recordings goes on to the first of them; one after the last recording of the search, or
    // after the search's end, is refused with a message, and every window plays on.
    const WPARAM fromBar = reinterpret_cast<WPARAM>(&page->m_playBar);
    page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, fromBar, static_cast<LPARAM>(T0() - 4));
    EXPECT_GE(Common(), T0());
    ASSERT_TRUE(PumpUntil([&] { return Common() >= T0() + 2; })) << Common() - T0();
    for (time_t after : {T0() + 600, T0() + 3700}) {
        boxes.clear();
        page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, fromBar, static_cast<LPARAM>(after));
        Pump();
        ASSERT_EQ(boxes.size(), 1u) << after - T0();
        EXPECT_EQ(boxes[0], static_cast<LPCSTR>(PbLoadStr(IDS_PB_NO_RECORD_AFTER)));
        EXPECT_LT(Common(), T0() + 60);
        EXPECT_TRUE(mag.IsPlaying());
        for (int w = 0; w < 4; ++w)
            EXPECT_TRUE(mag.HasWindow(w)) << w;
    }
    const time_t kept = Common();
    ASSERT_TRUE(PumpUntil([&] { return Common() >= kept + 2; })) << Common() - kept;

    // A seek through the time bar container moves every window there.
    page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, 0, static_cast<LPARAM>(T0() + 40));
    ASSERT_TRUE(PumpUntil([&] { return Common() >= T0() + 40 && Common() <= T0() + 50; })) << Common() - T0();
    // The current-time thread hands the common time to the page, whose second timer gives it to the bar.
    ASSERT_TRUE(PumpUntil([&] { return page->m_nCurTime >= T0() + 40; }));

    // Capture of the current window: refused on a drive with 100 MB or less free, else a JPEG named
    // after the camera, the time and the tick count.
    FourCameras().home.MapFolder('F', "capacity=100 alloc=sparse");
    FourCameras().home.MapFolder('G', "capacity=4000 alloc=sparse");
    std::snprintf(theApp.m_SysParam.CappicPath, sizeof theApp.m_SysParam.CappicPath, "F:\\Pictures");
    EXPECT_TRUE(page->Capture(0));
    EXPECT_EQ(page->m_nLastCapture, 2);
    std::snprintf(theApp.m_SysParam.CappicPath, sizeof theApp.m_SysParam.CappicPath, "G:\\Pictures");
    // The seek restarted the windows: the capture needs window 0 to have shown a picture since.
    ASSERT_TRUE(PumpUntil([&] {
        CPlaybackOper* mode = mag.Operation(0) ? mag.Operation(0)->Mode() : nullptr;
        LONG width = 0, height = 0;
        return mode && mode->StreamOpen() && Reelix_GetPictureSize(mode->Port(), &width, &height) &&
               width > 0;
    }));
    page->SendMessage(WM_PB_CAPTURE, 0, 0);
    EXPECT_EQ(page->m_nLastCapture, 0);
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile("G:\\Pictures\\Camera 1_*.jpg", &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_FALSE(page->Capture(16));

    // Digital zoom of a window through its strip, on and off.
    CPlayWnd* first = page->m_mainWnd.GetPlayWnd(0);
    page->SendMessage(WM_PB_ZOOM, 0, 0);
    EXPECT_TRUE(first->m_bZoomShown);
    page->SendMessage(WM_PB_ZOOM, 0, 0);
    EXPECT_FALSE(first->m_bZoomShown);
    // The panel's picture mode: the picture keeps its proportions in its window, then fills it again.
    CPlayWnd_Real* real = first->GetVideoWnd();
    page->SetDisplayModeAll(1);
    ASSERT_TRUE(PumpUntil([&] { return real->Aspect() > 0.0f; }));
    EXPECT_NEAR(real->Aspect(), 176.0f / 144.0f, 0.01f);
    page->SetDisplayModeAll(0);
    Pump();
    EXPECT_EQ(ClientRectOf(real, first->m_pWnd_Playback), real->Bounds());

    // A camera renamed in the configuration: its row and its window's caption follow.
    PbHost().m_strCameraName[1] = "Side door";
    bar->UpdateDeviceName(1);
    ASSERT_TRUE(PumpUntil(
        [&] { return page->m_mainWnd.GetPlayWnd(1)->CtrlBar()->m_pTitle->GetText() == "Side door"; }));

    // The control panel's clip command opens the export dialog for the span, over the panel.
    ASSERT_NE(PbHost().m_pfnOpenClipExport, nullptr);
    CWnd* panel = page->m_mainWnd.GetCtrlWnd()->Wnd();
    PbHost().m_pfnOpenClipExport(panel, static_cast<PbTime>(T0() + 5), static_cast<PbTime>(T0() + 25), 15);
    Pump();
    CDlgPlaybackBackupSet* exportDlg = ClipExportDialog();
    ASSERT_NE(exportDlg, nullptr);
    EXPECT_TRUE(exportDlg->IsWindowVisible());
    EXPECT_EQ(exportDlg->m_tStart, static_cast<PbTime>(T0() + 5));
    EXPECT_EQ(exportDlg->m_list.GetItemCount(), 4) << "the cameras of the four windows";
    exportDlg->ShowWindow(SW_HIDE);

    // Closing one window through its strip removes its operation and its row.
    page->SendMessage(WM_PB_CLOSE_WND, 3, 0);
    EXPECT_FALSE(mag.HasWindow(3));
    EXPECT_EQ(bar->GetRowCount(), 3);
    EXPECT_TRUE(page->m_mainWnd.GetPlayWnd(3)->CtrlBar()->m_pTitle->GetText().IsEmpty());

    // Stop: nothing left, the panel stopped.
    page->SendMessage(WM_PB_STOP_ALL, 0, 0);
    EXPECT_FALSE(mag.IsPlaying());
    for (int w = 0; w < 4; ++w)
        EXPECT_FALSE(mag.HasWindow(w));
    EXPECT_EQ(bar->GetRowCount(), 0);
    EXPECT_EQ(page->m_nPlayState.load(), 0);
}

// Another user logged in (switch user, or an unlock by someone else): the windows of cameras that
// user may not play back end, and so do their rows in the clip export, which refuses them; the rest
// plays on. With nothing left the page is as before a search.
TEST_F(PageTest, AnotherUsersRightsEndThePlaybackAndExportOfCamerasTheyMayNotPlay) {
    std::vector<UINT> boxes;
    static std::vector<UINT>* s_boxes;
    s_boxes = &boxes;
    PbHost().m_pfnMessageBox = [](HWND, LPCSTR text, UINT) {
        for (UINT id : {UINT(IDS_PB_SEARCH_FIRST), UINT(TextNoPlaybackRight)})
            if (PbLoadStr(id) == text)
                s_boxes->push_back(id);
        return IDOK;
    };
    Search(T0() - 5, T0() + 3600, {0, 1, 2, 3});
    for (int w = 0; w < 4; ++w)
        ASSERT_TRUE(mag.HasWindow(w)) << w;
    CWnd* panel = page->m_mainWnd.GetCtrlWnd()->Wnd();
    auto openExport = [&] {
        PbHost().m_pfnOpenClipExport(panel, static_cast<PbTime>(T0() + 5), static_cast<PbTime>(T0() + 25),
                                     15);
        Pump();
        return ClipExportDialog();
    };
    auto rows = [](CDlgPlaybackBackupSet* dialog) {
        std::vector<int> cameras;
        for (int row = 0; row < dialog->m_list.GetItemCount(); ++row)
            cameras.push_back(static_cast<int>(dialog->m_list.GetItemData(row)));
        return cameras;
    };
    CDlgPlaybackBackupSet* dialog = openExport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(rows(dialog), (std::vector<int>{0, 1, 2, 3}));

    // The user now logged in may play back cameras 2 and 4 only (slots 1 and 3).
    PbHost().m_PlaybackRights[0] = PbHost().m_PlaybackRights[2] = FALSE;
    EXPECT_EQ(page->ApplyPlaybackRights(), 2);
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(mag.HasWindow(w), w == 1 || w == 3) << w;
    EXPECT_TRUE(mag.IsPlaying());
    EXPECT_EQ(rows(dialog), (std::vector<int>{1, 3}));
    EXPECT_EQ(rows(openExport()), (std::vector<int>{1, 3})) << "the export offers what the user may play";
    // A row of a camera without the right (left by whatever way) is refused at the start.
    const int row = dialog->m_list.InsertItem(dialog->m_list.GetItemCount(), "Camera 1");
    dialog->m_list.SetItemData(row, 0);
    dialog->m_list.SetCheck(row, TRUE);
    dialog->OnStart();
    EXPECT_EQ(boxes, std::vector<UINT>{TextNoPlaybackRight});
    EXPECT_FALSE(dialog->m_export.IsRunning());
    dialog->ShowWindow(SW_HIDE);

    // Nothing the user may play is left: stopped, and play asks for a search again.
    PbHost().m_PlaybackRights[1] = PbHost().m_PlaybackRights[3] = FALSE;
    EXPECT_EQ(page->ApplyPlaybackRights(), 2);
    for (int w = 0; w < 4; ++w)
        EXPECT_FALSE(mag.HasWindow(w)) << w;
    EXPECT_FALSE(mag.IsPlaying());
    EXPECT_EQ(page->m_nPlayState.load(), 0);
    EXPECT_EQ(page->TimeBar()->GetRowCount(), 0);
    Command(PBCMD_PLAY);
    EXPECT_EQ(boxes.back(), UINT(IDS_PB_SEARCH_FIRST));
    EXPECT_FALSE(mag.IsPlaying());
}

// A playing window on TV: the strip's TV-wall command, for a user with the TV-wall right, puts the
// window's decode channel alone on the output chosen for playback and the window's blocks feed that
// channel; closing the window gives the outputs back to the wall.
TEST_F(PageTest, AWindowOnTvFeedsItsDecodeChannelUntilItCloses) {
    vantsdk::Configure({{7}, 2, 8, 0});
    TVWallResetRoutes();
    TVWALL_LAYOUT wall;
    wall.TVWallOpenDecodeChannels();
    PbHost().m_nTVWallPlayOutput = 1;
    Search(T0() - 5, T0() + 3600, {0, 1});
    ASSERT_TRUE(mag.HasWindow(1));
    // Without the TV-wall right the command changes nothing, whoever sends it.
    PbHost().m_bTvWallRight = FALSE;
    page->SendMessage(WM_PLAYWND_TVWALL, 1, 0);
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_TRUE(vantsdk::DisplayRegions(1).empty() ||
                vantsdk::DisplayRegions(1)[0].source.kind != vantsdk::RegionSource::Decoder);
    PbHost().m_bTvWallRight = TRUE;
    page->SendMessage(WM_PLAYWND_TVWALL, 1, 0);
    EXPECT_TRUE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_EQ(g_TVOutHolders.m_nPlaybackOnTVWindow, 1);
    const auto regions = vantsdk::DisplayRegions(1);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].source.kind, vantsdk::RegionSource::Decoder);
    EXPECT_EQ(regions[0].source.channel, 1);
    // The short recording may be in the player already: a seek has it read again.
    page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, 0, static_cast<LPARAM>(T0() + 5));
    EXPECT_TRUE(PumpUntil([] { return vantsdk::Decoder(1).bytesTaken > 0; })) << "the window's blocks";
    EXPECT_EQ(vantsdk::Decoder(0).bytesTaken, 0u) << "only the window on TV feeds the card";
    page->SendMessage(WM_PB_CLOSE_WND, 1, 0);
    EXPECT_FALSE(g_TVOutHolders.m_bPlaybackOnTV);
    EXPECT_FALSE(vantsdk::Decoder(1).streamOpen);
    page->SendMessage(WM_PB_STOP_ALL, 0, 0);
    wall.TVWallCloseDecodeChannels();
    wall.TVWallReleaseDecodeDevice();
    TVWallResetRoutes();
    vantsdk::Configure({});
}

// A transaction played from the POS search shows its text over its own playback only: a search that
// plays next, or a clip in the clip player, shows none.
TEST_F(PageTest, APosPlaybacksTextEndsWithThatPlayback) {
    const RecordedClip clip = RecordedClip::Make(176, 144, 50, 10, 4, false, "page-pos-clip");
    theApp.m_PosDisplay.RegionTop = 0;
    theApp.m_PosDisplay.RegionBottom = 288;
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "a search next" : "a clip next");
        page->m_PosPlayList.RemoveAll();
        POS_PLAY_NODE node{};
        node.Time = static_cast<DWORD>(T0() + 1);
        node.CameraMask = 1;
        std::strcpy(node.Text, "SALE 42\nTOTAL 1.20\n");
        ASSERT_TRUE(page->m_PosPlayList.AddNode(node));
        page->m_nPosPlayTime = static_cast<time_t>(node.Time);
        page->m_nPosPlayMask = node.CameraMask;
        page->m_posText.SetDisplay(TRUE);
        page->SendMessage(WM_PB_POS_PLAY, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !page->m_posText.Shown().empty(); }));
        if (search)
            Search(T0(), T0() + 600, {1});
        else
            ASSERT_EQ(page->PlayClipFile(clip.path.c_str()), 0u);
        Pump();
        EXPECT_EQ(page->m_posText.Shown(), "");
        EXPECT_FALSE(page->m_posText.Overlaid());
        page->SendMessage(WM_PB_STOP_ALL, 0, 0);
    }
}

// An alarm's playback (0xBE2) closes the time search or the side panel that was open and leaves no
// mode chosen: nothing opens over the alarm's pictures, nor again when the page is shown anew.
TEST_F(PageTest, AnAlarmPlaybackClosesTheTimeSearchAndTheSidePanels) {
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page->m_pModePanel);
    ASSERT_NE(modes, nullptr);
    for (UINT mode : {IDC_MODE_TIME, IDC_MODE_ALARM_LOG}) {
        SCOPED_TRACE(mode);
        modes->OnButton(mode);
        Pump();
        CWnd* open = mode == IDC_MODE_TIME ? static_cast<CWnd*>(&page->m_SearchDlg) : &modes->LogPanel();
        ASSERT_TRUE(open->IsWindowVisible());
        page->m_nLogPlayTime = T0() + 5;
        page->m_nLogPlayMaskLo = 0x3;
        page->m_nLogPlayMaskHi = 0;
        page->SendMessage(WM_PB_ALARM_PLAY, 0, 0);
        Pump();
        ULONGLONG playing = 0;
        mag.GetDeviceMask(&playing);
        EXPECT_EQ(playing, 0x3u);
        EXPECT_EQ(modes->Mode(), CPlayback_TypeCtrlWnd::ModeNone);
        EXPECT_FALSE(open->IsWindowVisible());
        page->ShowWindow(SW_HIDE);
        Pump();
        page->ShowWindow(SW_SHOW);
        Pump();
        EXPECT_FALSE(page->m_SearchDlg.IsWindowVisible());
        EXPECT_FALSE(modes->LogPanel().IsWindowVisible());
        page->SendMessage(WM_PB_STOP_ALL, 0, 0);
    }
}

// Coming back to the playback tab shows the time search again only when the operator left it open.
// Its own search or cancel, a playback that reached its end, a stop (which also leaves no mode and
// the backup, intelligent and segmented buttons off), another user's login and the frame's close
// each leave it closed; the playback goes on under nothing.
TEST_F(PageTest, TheTimeSearchComesBackWithThePageOnlyWhenLeftOpen) {
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(page->m_pModePanel);
    ASSERT_NE(modes, nullptr);
    CDlgSearchRecord& search = page->m_SearchDlg;
    auto searchAndClose = [&] { // as its OK does: the search is played, then the dialog hides
        Search(T0() - 5, T0() + 3600, {0, 1});
        search.ShowWindow(SW_HIDE);
    };
    struct Case {
        const char* what;
        std::function<void()> onPage, whileHidden;
        bool shownAgain, playing;
    };
    const Case cases[] = {
        {"left open", [] {}, [] {}, true, false},
        {"its search", searchAndClose, [] {}, false, true},
        {"its cancel", [&] { search.SendMessage(WM_COMMAND, IDCANCEL, 0); }, [] {}, false, false},
        {"the playback's end",
         [&] {
             searchAndClose();
             page->m_nPlayEnd = T0();
             ASSERT_TRUE(PumpUntil([&] { return !mag.IsPlaying(); }));
         },
         [] {}, false, false},
        {"a stop",
         [&] {
             searchAndClose();
             page->SendMessage(WM_PB_STOP_ALL, 0, 0);
             EXPECT_EQ(modes->Mode(), CPlayback_TypeCtrlWnd::ModeNone);
             for (UINT id : {IDC_MODE_BACKUP, IDC_MODE_INTELLI, IDC_MODE_DIVIDE})
                 EXPECT_FALSE(modes->Button(id).IsWindowEnabled()) << id;
         },
         [] {}, false, false},
        {"another user on the tab", [&] { page->ApplyPlaybackRights(); }, [] {}, false, false},
        {"another user on another tab", [] {}, [&] { page->ApplyPlaybackRights(); }, false, false},
        {"the frame's close", [] {}, [&] { page->SendMessage(WM_CLOSE, 0, 0); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modes->OnButton(IDC_MODE_TIME);
        Pump();
        ASSERT_TRUE(search.IsWindowVisible());
        c.onPage();
        Pump();
        page->ShowWindow(SW_HIDE);
        Pump();
        c.whileHidden();
        page->ShowWindow(SW_SHOW);
        Pump();
        EXPECT_EQ(search.IsWindowVisible() != FALSE, c.shownAgain);
        EXPECT_EQ(mag.IsPlaying(), c.playing);
        search.ShowWindow(SW_HIDE);
        page->SendMessage(WM_PB_STOP_ALL, 0, 0);
        Pump();
    }
}

// The control panel's A-B span marked at once after a search, before the page's second tick (timer
// 1001) has moved the time bar's cursor: A is where the play starts (the first recording, not the
// search's start before it, nor the middle of the day where the search's new range put the cursor),
// so that B, once the play has gone on, is taken and the save button opens the clip export for the
// span.
TEST_F(PageTest, AnABSpanMarkedAtOnceAfterASearchOpensTheExportOfThatSpan) {
    std::vector<std::string>& boxes = NoteBoxes();
    const UINT_PTR second = page->m_nTimerSecond;
    ASSERT_NE(second, 0u);
    page->KillTimer(second); // its ticks are given by hand
    Search(T0() - 600, T0() + 3600, {0, 1, 2, 3});
    ASSERT_TRUE(mag.IsPlaying());
    CWnd* panel = page->m_mainWnd.GetCtrlWnd()->Wnd();
    auto click = [&](UINT id) {
        panel->SendMessage(WM_PLAYBTN_CLICK, id, 0);
        Pump();
    };
    click(IDC_PBC_LOOP_POINT);
    // B once the play has gone on and a tick has shown it on the bar.
    ASSERT_TRUE(PumpUntil([&] { return page->m_nCurTime >= T0() + 3; })) << page->m_nCurTime - T0();
    page->SendMessage(WM_TIMER, second, 0);
    click(IDC_PBC_LOOP_POINT);
    EXPECT_TRUE(boxes.empty()) << "the end mark was refused as not after A";
    click(IDC_PBC_LOOP_SAVE);
    CDlgPlaybackBackupSet* exportDlg = ClipExportDialog();
    ASSERT_NE(exportDlg, nullptr);
    EXPECT_TRUE(exportDlg->IsWindowVisible());
    EXPECT_GE(exportDlg->m_tStart, static_cast<PbTime>(T0()));
    EXPECT_LE(exportDlg->m_tStart, static_cast<PbTime>(T0() + 1));
    EXPECT_GE(exportDlg->m_tEnd, static_cast<PbTime>(T0() + 3));
    exportDlg->ShowWindow(SW_HIDE);
}

TEST_F(PageTest, AClipFilePlaysAloneInTheFirstWindowInPlaceOfTheSearch) {
    const RecordedClip clip = RecordedClip::Make(176, 144, 50, 10, 4, false, "page-clip");
    Search(T0(), T0() + 600, {0, 1, 2, 3});
    ASSERT_TRUE(mag.HasWindow(3));
    // A name that cannot be a file leaves the search playing; a file that cannot be opened has
    // stopped it and leaves no window open.
    const struct {
        std::string path;
        bool searchKept;
    } refused[] = {{"", true}, {std::string(300, 'x'), true}, {clip.path + ".missing", false}};
    for (const auto& r : refused) {
        EXPECT_EQ(page->PlayClipFile(r.path.c_str()), UINT(IDS_PB_CLIP_NOT_PLAYED)) << r.path;
        EXPECT_EQ(mag.HasWindow(0), r.searchKept) << r.path;
        EXPECT_EQ(mag.HasWindow(3), r.searchKept) << r.path;
    }
    ASSERT_EQ(page->PlayClipFile(clip.path.c_str()), 0u);
    ASSERT_TRUE(mag.HasWindow(0));
    EXPECT_FALSE(mag.HasWindow(1));
    PbCameraInfo* info = nullptr;
    ASSERT_TRUE(mag.GetCameraInfo(0, &info));
    EXPECT_EQ(info->sourceType, PbSourceFile);
    EXPECT_EQ(std::string(info->filePath), clip.path);
    PbFreeList(info);
    int mode = -1;
    ASSERT_TRUE(page->m_mainWnd.GetSplitMode(&mode));
    EXPECT_EQ(mode, PlaybackLayoutOf(1, page->m_bWideScreen));
    // Its pictures are played, and the page's second tick (timer 1001) does not end it as past the
    // end of the search that played before.
    const LONG port = mag.Operation(0)->Mode()->Port();
    ASSERT_TRUE(PumpUntil([port] { return Reelix_GetCurrentFrameNum(port) > 20; }));
    page->m_nCurTime = T0() + 900;
    page->SendMessage(WM_TIMER, 1001, 0);
    EXPECT_TRUE(mag.HasWindow(0));
    EXPECT_TRUE(mag.IsPlaying());
    std::remove(clip.path.c_str());
}

// An exported clip is its camera's recording: the clip player needs the playback right for the
// camera its name gives (a name that gives none, the right for every camera), refuses with the reason,
// and a clip left playing ends at the login of a user without that right.
TEST_F(PageTest, AClipPlaysOnlyWithThePlaybackRightOfItsCameraAlsoAfterAnotherLogin) {
    const RecordedClip clip = RecordedClip::Make(176, 144, 50, 10, 4, false, "page-clip-rights");
    // The copies' names say their camera: a folder of this test's own, so that another run's copies
    // of the same names are never these.
    const tavo::test::TempFolder folder("page-clip-rights");
    auto copy = [&](const std::string& name) {
        const std::string path = folder / name;
        EXPECT_TRUE(CopyFile(clip.path.c_str(), path.c_str(), FALSE)) << path;
        return path;
    };
    const std::string ofCamera2 = copy("Camera 2_20260101_080000-20260101_080100.mp4");
    const std::string ofNone = copy("holiday.mp4");
    EXPECT_EQ(CPlaybackDlg::ClipCameras(ofCamera2.c_str()), 0x2u);
    EXPECT_EQ(CPlaybackDlg::ClipCameras(ofNone.c_str()), 0u);
    EXPECT_EQ(CPlaybackDlg::ClipCameras("C:\\x\\Camera 2_20260101_080000-20260101_0801.mp4"), 0u);
    const unsigned kAll = 0xFu | 1u << kMidnightSlot; // every camera in use
    auto rights = [](unsigned mask) {
        for (int slot : {0, 1, 2, 3, kMidnightSlot})
            PbHost().m_PlaybackRights[slot] = (mask >> slot & 1) ? TRUE : FALSE;
    };
    const struct {
        const char* what;
        const std::string& path;
        unsigned rightsBefore, rightsAfter;
        bool plays, playsOn;
    } cases[] = {
        {"its camera's right", ofCamera2, 0x2, 0x2, true, true},
        {"another camera's right only", ofCamera2, 0x1, 0x1, false, false},
        {"the next user lacks its camera's right", ofCamera2, 0xF, 0xD, true, false},
        {"no camera: every camera's right", ofNone, kAll, kAll, true, true},
        {"no camera: one camera's right only", ofNone, 0x4, 0x4, false, false},
        {"no camera: all but one camera's right", ofNone, 0xF, 0xF, false, false},
        {"no camera: no right at all", ofNone, 0x0, 0x0, false, false},
        {"no camera: the next user lacks a camera's right", ofNone, kAll, 0x1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rights(c.rightsBefore);
        const UINT result = page->PlayClipFile(c.path.c_str());
        EXPECT_EQ(result, c.plays ? 0u : UINT(TextNoPlaybackRight));
        EXPECT_EQ(mag.HasWindow(0), c.plays);
        rights(c.rightsAfter);
        page->ApplyPlaybackRights();
        EXPECT_EQ(mag.HasWindow(0), c.playsOn);
        EXPECT_EQ(page->m_nPlayState.load() == 1, c.playsOn);
        page->SendMessage(WM_PB_STOP_ALL, 0, 0);
        Pump(); // the window titles posted
    }
}

// The alarm-log and POS rows chosen when nothing of theirs may be played back (the results a last
// user left, or another user's login since): the page stays stopped and says why, instead of
// "playing" over a black window; another login empties the POS page of transactions.
TEST_F(PageTest, ALogOrPosPlaybackThatStartsNothingSaysWhyAndStaysStopped) {
    std::vector<std::string>& boxes = NoteBoxes();
    POS_PLAY_NODE node{};
    node.Time = static_cast<DWORD>(T0() + 1);
    node.CameraMask = 0x3;
    std::strcpy(node.Text, "SALE 42\n");
    const struct {
        const char* what;
        UINT message;
    } plays[] = {{"alarm log", WM_LOG_PLAY}, {"alarm", WM_PB_ALARM_PLAY}, {"POS", WM_PB_POS_PLAY}};
    for (const auto& p : plays) {
        SCOPED_TRACE(p.what);
        for (const bool right : {true, false}) {
            SCOPED_TRACE(right ? "with the right" : "without");
            boxes.clear();
            PbHost().m_PlaybackRights[0] = PbHost().m_PlaybackRights[1] = right ? TRUE : FALSE;
            page->m_PosPlayList.RemoveAll();
            ASSERT_TRUE(page->m_PosPlayList.AddNode(node));
            page->m_nPosPlayTime = static_cast<time_t>(node.Time);
            page->m_nPosPlayMask = node.CameraMask;
            page->m_nLogPlayTime = T0() + 5;
            page->m_nLogPlayMaskLo = 0x3;
            page->m_nLogPlayMaskHi = 0;
            page->SendMessage(p.message, 0, 0);
            Pump();
            EXPECT_EQ(mag.HasWindow(0), right);
            EXPECT_EQ(page->m_nPlayState.load(), right ? 1 : 0);
            EXPECT_EQ(boxes, right ? std::vector<std::string>{}
                                   : std::vector<std::string>{std::string(PbLoadStr(TextNoPlaybackRight))});
            page->SendMessage(WM_PB_STOP_ALL, 0, 0);
        }
    }
    PbHost().m_PlaybackRights[0] = PbHost().m_PlaybackRights[1] = TRUE;
    ASSERT_EQ(page->m_PosPlayList.Count(), 1);
    page->ApplyPlaybackRights();
    EXPECT_EQ(page->m_PosPlayList.Count(), 0) << "the last user's transactions";
}

// A record store whose data cannot be read (its disk failed under the playback): every camera lists a
// minute from T0, and each data read fails.
class UnreadableStore : public IStoreManager {
public:
    int Initialize(const void*) override { return 1; }
    int Release() override { return 1; }
    int OpenWriteSession(WORD, const BYTE*, DWORD) override { return 0; }
    int WriteMediaData(WORD, const BYTE*, DWORD, int, BYTE) override { return 0; }
    int WriteMetaData(WORD, const BYTE*, DWORD, DWORD, DWORD) override { return 0; }
    int FlushData(WORD) override { return 0; }
    int CloseWriteSession(WORD) override { return 0; }
    DWORD OpenReadSession(WORD camera, BYTE, LONGLONG, LONGLONG) override { return camera + 1u; }
    int GetSegmentList(DWORD, StoreSegment** list, LONGLONG* first, LONGLONG* last) override {
        *list = &segment;
        *first = segment.start;
        *last = segment.end;
        return 1;
    }
    int ReadVideoData(DWORD, DWORD, int kind, DWORD, BYTE* buffer, DWORD size) override {
        if (kind != 0)
            return StoreReadFailed;
        std::memset(buffer, 0, size);
        return static_cast<int>(std::min<DWORD>(size, 40));
    }
    int SeekVideoByTime(DWORD, LONGLONG, StoreSegment** entry, DWORD* position) override {
        *entry = &segment;
        *position = 0;
        return 1;
    }
    int CloseReadSession(DWORD) override { return 1; }
    StoreSegment segment{1, 1, 1u << 20, 0, T0(), T0() + 60, nullptr};
};

// A disk that cannot be read under the playback: the windows whose recordings cannot be read end, and
// with none left the page stops and says why, instead of "playing" black windows.
TEST_F(PageTest, WindowsWhoseDiskCannotBeReadEndAndThePageSaysWhy) {
    std::vector<std::string>& boxes = NoteBoxes();
    static UnreadableStore s_store;
    CDiskClass disk;
    disk.SetLibrary({[](IStoreManager** m) {
                         *m = &s_store;
                         return 1;
                     },
                     [](IStoreManager** m) {
                         *m = nullptr;
                         return 1;
                     }});
    const BYTE params[64] = {1};
    ASSERT_EQ(disk.Init(params), 1);
    // The two windows' readers fail each in their own time: the page's second tick is given by hand
    // once both have failed, so that one tick ends both and the page says why once.
    const UINT_PTR second = page->m_nTimerSecond;
    ASSERT_NE(second, 0u);
    page->KillTimer(second);
    {
        CStreamMag reader(&disk);
        mag.SetReader(&reader);
        page->m_pReader = &reader;
        Search(T0(), T0() + 600, {0, 1});
        ASSERT_TRUE(mag.HasWindow(1));
        EXPECT_TRUE(PumpUntil([&] { return mag.UnreadableWindows() == 0x3; })) << mag.UnreadableWindows();
        page->SendMessage(WM_TIMER, second, 0);
        Pump();
        EXPECT_EQ(page->m_nPlayState.load(), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{std::string(PbLoadStr(IDS_PB_DISK_UNREADABLE))});
        EXPECT_FALSE(mag.HasWindow(0));
        EXPECT_FALSE(mag.HasWindow(1));
        EXPECT_FALSE(mag.IsPlaying());
        EXPECT_EQ(page->TimeBar()->GetRowCount(), 0);
        page->SendMessage(WM_PB_STOP_ALL, 0, 0);
        mag.SetReader(FourCameras().reader.get());
        page->m_pReader = FourCameras().reader.get();
    }
    disk.Release();
}

// A seek while paused: every window shows its picture at the new time instead of going blank, and
// stays there, paused, until play goes on from it.
TEST_F(PageTest, ASeekWhilePausedShowsThePicturesAtTheNewTime) {
    Search(T0(), T0() + 600, {0, 1});
    ASSERT_TRUE(PumpUntil([&] { return Common() >= T0() + 2; })) << Common() - T0();
    Command(PBCMD_PAUSE);
    ASSERT_TRUE(mag.IsPaused());
    const time_t target = T0() + 30;
    page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, 0, static_cast<LPARAM>(target));
    auto shown = [&](int w) {
        CPlaybackOper* mode = mag.Operation(w) ? mag.Operation(w)->Mode() : nullptr;
        return mode && mode->StreamOpen() ? playback::UnpackPlayerTime(Reelix_GetSpecialData(mode->Port()))
                                          : time_t(0);
    };
    for (int w = 0; w < 2; ++w)
        EXPECT_TRUE(PumpUntil([&] { return shown(w) >= target - 2 && shown(w) <= target + 1; }))
            << w << ": " << shown(w) - target;
    EXPECT_TRUE(mag.IsPaused());
    EXPECT_EQ(page->m_nPlayState.load(), 1);
    const DWORD frame = Reelix_GetCurrentFrameNum(mag.Operation(0)->Mode()->Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Pump();
    EXPECT_EQ(Reelix_GetCurrentFrameNum(mag.Operation(0)->Mode()->Port()), frame) << "it stays paused";
    Command(PBCMD_PLAY);
    EXPECT_FALSE(mag.IsPaused());
    ASSERT_TRUE(PumpUntil([&] { return Common() >= target + 2; })) << Common() - target;
}

TEST_F(PageTest, ALocalClipNamingADeviceDoesNotTakeTheCamerasPlace) {
    // A clip listed ahead of the camera names the same device slot.
    CPlaybackDataMag shadowed;
    PbCameraInfo clip;
    clip.id = 1;
    clip.device = 1;
    clip.channel = 0;
    clip.sourceType = PbSourceFile;
    std::snprintf(clip.filePath, sizeof clip.filePath, "C:\\clips\\x.mp4");
    shadowed.PbDataMag_AddCamera(&clip);
    PbCameraInfo camera;
    ASSERT_TRUE(FourCameras().sources.GetCamera(2, &camera)); // device 1
    camera.id = 2;
    camera.next = nullptr;
    shadowed.PbDataMag_AddCamera(&camera);
    sources->Clear();
    PbCameraInfo* all = nullptr;
    shadowed.PbDataMag_GetAllCamera(&all);
    sources->PbDataMag_AddCamera(all);
    PbFreeList(all);

    Search(T0(), T0() + 600, {1});
    ASSERT_TRUE(mag.HasWindow(0));
    PbCameraInfo* info = nullptr;
    ASSERT_TRUE(mag.GetCameraInfo(0, &info));
    EXPECT_EQ(info->sourceType, PbSourceCamera);
    EXPECT_EQ(info->id, 2);
    PbFreeList(info);
}

TEST_F(PageTest, ThePlayPositionCrossesMidnightAndTheRowFollowsTheNewDay) {
    Search(NextMidnight() - 3600, NextMidnight() + 3600, {kMidnightSlot});
    ASSERT_TRUE(mag.HasWindow(0));
    int mode = -1;
    ASSERT_TRUE(page->m_mainWnd.GetSplitMode(&mode));
    EXPECT_EQ(mode, 0);
    // The time bar spans both days.
    EXPECT_EQ(page->m_nDayStart, playback::Midnight(playback::DateOf(NextMidnight() - 1)));
    EXPECT_EQ(page->m_nDayEnd, playback::NextDayStart(NextMidnight()) - 1);
    page->m_playBar.SendMessage(WM_PLAYBAR_SEEK, 0, static_cast<LPARAM>(NextMidnight() - 6));
    Command(PBCMD_PLAY);
    page->SendMessage(WM_PB_SPEED, 0, 2);
    ASSERT_TRUE(PumpUntil([&] { return Common() >= NextMidnight() + 3; })) << Common() - NextMidnight();
    // The row holds the recordings of both sides of midnight.
    CPlayBarTimeCtrl_ForOrbis* bar = page->TimeBar();
    ASSERT_TRUE(PumpUntil([&] {
        PlayBarEntry e;
        if (!bar->PlayBar_GetElementbyIndex(0, &e))
            return false;
        bool after = false;
        for (PlayBarSection* s = e.m_pSections; s; s = s->m_pNext)
            after = after || s->m_tEnd > static_cast<PbTime>(NextMidnight());
        FreePlayBarSections(e.m_pSections);
        return after;
    }));
}

// The page hands the intelligent search's messages to its windows: a hit becomes a row of the
// settings panel (the page frees the record), and a record search gives the result window its range.
TEST_F(PageTest, IntelligentSearchMessagesReachItsWindows) {
    SmartWindowsHost& h = SmartHost();
    auto set = std::make_unique<CDLgIntelliSet>();
    auto result = std::make_unique<CIntelliShowRecordWnd>();
    ASSERT_TRUE(set->Create(page.get()));
    ASSERT_TRUE(result->Create(CRect(0, 600, 700, 700), page.get(), 0x5000));
    h.m_pSet = set.get();
    h.m_pResult = result.get();
    auto* hit = new SMARTSNAP{};
    std::snprintf(hit->path, sizeof hit->path, "%s", "hit.jpg");
    hit->time = static_cast<int32_t>(T0() + 60);
    page->SendMessage(WM_INTELLI_HIT, reinterpret_cast<WPARAM>(hit), 0);
    EXPECT_EQ(set->ResultCount(), 1);
    Search(T0() - 5, T0() + 3600, {0, 1});
    EXPECT_EQ(result->RangeStart(), T0() - 5);
    EXPECT_EQ(result->RangeEnd(), T0() + 3600);
    page->SendMessage(WM_PB_STOP_ALL, 0, 0);
    h = SmartWindowsHost();
    result->DestroyWindow();
    set->DestroyWindow();
}

} // namespace
