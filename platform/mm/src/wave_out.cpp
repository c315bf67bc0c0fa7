// Wave output: each open device copies the buffers it is given (volume applied) into its sound
// device and hands them back with WOM_DONE on its own thread, in order.
#include "platform/mm/mmsystem.h"
#include "wave_common.h"
#include "platform/mm/wave_device.h"
#include "platform/win32/sync.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mm {
std::unique_ptr<WaveDevice> MakeSdlWaveDevice();
bool SdlAudioAvailable();
} // namespace mm

namespace {

constexpr DWORD kMark = 0x574F5554;

std::mutex g_factoryLock;
// Guarded by g_factoryLock and not owned. Null makes waveOutOpen use the SDL device.
mm::WaveDeviceFactory* g_factory = nullptr;

// The state behind one HWAVEOUT, whose value is this object's address. Callers put headers into
// done, directly or by way of held, and the thread in Run takes them out and reports them.
struct WaveOut {
    DWORD mark = kMark;
    WAVEFORMATEX format{};
    std::unique_ptr<mm::WaveDevice> device;
    // At most one of callback and event is set, by the flags of waveOutOpen; with both null Notify
    // does nothing.
    LPWAVECALLBACK callback = nullptr;
    HANDLE event = nullptr; // CALLBACK_EVENT
    DWORD_PTR instance = 0;
    // The low 16 bits are the left channel and the high 16 bits the right, 0xFFFF being full
    // volume. Atomic because the volume calls do not take lock.
    std::atomic<DWORD> volume{0xFFFFFFFFu};

    // Guards done, held, paused and stop, and keeps the Queue calls made by Play in the order of
    // the writes.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<LPWAVEHDR> done; // handed back by the thread
    std::deque<LPWAVEHDR> held; // written while paused
    bool paused = false;
    bool stop = false;
    std::thread thread;

    // WOM_DONE arrives on the device's own thread, WOM_OPEN and WOM_CLOSE on the thread that opens
    // or closes.
    void Notify(UINT message, DWORD_PTR param) {
        if (event != nullptr)
            SetEvent(event);
        if (callback != nullptr)
            callback(reinterpret_cast<HWAVEOUT>(this), message, instance, param, 0);
    }

    void Run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [&] { return stop || !done.empty(); });
            // Stop alone does not end the thread: headers already in done are reported first.
            if (done.empty() && stop)
                return;
            LPWAVEHDR h = done.front();
            done.pop_front();
            // Released so that the callback can call waveOutWrite, which takes this lock.
            guard.unlock();
            // The flags change before the notice, so the callback may unprepare the header at
            // once; with WHDR_INQUEUE still set that would be refused.
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
            guard.lock();
        }
    }
};

// Gives the buffer's samples to the device; the thread hands the buffer back. Called locked.
void Play(WaveOut* w, LPWAVEHDR header) {
    // Only whole blocks are played: 10 bytes with a block of 4 give 8.
    const DWORD length = header->dwBufferLength - header->dwBufferLength % w->format.nBlockAlign;
    // The volume is applied to a copy, so the caller's samples stay as they were.
    std::vector<BYTE> samples(length);
    mm::ApplyVolume(w->format, w->volume.load(), header->lpData, samples.data(), length);
    w->device->Queue(samples.data(), samples.size());
    // The header goes back once its samples have been given to Queue; the end of the sound is not
    // awaited here.
    w->done.push_back(header);
    w->wake.notify_one();
}

WaveOut* Valid(HWAVEOUT h) {
    auto* w = reinterpret_cast<WaveOut*>(h);
    return w != nullptr && w->mark == kMark ? w : nullptr;
}

} // namespace

