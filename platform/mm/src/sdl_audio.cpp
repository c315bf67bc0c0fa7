// SDL2 audio as the wave-output device. Without a sound card (servers, tests) SDL's dummy driver
// takes the sound, so that playing works everywhere.
#include "platform/mm/wave_device.h"

#include <SDL.h>

#include <mutex>

namespace mm {
namespace {

std::mutex g_audioLock;
bool g_audioUp = false;

bool InitAudioLocked() {
    if (!g_audioUp)
        g_audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return g_audioUp;
}

// Falls back to the dummy driver when the machine's driver has no usable device.
void UseDummyDriverLocked() {
    if (g_audioUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    g_audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool InitAudio() {
    std::lock_guard<std::mutex> guard(g_audioLock);
    if (!InitAudioLocked())
        UseDummyDriverLocked();
    return g_audioUp;
}

class SdlWaveDevice : public WaveDevice {
public:
    ~SdlWaveDevice() override { Close(); }
    bool Open(const WAVEFORMATEX& format) override {
        std::lock_guard<std::mutex> guard(g_audioLock);
        if (!InitAudioLocked())
            UseDummyDriverLocked();
        SDL_AudioSpec want{}, have{};
        want.freq = int(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        want.channels = Uint8(format.nChannels);
        want.samples = 1024;
        device_ = g_audioUp ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
        const char* driver = SDL_GetCurrentAudioDriver();
        if (device_ == 0 && (driver == nullptr || SDL_strcmp(driver, "dummy") != 0)) {
            UseDummyDriverLocked();
            device_ = g_audioUp ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
        }
        if (device_ == 0) {
            // The dummy driver discards the sound and opens one device at a time: further devices
            // discard their sound here, so that several sounds can play at once everywhere.
            driver = SDL_GetCurrentAudioDriver();
            discard_ = g_audioUp && driver != nullptr && SDL_strcmp(driver, "dummy") == 0;
            return discard_;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }
    bool Queue(const void* data, size_t size) override {
        return discard_ || (device_ != 0 && SDL_QueueAudio(device_, data, Uint32(size)) == 0);
    }
    void Clear() override {
        if (device_ != 0)
            SDL_ClearQueuedAudio(device_);
    }
    void Close() override {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

private:
    SDL_AudioDeviceID device_ = 0;
    bool discard_ = false;
};

// Capture through SDL's callback; the dummy driver delivers silence at the device's pace.
class SdlCaptureDevice : public CaptureDevice {
public:
    ~SdlCaptureDevice() override { Close(); }
    bool Open(const WAVEFORMATEX& format, Sink sink) override {
        std::lock_guard<std::mutex> guard(g_audioLock);
        if (!InitAudioLocked())
            UseDummyDriverLocked();
        sink_ = std::move(sink);
        SDL_AudioSpec want{}, have{};
        want.freq = int(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        want.channels = Uint8(format.nChannels);
        want.samples = 512;
        want.callback = &SdlCaptureDevice::Captured;
        want.userdata = this;
        device_ = g_audioUp ? SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0) : 0;
        const char* driver = SDL_GetCurrentAudioDriver();
        if (device_ == 0 && (driver == nullptr || SDL_strcmp(driver, "dummy") != 0)) {
            UseDummyDriverLocked();
            device_ = g_audioUp ? SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0) : 0;
        }
        return device_ != 0;
    }
    bool Start() override {
        if (device_ == 0)
            return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }
    void Stop() override {
        if (device_ == 0)
            return;
        SDL_PauseAudioDevice(device_, 1);
        // The callback may be running: wait until it has left.
        SDL_LockAudioDevice(device_);
        SDL_UnlockAudioDevice(device_);
    }
    void Close() override {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

private:
    static void SDLCALL Captured(void* self, Uint8* data, int size) {
        static_cast<SdlCaptureDevice*>(self)->sink_(data, size_t(size));
    }
    Sink sink_;
    SDL_AudioDeviceID device_ = 0;
};

} // namespace

std::unique_ptr<CaptureDevice> MakeSdlCaptureDevice() {
    return std::make_unique<SdlCaptureDevice>();
}

std::unique_ptr<WaveDevice> MakeSdlWaveDevice() {
    return std::make_unique<SdlWaveDevice>();
}

bool SdlAudioAvailable() {
    return InitAudio();
}

} // namespace mm
