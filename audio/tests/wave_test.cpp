// Capture (CSoundIn) and playback (CWaveSound) on fake devices and on SDL's dummy driver, and the
// voice-talk loop: capture 1,280 bytes -> encode 80 -> decode -> play.
#include "audio/EchoCanceller.h"
#include "audio/G7221.h"
#include "audio/SoundIn.h"
#include "audio/WaveSound.h"
#include "platform/mm/wave_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Capture and playback run against fake devices that a test can feed and inspect, and again on
// SDL's dummy driver. FakeDevices installs the factories, so it is declared before the sound
// objects that ask them for devices. Captured bytes go from FakeIn::Feed through CSoundIn to a
// callback, in Captured or Talk, which stores them under a lock and signals. Played bytes go from
// CWaveSound::InputData into the Played record. Buffers complete asynchronously, so tests wait on
// a condition, for up to 20 seconds, before they check.
WAVEFORMATEX TalkFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 16000;
    // Rate times block size: 16000 * 2 = 32000, so a 1,280-byte buffer holds 640 samples and lasts
    // 40 ms.
    f.nAvgBytesPerSec = 32000;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    f.cbSize = 18;
    return f;
}

// Playback fake: records every byte the device is given.
struct Played {
    // Guards bytes, which the player may append to while the test thread reads.
    std::mutex lock;
    std::vector<BYTE> bytes;
};

class FakeOut : public mm::WaveDevice {
public:
    explicit FakeOut(Played* p) : played_(p) {}
    bool Open(const WAVEFORMATEX&) override { return true; }
    // Copies the data and returns at once, with no real-time pacing, so a queue drains as fast as
    // the player hands it over.
    bool Queue(const void* data, size_t size) override {
        std::lock_guard<std::mutex> g(played_->lock);
        played_->bytes.insert(played_->bytes.end(), static_cast<const BYTE*>(data),
                              static_cast<const BYTE*>(data) + size);
        return true;
    }
    void Clear() override {}
    void Close() override {}

private:
    Played* played_;
};

// Capture fake: the test feeds bytes as the device would.
class FakeIn : public mm::CaptureDevice {
public:
    // Publishes itself through the factory's pointer, since CSoundIn owns the device and the test
    // has no other way to reach it. The destructor sets the pointer to null so that it does not
    // dangle.
    explicit FakeIn(FakeIn** current) : current_(current) { *current_ = this; }
    ~FakeIn() override { *current_ = nullptr; }
    bool Open(const WAVEFORMATEX& f, Sink sink) override {
        format = f;
        sink_ = std::move(sink);
        return true;
    }
    bool Start() override { return true; }
    void Stop() override {}
    void Close() override {}
    // Runs the sink on the calling thread. Open must come first, as that is where sink_ is set.
    void Feed(const void* data, size_t size) { sink_(data, size); }
    WAVEFORMATEX format{};

private:
    FakeIn** current_;
    Sink sink_;
};

struct CaptureFactory : mm::CaptureDeviceFactory {
    FakeIn* in = nullptr;
    std::unique_ptr<mm::CaptureDevice> Make() override { return std::make_unique<FakeIn>(&in); }
};
// The record belongs to the factory, not the device, so it outlives each FakeOut and collects the
// bytes of them all.
struct OutFactory : mm::WaveDeviceFactory {
    Played played;
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<FakeOut>(&played); }
};

struct FakeDevices {
    CaptureFactory capture;
    OutFactory out;
    FakeDevices() {
        mm::SetWaveDeviceFactory(&out);
        mm::SetCaptureDeviceFactory(&capture);
    }
    ~FakeDevices() {
        mm::SetWaveDeviceFactory(nullptr);
        mm::SetCaptureDeviceFactory(nullptr);
    }
};

// Collects the capture callbacks.
struct Captured {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::vector<char>> buffers;
    // The predicate is tested before the first wait, so buffers that arrived earlier count, and a
    // spurious wakeup does no harm. False means that 20 seconds passed with fewer than n.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, 20s, [&] { return buffers.size() >= n; });
    }
    // Static, with the object passed through the user value, because the capture API takes a plain
    // function. The bytes are copied since the buffer goes back to the device afterwards.
    static void Callback(char* data, int size, DWORD_PTR user) {
        auto* self = reinterpret_cast<Captured*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->buffers.emplace_back(data, data + size);
        self->cv.notify_all();
    }
};

