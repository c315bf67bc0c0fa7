// The engine's store wrapper over the real record store: a camera opening again in its previous
// record file while another camera waits for that file (a slow disk) never shares it; each frame the
// store took is listed under its camera.
#include "engine/disk_class.h"
#include "engine/quarvane_store.h"

#include "quarvane/quarvane.h"
#include "platform/win32/test_clock.h"
#include "platform/win32/test_drives.h"
#include "platform/win32/win32.h"
#include "tests/support/pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr time_t kT0 = 1700000000;
constexpr DWORD kHeaderLen = 40;
constexpr DWORD kFrameLen = 4096;

void SetClock(time_t t) {
    win32::testing::FixWallClock(win32::FileTimeValue(win32::TimeToFileTime(t)));
}

std::vector<BYTE> Header(WORD cid) {
    std::vector<BYTE> h(kHeaderLen);
    for (size_t i = 0; i < h.size(); ++i) {
        h[i] = BYTE(cid + i);
    }
    return h;
}

// Frame n of a camera: the camera and the number lead it.
std::vector<BYTE> Frame(WORD cid, DWORD n) {
    std::vector<BYTE> d(kFrameLen);
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = BYTE(cid * 31 + n * 7 + i * 13 + (i >> 9));
    }
    std::memcpy(&d[0], &cid, sizeof cid);
    std::memcpy(&d[2], &n, sizeof n);
    return d;
}

bool Ready(const std::future<int>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class StoreOneWriter : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            const char letter = "RS"[i];
            folders[i] = home.MapFolder(letter, "capacity=1025 alloc=thin");
            ASSERT_EQ(FormatDisk(letter, 0), 1);
            ASSERT_TRUE(tavo::test::WaitFor([&] { return GetFormatProgress(letter) == 100; },
                                            std::chrono::seconds(60)));
        }
        disk.SetLibrary(QuarvaneStoreLibrary());
        SERVICE_PARAM params{};
        params.diskNum = 2;
        params.diskLetters[0] = 'R';
        params.diskLetters[1] = 'S';
        params.maxRecordTasks = 10;
        params.maxPlaybackTasks = 2;
        ASSERT_EQ(disk.Init(&params), 1);
    }
    void TearDown() override { disk.Release(); }

    // The numbers of the frames first, first + 1, ... (count of them) the store took.
    std::vector<DWORD> Write(WORD cid, DWORD first, int count) {
        std::vector<DWORD> taken;
        for (DWORD n = first; n < first + DWORD(count); ++n) {
            const auto d = Frame(cid, n);
            if (disk.WriteMediaData(cid, d.data(), kFrameLen, StoreDataKeyFrame, 1) == 1) {
                taken.push_back(n);
            }
        }
        return taken;
    }
    // The record file whose stream header is the camera's: the one it took.
    std::string FileBegunBy(WORD cid) {
        for (const std::string& folder : folders) {
            for (int i = 0; i < 4; ++i) {
                const std::string path =
                    folder + "/_NVR_DIR_/Package000/Rec0000" + std::to_string(i) + ".mp4";
                std::vector<char> head(kHeaderLen);
                std::ifstream(path, std::ios::binary).read(head.data(), head.size());
                if (std::memcmp(head.data(), Header(cid).data(), kHeaderLen) == 0) {
                    return path;
                }
            }
        }
        return "";
    }
    // The data listed for the camera between the two times.
    std::vector<BYTE> Listed(WORD cid, time_t from, time_t to) {
        std::vector<BYTE> data;
        const DWORD session = disk.OpenReadSession(cid, 0xFF, from, to);
        if (session == 0) {
            return data;
        }
        std::vector<StoreSegment> segments;
        LONGLONG first = 0, last = 0;
        disk.CopySegmentList(session, &segments, &first, &last);
        for (const StoreSegment& seg : segments) {
            std::vector<BYTE> bytes(seg.length);
            int read;
            while ((read = disk.ReadVideoData(session, seg.id, 1, 0, bytes.data(), seg.length)) ==
                   StoreReadNewHeader) {
            }
            EXPECT_EQ(read, int(seg.length));
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        disk.CloseReadSession(session);
        return data;
    }
    // The listing of a recording: its frames, after its stream header when it began a file.
    void ExpectListed(WORD cid, time_t at, const std::vector<DWORD>& taken) {
        std::vector<BYTE> frames;
        for (DWORD n : taken) {
            const auto d = Frame(cid, n);
            frames.insert(frames.end(), d.begin(), d.end());
        }
        std::vector<BYTE> afterHeader = Header(cid);
        afterHeader.insert(afterHeader.end(), frames.begin(), frames.end());
        const auto listed = Listed(cid, at - 1, at + 1);
        EXPECT_TRUE(listed == frames || (!frames.empty() && listed == afterHeader))
            << "camera " << cid << ": " << taken.size() << " frames taken, " << listed.size()
            << " bytes listed";
    }

    win32::testing::TempProgramFolder home;
    win32::testing::ScopedClockReset clocks;
    std::string folders[2];
    CDiskClass disk;
};

