/*
 * Plays one window's recording through a Reelix player port. CPlaybackWndOper picks a mode object
 * by source type, owns it and passes calls to it under its own lock; the mode holds the port, the
 * pause and speed settings and the data state. Stream data is pushed in through InputData from a
 * reader's thread, while a clip file is opened and played by the player itself. m_playerLock
 * guards the player between those threads, and m_dataGeneration tells deliveries of an earlier run
 * from the current one. CStartGate holds several started modes paused until each has data or the
 * patience runs out.
 */
#include "playback/core/playback_oper.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/stream_mag.h"
#include "sdk/reelctl/reelctl.h"
#include "ui/critseclock.h"
#include "trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

using namespace playback;

// A reader set in the shared state takes precedence over the global one.
CStreamMag* PlaybackShared::Reader() const {
    return reader ? reader : g_StreamMag;
}

// ---- the start gate ----

void CStartGate::Arm(const std::vector<CPlaybackOper*>& modes) {
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseLocked();
    m_held = modes;
    m_waiting.clear();
    for (CPlaybackOper* mode : modes)
        if (!mode->DataSeen())
            m_waiting.push_back(mode);
    m_armedAt = GetTickCount();
    if (m_waiting.empty())
        ReleaseLocked();
}

// The last awaited mode releases the whole group from inside this call. Releasing takes each
// mode's m_playerLock, which is not recursive, so the caller must not hold it.
void CStartGate::Ready(CPlaybackOper* mode) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find(m_waiting.begin(), m_waiting.end(), mode);
    if (it == m_waiting.end())
        return;
    m_waiting.erase(it);
    if (m_waiting.empty())
        ReleaseLocked();
}

void CStartGate::Remove(CPlaybackOper* mode) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The mode leaves both lists before any release, so the release cannot touch an object about
    // to be destroyed. A null mode matches nothing.
    std::erase(m_waiting, mode);
    std::erase(m_held, mode);
    if (m_waiting.empty())
        ReleaseLocked();
}

// Forgets the held modes without resuming them; stopping or resuming them is left to the caller.
void CStartGate::Disarm() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_waiting.clear();
    m_held.clear();
}

void CStartGate::ReleaseIfOverdue() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The unsigned difference stays right when the tick counter wraps: armed at 0xFFFFFF00 and
    // checked at 0x00000100, it gives 0x200, or 512 ms.
    if (!m_held.empty() && GetTickCount() - m_armedAt > Patience())
        ReleaseLocked();
}

bool CStartGate::Holds(const CPlaybackOper* mode) {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_held.begin(), m_held.end(), mode) != m_held.end();
}

// Requires m_lock. The lists are emptied afterwards, so a second release does nothing.
void CStartGate::ReleaseLocked() {
    // Paused by the user (a seek while paused): each window shows its picture at the new time and
    // stays paused.
    for (CPlaybackOper* mode : m_held)
        if (userPaused)
            mode->ShowPausedPicture();
        else
            mode->Pause(false);
    m_held.clear();
    m_waiting.clear();
}

// ---- the mode base ----

CPlaybackOper::CPlaybackOper(const PbCameraInfo& source, IPlaySurface* surface, PlaybackShared* shared,
                             PlaybackNotifyFn notify, LONG user)
    : m_source(source), m_surface(surface), m_shared(shared), m_notify(notify), m_user(user) {
    // The copied record stands alone and must not keep a link into the list it came from.
    m_source.next = nullptr;
    m_startTime = CommonTime();
}

CPlaybackOper::~CPlaybackOper() {
    if (m_portAllocated)
        Release();
}

// On success the mode has both a port and a completed Init. If Init fails, the port goes back at
// once and the number returns to -1, so nothing later uses it.
bool CPlaybackOper::InitPort() {
    if (m_lPlayPort >= 0)
        Release();
    LONG port = -1;
    if (!Reelix_GetPort(&port))
        return false;
    m_lPlayPort = port;
    m_portAllocated = Init();
    if (!m_portAllocated) {
        Reelix_FreePort(m_lPlayPort);
        m_lPlayPort = -1;
    }
    return m_portAllocated;
}

