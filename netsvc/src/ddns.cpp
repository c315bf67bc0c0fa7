/*
 * Keeps a device's address registered with one of three services: an IP server, a DynDNS-style
 * HTTP service, or a router-style service with a TCP login and UDP keep-alives. CDdnsModule::Start
 * copies the settings and starts a worker thread; a round there calls the client that dnsIndex
 * selects, which stays in its own loop until it fails or the module stops, and the next round
 * follows after a wait. The clients take time-outs and endpoints from the module and watch its
 * stop flag and stop event, both raised by Stop before it waits for the thread.
 */
#include "netsvc/ddns.h"

#include "netsvc/crypto.h"
#include "netsvc/net_util.h"
#include "platform/net/socket.h"
#include "server/protocol/digest.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/time.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kAgent[] = "Vykmarine-dvrdvs-1.0.0";

struct ReplyWord {
    const char* word;
    const char* text;
};
// The order matters: ParseReply returns the row number counted from 1, and Update takes 5 ("good")
// and 6 ("nochg") as success. A row inserted before these would change that meaning.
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

// Letters, digits and - . _ ~ pass, and any other byte becomes % with two hexadecimal digits: "a
// b" gives "a%20b". The bytes are unsigned, so those from 0x80 up still give a table index of 0 to
// 15. A null text gives an empty string.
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
    // The first call is meant to fail: with no buffer it reports the size needed.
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
    // Kind 0 is a dynamic host and kind 1 a static one; kind 2 is refused with -1 and any other
    // with -2.
    if (kind == 2)
        return -1;
    if (kind != 0 && kind != 1)
        return -2;
    // The empty myip leaves it to the service to work out the address.
    path = std::string("/nic/update?system=") + (kind == 0 ? "dyndns" : "statdns") +
           "&hostname=" + UrlEncode(hostname) + "&myip=&wildcard=" + (wildcard ? "ON" : "OFF") +
           "&mx=NO&backmx=NO&offline=" + (offline ? "YES" : "NO");
    return path.size() > 1024 ? -1 : int(path.size());
}

// Returns -2 when a part is missing and -1 when the request is longer than 1024 bytes, otherwise
// its length. The credentials are user:password in Base64, as Basic authentication wants.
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
        // Skips line ends, blanks and control characters. The position may reach the end of the
        // text; substr still accepts that and gives an empty line, which ends the loop.
        while (at < response.size() && static_cast<unsigned char>(response[at]) < '!')
            ++at;
        const size_t end = response.find('\n', at);
        const std::string line =
            response.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        // The length includes the line end. A longer line is taken as a reply of another kind, for
        // instance a web page.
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

// Reads until the peer closes, the wait ends or 1024 bytes would be exceeded. An HTTP/1.1 server
// may keep the connection open, so a time-out after some data is a normal end. A piece that does
// not fit is left out whole: with 600 bytes held and 500 arriving, 600 are returned.
int CDynDnsClient::Receive(SOCKET s, std::string& data, DWORD waitMs, const std::atomic<bool>* stop) {
    data.clear();
    char buffer[1024];
    while (true) {
        std::size_t n = 0;
        switch (
            net::RecvSome(int(s), buffer, sizeof buffer, &n, net::Limits{int(waitMs), net::kForever, stop})) {
        case net::Status::Ok:
            break;
        case net::Status::Closed:
            return int(data.size());
        case net::Status::Failed:
            return -1;
        default:
            return data.empty() ? -1 : int(data.size());
        }
        if (data.size() + n > 1024)
            return int(data.size());
        data.append(buffer, n);
    }
}

// One update over a new connection: 0 when the service answered "good" or "nochg", -2 when an
// argument is missing, -1 for any other failure. Port 0 stands for 80.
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

