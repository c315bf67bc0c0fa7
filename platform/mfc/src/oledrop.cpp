/*
 * Runs drag and drop inside the process, with a modal message loop in place of the system's OLE
 * service. The source owns global memory blocks keyed by format, and a data object gives targets
 * copies of them. Targets register per window in a map guarded by a mutex. While a hidden window
 * holds the mouse capture, the loop finds the target under the cursor, sends it enter, over and
 * leave calls, and finally offers it the drop.
 */
#include "platform/mfc/ole.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_targetLock;
// The map stores plain pointers and owns nothing, so a target must be revoked before it is
// destroyed.
std::map<HWND, COleDropTarget*>& Targets() {
    static std::map<HWND, COleDropTarget*> targets;
    return targets;
}

constexpr int kDragDistance = 4; // pixels the cursor moves before a drag starts

LRESULT CALLBACK TrackerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

// A hidden window that holds the capture during the drag.
HWND CreateTracker() {
    // The static initialiser registers the window class once, however many drags follow.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = TrackerProc;
        wc.lpszClassName = "AfxDragTracker";
        return ::RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return ::CreateWindowEx(0, "AfxDragTracker", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr);
}

DWORD KeyState() {
    DWORD keys = 0;
    // The high bit marks a key as down, which makes the value negative. GetKeyState follows the
    // messages already fetched, so it matches the mouse message being handled.
    if (::GetKeyState(VK_LBUTTON) < 0)
        keys |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) < 0)
        keys |= MK_RBUTTON;
    if (::GetKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    if (::GetKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    return keys;
}

CPoint ClientPoint(HWND hwnd, POINT screen) {
    ::ScreenToClient(hwnd, &screen);
    return CPoint(screen);
}

} // namespace

// COleDataObject

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
    return m_source && m_source->FindData(format) != nullptr;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
    HGLOBAL data = m_source ? m_source->FindData(format) : nullptr;
    if (!data)
        return nullptr;
    const SIZE_T size = ::GlobalSize(data);
    // The receiver gets its own copy and must free it; the original stays with the source.
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    const void* from = ::GlobalLock(data);
    void* to = ::GlobalLock(copy);
    if (from && to)
        std::memcpy(to, from, size);
    ::GlobalUnlock(copy);
    ::GlobalUnlock(data);
    return copy;
}

// COleDataSource

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data) {
    HGLOBAL& slot = m_data[format];
    // The source takes ownership of the block. Storing the same handle again must not free it, or
    // the slot would hold a dead handle.
    if (slot && slot != data)
        ::GlobalFree(slot);
    slot = data;
}

void COleDataSource::Empty() {
    for (auto& [format, data] : m_data)
        ::GlobalFree(data);
    m_data.clear();
}

