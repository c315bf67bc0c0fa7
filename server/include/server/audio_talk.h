// CVykAudioTalk: the two-way audio of voice talk. The microphone is captured in 40 ms blocks of
// 16 kHz mono 16-bit PCM and handed to a data callback; what the peer says is decoded from G.722.1
// (16 kbit/s) and played on the speakers.
#pragma once

#include "platform/win32/win32.h"

#include <atomic>
#include <memory>
#include <mutex>

class CSoundIn;
class CWaveSound;

typedef void (*AudioTalkDataCallBack)(const BYTE* pcm, DWORD size, void* user);

class CVykAudioTalk {
public:
    enum : DWORD { BlockBytes = 1280, CodedBlockBytes = 80, CodedFrameBytes = 40, Buffers = 6 };

    CVykAudioTalk();
    ~CVykAudioTalk();
    CVykAudioTalk(const CVykAudioTalk&) = delete;
    CVykAudioTalk& operator=(const CVykAudioTalk&) = delete;

    void SetDataCallBack(AudioTalkDataCallBack callback, void* user);
    // Encoder and decoder at 16 kbit/s; 0 on failure or when already set up.
    int InitCodec();
    // Wave input: 16 kHz, mono, 16 bit, six buffers of one block; 0 on failure.
    int StartCapture();
    // Wave output in the same format, its volume set to `volume` (low word left, high word right);
    // 0 on failure.
    int StartPlay(DWORD volume);
    // Closes the player, stops the capture (no callback runs afterwards) and frees the codec.
    void Stop();

    // Encodes whole 640-byte PCM frames into `coded` (room for `capacity` bytes): the coded bytes,
    // 0 when the codec is not set up or the sizes do not fit.
    int Encode(const BYTE* pcm, int bytes, BYTE* coded, int capacity);
    // Decodes whole 40-byte frames into at most `capacity` bytes of PCM: the PCM bytes, 0 when the
    // codec is not set up, the size is not whole frames or the output does not fit.
    int Decode(const BYTE* coded, int bytes, BYTE* pcm, int capacity);
    // Plays one block of PCM.
    BOOL Play(const BYTE* pcm);
    bool CodecReady() const { return m_encoder.load() != nullptr; }

private:
    // Where captured blocks go. A capture that outlives a stop time-out keeps the relay (not this
    // object) alive; Stop clears its callback under the lock, after any call in progress ended.
    struct Relay {
        std::mutex lock;
        AudioTalkDataCallBack callback = nullptr;
        void* user = nullptr;
    };
    static void Captured(char* data, int size, DWORD_PTR user);

    std::shared_ptr<Relay> m_relay = std::make_shared<Relay>();
    std::shared_ptr<Relay>* m_captureRelay = nullptr; // the capture's own reference
    std::unique_ptr<BYTE[]> m_encoderState;
    std::unique_ptr<BYTE[]> m_decoderState;
    std::atomic<void*> m_encoder{nullptr};
    std::atomic<void*> m_decoder{nullptr};
    std::unique_ptr<CSoundIn> m_capture;
    std::unique_ptr<CWaveSound> m_player;
};
