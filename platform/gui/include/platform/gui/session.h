// The end of the program's session by a signal on the headless desktop.
#pragma once

namespace gui {

// On the headless desktop nothing catches SIGTERM and SIGINT: after this call they end the session
// for the program as they do on the display (WM_ENDSESSION to its main window), so that it closes in
// order instead of being killed. Called once, before the program's windows are made.
void EndSessionOnSignal();

// True once the session was ended (a signal, or the display closed). A program that makes its main
// window after that moment (the end went to a start-up window, such as a splash, that is gone
// since) ends itself once that window is up.
bool SessionEnded();

} // namespace gui
