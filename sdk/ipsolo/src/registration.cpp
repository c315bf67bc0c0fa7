/*
 * Converts registrations, queries and their replies between structs and the byte layout sent over
 * TCP. The variable-length encoders write a zero placeholder for the total length, append
 * length-prefixed fields, and call PutLength last, once the size is known. The decoders check the
 * total and the kind number at offset 8, then walk the fields with one offset that must land
 * exactly on the end. Lengths and ports are little-endian, while addresses go highest byte first.
 * Nothing is shared between calls.
 */
#include "sdk/ipsolo/registration.h"

#include <cstring>

namespace ipsolo {
namespace {

void Le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(std::uint8_t(x >> (8 * i)));
}
std::uint32_t GetLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
// Used for addresses: the bytes C0 A8 01 0A give 0xC0A8010A, which is 192.168.1.10.
std::uint32_t GetBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void Field(std::vector<std::uint8_t>& v, const void* data, std::size_t n) {
    Le32(v, std::uint32_t(n));
    auto p = static_cast<const std::uint8_t*>(data);
    v.insert(v.end(), p, p + n);
}

// Reads one length-prefixed field at `at` and moves past it; false when it runs past the end.
bool ReadField(const std::uint8_t* data, std::size_t size, std::size_t& at, std::string& out) {
    if (at + 4 > size)
        return false;
    std::uint32_t n = GetLe32(data + at);
    at += 4;
    // Compared with the bytes that remain instead of adding n to the offset, so a huge claimed
    // length cannot wrap the sum. The subtraction cannot go below zero because the check above
    // left at least 4 bytes.
    if (n > size - at)
        return false;
    out.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return true;
}

// Overwrites the first 4 bytes, so the vector must already hold the placeholder. The total counts
// those 4 bytes too.
void PutLength(std::vector<std::uint8_t>& v) {
    std::uint32_t n = std::uint32_t(v.size());
    for (int i = 0; i < 4; ++i)
        v[std::size_t(i)] = std::uint8_t(n >> (8 * i));
}

} // namespace

// With an 8-byte name and a 13-byte identity the size is 17 fixed bytes + 12 + 17 + 10 + 6 = 62.
std::vector<std::uint8_t> EncodeRegistration(const Registration& r) {
    std::vector<std::uint8_t> v;
    Le32(v, 0); // total length, filled below
    Le32(v, 0);
    Le32(v, 1);
    v.push_back(1);
    for (int i = 3; i >= 0; --i)
        v.push_back(std::uint8_t(r.address >> (8 * i)));
    Field(v, r.name.data(), r.name.size());
    Field(v, r.identity.data(), r.identity.size());
    Field(v, r.mac.data(), r.mac.size());
    std::uint8_t port[2] = {std::uint8_t(r.port), std::uint8_t(r.port >> 8)};
    Field(v, port, 2);
    PutLength(v);
    return v;
}

std::optional<Registration> DecodeRegistration(const std::uint8_t* data, std::size_t size) {
    // The fixed part ends at offset 17, so this check must come before the reads at offsets 8 to
    // 16.
    if (size < 17 || size > kMaxRegistration || GetLe32(data) != size)
        return std::nullopt;
    if (GetLe32(data + 8) != 1 || data[12] != 1)
        return std::nullopt;
    Registration r;
    r.address = GetBe32(data + 13);
    std::size_t at = 17;
    auto field = [&](std::string& out) { return ReadField(data, size, at, out); };
    std::string mac, port;
    if (!field(r.name) || !field(r.identity) || !field(mac) || !field(port))
        return std::nullopt;
    if (r.identity.empty() || r.identity.size() > kMaxIdentity || mac.size() != 6 || port.size() != 2 ||
        at != size)
        return std::nullopt;
    // The identity is later handed to callbacks as a C string, which an embedded zero would cut
    // short.
    if (r.identity.find('\0') != std::string::npos)
        return std::nullopt;
    std::memcpy(r.mac.data(), mac.data(), 6);
    // The casts matter where char is signed: the low byte 0x90 of port 8080 would otherwise
    // sign-extend and spoil the high byte.
    r.port = std::uint16_t(std::uint8_t(port[0]) | std::uint8_t(port[1]) << 8);
    return r;
}

std::array<std::uint8_t, 16> EncodeRegistrationReply(bool accepted) {
    std::array<std::uint8_t, 16> a{};
    a[0] = 16;
    a[12] = accepted ? 1 : 0;
    return a;
}

// Takes the 4 length bytes off the total, so 16 gives 12 bytes still to read; 0 means the length
// is out of range.
std::size_t ReplyBodyLength(const std::uint8_t lengthField[4]) {
    std::uint32_t n = GetLe32(lengthField);
    return n < 5 || n > 47 ? 0 : n - 4;
}

// The body starts after the length field, so its index 8 is byte 12 of the whole reply, where
// EncodeRegistrationReply puts the answer.
bool ReplyAccepted(const std::uint8_t* body, std::size_t size) {
    return size > 8 && body[8] == 1;
}

std::vector<std::uint8_t> EncodeQuery(const Query& q) {
    std::vector<std::uint8_t> v;
    Le32(v, 0);
    Le32(v, 0);
    Le32(v, 2);
    v.push_back(1);
    Field(v, q.name.data(), q.name.size());
    Field(v, q.serial.data(), q.serial.size());
    PutLength(v);
    return v;
}

std::optional<Query> DecodeQuery(const std::uint8_t* data, std::size_t size) {
    if (size < 13 || size > kMaxRegistration || GetLe32(data) != size || GetLe32(data + 8) != 2 ||
        data[12] != 1)
        return std::nullopt;
    Query q;
    std::size_t at = 13;
    if (!ReadField(data, size, at, q.name) || !ReadField(data, size, at, q.serial) || at != size)
        return std::nullopt;
    // A query with both fields empty would match every live entry in the table, so it is refused
    // here.
    if ((q.name.empty() && q.serial.empty()) || q.name.size() > kMaxName || q.serial.size() > kMaxIdentity)
        return std::nullopt;
    return q;
}

std::array<std::uint8_t, kQueryReplySize> EncodeQueryReply(const QueryReply& r) {
    std::array<std::uint8_t, kQueryReplySize> a{};
    a[0] = kQueryReplySize;
    a[8] = 2;
    // When nothing was found, the flag, address and port stay zero.
    if (r.found) {
        a[12] = 1;
        for (int i = 0; i < 4; ++i)
            a[std::size_t(13 + i)] = std::uint8_t(r.address >> (8 * (3 - i)));
        a[17] = std::uint8_t(r.port);
        a[18] = std::uint8_t(r.port >> 8);
    }
    return a;
}

std::optional<QueryReply> DecodeQueryReply(const std::uint8_t* data, std::size_t size) {
    if (size != kQueryReplySize || GetLe32(data) != kQueryReplySize || GetLe32(data + 8) != 2 || data[12] > 1)
        return std::nullopt;
    QueryReply r;
    r.found = data[12] == 1;
    r.address = GetBe32(data + 13);
    r.port = std::uint16_t(data[17] | data[18] << 8);
    return r;
}

} // namespace ipsolo
