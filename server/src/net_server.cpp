// The server core: listener, per-connection dispatcher, sessions, sweep, blacklist, and the small
// commands of the core (logout, keep-alive, channel information).
#include "server/net_server.h"

#include "net_internal.h"

#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/engine_log.h"
#include "server/audio_talk.h"
#include "server/net_buffer.h"
#include "config/system/user_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>

using namespace netproto;

static std::atomic<CNetServer*> g_netServer{nullptr};

CNetServer* GetNetServer() {
    return g_netServer.load();
}

namespace {

std::mutex g_backOffLock;
std::deque<LoginBackOffNotice>& BackOffNotices() {
    static auto* notices = new std::deque<LoginBackOffNotice>; // outlives threads at exit
    return *notices;
}

} // namespace

void PostLoginBackOffNotice(const netproto::LoginGuard::BackOff& b) {
    {
        std::lock_guard<std::mutex> lock(g_backOffLock);
        auto& notices = BackOffNotices();
        if (notices.size() >= 32)
            notices.pop_front();
        notices.push_back({b.user, ntohl(b.peer), b.failures, unsigned(b.waitMs / 1000)});
    }
    theApp.m_sys.m_MainWndMsgQueue.PostMsg(kLoginBackOffMessage, 0, 0);
}

std::vector<LoginBackOffNotice> TakeLoginBackOffNotices() {
    std::lock_guard<std::mutex> lock(g_backOffLock);
    auto& notices = BackOffNotices();
    std::vector<LoginBackOffNotice> taken(notices.begin(), notices.end());
    notices.clear();
    return taken;
}

CNetServer::CNetServer() : m_talk(new CVykAudioTalk()) {
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The plain form sends the password in a reversible encoding: only when the setting asks for it.
    m_plainLogin = std::atoi(DbSetting("NetPlainLogin", "0").c_str()) != 0;
    // One "illegal network access" row per back-off of an address, carrying the failures it stands
    // for. An account guessed from any addresses is the operator's business: a notice of its own
    // names the account, its failures and its wait, and the station's illegal-access exception (its
    // log row, alarm list entry and linkage) is raised with the last address.
    netproto::RemoteLoginGuard().SetBackOffLog([](const netproto::LoginGuard::BackOff& b) {
        if (!b.account) {
            LogRemote(2, 34, b.user.c_str(), b.peer, -1, -1, b.failures);
            return;
        }
        char address[16] = {};
        DWORD host = ntohl(b.peer);
        ConvertIPAddress(address, &host, 0);
        EngineLog().Printf("remote logins of \"%s\" wait %u s after %d failures from any address (last %s)",
                           b.user.c_str(), unsigned(b.waitMs / 1000), b.failures, address);
        PostLoginBackOffNotice(b);
        CSysCore::SysDevMsgCallBack(AlarmKindIllegalAccess, address, 0, 0);
    });
    const int limit = std::atoi(DbSetting("NetMaxConnections", "256").c_str());
    SetConnectionLimit(limit > 0 ? limit : 256, 0);
    SetMaxConnections(128);
    g_netServer.store(this);
}

