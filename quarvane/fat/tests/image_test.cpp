// Format and layout on sparse image files mapped to a drive letter, checked with dosfstools and
// mtools, which read the image as any FAT32 volume.
#include "quarvane/fat/layout.h"
#include "tests/support/shell_output.h"

#include "platform/win32/win32.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace fat32;

// At 64 KB a cluster this is 4198 * 16 = 67,168 clusters before the reserved sectors and FATs come
// off, a little over the 65,536 that the format's lower size limit is tested with at the end.
constexpr ULONGLONG kImageBytes = 4198ull << 20; // 4.1 GiB
// 256 MiB, which is 4096 clusters of 64 KB per record file; mdir shows it as 268435456.
constexpr ULONGLONG kFileSize = 0x10000000;

using fat32::testing::Output;
using fat32::testing::Shell;

// Single quotes keep the shell from splitting or expanding the path; the path itself must hold
// none.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}
// The assignment stands before the command, so it sets the variable for that one run; it makes
// mtools skip most of its sanity checks of the volume.
std::string Mtools(const std::string& tool) {
    return "MTOOLS_SKIP_CHECK=1 " + tool;
}

// Bytes the store writes after the layout: the package table and the heads of the index files.
std::vector<BYTE> PackageTable(const StorePlan& plan) {
    // A 12-byte head (package count at 0, time at 4) is followed by 4 bytes per package, so one
    // package gives 16 bytes. The fields are copied in with memcpy because the 8-byte time starts
    // at offset 4, where a plain struct would put padding.
    std::vector<BYTE> table(12 + 4 * plan.packages.size());
    const DWORD count = DWORD(plan.packages.size());
    // The time is fixed so that a table built again later for comparison has the same bytes as the
    // one written.
    const LONGLONG when = 1765500000;
    std::memcpy(table.data(), &count, 4);
    std::memcpy(table.data() + 4, &when, 8);
    for (size_t k = 0; k < plan.packages.size(); ++k) {
        // A package's file list ends with its two index files, which are not counted: 13 files
        // give 11 record files.
        const WORD entry[2] = {WORD(k), WORD(plan.packages[k].files.size() - 2)};
        std::memcpy(table.data() + 12 + 4 * k, entry, 4);
    }
    return table;
}

// For 11 record files the head is 1280 + 32 * 11 = 1632 bytes. The copy number shifts each byte by
// one, so a test that reads one copy where the other belongs finds a difference.
std::vector<BYTE> IndexHead(DWORD files, BYTE copy) {
    std::vector<BYTE> head(1280 + 32 * size_t(files));
    for (size_t i = 0; i < head.size(); ++i) {
        head[i] = BYTE(i * 7 + copy);
    }
    return head;
}

