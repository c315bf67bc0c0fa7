// The small codecs behind the notification and DDNS clients: a Blowfish cipher whose initial
// P-array is a parameter (the router-style DDNS service starts it from zero), MD5 in hexadecimal,
// HMAC-MD5, base64 texts and the cipher dispatcher. MD5 and HMAC-MD5 themselves are the project's
// one implementation in the device protocol library.
#pragma once

#include "server/protocol/digest.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace netsvc {

class Blowfish {
public:
    enum class InitialP { Zero, Pi };

    // At most 56 key bytes are used.
    void SetKey(const void* key, std::size_t length, InitialP initial = InitialP::Zero);
    // Block halves as two 32-bit words.
    void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    // Copy `length` bytes from in to out, then encrypt (decrypt) every whole 8-byte block of out in
    // place, each block read as two little-endian words; trailing bytes stay as they are.
    void Encrypt(const void* in, void* out, std::size_t length) const;
    void Decrypt(const void* in, void* out, std::size_t length) const;

    const std::uint32_t* P() const { return p_.data(); }
    const std::uint32_t* S(int box) const { return s_[box].data(); }

private:
    std::uint32_t F(std::uint32_t x) const;
    std::array<std::uint32_t, 18> p_{};
    std::array<std::array<std::uint32_t, 256>, 4> s_{};
};

// 1.
int Md5Digest(const void* data, std::size_t count, std::uint8_t digest[16]);
// 2 x count lower-case hexadecimal digits and a terminating zero; -1 for a null input.
int Md5Hex(const void* bytes, std::size_t count, char* text);
void HmacMd5(const void* message, std::size_t messageLength, const void* key, std::size_t keyLength,
             std::uint8_t digest[16]);

// Standard base64 with '=' padding and a terminating zero: the text length, or -1 when it does not
// fit in outSize.
int Base64EncodeText(const void* data, std::size_t length, char* text, std::size_t outSize);
// The decoded length, or -1: white space is skipped, characters outside the alphabet fail, after
// the first '=' only white space and the padding's '=' may follow; output beyond outSize fails. A
// null output only counts.
int Base64DecodeText(const char* text, std::uint8_t* out, std::size_t outSize);

// Chooses the method by type: 2 HMAC-MD5 (16 bytes out), 3 Blowfish (zero initial P). Other types
// give 0.
class CCryptDispatcher {
public:
    virtual ~CCryptDispatcher() = default;
    int CryptEncode(void* out, const void* in, std::size_t inLength, const void* key, std::size_t keyLength,
                    int type);
    int CryptDecode(void* out, const void* in, std::size_t inLength, const void* key, std::size_t keyLength,
                    int type);
};

} // namespace netsvc
