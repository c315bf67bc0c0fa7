// The web login checked against the station's accounts: the same names, passwords and address
// bindings as a local or remote login, and the same per-address back-off as every remote login.
#pragma once

#include "netsvc/Http/webs.h"
#include "server/protocol/login_guard.h"

class CUserManager;

namespace webs {

class UserManagerLogin : public LoginChecker {
public:
    explicit UserManagerLogin(CUserManager& users, netproto::LoginGuard& guard = netproto::RemoteLoginGuard())
        : users_(users), guard_(guard) {}
    LoginResult CheckLogin(const std::string& name, const std::string& password, const std::string& peer,
                           LoginAccount* account = nullptr) override;

private:
    CUserManager& users_;
    netproto::LoginGuard& guard_;
};

// The dotted IPv4 text of a peer as the accounts keep it (first octet in the most significant byte);
// 0 when the text is not an address.
unsigned long PeerAddress(const std::string& peer);

} // namespace webs
