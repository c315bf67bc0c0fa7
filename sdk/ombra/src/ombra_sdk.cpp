// Device network SDK over the device protocol. One TCP connection per request; live streams,
// alarm channels, voice talk and upgrades keep their own connection and thread.
#include "ombra/ombra_sdk.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ombra/net_io.h"
#include "protocol/net_protocol.h"

using namespace netproto;
using ombra_net::Socket;
using Clock = std::chrono::steady_clock;

namespace {

// Play handles are indexes into a table of 128 slots, 0..127. Alarm handles run from 1000 to 2999
// and voice handles from 3000 up, so these ranges do not overlap.
constexpr int kRealPlayHandles = 128;
constexpr int kAlarmHandleBase = 1000;
constexpr int kVoiceHandleBase = 3000;
constexpr int kAnswerWaitMs = 10000;
constexpr int kLiveKeepAliveMs = 4000;     // the device ends a stream after 10 s of silence
constexpr int kStalledStreamMs = 15000;    // no data for this long: treat the stream as broken
constexpr int kAlarmSilenceMs = 12000;     // the device sends {8, 2} every 4 s
constexpr int kSessionKeepAliveMs = 60000; // the device ends a session 300..600 s after the last
constexpr std::size_t kMaxPicture = 3840000;

thread_local std::uint32_t t_lastError = 0;
// The constant result lets a function that fails with 0 write return SetError(e), and one that
// fails with -1 write return SetError(e) - 1. The error is per thread, so a worker's failure does
// not show on the caller's thread.
int SetError(std::uint32_t e) {
    t_lastError = e;
    return 0;
}

// Statuses without a case of their own become OMBRA_DEVICE_REFUSED. Ok has no case either, so
// callers must test for it before they come here.
std::uint32_t ErrorForStatus(DWORD st) {
    switch (st) {
    case status::ChallengeRefused:
    case status::PlainRefused:
    case status::BoundToOtherIp:
    case status::BoundToOtherMac:
        return OMBRA_PASSWORD_ERROR;
    case status::NoRight:
        return OMBRA_NO_RIGHT;
    case status::BadChannel:
    case status::OutputOutOfRange:
        return OMBRA_CHANNEL_ERROR;
    case status::UnknownCommand:
        return OMBRA_NOT_SUPPORTED;
    case status::BadSize:
        return OMBRA_PARAMETER_ERROR;
    case status::TooManyClients:
        return OMBRA_TOO_MANY_CLIENTS;
    case status::LoginExchangeFailed:
    case status::LoginMalformed:
        return OMBRA_LOGIN_EXCHANGE;
    default:
        return OMBRA_DEVICE_REFUSED;
    }
}

// Interruptible sleep shared by the worker threads.
struct Stopper {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    // False when stopped during the wait.
    bool Sleep(int ms) {
        std::unique_lock lk(m);
        // wait_for returns the value of the predicate, so true means stopped and the result is
        // turned round. The predicate is tested before waiting, so an earlier Set ends the sleep
        // at once.
        return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stop; });
    }
    void Set() {
        {
            std::lock_guard lk(m);
            stop = true;
        }
        cv.notify_all();
    }
    bool Stopped() {
        std::lock_guard lk(m);
        return stop;
    }
};

// A worker can reach its own stop, for example when a stream callback calls OMBRA_StopRealPlay; it
// cannot join itself, so it is detached, and the shared_ptr it holds keeps its object alive until
// it ends. Any other caller waits, also for a user callback still running in the worker.
void JoinOrDetach(std::thread& t) {
    if (!t.joinable())
        return;
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
}

struct Login;

// Process-wide settings and handle counters, guarded by m. Where t.m is needed too, it is taken
// first, as in Register and OMBRA_Login; the opposite order could deadlock.
struct Globals {
    std::mutex m;
    bool initialised = false;
    int connectMs = 5000;
    int connectTries = 3;
    int reconnectMs = 5000;
    bool reconnect = true;
    OMBRA_MessageCallback messageCb = nullptr;
    OMBRA_ExceptionCallback exceptionCb = nullptr;
    void* exceptionUser = nullptr;
    int nextLogin = 0;
    int nextAlarm = kAlarmHandleBase;
    int nextVoice = kVoiceHandleBase;
    int nextUpgrade = 0;
};
Globals g;

// Callback and user pointer are copied together under the lock and used after its release, so the
// callback may itself call functions that lock g.m, such as OMBRA_SetReconnect.
void RaiseException(DWORD type, int login, int handle) {
    OMBRA_ExceptionCallback cb;
    void* user;
    {
        std::lock_guard lk(g.m);
        cb = g.exceptionCb;
        user = g.exceptionUser;
    }
    if (cb)
        cb(type, login, handle, user);
}

// One logged-in device, shared by the login table, its keeper and everything opened on it, so it
// outlives its removal from the table. Address, port, user and password are set before it is
// shared and stay fixed, which is why they are read without the lock.
struct Login {
    int id = -1;
    std::string address;
    std::uint16_t port = 0;
    std::string user, password;
    std::mutex m; // guards userId, info, clientIp and serialises re-logins
    DWORD userId = 0;
    DWORD clientIp = 0;
    OMBRA_DEVICE_INFO info{};
    // The alarm channel opened last on this login, or -1. Streams, voice talk and the keeper pass
    // it as the handle of their exceptions.
    std::atomic<int> alarmHandle{-1};
    Stopper stopper;
    std::thread keeper;

    // Relogin holds m for its whole exchange with the device, so these getters can block that
    // long, and they must not be called with m already held.
    DWORD UserId() {
        std::lock_guard lk(m);
        return userId;
    }
    DWORD ClientIp() {
        std::lock_guard lk(m);
        return clientIp;
    }
    int FirstChannel() {
        std::lock_guard lk(m);
        return info.firstChannel;
    }
    // The 1-based channel of the wire from the SDK's device channel.
    DWORD WireChannel(int channel) {
        // With firstChannel 33, channel 34 gives 34 - 33 + 1 = 2. No range check is made here.
        int first = FirstChannel();
        return DWORD(channel - first + 1);
    }
};

// Set on the reconnecting worker threads: their connects make one short try, so that stopping a
// stream or a channel during an outage does not wait for the caller's full connect time.
thread_local bool t_backgroundConnect = false;

// The limits are copied so that g.m is not held during the connects. With the defaults there are
// up to 3 tries of 5000 ms; with t_backgroundConnect set, 1 try of min(5000, 1000) = 1000 ms.
Socket ConnectWithTries(const std::string& address, std::uint16_t port) {
    int tries, ms;
    {
        std::lock_guard lk(g.m);
        tries = std::max(1, g.connectTries);
        ms = std::max(100, g.connectMs);
    }
    if (t_backgroundConnect) {
        tries = 1;
        ms = std::min(ms, 1000);
    }
    for (int i = 0; i < tries; ++i) {
        Socket s = ombra_net::Connect(address, port, ms);
        if (s.Valid())
            return s;
    }
    return {};
}

