/*
 * Implements per-thread message queues: posting, sending, timers, quitting and waiting. A thread
 * gets its ThreadQueue on first use, and UserLock guards the queues, their registry and the
 * windows' links to them; the lock is released while window procedures, keyboard hooks and idle
 * reports run, because these may call back in. Posting appends to a queue and wakes it;
 * NextMessage serves sent messages first, then asks FindMessage for a candidate, then sleeps until
 * the next timer. A send to another thread parks a SentMessage in the target's queue, and the
 * sender serves its own incoming sends while it waits.
 */
#include "internal.h"

#include "platform/win32/error.h"
#include "platform/win32/sync.h"

#include <algorithm>
#include <unordered_map>

namespace gui {
namespace {

// Maps thread ids to queues; callers hold UserLock. The map is allocated once and not freed, so a
// QueueHolder destroyed late during exit can still erase its entry. The weak pointers keep the
// registry from prolonging a queue's life.
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>& Queues() {
    static auto* queues = new std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>;
    return *queues;
}

// Senders waiting on a thread that will not serve them get 0 instead of waiting for ever (lock held).
void ReleaseWaitingSenders(ThreadQueue& queue) {
    for (auto& sent : queue.sent) {
        sent->done = true;
        // senderWake is null after a sender has timed out, so there is nobody left to wake.
        if (sent->senderWake) {
            sent->senderWake->notify_all();
        }
    }
    queue.sent.clear();
}

// Ties a queue to its thread: the destructor runs at thread exit. Windows may still hold the queue
// through their own shared pointers, so it is marked dead for SendAcross to refuse, taken out of
// the registry, and its waiting senders are let go, all under one lock.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) {
            std::lock_guard<std::mutex> lock(UserLock());
            queue->alive = false;
            Queues().erase(queue->threadId);
            ReleaseWaitingSenders(*queue);
        }
    }
};
thread_local QueueHolder t_queue;

// Zero point for MessageTime. The steady clock keeps message times from jumping when the wall
// clock is set.
const auto kStart = std::chrono::steady_clock::now();

// A null hwnd accepts messages for any window, and low = high = 0 accepts any message number;
// otherwise both ends of the range count. WM_KEYDOWN to WM_KEYUP, for example, lets those two
// through and rejects WM_CHAR, the next number.
bool InFilter(const MSG& msg, HWND hwnd, UINT low, UINT high) {
    if (hwnd != nullptr && msg.hwnd != hwnd) {
        // A filter window also takes messages of its children.
        Window* w = FromHandle(msg.hwnd);
        Window* target = FromHandle(hwnd);
        bool child = false;
        for (; w != nullptr; w = w->parent) {
            if (w == target) {
                child = true;
                break;
            }
        }
        if (!child) {
            return false;
        }
    }
    if (low == 0 && high == 0) {
        return true;
    }
    return msg.message >= low && msg.message <= high;
}

// Serves one message sent from another thread. Lock held on entry and exit.
bool ServeOneSent(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    if (queue.sent.empty()) {
        return false;
    }
    // Taken off the queue before the lock is released: the procedure may run a message loop of its
    // own, which must not serve the same entry again. The local shared pointer keeps the record
    // alive even if its sender gives up meanwhile.
    std::shared_ptr<SentMessage> sent = queue.sent.front();
    queue.sent.pop_front();
    // A counter and not a flag, because a procedure that sends or takes messages can get back in
    // here. InSendMessage reads it.
    ++queue.sendDepth;
    lock.unlock();
    const LRESULT result = CallProc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    lock.lock();
    --queue.sendDepth;
    sent->result = result;
    sent->done = true;
    // Read again under the lock: a sender that timed out while the procedure ran has set this to
    // null.
    if (sent->senderWake) {
        sent->senderWake->notify_all();
    }
    return true;
}

