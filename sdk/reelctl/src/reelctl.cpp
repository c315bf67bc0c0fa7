// The player: each port owns a source (stream buffer or file), and while it plays a thread of its own
// that walks the recorded framing, decodes with libavcodec, paces pictures by their time stamps and
// the speed, and shows them through the window layer's video path. Callbacks run on that thread.
#include "sdk/reelctl/reelctl.h"

#include "platform/mm/mmsystem.h"
#include "sdk/reelctl/player_clock.h"
#include "player_internal.h"
#include "rtp_h264.h"
#include "media/streamformat/codes.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_file.h"
#include "media/streamformat/stream_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace streamformat;
using Clock = std::chrono::steady_clock;

// The walker's buffer, and so the limit for one unit: when it is full and still gives no unit,
// Refill drops what it holds.
constexpr size_t kDemuxCapacity = 4u << 20;
// The most that is read from a file at once, by the player thread and by the index walk of
// Reelix_OpenFile alike.
constexpr size_t kReadPiece = 256u << 10;
constexpr int kMaxSpeed = 4; // x16 .. x1/16
// Limits for stream pacing in Pace: a picture later than kLiveLag restarts the clock, and in
// realtime mode one that is early by no more than kLiveLead is shown at once.
constexpr auto kLiveLag = std::chrono::milliseconds(400);
constexpr auto kLiveLead = std::chrono::milliseconds(10);
constexpr size_t kPacketBufferSize = 64 * 1024; // grows to the largest unit met

// Real time for the pacing. WaitUntil may return before the time is due, on a notify or
// spuriously, so Pace looks at the port and the clock again after every return.
struct SteadyClock final : reelctl::PlayerClock {
    TimePoint Now() override { return Clock::now(); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TimePoint due) override {
        wake.wait_until(lock, due);
    }
};
SteadyClock g_steadyClock;
// Atomic because player threads and calling threads load it without a lock in common. The clock is
// not owned here, so one that is put in must live as long as a thread may use it.
std::atomic<reelctl::PlayerClock*> g_clock{&g_steadyClock};

// One video unit of a file: where it starts and what time it shows.
struct IndexEntry {
    // Seek sends both the file and the walker to this offset, so that this unit is the next video
    // unit to come out.
    uint64_t offset = 0;
    uint64_t timeMs = 0;
    DWORD special = 0;
    DWORD frameNumber = 0;
    // Seek walks back to the nearest entry that has this set. The first entry has it in every
    // index, so the walk ends at 0 at the latest.
    bool key = false;
};

// What a decoded picture came from; the decoder hands back the packet's pts.
struct Meta {
    // Also the packet's pts, by which Decode finds this record again after the decoder has put the
    // pictures into display order.
    int64_t unit = 0;
    uint64_t timeMs = 0;
    DWORD special = 0;
    DWORD frameNumber = 0;
    int rate = 25;
};

// None means nothing is open. A source can be opened only from None, and seeking works only in
// File.
enum class Mode { None, Stream, File };

