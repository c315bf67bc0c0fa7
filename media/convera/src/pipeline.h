// Decode, encode and write: the pipeline behind the converter's source.
#pragma once

#include "media/convera/Convera.h"
#include "sdk/decodra/decodra.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace convera {

constexpr DWORD kMark = 0x19820828;

enum : LONG {
    R_NO_PICTURE = 101,
    R_RING_FULL = 102,
    R_NOTHING_VIDEO = 103,
    R_NOTHING_AUDIO = 104,
    R_NO_ENCODER = 111,
    R_VIDEO_OPEN = 113,
    R_AUDIO_OPEN = 114,
    R_MISSING_SETTING = 115,
    R_MISSING_AUDIO = 116,
    R_MEMORY = 117,
    R_AUDIO_ENCODE = 118,
    R_VIDEO_ENCODE = 119,
    R_WRITE = 120,
    R_SETUP = 121,
    R_OUTPUT_OPEN = 122,
    R_HEADER = 123,
    R_THREAD = 124,
    R_MISSING = 201,
    R_ALLOC = 202,
    R_PARA = 203,
    R_FRAME = 204,
    R_DESTINATION = 205,
    R_DECODER_OPEN = 206,
    R_DECODER_INPUT = 209,
    R_CONTENT = 211,
    R_SOURCE = 213,
    R_EOF = 214,
    R_NO_SOURCE = 215,
    R_READER = 216,
    R_AUDIO_DATA = 217,
    R_NO_ANALYSER = 218,
    R_FED = 220,
};

struct InputDescription {
    int width = 0, height = 0, rate = 0, sampleRate = 0;
};

struct Settings {
    int selector = 0, width = 0, height = 0, audioBitRate = 0, rate = 0, content = 0, videoBitRate = 0;
};

LONG CheckPara(const ConvertPara& p);

// Output pictures and audio between the reading thread and the encoding thread, and the FFmpeg
// output they go to.
class MuxWriter {
public:
    ~MuxWriter();
    LONG Open(const std::string& destination, const InputDescription& input, const Settings& settings);
    LONG Input(const BYTE* data, DWORD length, bool video, const InputDescription& input);
    void Stop();
    void SetCodecs(int videoId, int audioId) {
        videoId_ = videoId;
        audioId_ = audioId;
    }
    int VideoCodec() const { return videoId_; }
    int AudioCodec() const { return audioId_; }

private:
    struct Picture {
        AVFrame* frame = nullptr;
    };
    LONG AudioStep(bool drain);
    LONG EncodeAudio(size_t samples);
    LONG VideoStep();
    LONG WritePackets(AVCodecContext* ctx, AVStream* stream);
    void EncodingThread();
    void ResetRing(size_t unit);
    LONG OpenOutput();
    void CloseOutput();

    std::string destination_;
    Settings settings_;
    InputDescription input_;
    int videoId_ = 0, audioId_ = 0;
    AVFormatContext* format_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVCodecContext* videoCodec_ = nullptr;
    AVCodecContext* audioCodec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    bool headerWritten_ = false;
    // The destination, opened through the platform so that drive-letter paths work; FFmpeg writes
    // and seeks it through callbacks.
    HANDLE output_ = INVALID_HANDLE_VALUE;

    std::mutex poolLock_;
    std::vector<Picture> pictures_;
    std::deque<AVFrame*> free_, filled_;

    std::mutex ringLock_;
    std::vector<BYTE> ring_;
    size_t ringRead_ = 0, ringWrite_ = 0, ringFill_ = 0;
    size_t audioUnit_ = 1280; // bytes of one decoded audio frame
    size_t encodeUnit_ = 0;   // PCM: bytes; other codecs: samples per frame

    // Audio at the encoder's rate waiting to be encoded (encoding thread only), and the resampler
    // for a decoded rate that the encoder does not take.
    SwrContext* resampler_ = nullptr;
    std::vector<int16_t> pending_;

    SwsContext* scaler_ = nullptr;
    int scaleWidth_ = 0, scaleHeight_ = 0;
    int64_t videoPts_ = 0, audioPts_ = 0;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool threadStarted_ = false;
};

class EncodeStage {
public:
    LONG Configure(const ConvertPara& para, const std::string& destination);
    LONG InputFrame(const DecodedFrameInfo* frame);
    bool Configured() const { return configured_; }
    void Stop();
    void RequestStop() { stop_ = true; }
    void Resume() { stop_ = false; }

private:
    struct KeptFrame {
        DecodedFrameInfo info;
        std::vector<BYTE> data;
    };
    LONG Offer(const DecodedFrameInfo& f);
    LONG OfferVideo(const DecodedFrameInfo& f);
    LONG OfferAudio(const DecodedFrameInfo& f);
    void Keep(const DecodedFrameInfo& f);

    InputDescription input_;
    Settings settings_;
    bool haveSettings_ = false;
    bool configured_ = false;
    bool audioReady_ = false, videoReady_ = false;
    std::atomic<bool> stop_{false};
    uint64_t videoCount_ = 0;
    int sourceRate_ = 0, targetRate_ = 0;
    int videoChoice_ = 0, audioChoice_ = 0;
    std::string destination_;
    std::unique_ptr<MuxWriter> writer_;
    std::deque<KeptFrame> kept_;
};

class DecodeStage {
public:
    ~DecodeStage() { Stop(); }
    LONG Input(const BYTE* data, DWORD length, DWORD kind);
    LONG Open(const BYTE* header, DWORD length);
    LONG Decode(const BYTE* data, DWORD length);
    // The end of the stream: drains the decoder into the encode stage. Fails when the decoder could
    // decode nothing or no output was opened.
    LONG Finish();
    bool IsOpen() const { return decoder_ != nullptr; }
    void SetSink(EncodeStage* sink) { sink_ = sink; }
    void Stop();
    void RequestStop() {
        stop_ = true;
        if (sink_)
            sink_->RequestStop();
    }

private:
    VY_STD_HANDLE decoder_ = nullptr;
    std::atomic<bool> stop_{false};
    EncodeStage* sink_ = nullptr;
};

void Log(const char* text);

} // namespace convera
