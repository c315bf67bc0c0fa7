// Wave output and input in the shape of the Windows multimedia calls: open a device with a PCM
// format, hand it prepared buffers, set its volume, pause, reset and close it; capture fills the
// buffers given to it and hands them back. The sound goes to and comes from SDL2 audio; tests put
// fake devices behind the same calls (mm/wave_device.h). The mixer calls are in mm/mixer.h.
#pragma once

#include "platform/win32/types.h"

typedef UINT MMRESULT;
typedef struct HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;
typedef struct HWAVEIN__* HWAVEIN;
typedef HWAVEIN* LPHWAVEIN;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34
#define WAVERR_SYNC 35
#define MAXERRORLENGTH 256

#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_PCM 1

#define CALLBACK_NULL 0x00000000u
#define CALLBACK_THREAD 0x00020000u
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u
#define WAVE_ALLOWSYNC 0x0002u
#define CALLBACK_TYPEMASK 0x00070000u

#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD
#define WIM_OPEN 0x3BE
#define WIM_CLOSE 0x3BF
#define WIM_DATA 0x3C0
// Thread-callback messages: wParam the device handle, lParam the WAVEHDR (for data).
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18);

typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

// Called on the device's thread with WOM_OPEN, WOM_DONE (param1 = the WAVEHDR) and WOM_CLOSE.
typedef void(CALLBACK* LPWAVECALLBACK)(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                       DWORD_PTR param2);

UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(LPHWAVEOUT out, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT wave, LPWAVEHDR header, UINT size);
MMRESULT waveOutReset(HWAVEOUT wave);
MMRESULT waveOutClose(HWAVEOUT wave);
// Volume: low word left, high word right, 0..0xFFFF each.
MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT wave, LPDWORD volume);
// A paused device keeps the buffers written to it (still WHDR_INQUEUE) until restarted. A device
// starts playing at once when opened.
MMRESULT waveOutPause(HWAVEOUT wave);
MMRESULT waveOutRestart(HWAVEOUT wave);
MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size);

// Wave input. The callback (flags) is CALLBACK_FUNCTION (a LPWAVEINCALLBACK, called on the device's
// thread with WIM_OPEN, WIM_DATA and WIM_CLOSE), CALLBACK_THREAD (MM_WIM_* posted to the thread id
// given as callback), CALLBACK_EVENT (the event handle is set) or CALLBACK_NULL. A buffer comes back
// (WHDR_DONE, dwBytesRecorded set) when it is full, or with what it holds on waveInStop/waveInReset.
typedef void(CALLBACK* LPWAVEINCALLBACK)(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                         DWORD_PTR param2);
UINT waveInGetNumDevs();
MMRESULT waveInOpen(LPHWAVEIN in, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN wave, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN wave);
MMRESULT waveInStop(HWAVEIN wave);
MMRESULT waveInReset(HWAVEIN wave);
// Fails with WAVERR_STILLPLAYING while buffers are still queued.
MMRESULT waveInClose(HWAVEIN wave);
MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size);

// Plays a WAV sound: a file name (SND_FILENAME) or a "WAVE" resource of a module (SND_RESOURCE),
// asynchronously (SND_ASYNC) or returning when it has ended. A new sound ends the one still playing;
// a null sound only ends it. FALSE when the sound cannot be found, read or played (no default sound
// is ever played).
#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_NOWAIT 0x00002000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
#define PlaySound PlaySoundA

#include "platform/mm/mci.h"
