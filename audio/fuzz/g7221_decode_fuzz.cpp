// Decodes arbitrary bytes as G.722.1 frames at the rate picked by the first byte; the decoder must
// neither crash nor write beyond the output it is given. With the first byte's top bit set the
// bytes are encoded as PCM first, which puts the encoder under the same test.
#include "audio/G7221.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const int kRates[] = {16000, 24000, 32000};
    alignas(8) static uint8_t state[kG7221DecoderStateSize];
    G7221InitParam p{kRates[data[0] % 3], 0, 0, nullptr};
    G7221DecoderQuery(&p);
    p.state = state;
    void* dec = G7221DecoderInit(&p);
    if (dec == nullptr)
        __builtin_trap();
    std::vector<int16_t> coded((size - 1) / 2 + 1);
    std::memcpy(coded.data(), data + 1, size - 1);
    int codedBytes = int(size - 1);
    if (data[0] & 0x80) {
        alignas(8) static uint8_t encState[kG7221EncoderStateSize];
        G7221InitParam e{p.bitrate, 0, 0, nullptr};
        G7221EncoderQuery(&e);
        e.state = encState;
        void* enc = G7221EncoderInit(&e);
        const int pcmBytes = int(size - 1) / 640 * 640;
        std::vector<int16_t> pcm(coded.begin(), coded.begin() + pcmBytes / 2);
        coded.assign(size_t(pcmBytes / 640) * 40 + 1, 0);
        if (G7221Encode(enc, pcm.data(), pcmBytes, coded.data(), &codedBytes) != 1)
            __builtin_trap();
    }
    // An output of odd size exercises the capacity check.
    const int capacity = (data[0] / 3) % 5 * 640 + (data[0] & 0x40 ? 17 : 0);
    std::vector<int16_t> pcm(size_t(capacity) / 2);
    int written = 0;
    G7221Decode(dec, coded.data(), codedBytes, pcm.data(), capacity, &written);
    if (written > capacity || written % 640 != 0)
        __builtin_trap();
    for (size_t i = 0; i < size_t(written) / 2; ++i)
        if (pcm[i] & 3)
            __builtin_trap();
    return 0;
}
