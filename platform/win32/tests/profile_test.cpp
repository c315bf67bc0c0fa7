/*
 * Checks the private profile (INI file) calls by what they return and by the exact bytes they
 * leave on disk. The tests put files into the folder home_, directly or through the calls, and
 * read them back through the API, with ReadFile, or both. Single writes set the standard that
 * batches are compared with, and the last test sets threads and forked processes on one file and
 * looks for lost keys. Two tests end by counting the directory entries, so a file added to them
 * changes the expected number.
 */
#include "platform/win32/win32.h"

#include "test_home.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Profile : public TempHome {};

// A literal with its embedded NULs (without the terminating one).
template <size_t N> std::string Bytes(const char (&text)[N]) {
    // The explicit length keeps the embedded NULs: Bytes("Last C\0\0") has N = 9 and gives 8
    // characters, where the pointer alone would give six.
    return std::string(text, N - 1);
}

// Two tests depend on this text. ListsAndTruncation expects its names in file order, so a new key
// or section here changes the expected strings there too.
const char kWindowsFile[] = "; written by hand\r\n"
                            "[Last Config]\r\n"
                            "  TabCount = 3 \r\n"
                            "Title=\"  quoted  \"\r\n"
                            "Name=\xC4\xE3\xBA\xC3\r\n"
                            "Negative=-12\r\n"
                            "Junk=abc\r\n"
                            "Empty=\r\n"
                            "NoEquals\r\n"
                            "\r\n"
                            "[Other]\r\n"
                            "key=last line without a line end";

TEST_F(Profile, ReadsTheWindowsFormat) {
    WriteFile("a.ini", kWindowsFile);
    char buffer[64];
    // Empty has a value, the empty string, so the default is not used. NoEquals has none and falls
    // back, although ListsAndTruncation finds it among the keys. Quotes are removed but protect
    // the blanks inside them.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"LAST CONFIG", "tabcount", "3"},
        {"last config", "Title", "  quoted  "},
        {"Last Config", "Name", "\xC4\xE3\xBA\xC3"},
        {"Last Config", "Empty", ""},
        {"Other", "KEY", "last line without a line end"},
        {"Other", "missing", "fallback"},
        {"Last Config", "NoEquals", "fallback"},
        {"Nowhere", "key", "fallback"},
    };
    for (const Case& c : cases) {
        // The default is passed with two trailing blanks and comes back without them. The returned
        // length leaves out the terminating NUL.
        DWORD n = GetPrivateProfileString(c.section, c.key, "fallback  ", buffer, sizeof buffer, "a.ini");
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, strlen(c.expected));
    }
    EXPECT_EQ(GetPrivateProfileInt("Last Config", "TabCount", 7, "a.ini"), 3u);
    EXPECT_EQ(INT(GetPrivateProfileInt("Last Config", "Negative", 7, "a.ini")), -12);
    // Text that is no number gives 0, while an empty value gives the default 7, unlike the string
    // call, which returns the empty text.
    EXPECT_EQ(GetPrivateProfileInt("Last Config", "Junk", 7, "a.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Last Config", "Empty", 7, "a.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("Last Config", "Missing", 7, "a.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileString("S", "k", nullptr, buffer, sizeof buffer, "nofile.ini"), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A full path is used as it is; any other lies in the program folder.
    EXPECT_EQ(GetPrivateProfileInt("last config", "tabcount", 0, Path("a.ini").c_str()), 3u);
    std::filesystem::create_directory(Path("CONFIG"));
    WriteFile("CONFIG/b.ini", "[S]\r\nk=5\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, "CONFIG\\b.ini"), 5u);
}

TEST_F(Profile, ListsAndTruncation) {
    WriteFile("a.ini", kWindowsFile);
    char buffer[64];
    // A null section asks for the section names, each ended by a NUL, plus a final NUL that is not
    // counted: n is 12 + 6 = 18 and buffer[18] is that final one.
    DWORD n = GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, sizeof buffer, "a.ini");
    EXPECT_EQ(std::string(buffer, n), Bytes("Last Config\0Other\0"));
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, sizeof buffer, "a.ini"), n);

    n = GetPrivateProfileString("last config", nullptr, nullptr, buffer, sizeof buffer, "a.ini");
    EXPECT_EQ(std::string(buffer, n), Bytes("TabCount\0Title\0Name\0Negative\0Junk\0Empty\0NoEquals\0"));

    n = GetPrivateProfileSection("Other", buffer, sizeof buffer, "a.ini");
    EXPECT_EQ(std::string(buffer, n), Bytes("key=last line without a line end\0"));

    // A list that does not fit: size - 2, the last name cut, two NULs at the end.
    char small[8];
    n = GetPrivateProfileSectionNames(small, sizeof small, "a.ini");
    EXPECT_EQ(n, 6u);
    // Compares the whole buffer, not just the n bytes returned, to prove that both closing NULs
    // lie inside it.
    EXPECT_EQ(std::string(small, 8), Bytes("Last C\0\0"));
    // A value that does not fit: size - 1.
    n = GetPrivateProfileString("Other", "key", "", small, sizeof small, "a.ini");
    EXPECT_EQ(n, 7u);
    EXPECT_STREQ(small, "last li");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
}

