/*
 * Turns a recorded stream into raw pictures and sound behind a plain C interface, with a demuxer
 * in front of libavcodec. A handle is created from the stream header, which picks the demuxer and
 * the decoders. Input bytes then go through the demuxer, each complete frame goes to its decoder,
 * and the results wait in a queue that the caller empties one by one. Input of length 0 brings out
 * what demuxer and decoders still hold. All state belongs to the handle and has no lock, so calls
 * on one handle must not overlap.
 */
#include "sdk/decodra/decodra.h"

#include "media/streamformat/codes.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kMark = 0x56594443;

struct OutFrame {
    LONG kind;
    LONG width, height, rate;
    std::vector<BYTE> data;
};

struct Decoder {
    // Valid compares this before a handle is used, and the destructor clears it.
    DWORD mark = kMark;
    int systemFormat = 0;
    std::unique_ptr<streamformat::StreamDemuxer> demux;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::deque<OutFrame> queue;
    // Owns the bytes that the last VY_STD_GetOneFrame handed out, so they outlive their place in
    // the queue.
    OutFrame current;
    std::vector<BYTE> payload;
    // Rate reported with pictures: the last positive one seen in a stream frame, 25 until then.
    int videoRate = 25;
    // Packets handed to each decoder and frames it gave back: a stream whose every packet was refused
    // does not hold what its header says.
    uint64_t videoIn = 0, videoOut = 0, audioIn = 0, audioOut = 0;

