/*
 * Checks the configuration tables one group at a time: what a load gives without rows, how values
 * are packed into columns, which rows a save replaces, and which dependent rows a delete takes
 * along. Saves and loads go through the database object, while Exec, Count and Column look at the
 * stored rows or plant unusual ones directly. Linkage is the common thread: detections, alarm
 * inputs and exceptions share the Actions and GuardTime tables, keyed by an alarm number made of
 * type, device and channel. Return values differ between methods, with -1, 0 and false all used
 * for a missing row, so each is checked as it stands.
 */
#include "tests/support/db_fixture.h"
#include "platform/win32/process.h"

#include <algorithm>

// Raw column value of the first matching row, on a connection of its own.
static int64_t Column(const std::string& sql, const ado::Params& params = {}) {
    // A separate connection sees only what has been committed, so a value found here really
    // reached the database.
    ado::Connection c;
    c.Open(DbPool::DatabasePath(), DbPassword());
    auto rs = c.Execute(sql, params);
    // INT64_MIN stands for no row, which keeps it apart from the values the tests expect, -1 and 0
    // included.
    return rs->IsEOF() ? INT64_MIN : rs->GetCollect(0).AsInt64();
}

TEST_F(DbFixture, DevicesAndCameras) {
    NvrDevRecord dev;
    EXPECT_EQ(db.GetNVRDeviceInfo(4, dev), -1);
    EXPECT_EQ(dev.IsUsed, 0); // defaults kept
    struct {
        LONG state;
        LONG disabled, large;
    } states[] = {{0x8080, 1, 1}, {0x80, 1, 0}, {0x8000, 0, 1}, {0, 0, 0}};
    for (const auto& k : states) {
        Exec("delete from DeviceInfo");
        Exec("insert into DeviceInfo(DeviceID,IsUsed,DevIP,CameraState) values(4,1,?,?)",
             {"192.168.100.200.extra-long-text", k.state});
        NvrDevRecord d;
        ASSERT_EQ(db.GetNVRDeviceInfo(4, d), 1);
        EXPECT_EQ(d.IsDisabled, k.disabled) << k.state;
        EXPECT_EQ(d.IsLargeBufferModel, k.large) << k.state;
        EXPECT_STREQ(d.DevIP, "192.168.100.200"); // cut to the field
    }
    // Three slots share one address, because the update below goes by address and must reach all
    // of them.
    for (int slot : {1, 2, 3}) {
        NvrDevRecord d;
        snprintf(d.DevIP, sizeof d.DevIP, "10.0.0.9");
        ASSERT_EQ(db.SetNVRDeviceInfo(slot, d), 1);
    }
    EXPECT_EQ(db.SetNVRValidCameras("10.0.0.9", 7), 1);
    EXPECT_EQ(Count("DeviceInfo", "ValidCameras = 7"), 3);
    EXPECT_EQ(db.SetNVRValidCameras("x' or '1'='1", 9), 1); // a text is a value, never SQL
    // The quoted text matched no address, so no row changed, and the call still counts as done.
    EXPECT_EQ(Count("DeviceInfo", "ValidCameras = 9"), 0);

    Exec("insert into NVRCameraInfo(iDevID,iChan,cCameraID,CameraName) values(6,0,'keep0','a')");
    Exec("insert into NVRCameraInfo(iDevID,iChan,cCameraID,CameraName) values(6,1,'keep1','b')");
    NvrCamRecord cam;
    snprintf(cam.CameraName, sizeof cam.CameraName, "same");
    // Both rows of device 6 are updated, whatever channel they had, and their cCameraID stays.
    EXPECT_EQ(db.SetNVRCamBaseInfo(6, 2, cam), 1);
    EXPECT_EQ(Count("NVRCameraInfo", "iDevID = 6 and iChan = 2 and CameraName = 'same'"), 2);
    EXPECT_EQ(Count("NVRCameraInfo", "cCameraID like 'keep%'"), 2);
}

