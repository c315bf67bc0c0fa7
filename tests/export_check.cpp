// export-check FILE SECONDS: checks an exported recording: it starts with its 40-byte stream header,
// which it holds once, the analyser reads it from end to end, its first picture is a key frame, its
// span of frame times is SECONDS within 2 s, and FFmpeg decodes its video without an error.
#include "media/parsimo/Parsimo.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A packet of the private system stream carries its container headers: the group's first block
// starts at the 48-byte group header, the others at their 20-byte block header, whose last field is
// the payload's length. Only the payload is H.264; a header can hold a start code by chance.
size_t PayloadOffset(const BYTE* data, size_t length) {
    auto blockLength = [&](size_t blockHeader) {
        uint32_t v = 0;
        std::memcpy(&v, data + blockHeader + 16, sizeof v);
        return size_t(v);
    };
    if (length >= 68 && blockLength(48) == length - 68)
        return 68;
    if (length >= 20 && blockLength(0) == length - 20)
        return 20;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: export-check FILE SECONDS\n");
        return 2;
    }
    const std::string path = argv[1];
    const double seconds = std::atof(argv[2]);
    int result = 0;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes;
        char chunk[65536];
        for (size_t n; f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.append(chunk, n);
        if (f)
            std::fclose(f);
        const std::string header = bytes.substr(0, 40);
        size_t copies = 0;
        for (size_t at = 0; header.size() == 40 && (at = bytes.find(header, at)) != std::string::npos; ++at)
            ++copies;
        if (copies != 1) {
            std::fprintf(stderr, "export-check: the 40-byte header is there %zu times\n", copies);
            result = 1;
        }
    }
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo info{};
    if (PARSIMO_AnalyzeFile(h, path.c_str(), &info) != PARSIVA_OK) {
        std::fprintf(stderr, "export-check: %s is not a recorded stream\n", path.c_str());
        return 1;
    }
    const std::string video = path + ".h264";
    FILE* out = std::fopen(video.c_str(), "wb");
    if (!out)
        return 1;
    StreamPacket packet{};
    long keys = 0, frames = 0;
    bool first = true;
    unsigned long long firstStamp = 0, lastStamp = 0;
    while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK) {
        if (packet.type != PACKET_TYPE_I_FRAME && packet.type != PACKET_TYPE_P_FRAME &&
            packet.type != PACKET_TYPE_B_FRAME)
            continue;
        const unsigned long long stamp =
            (static_cast<unsigned long long>(packet.timeStampHigh) << 32) | packet.timeStampLow;
        if (first)
            firstStamp = stamp;
        first = false;
        lastStamp = stamp;
        if (frames == 0 && packet.type != PACKET_TYPE_I_FRAME) {
            std::fprintf(stderr, "export-check: the first picture is not a key frame\n");
            result = 1;
        }
        keys += packet.type == PACKET_TYPE_I_FRAME;
        ++frames;
        const size_t skip = PayloadOffset(packet.data, packet.length);
        if (skip == 0) {
            std::fprintf(stderr, "export-check: frame %ld has no block header\n", frames);
            result = 1;
        }
        std::fwrite(packet.data + skip, 1, packet.length - skip, out);
    }
    std::fclose(out);
    PARSIMO_DestroyHandle(h);
    const double span = static_cast<double>(lastStamp - firstStamp) / 1000.0;
    std::printf("export-check: %ld frames, %ld key frames, %.2f s\n", frames, keys, span);
    if (keys == 0 || frames < 2) {
        std::fprintf(stderr, "export-check: no video\n");
        result = 1;
    }
    if (span < seconds - 2 || span > seconds + 2) {
        std::fprintf(stderr, "export-check: %.2f s instead of %.2f s\n", span, seconds);
        result = 1;
    }
    const std::string errors = path + ".ffmpeg.txt";
    const std::string command =
        "ffmpeg -nostdin -v error -f h264 -i '" + video + "' -f null - 2>'" + errors + "'";
    const int decoded = std::system(command.c_str());
    FILE* e = std::fopen(errors.c_str(), "rb");
    char text[512] = {};
    const size_t n = e ? std::fread(text, 1, sizeof text - 1, e) : 0;
    if (e)
        std::fclose(e);
    if (decoded != 0 || n > 0) {
        std::fprintf(stderr, "export-check: FFmpeg does not decode the video: %s\n", text);
        result = 1;
    }
    unlink(video.c_str());
    unlink(errors.c_str());
    return result;
}