// The thread's key state follows the input messages it takes, so that GetKeyState tells the state
// as of the message being handled.
void TrackKeyState(ThreadQueue& queue, const MSG& msg) {
    // Bit 0x80 means the key is down, and bit 1 flips on each change from up to down, which is how
    // lock keys keep their state. From 0x00, a press gives 0x81, auto-repeat leaves 0x81, release
    // gives 0x01, the next press 0x80 and the next release 0x00.
    auto set = [&](int key, bool down) {
        BYTE& state = queue.keys[key];
        if (down && !(state & 0x80)) {
            state ^= 1;
        }
        state = down ? BYTE(state | 0x80) : BYTE(state & 1);
    };
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const int vk = int(msg.wParam & 0xFF);
        set(vk, down);
        // A left or right key code also sets the side-neutral key, which is the one
        // TranslateMessage asks for.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT) {
            set(VK_SHIFT, down);
        } else if (vk == VK_LCONTROL || vk == VK_RCONTROL) {
            set(VK_CONTROL, down);
        } else if (vk == VK_LMENU || vk == VK_RMENU) {
            set(VK_MENU, down);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        set(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        set(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
        set(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        set(VK_RBUTTON, false);
        break;
    default:
        break;
    }
}

// Depth-first search for a window of this thread that needs painting, a parent before its
// children. A hidden window rules out its whole subtree. A window of another thread is not
// returned, but its children are still searched, since they may belong to this one.
Window* FindPaintWindow(Window* window, DWORD threadId) {
    if (!(window->style & WS_VISIBLE)) {
        return nullptr;
    }
    if (window->queue && window->queue->threadId == threadId &&
        (!IsRectEmpty(&window->update) || window->internalPaint || window->framePending)) {
        return window;
    }
    for (Window* child : window->children) {
        if (Window* found = FindPaintWindow(child, threadId)) {
            return found;
        }
    }
    return nullptr;
}

// Looks for the next message in priority order: posted, quit, paint, timer. Lock held.
bool FindMessage(ThreadQueue& queue, LPMSG out, HWND hwnd, UINT low, UINT high, bool remove) {
    // The oldest message that passes the filter wins; those that do not match stay in place and in
    // order. The target window is settled before the filter is applied, so the filter sees the
    // window that will really get the key.
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (it->toFocus) {
            // A key reaches the window that has the focus when it is taken: a control that moves
            // the focus on one key sends the keys typed after it on.
            Window* focus = FromHandle(KeyboardTargetLocked());
            if (focus != nullptr && focus->queue.get() == &queue) {
                it->hwnd = focus->handle;
            }
        }
        if (InFilter(*it, hwnd, low, high)) {
            // Client coordinates are worked out when the message is taken, so a window that moved
            // after the click was queued still gets the right point. With pt at (130, 250) and the
            // client origin at (100, 200), lParam holds (30, 50). Starting from pt each time makes
            // repeated peeks harmless.
            if (it->clientPoint) {
                if (const Window* to = FromHandle(it->hwnd)) {
                    const POINT origin = ClientOrigin(to);
                    it->lParam = MAKELPARAM(it->pt.x - origin.x, it->pt.y - origin.y);
                }
            }
            *out = *it;
            // A peek leaves both the queue and the key state as they were; the key state moves on
            // when the message is really taken.
            if (remove) {
                queue.posted.erase(it);
                TrackKeyState(queue, *out);
            }
            queue.lastMessageTime = out->time;
            return true;
        }
    }
    // Quitting is a flag and not a queued entry, so WM_QUIT shows up when no posted message
    // matches. A call that filters by window does not see it, and a peek leaves the flag set.
    if (queue.quitPosted && hwnd == nullptr &&
        ((low == 0 && high == 0) || (WM_QUIT >= low && WM_QUIT <= high))) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, MessageTime(), {0, 0}};
        if (remove) {
            queue.quitPosted = false;
        }
        return true;
    }
    if (hwnd == nullptr && ((low == 0 && high == 0) || (WM_MOUSEHOVER >= low && WM_MOUSEHOVER <= high)) &&
        remove && TakeHover(queue.threadId, out)) {
        return true;
    }
    // Walking the window trees is costly, so a walk that finds nothing to paint for this thread
    // records the current epoch, and later calls skip the walk until PaintEpoch changes. Whatever
    // makes a window need painting must therefore change the epoch, or its WM_PAINT is not found.
    if (((low == 0 && high == 0) || (WM_PAINT >= low && WM_PAINT <= high)) &&
        queue.paintCleanEpoch != PaintEpoch()) {
        bool any = false;
        for (Window* top : TopLevelWindows()) {
            if (Window* w = FindPaintWindow(top, queue.threadId)) {
                // Set even when the window filter turns this window down: it still needs painting,
                // so the epoch must not be recorded as clean.
                any = true;
                if (hwnd == nullptr || w->handle == hwnd) {
                    *out = MSG{w->handle, WM_PAINT, 0, 0, MessageTime(), {0, 0}};
                    return true; // WM_PAINT stays until the window is validated
                }
            }
        }
        if (!any) {
            queue.paintCleanEpoch = PaintEpoch();
        }
    }
    // WM_TIMER is made on the spot from the timer list and not stored in posted. Of the timers
    // that are due, the one due earliest wins; on a tie, the one that comes first in the list.
    if ((low == 0 && high == 0) || (WM_TIMER >= low && WM_TIMER <= high)) {
        const auto now = std::chrono::steady_clock::now();
        Timer* next = nullptr;
        for (Timer& timer : queue.timers) {
            if (timer.due <= now && (hwnd == nullptr || timer.hwnd == hwnd) &&
                (next == nullptr || timer.due < next->due)) {
                next = &timer;
            }
        }
        if (next != nullptr) {
            *out = MSG{next->hwnd,    WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc),
                       MessageTime(), {0, 0}};
            // Counted from now and not from the missed time: a 100 ms timer due at 1000 and taken
            // at 1350 is next due at 1450, so the missed ticks are dropped. A peek leaves it due.
            if (remove) {
                next->due = now + next->interval; // timers do not pile up
            }
            return true;
        }
    }
    return false;
}

