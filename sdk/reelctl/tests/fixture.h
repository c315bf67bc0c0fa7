// Recorded streams for the player's tests: a short generated clip as a stream (header + data) and
// as a file.
#pragma once

#include "media/streamformat/stream_header.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

struct RecordedClip {
    std::vector<BYTE> header; // 40 bytes
    std::vector<BYTE> data;   // what follows the header
    std::string path;         // header and data as a file

    // `loops` passes of a clip of `frames` pictures (key frame every `gop`), in the private stream.
    static RecordedClip Make(int width, int height, int frames, int gop, int loops, bool audio,
                             const std::string& name) {
        RecordedClip c;
        streamgen::ClipOptions o;
        o.width = width;
        o.height = height;
        o.frames = frames;
        o.gop = gop;
        o.audio = audio;
        streamgen::EncodedClip clip;
        std::string error;
        EXPECT_TRUE(streamgen::EncodeClip(o, &clip, &error)) << error;
        streamgen::StreamOptions so;
        so.framing = 1;
        streamgen::StreamWriter writer(clip, so);
        writer.AppendHeader(c.header);
        for (int i = 0; i < loops; ++i)
            writer.AppendLoop(c.data);
        c.path = "/tmp/reelctl-" + std::to_string(getpid()) + "-" + name + ".mp4";
        if (FILE* f = std::fopen(c.path.c_str(), "wb")) {
            std::fwrite(c.header.data(), 1, c.header.size(), f);
            std::fwrite(c.data.data(), 1, c.data.size(), f);
            std::fclose(f);
        }
        return c;
    }
    ~RecordedClip() {
        if (!path.empty())
            std::remove(path.c_str());
    }
    RecordedClip() = default;
    RecordedClip(RecordedClip&& o) noexcept
        : header(std::move(o.header)), data(std::move(o.data)), path(o.path) {
        o.path.clear();
    }
};

// A clip shared by the tests of one program: 176x144, 50 pictures, key frame every 25.
inline const RecordedClip& SmallClip() {
    static const RecordedClip clip = RecordedClip::Make(176, 144, 50, 25, 1, true, "small");
    return clip;
}
