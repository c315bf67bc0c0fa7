// Wave input: the capture device's bytes fill the queued buffers in order; a full buffer goes back
// to the owner through the chosen callback.
#include "platform/gui/user.h"
#include "platform/mm/mmsystem.h"
#include "wave_common.h"
#include "platform/mm/wave_device.h"
#include "platform/win32/sync.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace mm {
std::unique_ptr<CaptureDevice> MakeSdlCaptureDevice();
bool SdlAudioAvailable();
} // namespace mm

namespace {

// Each open WaveIn carries this value and waveInClose zeroes it, so Valid can refuse a handle
// whose mark differs.
constexpr DWORD kMark = 0x5741494E;

std::mutex g_factoryLock;
// Not owned: whoever sets it keeps it alive until it is set back to null. While null, waveInOpen
// uses the SDL device.
mm::CaptureDeviceFactory* g_factory = nullptr;

// The state behind one HWAVEIN; the handle is simply this object's address. Buffers enter through
// waveInAddBuffer, are filled by Captured on whatever thread the device calls its sink, and leave
// through Captured or Return.
struct WaveIn {
    DWORD mark = kMark;
    WAVEFORMATEX format{};
    std::unique_ptr<mm::CaptureDevice> device;
    DWORD kind = CALLBACK_NULL;
    // Read according to kind: a function address, a thread id or an event handle.
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;

    std::mutex lock; // guards queue and started
    // The front buffer is the one being filled. The headers belong to the caller, so they are only
    // pointed to here and never freed.
    std::deque<LPWAVEHDR> queue;
    bool started = false;

    // Call this without holding lock: a callback function may call waveInAddBuffer to queue the
    // buffer again, and that takes the same non-recursive mutex.
    void Notify(UINT message, LPWAVEHDR header) {
        auto h = reinterpret_cast<HWAVEIN>(this);
        switch (kind) {
        case CALLBACK_FUNCTION:
            if (callback != 0)
                reinterpret_cast<LPWAVEINCALLBACK>(callback)(h, message, instance,
                                                             reinterpret_cast<DWORD_PTR>(header), 0);
            break;
        case CALLBACK_THREAD:
            PostThreadMessage(DWORD(callback), message, reinterpret_cast<WPARAM>(h),
                              reinterpret_cast<LPARAM>(header));
            break;
        case CALLBACK_EVENT:
            // An event carries neither message nor header, so the owner has to look for WHDR_DONE
            // in its own headers. Opening and closing set it too.
            SetEvent(reinterpret_cast<HANDLE>(callback));
            break;
        default:
            break;
        }
    }

    static void Finish(LPWAVEHDR h) { h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

    // The sink given to the device in waveInOpen. It spreads one block over as many queued buffers
    // as it takes: 12 bytes over two empty 8-byte buffers fill the first and leave 4 bytes in the
    // second, which stays at the front for the next block.
    void Captured(const void* data, size_t size) {
        std::vector<LPWAVEHDR> full;
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto* p = static_cast<const BYTE*>(data);
            while (started && size > 0 && !queue.empty()) {
                LPWAVEHDR h = queue.front();
                const size_t room = h->dwBufferLength - h->dwBytesRecorded;
                // The smaller of the two keeps the copy inside both the buffer and the block. A
                // buffer of length zero gives n = 0 and is handed back at once as full, so the
                // loop still moves on.
                const size_t n = room < size ? room : size;
                std::memcpy(h->lpData + h->dwBytesRecorded, p, n);
                h->dwBytesRecorded += DWORD(n);
                p += n;
                size -= n;
                if (h->dwBytesRecorded == h->dwBufferLength) {
                    queue.pop_front();
                    Finish(h);
                    full.push_back(h);
                }
            }
            // Bytes with no buffer to take them are lost, as on a real device.
        }
        // The lock is released by now, and full keeps the order in which the buffers were queued.
        for (LPWAVEHDR h : full)
            Notify(WIM_DATA, h);
    }

    // Hands back the buffer being filled (stop) or every queued buffer (reset).
    void Return(bool all) {
        std::vector<LPWAVEHDR> back;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Full buffers leave in Captured, so only the front one can be partly filled. With all
            // false, a front buffer without any bytes stays queued and nothing is handed back.
            while (!queue.empty() && (all || queue.front()->dwBytesRecorded > 0)) {
                Finish(queue.front());
                back.push_back(queue.front());
                queue.pop_front();
                if (!all)
                    break;
            }
        }
        for (LPWAVEHDR h : back)
            Notify(WIM_DATA, h);
    }
};

WaveIn* Valid(HWAVEIN h) {
    auto* w = reinterpret_cast<WaveIn*>(h);
    return w != nullptr && w->mark == kMark ? w : nullptr;
}