// The moment a sleeping thread must wake by itself, the earlier of hover and timers. The callers
// take time_point::max() to mean that nothing is pending and wait without a deadline.
std::chrono::steady_clock::time_point NextTimerDue(const ThreadQueue& queue) {
    auto due = HoverDue(queue.threadId);
    for (const Timer& timer : queue.timers) {
        due = std::min(due, timer.due);
    }
    return due;
}

} // namespace

ThreadQueue::~ThreadQueue() = default;

// Milliseconds since kStart, cut to 32 bits. The value wraps to 0 after about 49.7 days, so
// compare two times by unsigned subtraction and not with less-than.
DWORD MessageTime() {
    return DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart)
            .count());
}

// Creates and registers the thread's queue on first use. That writes to the shared registry, so
// UserLock must be held; this function does not take it.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!t_queue.queue) {
        t_queue.queue = std::make_shared<ThreadQueue>();
        t_queue.queue->threadId = GetCurrentThreadId();
        Queues()[t_queue.queue->threadId] = t_queue.queue;
    }
    return t_queue.queue;
}

// Null when the thread has not made a queue yet or has ended. Needs UserLock, as CurrentQueue
// does.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second.lock();
}

// Drops the timers and posted messages of a window; the caller must hold UserLock. Entries in sent
// stay, because their senders may be waiting: CallProc answers them with 0 once the handle no
// longer resolves.
void ForgetWindowInQueue(Window* window) {
    if (!window->queue) {
        return;
    }
    auto& timers = window->queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.hwnd == window->handle; }),
                 timers.end());
    auto& posted = window->queue->posted;
    posted.erase(
        std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == window->handle; }),
        posted.end());
}