// Polls every 2 ms for up to 20 seconds. The last call after the loop catches a condition that
// came true during the final sleep.
bool WaitUntil(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

// The texts must match to the character, including the space before the newline for code 0. Codes
// 3 and 33 both get the default text.
TEST(WaveErrorName, Texts) {
    const struct {
        MMRESULT code;
        const char* text;
    } cases[] = {{0, "MMSYSERR_NOERROR \n"},  {2, "MMSYSERR_BADDEVICEID\n"}, {3, "wave Default\n"},
                 {4, "MMSYSERR_ALLOCATED\n"}, {5, "MMSYSERR_INVALHANDLE\n"}, {6, "MMSYSERR_NODRIVER\n"},
                 {7, "MMSYSERR_NOMEM\n"},     {8, "MSYSERR_NOTSUPPORTED\n"}, {32, "WAVERR_BADFORMAT\n"},
                 {34, "WAVERR_UNPREPARED\n"}, {35, "WAVERR_SYNC\n"},         {33, "wave Default\n"}};
    for (const auto& c : cases)
        EXPECT_STREQ(WaveErrorName(c.code), c.text) << c.code;
}

// The ring of six: paused, the seventh buffer finds slot 0 still queued and is dropped.
void ExpectRingOfSix(CWaveSound& sound, Played* played) {
    std::vector<BYTE> buffer(1280);
    // Each buffer has its own fill byte, 1 to 6, and its own user value, 100 to 105, so that order
    // and identity can be checked after playing. This needs a freshly opened sound that has not
    // been restarted, or slots would free up during the loop.
    for (int i = 0; i < 6; ++i) {
        std::memset(buffer.data(), i + 1, buffer.size());
        ASSERT_TRUE(sound.InputData(buffer.data(), DWORD_PTR(100 + i))) << i;
    }
    EXPECT_FALSE(sound.InputData(buffer.data(), 7));
    EXPECT_EQ(sound.GetQueuedCount(), 6u);
    ASSERT_TRUE(sound.Restart());
    ASSERT_TRUE(WaitUntil([&] { return sound.GetQueuedCount() == 0; }));
    // The user value of the sixth buffer; the refused one, 7, never takes its place.
    EXPECT_EQ(sound.GetLastPlayed(), DWORD_PTR(105));
    // A drained ring accepts data again, and since the sound is now running this buffer plays
    // without another Restart.
    EXPECT_TRUE(sound.InputData(buffer.data(), 8));
    if (played != nullptr) {
        ASSERT_TRUE(WaitUntil([&] { return sound.GetQueuedCount() == 0; }));
        std::lock_guard<std::mutex> g(played->lock);
        // Six buffers from the ring and the one sent after it drained; the refused buffer adds
        // nothing.
        ASSERT_EQ(played->bytes.size(), 7u * 1280);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(played->bytes[size_t(i) * 1280], BYTE(i + 1));
    }
}

TEST(WaveSound, RingOpenCloseAndVolumeOnFake) {
    FakeDevices fakes;
    CWaveSound sound;
    std::vector<BYTE> buffer(1280);
    // Before a successful open, data and volume are refused, yet closing still succeeds.
    EXPECT_FALSE(sound.InputData(buffer.data(), 1));
    EXPECT_FALSE(sound.SetVolume(0xFFFF));
    EXPECT_TRUE(sound.CloseSound());
    // A refused callback mode leaves the sound closed, as the next InputData shows.
    EXPECT_FALSE(sound.OpenSound(TalkFormat(), 6, 1280, 0x40000, 0));
    EXPECT_FALSE(sound.InputData(buffer.data(), 1));
    ASSERT_TRUE(sound.OpenSound(TalkFormat(), 6, 1280, CALLBACK_FUNCTION, 0));
    EXPECT_FALSE(sound.OpenSound(TalkFormat(), 6, 1280, CALLBACK_FUNCTION, 0));
    EXPECT_TRUE(sound.SetVolume(0xFFFF));
    ExpectRingOfSix(sound, &fakes.out.played);
    EXPECT_TRUE(sound.Reset());
    EXPECT_EQ(sound.GetQueuedCount(), 0u);
    EXPECT_TRUE(sound.CloseSound());
    EXPECT_FALSE(sound.InputData(buffer.data(), 1));
    // Event mode opens too; its counts do not advance.
    ASSERT_TRUE(sound.OpenSound(TalkFormat(), 2, 640, CALLBACK_EVENT, 0));
    EXPECT_TRUE(sound.CloseSound());
}

TEST(WaveSound, RingOnSdlDummyDriver) {
    // Must be set before the sound is opened, because SDL picks its driver when audio is
    // initialised.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CWaveSound sound;
    ASSERT_TRUE(sound.OpenSound(TalkFormat(), 6, 1280, CALLBACK_FUNCTION, 0));
    ExpectRingOfSix(sound, nullptr);
    EXPECT_TRUE(sound.CloseSound());
}

TEST(WaveSound, EchoHookRunsTheCanceller) {
    FakeDevices fakes;
    CWaveSound sound;
    ASSERT_TRUE(sound.OpenSound(TalkFormat(), 6, 1280, CALLBACK_FUNCTION, 0));
    // Started before any data goes in, so the single buffer plays at once.
    ASSERT_TRUE(sound.Restart());
    std::vector<int16_t> y(640), zero(640, 0);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = int16_t(8000 * std::sin(double(i) * 0.05));
    sound.SetRefData(reinterpret_cast<const BYTE*>(zero.data()));
    sound.SetEchoCancel(TRUE);
    ASSERT_TRUE(sound.InputData(reinterpret_cast<const BYTE*>(y.data()), 1));
    ASSERT_TRUE(WaitUntil([&] { return sound.GetQueuedCount() == 0; }));
    // With a silent reference the canceller gives y back (through its 16-bit conversion).
    std::lock_guard<std::mutex> g(fakes.out.played.lock);
    ASSERT_EQ(fakes.out.played.bytes.size(), 1280u);
    for (size_t i = 0; i < y.size(); ++i) {
        int16_t s;
        std::memcpy(&s, fakes.out.played.bytes.data() + 2 * i, 2);
        // The expected value goes through the canceller's own scaling and conversion, so rounding
        // there does not count as a difference.
        EXPECT_EQ(s, CEchoCanceller::ToSample(float(y[i] * kEchoSampleScale))) << i;
    }
}

TEST(SoundIn, StartStopAndCallbacksOnFake) {
    FakeDevices fakes;
    Captured captured;
    CSoundIn in;
    WAVEFORMATEX f = TalkFormat();
    EXPECT_FALSE(in.Start(&f, 6, 1280)); // no callback yet
    in.SetCallBack(&Captured::Callback, reinterpret_cast<DWORD_PTR>(&captured));
    ASSERT_TRUE(in.Start(&f, 6, 1280));
    EXPECT_FALSE(in.Start(&f, 6, 1280)); // already recording
    EXPECT_EQ(in.GetQueuedCount(), 6);
    ASSERT_NE(fakes.capture.in, nullptr);
    // Three full buffers and 100 bytes over. The remainder does not fill a fourth buffer, and the
    // last check shows that Stop does not deliver it either.
    std::vector<char> pcm(1280 * 3 + 100);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 7);
    fakes.capture.in->Feed(pcm.data(), pcm.size());
    ASSERT_TRUE(captured.WaitFor(3));
    {
        // Held only for this block. A callback waiting for the lock could not finish, and its
        // buffer would not return for the count awaited below.
        std::lock_guard<std::mutex> g(captured.lock);
        for (size_t b = 0; b < 3; ++b)
            EXPECT_EQ(captured.buffers[b],
                      std::vector<char>(pcm.begin() + long(b * 1280), pcm.begin() + long((b + 1) * 1280)));
    }
    ASSERT_TRUE(WaitUntil([&] { return in.GetQueuedCount() == 6; })); // every buffer went back to the device
    EXPECT_TRUE(in.Stop());
    EXPECT_FALSE(in.IsRecording());
    // A second Start with no format reuses the first.
    ASSERT_TRUE(in.Start(nullptr, 2, 640));
    ASSERT_NE(fakes.capture.in, nullptr);
    EXPECT_EQ(std::memcmp(&fakes.capture.in->format, &f, sizeof f), 0);
    EXPECT_TRUE(in.Stop());
    std::lock_guard<std::mutex> g(captured.lock);
    EXPECT_EQ(captured.buffers.size(), 3u);
}