// Gives null when the decoder does not exist or does not open: avcodec_free_context clears ctx, so
// the return at the end covers a failed open too. sampleRate counts only for audio, where 0 or
// less becomes 8000, and audio is opened as mono.
AVCodecContext* OpenCodec(AVCodecID id, int sampleRate) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr)
        return nullptr;
    // One thread keeps the decoding inside the player thread's own calls and adds no delay from
    // frame threading.
    ctx->thread_count = 1;
    if (codec->type == AVMEDIA_TYPE_AUDIO) {
        ctx->sample_rate = sampleRate > 0 ? sampleRate : 8000;
        av_channel_layout_default(&ctx->ch_layout, 1);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

// Sound of the one port that plays it, through wave output. Buffers are freed when they are done.
struct Sound {
    // Guards the fields below. Where a port's lock is held as well, the port's lock is taken
    // first; keep that order in new code, or two threads can block each other.
    std::mutex lock;
    // -1 while no port has the sound. Write drops the samples of every port but this one.
    LONG port = -1;
    HWAVEOUT wave = nullptr;
    DWORD rate = 0;
    WORD volume = 0xFFFF;

    // Frees what Write allocated for one buffer, once wave output is done with it. It takes no
    // lock, so it can run while another call holds the lock around a wave function.
    static void CALLBACK Done(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR) {
        if (message != WOM_DONE)
            return;
        auto* h = reinterpret_cast<LPWAVEHDR>(p1);
        delete[] h->lpData;
        delete h;
    }
    // The caller holds the lock. With wave null and rate 0, the next Write of the owning port
    // opens a new device.
    void CloseLocked() {
        if (wave != nullptr)
            waveOutClose(wave);
        wave = nullptr;
        rate = 0;
    }
    // Queues a copy, so the caller may reuse pcm as soon as this returns. The device is opened by
    // the first samples of the owning port rather than by Reelix_PlaySound, because only then is
    // the rate known; a change from 8000 to 16000 closes it and opens it again.
    void Write(LONG from, const int16_t* pcm, size_t samples, DWORD sampleRate) {
        std::lock_guard<std::mutex> guard(lock);
        if (from != port || samples == 0)
            return;
        if (wave == nullptr || rate != sampleRate) {
            CloseLocked();
            WAVEFORMATEX f{};
            f.wFormatTag = WAVE_FORMAT_PCM;
            f.nChannels = 1;
            f.nSamplesPerSec = sampleRate;
            f.wBitsPerSample = 16;
            // Mono with 16 bits is 2 bytes a sample, so 8000 Hz makes 16000 bytes a second.
            f.nBlockAlign = 2;
            f.nAvgBytesPerSec = sampleRate * 2;
            if (waveOutOpen(&wave, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Done), 0,
                            CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
                wave = nullptr;
                return;
            }
            rate = sampleRate;
            // The low word is the left channel and the high word the right, so 0xFFFF becomes
            // 0xFFFFFFFF. A volume set while no device was open takes effect here.
            waveOutSetVolume(wave, DWORD(volume) | (DWORD(volume) << 16));
        }
        auto* h = new WAVEHDR{};
        h->lpData = new char[samples * 2];
        std::memcpy(h->lpData, pcm, samples * 2);
        h->dwBufferLength = DWORD(samples * 2);
        waveOutPrepareHeader(wave, h, sizeof *h);
        // Once the write succeeds the header belongs to Done and must not be touched here; only a
        // failed write leaves it to be freed on the spot.
        if (waveOutWrite(wave, h, sizeof *h) != MMSYSERR_NOERROR) {
            delete[] h->lpData;
            delete h;
        }
    }
};
Sound g_sound;

struct Port;

// One port's state. m guards what calling threads and the player thread both change, while cbLock
// guards the callbacks at the end. The object itself lives as long as the process and is reset
// when the port is handed out again.
struct Port {
    LONG number = -1;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    // Success does not clear it, so it tells the last failure since the port was taken.
    DWORD lastError = REELIX_NOERROR;
    Mode mode = Mode::None;

    // Source
    BYTE header[kStreamHeaderSize]{};
    StreamHeaderInfo info;
    std::vector<BYTE> source; // stream mode: bytes not yet taken by the player thread
    size_t walkerBytes = 0;   // stream mode: bytes the player thread took but has not decoded yet
    // Limits source alone; bytes the player thread has already taken (walkerBytes) do not count
    // against it.
    size_t sourceCapacity = 0;
    // The walker and the decoder belong to the player thread, so another thread only asks for the
    // reset here and leaves the work to Run.
    bool resetDemux = false;
    bool wantData = false; // the player thread waits for stream data: InputData wakes it
    std::string path;
    // Built by Reelix_OpenFile, in file order, and left unchanged until the source is cleared. It
    // is never empty in file mode, which is why front() and back() are used there without a check.
    std::vector<IndexEntry> index;

    // Settings
    DWORD displayBuf = 15, openMode = 0, timerType = 1, throwB = 0, ddrawDevice = 0;
    // Brightness, contrast, saturation and hue, each from 0 to 128; 64 is neutral.
    LONG color[4] = {64, 64, 64, 64};
    bool regionOn = false;
    // In picture pixels. Show fits it to each picture, as the size can change after the region was
    // set.
    RECT region{};

    // Playing
    bool playing = false;
    // May be null: the decode and display callbacks still get their pictures then, but nothing is
    // drawn and the draw callback is not called.
    HWND window = nullptr;
    bool paused = false;
    // Holds playing like a pause, except for the number of pictures that stepForward still lets
    // through.
    bool stepMode = false;
    int stepForward = 0;
    // The exponent of a power of two: 2 plays at x4 and -1 at half speed.
    int speed = 0;
    // Makes Pace take a new anchor. Without it the stream time since the old anchor would be
    // scaled by the new speed, and the next due time would jump.
    bool speedChanged = false;
    bool resumed = false; // resumedAt holds when the port last left a pause
    Clock::time_point resumedAt;
    int64_t seekUnit = -1; // file mode: the unit to go to
    bool seekExact = false;
    bool refresh = false;
    uint64_t generation = 0; // a player thread of an older generation stops
    std::thread worker;

    // The picture on screen
    LONG width = 0, height = 0;
    DWORD special = 0;
    uint64_t timeMs = 0;
    int64_t unit = -1;
    // A reference to the picture shown last. Whoever needs it clones it under m and works on the
    // clone, because the player thread swaps this one with each new picture.
    AVFrame* last = nullptr;

    // Notifications
    HWND encWindow = nullptr;
    UINT encMessage = 0;
    REELIX_FILE_CB refCb = nullptr, endCb = nullptr;
    void* refUser = nullptr;
    void* endUser = nullptr;

    // Callbacks on the player thread, called under cbLock so that clearing one waits for a call in
    // progress (recursive: a callback may change callbacks of its own port).
    std::recursive_mutex cbLock;
    REELIX_DEC_CB decCb = nullptr;
    void* decUser = nullptr;
    DWORD decStream = REELIX_DECCB_BOTH;
    REELIX_DISPLAY_CB displayCb = nullptr;
    REELIX_DRAW_CB drawCb = nullptr;
    void* drawUser = nullptr;
    REELIX_ENC_CHANGE_CB encCb = nullptr;
    void* encUser = nullptr;

    // The caller holds m. Gives false, so that a failing call can record its error and return in
    // one statement.
    bool Fail(DWORD error) {
        lastError = error;
        return false;
    }

    // Ends the player thread; the caller holds m (released while joining).
    void StopWorkerLocked(std::unique_lock<std::mutex>& lk) {
        if (!worker.joinable())
            return;
        // Both steps happen under m: the thread either sees the new generation at its next check
        // or is woken out of its wait to see it.
        ++generation;
        cv.notify_all();
        // Moved out first, so that worker is no longer joinable while the lock is released and a
        // second stop in that time returns at once.
        std::thread t = std::move(worker);
        // The thread needs m to reach its next check, so a join with m held would never end.
        lk.unlock();
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // stopped from its own callback: it ends when the callback returns
        else
            t.join();
        // Other calls may have run in between, so callers must not rely on port state they read
        // before the stop.
        lk.lock();
    }

    // The player thread must have been stopped. Settings, source and the picture on screen stay,
    // so a snapshot still works after Reelix_Stop.
    void ResetPlayState() {
        walkerBytes = 0;
        resumed = false;
        playing = false;
        paused = false;
        stepMode = false;
        stepForward = 0;
        speed = 0;
        seekUnit = -1;
        refresh = false;
    }

    // Mode None lets the port be opened again, and the zero size makes the first picture of the
    // next source count as a size change. shrink_to_fit asks for the memory back, since the port
    // itself lives on.
    void ClearSource() {
        mode = Mode::None;
        source.clear();
        source.shrink_to_fit();
        index.clear();
        index.shrink_to_fit();
        path.clear();
        width = height = 0;
        special = 0;
        timeMs = 0;
        unit = -1;
        av_frame_free(&last);
    }

    // Puts every setting back to its default for the next holder. Reelix_GetPort calls it with m
    // held and only for a port without a thread; a new field of Port that a call can change needs
    // its default here too.
    void ResetAll() {
        ClearSource();
        ResetPlayState();
        lastError = REELIX_NOERROR;
        displayBuf = 15;
        openMode = 0;
        timerType = 1;
        throwB = 0;
        ddrawDevice = 0;
        std::fill(color, color + 4, 64);
        regionOn = false;
        window = encWindow = nullptr;
        encMessage = 0;
        refCb = endCb = nullptr;
        refUser = endUser = nullptr;
        std::lock_guard<std::recursive_mutex> g(cbLock);
        decCb = nullptr;
        decUser = nullptr;
        decStream = REELIX_DECCB_BOTH;
        displayCb = nullptr;
        drawCb = nullptr;
        drawUser = nullptr;
        encCb = nullptr;
        encUser = nullptr;
    }
};

// A fixed table, so a port's address stays good for the whole run. Reelix_InputData and
// SetCallback rely on that when they use a port after releasing its lock.
Port g_ports[REELIX_MAX_PORT];
// Held through the whole search for a free port and taken before any port's own lock.
std::mutex g_portTable;

// A held port, locked; null (and nothing locked) for a number that is not a held port.
struct Locked {
    Port* p = nullptr;
    std::unique_lock<std::mutex> lk;
    // Checks the range before it touches the table. On failure there is no port to keep an error
    // in, so callers simply return FALSE or 0.
    explicit Locked(LONG number) {
        if (number < 0 || number >= REELIX_MAX_PORT)
            return;
        Port& port = g_ports[number];
        lk = std::unique_lock<std::mutex>(port.m);
        if (!port.held) {
            lk.unlock();
            return;
        }
        p = &port;
    }
    explicit operator bool() const { return p != nullptr; }
    Port* operator->() const { return p; }
};

// ---- the player thread ----

class Player {
public:
    // Made with m held. The copy of generation stays behind when StopWorkerLocked counts up, and
    // that difference is what Stopped reports.
    explicit Player(Port* p) : p_(p), generation_(p->generation) {}
    // The free functions used here accept null, so this also works after an Open that failed
    // halfway.
    ~Player() {
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_frame_free(&frame_);
        av_frame_free(&converted_);
        av_frame_free(&adjusted_);
        av_packet_free(&packet_);
        av_buffer_unref(&packetBuffer_);
        sws_freeContext(sws_);
    }

    // Runs on the calling thread, before the player thread exists, so that a failure reaches the
    // caller of Reelix_Play. A video decoder is required, with H.264 for a format that is neither
    // MPEG-4 nor MPEG-2. A missing audio decoder is no failure: Unit then passes over the sound.
    bool Open() {
        demux_ = p_->info.systemFormat == reelctl::kSystemRtp
                     ? reelctl::CreateRtpDemuxer(DemuxOptions{kDemuxCapacity, true})
                     : StreamDemuxer::Create(p_->info.systemFormat, p_->header,
                                             DemuxOptions{kDemuxCapacity, true});
        if (!demux_)
            return false;
        AVCodecID id = AV_CODEC_ID_H264;
        if (p_->info.videoFormat == VIDEO_MPEG4)
            id = AV_CODEC_ID_MPEG4;
        else if (p_->info.videoFormat == VIDEO_MPEG2)
            id = AV_CODEC_ID_MPEG2VIDEO;
        video_ = OpenCodec(id, 0);
        if (p_->info.audioFormat == AUDIO_G711U)
            audio_ = OpenCodec(AV_CODEC_ID_PCM_MULAW, int(p_->info.audioSampleRate));
        else if (p_->info.audioFormat == AUDIO_G711A)
            audio_ = OpenCodec(AV_CODEC_ID_PCM_ALAW, int(p_->info.audioSampleRate));
        else if (p_->info.audioFormat == AUDIO_MP2)
            audio_ = OpenCodec(AV_CODEC_ID_MP2, 0);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (p_->mode == Mode::File && !file_.Open(p_->path.c_str()))
            return false;
        return video_ != nullptr && frame_ != nullptr && packet_ != nullptr;
    }

    // The thread's loop. Each turn does one job, in this order: a seek, a reset of the walker, a
    // refresh, waiting while held, one unit from the walker, and only then more data. Nearly every
    // job releases m for a while, so the loop goes back to the top and checks for a stop and for
    // new requests before the next one.
    void Run() {
        std::unique_lock<std::mutex> lk(p_->m);
        // A file starts with a seek to its first unit, unless a position was asked for before
        // Reelix_Play; that request is still in seekUnit and is served instead.
        if (p_->mode == Mode::File && p_->seekUnit < 0) {
            p_->seekUnit = 0;
            p_->seekExact = true;
        }
        while (!Stopped()) {
            if (p_->seekUnit >= 0) {
                Seek(lk);
                continue;
            }
            // Walker, decoder and metas_ are cleared together: a record left in metas_ would
            // belong to a unit whose picture no longer comes.
            if (p_->resetDemux) {
                p_->resetDemux = false;
                demux_->Reset(0);
                p_->walkerBytes = 0;
                avcodec_flush_buffers(video_);
                metas_.clear();
            }
            // The clone keeps the picture alive while the lock is off, whatever happens to last.
            // Passing false leaves the position and the step count as they are.
            if (p_->refresh) {
                p_->refresh = false;
                if (p_->last != nullptr) {
                    AVFrame* again = av_frame_clone(p_->last);
                    lk.unlock();
                    if (again != nullptr)
                        Show(again, lastMeta_, false);
                    av_frame_free(&again);
                    lk.lock();
                }
                continue;
            }
            // A picture just sought passes even in a pause, and so does each picture asked for by
            // a single step.
            const bool mayRun = showOne_ || !(p_->paused || p_->stepMode) || p_->stepForward > 0;
            if (!mayRun || atEnd_) {
                // This wait has no timeout, so every call that changes one of these conditions
                // must notify cv. At the end of a file only a seek gets the loop going again, as
                // nothing else clears atEnd_.
                p_->cv.wait(lk);
                continue;
            }
            StreamFrame f;
            if (demux_->Next(&f)) {
                p_->walkerBytes = demux_->Buffered();
                Unit(lk, f);
                continue;
            }
            if (!Refill(lk)) {
                // Only new data ends this wait early; data arriving while a picture waits for its
                // time does not wake the thread.
                p_->wantData = true;
                p_->cv.wait_for(lk, std::chrono::milliseconds(40));
                p_->wantData = false;
            }
        }
    }

private:
    // Moves source data into the walker; false when there is none.
    bool Refill(std::unique_lock<std::mutex>& lk) {
        const size_t room = demux_->Capacity() - demux_->Buffered();
        if (room == 0) {
            demux_->Reset(0); // a unit larger than the walker's buffer: drop it and go on
            return true;
        }
        if (p_->mode == Mode::Stream) {
            const size_t n = std::min(room, p_->source.size());
            if (n == 0)
                return false;
            // The lock stays held over the copy, because Reelix_InputData may append to source and
            // move its storage. What does not fit the walker stays at the front for the next turn.
            demux_->Input(p_->source.data(), n);
            p_->source.erase(p_->source.begin(), p_->source.begin() + ptrdiff_t(n));
            p_->walkerBytes = demux_->Buffered();
            return true;
        }
        piece_.resize(std::min(room, kReadPiece));
        // The file and the walker are used by this thread alone, so a slow read need not block
        // calls to the port.
        lk.unlock();
        const size_t got = file_.Read(piece_.data(), piece_.size());
        if (got > 0)
            demux_->Input(piece_.data(), got);
        lk.lock();
        if (got > 0)
            return true;
        // The end of the file: the held pictures, then the end callback once.
        StreamFrame f;
        while (demux_->Flush(&f))
            Unit(lk, f);
        // Unit released the lock while it worked, so a stop or a seek may have come in. The end is
        // then not announced.
        if (!Stopped() && p_->seekUnit < 0) {
            // The null unit drains the decoder: pictures it held back for reordering are paced and
            // shown before the end callback runs.
            Decode(lk, nullptr, Meta{});
            atEnd_ = true;
            REELIX_FILE_CB cb = p_->endCb;
            void* user = p_->endUser;
            lk.unlock();
            if (cb != nullptr) {
                std::lock_guard<std::recursive_mutex> g(p_->cbLock);
                cb(p_->number, user);
            }
            lk.lock();
        }
        // True at the end of the file as well. From here on atEnd_ makes Run wait, so the short
        // wait for stream data is not needed.
        return true;
    }

    // Moves to the key unit at or before the target, since decoding can only start there. An exact
    // seek then decodes up to the target without showing anything; otherwise the key unit itself
    // becomes the target. With keys at 0 and 25 and unit 30 asked for, both read from 25, but the
    // exact one shows 30 first and the other 25.
    void Seek(std::unique_lock<std::mutex>& lk) {
        const auto& index = p_->index;
        int64_t target = std::min<int64_t>(p_->seekUnit, int64_t(index.size()) - 1);
        const bool exact = p_->seekExact;
        // Cleared before the lock is released, so that a seek asked for during this one stays
        // pending and is served next.
        p_->seekUnit = -1;
        int64_t key = target;
        while (key > 0 && !index[size_t(key)].key)
            --key;
        if (!exact)
            target = key;
        const uint64_t offset = index.empty() ? 0 : index[size_t(key)].offset;
        lk.unlock();
        // The file and the walker have to start from the same offset, and the decoder has to
        // forget the pictures from before the jump.
        file_.Seek(offset);
        demux_->Reset(offset);
        avcodec_flush_buffers(video_);
        metas_.clear();
        lk.lock();
        // Counting goes on from the key unit, which keeps unit numbers equal to positions in the
        // index.
        nextUnit_ = key;
        showFrom_ = target;
        showOne_ = true; // the picture sought is shown even while paused
        atEnd_ = false;
        // The sought picture passes Pace without touching the clock; the picture after it sets the
        // new anchor.
        anchored_ = false;
    }

    // Called with m held and returns with it held, though m is released inside while decoding.
    // Only video units are counted, exactly as in the index.
    void Unit(std::unique_lock<std::mutex>& lk, const StreamFrame& f) {
        if (IsVideoKind(f.kind)) {
            Meta meta;
            meta.unit = nextUnit_++;
            meta.timeMs = f.timestampMs;
            meta.special = PackGroupTime(f.wallClock);
            meta.frameNumber = DWORD(f.frameNumber);
            meta.rate = f.frameRate > 0 ? f.frameRate : 25;
            // A unit that brings no rate takes the last one met, or 25 when there has been none.
            if (f.frameRate > 0)
                rate_ = f.frameRate;
            else
                meta.rate = rate_;
            if (p_->info.systemFormat == reelctl::kSystemRtp)
                payload_.assign(f.data, f.data + f.size); // access units are elementary already
            else
                ElementaryPayload(p_->info.systemFormat, f, &payload_);
            Decode(lk, &payload_, meta);
        } else if (f.kind == PACKET_AUDIO && audio_ != nullptr) {
            ElementaryPayload(p_->info.systemFormat, f, &payload_);
            // Sound does not go through Pace: it is decoded and queued as soon as it is met in the
            // stream.
            lk.unlock();
            DecodeAudio(f);
            lk.lock();
        }
    }

    // Sends one unit (null: the end) to the video decoder and shows what comes out.
    void Decode(std::unique_lock<std::mutex>& lk, const std::vector<BYTE>* data, const Meta& meta) {
        // The lock is off for the whole of the decoding and showing; Pace and Show take it
        // themselves where they need it.
        lk.unlock();
        if (data != nullptr) {
            if (!FillPacket(*data)) {
                lk.lock();
                return;
            }
            // The unit number rather than the time: it is different for each unit since the last
            // seek, even where time stamps in the stream repeat.
            packet_->pts = meta.unit;
            metas_.push_back(meta);
            // Records are not removed when their picture comes, so this cap is what bounds the
            // list. It must stay larger than the number of units the decoder holds back, or a late
            // picture no longer finds its record.
            if (metas_.size() > 64)
                metas_.pop_front();
            avcodec_send_packet(video_, packet_); // a damaged unit is skipped; the stream goes on
            av_packet_unref(packet_);
        } else {
            avcodec_send_packet(video_, nullptr);
        }
        // One unit may give no picture yet or several at once.
        while (avcodec_receive_frame(video_, frame_) == 0) {
            Meta m = meta;
            const int64_t pts =
                frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
            // A picture whose pts matches no record keeps the data of the unit just sent.
            for (const Meta& x : metas_)
                if (x.unit == pts)
                    m = x;
            // Pictures before the target of an exact seek are decoded because later ones build on
            // them, but they are not shown.
            if (m.unit >= showFrom_) {
                // After a stop or a seek the remaining pictures are not wanted. They stay in the
                // decoder, and a seek flushes them.
                if (!Pace(m)) {
                    av_frame_unref(frame_);
                    break;
                }
                Show(frame_, m, true);
            }
            av_frame_unref(frame_);
        }
        // Once drained, a decoder takes new units only after a flush.
        if (data == nullptr)
            avcodec_flush_buffers(video_);
        lk.lock();
    }

    // Waits until the picture is due at the current speed (not while stepping or showing a sought
    // picture). False when the wait was cut short by a stop or a seek.
    bool Pace(const Meta& m) {
        // A picture is due at anchor_ plus the stream time since anchorMs_, scaled by the speed.
        // Measuring from a fixed anchor instead of from the previous picture keeps small delays
        // from adding up. The loop starts over after each wait, because a pause, a new speed, a
        // seek or a stop may have ended it.
        std::unique_lock<std::mutex> lk(p_->m);
        for (;;) {
            if (Stopped() || p_->seekUnit >= 0)
                return false;
            if (showOne_ || p_->stepForward > 0)
                return true;
            if (p_->paused || p_->stepMode) {
                p_->cv.wait(lk);
                continue;
            }
            reelctl::PlayerClock& clock = *g_clock.load();
            const auto now = clock.Now();
            const int speed = p_->speed;
            // The picture that sets an anchor is shown at once. Time running backwards is tested
            // before the subtraction, which would wrap around in unsigned numbers. The ten seconds
            // count from the anchor, not from the picture before, so steady playing takes a new
            // anchor from time to time as well.
            if (!anchored_ || p_->speedChanged || m.timeMs < anchorMs_ || m.timeMs - anchorMs_ > 10000) {
                p_->speedChanged = false;
                anchored_ = true;
                // After a pause the clock starts at the resume rather than at this thread's
                // arrival here; min keeps the anchor from lying in the future.
                anchor_ = p_->resumed ? std::min(p_->resumedAt, now) : now;
                p_->resumed = false;
                anchorMs_ = m.timeMs;
                return true;
            }
            // Pictures 40 ms apart come 10 ms apart at speed 2 and 80 ms apart at speed -1. At
            // speed 4 they are 2.5 ms apart, which is why the due time below is counted in
            // microseconds.
            const double elapsed =
                double(m.timeMs - anchorMs_) / (speed >= 0 ? double(1 << speed) : 1.0 / (1 << -speed));
            const auto due = anchor_ + std::chrono::microseconds(int64_t(elapsed * 1000));
            if (now >= due) {
                // A file that is late keeps its anchor and catches up by showing the late pictures
                // without a wait. A stream does so only up to kLiveLag.
                if (p_->mode == Mode::Stream && now - due > kLiveLag) {
                    anchor_ = now; // a live stream that fell behind starts its clock again
                    anchorMs_ = m.timeMs;
                }
                return true;
            }
            if (p_->mode == Mode::Stream && p_->openMode == REELIX_STREAME_REALTIME &&
                due - now <= kLiveLead) {
                // A live picture a little ahead of its time: the sender's clock is ahead of the one
                // the stream started with, so the clock follows it and the picture is shown now. A
                // recording handed in as a stream keeps its pace: at a fast speed the pictures come
                // less than this apart, and following each would drop the pacing altogether.
                anchor_ -= due - now;
                return true;
            }
            // The wait releases the port's lock, so calls that pause, seek or change the speed get
            // through and wake it.
            clock.WaitUntil(p_->cv, lk, due);
        }
    }

    // Shows one picture: the window, the draw callback, the decode and display callbacks, then the
    // port's idea of the picture on screen.
    void Show(AVFrame* frame, const Meta& m, bool advance) {
        // pic starts as the decoder's frame and may be replaced twice, by the converted and then
        // by the adjusted picture. The decoder's frame is never written to, since later pictures
        // may still be predicted from it.
        AVFrame* pic = frame;
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
            if (converted_ == nullptr && (converted_ = av_frame_alloc()) == nullptr)
                return;
            // Get drops converted_'s old reference and takes a buffer nobody uses, so a picture
            // still held in last is not overwritten.
            if (!convertedBuffers_.Get(converted_, frame->width, frame->height))
                return;
            // Keeps the scaler as long as size and format stay the same and replaces it when they
            // change.
            sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
            if (sws_ == nullptr)
                return;
            sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, converted_->data,
                      converted_->linesize);
            pic = converted_;
        }
        LONG color[4];
        {
            std::lock_guard<std::mutex> g(p_->m);
            std::copy(p_->color, p_->color + 4, color);
        }
        // With all four at 64 no copy is made. When the adjusted picture cannot be had, the plain
        // one is shown.
        if (std::any_of(color, color + 4, [](LONG v) { return v != 64; }) && AdjustColour(pic, color))
            pic = adjusted_;
        const LONG w = pic->width, h = pic->height;
        HWND window;
        bool regionOn;
        RECT region;
        bool sizeChanged;
        HWND encWindow;
        UINT encMessage;
        {
            // Copies what the rest needs and updates the port in one locked step, so that the
            // size, position and picture a caller reads belong together.
            std::lock_guard<std::mutex> g(p_->m);
            window = p_->window;
            regionOn = p_->regionOn;
            region = p_->region;
            // The port's size is 0x0 after a source was cleared, so the first picture of a source
            // also reports a change.
            sizeChanged = w != p_->width || h != p_->height;
            p_->width = w;
            p_->height = h;
            encWindow = p_->encWindow;
            encMessage = p_->encMessage;
            if (advance) {
                p_->special = m.special;
                p_->timeMs = m.timeMs;
                p_->unit = m.unit;
                if (p_->last == nullptr)
                    p_->last = av_frame_alloc();
                av_frame_unref(p_->last);
                // Takes another reference, not a copy of the pixels. That reference also keeps a
                // pooled buffer from being used again while it is the picture on screen.
                av_frame_ref(p_->last, pic);
                lastMeta_ = m;
                // A sought picture does not use up a single step. showOne_ is cleared only here,
                // once a picture has really got this far.
                if (p_->stepForward > 0 && !showOne_)
                    --p_->stepForward;
                showOne_ = false;
            }
        }
        // m has been released by now, so the callbacks below may call functions of the port, which
        // take m.
        std::lock_guard<std::recursive_mutex> g(p_->cbLock);
        if (sizeChanged) {
            if (encWindow != nullptr && encMessage != 0)
                PostMessage(encWindow, encMessage, WPARAM(p_->number), 0);
            if (p_->encCb != nullptr)
                p_->encCb(p_->number, p_->encUser);
        }
        if (window != nullptr) {
            gui::VideoPicture v;
            v.format = gui::VideoPicture::Format::I420;
            int x = 0, y = 0;
            v.width = w;
            v.height = h;
            if (regionOn) {
                // The corner is rounded down to even numbers because one chroma sample covers 2x2
                // pixels, and at least two pixels are left each way. In a picture 1920 wide, left
                // 101 and right 3000 give x = 100 and a width of 1820.
                x = std::clamp<int>(region.left, 0, w - 2) & ~1;
                y = std::clamp<int>(region.top, 0, h - 2) & ~1;
                v.width = std::clamp<int>(region.right, x + 2, w) - x;
                v.height = std::clamp<int>(region.bottom, y + 2, h) - y;
            }
            for (int i = 0; i < 3; ++i) {
                const int shift = i == 0 ? 0 : 1;
                // Chroma has half the offset: for x = 100 and y = 10, the U and V pointers move by
                // 5 rows and 50 bytes.
                v.planes[i] = pic->data[i] + (y >> shift) * pic->linesize[i] + (x >> shift);
                v.strides[i] = pic->linesize[i];
            }
            gui::ShowVideoPicture(window, v);
            // Called after the picture has gone to the window, with a device context that is valid
            // only during the call.
            if (p_->drawCb != nullptr) {
                HDC dc = GetDC(window);
                if (dc != nullptr) {
                    p_->drawCb(p_->number, dc, p_->drawUser);
                    ReleaseDC(window, dc);
                }
            }
        }
        const bool decVideo = p_->decCb != nullptr && (p_->decStream & REELIX_DECCB_VIDEO);
        if (decVideo || p_->displayCb != nullptr) {
            // Packed once for both callbacks. The next picture reuses yv12_, so a callback that
            // wants to keep the data has to copy it.
            reelctl::PackYv12(pic->data, pic->linesize, w, h, &yv12_);
            if (decVideo) {
                REELIX_FRAME_INFO info{w, h, LONG(m.timeMs), REELIX_T_YV12, m.rate, m.frameNumber};
                p_->decCb(p_->number, reinterpret_cast<char*>(yv12_.data()), LONG(yv12_.size()), &info,
                          p_->decUser, 0);
            }
            if (p_->displayCb != nullptr)
                p_->displayCb(p_->number, reinterpret_cast<char*>(yv12_.data()), LONG(yv12_.size()), w, h,
                              LONG(m.timeMs), REELIX_T_YV12, 0);
        }
    }

    // The picture settings: brightness shifts and contrast scales the luminance around middle grey;
    // saturation scales and hue turns the colour around grey. 64 leaves a value as it is.
    bool AdjustColour(const AVFrame* in, const LONG color[4]) {
        // Writes into adjusted_ and leaves the input alone. False means there was no memory, and
        // Show then goes on with the input.
        if (adjusted_ == nullptr && (adjusted_ = av_frame_alloc()) == nullptr)
            return false;
        if (!adjustedBuffers_.Get(adjusted_, in->width, in->height))
            return false;
        // A table saves the arithmetic for each pixel. Brightness 74 and contrast 96 give offset
        // 20 and gain 1.5, so a luminance of 100 becomes -42 + 128 + 20 = 106; the clamp keeps
        // extreme values within a byte.
        uint8_t lut[256];
        const double gain = double(color[1]) / 64.0;
        const int offset = (color[0] - 64) * 2;
        for (int v = 0; v < 256; ++v)
            lut[v] = uint8_t(std::clamp(int((v - 128) * gain) + 128 + offset, 0, 255));
        for (int y = 0; y < in->height; ++y) {
            const uint8_t* from = in->data[0] + size_t(y) * in->linesize[0];
            uint8_t* to = adjusted_->data[0] + size_t(y) * adjusted_->linesize[0];
            for (int x = 0; x < in->width; ++x)
                to[x] = lut[from[x]];
        }
        // The hue range of 0 to 128 covers -180 to 180 degrees. At hue 96 and saturation 64 the
        // colour turns by a quarter: a U of 148 with a V of 128 becomes a U of 128 with a V of
        // 148.
        const double saturation = double(color[2]) / 64.0;
        const double angle = double(color[3] - 64) / 64.0 * 3.14159265358979;
        const double c = std::cos(angle) * saturation, sn = std::sin(angle) * saturation;
        for (int y = 0; y < (in->height + 1) / 2; ++y) {
            const uint8_t* u = in->data[1] + size_t(y) * in->linesize[1];
            const uint8_t* v = in->data[2] + size_t(y) * in->linesize[2];
            uint8_t* uo = adjusted_->data[1] + size_t(y) * adjusted_->linesize[1];
            uint8_t* vo = adjusted_->data[2] + size_t(y) * adjusted_->linesize[2];
            for (int x = 0; x < (in->width + 1) / 2; ++x) {
                const double cu = u[x] - 128, cv = v[x] - 128;
                uo[x] = uint8_t(std::clamp(int(cu * c - cv * sn) + 128, 0, 255));
                vo[x] = uint8_t(std::clamp(int(cu * sn + cv * c) + 128, 0, 255));
            }
        }
        return true;
    }

    // Runs without m, on the payload that Unit has just prepared. It shares packet_ and frame_
    // with the video path, which works because both run in turn on the player thread and
    // unreference them after use.
    void DecodeAudio(const StreamFrame& f) {
        if (!FillPacket(payload_))
            return;
        avcodec_send_packet(audio_, packet_);
        av_packet_unref(packet_);
        while (avcodec_receive_frame(audio_, frame_) == 0) {
            const int channels = frame_->ch_layout.nb_channels > 0 ? frame_->ch_layout.nb_channels : 1;
            pcm_.resize(size_t(frame_->nb_samples));
            if (frame_->format == AV_SAMPLE_FMT_S16) {
                const auto* in = reinterpret_cast<const int16_t*>(frame_->data[0]);
                // Takes the first channel of interleaved samples: with two channels that is in[0],
                // in[2], in[4] and so on.
                for (int i = 0; i < frame_->nb_samples; ++i)
                    pcm_[size_t(i)] = in[i * channels];
            } else {
                std::fill(pcm_.begin(), pcm_.end(), int16_t(0));
            }
            g_sound.Write(p_->number, pcm_.data(), pcm_.size(), DWORD(frame_->sample_rate));
            std::lock_guard<std::recursive_mutex> g(p_->cbLock);
            if (p_->decCb != nullptr && (p_->decStream & REELIX_DECCB_AUDIO)) {
                REELIX_FRAME_INFO info{0, 1, LONG(f.timestampMs), REELIX_T_AUDIO16, frame_->sample_rate, 0};
                p_->decCb(p_->number, reinterpret_cast<char*>(pcm_.data()), LONG(pcm_.size() * 2), &info,
                          p_->decUser, 0);
            }
            av_frame_unref(frame_);
        }
    }

    // Puts the unit into packet_, in a buffer of the player's that is used again once the decoder has
    // let go of it (no allocation per unit).
    bool FillPacket(const std::vector<BYTE>& data) {
        // An empty unit is refused because a packet without data tells the decoder that the stream
        // has ended. The upper limit leaves room for the padding within an int.
        if (data.empty() || data.size() > size_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
            return false;
        const size_t need = data.size() + AV_INPUT_BUFFER_PADDING_SIZE;
        // The buffer is writable when no one else holds a reference. If the decoder still has the
        // last unit, that buffer is left to it and a new one is made.
        if (packetBuffer_ == nullptr || !av_buffer_is_writable(packetBuffer_) ||
            size_t(packetBuffer_->size) < need) {
            av_buffer_unref(&packetBuffer_);
            packetBuffer_ = av_buffer_alloc(std::max(need, kPacketBufferSize));
            if (packetBuffer_ == nullptr)
                return false;
        }
        std::memcpy(packetBuffer_->data, data.data(), data.size());
        // The decoder's bit readers may read past the end of the data, so libavcodec asks for
        // zeroed padding there.
        std::memset(packetBuffer_->data + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
        // The packet gets a reference of its own, which av_packet_unref gives up after the send
        // while packetBuffer_ keeps the buffer for the next unit.
        packet_->buf = av_buffer_ref(packetBuffer_);
        if (packet_->buf == nullptr)
            return false;
        packet_->data = packetBuffer_->data;
        packet_->size = int(data.size());
        return true;
    }

    // Under the port's lock.
    bool Stopped() const { return p_->generation != generation_; }

    Port* p_;
    const uint64_t generation_;
    std::unique_ptr<StreamDemuxer> demux_;
    StreamFile file_;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* converted_ = nullptr;
    AVFrame* adjusted_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVBufferRef* packetBuffer_ = nullptr;
    SwsContext* sws_ = nullptr;
    // The converted and adjusted pictures' buffers, kept while the picture size stays.
    reelctl::PictureBuffers convertedBuffers_, adjustedBuffers_;
    std::deque<Meta> metas_;
    std::vector<BYTE> payload_, piece_, yv12_;
    std::vector<int16_t> pcm_;
    // The number the next video unit will get; in file mode also its position in the index.
    int64_t nextUnit_ = 0;
    // Units with a smaller number are decoded but not shown.
    int64_t showFrom_ = 0;
    // Set by Seek and kept until a picture has been shown. Meanwhile it overrides pause, single
    // steps and pacing.
    bool showOne_ = false;
    // The file has been read and drained; only a seek clears this.
    bool atEnd_ = false;
    int rate_ = 25;
    Meta lastMeta_;
    bool anchored_ = false;
    // The clock time at which the stream time anchorMs_ was due. The pair counts only while
    // anchored_ is set.
    Clock::time_point anchor_;
    uint64_t anchorMs_ = 0;
};

// Called with m held and without a joinable worker, since assigning over a running thread would
// end the program. The new thread owns the player, which is destroyed together with the thread's
// function.
bool StartPlayer(Port* p, std::unique_lock<std::mutex>& lk) {
    auto player = std::make_unique<Player>(p);
    if (!player->Open())
        return p->Fail(REELIX_DEC_VIDEO_ERROR);
    p->worker = std::thread([player = std::move(player)]() mutable {
        pthread_setname_np(pthread_self(), "reelix-player"); // tools tell the players' CPU apart by it
        player->Run();
    });
    return true;
}

// Releases everything the port holds except the port itself.
void CloseSource(Port* p, std::unique_lock<std::mutex>& lk) {
    // The thread is stopped first, because it works with the index, the source and the picture
    // that are cleared next.
    p->StopWorkerLocked(lk);
    p->ClearSource();
    p->ResetPlayState();
}

// The raw header is kept next to the parsed one, because Open hands it to the demuxer. It is
// copied only on success.
bool ParseHeader(Port* p, const BYTE* header) {
    if (!ParseStreamHeader(header, kStreamHeaderSize, &p->info)) {
        // A current header whose system word says RTP: H.264 packets as an RTSP client receives them.
        const auto* h = reinterpret_cast<const StreamFileHeader*>(header);
        if (std::memcmp(h->magic, "IMVY", 4) != 0 || h->systemFormat != reelctl::kSystemRtp)
            return false;
        p->info = StreamHeaderInfo{};
        p->info.magic = HeaderMagic::Current;
        p->info.systemFormat = reelctl::kSystemRtp;
    }
    std::memcpy(p->header, header, kStreamHeaderSize);
    return true;
}

// The unit at or after a time (milliseconds from the first picture).
int64_t UnitAtTime(const Port* p, uint64_t ms) {
    // Needs an index that is not empty, with times that do not run backwards. With times 1000,
    // 1040 and 1080, 50 ms looks for 1050 and finds unit 2; a time past the end gives the last
    // unit.
    const auto& index = p->index;
    const uint64_t t = index.front().timeMs + ms;
    auto it = std::lower_bound(index.begin(), index.end(), t,
                               [](const IndexEntry& e, uint64_t v) { return e.timeMs < v; });
    if (it == index.end())
        --it;
    return it - index.begin();
}

bool SeekTo(Port* p, int64_t unit, bool exact) {
    // Only notes the wish; the player thread carries it out at its next turn, or at its start when
    // the port is not playing yet. A later call replaces one that has not been served.
    if (p->mode != Mode::File)
        return p->Fail(REELIX_ORDER_ERROR);
    p->seekUnit = unit;
    p->seekExact = exact;
    p->cv.notify_all();
    return true;
}

} // namespace

