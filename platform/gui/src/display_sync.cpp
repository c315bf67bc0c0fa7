// A round trip to the display server, kept apart from the backend: the X11 headers define names
// (Window, Display, Status, None, ...) that the rest of the code uses for its own.
#include "display_sync.h"

#include <SDL2/SDL_syswm.h>

namespace gui {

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