// Opens the player for a stream, starting from its header. The stream mode is set before opening,
// and a failed Play closes the stream again, so m_streamOpen is true only for a stream that plays.
bool CPlaybackOper::OpenPlayStream(const BYTE* header, DWORD length) {
    if (m_streamOpen)
        ClosePlayStream();
    if (!Reelix_SetStreamOpenMode(m_lPlayPort, REELIX_STREAME_FILE))
        return false;
    if (!Reelix_OpenStream(m_lPlayPort, header, length, kPlayerBuffer)) {
        Reelix_GetLastError(m_lPlayPort);
        return false;
    }
    if (!Reelix_SetDisplayBuf(m_lPlayPort, 2))
        Trace("QV-TRACE Reelix_SetDisplayBuf Failed"); // the reader's thread shows no message box
    if (!Reelix_Play(m_lPlayPort, Window())) {
        Reelix_CloseStream(m_lPlayPort);
        return false;
    }
    Reelix_ThrowBFrameNum(m_lPlayPort, 0);
    // Must precede OnStreamOpened, because ApplySpeedLocked only puts the speed off while the
    // stream counts as closed.
    m_streamOpen = true;
    if (Reelix_GetPictureSize(m_lPlayPort, &m_width, &m_height) && Window()) {
        const bool keep = m_shared->page && m_shared->page->KeepProportions();
        // Posted rather than sent, so this thread does not wait for the window's thread. Zero for
        // both sizes says that proportions are not kept.
        PostMessage(Window(), WM_PLAYBACK_PICTURE_SIZE, keep ? WPARAM(m_width) : 0,
                    keep ? LPARAM(m_height) : 0);
    }
    OnStreamOpened();
    return m_streamOpen;
}

// Hands one block to the player and blocks while its buffer is full. True means the player took
// the block; false means the run ended, the source is closing or the player failed for another
// reason than a full buffer.
bool CPlaybackOper::InputData(const BYTE* data, DWORD length) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const unsigned generation = m_dataGeneration;
    // A full buffer paces reading to playing. The delivery then waits until the player has drained
    // half of the buffer, so that the reader wakes a few times a second rather than for each
    // picture: each wait lasts what the rest of that half takes at the rate drained so far, within
    // 5 ms (a fast speed) and 250 ms (a pause). StopData, or a new start, ends the wait at once; the
    // closing of the source (the store's release at the station's end) within one wait.
    bool full = false;
    DWORD heldWhenFull = 0;
    Clock::time_point fullSince;
    milliseconds wait(10);
    std::unique_lock<std::mutex> lock(m_playerLock);
    for (;;) {
        if (!m_portAllocated || !m_streamOpen || !m_dataRunning || generation != m_dataGeneration ||
            SourceClosing())
            return false;
        const DWORD held = full ? Reelix_GetSourceBufferRemain(m_lPlayPort) : 0;
        // Both values are unsigned, so a buffer that holds more than at the start of the wait
        // counts as 0 drained instead of wrapping round.
        const DWORD drained = heldWhenFull > held ? heldWhenFull - held : 0;
        if (!full || drained >= kPlayerBuffer / 2) {
            if (Reelix_InputData(m_lPlayPort, data, length))
                return true;
            if (Reelix_GetLastError(m_lPlayPort) != REELIX_BUF_OVER)
                return false;
            // The measurement starts afresh at each refusal, so the rate follows the current
            // speed.
            full = true;
            heldWhenFull = Reelix_GetSourceBufferRemain(m_lPlayPort);
            fullSince = Clock::now();
            wait = milliseconds(10);
        } else if (drained > 0) {
            const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - fullSince);
            // Time so far, scaled by what is left of the half over what has drained. With a 4 MB
            // buffer, 0.5 MB drained in 100 ms leaves 1.5 MB, which gives 300 ms and is cut to
            // 250.
            wait = std::clamp(spent * (kPlayerBuffer / 2 - drained) / drained, milliseconds(5),
                              milliseconds(250));
        } else {
            // Nothing drained yet, as in a pause: the waits grow from 10 to 20, 40, 80, 160 and
            // then stay at 250 ms.
            wait = std::min(wait * 2, milliseconds(250));
        }
        // The wait gives up m_playerLock, which lets Pause and StopData in meanwhile. Everything
        // may have changed on return, so the loop checks all conditions again.
        m_roomWait.wait_for(lock, wait, [&] { return !m_dataRunning || generation != m_dataGeneration; });
    }
}

