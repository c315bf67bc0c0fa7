// Shared test helpers: a record store on a prepared folder filled with numbered packets, a window
// that collects the worker's messages, and a scripted store for the failure paths.
#pragma once

#include "playback/backup/local_backup.h"

#include "engine/quarvane_store.h"
#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace backup_testing {

// Builds the world a backup test runs in and reads back what a backup left there. Packet contents
// depend on nothing but the sequence number, so a file taken from a backup can be checked by
// regenerating each packet instead of keeping a copy. The fixture formats and records the store
// under a fixed clock and gathers jobs from it; a worker then posts its messages to a window,
// which the test thread has to pump before it sees any result. The listings give folders and disc
// images the same name-to-size form, so the two compare directly.
constexpr UINT kProgressMessage = 2024;
constexpr UINT kResultMessage = 1375;
constexpr WORD kCamera = 5;
constexpr time_t kT0 = 1700000000;
constexpr int kPerSecond = 10; // packets a second, a key frame first

// A packet: 0xA5, key flag, sequence number (4 bytes), length (2 bytes), then filler.
inline std::vector<BYTE> Packet(DWORD seq) {
    const bool key = seq % kPerSecond == 0;
    // Sequence 23 gives 723 bytes of 0x17 and sequence 20 a key packet of 3000; the varying length
    // makes a lost or shifted packet show up. The filler is the low byte of the number, so it
    // repeats after 256.
    std::vector<BYTE> p(key ? 3000 : 700 + seq % 50, static_cast<BYTE>(seq));
    p[0] = 0xA5;
    p[1] = key ? 1 : 0;
    std::memcpy(&p[2], &seq, 4);
    const WORD len = static_cast<WORD>(p.size());
    std::memcpy(&p[6], &len, 2);
    return p;
}

// The packets in a file's data after its 40-byte header; -1 marks damage.
inline std::vector<long> Packets(const std::string& data) {
    std::vector<long> seqs;
    size_t at = 40;
    // Eight bytes are needed to read the number and the length.
    while (at + 8 <= data.size()) {
        DWORD seq;
        WORD len;
        std::memcpy(&seq, &data[at + 2], 4);
        std::memcpy(&len, &data[at + 6], 2);
        // The number read from the file selects the expected packet, so damage in the number
        // itself also ends in a mismatch.
        const auto p = Packet(seq);
        if (data[at] != char(0xA5) || at + len > data.size() ||
            std::memcmp(p.data(), data.data() + at, p.size()) != 0) {
            seqs.push_back(-1);
            return seqs;
        }
        seqs.push_back(long(seq));
        at += len;
    }
    // One to seven bytes left over, or a file shorter than its header, count as damage; a file of
    // exactly 40 bytes gives an empty list.
    if (at != data.size())
        seqs.push_back(-1);
    return seqs;
}

// A backup writes whole recordings: its waits get twice the usual limit.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return tavo::test::WaitFor(done, limit);
}