CNetServer::~CNetServer() {
    Stop();
    // Connection threads that outlived Stop's wait still use this object.
    m_server.Join();
    CNetServer* self = this;
    g_netServer.compare_exchange_strong(self, nullptr);
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

void CNetServer::SetChannelCount(int count) {
    m_channelCount = count < 0 ? 0 : count > NET_MAX_CHANNELS ? NET_MAX_CHANNELS : count;
    m_channels.reset(new NetChannelState[m_channelCount > 0 ? m_channelCount : 1]);
}

void CNetServer::SetMaxConnections(int count) {
    count = count < 5 ? 5 : count > 128 ? 128 : count;
    m_maxConnections = count;
    m_pNetConnects.reset(new (std::nothrow) NetLiveClient[count]);
    m_liveCount = m_pNetConnects ? count : 0;
    if (!m_pNetConnects)
        OutputDebugString("QV-TRACE CNetBuffer::Init  new m_pNetConnects Failed !");
}

void CNetServer::SetListenAddress(const char* address) {
    m_listenAddress = address ? address : "";
}

void CNetServer::SetConnectionLimit(int total, int perPeer) {
    m_connLimit = total > 0 ? total : 256;
    // By default one address takes a sixteenth: a few hosts that hold their connections open do not
    // fill the port.
    m_peerLimit = perPeer > 0 ? perPeer : (m_connLimit / 16 > 0 ? m_connLimit / 16 : 1);
    m_server.SetLimits(m_connLimit, m_peerLimit);
}

BOOL CNetServer::Start(int port, int) {
    if (m_running)
        return FALSE;
    m_port = port;
    if (!m_store)
        m_store = &theApp.m_sys.m_PulseFilter.Store();
    SetNetconnectEnable(ConfigOwner().NetParam().NetconnectEnable);
    // The port is bound here, so that a port another program holds fails the start.
    const ULONG address = m_listenAddress.empty() ? htonl(INADDR_ANY) : inet_addr(m_listenAddress.c_str());
    net::Server::Options options;
    options.backlog = 128;
    options.hardClose = true;
    options.maxConnections = m_connLimit;
    options.makeRoom = true;
    options.perPeer = m_peerLimit;
    // A quarter of the places is kept for addresses that logged in before.
    options.reserved = m_connLimit / 4;
    options.trusted = [this](const net::Endpoint& peer) {
        return m_loginGuard.load()->KnownPeer(peer.address);
    };
    options.admit = [this](const net::Endpoint& peer) {
        return !m_refuseAll && !IsBlackListed(peer.address);
    };
    ResetEvent(m_stopEvent);
    m_running = true;
    const net::Status started = m_server.Start(net::Endpoint{address, htons(static_cast<USHORT>(port))},
                                               options, [this](int fd, const net::Endpoint& peer) {
                                                   return DispatchClient(SOCKET(fd), net::ToSockaddr(peer));
                                               });
    if (started != net::Status::Ok) {
        m_running = false;
        char text[120];
        std::snprintf(text, sizeof text, "CNetServer::Start: the port cannot be bound (%s)",
                      std::strerror(errno));
        OutputDebugString(text);
        return FALSE;
    }
    ThreadStarted();
    m_sweepThread = CreateThread(nullptr, 0, SweepThread, this, 0, nullptr);
    if (!m_sweepThread) {
        ThreadEnded();
        Stop();
        return FALSE;
    }
    return TRUE;
}

BOOL CNetServer::Stop() {
    if (!m_running.exchange(false))
        return TRUE;
    SetEvent(m_stopEvent);
    {
        std::lock_guard<std::mutex> lock(m_transferLock); // a transfer request waiting for a place
        m_transferEnded.notify_all();
    }
    if (CNetLiveBufferMag* mag = GetNetLiveBufferMag()) {
        for (int c = 0; c < m_channelCount; ++c) {
            if (CNetLiveChannel* channel = mag->GetLiveChannel(c)) {
                channel->Buffer(0)->StopReaders();
                channel->Buffer(1)->StopReaders();
            }
        }
    }
    EndAllSessions();
    // Wakes every thread that waits on a socket; each closes its own.
    if (!m_server.Stop(30000))
        OutputDebugString("CNetServer::Stop: connection threads still running");
    if (m_sweepThread)
        CloseHandle(m_sweepThread);
    m_sweepThread = nullptr;
    return TRUE;
}

void CNetServer::ThreadStarted() {
    m_server.Enter();
}

// The last thing a counted thread does: once the count is zero the server may be destroyed, so
// nothing of it is touched afterwards.
void CNetServer::ThreadEnded() {
    m_server.Leave();
}

void CNetServer::TrackSocket(SOCKET s, bool open) {
    if (open)
        m_server.Track(int(s));
    else
        m_server.Untrack(int(s));
}

using netsrv::CloseHard;

int CNetServer::RecvTimed(SOCKET s, char* buffer, int count, int seconds) {
    if (!buffer || count <= 0 || s == INVALID_SOCKET)
        return -1;
    std::size_t got = 0;
    // The whole of it within the time: a peer that sends a byte now and then does not keep it open.
    const net::Status status =
        net::RecvExact(int(s), buffer, std::size_t(count), net::Total(seconds * 1000), &got);
    (void)status; // the count says how far it got
    return static_cast<int>(got);
}

void CNetServer::ServeConnection(SOCKET s, const sockaddr_in& peer) {
    ThreadStarted();
    TrackSocket(s, true);
    if (DispatchClient(s, peer)) {
        TrackSocket(s, false);
        CloseHard(s);
    }
    ThreadEnded();
}

void CNetServer::SetIdle(SOCKET s, bool idle) {
    m_server.SetIdle(int(s), idle);
}

// The connection stays idle (the first to make room for a new one when the port is full) until its
// request is complete, and becomes so again for the drain. Its first byte is due soon after the
// connect: a client sends its request at once.
bool CNetServer::DispatchClient(SOCKET s, const sockaddr_in& peer) {
    NetRequest request;
    int next = 0;
    char* bytes = reinterpret_cast<char*>(request.bytes.data());
    if (net::WaitReadable(int(s), net::Total(kFirstByteMs)) == net::Status::Ok &&
        RecvTimed(s, bytes, 4, 5) == 4) {
        const DWORD length = GetBE32(request.bytes.data());
        if (RequestLengthValid(length)) {
            (void)RecvTimed(s, bytes + 4, static_cast<int>(length) - 4, 5); // what is missing reads 0
            request.length = length;
            if (request.Command() == cmd::Login || SessionNumberShape(request.UserId())) {
                SetIdle(s, false);
                next = HandleRequest(s, request, peer);
            }
        }
    }
    if (next == kHandedOver)
        return false; // another thread owns the socket now
    if (next > 0) {
        SetIdle(s, true);
        Drain(s);
    }
    return true;
}

// After an answer the client is expected to close; its leftovers are read for at most 5 s.
void CNetServer::Drain(SOCKET s) {
    const ULONGLONG until = GetTickCount64() + 5000;
    char sink[256];
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until || !m_running)
            return;
        std::size_t got;
        if (net::RecvSome(int(s), sink, sizeof sink, &got, net::Total(static_cast<int>(until - now))) !=
            net::Status::Ok)
            return;
    }
}

