/*
 * Keeps one process-wide record of pointer, keys, focus, activation, capture and hooks, and turns
 * injected input into window messages. An injected mouse or key event first passes the low-level
 * hooks, then changes the shared state, then goes to a window: mouse input by capture or hit
 * testing, keys to the focus window or else the active one. Input is posted to the target, while
 * questions and notices such as WM_NCHITTEST or WM_SETFOCUS are sent and may run window procedures
 * at once. UserLock guards the state. It is a plain std::mutex, so it has to be released before a
 * message is sent or a hook is called, since these may call back into the functions here.
 */
#include "internal.h"

#include "platform/gui/modal.h"

#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"

#include <algorithm>
#include <cstring>

namespace gui {
namespace {

// One installed hook. The position in the list gives its age: later entries are newer and are
// called first.
struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    // Zero matches callers on whatever thread. Low-level hooks are picked by type alone and do not
    // look at this field.
    DWORD threadId;
};

// Shared by the whole process and guarded by UserLock. Window handles in it are cleared by
// ForgetWindowInInput.
struct InputState {
    POINT cursor{0, 0};
    // Indexed by virtual key: bit 0x80 is set while the key is down, bit 0x01 flips on a press.
    // This is the state as injected; GetKeyState reads the copy in the calling thread's queue
    // instead.
    BYTE keys[256] = {};
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    // Set together with active in SetActiveWindow, so both name the same window.
    HWND foreground = nullptr;
    DWORD lastInput = 0;
    // Double clicks
    DWORD lastDownTime = 0;
    POINT lastDownPos{0, 0};
    HWND lastDownWindow = nullptr;
    UINT lastDownMessage = 0;
    // Keeps a third quick press from being a second double click.
    bool lastWasDouble = false;
    // TrackMouseEvent
    HWND leaveWindow = nullptr;
    // The part of leaveWindow that is tracked: true for the frame, false for the client area.
    // Crossing from one to the other counts as leaving.
    bool leaveNonClient = false;
    HWND hoverWindow = nullptr;
    DWORD hoverTime = 400;
    // Has a meaning only while hoverWindow is set.
    std::chrono::steady_clock::time_point hoverDue{};
    // Oldest first; the hook functions depend on this order.
    std::vector<Hook> hooks;
    // Hook handles are plain numbers that go up by four with each hook and point to nothing.
    uintptr_t nextHook = 0x30000;
};

// Created on first use and never freed, so the state is still valid for code that runs during
// static destruction at exit.
InputState& S() {
    static auto* state = new InputState;
    return *state;
}

// Zero stands for "no time given" and is replaced by MessageTime().
DWORD Now(DWORD time) {
    return time != 0 ? time : MessageTime();
}

// Builds the MK_ mask from the injected key state. Left and right Shift or Control show up here
// because InjectKey also sets the common VK_SHIFT and VK_CONTROL entries.
WPARAM MouseKeys() {
    const InputState& s = S();
    WPARAM keys = 0;
    if (s.keys[VK_LBUTTON] & 0x80) {
        keys |= MK_LBUTTON;
    }
    if (s.keys[VK_RBUTTON] & 0x80) {
        keys |= MK_RBUTTON;
    }
    if (s.keys[VK_MBUTTON] & 0x80) {
        keys |= MK_MBUTTON;
    }
    if (s.keys[VK_SHIFT] & 0x80) {
        keys |= MK_SHIFT;
    }
    if (s.keys[VK_CONTROL] & 0x80) {
        keys |= MK_CONTROL;
    }
    return keys;
}

// Runs the low-level hooks of a type; true when one of them swallows the event.
bool RunLowLevelHooks(int type, WPARAM message, void* data) {
    // The matching hooks are copied so that the procedure runs without the lock; a hook that calls
    // GetCursorPos would otherwise wait for the mutex its own thread holds.
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (const Hook& h : S().hooks) {
            if (h.type == type) {
                hooks.push_back(h);
            }
        }
    }
    // The newest hook is called first; each decides whether to call the next.
    if (hooks.empty()) {
        return false;
    }
    return hooks.back().proc(HC_ACTION, message, reinterpret_cast<LPARAM>(data)) != 0;
}

