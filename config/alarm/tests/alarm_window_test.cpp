// The alarm message window: which keys give rows and what the rows say, the 300-row limit, the bar
// line, and the playback request of a double click.
#include "config/alarm/alarm_message.h"
#include "config/alarm/alarm_window.h"
#include "config/alarm/trig_rules.h"
#include "config/system/dialog_kit.h"

#include "engine/app_object.h"
#include "platform/gui/resource.h"
#include "platform/gui/user.h"
#include "tests/support/box_app.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

class AlarmWindow : public ::testing::Test {
protected:
    void SetUp() override {
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        theApp.ResetConfig();
        for (LONG slot : {0, 1, 2}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%ld", static_cast<long>(slot + 1));
        }
        // Motion on camera 2 records cameras 1, 2 and the unused slot 5; camera 1's video loss
        // records nothing.
        TrigParam& motion = theApp.m_Dev[1].Camera.Param.MoveDetect.Trig;
        motion.HandleType = TrigRecord | TrigRelay;
        motion.RecordChannel[0] = 0x23;
        theApp.m_Sensor[4].IsUsed = 1;
        std::strcpy(theApp.m_Sensor[4].SensorName, "door");
        theApp.m_Sensor[4].Trig.HandleType = TrigRecord;
        theApp.m_Sensor[4].Trig.RecordChannel[1] = 0x1; // slot 32, not in use
        theApp.m_Excpt[1].type = AlarmKindDiskError;
        std::strcpy(theApp.m_Excpt[1].ExceptionName, "disk");
    }
    void TearDown() override {
        theApp.ResetConfig();
        gui::UnregisterResources(nullptr);
    }
};

