#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_SysWMmsg;
struct SDL_Rect;

namespace gui {

// The title of the display's windows: the running program's file name, so that the windows of the
// configuration host, the control host or a tool are not taken for the station's.
std::string DisplayTitle();

// Waits until the display server has handled every request sent so far: the input it took before
// then is in the window's event queue afterwards.
void SyncDisplayServer(SDL_Window* window);

// The display server's window that holds the keyboard focus, asked through the window's
// connection; 0 when no window does (or the keys go to the window under the pointer), or off X11.
unsigned long FocusedServerWindow(SDL_Window* window);
// True when the window itself holds the keyboard focus.
bool HoldsFocus(SDL_Window* window);
// Hands the keyboard focus to the server window `to` while it is still shown, else to the window
// under the pointer; a window that goes meanwhile is no error.
void HandFocusTo(SDL_Window* window, unsigned long to);

// Gives the window the shape of the rectangles (window coordinates): the display shows it and
// passes it input only there, and what lies beneath shows and takes the clicks elsewhere. False
// when the display server cannot shape windows.
[[nodiscard]] bool ShapeWindow(SDL_Window* window, const std::vector<SDL_Rect>& rects);

// The display server's time stamp (ms, wrapping) of a mouse button event passed on raw; 0 for any
// other event.
uint32_t ButtonEventServerTime(const SDL_SysWMmsg* msg);

// Puts the display server's input times on the message clock. The smallest lag seen between an
// event's server time and its handling is taken as the clocks' offset, so that input handled late
// (a busy machine) keeps the spacing it was made with: two clicks apart stay two clicks, a double
// click stays one.
class ServerClock {
public:
    uint32_t Map(uint32_t serverTime, uint32_t now) {
        const uint32_t lag = now - serverTime;
        if (!m_known || static_cast<int32_t>(lag - m_offset) < 0) {
            m_offset = lag;
            m_known = true;
        }
        return serverTime + m_offset;
    }

private:
    bool m_known = false;
    uint32_t m_offset = 0;
};

} // namespace gui
