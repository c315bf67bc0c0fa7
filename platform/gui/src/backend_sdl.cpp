// The SDL back end: a thread of its own owns SDL, shows the composed desktop in one borderless
// window per monitor, or only the program's windows in one borderless window shaped to them (only
// what changed is composed and copied), and turns SDL input into desktop input.
#include "platform/gui/session.h"
#include "display_sync.h"
#include "gdi_internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace gui {
namespace {

struct Display {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> state{0};               // 0 starting, 1 running, -1 failed
    DisplayArea area = DisplayArea::Desktop; // set before the thread starts
};

Display& D() {
    static auto* display = new Display;
    return *display;
}

// Set by SIGUSR2 (see ReportIdleOnSignal); the display thread takes it.
std::atomic<bool> g_idleProbe{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnIdleProbeSignal(int) {
    g_idleProbe.store(true);
}

// SIGTERM and SIGINT on the headless desktop (see EndSessionOnSignal): the handler only writes to a
// pipe; a thread of its own reads it and ends the session outside the signal.
int g_sessionPipe[2] = {-1, -1};

extern "C" void OnEndSessionSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(g_sessionPipe[1], &byte, 1);
    errno = saved;
}

UINT VirtualKey(const SDL_Keysym& key) {
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) {
        return UINT('A' + (k - SDLK_a));
    }
    if (k >= SDLK_0 && k <= SDLK_9) {
        return UINT('0' + (k - SDLK_0));
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        return UINT(VK_F1 + (k - SDLK_F1));
    }
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) {
        return UINT(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
    }
    switch (k) {
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
        return VK_LSHIFT;
    case SDLK_RSHIFT:
        return VK_RSHIFT;
    case SDLK_LCTRL:
        return VK_LCONTROL;
    case SDLK_RCTRL:
        return VK_RCONTROL;
    case SDLK_LALT:
        return VK_LMENU;
    case SDLK_RALT:
        return VK_RMENU;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    default:
        return 0;
    }
}

struct Screen {
    SDL_Window* window;
    RECT area;                         // on the desktop
    cairo_surface_t* direct = nullptr; // the window's framebuffer as a cairo surface, when it is XRGB
};

// A cairo view of the window's framebuffer when its pixels are laid out as cairo's RGB24 (so the
// desktop is composed straight into it), else null. Kept while the framebuffer stays the same.
cairo_surface_t* DirectSurface(Screen& screen, SDL_Surface* surface) {
    if (screen.direct != nullptr && cairo_image_surface_get_data(screen.direct) == surface->pixels &&
        cairo_image_surface_get_width(screen.direct) == surface->w &&
        cairo_image_surface_get_height(screen.direct) == surface->h &&
        cairo_image_surface_get_stride(screen.direct) == surface->pitch) {
        return screen.direct;
    }
    if (screen.direct != nullptr) {
        cairo_surface_destroy(screen.direct);
        screen.direct = nullptr;
    }
    const SDL_PixelFormat* f = surface->format;
    if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000u || f->Gmask != 0xFF00u || f->Bmask != 0xFFu ||
        surface->pitch % 4 != 0 || SDL_MUSTLOCK(surface)) {
        return nullptr;
    }
    cairo_surface_t* view =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24,
                                            surface->w, surface->h, surface->pitch);
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(view);
        return nullptr;
    }
    screen.direct = view;
    return view;
}

