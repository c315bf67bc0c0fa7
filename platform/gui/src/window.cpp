/*
 * Models the Win32 window API inside one process: a registry holds the classes, windows, z-order
 * and monitors, and a handle is a number that looks a window up in it. Functions read and change
 * windows under UserLock, but release it before sending a message or calling a hook, because
 * handlers call back into this API; afterwards they look the handle up again, since a handler may
 * have destroyed the window. SetWindowPos carries moves, sizing, showing, hiding and restacking,
 * and ShowWindow and window placement build on it. Changes become update rectangles and pending
 * frames, which wake the window's queue, and damage for the areas to be composed again.
 */
#include "internal.h"
#include "platform/gui/session.h"

#include "platform/gui/gdi.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace gui {

// Hands out the counter itself rather than a copy, so a caller can advance it in place; it is a
// plain integer with no lock of its own.
uint64_t& PaintEpoch() {
    static uint64_t epoch = 0;
    return epoch;
}

namespace {

// The desktop's shared state. `windows` owns the Window objects, while the z-order list and the
// parent and child links are bare pointers to them, so a window has to leave those lists before
// its entry is erased.
struct Registry {
    std::map<std::string, std::shared_ptr<WindowClass>> classes; // lower-case names
    // A second index to the same class objects as `classes`; registering and unregistering must
    // change both maps together.
    std::map<ATOM, std::shared_ptr<WindowClass>> byAtom;
    // Win32 numbers string atoms from 0xC000 up. They stay below 0x10000, which lets
    // IS_INTRESOURCE tell an atom from a pointer to a name.
    ATOM nextAtom = 0xC000;
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    // Starts above the fixed desktop handle 0x10000 and only grows, so a stale handle finds
    // nothing instead of a newer window, and a smaller handle means an older window.
    uintptr_t nextHandle = 0x10010;
    std::vector<Window*> topLevel; // z-order, topmost first
    std::map<std::string, UINT> registeredMessages;
    // Win32 reserves message numbers from 0xC000 up for registered names, clear of the system,
    // WM_USER and WM_APP ranges.
    UINT nextMessage = 0xC000;
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    // The first entry is the primary monitor. The list must never be empty, because Metric and
    // WorkArea take its front without a check.
    std::vector<RECT> monitors{RECT{0, 0, 1920, 1080}};
};

// Places the monitors left to right with their tops at 0: 1920x1080 and 1280x1024 give
// {0,0,1920,1080} and {1920,0,3200,1024}, and a desktop of 3200 x 1080. Callers must pass at least
// one size. No window is moved or notified.
void LayMonitors(Registry& r, const std::vector<SIZE>& sizes) {
    r.monitors.clear();
    int x = 0;
    int height = 0;
    for (const SIZE& size : sizes) {
        r.monitors.push_back(RECT{x, 0, x + size.cx, size.cy});
        x += size.cx;
        height = std::max<int>(height, size.cy);
    }
    r.desktopWidth = x;
    r.desktopHeight = height;
}

// The registry is built on first use, and the language makes that initialisation safe between
// threads. The object is never freed, so it can still be used while static objects are being
// destroyed. The environment variable is therefore read once.
Registry& R() {
    static auto* registry = [] {
        auto* r = new Registry;
        // "1920x1080,1280x1024": monitors side by side.
        if (const char* layout = std::getenv("TAVO_MONITORS"); layout != nullptr && *layout != '\0') {
            std::vector<SIZE> sizes;
            std::string text = layout;
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find(',', start);
                const std::string item =
                    text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                int w = 0, h = 0;
                // An item that does not parse, or has a size of zero or less, is skipped without
                // stopping the rest: "1920x1080,foo,1280x1024" gives two monitors.
                if (std::sscanf(item.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                    sizes.push_back(SIZE{w, h});
                }
                if (end == std::string::npos) {
                    break;
                }
                // After a trailing comma `start` equals the length of the text, so the loop ends
                // without an empty item.
                start = end + 1;
            }
            // When no item was usable, the default single 1920x1080 monitor stays, which keeps the
            // list from becoming empty.
            if (!sizes.empty()) {
                LayMonitors(*r, sizes);
            }
        }
        return r;
    }();
    return *registry;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast matters: tolower is undefined for negative values, which a plain char holds for
        // bytes above 127 where char is signed.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Class and property names may be atoms (small integers in a pointer).
std::string NameKey(LPCSTR name) {
    if (name == nullptr) {
        return {};
    }
    if (IS_INTRESOURCE(name)) {
        // The number is written in decimal after '#', so the atom 32770 and the string "#32770"
        // share one key.
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    }
    return Lower(name);
}

// Finds a class by atom in `byAtom`, or by its lower-cased name in `classes`; null when there is
// none. Call it with UserLock held. The shared pointer keeps the class alive even if it is taken
// out of the registry.
std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
    Registry& r = R();
    if (name != nullptr && IS_INTRESOURCE(name)) {
        auto it = r.byAtom.find(ATOM(reinterpret_cast<ULONG_PTR>(name)));
        return it == r.byAtom.end() ? nullptr : it->second;
    }
    auto it = r.classes.find(NameKey(name));
    return it == r.classes.end() ? nullptr : it->second;
}

// Gives the live list that holds the window, chosen by its current parent. Code that changes
// `parent` must unlink the window first, or it would search the wrong list.
std::vector<Window*>& Siblings(Window* window) {
    return window->parent != nullptr ? window->parent->children : R().topLevel;
}

// A window that is not in the list leaves it unchanged.
void Unlink(Window* window) {
    auto& list = Siblings(window);
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

// Owned windows stand above their owners: a window found below its owner moves to just above it,
// with the windows it owns, keeping their order among themselves (lock held).
void KeepOwnedAboveOwners() {
    // Walks the list from the bottom up and holds back each window whose owner has not been placed
    // yet. With [A, O, B] from the top and B owned by A, B waits, O is placed, then A and straight
    // after it B, which gives [B, A, O].
    std::vector<Window*>& list = R().topLevel;
    std::unordered_map<Window*, std::vector<Window*>> waiting; // owner -> owned found below it
    std::vector<Window*> placed;                               // bottom first
    placed.reserve(list.size());
    // Places a window and then whatever waited for it, recursively, so chains of owners come out
    // right. The waiting entry is moved out and erased before the recursion, because nested calls
    // change the same map.
    std::function<void(Window*)> place = [&](Window* w) {
        placed.push_back(w);
        const auto it = waiting.find(w);
        if (it != waiting.end()) {
            const std::vector<Window*> owned = std::move(it->second);
            waiting.erase(it);
            for (Window* o : owned) {
                place(o);
            }
        }
    };
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // An owner handle whose window is gone gives null, and the window is then treated as
        // unowned.
        Window* owner = (*it)->owner != nullptr ? FromHandle((*it)->owner) : nullptr;
        // Only an owner that can still turn up in this list is worth waiting for: not the window
        // itself, not a child window, and not one already placed below.
        const bool ownerAbove = owner != nullptr && owner != *it && owner->parent == nullptr &&
                                std::find(placed.begin(), placed.end(), owner) == placed.end();
        if (ownerAbove) {
            waiting[owner].push_back(*it);
        } else {
            place(*it);
        }
    }
    // Windows that own each other in a circle end up here as well, so none is lost from the list.
    for (auto& [owner, owned] : waiting) { // owners outside the list: left on top as they were
        placed.insert(placed.end(), owned.begin(), owned.end());
    }
    // `placed` runs from the bottom up, while the list is stored topmost first.
    list.assign(placed.rbegin(), placed.rend());
}

// Puts the window at the top of its group. Its `parent` and WS_EX_TOPMOST must already have their
// new values, since they select the list and the position in it.
void LinkTop(Window* window) {
    auto& list = Siblings(window);
    if (window->parent == nullptr && !(window->exStyle & WS_EX_TOPMOST)) {
        // Below the topmost windows.
        auto it =
            std::find_if(list.begin(), list.end(), [](Window* w) { return !(w->exStyle & WS_EX_TOPMOST); });
        // With two topmost windows in front the new one goes in at index 2; when every window is
        // topmost, the search yields the end and it goes last.
        list.insert(it, window);
    } else {
        // Children, and top-level windows that are topmost themselves, go to the very front.
        list.insert(list.begin(), window);
    }
}

int Metric(int index);

} // namespace

