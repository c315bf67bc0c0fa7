/*
 * Shows live camera pictures in windows, with one Play object per preview joining the network SDK
 * to a player port. StartPreview registers the Play and starts the stream; the SDK's data callback
 * finds it by key, opens the port at the stream header and feeds it the data that follows, and the
 * player calls back for drawing. StopPreview undoes this in a fixed order. Two locks in the Play
 * separate feeding from drawing, and a global lock guards the registry.
 */
#include "farconf/preview_mgr.h"

#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/reelctl.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace farconf {

// One preview: the stream's player port (opened when the stream header arrives, on the SDK's
// thread) and the caller's draw function. The SDK's data callback reaches it through the registry
// below, so a callback that comes late (a stream thread the SDK could not join) finds nothing.
struct CCfgPreviewMgr::Play {
    LONG handle = -1;
    HWND window = nullptr;
    std::mutex lock; // the port and the monitor
    LONG port = -1;
    int monitor = -1;
    bool closed = false;
    std::mutex drawLock; // held while the caller's function runs
    CfgDrawFunc draw = nullptr;
    DWORD_PTR user = 0;
    std::atomic<long> frames{0};

    void OnData(uint32_t type, const uint8_t* data, uint32_t size) {
        std::lock_guard lk(lock);
        if (closed)
            return;
        if (type == OMBRA_DATA_HEADER) {
            if (size == REELIX_STREAM_HEADER_SIZE && port < 0)
                OpenPort(data);
            return;
        }
        // Live data that does not fit the player's buffer is dropped.
        if (type == OMBRA_DATA_STREAM && port >= 0)
            Reelix_InputData(port, data, size);
    }

    // Runs with lock held by OnData. The port number is published only after playback has started;
    // a failed step frees what it took and leaves port at -1, so another header can try again.
    void OpenPort(const uint8_t* header) {
        LONG p = -1;
        if (!Reelix_GetPort(&p))
            return;
        Reelix_SetStreamOpenMode(p, REELIX_STREAME_REALTIME);
        if (!Reelix_OpenStream(p, header, REELIX_STREAM_HEADER_SIZE, 4u << 20)) {
            Reelix_FreePort(p);
            return;
        }
        Reelix_RegisterDrawFun(p, &Play::Drawn, this);
        if (monitor >= 0)
            Reelix_SetDDrawDevice(p, static_cast<DWORD>(monitor));
        if (!Reelix_Play(p, window)) {
            Reelix_CloseStream(p);
            Reelix_FreePort(p);
            return;
        }
        port = p;
    }

    // The player returns from its stop calls only after the last draw call has returned.
    void ClosePort() {
        // Drawn takes drawLock and not this lock, so a picture being drawn can finish while
        // Reelix_Stop waits for it.
        std::lock_guard lk(lock);
        closed = true;
        if (port < 0)
            return;
        Reelix_RegisterDrawFun(port, nullptr, nullptr);
        Reelix_Stop(port);
        Reelix_CloseStream(port);
        Reelix_FreePort(port);
        port = -1;
    }

    // Waits for a running draw call, so once it returns the former function is not called again.
    // It must not be called from inside the draw function, which runs under the same non-recursive
    // lock.
    void SetDraw(CfgDrawFunc func, DWORD_PTR value) {
        std::lock_guard lk(drawLock);
        draw = func;
        user = value;
    }

    static void CALLBACK Drawn(LONG, HDC dc, void* self) {
        auto* play = static_cast<Play*>(self);
        ++play->frames;
        std::lock_guard lk(play->drawLock);
        if (play->draw)
            play->draw(play->handle, dc, play->user);
    }
};