// The parameter is the sector size in bytes. GoogleTest builds a new fixture for each test, so
// each has its own folder and image and damage done in one does not reach the next.
class Fat32Image : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override {
        image_ = folder_.MapImage('F', kImageBytes, "sector=" + std::to_string(GetParam()));
        FAT32_StartVolumeTable();
    }
    // This also runs after a failed ASSERT has ended the test body early, so the volume table is
    // ended on that path too.
    void TearDown() override { FAT32_EndVolumeTable(); }

    // Opens the volume and lays the store out as the preparation does; keeps the slot open.
    int OpenAndLayOut(StorePlacement& placement, int* recordFiles = nullptr) {
        const int slot = FAT32_InitDevice("\\\\.\\F:");
        // EXPECT is used here because ASSERT needs a function that returns void; callers therefore
        // check the returned slot themselves before they use it.
        EXPECT_GE(slot, 0) << FAT32_GetLastError();
        // Starting from -1 shows that the 80 checked below was stored by the layout.
        std::atomic<double> progress{-1};
        // The result is the number of record files laid out, or -1 on failure. The sizes and
        // limits passed here are repeated where the tests compute their own plan, and the two
        // places must stay alike.
        const int n = FAT32_InitializeStorageMedia(slot, kFileSize, 256, 1280, 32, 80, 0x40000000, 4000,
                                                   &progress, &placement);
        EXPECT_GT(n, 0) << FAT32_GetLastError();
        EXPECT_EQ(progress, 80);
        if (recordFiles != nullptr) {
            *recordFiles = n;
        }
        return slot;
    }

    // The slot must still be open, and the plan must describe the same store as the placement,
    // because paths built from the plan are looked up there. A failed ASSERT leaves this helper,
    // not the calling test.
    void WriteStoreFiles(int slot, const StorePlacement& placement, const StorePlan& plan) {
        const auto table = PackageTable(plan);
        const PlacedItem* des = placement.Find("_NVR_DIR_/AllocFiles.des");
        ASSERT_NE(des, nullptr);
        ASSERT_TRUE(FAT32_WriteFileData(slot, *des, 0, table.data(), DWORD(table.size())));
        for (size_t k = 0; k < plan.packages.size(); ++k) {
            const DWORD files = DWORD(plan.packages[k].files.size() - 2);
            for (BYTE copy = 0; copy < 2; ++copy) {
                const std::string path =
                    "_NVR_DIR_/" + plan.packages[k].name + "/Index0" + char('0' + copy) + ".bin";
                const PlacedItem* index = placement.Find(path);
                ASSERT_NE(index, nullptr) << path;
                const auto head = IndexHead(files, copy);
                ASSERT_TRUE(FAT32_WriteFileData(slot, *index, 0, head.data(), DWORD(head.size())));
            }
        }
    }

    // With -n fsck.fat reports and changes nothing. The text is searched besides the status, so
    // that a wrong free count in FSInfo fails the test whatever the exit status says.
    void ExpectCleanVolume() {
        const Output fsck = Shell("fsck.fat -n " + Quote(image_));
        EXPECT_EQ(fsck.status, 0) << fsck.text;
        EXPECT_EQ(fsck.text.find("Free cluster summary"), std::string::npos) << fsck.text;
    }

    // Reads the image file itself, past the FAT32 functions under test. Bytes beyond the end of
    // the image stay zero, since the buffer starts zeroed and a short read is not reported.
    std::vector<BYTE> ReadImage(ULONGLONG offset, size_t length) {
        std::vector<BYTE> bytes(length);
        std::ifstream in(image_, std::ios::binary);
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length));
        return bytes;
    }
    void WriteImage(ULONGLONG offset, const void* data, size_t length) {
        // Opening for both input and output keeps the existing contents; output alone would
        // truncate the image.
        std::fstream out(image_, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(offset));
        out.write(static_cast<const char*>(data), std::streamsize(length));
    }

    win32::testing::TempProgramFolder folder_;
    std::string image_;
};

