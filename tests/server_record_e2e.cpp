// A device-SDK client of the station's recordings:
//   server-record-e2e fetch ADDRESS PORT FOLDER
//     searches channel 1's recordings until the first file holds more than a minute, downloads that
//     file's first minute into FOLDER/download.mp4 and plays the whole file back into
//     FOLDER/playback.bin;
//   server-record-e2e compare EXPORT PLAYBACK
//     checks that the data of the local reader's export (after its 40-byte header) is found in the
//     played-back data and that everything played back from there on equals the export.
#include "tests/support/pump.h"
#include "sdk/ombra/ombra_sdk.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

OMBRA_TIME ToTime(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {uint32_t(tm.tm_year + 1900), uint32_t(tm.tm_mon + 1), uint32_t(tm.tm_mday),
            uint32_t(tm.tm_hour),        uint32_t(tm.tm_min),     uint32_t(tm.tm_sec)};
}

// Calendar times are the station's local time; they are handled here as UTC values throughout.
std::time_t FromTime(const OMBRA_TIME& t) {
    std::tm tm{};
    tm.tm_year = int(t.year) - 1900;
    tm.tm_mon = int(t.month) - 1;
    tm.tm_mday = int(t.day);
    tm.tm_hour = int(t.hour);
    tm.tm_min = int(t.minute);
    tm.tm_sec = int(t.second);
    return timegm(&tm);
}

std::time_t LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return timegm(&tm);
}

FILE* g_playback = nullptr;
std::atomic<unsigned long long> g_played{0};

void PlayData(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, void*) {
    if (type != OMBRA_DATA_STREAM || !g_playback)
        return;
    std::fwrite(buffer, 1, size, g_playback);
    g_played += size;
}

using tavo::test::WaitFor;

