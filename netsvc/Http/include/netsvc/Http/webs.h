// The station's embedded web server: one call that runs the server on the calling thread until the
// stop event is set, and the settings and login check it needs from the rest of the program.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace webs {

enum class LoginResult {
    Accepted, // the name and password are those of an account allowed to log in from the peer
    Refused,
    TryLater, // too many failed logins: refused unchecked until the back-off ends
};

// The account a web login was accepted for: the session table gives each account and the
// administrators their shares by it.
struct LoginAccount {
    int id = -1;
    bool administrator = false;
};

// Checks a web login against the station's accounts. The server calls it on its own thread.
class LoginChecker {
public:
    virtual ~LoginChecker() = default;
    // peer: the dotted IPv4 address of the browser. `account`, when given, receives the account of
    // an accepted login.
    virtual LoginResult CheckLogin(const std::string& name, const std::string& password,
                                   const std::string& peer, LoginAccount* account = nullptr) = 0;
};

struct Settings {
    std::string bindAddress;       // dotted IPv4 address to listen on; empty = all interfaces
    int maxConnections = 256;      // live connections; the oldest unfinished request makes room
    int maxBody = 65536;           // bytes of a posted body; more is answered with 413
    int scriptStepBudget = 100000; // statements one script page may run
    LoginChecker* login = nullptr; // none: every web login is refused
    // Told the port once the server listens (on the server's thread); none: nobody is told.
    void (*listening)(int port) = nullptr;
    // The ports the station's other servers are configured for, asked on the server's thread at
    // each start: the server never listens on one of them, as those servers may start after it.
    std::vector<int> (*otherPorts)() = nullptr;
};

// Takes effect at the next start of the server. Call before WebServerMain, not while it runs.
void SetSettings(const Settings& settings);

// Runs the server: port (the next five are tried when it is busy, passing over the other servers'
// ports; 0 = any free port), the web root folder and the default page ("index.asp"). Returns -1 at
// once for a missing root or page and when the start-up fails, 0 after `stopEvent` was seen set (it
// is tested once per loop pass, at most about a second apart).
int WebServerMain(int port, const char* root, const char* defaultPage, HANDLE stopEvent);

// The port being listened on, 0 while no server listens. Any thread.
int ListeningPort();

// The time of day as two 32-bit numbers: seconds since 1970 and microseconds (the milliseconds of
// the current time times 1,000). Any thread; the second argument is not used. Returns 1.
struct TimeOfDay {
    int32_t seconds;
    int32_t microseconds;
};
int ReadTimeOfDay(TimeOfDay* time, void* unused);

// The clock of the server (seconds since 1970); tests replace it. Null restores the real clock.
void SetClock(time_t (*now)());

} // namespace webs