// Works out the client rectangle from the styles alone, in the coordinates of `window`. A 200 x
// 100 window at 0,0 with WS_THICKFRAME and WS_CAPTION has a border of 4 and a caption of 19, which
// leaves {4,23,196,96}.
RECT DefaultClient(DWORD style, DWORD exStyle, const RECT& window) {
    RECT client = window;
    int border = 0;
    // The frame styles exclude one another here, widest first, so a window with several of these
    // bits gets one frame width. The edge styles below add to it.
    if (style & WS_THICKFRAME) {
        border = Metric(SM_CXFRAME);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        border = Metric(SM_CXDLGFRAME);
    } else if (style & WS_BORDER) {
        border = Metric(SM_CXBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        border += Metric(SM_CXEDGE);
    }
    if (exStyle & WS_EX_STATICEDGE) {
        border += Metric(SM_CXBORDER);
    }
    InflateRect(&client, -border, -border);
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, and either alone means just a
    // border; hence the comparison with the whole mask.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        client.top += Metric(SM_CYCAPTION);
    }
    if (style & WS_VSCROLL) {
        client.right -= Metric(SM_CXVSCROLL);
    }
    if (style & WS_HSCROLL) {
        client.bottom -= Metric(SM_CYHSCROLL);
    }
    // A window smaller than its own frame gets an empty client area instead of one with a negative
    // size.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

// Packs the client area's position, relative to the parent's client area or to the screen for a
// top-level window, the way WM_MOVE wants it. It takes UserLock itself, so call it without the
// lock; a window that is gone gives 0.
LPARAM ClientPositionParam(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    return w == nullptr ? 0 : MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top);
}

namespace {

// Answers without locking, so that code already holding UserLock can use it; GetSystemMetrics is
// the locking form. Screen sizes come from the first monitor, the virtual screen from the whole
// row, and an unknown index gives 0.
int Metric(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return R().monitors.front().right - R().monitors.front().left;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED:
        return R().monitors.front().bottom - R().monitors.front().top;
    case SM_CYFULLSCREEN:
        // The caption height of 19 is taken off: a monitor 1080 high gives 1061.
        return R().monitors.front().bottom - R().monitors.front().top - 19;
    case SM_CXVIRTUALSCREEN:
        return R().desktopWidth;
    case SM_CYVIRTUALSCREEN:
        return R().desktopHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 19;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        // LayMonitors starts the row at 0,0, so the virtual screen has no negative part.
        return 0;
    case SM_CMONITORS:
        return int(R().monitors.size());
    default:
        return 0;
    }
}

// `pos` is a copy: what the first message's handler changes in it is seen by the second message
// but not by the caller. Call it without UserLock.
void SendPosChange(HWND hwnd, WINDOWPOS pos) {
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// Lists a subtree with the children before their parent. It collects handles rather than pointers,
// so the list stays usable when message handlers destroy windows later. The caller holds UserLock.
void CollectPostOrder(Window* window, std::vector<HWND>& out) {
    for (Window* child : window->children) {
        CollectPostOrder(child, out);
    }
    out.push_back(window->handle);
}

// The same walk with the parent ahead of its children.
void CollectPreOrder(Window* window, std::vector<HWND>& out) {
    out.push_back(window->handle);
    for (Window* child : window->children) {
        CollectPreOrder(child, out);
    }
}

} // namespace

// The mutex is not recursive. While holding it, call neither functions that take it themselves,
// such as IsWindow, GetClientRect or GetSystemMetrics, nor SendMessage, whose handlers may do so.
std::mutex& UserLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Null for an unknown handle, including the null handle and the desktop's, which have no entry.
// The pointer is good only while UserLock is held; once the lock is released another thread may
// destroy the window.
Window* FromHandle(HWND hwnd) {
    auto& windows = R().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

// This is the live z-order list, not a copy, so hold UserLock while using it.
std::vector<Window*>& TopLevelWindows() {
    return R().topLevel;
}

// A child's rectangle is relative to its parent's client area, so this and ClientOrigin call each
// other up to the top-level window. With the top-level window at 100,50, its client area offset by
// 4,23 and a child at 10,10, the child stands at 114,83 on the screen.
POINT WindowOrigin(const Window* window) {
    POINT origin{window->rect.left, window->rect.top};
    if (window->parent != nullptr) {
        const POINT parent = ClientOrigin(window->parent);
        origin.x += parent.x;
        origin.y += parent.y;
    }
    return origin;
}

// `client` is kept relative to the window's own top left corner, so without a frame it runs from
// 0,0 to the full window size.
bool HasNonClientArea(const Window* w) {
    return !(w->client.left == 0 && w->client.top == 0 && w->client.right == w->rect.right - w->rect.left &&
             w->client.bottom == w->rect.bottom - w->rect.top);
}

void PaintPendingFrame(HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || !w->framePending) {
            return;
        }
        // Cleared before the message goes out: if the frame is invalidated again while it is being
        // painted, the new mark survives.
        w->framePending = false;
    }
    // A wParam of 1 stands for the whole frame instead of an update region.
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

// Where client coordinate 0,0 lies on the screen. The caller holds UserLock, as for WindowOrigin.
POINT ClientOrigin(const Window* window) {
    POINT origin = WindowOrigin(window);
    origin.x += window->client.left;
    origin.y += window->client.top;
    return origin;
}

// Replaces the whole layout with a single monitor, which is then also the primary one.
void SetDesktopSize(int width, int height) {
    std::lock_guard<std::mutex> lock(UserLock());
    LayMonitors(R(), {SIZE{width, height}});
}

// A null array or a count below one leaves the layout as it is, which keeps the monitor list from
// becoming empty.
void SetMonitors(const SIZE* sizes, int count) {
    std::lock_guard<std::mutex> lock(UserLock());
    if (sizes != nullptr && count > 0) {
        LayMonitors(R(), std::vector<SIZE>(sizes, sizes + count));
    }
}

// Returns a copy, so the caller can go through it without the lock.
std::vector<RECT> MonitorRects() {
    std::lock_guard<std::mutex> lock(UserLock());
    return R().monitors;
}

} // namespace gui

using namespace gui;

// ---- classes ----

// Looks the window up under the lock and hands it to `use`; without it the answer is `fallback`
// and the last error says the handle is invalid.
template <class R, class F> R WithWindow(HWND hwnd, R fallback, F&& use) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return fallback;
    }
    // `use` runs with UserLock still held, so it must stick to helpers that do not lock and must
    // not send messages.
    return use(w);
}

// Stores the class under its folded name and under a new atom. Names that differ only in case
// count as duplicates and are refused, as is a class without a name or a procedure.
ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    Registry& r = R();
    const std::string key = NameKey(wc->lpszClassName);
    if (r.classes.count(key) != 0) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    // The name keeps its original case for GetClassName; only the key is lower-cased.
    cls->name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::string(wc->lpszClassName);
    cls->atom = r.nextAtom++;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->classExtra = wc->cbClsExtra;
    cls->windowExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->smallIcon = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // Only a menu name given as a string is stored; a menu given as a resource number leaves
    // `menuName` as it was constructed.
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuName = wc->lpszMenuName;
    }
    // Both indexes get the same object, so a change through SetClassLongPtr is visible whichever
    // way the class is found.
    r.classes[key] = cls;
    r.byAtom[cls->atom] = cls;
    return cls->atom;
}

ATOM RegisterClass(const WNDCLASS* wc) {
    if (wc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The initialisers follow the field order of WNDCLASSEX; the last one, the small icon, does
    // not exist in WNDCLASS and is null.
    WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                  wc->cbWndExtra,     wc->hInstance,    wc->hIcon,         wc->hCursor,
                  wc->hbrBackground,  wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    std::lock_guard<std::mutex> lock(UserLock());
    // This local pointer keeps the class alive while both map entries go; the atom is still read
    // after the first erase.
    auto cls = FindClass(className);
    if (!cls) {
        SetLastError(1411); // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    // A class stays registered as long as one window uses it. Every window is looked at, children
    // included.
    for (auto& [handle, window] : R().windows) {
        if (window->cls == cls) {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    }
    // Rebuilds the key that RegisterClassEx used. For a class named by number the name is already
    // the "#number" key, which lower-casing does not change.
    R().classes.erase(Lower(cls->name));
    R().byAtom.erase(cls->atom);
    return TRUE;
}

// Copies the stored fields under the lock. A null `wc` and an unknown class give the same error.
BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, LPWNDCLASSEX wc) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto cls = FindClass(className);
    if (!cls || wc == nullptr) {
        SetLastError(1411);
        return FALSE;
    }
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->classExtra;
    wc->cbWndExtra = cls->windowExtra;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hIconSm = cls->smallIcon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = nullptr;
    // Gives back the caller's own pointer, so its lifetime is the caller's concern and nothing in
    // the registry is exposed.
    wc->lpszClassName = className;
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS wc) {
    WNDCLASSEX ex{};
    // The extended form does its own locking. On failure the caller's structure is left untouched.
    if (!GetClassInfoEx(instance, className, &ex)) {
        return FALSE;
    }
    *wc = WNDCLASS{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                   ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassName(HWND hwnd, LPSTR name, int size) {
    return WithWindow(hwnd, int(0), [&](Window* window) -> int {
        if (name == nullptr || size <= 0) {
            return 0;
        }
        // Leaves room for the terminator and cuts longer names: "Button" into a buffer of 4 gives
        // "But" and returns 3.
        const int n = std::min<int>(int(window->cls->name.size()), size - 1);
        std::memcpy(name, window->cls->name.data(), size_t(n));
        name[n] = '\0';
        return n;
    });
}

// A result of 0 can be a real value as well as a failure; an unsupported index also sets the last
// error.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    return WithWindow(hwnd, ULONG_PTR(0), [&](Window* window) -> ULONG_PTR {
        const WindowClass& cls = *window->cls;
        switch (index) {
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(cls.background);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(cls.cursor);
        case GCLP_HICON:
            return reinterpret_cast<ULONG_PTR>(cls.icon);
        case GCL_STYLE:
            return cls.style;
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(cls.proc);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    });
}

// Keeps the low 32 bits, which is enough for GCL_STYLE; read handles and the procedure through
// GetClassLongPtr.
DWORD GetClassLong(HWND hwnd, int index) {
    return DWORD(GetClassLongPtr(hwnd, index));
}

// Changes the class object that all its windows share, so the new brush, cursor, icon or style
// counts for existing windows too. The old value is returned, and indexes not listed here, the
// procedure among them, are refused.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return WithWindow(hwnd, ULONG_PTR(0), [&](Window* window) -> ULONG_PTR {
        WindowClass& cls = *window->cls;
        ULONG_PTR old = 0;
        switch (index) {
        case GCLP_HBRBACKGROUND:
            old = reinterpret_cast<ULONG_PTR>(cls.background);
            cls.background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            old = reinterpret_cast<ULONG_PTR>(cls.cursor);
            cls.cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCLP_HICON:
            old = reinterpret_cast<ULONG_PTR>(cls.icon);
            cls.icon = reinterpret_cast<HICON>(value);
            break;
        case GCL_STYLE:
            old = cls.style;
            cls.style = UINT(value);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return old;
    });
}

