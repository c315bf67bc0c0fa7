// Tavo-2000: the operator program. Shows its windows on the display when there is one (through SDL,
// also under Xvfb), else on the headless desktop.
#include "platform/gui/user.h"
#include "platform/gui/session.h"
#include "app/shell/shell_app.h"
#include "app/shell/snapshots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--language" && i + 1 < argc) {
            theWinApp.m_Language = argv[++i];
        } else if (a == "--snapshot" && i + 1 < argc) {
            theWinApp.m_SnapshotFolder = argv[++i];
        } else if (a == "--seconds" && i + 1 < argc) {
            theWinApp.m_ExitAfterSeconds = std::atoi(argv[++i]);
        } else if (a == "--headless") {
            headless = true;
        } else {
            std::fprintf(
                stderr,
                "usage: Tavo-2000 [--language enu] [--headless] [--snapshot DIR] [--seconds N]\n"
                "  The program folder is TAVO_HOME, else the folder of the program; it holds sys.mdb.\n"
                "  --snapshot DIR logs in as the demo operator by itself and writes pictures of the\n"
                "  splash, the login, the main frame with its menus and the locked station into DIR,\n"
                "  then ends.\n"
                "  --seconds N closes the program after N seconds.\n"
                "  On the display, SIGUSR2 prints \"ui idle N\" once the input given before it is taken.\n");
            return 2;
        }
    }
    if (!theWinApp.m_SnapshotFolder.empty())
        InstallSnapshotScript(&theWinApp);
    const bool shown = !headless && gui::StartDisplay();
    std::fprintf(stderr, "Tavo-2000: %s\n", shown ? "shown on the display" : "headless desktop");
    if (!shown)
        gui::EndSessionOnSignal(); // SIGTERM closes the station in order, as on the display
    if (shown) {
        // Test drivers wait on this instead of on the machine's speed.
        // The report is copied each time it runs: the count lives outside it.
        static int reports = 0;
        gui::ReportIdleOnSignal([] { std::fprintf(stderr, "Tavo-2000: ui idle %d\n", ++reports); });
    }
    const int code = AfxWinMain(argc, argv);
    gui::StopDisplay();
    return code;
}
