// Profile file and registry writes and reads as the window layout and the start-up flags use them.
#include "platform/win32/win32.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TempHome {
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ::setenv("TAVO_HOME", folder.c_str(), 1);
    }
    ~TempHome() { std::filesystem::remove_all(folder); }
    std::string folder;
};

// One key of a 300-key section, as the layout file has it.
void ProfileWrite(benchmark::State& state) {
    TempHome home;
    for (int i = 0; i < 300; ++i) {
        if (!WritePrivateProfileString("Last Config", ("Pane" + std::to_string(i)).c_str(), "0",
                                       "LastConfig.ini")) {
            state.SkipWithError("the profile could not be written");
            return;
        }
    }
    int i = 0;
    for (auto _ : state) {
        if (!WritePrivateProfileString("Last Config", ("Pane" + std::to_string(i % 300)).c_str(),
                                       std::to_string(i).c_str(), "LastConfig.ini")) {
            state.SkipWithError("the profile could not be written");
            break;
        }
        ++i;
    }
}
BENCHMARK(ProfileWrite);

void ProfileRead(benchmark::State& state) {
    TempHome home;
    for (int i = 0; i < 300; ++i) {
        if (!WritePrivateProfileString("Last Config", ("Pane" + std::to_string(i)).c_str(), "7",
                                       "LastConfig.ini")) {
            state.SkipWithError("the profile could not be written");
            return;
        }
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileInt(
            "Last Config", ("Pane" + std::to_string(i++ % 300)).c_str(), 0, "LastConfig.ini"));
    }
}
BENCHMARK(ProfileRead);

void RegistrySetAndQuery(benchmark::State& state) {
    TempHome home;
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "softWare\\Mirax-Server", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                   nullptr);
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        RegSetValueEx(key, "BAutoStartup", 0, REG_SZ, reinterpret_cast<const BYTE*>(i++ % 2 ? "1" : "0"), 2);
        DWORD size = sizeof buffer;
        RegQueryValueEx(key, "BAutoStartup", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    }
    RegCloseKey(key);
}
BENCHMARK(RegistrySetAndQuery);

} // namespace