// ---- creation and destruction ----

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    HWND hwnd;
    // Remembered here and taken out of the stored style below: the window stays hidden through its
    // creation messages, and ShowWindow makes it visible at the end with the usual messages.
    const bool visible = (style & WS_VISIBLE) != 0;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto cls = FindClass(className);
        if (!cls) {
            SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        Window* parentWindow = nullptr;
        HWND owner = nullptr;
        // HWND_MESSAGE counts as having no parent, so together with WS_CHILD it ends in the error
        // below.
        if (parent != nullptr && parent != HWND_MESSAGE) {
            Window* p = FromHandle(parent);
            if (p == nullptr) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // The same argument means two things: the parent for a child window, the owner for a
            // top-level one.
            if (style & WS_CHILD) {
                parentWindow = p;
            } else {
                // The owner of a top-level window is always a top-level window.
                while (p->parent != nullptr) {
                    p = p->parent;
                }
                // The owner is kept as a handle, not a pointer, so it cannot dangle; users look it
                // up and cope with finding nothing.
                owner = p->handle;
            }
        } else if (style & WS_CHILD) {
            SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
        auto window = std::make_unique<Window>();
        Registry& r = R();
        hwnd = reinterpret_cast<HWND>(r.nextHandle);
        r.nextHandle += 2;
        window->handle = hwnd;
        window->cls = cls;
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle;
        window->parent = parentWindow;
        window->owner = owner;
        // A default x becomes 0; y becomes 0 only if it was left to the default too, otherwise the
        // given y is kept.
        if (x == CW_USEDEFAULT) {
            x = y == CW_USEDEFAULT ? 0 : 0, y = y == CW_USEDEFAULT ? 0 : y;
        }
        // A default width decides the height as well, even if one was given: on a 1920 x 1080
        // desktop the window gets 1440 x 810.
        if (width == CW_USEDEFAULT) {
            width = r.desktopWidth * 3 / 4;
            height = r.desktopHeight * 3 / 4;
        }
        window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // A provisional client area from the styles, so that handlers of the first messages find a
        // sensible one; the WM_NCCALCSIZE answer replaces it later.
        window->client =
            DefaultClient(window->style, exStyle, RECT{0, 0, std::max(width, 0), std::max(height, 0)});
        window->text = windowName != nullptr && !IS_INTRESOURCE(windowName) ? windowName : "";
        // For a child the menu argument carries the control id that GetDlgItem searches for; for
        // other windows it is the menu.
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menuOrId) : 0;
        window->menu = (style & WS_CHILD) ? nullptr : menuOrId;
        window->proc = cls->proc;
        window->instance = instance;
        // The extra bytes start at zero, and a negative size in the class counts as none.
        window->extra.assign(size_t(std::max(cls->windowExtra, 0)), 0);
        window->queue = CurrentQueue();
        PaintStateChanged();
        // Taken before the move, which empties `window`; the object itself stays at the same
        // address inside the map.
        Window* raw = window.get();
        r.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
        // A new top-level window goes on top; a new child goes below its siblings, so that the
        // first control of a dialog is the first in z-order (and in tab order).
        if (raw->parent != nullptr) {
            raw->parent->children.push_back(raw);
        } else {
            LinkTop(raw);
        }
    }

    // Carries the position and size after defaults were filled in, but the caller's original
    // style, WS_VISIBLE included.
    CREATESTRUCT cs{param, instance, menuOrId,    parent,     height,    width,
                    y,     x,        LONG(style), windowName, className, exStyle};
    // Creation hooks see the window before its first message (class libraries attach here).
    CBT_CREATEWND cbt{&cs, HWND_TOP};
    // A non-zero answer from a hook vetoes the window. It is registered and linked by now, so
    // DestroyWindow has to clean up, here and in the failures below.
    if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt)) != 0) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // As in Win32, a top-level window with a sizing frame or a caption gets WM_GETMINMAXINFO ahead
    // of WM_NCCREATE. It is offered the primary screen as the maximum and 112 x 27 as the smallest
    // tracking size.
    if (!(style & WS_CHILD) && (style & WS_THICKFRAME || (style & WS_CAPTION) == WS_CAPTION)) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{Metric(SM_CXSCREEN), Metric(SM_CYSCREEN)};
        mmi.ptMinTrackSize = POINT{Metric(SM_CXMIN), Metric(SM_CYMIN)};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // A zero answer refuses the window. The last error is set after DestroyWindow, so that nothing
    // done during the destruction can overwrite it.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT windowRect;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        // The handlers so far may have destroyed the window or moved it, so it is looked up again
        // and its rectangle read afresh.
        if (w == nullptr) {
            return nullptr;
        }
        windowRect = w->rect;
    }
    // With wParam FALSE the message carries one rectangle: the window's goes in, and the handler
    // turns it into the client area in the same coordinates.
    NCCALCSIZE_PARAMS calc{};
    calc.rgrc[0] = windowRect;
    SendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc.rgrc[0]));
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (Window* w = FromHandle(hwnd)) {
            w->client = calc.rgrc[0];
            // Makes the answer relative to the window's corner, the form `client` is kept in, so
            // it stays right when the window moves.
            OffsetRect(&w->client, -windowRect.left, -windowRect.top);
        }
    }
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT client;
    // Fails when a handler has destroyed the window in the meantime.
    if (!GetClientRect(hwnd, &client)) {
        return nullptr;
    }
    // The first size and position are reported while the window is still hidden, so its layout is
    // done before it is shown.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SendMessage(hwnd, WM_MOVE, 0, ClientPositionParam(hwnd));
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && parent != nullptr) {
        SendMessage(parent, WM_PARENTNOTIFY,
                    MAKEWPARAM(WM_CREATE, LOWORD(reinterpret_cast<LONG_PTR>(menuOrId))),
                    reinterpret_cast<LPARAM>(hwnd));
    }
    // The notification's handler may have destroyed the new window, hence the check before showing
    // it.
    if (visible && IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_SHOW);
    }
    // A handler may also have destroyed it while it was being shown; the caller then gets null,
    // not a dead handle.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

static void InvalidateArea(Window* w, const RECT& area, const Window* except);

