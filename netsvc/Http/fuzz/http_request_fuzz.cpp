// libFuzzer target: raw bytes from a browser's connection, through the socket layer, the request
// reader and parser, the URL handlers, the path check and the script pages.
#include "webs_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int g_port = 0;
std::string g_base; // the run's folder, removed when the run ends

void RemoveBase() {
    std::error_code ec;
    std::filesystem::remove_all(g_base, ec);
}

class Anyone : public webs::LoginChecker {
public:
    webs::LoginResult CheckLogin(const std::string& name, const std::string&, const std::string&,
                                 webs::LoginAccount*) override {
        return name == "demo" ? webs::LoginResult::Accepted : webs::LoginResult::Refused;
    }
} g_login;

void Setup() {
    std::string base = (std::filesystem::temp_directory_path() / "tavo-web-fuzz-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr) {
        std::abort();
    }
    g_base = base;
    std::atexit(RemoveBase);
    const std::string root = base + "/Web Server";
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/a.htm") << "hello";
    std::ofstream(root + "/index.asp")
        << "x<% if (REQUEST_METHOD == \"POST\") { userLogin(user, password, 'a', 1); } %>"
           "<% getUserInfo(); currDate(); VykWebShow(q, QUERY_STRING); %>y";
    std::ofstream(root + "/sub/p.asp") << "<% for (i = 0; i < n; i++) VykWebShow(i); %>";
    std::ofstream(base + "/secret.txt") << "secret";
    std::filesystem::create_directory_symlink(base, root + "/out");
    webs::Settings settings;
    settings.bindAddress = "127.0.0.1";
    settings.login = &g_login;
    settings.scriptStepBudget = 2000;
    webs::SetSettings(settings);
    if (webs::ServerOpen(0, root.c_str(), "index.asp") < 0) {
        std::abort();
    }
    g_port = webs::ListeningPort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_port == 0) {
        Setup();
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(USHORT(g_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The client resets its end when done, so that no closed connection waits out its time and
    // the ports of a long run do not run out.
    const linger reset{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return 0;
    }
    send(s, reinterpret_cast<const char*>(data), int(size), 0);
    shutdown(s, SD_SEND);
    ULONG nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    char buffer[65536];
    for (int pass = 0; pass < 200; ++pass) {
        webs::ServerPass(pass < 2 ? 0 : 1);
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
            break;
        }
    }
    closesocket(s);
    return 0;
}