TEST(SoundIn, CapturesOnSdlDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Captured captured;
    CSoundIn in;
    in.SetCallBack(&Captured::Callback, reinterpret_cast<DWORD_PTR>(&captured));
    WAVEFORMATEX f = TalkFormat();
    ASSERT_TRUE(in.Start(&f, 6, 1280));
    // Nothing is fed here; the dummy driver supplies the data itself.
    ASSERT_TRUE(captured.WaitFor(2));
    EXPECT_TRUE(in.Stop());
    std::lock_guard<std::mutex> g(captured.lock);
    EXPECT_EQ(captured.buffers[0].size(), 1280u);
}

// The voice talk: capture -> G.722.1 at 16 kbit/s -> decode -> the player's ring.
struct Talk {
    void* encoder = nullptr;
    void* decoder = nullptr;
    std::vector<uint64_t> encState = std::vector<uint64_t>(kG7221EncoderStateSize / 8 + 1);
    std::vector<uint64_t> decState = std::vector<uint64_t>(kG7221DecoderStateSize / 8 + 1);
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::vector<int16_t>> packets;
    // Turns one 1,280-byte buffer, two 20 ms frames, into 80 bytes: 16 kbit/s makes 40 bytes a
    // frame, hence room for 40 words. Encoding happens outside the lock, which guards only
    // packets. The encoder must be set before capture starts.
    static void OnCapture(char* data, int size, DWORD_PTR user) {
        auto* t = reinterpret_cast<Talk*>(user);
        std::vector<int16_t> coded(40);
        int bytes = 0;
        G7221Encode(t->encoder, reinterpret_cast<const int16_t*>(data), size, coded.data(), &bytes);
        coded.resize(size_t(bytes) / 2);
        std::lock_guard<std::mutex> g(t->lock);
        t->packets.push_back(coded);
        t->cv.notify_all();
    }
};