namespace reelctl {

// Null brings the steady clock back. A thread already waiting on the former clock stays in it
// until it wakes, so that clock must not be destroyed right away.
void SetPlayerClock(PlayerClock* clock) {
    g_clock = clock != nullptr ? clock : &g_steadyClock;
}

void PackYv12(uint8_t* const planes[3], const int strides[3], int width, int height,
              std::vector<uint8_t>* out) {
    // The rows are packed without padding and odd sizes round up for chroma. A 4x2 picture takes
    // 12 bytes: 8 of Y, then 2 of V at offset 8 and 2 of U at offset 10.
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    out->resize(size_t(width) * height + 2 * size_t(cw) * ch);
    uint8_t* y = out->data();
    uint8_t* v = y + size_t(width) * height;
    uint8_t* u = v + size_t(cw) * ch;
    av_image_copy_plane(y, width, planes[0], strides[0], width, height);
    av_image_copy_plane(v, cw, planes[2], strides[2], cw, ch);
    av_image_copy_plane(u, cw, planes[1], strides[1], cw, ch);
}

} // namespace reelctl

// ---- ports ----

REELIX_API BOOL Reelix_GetPort(LONG* port) {
    if (port == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> table(g_portTable);
    for (LONG i = 0; i < REELIX_MAX_PORT; ++i) {
        Port& p = g_ports[i];
        std::lock_guard<std::mutex> g(p.m);
        if (!p.held && !p.worker.joinable()) {
            // Reset when it is taken, so the new holder starts from the defaults whatever the last
            // one left behind.
            p.ResetAll();
            p.number = i;
            p.held = true;
            *port = i;
            return TRUE;
        }
    }
    return FALSE;
}

REELIX_API BOOL Reelix_FreePort(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    // held stays true while the thread is joined with the lock released, so Reelix_GetPort cannot
    // give the port away in that time.
    CloseSource(p.p, p.lk);
    p->held = false;
    {
        // Otherwise the next holder of the same number would have the sound without asking for it.
        std::lock_guard<std::mutex> g(g_sound.lock);
        if (g_sound.port == port) {
            g_sound.CloseLocked();
            g_sound.port = -1;
        }
    }
    return TRUE;
}

REELIX_API DWORD Reelix_GetLastError(LONG port) {
    Locked p(port);
    // A number that is not a held port has no error of its own and gives REELIX_PARA_OVER. Reading
    // an error does not clear it.
    return p ? p->lastError : DWORD(REELIX_PARA_OVER);
}

REELIX_API BOOL Reelix_SetTimerType(LONG port, DWORD timerType, DWORD) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (timerType < 1 || timerType > 2)
        return p->Fail(REELIX_PARA_OVER);
    p->timerType = timerType;
    return TRUE;
}

