// Helper processes for the tests: this test program started again in a role (see child.cpp), with
// pipes to its standard input and output. The child is killed when the object goes away.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace w32test {

class Child {
public:
    // role and its arguments, e.g. {"mutex", "tavo3000"}.
    explicit Child(const std::vector<std::string>& roleArgs);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Next byte the child writes, or 0 when it ends or says nothing within the bound.
    char Read(int timeoutMs = 20000);
    void Send(char command);
    // Exit status (as from waitpid's WEXITSTATUS), or -1.
    int Wait();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// The arguments that make this program run a role instead of its tests.
std::vector<std::string> ChildCommand(const std::vector<std::string>& roleArgs);
std::string SelfPath();

// A temporary program folder (TAVO_HOME) for one test; the previous value comes back afterwards.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace w32test