int CNetServer::SendShortAnswer(SOCKET s, DWORD status) {
    const auto answer = EncodeShortAnswer(status);
    return netsrv::SendAll(s, answer) ? static_cast<int>(answer.size()) : -1;
}

// ---- dispatch ----

namespace {

bool NoAnswer(DWORD command) {
    return command == 0x10010 || command == 0x30002 || command == 0x30003 || command == 0x30500;
}

// The right a command needs beyond a session: (type, number); number -1 takes the channel of word 8.
struct CommandRight {
    DWORD command;
    int type;
    int number;
};
const CommandRight kRights[] = {
    {cmd::FileSearch, RT_PLAYBACK, -1},
    {cmd::FileSearchEx, RT_PLAYBACK, -1},
    {cmd::LogSearch, RT_OTHER, RF_LOG_MANAGE},
    {0x110150, RT_OTHER, RF_CONFIGURE}, // the IP-channel table names the devices' accounts
    {cmd::ExtSetIpChannel, RT_OTHER, RF_CONFIGURE},
    {cmd::LogSearchEx, RT_OTHER, RF_LOG_MANAGE},
    {cmd::Capture, RT_PREVIEW, -1},
    {cmd::ColourSet, RT_OTHER, RF_CONFIGURE},
    {0x110020, RT_OTHER, RF_CONFIGURE},
    {cmd::SetAlarmOut, RT_OTHER, RF_CONFIGURE},
    {cmd::GetAlarmOut, RT_OTHER, RF_CONFIGURE},
    {cmd::VoiceTalk, RT_OTHER, RF_CONFIGURE},
};

} // namespace