TEST_F(DbFixture, SchedulesAndTemplates) {
    RecSchedInfo sched;
    // A missing schedule answers -1 but leaves the record with its defaults, which the next lines
    // rely on when they save it.
    EXPECT_EQ(db.GetNVRRecSchedule(0, 0, sched), -1);
    EXPECT_EQ(sched.PreRecordTime, 3);
    EXPECT_EQ(sched.PostRecordTime, 5);
    EXPECT_EQ(sched.TemplateIndex, -1);
    // Day 2, second period of the day: 08:30 to 17:45 with type 2.
    sched.Sched[2][1] = {8, 30, 17, 45, 2};
    sched.TemplateIndex = -1;
    ASSERT_EQ(db.SetNVRRecSchedule(0, 0, sched), 1);
    EXPECT_EQ(Count("RecSchedule"), 7);
    // The period is packed one byte per part, from the top: 0x08 = 8, 0x1E = 30, 0x11 = 17, 0x2D =
    // 45.
    EXPECT_EQ(Column("select RecSched_RecTime1 from RecSchedule where DayIdx = 2"), 0x081E112D);
    RecSchedInfo loaded;
    loaded.Sched[2][1].Reserved[0] = 0x77; // the upper bytes of the type are left as they were
    ASSERT_EQ(db.GetNVRRecSchedule(0, 0, loaded), 1);
    EXPECT_EQ(loaded.TemplateIndex, -1);
    EXPECT_EQ(loaded.Sched[2][1].StartHour, 8);
    EXPECT_EQ(loaded.Sched[2][1].StartMin, 30);
    EXPECT_EQ(loaded.Sched[2][1].EndHour, 17);
    EXPECT_EQ(loaded.Sched[2][1].EndMin, 45);
    EXPECT_EQ(loaded.Sched[2][1].RecType, 2);
    EXPECT_EQ(loaded.Sched[2][1].Reserved[0], 0x77);
    // Used as an index, day 9 would write outside the seven days of the record, so the row is
    // passed over and the load still succeeds.
    Exec("update RecSchedule set DayIdx = 9 where DayIdx = 6"); // outside the week: skipped
    EXPECT_EQ(db.GetNVRRecSchedule(0, 0, loaded), 1);

    RecSchedTemplateInfo t[10];
    ASSERT_EQ(db.GetNVRRecSchedTemplate(t), 1);
    EXPECT_EQ(Count("RecSchedTemplate"), 0); // defaults returned, not written
    struct {
        int index;
        const char* nameUtf8;
        BYTE startHour, endHour, endMin, type;
    } defaults[] = {{0, "一般模式", 0, 23, 59, 1},     {1, "办公室模式", 8, 19, 59, 1},
                    {2, "商店模式", 10, 21, 59, 1},    {3, "高度警戒模式", 0, 23, 59, 1},
                    {4, "节省磁盘模式", 0, 23, 59, 2}, {5, "模板6", 0, 0, 0, 0},
                    {9, "模板10", 0, 0, 0, 0}};
    for (const auto& k : defaults) {
        EXPECT_EQ(win32::GbkToUtf8(t[k.index].TemplateName), k.nameUtf8);
        EXPECT_EQ(t[k.index].TemplateID, k.index);
        EXPECT_EQ(t[k.index].PreRecordTime, 3);
        EXPECT_EQ(t[k.index].PostRecordTime, 5);
        // The ready-made plan is the same for each day and uses only the first period.
        for (const auto& day : t[k.index].Sched) {
            EXPECT_EQ(day[0].StartHour, k.startHour);
            EXPECT_EQ(day[0].EndHour, k.endHour);
            EXPECT_EQ(day[0].EndMin, k.endMin);
            EXPECT_EQ(day[0].RecType, k.type);
            EXPECT_EQ(day[1].EndHour, 0);
        }
    }
    ASSERT_EQ(db.SetNVRRecSchedTemplate(t), 1);
    // Ten templates with one row per day.
    EXPECT_EQ(Count("RecSchedTemplate"), 70);

    CameraViewCfg view;
    EXPECT_EQ(db.SetNVRCameraColor(1, 0, 10, 20, 30, 40), 1);
    EXPECT_EQ(Count("CameraView"), 0); // a channel without a row stays without one
    ASSERT_EQ(db.SetNVRCameraView(1, 0, view), 1);
    // The brightness is cut to its low byte: 0x10A is stored as 0x0A.
    EXPECT_EQ(db.SetNVRCameraColor(1, 0, 0x10A, 20, 30, 40), 1);
    ASSERT_EQ(db.GetNVRCameraView(1, 0, view), 1);
    EXPECT_EQ(view.Brightness, 0x0A);
    EXPECT_EQ(view.Contrast, 20);
    EXPECT_EQ(view.Hue, 30);
    EXPECT_EQ(view.Saturation, 40);
}