// The login exchange on a fresh connection. Returns 0 or an SDK error.
std::uint32_t DoLogin(const std::string& address, std::uint16_t port, const std::string& user,
                      const std::string& password, DWORD& userId, DWORD& clientIp, OMBRA_DEVICE_INFO& info) {
    Socket s = ConnectWithTries(address, port);
    if (!s.Valid())
        return OMBRA_CONNECT_FAILED;
    clientIp = ombra_net::LocalAddress(s.Fd());
    // The first request carries no credentials. The device replies with a login answer or a
    // challenge; after a challenge the credentials are filled in and a second request goes out on
    // the same connection.
    NetLoginRequest req;
    req.version = NetProtocolVersion;
    req.clientIp = clientIp;
    auto first = EncodeLoginRequest(req);
    if (!ombra_net::SendAll(s.Fd(), first.data(), first.size()))
        return OMBRA_SEND_FAILED;
    std::array<BYTE, kLoginAnswerSize> buf{};
    if (ombra_net::RecvExact(s.Fd(), buf.data(), 16, kAnswerWaitMs) != 16)
        return OMBRA_TIMEOUT;
    // The first word of an answer is its total length and tells the two kinds apart. It is only
    // compared; the reads take their sizes from the constants. buf has the size of a login answer,
    // so kChallengeSize must not exceed that.
    DWORD length = GetBE32(buf.data());
    if (length == kChallengeSize) {
        if (ombra_net::RecvExact(s.Fd(), buf.data() + 16, kChallengeSize - 16, kAnswerWaitMs) !=
            kChallengeSize - 16)
            return OMBRA_TIMEOUT;
        auto challenge = DecodeChallengeMessage(buf.data(), kChallengeSize);
        if (!challenge)
            return OMBRA_LOGIN_EXCHANGE;
        FillChallengeCredentials(req, *challenge, user, password);
        auto second = EncodeLoginRequest(req);
        if (!ombra_net::SendAll(s.Fd(), second.data(), second.size()))
            return OMBRA_SEND_FAILED;
        if (ombra_net::RecvExact(s.Fd(), buf.data(), 16, kAnswerWaitMs) != 16)
            return OMBRA_TIMEOUT;
        length = GetBE32(buf.data());
    }
    if (length != kLoginAnswerSize)
        return OMBRA_BAD_DATA;
    if (ombra_net::RecvExact(s.Fd(), buf.data() + 16, kLoginAnswerSize - 16, kAnswerWaitMs) !=
        kLoginAnswerSize - 16)
        return OMBRA_TIMEOUT;
    auto answer = DecodeLoginAnswer(buf.data(), buf.size());
    if (!answer)
        return OMBRA_BAD_DATA;
    if (answer->status != status::Ok)
        return ErrorForStatus(answer->status);
    if (!UserIdValid(answer->userId))
        return OMBRA_BAD_DATA;
    userId = answer->userId;
    LoginDeviceInfo di = DeviceInfoFromAnswer(*answer);
    // The assert compares only the sizes of the two structs, so a field changed in one must be
    // changed at the same place in the other.
    static_assert(sizeof di == sizeof info);
    std::memcpy(&info, &di, sizeof info);
    info.serial[47] = 0;
    return 0;
}

// Logs in again under the same login handle (the device lost the session). `staleUserId` is the id
// the caller saw refused; when another thread already renewed it, nothing is done.
bool Relogin(Login& l, DWORD staleUserId) {
    // Other threads with the same stale id wait here during the login. Example: two requests are
    // refused with id 7; the first thread logs in and stores 9, the second finds 9 instead of 7
    // and returns true without a login of its own.
    std::lock_guard lk(l.m);
    if (l.userId != staleUserId)
        return true;
    // Results go to locals first, because DoLogin writes the client address before it knows the
    // outcome; a failed attempt must leave the stored session as it was.
    DWORD uid = 0, ip = 0;
    OMBRA_DEVICE_INFO info{};
    if (DoLogin(l.address, l.port, l.user, l.password, uid, ip, info) != 0)
        return false;
    l.userId = uid;
    l.clientIp = ip;
    l.info = info;
    return true;
}

bool ReconnectEnabled() {
    std::lock_guard lk(g.m);
    return g.reconnect;
}
int ReconnectMs() {
    std::lock_guard lk(g.m);
    return std::max(100, g.reconnectMs);
}

using RequestBuilder = std::function<std::vector<BYTE>(DWORD userId, DWORD clientIp)>;

// Connects, sends the request built for the current session and reads the first 16 bytes of the
// answer (every answer carries its length and status there). A "not logged in" status renews the
// session once under the same login handle and repeats. Returns 0 or an SDK error.
std::uint32_t Open(Login& l, const RequestBuilder& build, Socket& out, BYTE* head16) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD uid = l.UserId();
        // Built anew on each attempt, because after a re-login the request must carry the new id.
        // A builder can therefore run twice and must not use up what it captured.
        std::vector<BYTE> req = build(uid, l.ClientIp());
        Socket s = ConnectWithTries(l.address, l.port);
        if (!s.Valid())
            return OMBRA_CONNECT_FAILED;
        if (!ombra_net::SendAll(s.Fd(), req.data(), req.size()))
            return OMBRA_SEND_FAILED;
        if (ombra_net::RecvExact(s.Fd(), head16, 16, kAnswerWaitMs) != 16)
            return OMBRA_TIMEOUT;
        // The status is the word at byte 8. If the re-login fails, or the second attempt is
        // refused too, the refusal is handed back with result 0 like any other answer, so callers
        // must still check the status.
        if (GetBE32(head16 + 8) == status::NotLoggedIn && attempt == 0 && Relogin(l, uid))
            continue;
        out = std::move(s);
        return 0;
    }
    return OMBRA_DEVICE_REFUSED;
}

// One request and its whole answer (head included) in `answer`; answers longer than maxAnswer
// are refused. Returns the status, or 0 with the error set.
DWORD Exchange(Login& l, const RequestBuilder& build, std::vector<BYTE>& answer,
               std::size_t maxAnswer = 2048) {
    Socket s;
    // Open writes the first 16 bytes straight into the vector, so it needs that size beforehand;
    // the later resize keeps them as the head.
    answer.assign(16, 0);
    if (std::uint32_t err = Open(l, build, s, answer.data()))
        return SetError(err);
    DWORD length = GetBE32(answer.data());
    DWORD st = GetBE32(answer.data() + 8);
    // Limits the length the device sent before memory is taken for it. A length of 16 is a bare
    // head without data.
    if (length < 16 || length > maxAnswer)
        return SetError(OMBRA_BAD_DATA);
    answer.resize(length);
    if (length > 16 &&
        ombra_net::RecvExact(s.Fd(), answer.data() + 16, length - 16, kAnswerWaitMs) != length - 16)
        return SetError(OMBRA_TIMEOUT);
    // For a refusal the error is set, but status and answer still go back to the caller. Success
    // leaves the last error alone; callers such as ShortCommand clear it.
    if (st != status::Ok)
        SetError(ErrorForStatus(st));
    return st;
}

