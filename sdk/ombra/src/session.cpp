// Device network SDK over the device protocol: start-up, settings, logins and the request
// helpers. One TCP connection per request; live streams, alarm channels, voice talk and upgrades
// keep their own connection and thread (real_play.cpp, alarms.cpp, config.cpp).
#include "internal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace ombra_sdk {

thread_local std::uint32_t t_lastError = 0;
int SetError(std::uint32_t e) {
    t_lastError = e;
    return 0;
}

std::uint32_t ErrorForStatus(DWORD st) {
    switch (st) {
    case status::ChallengeRefused:
    case status::PlainRefused:
    case status::BoundToOtherIp:
    case status::BoundToOtherMac:
    case status::AccountGone:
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

void JoinOrDetach(std::thread& t) {
    if (!t.joinable())
        return;
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
}

Globals g;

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

thread_local bool t_backgroundConnect = false;

static Socket ConnectWithTries(const std::string& address, std::uint16_t port) {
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

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

std::uint32_t DoLogin(const std::string& address, std::uint16_t port, const std::string& user,
                      const std::string& password, DWORD& userId, DWORD& clientIp, OMBRA_DEVICE_INFO& info,
                      bool* final) {
    if (final)
        *final = false;
    Socket s = ConnectWithTries(address, port);
    if (!s.Valid())
        return OMBRA_CONNECT_FAILED;
    clientIp = ombra_net::LocalAddress(s.Fd());
    NetLoginRequest req;
    req.version = NetProtocolVersion;
    req.clientIp = clientIp;
    auto first = EncodeLoginRequest(req);
    if (!ombra_net::SendAll(s.Fd(), first.data(), first.size()))
        return OMBRA_SEND_FAILED;
    std::array<BYTE, kLoginAnswerSize> buf{};
    if (ombra_net::RecvExact(s.Fd(), buf.data(), 16, kAnswerWaitMs) != 16)
        return OMBRA_TIMEOUT;
    DWORD length = GetBE32(buf.data());
    const bool challenged = length == kChallengeSize;
    if (challenged) {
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
    if (answer->status != status::Ok) {
        if (final)
            *final = answer->status == status::AccountGone;
        return ErrorForStatus(answer->status);
    }
    // A success without the challenge would take an account with a password from any host that
    // answers at the device's address: only an account without one may log in so.
    if (!challenged && !password.empty())
        return OMBRA_LOGIN_EXCHANGE;
    // A device numbers its sessions 0x10000 + slot; the station draws numbers up to 0x7FFFFFFF.
    if (answer->userId < kFirstUserId || answer->userId > 0x7FFFFFFFu)
        return OMBRA_BAD_DATA;
    userId = answer->userId;
    LoginDeviceInfo di = DeviceInfoFromAnswer(*answer);
    static_assert(sizeof di == sizeof info);
    std::memcpy(&info, &di, sizeof info);
    info.serial[47] = 0;
    return 0;
}

// Logs in again under the same login handle (the device lost the session). `staleUserId` is the id
// the caller saw refused; when another thread already renewed it, nothing is done. A refusal the
// device says is final (the account was deleted) ends the handle's tries: it is told once and the
// name and password are never tried again. Any other refusal (an account backed off, a password not
// taken now) is tried again after a pause that grows with each refusal; until then the session stays
// lost and no request goes out with its old number. A device that cannot be reached is tried at the
// next request.
static bool Relogin(Login& l, DWORD staleUserId) {
    {
        std::lock_guard lk(l.m);
        if (l.userId != staleUserId)
            return true;
        if (l.refused)
            return false;
        l.lost = true;
        const std::int64_t now = NowMs();
        if (!l.pace.Due(now))
            return false;
        DWORD uid = 0, ip = 0;
        OMBRA_DEVICE_INFO info{};
        bool final = false;
        const std::uint32_t err = DoLogin(l.address, l.port, l.user, l.password, uid, ip, info, &final);
        if (err == 0) {
            l.userId = uid;
            l.clientIp = ip;
            l.info = info;
            l.lost = false;
            l.pace.Accepted();
            return true;
        }
        if (!final) {
            if (err != OMBRA_CONNECT_FAILED && err != OMBRA_SEND_FAILED && err != OMBRA_TIMEOUT)
                l.pace.Refused(NowMs(), ReconnectMs());
            l.stopper.Wake(); // the keeper tries again when the pause is over
            return false;
        }
        l.refused = true;
    }
    RaiseException(OMBRA_EXCEPTION_RELOGIN_REFUSED, l.id, -1);
    return false;
}

bool ReconnectEnabled() {
    std::lock_guard lk(g.m);
    return g.reconnect;
}

int ReconnectMs() {
    std::lock_guard lk(g.m);
    return std::max(100, g.reconnectMs);
}

// Connects, sends the request built for the current session and reads the first 16 bytes of the
// answer (every answer carries its length and status there). A "not logged in" status renews the
// session once under the same login handle and repeats. Returns 0 or an SDK error; once the device
// said the login's account is gone, that error.
std::uint32_t Open(Login& l, const RequestBuilder& build, Socket& out, BYTE* head16) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD uid = l.UserId();
        // A session known lost is renewed before the request goes out.
        if (l.Lost() && !Relogin(l, uid))
            return l.refused ? OMBRA_ACCOUNT_GONE : OMBRA_DEVICE_REFUSED;
        uid = l.UserId();
        std::vector<BYTE> req = build(uid, l.ClientIp());
        Socket s = ConnectWithTries(l.address, l.port);
        if (!s.Valid())
            return OMBRA_CONNECT_FAILED;
        if (!ombra_net::SendAll(s.Fd(), req.data(), req.size()))
            return OMBRA_SEND_FAILED;
        if (ombra_net::RecvExact(s.Fd(), head16, 16, kAnswerWaitMs) != 16)
            return OMBRA_TIMEOUT;
        if (GetBE32(head16 + 8) == status::NotLoggedIn && attempt == 0) {
            if (Relogin(l, uid))
                continue;
            if (l.refused)
                return OMBRA_ACCOUNT_GONE;
        }
        out = std::move(s);
        return 0;
    }
    return OMBRA_DEVICE_REFUSED;
}

DWORD Exchange(Login& l, const RequestBuilder& build, std::vector<BYTE>& answer, std::size_t maxAnswer) {
    Socket s;
    answer.assign(16, 0);
    if (std::uint32_t err = Open(l, build, s, answer.data()))
        return SetError(err);
    DWORD length = GetBE32(answer.data());
    DWORD st = GetBE32(answer.data() + 8);
    if (length < 16 || length > maxAnswer)
        return SetError(OMBRA_BAD_DATA);
    answer.resize(length);
    if (length > 16 &&
        ombra_net::RecvExact(s.Fd(), answer.data() + 16, length - 16, kAnswerWaitMs) != length - 16)
        return SetError(OMBRA_TIMEOUT);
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

std::uint32_t OpenHeld(Login& l, const RequestBuilder& build, Socket& out) {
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

bool Initialised() {
    std::lock_guard lk(g.m);
    if (!g.initialised)
        SetError(OMBRA_NOT_INITIALISED);
    return g.initialised;
}

// Keeps the device session alive. A lost session is renewed under the same login handle: after a
// refused re-login when its pause is over, after a device that could not be reached at the reconnect
// interval. Ends when the device said the login's refusal is final.
static void KeeperThread(std::shared_ptr<Login> l) {
    t_backgroundConnect = true;
    bool broken = false;
    auto tell = [&] {
        if (!broken)
            RaiseException(OMBRA_EXCEPTION_INTERACTION, l->id, l->alarmHandle.load());
        broken = true;
    };
    std::int64_t keepAliveAt = NowMs() + kSessionKeepAliveMs, retryAt = 0;
    while (!l->refused) {
        std::int64_t wakeAt = keepAliveAt;
        {
            std::lock_guard lk(l->m);
            if (l->lost)
                wakeAt = std::max(retryAt, l->pace.Next());
        }
        const std::int64_t wait = std::clamp<std::int64_t>(wakeAt - NowMs(), 0, kSessionKeepAliveMs);
        if (!l->stopper.SleepOrWake(int(wait)))
            break;
        const std::int64_t now = NowMs();
        if (l->Lost()) {
            bool due;
            {
                std::lock_guard lk(l->m);
                due = l->pace.Due(now);
            }
            if (now < retryAt || !due)
                continue;
            if (Relogin(*l, l->UserId())) {
                broken = false;
                keepAliveAt = now + kSessionKeepAliveMs;
                continue;
            }
            if (l->refused)
                break;
            retryAt = now + ReconnectMs();
            tell();
            continue;
        }
        if (now < keepAliveAt)
            continue;
        keepAliveAt = now + kSessionKeepAliveMs;
        std::vector<BYTE> answer;
        const DWORD st = Exchange(
            *l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::KeepAlive, ip, uid); }, answer, 16);
        if (l->refused)
            break;
        if (st == status::Ok)
            broken = false;
        else
            tell();
    }
}

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int OMBRA_Init(void) {
    std::lock_guard lk(g.m);
    g.initialised = true;
    t_lastError = 0;
    return 1;
}

int OMBRA_Cleanup(void) {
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
    StopTransfers();
    for (auto& l : logins) {
        l->stopper.Set();
        JoinOrDetach(l->keeper);
    }
    std::lock_guard lk(g.m);
    g.initialised = false;
    g.messageCb = nullptr;
    g.exceptionCb = nullptr;
    return 1;
}

int OMBRA_SetConnectTime(uint32_t waitMs, uint32_t tries) {
    std::lock_guard lk(g.m);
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
    std::uint32_t err = DoLogin(l->address, port, l->user, l->password, l->userId, l->clientIp, l->info);
    if (err != 0) {
        SetError(err);
        return -1;
    }
    {
        std::lock_guard lk(t.m);
        std::lock_guard gl(g.m);
        int id = g.nextLogin;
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
    l->stopper.Set();
    JoinOrDetach(l->keeper);
    // The session is ended on the device as a courtesy; an unreachable device is no failure. A
    // session the device lost is not named: its number may be another login's by now.
    Socket s = l->Lost() ? Socket() : ombra_net::Connect(l->address, l->port, 1000);
    if (s.Valid()) {
        auto req = BuildRequest(cmd::Logout, l->ClientIp(), l->UserId());
        BYTE ans[16];
        if (ombra_net::SendAll(s.Fd(), req.data(), req.size()))
            ombra_net::RecvExact(s.Fd(), ans, 16, 2000);
    }
    t_lastError = 0;
    return 1;
}

} // extern "C"