// Follows the linkage rows through their life: written with an enabled detection, left alone on
// request, dropped with a disabled detection, and removed with the channel.
TEST_F(DbFixture, DetectionsLinkageAndChannelDeletion) {
    struct {
        int kind;
        LONG alarmId;
    } keys[] = {{3, 300500}, {2, 200500}, {4, 400500}};
    MoveDetectCfg move;
    move.Enable = 1;
    // Four presets share one column, the first in the lowest byte: 1, 2, 3, 255 become 0xFF030201.
    move.Trig.Preset[0] = 1, move.Trig.Preset[1] = 2, move.Trig.Preset[2] = 3, move.Trig.Preset[3] = 255;
    move.Trig.RelayOutClose[3] = 0xDEADBEEF;
    // A period on the last day shows that all seven guard rows are loaded, and loaded into the
    // right place.
    move.Trig.GuardTime[6][7] = {1, 2, 3, 4};
    VLDetectCfg vl;
    vl.Enable = 1;
    ShelterDetectCfg shelter;
    shelter.EnableHideAlarm = 1;
    ASSERT_EQ(db.SetNVRMoveDetect(5, 0, move), 1);
    ASSERT_EQ(db.SetNVRVLDetect(5, 0, vl), 1);
    ASSERT_EQ(db.SetNVRShelterDetect(5, 0, shelter), 1);
    for (const auto& k : keys) {
        EXPECT_EQ(Count("Actions", "AlarmID = " + std::to_string(k.alarmId)), 1) << k.kind;
        // One linkage row goes with seven guard time rows, one per day.
        EXPECT_EQ(Count("GuardTime", "AlarmID = " + std::to_string(k.alarmId)), 7) << k.kind;
    }
    // The column is a signed 32-bit value, so the expected number is negative and needs the cast
    // through int32_t.
    EXPECT_EQ(Column("select Preset00 from Actions where AlarmID = 300500"), int64_t(int32_t(0xFF030201)));
    MoveDetectCfg back;
    ASSERT_EQ(db.GetNVRMoveDetect(5, 0, back), 1);
    EXPECT_EQ(0, memcmp(&back.Trig, &move.Trig, sizeof move.Trig));

    // The flag to leave the linkage alone, then a disabled detection drops its linkage.
    move.Enable = 0;
    // With 1 as the last argument the detection is saved without touching its linkage, so the row
    // stays although the detection is now disabled.
    ASSERT_EQ(db.SetNVRMoveDetect(5, 0, move, 1), 1);
    EXPECT_EQ(Count("Actions", "AlarmID = 300500"), 1);
    ASSERT_EQ(db.SetNVRMoveDetect(5, 0, move), 1);
    EXPECT_EQ(Count("Actions", "AlarmID = 300500") + Count("GuardTime", "AlarmID = 300500"), 0);
    // With no linkage row left, the load succeeds and the trigger part keeps what the caller had
    // put in.
    MoveDetectCfg kept;
    kept.Trig.HandleType = 0x55;
    ASSERT_EQ(db.GetNVRMoveDetect(5, 0, kept), 1);
    EXPECT_EQ(kept.Trig.HandleType, 0x55u);

    // Deleting slot 2 clears its rows in every per-channel table, PTZ included, and keeps the
    // linkage of the slot's alarm input.
    ASSERT_EQ(db.SetNVRMoveDetect(2, 0, back), 1);
    // Type 1 is an alarm input, with key 100200. It has the same device number as the deleted
    // channel but does not belong to it.
    ASSERT_EQ(db.SetNVRAlarmAction(1, 2, 0, move.Trig), 1);
    PtzPreset preset;
    preset.PstID = 4, preset.IsUsed = 1;
    ASSERT_EQ(db.SetNVRPTZPreset(2, 0, preset), 1);
    ChanParam block;
    block.Cruise[1].CruiseID = 1, block.Cruise[1].IsUsed = 1;
    block.Track[0].TrackID = 0, block.Track[0].IsUsed = 1;
    ASSERT_EQ(db.SetNVRPTZCruiseList(2, 0, block), 1);
    ASSERT_EQ(db.SetNVRPTZTrack(2, 0, block.Track), 1);
    NvrDevRecord dev;
    ASSERT_EQ(db.SetNVRDeviceInfo(2, dev), 1);
    ASSERT_EQ(db.DeleteCameraChannel(2, 0), 1);
    // For channel 0 the combined key equals the device number, hence 2.
    for (const char* table : {"PTZPreset", "PTZCruise", "PTZTrack", "MoveDetect"}) {
        EXPECT_EQ(Count(table, "DevChanID = 2"), 0) << table;
    }
    EXPECT_EQ(Count("DeviceInfo"), 0);
    EXPECT_EQ(Count("Actions", "AlarmID = 300200"), 0);
    EXPECT_EQ(Count("Actions", "AlarmID = 100200"), 1);
}

