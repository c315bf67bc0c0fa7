// The benchmarks' 704x576 H.264 test clip; a benchmark that cannot encode it ends.
#pragma once

#include "media/streamgen/encoder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

inline streamgen::EncodedClip EncodeBenchClip(const char* bench, int frames, int gop, int bitRate) {
    streamgen::ClipOptions o;
    o.width = 704;
    o.height = 576;
    o.frames = frames;
    o.gop = gop;
    o.bitRate = bitRate;
    streamgen::EncodedClip clip;
    std::string error;
    if (!streamgen::EncodeClip(o, &clip, &error)) {
        std::fprintf(stderr, "%s: %s\n", bench, error.c_str());
        std::exit(1);
    }
    return clip;
}
