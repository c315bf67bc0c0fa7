// Motion search over a day of one camera's recording, the way the intelligent search drives the
// analyser: every decoded video frame's luma plane goes through MOTION_Analyse, with the search's
// regions set. A generated 704x576 recording (a moving block over a drifting pattern) is decoded
// once with Decodra; its pictures then play round and round for the chosen hours at 25 frames a
// second, through the vector path and through the scalar path, on one core.
// Two picture supplies: the 250 decoded pictures in turn (each one comes from memory, as if the
// decoder's output had left the caches) and two pictures in turn (each one still in the caches, as
// right after the decoder wrote it).
//   motion_search [hours=24] [hours of the other paths=2] [width=704] [height=576]
#include "sdk/decodra/decodra.h"
#include "playback/motion/motion.h"
#include "media/streamgen/writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const char* PathName(MotionPath path) {
    switch (path) {
    case MotionPath::Scalar:
        return "scalar";
    case MotionPath::Sse2:
        return "SSE2";
    case MotionPath::Avx2:
        return "AVX2";
    default:
        return "auto";
    }
}

struct Run {
    double seconds = 0;
    uint64_t frames = 0, hits = 0;
};

// Analyses `frames` pictures taken in turn from the decoded ones.
Run Search(const std::vector<std::vector<uint8_t>>& pictures, int width, int height, uint64_t frames) {
    uint32_t size = 0;
    MOTION_GetMemSize(width, height, &size);
    std::vector<uint8_t> buffer(size);
    MOTION_HANDLE handle = nullptr;
    if (MOTION_Create(&handle, buffer.data(), size, width, height, 1) != MOTION_OK) {
        std::fprintf(stderr, "MOTION_Create failed\n");
        std::exit(1);
    }
    // Two of the search's rectangles, and its default sensitivity.
    MOTION_REGION_LIST regions{};
    regions.count = 2;
    regions.regions[0] = {0.05f, 0.55f, 0.40f, 0.80f};
    regions.regions[1] = {0.60f, 0.95f, 0.10f, 0.50f};
    MOTION_SetRegions(handle, &regions);
    MOTION_SetSensitivity(handle, 4);
    Run run;
    run.frames = frames;
    const auto start = Clock::now();
    for (uint64_t i = 0; i < frames; ++i) {
        int motion = 0;
        if (MOTION_Analyse(handle, pictures[i % pictures.size()].data(), &motion, width, height) ==
                MOTION_OK &&
            motion >= 2)
            ++run.hits;
    }
    run.seconds = Seconds(start);
    return run;
}

void Report(const char* name, const Run& run, double decodeSecondsPerFrame) {
    const double real = double(run.frames) / 25.0;
    const double perFrame = run.seconds / double(run.frames);
    std::printf(
        "%-7s %9.1f h of video in %8.2f s: %6.2f us a frame, %7.0fx real time (with decoding %5.1fx); "
        "frames with motion %.1f%%\n",
        name, real / 3600, run.seconds, perFrame * 1e6, real / run.seconds,
        1.0 / 25.0 / (perFrame + decodeSecondsPerFrame), 100.0 * double(run.hits) / double(run.frames));
}

} // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::atof(argv[1]) : 24;
    const double otherHours = argc > 2 ? std::atof(argv[2]) : 2;
    const int width = argc > 3 ? std::atoi(argv[3]) : 704;
    const int height = argc > 4 ? std::atoi(argv[4]) : 576;

    // Ten seconds of recording: a block moving across a drifting pattern, a key frame a second.
    streamgen::GenOptions gen;
    gen.clip.width = width;
    gen.clip.height = height;
    gen.clip.frames = 250;
    gen.clip.gop = 25;
    gen.clip.bitRate = 2000000;
    std::vector<BYTE> stream;
    streamgen::Manifest manifest;
    std::string error;
    if (!streamgen::GenerateStream(gen, &stream, &manifest, &error)) {
        std::fprintf(stderr, "generate: %s\n", error.c_str());
        return 1;
    }

    // Decoded as the search's player decodes it.
    VY_STD_HANDLE decoder = nullptr;
    if (VY_STD_CreateHandle(stream.data(), 40, 1 << 21, &decoder) != 1) {
        std::fprintf(stderr, "decoder refused the header\n");
        return 1;
    }
    std::vector<std::vector<uint8_t>> pictures;
    auto drain = [&] {
        DecodedFrameInfo frame;
        while (VY_STD_GetOneFrame(decoder, &frame) == 1)
            if (frame.kind == VY_STD_FRAME_VIDEO && frame.width == width && frame.height == height)
                pictures.emplace_back(frame.data, frame.data + size_t(width) * height);
    };
    const auto decodeStart = Clock::now();
    for (size_t at = 40; at < stream.size(); at += 65536) {
        const size_t n = std::min<size_t>(65536, stream.size() - at);
        VY_STD_InputData(decoder, stream.data() + at, DWORD(n));
        drain();
    }
    VY_STD_InputData(decoder, nullptr, 0);
    drain();
    const double decodeSeconds = Seconds(decodeStart);
    VY_STD_DestroyHandle(decoder);
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures decoded\n");
        return 1;
    }
    const double decodePerFrame = decodeSeconds / double(pictures.size());
    std::printf("recording %dx%d, %zu pictures decoded by Decodra at %.2f ms a picture (%.1fx real time)\n",
                width, height, pictures.size(), decodePerFrame * 1e3, 1.0 / 25.0 / decodePerFrame);

    const std::vector<std::vector<uint8_t>> warm(pictures.begin(),
                                                 pictures.begin() + std::min<size_t>(2, pictures.size()));
    const uint64_t frames = uint64_t(hours * 3600 * 25), otherFrames = uint64_t(otherHours * 3600 * 25);
    const MotionPath vector = MOTION_SelectPath(MotionPath::Auto);
    std::printf("pictures from memory:\n");
    const Run fast = Search(pictures, width, height, frames);
    Report(PathName(vector), fast, decodePerFrame);
    if (vector == MotionPath::Avx2) {
        MOTION_SelectPath(MotionPath::Sse2);
        Report("SSE2", Search(pictures, width, height, otherFrames), decodePerFrame);
    }
    MOTION_SelectPath(MotionPath::Scalar);
    const Run slow = Search(pictures, width, height, otherFrames);
    Report("scalar", slow, decodePerFrame);
    std::printf("pictures in the caches:\n");
    MOTION_SelectPath(MotionPath::Auto);
    const Run fastWarm = Search(warm, width, height, frames);
    Report(PathName(vector), fastWarm, decodePerFrame);
    MOTION_SelectPath(MotionPath::Scalar);
    const Run slowWarm = Search(warm, width, height, otherFrames);
    Report("scalar", slowWarm, decodePerFrame);
    MOTION_SelectPath(MotionPath::Auto);
    auto perFrame = [](const Run& r) { return r.seconds / double(r.frames); };
    std::printf("%s/scalar speed ratio: %.1fx from memory, %.1fx in the caches; 500x real time on one core "
                "(pictures from memory): %s\n",
                PathName(vector), perFrame(slow) / perFrame(fast), perFrame(slowWarm) / perFrame(fastWarm),
                double(fast.frames) / 25.0 / fast.seconds >= 500 ? "met" : "NOT met");
    return 0;
}