// Goes from the outside in: owned windows first, then hiding, the parent's notification and the
// messages to the subtree, and only then the removal from the registry. Until the last step the
// handles still work, so handlers can query the windows.
BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    HWND parent = nullptr;
    bool notifyParent = false;
    bool visible = false;
    LONG_PTR id = 0;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* window = FromHandle(hwnd);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A handler that calls DestroyWindow on a window already going down gets TRUE at once,
        // which prevents endless recursion and double deletion.
        if (window->destroying) {
            return TRUE;
        }
        window->destroying = true;
        // Only the handles are gathered here, because the recursive calls take the lock
        // themselves.
        for (auto& [handle, other] : R().windows) {
            if (other->owner == hwnd && !other->destroying) {
                owned.push_back(other->handle);
            }
        }
        // These facts are copied while the window is certain to exist; the calls that follow run
        // without the lock.
        parent = window->parent != nullptr ? window->parent->handle : nullptr;
        notifyParent = parent != nullptr && !(window->exStyle & WS_EX_NOPARENTNOTIFY);
        visible = (window->style & WS_VISIBLE) != 0;
        id = window->id;
    }
    for (HWND w : owned) {
        DestroyWindow(w);
    }
    // The hook's answer is not looked at, so it cannot stop the destruction.
    CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0);
    if (visible) {
        SendPosChange(hwnd,
                      WINDOWPOS{hwnd, nullptr, 0, 0, 0, 0,
                                SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER});
        std::lock_guard<std::mutex> lock(UserLock());
        // Looked up again, because handlers ran between the two locks.
        if (Window* w = FromHandle(hwnd)) {
            w->style &= ~WS_VISIBLE;
            // As when it is hidden: where a child stood, its parent and the siblings beneath paint.
            if (w->parent != nullptr) {
                InvalidateArea(w->parent, w->rect, w);
            }
        }
    }
    if (notifyParent) {
        SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)),
                    reinterpret_cast<LPARAM>(hwnd));
    }
    // WM_DESTROY goes to the window before its children, WM_NCDESTROY to the children first.
    std::vector<HWND> preOrder;
    // Gathered only now, since the messages above may have added or removed children.
    std::vector<HWND> postOrder;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* window = FromHandle(hwnd);
        // A handler may have removed the window by another route, for instance by destroying its
        // parent; then nothing is left to do.
        if (window == nullptr) {
            return TRUE;
        }
        CollectPreOrder(window, preOrder);
        CollectPostOrder(window, postOrder);
        for (HWND h : preOrder) {
            // Marks the whole subtree, so that a WM_DESTROY handler calling DestroyWindow on one
            // of its children returns at once and does not disturb the lists gathered here.
            FromHandle(h)->destroying = true;
        }
    }
    for (HWND h : preOrder) {
        SendMessage(h, WM_DESTROY, 0, 0);
    }
    for (HWND h : postOrder) {
        SendMessage(h, WM_NCDESTROY, 0, 0);
    }
    // Held to the end of the function, so that no other thread sees a half-removed subtree.
    std::lock_guard<std::mutex> lock(UserLock());
    // Unlink everything first: the subtree goes as a whole.
    for (HWND h : postOrder) {
        ForgetWindowInInput(h);
        ForgetWindowVideo(h);
        if (Window* w = FromHandle(h)) {
            // Only the root stands in a list that survives. Below it every child list is cleared,
            // since its members go as well.
            if (h == hwnd) {
                Unlink(w);
            }
            w->children.clear();
            ForgetWindowInQueue(w);
        }
    }
    // The rectangle has to be read before the erase below frees the window. Only a top-level
    // window leaves a hole on the desktop; a child's area was handed to its parent when it was
    // hidden.
    if (Window* w = FromHandle(hwnd); w != nullptr && w->parent == nullptr) {
        AddDamage(w->rect);
    }
    for (HWND h : postOrder) {
        // This frees the Window objects; after it no pointer to them may be used.
        R().windows.erase(reinterpret_cast<uintptr_t>(h));
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    return FromHandle(hwnd) != nullptr;
}

// Starts at the window's parent, so a window is not its own child, while descendants at any depth
// count. An unknown handle gives FALSE.
BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* window = FromHandle(hwnd);
    for (Window* p = window != nullptr ? window->parent : nullptr; p != nullptr; p = p->parent) {
        if (p->handle == parent) {
            return TRUE;
        }
    }
    return FALSE;
}

// Every window up to the top-level one must have WS_VISIBLE, so a child with the bit set inside a
// hidden dialog is not visible.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    for (Window* w = FromHandle(hwnd); w != nullptr; w = w->parent) {
        if (!(w->style & WS_VISIBLE)) {
            return FALSE;
        }
        if (w->parent == nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

// Looks at the window's own bit alone; a disabled parent does not change the answer.
BOOL IsWindowEnabled(HWND hwnd) {
    return WithWindow(hwnd, BOOL(FALSE), [](Window* w) -> BOOL { return !(w->style & WS_DISABLED); });
}

BOOL IsIconic(HWND hwnd) {
    return WithWindow(hwnd, BOOL(FALSE), [](Window* w) -> BOOL { return w->minimized; });
}

BOOL IsZoomed(HWND hwnd) {
    return WithWindow(hwnd, BOOL(FALSE), [](Window* w) -> BOOL { return w->maximized; });
}

namespace {

// `Keep` is for commands that only show or hide and leave the window's size state alone.
enum class ShowState { Keep, Normal, Minimized, Maximized };

ShowState StateOfCommand(int command) {
    switch (command) {
    // SW_SHOWMAXIMIZED has the same value, so this case covers both names.
    case SW_MAXIMIZE:
        return ShowState::Maximized;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        return ShowState::Minimized;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        return ShowState::Normal;
    default:
        return ShowState::Keep;
    }
}

// Width of the frame a maximised window puts outside the work area.
int OuterFrame(DWORD style) {
    // Tested widest first: a sizing frame gives 4, a dialog frame or caption 3, a plain border 1.
    if (style & WS_THICKFRAME) {
        return Metric(SM_CXFRAME);
    }
    if (style & WS_DLGFRAME) {
        return Metric(SM_CXDLGFRAME);
    }
    return (style & WS_BORDER) ? Metric(SM_CXBORDER) : 0;
}

// The area a window is maximised into: its parent's client area, or the monitor it stands on most.
RECT WorkArea(const Window* w) {
    if (w->parent != nullptr) {
        // A child's rectangle is in its parent's client coordinates, so the area starts at 0,0.
        return RECT{0, 0, w->parent->client.right - w->parent->client.left,
                    w->parent->client.bottom - w->parent->client.top};
    }
    // The monitor is chosen by the centre of the normal rectangle, not the current one, so that a
    // window now minimised still goes to the monitor it came from. EnterState stores that
    // rectangle before it asks.
    const POINT centre{(w->normal.left + w->normal.right) / 2, (w->normal.top + w->normal.bottom) / 2};
    for (const RECT& monitor : R().monitors) {
        if (PtInRect(&monitor, centre)) {
            return monitor;
        }
    }
    // A centre that lies on no monitor, such as that of a window dragged off the desktop, falls
    // back to the primary one.
    return R().monitors.front();
}

// Minimised windows stand as captions side by side along the bottom of the work area.
RECT MinimizedRect(const Window* w) {
    // With one visible minimised sibling on a 1920 x 1080 monitor and a sizing frame, the height
    // is 19 + 2 * 4 = 27 and the result {160,1053,320,1080}.
    const RECT work = WorkArea(w);
    const int width = 160;
    const int height = Metric(SM_CYCAPTION) + 2 * OuterFrame(w->style);
    int slot = 0;
    // The cast is only there because Siblings takes a non-const pointer; nothing is changed.
    for (const Window* sibling : Siblings(const_cast<Window*>(w))) {
        if (sibling != w && sibling->minimized && (sibling->style & WS_VISIBLE)) {
            ++slot;
        }
    }
    const LONG left = work.left + slot * width;
    return RECT{left, work.bottom - height, left + width, work.bottom};
}

// Moves a window into a state; false when nothing changes. The new rectangle is in *target.
bool EnterState(Window* w, ShowState state, int command, RECT* target) {
    // The rectangle is saved only on leaving the normal state. Going from maximised to minimised
    // must not overwrite it with the maximised size.
    if (!w->minimized && !w->maximized) {
        w->normal = w->rect;
        w->normalKept = true;
    }
    // SW_RESTORE undoes one step: a window minimised while maximised becomes maximised again.
    // SW_SHOWNORMAL goes straight to the normal rectangle.
    if (state == ShowState::Normal && command == SW_RESTORE && w->minimized && w->restoreMaximized) {
        state = ShowState::Maximized;
    }
    const bool minimized = state == ShowState::Minimized;
    const bool maximized = state == ShowState::Maximized;
    if (minimized == w->minimized && maximized == w->maximized) {
        return false;
    }
    // Has to run before `maximized` is overwritten, as it records the state the window is leaving.
    if (minimized) {
        w->restoreMaximized = w->maximized;
    }
    w->minimized = minimized;
    w->maximized = maximized;
    if (maximized) {
        *target = WorkArea(w);
        // The frame is pushed outside the work area so that the client area fills it: with a frame
        // of 4, a 1920 x 1080 monitor gives {-4,-4,1924,1084}.
        const int frame = OuterFrame(w->style);
        InflateRect(target, frame, frame);
    } else if (minimized) {
        *target = MinimizedRect(w);
    } else {
        *target = w->normal;
    }
    return true;
}

} // namespace

// Switches the state under the lock, then lets SetWindowPos apply the rectangle and the
// visibility. The result says whether the window was visible before, not whether the call
// succeeded.
BOOL ShowWindow(HWND hwnd, int command) {
    bool wasVisible;
    bool moved = false;
    RECT target{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        // Only the flags and the target are settled here; the move has to wait until the lock is
        // released, since it sends messages.
        if (const ShowState state = StateOfCommand(command); state != ShowState::Keep) {
            moved = EnterState(w, state, command, &target);
        }
    }
    const bool show = command != SW_HIDE;
    if (moved) {
        // The new state's frame (caption buttons, no menu bar when minimised) and size.
        SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (wasVisible) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    }
    // WM_SHOWWINDOW and the change of visibility come only when there is a change, so showing a
    // visible window again sends neither.
    if (show != wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    // Showing a top-level window activates it unless asked not to; a minimised one gives the
    // activation up.
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
    // SW_SHOWMINIMIZED is left out, so it can activate the window, while the other two minimising
    // commands do not.
    const bool minimizing = command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
    if (show && (show != wasVisible || moved) && !(style & WS_CHILD) && !(exStyle & WS_EX_NOACTIVATE) &&
        command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !minimizing) {
        SetActiveWindow(hwnd);
    }
    return wasVisible;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (placement == nullptr) {
            return FALSE;
        }
        // In the normal state the live rectangle is the answer, as `normal` may date from an
        // earlier change of state.
        const bool normal = !w->minimized && !w->maximized;
        placement->length = sizeof(WINDOWPLACEMENT);
        placement->flags = w->minimized && w->restoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
        placement->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                             : w->minimized           ? SW_SHOWMINIMIZED
                             : w->maximized           ? SW_SHOWMAXIMIZED
                                                      : SW_SHOWNORMAL;
        placement->rcNormalPosition = normal || !w->normalKept ? w->rect : w->normal;
        // -1,-1 means that no position is known for a state the window is not in.
        placement->ptMinPosition = w->minimized ? POINT{w->rect.left, w->rect.top} : POINT{-1, -1};
        placement->ptMaxPosition = w->maximized ? POINT{w->rect.left, w->rect.top} : POINT{-1, -1};
        return TRUE;
    });
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    bool normal = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr || placement == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Tells whether the window can be moved at once. A minimised or maximised one keeps its
        // place and takes up the stored rectangle when it is restored.
        normal = !w->minimized && !w->maximized;
        w->normal = placement->rcNormalPosition;
        w->normalKept = true;
        w->restoreMaximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
    }
    const RECT& r = placement->rcNormalPosition;
    if (normal) {
        // Comes before ShowWindow, because EnterState saves the current rectangle as the normal
        // one and picks the monitor from it.
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(hwnd, int(placement->showCmd));
    return TRUE;
}

