#include "pipeline.h"

#include "platform/win32/win32.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>

namespace convera {

namespace {

constexpr int kPictures = 10;
constexpr size_t kRingUnits = 25;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

AVCodecID VideoId(int choice) {
    switch (choice) {
    case 0:
        return AV_CODEC_ID_MPEG4;
    case 1:
        return AV_CODEC_ID_MSMPEG4V3;
    case 2:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_MSMPEG4V2;
    }
}

AVCodecID AudioId(int choice) {
    switch (choice) {
    case 0:
        return AV_CODEC_ID_AAC;
    case 1:
        return AV_CODEC_ID_MP2;
    case 2:
        return AV_CODEC_ID_PCM_S16LE;
    default:
        return AV_CODEC_ID_FLAC;
    }
}

const AVCodec* FindEncoder(int id) {
    if (id == AV_CODEC_ID_H264) {
        if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264"))
            return x264;
    }
    return avcodec_find_encoder(AVCodecID(id));
}

bool IsPcm(int id) {
    return id == AV_CODEC_ID_PCM_S16LE;
}

// The decoded rate when the encoder takes it, else the lowest rate it takes above it, else its
// highest (MPEG-1 Layer II has no 8 kHz).
int EncoderRate(const AVCodec* codec, int decoded) {
    if (codec->supported_samplerates == nullptr)
        return decoded;
    int above = 0, highest = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == decoded)
            return decoded;
        if (*r > decoded && (above == 0 || *r < above))
            above = *r;
        if (*r > highest)
            highest = *r;
    }
    return above != 0 ? above : highest;
}

} // namespace

void Log(const char* text) {
    std::fprintf(stderr, "Convera: %s\n", text);
}

LONG CheckPara(const ConvertPara& p) {
    if (int64_t(p.width) * p.height <= 0 || p.width <= 0)
        return R_PARA;
    if (p.frameRate < 1)
        return R_PARA;
    if (p.videoBitRate < 1000 || p.videoBitRate > 1000000000)
        return R_PARA;
    if (p.audioBitRate < 8000)
        return R_PARA;
    if (p.formatSelector < 0 || p.formatSelector > 2)
        return R_PARA;
    if (p.contentKind < 1 || p.contentKind > 3)
        return R_PARA;
    if (p.videoCodec < 0 || p.videoCodec > 3)
        return R_PARA;
    if (p.audioCodec < 0 || p.audioCodec > 2)
        return R_PARA;
    return CONVERA_OK;
}

// ---- MuxWriter ----

MuxWriter::~MuxWriter() {
    Stop();
}

