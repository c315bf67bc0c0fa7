// The discovery frame: layout of a built frame, and the checks a captured frame must pass.
#include "brixcontrol/frame.h"
#include "md5.h"
#include "reference_checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace brix;

// Serves both as the sender address of built frames and as the receiver's own address in the
// checks.
const BYTE kOwn[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// The four numbers have different byte patterns, so a swapped field or a wrong byte order shows up
// in the layout test.
BrixIdentity SampleIdentity() {
    BrixIdentity id{};
    std::strcpy(id.stationName, "station");
    id.port = 20480;
    id.number = 0x01020304;
    id.channels = 64;
    id.number2 = 1;
    std::strcpy(id.version, "V1.0");
    std::strcpy(id.identity, "mqlrtokaz51736284");
    return id;
}

std::vector<BYTE> Built() {
    std::vector<BYTE> f(kFrameSize);
    const BYTE sequence[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    BuildFrame(f.data(), kOwn, "192.168.7.20", "255.255.255.0", 4, 0, sequence, SampleIdentity());
    return f;
}

TEST(BrixFrame, BuiltFrameLayout) {
    auto f = Built();
    const BYTE header[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02,
                             0x11, 0x22, 0x33, 0x44, 0x55, 0x80, 0x33};
    EXPECT_EQ(0, std::memcmp(f.data(), header, 14));
    const BYTE* p = f.data() + 14;
    // Marker, two version bytes, payload length, sequence number, the address lengths 6 and 4,
    // then type 4 and result 0. The checksum that follows at payload 12 is compared separately
    // below.
    const BYTE head[12] = {0x21, 1, 1, 246, 0xDE, 0xAD, 0xBE, 0xEF, 6, 4, 4, 0};
    EXPECT_EQ(0, std::memcmp(p, head, 12));
    EXPECT_EQ(0, std::memcmp(p + 14, kOwn, 6));
    // Starts at payload 20: sender address, six bytes of target hardware, target address and mask,
    // 18 bytes in all. The last two are the start of the station name, which proves that the
    // identity block begins at payload 38.
    const BYTE addresses[20] = {192,  168,  7,    20,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 255,  255,  255,  0,    's',  't'};
    EXPECT_EQ(0, std::memcmp(p + 20, addresses, 20));
    // Big-endian port, number, channels and number2; 20480 is 0x5000, hence 0, 0, 0x50, 0.
    const BYTE numbers[16] = {0, 0, 0x50, 0, 1, 2, 3, 4, 0, 0, 0, 64, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(p + 38 + 48, numbers, 16));
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 38 + 64), "V1.0");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 38 + 112), "mqlrtokaz51736284");
    std::vector<BYTE> payload(p, p + kPayloadSize);
    EXPECT_EQ(WORD(p[12] << 8 | p[13]), ReferenceChecksum(payload.data(), kPayloadSize));
    EXPECT_TRUE(ValidFrame(f.data(), kFrameSize, kOwn));
}

TEST(BrixFrame, ChecksumFoldsCarriesAndOddBytes) {
    std::vector<BYTE> p(246, 0xFF);
    EXPECT_EQ(Checksum(p.data(), 0), 0xFFFF);
    const BYTE odd[3] = {0x01, 0x02, 0x03};
    // The pair 01 02 is read low byte first as 0x0201 and the odd byte adds 0x03, giving 0x0204
    // and, inverted, 0xFDFB.
    EXPECT_EQ(Checksum(odd, 3), WORD(~(0x0201 + 0x03)));
    std::vector<BYTE> ones(246, 0xFF);
    // The library sums whatever it is given, while the reference skips bytes 12 and 13 itself, so
    // they are zeroed here to make both sum the same words.
    ones[12] = ones[13] = 0;
    EXPECT_EQ(Checksum(ones.data(), 246), ReferenceChecksum(ones.data(), 246));
}