void CPlaybackOper::ClosePlayStream() {
    if (m_streamOpen || m_lPlayPort >= 0) {
        if (PlaysFile()) {
            Reelix_Stop(m_lPlayPort); // the file stays open for the next start
        } else {
            Reelix_ResetSourceBuffer(m_lPlayPort);
            Reelix_Stop(m_lPlayPort);
            Reelix_CloseStream(m_lPlayPort);
        }
    }
    m_streamOpen = false;
    // Cleared with the stream, so GetCurTime reports nothing until the next run has data.
    m_dataSeen = false;
}

bool CPlaybackOper::StartData() {
    if (!m_portAllocated)
        return false;
    if (m_dataRunning)
        StopData();
    {
        std::lock_guard<std::mutex> guard(m_playerLock);
        // A new number for each run makes a delivery left over from the last one give up.
        ++m_dataGeneration;
        m_dataRunning = true;
        m_streamOpen = false;
    }
    m_roomWait.notify_all();
    return false;
}

// Ends the run and closes the stream under one lock, so InputData cannot feed a closed stream. The
// waiting delivery is woken after the lock is free, since it needs that lock to go on.
bool CPlaybackOper::StopData() {
    if (!m_portAllocated)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_playerLock);
        m_dataRunning = false;
        // The flag alone is not enough: a quick restart sets it again before a waiting delivery
        // wakes. A delivery begun in generation 5 finds 7 after a stop and a start, and gives up.
        ++m_dataGeneration;
        ClosePlayStream();
    }
    m_roomWait.notify_all(); // a delivery waiting for room gives up
    OnDataStopped();
    if (Window())
        InvalidateRect(Window(), nullptr, TRUE);
    return true;
}

// The wish is stored even before the stream is open, and OnStreamOpened applies it then. This lets
// the start gate pause a window whose data has not arrived. A repeated request sends nothing to
// the player.
bool CPlaybackOper::Pause(bool on) {
    if (!m_portAllocated || !m_dataRunning)
        return false;
    std::lock_guard<std::mutex> guard(m_playerLock);
    const bool was = m_paused;
    m_paused = on;
    if (m_streamOpen && was != on) {
        Reelix_Pause(m_lPlayPort, on ? 1 : 0);
        // A speed chosen while paused takes effect on resume; so does plain play after a picture
        // shown while paused, which the player shows as a single step.
        if (was && !on && (!m_speedApplied || m_pictureStepped))
            ApplySpeedLocked();
        m_pictureStepped = false;
    }
    return true;
}

// Steps a single picture, so the paused window shows the new position. The flag stops further
// steps until the pause state changes, and it tells Pause to restore plain play on resume.
void CPlaybackOper::ShowPausedPicture() {
    std::lock_guard<std::mutex> guard(m_playerLock);
    if (!m_streamOpen || !m_paused || m_pictureStepped)
        return;
    if (Reelix_OneByOne(m_lPlayPort))
        m_pictureStepped = true;
}

// A newly opened player takes the stored pause and speed (under m_playerLock); the page is told.
void CPlaybackOper::OnStreamOpened() {
    if (m_paused) {
        Reelix_Pause(m_lPlayPort, 1);
        // A fresh player already runs at speed 0, so only another level has to wait for the
        // resume.
        m_speedApplied = m_speed == 0;
    } else if (m_speed != 0) {
        ApplySpeedLocked();
    } else {
        m_speedApplied = true;
    }
    if (m_notify)
        m_notify(PlaybackNotifyStreamOpened, 0, m_user);
}

// Requires m_playerLock. Play returns the player to normal speed first, because Fast and Slow are
// steps from the current speed: level 2 is then two Fast steps and level -3 three Slow steps.
// While paused the change is only noted, since Play would set the picture moving.
bool CPlaybackOper::ApplySpeedLocked() {
    const int level = m_speed;
    if (!m_streamOpen || m_paused) {
        m_speedApplied = false;
        return true;
    }
    Reelix_Play(m_lPlayPort, Window());
    Reelix_ThrowBFrameNum(m_lPlayPort, level >= 0 ? 2 : 0);
    for (int i = 0; i < level; ++i)
        Reelix_Fast(m_lPlayPort);
    for (int i = 0; i < -level; ++i)
        Reelix_Slow(m_lPlayPort);
    m_speedApplied = true;
    return true;
}

bool CPlaybackOper::SetSpeed(int level) {
    if (!m_dataRunning || level < -3 || level > 3)
        return false;
    std::lock_guard<std::mutex> guard(m_playerLock);
    m_speed = level;
    return ApplySpeedLocked();
}

