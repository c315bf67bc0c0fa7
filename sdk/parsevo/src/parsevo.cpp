/*
 * Puts a C interface over StreamDemuxer, with one Analyser behind each opaque handle. Input bytes
 * go into the demuxer until it refuses them, and packets are pulled out one at a time until -1
 * comes back. A 40-byte input that parses as a stream header is not taken as stream data: it is
 * compared with the stored header and either skipped or made a restart. After a refused input,
 * draining the held bytes resets the demuxer so that the same input can be given again.
 */
#include "sdk/parsevo/parsevo.h"

#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

using namespace streamformat;

namespace {

struct Analyser {
    DWORD capacity = 0;
    // The header in force, kept to tell a repeat of it from a switch to a different one.
    std::array<BYTE, kStreamHeaderSize> header{};
    std::unique_ptr<StreamDemuxer> demux;
    bool dataSeen = false; // stream bytes were input since the header
};

std::unique_ptr<StreamDemuxer> MakeDemuxer(const BYTE* header, DWORD capacity) {
    StreamHeaderInfo info;
    if (!ParseStreamHeader(header, kStreamHeaderSize, &info))
        return nullptr;
    DemuxOptions options;
    options.capacity = capacity;
    options.waitForKeyGroup = true; // recordings start at a key frame
    return StreamDemuxer::Create(info.systemFormat, header, options);
}

// Only an input of exactly 40 bytes can match, so a header cut up or joined to stream bytes goes
// to the demuxer as data.
bool IsStreamHeader(const BYTE* data, DWORD size) {
    StreamHeaderInfo info;
    return size == kStreamHeaderSize && ParseStreamHeader(data, size, &info);
}

} // namespace

PARSEVO_API VYKANA_HANDLE VYKANA_CreateStreamEx(DWORD bufferSize, const BYTE* header) {
    if (header == nullptr || bufferSize == 0)
        return nullptr;
    auto a = std::make_unique<Analyser>();
    a->capacity = bufferSize;
    a->demux = MakeDemuxer(header, bufferSize);
    if (!a->demux)
        return nullptr;
    std::memcpy(a->header.data(), header, kStreamHeaderSize);
    return a.release();
}

PARSEVO_API BOOL VYKANA_InputData(VYKANA_HANDLE handle, const BYTE* data, DWORD size) {
    auto* a = static_cast<Analyser*>(handle);
    if (a == nullptr || (data == nullptr && size != 0))
        return FALSE;
    if (IsStreamHeader(data, size)) {
        const bool same = std::memcmp(data, a->header.data(), kStreamHeaderSize) == 0;
        if (same && !a->dataSeen)
            return TRUE;
        // A header after data means a new connection: what is held belongs to the old one.
        if (same) {
            a->demux->Reset(0);
        } else {
            // Built before the old one is let go, so a failure leaves both the demuxer and the
            // stored header as they were.
            auto demux = MakeDemuxer(data, a->capacity);
            if (!demux)
                return FALSE;
            a->demux = std::move(demux);
            std::memcpy(a->header.data(), data, kStreamHeaderSize);
        }
        a->dataSeen = false;
        return TRUE;
    }
    if (!a->demux->Input(data, size))
        return FALSE;
    a->dataSeen = a->dataSeen || size > 0;
    return TRUE;
}

PARSEVO_API int VYKANA_GetRemainData(VYKANA_HANDLE handle, BYTE* buffer, DWORD* length) {
    auto* a = static_cast<Analyser*>(handle);
    if (a == nullptr || length == nullptr || (buffer == nullptr && *length != 0))
        return -1;
    // With 300 bytes held and *length at 100, 100 are copied and the reset below drops the other
    // 200.
    const DWORD n = DWORD(std::min<size_t>(*length, a->demux->Buffered()));
    if (n > 0)
        std::memcpy(buffer, a->demux->BufferedData(), n);
    *length = n;
    // Held bytes are an incomplete unit too large for the buffer; the stream goes on at the next
    // key frame.
    a->demux->Reset(0);
    return 0;
}

PARSEVO_API int VYKANA_GetOnePacketEx(VYKANA_HANDLE handle, VYKANA_PACKET_INFO* packet) {
    auto* a = static_cast<Analyser*>(handle);
    if (a == nullptr || packet == nullptr)
        return -1;
    StreamFrame frame;
    if (!a->demux->Next(&frame))
        return -1;
    std::memset(packet, 0, sizeof *packet);
    packet->nPacketType = frame.kind;
    // No copy is made: this is the demuxer's own pointer, which is why it holds only until the
    // next call.
    packet->pPacketBuffer = const_cast<BYTE*>(frame.data);
    packet->dwPacketSize = DWORD(frame.size);
    return 0;
}

PARSEVO_API void VYKANA_Destroy(VYKANA_HANDLE handle) {
    delete static_cast<Analyser*>(handle);
}