HWND Root(HWND hwnd) {
    return hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

// True when `owner` owns the window, directly or through other owned windows (lock held). Owners are
// top-level windows, so a chain has no more links than there are of them: the walk stops there, also
// on owners that own each other (GWLP_HWNDPARENT can make such a cycle).
bool OwnedByLocked(Window* w, HWND owner) {
    // With three top-level windows the walk looks at four owners at most. The test against w also
    // ends a cycle that comes back to the start.
    size_t links = TopLevelWindows().size() + 1;
    for (Window* o = w->owner != nullptr ? FromHandle(w->owner) : nullptr;
         o != nullptr && o != w && links-- > 0; o = o->owner != nullptr ? FromHandle(o->owner) : nullptr) {
        if (o->handle == owner) {
            return true;
        }
    }
    return false;
}

// The window a disabled top-level window waits for: a shown, enabled window it owns, directly or
// through other owned windows (a message box over a dialog over the main window); the active one
// when it is such a window, else the frontmost. Null when there is none (lock held).
HWND ModalPopupOfLocked(HWND owner) {
    // A window being destroyed is left out, so activation does not go to a dialog that is about to
    // vanish.
    const auto usable = [&](Window* w) {
        return w != nullptr && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->destroying &&
               OwnedByLocked(w, owner);
    };
    if (Window* active = FromHandle(S().active); usable(active)) {
        return active->handle;
    }
    for (Window* w : TopLevelWindows()) {
        if (usable(w)) {
            return w->handle;
        }
    }
    return nullptr;
}

// A disabled top-level window is not activated: the window it waits for is, when there is one.
HWND ActivationTarget(HWND top) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(top);
    if (w == nullptr || !(w->style & WS_DISABLED)) {
        return top;
    }
    HWND popup = ModalPopupOfLocked(top);
    return popup != nullptr ? popup : top;
}

