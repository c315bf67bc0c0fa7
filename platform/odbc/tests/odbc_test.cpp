/*
 * Checks the driver list, the SQL subset and the life of a connection by writing real workbooks
 * into a temporary folder. The tests open a CDatabase with a string from Connect, run statements,
 * close it and compare what ReadWorkbook finds in the file with the expected rows. Statements are
 * passed in GBK, while the expected cells are UTF-8 literals, so the conversion is checked on the
 * way.
 */
#include "platform/odbc/odbc.h"

#include "platform/win32/codepage.h"
#include "tests/support/program_folder.h"
#include "tests/support/workbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using tavo::test::ReadWorkbook;
using Rows = std::vector<std::vector<std::string>>;

// Has the same form as the string built by odbc::WriteWorkbook, with the driver and READONLY open
// to change for the refusal cases.
std::string Connect(const std::string& path, const std::string& driver = ODBC_EXCEL_DRIVER,
                    const std::string& readOnly = "FALSE") {
    return "DRIVER={" + driver + "};DSN='';FIRSTROWHASNAMES=1;READONLY=" + readOnly + ";CREATE_DB=\"" + path +
           "\";DBQ=" + path;
}

TEST(Odbc, TheInstalledDriversNameTheExcelDriverAndNeedRoomForTheWholeList) {
    char list[2000];
    // Filled with 'x' so that the zero bytes checked below can only come from the call.
    std::memset(list, 'x', sizeof list);
    WORD used = 0;
    ASSERT_TRUE(SQLGetInstalledDrivers(list, sizeof list, &used));
    EXPECT_STREQ(list, ODBC_EXCEL_DRIVER);
    EXPECT_NE(std::strstr(list, "Excel"), nullptr);
    // The 2 stands for the zero byte after the name and the one of the closing empty name.
    EXPECT_EQ(used, std::strlen(list) + 2);
    EXPECT_EQ(list[used - 1], '\0');
    // One byte too few is enough for a refusal, as the list is never cut short.
    EXPECT_FALSE(SQLGetInstalledDrivers(list, WORD(used - 1), &used));
    EXPECT_EQ(odbc::FirstDriverContaining("Excel"), ODBC_EXCEL_DRIVER);
    EXPECT_EQ(odbc::FirstDriverContaining("excel"), ""); // case-sensitive
}

TEST(Odbc, StatementsMakeAWorkbookThatAnOutsideReaderOpens) {
    tavo::test::TempFolder folder;
    const std::string path = folder / "logs.xls";
    CDatabase db;
    ASSERT_TRUE(db.OpenEx(Connect(path).c_str(), CDatabase::noOdbcDialog)) << db.LastError();
    EXPECT_TRUE(std::filesystem::exists(path)); // the connection makes the file
    const std::string time = win32::Utf8ToGbk("日志时间"), user = win32::Utf8ToGbk("用户名");
    // The brackets let the second column's name hold a blank; the other two are bare GBK words.
    ASSERT_TRUE(db.ExecuteSQL(
        ("CREATE TABLE LogExportFile (  " + time + " TEXT,  [Log type] TEXT,  " + user + " TEXT ) ").c_str()))
        << db.LastError();
    ASSERT_TRUE(
        db.ExecuteSQL(("INSERT INTO LogExportFile( " + time + " ,  [Log type] ,  " + user +
                       " ) VALUES( '2025-03-10 08:00:00',  'it''s',  '" + win32::Utf8ToGbk("管理员") + "')")
                          .c_str()));
    // Names in another order, and none at all: every column in the table's order.
    ASSERT_TRUE(
        db.ExecuteSQL(("insert into logexportfile(" + user + ", [LOG TYPE]) values('u', 't')").c_str()));
    // The row before this one named only two columns: 'u' goes to index 2, 't' to index 1, and
    // index 0 stays empty, which gives {"", "t", "u"} below.
    ASSERT_TRUE(db.ExecuteSQL("INSERT INTO LogExportFile VALUES('a', 'b', 'c')"));
    // A table without rows still gets its worksheet, with the column names alone.
    ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE Second (One TEXT)"));
    ASSERT_TRUE(db.Close()) << db.LastError();
    EXPECT_FALSE(db.IsOpen());
    // Close() renamed the temporary file, so nothing is left under its name.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const auto book = ReadWorkbook(path);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->size(), 2u);
    EXPECT_EQ((*book)[0].name, "LogExportFile");
    EXPECT_EQ((*book)[0].rows, (Rows{{"日志时间", "Log type", "用户名"},
                                     {"2025-03-10 08:00:00", "it's", "管理员"},
                                     {"", "t", "u"},
                                     {"a", "b", "c"}}));
    EXPECT_EQ((*book)[1].name, "Second");
    EXPECT_EQ((*book)[1].rows, (Rows{{"One"}}));
}