TEST_F(AlarmWindow, KeysNameTheirSourceAndRecordedCameras) {
    struct Case {
        DWORD key;
        bool shown;
        LONG kind, index;
        const char* name;
        ULONGLONG mask;
        const char* cameras;
    } cases[] = {
        {300100, true, AlarmKindMotion, 1, "cam2", 0x23, "cam1/cam2"},
        {200000, true, AlarmKindVideoLoss, 0, "cam1", 0, ""},
        {100403, true, AlarmKindInput, 4, "door", 1ULL << 32, ""},
        {800100, true, AlarmKindDiskError, 1, "disk", 0, ""},
        {800000, true, AlarmKindDiskError, 1, "disk", 0, ""}, // matched by kind
        {300300 + 6300, false, 0, 0, "", 0, ""},              // slot 66: beyond the slots
        {309900, false, 0, 0, "", 0, ""},                     // slot 99
        {300500, false, 0, 0, "", 0, ""},                     // slot 5 is not in use
        {109900, false, 0, 0, "", 0, ""},                     // input 99 of 96
        {100500, false, 0, 0, "", 0, ""},                     // input 5 not in use
        {600000, false, 0, 0, "", 0, ""},                     // no disk-full exception listed
        {1100000, false, 0, 0, "", 0, ""},                    // a kind without a source
        {0xFFFFFFFF, false, 0, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        AlarmMessage m;
        ASSERT_EQ(DescribeAlarm(c.key, &m), c.shown) << c.key;
        if (!c.shown)
            continue;
        EXPECT_EQ(m.source.kind, c.kind) << c.key;
        EXPECT_EQ(m.source.index, c.index) << c.key;
        EXPECT_EQ(m.sourceName, c.name) << c.key;
        EXPECT_EQ(m.recordMask, c.mask) << c.key;
        EXPECT_EQ(m.recordCameras, c.cameras) << c.key;
    }
}

// The main window as the alarm window sees it: counts the playback requests that reach it.
class PlaybackAsked : public CWnd {
public:
    int asked = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CDlgAlarm::WM_ALARM_PLAYBACK)
            ++asked;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(AlarmWindow, RowsBarLineAndPlaybackRequest) {
    tavo::test::FreshBoxApp(); // the application AfxGetThread answers
    PlaybackAsked owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CWinThread* thread = AfxGetThread();
    ASSERT_NE(thread, nullptr);
    CWnd* savedMain = thread->m_pMainWnd;
    thread->m_pMainWnd = &owner;
    CDlgAlarm window;
    ASSERT_TRUE(window.Create(&owner));
    window.MoveWindow(0, 200, 800, CDlgAlarm::kBarHeight);
    const time_t t0 = 1700000000;
    EXPECT_FALSE(window.AddAlarm(309900, t0)); // dropped: no row, no flash
    EXPECT_EQ(window.RowCount(), 0);
    EXPECT_FALSE(window.m_bFlash);
    ASSERT_TRUE(window.AddAlarm(300100, t0));
    ASSERT_TRUE(window.AddAlarm(800100, t0 + 5));
    ASSERT_EQ(window.RowCount(), 2);
    CListCtrl& list = window.m_listAlarm;
    // Newest first; the exception's row carries its name.
    EXPECT_EQ(std::string(list.GetItemText(0, 3)), "disk");
    EXPECT_EQ(std::string(list.GetItemText(1, 3)), "cam2");
    EXPECT_EQ(std::string(list.GetItemText(1, 4)), "cam1/cam2");
    EXPECT_EQ(std::string(list.GetItemText(1, 5)), "35");
    EXPECT_EQ(std::string(list.GetItemText(1, 2)), "1700000000");
    EXPECT_EQ(list.GetItemData(1), 1u);
    // The closed bar flashes and names the newest alarm.
    EXPECT_TRUE(window.m_bFlash);
    EXPECT_NE(std::string(window.m_strLastAlarm).find("disk"), std::string::npos);
    // A double click on the motion row asks the main window for its cameras from the alarm time.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    NMHDR nm{window.m_listAlarm.m_hWnd, CDlgAlarm::IDC_LIST, static_cast<UINT>(NM_DBLCLK)};
    window.SendMessage(WM_NOTIFY, CDlgAlarm::IDC_LIST, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(window.m_u64AlarmPlayChans, 0x23u);
    EXPECT_EQ(window.m_tAlarmPlayTime, t0);
    EXPECT_EQ(list.GetItemData(1), 0u);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return owner.asked == 1; }));
    // A real double click on the newest row (the pointer's own clicks, the list opened): the disk
    // alarm records nothing, so its row only turns black and no playback is asked for.
    window.MoveWindow(0, 100, 800, 200);
    window.ShowWindow(SW_SHOWNOACTIVATE);
    tavo::test::Pump();
    CRect item;
    ASSERT_TRUE(list.GetItemRect(0, &item, LVIR_BOUNDS));
    list.ClientToScreen(&item);
    gui::InjectMouseMove(item.left + 150, item.CenterPoint().y, 1000);
    for (DWORD at : {1000u, 1100u}) {
        gui::InjectMouseButton(gui::MouseButton::Left, true, at);
        gui::InjectMouseButton(gui::MouseButton::Left, false, at + 10);
    }
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return list.GetItemData(0) == 0u; }));
    tavo::test::Pump();
    EXPECT_EQ(owner.asked, 1);
    EXPECT_EQ(window.m_u64AlarmPlayChans, 0x23u);
    EXPECT_EQ(window.m_tAlarmPlayTime, t0);
    // Never more than 300 rows: the oldest goes.
    for (int i = 0; i < 310; ++i)
        window.AddAlarm(200000, t0 + 10 + i);
    EXPECT_EQ(window.RowCount(), CDlgAlarm::kMaxRows);
    EXPECT_EQ(std::string(list.GetItemText(0, 2)), std::to_string(t0 + 319));
    // The clear button empties the list and the bar line.
    window.SendMessage(WM_COMMAND, CDlgAlarm::IDC_CLEAR);
    EXPECT_EQ(window.RowCount(), 0);
    EXPECT_EQ(std::string(window.m_strLastAlarm).find("cam"), std::string::npos);
    window.DestroyWindow();
    thread->m_pMainWnd = savedMain;
    owner.DestroyWindow();
}

