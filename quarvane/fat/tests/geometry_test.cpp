/*
 * Checks the arithmetic behind formatting and filling a volume without touching a disk. One table
 * runs sizes through ComputeFormatGeometry; another takes data sizes through ComputeStoreCounts,
 * MakeStorePlan and PlaceStore, each working on the result of the one before. The last test covers
 * the 8.3 names made by ShortName.
 */
#include "quarvane/fat/layout.h"

#include <gtest/gtest.h>

namespace {

using namespace fat32;

// Refused sizes leave the numbers at 0, since they are not compared.
struct GeometryCase {
    const char* what;
    ULONGLONG bytes;
    DWORD sectorSize;
    bool ok;
    DWORD sectorsPerCluster, fatSize, clusters, freeCount;
};

TEST(Fat32Geometry, FormatGeometryOfVolumes) {
    const GeometryCase cases[] = {
        {"1e9 sectors of 512", 1000000000ull * 512, 512, true, 128, 61028, 7811546, 7811545},
        // The first estimate of the FAT has no room for the last cluster's entry: one sector more.
        {"1,000,004,712 sectors", 1000004712ull * 512, 512, true, 128, 61029, 7811582, 7811581},
        {"4096-byte sectors", 1000000000ull * 512, 4096, true, 16, 7629, 7811544, 7811543},
        {"4.1 GiB of 512", 4198ull << 20, 512, true, 128, 525, 67159, 67158},
        {"2^32 - 1 sectors", 0xFFFFFFFFull * 512, 512, true, 128, 262113, 33550336, 33550335},
        {"2^32 sectors are refused, not cut", 0x100000000ull * 512, 512, false, 0, 0, 0, 0},
        {"under 65,536 clusters", 4ull << 30, 512, false, 0, 0, 0, 0},
        {"sector size 1000", 1ull << 40, 1000, false, 0, 0, 0, 0},
        {"sector size 8192", 1ull << 40, 8192, false, 0, 0, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        FormatGeometry g;
        // Stops the test on a mismatch, because the fields of g mean nothing if the size was
        // wrongly refused.
        ASSERT_EQ(ComputeFormatGeometry(c.bytes, c.sectorSize, g), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(g.sectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(g.fatSize, c.fatSize);
        EXPECT_EQ(g.clusters, c.clusters);
        EXPECT_EQ(g.freeCount, c.freeCount);
        // 32 is the number of reserved sectors; both FATs come off the total as well.
        EXPECT_EQ(g.dataSectors, ULONGLONG(g.totalSectors) - 32 - 2ull * g.fatSize);
        EXPECT_GE(ULONGLONG(g.fatSize) * c.sectorSize, (ULONGLONG(g.clusters) + 2) * 4);
    }
}

// The expected packages come from the counting step and filesPerPackage from the plan; they differ
// where the plan stops at 100 packages.
struct LayoutCase {
    const char* what;
    ULONGLONG dataSize;
    ULONGLONG packages, indexBytes, recordFiles;
    std::vector<size_t> filesPerPackage;
    ULONGLONG firstFolderClusters;
    ULONGLONG indexFileSize;
};

TEST(Fat32Layout, CountsAndRunsOfStores) {
    // Index sizes follow 1280 + files * (32 + 256 * 80), that is 20512 bytes per record file: 3995
    // files give 81946720 and a full package of 4000 gives 82049280.
    const LayoutCase cases[] = {
        {"1,000 GB", 1073741824000ull, 1, 82048000, 3995, {3995}, 5, 81946720},
        {"1,003 GB", 1076963049472ull, 2, 164096000, 4006, {4000, 6}, 5, 82049280},
        {"1,001.5 GB: the 4001st file has no package",
         1075352436736ull,
         1,
         82048000,
         4001,
         {4000},
         5,
         82049280},
        {"4.1 GiB volume", 67159ull * 65536, 1, 82048000, 11, {11}, 2, 1280 + 11 * 20512},
        {"more than 100 packages", 130ull * (4000ull * 268435456 + 0x40000000), 130, 130ull * 82048000, 0,
         std::vector<size_t>(100, 4000), 5, 82049280},
        {"data area under the reserve", 1ull << 29, 0, 0, 0, {}, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const StoreCounts counts = ComputeStoreCounts(c.dataSize, 0x10000000, 256, 32, 80, 0x40000000, 4000);
        EXPECT_EQ(counts.packages, c.packages);
        EXPECT_EQ(counts.indexBytes, c.indexBytes);
        // 0 stands for "not checked" in the 130-package case; the case under the reserve is
        // covered by its empty plan.
        if (c.recordFiles != 0) {
            EXPECT_EQ(counts.recordFiles, c.recordFiles);
        }
        const StorePlan plan = MakeStorePlan(counts, 0x10000000, 256, 1280, 32, 80, 4000);
        ASSERT_EQ(plan.packages.size(), c.filesPerPackage.size());
        size_t total = 0;
        for (size_t k = 0; k < plan.packages.size(); ++k) {
            EXPECT_EQ(plan.packages[k].files.size(), c.filesPerPackage[k] + 2); // and the two index files
            total += c.filesPerPackage[k];
        }
        EXPECT_EQ(plan.recordFiles, total);
        if (plan.packages.empty()) {
            continue;
        }
        EXPECT_EQ(plan.packages.front().name, "Package000");
        EXPECT_EQ(plan.packages.back().files.back().name, "Index01.bin");
        ASSERT_EQ(plan.storeFiles.size(), 1u);
        EXPECT_EQ(plan.storeFiles[0].name, "AllocFiles.des");
        // Two packages make 12 + 4 * 2 = 20 bytes.
        EXPECT_EQ(plan.storeFiles[0].size, 12 + 4 * plan.packages.size());

        const StorePlacement placement = PlaceStore(plan, 65536);
        const PlacedItem* store = placement.Find("_NVR_DIR_");
        const PlacedItem* folder = placement.Find("_NVR_DIR_/Package000");
        const PlacedItem* rec0 = placement.Find("_NVR_DIR_/Package000/Rec00000.mp4");
        const PlacedItem* index = placement.Find("_NVR_DIR_/Package000/Index00.bin");
        // The pointers are dereferenced below, so a missing item must end the test here.
        ASSERT_TRUE(store && folder && rec0 && index);
        const std::string last = "_NVR_DIR_/" + plan.packages.back().name + "/";
        EXPECT_NE(placement.Find(last + "Index01.bin"), nullptr);
        EXPECT_NE(placement.Find("_NVR_DIR_/AllocFiles.des"), nullptr);
        // A full package ends at Rec03999.mp4. With 1,003 GB this also shows that numbering does
        // not run on into Package001.
        EXPECT_EQ(placement.Find(last + "Rec04000.mp4"), nullptr);
        EXPECT_EQ(placement.Find("_NVR_DIR_/Package000/AllocFiles.des"), nullptr);
        // Cluster 2 is the root folder, so the store begins at 3 and its first package folder at
        // 4.
        EXPECT_EQ(store->firstCluster, 3u);
        EXPECT_EQ(store->clusters, 1u);
        EXPECT_EQ(folder->firstCluster, 4u);
        EXPECT_EQ(folder->clusters, c.firstFolderClusters);
        // The first recording directly follows its folder: a folder of 5 clusters puts it at 9.
        EXPECT_EQ(rec0->firstCluster, 4 + c.firstFolderClusters);
        // 268435456 / 65536 = 4096.
        EXPECT_EQ(rec0->clusters, 4096u);
        EXPECT_EQ(index->size, c.indexFileSize);
        // Rounds up to whole clusters: 81946720 bytes fill 1250 and part of another, so 1251.
        EXPECT_EQ(index->clusters, (c.indexFileSize + 65535) / 65536);
        // The runs follow each other without a gap and the whole store fits the data area.
        ULONGLONG next = 3;
        for (const PlacedItem& item : placement.items) {
            EXPECT_EQ(item.firstCluster, next) << item.path;
            next += item.clusters;
        }
        EXPECT_EQ(placement.nextCluster, next);
        if (c.packages <= 100) {
            // Clusters are numbered from 2, so one past the last is the count plus 2: 16384002 for
            // 1,000 GB.
            EXPECT_LE(next, c.dataSize / 65536 + 2);
        }
    }
}

TEST(Fat32Layout, ShortNamesAreUniquePerFolder) {
    // A name that fits 8.3 is upper-cased and padded to 11 characters, without the dot.
    EXPECT_EQ(ShortName("Rec00000.mp4", false), "REC00000MP4");
    EXPECT_EQ(ShortName("Index00.bin", false), "INDEX00 BIN");
    // Nine characters do not fit in eight, so the first six are kept and "~1" is added.
    EXPECT_EQ(ShortName("_NVR_DIR_", true), "_NVR_D~1   ");
    EXPECT_EQ(ShortName("AllocFiles.des", false), "ALLOCF~1DES");
    // A longer number shortens the stem so that both still fill eight characters; package names
    // share their first letters, and only the number tells them apart.
    EXPECT_EQ(ShortName("Package009", true, 10), "PACKA~10   ");
    EXPECT_EQ(ShortName("Package099", true, 100), "PACK~100   ");
}

} // namespace