int CNetServer::HandleRequest(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const DWORD command = request.Command();
    if (command == cmd::Login)
        return OnLogin(s, request, peer);
    if (NoAnswer(command))
        return 0;
    if (command == cmd::LiveTcp || command == cmd::LiveUdp) // checks the channel first, then the session
        return OnLiveRequest(s, request, peer, command == cmd::LiveUdp ? 1 : 0);
    // A number that names no session of the address: answered, and the connection closes at once
    // (a guesser's connections do not hold the address's places while they drain).
    const LONG account = RequestAccount(request.UserId(), peer.sin_addr.s_addr);
    if (account < 0) {
        (void)SendShortAnswer(s, status::NotLoggedIn);
        return 0;
    }
    for (const CommandRight& r : kRights) {
        if (r.command != command)
            continue;
        const int number = r.number >= 0 ? r.number : ChannelIndex(request);
        CUserManager* users = GetUserManager();
        if (number < 0 || !users || !users->CheckUserRightByID(account, r.type, number))
            return SendShortAnswer(s, status::NoRight) > 0 ? 1 : 0;
    }
    int result = 0;
    if (ConfigCommand(s, request, peer, &result))
        return result;
    switch (command) {
    case cmd::Logout:
        return OnLogout(s, request, peer);
    case cmd::KeepAlive:
        return OnKeepAlive(s, request, peer);
    case 0x110010:
        return OnChannelInfo(s, request, peer);
    case cmd::MakeKeyFrame:
        return OnMakeKeyFrame(s, request, peer);
    case cmd::CheckChannel:
        return OnCheckChannel(s, request, peer);
    case cmd::WorkStatus:
        return OnWorkStatus(s, request, peer, 812);
    case 0x111070:
        return OnWorkStatus(s, request, peer, 11720);
    case cmd::FileSearch:
        return OnFileSearch(s, request, peer, false);
    case cmd::FileSearchEx:
        return OnFileSearch(s, request, peer, true);
    case cmd::PlayByName:
        return OnPlayByName(s, request, peer);
    case cmd::DownloadByTime:
        return OnDownloadByTime(s, request, peer);
    case cmd::LogSearch:
        return OnLogSearch(s, request, peer, false);
    case cmd::LogSearchEx:
        return OnLogSearch(s, request, peer, true);
    case 0x111001:
        return OnLogSearchNext(s, request, peer);
    case cmd::Capture:
        return OnCapturePicture(s, request, peer);
    case cmd::Ptz:
        return OnPtzControl(s, request, peer, false);
    case cmd::PtzEx:
        return OnPtzControl(s, request, peer, true);
    case cmd::PtzSelZoom:
        return OnPtzSelZoom(s, request, peer);
    case cmd::ManualRecordStart:
        return OnManualRecord(s, request, peer, true);
    case cmd::ManualRecordStop:
        return OnManualRecord(s, request, peer, false);
    case cmd::SetAlarmOut:
        return OnSetAlarmOut(s, request, peer);
    case cmd::GetAlarmOut:
        return OnGetAlarmOut(s, request, peer);
    case cmd::VoiceTalk:
        return OnVoiceTalk(s, request, peer);
    case 0x30700:
        return SendShortAnswer(s, status::NoRight) > 0 ? 1 : 0;
    case 0x30900:
    case 0x30a00:
        return OnExitRequest(s, request, peer);
    case cmd::AlarmChannel:
    case cmd::AlarmChannelEx:
        return OnAlarmChannel(s, request, peer);
    default:
        return SendShortAnswer(s, status::UnknownCommand) > 0 ? 1 : 0;
    }
}

// ---- sessions ----

namespace {

bool SystemRandom(std::uint8_t* buffer, std::size_t size) {
    return RtlGenRandom(buffer, static_cast<ULONG>(size)) != 0;
}

} // namespace

void CNetServer::SetSessionRandom(netproto::LoginGuard::RandomSource random) {
    AutoLock lock(m_sessionLock.get());
    m_sessionRandom = std::move(random);
}

DWORD CNetServer::SessionNumber(int slot) {
    AutoLock lock(m_sessionLock.get());
    return slot >= 0 && slot < NET_SESSIONS && m_sessions[slot].inUse ? m_sessions[slot].number : 0;
}

int CNetServer::LiveSlot(DWORD userId, DWORD peer) const {
    const auto found = m_sessionSlots.find(userId);
    if (found == m_sessionSlots.end())
        return -1;
    const NetSession& s = m_sessions[found->second];
    return peer == 0 || s.peer == peer ? found->second : -1;
}

void CNetServer::EndSlot(int slot) {
    NetSession& s = m_sessions[slot];
    if (s.inUse) {
        s.ended = s.number;
        m_sessionSlots.erase(s.number);
    }
    s.inUse = 0;
    s.number = 0;
    s.repackage = 0;
    s.accountId = -1;
    std::memset(s.userName, 0, sizeof s.userName);
}

