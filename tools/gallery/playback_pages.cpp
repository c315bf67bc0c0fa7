// The playback widgets' gallery pages: the time bar at the day scale and zoomed in, the record search
// dialog over a made-up store, the record list choosing a span, and the play windows' status strips
// with the popups and the picture dialogs.
#include "playback_pages.h"
#include "toolkit_pages.h"

#include "engine/disk_class.h"
#include "playback/widgets/playbarwnd.h"
#include "playback/widgets/playwnd_extras.h"
#include "playback/widgets/searchrecord.h"
#include "res/app_resources.h"

#include "platform/gui/resource.h"
#include "quarvane/quarvane.h"

#include <map>
#include <vector>

namespace {

// Gives seconds for a local wall-clock time. Months count from 1, and leaving out the time gives
// local midnight, to which the pages add plain seconds.
PbTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<PbTime>(CTime(y, mo, d, h, mi, s).GetTime());
}

// A store with a few recordings on 2026-03-10 and 2026-03-12 and video on some other days of March.
class CGalleryStore : public IStoreManager {
public:
    int Initialize(const void*) override { return 1; }
    int Release() override { return 1; }
    int OpenWriteSession(WORD, const BYTE*, DWORD) override { return 0; }
    int WriteMediaData(WORD, const BYTE*, DWORD, int, BYTE) override { return 0; }
    int WriteMetaData(WORD, const BYTE*, DWORD, DWORD, DWORD) override { return 0; }
    int FlushData(WORD) override { return 1; }
    int CloseWriteSession(WORD) override { return 1; }
    // Answers from its own list of days, not from Segments(): the 3rd is marked although no
    // segment lies on it. A new day has to be added here too.
    int CheckVideoByDate(WORD year, BYTE month, WORD day) override {
        return year == 2026 && month == 3 && (day == 3 || day == 4 || day == 9 || day == 10 || day == 12);
    }
    // Keeps the segments that match camera, type and span under a new session number, the first
    // being 1. Types are single bits: for the whole day, a mask of 0xFF passes all three segments
    // of camera 0 and a mask of 1 passes two. A segment that ends exactly at `start` or begins
    // exactly at `end` is left out. A camera without segments still gets a session, with an empty
    // list.
    DWORD OpenReadSession(WORD camera, BYTE mask, LONGLONG start, LONGLONG end) override {
        Session& s = m_sessions[++m_next];
        for (const Segment& g : Segments())
            if (g.camera == camera && (mask & g.type) && g.end > start && g.start < end)
                s.list.push_back(StoreSegment{0, DWORD(g.type), 1000, 0, g.start, g.end, nullptr});
        // Links are set only when the list is complete, because push_back may move the elements.
        // The bound i + 1 < size() also holds for an empty list, and the last segment keeps its
        // null link.
        for (size_t i = 0; i + 1 < s.list.size(); ++i)
            s.list[i].next = &s.list[i + 1];
        return m_next;
    }
    // Hands out a pointer into the session's own vector, which lasts until CloseReadSession. Other
    // sessions can open and close meanwhile, since std::map does not move its entries. An empty
    // session gives a null list and kPbNoTime for both times.
    int GetSegmentList(DWORD session, StoreSegment** list, LONGLONG* first, LONGLONG* last) override {
        Session& s = m_sessions[session];
        *list = s.list.empty() ? nullptr : &s.list[0];
        *first = s.list.empty() ? kPbNoTime : s.list.front().start;
        *last = s.list.empty() ? kPbNoTime : s.list.back().end;
        return 1;
    }
    int ReadVideoData(DWORD, DWORD, int, DWORD, BYTE*, DWORD) override { return 0; }
    int SeekVideoByTime(DWORD, LONGLONG, StoreSegment**, DWORD*) override { return 0; }
    int CloseReadSession(DWORD session) override {
        m_sessions.erase(session);
        return 1;
    }

    struct Segment {
        int camera;
        int type;
        LONGLONG start, end;
    };
    // All times count from midnight of 2026-03-10. Camera 0's type 8 segment, from 7 * 3600 + 600
    // to 7 * 3600 + 1800, is 07:10 to 07:30 and sits in the gap between its two type 1 segments.
    // Cameras 3 and 4 have no segments.
    static std::vector<Segment> Segments() {
        const LONGLONG d = Local(2026, 3, 10);
        return {{0, 1, d + 0, d + 7 * 3600},
                {0, 1, d + 8 * 3600, d + 20 * 3600},
                {0, 8, d + 7 * 3600 + 600, d + 7 * 3600 + 1800},
                {1, 2, d + 9 * 3600, d + 9 * 3600 + 900},
                {1, 2, d + 13 * 3600, d + 14 * 3600},
                {1, 2, d + 16 * 3600, d + 16 * 3600 + 1200},
                {2, 4, d + 10 * 3600, d + 12 * 3600},
                {2, 1, d + 12 * 3600, d + 23 * 3600},
                {5, 1, d + 0, d + 86400 - 1},
                {5, 8, d + 15 * 3600, d + 15 * 3600 + 600}};
    }

private:
    struct Session {
        std::vector<StoreSegment> list;
    };
    std::map<DWORD, Session> m_sessions;
    DWORD m_next = 0;
};