// Asks a web page for the public address, the one a router in front of this machine shows to the
// outside. Returns it in network byte order, or 0 when it could not be learned.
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
    // Taking out the blanks makes the search independent of the spacing, so "Current IP Address: "
    // is found as "CurrentIPAddress:".
    std::string compact;
    for (char c : response) {
        if (c != ' ' && compact.size() < 1023)
            compact += c;
    }
    const size_t marker = compact.find("CurrentIPAddress:");
    if (marker == std::string::npos)
        return 0;
    // The marker has 17 characters, and 15 is the length of the longest dotted address, so without
    // a closing tag no more than that is taken.
    const size_t from = marker + 17;
    const size_t to = compact.find("</", from);
    const std::string text =
        compact.substr(from, std::min<size_t>(to == std::string::npos ? 15 : to - from, 15));
    ULONG address = 0;
    // ParseAddress also accepts an empty text and gives address 0, which therefore needs its own
    // test.
    if (CIpRegisterClient::ParseAddress(text.c_str(), address) != 1 || !address)
        return 0;
    return htonl(address);
}

// The address that the machine's own name resolves to, or 0. Run uses it just to notice a change
// and does not send it.
ULONG CDynDnsClient::GetLocalAddress() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return 0;
    const ULONG address = netsvc::ResolveAddress(name);
    return address == INADDR_NONE ? 0 : address;
}

// Updates when the local or the public address changes, or when the last update is more than 15
// days old. If a local address is found, the first pass updates at once; a minute later the second
// pass compares the public address with the initial 0 and updates again. After that an unchanged
// address costs one check a minute. Returns 0 when the module stops and -1 on failure.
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
                // Counts failed checks since the last one that worked. With 15 seconds between
                // them, 86400 failures span about 15 days or more.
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
                // An unchanged address is still sent again after this time, so the registration is
                // renewed.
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
            // A failed update leaves the loop; the module calls again after its round wait, and
            // the addresses remembered here start from 0 once more.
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
    // A letter ends the test at once, so the module knows a host name by the result 0 and resolves
    // it instead.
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
    // The first field is the length of the whole message, itself included: 17 bytes up to the
    // address, then 4 + 8, 4 + 13, 4 + 6 and 4 + 2, together 62. Each of the last four fields
    // follows its own length, so changing one of the texts means changing its length and this
    // total.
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
    // The port goes low byte first, unlike the address above.
    m += char(port & 0xFF);
    m += char(port >> 8);
    return m;
}

