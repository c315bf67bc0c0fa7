// Damaged streams: the walkers never read outside their data and every packet lies inside the stream.
#include "media/streamformat/demux.h"
#include "media/streamgen/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace streamgen;

// Both framings get 60 rounds of random damage, each on a fresh copy of one generated stream. The
// fixed seed repeats the same damage, capacities and piece sizes on every run, so a failure can be
// reproduced.
TEST(Corruption, WalkersStayInsideDamagedStreams) {
    std::mt19937 rng(20240517);
    for (int framing : {1, 2}) {
        SCOPED_TRACE(framing);
        GenOptions o;
        o.clip.frames = 20;
        o.clip.gop = 5;
        o.clip.bFrames = 1;
        o.clip.audio = true;
        o.stream.framing = framing;
        o.stream.analysis = true;
        std::vector<BYTE> clean;
        Manifest m;
        std::string error;
        ASSERT_TRUE(GenerateStream(o, &clean, &m, &error)) << error;
        for (int round = 0; round < 60; ++round) {
            std::vector<BYTE> data = clean;
            const int flips = 1 + int(rng() % 40);
            // Offsets start at 40, so the first 40 bytes stay as generated. The same position may
            // be drawn twice.
            for (int i = 0; i < flips; ++i)
                data[40 + rng() % (data.size() - 40)] = BYTE(rng());
            streamformat::DemuxOptions options;
            options.capacity = 4096 + rng() % 60000;
            auto demux = streamformat::StreamDemuxer::Create(framing, data.data(), options);
            streamformat::StreamFrame f;
            size_t at = 0;
            while (at < data.size()) {
                // A piece is at most 4000 bytes, below the smallest capacity of 4096, so one piece
                // alone never exceeds the buffer. After a refusal the position stays put and a new
                // size is drawn.
                const size_t piece = std::min<size_t>(1 + rng() % 4000, data.size() - at);
                if (!demux->Input(data.data() + at, piece)) {
                    demux->Reset(at); // a frame larger than the buffer: start again here
                    continue;
                }
                at += piece;
                while (demux->Next(&f)) {
                    // The range is asserted first, because memcmp would otherwise read past the
                    // data when a damaged length got through.
                    ASSERT_LE(f.offset + f.size, data.size());
                    ASSERT_EQ(std::memcmp(f.data, data.data() + f.offset, f.size), 0);
                }
            }
            if (demux->Flush(&f)) {
                ASSERT_LE(f.offset + f.size, data.size());
            }
        }
    }
}