// Each NewDiskClass call makes a separate store with its own sessions. DelDiskClass deletes it and
// clears the caller's pointer, so the two must be used as a pair.
StoreLibrary GalleryStoreLibrary() {
    StoreLibrary library;
    library.NewDiskClass = [](IStoreManager** m) {
        *m = new CGalleryStore;
        return 1;
    };
    library.DelDiskClass = [](IStoreManager** m) {
        delete *m;
        *m = nullptr;
        return 1;
    };
    return library;
}

const char* kCameraNames[6][2] = {{"Front gate", "前门"},         {"Lobby", "大厅"},
                                  {"Parking B2", "地下停车场B2"}, {"Stairs", "楼梯"},
                                  {"Loading dock", "装卸区"},     {"Cash desk 1", "收银台1"}};

// Starts from a default host, which also drops m_pDiskClass, so callers set the store only after
// this call. Text picks the names at the moment of the call, so a picture in the other language
// needs a fresh call.
void FillCameras() {
    PlaybackWidgetHost& host = PbHost();
    host = PlaybackWidgetHost();
    for (int i = 0; i < 6; ++i) {
        host.m_bSlotUsed[i] = TRUE;
        host.m_PlaybackRights[i] = TRUE;
        host.m_strCameraName[i] = Text(kCameraNames[i][0], kCameraNames[i][1]);
    }
}