// Two thin disks of four files each, ten record tasks. Cameras 101-107 hold seven files; camera 7
// records into the eighth and closes. Writes to that file become slow, and camera 9, which looks for
// a file, waits for its reservation; meanwhile camera 7 opens again with the same stream. The file
// goes to one of them, and each frame the store took is listed under its camera.
TEST_F(StoreOneWriter, ACameraOpeningAgainNeverWritesTheFileAnotherCameraIsTaking) {
    // While the tick clock stands the store's file list is not refreshed on its own: camera 9 finds
    // the file camera 7 gave back and reserves it itself.
    win32::testing::FixTicks(GetTickCount64());
    SetClock(kT0);
    for (WORD cid = 101; cid <= 107; ++cid) {
        ASSERT_EQ(disk.OpenWriteSession(cid, Header(cid).data(), kHeaderLen), 1);
        ASSERT_EQ(Write(cid, 0, 1).size(), 1u);
        ASSERT_EQ(disk.FlushData(cid), 1);
    }
    ASSERT_EQ(disk.OpenWriteSession(7, Header(7).data(), kHeaderLen), 1);
    ASSERT_EQ(Write(7, 0, 3).size(), 3u);
    ASSERT_EQ(disk.CloseWriteSession(7), 1);
    const std::string file = FileBegunBy(7);
    ASSERT_FALSE(file.empty());

    auto hold = std::make_unique<win32::testing::HoldWrites>(file);
    auto nine = std::async(std::launch::async,
                           [&] { return disk.OpenWriteSession(9, Header(9).data(), kHeaderLen); });
    ASSERT_TRUE(tavo::test::WaitFor([&] { return win32::testing::HoldWrites::Waiting() == 1 || Ready(nine); },
                                    std::chrono::seconds(30)));
    SetClock(kT0 + 100);
    auto seven = std::async(std::launch::async,
                            [&] { return disk.OpenWriteSession(7, Header(7).data(), kHeaderLen); });
    const bool sevenAnswered = tavo::test::WaitFor([&] { return Ready(seven); }, std::chrono::seconds(30));
    EXPECT_TRUE(sevenAnswered) << "camera 7 waits for camera 9's file";
    if (!sevenAnswered) {
        hold.reset();
    }
    const bool sevenOpen = seven.get() == 1;
    const std::vector<DWORD> taken7 = sevenOpen ? Write(7, 100, 5) : std::vector<DWORD>{};
    hold.reset();
    const bool nineOpen = nine.get() == 1;
    SetClock(kT0 + 200);
    const std::vector<DWORD> taken9 = nineOpen ? Write(9, 200, 3) : std::vector<DWORD>{};
    EXPECT_FALSE(!taken7.empty() && nineOpen) << "both cameras write " << file;
    disk.CloseWriteSession(7);
    disk.CloseWriteSession(9);
    ExpectListed(7, kT0 + 100, taken7);
    ExpectListed(9, kT0 + 200, taken9);
}

} // namespace
