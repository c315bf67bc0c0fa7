// Test support: runs a shell command (the test peers fsck.fat, mtools, mount) and gives its exit
// status and its output, standard error included.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace fat32::testing {

struct Output {
    int status = -1;
    std::string text;
};

inline Output Shell(const std::string& command) {
    Output out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.text.append(chunk, n);
    }
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace fat32::testing