// Covers the three ways PTZ data is stored: presets one row at a time, cruises as a whole list,
// and cruise points packed into one number each.
TEST_F(DbFixture, PtzPresetsCruisesTracks) {
    ChanParam block;
    EXPECT_EQ(db.GetNVRPTZParam(5, 0, block), 1); // no rows: defaults kept, still 1
    EXPECT_EQ(block.Preset[0].PstID, -1);
    for (int entry : {2, 5}) {
        PtzPreset p;
        // Creates presets 22 and 25, of which only 25 starts out disabled.
        p.PstID = 20 + entry, p.IsUsed = 1, p.Disable = BYTE(entry == 5);
        snprintf(p.PstName, sizeof p.PstName, "p%d", entry);
        ASSERT_EQ(db.SetNVRPTZPreset(5, 0, p), 1);
    }
    PtzPreset unused;
    unused.PstID = 22; // IsUsed 0: deletes its row, inserts nothing
    ASSERT_EQ(db.SetNVRPTZPreset(5, 0, unused), 1);
    // Clears the disable flag of preset 25 alone; the first argument is the combined device and
    // channel key.
    EXPECT_EQ(db.SetNVRPTZPresetDisable(5, 25, 0), 1);
    ChanParam cruise;
    cruise.Cruise[4].CruiseID = 4, cruise.Cruise[4].IsUsed = 1;
    cruise.Cruise[4].Points[0] = {3, 10};
    ASSERT_EQ(db.SetNVRPTZCruiseList(5, 0, cruise), 1);
    // A point is packed as dwell time * 65536 + preset number: 10 * 65536 + 3.
    EXPECT_EQ(Column("select pstInfo00 from PTZCruise"), 655363);
    ASSERT_EQ(db.GetNVRPTZParam(5, 0, block), 1);
    // Presets are loaded from the front of the array in row order, not placed by their number.
    // With 22 deleted, 25 takes the first place and the second keeps its default.
    EXPECT_EQ(block.Preset[0].PstID, 25);
    EXPECT_EQ(block.Preset[0].Disable, 0);
    EXPECT_EQ(block.Preset[1].PstID, -1);
    // Cruises are placed by their number, so cruise 4 comes back at index 4.
    EXPECT_EQ(block.Cruise[4].Points[0].PresetNum, 3);
    EXPECT_EQ(block.Cruise[4].Points[0].DwellTime, 10);
    EXPECT_EQ(block.Cruise[4].Points[1].PresetNum, 0xFFFF); // stored 0: kept
    ChanParam none;
    // The list is saved as a whole, so one without a used cruise clears the channel's rows.
    ASSERT_EQ(db.SetNVRPTZCruiseList(5, 0, none), 1);
    EXPECT_EQ(Count("PTZCruise"), 0);
}