// A click opens the bar into the list by its slide; once the pointer is away the list slides shut.
TEST_F(AlarmWindow, OpensByClickAndClosesWhenThePointerLeaves) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CDlgAlarm window;
    ASSERT_TRUE(window.Create(&owner));
    window.m_rcBar = window.m_rcOpen = CRect(100, 500, 900, 500 + CDlgAlarm::kBarHeight);
    window.MoveWindow(&window.m_rcBar);
    window.ShowWindow(SW_SHOWNOACTIVATE);
    gui::InjectMouseMove(500, 510, 1000); // on the bar: the list stays open until the pointer leaves
    auto top = [&] {
        CRect now;
        window.GetWindowRect(&now);
        return now.top;
    };
    window.OpenList();
    ASSERT_LT(window.m_rcOpen.top, window.m_rcBar.top);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return top() == window.m_rcOpen.top; }));
    gui::InjectMouseMove(5, 5, 1100);
    EXPECT_TRUE(tavo::test::PumpUntil([&] { return top() == window.m_rcBar.top; }));
    window.DestroyWindow();
    owner.DestroyWindow();
}

// The keep-open button's tip names what the next click does, and each click turns keeping open over:
// kept open, the pin shows pushed in (a quarter darker), under the pointer and otherwise.
TEST_F(AlarmWindow, TheKeepOpenButtonsTipNamesTheNextClick) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr));
    CDlgAlarm window;
    ASSERT_TRUE(window.Create(&owner));
    auto* button = dynamic_cast<CButtonST*>(window.GetDlgItem(CDlgAlarm::IDC_AUTOHIDE));
    ASSERT_NE(button, nullptr);
    // The pin's colour in the middle of its body, drawn as the button shows it at rest and pressed
    // (pressed shows the pointer-over picture moved by one pixel).
    auto pinColour = [&](BOOL pressed) {
        CRect item;
        button->GetClientRect(&item);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap canvas;
        canvas.CreateBitmap(item.Width(), item.Height(), 1, 32, nullptr);
        CBitmap* old = dc.SelectObject(&canvas);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_BUTTON;
        draw.hwndItem = button->m_hWnd;
        draw.hDC = dc.m_hDC;
        draw.rcItem = item;
        draw.itemState = pressed ? ODS_SELECTED : 0;
        button->DrawItem(&draw);
        const COLORREF c =
            dc.GetPixel(item.Width() / 2 + (pressed ? 1 : 0), item.Height() / 2 - 2 + (pressed ? 1 : 0));
        dc.SelectObject(old);
        return c;
    };
    const struct {
        BOOL keepOpen;
        UINT tip;
        COLORREF rest, pressed;
    } steps[] = {{FALSE, 3702, RGB(200, 196, 188), RGB(240, 192, 64)},
                 {TRUE, 3701, RGB(150, 147, 141), RGB(180, 144, 48)},
                 {FALSE, 3702, RGB(200, 196, 188), RGB(240, 192, 64)}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0)
            window.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAlarm::IDC_AUTOHIDE, BN_CLICKED),
                               reinterpret_cast<LPARAM>(button->m_hWnd));
        CString tip;
        button->ToolTip().GetText(tip, button, 1);
        EXPECT_EQ(window.m_bKeepOpen, steps[i].keepOpen) << i;
        EXPECT_EQ(std::string(tip), std::string(SystemText(steps[i].tip))) << i;
        EXPECT_EQ(pinColour(FALSE), steps[i].rest) << i;
        EXPECT_EQ(pinColour(TRUE), steps[i].pressed) << i;
    }
    window.DestroyWindow();
    owner.DestroyWindow();
}

// The alarm centre settings page: template 1116 with its caption and no control at all.
TEST_F(AlarmWindow, TheAlarmCenterPageIsAnEmptySkinnedPage) {
    CDlgAlarmCenterCfg page;
    ASSERT_TRUE(page.Create(CDlgAlarmCenterCfg::IDD));
    CString caption;
    page.GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "Dialog");
    EXPECT_EQ(page.GetWindow(GW_CHILD), nullptr);
    CRect units(0, 0, 169, 92), client;
    page.MapDialogRect(&units);
    page.GetClientRect(&client);
    EXPECT_EQ(client.Size(), units.Size());
    page.DestroyWindow();
}

} // namespace
