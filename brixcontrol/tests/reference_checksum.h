// The frame checksum as the frame format describes it, written out apart from the library:
// 16-bit little-endian words over the first `length` payload bytes with the checksum field taken
// as zero, carries folded twice, one's complement.
#pragma once

#include <cstdint>

inline uint16_t ReferenceChecksum(const uint8_t* payload, int length) {
    unsigned long sum = 0;
    for (int i = 0; i < length; i += 2) {
        const unsigned low = (i == 12 || i == 13) ? 0u : payload[i];
        const unsigned high = i + 1 < length && i + 1 != 13 && i + 1 != 12 ? payload[i + 1] : 0u;
        sum += low + 256u * high;
    }
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(~sum);
}
