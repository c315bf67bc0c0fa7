// Runs a test peer (a Python script) as a child process: the first line it prints is its port.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts a child process with its standard output on a pipe and blocks in the constructor until
// the child has printed a first line or closed the pipe. That line, without its line end, is what
// FirstLine and Port work from, and the destructor terminates and reaps the child. RunPython is
// independent of the class: it runs Python to its end through the shell and collects the output.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails; _exit leaves without flushing stdio buffers copied
            // from the parent.
            _exit(127);
        }
        // While the parent held this write end open, fgets would never see end of file from a
        // child that dies silent.
        close(out[1]);
        stream_ = fdopen(out[0], "r");
        char line[256] = {};
        if (stream_ && fgets(line, sizeof line, stream_))
            firstLine_ = line;
        while (!firstLine_.empty() && (firstLine_.back() == '\n' || firstLine_.back() == '\r'))
            firstLine_.pop_back();
    }
    ~PeerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (stream_)
            fclose(stream_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    const std::string& FirstLine() const { return firstLine_; }
    unsigned Port() const { return firstLine_.empty() ? 0 : unsigned(std::stoul(firstLine_)); }

private:
    pid_t pid_ = -1;
    FILE* stream_ = nullptr;
    std::string firstLine_;
};

inline int RunPython(const std::vector<std::string>& args, std::string* output) {
    std::string command = "/usr/bin/python3";
    for (const auto& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        *output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