// One registration: sends the message and reads the answer on a connection of its own. Returns 1
// when the server accepted, and 0 for a refusal as well as for any failure on the way.
int CIpRegisterClient::Register(CDdnsModule& module, ULONG serverAddress) {
    const DdnsEndpoints& e = module.endpoints;
    const SOCKET s = netsvc::TcpConnect(serverAddress, e.ipServerPort, e.ioTimeoutMs, &module.StopFlag());
    if (s == INVALID_SOCKET)
        return 0;
    // Lingering for zero seconds makes closesocket reset the connection at once, so it does not
    // stay behind in the TIME_WAIT state.
    linger hard{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    ULONG local = 0;
    BYTE mac[6] = {};
    // When the localAdapter hook is set, it replaces the search through the system's adapters.
    const bool haveAdapter = localAdapter ? localAdapter(local, mac) : DefaultRouteAdapter(local, mac);
    int result = 0;
    if (haveAdapter) {
        const std::string message = BuildMessage(local, mac, USHORT(e.clientPort));
        BYTE length[4];
        const net::Limits wait{int(e.ioTimeoutMs), net::kForever, &module.StopFlag()};
        if (netsvc::SendAll(s, message.data(), message.size()) &&
            net::RecvExact(int(s), length, 4, wait) == net::Status::Ok) {
            // The length is little-endian and counts its own 4 bytes.
            const DWORD total =
                DWORD(length[0]) | DWORD(length[1]) << 8 | DWORD(length[2]) << 16 | DWORD(length[3]) << 24;
            char body[48];
            // The limits leave 1 to 43 bytes to read, which fit the body. The result is byte 8 of
            // the body, so the shortest answer that can mean success has a total of 13 and a body
            // of 9 bytes.
            if (total >= 5 && total <= 47 && net::RecvExact(int(s), body, total - 4, wait) == net::Status::Ok)
                result = total - 4 > 8 && body[8] == 1 ? 1 : 0;
        }
    }
    closesocket(s);
    return result;
}

// Registers again and again until the module stops. The status is 1 after an accepted
// registration, 2 after a failed one and 10 without a server address.
BOOL CIpRegisterClient::RegisterLoop(CDdnsModule& module, ULONG serverAddress) {
    m_status = 2;
    while (!module.StopFlag()) {
        if (serverAddress != 0)
            m_status = Register(module, serverAddress) == 1 ? 1 : 2;
        else
            m_status = 10;
        // 37 waits of 5 seconds put 185 seconds between two registrations; a stop ends the wait at
        // once.
        for (int step = 0; step < 37 && !module.StopFlag(); ++step) {
            if (module.WaitStop(5000))
                break;
        }
    }
    return m_status == 1;
}

// ---- the module ----

CDdnsModule::CDdnsModule() {
    // Winsock counts its users, so this start is paired with the WSACleanup in the destructor.
    WSADATA data;
    WSAStartup(0x0202, &data);
    // Manual-reset, because one stop must end several waits one after another, in the client's
    // loop and then in Run.
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CDdnsModule::~CDdnsModule() {
    // The thread must have ended before the event it waits on is closed.
    Stop();
    CloseHandle(m_stopEvent);
    WSACleanup();
}

// Sleeps for the given time and returns true as soon as a stop is asked for; 0 just looks.
bool CDdnsModule::WaitStop(DWORD milliseconds) {
    return WaitForSingleObject(m_stopEvent, milliseconds) == WAIT_OBJECT_0;
}

// The settings are copied and the stop signals cleared before the thread exists, since it reads
// them from its first step. A call while the module is started changes nothing, so new settings
// need Stop and then Start.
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
    // Both signals are needed: the socket waits watch the flag, and WaitStop watches the event.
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
        // The settings are fixed arrays that may be full to the last byte without a zero, so
        // strnlen bounds the reading.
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
                // A dotted address needs no lookup. It comes in host byte order and is turned
                // round, because TcpConnect takes network order, as ResolveAddress gives it.
                if (CIpRegisterClient::ParseAddress(server.c_str(), address) == 1) {
                    address = htonl(address);
                    resolved = true;
                } else {
                    address = netsvc::ResolveAddress(server);
                    resolved = address != INADDR_NONE;
                }
                if (resolved) {
                    std::fputs("ip server\n", stdout);
                    // Does not come back before the module stops, unlike the two clients below,
                    // which return on failure and are called again in the next round.
                    m_ipClient.RegisterLoop(*this, address);
                }
            } else if (m_settings.dnsIndex == 1) {
                m_dynDns.Run(*this, server.c_str(), m_settings.dnsPort, user.c_str(), password.c_str(),
                             domain.c_str(), false, false);
            } else if (m_settings.dnsIndex == 2) {
                m_router.Run(*this, user.c_str(), password.c_str(), domain.c_str());
            }
        }
        if (WaitStop(endpoints.roundWaitMs))
            break;
    }
}

// ---- router-style DDNS ----

