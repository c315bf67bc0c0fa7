#include "runtime_helper.h"
#include "store_fixture.h"

namespace quarvane::testing {
namespace {

using IndexTest = StoreTest;

// An index update that stops after its first header write leaves either copy with a checksum
// that does not match, so CheckDisk sees the torn copy; the finished update makes it sound again.
TEST_F(IndexTest, BothCopiesCarryTheSameDirtyWindow) {
    const std::string folder = Prepare('E');
    const std::string pkg = "E:/_NVR_DIR_/Package000";
    CVykStoreRuntimeHelper helper;
    for (int copy : {0, 1}) {
        const std::string name = pkg + (copy == 0 ? "/Index00.bin" : "/Index01.bin");
        const std::string native =
            folder + "/_NVR_DIR_/Package000" + (copy == 0 ? "/Index00.bin" : "/Index01.bin");
        HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILE_IDX_HEADER header = ReadRecord<FILE_IDX_HEADER>(native, 0);
        auto one = std::make_unique<ONE_FILE_IDX>();
        one->fileIdx.fileID = 1;
        one->fileIdx.status = 2;       // a file without recordings
        one->fileIdx.segRecNums = 257; // refused after the header and the record were written
        EXPECT_FALSE(helper.WriteOneRecFileIdxToDisk(h, 1, header, one.get(), copy));
        auto torn = ReadRecord<FILE_IDX_HEADER>(native, 0);
        EXPECT_NE(torn.crc, Crc32(&torn, 1276)) << copy;
        EXPECT_EQ(CheckDisk('E'), 1) << copy;
        one->fileIdx.segRecNums = 256;
        one->segIdx[255].recType = 7;
        EXPECT_TRUE(helper.WriteOneRecFileIdxToDisk(h, 1, header, one.get(), copy));
        CloseHandle(h);
        auto sound = ReadRecord<FILE_IDX_HEADER>(native, 0);
        EXPECT_EQ(sound.crc, Crc32(&sound, 1276)) << copy;
        // The entry of segment 256 lies in the last slot of file 1's block.
        EXPECT_EQ(ReadFileBytes(native, 1280 + 32 * 4 + 20480 * 1 + 80 * 255, 1)[0], 7);
    }
    EXPECT_EQ(CheckDisk('E'), 2);
}

} // namespace
} // namespace quarvane::testing
