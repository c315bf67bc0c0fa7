// Livara, the live view control: a session on one device, 25 play windows each with its own
// Vidmesh instance, the panel's layouts, pages, recording and free-space rules, the state documents
// it fires to the page and its settings.
#pragma once

#include "controls/shared/common.h"
#include "controls/shared/dispatch.h"
#include "controls/shared/markup.h"
#include "controls/shared/session.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ctl {

const ControlTable& LivaraTable();

class CDlgLiveView; // the live view panel: its windows, when the host gave a window

class CLivaraCtrl : public Control {
public:
    void AboutBox() override;
    void ShowPropertyPages() override;
    static constexpr int kWindows = 25;
    enum Event { kSelectWndInfo = 1, kAllWndInfo = 2, kRecordState = 3, kTalkState = 4, kPtzState = 5 };

    explicit CLivaraCtrl(HostSite site);
    ~CLivaraCtrl() override;

    void AttachWindow() override;
    void Resize(int width, int height) override;
    void Destroy() override;
    // Handles the exceptions that the windows' Vidmesh instances reported from their threads.
    void Pump() override;

    // The panel's cells for a panel of width x height and a window count: (left, top, right, bottom)
    // of each cell, row by row.
    struct Cell {
        int left, top, right, bottom;
    };
    static std::vector<Cell> Arrange(int width, int height, int count);
    // The panel window and a play window (null without a host window).
    void* PanelWindow() const;
    void* PlayWindow(int w) const;
    // The warning list pop-up (null without a host window).
    void* WarningWindow() const;
    // The volume pop-up while it is open, else null.
    void* VolumeWindow() const;
    int SelectedWindow() const { return m_selected; }

    // The panel's operations (its buttons and timer).
    void SetLayout(int mode); // 1..5: 1, 4, 9, 16, 25 windows
    int WindowCount() const { return m_windowCount; }
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_page; }
    int LayoutButtonsShown() const { return m_layoutButtons; }
    void NextPage();
    void PreviousPage();
    void StopAllPreview();
    void RecordAll();
    void StopRecordAll();
    // One tick of the record timer: refuses on low space, splits record files at the size limit.
    void RecordTimerTick();
    bool RecordTimerRunning() const { return m_recordTimer != 0; }
    int RecordTimerPeriod() const { return m_recordTimer; }
    bool Capture();
    // The sound button: the selected window's sound on or off (one window sounds at a time).
    void ToggleSound();
    bool WindowSounds(int w) const { return m_windows.at(w).sound; }
    // The volume pop-up's level 0..9 for the selected window's sound.
    bool SetVolume(int level);
    int WindowVolume(int w) const { return m_windows.at(w).volume; }
    void Select(int window);
    // Vidmesh event 4 of a window: the file it records into (native or Windows path).
    void SetRecordFile(int window, const std::string& file) { m_windows.at(window).recordFile = file; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    std::int64_t RecordSizeLimit() const { return m_sizeLimit; }
    int DisplayBuffer() const { return m_displayBuffer; }
    int Protocol() const { return m_protocol; }
    bool WindowPlays(int w) const { return m_windows.at(w).handle >= 0; }
    int WindowChannel(int w) const { return m_windows.at(w).channel; }
    bool WindowRecords(int w) const { return m_windows.at(w).recording; }
    // What a play window shows in place of its picture (its lost stream), empty when nothing.
    const std::string& WindowNotice(int w) const { return m_windows.at(w).notice; }
    // Vidmesh event 3 of a window's instance, on the host's thread.
    void OnVidmeshException(int type, int handle);

    // The state documents (also fired as events).
    std::string SelectWndDocument();
    std::string AllWndDocument();
    std::string RecordStateDocument();

protected:
    Variant Call(int dispid, const std::vector<Variant>& args) override;
    Variant Get(int dispid) override;
    void Put(int dispid, const Variant& value) override;

private:
    friend class CDlgLiveView;
    struct Window {
        std::unique_ptr<CVidmesh23> vm;
        int handle = -1;
        int channel = -1;
        bool zero = false;
        bool recording = false;
        bool playing = false;
        bool sound = false;
        int volume = 0; // 0..9, the level the volume pop-up last set
        int displayBuffer = 21;
        int playOption = 1;
        std::string recordFile;
        std::string notice; // shown in the window until it starts again
    };

    int Login(const std::string& ip, int port, const std::string& user, const std::string& password);
    bool Logout();
    bool StartWindow(int w, bool zero);
    void WarnStartFailure(int w);
    bool StopWindow(int w);
    void MarkFree(int w);
    void StopEveryWindow(int warning);
    bool StartRealPlay(int host, int w);
    bool StopRealPlay(int host);
    void StartRealPlayAll();
    // The device channel and zero flag of a host channel; false outside 0..total-1.
    bool ChannelOf(int host, int& channel, bool& zero) const;
    int FindWindow(int host); // the window that shows the channel, -1 when none
    bool StartRecordChannel(int host);
    bool StopRecordChannel(int host);
    void KillRecordTimerWhenIdle();
    void Warn(int textId, int w);
    void WarnLine(const std::string& line); // a formatted warning, stamped with the time
    std::string ChannelName(const Window& win) const;
    void SetNotice(int w, const std::string& notice);
    std::string GetRegeditInfo();
    void SetPath(std::string& path, const char* key, const char* value, const std::string& text);
    void VideoEffect(MarkupDocument& doc);
    void UpdatePageCount();
    void ShowPage();

    MarkupDocument m_doc;
    DeviceSession m_session;
    Settings m_settings;
    LanguageTable m_lang;
    // The instances' exceptions (type, handle) waiting for the host's thread; declared before the
    // windows, whose instances report into it until they go.
    std::mutex m_exceptionsLock;
    std::vector<std::pair<int, int>> m_exceptions; // under m_exceptionsLock
    std::array<Window, kWindows> m_windows;
    std::string m_url;
    int m_language = 1;
    // Settings.
    std::string m_recordPath, m_capturePath, m_playbackPath, m_playbackPicPath, m_downloadPath;
    int m_protocol = 0, m_stream = 0, m_buffNumberType = 0, m_saveSizeType = 1, m_playWndType = 3;
    std::int64_t m_sizeLimit = 0x10000000;
    int m_displayBuffer = 21;
    // Panel.
    int m_layout = 1, m_windowCount = 1, m_selected = 0, m_current = 0, m_pageCount = 0, m_page = 0;
    int m_layoutButtons = 0;
    int m_recordTimer = 0; // period in ms, 0 when the timer does not run
    bool m_stopRecordFlag = true;
    bool m_stoppingRecords = false;
    bool m_talk = false;
    bool m_playAll = false;
    // The device error of the last call when the control refused it itself or a window's own client
    // failed (GetError tells it); -1: the first window's client tells it.
    int m_callError = -1;
    // The session ended because the station refused the account when it was renewed.
    bool m_accountRefused = false;
    // The error of a channel the control cannot use: no session (the account refused) or no such
    // channel.
    int ChannelError() const;
    std::vector<std::string> m_warnings; // newest first
    std::unique_ptr<CDlgLiveView> m_panel;
};

} // namespace ctl
