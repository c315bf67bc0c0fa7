/*
 * Copies stream headers of 1 to 64 bytes for streams 0 and 1, ignoring other input, and shares one
 * buffer manager pointer between threads through an atomic.
 */
#include "engine/neighbours.h"

#include <atomic>
#include <cstring>

void CNetChannel::SetStreamHead(int stream, const BYTE* header, LONG length) {
    if ((stream != 0 && stream != 1) || !header || length <= 0 || length > 64)
        return;
    std::memcpy(m_head[stream], header, static_cast<size_t>(length));
    m_headLen[stream] = length;
}

static std::atomic<CNetBufferMag*> g_netBufferMag{nullptr};
CNetBufferMag* GetNetBufferMag() {
    return g_netBufferMag.load();
}
void SetNetBufferMag(CNetBufferMag* manager) {
    g_netBufferMag.store(manager);
}
