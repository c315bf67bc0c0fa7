/*
 * Serializes captured media into two container layouts by appending to a byte vector the caller
 * owns. One layout is a little-endian group header followed by its blocks; the other is a
 * big-endian program stream made of pack headers, stream maps and PES packets. Each public
 * function appends one finished element and keeps no state, so the order of elements is the
 * caller's job. Lengths that precede their contents come from scratch vectors or are patched in
 * afterwards.
 */
#include "media/streamformat/mux.h"

#include "media/streamformat/bytes.h"

#include <algorithm>

namespace streamformat {

namespace {
void AppendLe32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(v >> (8 * i)));
}

// Bitwise CRC, highest bit first, starting from all ones with no final inversion, so running it
// over data plus its big-endian CRC yields 0.
DWORD Crc32Mpeg(const BYTE* p, size_t n) {
    DWORD crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= DWORD(p[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// The year is one byte counted from 2000; the rest is packed into 40 bits with the month on top.
// Month 3, day 5 makes the first packed byte 0x32: 3 in the high nibble, then the upper four bits
// of the day.
void AppendTimeDescriptor(std::vector<BYTE>& out, const WallClock& c) {
    out.insert(out.end(), {0x40, 10, 'V', 'Y', 0, 0, BYTE(c.year - 2000)});
    uint64_t v = (uint64_t(c.month & 0xF) << 36) | (uint64_t(c.day & 0x1F) << 31) |
                 (uint64_t(c.hour & 0x1F) << 26) | (uint64_t(c.minute & 0x3F) << 20) |
                 (uint64_t(c.second & 0x3F) << 14) | (uint64_t(c.millisecond & 0x3FF) << 3);
    for (int i = 4; i >= 0; --i)
        out.push_back(BYTE(v >> (8 * i)));
}
} // namespace

void AppendGroup(std::vector<BYTE>& out, const GroupFields& g, const std::vector<BlockData>& blocks) {
    AppendLe32(out, 1);
    AppendLe32(out, g.firstNumber + 0x1000);
    AppendLe32(out, g.stamp64);
    AppendLe32(out, g.video ? 0x1000 : 0x1001);
    AppendLe32(out, DWORD(blocks.size()) + 0x1000);
    AppendLe32(out, g.sizeWord);
    AppendLe32(out, g.frameKind);
    // 25 is stored as the bare bias 0x1000, which Deliver reads back as 25; a rate of 30 becomes
    // 0x101E.
    AppendLe32(out, g.frameRate == 25 ? 0x1000 : DWORD(g.frameRate) + 0x1000);
    out.insert(out.end(), 12, 0);
    AppendLe32(out, PackGroupTime(g.wallClock));
    for (const auto& b : blocks) {
        // An index, not a pointer, because the insert may reallocate the vector.
        const size_t at = out.size();
        out.insert(out.end(), 20, 0);
        PutLe16(&out[at], b.type);
        PutLe32(&out[at + 16], b.size);
        out.insert(out.end(), b.data, b.data + b.size);
    }
}

void AppendPackHeader(std::vector<BYTE>& out, uint64_t scr, bool withFrameNumber, DWORD frameNumber) {
    const DWORD muxRate = 0x3FFFF; // in 50 byte/s units: no constraint
    out.insert(out.end(), {0, 0, 1, 0xBA});
    out.push_back(BYTE(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
    out.push_back(BYTE(scr >> 20));
    out.push_back(BYTE(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
    out.push_back(BYTE(scr >> 5));
    out.push_back(BYTE(((scr << 3) & 0xF8) | 0x04)); // SCR extension 0
    out.push_back(0x01);
    out.push_back(BYTE(muxRate >> 14));
    out.push_back(BYTE(muxRate >> 6));
    out.push_back(BYTE(((muxRate << 2) & 0xFC) | 0x03));
    // Six stuffing bytes bring the header to 20 bytes, with the frame number at offset 16.
    // ParseUnit recognizes a numbered pack by exactly that length.
    out.push_back(BYTE(0xF8 | (withFrameNumber ? 6 : 0)));
    if (withFrameNumber) {
        out.push_back(0xFF);
        out.push_back(0xFF);
        AppendBe32(out, frameNumber);
    }
}

void AppendProgramStreamMap(std::vector<BYTE>& out, const MapFields& m) {
    std::vector<BYTE> info;
    AppendTimeDescriptor(info, m.wallClock);
    std::vector<BYTE> entries;
    // Video entry with its video (and display) descriptor.
    std::vector<BYTE> vd = {0x42, 14, 'V', 'Y', 0, 0};
    AppendBe16(vd, m.width);
    AppendBe16(vd, m.height);
    vd.push_back(BYTE((m.bFrames & 3) << 5));
    vd.push_back(0);
    vd.push_back(0);
    // The interval is stored shifted left by one bit: 3600 gives 0x00, 0x1C, 0x20, and
    // ReadDescriptor gets back 28 * 128 + 16 = 3600.
    vd.push_back(BYTE(m.interval90k >> 15));
    vd.push_back(BYTE(m.interval90k >> 7));
    vd.push_back(BYTE(m.interval90k << 1));
    if (m.displayWidth != 0 || m.displayHeight != 0) {
        vd.insert(vd.end(), {0x44, 8, 'V', 'Y', 0, 0});
        AppendBe16(vd, m.displayWidth);
        AppendBe16(vd, m.displayHeight);
    }
    entries.push_back(m.videoStreamType);
    entries.push_back(0xE0);
    AppendBe16(entries, WORD(vd.size()));
    entries.insert(entries.end(), vd.begin(), vd.end());
    if (m.audio)
        entries.insert(entries.end(), {m.audioStreamType, 0xC0, 0, 0});
    if (m.privateData)
        entries.insert(entries.end(), {0xBF, 0xBF, 0, 0});

    const size_t start = out.size();
    out.insert(out.end(), {0, 0, 1, 0xBC, 0, 0, 0x80, 0x01});
    AppendBe16(out, WORD(info.size()));
    out.insert(out.end(), info.begin(), info.end());
    AppendBe16(out, WORD(entries.size()));
    out.insert(out.end(), entries.begin(), entries.end());
    // The length field counts what follows it: minus 6 for start code and length, plus 4 for the
    // CRC still to come.
    const size_t length = out.size() - start - 6 + 4;
    // Must be patched before the CRC is computed, since the CRC covers these two bytes.
    PutBe16(&out[start + 4], WORD(length));
    AppendBe32(out, Crc32Mpeg(&out[start], out.size() - start));
}

void AppendPesUnit(std::vector<BYTE>& out, BYTE streamId, uint64_t pts, bool priority, const BYTE* payload,
                   size_t size, size_t maxPayload) {
    // The 16-bit length also counts 9 header bytes, which caps a piece at 65526; the lower bound
    // of 1 guarantees that the loop advances.
    maxPayload = std::clamp<size_t>(maxPayload, 1, 65535 - 9);
    size_t done = 0;
    // Runs at least once, so an empty payload still yields one closing packet. Each piece repeats
    // the PTS, and a cleared low bit in the last header byte marks the final piece.
    do {
        const size_t piece = std::min(maxPayload, size - done);
        const bool last = done + piece == size;
        out.insert(out.end(), {0, 0, 1, streamId});
        AppendBe16(out, WORD(3 + 6 + piece));
        out.push_back(BYTE(0x80 | (priority ? 0x08 : 0)));
        out.push_back(0x80); // PTS only
        out.push_back(6);    // PTS + one stuffing byte
        out.push_back(BYTE(0x21 | ((pts >> 29) & 0x0E)));
        out.push_back(BYTE(pts >> 22));
        out.push_back(BYTE(((pts >> 14) & 0xFE) | 1));
        out.push_back(BYTE(pts >> 7));
        out.push_back(BYTE(((pts << 1) & 0xFE) | 1));
        out.push_back(last ? 0xFE : 0xFF);
        out.insert(out.end(), payload + done, payload + done + piece);
        done += piece;
    } while (done < size);
}

} // namespace streamformat
