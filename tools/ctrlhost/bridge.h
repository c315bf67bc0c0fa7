// The control host of the web client: runs the control modules for the pages that a browser shows
// and serves them over HTTP on the loopback address. A page's script (webctl.js of the station's
// pages) creates a control for each of its <object> elements, calls members, reads events, shows
// the control's window as a picture in the object's rectangle and forwards the mouse to it. Only
// pages of the allowed origins are answered; any other page's request is refused before it is read
// further.
#pragma once

#include <string>

namespace ctlhost {

struct BridgeOptions {
    std::string registry; // the control registry file
    std::string bind = "127.0.0.1";
    int port = 0;      // 0: any free port (printed as "control host on port N")
    std::string allow; // allowed page origins, separated by ';' or ','
    std::string configFolder;
    std::string moduleFolder;
    double seconds = 0; // > 0: ends after this long
    int idleSeconds = 15;
    int screenWidth = 1280, screenHeight = 720; // the screen a control's full screen covers
    // A page to open in its own browser window (the program of TAVO_BROWSER, else "chromium"); the
    // host ends with that browser. The host's port is added to the page's query ("ctlport").
    // The port of the stations' configuration server, for the configuration window a live view
    // control opens (farconf-host in the module folder).
    int configPort = 65535;
    std::string open; // a control
                      // whose page stopped asking for it this long is destroyed
};

// Runs until SIGTERM/SIGINT (or the time is up); 0 on a clean end.
int Serve(const BridgeOptions& options);

// The text form of values on the wire: "i:12", "b:1", "s:<percent-encoded bytes>", "e:".
std::string PercentDecode(const std::string& text);
std::string PercentEncode(const std::string& text);

} // namespace ctlhost