TEST_P(Fat32Image, FormatAndLayoutReadByOtherTools) {
    ASSERT_TRUE(FormatDisk_Fat32('F')) << FAT32_GetLastError();
    // Checked before the layout as well as after it, so a failure can be laid to the format or to
    // the layout.
    ExpectCleanVolume();

    StorePlacement placement;
    int recordFiles = 0;
    const int slot = OpenAndLayOut(placement, &recordFiles);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(recordFiles, 11);
    // The data size comes from the open slot, and the other arguments match those of
    // OpenAndLayOut, so this plan names the files that were just laid out.
    const StoreCounts counts =
        ComputeStoreCounts(FAT32_GetDataSize(slot), kFileSize, 256, 32, 80, 0x40000000, 4000);
    const StorePlan plan = MakeStorePlan(counts, kFileSize, 256, 1280, 32, 80, 4000);
    WriteStoreFiles(slot, placement, plan);
    // Read before the close, since the slot number is of no use afterwards.
    const DWORD clusters = FAT32_GetClusterCount(slot);
    EXPECT_EQ(FAT32_GetNextCluster(slot), placement.nextCluster);
    EXPECT_EQ(FAT32_CloseDevice(slot), 0);

    // Both FSInfo copies hold the free count and the next free cluster after the layout.
    for (ULONGLONG sector : {1, 7}) {
        // Sector 1 holds FSInfo and sector 7 its backup, counted in the volume's own sectors: the
        // second copy is at byte 3584 with 512-byte sectors and at 28672 with 4096-byte ones.
        const auto info = ReadImage(sector * GetParam(), 512);
        DWORD freeCount = 0, nextFree = 0;
        std::memcpy(&freeCount, info.data() + 488, 4);
        std::memcpy(&nextFree, info.data() + 492, 4);
        // Data clusters are numbered from 2 and the layout fills them without gaps, so a next
        // cluster of 10 would mean that 2 to 9, eight clusters, are taken.
        EXPECT_EQ(freeCount, clusters - (placement.nextCluster - 2));
        EXPECT_EQ(nextFree, placement.nextCluster);
    }
    ExpectCleanVolume();

    const Output dir = Shell(Mtools("mdir -i ") + Quote(image_) + " ::/_NVR_DIR_/Package000");
    ASSERT_EQ(dir.status, 0) << dir.text;
    // Lines read "REC00000 MP4 268435456 2026-12-12  14:20  Rec00000.mp4": the size stands before the date.
    std::map<std::string, std::string> sizes;
    std::istringstream lines(dir.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // Starting at 1 guarantees a word before the date, and the upper bound a word after it. An
        // empty line has no words and the loop does not run.
        for (size_t i = 1; i + 1 < w.size(); ++i) {
            // A word of ten characters with dashes at 4 and 7 is taken as the date. In the sample
            // line that is word 3, so word 2 is the size. Lines whose last word has no dot, such
            // as those ending in the time, are passed over.
            if (w[i].size() == 10 && w[i][4] == '-' && w[i][7] == '-' &&
                w.back().find('.') != std::string::npos) {
                sizes[w.back()] = w[i - 1];
            }
        }
    }
    // The count is checked before the lookups below, because indexing the map with a missing name
    // adds an empty entry to it.
    EXPECT_EQ(sizes.size(), size_t(recordFiles) + 2) << dir.text;
    for (int i = 0; i < recordFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Rec%05d.mp4", i);
        EXPECT_EQ(sizes[name], "268435456") << name << "\n" << dir.text;
    }
    // Each record file adds 32 + 256 * 80 = 20512 bytes to an index, from the sizes given to the
    // layout; 11 files give 1280 + 225632 = 226912.
    EXPECT_EQ(sizes["Index00.bin"], std::to_string(1280 + 20512 * recordFiles));
    EXPECT_EQ(sizes["Index01.bin"], std::to_string(1280 + 20512 * recordFiles));

    const Output des = Shell(Mtools("mtype -i ") + Quote(image_) + " ::/_NVR_DIR_/AllocFiles.des");
    const auto table = PackageTable(plan);
    // The strings are built from iterators because the table contains zero bytes, at which a C
    // string would end.
    EXPECT_EQ(des.text, std::string(table.begin(), table.end()));
    const Output index = Shell(Mtools("mtype -i ") + Quote(image_) + " ::/_NVR_DIR_/Package000/Index01.bin");
    const auto head = IndexHead(DWORD(recordFiles), 1);
    ASSERT_EQ(index.text.size(), 1280 + 20512 * size_t(recordFiles));
    // Just the head is compared, as the test writes nothing to the rest of the index file.
    EXPECT_EQ(index.text.substr(0, head.size()), std::string(head.begin(), head.end()));
}

// The repair lays the store out again over a prepared volume: the same runs, the contents kept.
TEST_P(Fat32Image, LayoutAgainKeepsRunsAndContents) {
    ASSERT_TRUE(FormatDisk_Fat32('F'));
    StorePlacement first;
    int slot = OpenAndLayOut(first);
    ASSERT_GE(slot, 0);
    const PlacedItem* index = first.Find("_NVR_DIR_/Package000/Index00.bin");
    ASSERT_NE(index, nullptr);
    // Written at offset 3, these 1632 bytes end at 1635: with 512-byte sectors they run from the
    // first sector into the fourth, with partial sectors at both ends; with 4096-byte sectors they
    // stay inside one.
    const auto head = IndexHead(11, 0);
    ASSERT_TRUE(FAT32_WriteFileData(slot, *index, 3, head.data(), DWORD(head.size()))); // not sector-aligned
    // A span that leaves the file is refused.
    EXPECT_FALSE(FAT32_WriteFileData(slot, *index, index->size - 10, head.data(), 11));
    FAT32_CloseDevice(slot);

    StorePlacement again;
    // No format comes between the two layouts, so the second one meets the folders, chains and
    // data left by the first.
    slot = OpenAndLayOut(again);
    ASSERT_GE(slot, 0);
    // Fatal on a mismatch, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(again.items.size(), first.items.size());
    for (size_t i = 0; i < first.items.size(); ++i) {
        EXPECT_EQ(again.items[i].path, first.items[i].path);
        EXPECT_EQ(again.items[i].firstCluster, first.items[i].firstCluster);
        EXPECT_EQ(again.items[i].size, first.items[i].size);
    }
    std::vector<BYTE> back(head.size());
    // The read goes through the second placement, so it shows both that the run is the same and
    // that laying out again left the file's data alone.
    ASSERT_TRUE(FAT32_ReadFileData(slot, *again.Find("_NVR_DIR_/Package000/Index00.bin"), 3, back.data(),
                                   DWORD(back.size())));
    EXPECT_EQ(back, head);
    FAT32_CloseDevice(slot);
    ExpectCleanVolume();
}

