// Analyses and indexes a large generated program-stream file with Parsimo, walks all its packets,
// and compares the rate with `ffprobe -show_packets` on the same file.
//   parsimo_index [megabytes=1024] [folder=/tmp]
// The generated file is removed at the end, also when the run fails.
#include "media/parsimo/Parsimo.h"
#include "media/streamgen/writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The generated file goes away however the run ends.
struct RemovedAtExit {
    std::string path;
    ~RemovedAtExit() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

} // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/parsimo_index_" + std::to_string(::getpid()) + ".vy";
    const uint64_t target = megabytes << 20;

    // A 10-second 704x576 clip at a high rate, written again and again with running numbers and stamps.
    streamgen::ClipOptions clip;
    clip.width = 704;
    clip.height = 576;
    clip.frames = 250;
    clip.gop = 25;
    clip.bFrames = 2;
    clip.bitRate = 4000000;
    clip.audio = true;
    streamgen::EncodedClip encoded;
    std::string error;
    if (!streamgen::EncodeClip(clip, &encoded, &error)) {
        std::fprintf(stderr, "encode: %s\n", error.c_str());
        return 1;
    }
    streamgen::StreamOptions options;
    options.firstFrameNumber = 1000; // keeps frame numbers clear of start-code patterns for ffprobe
    streamgen::StreamWriter writer(encoded, options);
    const RemovedAtExit removed{path};
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }
    std::vector<BYTE> chunk;
    writer.AppendHeader(chunk);
    uint64_t written = 0;
    bool ok = true;
    for (;;) {
        ok = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
        written += chunk.size();
        chunk.clear();
        if (!ok || written >= target)
            break;
        writer.AppendLoop(chunk);
    }
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double mb = double(written) / (1 << 20);
    std::printf("file: %.0f MB (%s)\n", mb, path.c_str());

    // Analysis and index.
    auto start = std::chrono::steady_clock::now();
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo info{};
    if (const LONG rc = PARSIMO_AnalyzeFile(h, path.c_str(), &info); rc != PARSIVA_OK) {
        std::fprintf(stderr, "analysis failed: 0x%08X\n", unsigned(rc));
        PARSIMO_DestroyHandle(h);
        return 1;
    }
    const double analyse = Seconds(start);
    start = std::chrono::steady_clock::now();
    DWORD keys = 0;
    PARSIMO_GetFileIndex(h, nullptr, &keys);
    const double index = Seconds(start);
    start = std::chrono::steady_clock::now();
    StreamPacket packet{};
    uint64_t packets = 0;
    while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK)
        ++packets;
    const double walk = Seconds(start);
    PARSIMO_DestroyHandle(h);
    std::printf("analyse: %.3f s; index: %.3f s, %u key frames, %.0f MB/s; packet walk: %.3f s, %llu "
                "packets, %.0f MB/s\n",
                analyse, index, keys, mb / index, walk, (unsigned long long)packets, mb / walk);

    // The outside reference.
    start = std::chrono::steady_clock::now();
    const std::string cmd =
        "ffprobe -v error -skip_initial_bytes 40 -f mpeg -show_packets '" + path + "' > /dev/null";
    const int rc = std::system(cmd.c_str());
    const double probe = Seconds(start);
    if (rc == 0) {
        std::printf("ffprobe -show_packets: %.3f s, %.0f MB/s\n", probe, mb / probe);
        std::printf("ratio index/ffprobe: %.1fx; packet walk/ffprobe: %.1fx\n", probe / index, probe / walk);
    }
    return 0;
}
