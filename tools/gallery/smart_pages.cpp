// The intelligent search and segmented playback pages, over the playback pages' made-up store: the
// first picture of "Lobby" on 2026-03-10 with two regions drawn, the control bar paused at a hit,
// the result window with the camera's day in its record list (a span from 10:00 dragged on it) over
// the time bar with the camera's pieces, and the settings panel listing three hits; and the segmented
// panel with nine segments of a morning.
#include "smart_pages.h"
#include "playback_pages.h"
#include "toolkit_pages.h"

#include "engine/disk_class.h"
#include "playback/widgets/host.h"
#include "res/app_resources.h"
#include "playback/smart/smart_windows.h"
#include "media/streamgen/encoder.h"

#include "platform/gui/resource.h"
#include "quarvane/quarvane.h"

#include <cstring>

namespace {

time_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return time_t(CTime(y, mo, d, h, mi, s).GetTime());
}

ULONGLONG SixCameras() {
    return 0x3F;
}

void GalleryRange(time_t* start, time_t* end) {
    *start = Local(2026, 3, 10, 8);
    *end = Local(2026, 3, 10, 17, 30);
}

// A generated picture as the saved first picture of the search window.
void WriteFirstPicture(const std::string& path) {
    const int w = 704, h = 576;
    std::vector<BYTE> i420;
    streamgen::DrawTestPicture(w, h, 40, 25, &i420);
    std::vector<BYTE> yv12(i420.size());
    const size_t area = size_t(w) * h, quarter = area / 4;
    std::memcpy(yv12.data(), i420.data(), area);
    std::memcpy(yv12.data() + area, i420.data() + area + quarter, quarter);
    std::memcpy(yv12.data() + area + quarter, i420.data() + area, quarter);
    Reelix_ConvertToJpegFile(reinterpret_cast<const char*>(yv12.data()), LONG(yv12.size()), w, h,
                             REELIX_T_YV12, path.c_str());
}