TEST(Odbc, RefusedStatementsLeaveWhatWasDoneBeforeThem) {
    tavo::test::TempFolder folder;
    const std::string path = folder / "partial.xls";
    CDatabase db;
    ASSERT_TRUE(db.OpenEx(Connect(path).c_str()));
    ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE LogShow ( LogTime TEXT,  User TEXT )"));
    ASSERT_TRUE(db.ExecuteSQL("INSERT INTO LogShow( LogTime ,  User ) VALUES( 'one' ,  'two' )"));
    // Most of these fail while the tokens are read in order: in 'it's' the text ends after it, and
    // the word s stands where a comma or bracket is due. The empty statement reaches the final
    // "unsupported statement".
    const char* const refused[] = {
        "INSERT INTO LogShow( LogTime ,  User ) VALUES( 'it's' ,  'x' )", // the quote ends the value early
        "INSERT INTO LogShow( LogTime ) VALUES( 'a', 'b' )",              // more values than names
        "INSERT INTO LogShow( Nobody ) VALUES( 'a' )",                    // no such column
        "INSERT INTO Other VALUES( 'a' )",                                // no such table
        "INSERT INTO LogShow VALUES( 'a', 'b'",                           // not closed
        "INSERT INTO LogShow VALUES( 'a', 'b) ",                          // quote not closed
        "CREATE TABLE LogShow ( A TEXT )",                                // exists
        "CREATE TABLE Log Show ( A TEXT )",                               // a blank in the name
        "CREATE TABLE Twice ( A TEXT, a TEXT )",                          // a column named twice
        "CREATE TABLE [a:b] ( A TEXT )",                                  // not a worksheet name
        "CREATE TABLE T ( A )",                                           // no type
        "DROP TABLE LogShow",
        "",
    };
    for (const char* sql : refused) {
        EXPECT_FALSE(db.ExecuteSQL(sql)) << sql;
        // A successful statement clears the error text, so each refusal has to set it anew.
        EXPECT_FALSE(db.LastError().empty()) << sql;
    }
    ASSERT_TRUE(db.Close());
    const auto book = ReadWorkbook(path);
    ASSERT_TRUE(book);
    // None of the refused CREATE TABLE statements may leave a worksheet behind, nor a refused
    // INSERT a row.
    ASSERT_EQ(book->size(), 1u);
    EXPECT_EQ((*book)[0].rows, (Rows{{"LogTime", "User"}, {"one", "two"}}));
}

TEST(Odbc, ConnectionsThatCannotBeMadeOrWrittenAreRefused) {
    tavo::test::TempFolder folder;
    const std::string path = folder / "a.xls";
    // `why` is not compared with LastError(); it only labels a failed expectation.
    struct Case {
        std::string connect;
        const char* why;
    } cases[] = {
        {Connect(path, "Microsoft Access Driver (*.mdb)"), "not an installed driver"},
        {"DRIVER={" ODBC_EXCEL_DRIVER "};DBQ=" + path, "no CREATE_DB"},
        {Connect(folder / "missing/a.xls"), "the folder does not exist"},
        {Connect(path) + ";DRIVER={" ODBC_EXCEL_DRIVER, "a brace left open"},
        {Connect(path.substr(0, 3) + ";" + path.substr(3)), "a ';' in the unquoted DBQ"},
    };
    // A fresh connection for each case, since OpenEx also refuses when one is already open.
    for (const Case& c : cases) {
        CDatabase db;
        EXPECT_FALSE(db.OpenEx(c.connect.c_str())) << c.why;
        EXPECT_FALSE(db.IsOpen()) << c.why;
    }
    CDatabase readOnly;
    // READONLY=TRUE does not stop the connection from opening; only the statements are refused.
    ASSERT_TRUE(readOnly.OpenEx(Connect(path, ODBC_EXCEL_DRIVER, "TRUE").c_str()));
    EXPECT_FALSE(readOnly.ExecuteSQL("CREATE TABLE T ( A TEXT )"));

    // A workbook that cannot be written: the failure is reported and no file is left.
    const std::string blocked = folder / "blocked.xls";
    CDatabase db;
    ASSERT_TRUE(db.OpenEx(Connect(blocked).c_str()));
    ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE T ( A TEXT )"));
    // Made after OpenEx, so the failure comes from Close(): a directory cannot be opened as the
    // output file.
    std::filesystem::create_directory(blocked + ".part"); // the temporary name is taken
    EXPECT_FALSE(db.Close());
    EXPECT_FALSE(db.LastError().empty());
    // OpenEx had created this file empty, so its absence shows that the failed Close() removed it.
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

} // namespace