TEST_F(Profile, WritesByteForByte) {
    // The order matters for the bytes below: the third write finds its section despite the other
    // case and puts Name ahead of [Other], and the fourth replaces the value in place, keeping the
    // spelling TabCount.
    EXPECT_TRUE(WritePrivateProfileString("Last Config", "TabCount", "3", "w.ini"));
    EXPECT_TRUE(WritePrivateProfileString("Other", "x", "1", "w.ini"));
    EXPECT_TRUE(WritePrivateProfileString("LAST CONFIG", "Name", "\xC4\xE3", "w.ini"));
    EXPECT_TRUE(WritePrivateProfileString("last config", "TABCOUNT", "4", "w.ini"));
    EXPECT_EQ(ReadFile("w.ini"), "[Last Config]\r\nTabCount=4\r\nName=\xC4\xE3\r\n[Other]\r\nx=1\r\n");

    // A null value deletes the key, a null key the whole section. Deleting a section that is not
    // there still succeeds.
    EXPECT_TRUE(WritePrivateProfileString("Last Config", "TabCount", nullptr, "w.ini"));
    EXPECT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, "w.ini"));
    EXPECT_TRUE(WritePrivateProfileString("Missing", nullptr, nullptr, "w.ini"));
    EXPECT_EQ(ReadFile("w.ini"), "[Last Config]\r\nName=\xC4\xE3\r\n");

    // Keys compare without their surrounding blanks; a key written with a trailing blank keeps it.
    EXPECT_TRUE(WritePrivateProfileString("L", "Count ", "1", "b.ini"));
    EXPECT_TRUE(WritePrivateProfileString("L", "count", "2", "b.ini"));
    EXPECT_TRUE(WritePrivateProfileString("L", "Mode ", "3", "b.ini"));
    EXPECT_EQ(ReadFile("b.ini"), "[L]\r\nCount =2\r\nMode =3\r\n");
    char text[8] = "";
    EXPECT_EQ(GetPrivateProfileString("L", "Mode  ", "", text, sizeof text, "b.ini"), 1u);
    EXPECT_STREQ(text, "3");
    EXPECT_EQ(GetPrivateProfileInt("L", "Count", 0, "b.ini"), 2u);
    // Removed so that the directory count at the end covers just w.ini and h.ini.
    std::filesystem::remove(Path("b.ini"));

    // Comments, blank lines and a missing final line end survive an edit.
    WriteFile("h.ini", "; c\r\n[A]\r\nk=1\r\n\r\n[B]\nz=2");
    // A new key goes after the last entry of its section, ahead of the blank line. In [B] the
    // unfinished line z=2 first gets a \r\n, while the bare \n after the section name stays.
    EXPECT_TRUE(WritePrivateProfileString("a", "new", "v", "h.ini"));
    EXPECT_TRUE(WritePrivateProfileString("b", "y", "3", "h.ini"));
    EXPECT_TRUE(WritePrivateProfileString("C", "k", "4", "h.ini"));
    EXPECT_EQ(ReadFile("h.ini"), "; c\r\n[A]\r\nk=1\r\nnew=v\r\n\r\n[B]\nz=2\r\ny=3\r\n[C]\r\nk=4\r\n");

    // Deleting from a file that does not exist creates nothing.
    EXPECT_TRUE(WritePrivateProfileString("A", "k", nullptr, "none.ini"));
    EXPECT_FALSE(std::filesystem::exists(Path("none.ini")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_), {}), 2); // no temporary files left
}