bool ShortCommand(Login& l, DWORD command, std::vector<DWORD> words) {
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        l, [&](DWORD uid, DWORD ip) { return BuildRequest(command, ip, uid, words); }, answer);
    if (st == status::Ok)
        t_lastError = 0;
    return st == status::Ok;
}

// ---- live streams ----

struct RealPlay {
    int handle = -1;
    std::shared_ptr<Login> login;
    DWORD channel = 0; // wire, 1-based
    bool sub = false;
    bool udp = false;
    Socket udpSock; // UDP data socket of a UDP stream (owned by the stream's thread once it runs)
    // Recursive, because a callback may call OMBRA_SetRealDataCallBack for its own handle on the
    // thread that already holds the lock.
    std::recursive_mutex cbMutex; // held while a callback runs: one call at a time per handle
    OMBRA_RealDataCallback cb = nullptr;
    void* user = nullptr;
    BYTE header[kStreamHeaderSize] = {};
    bool headerPending = false;
    // Covers replacing, closing and shutting down sock. Without it StopPlay could shut down a
    // descriptor that the worker has just closed and the system has given to something else.
    std::mutex sockMutex;
    Socket sock;
    Stopper stopper;
    std::thread thread;
    std::atomic<std::uint32_t> effect{0x05050505}; // brightness, contrast, saturation, hue levels 1..10

    void Deliver(DWORD type, BYTE* data, std::size_t size) {
        std::lock_guard lk(cbMutex);
        if (!cb)
            return;
        // Cleared before the call: a callback that installs another callback raises the flag
        // again, and clearing it afterwards would lose the header for the new one.
        if (headerPending) {
            headerPending = false;
            cb(handle, OMBRA_DATA_HEADER, header, kStreamHeaderSize, user);
        }
        if (data)
            cb(handle, type, data, DWORD(size), user);
    }
};

