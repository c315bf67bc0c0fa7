/*
 * Runs one child process per configuration window and learns from the lines it prints whether its
 * window opened. Open spawns the child with a pipe at each end, then reads its output up to a
 * deadline. A child that shows its window or a refusal is kept in m_windows with its pid and
 * output pipe; on a timeout or an early end it is ended and reaped before Open returns. Turn later
 * drains the kept pipes and drops the children that have exited, and the destructor ends the rest.
 * m_windows has no lock, so calls must not overlap.
 */
#include "farconf_window.h"

#include "sdk/ombra/ombra_sdk.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ctlhost {

namespace {

constexpr char kOpenLine[] = "farconf-host: window open: ";

// Writes all of `text`; false when the reader went away.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A pipe may take only part of the text, so the loop goes on from `done`; here the write
        // has failed for good.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The device SDK's error that a line of the window's program names ("... (error N)"); -1 for none.
int ErrorOf(const std::string& line) {
    // The last "(error " in the line counts, and 7 is its length: "login failed (error 12)" gives
    // 12, while "(error 0)" or a number without its closing bracket gives -1.
    const auto at = line.rfind("(error ");
    if (at == std::string::npos)
        return -1;
    char* end = nullptr;
    const long error = std::strtol(line.c_str() + at + 7, &end, 10);
    return end && *end == ')' && error > 0 ? static_cast<int>(error) : -1;
}

// Blocks until the process has gone, so that no zombie stays behind; a wait broken by a signal is
// taken up again.
void End(pid_t pid) {
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

FarconfWindows::FarconfWindows(std::string program, int configPort, int openSeconds)
    : m_program(std::move(program)), m_configPort(configPort), m_openSeconds(openSeconds) {}

FarconfWindows::~FarconfWindows() {
    for (Window& w : m_windows) {
        End(w.pid);
        ::close(w.output);
    }
}

int FarconfWindows::Open(const ctl::FarconfLogin& login) {
    // Drops windows closed since the last call first, or the check below would still count them as
    // open.
    Turn();
    const std::string station = login.user + "@" + login.address + ":" + std::to_string(login.port);
    // A refused entry does not count, so the user can try again while the old refusal's box is
    // still showing.
    if (std::any_of(m_windows.begin(), m_windows.end(),
                    [&](const Window& w) { return w.station == station && !w.refused; })) {
        std::printf("configuration window of %s is open already\n", station.c_str());
        std::fflush(stdout);
        return OMBRA_NOERROR;
    }
    // The password ends its line on the program's standard input.
    if (login.address.empty() || login.user.empty() || login.password.find('\n') != std::string::npos)
        return OMBRA_PARAMETER_ERROR;

    int input[2], output[2];
    // Close-on-exec keeps these ends out of other programs the host starts; the copies dup2 makes
    // for the child below lose that flag.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return OMBRA_NO_RESOURCE;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return OMBRA_NO_RESOURCE;
    }
    const std::string port = std::to_string(login.port), configPort = std::to_string(m_configPort);
    // The array only borrows its texts, so `port` and `configPort` are named variables that
    // outlive the spawn.
    std::vector<const char*> argv = {m_program.c_str(),  "--server",      login.address.c_str(),
                                     "--port",           port.c_str(),    "--user",
                                     login.user.c_str(), "--config-port", configPort.c_str()};
    if (login.english) {
        argv.push_back("--language");
        argv.push_back("enu");
    }
    argv.push_back(nullptr);
    // The environment without a password of this program's own, and without its program folder: the
    // window's program keeps no files and finds its language library beside itself.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "FARCONF_PASSWORD=", 17) != 0 && std::strncmp(*e, "TAVO_HOME=", 10) != 0)
            env.push_back(*e);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // Nothing else of this program's (device connections, files) stays open in the window's program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, m_program.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), env.data());
    // The child has its own copies now. If the host kept the write end of the output pipe, reading
    // would never reach end of file when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // posix_spawn returns the error number itself, which is why strerror gets `spawned` and not
    // errno.
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        std::fprintf(stderr, "ctrlhost: cannot start %s: %s\n", m_program.c_str(), std::strerror(spawned));
        return OMBRA_NOT_SUPPORTED;
    }
    // If the child has already exited, writing the password would raise SIGPIPE and end the host;
    // ignored, it becomes a failed write.
    const sighandler_t pipe = std::signal(SIGPIPE, SIG_IGN);
    const bool sent = WriteAll(input[1], login.password + "\n");
    std::signal(SIGPIPE, pipe);
    ::close(input[1]);