LONG MuxWriter::Open(const std::string& destination, const InputDescription& input, const Settings& s) {
    destination_ = destination;
    audioUnit_ = 1280;
    input_ = input;
    settings_ = s;
    if (s.selector == 1)
        SetCodecs(AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2);
    else if (s.selector == 2)
        SetCodecs(AV_CODEC_ID_H264, AV_CODEC_ID_AAC);

    const AVOutputFormat* of = av_guess_format(nullptr, destination_.c_str(), nullptr);
    if (of == nullptr)
        return R_SETUP;
    if (avformat_alloc_output_context2(&format_, of, nullptr, destination_.c_str()) < 0 || format_ == nullptr)
        return R_SETUP;
    packet_ = av_packet_alloc();
    if (packet_ == nullptr)
        return R_MEMORY;
    const std::string name = of->name;
    const bool globalHeader = name == "mp4" || name == "mov" || name == "3gp";

    if (s.content != CONVERA_CONTENT_AUDIO && of->video_codec != AV_CODEC_ID_NONE) {
        if (s.width <= 0 || s.height <= 0 || s.rate <= 0)
            return R_SETUP;
        if (videoId_ == 0)
            return R_MISSING_SETTING;
        const AVCodec* codec = FindEncoder(videoId_);
        if (codec == nullptr)
            return R_NO_ENCODER;
        videoStream_ = avformat_new_stream(format_, nullptr);
        videoCodec_ = avcodec_alloc_context3(codec);
        if (videoStream_ == nullptr || videoCodec_ == nullptr)
            return R_SETUP;
        AVCodecContext* c = videoCodec_;
        c->bit_rate = s.videoBitRate;
        c->bit_rate_tolerance = s.videoBitRate;
        c->rc_max_rate = s.videoBitRate;
        c->rc_min_rate = s.videoBitRate;
        c->rc_buffer_size = s.videoBitRate;
        c->rc_initial_buffer_occupancy = int(int64_t(s.videoBitRate) * 3 / 4);
        c->width = s.width;
        c->height = s.height;
        c->time_base = {1, s.rate};
        c->framerate = {s.rate, 1};
        c->gop_size = 12;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->thread_count = 2;
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (std::strcmp(codec->name, "libx264") == 0)
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
        if (avcodec_open2(c, codec, nullptr) < 0)
            return R_VIDEO_OPEN;
        avcodec_parameters_from_context(videoStream_->codecpar, c);
        videoStream_->time_base = c->time_base;
        for (int i = 0; i < kPictures; ++i) {
            AVFrame* f = av_frame_alloc();
            if (f == nullptr)
                return R_MEMORY;
            f->format = AV_PIX_FMT_YUV420P;
            f->width = s.width;
            f->height = s.height;
            if (av_frame_get_buffer(f, 0) < 0) {
                av_frame_free(&f);
                return R_MEMORY;
            }
            pictures_.push_back({f});
            free_.push_back(f);
        }
    }
    if (s.content != CONVERA_CONTENT_VIDEO && of->audio_codec != AV_CODEC_ID_NONE) {
        ResetRing(audioUnit_);
        if (audioId_ == 0)
            return R_MISSING_AUDIO;
        if (input.sampleRate <= 0)
            return R_MISSING_SETTING;
        const AVCodec* codec = FindEncoder(audioId_);
        if (codec == nullptr)
            return R_NO_ENCODER;
        audioStream_ = avformat_new_stream(format_, nullptr);
        audioCodec_ = avcodec_alloc_context3(codec);
        if (audioStream_ == nullptr || audioCodec_ == nullptr)
            return R_MISSING_AUDIO;
        AVCodecContext* c = audioCodec_;
        c->bit_rate = s.audioBitRate;
        c->sample_rate = EncoderRate(codec, input.sampleRate);
        av_channel_layout_default(&c->ch_layout, 1);
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        if (codec->sample_fmts != nullptr)
            c->sample_fmt = codec->sample_fmts[0];
        c->time_base = {1, c->sample_rate};
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return R_AUDIO_OPEN;
        if (c->sample_rate != input.sampleRate) {
            if (swr_alloc_set_opts2(&resampler_, &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate,
                                    &c->ch_layout, AV_SAMPLE_FMT_S16, input.sampleRate, 0, nullptr) < 0 ||
                swr_init(resampler_) < 0)
                return R_AUDIO_OPEN;
        }
        avcodec_parameters_from_context(audioStream_->codecpar, c);
        audioStream_->time_base = c->time_base;
        encodeUnit_ = IsPcm(audioId_) || c->frame_size <= 0 ? audioUnit_ : size_t(c->frame_size);
        audioFrame_ = av_frame_alloc();
        if (audioFrame_ == nullptr)
            return R_MEMORY;
    }
    if (!(of->flags & AVFMT_NOFILE)) {
        if (LONG rc = OpenOutput(); rc != CONVERA_OK)
            return rc;
    }
    if (avformat_write_header(format_, nullptr) < 0)
        return R_HEADER;
    headerWritten_ = true;
    return CONVERA_OK;
}

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteOutput(void* opaque, const uint8_t* data, int size) {
#else
int WriteOutput(void* opaque, uint8_t* data, int size) {
#endif
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(opaque), data, DWORD(size), &written, nullptr) ||
        written != DWORD(size))
        return AVERROR(EIO);
    return size;
}

