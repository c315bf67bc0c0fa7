// One record file, one writing camera: a camera that writes on in its previous file, or goes on in
// its last file at start, never gets a file that another camera is taking or that is being reserved
// ahead; a camera taking a file after a wait never gets one signed used meanwhile. Every write the
// store took is listed under its own camera.
#include "store_fixture.h"
#include "valid_files.h"

#include <cstdlib>
#include <future>
#include <random>
#include <thread>

namespace quarvane::testing {
namespace {

constexpr DWORD kFrameLen = 4096;
constexpr BYTE kFrameMark = 0xF7;

// Frame n of a camera: the camera and the number lead its payload, so that a frame found anywhere
// tells whose it is.
std::vector<BYTE> Frame(WORD cid, DWORD n) {
    std::vector<BYTE> d = Payload(kFrameLen, BYTE(cid * 13 + n));
    d[0] = kFrameMark;
    std::memcpy(&d[1], &cid, sizeof cid);
    std::memcpy(&d[3], &n, sizeof n);
    return d;
}

using FrameId = std::pair<WORD, DWORD>; // camera, number

class OneWriterTest : public StoreTest {
protected:
    // The record file (its Linux path) that begins with the camera's stream header: the one the
    // camera took.
    std::string FileBegunBy(WORD cid, const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            for (DWORD i = 0; i < 4; ++i) {
                const std::string path = RecFilePath(folder + "/_NVR_DIR_/Package000", i);
                if (ReadFileBytes(path, 0, STOR_STREAM_HEADER_LEN) == StreamHeader(BYTE(cid))) {
                    return path;
                }
            }
        }
        return "";
    }
    // The camera's frames first, first + 1, ... (count of them) at the wall clock's time: the numbers
    // of those the store took.
    std::vector<DWORD> WriteFrames(WORD cid, DWORD first, int count) {
        std::vector<DWORD> taken;
        for (DWORD n = first; n < first + DWORD(count); ++n) {
            const auto d = Frame(cid, n);
            if (store_->WriteMediaData(cid, d.data(), kFrameLen, STOR_DATA_IFRAME, 1) == 1) {
                taken.push_back(n);
            }
        }
        return taken;
    }
    // The frames listed for the camera between the two times, in their order. Bytes that are
    // neither a stream header nor a whole frame fail the test.
    std::vector<FrameId> Listed(WORD cid, time_t from, time_t to) {
        std::vector<FrameId> frames;
        HREADSESSION rs = store_->OpenReadSession(cid, 0xFF, from, to);
        if (rs == 0) {
            return frames;
        }
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        if (store_->GetSegmentList(rs, &list, &a, &b) > 0) {
            for (SEGMENT_READ_INFO* seg = list; seg != nullptr; seg = seg->next) {
                std::vector<BYTE> data(seg->dataLen);
                int read;
                while ((read = store_->ReadVideoData(rs, seg, 1, 0, data.data(), seg->dataLen)) == -3) {
                }
                EXPECT_EQ(read, int(seg->dataLen)) << "camera " << cid;
                data.resize(std::max(read, 0));
                Parse(data, frames);
            }
        }
        store_->CloseReadSession(rs);
        return frames;
    }
    static void Parse(const std::vector<BYTE>& data, std::vector<FrameId>& frames) {
        for (size_t at = 0; at < data.size();) {
            if (data[at] == kFrameMark && at + kFrameLen <= data.size()) {
                WORD cid;
                DWORD n;
                std::memcpy(&cid, &data[at + 1], sizeof cid);
                std::memcpy(&n, &data[at + 3], sizeof n);
                const auto want = Frame(cid, n);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), data.begin() + long(at)))
                    << "frame " << n << " of camera " << cid << " damaged";
                frames.emplace_back(cid, n);
                at += kFrameLen;
            } else if (at + STOR_STREAM_HEADER_LEN <= data.size() &&
                       std::vector<BYTE>(data.begin() + long(at),
                                         data.begin() + long(at) + STOR_STREAM_HEADER_LEN) ==
                           StreamHeader(data[at])) {
                at += STOR_STREAM_HEADER_LEN;
            } else {
                ADD_FAILURE() << "bytes of no frame listed at " << at;
                return;
            }
        }
    }
    static std::vector<FrameId> Own(WORD cid, const std::vector<DWORD>& numbers) {
        std::vector<FrameId> frames;
        for (DWORD n : numbers) {
            frames.emplace_back(cid, n);
        }
        return frames;
    }
    template <typename T> static bool Ready(const std::future<T>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
};

