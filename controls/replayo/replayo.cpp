/*
 * Runs a playback control for recordings on one device: page calls enter through Call, clicks and
 * timers through the panel, and both end in commands on the shared m_vm. A search that finds files
 * sets m_searchDone, which the play button and PlayBackStart require; StartPlay then plays
 * m_playStart to m_playEnd on the channel last searched. m_vmLock is recursive because these entry
 * points call one another while holding it. The threaded search leaves its result and a flag,
 * which Pump turns into an event. StopPlay hands the old stream to StreamEnder, and Logout and
 * Destroy wait for it before the session closes.
 */
#include "controls/replayo/replayo.h"
#include "controls/shared/ui/module_dialogs.h"
#include "controls/shared/ui/full_screen.h"
#include "controls/shared/ui/skin.h"
#include "controls/shared/ui/video_wnd.h"
#include "controls/shared/ui/volume_popup.h"

#include "controls/shared/vidmesh.h"

#include "platform/win32/win32.h"

#include <algorithm>

// C linkage keeps the name undecorated, so the definition must have C linkage too. Pictures()
// builds the module of button pictures, bars and the hand cursor from this table.
extern "C" const gui::ResourceTable* ReplayoResources();

namespace ctl {

namespace {

// The values count on from 1 and are the dispatch ids in the table, so kLogin is 3 and
// kDownloadByFileV23 is 27. A new entry belongs at the end: one put in the middle would renumber
// those after it.
enum Disp {
    kUrl = 1,
    kLanguage,
    kLogin,
    kLogout,
    kGetServerInfo,
    kGetServerName,
    kGetChannelName,
    kGetRecordFileAmount,
    kSearchRecordFile,
    kSetPlayBackTime,
    kPlayBackStart,
    kGetRegeditInfo,
    kGetPlayBackStatic,
    kGetDownloadPos,
    kDownloadByFile,
    kStopDownloadFile,
    kStopTalk,
    kGetError,
    kSearchFile,
    kStartTalk,
    kGetIPParaCfg,
    kGetIPCConfig,
    kSetServerIP,
    kGetAllDownloadFile,
    kGetSearchFileInfo,
    kGetDownloadFilePath,
    kDownloadByFileV23,
};

constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;
// The client's error for a request the account has no right to.
constexpr int kNoRightError = 4;
// The device's codes of the refusals the control makes itself.
constexpr int kChannelError = 3, kNotLoggedInError = 12;

// The word null counts as no text, so such an answer adds neither files nor an amount to a merge.
bool Empty(const std::string& text) {
    return text.empty() || text == "null";
}

} // namespace

// The table is built on the first call and lives until the process ends, so references to it stay
// valid. Call reads its arguments by position, so a row and its case must agree on their number
// and types. The two rows with true in the third field are the properties served by Get and Put.
const ControlTable& ReplayoTable() {
    static const ControlTable table{
        "Replayo",
        "{8E4BEB46-C00F-4719-AD49-E75E839C6889}",
        "REPLAYO.ReplayoCtrl.1",
        "{5887F7F4-3E5A-4766-BAFD-534E62C094D4}",
        "{6093C1F0-6B86-4C1A-B21A-0AB878896651}",
        "REPLAYO.ReplayoPropPage.1",
        {
            {kUrl, "strURL", true, T, {}},
            {kLanguage, "lLanguageType", true, I, {}},
            {kLogin, "Login", false, I, {T, I, T, T}, true},
            {kLogout, "Logout", false, B, {}},
            {kGetServerInfo, "GetServerInfo", false, T, {}},
            {kGetServerName, "GetServerName", false, T, {}},
            {kGetChannelName, "GetChannelName", false, T, {I}},
            {kGetRecordFileAmount, "GetRecordFileAmount", false, I, {}},
            {kSearchRecordFile, "SearchRecordFile", false, T, {I, T, T, B, B, T}},
            {kSetPlayBackTime, "SetPlayBackTime", false, B, {T, T}},
            {kPlayBackStart, "PlayBackStart", false, B, {}},
            {kGetRegeditInfo, "GetRegeditInfo", false, B, {}},
            {kGetPlayBackStatic, "GetPlayBackStatic", false, B, {}},
            {kGetDownloadPos, "GetDownloadPos", false, I, {}},
            {kDownloadByFile, "DownloadByFile", false, B, {T}, true},
            {kStopDownloadFile, "StopDownloadFile", false, B, {}},
            {kStopTalk, "StopTalk", false, B, {}},
            {kGetError, "GetError", false, I, {}},
            {kSearchFile, "SearchFile", false, B, {I, T, T, B, B, T}},
            {kStartTalk, "StartTalk", false, B, {I}},
            {kGetIPParaCfg, "GetIPParaCfg", false, B, {}},
            {kGetIPCConfig, "GetIPCConfig", false, T, {}},
            {kSetServerIP, "SetServerIP", false, T, {T}},
            {kGetAllDownloadFile, "GetAllDownloadFile", false, T, {I, T, T, B, B, T}},
            {kGetSearchFileInfo, "GetSearchFileInfo", false, T, {}},
            {kGetDownloadFilePath, "GetDownloadFilePath", false, T, {}},
            {kDownloadByFileV23, "DownloadByFileV23", false, B, {T, T}, true},
            {kDispAboutBox, "AboutBox", false, E, {}},
        },
        {
            {1, "GetPlayBackSpeed", {I}},
            {2, "GetIsPlaybacking", {B}},
            {3, "GetCurrentPlayTime", {T, T, T, T, T}},
            {4, "GetTalkState", {}},
            {5, "GetSearchFileInfo", {}},
        },
    };
    return table;
}

// Works in two passes: the first keeps the usable texts and adds up their amounts, the second
// copies their File entries. Texts with amounts 3 and 2 and a "null" between them give total 5 and
// one document with the files of both.
std::string MergeSearchResults(const std::vector<std::string>& results, int& total) {
    std::vector<const std::string*> kept;
    total = 0;
    MarkupDocument doc;
    for (const std::string& r : results) {
        if (Empty(r))
            continue;
        // Pointers into `results` are enough, since the caller's vector does not change during the
        // merge.
        kept.push_back(&r);
        doc.Load(r.c_str());
        // A text without FileAmount adds nothing to the total but is still kept for the merge.
        if (doc.FindChildElement("FileAmount"))
            total += ToInt(doc.ChildElementText());
    }
    if (kept.empty())
        return {};
    // A single text goes back as it came; the rebuild below would carry over only its File entries
    // and the amount.
    if (kept.size() == 1)
        return *kept[0];
    MarkupDocument out;
    out.Load("<?xml version=\"1.0\"?>\r\n");
    out.AppendElement("SearchRemoteRecordFile", "");
    for (const std::string* r : kept) {
        doc.Load(r->c_str());
        if (!doc.FindElement("SearchRemoteRecordFile") || !doc.EnterElement())
            continue;
        // Entering and leaving must stay paired in both documents, or the next File would be
        // looked for or added at the wrong level. Only the name and text of a File's direct
        // children are copied.
        while (doc.FindElement("File")) {
            out.AppendChildElement("File", "");
            out.EnterElement();
            doc.EnterElement();
            while (doc.FindElement())
                out.AppendChildElement(doc.ElementName().c_str(), doc.ElementText().c_str());
            doc.LeaveElement();
            out.LeaveElement();
        }
    }
    // The amount is the sum the answers stated, not a count of the entries copied above.
    out.AppendChildElement("FileAmount", std::to_string(total).c_str());
    return out.Text();
}

std::string PartFileName(const std::string& base, int n) {
    const std::size_t slash = base.find_last_of("\\/");
    const std::size_t dot = base.rfind('.');
    const std::string part = "_part" + std::to_string(n);
    // A dot before the last slash belongs to a folder, not to an extension: for n = 2,
    // "D:\v1.2\clip" becomes "D:\v1.2\clip_part2", while "D:\clip.mp4" becomes
    // "D:\clip_part2.mp4".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return base + part;
    return base.substr(0, dot) + part + base.substr(dot);
}

// Blocks until the streams still queued have ended, because Run leaves its loop only once the
// queue is empty.
StreamEnder::~StreamEnder() {
    {
        // The flag changes under the lock so that Run cannot miss it between testing its condition
        // and going to sleep.
        std::lock_guard lk(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    // The thread is not joinable when End was never called or could not start one.
    if (m_thread.joinable())
        m_thread.join();
}

// Takes over the call and normally returns at once. The thread starts with the first stream and
// then stays until the destructor, so a control that never plays has none.
void StreamEnder::End(std::function<bool()> end) {
    std::unique_lock lk(m_lock);
    m_ends.push_back(std::move(end));
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) { // no thread: the stream ends here
            // The lock has been held since the push, so the last entry is the one just added. It
            // is taken out again before the lock is released, which keeps Wait from waiting for an
            // entry no thread will fetch.
            auto now = std::move(m_ends.back());
            m_ends.pop_back();
            lk.unlock();
            if (!now())
                OutputDebugString("Replayo: a stream let go of did not stop");
            return;
        }
    }
    // Run and Wait sleep on the same condition variable; waking just one sleeper could pick Wait
    // and leave Run asleep.
    m_changed.notify_all();
}

void StreamEnder::Wait() {
    std::unique_lock lk(m_lock);
    // Both parts are needed: Run removes an entry before it ends the stream, so an empty queue
    // alone does not mean the last stream is done.
    m_changed.wait(lk, [this] { return m_ends.empty() && !m_ending; });
}

void StreamEnder::Run() {
    std::unique_lock lk(m_lock);
    for (;;) {
        m_changed.wait(lk, [this] { return m_stop || !m_ends.empty(); });
        // Woken with an empty queue means m_stop is set. With entries left, the loop goes on even
        // after the stop, so no stream is dropped.
        if (m_ends.empty())
            return;
        auto end = std::move(m_ends.front());
        m_ends.pop_front();
        // Set before the lock is released, so that Wait sees no moment with an empty queue and
        // nothing marked as ending.
        m_ending = true;
        // Ending a stream can take long; without the lock held, End can queue further streams
        // meanwhile.
        lk.unlock();
        // The stream was out of the control already: a failure to end it is only noted.
        if (!end())
            OutputDebugString("Replayo: a stream let go of did not stop");
        lk.lock();
        m_ending = false;
        m_changed.notify_all();
    }
}

CReplayoCtrl::CReplayoCtrl(HostSite site)
    : Control(ReplayoTable(), std::move(site)), m_session(SessionRules{{76, 90, 253}, false, false}),
      m_settings(Site().configFolder) {
    // The methods below use m_vm without testing it for null, so it has to be set before any of
    // them runs.
    m_vm = MakeVidmesh();
}

// Destroy may have run before: the worker is then already joined and the panel gone, so those
// steps do nothing the second time.
CReplayoCtrl::~CReplayoCtrl() {
    Destroy();
}

// The play window of the playback panel, into which its Vidmesh draws.
class CDlgPlaybackScreen : public CVideoWnd {};

// The playback panel: the title strip, the play window and the button strip.
class CDlgPlaybackPanel : public CWnd {
public:
    // The control owns the panel through m_playArea, and the panel holds only a reference back, so
    // it must not outlive the control.
    explicit CDlgPlaybackPanel(CReplayoCtrl& ctrl) : m_ctrl(ctrl) {}
    CDlgPlaybackScreen screen;
    CDlgVolumeSlider volume;
    CFullScreen fullScreen;

