/*
 * Builds outgoing discovery frames and decides whether a captured frame may be acted on.
 * BuildFrame fills a zeroed buffer from the sender's addresses and identity, then Seal writes the
 * checksum once the payload is complete. ValidFrame recomputes it with the same Checksum function,
 * taking the checksum field as zero just as Seal does. ParseHardware and ParseAddress turn address
 * text into bytes; the first reports bad text, the second substitutes 255.255.255.255.
 */
#include "brixcontrol/frame.h"

#include <cstdio>
#include <cstring>

namespace brix {

WORD Checksum(const BYTE* payload, int length) {
    DWORD sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2)
        sum += DWORD(payload[i]) | DWORD(payload[i + 1]) << 8;
    if (i < length)
        sum += payload[i];
    // The first fold can itself carry: 0x1FFFF becomes 0x10000, and the second fold brings that to
    // 1.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return WORD(~sum & 0xFFFF);
}

bool ValidFrame(const BYTE* frame, int captured, const BYTE ownHardware[6]) {
    if (captured < kHeaderSize + kPayloadSize)
        return false;
    if ((frame[12] << 8 | frame[13]) != kEtherType)
        return false;
    const BYTE* payload = frame + kHeaderSize;
    if (payload[kMarkerAt] != kMarker)
        return false;
    // The checksum covers exactly the 246-byte payload; a frame that claims to cover less
    // (down to nothing) would pass with bytes nobody checked.
    if (payload[kLengthAt] != kPayloadSize)
        return false;
    // The checksum field has to be zero while summing, and the captured bytes are const, so the
    // work is done on a copy.
    BYTE copy[kPayloadSize];
    std::memcpy(copy, payload, kPayloadSize);
    const WORD claimed = WORD(copy[kChecksumAt] << 8 | copy[kChecksumAt + 1]);
    copy[kChecksumAt] = copy[kChecksumAt + 1] = 0;
    if (Checksum(copy, kPayloadSize) != claimed)
        return false;
    static const BYTE broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The destination lies outside the checksummed payload and needs its own test.
    return std::memcmp(frame, broadcast, 6) == 0 || std::memcmp(frame, ownHardware, 6) == 0;
}

void BuildFrame(BYTE* frame, const BYTE hardware[6], const char* addressText, const char* maskText, BYTE type,
                BYTE result, const BYTE sequence[4], const BrixIdentity& identity) {
    std::memset(frame, 0, kFrameSize);
    std::memset(frame, 0xFF, 6);
    std::memcpy(frame + 6, hardware, 6);
    frame[12] = BYTE(kEtherType >> 8);
    frame[13] = BYTE(kEtherType);
    BYTE* p = frame + kHeaderSize;
    p[kMarkerAt] = kMarker;
    p[kVersion1At] = 1;
    p[kVersion2At] = 1;
    p[kLengthAt] = kPayloadSize;
    std::memcpy(p + kSequenceAt, sequence, 4);
    p[kHardwareLengthAt] = 6;
    p[kProtocolLengthAt] = 4;
    p[kTypeAt] = type;
    p[kResultAt] = result;
    std::memcpy(p + kSenderHardwareAt, hardware, 6);
    ParseAddress(addressText, p + kSenderAddressAt);
    std::memset(p + kTargetHardwareAt, 0xFF, 6);
    ParseAddress("", p + kTargetAddressAt);
    ParseAddress(maskText, p + kMaskAt);
    BrixIdentity block = identity;
    std::memcpy(p + kBlockAt, &block, sizeof block);
    // The block was copied in host byte order, so its four numbers are written again high byte
    // first: port 20480 (0x5000) becomes 00 00 50 00.
    WriteBig32(p + kBlockAt + 48, identity.port);
    WriteBig32(p + kBlockAt + 52, identity.number);
    WriteBig32(p + kBlockAt + 56, identity.channels);
    WriteBig32(p + kBlockAt + 60, identity.number2);
    Seal(frame);
}

void Seal(BYTE* frame) {
    BYTE* p = frame + kHeaderSize;
    p[kChecksumAt] = p[kChecksumAt + 1] = 0;
    const WORD sum = Checksum(p, kPayloadSize);
    p[kChecksumAt] = BYTE(sum >> 8);
    p[kChecksumAt + 1] = BYTE(sum);
}

bool ParseHardware(const char* text, BYTE out[6]) {
    unsigned v[6];
    char s1, s2, s3, s4, s5;
    // Six numbers and five separators make 11 conversions; out is untouched when fewer match.
    if (!text || std::sscanf(text, "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &v[0], &s1, &v[1], &s2, &v[2], &s3, &v[3],
                             &s4, &v[4], &s5, &v[5]) != 11)
        return false;
    for (int i = 0; i < 6; ++i)
        out[i] = BYTE(v[i]);
    return true;
}

void ParseAddress(const char* text, BYTE out[4]) {
    unsigned a, b, c, d;
    char extra;
    if (text && std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) == 4 && a < 256 && b < 256 &&
        c < 256 && d < 256) {
        out[0] = BYTE(a);
        out[1] = BYTE(b);
        out[2] = BYTE(c);
        out[3] = BYTE(d);
        return;
    }
    std::memset(out, 0xFF, 4);
}

} // namespace brix
