// The real Vidmesh: a client of the station's device protocol through the device SDK. Device
// information and the IP channel configuration are answered as the markup texts the controls read.
// Live and played-back streams go to a player port that draws into the instance's play window;
// the same data can be written to a local record file.
#include "controls/shared/clip_start.h"
#include "controls/shared/common.h"
#include "controls/shared/markup.h"
#include "controls/shared/vidmesh.h"

#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/reelctl/reelctl.h"
#include "sdk/scoutra/scoutra.h"

#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace ctl {

namespace {

std::once_flag g_init;
std::mutex g_openerLock;
FarconfOpener g_opener; // under g_openerLock
// What each login of this process learnt of its device, for the instances that share the login: their
// files carry the same server name.
std::mutex g_loginsLock;
std::map<int32_t, OMBRA_DEVICE_INFO> g_logins; // under g_loginsLock

std::string Element(const char* name, int value) {
    return std::string("<") + name + ">" + std::to_string(value) + "</" + name + ">";
}

std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + EscapeMarkupText(text) + "</" + name + ">";
}

// The station's device type; its IP-channel table has 32 digital slots, device channels 32..63.
constexpr int kStationType = 253;
constexpr int kDigitalSlots = 32;
constexpr int kChannels = 32 + kDigitalSlots;

// A fixed-size text field up to its terminator.
template <std::size_t N> std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The text of element `name` inside the first `parent` element of a document; "" when missing.
std::string ChildText(const std::string& document, const char* parent, const char* name) {
    MarkupDocument doc;
    if (!doc.Load(document.c_str()) || !doc.FindElement(parent) || !doc.FindChildElement(name))
        return {};
    return doc.ChildElementText();
}

// A whole decimal number (sign allowed), nothing for anything else.
std::optional<long> Number(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end)
        return std::nullopt;
    return v;
}

// Discovery through the finder library: the devices that answer within a window, each once (the
// finder reports every device again at each inquiry; the last report counts).
struct FoundDevice {
    std::string name, serial, mac, address, mask, version;
    int type = 0, port = 0, channels = 0;
};
constexpr auto kDiscoveryWindow = std::chrono::milliseconds(1500);
std::mutex g_foundLock;
std::vector<FoundDevice>* g_found = nullptr; // the collection that runs, under g_foundLock

void OnFound(const char* name, const char* serial, const char* mac, const char* address, const char* mask,
             int type, int port, int channels, int, const char* version, const char*, const char*, int) {
    std::lock_guard lk(g_foundLock);
    if (!g_found)
        return;
    FoundDevice d{name, serial, mac, address, mask, version, type, port, channels};
    for (FoundDevice& known : *g_found)
        if (known.mac == d.mac)
            return void(known = std::move(d));
    g_found->push_back(std::move(d));
}

// False when discovery could not start (its socket, or another finder of this process runs).
bool Discover(std::vector<FoundDevice>& found) {
    static std::mutex running; // one collection at a time in the process
    std::lock_guard run(running);
    {
        std::lock_guard lk(g_foundLock);
        g_found = &found;
    }
    const bool started = BRIX_Start(&OnFound) != 0;
    if (started) {
        std::this_thread::sleep_for(kDiscoveryWindow);
        BRIX_Stop(); // no report runs after it returns
    }
    std::lock_guard lk(g_foundLock);
    g_found = nullptr;
    return started;
}

// "<folder>\<name>" with the folder's trailing separator kept single.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

std::string StampText() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[64];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
    DWORD written = 0;
    return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// Where one stream's data goes: the player port (opened on the stream header) and the files that
// record it. Fed on the SDK's thread, driven from the caller's.
class MediaSink {
public:
    explicit MediaSink(bool file) : m_fileMode(file) {}
    ~MediaSink() { Close(); }

    void OnData(uint32_t type, const uint8_t* data, uint32_t size) {
        if (m_closing) // let go of: what still comes is dropped
            return;
        std::lock_guard lk(m_lock);
        if (type == OMBRA_DATA_HEADER) {
            if (size != REELIX_STREAM_HEADER_SIZE)
                return;
            m_header.assign(data, data + size);
            OpenPort();
            for (HANDLE f : {m_record, m_save})
                if (f != INVALID_HANDLE_VALUE && !m_wroteHeader[f == m_save])
                    m_wroteHeader[f == m_save] = WriteAll(f, data, size);
            return;
        }
        if (type != OMBRA_DATA_STREAM)
            return;
        m_bytes += size;
        // Live data goes into both files as it comes; a played-back file's save file takes what the
        // player has shown (see Settle).
        for (int i = 0; i < (m_fileMode ? 1 : 2); ++i) {
            HANDLE f = i ? m_save : m_record;
            if (f != INVALID_HANDLE_VALUE && m_wroteHeader[i] && !WriteStream(i, data, size))
                m_writeFailed[i] = true;
        }
        if (m_fileMode)
            m_shown.Give(data, size);
        // A played-back file waits for room in the player (the transfer follows its pace); live data
        // that does not fit is dropped.
        for (int tries = 0; m_port >= 0 && !Reelix_InputData(m_port, data, size); ++tries) {
            if (!m_fileMode || m_closing || Reelix_GetLastError(m_port) != REELIX_BUF_OVER || tries > 500)
                break;
            m_lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_lock.lock();
        }
        if (m_fileMode)
            Settle();
    }
    // Writes what the player has shown since the last call into the save file of a played-back file.
    void Flush() {
        std::lock_guard lk(m_lock);
        if (m_fileMode)
            Settle();
    }