    ~Decoder() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        mark = 0;
    }

    // Empties the video decoder into the queue. One packet may yield no picture or several, so it
    // loops until the decoder has no more.
    void TakeVideoFrames() {
        while (avcodec_receive_frame(video, frame) == 0) {
            const int w = frame->width, h = frame->height;
            OutFrame out{VY_STD_FRAME_VIDEO, w, h, videoRate, {}};
            // Chroma sizes round up for odd pictures: 175x143 has 88x72 chroma planes, 25025 + 2 *
            // 6336 = 37697 bytes in all.
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            out.data.resize(size_t(w) * h + 2 * size_t(cw) * ch);
            BYTE* y = out.data.data();
            // V comes before U in the output, while the decoder's plane 1 is U and plane 2 is V.
            BYTE* v = y + size_t(w) * h;
            BYTE* u = v + size_t(cw) * ch;
            if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
                // Decoder rows may be padded, so planes are copied row by row by linesize into
                // rows without gaps.
                av_image_copy_plane(y, w, frame->data[0], frame->linesize[0], w, h);
                av_image_copy_plane(u, cw, frame->data[1], frame->linesize[1], cw, ch);
                av_image_copy_plane(v, cw, frame->data[2], frame->linesize[2], cw, ch);
            } else {
                // Other pixel formats are converted to 4:2:0 at the same size. The context is
                // reused while size and format stay the same and replaced when they change.
                sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (sws == nullptr)
                    continue;
                // The scaler writes U to entry 1 and V to entry 2; pointing these at u and v gives
                // the Y, V, U order without another copy.
                uint8_t* planes[4] = {y, u, v, nullptr};
                int strides[4] = {w, cw, cw, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
            }
            queue.push_back(std::move(out));
            ++videoOut;
            av_frame_unref(frame);
        }
    }

    void TakeAudioFrames() {
        while (avcodec_receive_frame(audio, frame) == 0) {
            // G.711 decodes to interleaved 16-bit; keep the first channel.
            const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1;
            // Audio has no picture size: width is 0 and height carries the channel count, 1.
            OutFrame out{VY_STD_FRAME_AUDIO, 0, 1, frame->sample_rate, {}};
            out.data.resize(size_t(frame->nb_samples) * 2);
            const auto* in = reinterpret_cast<const int16_t*>(frame->data[0]);
            auto* pcm = reinterpret_cast<int16_t*>(out.data.data());
            for (int i = 0; i < frame->nb_samples; ++i)
                pcm[i] = in[i * channels];
            queue.push_back(std::move(out));
            ++audioOut;
            av_frame_unref(frame);
        }
    }

    // Hands one demuxed frame to its decoder and queues what comes out. Frames of other kinds, or
    // of a kind whose decoder is not open, are dropped.
    void Decode(const streamformat::StreamFrame& f) {
        AVCodecContext* ctx = nullptr;
        if (streamformat::IsVideoKind(f.kind)) {
            ctx = video;
            if (f.frameRate > 0)
                videoRate = f.frameRate;
        } else if (f.kind == streamformat::PACKET_AUDIO) {
            ctx = audio;
        }
        if (ctx == nullptr)
            return;
        streamformat::ElementaryPayload(systemFormat, f, &payload);
        // Left before the counting below, so an empty payload cannot make Drain report failure.
        if (payload.empty())
            return;
        // Allocates the zeroed padding after the data that libavcodec decoders may read past the
        // end; the payload vector has none.
        if (av_new_packet(packet, int(payload.size())) < 0)
            return;
        std::memcpy(packet->data, payload.data(), payload.size());
        packet->pts = int64_t(f.timestampMs);
        avcodec_send_packet(ctx, packet); // a damaged frame is skipped; the stream goes on
        av_packet_unref(packet);
        // Refused packets count too, which is how Drain can tell that none could be decoded.
        ++(ctx == video ? videoIn : audioIn);
        // Output is taken after each packet. A decoder with full output would refuse the next one,
        // and that packet would be lost.
        Take(ctx);
    }

    void Take(AVCodecContext* ctx) {
        if (ctx == video)
            TakeVideoFrames();
        else
            TakeAudioFrames();
    }

    // The end of the stream: the frame the walker holds back and the pictures the video decoder keeps
    // for reordering come out. The decoders then take a new stream. False when a decoder was given
    // packets and could decode none of them.
    bool Drain() {
        streamformat::StreamFrame f;
        // The demuxer must be emptied first: after the null packet below a decoder accepts no more
        // data until it is flushed.
        while (demux->Flush(&f))
            Decode(f);
        for (AVCodecContext* ctx : {video, audio}) {
            if (ctx == nullptr)
                continue;
            // A null packet tells the decoder that the stream has ended, so it releases the
            // pictures it held back.
            if (avcodec_send_packet(ctx, nullptr) == 0)
                Take(ctx);
            // Ends the draining state; without it the decoder would refuse the packets of a next
            // stream.
            avcodec_flush_buffers(ctx);
        }
        // The counts run over the whole life of the handle. With 12 video packets in and no
        // picture out the answer is false, even if audio decoded.
        return (videoIn == 0 || videoOut > 0) && (audioIn == 0 || audioOut > 0);
    }
};

// Answers an opened decoder that the caller owns, or null on any failure.
AVCodecContext* OpenDecoder(AVCodecID id, int sampleRate = 0) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr)
        return nullptr;
    ctx->thread_count = 1;
    // G.711 data carries neither sample rate nor channel count, so both must be set before
    // opening. A rate of 0 becomes 8000.
    if (codec->type == AVMEDIA_TYPE_AUDIO) {
        ctx->sample_rate = sampleRate > 0 ? sampleRate : 8000;
        av_channel_layout_default(&ctx->ch_layout, 1);
    }
    // avcodec_free_context also sets ctx to null, so the return below reports the failure.
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

Decoder* Valid(VY_STD_HANDLE h) {
    auto* d = static_cast<Decoder*>(h);
    return d != nullptr && d->mark == kMark ? d : nullptr;
}

} // namespace

