// Disks prepared and repaired on their raw volume (sparse image files mapped to a drive letter),
// checked with dosfstools and mtools, which read the image as any FAT32 volume.
#include "store_fixture.h"

#include "quarvane/fat/layout.h"
#include "tests/support/shell_output.h"

#include <unistd.h>

namespace quarvane::testing {
namespace {

constexpr ULONGLONG kImageBytes = 4198ull << 20; // 4.1 GiB

using fat32::testing::Output;
using fat32::testing::Shell;

class Fat32DiskTest : public StoreTest, public ::testing::WithParamInterface<DWORD> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        image_ = home_.MapImage('F', kImageBytes, "sector=" + std::to_string(GetParam()));
    }
    // Prepares F: and gives its outcome.
    int FormatRaw(unsigned reserveMb) {
        EXPECT_EQ(FormatDiskByFat32('F', reserveMb), 1);
        EXPECT_TRUE(WaitFor([] { return GetFormatProgress('F') == 100 && GetFormateError('F') != 0; }));
        return GetFormateError('F');
    }
    int RepairRaw() {
        EXPECT_EQ(FixFormatedDiskByFat32('F'), 1);
        EXPECT_TRUE(WaitFor([] { return GetFixProgress('F') == 100 && GetFixError('F') != 0; }));
        return GetFixError('F');
    }
    std::string Type(const std::string& path) {
        return Shell("MTOOLS_SKIP_CHECK=1 mtype -i '" + image_ + "' ::/" + path).text;
    }
    void ExpectClean() {
        const Output fsck = Shell("fsck.fat -n '" + image_ + "'");
        EXPECT_EQ(fsck.status, 0) << fsck.text;
    }
    // Package table as mtools reads it: {count, {number, files}...}.
    std::vector<std::pair<int, int>> Table() {
        const std::string bytes = Type("_NVR_DIR_/AllocFiles.des");
        std::vector<std::pair<int, int>> out;
        if (bytes.size() < 12) {
            return out;
        }
        ALLOC_HEADER head{};
        std::memcpy(&head, bytes.data(), 12);
        out.push_back({int(head.packageCount), 0});
        for (size_t at = 12; at + 4 <= bytes.size(); at += 4) {
            ALLOC_ENTRY e{};
            std::memcpy(&e, bytes.data() + at, 4);
            out.push_back({e.packageNo, e.fileNum});
        }
        return out;
    }
    FILE_IDX_HEADER IndexHead(const char* name) {
        const std::string bytes = Type(std::string("_NVR_DIR_/Package000/") + name);
        FILE_IDX_HEADER h{};
        if (bytes.size() >= sizeof(h)) {
            std::memcpy(&h, bytes.data(), sizeof(h));
        }
        return h;
    }
    // Overwrites bytes of a laid-out file through the volume layer.
    void Damage(const std::string& path, ULONGLONG offset, const std::vector<BYTE>& bytes) {
        fat32::FAT32_StartVolumeTable();
        const int slot = fat32::FAT32_InitDevice("\\\\.\\F:");
        ASSERT_GE(slot, 0) << fat32::FAT32_GetLastError();
        const DWORD files = DWORD(Table()[1].second);
        fat32::StoreCounts counts;
        counts.packages = 1;
        counts.recordFiles = files;
        const auto plan = fat32::MakeStorePlan(counts, kRecFileSize, 256, 1280, 32, 80, 4000);
        const auto placement = fat32::PlaceStore(plan, fat32::FAT32_GetClusterSize(slot));
        EXPECT_TRUE(fat32::FAT32_WriteFileData(slot, *placement.Find(path), offset, bytes.data(),
                                               DWORD(bytes.size())));
        fat32::FAT32_CloseDevice(slot);
        fat32::FAT32_EndVolumeTable();
    }
    std::string image_;
};

