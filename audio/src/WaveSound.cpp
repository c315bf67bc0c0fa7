/*
 * Plays fixed-size PCM blocks through a waveOut device, using a ring of m_count buffers. OpenSound
 * allocates the ring and leaves the device paused, InputData copies each block into the next slot,
 * and Restart lets the queue play. With m_echo set, InputData first runs the block through an echo
 * canceller against the reference last stored by SetRefData; m_refLock guards that reference.
 * CloseSound undoes a complete or a half-finished open.
 */
#include "audio/WaveSound.h"

#include "audio/EchoCanceller.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <cstring>
#include <new>

CWaveSound::CWaveSound() = default;

CWaveSound::~CWaveSound() {
    if (m_open)
        CloseSound();
}

// Called by the device in CALLBACK_FUNCTION mode, with the object passed to waveOutOpen as
// instance. It reads the finished header, so headers must outlive the device.
void CALLBACK CWaveSound::Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE)
        return;
    auto* self = reinterpret_cast<CWaveSound*>(instance);
    self->m_lastPlayed = reinterpret_cast<WAVEHDR*>(param1)->dwUser;
    ++self->m_done;
}

BOOL CWaveSound::OpenSound(WAVEFORMATEX format, UINT count, UINT size, DWORD mode, DWORD reserved) {
    if (m_open)
        return FALSE;
    m_reserved = reserved;
    // Set before anything is allocated, because CloseSound returns at once when the flag is clear
    // and the failure paths below rely on it to free what exists so far.
    m_open = TRUE;
    DWORD_PTR callback = 0;
    if (mode == CALLBACK_EVENT) {
        m_doneEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        callback = reinterpret_cast<DWORD_PTR>(m_doneEvent);
    } else if (mode == CALLBACK_FUNCTION) {
        callback = reinterpret_cast<DWORD_PTR>(&CWaveSound::Done);
    } else {
        m_open = FALSE;
        return FALSE;
    }
    m_written = 0;
    m_done = 0;
    m_lastPlayed = 0;
    m_count = count;
    m_size = size;
    // A ring without slots would make InputData take a remainder by zero.
    if (count == 0) {
        CloseSound();
        return FALSE;
    }
    // The parentheses zero the headers, so CloseSound can delete every lpData after a partial
    // failure: with count 4 and a failure at i = 2, it frees two blocks and two null pointers.
    m_pWaveHead = new (std::nothrow) WAVEHDR[count]();
    if (m_pWaveHead == nullptr) {
        OutputDebugString("QV-TRACE CWaveSound::OpenSound new m_pWaveHead Failed !");
        CloseSound();
        return FALSE;
    }
    m_pRefBuf = new (std::nothrow) BYTE[size_t(size) + 1]();
    if (m_pRefBuf == nullptr) {
        OutputDebugString("QV-TRACE CWaveSound::OpenSound  new m_pRefBuf Failed !");
        CloseSound();
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
        m_pWaveHead[i].lpData = new (std::nothrow) char[size_t(size) + 1]();
        if (m_pWaveHead[i].lpData == nullptr) {
            OutputDebugString("QV-TRACE CWaveSound::OpenSound  new m_pWaveHead[nCount].lpData Failed !");
            CloseSound();
            return FALSE;
        }
        m_pWaveHead[i].dwBufferLength = size;
        m_pWaveHead[i].dwFlags = 0;
        m_pWaveHead[i].dwUser = 0;
    }
    if (waveOutOpen(&m_device, WAVE_MAPPER, &format, callback, reinterpret_cast<DWORD_PTR>(this),
                    mode | WAVE_ALLOWSYNC) != MMSYSERR_NOERROR) {
        m_device = nullptr;
        CloseSound();
        return FALSE;
    }
    // Blocks written from here on queue up silently until Restart.
    waveOutPause(m_device);
    return TRUE;
}

BOOL CWaveSound::CloseSound() {
    if (!m_open)
        return TRUE;
    m_open = FALSE;
    if (m_device != nullptr) {
        // waveOutClose refuses while buffers are queued, so the reset comes first. Both must
        // precede the deletes below, since the device still refers to the headers and their data.
        waveOutReset(m_device);
        waveOutClose(m_device); // hands back every buffer and ends the device's thread
    }
    if (m_pWaveHead != nullptr) {
        for (UINT i = 0; i < m_count; ++i)
            delete[] m_pWaveHead[i].lpData;
        delete[] m_pWaveHead;
        m_pWaveHead = nullptr;
    }
    {
        CSingleLock lock(&m_refLock, TRUE);
        delete[] m_pRefBuf;
        m_pRefBuf = nullptr;
    }
    if (m_doneEvent != nullptr) {
        CloseHandle(m_doneEvent);
        m_doneEvent = nullptr;
    }
    m_device = nullptr;
    m_written = 0;
    m_done = 0;
    return TRUE;
}

