/*
 * Plays a camera's live stream on one player port and a file on a second, independent one. A live
 * start takes a port, opens it with the stream head from the engine and plays it in the window;
 * from then on InputData feeds it frames from the stream's thread. m_inputLock guards
 * m_bStreamOpen and m_nLivePort, the pair that tells InputData whether and where to deliver. Each
 * way of ending a live stream goes through ReleasePort, which shuts InputData out before the port
 * is closed.
 */
#include "liveview/panes/preview_play.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "liveview/panes/live_env.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Does nothing; it only gives OpenFile a function to register.
void CALLBACK NoFileRef(LONG, void*) {}
} // namespace

// StopPreview also frees a port that is open but not playing, so the port number alone decides.
CPreviewPlay::~CPreviewPlay() {
    if (m_nPort >= 0)
        StopPreview(TRUE);
    if (m_nFilePort >= 0)
        CloseFile();
}

// The engine's connection row of the camera, read from the configuration on each call; -1 when the
// device number is out of range.
LONG CPreviewPlay::Row() const {
    if (m_nDevice < 0 || m_nDevice >= MAX_DEV_SLOTS)
        return -1;
    return ConfigOwner().Device(m_nDevice).Camera.MainConnRow;
}

// InputData holds the same lock during its whole call into the player. Taking it here therefore
// waits for a running call, and later ones find no port and return 0.
void CPreviewPlay::DetachInput() {
    std::lock_guard<std::mutex> g(m_inputLock);
    m_bStreamOpen = 0;
    m_nLivePort = -1;
}

void CPreviewPlay::ReleasePort() {
    if (m_nPort < 0)
        return;
    // Read before DetachInput clears the flag; otherwise the stream would never be closed.
    const bool open = m_bStreamOpen != 0;
    // No stream thread may be inside the player with this port number once it is closed: the
    // number is handed out again by the next Reelix_GetPort.
    DetachInput();
    if (open)
        Reelix_CloseStream(m_nPort);
    Reelix_FreePort(m_nPort);
    m_nPort = -1;
}

// Returns 0 on success, and also when a stream is already open, whatever subStream asks for. To
// change the stream the port must be released first, as SwitchStream does. A failure after the
// port was taken frees it again, so the next attempt starts from nothing.
int CPreviewPlay::OpenStream(LONG subStream) {
    if (m_bStreamOpen)
        return 0;
    if (m_nPort < 0) {
        LONG port = -1;
        if (!Reelix_GetPort(&port)) {
            OutputDebugString("QV-TRACE CPreviewPlay Reelix_GetPort Failed !");
            EngineLog().Printf("Get Play Port failed");
            return -1;
        }
        m_nPort = port;
    }
    BYTE header[kHeaderMax] = {};
    LONG length = 0;
    if (LiveEngine().GetStreamHead(Row(), subStream, header, &length) != 0 || length <= 0 ||
        length > kHeaderMax) {
        ReleasePort();
        return -1;
    }
    Reelix_SetTimerType(m_nPort, 2, 0);
    Reelix_SetDisplayBuf(m_nPort, 2);
    if (!Reelix_OpenStream(m_nPort, header, static_cast<DWORD>(length), kStreamBuffer)) {
        EngineLog().Printf("Reelix_OpenStream failed,error = %d",
                           static_cast<int>(Reelix_GetLastError(m_nPort)));
        ReleasePort();
        OutputDebugString("QV-TRACE CPreviewPlay Reelix_OpenStream Failed !");
        return -1;
    }
    // The port is published to InputData only now, when the player has accepted the header, so no
    // frame reaches a port that is not open.
    std::lock_guard<std::mutex> g(m_inputLock);
    m_bStreamOpen = 1;
    m_nLivePort = m_nPort;
    return 0;
}

BOOL CPreviewPlay::StartPreview(LONG device, LONG channel, HWND window, LONG subStream) {
    if (device < 0 || channel < 0 || window == nullptr) {
        OutputDebugString("QV-TRACE CPreviewPlay StartPreview bad camera or window");
        return 0;
    }
    // The same camera already playing in the same window is left alone. The sub-stream is not
    // compared: SwitchStream is the way to change it. Another camera needs StopPreview first,
    // because OpenStream keeps a stream that is open.
    if (m_bPlaying && m_nPort >= 0 && device == m_nDevice && channel == m_nChannel && window == m_hPlayWnd)
        return 1;
    m_nDevice = device;
    m_nChannel = channel;
    m_hPlayWnd = window;
    if (OpenStream(subStream) != 0)
        return 0;
    // The message goes to the parent of the video window, not to the window itself.
    Reelix_SetEncChangeMsg(m_nPort, GetParent(window), WM_PANE_ENCCHANGE);
    m_bPlaying = Reelix_Play(m_nPort, window) ? 1 : 0;
    if (!m_bPlaying) {
        EngineLog().Printf("Reelix_play failed,err = %d", static_cast<int>(Reelix_GetLastError(m_nPort)));
        // A port left open would keep the old header for the next start: close and free it.
        ReleasePort();
        return 0;
    }
    return 1;
}

