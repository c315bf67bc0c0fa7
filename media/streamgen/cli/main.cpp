// streamgen: writes a generated recorded stream and its manifest.
//   streamgen --out FILE [--manifest FILE.csv] [--framing 1|2] [--codec h264|mpeg4] [--bframes N]
//             [--audio] [--analysis] [--size WxH] [--rescode 0x1001 --standard pal|ntsc] [--override]
//             [--magic imvy|4vyh|4msh] [--frames N] [--fps N] [--gop N] [--loops N] [--bitrate N]
//             [--no-stuffing] [--pes-max N] [--garbage AFTER:BYTES]... [--truncate N]
#include "media/streamgen/writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Options only fill in o, and GenerateStream judges their combination afterwards, so their order
// does not matter. A repeated option replaces the earlier value, except --garbage, which adds up.
// The exit status is 2 for a bad command line and 1 when generating or writing fails.
int main(int argc, char** argv) {
    streamgen::GenOptions o;
    std::string out, manifestPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each call consumes an argument by advancing the loop's own i, so the next round starts
        // behind the value and a branch must call it exactly once. Whatever comes next is taken,
        // even another option: --out --audio names a file "--audio".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "streamgen: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out")
            out = value();
        else if (a == "--manifest")
            manifestPath = value();
        else if (a == "--framing")
            o.stream.framing = std::atoi(value().c_str());
        else if (a == "--codec")
            o.clip.codec = value() == "mpeg4" ? streamgen::VideoCodec::MPEG4 : streamgen::VideoCodec::H264;
        else if (a == "--bframes")
            o.clip.bFrames = std::atoi(value().c_str());
        else if (a == "--audio")
            o.clip.audio = true;
        else if (a == "--analysis")
            o.stream.analysis = true;
        else if (a == "--size")
            std::sscanf(value().c_str(), "%dx%d", &o.clip.width, &o.clip.height);
        else if (a == "--rescode")
            o.stream.resolutionCode = DWORD(std::strtoul(value().c_str(), nullptr, 0));
        else if (a == "--standard")
            o.stream.videoStandard =
                value() == "ntsc" ? streamformat::kStandardNtsc : streamformat::kStandardPal;
        else if (a == "--override")
            o.stream.versionOverride = true;
        else if (a == "--magic") {
            // Stored because it is compared twice; a second value() would swallow the following
            // argument. Words other than 4vyh and 4msh select the current magic, imvy among them.
            const std::string m = value();
            o.stream.magic = m == "4vyh"   ? streamformat::HeaderMagic::Legacy4VYH
                             : m == "4msh" ? streamformat::HeaderMagic::Legacy4MSH
                                           : streamformat::HeaderMagic::Current;
        } else if (a == "--frames")
            o.clip.frames = std::atoi(value().c_str());
        else if (a == "--fps")
            o.clip.fps = std::atoi(value().c_str());
        else if (a == "--gop")
            o.clip.gop = std::atoi(value().c_str());
        else if (a == "--loops")
            o.loops = std::atoi(value().c_str());
        else if (a == "--bitrate")
            o.clip.bitRate = std::atoi(value().c_str());
        else if (a == "--no-stuffing")
            o.stream.packStuffing = false;
        else if (a == "--pes-max")
            o.stream.maxPesPayload = size_t(std::atol(value().c_str()));
        else if (a == "--garbage") {
            // For example, 3:500 asks for 500 bytes after three groups. Both numbers start at 0,
            // so a part that does not parse stays 0.
            size_t after = 0, bytes = 0;
            std::sscanf(value().c_str(), "%zu:%zu", &after, &bytes);
            o.garbage.push_back({after, bytes});
        } else if (a == "--truncate")
            o.truncate = size_t(std::atol(value().c_str()));
        else {
            std::fprintf(stderr, "streamgen: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "streamgen: --out FILE is required\n");
        return 2;
    }
    std::vector<BYTE> data;
    streamgen::Manifest manifest;
    std::string error;
    // The whole stream is built in memory before a file is touched, so refused options leave no
    // output behind.
    if (!streamgen::GenerateStream(o, &data, &manifest, &error)) {
        std::fprintf(stderr, "streamgen: %s\n", error.c_str());
        return 1;
    }
    // The stream is written before the manifest: when the manifest fails, the status is 1 but the
    // stream file already exists.
    if (!streamgen::WriteFileBytes(out, data)) {
        std::fprintf(stderr, "streamgen: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!manifestPath.empty()) {
        const std::string csv = streamgen::ManifestCsv(manifest);
        if (!streamgen::WriteFileBytes(manifestPath, std::vector<BYTE>(csv.begin(), csv.end())))
            return 1;
    }
    // The packet count covers all manifest entries, including those marked as not delivered.
    std::printf("%s: %zu bytes, %zu packets\n", out.c_str(), data.size(), manifest.entries.size());
    return 0;
}