// The result is the earlier state: non-zero when the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // True when the window already is as asked, for example disabled and `enable` 0. Then no
        // message is sent and the focus is left alone.
        if (wasDisabled == !enable) {
            return wasDisabled;
        }
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
    }
    // A disabled window cannot keep the focus, nor can a window inside it.
    if (!enable) {
        // Done after the lock is released, since IsChild takes it.
        const HWND focus = GetFocus();
        if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) {
            SetFocus(nullptr);
        }
    }
    SendMessage(hwnd, WM_ENABLE, enable, 0);
    return wasDisabled;
}

static void InvalidateArea(Window* w, const RECT& area, const Window* except);

// Asks the window about the change, stores it, restacks, invalidates what was uncovered, reports
// the result and finally paints the frame. Each message is sent without the lock, so the window is
// looked up anew in each locked part.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    RECT old;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        old = w->rect;
        // The values that are not to change are filled in with the current ones, so handlers of
        // WM_WINDOWPOSCHANGING see real coordinates.
        if (flags & SWP_NOMOVE) {
            pos.x = old.left;
            pos.y = old.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = old.right - old.left;
            pos.cy = old.bottom - old.top;
        }
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    }
    // Compared after the message, because its handler may have edited the position or size in
    // `pos`. A call that asks for the present place counts as no move.
    const bool moved = pos.x != old.left || pos.y != old.top;
    const bool sized = pos.cx != old.right - old.left || pos.cy != old.bottom - old.top;
    RECT newRect{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    RECT client = newRect;
    if (sized || (flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS calc{};
        // With wParam TRUE the first rectangle is the proposed window and the second the old one;
        // the handler replaces the first with the client area.
        calc.rgrc[0] = newRect;
        calc.rgrc[1] = old;
        calc.lppos = &pos;
        SendMessage(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&calc));
        client = calc.rgrc[0];
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return FALSE;
        }
        // Read before the flags below change the style, because the invalidation needs to know
        // what was on the screen until now.
        const bool wasShown = (w->style & WS_VISIBLE) != 0;
        w->rect = newRect;
        // A plain move leaves `client` alone: it is relative to the window's corner and stays
        // right.
        if (sized || (flags & SWP_FRAMECHANGED)) {
            w->client = client;
            OffsetRect(&w->client, -newRect.left, -newRect.top);
        }
        // A child draws into its top-level window's surface: where it stood (hidden, moved or made
        // smaller) the parent and the siblings beneath paint again, and a moved child paints itself
        // (with its children) at its new place.
        if (w->parent != nullptr && !(flags & SWP_NOREDRAW)) {
            if (wasShown && (moved || sized || (flags & SWP_HIDEWINDOW))) {
                // `old` is in the parent's client coordinates, as InvalidateArea expects. The
                // window itself is left out, since it no longer stands there or paints on its own
                // account.
                InvalidateArea(w->parent, old, w);
            }
            if (moved && wasShown && !(flags & SWP_HIDEWINDOW)) {
                InvalidateArea(w,
                               RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top},
                               nullptr);
            }
        }
        if (flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
            PaintStateChanged();
        }
        if (flags & SWP_HIDEWINDOW) {
            w->style &= ~WS_VISIBLE;
        }
        if (!(flags & SWP_NOZORDER) && (w->parent != nullptr || true)) {
            auto& list = Siblings(w);
            // The style has to change before LinkTop runs, which places the window by it.
            if (insertAfter == HWND_TOPMOST) {
                w->exStyle |= WS_EX_TOPMOST;
            } else if (insertAfter == HWND_NOTOPMOST) {
                w->exStyle &= ~WS_EX_TOPMOST;
            }
            // Taken out first, so the positions found below are those of the list without it. The
            // reference `list` stays good because the parent does not change.
            Unlink(w);
            if (insertAfter == HWND_BOTTOM) {
                list.push_back(w);
            } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                       insertAfter == HWND_NOTOPMOST) {
                LinkTop(w);
            } else if (Window* after = FromHandle(insertAfter);
                       after != nullptr && std::find(list.begin(), list.end(), after) != list.end()) {
                // The window goes just beneath `after`, since the list runs from the top down.
                list.insert(std::find(list.begin(), list.end(), after) + 1, w);
            } else {
                // A handle that is unknown, or belongs to a window that is not a sibling, puts the
                // window on top.
                LinkTop(w);
            }
            if (w->parent == nullptr) {
                // Any restacking can leave an owned window beneath its owner, so the rule is
                // restored each time.
                KeepOwnedAboveOwners();
            }
        }
        if ((sized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED))) && !(flags & SWP_NOREDRAW)) {
            // The new size makes the whole client area invalid, so this replaces whatever was
            // pending instead of adding to it.
            w->update = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
            w->erase = true;
            PaintStateChanged();
            w->queue->wake.notify_all();
        }
        // A shown window is drawn whole over whatever stood there: every visible window inside it
        // too, frames included (they were painted, if ever, at another time).
        if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOREDRAW)) {
            InvalidateArea(w, RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top},
                           nullptr);
        }
    }
    // The old and the new place of the top-level window must be composed again.
    {
        // For a child both rectangles are those of its top-level window, since a child has no
        // surface of its own; if the window is gone, both stay empty.
        RECT before{};
        RECT after{};
        {
            std::lock_guard<std::mutex> lock(UserLock());
            Window* w = FromHandle(hwnd);
            if (w != nullptr) {
                Window* top = w;
                while (top->parent != nullptr) {
                    top = top->parent;
                }
                after = top->rect;
                before = top == w ? old : top->rect;
            }
        }
        AddDamage(before);
        AddDamage(after);
    }
    if (moved || sized) {
        // Rewrites the two flags by what really happened: a move that keeps the size is reported
        // with SWP_NOSIZE even if the caller did not pass it.
        pos.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
        if (!moved) {
            pos.flags |= SWP_NOMOVE;
        }
        if (!sized) {
            pos.flags |= SWP_NOSIZE;
        }
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // A window that was shown, resized or had its frame changed paints its frame again, as does a
    // child moved within its top-level window's surface. Inside a hidden top-level window nothing
    // paints: its surface stays untouched until it is shown, which paints every frame inside it.
    if ((flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || sized || moved) {
        bool framed = false;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            Window* w = FromHandle(hwnd);
            // A top-level window that was only moved does not need its frame painted again, as its
            // surface moves with it; a child does.
            framed = w != nullptr && HasNonClientArea(w) &&
                     (w->parent != nullptr || sized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)));
            // The window and every ancestor must be visible; the loop stops at the first that is
            // not.
            for (Window* a = w; framed && a != nullptr; a = a->parent) {
                framed = (a->style & WS_VISIBLE) != 0;
            }
        }
        if (framed) {
            SendMessage(hwnd, WM_NCPAINT, 1, 0);
        }
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Gives screen coordinates. The desktop has no registry entry, so it is answered before the
// lookup, and outside the lock because GetSystemMetrics takes it.
BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    // The desktop window covers the primary monitor.
    if (hwnd == GetDesktopWindow() && rect != nullptr) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (rect == nullptr) {
            return FALSE;
        }
        const POINT origin = WindowOrigin(w);
        *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                     origin.y + (w->rect.bottom - w->rect.top)};
        return TRUE;
    });
}

// The result starts at 0,0, so right and bottom are the width and height of the client area.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (hwnd == GetDesktopWindow() && rect != nullptr) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (rect == nullptr) {
            return FALSE;
        }
        *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        return TRUE;
    });
}

