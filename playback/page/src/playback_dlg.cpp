/*
 * Runs the playback page. Searches, log entries, alarms, POS transactions, segments and clips stop
 * what plays, open their recordings in the windows through the playback manager, then set the
 * layout and the control panel. Panels and players reach the page by messages and by callbacks
 * that look it up in two atomic globals, set in OnCreate and cleared in OnDestroy. A worker thread
 * samples the play time every 200 ms into m_nCurTime; the one-second timer shows it and stops at
 * m_nPlayEnd. The page lock guards starting and ending windows, and the thread must be joined
 * before the child windows go.
 */
#include "playback/page/playback_dlg.h"

#include "playback/alarmlog/log_play.h"

#include "core/path_helpers.h"
#include "playback/backup/backup_dialog.h"
#include "playback/backup/backup_host.h"
#include "playback/backup/clip_export.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/stream_mag.h"
#include "engine/sys_core.h"
#include "playback/core/play_time.h"
#include "sdk/reelctl/reelctl.h"
#include "playback/smart/segments.h"
#include "playback/smart/smart_windows.h"
#include "pos/pos_overlay.h"
#include "tvwall/tv_output.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The ids must differ, because SetTimer with an id already running on the same window replaces
// that timer. The first two run as long as the page's window; the POS pair runs only while a
// transaction's text is followed or paged.
constexpr UINT_PTR kTimerSecond = 1001;
constexpr UINT_PTR kTimerAlarmText = 1002;
constexpr UINT_PTR kTimerPosText = 1003;
constexpr UINT_PTR kTimerPosScroll = 1004;

// The page that the operations' event callback posts to.
std::atomic<HWND> g_hPlaybackPage{nullptr};
// The page whose play windows the display extras reach (set while its window exists).
std::atomic<CPlaybackDlg*> g_pPlaybackPage{nullptr};

void Trace(LPCSTR text) {
    OutputDebugStringA(text);
}

// A camera name as part of a file name: characters that would leave the folder or that a file name
// cannot hold become '_'.
std::string FileNamePart(const CString& name) {
    // A camera called "Gate 1/2" gives "Gate 1_2". The cast to unsigned keeps bytes above 0x7F, as
    // in multi-byte names, from counting as negative and so as control characters.
    std::string out(static_cast<LPCSTR>(name));
    for (char& c : out)
        if (std::strchr("\\/:*?\"<>|", c) || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // An empty name would leave the file without its camera part, and the two dot names stand for
    // folders.
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

// The mode panel until the program gives its own: the page's background and the search command,
// whose click goes on to the page.
class CPlainModePanel : public CWnd {
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (CWnd* page = GetParent())
            return static_cast<BOOL>(page->SendMessage(WM_COMMAND, wParam, lParam) == 0);
        return FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The DC to paint comes in wParam. Returning TRUE tells Windows that the background is
        // done, so no default erase follows.
        if (message == WM_ERASEBKGND) {
            CRect r;
            GetClientRect(&r);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&r, RGB(74, 77, 80));
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// One shared set of hooks, built at the first call, so that the program can fill it before a page
// exists. The page tests its hooks for null before it calls them.
PbPageHost& PageHost() {
    static PbPageHost host;
    return host;
}

// Chooses the smallest layout that holds the windows: 5 windows give plain mode 2, and 38 on a
// wide screen; 10 or more give 4 or 41; 1 or none gives 0 for both. The return value is for the
// view, while plainMode, which may be null, is for the panel's split buttons.
int PlaybackLayoutOf(int windows, BOOL wide, int* plainMode) {
    int plain = 0, mode = 0;
    if (windows > 9) {
        plain = 4;
        mode = wide ? 41 : 4;
    } else if (windows > 4) {
        plain = 2;
        mode = wide ? 38 : 2;
    } else if (windows > 1) {
        plain = 1;
        mode = wide ? 36 : 1;
    }
    if (plainMode)
        *plainMode = plain;
    return mode;
}

// Widens a span to whole days for the time bar: 10:00 on one day to 09:00 on the next becomes
// 00:00:00 of the first day to 23:59:59 of the second.
void PlaybackDayRange(time_t start, time_t end, time_t* dayStart, time_t* dayEnd) {
    *dayStart = playback::Midnight(playback::DateOf(start));
    *dayEnd = playback::NextDayStart(end) - 1;
}

// ---- the page ----

BEGIN_MESSAGE_MAP(CPlaybackDlg, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_TIMER()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_PLAYBACK_SEARCH_BUTTON, OnSearchButton)
ON_MESSAGE(WM_PB_FULLSCREEN, OnFullScreenMsg)
ON_MESSAGE(WM_PB_COMMAND, OnCommandButton)
ON_MESSAGE(WM_PB_SPEED, OnSpeed)
ON_MESSAGE(WM_PB_VOLUME, OnVolume)
ON_MESSAGE(WM_PB_CAPTURE, OnCaptureMsg)
ON_MESSAGE(WM_PB_ZOOM, OnZoom)
ON_MESSAGE(WM_PB_ZOOM_REGION, OnZoomRegion)
ON_MESSAGE(WM_PB_VIDEO_PARAMS, OnVideoParams)
ON_MESSAGE(WM_PB_STEP, OnStep)
ON_MESSAGE(WM_PB_REPEAT_POINTS, OnRepeatPoints)
ON_MESSAGE(WM_PB_REPEAT_ON, OnRepeatOn)
ON_MESSAGE(WM_PB_REPEAT_OFF, OnRepeatOff)
ON_MESSAGE(WM_PB_ROW_REFRESH, OnRowRefresh)
ON_MESSAGE(WM_PB_OPER_EVENT, OnOperEvent)
ON_MESSAGE(WM_PB_STREAM_OPENED, OnStreamOpened)
ON_MESSAGE(WM_PB_SEARCH, OnSearch)
ON_MESSAGE(WM_PB_LOG_PLAY, OnLogPlay)
ON_MESSAGE(WM_PB_ALARM_PLAY, OnAlarmPlay)
ON_MESSAGE(WM_PB_POS_PLAY, OnPosPlay)
ON_MESSAGE(WM_PB_ALARM_LOG, OnAlarmLog)
ON_MESSAGE(WM_PB_STOP_ALL, OnStopAllMsg)
ON_MESSAGE(WM_PB_DEVICE_DELETED, OnDeviceDeleted)
ON_MESSAGE(WM_PB_CLOSE_WND, OnCloseWnd)
ON_MESSAGE(WM_PLAYWND_TVWALL, OnTvWall)
ON_MESSAGE(WM_PB_SELECT_WND, OnSelectWnd)
ON_MESSAGE(WM_PB_SELECT_INDEX, OnSelectIndex)
ON_MESSAGE(WM_PB_PAUSE_FACE, OnPauseFace)
ON_MESSAGE(WM_INTELLI_HIT, OnIntelliHit)
ON_MESSAGE(WM_INTELLI_REPLAY, OnIntelliReplay)
ON_MESSAGE(WM_INTELLI_CLOSE, OnIntelliClose)
ON_MESSAGE(WM_INTELLI_BAR_STOP, OnIntelliStop)
ON_MESSAGE(WM_INTELLI_DEL_REGION, OnIntelliDeleteRegion)
ON_MESSAGE(WM_RECLIST_SPAN_START, OnIntelliSpanStart)
ON_MESSAGE(WM_RECLIST_SPAN_END, OnIntelliSpanEnd)
ON_MESSAGE(WM_PB_INTELLI_MODE, OnIntelliMode)
ON_MESSAGE(WM_DIVIDE_PLAY, OnDividePlay)
END_MESSAGE_MAP()

CPlaybackDlg::CPlaybackDlg(CPlaybackMag* mag, CPlaybackDataMag* sources)
    : CDialog(IDD_PLAYBACK_PAGE, nullptr), m_nCurTime(time(nullptr)), m_nDayStart(playback::kMinPlayTime),
      m_nDayEnd(playback::kMinPlayTime), m_nLoopStart(playback::kMinPlayTime),
      m_nLoopEnd(playback::kMinPlayTime), m_nLogPlayTime(playback::kMinPlayTime),
      m_nPlayEnd(playback::kMinPlayTime), m_pMag(mag ? mag : &PlaybackMag()),
      m_pSources(sources ? sources : &PlaybackDataMag()) {
    // Sources handed in by the caller are taken as complete: OnInitDialog does not refresh them
    // and OnDevicesChanged leaves the host's camera tables alone.
    m_bSourcesGiven = sources != nullptr;
    // One entry per window in window order. The message handlers index this list directly with the
    // window number, so its length must stay kPlaybackWindows.
    for (int w = 0; w < kPlaybackWindows; ++w)
        m_extras.push_back(std::make_unique<CPlaybackDisplayExtras>(w));
    // A manual-reset event, not signalled: it stays set until the time thread resets it on its way
    // out.
    m_hTimeEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

// The thread waits on the event, so it is joined before the handle is closed. After a normal
// OnDestroy there is no thread left and the call returns at once.
CPlaybackDlg::~CPlaybackDlg() {
    StopTimeThread();
    if (m_hTimeEvent)
        CloseHandle(m_hTimeEvent);
    delete m_pModePanel;
}

// Publishes the page, fills the host tables, builds the children and starts the manager last. The
// hooks for the mode panel are set before that panel is created, so it may use them from its own
// creation on. The manager gets its page, its TV feed and its sources before Start.
int CPlaybackDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    g_hPlaybackPage = m_hWnd;
    g_pPlaybackPage = this;
    PlaybackWidgetHost& host = PbHost();
    host.m_hPageWnd = m_hWnd;
    host.m_pManager = this;
    host.m_pPageState = this;
    host.m_pfnPlayWnd = &CPlaybackDlg::PlayWndOf;
    // The control panel's clip command: the export dialog for the A-B span, offering the cameras of
    // the playing windows.
    host.m_pfnOpenClipExport = [](CWnd* owner, PbTime start, PbTime end, int recordTypes) {
        // One bit per camera slot. It stays 0 when the page is gone, and the dialog is then opened
        // with no cameras to offer.
        ULONGLONG mask = 0;
        int current = -1; // the current window's camera comes ticked
        if (CPlaybackDlg* page = g_pPlaybackPage) {
            page->Mag().GetDeviceMask(&mask);
            PbCameraInfo* info = nullptr;
            if (page->Mag().GetCameraInfo(page->Mag().CurrentWindow(), &info) && info &&
                info->sourceType == PbSourceCamera)
                current = info->device;
            // Outside the condition, so that the record is freed also when the current window
            // plays a clip and not a camera.
            PbFreeList(info);
        }
        ShowClipExport(owner, mask, start, end, static_cast<BYTE>(recordTypes), current);
    };
    host.m_pfnRefreshWndCaption = [](int rowId, int device) {
        if (CPlaybackDlg* page = g_pPlaybackPage)
            page->RefreshWndCaption(rowId, device);
    };
    // Set before the window is created: a split command handled there tells the manager about the
    // new layout.
    m_mainWnd.m_pMag = m_pMag;
    // Created at a working size: the page lays them out as soon as it is sized itself, and a time bar
    // narrower than its name column has no time area to map.
    m_mainWnd.Create(CRect(230, 0, 1030, 600), this, IDC_PLAYBACK_MAIN);
    // The time search dialog lies over the play windows as their sibling: their drawing leaves it
    // alone.
    if (m_mainWnd.m_hWnd)
        m_mainWnd.ModifyStyle(0, WS_CLIPSIBLINGS);
    m_playBar.Create(CRect(230, 600, 1030, 600 + kPlaybackTimeBarHeight), this, IDC_PLAYBACK_TIMEBAR);
    m_SearchDlg.Create(this);
    host.m_hTimeBarWnd = m_playBar.GetPlayBarTimeCtrl()->m_hWnd;
    const CRect panelRect(0, 0, kPlaybackModePanelWidth, 500);
    // The mode panel reaches the page's record search and its alarm-log playback through these.
    LogPlayHost& log = LogHost();
    // Only stores the request; OnLogPlay starts it. The mask is kept as two 32-bit halves, so
    // camera 33 (mask 0x200000000) is stored as low 0 and high 2.
    log.setLogPlay = [](time_t t, ULONGLONG mask) {
        if (CPlaybackDlg* page = g_pPlaybackPage) {
            page->m_nLogPlayTime = t;
            page->m_nLogPlayMaskLo = static_cast<ULONG>(mask & 0xFFFFFFFFu);
            page->m_nLogPlayMaskHi = static_cast<ULONG>(mask >> 32);
        }
    };
    log.showTimeSearch = [] {
        if (CPlaybackDlg* page = g_pPlaybackPage)
            page->ShowTimeSearch();
    };
    log.hideTimeSearch = [] {
        if (CPlaybackDlg* page = g_pPlaybackPage; page && page->m_SearchDlg.m_hWnd)
            page->m_SearchDlg.ShowWindow(SW_HIDE);
    };
    log.searchValid = [] {
        CPlaybackDlg* page = g_pPlaybackPage;
        return page && page->m_SearchDlg.m_bSearchValid ? TRUE : FALSE;
    };
    log.backupRight = [] { return PageHost().backupRight; };
    // The mode panel's intelligent settings and segmented panels, children of the page.
    log.createIntelliPanel = [](CWnd* parent) -> CWnd* {
        auto* set = new CDLgIntelliSet;
        if (!set->Create(parent)) {
            delete set;
            return nullptr;
        }
        // The smart host and the page both keep plain pointers to this panel. OnDestroy only
        // clears them and does not delete the panel.
        SmartHost().m_pSet = set;
        if (CPlaybackDlg* page = g_pPlaybackPage)
            page->m_pIntelliSet = set;
        return set;
    };
    log.createDividePanel = [](CWnd* parent) -> CWnd* {
        auto* divide = new CDlgDivedePlay;
        if (!divide->Create(parent)) {
            delete divide;
            return nullptr;
        }
        if (CPlaybackDlg* page = g_pPlaybackPage)
            page->m_pDivide = divide;
        return divide;
    };
    log.clipFolder = [] { return BackupHost().m_strClipFolder; };
    log.playClip = [](LPCSTR path) {
        CPlaybackDlg* page = g_pPlaybackPage;
        // A result of 0 means that the clip plays; any other value is the id of the text that says
        // why it does not.
        return page ? page->PlayClipFile(path) : static_cast<UINT>(IDS_PB_CLIP_NOT_PLAYED);
    };
    log.openBackup = [] {
        if (CPlaybackDlg* page = g_pPlaybackPage)
            ShowRecordBackup(page->GetParent() ? page->GetParent() : page);
    };
    SetupSmartHost();
    m_intelliRecord.Create(CRect(10, 10, 10, 10), this, IDC_PLAYBACK_INTELLI_RECORD);
    if (m_intelliRecord.m_hWnd)
        m_intelliRecord.ShowWindow(SW_HIDE);
    // The program's factory replaces the built-in panel completely: when it returns null, the
    // plain panel below is used and not the built-in one. The rest of the page finds the built-in
    // type by dynamic_cast, so with another panel its mode and search-button calls are simply
    // skipped.
    m_pModePanel = PageHost().createModePanel
                       ? PageHost().createModePanel(this, panelRect, IDC_PLAYBACK_MODE_PANEL)
                       : CreatePlaybackModePanel(this, panelRect, IDC_PLAYBACK_MODE_PANEL);
    if (!m_pModePanel) {
        // A plain panel with the search command until the program gives its own.
        auto* panel = new CPlainModePanel;
        panel->Create(nullptr, "PlaybackTypeCtrlWnd", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, panelRect,
                      this, IDC_PLAYBACK_MODE_PANEL);
        auto* button = new CButton;
        button->Create(PbLoadStr(IDS_PB_TIME_SEARCH), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                       CRect(10, 10, kPlaybackModePanelWidth - 10, 40), panel, IDC_PLAYBACK_SEARCH_BUTTON);
        // The panel object is deleted in the page's destructor and the button by its smart
        // pointer; OnDestroy destroys only their windows.
        m_pModePanel = panel;
        m_pSearchButton.reset(button);
    }
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd()) {
        host.m_hControlPanelWnd = panel->Wnd()->m_hWnd;
        m_bPanelShown = true;
    }
    m_back.CreateSolidBrush(RGB(74, 77, 80));
    m_pMag->SetPage(this);
    m_pMag->SetTvFeed(&TVWallFeedPlayback);
    m_pMag->SetSources(m_pSources);
    // The manager may be a shared one that runs already, so it is started only when it is not.
    if (!m_pMag->IsStarted())
        m_pMag->Start();
    return 0;
}

// Runs when OnCreate has built the children. It loads cameras and rights before anything can play,
// then starts the time thread and the two standing timers. The timer members guard against
// starting one twice.
BOOL CPlaybackDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_bSourcesGiven)
        m_pSources->PbDataMag_Refresh();
    m_bWideScreen = FALSE;
    OnDevicesChanged();
    StartTimeThread();
    if (!m_nTimerSecond)
        m_nTimerSecond = SetTimer(kTimerSecond, 1000, nullptr);
    if (!m_bTimer125)
        m_bTimer125 = SetTimer(kTimerAlarmText, 125, nullptr) != 0;
    // The first test uses the primary screen. OnMove repeats it for the monitor the page is really
    // on, if the program gives a monitor number.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    TestWideScreen(&screen);
    SetBackupButtonState(PageHost().backupRight);
    RecalcLayout();
    return TRUE;
}

