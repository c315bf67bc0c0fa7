#pragma once

struct SDL_Window;

namespace gui {

// Waits until the display server has handled every request sent so far: the input it took before
// then is in the window's event queue afterwards.
void SyncDisplayServer(SDL_Window* window);

} // namespace gui