// Moves a point by the window's client origin: client to screen (sign 1) or back (-1).
static BOOL ShiftByClientOrigin(HWND hwnd, LPPOINT point, int sign) {
    // Both directions add the same origin, once with its sign turned, so converting a point there
    // and back gives the same point.
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (point == nullptr) {
            return FALSE;
        }
        const POINT origin = ClientOrigin(w);
        point->x += sign * origin.x;
        point->y += sign * origin.y;
        return TRUE;
    });
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, 1);
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    return ShiftByClientOrigin(hwnd, point, -1);
}

// A null handle stands for the screen, and a handle without an entry, the desktop's for instance,
// also gives the origin 0,0. From a window with client origin 104,73 to the screen, each point
// moves by +104,+73.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    std::lock_guard<std::mutex> lock(UserLock());
    POINT a{0, 0};
    POINT b{0, 0};
    if (from != nullptr) {
        if (Window* w = FromHandle(from)) {
            a = ClientOrigin(w);
        }
    }
    if (to != nullptr) {
        if (Window* w = FromHandle(to)) {
            b = ClientOrigin(w);
        }
    }
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed into two 16-bit halves, horizontal in the low one.
    return MAKELONG(WORD(dx), WORD(dy));
}

// ---- tree ----

HWND GetParent(HWND hwnd) {
    // A child answers with its parent and a popup with its owner; an overlapped window answers
    // null even if it has an owner, which GetWindow with GW_OWNER still tells.
    return WithWindow(hwnd, HWND(nullptr), [&](Window* w) -> HWND {
        if (w->style & WS_CHILD) {
            return w->parent != nullptr ? w->parent->handle : nullptr;
        }
        return (w->style & WS_POPUP) ? w->owner : nullptr;
    });
}

HWND SetParent(HWND hwnd, HWND parent) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    Window* p = parent != nullptr ? FromHandle(parent) : nullptr;
    if (w == nullptr || (parent != nullptr && p == nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Walks up from the new parent; meeting the window itself means it would become its own
    // ancestor, and loops over `parent` would never end. This also catches a window given as its
    // own parent.
    for (Window* a = p; a != nullptr; a = a->parent) {
        if (a == w) {
            SetLastError(ERROR_INVALID_PARAMETER); // would make a cycle
            return nullptr;
        }
    }
    HWND old = w->parent != nullptr ? w->parent->handle : GetDesktopWindow();
    // The order matters: Unlink finds the old list through `parent`, and LinkTop the new one.
    Unlink(w);
    w->parent = p;
    LinkTop(w);
    PaintStateChanged();
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    return WithWindow(hwnd, HWND(nullptr), [&](Window* w) -> HWND {
        // Null for a top-level window; the desktop is not reported as its parent.
        if (flags == GA_PARENT) {
            return w->parent != nullptr ? w->parent->handle : nullptr;
        }
        while (w->parent != nullptr) {
            w = w->parent;
        }
        if (flags == GA_ROOTOWNER) {
            // Climbs the chain of owners, stopping at one whose handle no longer finds a window.
            while (w->owner != nullptr && FromHandle(w->owner) != nullptr) {
                w = FromHandle(w->owner);
            }
        }
        return w->handle;
    });
}

HWND GetWindow(HWND hwnd, UINT command) {
    return WithWindow(hwnd, HWND(nullptr), [&](Window* w) -> HWND {
        if (command == GW_CHILD) {
            return w->children.empty() ? nullptr : w->children.front()->handle;
        }
        if (command == GW_OWNER) {
            return w->owner;
        }
        // The window stands in this list itself, so the list is not empty and front and back are
        // there. "Next" means further down in the z-order.
        auto& list = Siblings(w);
        auto it = std::find(list.begin(), list.end(), w);
        switch (command) {
        case GW_HWNDFIRST:
            return list.front()->handle;
        case GW_HWNDLAST:
            return list.back()->handle;
        case GW_HWNDNEXT:
            return (it + 1) != list.end() ? (*(it + 1))->handle : nullptr;
        case GW_HWNDPREV:
            return it != list.begin() ? (*(it - 1))->handle : nullptr;
        default:
            return nullptr;
        }
    });
}

// A null handle asks for the topmost top-level window; otherwise the answer is the first child.
HWND GetTopWindow(HWND hwnd) {
    if (hwnd == nullptr) {
        std::lock_guard<std::mutex> lock(UserLock());
        return R().topLevel.empty() ? nullptr : R().topLevel.front()->handle;
    }
    return GetWindow(hwnd, GW_CHILD);
}

// A fixed number below the first handle given out, so it cannot clash with a created window.
// FromHandle finds nothing for it, and functions that support the desktop test for it first.
HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(uintptr_t(0x10000));
}

// Searches the direct children only, from the top of the z-order, so with duplicate ids the
// uppermost child wins.
HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(dialog);
    if (w == nullptr) {
        return nullptr;
    }
    for (Window* child : w->children) {
        if (child->id == id) {
            return child->handle;
        }
    }
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return WithWindow(hwnd, int(0), [](Window* w) -> int { return int(w->id); });
}

// The deepest visible child under a screen point, in z-order; windows in `skip` (and what lies in
// them) are passed over so that the sibling beneath them is found. A disabled child and everything
// in it take no mouse input: the point is its parent's.
static Window* HitChild(Window* window, POINT screen, const std::vector<HWND>& skip) {
    // The children are tried from the top down and the first one hit decides; siblings beneath it
    // are not looked at. The caller holds UserLock and has already checked that the point lies in
    // `window`.
    for (Window* child : window->children) {
        if (!(child->style & WS_VISIBLE) ||
            std::find(skip.begin(), skip.end(), child->handle) != skip.end()) {
            continue;
        }
        const POINT origin = WindowOrigin(child);
        RECT r{origin.x, origin.y, origin.x + (child->rect.right - child->rect.left),
               origin.y + (child->rect.bottom - child->rect.top)};
        if (PtInRect(&r, screen)) {
            if (child->style & WS_DISABLED) {
                return window;
            }
            Window* deeper = HitChild(child, screen, skip);
            // With no hit further down, the child itself is the deepest window.
            return deeper != nullptr ? deeper : child;
        }
    }
    return nullptr;
}

namespace gui {
HWND WindowFromPointSkipping(POINT point, const std::vector<HWND>& skip) {
    std::lock_guard<std::mutex> lock(UserLock());
    for (Window* top : R().topLevel) {
        // Layered windows marked transparent never take the mouse.
        if (!(top->style & WS_VISIBLE) ||
            (top->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT) ||
            std::find(skip.begin(), skip.end(), top->handle) != skip.end()) {
            continue;
        }
        // A top-level rectangle is already in screen coordinates, so it needs no conversion.
        if (PtInRect(&top->rect, point)) {
            // Nothing inside a disabled top-level window is found: the window itself is.
            Window* child = (top->style & WS_DISABLED) ? nullptr : HitChild(top, point, skip);
            return (child != nullptr ? child : top)->handle;
        }
    }
    return nullptr;
}

namespace {
std::atomic<bool> g_sessionEnded{false};
std::atomic<HWND> g_sessionWindow{nullptr};
std::atomic<bool> g_sessionWindowTold{false};

// The registered main window is told of the end once; false when there is none (lock not held).
bool TellSessionWindow() {
    const HWND window = g_sessionWindow.load();
    if (window == nullptr || !IsWindow(window)) {
        return false;
    }
    // The exchange lets just one caller see false, so the message is posted once even if two
    // threads arrive together.
    if (!g_sessionWindowTold.exchange(true)) {
        PostMessage(window, WM_ENDSESSION, TRUE, 0);
    }
    return true;
}
} // namespace

// The end and the registration each look at the other after their own store: whichever comes second
// tells the main window.
void SetSessionWindow(HWND window) {
    // Cleared before the new window is stored. In the other order an end arriving between the two
    // stores could tell the window, have its mark wiped and then be told again below.
    g_sessionWindowTold = false;
    g_sessionWindow = window;
    // The atomics use the default sequentially consistent order, which this check needs: with a
    // weaker one both sides could miss the other's store.
    if (g_sessionEnded.load()) {
        TellSessionWindow();
    }
}

// Tells the registered window if there is one, otherwise the oldest visible, unowned top-level
// window that is not a tool window. Without such a window, the thread of the first top-level
// window gets WM_QUIT.
void CloseMainWindow() {
    g_sessionEnded = true;
    if (TellSessionWindow()) {
        return;
    }
    HWND main = nullptr;
    DWORD thread = 0;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (Window* w : R().topLevel) {
            // Keeps the first thread found, whether or not its window is a candidate, for the
            // fallback below.
            thread = thread != 0 ? thread : w->queue->threadId;
            const bool candidate = w->owner == nullptr && (w->style & WS_VISIBLE) && !w->destroying &&
                                   !(w->exStyle & WS_EX_TOOLWINDOW) && !(w->style & WS_CHILD);
            // Handles grow with creation: the smallest is the oldest window.
            if (candidate && (main == nullptr ||
                              reinterpret_cast<UINT_PTR>(w->handle) < reinterpret_cast<UINT_PTR>(main))) {
                main = w->handle;
            }
        }
    }
    if (main != nullptr) {
        PostMessage(main, WM_ENDSESSION, TRUE, 0);
    } else if (thread != 0) {
        PostThreadMessage(thread, WM_QUIT, 0, 0);
    }
}

} // namespace gui

