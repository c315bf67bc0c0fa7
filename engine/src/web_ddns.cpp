// The engine's web-server thread and its DDNS record with the updater's start and stop.
#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "platform/win32/paths.h"

DWORD WINAPI CSysCore::SysWebServerThread(LPVOID parameter) {
    CSysCore* self = static_cast<CSysCore*>(parameter);
    const std::string root = win32::ProgramFolder() + "/Web Server";
    const int port = static_cast<int>(ConfigOwner().NetParam().HttpPort);
    auto stopped = [self](DWORD ms) {
        if (self->m_WebWait)
            return self->m_WebWait(self->m_hStopEvent, ms);
        return WaitForSingleObject(self->m_hStopEvent, ms) == WAIT_OBJECT_0;
    };
    // The server answers 0 once it has seen the stop event; a failed start is tried again after 5 s.
    for (;;) {
        const int result = self->m_WebServerMain(port, root.c_str(), "index.asp", self->m_hStopEvent);
        if (result != 0)
            EngineLog().Printf("web server did not start on port %d; trying again in 5 s", port);
        if (stopped(result != 0 ? 5000 : 100))
            return 0;
    }
}

int CSysCore::SysGetNetCfg(DdnsConfig* out) {
    AutoLock lock(m_DdnsLock.get());
    if (out)
        *out = m_DdnsConfig;
    return 0;
}

int CSysCore::SysSetDDNSConfig(const DdnsConfig& config) {
    AutoLock lock(m_DdnsLock.get());
    m_DdnsConfig = config;
    return 0;
}

int CSysCore::SysStartDDNS() {
    AutoLock lock(m_DdnsLock.get());
    // A record that is not enabled starts nothing.
    if (m_Ddns && m_DdnsConfig.dnsEnable)
        m_Ddns->StartDdns(m_DdnsConfig);
    return 0;
}

int CSysCore::SysStopDDNS() {
    AutoLock lock(m_DdnsLock.get());
    if (m_Ddns)
        m_Ddns->StopDdns();
    return 0;
}
