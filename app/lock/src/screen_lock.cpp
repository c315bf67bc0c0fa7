/*
 * Carries out locking, unlocking and the input limits that hold in between. Lock sets the shared
 * lock state and is reached from the idle message or the lock command; FilterLockedAppInput then
 * drops presses and posts WM_LOGIN_UNLOCK on a left release, which leads to LoginToUnlock. The
 * idle monitor hears of the lock only on the idle path, through SetState. CKeyLock and the alarm
 * beep do not depend on this lock state.
 */
#include "app/lock/screen_lock.h"

#include "config/system/login_dlg.h"
#include "config/system/session.h"

#include <atomic>

// Called on the watcher thread, so it only posts; the locking is left to the thread that owns the
// window.
void PostIdleLock(CIdleMonitor* monitor) {
    if (monitor)
        ::PostMessage(monitor->GetWindow(), WM_IDLE_LOCK, 0, 0);
}

static void Lock() {
    SetSystemLocked(TRUE);
    // A flag left set would make LoginToUnlock answer IDCANCEL without showing a dialog.
    Session().m_bLoginDlgShown = 0;
    if (Session().m_pfnEnableFrames)
        Session().m_pfnEnableFrames();
}

void LockByIdle(CIdleMonitor* monitor) {
    if (IsSystemLocked())
        return;
    Lock();
    // Locked with no prompt yet: the next left click posts the wake message.
    if (monitor)
        monitor->SetState(0, 1);
}

void LockByCommand(CWnd* mainWnd, void (*applyUserRights)()) {
    if (IsSystemLocked()) {
        LoginToUnlock(mainWnd, applyUserRights);
        return;
    }
    Lock();
    AddOperationLog(0x51);
}

void WakeFromIdle(CWnd* mainWnd, CIdleMonitor* monitor) {
    if (!IsSystemLocked())
        return;
    if (mainWnd && mainWnd->m_hWnd)
        mainWnd->SetActiveWindow();
    if (monitor)
        monitor->SetState(1, 1);
}

INT_PTR LoginToUnlock(CWnd* mainWnd, void (*applyUserRights)()) {
    // Several releases can queue several WM_LOGIN_UNLOCK messages, and the modal loop dispatches
    // them too; while the flag is set they open no second dialog.
    if (Session().m_bLoginDlgShown.load())
        return IDCANCEL;
    CDlgLogin login(mainWnd);
    const INT_PTR result = login.DoModal();
    if (result == IDOK && applyUserRights)
        applyUserRights();
    return result;
}

// Key downs and characters, and from each mouse range the downs and double clicks; the releases
// are taken out so that the filter lets them through.
static bool IsPress(UINT m) {
    return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR ||
           (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK && m != WM_LBUTTONUP && m != WM_RBUTTONUP &&
            m != WM_MBUTTONUP) ||
           (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK && m != WM_NCLBUTTONUP && m != WM_NCRBUTTONUP &&
            m != WM_NCMBUTTONUP);
}

BOOL FilterLockedAppInput(const MSG* msg, HWND mainWnd, HCURSOR lockCursor) {
    if (!IsSystemLocked())
        return FALSE;
    HWND login = Session().m_hLoginDlg.load();
    const bool loginOpen = Session().m_bLoginDlgShown.load() != 0;
    // Tested before the login request and the press check, so the dialog and its child controls
    // keep their input.
    if (login && msg->hwnd && (msg->hwnd == login || ::IsChild(login, msg->hwnd)))
        return FALSE;
    if (!loginOpen) {
        if (msg->message == WM_MOUSEMOVE && lockCursor)
            ::SetCursor(lockCursor);
        // The press was swallowed, so the release asks for the login; the release itself still
        // passes.
        if (msg->message == WM_LBUTTONUP && mainWnd)
            ::PostMessage(mainWnd, WM_LOGIN_UNLOCK, 0, 0);
    }
    return IsPress(msg->message) ? TRUE : FALSE;
}