// A UDP socket connected to the server's data port, announced to it by a first datagram.
Socket OpenUdpData(const std::string& address, DWORD port) {
    std::uint32_t ip = 0;
    if (!ombra_net::ParseIPv4(address, ip) || port == 0 || port > 65535)
        return {};
    Socket u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!u.Valid())
        return {};
    int size = 4 << 20; // a burst of datagrams must not overflow the receive queue
    ::setsockopt(u.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(ip);
    // Connecting fixes the peer, so plain send and recv work and datagrams from other senders are
    // dropped by the kernel.
    if (::connect(u.Fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return {};
    const char hello = 0;
    for (int i = 0; i < 3; ++i) // one may be lost before the server listens for it
        ::send(u.Fd(), &hello, 1, MSG_NOSIGNAL);
    return u;
}

// Opens the stream connection (and for UDP the data socket); 0 or an SDK error.
std::uint32_t OpenLive(RealPlay& rp, Socket& out, BYTE* header) {
    // Runs on the caller's thread for the first connect, before the worker exists, and on the
    // worker for reconnects, so one thread at a time handles rp.udpSock.
    Login& l = *rp.login;
    BYTE buf[kLiveAnswerSize];
    Socket s;
    std::uint32_t err = Open(
        l, [&](DWORD uid, DWORD ip) { return EncodeLiveRequest(rp.udp, ip, uid, rp.channel, rp.sub); }, s,
        buf);
    if (err)
        return err;
    DWORD st = GetBE32(buf + 8);
    if (GetBE32(buf) != kLiveAnswerSize) // a short refusal
        return st == status::Ok ? OMBRA_BAD_DATA : ErrorForStatus(st);
    if (ombra_net::RecvExact(s.Fd(), buf + 16, kLiveAnswerSize - 16, kAnswerWaitMs) != kLiveAnswerSize - 16)
        return OMBRA_TIMEOUT;
    auto answer = DecodeLiveAnswer(buf, sizeof buf);
    if (!answer)
        return OMBRA_BAD_DATA;
    if (answer->status != status::Ok)
        return ErrorForStatus(answer->status);
    // Bytes beyond the length the device gave stay zero, because the callback is handed all
    // kStreamHeaderSize bytes.
    std::memset(header, 0, kStreamHeaderSize);
    std::memcpy(header, answer->header, answer->headerLength);
    if (rp.udp) {
        rp.udpSock = OpenUdpData(l.address, UdpDataPort(l.port, rp.channel, answer->udpPortOffset));
        if (!rp.udpSock.Valid())
            return OMBRA_CONNECT_FAILED;
    }
    out = std::move(s);
    return 0;
}

// Worker of one live stream with two states: with a valid fd it sends keep-alives and passes data
// on, with fd -1 it sleeps and reconnects. Once it runs, only this thread closes or replaces the
// socket, so its copy of fd stays valid without the lock; StopPlay merely shuts the socket down.
// If the thread gives up, the handle stays in the table until it is stopped.
void RealPlayThread(std::shared_ptr<RealPlay> rp) {
    t_backgroundConnect = true;
    std::vector<BYTE> buf(kMainBlockLimit * 2);
    auto lastSend = Clock::now();
    auto lastData = Clock::now();
    int fd;
    {
        std::lock_guard lk(rp->sockMutex);
        fd = rp->sock.Fd();
    }
    while (!rp->stopper.Stopped()) {
        if (fd < 0) {
            // The pause comes before the attempt, so a failed OpenLive passes through it again and
            // an unreachable device is not tried without a break. With reconnecting switched off
            // the thread ends.
            if (!ReconnectEnabled() || !rp->stopper.Sleep(ReconnectMs())) {
                if (!ReconnectEnabled())
                    return;
                break;
            }
            Socket s;
            BYTE header[kStreamHeaderSize];
            if (OpenLive(*rp, s, header) != 0)
                continue;
            {
                std::lock_guard cl(rp->cbMutex);
                std::memcpy(rp->header, header, sizeof header);
                rp->headerPending = true;
            }
            {
                std::lock_guard lk(rp->sockMutex);
                rp->sock = std::move(s);
                fd = rp->sock.Fd();
            }
            // Both times start afresh; otherwise the length of the outage would count as silence
            // and could break the new connection at once.
            lastSend = lastData = Clock::now();
            RaiseException(OMBRA_EXCEPTION_PREVIEW_RECONNECT, rp->login->id, rp->login->alarmHandle.load());
            continue;
        }
        auto now = Clock::now();
        bool broken = false;
        if (now - lastSend >= std::chrono::milliseconds(kLiveKeepAliveMs)) {
            BYTE ka[kHeaderSize] = {};
            NetServerHeader h;
            h.word[0] = kHeaderSize;
            h.word[3] = cmd::LiveKeepAlive;
            h.word[4] = rp->login->ClientIp();
            h.word[5] = rp->login->UserId();
            EncodeHeader(h, ka);
            broken = !ombra_net::SendAll(fd, ka, sizeof ka);
            lastSend = now;
        }
        if (!broken) {
            // UDP: data comes as datagrams; the request connection only carries keep-alives.
            const int dataFd = rp->udpSock.Valid() ? rp->udpSock.Fd() : fd;
            int r = ombra_net::WaitReadable(dataFd, 100);
            if (r == 1) {
                // Over TCP a chunk can begin and end anywhere in the stream; over UDP each recv
                // returns one datagram.
                ssize_t n = ::recv(dataFd, buf.data(), buf.size(), 0);
                if (n <= 0) {
                    broken = true;
                } else {
                    lastData = Clock::now();
                    rp->Deliver(OMBRA_DATA_STREAM, buf.data(), std::size_t(n));
                }
            } else if (r < 0) {
                broken = true;
            } else {
                rp->Deliver(OMBRA_DATA_STREAM, nullptr, 0); // a header waiting for a newly set callback
                // Catches a connection that is still open but silent, which no socket error would
                // report.
                if (Clock::now() - lastData > std::chrono::milliseconds(kStalledStreamMs))
                    broken = true;
            }
        }
        if (broken) {
            {
                std::lock_guard lk(rp->sockMutex);
                rp->sock.Close();
            }
            rp->udpSock.Close();
            fd = -1;
            // The shutdown in StopPlay also looks like a broken connection; this test keeps a
            // wanted stop from being reported as an exception.
            if (rp->stopper.Stopped())
                break;
            RaiseException(OMBRA_EXCEPTION_PREVIEW, rp->login->id, rp->login->alarmHandle.load());
        }
    }
}

// ---- alarm channel ----

struct AlarmChan {
    int handle = -1;
    std::shared_ptr<Login> login;
    std::mutex sockMutex;
    Socket sock;
    Stopper stopper;
    std::thread thread;
};

// A request whose answer is a short answer after which the connection stays open.
std::uint32_t OpenHeld(Login& l, const RequestBuilder& build, Socket& out) {
    // Unlike Exchange, it hands the socket on, since alarms, voice talk and upgrades continue on
    // the same connection. An answer longer than the bare head is refused, because its rest would
    // be left in front of the frames that follow.
    BYTE head[16];
    Socket s;
    if (std::uint32_t err = Open(l, build, s, head))
        return err;
    if (GetBE32(head) != 16)
        return OMBRA_BAD_DATA;
    if (GetBE32(head + 8) != status::Ok)
        return ErrorForStatus(GetBE32(head + 8));
    out = std::move(s);
    return 0;
}

std::uint32_t OpenAlarmChannel(Login& l, Socket& out) {
    return OpenHeld(
        l, [](DWORD uid, DWORD ip) { return BuildRequest(cmd::AlarmChannel, ip, uid); }, out);
}

void DeliverAlarm(Login& l, const NetAlarmEvent& e) {
    OMBRA_MessageCallback cb;
    {
        std::lock_guard lk(g.m);
        cb = g.messageCb;
    }
    if (!cb)
        return;
    AlarmInfoRecord r = AlarmRecordFromEvent(e);
    OMBRA_ALARM_INFO info;
    static_assert(sizeof info == sizeof r);
    std::memcpy(&info, &r, sizeof info);
    // The callback takes a writable pointer, so it gets a copy and cannot change the address used
    // for reconnects. Address and record are valid only until it returns.
    std::string address = l.address;
    cb(OMBRA_COMM_ALARM, address.data(), reinterpret_cast<char*>(&info), sizeof info);
}

// Built like RealPlayThread, with fd -1 as the reconnecting state, but it reads whole frames and
// sends nothing after the opening request; the device's own keep-alives show that the connection
// lives.
void AlarmThread(std::shared_ptr<AlarmChan> ac) {
    t_backgroundConnect = true;
    int fd;
    {
        std::lock_guard lk(ac->sockMutex);
        fd = ac->sock.Fd();
    }
    auto lastFrame = Clock::now();
    while (!ac->stopper.Stopped()) {
        if (fd < 0) {
            if (!ReconnectEnabled())
                return;
            if (!ac->stopper.Sleep(ReconnectMs()))
                break;
            Socket s;
            if (OpenAlarmChannel(*ac->login, s) != 0)
                continue;
            {
                std::lock_guard lk(ac->sockMutex);
                ac->sock = std::move(s);
                fd = ac->sock.Fd();
            }
            lastFrame = Clock::now();
            RaiseException(OMBRA_EXCEPTION_ALARM_RECONNECT, ac->login->id, ac->handle);
            continue;
        }
        bool broken = false;
        int r = ombra_net::WaitReadable(fd, 200);
        if (r == 1) {
            BYTE buf[kAlarmMessageSize];
            // A frame starts with two words, total length and kind, so these 8 bytes decide what
            // is left to read.
            if (ombra_net::RecvExact(fd, buf, 8, 2000) != 8) {
                broken = true;
            } else {
                DWORD length = GetBE32(buf), kind = GetBE32(buf + 4);
                if (length == 8 && kind == frame::AlarmKeepAlive) {
                    lastFrame = Clock::now();
                } else if (length == kAlarmMessageSize && kind == 104 &&
                           ombra_net::RecvExact(fd, buf + 8, kAlarmMessageSize - 8, 2000) ==
                               kAlarmMessageSize - 8) {
                    // A message of the right size counts as a sign of life even if
                    // DecodeAlarmMessage rejects it; it is then dropped and the connection kept.
                    lastFrame = Clock::now();
                    if (auto e = DecodeAlarmMessage(buf, sizeof buf))
                        DeliverAlarm(*ac->login, *e);
                } else {
                    broken = true; // a frame this channel does not carry: the stream cannot be followed
                }
            }
        } else if (r < 0 || Clock::now() - lastFrame > std::chrono::milliseconds(kAlarmSilenceMs)) {
            // Either the wait failed, or 12 s passed without a frame, the time of three
            // keep-alives at 4 s each.
            broken = true;
        }
        if (broken) {
            {
                std::lock_guard lk(ac->sockMutex);
                ac->sock.Close();
            }
            fd = -1;
            if (ac->stopper.Stopped())
                break;
            RaiseException(OMBRA_EXCEPTION_ALARM, ac->login->id, ac->handle);
        }
    }
}

// ---- voice talk ----

struct VoiceTalk {
    int handle = -1;
    std::shared_ptr<Login> login;
    Socket sock;
    Stopper stopper;
    std::thread thread;
};

// A broken talk is not reconnected: the thread reports it and ends, and the handle stays until it
// is closed. The socket is set before the thread starts and not replaced, so it is read without a
// lock.
void VoiceThread(std::shared_ptr<VoiceTalk> vt) {
    // Without an audio device the talk sends silence every 40 ms and drops what arrives.
    int fd = vt->sock.Fd();
    BYTE out[kVoiceClientFrame] = {};
    auto next = Clock::now();
    while (!vt->stopper.Stopped()) {
        if (Clock::now() >= next) {
            if (!ombra_net::SendAll(fd, out, sizeof out))
                break;
            // Counted from the planned time, not from now, so later passes make up for a late one
            // and the average stays at one frame per 40 ms, or 25 a second.
            next += std::chrono::milliseconds(40);
        }
        int r = ombra_net::WaitReadable(fd, 20);
        if (r < 0)
            break;
        if (r == 1) {
            BYTE in[256];
            ssize_t n = ::recv(fd, in, sizeof in, 0);
            if (n <= 0)
                break;
        }
    }
    if (!vt->stopper.Stopped())
        RaiseException(OMBRA_EXCEPTION_VOICE, vt->login->id, vt->login->alarmHandle.load());
}

// ---- upgrade ----

struct Upgrade {
    int handle = -1;
    std::shared_ptr<Login> login;
    std::string file;
    std::atomic<int> state{OMBRA_UPGRADE_RUNNING};
    Stopper stopper;
    std::thread thread;
};

void UpgradeThread(std::shared_ptr<Upgrade> up) {
    std::ifstream in(up->file, std::ios::binary);
    // The whole file is read first, because the opening request has to state its size.
    std::vector<BYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Login& l = *up->login;
    Socket s;
    std::uint32_t err = OpenHeld(
        l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::ExtUpgrade, ip, uid, {DWORD(data.size())}); },
        s);
    // Failing to connect, send or get an answer in time counts as a broken network; a refusal or a
    // malformed answer counts as a failed upgrade.
    if (err) {
        up->state = (err == OMBRA_CONNECT_FAILED || err == OMBRA_SEND_FAILED || err == OMBRA_TIMEOUT)
                        ? OMBRA_UPGRADE_NETWORK_BROKE
                        : OMBRA_UPGRADE_FAILED;
        return;
    }
    BYTE ans[16];
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (up->stopper.Stopped())
            return;
        // A frame holds at most kMaxDataFrame bytes, 8 of them set aside for the head; the last
        // one carries what is left. The stop flag is looked at between frames.
        std::size_t d = std::min(data.size() - pos, kMaxDataFrame - 8);
        auto head = EncodeDataHead(d);
        if (!ombra_net::SendAll(s.Fd(), head.data(), head.size()) ||
            !ombra_net::SendAll(s.Fd(), data.data() + pos, d)) {
            up->state = OMBRA_UPGRADE_NETWORK_BROKE;
            return;
        }
        pos += d;
    }
    auto end = EncodeMark(frame::TransferEnd);
    // The device may take a while to apply the file.
    if (!ombra_net::SendAll(s.Fd(), end.data(), end.size()) ||
        ombra_net::RecvExact(s.Fd(), ans, 16, 120000) != 16) {
        up->state = OMBRA_UPGRADE_NETWORK_BROKE;
        return;
    }
    switch (GetBE32(ans + 8)) {
    case status::Ok:
        up->state = OMBRA_UPGRADE_OK;
        break;
    case status::UpgradeLanguage:
        up->state = OMBRA_UPGRADE_LANGUAGE_MISMATCH;
        break;
    default:
        up->state = OMBRA_UPGRADE_FAILED;
        break;
    }
}

