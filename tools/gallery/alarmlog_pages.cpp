// Alarm-log playback pages over made-up cameras and alarm records of 2026-03-10.
#include "alarmlog_pages.h"
#include "toolkit_pages.h"

#include "playback/alarmlog/log_play.h"
#include "core/stored_time.h"
#include "playback/widgets/host.h"
#include "res/app_resources.h"

#include "platform/gui/resource.h"

namespace {

// CTime reads the parts as local time, so the time_t differs between time zones while the hour
// shown locally stays as written here.
time_t Local(int h, int mi, int s) {
    return time_t(CTime(2026, 3, 10, h, mi, s).GetTime());
}

void NameCameras() {
    const char* names[6] = {"Lobby", "Gate", "Parking", "Stairs", "Office", "Store room"};
    // A fresh host first, so nothing from an earlier page stays in the slots beyond the six named
    // here.
    PbHost() = PlaybackWidgetHost();
    for (int slot = 0; slot < 6; ++slot) {
        PbHost().m_bSlotUsed[slot] = TRUE;
        PbHost().m_strCameraName[slot] = names[slot];
        PbHost().m_PlaybackRights[slot] = TRUE;
    }
}

// `linked` holds one bit per camera slot, while `device` is a plain index.
SysLogRecord Alarm(LONG type, time_t t, LONG device, ULONGLONG linked) {
    SysLogRecord r;
    r.LogTime = alarmlog::StoredTimeOf(t);
    r.MajorLogType = 1;
    r.SubLogType = type;
    r.DeviceID = device;
    r.LinkRecCamera = linked;
    return r;
}

// Seven alarms in time order. The masks follow the slots of NameCameras: 0x30 is bits 4 and 5, the
// office and the store room. SnapModes asks for the alarm at 11:47:19 by its time, so that one has
// to change in both places.
std::vector<SysLogRecord> DayAlarms() {
    return {Alarm(3, Local(8, 12, 4), 1, 0x3),   Alarm(1, Local(9, 30, 0), 0, 0x1),
            Alarm(7, Local(10, 5, 41), 3, 0x8),  Alarm(5, Local(11, 47, 19), 2, 0x4),
            Alarm(3, Local(13, 2, 55), 4, 0x30), Alarm(1, Local(15, 20, 10), -1, 0x7),
            Alarm(3, Local(17, 44, 8), 5, 0x20)};
}

class CPage : public CWnd {
public:
    // Placed at 20, 20: with 220 x 640 it ends at 240, 660 and leaves an even margin of 20 on the
    // 260 x 680 desktop set below.
    BOOL Open(int w, int h) {
        return CreateEx(0, nullptr, "alarmlog", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, w, h,
                        nullptr, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Paints the grey ground itself and returns TRUE, which tells Windows that the background
        // is done. For this message wParam carries the device context.
        if (message == WM_ERASEBKGND) {
            CRect c;
            GetClientRect(&c);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&c, RGB(74, 77, 80));
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The mode panel as the page shows it after a search: the square buttons enabled and the board
// showing the alarm at the play time.
bool SnapModes(const char* path) {
    CLanguage language;
    NameCameras();
    LogHost() = LogPlayHost();
    CPage page;
    page.Open(220, 640);
    auto* panel =
        static_cast<CPlayback_TypeCtrlWnd*>(CreatePlaybackModePanel(&page, CRect(0, 0, 220, 640), 0x1000));
    for (UINT id : {IDC_MODE_BACKUP, IDC_MODE_INTELLI, IDC_MODE_DIVIDE})
        panel->Button(id).EnableWindow(TRUE);
    LogNodeList list;
    for (const SysLogRecord& r : DayAlarms())
        list.AddNode(r);
    panel->AlarmText().Take(list);
    // The exact second of the fourth record in DayAlarms, the one on the parking camera.
    panel->AlarmTextTick(Local(11, 47, 19), true);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // The panel belongs to this function: its window goes first, then the object, and both before
    // the page that is its parent.
    panel->DestroyWindow();
    delete panel;
    page.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
    return saved;
}

// The alarm-log panel between the mode buttons, with the day's alarms of every type.
bool SnapSearch(const char* path) {
    CLanguage language;
    NameCameras();
    LogHost() = LogPlayHost();
    CPage page;
    page.Open(220, 640);
    auto* panel =
        static_cast<CPlayback_TypeCtrlWnd*>(CreatePlaybackModePanel(&page, CRect(0, 0, 220, 640), 0x1000));
    // Called directly in place of a click, to bring up the log panel before it is filled.
    panel->OnButton(IDC_MODE_ALARM_LOG);
    CDlgLogPlay& log = panel->LogPanel();
    // The whole day in seconds from midnight: 24 x 3600 - 1 = 86399 is 23:59:59.
    log.SetSpan(Local(0, 0, 0), 0, 86399);
    std::vector<alarmlog::AlarmRow> rows;
    for (const SysLogRecord& r : DayAlarms()) {
        alarmlog::AlarmRow row;
        // A record that MakeRow turns down is left out of the list.
        if (alarmlog::MakeRow(r, &row))
            rows.push_back(row);
    }
    log.AddRows(rows);
    // Rows count from 0, so this selects the fourth.
    log.m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    panel->DestroyWindow();
    delete panel;
    page.DestroyWindow();
    PbHost() = PlaybackWidgetHost();
    return saved;
}

} // namespace

int SnapAlarmLogPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    // Loaded once for all the pages and freed after the last, as the windows draw from this set
    // while they are up.
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The mode panel is tall: a tall desktop while these are taken.
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(260, 680);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"alarmlog-modes", SnapModes},
                                                      {"alarmlog-search", SnapSearch},
                                                  });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