TEST_F(Profile, StructsCarryAChecksum) {
    const BYTE record[4] = {0x01, 0x02, 0xFF, 0x7A};
    // The bytes are stored in hex, followed by their sum modulo 256: 0x01 + 0x02 + 0xFF + 0x7A =
    // 0x17C, so the text ends in 7C.
    ASSERT_TRUE(WritePrivateProfileStruct("RecentLogin", "Key", record, sizeof record, "s.ini"));
    EXPECT_EQ(ReadFile("s.ini"), "[RecentLogin]\r\nKey=0102FF7A7C\r\n");

    BYTE out[4] = {};
    EXPECT_TRUE(GetPrivateProfileStruct("recentlogin", "key", out, sizeof out, "s.ini"));
    EXPECT_EQ(0, memcmp(out, record, sizeof out));

    // The size asked for must equal the stored one: with four bytes on file, both five and three
    // fail.
    BYTE other[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(GetPrivateProfileStruct("RecentLogin", "Key", other, sizeof other, "s.ini"));
    EXPECT_FALSE(GetPrivateProfileStruct("RecentLogin", "Key", other, 3, "s.ini"));
    EXPECT_EQ(other[0], 9); // untouched

    // Lower-case digits must read as well. Bad ends in 7D where the sum gives 7C, and Odd has a G
    // in place of a hex digit.
    WriteFile("s.ini", "[RecentLogin]\r\nKey=0102ff7a7c\r\nBad=0102FF7A7D\r\nOdd=01G2FF7A7C\r\n");
    EXPECT_TRUE(GetPrivateProfileStruct("RecentLogin", "Key", out, sizeof out, "s.ini"));
    memset(out, 0, sizeof out);
    EXPECT_FALSE(GetPrivateProfileStruct("RecentLogin", "Bad", out, sizeof out, "s.ini"));
    EXPECT_FALSE(GetPrivateProfileStruct("RecentLogin", "Odd", out, sizeof out, "s.ini"));
    EXPECT_FALSE(GetPrivateProfileStruct("RecentLogin", "None", out, sizeof out, "s.ini"));
    EXPECT_EQ(out[0], 0);
}

// A batch gives the file the bytes its writes one by one would give, and nothing before Commit.
TEST_F(Profile, BatchWritesAsSingleWritesWouldInOneRewrite) {
    const BYTE record[3] = {0x10, 0x20, 0xF0};
    const std::string start = "; c\r\n[A]\r\nk=1\r\nold=x\r\n\r\n[B]\nz=2";
    WriteFile("single.ini", start);
    WriteFile("batch.ini", start);
    win32::ProfileBatch batch("batch.ini");
    // Some edits depend on their order: y is added to [B] before that section is deleted, so it
    // must not show up in the result, and K=5 changes the existing k without renaming it.
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {
        {"a", "new", "v"}, {"A", "K", "5"},         {"a", "old", nullptr}, {"C", "k", "4"},
        {"b", "y", "3"},   {"B", nullptr, nullptr}, {"D", "k", "1"},       {"Missing", nullptr, nullptr},
    };
    for (const Write& w : writes) {
        ASSERT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "single.ini"));
        batch.WriteString(w.section, w.key, w.value);
    }
    ASSERT_TRUE(WritePrivateProfileStruct("S", "r", record, sizeof record, "single.ini"));
    batch.WriteStruct("S", "r", record, sizeof record);
    // Queued writes are counted, not changes to the file: eight entries and the struct make 9,
    // although deleting Missing changes nothing.
    EXPECT_EQ(batch.Pending(), std::size(writes) + 1);
    EXPECT_EQ(ReadFile("batch.ini"), start);
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(batch.Pending(), 0u);
    EXPECT_EQ(ReadFile("batch.ini"), ReadFile("single.ini"));
    EXPECT_EQ(ReadFile("batch.ini"), "; c\r\n[A]\r\nk=5\r\nnew=v\r\n\r\n[C]\r\nk=4\r\n[D]\r\nk=1\r\n"
                                     "[S]\r\nr=1020F020\r\n");
    BYTE out[3] = {};
    EXPECT_TRUE(GetPrivateProfileStruct("s", "R", out, sizeof out, "batch.ini"));
    EXPECT_EQ(0, memcmp(out, record, sizeof out));

    // A file that cannot be written fails the whole batch, which stays pending; so does a write
    // without a section.
    win32::ProfileBatch nowhere("nofolder\\x.ini");
    nowhere.WriteString("A", "k", "1");
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(nowhere.Pending(), 1u);
    win32::ProfileBatch invalid("batch.ini");
    // This write is valid, so a batch applied piece by piece would set k to 9; the read below
    // still finds the 5 committed earlier.
    invalid.WriteString("A", "k", "9");
    invalid.WriteString(nullptr, "k", "1");
    EXPECT_FALSE(invalid.Commit());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, "batch.ini"), 5u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_), {}), 2); // no temporary files left
}