void CPlaybackOper::StepForward() {
    std::lock_guard<std::mutex> guard(m_playerLock);
    if (m_streamOpen && !Reelix_OneByOne(m_lPlayPort))
        Trace("QV-TRACE Reelix_OneByOne Faild!   m_lPlayPort = %d ErrorCode = %d", int(m_lPlayPort),
              int(Reelix_GetLastError(m_lPlayPort)));
}

// Leaves the stored speed unapplied; CPlaybackMag::ResumeNormalAll sets it again afterwards.
void CPlaybackOper::ResumeNormal() {
    std::lock_guard<std::mutex> guard(m_playerLock);
    if (m_streamOpen)
        Reelix_Play(m_lPlayPort, Window());
}

void CPlaybackOper::RefreshPlay() {
    if (m_streamOpen)
        Reelix_RefreshPlay(m_lPlayPort);
}

// True means the time may be compared with other windows. The output can be filled in even when
// the result is false, as for a clip file, an empty buffer or a reached end time. The end time
// case calls StopData, so the caller must not hold m_playerLock.
bool CPlaybackOper::GetCurTime(time_t* t) {
    if (!m_portAllocated || !m_shared->positionReady || !m_dataSeen)
        return false;
    const time_t now = UnpackPlayerTime(Reelix_GetSpecialData(m_lPlayPort));
    if (now == 0)
        return false;
    *t = now;
    if (now >= m_endTime) {
        StopData(); // the window stops at its end time
        return false;
    }
    // A clip file plays on its own: it reports its time but joins no comparison.
    if (PlaysFile())
        return false;
    // With an empty buffer the window has nothing to play on with, so its time should not hold the
    // others back.
    return Reelix_GetSourceBufferRemain(m_lPlayPort) != 0;
}

bool CPlaybackOper::SetSound(bool on) {
    if (!m_portAllocated)
        return false;
    // The stream is opened only once data arrives, so a window just started gets up to 10 times 10
    // ms to open it.
    for (int i = 0; i < 10 && !m_streamOpen; ++i)
        Sleep(10);
    if (!m_streamOpen)
        return false;
    if (!on)
        return Reelix_StopSound() == 1;
    if (Reelix_PlaySound(m_lPlayPort) == 1) {
        SetVolume(m_shared->page ? m_shared->page->Volume() : 0xFFFF);
        return true;
    }
    Reelix_GetLastError(m_lPlayPort);
    return false;
}

void CPlaybackOper::SetVolume(WORD v) {
    if (m_lPlayPort >= 0)
        Reelix_SetVolume(m_lPlayPort, v);
}

bool CPlaybackOper::Snapshot(const char* path, bool bmp) {
    if (!m_portAllocated || !m_streamOpen || !path)
        return false;
    LONG width = 0, height = 0;
    // The limit of 8192 also keeps the size below within 32 bits: 8192 x 8192 x 4 is 268435456.
    if (!Reelix_GetPictureSize(m_lPlayPort, &width, &height) || width <= 0 || height <= 0 || width > 8192 ||
        height > 8192)
        return false;
    // JPEG pictures are compressed, but a small noisy picture can exceed 1.5 bytes a pixel: the
    // player reports the size it needs and the buffer grows once.
    DWORD size = bmp ? DWORD(width) * DWORD(height) * 4 + 54 : DWORD(width) * DWORD(height) * 3 / 2;
    std::vector<BYTE> buffer;
    DWORD length = 0;
    BOOL ok = FALSE;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        buffer.assign(size, 0);
        ok = bmp ? Reelix_GetBMP(m_lPlayPort, buffer.data(), size, &length)
                 : Reelix_GetJPEG(m_lPlayPort, buffer.data(), size, &length);
        // Tries again only when the player asks for more than it was given, and for no more than
        // 64 MB; any other failure is final.
        if (!ok && length > size && length <= 64u << 20)
            size = length;
        else
            break;
    }
    if (!ok || length > buffer.size())
        return false;
    HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, buffer.data(), length, &written, nullptr);
    CloseHandle(file);
    return wrote && written == length;
}

// The stream stops and Uninit runs while the port is still valid; only then is the port given
// back.
void CPlaybackOper::Release() {
    StopData();
    Uninit();
    if (m_lPlayPort >= 0)
        Reelix_FreePort(m_lPlayPort);
    m_lPlayPort = -1;
    m_portAllocated = false;
}