// Composes the damage into each screen's window framebuffer and hands the changed rectangles to
// the display. A framebuffer laid out as cairo's pixels is composed into directly; any other goes
// through the desktop's frame and a copy.
void Present(std::vector<Screen>& screens, cairo_surface_t* frame, const Region& damage) {
    bool framed = false;
    const int frameStride = cairo_image_surface_get_stride(frame);
    const unsigned char* framePixels = cairo_image_surface_get_data(frame);
    for (Screen& screen : screens) {
        SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            continue;
        }
        Region part = damage;
        part.Intersect(RECT{screen.area.left, screen.area.top, screen.area.left + surface->w,
                            screen.area.top + surface->h});
        part.Intersect(screen.area);
        if (part.Empty()) {
            continue;
        }
        std::vector<SDL_Rect> rects;
        for (const RECT& r : part.Rects()) {
            rects.push_back(SDL_Rect{r.left - screen.area.left, r.top - screen.area.top, r.right - r.left,
                                     r.bottom - r.top});
        }
        if (cairo_surface_t* direct = DirectSurface(screen, surface)) {
            ComposeInto(direct, part, POINT{screen.area.left, screen.area.top});
        } else {
            if (!framed) {
                ComposeInto(frame, damage);
                framed = true;
            }
            SDL_LockSurface(surface);
            for (const RECT& r : part.Rects()) {
                CopyPixels(static_cast<uint8_t*>(surface->pixels), surface->pitch,
                           POINT{screen.area.left, screen.area.top}, framePixels, frameStride, POINT{0, 0},
                           r);
            }
            SDL_UnlockSurface(surface);
        }
        SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), int(rects.size()));
    }
}

