/*
 * Checks creating, opening and sharing the encrypted database, then the small helpers and tables
 * that the rest builds on. Most tests go through the fixture's database object, which borrows
 * connections from the shared pool; the tests that alter the file or the password shut the pool
 * down first and open it again afterwards. The pool is process-wide state, as are the log sink and
 * the environment variables, so a test that changes one of them puts it back before it ends.
 * Failures are judged by return value, by the text of the last error and by what is left in the
 * tables.
 */
#include "tests/support/db_fixture.h"
#include "platform/win32/test_drives.h"

#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST_F(DbFixture, FreshDatabaseHasEveryTableAndIsEncrypted) {
    EXPECT_FALSE(ado::FileHasPlainHeader(DbPool::DatabasePath()));
    // SQLite adds sqlite_sequence by itself for autoincrement columns, so it is left out of the
    // count. A table added to the schema changes the 39.
    EXPECT_EQ(Count("sqlite_master", "type = 'table' and name <> 'sqlite_sequence'"), 39);
    // The buffer starts with other text, so the comparison below proves that the call wrote the
    // version.
    char version[32] = "untouched";
    EXPECT_TRUE(db.GetNVRDbVersion(version));
    EXPECT_STREQ(version, "1.0");
    std::string error;
    EXPECT_FALSE(CreateDatabase(DbPool::DatabasePath(), DbPassword(), &error)); // never overwrites
    EXPECT_NE(error.find("exists"), std::string::npos);
}

