/*
 * Builds, sends, receives and decodes the fixed-size frames that the finder and a device's
 * responder exchange as datagrams. Outgoing frames are filled by brix::BuildFrame; code that
 * writes fields into a built frame seals it again as its last step. Incoming bytes go from
 * ReceiveFrame through ReadFrame, which checks them and yields a Received pointing into the
 * caller's buffer. The functions that decode a Received do no size checks of their own, so they
 * must get one that came from ReadFrame, while its buffer is still intact. Port, broadcast address
 * and interval are looked up in the environment on each call.
 */
#include "sdk/scoutra/wire.h"

#include "brixcontrol/frame.h"
#include "platform/net/socket.h"
#include "server/protocol/digest.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scoutra {
namespace {

// A variable set to an empty text counts as not set.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Lower-case with dashes; senders are compared with this text, so its form must match what callers
// prepare. The 18 bytes are 12 digits, 5 dashes and the NUL.
std::string MacText(const std::uint8_t* p) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    return text;
}

std::string AddressText(const std::uint8_t* p) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return text;
}

// A text of a fixed-width field, up to its first NUL.
std::string FieldText(const std::uint8_t* p, std::size_t width) {
    // A field filled to its full width has no NUL, so the length is bounded by the width instead
    // of read with strlen.
    const char* s = reinterpret_cast<const char*>(p);
    return std::string(s, strnlen(s, width));
}

bool ParseDotted(const std::string& text, std::uint32_t* value) {
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &extra) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        return false;
    *value = a << 24 | b << 16 | c << 8 | d;
    return true;
}

const BrixIdentity kNoIdentity{};
const BYTE kFinderMac[6] = {0, 0, 0, 0, 0, 0};

// A request of the finder: its frame with a broadcast or MAC destination.
bool Request(std::uint8_t* frame, std::uint8_t type, std::uint32_t sequence, const std::string& mac) {
    BYTE seq[4];
    brix::WriteBig32(seq, sequence);
    brix::BuildFrame(frame, kFinderMac, "0.0.0.0", "0.0.0.0", type, 0, seq, kNoIdentity);
    // An empty text leaves the destination as BuildFrame wrote it.
    if (!mac.empty()) {
        BYTE target[6];
        if (!brix::ParseHardware(mac.c_str(), target))
            return false;
        // The destination stands in two places, at the start of the frame and in the payload, and
        // both must name the same device.
        std::memcpy(frame, target, 6);
        std::memcpy(frame + brix::kHeaderSize + brix::kTargetHardwareAt, target, 6);
    }
    // Must follow the last write into the frame.
    brix::Seal(frame);
    return true;
}

} // namespace

std::uint16_t DiscoveryPort() {
    const char* text = Setting("TAVO_SCOUTRA_PORT");
    // Text without a leading number converts to 0 and so falls back to the default, as does a
    // value out of range.
    const long port = text ? std::strtol(text, nullptr, 10) : 0;
    return port > 0 && port < 65536 ? std::uint16_t(port) : 8033;
}

std::string BroadcastAddress() {
    const char* text = Setting("TAVO_SCOUTRA_BROADCAST");
    std::uint32_t value;
    // A text that is not a dotted address is ignored, not reported.
    return text && ParseDotted(text, &value) ? text : "255.255.255.255";
}

