// Wave input over a fake capture device, output pause/restart, and the mixer calls with and
// without a mixer.
#include "platform/mm/mixer.h"
#include "platform/mm/mmsystem.h"
#include "platform/mm/wave_device.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Stands in for a recording device. Only Feed delivers bytes, and it calls the sink on the test's
// own thread, so all callbacks have run by the time it returns.
class FakeCapture : public mm::CaptureDevice {
public:
    // Publishes itself through the factory's pointer, because the device is owned by the wave
    // handle and the test could not reach it otherwise. The destructor sets the pointer back to
    // null.
    explicit FakeCapture(FakeCapture** current) : current_(current) { *current_ = this; }
    ~FakeCapture() override { *current_ = nullptr; }
    bool Open(const WAVEFORMATEX&, Sink sink) override {
        sink_ = std::move(sink);
        return true;
    }
    bool Start() override { return true; }
    void Stop() override {}
    void Close() override {}
    void Feed(const std::vector<BYTE>& bytes) { sink_(bytes.data(), bytes.size()); }

private:
    FakeCapture** current_;
    Sink sink_;
};

// Installed for as long as it lives. It has to outlive the open handle, since the device it made
// writes to its device pointer when destroyed.
struct CaptureFactory : mm::CaptureDeviceFactory {
    FakeCapture* device = nullptr;
    CaptureFactory() { mm::SetCaptureDeviceFactory(this); }
    ~CaptureFactory() override { mm::SetCaptureDeviceFactory(nullptr); }
    std::unique_ptr<mm::CaptureDevice> Make() override { return std::make_unique<FakeCapture>(&device); }
};

struct Returned {
    std::mutex lock;
    // The count is stored at the time of the callback, so later changes to the header do not
    // affect the check.
    std::vector<std::pair<LPWAVEHDR, DWORD>> buffers; // header, bytes recorded
};

void CALLBACK OnInput(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    // The open and close notices come through the same callback and carry no header.
    if (message != WIM_DATA)
        return;
    auto* r = reinterpret_cast<Returned*>(instance);
    auto* h = reinterpret_cast<LPWAVEHDR>(p1);
    std::lock_guard<std::mutex> g(r->lock);
    r->buffers.emplace_back(h, h->dwBytesRecorded);
}

WAVEFORMATEX Mono16() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 16000;
    // Follows from the other fields: 16000 samples of 2 bytes each.
    f.nAvgBytesPerSec = 32000;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

// Feeds 12 bytes to three 8-byte buffers and follows each one back: the first full, the second
// half filled by the stop, the third empty by the reset.
TEST(WaveIn, FillsBuffersInOrderAndHandsThemBack) {
    CaptureFactory factory;
    Returned returned;
    WAVEFORMATEX f = Mono16();
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&OnInput),
                         reinterpret_cast<DWORD_PTR>(&returned), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<char> a(8), b(8), c(8);
    WAVEHDR ha{a.data(), 8, 0, 0, 0, 0, nullptr, 0}, hb{b.data(), 8, 0, 0, 0, 0, nullptr, 0},
        hc{c.data(), 8, 0, 0, 0, 0, nullptr, 0};
    EXPECT_EQ(waveInAddBuffer(in, &ha, sizeof ha), WAVERR_UNPREPARED);
    for (WAVEHDR* h : {&ha, &hb, &hc}) {
        ASSERT_EQ(waveInPrepareHeader(in, h, sizeof *h), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, h, sizeof *h), MMSYSERR_NOERROR);
    }
    // All three buffers are queued by now, so it is the missing start, not a missing buffer, that
    // drops these bytes.
    factory.device->Feed({1, 2, 3}); // before start: nothing recorded
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // 8 bytes fill ha and the remaining 4 go to hb, so just one buffer comes back.
    std::vector<BYTE> bytes(12);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i + 10);
    factory.device->Feed(bytes);
    {
        std::lock_guard<std::mutex> g(returned.lock);
        ASSERT_EQ(returned.buffers.size(), 1u);
        EXPECT_EQ(returned.buffers[0].first, &ha);
        EXPECT_EQ(returned.buffers[0].second, 8u);
    }
    EXPECT_EQ(std::memcmp(a.data(), bytes.data(), 8), 0);
    EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
    EXPECT_FALSE(ha.dwFlags & WHDR_INQUEUE);
    // hb is partly filled and still in the queue, so neither it nor the device can be let go yet.
    EXPECT_EQ(waveInUnprepareHeader(in, &hb, sizeof hb), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
    // Stop hands back the partly filled buffer; reset the rest.
    ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    {
        std::lock_guard<std::mutex> g(returned.lock);
        ASSERT_EQ(returned.buffers.size(), 3u);
        // The stop returned hb with its 4 bytes and left the untouched hc queued; the reset then
        // returned hc with 0.
        EXPECT_EQ(returned.buffers[1], std::make_pair(&hb, DWORD(4)));
        EXPECT_EQ(returned.buffers[2], std::make_pair(&hc, DWORD(0)));
    }
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// Discards the samples and counts their bytes, so a test can tell whether a buffer reached the
// device.
class CountingOut : public mm::WaveDevice {
public:
    explicit CountingOut(std::atomic<size_t>* bytes) : bytes_(bytes) {}
    bool Open(const WAVEFORMATEX&) override { return true; }
    bool Queue(const void*, size_t size) override {
        *bytes_ += size;
        return true;
    }
    void Clear() override {}
    void Close() override {}

private:
    std::atomic<size_t>* bytes_;
};

struct OutFactory : mm::WaveDeviceFactory {
    // Lives in the factory rather than the device, which belongs to the wave handle. Atomic so
    // that it can be read from any thread.
    std::atomic<size_t> bytes{0};
    OutFactory() { mm::SetWaveDeviceFactory(this); }
    ~OutFactory() override { mm::SetWaveDeviceFactory(nullptr); }
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<CountingOut>(&bytes); }
};