namespace {

DWORD LoadLe32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Gives the text between the first open mark and the next close mark after it. Two marks side by
// side give found with an empty text, so callers that need a value test both.
std::string Between(const std::string& text, const std::string& open, const std::string& close, bool& found) {
    const size_t a = text.find(open);
    const size_t b = a == std::string::npos ? a : text.find(close, a + open.size());
    found = b != std::string::npos;
    return found ? text.substr(a + open.size(), b - a - open.size()) : std::string();
}

// One receive of up to 1024 bytes within the time-out; empty on failure or when the peer closed.
std::string ReceiveOnce(SOCKET s, CDdnsModule& module) {
    char buffer[1024];
    std::size_t n = 0;
    const net::Limits wait{int(module.endpoints.ioTimeoutMs), net::kForever, &module.StopFlag()};
    return net::RecvSome(int(s), buffer, sizeof buffer, &n, wait) == net::Status::Ok ? std::string(buffer, n)
                                                                                     : std::string();
}

bool HasLineBreak(const char* text) {
    return text && std::strpbrk(text, "\r\n");
}

} // namespace

// Builds the login answer: the user name, a blank, a rotated word from the challenge, the client
// id and an HMAC-MD5, together in Base64. Empty when the challenge is unusable or the result does
// not fit 256 characters, which allows a user name of at most 164.
std::string CRouterDdnsClient::Answer(const char* user, const char* password, const std::string& challenge,
                                      DWORD clientId, DWORD clientKey) {
    BYTE key[256];
    const int length = netsvc::Base64DecodeText(challenge.c_str(), key, sizeof key);
    // The word below is read from bytes 6 to 9, so fewer than 10 bytes cannot be used.
    if (length < 10)
        return {};
    const DWORD w = LoadLe32(key + 6) | ~clientKey;
    // The remainder is signed, from -29 to 29. A positive t rotates right and a negative one left:
    // 0x00000021 is 33, so t is 3 and the result 0x20000004; 0xFFFFFFFE is -2 and gives
    // 0xFFFFFFFB. Zero is handled apart because shifting 32 bits by 32 is undefined.
    const int t = int(std::int32_t(w) % 30);
    const DWORD r = t >= 0 ? (t ? (w >> t | w << (32 - t)) : w) : (w << -t | w >> (32 + t));
    BYTE h[16];
    // The decoded challenge is the HMAC key and the password is the message.
    netsvc::HmacMd5(password, std::strlen(password), key, size_t(length), h);
    std::string bytes = std::string(user) + " ";
    PutLe32(bytes, r);
    PutLe32(bytes, clientId);
    bytes.append(reinterpret_cast<const char*>(h), 16);
    char text[256];
    return netsvc::Base64EncodeText(bytes.data(), bytes.size(), text, sizeof text) < 0 ? std::string() : text;
}

