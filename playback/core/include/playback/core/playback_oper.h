// One playback window's operation and its play modes. CPlaybackWndOper plays one source into one
// play window through a mode: the stream mode feeds a recorded camera from the record store (through
// a read slot of g_StreamMag) into a player port, the file mode plays a local clip file in the
// player's file mode. Windows may be absent (null handle): the player then decodes without showing.
#pragma once

#include "playback/core/nvr_file_list.h"
#include "playback/core/pb_sources.h"
#include "platform/gui/user.h"
#include "playback/core/play_time.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CStreamMag;

// (kind, 0, user value): 7 when a window's file list was loaded for a new day, 8 when its player
// stream opened (what draws over the picture registers with the port then). Called on worker
// threads: the page's function only posts.
typedef void (*PlaybackNotifyFn)(LONG kind, LONG zero, LONG user);
enum : LONG { PlaybackNotifyFileList = 7, PlaybackNotifyStreamOpened = 8 };

// Message posted to the play window when its player stream opens: (width, height) of the picture to
// keep its proportions, (0, 0) to fill the window.
enum : UINT { WM_PLAYBACK_PICTURE_SIZE = 1158 };

// What an operation needs of its play window. The handle may be null.
class IPlaySurface {
public:
    virtual ~IPlaySurface() = default;
    virtual HWND SurfaceHwnd() const = 0;
    // The player port now drawing into the surface and the display device it was given (-1, -1: none).
    virtual void SetPort(LONG port, LONG device) = 0;
    // The number of the monitor the surface is on (1 the primary), negative when unknown.
    virtual LONG MonitorNumber() const { return -1; }
};

// A play window without a screen: tests and headless use.
class NullPlaySurface : public IPlaySurface {
public:
    HWND SurfaceHwnd() const override { return nullptr; }
    void SetPort(LONG port, LONG device) override { m_port = port; }
    LONG Port() const { return m_port; }

private:
    std::atomic<LONG> m_port{-1};
};

// What playback reads of, and tells to, the playback page. Every member may be called on the
// synchronising thread or a mode's worker thread as well as on the page's thread: an implementation
// answers from its own state and posts what must reach a window, never waiting on the page's thread.
class IPlaybackPage {
public:
    virtual ~IPlaybackPage() = default;
    virtual bool SoundSwitch() const { return false; }
    virtual int PlayState() const { return 1; } // 1 playing, 2 paused
    virtual WORD Volume() const { return 0xFFFF; }
    virtual bool KeepProportions() const { return false; } // the control panel's display mode 1
    virtual bool ControlPanelShown() const { return false; }
    virtual void ShowTime(time_t t) {} // the time bar's current time (segmented playback)
    virtual void ShowPauseFace() {}    // the control panel's play button turns to its pause face
};

class CPlaybackOper;

// Windows started together are held paused until each of them has data, then released at once, so
// that their players' clocks start within a picture of one another. A window whose data does not
// come is waited for at most Patience() ms (the synchronising tick releases the rest then).
class CStartGate {
public:
    // Holds the modes (each already paused by the caller) until every one is ready.
    void Arm(const std::vector<CPlaybackOper*>& modes);
    // A held mode has data (its reader's thread).
    void Ready(CPlaybackOper* mode);
    // A mode that goes away, or every mode (a stop).
    void Remove(CPlaybackOper* mode);
    void Disarm();
    // Releases what is held when the gate has waited longer than its patience.
    void ReleaseIfOverdue();
    bool Holds(const CPlaybackOper* mode);
    static DWORD Patience() { return 1000; }

    std::atomic<bool> userPaused{false}; // a release then leaves the windows paused

private:
    void ReleaseLocked();
    std::mutex m_lock;
    std::vector<CPlaybackOper*> m_waiting, m_held;
    DWORD m_armedAt = 0;
};

// State the manager shares with its operations and modes.
struct PlaybackShared {
    std::atomic<time_t> playTime{0}; // the common play time
    std::atomic<int> typeMask{15};   // 1 schedule, 2 motion, 4 manual, 8 alarm
    std::atomic<int> positionReady{1};
    IPlaybackPage* page = nullptr;
    CStreamMag* reader = nullptr; // null: g_StreamMag
    CStartGate gate;
    // Takes every block a window plays, with the window (its `user` value) and the stream's header:
    // the page's way to a TV output (null: none). Called on the reader's thread.
    using TvFeedFn = BOOL (*)(LONG window, const BYTE* data, DWORD length, const BYTE* header,
                              DWORD headerLength);
    std::atomic<TvFeedFn> tvFeed{nullptr};
    CStreamMag* Reader() const;
};