namespace mm {

void SetWaveDeviceFactory(WaveDeviceFactory* factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = factory;
}

void ApplyVolume(const WAVEFORMATEX& format, DWORD volume, const void* in, void* out, size_t size) {
    const DWORD left = volume & 0xFFFF, right = volume >> 16;
    // At full volume the bytes pass unchanged. memmove allows in and out to be the same buffer.
    if (left == 0xFFFF && right == 0xFFFF) {
        std::memmove(out, in, size);
        return;
    }
    // Stereo samples alternate, so odd indexes are the right channel. Any other channel count uses
    // the left volume throughout.
    const bool stereo = format.nChannels == 2;
    if (format.wBitsPerSample == 16) {
        const size_t n = size / 2;
        for (size_t i = 0; i < n; ++i) {
            int16_t s;
            // Copied bytewise because the buffer need not be aligned for 16-bit access.
            std::memcpy(&s, static_cast<const BYTE*>(in) + 2 * i, 2);
            const DWORD v = stereo && (i & 1) ? right : left;
            // A sample of 1000 at volume 0x8000 becomes 32768000 / 65535 = 500. The largest
            // product, -32768 times 65535, still fits in 32 bits.
            s = int16_t(int32_t(s) * int32_t(v) / 0xFFFF);
            std::memcpy(static_cast<BYTE*>(out) + 2 * i, &s, 2);
        }
    } else {
        for (size_t i = 0; i < size; ++i) {
            const DWORD v = stereo && (i & 1) ? right : left;
            // 8-bit samples are unsigned around 128, so that is taken off before scaling and added
            // afterwards. At volume 0x8000 the byte 200 becomes 72, then 36, then 164; at volume 0
            // each sample becomes 128, which is silence.
            const int s = int(static_cast<const BYTE*>(in)[i]) - 128;
            static_cast<BYTE*>(out)[i] = BYTE(s * int(v) / 0xFFFF + 128);
        }
    }
}

} // namespace mm

UINT waveOutGetNumDevs() {
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        if (g_factory != nullptr)
            return 1;
    }
    return mm::SdlAudioAvailable() ? 1 : 0;
}

MMRESULT waveOutOpen(LPHWAVEOUT out, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
    if (const MMRESULT refused = mm::CheckWaveOpen(deviceId, format, out); refused != MMSYSERR_NOERROR)
        return refused;
    auto w = std::make_unique<WaveOut>();
    w->format = *format;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        w->device = g_factory != nullptr ? g_factory->Make() : mm::MakeSdlWaveDevice();
    }
    if (!w->device || !w->device->Open(*format))
        return MMSYSERR_NODRIVER;
    // Set before the thread starts, so Run sees the final callback, event and instance.
    if ((flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION) {
        w->callback = reinterpret_cast<LPWAVECALLBACK>(callback);
        w->instance = instance;
    } else if ((flags & CALLBACK_TYPEMASK) == CALLBACK_EVENT) {
        w->event = reinterpret_cast<HANDLE>(callback);
    }
    WaveOut* raw = w.release();
    raw->thread = std::thread([raw] { raw->Run(); });
    *out = reinterpret_cast<HWAVEOUT>(raw);
    // The handle is already stored and the thread running, so the callback may use the device
    // straight away.
    raw->Notify(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
    return Valid(wave) == nullptr ? MMRESULT(MMSYSERR_INVALHANDLE) : mm::PrepareWaveHeader(header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
    return Valid(wave) == nullptr ? MMRESULT(MMSYSERR_INVALHANDLE) : mm::UnprepareWaveHeader(header, size);
}

MMRESULT waveOutWrite(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // Done before the header is put into a queue, as from then on the thread may change the flags
    // itself.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Covers both the test of paused and the push, so a restart cannot slip in between and leave
    // the buffer behind in held.
    std::lock_guard<std::mutex> guard(w->lock);
    if (w->paused)
        w->held.push_back(header);
    else
        Play(w, header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT wave) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(w->lock);
    // Affects later writes only; samples already given to the device are left alone.
    w->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT wave) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(w->lock);
    w->paused = false;
    // The whole backlog is played under one lock, so a write from another thread lands behind the
    // held buffers.
    while (!w->held.empty()) {
        Play(w, w->held.front());
        w->held.pop_front();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT wave) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    w->device->Clear();
    // Buffers held by a pause come back at once; the device stays paused.
    std::lock_guard<std::mutex> guard(w->lock);
    // Moved to done without Play, so the samples never reach the device, yet the owner still gets
    // WOM_DONE for each header.
    while (!w->held.empty()) {
        w->done.push_back(w->held.front());
        w->held.pop_front();
    }
    // One wake is enough, since a single thread waits and Run keeps going until done is empty.
    w->wake.notify_one();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT wave) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(w->lock);
        w->stop = true;
        w->wake.notify_one();
    }
    if (w->thread.get_id() != std::this_thread::get_id())
        w->thread.join();
    else
        w->thread.detach();
    w->device->Close();
    w->Notify(WOM_CLOSE, 0);
    w->mark = 0;
    delete w;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Play reads the volume once per buffer, so the change is heard from the next buffer played.
    // Held buffers get the volume in force at the restart.
    w->volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT wave, LPDWORD volume) {
    WaveOut* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (volume == nullptr)
        return MMSYSERR_INVALPARAM;
    *volume = w->volume;
    return MMSYSERR_NOERROR;
}
