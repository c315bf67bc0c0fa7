// The discovery frame, shared by the responder and the finder and devices that speak it: a 14-byte Ethernet
// II header of EtherType 0x8033 and a 246-byte payload.
#pragma once

#include "brixcontrol/brixcontrol.h"

namespace brix {

constexpr int kHeaderSize = 14;
constexpr int kPayloadSize = 246;
constexpr int kFrameSize = kHeaderSize + kPayloadSize;
constexpr WORD kEtherType = 0x8033;
constexpr BYTE kMarker = 0x21;
constexpr int kMinCaptured = 80;
constexpr int kMaxCaptured = 500;

// Payload offsets.
enum : int {
    kMarkerAt = 0,
    kVersion1At = 1,
    kVersion2At = 2,
    kLengthAt = 3,
    kSequenceAt = 4,
    kHardwareLengthAt = 8,
    kProtocolLengthAt = 9,
    kTypeAt = 10,
    kResultAt = 11,
    kChecksumAt = 12,
    kSenderHardwareAt = 14,
    kSenderAddressAt = 20,
    kTargetHardwareAt = 24,
    kTargetAddressAt = 30,
    kMaskAt = 34,
    kBlockAt = 38,
    kDigestAt = 38,        // digest of the shared text (type 6), or the proposed text (type 10)
    kGatewayAt = 54,       // block offset 16: gateway of a type-2 result 3 or a type-6 request
    kCurrentDigestAt = 54, // type 10: digest of the current shared text
};

// Checksum over the first `length` payload bytes as the payload holds them (the caller zeroes
// the checksum field): 16-bit little-endian words, carries folded twice, one's complement.
WORD Checksum(const BYTE* payload, int length);

// The checks a captured frame must pass: EtherType, marker, the full payload length 246 within
// the captured bytes, the checksum, and a destination that is broadcast or `ownHardware`.
bool ValidFrame(const BYTE* frame, int captured, const BYTE ownHardware[6]);

// Builds a 260-byte frame. `sequence` is copied as given (four bytes, network order).
void BuildFrame(BYTE* frame, const BYTE hardware[6], const char* addressText, const char* maskText, BYTE type,
                BYTE result, const BYTE sequence[4], const BrixIdentity& identity);

// Recomputes the checksum of a 260-byte frame after its payload was changed.
void Seal(BYTE* frame);

// "aa-bb-cc-dd-ee-ff" (or with ':') into six bytes.
bool ParseHardware(const char* text, BYTE out[6]);

// Dotted IPv4 text into four bytes in network order; text that is not an address (the empty
// text included) gives FF FF FF FF, as the system's address conversion does.
void ParseAddress(const char* text, BYTE out[4]);

inline DWORD ReadBig32(const BYTE* p) {
    return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3];
}
inline void WriteBig32(BYTE* p, DWORD v) {
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}

} // namespace brix