// An account that logs in again and again without logging out takes over its own least recently
// used session beyond its share, never the sessions of others. Operators' accounts together leave
// NET_ADMIN_SESSIONS free for administrators: beyond that an operator's login takes over its own
// oldest session, or is refused when it holds none. An administrator's login that finds every slot
// taken takes over the least recently used session of an operator, else its own.
LONG CNetServer::NewSession(LONG accountId, const char* name, BYTE repackage, DWORD peer,
                            bool administrator) {
    AutoLock lock(m_sessionLock.get());
    int mine = 0, operators = 0, oldest = -1, oldestOperator = -1;
    for (int i = 0; i < NET_SESSIONS; ++i) {
        const NetSession& s = m_sessions[i];
        if (!s.inUse)
            continue;
        if (!s.administrator) {
            ++operators;
            if (oldestOperator < 0 || s.lastUse < m_sessions[oldestOperator].lastUse)
                oldestOperator = i;
        }
        if (s.accountId != accountId)
            continue;
        ++mine;
        if (oldest < 0 || s.lastUse < m_sessions[oldest].lastUse)
            oldest = i;
    }
    const bool operatorsFull = !administrator && operators >= NET_SESSIONS - NET_ADMIN_SESSIONS;
    if (operatorsFull && oldest < 0)
        return -1;
    // The new number first: without one nothing is taken over. 31 random bits; a number below
    // kLowestNumber, a live one or one a slot last ended with is drawn again.
    const auto& random = m_sessionRandom ? m_sessionRandom : netproto::LoginGuard::RandomSource(SystemRandom);
    DWORD number = 0;
    for (int tries = 0; tries < 16 && number == 0; ++tries) {
        std::uint8_t bytes[4];
        if (!random(bytes, sizeof bytes))
            return kNoRandom;
        const DWORD drawn =
            (DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3]) & 0x7FFFFFFFu;
        bool taken = drawn < kLowestNumber || m_sessionSlots.count(drawn) != 0;
        for (int i = 0; i < NET_SESSIONS && !taken; ++i)
            taken = m_sessions[i].ended == drawn;
        number = taken ? 0 : drawn;
    }
    if (number == 0)
        return kNoRandom;
    // The session taken over ends; the new one goes to the first free slot where there is one.
    int slot = -1;
    for (int i = 0; i < NET_SESSIONS && slot < 0; ++i)
        if (!m_sessions[i].inUse)
            slot = i;
    int takeOver = (mine >= NET_SESSIONS_PER_ACCOUNT || operatorsFull) ? oldest : -1;
    if (takeOver < 0 && slot < 0 && administrator)
        takeOver = oldestOperator >= 0 ? oldestOperator : oldest;
    if (takeOver >= 0) {
        EndSlot(takeOver);
        if (slot < 0)
            slot = takeOver;
    }
    if (slot < 0)
        return -1;
    NetSession& s = m_sessions[slot];
    s.number = number;
    s.lastUse = GetTickCount64();
    s.inUse = 1;
    s.keepAlive = 1;
    s.accountId = accountId;
    s.administrator = administrator;
    s.repackage = repackage;
    s.peer = peer;
    std::memset(s.userName, 0, sizeof s.userName);
    std::strncpy(s.userName, name ? name : "", sizeof s.userName - 1);
    m_sessionSlots[number] = slot;
    return static_cast<LONG>(number);
}

// Peer 0 (Stop) ends any session.
bool CNetServer::EndSession(DWORD userId, DWORD peer) {
    AutoLock lock(m_sessionLock.get());
    const int slot = LiveSlot(userId, peer);
    if (slot < 0)
        return false;
    EndSlot(slot);
    return true;
}

void CNetServer::EndAllSessions() {
    AutoLock lock(m_sessionLock.get());
    for (int i = 0; i < NET_SESSIONS; ++i)
        EndSlot(i);
}

bool CNetServer::KeepSession(DWORD userId, DWORD peer) {
    AutoLock lock(m_sessionLock.get());
    const int slot = LiveSlot(userId, peer);
    if (slot < 0)
        return false;
    ++m_sessions[slot].keepAlive;
    return true;
}

