/*
 * Exercises the system log: single and batched writes, the reuse of rows marked free, ageing, and
 * the queries for the local log page, remote clients and playback. Rows are not deleted by the log
 * page or by ageing; they get a ReuseFlag, which hides them from queries and offers them to the
 * next write. A query is described by one parameter record, and the result pointer that is set
 * decides whether it fills a node list or a vector of remote entries. Entries are built with fixed
 * times in March 2024, so windows and order can be predicted.
 */
#include "tests/support/db_fixture.h"

static SysLogRecord Entry(LONG major, LONG minor, int day = 1, int hour = 12, LONG device = -1) {
    SysLogRecord r;
    SYSTEMTIME t = {};
    // Minute and second are fixed, so an entry is told apart by day and hour alone. The defaults
    // give 2024-03-01 12:05:06.
    t.wYear = 2024, t.wMonth = 3, t.wDay = WORD(day), t.wHour = WORD(hour), t.wMinute = 5, t.wSecond = 6;
    r.LogTime = MakeStoredOleTime(t);
    r.MajorLogType = major, r.SubLogType = minor, r.DeviceID = device;
    return r;
}

static StoredOleTime At(int day, int hour) {
    // Query bounds carry the same 05:06 as the entries: At(1, 0) is 1 March 00:05:06, not
    // midnight.
    return Entry(0, 0, day, hour).LogTime;
}

// Writes n entries in one batch.
static void WriteBatch(CNvrDatabase& db, int n, LONG minor = 80) {
    // The array goes to WriteSysLogBatch and is not used here again.
    auto* batch = new SysLogRecord[n];
    for (int i = 0; i < n; ++i) {
        batch[i] = Entry(3, minor);
    }
    db.WriteSysLogBatch(batch, n);
}

TEST_F(DbFixture, ALogEntryTheDatabaseRefusesIsAnsweredAsFailed) {
    tavo::test::RefusedWrites refused({"SystemLog"});
    // Without working refusal the write would simply succeed and the test would say nothing.
    ASSERT_TRUE(refused.Active());
    EXPECT_EQ(db.WriteSysLog(Entry(3, 80)), 0);
    EXPECT_EQ(Count("SystemLog"), 0);
}

