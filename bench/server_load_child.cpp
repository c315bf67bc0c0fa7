// The server side of the load programs: the remote access server with `channels` channels fed at a
// constant rate, as the engine would feed them, for a given time.
#include "engine/app_object.h"
#include "server/net_buffer.h"
#include "server/net_server.h"
#include "config/system/user_manager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

int RunServerChild(const char* address, int port, int channels, int kbps, int seconds) {
    CUserManager users;
    NvrUserRecord admin;
    admin.UserID = 0;
    admin.UserType = 0;
    std::strcpy(admin.cUserName, "admin");
    std::strcpy(admin.cPassword, "80613");
    for (int t = 0; t < 4; ++t)
        admin.NVRRight[t][0] = admin.NVRRight[t][1] = 0xFFFFFFFFu;
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    users.SetUserList({admin});

    CNetLiveBufferMag* mag = GetNetLiveBufferMag();
    BYTE header[40] = {'I', 'M', 'K', 'H', 1, 1, 0, 0, 2};
    for (int c = 0; c < channels; ++c) {
        theApp.m_Dev[c].IsUsed = 1;
        theApp.m_Dev[c].Camera.MainConnRow = 1000; // no engine stream behind it
        mag->SetChannelClass(c, 1);
        mag->GetLiveChannel(c)->SetStreamHead(0, header, 40);
    }
    CNetServer server;
    server.SetListenAddress(address);
    server.SetChannelCount(64);
    server.SetMaxConnections(128);
    if (!server.Start(port)) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Packets of 4000 bytes, paced every 10 ms to the rate, the way a camera's stream arrives.
    std::vector<BYTE> packet(4000);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<BYTE>(i * 13);
    const double bytesPerTick = kbps * 1000.0 / 8 / 100;
    std::vector<double> owed(static_cast<size_t>(channels), 0.0);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        next += std::chrono::milliseconds(10);
        for (int c = 0; c < channels; ++c) {
            owed[static_cast<size_t>(c)] += bytesPerTick;
            CNetLiveChannel* channel = mag->GetLiveChannel(c);
            while (owed[static_cast<size_t>(c)] >= packet.size()) {
                owed[static_cast<size_t>(c)] -= packet.size();
                if (channel->m_active)
                    channel->Buffer(0)->InputData(packet.data(), static_cast<DWORD>(packet.size()), 2);
            }
        }
        std::this_thread::sleep_until(next);
    }
    server.Stop();
    return 0;
}
