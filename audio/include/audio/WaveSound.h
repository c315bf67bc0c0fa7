// Playback through a fixed ring of wave-output buffers, optionally passing each buffer through the
// echo canceller against a reference signal first.
#pragma once

#include "platform/mfc/sync.h"
#include "platform/mm/mmsystem.h"

#include <atomic>

class CWaveSound {
public:
    CWaveSound();
    virtual ~CWaveSound();

    // mode: CALLBACK_FUNCTION or CALLBACK_EVENT. Opens paused: nothing plays until Restart.
    BOOL OpenSound(WAVEFORMATEX format, UINT count, UINT size, DWORD mode, DWORD reserved);
    BOOL CloseSound();
    // Plays size bytes from data; FALSE when closed or when the ring slot is still queued (the
    // data is dropped then).
    BOOL InputData(const BYTE* data, DWORD_PTR user);
    BOOL Restart();
    BOOL Pause();
    BOOL SetVolume(DWORD volume);
    BOOL Reset();
    UINT GetQueuedCount() const { return m_written - m_done.load(); }
    DWORD_PTR GetLastPlayed() const { return m_lastPlayed.load(); }
    void SetEchoCancel(BOOL on) { m_echo = on; }
    void SetRefData(const BYTE* data);

private:
    static void CALLBACK Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR);

    UINT m_count = 0;
    UINT m_size = 0;
    WAVEHDR* m_pWaveHead = nullptr;
    BOOL m_open = FALSE;
    HWAVEOUT m_device = nullptr;
    HANDLE m_doneEvent = nullptr;
    UINT m_written = 0;
    BOOL m_echo = FALSE;
    CMutex m_refLock;
    BYTE* m_pRefBuf = nullptr;
    DWORD m_reserved = DWORD(-1);
    DWORD m_volume = 0xFFFF;
    std::atomic<DWORD_PTR> m_lastPlayed{0};
    std::atomic<UINT> m_done{0};
};

// Text of a wave-device result code.
const char* WaveErrorName(MMRESULT code);
