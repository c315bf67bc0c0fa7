// The header bookkeeping that wave input and output share.
#pragma once

#include "mm/mmsystem.h"

namespace mm {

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
