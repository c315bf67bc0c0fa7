// Adds simulated devices to the operator program's demo database (made by engine-run --setup-demo):
// devices 5..N at NET.(i + 2) on PORT, each recorded all day by schedule, so that the live view's
// end-to-end run has N cameras.
// usage: live-page-e2e-setup NET PORT N   (the program folder is TAVO_HOME)
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: live-page-e2e-setup NET PORT N\n");
        return 2;
    }
    const std::string net = argv[1];
    const int port = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    if (DbPool::Open() != 1) {
        std::fprintf(stderr, "live-page-e2e-setup: the database does not open: %s\n",
                     DbPool::LastError().c_str());
        return 1;
    }
    theApp.ResetConfig();
    theApp.LoadConfig();
    int used = 0;
    for (const NvrDevSlot& d : theApp.m_Dev)
        used += d.IsUsed ? 1 : 0;
    int result = 0;
    for (int i = used; i < count && result == 0; ++i) {
        AddCameraRequest r;
        std::snprintf(r.CameraName, sizeof r.CameraName, "Demo %d", i + 1);
        std::strcpy(r.CameraIdPrefix, "DEMO");
        std::snprintf(r.Address, sizeof r.Address, "%s.%d", net.c_str(), i + 2);
        r.Port = port;
        r.Login = 0;
        std::strcpy(r.User, "admin");
        std::strcpy(r.Password, "12345");
        LONG slot = -1;
        r.SlotOut = &slot;
        theApp.m_sys.SysAddCamera(r);
        if (slot < 0) {
            std::fprintf(stderr, "live-page-e2e-setup: adding %s failed\n", r.Address);
            result = 1;
            break;
        }
        RecSchedInfo sched;
        sched.IsRecord = 1;
        sched.TemplateIndex = -1;
        for (auto& day : sched.Sched) {
            day[0].EndHour = 23;
            day[0].EndMin = 59;
            day[0].RecType = 1;
        }
        theApp.m_Dev[slot].Camera.Param.RecSched = sched;
        g_NvrDatabase.SetNVRRecSchedule(slot, 0, sched);
    }
    DbPool::Shutdown();
    return result;
}
