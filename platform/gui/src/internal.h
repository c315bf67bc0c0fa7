// Shared state of the window manager: windows, classes and per-thread message queues.
// All of it is guarded by UserLock(); window procedures are never called with the lock held.
#pragma once

#include "platform/gui/user.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gui {

struct BitmapObject;
class Region;

std::mutex& UserLock();

// Counts every change that can make a window need painting (an update region or internal paint
// added, a window shown, created or moved in the tree). Lock held.
uint64_t& PaintEpoch();
inline void PaintStateChanged() {
    ++PaintEpoch();
}

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
};

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    bool notify = false; // SendNotifyMessage: nobody waits
    std::condition_variable* senderWake = nullptr;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
    TIMERPROC proc;
};

// A posted message; keyboard input is marked to go to the window that has the focus when it is taken.
struct PostedMessage : MSG {
    bool toFocus = false;
    // A mouse message whose lParam is in client coordinates: they are taken from its screen point
    // (pt) when the message is taken, against where the window is then, as a window that moves
    // under a busy pointer (a drag) must see them.
    bool clientPoint = false;
    PostedMessage(const MSG& m, bool focus = false, bool client = false)
        : MSG(m), toFocus(focus), clientPoint(client) {}
};

struct ThreadQueue {
    DWORD threadId = 0;
    bool alive = true;
    std::condition_variable wake;
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;
    int sendDepth = 0;          // >0 while a sent message from another thread is being served
    bool leftLoop = false;      // took WM_QUIT or is ending: sends to it fail until it takes messages again
    bool idleReportDue = false; // RequestIdleReport: report the next time the queue is empty
    BYTE keys[256] = {};        // key state as of the input messages this thread has taken (GetKeyState)
    // The paint epoch at which no window of this thread needed painting: while it is current,
    // GetMessage does not walk the window tree for WM_PAINT again.
    uint64_t paintCleanEpoch = ~uint64_t(0);
    ~ThreadQueue();
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;
    HWND owner = nullptr;
    std::vector<Window*> children; // z-order, topmost first
    RECT rect{};   // window rectangle in the parent's client coordinates (screen for top level)
    RECT client{}; // client rectangle relative to the window's top-left corner
    std::string text;
    LONG_PTR id = 0;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::map<std::string, HANDLE> props;
    std::vector<BYTE> extra;
    std::shared_ptr<ThreadQueue> queue;
    RECT update{}; // invalid part of the client area, client coordinates
    bool erase = false;
    bool internalPaint = false;
    bool framePending = false; // the non-client frame is painted with the next WM_PAINT
    bool destroying = false;
    bool minimized = false;
    bool maximized = false;
    bool restoreMaximized = false; // a minimised window that was maximised goes back to that
    bool normalKept = false;       // `normal` holds the rectangle of the normal state
    RECT normal{};                 // the normal rectangle while minimised or maximised (parent coordinates)
    std::shared_ptr<BitmapObject> surface; // top-level windows: their pixels
    std::shared_ptr<Region> windowRegion;  // SetWindowRgn, window coordinates
    // Layered windows (WS_EX_LAYERED): constant alpha and/or colour key applied when composed.
    HMENU menu = nullptr;                         // menu bar of a top-level window
    std::shared_ptr<BitmapObject> layeredPicture; // UpdateLayeredWindow: premultiplied ARGB pixels
    DWORD layeredFlags = 0;
    BYTE layeredAlpha = 255;
    COLORREF layeredKey = 0;
};

// Lock held for all of these.
Window* FromHandle(HWND hwnd);
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);
std::vector<Window*>& TopLevelWindows();
// Screen position of the window's client origin.
POINT ClientOrigin(const Window* window);
POINT WindowOrigin(const Window* window);
// Bytes of a top-level window's surface that hold memory (pages drawn on); 0 without a surface.
size_t SurfaceResidentBytes(const Window* top);
// True when the window has a frame, caption or scroll bars around its client area.
bool HasNonClientArea(const Window* w);
// Sends WM_NCPAINT when the window's frame waits to be painted (no lock held).
void PaintPendingFrame(HWND hwnd);

