// Voice talk on fake sound devices: the client's coded audio is decoded and played, the captured
// audio is coded and sent back; one talk at a time.
#include "server_harness.h"

#include "audio/G7221.h"
#include "server/audio_talk.h"
#include "platform/mm/wave_device.h"

#include <cmath>
#include <mutex>

using namespace harness;

namespace {

struct Played {
    std::mutex lock;
    std::vector<BYTE> bytes;
};

class FakeOut : public mm::WaveDevice {
public:
    explicit FakeOut(Played* p) : played_(p) {}
    bool Open(const WAVEFORMATEX&) override { return true; }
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

struct Microphone {
    std::mutex lock;
    mm::CaptureDevice::Sink sink;
};

class FakeIn : public mm::CaptureDevice {
public:
    FakeIn(Microphone* mic, bool works) : mic_(mic), works_(works) {}
    bool Open(const WAVEFORMATEX&, Sink sink) override {
        std::lock_guard<std::mutex> g(mic_->lock);
        mic_->sink = std::move(sink);
        return works_;
    }
    bool Start() override { return works_; }
    void Stop() override {
        std::lock_guard<std::mutex> g(mic_->lock);
        mic_->sink = nullptr;
    }
    void Close() override {}

private:
    Microphone* mic_;
    bool works_;
};

struct Devices : mm::CaptureDeviceFactory {
    Played played;
    Microphone mic;
    bool captureWorks = true;
    std::unique_ptr<mm::CaptureDevice> Make() override {
        return std::make_unique<FakeIn>(&mic, captureWorks);
    }
};
struct OutFactory : mm::WaveDeviceFactory {
    Played* played;
    std::unique_ptr<mm::WaveDevice> Make() override { return std::make_unique<FakeOut>(played); }
};

// 1,280 bytes of a tone.
std::vector<BYTE> Tone(double hz) {
    std::vector<int16_t> s(640);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(8000 * std::sin(2 * 3.14159265 * hz * double(i) / 16000));
    std::vector<BYTE> out(1280);
    std::memcpy(out.data(), s.data(), out.size());
    return out;
}

// A fresh codec state on the client's side: what the server's must give for the same input.
struct Codec {
    std::vector<BYTE> encoderState = std::vector<BYTE>(kG7221EncoderStateSize);
    std::vector<BYTE> decoderState = std::vector<BYTE>(kG7221DecoderStateSize);
    void* encoder;
    void* decoder;
    Codec() {
        G7221InitParam e{16000, 0, 0, encoderState.data()}, d{16000, 0, 0, decoderState.data()};
        G7221EncoderQuery(&e);
        G7221DecoderQuery(&d);
        e.state = encoderState.data();
        d.state = decoderState.data();
        encoder = G7221EncoderInit(&e);
        decoder = G7221DecoderInit(&d);
    }
    std::vector<BYTE> Encode(const std::vector<BYTE>& pcm) {
        std::vector<BYTE> coded(80);
        int n = 0;
        G7221Encode(encoder, reinterpret_cast<const int16_t*>(pcm.data()), int(pcm.size()),
                    reinterpret_cast<int16_t*>(coded.data()), &n);
        coded.resize(size_t(n));
        return coded;
    }
    std::vector<BYTE> Decode(const std::vector<BYTE>& coded) {
        std::vector<BYTE> pcm(1280);
        G7221Decode(decoder, reinterpret_cast<const int16_t*>(coded.data()), int(coded.size()),
                    reinterpret_cast<int16_t*>(pcm.data()), int(pcm.size()));
        return pcm;
    }
};

class VoiceTest : public ServerTest {
protected:
    void SetUp() override {
        out_.played = &devices_.played;
        mm::SetWaveDeviceFactory(&out_);
        mm::SetCaptureDeviceFactory(&devices_);
        ServerTest::SetUp();
        uid_ = LoginAdmin();
    }
    void TearDown() override {
        ServerTest::TearDown();
        server_.reset();
        mm::SetWaveDeviceFactory(nullptr);
        mm::SetCaptureDeviceFactory(nullptr);
    }
    DWORD Open(Conn& c, DWORD user = 0) {
        c.Open(port_);
        c.Send(BuildRequest(cmd::VoiceTalk, 0x7F000001, user ? user : uid_, {0}));
        auto a = c.Recv(16);
        return DecodeShortAnswer(a.data(), a.size()).value_or(0);
    }
    static void Say(Conn& c, const std::vector<BYTE>& coded) {
        std::vector<BYTE> packet(4, 0);
        packet.insert(packet.end(), coded.begin(), coded.end());
        c.Send(packet);
    }
    std::vector<BYTE> Played() {
        std::lock_guard<std::mutex> g(devices_.played.lock);
        return devices_.played.bytes;
    }
    void Capture(const std::vector<BYTE>& pcm) {
        std::lock_guard<std::mutex> g(devices_.mic.lock);
        ASSERT_TRUE(devices_.mic.sink);
        devices_.mic.sink(pcm.data(), pcm.size());
    }
    template <class F> static bool WaitUntil(F f) {
        for (int i = 0; i < 3000; ++i) {
            if (f())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return f();
    }

    Devices devices_;
    OutFactory out_;
    DWORD uid_ = 0;
};

TEST_F(VoiceTest, RoundTripOneTalkAtATime) {
    Conn talk;
    ASSERT_EQ(Open(talk), status::Ok);
    Codec client, reference;

    // Client to station: decoded and played as a fresh decoder decodes it.
    const auto coded = client.Encode(Tone(440));
    ASSERT_EQ(coded.size(), 80u);
    Say(talk, coded);
    const auto expected = reference.Decode(coded);
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= 1280; }));
    const auto played = Played();
    EXPECT_TRUE(std::search(played.begin(), played.end(), expected.begin(), expected.end()) != played.end());