// Looks the procedure up under the lock but calls it without: the procedure may use functions here
// that take the same mutex, which is not recursive. For that reason callers must not hold
// UserLock. A window that is gone gives 0.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* window = FromHandle(hwnd);
        if (window == nullptr) {
            return 0;
        }
        proc = window->proc;
    }
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// Sends to a window of another thread and waits, serving messages sent to this thread meanwhile, so
// that two threads sending to each other do not deadlock. Returns false on time-out or a dead target.
static bool SendAcross(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                       LRESULT* result) {
    std::unique_lock<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    // A window can outlast its thread's queue registration, so alive is checked as well as the
    // pointer.
    if (window == nullptr || !window->queue || !window->queue->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (window->queue->leftLoop) {
        // The thread has left its message loop: nobody will serve the message.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam});
    // Points into this thread's own queue, which self keeps alive for the whole wait.
    sent->senderWake = &self->wake;
    std::shared_ptr<ThreadQueue> target = window->queue;
    target->sent.push_back(sent);
    target->wake.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Set by ServeOneSent on the target thread, or by ReleaseWaitingSenders when that thread ends
    // or leaves its loop.
    while (!sent->done) {
        if (ServeOneSent(lock, *self)) {
            continue;
        }
        // The same condition variable also signals posts and new sends, so waking up proves
        // nothing and the loop tests done again. If the deadline passes just as the answer
        // arrives, the second test of done lets the answer win over the time-out.
        if (timeoutMs == INFINITE) {
            self->wake.wait(lock);
        } else if (self->wake.wait_until(lock, deadline) == std::cv_status::timeout && !sent->done) {
            // Leave the message queued; the target will still run it, with nobody waiting.
            sent->senderWake = nullptr;
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
    *result = sent->result;
    return true;
}

} // namespace gui

using namespace gui;

// The thread that owns a window; false (and ERROR_INVALID_WINDOW_HANDLE) when it is gone.
static bool OwnerThread(HWND hwnd, DWORD* owner) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *owner = window->queue ? window->queue->threadId : 0;
    return true;
}

// Within one thread the procedure is called directly, ahead of anything queued. The lock is free
// between OwnerThread and the call, so both paths look the handle up again in case the window has
// gone by then.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD owner;
    if (!OwnerThread(hwnd, &owner)) {
        return 0;
    }
    if (owner == GetCurrentThreadId()) {
        return CallProc(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    SendAcross(hwnd, message, wParam, lParam, INFINITE, &result);
    return result;
}

// Returns 1 when the message was handled and stores the procedure's answer in result, which may be
// null; 0 means failure or time-out. The time limit applies to sends between threads; a direct
// call runs to its end however long it takes.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           DWORD_PTR* result) {
    DWORD owner;
    if (!OwnerThread(hwnd, &owner)) {
        return 0;
    }
    LRESULT value = 0;
    if (owner == GetCurrentThreadId()) {
        value = CallProc(hwnd, message, wParam, lParam);
    } else if (!SendAcross(hwnd, message, wParam, lParam, timeoutMs, &value)) {
        return 0;
    }
    if (result != nullptr) {
        *result = DWORD_PTR(value);
    }
    return 1;
}

BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    if (window == nullptr || !window->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window->queue->threadId == GetCurrentThreadId()) {
        // CallProc takes UserLock itself, so holding it here would deadlock.
        lock.unlock();
        CallProc(hwnd, message, wParam, lParam);
        return TRUE;
    }
    // Nobody waits for this one, so senderWake stays unset and the call returns at once. It still
    // goes into sent and is therefore served ahead of posted messages.
    auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam});
    sent->notify = true;
    window->queue->sent.push_back(sent);
    window->queue->wake.notify_all();
    return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handed on before the lock is taken, because PostThreadMessage locks the same mutex.
    if (hwnd == nullptr) {
        return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    }
    std::lock_guard<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    if (window == nullptr || !window->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->queue->posted.push_back(MSG{hwnd, message, wParam, lParam, MessageTime(), {0, 0}});
    window->queue->wake.notify_all();
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(UserLock());
    // A thread posting to itself gets a queue if it has none, while another thread must already
    // have made its own, or the call fails.
    std::shared_ptr<ThreadQueue> queue =
        threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With no window, DispatchMessage drops the message, so the receiving loop has to handle it
    // itself.
    queue->posted.push_back(MSG{nullptr, message, wParam, lParam, MessageTime(), {0, 0}});
    queue->wake.notify_all();
    return TRUE;
}