// Reads answer from what the file holds now, also after a change of the same size made at once by
// another writer; a reader answers from the file as it was when it was made.
TEST_F(Profile, ReadsSeeEveryChangeAndAReaderKeepsItsReading) {
    WriteFile("r.ini", "[S]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, "r.ini"), 1u);
    const win32::ProfileReader reader("r.ini");
    for (const char* value : {"2", "3"}) {
        // Overwrites one byte in place: "[S]\r\n" fills offsets 0 to 4 and "k=" 5 and 6, so the
        // digit is at 7. The temporary stream is destroyed at the end of the statement, which
        // flushes the digit before the read.
        std::fstream(Path("r.ini"), std::ios::in | std::ios::out | std::ios::binary).seekp(7) << value;
        EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, "r.ini"), UINT(std::atoi(value)));
    }
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "4", "r.ini"));
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, "r.ini"), 4u);
    // Replaces the file without the API, which last wrote k=4; a write that started from
    // remembered contents would bring the 4 back.
    WriteFile("r.ini", "[S]\r\nk=5\r\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "j", "6", "r.ini")); // edits what the file holds
    EXPECT_EQ(ReadFile("r.ini"), "[S]\r\nk=5\r\nj=6\r\n");

    EXPECT_EQ(reader.GetInt("S", "k", 0), 1u);
    char text[8] = "";
    EXPECT_EQ(reader.GetString("s", "K", "", text, sizeof text), 1u);
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(reader.GetString("S", "none", "d", text, sizeof text), 1u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    BYTE out[1] = {};
    EXPECT_FALSE(reader.GetStruct("S", "k", out, sizeof out));
    const win32::ProfileReader missing("none.ini");
    EXPECT_EQ(missing.GetInt("S", "k", 7), 7u);
}

TEST_F(Profile, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kKeys = 40;
    auto write = [](int writer) {
        bool written = true;
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "w" + std::to_string(writer) + "k" + std::to_string(k);
            // The call stands left of && so that it still runs after an earlier write has failed.
            written = WritePrivateProfileString(writer % 2 ? "Odd" : "Even", key.c_str(),
                                                std::to_string(k).c_str(), "c.ini") &&
                      written;
        }
        return written;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // Forked before the threads start: fork copies just the calling thread, so a lock held by
        // another one would stay locked in the child.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // _exit keeps the copied test process from running on into the fixture's cleanup and
            // further tests; the exit status carries the result to the parent.
            _exit(write(kWriters + p) ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    std::atomic<bool> allWritten{true};
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&, t] {
            if (!write(t)) {
                allWritten = false;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(allWritten);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Threads are writers 0 to 3 and children 4 and 5, which makes 240 keys. The default -1 turns
    // into the largest UINT and equals no k, so a lost key with value 0 is noticed too.
    for (int writer = 0; writer < kWriters + 2; ++writer) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "w" + std::to_string(writer) + "k" + std::to_string(k);
            EXPECT_EQ(GetPrivateProfileInt(writer % 2 ? "Odd" : "Even", key.c_str(), -1, "c.ini"), UINT(k))
                << key;
        }
    }
}

} // namespace