// A plan given as plain data: many packages (short-name tails of one, two digits), a package folder
// over several clusters, files of a few clusters and more files in the store folder.
TEST_P(Fat32Image, PlanOfManyFoldersAndFiles) {
    ASSERT_TRUE(FormatDisk_Fat32('F'));
    StorePlan plan;
    plan.storeFolder = "_NVR_DIR_";
    for (int k = 0; k < 12; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Package%03d", k);
        FolderSpec package{name, {}};
        // Package 0 gets 2100 record files of 1000 bytes, one cluster each, to make its folder
        // large. The others get one file of 70000 bytes, which needs two clusters (65536 + 4464).
        const int files = k == 0 ? 2100 : 1;
        for (int i = 0; i < files; ++i) {
            char file[16];
            std::snprintf(file, sizeof file, "Rec%05d.mp4", i);
            package.files.push_back({file, k == 0 ? 1000u : 70000u});
        }
        package.files.push_back({"Index00.bin", 1280});
        package.files.push_back({"Index01.bin", 1280});
        plan.packages.push_back(std::move(package));
        plan.recordFiles += DWORD(files);
    }
    plan.storeFiles = {{"AllocFiles.des", 12 + 4 * 12}, {"AccessTest", 4096}};

    const int slot = FAT32_InitDevice("\\\\.\\F:");
    ASSERT_GE(slot, 0);
    StorePlacement placement;
    ASSERT_TRUE(LayOutStore(slot, plan, nullptr, &placement)) << FAT32_GetLastError();
    // Each of the 2102 files takes a long-name and a short-name entry, and "." and ".." add two:
    // 4206. A 64 KB cluster holds 2048 entries of 32 bytes, so three clusters are needed and the
    // spare makes four.
    EXPECT_EQ(placement.Find("_NVR_DIR_/Package000")->clusters, 4u); // 4206 entries, one spare cluster
    // Bytes across a cluster boundary of a file of two clusters.
    const PlacedItem* rec = placement.Find("_NVR_DIR_/Package011/Rec00000.mp4");
    ASSERT_NE(rec, nullptr);
    std::vector<BYTE> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A period of 251 does not divide the sector size, so neighbouring sectors differ and a
        // shifted or swapped one shows up.
        bytes[i] = BYTE(i % 251);
    }
    // The span starts at 63536, putting 2000 bytes in the first cluster and 3000 in the second,
    // and ends at 68536, inside the 70000 bytes of the file.
    ASSERT_TRUE(FAT32_WriteFileData(slot, *rec, 65536 - 2000, bytes.data(), DWORD(bytes.size())));
    FAT32_CloseDevice(slot);

    ExpectCleanVolume();
    const Output store = Shell(Mtools("mdir -b -i ") + Quote(image_) + " ::/_NVR_DIR_");
    ASSERT_EQ(store.status, 0) << store.text;
    std::string expected;
    for (int k = 0; k < 12; ++k) {
        expected += "::/_NVR_DIR_/" + plan.packages[size_t(k)].name + "/\n";
    }
    // The comparison is exact, so it covers order as well as names: mdir lists entries as they
    // stand in the folder, packages first and then the store files in the plan's order.
    expected += "::/_NVR_DIR_/AllocFiles.des\n::/_NVR_DIR_/AccessTest\n";
    EXPECT_EQ(store.text, expected);
    const Output package = Shell(Mtools("mdir -b -i ") + Quote(image_) + " ::/_NVR_DIR_/Package000");
    EXPECT_EQ(std::count(package.text.begin(), package.text.end(), '\n'), 2102)
        << package.text.substr(0, 400);
    const Output data = Shell(Mtools("mtype -i ") + Quote(image_) + " ::/_NVR_DIR_/Package011/Rec00000.mp4");
    // Checked first because substr throws when its start lies past the end of the string.
    ASSERT_EQ(data.text.size(), 70000u);
    EXPECT_EQ(data.text.substr(65536 - 2000, bytes.size()), std::string(bytes.begin(), bytes.end()));
}