BOOL CWaveSound::InputData(const BYTE* data, DWORD_PTR user) {
    if (!m_open || m_device == nullptr || data == nullptr)
        return FALSE;
    // Slots are reused in turn: with m_count 4 and m_written 5, this is slot 1.
    WAVEHDR& h = m_pWaveHead[m_written % m_count];
    if (h.dwFlags & WHDR_INQUEUE)
        return FALSE; // the ring is full: drop the data
    // A reused slot is still prepared from its last round. Unprepare it before dwFlags is cleared,
    // as the flags record that state.
    waveOutUnprepareHeader(m_device, &h, sizeof h);
    h.dwBufferLength = m_size;
    h.dwUser = user;
    h.dwBytesRecorded = 0;
    h.dwFlags = 0;
    h.dwLoops = 0;
    const BYTE* source = data;
    BYTE* out = nullptr;
    if (m_echo && m_pRefBuf != nullptr) {
        // Only whole 16-bit samples are processed: a size of 321 gives 320 bytes.
        const UINT even = m_size & ~1u;
        out = new (std::nothrow) BYTE[even == 0 ? 1 : even];
        if (out == nullptr) {
            OutputDebugString("QV-TRACE CWaveSound::InputData pBufOut Failed !");
            return FALSE;
        }
        CEchoCanceller canceller; // a fresh canceller for every buffer
        if (canceller.Init()) {
            // Held for the whole block, so that SetRefData cannot swap the reference between two
            // samples.
            CSingleLock lock(&m_refLock, TRUE);
            for (UINT i = 0; i < m_size / 2; ++i) {
                int16_t x, y;
                std::memcpy(&x, m_pRefBuf + 2 * i, 2);
                std::memcpy(&y, data + 2 * i, 2);
                const int16_t e =
                    CEchoCanceller::ToSample(canceller.Process(x * kEchoSampleScale, y * kEchoSampleScale));
                std::memcpy(out + 2 * i, &e, 2);
            }
            source = out;
        }
    }
    // If the canceller fails to initialise, source is still data and the block is played
    // unprocessed.
    std::memcpy(h.lpData, source, source == out ? m_size & ~1u : m_size);
    delete[] out;
    waveOutPrepareHeader(m_device, &h, sizeof h);
    waveOutWrite(m_device, &h, sizeof h);
    ++m_written;
    return TRUE;
}

BOOL CWaveSound::Restart() {
    return m_device != nullptr && waveOutRestart(m_device) == MMSYSERR_NOERROR;
}

BOOL CWaveSound::Pause() {
    return m_device != nullptr && waveOutPause(m_device) == MMSYSERR_NOERROR;
}

BOOL CWaveSound::SetVolume(DWORD volume) {
    m_volume = volume;
    return m_open && m_device != nullptr && waveOutSetVolume(m_device, volume) == MMSYSERR_NOERROR;
}

BOOL CWaveSound::Reset() {
    if (!m_open || m_device == nullptr || waveOutReset(m_device) != MMSYSERR_NOERROR)
        return FALSE;
    // The reset returned every queued block, so all written blocks count as done, also in event
    // mode where Done never runs.
    m_done = m_written;
    return TRUE;
}

// The caller must supply at least m_size bytes. A null pointer, or a call while no buffer exists,
// changes nothing.
void CWaveSound::SetRefData(const BYTE* data) {
    CSingleLock lock(&m_refLock, TRUE);
    if (m_pRefBuf != nullptr && data != nullptr)
        std::memcpy(m_pRefBuf, data, m_size);
}

// Codes without a case share the default text, for example 33 (WAVERR_STILLPLAYING).
const char* WaveErrorName(MMRESULT code) {
    switch (code) {
    case 0:
        return "MMSYSERR_NOERROR \n";
    case 2:
        return "MMSYSERR_BADDEVICEID\n";
    case 4:
        return "MMSYSERR_ALLOCATED\n";
    case 5:
        return "MMSYSERR_INVALHANDLE\n";
    case 6:
        return "MMSYSERR_NODRIVER\n";
    case 7:
        return "MMSYSERR_NOMEM\n";
    case 8:
        return "MSYSERR_NOTSUPPORTED\n";
    case 32:
        return "WAVERR_BADFORMAT\n";
    case 34:
        return "WAVERR_UNPREPARED\n";
    case 35:
        return "WAVERR_SYNC\n";
    default:
        return "wave Default\n";
    }
}
