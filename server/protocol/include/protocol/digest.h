// MD5 (RFC 1321), HMAC-MD5 (RFC 2104) and base64 (standard alphabet, '=' padding).
// Small self-contained helpers shared by the device protocol login and, later, the mail and
// web code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

std::string Base64Encode(const void* data, std::size_t size);
inline std::string Base64Encode(std::string_view text) {
    return Base64Encode(text.data(), text.size());
}
// Strict decoding: characters outside the alphabet, a length that is not a multiple of 4 or
// misplaced padding give nothing.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

} // namespace netproto