// ---- tables ----

struct Tables {
    // Guards all five tables. It is held for lookups and changes, not during network traffic or
    // joins, because callbacks on worker threads may call functions that need it.
    std::mutex m;
    std::map<int, std::shared_ptr<Login>> logins;
    std::shared_ptr<RealPlay> plays[kRealPlayHandles];
    std::map<int, std::shared_ptr<AlarmChan>> alarms;
    std::map<int, std::shared_ptr<VoiceTalk>> voices;
    std::map<int, std::shared_ptr<Upgrade>> upgrades;
};
Tables t;

std::shared_ptr<Login> FindLogin(int id) {
    std::lock_guard lk(t.m);
    auto it = t.logins.find(id);
    if (it == t.logins.end()) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<RealPlay> FindPlay(int h) {
    std::lock_guard lk(t.m);
    if (h < 0 || h >= kRealPlayHandles || !t.plays[h]) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    return t.plays[h];
}

// Removes a handle from its table; null (and the error set) when it is unknown.
template <class T> std::shared_ptr<T> Take(std::map<int, std::shared_ptr<T>>& table, int handle) {
    std::lock_guard lk(t.m);
    auto it = table.find(handle);
    if (it == table.end()) {
        SetError(OMBRA_INVALID_HANDLE);
        return nullptr;
    }
    // The copy keeps the item alive after the erase, so the caller can stop its thread outside the
    // lock. If two threads close the same handle, just one gets the item.
    auto item = it->second;
    table.erase(it);
    return item;
}

// Gives an item the next handle of its range and enters it in its table.
template <class T>
int Register(std::map<int, std::shared_ptr<T>>& table, int& next, int first, int end,
             const std::shared_ptr<T>& item) {
    // For alarms first is 1000 and end is 3000, so after 2999 the counter returns to 1000. g.m is
    // taken because next refers to a counter in g. Callers start the worker afterwards, as the
    // alarm thread reports the handle stored here.
    std::lock_guard lk(t.m);
    std::lock_guard gl(g.m);
    item->handle = next;
    next = next + 1 >= end ? first : next + 1;
    table[item->handle] = item;
    return item->handle;
}

bool Initialised() {
    std::lock_guard lk(g.m);
    if (!g.initialised)
        SetError(OMBRA_NOT_INITIALISED);
    return g.initialised;
}

void StopPlay(const std::shared_ptr<RealPlay>& rp) {
    // The flag comes before the shutdown, so a worker woken by the shutdown already finds it and
    // does not reconnect. If the worker installs a new socket just after the shutdown, its loop
    // tests the flag before using it.
    rp->stopper.Set();
    {
        std::lock_guard lk(rp->sockMutex);
        rp->sock.Shutdown();
    }
    JoinOrDetach(rp->thread);
}

void StopAlarm(const std::shared_ptr<AlarmChan>& ac) {
    ac->stopper.Set();
    {
        std::lock_guard lk(ac->sockMutex);
        ac->sock.Shutdown();
    }
    JoinOrDetach(ac->thread);
    // Clears the login's handle only if it is still this one: with 1000 and then 1001 opened, the
    // login holds 1001, and closing 1000 leaves that in place.
    int expected = ac->handle;
    ac->login->alarmHandle.compare_exchange_strong(expected, -1);
}

void StopVoice(const std::shared_ptr<VoiceTalk>& vt) {
    vt->stopper.Set();
    vt->sock.Shutdown();
    JoinOrDetach(vt->thread);
}

// The socket is local to the worker and is not shut down here, so the join lasts until its current
// send or wait returns; the wait for the final answer has a limit of 120000 ms.
void StopUpgrade(const std::shared_ptr<Upgrade>& up) {
    up->stopper.Set();
    JoinOrDetach(up->thread);
}

// Keeps the device session alive; a lost session is renewed under the same login handle.
void KeeperThread(std::shared_ptr<Login> l) {
    t_backgroundConnect = true;
    // Remembers that the fault was reported, so an outage raises one exception instead of one for
    // each failed keep-alive; the next success arms it again.
    bool broken = false;
    while (l->stopper.Sleep(kSessionKeepAliveMs)) {
        std::vector<BYTE> answer;
        // The renewal happens inside Open, which meets a "not logged in" status with Relogin. The
        // limit of 16 accepts just a bare head.
        DWORD st = Exchange(
            *l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::KeepAlive, ip, uid); }, answer, 16);
        if (st == status::Ok) {
            broken = false;
        } else if (!broken) {
            broken = true;
            RaiseException(OMBRA_EXCEPTION_INTERACTION, l->id, l->alarmHandle.load());
        }
    }
}

