/*
 * Exercises the database layer on real files in temporary folders: keys, drive paths, value
 * conversion, error texts and transactions. The fixture creates an encrypted database with two
 * rows for each of its tests, and the tests reopen it through connections of their own. Expected
 * counts and values below depend on those two rows.
 */
#include "platform/ado/ado.h"
#include "platform/win32/test_drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ado;

namespace {

class AdoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs and different tests out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("ado_test_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        path = (dir / "t.mdb").string();
        // This local connection closes at the end of SetUp, so each test opens the file anew.
        Connection c;
        c.Open(path, "secret-key", true);
        c.ExecuteScript(
            "create table T(id integer primary key autoincrement, Name text, Num integer, Big text);");
        // The number in Big is the largest unsigned 64-bit value. It is stored as text because
        // SQLite integers are signed.
        c.Execute("insert into T(Name,Num,Big) values(?,?,?)",
                  {"a'b%c", int32_t(-5), "18446744073709551615"});
        // The bytes are two GBK characters, and the number has its top bit set to test unsigned
        // reading.
        c.Execute("insert into T(Name,Num,Big) values(?,?,?)",
                  {"\xC4\xE3\xBA\xC3", uint32_t(0xFF030201u), "0"});
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(AdoTest, FileIsEncryptedAndWrongKeyFails) {
    EXPECT_FALSE(FileHasPlainHeader(path));
    Connection c;
    try {
        c.Open(path, "wrong-key");
        FAIL() << "opened with a wrong key";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ADO_OPEN);
        EXPECT_NE(e.Description().find("password"), std::string::npos) << e.Description();
    }
    // A failed Open must leave the connection closed.
    EXPECT_FALSE(c.IsOpen());
    EXPECT_THROW(c.Open((dir / "missing.mdb").string(), "secret-key"), _com_error);
    // Without the create flag, a missing file is an error and must not appear as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing.mdb"));
}

// TAVO_DB_KDF_ITER (tests only) sets the key derivation's rounds: a database made with it opens
// with the same setting only, and without it the store's own default is used.
TEST_F(AdoTest, KeyRoundsFollowTheTestSetting) {
    const char* was = std::getenv("TAVO_DB_KDF_ITER");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string saved = was ? was : "";
    const std::string cheap = (dir / "cheap.mdb").string();
    setenv("TAVO_DB_KDF_ITER", "1000", 1);
    {
        // The inner scope closes the file before it is opened again.
        Connection c;
        c.Open(cheap, "secret-key", true);
        c.Execute("create table T(id integer)");
    }
    EXPECT_NO_THROW(Connection().Open(cheap, "secret-key"));
    unsetenv("TAVO_DB_KDF_ITER");
    EXPECT_THROW(Connection().Open(cheap, "secret-key"), _com_error) << "the default rounds differ";
    setenv("TAVO_DB_KDF_ITER", "2000", 1);
    EXPECT_THROW(Connection().Open(cheap, "secret-key"), _com_error);
    // Restores the caller's setting, since later tests in this process read it too.
    if (was)
        setenv("TAVO_DB_KDF_ITER", saved.c_str(), 1);
    else
        unsetenv("TAVO_DB_KDF_ITER");
}

// A database path is the program's: a drive letter reaches the folder the drive table maps it to.
TEST(Ado, OpensDriveLetterPaths) {
    win32::testing::TempProgramFolder home;
    const std::string drive = home.MapFolder('E');
    fs::create_directories(drive + "/data");
    {
        Connection c;
        c.Open("E:\\data\\sys.mdb", "secret-key", true);
        c.ExecuteScript("create table T(id integer);");
    }
    EXPECT_TRUE(fs::exists(drive + "/data/sys.mdb"));
    EXPECT_FALSE(FileHasPlainHeader("E:\\data\\sys.mdb"));
    Connection c;
    EXPECT_NO_THROW(c.Open("E:\\data\\sys.mdb", "secret-key"));
    // The create flag is set, so the failure comes from the unmapped drive and not from a missing
    // file.
    EXPECT_THROW(c.Open("Q:\\data\\sys.mdb", "secret-key", true), _com_error); // no such drive
}

TEST_F(AdoTest, RecordsetWalksRowsByNameAndPosition) {
    Connection c;
    c.Open(path, "secret-key");
    RecordsetPtr rs = c.Execute("select * from T order by id");
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->GetFieldCount(), 4);
    EXPECT_EQ(rs->GetCollect("name").AsText(), "a'b%c"); // names match without regard to case
    // Positions count from 0: id, Name, Num.
    EXPECT_EQ(int32_t(rs->GetCollect(2)), -5);
    EXPECT_EQ(rs->GetCollect("Big").AsUInt64(), UINT64_MAX);
    char small[4];
    rs->GetCollect("Name").CopyTo(small);
    // Four bytes hold three characters and the terminator.
    EXPECT_STREQ(small, "a'b");
    rs->MoveNext();
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->GetCollect("Name").AsText(), "\xC4\xE3\xBA\xC3"); // GBK in, GBK out
    EXPECT_EQ(uint32_t(rs->GetCollect("Num")), 0xFF030201u);
    // Narrowing keeps the lowest byte of 0xFF030201.
    EXPECT_EQ(uint8_t(rs->GetCollect("Num")), 0x01);
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    // Past the last row there is no current record, so reading throws.
    EXPECT_THROW(rs->GetCollect("Name"), _com_error);
}

TEST_F(AdoTest, ErrorsCarryText) {
    Connection c;
    c.Open(path, "secret-key");
    struct Case {
        const char* sql;
        Params params;
    } cases[] = {
        {"insert into T(Nope) values(1)", {}},
        {"select * from Missing", {}},
        {"insert into T(Name) values(?)", {}},
    };
    // The first two cases fail while being compiled, the third because its one placeholder gets no
    // value. Each message must quote the SQL.
    for (const Case& k : cases) {
        try {
            c.Execute(k.sql, k.params);
            ADD_FAILURE() << k.sql;
        } catch (const _com_error& e) {
            EXPECT_FALSE(e.Description().empty());
            EXPECT_NE(e.Description().find(k.sql), std::string::npos) << e.Description();
        }
    }
    RecordsetPtr rs = c.Execute("select * from T");
    EXPECT_THROW(rs->GetCollect("Nope"), _com_error);
    // The table has four columns, so position 9 is out of range.
    EXPECT_THROW(rs->GetCollect(9), _com_error);
}

TEST_F(AdoTest, RollbackRestoresRowsAndAffectedCounts) {
    Connection c;
    c.Open(path, "secret-key");
    c.BeginTrans();
    // Starts at a value no statement reports, to show that Execute wrote the count.
    long affected = -1;
    c.Execute("delete from T", {}, &affected);
    EXPECT_EQ(affected, 2);
    EXPECT_TRUE(c.InTransaction());
    c.RollbackTrans();
    EXPECT_FALSE(c.InTransaction());
    RecordsetPtr rs = c.Execute("select count(*) as N from T");
    EXPECT_EQ(int32_t(rs->GetCollect("N")), 2);
}

} // namespace
