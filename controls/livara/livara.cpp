/*
 * Plays one device's channels in 25 windows, each with its own Vidmesh client, and reports their
 * state to the page as XML documents in events. Window 0's client logs in and the others share
 * that login; ChannelOf then turns a host channel number into a device channel and a zero-channel
 * flag, which StartWindow plays and StopWindow ends. The state of each window lives in m_windows,
 * where a handle of -1 marks an idle one. Call serves the page's methods, while paging, layouts
 * and recording of all windows are operations of the panel. Exceptions from the clients are queued
 * under a lock and handled when Pump is called.
 */
#include "controls/livara/livara.h"

#include "controls/shared/ui/module_dialogs.h"
#include "livara/panel.h"

#include "controls/shared/vidmesh.h"

#include "platform/win32/win32.h"

#include <algorithm>

namespace ctl {

namespace {

// The values count up from 1 and link the rows of LivaraTable to the cases in Call. Inserting a
// name in the middle would shift the id of each later method, so a new one belongs at the end.
enum Disp {
    kUrl = 1,
    kLanguage,
    kLogout,
    kGetServerInfo,
    kGetServerName,
    kGetChannelName,
    kLogin,
    kSetRealPlayInfo,
    kStopRealPlay,
    kGetCurrentWndNumber,
    kSetRecordPath,
    kSetCapturePath,
    kStopRecord,
    kStartRecord,
    kPTZCtrlStart,
    kPTZCtrlStop,
    kPTZCtrlGotoPreset,
    kSetVideoEffect,
    kSetProtocolType,
    kSetBuffNumberType,
    kSetSaveFileSizeType,
    kSetPlaybackFilePath,
    kSetPlaybackSnapshotPath,
    kSetPlaybackDownloadPath,
    kChangeSaveFilePath,
    kStopTalk,
    kGetRegeditInfo,
    kShowFarconf,
    kGetError,
    kSetStreamType,
    kStartRealPlay,
    kStartRealPlayAll,
    kGetIPParaCfg,
    kGetIPCConfig,
    kSetAnalogChannel,
    kStartTalk,
    kSetDigitChannel,
    kSetServerIP,
    kGetIPCProtocolPara,
    kGetServerIPByIpsolo,
    kGetIPCInfoByBrix,
    kSetIPCameraInfo,
    kSetPlayWndType,
    kSetPTZSpeed,
    kShowArrayCfg,
};

constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;

// The ten settings, in the order they are read.
struct SettingRow {
    const char* key;
    const char* value;
    const char* fallback;
};
// Rows are addressed by index in the constructor, GetRegeditInfo and Call: 0 to 4 are folders, 5
// to 9 are numbers kept as text. Moving a row means changing all three.
const SettingRow kSettings[] = {
    {"Software\\RegRecSavePath", "SaveRecPath", "C:\\Program Data\\Web\\RecordFiles"},
    {"Software\\RegPicSavePath", "SavePicPath", "C:\\Program Data\\Web\\BMPCaptureFiles"},
    {"Software\\RegPlaybackFilePath", "SavePlaybackFilePath", "C:\\Program Data\\Web\\PlaybackFiles"},
    {"Software\\RegPlaybackPicPath", "SavePlaybackPicPath", "C:\\Program Data\\Web\\PlaybackPicFiles"},
    {"Software\\RegDownloadFilePath", "SaveDownloadPath", "C:\\Program Data\\Web\\DownloadFiles"},
    {"Software\\RegProtocolType", "SaveProtocolType", "0"},
    {"Software\\RegBuffNumType", "SaveBuffNumberType", "2"},
    {"Software\\RegSaveSizeType", "SaveSizeType", "1"},
    {"Software\\RegSaveStreamType", "SaveStreamType", "0"},
    {"Software\\RegPlayWndType", "SavePlayWndType", "0"},
};

// Also used for the bool fields, which appear in the documents as 0 or 1.
std::string Num(int v) {
    return std::to_string(v);
}

// The device's error codes of the refusals the control makes itself.
constexpr int kErrorChannel = 3, kErrorNotLoggedIn = 12, kErrorParameter = 17, kErrorAccountGone = 39;

} // namespace

// Call reads arguments by position without checking how many there are, so each argument list here
// must agree with its case. StartRealPlay's two integers, for example, are read as the host
// channel and the window.
const ControlTable& LivaraTable() {
    static const ControlTable table{
        "Livara",
        "{5A418331-514E-4C54-B526-6AC3C135FFD2}",
        "LIVARA.LivaraCtrl.1",
        "{E6B7646B-4374-45F2-8D0D-800D60B12459}",
        "{562FB267-ED98-48E0-B379-C2F49E7BBDFF}",
        "LIVARA.LivaraPropPage.1",
        {
            {kUrl, "strURL", true, T, {}},
            {kLanguage, "lLanguageType", true, I, {}},
            {kLogout, "Logout", false, B, {}},
            {kGetServerInfo, "GetServerInfo", false, T, {}},
            {kGetServerName, "GetServerName", false, T, {}},
            {kGetChannelName, "GetChannelName", false, T, {I}},
            {kLogin, "Login", false, I, {T, I, T, T}, true},
            {kSetRealPlayInfo, "SetRealPlayInfo", false, E, {I, I, I}},
            {kStopRealPlay, "StopRealPlay", false, B, {I}},
            {kGetCurrentWndNumber, "GetCurrentWndNumber", false, I, {}},
            {kSetRecordPath, "SetRecordPath", false, E, {T}, true},
            {kSetCapturePath, "SetCapturePath", false, E, {T}, true},
            {kStopRecord, "StopRecord", false, B, {I}},
            {kStartRecord, "StartRecord", false, B, {I}},
            {kPTZCtrlStart, "PTZCtrlStart", false, B, {I, I}},
            {kPTZCtrlStop, "PTZCtrlStop", false, B, {I, I}},
            {kPTZCtrlGotoPreset, "PTZCtrlGotoPreset", false, B, {I}},
            {kSetVideoEffect, "SetVideoEffect", false, B, {I, I, I, I}},
            {kSetProtocolType, "SetProtocolType", false, E, {T}},
            {kSetBuffNumberType, "SetBuffNumberType", false, E, {T}},
            {kSetSaveFileSizeType, "SetSaveFileSizeType", false, E, {T}},
            {kSetPlaybackFilePath, "SetPlaybackFilePath", false, E, {T}, true},
            {kSetPlaybackSnapshotPath, "SetPlaybackSnapshotPath", false, E, {T}, true},
            {kSetPlaybackDownloadPath, "SetPlaybackDownloadPath", false, E, {T}, true},
            {kChangeSaveFilePath, "ChangeSaveFilePath", false, T, {}, true},
            {kStopTalk, "StopTalk", false, B, {}},
            {kGetRegeditInfo, "GetRegeditInfo", false, T, {}},
            {kShowFarconf, "ShowFarconf", false, B, {I}},
            {kGetError, "GetError", false, I, {}},
            {kSetStreamType, "SetStreamType", false, E, {T}},
            {kStartRealPlay, "StartRealPlay", false, B, {I, I}},
            {kStartRealPlayAll, "StartRealPlayAll", false, E, {}},
            {kGetIPParaCfg, "GetIPParaCfg", false, B, {}},
            {kGetIPCConfig, "GetIPCConfig", false, T, {}},
            {kSetAnalogChannel, "SetAnalogChannel", false, B, {T}},
            {kStartTalk, "StartTalk", false, B, {I}},
            {kSetDigitChannel, "SetDigitChannel", false, B, {T}},
            {kSetServerIP, "SetServerIP", false, T, {T}},
            {kGetIPCProtocolPara, "GetIPCProtocolPara", false, T, {}},
            {kGetServerIPByIpsolo, "GetServerIPByIpsolo", false, T, {T, T, T}},
            {kGetIPCInfoByBrix, "GetIPCInfoByBrix", false, T, {}, true},
            {kSetIPCameraInfo, "SetIPCameraInfo", false, B, {T, T, I, T}, true},
            {kSetPlayWndType, "SetPlayWndType", false, E, {T}},
            {kSetPTZSpeed, "SetPTZSpeed", false, E, {I}},
            {kShowArrayCfg, "ShowArrayCfg", false, B, {I}},
            {kDispAboutBox, "AboutBox", false, E, {}},
        },
        {
            {1, "GetSelectWndInfo", {T}},
            {2, "GetAllWndInfo", {T}},
            {3, "GetRecordState", {T}},
            {4, "GetTalkState", {}},
            {5, "GetCtrlPTZState", {B}},
        },
    };
    return table;
}

CLivaraCtrl::CLivaraCtrl(HostSite site)
    : Control(LivaraTable(), std::move(site)),
      m_session(SessionRules{{65, 76, 77, 90, 95, 96, 97, 173, 181, 253}, true, true}),
      m_settings(Site().configFolder) {
    // Each window gets its client here, before any login or host window, and the rest of the code
    // uses vm without testing it for null.
    for (int w = 0; w < kWindows; ++w) {
        m_windows[w].vm = MakeVidmesh();
        // The instance's events: a click selects its window, an exception waits for the host's
        // thread, the record file it writes into.
        m_windows[w].vm->SetEventSink([this, w](int event, int a, int b, const std::string& text) {
            if (event == 1) {
                Select(w);
            } else if (event == 3) {
                // The lock covers only the queue; the stopping of windows and firing of events
                // that an exception calls for is left to Pump.
                std::lock_guard lk(m_exceptionsLock);
                m_exceptions.emplace_back(a, b);
            } else if (event == 4) {
                // RecordTimerTick later measures this file to decide when a recording has to be
                // split.
                m_windows[w].recordFile = text;
            }
        });
    }
    // Gives recording and capture usable folders even when the page has not called GetRegeditInfo.
    m_recordPath = kSettings[0].fallback;
    m_capturePath = kSettings[1].fallback;
    m_playbackPath = kSettings[2].fallback;
    m_playbackPicPath = kSettings[3].fallback;
    m_downloadPath = kSettings[4].fallback;
    // Warn fills these texts with two strings, the server name and the channel name, so another id
    // passed to Warn belongs in this list. Text 40 takes the channel name alone.
    for (int id : {16, 17, 18, 19, 138, 189})
        m_lang.ExpectFormat(id, "%s%s");
    m_lang.ExpectFormat(40, "%s");
}

CLivaraCtrl::~CLivaraCtrl() {
    Destroy();
}

void CLivaraCtrl::AttachWindow() {
    // The language is read here, so a property change made later alters the number but not the
    // loaded texts. A failed load is reported with fixed wording, as the table that would supply
    // it is missing, and the control carries on.
    if (!m_lang.Load(Site().moduleFolder, m_language)) {
        if (m_language == 0)
            Message("\xBE\xAF\xB8\xE6", "\xBC\xD3\xD4\xD8\xD3\xEF\xD1\xD4\xBF\xE2\xCA\xA7\xB0\xDC!");
        else
            Message("Warning", "Load language library failed!");
    }
    if (HWND parent = static_cast<HWND>(Site().parentWindow); parent && !m_panel) {
        // The panel is kept only if it opens. Otherwise m_panel stays null, and the operations
        // that touch it skip that part.
        auto panel = std::make_unique<CDlgLiveView>(*this);
        if (panel->Open(parent))
            m_panel = std::move(panel);
        else
            panel->Close();
    }
    // Ends in Select(0), so the page receives a first GetSelectWndInfo event with or without a
    // panel.
    SetLayout(1);
}

void CLivaraCtrl::Resize(int width, int height) {
    if (m_panel)
        m_panel->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

void* CLivaraCtrl::PanelWindow() const {
    return m_panel ? m_panel->m_hWnd : nullptr;
}

void* CLivaraCtrl::VolumeWindow() const {
    return m_panel ? m_panel->VolumePopup() : nullptr;
}

void* CLivaraCtrl::WarningWindow() const {
    return m_panel ? m_panel->WarningList() : nullptr;
}

void* CLivaraCtrl::PlayWindow(int w) const {
    return m_panel && w >= 0 && w < kWindows ? m_panel->Output(w) : nullptr;
}

// Ends talk, then the streams, then the session, and closes the panel last. The destructor calls
// it again after a call by the host; with the session cleared and m_panel null, both blocks are
// then skipped.
void CLivaraCtrl::Destroy() {
    OutputDebugString("=======OnDestroy  In===============");
    if (m_session.LoggedIn()) {
        if (m_talk && m_windows[0].vm->StopTalk())
            m_talk = false;
        m_recordTimer = 0;
        // Cleanup runs for every client, idle ones included, before window 0's client, which made
        // the login, logs out.
        for (int w = 0; w < kWindows; ++w) {
            m_current = w;
            if (m_windows[w].handle >= 0)
                StopWindow(w);
            m_windows[w].vm->Cleanup();
        }
        m_windows[0].vm->Logout();
        m_session.Clear();
    }
    if (m_panel) {
        m_panel->Close();
        m_panel.reset();
    }
    OutputDebugString("=======OnDestroy  Out===============");
}

// Swapping the queue out keeps the lock short. The handling must run outside it: stopping a window
// could make a client report again, and the sink takes the same non-recursive lock. Whatever
// arrives meanwhile waits for the next call.
void CLivaraCtrl::Pump() {
    std::vector<std::pair<int, int>> exceptions;
    {
        std::lock_guard lk(m_exceptionsLock);
        exceptions.swap(m_exceptions);
    }
    for (const auto& [type, handle] : exceptions)
        OnVidmeshException(type, handle);
}

// A lost live stream: the window that played it (the last when several match) stops and shows
// language text 40 with its channel's name, which also goes to the warning list. A refused
// re-login (6): every playing window stops and shows text 200 (the selected one too), which goes
// to the warning list, and the session ends.
void CLivaraCtrl::OnVidmeshException(int type, int handle) {
    static const char* const kDebug[] = {"DEF_EXCEPTION_AUDIOEXCHANGE", "DEF_EXCEPTION_ALARM",
                                         "DEF_EXCEPTION_PREVIEW", "DEF_EXCEPTION_SERIAL",
                                         "DEF_EXCEPTION_RECONNECT"};
    if (type == 6) {
        // The station refused the account when the session was renewed: every window stops with
        // the reason, and the session ends, so that nothing logs in with the account again.
        if (!m_session.LoggedIn())
            return;
        const std::string notice = m_lang.Text(200);
        WarnLine(notice);
        // This is m_current, not m_selected. The loop below moves m_current from window to window,
        // so the value is kept and put back.
        const int selected = m_current;
        for (int w = 0; w < kWindows; ++w) {
            // Idle windows are passed over except the current one, so the reason is shown
            // somewhere even when nothing was playing.
            if (m_windows[w].handle < 0 && w != selected)
                continue;
            m_current = w;
            if (m_windows[w].handle >= 0)
                StopWindow(w);
            SetNotice(w, notice);
        }
        m_current = selected;
        for (int w = 0; w < kWindows; ++w)
            m_windows[w].vm->Cleanup();
        (void)m_windows[0].vm->Logout(); // the station has no session for it any more
        m_session.Clear();
        // Makes ChannelError answer 39 instead of 12 until a login succeeds.
        m_accountRefused = true;
        Fire(kAllWndInfo, {Variant::Text(AllWndDocument())});
        Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
        return;
    }
    // Idle windows hold handle -1, so a negative handle would match them; it is ruled out first.
    if (type == 3 && handle >= 0) {
        int found = -1;
        for (int w = 0; w < kWindows; ++w)
            if (m_windows[w].handle == handle)
                found = w;
        if (found >= 0) {
            m_current = found;
            // The text has to be built before StopWindow, which resets the window's channel to -1
            // and so loses its name.
            const std::string notice = ExpandFormat(m_lang.Text(40), {ChannelName(m_windows[found])});
            WarnLine(notice);
            StopWindow(found);
            SetNotice(found, notice);
            Fire(kAllWndInfo, {Variant::Text(AllWndDocument())});
            // The selected window may be the one that plays no more.
            Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
        }
    }
    if (type >= 1 && type <= 5)
        OutputDebugString(kDebug[type - 1]);
}

void CLivaraCtrl::SetNotice(int w, const std::string& notice) {
    m_windows[w].notice = notice;
    if (m_panel)
        m_panel->Repaint(w);
}

Variant CLivaraCtrl::Get(int dispid) {
    return dispid == kUrl ? Variant::Text(m_url) : Variant::Int(m_language);
}

// Only stores the value. The texts of a new language are loaded by AttachWindow, not here.
void CLivaraCtrl::Put(int dispid, const Variant& value) {
    if (dispid == kUrl)
        m_url = value.s;
    else
        m_language = value.i;
}

// ---- session ----

int CLivaraCtrl::Login(const std::string& ip, int port, const std::string& user,
                       const std::string& password) {
    // Window 0's client carries the session: it logs in and out, and it serves the calls that
    // concern the whole device.
    CVidmesh23& vm = *m_windows[0].vm;
    if (m_session.Login(vm, m_doc, ip, port, user, password) < 0)
        return -1;
    m_accountRefused = false;
    const DeviceSession& s = m_session;
    // The document passed to the session's login is loaded afresh here to build the text that the
    // other clients receive.
    m_doc.Load("<?xml version=\"1.0\"?>\r\n");
    m_doc.AppendElement("SERVERLOGININFO", "");
    const std::pair<const char*, std::string> items[] = {
        {"UserID", Num(s.userId)},
        {"ServerIP", s.address},
        {"UserName", s.user},
        {"UserPsw", s.password},
        {"Port", Num(s.port)},
        {"ChannelNumber", Num(s.analog)},
        {"DiskNumber", Num(s.disk)},
        {"AlarmOutPortNum", Num(s.alarmOut)},
        {"StartChannel", Num(s.startChannel)},
        {"MaxDigitChannelNum", Num(s.ipSlots)},
        {"ZeroChanNum", Num(s.zero)},
        {"ServerName", s.serverName},
    };
    for (const auto& [name, text] : items)
        m_doc.AppendChildElement(name, text.c_str());
    const std::string login = m_doc.Text();
    // Starts at 1 because window 0's client made the login itself.
    for (int w = 1; w < kWindows; ++w)
        m_windows[w].vm->ShareLogin(login);
    // The session's channel total has just changed, and the page count depends on it.
    UpdatePageCount();
    const int t = s.total;
    // The value is the smallest layout mode that holds all channels: 10 channels give 4, the mode
    // with 16 windows. With one channel or none it is 0.
    m_layoutButtons = t <= 1 ? 0 : t <= 4 ? 2 : t <= 9 ? 3 : t <= 16 ? 4 : 5;
    return s.userId;
}

// No session counts as success. Streams are stopped before the session ends, and the notices of
// idle windows are cleared too, so no old reason stays on the screen.
bool CLivaraCtrl::Logout() {
    if (!m_session.LoggedIn())
        return true;
    if (m_talk && m_windows[0].vm->StopTalk())
        m_talk = false;
    m_recordTimer = 0;
    for (int w = 0; w < kWindows; ++w) {
        m_current = w;
        if (m_windows[w].handle >= 0)
            StopWindow(w);
        SetNotice(w, {});
    }
    return m_session.Logout(*m_windows[0].vm);
}

// ---- play windows ----

bool CLivaraCtrl::StartWindow(int w, bool zero) {
    // The caller must have stored the channel in the window. On failure the caller also has to
    // free the window, as the old stream has already been stopped here; StartRealPlay does so
    // directly, the others through WarnStartFailure.
    Window& win = m_windows[w];
    const int channel = win.channel;
    win.displayBuffer = m_displayBuffer;
    win.playOption = 1;
    // Stops whatever the window may still play, with the call for its kind. If it plays an
    // ordinary channel and a zero channel is wanted, StopRealPlay runs; if the kinds agree or the
    // window is idle, the stop call of the new kind runs.
    if (win.handle >= 0 && win.zero != zero)
        zero ? win.vm->StopRealPlay() : win.vm->StopZeroChannelPlay();
    else
        zero ? win.vm->StopZeroChannelPlay() : win.vm->StopRealPlay();
    const bool started = zero ? win.vm->StartZeroChannelPlay(channel, m_protocol, m_stream)
                              : win.vm->StartRealPlay(channel, m_protocol, m_stream);
    if (!started)
        return false;
    win.handle = win.vm->GetRealPlayHandle();
    win.vm->SetDisplayBuffer(win.displayBuffer);
    win.vm->SetPlayOption(win.playOption);
    // Updated only after the start, because the choice of stop call above needs the kind that was
    // playing before.
    win.zero = zero;
    win.playing = true;
    if (!win.notice.empty())
        SetNotice(w, {});
    return true;
}

// An idle window counts as stopped. Sound and recording end before the stream. If the client then
// refuses to stop the stream, the handle and channel stay, so the window still counts as playing
// and can be stopped again.
bool CLivaraCtrl::StopWindow(int w) {
    Window& win = m_windows[w];
    if (win.handle < 0)
        return true;
    if (win.sound) {
        win.vm->CloseSound(1);
        win.sound = false;
        if (m_panel)
            m_panel->UpdateLooks();
    }
    if (win.recording) {
        win.vm->StopRecord(0);
        win.recording = false;
    }
    // Must follow the clearing of the recording flag, since it looks for any window that still
    // records.
    KillRecordTimerWhenIdle();
    if (!(win.zero ? win.vm->StopZeroChannelPlay() : win.vm->StopRealPlay()))
        return false;
    MarkFree(w);
    return true;
}

// Leaves sound, recording and notice alone. With channel -1 the window can no longer be found by
// FindWindow, which searches for channels of 0 and above.
void CLivaraCtrl::MarkFree(int w) {
    Window& win = m_windows[w];
    win.handle = -1;
    win.playing = false;
    win.channel = -1;
    win.zero = false;
}

// One recording window is enough to keep the timer; it is called wherever a recording flag has
// been cleared.
void CLivaraCtrl::KillRecordTimerWhenIdle() {
    for (const Window& win : m_windows) {
        if (win.recording)
            return;
    }
    m_recordTimer = 0;
}

bool CLivaraCtrl::ChannelOf(int host, int& channel, bool& zero) const {
    const DeviceSession& s = m_session;
    if (host < 0 || host >= s.total)
        return false;
    // Zero channels come last in the host's numbering. With 20 channels of which 2 are zero
    // channels, host 19 becomes zero channel 1, while host 5 is looked up through DeviceChannel.
    zero = host >= s.total - s.zero;
    channel = zero ? host - (s.total - s.zero) : s.DeviceChannel(host);
    return channel >= 0;
}

// Returns the first match and, as a side effect, makes it m_current. The window may have a channel
// but no stream, because SetRealPlayInfo only assigns one, so the recording methods test for a
// stream themselves.
int CLivaraCtrl::FindWindow(int host) {
    int channel;
    bool zero;
    if (!ChannelOf(host, channel, zero))
        return -1;
    for (int w = 0; w < kWindows; ++w) {
        if (m_windows[w].channel == channel && m_windows[w].zero == zero) {
            m_current = w;
            return w;
        }
    }
    return -1;
}

// With a session the channel itself must be at fault, hence 3. Without one the answer tells an
// account refused on renewal (39) from a missing login (12).
int CLivaraCtrl::ChannelError() const {
    if (m_session.LoggedIn())
        return kErrorChannel;
    return m_accountRefused ? kErrorAccountGone : kErrorNotLoggedIn;
}

bool CLivaraCtrl::StartRealPlay(int host, int w) {
    int channel;
    bool zero;
    // Tested before the channel, so a bad window number gives error 17 even when there is no
    // session.
    if (w < 0 || w >= kWindows) {
        m_callError = kErrorParameter;
        return false;
    }
    if (!ChannelOf(host, channel, zero)) {
        m_callError = ChannelError();
        return false;
    }
    m_current = w;
    // StartWindow takes the channel from the window, so it has to be stored first.
    m_windows[w].channel = channel;
    if (!StartWindow(w, zero)) {
        // The error is kept from this window's own client, because GetError would otherwise ask
        // window 0's client.
        m_callError = m_windows[w].vm->GetLastError();
        MarkFree(w);
        return false;
    }
    m_playAll = false;
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
    return true;
}

bool CLivaraCtrl::StopRealPlay(int host) {
    int channel;
    bool zero;
    if (!ChannelOf(host, channel, zero)) {
        m_callError = ChannelError();
        return false;
    }
    const int w = FindWindow(host);
    if (w < 0) { // no window shows the channel
        m_callError = kErrorParameter;
        return false;
    }
    if (!StopWindow(w)) {
        m_callError = m_windows[w].vm->GetLastError();
        return false;
    }
    m_playAll = false;
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
    return true;
}

// A warning of 0 keeps failures silent; otherwise it is the text id passed to Warn. One window
// that fails does not keep the others from being stopped. It leaves m_current on the last window,
// which ShowPage therefore restores.
void CLivaraCtrl::StopEveryWindow(int warning) {
    for (int w = 0; w < kWindows; ++w) {
        m_current = w;
        if (m_windows[w].handle >= 0 && !StopWindow(w) && warning)
            Warn(warning, w);
    }
}

// A window that could not start: the warning for the client's error, and the window is free again.
void CLivaraCtrl::WarnStartFailure(int w) {
    const int code = m_windows[w].vm->GetLastError();
    // Client errors 13 and 2 share text 138, error 91 has text 189, and the rest get the general
    // text 16.
    Warn(code == 13 || code == 2 ? 138 : code == 91 ? 189 : 16, w);
    // Comes last because Warn takes the channel's name from the window, and this call clears the
    // channel.
    MarkFree(w);
}

void CLivaraCtrl::StartRealPlayAll() {
    StopEveryWindow(0);
    // Host channel j goes into window j, whatever page is shown. With 16 windows and 10 channels,
    // windows 0 to 9 start and the others stay idle.
    const int n = std::min(m_windowCount, m_session.total);
    for (int j = 0; j < n; ++j) {
        m_current = j;
        int channel;
        bool zero;
        if (!ChannelOf(j, channel, zero))
            continue;
        m_windows[j].channel = channel;
        m_windows[j].zero = zero;
        if (!StartWindow(j, zero))
            WarnStartFailure(j);
    }
    m_playAll = true;
    Fire(kAllWndInfo, {Variant::Text(AllWndDocument())});
    // The selected window now plays too: its line must not keep saying it is idle.
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
}

std::string CLivaraCtrl::ChannelName(const Window& win) const {
    // A free window has channel -1, which the masks below would turn into index 3 or 63, the name
    // of some other channel.
    if (win.channel < 0)
        return {};
    return win.zero ? m_session.zeroNames[win.channel & 3] : m_session.names[win.channel & 63];
}

void CLivaraCtrl::Warn(int textId, int w) {
    WarnLine(ExpandFormat(m_lang.Text(textId), {m_session.serverName, ChannelName(m_windows[w])}));
}

void CLivaraCtrl::WarnLine(const std::string& line) {
    const std::string text = FormatLocalTime(NowTime(), "%y-%m-%d %H:%M:%S  ") + line;
    // Trims before inserting, so the list holds at most 5001 lines. The newest is at the front and
    // the oldest fall off the end.
    if (m_warnings.size() > 5000)
        m_warnings.erase(m_warnings.begin() + 5000, m_warnings.end());
    m_warnings.insert(m_warnings.begin(), text);
    // A host that shows the lines itself gets them; the panel's list keeps them without popping up.
    const bool hostShows = Warning(m_lang.Text(1), text);
    if (m_panel)
        m_panel->AddWarning(text, hostShows);
}

// ---- panel ----

void CLivaraCtrl::UpdatePageCount() {
    // Rounds up: 10 channels in 4 windows give 2 full pages and one more, so 3. The divisor starts
    // at 1 and is later taken from SetLayout's table, so it is not zero.
    m_pageCount = m_session.total / m_windowCount + (m_session.total % m_windowCount ? 1 : 0);
}

// Streams that play go on; only the number of cells, the page count and the selection change. Page
// 0 means that no page has been shown, so the next NextPage goes to page 1. Modes outside 1 to 5
// are ignored.
void CLivaraCtrl::SetLayout(int mode) {
    static const int kCounts[] = {1, 4, 9, 16, 25};
    if (mode < 1 || mode > 5)
        return;
    m_layout = mode;
    m_windowCount = kCounts[mode - 1];
    UpdatePageCount();
    if (m_page > 0)
        m_page = 0;
    if (m_panel)
        m_panel->Arrange();
    Select(0);
}

// Sound, capture, PTZ and video effect follow m_selected, while m_current is moved by the loops of
// other operations. The event fires even when the window was already selected.
void CLivaraCtrl::Select(int w) {
    if (w < 0 || w >= kWindows)
        return;
    m_selected = m_current = w;
    if (m_panel) {
        m_panel->UpdateLooks();
        m_panel->Invalidate(FALSE);
    }
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
}

// Pages run in a circle from 1 to count. With 3 pages, 3 forward becomes 4 and wraps to 1; 1 back
// becomes 0 and wraps to 3. From 0, where no page is shown, forward gives 1 and back gives 3.
static void Step(int& page, int count, int delta) {
    page += delta;
    if (delta < 0 && page <= 0)
        page = count;
    if (delta > 0 && (page == count + 1 || page == 0))
        page = 1;
}

void CLivaraCtrl::NextPage() {
    // A single page that is already shown is not restarted. After StopAllPreview the page is 0, so
    // the same button shows it again.
    if (!m_session.LoggedIn() || (m_pageCount == 1 && m_page == 1))
        return;
    Step(m_page, m_pageCount, 1);
    ShowPage();
}

void CLivaraCtrl::PreviousPage() {
    if (!m_session.LoggedIn() || (m_pageCount == 1 && m_page == 1))
        return;
    Step(m_page, m_pageCount, -1);
    ShowPage();
}

void CLivaraCtrl::ShowPage() {
    const int kept = m_current;
    StopEveryWindow(17);
    // Page 2 with 4 windows starts at host channel 4. With 6 channels in total the end is 6, so
    // channels 4 and 5 go into windows 0 and 1, and the other windows stay stopped.
    const int first = (m_page - 1) * m_windowCount;
    const int last = std::min(first + m_windowCount, m_session.total);
    for (int e = first, w = 0; e < last; ++e, ++w) {
        m_current = w;
        int channel;
        bool zero;
        if (!ChannelOf(e, channel, zero))
            continue;
        m_windows[w].channel = channel;
        if (!StartWindow(w, zero))
            WarnStartFailure(w);
    }
    m_current = kept;
    Fire(kAllWndInfo, {Variant::Text(AllWndDocument())});
}

void CLivaraCtrl::StopAllPreview() {
    StopEveryWindow(17);
    // Forgets the page, so paging forward begins at the first one again.
    m_page = 0;
    Fire(kAllWndInfo, {Variant::Text(AllWndDocument())});
}

// Free space is checked once for all windows. Idle windows and those already recording are passed
// over, and one that fails gets warning 18 while the rest go on.
void CLivaraCtrl::RecordAll() {
    if (!HasFreeSpace(m_recordPath)) {
        Message(m_lang.Text(1), m_lang.Text(20));
        return;
    }
    bool started = false;
    for (int w = 0; w < kWindows; ++w) {
        Window& win = m_windows[w];
        if (win.handle < 0 || win.recording)
            continue;
        if (win.vm->StartRecord(m_recordPath)) {
            // The period is set only when the timer is at rest: 200 ms here, 1000 ms in
            // StartRecordChannel. Whichever starts first decides.
            if (!m_recordTimer)
                m_recordTimer = 200;
            win.recording = true;
            started = true;
        } else {
            Warn(18, w);
        }
    }
    if (started)
        SavedTo(m_recordPath); // the user is told where the recordings go, as for a capture
    Fire(kRecordState, {Variant::Text(RecordStateDocument())});
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())}); // its recording state with them
}

