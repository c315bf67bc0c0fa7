// G.722.1 encode + decode speed on one core: the speech reference vector at 32 kbit/s (or the PCM
// file given), coded and decoded frame by frame; prints the time per second of audio and the
// multiple of real time.
//   g7221_codec [speech.pcm] [rounds]
#include "audio/G7221.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// Loads whole 20 ms frames of 16-bit PCM, then repeats the full encode and decode pass and keeps
// the fastest round, the one least disturbed by other work. Each round initialises both codecs
// again, outside the timed part, so every round does the same work.
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/work/shared/data/g7221/input/speech.pcm";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 40;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 640) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    // Integer division drops an incomplete last frame: 1500 bytes give 2 frames, 640 samples.
    std::vector<int16_t> pcm(bytes.size() / 640 * 320);
    // Samples are little-endian; the uint8_t casts stop a negative char from spreading its sign:
    // FF FF becomes -1.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    const size_t frames = pcm.size() / 320;

    alignas(8) static unsigned char encState[kG7221EncoderStateSize], decState[kG7221DecoderStateSize];
    // 32 kbit/s for 20 ms is 640 bits, which is 40 words.
    std::vector<int16_t> coded(40), out(320);
    double best = 1e30;
    long checksum = 0;
    for (int r = 0; r < rounds; ++r) {
        G7221InitParam e{32000, 0, 0, encState}, d{32000, 0, 0, decState};
        G7221EncoderQuery(&e);
        G7221DecoderQuery(&d);
        // Set again after the queries, so that Init gets these buffers whatever the queries left
        // in the field.
        e.state = encState;
        d.state = decState;
        void* enc = G7221EncoderInit(&e);
        void* dec = G7221DecoderInit(&d);
        const auto start = std::chrono::steady_clock::now();
        for (size_t f = 0; f < frames; ++f) {
            int n = 0;
            G7221Encode(enc, pcm.data() + f * 320, 640, coded.data(), &n);
            G7221Decode(dec, coded.data(), n, out.data(), 640);
            // Printed at the end, which keeps the decoded output in use.
            checksum += out[f % 320];
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best)
            best = s;
    }
    const double audio = double(frames) * 0.02;
    std::printf("G.722.1 32 kbit/s encode+decode: %zu frames (%.2f s of audio), best of %d rounds\n", frames,
                audio, rounds);
    std::printf("  %.3f ms per second of audio, %.0fx real time (checksum %ld)\n", best / audio * 1000,
                audio / best, checksum);
    return 0;
}