REELIX_API BOOL Reelix_SetDisplayBuf(LONG port, DWORD frames) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (frames < 1 || frames > 50)
        return p->Fail(REELIX_PARA_OVER);
    p->displayBuf = frames;
    return TRUE;
}

REELIX_API BOOL Reelix_SetStreamOpenMode(LONG port, DWORD mode) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (mode > REELIX_STREAME_FILE)
        return p->Fail(REELIX_PARA_OVER);
    if (p->mode != Mode::None)
        return p->Fail(REELIX_ORDER_ERROR);
    // Stays set when a source is closed, so it also holds for the next stream on this port. Pace
    // reads it to tell live streams from recordings.
    p->openMode = mode;
    return TRUE;
}

// ---- stream mode ----

REELIX_API BOOL Reelix_OpenStream(LONG port, const BYTE* header, DWORD headerSize, DWORD bufferSize) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::None)
        return p->Fail(REELIX_ORDER_ERROR);
    // The header is exactly the 40-byte stream header: a longer one does not fit, a shorter one
    // cannot be read.
    if (header == nullptr || headerSize != REELIX_STREAM_HEADER_SIZE || bufferSize > REELIX_MAX_SOURCE_BUFFER)
        return p->Fail(REELIX_PARA_OVER);
    if (!ParseHeader(p.p, header))
        return p->Fail(REELIX_NOT_SUPPORT);
    // A size that is too small is raised to the minimum. No more than 1 MiB is reserved ahead;
    // beyond that the vector grows as data comes in.
    p->sourceCapacity = std::max<DWORD>(bufferSize, REELIX_MIN_SOURCE_BUFFER);
    p->source.reserve(std::min<size_t>(p->sourceCapacity, 1u << 20));
    p->mode = Mode::Stream;
    return TRUE;
}