// A volume whose FAT chains run over more than one window of the FAT, with both sector sizes
// giving the same store.
TEST(Fat32Format, LargerVolumeOfBothSectorSizes) {
    // The results of both sector sizes are compared with each other, which a parameterized test
    // cannot do, as its instances run separately. So this test loops, and sets up the folder and
    // volume table itself on each pass.
    int files[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const DWORD sectorSize = i == 0 ? 512 : 4096;
        SCOPED_TRACE(sectorSize);
        win32::testing::TempProgramFolder folder;
        // 72 GiB is 1,179,648 clusters of 64 KB, enough for the layout to pass entry 1,048,576 of
        // the FAT.
        const std::string image = folder.MapImage('E', 72ull << 30, "sector=" + std::to_string(sectorSize));
        ASSERT_TRUE(FormatDisk_Fat32('E'));
        FAT32_StartVolumeTable();
        const int slot = FAT32_InitDevice("\\\\.\\E:");
        ASSERT_GE(slot, 0);
        StorePlacement placement;
        files[i] = FAT32_InitializeStorageMedia(slot, kFileSize, 256, 1280, 32, 80, 0x40000000, 4000, nullptr,
                                                &placement);
        FAT32_CloseDevice(slot);
        FAT32_EndVolumeTable();
        EXPECT_GT(placement.nextCluster, 1u << 20); // past the first million FAT entries
        const Output fsck = Shell("fsck.fat -n " + Quote(image));
        EXPECT_EQ(fsck.status, 0) << fsck.text;
        const Output dir = Shell(Mtools("mdir -b -i ") + Quote(image) + " ::/_NVR_DIR_/Package000");
        EXPECT_EQ(std::count(dir.text.begin(), dir.text.end(), '\n'), files[i] + 2);
    }
    // 283 files of 256 MiB take 1,159,168 clusters, or 70.75 of the 72 GiB.
    EXPECT_EQ(files[0], 283);
    EXPECT_EQ(files[1], files[0]);
}