int InquiryIntervalMs() {
    const char* text = Setting("TAVO_SCOUTRA_INTERVAL_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    // A value out of range is replaced, not clamped: 10 gives 3000, not 50.
    return ms >= 50 && ms <= 600000 ? int(ms) : 3000;
}

// Returns a descriptor the caller owns and must close, or -1.
int OpenDatagram(std::uint16_t port) {
    net::Socket s;
    if (net::OpenDatagram(net::Endpoint{htonl(INADDR_ANY), htons(port)}, true, &s) != net::Status::Ok)
        return -1;
    return s.Release();
}

// Always sends kFrameSize bytes, so `frame` must hold a whole frame.
bool SendFrame(int fd, const std::uint8_t* frame, const std::string& address, std::uint16_t port) {
    net::Endpoint to{0, htons(port)};
    return net::ParseAddress(address, &to.address) &&
           net::SendDatagram(fd, frame, brix::kFrameSize, &to) == net::Status::Ok;
}

// Returns the size of the datagram, 0 when the time ran out or the wake descriptor fired, -1 on an
// error. `from` and `fromPort` may be null and are written only when a datagram was received.
int ReceiveFrame(int fd, int wake, std::uint8_t* buffer, std::size_t size, int timeoutMs, std::string* from,
                 std::uint16_t* fromPort) {
    net::Waited set[2] = {{fd}, {wake}};
    const net::Status ready = net::Wait(set, 2, net::Idle(timeoutMs));
    // The wake descriptor wins over a waiting datagram, so a stop is not held up by a stream of
    // answers. It is not read here and therefore stays ready once written.
    if (ready == net::Status::TimedOut || (ready == net::Status::Ok && (set[1].ready || !set[0].ready)))
        return 0;
    if (ready != net::Status::Ok)
        return -1;
    std::size_t got = 0;
    net::Endpoint sender;
    // The wait above has already used up the time, so this call gets none; finding nothing after
    // all counts as a time-out.
    const net::Status received = net::ReceiveDatagram(fd, buffer, size, &got, &sender, net::Idle(0));
    if (received == net::Status::TimedOut)
        return 0;
    if (received != net::Status::Ok)
        return -1;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sender.address, text, sizeof text);
    if (from)
        *from = text;
    if (fromPort)
        *fromPort = ntohs(sender.port);
    return int(got);
}

