#include "emap/ui/emap_dialog.h"
#include "emap/ui/emap_frame.h"
#include "emap/ui/emap_strings.h"

#include "gui/commctrl.h"
#include "gui/picture.h"
#include "gui/resource.h"
#include "res/app_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace {

const bool kRegistered = (gui::RegisterResources(nullptr, TavoAppResources()), InitCommonControls(), true);

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

class CTop : public CWnd {
public:
    BOOL Open() {
        return CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 900, 600, nullptr,
                        nullptr);
    }
    std::vector<std::pair<UINT, LPARAM>> got;
    DWORD handledOn = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == EMAP_WM_ALARM) {
            got.emplace_back(message, lParam);
            handledOn = GetCurrentThreadId();
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A map over a drawn plan with a camera on slot 5 and an alarm input on slot 3, port 2.
struct EmapWindows : ::testing::Test {
    EmapMemoryStore store;
    std::string plan;
    CTop top;
    CEmapNew dialog;

    void SetUp() override {
        ASSERT_TRUE(kRegistered);
        InstallEmapStrings();
        plan = (std::filesystem::temp_directory_path() / ("emap_ui_" + std::to_string(getpid()) + ".png"))
                   .string();
        gui::Picture p;
        p.width = 400;
        p.height = 300;
        p.pixels.assign(size_t(p.width) * p.height, 0xFFE0E0E0u);
        ASSERT_TRUE(gui::SavePicture(p, plan.c_str(), gui::PictureFormat::Png));
        EMAP_INFO m;
        m.Highlsh = 0;
        std::strcpy(m.MapName, "floor");
        std::strcpy(m.SavePath, plan.c_str());
        store.AddMap(&m);
        for (auto [name, type, link, temp] : {std::tuple{"cam", 593, 5, 0}, std::tuple{"input", 597, 3, 2}}) {
            EMAP_ELEMENT_INFO e;
            e.MapBelongLsh = m.Maplsh;
            std::strcpy(e.ElementName, name);
            e.ElementType = type;
            e.LinkObjectLsh = link;
            e.LinkObjectTemp = temp;
            e.xPos = 300;
            e.yPos = 600;
            store.AddElement(&e);
        }
        EmapData().SetStore(&store);
        ASSERT_TRUE(top.Open());
        ASSERT_TRUE(dialog.Create(&top));
        dialog.MoveWindow(0, 0, 900, 600);
        dialog.ShowAll(TRUE);
        Pump();
    }
    void TearDown() override {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        if (top.m_hWnd)
            top.DestroyWindow();
        EmapData().SetStore(nullptr);
        std::filesystem::remove(plan);
    }
    CEMapElement* Element(const char* name) { return dialog.Canvas().Element(name); }
};

TEST_F(EmapWindows, AlarmBlinksOnBeginAndStopsWhenCleared) {
    ASSERT_TRUE(dialog.Canvas().IsMapLoaded());
    ASSERT_FALSE(dialog.IsEditMode()); // a system with maps opens outside edit mode
    ASSERT_NE(Element("cam"), nullptr);
    EMAP_ALARM_INFO info;
    info.kind = 3;
    info.source = 5;
    info.channel = 0;
    dialog.SetAlarmState(TRUE, EMAP_KIND_CAMERA, 5, 0, &info);
    EXPECT_TRUE(Element("cam")->IsAlarming());
    EXPECT_TRUE(Element("cam")->IsRed());
    EXPECT_NE(Element("cam")->AlarmText().Find(EmapLoadStr(1218)), -1);
    EXPECT_FALSE(Element("input")->IsAlarming());

    // An alarm for an object no element stands for is not kept.
    dialog.SetAlarmState(TRUE, EMAP_KIND_CAMERA, 9, 0, nullptr);
    EXPECT_EQ(dialog.Keys().Keys().size(), 1u);

    // Edit mode shows no alarm; leaving it shows the held alarm again.
    dialog.ToggleEditMode();
    EXPECT_FALSE(Element("cam")->IsAlarming());
    dialog.ToggleEditMode();
    EXPECT_TRUE(Element("cam")->IsAlarming());

    dialog.SetAlarmState(FALSE, EMAP_KIND_CAMERA, 5, 0, nullptr);
    EXPECT_FALSE(Element("cam")->IsAlarming());
    EXPECT_FALSE(dialog.HasAlarms());

    dialog.SetAlarmState(TRUE, EMAP_KIND_ALARM, 3, 2, nullptr);
    EXPECT_TRUE(Element("input")->IsAlarming());
    dialog.ClearAllAlarms();
    EXPECT_FALSE(Element("input")->IsAlarming());
}

TEST_F(EmapWindows, DraggedPositionIsStoredWhenEditModeEnds) {
    dialog.ToggleEditMode();
    CEMapElement* cam = Element("cam");
    ASSERT_NE(cam, nullptr);
    CRect r;
    cam->GetWindowRect(&r);
    dialog.Canvas().ScreenToClient(&r);
    cam->MoveWindow(r.left + 40, r.top + 30, r.Width(), r.Height());
    dialog.Canvas().PostMessage(EMAP_WM_ELEMENT_MOVED, reinterpret_cast<WPARAM>(new CString("cam")),
                                reinterpret_cast<LPARAM>(new POINT{r.left + 40, r.top + 30}));
    Pump();
    dialog.ToggleEditMode();
    EMAP_ELEMENT_INFO stored;
    ASSERT_TRUE(EmapData().GetElementInfoByLsh(1, 1, &stored));
    EXPECT_EQ(stored.xPos, 300 + 40 * 1000 / 400);
    EXPECT_EQ(stored.yPos, 600 + 30 * 1000 / 300);
    EXPECT_EQ(store.elements[0].xPos, stored.xPos);
}

TEST(EmapForward, MarksFromAnotherThreadArriveOnTheWindowsThread) {
    ASSERT_TRUE(kRegistered);
    CTop top;
    ASSERT_TRUE(top.Open());
    CEmapAlarmForward forward;
    forward.EmapAlarm(3, 5, 0, StoredOleTime()); // no window yet: dropped
    forward.SetFrameWindow(top.m_hWnd);
    std::thread engine([&] { forward.EmapAlarm(3, 5, 0, StoredOleTime()); });
    engine.join();
    Pump();
    ASSERT_EQ(top.got.size(), 1u);
    EXPECT_EQ(top.handledOn, GetCurrentThreadId());
    std::unique_ptr<EMAP_ALARM_INFO> info(reinterpret_cast<EMAP_ALARM_INFO*>(top.got[0].second));
    EXPECT_EQ(info->kind, 3);
    EXPECT_EQ(info->source, 5);
    EXPECT_FALSE(forward.SmsReady());
    EXPECT_EQ(forward.SendTestMail(MailInfoRecord()), -1);
    top.DestroyWindow();
}

} // namespace
