#include "netsvc/ddns.h"

#include "netsvc/net_util.h"
#include "protocol/digest.h"
#include "win32/iphlpapi.h"
#include "win32/time.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kAgent[] = "Vykmarine-dvrdvs-1.0.0";

struct ReplyWord {
    const char* word;
    const char* text;
};
const ReplyWord kReplies[] = {
    {"badsys", "DYNDDNS MSG: system parameter is invalid.\n"},
    {"badagent", "DYNDDNS MSG: useragent that was sent has beed blocked.\n"},
    {"badauth", "DYNDDNS MSG: username or password are incorrect.\n"},
    {"!donator", "DYNDDNS MSG: an option available only to credited users\n"},
    {"good", "DYNDDNS MSG: update complete good\n"},
    {"nochg", "DYNDDNS MSG: IP not changed\n"},
    {"notfqdn", "DYNDDNS MSG: host name specified is not FQDN.\n"},
    {"nohost", "DYNDDNS MSG: hostname not exist\n"},
    {"!yours", "DYNDDNS MSG: hostname not belong to current user\n"},
    {"numhost", "DYNDDNS MSG: too many or too few hosts found.\n"},
    {"abuse", "DYNDDNS MSG: host name blocked for update abuse.\n"},
    {"dnserr", "DYNDDNS MSG: DNS error encountered. better sotp dyndns\n"},
    {"911", "DYNDDNS MSG: serious problem on Dyndns side. better stop dyndns\n"},
};

std::string UrlEncode(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        const unsigned char c = *p;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool Empty(const char* text) {
    return !text || !*text;
}

// The interface of the default route (the first adapter with a gateway), else the first adapter.
bool DefaultRouteAdapter(ULONG& address, BYTE mac[6]) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || !size)
        return false;
    std::vector<BYTE> buffer(size);
    auto* list = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
    if (GetAdaptersInfo(list, &size) != NO_ERROR)
        return false;
    PIP_ADAPTER_INFO chosen = nullptr;
    for (PIP_ADAPTER_INFO a = list; a; a = a->Next) {
        const ULONG gateway = inet_addr(a->GatewayList.IpAddress.String);
        if (gateway != INADDR_NONE && gateway != 0) {
            chosen = a;
            break;
        }
    }
    if (!chosen)
        chosen = list;
    address = inet_addr(chosen->IpAddressList.IpAddress.String);
    std::memcpy(mac, chosen->Address, 6);
    return address != INADDR_NONE;
}

void PutLe32(std::string& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

} // namespace

// ---- DynDNS-style client ----

int CDynDnsClient::BuildUpdatePath(int kind, const char* hostname, bool wildcard, bool offline,
                                   std::string& path) {
    if (kind == 2)
        return -1;
    if (kind != 0 && kind != 1)
        return -2;
    path = std::string("/nic/update?system=") + (kind == 0 ? "dyndns" : "statdns") +
           "&hostname=" + UrlEncode(hostname) + "&myip=&wildcard=" + (wildcard ? "ON" : "OFF") +
           "&mx=NO&backmx=NO&offline=" + (offline ? "YES" : "NO");
    return path.size() > 1024 ? -1 : int(path.size());
}

int CDynDnsClient::BuildRequest(const std::string& path, const std::string& host, const char* user,
                                const char* password, std::string& request) {
    if (path.empty() || host.empty() || Empty(user) || Empty(password))
        return -2;
    const std::string credentials = netproto::Base64Encode(std::string(user) + ":" + password);
    request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Basic " + credentials +
              "\r\nUser-Agent: " + kAgent + "\r\n\r\n";
    return request.size() > 1024 ? -1 : int(request.size());
}

