// The system-log search over a database that holds known log rows.
#include "server_harness.h"

#include "db/database.h"
#include "db/log_query.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace harness;

namespace {

// Runs the log search commands against a database holding rows the test put there, and compares
// statuses, batch sizes and entry bytes. SetUp creates the database in a directory of its own and
// names that directory in TAVO_HOME before the pool is opened; the server fixture comes up after
// that. TearDown goes the other way and deletes the directory once the pool is shut. Rows get in
// by Write, or in one test through the queue, and come back by Search.
SYSTEMTIME Day(WORD year, WORD month, WORD day, WORD hour = 12, WORD minute = 0, WORD second = 0) {
    // Nothing here checks the fields, so a test can build a date with month 13. The hour defaults
    // to noon, not midnight, which matters for search bounds.
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    return st;
}

DWORD Seconds(const SYSTEMTIME& st) {
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return DWORD(win32::FileTimeToTime(ft));
}

// Keeps the time in the database's OLE form, while the answers carry it in seconds. Texts too long
// for their field are cut one byte short of its size.
SysLogRecord Row(const SYSTEMTIME& when, LONG major, LONG sub, const char* op = "", const char* ip = "") {
    SysLogRecord r;
    r.LogTime = MakeStoredOleTime(when);
    r.MajorLogType = major;
    r.SubLogType = sub;
    std::strncpy(r.Operator, op, sizeof r.Operator - 1);
    std::strncpy(r.IPAdress, ip, sizeof r.IPAdress - 1);
    return r;
}

class LogTest : public ServerTest {
protected:
    void SetUp() override {
        // Process number and test name keep parallel runs apart; a leftover directory of the same
        // name is removed before use.
        home_ = std::filesystem::temp_directory_path() /
                ("server_log_test_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        setenv("TAVO_HOME", home_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(CreateDatabase((home_ / "sys.mdb").string(), DbPassword(), &error)) << error;
        ASSERT_EQ(DbPool::Open(), 1);
        ServerTest::SetUp();
        uid_ = LoginAdmin();
    }
    void TearDown() override {
        ServerTest::TearDown();
        DbPool::Shutdown();
        std::filesystem::remove_all(home_);
    }
    // Puts the rows in the database directly, past the log queue. The call gets a new[] array that
    // Write does not touch again.
    void Write(std::vector<SysLogRecord> rows) {
        SysLogRecord* batch = new SysLogRecord[rows.size()];
        std::copy(rows.begin(), rows.end(), batch);
        g_NvrDatabase.WriteSysLogBatch(batch, int(rows.size()));
    }
    // The list's batches (count, entry bytes) of a search; the short answer's status first.
    std::vector<std::pair<DWORD, std::vector<BYTE>>> Search(DWORD command, DWORD major, DWORD sub,
                                                            const SYSTEMTIME& from, const SYSTEMTIME& to,
                                                            DWORD user = 0) {
        std::vector<DWORD> words = {major, sub};
        for (const SYSTEMTIME& t : {from, to})
            for (WORD w : {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond})
                words.push_back(w);
        Conn c(port_);
        c.Send(BuildRequest(command, 0x7F000001, user ? user : uid_, words));
        std::vector<std::pair<DWORD, std::vector<BYTE>>> out;
        auto head = c.Recv(16);
        // Element 0 holds the status and no bytes, so the batches start at 1 and an answer without
        // rows has size 1. A short answer that cannot be decoded gives status 0.
        out.push_back({DecodeShortAnswer(head.data(), head.size()).value_or(0), {}});
        const size_t entry = command == cmd::LogSearch ? 68 : 92;
        // Each batch is a length word, a frame type, a count and the entries. Ten entries of 68
        // bytes give a length of 12 + 680 = 692. Another type or a short read ends the list.
        for (;;) {
            auto frame = c.Recv(8);
            if (frame.size() < 8 || GetBE32(frame.data() + 4) != frame::Batch)
                break;
            const DWORD n = GetBE32(c.Recv(4).data());
            EXPECT_EQ(GetBE32(frame.data()), 12 + n * entry);
            out.push_back({n, c.Recv(n * entry)});
        }
        return out;
    }

    std::filesystem::path home_;
    DWORD uid_ = 0;
};

TEST_F(LogTest, BothFormsListConvertedEntriesInBatches) {
    // The order and number of rows matter below: 22 remote, one local, one alarm and one video
    // loss make 25 in the span, answered as 10 + 10 + 5, and entry i is read at i * 68.
    std::vector<SysLogRecord> rows;
    for (int i = 0; i < 22; ++i)
        rows.push_back(Row(Day(2012, 5, 1, 10, 0, WORD(i)), 3, 124, "remote", "10.1.2.3"));
    rows.push_back(Row(Day(2012, 5, 1, 11), 3, 70, "localop"));
    SysLogRecord alarm = Row(Day(2012, 5, 1, 12), 1, 1);
    alarm.AlarmInID = 4;
    alarm.DeviceID = 2;
    rows.push_back(alarm);
    rows.push_back(Row(Day(2012, 5, 1, 13), 1, 7)); // video loss as an exception
    rows.push_back(Row(Day(2007, 1, 1), 3, 124));   // before the default start
    Write(rows);

    // Any type (300) from a start that does not convert: from 2008-08-01 to the given end.
    SYSTEMTIME bad = Day(2012, 13, 1);
    auto got = Search(cmd::LogSearch, 300, 300, bad, Day(2013, 1, 1));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].first, status::Ok);
    EXPECT_EQ(got[1].first, 10u);
    EXPECT_EQ(got[2].first, 10u);
    EXPECT_EQ(got[3].first, 5u);
    std::vector<BYTE> all;
    for (size_t i = 1; i < got.size(); ++i)
        all.insert(all.end(), got[i].second.begin(), got[i].second.end());
    const BYTE* first = all.data();
    EXPECT_EQ(GetBE32(first), Seconds(Day(2012, 5, 1, 10, 0, 0)));
    EXPECT_EQ(GetBE32(first + 4), 3u);
    EXPECT_EQ(GetBE32(first + 8), 124u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 12)), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 28)), "remote");
    EXPECT_EQ(std::vector<BYTE>(first + 44, first + 48), (std::vector<BYTE>{3, 2, 1, 10}));
    const BYTE* local = first + 22 * 68;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(local + 12)), "localop");
    EXPECT_EQ(GetBE32(local + 44), 0u);
    const BYTE* input = first + 23 * 68;
    EXPECT_EQ(GetBE32(input + 52), 3u); // channel of device 2
    EXPECT_EQ(GetBE32(input + 60), 5u); // alarm input 4
    const BYTE* loss = first + 24 * 68;
    EXPECT_EQ(GetBE32(loss + 4), 2u);
    EXPECT_EQ(GetBE32(loss + 8), 33u);

    // The second form: one 92-byte entry a batch, the tail fields moved.
    got = Search(cmd::LogSearchEx, 300, 300, bad, Day(2013, 1, 1));
    ASSERT_EQ(got.size(), 26u);
    // Element 0 is the status, so element 24 is entry 23, the alarm row. Its first 48 bytes match
    // the first form, and channel and input move 20 bytes on, from 52 to 72 and from 60 to 80.
    const auto& ex = got[24].second;
    ASSERT_EQ(ex.size(), 92u);
    EXPECT_EQ(std::vector<BYTE>(ex.begin(), ex.begin() + 48), std::vector<BYTE>(input, input + 48));
    EXPECT_EQ(GetBE32(ex.data() + 52), 0u);
    EXPECT_EQ(GetBE32(ex.data() + 72), 3u);
    EXPECT_EQ(GetBE32(ex.data() + 80), 5u);

    // One type; no rows in the span; the companion command; an account without the log right.
    got = Search(cmd::LogSearch, 3, 70, Day(2012, 1, 1), Day(2013, 1, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, 1u);
    got = Search(cmd::LogSearch, 300, 300, Day(2020, 1, 1), Day(2021, 1, 1));
    EXPECT_EQ(got.size(), 1u);
    Conn next(port_);
    next.Send(BuildRequest(0x111001, 0x7F000001, uid_));
    auto answer = next.Recv(24);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(GetBE32(answer.data() + 8), status::Ok);
    EXPECT_EQ(GetBE32(answer.data() + 20), frame::ListEnd);
    NvrUserRecord admin = Account(0, "admin", "80613");
    admin.NVRRight[4][0] = 0xFFFFFFFFu;
    NvrUserRecord nolog = Account(1, "nolog", "pw");
    nolog.NVRRight[4][0] = 0;
    users_.SetUserList({admin, nolog});
    const DWORD other = Login(port_, "nolog", "pw").userId;
    EXPECT_EQ(Search(cmd::LogSearch, 300, 300, bad, Day(2013, 1, 1), other)[0].first, status::NoRight);
}

