// Pixolet: the picture viewer. "Pixolet -<folder>" shows the folder's pictures; a second start brings
// the running viewer forward.
#include "pixolet/app.h"

#include "platform/gui/texts.h"
#include "platform/gui/user.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool headless = false;
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--language" && i + 1 < argc) {
            thePixoletApp.m_language = argv[++i];
        } else if (a == "--snapshot" && i + 1 < argc) {
            thePixoletApp.m_snapshotDir = argv[++i];
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--help") {
            std::fprintf(stderr, "usage: Pixolet [--language enu] [--headless] [--snapshot DIR] [-<folder>]\n"
                                 "  --snapshot DIR writes a picture of every window into DIR, then ends.\n");
            return 2;
        } else {
            arguments += (arguments.empty() ? "" : " ") + a;
        }
    }
    thePixoletApp.m_arguments = arguments;
    if (thePixoletApp.m_language == "enu")
        gui::SetTextLanguage(gui::Language::English);
    // The viewer runs beside the operator program: the display shows its windows only, not a desktop
    // that would cover the program's.
    const bool shown =
        !headless && thePixoletApp.m_snapshotDir.empty() && gui::StartDisplay(gui::DisplayArea::Windows);
    std::fprintf(stderr, "Pixolet: %s\n", shown ? "shown on the display" : "headless desktop");
    const int code = AfxWinMain(argc, argv);
    gui::StopDisplay();
    return code;
}
