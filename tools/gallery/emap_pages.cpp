// E-map pages over a drawn floor plan, two maps and made-up cameras and alarm inputs.
#include "emap_pages.h"
#include "toolkit_pages.h"

#include "emap/ui/emap_dialog.h"
#include "emap/ui/emap_edit.h"
#include "emap/ui/emap_strings.h"
#include "engine/app_object.h"
#include "platform/gui/picture.h"
#include "platform/gui/resource.h"
#include "res/app_resources.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// The e-map code works on this store through the pointer that Setup hands to EmapData(). At file
// scope it outlives every dialog, and Teardown takes the pointer back.
EmapMemoryStore g_store;
// Path of the plan picture. SnapEmapPages must set it before the first page, because Setup copies
// it into both maps.
std::string g_plan;

// A floor plan: rooms outlined on a light ground.
void DrawPlan(const std::string& path) {
    gui::Picture p;
    p.width = 800;
    p.height = 560;
    p.pixels.assign(size_t(p.width) * p.height, 0xFFE8E4D8u);
    // Draws a frame four pixels thick that grows inwards from the given corners, both inclusive:
    // box(20, 20, 300, 260) fills rows 20 to 23 and 257 to 260, and columns 20 to 23 and 297 to
    // 300. Nothing is clipped, so the corners must lie inside the 800 by 560 picture.
    auto box = [&](int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x)
            for (int t = 0; t < 4; ++t)
                p.Row(y0 + t)[x] = p.Row(y1 - t)[x] = 0xFF404850u;
        for (int y = y0; y <= y1; ++y)
            for (int t = 0; t < 4; ++t)
                p.Row(y)[x0 + t] = p.Row(y)[x1 - t] = 0xFF404850u;
    };
    box(20, 20, 779, 539);
    box(20, 20, 300, 260);
    box(300, 20, 560, 260);
    box(560, 20, 779, 300);
    box(20, 340, 420, 539);
    gui::SavePicture(p, path.c_str(), gui::PictureFormat::Png);
}

void Setup() {
    // A fresh store for each picture; otherwise every page would add its two maps to those of the
    // page before.
    g_store = EmapMemoryStore();
    EmapData().SetStore(&g_store);
    const char* cams[4] = {"Lobby", "Gate", "Office", "Stairs"};
    // Elements refer to cameras by slot: 0 Lobby, 1 Gate, 2 Office. Slot 3, Stairs, is put on no
    // map, so the camera page has a free camera to tick.
    for (int i = 0; i < 4; ++i) {
        theApp.m_Dev[i].IsUsed = 1;
        std::strcpy(theApp.m_Dev[i].Camera.CameraName, cams[i]);
    }
    theApp.m_Sensor[0].IsUsed = 1;
    std::strcpy(theApp.m_Sensor[0].SensorName, "Door contact");
    theApp.m_Sensor[1].IsUsed = 1;
    std::strcpy(theApp.m_Sensor[1].SensorName, "Window contact");
    auto map = [&](const char* name, LONG parent) {
        EMAP_INFO m;
        m.Highlsh = parent;
        std::strcpy(m.MapName, name);
        std::strcpy(m.SavePath, g_plan.c_str());
        g_store.AddMap(&m);
        return m.Maplsh;
    };
    // The ground floor comes first because its number is the parent of the store room, and the
    // elements need both numbers.
    const LONG floor = map("Ground floor", 0);
    const LONG store = map("Store room", floor);
    // `link` is a camera or input slot, but for the "Store room" element it is the number of the
    // map it leads to. Positions are not plan pixels: that element sits at y 800 while the plan is
    // 560 high.
    auto element = [&](LONG on, const char* name, LONG type, LONG link, LONG temp, LONG x, LONG y) {
        EMAP_ELEMENT_INFO e;
        e.MapBelongLsh = on;
        std::strcpy(e.ElementName, name);
        e.ElementType = type;
        e.LinkObjectLsh = link;
        e.LinkObjectTemp = temp;
        e.xPos = x;
        e.yPos = y;
        g_store.AddElement(&e);
    };
    element(floor, "Lobby", 593, 0, 0, 180, 300);
    element(floor, "Gate", 594, 1, 0, 700, 420);
    element(floor, "Door contact", 597, 0, 0, 420, 150);
    element(floor, "Store room", 602, store, -1, 220, 800);
    element(store, "Office", 595, 2, 0, 500, 500);
}

// Clears exactly the slots Setup filled, devices 0 to 3 and inputs 0 and 1, since theApp lives on
// after the picture. A slot added there must be cleared here too.
void Teardown() {
    EmapData().SetStore(nullptr);
    for (int i = 0; i < 4; ++i)
        theApp.m_Dev[i].Record() = NvrDevRecord();
    theApp.m_Sensor[0] = theApp.m_Sensor[1] = SensorDeviceRecord();
}

