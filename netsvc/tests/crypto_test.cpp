#include "netsvc/crypto.h"

#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace netsvc;

namespace {

std::uint32_t Word(const char* hex) {
    return std::uint32_t(std::stoul(std::string(hex, 8), nullptr, 16));
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text(2 * count + 1, '\0');
    Md5Hex(bytes, count, text.data());
    text.pop_back();
    return text;
}

} // namespace

// The published test vectors of the standard cipher (initial P from pi), through the same code with
// the initial P as a parameter, and through OpenSSL's own key schedule.
TEST(Blowfish, PublishedVectorsWithStandardP) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const Case& c : cases) {
        std::uint8_t key[8];
        for (int i = 0; i < 8; ++i)
            key[i] = std::uint8_t(std::stoul(std::string(c.key + 2 * i, 2), nullptr, 16));
        Blowfish ours;
        ours.SetKey(key, 8, Blowfish::InitialP::Pi);
        std::uint32_t l = Word(c.plain), r = Word(c.plain + 8);
        ours.EncryptBlock(l, r);
        EXPECT_EQ(l, Word(c.cipher)) << c.key;
        EXPECT_EQ(r, Word(c.cipher + 8)) << c.key;
        ours.DecryptBlock(l, r);
        EXPECT_EQ(l, Word(c.plain));
        EXPECT_EQ(r, Word(c.plain + 8));

        BF_KEY theirs;
        BF_set_key(&theirs, 8, key);
        EXPECT_EQ(std::memcmp(theirs.P, ours.P(), sizeof theirs.P), 0);
        EXPECT_EQ(std::memcmp(theirs.S, ours.S(0), 256 * sizeof(BF_LONG)), 0);
    }
}

// The zero-P schedule has no published vectors: OpenSSL's round function, given our schedule,
// must agree block for block, and decryption must give the block back.
TEST(Blowfish, ZeroPScheduleAgreesWithOpenSsl) {
    std::mt19937 random(7);
    for (std::size_t keyLength : {1u, 7u, 16u, 56u, 60u}) {
        std::uint8_t key[60];
        for (auto& b : key)
            b = std::uint8_t(random());
        Blowfish ours;
        ours.SetKey(key, keyLength);
        BF_KEY theirs;
        std::memcpy(theirs.P, ours.P(), sizeof theirs.P);
        for (int b = 0; b < 4; ++b)
            std::memcpy(theirs.S + 256 * b, ours.S(b), 256 * sizeof(BF_LONG));
        if (keyLength > 56) {
            Blowfish cut;
            cut.SetKey(key, 56);
            EXPECT_EQ(std::memcmp(cut.P(), ours.P(), 18 * 4), 0) << "only 56 key bytes count";
        }
        for (int i = 0; i < 50; ++i) {
            std::uint32_t l = std::uint32_t(random()), r = std::uint32_t(random());
            BF_LONG data[2] = {l, r};
            BF_encrypt(data, &theirs);
            const std::uint32_t l0 = l, r0 = r;
            ours.EncryptBlock(l, r);
            ASSERT_EQ(l, data[0]);
            ASSERT_EQ(r, data[1]);
            ours.DecryptBlock(l, r);
            ASSERT_EQ(l, l0);
            ASSERT_EQ(r, r0);
        }
    }
}

