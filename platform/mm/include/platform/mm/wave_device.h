// The sound devices behind the wave-output and wave-input calls. SDL2 audio by default; a test
// installs its own.
#pragma once

#include "platform/mm/mmsystem.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace mm {

class WaveDevice {
public:
    virtual ~WaveDevice() = default;
    // 16-bit or 8-bit PCM, 1 or 2 channels.
    virtual bool Open(const WAVEFORMATEX& format) = 0;
    // Takes a copy of the samples (volume already applied) and plays them after what is queued.
    virtual bool Queue(const void* data, size_t size) = 0;
    // Drops what has not been played yet.
    virtual void Clear() = 0;
    virtual void Close() = 0;
};

class WaveDeviceFactory {
public:
    virtual ~WaveDeviceFactory() = default;
    virtual std::unique_ptr<WaveDevice> Make() = 0;
};

// Replaces the factory of devices opened from now on; null restores SDL audio. The factory must
// outlive the devices it made.
void SetWaveDeviceFactory(WaveDeviceFactory* factory);

class CaptureDevice {
public:
    using Sink = std::function<void(const void* data, size_t size)>;
    virtual ~CaptureDevice() = default;
    // Opens for the format; once started, captured bytes go to the sink on the device's thread.
    virtual bool Open(const WAVEFORMATEX& format, Sink sink) = 0;
    virtual bool Start() = 0;
    // After Stop returns the sink is not called any more.
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

class CaptureDeviceFactory {
public:
    virtual ~CaptureDeviceFactory() = default;
    virtual std::unique_ptr<CaptureDevice> Make() = 0;
};

// Replaces the factory of capture devices opened from now on; null restores SDL audio capture.
void SetCaptureDeviceFactory(CaptureDeviceFactory* factory);

// Scales 16-bit or 8-bit samples by the left/right volume words, as the device applies them.
void ApplyVolume(const WAVEFORMATEX& format, DWORD volume, const void* in, void* out, size_t size);

} // namespace mm
