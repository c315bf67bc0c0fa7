#include "disk.h"

#include <gtest/gtest.h>

namespace quarvane {
namespace {

constexpr UINT64 kMb = 1048576ull;

TEST(Planning, PackagesForSpace) {
    struct Case {
        UINT64 mb;
        std::vector<DWORD> files;
    } cases[] = {
        {1025, {4}},
        {1025000, {4003}},
        {2050500, {4000, 4000}},
        {2052000, {4000, 4000, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanPackages(c.mb * kMb), c.files) << c.mb << " MB";
    }
    auto big = PlanPackages(102500001ull * kMb);
    ASSERT_EQ(big.size(), 100u);
    for (DWORD f : big) {
        EXPECT_EQ(f, 4000u);
    }
}

TEST(Planning, LeavesRoomForIndexAndTable) {
    // 4 record files fill 1024 MB exactly: nothing is left for the index files and the table.
    EXPECT_EQ(PlanPackages(1024 * kMb), std::vector<DWORD>{3});
}

} // namespace
} // namespace quarvane
