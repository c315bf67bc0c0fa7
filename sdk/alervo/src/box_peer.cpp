/*
 * Plays the box through a socat child process that links two pseudo-terminals into a temporary
 * folder. The constructor must run before the library opens its port, because it sets the
 * environment variable naming the host end. Outgoing text goes through SendRaw; incoming bytes
 * gather in pending_, ReadLine cuts them into lines, and WaitRelay stores and compares these.
 */
#include "sdk/alervo/box_peer.h"

#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace alervo {

BoxPeer::BoxPeer(int comPort) {
    char folder[] = "/tmp/alervo_peer_XXXXXX";
    // An early return leaves fd_ at -1, which ok() reports, and the destructor undoes only the
    // steps that were reached.
    if (mkdtemp(folder) == nullptr)
        return;
    folder_ = folder;
    const std::string box = "pty,raw,echo=0,link=" + folder_ + "/box";
    const std::string host = "pty,raw,echo=0,link=" + folder_ + "/host";
    const char* argv[] = {"socat", box.c_str(), host.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return;
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st {};
    // socat creates the links some time after the spawn, so both are awaited, for up to 10
    // seconds.
    while ((stat((folder_ + "/box").c_str(), &st) != 0 || stat((folder_ + "/host").c_str(), &st) != 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd_ = open((folder_ + "/box").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    setenv(("TAVO_COM" + std::to_string(comPort)).c_str(), (folder_ + "/host").c_str(), 1);
}

BoxPeer::~BoxPeer() {
    if (fd_ >= 0)
        close(fd_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        unlink((folder_ + "/box").c_str());
        unlink((folder_ + "/host").c_str());
        rmdir(folder_.c_str());
    }
}

void BoxPeer::RaiseInput(int address, int input, int level) {
    SendRaw("IN " + std::to_string(address) + " " + std::to_string(input) + " " + std::to_string(level) +
            "\r\n");
}

void BoxPeer::SendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += size_t(n);
        } else {
            // The descriptor is non-blocking, so write fails when there is no room. After 5
            // seconds without room the remaining bytes are dropped.
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0)
                return;
        }
    }
}

// Looks in pending_ before the clock, so a complete buffered line is returned even past the
// deadline; a partial one stays for the next call.
bool BoxPeer::ReadLine(std::string& line, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || fd_ < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0)
            pending_.append(buffer, size_t(n));
    }
}

bool BoxPeer::WaitRelay(int address, int output, int level, std::chrono::milliseconds bound) {
    const std::string wanted =
        "OUT " + std::to_string(address) + " " + std::to_string(output) + " " + std::to_string(level);
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // checked_ moves past each compared line, matching or not, so waits must follow the order
        // of the commands. After a match at index 0 the next wait starts at index 1.
        while (checked_ < lines_.size())
            if (lines_[checked_++] == wanted)
                return true;
        std::string line;
        if (!ReadLine(line, until))
            return false;
        lines_.push_back(line);
    }
}

} // namespace alervo
