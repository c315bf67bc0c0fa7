// ombra-cli: a small command-line client of the device SDK: logs in, opens live streams and an
// alarm channel, and prints what arrives; --dump writes channel 1's H.264 to a file.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/ombra/ombra_sdk.h"
#include "media/streamformat/demux.h"

namespace {

const char kHelp[] =
    "Usage: ombra-cli --address A [--port 8000] [--user admin] [--password 12345]\n"
    "                 [--streams N] [--sub] [--seconds S] [--alarms] [--dump FILE]\n"
    "Logs in to a device, opens N live streams (channels 1..N, main stream unless --sub), and\n"
    "after S seconds (default 10) prints the bytes and headers each stream delivered. With\n"
    "--alarms it also opens the alarm channel and prints each alarm report. --dump writes the\n"
    "H.264 elementary stream the first stream received to FILE, and its picture count.\n";

struct Counter {
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<unsigned> headers{0};
};
std::vector<Counter> g_counters(128);

// The first stream's video, walked out of the device's stream into an H.264 elementary stream.
struct Dump {
    std::mutex lock;
    FILE* file = nullptr;
    std::unique_ptr<streamformat::StreamDemuxer> walker;
    std::vector<BYTE> payload;
    long pictures = 0;
    bool failed = false;
};
Dump g_dump;

void DumpData(uint32_t type, uint8_t* buffer, uint32_t size) {
    std::lock_guard<std::mutex> guard(g_dump.lock);
    if (!g_dump.file)
        return;
    if (type == OMBRA_DATA_HEADER) {
        if (size >= 40)
            g_dump.walker = streamformat::StreamDemuxer::Create(streamformat::SYSTEM_PRIVATE, buffer);
        return;
    }
    if (!g_dump.walker || !g_dump.walker->Input(buffer, size))
        return;
    streamformat::StreamFrame f;
    while (g_dump.walker->Next(&f)) {
        if (!streamformat::IsVideoKind(f.kind))
            continue;
        streamformat::ElementaryPayload(streamformat::SYSTEM_PRIVATE, f, &g_dump.payload);
        if (std::fwrite(g_dump.payload.data(), 1, g_dump.payload.size(), g_dump.file) !=
            g_dump.payload.size())
            g_dump.failed = true;
        ++g_dump.pictures;
    }
}

std::atomic<int32_t> g_dumpHandle{-1};

void OnData(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, void*) {
    if (handle < 0 || handle >= 128)
        return;
    if (type == OMBRA_DATA_HEADER)
        ++g_counters[std::size_t(handle)].headers;
    else
        g_counters[std::size_t(handle)].bytes += size;
    if (handle == g_dumpHandle)
        DumpData(type, buffer, size);
}

int OnMessage(int32_t command, char* address, char* buf, uint32_t len) {
    if (command == OMBRA_COMM_ALARM && len == sizeof(OMBRA_ALARM_INFO)) {
        OMBRA_ALARM_INFO info;
        std::memcpy(&info, buf, sizeof info);
        std::printf("alarm from %s: type %d input %d channels", address, info.alarmType, info.alarmInput);
        for (int i = 0; i < 16; ++i)
            if (info.channelFlag[i])
                std::printf(" %d", i + 1);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 1;
}

void OnException(uint32_t type, int32_t login, int32_t handle, void*) {
    std::printf("exception 0x%x login %d handle %d\n", type, login, handle);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string address, user = "admin", password = "12345", dump;
    int port = 8000, streams = 1, seconds = 10;
    bool sub = false, alarms = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ombra-cli: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--address")
            address = value();
        else if (a == "--port")
            port = std::atoi(value());
        else if (a == "--user")
            user = value();
        else if (a == "--password")
            password = value();
        else if (a == "--streams")
            streams = std::atoi(value());
        else if (a == "--seconds")
            seconds = std::atoi(value());
        else if (a == "--sub")
            sub = true;
        else if (a == "--alarms")
            alarms = true;
        else if (a == "--dump")
            dump = value();
        else {
            std::fprintf(stderr, "ombra-cli: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (address.empty() || port <= 0 || port > 65535 || streams < 0 || streams > 128 || seconds < 0) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    if (!dump.empty() && !(g_dump.file = std::fopen(dump.c_str(), "wb"))) {
        std::fprintf(stderr, "ombra-cli: cannot write %s\n", dump.c_str());
        return 1;
    }
    OMBRA_Init();
    OMBRA_SetConnectTime(5000, 3);
    OMBRA_SetDVRMessCallBack(OnMessage);
    OMBRA_SetReconnect(5000, 1);
    OMBRA_SetExceptionCallBack_V30(0, nullptr, OnException, nullptr);
    OMBRA_DEVICE_INFO info{};
    int32_t login = OMBRA_Login(address.c_str(), uint16_t(port), user.c_str(), password.c_str(), &info);
    if (login < 0) {
        std::fprintf(stderr, "login failed, error %u\n", OMBRA_GetLastError());
        OMBRA_Cleanup();
        return 1;
    }
    std::printf("logged in: serial %.48s type %u channels %u first %u inputs %u outputs %u\n",
                reinterpret_cast<const char*>(info.serial), info.deviceType, info.channelCount,
                info.firstChannel, info.alarmInputs, info.alarmOutputs);
    if (alarms && OMBRA_SetupAlarmChan(login) < 0)
        std::fprintf(stderr, "alarm channel failed, error %u\n", OMBRA_GetLastError());
    std::vector<int32_t> handles;
    for (int n = 0; n < streams; ++n) {
        OMBRA_CLIENT_INFO ci{};
        ci.channel = info.firstChannel + n % std::max(1, int(info.channelCount));
        ci.linkMode = sub ? OMBRA_LINK_SUB_STREAM : 0;
        int32_t h = OMBRA_RealPlay_V30(login, &ci, nullptr, nullptr, 1);
        if (h < 0) {
            std::fprintf(stderr, "stream %d failed, error %u\n", n + 1, OMBRA_GetLastError());
            continue;
        }
        if (g_dump.file && handles.empty())
            g_dumpHandle = h;
        OMBRA_SetRealDataCallBack(h, OnData, nullptr);
        handles.push_back(h);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (int32_t h : handles) {
        std::printf("stream %d: %u header(s), %llu bytes\n", h, g_counters[std::size_t(h)].headers.load(),
                    (unsigned long long)g_counters[std::size_t(h)].bytes.load());
        OMBRA_StopRealPlay(h);
    }
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    if (g_dump.file) {
        const bool written = std::fclose(g_dump.file) == 0 && !g_dump.failed;
        g_dump.file = nullptr;
        std::printf("dump: %ld pictures to %s\n", g_dump.pictures, dump.c_str());
        if (!written) {
            std::fprintf(stderr, "ombra-cli: writing %s failed\n", dump.c_str());
            return 1;
        }
    }
    return 0;
}