// Two thin disks of four files each, ten record tasks. Cameras 101-107 hold seven files; camera 7
// records into the eighth and closes. Writes to that file become slow, and camera 9, which looks for
// a file, waits for its reservation; meanwhile camera 7 opens again with the same stream. The file
// goes to one of them: the other gets none (the seven others are held), and each frame the store
// took is listed under its camera, whole.
TEST_F(OneWriterTest, AFileAnotherCameraIsTakingIsNotWrittenOnByItsLastCamera) {
    const std::string r = ThinDisk('R'), s = ThinDisk('S');
    ASSERT_EQ(Open("RS", 10, 2), 1);
    // While the tick clock stands the file list is not refreshed on its own: the file camera 7
    // gives back becomes a candidate only when camera 9 looks for one, and camera 9 reserves it.
    win32::testing::FixTicks(GetTickCount64());
    HoldFiles(7);
    const auto h7 = StreamHeader(7), h9 = StreamHeader(9);
    SetClock(kT0);
    ASSERT_EQ(store_->OpenWriteSession(7, h7.data(), STOR_STREAM_HEADER_LEN), 1);
    ASSERT_EQ(WriteFrames(7, 0, 3).size(), 3u);
    ASSERT_TRUE(store_->CloseWriteSession(7));
    const std::string file = FileBegunBy(7, {r, s});
    ASSERT_FALSE(file.empty());

    auto hold = std::make_unique<win32::testing::HoldWrites>(file);
    auto nine = std::async(std::launch::async,
                           [&] { return store_->OpenWriteSession(9, h9.data(), STOR_STREAM_HEADER_LEN); });
    ASSERT_TRUE(WaitFor([&] { return win32::testing::HoldWrites::Waiting() == 1 || Ready(nine); }));
    SetClock(kT0 + 100);
    auto seven = std::async(std::launch::async,
                            [&] { return store_->OpenWriteSession(7, h7.data(), STOR_STREAM_HEADER_LEN); });
    const bool sevenAnswered = WaitFor([&] { return Ready(seven); });
    EXPECT_TRUE(sevenAnswered) << "camera 7 waits for camera 9's file";
    if (!sevenAnswered) {
        hold.reset();
    }
    const std::vector<DWORD> taken7 = seven.get() == 1 ? WriteFrames(7, 100, 5) : std::vector<DWORD>{};
    hold.reset();
    const bool nineOpen = nine.get() == 1;
    SetClock(kT0 + 200);
    const std::vector<DWORD> taken9 = nineOpen ? WriteFrames(9, 200, 3) : std::vector<DWORD>{};
    EXPECT_FALSE(!taken7.empty() && nineOpen) << "both cameras write " << file;
    for (WORD cid : {WORD(7), WORD(9)}) {
        store_->CloseWriteSession(cid);
    }
    EXPECT_EQ(Listed(7, kT0 + 99, kT0 + 101), Own(7, taken7));
    EXPECT_EQ(Listed(9, kT0 + 199, kT0 + 201), Own(9, taken9));
}

// The two ways of writing on in a camera's last file while a camera waits for that file's
// reservation ahead (a slow disk): the file is not given to both.
TEST_F(OneWriterTest, AFileReservedAheadForAWaitingCameraIsNotWrittenOnByItsLastCamera) {
    const std::string r = ThinDisk('R');
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "going on at start" : "writing on in the previous file");
        Prepare('R');
        ASSERT_EQ(Open("R", 4, 2), 1);
        RecordKeyFrames(7, 2);
        ASSERT_TRUE(store_->Release());
        const std::string file = FileBegunBy(7, {r});
        ASSERT_FALSE(file.empty());

        CVykStoreRuntimeHelper helper;
        ASSERT_TRUE(LoadIndexes(helper, "R"));
        // The blank files come first, camera 7's file last: its reservation ahead does not end.
        auto hold = std::make_unique<win32::testing::HoldWrites>(file);
        CValidFilesManagement files;
        ASSERT_EQ(files.Init(&helper), 1);
        ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 1; }));
        ValidFile last;
        ASSERT_EQ(helper.Packages().size(), 1u);
        const std::string package = helper.Packages().front();
        for (DWORD id = 0; id < 4; ++id) {
            if (RecFilePath(r + "/_NVR_DIR_/Package000", id) == file) {
                last = ValidFile{package, helper.PackageIdx(package)->records[id]};
            }
        }
        ASSERT_EQ(last.rec.CID, 7);
        const DWORD id = last.rec.fileID;
        for (int i = 0; i < 3; ++i) {
            ValidFile blank;
            ASSERT_TRUE(files.GetValidFile(blank));
            ASSERT_NE(blank.Path(), file);
        }
        auto nine = std::async(std::launch::async, [&] {
            ValidFile vf;
            return files.GetValidFile(vf) ? vf.Path() : std::string();
        });
        ASSERT_TRUE(WaitFor([&] { return files.Waiting() == 1; }));
        ValidFile got;
        const bool goesOn = atStart ? files.GetLastFileByChan(7, got)
                                    : files.CheckFileNotChangedAndSignedUsed(package, id, last.rec) != FALSE;
        hold.reset();
        const std::string nines = nine.get();
        EXPECT_FALSE(goesOn && nines == last.Path()) << "camera 7 and camera 9 both write " << file;
        EXPECT_TRUE(goesOn || nines == last.Path()) << "the file went to no camera";
        files.Release();
    }
}