int Fetch(const char* address, int port, const std::string& folder) {
    OMBRA_Init();
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, uint16_t(port), "admin", "80613", &info);
    if (login < 0) {
        std::fprintf(stderr, "server-record-e2e: login failed (%u)\n", OMBRA_GetLastError());
        return 1;
    }
    const int channel = info.firstChannel;
    // Channel 1's files of the last hour and the next; false when the search is refused.
    std::vector<OMBRA_FIND_DATA> files;
    auto search = [&] {
        files.clear();
        const OMBRA_TIME from = ToTime(LocalNow() - 3600), to = ToTime(LocalNow() + 3600);
        const int32_t find = OMBRA_FindFile(login, channel, OMBRA_FILE_ALL, &from, &to);
        if (find < 0) {
            std::fprintf(stderr, "server-record-e2e: search failed (%u)\n", OMBRA_GetLastError());
            return false;
        }
        OMBRA_FIND_DATA d;
        while (OMBRA_FindNextFile(find, &d) == OMBRA_FILE_SUCCESS)
            files.push_back(d);
        OMBRA_FindClose(find);
        return true;
    };
    // The recording has just begun: searched again until its first file holds the minute to download
    // and a second more.
    bool refused = false;
    const bool aMinute = WaitFor(
        [&] {
            refused = !search();
            if (refused ||
                (!files.empty() && FromTime(files.front().stopTime) - FromTime(files.front().startTime) > 60))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        },
        std::chrono::minutes(5));
    if (refused)
        return 1;
    if (files.empty()) {
        std::fprintf(stderr, "server-record-e2e: the search found no recording\n");
        return 1;
    }
    for (const OMBRA_FIND_DATA& f : files)
        std::printf("server-record-e2e: found %s, %u bytes, %lld s\n", f.fileName, f.fileSize,
                    static_cast<long long>(FromTime(f.stopTime) - FromTime(f.startTime)));
    if (!aMinute) {
        std::fprintf(stderr, "server-record-e2e: the first file holds less than a minute after 5 minutes\n");
        return 1;
    }

    // The first minute of the first file, by time.
    const std::time_t start = FromTime(files.front().startTime);
    const OMBRA_TIME minuteFrom = ToTime(start), minuteTo = ToTime(start + 60);
    const std::string download = folder + "/download.mp4";
    const int32_t get = OMBRA_GetFileByTime(login, channel, &minuteFrom, &minuteTo, download.c_str());
    if (get < 0 || !OMBRA_PlayBackControl(get, OMBRA_PLAYSTART, 0, nullptr)) {
        std::fprintf(stderr, "server-record-e2e: download refused (%u)\n", OMBRA_GetLastError());
        return 1;
    }
    const bool downloaded =
        WaitFor([&] { return OMBRA_GetDownloadPos(get) >= 100; }, std::chrono::seconds(120));
    const int downloadPos = OMBRA_GetDownloadPos(get);
    OMBRA_StopGetFile(get);
    if (!downloaded || downloadPos != 100) {
        std::fprintf(stderr, "server-record-e2e: download ended at %d\n", downloadPos);
        return 1;
    }

    // The whole first file, by name.
    g_playback = std::fopen((folder + "/playback.bin").c_str(), "wb");
    const int32_t play = OMBRA_PlayBackByName(login, files.front().fileName, &PlayData, nullptr);
    if (!g_playback || play < 0 || !OMBRA_PlayBackControl(play, OMBRA_PLAYSTART, 0, nullptr)) {
        std::fprintf(stderr, "server-record-e2e: playback refused (%u)\n", OMBRA_GetLastError());
        return 1;
    }
    uint32_t pos = 0;
    const bool played = WaitFor(
        [&] {
            OMBRA_PlayBackControl(play, OMBRA_PLAYGETPOS, 0, &pos);
            return pos >= 100;
        },
        std::chrono::seconds(120));
    OMBRA_StopPlayBack(play);
    std::fclose(g_playback);
    g_playback = nullptr;
    OMBRA_Logout(login);
    OMBRA_Cleanup();
    if (!played || pos != 100) {
        std::fprintf(stderr, "server-record-e2e: playback ended at %u after %llu bytes\n", pos,
                     static_cast<unsigned long long>(g_played.load()));
        return 1;
    }
    std::printf("server-record-e2e: played back %llu bytes of %s\n",
                static_cast<unsigned long long>(g_played.load()), files.front().fileName);
    return 0;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Compare(const char* exportPath, const char* playbackPath) {
    const std::string exported = ReadAll(exportPath);
    const std::string played = ReadAll(playbackPath);
    if (exported.size() < 40 + 65536 || played.empty()) {
        std::fprintf(stderr, "server-record-e2e: export %zu bytes, playback %zu bytes\n", exported.size(),
                     played.size());
        return 1;
    }
    const std::string data = exported.substr(40);
    const size_t at = played.find(data.substr(0, 4096));
    if (at == std::string::npos) {
        std::fprintf(stderr, "server-record-e2e: the export's first data is not in the playback\n");
        return 1;
    }
    const size_t common = std::min(data.size(), played.size() - at);
    if (played.compare(at, common, data, 0, common) != 0) {
        std::fprintf(stderr, "server-record-e2e: playback and export differ within %zu bytes\n", common);
        return 1;
    }
    // The export is a minute of the recording and may run on past what was recorded when the file
    // was played back, or end before it: the two agree over the whole of the shorter one.
    if ((common != played.size() - at && common != data.size()) || common < (1u << 20)) {
        std::fprintf(stderr,
                     "server-record-e2e: only %zu bytes in common (playback %zu from %zu, export %zu)\n",
                     common, played.size(), at, data.size());
        return 1;
    }
    std::printf("server-record-e2e: %zu bytes equal to the local reader's from byte %zu of the playback\n",
                common, at);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "fetch") == 0)
        return Fetch(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return Compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: server-record-e2e fetch ADDRESS PORT FOLDER | compare EXPORT PLAYBACK\n");
    return 2;
}
