// One decode channel of the card as a player: open by decoder index, play a stream into a window
// of the PC, feed it, pause, speed, sound, snapshots, capture to a file and TV output 0.
#pragma once

#include "platform/gui/user.h"
#include "sdk/vantsdk/vantsdk.h"
#include "platform/win32/types.h"

#include <atomic>
#include <functional>
#include <string>

// TRUE for 0 with an empty text; FALSE otherwise with the code's name in the text.
BOOL IsFunctionSuccesful(int code, std::string* text);

class CDecodeChannel {
public:
    enum { NoDecoder = 0xFFFF, ErrUninitialised = 100, ErrNotStartPlay = 101, ErrNoMemory = 102 };
    typedef std::function<void(CDecodeChannel*, int decoderIndex)> CloseNotify;

    CDecodeChannel() = default;
    ~CDecodeChannel() {}

    int Init(HWND parent, HWND display);
    int InitDirectDraw(HWND window);
    int ReleaseDirectDraw();
    int Open(int decoderIndex);
    int ChannelClose();
    int Close();
    int UpdateDisplay();
    int StartPlay(const BYTE* header, DWORD length, ULONG mode);
    // Blocks until the card took every byte or `playing` is cleared: TRUE (also when not playing).
    // FALSE when not initialised or when the card refused the data (an error or an impossible count).
    BOOL InputData(const BYTE* data, DWORD length);
    int Stop();
    int StartSound();
    int StopSound();
    int Pause(BOOL pause);
    int SetSpeed(LONG speed);
    int GetSpeed(LONG* speed);
    int ResumeNormal();
    int SetVolume(DWORD volume);
    int SetStreamOpenMode(ULONG mode);
    int SnapshotToBmp(const char* fileName);
    int GetPictureSize(ULONG* width, ULONG* height);
    int RegisterDrawFun(DRAWFUN callback, LONG user);
    int StopRegisterDrawFun();
    int GetCurrentAbsoluteTime(DWORD* time);
    int SetCloseNotify(CloseNotify notify);
    int StartCapFile(const char* fileName);
    int StopCapFile();
    int ShowOnTVOut(int standard);
    int HideFromTVOut();

    int DecoderIndex() const { return decoderIndex; }
    BOOL IsPlaying() const { return playing.load(); }

private:
    int decoderIndex = NoDecoder;
    HANDLE hChannel = nullptr;
    HWND hParent = nullptr;
    HWND hDisplay = nullptr;
    BOOL initialised = FALSE;
    std::atomic<BOOL> playing{FALSE}; // cleared by Stop from another thread while InputData waits
    CloseNotify closeNotify;
    BOOL directDrawReady = FALSE;
};