// Sets a flag that FindMessage turns into WM_QUIT after the posted messages. A second call before
// that replaces the exit code.
void PostQuitMessage(int exitCode) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto queue = CurrentQueue();
    queue->quitPosted = true;
    queue->quitCode = exitCode;
    queue->wake.notify_all();
}

namespace gui {
namespace {
// The idle report and the queue it runs on; guarded by UserLock.
struct IdleReport {
    std::function<void()> report;
    std::weak_ptr<ThreadQueue> queue;
};
IdleReport& Idle() {
    static auto* idle = new IdleReport;
    return *idle;
}
} // namespace

// The report will run on the thread that calls this. Its queue is held weakly, so once that thread
// has ended, RequestIdleReport does nothing.
void SetIdleReport(std::function<void()> report) {
    std::lock_guard<std::mutex> lock(UserLock());
    Idle().report = std::move(report);
    Idle().queue = CurrentQueue();
}

void RequestIdleReport() {
    std::lock_guard<std::mutex> lock(UserLock());
    if (std::shared_ptr<ThreadQueue> queue = Idle().queue.lock()) {
        // Several requests made before the thread gets round to it lead to a single run.
        queue->idleReportDue = true;
        queue->wake.notify_all();
    }
}

// Runs a due idle report with the lock released; true when one ran (the queue is looked at again).
static bool RunIdleReport(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
    if (!queue.idleReportDue) {
        return false;
    }
    // Cleared before the report runs, so a request made during the report is kept and causes
    // another run.
    queue.idleReportDue = false;
    // Copied because SetIdleReport may replace the stored function while the lock is released.
    const std::function<void()> report = Idle().report;
    lock.unlock();
    if (report) {
        report();
    }
    lock.lock();
    return true;
}
} // namespace gui

namespace gui {
// Setting leftLoop and releasing the senders under one lock leaves no gap: a later SendAcross sees
// the flag and fails at once instead of waiting. NextMessage clears the flag when the thread takes
// messages again.
void StopTakingMessages() {
    std::lock_guard<std::mutex> lock(UserLock());
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    queue->leftLoop = true;
    ReleaseWaitingSenders(*queue);
}
} // namespace gui

// The common core of GetMessage and PeekMessage. Each pass serves all sent messages, whatever the
// filter, then looks for a matching message, and if the caller wants to wait, runs a due idle
// report or sleeps.
static BOOL NextMessage(LPMSG msg, HWND hwnd, UINT low, UINT high, UINT flags, bool wait) {
    std::unique_lock<std::mutex> lock(UserLock());
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    queue->leftLoop = false; // taking messages again
    for (;;) {
        while (ServeOneSent(lock, *queue)) {
        }
        if (FindMessage(*queue, msg, hwnd, low, high, (flags & PM_REMOVE) != 0)) {
            const UINT m = msg->message;
            if (!(flags & PM_REMOVE) ||
                (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP)) {
                return TRUE;
            }
            // A key message taken from the queue passes the thread's keyboard hooks first.
            lock.unlock();
            const LRESULT discard = CallKeyboardHooks(msg->wParam, msg->lParam);
            lock.lock();
            if (discard == 0) {
                return TRUE;
            }
            // A hook answered non-zero and swallowed the key, which is already off the queue, so
            // look for the next message.
            continue;
        }
        if (!wait) {
            return FALSE;
        }
        // The lock was free while the report ran, so messages may have arrived; going round again
        // finds them before the thread sleeps. PeekMessage has returned by this point, so it does
        // not run idle reports.
        if (RunIdleReport(lock, *queue)) {
            continue;
        }
        const auto due = NextTimerDue(*queue);
        if (due == std::chrono::steady_clock::time_point::max()) {
            queue->wake.wait(lock);
        } else {
            queue->wake.wait_until(lock, due);
        }
    }
}

