// The web-client controls' windows: the time bar with a day of recordings of every type, the About
// box and the property frame of the control modules.
#include "webctl_pages.h"
#include "toolkit_pages.h"

#include "controls/shared/common.h"
#include "controls/shared/ui/module_dialogs.h"
#include "controls/shared/ui/time_bar.h"

#include "platform/gui/user.h"

#include <cstdio>

namespace {

// Three bars: a day at the default scale, an hour zoomed in with a drag cursor's view of the
// sections, and one with three rows near the lower time limit.
bool SnapTimeBars(const char* path) {
    CWnd top;
    if (!top.CreateEx(0, nullptr, "webctl", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 330, nullptr,
                      nullptr))
        return false;
    top.SetWindowPos(nullptr, 0, 0, 800, 330, SWP_NOZORDER);
    ctl::CPlayBarTimeCtrl_ForOrbis bars[3];
    const std::int64_t noon = ctl::TimeTextToTime("2026-12-13 12:00:00");
    const int heights[] = {90, 90, 130};
    int y = 0;
    for (int i = 0; i < 3; ++i) {
        bars[i].CreateBar(CRect(0, y, 800, y + heights[i]), &top, 300 + i, 0, nullptr, nullptr);
        y += heights[i] + 5;
        bars[i].SetTypeColor(1, RGB(99, 125, 163));
        bars[i].SetTypeColor(2, RGB(248, 71, 126));
        bars[i].SetTypeColor(3, RGB(81, 184, 155));
        bars[i].SetTypeColor(4, RGB(247, 199, 5));
    }
    const int rows[] = {1, 1, 3};
    for (int i = 0; i < 3; ++i) {
        for (int r = 0; r < rows[i]; ++r) {
            ctl::PlayBarRowInfo row;
            row.id = r;
            std::snprintf(row.name, sizeof row.name, "%s %d", Text("Camera", "通道"), r + 1);
            bars[i].AddRow(row);
        }
    }
    const int t = static_cast<int>(noon);
    bars[0].SetSections({{0, t - 36000, t - 18000, 1},
                         {0, t - 17000, t - 16000, 2},
                         {0, t - 9000, t - 7200, 3},
                         {0, t - 3600, t + 7200, 4},
                         {0, t + 9000, t + 20000, 7}},
                        -1);
    bars[0].SetCurTime(noon);
    bars[1].SetScaleLevel(11);
    bars[1].SetSections({{0, t - 1500, t - 600, 1}, {0, t - 300, t + 400, 2}, {0, t + 900, t + 3000, 3}}, -1);
    bars[1].SetCurTime(noon);
    bars[2].SetScaleLevel(9);
    const int low = static_cast<int>(ctl::CPlayBarTimeCtrl_Base::kLowerLimit);
    bars[2].SetSections(
        {{0, low, low + 3600, 1}, {1, low + 1800, low + 7200, 2}, {2, low + 600, low + 900, 4}}, -1);
    bars[2].SetCurTime(low + 1800);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    for (auto& b : bars)
        b.DestroyWindow();
    top.DestroyWindow();
    Pump();
    return saved;
}

// A module window of a control, shown modeless at (x, y).
template <class Dialog> bool ShowModuleDialog(Dialog& dialog, int x, int y) {
    if (!dialog.CreateModeless(nullptr))
        return false;
    dialog.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
}

// The About boxes of the live view and the log search controls.
bool SnapAboutBoxes(const char* path) {
    ctl::CControlAboutDlg live(ctl::MakeModuleDialogTexts("Livara", g_chs), nullptr);
    ctl::CControlAboutDlg logs(ctl::MakeModuleDialogTexts("Logsift", g_chs), nullptr);
    const bool shown = ShowModuleDialog(live, 20, 20) && ShowModuleDialog(logs, 400, 150);
    Pump();
    const bool saved = shown && gui::SaveDesktopPng(path);
    live.DestroyWindow();
    logs.DestroyWindow();
    Pump();
    return saved;
}

// The playback control's property frame with its one page.
bool SnapPropertyPages(const char* path) {
    const ctl::ModuleDialogTexts texts = ctl::MakeModuleDialogTexts("Replayo", g_chs);
    ctl::CControlPropSheet sheet(texts, nullptr, std::make_unique<ctl::CControlPropPage>(texts));
    const bool shown = ShowModuleDialog(sheet, 180, 40);
    Pump();
    const bool saved = shown && gui::SaveDesktopPng(path);
    sheet.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

int SnapWebctlPages(const char* folder, int first) {
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    gui::SetDesktopSize(800, 330);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {{"webctl-time-bar", SnapTimeBars},
                                                   {"webctl-about", SnapAboutBoxes},
                                                   {"webctl-properties", SnapPropertyPages}});
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    return failures;
}