// Common part of both capture calls. Valid qualities are 0, 1 and 2. The 16-byte head is cut off,
// so picture holds the data alone; on failure it is left untouched.
int Capture(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, std::vector<BYTE>& picture) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!param || param->quality > 2)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    DWORD wire = l->WireChannel(channel);
    DWORD st = Exchange(
        *l,
        [&](DWORD uid, DWORD ip) {
            return EncodeCaptureRequest(ip, uid, wire, param->pictureSize, param->quality);
        },
        answer, 16 + kMaxPicture);
    if (st != status::Ok)
        return 0;
    picture.assign(answer.begin() + 16, answer.end());
    t_lastError = 0;
    return 1;
}

int PtzRequest(int32_t login, DWORD command, DWORD channel, DWORD word9, DWORD word10) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    DWORD wire = l->WireChannel(int(channel));
    return ShortCommand(*l, command, {wire, word9, word10}) ? 1 : 0;
}

} // namespace

extern "C" {

int OMBRA_Init(void) {
    std::lock_guard lk(g.m);
    g.initialised = true;
    t_lastError = 0;
    return 1;
}

int OMBRA_Cleanup(void) {
    // Items are collected under t.m and stopped after its release. Joining with the lock held
    // would deadlock with a worker whose callback waits for t.m, for example in FindPlay.
    std::vector<std::shared_ptr<RealPlay>> plays;
    std::vector<std::shared_ptr<AlarmChan>> alarms;
    std::vector<std::shared_ptr<VoiceTalk>> voices;
    std::vector<std::shared_ptr<Upgrade>> upgrades;
    std::vector<std::shared_ptr<Login>> logins;
    {
        std::lock_guard lk(t.m);
        for (auto& p : t.plays)
            if (p)
                plays.push_back(std::move(p));
        for (auto& [h, a] : t.alarms)
            alarms.push_back(a);
        for (auto& [h, v] : t.voices)
            voices.push_back(v);
        for (auto& [h, u] : t.upgrades)
            upgrades.push_back(u);
        for (auto& [h, l] : t.logins)
            logins.push_back(l);
        t.alarms.clear();
        t.voices.clear();
        t.upgrades.clear();
        t.logins.clear();
    }
    for (auto& p : plays)
        StopPlay(p);
    for (auto& a : alarms)
        StopAlarm(a);
    for (auto& v : voices)
        StopVoice(v);
    for (auto& u : upgrades)
        StopUpgrade(u);
    // Keepers stop last, after the workers that use their sessions. Unlike OMBRA_Logout, no logout
    // request is sent to the devices.
    for (auto& l : logins) {
        l->stopper.Set();
        JoinOrDetach(l->keeper);
    }
    std::lock_guard lk(g.m);
    g.initialised = false;
    // Cleared after the joins, so workers can still report while they wind down. Connect and
    // reconnect settings keep their values for a later OMBRA_Init.
    g.messageCb = nullptr;
    g.exceptionCb = nullptr;
    return 1;
}

int OMBRA_SetConnectTime(uint32_t waitMs, uint32_t tries) {
    std::lock_guard lk(g.m);
    // Values out of range are moved to the nearest limit, not refused: waitMs 0 becomes 100 and
    // tries 50 becomes 10.
    g.connectMs = int(std::clamp<uint32_t>(waitMs, 100, 75000));
    g.connectTries = int(std::clamp<uint32_t>(tries, 1, 10));
    return 1;
}

int OMBRA_SetReconnect(uint32_t intervalMs, int enable) {
    std::lock_guard lk(g.m);
    g.reconnectMs = int(std::clamp<uint32_t>(intervalMs, 100, 3600000));
    g.reconnect = enable != 0;
    return 1;
}

int OMBRA_SetDVRMessCallBack(OMBRA_MessageCallback callback) {
    std::lock_guard lk(g.m);
    g.messageCb = callback;
    return 1;
}

int OMBRA_SetExceptionCallBack_V30(uint32_t, void*, OMBRA_ExceptionCallback callback, void* user) {
    std::lock_guard lk(g.m);
    g.exceptionCb = callback;
    g.exceptionUser = user;
    return 1;
}

uint32_t OMBRA_GetLastError(void) {
    return t_lastError;
}

int32_t OMBRA_Login(const char* address, uint16_t port, const char* user, const char* password,
                    OMBRA_DEVICE_INFO* info) {
    if (!Initialised())
        return -1;
    if (!address || !user || !password)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    auto l = std::make_shared<Login>();
    l->address = address;
    l->port = port;
    l->user = user;
    l->password = password;
    // The object is in no table yet, so DoLogin may fill its fields without l->m, and a failed
    // login leaves nothing to undo.
    std::uint32_t err = DoLogin(l->address, port, l->user, l->password, l->userId, l->clientIp, l->info);
    if (err != 0) {
        SetError(err);
        return -1;
    }
    {
        std::lock_guard lk(t.m);
        std::lock_guard gl(g.m);
        int id = g.nextLogin;
        // Ids run from 0 to 4095, and 0 follows 4095. The search begins after the id given out
        // last, so a freed id is not normally reused at once. If 4096 steps find none free, the
        // table is full.
        for (int i = 0; i < 4096 && t.logins.count(id); ++i)
            id = (id + 1) % 4096;
        if (t.logins.count(id)) {
            SetError(OMBRA_NO_RESOURCE);
            return -1;
        }
        g.nextLogin = (id + 1) % 4096;
        l->id = id;
        t.logins[id] = l;
    }
    // Copied before the keeper starts, whose re-login could overwrite l->info. The keeper comes
    // last because it reports l->id in its exceptions.
    if (info)
        *info = l->info;
    l->keeper = std::thread(KeeperThread, l);
    t_lastError = 0;
    return l->id;
}

int OMBRA_Logout(int32_t login) {
    std::shared_ptr<Login> l;
    std::vector<std::shared_ptr<RealPlay>> plays;
    std::vector<std::shared_ptr<AlarmChan>> alarms;
    {
        std::lock_guard lk(t.m);
        auto it = t.logins.find(login);
        if (it == t.logins.end())
            return SetError(OMBRA_INVALID_HANDLE);
        l = it->second;
        t.logins.erase(it);
        for (auto& p : t.plays)
            if (p && p->login == l)
                plays.push_back(std::move(p));
        for (auto it2 = t.alarms.begin(); it2 != t.alarms.end();) {
            if (it2->second->login == l) {
                alarms.push_back(it2->second);
                it2 = t.alarms.erase(it2);
            } else {
                ++it2;
            }
        }
    }
    for (auto& p : plays)
        StopPlay(p);
    for (auto& a : alarms)
        StopAlarm(a);
    // The keeper ends before the logout goes out; a later keep-alive would be refused and could
    // open a new session through Relogin.
    l->stopper.Set();
    JoinOrDetach(l->keeper);
    // The session is ended on the device as a courtesy; an unreachable device is no failure.
    Socket s = ombra_net::Connect(l->address, l->port, 1000);
    if (s.Valid()) {
        // Sent directly and not through Open, which would log in again if the session were already
        // gone. The answer is awaited for up to 2000 ms but not judged.
        auto req = BuildRequest(cmd::Logout, l->ClientIp(), l->UserId());
        BYTE ans[16];
        if (ombra_net::SendAll(s.Fd(), req.data(), req.size()))
            ombra_net::RecvExact(s.Fd(), ans, 16, 2000);
    }
    t_lastError = 0;
    return 1;
}

int32_t OMBRA_RealPlay_V30(int32_t login, OMBRA_CLIENT_INFO* info, OMBRA_RealDataCallback callback,
                           void* user, int) {
    if (!Initialised())
        return -1;
    if (!info)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    if (info->playWindow)
        return SetError(OMBRA_NO_WINDOW_PLAY) - 1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto rp = std::make_shared<RealPlay>();
    rp->login = l;
    rp->channel = l->WireChannel(info->channel);
    rp->sub = (info->linkMode & OMBRA_LINK_SUB_STREAM) != 0;
    rp->udp = (info->linkMode & OMBRA_LINK_UDP) != 0;
    rp->cb = callback;
    rp->user = user;
    {
        // The slot is reserved before the connect, so two callers cannot get the same handle and
        // t.m is not held during network traffic. If the connect fails, the slot is freed again.
        std::lock_guard lk(t.m);
        for (int h = 0; h < kRealPlayHandles; ++h)
            if (!t.plays[h]) {
                rp->handle = h;
                t.plays[h] = rp;
                break;
            }
    }
    if (rp->handle < 0)
        return SetError(OMBRA_NO_RESOURCE) - 1;
    Socket s;
    std::uint32_t err = OpenLive(*rp, s, rp->header);
    if (err != 0) {
        std::lock_guard lk(t.m);
        t.plays[rp->handle].reset();
        SetError(err);
        return -1;
    }
    // Socket and flag must be in place before the worker starts. The worker also delivers the
    // first header, so the callback can run before this function has returned the handle.
    rp->sock = std::move(s);
    rp->headerPending = true;
    rp->thread = std::thread(RealPlayThread, rp);
    t_lastError = 0;
    return rp->handle;
}

int OMBRA_SetRealDataCallBack(int32_t handle, OMBRA_RealDataCallback callback, void* user) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    // Waits while a callback runs on another thread, so once this returns the old callback is no
    // longer entered.
    std::lock_guard lk(rp->cbMutex);
    // A different function gets the header first; setting the same one with another user pointer
    // does not repeat it.
    if (callback && callback != rp->cb)
        rp->headerPending = true;
    rp->cb = callback;
    rp->user = user;
    return 1;
}