// The desktop's cursor for a standard cursor of the program; the arrow for the rest (a window of the
// display without a cursor of its own would show the root window's).
SDL_SystemCursor SdlCursorOf(unsigned standard) {
    switch (standard) {
    case 32513:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514:
        return SDL_SYSTEM_CURSOR_WAIT;
    case 32515:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648:
        return SDL_SYSTEM_CURSOR_NO;
    case 32649:
        return SDL_SYSTEM_CURSOR_HAND;
    case 32650:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

void Run() {
    pthread_setname_np(pthread_self(), "gui-display"); // tools tell composing apart from drawing by it
    Display& d = D();
    // The composed desktop is copied into the window's own framebuffer: the GL rasteriser a
    // texture framebuffer would load costs about 90 MB and brings nothing without a GPU. The
    // setting TAVO_DISPLAY_ACCELERATION=1 asks for it.
    const char* accelerate = std::getenv("TAVO_DISPLAY_ACCELERATION");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
                accelerate != nullptr && std::strcmp(accelerate, "1") == 0 ? "1" : "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "display: SDL could not start (%s); the desktop stays headless\n",
                     SDL_GetError());
        d.state = -1;
        return;
    }
    std::vector<Screen> screens;
    const std::string title = DisplayTitle();
    if (d.area == DisplayArea::Windows) {
        // Hidden until the program shows a window; followWindows places it.
        if (SDL_Window* window =
                SDL_CreateWindow(title.c_str(), 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN)) {
            screens.push_back(Screen{window, RECT{0, 0, 0, 0}});
        } else {
            std::fprintf(stderr, "display: no window (%s)\n", SDL_GetError());
        }
    }
    for (const RECT& area : d.area == DisplayArea::Desktop ? MonitorRects() : std::vector<RECT>{}) {
        SDL_Window* window =
            SDL_CreateWindow(title.c_str(), area.left, area.top, area.right - area.left,
                             area.bottom - area.top, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            std::fprintf(stderr, "display: no window (%s)\n", SDL_GetError());
            continue;
        }
        screens.push_back(Screen{window, area});
    }
    if (screens.empty()) {
        SDL_Quit();
        d.state = -1;
        return;
    }
    // Showing a window may take the keyboard focus (without a window manager it does); when the
    // program's windows go, the focus goes back to the window that held it before.
    unsigned long focusBefore = 0;
    const auto show = [&](SDL_Window* window) {
        if (std::none_of(screens.begin(), screens.end(),
                         [](const Screen& s) { return HoldsFocus(s.window); })) {
            focusBefore = FocusedServerWindow(window);
        }
        SDL_ShowWindow(window);
    };
    const auto handFocusBack = [&](SDL_Window* window) {
        if (HoldsFocus(window)) {
            HandFocusTo(window, focusBefore);
        }
    };
    if (d.area == DisplayArea::Desktop) {
        for (Screen& screen : screens) {
            show(screen.window);
        }
    }
    SDL_StartTextInput();
    // Raw events bring the display server's time of each click (see ServerClock).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    ServerClock serverClock;
    DWORD buttonTime = 0; // of the button event that follows its raw event, 0 when not known
    SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
    int shownCursor = -1;
    const auto followCursor = [&] {
        const HCURSOR current = GetCursor();
        const SDL_SystemCursor want = SdlCursorOf(current != nullptr ? SystemCursorId(current) : 0);
        if (int(want) == shownCursor) {
            return;
        }
        if (cursors[want] == nullptr) {
            cursors[want] = SDL_CreateSystemCursor(want);
        }
        if (cursors[want] != nullptr) {
            SDL_SetCursor(cursors[want]);
        }
        shownCursor = int(want);
    };
    followCursor();
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    AddDamage(RECT{0, 0, width, height});
    d.state = 1;
    auto origin = [&](Uint32 windowId) {
        for (const Screen& s : screens) {
            if (SDL_GetWindowID(s.window) == windowId) {
                return POINT{s.area.left, s.area.top};
            }
        }
        return POINT{0, 0};
    };
    // The display's window around the program's windows follows them as they show, move and hide,
    // shaped to them: what lies between them stays the other programs' to show and to click.
    std::vector<RECT> shaped;
    bool shapeWarned = false;
    const auto followWindows = [&] {
        Screen& shown = screens.front();
        const std::vector<RECT> area = ShownWindowsArea();
        const RECT want = Region::FromRects(area).Box();
        if (EqualRect(&want, &shown.area) &&
            std::equal(area.begin(), area.end(), shaped.begin(), shaped.end(),
                       [](const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; })) {
            return;
        }
        const bool wasHidden = IsRectEmpty(&shown.area);
        const bool moved = !EqualRect(&want, &shown.area);
        shown.area = want;
        shaped = area;
        if (IsRectEmpty(&want)) {
            handFocusBack(shown.window);
            SDL_HideWindow(shown.window);
            return;
        }
        if (moved) {
            SDL_SetWindowSize(shown.window, want.right - want.left, want.bottom - want.top);
            SDL_SetWindowPosition(shown.window, want.left, want.top);
        }
        std::vector<SDL_Rect> shape;
        for (const RECT& r : area) {
            shape.push_back(
                SDL_Rect{r.left - want.left, r.top - want.top, r.right - r.left, r.bottom - r.top});
        }
        if (!ShapeWindow(shown.window, shape) && !shapeWarned) {
            std::fprintf(stderr, "display: the display cannot shape windows; the space between the "
                                 "program's windows covers what lies beneath\n");
            shapeWarned = true;
        }
        if (wasHidden) {
            show(shown.window);
            SDL_SetWindowPosition(shown.window, want.left, want.top); // a window manager may have placed it
        }
        AddDamage(want);
    };
    while (!d.stop) {
        followCursor();
        if (d.area == DisplayArea::Windows) {
            followWindows();
        }
        // An idle probe passes on the input that is already there, then asks the report. The round
        // trip to the display server first brings in the input it took before the probe.
        const bool probe = g_idleProbe.exchange(false);
        if (probe && !screens.empty()) {
            SyncDisplayServer(screens.front().window);
        }
        SDL_Event event;
        // Present at most about 60 times a second; input is handled as it comes.
        if (probe ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, 16) != 0) {
            do {
                switch (event.type) {
                case SDL_MOUSEMOTION: {
                    const POINT o = origin(event.motion.windowID);
                    InjectMouseMove(o.x + event.motion.x, o.y + event.motion.y);
                    break;
                }
                case SDL_SYSWMEVENT:
                    if (const uint32_t at = ButtonEventServerTime(event.syswm.msg); at != 0) {
                        buttonTime = serverClock.Map(at, MessageTime());
                        buttonTime += buttonTime == 0; // 0 means "now" to the input calls
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    // A press on a window of the program gives it the keyboard focus, which no
                    // window manager may be there to do.
                    SDL_Window* pressed = SDL_GetWindowFromID(event.button.windowID);
                    if (event.type == SDL_MOUSEBUTTONDOWN && pressed != nullptr && !HoldsFocus(pressed)) {
                        SDL_SetWindowInputFocus(pressed);
                    }
                    const POINT o = origin(event.button.windowID);
                    InjectMouseMove(o.x + event.button.x, o.y + event.button.y, buttonTime);
                    const MouseButton button = event.button.button == SDL_BUTTON_RIGHT ? MouseButton::Right
                                               : event.button.button == SDL_BUTTON_MIDDLE
                                                   ? MouseButton::Middle
                                                   : MouseButton::Left;
                    InjectMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN, buttonTime);
                    buttonTime = 0;
                    break;
                }
                case SDL_MOUSEWHEEL:
                    InjectMouseWheel(event.wheel.y * WHEEL_DELTA, buttonTime);
                    buttonTime = 0;
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (UINT vk = VirtualKey(event.key.keysym)) {
                        InjectKey(vk, event.type == SDL_KEYDOWN);
                    }
                    break;
                case SDL_TEXTINPUT: {
                    // Plain ASCII arrives through the key messages; text from an input method here.
                    bool wide = false;
                    for (const char* p = event.text.text; *p != '\0'; ++p) {
                        wide = wide || (static_cast<unsigned char>(*p) >= 0x80);
                    }
                    if (wide) {
                        InjectText(event.text.text);
                    }
                    break;
                }
                case SDL_QUIT:
                    // SIGTERM and SIGINT arrive here (SDL catches them): the session ends for the
                    // program, which ends without asking (WM_ENDSESSION to its main window).
                    CloseMainWindow();
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        AddDamage(RECT{0, 0, width, height});
                    }
                    break;
                default:
                    break;
                }
            } while (SDL_PollEvent(&event));
        }
        if (probe) {
            RequestIdleReport();
        }
        Region damage = TakeDamage();
        damage.Intersect(RECT{0, 0, width, height});
        if (!damage.Empty()) {
            Present(screens, frame, damage);
        }
    }
    cairo_surface_destroy(frame);
    for (Screen& s : screens) {
        if (s.direct != nullptr) {
            cairo_surface_destroy(s.direct);
        }
        handFocusBack(s.window);
        SDL_DestroyWindow(s.window);
    }
    for (SDL_Cursor* cursor : cursors) {
        if (cursor != nullptr) {
            SDL_FreeCursor(cursor);
        }
    }
    SDL_Quit();
}

} // namespace

