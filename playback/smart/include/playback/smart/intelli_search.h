// The intelligent search's player: plays one camera's recording from a start towards an end, decodes
// every frame, measures motion inside the regions drawn on the picture and turns motion into hits.
// Three uses: the first picture of a range (saved as "FirstShowPic.jpg" and shown still), a search
// (stopping at the first hit or recording every hit) and a replay without analysis. The search
// window (CDlgIntelliPlay) holds one and draws; tests drive it without a window.
#pragma once

#include "playback/motion/motion.h"
#include "sdk/reelctl/reelctl.h"
#include "playback/smart/smart_logic.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CStreamMag;
struct StoreSegment;

// One hit, handed to the receiver (the playback page), which frees it.
struct SMARTSNAP {
    char path[256]; // the hit's picture file name
    int32_t time;   // 32-bit time of the hit
};
static_assert(sizeof(SMARTSNAP) == 260);

// What the search tells its window. Every member may be called on the player's or the reader's
// threads: an implementation posts and returns.
class IIntelliSink {
public:
    virtual ~IIntelliSink() = default;
    virtual void OnPictureSize(int width, int height) {}
    virtual void OnHit(SMARTSNAP* hit) { delete hit; } // the receiver owns the record
    virtual void OnPlayTime(time_t t) {}
    virtual void OnSearchEnd() {}          // the end of the range was reached
    virtual void OnStopRequest() {}        // the play is to stop (first picture, hit shown)
    virtual void OnHitShown() {}           // stop-at-first-hit: the hit's picture is saved
    virtual void OnResumeTime(time_t t) {} // where the control bar resumes after a hit
    virtual void OnFrame(const BYTE* yv12, int width, int height) {} // analysed frame, for display
};

class CIntelliSearch {
public:
    enum { MaxRegions = 4, PlayerBuffer = 1024000 };

    // reader: null means g_StreamMag.
    CIntelliSearch(IIntelliSink* sink, CStreamMag* reader = nullptr);
    ~CIntelliSearch();
    CIntelliSearch(const CIntelliSearch&) = delete;
    CIntelliSearch& operator=(const CIntelliSearch&) = delete;

    // Where a replay shows its pictures (null: decoded without showing).
    void SetWindow(HWND window) { m_window = window; }
    // The settings the next frames are analysed with (sensitivity, interval, mode).
    void SetSettings(const smart::IntelliSettings& settings);

    bool StartPlay(int camera, int channel, time_t start, time_t end);
    bool PreviewFirstPicture(int camera, int channel, time_t start, time_t end);
    // False when a frame analysis did not leave within 2 s (nothing else is stopped then).
    bool StopPlay();
    void SetDisplayOnly(bool on) { m_displayOnly = on; }
    bool DisplayOnly() const { return m_displayOnly; }
    bool Pause(bool on);
    time_t GetPlayTime();
    bool Running() const { return m_running; }
    bool StreamOpened() const { return m_streamOpened; }
    bool MotionSeen() const { return m_motionSeen; }
    time_t CurrentTime() const { return m_currentTime; }
    time_t EffectiveEndTime() const { return m_effectiveEnd; }

    // Regions as fractions of the picture; at most four. Changed only while no stream runs.
    bool AddRegion(const MOTION_REGION& region);
    // Removes the selected region, or the last when none is selected.
    void DeleteRegion(int selected);
    void ClearRegions();
    const MOTION_REGION_LIST& Regions() const { return m_regions; }

    // The files of the first picture and of the hits.
    const std::string& FirstPicturePath() const { return m_firstPicturePath; }
    const std::string& PictureFolder() const { return m_pictureFolder; }
    int PictureWidth() const { return m_width; }
    int PictureHeight() const { return m_height; }

private:
    static void StreamRelay(LONG slot, LONG kind, const BYTE* data, LONG length, LONG user);
    static void CALLBACK AnalyzeFun(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info, void* user,
                                    LONG reserved);
    static void CALLBACK DisplayFun(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG stamp,
                                    LONG type, LONG reserved);
    void OnStream(LONG kind, const BYTE* data, LONG length);
    void OpenPlayStream(const BYTE* header, LONG length);
    void Feed(const BYTE* data, LONG length);
    void ClosePlayStream();
    void FreePort();
    void CloseSlot();
    void SetMotionAnalyze();
    void Analyse(char* buffer, LONG size, const REELIX_FRAME_INFO& info);
    void CaptureFirst(char* buffer, LONG size, LONG width, LONG height, LONG type);
    bool SavePicture(const char* buffer, LONG size, LONG width, LONG height, LONG type);

    IIntelliSink* m_sink;
    CStreamMag* m_reader;
    HWND m_window = nullptr;

    std::recursive_mutex m_lock; // the port, the player time reads and each frame analysis
    LONG m_port = -1;
    LONG m_slot = -1;
    LONG m_segment = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_streamOpened{false};
    std::atomic<bool> m_closing{false}; // the slot is being closed: a feed waiting for room gives up
    std::atomic<bool> m_displayOnly{false};
    std::atomic<bool> m_captureFirst{false};
    std::atomic<bool> m_endReached{false};
    std::atomic<bool> m_motionSeen{false};
    std::atomic<bool> m_stop{false};       // while set, the decode callback returns at once
    std::atomic<bool> m_inAnalysis{false}; // set while the decode callback runs

    std::vector<BYTE> m_motionBuf;
    MOTION_HANDLE m_motion = nullptr;
    MOTION_REGION_LIST m_regions{};
    int m_width = 704, m_height = 576;

    std::atomic<int> m_sensitivity{smart::kSensitivityStart};
    std::atomic<int> m_interval{smart::kIntervalSeconds[smart::kIntervalStart - 1]};
    std::atomic<int> m_mode{smart::StopAtFirstHit};
    smart::HitClock m_hits;

    std::atomic<time_t> m_currentTime{0};
    time_t m_start = 424800000, m_end = 424800000;
    std::atomic<time_t> m_effectiveEnd{424800000};

    std::string m_programFolder, m_pictureFolder, m_firstPicturePath;
};