// The mode base: the player port and its stream, pause, speed, steps, sound, snapshots, the current
// play time and the end time. It plays nothing itself (a source of type 3).
class CPlaybackOper {
public:
    static constexpr DWORD kPlayerBuffer = 1024000; // the player's source buffer, in bytes
    CPlaybackOper(const PbCameraInfo& source, IPlaySurface* surface, PlaybackShared* shared,
                  PlaybackNotifyFn notify, LONG user);
    virtual ~CPlaybackOper();
    CPlaybackOper(const CPlaybackOper&) = delete;
    CPlaybackOper& operator=(const CPlaybackOper&) = delete;

    virtual bool Open() { return false; }
    virtual void Close() {}
    virtual bool IsOpen() const { return false; }
    virtual bool Start() { return false; }
    virtual bool Stop() { return false; }
    virtual bool StartUploadData() { return false; }
    virtual bool StopUploadData() { return false; }
    virtual bool GetFileList(NVRRecordFile** list) { return false; }
    virtual bool HasOpenSegment() { return false; }
    virtual bool Init() { return false; }
    virtual void Uninit() {}
    virtual bool OnDataStopped() { return false; }
    // The source of the data is closing: a delivery waiting for room gives up.
    virtual bool SourceClosing() const { return false; }
    // The source's reads failed until its reader gave up (a disk that cannot be read).
    virtual bool ReadFailed() const { return false; }
    virtual bool SeekRestart() { return false; }
    virtual void SearchFiles(time_t start, time_t end, int typeMask) {}

    bool InitPort();
    bool OpenPlayStream(const BYTE* header, DWORD length);
    bool InputData(const BYTE* data, DWORD length);
    void ClosePlayStream();
    bool StartData();
    bool StopData();
    bool Pause(bool on);
    bool SetSpeed(int level);
    void StepForward();
    void ResumeNormal();
    void RefreshPlay();
    bool GetCurTime(time_t* t);
    bool SetSound(bool on);
    bool Snapshot(const char* path, bool bmp);
    void Release();
    void SetVolume(WORD v);
    void ClearPaused() { m_paused = false; }

    void SetStartTime(time_t t) { m_startTime = t; }
    void SetEndTime(time_t t) { m_endTime = t; }
    time_t StartTime() const { return m_startTime; }
    LONG Port() const { return m_lPlayPort; }
    bool PortAllocated() const { return m_portAllocated; }
    bool DataSeen() const { return m_dataSeen; }
    bool DataRunning() const { return m_dataRunning; }
    bool StreamOpen() const { return m_streamOpen; }
    bool Paused() const { return m_paused; }
    // While paused: shows the next picture (the one at a time just sought) and stays paused.
    void ShowPausedPicture();
    int SpeedLevel() const { return m_speed; }

protected:
    // Opens the player on a file instead of a stream (the file mode).
    virtual bool PlaysFile() const { return false; }
    bool ApplySpeedLocked();
    void OnStreamOpened();
    HWND Window() const { return m_surface ? m_surface->SurfaceHwnd() : nullptr; }
    time_t CommonTime() const { return m_shared->playTime.load(); }

    PbCameraInfo m_source;
    IPlaySurface* m_surface;
    PlaybackShared* m_shared;
    PlaybackNotifyFn m_notify;
    LONG m_user;

    // Player state; changes of the port's stream, pause and speed are made under m_playerLock.
    std::mutex m_playerLock;
    std::condition_variable m_roomWait; // a delivery waiting for room in the player's buffer
    std::atomic<bool> m_streamOpen{false};
    std::atomic<bool> m_dataRunning{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_readingStarted{false};
    std::atomic<bool> m_dataSeen{false};
    std::atomic<int> m_speed{0};
    bool m_speedApplied = true;    // false while a stored level waits for the stream or for a resume
    bool m_pictureStepped = false; // a paused window showed its picture as a step (m_playerLock)
    std::atomic<unsigned> m_dataGeneration{0}; // each StartData begins a new one
    LONG m_lPlayPort = -1;
    bool m_portAllocated = false;
    BYTE m_header[40]{};
    DWORD m_headerLen = 40;
    LONG m_width = 0, m_height = 0;
    std::atomic<time_t> m_startTime{0};
    std::atomic<time_t> m_endTime{playback::kMaxPlayTime};
};

// A local clip file played in the player's file mode.
class CPlaybackOper_File : public CPlaybackOper {
public:
    using CPlaybackOper::CPlaybackOper;
    ~CPlaybackOper_File() override;
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_opened; }
    bool Init() override { return Open(); }
    void Uninit() override { Close(); }
    bool StartUploadData() override;
    bool SeekRestart() override { return StartUploadData(); }

protected:
    bool PlaysFile() const override { return true; }

private:
    static void CALLBACK OnFileEnd(LONG port, void* user);
    bool m_opened = false;
    std::atomic<bool> m_ended{false};
};