// An empty user table makes the load itself create the administrator, in memory and in the
// database. The password comes from the setting when there is one.
TEST_F(DbFixture, UsersAndTheBuiltInAdministrator) {
    struct {
        const char* setting;
        const char* password;
    } cases[] = {{nullptr, "80613"}, {"s3cret", "s3cret"}};
    for (const auto& k : cases) {
        Exec("delete from NVRUser");
        // The rights are cleared along with the user, or the count of five below could include
        // rows from the previous case.
        Exec("delete from UserRight");
        if (k.setting) {
            setenv("TAVO_AdminPassword", k.setting, 1);
        }
        std::vector<NvrUserRecord> users;
        EXPECT_EQ(db.GetNVRUserInfo(users), 1);
        // Unset before the assertions that can leave the test, so a failure does not carry the
        // setting into later tests.
        unsetenv("TAVO_AdminPassword");
        ASSERT_EQ(users.size(), 1u);
        EXPECT_STREQ(users[0].cUserName, "admin");
        EXPECT_STREQ(users[0].cPassword, k.password);
        EXPECT_EQ(users[0].UserType, 0);
        // Both words of right types 0 to 3 are fully set; for type 4 only the first word is
        // checked.
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(users[0].NVRRight[t][0], 0xFFFFFFFFu);
            EXPECT_EQ(users[0].NVRRight[t][1], 0xFFFFFFFFu);
        }
        EXPECT_EQ(users[0].NVRRight[4][0], 0xFFFFFFFFu);
        EXPECT_EQ(Count("NVRUser"), 1);
        EXPECT_EQ(Count("UserRight"), 5);
    }
    // A right type of 9 would index past the record's five types. The row is skipped and the user
    // still loads.
    Exec("insert into UserRight(UserID,RightType,NVRRight0) values(0,9,1)"); // outside 0..4: ignored
    std::vector<NvrUserRecord> users;
    EXPECT_EQ(db.GetNVRUserInfo(users), 1);
    EXPECT_EQ(users.size(), 1u);
}

// Each save deletes its old rows and inserts new ones, so it must be one transaction: a refusal in
// the middle has to bring the old rows back.
TEST_F(DbFixture, SaveThatFailsHalfwayLeavesThePreviousRows) {
    std::vector<NvrUserRecord> users(2);
    snprintf(users[0].cUserName, sizeof users[0].cUserName, "alice");
    users[1].UserID = 1;
    snprintf(users[1].cUserName, sizeof users[1].cUserName, "bob");
    ASSERT_EQ(db.SetNVRUserInfo(users), 1);
    RecSchedInfo sched;
    sched.IsRecord = 1;
    ASSERT_EQ(db.SetNVRRecSchedule(3, 0, sched), 1);
    // The marker values, 7 here and IsRecord above, tell the old rows from the defaults that the
    // failing saves try to write.
    TrigParam trig;
    trig.HandleType = 7;
    ASSERT_EQ(db.SetNVRAlarmAction(1, 4, 0, trig), 1);

    // Statements that the store refuses part-way through each save.
    Exec("create trigger RefuseUser before insert on NVRUser when new.cUserName = 'boom' "
         "begin select raise(abort, 'refused'); end");
    // The triggers are created after the first saves, which insert the same days. Days 0 to 3 go
    // in before this one refuses day 4, so there is something to roll back.
    Exec("create trigger RefuseDay before insert on RecSchedule when new.DayIdx = 4 "
         "begin select raise(abort, 'refused'); end");
    Exec("create trigger RefuseGuard before insert on GuardTime when new.DayIndex = 5 "
         "begin select raise(abort, 'refused'); end");
    // Only the second user is refused, after the first one has been inserted.
    std::vector<NvrUserRecord> bad = users;
    snprintf(bad[1].cUserName, sizeof bad[1].cUserName, "boom");
    // The saves run while the array is initialised, one after the other in the order written. The
    // loop then only compares their results with the rows that are left.
    struct {
        const char* what;
        int result;
        const char* table;
        long rows;
    } cases[] = {
        {"users", db.SetNVRUserInfo(bad), "NVRUser", 2},
        {"schedule", db.SetNVRRecSchedule(3, 0, RecSchedInfo()), "RecSchedule", 7},
        {"linkage", db.SetNVRAlarmAction(1, 4, 0, TrigParam()), "GuardTime", 7},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.result, -1) << k.what;
        EXPECT_EQ(Count(k.table), k.rows) << k.what;
    }
    std::vector<NvrUserRecord> loaded;
    ASSERT_EQ(db.GetNVRUserInfo(loaded), 1);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_STREQ(loaded[1].cUserName, "bob"); // no administrator came back
    // Seven rows alone could also be new ones; the value shows that they are the old ones.
    EXPECT_EQ(Column("select IsRecord from RecSchedule where DayIdx = 0"), 1);
    // Type 1, device 4, channel 0 gives key 100400.
    EXPECT_EQ(Column("select HandleType from Actions where AlarmID = 100400"), 7);
}