// The order matters. The time thread is joined first because it calls the manager; then the timers
// stop and the windows end under the lock; only then is the manager stopped and cut off from the
// page. The child windows are destroyed after that, when no play uses their surfaces.
void CPlaybackDlg::OnDestroy() {
    StopTimeThread();
    if (m_nTimerSecond) {
        KillTimer(m_nTimerSecond);
        m_nTimerSecond = 0;
    }
    if (m_bTimer125) {
        KillTimer(kTimerAlarmText);
        m_bTimer125 = FALSE;
    }
    KillTimer(kTimerPosText);
    KillTimer(kTimerPosScroll);
    {
        std::lock_guard<std::recursive_mutex> guard(m_pageLock);
        StopWindows();
    }
    m_pMag->Stop();
    m_pMag->SetPage(nullptr);
    m_pMag->SetTvFeed(nullptr);
    CPlaybackDlg* me = this;
    // Cleared only if it still names this page, so that a page created in the meantime keeps its
    // entry. The window handle below is treated the same way.
    g_pPlaybackPage.compare_exchange_strong(me, nullptr); // no player calls back into the cells now
    CloseClipExport();                                    // a child of the control panel
    SmartWindowsHost& smart = SmartHost();
    // The smart host may have been taken over by another page; only one that still points at this
    // page's play window is stopped and reset.
    if (smart.m_pPlay == &m_mainWnd.m_intelliPlay) {
        smart.m_pPlay->StopPlay();
        smart = SmartWindowsHost{};
    }
    m_pIntelliSet = nullptr;
    m_pDivide = nullptr;
    if (m_intelliRecord.m_hWnd)
        m_intelliRecord.DestroyWindow();
    if (m_mainWnd.m_hWnd)
        m_mainWnd.DestroyWindow();
    if (m_playBar.m_hWnd)
        m_playBar.DestroyWindow();
    if (m_SearchDlg.m_hWnd)
        m_SearchDlg.DestroyWindow();
    if (m_pSearchButton && m_pSearchButton->m_hWnd)
        m_pSearchButton->DestroyWindow();
    if (m_pModePanel && m_pModePanel->m_hWnd)
        m_pModePanel->DestroyWindow();
    m_back.DeleteObject();
    // The same rule for the widget host: its entries are removed only while they belong to this
    // window.
    if (PbHost().m_hPageWnd == m_hWnd) {
        PbHost().m_hPageWnd = nullptr;
        PbHost().m_hControlPanelWnd = nullptr;
        PbHost().m_pManager = nullptr;
        PbHost().m_pPageState = nullptr;
        PbHost().m_pfnPlayWnd = nullptr;
        PbHost().m_pfnRefreshWndCaption = nullptr;
        PbHost().m_pfnOpenClipExport = nullptr;
        PbHost().m_hTimeBarWnd = nullptr;
    }
    HWND self = m_hWnd;
    g_hPlaybackPage.compare_exchange_strong(self, nullptr);

    CDialog::OnDestroy();
}

void CPlaybackDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RecalcLayout();
}

// Gives the mode panel the left edge at its own width, the time bar the bottom and the play
// windows the rest. With a panel of 200 in a page of 1000, the main window and the time bar are
// each 800 wide. Sizes are held at 0 or more for a page smaller than its parts.
void CPlaybackDlg::RecalcLayout() {
    if (!m_hWnd || !m_mainWnd.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    // In full screen only the main window is sized. The other parts are hidden and keep their old
    // places until the layout runs again on leaving it.
    if (m_bFullScreen) {
        m_mainWnd.MoveWindow(0, 0, W, H);
        return;
    }
    int w = 0;
    if (m_pModePanel && m_pModePanel->m_hWnd) {
        CRect panel;
        m_pModePanel->GetWindowRect(&panel);
        w = panel.Width();
        m_pModePanel->MoveWindow(0, 0, w, H);
    }
    const int barTop = H > kPlaybackTimeBarHeight ? H - kPlaybackTimeBarHeight : 0;
    m_mainWnd.MoveWindow(w, 0, W > w ? W - w : 0, barTop);
    if (m_playBar.m_hWnd)
        m_playBar.MoveWindow(w, barTop, W > w ? W - w : 0, H - barTop);
    // Has the same place as the time bar; the intelligent mode shows one and hides the other.
    if (m_intelliRecord.m_hWnd)
        m_intelliRecord.MoveWindow(w, barTop, W > w ? W - w : 0, H - barTop);
    if (m_bIntelliMode && m_pIntelliSet && m_pIntelliSet->m_hWnd && m_pModePanel && m_pModePanel->m_hWnd) {
        CRect panel;
        m_pModePanel->GetWindowRect(&panel);
        // GetWindowRect answers in screen coordinates, while a child is moved in the client
        // coordinates of its parent.
        ScreenToClient(&panel);
        m_pIntelliSet->MoveWindow(&panel);
    }
}

void CPlaybackDlg::SetFullScreen(BYTE state) {
    // Set before RecalcLayout, which chooses between the two layouts by this flag.
    m_bFullScreen = state;
    const int show = state ? SW_HIDE : SW_SHOW;
    if (m_pModePanel && m_pModePanel->m_hWnd)
        m_pModePanel->ShowWindow(show);
    if (m_pSearchButton && m_pSearchButton->m_hWnd)
        m_pSearchButton->ShowWindow(show);
    if (m_playBar.m_hWnd)
        m_playBar.ShowWindow(show);
    m_mainWnd.SetFullScreenButton(state);
    RecalcLayout();
}

LRESULT CPlaybackDlg::OnFullScreenMsg(WPARAM, LPARAM) {
    SetFullScreen(m_bFullScreen ? 0 : 1);
    return 0;
}

// Compares height to width: 1920 by 1080 gives 0.5625 and is wide, 1280 by 1024 gives 0.8 and is
// not, and 1024 by 768 gives exactly 0.75 and is not either. The result picks between the plain
// and the wide layouts here and in the main window.
void CPlaybackDlg::TestWideScreen(const RECT* monitor) {
    const int width = monitor->right - monitor->left;
    const int height = monitor->bottom - monitor->top;
    // A 4:3 or taller screen is not wide; a zero width is no screen at all.
    m_bWideScreen = width > 0 && static_cast<double>(height) / width < 0.75;
    m_mainWnd.SetWideScreen(m_bWideScreen);
}

// Windows sends no WM_MOVE to children that merely travel with their parent, so the page posts it
// on. The video surfaces need it to notice a change of monitor. The message carries zeros and no
// real position.
void CPlaybackDlg::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    if (!m_mainWnd.m_hWnd)
        return;
    for (int i = 0; i < kPlaybackWindows; ++i)
        if (CPlayWnd* wnd = m_mainWnd.GetPlayWnd(i))
            if (CPlayWnd_Real* real = wnd->GetVideoWnd(); real && real->m_hWnd)
                real->PostMessage(WM_MOVE, 0, 0);
    if (m_pModePanel && m_pModePanel->m_hWnd)
        m_pModePanel->PostMessage(WM_MOVE, 0, 0);
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->Wnd()->PostMessage(WM_MOVE, 0, 0);
    if (CPlaybackView* view = m_mainWnd.View(); view && view->m_hWnd)
        view->PostMessage(WM_MOVE, 0, 0);
    if (PageHost().monitorNo) {
        const LONG number = PageHost().monitorNo(m_hWnd);
        // A negative number is ignored, and the wide-screen test runs again only when the page has
        // come to another monitor.
        if (number >= 0 && number != m_nMonitor) {
            m_nMonitor = number;
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info))
                TestWideScreen(&info.rcMonitor);
        }
    }
}