// Finds the window for a mouse event and posts it, after the caller has updated the cursor and
// button state. clientMessage and ncMessage are the same event for the client area and the frame,
// and the hit test decides which one is posted. A nonzero wheel marks a wheel event.
void RouteMouse(UINT clientMessage, UINT ncMessage, DWORD time, WPARAM wheel) {
    POINT pt;
    HWND target;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        pt = S().cursor;
        target = S().capture;
        S().lastInput = time;
    }
    const bool captured = target != nullptr;
    const bool down =
        clientMessage == WM_LBUTTONDOWN || clientMessage == WM_RBUTTONDOWN || clientMessage == WM_MBUTTONDOWN;
    // A capturing window is not hit tested. It gets client messages wherever the pointer is, so
    // the client coordinates may be negative or beyond its size.
    LRESULT hit = HTCLIENT;
    if (!captured) {
        // A window that lets the point through (HTTRANSPARENT) hands it to the sibling beneath it,
        // and when there is none to its parent; a top-level window to the window beneath it.
        std::vector<HWND> passed;
        target = WindowFromPoint(pt);
        while (target != nullptr) {
            if (HWND top = Root(target); !IsWindowEnabled(top)) {
                // A disabled top-level window and everything in it take no mouse input; a press on
                // it brings the window it waits for (its modal dialog or message box) to the front.
                if (down) {
                    if (HWND modal = ActivationTarget(top); modal != top) {
                        SetActiveWindow(modal);
                        BringWindowToTop(modal);
                    }
                }
                return;
            }
            if (!IsWindowEnabled(target)) {
                // A disabled child hands the point to its parent, as it would be without it; a
                // disabled top-level window takes no mouse input.
                if ((GetWindowLong(target, GWL_STYLE) & WS_CHILD) == 0) {
                    return;
                }
                target = GetParent(target);
                continue;
            }
            hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
            if (hit != HTTRANSPARENT) {
                break;
            }
            // The list grows through the loop, so a second transparent window is skipped along
            // with the first.
            passed.push_back(target);
            target = WindowFromPointSkipping(pt, passed);
        }
        if (target == nullptr || hit == HTNOWHERE || hit == HTERROR) {
            return;
        }
    }
    // Leaving a tracked window.
    HWND leave = nullptr;
    bool leaveNonClient = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        InputState& s = S();
        // Tracking ends when the pointer is on another window or in the other part of the same
        // one. With the client area tracked, a hit on the caption gives false == false, which is a
        // leave; a hit on HTCLIENT gives true == false, which is not. Clearing leaveWindow makes
        // the request good for one message.
        if (s.leaveWindow != nullptr && (s.leaveWindow != target || (hit == HTCLIENT) == s.leaveNonClient)) {
            leave = s.leaveWindow;
            leaveNonClient = s.leaveNonClient;
            s.leaveWindow = nullptr;
        }
        if (s.hoverWindow != nullptr && clientMessage == WM_MOUSEMOVE) {
            // A move over the tracked window starts the wait again, so WM_MOUSEHOVER comes once
            // the pointer has rested for hoverTime milliseconds.
            if (s.hoverWindow == target) {
                s.hoverDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.hoverTime);
            }
        }
    }
    if (leave != nullptr) {
        PostInput(leave, leaveNonClient ? 0x02A2 /* WM_NCMOUSELEAVE */ : WM_MOUSELEAVE, 0, 0, pt, time);
    }
    if (wheel != 0) {
        // The wheel goes to the focus window, with screen coordinates.
        HWND focus = GetFocus();
        HWND to = focus != nullptr ? focus : target;
        PostInput(to, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), wheel), MAKELPARAM(pt.x, pt.y), pt, time);
        return;
    }
    // The cursor shape is asked for only without a capture, and before the press is handled, with
    // the hit code in the low word and the mouse message in the high word.
    if (!captured) {
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, clientMessage));
    }
    // Activation comes before the button message is posted, so the window is already active when
    // it handles the press.
    if (down) {
        HWND top = Root(target);
        if (top != GetActiveWindow() && !(GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
            const LRESULT how = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                            MAKELPARAM(hit, clientMessage));
            // A result of 0, from a procedure that gives no answer, activates as MA_ACTIVATE does.
            // Result 3 does neither step: the press goes on without activation.
            if (how == 1 /* MA_ACTIVATE */ || how == 2 /* MA_ACTIVATEANDEAT */ || how == 0) {
                SetActiveWindow(top);
            }
            // An eaten press returns before the double-click record is written, so it does not
            // count as the first half of a double click.
            if (how == 2 || how == 4 /* MA_NOACTIVATEANDEAT */) {
                return;
            }
        }
        // A second press soon and near enough on the same window is a double click.
        std::lock_guard<std::mutex> lock(UserLock());
        InputState& s = S();
        // Without CS_DBLCLKS a client area gets two plain presses. The frame does not depend on
        // the class style.
        const bool dblclkClass = [&] {
            Window* w = FromHandle(target);
            return w != nullptr && (w->cls->style & CS_DBLCLKS);
        }();
        // The metrics are full widths centred on the first press: a value of 4 allows 2 pixels to
        // either side. The unlocked variant is needed because UserLock is held here.
        const bool near = std::abs(pt.x - s.lastDownPos.x) <= GetSystemMetricsUnlocked(SM_CXDOUBLECLK) / 2 &&
                          std::abs(pt.y - s.lastDownPos.y) <= GetSystemMetricsUnlocked(SM_CYDOUBLECLK) / 2;
        // The times are unsigned, so the difference holds across a wrap of the tick count:
        // 0xFFFFFF00 followed by 0x10 gives 272 ms, still within 500. The button and window must
        // match the previous press too.
        const bool isDouble = !s.lastWasDouble && s.lastDownWindow == target &&
                              s.lastDownMessage == clientMessage && time - s.lastDownTime <= 500 && near &&
                              (dblclkClass || hit != HTCLIENT);
        s.lastDownTime = time;
        s.lastDownPos = pt;
        s.lastDownWindow = target;
        s.lastDownMessage = clientMessage;
        // For four quick presses this yields single, double, single, double.
        s.lastWasDouble = isDouble;
        if (isDouble) {
            clientMessage += 2; // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN by two
            ncMessage += 2;
        }
    }
    if (hit == HTCLIENT) {
        POINT client = pt;
        ScreenToClient(target, &client);
        PostInput(target, clientMessage, MouseKeys(), MAKELPARAM(client.x, client.y), pt, time, false, true);
    } else {
        // Frame messages carry the hit code in wParam and screen coordinates, unlike client
        // messages, which carry the key mask and client coordinates.
        PostInput(target, ncMessage, WPARAM(hit), MAKELPARAM(pt.x, pt.y), pt, time);
    }
}

} // namespace

// Maps a virtual key to its character on a US keyboard, or 0 when it has none. Caps Lock affects
// letters only; digits and punctuation look at Shift alone.
char KeyChar(UINT vk, bool shift, bool caps) {
    if (vk >= 'A' && vk <= 'Z') {
        // Letter key codes equal the ASCII capitals, and 32 more is the small letter: 65 'A'
        // becomes 97 'a'. Shift and Caps Lock together cancel out.
        return char((shift != caps) ? vk : vk + 32);
    }
    if (vk >= '0' && vk <= '9') {
        // The string is indexed by the digit, starting at 0: Shift+2 takes index 2, '@'.
        return shift ? ")!@#$%^&*("[vk - '0'] : char(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        return char('0' + (vk - VK_NUMPAD0));
    }
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    default:
        return 0;
    }
}