TEST_F(DbFixture, LoadsSurviveABadColumn) {
    // A table that lacks one of its columns.
    Exec("drop table MailInfo");
    Exec("create table MailInfo(Body text, SMTPAdr text, SMTPPort integer)");
    Exec("insert into MailInfo(SMTPAdr) values('x')");
    // The record starts with its own defaults. A load that fails must not change any of it, so
    // both the text set here and the default port are expected afterwards.
    MailInfoRecord mail;
    snprintf(mail.SMTPAdr, sizeof mail.SMTPAdr, "unchanged");
    EXPECT_EQ(db.GetNVRMailInfo(mail), -1);
    EXPECT_STREQ(mail.SMTPAdr, "unchanged");
    EXPECT_EQ(mail.SMTPPort, 25u);
}

TEST_F(DbFixture, InputsOutputsAndExceptions) {
    SensorDeviceRecord input;
    input.IsUsed = 1;
    ASSERT_EQ(db.SetNVRSensorDevice(7, input), 1);
    EXPECT_EQ(Count("SensorDevice"), 1);
    // A used but not enabled input has no linkage, and enabling it adds the row with key 100700.
    EXPECT_EQ(Count("Actions", "AlarmID = 100700"), 0);
    input.Enable = 1;
    input.Trig.AudioIndex = 3;
    ASSERT_EQ(db.SetNVRSensorDevice(7, input), 1);
    EXPECT_EQ(Count("Actions", "AlarmID = 100700"), 1);
    // The call gets a bare pointer and places records by their number, so the array has to hold
    // all 96.
    std::vector<SensorDeviceRecord> inputs(96);
    ASSERT_EQ(db.GetNVRSensorDeviceList(inputs.data()), 1);
    EXPECT_EQ(inputs[7].Trig.AudioIndex, 3);
    EXPECT_EQ(inputs[6].IsUsed, 0);
    ASSERT_EQ(db.DelNVRSensorDevice(7), 1);
    // Deleting the input takes its linkage and guard times along.
    EXPECT_EQ(Count("SensorDevice") + Count("Actions") + Count("GuardTime"), 0);

    ExcptInfoRecord ex;
    ex.type = 10;
    ASSERT_EQ(db.SetNVRExcptInfo(10, ex), 1);
    // The key is 10 * 100000. Unlike detections and inputs, an exception keeps its linkage while
    // disabled.
    EXPECT_EQ(Count("Actions", "AlarmID = 1000000"), 1); // kept though not enabled
    ASSERT_EQ(db.DelNVRExcptInfo(10), 1);
    EXPECT_EQ(Count("ExcptInfo") + Count("Actions"), 0);
    ExcptInfoRecord prepared;
    prepared.type = 6;
    // No row exists for type 6, so the prepared record comes back as it was.
    EXPECT_EQ(db.GetNVRExcptInfo(6, prepared), -1);
    EXPECT_EQ(prepared.type, 6u);

    RelayDeviceRecord relay;
    relay.IsUsed = 1;
    ASSERT_EQ(db.SetNVRRelayDevice(5, relay), 1);
    // Numbers run from 0 to 95. This row would land just past the array, so the load has to skip
    // it.
    Exec("insert into RelayDevice(RelayDeviceID,IsUsed) values(96,1)");
    std::vector<RelayDeviceRecord> relays(96);
    ASSERT_EQ(db.GetNVRRelayDeviceList(relays.data()), 1);
    EXPECT_EQ(relays[5].IsUsed, 1);
    EXPECT_EQ(relays[4].IsUsed, 0);
    // The handle belongs to the running program and keeps its default of -1 after a load.
    EXPECT_EQ(relays[5].Handle, -1);
}

