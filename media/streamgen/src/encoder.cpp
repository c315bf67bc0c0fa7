#include "media/streamgen/encoder.h"

#include "media/streamformat/demux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace streamgen {

namespace {

// libavcodec's free functions take the address of the pointer and null it, so each deleter passes
// the address of its own by-value copy.
struct CodecCtxDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecCtx = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// 3x5 digits for the burnt-in clock.
const char* const kGlyphs[12] = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111",
    "101101111001001", "111100111001111", "111100111101111", "111001001001001",
    "111101111101111", "111101111001111", "000010000010000", "000000000000010", // ':' '.'
};

// Each character takes a cell 4 columns wide, 3 for the glyph and 1 left as it was, so at scale 3
// the next one starts 12 pixels on. Unlit glyph dots are painted dark (16). Characters without a
// glyph still use up their cell, and pixels outside the picture are skipped.
void DrawText(BYTE* y, int stride, int width, int height, int x0, int y0, int scale, const char* text) {
    for (int c = 0; text[c] != 0; ++c) {
        int g = text[c] == ':' ? 10 : text[c] == '.' ? 11 : text[c] - '0';
        if (g < 0 || g > 11)
            continue;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                const BYTE v = kGlyphs[g][row * 3 + col] == '1' ? 235 : 16;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x0 + (c * 4 + col) * scale + dx, py = y0 + row * scale + dy;
                        if (px >= 0 && px < width && py >= 0 && py < height)
                            y[py * stride + px] = v;
                    }
            }
    }
}

// Finds the picture type from three sources: the encoder's quality statistics, whose fifth byte is
// the type, then the key flag, which overrules them, and last the display time. In that last case
// a packet shown before the latest reference is a B frame: after pts 0 and 3, pts 1 is below 3.
int KindOfPacket(const AVPacket* pkt, int64_t* maxRefPts) {
    size_t size = 0;
    const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    int kind = 0;
    if (stats != nullptr && size >= 5) {
        switch (stats[4]) {
        case AV_PICTURE_TYPE_I:
            kind = streamformat::PACKET_I_FRAME;
            break;
        case AV_PICTURE_TYPE_B:
            kind = streamformat::PACKET_B_FRAME;
            break;
        default:
            kind = streamformat::PACKET_P_FRAME;
            break;
        }
    }
    if (pkt->flags & AV_PKT_FLAG_KEY)
        kind = streamformat::PACKET_I_FRAME;
    if (kind == 0)
        kind = pkt->pts < *maxRefPts ? streamformat::PACKET_B_FRAME : streamformat::PACKET_P_FRAME;
    if (kind != streamformat::PACKET_B_FRAME && pkt->pts > *maxRefPts)
        *maxRefPts = pkt->pts;
    return kind;
}

bool EncodeAudio(const ClipOptions& o, EncodedClip* clip, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_MULAW);
    if (codec == nullptr) {
        *error = "no G.711 encoder";
        return false;
    }
    CodecCtx ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->time_base = {1, 8000};
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        *error = "G.711 encoder: " + AvError(rc);
        return false;
    }
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    // One chunk covers one picture: at 25 fps that is 320 samples, or 320 bytes of mu-law.
    const int samples = 8000 / o.fps;
    int64_t t = 0;
    for (int i = 0; i < o.frames; ++i) {
        // av_frame_unref at the end of the pass clears these fields, and av_frame_get_buffer needs
        // them to size the buffer, so they are set anew each time.
        frame->nb_samples = samples;
        frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&frame->ch_layout, 1);
        frame->sample_rate = 8000;
        av_frame_get_buffer(frame.get(), 0);
        auto* pcm = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int s = 0; s < samples; ++s, ++t) {
            // 440 Hz tone with a 1 kHz beep in the first 100 ms of every second.
            const double hz = (t % 8000) < 800 ? 1000.0 : 440.0;
            pcm[s] = int16_t(8000 * std::sin(2 * M_PI * hz * double(t) / 8000.0));
        }
        // t has already moved past this frame's samples, so stepping back gives its first one.
        frame->pts = t - samples;
        std::vector<BYTE> chunk;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) {
            *error = "G.711 encoding failed";
            return false;
        }
        while (avcodec_receive_packet(ctx.get(), pkt.get()) == 0) {
            chunk.insert(chunk.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt.get());
        }
        av_frame_unref(frame.get());
        clip->audio.push_back(std::move(chunk));
    }
    return true;
}

} // namespace