// Cameras open, write, close and open again at once on their own threads: in their previous files,
// in new files when their stream changed, in others' files (more cameras than files), and in their
// last files after a restart of the store; reservations and takings of files are slow at random.
// After each round every frame the store took is listed under its camera, whole, and no listing
// holds another camera's frame.
TEST_F(OneWriterTest, CamerasOpeningAtOnceNeverShareAFile) {
    ThinDisk('R');
    ThinDisk('S');
    // Seeds in the suite; QUARVANE_RACE_SEEDS runs another number of them.
    const char* seedsAsked = std::getenv("QUARVANE_RACE_SEEDS");
    const int seeds = seedsAsked != nullptr ? std::atoi(seedsAsked) : 4;
    constexpr int kRounds = 6;
    constexpr WORD kCameras = 12; // for eight files
    constexpr int kFrames = 3;
    const char* const slowFiles[] = {"0.mp4", "1.mp4", "2.mp4", "3.mp4", ".mp4", ".mp4", ".mp4"};
    ASSERT_EQ(Open("RS", 10, 2), 1);
    int round = 0;
    DWORD next[kCameras + 1] = {};
    BYTE stream[kCameras + 1] = {};
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 draw{unsigned(seed)};
        for (int k = 0; k < kRounds; ++k, ++round) {
            if (draw() % 6 == 0) {
                // A restart: cameras go on in their last files.
                ASSERT_TRUE(store_->Release());
                ASSERT_EQ(Open("RS", 10, 2), 1);
            }
            const time_t t = kT0 + 10 * round;
            SetClock(t);
            std::vector<WORD> cameras;
            for (WORD cid = 1; cid <= kCameras; ++cid) {
                if (draw() % 3 != 0) {
                    cameras.push_back(cid);
                    if (draw() % 4 == 0) {
                        stream[cid] = BYTE((stream[cid] + 1) % 4); // a new stream header
                    }
                }
            }
            auto hold =
                std::make_unique<win32::testing::HoldWrites>(slowFiles[draw() % std::size(slowFiles)]);
            const auto slowFor = std::chrono::microseconds(draw() % 20000);
            std::vector<std::vector<DWORD>> taken(cameras.size());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < cameras.size(); ++i) {
                const WORD cid = cameras[i];
                const DWORD first = next[cid];
                next[cid] += kFrames;
                const auto h = StreamHeader(BYTE(cid + 16 * stream[cid]));
                threads.emplace_back([&, i, cid, first, h] {
                    if (store_->OpenWriteSession(cid, h.data(), STOR_STREAM_HEADER_LEN) == 1) {
                        taken[i] = WriteFrames(cid, first, kFrames);
                    }
                });
            }
            std::this_thread::sleep_for(slowFor); // how long the slow files stay slow
            hold.reset();
            for (auto& thread : threads) {
                thread.join();
            }
            threads.clear();
            for (WORD cid : cameras) {
                threads.emplace_back([&, cid] { store_->CloseWriteSession(cid); });
            }
            for (auto& thread : threads) {
                thread.join();
            }
            for (size_t i = 0; i < cameras.size(); ++i) {
                ASSERT_EQ(Listed(cameras[i], t - 1, t + 1), Own(cameras[i], taken[i]))
                    << "camera " << cameras[i] << ", round " << round;
            }
        }
    }
}

} // namespace
} // namespace quarvane::testing