void CPlaybackDlg::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // The mode panel shows the time search again with the page; that is only for a search the
    // operator left open. One closed by its own search or cancel, or by a stop, stays closed: it does
    // not open over the playback when the operator comes back to the tab.
    if (!show && m_SearchDlg.m_hWnd && !(m_SearchDlg.GetStyle() & WS_VISIBLE))
        if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel);
            modes && modes->Mode() == CPlayback_TypeCtrlWnd::ModeTime)
            modes->ClearMode();
    // Children get no WM_SHOWWINDOW of their own when only their parent is shown or hidden, so it
    // is passed on. The mode was cleared above first, so the panel handles this message with the
    // new mode.
    if (m_pModePanel && m_pModePanel->m_hWnd)
        m_pModePanel->PostMessage(WM_SHOWWINDOW, show, status);
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->Wnd()->PostMessage(WM_SHOWWINDOW, show, status);
    if (CPlaybackView* view = m_mainWnd.View(); view && view->m_hWnd)
        view->PostMessage(WM_SHOWWINDOW, show, status);
}

HBRUSH CPlaybackDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDialog::OnCtlColor(dc, wnd, ctlColor);
    // The base call's own brush is dropped and every control gets the page's background. The page
    // keeps the brush and deletes it in OnDestroy, so nobody else may delete it.
    return static_cast<HBRUSH>(m_back.GetSafeHandle());
}

BOOL CPlaybackDlg::PreTranslateMessage(MSG* msg) {
    if (PbSwallowInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CPlaybackDlg::OnSearchButton() {
    ShowTimeSearch();
}

// Does nothing while the dialog is already visible, so a second click does not move it back to the
// middle. A dialog of 600 by 400 in a page of 1000 by 700 is put at 200, 150.
void CPlaybackDlg::ShowTimeSearch() {
    if (!m_SearchDlg.m_hWnd || m_SearchDlg.IsWindowVisible())
        return;
    CRect r;
    m_SearchDlg.GetWindowRect(&r);
    CRect page;
    GetClientRect(&page);
    // The dialog is a child of the page: centre it over the page's client area.
    m_SearchDlg.MoveWindow((page.Width() - r.Width()) / 2, (page.Height() - r.Height()) / 2, r.Width(),
                           r.Height());
    m_SearchDlg.ShowWindow(SW_SHOW);
    m_SearchDlg.BringWindowToTop();
    m_SearchDlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CPlaybackDlg::CloseTimeSearch() {
    // Its style, not its visibility: the page may be hidden with the search open in it. The close is
    // its cancel, which also ends a preview.
    if (m_SearchDlg.m_hWnd && (m_SearchDlg.GetStyle() & WS_VISIBLE))
        m_SearchDlg.SendMessage(WM_CLOSE, 0, 0);
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel);
        modes && modes->Mode() == CPlayback_TypeCtrlWnd::ModeTime)
        modes->ClearMode();
}

// Copies each slot's use, name and playback right into the widget host's tables. The page checks
// rights and takes captions from those tables, so this must run after every change of cameras or
// rights.
bool CPlaybackDlg::OnDevicesChanged() {
    if (m_bSourcesGiven)
        return true; // tests fill the host themselves
    PlaybackWidgetHost& host = PbHost();
    for (int slot = 0; slot < kPbCameraSlots && slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord dev = ConfigOwner().Device(slot);
        host.m_bSlotUsed[slot] = dev.IsUsed ? TRUE : FALSE;
        // The length is limited to 31 characters, so a stored name without a terminator is not
        // read past its field.
        host.m_strCameraName[slot] =
            dev.IsUsed
                ? CString(std::string(dev.Camera.CameraName, strnlen(dev.Camera.CameraName, 31)).c_str())
                : CString();
        // Without a rights hook every camera in use may be played back. A slot that is not in use
        // never has the right.
        host.m_PlaybackRights[slot] =
            host.m_bSlotUsed[slot] && (!PageHost().playbackRight || PageHost().playbackRight(slot));
    }
    return true;
}

void CPlaybackDlg::RefreshPanelDevices() {
    SmartPageDevicesChanged();
}

// Ends what the present user may not see and returns how many windows that were. It reads the
// rights from the widget host, so OnDevicesChanged has to have refreshed them first.
int CPlaybackDlg::ApplyPlaybackRights() {
    // The last user's time search (its rows are the cameras that user may play back) does not wait
    // for the next one on the playback tab, nor do the results of that user's alarm-log and POS
    // searches, or the text of the transactions found.
    CloseTimeSearch();
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
        modes->ForgetResults();
    int ended = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pageLock);
        KillTimer(kTimerPosText);
        KillTimer(kTimerPosScroll);
        m_posText.Stop();
        m_PosPlayList.RemoveAll();
        for (auto& extras : m_extras)
            extras->EndPosOverlay();
        for (int w = 0; w < kPlaybackWindows; ++w) {
            PbCameraInfo* info = nullptr;
            if (!m_pMag->GetCameraInfo(w, &info) || !info)
                continue;
            // Both values are copied out before the record is freed, as the decision below needs
            // them.
            const int device = info->device;
            const int type = info->sourceType;
            PbFreeList(info);
            // A clip is its camera's recording; another source is no camera's.
            const bool allowed = type == PbSourceCamera ? device >= 0 && device < kPbCameraSlots &&
                                                              PbHost().m_PlaybackRights[device]
                                 : type == PbSourceFile ? MayPlayClip(m_nClipCameras)
                                                        : true;
            if (allowed)
                continue;
            // The manager forgets the window here, so the device mask read after the loop covers
            // only the windows that are left.
            EndWindowPlay(w);
            ++ended;
        }
        if (ended > 0) {
            char line[80];
            std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg rights: %d windows ended", ended);
            Trace(line);
            if (m_bIntelliMode)
                m_mainWnd.m_intelliPlay.StopPlay();
            ULONGLONG mask = 0;
            m_pMag->GetDeviceMask(&mask);
            if (mask == 0) {
                // Nothing the user may play is left: the page is as before a search.
                SendToCtrl(PBCMD_RESET_REPEAT);
                m_pMag->StopPlay();
                StopWindows();
                m_bSearched = 0;
                SetPlayState(0);
            }
        }
    }
    ApplyClipExportRights();
    return ended;
}

// ---- the intelligent search's messages ----

LRESULT CPlaybackDlg::OnIntelliHit(WPARAM hit, LPARAM) {
    SmartPageOnHit(reinterpret_cast<SMARTSNAP*>(hit)); // the page owns the record from here
    return 0;
}

LRESULT CPlaybackDlg::OnIntelliReplay(WPARAM t, LPARAM) {
    SmartPageReplayFrom(static_cast<time_t>(t));
    return 0;
}

LRESULT CPlaybackDlg::OnIntelliStop(WPARAM, LPARAM) {
    SmartPageStopSearch();
    return 0;
}

LRESULT CPlaybackDlg::OnIntelliDeleteRegion(WPARAM, LPARAM) {
    SmartPageDeleteRegion();
    return 0;
}

// The intelligent record window's list posts these after a drag (the search dialog's list has the
// dialog as its owner).
LRESULT CPlaybackDlg::OnIntelliSpanStart(WPARAM, LPARAM) {
    SmartPageSpanStart();
    return 0;
}

LRESULT CPlaybackDlg::OnIntelliSpanEnd(WPARAM, LPARAM) {
    SmartPageSpanEnd();
    return 0;
}

// Puts the addresses of the page's own windows into the shared smart host; OnDestroy takes them
// out again. The settings panel is not among them: its creation hook enters it. The callbacks
// capture nothing and look the page up at each call.
void CPlaybackDlg::SetupSmartHost() {
    SmartWindowsHost& smart = SmartHost();
    smart.m_pPlay = &m_mainWnd.m_intelliPlay;
    smart.m_pBar = &m_mainWnd.m_intelliBar;
    smart.m_pResult = &m_intelliRecord;
    smart.m_pReader = m_pReader;
    smart.m_pfnOpenCameras = [] {
        ULONGLONG mask = 0;
        if (CPlaybackDlg* page = g_pPlaybackPage)
            page->Mag().GetDeviceMask(&mask);
        return mask;
    };
    // Without a page both times stay as the caller set them.
    smart.m_pfnSearchRange = [](time_t* start, time_t* end) {
        if (CPlaybackDlg* page = g_pPlaybackPage) {
            *start = page->m_SearchDlg.m_info.start;
            *end = page->m_SearchDlg.m_info.end;
        }
    };
}

LRESULT CPlaybackDlg::OnIntelliMode(WPARAM, LPARAM) {
    // A settings panel that is already visible means the mode is on, so a repeated message does
    // not stop the search that runs in it.
    if (!m_pIntelliSet || !m_pIntelliSet->m_hWnd || m_pIntelliSet->IsWindowVisible())
        return 0;
    StopAll();
    // Set before RecalcLayout, which moves the settings panel only while this flag is on. Playback
    // was stopped just above, so nothing goes on playing in the windows that are hidden next.
    m_bIntelliMode = TRUE;
    if (m_intelliRecord.m_hWnd)
        m_intelliRecord.ShowWindow(SW_SHOW);
    if (m_playBar.m_hWnd)
        m_playBar.ShowWindow(SW_HIDE);
    RecalcLayout(); // also moves the settings panel onto the mode panel
    m_pIntelliSet->ShowWindow(SW_SHOW);
    m_pIntelliSet->BringWindowToTop();
    m_mainWnd.SetIntelliMode(TRUE);
    m_mainWnd.m_intelliBar.SetState(CDlgIntelliReelctl::Idle, FALSE);
    m_pIntelliSet->SetState(CDLgIntelliSet::Idle);
    return 0;
}

// Undoes OnIntelliMode: the search's play stops first, then the flag is cleared so that the layout
// leaves the settings panel alone, and the normal windows come back.
LRESULT CPlaybackDlg::OnIntelliClose(WPARAM, LPARAM) {
    m_mainWnd.m_intelliPlay.StopPlay();
    m_bIntelliMode = FALSE;
    if (m_pIntelliSet && m_pIntelliSet->m_hWnd)
        m_pIntelliSet->ShowWindow(SW_HIDE);
    if (m_intelliRecord.m_hWnd)
        m_intelliRecord.ShowWindow(SW_HIDE);
    // In full screen the time bar stays hidden; SetFullScreen shows it when the operator leaves
    // that mode.
    if (m_playBar.m_hWnd && !m_bFullScreen)
        m_playBar.ShowWindow(SW_SHOW);
    RecalcLayout();
    m_mainWnd.SetIntelliMode(FALSE);
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
        modes->ClearMode();
    return 0;
}

