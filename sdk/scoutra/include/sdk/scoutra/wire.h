// The discovery exchange as the finder and the devices speak it over UDP (see scoutra.h): the
// settings, the datagram socket, and the frames of each step, built and read over the discovery frame
// format. Shared by the finder library and the simulated devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace scoutra {

enum : std::uint8_t {
    kInquiry = 3,
    kInquiryAnswer = 4,
    kSetNetwork = 6,
    kSetNetworkAnswer = 7,
    kChallengeRequest = 8,
    kChallengeAnswer = 9,
};
enum : std::uint8_t { kRefused = 1, kTaken = 2 };

constexpr std::size_t kChallengeLength = 32;

// The settings of scoutra.h.
std::uint16_t DiscoveryPort();
std::string BroadcastAddress();
int InquiryIntervalMs();

// What a device says of itself.
struct DeviceIdentity {
    std::string name, serial, mac, address, mask, version, text;
    int type = 0, port = 0, channels = 0, number = 0;
};

// A UDP socket that may broadcast, bound to `port` on every address (0: any free port; several
// devices share the discovery port, each receiving every broadcast). -1 on failure.
int OpenDatagram(std::uint16_t port);
// Sends a 260-byte frame; false when it was not sent.
bool SendFrame(int fd, const std::uint8_t* frame, const std::string& address, std::uint16_t port);
// Waits up to `timeoutMs` for a datagram (or for `wake` to become readable when it is >= 0): its size
// (0 on time-out or wake, -1 on error), the sender's address in `from` and port in `fromPort`.
int ReceiveFrame(int fd, int wake, std::uint8_t* buffer, std::size_t size, int timeoutMs, std::string* from,
                 std::uint16_t* fromPort);

// A received frame's payload fields, when it passes the frame checks (destination broadcast or
// `ownMac`, a null `ownMac` taking broadcast only).
struct Received {
    std::uint8_t type = 0, result = 0;
    std::uint32_t sequence = 0;
    std::string senderMac; // "aa-bb-cc-dd-ee-ff"
    const std::uint8_t* payload = nullptr;
};
std::optional<Received> ReadFrame(const std::uint8_t* frame, int size, const std::uint8_t* ownMac);

// The finder's frames, addressed to broadcast or to `mac`.
void BuildInquiry(std::uint8_t* frame, std::uint32_t sequence);
bool BuildChallengeRequest(std::uint8_t* frame, std::uint32_t sequence, const std::string& mac);
// The change: new address, mask and port, and HMAC-MD5 of the password keyed with the challenge.
bool BuildSetNetwork(std::uint8_t* frame, std::uint32_t sequence, const std::string& mac,
                     const std::string& address, const std::string& mask, int port,
                     const std::string& challenge, const std::string& password);

// The device's answers: a type with a result, from the device's MAC, address and mask, with its
// identity (or the challenge) in the block.
bool BuildAnswer(std::uint8_t* frame, std::uint8_t type, std::uint8_t result, std::uint32_t sequence,
                 const DeviceIdentity& device, const std::string& challenge = {});

// Reading the frames.
DeviceIdentity ReadIdentity(const Received& r);
std::string ReadChallenge(const Received& r);
struct NetworkChange {
    std::string address, mask;
    int port = 0;
};
NetworkChange ReadNetworkChange(const Received& r);
// True when the change carries the digest of `password` keyed with `challenge`.
bool ChangeAuthentic(const Received& r, const std::string& challenge, const std::string& password);

// Checks of the texts a change carries: a dotted unicast address (not 0.0.0.0, not a broadcast,
// multicast or reserved address) and a contiguous mask (not 0.0.0.0).
bool ValidUnicastAddress(const std::string& text);
bool ValidMask(const std::string& text);

} // namespace scoutra