REELIX_API BOOL Reelix_InputData(LONG port, const BYTE* data, DWORD size) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::Stream)
        return p->Fail(REELIX_ORDER_ERROR);
    if (data == nullptr && size > 0)
        return p->Fail(REELIX_PARA_OVER);
    const bool rtp = p->info.systemFormat == reelctl::kSystemRtp;
    // All or nothing: a block that does not fit is refused whole, and the caller can hand it in
    // again once the player has taken some data. An RTP block is measured with the framing it is
    // stored with.
    if (p->source.size() + (rtp ? reelctl::FramedRtpSize(data, size) : size) > p->sourceCapacity)
        return p->Fail(REELIX_BUF_OVER);
    if (rtp)
        reelctl::FrameRtpBlock(data, size, &p->source);
    else
        p->source.insert(p->source.end(), data, data + size);
    // Woken after the lock is released, so that the player thread does not wake only to wait for it.
    // Ports are never freed, so the condition outlives the call.
    const bool wake = p->wantData;
    p.lk.unlock();
    if (wake)
        p->cv.notify_all();
    return TRUE;
}

REELIX_API BOOL Reelix_CloseStream(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::Stream)
        return p->Fail(REELIX_ORDER_ERROR);
    CloseSource(p.p, p.lk);
    return TRUE;
}

