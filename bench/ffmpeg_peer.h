// The FFmpeg peer of the player benchmarks: one ffmpeg process decodes every file (one
// single-threaded decoder per H.264 stream, output discarded), so that its start-up counts once as it
// would for one program; its CPU seconds are the peer figure. Paced, ffmpeg reads its inputs at their
// frame rate (-re), decoding each picture as it becomes due as a player does: the same decoding under
// the same wake-ups, a reference for what real-time pacing itself costs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

inline pid_t StartPeer(const std::vector<std::string>& files, bool paced = false) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    for (const auto& f : files) {
        if (paced)
            args.push_back("-re");
        args.insert(args.end(), {"-threads", "1", "-f", "h264", "-i", f});
    }
    for (size_t i = 0; i < files.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-f", "null", "-"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    return pid;
}

// Its CPU seconds (user and system), once it has ended.
inline double WaitPeer(pid_t pid) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "ffmpeg peer failed (%d)\n", status);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
