#include "netsvc/Http/user_login.h"

#include "config/system/user_manager.h"
#include "platform/win32/codepage.h"
#include "platform/win32/winsock.h"

#include <algorithm>
#include <cstdlib>

namespace webs {

unsigned long PeerAddress(const std::string& peer) {
    unsigned long address = 0;
    const char* p = peer.c_str();
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9')
            return 0;
        char* end = nullptr;
        const unsigned long octet = std::strtoul(p, &end, 10);
        if (octet > 255 || end - p > 3)
            return 0;
        address = address << 8 | octet;
        p = end;
        if (part < 3) {
            if (*p != '.')
                return 0;
            ++p;
        }
    }
    return *p == '\0' ? address : 0;
}

// The pages post UTF-8; the station's names and passwords are GBK. A text that is not UTF-8 is taken
// as it came.
std::string StationText(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                            nullptr, 0) == 0)
        return text;
    return win32::Utf8ToGbk(text);
}

LoginResult UserManagerLogin::CheckLogin(const std::string& pageName, const std::string& pagePassword,
                                         const std::string& peer, LoginAccount* account) {
    const std::string name = StationText(pageName), password = StationText(pagePassword);
    const DWORD address = DWORD(PeerAddress(peer));
    // The web server's one thread serves every browser: a login never waits here. An account backed
    // off for this address is refused as an unknown name is.
    switch (guard_.Admit(htonl(address), name, false)) {
    case netproto::LoginGuard::Admission::PeerWaits:
        return LoginResult::TryLater;
    case netproto::LoginGuard::Admission::AccountWaits:
    case netproto::LoginGuard::Admission::Settle: // not given without a wait
        return LoginResult::Refused;
    case netproto::LoginGuard::Admission::Check:
        break;
    }
    int type = 0;
    // A browser's address takes part in the account's address binding like a remote client's.
    const int verdict = users_.CheckLogin(name.c_str(), password.c_str(), &type, address);
    if (verdict < 0) {
        // A name that is no account is counted at the address alone: the guard keeps no texts of
        // any length a browser sends.
        guard_.Failed(htonl(address), verdict == LOGIN_NO_USER ? std::string() : name);
        return LoginResult::Refused;
    }
    guard_.Succeeded(htonl(address), name);
    if (account) {
        account->id = verdict; // the account's number
        account->administrator = type == 0;
    }
    return LoginResult::Accepted;
}

} // namespace webs