void CLivaraCtrl::StopRecordAll() {
    // While this is set, a timer tick that finds the disk low returns at once and does not begin a
    // second round of stopping.
    m_stoppingRecords = true;
    bool stopped = false;
    for (int w = 0; w < kWindows; ++w) {
        Window& win = m_windows[w];
        if (win.handle < 0 || !win.recording)
            continue;
        // The client gets 1 until one stop has succeeded and 0 for the windows after that.
        if (win.vm->StopRecord(stopped ? 0 : 1)) {
            stopped = true;
            win.recording = false;
            KillRecordTimerWhenIdle();
        } else {
            Warn(19, w);
        }
    }
    m_stoppingRecords = false;
    Fire(kRecordState, {Variant::Text(RecordStateDocument())});
    Fire(kSelectWndInfo, {Variant::Text(SelectWndDocument())});
}

bool CLivaraCtrl::StartRecordChannel(int host) {
    if (!HasFreeSpace(m_recordPath)) {
        Message(m_lang.Text(1), m_lang.Text(20));
        return false;
    }
    const int w = FindWindow(host);
    if (w < 0 || m_windows[w].handle < 0)
        return false;
    Window& win = m_windows[w];
    // A recording that already runs counts as success; no second one is started.
    if (win.recording)
        return true;
    if (!win.vm->StartRecord(m_recordPath))
        return false;
    if (!m_recordTimer)
        m_recordTimer = 1000;
    win.recording = true;
    SavedTo(m_recordPath);
    return true;
}