int64_t SeekOutput(void* opaque, int64_t offset, int whence) {
    const HANDLE file = static_cast<HANDLE>(opaque);
    LARGE_INTEGER to{}, at{};
    if (whence & AVSEEK_SIZE)
        return GetFileSizeEx(file, &at) ? at.QuadPart : -1;
    const int from = whence & ~AVSEEK_FORCE;
    const DWORD method = from == SEEK_SET ? FILE_BEGIN : from == SEEK_CUR ? FILE_CURRENT : FILE_END;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, &at, method) ? at.QuadPart : -1;
}

} // namespace

LONG MuxWriter::OpenOutput() {
    constexpr int kBuffer = 1 << 16;
    output_ = CreateFile(destination_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output_ == INVALID_HANDLE_VALUE)
        return R_OUTPUT_OPEN;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (buffer != nullptr)
        format_->pb = avio_alloc_context(buffer, kBuffer, 1, output_, nullptr, WriteOutput, SeekOutput);
    if (format_->pb == nullptr) {
        av_free(buffer);
        return R_MEMORY;
    }
    return CONVERA_OK;
}

void MuxWriter::CloseOutput() {
    if (format_ != nullptr && format_->pb != nullptr) {
        avio_flush(format_->pb);
        av_freep(&format_->pb->buffer);
        avio_context_free(&format_->pb);
    }
    if (output_ != INVALID_HANDLE_VALUE)
        CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
}

void MuxWriter::ResetRing(size_t unit) {
    std::lock_guard<std::mutex> lock(ringLock_);
    audioUnit_ = unit;
    ring_.assign(unit * kRingUnits, 0);
    ringRead_ = ringWrite_ = ringFill_ = 0;
    if (audioCodec_ != nullptr && (IsPcm(audioId_) || audioCodec_->frame_size <= 0))
        encodeUnit_ = unit;
}