TEST_P(Fat32DiskTest, PreparedVolumeReadsAsFat32AndRepairs) {
    ASSERT_EQ(FormatRaw(0), 1);
    ExpectClean();
    const auto table = Table();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].first, 1);
    const int files = table[1].second;
    EXPECT_GE(files, 8);
    EXPECT_DOUBLE_EQ(GetFormatSpaceEx('F'), 0.25 * files);
    const Output dir = Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + image_ + "' ::/_NVR_DIR_/Package000");
    int records = 0;
    for (size_t at = 0; (at = dir.text.find(" 268435456 ", at)) != std::string::npos; ++at) {
        ++records;
    }
    EXPECT_EQ(records, files) << dir.text;
    EXPECT_NE(dir.text.find(std::to_string(IndexFileSize(DWORD(files)))), std::string::npos) << dir.text;
    for (const char* name : {"Index00.bin", "Index01.bin"}) {
        const FILE_IDX_HEADER h = IndexHead(name);
        EXPECT_EQ(+h.version, 2u);
        EXPECT_EQ(+h.fileCount, DWORD(files));
        EXPECT_EQ(+h.crc, Crc32(&h, 1276));
    }

    // The caller's reserve is left unused: 512 MB less is two record files fewer.
    ASSERT_EQ(FormatRaw(512), 1);
    ExpectClean();
    ASSERT_EQ(Table()[1].second, files - 2);

    // A torn main index head and a damaged package table are mended; the layout found again is
    // the one of that reserve.
    auto head = IndexHead("Index00.bin");
    head.updateCount++;
    std::vector<BYTE> torn(sizeof(head));
    std::memcpy(torn.data(), &head, sizeof(head));
    Damage("_NVR_DIR_/Package000/Index00.bin", 0, torn);
    Damage("_NVR_DIR_/AllocFiles.des", 0, std::vector<BYTE>(16, 0xEE));
    EXPECT_EQ(RepairRaw(), FIX_RESULT_OK);
    ExpectClean();
    EXPECT_EQ(Type("_NVR_DIR_/Package000/Index00.bin"), Type("_NVR_DIR_/Package000/Index01.bin"));
    EXPECT_EQ(IndexHead("Index00.bin").fileCount + 0, DWORD(files - 2));
    const auto mended = Table();
    ASSERT_EQ(mended.size(), 2u);
    EXPECT_EQ(mended[0].first, 1);
    EXPECT_EQ(mended[1], std::make_pair(0, files - 2));
}

TEST_P(Fat32DiskTest, RefusesVolumesItMustNotTouch) {
    // No store file system on the volume: the repair writes nothing.
    EXPECT_EQ(RepairRaw(), FIX_RAW_VOLUME);
    EXPECT_EQ(ReadFileBytes(image_, 0, 4096), std::vector<BYTE>(4096, 0));

    EXPECT_EQ(FormatDiskByFat32('F', 3200), 6);
    EXPECT_EQ(FormatDiskByFat32('1', 0), 3);
    EXPECT_EQ(FormatDiskByFat32('Q', 0), 4); // no such drive
    EXPECT_EQ(GetFormateError('?'), 0);

    ASSERT_EQ(FormatRaw(0), 1);
    const auto before = ReadFileBytes(image_, 0, 1 << 20);
    // Marked in use (mounted, or not cleanly dismounted): not repaired.
    const BYTE mounted = 1;
    WriteFileBytes(image_, 65, &mounted, 1);
    EXPECT_EQ(RepairRaw(), FIX_RAW_VOLUME);
    const BYTE clean = 0;
    WriteFileBytes(image_, 65, &clean, 1);
    EXPECT_EQ(ReadFileBytes(image_, 0, 1 << 20), before);

    // Held locked by another program: neither prepared nor repaired, with the error kept per letter.
    HANDLE holder = CreateFile("\\\\.\\F:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(holder, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(FormatRaw(0), FAT32_ERR_LOCK);
    EXPECT_EQ(GetFormateError('f'), FAT32_ERR_LOCK);
    EXPECT_EQ(RepairRaw(), FIX_RAW_VOLUME);
    CloseHandle(holder);
    EXPECT_EQ(ReadFileBytes(image_, 0, 1 << 20), before);
}

// The prepared volume mounted by the system's FAT driver and mapped to a drive letter: the store
// checks it, raises its layout, opens it and records into it.
TEST_P(Fat32DiskTest, MountedVolumeOpensAndRecords) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting the image needs root; this test runs as uid " << geteuid();
    }
    ASSERT_EQ(FormatRaw(0), 1);
    const std::string mnt = home_.Path() + "/mnt-f";
    std::filesystem::create_directories(mnt);
    const Output mount = Shell("mount -t vfat -o loop '" + image_ + "' '" + mnt + "'");
    if (mount.status != 0) {
        GTEST_SKIP() << "the image cannot be loop-mounted here: " << mount.text;
    }
    struct Unmount {
        std::string folder;
        ~Unmount() { Shell("umount '" + folder + "'"); }
    } unmount{mnt};
    home_.Map('H', mnt, "type=fixed alloc=sparse");
    EXPECT_EQ(CheckDisk('H'), 2);
    EXPECT_EQ(FixFormatedDisk('H'), 1);
    ASSERT_TRUE(WaitFor([] { return GetFixError('H') != 0; }));
    EXPECT_EQ(GetFixError('H'), FIX_RESULT_OK);
    EXPECT_EQ(ReadRecord<FILE_IDX_HEADER>(mnt + "/_NVR_DIR_/Package000/Index01.bin", 0).version + 0, 3u);
    ASSERT_EQ(CheckDisk('H'), 2);

    ASSERT_EQ(Open("H", 2, 2), 1);
    RecordKeyFrames(1, 3);
    EXPECT_GE(SegmentsOf(1), 1);
    EXPECT_TRUE(store_->Release());
    DelDiskClass(&store_);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, Fat32DiskTest, ::testing::Values(512u, 4096u));

} // namespace
} // namespace quarvane::testing
