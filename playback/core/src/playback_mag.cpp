/*
 * Plays a set of windows against one common time. The shared state is a map from window number to
 * its CPlaybackWndOper, guarded by m_mapLock; the calls look a window up or loop over the map and
 * pass the work down. Play starts the windows, holding stream windows paused at the start gate,
 * and the thread created by Start then runs SyncTick, which makes the earliest window time the
 * common time and pauses windows that are ahead of it. Start must come before Open and Play, which
 * refuse otherwise. Code that holds both locks takes m_mapLock before m_timeLock.
 */
#include "playback/core/playback_mag.h"

#include "ui/critseclock.h"

#include <algorithm>
#include <vector>

using namespace playback;

// Tells whether a window's time still counts towards the common time. A tick with an unchanged
// time raises the count and a new time resets it to 0; with a limit of 5, the fifth unchanged tick
// returns false, so a stalled window stops holding back the others. A paused window is expected to
// stand still, so its count does not grow.
bool CPlaybackSync::Observe(int window, time_t t, bool paused, int speedLevel) {
    Seen& s = m_windows[window];
    if (t != s.last) {
        s.last = t;
        s.still = 0;
    } else if (!paused && s.still < (1 << 30)) {
        ++s.still;
    }
    return s.still < StallTicks(speedLevel);
}

CPlaybackMag& PlaybackMag() {
    static CPlaybackMag mag(16);
    return mag;
}

CPlaybackMag::CPlaybackMag(int maxOperations) : m_maxOperations(maxOperations) {
    m_shared.playTime = win32::CurrentTime();
}

CPlaybackMag::~CPlaybackMag() {
    if (m_started)
        Stop();
}

bool CPlaybackMag::Start(bool syncThread) {
    if (m_started)
        Stop();
    if (syncThread) {
        // The event is manual-reset and starts unsignalled: once Stop sets it, it stays set until
        // the thread's next wait sees it, even if a tick is running at that moment.
        m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_thread =
            m_stopEvent ? CreateThread(nullptr, 0, &CPlaybackMag::SyncThread, this, 0, nullptr) : nullptr;
        if (!m_thread)
            return false;
    }
    m_started = true;
    return true;
}

