// CPreviewPlay: two ports of the player library for one video window — a live port that decodes the
// camera stream the engine's fan-out pushes in (InputData, on the engine's stream threads), and a
// file port for a short recorded file played in the same window. Every call is safe to repeat and
// every stop is safe when nothing runs; results are 1 for success and 0 for failure.
//
// The owner detaches the player from the engine's connection row before it stops or deletes it, and
// the player library's stop calls return only after their last callback, so no data or callback
// reaches a freed port. A stream switch keeps the player attached: InputData then holds an input
// lock that the UI thread takes only while the port changes, so no packet goes to a closed port
// (whose number the library may already have handed to another player).
#pragma once

#include "engine/neighbours.h"
#include "sdk/reelctl/reelctl.h"

#include <atomic>
#include <mutex>

class CPreviewPlay : public IStreamSink {
public:
    enum { kStreamBuffer = 819200, kHeaderMax = 40 };

    CPreviewPlay() = default;
    ~CPreviewPlay() override;
    CPreviewPlay(const CPreviewPlay&) = delete;
    CPreviewPlay& operator=(const CPreviewPlay&) = delete;

    // Live port.
    BOOL StartPreview(LONG device, LONG channel, HWND window, LONG subStream);
    BOOL RegisterDrawFun(REELIX_DRAW_CB callback, void* user);
    BOOL SetDDrawDevice(LONG deviceNumber);
    BOOL InputData(const BYTE* data, DWORD size, DWORD kind) override;
    BOOL Pause(BOOL pause);
    BOOL PlaySound();
    BOOL StopSound();
    BOOL SetDecCallBack(REELIX_DEC_CB callback);
    BOOL SetDisplayRegion(DWORD region, const RECT* rect, HWND window, BOOL enable);
    BOOL GetPictureSize(LONG* width, LONG* height);
    LONG GetPort() const { return m_nPort; }
    BOOL SwitchStream(LONG subStream);
    void StopPreview(BOOL unregisterDraw);
    // Writes the picture on screen as JPEG or BMP; 1 only when the whole file was written.
    BOOL Capture(const char* fileName, BOOL asBmp) override;

    // File port; the number itself is taken by the pane's button bar into m_nFilePort.
    BOOL OpenFile(const char* fileName);
    BOOL PlayFile(HWND window);
    BOOL PauseFile();
    BOOL StopFile();
    // From the start again (the clip's loop).
    BOOL RestartFile();
    BOOL FileStepForward();
    BOOL FileStepBack();
    BOOL GetFilePictureSize(LONG* width, LONG* height);
    LONG GetFilePort() const { return m_nFilePort; }
    BOOL CloseFile();

    bool IsPlaying() const { return m_bPlaying != 0; }
    bool IsFilePlaying() const { return m_bFilePlaying != 0; }

    LONG m_nPort = -1;
    LONG m_nFilePort = -1;
    LONG m_nPicWidth = 704, m_nPicHeight = 480;
    // Read by InputData on the engine's threads (the first two under m_inputLock).
    std::atomic<LONG> m_bStreamOpen{0};
    std::atomic<LONG> m_nLivePort{-1}; // m_nPort as the stream threads see it
    std::atomic<LONG> m_bPaused{0};
    LONG m_bPlaying = 0;
    LONG m_bSound = 0;
    LONG m_nDevice = -1, m_nChannel = -1;
    HWND m_hPlayWnd = nullptr;
    LONG m_bFileOpen = 0;
    LONG m_bFilePlaying = 0;
    LONG m_bFileLoop = 0;

private:
    int OpenStream(LONG subStream);
    void DetachInput();
    // Closes the stream when open and frees the live port.
    void ReleasePort();
    LONG Row() const;

    std::mutex m_inputLock;
};