// Asks the web service by SOAP which server the client shall log in to. Returns 0 with the name, 1
// when no request could be made, 2 when the exchange broke off, 3 when the service refused and 4
// when the reply names no server.
int CRouterDdnsClient::QueryServer(CDdnsModule& module, const char* user, const char* password,
                                   const char* version, std::string& server) {
    const DdnsEndpoints& e = module.endpoints;
    char digest[33];
    BYTE md5[16];
    // The password goes out as 32 hexadecimal digits of its MD5, so the buffer holds 33
    // characters.
    netsvc::Md5Digest(password, std::strlen(password), md5);
    netsvc::Md5Hex(md5, 16, digest);
    // The user name is put into the XML as it is; these characters would change the document's
    // structure.
    if (HasLineBreak(user) || std::strpbrk(user, "<>&"))
        return 1;
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<soap:Header><AuthHeader xmlns=\"" +
                             e.routerNamespace + "\"><Account>" + user + "</Account><Password>" + digest +
                             "</Password></AuthHeader></soap:Header><soap:Body><GetMiscInfo xmlns=\"" +
                             e.routerNamespace + "\"><clientversion>" + version +
                             "</clientversion></GetMiscInfo></soap:Body></soap:Envelope>\r\n";
    if (e.routerSoapHost.empty())
        return 1; // no service host configured
    const std::string request =
        "POST /userinfo.asmx HTTP/1.1\r\nHost: " + e.routerSoapHost +
        "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nSOAPAction: \"" + e.routerNamespace + "GetMiscInfo\"\r\n\r\n" + body;
    const SOCKET s = netsvc::TcpConnect(netsvc::ResolveAddress(e.routerSoapHost), e.routerSoapPort,
                                        e.ioTimeoutMs, &module.StopFlag());
    if (s == INVALID_SOCKET)
        return 1;
    std::string reply;
    bool ok = netsvc::SendAll(s, request.data(), request.size());
    char buffer[2048];
    // Reads until the server closes or 2048 bytes are held; the condition keeps the room passed to
    // RecvSome above zero. Unlike in Receive above, a time-out here is a failure even when data
    // has come.
    while (ok && reply.size() < sizeof buffer) {
        std::size_t n = 0;
        const net::Status got = net::RecvSome(int(s), buffer, sizeof buffer - reply.size(), &n,
                                              net::Limits{5000, net::kForever, &module.StopFlag()});
        if (got == net::Status::Closed)
            break;
        if (got != net::Status::Ok) {
            ok = false;
            break;
        }
        reply.append(buffer, n);
    }
    closesocket(s);
    if (!ok)
        return 2;
    bool found = false;
    const std::string result = Between(reply, "<GetMiscInfoResult>", "</GetMiscInfoResult>", found);
    // Only the digits 0 say success; any other number, however long, is a refusal.
    if (!found || result.empty() || result.find_first_not_of('0') != std::string::npos)
        return 3;
    server = Between(reply, "<PHServer>", "</PHServer>", found);
    // The name ends at the first blank and has at most 63 characters. Without a blank find gives
    // the largest size_t value, so the minimum is 63.
    server = server.substr(0, std::min(server.find(' '), size_t(63)));
    return found && !server.empty() ? 0 : 4;
}

// Carries out the dialogue in its fixed order: greeting, AUTH ROUTER, challenge and answer, REGI,
// CNFM, QUIT. It leaves the key, session number and first sequence number in m_session, which the
// UDP packets need.
int CRouterDdnsClient::Login(CDdnsModule& module, const std::string& server, const char* user,
                             const char* password, const char* domain) {
    const DdnsEndpoints& e = module.endpoints;
    // The domain and user go into command lines: a line break would add a command of its own.
    if (HasLineBreak(domain) || HasLineBreak(user))
        return -1;
    const SOCKET s =
        netsvc::TcpConnect(netsvc::ResolveAddress(server), e.routerPort, e.ioTimeoutMs, &module.StopFlag());
    if (s == INVALID_SOCKET)
        return -1;
    int result = -1;
    // The loop runs once; it lets a failed step break out to the closesocket below.
    do {
        if (ReceiveOnce(s, module).empty() || !netsvc::SendAll(s, "AUTH ROUTER\r\n", 13))
            break;
        const std::string challenge = ReceiveOnce(s, module);
        // Without this test the subtraction below would wrap for a reply shorter than 6 bytes.
        if (challenge.size() < 6)
            break;
        // Takes off the reply code with its blank in front and the CR LF at the end: a reply of 20
        // bytes leaves 14, from position 4. The text is kept because Packet and ReadReply decode
        // it again as their cipher key.
        m_session.key = challenge.substr(4, std::min<size_t>(challenge.size() - 6, 255));
        const std::string answer = Answer(user, password, m_session.key, e.routerClientId, e.routerClientKey);
        if (answer.empty() || !netsvc::SendAll(s, (answer + "\r\n").data(), answer.size() + 2) ||
            ReceiveOnce(s, module).empty())
            break;
        const std::string regi = std::string("REGI A ") + domain + "\r\n";
        if (!netsvc::SendAll(s, regi.data(), regi.size()) || ReceiveOnce(s, module).empty())
            break;
        if (!netsvc::SendAll(s, "CNFM\r\n", 6))
            break;
        const std::string confirm = ReceiveOnce(s, module);
        unsigned long session = 0, sequence = 0;
        // "250 12 34" gives session 12 and sequence 34; any other form means the registration was
        // not confirmed.
        if (std::sscanf(confirm.c_str(), "250 %lu %lu", &session, &sequence) != 2)
            break;
        m_session.session = DWORD(session);
        m_session.sequence = DWORD(sequence);
        if (!netsvc::SendAll(s, "QUIT\r\n", 6))
            break;
        // The answer to QUIT is not looked at, since the session is already confirmed.
        ReceiveOnce(s, module);
        result = 0;
    } while (false);
    closesocket(s);
    return result;
}

