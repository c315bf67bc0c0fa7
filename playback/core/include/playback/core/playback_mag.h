// The playback manager: the one object through which the playback page drives playback. It maps each
// playback window (by index) to its operation, at most 16, and keeps the common play time, the
// record-type mask, the speed level and the play and pause states. In normal playback a thread looks
// at every window's play time every 125 ms, makes the earliest the common time and pauses the windows
// that run ahead; in segmented playback the page drives one current window and the manager reports its
// time to the page.
#pragma once

#include "playback/core/playback_oper.h"

#include <map>
#include <memory>
#include <vector>

// Which windows take part in the synchronising comparison. A window whose reported time has not
// moved for StallTicks ticks while it was not paused (its player stalled, or it ran out of data but
// still holds some) leaves the comparison until its time moves again, so that it cannot hold the other
// windows paused for ever. Times have a resolution of one second, so the limit grows with slow speeds.
class CPlaybackSync {
public:
    // 24 ticks (3 s) at normal speed or faster, doubled for each slower level (x1/8: 24 s).
    static int StallTicks(int speedLevel) { return speedLevel >= 0 ? 24 : 24 << -speedLevel; }

    // One tick's reading of a window: whether it stays in the comparison.
    bool Observe(int window, time_t t, bool paused, int speedLevel);
    void Forget(int window) { m_windows.erase(window); }
    void Reset() { m_windows.clear(); }

private:
    struct Seen {
        time_t last = 0;
        int still = 0;
    };
    std::map<int, Seen> m_windows;
};

class CPlaybackMag {
public:
    enum { TickMs = 125 };

    explicit CPlaybackMag(int maxOperations = 16);
    ~CPlaybackMag();
    CPlaybackMag(const CPlaybackMag&) = delete;
    CPlaybackMag& operator=(const CPlaybackMag&) = delete;

    // The page whose switches playback reads (may be null), the reader of recordings (null:
    // g_StreamMag) and the source list (null: the program's). Set before windows are opened.
    void SetPage(IPlaybackPage* page) { m_shared.page = page; }
    void SetTvFeed(PlaybackShared::TvFeedFn feed) { m_shared.tvFeed = feed; }
    void SetReader(CStreamMag* reader) { m_shared.reader = reader; }
    void SetSources(const CPlaybackDataMag* sources) { m_sources = sources; }

    // Starts the manager; with syncThread false nothing ticks by itself and the caller runs SyncTick on
    // its own clock.
    bool Start(bool syncThread = true);
    void Stop();
    bool IsStarted() const { return m_started; }

    CPlaybackWndOper* Open(int window, int cameraId, IPlaySurface* playWnd, PlaybackNotifyFn notify,
                           LONG user);
    bool Close(int window);
    bool StopAll();
    bool HasWindow(int window);
    void SetCurrentWindow(int window) { m_currentWindow = window; }
    int CurrentWindow() const { return m_currentWindow; }
    bool GetCameraInfo(int window, PbCameraInfo** info);
    bool GetFileList(int window, NVRRecordFile** list);
    void GetDeviceMask(ULONGLONG* mask);
    // The windows whose recordings could not be read (their reader gave up), one bit each.
    ULONGLONG UnreadableWindows();
    // The page's search span for a window (its file list) and the window's end time.
    void SearchFiles(int window, time_t start, time_t end, int typeMask);
    void SetEndTime(int window, time_t t);

    bool Play();
    bool PlayWindow(int window);
    bool StopPlay();
    bool TogglePause();
    bool SetSpeedAll(int level);
    void ResumeNormalAll();
    void StepAll();
    bool Seek(time_t t);
    // The earliest recorded time at or after t in any window's file list; false when there is none.
    bool NextRecordedTime(time_t t, time_t* out);
    void JumpAll(int seconds);
    bool GetCommonTime(time_t* t);
    bool SetTypeMask(int mask);
    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    int SpeedLevel() const { return m_speed; }

    bool SetSound(int window, bool on);
    bool Snapshot(int window, const char* path, bool bmp);
    void SetVolumeAll(WORD v);
    void OnLayoutSwitchAll();
    void PlaybackMag_RefreshPlay();

    // One synchronising tick (the thread runs it every 125 ms while playing).
    void SyncTick();

    // The window operation (null when none), for the page and tests.
    CPlaybackWndOper* Operation(int window);

    // 1 normal (synchronous) playback, 0 segmented; the page reads and writes it.
    std::atomic<int> m_bNormalPlayback{1};
    // Cleared by the time bar while it seeks: the modes then report no play time.
    std::atomic<int>& PositionReady() { return m_shared.positionReady; }

private:
    bool PlayAll();
    void PauseAll(bool on);
    void HoldForStart(CPlaybackWndOper& op, std::vector<CPlaybackOper*>* started);
    static DWORD WINAPI SyncThread(LPVOID self);

    const int m_maxOperations;
    PlaybackShared m_shared;
    const CPlaybackDataMag* m_sources = nullptr;
    // The sections of the operations' map and of the common time, taken by scope (CCritSecLock).
    LiveLock m_mapLock;
    LiveLock m_timeLock;
    std::map<WORD, std::unique_ptr<CPlaybackWndOper>> m_map;
    CPlaybackSync m_sync;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_thread = nullptr;
    std::atomic<int> m_soundWindow{0};
    std::atomic<int> m_speed{0};
    std::atomic<bool> m_started{false}, m_playing{false}, m_paused{false};
    std::atomic<int> m_currentWindow{0};
};

// The program's one playback manager.
CPlaybackMag& PlaybackMag();
