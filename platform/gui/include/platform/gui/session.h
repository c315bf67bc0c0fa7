// The end of the program's session by a signal on the headless desktop.
#pragma once

typedef struct HWND__* HWND;

namespace gui {

// On the headless desktop nothing catches SIGTERM and SIGINT: after this call they end the session
// for the program as they do on the display (WM_ENDSESSION to its main window), so that it closes in
// order instead of being killed. Called once, before the program's windows are made.
void EndSessionOnSignal();

// The program's main window, once it is up: from then on the end of the session goes to it alone.
// An end that came before (it went to a start-up window, such as the login or the splash, that is
// gone since) is passed on to it now. It is told once, whichever comes first.
void SetSessionWindow(HWND window);

} // namespace gui
