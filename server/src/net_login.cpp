// Device-protocol login (command 0x10000): the plain form of older clients and the challenge form.
#include "server/net_server.h"

#include "net_internal.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "server/protocol/digest.h"
#include "config/system/user_manager.h"

#include <cstdio>
#include <cstring>

using namespace netproto;

// The build version word the serial text carries.
static const DWORD kBuildVersion = 0x20100;

void CNetServer::FillLoginAnswer(DWORD userId, bool challengeForm, NetLoginAnswer& answer) {
    answer.status = status::Ok;
    answer.userId = userId;
    std::snprintf(answer.serial, sizeof answer.serial, "%s%x", "Tavo-2000-", kBuildVersion);
    int inputs = 0, outputs = 0;
    {
        // Counted under the alarm entry lock: the login thread holds no other lock here.
        CheckedAutoLock entries(ConfigOwner().AlarmEntryLock());
        for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
            inputs += theApp.m_Sensor[i].IsUsed ? 1 : 0;
        for (int i = 0; i < MAX_ALARM_OUTPUTS; ++i)
            outputs += theApp.m_Relay[i].IsUsed ? 1 : 0;
    }
    const BYTE props[9] = {253,
                           32,
                           1,
                           static_cast<BYTE>(challengeForm ? inputs : 0),
                           static_cast<BYTE>(challengeForm ? outputs : 0),
                           1,
                           static_cast<BYTE>(challengeForm ? 15 : 0),
                           static_cast<BYTE>(challengeForm ? 1 : 0),
                           32};
    std::memcpy(answer.props, props, sizeof props);
}

// Plain form: the fields carry the one-way encoding of name and password.
DWORD CNetServer::PlainLogin(const NetLoginRequest& r, DWORD peer, NetLoginAnswer& answer) {
    CUserManager* users = GetUserManager();
    if (!users)
        return status::PlainRefused;
    const bool hasMac = r.mac[0] | r.mac[1] | r.mac[2] | r.mac[3] | r.mac[4] | r.mac[5];
    NvrUserRecord account;
    const DWORD checked = users->CheckRemoteLogin(
        *m_loginGuard.load(), peer, hasMac ? r.mac : nullptr,
        [&](const std::string& name) { return PlainUserMatches(r, name); },
        [&](const std::string& password) { return PlainPasswordMatches(r, password); }, &account);
    if (checked != status::Ok)
        return checked == status::LoginBackedOff ? checked : status::PlainRefused;
    const std::string name(account.cUserName, strnlen(account.cUserName, sizeof account.cUserName));
    const LONG userId =
        NewSession(account.UserID, name.c_str(), r.repackage == 1 ? 1 : 0, peer, account.UserType == 0);
    if (userId < 0) // every session is taken (by other accounts), or no number could be drawn
        return userId == kNoRandom ? status::LoginExchangeFailed : status::TooManyClients;
    FillLoginAnswer(static_cast<DWORD>(userId), false, answer);
    answer.version = r.version;
    LogRemote(3, 0x70, name.c_str(), peer);
    return status::Ok;
}

// Challenge form: a random challenge, then HMAC-MD5 digests of name and password keyed with it.
DWORD CNetServer::ChallengeLogin(SOCKET s, const NetLoginRequest& r, DWORD peer, NetLoginAnswer& answer) {
    answer.version = NetProtocolVersion;
    const std::string challenge = m_loginGuard.load()->Challenge();
    if (challenge.empty())
        return status::LoginExchangeFailed;
    const auto message = EncodeChallengeMessage(challenge);
    if (!netsrv::SendAll(s, message))
        return status::LoginExchangeFailed;
    // The answer: at least the two credential fields (84 bytes), within 10 s. Until it is complete
    // the connection may make room for a new one, as before its request.
    NetRequest reply;
    SetIdle(s, true);
    const int got =
        RecvTimed(s, reinterpret_cast<char*>(reply.bytes.data()), static_cast<int>(kLoginRequestSize), 10);
    if (got < static_cast<int>(kLoginRequestSize))
        return status::LoginExchangeFailed;
    SetIdle(s, false);
    const NetLoginRequest digests = DecodeLoginRequest(reply);
    CUserManager* users = GetUserManager();
    if (!users)
        return status::ChallengeRefused;
    const bool hasMac = r.mac[0] | r.mac[1] | r.mac[2] | r.mac[3] | r.mac[4] | r.mac[5];
    NvrUserRecord account;
    const DWORD checked = users->CheckRemoteLogin(
        *m_loginGuard.load(), peer, hasMac ? r.mac : nullptr,
        [&](const std::string& name) { return ChallengeUserMatches(digests, challenge, name); },
        [&](const std::string& password) { return ChallengePasswordMatches(digests, challenge, password); },
        &account);
    if (checked != status::Ok)
        return checked;
    const std::string name(account.cUserName, strnlen(account.cUserName, sizeof account.cUserName));
    const LONG userId = NewSession(account.UserID, name.c_str(), 0, peer, account.UserType == 0);
    if (userId < 0) // every session is taken (by other accounts), or no number could be drawn
        return userId == kNoRandom ? status::LoginExchangeFailed : status::TooManyClients;
    FillLoginAnswer(static_cast<DWORD>(userId), true, answer);
    answer.version = NetProtocolVersion;
    LogRemote(3, 0x70, name.c_str(), peer);
    return status::Ok;
}

int CNetServer::OnLogin(SOCKET s, const NetRequest& request, const sockaddr_in& peer) {
    const NetLoginRequest r = DecodeLoginRequest(request);
    NetLoginAnswer answer;
    if (!r.markerOk) {
        answer.status = status::LoginMalformed;
    } else if (IsChallengeVersion(r.version)) {
        answer.status = ChallengeLogin(s, r, peer.sin_addr.s_addr, answer);
    } else if (m_plainLogin) {
        answer.status = PlainLogin(r, peer.sin_addr.s_addr, answer);
    } else {
        answer.status = status::PlainRefused;
    }
    if (answer.status != status::Ok) { // a refusal carries its status and version only
        NetLoginAnswer refusal;
        refusal.status = answer.status;
        refusal.version = answer.version;
        answer = refusal;
    }
    const auto bytes = EncodeLoginAnswer(answer);
    return netsrv::SendAll(s, bytes.data(), static_cast<DWORD>(bytes.size())) ? 1 : 0;
}
