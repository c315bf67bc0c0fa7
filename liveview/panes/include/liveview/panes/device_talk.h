// CDeviceTalk: two-way audio with a network device through the PC's sound card. The microphone's
// 40 ms blocks are coded with G.722.1 at 16 kbit/s and sent to the device through the device SDK's
// voice talk; the device's frames are decoded and played at full volume on both channels. One
// object serves one talk at a time; Start and Stop are called on one thread.
#pragma once

#include "server/audio_talk.h"

#include <atomic>
#include <cstdint>

class CDeviceTalk {
public:
    CDeviceTalk();
    ~CDeviceTalk();
    CDeviceTalk(const CDeviceTalk&) = delete;
    CDeviceTalk& operator=(const CDeviceTalk&) = delete;

    // Starts talking with the device of the login handle: the SDK's talk handle, -1 when the sound
    // card or the device refused (nothing is left running then).
    LONG Start(LONG login);
    // Ends the talk: no callback runs after it returns.
    void Stop();
    LONG Handle() const { return m_handle.load(); }

private:
    static void OnCaptured(const BYTE* pcm, DWORD size, void* user);
    static void OnDeviceVoice(int32_t handle, const char* data, uint32_t size, uint8_t flag, uint32_t user);

    CVykAudioTalk m_audio;
    std::atomic<LONG> m_handle{-1};
    uint32_t m_id = 0; // this talk's key for the SDK's callback
};