int OMBRA_StopRealPlay(int32_t handle) {
    std::shared_ptr<RealPlay> rp;
    {
        std::lock_guard lk(t.m);
        if (handle < 0 || handle >= kRealPlayHandles || !t.plays[handle])
            return SetError(OMBRA_INVALID_HANDLE);
        // Frees the handle at once, so a new stream may get it while this one is still winding
        // down.
        rp = std::move(t.plays[handle]);
    }
    StopPlay(rp);
    t_lastError = 0;
    return 1;
}

int OMBRA_RigisterDrawFun(int32_t, OMBRA_DrawCallback, uint32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}
int32_t OMBRA_GetRealPlayerIndex(int32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY) - 1;
}
int OMBRA_SetDDrawDevice(int32_t, uint32_t) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}
int OMBRA_InitDDrawDevice(void) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}
int OMBRA_ReleaseDDrawDevice(void) {
    return SetError(OMBRA_NO_WINDOW_PLAY);
}

int OMBRA_ClientGetVideoEffect(int32_t handle, uint32_t* b, uint32_t* c, uint32_t* s, uint32_t* h) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    std::uint32_t v = rp->effect.load();
    if (b)
        *b = v >> 24;
    if (c)
        *c = (v >> 16) & 255;
    if (s)
        *s = (v >> 8) & 255;
    if (h)
        *h = v & 255;
    return 1;
}

int OMBRA_ClientSetVideoEffect(int32_t handle, uint32_t b, uint32_t c, uint32_t s, uint32_t h) {
    auto rp = FindPlay(handle);
    if (!rp)
        return 0;
    // All four are checked before the store, so a bad value changes none of them. Levels 1, 2, 3,
    // 4 are packed as 0x01020304. They are kept with the handle and not sent to the device.
    for (uint32_t v : {b, c, s, h})
        if (v < 1 || v > 10)
            return SetError(OMBRA_PARAMETER_ERROR);
    rp->effect = b << 24 | c << 16 | s << 8 | h;
    return 1;
}

int OMBRA_MakeKeyFrame(int32_t login, int32_t channel) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    return ShortCommand(*l, cmd::MakeKeyFrame, {l->WireChannel(channel)}) ? 1 : 0;
}

int OMBRA_MakeKeyFrameSub(int32_t login, int32_t channel) {
    return OMBRA_MakeKeyFrame(login, channel);
}

int OMBRA_GetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, uint32_t size,
                       uint32_t* returned) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!buffer || size == 0 || size > kMaxConfigBlock)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    // The channel goes out as given, without WireChannel, unlike in the control commands. A block
    // larger than the caller's buffer is refused in Exchange.
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return EncodeGetConfig(ip, uid, DWORD(channel), command, size); },
        answer, 16 + size);
    if (st != status::Ok)
        return 0;
    // The fourth word counts the data bytes and must agree with what arrived: for an answer of 116
    // bytes n has to be 100. Exchange refuses answers under 16 bytes, so this read stays in
    // bounds.
    DWORD n = GetBE32(answer.data() + 12);
    if (n != answer.size() - 16 || n > size)
        return SetError(OMBRA_BAD_DATA);
    std::memcpy(buffer, answer.data() + 16, n);
    if (returned)
        *returned = n;
    t_lastError = 0;
    return 1;
}

