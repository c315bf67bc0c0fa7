// The disc writer over an image file: the drives it lists, an image that xorriso reads back with the
// same names, sizes and bytes, the steps it reports, and a stop in the middle of a write.
#include "sdk/discora/discora.h"

#include "platform/win32/codepage.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Events {
    std::mutex lock;
    std::vector<std::pair<std::string, DWORD>> devices;
    std::vector<int> statuses;
    std::vector<int> steps;
    int progressCalls = 0, lastAmount = 0, lastTotal = 0;
    std::vector<std::pair<int, int>> finishes;
    bool stopOnProgress = false;
};
Events* g_events = nullptr;

void OnProgress(int amount, int total, int, int) {
    std::lock_guard<std::mutex> guard(g_events->lock);
    if (amount == -1) {
        g_events->steps.push_back(total);
        return;
    }
    ++g_events->progressCalls;
    g_events->lastAmount = amount;
    g_events->lastTotal = total;
    if (g_events->stopOnProgress)
        CDDestoryIt();
}
void OnStatus(int, int code) {
    std::lock_guard<std::mutex> guard(g_events->lock);
    g_events->statuses.push_back(code);
}
void OnFinish(int result, int done) {
    std::lock_guard<std::mutex> guard(g_events->lock);
    g_events->finishes.emplace_back(result, done);
}
void OnDevice(const char* name, DWORD value) {
    std::lock_guard<std::mutex> guard(g_events->lock);
    g_events->devices.emplace_back(name, value);
}

std::string Shell(const std::string& command) {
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

// The files of an image as xorriso lists them: path -> size.
std::map<std::string, uintmax_t> Listing(const std::string& image) {
    std::map<std::string, uintmax_t> files;
    std::istringstream lines(
        Shell("xorriso -indev '" + image + "' -find / -type f -exec lsdl -- 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        // "-rw-r--r--    1 0        0            1234 Dec 12 23:59 '/name'"
        const size_t quote = line.find('\'');
        if (line.empty() || line[0] != '-' || quote == std::string::npos)
            continue;
        std::istringstream fields(line.substr(0, quote));
        std::string mode, links, user, group;
        uintmax_t size = 0;
        fields >> mode >> links >> user >> group >> size;
        files[line.substr(quote + 1, line.size() - quote - 2)] = size;
    }
    return files;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class Discora : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v xorriso").empty())
            GTEST_SKIP() << "xorriso is not installed (scripts/install-deps installs it)";
        g_events = &events;
        ::setenv("TAVO_DISC_IMAGE", (home.Path() + "/images/").c_str(), 1);
        ::unsetenv("TAVO_DISC_DEVICE");
        ASSERT_EQ(CDModuleInit(2024, nullptr, &files, OnProgress, OnStatus, OnFinish, OnDevice), 1);
    }
    void TearDown() override {
        CDDestoryIt();
        ::unsetenv("TAVO_DISC_IMAGE");
        g_events = nullptr;
    }
    // A file of `size` bytes in the staging folder, entered in the map under its GBK name.
    void Stage(const std::string& utf8Name, size_t size) {
        const fs::path path = fs::path(home.Path()) / "staging" / utf8Name;
        fs::create_directories(path.parent_path());
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + size) % 251);
        std::ofstream(path, std::ios::binary) << bytes;
        files[win32::Utf8ToGbk(utf8Name)] = win32::Utf8ToGbk(path.string());
    }

    win32::testing::TempProgramFolder home;
    Events events;
    CDFileMap files;
};

TEST_F(Discora, ListsTheImageFileAsItsOnlyDriveUnlessOneIsNamed) {
    ASSERT_EQ(CDShow(1), 1);
    ASSERT_EQ(events.devices.size(), 1u);
    EXPECT_EQ(events.devices[0].second, CD_DEVICE_IMAGE);
    EXPECT_EQ(win32::GbkToUtf8(events.devices[0].first), "光盘映像文件 (ISO)");
    EXPECT_EQ(CDGetDeviceIndex(CD_DEVICE_DRIVE), 0) << "no drive is named";
    EXPECT_EQ(CDGetDeviceIndex(CD_DEVICE_IMAGE), 1);

    // A named drive that does not exist is not offered.
    ::setenv("TAVO_DISC_DEVICE", (home.Path() + "/no-such-drive").c_str(), 1);
    events.devices.clear();
    CDShow(1);
    EXPECT_EQ(events.devices.size(), 1u);
    ::unsetenv("TAVO_DISC_DEVICE");
}