    // Creates the panel and its play window, then the title, buttons and tooltips. Only the first
    // two decide the result; on false the panel's own window may already exist, and the caller has
    // to destroy it.
    bool Open(HWND parent) {
        CRect r;
        ::GetClientRect(parent, &r);
        // In a parent of 800 by 600 the play window spans y 30 to 566, the same area Layout gives
        // it. The minimum of 31 keeps it one pixel high when the parent is very low.
        if (!CreateEx(0, nullptr, "Replayo", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r,
                      CWnd::FromHandle(parent), 239) ||
            !screen.CreateIn(this, CRect(0, 30, r.Width(), std::max(31, r.Height() - 34)), 214))
            return false;
        m_title.Create(m_ctrl.m_lang.Text(24).c_str(), WS_CHILD | WS_VISIBLE, CRect(16, 4, 176, 26), this,
                       208);
        CreateTitleFont(m_titleFont);
        // A window does not own the font it is given, so the font is a member that lasts as long
        // as the title does.
        m_title.SetFont(&m_titleFont);
        // Button i has the id 215 + i; WM_COMMAND and the index numbers in Layout and Update rely
        // on this. The positions here are placeholders until Layout runs.
        for (int i = 0; i < kButtons; ++i)
            m_buttons[i].CreateButton(this, 215 + i, CRect(0, 0, 37, 21));
        m_full.CreateButton(this, 209, CRect(0, 0, 19, 19));
        // Tooltips are optional: without them the panel still opens. Their texts start empty, and
        // Update fills them in because some depend on the play state.
        if (m_tips.Create(this)) {
            for (int i = 0; i < kButtons - 1; ++i) // the volume button has no tooltip
                m_tips.AddTool(&m_buttons[i], "");
            m_tips.AddTool(&m_full, "");
        }
        Layout(r.Width(), r.Height());
        Update();
        return true;
    }
    void Layout(int w, int h) {
        // The 64 pixels are the title strip of 30 at the top plus the button strip of 34 at the
        // bottom.
        screen.SetWindowPos(nullptr, 0, 30, w, std::max(1, h - 64), SWP_NOZORDER);
        // The division drops the remainder first: a width of 800 gives 57 * 3 = 171, so the first
        // five buttons start at 171, 209, 247, 285 and 323.
        const int x0 = (w / 14) * 3;
        for (int i = 0; i < 5; ++i)
            if (m_buttons[i].m_hWnd)
                m_buttons[i].SetWindowPos(nullptr, x0 + 38 * i, h - 27, 37, 21, SWP_NOZORDER);
        // Capture, clip and sound at the right end of the strip, the narrow volume button last.
        for (int i = 5; i < 8; ++i)
            if (m_buttons[i].m_hWnd)
                m_buttons[i].SetWindowPos(nullptr, w - 111 + 29 * (i - 5), h - 34, 29, 34, SWP_NOZORDER);
        // w - 24 is where the sound button ends (w - 111 + 3 * 29), so the two touch. At a width
        // of 800 the three before it start at 689, 718 and 747, and this one at 776.
        if (m_buttons[8].m_hWnd)
            m_buttons[8].SetWindowPos(nullptr, w - 24, h - 34, 11, 34, SWP_NOZORDER);
        if (m_full.m_hWnd)
            m_full.SetWindowPos(nullptr, w - 25, 5, 19, 19, SWP_NOZORDER);
    }
    // The buttons' looks and tooltips by the play state; timer 2 runs while playing, timers 3 and 4
    // while a clip is saved.
    void Update() {
        const bool playing = m_ctrl.m_playing;
        // Running means moving at normal play: neither paused nor stepping single frames.
        const bool running = playing && !m_ctrl.m_paused && !m_ctrl.m_singleFrame;
        // Slower and faster need a running play, but button 4, the single frame, stays usable in
        // pause and between steps.
        for (int i = 2; i < 5; ++i)
            m_buttons[i].EnableWindow(playing && (i == 4 || running));
        m_buttons[5].EnableWindow(running);
        // Stays enabled while a clip is saved even if play is paused, so that saving can still be
        // stopped.
        m_buttons[6].EnableWindow(running || m_ctrl.m_saving);
        m_buttons[7].EnableWindow(playing);
        m_buttons[8].EnableWindow(playing && m_ctrl.m_sound);
        SetLook(0, running ? kPause : kPlay);
        for (int i = 1; i < 6; ++i)
            SetLook(i, kLooks[i]);
        // The current blink phase is kept here, because the clip timer calls Update every half
        // second and would otherwise disturb the rhythm of timer 4.
        SetLook(6, !m_ctrl.m_saving ? kClipIdle : m_blink ? kClipBlink : kClipWriting);
        SetLook(7, m_ctrl.m_sound ? kSoundOn : kSoundOff);
        SetLook(8, kVolume);
        const UINT full = fullScreen.Active() ? kLeave : kEnter;
        m_full.SetLook(Pictures(), full, full + 1, full + 2);
        if (m_tips.m_hWnd) {
            // Text numbers by button index; entry 0 is only a filler, as the first button shows
            // text 26 while running and 25 otherwise.
            static const int kTexts[] = {0, 27, 28, 29, 30, 10, 31, 15};
            for (int i = 0; i < kButtons - 1; ++i)
                m_tips.UpdateTipText(m_ctrl.m_lang.Text(i == 0 ? (running ? 26 : 25) : kTexts[i]).c_str(),
                                     &m_buttons[i]);
            m_tips.UpdateTipText(m_ctrl.m_lang.Text(fullScreen.Active() ? 8 : 7).c_str(), &m_full);
        }
        // A timer is set only when it starts: setting a running one again would restart its count,
        // and the clip timer's updates every half second would then keep the others from ever firing.
        if (playing != m_playTimer) {
            m_playTimer = playing;
            if (playing)
                SetTimer(2, 1000, nullptr);
            else
                KillTimer(2);
        }
        if (m_ctrl.m_saving != m_clipTimers) {
            m_clipTimers = m_ctrl.m_saving;
            if (m_clipTimers) {
                SetTimer(3, 500, nullptr);
                SetTimer(4, 800, nullptr);
            } else {
                KillTimer(3);
                KillTimer(4);
            }
        }
        // The pop-up belongs to a play with sound; once either ends, it closes so that no volume
        // is chosen for nothing.
        if (!(playing && m_ctrl.m_sound))
            volume.Close();
    }
    void OpenVolume() {
        CRect r;
        m_buttons[8].GetWindowRect(&r);
        // The pop-up reports each choice to SetVolume. When it opens, the current volume is sent
        // as well, so that the stream matches the slider's starting position.
        if (volume.Open(this, r, m_ctrl.m_volume, [this](int v) { m_ctrl.SetVolume(v); }))
            m_ctrl.m_vm->PlayBackControl(11, m_ctrl.m_volume);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_ERASEBKGND: {
            CRect r;
            GetClientRect(&r);
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            // The whole background is painted here, and returning TRUE tells Windows that no
            // further erasing is needed.
            dc->FillSolidRect(&r, RGB(23, 28, 32));
            DrawPanelBars(*dc, Pictures(), kBars, r.Width(), r.Height());
            return TRUE;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(50, 152, 240));
            ::SetBkMode(dc, TRANSPARENT);
            // The hollow brush below paints nothing, so the piece of the bar behind the title is
            // drawn here; otherwise earlier text would show through the new one.
            DrawPanelBarsBehind(*CDC::FromHandle(dc), Pictures(), kBars, *this,
                                reinterpret_cast<HWND>(lParam));
            return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
        }
        case WM_SIZE:
            // The first WM_SIZE arrives while CreateEx is still running, before the play window
            // exists; Open calls Layout itself at its end.
            if (screen.m_hWnd)
                Layout(LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_SETCURSOR: // the panel's hand over its buttons
            if (IsButton(reinterpret_cast<HWND>(wParam)) && LOWORD(lParam) == HTCLIENT) {
                if (const HCURSOR hand = static_cast<HCURSOR>(CReplayoCtrl::HandCursor())) {
                    ::SetCursor(hand);
                    // TRUE ends the handling; the default would set the cursor back to the arrow.
                    return TRUE;
                }
            }
            break;
        case WM_PAINT: { // the play window shows its last picture again with every paint
            std::lock_guard lk(m_ctrl.m_vmLock);
            m_ctrl.m_vm->RefreshPlay();
            // The message goes on to the base class, which validates the painted area; without
            // that Windows would keep sending WM_PAINT.
            break;
        }
        case WM_TIMER:
            if (wParam == 2) {
                m_ctrl.PlayTimerTick();
                // A tick can end the play or the clip, so the buttons and the timers are brought
                // in line after it.
                Update();
                return 0;
            }
            if (wParam == 3) {
                m_ctrl.ClipTick();
                Update();
                return 0;
            }
            if (wParam == 4) { // the clip button blinks while writing
                m_blink = !m_blink;
                // Only this picture changes; a full Update is not needed for a blink.
                SetLook(6, m_blink ? kClipBlink : kClipWriting);
                return 0;
            }
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 209) {
                // Full screen concerns only the panel's window, so the control is not asked.
                fullScreen.Toggle(*this);
                Update();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 223) {
                // No test of play and sound is needed here: Update enables the volume button only
                // while both are on. PanelButton(223), which can be called without the button,
                // tests them itself.
                OpenVolume();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= 215 && LOWORD(wParam) <= 222) {
                m_ctrl.PanelButton(LOWORD(wParam));
                Update();
                return 0;
            }
            break;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    // The first of each look's three pictures: normal, pressed, disabled.
    enum Look : UINT {
        kEnter = 300,
        kLeave = 303,
        kPlay = 306,
        kPause = 309,
        kStop = 312,
        kSlower = 315,
        kFaster = 318,
        kStep = 321,
        kCapture = 324,
        kClipIdle = 327,
        kClipWriting = 330,
        kClipBlink = 333,
        kSoundOn = 336,
        kSoundOff = 339,
        kVolume = 342
    };
    // Indexed by button number, hence the entry for button 0, although Update picks that button's
    // look from the play state.
    static constexpr UINT kLooks[] = {kPlay, kStop, kSlower, kFaster, kStep, kCapture};
    static constexpr PanelBars kBars = {{202, 203, 204}, {205, 206, 207}};
    static HINSTANCE Pictures() {
        // Built once on first use and shared by the panels of the process.
        static const CModulePictures pictures(ReplayoResources());
        return pictures.Module();
    }
    void SetLook(int button, UINT look) { m_buttons[button].SetLook(Pictures(), look, look + 1, look + 2); }
    bool IsButton(HWND w) const {
        // A button that was not created has a null handle too, so a null window would match it
        // below.
        if (!w)
            return false;
        if (w == m_full.m_hWnd)
            return true;
        for (const CSkinButton& b : m_buttons)
            if (w == b.m_hWnd)
                return true;
        return false;
    }

public:
    static HINSTANCE Module() { return Pictures(); }

private:
    static constexpr int kButtons = 9; // 215..223
    CReplayoCtrl& m_ctrl;
    CStatic m_title;
    CSkinButton m_buttons[kButtons];
    CSkinButton m_full; // 209: full screen
    CToolTipCtrl m_tips;
    CFont m_titleFont;
    bool m_blink = false;
    bool m_playTimer = false, m_clipTimers = false; // whether timer 2, and timers 3 and 4, run
};

void CReplayoCtrl::AttachWindow() {
    // The texts are loaded before the panel opens, since Open takes its title and tooltips from
    // them. A failed load is only reported and the window is still created.
    if (!m_lang.Load(Site().moduleFolder, m_language)) {
        if (m_language == 0)
            Message("\xBE\xAF\xB8\xE6", "\xBC\xD3\xD4\xD8\xD3\xEF\xD1\xD4\xBF\xE2\xCA\xA7\xB0\xDC!");
        else
            Message("Warning", "Load language library failed!");
    }
    // The test of m_playArea makes a second call harmless: one panel per control.
    if (HWND parent = static_cast<HWND>(Site().parentWindow); parent && !m_playArea) {
        auto panel = std::make_unique<CDlgPlaybackPanel>(*this);
        if (panel->Open(parent)) {
            std::lock_guard lk(m_vmLock);
            m_vm->SetPlayWindow(panel->screen.m_hWnd);
            m_playArea = std::move(panel);
        } else if (panel->m_hWnd) {
            // Open can fail after the panel's own window was made, when the play window inside it
            // was not; that window must go before its object does.
            panel->DestroyWindow();
        }
    }
}

// Carries out one button's command. The flags change only after m_vm has accepted the command, so
// after a refusal they still describe the stream as it is.
void CReplayoCtrl::PanelButton(int id) {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    switch (id) {
    case 215:
        // The first button has four meanings, tested in this order: start when nothing plays,
        // leave single frames, resume from pause, and otherwise pause.
        if (!m_playing) {
            if (!m_searchDone)
                return;
            if (!StartPlay())
                Message(m_lang.Text(1), m_lang.Text(32));
            // Sent after a failed start too, with m_playing telling the page whether something
            // plays.
            Fire(kIsPlaybacking, {Variant::Bool(m_playing)});
        } else if (m_singleFrame) {
            if (!m_vm->PlayBackControl(7, 0))
                return Message(m_lang.Text(1), m_lang.Text(34));
            m_singleFrame = false;
            // Level 5 is the middle of the range 1 to 9 and the level StartPlay begins with.
            m_speed = 5;
            Fire(kPlayBackSpeed, {Variant::Int(m_speed)});
        } else if (m_paused) {
            if (!m_vm->PlayBackControl(4, 0))
                return Message(m_lang.Text(1), m_lang.Text(34));
            m_paused = false;
        } else if (m_vm->PlayBackControl(3, 0)) {
            m_paused = true;
        } else {
            Message(m_lang.Text(1), m_lang.Text(33));
        }
        return;
    case 216:
        // StopPlay refuses when a clip cannot be closed; m_playing is then still true, and the
        // event says so.
        if (!StopPlay())
            Message(m_lang.Text(1), m_lang.Text(35));
        Fire(kIsPlaybacking, {Variant::Bool(m_playing)});
        return;
    case 217:
    case 218:
        if (!m_playing || !m_vm->PlayBackControl(id == 217 ? 6 : 5, 0))
            return;
        // The level stays within 1 and 9: slower takes 5 to 4 and leaves 1 at 1, faster takes 5 to
        // 6 and leaves 9 at 9.
        m_speed = id == 217 ? (m_speed > 1 ? m_speed - 1 : 1) : (m_speed < 9 ? m_speed + 1 : 9);
        Fire(kPlayBackSpeed, {Variant::Int(m_speed)});
        return;
    case 219:
        if (!m_playing || !m_vm->PlayBackControl(8, 0))
            return;
        m_singleFrame = true;
        // Level 0 tells the page that single frames are shown; the first button brings it back to
        // 5.
        m_speed = 0;
        Fire(kPlayBackSpeed, {Variant::Int(m_speed)});
        return;
    case 220:
        if (!m_playing)
            return;
        // Checked before the capture, so that a full drive gets its own message rather than the
        // general failure.
        if (!HasFreeSpace(m_picturePath))
            return Message(m_lang.Text(1), m_lang.Text(20));
        if (!m_vm->CapturePicture(m_picturePath, true))
            return Message(m_lang.Text(1), m_lang.Text(21));
        SavedTo(m_picturePath);
        return;
    case 221: {
        if (m_saving) {
            // On failure m_saving stays set, so the button still means stop and can be pressed
            // again.
            if (!StopSaving())
                Message(m_lang.Text(1), m_lang.Text(36));
            return;
        }
        if (!m_playing || m_paused || m_singleFrame)
            return;
        // Without a host function to ask for a name the path stays empty, which counts like a
        // cancelled choice.
        const std::string path = Site().askFileName ? Site().askFileName("Savefile.mp4") : std::string();
        if (path.empty())
            return;
        // A path of exactly 100 bytes still passes. Later parts get longer names than the one
        // checked here, by six characters for "_part2".
        if (path.size() > 100)
            return Message(m_lang.Text(1), m_lang.Text(157));
        if (!PathAllowed(path))
            return Message(m_lang.Text(1), m_lang.Text(36));
        if (!HasFreeSpace(path))
            return Message(m_lang.Text(1), m_lang.Text(20));
        // The chosen path is kept apart from the file being written, because ClipTick builds each
        // part's name from it; from the current file the third part would end in "_part2_part3".
        m_clipBase = path;
        m_clipPart = 1;
        if (!StartSaving(path))
            Message(m_lang.Text(1), m_lang.Text(36));
        return;
    }
    case 222:
        if (!m_playing)
            return;
        if (m_sound) {
            if (!m_vm->PlayBackControl(10, 0))
                return Message(m_lang.Text(1), m_lang.Text(23));
            m_sound = false;
        } else {
            if (!m_vm->PlayBackControl(9, 0))
                return Message(m_lang.Text(1), m_lang.Text(22));
            m_sound = true;
            // Switching sound on puts the volume at the top of its range; an earlier choice is not
            // restored.
            m_volume = 65535;
        }
        return;
    case 223:
        if (m_playArea && m_playing && m_sound)
            m_playArea->OpenVolume();
        return;
    default:
        return;
    }
}

// Changes the clip's fields only when writing has begun. m_clipFile is the file whose size and
// drive ClipTick watches; the part number is left to the caller.
bool CReplayoCtrl::StartSaving(const std::string& path) {
    if (!m_vm->SaveFile(path))
        return false;
    m_clipFile = path;
    m_saving = true;
    return true;
}

// Leaves everything as it was when the file cannot be closed, which lets StopPlay refuse to drop
// the stream under a clip.
bool CReplayoCtrl::StopSaving() {
    if (!m_vm->StopSaveFile())
        return false;
    m_saving = false;
    m_clipPart = 1;
    return true;
}

void CReplayoCtrl::ClipTick() {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    if (!m_saving)
        return;
    if (!HasFreeSpace(m_clipFile)) {
        // With too little space saving ends whatever this call returns, and the user is told.
        m_vm->StopSaveFile();
        m_saving = false;
        m_clipPart = 1;
        Message(m_lang.Text(1), m_lang.Text(20));
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The size comes in two 32-bit halves, and the high one must be widened before the shift: high
    // 1 and low 0 make 4294967296. A file that cannot be queried counts as 0 and so is not split
    // at this tick.
    const std::int64_t size = GetFileAttributesEx(m_clipFile.c_str(), GetFileExInfoStandard, &data)
                                  ? (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                                  : 0;
    if (size < m_sizeLimit)
        return;
    // The file is full: the clip goes on in its next part; a part that cannot start ends saving.
    m_vm->StopSaveFile();
    m_saving = false;
    // The first file has the plain name and counts as part 1, so "clip.mp4" is followed by
    // "clip_part2.mp4" and then "clip_part3.mp4".
    const std::string next = PartFileName(m_clipBase, ++m_clipPart);
    if (!StartSaving(next))
        m_clipPart = 1;
}

void CReplayoCtrl::SetVolume(int volume) {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    // Values outside the range are moved to its ends: -5 becomes 0 and 70000 becomes 65535.
    m_volume = std::clamp(volume, 0, 65535);
    m_vm->PlayBackControl(11, m_volume);
}

// Only the panel is sized here; the WM_SIZE this causes makes it lay out its children.
void CReplayoCtrl::Resize(int width, int height) {
    if (m_playArea)
        m_playArea->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

void* CReplayoCtrl::HandCursor() {
    // Loaded once, at the first call. If loading fails, the null is kept and the panel leaves the
    // cursor to the default handling.
    static const HCURSOR hand = ::LoadCursor(CDlgPlaybackPanel::Module(), MAKEINTRESOURCE(236));
    return hand;
}

void* CReplayoCtrl::PlayWindow() const {
    return m_playArea ? m_playArea->screen.m_hWnd : nullptr;
}

void* CReplayoCtrl::VolumeWindow() const {
    return m_playArea && m_playArea->volume.IsOpen() ? m_playArea->volume.m_hWnd : nullptr;
}

// The worker takes m_vmLock for each query, so joining a search that still runs while holding that
// lock would deadlock. Callers join before locking, or only after m_workerRunning has turned
// false.
void CReplayoCtrl::JoinWorker() {
    if (m_worker.joinable())
        m_worker.join();
}

void CReplayoCtrl::Destroy() {
    // Must come before the lock, which a search still running needs to finish.
    JoinWorker();
    std::lock_guard lk(m_vmLock);
    if (m_session.LoggedIn()) {
        if (m_talk && m_vm->StopTalk())
            m_talk = false;
        StopPlay();
        // Streams already detached still end on the ender's thread; they have to be done before
        // the session is cleaned up and logged out.
        m_ender.Wait();
        m_vm->Cleanup();
        m_vm->Logout();
        m_session.Clear();
    }
    if (m_playArea) {
        // The Vidmesh lets go of the play window before it is destroyed, so that it does not go on
        // drawing into a dead handle.
        m_vm->SetPlayWindow(nullptr);
        if (m_playArea->m_hWnd)
            m_playArea->DestroyWindow();
        m_playArea.reset();
    }
}

void CReplayoCtrl::Pump() {
    // Reading and clearing in one step loses no search that finishes in between. Several finished
    // since the last call give one event.
    if (m_searchPosted.exchange(false))
        Fire(kSearchFileInfo);
}

Variant CReplayoCtrl::Get(int dispid) {
    // The table has just two properties, so any id other than kUrl is the language.
    return dispid == kUrl ? Variant::Text(m_url) : Variant::Int(m_language);
}

void CReplayoCtrl::Put(int dispid, const Variant& value) {
    if (dispid == kUrl)
        m_url = value.s;
    else
        m_language = value.i;
}

bool CReplayoCtrl::Logout() {
    // With no session there is nothing to end, and that counts as success.
    if (!m_session.LoggedIn())
        return true;
    if (m_talk && m_vm->StopTalk())
        m_talk = false;
    StopPlay();
    m_ender.Wait(); // the session's streams end before it does
    return m_session.Logout(*m_vm);
}

// One query per record type, merged. Runs on the host's thread or the worker's, each with its own
// document; the Vidmesh is taken for each query.
std::string CReplayoCtrl::Search(const Query& q, int& total, bool& anyAnswer) {
    std::vector<std::string> results;
    // Record types 1 to 7 are asked for, and type 8 as well when flagA is set.
    const int last = q.flagA ? 8 : 7;
    for (int type = 1; type <= last; ++type) {
        // The lock is released after each query, so when the worker searches, page calls and
        // buttons get their turn between queries.
        std::lock_guard lk(m_vmLock);
        results.push_back(m_vm->FindRecordFiles(q.channel, type, q.start, q.end, q.flagA, q.byCard, q.card));
    }
    // Tells "nothing found" from "no answer": seven "null" texts merge to an empty text but set
    // this flag, seven empty ones do not.
    anyAnswer = false;
    for (const std::string& r : results)
        anyAnswer = anyAnswer || !r.empty();
    return MergeSearchResults(results, total);
}

// Searches on the caller's thread and returns the files at once. The page's channel number is
// translated to the device's, and that channel becomes the one StartPlay plays.
std::string CReplayoCtrl::SearchRecordFile(int host, const Query& query) {
    Query q = query;
    q.channel = m_session.DeviceChannel(host);
    if (q.channel < 0) {
        // GetError reports this code, because the device was never asked and the client has no
        // error of its own for it.
        m_callError = m_session.LoggedIn() ? kChannelError : kNotLoggedInError;
        return {};
    }
    m_playChannel = q.channel;
    // A search by card needs a card number; without one the results of the last search are left in
    // place.
    if (q.byCard && q.card.empty())
        return {};
    m_searchResult.clear();
    int total = 0;
    bool anyAnswer = false;
    m_total = 0;
    std::string merged = Search(q, total, anyAnswer);
    m_total = total;
    if (!merged.empty()) {
        m_searchDone = true;
        return merged;
    }
    // The page would show no files without a reason: the account may not play recordings back.
    if (m_vm->GetLastError() == kNoRightError)
        Message(m_lang.Text(1), m_lang.Text(190));
    // The page gets "null" when the device answered without files, and an empty text when no query
    // was answered.
    return anyAnswer ? "null" : "";
}

// Starts the search on a thread and returns whether one is under way, not whether it finds
// anything. The page learns of files by the event Pump sends, then fetches them with
// GetSearchFileInfo.
bool CReplayoCtrl::SearchFile(int host, const Query& query) {
    Query q = query;
    q.channel = m_session.DeviceChannel(host);
    if (q.channel < 0)
        return false;
    m_playChannel = q.channel;
    if (q.byCard && q.card.empty())
        return false;
    m_query = q;
    m_searchResult.clear();
    // One worker at a time: a search still running goes on with its own copy of the query.
    if (m_workerRunning.load())
        return true;
    // A finished thread is still joinable, and assigning a new one over it would terminate the
    // program. The wait is short, since clearing m_workerRunning is the worker's last step.
    JoinWorker();
    m_workerRunning = true;
    try {
        // The query is captured by value because the local one is gone once this method returns;
        // `this` stays valid because Destroy joins the worker.
        m_worker = std::thread([this, q] {
            int total = 0;
            bool anyAnswer = false;
            std::string merged = Search(q, total, anyAnswer);
            {
                std::lock_guard lk(m_vmLock);
                m_total = total;
                if (!merged.empty()) {
                    m_searchResult = merged;
                    m_searchDone = true;
                    // Events are not fired from this thread; the flag leaves that to Pump. A
                    // search without files posts nothing.
                    m_searchPosted = true;
                }
            }
            // Cleared only after the lock above is released, so that SearchFile, which holds the
            // lock, can join this thread without a deadlock.
            m_workerRunning = false;
        });
    } catch (const std::system_error&) {
        m_workerRunning = false;
        return false;
    }
    return true;
}

// Plays the chosen span, replacing a stream that already plays. A span without recordings leaves
// the old stream untouched and returns false.
bool CReplayoCtrl::StartPlay() {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    // A time with nothing to play is refused before the playing stream is given up: it plays on.
    if (m_playing && !m_vm->FindsPlayBack(m_playChannel, m_playStart, m_playEnd)) {
        m_startChosen = false; // the play time shown follows the playing stream again
        return false;
    }
    StopPlay();
    m_startChosen = false;
    if (!m_vm->PlayBackByTime(m_playChannel, m_playStart, m_playEnd))
        return false;
    m_playing = true;
    // A new stream starts silent; PlayBackStart switches the sound on again when it was on before.
    m_sound = false;
    m_speed = 5;
    Fire(kPlayBackSpeed, {Variant::Int(m_speed)});
    // A start can come from the page as well as from a button, so the panel is refreshed here. It
    // is null without a host window.
    if (m_playArea)
        m_playArea->Update();
    return true;
}

// Returns true when nothing plays any more, also when nothing did before; false means a clip could
// not be closed and play goes on.
bool CReplayoCtrl::StopPlay() {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    if (!m_playing)
        return true;
    m_vm->PlayBackControl(20, 0);
    // A clip being written ends first; when it cannot, playing goes on.
    if (m_saving && !StopSaving()) {
        Message(m_lang.Text(2), m_lang.Text(36));
        return false;
    }
    // The stream ends on the ender's thread: neither the page nor the next play waits for it.
    m_ender.End(m_vm->DetachPlayBack());
    m_playing = m_sound = m_paused = m_singleFrame = false;
    // Level -1 tells the page that nothing plays.
    m_speed = -1;
    Fire(kPlayBackSpeed, {Variant::Int(m_speed)});
    if (m_playArea)
        m_playArea->Update();
    return true;
}

// Sends the play time with four midnights around it: for 13:20 on 10 May these are 9, 12, 10 and
// 11 May, in that order. A time that cannot be read sends nothing.
void CReplayoCtrl::FireCurrentPlayTime(const std::string& t) {
    const std::int64_t now = TimeTextToTime(t);
    if (now < 0)
        return;
    auto day = [](std::int64_t x) { return FormatLocalTime(x, "%Y-%m-%d 00:00:00"); };
    Fire(kCurrentPlayTime,
         {Variant::Text(t), Variant::Text(day(now - 86400)), Variant::Text(day(now + 172800)),
          Variant::Text(day(now)), Variant::Text(day(now + 86400))});
}

void CReplayoCtrl::PlayTimerTick() {
    std::lock_guard lk(m_vmLock); // the search worker shares the Vidmesh and the results
    if (!m_playing)
        return;
    std::string t = m_vm->GetPlayTime();
    // Until the stream can tell its time, the chosen start is shown instead.
    if (t.empty())
        t = m_playStart;
    if (!m_startChosen)
        m_playStart = t;
    const int p = m_vm->GetPlayPos();
    FireCurrentPlayTime(t);
    // A position of 100 or more ends the play: exactly 100 with texts 2 and 38, more than that
    // with texts 1 and 37. Stopping comes first, so a further tick would find m_playing false and
    // do nothing.
    if (p >= 100) {
        StopPlay();
        Fire(kIsPlaybacking, {Variant::Bool(m_playing)});
        Message(m_lang.Text(p > 100 ? 1 : 2), m_lang.Text(p > 100 ? 37 : 38));
    }
}

// Downloads into m_downloadPath in one of two ways; `b` is used only when v23 is set.
bool CReplayoCtrl::Download(const std::string& a, const std::string& b, bool v23) {
    if (!m_session.LoggedIn())
        return false;
    if (!HasFreeSpace(m_downloadPath)) {
        Message(m_lang.Text(1), m_lang.Text(20));
        return false;
    }
    if (!v23) {
        if (!m_vm->DownloadByFile(a, m_downloadPath))
            return false;
        SavedTo(m_downloadPath);
        return true;
    }
    if (m_vm->DownloadByFileV23(a, b, m_downloadPath)) {
        SavedTo(m_downloadPath);
        return true;
    }
    // Shows a message only when the client has no error code; otherwise the page can ask for the
    // code through GetError.
    if (m_vm->GetLastError() == 0)
        Message(m_lang.Text(1), m_lang.Text(158));
    return false;
}

// Reads the three folders and the size type in the order of the rows. The first failed read ends
// it with false, and rows already read keep their new values.
bool CReplayoCtrl::GetRegeditInfo() {
    struct Row {
        const char* key;
        const char* value;
        const char* fallback;
        std::string* path;
    } rows[] = {
        {"Software\\RegPlaybackFilePath", "SavePlaybackFilePath", "C:\\OCXPlaybackFiles", &m_playbackPath},
        {"Software\\RegPlaybackPicPath", "SavePlaybackPicPath", "C:\\OCXPlaybackPicFiles", &m_picturePath},
        {"Software\\RegDownloadFilePath", "SaveDownloadPath", "C:\\OCXDownloadFiles", &m_downloadPath},
        {"Software\\RegSaveSizeType", "SaveSizeType", "1", nullptr},
    };
    for (const Row& r : rows) {
        std::string v;
        if (!m_settings.Read(r.key, r.value, r.fallback, v))
            return false;
        if (r.path) {
            *r.path = v;
            // The folder is created along with the setting, so that it is there when something is
            // saved.
            CreateFolderTree(v);
        } else {
            const int type = ToInt(v);
            // Each step doubles the limit: type 0 gives 134217728 bytes, 1 gives 268435456, which
            // is also the starting value, and 2 gives 536870912. Other numbers leave the limit as
            // it is.
            if (type >= 0 && type <= 2)
                m_sizeLimit = std::int64_t(0x8000000) << type;
        }
    }
    return true;
}

// Carries out one page call under m_vmLock, with its arguments read by position as the table lists
// them.
Variant CReplayoCtrl::Call(int dispid, const std::vector<Variant>& a) {
    // Joined before the lock is taken, because the worker needs that lock for its remaining
    // queries.
    if (dispid == kLogout)
        JoinWorker(); // a search still running ends before the session does
    std::lock_guard lk(m_vmLock);
    auto text = [&](std::size_t i) { return a[i].s; };
    auto num = [&](std::size_t i) { return a[i].i; };
    const bool in = m_session.LoggedIn();
    // A new call forgets the last refusal; GetError is exempt, or it would erase the code it is
    // asked for.
    if (dispid != kGetError)
        m_callError = -1;
    // Shared by the three searches, whose arguments have the same order. The channel stays -1
    // here, since each search translates argument 0 itself.
    auto query = [&] {
        Query q;
        q.start = text(1);
        q.end = text(2);
        q.flagA = num(3) != 0;
        q.byCard = num(4) != 0;
        q.card = text(5);
        return q;
    };
    switch (dispid) {
    case kLogin: {
        const int id = m_session.Login(*m_vm, m_doc, text(0), num(1), text(2), text(3));
        return Variant::Int(id);
    }
    case kLogout:
        return Variant::Bool(Logout());
    case kGetServerInfo:
        return Variant::Text(in ? m_vm->GetDeviceInfo() : "");
    case kGetServerName:
        return Variant::Text(in ? m_vm->GetServerName() : "");
    case kGetChannelName:
        return Variant::Text(m_session.ChannelName(num(0)));
    case kGetRecordFileAmount:
        return Variant::Int(m_total);
    case kSearchRecordFile:
        return Variant::Text(SearchRecordFile(num(0), query()));
    case kSetPlayBackTime:
        // Only stores the span: a stream already playing goes on until PlayBackStart.
        m_playStart = text(0);
        m_playEnd = text(1);
        m_startChosen = true;
        return Variant::Bool(true);
    case kPlayBackStart: {
        if (!m_searchDone) // nothing found to play
            return Variant::Bool(false);
        // Remembered beforehand, since StartPlay clears m_sound.
        const bool sound = m_sound;
        if (!StartPlay()) {
            Fire(kIsPlaybacking, {Variant::Bool(m_playing)}); // a refused time leaves the play going
            return Variant::Bool(false);
        }
        if (sound) {
            if (!m_vm->PlayBackControl(9, 0)) {
                Message(m_lang.Text(1), m_lang.Text(22));
                return Variant::Bool(false);
            }
            m_sound = true;
        }
        Fire(kIsPlaybacking, {Variant::Bool(true)});
        return Variant::Bool(true);
    }
    case kGetRegeditInfo:
        return Variant::Bool(GetRegeditInfo());
    case kGetPlayBackStatic:
        return Variant::Bool(m_playing);
    case kGetDownloadPos:
        return Variant::Int(m_vm->GetDownloadPos());
    case kDownloadByFile:
        return Variant::Bool(Download(text(0), "", false));
    case kDownloadByFileV23:
        return Variant::Bool(Download(text(0), text(1), true));
    case kStopDownloadFile:
        return Variant::Bool(m_vm->StopDownload());
    case kStopTalk:
        if (!in)
            return Variant::Bool(false);
        // Nothing to stop counts as success, as long as there is a session.
        if (!m_talk)
            return Variant::Bool(true);
        if (m_vm->StopTalk())
            m_talk = false;
        return Variant::Bool(!m_talk);
    case kStartTalk:
        if (!in)
            return Variant::Bool(false);
        // A talk already under way is kept and reported as true, whichever channel is asked for.
        if (!m_talk)
            m_talk = m_vm->StartTalk(num(0));
        return Variant::Bool(m_talk);
    case kGetError:
        // A refusal by the control itself comes first; -1 means there was none.
        return Variant::Int(m_callError >= 0 ? m_callError : m_vm->GetLastError());
    case kSearchFile:
        return Variant::Bool(SearchFile(num(0), query()));
    case kGetIPParaCfg:
        return Variant::Bool(in && m_vm->FetchIPParaConfig());
    case kGetIPCConfig:
        return Variant::Text(m_vm->GetIPParaConfig());
    case kSetServerIP:
        return Variant::Text(m_vm->SetServerIP(text(0)));
    case kGetAllDownloadFile: {
        const Query q = query();
        const int channel = m_session.DeviceChannel(num(0));
        if (channel < 0)
            return Variant::Text("");
        m_playChannel = channel;
        if (q.byCard && q.card.empty())
            return Variant::Text("");
        // One query with type 0 instead of one for each type, so nothing is merged: the answer
        // goes back as it came, and the amount for GetRecordFileAmount is not touched.
        std::string r = m_vm->FindRecordFiles(channel, 0, q.start, q.end, q.flagA, q.byCard, q.card);
        m_searchDone = true;
        return Variant::Text(r);
    }
    case kGetSearchFileInfo:
        return Variant::Text(m_searchResult);
    case kGetDownloadFilePath:
        return Variant::Text(m_downloadPath);
    default:
        return {};
    }
}

void CReplayoCtrl::AboutBox() {
    RunAboutBox(Table(), Site().parentWindow, m_language == 0);
}

// The control's property page: the empty page every control carries.
class CReplayoPropPage : public CControlPropPage {
    DECLARE_DYNAMIC(CReplayoPropPage)
public:
    using CControlPropPage::CControlPropPage;
};
// Completes DECLARE_DYNAMIC with the class's MFC run-time information and must appear once in a
// source file.
IMPLEMENT_DYNAMIC(CReplayoPropPage, CControlPropPage)

void CReplayoCtrl::ShowPropertyPages() {
    RunPropertyPages<CReplayoPropPage>(Table(), Site().parentWindow, m_language == 0);
}

} // namespace ctl

// The table is static, so the caller must not free it.
TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    return &ctl::ReplayoTable();
}

// The caller owns the new control. A null site is replaced by a default HostSite.
TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    return new ctl::CReplayoCtrl(site ? *site : ctl::HostSite{});
}