// Builds a datagram of 20 bytes: the session number in clear, then 16 encrypted bytes with the
// opcode, the sequence number, a check value and a zero. The check value makes the three sum to 0
// modulo 2^32: for opcode 10 and sequence 34 it is 0xFFFFFFD4.
std::string CRouterDdnsClient::Packet(DWORD opcode, DWORD sequence) const {
    std::string plain;
    PutLe32(plain, m_session.session);
    PutLe32(plain, opcode);
    PutLe32(plain, sequence);
    PutLe32(plain, DWORD(0) - (sequence + opcode));
    PutLe32(plain, 0);
    BYTE key[256];
    const int length = netsvc::Base64DecodeText(m_session.key.c_str(), key, sizeof key);
    netsvc::Blowfish cipher;
    cipher.SetKey(key, length > 0 ? size_t(length) : 0);
    // Leaves out the session number. The 16 bytes are two whole Blowfish blocks, so nothing in
    // this range stays in clear.
    cipher.Encrypt(plain.data() + 4, plain.data() + 4, 16);
    return plain;
}

// A reply has 24 bytes, 4 more than a request. Bytes 4 to 19 are decrypted and give the opcode and
// the sequence number, which the caller judges; false means just a wrong length.
bool CRouterDdnsClient::ReadReply(const std::string& datagram, DWORD& opcode, DWORD& sequence) const {
    if (datagram.size() != 24)
        return false;
    BYTE key[256];
    const int length = netsvc::Base64DecodeText(m_session.key.c_str(), key, sizeof key);
    netsvc::Blowfish cipher;
    cipher.SetKey(key, length > 0 ? size_t(length) : 0);
    BYTE plain[24];
    std::memcpy(plain, datagram.data(), 24);
    cipher.Decrypt(plain + 4, plain + 4, 16);
    opcode = LoadLe32(plain + 4);
    sequence = LoadLe32(plain + 8);
    return true;
}

namespace {
// One reply datagram, empty when none came within `waitMs` (0: only one already there).
std::string ReceiveReply(SOCKET s, DWORD waitMs) {
    char buffer[64];
    std::size_t n = 0;
    const net::Limits wait = waitMs ? net::Idle(int(waitMs)) : net::Limits{};
    return net::ReceiveDatagram(int(s), buffer, sizeof buffer, &n, nullptr, wait) == net::Status::Ok
               ? std::string(buffer, n)
               : std::string();
}

// A lost request shows as a missing reply, which the callers count as a failure.
void SendRequest(SOCKET s, const std::string& packet, const sockaddr_in& to) {
    const net::Endpoint at{to.sin_addr.s_addr, to.sin_port};
    (void)net::SendDatagram(int(s), packet.data(), packet.size(), &at);
}

// Accepts a sequence number from 2 below to 2 above the one sent. The unsigned arithmetic also
// holds across the wrap: for 34 sent, 32 gives 0 and 36 gives 4, while 31 gives 0xFFFFFFFF and is
// refused.
bool InWindow(DWORD got, DWORD sent) {
    return DWORD(got - sent + 2) <= 4;
}
} // namespace

