/*
 * Encodes a synthetic clip, keeps its header and data in memory and writes the same bytes to a
 * file that lives as long as the object.
 */
#include "tests/support/recorded_clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

RecordedClip RecordedClip::Make(int width, int height, int frames, int gop, int loops, bool audio,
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
    // The process id keeps parallel programs apart, but within one program the name must differ
    // between live clips, or they would share a file that the first destructor removes.
    c.path = "/tmp/reelctl-" + std::to_string(getpid()) + "-" + name + ".mp4";
    if (FILE* f = std::fopen(c.path.c_str(), "wb")) {
        std::fwrite(c.header.data(), 1, c.header.size(), f);
        std::fwrite(c.data.data(), 1, c.data.size(), f);
        std::fclose(f);
    }
    return c;
}

RecordedClip::~RecordedClip() {
    if (!path.empty())
        std::remove(path.c_str());
}

RecordedClip::RecordedClip(RecordedClip&& o) noexcept
    : header(std::move(o.header)), data(std::move(o.data)), path(o.path) {
    // The moved-from object must forget the path, or its destructor would delete the file the new
    // owner still uses.
    o.path.clear();
}

const RecordedClip& SmallClip() {
    // Encoded once on first use and shared until the program exits.
    static const RecordedClip clip = RecordedClip::Make(176, 144, 50, 25, 1, true, "small");
    return clip;
}