namespace {

// The low byte of the virtual key serves as its scan code. MapVirtualKey relies on this, so the
// two must change together.
UINT ScanCode(UINT vk) {
    return vk & 0xFF;
}

} // namespace

// Takes a child to its top-level window first. When a dialog has disabled its main window, asking
// for any control of the main window gives the dialog. Takes the lock through ActivationTarget.
HWND ModalOwner(HWND owner) {
    return owner != nullptr ? ActivationTarget(Root(owner)) : nullptr;
}

// Calls the newest hook of the type that belongs to this thread (or to all threads); it calls the next.
static LRESULT CallThreadHooks(int type, int code, WPARAM wParam, LPARAM lParam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        const DWORD thread = GetCurrentThreadId();
        for (const Hook& h : S().hooks) {
            if (h.type == type && (h.threadId == 0 || h.threadId == thread)) {
                // No break here: the list is oldest first, so the last match that remains is the
                // newest hook.
                proc = h.proc;
            }
        }
    }
    // Called after the lock is released. Without a matching hook the result is 0, the same as a
    // hook that lets the action pass.
    return proc != nullptr ? proc(code, wParam, lParam) : 0;
}

LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
    return CallThreadHooks(WH_CBT, code, wParam, lParam);
}

LRESULT CallKeyboardHooks(WPARAM virtualKey, LPARAM keyData) {
    return CallThreadHooks(WH_KEYBOARD, HC_ACTION, virtualKey, keyData);
}

// Removes a window from the input state. It takes no lock, so the caller must hold it, and it
// sends no messages such as WM_KILLFOCUS or WM_CAPTURECHANGED. Clearing the capture also ends a
// MoveSizeLoop or TrackCaptionButton running on the window, as both go on only while it holds the
// capture.
void ForgetWindowInInput(HWND hwnd) {
    InputState& s = S();
    if (s.capture == hwnd) {
        s.capture = nullptr;
    }
    if (s.focus == hwnd) {
        s.focus = nullptr;
    }
    if (s.active == hwnd) {
        s.active = nullptr;
    }
    if (s.foreground == hwnd) {
        s.foreground = nullptr;
    }
    if (s.leaveWindow == hwnd) {
        s.leaveWindow = nullptr;
    }
    if (s.hoverWindow == hwnd) {
        s.hoverWindow = nullptr;
    }
    if (s.lastDownWindow == hwnd) {
        s.lastDownWindow = nullptr;
    }
}

// Builds the WM_MOUSEHOVER message for the thread once the wait is over. It takes no lock itself.
// On false, out is untouched and the request stays, so the thread that owns the window can still
// collect it.
bool TakeHover(DWORD threadId, MSG* out) {
    InputState& s = S();
    if (s.hoverWindow == nullptr || std::chrono::steady_clock::now() < s.hoverDue) {
        return false;
    }
    Window* w = FromHandle(s.hoverWindow);
    if (w == nullptr || !w->queue || w->queue->threadId != threadId) {
        return false;
    }
    const POINT origin = ClientOrigin(w);
    *out = MSG{s.hoverWindow, WM_MOUSEHOVER,
               MouseKeys(),   MAKELPARAM(s.cursor.x - origin.x, s.cursor.y - origin.y),
               MessageTime(), s.cursor};
    s.hoverWindow = nullptr; // once per TrackMouseEvent
    return true;
}

// The time at which TakeHover can succeed for this thread. With nothing pending the result is the
// largest time point, so it can be used as a deadline without a special case. It takes no lock
// itself.
std::chrono::steady_clock::time_point HoverDue(DWORD threadId) {
    InputState& s = S();
    if (s.hoverWindow != nullptr) {
        Window* w = FromHandle(s.hoverWindow);
        if (w != nullptr && w->queue && w->queue->threadId == threadId) {
            return s.hoverDue;
        }
    }
    return std::chrono::steady_clock::time_point::max();
}

void InjectMouseMove(int x, int y, DWORD time) {
    time = Now(time);
    MSLLHOOKSTRUCT info{POINT{x, y}, 0, 0, time, 0};
    // The hook runs before the cursor is stored: GetCursorPos inside it still gives the old
    // position while info holds the new one, and a swallowed move leaves the pointer where it was.
    if (RunLowLevelHooks(WH_MOUSE_LL, WM_MOUSEMOVE, &info)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        S().cursor = POINT{x, y};
    }
    RouteMouse(WM_MOUSEMOVE, WM_NCMOUSEMOVE, time, 0);
}

