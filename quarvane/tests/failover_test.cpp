// Two recording disks, one of which fails or fills while cameras record on it: the cameras go on
// on the other disk, and the disk is used again once it is back. And the file search's reservations
// ahead, which no camera waits for.
#include "store_fixture.h"
#include "layout.h"
#include "log.h"
#include "runtime_helper.h"
#include "valid_files.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>

namespace quarvane::testing {
namespace {

class FailoverTest : public StoreTest {
protected:
    static std::string Package(const std::string& folder) { return folder + "/_NVR_DIR_/Package000"; }
    static std::string IndexName(int copy) { return copy == 0 ? "/Index00.bin" : "/Index01.bin"; }
    // The camera's files in the package's index on disk.
    static int FilesOf(const std::string& folder, WORD cid) {
        int n = 0;
        for (DWORD i = 0; i < 4; ++i) {
            const auto r = ReadRecord<FILE_IDX_RECORD>(Package(folder) + "/Index01.bin", 1280 + 32 * i);
            n += r.CID == cid && r.status != 2 && r.segRecNums > 0;
        }
        return n;
    }
    // The end of the first segment of the camera's file in the package's index on disk (0: none).
    static DWORD IndexedEnd(const std::string& folder, WORD cid) {
        for (DWORD i = 0; i < 4; ++i) {
            const auto r = ReadRecord<FILE_IDX_RECORD>(Package(folder) + "/Index00.bin", 1280 + 32 * i);
            if (r.CID == cid && r.status != 2 && r.segRecNums > 0) {
                return ReadRecord<SEGMENT_IDX_RECORD>(Package(folder) + "/Index00.bin",
                                                      1280 + 32 * 4 + UINT64(kSegBlockSize) * i)
                           .videoEndPos +
                       1;
            }
        }
        return 0;
    }
    int Write(WORD cid, time_t at, BYTE seed) {
        SetClock(at);
        auto d = Payload(4096, seed);
        return store_->WriteMediaData(cid, d.data(), DWORD(d.size()), 1, 1);
    }
    // The bytes of the camera's segments listed in record files of the disk.
    int ListedOn(char letter, WORD cid) {
        HREADSESSION rs = store_->OpenReadSession(cid, 0xFF, kT0 - 10, kT0 + 100);
        SEGMENT_READ_INFO* list = nullptr;
        INT64 a = 0, b = 0;
        int bytes = 0;
        if (rs != 0 && store_->GetSegmentList(rs, &list, &a, &b) > 0) {
            for (SEGMENT_READ_INFO* seg = list; seg != nullptr; seg = seg->next) {
                bytes += seg->fileName[0] == letter ? int(seg->dataLen) : 0;
            }
        }
        if (rs != 0) {
            store_->CloseReadSession(rs);
        }
        return bytes;
    }
};

// The first disk of the recording set fails (every I/O an I/O error, as on a disk that went away)
// or fills (writes fail for want of room) under two recording cameras; the other disk has room. Each
// camera writes on on the other disk after a bounded number of tries, 5 s apart. Once the disk is
// back (or has room again), cameras that start take its files again.
TEST_F(FailoverTest, CamerasMoveToTheHealthyDiskAndComeBack) {
    const std::string r = ThinDisk('R'), s = ThinDisk('S');
    const struct {
        const char* order; // the recording set; its first disk fails
        int error;
    } cases[] = {{"RS", EIO}, {"SR", EIO}, {"RS", ENOSPC}, {"SR", ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.error == EIO ? " failing" : " full"));
        const char bad = c.order[0];
        const std::string badFolder = bad == 'R' ? r : s, goodFolder = bad == 'R' ? s : r;
        if (&c != cases) {
            Prepare('R');
            Prepare('S');
        }
        ASSERT_EQ(Open(c.order, 2, 2), 1);
        for (WORD cid : {1, 2}) {
            const auto h = StreamHeader(BYTE(cid));
            ASSERT_EQ(store_->OpenWriteSession(cid, h.data(), 40), 1);
            ASSERT_EQ(Write(cid, kT0, BYTE(cid)), 1);
            ASSERT_TRUE(store_->FlushData(cid));
        }
        {
            win32::testing::FailingFolder fault(badFolder, c.error);
            for (WORD cid : {1, 2}) {
                Write(cid, kT0 + 1, 1);
                store_->FlushData(cid);
            }
            const std::string letter(1, bad);
            ASSERT_TRUE(WaitFor([&] {
                return c.error == EIO ? store_->GetLoopRecordFiles() == 4 // the disk check marked it
                                      : CountErrors(STOR_DISK_FULL, letter) > 0;
            }));
            // The cameras' tries to write on, 5 s apart: each moves at its first.
            std::map<WORD, int> moved; // the try at which each camera's writes reached the store
            for (int k = 2; k < 5 && moved.size() < 2; ++k) {
                win32::testing::AdvanceTicks(6000);
                for (WORD cid : {1, 2}) {
                    if (!moved.count(cid) && Write(cid, kT0 + k, BYTE(k)) == 1 && store_->FlushData(cid)) {
                        moved[cid] = k;
                    }
                }
            }
            EXPECT_EQ(moved.size(), 2u) << "cameras still on the failing disk";
            for (WORD cid : {1, 2}) {
                EXPECT_TRUE(store_->CloseWriteSession(cid));
                EXPECT_EQ(FilesOf(goodFolder, cid), moved.count(cid) ? 1 : 0) << cid;
            }
        }
        // Back: the disk check finds the failed disk sound again (its two blank files are offered
        // again, beside the other disk's two); a full one is tried again after a while. New cameras
        // then take its files again within a few files.
        ASSERT_TRUE(MinutesUntil([&] { return store_->GetLoopRecordFiles() == 4; }));
        bool used = false;
        for (WORD cid = 10; cid < 16 && !used; ++cid) {
            const auto h = StreamHeader(BYTE(cid));
            ASSERT_EQ(store_->OpenWriteSession(cid, h.data(), 40), 1);
            ASSERT_EQ(Write(cid, kT0 + cid * 10, BYTE(cid)), 1);
            ASSERT_TRUE(store_->CloseWriteSession(cid));
            used = FilesOf(badFolder, cid) == 1;
        }
        EXPECT_TRUE(used) << "the disk is not used again";
        ASSERT_TRUE(store_->Release());
        {
            std::lock_guard<std::mutex> guard(g_errorsLock);
            g_errors.clear();
        }
    }
}

// One disk that takes no write while its files still open (a full thin drive): the camera tries to
// write on at once and a second later, then every 5 s, and the data in between is refused, so that
// it does not count as recording. With room again, its writes are taken again.
TEST_F(FailoverTest, WritesInBetweenTriesOnAFullDiskAreRefused) {
    const std::string e = ThinDisk('E');
    ASSERT_EQ(Open("E", 2, 2), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    ASSERT_EQ(Write(1, kT0, 1), 1);
    ASSERT_TRUE(store_->FlushData(1));
    {
        win32::testing::FailingFolder fault(e, ENOSPC);
        // Written into the buffers; the hand-over fails.
        const auto failedWrite = [&](int k) {
            const int result = Write(1, kT0 + k, BYTE(k));
            EXPECT_FALSE(store_->FlushData(1)) << k;
            return result;
        };
        EXPECT_EQ(failedWrite(1), 1);
        EXPECT_EQ(failedWrite(2), 1); // the first try, at once
        win32::testing::AdvanceTicks(1100);
        EXPECT_EQ(failedWrite(3), 1); // the second, a second later
        const struct {
            ULONGLONG advance;
            bool taken;
        } tries[] = {{1100, false}, {1100, false}, {2000, false}, {1000, true}};
        for (size_t i = 0; i < std::size(tries); ++i) {
            win32::testing::AdvanceTicks(tries[i].advance);
            SetClock(kT0 + 4 + time_t(i));
            const auto d = Payload(4096, BYTE(i));
            EXPECT_EQ(store_->WriteMediaData(1, d.data(), DWORD(d.size()), 1, 1) == 1, tries[i].taken) << i;
        }
    }
    win32::testing::AdvanceTicks(6000);
    ASSERT_EQ(Write(1, kT0 + 20, 20), 1);
    EXPECT_TRUE(store_->FlushData(1));
    EXPECT_TRUE(store_->CloseWriteSession(1));
}

// Cameras that start together find their files reserved ahead, as many as may start at once; one
// whose file is still being reserved (a slow disk) takes a file of the other disk instead of waiting.
TEST_F(FailoverTest, NoCameraWaitsForAReservationAhead) {
    ThinDisk('R');
    ThinDisk('S');
    // The reservation of the fourth file does not end while the hold lasts (a slow disk).
    std::unique_ptr<win32::testing::HoldWrites> hold =
        std::make_unique<win32::testing::HoldWrites>("Rec00003.mp4");
    ASSERT_EQ(Open("RS", 4, 2), 1);
    // Before any camera starts, the files ahead are reserved up to the fourth.
    EXPECT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 1; }))
        << "fewer files reserved ahead than cameras may start at once";
    for (WORD cid = 1; cid <= 4; ++cid) {
        auto opened = std::async(std::launch::async, [&] {
            const auto h = StreamHeader(BYTE(cid));
            return store_->OpenWriteSession(cid, h.data(), 40);
        });
        const bool done =
            WaitFor([&] { return opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(done) << "camera " << cid << " waits for a reservation";
        if (!done) {
            hold.reset(); // lets the camera go, so that the test ends
        }
        EXPECT_EQ(opened.get(), 1);
    }
    EXPECT_EQ(win32::testing::HoldWrites::Waiting(), hold ? 1 : 0);
    hold.reset();
    for (WORD cid = 1; cid <= 4; ++cid) {
        ASSERT_EQ(Write(cid, kT0, BYTE(cid)), 1);
        EXPECT_TRUE(store_->CloseWriteSession(cid));
    }
}

// A disk fails under a recording camera, which goes on on the other disk. What the camera wrote
// there since the disk's index last reached it (its first entry) is listed again: once the disk is
// back while the store runs, or at the next start when the store closed while it still failed.
TEST_F(FailoverTest, WhatReachedAFailedDiskIsListedOnceItIsBack) {
    const std::string r = ThinDisk('R'), s = ThinDisk('S');
    for (const bool backWhileOpen : {true, false}) {
        SCOPED_TRACE(backWhileOpen ? "back while the store is open" : "back at the next start");
        if (!backWhileOpen) {
            Prepare('R');
            Prepare('S');
        }
        ASSERT_EQ(Open("SR", 2, 2), 1);
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        ASSERT_EQ(Write(1, kT0, 0), 1);
        ASSERT_TRUE(store_->FlushData(1)); // the file's first index entry
        std::vector<BYTE> saved[2];
        for (int c = 0; c < 2; ++c) {
            saved[c] = ReadFileBytes(Package(s) + IndexName(c), 0, IndexFileSize(4));
        }
        for (int k = 1; k < 6; ++k) {
            ASSERT_EQ(Write(1, kT0 + k, BYTE(k)), 1);
        }
        ASSERT_TRUE(store_->FlushData(1));
        // The index updates since the first entry did not reach the disk (the page cache of a disk
        // that goes is lost).
        for (int c = 0; c < 2; ++c) {
            WriteFileBytes(Package(s) + IndexName(c), 0, saved[c].data(), saved[c].size());
        }
        {
            win32::testing::FailingFolder fault(s, EIO);
            Write(1, kT0 + 6, 6);
            EXPECT_FALSE(store_->FlushData(1));
            ASSERT_TRUE(WaitFor([&] { return store_->GetLoopRecordFiles() == 4; })); // S is marked
            bool moved = false;
            for (int k = 7; k < 10 && !moved; ++k) {
                win32::testing::AdvanceTicks(6000);
                moved = Write(1, kT0 + k, BYTE(k)) == 1 && store_->FlushData(1);
            }
            ASSERT_TRUE(moved);
            EXPECT_TRUE(store_->CloseWriteSession(1));
            if (!backWhileOpen) {
                EXPECT_TRUE(store_->Release());
            }
        }
        if (backWhileOpen) {
            ASSERT_TRUE(MinutesUntil([&] { return store_->GetLoopRecordFiles() == 6; }));
            EXPECT_TRUE(store_->Release());
        } else {
            // A disk that went away could not have its open mark removed.
            std::ofstream(s + "/_NVR_DIR_/" + kOpenMark).put('\n');
        }
        ASSERT_EQ(Open("SR", 2, 2), 1);
        EXPECT_EQ(ListedOn('S', 1), 40 + 6 * 4096);
        EXPECT_TRUE(store_->Release());
    }
}

// The file a camera moving off a failing disk switches to does not open: the camera takes a file
// at its next write, signed used and listed as its own, never the one that did not open, unsigned
// and under another camera's number.
TEST_F(FailoverTest, AFileThatDoesNotOpenOnTheMoveIsNeverWrittenUnsigned) {
    const std::string r = ThinDisk('R'), s = ThinDisk('S');
    ASSERT_EQ(Open("RS", 2, 2), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    ASSERT_EQ(Write(1, kT0, 1), 1);
    ASSERT_TRUE(store_->FlushData(1));
    const auto rename = [&](const char* from, const char* to) {
        for (DWORD i = 0; i < 4; ++i) {
            const std::string path = RecFilePath(Package(s), i);
            std::filesystem::rename(path + from, path + to);
        }
    };
    {
        win32::testing::FailingFolder fault(r, EIO);
        Write(1, kT0 + 1, 1);
        EXPECT_FALSE(store_->FlushData(1));
        ASSERT_TRUE(WaitFor([&] { return store_->GetLoopRecordFiles() == 4; })); // R is marked
        rename("", ".away"); // S's files do not open for a moment
        win32::testing::AdvanceTicks(6000);
        EXPECT_NE(Write(1, kT0 + 2, 2), 1);
        rename(".away", "");
    }
    bool written = false;
    for (int k = 3; k < 6 && !written; ++k) {
        win32::testing::AdvanceTicks(6000);
        written = Write(1, kT0 + k, BYTE(k)) == 1 && store_->FlushData(1);
    }
    EXPECT_TRUE(written);
    const auto other = StreamHeader(2);
    ASSERT_EQ(store_->OpenWriteSession(2, other.data(), 40), 1);
    ASSERT_EQ(Write(2, kT0 + 10, 10), 1);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->CloseWriteSession(2));
    ASSERT_TRUE(store_->Release());
    EXPECT_EQ(FilesOf(r, 0) + FilesOf(s, 0), 0) << "recordings listed under camera 0";
    EXPECT_EQ(FilesOf(r, 1) + FilesOf(s, 1), 2);
    EXPECT_EQ(FilesOf(r, 2) + FilesOf(s, 2), 1);
}

// While no file opens (the disk's files cannot be opened), a camera tries to take one at a pace, not
// at every packet: the store's log gets a few lines, not one a packet (its cap would push out what
// told why), and the camera writes again once a file opens.
TEST_F(FailoverTest, WhileNoFileOpensACameraTriesAtAPace) {
    RestartLog(); // this test's log, in its own program folder
    const std::string r = ThinDisk('R');
    ASSERT_EQ(Open("R", 2, 2), 1);
    const auto h = StreamHeader(1);
    ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
    ASSERT_EQ(Write(1, kT0, 1), 1);
    const auto rename = [&](const char* from, const char* to) {
        for (DWORD i = 0; i < 4; ++i) {
            const std::string path = RecFilePath(Package(r), i);
            std::filesystem::rename(path + from, path + to);
        }
    };
    const auto tries = [&] {
        FlushLog();
        std::ifstream in(home_.Path() + "/Quarvane001.log");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find("SwithRecFile Fail") != std::string::npos;
        }
        return n;
    };
    rename("", ".away");
    const auto other = StreamHeader(2); // a new stream header: the camera goes on in another file
    EXPECT_NE(store_->WriteMediaData(1, other.data(), 40, STOR_DATA_HEADER, 1), 1);
    const int first = tries();
    EXPECT_GE(first, 1);
    for (int k = 1; k <= 200; ++k) {
        EXPECT_NE(Write(1, kT0 + 1, BYTE(k)), 1);
    }
    EXPECT_LE(tries(), first + 1) << "a try at every packet";
    rename(".away", "");
    win32::testing::AdvanceTicks(1500);
    EXPECT_EQ(Write(1, kT0 + 2, 2), 1);
    EXPECT_TRUE(store_->CloseWriteSession(1));
    EXPECT_TRUE(store_->Release());
    RestartLog();
}