int CDynDnsClient::ParseReply(const std::string& response) {
    const size_t start = response.find("\r\n\r\n");
    if (start == std::string::npos)
        return -1;
    size_t at = start + 4;
    while (at < response.size()) {
        while (at < response.size() && static_cast<unsigned char>(response[at]) < '!')
            ++at;
        const size_t end = response.find('\n', at);
        const std::string line =
            response.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        if (line.size() > 32)
            return -1;
        for (size_t i = 0; i < sizeof kReplies / sizeof kReplies[0]; ++i) {
            if (line.compare(0, std::strlen(kReplies[i].word), kReplies[i].word) == 0) {
                std::fputs(kReplies[i].text, stdout);
                return int(i) + 1;
            }
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return -1;
}

int CDynDnsClient::Receive(SOCKET s, std::string& data, DWORD waitMs, const std::atomic<bool>* stop) {
    data.clear();
    char buffer[1024];
    while (true) {
        if (!netsvc::WaitReadable(s, waitMs, stop))
            return data.empty() ? -1 : int(data.size());
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0)
            return -1;
        if (n == 0 || data.size() + size_t(n) > 1024)
            return int(data.size());
        data.append(buffer, size_t(n));
    }
}

int CDynDnsClient::Update(CDdnsModule& module, const char* server, USHORT port, const char* user,
                          const char* password, const char* domain, bool wildcard, bool offline) {
    if (Empty(server) || Empty(user) || Empty(password) || Empty(domain)) {
        std::fputs("DDNS: server, username, password or domain not specified\n", stdout);
        return -2;
    }
    std::string path, request;
    if (BuildUpdatePath(0, domain, wildcard, offline, path) < 0 ||
        BuildRequest(path, server, user, password, request) < 0)
        return -1;
    const SOCKET s = netsvc::TcpConnect(netsvc::ResolveAddress(server), port ? port : 80,
                                        module.endpoints.ioTimeoutMs, &module.StopFlag());
    if (s == INVALID_SOCKET)
        return -1;
    std::string response;
    int code = -1;
    if (netsvc::SendAll(s, request.data(), request.size()) &&
        Receive(s, response, module.endpoints.ioTimeoutMs, &module.StopFlag()) > 0)
        code = ParseReply(response);
    closesocket(s);
    return code == 5 || code == 6 ? 0 : -1;
}

ULONG CDynDnsClient::CheckIp(CDdnsModule& module) {
    const DdnsEndpoints& e = module.endpoints;
    const SOCKET s = netsvc::TcpConnect(netsvc::ResolveAddress(e.checkIpHost), e.checkIpPort, e.ioTimeoutMs,
                                        &module.StopFlag());
    if (s == INVALID_SOCKET)
        return 0;
    const std::string request =
        "GET / HTTP/1.1\r\nHost: " + e.checkIpHost + "\r\nUser-Agent: " + kAgent + "\r\n\r\n";
    std::string response;
    const bool ok = netsvc::SendAll(s, request.data(), request.size()) &&
                    Receive(s, response, e.ioTimeoutMs, &module.StopFlag()) > 0;
    closesocket(s);
    if (!ok)
        return 0;
    std::string compact;
    for (char c : response) {
        if (c != ' ' && compact.size() < 1023)
            compact += c;
    }
    const size_t marker = compact.find("CurrentIPAddress:");
    if (marker == std::string::npos)
        return 0;
    const size_t from = marker + 17;
    const size_t to = compact.find("</", from);
    const std::string text =
        compact.substr(from, std::min<size_t>(to == std::string::npos ? 15 : to - from, 15));
    ULONG address = 0;
    if (CIpRegisterClient::ParseAddress(text.c_str(), address) != 1 || !address)
        return 0;
    return htonl(address);
}

ULONG CDynDnsClient::GetLocalAddress() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return 0;
    const ULONG address = netsvc::ResolveAddress(name);
    return address == INADDR_NONE ? 0 : address;
}

int CDynDnsClient::Run(CDdnsModule& module, const char* server, USHORT port, const char* user,
                       const char* password, const char* domain, bool wildcard, bool offline) {
    if (Empty(user) || Empty(password) || Empty(domain))
        return -1;
    ULONGLONG lastUpdate = GetTickCount64() / 1000;
    ULONG lastLocal = 0, lastPublic = 0;
    int failures = 0;
    const ULONGLONG kForceSeconds = 1296000; // 15 days
    while (true) {
        bool update = false;
        const ULONG local = GetLocalAddress();
        if (local != lastLocal) {
            lastLocal = local;
            update = true;
        } else {
            const ULONG current = CheckIp(module);
            const ULONGLONG now = GetTickCount64() / 1000;
            if (current == 0) {
                if (++failures >= 86400)
                    return -1;
                if (now - lastUpdate > kForceSeconds) {
                    update = true;
                } else {
                    if (module.WaitStop(15000))
                        return 0;
                    continue;
                }
            } else if (current == lastPublic) {
                failures = 0;
                if (now - lastUpdate > kForceSeconds) {
                    update = true;
                } else {
                    if (module.WaitStop(60000))
                        return 0;
                    continue;
                }
            } else {
                failures = 0;
                lastPublic = current;
                update = true;
            }
        }
        if (update) {
            if (Update(module, server, port, user, password, domain, wildcard, offline) < 0)
                return -1;
            lastUpdate = GetTickCount64() / 1000;
            if (module.WaitStop(60000))
                return 0;
        }
    }
}

// ---- IP-server registration ----

int CIpRegisterClient::ParseAddress(const char* text, ULONG& address) {
    address = 0;
    if (!text || !*text)
        return 1;
    int dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (!(*p >= '0' && *p <= '9') && *p != ' ')
            return 0;
    }
    unsigned a, b, c, d;
    if (dots != 3 || std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return 0;
    address = ULONG(a) << 24 | ULONG(b) << 16 | ULONG(c) << 8 | ULONG(d);
    return 1;
}

std::string CIpRegisterClient::BuildMessage(ULONG localAddress, const BYTE mac[6], USHORT port) const {
    std::string m;
    PutLe32(m, 62);
    PutLe32(m, 0);
    PutLe32(m, 1);
    m += char(1);
    m.append(reinterpret_cast<const char*>(&localAddress), 4); // network order: first octet first
    PutLe32(m, 8);
    m += "Tavo3000";
    PutLe32(m, 13);
    m += "KWZQT58316947";
    PutLe32(m, 6);
    m.append(reinterpret_cast<const char*>(mac), 6);
    PutLe32(m, 2);
    m += char(port & 0xFF);
    m += char(port >> 8);
    return m;
}

