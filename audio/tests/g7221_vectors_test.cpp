// The codec against the standard's reference vectors: every stream byte for byte, every decoded
// and lost-frame file sample for sample (full 16-bit, before the low bits are cleared).
#include "audio/G7221.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Both directions of the codec run here at three bit rates, with a new Codec for each clip so that
// no coder state carries over to the next. ReadFile and Samples turn each file into 16-bit words.
// The encoder test passes a whole clip in one call, while the decoder tests go through
// ExpectDecoded a frame at a time, so that a chosen frame can be marked as lost. The fixture skips
// the tests when the vectors are absent.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins byte pairs low byte first: 0x34 0x12 becomes 0x1234. The uint8_t casts matter where char
// is signed, as a low byte of 0x80 would otherwise extend its sign over the high byte. An odd last
// byte is dropped.
std::vector<int16_t> Samples(const std::vector<char>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

struct Codec {
    explicit Codec(int rate) {
        G7221InitParam e{rate, 0, 0, nullptr};
        G7221EncoderQuery(&e);
        // Init needs the state memory up front, so the query runs first to give its size. Dividing
        // by 8 and adding 1 leaves room for any remainder: 100 bytes take 13 words, or 104 bytes.
        // The uint64_t elements keep the block 8-byte aligned.
        encState.resize(size_t(e.stateSize) / 8 + 1);
        e.state = encState.data();
        enc = G7221EncoderInit(&e);
        G7221InitParam d{rate, 0, 0, nullptr};
        G7221DecoderQuery(&d);
        decState.resize(size_t(d.stateSize) / 8 + 1);
        d.state = decState.data();
        dec = G7221DecoderInit(&d);
    }
    std::vector<uint64_t> encState, decState;
    void* enc;
    void* dec;
};

const std::string kData = G7221_DATA_DIR;
const char* const kInputs[] = {"speech", "sine1k", "sweep", "silence", "noise"};
// In kbit/s, as the file names spell them; the codec takes bit/s, hence the factor of 1000 where a
// Codec is made.
const int kRates[] = {16, 24, 32};

class G7221Vectors : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kData + "/input/speech.pcm"))
            GTEST_SKIP() << "no reference vectors at " << kData;
    }
};

TEST_F(G7221Vectors, EncoderReproducesEveryStream) {
    for (const char* input : kInputs) {
        for (int rate : kRates) {
            SCOPED_TRACE(std::string(input) + " " + std::to_string(rate) + "k");
            Codec codec(rate * 1000);
            ASSERT_NE(codec.enc, nullptr);
            std::vector<int16_t> pcm = Samples(ReadFile(kData + "/input/" + input + ".pcm"));
            std::vector<char> expected =
                ReadFile(kData + "/coded/" + input + "_" + std::to_string(rate) + "k.g7221");
            std::vector<int16_t> coded(expected.size() / 2);
            int bytes = 0;
            ASSERT_EQ(G7221Encode(codec.enc, pcm.data(), int(pcm.size() * 2), coded.data(), &bytes), 1);
            ASSERT_EQ(size_t(bytes), expected.size());
            std::vector<int16_t> want = Samples(expected);
            // Words in a 20 ms frame: 16 kbit/s gives 320 bits, or 20 words; 24 gives 30 and 32
            // gives 40. Here it only turns a word index into a frame and word for the failure
            // text.
            const size_t words = size_t(rate) * 20 / 16;
            for (size_t i = 0; i < coded.size(); ++i)
                ASSERT_EQ(coded[i], want[i]) << "frame " << i / words << " word " << i % words;
        }
    }
}

// Decodes a stream frame by frame, running the loss path for the listed frames.
void ExpectDecoded(int rate, const std::string& stream, const std::string& expectedFile,
                   std::vector<int> lost) {
    Codec codec(rate * 1000);
    ASSERT_NE(codec.dec, nullptr);
    std::vector<int16_t> coded = Samples(ReadFile(kData + "/coded/" + stream));
    std::vector<int16_t> want = Samples(ReadFile(kData + expectedFile));
    const size_t words = size_t(rate) * 20 / 16;
    // Each frame decodes to 320 samples. The length is checked first because the loop indexes want
    // by frame.
    ASSERT_EQ(want.size(), coded.size() / words * 320);
    for (size_t f = 0; f * words < coded.size(); ++f) {
        int16_t pcm[320];
        bool isLost = std::find(lost.begin(), lost.end(), int(f)) != lost.end();
        g7221::DecodeFrame(codec.dec, coded.data() + f * words, isLost, pcm, false);
        for (int i = 0; i < 320; ++i)
            ASSERT_EQ(pcm[i], want[f * 320 + i]) << "frame " << f << " sample " << i;
    }
}

TEST_F(G7221Vectors, DecoderReproducesEveryDecodedFile) {
    for (const char* input : kInputs) {
        for (int rate : kRates) {
            std::string name = std::string(input) + "_" + std::to_string(rate) + "k";
            SCOPED_TRACE(name);
            // A failed ASSERT in the helper returns from the helper only, so the remaining clips
            // still run.
            ExpectDecoded(rate, name + ".g7221", "/decoded/" + name + ".pcm", {});
        }
    }
}

TEST_F(G7221Vectors, DecoderReproducesLostFrames) {
    struct Case {
        int rate;
        const char* file;
        // Frame indexes count from 0. The coded stream is the ordinary one; the loss comes only
        // from the flag passed to DecodeFrame.
        std::vector<int> lost;
    } cases[] = {{16, "speech_16k_lost10", {10}},
                 {24, "speech_24k_lost10", {10}},
                 {32, "speech_32k_lost10", {10}},
                 {24, "speech_24k_lost10-11", {10, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectDecoded(c.rate, "speech_" + std::to_string(c.rate) + "k.g7221",
                      std::string("/loss/") + c.file + ".pcm", c.lost);
    }
}

} // namespace