// Sends opcode 11 and waits up to a second for its answer, opcode 51, passing over other replies.
// Returns 0 when it came and -1 otherwise.
int CRouterDdnsClient::Logout(CDdnsModule&, SOCKET s, const sockaddr_in& to) {
    const DWORD sent = m_session.sequence++;
    const std::string packet = Packet(11, sent);
    SendRequest(s, packet, to);
    // A short wait: the answer to a datagram just sent is rarely there at once, and replies to
    // earlier keep-alives may still be queued in front of it.
    const ULONGLONG end = GetTickCount64() + 1000;
    while (GetTickCount64() < end) {
        DWORD opcode = 0, sequence = 0;
        // The added millisecond keeps the wait above zero when the end is reached between the two
        // readings of the clock; zero would mean not waiting at all.
        const std::string reply = ReceiveReply(s, DWORD(end - GetTickCount64()) + 1);
        if (reply.empty())
            break;
        if (ReadReply(reply, opcode, sequence) && opcode == 51 && InWindow(sequence, sent))
            return 0;
    }
    return -1;
}

// Sends a keep-alive datagram once every routerKeepAlivePasses passes until the module stops or
// the replies fail, then logs out. Returns 0 after a stop and a negative code after a failure.
int CRouterDdnsClient::KeepAlive(CDdnsModule& module, const std::string& server) {
    const DdnsEndpoints& e = module.endpoints;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(e.routerLocalPort);
    unsigned long nonBlocking = 1;
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return -1;
    }
    int result = 0;
    for (int pass = 0; !module.StopFlag() && result == 0; ++pass) {
        // Pass 0 meets the condition, so the first keep-alive follows the login at once.
        if (pass % e.routerKeepAlivePasses == 0) {
            const DWORD sent = m_session.sequence++;
            const std::string packet = Packet(10, sent);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(e.routerPort);
            // The name is resolved again for each packet, so a server that moves to another
            // address is followed.
            to.sin_addr.s_addr = netsvc::ResolveAddress(server);
            SendRequest(s, packet, to);
            // The reply to an earlier packet, if one came.
            const std::string reply = ReceiveReply(s, 0);
            DWORD opcode = 0, sequence = 0;
            if (reply.empty()) {
                // The test sees the count before it is raised: starting from 0, two missing
                // replies are tolerated and the third in a row ends the session. The first pass
                // often counts one, because its reply has had no time to arrive; a good reply in
                // the next pass clears it.
                if (m_failures++ == 2) {
                    m_failures = 0;
                    result = -2;
                }
            } else if (ReadReply(reply, opcode, sequence)) {
                // Opcode 50 answers the keep-alive. The reply often belongs to an earlier packet,
                // which is why a window of sequence numbers is accepted.
                if (opcode == 50 && InWindow(sequence, sent))
                    m_failures = 0;
                else if (m_failures == 3)
                    result = -3;
                else
                    ++m_failures;
            } else if (m_failures++ == 2) {
                result = -4;
            }
        }
        if (result == 0)
            module.WaitStop(e.routerPassMs);
    }
    // The code -2 means that no replies came, so a logout would wait in vain. After a stop or
    // another failure up to three are tried.
    if (result != -2) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(e.routerPort);
        to.sin_addr.s_addr = netsvc::ResolveAddress(server);
        for (int attempt = 0; attempt < 3 && Logout(module, s, to) != 0; ++attempt) {
            // Three quick attempts when the module stops: its event is already set.
            if (attempt < 2)
                module.WaitStop(e.routerLogoutRetryMs);
        }
    }
    closesocket(s);
    return result;
}

// The steps depend on each other: QueryServer finds the server, Login opens the session there and
// KeepAlive holds it. After a failure the module starts from the first step in its next round,
// with a new login.
int CRouterDdnsClient::Run(CDdnsModule& module, const char* user, const char* password, const char* domain) {
    std::string server;
    if (QueryServer(module, user, password, "9.3.6.2", server) != 0)
        return -1;
    if (Login(module, server, user, password, domain) != 0)
        return -1;
    return KeepAlive(module, server) == 0 ? 0 : -1;
}