// Plays one camera's span as segments side by side, one segment to a window. It stops the old
// windows, sets the time bar to the span, lets smart::PlaySegments open the windows, names their
// rows and titles, and starts them together. From then on the manager's normal-playback flag is 0,
// and seeking, minute jumps and row names behave differently.
LRESULT CPlaybackDlg::OnDividePlay(WPARAM, LPARAM) {
    if (!m_pDivide)
        return 0;
    std::unique_lock<std::recursive_mutex> guard(m_pageLock);
    StopWindows();
    // A reader set on the page goes before the global one. Without either there is nothing to read
    // recordings with.
    CStreamMag* reader = m_pReader ? m_pReader : g_StreamMag;
    if (!reader)
        return 0;
    const time_t start = m_pDivide->m_tStart, end = m_pDivide->m_tEnd;
    StartTimeBar(start, end, end);
    if (PageHost().showSearch) {
        PbSearchShown shown;
        shown.start = m_SearchDlg.m_info.start;
        shown.end = m_SearchDlg.m_info.end;
        shown.shownStart = start;
        shown.shownEnd = end;
        // Segments play the motion recordings of a camera in use; the boxes keep the page's types.
        const int c = m_pDivide->m_nCamera;
        shown.recordTypes = c >= 0 && c < kPbCameraSlots && PbHost().m_bSlotUsed[c] ? 2 : m_nRecordTypes;
        shown.boxTypes = m_nRecordTypes;
        shown.cameraMask = c >= 0 ? 1ULL << c : 0;
        PageHost().showSearch(shown);
    }
    const int camera = m_pDivide->m_nCamera;
    // 0 stands for a camera out of range or not in use and a negative number for one without a
    // source; in both cases no window is opened.
    const int source =
        camera >= 0 && camera < kPbCameraSlots && PbHost().m_bSlotUsed[camera] ? SourceOfDevice(camera) : 0;
    // The old windows are already closed, so this seek cannot pull a segment to another time.
    SeekTimeBar(start, false);
    int playing = 0;
    if (source > 0) {
        m_bSearched = 1;
        IPlaySurface* surfaces[kPlaybackWindows] = {};
        // One entry for each window; an entry stays null where there is no cell.
        for (int w = 0; w < kPlaybackWindows; ++w)
            if (CPlayWnd* wnd = m_mainWnd.GetPlayWnd(w))
                surfaces[w] = wnd->GetVideoWnd();
        const std::vector<smart::Piece>& segments = m_pDivide->Segments();
        playing = smart::PlaySegments(*m_pMag, source, segments, surfaces, &CPlaybackDlg::OperEvent);
        // Every segment's window gets its time bar row and its caption "segment n".
        PbCameraInfo info;
        const bool named = m_pSources->GetCamera(source, &info);
        CPlayBarTimeCtrl_ForOrbis* bar = TimeBar();
        // There may be more segments than windows or fewer. Only windows that have a segment are
        // named, and one whose operation did not open is passed over.
        const int count = std::min<int>(static_cast<int>(segments.size()), kPlaybackWindows);
        for (int w = 0; w < count; ++w) {
            if (!m_pMag->Operation(w))
                continue;
            CString name;
            name.Format(PbLoadStr(IDS_PB_SEGMENT), w + 1);
            if (bar) {
                PlayBarRow row;
                row.m_nRowId = w;
                std::snprintf(row.m_szName, sizeof row.m_szName, "%s", static_cast<LPCSTR>(name));
                row.m_nDeviceIndex = named ? info.device : camera;
                bar->SetRow(row);
            }
            if (CPlayWnd* wnd = m_mainWnd.GetPlayWnd(w)) {
                wnd->SetStateEnabled(TRUE);
                __PlaybackDlg_SwitchWndText(wnd, name);
            }
        }
        m_pMag->Play();
        // Cleared before the select message at the end is sent, because OnSelectIndex acts only
        // while this is 0.
        m_pMag->m_bNormalPlayback = 0;
    }
    SetPlayState(1);
    ApplyLayout(playing);
    m_pMag->OnLayoutSwitchAll();
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->ScrollToRow(0);
    // No seek through the time bar here: it would move every segment's window to one time. The bar
    // follows the current window as it plays.
    SendMessage(WM_PB_SELECT_INDEX, 0, 0);
    return 0;
}

bool CPlaybackDlg::ShowPage(BOOL show) {
    if (!m_hWnd)
        return false;
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    return true;
}

// ---- the control panel ----

void CPlaybackDlg::SetPlayState(int state) {
    // As the page uses them, 0 is no playback, 1 is playing and 2 is windows open but stopped.
    // Only leaving 0 counts as a new play, so stopping and restarting the same search does not
    // tell of the same disk again.
    if (state != 0 && m_nPlayState.load() == 0)
        m_bUnreadableTold = false; // a new play: its own unreadable disk is told again
    m_nPlayState = state;
    m_mainWnd.SetPlayState(state);
}

void CPlaybackDlg::SetPlayButton(BOOL playFace) {
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->SetPlayButton(playFace);
}

void CPlaybackDlg::SendToCtrl(UINT command) {
    // Sent and not posted, so the panel has carried out the command when the caller goes on.
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->Wnd()->SendMessage(WM_PB_COMMAND, command, 0);
    if (command == PBCMD_RESET_REPEAT)
        OnRepeatOff(0, 0); // the panel's reset clears the page's A-B repeat as well
}

void CPlaybackDlg::SetBackupButtonState(BOOL enabled) {
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->SetBackupButton(enabled);
}

void CPlaybackDlg::ApplyTvWallRight() {
    for (int i = 0; i < kPlaybackWindows; ++i) {
        CPlayWnd* wnd = m_mainWnd.GetPlayWnd(i);
        CPlayWndCtrl* bar = wnd ? wnd->CtrlBar() : nullptr;
        if (bar && bar->m_pState)
            bar->m_pState->UpdateTvWallButton();
    }
}

void CPlaybackDlg::ShowTime(time_t t) {
    // Segmented playback: the time bar's cursor follows the current window (any thread may call).
    // Only the cursor moves: a seek would restart the segments' windows at one time.
    if (CPlayBarTimeCtrl_Base* bar = m_playBar.m_hWnd ? m_playBar.GetPlayBarTimeCtrl() : nullptr)
        bar->SetCurTime(static_cast<PbTime>(t));
}

void CPlaybackDlg::ShowPauseFace() {
    // Posted, so that a caller on another thread does not touch the panel itself; OnPauseFace
    // changes the button on the page's thread.
    if (m_hWnd)
        PostMessage(WM_PB_PAUSE_FACE, 0, 0);
}

LRESULT CPlaybackDlg::OnPauseFace(WPARAM, LPARAM) {
    SetPlayButton(FALSE);
    return 0;
}

// Collects the player ports of the open windows without gaps: with windows 0 and 2 open on ports 5
// and 7 it writes 5 and 7 and returns 2. It never writes more than max entries.
int CPlaybackDlg::GetPlayPorts(LONG* ports, int max) {
    int n = 0;
    for (int w = 0; w < kPlaybackWindows && n < max; ++w)
        if (CPlaybackWndOper* op = m_pMag->Operation(w))
            if (CPlaybackOper* mode = op->Mode(); mode && mode->Port() >= 0)
                ports[n++] = mode->Port();
    return n;
}

void CPlaybackDlg::SetDisplayModeAll(int mode) {
    g_nPlaybackDisplayMode = mode == 1 ? 1 : 0;
    for (int w = 0; w < kPlaybackWindows; ++w) {
        CPlayWnd* wnd = m_mainWnd.GetPlayWnd(w);
        CPlayWnd_Real* real = wnd ? wnd->GetVideoWnd() : nullptr;
        if (!real || !real->m_hWnd)
            continue;
        LONG width = 0, height = 0;
        // Only mode 1 asks the player for a picture size. In any other mode, or without a port,
        // the surface is sent 0 by 0.
        if (mode == 1 && real->Port() >= 0)
            Reelix_GetPictureSize(real->Port(), &width, &height);
        real->PostMessage(WM_PLAYWND_ASPECT, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
    }
}

// ---- windows ----

void CPlaybackDlg::StopWindows() {
    // The POS text belongs to the playback that ends here.
    KillTimer(kTimerPosText);
    KillTimer(kTimerPosScroll);
    m_posText.Stop();
    // Goes through every window, open or not, so that rows, titles and TV output left from an
    // earlier play are cleared too.
    for (int i = 0; i < kPlaybackWindows; ++i)
        EndWindowPlay(i);
}

// Ends one window everywhere it shows. The POS overlay goes first, while the window's player is
// still open, then the player, the TV output, the time bar row and the cell's own display. The
// index is not checked here, so callers must pass one from 0 to kPlaybackWindows - 1.
void CPlaybackDlg::EndWindowPlay(int i) {
    m_extras[static_cast<size_t>(i)]->EndPosOverlay();
    m_pMag->Close(i);
    TVWallPlaybackStopped(i);
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->RemoveRow(i);
    if (CPlayWnd* wnd = m_mainWnd.GetPlayWnd(i))
        wnd->ResetDisplay();
}

// Tries every id from 1 up and skips those without a record. The answer is a source id, not a
// slot, and -1 when the slot has no recorded camera, so callers test for a result above 0.
int CPlaybackDlg::SourceOfDevice(int device) const {
    const int next = m_pSources->NextId();
    for (int id = 1; id <= next; ++id) {
        PbCameraInfo info;
        // Only a recorded camera stands for a device slot: a local clip naming the same slot must not
        // take its place.
        if (m_pSources->GetCamera(id, &info) && info.sourceType == PbSourceCamera && info.device == device)
            return id;
    }
    return -1;
}

// Sends a title to a cell. The record belongs to the cell once it is posted; if posting fails
// nobody will receive it, so it is deleted here. Text longer than 259 characters is cut.
bool CPlaybackDlg::__PlaybackDlg_SwitchWndText(CPlayWnd* wnd, LPCSTR text) {
    if (!wnd || !wnd->m_hWnd)
        return false;
    auto* info = new (std::nothrow) PLAYWND_DISPLAYINFO;
    if (!info) {
        Trace("QV-TRACE CPlaybackDlg::__PlaybackDlg_SwitchWndText new PLAYWND_DISPLAYINFO Failed !");
        return false;
    }
    std::snprintf(info->szText, sizeof info->szText, "%s", text ? text : "");
    if (!wnd->PostMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_TITLE, reinterpret_cast<LPARAM>(info))) {
        delete info;
        return false;
    }
    return true;
}

bool CPlaybackDlg::RefreshWndCaption(int window, int device) {
    if (device < 0 || device >= kPbCameraSlots)
        return false;
    return __PlaybackDlg_SwitchWndText(m_mainWnd.GetPlayWnd(window), PbHost().m_strCameraName[device]);
}