bool CLivaraCtrl::StopRecordChannel(int host) {
    const int w = FindWindow(host);
    if (w < 0 || !m_windows[w].playing)
        return false;
    Window& win = m_windows[w];
    if (!win.recording)
        return true;
    // The flag is true when the page asked for the stop and false when RecordTimerTick only splits
    // a file.
    if (!win.vm->StopRecord(m_stopRecordFlag ? 1 : 0))
        return false;
    win.recording = false;
    KillRecordTimerWhenIdle();
    return true;
}

// Reads the size from the directory entry without opening the file that is being written. An empty
// path or a missing file counts as 0, which stays below the limit, so no split follows.
static std::int64_t FileSize(const std::string& path) {
    if (path.empty())
        return 0;
    WIN32_FIND_DATA data{};
    const HANDLE h = FindFirstFile(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(h);
    // The two 32-bit halves are joined: high 1 and low 0 give 4294967296 bytes.
    return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

void CLivaraCtrl::RecordTimerTick() {
    if (!m_recordTimer)
        return;
    // Low space ends all recordings, not only the one that has grown too large, and then tells the
    // user.
    if (!HasFreeSpace(m_recordPath)) {
        if (m_stoppingRecords)
            return;
        StopRecordAll();
        Message(m_lang.Text(1), m_lang.Text(20));
        return;
    }
    const DeviceSession& s = m_session;
    for (int w = 0; w < kWindows; ++w) {
        const Window& win = m_windows[w];
        // A file that reaches the limit exactly is split too. With the initial limit of 0x10000000
        // that is at 268435456 bytes.
        if (!win.recording || FileSize(win.recordFile) < m_sizeLimit)
            continue;
        m_stopRecordFlag = false;
        // A window whose channel has no host index any more is skipped (not split on the index of the
        // window before).
        int index = -1;
        // Goes from the device channel back to the host index that the two calls below expect.
        // Zero channels follow the analog and IP ones, and channels under 32 are their own index.
        // With 16 analog channels and ipMap[2] equal to 5, channel 37 gives index 18.
        if (win.zero) {
            index = s.analog + s.ipChannels + win.channel;
        } else if (win.channel < 32) {
            index = win.channel;
        } else {
            for (int k = 0; k < s.ipSlots && k < 32; ++k) {
                if (s.ipMap[k] + 32 == win.channel) {
                    index = s.analog + k;
                    break;
                }
            }
        }
        if (index < 0)
            continue;
        // Stopping and starting again splits the recording. If no other window records, the stop
        // sets the timer to 0 and the start sets it to 1000, even where RecordAll had chosen 200.
        StopRecordChannel(index);
        StartRecordChannel(index);
    }
}

void CLivaraCtrl::ToggleSound() {
    Window& sel = m_windows[m_selected];
    if (sel.handle < 0)
        return;
    if (sel.sound) {
        if (!sel.vm->CloseSound(1))
            return Message(m_lang.Text(1), m_lang.Text(23));
        sel.sound = false;
        return;
    }
    // The others are silenced before the new sound opens, so that one window sounds at a time. If
    // opening then fails, no window has sound.
    for (Window& win : m_windows) {
        if (win.sound) {
            win.vm->CloseSound(1);
            win.sound = false;
        }
    }
    if (!sel.vm->OpenSound(1))
        return Message(m_lang.Text(1), m_lang.Text(22));
    sel.sound = true;
    // A newly opened sound is noted as level 9, the top of SetVolume's range.
    sel.volume = 9;
}

// Levels are limited to 0 to 9, so 12 becomes 9. The level is stored only when the client accepts
// it, and a window without sound returns false.
bool CLivaraCtrl::SetVolume(int level) {
    Window& sel = m_windows[static_cast<std::size_t>(m_selected)];
    if (!sel.sound || !sel.vm->SetVolume(std::clamp(level, 0, 9)))
        return false;
    sel.volume = std::clamp(level, 0, 9);
    return true;
}

bool CLivaraCtrl::Capture() {
    if (!HasFreeSpace(m_capturePath)) {
        Message(m_lang.Text(1), m_lang.Text(20));
        return false;
    }
    Window& win = m_windows[m_selected];
    // An idle window fails without a message, unlike low space or a failed capture, which both
    // show one.
    if (win.handle < 0)
        return false;
    if (!win.vm->CapturePicture(m_capturePath, true)) {
        Message(m_lang.Text(1), m_lang.Text(21));
        return false;
    }
    SavedTo(m_capturePath);
    return true;
}

// ---- documents ----

void CLivaraCtrl::VideoEffect(MarkupDocument& doc) {
    // The zeros remain when the selected window is idle, the client gives no text, or a name is
    // missing from it, so the document has all four values in any case.
    int values[4] = {0, 0, 0, 0};
    const Window& win = m_windows[m_selected];
    if (win.handle >= 0) {
        const std::string text = win.vm->GetVideoEffect();
        if (!text.empty()) {
            MarkupDocument effect;
            effect.Load(text.c_str());
            const char* const names[] = {"Bright", "Contrast", "Saturation", "Hue"};
            for (int i = 0; i < 4; ++i) {
                if (effect.FindChildElement(names[i]))
                    values[i] = ToInt(effect.ChildElementText());
            }
        }
    }
    doc.AppendChildElement("VideoEffect", "");
    doc.EnterElement();
    const char* const names[] = {"Bright", "Contrast", "Saturation", "Hue"};
    for (int i = 0; i < 4; ++i)
        doc.AppendChildElement(names[i], Num(values[i]).c_str());
    doc.AppendChildElement("ZeroChannelType", Num(win.zero).c_str());
    // Balances the EnterElement above, which puts the cursor back on the level where the caller
    // was adding its elements.
    doc.LeaveElement();
}

std::string CLivaraCtrl::SelectWndDocument() {
    MarkupDocument doc;
    doc.Load("<?xml version=\"1.0\"?>\r\n");
    doc.AppendElement("RealPlayInfo", "");
    const Window& win = m_windows[m_selected];
    doc.AppendChildElement("SelectWnd", Num(m_selected).c_str());
    // Windows keep the device's channel number; HostChannel turns it back into the number that the
    // page uses.
    doc.AppendChildElement("ChannelNumber", Num(m_session.HostChannel(win.channel, win.zero)).c_str());
    doc.AppendChildElement("RealPlaying", Num(win.playing).c_str());
    doc.AppendChildElement("Recording", Num(win.recording).c_str());
    doc.AppendChildElement("RealPlayHandle", Num(win.handle).c_str());
    VideoEffect(doc);
    return doc.Text();
}

std::string CLivaraCtrl::AllWndDocument() {
    MarkupDocument doc;
    doc.Load("<?xml version=\"1.0\"?>\r\n");
    doc.AppendElement("RealPlayAllInfo", "");
    // Lists all 25 windows whatever the layout shows, so a page can go by PlayWndIndex. The video
    // effect follows once, for the selected window.
    for (int w = 0; w < kWindows; ++w) {
        const Window& win = m_windows[w];
        doc.AppendChildElement("PlayWndInfo", "");
        doc.EnterElement();
        doc.AppendChildElement("PlayWndIndex", Num(w).c_str());
        doc.AppendChildElement("ChannelNumber", Num(m_session.HostChannel(win.channel, win.zero)).c_str());
        doc.AppendChildElement("RealPlaying", Num(win.playing).c_str());
        doc.AppendChildElement("Recording", Num(win.recording).c_str());
        doc.AppendChildElement("RealPlayHandle", Num(win.handle).c_str());
        doc.LeaveElement();
    }
    VideoEffect(doc);
    OutputDebugString(doc.Text().c_str());
    return doc.Text();
}

std::string CLivaraCtrl::RecordStateDocument() {
    MarkupDocument doc;
    doc.Load("<?xml version=\"1.0\"?>\r\n");
    doc.AppendElement("AllRecordState", "");
    for (int w = 0; w < kWindows; ++w) {
        const Window& win = m_windows[w];
        doc.AppendChildElement("RecordStateInfo", "");
        doc.EnterElement();
        doc.AppendChildElement("PlayWndIndex", Num(w).c_str());
        doc.AppendChildElement("ChannelNumber", Num(m_session.HostChannel(win.channel, win.zero)).c_str());
        doc.AppendChildElement("Recording", Num(win.recording).c_str());
        doc.LeaveElement();
    }
    return doc.Text();
}

// ---- settings ----

std::string CLivaraCtrl::GetRegeditInfo() {
    std::string v[10];
    for (int i = 0; i < 10; ++i) {
        // Values are collected first and applied after the loop, so a failed read returns an empty
        // text and leaves the members as they were.
        if (!m_settings.Read(kSettings[i].key, kSettings[i].value, kSettings[i].fallback, v[i]))
            return {};
        if (i < 5)
            CreateFolderTree(v[i]);
    }
    m_recordPath = v[0];
    m_capturePath = v[1];
    m_playbackPath = v[2];
    m_playbackPicPath = v[3];
    m_downloadPath = v[4];
    m_protocol = ToInt(v[5]);
    m_buffNumberType = ToInt(v[6]);
    static const int kBuffers[] = {1, 6, 21, 36};
    // The stored type is an index: the fallback "2" selects a display buffer of 21. A type outside
    // 0 to 3 keeps the buffer in use.
    if (m_buffNumberType >= 0 && m_buffNumberType <= 3)
        m_displayBuffer = kBuffers[m_buffNumberType];
    m_saveSizeType = ToInt(v[7]);
    // Each step doubles the limit: type 0 is 128 MiB, 1 is 256 MiB and 2 is 512 MiB. Other values
    // leave it unchanged.
    if (m_saveSizeType >= 0 && m_saveSizeType <= 2)
        m_sizeLimit = std::int64_t(0x8000000) << m_saveSizeType;
    m_stream = ToInt(v[8]);
    m_playWndType = ToInt(v[9]);
    // The window type reaches the clients at once. Protocol, stream and display buffer are read by
    // StartWindow, so they apply to windows started later.
    for (Window& win : m_windows)
        win.vm->SetPlayWndType(m_playWndType);
    MarkupDocument doc;
    doc.Load("<?xml version=\"1.0\"?>\r\n");
    doc.AppendElement("RegeditInfo", "");
    const std::pair<const char*, std::string> items[] = {
        {"SaveRecPath", v[0]},      {"SavePicPath", v[1]},      {"SavePlaybackPicPath", v[3]},
        {"SaveDownloadPath", v[4]}, {"SaveProtocolType", v[5]}, {"SaveBuffNumberType", v[6]},
        {"SaveSizeType", v[7]},     {"SaveStreamType", v[8]},   {"PlayWndType", Num(m_playWndType)},
    };
    for (const auto& [name, text] : items)
        doc.AppendChildElement(name, text.c_str());
    return doc.Text();
}

// A refused path changes neither the member nor the setting, and the page is not told. An accepted
// one is in use from the next recording or capture, without a call to GetRegeditInfo.
void CLivaraCtrl::SetPath(std::string& path, const char* key, const char* value, const std::string& text) {
    if (!PathAllowed(text))
        return;
    path = text;
    m_settings.Write(key, value, text);
}

// ---- dispatch ----

Variant CLivaraCtrl::Call(int dispid, const std::vector<Variant>& a) {
    auto text = [&](std::size_t i) { return a[i].s; };
    auto num = [&](std::size_t i) { return a[i].i; };
    CVidmesh23& vm0 = *m_windows[0].vm;
    const bool in = m_session.LoggedIn();
    Window& sel = m_windows[m_selected];
    // Each call clears the control's own error except GetError, which would otherwise wipe the
    // value it is asked for.
    if (dispid != kGetError)
        m_callError = -1;
    switch (dispid) {
    case kLogout:
        return Variant::Bool(Logout());
    case kGetServerInfo:
        return Variant::Text(in ? vm0.GetDeviceInfo() : "");
    case kGetServerName:
        return Variant::Text(in ? vm0.GetServerName() : "");
    case kGetChannelName:
        return Variant::Text(m_session.ChannelName(num(0)));
    case kLogin:
        return Variant::Int(Login(text(0), num(1), text(2), text(3)));
    case kSetRealPlayInfo: {
        // The window number comes from the page and is used as an index below, so one outside the
        // 25 windows is dropped here.
        if (num(2) < 0 || num(2) >= kWindows)
            return {};
        m_current = num(2);
        int channel;
        bool zero;
        if (ChannelOf(num(0), channel, zero))
            m_windows[m_current].channel = channel;
        return {};
    }
    case kStopRealPlay:
        return Variant::Bool(StopRealPlay(num(0)));
    case kGetCurrentWndNumber:
        // Returns how many windows the layout has, not which one is selected.
        return Variant::Int(m_windowCount);
    case kSetRecordPath:
        SetPath(m_recordPath, kSettings[0].key, kSettings[0].value, text(0));
        return {};
    case kSetCapturePath:
        SetPath(m_capturePath, kSettings[1].key, kSettings[1].value, text(0));
        return {};
    case kSetPlaybackFilePath:
        SetPath(m_playbackPath, kSettings[2].key, kSettings[2].value, text(0));
        return {};
    case kSetPlaybackSnapshotPath:
        SetPath(m_playbackPicPath, kSettings[3].key, kSettings[3].value, text(0));
        return {};
    case kSetPlaybackDownloadPath:
        SetPath(m_downloadPath, kSettings[4].key, kSettings[4].value, text(0));
        return {};
    case kSetProtocolType:
        // Only the stored setting changes. The protocol in use, like the buffer, file size and
        // stream types below, changes when GetRegeditInfo reads it back.
        m_settings.Write(kSettings[5].key, kSettings[5].value, text(0));
        return {};
    case kSetBuffNumberType:
        m_settings.Write(kSettings[6].key, kSettings[6].value, text(0));
        return {};
    case kSetSaveFileSizeType:
        m_settings.Write(kSettings[7].key, kSettings[7].value, text(0));
        return {};
    case kSetStreamType:
        m_settings.Write(kSettings[8].key, kSettings[8].value, text(0));
        return {};
    case kSetPlayWndType:
        m_settings.Write(kSettings[9].key, kSettings[9].value, text(0));
        // Unlike the settings above, this one also takes effect at once, in every client.
        m_playWndType = ToInt(text(0));
        for (Window& win : m_windows)
            win.vm->SetPlayWndType(m_playWndType);
        return {};
    case kSetPTZSpeed:
        for (Window& win : m_windows)
            win.vm->SetPTZSpeed(num(0));
        return {};
    case kStopRecord:
        // Has to be set first, as an earlier file split leaves the flag false.
        m_stopRecordFlag = true;
        return Variant::Bool(StopRecordChannel(num(0)));
    case kStartRecord:
        return Variant::Bool(StartRecordChannel(num(0)));
    case kPTZCtrlStart:
        // With no stream in the selected window the client is not called and the answer is true;
        // PTZCtrlStop and SetVideoEffect do the same.
        return Variant::Bool(sel.handle < 0 || sel.vm->PTZControlStart(num(0), num(1)));
    case kPTZCtrlStop:
        return Variant::Bool(sel.handle < 0 || sel.vm->PTZControlStop(num(0), num(1)));
    case kPTZCtrlGotoPreset:
        if (sel.handle < 0)
            return Variant::Bool(true);
        // Presets run from 1 to 256; any other number returns false without reaching the client.
        return Variant::Bool(num(0) >= 1 && num(0) <= 256 && sel.vm->PTZGotoPreset(num(0)));
    case kSetVideoEffect:
        return Variant::Bool(sel.handle < 0 || sel.vm->SetVideoEffect(num(0), num(1), num(2), num(3)));
    case kChangeSaveFilePath:
        // Nothing is stored; without a host window the choice is cancelled.
        return Variant::Text(BrowseForFolder(Site().parentWindow));
    case kStopTalk:
        if (!in)
            return Variant::Bool(false);
        if (!m_talk)
            return Variant::Bool(true);
        if (!vm0.StopTalk())
            return Variant::Bool(false);
        m_talk = false;
        return Variant::Bool(true);
    case kStartTalk:
        if (!in)
            return Variant::Bool(false);
        if (m_talk)
            return Variant::Bool(true);
        // Stores the client's answer, so a failed start leaves talk off and a later call tries
        // again.
        m_talk = vm0.StartTalk(num(0));
        return Variant::Bool(m_talk);
    case kGetRegeditInfo:
        return Variant::Text(GetRegeditInfo());
    case kShowFarconf:
        if (!in)
            return Variant::Bool(false);
        vm0.PrepareFarconf(255, 255, 1);
        vm0.PrepareFarconf(7, 0, 0);
        return Variant::Bool(vm0.OpenFarconf(m_session.user, num(0), false, 0, 0));
    case kGetError:
        // An error noted by the control comes first; -1 means there is none, and window 0's client
        // is asked.
        return Variant::Int(m_callError >= 0 ? m_callError : vm0.GetLastError());
    case kStartRealPlay:
        return Variant::Bool(StartRealPlay(num(0), num(1)));
    case kStartRealPlayAll:
        StartRealPlayAll();
        return {};
    case kGetIPParaCfg:
        return Variant::Bool(in && vm0.FetchIPParaConfig());
    case kGetIPCConfig:
        return Variant::Text(vm0.GetIPParaConfig());
    case kSetAnalogChannel:
        return Variant::Bool(vm0.SetAnalogChannel(text(0)));
    case kSetDigitChannel:
        return Variant::Bool(vm0.SetDigitChannel(text(0)));
    case kSetServerIP:
        return Variant::Text(vm0.SetServerIP(text(0)));
    case kGetIPCProtocolPara:
        return Variant::Text(in ? vm0.GetIPCProtocolPara() : "");
    case kGetServerIPByIpsolo:
        return Variant::Text(vm0.GetServerIPByIpsolo(text(0), text(1), text(2)));
    case kGetIPCInfoByBrix:
        return Variant::Text(vm0.GetIPCInfoByBrix());
    case kSetIPCameraInfo:
        return Variant::Bool(vm0.SetIPCameraInfo(text(0), text(1), num(2), text(3)));
    case kShowArrayCfg:
        return Variant::Bool(in && vm0.ShowArrayConfig(m_session.user, num(0), 0, 0));
    default:
        return {};
    }
}

void CLivaraCtrl::AboutBox() {
    // The dialog functions of this module take a flag that is true for language 0, the one whose
    // load failure is reported in Chinese.
    RunAboutBox(Table(), Site().parentWindow, m_language == 0);
}

// The control's property page: the empty page every control carries.
class CLivaraPropPage : public CControlPropPage {
    // Works as a pair with IMPLEMENT_DYNAMIC below the class, which defines the run-time class
    // data declared here; both must name the same class.
    DECLARE_DYNAMIC(CLivaraPropPage)
public:
    using CControlPropPage::CControlPropPage;
};
IMPLEMENT_DYNAMIC(CLivaraPropPage, CControlPropPage)

void CLivaraCtrl::ShowPropertyPages() {
    RunPropertyPages<CLivaraPropPage>(Table(), Site().parentWindow, m_language == 0);
}

} // namespace ctl

TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    // Points to a function-local static that is built on first use, so the caller must not free
    // it.
    return &ctl::LivaraTable();
}

// The control is created with new and passes to the caller. Without a site it gets a default one,
// and the constructor already builds the 25 clients.
TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    return new ctl::CLivaraCtrl(site ? *site : ctl::HostSite{});
}
