// A remote configuration client that renames the first camera in use of a station.
// usage: remote-rename SERVER_IP CONFIG_PORT NAME
#include "farconf/farconf_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: remote-rename SERVER_IP CONFIG_PORT NAME\n");
        return 2;
    }
    CfgLoginInfo login;
    std::snprintf(login.szServerIP, sizeof login.szServerIP, "%s", argv[1]);
    std::strcpy(login.szUserName, "admin");
    std::strcpy(login.szPassword, "80613");
    CFarconfApp& app = theFarconfApp;
    app.BeginSession(login);
    // The || stops at the first failure, so cameras are loaded only once the session is open.
    if (!app.OpenSession(static_cast<DWORD>(std::atoi(argv[2]))) || !app.LoadAllCameras()) {
        std::fprintf(stderr, "remote-rename: no session with the station\n");
        return 1;
    }
    for (int i = 0; i < 64; ++i) {
        if (!app.m_camCfg[i].Base.IsUsed)
            continue;
        // The edit is made on a copy: m_camCfg keeps the old name here, and the other Base fields
        // are passed on unchanged.
        CfgCameraRecord cam = app.m_camCfg[i];
        // A name too long for the field is cut to fit, terminator included.
        std::snprintf(cam.Base.CameraName, sizeof cam.Base.CameraName, "%s", argv[3]);
        const int result = app.SetCamBaseCfg(i, &cam.Base);
        // Slots count from 0 but print from 1, so slot 0 shows as camera 1.
        std::printf("remote-rename: camera %d: result %d\n", i + 1, result);
        // Leaving here limits the run to one camera; any result but 1 exits with 1.
        return result == 1 ? 0 : 1;
    }
    std::fprintf(stderr, "remote-rename: no camera in use\n");
    return 1;
}
