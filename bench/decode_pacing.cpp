// What real-time pacing alone costs a decoder on this machine: the same 16 streams of 704x576 H.264
// decoded by bare libavcodec (one single-threaded decoder per stream, no player around it)
//   unpaced: one thread decoding the streams in turn as fast as it can (what `ffmpeg -f null` does);
//   paced16: sixteen threads, each decoding its stream's picture every 40 ms (start times spread over
//            the 40 ms, as live cameras' are) - how a player decodes;
//   paced8, paced4: eight or four threads, each decoding its fixed share of the streams, every
//            picture at its stream's own time;
//   paced1:  one thread decoding all sixteen pictures every 40 ms, back to back;
//   paced1-spread: one thread decoding each stream's picture at its own time.
// The player benchmarks compare a real-time player with the unpaced decoder; the ratio of the paced
// rows to the unpaced row is the part of that comparison owed to pacing alone. The rows run in turn,
// several rounds, so that a change of the machine's load shows in every row.
// usage: decode_pacing; DECODE_PACING_SECONDS (default 8), DECODE_PACING_ROUNDS (default 3).
#include "bench_clip.h"
#include "process_cpu.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStreams = 16;
constexpr auto kPeriod = std::chrono::milliseconds(40);

class Decoder {
public:
    explicit Decoder(const streamgen::EncodedClip& clip) : clip_(clip) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->thread_count = 1;
        avcodec_open2(ctx_, codec, nullptr);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~Decoder() {
        avcodec_free_context(&ctx_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes the clip's next unit (the clip loops; it starts with a key frame); pictures out.
    long Next() {
        const auto& data = clip_.frames[next_++ % clip_.frames.size()].data;
        if (av_new_packet(packet_, int(data.size())) < 0)
            return 0;
        std::memcpy(packet_->data, data.data(), data.size());
        avcodec_send_packet(ctx_, packet_);
        av_packet_unref(packet_);
        long pictures = 0;
        while (avcodec_receive_frame(ctx_, frame_) == 0) {
            ++pictures;
            av_frame_unref(frame_);
        }
        return pictures;
    }

private:
    const streamgen::EncodedClip& clip_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    size_t next_ = 0;
};

// CPU milliseconds per picture of `threads` threads sharing the streams (stream s on thread
// s % threads) for `seconds`: each decodes its streams' next pictures every 40 ms back to back, or
// each stream's picture at its own time when `spread` (start times spread over the 40 ms, as live
// cameras' are), or back to back as fast as it can when not paced.
double Run(const streamgen::EncodedClip& clip, int threads, bool paced, bool spread, int seconds) {
    std::vector<std::unique_ptr<Decoder>> decoders;
    for (int i = 0; i < kStreams; ++i)
        decoders.push_back(std::make_unique<Decoder>(clip));
    const long perStream = long(seconds) * 25;
    std::atomic<long> pictures{0};
    const double cpu0 = ProcessCpuSeconds();
    const auto start = Clock::now() + std::chrono::milliseconds(20);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            long mine = 0;
            for (long k = 0; k < perStream; ++k) {
                const auto period = start + kPeriod * k;
                if (paced && !spread)
                    std::this_thread::sleep_until(period + kPeriod * t / threads);
                for (int s = t; s < kStreams; s += threads) {
                    if (paced && spread)
                        std::this_thread::sleep_until(period + kPeriod * s / kStreams);
                    mine += decoders[size_t(s)]->Next();
                }
            }
            pictures += mine;
        });
    for (auto& w : workers)
        w.join();
    return (ProcessCpuSeconds() - cpu0) * 1000 / double(std::max(pictures.load(), 1L));
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const int seconds = EnvInt("DECODE_PACING_SECONDS", 8);
    const int rounds = EnvInt("DECODE_PACING_ROUNDS", 3);
    const streamgen::EncodedClip clip = EncodeBenchClip("decode_pacing", 250, 25, 1500000);
    std::printf("decode_pacing: %d streams 704x576 H.264, bare libavcodec, %d s per row, %d rounds\n",
                kStreams, seconds, rounds);
    struct Row {
        const char* name;
        int threads;
        bool paced, spread;
    };
    const Row rows[] = {{"unpaced", 1, false, false}, {"paced16", 16, true, true},
                        {"paced8", 8, true, true},    {"paced4", 4, true, true},
                        {"paced1", 1, true, false},   {"paced1-spread", 1, true, true}};
    constexpr int kRows = int(sizeof rows / sizeof rows[0]);
    std::vector<double> cost[kRows];
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kRows; ++i)
            cost[i].push_back(Run(clip, rows[i].threads, rows[i].paced, rows[i].spread, seconds));
        std::printf("  round %d: unpaced %.3f", r + 1, cost[0].back());
        for (int i = 1; i < kRows; ++i)
            std::printf(", %s %.3f (%.2fx)", rows[i].name, cost[i].back(), cost[i].back() / cost[0].back());
        std::printf(" ms CPU per picture\n");
    }
    std::printf("  median:  unpaced %.3f", Median(cost[0]));
    for (int i = 1; i < kRows; ++i)
        std::printf(", %s %.3f (%.2fx)", rows[i].name, Median(cost[i]), Median(cost[i]) / Median(cost[0]));
    std::printf(" ms CPU per picture\n");
    return 0;
}