// For WM_QUIT the exit code is in msg->wParam. Calling this again afterwards is allowed, for
// instance from an outer loop, and reopens the thread to senders.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    NextMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
    if (msg->message == WM_QUIT) {
        // The loop ends here: a thread that leaves it must not keep senders waiting.
        StopTakingMessages();
        return FALSE;
    }
    return TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return NextMessage(msg, hwnd, filterMin, filterMax, removeFlags, false);
}

BOOL WaitMessage() {
    std::unique_lock<std::mutex> lock(UserLock());
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    MSG msg;
    // Returns after serving one sent message or when some message is ready. The message is left in
    // the queue for the caller to fetch.
    while (!ServeOneSent(lock, *queue) && !FindMessage(*queue, &msg, nullptr, 0, 0, false)) {
        if (RunIdleReport(lock, *queue)) {
            continue;
        }
        const auto due = NextTimerDue(*queue);
        if (due == std::chrono::steady_clock::time_point::max()) {
            queue->wake.wait(lock);
        } else {
            queue->wake.wait_until(lock, due);
        }
    }
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
    // Kernel objects and the queue are separate waits here: look at both in short slices.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (count > 0) {
            // A zero time-out makes this a mere test, done without UserLock. Signalled objects win
            // over messages.
            const DWORD result = WaitForMultipleObjects(count, handles, waitAll, 0);
            if (result != WAIT_TIMEOUT) {
                return result;
            }
        }
        {
            std::unique_lock<std::mutex> lock(UserLock());
            auto queue = CurrentQueue();
            MSG msg;
            if (!queue->sent.empty() || FindMessage(*queue, &msg, nullptr, 0, 0, false)) {
                // One past the last handle index stands for the queue: with 2 handles,
                // WAIT_OBJECT_0 + 2. A waiting sent message is reported here, not served.
                return WAIT_OBJECT_0 + count;
            }
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
                return WAIT_TIMEOUT;
            }
            // A post wakes this early, but a signalled handle does not, hence the 5 ms slice when
            // there are handles to test and 50 ms when there are none.
            queue->wake.wait_for(lock, std::chrono::milliseconds(count > 0 ? 5 : 50));
        }
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    UINT ch = UINT(static_cast<unsigned char>(gui::KeyChar(UINT(msg->wParam), shift, caps)));
    // Control with a letter gives its place in the alphabet, whatever the case: 'c' is 99 - 97 + 1
    // = 3, and 'C' is 67 - 65 + 1 = 3.
    if (control && ch >= 'a' && ch <= 'z') {
        ch = ch - 'a' + 1; // control characters
    } else if (control && ch >= 'A' && ch <= 'Z') {
        ch = ch - 'A' + 1;
    }
    if (ch == 0) {
        return FALSE;
    }
    // The character comes before any input queued after its key, as from the system's input queue.
    std::lock_guard<std::mutex> lock(UserLock());
    Window* window = FromHandle(msg->hwnd);
    if (window == nullptr || !window->queue) {
        return FALSE;
    }
    window->queue->posted.push_front(MSG{msg->hwnd, UINT(msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR),
                                         ch, msg->lParam, msg->time, msg->pt});
    window->queue->wake.notify_all();
    return TRUE;
}

namespace gui {
// Queues device input; a window that is gone loses it silently. A time of 0 means now. The toFocus
// and clientPoint marks are stored and take effect when FindMessage looks at the message.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT pt, DWORD time, bool toFocus,
               bool clientPoint) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    if (window == nullptr || !window->queue) {
        return;
    }
    window->queue->posted.push_back(PostedMessage(
        MSG{hwnd, message, wParam, lParam, time != 0 ? time : MessageTime(), pt}, toFocus, clientPoint));
    window->queue->wake.notify_all();
}
} // namespace gui