int CIpRegisterClient::Register(CDdnsModule& module, ULONG serverAddress) {
    const DdnsEndpoints& e = module.endpoints;
    const SOCKET s = netsvc::TcpConnect(serverAddress, e.ipServerPort, e.ioTimeoutMs, &module.StopFlag());
    if (s == INVALID_SOCKET)
        return 0;
    linger hard{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    ULONG local = 0;
    BYTE mac[6] = {};
    const bool haveAdapter = localAdapter ? localAdapter(local, mac) : DefaultRouteAdapter(local, mac);
    int result = 0;
    if (haveAdapter) {
        const std::string message = BuildMessage(local, mac, USHORT(e.clientPort));
        BYTE length[4];
        if (netsvc::SendAll(s, message.data(), message.size()) &&
            netsvc::WaitReadable(s, e.ioTimeoutMs, &module.StopFlag()) &&
            recv(s, reinterpret_cast<char*>(length), 4, 0) == 4) {
            const DWORD total =
                DWORD(length[0]) | DWORD(length[1]) << 8 | DWORD(length[2]) << 16 | DWORD(length[3]) << 24;
            char body[48];
            if (total >= 5 && total <= 47 && netsvc::WaitReadable(s, e.ioTimeoutMs, &module.StopFlag()) &&
                recv(s, body, int(total - 4), 0) == int(total - 4))
                result = total - 4 > 8 && body[8] == 1 ? 1 : 0;
        }
    }
    closesocket(s);
    return result;
}

BOOL CIpRegisterClient::RegisterLoop(CDdnsModule& module, ULONG serverAddress) {
    m_status = 2;
    while (!module.StopFlag()) {
        if (serverAddress != 0)
            m_status = Register(module, serverAddress) == 1 ? 1 : 2;
        else
            m_status = 10;
        for (int step = 0; step < 37 && !module.StopFlag(); ++step) {
            if (module.WaitStop(5000))
                break;
        }
    }
    return m_status == 1;
}

// ---- the module ----

CDdnsModule::CDdnsModule() {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CDdnsModule::~CDdnsModule() {
    Stop();
    CloseHandle(m_stopEvent);
}

bool CDdnsModule::WaitStop(DWORD milliseconds) {
    return WaitForSingleObject(m_stopEvent, milliseconds) == WAIT_OBJECT_0;
}

int CDdnsModule::Start(const DdnsConfig& settings) {
    if (m_started)
        return 0;
    m_settings = settings;
    m_stop = false;
    ResetEvent(m_stopEvent);
    m_thread = CreateThread(nullptr, 0, UpdateThread, this, 0, nullptr);
    m_started = true;
    return 0;
}

int CDdnsModule::Stop() {
    if (!m_started)
        return 0;
    m_stop = true;
    SetEvent(m_stopEvent);
    // Every wait of the clients watches the stop flag or the event, so the thread ends soon;
    // waiting for it keeps the module alive as long as the thread uses it.
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    ResetEvent(m_stopEvent);
    m_started = false;
    return 0;
}

DWORD WINAPI CDdnsModule::UpdateThread(LPVOID self) {
    static_cast<CDdnsModule*>(self)->Run();
    return 0;
}

void CDdnsModule::Run() {
    while (!WaitStop(10)) {
        std::string server(m_settings.dnsServDomain,
                           strnlen(m_settings.dnsServDomain, sizeof m_settings.dnsServDomain));
        if (server.empty())
            server = endpoints.dynDnsHost;
        const std::string user(m_settings.dnsUser, strnlen(m_settings.dnsUser, sizeof m_settings.dnsUser));
        const std::string password(m_settings.dnsPassword,
                                   strnlen(m_settings.dnsPassword, sizeof m_settings.dnsPassword));
        const std::string domain(m_settings.dnsTavoDomain,
                                 strnlen(m_settings.dnsTavoDomain, sizeof m_settings.dnsTavoDomain));
        m_stop = WaitStop(0);
        ++rounds;
        if (m_settings.dnsEnable) {
            if (m_settings.dnsIndex == 0) {
                ULONG address = 0;
                bool resolved = false;
                if (CIpRegisterClient::ParseAddress(server.c_str(), address) == 1) {
                    address = htonl(address);
                    resolved = true;
                } else {
                    address = netsvc::ResolveAddress(server);
                    resolved = address != INADDR_NONE;
                }
                if (resolved) {
                    std::fputs("ip server\n", stdout);
                    m_ipClient.RegisterLoop(*this, address);
                }
            } else if (m_settings.dnsIndex == 1) {
                m_dynDns.Run(*this, server.c_str(), m_settings.dnsPort, user.c_str(), password.c_str(),
                             domain.c_str(), false, false);
            }
        }
        if (WaitStop(endpoints.roundWaitMs))
            break;
    }
}
