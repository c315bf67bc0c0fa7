// The control host of the web client: runs the control modules for the pages that a browser shows
// and serves them over HTTP on the loopback address. A page's script (webctl.js of the station's
// pages) creates a control for each of its <object> elements, calls members, reads events, shows
// the control's window as a picture in the object's rectangle and forwards the mouse to it. Only
// pages of the allowed origins are answered; any other page's request is refused before it is read
// further.
//
// Connections are read and answered on threads of their own; the controls live on the thread that
// runs Serve, which takes each request as a message of its window loop. A control that opens a
// modal box, a menu or moves a window runs its own loop there, and that loop takes the requests
// too, so the mouse-up that ends it still arrives.
#pragma once

#include "controls/shared/registry.h"

#include <functional>
#include <string>

namespace ctlhost {

// The port the station's pages look for the control host on.
constexpr int kDefaultPort = 17890;

struct BridgeOptions {
    std::string registry; // the control registry file
    std::string bind = "127.0.0.1";
    int port = kDefaultPort; // 0: any free port (printed as "control host on port N")
    std::string allow;       // allowed page origins, separated by ';' or ','
    std::string configFolder;
    std::string moduleFolder;
    double seconds = 0;        // > 0: ends after this long
    int idleSeconds = 15;      // a control whose page stopped asking for it this long is destroyed
    double readSeconds = 5;    // the whole of a request must arrive within this
    double answerSeconds = 30; // a request the controls have not answered by then gets an error
    int screenWidth = 1280, screenHeight = 720; // the screen a control's full screen covers
    // The port of the stations' configuration server, for the configuration window a live view
    // control opens (farconf-host in the module folder).
    int configPort = 65535;
    // A page to open in its own browser window (the program of TAVO_BROWSER, else "chromium"); the
    // host ends with that browser. The host's port is added to the page's query ("ctlport").
    std::string open;
    // Makes a control by its ProgID in place of the registry's module (null: the registry's).
    std::function<ctl::HostedControl(const std::string& progid, const ctl::HostSite& site)> makeControl;
    // Told the port once the host listens.
    std::function<void(int port)> listening;
};

// Runs until SIGTERM/SIGINT, StopServing (or the time is up); 0 on a clean end.
int Serve(const BridgeOptions& options);
// Ends Serve as SIGTERM does (safe from a signal handler or any thread).
void StopServing();

// The text form of values on the wire: "i:12", "b:1", "s:<percent-encoded bytes>", "e:".
std::string PercentDecode(const std::string& text);
std::string PercentEncode(const std::string& text);

} // namespace ctlhost