HWND WindowFromPoint(POINT point) {
    return gui::WindowFromPointSkipping(point, {});
}

// Looks at the direct children only, and counts hidden and disabled ones too. The point and the
// children's rectangles are both in the parent's client coordinates, so they compare directly.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FromHandle(parent);
    if (w == nullptr) {
        return nullptr;
    }
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    const POINT origin = ClientOrigin(w);
    for (Window* child : w->children) {
        RECT r = child->rect;
        if (PtInRect(&r, point)) {
            return child->handle;
        }
    }
    (void)origin;
    // A point in the client area but in no child belongs to the parent; outside it the answer is
    // null.
    return PtInRect(&client, point) ? parent : nullptr;
}

// Enumerations take a snapshot first: callbacks may create or destroy windows.
static BOOL EnumSnapshot(const std::vector<HWND>& handles, WNDENUMPROC proc, LPARAM param) {
    // Runs without UserLock, because the callbacks use this API. Handles whose windows have gone
    // since the snapshot are skipped, and a callback returning zero ends the walk with FALSE.
    for (HWND h : handles) {
        if (IsWindow(h) && !proc(h, param)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> handles;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (Window* w : R().topLevel) {
            handles.push_back(w->handle);
        }
    }
    return EnumSnapshot(handles, proc, param);
}

// Covers descendants at every depth, each parent ahead of its children. An unknown parent gives
// FALSE without a call.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> handles;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(parent);
        if (w == nullptr) {
            return FALSE;
        }
        // Held in a std::function so that the lambda can call itself by name.
        std::function<void(Window*)> walk = [&](Window* p) {
            for (Window* child : p->children) {
                handles.push_back(child->handle);
                walk(child);
            }
        };
        walk(w);
    }
    return EnumSnapshot(handles, proc, param);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> handles;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (Window* w : R().topLevel) {
            if (w->queue && w->queue->threadId == threadId) {
                handles.push_back(w->handle);
            }
        }
    }
    return EnumSnapshot(handles, proc, param);
}

HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    std::lock_guard<std::mutex> lock(UserLock());
    std::vector<Window*>* list = &R().topLevel;
    if (parent != nullptr) {
        Window* p = FromHandle(parent);
        if (p == nullptr) {
            return nullptr;
        }
        list = &p->children;
    }
    auto cls = className != nullptr ? FindClass(className) : nullptr;
    if (className != nullptr && !cls) {
        return nullptr;
    }
    // With `childAfter` given, matching starts behind it; if it is not in the list, nothing is
    // found.
    bool started = childAfter == nullptr;
    for (Window* w : *list) {
        if (!started) {
            started = w->handle == childAfter;
            continue;
        }
        // FindClass returned the registered object, so comparing pointers is enough to compare
        // classes.
        if (cls && w->cls != cls) {
            continue;
        }
        // Compares the stored text, with case, and sends the window no message.
        if (windowName != nullptr && w->text != windowName) {
            continue;
        }
        return w->handle;
    }
    return nullptr;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    return FindWindowEx(nullptr, nullptr, className, windowName);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    return WithWindow(hwnd, DWORD(0), [&](Window* w) -> DWORD {
        if (processId != nullptr) {
            *processId = 1; // one process owns the desktop
        }
        return w->queue ? w->queue->threadId : 0;
    });
}

// ---- window data ----

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    return WithWindow(hwnd, LONG_PTR(0), [&](Window* w) -> LONG_PTR {
        // An index from 0 up is a byte offset into the extra bytes, and the whole value must fit:
        // with 8 extra bytes and an 8-byte LONG_PTR, index 0 works and index 8 fails.
        if (index >= 0) {
            if (size_t(index) + sizeof(LONG_PTR) > w->extra.size()) {
                SetLastError(1413); // ERROR_INVALID_INDEX
                return 0;
            }
            LONG_PTR value;
            // Copied bytewise, because an offset need not be aligned for a LONG_PTR.
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
        }
        switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            // The parent for a child window, the owner otherwise, matching the double meaning of
            // the parent argument at creation.
            return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent->handle : w->owner);
        case GWL_STYLE:
            return LONG_PTR(w->style);
        case GWL_EXSTYLE:
            return LONG_PTR(w->exStyle);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_ID:
            return w->id;
        default:
            SetLastError(1413);
            return 0;
        }
    });
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    // A unique_lock, because changing a style has to release it around the two messages.
    std::unique_lock<std::mutex> lock(UserLock());
    Window* w = FromHandle(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    if (index >= 0) {
        if (size_t(index) + sizeof(LONG_PTR) > w->extra.size()) {
            SetLastError(1413);
            return 0;
        }
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    switch (index) {
    case GWLP_WNDPROC: // subclassing: the caller keeps the old procedure and calls it on
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    // Changes the owner, not the parent, for which SetParent is there. A new owner can stand above
    // the window, so the z-order is put right at once.
    case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
        if (w->parent == nullptr) {
            KeepOwnedAboveOwners();
        }
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // This reference must not be used after the unlock below, when the window may be freed;
        // the store further down goes through the fresh pointer.
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        old = LONG_PTR(field);
        struct {
            DWORD styleOld;
            DWORD styleNew;
        } change{DWORD(old), DWORD(value)};
        lock.unlock();
        // The handler may edit `styleNew`, and the edited value is what gets stored.
        SendMessage(hwnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&change));
        lock.lock();
        // The handler may have destroyed the window while the lock was released.
        if ((w = FromHandle(hwnd)) == nullptr) {
            return old;
        }
        (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
        PaintStateChanged();
        lock.unlock();
        SendMessage(hwnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&change));
        return old;
    }
    default:
        SetLastError(1413);
        return 0;
    }
}

LONG GetWindowLong(HWND hwnd, int index) {
    return LONG(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    if (index == GWL_WNDPROC) {
        // A procedure does not fit in 32 bits here; callers use SetWindowLongPtr.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return LONG(SetWindowLongPtr(hwnd, index, value));
}

// Property names go through NameKey, so they ignore case and may be atoms; setting a name again
// replaces its value.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (name == nullptr) {
            return FALSE;
        }
        w->props[NameKey(name)] = data;
        return TRUE;
    });
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
    return WithWindow(hwnd, HANDLE(nullptr), [&](Window* w) -> HANDLE {
        if (name == nullptr) {
            return nullptr;
        }
        auto it = w->props.find(NameKey(name));
        return it == w->props.end() ? nullptr : it->second;
    });
}

// Hands the stored handle back and frees nothing; what it refers to stays the caller's affair.
HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
    return WithWindow(hwnd, HANDLE(nullptr), [&](Window* w) -> HANDLE {
        if (name == nullptr) {
            return nullptr;
        }
        auto it = w->props.find(NameKey(name));
        if (it == w->props.end()) {
            return nullptr;
        }
        // Read before the erase, which invalidates the iterator.
        HANDLE data = it->second;
        w->props.erase(it);
        return data;
    });
}