DECODRA_API int VY_STD_CreateHandle(const BYTE* header, DWORD headerLength, DWORD bufferSize,
                                    VY_STD_HANDLE* out) {
    // The header must be complete. *out is written on success alone, so a failed call leaves the
    // caller's variable as it was.
    if (header == nullptr || out == nullptr || headerLength < streamformat::kStreamHeaderSize)
        return 0;
    streamformat::StreamHeaderInfo info;
    if (!streamformat::ParseStreamHeader(header, headerLength, &info))
        return 0;
    auto d = std::make_unique<Decoder>();
    d->systemFormat = info.systemFormat;
    streamformat::DemuxOptions options;
    // The buffer has a floor of 64 KiB: a request for 1000 bytes gets 65536.
    options.capacity = bufferSize >= (64u << 10) ? bufferSize : (64u << 10);
    d->demux = streamformat::StreamDemuxer::Create(info.systemFormat, header, options);
    if (!d->demux)
        return 0;
    // This setting is global to libavutil and silences its log for the whole process.
    av_log_set_level(AV_LOG_QUIET);
    // H.264 is also used for any nonzero video format that is not matched below; format 0 opens no
    // video decoder.
    AVCodecID videoId = AV_CODEC_ID_H264;
    if (info.videoFormat == streamformat::VIDEO_MPEG4)
        videoId = AV_CODEC_ID_MPEG4;
    else if (info.videoFormat == streamformat::VIDEO_MPEG2)
        videoId = AV_CODEC_ID_MPEG2VIDEO;
    if (info.videoFormat != 0)
        d->video = OpenDecoder(videoId);
    if (info.audioFormat == streamformat::AUDIO_G711U)
        d->audio = OpenDecoder(AV_CODEC_ID_PCM_MULAW, int(info.audioSampleRate));
    else if (info.audioFormat == streamformat::AUDIO_G711A)
        d->audio = OpenDecoder(AV_CODEC_ID_PCM_ALAW, int(info.audioSampleRate));
    else if (info.audioFormat == streamformat::AUDIO_MP2)
        d->audio = OpenDecoder(AV_CODEC_ID_MP2);
    // One working decoder is enough; frames for the other are then dropped in Decode.
    if (d->video == nullptr && d->audio == nullptr)
        return 0;
    *out = d.release();
    return 1;
}

DECODRA_API int VY_STD_InputData(VY_STD_HANDLE h, const BYTE* data, DWORD length) {
    Decoder* d = Valid(h);
    if (d == nullptr)
        return 0;
    if (length == 0)
        return d->Drain() ? 1 : 0;
    if (data == nullptr)
        return 0;
    streamformat::StreamFrame f;
    while (length > 0) {
        // Feeds as much as fits, then takes out all complete frames, which makes room again. With
        // capacity 65536, 60000 bytes buffered and 10000 to come, 5536 go in first and 4464 in a
        // later round.
        const size_t room = d->demux->Capacity() - d->demux->Buffered();
        const DWORD piece = DWORD(room < length ? room : length);
        if (piece == 0) {
            // A frame larger than the buffer: drop what is buffered and go on with the new data.
            d->demux->Reset(0);
            continue;
        }
        d->demux->Input(data, piece);
        data += piece;
        length -= piece;
        while (d->demux->Next(&f))
            d->Decode(f);
    }
    return 1;
}

DECODRA_API int VY_STD_GetOneFrame(VY_STD_HANDLE h, DecodedFrameInfo* info) {
    Decoder* d = Valid(h);
    if (d == nullptr || info == nullptr || d->queue.empty())
        return 0;
    // Replaces the previous frame, so the data pointer from the last call ends here.
    d->current = std::move(d->queue.front());
    d->queue.pop_front();
    // Also zeroes the reserved fields.
    std::memset(info, 0, sizeof *info);
    info->kind = d->current.kind;
    info->data = d->current.data.data();
    info->width = d->current.width;
    info->height = d->current.height;
    info->rate = d->current.rate;
    info->length = DWORD(d->current.data.size());
    return 1;
}

// A null handle is ignored. Frames still queued are freed, as is the data of the last frame handed
// out.
DECODRA_API void VY_STD_DestroyHandle(VY_STD_HANDLE h) {
    if (Decoder* d = Valid(h))
        delete d;
}