namespace {

std::mutex g_registryLock;
std::map<std::uintptr_t, std::shared_ptr<CCfgPreviewMgr::Play>> g_registry;
std::uintptr_t g_nextKey = 1;

// Hands out a shared pointer, which keeps the Play alive for the length of a callback even if
// StopPreview drops it meanwhile.
std::shared_ptr<CCfgPreviewMgr::Play> Registered(std::uintptr_t key) {
    std::lock_guard lk(g_registryLock);
    auto it = g_registry.find(key);
    return it == g_registry.end() ? nullptr : it->second;
}

void LiveData(int32_t, uint32_t type, uint8_t* data, uint32_t size, void* user) {
    if (auto play = Registered(reinterpret_cast<std::uintptr_t>(user)))
        play->OnData(type, data, size);
}

void Unregister(const std::shared_ptr<CCfgPreviewMgr::Play>& play) {
    std::lock_guard lk(g_registryLock);
    for (auto it = g_registry.begin(); it != g_registry.end(); ++it)
        if (it->second == play) {
            g_registry.erase(it);
            return;
        }
}

} // namespace

CCfgPreviewMgr::CCfgPreviewMgr(LONG loginId, BYTE startChan)
    : m_lLoginID(loginId), m_byStartChan(startChan) {}

CCfgPreviewMgr::~CCfgPreviewMgr() {
    while (!m_mapPlay.empty())
        StopPreview(m_mapPlay.begin()->first);
}

bool CCfgPreviewMgr::StartPreview(int camera, HWND window, CfgDrawFunc draw, DWORD_PTR user) {
    if (camera < 0 || m_lLoginID < 0 || !window)
        return false;
    StopPreview(camera);
    auto play = std::make_shared<Play>();
    play->window = window;
    play->SetDraw(draw, user);
    std::uintptr_t key;
    {
        // Registered before the stream starts, because data may arrive before OMBRA_RealPlay_V30
        // returns.
        std::lock_guard lk(g_registryLock);
        key = g_nextKey++;
        g_registry[key] = play;
    }
    OMBRA_CLIENT_INFO info{};
    // Cameras count from 0 and channels from m_byStartChan: with a start of 1, camera 4 is channel
    // 5.
    info.channel = m_byStartChan + camera;
    info.linkMode = 0;
    const int32_t handle = OMBRA_RealPlay_V30(m_lLoginID, &info, &LiveData, reinterpret_cast<void*>(key), 1);
    if (handle < 0) {
        Unregister(play);
        return false;
    }
    play->handle = handle;
    m_mapPlay[camera] = play;
    return true;
}

bool CCfgPreviewMgr::StopPreview(int camera) {
    auto it = camera < 0 ? m_mapPlay.end() : m_mapPlay.find(camera);
    if (it == m_mapPlay.end())
        return false;
    // The local pointer keeps the Play alive once both maps let go of it. The draw function is
    // silenced first, then the stream ends, and the port closes last; a callback that obtained the
    // Play earlier but runs after ClosePort finds closed set.
    std::shared_ptr<Play> play = it->second;
    m_mapPlay.erase(it);
    play->SetDraw(nullptr, 0);
    const bool stopped = OMBRA_StopRealPlay(play->handle) != 0;
    Unregister(play);
    play->ClosePort();
    return stopped;
}

bool CCfgPreviewMgr::SetPreviewMonitor(int camera, int monitor) {
    auto it = camera < 0 || monitor < 0 ? m_mapPlay.end() : m_mapPlay.find(camera);
    if (it == m_mapPlay.end())
        return false;
    Play& play = *it->second;
    // The lock keeps OnData from opening the port between storing the monitor and testing the
    // port.
    std::lock_guard lk(play.lock);
    play.monitor = monitor;
    // Before the stream header the port takes the device when it opens.
    return play.port < 0 || Reelix_SetDDrawDevice(play.port, static_cast<DWORD>(monitor));
}

long CCfgPreviewMgr::FramesShown(int camera) const {
    auto it = m_mapPlay.find(camera);
    return it == m_mapPlay.end() ? 0 : it->second->frames.load();
}

} // namespace farconf
