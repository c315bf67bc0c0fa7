/*
 * Prints a PDF by running the lp command and waiting for it to exit. The queue name comes from an
 * environment variable; without one nothing runs and the call counts as success.
 */
#include "platform/gui/print_queue.h"

#include "platform/win32/paths.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace gui {

std::string ConfiguredPrintQueue() {
    const char* queue = std::getenv("TAVO_PRINTER");
    return queue != nullptr ? queue : "";
}

bool HandToPrintQueue(const std::string& pdfPath, std::string* error) {
    const std::string queue = ConfiguredPrintQueue();
    if (queue.empty())
        return true;
    const std::string file = win32::NativePath(pdfPath.c_str());
    // The -- ends option parsing, so a path that starts with a dash still reaches lp as a file.
    std::vector<std::string> args = {"lp", "-d", queue, "--", file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
    if (started != 0) {
        if (error != nullptr)
            *error = std::string("cannot start lp: ") + std::strerror(started);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && error != nullptr)
        *error = "lp refused the job for " + queue;
    return ok;
}

} // namespace gui
