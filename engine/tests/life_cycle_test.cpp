// The engine's start and stop, the watchdog wrapper, the crash log and the single instance.
#include "fakes.h"

#include "sdk/bugslayer/crash_handler.h"
#include "engine/engine_log.h"
#include "engine/startup.h"
#include "tests/support/temp_db.h"
#include "engine/watchdog.h"
#include "sdk/kennelo/fake_board.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/test_drives.h"

#include "tests/support/failing_fs.h"
#include "ip_server_client.h"
#include "sdk/ipsolo/ipsolo.h"
#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace {

bool ThreadsBackTo(LONG count) {
    return WaitFor([&] { return win32::testing::LiveThreadCount() <= count; }, std::chrono::seconds(20));
}

} // namespace

// The debug log holds a burst of lines from many places at once (a device storm at start-up, a
// store failure) without dropping any while its writer catches up.
TEST(EngineLife, DebugLogQueuesABurstOfAThousandLines) {
    int queued = 0;
    for (int i = 0; i < 1000; ++i)
        queued += EngineLog().Printf("burst line %d", i);
    EXPECT_EQ(queued, 1000);
}

// A start that fails at any of these steps stops every thread it had started; a full start and
// stop does too.
TEST(EngineLife, FailedStartLeavesNoThreadRunning) {
    FakeNetBufferMag mag;
    CSysCore& core = theApp.m_sys;
    core.m_IpsoloPorts[0] = core.m_IpsoloPorts[1] = 0;
    FakeMainWnd window;
    core.m_MainWndMsgQueue.SetSink(&window);
    core.m_SysLogQueue.SetWriter(SysLogWriter());
    EngineLog().Printf("engine life test"); // the log's writer thread lives for the process
    const LONG baseline = win32::testing::LiveThreadCount();
    for (LONG step : {2, 7, 10, 11, 14, 16}) {
        SCOPED_TRACE(step);
        theApp.ResetConfig();
        SetNetBufferMag(step == 7 ? nullptr : &mag);
        core.m_FailInitStep = step;
        SERVICE_PARAM params{};
        EXPECT_EQ(core.SysInit(params), -1);
        EXPECT_TRUE(ThreadsBackTo(baseline)) << win32::testing::LiveThreadCount() << " > " << baseline;
        EXPECT_EQ(core.SysBrixControl(), nullptr);
    }
    core.m_FailInitStep = 0;
    SetNetBufferMag(&mag);
    SERVICE_PARAM params{};
    ASSERT_EQ(core.SysInit(params), 0);
    EXPECT_NE(core.SysBrixControl(), nullptr); // the discovery responder runs with the engine
    const LONG started = win32::testing::LiveThreadCount();
    core.SysAlarmModuleInit();
    core.SysAlarmModuleExit();
    EXPECT_TRUE(ThreadsBackTo(started)) << win32::testing::LiveThreadCount() << " > " << started;
    core.SysAlarmModuleInit();
    EXPECT_GT(win32::testing::LiveThreadCount(), baseline);
    // No recording drive: the exception notice 19 goes to the main window.
    EXPECT_TRUE(WaitFor([&] { return window.Count(0x484) >= 1; }));
    EXPECT_EQ(core.SysUninit(), 0);
    EXPECT_EQ(core.SysBrixControl(), nullptr);
    EXPECT_TRUE(ThreadsBackTo(baseline)) << win32::testing::LiveThreadCount() << " > " << baseline;
    core.m_MainWndMsgQueue.SetSink(nullptr);
    SetNetBufferMag(nullptr);
    core.m_SysLogQueue.SetWriter(DatabaseSysLogWriter());
    theApp.ResetConfig();
}