const char* ErrorText(MMRESULT error) {
    switch (error) {
    case MMSYSERR_NOERROR:
        return "The command completed successfully.";
    case MMSYSERR_ERROR:
        return "Unspecified error.";
    case MMSYSERR_BADDEVICEID:
        return "The device identifier is out of range.";
    case MMSYSERR_ALLOCATED:
        return "The device is already in use.";
    case MMSYSERR_INVALHANDLE:
        return "The device handle is invalid.";
    case MMSYSERR_NODRIVER:
        return "There is no driver installed.";
    case MMSYSERR_NOMEM:
        return "Out of memory.";
    case MMSYSERR_NOTSUPPORTED:
        return "The function is not supported.";
    case MMSYSERR_INVALPARAM:
        return "An invalid parameter was passed.";
    case WAVERR_BADFORMAT:
        return "The wave format is not supported.";
    case WAVERR_STILLPLAYING:
        return "Buffers are still queued on the device.";
    case WAVERR_UNPREPARED:
        return "The buffer is not prepared.";
    case WAVERR_SYNC:
        return "The device is synchronous.";
    default:
        return nullptr;
    }
}

} // namespace

namespace mm {

void SetCaptureDeviceFactory(CaptureDeviceFactory* factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = factory;
}

} // namespace mm

// Serves both the input and the output call. An unknown code leaves an empty string; a text too
// long for the buffer is cut but still terminated, so size 4 gives three characters.
static MMRESULT MmErrorText(MMRESULT error, LPSTR text, UINT size) {
    if (text == nullptr || size == 0)
        return MMSYSERR_INVALPARAM;
    const char* s = ErrorText(error);
    if (s == nullptr) {
        text[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    std::snprintf(text, size, "%s", s);
    return MMSYSERR_NOERROR;
}

UINT waveInGetNumDevs() {
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        // A set factory counts as one device, without asking SDL.
        if (g_factory != nullptr)
            return 1;
    }
    return mm::SdlAudioAvailable() ? 1 : 0;
}

MMRESULT waveInOpen(LPHWAVEIN in, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
    if (const MMRESULT refused = mm::CheckWaveOpen(deviceId, format, in); refused != MMSYSERR_NOERROR)
        return refused;
    auto w = std::make_unique<WaveIn>();
    w->format = *format;
    w->kind = flags & CALLBACK_TYPEMASK;
    w->callback = callback;
    w->instance = instance;
    {
        // Held through Make, so the factory cannot be replaced while it is building a device.
        std::lock_guard<std::mutex> guard(g_factoryLock);
        w->device = g_factory != nullptr ? g_factory->Make() : mm::MakeSdlCaptureDevice();
    }
    // The sink outlives the local unique_ptr, so it captures the plain pointer, which stays the
    // same after release. If the device fails to open, the unique_ptr still frees everything.
    WaveIn* raw = w.get();
    if (!w->device || !w->device->Open(*format, [raw](const void* d, size_t n) { raw->Captured(d, n); }))
        return MMSYSERR_NODRIVER;
    *in = reinterpret_cast<HWAVEIN>(w.release());
    // Sent after the handle is stored, so a callback can already find it in the caller's variable.
    raw->Notify(WIM_OPEN, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
    return Valid(wave) == nullptr ? MMRESULT(MMSYSERR_INVALHANDLE) : mm::PrepareWaveHeader(header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
    return Valid(wave) == nullptr ? MMRESULT(MMSYSERR_INVALHANDLE) : mm::UnprepareWaveHeader(header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN wave, LPWAVEHDR header, UINT size) {
    WaveIn* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    std::lock_guard<std::mutex> guard(w->lock);
    // Recording starts at the beginning again, which lets the owner queue a returned buffer once
    // more without preparing it anew.
    header->dwBytesRecorded = 0;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    w->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN wave) {
    WaveIn* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(w->lock);
        if (w->started)
            return MMSYSERR_NOERROR;
        // Set before the device starts, because Captured drops bytes while this is false and the
        // first block may come at once. A failed start takes it back.
        w->started = true;
    }
    if (!w->device->Start()) {
        std::lock_guard<std::mutex> guard(w->lock);
        w->started = false;
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN wave) {
    WaveIn* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    // The device is stopped without holding lock, since its sink needs that lock. Clearing started
    // under the lock then waits out a running Captured, so Return sees the final byte count.
    w->device->Stop();
    {
        std::lock_guard<std::mutex> guard(w->lock);
        w->started = false;
    }
    w->Return(false);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN wave) {
    WaveIn* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    w->device->Stop();
    {
        std::lock_guard<std::mutex> guard(w->lock);
        w->started = false;
    }
    // Unlike waveInStop, this also returns buffers that recorded nothing, which empties the queue
    // so that waveInClose can succeed.
    w->Return(true);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN wave) {
    WaveIn* w = Valid(wave);
    if (w == nullptr)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(w->lock);
        // Refusing here leaves the handle open and usable; the caller resets first and closes
        // again.
        if (!w->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    w->device->Stop();
    w->device->Close();
    // The mark is still in place, so a callback may use the handle during WIM_CLOSE.
    w->Notify(WIM_CLOSE, nullptr);
    w->mark = 0;
    delete w;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size) {
    return MmErrorText(error, text, size);
}

MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size) {
    return MmErrorText(error, text, size);
}
