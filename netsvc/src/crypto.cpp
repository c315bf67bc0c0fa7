/*
 * Supplies Blowfish, MD5, HMAC-MD5, Base64 and hexadecimal text to the network clients. Blowfish
 * and the Base64 decoder are worked out here, while the digests and the Base64 encoder wrap
 * netproto functions. A Blowfish object needs SetKey before Encrypt or Decrypt, because both read
 * the tables it fills. CCryptDispatcher offers HMAC-MD5 and Blowfish behind one call, chosen by a
 * type number.
 */
#include "netsvc/crypto.h"

#include <cstring>
#include <utility>

namespace netsvc {

namespace {
#include "blowfish_pi.inc"

// Reading byte by byte works at any alignment and on any host byte order. Both ends of a
// connection must agree on this little-endian reading of the blocks.
std::uint32_t LoadLe(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreLe(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c) {
    // strchr also finds the terminating zero, so a zero character has to be excluded first.
    const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
    return p ? int(p - kAlphabet) : -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

// The sums wrap modulo 2^32, and the order add, exclusive-or, add is part of the cipher.
std::uint32_t Blowfish::F(std::uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void Blowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    // Undoes the swap of the last round, which must not count before the final two P words are
    // mixed in.
    std::swap(l, r);
    r ^= p_[16];
    l ^= p_[17];
    left = l;
    right = r;
}

// The same rounds as EncryptBlock with the P words in reverse order: 17 down to 2, then 1 and 0.
void Blowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left, r = right;
    for (int i = 17; i > 1; --i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[1];
    l ^= p_[0];
    left = l;
    right = r;
}

// The key is repeated until it has filled 18 words and is cut after 56 bytes; an empty key counts
// as zeros. The key bytes 01 02 03 give the words 0x01020301, 0x02030102 and so on.
void Blowfish::SetKey(const void* key, std::size_t length, InitialP initial) {
    const auto* k = static_cast<const std::uint8_t*>(key);
    if (length > 56)
        length = 56;
    // The loops below overwrite the boxes, so they start from the constants again; otherwise a
    // second SetKey would depend on the first key.
    for (int b = 0; b < 4; ++b)
        std::memcpy(s_[b].data(), kPiS[b], sizeof kPiS[b]);
    std::size_t at = 0;
    for (int i = 0; i < 18; ++i) {
        std::uint32_t word = 0;
        for (int j = 0; j < 4; ++j) {
            word = word << 8 | (length ? k[at] : 0);
            if (length && ++at == length)
                at = 0;
        }
        p_[i] = (initial == InitialP::Pi ? kPiP[i] : 0) ^ word;
    }
    // Each encryption takes the previous result as input and runs on the tables as changed so far,
    // so the order, P first and then the four boxes, must stay.
    std::uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

// The memmove lets in and out overlap or be the same buffer. Blocks are handled independently, and
// a rest shorter than 8 bytes is copied unchanged: with length 20 these are bytes 16 to 19.
void Blowfish::Encrypt(const void* in, void* out, std::size_t length) const {
    auto* o = static_cast<std::uint8_t*>(out);
    std::memmove(o, in, length);
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint32_t l = LoadLe(o + at), r = LoadLe(o + at + 4);
        EncryptBlock(l, r);
        StoreLe(o + at, l);
        StoreLe(o + at + 4, r);
    }
}

void Blowfish::Decrypt(const void* in, void* out, std::size_t length) const {
    auto* o = static_cast<std::uint8_t*>(out);
    std::memmove(o, in, length);
    for (std::size_t at = 0; at + 8 <= length; at += 8) {
        std::uint32_t l = LoadLe(o + at), r = LoadLe(o + at + 4);
        DecryptBlock(l, r);
        StoreLe(o + at, l);
        StoreLe(o + at + 4, r);
    }
}

int Md5Digest(const void* data, std::size_t count, std::uint8_t digest[16]) {
    const netproto::Md5Value value = netproto::Md5Digest(data, count);
    std::memcpy(digest, value.data(), 16);
    return 1;
}

// Turns bytes into lower-case hexadecimal and computes no digest itself. The text needs 2 * count
// + 1 characters, which is 33 for a 16-byte digest.
int Md5Hex(const void* bytes, std::size_t count, char* text) {
    if (!bytes || !text)
        return -1;
    static const char kHex[] = "0123456789abcdef";
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        text[2 * i] = kHex[b[i] >> 4];
        text[2 * i + 1] = kHex[b[i] & 15];
    }
    text[2 * count] = '\0';
    return 0;
}

// The message comes before the key here, but the netproto function takes the key first.
void HmacMd5(const void* message, std::size_t messageLength, const void* key, std::size_t keyLength,
             std::uint8_t digest[16]) {
    const netproto::Md5Value value = netproto::HmacMd5(key, keyLength, message, messageLength);
    std::memcpy(digest, value.data(), 16);
}

// outSize must include the final zero, which the result does not count: 16 encoded characters need
// room for 17.
int Base64EncodeText(const void* data, std::size_t length, char* text, std::size_t outSize) {
    const std::string encoded = netproto::Base64Encode(data, length);
    if (!text || encoded.size() + 1 > outSize)
        return -1;
    std::memcpy(text, encoded.c_str(), encoded.size() + 1);
    return int(encoded.size());
}

// Returns the number of bytes, or -1 for a foreign character, wrong padding or too little room; a
// null out just counts. For "TWE=" the second character completes 0x4D with 4 bits left, the third
// completes 0x61 with 2 left, and the result is 2. No zero is added.
int Base64DecodeText(const char* text, std::uint8_t* out, std::size_t outSize) {
    if (!text)
        return -1;
    std::uint32_t store = 0;
    int held = 0, sextets = 0;
    std::size_t written = 0;
    const char* p = text;
    for (; *p && *p != '='; ++p) {
        if (IsSpace(*p))
            continue;
        const int v = AlphabetIndex(*p);
        if (v < 0)
            return -1;
        store = store << 6 | std::uint32_t(v);
        held += 6;
        ++sextets;
        if (held >= 8) {
            held -= 8;
            if (out) {
                if (written >= outSize)
                    return -1;
                out[written] = std::uint8_t(store >> held);
            }
            ++written;
        }
    }
    // After the first '=': white space, and one more '=' only where the padding needs it.
    if (*p == '=') {
        int pads = 1;
        // Three characters in the last group need one '=', two need two, and a full group needs
        // none, so an '=' there is refused. A text that ends without any '=' is accepted.
        const int needed = (4 - sextets % 4) % 4;
        for (++p; *p; ++p) {
            if (IsSpace(*p))
                continue;
            if (*p == '=' && pads < needed) {
                ++pads;
                continue;
            }
            return -1;
        }
        if (pads > needed)
            return -1;
    }
    return int(written);
}

// Returns the bytes written: 16 for type 2 whatever the input length, inLength for type 3, and 0
// for other types, which leave out untouched.
int CCryptDispatcher::CryptEncode(void* out, const void* in, std::size_t inLength, const void* key,
                                  std::size_t keyLength, int type) {
    if (type == 2) {
        HmacMd5(in, inLength, key, keyLength, static_cast<std::uint8_t*>(out));
        return 16;
    }
    if (type == 3) {
        Blowfish cipher;
        cipher.SetKey(key, keyLength);
        cipher.Encrypt(in, out, inLength);
        return int(inLength);
    }
    return 0;
}

int CCryptDispatcher::CryptDecode(void* out, const void* in, std::size_t inLength, const void* key,
                                  std::size_t keyLength, int type) {
    // An HMAC cannot be turned back, so only the Blowfish type is decoded.
    if (type != 3)
        return 0;
    Blowfish cipher;
    cipher.SetKey(key, keyLength);
    cipher.Decrypt(in, out, inLength);
    return int(inLength);
}

} // namespace netsvc