LONG MuxWriter::Input(const BYTE* data, DWORD length, bool video, const InputDescription& in) {
    if (format_ == nullptr || !headerWritten_)
        return R_SETUP;
    LONG rc = CONVERA_OK;
    if (video) {
        if (settings_.content == CONVERA_CONTENT_AUDIO || videoCodec_ == nullptr)
            return CONVERA_OK;
        AVFrame* pic = nullptr;
        {
            std::lock_guard<std::mutex> lock(poolLock_);
            if (!free_.empty()) {
                pic = free_.front();
                free_.pop_front();
            }
        }
        // No free picture: offer it again. The encoding thread serves pictures whenever it has no
        // audio, so waiting never blocks it, and no recorded frame is lost.
        if (pic == nullptr)
            return R_NO_PICTURE;
        const int w = in.width, h = in.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        const BYTE* y = data;
        const BYTE* v = y + size_t(w) * h; // the decoder's second plane is V
        const BYTE* u = v + size_t(cw) * ch;
        av_frame_make_writable(pic);
        if (w == settings_.width && h == settings_.height) {
            av_image_copy_plane(pic->data[0], pic->linesize[0], y, w, w, h);
            av_image_copy_plane(pic->data[1], pic->linesize[1], u, cw, cw, ch);
            av_image_copy_plane(pic->data[2], pic->linesize[2], v, cw, cw, ch);
        } else {
            if (scaler_ == nullptr || scaleWidth_ != w || scaleHeight_ != h) {
                sws_freeContext(scaler_);
                scaler_ = sws_getContext(w, h, AV_PIX_FMT_YUV420P, settings_.width, settings_.height,
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
                scaleWidth_ = w;
                scaleHeight_ = h;
            }
            if (scaler_ == nullptr) {
                std::lock_guard<std::mutex> lock(poolLock_);
                free_.push_back(pic);
                return R_SETUP;
            }
            const uint8_t* src[4] = {y, u, v, nullptr};
            const int strides[4] = {w, cw, cw, 0};
            sws_scale(scaler_, src, strides, 0, h, pic->data, pic->linesize);
        }
        std::lock_guard<std::mutex> lock(poolLock_);
        filled_.push_back(pic);
    } else {
        if (settings_.content == CONVERA_CONTENT_VIDEO || audioCodec_ == nullptr)
            return CONVERA_OK;
        if (length != audioUnit_)
            ResetRing(length);
        // A full ring: offer it again; the encoding thread serves audio whenever it has no picture.
        std::lock_guard<std::mutex> lock(ringLock_);
        if (ring_.size() - ringFill_ < length)
            return R_RING_FULL;
        for (DWORD i = 0; i < length; ++i) {
            ring_[ringWrite_] = data[i];
            ringWrite_ = (ringWrite_ + 1) % ring_.size();
        }
        ringFill_ += length;
    }
    if (!threadStarted_ && rc == CONVERA_OK) {
        threadStarted_ = true;
        stop_ = false;
        try {
            thread_ = std::thread([this] { EncodingThread(); });
        } catch (...) {
            threadStarted_ = false;
            return R_THREAD;
        }
    }
    return rc;
}

LONG MuxWriter::WritePackets(AVCodecContext* ctx, AVStream* stream) {
    for (;;) {
        const int rc = avcodec_receive_packet(ctx, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return CONVERA_OK;
        if (rc < 0)
            return ctx == videoCodec_ ? R_VIDEO_ENCODE : R_AUDIO_ENCODE;
        // Every picture lasts one frame time; without it MP4 gives the last picture no time at all.
        if (ctx == videoCodec_ && packet_->duration == 0)
            packet_->duration = 1;
        av_packet_rescale_ts(packet_, ctx->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        if (av_interleaved_write_frame(format_, packet_) < 0)
            return R_WRITE;
    }
}

// Moves the queued audio to the encoder's rate and encodes one frame of it. At the end (drain) the
// resampler's tail and a last partial frame go out too: shorter when the encoder takes a short last
// frame, else padded with silence.
LONG MuxWriter::AudioStep(bool drain) {
    if (audioCodec_ == nullptr)
        return R_NOTHING_AUDIO;
    std::vector<int16_t> decoded;
    size_t unit = 0;
    {
        std::lock_guard<std::mutex> lock(ringLock_);
        unit = encodeUnit_;
        decoded.resize(ringFill_ / 2);
        auto* bytes = reinterpret_cast<BYTE*>(decoded.data());
        for (size_t i = 0; i < decoded.size() * 2; ++i) {
            bytes[i] = ring_[ringRead_];
            ringRead_ = (ringRead_ + 1) % ring_.size();
        }
        ringFill_ -= decoded.size() * 2;
    }
    auto resample = [&](const int16_t* in, int count) {
        const int room = swr_get_out_samples(resampler_, count);
        if (room <= 0)
            return;
        const size_t at = pending_.size();
        pending_.resize(at + size_t(room));
        auto* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
        const auto* src = reinterpret_cast<const uint8_t*>(in);
        const int got = swr_convert(resampler_, &out, room, in != nullptr ? &src : nullptr, count);
        pending_.resize(at + size_t(got > 0 ? got : 0));
    };
    if (!decoded.empty()) {
        if (resampler_ != nullptr)
            resample(decoded.data(), int(decoded.size()));
        else
            pending_.insert(pending_.end(), decoded.begin(), decoded.end());
    }
    const bool pcm = IsPcm(audioId_) || audioCodec_->frame_size <= 0;
    const size_t frame = pcm ? unit / 2 : unit; // samples
    if (frame > 0 && pending_.size() >= frame)
        return EncodeAudio(frame);
    if (!drain)
        return R_NOTHING_AUDIO;
    if (resampler_ != nullptr)
        resample(nullptr, 0);
    if (pending_.empty())
        return R_NOTHING_AUDIO;
    if (pending_.size() >= frame)
        return EncodeAudio(frame);
    const bool shortLast = pcm || (audioCodec_->codec->capabilities &
                                   (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
    const size_t samples = pending_.size();
    if (!shortLast)
        pending_.resize(frame, 0);
    return EncodeAudio(shortLast ? samples : frame);
}

LONG MuxWriter::EncodeAudio(size_t samplesToEncode) {
    const int samples = int(samplesToEncode);
    AVFrame* f = audioFrame_;
    av_frame_unref(f);
    f->nb_samples = samples;
    f->format = audioCodec_->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &audioCodec_->ch_layout);
    f->sample_rate = audioCodec_->sample_rate;
    if (av_frame_get_buffer(f, 0) < 0)
        return R_MEMORY;
    const int16_t* in = pending_.data();
    switch (audioCodec_->sample_fmt) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        for (int i = 0; i < samples; ++i)
            reinterpret_cast<float*>(f->data[0])[i] = float(in[i]) / 32768.0f;
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        for (int i = 0; i < samples; ++i)
            reinterpret_cast<int32_t*>(f->data[0])[i] = int32_t(in[i]) << 16;
        break;
    default:
        std::memcpy(f->data[0], in, size_t(samples) * 2);
        break;
    }
    pending_.erase(pending_.begin(), pending_.begin() + samples);
    f->pts = audioPts_;
    audioPts_ += samples;
    if (avcodec_send_frame(audioCodec_, f) < 0)
        return R_AUDIO_ENCODE;
    return WritePackets(audioCodec_, audioStream_);
}

LONG MuxWriter::VideoStep() {
    AVFrame* pic = nullptr;
    {
        std::lock_guard<std::mutex> lock(poolLock_);
        if (filled_.empty())
            return R_NOTHING_VIDEO;
        pic = filled_.front();
        filled_.pop_front();
    }
    pic->pts = videoPts_++;
    LONG rc =
        avcodec_send_frame(videoCodec_, pic) < 0 ? R_VIDEO_ENCODE : WritePackets(videoCodec_, videoStream_);
    std::lock_guard<std::mutex> lock(poolLock_);
    free_.push_back(pic);
    return rc;
}

void MuxWriter::EncodingThread() {
    while (!stop_) {
        LONG rc;
        const int kind = settings_.content;
        if (kind == CONVERA_CONTENT_AUDIO_VIDEO) {
            if (videoStream_ == nullptr || audioStream_ == nullptr) {
                rc = videoStream_ != nullptr   ? VideoStep()
                     : audioStream_ != nullptr ? AudioStep(false)
                                               : R_MISSING_SETTING;
            } else {
                // The stream that is behind goes first; when it has nothing queued the other one
                // moves on, so that the reading thread never waits on a queue that nobody empties.
                const double at = double(audioPts_) / audioCodec_->sample_rate;
                const double vt = double(videoPts_) / settings_.rate;
                if (at < vt) {
                    rc = AudioStep(false);
                    if (rc == R_NOTHING_AUDIO)
                        rc = VideoStep();
                } else {
                    rc = VideoStep();
                    if (rc == R_NOTHING_VIDEO)
                        rc = AudioStep(false);
                }
            }
        } else if (kind == CONVERA_CONTENT_AUDIO) {
            rc = AudioStep(false);
        } else {
            rc = VideoStep();
        }
        if (rc == R_NOTHING_VIDEO || rc == R_NOTHING_AUDIO) {
            Pause(1);
            continue;
        }
        if (rc != CONVERA_OK)
            break;
    }
}

void MuxWriter::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    threadStarted_ = false;
    if (format_ != nullptr && headerWritten_) {
        // What is queued is encoded too: a stop after the end of the source must not lose the last
        // pictures and audio. Then the encoders give up what they hold back.
        if (videoCodec_ != nullptr)
            while (VideoStep() == CONVERA_OK) {
            }
        if (audioCodec_ != nullptr)
            while (AudioStep(true) == CONVERA_OK) {
            }
        if (videoCodec_ != nullptr && avcodec_send_frame(videoCodec_, nullptr) >= 0)
            WritePackets(videoCodec_, videoStream_);
        if (audioCodec_ != nullptr && avcodec_send_frame(audioCodec_, nullptr) >= 0)
            WritePackets(audioCodec_, audioStream_);
        av_write_trailer(format_);
    }
    avcodec_free_context(&videoCodec_);
    avcodec_free_context(&audioCodec_);
    CloseOutput();
    if (format_ != nullptr) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    for (auto& p : pictures_)
        av_frame_free(&p.frame);
    pictures_.clear();
    free_.clear();
    filled_.clear();
    av_frame_free(&audioFrame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    swr_free(&resampler_);
    pending_.clear();
    videoStream_ = audioStream_ = nullptr;
    headerWritten_ = false;
    ring_.clear();
    ringRead_ = ringWrite_ = ringFill_ = 0;
    videoPts_ = audioPts_ = 0;
}

// ---- EncodeStage ----

LONG EncodeStage::Configure(const ConvertPara& p, const std::string& destination) {
    destination_ = destination;
    if (!writer_)
        writer_ = std::make_unique<MuxWriter>();
    if (LONG rc = CheckPara(p); rc != CONVERA_OK)
        return rc;
    if (p.formatSelector == 0) {
        videoChoice_ = p.videoCodec;
        audioChoice_ = p.audioCodec;
    }
    settings_ = {p.formatSelector, p.width,       p.height,      p.audioBitRate,
                 p.frameRate,      p.contentKind, p.videoBitRate};
    haveSettings_ = true;
    stop_ = false;
    return CONVERA_OK;
}

LONG EncodeStage::InputFrame(const DecodedFrameInfo* f) {
    if (f == nullptr || !haveSettings_)
        return R_PARA;
    if (!configured_) {
        if (settings_.content == CONVERA_CONTENT_AUDIO)
            videoReady_ = true;
        if (settings_.content == CONVERA_CONTENT_VIDEO)
            audioReady_ = true;
        if (f->kind == VY_STD_FRAME_AUDIO && !audioReady_) {
            if (f->height == 0 || f->rate == 0)
                return R_FRAME;
            input_.sampleRate = f->rate;
            audioReady_ = true;
        } else if (f->kind == VY_STD_FRAME_VIDEO && !videoReady_) {
            if (f->width == 0 || f->height == 0)
                return R_FRAME;
            input_.width = f->width;
            input_.height = f->height;
            input_.rate = f->rate == 0 ? 1 : f->rate;
            videoReady_ = true;
        }
        if (!(audioReady_ && videoReady_)) {
            Keep(*f);
            return CONVERA_OK;
        }
        Settings s = settings_;
        if (input_.rate > 0 && input_.rate < s.rate)
            s.rate = input_.rate;
        sourceRate_ = input_.rate;
        // Frames are dropped to reach a requested rate below the recording's.
        targetRate_ = settings_.rate < sourceRate_ ? settings_.rate : 0;
        if (settings_.selector == 0) {
            const int v = int(VideoId(videoChoice_)), a = int(AudioId(audioChoice_));
            if (v == 0)
                return R_MISSING_SETTING;
            if (a == 0)
                return R_MISSING_AUDIO;
            writer_->SetCodecs(v, a);
        }
        if (LONG rc = writer_->Open(destination_, input_, s); rc != CONVERA_OK) {
            writer_->Stop();
            return rc;
        }
        configured_ = true;
        // The frames that came while the other stream was still unknown go first.
        std::deque<KeptFrame> kept;
        kept.swap(kept_);
        for (KeptFrame& k : kept) {
            k.info.data = k.data.data();
            if (LONG rc = Offer(k.info); rc != CONVERA_OK)
                return rc;
        }
    }
    return Offer(*f);
}

LONG EncodeStage::Offer(const DecodedFrameInfo& f) {
    if (f.kind == VY_STD_FRAME_VIDEO)
        return OfferVideo(f);
    if (f.kind == VY_STD_FRAME_AUDIO)
        return OfferAudio(f);
    return CONVERA_OK;
}

// Keeps a copy of a frame that came before the output could be configured. A stream that goes on
// for long without the other kind loses its oldest frames: the copies are bounded.
void EncodeStage::Keep(const DecodedFrameInfo& f) {
    constexpr size_t kKeptFrames = 100;
    if (f.data == nullptr || f.length == 0 || (f.kind != VY_STD_FRAME_VIDEO && f.kind != VY_STD_FRAME_AUDIO))
        return;
    if (kept_.size() == kKeptFrames)
        kept_.pop_front();
    kept_.push_back({f, std::vector<BYTE>(f.data, f.data + f.length)});
}

LONG EncodeStage::OfferVideo(const DecodedFrameInfo& f) {
    if (f.width == 0 || f.height == 0 || f.data == nullptr || f.length == 0)
        return R_FRAME;
    if (settings_.content == CONVERA_CONTENT_AUDIO)
        return CONVERA_OK;
    ++videoCount_;
    if (targetRate_ > 0 && sourceRate_ > targetRate_) {
        // Keep frame n when the fractional part of n x target / source is below target / source.
        const uint64_t scaled = videoCount_ * uint64_t(targetRate_);
        if (scaled % uint64_t(sourceRate_) >= uint64_t(targetRate_))
            return CONVERA_OK;
    }
    if (f.width != input_.width || f.height != input_.height) {
        input_.width = f.width;
        input_.height = f.height;
        input_.rate = f.rate;
    }
    for (;;) {
        const LONG rc = writer_->Input(f.data, f.length, true, input_);
        if (rc != R_NO_PICTURE)
            return rc;
        if (stop_)
            return CONVERA_OK;
        Pause(2);
    }
}

LONG EncodeStage::OfferAudio(const DecodedFrameInfo& f) {
    if (f.data == nullptr || f.length == 0)
        return R_AUDIO_DATA;
    if (settings_.content == CONVERA_CONTENT_VIDEO)
        return CONVERA_OK;
    for (;;) {
        const LONG rc = writer_->Input(f.data, f.length, false, input_);
        if (rc != R_RING_FULL)
            return rc;
        if (stop_)
            return CONVERA_OK;
        Pause(2);
    }
}

void EncodeStage::Stop() {
    stop_ = true;
    if (writer_)
        writer_->Stop();
    configured_ = audioReady_ = videoReady_ = false;
    kept_.clear();
    videoCount_ = 0;
    writer_.reset();
    haveSettings_ = false;
}

// ---- DecodeStage ----

LONG DecodeStage::Open(const BYTE* header, DWORD length) {
    stop_ = false;
    if (sink_)
        sink_->Resume();
    if (decoder_ != nullptr || header == nullptr || length == 0)
        return R_MISSING;
    return VY_STD_CreateHandle(header, length, 1u << 20, &decoder_) == 1 ? CONVERA_OK : R_DECODER_OPEN;
}

LONG DecodeStage::Input(const BYTE* data, DWORD length, DWORD kind) {
    if (kind == CONVERA_INPUT_HEADER)
        return Open(data, length);
    if (kind == CONVERA_INPUT_STREAM)
        return Decode(data, length);
    return CONVERA_OK;
}

LONG DecodeStage::Decode(const BYTE* data, DWORD length) {
    if (decoder_ == nullptr)
        return R_NO_SOURCE;
    // A length of 0 asks the decoder for what it holds back; its refusal still hands out the rest.
    const bool accepted = VY_STD_InputData(decoder_, data, length) != 0;
    if (!accepted && length > 0)
        return R_DECODER_INPUT;
    DecodedFrameInfo frame;
    while (!stop_ && VY_STD_GetOneFrame(decoder_, &frame) == 1) {
        if (sink_ == nullptr)
            return R_MISSING;
        const LONG rc = sink_->InputFrame(&frame);
        if (rc != CONVERA_OK)
            return rc;
    }
    return accepted ? CONVERA_OK : R_DECODER_INPUT;
}

LONG DecodeStage::Finish() {
    const LONG rc = Decode(nullptr, 0);
    if (rc != CONVERA_OK || stop_)
        return rc;
    // Decoded, yet the output never opened: the stream lacks the content asked for.
    return sink_ != nullptr && sink_->Configured() ? CONVERA_OK : R_CONTENT;
}

void DecodeStage::Stop() {
    stop_ = true;
    if (sink_)
        sink_->Stop();
    if (decoder_ != nullptr)
        VY_STD_DestroyHandle(decoder_);
    decoder_ = nullptr;
}

} // namespace convera