    bool SetWindow(HWND window) {
        std::lock_guard lk(m_lock);
        m_window = window;
        return m_port < 0 || Reelix_Play(m_port, window);
    }
    // Opens a record (slot 0) or save (slot 1) file; the stream header goes first.
    bool OpenFile(int slot, const std::string& path) {
        std::lock_guard lk(m_lock);
        HANDLE& f = slot ? m_save : m_record;
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
        f = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        m_writeFailed[slot] = false;
        m_wroteHeader[slot] = false;
        m_start[slot].reset(); // the file begins at the next key frame
        if (f == INVALID_HANDLE_VALUE)
            return false;
        if (!m_header.empty() && !(m_wroteHeader[slot] = WriteAll(f, m_header.data(), m_header.size()))) {
            CloseHandle(f);
            f = INVALID_HANDLE_VALUE;
            return false;
        }
        // A clip of a played-back file starts at the picture shown now, though the transfer has run
        // ahead of it; before the first picture is shown, at the stream's start (the player may
        // already have taken in the first key frame, which it has yet to show).
        if (slot == 1 && m_fileMode)
            m_shown.BeginClip(Played(), Shown());
        return true;
    }
    // Closes a file; false when a write to it had failed.
    bool CloseFile(int slot) {
        std::lock_guard lk(m_lock);
        HANDLE& f = slot ? m_save : m_record;
        if (f == INVALID_HANDLE_VALUE)
            return false;
        if (slot == 1 && m_fileMode)
            Settle();
        const bool ok = CloseHandle(f) && !m_writeFailed[slot];
        f = INVALID_HANDLE_VALUE;
        return ok;
    }
    bool FileOpen(int slot) {
        std::lock_guard lk(m_lock);
        return (slot ? m_save : m_record) != INVALID_HANDLE_VALUE;
    }
    // The player's display buffer in frames: given to the port now when it is open, else when the
    // stream header opens it. False when the open port refuses it.
    bool SetDisplayBuffer(DWORD frames) {
        std::lock_guard lk(m_lock);
        m_displayBuffer = frames;
        return m_port < 0 || Reelix_SetDisplayBuf(m_port, frames) != FALSE;
    }
    // The player port, -1 before the stream header came.
    LONG Port() {
        std::lock_guard lk(m_lock);
        return m_port;
    }
    // Milliseconds of stream time shown since the first picture; -1 before one.
    long long PlayedMs() const {
        const long long first = m_firstStamp.load(), last = m_lastStamp.load();
        return first < 0 || last < 0 ? -1 : last - first;
    }
    std::int64_t Bytes() const { return m_bytes.load(); }
    // The stream is let go of: data that still comes neither waits for room in the player nor goes
    // anywhere, so that its transfer ends at once when stopped.
    void Leave() { m_closing = true; }
    void Close() {
        m_closing = true;
        std::lock_guard lk(m_lock);
        for (HANDLE* f : {&m_record, &m_save})
            if (*f != INVALID_HANDLE_VALUE) {
                CloseHandle(*f);
                *f = INVALID_HANDLE_VALUE;
            }
        if (m_port >= 0) {
            Reelix_StopSoundShare(m_port);
            Reelix_Stop(m_port);
            Reelix_CloseStream(m_port);
            Reelix_FreePort(m_port);
            m_port = -1;
        }
    }

private:
    void OpenPort() {
        if (m_port >= 0)
            return;
        LONG port = -1;
        if (!Reelix_GetPort(&port))
            return;
        Reelix_SetStreamOpenMode(port, m_fileMode ? REELIX_STREAME_FILE : REELIX_STREAME_REALTIME);
        if (m_displayBuffer > 0)
            Reelix_SetDisplayBuf(port, m_displayBuffer);
        if (!Reelix_OpenStream(port, m_header.data(), REELIX_STREAM_HEADER_SIZE, 4u << 20)) {
            Reelix_FreePort(port);
            return;
        }
        Reelix_SetDecCallBackEx(port, &MediaSink::Decoded, this, 0);
        Reelix_SetDecCBStream(port, REELIX_DECCB_VIDEO);
        if (!Reelix_Play(port, m_window)) {
            Reelix_CloseStream(port);
            Reelix_FreePort(port);
            return;
        }
        m_port = port;
    }
    // Bytes of the played-back stream that the player has decoded (the stream position of the picture
    // shown); under the lock.
    std::uint64_t Played() {
        const std::uint64_t waiting = m_port >= 0 ? Reelix_GetSourceBufferRemain(m_port) : 0;
        return m_shown.Given() - std::min<std::uint64_t>(waiting, m_shown.Given());
    }
    // Whether the player has shown a picture of the stream.
    bool Shown() const { return m_firstStamp.load() >= 0; }
    // The bytes shown since the last call go into the save file of a played-back file; what no clip
    // can need any more is let go. Under the lock.
    void Settle() {
        std::function<bool(const uint8_t*, std::size_t)> save;
        if (m_save != INVALID_HANDLE_VALUE && m_wroteHeader[1])
            save = [this](const uint8_t* data, std::size_t size) { return WriteStream(1, data, size); };
        if (!m_shown.Settle(Played(), Shown(), save))
            m_writeFailed[1] = true;
    }
    // Stream bytes into a record (0) or save (1) file: a file begins at a key frame, with the
    // parameter sets that come with it. Under the lock.
    bool WriteStream(int slot, const uint8_t* data, std::size_t size) {
        if (!m_start[slot])
            m_start[slot] = std::make_unique<ClipStart>(m_header);
        m_taken.clear();
        m_start[slot]->Take(data, size, m_taken);
        return m_taken.empty() || WriteAll(slot ? m_save : m_record, m_taken.data(), m_taken.size());
    }
    static void CALLBACK Decoded(LONG, char*, LONG, REELIX_FRAME_INFO* info, void* user, LONG) {
        auto* self = static_cast<MediaSink*>(user);
        if (!info || info->nType == REELIX_T_AUDIO16 || info->nType == REELIX_T_AUDIO8)
            return;
        long long expected = -1;
        self->m_firstStamp.compare_exchange_strong(expected, info->nStamp);
        self->m_lastStamp = info->nStamp;
    }

    const bool m_fileMode;
    std::mutex m_lock;
    std::vector<uint8_t> m_header;
    LONG m_port = -1;
    DWORD m_displayBuffer = 0; // frames; 0: the player's own
    HWND m_window = nullptr;
    HANDLE m_record = INVALID_HANDLE_VALUE, m_save = INVALID_HANDLE_VALUE;
    std::unique_ptr<ClipStart> m_start[2]; // where each file's stream begins
    std::vector<uint8_t> m_taken;
    bool m_wroteHeader[2] = {false, false};
    bool m_writeFailed[2] = {false, false};
    std::atomic<bool> m_closing{false};
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<long long> m_firstStamp{-1}, m_lastStamp{-1};
    // A played-back file: the bytes given to the player that its save file may still take.
    ShownStream m_shown;
};

class VidmeshClient;
// The instances of this process, for the SDK's exception callback.
std::mutex g_clientsLock;
std::set<VidmeshClient*> g_clients; // under g_clientsLock

class VidmeshClient : public CVidmesh23 {
public:
    VidmeshClient() {
        std::call_once(g_init, [] {
            OMBRA_Init();
            OMBRA_SetExceptionCallBack_V30(0, nullptr, &VidmeshClient::OnException, nullptr);
        });
        std::lock_guard lk(g_clientsLock);
        g_clients.insert(this);
    }
    ~VidmeshClient() override {
        {
            // No exception reaches the instance from here on.
            std::lock_guard lk(g_clientsLock);
            g_clients.erase(this);
        }
        StopPlayBack();
        StopDownload();
        StopTalk();
        StopRealPlay();
        // A control that goes away ends its login: the SDK would otherwise keep the session, and
        // log in again with the stored account whenever the station lost it.
        if (m_owner && m_login >= 0) {
            (void)OMBRA_Logout(m_login); // the handle is gone either way
            std::lock_guard lk(g_loginsLock);
            g_logins.erase(m_login);
        }
        KeepAccount({}, 0, {}, {});
    }