int OMBRA_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, uint32_t size) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!buffer || size == 0 || size > kMaxConfigBlock)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    // The caller's buffer is read whenever the request is built, which can happen twice, so it
    // must stay unchanged during the call.
    DWORD st = Exchange(
        *l,
        [&](DWORD uid, DWORD ip) {
            return EncodeSetConfig(ip, uid, DWORD(channel), command, static_cast<const BYTE*>(buffer), size);
        },
        answer, 16);
    if (st != status::Ok)
        return 0;
    t_lastError = 0;
    return 1;
}

int OMBRA_CaptureJPEGPicture(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, const char* fileName) {
    if (!fileName)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> picture;
    if (!Capture(login, channel, param, picture))
        return 0;
    // Opened only after the picture has arrived, so a failed capture does not empty an existing
    // file.
    std::FILE* f = std::fopen(fileName, "wb");
    if (!f)
        return SetError(OMBRA_FILE_ERROR);
    bool ok = std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    // fclose writes out what is still buffered, so its result counts too; it is called even after
    // a short write, to release the file.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? 1 : SetError(OMBRA_FILE_ERROR);
}

int OMBRA_CaptureJPEGPicture_NEW(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param, char* buffer,
                                 uint32_t size, uint32_t* returned) {
    if (!buffer)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> picture;
    if (!Capture(login, channel, param, picture))
        return 0;
    // The size is known only after the capture. A buffer that is too small gets nothing rather
    // than a cut picture, and returned is not set.
    if (picture.size() > size)
        return SetError(OMBRA_BAD_DATA);
    std::memcpy(buffer, picture.data(), picture.size());
    if (returned)
        *returned = uint32_t(picture.size());
    return 1;
}

int OMBRA_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                    uint32_t speed) {
    return PtzRequest(login, cmd::PtzEx, DWORD(channel), PtzCommandWord(command, stop != 0), speed);
}

int OMBRA_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, preset);
}

int OMBRA_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                          uint16_t value) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, CruiseParameter(route, point, value));
}

int OMBRA_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command) {
    return PtzRequest(login, cmd::Ptz, DWORD(channel), command, 0);
}

int OMBRA_PTZSelZoomIn(int32_t realHandle, const int32_t* block5) {
    auto rp = FindPlay(realHandle);
    if (!rp)
        return 0;
    if (!block5)
        return SetError(OMBRA_PARAMETER_ERROR);
    // The stream already holds the wire channel, so it is not converted again. block5 must point
    // to five values; the request carries 1 + 5 = 6 words.
    std::vector<DWORD> words{rp->channel};
    for (int i = 0; i < 5; ++i)
        words.push_back(DWORD(block5[i]));
    return ShortCommand(*rp->login, cmd::PtzSelZoom, words) ? 1 : 0;
}

int OMBRA_SetAlarmOut(int32_t login, int32_t output, int32_t value) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    return ShortCommand(*l, cmd::SetAlarmOut, {DWORD(output), value == 1 ? 1u : 0u}) ? 1 : 0;
}

int OMBRA_GetAlarmOut(int32_t login, uint8_t* states4) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!states4)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    // The head and one word of states make 16 + 4 = 20 bytes. A shorter answer passes the limit
    // and is caught by the size check below.
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::GetAlarmOut, ip, uid); }, answer, 20);
    if (st != status::Ok)
        return 0;
    if (answer.size() != 20)
        return SetError(OMBRA_BAD_DATA);
    // Bit 0 is the first entry: a word of 5, binary 0101, gives the states 1, 0, 1, 0.
    DWORD bits = GetBE32(answer.data() + 16);
    for (int i = 0; i < 4; ++i)
        states4[i] = (bits >> i) & 1;
    t_lastError = 0;
    return 1;
}

int32_t OMBRA_SetupAlarmChan(int32_t login) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto ac = std::make_shared<AlarmChan>();
    ac->login = l;
    std::uint32_t err = OpenAlarmChannel(*l, ac->sock);
    if (err != 0) {
        SetError(err);
        return -1;
    }
    Register(t.alarms, g.nextAlarm, kAlarmHandleBase, kVoiceHandleBase, ac);
    l->alarmHandle = ac->handle;
    ac->thread = std::thread(AlarmThread, ac);
    t_lastError = 0;
    return ac->handle;
}

int OMBRA_CloseAlarmChan(int32_t handle) {
    auto ac = Take(t.alarms, handle);
    if (!ac)
        return 0;
    StopAlarm(ac);
    return 1;
}

int32_t OMBRA_StartVoiceCom(int32_t login, void*, uint32_t) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto vt = std::make_shared<VoiceTalk>();
    vt->login = l;
    std::uint32_t err = OpenHeld(
        *l, [](DWORD uid, DWORD ip) { return BuildRequest(cmd::VoiceTalk, ip, uid, {0}); }, vt->sock);
    if (err)
        return SetError(err) - 1;
    Register(t.voices, g.nextVoice, kVoiceHandleBase, kVoiceHandleBase + 1000000, vt);
    vt->thread = std::thread(VoiceThread, vt);
    t_lastError = 0;
    return vt->handle;
}

int OMBRA_StopVoiceCom(int32_t handle) {
    auto vt = Take(t.voices, handle);
    if (!vt)
        return 0;
    StopVoice(vt);
    return 1;
}

int32_t OMBRA_Upgrade(int32_t login, const char* fileName) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    if (!fileName)
        return SetError(OMBRA_PARAMETER_ERROR) - 1;
    // A trial open, so that a missing file is reported by this call; the worker opens the file
    // again by name and reads it then.
    std::ifstream probe(fileName, std::ios::binary);
    if (!probe)
        return SetError(OMBRA_FILE_ERROR) - 1;
    auto up = std::make_shared<Upgrade>();
    up->login = l;
    up->file = fileName;
    Register(t.upgrades, g.nextUpgrade, 0, 1000000, up);
    up->thread = std::thread(UpgradeThread, up);
    t_lastError = 0;
    return up->handle;
}

int32_t OMBRA_GetUpgradeState(int32_t handle) {
    std::lock_guard lk(t.m);
    auto it = t.upgrades.find(handle);
    if (it == t.upgrades.end())
        return SetError(OMBRA_INVALID_HANDLE) - 1;
    // The entry stays after the worker has ended, so the final state can be read until
    // OMBRA_CloseUpgradeHandle removes it.
    return it->second->state.load();
}

int OMBRA_CloseUpgradeHandle(int32_t handle) {
    auto up = Take(t.upgrades, handle);
    if (!up)
        return 0;
    // Needed after a finished upgrade too: destroying a std::thread that is still joinable
    // terminates the program.
    StopUpgrade(up);
    return 1;
}

int OMBRA_RebootDVR(int32_t login) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    // Success means that the device answered the command with Ok, not that it has finished
    // restarting.
    return ShortCommand(*l, cmd::ExtReboot, {}) ? 1 : 0;
}

} // extern "C"
