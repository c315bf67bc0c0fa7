// The registration message a station or device sends to an IP server, and the server's reply.
// Little-endian integers; texts are length-prefixed without a terminator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ipsolo {

struct Registration {
    std::uint32_t address = 0; // host order, first octet most significant
    std::string name;          // client name
    std::string identity;      // identification text, used as the serial
    std::array<std::uint8_t, 6> mac{};
    std::uint16_t port = 0;
};

constexpr std::size_t kMaxRegistration = 256;
constexpr std::size_t kMaxIdentity = 47;

std::vector<std::uint8_t> EncodeRegistration(const Registration& r);
// Rejects a message whose total length differs from its size or exceeds kMaxRegistration, whose
// fields run past its end, or whose identity, MAC or port have the wrong length.
std::optional<Registration> DecodeRegistration(const std::uint8_t* data, std::size_t size);
// 16 bytes {16, 0, 0, accepted} with byte 12 = 1 when accepted.
std::array<std::uint8_t, 16> EncodeRegistrationReply(bool accepted);
// The client's reading of a reply: a total length L (counting its own 4 bytes) of 5..47, then L - 4
// bytes whose byte 8 is 1 when the server accepted. ReplyBodyLength gives L - 4, or 0 when L is out
// of range; ReplyAccepted judges the body.
std::size_t ReplyBodyLength(const std::uint8_t lengthField[4]);
bool ReplyAccepted(const std::uint8_t* body, std::size_t size);

// A query on the query port: where the station or device registered under a name and/or serial
// is. Framed as a registration (total length, 0, kind 2, 1) with two fields, name and serial; an
// empty field matches any, but one of them must be given.
struct Query {
    std::string name, serial;
};
constexpr std::size_t kMaxName = 64;
std::vector<std::uint8_t> EncodeQuery(const Query& q);
std::optional<Query> DecodeQuery(const std::uint8_t* data, std::size_t size);
// The reply: 20 bytes {20, 0, 2}, byte 12 = 1 when found, bytes 13..16 the address (first octet
// first), 17..18 the port (little-endian), byte 19 = 0.
struct QueryReply {
    bool found = false;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};
constexpr std::size_t kQueryReplySize = 20;
std::array<std::uint8_t, kQueryReplySize> EncodeQueryReply(const QueryReply& r);
std::optional<QueryReply> DecodeQueryReply(const std::uint8_t* data, std::size_t size);

} // namespace ipsolo