TEST(BrixFrame, ChecksRejectEveryCoveredByteAndForeignDestinations) {
    // Each case runs count times on a fresh frame, and change receives the run's index so that one
    // row can cover a range of byte positions.
    struct Case {
        std::string what;
        int captured;
        void (*change)(std::vector<BYTE>&, int);
        int count; // how many variants (the int argument runs 0..count-1)
        bool valid;
    } cases[] = {
        {"as built", kFrameSize, [](std::vector<BYTE>&, int) {}, 1, true},
        {"longer capture", 400, [](std::vector<BYTE>&, int) {}, 1, true},
        {"any covered byte flipped", kFrameSize, [](std::vector<BYTE>& f, int i) { f[14 + i] ^= 0x40; }, 246,
         false},
        {"EtherType", kFrameSize, [](std::vector<BYTE>& f, int) { f[13] = 0x34; }, 1, false},
        {"captured short of the payload", 259, [](std::vector<BYTE>&, int) {}, 1, false},
        {"addressed to us", kFrameSize, [](std::vector<BYTE>& f, int) { std::memcpy(f.data(), kOwn, 6); }, 1,
         true},
        {"addressed elsewhere, any byte", kFrameSize,
         [](std::vector<BYTE>& f, int i) {
             // Starts from an address that would be accepted and flips one bit in byte i, so each
             // of the six bytes is shown to matter.
             std::memcpy(f.data(), kOwn, 6);
             f[i] ^= 0x01;
         },
         6, false},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(testing::Message() << c.what << " " << i);
            auto f = Built();
            // Gives the "longer capture" case real bytes behind its claimed 400; the frame itself
            // still ends at kFrameSize.
            f.resize(500);
            c.change(f, i);
            EXPECT_EQ(ValidFrame(f.data(), c.captured, kOwn), c.valid);
        }
    }
}

// A frame whose length byte claims a shorter payload, with a checksum that is right for that
// length, is refused: the checksum must cover the whole payload.
TEST(BrixFrame, ShortCoverageIsRefusedEvenWithAMatchingChecksum) {
    for (int length : {0, 1, 14, 100, 245}) {
        SCOPED_TRACE(length);
        auto f = Built();
        BYTE* p = f.data() + 14;
        p[3] = BYTE(length);
        p[12] = p[13] = 0;
        // With the checksum made right for the shortened length, the length test alone is left to
        // refuse the frame.
        const WORD sum = Checksum(p, length);
        p[12] = BYTE(sum >> 8);
        p[13] = BYTE(sum);
        EXPECT_FALSE(ValidFrame(f.data(), kFrameSize, kOwn));
    }
}

TEST(BrixFrame, TextConversions) {
    BYTE mac[6];
    EXPECT_TRUE(ParseHardware("0a-1b-2c-3d-4e-5f", mac));
    const BYTE expected[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    EXPECT_EQ(0, std::memcmp(mac, expected, 6));
    EXPECT_FALSE(ParseHardware("0a-1b-2c", mac));
    BYTE a[4];
    ParseAddress("10.0.0.255", a);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[3], 255);
    // These fail in different ways: no number at all, three numbers, a value above 255, and
    // trailing text.
    for (const char* bad : {"", "1.2.3", "1.2.3.256", "1.2.3.4x", "host"}) {
        ParseAddress(bad, a);
        // The AND of the four bytes is 0xFF only if each of them is 0xFF.
        EXPECT_EQ(a[0] & a[1] & a[2] & a[3], 0xFF) << bad;
    }
}

// The inputs include an empty text and one of 80 bytes, which is longer than a single 64-byte MD5
// block.
TEST(BrixDigest, KnownDigests) {
    struct Case {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        BYTE d[16];
        Md5(reinterpret_cast<const BYTE*>(c.text.data()), c.text.size(), d);
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        EXPECT_STREQ(hex, c.hex) << c.text;
    }
}

} // namespace
