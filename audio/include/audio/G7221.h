// G.722.1 speech codec (7 kHz, 16 kHz sampling, 320-sample frames at 16/24/32 kbit/s), bit-exact
// with the standard's fixed-point algorithm. The caller owns the state blocks: query the required
// size, allocate it, put it in the set-up record and call the set-up; the handle is the block.
#pragma once

#include <cstdint>

struct G7221InitParam {
    int bitrate;     // 16000, 24000 or 32000
    int cpuFeatures; // filled by the query: bit 0 MMX, 1 SSE, 2 SSE2, 3 3DNow!
    int stateSize;   // filled by the query with the required size; may be given larger
    void* state;     // block of at least stateSize bytes, allocated by the caller
};

constexpr int kG7221DecoderStateSize = 1264;
constexpr int kG7221EncoderStateSize = 928;
constexpr int kG7221FrameSamples = 320;
constexpr int kG7221FrameBytes = 640; // one PCM frame

int G7221CpuFeatures();

int G7221DecoderQuery(G7221InitParam* param);
void* G7221DecoderInit(G7221InitParam* param);
// Decodes the whole coded frames of `coded` (trailing bytes are ignored), at most as many as
// `pcmCapacity` bytes of output take (640 bytes each). Stores the PCM bytes written in *pcmBytes
// when given. Gives 1, or 0 for a null or foreign handle.
int G7221Decode(void* handle, const int16_t* coded, int codedBytes, int16_t* pcm, int pcmCapacity,
                int* pcmBytes = nullptr);

int G7221EncoderQuery(G7221InitParam* param);
void* G7221EncoderInit(G7221InitParam* param);
// Encodes whole 640-byte PCM frames; *codedBytes receives the bytes written. Gives 1, or 0 when the
// handle is null or the byte count is not a multiple of 640.
int G7221Encode(void* handle, const int16_t* pcm, int pcmBytes, int16_t* coded, int* codedBytes);

namespace g7221 {

// One frame of the decoder; `lost` runs the frame-loss path instead of reading `words`. Clears the
// two low bits of every output sample as G7221Decode does when `clearLowBits` is set.
void DecodeFrame(void* handle, const int16_t* words, bool lost, int16_t* pcm, bool clearLowBits = true);

} // namespace g7221
