// The generated program stream read by FFmpeg's own demuxer and decoders.
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace streamgen;

namespace {

// Returns what the command writes to standard output; standard error is included only if the
// command redirects it. rc receives the wait status from pclose, which is 0 for a clean exit, or
// -1 when the pipe could not be opened.
std::string RunCommand(const std::string& cmd, int* rc) {
    std::string out;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *rc = ::pclose(p);
    return out;
}

} // namespace

TEST(OutsideCheck, FfprobeAndFfmpegReadTheProgramStream) {
    if (std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    // The process id in the name keeps test runs at the same time from sharing files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("streamgen_outside_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int bFrames : {0, 2}) {
        SCOPED_TRACE(bFrames);
        GenOptions o;
        o.clip.frames = 50;
        o.clip.gop = 12;
        o.clip.bFrames = bFrames;
        o.stream.maxPesPayload = 1500; // frames split over several PES
        // FFmpeg's demuxer scans pack stuffing for start codes, so a frame number whose bytes read
        // 00 00 01 (frame 1, for one) hides the next PES from it; numbers from 1000 on have none.
        o.stream.firstFrameNumber = 1000;
        std::vector<BYTE> data;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &data, &m, &error)) << error;
        const std::string path = (dir / ("ps" + std::to_string(bFrames) + ".vy")).string();
        ASSERT_TRUE(WriteFileBytes(path, data));

        std::vector<long long> expected;
        // MPEG time stamps count at 90 kHz, so one millisecond is 90 ticks: 40 ms becomes 3600.
        for (const auto& e : m.entries)
            if (streamformat::IsVideoKind(e.kind))
                expected.push_back((long long)e.timestampMs * 90);
        // With B frames the manifest follows decode order while ffprobe lists frames in
        // presentation order, so the expected stamps are sorted before comparing.
        std::sort(expected.begin(), expected.end());

        int rc = 0;
        // The csv=p=0 form leaves out the section name, so a line starts directly with the number
        // that atoll reads.
        const std::string frames =
            RunCommand("ffprobe -v error -skip_initial_bytes 40 -f mpeg -select_streams v "
                       "-show_entries frame=pts -of csv=p=0 '" +
                           path + "'",
                       &rc);
        ASSERT_EQ(rc, 0);
        std::vector<long long> seen;
        // Splits the output at newlines. A last line without a newline still counts, and empty
        // lines are skipped.
        for (size_t at = 0; at < frames.size();) {
            const size_t end = frames.find('\n', at);
            const std::string line =
                frames.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty())
                seen.push_back(std::atoll(line.c_str()));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        EXPECT_EQ(seen, expected); // same count, presentation order

        // Writing to the null format makes ffmpeg decode everything and discard the result. Its
        // messages are redirected into the returned text, so an empty string means that no error
        // was reported.
        const std::string errors = RunCommand(
            "ffmpeg -v error -skip_initial_bytes 40 -f mpeg -i '" + path + "' -f null - 2>&1", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(errors, "");
    }
    std::filesystem::remove_all(dir);
}
