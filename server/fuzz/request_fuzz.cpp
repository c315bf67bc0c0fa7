// libFuzzer target: one connection's bytes through the server's request handling (frame checks,
// dispatch, session and rights checks, login in both forms, live admission). The input is what the
// client sends: the request and, for a challenge login, whatever follows it; then the client closes
// its sending side.
#include "engine/app_object.h"
#include "server/net_buffer.h"
#include "server/net_server.h"
#include "config/system/user_manager.h"

#include <cstring>
#include <vector>

namespace {

struct World {
    CUserManager users;
    CNetServer server;
    SOCKET listener = INVALID_SOCKET;
    sockaddr_in address{};
    World() {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        listen(listener, SOMAXCONN);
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
        netproto::RemoteLoginGuard().SetFreeWrongNumbers(1 << 30); // every number is looked up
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
    // A loopback connection: the client end sends the input and closes its sending side; the
    // server end is served as an accepted connection.
    // Both ends without blocking waits: a stuck handshake skips the input instead of stalling.
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ULONG nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    connect(client, reinterpret_cast<sockaddr*>(&world->address), sizeof world->address);
    fd_set ready;
    ready.fd_count = 1;
    ready.fd_array[0] = world->listener;
    timeval wait{2, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) {
        closesocket(client);
        return 0;
    }
    sockaddr_in peer{};
    int peerSize = sizeof peer;
    SOCKET served = accept(world->listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
    ready.fd_count = 1;
    ready.fd_array[0] = client;
    wait = {2, 0};
    if (served == INVALID_SOCKET || select(0, nullptr, &ready, nullptr, &wait) != 1) {
        if (served != INVALID_SOCKET)
            closesocket(served);
        closesocket(client);
        return 0;
    }
    // Session numbers are drawn at login: a user id 0x10000 + n of the input names the session in
    // slot n (the admin's 0, the viewer's 1).
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 24) {
        const DWORD named =
            DWORD(bytes[20]) << 24 | DWORD(bytes[21]) << 16 | DWORD(bytes[22]) << 8 | bytes[23];
        if (named == 0x10000 || named == 0x10001) {
            const DWORD number = world->server.SessionNumber(int(named - 0x10000));
            for (int i = 0; i < 4; ++i)
                bytes[20 + i] = std::uint8_t(number >> (24 - 8 * i));
        }
    }
    if (!bytes.empty())
        send(client, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    shutdown(client, SD_SEND);
    world->server.ServeConnection(served, peer);
    char sink[4096];
    while (recv(client, sink, sizeof sink, 0) > 0) {
    }
    closesocket(client);
    // Every input starts from the same two sessions.
    world->server.EndAllSessions();
    world->server.NewSession(0, "admin", 0, htonl(0x7F000001));
    world->server.NewSession(1, "viewer", 0, htonl(0x7F000001));
    return 0;
}
