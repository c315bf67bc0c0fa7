/*
 * Tests the idle monitor, the screen lock, the key lock and the alarm beep with injected input and
 * a controlled tick clock. The idle test moves the ticks by hand but still waits in real time,
 * because the watcher sleeps in a real wait between its looks. The lock tests send input through
 * Deliver, which runs the filter before dispatch, and log in from a timer, since LoginToUnlock
 * blocks in the dialog's own message loop. Counters and step variables are static or global
 * because the callbacks are plain function pointers.
 */
#include "app/lock/screen_lock.h"

#include "tests/support/db_fixture.h"
#include "tests/support/pump.h"
#include "engine/app_object.h"
#include "config/system/login_dlg.h"
#include "config/system/session.h"
#include "config/system/user_manager.h"
#include "ui/frameui.h"
#include "ui/toolkit.h"

#include "platform/gui/resource.h"
#include "platform/win32/test_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" const gui::ResourceTable* TavoAppResources();

namespace {

using tavo::test::Pump;

// Atomic because the watcher thread raises it while the test thread reads it.
std::atomic<int> g_idleCalls{0};
void CountIdle(CIdleMonitor*) {
    ++g_idleCalls;
}

// A window that counts what reaches it.
class CTarget : public CWnd {
public:
    std::vector<UINT> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Only these four are recorded, so a test can compare the whole list without paints and
        // mouse moves in it.
        if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_LOGIN_UNLOCK ||
            message == WM_IDLE_WAKE)
            seen.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(IdleMonitor, LocksAfterTheLockTimeOnTheTickClockAndKeysStartItAgain) {
    win32::testing::ScopedClockReset reset;
    // Idle time is counted from tick 1000000; with a lock time of 2 minutes the limit is 120000
    // ticks after the last input.
    win32::testing::FixTicks(1'000'000);
    g_idleCalls = 0;
    CTarget main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    main.SetFocus();
    CIdleMonitor monitor;
    EXPECT_EQ(monitor.SetLockTime(1), 0); // never started
    ASSERT_EQ(monitor.Start(2, main.m_hWnd, WM_IDLE_WAKE, &CountIdle), 1);
    EXPECT_TRUE(monitor.IsActive());

    win32::testing::AdvanceTicks(119'000);
    ::Sleep(1500); // the watcher looks once a second
    EXPECT_EQ(g_idleCalls.load(), 0);
    gui::InjectKey('A', true); // a key that reaches the thread starts the count again
    gui::InjectKey('A', false);
    // The keyboard hook runs when the thread takes the key message from its queue, so the stamp is
    // renewed only by pumping.
    Pump();
    EXPECT_EQ(monitor.IdleSeconds(), 0);
    // 238 seconds since Start, but 119 since the key, so still no callback.
    win32::testing::AdvanceTicks(119'000);
    ::Sleep(1500);
    EXPECT_EQ(g_idleCalls.load(), 0);
    // 121 seconds since the key passes the limit; the callback moves the stamp to this tick.
    win32::testing::AdvanceTicks(2'000);
    ASSERT_TRUE(tavo::test::PumpUntil([] { return g_idleCalls.load() == 1; }));
    // Exactly 120 seconds is enough, since the watcher holds back only while the idle time is less
    // than the lock time.
    win32::testing::AdvanceTicks(120'000); // still idle: once more a lock period later
    ASSERT_TRUE(tavo::test::PumpUntil([] { return g_idleCalls.load() == 2; }));

    // A mouse move anywhere counts as input; lock time 0 switches the automatic lock off.
    win32::testing::AdvanceTicks(60'000);
    // Unlike the key, the move is counted without pumping the queue first.
    gui::InjectMouseMove(300, 300);
    EXPECT_EQ(monitor.IdleSeconds(), 0);
    EXPECT_EQ(monitor.SetLockTime(0), 1);
    EXPECT_FALSE(monitor.IsActive());
    // Ten minutes idle, yet the count stays at 2 because active is off.
    win32::testing::AdvanceTicks(600'000);
    ::Sleep(1500);
    EXPECT_EQ(g_idleCalls.load(), 2);
    EXPECT_EQ(monitor.Stop(), 1);
    main.DestroyWindow();
}

TEST(IdleMonitor, OnlyTheFirstClickAfterAnAutomaticLockWakes) {
    CTarget main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    CIdleMonitor monitor;
    monitor.Start(5, main.m_hWnd, WM_IDLE_WAKE, &CountIdle);
    // The move comes first so that the press lands inside the 200 by 200 window.
    auto click = [] {
        gui::InjectMouseMove(50, 50);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        Pump();
    };
    click(); // not locked: no wake
    monitor.SetState(0, 1);
    click();
    click();
    monitor.SetState(0, 1); // the next automatic lock
    click();
    // Four clicks give two wakes, one for each SetState(0, 1); the third click finds the prompt
    // flag already set.
    EXPECT_EQ(std::count(main.seen.begin(), main.seen.end(), WM_IDLE_WAKE), 2);
    monitor.Stop();
    main.DestroyWindow();
}

class ScreenLockTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        AfxWinInit();
        gui::RegisterResources(nullptr, TavoAppResources());
        NvrUserRecord admin;
        admin.UserID = 0;
        std::strcpy(admin.cUserName, "admin");
        std::strcpy(admin.cPassword, "80613");
        users.SetUserList({admin});
        Session().m_bLoggedIn = 1;
        // The lock state lives outside the fixture, so each test has to start from an unlocked
        // station.
        SetSystemLocked(FALSE);
        ASSERT_TRUE(
            main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
    }
    void TearDown() override {
        main.DestroyWindow();
        gui::UnregisterResources(nullptr);
        DbFixture::TearDown();
    }
    // The application's loop: its filter first, then the window.
    void Deliver() {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A swallowed message is neither translated nor dispatched, so no WM_CHAR follows a
            // swallowed key.
            if (FilterLockedAppInput(&msg, main.m_hWnd, nullptr))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    void ClickAndType(int at = 100) {
        gui::InjectMouseMove(at, at);
        gui::InjectMouseButton(gui::MouseButton::Left, true);
        gui::InjectMouseButton(gui::MouseButton::Left, false);
        main.SetFocus();
        gui::InjectKey('K', true);
        gui::InjectKey('K', false);
        Deliver();
    }

    CUserManager users;
    CTarget main;
};

TEST_F(ScreenLockTest, LockedInputReachesNoWindowAndOnlyALoginUnlocks) {
    // Static, so the lambdas need no capture and convert to the plain function pointer the calls
    // take.
    static int applied;
    applied = 0;
    LockByCommand(&main, [] { ++applied; });
    EXPECT_TRUE(IsSystemLocked());
    EXPECT_TRUE(UiApp().m_bSysLock);
    ClickAndType();
    // The press and the key are swallowed; the release asks the main window for the login.
    EXPECT_EQ(main.seen, (std::vector<UINT>{WM_LOGIN_UNLOCK}));

    // The login that follows: a cancel, then a wrong password and the right one.
    static int step;
    step = 0;
    // LoginToUnlock does not return until its dialog closes, so this timer, served by the dialog's
    // message loop, plays the operator. Ticks without a dialog do not advance the step.
    main.SetTimer(7, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND login = Session().m_hLoginDlg.load();
        if (!login)
            return;
        CWnd* dialog = CWnd::FromHandle(login);
        if (step == 0) {
            // Ends the first LoginToUnlock with IDCANCEL; step 1 then meets the second dialog.
            dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
        } else if (step == 1) {
            dialog->SetDlgItemText(CDlgLogin::IDC_USER, "admin");
            dialog->SetDlgItemText(CDlgLogin::IDC_PASSWORD, "bad");
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(IsSystemLocked());
            dialog->SetDlgItemText(CDlgLogin::IDC_PASSWORD, "80613");
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
        }
        ++step;
    });
    EXPECT_EQ(LoginToUnlock(&main, [] { ++applied; }), IDCANCEL);
    EXPECT_TRUE(IsSystemLocked());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(LoginToUnlock(&main, [] { ++applied; }), IDOK);
    main.KillTimer(7);
    EXPECT_FALSE(IsSystemLocked());
    EXPECT_EQ(applied, 1);
    EXPECT_STREQ(theApp.m_CurUserName, "admin");

    main.seen.clear();
    ClickAndType(200); // away from the first click: no double click
    // Unlocked, the filter passes everything: the press and the key arrive and no login is
    // requested.
    EXPECT_EQ(main.seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_KEYDOWN}));
}

// Under a skinned main frame, whose own filter swallows locked input of the windows it owns, the
// login dialog still takes clicks and keys.
TEST_F(ScreenLockTest, TheLoginUnderTheSkinnedMainFrameTakesInputWhileLocked) {
    CFrameUI* frame = new CFrameUI;
    ASSERT_TRUE(
        frame->Create(nullptr, "Tavo-2000 NVR", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 700, 500)));
    CWinThread* thread = AfxGetThread();
    CWnd* savedMain = thread ? thread->m_pMainWnd : nullptr;
    if (thread)
        thread->m_pMainWnd = frame;
    LockByCommand(frame, nullptr);
    static int step;
    step = 0;
    frame->SetTimer(7, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND login = Session().m_hLoginDlg.load();
        if (!login)
            return;
        CWnd* dialog = CWnd::FromHandle(login);
        CRect r;
        auto click = [&](int id) {
            // Clicks the middle of the control in screen coordinates, as an operator would, so the
            // input takes the whole path through the filters.
            dialog->GetDlgItem(id)->GetWindowRect(&r);
            gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
            gui::InjectMouseButton(gui::MouseButton::Left, true);
            gui::InjectMouseButton(gui::MouseButton::Left, false);
        };
        if (step == 0) {
            dialog->SetDlgItemText(CDlgLogin::IDC_USER, "admin");
            click(CDlgLogin::IDC_PASSWORD);
        } else if (step == 1) {
            // Typed a tick after the click, which has to give the password box the focus first.
            for (char c : std::string("80613")) {
                gui::InjectKey(c, true);
                gui::InjectKey(c, false);
            }
        } else if (step == 2) {
            click(IDOK);
        } else if (step > 50) {
            // At 20 ms a tick this comes about a second in; a login that did not succeed then ends
            // as IDCANCEL and fails the check below.
            dialog->SendMessage(WM_COMMAND, IDCANCEL, 0); // never hang on a failure
        }
        ++step;
    });
    EXPECT_EQ(LoginToUnlock(frame, nullptr), IDOK);
    EXPECT_FALSE(IsSystemLocked());
    if (thread)
        thread->m_pMainWnd = savedMain;
    frame->DestroyWindow();
}

TEST_F(ScreenLockTest, IdleLockOnlyLocksAnUnlockedStationAndTheWakeMarksThePrompt) {
    CIdleMonitor monitor;
    // Lock time 0 leaves the automatic lock off, so only the direct calls to LockByIdle lock here.
    monitor.Start(0, main.m_hWnd, WM_IDLE_WAKE, &PostIdleLock);
    LockByIdle(&monitor);
    EXPECT_TRUE(IsSystemLocked());
    EXPECT_EQ(Session().m_bLoginDlgShown.load(), 0);
    LockByIdle(&monitor); // a second period finds it locked: nothing
    WakeFromIdle(&main, &monitor);
    gui::InjectMouseMove(100, 100);
    gui::InjectMouseButton(gui::MouseButton::Left, true); // the prompt is posted already
    gui::InjectMouseButton(gui::MouseButton::Left, false);
    Pump();
    EXPECT_EQ(std::count(main.seen.begin(), main.seen.end(), WM_IDLE_WAKE), 0);
    monitor.Stop();
}

TEST(KeyLock, SwallowsTheSystemKeysAndSetsThePolicy) {
    // Esc and Tab appear with and without their modifier; Ctrl+Alt+A and Alt+F4 show that a held
    // modifier alone does not get a key swallowed.
    struct Case {
        DWORD vk, flags;
        BOOL control, swallowed;
    } cases[] = {
        {VK_ESCAPE, 0, TRUE, TRUE},
        {VK_ESCAPE, 0, FALSE, FALSE},
        {VK_TAB, LLKHF_ALTDOWN, FALSE, TRUE},
        {VK_TAB, 0, FALSE, FALSE},
        {VK_ESCAPE, LLKHF_ALTDOWN, FALSE, TRUE},
        {VK_LWIN, 0, FALSE, TRUE},
        {VK_RWIN, 0, FALSE, TRUE},
        {VK_CONTROL, LLKHF_ALTDOWN, FALSE, TRUE},
        {'A', LLKHF_ALTDOWN, TRUE, FALSE},
        {VK_F4, LLKHF_ALTDOWN, FALSE, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKeyLock::Swallows(c.vk, c.flags, c.control), c.swallowed) << c.vk;

    const auto home = std::filesystem::temp_directory_path() / ("keylock_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("TAVO_HOME", home.c_str(), 1);
    // Answers -1 for a missing key and a missing value alike, so after Remove only the value has
    // to be gone.
    auto policy = [] {
        HKEY key = nullptr;
        DWORD value = 0, size = sizeof value;
        if (::RegOpenKeyEx(HKEY_CURRENT_USER,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", 0, KEY_READ,
                           &key) != ERROR_SUCCESS)
            return -1L;
        const LONG r = ::RegQueryValueEx(key, "DisableTaskMgr", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&value), &size);
        ::RegCloseKey(key);
        return r == ERROR_SUCCESS ? static_cast<long>(value) : -1L;
    };
    CKeyLock lock;
    EXPECT_EQ(lock.Install(), ERROR_SUCCESS);
    EXPECT_TRUE(lock.IsOn());
    EXPECT_EQ(policy(), 1);
    static int windowsKeys;
    windowsKeys = 0;
    gui::InjectKey(VK_LWIN, true); // swallowed before any window sees it
    gui::InjectKey(VK_LWIN, false);
    EXPECT_EQ(::GetAsyncKeyState(VK_LWIN) & 0x8000, 0);
    EXPECT_EQ(lock.Remove(), ERROR_SUCCESS);
    EXPECT_FALSE(lock.IsOn());
    EXPECT_EQ(policy(), -1);
    std::filesystem::remove_all(home);
}

std::atomic<int> g_beeps{0};
// Counts only the expected tone, so a wrong pitch or length shows up as a missing beep.
BOOL CountBeep(DWORD frequency, DWORD duration) {
    if (frequency == 800 && duration == 100)
        ++g_beeps;
    return TRUE;
}

TEST(AlarmBeep, SoundsTenTimesWhenTheSettingIsOn) {
    // 2 is included because any value but 0 switches the sound on.
    for (BYTE setting : {BYTE(0), BYTE(1), BYTE(2)}) {
        g_beeps = 0;
        HANDLE thread = nullptr;
        EXPECT_EQ(StartAlarmBeep(setting, &CountBeep, &thread), setting != 0);
        if (thread) {
            // The worker sleeps 100 ms after each of its ten beeps, about one second in all; the
            // count is read only once it has ended.
            EXPECT_EQ(::WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
            ::CloseHandle(thread);
        }
        EXPECT_EQ(g_beeps.load(), setting != 0 ? 10 : 0) << int(setting);
    }
}

} // namespace
