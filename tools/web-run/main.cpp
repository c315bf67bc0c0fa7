// web-run: the station's web server on its own, serving "Web Server" of the program folder, with
// the station's accounts manager holding one demo account. For trying the pages in a browser and for
// the browser and load tests.
#include "netsvc/Http/user_login.h"
#include "netsvc/Http/webs.h"
#include "config/system/user_manager.h"
#include "platform/win32/paths.h"
#include "platform/win32/win32.h"
#include "platform/win32/winsock.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The defaults apply to options left off the command line. An empty root is replaced in main by
// the program folder's "Web Server", and seconds 0 means no time limit.
struct Options {
    int port = 8080;
    std::string root;
    std::string bind;
    std::string user = "admin";
    std::string password = "12345";
    int seconds = 0;
    int maxConnections = 256;
};

// Set by the signal handler and polled by main's loop. The handler does nothing else, because
// little more than storing a flag is allowed inside one.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

void Usage() {
    std::fprintf(
        stderr,
        "usage: web-run [--port N] [--root FOLDER] [--bind ADDRESS] [--user NAME] [--password TEXT]\n"
        "               [--max-connections N] [--seconds N]\n"
        "  Serves FOLDER (default: \"Web Server\" of the program folder) on port N (default 8080; 0 = any\n"
        "  free port), the next five ports when N is busy. The demo account (default admin / 12345) is the\n"
        "  only web login. Prints \"listening on port N\" once it listens; runs until interrupted or for N\n"
        "  seconds.\n");
}

// Walks the arguments in name and value pairs. The value is looked up before the name is examined,
// so a lone last argument of any kind fails, and with it the whole parse. A repeated option keeps
// its last value.
bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (next == nullptr) {
            return false;
        }
        if (a == "--port") {
            o.port = std::atoi(next);
        } else if (a == "--root") {
            o.root = next;
        } else if (a == "--bind") {
            o.bind = next;
        } else if (a == "--user") {
            o.user = next;
        } else if (a == "--password") {
            o.password = next;
        } else if (a == "--seconds") {
            o.seconds = std::atoi(next);
        } else if (a == "--max-connections") {
            o.maxConnections = std::atoi(next);
        } else {
            return false;
        }
        // Steps over the value, so that the next round starts at a name: "--port 80 --seconds 5"
        // is read at indexes 1 and 3.
        ++i;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return 2;
    }
    if (o.root.empty()) {
        o.root = win32::ProgramFolder() + "/Web Server";
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // The demo account is an ordinary account of the station's accounts manager.
    NvrUserRecord demo;
    // snprintf cuts a text that is too long for the record's field and still ends it with a zero,
    // so a very long name or password is held shortened.
    std::snprintf(demo.cUserName, sizeof demo.cUserName, "%s", o.user.c_str());
    std::snprintf(demo.cPassword, sizeof demo.cPassword, "%s", o.password.c_str());
    CUserManager users;
    users.SetUserList({demo});
    // Refused logins go to standard error here (the station writes them to its system log).
    netproto::RemoteLoginGuard().SetBackOffLog([](const netproto::LoginGuard::BackOff& b) {
        // Network byte order puts the first part of the address at the lowest memory byte, so
        // reading a[0] to a[3] prints the dotted form on any host.
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&b.peer); // network byte order
        // Names that are no account are counted at the address without their texts.
        const std::string whose = b.user.empty() ? "names that are no account" : "\"" + b.user + "\"";
        std::fprintf(stderr, "web-run: %d failed logins of %s from %s%u.%u.%u.%u: %s waits %llu ms\n",
                     b.failures, whose.c_str(), b.account ? "any address, last " : "", a[0], a[1], a[2], a[3],
                     b.account ? "the account" : "the address", static_cast<unsigned long long>(b.waitMs));
    });
    webs::UserManagerLogin account(users);
    webs::Settings settings;
    settings.bindAddress = o.bind;
    settings.maxConnections = o.maxConnections;
    settings.login = &account;
    webs::SetSettings(settings);
    // Manual reset and not signalled at first: once set, the event stays set for every wait on it.
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    int result = 0;
    // The thread uses main's locals by reference, and the settings hold a pointer to account,
    // which refers to users. All of them must outlive the join below.
    std::thread server([&] { result = webs::WebServerMain(o.port, o.root.c_str(), "index.asp", stop); });
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (!g_stop) {
        // The port is asked for rather than taken from the options, since port 0 or a busy port
        // ends in another number. The flush matters when standard output is a pipe, which would
        // otherwise hold the line back from a waiting test.
        if (!told && webs::ListeningPort() > 0) {
            std::printf("listening on port %d\n", webs::ListeningPort());
            std::fflush(stdout);
            told = true;
        }
        if (o.seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(o.seconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    SetEvent(stop);
    // result is written by the server thread, so it may be read only after this join. The event
    // and Winsock are also given up only once the thread has ended.
    server.join();
    CloseHandle(stop);
    WSACleanup();
    return result == 0 ? 0 : 1;
}