// A device passes its own MAC; the finder passes null, and the broadcast address then stands in
// for it. The result's payload points into `frame`, which must outlive it.
std::optional<Received> ReadFrame(const std::uint8_t* frame, int size, const std::uint8_t* ownMac) {
    static const BYTE kBroadcastOnly[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (size < brix::kMinCaptured || size > brix::kMaxCaptured ||
        !brix::ValidFrame(frame, size, ownMac ? ownMac : kBroadcastOnly))
        return std::nullopt;
    Received r;
    r.payload = frame + brix::kHeaderSize;
    r.type = r.payload[brix::kTypeAt];
    r.result = r.payload[brix::kResultAt];
    r.sequence = brix::ReadBig32(r.payload + brix::kSequenceAt);
    r.senderMac = MacText(r.payload + brix::kSenderHardwareAt);
    return r;
}

void BuildInquiry(std::uint8_t* frame, std::uint32_t sequence) {
    // With no MAC to parse, Request cannot fail, so its result is not looked at.
    Request(frame, kInquiry, sequence, {});
}

bool BuildChallengeRequest(std::uint8_t* frame, std::uint32_t sequence, const std::string& mac) {
    return Request(frame, kChallengeRequest, sequence, mac);
}

bool BuildSetNetwork(std::uint8_t* frame, std::uint32_t sequence, const std::string& mac,
                     const std::string& address, const std::string& mask, int port,
                     const std::string& challenge, const std::string& password) {
    // Request seals the frame before the new address, mask, digest and port are written, hence the
    // second Seal at the end.
    std::uint32_t a, m;
    if (!ParseDotted(address, &a) || !ParseDotted(mask, &m) || port <= 0 || port > 65535 ||
        !Request(frame, kSetNetwork, sequence, mac))
        return false;
    std::uint8_t* p = frame + brix::kHeaderSize;
    brix::WriteBig32(p + brix::kTargetAddressAt, a);
    brix::WriteBig32(p + brix::kMaskAt, m);
    // The password itself is not written into the frame, only this digest over it and the
    // challenge; ChangeAuthentic computes the same one to compare.
    const netproto::Md5Value digest = netproto::HmacMd5(challenge, password);
    std::memcpy(p + brix::kDigestAt, digest.data(), digest.size());
    // The same place in the block where ReadIdentity and ReadNetworkChange look for the port.
    brix::WriteBig32(p + brix::kBlockAt + 48, std::uint32_t(port));
    brix::Seal(frame);
    return true;
}

bool BuildAnswer(std::uint8_t* frame, std::uint8_t type, std::uint8_t result, std::uint32_t sequence,
                 const DeviceIdentity& device, const std::string& challenge) {
    BYTE mac[6];
    if (!brix::ParseHardware(device.mac.c_str(), mac))
        return false;
    // The member names differ from what they carry: `number` holds the device type, `number2` the
    // device's number, `identity` the serial and `fourth` the free text. snprintf cuts texts that
    // are too long and keeps the NUL.
    BrixIdentity id{};
    std::snprintf(id.stationName, sizeof id.stationName, "%s", device.name.c_str());
    id.port = DWORD(device.port);
    id.number = DWORD(device.type);
    id.channels = DWORD(device.channels);
    id.number2 = DWORD(device.number);
    std::snprintf(id.version, sizeof id.version, "%s", device.version.c_str());
    std::snprintf(id.identity, sizeof id.identity, "%s", device.serial.c_str());
    std::snprintf(id.fourth, sizeof id.fourth, "%s", device.text.c_str());
    if (type == kChallengeAnswer) {
        // In a challenge answer the block carries the challenge instead of the identity; the rest
        // stays zero, and the min keeps a longer text from running on.
        id = BrixIdentity{};
        std::memcpy(&id, challenge.data(), std::min(challenge.size(), kChallengeLength));
    }
    BYTE seq[4];
    brix::WriteBig32(seq, sequence);
    brix::BuildFrame(frame, mac, device.address.c_str(), device.mask.c_str(), type, result, seq, id);
    return true;
}

DeviceIdentity ReadIdentity(const Received& r) {
    const std::uint8_t* p = r.payload;
    const std::uint8_t* block = p + brix::kBlockAt;
    DeviceIdentity d;
    d.mac = r.senderMac;
    d.address = AddressText(p + brix::kSenderAddressAt);
    d.mask = AddressText(p + brix::kMaskAt);
    // The block is a 48-byte name, four 32-bit numbers from 48 to 63, then three 48-byte texts at
    // 64, 112 and 160, ending at 208. The numbers are passed on as received, with no range check.
    d.name = FieldText(block, 48);
    d.port = int(brix::ReadBig32(block + 48));
    d.type = int(brix::ReadBig32(block + 52));
    d.channels = int(brix::ReadBig32(block + 56));
    d.number = int(brix::ReadBig32(block + 60));
    d.version = FieldText(block + 64, 48);
    d.serial = FieldText(block + 112, 48);
    d.text = FieldText(block + 160, 48);
    return d;
}

std::string ReadChallenge(const Received& r) {
    return FieldText(r.payload + brix::kBlockAt, kChallengeLength);
}

NetworkChange ReadNetworkChange(const Received& r) {
    NetworkChange c;
    // The address to take is in the target field; the sender field describes whoever sent the
    // request.
    c.address = AddressText(r.payload + brix::kTargetAddressAt);
    c.mask = AddressText(r.payload + brix::kMaskAt);
    c.port = int(brix::ReadBig32(r.payload + brix::kBlockAt + 48));
    return c;
}

bool ChangeAuthentic(const Received& r, const std::string& challenge, const std::string& password) {
    // A missing or cut challenge never authenticates, whatever digest the frame carries.
    if (challenge.size() != kChallengeLength)
        return false;
    const netproto::Md5Value digest = netproto::HmacMd5(challenge, password);
    return netproto::DigestEqual(digest.data(), r.payload + brix::kDigestAt, digest.size());
}

bool ValidUnicastAddress(const std::string& text) {
    std::uint32_t a;
    if (!ParseDotted(text, &a))
        return false;
    const std::uint32_t first = a >> 24;
    return a != 0 && first != 0 && first < 224 && (a & 0xFF) != 0xFF;
}

bool ValidMask(const std::string& text) {
    std::uint32_t m;
    if (!ParseDotted(text, &m) || m == 0)
        return false;
    const std::uint32_t inverted = ~m;
    return (inverted & (inverted + 1)) == 0;
}

} // namespace scoutra