// ---- the file mode ----

CPlaybackOper_File::~CPlaybackOper_File() {
    if (m_portAllocated)
        Release();
}

bool CPlaybackOper_File::Open() {
    if (m_source.filePath[0] == 0)
        return false;
    m_opened = Reelix_OpenFile(m_lPlayPort, m_source.filePath) == 1;
    return m_opened;
}

void CPlaybackOper_File::Close() {
    if (m_opened)
        Reelix_CloseFile(m_lPlayPort);
    m_opened = false;
}

void CALLBACK CPlaybackOper_File::OnFileEnd(LONG, void* user) {
    // Only sets a flag, so it needs no lock on whichever thread the player calls it.
    static_cast<CPlaybackOper_File*>(user)->m_ended = true;
}

// Starts the opened file; StartData must have run first, as m_dataRunning is checked. No blocks
// are delivered in this mode, so the data counts as seen at once.
bool CPlaybackOper_File::StartUploadData() {
    if (!m_opened || !m_dataRunning)
        return false;
    std::lock_guard<std::mutex> guard(m_playerLock);
    m_ended = false;
    Reelix_SetFileEndCallback(m_lPlayPort, &CPlaybackOper_File::OnFileEnd, this);
    Reelix_Stop(m_lPlayPort); // from the start again when it played before
    if (!Reelix_Play(m_lPlayPort, Window()))
        return false;
    m_streamOpen = true;
    m_dataSeen = true;
    OnStreamOpened();
    return true;
}

// ---- the operation ----

CPlaybackWndOper::~CPlaybackWndOper() {
    Close();
}

// Looks up the camera, builds the mode for its source type and gives it a port. An operation that
// is already open is closed first, which locks m_lock a second time, so that lock must be
// re-entrant.
bool CPlaybackWndOper::Open(IPlaySurface* playWnd, int cameraId, PlaybackNotifyFn notify, LONG user,
                            PlaybackShared* shared, const CPlaybackDataMag* sources) {
    CCritSecLock lock(m_lock.get());
    if (m_open)
        Close();
    if (!playWnd || !shared)
        return false;
    m_playWnd = playWnd;
    m_shared = shared;
    auto source = std::make_unique<PbCameraInfo>();
    if (!(sources ? sources : &PlaybackDataMag())->GetCamera(cameraId, source.get()))
        return false;
    if (source->device < 0 && source->channel < 0)
        return false;
    // The names follow the configured camera; a slot holds one camera record.
    const NvrDevRecord device = source->channel >= 0 ? ConfigOwner().Device(source->device) : NvrDevRecord();
    if (device.IsUsed) {
        const NvrCamRecord& cam = device.Camera;
        // The copy fills the whole field and the last byte is then forced to zero, so a name as
        // long as the field loses its last character but stays terminated.
        std::memcpy(source->cameraName, cam.CameraName, sizeof source->cameraName);
        source->cameraName[sizeof source->cameraName - 1] = 0;
        std::memcpy(source->cameraId, cam.cCameraID, sizeof source->cameraId);
        source->cameraId[sizeof source->cameraId - 1] = 0;
    }
    std::unique_ptr<CPlaybackOper>* slot = nullptr;
    switch (source->sourceType) {
    case PbSourceCamera:
        m_stream = std::make_unique<CPlaybackOper_Sub>(*source, playWnd, shared, notify, user);
        slot = &m_stream;
        break;
    case PbSourceFile:
        m_file = std::make_unique<CPlaybackOper_File>(*source, playWnd, shared, notify, user);
        slot = &m_file;
        break;
    case PbSourceNone:
        m_base = std::make_unique<CPlaybackOper>(*source, playWnd, shared, notify, user);
        slot = &m_base;
        break;
    default:
        return false;
    }
    m_source = std::move(source);
    // One of the three owning pointers holds the mode; m_current only points to it and must be
    // cleared whenever the owner is reset.
    m_current = slot->get();
    if (!m_current->InitPort()) {
        m_current = nullptr;
        m_base.reset();
        m_file.reset();
        m_stream.reset();
        m_source.reset();
        return false;
    }
    const LONG monitor = playWnd->MonitorNumber();
    if (monitor >= 0)
        Reelix_SetDDrawDevice(m_current->Port(), DWORD(monitor));
    playWnd->SetPort(m_current->Port(), monitor);
    m_open = true;
    return true;
}