// A recorded camera: a read slot of the stream reader feeds the player; the day's file list is kept
// current for the time bar by a day watch thread.
class CPlaybackOper_Sub : public CPlaybackOper {
public:
    CPlaybackOper_Sub(const PbCameraInfo& source, IPlaySurface* surface, PlaybackShared* shared,
                      PlaybackNotifyFn notify, LONG user);
    ~CPlaybackOper_Sub() override;
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_slot >= 0; }
    bool SourceClosing() const override;
    bool ReadFailed() const override;
    bool Start() override;
    bool Stop() override;
    bool StartUploadData() override;
    bool StopUploadData() override;
    bool GetFileList(NVRRecordFile** list) override;
    bool HasOpenSegment() override;
    bool Init() override;
    void Uninit() override;
    bool SeekRestart() override;
    void SearchFiles(time_t start, time_t end, int typeMask) override;

    LONG Slot() const { return m_slot; }
    CPlayback_NVRFileList* FileList() { return m_fileList.get(); }

    static void StreamRelay(LONG slot, LONG kind, const BYTE* data, LONG length, LONG user);
    static int PlaybackOper_Sub_ReelixInput(LONG slot, LONG kind, const BYTE* data, LONG length,
                                            CPlaybackOper_Sub* mode);

private:
    bool LoadDay(time_t t);
    bool StartReadingAt(time_t t);
    static DWORD WINAPI DayWatch(LPVOID self);

    CStreamMag* m_reader;
    LONG m_slot = -1;
    std::atomic<bool> m_awaitSeekData{true};
    HANDLE m_watchThread = nullptr;
    HANDLE m_watchStop = nullptr;
    std::unique_ptr<CPlayback_NVRFileList> m_fileList;
};

// One playback window: its source, its current mode and the mode's port.
class CPlaybackWndOper {
public:
    CPlaybackWndOper() = default;
    ~CPlaybackWndOper();
    CPlaybackWndOper(const CPlaybackWndOper&) = delete;
    CPlaybackWndOper& operator=(const CPlaybackWndOper&) = delete;

    // Opens the source `cameraId` of the given source list (the program's list when null) into the
    // play window. False for a missing surface or shared state, an unknown source, a source that names
    // neither device nor channel, a type other than 1 and 2, no free player port or no read slot.
    bool Open(IPlaySurface* playWnd, int cameraId, PlaybackNotifyFn notify, LONG user, PlaybackShared* shared,
              const CPlaybackDataMag* sources = nullptr);
    void Close();
    bool IsOpen() const { return m_open; }

    bool Start();
    bool PlayData();
    bool StopData();
    bool SeekRestart();
    bool Pause(bool on);
    bool SetSpeed(int level);
    bool GetCurTime(time_t* t);
    bool SetSound(bool on);
    bool Snapshot(const char* path, bool bmp);
    bool GetFileList(NVRRecordFile** list);
    bool GetCameraInfo(PbCameraInfo** info);
    void SearchFiles(time_t start, time_t end, int typeMask);
    void SetStartTime(time_t t);
    void SetEndTime(time_t t);
    void StepForward();
    void ResumeNormal();
    void RefreshPlay();
    void SetVolume(WORD v);
    void OnLayoutSwitch() {}

    // The current mode (null when closed), for the display extras and tests.
    CPlaybackOper* Mode() { return m_current; }

private:
    template <class F> bool Locked(F f);

    LiveLock m_lock; // the operation's section, taken by scope (CCritSecLock)
    IPlaySurface* m_playWnd = nullptr;
    PlaybackShared* m_shared = nullptr;
    std::unique_ptr<PbCameraInfo> m_source;
    std::unique_ptr<CPlaybackOper> m_base, m_file, m_stream;
    CPlaybackOper* m_current = nullptr;
    bool m_open = false;
};