// A stranger registers the serial of a camera that follows the IP server from another address,
// again and again, while the engine stops: each registration takes the device-change lock, and the
// stop, which ends the IP server's reporting thread, ends all the same, its ports free.
TEST(EngineLife, AStopEndsWhileRegistrationsOfAFollowingDeviceArrive) {
    FakeNetBufferMag mag;
    SetNetBufferMag(&mag);
    CSysCore& core = theApp.m_sys;
    core.m_IpsoloPorts[0] = core.m_IpsoloPorts[1] = 0;
    FakeMainWnd window;
    core.m_MainWndMsgQueue.SetSink(&window);
    theApp.ResetConfig();
    devsim::SimConfig cfg;
    const unsigned pid = unsigned(getpid());
    cfg.address = "127.17." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
    cfg.port = 0;
    cfg.channels = 1;
    devsim::Simulator device(cfg);
    std::string error;
    ASSERT_TRUE(device.Start(&error)) << error;
    const LONG slot = theApp.m_FirstNetSlot;
    NvrDevSlot& dev = theApp.m_Dev[slot];
    dev.IsUsed = dev.NeedLogin = dev.IpServerMoves = 1;
    std::strcpy(dev.DevIP, cfg.address.c_str());
    dev.ServPort = device.Port();
    std::strcpy(dev.cUserName, "admin");
    std::strcpy(dev.cPassword, "12345");
    ASSERT_EQ(core.SysInit(SERVICE_PARAM{}), 0);
    ASSERT_GE(dev.LoginHandle, 0);
    const std::string serial = dev.Serial;
    const std::uint16_t registrationPort = GetServerPort(0);
    ASSERT_GT(registrationPort, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread stranger([&] {
        while (!stop)
            if (RegisterWithIpServer("127.0.0.1", registrationPort, serial, 8000) == 1)
                ++accepted;
    });
    ASSERT_TRUE(WaitFor([&] { return accepted >= 3; })) << "the stranger's registrations are not taken";
    auto stopped = std::async(std::launch::async, [&] { return core.SysUninit(); });
    if (stopped.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the engine's stop hung while registrations arrived";
        std::fflush(nullptr);
        std::_Exit(1); // the hung threads cannot be joined
    }
    stop = true;
    stranger.join();
    EXPECT_EQ(stopped.get(), 0);
    net::Socket listener;
    EXPECT_EQ(net::Listen(net::Endpoint{0, htons(registrationPort)}, 1, &listener), net::Status::Ok)
        << "the registration port is still taken";
    device.Stop();
    core.m_MainWndMsgQueue.SetSink(nullptr);
    SetNetBufferMag(nullptr);
    theApp.ResetConfig();
}

namespace {

// A web server whose first start fails and whose later runs last until the stop event.
struct FakeWeb {
    static inline std::mutex lock;
    static inline std::vector<std::string> runs; // "port root page"
    static int Main(int port, const char* root, const char* page, HANDLE stop) {
        size_t n;
        {
            std::lock_guard<std::mutex> hold(lock);
            runs.push_back(std::to_string(port) + " " + root + " " + page);
            n = runs.size();
        }
        if (n == 1)
            return -1;
        WaitForSingleObject(stop, INFINITE);
        return 0;
    }
};

struct FakeDdns : IDdnsService {
    std::atomic<int> starts{0}, stops{0};
    DdnsConfig last;
    int StartDdns(const DdnsConfig& config) override {
        last = config;
        ++starts;
        return 0;
    }
    int StopDdns() override {
        ++stops;
        return 0;
    }
};

} // namespace

// SysInit runs the web server on the Net record's port and the program's "Web Server" folder,
// tries a failed start again after 5 s (100 ms after a clean end) and starts DDNS from its record;
// SysUninit ends the server and stops DDNS.
TEST(EngineLife, WebServerThreadAndDdnsFollowTheEngine) {
    FakeNetBufferMag mag;
    SetNetBufferMag(&mag);
    CSysCore& core = theApp.m_sys;
    core.m_IpsoloPorts[0] = core.m_IpsoloPorts[1] = 0;
    core.m_SysLogQueue.SetWriter(SysLogWriter());
    theApp.ResetConfig();
    theApp.m_NetParam.HttpPort = 8123;
    theApp.m_Ddns.dnsEnable = 1;
    std::strcpy(theApp.m_Ddns.dnsTavoDomain, "station.example");
    std::mutex waitsLock;
    std::vector<DWORD> waits;
    core.m_WebWait = [&](HANDLE stop, DWORD ms) {
        std::lock_guard<std::mutex> hold(waitsLock);
        waits.push_back(ms);
        return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
    };
    FakeDdns ddns;
    core.SysSetDdnsService(&ddns);
    core.SysSetWebServer(&FakeWeb::Main);
    FakeWeb::runs.clear();
    ASSERT_EQ(core.SysInit(SERVICE_PARAM{}), 0);
    EXPECT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> hold(FakeWeb::lock);
        return FakeWeb::runs.size() == 2;
    }));
    EXPECT_EQ(ddns.starts, 1);
    EXPECT_STREQ(ddns.last.dnsTavoDomain, "station.example");
    DdnsConfig copy;
    core.SysGetNetCfg(&copy);
    EXPECT_STREQ(copy.dnsTavoDomain, "station.example");
    // A record that is not enabled starts nothing.
    core.SysStopDDNS();
    copy.dnsEnable = 0;
    core.SysSetDDNSConfig(copy);
    core.SysStartDDNS();
    EXPECT_EQ(ddns.starts, 1);
    EXPECT_EQ(core.SysUninit(), 0);
    EXPECT_EQ(ddns.stops, 2);
    {
        std::lock_guard<std::mutex> hold(FakeWeb::lock);
        ASSERT_EQ(FakeWeb::runs.size(), 2u);
        EXPECT_EQ(FakeWeb::runs[0], "8123 " + win32::ProgramFolder() + "/Web Server index.asp");
    }
    EXPECT_EQ(waits, (std::vector<DWORD>{5000, 100}));
    core.SysSetWebServer(nullptr);
    core.SysSetDdnsService(nullptr);
    core.m_WebWait = nullptr;
    SetNetBufferMag(nullptr);
    core.m_SysLogQueue.SetWriter(DatabaseSysLogWriter());
    theApp.ResetConfig();
}