    // Its lines until the window shows, the program ends or the time is up.
    Window w{pid, output[0], station, {}, false};
    // -1 means no cause is known yet. Even after a failed send the output is still read, as a line
    // there may name a more exact error.
    int error = sent ? -1 : OMBRA_SEND_FAILED;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(m_openSeconds);
    std::string caption;
    bool ended = false, open = false;
    // A refusal ends the wait: its box stays on the display for the user, who need not answer it
    // before the caller hears why.
    while (!open && !ended && !w.refused) {
        // Worked out anew on each pass, so a child that keeps printing cannot stretch the wait
        // beyond m_openSeconds.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            break;
        pollfd p{w.output, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(w.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file: no process holds the write end any more.
        if (n <= 0) {
            ended = true;
            break;
        }
        w.partial.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one: "a\nb" prints a and keeps b in
        // `partial`. Lines after the deciding one stay there too, for Forward to print.
        for (std::size_t eol; !open && !w.refused && (eol = w.partial.find('\n')) != std::string::npos;) {
            const std::string line = w.partial.substr(0, eol);
            w.partial.erase(0, eol + 1);
            std::printf("farconf: %s\n", line.c_str());
            if (line.rfind(kOpenLine, 0) == 0) {
                caption = line.substr(sizeof kOpenLine - 1);
                open = true;
            } else if (ErrorOf(line) > 0) {
                error = ErrorOf(line);
                w.refused = true;
            }
        }
    }
    // The entry is kept although an error is returned, so that Turn can reap the child once its
    // box is closed. The pipe becomes non-blocking because Forward reads until nothing is left and
    // would otherwise stall on a quiet child.
    if (w.refused && !ended) {
        ::fcntl(w.output, F_SETFL, ::fcntl(w.output, F_GETFL) | O_NONBLOCK);
        std::printf("configuration window of %s refused (error %d)\n", station.c_str(), error);
        std::fflush(stdout);
        m_windows.push_back(std::move(w));
        return error;
    }
    if (!open) {
        // A program that ended without a window of its own and without an SDK error could not open
        // the configuration session.
        if (!ended)
            error = OMBRA_TIMEOUT;
        else if (error < 0)
            error = OMBRA_CONNECT_FAILED;
        // Needed after an early end too: the child is not reaped until here, so its pid cannot
        // have passed to another process.
        End(w.pid);
        ::close(w.output);
        std::printf("configuration window of %s not opened (error %d)\n", station.c_str(), error);
        std::fflush(stdout);
        return error;
    }
    ::fcntl(w.output, F_SETFL, ::fcntl(w.output, F_GETFL) | O_NONBLOCK);
    std::printf("configuration window of %s open in process %d: %s\n", station.c_str(),
                static_cast<int>(w.pid), caption.c_str());
    std::fflush(stdout);
    m_windows.push_back(std::move(w));
    return OMBRA_NOERROR;
}

// Needs a non-blocking pipe; the read loop stops at end of file or when no data is waiting. A line
// without its newline waits in `partial` for the next call.
void FarconfWindows::Forward(Window& w) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(w.output, buffer, sizeof buffer)) > 0)
        w.partial.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = w.partial.find('\n')) != std::string::npos;) {
        std::printf("farconf: %s\n", w.partial.substr(0, eol).c_str());
        w.partial.erase(0, eol + 1);
    }
    std::fflush(stdout);
}

void FarconfWindows::Turn() {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        Forward(*it);
        // With WNOHANG this gives 0 while the child runs, and its pid once it has exited, which
        // also reaps it.
        if (::waitpid(it->pid, nullptr, WNOHANG) == it->pid) {
            // Reads again for what the child printed between the first read and its exit, before
            // the pipe is closed.
            Forward(*it);
            ::close(it->output);
            std::printf(it->refused ? "refusal of the configuration window of %s closed\n"
                                    : "configuration window of %s closed\n",
                        it->station.c_str());
            std::fflush(stdout);
            it = m_windows.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ctlhost
