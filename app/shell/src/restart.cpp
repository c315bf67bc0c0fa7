/*
 * Restarts the program by handing over from the old process to a new one. The old process puts its
 * id in its environment and launches its own command line again; the new one reads the id and
 * waits for that process to end. The application launches at the end of ExitInstance and waits at
 * the start of InitInstance, before taking the instance mutex.
 */
#include "app/shell/restart.h"

#include "platform/win32/process_env.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Names, in the new process's environment, the process it waits for.
constexpr const char* kRestartOf = "TAVO_RESTART_OF";
// The old process closes its servers, devices and store within this time (each of its threads is
// waited for a few seconds at most).
constexpr DWORD kEndWaitMs = 60000;

} // namespace

bool StartProgramAgain() {
    const std::string self = std::to_string(GetCurrentProcessId());
    if (!SetEnvironmentVariable(kRestartOf, self.c_str())) {
        std::fprintf(stderr, "Tavo-2000: the restart failed (environment, error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    // CreateProcess needs a writable command line, hence the copy; its null environment argument
    // lets the child inherit the variable set above.
    std::string line = GetCommandLine();
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    // Read at once, because the cleanup call below can overwrite the last error.
    const DWORD error = GetLastError();
    if (!SetEnvironmentVariable(kRestartOf, nullptr))
        std::fprintf(stderr, "Tavo-2000: the restart's variable stays set (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
    if (!started) {
        std::fprintf(stderr, "Tavo-2000: the restart failed (error %u)\n", static_cast<unsigned>(error));
        return false;
    }
    std::fprintf(stderr, "Tavo-2000: restarting as process %u\n", static_cast<unsigned>(info.dwProcessId));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void WaitForEndedProgram() {
    char text[32];
    const DWORD length = GetEnvironmentVariable(kRestartOf, text, sizeof text);
    if (length == 0)
        return;
    // Cleared so that processes started from here do not inherit the old id.
    if (!SetEnvironmentVariable(kRestartOf, nullptr))
        std::fprintf(stderr, "Tavo-2000: the restart's variable stays set (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
    // For a value too long for the buffer, length is the size needed (33 for 32 characters), so
    // pid becomes 0 and nothing is waited for.
    const unsigned long pid = length < sizeof text ? std::strtoul(text, nullptr, 10) : 0;
    HANDLE old = pid > 0 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)) : nullptr;
    if (!old)
        return; // it has ended already
    std::fprintf(stderr, "Tavo-2000: waiting for process %lu to end\n", pid);
    // After a timeout the start simply goes on.
    if (WaitForSingleObject(old, kEndWaitMs) != WAIT_OBJECT_0)
        std::fprintf(stderr, "Tavo-2000: process %lu has not ended within %u s\n", pid,
                     static_cast<unsigned>(kEndWaitMs / 1000));
    CloseHandle(old);
}
