#include "child.h"

#include "platform/win32/process_env.h"
#include "platform/win32/win32.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace w32test {
namespace {

constexpr const char* kRoleFlag = "--w32-child=";

std::vector<std::string> OwnArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        args.push_back(arg);
    }
    return args;
}

char WaitCode(DWORD result) {
    switch (result) {
    case WAIT_OBJECT_0:
        return '0';
    case WAIT_ABANDONED_0:
        return 'A';
    case WAIT_TIMEOUT:
        return 'T';
    default:
        return '?';
    }
}

void Say(char c) {
    if (::write(1, &c, 1) != 1) {
        ::_exit(90);
    }
}

// mutex NAME: creates the mutex initially owned and says 'C' (created) or 'E' (existed), then obeys
// commands from standard input: 'r' release, 'p' look without waiting, 'w' wait (bounded),
// 'x' exit at once without releasing; at the end of the input it closes the mutex and exits.
[[noreturn]] void MutexRole(const std::string& name) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) {
        ::_exit(91);
    }
    Say(GetLastError() == ERROR_ALREADY_EXISTS ? 'E' : 'C');
    char command;
    while (::read(0, &command, 1) == 1) {
        switch (command) {
        case 'r':
            Say(ReleaseMutex(mutex) ? 'R' : 'N');
            break;
        case 'p':
            Say(WaitCode(WaitForSingleObject(mutex, 0)));
            break;
        case 'w':
            Say(WaitCode(WaitForSingleObject(mutex, 20000)));
            break;
        case 'x':
            ::_exit(0);
        default:
            break;
        }
    }
    CloseHandle(mutex);
    ::_exit(0);
}

// args OUTFILE ...: writes the working folder and then every argument after OUTFILE, one a line.
[[noreturn]] void ArgsRole(const std::vector<std::string>& args) {
    std::ofstream out(args.at(2));
    out << std::filesystem::current_path().string() << '\n';
    for (size_t i = 3; i < args.size(); ++i) {
        out << args[i] << '\n';
    }
    out.close();
    ::_exit(0);
}

// cmdline OUTFILE ...: writes the program's command line as GetCommandLine gives it.
[[noreturn]] void CommandLineRole(const std::vector<std::string>& args) {
    std::ofstream out(args.at(2), std::ios::binary);
    out << GetCommandLine();
    out.close();
    ::_exit(0);
}

// Runs before the test program's main when it was started in a role.
const bool g_roleRun = [] {
    const auto args = OwnArguments();
    if (args.size() < 2 || args[1].rfind(kRoleFlag, 0) != 0) {
        return false;
    }
    const std::string role = args[1].substr(std::strlen(kRoleFlag));
    if (role == "mutex" && args.size() > 2) {
        MutexRole(args[2]);
    } else if (role == "args" && args.size() > 2) {
        ArgsRole(args);
    } else if (role == "cmdline" && args.size() > 2) {
        CommandLineRole(args);
    } else if (role == "exit" && args.size() > 2) {
        ::_exit(std::atoi(args[2].c_str()));
    } else if (role == "sleep") {
        ::sleep(60); // until killed; bounded in case nobody does
        ::_exit(0);
    }
    ::_exit(99);
}();

} // namespace

std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::vector<std::string> ChildCommand(const std::vector<std::string>& roleArgs) {
    std::vector<std::string> command{SelfPath(), kRoleFlag + roleArgs.at(0)};
    command.insert(command.end(), roleArgs.begin() + 1, roleArgs.end());
    return command;
}

Child::Child(const std::vector<std::string>& roleArgs) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const auto command = ChildCommand(roleArgs);
    std::vector<char*> argv;
    for (const auto& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
}

Child::~Child() {
    if (toChild_ >= 0) {
        ::close(toChild_); // the end of its input tells the child to finish
    }
    if (fromChild_ >= 0) {
        ::close(fromChild_);
    }
    if (pid_ > 0) {
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = ::waitpid(pid_, nullptr, WNOHANG) != 0;
            if (!ended) {
                ::usleep(10000);
            }
        }
        if (!ended) { // still ours: not yet collected, so the id cannot have been reused
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

char Child::Read(int timeoutMs) {
    pollfd p{fromChild_, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, timeoutMs) == 1 && ::read(fromChild_, &c, 1) == 1) {
        return c;
    }
    return 0;
}

void Child::Send(char command) {
    if (::write(toChild_, &command, 1) != 1) {
        std::perror("child: send");
    }
}

int Child::Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedHome::ScopedHome() {
    char pattern[] = "/tmp/w32test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
    if (const char* old = std::getenv("TAVO_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("TAVO_HOME", path_.c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (hadPrevious_) {
        ::setenv("TAVO_HOME", previous_.c_str(), 1);
    } else {
        ::unsetenv("TAVO_HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace w32test
