// The codec's interface: set-up sizes and failures, framing of several frames per call, the output
// capacity of the decoder, the frame layout and the cleared low bits.
#include "audio/G7221.h"
#include "platform/win32/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <vector>

namespace {

// State memory in 64-bit words, for 8-byte alignment. The size is rounded up: 928 bytes become 117
// words, or 936 bytes.
struct Block {
    explicit Block(int bytes) : data(size_t(bytes) / 8 + 1) {}
    std::vector<uint64_t> data;
};

// The query's stateSize is overwritten with the caller's size, so tests can claim a wrong one. The
// returned handle points into block, which must outlive it.
void* MakeDecoder(Block& block, int rate, int size) {
    G7221InitParam p{rate, 0, 0, nullptr};
    G7221DecoderQuery(&p);
    p.stateSize = size;
    p.state = block.data.data();
    return G7221DecoderInit(&p);
}

void* MakeEncoder(Block& block, int rate, int size) {
    G7221InitParam p{rate, 0, 0, nullptr};
    G7221EncoderQuery(&p);
    p.stateSize = size;
    p.state = block.data.data();
    return G7221EncoderInit(&p);
}

TEST(G7221Interface, QueryGivesStateSizesAndFeatures) {
    // The -1 shows that the query really writes stateSize.
    G7221InitParam d{16000, -1, 0, nullptr}, e{16000, -1, 0, nullptr};
    EXPECT_EQ(G7221DecoderQuery(&d), G7221CpuFeatures());
    EXPECT_EQ(d.stateSize, 1264);
    EXPECT_EQ(G7221EncoderQuery(&e), G7221CpuFeatures());
    EXPECT_EQ(e.stateSize, 928);
    // Only the four low bits are feature flags.
    EXPECT_EQ(d.cpuFeatures & ~0xF, 0);
}

// The feature word follows what the processor reports: MMX, SSE and SSE2 in leaf 1, 3DNow! in the
// extended leaf 0x80000001 where the processor has that leaf.
TEST(G7221Interface, FeatureWordFollowsTheProcessor) {
    struct Cpu {
        unsigned edx1, maxExtended, edxExtended;
        int word;
    };
    // Static, so that the lambda below can use it without a capture.
    static const Cpu* cpu = nullptr;
    // In the expected word MMX counts 1, SSE 2, SSE2 4 and 3DNow! 8. The last case sets the 3DNow!
    // bit but reports 0x80000000 as the highest extended leaf, so the bit must not show up.
    const Cpu cases[] = {{0, 0, 0, 0},
                         {1u << 23, 0, 0, 1},
                         {1u << 23 | 1u << 25 | 1u << 26, 0x80000008u, 0, 7},
                         {1u << 23 | 1u << 25, 0x80000001u, 1u << 31, 1 | 2 | 8},
                         {0, 0x80000000u, 1u << 31, 0}};
    win32::testing::SetCpuidSource([](unsigned leaf, unsigned r[4]) {
        r[0] = r[1] = r[2] = r[3] = 0;
        if (leaf == 1)
            r[3] = cpu->edx1;
        else if (leaf == 0x80000000u)
            r[0] = cpu->maxExtended;
        else if (leaf == 0x80000001u && cpu->maxExtended >= leaf)
            r[3] = cpu->edxExtended;
        else if (leaf != 0)
            return false;
        return true;
    });
    for (const Cpu& c : cases) {
        cpu = &c;
        EXPECT_EQ(G7221CpuFeatures(), c.word) << std::hex << c.edx1 << " " << c.edxExtended;
    }
    // The source outlives this test unless it is removed, and cpu points into the local cases
    // array.
    win32::testing::SetCpuidSource(nullptr);
}

TEST(G7221Interface, SetUpChecksSizeAndRate) {
    struct Case {
        bool decoder;
        int rate;
        int size;
        bool works;
        // Sizes one byte below the need and exactly at it pin the limit, while the 8000 rows have
        // enough room and so fail on the rate alone.
        const char* text;
    } cases[] = {
        {true, 16000, 1263, false, "buffer alloced is samll!\n"},
        {true, 16000, 1264, true, ""},
        {true, 16000, 0, false, "buffer alloced is samll!\n"},
        {true, 8000, 4096, false, "Error: bitrate must be 16000 or 24000 or 32000\n"},
        {false, 32000, 927, false, "buffer alloced is samll!\n"},
        {false, 24000, 928, true, ""},
        {false, 8000, 928, false, "Error: bitrate must be 16000 or 24000 or 32000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.size));
        // Always large enough in reality; only the claimed size varies.
        Block block(4096);
        testing::internal::CaptureStdout();
        void* h = c.decoder ? MakeDecoder(block, c.rate, c.size) : MakeEncoder(block, c.rate, c.size);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        // On success the handle is the supplied memory itself, not a separate allocation.
        EXPECT_EQ(h, c.works ? static_cast<void*>(block.data.data()) : nullptr);
    }
    G7221InitParam* none = nullptr;
    EXPECT_EQ(G7221DecoderInit(none), nullptr);
    EXPECT_EQ(G7221EncoderInit(none), nullptr);
}

TEST(G7221Interface, EncodeFramesAndAlignment) {
    Block block(928);
    void* enc = MakeEncoder(block, 16000, 928);
    // 640 samples are 1280 bytes, or two frames of 640. At 16000 bit/s and 50 frames a second a
    // frame codes to 320 bits, so 40 bytes each and 80 in all.
    std::vector<int16_t> pcm(640), out(80, 0x5555);
    int count = -1;
    EXPECT_EQ(G7221Encode(enc, pcm.data(), 1280, out.data(), &count), 1);
    EXPECT_EQ(count, 80);
    testing::internal::CaptureStdout();
    count = -1;
    // 1000 bytes are one frame and 360 bytes over. The whole call is refused, not just the
    // remainder, and count is set to 0.
    EXPECT_EQ(G7221Encode(enc, pcm.data(), 1000, out.data(), &count), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input pcm data size (1000) is not allign by audio frame (640 bytes)! \n");
    EXPECT_EQ(count, 0);
    // Empty input is a success with no output.
    EXPECT_EQ(G7221Encode(enc, pcm.data(), 0, out.data(), &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(G7221Encode(nullptr, pcm.data(), 1280, out.data(), &count), 0);
}

// The decoder writes whole frames only, never more than the output holds.
TEST(G7221Interface, DecodeWritesWholeFramesWithinCapacity) {
    struct Case {
        int coded;
        int capacity;
        int written;
    } cases[] = {{80, 1280, 1280}, {79, 1280, 640}, {39, 1280, 0}, {160, 1280, 1280},
                 {80, 1279, 640},  {80, 0, 0},      {-5, 1280, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coded) + " into " + std::to_string(c.capacity));
        Block block(1264);
        void* dec = MakeDecoder(block, 16000, 1264);
        std::vector<int16_t> coded(80, -1);
        const int16_t guard = 0x1234;
        // One frame longer than the largest capacity, so an overrun lands in guard values instead
        // of foreign memory.
        std::vector<int16_t> pcm(1280 / 2 + 320, guard);
        int written = -1;
        EXPECT_EQ(G7221Decode(dec, coded.data(), c.coded, pcm.data(), c.capacity, &written), 1);
        EXPECT_EQ(written, c.written);
        for (size_t i = size_t(c.written) / 2; i < pcm.size(); ++i)
            ASSERT_EQ(pcm[i], guard) << "sample " << i << " written beyond the output";
    }
    int16_t pcm[320];
    EXPECT_EQ(G7221Decode(nullptr, pcm, 40, pcm, 640), 0);
    // Memory that was never initialised as a decoder must be refused. At 1600 bytes it is larger
    // than a decoder state, so looking into it stays within bounds.
    uint64_t foreign[200] = {};
    EXPECT_EQ(G7221Decode(foreign, pcm, 40, pcm, 640), 0);
}

// A loud signal round trip: the frame starts with the 14 region power codes and the 4-bit control,
// every decoded sample has its two low bits clear, and silence stays near silence.
TEST(G7221Interface, RoundTripClearsLowBitsAndKeepsSilenceQuiet) {
    for (int rate : {16000, 24000, 32000}) {
        SCOPED_TRACE(rate);
        Block eb(928), db(1264);
        void* enc = MakeEncoder(eb, rate, 928);
        void* dec = MakeDecoder(db, rate, 1264);
        std::vector<int16_t> pcm(320 * 20);
        // The two tones together peak at 17000 at most, well within 16 bits.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(12000 * std::sin(double(i) * 0.3) + 5000 * std::sin(double(i) * 1.7));
        // Coded 16-bit words per frame: 20, 30 and 40 for the three rates. Twenty frames at 16000
        // therefore give 800 bytes.
        const int words = rate / 50 / 16;
        std::vector<int16_t> coded(size_t(words) * 20);
        int count = 0;
        ASSERT_EQ(G7221Encode(enc, pcm.data(), int(pcm.size() * 2), coded.data(), &count), 1);
        ASSERT_EQ(count, words * 2 * 20);
        std::vector<int16_t> out(pcm.size());
        int written = 0;
        ASSERT_EQ(G7221Decode(dec, coded.data(), count, out.data(), int(out.size() * 2), &written), 1);
        ASSERT_EQ(written, int(out.size() * 2));
        double err = 0, sig = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i] & 3, 0);
            // Output sample i corresponds to input sample i - 320. Starting at 640 also leaves out
            // the first input frame, which is coded without any history.
            if (i >= 640) { // one frame of delay
                err += std::pow(out[i] - pcm[i - 320], 2);
                sig += std::pow(pcm[i - 320], 2);
            }
        }
        // The error energy must be below a tenth of the signal energy.
        EXPECT_GT(10 * std::log10(sig / err), 10.0); // the waveform comes back

        // Three frames of silence flush the loud history of both sides; the last one is quiet.
        std::vector<int16_t> silence(960);
        ASSERT_EQ(G7221Encode(enc, silence.data(), 1920, coded.data(), &count), 1);
        ASSERT_EQ(G7221Decode(dec, coded.data(), count, out.data(), 1920), 1);
        // The first region power code (5 bits) of silence is the lowest index.
        EXPECT_EQ(uint16_t(coded[size_t(2 * words)]) >> 11, 1);
        // Checks the third frame only. As the two low bits are clear, the limit admits just -4, 0
        // and 4.
        for (int i = 640; i < 960; ++i)
            ASSERT_LE(std::abs(out[i]), 4);
    }
}

} // namespace
