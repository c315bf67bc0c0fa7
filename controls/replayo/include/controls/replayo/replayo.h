// Replayo, the playback control: a session on one device, record searches (one query per record
// type, merged), the threaded search, playback of a span, downloads and its settings.
#pragma once

#include "controls/shared/common.h"
#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/session.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ctl {

const ControlTable& ReplayoTable();

// Joins record-file texts: none left gives "", one is returned unchanged, several are rebuilt into
// one SearchRemoteRecordFile document with every File in order and FileAmount = the total.
// Empty and "null" texts are skipped; `total` is the sum of their FileAmount values.
std::string MergeSearchResults(const std::vector<std::string>& results, int& total);
// The n-th part of a clip file: "_part<n>" before the file name's extension (or at its end).
std::string PartFileName(const std::string& base, int n);

class CDlgPlaybackPanel; // the playback panel: its windows, when the host gave a window

// Ends the streams that playing lets go of, in order, on a thread of its own: a new play, the stop
// button and the page's calls go on while an old stream takes its time to end.
class StreamEnder {
public:
    StreamEnder() = default;
    ~StreamEnder();
    StreamEnder(const StreamEnder&) = delete;
    StreamEnder& operator=(const StreamEnder&) = delete;
    // Ends a stream (the call that CVidmesh23::DetachPlayBack returned) after those handed over before.
    void End(std::function<bool()> end);
    // Returns once every stream handed over has ended.
    void Wait();

private:
    void Run();
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<bool()>> m_ends; // under m_lock
    bool m_ending = false, m_stop = false;    // under m_lock
    std::thread m_thread;
};

class CReplayoCtrl : public Control {
public:
    void AboutBox() override;
    void ShowPropertyPages() override;
    enum Event {
        kPlayBackSpeed = 1,
        kIsPlaybacking = 2,
        kCurrentPlayTime = 3,
        kTalkState = 4,
        kSearchFileInfo = 5
    };

    explicit CReplayoCtrl(HostSite site);
    ~CReplayoCtrl() override;
    void AttachWindow() override;
    void Resize(int width, int height) override;
    void Destroy() override;
    // The play window that shows what plays back (null without a host window).
    void* PlayWindow() const;
    // The panel's pointer over its buttons (cursor 236 of the module).
    static void* HandCursor();
    // The volume pop-up while it is open, else null.
    void* VolumeWindow() const;
    void Pump() override;

    // The panel's play state and its one-second timer.
    bool StartPlay();
    bool StopPlay();
    void PlayTimerTick();
    int SpeedLevel() const { return m_speed; }
    bool Playing() const { return m_playing; }
    bool Paused() const { return m_paused; }
    // The panel's buttons: 215 play and pause, 216 stop, 217 slower, 218 faster, 219 single frame,
    // 220 capture, 221 save a clip (again: stop saving), 222 sound on and off, 223 volume.
    void PanelButton(int id);
    bool Saving() const { return m_saving; }
    bool SoundOn() const { return m_sound; }
    int Volume() const { return m_volume; }
    const std::string& ClipFile() const { return m_clipFile; }
    // Timer 3 of the panel: a clip whose file reached the size limit goes on in its next part; low
    // space on its drive ends saving.
    void ClipTick();
    // The volume chosen on the pop-up (0..65535).
    void SetVolume(int volume);
    bool SearchRunning() const { return m_workerRunning.load(); }
    std::int64_t RecordSizeLimit() const { return m_sizeLimit; }

protected:
    Variant Call(int dispid, const std::vector<Variant>& args) override;
    Variant Get(int dispid) override;
    void Put(int dispid, const Variant& value) override;

private:
    struct Query {
        int channel = -1;
        std::string start, end, card;
        bool flagA = false, byCard = false;
    };
    std::string Search(const Query& q, int& total, bool& anyAnswer);
    std::string SearchRecordFile(int host, const Query& q);
    bool SearchFile(int host, const Query& q);
    void JoinWorker();
    bool Download(const std::string& a, const std::string& b, bool v23);
    bool GetRegeditInfo();
    void FireCurrentPlayTime(const std::string& t);
    bool Logout();
    bool StopSaving();
    bool StartSaving(const std::string& path);

    StreamEnder m_ender; // the streams that stopping or a new play let go of
    std::unique_ptr<CVidmesh23> m_vm;
    friend class CDlgPlaybackPanel;
    std::unique_ptr<CDlgPlaybackPanel> m_playArea;
    // The Vidmesh and the search results, shared with the worker: held by every entry point of the
    // page's thread (calls, the panel's buttons and timers, the volume) and by the worker over each
    // query and while it stores what it found.
    std::recursive_mutex m_vmLock;
    MarkupDocument m_doc; // the host thread's document; the worker has its own
    DeviceSession m_session;
    Settings m_settings;
    LanguageTable m_lang;
    std::string m_url;
    int m_language = 1;
    int m_total = 0;
    // The device error of the last call when the control refused it itself (GetError tells it); -1:
    // the client tells it.
    int m_callError = -1;
    bool m_searchDone = false;
    std::string m_searchResult;
    Query m_query;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_searchPosted{false};
    int m_speed = -1;
    // Panel.
    bool m_playing = false, m_talk = false, m_sound = false;
    bool m_paused = false, m_singleFrame = false;
    int m_playChannel = -1;
    // Clip saving: the chosen path, the file being written and its part number.
    bool m_saving = false;
    std::string m_clipBase, m_clipFile;
    int m_clipPart = 1;
    int m_volume = 0;
    std::string m_playStart, m_playEnd;
    // A start the page chose (SetPlayBackTime) that no play has taken yet: the play timer leaves it,
    // though it keeps m_playStart at the time shown otherwise (where a later start resumes).
    bool m_startChosen = false;
    std::string m_playbackPath = "C:\\OCXPlaybackFiles", m_picturePath = "C:\\OCXPlaybackPicFiles",
                m_downloadPath = "C:\\OCXDownloadFiles";
    std::int64_t m_sizeLimit = 0x10000000;
};

} // namespace ctl