// The daily time sync runs once a day from its hour on, whatever second the check lands on.
TEST(EngineLife, DailyTimeSyncIsDueOncePerDay) {
    CSysCore& core = theApp.m_sys;
    theApp.m_NetParam.CheckTime = 3; // 02:00
    core.m_LastTimeSyncDay = -1;
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 10;
    t.wHour = 1;
    t.wMinute = 59;
    core.SysTimeSyncTick(t);
    EXPECT_EQ(core.m_LastTimeSyncDay, -1);
    t.wHour = 2;
    t.wMinute = 0;
    t.wSecond = 1; // the exact second was missed
    core.SysTimeSyncTick(t);
    const LONG day = core.m_LastTimeSyncDay;
    EXPECT_NE(day, -1);
    t.wDay = 11;
    t.wHour = 0;
    core.SysTimeSyncTick(t);
    EXPECT_EQ(core.m_LastTimeSyncDay, day);
    t.wHour = 5;
    core.SysTimeSyncTick(t);
    EXPECT_NE(core.m_LastTimeSyncDay, day);
    theApp.m_NetParam.CheckTime = 0;
}

TEST(Watchdog, OpenCloseAndHeartbeat) {
    kennelo::FakeBoard board;
    CWatchDogWrap dog;
    EXPECT_FALSE(dog.Close());
    EXPECT_FALSE(dog.SendExit());
    board.openSucceeds = false;
    EXPECT_FALSE(dog.Open(10));
    board.openSucceeds = true;
    // The feed period is a third of the time-out, at least a second.
    EXPECT_EQ(CWatchDogWrap::FeedPeriodMs(10), 3333u);
    EXPECT_EQ(CWatchDogWrap::FeedPeriodMs(1), 1000u);
    ASSERT_TRUE(dog.Open(3));
    EXPECT_TRUE(board.WaitFor(kennelo::FakeBoard::Call::Heartbeat, 2));
    // A board that asks to be opened again is re-opened by the heartbeat.
    {
        std::lock_guard<std::mutex> g(board.lock);
        board.status = WATCHDOG_NOT_OPEN;
    }
    EXPECT_TRUE(board.WaitFor(kennelo::FakeBoard::Call::Open, 3));
    EXPECT_TRUE(dog.SendExit());
    EXPECT_TRUE(dog.Close());
    const size_t beats = board.Count(kennelo::FakeBoard::Call::Heartbeat);
    Sleep(1500);
    EXPECT_EQ(board.Count(kennelo::FakeBoard::Call::Heartbeat), beats);
    EXPECT_FALSE(dog.SendRestart());
}

namespace {
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
    int* p = nullptr;
    asm("" : "+r"(p)); // the compiler cannot see the null, so the store really happens
    *p = 7;
}
} // namespace