// An empty table gives usable settings, but a load must not store them: only a save creates rows.
// Fields without a default keep the caller's content.
TEST_F(DbFixture, EmptyTablesGiveDefaultsWithoutWriting) {
    SystemParamRecord sys;
    // The record is zeroed so that the values found below can only come from the load, not from
    // its constructor.
    memset(static_cast<void*>(&sys), 0, sizeof sys);
    snprintf(sys.OSuser, sizeof sys.OSuser, "keep");
    EXPECT_EQ(db.GetNVRSystem(sys), 1);
    EXPECT_STREQ(sys.CappicPath, "C:\\CapPic");
    EXPECT_STREQ(sys.CutPath, "C:\\PlaybackClip");
    EXPECT_EQ(sys.urgentRecTime, 30u);
    EXPECT_EQ(sys.LogSaveDays, 30u);
    EXPECT_EQ(sys.Beep, 1);
    EXPECT_EQ(sys.ChannelChange, 5u);
    EXPECT_EQ(sys.Enable, 1);
    EXPECT_STREQ(sys.OSuser, "keep");
    NetRecord net;
    EXPECT_EQ(db.GetNVRNet(net), 1);
    // Only the beginning of the name is fixed, so the rest is not compared.
    EXPECT_EQ(std::string(net.DvrName).rfind("Tavo-2000", 0), 0u);
    EXPECT_EQ(net.ClientPort, 8000u);
    EXPECT_EQ(net.MaxConnect, 128u);
    EXPECT_EQ(net.HttpPort, 80u);
    EXPECT_EQ(net.AlarmPort, 7200u);
    DdnsConfig ddns;
    snprintf(ddns.dnsUser, sizeof ddns.dnsUser, "keep");
    // Answers 0 although the defaults are filled in, while the system and network loads above
    // answer 1.
    EXPECT_EQ(db.GetNVRDDNS(ddns), 0);
    EXPECT_EQ(ddns.dnsIndex, 1);
    EXPECT_EQ(ddns.dnsPort, 80);
    EXPECT_STRNE(ddns.dnsServDomain, "");
    EXPECT_STREQ(ddns.dnsUser, "keep");
    CToolList sounds;
    // The list receives four default sounds, numbered from 0, while their file names count from 1.
    EXPECT_EQ(db.GetNVRAlmSoundInfo(sounds), 1);
    ASSERT_EQ(sounds.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto* a = static_cast<const AudioFileRecord*>(sounds.GetNode(i)->m_pbuf);
        EXPECT_EQ(a->FileID, i);
        // The program's folder as its own path names it, then the sound: backslashes only.
        char module[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileName(nullptr, module, MAX_PATH), 0u);
        std::string folder = module;
        // Cuts the program's file name and keeps the last backslash, so the sound folder can be
        // appended directly.
        folder.erase(folder.find_last_of('\\') + 1);
        EXPECT_EQ(std::string(a->FilePath), folder + "AudioFile\\SOUND" + std::to_string(i + 1) + ".WAV");
        EXPECT_EQ(std::string(a->FilePath).find('/'), std::string::npos) << a->FilePath;
    }
    POS_BASIC pos[16];
    EXPECT_FALSE(db.GetNVRPOSBasic(pos));
    EXPECT_EQ(pos[0].POSID, -1);
    for (const char* table : {"System", "Net", "DDNS", "AudioFile", "POSBasic"}) {
        EXPECT_EQ(Count(table), 0) << table;
    }
    // A reboot time round trip through its text form.
    sys.RebootTime.SetDate((3 * 3600 + 30 * 60) / 86400.0);
    ASSERT_EQ(db.SetNVRSystem(sys), 1);
    // The second save must replace the single row, not add another.
    ASSERT_EQ(db.SetNVRSystem(sys), 1);
    EXPECT_EQ(Count("System"), 1);
    ado::Connection c;
    c.Open(DbPool::DatabasePath(), DbPassword());
    // Hour, minute and second are written without leading zeros, so 03:30:00 is stored as 3:30:0.
    EXPECT_EQ(c.Execute("select RebootTime from System")->GetCollect(0).AsText(), "3:30:0");
}

