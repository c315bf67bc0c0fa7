/*
 * Drives the waveOut calls end to end, first against a recording device and then against the real
 * one. A factory installed through mm::SetWaveDeviceFactory hands out fake devices that append the
 * bytes they are given to a log the factory owns, so a test can compare what was played with what
 * was written. Completions travel the other way, through a callback that stores messages and
 * headers in a Done the test waits on. Both records are filled under their own mutex, because
 * playback runs on another thread.
 */
#include "platform/mm/mmsystem.h"
#include "platform/mm/wave_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Lives in the factory rather than in the device, so the counts and bytes can still be read after
// waveOutClose.
struct FakeLog {
    std::mutex lock;
    std::vector<BYTE> played;
    int opens = 0, closes = 0, clears = 0;
};

class FakeDevice : public mm::WaveDevice {
public:
    explicit FakeDevice(FakeLog* log) : log_(log) {}
    bool Open(const WAVEFORMATEX&) override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->opens;
        return true;
    }
    bool Queue(const void* data, size_t size) override {
        std::lock_guard<std::mutex> g(log_->lock);
        const auto* p = static_cast<const BYTE*>(data);
        // Copies the bytes, so the log doesn't depend on the caller's buffer staying unchanged.
        log_->played.insert(log_->played.end(), p, p + size);
        return true;
    }
    void Clear() override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->clears;
    }
    void Close() override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->closes;
    }

private:
    // Not owned; the factory that holds the log must outlive the device.
    FakeLog* log_;
};

class FakeFactory : public mm::WaveDeviceFactory {
public:
    FakeLog log;
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<FakeDevice>(&log); }
};

WAVEFORMATEX Pcm16(WORD channels, DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    // Two bytes per sample: stereo gives 4 bytes a frame, and at 8000 Hz 32000 bytes a second.
    f.nBlockAlign = WORD(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

struct Done {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<UINT> messages;
    std::vector<LPWAVEHDR> headers;
};

// The instance value given to waveOutOpen carries the Done, which must therefore outlive the wave
// handle. Only WOM_DONE has a header in p1.
void CALLBACK OnWave(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* d = reinterpret_cast<Done*>(instance);
    std::lock_guard<std::mutex> g(d->lock);
    d->messages.push_back(message);
    if (message == WOM_DONE)
        d->headers.push_back(reinterpret_cast<LPWAVEHDR>(p1));
    d->cv.notify_all();
}

} // namespace

// Buffers reach the device in order with the volume applied per channel, and come back done in
// order on the device's thread.
TEST(WaveOut, WritesReachTheDeviceWithVolumeAndComeBackDone) {
    FakeFactory factory;
    mm::SetWaveDeviceFactory(&factory);
    Done done;
    HWAVEOUT wave = nullptr;
    const WAVEFORMATEX format = Pcm16(2, 8000);
    ASSERT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&OnWave),
                          reinterpret_cast<DWORD_PTR>(&done), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(wave, 0xFFFF'7FFF), MMSYSERR_NOERROR); // left half, right full
    int16_t samples[4] = {1000, 1000, -2000, -2000};
    WAVEHDR a{}, b{};
    a.lpData = reinterpret_cast<LPSTR>(samples);
    // Lengths are in bytes: 4 is one stereo frame, so each header carries two of the four samples.
    a.dwBufferLength = 4;
    b.lpData = reinterpret_cast<LPSTR>(samples + 2);
    b.dwBufferLength = 4;
    // A header must be prepared first. The refused write must queue nothing, or the played total
    // below would exceed 8 bytes.
    EXPECT_EQ(waveOutWrite(wave, &a, sizeof a), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(wave, &a, sizeof a), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(wave, &b, sizeof b), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(wave, &a, sizeof a), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(wave, &b, sizeof b), MMSYSERR_NOERROR);
    {
        std::unique_lock<std::mutex> g(done.lock);
        // The predicate is checked before sleeping, so completions that arrived before this wait
        // still count.
        ASSERT_TRUE(done.cv.wait_for(g, std::chrono::seconds(30), [&] { return done.headers.size() == 2; }));
        EXPECT_EQ(done.headers[0], &a);
        EXPECT_EQ(done.headers[1], &b);
    }
    EXPECT_TRUE(a.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(wave, &a, sizeof a), MMSYSERR_NOERROR);
    {
        std::lock_guard<std::mutex> g(factory.log.lock);
        ASSERT_EQ(factory.log.played.size(), 8u);
        int16_t out[4];
        std::memcpy(out, factory.log.played.data(), 8);
        // 1000 * 32767 / 65535 is 499.99 and -2000 gives -999.98; the fraction is dropped toward
        // zero on both sides.
        EXPECT_EQ(out[0], 499);  // left at half
        EXPECT_EQ(out[1], 1000); // right at full
        EXPECT_EQ(out[2], -999);
        EXPECT_EQ(out[3], -2000);
    }
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(wave, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFF'7FFFu);
    EXPECT_EQ(waveOutReset(wave), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
    std::lock_guard<std::mutex> g(done.lock);
    EXPECT_EQ(done.messages.front(), UINT(WOM_OPEN));
    EXPECT_EQ(done.messages.back(), UINT(WOM_CLOSE));
    // The reset accounts for this single clear; closing afterwards must not add another.
    EXPECT_EQ(factory.log.clears, 1);
    EXPECT_EQ(factory.log.closes, 1);
    // The factory is a local of this test, so its pointer is withdrawn before it goes out of
    // scope.
    mm::SetWaveDeviceFactory(nullptr);
}

TEST(WaveOut, RefusesFormatsItCannotPlay) {
    HWAVEOUT wave = nullptr;
    WAVEFORMATEX f = Pcm16(1, 8000);
    f.wFormatTag = 2;
    EXPECT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &f, 0, 0, 0), UINT(WAVERR_BADFORMAT));
    // The block size of 6 agrees with three channels, so the channel count alone is the reason to
    // refuse.
    f = Pcm16(3, 8000);
    EXPECT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &f, 0, 0, 0), UINT(WAVERR_BADFORMAT));
    f = Pcm16(1, 8000);
    // Mono 16-bit needs a block of 2, so 4 contradicts the other fields.
    f.nBlockAlign = 4;
    EXPECT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &f, 0, 0, 0), UINT(WAVERR_BADFORMAT));
    // The format is still the bad one, so this also pins that the device number is checked before
    // the format.
    EXPECT_EQ(waveOutOpen(&wave, 7, &f, 0, 0, 0), UINT(MMSYSERR_BADDEVICEID));
}

// The real device: SDL audio (its dummy driver where there is no sound card) takes the samples.
TEST(WaveOut, SdlAudioPlays) {
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    HWAVEOUT wave = nullptr;
    const WAVEFORMATEX format = Pcm16(1, 8000);
    ASSERT_EQ(waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 800 samples at 8000 Hz last a tenth of a second.
    std::vector<int16_t> tone(800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t((i % 16) * 1000);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(tone.data());
    h.dwBufferLength = DWORD(tone.size() * 2);
    ASSERT_EQ(waveOutPrepareHeader(wave, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(wave, &h, sizeof h), MMSYSERR_NOERROR);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Opened without a callback, so completion shows only in the header's flag, which is polled up
    // to the time limit.
    while (!(h.dwFlags & WHDR_DONE) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutClose(wave), MMSYSERR_NOERROR);
}