TEST(VoiceTalk, CaptureEncodeDecodePlayWithRingDrop) {
    FakeDevices fakes;
    Talk talk;
    G7221InitParam e{16000, 0, 0, nullptr}, d{16000, 0, 0, nullptr};
    G7221EncoderQuery(&e);
    e.state = talk.encState.data();
    talk.encoder = G7221EncoderInit(&e);
    G7221DecoderQuery(&d);
    d.state = talk.decState.data();
    talk.decoder = G7221DecoderInit(&d);
    ASSERT_NE(talk.encoder, nullptr);
    ASSERT_NE(talk.decoder, nullptr);

    CSoundIn in;
    CWaveSound out;
    in.SetCallBack(&Talk::OnCapture, reinterpret_cast<DWORD_PTR>(&talk));
    WAVEFORMATEX f = TalkFormat();
    ASSERT_TRUE(in.Start(&f, 6, 1280));
    ASSERT_TRUE(out.OpenSound(f, 6, 1280, CALLBACK_FUNCTION, 0));

    // Eight buffers, two more than the player's ring holds.
    std::vector<int16_t> speech(640 * 8);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(9000 * std::sin(double(i) * 0.09) * std::sin(double(i) * 0.004));
    // One 40 ms buffer at a time, as the device delivers them.
    for (size_t k = 0; k < 8; ++k) {
        fakes.capture.in->Feed(speech.data() + k * 640, 1280);
        // Waits for this buffer's packet before feeding the next, so packets stay in order and
        // capture never runs short of buffers.
        std::unique_lock<std::mutex> g(talk.lock);
        ASSERT_TRUE(talk.cv.wait_for(g, 20s, [&] { return talk.packets.size() == k + 1; }));
    }
    // Capture ends here because the loop below reads talk.packets without its lock.
    EXPECT_TRUE(in.Stop());

    // The player is still paused: six packets fit the ring, the rest are dropped.
    std::vector<int16_t> expected;
    int accepted = 0;
    for (const auto& packet : talk.packets) {
        ASSERT_EQ(packet.size() * 2, 80u);
        std::vector<int16_t> pcm(640);
        int written = 0;
        // Packets are decoded even when the ring then refuses them, so the decoder sees the
        // unbroken stream.
        ASSERT_EQ(G7221Decode(talk.decoder, packet.data(), 80, pcm.data(), 1280, &written), 1);
        ASSERT_EQ(written, 1280);
        // Only accepted sound joins expected. The ring takes the first six in order, so expected
        // stays aligned with the start of speech.
        if (out.InputData(reinterpret_cast<const BYTE*>(pcm.data()), 1)) {
            expected.insert(expected.end(), pcm.begin(), pcm.end());
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 6);
    ASSERT_TRUE(out.Restart());
    ASSERT_TRUE(WaitUntil([&] { return out.GetQueuedCount() == 0; }));
    std::lock_guard<std::mutex> g(fakes.out.played.lock);
    ASSERT_EQ(fakes.out.played.bytes.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(fakes.out.played.bytes.data(), expected.data(), expected.size() * 2), 0);
    // The decoded sound follows the captured one (one frame behind).
    double err = 0, sig = 0;
    // Sample i is compared with input sample i - 320, one frame earlier. Starting at 640 leaves
    // out the codec's first two frames.
    for (size_t i = 640; i < expected.size(); ++i) {
        err += std::pow(expected[i] - speech[i - 320], 2);
        sig += std::pow(speech[i - 320], 2);
    }
    // The codec is lossy, so signal energy need only exceed error energy five times, about 7 dB.
    EXPECT_GT(sig / err, 5.0);
}

} // namespace