// The thread is joined before its event is closed, because its loop waits on that event. Do not
// call this while holding m_mapLock: SyncTick needs that lock to finish, and the wait for the
// thread has no time limit.
void CPlaybackMag::Stop() {
    if (m_thread) {
        SetEvent(m_stopEvent);
        // The tick never waits on the page: the thread ends within one tick.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    StopPlay();
    StopAll();
    m_started = false;
}

DWORD WINAPI CPlaybackMag::SyncThread(LPVOID parameter) {
    auto* self = static_cast<CPlaybackMag*>(parameter);
    // The wait on the stop event doubles as the pause between ticks: a timeout means the next tick
    // is due, and any other result ends the thread.
    do {
        if (self->m_playing)
            self->SyncTick();
    } while (WaitForSingleObject(self->m_stopEvent, TickMs) == WAIT_TIMEOUT);
    return 0;
}

CPlaybackWndOper* CPlaybackMag::Open(int window, int cameraId, IPlaySurface* playWnd, PlaybackNotifyFn notify,
                                     LONG user) {
    if (!m_started)
        return nullptr;
    // The window's earlier operation goes first, so replacing a window at the limit still
    // succeeds. If the new Open then fails, the window is left with no operation.
    Close(window);
    CCritSecLock lock(m_mapLock.get());
    if (int(m_map.size()) >= m_maxOperations)
        return nullptr;
    auto op = std::make_unique<CPlaybackWndOper>();
    if (!op->Open(playWnd, cameraId, notify, user, &m_shared, m_sources))
        return nullptr;
    CPlaybackWndOper* raw = op.get();
    // The map owns the operation; the returned pointer is valid until the window is closed or
    // opened again. Keys are cut to 16 bits, so window 65537 would share the entry of window 1.
    m_map[WORD(window)] = std::move(op);
    m_sync.Forget(window);
    return raw;
}

bool CPlaybackMag::Close(int window) {
    CCritSecLock lock(m_mapLock.get());
    auto it = m_map.find(WORD(window));
    if (it == m_map.end())
        return false;
    // The gate keeps plain pointers to modes, so this one must leave it before Close destroys the
    // mode. If it was the last one without data, the other held windows are released here.
    m_shared.gate.Remove(it->second->Mode());
    it->second->Close();
    m_map.erase(it);
    m_sync.Forget(window);
    return true;
}

bool CPlaybackMag::StopAll() {
    CCritSecLock lock(m_mapLock.get());
    m_shared.gate.Disarm();
    for (auto& [window, op] : m_map)
        op->Close();
    m_map.clear();
    m_sync.Reset();
    return true;
}

bool CPlaybackMag::HasWindow(int window) {
    CCritSecLock lock(m_mapLock.get());
    return m_map.count(WORD(window)) != 0;
}

CPlaybackWndOper* CPlaybackMag::Operation(int window) {
    CCritSecLock lock(m_mapLock.get());
    auto it = m_map.find(WORD(window));
    return it == m_map.end() ? nullptr : it->second.get();
}

bool CPlaybackMag::GetCameraInfo(int window, PbCameraInfo** info) {
    CPlaybackWndOper* op = Operation(window);
    return op && op->GetCameraInfo(info);
}

bool CPlaybackMag::GetFileList(int window, NVRRecordFile** list) {
    *list = nullptr;
    CPlaybackWndOper* op = Operation(window);
    return op && op->GetFileList(list);
}

// Sets bit n for each open window that plays from device n: devices 0 and 3 give 9. Numbers
// outside 0 to 63 have no bit and are skipped, and each camera record is a copy that has to be
// deleted here.
void CPlaybackMag::GetDeviceMask(ULONGLONG* mask) {
    CCritSecLock lock(m_mapLock.get());
    *mask = 0;
    for (auto& [window, op] : m_map) {
        PbCameraInfo* info = nullptr;
        if (op->GetCameraInfo(&info) && info->device >= 0 && info->device < 64)
            *mask |= 1ULL << info->device;
        delete info;
    }
}

ULONGLONG CPlaybackMag::UnreadableWindows() {
    CCritSecLock lock(m_mapLock.get());
    ULONGLONG mask = 0;
    for (auto& [window, op] : m_map)
        if (CPlaybackOper* mode = op->Mode(); mode && mode->ReadFailed() && window < 64)
            mask |= 1ULL << window;
    return mask;
}

void CPlaybackMag::SearchFiles(int window, time_t start, time_t end, int typeMask) {
    if (CPlaybackWndOper* op = Operation(window))
        op->SearchFiles(start, end, typeMask);
}

void CPlaybackMag::SetEndTime(int window, time_t t) {
    if (CPlaybackWndOper* op = Operation(window))
        op->SetEndTime(t);
}

// The caller holds m_mapLock. The gate is armed only after the loop, with the complete list, so an
// early window cannot release it before the later ones have started.
bool CPlaybackMag::PlayAll() {
    const bool sound = m_shared.page && m_shared.page->SoundSwitch();
    std::vector<CPlaybackOper*> started;
    for (auto& [window, op] : m_map) {
        if (op->PlayData())
            HoldForStart(*op, &started);
        if (sound && window == m_soundWindow)
            op->SetSound(true);
    }
    m_shared.gate.Arm(started);
    return true;
}

// A window that started reading waits, paused, for the others to have data (stream mode only: a
// clip file plays on its own).
void CPlaybackMag::HoldForStart(CPlaybackWndOper& op, std::vector<CPlaybackOper*>* started) {
    CPlaybackOper* mode = op.Mode();
    // A window that is already paused stays out of the list, so releasing the gate does not undo
    // that pause.
    if (mode && dynamic_cast<CPlaybackOper_Sub*>(mode) && !mode->Paused() && mode->Pause(true))
        started->push_back(mode);
}

void CPlaybackMag::PauseAll(bool on) {
    CCritSecLock lock(m_mapLock.get());
    if (!m_playing)
        return;
    // Set before the loop, so that a gate released from now on shows a still picture instead of
    // starting its windows.
    m_shared.gate.userPaused = on;
    for (auto& [window, op] : m_map)
        if (!m_shared.gate.Holds(op->Mode())) // the gate releases its windows itself
            op->Pause(on);
    m_paused = on;
}

// Returns true only when playback starts from the stopped state; resuming from a pause returns
// false. The calls made from here lock m_mapLock again, so that lock has to be re-entrant.
bool CPlaybackMag::Play() {
    if (!m_started)
        return false;
    CCritSecLock lock(m_mapLock.get());
    if (!m_playing) {
        if (!PlayAll())
            return false;
        // SetSpeedAll passes the level on only while m_playing is set, so the flag comes before
        // it.
        m_playing = true;
        m_sync.Reset();
        if (m_speed >= -3 && m_speed <= 3)
            SetSpeedAll(m_speed);
        return true;
    }
    if (m_paused)
        PauseAll(false);
    return false;
}

bool CPlaybackMag::PlayWindow(int window) {
    if (!m_started || (m_bNormalPlayback && !m_playing))
        return false;
    CCritSecLock lock(m_mapLock.get());
    auto it = m_map.find(WORD(window));
    if (it == m_map.end() || !it->second->PlayData())
        return false;
    if (m_speed != 0)
        it->second->SetSpeed(m_speed);
    return true;
}

bool CPlaybackMag::StopPlay() {
    CCritSecLock lock(m_mapLock.get());
    // Disarming first makes PauseAll reach the windows the gate held. PauseAll in turn does
    // nothing once m_playing is false, so the flags are cleared last.
    m_shared.gate.Disarm();
    if (m_paused)
        PauseAll(false);
    auto sound = m_map.find(WORD(m_soundWindow.load()));
    if (sound != m_map.end())
        sound->second->SetSound(false);
    for (auto& [window, op] : m_map)
        op->StopData();
    m_playing = false;
    m_paused = false;
    return true;
}

bool CPlaybackMag::TogglePause() {
    if (!m_started || !m_playing)
        return false;
    CCritSecLock lock(m_mapLock.get());
    PauseAll(!m_paused);
    return true;
}

bool CPlaybackMag::SetSpeedAll(int level) {
    // The level is stored even when nothing plays; the next Play applies it.
    m_speed = level;
    CCritSecLock lock(m_mapLock.get());
    if (m_playing)
        for (auto& [window, op] : m_map)
            op->SetSpeed(level);
    return true;
}

void CPlaybackMag::ResumeNormalAll() {
    CCritSecLock lock(m_mapLock.get());
    for (auto& [window, op] : m_map)
        op->ResumeNormal();
    if (m_speed >= -3 && m_speed <= 3)
        SetSpeedAll(m_speed);
}

void CPlaybackMag::StepAll() {
    CCritSecLock lock(m_mapLock.get());
    for (auto& [window, op] : m_map)
        op->StepForward();
}

// Outside common playback only the current window moves and the common time stays as it is. In
// common playback all windows stop, the common time changes and, depending on the page's state,
// they start again, start paused or stay stopped. Without a page the state counts as 1, playing.
bool CPlaybackMag::Seek(time_t t) {
    const int state = m_shared.page ? m_shared.page->PlayState() : 1;
    if (!m_bNormalPlayback) {
        CCritSecLock lock(m_mapLock.get());
        auto it = m_map.find(WORD(m_currentWindow.load()));
        if (it != m_map.end()) {
            const bool sound = m_shared.page && m_shared.page->SoundSwitch();
            it->second->StopData();
            it->second->SetStartTime(t);
            if (state == 1) {
                it->second->SeekRestart();
                if (sound && m_soundWindow == m_currentWindow)
                    it->second->SetSound(true);
            }
        }
        if (m_shared.page)
            m_shared.page->ShowTime(t);
        return true;
    }
    if (!InPlayRange(t))
        return false;
    // Read before StopPlay, which clears both flags.
    const bool paused = m_playing && m_paused;
    StopPlay();
    {
        // This lock ends before m_mapLock is taken below. SyncTick takes the time lock inside the
        // map lock, so nesting them the other way round could deadlock.
        CCritSecLock timeLock(m_timeLock.get());
        m_shared.playTime = t;
    }
    CCritSecLock lock(m_mapLock.get());
    if (state == 1) {
        Play();
        if (m_shared.page && m_shared.page->ControlPanelShown())
            m_shared.page->ShowPauseFace();
    } else if (paused) {
        // Paused: the windows show their pictures at the new time and stay paused until Play.
        m_shared.gate.userPaused = true;
        Play();
        PauseAll(true);
    }
    return true;
}

// Finds the earliest moment from t onwards that some window has recorded. With files 100 to 200
// and 300 to 400, t = 150 gives 150 and t = 200 gives 300, since an end time is exclusive; t = 400
// returns false and leaves the output alone.
bool CPlaybackMag::NextRecordedTime(time_t t, time_t* out) {
    CCritSecLock lock(m_mapLock.get());
    time_t best = 0;
    for (auto& [window, op] : m_map) {
        NVRRecordFile* files = nullptr;
        if (!op->GetFileList(&files))
            continue;
        for (const NVRRecordFile* f = files; f; f = f->next) {
            if (f->end <= t)
                continue;
            const time_t candidate = std::max(f->start, t);
            if (best == 0 || candidate < best)
                best = candidate;
        }
        FreeRecordFiles(files);
    }
    if (best == 0)
        return false;
    *out = best;
    return true;
}

void CPlaybackMag::JumpAll(int seconds) {
    const bool playing = (m_shared.page ? m_shared.page->PlayState() : 1) == 1;
    CCritSecLock lock(m_mapLock.get());
    m_shared.gate.Disarm();
    std::vector<CPlaybackOper*> started;
    for (auto& [window, op] : m_map) {
        // A window that reports no time jumps from the common time.
        time_t t = m_shared.playTime;
        // The result is ignored on purpose, since a clip file fills in its time yet returns false.
        // The time must be read before StopData, after which the window reports none.
        op->GetCurTime(&t);
        op->StopData();
        op->SetStartTime(t + seconds);
        if (playing && op->SeekRestart())
            HoldForStart(*op, &started);
    }
    m_shared.gate.Arm(started);
    m_sync.Reset();
}

bool CPlaybackMag::GetCommonTime(time_t* t) {
    CCritSecLock lock(m_timeLock.get());
    *t = m_shared.playTime;
    return true;
}

bool CPlaybackMag::SetTypeMask(int mask) {
    m_shared.typeMask = mask;
    return true;
}

bool CPlaybackMag::SetSound(int window, bool on) {
    CCritSecLock lock(m_mapLock.get());
    auto it = m_map.find(WORD(window));
    if (it == m_map.end())
        return false;
    if (!on) {
        it->second->SetSound(false);
        return true;
    }
    // Remembered even if switching on fails below, so the next PlayAll tries this window again.
    m_soundWindow = window;
    return it->second->SetSound(true);
}

bool CPlaybackMag::Snapshot(int window, const char* path, bool bmp) {
    CPlaybackWndOper* op = Operation(window);
    return op && op->Snapshot(path, bmp);
}

void CPlaybackMag::SetVolumeAll(WORD v) {
    CCritSecLock lock(m_mapLock.get());
    for (auto& [window, op] : m_map)
        op->SetVolume(v);
}

void CPlaybackMag::OnLayoutSwitchAll() {
    CCritSecLock lock(m_mapLock.get());
    for (auto& [window, op] : m_map)
        op->OnLayoutSwitch();
}

void CPlaybackMag::PlaybackMag_RefreshPlay() {
    CCritSecLock lock(m_mapLock.get());
    for (auto& [window, op] : m_map)
        op->RefreshPlay();
}

// One round of synchronising: the first pass finds the earliest time, the second holds back
// whoever is past it. With windows at 100 and 102, the common time becomes 100 and the second
// window pauses; it resumes on the tick where the earliest time reaches 102.
void CPlaybackMag::SyncTick() {
    CCritSecLock lock(m_mapLock.get());
    m_shared.gate.ReleaseIfOverdue();
    if (!m_bNormalPlayback) {
        auto it = m_map.find(WORD(m_currentWindow.load()));
        if (it == m_map.end())
            return;
        time_t t = 0;
        it->second->GetCurTime(&t);
        if (t != 0 && m_shared.page)
            m_shared.page->ShowTime(t);
        return;
    }
    time_t earliest = 0;
    for (auto& [window, op] : m_map) {
        time_t t = 0;
        // False means the window has no usable time, for example no data yet, an empty buffer or a
        // clip file, so it neither counts nor keeps a stall count.
        if (!op->GetCurTime(&t)) {
            m_sync.Forget(window);
            continue;
        }
        CPlaybackOper* mode = op->Mode();
        if (!m_sync.Observe(window, t, mode && mode->Paused(), m_speed))
            continue;
        if (earliest == 0 || t < earliest)
            earliest = t;
    }
    if (earliest == 0 || m_paused)
        return;
    CCritSecLock timeLock(m_timeLock.get());
    if (earliest == m_shared.playTime || !InPlayRange(earliest))
        return;
    m_shared.playTime = earliest;
    // A window behind the earliest time was left out as stalled in the first pass, and it is not
    // touched here.
    for (auto& [window, op] : m_map) {
        time_t t = 0;
        if (!op->GetCurTime(&t))
            continue;
        if (t > earliest)
            op->Pause(true);
        else if (t == earliest)
            op->Pause(false);
    }
}