// A file that cannot be opened reads as an empty string, so check existence separately where that
// matters.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Local time as the worker names files.
inline std::string LocalText(LONGLONG t) {
    const FILETIME utc = win32::TimeToFileTime(t);
    FILETIME local;
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    char text[32];
    // In a UTC zone kT0 gives 20231114_221320.
    std::snprintf(text, sizeof text, "%04u%02u%02u_%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

// Returns standard output and drops the exit status: a command that failed and one that printed
// nothing both give an empty string.
inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// name -> size of the files in an image, as xorriso lists them.
inline std::map<std::string, uintmax_t> IsoListing(const std::string& image) {
    std::map<std::string, uintmax_t> files;
    std::istringstream lines(
        Shell("xorriso -indev '" + image + "' -find / -type f -exec lsdl -- 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t quote = line.find('\'');
        // Regular files have a mode starting with '-'; other lines carry no file entry.
        if (line.empty() || line[0] != '-' || quote == std::string::npos)
            continue;
        // Just the part before the quoted path is split on blanks, so blanks in a file name do no
        // harm.
        std::istringstream fields(line.substr(0, quote));
        std::string mode, links, user, group;
        uintmax_t size = 0;
        fields >> mode >> links >> user >> group >> size;
        // For '/a.mp4' the quoted text is 8 characters long, and 8 - 3 = 5 of them are kept:
        // a.mp4. A file in a subfolder keeps its folder in the key.
        files[line.substr(quote + 2, line.size() - quote - 3)] = size; // without "'/" and "'"
    }
    return files;
}

// Does not descend into subfolders, and throws if the folder does not exist.
inline std::map<std::string, uintmax_t> FolderListing(const std::filesystem::path& folder) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.file_size();
    return files;
}

// A window of the test thread that keeps what the worker posts.
class Owner {
public:
    Owner() {
        // A class name can be registered once per process, while tests create many owners.
        static bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "BackupTestOwner";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // Messages to a window are retrieved by the thread that created it, so create, pump and
        // destroy an owner on one thread.
        hwnd = CreateWindowEx(0, "BackupTestOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    }
    ~Owner() { DestroyWindow(hwnd); }
    // Takes the posted messages; `onStatus` sees each progress record when it is handled.
    void Pump(const std::function<void(const ReceiveStatus&)>& onStatus = nullptr) {
        MSG msg{};
        // Drains the queue without blocking; other messages to this window are removed and
        // dropped, not dispatched.
        while (PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message == kProgressMessage) {
                const auto* status = reinterpret_cast<const ReceiveStatus*>(msg.lParam);
                // Staging records are counted apart, so percents holds nothing but progress
                // values.
                if (status->stagingDone == 1)
                    ++stagingDone;
                else
                    percents.push_back(status->percent);
                if (onStatus)
                    onStatus(*status);
            } else if (msg.message == kResultMessage) {
                results.push_back(LONG(msg.lParam));
            }
        }
    }
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return WaitFor(
            [&] {
                // Pumping comes before the check, so the condition sees the messages that have
                // just arrived.
                Pump();
                return done();
            },
            limit);
    }

    HWND hwnd = nullptr;
    std::vector<LONG> percents, results;
    int stagingDone = 0;
};

// A store on drive E: with camera 5 recorded for 30 seconds from kT0 in three segments (manual,
// alarm, manual), and drive D: for backups.
class RecordedStore : public ::testing::Test {
protected:
    // The order matters: the drive is mapped before it is formatted, and formatting reaches 100
    // before the store is initialised and recorded to.
    void SetUp() override {
        home.MapFolder('E', "capacity=1025 alloc=sparse");
        backupDrive = home.MapFolder('D', "capacity=500 alloc=sparse");
        ASSERT_EQ(FormatDisk('E', 0), 1);
        ASSERT_TRUE(WaitFor([] { return GetFormatProgress('E') == 100; }));
        disk.SetLibrary(QuarvaneStoreLibrary());
        SERVICE_PARAM params{};
        params.diskNum = 1;
        params.maxRecordTasks = 4;
        params.maxPlaybackTasks = 8;
        params.diskLetters[0] = 'E';
        ASSERT_EQ(disk.Init(&params), 1);
        Record(kCamera, 0);
    }
    void TearDown() override { disk.Release(); }

    // 30 seconds of a camera from kT0 in three segments, its packets numbered from `first`.
    void Record(WORD camera, DWORD first) {
        const std::vector<BYTE> header(40, 0x48);
        win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0)));
        ASSERT_EQ(disk.OpenWriteSession(camera, header.data(), 40), 1);
        for (int s = 0; s < 30; ++s) {
            // Seconds 10 to 19 get type 8, the others 4; the two changes of type yield the three
            // segments awaited below.
            const BYTE type = s >= 10 && s < 20 ? 8 : 4;
            for (int i = 0; i < kPerSecond; ++i) {
                // File times count 100 ns units, so 1000000 is a tenth of a second: s = 12, i = 3
                // is stamped kT0 + 12.3 s and numbered first + 123.
                win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(kT0 + s)) +
                                             i * 1000000ULL);
                // Packet sets its key flag on multiples of kPerSecond, so `first` must be such a
                // multiple to agree with the key frame type passed below.
                const auto p = Packet(first + DWORD(s * kPerSecond + i));
                ASSERT_EQ(disk.WriteMediaData(camera, p.data(), DWORD(p.size()),
                                              i == 0 ? StoreDataKeyFrame : StoreDataFrame, type),
                          1);
            }
        }
        ASSERT_EQ(disk.CloseWriteSession(camera), 1);
        // The segment list may lag behind the close, so it is polled until complete.
        ASSERT_TRUE(WaitFor([&] { return Segments(kT0 - 5, kT0 + 60, camera).size() == 3; }));
    }

    // Copies the segments by value before closing the session; their next pointers still lead into
    // the original list, so walk the vector instead. No session gives an empty result.
    std::vector<StoreSegment> Segments(LONGLONG start, LONGLONG end, WORD camera = kCamera) {
        std::vector<StoreSegment> out;
        const DWORD session = disk.OpenReadSession(camera, 0xFF, start, end);
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        if (session != 0 && disk.GetSegmentList(session, &list, &first, &last) > 0)
            for (StoreSegment* s = list; s; s = s->next)
                out.push_back(*s);
        if (session != 0)
            disk.CloseReadSession(session);
        return out;
    }

    // One channel of a job, gathered as the backup dialog gathers it.
    BackupStruct* Gather(const char* name, LONG start, LONG end, WORD camera = kCamera) {
        // The caller owns the item and must delete it after the worker has finished with it.
        auto* item = new BackupStruct;
        item->camera = camera;
        std::snprintf(item->name, sizeof item->name, "%s", name);
        item->start = start;
        item->end = end;
        const DWORD session = disk.OpenReadSession(camera, 0xFF, start, end);
        StoreSegment* list = nullptr;
        LONGLONG first = 0, last = 0;
        item->segmentCount = session != 0 ? disk.GetSegmentList(session, &list, &first, &last) : 0;
        StoreSegment* found = nullptr;
        DWORD offset = 0;
        // Start and end are located separately: kT0 + 3 to kT0 + 25 begins in the first segment
        // and ends in the third.
        if (disk.SeekVideoByTime(session, start, &found, &offset) && found) {
            item->startSegment = found->id;
            item->startOffset = offset;
        }
        if (disk.SeekVideoByTime(session, end, &found, &offset) && found) {
            item->endSegment = found->id;
            item->endOffset = offset;
        }
        // The list is copied while the session that supplied it is still open. EXPECT is used
        // because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(item->CopySegments(list));
        disk.CloseReadSession(session);
        return item;
    }

    // Members are destroyed in reverse order, so the disk goes before the folders and the clock it
    // was used with.
    win32::testing::ScopedClockReset clocks;
    win32::testing::TempProgramFolder home;
    std::string backupDrive;
    CDiskClass disk;
};

} // namespace backup_testing