TEST(Blowfish, BuffersAreLittleEndianBlocksAndKeepTheTail) {
    Blowfish cipher;
    cipher.SetKey("session-key", 11);
    std::uint8_t in[20], out[20], back[20];
    for (int i = 0; i < 20; ++i)
        in[i] = std::uint8_t(i * 13 + 1);
    cipher.Encrypt(in, out, 20);
    EXPECT_EQ(std::memcmp(out + 16, in + 16, 4), 0);
    EXPECT_NE(std::memcmp(out, in, 16), 0);
    std::uint32_t l = 0, r = 0;
    std::memcpy(&l, in, 4);
    std::memcpy(&r, in + 4, 4);
    cipher.EncryptBlock(l, r);
    EXPECT_EQ(std::memcmp(out, &l, 4), 0);
    EXPECT_EQ(std::memcmp(out + 4, &r, 4), 0);
    cipher.Decrypt(out, back, 20);
    EXPECT_EQ(std::memcmp(back, in, 20), 0);

    // The dispatcher: type 3 is this cipher, type 2 HMAC-MD5, others nothing.
    CCryptDispatcher dispatcher;
    std::uint8_t viaDispatcher[20];
    EXPECT_EQ(dispatcher.CryptEncode(viaDispatcher, in, 20, "session-key", 11, 3), 20);
    EXPECT_EQ(std::memcmp(viaDispatcher, out, 20), 0);
    EXPECT_EQ(dispatcher.CryptDecode(viaDispatcher, out, 20, "session-key", 11, 3), 20);
    EXPECT_EQ(std::memcmp(viaDispatcher, in, 20), 0);
    EXPECT_EQ(dispatcher.CryptEncode(viaDispatcher, in, 20, "k", 1, 5), 0);
}

TEST(Digest, Md5AndHmacVectors) {
    const std::pair<std::string, const char*> md5[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : md5) {
        std::uint8_t digest[16];
        EXPECT_EQ(Md5Digest(text.data(), text.size(), digest), 1);
        EXPECT_EQ(Hex(digest, 16), expected);
    }
    EXPECT_EQ(Md5Hex(nullptr, 3, nullptr), -1);

    const std::string key1(16, '\x0b'), key3(16, '\xaa'), data3(50, '\xdd');
    const std::tuple<std::string, std::string, const char*> hmac[] = {
        {key1, "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {key3, data3, "56be34521d144c88dbb8c733f0e8b3f6"},
    };
    for (const auto& [key, message, expected] : hmac) {
        std::uint8_t digest[16];
        HmacMd5(message.data(), message.size(), key.data(), key.size(), digest);
        EXPECT_EQ(Hex(digest, 16), expected);
        CCryptDispatcher dispatcher;
        std::uint8_t viaDispatcher[16];
        EXPECT_EQ(
            dispatcher.CryptEncode(viaDispatcher, message.data(), message.size(), key.data(), key.size(), 2),
            16);
        EXPECT_EQ(std::memcmp(viaDispatcher, digest, 16), 0);
    }
    // A key longer than 64 bytes is replaced by its MD5.
    const std::string longKey(80, '\xaa');
    std::uint8_t keyDigest[16], a[16], b[16];
    Md5Digest(longKey.data(), longKey.size(), keyDigest);
    HmacMd5("text", 4, longKey.data(), longKey.size(), a);
    HmacMd5("text", 4, keyDigest, 16, b);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);
}

TEST(Base64Text, EncodeAndDecodeCases) {
    char text[16];
    EXPECT_EQ(Base64EncodeText("abcd", 4, text, 9), 8);
    EXPECT_STREQ(text, "YWJjZA==");
    EXPECT_EQ(Base64EncodeText("abcd", 4, text, 8), -1);

    const std::pair<const char*, int> cases[] = {
        {"YWJj ZA==", 4},  {"YWJjZA=x", -1}, {"YWJjZA", 4}, {"YWJjZA= =\r\n", 4},
        {"YWJjZA===", -1}, {"YW*j", -1},     {"", 0},       {"YWJj", 3},
    };
    for (const auto& [input, expected] : cases) {
        std::uint8_t out[16] = {};
        EXPECT_EQ(Base64DecodeText(input, out, sizeof out), expected) << input;
        EXPECT_EQ(Base64DecodeText(input, nullptr, 0), expected) << input;
        if (expected > 0)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(expected)),
                      std::string("abcd", size_t(expected)));
    }
    std::uint8_t small[3];
    EXPECT_EQ(Base64DecodeText("YWJjZA==", small, 3), -1);
}