    int Login(const std::string& ip, int port, const std::string& user,
              const std::string& password) override {
        Begin();
        if (port <= 0 || port > 65535)
            return Fail(OMBRA_PARAMETER_ERROR);
        OMBRA_DEVICE_INFO info{};
        const int32_t login =
            OMBRA_Login(ip.c_str(), static_cast<uint16_t>(port), user.c_str(), password.c_str(), &info);
        if (login < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError()));
        m_login = login;
        m_sessionLogin = login;
        m_info = info;
        m_owner = true;
        KeepAccount(ip, port, user, password);
        std::lock_guard lk(g_loginsLock);
        g_logins[login] = info;
        return login;
    }
    bool Logout() override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        StopPlayBack();
        StopTalk();
        StopRealPlay();
        const bool ok = !m_owner || OMBRA_Logout(m_login);
        if (!ok)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        if (m_owner) {
            std::lock_guard lk(g_loginsLock);
            g_logins.erase(m_login);
        }
        m_login = -1;
        m_sessionLogin = -1;
        KeepAccount({}, 0, {}, {});
        return true;
    }
    bool Cleanup() override {
        StopPlayBack();
        StopTalk();
        StopRealPlay();
        return true;
    }
    std::string GetDeviceInfo() override {
        if (m_login < 0)
            return {};
        return "<DeviceInfo>" + Element("ChannelNumber", m_info.channelCount) +
               Element("DVRType", m_info.deviceType) + Element("DiskNumber", 0) +
               Element("AlarmOutPortNum", m_info.alarmOutputs) +
               Element("StartChannel", m_info.firstChannel) +
               Element("MaxDigitChannelNum", m_info.deviceType == kStationType ? kDigitalSlots : 0) +
               Element("ZeroChanNum", 0) + "</DeviceInfo>";
    }
    std::string GetServerName() override {
        if (m_login < 0)
            return {};
        return std::string(reinterpret_cast<const char*>(m_info.serial),
                           strnlen(reinterpret_cast<const char*>(m_info.serial), sizeof m_info.serial));
    }
    // ---- the station's IP channels: digital slot s is device channel 32 + s ----
    bool FetchIPParaConfig() override {
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        OMBRA_IPPARACFG cfg{};
        // An account without the configuration right sees no IP channels (the table names the
        // cameras' accounts) but still logs in.
        if (!OMBRA_GetIPParaConfig(m_login, &cfg) && OMBRA_GetLastError() != OMBRA_NO_RIGHT)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        m_ipConfig = cfg;
        m_ipFetched = true;
        return true;
    }
    // The configuration last fetched: a DIGITCHAN element per slot (DeviceID non-zero when a camera
    // occupies it), then an ANALOGCHAN element per station channel. "" before a fetch.
    std::string GetIPParaConfig() override {
        if (m_login < 0 || !m_ipFetched)
            return {};
        std::string out = "<?xml version=\"1.0\"?>\r\n<IPCCFG>\r\n";
        for (int i = 0; i < kDigitalSlots; ++i) {
            const OMBRA_IPCHANNEL& c = m_ipConfig.digital[i];
            out += "<DIGITCHAN>" + Element("ChannelNo", i) + Element("DeviceID", c.enabled ? i + 1 : 0) +
                   Element("Enable", c.enabled) + Element("IPAddress", Text(c.address)) +
                   Element("Port", c.port) + Element("UserName", Text(c.user)) +
                   Element("Channel", c.channel) + "</DIGITCHAN>\r\n";
        }
        for (int i = 0; i < 32; ++i)
            out += "<ANALOGCHAN>" + Element("ChannelNo", i) + Element("Enable", m_ipConfig.analogEnabled[i]) +
                   "</ANALOGCHAN>\r\n";
        return out + "</IPCCFG>\r\n";
    }
    // <DIGITCHAN> with ChannelNo (the slot), Enable and, to enable, IPAddress, Port, UserName,
    // Password (empty: the slot's) and Channel (1-based, default 1).
    bool SetDigitChannel(const std::string& text) override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        const auto field = [&](const char* name) { return ChildText(text, "DIGITCHAN", name); };
        const auto slot = Number(field("ChannelNo")), enable = Number(field("Enable"));
        if (!slot || !enable)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        OMBRA_IPCHANNEL camera{};
        if (*enable) {
            const auto port = Number(field("Port"));
            const auto channel = field("Channel").empty() ? std::optional<long>(1) : Number(field("Channel"));
            const std::string address = field("IPAddress"), user = field("UserName"),
                              password = field("Password");
            if (!port || *port <= 0 || *port > 65535 || !channel || *channel < 1 || *channel > 64 ||
                address.empty() || address.size() >= sizeof camera.address || user.empty() ||
                user.size() >= sizeof camera.user || password.size() >= sizeof camera.password)
                return Fail(OMBRA_PARAMETER_ERROR), false;
            camera.enabled = 1;
            camera.port = static_cast<uint16_t>(*port);
            camera.channel = static_cast<uint8_t>(*channel);
            std::memcpy(camera.address, address.data(), address.size());
            std::memcpy(camera.user, user.data(), user.size());
            std::memcpy(camera.password, password.data(), password.size());
        }
        if (!OMBRA_SetIPChannel(m_login, static_cast<int32_t>(*slot), &camera))
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        FetchIPParaConfig(); // what GetIPParaConfig answers next
        return true;
    }
    // <ANALOGCHAN> with ChannelNo and Enable. The station's own channels are not switched from
    // afar: a document that asks for the state a channel has is accepted, a change is refused.
    bool SetAnalogChannel(const std::string& text) override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        const auto channel = Number(ChildText(text, "ANALOGCHAN", "ChannelNo"));
        const auto enable = Number(ChildText(text, "ANALOGCHAN", "Enable"));
        if (!channel || !enable || *channel < 0 || *channel >= 32)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!FetchIPParaConfig())
            return false;
        if ((m_ipConfig.analogEnabled[*channel] != 0) != (*enable != 0))
            return Fail(OMBRA_NOT_SUPPORTED), false;
        return true;
    }
    // The camera protocols the device can add: IPCProtocol with ProtocolNum and a Protocol element
    // (Index, Name) each.
    std::string GetIPCProtocolPara() override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), std::string();
        char names[16][16] = {};
        uint32_t numbers[16] = {}, count = 0;
        if (!OMBRA_GetIPCProtocolList(m_login, names, numbers, 16, &count))
            return Fail(static_cast<int>(OMBRA_GetLastError())), std::string();
        count = std::min<uint32_t>(count, 16);
        std::string out = "<?xml version=\"1.0\"?>\r\n<IPCProtocol>" + Element("ProtocolNum", int(count));
        for (uint32_t i = 0; i < count; ++i)
            out += "<Protocol>" + Element("Index", int(numbers[i])) + Element("Name", Text(names[i])) +
                   "</Protocol>";
        return out + "</IPCProtocol>\r\n";
    }
    std::string GetChannelName(int channel) override {
        Begin();
        if (m_login < 0 || channel < 0 || channel >= kChannels)
            return {};
        char name[64] = {};
        if (!OMBRA_GetChannelName(m_login, m_info.firstChannel + channel, name, sizeof name))
            return Fail(static_cast<int>(OMBRA_GetLastError())), std::string();
        return name;
    }
    int GetLastError() override { return m_lastError; }
    // The address of the host a URL names ("http://name:port/path", "name:port" or "name"), as dotted
    // text; "" when it has none. Needs no login.
    std::string SetServerIP(const std::string& url) override {
        Begin();
        std::string host = url;
        if (const auto scheme = host.find("://"); scheme != std::string::npos)
            host.erase(0, scheme + 3);
        host = host.substr(0, host.find_first_of("/?#"));
        if (const auto at = host.rfind('@'); at != std::string::npos)
            host.erase(0, at + 1);
        host = host.substr(0, host.find(':'));
        if (host.empty() || host.size() > 253)
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        const hostent* entry = gethostbyname(host.c_str());
        if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0])
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        in_addr address;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        return inet_ntoa(address);
    }
    // The address of the station or device registered with the IP server at `server` ("host" or
    // "host:port", query port 7071 by default) under a name and/or serial; "" when it is not
    // registered or the server does not answer. Needs no login.
    std::string GetServerIPByIpsolo(const std::string& server, const std::string& name,
                                    const std::string& serial) override {
        Begin();
        constexpr long kQueryPort = 7071;
        const std::size_t colon = server.rfind(':');
        const auto port =
            colon == std::string::npos ? std::optional<long>(kQueryPort) : Number(server.substr(colon + 1));
        if (!port || *port <= 0 || *port > 65535 || (name.empty() && serial.empty()))
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        const std::string host = SetServerIP(server.substr(0, colon));
        if (host.empty())
            return {};
        char address[16] = {};
        switch (QueryDeviceAddress(host.c_str(), static_cast<uint16_t>(*port), name.c_str(), serial.c_str(),
                                   address, sizeof address, nullptr)) {
        case 1:
            return address;
        case 0:
            return Fail(OMBRA_NOERROR), std::string();
        default:
            return Fail(OMBRA_CONNECT_FAILED), std::string();
        }
    }
    // The station's settings window takes everything from the session's login: nothing of what the
    // page prepares changes it, so this only checks that there is a session to open it for.
    bool PrepareFarconf(int, int, int) override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        return true;
    }
    // The remote configuration window of the logged-in station, opened by the host program as a
    // window of its own. Its configuration server checks the account's right on every change.
    // Language types 0 and 2 are the Chinese ones.
    bool OpenFarconf(const std::string& user, int language, bool, int, int) override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        FarconfOpener opener;
        {
            std::lock_guard lk(g_openerLock);
            opener = g_opener;
        }
        if (!opener)
            return Fail(OMBRA_NOT_SUPPORTED), false;
        const FarconfLogin login{m_address, m_port, user.empty() ? m_user : user, m_password,
                                 language != 0 && language != 2};
        if (const int error = opener(login))
            return Fail(error), false;
        return true;
    }
    // The station keeps its recordings on plain disks and has no disk arrays to configure.
    bool ShowArrayConfig(const std::string&, int, int, int) override {
        Begin();
        return Fail(m_login < 0 ? OMBRA_INVALID_HANDLE : OMBRA_NOT_SUPPORTED), false;
    }
    // The IP cameras on the network that answer discovery: a document with one IPC element each (Name,
    // Serial, MAC, IP, Mask, Port, Type, Channels, Version) and their count. Needs no login.
    std::string GetIPCInfoByBrix() override {
        Begin();
        std::vector<FoundDevice> found;
        if (!Discover(found))
            return Fail(OMBRA_NOT_SUPPORTED), std::string();
        std::string out = "<?xml version=\"1.0\"?>\r\n<IPCInfo>\r\n";
        for (const FoundDevice& d : found)
            out += "<IPC>" + Element("Name", d.name) + Element("Serial", d.serial) + Element("MAC", d.mac) +
                   Element("IP", d.address) + Element("Mask", d.mask) + Element("Port", d.port) +
                   Element("Type", d.type) + Element("Channels", d.channels) + Element("Version", d.version) +
                   "</IPC>\r\n";
        return out + Element("IPCCount", static_cast<int>(found.size())) + "\r\n</IPCInfo>\r\n";
    }
    // Gives the camera that an IPC element of GetIPCInfoByBrix names (its MAC, and its Mask unless the
    // element leaves it out) the new address and port, authenticated by its administrator password.
    bool SetIPCameraInfo(const std::string& address, const std::string& password, int port,
                         const std::string& camera) override {
        Begin();
        MarkupDocument doc;
        std::string mac, mask = "255.255.255.0";
        if (doc.Load(camera.c_str()) && doc.FindElement("IPC")) {
            if (doc.FindChildElement("MAC"))
                mac = doc.ChildElementText();
            doc.ResetCursor();
            doc.FindElement("IPC");
            if (doc.FindChildElement("Mask") && !doc.ChildElementText().empty())
                mask = doc.ChildElementText();
        }
        if (mac.empty() || port <= 0 || port > 65535)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!BRIX_SendUpdateIp(mac.c_str(), address.c_str(), mask.c_str(), password.c_str(),
                               std::to_string(port).c_str()))
            return Fail(OMBRA_DEVICE_REFUSED), false;
        return true;
    }
    bool ShareLogin(const std::string& document) override {
        MarkupDocument doc;
        doc.Load(document.c_str());
        if (!doc.FindElement("SERVERLOGININFO") || !doc.FindChildElement("UserID"))
            return false;
        const int login = std::atoi(doc.ChildElementText().c_str());
        if (login < 0)
            return false;
        m_login = login;
        m_sessionLogin = login;
        m_owner = false;
        {
            std::lock_guard lk(g_loginsLock);
            const auto known = g_logins.find(login);
            if (known != g_logins.end())
                m_info = known->second;
        }
        const char* const names[] = {"ServerIP", "UserName", "UserPsw", "Port", "ChannelNumber"};
        std::string values[4];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!doc.FindChildElement(names[i]))
                return false;
            if (i < std::size(values))
                values[i] = doc.ChildElementText();
        }
        KeepAccount(values[0], std::atoi(values[3].c_str()), values[1], values[2]);
        m_info.channelCount = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        if (doc.FindChildElement("DiskNumber") && doc.FindChildElement("AlarmOutPortNum"))
            m_info.alarmOutputs = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        if (doc.FindChildElement("StartChannel"))
            m_info.firstChannel = static_cast<uint8_t>(std::atoi(doc.ChildElementText().c_str()));
        return true;
    }
    bool StartRealPlay(int channel, int protocol, int stream) override {
        Begin();
        StopRealPlay();
        if (m_login < 0 || channel < 0 || channel >= kChannels)
            return Fail(OMBRA_CHANNEL_ERROR), false;
        OMBRA_CLIENT_INFO client{};
        client.channel = m_info.firstChannel + channel;
        client.linkMode = (stream ? OMBRA_LINK_SUB_STREAM : 0u) | (protocol == 1 ? OMBRA_LINK_UDP : 0u);
        auto live = std::make_unique<MediaSink>(false);
        live->SetWindow(m_window);
        const int32_t handle = OMBRA_RealPlay_V30(m_login, &client, &VidmeshClient::LiveData, live.get(), 0);
        if (handle < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        m_live = std::move(live);
        m_play = handle;
        m_channel = channel;
        m_lostReported = false;
        m_liveLogin = m_login;
        m_livePlay = handle;
        return true;
    }
    // The station has no zero channel (its device information says none).
    bool StartZeroChannelPlay(int, int, int) override { return Fail(OMBRA_CHANNEL_ERROR), false; }
    bool StopZeroChannelPlay() override { return StopRealPlay(); }
    bool StopRealPlay() override {
        if (m_play < 0)
            return true;
        if (m_live && m_live->FileOpen(0))
            StopRecord(0);
        m_livePlay = -1;
        OMBRA_StopRealPlay(m_play);
        m_play = -1;
        m_channel = -1;
        m_sound = false;
        m_live.reset();
        return true;
    }
    bool SetPlayWindow(void* window) override {
        m_window = static_cast<HWND>(window);
        bool ok = true;
        if (m_live)
            ok = m_live->SetWindow(m_window) && ok;
        if (m_playback)
            ok = m_playback->SetWindow(m_window) && ok;
        return ok;
    }
    // ---- PTZ, on the channel that plays ----
    void SetPTZSpeed(int speed) override { m_ptzSpeed = std::clamp(speed, 1, 7); }
    bool PTZControlStart(int command, int speed) override { return Ptz(command, speed, false); }
    bool PTZControlStop(int command, int speed) override { return Ptz(command, speed, true); }
    bool PTZGotoPreset(int preset) override {
        Begin();
        constexpr uint32_t kGotoPreset = 39;
        if (m_play < 0 || preset < 1 || preset > 256)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!OMBRA_PTZPreset_Other(m_login, m_info.firstChannel + m_channel, kGotoPreset,
                                   static_cast<uint32_t>(preset)))
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        return true;
    }
    // ---- picture ----
    std::string GetVideoEffect() override {
        Begin();
        uint32_t v[4] = {};
        if (m_play < 0 || !OMBRA_ClientGetVideoEffect(m_play, &v[0], &v[1], &v[2], &v[3]))
            return Fail(m_play < 0 ? OMBRA_INVALID_HANDLE : static_cast<int>(OMBRA_GetLastError())),
                   std::string();
        return "<VideoEffect>" + Element("Bright", int(v[0])) + Element("Contrast", int(v[1])) +
               Element("Saturation", int(v[2])) + Element("Hue", int(v[3])) + "</VideoEffect>";
    }
    bool SetVideoEffect(int b, int c, int s, int h) override {
        Begin();
        for (int v : {b, c, s, h})
            if (v < 1 || v > 10)
                return Fail(OMBRA_PARAMETER_ERROR), false;
        if (m_play < 0 ||
            !OMBRA_ClientSetVideoEffect(m_play, uint32_t(b), uint32_t(c), uint32_t(s), uint32_t(h)))
            return Fail(m_play < 0 ? OMBRA_INVALID_HANDLE : static_cast<int>(OMBRA_GetLastError())), false;
        if (const LONG port = m_live ? m_live->Port() : -1; port >= 0)
            Reelix_SetColor(port, 0, b * 128 / 10, c * 128 / 10, s * 128 / 10, h * 128 / 10);
        return true;
    }
    // A picture of the channel that plays: the one shown when the player has one, else the device's.
    bool CapturePicture(const std::string& folder, bool) override {
        Begin();
        // What plays back is taken from its player; there is no device picture of it.
        const LONG port = m_live ? m_live->Port() : m_back >= 0 && m_playback ? m_playback->Port() : -1;
        if ((m_play < 0 && port < 0) || folder.empty())
            return Fail(OMBRA_PARAMETER_ERROR), false;
        std::vector<uint8_t> jpeg(4u << 20);
        DWORD size = 0;
        if (port < 0 || !Reelix_GetJPEG(port, jpeg.data(), static_cast<DWORD>(jpeg.size()), &size)) {
            if (m_play < 0)
                return Fail(OMBRA_INVALID_HANDLE), false;
            OMBRA_JPEG_PARAM param{0xFF, 0};
            uint32_t got = 0;
            if (!OMBRA_CaptureJPEGPicture_NEW(m_login, m_info.firstChannel + m_channel, &param,
                                              reinterpret_cast<char*>(jpeg.data()),
                                              static_cast<uint32_t>(jpeg.size()), &got))
                return Fail(static_cast<int>(OMBRA_GetLastError())), false;
            size = got;
        }
        if (!CreateFolderTree(folder))
            return Fail(OMBRA_FILE_ERROR), false;
        const std::string path = InFolder(folder, FileStem() + ".jpg");
        HANDLE f = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return Fail(OMBRA_FILE_ERROR), false;
        const bool ok = WriteAll(f, jpeg.data(), size);
        if (!CloseHandle(f) || !ok) {
            DeleteFile(path.c_str());
            return Fail(OMBRA_FILE_ERROR), false;
        }
        return true;
    }
    // ---- local recording of the live stream; event 4 reports the file ----
    bool StartRecord(const std::string& folder) override {
        Begin();
        if (m_play < 0 || !m_live || folder.empty())
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!CreateFolderTree(folder))
            return Fail(OMBRA_FILE_ERROR), false;
        const std::string path = InFolder(folder, FileStem() + ".mp4");
        if (!m_live->OpenFile(0, path))
            return Fail(OMBRA_FILE_ERROR), false;
        Fire(4, 0, 0, path);
        return true;
    }
    bool StopRecord(int) override { return CloseSinkFile(m_live.get(), 0); }
    // ---- sound of the live channel (one instance sounds at a time) ----
    bool OpenSound(int) override { return Sound(true); }
    bool CloseSound(int) override { return Sound(false); }
    // Levels 0..9 of the volume pop-up over the player's 0..65535.
    bool SetVolume(int level) override {
        Begin();
        const LONG port = m_live ? m_live->Port() : -1;
        if (port < 0 || level < 0 || level > 9)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        return Reelix_SetVolume(port, static_cast<WORD>(level * 65535 / 9)) != FALSE;
    }
    // ---- two-way talk with the station ----
    bool StartTalk(int) override {
        Begin();
        if (m_login < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        StopTalk();
        const int32_t talk = OMBRA_StartVoiceCom(m_login, nullptr, 0);
        if (talk < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        m_talk = talk;
        return true;
    }
    bool StopTalk() override {
        if (m_talk < 0)
            return true;
        const bool ok = OMBRA_StopVoiceCom(m_talk) != 0;
        m_talk = -1;
        return ok;
    }
    int GetRealPlayHandle() override { return m_play; }
    // The display buffer of the live channel's player, 1 to 50 frames.
    bool SetDisplayBuffer(int frames) override {
        if (m_play < 0 || !m_live)
            return Fail(OMBRA_INVALID_HANDLE), false;
        if (frames < 1 || frames > 50)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!m_live->SetDisplayBuffer(static_cast<DWORD>(frames)))
            return Fail(OMBRA_PARAMETER_ERROR), false;
        return true;
    }
    bool SetPlayOption(int) override { return true; }
    std::string FindRecordFiles(int channel, int type, const std::string& start, const std::string& end, bool,
                                bool, const std::string&) override {
        OMBRA_TIME from{}, to{};
        const int code = WireFileType(type);
        // The record types the station does not keep are not asked for: no answer, and the outcome
        // of the last question asked stays what GetLastError tells.
        if (code < 0 && type >= 0 && type <= kLastControlType)
            return {};
        Begin();
        if (m_login < 0 || channel < 0 || channel >= kChannels || code < 0 || !Time(start, from) ||
            !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        std::vector<OMBRA_FIND_DATA> files;
        if (!Find(channel, static_cast<uint32_t>(code), from, to, files))
            return std::string();
        m_searchChannel = channel;
        const int32_t n = static_cast<int32_t>(files.size());
        if (n == 0)
            return "null";
        MarkupDocument doc;
        doc.Load("<?xml version=\"1.0\"?>\r\n");
        doc.AppendElement("SearchRemoteRecordFile", "");
        for (int32_t i = 0; i < n; ++i) {
            const OMBRA_FIND_DATA& file = files[static_cast<std::size_t>(i)];
            const std::string name(file.fileName, strnlen(file.fileName, sizeof file.fileName));
            doc.AppendChildElement("File", "");
            doc.EnterElement();
            doc.AppendChildElement("Index", std::to_string(i + 1).c_str());
            doc.AppendChildElement("FileType", std::to_string(type ? type : ControlFileType(name)).c_str());
            doc.AppendChildElement("FileName", name.c_str());
            doc.AppendChildElement("StartTime", TimeText(file.startTime).c_str());
            doc.AppendChildElement("StopTime", TimeText(file.stopTime).c_str());
            doc.AppendChildElement("FileSize", std::to_string(file.fileSize).c_str());
            doc.LeaveElement();
        }
        doc.AppendChildElement("FileAmount", std::to_string(n).c_str());
        return doc.Text();
    }
    // ---- playback by time: the recordings of the span, one after the other ----
    bool PlayBackByTime(int channel, const std::string& start, const std::string& end) override {
        Begin();
        StopPlayBack();
        std::vector<OMBRA_FIND_DATA> files;
        if (!FindSpan(channel, start, end, files))
            return false;
        std::sort(files.begin(), files.end(), [](const OMBRA_FIND_DATA& a, const OMBRA_FIND_DATA& b) {
            return TimeText(a.startTime) < TimeText(b.startTime);
        });
        m_files = std::move(files);
        m_fileIndex = 0;
        m_backChannel = channel;
        m_playFrom = TimeTextToTime(start);
        if (!PlayFile())
            return m_files.clear(), false;
        return true;
    }
    bool FindsPlayBack(int channel, const std::string& start, const std::string& end) override {
        Begin();
        std::vector<OMBRA_FIND_DATA> files;
        return FindSpan(channel, start, end, files);
    }
    // The recordings of a channel in a span given as text; false (with the error set) when the
    // arguments are wrong, the search fails or it finds nothing.
    bool FindSpan(int channel, const std::string& start, const std::string& end,
                  std::vector<OMBRA_FIND_DATA>& files) {
        OMBRA_TIME from{}, to{};
        if (m_login < 0 || channel < 0 || channel >= kChannels || !Time(start, from) || !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!Find(channel, OMBRA_FILE_ALL, from, to, files))
            return false;
        if (files.empty())
            return Fail(OMBRA_FILE_ERROR), false;
        return true;
    }
    bool StopPlayBack() override { return DetachPlayBack()(); }
    bool RefreshPlay() override {
        const LONG port = m_playback ? m_playback->Port() : -1;
        return port >= 0 && Reelix_RefreshPlay(port);
    }
    std::function<bool()> DetachPlayBack() override {
        m_files.clear();
        m_paused = false;
        if (m_back < 0)
            return [] { return true; };
        const int32_t handle = std::exchange(m_back, -1);
        std::shared_ptr<MediaSink> sink(std::move(m_playback));
        sink->Leave();
        return [handle, sink] {
            const bool ok = OMBRA_StopPlayBack(handle) != 0;
            sink->Close();
            return ok;
        };
    }
    // Codes: 3 pause, 4 resume, 5 faster, 6 slower, 7 normal speed, 8 one frame, 9 sound on, 10 sound
    // off, 11 volume (0..65535), 20 before a stop (sound off).
    bool PlayBackControl(int code, int value) override {
        Begin();
        const LONG port = m_playback ? m_playback->Port() : -1;
        if (m_back < 0)
            return Fail(OMBRA_INVALID_HANDLE), false;
        bool ok = false;
        switch (code) {
        case 3:
        case 4:
            ok = OMBRA_PlayBackControl(m_back, code == 3 ? OMBRA_PLAYPAUSE : OMBRA_PLAYRESTART, 0, nullptr) &&
                 (port < 0 || Reelix_Pause(port, code == 3));
            if (ok)
                m_paused = code == 3;
            break;
        case 5:
            ok = port >= 0 && Reelix_Fast(port);
            break;
        case 6:
            ok = port >= 0 && Reelix_Slow(port);
            break;
        case 7:
            ok = port >= 0 && Reelix_Play(port, m_window);
            break;
        case 8:
            ok = port >= 0 && Reelix_OneByOne(port);
            break;
        case 9:
            ok = port >= 0 && Reelix_PlaySoundShare(port);
            break;
        case 10:
        case 20:
            ok = port < 0 || Reelix_StopSoundShare(port);
            break;
        case 11:
            ok =
                port >= 0 && value >= 0 && value <= 65535 && Reelix_SetVolume(port, static_cast<WORD>(value));
            break;
        default:
            return Fail(OMBRA_PARAMETER_ERROR), false;
        }
        if (!ok)
            Fail(port < 0 ? OMBRA_INVALID_HANDLE : OMBRA_PARAMETER_ERROR);
        return ok;
    }
    // Percent of the span's files played (the next file starts when one ends); 100 at the end, 200 when
    // the transfer failed, -1 when nothing plays.
    int GetPlayPos() override {
        if (m_back < 0)
            return m_files.empty() ? -1 : 100;
        if (m_playback) // a clip being saved grows as the pictures show
            m_playback->Flush();
        uint32_t pos = 0;
        if (!OMBRA_PlayBackControl(m_back, OMBRA_PLAYGETPOS, 0, &pos))
            return Fail(static_cast<int>(OMBRA_GetLastError())), -1;
        if (pos == 200)
            return 200;
        const int count = static_cast<int>(m_files.size());
        // The transfer runs ahead of the picture: a file is done when the player has shown it all.
        const LONG port = m_playback ? m_playback->Port() : -1;
        if (pos >= 100 && port >= 0 && Reelix_GetSourceBufferRemain(port) > 0)
            pos = 99;
        if (pos >= 100) {
            if (m_fileIndex + 1 >= count)
                return 100;
            ++m_fileIndex;
            m_playFrom = -1;
            if (!PlayFile())
                return 200;
            pos = 0;
        }
        return std::min(99, (m_fileIndex * 100 + static_cast<int>(pos)) / std::max(count, 1));
    }
    // The time of the picture shown: the time the transfer started at (the file's start, or the time
    // chosen inside it) plus the stream time played since its first picture.
    std::string GetPlayTime() override {
        if (m_back < 0 || !m_playback || m_fileIndex >= static_cast<int>(m_files.size()))
            return {};
        const long long ms = m_playback->PlayedMs();
        if (ms < 0 || m_playBase < 0)
            return {};
        return FormatLocalTime(m_playBase + ms / 1000, "%Y-%m-%d %H:%M:%S");
    }
    // Saving what plays back into a file of the program.
    bool SaveFile(const std::string& path) override {
        Begin();
        if (!m_playback || path.empty())
            return Fail(OMBRA_PARAMETER_ERROR), false;
        const std::size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos && !CreateFolderTree(path.substr(0, cut + 1)))
            return Fail(OMBRA_FILE_ERROR), false;
        if (!m_playback->OpenFile(1, path))
            return Fail(OMBRA_FILE_ERROR), false;
        return true;
    }
    bool StopSaveFile() override { return CloseSinkFile(m_playback.get(), 1); }
    // The second download form: the recording of the channel last searched between two times.
    bool DownloadByFileV23(const std::string& start, const std::string& end,
                           const std::string& folder) override {
        Begin();
        StopDownload();
        OMBRA_TIME from{}, to{};
        if (m_login < 0 || m_searchChannel < 0 || folder.empty() || !Time(start, from) || !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!CreateFolderTree(folder))
            return Fail(OMBRA_FILE_ERROR), false;
        const std::string path = InFolder(folder, FileStem(m_searchChannel) + ".mp4");
        m_download =
            OMBRA_GetFileByTime(m_login, m_info.firstChannel + m_searchChannel, &from, &to, path.c_str());
        if (m_download < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        if (!OMBRA_PlayBackControl(m_download, OMBRA_PLAYSTART, 0, nullptr)) {
            Fail(static_cast<int>(OMBRA_GetLastError()));
            StopDownload();
            return false;
        }
        return true;
    }
    std::string FindLogs(int, int major, int minor, const std::string& start, const std::string& end,
                         bool) override {
        Begin();
        OMBRA_TIME from{}, to{};
        if (m_login < 0 || !Time(start, from) || !Time(end, to))
            return Fail(OMBRA_PARAMETER_ERROR), std::string();
        std::vector<OMBRA_LOG> logs(2000);
        const int32_t n = OMBRA_FindLogList(m_login, major, minor, &from, &to, logs.data(),
                                            static_cast<uint32_t>(logs.size()));
        if (n <= 0)
            return Fail(n < 0 ? static_cast<int>(OMBRA_GetLastError()) : 0), std::string();
        MarkupDocument doc;
        doc.Load("<?xml version=\"1.0\"?>\r\n");
        doc.AppendElement("SearchLog", "");
        for (int32_t i = 0; i < n; ++i) {
            const OMBRA_LOG& l = logs[static_cast<std::size_t>(i)];
            const std::string address = l.clientAddress
                                            ? std::to_string(l.clientAddress >> 24) + "." +
                                                  std::to_string(l.clientAddress >> 16 & 255) + "." +
                                                  std::to_string(l.clientAddress >> 8 & 255) + "." +
                                                  std::to_string(l.clientAddress & 255)
                                            : std::string();
            // The station logs in types of its own and keeps the operator of a local operation in
            // the first name field: its rows are told in the device's types, the operator as a
            // network or a local user by what was done.
            LogTypes types{static_cast<int>(l.majorType), static_cast<int>(l.minorType), false};
            std::string netUser(l.operatorA, strnlen(l.operatorA, sizeof l.operatorA));
            std::string localUser(l.operatorB, strnlen(l.operatorB, sizeof l.operatorB));
            if (m_info.deviceType == kStationType) {
                types = StationLogTypes(types.major, types.minor);
                std::string user = netUser.empty() ? localUser : netUser;
                netUser = types.remote ? user : std::string();
                localUser = types.remote ? std::string() : user;
            }
            const std::pair<const char*, std::string> items[] = {
                {"Index", std::to_string(i + 1)},
                {"LogTime", FormatWallSeconds(l.time)},
                {"AlarmInPort", std::to_string(l.alarmInput)},
                {"AlarmOutPort", "0"},
                {"HardDiskNumber", "0"},
                {"ChannelNumber", std::to_string(l.channel)},
                {"MajorType", std::to_string(types.major)},
                {"MinorType", std::to_string(types.minor)},
                {"NetUser", netUser},
                {"NetUserIP", address},
                {"LocalUser", localUser},
                {"LogInfomation", ""},
            };
            doc.AppendChildElement("LogInfo", "");
            doc.EnterElement();
            for (const auto& [name, text] : items)
                doc.AppendChildElement(name, text.c_str());
            doc.LeaveElement();
        }
        return doc.Text();
    }
    bool DownloadByFile(const std::string& file, const std::string& folder) override {
        StopDownload();
        if (m_login < 0 || folder.empty() || file.empty() || file.find_first_of("\\/:") != std::string::npos)
            return Fail(OMBRA_PARAMETER_ERROR), false;
        CreateFolderTree(folder);
        // The SDK takes the program's (Windows) path and maps it itself.
        const std::string path = folder + (folder.back() == '\\' ? "" : "\\") + file + ".mp4";
        m_download = OMBRA_GetFileByName(m_login, file.c_str(), path.c_str());
        if (m_download < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        return true;
    }
    int GetDownloadPos() override { return m_download < 0 ? -1 : OMBRA_GetDownloadPos(m_download); }
    bool StopDownload() override {
        if (m_download >= 0)
            OMBRA_StopGetFile(m_download);
        m_download = -1;
        return true;
    }

private:
    static void CALLBACK LiveData(int32_t, uint32_t type, uint8_t* data, uint32_t size, void* user) {
        static_cast<MediaSink*>(user)->OnData(type, data, size);
    }
    bool Sound(bool on) {
        const LONG port = m_live ? m_live->Port() : -1;
        if (port < 0 || !(on ? Reelix_PlaySoundShare(port) : Reelix_StopSoundShare(port)))
            return Fail(OMBRA_INVALID_HANDLE), false;
        m_sound = on;
        return true;
    }
    bool CloseSinkFile(MediaSink* sink, int slot) {
        if (!sink || !sink->FileOpen(slot))
            return Fail(OMBRA_PARAMETER_ERROR), false;
        if (!sink->CloseFile(slot))
            return Fail(OMBRA_FILE_ERROR), false;
        return true;
    }
    bool Ptz(int command, int speed, bool stop) {
        Begin();
        if (m_play < 0 || command < 0)
            return Fail(m_play < 0 ? OMBRA_INVALID_HANDLE : OMBRA_PARAMETER_ERROR), false;
        const int s = speed >= 1 && speed <= 7 ? speed : m_ptzSpeed;
        if (!OMBRA_PTZControlWithSpeed_Other(m_login, m_info.firstChannel + m_channel,
                                             static_cast<uint32_t>(command), stop ? 1u : 0u,
                                             static_cast<uint32_t>(s)))
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        Fire(6, stop ? 0 : 1, 0, {});
        return true;
    }
    bool Find(int channel, uint32_t code, const OMBRA_TIME& from, const OMBRA_TIME& to,
              std::vector<OMBRA_FIND_DATA>& files) {
        const int32_t find = OMBRA_FindFile(m_login, m_info.firstChannel + channel, code, &from, &to);
        if (find < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        OMBRA_FIND_DATA f{};
        while (OMBRA_FindNextFile(find, &f) == OMBRA_FILE_SUCCESS)
            files.push_back(f);
        OMBRA_FindClose(find);
        return true;
    }
    // Starts the playback of the current file of the span (from the span's start within the first).
    bool PlayFile() {
        if (m_back >= 0)
            OMBRA_StopPlayBack(m_back);
        m_back = -1;
        m_playback.reset();
        const OMBRA_FIND_DATA& file = m_files[static_cast<std::size_t>(m_fileIndex)];
        const std::string name(file.fileName, strnlen(file.fileName, sizeof file.fileName));
        auto sink = std::make_unique<MediaSink>(true);
        sink->SetWindow(m_window);
        // A time chosen inside the file plays by time: the station starts at the key frame its record
        // index finds for that time. Otherwise the file plays by name from its start.
        const std::int64_t begin = TimeTextToTime(TimeText(file.startTime));
        const std::int64_t stop = TimeTextToTime(TimeText(file.stopTime));
        const bool inside = m_playFrom > begin && m_playFrom < stop;
        OMBRA_TIME from{};
        if (inside && !Time(FormatLocalTime(m_playFrom, "%Y-%m-%d %H:%M:%S"), from))
            return Fail(OMBRA_PARAMETER_ERROR), false;
        const int32_t handle =
            inside ? OMBRA_PlayBackByTime(m_login, m_info.firstChannel + m_backChannel, &from, &file.stopTime,
                                          &VidmeshClient::LiveData, sink.get())
                   : OMBRA_PlayBackByName(m_login, name.c_str(), &VidmeshClient::LiveData, sink.get());
        if (handle < 0)
            return Fail(static_cast<int>(OMBRA_GetLastError())), false;
        if (!OMBRA_PlayBackControl(handle, OMBRA_PLAYSTART, 0, nullptr)) {
            Fail(static_cast<int>(OMBRA_GetLastError()));
            OMBRA_StopPlayBack(handle);
            return false;
        }
        m_playBase = inside ? m_playFrom : begin;
        m_back = handle;
        m_playback = std::move(sink);
        return true;
    }
    // "<server>_<channel>_<time>" of a record or picture file.
    std::string FileStem(int channel = -2) {
        if (channel == -2)
            channel = m_channel;
        std::string server = GetServerName();
        for (char& c : server)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return (server.empty() ? std::string("Server") : server) + "_" + std::to_string(channel + 1) + "_" +
               StampText();
    }
    // The control's record types 1 schedule, 2 motion, 3 alarm, 4 manual (0 all) and the wire's codes;
    // the control also asks for types up to 8, which the station does not keep.
    static constexpr int kLastControlType = 8;
    static int WireFileType(int type) {
        static const int kCodes[] = {255, 0, 1, 2, 6};
        return type >= 0 && type <= 4 ? kCodes[type] : -1;
    }
    static int ControlFileType(const std::string& name) {
        const std::size_t t = name.rfind('t');
        const int code = t == std::string::npos ? 0 : std::atoi(name.c_str() + t + 1);
        return code == 1 ? 2 : code == 2 ? 3 : code == 6 ? 4 : 1;
    }
    static bool Time(const std::string& text, OMBRA_TIME& out) {
        int f[6];
        if (!ParseTimeText(text, f))
            return false;
        for (int v : f)
            if (v < 0)
                return false;
        out = {uint32_t(f[0]), uint32_t(f[1]), uint32_t(f[2]),
               uint32_t(f[3]), uint32_t(f[4]), uint32_t(f[5])};
        return true;
    }
    static std::string TimeText(const OMBRA_TIME& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        return text;
    }
    int Fail(int error) {
        m_lastError = error;
        return -1;
    }
    // The SDK's exceptions name only the login (on the thread of the stream or channel that broke):
    // a broken live stream is told, once per break, to the instance that plays it as exception 3
    // with the play handle.
    // The station refused the session's account when the SDK logged in again for a lost session
    // (the account was deleted or its password changed): told as exception 6 to every instance of
    // the login.
    static void OnException(uint32_t type, int32_t login, int32_t, void*) {
        constexpr int kPreview = 3, kReloginRefused = 6;
        if (type == OMBRA_EXCEPTION_RELOGIN_REFUSED) {
            std::lock_guard lk(g_clientsLock);
            for (VidmeshClient* c : g_clients)
                if (c->m_sessionLogin.load() == login)
                    c->Fire(3, kReloginRefused, -1, {});
            return;
        }
        if (type != OMBRA_EXCEPTION_PREVIEW)
            return;
        std::lock_guard lk(g_clientsLock);
        for (VidmeshClient* c : g_clients) {
            const int32_t play = c->m_livePlay.load();
            if (play < 0 || c->m_liveLogin.load() != login || OMBRA_GetRealPlayState(play) != 0 ||
                c->m_lostReported.exchange(true))
                continue;
            c->Fire(3, kPreview, play, {});
        }
    }
    // A call that asks the device starts with no error: GetLastError tells the outcome of the last
    // such call (0 when it succeeded), not that of an older one.
    void Begin() { m_lastError = 0; }

    // The session's account, which the remote configuration window logs in with.
    void KeepAccount(const std::string& address, int port, const std::string& user,
                     const std::string& password) {
        std::fill(m_password.begin(), m_password.end(), '\0');
        m_address = address;
        m_port = port;
        m_user = user;
        m_password = password;
    }

    int32_t m_login = -1;
    std::atomic<int32_t> m_sessionLogin{-1}; // m_login, as the exception callback reads it
    bool m_owner = false;
    std::string m_address, m_user, m_password;
    int m_port = 0;
    OMBRA_DEVICE_INFO m_info{};
    int32_t m_play = -1;
    int m_channel = -1;
    // The live stream as the exception callback reads it: its handle (-1: none) and login, and
    // whether its break was reported.
    std::atomic<int32_t> m_livePlay{-1}, m_liveLogin{-1};
    std::atomic<bool> m_lostReported{false};
    std::unique_ptr<MediaSink> m_live;
    HWND m_window = nullptr;
    bool m_sound = false;
    int m_ptzSpeed = 4;
    int32_t m_talk = -1;
    // Playback by time.
    int32_t m_back = -1;
    std::unique_ptr<MediaSink> m_playback;
    std::vector<OMBRA_FIND_DATA> m_files;
    int m_fileIndex = 0;
    int m_backChannel = 0; // the channel played back
    std::int64_t m_playFrom = -1;
    std::int64_t m_playBase = -1; // the time the file's transfer started at
    bool m_paused = false;
    int m_searchChannel = -1;
    int32_t m_download = -1;
    int m_lastError = 0;
    OMBRA_IPPARACFG m_ipConfig{};
    bool m_ipFetched = false;
};

} // namespace

LogTypes StationLogTypes(int major, int minor) {
    // The station's types (alarms 1.., exceptions 32.. with a video loss as 33, operations 65.., remote
    // operations 112..129, configuration rows as 82 and PTZ rows as 87, local preview and recording
    // 529.., local playback 771) and the device's that say the same.
    static const std::map<std::pair<int, int>, int> kSame = {
        {{1, 1}, 1},    {{1, 3}, 3},    {{1, 4}, 4},    {{1, 5}, 5},    {{1, 6}, 6},    {{1, 8}, 8},
        {{2, 32}, 7},   {{2, 33}, 1},   {{2, 34}, 2},   {{2, 35}, 3},   {{2, 36}, 4},   {{2, 40}, 9},
        {{3, 65}, 1},   {{3, 66}, 2},   {{3, 67}, 3},   {{3, 80}, 5},   {{3, 81}, 6},   {{3, 82}, 7},
        {{3, 83}, 8},   {{3, 84}, 8},   {{3, 85}, 11},  {{3, 86}, 11},  {{3, 87}, 10},  {{3, 89}, 34},
        {{3, 90}, 15},  {{3, 91}, 16},  {{3, 112}, 20}, {{3, 113}, 21}, {{3, 114}, 27}, {{3, 115}, 28},
        {{3, 116}, 31}, {{3, 117}, 32}, {{3, 118}, 23}, {{3, 119}, 22}, {{3, 120}, 55}, {{3, 121}, 47},
        {{3, 122}, 48}, {{3, 123}, 30}, {{3, 124}, 50}, {{3, 125}, 50}, {{3, 126}, 45}, {{3, 127}, 24},
        {{3, 128}, 24}, {{3, 129}, 26}, {{3, 529}, 36}, {{3, 530}, 37}, {{3, 531}, 12}, {{3, 532}, 11},
        {{3, 533}, 33}, {{3, 771}, 8},
    };
    const auto same = kSame.find({major, minor});
    return {major, same == kSame.end() ? 0 : same->second, major == 3 && minor >= 112 && minor <= 129};
}

void SetFarconfOpener(FarconfOpener opener) {
    std::lock_guard lk(g_openerLock);
    g_opener = std::move(opener);
}

std::unique_ptr<CVidmesh23> MakeVidmeshClient() {
    return std::make_unique<VidmeshClient>();
}

} // namespace ctl