    // Station to client: a captured block goes out as one data frame of 80 coded bytes.
    Capture(Tone(1000));
    auto frame = talk.Recv(88);
    ASSERT_EQ(frame.size(), 88u);
    EXPECT_EQ(GetBE32(frame.data()), 88u);
    EXPECT_EQ(GetBE32(frame.data() + 4), frame::Data);
    Codec fresh;
    EXPECT_EQ(std::vector<BYTE>(frame.begin() + 8, frame.end()), fresh.Encode(Tone(1000)));

    // A second talk is refused and leaves the first running.
    Conn second;
    EXPECT_EQ(Open(second), status::MediaFailed);
    const size_t before = Played().size();
    Say(talk, client.Encode(Tone(440)));
    EXPECT_TRUE(WaitUntil([&] { return Played().size() >= before + 1280; }));

    // The client stops: the talk ends with status 1 and the next one may start.
    talk.ShutdownSend();
    auto end = talk.Recv(16);
    EXPECT_EQ(DecodeShortAnswer(end.data(), end.size()).value_or(0), status::Ok);
    Conn again;
    EXPECT_EQ(Open(again), status::Ok);
}

TEST_F(VoiceTest, RefusedWithoutAudioDeviceOrRight) {
    devices_.captureWorks = false;
    Conn c;
    EXPECT_EQ(Open(c), status::MediaFailed);
    devices_.captureWorks = true;
    const DWORD viewer = Login(port_, "viewer", "pw").userId;
    Conn v;
    EXPECT_EQ(Open(v, viewer), status::NoRight);
    Conn ok;
    EXPECT_EQ(Open(ok), status::Ok);
}

// A frame that stops short ends the talk: what follows is never read out of step as frames.
TEST_F(VoiceTest, AFrameCutShortEndsTheTalkInsteadOfLosingStep) {
    server_->SetVoiceIdleTimeout(200);
    Conn talk;
    ASSERT_EQ(Open(talk), status::Ok);
    Codec client;
    const auto coded = client.Encode(Tone(440));
    std::vector<BYTE> frame(4, 0);
    frame.insert(frame.end(), coded.begin(), coded.end());
    talk.Send(frame.data(), 4 + 40); // half a frame, then silence
    const auto end = talk.Recv(16);
    EXPECT_EQ(DecodeShortAnswer(end.data(), end.size()).value_or(0), status::Ok);
    talk.Send(frame.data() + 44, 40); // the rest and a whole frame come too late
    talk.Send(frame);
    EXPECT_TRUE(Played().empty());
    Conn again;
    EXPECT_EQ(Open(again), status::Ok);
}

// A capture callback still running when the stop's wait for the capture runs out: the stop returns
// only once the call has ended, and nothing is called back afterwards, so the callback's owner may go.
TEST_F(VoiceTest, StopWaitsForACaptureCallbackThatOutlivesItsTimeOut) {
    struct State {
        std::atomic<bool> inside{false}, release{false}, finished{false};
        std::atomic<int> calls{0};
    } state;
    auto talk = std::make_unique<CVykAudioTalk>();
    talk->SetDataCallBack(
        [](const BYTE*, DWORD, void* user) {
            State& s = *static_cast<State*>(user);
            ++s.calls;
            s.inside = true;
            while (!s.release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.finished = true;
        },
        &state);
    ASSERT_TRUE(talk->InitCodec());
    ASSERT_TRUE(talk->StartCapture());
    Capture(Tone(440));
    ASSERT_TRUE(WaitUntil([&] { return state.inside.load(); }));
    std::atomic<bool> stopped{false};
    bool finishedAtStop = false;
    std::thread stopper([&] {
        talk->Stop();
        finishedAtStop = state.finished;
        stopped = true;
    });
    // Past the capture's own wait (5 s) the stop must still be waiting for the call in progress.
    for (int i = 0; i < 700 && !stopped; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.release = true;
    stopper.join();
    EXPECT_TRUE(finishedAtStop);
    talk.reset();
    EXPECT_EQ(state.calls, 1);
}

} // namespace