// Opens one camera in one window: it checks the source and the surface, opens the operation, adds
// the time bar row, searches the files of the span and starts. Callers count a window as used only
// when this returns true.
bool CPlaybackDlg::__PlaybackDlg_SwitchWndCamera(int sourceId, int window, time_t start, time_t end) {
    CPlayBarTimeCtrl_ForOrbis* bar = TimeBar();
    PbCameraInfo info;
    if (!bar || !m_pSources->GetCamera(sourceId, &info) || info.device < 0 || info.channel < 0)
        return false;
    // The name from the present configuration replaces the one stored with the source, so a
    // renamed camera shows its new name. An empty name leaves the stored one.
    if (info.device < kPbCameraSlots && !PbHost().m_strCameraName[info.device].IsEmpty())
        std::snprintf(info.cameraName, sizeof info.cameraName, "%s",
                      static_cast<LPCSTR>(PbHost().m_strCameraName[info.device]));
    CPlayWnd* wnd = m_mainWnd.GetPlayWnd(window);
    CPlayWnd_Real* surface = wnd ? wnd->GetVideoWnd() : nullptr;
    if (!surface)
        return false;
    // The window number is passed twice: as the place to open and as the user value that comes
    // back in OperEvent.
    CPlaybackWndOper* op = m_pMag->Open(window, sourceId, surface, &CPlaybackDlg::OperEvent, window);
    if (!op) {
        bar->RemoveRow(window);
        return false;
    }
    PlayBarRow row;
    row.m_nRowId = window;
    std::snprintf(row.m_szName, sizeof row.m_szName, "%s", info.cameraName);
    row.m_nDeviceIndex = info.device;
    bar->SetRow(row);
    op->SearchFiles(start, end, m_nRecordTypes);
    op->Start();
    wnd->SetStateEnabled(TRUE);
    if (!__PlaybackDlg_SwitchWndText(wnd, info.cameraName)) {
        Trace("QV-TRACE __PlaybackDlg_SwitchWndCamera(pPlayWnd,camInfo) Failed");
        return false;
    }
    // While the manager plays, the new window joins in at once. Otherwise it waits in state 2
    // until the caller starts all windows together with Play.
    if (m_pMag->IsPlaying())
        m_pMag->PlayWindow(window);
    else
        SetPlayState(2);
    return true;
}

// Shows whole days on the bar, although the search may cover only part of them. playEnd is kept
// apart: OnTimer stops the playback there, not at the end of the day.
void CPlaybackDlg::StartTimeBar(time_t start, time_t end, time_t playEnd) {
    m_playBar.UpdateScrollBar();
    PlaybackDayRange(start, end, &m_nDayStart, &m_nDayEnd);
    m_nPlayEnd = playEnd;
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->SetTimeRange(static_cast<PbTime>(m_nDayStart), static_cast<PbTime>(m_nDayEnd));
}

void CPlaybackDlg::SeekTimeBar(time_t t, bool post) {
    if (!m_playBar.m_hWnd)
        return;
    // A posted seek has not happened yet when this returns, so the cursor cannot be set from the
    // new time; the one-second timer moves it later.
    if (post) {
        m_playBar.PostMessage(WM_PB_SEEK, 0, static_cast<LPARAM>(t));
        return;
    }
    m_playBar.SendMessage(WM_PB_SEEK, 0, static_cast<LPARAM>(t));
    // The cursor goes to the new play time at once: the second timer would move it only up to a second
    // later, and an A-B mark taken before that takes the time it stood at (after a search the middle
    // of the day, where every B of a morning's play is refused as not after A). A time without a
    // recording shows the next recording, where the windows start.
    time_t now = 0;
    if (m_pMag->m_bNormalPlayback != 1 || !m_pMag->GetCommonTime(&now) || !playback::InPlayRange(now))
        return;
    time_t next = 0;
    // After a seek to 02:00 with the next recording at 03:15 the cursor goes to 03:15. If that
    // recording starts at or after the play end, the cursor stays at 02:00.
    if (m_pMag->NextRecordedTime(now, &next) && next < m_nPlayEnd)
        now = next;
    m_nCurTime = now;
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->SetCurTime(static_cast<PbTime>(now));
}

// Checks a time the operator chose before the windows move. True means seek, perhaps to a changed
// time; false means stay. With recordings from 08:00 to 09:00 and from 11:00, a choice of 10:00
// becomes 11:00.
bool CPlaybackDlg::ResolveSeekTime(PbTime* time) {
    // Segmented playback moves one window within its own span, and before a search there is no
    // range to keep to.
    if (m_pMag->m_bNormalPlayback != 1 || m_nPlayEnd == playback::kMinPlayTime)
        return true;
    // A time in a gap goes on to the next recording, so that the windows play at once; a time after
    // the search's last recording (where the end-of-search stop would close every window) is refused.
    time_t next = 0;
    if (m_pMag->NextRecordedTime(static_cast<time_t>(*time), &next) && next < m_nPlayEnd) {
        *time = static_cast<PbTime>(next);
        return true;
    }
    Trace("QV-TRACE CPlaybackDlg seek: no recording after the time chosen");
    // Puts the cursor back to the time that really plays, since the chosen time is refused.
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->SetCurTime(static_cast<PbTime>(m_nCurTime.load()));
    PbMessageBox(this, IDS_PB_NO_RECORD_AFTER);
    return false;
}

void CPlaybackDlg::ApplyLayout(int windows) {
    int plain = 0;
    // On a wide screen the two numbers differ: 4 windows give the view mode 36, while the panel
    // lights the button of plain mode 1.
    const int mode = PlaybackLayoutOf(windows, m_bWideScreen, &plain);
    if (CPlaybackView* view = m_mainWnd.View())
        view->SetLayoutMode(mode);
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd())
        panel->SetSplitButtons(plain);
}

// Plays the result of the time search. It ends the old windows, sets the bar to the search's days,
// opens one window for each chosen camera the user may play back, then starts them together and
// selects the first. The other panels are told the same span, and the alarm text is read last, by
// a posted message.
LRESULT CPlaybackDlg::OnSearch(WPARAM, LPARAM) {
    std::unique_lock<std::recursive_mutex> guard(m_pageLock);
    SendToCtrl(PBCMD_RESET_REPEAT);
    StopWindows();
    // Cleared until a camera qualifies, so that after an empty search the play button asks for a
    // search first.
    m_bSearched = 0;
    CStreamMag* reader = m_pReader ? m_pReader : g_StreamMag;
    if (!reader)
        return 0;
    const RecordSearchInfo& search = m_SearchDlg.m_info;
    const time_t start = search.start, end = search.end;
    StartTimeBar(start, end, end);
    // The page keeps the lowest four type bits for its file searches, while the manager is given
    // the whole value: 0x1F is kept as 0xF.
    m_nRecordTypes = static_cast<int>(search.recordTypes & 0xF);
    PbSearchShown shown;
    shown.start = shown.shownStart = start;
    shown.end = shown.shownEnd = end;
    shown.recordTypes = m_nRecordTypes;
    SeekTimeBar(start, false);

    int window = 0;
    bool first = true;
    for (int i = 0; i < kRecordListRows && window < kPlaybackWindows; ++i) {
        const SearchChannelItem& item = search.channels[i];
        const int camera = static_cast<int>(item.cameraId);
        // The right is tested here again because it may have changed since the dialog filled its
        // rows.
        if (!item.selected || camera < 0 || camera >= kPbCameraSlots || !PbHost().m_PlaybackRights[camera])
            continue;
        // The manager needs the type mask once, before the first window opens.
        if (first) {
            m_pMag->SetTypeMask(static_cast<int>(search.recordTypes));
            first = false;
        }
        // Counted before the window is opened, so a camera whose window fails still belongs to the
        // search that is shown.
        shown.cameraMask |= 1ULL << camera;
        m_bSearched = 1;
        const int source = SourceOfDevice(camera);
        // The window number moves on only after a success, so the windows in use have no gaps: if
        // the second of three cameras fails, the third takes window 1.
        if (source > 0 && __PlaybackDlg_SwitchWndCamera(source, window, start, end))
            ++window;
    }
    if (PageHost().showSearch)
        PageHost().showSearch(shown);
    SmartPageRecordSearch(start, end);
    if (m_pDivide && m_pDivide->m_hWnd) {
        // The segmented panel offers the search's cameras over their recordings inside the range.
        m_pDivide->FillDeviceCombo();
        time_t divideStart = start, divideEnd = end;
        m_pDivide->ClampToRecords(&divideStart, &divideEnd);
        m_pDivide->SetTimeRange(divideStart, divideEnd);
    }
    char line[80];
    std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg search: %d windows", window);
    Trace(line);
    // The control panel shows "playing" from here on: the windows play.
    if (window > 0)
        if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
            modes->EnableSearchButtons(TRUE);
    // Started after all windows are open, so that they begin together and not one by one.
    if (window > 0)
        m_pMag->Play();
    // "Playing" only when a window plays.
    SetPlayState(window > 0 ? 1 : 0);
    ApplyLayout(window);
    m_pMag->OnLayoutSwitchAll();
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->ScrollToRow(0);
    m_pMag->SetCurrentWindow(0);
    SeekTimeBar(start, false);
    guard.unlock();
    LogPlayback();
    PostMessage(WM_PB_ALARM_LOG, 0, 0); // the alarm text follows the search's cameras
    return 0;
}

// Plays the cameras of a mask from just before an event and returns the number of windows. It
// serves the alarm log, alarms and POS transactions. The span begins 10 seconds early and lasts
// six hours: an event at 12:00:00 plays from 11:59:50 to 17:59:50 at most.
int CPlaybackDlg::PlayFromTime(long long time, unsigned long long cameraMask) {
    std::unique_lock<std::recursive_mutex> guard(m_pageLock);
    StopWindows();
    m_bSearched = 0;
    CStreamMag* reader = m_pReader ? m_pReader : g_StreamMag;
    if (!reader)
        return 0;
    const time_t start = static_cast<time_t>(time) - 10;
    const time_t end = start + 6 * 3600;
    StartTimeBar(start, end, end);
    m_nRecordTypes = 255;
    PbSearchShown shown;
    shown.start = m_SearchDlg.m_info.start;
    shown.end = m_SearchDlg.m_info.end;
    shown.shownStart = start;
    shown.shownEnd = end;
    shown.recordTypes = 255;
    SeekTimeBar(start, false);
    int window = 0, refused = 0;
    bool first = true;
    for (int l = 0; l < kPbCameraSlots && window < kPlaybackWindows; ++l) {
        // The shift binds before the mask, so this tests bit l, the bit of camera slot l.
        if (!(cameraMask >> l & 1))
            continue;
        if (first) {
            m_pMag->SetTypeMask(255);
            first = false;
        }
        shown.cameraMask |= 1ULL << l;
        m_bSearched = 1;
        if (!PbHost().m_bSlotUsed[l])
            continue;
        if (!PbHost().m_PlaybackRights[l]) {
            // Counted so that the message below can say that the right is missing rather than that
            // there are no recordings.
            ++refused;
            continue;
        }
        const int source = SourceOfDevice(l);
        if (source > 0 && __PlaybackDlg_SwitchWndCamera(source, window, start, end))
            ++window;
    }
    if (window == 0) {
        // Nothing plays: the page stays stopped and says why rather than show a black window as
        // playing.
        m_bSearched = 0;
        SetPlayState(0);
        // The message box stays open until it is answered; other threads must not wait for the
        // page lock that long.
        guard.unlock();
        Trace("QV-TRACE CPlaybackDlg play from time: no window plays");
        PbMessageBox(this, refused > 0 ? TextNoPlaybackRight : IDS_PB_NO_RECORDS);
        return 0;
    }
    if (PageHost().showSearch)
        PageHost().showSearch(shown);
    m_pMag->Play();
    SetPlayState(1);
    SeekTimeBar(start, false);
    ApplyLayout(window);
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->ScrollToRow(0);
    m_pMag->SetCurrentWindow(0);
    guard.unlock();
    LogPlayback();
    return window;
}