class CPageWnd : public CWnd {
public:
    BOOL Open(const char* title, int w, int h) {
        return CreateEx(0, nullptr, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, w, h, nullptr,
                        nullptr);
    }

protected:
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect c;
        GetClientRect(&c);
        dc->FillSolidRect(&c, RGB(47, 52, 57));
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The class has no message map, so the erase message is routed by hand; its wParam carries
        // the device context. Returning TRUE without calling CWnd::WindowProc skips the default
        // erase.
        if (message == WM_ERASEBKGND)
            return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The time bar with a row per camera: at the day scale with the A and B marks, or zoomed in, with a
// narrow bar below at every zoom level whose labels thin out so that they never overlap.
bool SnapTimeBar(const char* path, bool zoomed) {
    CLanguage language;
    FillCameras();
    CPageWnd page;
    page.Open("playback", 740, zoomed ? 500 : 230);
    const PbTime day = Local(2026, 3, 10);
    auto fill = [day](CPlayBarTimeCtrl_ForOrbis* t, int rows) {
        t->SetTimeRange(day, day + 86399);
        for (int row = 0; row < rows; ++row) {
            PlayBarRow r;
            r.m_nRowId = row;
            r.m_nDeviceIndex = row;
            std::strncpy(r.m_szName, PbHost().m_strCameraName[row], sizeof r.m_szName - 1);
            t->SetRow(r);
            std::vector<PlayBarSection> sections;
            for (const CGalleryStore::Segment& g : CGalleryStore::Segments())
                if (g.camera == row)
                    sections.push_back({row, PbTime(g.start), PbTime(g.end), g.type, nullptr});
            // Camera 3 has no segments in the store, so these are all its row gets: 11:00 to
            // 11:25, 11:25 to 11:40 and 11:40 to 12:00 without a gap, then 12:05 to 12:20.
            if (row == 3) // a long name and a section of every kind on one row
                sections = {{row, day + 11 * 3600, day + 11 * 3600 + 1500, 1, nullptr},
                            {row, day + 11 * 3600 + 1500, day + 11 * 3600 + 2400, 2, nullptr},
                            {row, day + 11 * 3600 + 2400, day + 12 * 3600, 4, nullptr},
                            {row, day + 12 * 3600 + 300, day + 12 * 3600 + 1200, 8, nullptr}};
            for (size_t i = 0; i + 1 < sections.size(); ++i)
                sections[i].m_pNext = &sections[i + 1];
            // A row without sections, such as camera 4's, passes null, because an empty vector has
            // no element 0.
            t->SetSections(sections.empty() ? nullptr : &sections[0], row);
        }
    };
    CPlayBarCtrlWnd bar;
    bar.Create(CRect(6, 6, 734, 224), &page, 100);
    CPlayBarTimeCtrl_ForOrbis* t = bar.GetPlayBarTimeCtrl();
    fill(t, 6);
    t->SelectRow(1);
    // Narrow one-row bars at the zoom levels 5, 7, 9 and 12.
    CPlayBarTimeCtrl_ForOrbis narrow[4];
    if (zoomed) {
        t->SetZoomLevel(11);
        t->SetCurTime(day + 11 * 3600 + 1800);
        const int levels[4] = {5, 7, 9, 12};
        // Bar i starts at 232 + 66 * i and is 60 pixels high, so the last spans 430 to 490 and
        // fits the page height of 500. These bars are created without a CPlayBarCtrlWnd around
        // them, and their content height and type colours are set here.
        for (int i = 0; i < 4; ++i) {
            narrow[i].Create(CRect(6, 232 + i * 66, 6 + 420, 232 + i * 66 + 60), &page, 200 + i, 0);
            narrow[i].m_nContentHeight = 60;
            for (int type : {1, 2, 4, 8}) {
                COLORREF colour = 0;
                RecordTypeColor(type, &colour);
                narrow[i].SetTypeColor(type, colour);
            }
            fill(&narrow[i], 1);
            narrow[i].SetZoomLevel(levels[i]);
            narrow[i].SetCurTime(day + 11 * 3600 + 1800);
        }
    } else {
        // The A and B messages carry no time, so the current time is moved first, to 09:00 for A
        // and to 14:30 for B. The last move, 12 * 3600 + 754, leaves the bar at 12:12:34.
        t->SetCurTime(day + 9 * 3600);
        t->SendMessage(WM_PLAYBAR_SET_REPEAT_A, 0, 0);
        t->SetCurTime(day + 14 * 3600 + 1800);
        t->SendMessage(WM_PLAYBAR_SET_REPEAT_B, 0, 0);
        t->SetCurTime(day + 12 * 3600 + 754);
    }
    // The mouse over the time area shows the time under it.
    CRect r;
    // The injected mouse position is built from the window's screen rectangle, so it stays over
    // the time area wherever the page stands.
    t->GetWindowRect(&r);
    const PlayBarScale s = t->Scale();
    gui::InjectMouseMove(r.left + s.centre + 130, r.top + s.headerHeight + 50);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    gui::InjectMouseMove(0, 0);
    // The day-scale picture never creates the narrow bars, so only those that have a window are
    // destroyed.
    for (CPlayBarTimeCtrl_ForOrbis& n : narrow)
        if (n.m_hWnd)
            n.DestroyWindow();
    bar.DestroyWindow();
    page.DestroyWindow();
    Pump();
    return saved;
}

// The search dialog on 2026-03-10, with the days that hold video marked on the calendar.
bool SnapSearch(const char* path) {
    CLanguage language;
    FillCameras();
    // The widgets reach this local store through PbHost(), so the order matters: it is initialised
    // before the dialog is created and released after the dialog's window is gone, and the host is
    // reset before the function returns, or its pointer would dangle.
    CDiskClass store;
    store.SetLibrary(GalleryStoreLibrary());
    SERVICE_PARAM params{};
    store.Init(&params);
    PbHost().m_pDiskClass = &store;
    CPageWnd page;
    page.Open("playback", 740, 500);
    CDlgSearchRecord dialog;
    dialog.Create(&page);
    dialog.ShowWindow(SW_SHOW);
    dialog.m_calendar.SetCurDate(Local(2026, 3, 10, 12));
    dialog.SendMessage(WM_CALENDAR_CLICKED, 0, 0);
    dialog.SetSpan(Local(2026, 3, 10, 8), Local(2026, 3, 10, 17, 30));
    CRecordListWnd& list = dialog.m_display.m_list;
    list.m_bChecked[2] = 0;
    list.m_bChecked[4] = 0;
    list.m_nChosenCamera = 0;
    // The marker at 07:20 falls inside camera 0's type 8 segment, which runs from 07:10 to 07:30.
    list.ShowMarker(Local(2026, 3, 10, 7, 20));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    page.DestroyWindow();
    store.Release();
    PbHost() = PlaybackWidgetHost();
    Pump();
    return saved;
}

// The record list of the backup dialog's kind: a span dragged over rows 1 to 3.
bool SnapRecordList(const char* path) {
    CLanguage language;
    FillCameras();
    CDiskClass store;
    store.SetLibrary(GalleryStoreLibrary());
    SERVICE_PARAM params{};
    store.Init(&params);
    PbHost().m_pDiskClass = &store;
    CPageWnd page;
    page.Open("records", 740, 240);
    CShowRecordWnd display;
    display.Create(CRect(6, 6, 734, 234), &page, 1);
    const PbTime day = Local(2026, 3, 10);
    CRecordListWnd& list = display.m_list;
    // Day and store are set before ReloadDay fills the list. The mask 0xFF lets types 1, 2, 4 and
    // 8 through alike.
    list.SetDayRange(day, day + 86400);
    list.SetStore();
    list.ReloadDay(0xFF);
    display.m_title.SetTitle("2026-03-10");
    int y = kRecordListRowHeight + 10;
    CRect r;
    list.GetClientRect(&r);
    // Plays a drag as three messages in client coordinates. Row number times row height plus 10
    // gives the y, so the press lands on row 1 and the move and release on row 3, while x goes
    // from half to three quarters of the width. The release repeats the last point, so the span
    // stays as dragged.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.Width() / 2, y));
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.Width() * 3 / 4, 3 * kRecordListRowHeight + 10));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.Width() * 3 / 4, 3 * kRecordListRowHeight + 10));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    display.DestroyWindow();
    page.DestroyWindow();
    store.Release();
    PbHost() = PlaybackWidgetHost();
    Pump();
    return saved;
}

