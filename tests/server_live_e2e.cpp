// Live streaming end to end: a client of the device SDK logs in to engine-run's server and takes
// every camera's main and sub stream over TCP and UDP, while a seventh client of one channel is
// refused and a client that never reads sits on another. Each received stream must be a contiguous
// piece of what the engine received (engine-run's tap files) and walk as whole frames.
// usage: server-live-e2e ADDRESS PORT TAP_FOLDER CHANNELS SECONDS
#include "sdk/ombra/ombra_sdk.h"
#include "server/protocol/net_protocol.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Capture {
    std::mutex m;
    std::vector<uint8_t> header;
    std::vector<uint8_t> data;
    std::vector<size_t> pieces; // sizes of the deliveries (one datagram each over UDP)
    std::string name;
    int channel = 0;
    bool sub = false;
    bool udp = false;
};
Capture g_caps[128];

void OnData(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, void*) {
    if (handle < 0 || handle >= 128)
        return;
    Capture& c = g_caps[handle];
    std::lock_guard<std::mutex> lk(c.m);
    if (type == OMBRA_DATA_HEADER)
        c.header.assign(buffer, buffer + size);
    else {
        c.data.insert(c.data.end(), buffer, buffer + size);
        c.pieces.push_back(size);
    }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int g_failures = 0;
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++g_failures;
}