TEST_F(DbFixture, GroupsEmapAndPos) {
    CPrwGroup g;
    g.Used = 1;
    g.Wnd[3] = 17;
    EXPECT_EQ(db.GetNVRPrevGroupInfo(2, g), -1);
    // The answer tells which way the save went: -1 when the group was new and has been inserted, 0
    // when existing rows were updated. Here -1 is no failure.
    EXPECT_EQ(db.SetNVRPrevGroup(2, g), -1); // first save inserts
    EXPECT_EQ(Count("GroupItem"), 16);
    Exec("delete from GroupItem where WndIndex = 9");
    EXPECT_EQ(db.SetNVRPrevGroup(2, g), 0); // then updates, restoring the lost window
    EXPECT_EQ(Count("PrevGroup"), 1);
    EXPECT_EQ(Count("GroupItem"), 16);
    // Windows run from 0 to 15. Window 16 lies outside the record and must not be loaded into it.
    Exec("insert into GroupItem(GroupID,WndIndex,DeviceID) values(2,16,5)");
    CPrwGroup back;
    EXPECT_EQ(db.GetNVRPrevGroupInfo(2, back), 0);
    EXPECT_EQ(back.Wnd[3], 17);
    EXPECT_EQ(back.Used, 1);

    EMAP_INFO map;
    EXPECT_TRUE(db.AddNVREmap(&map));
    EXPECT_EQ(map.Maplsh, 1);
    // A new map gets the highest number plus one. With maps 7, 1 and 2 present that is 8; counting
    // rows would give 4.
    Exec("update EmapInfo set Maplsh = 7");
    for (int n : {1, 2}) {
        Exec("insert into EmapInfo(Maplsh,Highlsh,PosWid) values(?,0,70000)", {n});
    }
    EXPECT_TRUE(db.AddNVREmap(&map));
    EXPECT_EQ(map.Maplsh, 8);
    EXPECT_EQ(db.GetNVREmapCount(), 4);
    EXPECT_EQ(db.GetEmapListByHighLsh(-1), nullptr);
    EmapListNode* children = db.GetEmapListByHighLsh(0);
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->Node.Info.Maplsh, 2); // highest first
    // The position is cut to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(children->Node.Info.PosWid, 4464);
    // The list belongs to the caller, who has to free it.
    FreeNodeList(children);
    EXPECT_FALSE(db.DelNVREmapElement(3, -1));
    // Elements linking to map 7: the map links (602..605) go, other types stay.
    struct {
        LONG type;
        // The types next to the range, 601 and 606, check both of its ends.
        bool removed;
    } links[] = {{593, false}, {601, false}, {602, true}, {605, true}, {606, false}};
    for (const auto& k : links) {
        EMAP_ELEMENT_INFO e;
        // The elements differ only in type, so the type alone decides which of them the delete
        // removes.
        e.ElementType = k.type, e.LinkObjectLsh = 7, e.MapBelongLsh = 1;
        ASSERT_TRUE(db.AddNVREmapElement(&e));
    }
    EXPECT_TRUE(db.DelNVREmapElementByLink(7));
    for (const auto& k : links) {
        EXPECT_EQ(Count("EmapElementInfo", "ElementType = " + std::to_string(k.type)), k.removed ? 0 : 1)
            << k.type;
    }
    // A null list is a valid empty one: the save removes all maps and reports success.
    EXPECT_EQ(db.SetNVREmapList(nullptr), 1);
    EXPECT_EQ(Count("EmapInfo"), 0);

    POS_BASIC serial;
    // For connection type 0 the server address does not apply: the column gets "0" instead of the
    // address given below.
    serial.POSID = 3, serial.Connection.ConnectType = 0, serial.Connection.Baudrate = 9600;
    snprintf(serial.Connection.IOServerIP, sizeof serial.Connection.IOServerIP, "1.2.3.4");
    ASSERT_TRUE(db.AddNVRPOSBasic(serial));
    ado::Connection c;
    c.Open(DbPool::DatabasePath(), DbPassword());
    EXPECT_EQ(c.Execute("select IOServerIP from POSBasic")->GetCollect(0).AsText(), "0");
    POS_BASIC pos[16];
    ASSERT_TRUE(db.GetNVRPOSBasic(pos));
    // Records are placed by their POSID, so this one comes back at index 3.
    EXPECT_STREQ(pos[3].Connection.IOServerIP, "");
    EXPECT_EQ(pos[3].Connection.Baudrate, 9600);
    EXPECT_FALSE(db.DelNVRPOSBasic(-1));
    POS_DISPLAY d;
    // The table stores width and height instead of the right and bottom edges: 352 - 0 and 288 -
    // 144.
    d.RegionTop = 144, d.RegionRight = 352, d.RegionBottom = 288;
    ASSERT_TRUE(db.AddNVRPOSDisplay(d));
    ASSERT_TRUE(db.AddNVRPOSDisplay(d));
    d.Bold = 1;
    ASSERT_TRUE(db.SetNVRPOSDisplay(d));
    // Adding does not check for an existing row, so there are two with the same key, and the
    // update reaches both.
    EXPECT_EQ(Count("POSDisplay", "Bold = 1 and RegionWidth = 352 and RegionHeight = 144"), 2);
}