// The database file and the settings file are reached by program paths: a drive letter names the
// folder the drive table maps it to.
TEST(DbFiles, DatabaseOnADriveLetterPathAndTheSettingsFile) {
    win32::testing::TempProgramFolder home;
    // The mapping gives the real folder behind the letter, which lets the test look for the file
    // without going through the program's own path handling.
    const std::string drive = home.MapFolder('E');
    std::string error;
    ASSERT_TRUE(CreateDatabase("E:\\sys.mdb", DbPassword(), &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(drive + "/sys.mdb"));
    EXPECT_FALSE(CreateDatabase("E:\\sys.mdb", DbPassword(), &error));
    // The message quotes the path as the caller gave it, not the folder it maps to.
    EXPECT_EQ(error, "\"E:\\sys.mdb\" already exists");

    // With no settings file yet, the built-in password applies.
    EXPECT_EQ(DbAdminPassword(), "80613");
    {
        std::FILE* f = std::fopen((home.Path() + "/tavo.settings").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The first key begins with the wanted key's name, so a lookup by prefix would answer
        // "no". The CRLF line ends must not become part of the value either.
        std::fputs("# settings\r\nAdminPasswordOld=no\r\nAdminPassword=x7\r\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(DbAdminPassword(), "x7");
}

TEST_F(DbFixture, PoolRefusesWrongPassword) {
    DbPool::Shutdown();
    // The variable overrides the password the pool opens with. It has to be unset before the next
    // Open, which is expected to succeed on the same file.
    setenv("TAVO_DatabasePassword", "not-the-key", 1);
    EXPECT_EQ(DbPool::Open(), 0);
    EXPECT_FALSE(DbPool::LastError().empty());
    unsetenv("TAVO_DatabasePassword");
    EXPECT_EQ(DbPool::Open(), 1);
    // Without a connection every operation answers failure instead of waiting.
    DbPool::Shutdown();
    // The two calls below must return at once with -1; a wait for a free connection would hang
    // here, since no connection exists to be released.
    LONG flags[16];
    EXPECT_EQ(db.SetNVRShortKey(flags), -1);
    EXPECT_EQ(db.GetNVRShortKey(flags), -1);
    // The program never creates the file.
    std::filesystem::remove(home / "sys.mdb");
    EXPECT_EQ(DbPool::Open(), 0);
    EXPECT_FALSE(std::filesystem::exists(home / "sys.mdb"));
}

// An empty file opens as a database without tables and a damaged one may open and fail later: both
// are refused with the reason, and a new database is created readable by its owner only.
TEST_F(DbFixture, PoolRefusesAnEmptyOrDamagedDatabase) {
    DbPool::Shutdown();
    const auto path = home / "sys.mdb";
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The complete file is kept in memory, both to build the damaged variants and to restore the
    // database at the end.
    const std::string whole = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // With more than 8192 bytes, cutting at 4096 really loses data and the overwritten variant has
    // more than one page of wrong bytes.
    ASSERT_GT(whole.size(), 8192u);
    struct Case {
        const char* what;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty", "", "lacks"},
        {"cut after its first page", whole.substr(0, 4096), ""},
        {"pages overwritten", whole.substr(0, 4096) + std::string(whole.size() - 4096, '\x5a'), ""},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Open reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        // A leftover write-ahead log or its index belongs to the previous content. SQLite could
        // replay it into the new file, and the case would no longer test the bytes just written.
        std::filesystem::remove(home / "sys.mdb-wal");
        std::filesystem::remove(home / "sys.mdb-shm");
        EXPECT_EQ(DbPool::Open(), 0) << c.what;
        EXPECT_NE(DbPool::LastError().find(c.reason), std::string::npos)
            << c.what << ": " << DbPool::LastError();
        EXPECT_NE(DbPool::LastError().find("sys.mdb"), std::string::npos) << DbPool::LastError();
        LONG flags[16];
        EXPECT_EQ(db.GetNVRShortKey(flags), -1) << c.what;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    // The original bytes open again, so the refusals came from the content and left no lasting
    // state in the pool.
    EXPECT_EQ(DbPool::Open(), 1) << DbPool::LastError();
}

// A database file that cannot be written is refused with the reason, not opened to lose every write.
TEST_F(DbFixture, PoolRefusesADatabaseThatCannotBeWritten) {
    DbPool::Shutdown();
    const std::string path = (home / "sys.mdb").string();
    // The file bound read-only onto itself, in a mount namespace of this test process; its folder
    // stays writable.
    const bool readOnly =
        unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Mounting needs privileges that a test run may lack, hence the skip. The tree is made private
    // first so that the mounts do not spread out of this namespace, and read-only takes a second,
    // remounting call because a first bind ignores that flag.
    if (!readOnly) {
        GTEST_SKIP() << "the file cannot be made read-only here";
    }
    EXPECT_EQ(DbPool::Open(), 0);
    EXPECT_NE(DbPool::LastError().find("cannot be written"), std::string::npos) << DbPool::LastError();
    EXPECT_NE(DbPool::LastError().find("sys.mdb"), std::string::npos) << DbPool::LastError();
    DbPool::Shutdown();
    // A lazy detach succeeds even while something still holds the file. The same file must then
    // open, which shows that only the read-only mount caused the refusal.
    ASSERT_EQ(umount2(path.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(DbPool::Open(), 1) << DbPool::LastError();
}

// Eight threads share five connections, so some saves have to wait for a release. Each thread
// keeps to its own device slot, so what it reads back can only be its own last save.
TEST_F(DbFixture, ConcurrentSavesFromMoreThreadsThanConnections) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The slot number is captured by value, because the loop variable moves on while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                NvrDevRecord dev;
                dev.IsUsed = 1;
                // The value is unique across threads: thread 7 ends at 7 * 100 + 19 = 719, and a
                // row mixed up between slots would show.
                dev.ServPort = t * 100 + i;
                if (db.SetNVRDeviceInfo(t, dev) != 1 || db.GetNVRDeviceInfo(t, dev) != 1 ||
                    dev.ServPort != t * 100 + i) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // The 160 saves leave one row per slot, since saving a slot again replaces its row.
    EXPECT_EQ(Count("DeviceInfo"), 8);
}

// Guards g_log, which the borrowing thread can extend through the sink while the test thread
// searches it.
static std::mutex g_logMutex;
static std::vector<std::string> g_log;
static void CaptureLog(const char* line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // The line is copied into a string, so the caller's buffer need not outlive the call.
    g_log.push_back(line);
}
static bool LogHas(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const auto& line : g_log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Empties the pool, lets a second thread block in Acquire, and then frees one chosen entry to see
// that the waiter gets exactly that one.
TEST_F(DbFixture, SixthBorrowerWaitsVisiblyUntilARelease) {
    DbSetLogSink(CaptureLog);
    DbPoolEntry* held[DbPool::kSize];
    for (auto& entry : held) {
        entry = DbPool::TryAcquire();
        ASSERT_NE(entry, nullptr);
    }
    // TryAcquire answers null on an empty pool, where Acquire waits.
    EXPECT_EQ(DbPool::TryAcquire(), nullptr);
    std::atomic<DbPoolEntry*> sixth{nullptr};
    std::thread borrower([&] { sixth = DbPool::Acquire(); });
    // Polls for at most 500 * 10 ms = 5 s and goes on as soon as the waiting line is logged, so
    // the release below happens while the thread is really blocked.
    for (int i = 0; i < 500 && !LogHas("waiting"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(LogHas("all 5 connections busy, waiting"));
    EXPECT_EQ(sixth.load(), nullptr);
    // Entry 2 is the only free one after this, so the sixth borrower must receive it.
    DbPool::Release(held[2]);
    borrower.join();
    EXPECT_EQ(sixth.load(), held[2]);
    EXPECT_TRUE(LogHas("connection 2 free after"));
    DbPool::Release(sixth.load());
    // Entry 2 is missing here because it was already returned through the sixth borrower;
    // releasing it again would give one connection back twice.
    for (int i : {0, 1, 3, 4}) {
        DbPool::Release(held[i]);
    }
    DbSetLogSink(nullptr);
}

// IsSafeSqlText trims its argument in place and answers 0 for a quote or a percent sign. The
// trimming happens for refused text too: " 50% " comes back as "50%" with answer 0.
TEST(DbHelpers, SafeTextKeysAndTimes) {
    struct {
        const char* in;
        int safe;
        const char* out;
    } texts[] = {
        {"", 1, ""}, {" \t\r\n", 1, ""}, {"  ab  ", 1, "ab"}, {"a'b", 0, "a'b"}, {" 50% ", 0, "50%"}};
    for (const auto& t : texts) {
        std::string s = t.in;
        EXPECT_EQ(IsSafeSqlText(s), t.safe) << t.in;
        EXPECT_EQ(s, t.out);
    }
    EXPECT_EQ(DevChanID(0, 0), 0);
    // The channel sits in the upper 16 bits and the device in the lower: 15 * 65536 + 63.
    EXPECT_EQ(DevChanID(63, 15), 0x000F003F);
    EXPECT_EQ(DevChanID(3, 2), 131075);
    EXPECT_EQ(DevChanID(5, 1), 65541);
    // Alarm keys are decimal: 3 * 100000 + 5 * 100 + 12.
    EXPECT_EQ(AlarmID(3, 5, 12), 300512);
    FILETIME ft;
    TimeToFileTime(0, &ft);
    // FILETIME counts 100 ns steps from 1601, and this is the count at the Unix epoch.
    EXPECT_EQ(uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, 116444736000000000ULL);
    EXPECT_EQ(FileTimeToTime(ft), 0);
}

// A column value's display text by its variant type: dates as "yyyy-mm-dd hh:mm:ss" to the nearest
// second, currency as the user's language writes money (Chinese, then English).
TEST(DbHelpers, VariantTexts) {
    // Only the type tag is replaced and the stored value stays, which gives types that have no
    // constructor of their own.
    auto typed = [](ado::_variant_t v, uint16_t type) {
        v.vt = ado::VarType(type);
        return v;
    };
    auto date = [&](double days) { return typed(days, ado::VT_DATE); };
    auto money = [&](int64_t tenThousandths) { return typed(tenThousandths, 6); };
    const char* const had = getenv("TAVO_LANGID");
    // Copied before the first setenv, which may invalidate the text that getenv pointed to. Later
    // the old pointer serves only as a test for null.
    const std::string saved = had ? had : "";
    auto yuan = [](const char* amount) { return "\xA3\xA4" + std::string(amount); }; // GBK fullwidth sign
    struct Case {
        ado::_variant_t value;
        std::string chinese, english;
    };
    // Dates are days from 1899-12-30, and a negative one counts its fraction forward from the day:
    // -1.25 is day -1 at 0.25, so 12-29 06:00. Money is in ten-thousandths rounded half away from
    // zero: 50 is 0.005 and shows as 0.01. INT64_MIN has no positive counterpart, so its sign
    // cannot simply be flipped.
    const Case cases[] = {
        {ado::_variant_t(int32_t(-7)), "-7", "-7"},
        {typed(int32_t(300), ado::VT_I2), "300", "300"},
        {typed(int32_t(255), ado::VT_UI1), "255", "255"},
        {typed(1.5, ado::VT_R4), "1.500000", "1.500000"},
        {typed(int32_t(1), ado::VT_BOOL), "-1", "-1"},
        {ado::_variant_t::Null(), "", ""},
        {ado::_variant_t(), "", ""},
        {ado::_variant_t("x"), "x", "x"},
        {typed(int32_t(5), 9), "", ""}, // a type without a text
        {date(0), "1899-12-30 00:00:00", "1899-12-30 00:00:00"},
        {date(45000.5), "2023-03-15 12:00:00", "2023-03-15 12:00:00"},
        {date(45351 + 86399.0 / 86400), "2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {date(45351.9999999), "2024-03-01 00:00:00", "2024-03-01 00:00:00"}, // rounds to the next day
        {date(-1.25), "1899-12-29 06:00:00", "1899-12-29 06:00:00"},
        {date(2958465.5), "9999-12-31 12:00:00", "9999-12-31 12:00:00"},
        {date(-657435.5), "", ""}, // before the year 100
        {money(12345678), yuan("1,234.57"), "$1,234.57"},
        {money(0), yuan("0.00"), "$0.00"},
        {money(50), yuan("0.01"), "$0.01"},
        {money(-5000), yuan("-0.50"), "-$0.50"},
        {money(10000000000000), yuan("1,000,000,000.00"), "$1,000,000,000.00"},
        {money(INT64_MIN), yuan("-922,337,203,685,477.58"), "-$922,337,203,685,477.58"},
    };
    for (bool english : {false, true}) {
        setenv("TAVO_LANGID", english ? "0x0409" : "0x0804", 1);
        for (const Case& c : cases)
            EXPECT_EQ(VariantToText(c.value), english ? c.english : c.chinese) << "type " << c.value.vt;
    }
    // A variable that was not set before is removed rather than left behind as an empty one.
    had ? setenv("TAVO_LANGID", saved.c_str(), 1) : unsetenv("TAVO_LANGID");
}

TEST_F(DbFixture, SmallTables) {
    LONG flags[16];
    // Without a row the answer is -1, yet the flags are filled with the default 1 and nothing is
    // written.
    EXPECT_EQ(db.GetNVRShortKey(flags), -1);
    for (LONG f : flags) {
        EXPECT_EQ(f, 1);
    }
    EXPECT_EQ(Count("ShortKey"), 0);
    LONG saved[16] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1};
    EXPECT_EQ(db.SetNVRShortKey(saved), 1);
    // The second save meets an existing row and must succeed as well.
    EXPECT_EQ(db.SetNVRShortKey(saved), 1);
    EXPECT_EQ(db.GetNVRShortKey(flags), 1);
    EXPECT_EQ(0, memcmp(flags, saved, sizeof saved));

    char disks[26] = {};
    // The return value is the number of disks, so an empty table gives 0 and not a failure.
    EXPECT_EQ(db.GetNVRSysDisk(disks), 0);
    EXPECT_EQ(db.DelNVRSysDisk(), 1);
    EXPECT_EQ(db.AddNVRSysDisk('D'), 1);
    EXPECT_EQ(db.AddNVRSysDisk('E'), 1);
    EXPECT_EQ(db.GetNVRSysDisk(disks), 2);
    EXPECT_EQ(std::string(disks, 2), "DE");
}

TEST_F(DbFixture, VersionTextLength) {
    struct {
        size_t length;
        // Text of 30 characters is the longest accepted. One of 31 is refused whole, not cut, and
        // the buffer keeps what it held.
        bool copied;
    } cases[] = {{30, true}, {31, false}};
    for (const auto& k : cases) {
        Exec("update Version set DatabaseVersion = ?", {std::string(k.length, 'v')});
        char buffer[32] = "keep";
        EXPECT_EQ(db.GetNVRDbVersion(buffer), k.copied) << k.length;
        EXPECT_EQ(std::string(buffer), k.copied ? std::string(k.length, 'v') : "keep");
    }
    Exec("delete from Version");
    char buffer[32];
    EXPECT_FALSE(db.GetNVRDbVersion(buffer));
}