// Fills *yuv with tightly packed 4:2:0 planes, Y then U then V, without padding between rows. The
// background stays within 40 to 219, so the box at 220 differs from it everywhere.
void DrawTestPicture(int width, int height, int index, int fps, std::vector<BYTE>* yuv) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    yuv->assign(size_t(width) * height + 2 * size_t(cw) * ch, 0);
    BYTE* y = yuv->data();
    BYTE* u = y + size_t(width) * height;
    BYTE* v = u + size_t(cw) * ch;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[r * width + c] = BYTE(40 + ((c + 2 * index) * 160 / width + r * 20 / height) % 180);
    // A box that moves across the picture.
    const int box = height / 4, bx = (index * 3) % (width - box), by = height / 2;
    // The remainder taken for bx keeps the box inside the width: at 352 x 288 the box is 72 wide
    // and bx wraps at 280, so picture 100 has it at 20.
    for (int r = by; r < by + box && r < height; ++r)
        for (int c = bx; c < bx + box; ++c)
            y[r * width + c] = 220;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            u[r * cw + c] = BYTE(128 + (c - cw / 2) / 2);
            v[r * cw + c] = BYTE(128 + (r - ch / 2) / 2 + (index % 50) / 5);
        }
    // Clock: seconds.milliseconds of the frame's time and the frame index.
    const long ms = long(index) * 1000 / (fps > 0 ? fps : 25);
    char text[32];
    // Minutes, seconds and milliseconds: at 25 fps picture 1501 is 60040 ms and reads 01:00.040.
    std::snprintf(text, sizeof text, "%02ld:%02ld.%03ld", (ms / 60000) % 100, (ms / 1000) % 60, ms % 1000);
    const int scale = width >= 320 ? 3 : 2;
    DrawText(y, width, width, height, 4, 4, scale, text);
    std::snprintf(text, sizeof text, "%d", index);
    DrawText(y, width, width, height, 4, 4 + 7 * scale, scale, text);
}

bool EncodeClip(const ClipOptions& o, EncodedClip* clip, std::string* error) {
    *clip = EncodedClip{};
    clip->options = o;
    // Even sizes are needed because the chroma planes are copied at exactly half the width and
    // height. The clip keeps the options even when they are refused.
    if (o.width < 16 || o.height < 16 || o.width % 2 || o.height % 2 || o.fps < 1 || o.frames < 1 ||
        o.gop < 1 || o.bFrames < 0 || o.bFrames > 3) {
        *error = "bad clip options";
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = o.codec == VideoCodec::H264 ? avcodec_find_encoder_by_name("libx264")
                                                       : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) {
        *error = "no video encoder";
        return false;
    }
    CodecCtx ctx(avcodec_alloc_context3(codec));
    ctx->width = o.width;
    ctx->height = o.height;
    ctx->time_base = {1, o.fps};
    ctx->framerate = {o.fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = o.gop;
    ctx->max_b_frames = o.bFrames;
    ctx->bit_rate = o.bitRate;
    ctx->thread_count = 1;
    if (o.codec == VideoCodec::H264) {
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        // These settings hold x264 to the shape the grouping relies on: B frames are not used as
        // references, key frames come every gop pictures and no scene cut adds another. Closed
        // GOPs and repeated headers let decoding start at each key frame.
        const std::string params =
            "bframes=" + std::to_string(o.bFrames) +
            ":b-adapt=0:b-pyramid=none:scenecut=0:open-gop=0:repeat-headers=1:keyint=" +
            std::to_string(o.gop) + ":min-keyint=" + std::to_string(o.gop);
        av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    }
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        *error = "video encoder: " + AvError(rc);
        return false;
    }
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = o.width;
    frame->height = o.height;
    av_frame_get_buffer(frame.get(), 0);
    PacketPtr pkt(av_packet_alloc());
    std::vector<BYTE> yuv;
    int64_t maxRefPts = -1;
    // Takes whatever is ready and stops when the encoder wants more input or is at its end. pts
    // counts pictures, since the time base is one frame, so it serves as the display index.
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx.get(), pkt.get()) == 0) {
            EncodedFrame f;
            f.kind = KindOfPacket(pkt.get(), &maxRefPts);
            f.displayIndex = int(pkt->pts);
            f.data.assign(pkt->data, pkt->data + pkt->size);
            clip->frames.push_back(std::move(f));
            av_packet_unref(pkt.get());
        }
    };
    for (int i = 0; i < o.frames; ++i) {
        // The encoder may still hold the last picture to code B frames ahead of it; this gives the
        // frame a buffer of its own before it is overwritten.
        av_frame_make_writable(frame.get());
        (o.picture != nullptr ? o.picture : DrawTestPicture)(o.width, o.height, i, o.fps, &yuv);
        const BYTE* planes[3] = {yuv.data(), yuv.data() + o.width * o.height,
                                 yuv.data() + o.width * o.height + (o.width / 2) * (o.height / 2)};
        for (int p = 0; p < 3; ++p) {
            const int w = p ? o.width / 2 : o.width, h = p ? o.height / 2 : o.height;
            for (int r = 0; r < h; ++r)
                std::memcpy(frame->data[p] + r * frame->linesize[p], planes[p] + r * w, w);
        }
        frame->pts = i;
        frame->pict_type = (i % o.gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) {
            *error = "video encoding failed";
            return false;
        }
        drain();
    }
    // A null frame flushes the pictures still held back for reordering; without it the end of the
    // clip would be missing.
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    if (clip->frames.empty() || clip->frames[0].kind != streamformat::PACKET_I_FRAME) {
        *error = "the clip does not start with a key frame";
        return false;
    }
    // Coding order I0 P3 B1 B2 P6 B4 B5 gives the groups {0,1}, {1,3} and {4,3}, as first index
    // and count.
    for (size_t i = 0; i < clip->frames.size(); ++i) {
        if (clip->frames[i].kind == streamformat::PACKET_B_FRAME && !clip->groups.empty()) {
            ++clip->groups.back().count;
        } else {
            clip->groups.push_back({i, 1});
        }
    }
    if (o.audio && !EncodeAudio(o, clip, error))
        return false;
    return true;
}

} // namespace streamgen