void ReportIdleOnSignal(std::function<void()> report) {
    SetIdleReport(std::move(report));
    struct sigaction action {};
    action.sa_handler = OnIdleProbeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, nullptr);
}

void EndSessionOnSignal() {
    if (g_sessionPipe[0] >= 0 || pipe2(g_sessionPipe, O_CLOEXEC) != 0) {
        return;
    }
    // The reader lives as long as the program: a signal may come at any time until it ends.
    std::thread([] {
        char byte = 0;
        for (;;) {
            const ssize_t n = read(g_sessionPipe[0], &byte, 1);
            if (n == 1) {
                CloseMainWindow();
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnEndSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

std::string DisplayTitle() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "Tavo-2000";
    path[n] = '\0';
    const char* name = std::strrchr(path, '/');
    return name != nullptr ? name + 1 : path;
}

bool StartDisplay(DisplayArea area) {
    const char* backend = std::getenv("TAVO_BACKEND");
    if (backend != nullptr && std::strcmp(backend, "headless") == 0) {
        return false;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return false;
    }
    Display& d = D();
    if (d.thread.joinable()) {
        return d.state == 1;
    }
    d.stop = false;
    d.state = 0;
    d.area = area;
    d.thread = std::thread(Run);
    while (d.state == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (d.state < 0) {
        d.thread.join();
        return false;
    }
    return true;
}

void StopDisplay() {
    Display& d = D();
    if (d.thread.joinable()) {
        // The display thread may be sending input to this thread's windows: it must not wait on a
        // thread that now waits for it.
        StopTakingMessages();
        d.stop = true;
        d.thread.join();
    }
}

} // namespace gui