TEST(WaveOut, PauseHoldsBuffersUntilRestartOrReset) {
    OutFactory factory;
    WAVEFORMATEX f = Mono16();
    HWAVEOUT out = nullptr;
    // Auto-reset and initially unset. It must stay open until after waveOutClose, which signals it
    // once more.
    HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    std::vector<char> a(64), b(64);
    WAVEHDR ha{a.data(), 64, 0, 0, 0, 0, nullptr, 0}, hb{b.data(), 64, 0, 0, 0, 0, nullptr, 0};
    ASSERT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
    for (WAVEHDR* h : {&ha, &hb}) {
        waveOutPrepareHeader(out, h, sizeof *h);
        ASSERT_EQ(waveOutWrite(out, h, sizeof *h), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(ha.dwFlags & WHDR_INQUEUE);
    // The buffers count as queued, yet the device has received nothing.
    EXPECT_EQ(factory.bytes.load(), 0u);
    ASSERT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
    // Two buffers of 64 bytes. The restart passes them on before it returns, so no wait is needed
    // here.
    EXPECT_EQ(factory.bytes.load(), 128u);
    ASSERT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0);
    // Paused again, a reset hands the held buffer back without playing it.
    waveOutPause(out);
    ASSERT_EQ(waveOutWrite(out, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    // The device's own thread clears the flag, so it is polled, 2000 times 5 ms or about ten
    // seconds at most.
    for (int i = 0; i < 2000 && (ha.dwFlags & WHDR_INQUEUE); ++i)
        Sleep(5);
    EXPECT_FALSE(ha.dwFlags & WHDR_INQUEUE);
    // Unchanged, so the held buffer came back without being played.
    EXPECT_EQ(factory.bytes.load(), 128u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(done);
}

TEST(WaveIn, ErrorTexts) {
    char text[100];
    EXPECT_EQ(waveInGetErrorText(MMSYSERR_NODRIVER, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_STRNE(text, "");
    EXPECT_EQ(waveInGetErrorText(12345, text, sizeof text), MMSYSERR_BADERRNUM);
    // Four bytes leave room for three characters and the terminator; a text cut short still counts
    // as success.
    EXPECT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, text, 4), MMSYSERR_NOERROR);
    EXPECT_EQ(std::strlen(text), 3u);
}

TEST(Mixer, NoMixerFailsEveryCall) {
    mm::SetMixer(nullptr);
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    HMIXER m = nullptr;
    EXPECT_EQ(mixerOpen(&m, 0, 0, 0, 0), MMSYSERR_NODRIVER);
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    // Any error will do here; the test does not fix which one.
    EXPECT_NE(mixerGetLineInfo(nullptr, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
}

TEST(Mixer, ControlsOfTheModel) {
    mm::MixerModel model;
    mm::MixerLineModel speakers;
    speakers.id = 7;
    speakers.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    speakers.channels = 2;
    // The 21 and the 100 come back below as the control's id and its maximum.
    speakers.controls.push_back({21, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 100, 101, {50, 60}});
    model.lines.push_back(speakers);
    mm::SetMixer(&model);
    HMIXER m = nullptr;
    ASSERT_EQ(mixerOpen(&m, 0, 0, 0, 0), MMSYSERR_NOERROR);
    auto object = reinterpret_cast<HMIXEROBJ>(m);
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(mixerGetLineInfo(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(line.dwLineID, 7u);
    EXPECT_EQ(line.cChannels, 2u);
    MIXERCONTROL control{};
    MIXERLINECONTROLS lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = 7;
    // The line has no mute control, so the query must fail before the same structure is used again
    // to ask for the volume.
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof control;
    lc.pamxctrl = &control;
    EXPECT_EQ(mixerGetLineControls(object, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MIXERR_INVALCONTROL);
    lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    ASSERT_EQ(mixerGetLineControls(object, &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(control.dwControlID, 21u);
    EXPECT_EQ(control.Bounds.dwMaximum, 100u);
    // One above the maximum of 100, so the set call must refuse it.
    DWORD values[2] = {101, 101};
    MIXERCONTROLDETAILS d{sizeof d, 21, 2, 0, 4, values};
    EXPECT_EQ(mixerSetControlDetails(object, &d, MIXER_OBJECTF_HMIXER), MIXERR_INVALVALUE);
    values[0] = 1;
    values[1] = 2;
    ASSERT_EQ(mixerSetControlDetails(object, &d, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    // Cleared first, so that the 1 and 2 checked below can only come from the mixer.
    values[0] = values[1] = 0;
    ASSERT_EQ(mixerGetControlDetails(object, &d, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 2u);
    EXPECT_EQ(mixerClose(m), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerClose(m), MMSYSERR_INVALHANDLE);
    // The model is a local variable, so it is taken out before it goes out of scope.
    mm::SetMixer(nullptr);
}

} // namespace