// Cameras that take a file at once on their own threads while the first candidate is being reserved
// ahead (a slow disk) all wait for it: one takes it, the others go on with the next candidates.
TEST_F(FailoverTest, CamerasWaitingForOneReservationEachGetAFile) {
    ThinDisk('R');
    CVykStoreRuntimeHelper helper;
    ASSERT_TRUE(LoadIndexes(helper, "R"));
    auto hold = std::make_unique<win32::testing::HoldWrites>("Rec00000.mp4");
    CValidFilesManagement files;
    ASSERT_EQ(files.Init(&helper), 1);
    ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 1; }));
    constexpr size_t kCameras = 3;
    std::vector<std::future<std::string>> taken;
    for (size_t i = 0; i < kCameras; ++i) {
        taken.push_back(std::async(std::launch::async, [&] {
            ValidFile vf;
            return files.GetValidFile(vf) ? vf.Path() : std::string();
        }));
    }
    ASSERT_TRUE(WaitFor([&] { return files.Waiting() == kCameras; }));
    hold.reset();
    std::set<std::string> paths;
    for (auto& t : taken) {
        const std::string path = t.get();
        EXPECT_FALSE(path.empty()) << "a camera was refused a file";
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), kCameras);
    files.Release();
}

// A camera whose file takes seconds to get its space (a slow disk, or a file system that writes the
// reservation out) holds no other camera: meanwhile files are given back and the file list answers.
TEST_F(FailoverTest, AFileTakingItsTimeHoldsNoOtherCamera) {
    ThinDisk('R');
    ThinDisk('S');
    CVykStoreRuntimeHelper helper;
    ASSERT_TRUE(LoadIndexes(helper, "RS"));
    // The last file of each disk is slow: the reservation ahead waits on R's, the camera on S's.
    auto hold = std::make_unique<win32::testing::HoldWrites>("Rec00003.mp4");
    CValidFilesManagement files;
    ASSERT_EQ(files.Init(&helper), 1);
    ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 1; }));
    std::vector<ValidFile> taken(6);
    for (ValidFile& vf : taken) {
        ASSERT_TRUE(files.GetValidFile(vf)); // R's three reserved ahead, then S's reserved on taking
    }
    auto slow = std::async(std::launch::async, [&] {
        ValidFile vf;
        return files.GetValidFile(vf) ? vf.Path() : std::string();
    });
    ASSERT_TRUE(WaitFor([] { return win32::testing::HoldWrites::Waiting() == 2; }));
    auto other = std::async(std::launch::async, [&] {
        files.UnsignFileUsed(taken[0].package, taken[0].rec.fileID);
        return files.CandidateCount();
    });
    const bool answered =
        WaitFor([&] { return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(answered) << "the file list waits for another camera's reservation";
    EXPECT_EQ(win32::testing::HoldWrites::Waiting(), 2);
    hold.reset();
    other.get();
    EXPECT_EQ(slow.get(), RecFilePath(taken[3].package, 3));
    files.Release();
}

// A disk fills up while a camera records: the hand-overs made since the last index update reached
// the disk whole, the next one fails for want of room, and so does the index update after it. Every
// frame written whole before the failure is listed, nothing after it, once the disk has room again:
// while the store is open, when it is released, or at the next start when it had no room before.
class DiskFullTest : public FailoverTest {
protected:
    enum class Room { WhileOpen, AtRelease, AtNextStart };
    void FillUpMidStream(Room room) {
        const std::string r = ThinDisk('R');
        ThinDisk('S');
        ASSERT_EQ(Open("RS", 2, 2), 1);
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        ASSERT_EQ(Write(1, kT0, 0), 1);
        ASSERT_TRUE(store_->FlushData(1)); // the index lists frame 0
        // Whether frame k (a key frame) and its key-frame entry are whole in the camera's record file.
        const auto onDisk = [&](int k) {
            const auto d = Payload(4096, BYTE(k));
            const DWORD at = 40 + DWORD(k) * 4096;
            for (DWORD f = 0; f < 4; ++f) {
                char name[16];
                std::snprintf(name, sizeof name, "/Rec%05u.mp4", unsigned(f));
                const auto key = ReadRecord<IFRAME_IDX_RECORD>(Package(r) + name,
                                                               kMetaAreaTop + k * sizeof(IFRAME_IDX_RECORD));
                if (ReadFileBytes(Package(r) + name, at, d.size()) == d && key.Iframe_offset == at &&
                    key.Iframe_length == d.size()) {
                    return true;
                }
            }
            return false;
        };
        // Frames handed to the disk a second after they were written, with no index update between.
        constexpr int kWhole = 24;
        for (int k = 1; k <= kWhole; ++k) {
            ASSERT_EQ(Write(1, kT0 + 1, BYTE(k)), 1);
            if (k % 8 == 0) {
                win32::testing::AdvanceTicks(1100);
                ASSERT_TRUE(WaitFor([&] { return onDisk(k); })) << k;
            }
        }
        constexpr int kListed = 40 + (kWhole + 1) * 4096;
        {
            win32::testing::FailingFolder full(r, ENOSPC);
            EXPECT_EQ(Write(1, kT0 + 2, 100), 1); // taken into the buffers, its hand-over fails
            EXPECT_FALSE(store_->FlushData(1));
            ASSERT_TRUE(WaitFor([&] { return CountErrors(STOR_DISK_FULL, "R") > 0; }));
            bool moved = false;
            for (int k = 3; k < 6 && !moved; ++k) {
                win32::testing::AdvanceTicks(6000);
                moved = Write(1, kT0 + k, BYTE(k)) == 1 && store_->FlushData(1);
            }
            ASSERT_TRUE(moved);
            EXPECT_TRUE(store_->CloseWriteSession(1));
            EXPECT_GT(CountErrors(STOR_INDEX_ERROR), 0); // the index update failed too
            EXPECT_EQ(ListedOn('R', 1), kListed);
            if (room == Room::AtNextStart) {
                EXPECT_TRUE(store_->Release());
            }
        }
        EXPECT_FALSE(onDisk(kWhole + 1));
        if (room == Room::WhileOpen) {
            // The disk check finds room again and writes the index entry out.
            EXPECT_TRUE(MinutesUntil([&] { return IndexedEnd(r, 1) == DWORD(kListed); }));
        }
        if (room != Room::AtNextStart) {
            EXPECT_TRUE(store_->Release());
        }
        ASSERT_EQ(Open("RS", 2, 2), 1);
        EXPECT_EQ(ListedOn('R', 1), kListed);
    }
};

TEST_F(DiskFullTest, FramesWrittenWholeAreListedWhenRoomComesBackWhileOpen) {
    FillUpMidStream(Room::WhileOpen);
}

TEST_F(DiskFullTest, FramesWrittenWholeAreListedWhenRoomComesBackBeforeTheRelease) {
    FillUpMidStream(Room::AtRelease);
}

TEST_F(DiskFullTest, FramesWrittenWholeAreListedWhenRoomComesBackAtTheNextStart) {
    FillUpMidStream(Room::AtNextStart);
}

// The drive fills while a frame waits in the buffers: its hand-over is cut short, after the block the
// frame before it ended in (which the file already has), or at the file size the file system allows.
// The failure is told as a full disk, as one that writes nothing is, not as a failing one.
TEST_F(DiskFullTest, AHandOverCutShortIsToldAsAFullDisk) {
    using Fill = std::function<std::shared_ptr<void>(const std::string& folder)>;
    const struct {
        const char* what;
        char letter;
        Fill fill;
    } cases[] = {
        {"no block left", 'R',
         [](const std::string& folder) { return std::make_shared<win32::testing::FullFolder>(folder); }},
        {"file size limit", 'S',
         [](const std::string&) { return std::make_shared<win32::testing::FileSizeLimit>(8192); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = ThinDisk(c.letter);
        const std::string letter(1, c.letter);
        ASSERT_EQ(Open(letter, 2, 2), 1);
        const auto h = StreamHeader(1);
        ASSERT_EQ(store_->OpenWriteSession(1, h.data(), 40), 1);
        ASSERT_EQ(Write(1, kT0, 0), 1);
        ASSERT_TRUE(store_->FlushData(1)); // 40 + 4096 bytes: the last block has room left
        {
            const auto full = c.fill(folder);
            EXPECT_EQ(Write(1, kT0 + 1, 1), 1);
            EXPECT_FALSE(store_->FlushData(1));
            EXPECT_TRUE(WaitFor([&] { return CountErrors(STOR_DISK_FULL, letter) > 0; }));
            EXPECT_EQ(CountErrors(STOR_DISK_ERROR), 0);
            EXPECT_TRUE(store_->CloseWriteSession(1));
        }
        EXPECT_TRUE(store_->Release());
    }
}

} // namespace
} // namespace quarvane::testing