// A raw live request on its own connection that is never read (nor kept alive beyond the test).
int StalledClient(const char* address, int port, uint32_t userId, uint32_t channel) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = ::inet_addr(address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    auto req = netproto::EncodeLiveRequest(false, 0, userId, channel, false);
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: server-live-e2e ADDRESS PORT TAP_FOLDER CHANNELS SECONDS\n");
        return 2;
    }
    const char* address = argv[1];
    const int port = std::atoi(argv[2]);
    const std::string tap = argv[3];
    const int channels = std::atoi(argv[4]);
    const int seconds = std::atoi(argv[5]);

    OMBRA_Init();
    OMBRA_SetConnectTime(3000, 1);
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port), "admin", "80613", &info);
    Check(login >= 0, "login to the station");
    if (login < 0)
        return 1;
    Check(info.deviceType == 253, "the station answers as type 253");

    // Every channel: main and sub, TCP and UDP.
    std::vector<int32_t> plays;
    for (int ch = 0; ch < channels; ++ch) {
        for (int mode = 0; mode < 4; ++mode) {
            OMBRA_CLIENT_INFO ci{};
            ci.channel = info.firstChannel + ch;
            ci.linkMode = (mode & 1 ? OMBRA_LINK_SUB_STREAM : 0) | (mode & 2 ? OMBRA_LINK_UDP : 0);
            const int32_t h = OMBRA_RealPlay_V30(login, &ci, OnData, nullptr, 1);
            char what[96];
            std::snprintf(what, sizeof what, "channel %d %s stream over %s", ch + 1,
                          mode & 1 ? "sub" : "main", mode & 2 ? "UDP" : "TCP");
            Check(h >= 0 && h < 128, std::string(what) + " opens");
            if (h < 0 || h >= 128)
                continue;
            g_caps[h].channel = ch + 1;
            g_caps[h].sub = mode & 1;
            g_caps[h].udp = mode & 2;
            g_caps[h].name = what;
            plays.push_back(h);
        }
    }

    // Channel 1 holds four clients: two more fit, the seventh is refused.
    std::vector<int32_t> extra;
    for (int i = 0; i < 3; ++i) {
        OMBRA_CLIENT_INFO ci{};
        ci.channel = info.firstChannel;
        const int32_t h = OMBRA_RealPlay_V30(login, &ci, nullptr, nullptr, 1);
        if (i < 2) {
            Check(h >= 0, "client " + std::to_string(5 + i) + " of channel 1 admitted");
            if (h >= 0)
                extra.push_back(h);
        } else {
            Check(h < 0 && OMBRA_GetLastError() == OMBRA_TOO_MANY_CLIENTS,
                  "the 7th client of channel 1 gets 18");
        }
    }
    for (int32_t h : extra)
        OMBRA_StopRealPlay(h);

    // A client on channel 2 that never reads; its neighbours must not suffer.
    // It keeps sending keep-alives, so only its not reading can end it.
    const int stalled = channels > 1 ? StalledClient(address, port, 0x10000, 2) : -1;
    std::atomic<bool> keepGoing{stalled >= 0};
    // A failed keep-alive takes the socket's pending error with it, so the keeper reports it.
    std::atomic<bool> keeperSawEnd{false};
    std::thread keeper([&] {
        uint8_t ka[32] = {};
        netproto::PutBE32(ka, 32);
        netproto::PutBE32(ka + 12, netproto::cmd::LiveKeepAlive);
        while (keepGoing) {
            if (::send(stalled, ka, sizeof ka, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
                keeperSawEnd = true;
                break;
            }
            for (int i = 0; i < 30 && keepGoing; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (int32_t h : plays)
        OMBRA_StopRealPlay(h);

    for (int32_t h : plays) {
        Capture& c = g_caps[h];
        std::lock_guard<std::mutex> lk(c.m);
        const std::string file = tap + "/ch" + std::to_string(c.channel) + (c.sub ? "-sub.bin" : "-main.bin");
        const std::vector<uint8_t> engine = ReadFile(file);
        bool piece = false;
        if (c.data.size() >= 4096 && engine.size() >= c.data.size()) {
            auto at = std::search(engine.begin(), engine.end(), c.data.begin(), c.data.begin() + 4096);
            piece = at != engine.end() && static_cast<size_t>(engine.end() - at) >= c.data.size() &&
                    std::equal(c.data.begin(), c.data.end(), at);
        }
        size_t lost = 0;
        if (!piece && c.udp && c.data.size() >= 4096) {
            // UDP may drop a datagram when the receiver falls behind (a loaded machine): every
            // datagram must still be a piece of the engine's bytes, in order.
            piece = true;
            auto from = engine.begin();
            size_t offset = 0;
            for (size_t size : c.pieces) {
                auto begin = c.data.begin() + static_cast<std::ptrdiff_t>(offset);
                auto at = std::search(from, engine.end(), begin, begin + static_cast<std::ptrdiff_t>(size));
                if (at == engine.end()) {
                    piece = false;
                    break;
                }
                lost += at != from && offset > 0;
                from = at + static_cast<std::ptrdiff_t>(size);
                offset += size;
            }
        }
        Check(piece, c.name + ": " + std::to_string(c.data.size()) +
                         " bytes, identical to what the engine got" +
                         (lost ? " (" + std::to_string(lost) + " datagrams lost)" : ""));
        streamformat::StreamHeaderInfo hi;
        const bool headerOk =
            c.header.size() == 40 && streamformat::ParseStreamHeader(c.header.data(), 40, &hi);
        Check(headerOk, c.name + ": the 40-byte stream header");
        if (headerOk && lost == 0) {
            const auto frames =
                streamformat::WalkAll(hi.systemFormat, c.header.data(), c.data.data(), c.data.size(), false);
            size_t walked = 0;
            for (const auto& f : frames)
                walked = std::max<size_t>(walked, f.offset + f.size);
            Check(frames.size() > 10 && c.data.size() - walked < 65536,
                  c.name + ": " + std::to_string(frames.size()) + " frames walked");
        }
    }

    if (stalled >= 0) {
        // The server gives up on the client that does not read: its connection ends.
        bool closed = false;
        for (int i = 0; i < 120 && !closed; ++i) {
            if (keeperSawEnd) {
                closed = true;
                break;
            }
            char b[65536];
            const ssize_t n = ::recv(stalled, b, sizeof b, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed = true;
                break;
            }
            // Only look at the state; reading would keep the stream going. A reset shows as an error.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(stalled, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0)
                closed = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        Check(closed, "the client that stopped reading was dropped");
    }
    keepGoing = false;
    keeper.join();
    if (stalled >= 0)
        ::close(stalled);
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    std::printf("%s\n", g_failures ? "FAILED" : "PASSED");
    return g_failures ? 1 : 0;
}