TEST_F(Discora, WritesAnImageWithTheSameFilesSizesAndBytes) {
    Stage("前门_20240517_093000-20240517_100000.mp4", 3 * 1024 * 1024 + 17);
    Stage("Player.exe", 100 * 1024);
    Stage("empty.txt", 0);
    Stage("one byte", 1);
    // A folder entry is written with what it holds; a link in it is written as a link, not followed.
    fs::create_directories(fs::path(home.Path()) / "staging" / "extra" / "inner");
    std::ofstream(fs::path(home.Path()) / "staging" / "extra" / "inner" / "note.txt") << "note";
    std::ofstream(fs::path(home.Path()) / "secret.txt") << "outside the folder";
    fs::create_symlink(fs::path(home.Path()) / "secret.txt",
                       fs::path(home.Path()) / "staging" / "extra" / "link");
    files["extra"] = win32::Utf8ToGbk(home.Path() + "/staging/extra");

    EXPECT_EQ(CDWrite("2026_12_12"), 1);
    const std::string image = home.Path() + "/images/2026_12_12.iso";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_FALSE(fs::exists(image + ".part"));
    EXPECT_EQ(events.finishes, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(events.statuses, (std::vector<int>{CD_STATUS_INIT_DRIVE, CD_STATUS_BUILD}));
    EXPECT_EQ(events.steps, (std::vector<int>{CD_STEP_WRITE, CD_STEP_CLOSE, CD_STEP_DONE}));
    EXPECT_GT(events.progressCalls, 0);
    EXPECT_EQ(events.lastAmount, events.lastTotal);

    const std::map<std::string, uintmax_t> expected = {
        {"/前门_20240517_093000-20240517_100000.mp4", 3 * 1024 * 1024 + 17},
        {"/Player.exe", 100 * 1024},
        {"/empty.txt", 0},
        {"/one byte", 1},
        {"/extra/inner/note.txt", 4},
    };
    EXPECT_EQ(Listing(image), expected);
    EXPECT_NE(Shell("xorriso -indev '" + image + "' -pvd_info 2>&1").find("2026_12_12"), std::string::npos);

    // The bytes read back are the staged ones; the link stays a link.
    const fs::path out = fs::path(home.Path()) / "extracted";
    Shell("xorriso -osirrox on -indev '" + image + "' -extract / '" + out.string() + "' 2>/dev/null");
    for (const auto& [name, size] : expected)
        EXPECT_EQ(Bytes(out.string() + name), Bytes(home.Path() + "/staging" + name)) << name;
    EXPECT_TRUE(fs::is_symlink(out / "extra" / "link"));
}

TEST_F(Discora, FailuresAndStops) {
    // A file that vanished before the write: the write fails and says so.
    files["gone.mp4"] = win32::Utf8ToGbk(home.Path() + "/staging/gone.mp4");
    EXPECT_EQ(CDWrite("gone"), -1);
    EXPECT_EQ(events.finishes, (std::vector<std::pair<int, int>>{{-1, 1}}));
    EXPECT_FALSE(fs::exists(home.Path() + "/images/gone.iso"));

    // A stop during the write: no finish, no image, and no write until the next initialisation.
    files.clear();
    Stage("big.mp4", 8 * 1024 * 1024);
    events.finishes.clear();
    events.stopOnProgress = true;
    EXPECT_EQ(CDWrite("stopped"), -1);
    EXPECT_TRUE(events.finishes.empty());
    EXPECT_FALSE(fs::exists(home.Path() + "/images/stopped.iso"));
    EXPECT_FALSE(fs::exists(home.Path() + "/images/stopped.iso.part"));
    events.stopOnProgress = false;
    EXPECT_EQ(CDWrite("stopped"), 0);
    EXPECT_EQ(CDShow(1), 0);

    // Initialised again, it writes; a label that is a path stays a name inside the image folder.
    ASSERT_EQ(CDModuleInit(2024, nullptr, &files, OnProgress, OnStatus, OnFinish, OnDevice), 1);
    EXPECT_EQ(CDWrite("../x/.."), 1);
    EXPECT_TRUE(fs::exists(home.Path() + "/images/_.._x_...iso"));
}

} // namespace