// One hook for the process; exchange hands the handle to a single caller, so it is unhooked once.
static std::atomic<HHOOK> g_keyLockHook{nullptr};
static const char kPolicyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// Opens the task-manager policy key, creating it when it cannot be opened.
static LONG OpenPolicyKey(HKEY* key) {
    const LONG result = ::RegOpenKeyEx(HKEY_CURRENT_USER, kPolicyKey, 0, KEY_ALL_ACCESS, key);
    if (result == ERROR_SUCCESS)
        return result;
    return ::RegCreateKeyEx(HKEY_CURRENT_USER, kPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key,
                            nullptr);
}

CKeyLock::~CKeyLock() {
    if (HHOOK hook = g_keyLockHook.exchange(nullptr))
        ::UnhookWindowsHookEx(hook);
}

BOOL CKeyLock::Swallows(DWORD vk, DWORD flags, BOOL controlDown) {
    const bool alt = (flags & LLKHF_ALTDOWN) != 0;
    return (vk == VK_ESCAPE && controlDown) || (vk == VK_TAB && alt) || (vk == VK_ESCAPE && alt) ||
           vk == VK_LWIN || vk == VK_RWIN || (vk == VK_CONTROL && alt);
}

LRESULT CALLBACK CKeyLock::KeyLockProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        // The event's flags report Alt but not Ctrl, so Ctrl is read from the key state; returning
        // 1 ends the event here.
        if (Swallows(key->vkCode, key->flags, (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0))
            return 1;
    }
    return ::CallNextHookEx(g_keyLockHook.load(), code, wParam, lParam);
}

LONG CKeyLock::Install() {
    if (!g_keyLockHook.load())
        g_keyLockHook =
            ::SetWindowsHookEx(WH_KEYBOARD_LL, &CKeyLock::KeyLockProc, ::GetModuleHandle(nullptr), 0);
    HKEY key = nullptr;
    LONG result = OpenPolicyKey(&key);
    if (result == ERROR_SUCCESS) {
        const DWORD one = 1;
        result = ::RegSetValueEx(key, "DisableTaskMgr", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                                 sizeof one);
        ::RegCloseKey(key);
    }
    if (result == ERROR_SUCCESS)
        m_bOn = TRUE;
    return result;
}

LONG CKeyLock::Remove() {
    // The hook goes first, so the keys work again even when the registry step fails.
    if (HHOOK hook = g_keyLockHook.exchange(nullptr))
        ::UnhookWindowsHookEx(hook);
    HKEY key = nullptr;
    LONG result = OpenPolicyKey(&key);
    if (result == ERROR_SUCCESS) {
        result = ::RegDeleteValue(key, "DisableTaskMgr");
        ::RegCloseKey(key);
    }
    if (result == ERROR_SUCCESS)
        m_bOn = FALSE;
    return result;
}

namespace {
struct BeepJob {
    BeepFunc beep;
};

DWORD WINAPI BeepThread(LPVOID parameter) {
    // The worker owns the job from here; StartAlarmBeep deletes it only when no thread was
    // created.
    std::unique_ptr<BeepJob> job(static_cast<BeepJob*>(parameter));
    for (int i = 0; i < 10; ++i) {
        job->beep(800, 100);
        ::Sleep(100);
    }
    return 0;
}
} // namespace

BOOL StartAlarmBeep(BYTE beepSetting, BeepFunc beep, HANDLE* thread) {
    // Cleared first, so the caller's handle is null whenever the answer is FALSE.
    if (thread)
        *thread = nullptr;
    // The setting means 1 = sound on.
    if (beepSetting == 0)
        return FALSE;
    auto* job = new BeepJob{beep ? beep : &::Beep};
    HANDLE handle = ::CreateThread(nullptr, 0, &BeepThread, job, 0, nullptr);
    if (!handle) {
        delete job;
        return FALSE;
    }
    if (thread)
        *thread = handle;
    else
        ::CloseHandle(handle);
    return TRUE;
}
