// Disc burning over a real record store: a disc job stages the recordings, writes them into an ISO
// image that xorriso lists with the same files and sizes as a local backup of the same job, shows
// the library's reports, and leaves no staging folder behind; a stop while staging ends everything.
#include "playback/backup/disc_burn.h"
#include "backup_fixture.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdio>

using namespace backup_testing;
namespace fs = std::filesystem;

namespace {

constexpr UINT kEventMessage = 0x0500;

struct View : IDiscBurnView {
    void AddDrive(const char* name, DWORD value) override { drives.emplace_back(name, value); }
    void SetStatusText(UINT id) override { texts.push_back(id); }
    void SetBurnTime(int minutes, int seconds) override { times.emplace_back(minutes, seconds); }
    void ClearStatusText() override { texts.push_back(0); }
    void SetProgress(int percent) override { bar.push_back(percent); }
    void ShowMessage(UINT id) override { messages.push_back(id); }
    void SetIdle() override { ++idle; }
    void ShortSize() override { ++shortSize; }
    void SwitchToLocalDisk() override { ++local; }
    std::vector<std::pair<std::string, DWORD>> drives;
    std::vector<UINT> texts, messages;
    std::vector<std::pair<int, int>> times;
    std::vector<int> bar;
    int idle = 0, shortSize = 0, local = 0;
};

// Folders the worker made in the temporary folder.
size_t StagingFolders(const std::string& temp) {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(temp))
        n += entry.path().filename().string().rfind("Tavo-Backup-", 0) == 0;
    return n;
}

class DiscBurn : public RecordedStore {
protected:
    void SetUp() override {
        if (Shell("command -v xorriso").empty())
            GTEST_SKIP() << "xorriso is not installed (scripts/install-deps installs it)";
        RecordedStore::SetUp();
        temp = home.Path() + "/temp";
        fs::create_directories(temp);
        ::setenv("TMPDIR", temp.c_str(), 1);
        ::setenv("TAVO_DISC_IMAGE", (home.Path() + "/images/").c_str(), 1);
        std::ofstream(fs::path(home.Path()) / "Player.exe") << "the program's player";
        job.push_back(Gather(win32::Utf8ToGbk("前门").c_str(), LONG(kT0 + 3), LONG(kT0 + 25)));
        ASSERT_EQ(
            worker.ModuleLocalBackupInit(&disk, kProgressMessage, kResultMessage, owner.hwnd, "D:\\Backup"),
            0);
        worker.SetBackupList(&job);
        worker.SetRecTypeMask(0xFF);
        worker.SetTimeRange(job.front()->start, job.front()->end);
        burner.Init(kProgressMessage, owner.hwnd, kEventMessage, &view, &worker);
    }
    void TearDown() override {
        burner.Stop();
        worker.ModuleLocalBackupUninit();
        for (BackupStruct* item : job)
            delete item;
        ::unsetenv("TMPDIR");
        ::unsetenv("TAVO_DISC_IMAGE");
        RecordedStore::TearDown();
    }
    // The backup dialog's part: staging-done records and the burn's reports.
    bool Pump(const std::function<bool()>& done) {
        return WaitFor([&] {
            MSG msg{};
            while (PeekMessage(&msg, owner.hwnd, 0, 0, PM_REMOVE)) {
                if (msg.message == kProgressMessage &&
                    reinterpret_cast<const ReceiveStatus*>(msg.lParam)->stagingDone == 1)
                    burner.OnStagingDone();
                else if (msg.message == kEventMessage)
                    burner.OnEvents();
                else if (msg.message == kResultMessage)
                    owner.results.push_back(LONG(msg.lParam));
            }
            return done();
        });
    }

    std::string temp;
    Owner owner;
    BackupList job;
    CFunLocalBackup worker;
    CDiscBurn burner;
    View view;
};