BOOL CPreviewPlay::RegisterDrawFun(REELIX_DRAW_CB callback, void* user) {
    if (m_nPort < 0)
        return 0;
    return Reelix_RegisterDrawFun(m_nPort, callback, callback ? user : nullptr);
}

BOOL CPreviewPlay::SetDDrawDevice(LONG deviceNumber) {
    if (m_nPort < 0)
        return 0;
    Reelix_SetDDrawDevice(m_nPort, static_cast<DWORD>(deviceNumber));
    return 1;
}

// The pause flag is tested before the lock, so a paused pane drops its frames without waiting.
// Relaxed order is enough there, since the port itself is read under the lock.
BOOL CPreviewPlay::InputData(const BYTE* data, DWORD size, DWORD kind) {
    if (kind == 0 || m_bPaused.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard<std::mutex> g(m_inputLock); // taken by the UI thread only around a port change
    const LONG port = m_nLivePort;
    if (!m_bStreamOpen || port < 0)
        return 0;
    return Reelix_InputData(port, data, size);
}

BOOL CPreviewPlay::Pause(BOOL pause) {
    if (!m_bPlaying || m_nPort < 0)
        return 0;
    Reelix_Pause(m_nPort, pause ? 1 : 0);
    m_bPaused = pause ? 1 : 0;
    // InputData dropped the frames that came during the pause, and later ones may refer to them. A
    // new key frame lets the picture recover at once; it is asked for only while the network is up
    // and the camera connected.
    if (!pause && !LiveApp().m_bNetDown && m_nDevice >= 0 && m_nDevice < MAX_DEV_SLOTS) {
        const NvrDevRecord device = ConfigOwner().Device(m_nDevice);
        if (device.Camera.Connected)
            LiveEngine().MakeKeyFrame(device.Camera.MainConnRow);
    }
    return 1;
}

BOOL CPreviewPlay::PlaySound() {
    if (!m_bPlaying || m_nPort < 0)
        return 0;
    m_bSound = Reelix_PlaySound(m_nPort) ? 1 : 0;
    return m_bSound;
}

// Returns the sound flag, not success: 0 once the sound is off, 1 when the player refused to stop
// it.
BOOL CPreviewPlay::StopSound() {
    if (!m_bSound)
        return 0;
    if (Reelix_StopSound())
        m_bSound = 0;
    return m_bSound;
}

BOOL CPreviewPlay::SetDecCallBack(REELIX_DEC_CB callback) {
    if (m_nPort < 0)
        return 0;
    return Reelix_SetDecCallBackEx(m_nPort, callback, nullptr, 0);
}

BOOL CPreviewPlay::SetDisplayRegion(DWORD region, const RECT* rect, HWND window, BOOL enable) {
    if (m_nPort < 0)
        return 0;
    return Reelix_SetDisplayRegion(m_nPort, region, rect, window, enable);
}

// On failure the result is 0 but the caller still gets a usable size, 704 x 480. Either pointer
// may be null.
BOOL CPreviewPlay::GetPictureSize(LONG* width, LONG* height) {
    if (m_nPort < 0 || !Reelix_GetPictureSize(m_nPort, &m_nPicWidth, &m_nPicHeight)) {
        if (width)
            *width = 704;
        if (height)
            *height = 480;
        return 0;
    }
    if (width)
        *width = m_nPicWidth;
    if (height)
        *height = m_nPicHeight;
    return 1;
}

// Sound, draw callback and playback are ended while the port is still valid; then it is released.
// With unregisterDraw false the callback is not removed here. The playing flag is cleared at the
// end even if Reelix_Stop failed, because the port is gone.
void CPreviewPlay::StopPreview(BOOL unregisterDraw) {
    if (m_nPort < 0)
        return;
    if (m_bPlaying) {
        if (m_bSound && Reelix_StopSound())
            m_bSound = 0;
        if (unregisterDraw)
            Reelix_RegisterDrawFun(m_nPort, nullptr, nullptr);
        if (Reelix_Stop(m_nPort))
            m_bPlaying = 0;
    }
    ReleasePort();
    m_bPlaying = 0;
    m_bPaused = 0;
}

// Reopens the same camera on another sub-stream. Returns 1 without doing anything when nothing
// plays. Sound is off afterwards, and draw or decode callbacks set on the old port are not set
// again here.
BOOL CPreviewPlay::SwitchStream(LONG subStream) {
    if (m_nDevice < 0 || m_nChannel < 0)
        return 0;
    if (!m_bPlaying)
        return 1;
    if (m_bSound) {
        Reelix_StopSound();
        m_bSound = 0;
    }
    Reelix_Stop(m_nPort);
    // From here the port does not play: a failed reopen leaves the wrapper stopped, so that the
    // next start opens it again instead of believing it plays.
    m_bPlaying = 0;
    ReleasePort();
    if (OpenStream(subStream) != 0)
        return 0;
    Reelix_SetEncChangeMsg(m_nPort, GetParent(m_hPlayWnd), WM_PANE_ENCCHANGE);
    if (!Reelix_Play(m_nPort, m_hPlayWnd)) {
        EngineLog().Printf("Reelix_play failed,err = %d", static_cast<int>(Reelix_GetLastError(m_nPort)));
        ReleasePort();
        return 0;
    }
    m_bPlaying = 1;
    return 1;
}

BOOL CPreviewPlay::Capture(const char* fileName, BOOL asBmp) {
    if (!m_bPlaying || m_nPort < 0 || fileName == nullptr || *fileName == 0)
        return 0;
    LONG width = 0, height = 0;
    if (!Reelix_GetPictureSize(m_nPort, &width, &height) || width <= 0 || height <= 0)
        return 0;
    // This raises only the buffer size, leaving room for a single-field picture written at full
    // frame height. A 704 x 288 BMP gets 704 * 576 * 4 + 54 = 1622070 bytes, the 54 being the
    // bitmap's headers.
    if (asBmp && (height == 288 || height == 240))
        height = 576;
    const DWORD size = asBmp ? static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4 + 54
                             : static_cast<DWORD>(width) * static_cast<DWORD>(height) * 2;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer)
        return 0;
    DWORD written = 0;
    const BOOL got = asBmp ? Reelix_GetBMP(m_nPort, buffer.get(), size, &written)
                           : Reelix_GetJPEG(m_nPort, buffer.get(), size, &written);
    // A length beyond the buffer would make WriteFile read past its end.
    if (!got || written == 0 || written > size)
        return 0;
    HANDLE file =
        CreateFile(fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD out = 0;
    const BOOL ok = WriteFile(file, buffer.get(), written, &out, nullptr) && out == written;
    CloseHandle(file);
    // A partly written picture is removed. The handle is closed before that, since the file was
    // opened without sharing and could not be deleted while open.
    if (!ok) {
        DeleteFile(fileName);
        return 0;
    }
    return 1;
}

// Needs a file port already in m_nFilePort; it does not take one itself.
BOOL CPreviewPlay::OpenFile(const char* fileName) {
    if (m_nFilePort < 0)
        return 0;
    Reelix_SetFileRefCallBack(m_nFilePort, NoFileRef, this);
    Reelix_SetDisplayBuf(m_nFilePort, 1);
    m_bFileOpen = Reelix_OpenFile(m_nFilePort, fileName) ? 1 : 0;
    return m_bFileOpen;
}

BOOL CPreviewPlay::PlayFile(HWND window) {
    if (m_nFilePort < 0 || !m_bFileOpen)
        return 0;
    m_bFilePlaying = Reelix_Play(m_nFilePort, window) ? 1 : 0;
    return m_bFilePlaying;
}

BOOL CPreviewPlay::PauseFile() {
    if (m_nFilePort < 0 || !m_bFilePlaying)
        return 0;
    return Reelix_Pause(m_nFilePort, 1);
}

// When the player refuses to stop, the playing flag stays set and the call can be repeated.
BOOL CPreviewPlay::StopFile() {
    if (m_nFilePort < 0 || !m_bFilePlaying)
        return 0;
    const BOOL r = Reelix_Stop(m_nFilePort);
    if (r)
        m_bFilePlaying = 0;
    return r;
}

BOOL CPreviewPlay::RestartFile() {
    if (m_nFilePort < 0 || !m_bFilePlaying)
        return 0;
    return Reelix_SetPlayPos(m_nFilePort, 0.0f);
}

BOOL CPreviewPlay::FileStepForward() {
    return m_nFilePort >= 0 ? Reelix_OneByOne(m_nFilePort) : 0;
}

BOOL CPreviewPlay::FileStepBack() {
    return m_nFilePort >= 0 ? Reelix_OneByOneBack(m_nFilePort) : 0;
}

BOOL CPreviewPlay::GetFilePictureSize(LONG* width, LONG* height) {
    LONG w = 704, h = 480;
    const BOOL ok = m_nFilePort >= 0 && Reelix_GetPictureSize(m_nFilePort, &w, &h);
    // The defaults are set again because the failed call may have changed them. A good size goes
    // into the same members the live picture uses.
    if (!ok) {
        w = 704;
        h = 480;
    } else {
        m_nPicWidth = w;
        m_nPicHeight = h;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return ok ? 1 : 0;
}

// The port is freed and the flags cleared whatever the player answers; the result is only that of
// Reelix_CloseFile.
BOOL CPreviewPlay::CloseFile() {
    if (m_nFilePort < 0)
        return 0;
    StopFile();
    const BOOL r = Reelix_CloseFile(m_nFilePort);
    Reelix_FreePort(m_nFilePort);
    m_nFilePort = -1;
    m_bFileOpen = 0;
    m_bFilePlaying = 0;
    return r;
}
