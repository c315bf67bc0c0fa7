// PlaySound: one sound at a time through the wave output, read whole from a WAV file or a "WAVE"
// resource and converted to 16-bit PCM.
#include "platform/mm/mmsystem.h"
#include "wave_load.h"

#include "platform/gui/resource.h"
#include "platform/win32/paths.h"
#include "platform/win32/win32.h"

#include <mutex>
#include <vector>

namespace {

struct Playing {
    HWAVEOUT out = nullptr;
    WAVEHDR header{};
    WAVEFORMATEX format{};
    std::vector<BYTE> samples;
    unsigned generation = 0; // counts the sounds started
};

std::mutex g_lock;
Playing& Current() {
    static Playing* playing = new Playing; // a sound may still play while the program ends
    return *playing;
}

void StopLocked(Playing& p) {
    if (p.out == nullptr)
        return;
    waveOutReset(p.out);
    waveOutUnprepareHeader(p.out, &p.header, sizeof p.header);
    waveOutClose(p.out);
    p.out = nullptr;
}

bool Read(LPCSTR sound, HMODULE module, DWORD flags, WAVEFORMATEX* format, std::vector<BYTE>* samples) {
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        HRSRC found = FindResource(static_cast<HINSTANCE>(module), sound, "WAVE");
        HGLOBAL data = found ? LoadResource(static_cast<HINSTANCE>(module), found) : nullptr;
        if (data == nullptr)
            return false;
        const void* bytes = LockResource(data);
        const DWORD size = SizeofResource(static_cast<HINSTANCE>(module), found);
        return bytes != nullptr && mm::LoadWave(SDL_RWFromConstMem(bytes, int(size)), format, samples);
    }
    const std::string path = win32::NativePath(sound);
    SDL_RWops* file = path.empty() ? nullptr : SDL_RWFromFile(path.c_str(), "rb");
    return file != nullptr && mm::LoadWave(file, format, samples);
}

} // namespace

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
    std::unique_lock<std::mutex> guard(g_lock);
    Playing& p = Current();
    StopLocked(p);
    if (sound == nullptr)
        return TRUE;
    if (!Read(sound, module, flags, &p.format, &p.samples) || p.samples.empty())
        return FALSE;
    if (waveOutOpen(&p.out, WAVE_MAPPER, &p.format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        p.out = nullptr;
        return FALSE;
    }
    p.header = WAVEHDR{};
    p.header.lpData = reinterpret_cast<LPSTR>(p.samples.data());
    p.header.dwBufferLength = DWORD(p.samples.size());
    waveOutPrepareHeader(p.out, &p.header, sizeof p.header);
    waveOutWrite(p.out, &p.header, sizeof p.header);
    const unsigned mine = ++p.generation;
    if (flags & SND_ASYNC)
        return TRUE;
    // Synchronous: wait for the device to hand the buffer back, bounded by the sound's length.
    const DWORD lengthMs = DWORD(uint64_t(p.samples.size()) * 1000 / p.format.nAvgBytesPerSec);
    const DWORD deadline = GetTickCount() + lengthMs + 5000;
    while (!(p.header.dwFlags & WHDR_DONE) && int(deadline - GetTickCount()) > 0) {
        guard.unlock();
        Sleep(5);
        guard.lock();
        if (p.generation != mine || p.out == nullptr)
            return TRUE; // ended or replaced by another call
    }
    StopLocked(p);
    return TRUE;
}
