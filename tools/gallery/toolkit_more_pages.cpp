// Gallery pages of the schedule grid and the skinned scrolling controls, written as
// <folder>/NN-toolkit-<family>-<language>.png. The Latin pages switch to the English language
// library, as the program does.
#include "toolkit_pages.h"

#include "res/app_resources.h"
#include "ui/schedtable.h"
#include "ui/toolkit.h"

#include "gui/resource.h"

#include <cstdio>

namespace {

// The language of a page: the English library while a Latin page is drawn.
class PageLanguage {
public:
    PageLanguage() {
        if (!g_chs && (m_english = LoadLibrary("Tavo-2000ENU.DLL")) != nullptr)
            AfxSetResourceHandle(m_english);
    }
    ~PageLanguage() {
        if (m_english) {
            AfxSetResourceHandle(nullptr);
            FreeLibrary(m_english);
        }
    }

private:
    HMODULE m_english = nullptr;
};

SCHEDULE_SEGMENT Seg(int sh, int sm, int eh, int em, int type) {
    return SCHEDULE_SEGMENT{BYTE(sh), BYTE(sm), BYTE(eh), BYTE(em), type};
}

// A schedule grid as its owner shows it: recording periods of both types with one selected, or the
// arming periods of an alarm linkage.
bool SnapSchedule(const char* path, bool arming) {
    PageLanguage language;
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, arming ? Text("Arming time", "布防时间") : Text("Record schedule", "录像计划"),
                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 420));
    CStatic plain;
    plain.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BLACKFRAME, CRect(12, 12, 606, 356), main, 1001);
    CScheduleTableCtrl grid;
    grid.SubclassWindow(plain.Detach());
    grid.SetBkColor(RGB(192, 192, 192));
    SCHEDULE_SEGMENT block[7 * 8] = {};
    if (arming) {
        grid.SetPaintMode(1);
        for (int d = 1; d <= 5; ++d) {
            block[d * 8] = Seg(0, 0, 7, 59, 3);
            block[d * 8 + 1] = Seg(18, 0, 23, 59, 3);
        }
        block[0] = Seg(0, 0, 23, 59, 3);
        block[6 * 8] = Seg(0, 0, 23, 59, 3);
    } else {
        for (int d = 0; d < 7; ++d)
            block[d * 8] = Seg(0, 0, 7, 59, 1);
        block[1 * 8 + 1] = Seg(8, 30, 12, 29, 2);
        block[1 * 8 + 2] = Seg(13, 0, 17, 59, 1);
        block[3 * 8 + 1] = Seg(9, 0, 23, 59, 2);
        block[5 * 8 + 1] = Seg(20, 0, 21, 59, 1);
    }
    grid.SetSchedule(block);
    if (!arming)
        grid.SelectSegment(3, 1);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    main->DestroyWindow();
    return saved;
}

} // namespace

int SnapToolkitMorePages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    int failures = 0;
    struct {
        const char* name;
        bool (*snap)(const char* path);
    } pages[] = {
        {"toolkit-schedule", [](const char* path) { return SnapSchedule(path, false); }},
        {"toolkit-arming", [](const char* path) { return SnapSchedule(path, true); }},
    };
    int index = first;
    for (const auto& page : pages) {
        for (bool chinese : {false, true}) {
            g_chs = chinese;
            char path[1024];
            std::snprintf(path, sizeof path, "%s/%02d-%s-%s.png", folder, index, page.name,
                          chinese ? "chinese" : "latin");
            if (!page.snap(path)) {
                std::fprintf(stderr, "gallery: cannot write %s\n", path);
                ++failures;
            }
        }
        ++index;
    }
    return failures;
}
