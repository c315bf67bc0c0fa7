/*
 * Runs the two directions of a voice talk as 16 kHz mono PCM: recorded blocks go to a registered
 * callback, and blocks handed to Play go to a wave output. The G.722.1 encoder and decoder stand
 * beside these paths, so a caller converts the data itself through Encode and Decode. The capture
 * side reaches the callback through a shared, locked Relay, which can outlive this object. Stop
 * ends both directions and drops the codec, and the destructor calls it.
 */
#include "server/audio_talk.h"

#include "audio/G7221.h"
#include "audio/SoundIn.h"
#include "audio/WaveSound.h"

#include <new>

namespace {

// The rates must agree with each other: one channel of 16 bits makes a 2-byte frame, and 16000
// frames a second make 32000 bytes.
WAVEFORMATEX TalkFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 16000;
    f.nAvgBytesPerSec = 32000;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

} // namespace

CVykAudioTalk::CVykAudioTalk() = default;

CVykAudioTalk::~CVykAudioTalk() {
    Stop();
}

// Changes both fields under the relay's lock, so Captured sees a matching pair. Captured holds
// that lock while it runs the callback, so this must not be called from inside it.
void CVykAudioTalk::SetDataCallBack(AudioTalkDataCallBack callback, void* user) {
    std::lock_guard<std::mutex> hold(m_relay->lock);
    m_relay->user = user;
    m_relay->callback = callback;
}

// Each query gives a state size, the buffers are allocated here, and each init then works on its
// buffer. Returns 0 when a codec is already set up.
int CVykAudioTalk::InitCodec() {
    if (m_encoder.load() || m_decoder.load())
        return 0;
    G7221InitParam encoder{16000, 0, 0, nullptr};
    G7221InitParam decoder{16000, 0, 0, nullptr};
    if (!G7221EncoderQuery(&encoder) || !G7221DecoderQuery(&decoder))
        return 0;
    m_encoderState.reset(new (std::nothrow) BYTE[static_cast<size_t>(encoder.stateSize)]);
    m_decoderState.reset(new (std::nothrow) BYTE[static_cast<size_t>(decoder.stateSize)]);
    if (!m_encoderState || !m_decoderState)
        return 0;
    encoder.state = m_encoderState.get();
    decoder.state = m_decoderState.get();
    void* e = G7221EncoderInit(&encoder);
    void* d = G7221DecoderInit(&decoder);
    if (!e || !d)
        return 0;
    // Stored only after both inits succeeded; until then Encode and Decode see null and return 0.
    m_decoder = d;
    m_encoder = e;
    return 1;
}

int CVykAudioTalk::StartCapture() {
    if (m_capture)
        return 0;
    m_capture.reset(new (std::nothrow) CSoundIn());
    // The callback argument is one integer, so it carries the address of a heap copy of the
    // shared_ptr. That copy keeps the Relay alive for the capture thread.
    m_captureRelay = new (std::nothrow) std::shared_ptr<Relay>(m_relay);
    if (!m_capture || !m_captureRelay) {
        m_capture.reset();
        delete m_captureRelay;
        m_captureRelay = nullptr;
        return 0;
    }
    m_capture->SetCallBack(&CVykAudioTalk::Captured, reinterpret_cast<DWORD_PTR>(m_captureRelay));
    const WAVEFORMATEX format = TalkFormat();
    if (!m_capture->Start(&format, Buffers, BlockBytes)) {
        m_capture.reset();
        delete m_captureRelay;
        m_captureRelay = nullptr;
        return 0;
    }
    return 1;
}

int CVykAudioTalk::StartPlay(DWORD volume) {
    if (m_player)
        return 0;
    m_player.reset(new (std::nothrow) CWaveSound());
    if (!m_player || !m_player->OpenSound(TalkFormat(), Buffers, BlockBytes, CALLBACK_FUNCTION, 0)) {
        m_player.reset();
        return 0;
    }
    // Low word left, high word right, passed on as given: 0xFFFFFFFF is full on both channels.
    m_player->SetVolume(volume);
    m_player->Restart();
    return 1;
}

void CVykAudioTalk::Stop() {
    if (m_player) {
        m_player->CloseSound();
        m_player.reset();
    }
    if (m_capture) {
        // A capture thread that does not finish its buffer keeps its object and its relay: it may
        // still use them. What it calls back is cleared once a call in progress has returned, so
        // nothing reaches the callback's owner after Stop.
        const bool stopped = m_capture->Stop() != FALSE;
        {
            std::lock_guard<std::mutex> hold(m_relay->lock);
            m_relay->callback = nullptr;
            m_relay->user = nullptr;
        }
        if (stopped) {
            m_capture.reset();
            delete m_captureRelay;
        } else {
            m_capture.release();
        }
        m_captureRelay = nullptr;
    }
    m_encoder = nullptr;
    m_decoder = nullptr;
    m_encoderState.reset();
    m_decoderState.reset();
}

int CVykAudioTalk::Encode(const BYTE* pcm, int bytes, BYTE* coded, int capacity) {
    void* encoder = m_encoder.load();
    // Takes whole frames only and checks the room before coding: three PCM frames need three times
    // CodedFrameBytes. A refused or failed call returns 0.
    if (!encoder || bytes <= 0 || bytes % kG7221FrameBytes != 0 ||
        bytes / kG7221FrameBytes * static_cast<int>(CodedFrameBytes) > capacity)
        return 0;
    int out = 0;
    if (!G7221Encode(encoder, reinterpret_cast<const int16_t*>(pcm), bytes, reinterpret_cast<int16_t*>(coded),
                     &out))
        return 0;
    return out;
}

int CVykAudioTalk::Decode(const BYTE* coded, int bytes, BYTE* pcm, int capacity) {
    void* decoder = m_decoder.load();
    if (!decoder || bytes <= 0 || bytes % static_cast<int>(CodedFrameBytes) != 0 ||
        bytes / static_cast<int>(CodedFrameBytes) * kG7221FrameBytes > capacity)
        return 0;
    int out = 0;
    if (!G7221Decode(decoder, reinterpret_cast<const int16_t*>(coded), bytes, reinterpret_cast<int16_t*>(pcm),
                     capacity, &out))
        return 0;
    return out;
}

BOOL CVykAudioTalk::Play(const BYTE* pcm) {
    // FALSE while no player is open, that is before StartPlay or after Stop.
    return m_player ? m_player->InputData(pcm, 0) : FALSE;
}

void CVykAudioTalk::Captured(char* data, int size, DWORD_PTR user) {
    Relay& relay = **reinterpret_cast<std::shared_ptr<Relay>*>(user);
    std::lock_guard<std::mutex> hold(relay.lock);
    if (relay.callback)
        relay.callback(reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(size), relay.user);
}