void InjectMouseButton(MouseButton button, bool down, DWORD time) {
    time = Now(time);
    static const UINT client[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT nonClient[] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};
    static const int keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    // MouseButton must count from 0 in the order of these tables: left, right, middle.
    const int index = int(button);
    // Each button-up message number is one above its button-down message, for the client area and
    // the frame alike.
    const UINT message = client[index] + (down ? 0 : 1);
    MSLLHOOKSTRUCT info{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        info = MSLLHOOKSTRUCT{S().cursor, 0, 0, time, 0};
    }
    if (RunLowLevelHooks(WH_MOUSE_LL, message, &info)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        BYTE& state = S().keys[keys[index]];
        // A press flips the toggle bit and sets the down bit; a release keeps only the toggle:
        // 0x00, 0x81 pressed, 0x01 released, 0x80 pressed again. This comes before RouteMouse, so
        // the key mask of a press includes the button and that of a release does not.
        state = down ? BYTE((state ^ 1) | 0x80) : BYTE(state & 1);
    }
    RouteMouse(message, nonClient[index] + (down ? 0 : 1), time, 0);
}

void InjectMouseWheel(int delta, DWORD time) {
    time = Now(time);
    MSLLHOOKSTRUCT info{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // The hook finds the wheel delta in the high word of mouseData.
        info = MSLLHOOKSTRUCT{S().cursor, DWORD(delta) << 16, 0, time, 0};
    }
    if (RunLowLevelHooks(WH_MOUSE_LL, WM_MOUSEWHEEL, &info)) {
        return;
    }
    // The delta is cut to 16 bits without sign extension, so -120 becomes 0xFF88 and fits the high
    // word of wParam.
    RouteMouse(WM_MOUSEWHEEL, WM_MOUSEWHEEL, time, WPARAM(WORD(SHORT(delta))));
}

// Injects one key press or release. The key state is updated even when no window is there to
// receive the message, so later input still sees the right modifiers.
void InjectKey(UINT vk, bool down, DWORD time) {
    time = Now(time);
    bool alt;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // The hook is told about Alt as it was before this event; the posted message uses the
        // state after it.
        alt = (S().keys[VK_MENU] & 0x80) != 0;
    }
    KBDLLHOOKSTRUCT info{vk, ScanCode(vk), (alt ? LLKHF_ALTDOWN : 0u) | (down ? 0u : LLKHF_UP), time, 0};
    if (RunLowLevelHooks(WH_KEYBOARD_LL,
                         down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), &info)) {
        return;
    }
    HWND target;
    bool wasDown;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        InputState& s = S();
        s.lastInput = time;
        auto set = [&](int key) {
            BYTE& state = s.keys[key];
            // Auto-repeat sends further presses while the down bit is set. These must not flip the
            // toggle, or a held Caps Lock would switch back and forth.
            if (down && !(state & 0x80)) {
                state ^= 1; // toggle state flips on each press
            }
            state = down ? BYTE(state | 0x80) : BYTE(state & 1);
        };
        // Must be read before the state is changed; it becomes bit 30 of lParam, which tells a
        // repeat from a first press.
        wasDown = (s.keys[vk] & 0x80) != 0;
        set(int(vk));
        // The left and right keys also drive the common key, which MouseKeys and the Alt test
        // read.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT) {
            set(VK_SHIFT);
        } else if (vk == VK_LCONTROL || vk == VK_RCONTROL) {
            set(VK_CONTROL);
        } else if (vk == VK_LMENU || vk == VK_RMENU) {
            set(VK_MENU);
        }
        // Read again because this event may itself have pressed or released Alt.
        alt = (s.keys[VK_MENU] & 0x80) != 0;
        target = KeyboardTargetLocked();
    }
    if (target == nullptr) {
        return;
    }
    // F10 and Alt count as system keys even when Alt is not held.
    const bool system = alt || vk == VK_F10 || vk == VK_MENU;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Bits 0-15 hold the repeat count, here 1, and the scan code starts at bit 16. Bit 29 is Alt,
    // bit 30 the earlier state, bit 31 a release. Releasing 'A' (0x41) without Alt gives
    // 0xC0410001.
    LPARAM lParam = LPARAM(1 | (ScanCode(vk) << 16) | (alt ? (1u << 29) : 0u) | (wasDown ? (1u << 30) : 0u) |
                           (down ? 0u : (1u << 31)));
    POINT pt;
    GetCursorPos(&pt);
    PostInput(target, message, vk, lParam, pt, time, true);
}