// Finds the cameras an exported clip may belong to from its file name. For
// "Gate_yyyymmdd_hhmmss-yyyymmdd_hhmmss.mp4" the last 32 characters before the extension must fit
// the pattern, and "Gate" is compared with every camera in use. Two cameras of the same name set
// two bits. Any other form of name gives 0, which MayPlayClip treats most strictly.
ULONGLONG CPlaybackDlg::ClipCameras(const char* path) {
    if (!path)
        return 0;
    // The file's own name, without its folder and ".mp4".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    std::string stem(name);
    if (stem.size() < 4 || CString(stem.c_str() + stem.size() - 4).CompareNoCase(".mp4") != 0)
        return 0;
    stem.resize(stem.size() - 4);
    // "_yyyymmdd_hhmmss-yyyymmdd_hhmmss" after the camera's name.
    static const char kTimes[] = "_########_######-########_######";
    const size_t times = sizeof kTimes - 1;
    // Equal length is refused as well, because the camera's name would be empty.
    if (stem.size() <= times)
        return 0;
    const size_t at = stem.size() - times;
    for (size_t i = 0; i < times; ++i) {
        const char c = stem[at + i];
        // A "#" stands for any digit; every other character must match exactly.
        if (kTimes[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kTimes[i])
            return 0;
    }
    stem.resize(at);
    ULONGLONG cameras = 0;
    const PlaybackWidgetHost& host = PbHost();
    // The camera's name goes through the same cleaning as for an export, so a name with characters
    // that a file cannot hold still matches.
    for (int slot = 0; slot < kPbCameraSlots; ++slot)
        if (host.m_bSlotUsed[slot] && CFunLocalBackup::SafeFileName(host.m_strCameraName[slot]) == stem)
            cameras |= 1ULL << slot;
    return cameras;
}

// Every needed camera must have the right, not just one. If slots 1 and 3 are in use and the clip
// names neither, the user needs the right for both.
bool CPlaybackDlg::MayPlayClip(ULONGLONG cameras) {
    // A clip that names no current camera (renamed since its export, or a name of one's own) may
    // show any of them: it needs the right of every camera in use (of every slot when none is).
    ULONGLONG needed = cameras;
    for (int slot = 0; slot < kPbCameraSlots && cameras == 0; ++slot)
        if (PbHost().m_bSlotUsed[slot])
            needed |= 1ULL << slot;
    if (needed == 0)
        needed = ~0ULL;
    for (int slot = 0; slot < kPbCameraSlots; ++slot)
        if ((needed >> slot & 1) && !PbHost().m_PlaybackRights[slot])
            return false;
    return true;
}

// Plays a local file in window 0 and returns 0, or the id of a text that says why not. The file
// becomes a source of its own with the next free id, so it goes through the same Open and Play as
// a camera. The checks of path and right come before anything is stopped, so a refused clip leaves
// the present playback running.
UINT CPlaybackDlg::PlayClipFile(const char* path) {
    // The path is copied into a fixed field, so one that does not fit with its terminator is
    // refused rather than cut.
    if (!path || !*path || std::strlen(path) >= sizeof PbCameraInfo::filePath)
        return IDS_PB_CLIP_NOT_PLAYED;
    // A clip of a camera is that camera's recording: the user's playback right for it applies.
    const ULONGLONG cameras = ClipCameras(path);
    if (!MayPlayClip(cameras)) {
        Trace("QV-TRACE CPlaybackDlg clip: no playback right for its camera");
        return TextNoPlaybackRight;
    }
    std::unique_lock<std::recursive_mutex> guard(m_pageLock);
    SendToCtrl(PBCMD_RESET_REPEAT);
    m_pMag->StopPlay();
    StopWindows();
    m_pMag->m_bNormalPlayback = 1;
    m_bSearched = 0;
    // Kept for ApplyPlaybackRights, which decides again about this clip when the rights change.
    m_nClipCameras = cameras;
    PbCameraInfo clip;
    clip.id = m_pSources->NextId();
    clip.channel = 0;
    clip.sourceType = PbSourceFile;
    std::snprintf(clip.filePath, sizeof clip.filePath, "%s", path);
    const char* name = std::strrchr(path, '\\');
    std::snprintf(clip.cameraName, sizeof clip.cameraName, "%s", name ? name + 1 : path);
    CPlayWnd* wnd = m_mainWnd.GetPlayWnd(0);
    CPlayWnd_Real* surface = wnd ? wnd->GetVideoWnd() : nullptr;
    if (!surface || !m_pSources->PbDataMag_AddCamera(&clip))
        return IDS_PB_CLIP_NOT_PLAYED;
    // The clip has no place on the search's time line: nothing ends it but its own end.
    m_nPlayEnd = playback::kMaxPlayTime;
    ApplyLayout(1);
    CPlaybackWndOper* op = m_pMag->Open(0, clip.id, surface, &CPlaybackDlg::OperEvent, 0);
    if (!op) {
        Trace("QV-TRACE CPlaybackDlg clip: the file could not be opened");
        SetPlayState(0);
        return IDS_PB_CLIP_NOT_PLAYED;
    }
    wnd->SetStateEnabled(TRUE);
    __PlaybackDlg_SwitchWndText(wnd, clip.cameraName);
    m_pMag->SetCurrentWindow(0);
    m_pMag->Play();
    // Play alone does not prove that the file could be read. Without an open stream all is taken
    // back, so the page does not show "playing" over a black window.
    if (!op->Mode() || !op->Mode()->StreamOpen()) {
        Trace("QV-TRACE CPlaybackDlg clip: the player did not start");
        m_pMag->StopPlay();
        StopWindows();
        SetPlayState(0);
        return IDS_PB_CLIP_NOT_PLAYED;
    }
    SetPlayState(1);
    m_pMag->OnLayoutSwitchAll();
    char line[160];
    std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg clip: playing %s", clip.cameraName);
    Trace(line);
    return 0;
}

LRESULT CPlaybackDlg::OnLogPlay(WPARAM, LPARAM) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined. Low 0
    // and high 2 give 0x200000000 again, camera 33.
    const unsigned long long mask =
        (static_cast<unsigned long long>(m_nLogPlayMaskHi) << 32) | m_nLogPlayMaskLo;
    PlayFromTime(static_cast<long long>(m_nLogPlayTime), mask);
    return 0;
}

// An alarm's cameras from before its time: the side panels and the time search close first, and no
// mode stays chosen in the mode panel, so that none opens over the alarm's pictures.
LRESULT CPlaybackDlg::OnAlarmPlay(WPARAM, LPARAM) {
    SendToCtrl(PBCMD_RESET_REPEAT);
    if (m_SearchDlg.m_hWnd && m_SearchDlg.IsWindowVisible())
        m_SearchDlg.ShowWindow(SW_HIDE);
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
        modes->CloseSidePanels();
    return OnLogPlay(0, 0);
}

// A transaction chosen in the POS search: its cameras play from its time, and its text is shown
// over them once the play time reaches it (timer 1003), page by page (timer 1004).
LRESULT CPlaybackDlg::OnPosPlay(WPARAM row, LPARAM posId) {
    // Kept for the paging timer, which reads from this source's settings how long a page stays.
    m_nPosSource = static_cast<LONG>(posId);
    PlaybackWidgetHost& host = PbHost();
    host.m_pPosText = &m_posText;
    host.m_pPosDisplay = &theApp.m_PosDisplay;
    host.m_nTypePanelMode = kPbTypePanelPosSearch;
    // The play stops what played before (and its POS timers) first.
    if (PlayFromTime(static_cast<long long>(m_nPosPlayTime), m_nPosPlayMask) == 0)
        return 0;
    m_posText.PlayRecord(static_cast<int>(row));
    // The timer is needed only when the text is to be displayed; StopWindows ends it with the
    // playback.
    if (m_posText.Display())
        SetTimer(kTimerPosText, 1000, nullptr);
    return 0;
}

LRESULT CPlaybackDlg::OnAlarmLog(WPARAM, LPARAM) {
    auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel);
    if (!modes)
        return 0;
    // The chosen cameras of the search, at most 16, whatever the user may play back.
    LONG cameras[16];
    // Entries not filled below keep -1, which is no camera.
    std::fill(std::begin(cameras), std::end(cameras), -1);
    int n = 0;
    const RecordSearchInfo& search = m_SearchDlg.m_info;
    for (int i = 0; i < kRecordListRows && n < 16; ++i)
        if (search.channels[i].selected)
            cameras[n++] = static_cast<LONG>(search.channels[i].cameraId);
    modes->ReadAlarmLog(cameras, search.start, search.end);
    return 0;
}

// A full stop, unlike StopAll: the windows are closed, normal playback is restored and the search
// counts as no longer valid. After StopAll the windows stay open in state 2 and can be played
// again.
LRESULT CPlaybackDlg::OnStopAllMsg(WPARAM, LPARAM) {
    std::lock_guard<std::recursive_mutex> guard(m_pageLock);
    SendToCtrl(PBCMD_RESET_REPEAT);
    m_pMag->StopPlay();
    StopWindows();
    m_pMag->m_bNormalPlayback = 1;
    SetPlayState(0);
    m_SearchDlg.m_bSearchValid = 0;
    // No search result is left to go on with, and no mode stays chosen: showing the page again opens
    // no panel or time search by itself.
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel)) {
        modes->EnableSearchButtons(FALSE);
        modes->ClearMode();
    }
    return 0;
}

void CPlaybackDlg::OnClose() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_pageLock);
        StopWindows();
        SendToCtrl(PBCMD_RESET_REPEAT);
        m_pMag->m_bNormalPlayback = 1;
        SetPlayState(0);
        CloseTimeSearch(); // opening the frame again does not bring it back
    }
    // A page is closed with its frame, which only hides: the page itself stays.
}

// Stops the playback but keeps the windows and the search, so that the play button can start it
// again. When the manager has nothing to stop it returns false and the play state stays as it was.
bool CPlaybackDlg::StopAll() {
    SendToCtrl(PBCMD_RESET_REPEAT);
    if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
        modes->ClearAlarmText();
    CloseZoomAll();
    if (!m_pMag->StopPlay())
        return false;
    SetPlayState(2);
    return true;
}

LRESULT CPlaybackDlg::OnDeviceDeleted(WPARAM wParam, LPARAM) {
    auto* wnd = reinterpret_cast<CPlayWnd*>(wParam);
    for (int i = 0; i < kPlaybackWindows; ++i) {
        // The pointer from the message is only compared with the page's own cells. One that
        // matches none of them is never used.
        if (m_mainWnd.GetPlayWnd(i) != wnd || !wnd)
            continue;
        EndWindowPlay(i);
        wnd->Invalidate();
    }
    return 0;
}

// Closes one window on its own. When it was the last one with a camera, the repeat is reset and
// the page goes back to state 0.
LRESULT CPlaybackDlg::OnCloseWnd(WPARAM wParam, LPARAM) {
    const int index = static_cast<int>(wParam);
    CPlayWnd* wnd = m_mainWnd.GetPlayWnd(index);
    if (!wnd)
        return 0;
    // The message is a toggle, so it is sent only while the zoom is shown, and it runs while the
    // window's player is still open.
    if (wnd->m_bZoomShown)
        SendMessage(WM_PB_ZOOM, wParam, 0);
    EndWindowPlay(index);
    ULONGLONG mask = 0;
    m_pMag->GetDeviceMask(&mask);
    if (mask == 0) {
        SendToCtrl(PBCMD_RESET_REPEAT);
        SetPlayState(0);
    }
    return 0;
}

// The window's pictures alone on the TV output chosen for playback, or back to the wall, for a user
// with the TV-wall right. The window index is its decode channel; its blocks reach the card through
// the feed set on the manager.
LRESULT CPlaybackDlg::OnTvWall(WPARAM wParam, LPARAM) {
    const int output = PbHost().m_nTVWallPlayOutput;
    if (wParam < kPlaybackWindows && output >= 0 && PbHost().m_bTvWallRight)
        TVWallTogglePlayback(static_cast<LONG>(wParam), output);
    return 0;
}

// Makes one window current for the time bar, the manager and the sound. The panel's sound button
// decides whether the newly chosen window is heard; without a panel the sound stays as it is.
void CPlaybackDlg::SelectWindow(int index) {
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar()) {
        bar->ScrollToRow(index);
        bar->SelectRow(index);
    }
    m_pMag->SetCurrentWindow(index);
    if (IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd()) {
        const BOOL sound = panel->GetSoundButton();
        panel->SetSoundButton(sound);
        m_bSound = sound != 0;
        m_pMag->SetSound(index, sound != 0);
    }
    // The cell's bar is enabled only for a window that has a playback.
    if (CPlayWnd* wnd = m_mainWnd.GetPlayWnd(index))
        wnd->EnableCtrlBar(m_pMag->HasWindow(index));
}