// A session whose account was deleted or locked ends at its next request or check. The account is
// known by its number and its name: a new account given a deleted one's number is another account.
LONG CNetServer::SessionAccount(DWORD userId, DWORD peer) {
    LONG account;
    char name[sizeof m_sessions[0].userName];
    {
        AutoLock lock(m_sessionLock.get());
        const int slot = LiveSlot(userId, peer);
        if (slot < 0)
            return -1;
        account = m_sessions[slot].accountId;
        std::memcpy(name, m_sessions[slot].userName, sizeof name);
        m_sessions[slot].lastUse = GetTickCount64();
    }
    CUserManager* users = GetUserManager();
    if (users && !users->AccountActive(account, name)) {
        EndSession(userId, peer);
        return -1;
    }
    return account;
}

LONG CNetServer::RequestAccount(DWORD userId, DWORD peer) {
    netproto::LoginGuard& guard = *m_loginGuard.load();
    netproto::LoginGuard::BackOff begun;
    bool wrong;
    {
        // Admission, look-up and count under one lock: requests under way at once check no more
        // numbers than the address's back-off allows.
        AutoLock lock(m_sessionLock.get());
        if (!guard.NumberAdmitted(peer))
            return -1;
        wrong = LiveSlot(userId, peer) < 0;
        if (wrong)
            begun = guard.WrongNumber(
                peer, std::any_of(std::begin(m_sessions), std::end(m_sessions),
                                  [peer](const NetSession& s) { return s.inUse && s.peer == peer; }));
    }
    if (begun.waitMs > 0) // one "illegal network access" row per back-off
        LogRemote(2, 34, "", peer, -1, -1, begun.failures);
    return wrong ? -1 : SessionAccount(userId, peer);
}

netsrv::PoolHolder CNetServer::SessionHolder(DWORD userId, DWORD peer) {
    AutoLock lock(m_sessionLock.get());
    const int slot = LiveSlot(userId, peer);
    if (slot < 0)
        return {};
    return {m_sessions[slot].accountId, userId, m_sessions[slot].administrator};
}

bool CNetServer::StillAllowed(DWORD userId, DWORD peer, int type, int number) {
    const LONG account = SessionAccount(userId, peer);
    CUserManager* users = GetUserManager();
    return account >= 0 && users && users->CheckUserRightByID(account, type, number);
}

bool CNetServer::SessionRepackages(DWORD userId, DWORD peer) {
    AutoLock lock(m_sessionLock.get());
    const int slot = LiveSlot(userId, peer);
    return slot >= 0 && m_sessions[slot].repackage;
}

bool CNetServer::SessionUser(DWORD userId, DWORD peer, LONG* account, char (&name)[64]) {
    AutoLock lock(m_sessionLock.get());
    const int slot = LiveSlot(userId, peer);
    if (slot < 0)
        return false;
    *account = m_sessions[slot].accountId;
    std::memcpy(name, m_sessions[slot].userName, sizeof name);
    name[sizeof name - 1] = 0;
    return true;
}

void CNetServer::SweepSessions() {
    AutoLock lock(m_sessionLock.get());
    for (int i = 0; i < NET_SESSIONS; ++i) {
        NetSession& s = m_sessions[i];
        if (!s.inUse)
            continue;
        if (s.keepAlive != 0)
            s.keepAlive = 0;
        else
            EndSlot(i);
    }
}

DWORD WINAPI CNetServer::SweepThread(LPVOID parameter) {
    CNetServer* self = static_cast<CNetServer*>(parameter);
    while (self->m_running) {
        if (WaitForSingleObject(self->m_stopEvent, self->m_sweepMs) != WAIT_TIMEOUT)
            break;
        self->SweepSessions();
    }
    self->ThreadEnded();
    return 0;
}

// ---- blacklist ----

int CNetServer::SetBlackList(const std::vector<DWORD>& list) {
    AutoLock lock(m_blackListLock.get());
    m_blackList = list;
    return 0;
}

int CNetServer::GetBlackList(std::vector<DWORD>& list) {
    AutoLock lock(m_blackListLock.get());
    list = m_blackList;
    return 0;
}

int CNetServer::ClearBlackList() {
    AutoLock lock(m_blackListLock.get());
    m_blackList.clear();
    return 1;
}