TEST_F(DiscBurn, WritesTheStagedRecordingsToAnImageAndCleansUp) {
    // The same job as a local backup first: the disc must hold the same files.
    worker.StartStop(1);
    ASSERT_TRUE(Pump([&] { return !owner.results.empty(); }));
    ASSERT_EQ(owner.results, std::vector<LONG>{BackupDone});
    const auto local = FolderListing(fs::path(backupDrive) / "Backup" / "RecordFiles");
    ASSERT_EQ(local.size(), 4u); // three segments and the player

    burner.ShowDrives();
    ASSERT_EQ(view.drives.size(), 1u);
    EXPECT_EQ(view.drives[0].second, CD_DEVICE_IMAGE);
    burner.SelectDrive(view.drives[0].second);
    worker.StartStop(0);
    ASSERT_TRUE(burner.Start("2026_12_13"));
    ASSERT_TRUE(Pump([&] { return view.idle == 1; }));
    EXPECT_FALSE(burner.IsActive());
    EXPECT_EQ(view.messages, std::vector<UINT>{TextBurnDone});
    EXPECT_EQ(view.shortSize, 1);
    EXPECT_EQ(view.texts.front(), TextInitDrive);
    EXPECT_EQ(view.texts.back(), TextBurnDone);
    EXPECT_NE(std::find(view.texts.begin(), view.texts.end(), TextBuilding), view.texts.end());
    ASSERT_FALSE(view.bar.empty());
    EXPECT_EQ(view.bar.back(), 100);

    const std::string image = home.Path() + "/images/2026_12_13.iso";
    ASSERT_TRUE(fs::exists(image));
    EXPECT_EQ(IsoListing(image), local);
    // The burn list named every staged file; the staging folder is gone, and so is any file of it.
    EXPECT_EQ(burner.Files().size(), local.size());
    EXPECT_EQ(StagingFolders(temp), 0u);
    for (const auto& [name, path] : burner.Files())
        EXPECT_FALSE(fs::exists(win32::GbkToUtf8(path))) << name;
}

TEST_F(DiscBurn, AStopWhileStagingEndsTheJobAndLeavesNothing) {
    worker.StartStop(0);
    ASSERT_TRUE(burner.Start("stopped"));
    EXPECT_TRUE(burner.IsActive());
    burner.Stop(); // the burn thread waits for the staging: signalled and waited for
    EXPECT_FALSE(burner.IsActive());
    EXPECT_EQ(worker.IsRunning(), 0);
    // Whether the worker had begun or not, its folder is gone once it has ended.
    worker.ModuleLocalBackupUninit();
    Pump([] { return true; });
    EXPECT_EQ(StagingFolders(temp), 0u);
    EXPECT_FALSE(fs::exists(home.Path() + "/images/stopped.iso"));
    EXPECT_EQ(view.idle, 0);
}

// The library's reports as the dialog shows them.
TEST(DiscBurnReports, ProgressStatusAndFinish) {
    Owner owner;
    View view;
    CDiscBurn burner;
    burner.Init(kProgressMessage, owner.hwnd, kEventMessage, &view, nullptr);
    auto handle = [&] {
        MSG msg{};
        while (PeekMessage(&msg, owner.hwnd, kEventMessage, kEventMessage, PM_REMOVE))
            burner.OnEvents();
    };
    struct Case {
        int amount, total, seconds;
        std::vector<int> bar;
        std::vector<UINT> texts;
        std::vector<std::pair<int, int>> times;
    } cases[] = {
        {3, 400, 0, {1}, {0}, {}},           // under 1 % shows 1
        {200, 400, 95, {50}, {}, {{1, 35}}}, // 95 seconds: 1:35
        {500, 400, 5, {}, {}, {{0, 5}}},     // above 100 % is not shown
        {0, 400, 0, {}, {0}, {}},            // nothing written yet: no bar
        {-1, CD_STEP_WRITE, 0, {1}, {}, {}}, // writing
        {-1, CD_STEP_CLOSE, 0, {100}, {TextPleaseWait}, {}},
        {-1, CD_STEP_DONE, 0, {}, {TextBurnDone}, {}},
        {-1, 77, 0, {1}, {}, {}},
    };
    for (const Case& c : cases) {
        view = View{};
        CDiscBurn::OnProgress(c.amount, c.total, c.seconds, 0);
        handle();
        EXPECT_EQ(view.bar, c.bar) << c.amount << "/" << c.total;
        EXPECT_EQ(view.texts, c.texts) << c.amount << "/" << c.total;
        EXPECT_EQ(view.times, c.times) << c.amount << "/" << c.total;
        EXPECT_EQ(view.idle, 0) << "only the finish returns the dialog to idle";
    }

    view = View{};
    CDiscBurn::OnStatus(0, CD_STATUS_INIT_DRIVE);
    CDiscBurn::OnStatus(0, CD_STATUS_BUILD);
    CDiscBurn::OnStatus(0, CD_STATUS_NO_DRIVE);
    handle();
    EXPECT_EQ(view.texts, (std::vector<UINT>{TextInitDrive, TextBuilding}));
    EXPECT_EQ(view.messages, std::vector<UINT>{TextNoDrive});
    EXPECT_EQ(view.local, 1);

    view = View{};
    CDiscBurn::OnFinish(-1, 1);
    handle();
    EXPECT_EQ(view.idle, 1);
    EXPECT_EQ(view.messages, std::vector<UINT>{TextBurnFailed});
    EXPECT_EQ(view.shortSize, 1);
}

} // namespace