// Everything handed in and not decoded yet: the source buffer and what the player thread has taken
// from it into its stream walker.
REELIX_API DWORD Reelix_GetSourceBufferRemain(LONG port) {
    Locked p(port);
    return p && p->mode == Mode::Stream ? DWORD(p->source.size() + p->walkerBytes) : 0;
}

REELIX_API BOOL Reelix_ResetSourceBuffer(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::Stream)
        return p->Fail(REELIX_ORDER_ERROR);
    p->source.clear();
    if (p->playing) {
        p->resetDemux = true; // what the walker holds goes as well
        // Zeroed right here as well, so that Reelix_GetSourceBufferRemain tells nothing left
        // before the player thread gets to its reset.
        p->walkerBytes = 0;
        p->cv.notify_all();
    }
    return TRUE;
}

REELIX_API BOOL Reelix_ResetBuffer(LONG port, DWORD kind) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (kind < REELIX_BUF_VIDEO_SRC || kind > REELIX_BUF_AUDIO_RENDER)
        return p->Fail(REELIX_PARA_OVER);
    // The source kinds drop only the bytes the player thread has not taken. The video render kind
    // has it drop what the walker and the decoder hold, and the audio render kind cuts off queued
    // sound in either mode. A valid kind that does not fit the port's mode succeeds without doing
    // anything.
    if (p->mode == Mode::Stream && (kind == REELIX_BUF_VIDEO_SRC || kind == REELIX_BUF_AUDIO_SRC)) {
        p->source.clear();
    } else if (p->mode == Mode::Stream && kind == REELIX_BUF_VIDEO_RENDER) {
        p->resetDemux = true;
        p->cv.notify_all();
    } else if (kind == REELIX_BUF_AUDIO_RENDER) {
        std::lock_guard<std::mutex> g(g_sound.lock);
        if (g_sound.port == port && g_sound.wave != nullptr)
            waveOutReset(g_sound.wave);
    }
    return TRUE;
}

// ---- file mode ----

REELIX_API BOOL Reelix_OpenFile(LONG port, const char* fileName) {
    // Works in three steps: check the port, walk the whole file to note where each video unit
    // starts and what time it has, then lock the port again and hand over the result.
    std::string path;
    {
        Locked p(port);
        if (!p)
            return FALSE;
        if (p->mode != Mode::None)
            return p->Fail(REELIX_ORDER_ERROR);
        if (fileName == nullptr || *fileName == 0)
            return p->Fail(REELIX_PARA_OVER);
        path = fileName;
    }
    // The index is built without the port's lock: a long file must not hold other calls.
    StreamFile file;
    BYTE header[kStreamHeaderSize];
    StreamHeaderInfo info;
    std::vector<IndexEntry> index;
    DWORD error = REELIX_NOERROR;
    if (!file.Open(path.c_str()) || file.Read(header, sizeof header) != sizeof header) {
        error = REELIX_OPEN_FILE_ERROR;
    } else if (!ParseStreamHeader(header, sizeof header, &info)) {
        error = REELIX_NOT_SUPPORT;
    } else {
        auto demux = StreamDemuxer::Create(info.systemFormat, header, DemuxOptions{kDemuxCapacity, true});
        std::vector<BYTE> piece(kReadPiece);
        StreamFrame f;
        // The walker gets the file from its first byte, header included, so the offsets it reports
        // count from the start of the file.
        file.Seek(0);
        for (bool more = true; more && demux;) {
            while (demux->Next(&f) || demux->Flush(&f)) {
                if (!IsVideoKind(f.kind))
                    continue;
                index.push_back(IndexEntry{f.offset, f.timestampMs, PackGroupTime(f.wallClock),
                                           DWORD(f.frameNumber), f.keyFrame});
            }
            const size_t room = demux->Capacity() - demux->Buffered();
            // A unit too large for the walker leaves no room. That counts as the end, so the index
            // stops at the unit before it.
            const size_t got = room > 0 ? file.Read(piece.data(), std::min(room, piece.size())) : 0;
            more = got > 0;
            if (more)
                demux->Input(piece.data(), got);
        }
        // Refusing a file without video is what keeps the index of an open file from ever being
        // empty.
        if (index.empty())
            error = REELIX_NOT_SUPPORT;
        else
            index.front().key = true; // playing starts there whatever the first unit is
    }
    REELIX_FILE_CB ref = nullptr;
    void* refUser = nullptr;
    {
        // The port was unlocked during the walk, so another call may have freed it or opened a
        // source on it. Everything is checked again before the results move in.
        Locked p(port);
        if (!p)
            return FALSE;
        if (error != REELIX_NOERROR)
            return p->Fail(error);
        if (p->mode != Mode::None)
            return p->Fail(REELIX_ORDER_ERROR);
        std::memcpy(p->header, header, sizeof header);
        p->info = info;
        p->index = std::move(index);
        p->path = path;
        p->mode = Mode::File;
        // Taken under the lock but called after its release, so that the callback may use the
        // port, for instance to start playing.
        ref = p->refCb;
        refUser = p->refUser;
    }
    if (ref != nullptr)
        ref(port, refUser);
    return TRUE;
}

REELIX_API BOOL Reelix_CloseFile(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::File)
        return p->Fail(REELIX_ORDER_ERROR);
    CloseSource(p.p, p.lk);
    return TRUE;
}

REELIX_API BOOL Reelix_SetFileRefCallBack(LONG port, REELIX_FILE_CB callback, void* user) {
    Locked p(port);
    if (!p)
        return FALSE;
    p->refCb = callback;
    p->refUser = user;
    return TRUE;
}

REELIX_API BOOL Reelix_SetFileEndCallback(LONG port, REELIX_FILE_CB callback, void* user) {
    Locked p(port);
    if (!p)
        return FALSE;
    p->endCb = callback;
    p->endUser = user;
    return TRUE;
}

REELIX_API BOOL Reelix_SetPlayPos(LONG port, float position) {
    Locked p(port);
    if (!p)
        return FALSE;
    // Written as a negated range so that NaN is refused too: every comparison with it is false.
    if (!(position >= 0.0f && position <= 1.0f))
        return p->Fail(REELIX_PARA_OVER);
    if (p->mode != Mode::File)
        return p->Fail(REELIX_ORDER_ERROR);
    const uint64_t span = p->index.back().timeMs - p->index.front().timeMs;
    // Half of a span of 10000 ms looks for the first unit at 5000 ms or later; the seek then goes
    // back to the key unit at or before that one.
    return SeekTo(p.p, UnitAtTime(p.p, uint64_t(double(span) * position)), false);
}

REELIX_API float Reelix_GetPlayPos(LONG port) {
    Locked p(port);
    if (!p || p->mode != Mode::File || p->unit < 0)
        return 0.0f;
    const uint64_t span = p->index.back().timeMs - p->index.front().timeMs;
    // A file whose pictures all have the same time counts as fully played, which avoids a division
    // by zero.
    return span == 0 ? 1.0f : float(double(p->timeMs - p->index.front().timeMs) / double(span));
}