class CSmartPage : public CWnd {
public:
    BOOL Open(int w, int h) {
        return CreateEx(0, nullptr, "smart", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, w, h, nullptr,
                        nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            CRect c;
            GetClientRect(&c);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&c, RGB(47, 52, 57));
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct GalleryStore {
    GalleryStore() {
        store.SetLibrary(PlaybackGalleryStoreLibrary());
        SERVICE_PARAM params{};
        store.Init(&params);
        FillPlaybackGalleryCameras();
        PbHost().m_pDiskClass = &store;
        SmartWindowsHost& h = SmartHost();
        h = SmartWindowsHost();
        h.m_pfnOpenCameras = &SixCameras;
        h.m_pfnSearchRange = &GalleryRange;
    }
    ~GalleryStore() {
        SmartHost() = SmartWindowsHost();
        PbHost() = PlaybackWidgetHost();
        store.Release();
        Pump();
    }
    CDiskClass store;
};

// What a page shows of the four windows, which every page sets up alike: the search window, its
// control bar and the result window beside the settings panel; the settings panel beside the result
// window; or the result window alone as wide as in the playback page.
enum class SearchPage { Search, Settings, Records };

bool SnapSearchWindows(const char* path, SearchPage shown) {
    CLanguage language;
    GalleryStore data;
    SmartWindowsHost& h = SmartHost();
    const bool settings = shown == SearchPage::Settings, records = shown == SearchPage::Records;
    CSmartPage page;
    page.Open(736, records ? 152 : 496);
    CDlgIntelliPlay play;
    CDlgIntelliReelctl bar;
    CIntelliShowRecordWnd result;
    CDLgIntelliSet set;
    h.m_pPlay = &play;
    h.m_pBar = &bar;
    h.m_pResult = &result;
    h.m_pSet = &set;
    play.Create(&page);
    play.MoveWindow(6, 6, 420, 300);
    play.ShowWindow(shown == SearchPage::Search ? SW_SHOW : SW_HIDE);
    bar.Create(&page);
    bar.MoveWindow(6, 308, 420, 38);
    bar.ShowWindow(shown == SearchPage::Search ? SW_SHOW : SW_HIDE);
    // As high as the page's time bar area that the result window stands in for.
    result.Create(records    ? CRect(6, 6, 730, 146)
                  : settings ? CRect(360, 6, 730, 146)
                             : CRect(6, 350, 426, 490),
                  &page, 400);
    set.Create(&page);
    set.MoveWindow(settings ? 6 : 432, 6, settings ? 346 : 298, 484);
    set.ShowWindow(records ? SW_HIDE : SW_SHOW);
    time_t start = 0, end = 0;
    GalleryRange(&start, &end);
    SmartPageRecordSearch(start, end);
    set.Refresh();
    set.m_camera.SetCurSel(1);
    set.OnCameraChanged();
    set.m_calendar.SetCurDate(DWORD(Local(2026, 3, 10, 12)));
    set.MarkCalendar();
    // A drag over the record list from 10:00 to 15:00, handed to the settings as the page does.
    int from = 0, to = 0;
    result.m_list.TimeToX(PbTime(Local(2026, 3, 10, 10)), &from);
    result.m_list.TimeToX(PbTime(Local(2026, 3, 10, 15)), &to);
    result.m_list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 12));
    result.m_list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 12));
    result.m_list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to, 12));
    SmartPageSpanStart();
    SmartPageSpanEnd();
    // The first picture of the range with two regions drawn on it, the first one selected.
    WriteFirstPicture(play.Search().FirstPicturePath());
    play.SendMessage(WM_INTELLI_STOP, 0, 0);
    play.AddRegionFromRect(CRect(40, 170, 210, 300));
    play.AddRegionFromRect(CRect(260, 50, 400, 160));
    play.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 250));
    play.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 250));
    const char* hits[3] = {"20260310_091204.jpg", "20260310_113547.jpg", "20260310_142010.jpg"};
    const time_t times[3] = {Local(2026, 3, 10, 9, 12, 4), Local(2026, 3, 10, 11, 35, 47),
                             Local(2026, 3, 10, 14, 20, 10)};
    for (int i = 0; i < 3; ++i)
        set.AddResult((play.Search().PictureFolder() + "\\" + hits[i]).c_str(), times[i]);
    set.SetState(CDLgIntelliSet::Idle);
    bar.SetState(CDlgIntelliReelctl::PausedAtHit);
    result.SendMessage(WM_INTELLI_TIME, WPARAM(times[1]), 0);
    for (int i = 0; i < 2; ++i) // zoomed in around the hit
        result.SendMessage(WM_PLAYBTN_CLICK, IDC_INTELLI_LEVEL_UP, 0);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    set.DestroyWindow();
    result.DestroyWindow();
    bar.DestroyWindow();
    play.DestroyWindow();
    page.DestroyWindow();
    return saved;
}

bool SnapSegments(const char* path) {
    CLanguage language;
    GalleryStore data;
    CSmartPage page;
    page.Open(360, 496);
    CDlgDivedePlay panel;
    panel.Create(&page);
    panel.MoveWindow(6, 6, 348, 484);
    panel.ShowWindow(SW_SHOW);
    panel.FillDeviceCombo();
    time_t start = Local(2026, 3, 10, 7, 2), end = Local(2026, 3, 10, 21);
    panel.ClampToRecords(&start, &end); // the morning's gap moves the start, the evening's the end
    panel.SetTimeRange(start, end);
    panel.m_count.SetCurSel(1);
    panel.DivideRange();
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    panel.DestroyWindow();
    page.DestroyWindow();
    return saved;
}

} // namespace

int SnapSmartPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"smart-search", [](const char* path) { return SnapSearchWindows(path, SearchPage::Search); }},
            {"smart-settings",
             [](const char* path) { return SnapSearchWindows(path, SearchPage::Settings); }},
            {"smart-segments", SnapSegments},
            {"smart-records", [](const char* path) { return SnapSearchWindows(path, SearchPage::Records); }},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
