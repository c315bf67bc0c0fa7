// The web login checked against the station's accounts: the same names, passwords and address
// bindings as a local or remote login.
#pragma once

#include "http/webs.h"

class CUserManager;

namespace webs {

class UserManagerLogin : public LoginChecker {
public:
    explicit UserManagerLogin(CUserManager& users) : users_(users) {}
    bool CheckLogin(const std::string& name, const std::string& password, const std::string& peer) override;

private:
    CUserManager& users_;
};

// The dotted IPv4 text of a peer as the accounts keep it (first octet in the most significant byte);
// 0 when the text is not an address.
unsigned long PeerAddress(const std::string& peer);

} // namespace webs
