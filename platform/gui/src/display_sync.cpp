// Calls on the display server (a round trip, the keyboard focus), kept apart from the backend: the
// X11 headers define names (Window, Display, Status, None, ...) that the rest of the code uses for
// its own.
#include "display_sync.h"

#include <SDL2/SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/shape.h>
#endif

namespace gui {

// Reaches past SDL to the X11 server to wait for it, read or move the keyboard focus, cut a window
// to a shape and read a button event's time. The calls that take a window get the native display
// and window id from SDL afresh, so nothing is kept between them. With a null window, another
// video driver or a build without X11, they do nothing or return 0 or false.
void SyncDisplayServer(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XSync(info.info.x11.display, False);
    }
#else
    (void)window;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

bool X11Of(SDL_Window* window, SDL_SysWMinfo* info) {
    // SDL_GetWindowWMInfo reads this version to check the struct's layout, so it must be filled in
    // first.
    SDL_VERSION(&info->version);
    return window != nullptr && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// Xlib's default handler ends the process on a protocol error; returning from this one lets it go
// on.
int IgnoreError(::Display*, XErrorEvent*) {
    return 0;
}

} // namespace
#endif

unsigned long FocusedServerWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Of(window, &info)) {
        return 0;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    // None is already 0, so 0 covers both no focus and focus that follows the pointer.
    return focus == PointerRoot ? 0 : focus;
#else
    (void)window;
    return 0;
#endif
}

bool HoldsFocus(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    return X11Of(window, &info) && FocusedServerWindow(window) == info.info.x11.window;
#else
    (void)window;
    return false;
#endif
}

void HandFocusTo(SDL_Window* window, unsigned long to) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Of(window, &info)) {
        return;
    }
    ::Display* display = info.info.x11.display;
    // The window named may have gone since: its errors are not the program's.
    XSync(display, False);
    // The handler is process-wide. The sync before it delivers errors from earlier requests to the
    // previous handler.
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    XWindowAttributes attributes;
    const bool shown =
        to != 0 && XGetWindowAttributes(display, to, &attributes) != 0 && attributes.map_state == IsViewable;
    // X refuses focus to a window that isn't viewable, hence the fallback to PointerRoot. The
    // window can still vanish after the check, so the next sync collects that error before the
    // handler is restored.
    XSetInputFocus(display, shown ? to : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
#else
    (void)window;
    (void)to;
#endif
}

bool ShapeWindow(SDL_Window* window, const std::vector<SDL_Rect>& rects) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    int event = 0;
    int error = 0;
    if (!X11Of(window, &info) || !XShapeQueryExtension(info.info.x11.display, &event, &error)) {
        return false;
    }
    std::vector<XRectangle> shape;
    shape.reserve(rects.size());
    for (const SDL_Rect& r : rects) {
        shape.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                                   static_cast<unsigned short>(r.w), static_cast<unsigned short>(r.h)});
    }
    // ShapeSet replaces any earlier shape, and an empty list leaves no visible area. Rectangles
    // are relative to the window's origin and may come in any order.
    XShapeCombineRectangles(info.info.x11.display, info.info.x11.window, ShapeBounding, 0, 0, shape.data(),
                            static_cast<int>(shape.size()), ShapeSet, Unsorted);
    XFlush(info.info.x11.display);
    return true;
#else
    (void)window;
    (void)rects;
    return false;
#endif
}

// Returns 0, the same value as CurrentTime, for a null message or anything but a button press or
// release.
uint32_t ButtonEventServerTime(const SDL_SysWMmsg* msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (msg != nullptr && msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& e = msg->msg.x11.event;
        if (e.type == ButtonPress || e.type == ButtonRelease) {
            return static_cast<uint32_t>(e.xbutton.time);
        }
    }
#else
    (void)msg;
#endif
    return 0;
}

} // namespace gui