// Text goes straight to the focus window as characters: no key state changes, no WM_KEYDOWN is
// posted and no low-level hook runs. Unlike keys, it does not fall back to the active window.
void InjectText(const char* utf8) {
    HWND target = GetFocus();
    if (target == nullptr || utf8 == nullptr) {
        return;
    }
    // The bytes are later read as unsigned char, so a lead byte such as 0xD6 arrives as 0xD6 and
    // not as a sign-extended value.
    const std::string gbk = win32::Utf8ToGbk(utf8);
    POINT pt;
    GetCursorPos(&pt);
    // Double-byte characters arrive as two WM_CHAR messages, lead byte first.
    for (unsigned char byte : gbk) {
        PostInput(target, WM_CHAR, byte, 1, pt, 0, true);
    }
}

// Runs a nested message loop that moves the window (mode 0) or sizes it (modes 1 to 8) while the
// button is held. start is the pressed point in screen coordinates. The loop ends on button
// release, Escape, WM_QUIT or loss of the capture.
void MoveSizeLoop(HWND hwnd, int mode, POINT start) {
    RECT original;
    GetWindowRect(hwnd, &original);
    // Rectangles are kept in screen coordinates, but SetWindowPos places a child relative to its
    // parent's client area, so positions of children are converted first.
    HWND parent = (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
    MINMAXINFO mmi{};
    // Defaults for a window that leaves the structure as it is; WM_GETMINMAXINFO may replace them.
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) * 2, GetSystemMetrics(SM_CYSCREEN) * 2};
    if (mode != 0) {
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    // The capture brings mouse input here even when the pointer is outside, and doubles as the
    // loop condition: whoever takes it away ends the drag.
    SetCapture(hwnd);
    MSG msg;
    while (GetCapture() == hwnd) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // GetMessage has removed WM_QUIT from the queue. It is posted again so that the outer
            // message loop ends as well.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        const bool mouse = (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                           (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK);
        if (!mouse) {
            // Checked before dispatching, so the window procedure does not see this Escape.
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                // Escape puts the window back where it was.
                POINT p{original.left, original.top};
                if (parent != nullptr) {
                    ScreenToClient(parent, &p);
                }
                SetWindowPos(hwnd, nullptr, p.x, p.y, original.right - original.left,
                             original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            // Other messages are still dispatched, so painting and timers go on during the drag.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
            break;
        }
        if (msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE) {
            continue;
        }
        // The offset is taken from the starting point and applied to the original rectangle each
        // time. Nothing adds up between moves, and after a size has hit its limit the edge meets
        // the pointer again once it returns.
        const int dx = msg.pt.x - start.x;
        const int dy = msg.pt.y - start.y;
        RECT r = original;
        if (mode == 0) {
            OffsetRect(&r, dx, dy);
            // The window may change the rectangle here, as it may in WM_SIZING; the changed one is
            // what gets applied below.
            SendMessage(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
            // Sizing edges: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8
            // bottom-right.
            const bool left = mode == 1 || mode == 4 || mode == 7;
            const bool right = mode == 2 || mode == 5 || mode == 8;
            const bool top = mode == 3 || mode == 4 || mode == 5;
            const bool bottom = mode == 6 || mode == 7 || mode == 8;
            if (left) {
                // The dragged edge stops at the minimum size and the opposite edge stays put. With
                // left 100, right 300 and a minimum width of 120, a drag of 150 gives min(250,
                // 180) = 180.
                r.left = std::min<LONG>(r.left + dx, r.right - mmi.ptMinTrackSize.x);
            }
            if (right) {
                r.right = std::max<LONG>(r.right + dx, r.left + mmi.ptMinTrackSize.x);
            }
            if (top) {
                r.top = std::min<LONG>(r.top + dy, r.bottom - mmi.ptMinTrackSize.y);
            }
            if (bottom) {
                r.bottom = std::max<LONG>(r.bottom + dy, r.top + mmi.ptMinTrackSize.y);
            }
            SendMessage(hwnd, WM_SIZING, WPARAM(mode), reinterpret_cast<LPARAM>(&r));
        }
        POINT p{r.left, r.top};
        if (parent != nullptr) {
            ScreenToClient(parent, &p);
        }
        SetWindowPos(hwnd, nullptr, p.x, p.y, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // When another window has taken the capture, it must not be released on its behalf.
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Holds the capture until the button is released and reports whether that happened over the same
// part, given as a hit code, where it was pressed. Losing the capture or receiving WM_QUIT gives
// false, so the button does not act.
bool TrackCaptionButton(HWND hwnd, LRESULT hit) {
    SetCapture(hwnd);
    MSG msg;
    bool released = false;
    while (GetCapture() == hwnd) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
            // The release point is hit tested anew, so dragging off the button cancels the click
            // and dragging back restores it.
            released = SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(msg.pt.x, msg.pt.y)) == hit;
            break;
        }
        // Mouse messages are dropped while the button is held, so nothing else reacts to the drag.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    return released;
}

} // namespace gui

using namespace gui;

// Moves the focus, activating the top-level window first when needed, and returns the previous
// focus window. Null as an argument clears the focus; null as a result can mean failure or that
// there was no focus.
HWND SetFocus(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = hwnd != nullptr ? FromHandle(hwnd) : nullptr;
        if (hwnd != nullptr && w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A disabled window, and every window inside one, takes no focus.
        for (Window* up = w; up != nullptr; up = (up->style & WS_CHILD) ? up->parent : nullptr) {
            if (up->style & WS_DISABLED) {
                return nullptr;
            }
        }
        old = S().focus;
    }
    if (old == hwnd) {
        return old;
    }
    if (hwnd != nullptr) {
        HWND top = Root(hwnd);
        if (top != GetActiveWindow()) {
            // Sends messages whose handlers may destroy hwnd or move the focus. That is why the
            // handle is checked again and the old focus is read a second time below.
            SetActiveWindow(top);
        }
        if (!IsWindow(hwnd)) {
            return nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        old = S().focus;
        S().focus = hwnd;
    }
    // A handler of WM_ACTIVATE may already have set the focus to this window; its messages have
    // then been sent and must not be repeated.
    if (old == hwnd) {
        return old;
    }
    // The new focus is stored by now, so GetFocus inside either handler returns it.
    if (old != nullptr && IsWindow(old)) {
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    if (hwnd != nullptr && IsWindow(hwnd)) {
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

namespace gui {
// The caller holds the lock. The active window stands in when nothing has the focus, so keys still
// arrive somewhere.
HWND KeyboardTargetLocked() {
    return S().focus != nullptr ? S().focus : S().active;
}
} // namespace gui

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(UserLock());
    return S().focus;
}

// Activates the top-level window of hwnd, or the modal window it waits for, and returns the one
// active before. The old window is told first, then the new one is raised and told.
HWND SetActiveWindow(HWND hwnd) {
    HWND top = ActivationTarget(Root(hwnd));
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        old = S().active;
        if (old == top) {
            return old;
        }
        // Stored before messages go out, so a handler that activates the same window again returns
        // at the check above instead of recursing.
        S().active = top;
        S().foreground = top;
    }
    if (old != nullptr && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
        // Focus inside the old window goes with it.
        HWND focus = GetFocus();
        // Clearing the focus here also keeps a SetFocus that caused this activation from sending a
        // second WM_KILLFOCUS, since it reads the focus again afterwards.
        if (focus != nullptr && (focus == old || IsChild(old, focus))) {
            std::lock_guard<std::mutex> lock(UserLock());
            S().focus = nullptr;
        }
        if (focus != nullptr && IsWindow(focus) && (focus == old || IsChild(old, focus))) {
            SendMessage(focus, WM_KILLFOCUS, 0, 0);
        }
    } else if (old == nullptr && top != nullptr) {
        // Sent only when no window was active before, not on a switch between two windows.
        SendMessage(top, WM_ACTIVATEAPP, TRUE, 0);
    }
    if (top != nullptr && IsWindow(top)) {
        if (GetTopWindow(nullptr) != top && !(GetWindowLongPtr(top, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            // SWP_NOACTIVATE because the activation is already under way; only the order changes
            // here.
            SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        SendMessage(top, WM_NCACTIVATE, TRUE, 0);
        SendMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    }
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(UserLock());
    return S().active;
}

// The result is TRUE for a valid window even when a modal window it waits for was activated in its
// place.
BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard<std::mutex> lock(UserLock());
    return S().foreground;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The new owner is stored before the old one hears of it, so GetCapture in its WM_CAPTURECHANGED
// handler gives the new window. Capturing again with the same window sends nothing.
HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        old = S().capture;
        S().capture = hwnd;
    }
    if (old != nullptr && old != hwnd && IsWindow(old)) {
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        old = S().capture;
        S().capture = nullptr;
    }
    if (old != nullptr && IsWindow(old)) {
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(UserLock());
    return S().capture;
}

// Reads the calling thread's queue, not the injected state, so its answer can differ from
// GetAsyncKeyState.
SHORT GetKeyState(int vk) {
    std::lock_guard<std::mutex> lock(UserLock());
    const BYTE state = CurrentQueue()->keys[vk & 0xFF];
    // A key that is down and toggled, 0x81, gives 0x8001, negative as a SHORT; callers may test
    // for down with "< 0".
    return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

// Reads the injected state directly. The toggle bit is not reported.
SHORT GetAsyncKeyState(int vk) {
    std::lock_guard<std::mutex> lock(UserLock());
    return SHORT((S().keys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

// The buffer must have room for 256 bytes, one for each virtual key.
BOOL GetKeyboardState(PBYTE state) {
    if (state == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    std::memcpy(state, CurrentQueue()->keys, 256);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    *point = S().cursor;
    return TRUE;
}

// Acts as an injected move: low-level hooks see it and may swallow it, and the window under the
// pointer gets its messages. The result is TRUE in either case.
BOOL SetCursorPos(int x, int y) {
    InjectMouseMove(x, y);
    return TRUE;
}

// Must stay equal to the limit written out in RouteMouse.
UINT GetDoubleClickTime() {
    return 500;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
    if (mapType == 2 /* MAPVK_VK_TO_CHAR */) {
        return UINT(static_cast<unsigned char>(KeyChar(code, false, false)));
    }
    // Virtual keys and scan codes share their low byte here, so the mapping is the same in both
    // directions.
    return code & 0xFF;
}

BOOL GetLastInputInfo(PLASTINPUTINFO info) {
    if (info == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    // Input swallowed by a low-level hook does not count, as the time is stored after the hooks
    // have run.
    info->dwTime = S().lastInput;
    return TRUE;
}

// Sets, cancels or queries mouse tracking. There is one leave and one hover request for the whole
// process, so a new request replaces the one before, whichever window made it.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (track == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    InputState& s = S();
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags =
            (s.leaveWindow != nullptr ? TME_LEAVE : 0) | (s.hoverWindow != nullptr ? TME_HOVER : 0);
        // Leave and hover may track different windows, but the structure has room for one; the
        // leave window wins.
        track->hwndTrack = s.leaveWindow != nullptr ? s.leaveWindow : s.hoverWindow;
        return TRUE;
    }
    if (track->dwFlags & TME_CANCEL) {
        if (track->dwFlags & TME_LEAVE) {
            s.leaveWindow = nullptr;
        }
        if (track->dwFlags & TME_HOVER) {
            s.hoverWindow = nullptr;
        }
        return TRUE;
    }
    if (FromHandle(track->hwndTrack) == nullptr) {
        return FALSE;
    }
    if (track->dwFlags & TME_LEAVE) {
        s.leaveWindow = track->hwndTrack;
        s.leaveNonClient = (track->dwFlags & TME_NONCLIENT) != 0;
    }
    if (track->dwFlags & TME_HOVER) {
        s.hoverWindow = track->hwndTrack;
        s.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
        s.hoverDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.hoverTime);
        if (Window* w = FromHandle(track->hwndTrack)) {
            // A thread already waiting for messages worked out its deadline without this hover, so
            // it is woken to take the new one into account.
            w->queue->wake.notify_all();
        }
    }
    return TRUE;
}

HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    InputState& s = S();
    HHOOK handle = reinterpret_cast<HHOOK>(s.nextHook);
    s.nextHook += 4;
    // Appending makes this hook the newest, the first to be called for its type.
    s.hooks.push_back(Hook{handle, type, proc, threadId});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto& hooks = S().hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks.end()) {
        return FALSE;
    }
    // Erasing keeps the order of the other hooks, and with it their calling order.
    hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    // Filled under the lock and called after its release. It stays zero when there is no older
    // hook, and the chain then ends with 0.
    Hook next{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto& hooks = S().hooks;
        auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
        // A hook that has removed itself while running is no longer in the list, so its place in
        // the chain is unknown and the chain stops here.
        if (it == hooks.end()) {
            return 0;
        }
        // The next older hook of the same type.
        for (auto older = std::make_reverse_iterator(it); older != hooks.rend(); ++older) {
            // The reverse iterator starts just before the current hook. With a keyboard, a CBT and
            // another keyboard hook installed in that order, the last one passes over the CBT hook
            // to the first.
            if (older->type == it->type) {
                next = *older;
                break;
            }
        }
    }
    return next.proc != nullptr ? next.proc(code, wParam, lParam) : 0;
}
