/*
 * Takes one player port through a fixed sequence: Init records port, window and open mode,
 * OnHeader opens the stream, OnBegin starts or resumes play and InputData feeds it. The feeding,
 * playing and sound calls return -1 until Init has succeeded and again after Close, so Stop has to
 * run before Close to have an effect. ResetWnd uses the header kept by OnHeader to reopen the
 * stream in another window.
 */
#include "reelix_port.h"

#include "trace.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstring>

namespace client {

CReelixPort::~CReelixPort() {
    Close();
}

int CReelixPort::Init(int port, HWND window, int openMode) {
    if (port < 0 || window == nullptr)
        return -1;
    // Keeps the port within 0 to 99: 103 becomes 3.
    port %= 100;
    port_ = port;
    window_ = window;
    openMode_ = BYTE(openMode != 0);
    Reelix_SetStreamOpenMode(port, openMode != 0 ? REELIX_STREAME_FILE : REELIX_STREAME_REALTIME);
    // Raised last, so another thread that finds Ready() true also finds the port and window set.
    initialised_ = true;
    return 0;
}

int CReelixPort::Close() {
    if (initialised_ && port_ >= 0)
        Reelix_CloseStream(port_);
    initialised_ = false;
    port_ = -1;
    window_ = nullptr;
    std::memset(header_, 0, sizeof header_);
    headerLength_ = 0;
    return 0;
}

int CReelixPort::OnHeader(const BYTE* bytes, int length) {
    // The header field holds the 40-byte stream header; a longer header cannot be kept whole and is
    // refused rather than cut.
    if (bytes == nullptr || length <= 0 || length > kPortHeaderSize)
        return -1;
    std::memcpy(header_, bytes, size_t(length));
    headerLength_ = length;
    if (!Ready())
        return -1;
    // Closing first lets a second header replace the stream opened with an earlier one.
    Reelix_CloseStream(port_);
    return Reelix_OpenStream(port_, header_, DWORD(headerLength_), kSourceBufferSize) ? 0 : -1;
}

int CReelixPort::InputData(const BYTE* bytes, int length) {
    if (!Ready())
        return -1;
    // A refused block is offered four times with a 10 ms sleep after each refusal, about 40 ms in
    // all. After that it is dropped and the result is still 0, so only the trace shows the loss.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (Reelix_InputData(port_, bytes, DWORD(length)))
            return 0;
        Sleep(10);
    }
    Trace("input failed finally!");
    return 0;
}

// Plays from STOPPED, resumes from PAUSED and does nothing when already PLAYING. If the player
// refuses, the state stays as it was and the call can be repeated.
int CReelixPort::OnBegin() {
    if (!Ready())
        return -1;
    if (state_ == STOPPED) {
        Reelix_ResetSourceBuffer(port_);
        if (!Reelix_Play(port_, window_))
            return -1;
    } else if (state_ == PAUSED) {
        if (!Reelix_Pause(port_, 0))
            return -1;
    }
    state_ = PLAYING;
    return 0;
}

int CReelixPort::ResetBuffer() {
    if (!Ready())
        return -1;
    Reelix_ResetSourceBuffer(port_);
    return 0;
}

int CReelixPort::Pause() {
    if (!Ready() || state_ != PLAYING)
        return -1;
    if (!Reelix_Pause(port_, 1))
        return -1;
    state_ = PAUSED;
    return 0;
}

int CReelixPort::Stop() {
    if (!Ready() || state_ == STOPPED)
        return -1;
    if (!Reelix_Stop(port_))
        return -1;
    Reelix_ResetSourceBuffer(port_);
    state_ = STOPPED;
    return 0;
}

// Paused or stopped, this returns 0 with *out untouched, so the caller must give it a value
// beforehand.
int CReelixPort::GetPlayedTime(DWORD* out) {
    if (!Ready())
        return -1;
    if (state_ == PLAYING && out != nullptr)
        *out = Reelix_GetPlayedTimeEx(port_);
    return 0;
}

// Only the sign of step counts: 3 makes the same single Reelix_Fast call as 1.
int CReelixPort::ChangeRate(int step) {
    if (!Ready())
        return -1;
    if (state_ == PLAYING) {
        if (step > 0)
            Reelix_Fast(port_);
        else if (step < 0)
            Reelix_Slow(port_);
    }
    return 0;
}

int CReelixPort::SetVolume(WORD volume) {
    if (!Ready())
        return -1;
    if (state_ != STOPPED)
        Reelix_SetVolume(port_, volume);
    return 0;
}

int CReelixPort::RefreshPlay() {
    if (!Ready())
        return -1;
    return Reelix_RefreshPlay(port_) ? 0 : -1;
}

int CReelixPort::RegisterDrawFun(REELIX_DRAW_CB function, void* user) {
    if (!Ready())
        return -1;
    return Reelix_RegisterDrawFun(port_, function, user) ? 0 : -1;
}

int CReelixPort::ThrowBFrameNum(DWORD count) {
    if (port_ < 0)
        return -1;
    Reelix_ThrowBFrameNum(port_, count);
    return 0;
}

int CReelixPort::OpenSound(DWORD flag) {
    if (!Ready())
        return -1;
    // Only the low byte decides: 0x101 opens exclusive sound, 0x100 shared sound.
    if ((flag & 0xFF) != 0) {
        Reelix_PlaySound(port_);
        sound_ = SOUND_EXCLUSIVE;
    } else {
        Reelix_PlaySoundShare(port_);
        sound_ = SOUND_SHARED;
    }
    return 0;
}

int CReelixPort::CloseSound() {
    if (!Ready())
        return -1;
    if (sound_ == SOUND_SHARED)
        Reelix_StopSoundShare(port_);
    else if (sound_ == SOUND_EXCLUSIVE)
        Reelix_StopSound();
    sound_ = SOUND_OFF;
    return 0;
}

int CReelixPort::ResetWnd(HWND window, int port, const BYTE* header, int headerLength, int openMode) {
    // With a stream header already held, only the window changes, and a null window just closes
    // the stream. Otherwise the port is set up from the arguments, and a failed step undoes the
    // earlier ones.
    if (initialised_ && headerLength_ > 0 && port_ >= 0) {
        if (window != window_) {
            window_ = window;
            // Stop sets STOPPED, which makes OnBegin below call Reelix_Play with the new window;
            // at PLAYING it would return without starting anything. A paused stream therefore
            // plays again after the move.
            if (state_ != STOPPED)
                Stop();
            Reelix_CloseStream(port_);
            if (window != nullptr &&
                Reelix_OpenStream(port_, header_, DWORD(headerLength_), kSourceBufferSize))
                OnBegin();
        }
        return 0;
    }
    if (Init(port, window, openMode) != 0) {
        Trace("ResetWndHandle Init failed!");
        return -1;
    }
    if (OnHeader(header, headerLength) != 0) {
        Trace("ResetWndHandle OnHeader failed!");
        Close();
        return -1;
    }
    if (OnBegin() != 0) {
        Trace("ResetWndHandle OnBegin failed!");
        Stop();
        Close();
        return -1;
    }
    return 0;
}

} // namespace client
