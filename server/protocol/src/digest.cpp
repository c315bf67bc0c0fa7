/*
 * Computes MD5 digests and HMAC-MD5 codes, compares digests, and converts bytes to and from
 * Base64. Update collects input in a 64-byte buffer and hands each full buffer to Block, which
 * folds it into the four state words; Final adds the padding and reads the digest out of those
 * words. Final sends its padding through Update as well, so it changes the object, and Md5Digest
 * and HmacMd5 use a fresh one for each digest. The string overloads of the Base64 functions size
 * the output and leave the work to the pointer ones.
 */
#include "server/protocol/digest.h"

#include <algorithm>
#include <cstring>

namespace netproto {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1..31, as a shift by 32 is undefined; the entries of kShift are 4..23.
std::uint32_t Rotl(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void Md5::Block(const std::uint8_t* p) {
    std::uint32_t m[16];
    // The words are put together byte by byte, low byte first, so the result is the same on any
    // host and p needs no alignment.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 |
               std::uint32_t(p[4 * i + 2]) << 16 | std::uint32_t(p[4 * i + 3]) << 24;
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round reads the 16 words in another order: here step 16 takes word 1 and step
            // 17 takes word 6 (86 % 16).
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        // Still uses the old a, which is why a is replaced only on the next line.
        b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    bytes_ += size;
    while (size > 0) {
        std::size_t n = std::min<std::size_t>(64 - used_, size);
        std::memcpy(buffer_ + used_, p, n);
        used_ += n;
        p += n;
        size -= n;
        // A full buffer is emptied at once, so used_ is 0..63 between calls; Final's padding
        // length relies on that.
        if (used_ == 64) {
            Block(buffer_);
            used_ = 0;
        }
    }
}

Md5Value Md5::Final() {
    // Taken before the padding goes in, because Update adds the padding to bytes_ too.
    std::uint64_t bits = bytes_ * 8;
    std::uint8_t pad[72] = {0x80};
    // Fills up to 56 bytes modulo 64, leaving 8 for the length. With used_ = 3 it is 53 bytes;
    // with used_ = 56 the length no longer fits, so 64 bytes run into another block. At least the
    // 0x80 byte is added every time.
    std::size_t padLen = (used_ < 56) ? 56 - used_ : 120 - used_;
    Update(pad, padLen);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = std::uint8_t(bits >> (8 * i));
    Update(len, 8);
    Md5Value out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = std::uint8_t(state_[i] >> (8 * j));
    return out;
}

Md5Value Md5Digest(const void* data, std::size_t size) {
    Md5 md5;
    md5.Update(data, size);
    return md5.Final();
}

std::string Md5ToHex(const Md5Value& digest) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : digest) {
        s.push_back(hex[b >> 4]);
        s.push_back(hex[b & 15]);
    }
    return s;
}

Md5Value HmacMd5(const void* key, std::size_t keySize, const void* message, std::size_t messageSize) {
    std::uint8_t k[64] = {};
    // A key longer than a block is replaced by its 16-byte digest; a shorter one is extended with
    // zeros.
    if (keySize > 64) {
        Md5Value kd = Md5Digest(key, keySize);
        std::memcpy(k, kd.data(), kd.size());
    } else if (keySize > 0) {
        std::memcpy(k, key, keySize);
    }
    std::uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = k[i] ^ 0x36;
        opad[i] = k[i] ^ 0x5c;
    }
    Md5 inner;
    inner.Update(ipad, 64);
    inner.Update(message, messageSize);
    Md5Value ih = inner.Final();
    Md5 outer;
    outer.Update(opad, 64);
    outer.Update(ih.data(), ih.size());
    return outer.Final();
}

// Runs through all bytes without an early exit, so the time does not tell where the first
// difference is.
bool DigestEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < size; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// Writes 4 characters per started group of 3 bytes and no terminating NUL; out must have room for
// them. The single byte 0x4D gives "TQ==".
int Base64Encode(const void* data, int length, char* out) {
    if (!data || !out)
        return -1;
    auto p = static_cast<const std::uint8_t*>(data);
    int n = 0;
    for (int i = 0; i < length; i += 3) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (i + 1 < length)
            v |= std::uint32_t(p[i + 1]) << 8;
        if (i + 2 < length)
            v |= p[i + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        out[n++] = i + 2 < length ? kAlphabet[v & 63] : '=';
    }
    return n;
}

int Base64Decode(const char* text, int length, std::uint8_t* out) {
    if (!text || !out)
        return 0;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    int n = 0;
    int group[4];
    int have = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '=') {
            if (have < 2)
                continue; // padding where none can stand
            break;        // third or fourth position: the group and the text end here
        }
        const int d = value(c);
        // Characters outside the alphabet, such as line breaks, are skipped without ending the
        // group.
        if (d < 0)
            continue;
        group[have++] = d;
        if (have == 4) {
            out[n++] = std::uint8_t(group[0] << 2 | group[1] >> 4);
            out[n++] = std::uint8_t(group[1] << 4 | group[2] >> 2);
            out[n++] = std::uint8_t(group[2] << 6 | group[3]);
            have = 0;
        }
    }
    // An unfinished group of 2 characters still yields one byte and one of 3 yields two, with or
    // without padding; a lone character holds only 6 bits and is dropped.
    if (have >= 2)
        out[n++] = std::uint8_t(group[0] << 2 | group[1] >> 4);
    if (have == 3)
        out[n++] = std::uint8_t(group[1] << 4 | group[2] >> 2);
    return n;
}

std::string Base64Encode(std::string_view data) {
    std::string out((data.size() + 2) / 3 * 4, '\0');
    // An empty view may have a null pointer, which the pointer overload would report as an error.
    const int n = Base64Encode(data.data() ? data.data() : "", int(data.size()), out.data());
    out.resize(std::size_t(n < 0 ? 0 : n));
    return out;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    // An upper bound that also covers unpadded text: 7 characters reserve 6 bytes and decode to at
    // most 5. The resize then cuts it to the bytes written.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    out.resize(std::size_t(Base64Decode(text.data() ? text.data() : "", int(text.size()), out.data())));
    return out;
}

} // namespace netproto
