// MD5 (RFC 1321), HMAC-MD5 (RFC 2104) and base64 (standard alphabet, '=' padding).
// Small self-contained helpers shared by the device protocol login and, later, the mail and
// web code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netproto {

using Md5Value = std::array<std::uint8_t, 16>;

// Incremental MD5.
class Md5 {
public:
    Md5();
    void Update(const void* data, std::size_t size);
    Md5Value Final();

private:
    void Block(const std::uint8_t* p);
    std::uint32_t state_[4];
    std::uint64_t bytes_ = 0;
    std::uint8_t buffer_[64];
    std::size_t used_ = 0;
};

Md5Value Md5Digest(const void* data, std::size_t size);
inline Md5Value Md5Digest(std::string_view text) {
    return Md5Digest(text.data(), text.size());
}
// 32 lower-case hexadecimal characters.
std::string Md5ToHex(const Md5Value& digest);
Md5Value HmacMd5(const void* key, std::size_t keySize, const void* message, std::size_t messageSize);
inline Md5Value HmacMd5(std::string_view key, std::string_view message) {
    return HmacMd5(key.data(), key.size(), message.data(), message.size());
}
// Compares all bytes without an early exit.
bool DigestEqual(const std::uint8_t* a, const std::uint8_t* b, std::size_t size = 16);

// Base64 with the standard alphabet and '=' padding; the one coder of the program (login
// challenge, web server, dynamic DNS).
// Writes 4 characters for every started group of 3 bytes, no line breaks and no terminating zero.
// Returns the number of characters written, -1 when the data or the output is missing (a length of
// 0 writes nothing and returns 0, data or not).
int Base64Encode(const void* data, int length, char* out);
// Characters outside the alphabet are skipped, and so is an '=' in the first two positions of a
// group; an '=' in the third or fourth position ends the decoding after 1 or 2 bytes of that group,
// as does the end of the text (a trailing group of 2 or 3 characters gives 1 or 2 bytes). The output
// needs 3 bytes for every 4 characters. Returns the number of bytes written (0 without text or
// output).
int Base64Decode(const char* text, int length, std::uint8_t* out);

// The same, as strings.
std::string Base64Encode(std::string_view data);
std::vector<std::uint8_t> Base64Decode(std::string_view text);
inline std::string Base64Encode(const void* data, std::size_t length) {
    return Base64Encode(std::string_view(static_cast<const char*>(data), length));
}

} // namespace netproto
