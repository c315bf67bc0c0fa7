// Recorded streams for the player's tests: a short generated clip as a stream (header + data) and
// as a file.
#pragma once

#include "media/streamformat/stream_header.h"
#include "media/streamgen/encoder.h"
#include "media/streamgen/writer.h"

#include <string>
#include <vector>

struct RecordedClip {
    std::vector<BYTE> header; // 40 bytes
    std::vector<BYTE> data;   // what follows the header
    std::string path;         // header and data as a file

    // `loops` passes of a clip of `frames` pictures (key frame every `gop`), in the private stream.
    static RecordedClip Make(int width, int height, int frames, int gop, int loops, bool audio,
                             const std::string& name);
    ~RecordedClip();
    RecordedClip() = default;
    RecordedClip(RecordedClip&& o) noexcept;
};

// A clip shared by the tests of one program: 176x144, 50 pictures, key frame every 25.
const RecordedClip& SmallClip();
