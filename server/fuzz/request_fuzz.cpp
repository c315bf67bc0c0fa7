// libFuzzer target: one connection's bytes through the server's request handling (frame checks,
// dispatch, session and rights checks, login in both forms, live admission). The input is what the
// client sends: the request and, for a challenge login, whatever follows it; then the client closes
// its sending side.
#include "engine/app_object.h"
#include "server/net_buffer.h"
#include "server/net_server.h"
#include "system/user_manager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

struct World {
    CUserManager users;
    CNetServer server;
    World() {
        NvrUserRecord admin;
        admin.UserID = 0;
        std::strcpy(admin.cUserName, "admin");
        std::strcpy(admin.cPassword, "80613");
        admin.NVRRight[4][0] = 0xFFFFFFFFu;
        NvrUserRecord viewer;
        viewer.UserID = 1;
        std::strcpy(viewer.cUserName, "viewer");
        std::strcpy(viewer.cPassword, "pw");
        users.SetUserList({admin, viewer});
        server.SetChannelCount(64);
        server.SetMaxConnections(16);
        server.SetLoginBackoff(1 << 30);
        theApp.m_Dev[0].IsUsed = 1;
        theApp.m_Dev[0].Camera.MainConnRow = 100;
        GetNetLiveBufferMag()->SetChannelClass(0, 1);
        BYTE header[40] = {1, 2, 3};
        GetNetLiveBufferMag()->GetLiveChannel(0)->SetStreamHead(0, header, 40);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World* world = new World;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    if (size > 0 && ::send(pair[0], data, size, MSG_NOSIGNAL) < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return 0;
    }
    ::shutdown(pair[0], SHUT_WR);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(0x7F000001);
    world->server.ServeConnection(static_cast<SOCKET>(pair[1]), peer);
    char sink[4096];
    while (::recv(pair[0], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(pair[0]);
    // Every input starts from the same two sessions.
    for (DWORD id = 0x10000; id < 0x10000 + NET_SESSIONS; ++id)
        world->server.EndSession(id, 0);
    world->server.NewSession(0, "admin", 0, htonl(0x7F000001));
    world->server.NewSession(1, "viewer", 0, htonl(0x7F000001));
    return 0;
}