LRESULT DispatchMessage(const MSG* msg) {
    // Must come before the test for a null window, since a timer with a callback may have no
    // window.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, LPARAM(msg->time));
        return 0;
    }
    if (msg->hwnd == nullptr) {
        return 0;
    }
    const LRESULT result = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window that did not validate itself would get WM_PAINT for ever; one that painted
        // without BeginPaint still has its frame drawn.
        {
            std::lock_guard<std::mutex> lock(UserLock());
            // Looked up afresh, because the procedure may have destroyed the window.
            if (Window* window = FromHandle(msg->hwnd)) {
                window->internalPaint = false;
            }
        }
        PaintPendingFrame(msg->hwnd);
    }
    return result;
}

// The time of the last message FindMessage returned from posted, peeks included; quit, paint and
// timer messages do not change it.
DWORD GetMessageTime() {
    std::lock_guard<std::mutex> lock(UserLock());
    return CurrentQueue()->lastMessageTime;
}

DWORD GetQueueStatus(UINT flags) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto queue = CurrentQueue();
    DWORD status = 0;
    if (!queue->posted.empty()) {
        status |= QS_POSTMESSAGE;
    }
    if (!queue->sent.empty()) {
        status |= QS_SENDMESSAGE;
    }
    const auto now = std::chrono::steady_clock::now();
    for (const Timer& timer : queue->timers) {
        if (timer.due <= now) {
            status |= QS_TIMER;
        }
    }
    // Both halves carry the same bits. If posted messages and a due timer are present and flags
    // asks for QS_TIMER (0x10), the answer is 0x00100010.
    return (status & flags) | ((status & flags) << 16);
}

BOOL InSendMessage() {
    std::lock_guard<std::mutex> lock(UserLock());
    // A send within one thread goes straight to CallProc without raising sendDepth, so by itself
    // it does not count.
    return CurrentQueue()->sendDepth > 0;
}

BOOL ReplyMessage(LRESULT) {
    return FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    std::lock_guard<std::mutex> lock(UserLock());
    std::shared_ptr<ThreadQueue> queue;
    if (hwnd != nullptr) {
        Window* window = FromHandle(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        queue = window->queue;
    } else {
        queue = CurrentQueue();
        static UINT_PTR nextId = 0x7000;
        // Without a window, an id is kept if it names an existing timer of this kind, which is
        // then restarted. Any other id is replaced by a fresh one, starting at 0x7001, so the
        // caller must use the returned value.
        if (id == 0 || std::none_of(queue->timers.begin(), queue->timers.end(),
                                    [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; })) {
            id = ++nextId;
        }
    }
    // At least 10 ms, so an interval of 0 cannot keep the queue permanently busy with timers.
    const auto interval = std::chrono::milliseconds(std::max<UINT>(elapseMs, 10));
    const auto due = std::chrono::steady_clock::now() + interval;
    // Setting an existing timer again replaces its interval and callback and starts the full
    // interval anew, instead of adding a second entry.
    for (Timer& timer : queue->timers) {
        if (timer.hwnd == hwnd && timer.id == id) {
            timer.interval = interval;
            timer.due = due;
            timer.proc = proc;
            queue->wake.notify_all();
            return hwnd != nullptr ? (id != 0 ? id : 1) : id;
        }
    }
    queue->timers.push_back(Timer{hwnd, id, interval, due, proc});
    // The window's thread may be asleep until a later deadline; waking it makes it work out
    // NextTimerDue again. The return value is 1 for a window timer with id 0, because 0 reports
    // failure.
    queue->wake.notify_all();
    return hwnd != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(UserLock());
    std::shared_ptr<ThreadQueue> queue;
    if (hwnd != nullptr) {
        Window* window = FromHandle(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = window->queue;
    } else {
        queue = CurrentQueue();
    }
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) {
        return FALSE;
    }
    // FindMessage makes WM_TIMER from this list, so erasing the entry also cancels a tick that is
    // due but not yet taken.
    timers.erase(it);
    // A WM_TIMER already posted for it is not delivered after KillTimer.
    return TRUE;
}