TEST(CrashLog, SegvInAChildWritesTheFaultAndStack) {
    // The log's path is taken from the program folder when the handler is set: the test's own
    // folder, not one an earlier test had (and removed).
    win32::testing::TempProgramFolder home;
    SetCrashHandlerFilter(nullptr);
    const std::string path = CrashLogPath();
    ASSERT_EQ(path.rfind(home.Path() + "/", 0), 0u) << path;
    unlink(path.c_str());
    const pid_t child = fork();
    if (child == 0) {
        CExpLog log;
        WriteThroughNull();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find(" Start\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SIGSEGV"), std::string::npos) << log;
    EXPECT_NE(log.find("0x"), std::string::npos) << log;
    unlink(path.c_str());
}

TEST(SingleInstance, SecondInstanceEnds) {
    const std::string name = "tavo3000-test-" + std::to_string(getpid());
    HANDLE first = TakeInstanceMutex(name.c_str());
    ASSERT_NE(first, nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(TakeInstanceMutex(name.c_str()) ? 0 : 3);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    CloseHandle(first);
}

TEST(StartupFlags, RestoreWinsOverResetAndBothAreCleared) {
    win32::testing::TempProgramFolder home; // the flags' store of its own
    static std::string restored;
    auto set = [](const char* name, const char* value) {
        HKEY key = nullptr;
        RegCreateKeyEx(HKEY_CURRENT_USER, "softWare\\Mirax-Server", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr);
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                      DWORD(std::strlen(value) + 1));
        RegCloseKey(key);
    };
    set("ConfigName", "backup.ini");
    set("BRestoreConfig", "1");
    set("BReSetConfig", "1");
    EXPECT_EQ(ApplyConfigFlags([](const char* name) {
                  restored = name;
                  return 0;
              }),
              1);
    EXPECT_EQ(restored, "backup.ini");
    EXPECT_EQ(ApplyConfigFlags(nullptr), 0); // both written back as "0"
    set("BRestoreConfig", "yes");            // any text but "1" reads as 0
    EXPECT_EQ(ApplyConfigFlags(nullptr), 0);
}

// The recording disks of the start-up: a disk whose drive is missing is left out and named with the
// table or the path; a damaged one is repaired and said to be; one whose store another program has
// open, or whose folder holds no store, is left out untouched.
TEST(StartupDisks, MissingDrivesAreLeftOutAndRepairsAreTold) {
    tavo::test::TempDatabase db;
    ASSERT_TRUE(db.Ready());
    const std::string home = db.home.string();
    std::filesystem::create_directory(home + "/e");
    std::filesystem::create_directory(home + "/h");
    std::filesystem::create_directory(home + "/j"); // a mount point whose disk is not mounted
    std::ofstream(home + "/drives.conf")
        << "E: e capacity=1025 alloc=thin\nF: gone\nH: h capacity=1025 alloc=thin\nJ: j\n";
    win32::ReloadDriveTable();
    for (char letter : {'E', 'H'}) {
        ASSERT_EQ(FormatDisk(letter, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return GetFormatProgress(letter) == 100; }, std::chrono::seconds(60)));
        ASSERT_EQ(CheckDisk(letter), 2);
    }
    std::filesystem::remove(home + "/e/_NVR_DIR_/AllocFiles.des"); // a lost package table
    ASSERT_EQ(CheckDisk('E'), 1);
    for (char letter : {'E', 'F', 'G', 'H', 'J'})
        ASSERT_EQ(g_NvrDatabase.AddNVRSysDisk(letter), 1);
    // Another program's open store holds its folder's lock file, with a lost package table too.
    HANDLE held = CreateFile("H:/_NVR_DIR_/StoreLock", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    std::filesystem::remove(home + "/h/_NVR_DIR_/AllocFiles.des");

    SERVICE_PARAM params{};
    std::vector<DiskStartNote> notes;
    EXPECT_EQ(InitRecordDisks(&params, FALSE, 600000, &notes), 1);
    EXPECT_EQ(params.diskNum, 1);
    EXPECT_EQ(params.diskLetters[0], 'E');
    EXPECT_EQ(CheckDisk('E'), 2);
    EXPECT_FALSE(std::filesystem::exists(home + "/h/_NVR_DIR_/AllocFiles.des")); // not repaired
    CloseHandle(held);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].letter, 'E');
    EXPECT_EQ(notes[0].kind, DiskStartNote::Repaired);
    EXPECT_EQ(notes[1].letter, 'F');
    EXPECT_EQ(notes[1].kind, DiskStartNote::TargetMissing);
    EXPECT_EQ(notes[1].path, home + "/gone");
    EXPECT_EQ(notes[2].letter, 'G');
    EXPECT_EQ(notes[2].kind, DiskStartNote::NotInTable);
    EXPECT_EQ(notes[2].path, home + "/drives.conf");
    EXPECT_EQ(notes[3].letter, 'H');
    EXPECT_EQ(notes[3].kind, DiskStartNote::InUse);
    EXPECT_EQ(notes[4].letter, 'J');
    EXPECT_EQ(notes[4].kind, DiskStartNote::NoStore);
    EXPECT_EQ(notes[4].path, home + "/j");
    EXPECT_FALSE(std::filesystem::exists(home + "/j/_NVR_DIR_")); // nothing prepared there
}