// Volumes that the layout must not touch.
TEST_P(Fat32Image, RefusesVolumesItMustNotTouch) {
    // No file system written by the format yet.
    EXPECT_EQ(FAT32_InitDevice("\\\\.\\F:"), -1);
    EXPECT_EQ(FAT32_GetLastError(), kErrorNotStore);
    for (const char* path : {"\\\\.\\Q:", "\\\\.\\/:", "F:/_NVR_DIR_", "\\\\.\\F:/x"}) {
        EXPECT_EQ(FAT32_InitDevice(path), -1) << path; // no such drive, or no raw volume of a letter
        EXPECT_EQ(FAT32_GetLastError(), kErrorOpen);
    }
    EXPECT_FALSE(FormatDisk_Fat32('/'));
    EXPECT_EQ(FAT32_GetLastError(), kErrorOpen);

    ASSERT_TRUE(FormatDisk_Fat32('F'));
    // Kept to compare with after the damage loop.
    const auto boot = ReadImage(0, GetParam());
    // One patch of the volume: the bytes to put at an offset from its start, and the error that
    // opening it must then give.
    struct Damage {
        const char* what;
        ULONGLONG offset;
        std::vector<BYTE> bytes;
        int code;
    };
    const DWORD fat1 = 0x07FFFFFF; // entry 1 without the clean-shutdown bit
    // The cluster size patch halves the sectors per cluster, to 32 KB for both sector sizes (64 *
    // 512 and 8 * 4096). The FAT starts after 32 reserved sectors and its entries are 4 bytes, low
    // byte first, so entry 1 is at 16388 with 512-byte sectors and at 131076 with 4096-byte ones.
    const Damage damages[] = {
        {"file system type", 82, {'F', 'A', 'T', '1', '6', ' ', ' ', ' '}, kErrorNotStore},
        {"cluster size", 13, {BYTE(GetParam() == 512 ? 64 : 8)}, kErrorNotStore},
        {"label", 71, {'N', 'O', ' ', 'N', 'A', 'M', 'E'}, kErrorNotStore},
        {"signature", 510, {0, 0}, kErrorNotStore},
        {"mounted mark in the boot sector", 65, {1}, kErrorInUse},
        {"FAT entry 1 not clean",
         32ull * GetParam() + 4,
         {BYTE(fat1), BYTE(fat1 >> 8), BYTE(fat1 >> 16), BYTE(fat1 >> 24)},
         kErrorInUse},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // The old bytes are put back after each check, so each damage is met alone and its error
        // code cannot come from an earlier one.
        const auto before = ReadImage(d.offset, d.bytes.size());
        WriteImage(d.offset, d.bytes.data(), d.bytes.size());
        EXPECT_EQ(FAT32_InitDevice("\\\\.\\F:"), -1);
        EXPECT_EQ(FAT32_GetLastError(), d.code);
        WriteImage(d.offset, before.data(), before.size());
    }
    // Shows that the patches to the boot sector were undone and that the refused opens left it
    // unchanged. The FAT entry lies outside this sector; the successful open further down depends
    // on its being restored.
    EXPECT_EQ(ReadImage(0, GetParam()), boot);

    // A volume locked by another handle (mounted, or held by another program) is neither
    // formatted nor opened.
    HANDLE holder = CreateFile("\\\\.\\F:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    // The holder shares reading and writing, so the attempts below are stopped by this lock and
    // not by the sharing mode: they give kErrorLock, not kErrorOpen.
    ASSERT_TRUE(DeviceIoControl(holder, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_FALSE(FormatDisk_Fat32('F'));
    EXPECT_EQ(FAT32_GetLastError(), kErrorLock);
    EXPECT_EQ(FAT32_InitDevice("\\\\.\\F:"), -1);
    EXPECT_EQ(FAT32_GetLastError(), kErrorLock);
    // Closing the handle releases the lock, which the next open needs.
    CloseHandle(holder);

    const int slot = FAT32_InitDevice("\\\\.\\F:");
    EXPECT_GE(slot, 0);
    // A volume that ends before its root folder: the failed read is reported, not passed over.
    std::filesystem::resize_file(image_, 64 << 10);
    EXPECT_EQ(FAT32_InitializeStorageMedia(slot, kFileSize, 256, 1280, 32, 80, 0x40000000, 4000, nullptr),
              -1);
    EXPECT_EQ(FAT32_GetLastError(), kErrorTransfer);
    // The slot stays open after a failed layout and has to be closed by the caller; closing it a
    // second time is refused.
    EXPECT_EQ(FAT32_CloseDevice(slot), 0);
    EXPECT_EQ(FAT32_CloseDevice(slot), -1);
}

// Mounts the image through a loop device for as long as it lives.
class LoopMount {
public:
    // A failed mount does not throw: the caller asks Mounted(), and the command's output is kept
    // for the message.
    LoopMount(const std::string& image, const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder);
        const Output out = Shell("mount -t vfat -o loop " + Quote(image) + " " + Quote(folder));
        mounted_ = out.status == 0;
        error_ = out.text;
    }
    // Covers tests that leave early through a failed ASSERT, so the image is not left mounted when
    // the temporary folder goes.
    ~LoopMount() { Unmount(); }
    bool Unmount() {
        if (mounted_) {
            // If umount fails, for instance because a file is still open, the object still counts
            // as mounted and the destructor tries again.
            mounted_ = Shell("umount " + Quote(folder_)).status != 0;
        }
        return !mounted_;
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// The laid-out volume mounted by the system's own FAT driver and written through a drive letter as
// the record store writes: the driver finds every file where the layout put it.
TEST_P(Fat32Image, MountedVolumeTakesRecordings) {
    // Checked first, so that no image is formatted for a test that cannot run.
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting the image needs root; this test runs as uid " << geteuid();
    }
    ASSERT_TRUE(FormatDisk_Fat32('F'));
    StorePlacement placement;
    const int slot = OpenAndLayOut(placement);
    ASSERT_GE(slot, 0);
    const StoreCounts counts =
        ComputeStoreCounts(FAT32_GetDataSize(slot), kFileSize, 256, 32, 80, 0x40000000, 4000);
    const StorePlan plan = MakeStorePlan(counts, kFileSize, 256, 1280, 32, 80, 4000);
    WriteStoreFiles(slot, placement, plan);
    // Closed before mounting, so that the slot and the system's driver do not hold the volume at
    // the same time.
    FAT32_CloseDevice(slot);

    std::vector<BYTE> video(1 << 20);
    for (size_t i = 0; i < video.size(); ++i) {
        video[i] = BYTE(i * 13 + 5);
    }
    const std::string mountFolder = folder_.Path() + "/mnt-f";
    {
        LoopMount mount(image_, mountFolder);
        if (!mount.Mounted()) {
            GTEST_SKIP() << "the image cannot be loop-mounted here: " << mount.Error();
        }
        // H: now names the mounted folder while F: still names the raw volume, so the test can use
        // files through one and try to open the volume through the other.
        folder_.Map('H', mountFolder, "type=fixed alloc=sparse");

        // The package table reads back through the file system.
        HANDLE table = CreateFile("H:/_NVR_DIR_/AllocFiles.des", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(table, INVALID_HANDLE_VALUE);
        const auto expected = PackageTable(plan);
        std::vector<BYTE> bytes(64);
        DWORD done = 0;
        ASSERT_TRUE(ReadFile(table, bytes.data(), DWORD(bytes.size()), &done, nullptr));
        // The buffer is larger than the table, so cutting it to the bytes read makes the
        // comparison check the file's length too: 16 bytes for one package.
        bytes.resize(done);
        EXPECT_EQ(bytes, expected);
        CloseHandle(table);

        // A recording into a record file, in place, as the write path does.
        HANDLE rec = CreateFile("H:/_NVR_DIR_/Package000/Rec00003.mp4", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(rec, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at{};
        // 64 MiB into the file is 1024 clusters along its chain of 4096, so the driver has to
        // follow the chain well past its start.
        at.QuadPart = 64 << 20;
        ASSERT_TRUE(SetFilePointerEx(rec, at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(WriteFile(rec, video.data(), DWORD(video.size()), &done, nullptr));
        EXPECT_EQ(done, video.size());
        LARGE_INTEGER size{};
        ASSERT_TRUE(GetFileSizeEx(rec, &size));
        // The file was laid out at full size, so a write inside it must leave the size as it was.
        EXPECT_EQ(ULONGLONG(size.QuadPart), kFileSize);
        // An open handle on the mounted folder would keep the unmount below from succeeding.
        CloseHandle(rec);

        // While mounted, the volume is marked in use and the layout keeps off it.
        Shell("sync -f " + Quote(mountFolder));
        const int refused = FAT32_InitDevice("\\\\.\\F:");
        EXPECT_EQ(refused, -1);
        EXPECT_EQ(FAT32_GetLastError(), kErrorInUse);
        // Should the open succeed against expectation, the slot is given back so that it does not
        // disturb the steps that follow.
        if (refused >= 0) {
            FAT32_CloseDevice(refused);
        }

        // Unmounting writes out what the driver still holds and clears the in-use mark; fsck and
        // the open below depend on both.
        ASSERT_TRUE(mount.Unmount());
    }
    ExpectCleanVolume();
    // The bytes landed in the clusters that the layout gave the file.
    const int again = FAT32_InitDevice("\\\\.\\F:");
    ASSERT_GE(again, 0) << FAT32_GetLastError();
    std::vector<BYTE> back(1 << 20);
    // The placement is the one returned before the mount, so the driver's data is looked for in
    // the clusters chosen by the layout and not in a run read back from the volume.
    ASSERT_TRUE(FAT32_ReadFileData(again, *placement.Find("_NVR_DIR_/Package000/Rec00003.mp4"), 64 << 20,
                                   back.data(), DWORD(back.size())));
    FAT32_CloseDevice(again);
    EXPECT_EQ(back, video);
}

TEST(Fat32Format, RefusesVolumesOutsideTheFat32Range) {
    win32::testing::TempProgramFolder folder;
    // 4 GiB is exactly 65,536 clusters before the reserved sectors and the FATs are taken off, so
    // fewer remain for data.
    const std::string image = folder.MapImage('G', 4ull << 30); // under 65,536 clusters of 64 KB
    EXPECT_FALSE(FormatDisk_Fat32('G'));
    EXPECT_EQ(FAT32_GetLastError(), kErrorSize);
    std::ifstream in(image, std::ios::binary);
    std::vector<char> start(512);
    in.read(start.data(), 512);
    // A new sparse image reads as zeros, so a boot sector written before the size check would show
    // here.
    EXPECT_EQ(std::count(start.begin(), start.end(), 0), 512); // nothing written
}

// Runs each Fat32Image test twice, once per sector size; the larger volume test covers the same
// two sizes in its own loop.
INSTANTIATE_TEST_SUITE_P(SectorSizes, Fat32Image, ::testing::Values(512u, 4096u));

} // namespace