REELIX_API DWORD Reelix_GetFileTime(LONG port) {
    Locked p(port);
    if (!p || p->mode != Mode::File)
        return 0;
    // Whole seconds, rounded up: 10000 ms gives 10 and 10001 ms gives 11.
    return DWORD((p->index.back().timeMs - p->index.front().timeMs + 999) / 1000);
}

REELIX_API DWORD Reelix_GetFileTotalFrames(LONG port) {
    Locked p(port);
    return p && p->mode == Mode::File ? DWORD(p->index.size()) : 0;
}

REELIX_API DWORD Reelix_GetPlayedTimeEx(LONG port) {
    Locked p(port);
    if (!p || p->mode != Mode::File || p->unit < 0)
        return 0;
    // Measured from the first picture's time, since the times in a file need not start at 0.
    return DWORD(p->timeMs - p->index.front().timeMs);
}

REELIX_API BOOL Reelix_SetPlayedTimeEx(LONG port, DWORD ms) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::File)
        return p->Fail(REELIX_ORDER_ERROR);
    return SeekTo(p.p, UnitAtTime(p.p, ms), false);
}

REELIX_API DWORD Reelix_GetCurrentFrameNum(LONG port) {
    Locked p(port);
    // 0 stands for the first unit and also for no picture shown yet.
    return p && p->unit >= 0 ? DWORD(p->unit) : 0;
}

REELIX_API BOOL Reelix_SetCurrentFrameNum(LONG port, DWORD frame) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode != Mode::File)
        return p->Fail(REELIX_ORDER_ERROR);
    if (frame >= p->index.size())
        return p->Fail(REELIX_PARA_OVER);
    // Exact, so the very unit asked for is shown even when decoding has to start at an earlier key
    // unit.
    return SeekTo(p.p, int64_t(frame), true);
}

// ---- playing ----

REELIX_API BOOL Reelix_Play(LONG port, HWND window) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (p->mode == Mode::None)
        return p->Fail(REELIX_ORDER_ERROR);
    if (window != nullptr && !IsWindow(window))
        return p->Fail(REELIX_PARA_OVER);
    // Set before the test for playing, so a second call can move a running picture to another
    // window.
    p->window = window;
    if (p->playing) {
        // Again while playing: normal speed, out of pause and single steps.
        p->paused = false;
        p->stepMode = false;
        p->stepForward = 0;
        // Only a real change of speed needs a new anchor; at normal speed the pacing goes on
        // undisturbed.
        p->speedChanged = p->speed != 0;
        p->speed = 0;
        p->cv.notify_all();
        return TRUE;
    }
    if (!StartPlayer(p.p, p.lk))
        return FALSE;
    // m has been held since before the thread was started, and the thread's first act is to take
    // m, so it cannot run before this is set.
    p->playing = true;
    return TRUE;
}

REELIX_API BOOL Reelix_Stop(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (!p->playing)
        return p->Fail(REELIX_ORDER_ERROR);
    // The source stays open. After this a file plays from its beginning again, while a stream goes
    // on with the bytes still in source and loses what the walker held.
    p->StopWorkerLocked(p.lk);
    p->ResetPlayState();
    return TRUE;
}

REELIX_API BOOL Reelix_Pause(LONG port, DWORD pause) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (!p->playing)
        return p->Fail(REELIX_ORDER_ERROR);
    const bool was = p->paused;
    p->paused = pause != 0;
    // Only a real end of a pause counts. Pausing twice, or resuming a port that is not paused,
    // leaves the clock alone.
    if (was && !p->paused) {
        // The clock starts again at the moment of the resume, so that ports resumed together stay
        // together whatever their next picture's decoding takes.
        p->speedChanged = true;
        p->resumedAt = g_clock.load()->Now();
        p->resumed = true;
    }
    p->cv.notify_all();
    return TRUE;
}

namespace {
BOOL StepSpeed(LONG port, int delta) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (!p->playing)
        return p->Fail(REELIX_ORDER_ERROR);
    // Each step doubles or halves the speed. At 4 (x16) one more step up fails and the speed stays
    // as it is.
    const int next = p->speed + delta;
    if (next > kMaxSpeed || next < -kMaxSpeed)
        return p->Fail(REELIX_PARA_OVER);
    p->speed = next;
    p->speedChanged = true;
    p->cv.notify_all();
    return TRUE;
}
} // namespace

REELIX_API BOOL Reelix_Fast(LONG port) {
    return StepSpeed(port, 1);
}

REELIX_API BOOL Reelix_Slow(LONG port) {
    return StepSpeed(port, -1);
}

REELIX_API BOOL Reelix_OneByOne(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (!p->playing)
        return p->Fail(REELIX_ORDER_ERROR);
    // Step mode lasts until Reelix_Play or Reelix_Stop. Steps add up: three quick calls let three
    // pictures through.
    p->stepMode = true;
    ++p->stepForward;
    p->cv.notify_all();
    return TRUE;
}

REELIX_API BOOL Reelix_OneByOneBack(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    // There is nothing to step back to on the first unit or before any picture was shown, and a
    // stream cannot go back at all.
    if (!p->playing || p->mode != Mode::File || p->unit <= 0)
        return p->Fail(REELIX_ORDER_ERROR);
    p->stepMode = true;
    // Forward steps still waiting are dropped, or playing would move on again right after the step
    // back. From unit 30 with a key unit at 25, units 25 to 29 are decoded and only 29 is shown.
    p->stepForward = 0;
    return SeekTo(p.p, p->unit - 1, true);
}

REELIX_API BOOL Reelix_RefreshPlay(LONG port) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (!p->playing)
        return p->Fail(REELIX_ORDER_ERROR);
    // Picked up by Run, which shows last again if there is one; before the first picture this has
    // no effect.
    p->refresh = true;
    p->cv.notify_all();
    return TRUE;
}

REELIX_API BOOL Reelix_ThrowBFrameNum(LONG port, DWORD number) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (number > 2)
        return p->Fail(REELIX_PARA_OVER);
    p->throwB = number;
    return TRUE;
}

REELIX_API DWORD Reelix_GetSpecialData(LONG port) {
    Locked p(port);
    // Belongs to the picture on screen, so it changes together with the position and the size.
    return p ? p->special : 0;
}

// ---- pictures ----

REELIX_API BOOL Reelix_GetPictureSize(LONG port, LONG* width, LONG* height) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (width == nullptr || height == nullptr)
        return p->Fail(REELIX_PARA_OVER);
    // The size is known only once a picture has been decoded, not from the header.
    if (p->width == 0)
        return p->Fail(REELIX_NO_PICTURE);
    *width = p->width;
    *height = p->height;
    return TRUE;
}

namespace {

// The picture on screen as top-down BGRA rows.
bool LastPicture(LONG port, gui::Picture* out, DWORD* error) {
    AVFrame* frame = nullptr;
    {
        Locked p(port);
        if (!p) {
            *error = REELIX_PARA_OVER;
            return false;
        }
        if (p->last == nullptr) {
            // Stored in the port as well, so that Reelix_GetLastError tells why a snapshot failed.
            p->lastError = *error = REELIX_NO_PICTURE;
            return false;
        }
        // Only a reference is taken under the lock. The slow conversion runs on it afterwards
        // without holding up the player thread, which may put a new picture in last meanwhile.
        frame = av_frame_clone(p->last);
    }
    if (frame == nullptr) {
        *error = REELIX_ALLOC_MEMORY_ERROR;
        return false;
    }
    const bool ok = reelctl::ToBgra(frame->data, frame->linesize, false, frame->width, frame->height, out);
    av_frame_free(&frame);
    *error = ok ? REELIX_NOERROR : REELIX_ALLOC_MEMORY_ERROR;
    return ok;
}

BOOL GivePicture(LONG port, const std::vector<uint8_t>& bytes, BYTE* buffer, DWORD size, DWORD* written) {
    // Locked again, because the port was free during the encoding and may have been given back
    // since.
    Locked p(port);
    if (!p)
        return FALSE;
    *written = DWORD(bytes.size());
    // The size has been handed out by now, so a caller whose buffer is too small learns how much
    // it needs. Nothing is copied in that case.
    if (bytes.size() > size)
        return p->Fail(REELIX_BUF_TOO_SMALL);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return TRUE;
}

BOOL Snapshot(LONG port, bool bmp, BYTE* buffer, DWORD size, DWORD* written) {
    // The port is looked up here only to have a place for the error.
    if (buffer == nullptr || written == nullptr) {
        Locked p(port);
        return p ? p->Fail(REELIX_PARA_OVER) : FALSE;
    }
    *written = 0;
    gui::Picture picture;
    DWORD error = REELIX_NOERROR;
    if (!LastPicture(port, &picture, &error))
        return FALSE;
    std::vector<uint8_t> bytes;
    if (bmp)
        reelctl::EncodeBmp32(picture, &bytes);
    else if (!gui::EncodePicture(picture, gui::PictureFormat::Jpeg, 90, &bytes))
        return FALSE;
    return GivePicture(port, bytes, buffer, size, written);
}

} // namespace

REELIX_API BOOL Reelix_GetBMP(LONG port, BYTE* buffer, DWORD size, DWORD* written) {
    return Snapshot(port, true, buffer, size, written);
}