namespace {

// Recording disk K: (the folder "k" of the program folder) with a prepared store.
void PrepareRecordingDiskK(const std::string& home) {
    std::filesystem::create_directory(home + "/k");
    std::ofstream(home + "/drives.conf") << "K: k capacity=1025 alloc=thin\n";
    win32::ReloadDriveTable();
    ASSERT_EQ(FormatDisk('K', 0), 1);
    ASSERT_TRUE(WaitFor([&] { return GetFormatProgress('K') == 100; }, std::chrono::seconds(60)));
    ASSERT_EQ(g_NvrDatabase.AddNVRSysDisk('K'), 1);
}

} // namespace

// A store that cannot be written (here its package table is read-only) is named with the part that
// cannot be written and kept for playback as it is: not repaired, not called damaged.
TEST(StartupDisks, AStoreThatCannotBeWrittenIsNamedAndKeptForPlayback) {
    tavo::test::TempDatabase db;
    ASSERT_TRUE(db.Ready());
    const std::string home = db.home.string();
    ASSERT_NO_FATAL_FAILURE(PrepareRecordingDiskK(home));
    const std::filesystem::path table = home + "/k/_NVR_DIR_/AllocFiles.des";
    const auto size = std::filesystem::file_size(table);
    std::filesystem::permissions(table,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);

    SERVICE_PARAM params{};
    std::vector<DiskStartNote> notes;
    EXPECT_EQ(InitRecordDisks(&params, FALSE, 600000, &notes), 1);
    ASSERT_EQ(params.diskNum, 1);
    EXPECT_EQ(params.diskLetters[0], 'K'); // its recordings are played back
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].letter, 'K');
    EXPECT_EQ(notes[0].kind, DiskStartNote::PlaybackOnly);
    EXPECT_NE(notes[0].path.find("AllocFiles.des"), std::string::npos) << notes[0].path;
    EXPECT_NE(notes[0].cause.find("cannot be written"), std::string::npos) << notes[0].cause;
    EXPECT_EQ(std::filesystem::file_size(table), size);
    std::filesystem::permissions(table, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(UnwritableStorePart('K'), "");
    EXPECT_EQ(CheckDisk('K'), 2);
}

// On a read-only file system no file of the store is at fault: the store's folder is named.
TEST(StartupDisks, AStoreOnAReadOnlyFileSystemIsNamedByItsFolder) {
    tavo::test::TempDatabase db;
    ASSERT_TRUE(db.Ready());
    const std::string home = db.home.string();
    ASSERT_NO_FATAL_FAILURE(PrepareRecordingDiskK(home));
    tavo::test::ReadOnlyMount readOnly(home + "/k");
    if (!readOnly.Active())
        GTEST_SKIP() << "a read-only file system cannot be mounted here";
    SERVICE_PARAM params{};
    std::vector<DiskStartNote> notes;
    EXPECT_EQ(InitRecordDisks(&params, FALSE, 600000, &notes), 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, DiskStartNote::PlaybackOnly);
    EXPECT_EQ(notes[0].path, "K:/_NVR_DIR_");
}
