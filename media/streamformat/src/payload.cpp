/*
 * Strips the container framing from a demuxed frame and leaves the elementary bytes, either by
 * skipping fixed-size headers or by walking the packets and joining their PES payloads.
 */
#include "media/streamformat/bytes.h"
#include "media/streamformat/demux.h"

namespace streamformat {

void ElementaryPayload(int systemFormat, const StreamFrame& f, std::vector<BYTE>* out) {
    out->clear();
    const BYTE* p = f.data;
    size_t left = f.size;
    if (systemFormat == SYSTEM_PRIVATE) {
        // The data of block 0 begins at the group header, so it loses 48 + 20 = 68 bytes; later
        // blocks lose 20.
        const size_t skip = (f.blockIndex == 0 ? 48 : 0) + 20;
        if (left > skip)
            out->assign(p + skip, p + left);
        return;
    }
    while (left >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        size_t length;
        if (p[3] == 0xBA) {
            if (left < 14)
                return;
            length = 14 + (p[13] & 7);
        } else {
            length = size_t(Be16(p + 4)) + 6;
        }
        if (length > left)
            return;
        const bool pes = p[3] == 0xE0 || p[3] == 0xC0 || p[3] == 0xBF || p[3] == 0xBD;
        if (pes && length >= 9 && 9 + size_t(p[8]) <= length)
            out->insert(out->end(), p + 9 + p[8], p + length);
        p += length;
        left -= length;
    }
}

} // namespace streamformat
