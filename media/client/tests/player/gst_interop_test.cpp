// The client against a standard RTSP server (GStreamer's, started from tests/peers) and the player:
// H.264 over UDP and interleaved on the control connection plays on a player port in a window of the
// headless desktop, with no lost packet and no lost picture on loopback.
#include "media/client/StreamClient.h"

#include "sdk/reelctl/reelctl.h"
#include "media/streamformat/stream_header.h"

#include "platform/gui/user.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The server script in its own process; its first output line is its port.
class GstServer {
public:
    explicit GstServer(const std::string& headerFile) {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string script = std::string(CLIENT_PEERS_DIR) + "/gst_rtsp_server.py";
            execl("/usr/bin/python3", "python3", script.c_str(), "--header", headerFile.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
            port_ = std::atoi(line);
        if (f != nullptr)
            std::fclose(f);
    }
    ~GstServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Flow {
    std::mutex lock;
    std::vector<LONG> messages;
    std::vector<uint16_t> sequence; // RTP sequence numbers in arrival order
    std::atomic<long> bytes{0};
    std::atomic<long> units{0};   // packets that end a picture (marker bit)
    std::atomic<long> decoded{0}; // pictures the player decoded
};
Flow* g_flow = nullptr;

void CALLBACK OnMessage(LONG, LONG code, LONG, LONG) {
    std::lock_guard<std::mutex> g(g_flow->lock);
    g_flow->messages.push_back(code);
}

// A datagram is one RTP packet; an interleaved block is "$", channel, length and the packet.
void CALLBACK OnData(LONG, DWORD, LONG kind, BYTE* data, LONG length) {
    if (kind != STREAM_DATA_STREAM)
        return;
    std::lock_guard<std::mutex> g(g_flow->lock);
    if (data[0] == '$') {
        if (length < 16 || data[1] != 0)
            return; // too short, or a control packet
        data += 4;
    } else if (length < 12) {
        return;
    }
    g_flow->sequence.push_back(uint16_t(data[2] << 8 | data[3]));
    g_flow->bytes += length;
    if ((data[1] & 0x80) != 0)
        ++g_flow->units;
}

void CALLBACK OnDecoded(LONG, char*, LONG, REELIX_FRAME_INFO* info, void*, LONG) {
    if (info != nullptr && info->nType == REELIX_T_YV12)
        ++g_flow->decoded;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

class GstInterop : public ::testing::TestWithParam<bool> {};

TEST_P(GstInterop, H264For10Seconds) {
    const bool udp = GetParam();
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no python3";
    const std::string headerFile = "/tmp/client-gst-header-" + std::to_string(getpid());
    const auto h = streamformat::MakeCurrentHeader(REELIX_SYSTEM_RTP, 0x100, 0, 0, 0, 0, 0);
    if (FILE* f = std::fopen(headerFile.c_str(), "wb")) {
        std::fwrite(&h, 1, sizeof h, f);
        std::fclose(f);
    }
    GstServer server(headerFile);
    ASSERT_GT(server.Port(), 0) << "GStreamer's RTSP server did not start (scripts/install-deps)";

    ASSERT_EQ(InitStreamClientLib(), 0);
    Flow flow;
    g_flow = &flow;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "GstInteropPane";
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, "GstInteropPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                                 nullptr, nullptr, nullptr);
    const LONG i = StreamClient_CreatePlayer(nullptr, window, OnData, OnMessage, udp);
    ASSERT_GE(i, 0);
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/av_stream";
    ASSERT_EQ(StreamClient_OpenURL(i, url.c_str(), 0), 1);
    {
        std::lock_guard<std::mutex> g(flow.lock);
        ASSERT_EQ(flow.messages, std::vector<LONG>({STREAM_MSG_STARTTIME, STREAM_MSG_CONNECT}));
    }
    BYTE header[40];
    ASSERT_EQ(StreamClient_GetHeader(i, header, sizeof header), 40);
    ASSERT_TRUE(Reelix_SetDecCallBackEx(i, OnDecoded, nullptr, 0));
    ASSERT_EQ(StreamClient_Play(i), 1);
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds() - cpu0;
    // Every picture received so far is decoded (the player may still be on the last ones).
    const long units = flow.units;
    for (int n = 0; n < 200 && flow.decoded < units; ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(flow.decoded, units);
    LONG width = 0, height = 0;
    EXPECT_TRUE(Reelix_GetPictureSize(i, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(StreamClient_Stop(i), 0);
    DestroyWindow(window);
    std::remove(headerFile.c_str());

    std::lock_guard<std::mutex> g(flow.lock);
    ASSERT_GT(flow.sequence.size(), 100u) << "10 s of 25 pictures a second";
    // Loopback loses nothing: the sequence numbers follow each other without a gap.
    size_t gaps = 0;
    for (size_t n = 1; n < flow.sequence.size(); ++n)
        gaps += uint16_t(flow.sequence[n] - flow.sequence[n - 1]) != 1;
    EXPECT_EQ(gaps, 0u);
    std::printf("client over %s: %zu packets, %ld pictures received, %ld decoded, %ld bytes in 10 s, process "
                "CPU %.1f %% of a core\n",
                udp ? "UDP" : "interleaved TCP", flow.sequence.size(), long(flow.units), long(flow.decoded),
                long(flow.bytes), cpu * 10.0);
}

INSTANTIATE_TEST_SUITE_P(Transports, GstInterop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Udp" : "InterleavedTcp"; });