// A record queued a moment ago is in the answer: the search writes the queue's records first.
TEST_F(LogTest, ASearchListsRecordsStillQueued) {
    // Stops and frees the queue on every return from the test, a failed ASSERT included.
    struct Running {
        Running() { started = theApp.m_sys.m_SysLogQueue.Start() != 0; }
        ~Running() {
            theApp.m_sys.m_SysLogQueue.Stop();
            theApp.m_sys.m_SysLogQueue.Free();
        }
        bool started = false;
    } queue;
    ASSERT_TRUE(queue.started);
    ASSERT_TRUE(theApp.m_sys.m_SysLogQueue.AddLog(Row(Day(2012, 6, 1, 23, 3, 41), 3, 124)));
    // Both bounds are at noon, so 23:03:41 on 1 June lies between them. No wait separates this
    // from AddLog, so the record may still be queued.
    auto got = Search(cmd::LogSearch, 300, 300, Day(2012, 6, 1), Day(2012, 6, 2));
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].first, 1u);
    EXPECT_EQ(GetBE32(got[1].second.data()), Seconds(Day(2012, 6, 1, 23, 3, 41)));
}

TEST_F(LogTest, ASearchGivesAtMost2000Entries) {
    std::vector<SysLogRecord> rows;
    // One row a second: the last, number 2049, is at 00:34:09. That is 50 rows over the limit; the
    // test checks the total, not which rows are left out.
    for (int i = 0; i < 2050; ++i)
        rows.push_back(Row(Day(2012, 5, 1, WORD(i / 3600), WORD(i / 60 % 60), WORD(i % 60)), 3, 124));
    Write(rows);
    const auto got = Search(cmd::LogSearch, 3, 124, Day(2012, 1, 1), Day(2013, 1, 1));
    DWORD total = 0;
    for (size_t i = 1; i < got.size(); ++i)
        total += got[i].first;
    EXPECT_EQ(total, 2000u);
}

} // namespace