class CPage : public CWnd {
public:
    BOOL Open(int w, int h) {
        return CreateEx(0, nullptr, "emap", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, nullptr,
                        nullptr);
    }
};

bool SnapMain(const char* path, bool edit) {
    CLanguage language;
    InstallEmapStrings();
    Setup();
    CPage page;
    page.Open(1000, 640);
    // Owned here: after the picture the window is destroyed and the object deleted, both before
    // the host page closes and Teardown removes the store.
    auto* dialog = new CEmapNew;
    dialog->Create(&page);
    dialog->MoveWindow(0, 0, 1000, 640);
    dialog->ShowAll(TRUE);
    if (edit) {
        dialog->ToggleEditMode();
        dialog->Canvas().SelectElement(dialog->Canvas().Element("Gate"));
        dialog->SetElementSelected(TRUE);
    } else {
        EMAP_ALARM_INFO info;
        info.kind = 3;
        info.source = 1;
        info.channel = 0;
        dialog->SetAlarmState(TRUE, EMAP_KIND_CAMERA, 1, 0, &info);
        CEmapPreview& popup = dialog->Preview(0);
        popup.SetWindowText("Lobby");
        // SWP_NOSIZE makes the two zeros count for nothing, so the pop-up only moves and keeps its
        // own size.
        popup.SetWindowPos(nullptr, 560, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        popup.ShowWindow(SW_SHOW);
    }
    Pump();
    // The result is kept until the end, so a failed save still runs the whole clean-up.
    const bool saved = gui::SaveDesktopPng(path);
    dialog->DestroyWindow();
    delete dialog;
    page.DestroyWindow();
    Teardown();
    return saved;
}

bool SnapView(const char* path) {
    return SnapMain(path, false);
}
bool SnapEdit(const char* path) {
    return SnapMain(path, true);
}

bool SnapProperties(const char* path, LONG kind) {
    CLanguage language;
    InstallEmapStrings();
    Setup();
    // No CEmapNew is opened here, so the data is loaded by hand, once Setup has put the store in
    // place.
    EmapData().InitData();
    g_CurMapLsh = 1;
    CEmapEditDlg dialog(kind, 1, -1, kind == EMAP_KIND_MAP ? 1 : -1, kind != EMAP_KIND_MAP, nullptr);
    // Modeless, so that the code runs on to the picture instead of waiting for a user to close the
    // dialog.
    dialog.CreateModeless(nullptr);
    dialog.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);
    // The cameras and the input already on the maps show greyed; a free one is ticked.
    if (auto* page = dynamic_cast<CEmapElementPage*>(dialog.Page()))
        page->TickRow(kind == EMAP_KIND_ALARM ? 100 : kind == EMAP_KIND_CAMERA ? 3 : 2);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    // The current map is a global; it is set back so that the next page does not inherit map 1.
    g_CurMapLsh = -1;
    Teardown();
    return saved;
}

bool SnapMapPage(const char* path) {
    return SnapProperties(path, EMAP_KIND_MAP);
}
bool SnapCameraPage(const char* path) {
    return SnapProperties(path, EMAP_KIND_CAMERA);
}
bool SnapLinkPage(const char* path) {
    return SnapProperties(path, EMAP_KIND_LINK);
}
bool SnapAlarmPage(const char* path) {
    return SnapProperties(path, EMAP_KIND_ALARM);
}

} // namespace

int SnapEmapPages(const char* folder, int first) {
    // The comma operator drops the call's result and stores true; as a static, it registers the
    // resources on the first call only.
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The process number in the name keeps two galleries running at once from overwriting or
    // deleting each other's plan.
    g_plan = (std::filesystem::temp_directory_path() / ("gallery_plan_" + std::to_string(getpid()) + ".png"))
                 .string();
    DrawPlan(g_plan);
    RECT desktop{};
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    // The size of the host page in SnapMain, so the dialog fills the whole picture. The old size,
    // read just above, is put back after the last page.
    gui::SetDesktopSize(1000, 640);
    const int failures = SnapPagesInBothLanguages(folder, first,
                                                  {
                                                      {"emap-view", SnapView},
                                                      {"emap-edit", SnapEdit},
                                                      {"emap-map-page", SnapMapPage},
                                                      {"emap-camera-page", SnapCameraPage},
                                                      {"emap-link-page", SnapLinkPage},
                                                      {"emap-alarm-page", SnapAlarmPage},
                                                  });
    gui::SetDesktopSize(desktop.right - desktop.left, desktop.bottom - desktop.top);
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    // Removed only now, since the maps of every page point to this file.
    std::filesystem::remove(g_plan);
    return failures;
}
