// Keeps the station's address registered: the DDNS module's thread runs, in rounds 10 s apart, the
// client of the configured mode: 0 IP-server registration, 1 DynDNS-style update over HTTP,
// 2 router-style DDNS. Every wait ends at once when the module stops.
#pragma once

#include "core/settings_records.h"
#include "platform/win32/sync.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <functional>
#include <string>

// The outside endpoints and built-in values, in one place.
// The router-style client id and key are secrets: never logged or shown.
struct DdnsEndpoints {
    std::string dynDnsHost = "members.dyndns.org"; // update host when the settings name none
    std::string checkIpHost = "checkip.dyndns.org";
    USHORT checkIpPort = 80;
    USHORT ipServerPort = 7070;
    DWORD clientPort = 8000;    // the device-protocol port announced to the IP server (Net record)
    std::string routerSoapHost; // the router-style service's web-service host: set by the installation
    USHORT routerSoapPort = 80;
    std::string routerNamespace = "http://tempuri.org/";
    USHORT routerPort = 6060;
    DWORD routerClientId = 0x7C1DA5B3;
    DWORD routerClientKey = 0x5B31C09E;
    USHORT routerLocalPort = 6060;     // the keep-alive's own UDP port
    int routerKeepAlivePasses = 60;    // a keep-alive every this many passes
    DWORD routerPassMs = 1000;         // one pass
    DWORD routerLogoutRetryMs = 10000; // between logout attempts
    DWORD roundWaitMs = 10000;
    DWORD ioTimeoutMs = 10000;
};

class CDdnsModule;

class CDynDnsClient {
public:
    virtual ~CDynDnsClient() = default;
    // The update loop: 0 when stopped, -1 on failure.
    int Run(CDdnsModule& module, const char* server, USHORT port, const char* user, const char* password,
            const char* domain, bool wildcard, bool offline);
    // 0 for good or nochg; -1 another reply or a network failure; -2 a missing argument.
    [[nodiscard]] int Update(CDdnsModule& module, const char* server, USHORT port, const char* user,
                             const char* password, const char* domain, bool wildcard, bool offline);
    // The public address (network order), or 0.
    ULONG CheckIp(CDdnsModule& module);
    static ULONG GetLocalAddress();
    // The update path (kind 0 dyndns, 1 statdns) with URL-encoded values; -1/-2 as its length on
    // refusal.
    static int BuildUpdatePath(int kind, const char* hostname, bool wildcard, bool offline,
                               std::string& path);
    // The GET request for the configured host; -1 when longer than 1024 bytes, -2 a missing argument.
    static int BuildRequest(const std::string& path, const std::string& host, const char* user,
                            const char* password, std::string& request);
    // The code of the first known reply word of the body, or -1.
    static int ParseReply(const std::string& response);
    // Receives until the peer closes or 1024 bytes would overflow; -1 when nothing came.
    [[nodiscard]] static int Receive(SOCKET s, std::string& data, DWORD waitMs,
                                     const std::atomic<bool>* stop);
};

// The 62-byte registration with an IP server, repeated every 185 s.
class CIpRegisterClient {
public:
    virtual ~CIpRegisterClient() = default;
    // The local IPv4 address (network order) and its MAC: by default those of the interface that
    // holds the default route.
    std::function<bool(ULONG& address, BYTE mac[6])> localAdapter;

    BOOL RegisterLoop(CDdnsModule& module, ULONG serverAddress);
    [[nodiscard]] int Register(CDdnsModule& module, ULONG serverAddress);
    std::string BuildMessage(ULONG localAddress, const BYTE mac[6], USHORT port) const;
    static int ParseAddress(const char* text, ULONG& address);
    int Status() const { return m_status; }

private:
    std::atomic<int> m_status{2};
};

// The router-style DDNS client: a SOAP query names the DDNS server, a text dialogue on TCP logs in
// and registers the domain, encrypted UDP keep-alives hold the registration, a logout ends it.
class CRouterDdnsClient {
public:
    struct Session {
        std::string key; // the challenge text (base64)
        DWORD session = 0;
        DWORD sequence = 0;
    };
    // 0 when the keep-alive ended because the module stopped, -1 otherwise.
    int Run(CDdnsModule& module, const char* user, const char* password, const char* domain);
    // 0 with the server's name, above 0 on failure.
    [[nodiscard]] int QueryServer(CDdnsModule& module, const char* user, const char* password,
                                  const char* version, std::string& server);
    [[nodiscard]] int Login(CDdnsModule& module, const std::string& server, const char* user,
                            const char* password, const char* domain);
    // The base64 answer to a challenge; empty when the challenge decodes to fewer than 10 bytes.
    static std::string Answer(const char* user, const char* password, const std::string& challenge,
                              DWORD clientId, DWORD clientKey);
    [[nodiscard]] int KeepAlive(CDdnsModule& module, const std::string& server);
    int Logout(CDdnsModule& module, SOCKET s, const sockaddr_in& to);
    // The 20-byte request with bytes 4..19 encrypted under the session key.
    std::string Packet(DWORD opcode, DWORD sequence) const;
    const Session& Current() const { return m_session; }

private:
    bool ReadReply(const std::string& datagram, DWORD& opcode, DWORD& sequence) const;
    Session m_session;
    int m_failures = 0; // kept from run to run
};

class CDdnsModule {
public:
    CDdnsModule();
    virtual ~CDdnsModule();
    CDdnsModule(const CDdnsModule&) = delete;
    CDdnsModule& operator=(const CDdnsModule&) = delete;

    DdnsEndpoints endpoints;

    int Start(const DdnsConfig& settings);
    int Stop();

    // For the clients: wait up to ms; true when the module stops.
    bool WaitStop(DWORD milliseconds);
    const std::atomic<bool>& StopFlag() const { return m_stop; }
    CIpRegisterClient& IpClient() { return m_ipClient; }
    // Rounds run so far (for the caller's status).
    std::atomic<int> rounds{0};

private:
    static DWORD WINAPI UpdateThread(LPVOID self);
    void Run();

    HANDLE m_stopEvent;
    CDynDnsClient m_dynDns;
    CIpRegisterClient m_ipClient;
    CRouterDdnsClient m_router;
    bool m_started = false;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    DdnsConfig m_settings;
};