// Calls the window procedure of hwnd on this thread (no lock held).
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Drops the window's timers and queued messages (lock held).
void ForgetWindowInQueue(Window* window);
// The calling thread takes no more messages (it is ending): messages other threads are waiting to
// send to it end with 0 at once, as do further sends, until it takes messages again.
void StopTakingMessages();
// Installs the idle report on the calling thread's queue (see ReportIdleOnSignal).
void SetIdleReport(std::function<void()> report);
DWORD MessageTime();
// Posts an input message with the cursor position and time it happened at (lock not held) to the
// queue of hwnd. Keyboard input (toFocus) goes to the window focused when it is taken, as keys typed
// ahead of a busy program do; to hwnd only when no window of that queue has the focus then.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt, DWORD time,
               bool toFocus = false, bool clientPoint = false);
// The window that takes keyboard input: the focus, else the active window (lock held).
HWND KeyboardTargetLocked();
// Calls the computer-based-training hooks of this thread (creation, destruction); nonzero means a
// hook refuses the action (lock not held).
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);
// Calls the keyboard hooks of this thread for a key message taken from the queue; nonzero means a
// hook discards the message (lock not held).
LRESULT CallKeyboardHooks(WPARAM virtualKey, LPARAM keyData);
// Forgets a window that is going away in the input state (lock held).
void ForgetWindowInInput(HWND hwnd);
// A pending WM_MOUSEHOVER for a window of this thread, if its time has come (lock held).
bool TakeHover(DWORD threadId, MSG* out);
std::chrono::steady_clock::time_point HoverDue(DWORD threadId);
// The character a key gives on a US keyboard with the given shift and caps-lock state, or 0.
char KeyChar(UINT vk, bool shift, bool caps);
// The modal move/size loop of the default non-client model.
void MoveSizeLoop(HWND hwnd, int mode, POINT start);
// Tracks a caption button until the mouse button is released; true when released over it.
bool TrackCaptionButton(HWND hwnd, LRESULT hit);
// The window under a point, passing over the windows in `skip` (they let the point through) and
// what lies inside them.
HWND WindowFromPointSkipping(POINT point, const std::vector<HWND>& skip);
// Marks a screen area for composition (implemented with the drawing layer).
void AddDamage(const RECT& screen);
// Drops the scaler kept for a window's video pictures (lock held).
void ForgetWindowVideo(HWND hwnd);
// Menu bars: height of a window's bar (0 without one), painting it into the window DC, and the
// loop that runs when it is clicked.
int MenuBarHeight(HWND hwnd);
void PaintMenuBar(HWND hwnd, HDC windowDC, const RECT& bar);
void TrackMenuBar(HWND hwnd, POINT screen);
// The menu bar's loop from the keyboard: `key` is the mnemonic typed with Alt, 0 for Alt or F10
// alone (the first title is highlighted).
void KeyboardMenu(HWND hwnd, UINT key);
// The system menu's loop, with the commands the window's state allows; sends the chosen one.
void TrackSystemMenu(HWND hwnd);
// Paints the default frame of a window (borders, caption, buttons).
void PaintDefaultFrame(HWND hwnd, bool active);
// The monitors' rectangles on the desktop, primary first.
std::vector<RECT> MonitorRects();
// GetSystemMetrics for callers that hold the lock.
int GetSystemMetricsUnlocked(int index);
// Client rectangle of the default non-client model for a window rectangle.
RECT DefaultClient(DWORD style, DWORD exStyle, const RECT& window);
// Window scroll bars (scroll.cpp): painted with the frame, tracked on a press.
void PaintWindowScrollBars(HWND hwnd, HDC windowDC);
void TrackWindowScrollBar(HWND hwnd, int hit, POINT screen);
// The session ends (SIGTERM, SIGINT): the program's main window (the first top-level window it made
// that still stands) is told so with WM_ENDSESSION, which ends it without asking anything; without
// one, the first thread with windows is told to quit (lock not held).
void CloseMainWindow();
// lParam of WM_MOVE: the client origin in the parent's client coordinates.
LPARAM ClientPositionParam(HWND hwnd);

} // namespace gui
