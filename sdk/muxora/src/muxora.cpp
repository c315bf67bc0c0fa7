/*
 * Repackages a private system stream as a program stream, frame by frame. Create checks and copies
 * the source header and builds the demuxer; InputData then feeds that demuxer, drains every
 * finished frame from it and passes each picture or sound frame through EmitFrame to the callback.
 * The new stream header goes out on the first accepted InputData, so the callback has to be
 * registered before that call. Nothing here locks, so calls on one handle must not overlap.
 */
#include "sdk/muxora/muxora.h"

#include "media/streamformat/codes.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/mux.h"
#include "media/streamformat/stream_header.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace streamformat;

namespace {

// The demuxer holds at most this much of a frame still arriving.
constexpr size_t kHeldBytes = 4u << 20;

struct Transform {
    BYTE header[kStreamHeaderSize];
    StreamHeaderInfo info;
    std::unique_ptr<StreamDemuxer> demux;
    size_t maxPayload = 65000;
    bool started = false;
    bool headerSent = false;
    MUXORA_OUTPUT_CALLBACK callback = nullptr;
    void* user = nullptr;
    // Reused from frame to frame. A record handed to the callback points into out, which the next
    // record overwrites.
    std::vector<BYTE> out, payload;
};

Transform* From(MUXORA_HANDLE handle) {
    return static_cast<Transform*>(handle);
}

void Emit(Transform* t, DWORD kind) {
    // Without a callback the record is dropped, not kept for later.
    if (!t->callback || t->out.empty())
        return;
    MUXORA_OUTPUT record{t->out.data(), static_cast<DWORD>(t->out.size()), kind};
    t->callback(&record, t->user);
}

// The new stream's header: the source's coding words over the program-stream format.
void EmitHeader(Transform* t) {
    const StreamFileHeader h = MakeCurrentHeader(
        SYSTEM_PROGRAM, WORD(t->info.videoFormat), WORD(t->info.audioFormat), BYTE(t->info.audioChannels),
        BYTE(t->info.audioBitsPerSample), t->info.audioSampleRate, t->info.audioBitRate);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&h);
    t->out.assign(bytes, bytes + sizeof h);
    Emit(t, MUXORA_OUTPUT_HEADER);
    t->headerSent = true;
}

void EmitFrame(Transform* t, const StreamFrame& f) {
    const bool video = IsVideoKind(f.kind);
    if (!video && f.kind != PACKET_AUDIO)
        return; // analysis records and the like stay with the source
    // Milliseconds to the 90 kHz clock: 40 ms becomes 3600.
    const uint64_t pts = f.timestampMs * 90;
    t->out.clear();
    // A negative frame number means there is none: the flag is then false and the number 0.
    AppendPackHeader(t->out, pts, f.frameNumber >= 0, f.frameNumber >= 0 ? DWORD(f.frameNumber) : 0);
    if (f.kind == PACKET_I_FRAME) {
        MapFields map;
        map.videoStreamType = t->info.videoFormat == VIDEO_H264 ? PS_TYPE_H264_VIDEO : PS_TYPE_MPEG4_VIDEO;
        map.audio = t->info.audioFormat != 0;
        map.wallClock = f.wallClock;
        map.width = f.width;
        map.height = f.height;
        // A rate of 0 or less counts as 25, giving an interval of 3600 ticks; a rate of 30 gives
        // 3000.
        const int rate = f.frameRate > 0 ? f.frameRate : 25;
        map.interval90k = DWORD(90000 / rate);
        AppendProgramStreamMap(t->out, map);
    }
    ElementaryPayload(SYSTEM_PRIVATE, f, &t->payload);
    // 0xE0 and 0xC0 are the MPEG stream ids of the first video and the first audio stream.
    AppendPesUnit(t->out, video ? 0xE0 : 0xC0, pts, f.kind != PACKET_B_FRAME, t->payload.data(),
                  t->payload.size(), t->maxPayload);
    Emit(t, video ? MUXORA_OUTPUT_VIDEO : MUXORA_OUTPUT_AUDIO);
}

} // namespace

MUXORA_API int MUXORA_Create(MUXORA_HANDLE* handle, const MUXORA_PARAM* param) {
    if (!handle)
        return MUXORA_ERROR;
    *handle = nullptr;
    if (!param || !param->pHeader || param->dwHeaderLen != kStreamHeaderSize ||
        param->dwTarget != MUXORA_TARGET_PROGRAM_STREAM)
        return MUXORA_ERROR;
    auto t = std::unique_ptr<Transform>(new (std::nothrow) Transform);
    if (!t)
        return MUXORA_ERROR;
    // Copied first, so that parsing and the demuxer work on the transform's own bytes and the
    // caller may reuse its buffer.
    std::memcpy(t->header, param->pHeader, kStreamHeaderSize);
    if (!ParseStreamHeader(t->header, kStreamHeaderSize, &t->info) || t->info.systemFormat != SYSTEM_PRIVATE)
        return MUXORA_ERROR;
    DemuxOptions options;
    options.capacity = kHeldBytes;
    t->demux = StreamDemuxer::Create(SYSTEM_PRIVATE, t->header, options);
    if (!t->demux)
        return MUXORA_ERROR;
    // 0 and values from 65,000 up keep the default, which stays below the 65,535 that the 16-bit
    // PES length field can express.
    if (param->dwMaxPayload > 0 && param->dwMaxPayload < 65000)
        t->maxPayload = param->dwMaxPayload;
    *handle = t.release();
    return MUXORA_OK;
}

MUXORA_API int MUXORA_Start(MUXORA_HANDLE handle, DWORD, DWORD) {
    if (!handle)
        return MUXORA_ERROR;
    // Only the flag changes: a start after a stop goes on with the held data and sends no second
    // header.
    From(handle)->started = true;
    return MUXORA_OK;
}

MUXORA_API int MUXORA_RegisterOutputDataCallBack(MUXORA_HANDLE handle, MUXORA_OUTPUT_CALLBACK callback,
                                                 void* user) {
    if (!handle)
        return MUXORA_ERROR;
    From(handle)->callback = callback;
    From(handle)->user = user;
    return MUXORA_OK;
}

MUXORA_API int MUXORA_InputData(MUXORA_HANDLE handle, DWORD kind, const BYTE* data, DWORD length) {
    Transform* t = From(handle);
    if (!t || !t->started || kind != MUXORA_INPUT_STREAM || (!data && length))
        return MUXORA_ERROR;
    if (!t->headerSent)
        EmitHeader(t);
    // Earlier calls drained the finished frames, so the reset below costs only data not yet handed
    // out.
    if (!t->demux->Input(data, length)) {
        // A frame larger than the demuxer may hold: drop what is held and start at the next group.
        t->demux->Reset(0);
        if (!t->demux->Input(data, length))
            return MUXORA_ERROR;
    }
    StreamFrame frame;
    while (t->demux->Next(&frame))
        EmitFrame(t, frame);
    return MUXORA_OK;
}

MUXORA_API int MUXORA_Stop(MUXORA_HANDLE handle) {
    if (!handle)
        return MUXORA_ERROR;
    // A frame still incomplete is not flushed; it stays in the demuxer until more data or the
    // release.
    From(handle)->started = false;
    return MUXORA_OK;
}

MUXORA_API int MUXORA_Release(MUXORA_HANDLE handle) {
    // Deleting null does nothing, so a null handle only yields the error below.
    delete From(handle);
    return handle ? MUXORA_OK : MUXORA_ERROR;
}
