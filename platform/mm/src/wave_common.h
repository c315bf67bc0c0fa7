// What wave input and output share: the formats they take, the checks on opening, and the header
// bookkeeping.
#pragma once

#include "platform/mm/mmsystem.h"

namespace mm {

// 8- or 16-bit PCM, mono or stereo, with a consistent block size.
inline bool WaveFormatSupported(const WAVEFORMATEX* f) {
    return f != nullptr && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 1000 &&
           f->nSamplesPerSec <= 192000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// The arguments of an open, checked in the order the results are reported.
inline MMRESULT CheckWaveOpen(UINT deviceId, const WAVEFORMATEX* format, const void* handleOut) {
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (!WaveFormatSupported(format))
        return WAVERR_BADFORMAT;
    if (handleOut == nullptr)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// Marks a header prepared once its handle has been checked.
inline MMRESULT PrepareWaveHeader(LPWAVEHDR header, UINT size) {
    if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// A header still queued to the device cannot be unprepared.
inline MMRESULT UnprepareWaveHeader(LPWAVEHDR header, UINT size) {
    if (header == nullptr || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

} // namespace mm