LRESULT CPlaybackDlg::OnSelectWnd(WPARAM, LPARAM lParam) {
    auto* wnd = reinterpret_cast<CPlayWnd*>(lParam);
    for (int i = 0; i < kPlaybackWindows; ++i)
        if (wnd && m_mainWnd.GetPlayWnd(i) == wnd)
            SelectWindow(i);
    return 0;
}

LRESULT CPlaybackDlg::OnSelectIndex(WPARAM, LPARAM lParam) {
    // Only segmented playback selects by index; in normal playback the message is ignored.
    if (m_pMag->m_bNormalPlayback != 0)
        return 0;
    const int index = static_cast<int>(lParam);
    if (index < 0 || index >= kPlaybackWindows)
        return 0;
    if (CPlaybackView* view = m_mainWnd.View())
        view->SelectWnd(static_cast<unsigned>(index));
    SelectWindow(index);
    return 0;
}

// Callback of the operations. It does nothing but post, so the caller never waits for the page,
// and the handle is read once so that the test and the posts use the same window. The user value
// is the window number given to Open. Kinds that are not listed are dropped.
void CPlaybackDlg::OperEvent(LONG kind, LONG, LONG user) {
    HWND page = g_hPlaybackPage;
    if (!page)
        return;
    if (kind == 7)
        ::PostMessage(page, WM_PB_ROW_REFRESH, static_cast<WPARAM>(user), 0);
    else if (kind == PlaybackNotifyStreamOpened)
        ::PostMessage(page, WM_PB_STREAM_OPENED, static_cast<WPARAM>(user), 0);
    else if (kind == 3 || kind == 5 || kind == 6)
        ::PostMessage(page, WM_PB_OPER_EVENT, static_cast<WPARAM>(user), kind);
}

// A window's player stream opened: its zoom, picture size and POS overlay take the new port.
LRESULT CPlaybackDlg::OnStreamOpened(WPARAM window, LPARAM) {
    // WPARAM has no sign, so a negative window number arrives as a very large one and fails this
    // single test.
    if (window < kPlaybackWindows)
        m_extras[window]->OnStreamOpened();
    return 0;
}

LRESULT CPlaybackDlg::OnOperEvent(WPARAM wParam, LPARAM lParam) {
    CPlayWnd* wnd = m_mainWnd.GetPlayWnd(static_cast<int>(wParam));
    if (!wnd)
        return 0;
    // Kind 5 becomes status state 1; the other two that OperEvent posts here, 3 and 6, become
    // state 5.
    const LPARAM state = lParam == 5 ? 1 : 5;
    wnd->PostMessage(WM_PLAYWND_NOTIFY, PLAYWND_NOTIFY_STATE, state);
    return 0;
}

LRESULT CPlaybackDlg::OnRowRefresh(WPARAM wParam, LPARAM) {
    PlaybackDlg_Playbarupdate(static_cast<int>(wParam));
    return 0;
}

// Builds a window's row on the time bar anew from what the manager holds: first the name, then one
// section per recorded file. Without a camera the row is removed; without files the row stays and
// only its sections are cleared.
bool CPlaybackDlg::PlaybackDlg_Playbarupdate(int window) {
    CPlayBarTimeCtrl_ForOrbis* bar = TimeBar();
    if (!bar)
        return false;
    PbCameraInfo* info = nullptr;
    if (!m_pMag->GetCameraInfo(window, &info) || !info) {
        bar->RemoveRow(window);
        return false;
    }
    PlayBarRow row;
    row.m_nRowId = window;
    row.m_nDeviceIndex = info->device;
    // In segmented playback several rows may show the same camera, so the segment's number,
    // counted from 1, is added to the name.
    if (m_pMag->m_bNormalPlayback == 1) {
        std::snprintf(row.m_szName, sizeof row.m_szName, "%s", info->cameraName);
    } else {
        CString segment;
        segment.Format(PbLoadStr(IDS_PB_SEGMENT), window + 1);
        std::snprintf(row.m_szName, sizeof row.m_szName, "%s-%s", info->cameraName,
                      static_cast<LPCSTR>(segment));
    }
    bar->SetRow(row);
    // Freed only here, because the row's name was taken from it.
    PbFreeList(info);
    NVRRecordFile* files = nullptr;
    if (!m_pMag->GetFileList(window, &files) || !files) {
        bar->ClearSections(window);
        return false;
    }
    PlayBarSection* head = nullptr;
    // Points at the link to fill next: first at head, then at the last section's next pointer.
    // This keeps the files in their order without a special case for the first one.
    PlayBarSection** tail = &head;
    bool failed = false;
    for (NVRRecordFile* f = files; f; f = f->next) {
        auto* section = new (std::nothrow) PlayBarSection;
        if (!section) {
            Trace("QV-TRACE CPlaybackDlg::PlaybackDlg_Playbarupdate pSectionTmp Failed !");
            failed = true;
            break;
        }
        section->m_nRowId = window;
        section->m_tStart = static_cast<PbTime>(f->start);
        section->m_tEnd = static_cast<PbTime>(f->end);
        section->m_nRecordType = f->recordType;
        *tail = section;
        tail = &section->m_pNext;
    }
    // A list cut short by lack of memory is not shown, as it would look like missing recordings.
    // It is freed below all the same.
    if (!failed)
        bar->SetSections(head, window);
    FreePlayBarSections(head);
    FreeRecordFiles(files);
    return false;
}

// ---- play, pause, commands ----

void CPlaybackDlg::LogPlayback() {
    SysLogRecord log;
    log.MajorLogType = 3;
    log.SubLogType = 0x303;
    std::snprintf(log.Operator, sizeof log.Operator, "%s", theApp.m_CurUserName);
    theApp.m_sys.m_SysLogQueue.AddLog(log);
}

// Leaves single-step mode if the page is in it, otherwise starts the playback. Only a start made
// here is logged and sets state 1, so the result is false after stepping too.
bool CPlaybackDlg::Play() {
    if (m_bStepMode) {
        SetPlayButton(FALSE);
        m_pMag->ResumeNormalAll();
        // Stepping began from a pause: the windows play again, so the manager leaves its pause too
        // (else the panel shows playing while every seek leaves the windows stopped).
        if (m_pMag->IsPaused())
            m_pMag->Play();
        m_bStepMode = 0;
        return false;
    }
    if (!m_pMag->Play()) {
        SetPlayButton(FALSE);
        return false;
    }
    LogPlayback();
    SetPlayState(1);
    return true;
}

bool CPlaybackDlg::Pause() {
    if (m_pMag->TogglePause())
        SetPlayButton(m_pMag->IsPaused());
    return false;
}