HGLOBAL COleDataSource::FindData(CLIPFORMAT format) const {
    // The handle found is only lent: Empty, or caching another block for this format, frees it.
    auto it = m_data.find(format);
    return it == m_data.end() ? nullptr : it->second;
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed, LPCRECT startRect, void*) {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The right and bottom edges are exclusive, hence the + 1. With the cursor at x = 100 the
    // range is 96 to 104, and reaching 95 or 105 starts the drag.
    const CRect start = startRect ? CRect(*startRect)
                                  : CRect(cursor.x - kDragDistance, cursor.y - kDragDistance,
                                          cursor.x + kDragDistance + 1, cursor.y + kDragDistance + 1);
    HWND tracker = CreateTracker();
    if (!tracker)
        return DROPEFFECT_NONE;
    ::SetCapture(tracker);

    COleDataObject data;
    data.Attach(this);
    bool started = false;
    HWND current = nullptr; // the window the target is registered for
    COleDropTarget* target = nullptr;
    DROPEFFECT effect = DROPEFFECT_NONE;
    DROPEFFECT result = DROPEFFECT_NONE;
    auto leave = [&] {
        // The window may have been destroyed during the drag, in which case no leave call is sent.
        if (target && ::IsWindow(current))
            target->OnDragLeave(CWnd::FromHandle(current));
        target = nullptr;
        current = nullptr;
        effect = DROPEFFECT_NONE;
    };
    auto screenPoint = [](const MSG& msg) {
        // Mouse positions are relative to the window that got the message, normally the tracker.
        // The macros keep the sign, which matters for points left of or above its origin.
        POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ::ClientToScreen(msg.hwnd, &p);
        return p;
    };

    for (bool done = false; !done;) {
        MSG msg;
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            leave();
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (::GetCapture() != tracker) { // taken away: the drag is over
            leave();
            break;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            const POINT p = screenPoint(msg);
            // Once started, the drag stays active even if the cursor returns to the start
            // rectangle.
            if (!started && start.PtInRect(p))
                break;
            started = true;
            HWND registered = nullptr;
            // The registered window may be a parent of the one under the cursor, and the target's
            // points are relative to that registered window.
            COleDropTarget* found = COleDropTarget::FindTarget(::WindowFromPoint(p), &registered);
            // Both are compared, since the same window may meanwhile have been registered for
            // another target.
            if (registered != current || found != target) {
                leave();
                if (found) {
                    current = registered;
                    target = found;
                    effect = found->OnDragEnter(CWnd::FromHandle(registered), &data, KeyState(),
                                                ClientPoint(registered, p)) &
                             allowed;
                }
            } else if (target) {
                // Masking with allowed drops effects the source does not permit: a target
                // answering move when only copy is allowed ends with no effect.
                effect = target->OnDragOver(CWnd::FromHandle(current), &data, KeyState(),
                                            ClientPoint(current, p)) &
                         allowed;
            }
            break;
        }
        case WM_LBUTTONUP: {
            done = true;
            // A release before the drag began, outside a target or over one that refuses is a
            // cancel, and the result stays DROPEFFECT_NONE.
            if (!started || !target || effect == DROPEFFECT_NONE || !::IsWindow(current)) {
                leave();
                break;
            }
            CWnd* wnd = CWnd::FromHandle(current);
            const CPoint point = ClientPoint(current, screenPoint(msg));
            result = target->OnDropEx(wnd, &data, effect, allowed, point);
            // -1 means OnDropEx did not handle the drop, as in the base class, so the simpler
            // OnDrop is asked and its success reported as the last agreed effect.
            if (result == static_cast<DROPEFFECT>(-1)) {
                result = target->OnDrop(wnd, &data, effect, point) ? effect : DROPEFFECT_NONE;
            }
            // A drop ends the visit by itself, so no leave call follows.
            target = nullptr;
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                leave();
                done = true;
            }
            break; // other keys only change the key state
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL:
            break; // the drag owns the mouse and keyboard
        default:
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
            break;
        }
    }
    // Another window may have taken the capture meanwhile, and it must not lose it here.
    if (::GetCapture() == tracker)
        ::ReleaseCapture();
    ::DestroyWindow(tracker);
    data.Release();
    return result;
}

// COleDropTarget

BOOL COleDropTarget::Register(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd || m_hWnd)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_targetLock);
    // emplace does not replace an entry, so a second target for the same window is refused and the
    // first stays.
    if (!Targets().emplace(wnd->m_hWnd, this).second)
        return FALSE;
    m_hWnd = wnd->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!m_hWnd)
        return;
    std::lock_guard<std::mutex> lock(g_targetLock);
    auto it = Targets().find(m_hWnd);
    // The entry is erased only if it still belongs to this target.
    if (it != Targets().end() && it->second == this)
        Targets().erase(it);
    m_hWnd = nullptr;
}

COleDropTarget* PASCAL COleDropTarget::FindTarget(HWND hwnd, HWND* registered) {
    std::lock_guard<std::mutex> lock(g_targetLock);
    // Climbing the parents lets one registration cover the child windows, and the nearest
    // registered window wins.
    for (; hwnd; hwnd = ::GetParent(hwnd)) {
        auto it = Targets().find(hwnd);
        if (it != Targets().end()) {
            if (registered)
                *registered = hwnd;
            return it->second;
        }
    }
    if (registered)
        *registered = nullptr;
    return nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
void COleDropTarget::OnDragLeave(CWnd*) {}
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return static_cast<DROPEFFECT>(-1);
}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
    return FALSE;
}