// Status strips in each state, the picture-mode popup with its second row under the mouse, the text
// board, the volume strip, the picture-parameter dialog and the bare play window.
bool SnapStripAndPopups(const char* path) {
    CLanguage language;
    FillCameras();
    CPageWnd page;
    page.Open("strips", 740, 500);
    CPrepareDataWarnWnd strips[7];
    // Strip i shows state i, 24 pixels below the one before; the last spans 164 to 180, above the
    // volume strip at 200.
    for (int i = 0; i < 7; ++i) {
        strips[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                         CRect(20, 20 + 24 * i, 120, 36 + 24 * i), &page, 0x1120 + i);
        strips[i].SetState(i);
    }
    CDlgSelPlayWndMode popup;
    popup.Create(&page);
    popup.SetWindowPos(nullptr, 260, 40, 100, 49, SWP_NOZORDER | SWP_SHOWWINDOW);
    CDLgPBScreen board;
    board.Create(&page);
    board.SetWindowPos(nullptr, 380, 20, 212, 258, SWP_NOZORDER);
    board.m_strText =
        Text("POS 2  2026-03-10 12:04:55\r\nMILK 1L x2   3.20\r\nBREAD        1.10\r\nTOTAL        4.30",
             "POS 2  2026-03-10 12:04:55\r\n牛奶 1升 x2   3.20\r\n面包         1.10\r\n合计         4.30");
    board.Invalidate();
    CDlgPBVolume volume;
    volume.Create(&page);
    volume.SetWindowPos(nullptr, 20, 200, 140, 28, SWP_NOZORDER | SWP_SHOWWINDOW);
    CDlgPlay play;
    play.Create(&page);
    play.SetWindowPos(nullptr, 610, 20, 110, 90, SWP_NOZORDER | SWP_SHOWWINDOW);
    CDlgVideoParamPlayBack params;
    params.m_nPort = 0;
    params.Create(IDD_VIDEO_PARAM_PLAYBACK, &page);
    params.SetWindowPos(nullptr, 40, 260, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
    params.m_sliders[CDlgVideoParamPlayBack::kBrightness].SetPos(90);
    params.Apply();
    // In a popup 49 pixels high, y 35 lies in the lower half, over the second row. The message
    // goes straight to the popup, so no pointer has to be moved away afterwards.
    popup.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 35));
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    params.DestroyWindow();
    play.DestroyWindow();
    volume.DestroyWindow();
    board.DestroyWindow();
    popup.DestroyWindow();
    for (CPrepareDataWarnWnd& s : strips)
        s.DestroyWindow();
    page.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
    Pump();
    return saved;
}

} // namespace

int SnapPlaybackWidgetPages(const char* folder, int first) {
    // The comma expression runs the registration inside a static's initialiser, so later calls of
    // this function do not repeat it.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"playback-timebar", [](const char* path) { return SnapTimeBar(path, false); }},
            {"playback-timebar-zoomed", [](const char* path) { return SnapTimeBar(path, true); }},
            {"playback-search", SnapSearch},
            {"playback-record-list", SnapRecordList},
            {"playback-strip-popups", SnapStripAndPopups},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}

StoreLibrary PlaybackGalleryStoreLibrary() {
    return GalleryStoreLibrary();
}

// Replaces the whole host, so call it before setting m_pDiskClass, not after.
void FillPlaybackGalleryCameras() {
    FillCameras();
}