TEST_F(DbFixture, LogBatchesReuseFreeRowsFirst) {
    struct {
        int free;
        int batch;
        long rowsAfter;
    } cases[] = {{0, 40, 140}, {100, 40, 100}, {30, 40, 110}};
    for (const auto& k : cases) {
        Exec("delete from SystemLog");
        WriteBatch(db, 100);
        if (k.free) {
            Exec("update SystemLog set ReuseFlag = 1 where lsh in (select lsh from SystemLog limit ?)",
                 {k.free});
        }
        // Sub-type 81 separates the second batch from the 100 rows of sub-type 80.
        WriteBatch(db, k.batch, 81);
        EXPECT_EQ(Count("SystemLog"), k.rowsAfter) << k.free;
        EXPECT_EQ(Count("SystemLog", "SubLogType = 81 and ReuseFlag = 0"), k.batch) << k.free;
        EXPECT_EQ(Count("SystemLog", "ReuseFlag <> 0"), std::max(0, k.free - k.batch)) << k.free;
    }
    SysLogRecord one = Entry(3, 82);
    // Both values have the top bit set, beyond the signed 64-bit range of an SQLite integer, and
    // must come back bit for bit.
    one.CompoundID = 0xFFFFFFFFFFFFFFFFull;
    one.LinkRecCamera = 0x8000000000000001ull;
    // Exactly one row is freed, so the single write takes it over and the count stays at 110.
    Exec("update SystemLog set ReuseFlag = 1 where lsh = (select min(lsh) from SystemLog)");
    EXPECT_EQ(db.WriteSysLog(one), 1);
    EXPECT_EQ(Count("SystemLog"), 110);
    LogNodeList list;
    LogQueryParam q;
    q.MajorType = 3, q.SubType = 82, q.Start = At(1, 0), q.End = At(2, 0), q.Result = &list;
    ASSERT_EQ(db.QueryLog(q), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Head()->Record.CompoundID, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(list.Head()->Record.LinkRecCamera, 0x8000000000000001ull);
    EXPECT_EQ(list.Head()->Record.AlarmOutID, -1);

    // The log page's delete marks the row; queries no longer return it.
    std::string literal = "#2024/3/1 12:5:6#";
    // The time is passed as a date literal between # signs and equals the entry's own default
    // time.
    EXPECT_EQ(db.SetLogReuseFlag(list.Head()->Record.id, literal.c_str()), 1);
    LogNodeList after;
    q.Result = &after;
    ASSERT_EQ(db.QueryLog(q), 1);
    EXPECT_EQ(after.Count(), 0);
    // This text is no date literal, so the call answers 0.
    EXPECT_EQ(db.SetLogReuseFlag(1, "1 or 1=1"), 0);
}

TEST_F(DbFixture, AgeingMarksRowsOlderThanTheCutoffMinute) {
    // now = 2024-03-31 12:34:56 wall clock; 30 days keep: cutoff 2024-03-01 12:34:00.
    const int64_t now = 1711888496;
    // Thirty days before now is 1 March 12:34:56, and the seconds are dropped. The comparison is
    // strict, so 12:34:00 stays, and so does 12:34:30 although it is 30 days and 26 seconds old.
    struct {
        const char* time;
        bool aged;
    } rows[] = {{"2024-03-01 12:33:59", true},
                {"2024-03-01 12:34:00", false},
                {"2024-03-01 12:34:30", false},
                {"2023-12-31 23:00:00", true}};
    for (const auto& r : rows) {
        Exec("insert into SystemLog(LogTime,ReuseFlag) values(?,0)", {r.time});
    }
    EXPECT_EQ(db.MarkOldLogsReusable(30, now), 1);
    for (const auto& r : rows) {
        EXPECT_EQ(Count("SystemLog", std::string("ReuseFlag = 1 and LogTime = '") + r.time + "'"),
                  r.aged ? 1 : 0)
            << r.time;
    }
}

TEST_F(DbFixture, LogQueriesLocalAndRemoteForms) {
    struct {
        LONG major, minor;
        const char* ip;
        LONG device, alarmIn;
    } rows[] = {
        {1, 1, "", 3, 4},    {1, 3, "", 40, -1},   {1, 7, "", 0, -1},
        {1, 8, "", 0, -1},   {2, 35, "", -1, -1},  {3, 306, "", -1, -1},
        {3, 336, "", 5, -1}, {3, 392, "", 5, -1},  {3, 112, "10.1.2.3", -1, -1},
        {3, 80, "", -1, -1}, {3, 577, "", -1, -1}, {3, 578, "", -1, -1},
    };
    int day = 1;
    auto* batch = new SysLogRecord[std::size(rows)];
    for (const auto& r : rows) {
        SysLogRecord& e = batch[&r - rows];
        // The counter is used as the hour, so the rows run from 01:05:06 to 12:05:06 on 2 March
        // and their order is fixed.
        e = Entry(r.major, r.minor, 2, day++);
        snprintf(e.IPAdress, sizeof e.IPAdress, "%s", r.ip);
        snprintf(e.Operator, sizeof e.Operator, "operator-with-a-long-name");
        e.DeviceID = r.device, e.AlarmInID = r.alarmIn;
    }
    db.WriteSysLogBatch(batch, int(std::size(rows)));

    auto remote = [&](LONG major, LONG sub) {
        std::vector<RemoteLogEntry> out;
        LogQueryParam q;
        q.MajorType = major, q.SubType = sub, q.Start = At(1, 0), q.End = At(3, 0), q.RemoteResult = &out;
        EXPECT_EQ(db.QueryLog(q), 1);
        return out;
    };
    auto alarms = remote(1, -1); // video loss stays out of a remote alarm query
    ASSERT_EQ(alarms.size(), 2u);
    // Remote numbering starts at 1: alarm input 4 becomes port 5 and device 3 becomes channel 4.
    EXPECT_EQ(alarms[0].AlarmInPort, 5u);
    EXPECT_EQ(alarms[0].Channel, 4u);
    EXPECT_EQ(alarms[1].Channel, 40u - 31 + 32);
    // The name is cut to 15 characters plus the terminator.
    EXPECT_STREQ(alarms[0].Operator, "operator-with-a");
    // The stored wall clock is converted as if it were UTC, without a time zone shift.
    EXPECT_EQ(alarms[0].LogTime, 1709341506u); // 2024-03-02 01:05:06 as UTC
    auto exceptions = remote(2, -1);
    ASSERT_EQ(exceptions.size(), 2u);
    // The stored alarm 1/7 is reported as exception 2/33, so it counts here and not among the
    // alarms.
    EXPECT_EQ(exceptions[0].MajorType, 2u);
    EXPECT_EQ(exceptions[0].MinorType, 33u);
    auto all = remote(-1, -1);
    std::vector<DWORD> minors;
    for (const auto& e : all)
        minors.push_back(e.MinorType);
    // Oldest first, with some stored sub-types translated to remote ones. The twelve rows give
    // eleven entries, and alarm 8 appears although the alarm query left it out.
    EXPECT_EQ(minors, (std::vector<DWORD>{1, 3, 33, 8, 35, 82, 87, 112, 80, 577, 578}));
    const RemoteLogEntry& login = all[7];
    const BYTE expected[4] = {10, 1, 2, 3};
    // The address bytes lie in network order, 10 first.
    EXPECT_EQ(memcmp(&login.RemoteHost, expected, 4), 0);
    EXPECT_STREQ(all[8].LocalOperator, "operator-with-a");
    EXPECT_STREQ(all[8].Operator, "");

    LogNodeList emap;
    LogQueryParam q;
    q.MajorType = 3, q.SubType = 772, q.Start = At(1, 0), q.End = At(3, 0), q.Result = &emap;
    ASSERT_EQ(db.QueryLog(q), 1);
    EXPECT_EQ(emap.Count(), 2); // 577 and 578 belong to the e-map category
    LogNodeList none;
    // A window that ends before it starts is an empty result, not an error.
    q.Start = At(3, 0), q.End = At(1, 0), q.Result = &none;
    EXPECT_EQ(db.QueryLog(q), 1);
    EXPECT_EQ(none.Count(), 0);

    LONG cameras[16];
    // Unused places in the camera list hold -1.
    std::fill(std::begin(cameras), std::end(cameras), -1);
    cameras[0] = 0, cameras[1] = 40;
    LogNodeList pb;
    ASSERT_EQ(db.QueryPBAlarmLog(cameras, At(1, 0), At(3, 0), &pb), 1);
    // Device 0 has two alarms and device 40 has one; the alarm of device 3 is not asked for.
    ASSERT_EQ(pb.Count(), 3);
    EXPECT_EQ(pb.Head()->Record.SubLogType, 8); // newest first
}

TEST_F(DbFixture, RemoteQueryStopsAt2000) {
    auto* batch = new SysLogRecord[2100];
    for (int i = 0; i < 2100; ++i)
        batch[i] = Entry(3, 80);
    db.WriteSysLogBatch(batch, 2100);
    std::vector<RemoteLogEntry> out;
    LogQueryParam q;
    q.Start = At(1, 0), q.End = At(2, 0), q.RemoteResult = &out;
    ASSERT_EQ(db.QueryLog(q), 1);
    // The result is cut at 2000 without an error, so the answer is still 1.
    EXPECT_EQ(out.size(), 2000u);
}