REELIX_API BOOL Reelix_GetJPEG(LONG port, BYTE* buffer, DWORD size, DWORD* written) {
    return Snapshot(port, false, buffer, size, written);
}

namespace {

// A decoded YV12 frame of the decode or display callback as a file of the given format.
BOOL ConvertYv12ToFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                       const char* fileName, gui::PictureFormat format) {
    // No port takes part, so a failure is told by FALSE alone, without an error code.
    if (buffer == nullptr || fileName == nullptr || type != REELIX_T_YV12 || width <= 0 || height <= 0 ||
        width > 8192 || height > 8192)
        return FALSE;
    const LONG cw = (width + 1) / 2, ch = (height + 1) / 2;
    // Summed in 64 bits so that it cannot overflow. A 352x288 frame needs 101376 + 2 * 25344 =
    // 152064 bytes; a larger buffer is accepted and its tail ignored.
    if (int64_t(size) < int64_t(width) * height + 2 * int64_t(cw) * ch)
        return FALSE; // the frame does not fit the buffer given
    auto* y = reinterpret_cast<uint8_t*>(const_cast<char*>(buffer));
    // The second plane is V and the third U, as PackYv12 lays them out, hence the true for yvu
    // below. The cast above drops const only to fit the parameter type; the planes are just read.
    uint8_t* planes[3] = {y, y + size_t(width) * height, y + size_t(width) * height + size_t(cw) * ch};
    const int strides[3] = {width, cw, cw};
    gui::Picture picture;
    if (!reelctl::ToBgra(planes, strides, true, width, height, &picture))
        return FALSE;
    return gui::SavePicture(picture, fileName, format, 90) ? TRUE : FALSE;
}

} // namespace

REELIX_API BOOL Reelix_ConvertToJpegFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                         const char* fileName) {
    return ConvertYv12ToFile(buffer, size, width, height, type, fileName, gui::PictureFormat::Jpeg);
}

REELIX_API BOOL Reelix_ConvertToBmpFile(const char* buffer, LONG size, LONG width, LONG height, LONG type,
                                        const char* fileName) {
    return ConvertYv12ToFile(buffer, size, width, height, type, fileName, gui::PictureFormat::Bmp);
}

REELIX_API BOOL Reelix_SetColor(LONG port, DWORD region, LONG brightness, LONG contrast, LONG saturation,
                                LONG hue) {
    Locked p(port);
    if (!p)
        return FALSE;
    const LONG values[4] = {brightness, contrast, saturation, hue};
    // All four values are checked before any is stored, so a refused call changes nothing. Region
    // 0 is the only one there is.
    if (region != 0 || std::any_of(values, values + 4, [](LONG v) { return v < 0 || v > 128; }))
        return p->Fail(REELIX_PARA_OVER);
    // Show copies these for each picture, so a change while playing takes effect from the next
    // one.
    std::copy(values, values + 4, p->color);
    return TRUE;
}

REELIX_API BOOL Reelix_GetColor(LONG port, DWORD region, LONG* brightness, LONG* contrast, LONG* saturation,
                                LONG* hue) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (region != 0 || !brightness || !contrast || !saturation || !hue)
        return p->Fail(REELIX_PARA_OVER);
    *brightness = p->color[0];
    *contrast = p->color[1];
    *saturation = p->color[2];
    *hue = p->color[3];
    return TRUE;
}

// ---- display ----

REELIX_API BOOL Reelix_SetDisplayRegion(LONG port, DWORD region, const RECT* source, HWND, BOOL enable) {
    Locked p(port);
    if (!p)
        return FALSE;
    if (region != 0)
        return p->Fail(REELIX_PARA_OVER);
    if (source == nullptr || !enable) {
        p->regionOn = false;
    } else {
        // Only the shape of the rectangle is checked. Whether it lies inside the picture is left
        // to Show, as the size may not be known yet.
        if (source->left < 0 || source->top < 0 || source->right <= source->left ||
            source->bottom <= source->top)
            return p->Fail(REELIX_PARA_OVER);
        p->regionOn = true;
        p->region = *source;
    }
    // Lets a paused picture show the new region at once. Without a player thread there is no one
    // to serve the request, so it is not set then.
    p->refresh = p->playing;
    p->cv.notify_all();
    return TRUE;
}

REELIX_API BOOL Reelix_SetDDrawDevice(LONG port, DWORD device) {
    Locked p(port);
    if (!p)
        return FALSE;
    p->ddrawDevice = device;
    return TRUE;
}

// Every pane draws into the one desktop, whatever monitor shows it: there are no display devices to
// set up or release.
REELIX_API BOOL Reelix_InitDDrawDevice() {
    return TRUE;
}

REELIX_API void Reelix_ReleaseDDrawDevice() {}

// ---- callbacks ----

REELIX_API BOOL Reelix_SetEncChangeMsg(LONG port, HWND window, UINT message) {
    Locked p(port);
    if (!p)
        return FALSE;
    // A null window or a message of 0 turns the notice off; Show posts only when both are set.
    p->encWindow = window;
    p->encMessage = message;
    return TRUE;
}

namespace {
template <typename F> BOOL SetCallback(LONG port, F set) {
    Port* port_ = nullptr;
    {
        Locked p(port);
        if (!p)
            return FALSE;
        // The pointer outlives the lock, because ports are never destroyed. m has to be released
        // before cbLock is taken, since a running callback holds cbLock and may be waiting for m.
        port_ = p.p;
    }
    // Taken without the port's lock: a callback in progress may be calling the port.
    std::lock_guard<std::recursive_mutex> g(port_->cbLock);
    set(*port_);
    return TRUE;
}
} // namespace

REELIX_API BOOL Reelix_SetEncTypeChangeCallBack(LONG port, REELIX_ENC_CHANGE_CB callback, void* user) {
    return SetCallback(port, [&](Port& p) {
        p.encCb = callback;
        p.encUser = user;
    });
}

REELIX_API BOOL Reelix_SetDecCallBackEx(LONG port, REELIX_DEC_CB callback, void* user, LONG) {
    return SetCallback(port, [&](Port& p) {
        p.decCb = callback;
        // Clearing the callback also drops the user pointer, so no pointer to a caller's object is
        // kept.
        p.decUser = callback != nullptr ? user : nullptr;
    });
}

REELIX_API BOOL Reelix_SetDecCallBackMend(LONG port, REELIX_DEC_CB callback, void* user) {
    return Reelix_SetDecCallBackEx(port, callback, user, 0);
}

REELIX_API BOOL Reelix_SetDecCBStream(LONG port, DWORD stream) {
    if (stream < REELIX_DECCB_VIDEO || stream > REELIX_DECCB_BOTH) {
        Locked p(port);
        return p ? p->Fail(REELIX_PARA_OVER) : FALSE;
    }
    // Show and DecodeAudio test the video and audio bits of this before they call the decode
    // callback.
    return SetCallback(port, [&](Port& p) { p.decStream = stream; });
}

REELIX_API BOOL Reelix_SetDisplayCallBack(LONG port, REELIX_DISPLAY_CB callback) {
    return SetCallback(port, [&](Port& p) { p.displayCb = callback; });
}

REELIX_API BOOL Reelix_RegisterDrawFun(LONG port, REELIX_DRAW_CB callback, void* user) {
    return SetCallback(port, [&](Port& p) {
        p.drawCb = callback;
        p.drawUser = callback != nullptr ? user : nullptr;
    });
}

// ---- sound ----

REELIX_API BOOL Reelix_PlaySound(LONG port) {
    {
        Locked p(port);
        if (!p)
            return FALSE;
    }
    std::lock_guard<std::mutex> g(g_sound.lock);
    // Taking the sound from another port closes the device, so that port's queue and rate do not
    // carry over. Asking again for the port that already has it leaves its sound running. The
    // device opens with the port's next samples.
    if (g_sound.port != port)
        g_sound.CloseLocked();
    g_sound.port = port;
    return TRUE;
}

REELIX_API BOOL Reelix_StopSound() {
    // Needs no port number: whichever port has the sound loses it.
    std::lock_guard<std::mutex> g(g_sound.lock);
    g_sound.CloseLocked();
    g_sound.port = -1;
    return TRUE;
}

// The stand-in has one sound output: a shared port takes it like an exclusive one, and stopping a
// shared port stops the sound only when that port has it.
REELIX_API BOOL Reelix_PlaySoundShare(LONG port) {
    return Reelix_PlaySound(port);
}

REELIX_API BOOL Reelix_StopSoundShare(LONG port) {
    {
        Locked p(port);
        if (!p)
            return FALSE;
    }
    std::lock_guard<std::mutex> g(g_sound.lock);
    // Stopping a port that does not have the sound succeeds and leaves the other port's sound
    // alone.
    if (g_sound.port == port) {
        g_sound.CloseLocked();
        g_sound.port = -1;
    }
    return TRUE;
}

REELIX_API BOOL Reelix_SetVolume(LONG port, WORD volume) {
    {
        Locked p(port);
        if (!p)
            return FALSE;
    }
    std::lock_guard<std::mutex> g(g_sound.lock);
    // There is one volume for the output, not one for each port. It is kept while no device is
    // open, and Write applies it when it opens one.
    g_sound.volume = volume;
    if (g_sound.wave != nullptr)
        waveOutSetVolume(g_sound.wave, DWORD(volume) | (DWORD(volume) << 16));
    return TRUE;
}
