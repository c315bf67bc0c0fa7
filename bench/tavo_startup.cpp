// tavo_startup: the operator program's start-up on its demo configuration with four simulated
// cameras, on the headless desktop: the time from the accepted login to a usable main frame (the end
// of the start-up), to the first camera recording, and the peak resident size after a run.
// usage: tavo_startup [--seconds N] [--runs N]   (engine-run beside it prepares the configuration)
#include "tools/devsim/simulator.h"
#include "engine/app_object.h"
#include "app/shell/login.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_app.h"
#include "db/pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_loggedIn;

int Login(CWnd*) {
    if (ShellCheckLogin("admin", DbAdminPassword().c_str()) < 0)
        return IDCANCEL;
    g_loggedIn = Clock::now();
    return IDOK;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    const auto home = std::filesystem::temp_directory_path() / ("tavo-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("TAVO_HOME", home.c_str(), 1);
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const int port = 20000 + (getpid() % 8000) * 5;
    const std::string setup = self + "/engine-run --setup-demo --net 127.0.0 --port " + std::to_string(port) +
                              " --client-port " + std::to_string(port + 1) + " >/dev/null";
    if (std::system(setup.c_str()) != 0) {
        std::fprintf(stderr, "tavo_startup: the demo configuration could not be prepared\n");
        return 1;
    }
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    for (int i = 0; i < 4; ++i) {
        devsim::SimConfig cfg;
        cfg.address = "127.0.0." + std::to_string(i + 2);
        cfg.port = static_cast<std::uint16_t>(port);
        cfg.channels = 1;
        sims.push_back(std::make_unique<devsim::Simulator>(cfg));
        std::string error;
        if (!sims.back()->Start(&error)) {
            std::fprintf(stderr, "tavo_startup: simulator: %s\n", error.c_str());
            return 1;
        }
    }
    theWinApp.m_Hooks.login = &Login;
    theWinApp.m_Hooks.messageBox = [](const char*, UINT) { return static_cast<int>(IDOK); };
    const auto start = Clock::now();
    if (!theWinApp.InitInstance()) {
        std::fprintf(stderr, "tavo_startup: the start-up failed\n");
        return 1;
    }
    const auto usable = Clock::now();
    // Run the message loop until the first camera records, then for the rest of the time.
    Clock::time_point recording{};
    const auto end = usable + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!theWinApp.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        if (recording == Clock::time_point{})
            for (int s = 0; s < MAX_DEV_SLOTS; ++s)
                if (theApp.m_Dev[s].IsUsed && theApp.m_Dev[s].Camera.IsRecording)
                    recording = Clock::now();
        Sleep(5);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("tavo_startup: start-up before the login          %8.1f ms\n", Ms(g_loggedIn - start));
    std::printf("tavo_startup: login accepted -> usable main frame %8.1f ms (target < 2000)\n",
                Ms(usable - g_loggedIn));
    if (recording != Clock::time_point{})
        std::printf("tavo_startup: usable main frame -> first recording %7.1f ms\n", Ms(recording - usable));
    else
        std::printf("tavo_startup: no camera recorded within %d s\n", seconds);
    std::printf("tavo_startup: peak resident size after %d s         %8ld KiB\n", seconds, usage.ru_maxrss);
    theWinApp.m_pMainFrame->SendMessage(WM_CLOSE);
    theWinApp.ExitInstance();
    for (auto& sim : sims)
        sim->Stop();
    std::filesystem::remove_all(home);
    return 0;
}