// Goes through the window procedure rather than writing `text` directly, so a control or a
// subclass can act on the change. GetWindowText asks the same way.
BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR text, int size) {
    if (text == nullptr || size <= 0) {
        return 0;
    }
    // The buffer holds a valid empty string even if the procedure writes nothing.
    text[0] = '\0';
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLength(HWND hwnd) {
    return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

UINT RegisterWindowMessage(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    Registry& r = R();
    // Offers the next number and uses it up only if the name is new, so every later call with the
    // same name, in any case, returns the first number.
    auto [it, added] = r.registeredMessages.emplace(Lower(name), r.nextMessage);
    if (added) {
        ++r.nextMessage;
    }
    return it->second;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// ---- invalidation ----

static void AddUpdate(Window* w, const RECT* rect, bool erase) {
    // The rectangle is cut to the client area, and null stands for all of it; what lies outside
    // adds nothing and wakes nobody. The caller holds UserLock.
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    RECT add = client;
    if (rect != nullptr) {
        IntersectRect(&add, rect, &client);
    }
    if (IsRectEmpty(&add)) {
        return;
    }
    if (IsRectEmpty(&w->update)) {
        w->update = add;
    } else {
        // One rectangle is kept per window, so separate areas merge into their bounds: {0,0,10,10}
        // and {50,50,60,60} give {0,0,60,60}.
        UnionRect(&w->update, &w->update, &add);
    }
    // Once any part asked for erasing the request sticks, even if a later call does not ask for
    // it.
    w->erase = w->erase || erase;
    PaintStateChanged();
    if (w->queue) {
        // Wakes a thread waiting on this queue, so that it can notice the paint work.
        w->queue->wake.notify_all();
    }
}

// Marks a window's frame to be painted with its next WM_PAINT, when it has one.
static void AddFrameUpdate(Window* w) {
    // A frame already pending needs no second mark, and a window without a frame never gets one.
    if (!HasNonClientArea(w) || w->framePending) {
        return;
    }
    w->framePending = true;
    PaintStateChanged();
    if (w->queue) {
        w->queue->wake.notify_all();
    }
}

// Marks the frames of every window inside w.
static void MarkFramesInside(Window* w) {
    // The frame of `w` itself is not marked; hidden children are, and keep the mark.
    for (Window* child : w->children) {
        AddFrameUpdate(child);
        MarkFramesInside(child);
    }
}

// Marks an area (client coordinates of w) to be painted again in w and in every visible window inside
// w that overlaps it (their frames too), but `except` and its children.
static void InvalidateArea(Window* w, const RECT& area, const Window* except) {
    AddUpdate(w, &area, true);
    for (Window* child : w->children) {
        RECT part;
        // A child that is skipped takes its whole subtree with it, as a hidden window shows
        // nothing inside it.
        if (child == except || !(child->style & WS_VISIBLE) || !IntersectRect(&part, &child->rect, &area)) {
            continue;
        }
        AddFrameUpdate(child);
        // Turns the overlap into the child's client coordinates: area {0,0,50,50} and a child at
        // {20,20,120,120} with its client area offset by 2,2 give {-2,-2,28,28}, which AddUpdate
        // cuts to {0,0,28,28}.
        OffsetRect(&part, -child->rect.left - child->client.left, -child->rect.top - child->client.top);
        InvalidateArea(child, part, except);
    }
}

// Every window under the part of `w` (client coordinates; null: all of it) inside it becomes invalid:
// a parent that does not clip its children draws over all of them, its children's children too (a
// list's header), whatever their own styles.
static void InvalidateDescendants(Window* w, const RECT* rect, bool erase) {
    for (Window* child : w->children) {
        RECT part = child->rect;
        // A null rectangle stays null all the way down, so `part` only matters when one was given.
        if (rect == nullptr || IntersectRect(&part, &child->rect, rect)) {
            OffsetRect(&part, -child->rect.left - child->client.left, -child->rect.top - child->client.top);
            AddUpdate(child, rect == nullptr ? nullptr : &part, erase);
            InvalidateDescendants(child, rect == nullptr ? nullptr : &part, erase);
        }
    }
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::lock_guard<std::mutex> lock(UserLock());
    // A null window invalidates the client area of every top-level window but leaves their
    // children alone.
    if (hwnd == nullptr) {
        for (Window* top : R().topLevel) {
            AddUpdate(top, nullptr, erase != FALSE);
        }
        return TRUE;
    }
    Window* w = FromHandle(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    AddUpdate(w, rect, erase != FALSE);
    // With WS_CLIPCHILDREN the parent does not draw over its children, so they need no repaint.
    if (!(w->style & WS_CLIPCHILDREN))
        InvalidateDescendants(w, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (rect == nullptr) {
            SetRectEmpty(&w->update);
            w->erase = false;
        } else {
            // Rectangles cannot describe every difference: validate only what covers the whole width or
            // height.
            RECT covered;
            // Clears the update only if `rect` contains all of it. With {0,0,100,50} pending,
            // validating {0,0,100,25} changes nothing, while {0,0,200,200} clears it.
            if (IntersectRect(&covered, &w->update, rect) && EqualRect(&covered, &w->update)) {
                SetRectEmpty(&w->update);
                w->erase = false;
            }
        }
        return TRUE;
    });
}

// Only reports: the update rectangle stays pending, and the result says whether there is one.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    return WithWindow(hwnd, BOOL(FALSE), [&](Window* w) -> BOOL {
        if (rect != nullptr) {
            *rect = w->update;
        }
        return !IsRectEmpty(&w->update);
    });
}

BOOL UpdateWindow(HWND hwnd) {
    bool needed;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Window* w = FromHandle(hwnd);
        if (w == nullptr) {
            return FALSE;
        }
        // A frame waiting to be painted is reason enough, even when the client area is valid.
        needed = (w->style & WS_VISIBLE) && (!IsRectEmpty(&w->update) || w->framePending);
    }
    if (needed) {
        // Sent straight to the procedure rather than left for the queue, so the painting is done
        // when this returns.
        SendMessage(hwnd, WM_PAINT, 0, 0);
        // Paints the frame only if it is still marked; when handling WM_PAINT already took care of
        // it, nothing happens.
        PaintPendingFrame(hwnd);
    }
    return TRUE;
}

// The steps run in a fixed order: invalidate, validate, then paint at once, so a call with several
// flags paints what it has just invalidated. The region argument is not used.
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN, UINT flags) {
    if (flags & RDW_INVALIDATE) {
        InvalidateRect(hwnd, update, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN) {
            // The lambda captures nothing, so that it converts to a plain function pointer; the
            // erase flag travels in the LPARAM instead. Children are invalidated whole, whatever
            // `update` says.
            EnumChildWindows(
                hwnd, [](HWND child, LPARAM erase) { return InvalidateRect(child, nullptr, BOOL(erase)); },
                (flags & RDW_ERASE) != 0);
        }
        if (flags & RDW_FRAME) {
            // The window's own frame is painted right away, while those of its children are only
            // marked and follow with their next painting.
            SendMessage(hwnd, WM_NCPAINT, 1, 0);
            if (flags & RDW_ALLCHILDREN) {
                std::lock_guard<std::mutex> lock(UserLock());
                if (Window* w = FromHandle(hwnd)) {
                    MarkFramesInside(w);
                }
            }
        }
    }
    if (flags & RDW_VALIDATE) {
        ValidateRect(hwnd, update);
    }
    if (flags & RDW_INTERNALPAINT) {
        std::lock_guard<std::mutex> lock(UserLock());
        if (Window* w = FromHandle(hwnd)) {
            w->internalPaint = true;
            PaintStateChanged();
            w->queue->wake.notify_all();
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        UpdateWindow(hwnd);
        if (flags & RDW_ALLCHILDREN) {
            // The enumeration gives parents before children, so a child paints after the window it
            // lies on.
            EnumChildWindows(
                hwnd, [](HWND child, LPARAM) { return UpdateWindow(child); }, 0);
        }
    }
    return TRUE;
}

// ---- rectangles ----

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}
BOOL CopyRect(LPRECT to, const RECT* from) {
    *to = *from;
    return TRUE;
}
// A null pointer, and a rectangle of zero or negative width or height, all count as empty.
BOOL IsRectEmpty(const RECT* rect) {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}
// Right and bottom lie outside: {0,0,10,10} contains 9,9 but not 10,5. Windows standing edge to
// edge therefore never share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}
// Negative amounts shrink the rectangle, which is how DefaultClient takes the border off.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    // Built in a local first, so `out` may be one of the inputs. Rectangles that only touch have
    // no overlap and give an empty result and FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    // An empty rectangle is ignored rather than merged, so an unset one at 0,0 does not stretch
    // the result to the origin.
    if (IsRectEmpty(a)) {
        *out = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Takes UserLock; code that already holds it must use Metric or GetSystemMetricsUnlocked instead.
int GetSystemMetrics(int index) {
    std::lock_guard<std::mutex> lock(UserLock());
    return Metric(index);
}

BOOL SystemParametersInfo(UINT action, UINT, void* param, UINT) {
    if (param == nullptr)
        return FALSE;
    // The work area is the whole primary monitor, with nothing set aside for a task bar.
    if (action == SPI_GETWORKAREA) {
        std::lock_guard<std::mutex> lock(UserLock());
        *static_cast<RECT*>(param) = R().monitors.front();
        return TRUE;
    }
    if (action != SPI_GETNONCLIENTMETRICS)
        return FALSE;
    auto* m = static_cast<NONCLIENTMETRICS*>(param);
    // The caller has to fill in the size first; a structure of any other size is refused rather
    // than partly filled.
    if (m->cbSize != sizeof(NONCLIENTMETRICS))
        return FALSE;
    auto font = [](LOGFONT& f, int height, int weight) {
        f = LOGFONT{};
        // A negative height asks for the character height without internal leading, so -11 means
        // characters 11 units high.
        f.lfHeight = height;
        f.lfWeight = weight;
        f.lfCharSet = DEFAULT_CHARSET;
        std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "Tahoma");
    };
    // Metric does not lock, so the lock is taken here for the calls below.
    std::lock_guard<std::mutex> lock(UserLock());
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = Metric(SM_CXVSCROLL);
    m->iCaptionWidth = m->iCaptionHeight = Metric(SM_CXSIZE);
    font(m->lfCaptionFont, -11, FW_BOLD);
    m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
    font(m->lfSmCaptionFont, -11, FW_BOLD);
    m->iMenuWidth = m->iMenuHeight = Metric(SM_CYMENU);
    font(m->lfMenuFont, -11, FW_NORMAL);
    font(m->lfStatusFont, -11, FW_NORMAL);
    font(m->lfMessageFont, -11, FW_NORMAL);
    return TRUE;
}

namespace gui {
// For callers outside this namespace block that already hold UserLock, where GetSystemMetrics
// would lock a second time.
int GetSystemMetricsUnlocked(int index) {
    return Metric(index);
}
} // namespace gui
