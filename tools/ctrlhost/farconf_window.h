// The station's remote configuration window for the web client's live view control: the host starts
// the configuration window's own host program (farconf-host, beside this one) as a process of its
// own, so that the page's call returns while the window stays open. The session's password reaches
// it through its standard input, never its command line or environment.
#pragma once

#include "controls/shared/vidmesh.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace ctlhost {

class FarconfWindows {
public:
    // `program`: the window's host program; `configPort`: the stations' configuration server port.
    FarconfWindows(std::string program, int configPort, int openSeconds = 30);
    ~FarconfWindows(); // ends the windows still open
    FarconfWindows(const FarconfWindows&) = delete;
    FarconfWindows& operator=(const FarconfWindows&) = delete;

    // Starts a window for the login and waits until it shows or its program refuses or gives up: 0
    // when it is open (or one for the same station and account already is), else the device SDK's
    // error. A refusal's box stays on the display with its program until the user closes it.
    int Open(const ctl::FarconfLogin& login);
    // Passes on what the open windows' programs print and forgets those that ended.
    void Turn();

private:
    struct Window {
        pid_t pid;
        int output; // the program's standard output and error
        std::string station, partial;
        bool refused; // the program shows why it opens no window
    };
    void Forward(Window& w);

    std::string m_program;
    int m_configPort;
    int m_openSeconds;
    std::vector<Window> m_windows;
};

} // namespace ctlhost
