#include "log.h"
#include "store_fixture.h"

namespace quarvane::testing {
namespace {

// The log service starts with the first line: the full "001" file sends it to "002", and a long
// message is cut to one line of at most 1023 characters.
TEST(LogService, StartsOnTheFileThatIsNotFullAndCutsLongLines) {
    win32::testing::TempProgramFolder home;
    RestartLog(); // the service an earlier test started writes to that test's folder
    const std::string first = home.Path() + "/Quarvane001.log", second = home.Path() + "/Quarvane002.log";
    std::ofstream(first).close();
    std::filesystem::resize_file(first, 52428800);
    const std::string longText(3000, 'q');
    EXPECT_EQ(WriteLog("first line %d", 1), 1);
    EXPECT_EQ(WriteLog("%s", longText.c_str()), 1);
    FlushLog();
    ASSERT_TRUE(
        WaitFor([&] { return std::filesystem::exists(second) && std::filesystem::file_size(second) > 0; }));
    FlushLog();
    std::ifstream in(second);
    std::string line1, line2;
    std::getline(in, line1);
    std::getline(in, line2);
    EXPECT_NE(line1.find("  first line 1"), std::string::npos);
    EXPECT_EQ(line2.size(), 1023u);
    EXPECT_EQ(std::filesystem::file_size(first), 52428800u);
    RestartLog(); // the files go with the folder
}

} // namespace
} // namespace quarvane::testing