// Carries out the button commands that the main window passes on. Split commands do not come here,
// as the main window handles them itself.
LRESULT CPlaybackDlg::OnCommandButton(WPARAM wParam, LPARAM) {
    char line[64];
    std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg command 0x%04X",
                  static_cast<unsigned>(LOWORD(wParam)));
    Trace(line);
    switch (LOWORD(wParam)) {
    case PBCMD_PLAY:
        // Set as soon as a search, a log entry or a segment has found a camera to play, and
        // cleared when the windows are ended for good.
        if (!m_bSearched)
            PbMessageBox(this, IDS_PB_SEARCH_FIRST);
        else
            Play();
        break;
    case PBCMD_PAUSE:
        Pause();
        break;
    case PBCMD_STOP:
        m_bStepMode = 0;
        SendToCtrl(PBCMD_RESET_REPEAT);
        StopAll();
        break;
    case PBCMD_MINUTE_BACK:
    case PBCMD_MINUTE_FORWARD: {
        const int delta = LOWORD(wParam) == PBCMD_MINUTE_BACK ? -60 : 60;
        // Normal playback keeps all windows on one time, so the whole page seeks: from 10:30:20 a
        // minute back is 10:29:20. Segments have a time each, so every window jumps by itself.
        if (m_pMag->m_bNormalPlayback == 1) {
            time_t t = 0;
            if (m_pMag->GetCommonTime(&t)) {
                SeekTimeBar(t + delta, false);
                m_bStepMode = 0;
            }
        } else {
            m_pMag->JumpAll(delta);
        }
        break;
    }
    case PBCMD_CAPTURE:
        if (CPlayWnd* wnd = m_mainWnd.GetCurrentWnd())
            Capture(wnd->m_nIndex);
        break;
    case PBCMD_SOUND:
        if (CPlayWnd* wnd = m_mainWnd.GetCurrentWnd(); wnd && wnd->m_nIndex < kPlaybackWindows) {
            IPlaybackCtrlPanel* panel = m_mainWnd.GetCtrlWnd();
            // Turns over what the button shows; without a panel the page's own flag takes its
            // place.
            const bool on = panel ? !panel->GetSoundButton() : !m_bSound;
            m_bSound = on;
            m_pMag->SetSound(wnd->m_nIndex, on);
            if (panel)
                panel->SetSoundButton(on);
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CPlaybackDlg::OnSpeed(WPARAM, LPARAM lParam) {
    const LONG level = static_cast<LONG>(lParam);
    // Seven speed levels, with 0 in the middle. Others are refused, and the result 0 or 1 tells
    // the sender which it was.
    if (level < -3 || level > 3)
        return 0;
    m_pMag->SetSpeedAll(level);
    char line[64];
    std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg speed %d", static_cast<int>(level));
    Trace(line);
    return 1;
}

LRESULT CPlaybackDlg::OnVolume(WPARAM wParam, LPARAM) {
    m_nVolume = static_cast<int>(wParam);
    m_pMag->SetVolumeAll(static_cast<WORD>(wParam & 0xFFFF));
    return 0;
}

IPlayWndDisplay* CPlaybackDlg::PlayWndOf(int index) {
    // The decode callback of a zoom calls this on the player's thread; the cells never change while
    // the page lives, and the page's window is gone before the page itself.
    CPlaybackDlg* self = g_pPlaybackPage;
    return self ? self->m_mainWnd.GetPlayWnd(index) : nullptr;
}

void CPlaybackDlg::CloseZoomAll() {
    for (auto& extras : m_extras)
        extras->CloseZoom();
}

LRESULT CPlaybackDlg::OnZoom(WPARAM wParam, LPARAM) {
    if (wParam < kPlaybackWindows)
        m_extras[wParam]->ToggleZoom();
    return 0;
}

LRESULT CPlaybackDlg::OnZoomRegion(WPARAM wParam, LPARAM lParam) {
    if (lParam >= 0 && lParam < kPlaybackWindows)
        m_extras[static_cast<size_t>(lParam)]->SetZoomRegion(wParam != 0);
    return 0;
}

LRESULT CPlaybackDlg::OnVideoParams(WPARAM wParam, LPARAM) {
    if (wParam < kPlaybackWindows)
        m_extras[wParam]->ShowVideoParams();
    return 0;
}

LRESULT CPlaybackDlg::OnStep(WPARAM, LPARAM) {
    m_pMag->StepAll();
    Trace("QV-TRACE CPlaybackDlg step");
    // Also without a control panel: the next play command must resume normal play.
    m_bStepMode = 1;
    SetPlayButton(TRUE);
    return 0;
}

LRESULT CPlaybackDlg::OnCaptureMsg(WPARAM wParam, LPARAM) {
    Capture(static_cast<int>(wParam));
    return 0;
}

// Saves a picture of one window and shows the result in a small window at the corner of the
// screen. The file's name comes from the camera's present name, the local time and the tick count.
// The configuration gives the folder and chooses between BMP and JPEG.
bool CPlaybackDlg::Capture(int window) {
    if (window < 0 || window >= kPlaybackWindows)
        return false;
    PbCameraInfo* info = nullptr;
    if (!m_pMag->GetCameraInfo(window, &info) || !info)
        return true;
    const int device = info->device, channel = info->channel;
    std::string camera = info->cameraName;
    PbFreeList(info);
    if (device < 0 || channel < 0)
        return true;
    // The configured name goes before the one stored with the source, as in the window's caption.
    if (device < kPbCameraSlots && !PbHost().m_strCameraName[device].IsEmpty())
        camera = static_cast<LPCSTR>(PbHost().m_strCameraName[device]);
    const CString folder = ConfigOwner().SystemParam().CappicPath;
    const bool bmp = ConfigOwner().SystemParam().CappicMode != 0;
    if (!CreateMultiDir(folder))
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char path[256];
    // The time is only exact to the second, so the tick count keeps two quick pictures of one
    // camera apart. The camera's name goes through FileNamePart, because it may hold characters
    // that a file name cannot.
    std::snprintf(path, sizeof path,
                  bmp ? "%s\\%s_%04d%02d%02d_%02d%02d%02d(%ld).bmp"
                      : "%s\\%s_%04d%02d%02d_%02d%02d%02d(%ld).jpg",
                  static_cast<LPCSTR>(folder), FileNamePart(camera.c_str()).c_str(), now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, static_cast<long>(GetTickCount()));
    // 0 is saved, 1 is failed and 2 is not enough room. It starts at 2 and changes only when the
    // snapshot is really tried.
    int result = 2;
    // "D:\Pictures" gives D. A folder without a drive letter, such as a network path, is measured
    // by drive C.
    const char letter = folder.GetLength() > 1 && folder[1] == ':' ? folder[0] : 'C';
    if (GetDiskFreeMB(letter) > 100)
        result = m_pMag->Snapshot(window, path, bmp) ? 0 : 1;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The window is 181 by 116 pixels in the bottom right corner: on a screen of 1920 by 1080 it
    // begins at 1739, 964.
    m_snapshot.ShowSnapshotResultnew(CRect(cx - 181, cy - 116, cx, cy), PbLoadStr(IDS_SNAP_TITLE), result,
                                     path);
    m_nLastCapture = result;
    return true;
}

// ---- A-B repeat ----

LRESULT CPlaybackDlg::OnRepeatPoints(WPARAM wParam, LPARAM lParam) {
    // New marks do not repeat by themselves: the flag is cleared here and OnRepeatOn sets it. The
    // time thread reads the marks, but acts on them only while the flag is set.
    m_nLoopStart = static_cast<time_t>(static_cast<PbTime>(wParam));
    m_nLoopEnd = static_cast<time_t>(static_cast<PbTime>(lParam));
    m_bLoop = 0;
    return 0;
}

LRESULT CPlaybackDlg::OnRepeatOn(WPARAM, LPARAM) {
    m_bLoop = 1;
    return 0;
}

// Also called directly from SendToCtrl, so the marks are cleared even when there is no control
// panel.
LRESULT CPlaybackDlg::OnRepeatOff(WPARAM, LPARAM) {
    m_nLoopStart = playback::kMinPlayTime;
    m_nLoopEnd = playback::kMinPlayTime;
    m_bLoop = 0;
    if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
        bar->ClearRepeatMarks();
    return 0;
}

// ---- timers and the current-time thread ----

void CPlaybackDlg::OnTimer(UINT_PTR id) {
    // While stepping, a tick of any of the page's timers refreshes the picture, so in practice the
    // 125 ms timer sets the pace.
    if (m_bStepMode) {
        Trace("PlaybackMag_RefreshPlay");
        m_pMag->PlaybackMag_RefreshPlay();
    }
    if (id == kTimerSecond) {
        EndUnreadableWindows();
        if (m_pMag->m_bNormalPlayback == 1) {
            if (CPlayBarTimeCtrl_ForOrbis* bar = TimeBar())
                bar->SetCurTime(static_cast<PbTime>(m_nCurTime.load()));
            // The test for playing keeps this from happening again each second, because the time
            // stays past the end after the stop. A clip has the highest time as its end and is not
            // stopped here.
            if (m_nCurTime >= m_nPlayEnd && m_pMag->IsPlaying()) {
                Trace("QV-TRACE CPlaybackDlg end of the search");
                StopAll();
            }
        }
    }
    if (id == kTimerPosText && !m_bPosBusy) {
        const LONG lines = PosLinesPerPage(theApp.m_PosDisplay);
        const std::string before = m_posText.Shown();
        // The paging timer starts only when the play time has reached a text that needs it.
        if (m_posText.FollowPlayTime(m_nCurTime.load(), m_PosPlayList, lines))
            SetTimer(kTimerPosScroll, 1000, nullptr);
        if (m_posText.Shown() != before)
            Trace(
                ("QV-TRACE CPlaybackDlg POS text: " + std::to_string(m_posText.Lines()) + " lines").c_str());
    }
    if (id == kTimerPosScroll) {
        // The mask keeps the index within 0 to 15. A display time of 0 counts as one second, so
        // that the pages still move on.
        const LONG seconds = ConfigOwner().PosSource(m_nPosSource & 15).POSDataDisplay;
        const bool shown = !m_posText.Shown().empty();
        m_posText.Page(m_nCurTime.load(), seconds > 0 ? seconds : 1);
        if (shown && m_posText.Shown().empty())
            Trace("QV-TRACE CPlaybackDlg POS text gone");
        // The timer ends itself after the last page; the timer above starts it again for a later
        // text.
        if (!m_posText.Scrolling())
            KillTimer(kTimerPosScroll);
    }
    if (id == kTimerAlarmText)
        if (auto* modes = dynamic_cast<CPlayback_TypeCtrlWnd*>(m_pModePanel))
            modes->AlarmTextTick(m_nCurTime.load(), m_pMag->IsPlaying());
    CDialog::OnTimer(id);
}

void CPlaybackDlg::EndUnreadableWindows() {
    std::unique_lock<std::recursive_mutex> guard(m_pageLock);
    // One bit per window: a value of binary 101 ends windows 0 and 2.
    const ULONGLONG unreadable = m_pMag->UnreadableWindows();
    if (unreadable == 0)
        return;
    // A window whose recordings cannot be read shows nothing more: it ends, and the operator is told
    // rather than left with a black window that seems to play.
    for (int w = 0; w < kPlaybackWindows; ++w)
        if (unreadable >> w & 1)
            EndWindowPlay(w);
    char line[80];
    std::snprintf(line, sizeof line, "QV-TRACE CPlaybackDlg read failed: windows %#llx ended", unreadable);
    Trace(line);
    ULONGLONG left = 0;
    // Read after the windows are closed, so 0 means that no camera plays any more and the page
    // goes back to its state before a search.
    m_pMag->GetDeviceMask(&left);
    if (left == 0) {
        SendToCtrl(PBCMD_RESET_REPEAT);
        m_pMag->StopPlay();
        StopWindows();
        m_bSearched = 0;
        SetPlayState(0);
    }
    // Told once a play: windows of one failed disk end one after the other.
    const bool tell = !m_bUnreadableTold;
    // Set before the message box opens. The timers go on while the box waits, so the next tick may
    // come here again and must not open a second one.
    m_bUnreadableTold = true;
    guard.unlock();
    if (tell)
        PbMessageBox(this, IDS_PB_DISK_UNREADABLE);
}

// Runs on the time thread about every 200 ms. With A at 10:00:00 and B at 10:05:00, a time of
// 10:05:00 or later goes back to A, and so does one of 09:59:56 or earlier. The seconds between
// are left alone; otherwise a seek that lands just before A would be repeated at every sample.
void CPlaybackDlg::HandleCommonTime(time_t t) {
    if (!playback::InPlayRange(t))
        return;
    m_nCurTime = t;
    if (!m_bLoop || m_nPlayState != 1)
        return;
    // Posted: the page's thread joins this thread, so it must never wait for the page.
    HWND bar = m_playBar.m_hWnd;
    if (!bar)
        return;
    if (t >= m_nLoopEnd)
        ::PostMessage(bar, WM_PB_SEEK, 0, static_cast<LPARAM>(m_nLoopStart.load()));
    else if (t <= m_nLoopStart - 4)
        ::PostMessage(bar, WM_PB_SEEK, 0, static_cast<LPARAM>(m_nLoopStart.load()));
}

// Samples the manager's common time until the event is set. The wait is both the pause between
// samples and the signal to end, so a stop does not have to wait out the 200 ms.
DWORD WINAPI CPlaybackDlg::TimeThread(LPVOID self) {
    auto* page = static_cast<CPlaybackDlg*>(self);
    for (;;) {
        time_t t = 0;
        if (page->m_pMag->GetCommonTime(&t))
            page->HandleCommonTime(t);
        if (WaitForSingleObject(page->m_hTimeEvent, 200) != WAIT_TIMEOUT)
            break;
    }
    // The event does not reset itself. Left set, it would end the next thread after its first
    // sample.
    ResetEvent(page->m_hTimeEvent);
    return 0;
}

void CPlaybackDlg::StartTimeThread() {
    if (m_pTimeThread || !m_hTimeEvent)
        return;
    // Created suspended, so that the handle is stored before the thread begins to run.
    m_pTimeThread = CreateThread(nullptr, 0, &CPlaybackDlg::TimeThread, this, CREATE_SUSPENDED, nullptr);
    if (m_pTimeThread)
        ResumeThread(m_pTimeThread);
}

// Returns only when the thread has ended, so the caller may then take apart what the thread uses.
// Both OnDestroy and the destructor call it; the second call finds no thread.
void CPlaybackDlg::StopTimeThread() {
    if (!m_pTimeThread)
        return;
    SetEvent(m_hTimeEvent);
    WaitForSingleObject(m_pTimeThread, INFINITE);
    CloseHandle(m_pTimeThread);
    m_pTimeThread = nullptr;
}

// ---- the play frame ----

IMPLEMENT_DYNCREATE(CPlayFrame, CFrameUI)
BEGIN_MESSAGE_MAP(CPlayFrame, CFrameUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

int CPlayFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameUI::OnCreate(cs) == -1)
        return -1;
    // The frame is created even if the page fails; the other handlers therefore test the page's
    // window first.
    if (m_PlaybackDlg.Create(this)) {
        // The frame may have its size already: the page fills it from the start.
        CRect client;
        GetClientRect(&client);
        m_PlaybackDlg.MoveWindow(&client);
    }
    return 0;
}

void CPlayFrame::OnSize(UINT type, int cx, int cy) {
    CFrameUI::OnSize(type, cx, cy);
    if (!m_PlaybackDlg.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    m_PlaybackDlg.MoveWindow(&client);
    if (!m_PlaybackDlg.IsWindowVisible())
        m_PlaybackDlg.ShowWindow(SW_SHOW);
}

void CPlayFrame::OnShowWindow(BOOL show, UINT status) {
    CFrameUI::OnShowWindow(show, status);
    if (!m_PlaybackDlg.m_hWnd)
        return;
    m_PlaybackDlg.ShowPage(show);
    // Set when the frame is first shown and cleared only in OnClose, so a frame that is merely
    // hidden still counts as opened.
    if (show)
        m_bOpened = 1;
}

void CPlayFrame::OnMove(int x, int y) {
    CFrameUI::OnMove(x, y);
    if (::IsWindow(m_PlaybackDlg.m_hWnd))
        m_PlaybackDlg.PostMessage(WM_MOVE, 0, 0);
}

void CPlayFrame::OnClose() {
    m_bOpened = 0;
    // Posted, so the page ends its playback only after the frame's own close has run.
    if (m_PlaybackDlg.m_hWnd)
        m_PlaybackDlg.PostMessage(WM_CLOSE, 0, 0);
    CFrameUI::OnClose();
}

void CPlayFrame::OnDestroy() {
    // The page goes before the frame's own cleanup, so that its thread, players and timers end
    // while its parent still exists.
    if (m_PlaybackDlg.m_hWnd)
        m_PlaybackDlg.DestroyWindow();
    CFrameUI::OnDestroy();
}
