// The TV wall's live feed: the engine keeps the feed and the pairs of camera slot and decode channel
// and hands each main-stream data block of a paired camera to the feed.
#include "engine/sys_core.h"

#include <atomic>

namespace {
// Constant-initialised: the TV wall registers its steps during static initialisation.
std::atomic<CSysCore::TVWallDeviceStep> g_tvWallOpen{nullptr};
std::atomic<CSysCore::TVWallDeviceStep> g_tvWallClose{nullptr};
} // namespace

void CSysCore::SysSetTVWallDevice(TVWallDeviceStep open, TVWallDeviceStep close) {
    g_tvWallOpen = open;
    g_tvWallClose = close;
}

void CSysCore::SysOpenTVWallDevice() {
    if (TVWallDeviceStep open = g_tvWallOpen.load())
        open();
}

void CSysCore::SysCloseTVWallDevice() {
    if (TVWallDeviceStep close = g_tvWallClose.load())
        close();
}

int CSysCore::SysSetTVWallMap(TVWallFeedCallBack feed, LONG camera, LONG output) {
    AutoLock lock(m_TVWallLock.get());
    m_TVWallFeed = feed;
    return SysSetTVWallMap(feed ? 1 : 0, camera, output);
}

void CSysCore::SysFeedTVWall(LONG device, const BYTE* data, DWORD length) {
    if (!m_TVWallFeed.load(std::memory_order_relaxed))
        return;
    AutoLock lock(m_TVWallLock.get());
    const TVWallFeedCallBack feed = m_TVWallFeed;
    if (!feed)
        return;
    for (int output = 0; output < 16; ++output)
        if (m_TVWallCamera[output] == device && m_TVWallOutput[output] >= 0)
            feed(data, length, device, m_TVWallOutput[output]);
}