// The mode is released before its owner is reset. The surface is told to drop its port only if
// this operation had a mode or was open, so a failed Open leaves the surface's port alone.
void CPlaybackWndOper::Close() {
    CCritSecLock lock(m_lock.get());
    if (m_current)
        m_current->Release();
    if (m_playWnd && (m_current || m_open))
        m_playWnd->SetPort(-1, -1);
    m_current = nullptr;
    m_base.reset();
    m_file.reset();
    m_stream.reset();
    m_source.reset();
    m_open = false;
}

// Runs f on the current mode under m_lock, so Close cannot destroy the mode meanwhile. Without an
// open source it returns false and f does not run.
template <class F> bool CPlaybackWndOper::Locked(F f) {
    CCritSecLock lock(m_lock.get());
    if (!m_open || !m_current)
        return false;
    return f(*m_current);
}

bool CPlaybackWndOper::Start() {
    return Locked([](CPlaybackOper& m) { return m.Start(); });
}

bool CPlaybackWndOper::PlayData() {
    return Locked([](CPlaybackOper& m) {
        // StartData comes first, since an upload is refused while the data run is not marked as
        // started.
        m.StartData();
        return m.StartUploadData();
    });
}

bool CPlaybackWndOper::StopData() {
    return Locked([](CPlaybackOper& m) {
        // The upload ends before the stream closes, and the pause is cleared so that the next
        // start does not begin paused.
        m.StopUploadData();
        m.ClearPaused();
        return m.StopData();
    });
}

bool CPlaybackWndOper::SeekRestart() {
    return Locked([](CPlaybackOper& m) {
        m.StartData();
        return m.SeekRestart();
    });
}

bool CPlaybackWndOper::Pause(bool on) {
    return Locked([on](CPlaybackOper& m) { return m.Pause(on); });
}

bool CPlaybackWndOper::SetSpeed(int level) {
    return Locked([level](CPlaybackOper& m) { return m.SetSpeed(level); });
}

bool CPlaybackWndOper::GetCurTime(time_t* t) {
    return Locked([t](CPlaybackOper& m) { return m.GetCurTime(t); });
}

bool CPlaybackWndOper::SetSound(bool on) {
    return Locked([on](CPlaybackOper& m) { return m.SetSound(on); });
}

bool CPlaybackWndOper::Snapshot(const char* path, bool bmp) {
    return Locked([&](CPlaybackOper& m) { return m.Snapshot(path, bmp); });
}

// The list is null whenever the result is false. After true the caller owns it and frees it with
// FreeRecordFiles, as NextRecordedTime does.
bool CPlaybackWndOper::GetFileList(NVRRecordFile** list) {
    *list = nullptr;
    return Locked([list](CPlaybackOper& m) {
        if (!m.GetFileList(list)) {
            *list = nullptr;
            return false;
        }
        return true;
    });
}

// Gives the caller its own copy to delete. If memory runs out, the pointer is null and the result
// false.
bool CPlaybackWndOper::GetCameraInfo(PbCameraInfo** info) {
    CCritSecLock lock(m_lock.get());
    if (!m_open || !m_source)
        return false;
    *info = new (std::nothrow) PbCameraInfo(*m_source);
    return *info != nullptr;
}

void CPlaybackWndOper::SearchFiles(time_t start, time_t end, int typeMask) {
    if (m_current)
        m_current->SearchFiles(start, end, typeMask);
}

// Nothing is stored here, so a time set before Open is lost; a new mode begins at the common time.
void CPlaybackWndOper::SetStartTime(time_t t) {
    if (m_current)
        m_current->SetStartTime(t);
}

void CPlaybackWndOper::SetEndTime(time_t t) {
    if (m_current)
        m_current->SetEndTime(t);
}

void CPlaybackWndOper::StepForward() {
    if (m_current)
        m_current->StepForward();
}

void CPlaybackWndOper::ResumeNormal() {
    if (m_current)
        m_current->ResumeNormal();
}

void CPlaybackWndOper::RefreshPlay() {
    if (m_current)
        m_current->RefreshPlay();
}

// Has no effect without a mode, but SetSound takes the page's volume when sound is switched on.
void CPlaybackWndOper::SetVolume(WORD v) {
    if (m_current)
        m_current->SetVolume(v);
}