int CNetServer::AddToBlackList(DWORD address) {
    AutoLock lock(m_blackListLock.get());
    for (DWORD a : m_blackList)
        if (a == address)
            return 0;
    m_blackList.push_back(address);
    return 0;
}

int CNetServer::RemoveFromBlackList(DWORD address) {
    AutoLock lock(m_blackListLock.get());
    for (auto it = m_blackList.begin(); it != m_blackList.end(); ++it) {
        if (*it == address) {
            m_blackList.erase(it);
            break;
        }
    }
    return 0;
}

bool CNetServer::IsBlackListed(DWORD address) {
    AutoLock lock(m_blackListLock.get());
    for (DWORD a : m_blackList)
        if (a == address)
            return true;
    return false;
}

// ---- connection list ----

int CNetServer::GetClientList(std::list<NetClientInfo>* list) {
    if (!list)
        return 0;
    AutoLock lock(m_liveClientLock.get());
    for (int i = 0; i < m_liveCount; ++i) {
        const NetLiveClient& c = m_pNetConnects[i];
        if (c.dataSocket != INVALID_SOCKET)
            list->push_back({c.clientAddr, static_cast<BYTE>(c.channel), 0});
    }
    return 1;
}

int CNetServer::GetLinkCount() {
    AutoLock lock(m_liveClientLock.get());
    int n = 0;
    for (int i = 0; i < m_liveCount; ++i)
        n += m_pNetConnects[i].dataSocket != INVALID_SOCKET;
    return n;
}

// ---- log entries ----

void CNetServer::LogRemote(LONG major, LONG sub, const char* user, DWORD peer, LONG device, LONG camera,
                           LONG count) {
    SysLogRecord record;
    record.PresetNum = count;
    record.DeviceID = device;
    record.CameraID = camera;
    record.MajorLogType = major;
    record.SubLogType = sub;
    record.RemoteFlag = 1;
    std::strncpy(record.Operator, user ? user : "", sizeof record.Operator - 1);
    DWORD host = ntohl(peer);
    ConvertIPAddress(record.IPAdress, &host, 0);
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

// ---- logout, keep-alive, channel information ----

int CNetServer::OnLogout(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    char name[64] = {};
    LONG account = -1;
    (void)SessionUser(request.UserId(), peer.sin_addr.s_addr, &account, name);
    if (!EndSession(request.UserId(), peer.sin_addr.s_addr))
        return SendShortAnswer(s, status::NotLoggedIn);
    LogRemote(3, 0x71, name, peer.sin_addr.s_addr);
    return SendShortAnswer(s, status::Ok);
}

int CNetServer::OnKeepAlive(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    return SendShortAnswer(s, KeepSession(request.UserId(), peer.sin_addr.s_addr) ? status::Ok
                                                                                  : status::NotLoggedIn);
}

int CNetServer::OnChannelInfo(SOCKET s, const NetRequest& request, const sockaddr_in&) {
    const int index = ChannelIndex(request);
    if (index < 0 || index >= m_channelCount || !theApp.m_Dev[index].IsUsed ||
        theApp.m_Dev[index].IsDisabled) {
        return SendShortAnswer(s, status::BadChannel) > 0 ? 1 : 0;
    }
    const NvrDevSlot& dev = theApp.m_Dev[index];
    const CameraViewCfg& view = dev.Camera.Param.CameraView;
    BYTE answer[1984] = {};
    PutBE32(answer + 8, status::Ok);
    PutBE32(answer + 16, 1968);
    std::memcpy(answer + 20, dev.Camera.CameraName, sizeof dev.Camera.CameraName);
    answer[51] = 0;
    PutBE32(answer + 52, view.VideoFormat);
    answer[56] = view.Brightness;
    answer[57] = dev.IsLocal ? static_cast<BYTE>(view.Contrast * 2) : view.Contrast;
    answer[58] = dev.IsLocal ? static_cast<BYTE>(view.Saturation * 2) : view.Saturation;
    answer[59] = dev.IsLocal && view.Hue == 0 ? 128 : view.Hue;
    SealFrame(answer, sizeof answer);
    return netsrv::SendAll(s, answer, sizeof answer) ? static_cast<int>(sizeof answer) : -1;
}
