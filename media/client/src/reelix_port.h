// One port of the player library for one player: binds it to a window and an open mode, opens its
// stream with the stream header, feeds it, and keeps a small play state so that start, pause, resume
// and stop reach the player in a valid order. The port number is the player index.
#pragma once

#include "platform/gui/gdi.h"
#include "sdk/reelctl/reelctl.h"
#include "platform/win32/types.h"

#include <atomic>

namespace client {

constexpr DWORD kSourceBufferSize = 1310720;
constexpr int kPortHeaderSize = 40;

class CReelixPort {
public:
    enum PlayState { PLAYING = 0, PAUSED = 1, STOPPED = 2 };
    enum SoundMode { SOUND_OFF = 0, SOUND_SHARED = 1, SOUND_EXCLUSIVE = 2 };

    virtual ~CReelixPort();
    virtual int Init(int port, HWND window, int openMode);
    virtual int Close();
    virtual int OnHeader(const BYTE* bytes, int length);
    virtual int InputData(const BYTE* bytes, int length);
    virtual int OnBegin();
    virtual int ResetBuffer();
    virtual int Pause();
    virtual int Stop();
    virtual int GetPlayedTime(DWORD* out);
    virtual int ChangeRate(int step);
    virtual int SetVolume(WORD volume);
    virtual int RefreshPlay();
    virtual int RegisterDrawFun(REELIX_DRAW_CB function, void* user);

    int ThrowBFrameNum(DWORD count);
    int OpenSound(DWORD flag);
    int CloseSound();
    int ResetWnd(HWND window, int port, const BYTE* header, int headerLength, int openMode);

    int State() const { return state_; }
    int Port() const { return port_; }

private:
    bool Ready() const { return initialised_ && port_ >= 0; }

    std::atomic<int> port_{-1};
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> initialised_{false};
    BYTE header_[kPortHeaderSize] = {};
    int headerLength_ = 0;
    BYTE openMode_ = 1;
    std::atomic<int> state_{STOPPED};
    int sound_ = SOUND_OFF;
};

} // namespace client
