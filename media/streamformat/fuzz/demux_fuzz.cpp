// libFuzzer target: the recorded-stream walker over a stream file's bytes, the 40-byte header first.
// Built twice, once for each framing (FUZZ_SYSTEM 1: private stream, 2: program stream). The stream is
// fed into a small buffer in pieces of 8..2048 bytes (the header's last byte says which), so
// that the walker's refills, compaction and resynchronisation run too.
#include "media/streamformat/demux.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace streamformat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kStreamHeaderSize)
        return 0;
    const BYTE* header = data;
    const BYTE* stream = data + kStreamHeaderSize;
    const size_t left = size - kStreamHeaderSize;
    const size_t piece = 2048 - size_t(header[kStreamHeaderSize - 1]) * 8;
    auto demux = StreamDemuxer::Create(FUZZ_SYSTEM, header, {4096, (header[kStreamHeaderSize - 2] & 1) != 0});
    std::vector<BYTE> payload;
    StreamFrame frame;
    auto drain = [&] {
        while (demux->Next(&frame))
            ElementaryPayload(FUZZ_SYSTEM, frame, &payload);
    };
    for (size_t at = 0; at < left;) {
        const size_t n = std::min(piece, left - at);
        if (!demux->Input(stream + at, n)) {
            drain();
            if (!demux->Input(stream + at, n))
                break; // a unit larger than the buffer: the walker waits for it for ever
        }
        at += n;
        drain();
    }
    if (demux->Flush(&frame))
        ElementaryPayload(FUZZ_SYSTEM, frame, &payload);
    // The whole stream at once, as tools walk it.
    (void)WalkAll(FUZZ_SYSTEM, header, stream, left, true, {0, true}); // a buffer of just the stream
    return 0;
}
