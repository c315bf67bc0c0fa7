/*
 * Checks the linkage rules on plain TrigParam records, then the path of a linkage through
 * StoreAlarmSource into the database and theApp. The rule tests build a record, call one function
 * and compare its fields, while the PTZ rows test also needs the camera tables in theApp. The
 * AlarmSources tests run on a database fixture and read results back from both sides, since a
 * store must change both or neither. theApp is shared by the whole process, so the tests that fill
 * it reset it before and after use.
 */
#include "config/alarm/alarm_sources.h"
#include "config/alarm/trig_rules.h"
#include "tests/support/db_fixture.h"

#include "engine/app_object.h"

#include <cstring>

namespace {

// A key is kind * 100000 + device * 100 + channel, so 1, 5, 3 gives 100503. Channel 100 on device
// 1 would give 100200, the key of device 2 channel 0, and device 1000 of kind 3 would run into
// kind 4. Such input, a negative channel and kind 0 all yield 0, which therefore means "no key".
TEST(TrigRules, KeysRefuseChannelsAndDevicesThatWouldCollide) {
    struct Case {
        LONG kind, device, channel;
        DWORD key;
    } cases[] = {
        {1, 5, 3, 100503}, {3, 2, 0, 300200}, {1, 95, 99, 109599}, {1, 1, 100, 0},
        {1, 0, -1, 0},     {3, 1000, 0, 0},   {0, 1, 1, 0},        {12, 4, 0, 1200400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrigAlarmKey(c.kind, c.device, c.channel), c.key)
            << c.kind << "/" << c.device << "/" << c.channel;
}

TEST(TrigRules, ACopiedLinkageIsActedOn) {
    TrigParam source, target;
    source.HandleType = TrigRecord | TrigPtz;
    source.RecordChannel[0] = 0x6;
    source.Preset[3] = 5;
    source.PresetRemainTime[3] = 40;
    target.PresetRemainTime[3] = 7;
    ASSERT_EQ(target.EnableHandle, 0u);
    // The source's own EnableHandle was never set, so the 1 expected below cannot be a copied
    // value: it has to follow from the copied actions.
    CopyTrigParts(&target, source, TrigRecord | TrigPtz, false);
    EXPECT_EQ(target.EnableHandle, 1u);
    EXPECT_EQ(target.HandleType, TrigRecord | TrigPtz);
    EXPECT_EQ(target.RecordChannel[0], 0x6u);
    EXPECT_EQ(target.Preset[3], 5);
    EXPECT_EQ(target.PresetRemainTime[3], 7); // the return time is not copied
    // Copying a part the source lacks clears it, and a target left without actions is inert.
    CopyTrigParts(&target, TrigParam{}, TrigRecord | TrigPtz, false);
    EXPECT_EQ(target.HandleType, 0u);
    EXPECT_EQ(target.EnableHandle, 0u);
}

TEST(TrigRules, NormalFormAndChangeTest) {
    TrigParam stored;
    stored.HandleType = TrigPopup;
    stored.EnableHandle = 1;
    stored.PopChan = static_cast<LONG>(0xFF0307FFu); // slots 7 and 3 in bytes 1 and 2
    // What an editor writes back for the same settings: the pop-up slots packed from byte 0, no
    // switch-off words, no sound without the sound action.
    TrigParam edited = stored;
    // The order of the slots survives the packing: 7 moves from byte 1 to byte 0 and 3 from byte 2
    // to byte 1, with 0xFF filling the free bytes.
    edited.PopChan = static_cast<LONG>(0xFFFF0307u);
    edited.RelayOutClose[1] = 9;
    edited.AudioIndex = 0;
    EXPECT_FALSE(TrigChanged(stored, edited));
    // Each change starts from the edited form, so a difference in form cannot hide a real one.
    // Record cameras, guard periods and the relay hold count as changes even while their action is
    // off; the sound index is changed together with its action because it is ignored without it.
    struct Case {
        const char* what;
        void (*change)(TrigParam&);
    } changes[] = {
        {"record action", [](TrigParam& t) { t.HandleType |= TrigRecord; }},
        {"record camera", [](TrigParam& t) { t.RecordChannel[1] = 1; }},
        {"guard period",
         [](TrigParam& t) {
             t.GuardTime[2][1] = GuardPeriod{8, 0, 9, 30};
         }},
        {"relay hold", [](TrigParam& t) { t.RelayOutTime = 10; }},
        {"pop-up slot", [](TrigParam& t) { t.PopChan = static_cast<LONG>(0xFFFFFF02u); }},
        {"sound with the action",
         [](TrigParam& t) {
             t.HandleType |= TrigSound;
             t.AudioIndex = 1;
         }},
    };
    for (const Case& c : changes) {
        TrigParam t = edited;
        c.change(t);
        EXPECT_TRUE(TrigChanged(stored, t)) << c.what;
    }
    // EnableHandle follows the actions whatever the stored flag said.
    TrigParam inert = stored;
    inert.EnableHandle = 0;
    EXPECT_EQ(NormalTrig(inert).EnableHandle, 1u);
}

// Periods snap to half-hour marks, and the end is kept as the last minute before its mark: 8:10 to
// 17:45 becomes 8:00 to 17:29, and 9:59 to 12:00 becomes 10:00 to 11:59. An empty, reversed or
// out-of-range period becomes all zeros.
TEST(TrigRules, GuardPeriodsSnapAsTheWeekGridKeepsThem) {
    struct Case {
        GuardPeriod in, out;
    } cases[] = {
        {{0, 0, 23, 59}, {0, 0, 23, 59}},     {{8, 10, 17, 45}, {8, 0, 17, 29}},
        {{10, 30, 11, 59}, {10, 30, 11, 59}}, {{10, 0, 10, 0}, {0, 0, 0, 0}},
        {{12, 0, 9, 0}, {0, 0, 0, 0}},        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{25, 0, 26, 0}, {0, 0, 0, 0}},       {{9, 59, 12, 0}, {10, 0, 11, 59}},
        {{6, 0, 10, 0}, {6, 0, 9, 59}},
    };
    for (const Case& c : cases) {
        const GuardPeriod g = SnapGuardPeriod(c.in);
        EXPECT_EQ(std::memcmp(&g, &c.out, sizeof g), 0)
            << int(c.in.StartHour) << ":" << int(c.in.StartMin) << "-" << int(c.in.EndHour) << ":"
            << int(c.in.EndMin) << " gave " << int(g.StartHour) << ":" << int(g.StartMin) << "-"
            << int(g.EndHour) << ":" << int(g.EndMin);
    }
}

// The check returns 0 or the number of a refusal text. Slot 1, equal to the last argument, is
// refused any action but none. Numbers below 0 or past 15 give 1710. A wait matters only with a
// return preset: 0 gives 1712 and more than 64800 s (18 hours) gives 1711, while 0xFF as the
// return accepts a wait of 0.
TEST(TrigRules, PtzActionsAreCheckedSetAndDroppedWithTheirCamera) {
    struct Check {
        int slot, kind, number, back, wait;
        UINT refusal;
    } checks[] = {
        {2, TrigPtzPreset, 5, 0xFF, 0, 0},     {1, TrigPtzPreset, 5, 0xFF, 0, 1699},
        {2, TrigPtzPreset, -1, 0xFF, 0, 1710}, {2, TrigPtzCruise, 16, 0xFF, 0, 1710},
        {2, TrigPtzTrack, 15, 1, 30, 0},       {2, TrigPtzPreset, 5, 1, 0, 1712},
        {2, TrigPtzPreset, 5, 1, 64801, 1711}, {2, TrigPtzPreset, 5, 1, 64800, 0},
        {1, TrigPtzNone, -1, -1, -1, 0},
    };
    for (const Check& c : checks)
        EXPECT_EQ(TrigPtzCheck(c.slot, c.kind, c.number, c.back, c.wait, 1), c.refusal)
            << c.slot << " " << c.kind << " " << c.number << " " << c.back << " " << c.wait;
    TrigParam t;
    t.HandleType = TrigPtz;
    TrigSetPtz(t, 2, TrigPtzPreset, 5, 1, 30);
    TrigSetPtz(t, 40, TrigPtzTrack, 3, 0xFF, 99);
    EXPECT_EQ(TrigPtzKind(t, 2), TrigPtzPreset);
    EXPECT_EQ(TrigPtzKind(t, 40), TrigPtzTrack);
    // The track flags are 32 to a word: slot 40 is word 40 / 32 = 1, bit 40 % 32 = 8.
    EXPECT_EQ(t.EnableTrack[1], 1u << 8);
    EXPECT_EQ(t.PresetRemainTime[40], 0); // no return, no wait
    // A preset action replaces the track of the same camera.
    TrigSetPtz(t, 40, TrigPtzPreset, 7, 0xFF, 0);
    EXPECT_EQ(t.EnableTrack[1], 0u);
    EXPECT_EQ(TrigPtzKind(t, 40), TrigPtzPreset);
    // Camera 40 left its slot: its action goes, camera 2's stays.
    bool used[MAX_DEV_SLOTS] = {};
    used[2] = true;
    TrigDropUnusedPtz(t, used);
    EXPECT_EQ(TrigPtzKind(t, 40), TrigPtzNone);
    EXPECT_EQ(t.Preset[40], 0xFF);
    EXPECT_EQ(t.HandleType, TrigPtz);
    // The PTZ bit of HandleType goes only with the last camera action, so it outlived the loss of
    // camera 40 and falls here with camera 2.
    used[2] = false;
    TrigDropUnusedPtz(t, used);
    EXPECT_EQ(t.HandleType, 0u);
}

// PopChan holds four slots, one per byte from the lowest, with 0xFF for a free byte. Five slots or
// a slot past 63 are refused and leave the record as it was; slots 1 and 2 give 0xFFFF0201.
TEST(TrigRules, PopupSlots) {
    TrigParam t;
    const LONG five[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(TrigSetPopupSlots(t, five, 5));
    const LONG bad[1] = {64};
    EXPECT_FALSE(TrigSetPopupSlots(t, bad, 1));
    EXPECT_EQ(t.PopChan, -1);
    ASSERT_TRUE(TrigSetPopupSlots(t, five, 2));
    EXPECT_EQ(static_cast<DWORD>(t.PopChan), 0xFFFF0201u);
    LONG slots[4];
    ASSERT_EQ(TrigPopupSlots(t, slots), 2);
    EXPECT_EQ(slots[1], 2);
}

class AlarmSources : public DbFixture {
protected:
    // The base fixture comes up first and goes down last. Only slots 0 and 1, input 2 and one
    // disk-full exception exist, which is the set the listing test expects.
    void SetUp() override {
        DbFixture::SetUp();
        theApp.ResetConfig();
        for (LONG slot : {0, 1}) {
            theApp.m_Dev[slot].IsUsed = 1;
            std::snprintf(theApp.m_Dev[slot].Camera.CameraName, 32, "cam%ld", static_cast<long>(slot + 1));
        }
        theApp.m_Excpt[0].type = AlarmKindDiskFull;
        std::strcpy(theApp.m_Excpt[0].ExceptionName, "disk full");
        theApp.m_Sensor[2].IsUsed = 1;
        theApp.m_Sensor[2].byIndex = 4;
        std::strcpy(theApp.m_Sensor[2].SensorName, "door");
    }
    void TearDown() override {
        theApp.ResetConfig();
        DbFixture::TearDown();
    }
    // EnableHandle is left unset on purpose of the store test, which expects the stored linkage to
    // have it on.
    TrigParam Linkage() {
        TrigParam t;
        t.HandleType = TrigRecord | TrigPopup;
        t.RecordChannel[0] = 0x3;
        const LONG own = 1;
        TrigSetPopupSlots(t, &own, 1);
        return t;
    }
};

// A store returns 1 when something was written, 0 when the normal form of the linkage and the
// enable state are unchanged, and -1 when it is refused.
TEST_F(AlarmSources, StoreReachesDatabaseAndMemoryOnceAndDeleteClears) {
    const AlarmSource motion{AlarmKindMotion, 1};
    ASSERT_EQ(StoreAlarmSource(motion, 1, Linkage()), 1);
    EXPECT_TRUE(AlarmSourceEnabled(motion));
    EXPECT_EQ(AlarmSourceTrig(motion).EnableHandle, 1u);
    TrigParam loaded;
    ASSERT_EQ(db.GetNVRAlarmAction(AlarmKindMotion, 1, 0, loaded), 1);
    EXPECT_EQ(loaded.RecordChannel[0], 0x3u);
    // The enable flag of a motion source is read from its detection settings, apart from the
    // linkage, so both records are checked after the store and the flag again after the delete.
    MoveDetectCfg md;
    ASSERT_EQ(db.GetNVRMoveDetect(1, 0, md), 1);
    EXPECT_EQ(md.Enable, 1u);
    // The same settings in another form change nothing.
    TrigParam same = Linkage();
    same.RelayOutClose[0] = 5;
    EXPECT_EQ(StoreAlarmSource(motion, 1, same), 0);
    ASSERT_EQ(DeleteAlarmSource(motion), 1);
    EXPECT_FALSE(AlarmSourceEnabled(motion));
    EXPECT_EQ(AlarmSourceTrig(motion).HandleType, 0u);
    ASSERT_EQ(db.GetNVRMoveDetect(1, 0, md), 1);
    EXPECT_EQ(md.Enable, 0u);
    // An input's key takes its channel from byIndex: 1 * 100000 + 2 * 100 + 4.
    EXPECT_EQ(AlarmSourceKey({AlarmKindInput, 2}), 100204u);
}

TEST_F(AlarmSources, ARefusedWriteLeavesMemoryAlone) {
    const AlarmSource motion{AlarmKindMotion, 0}, input{AlarmKindInput, 2}, disk{AlarmKindDiskFull, 0};
    {
        tavo::test::RefusedWrites refused(
            {"MoveDetect", "Actions", "GuardTime", "SensorDevice", "ExcptInfo"});
        // Without this check a guard that failed to take hold would show up only as confusing
        // failures in the loop.
        ASSERT_TRUE(refused.Active());
        for (const AlarmSource& s : {motion, input, disk}) {
            EXPECT_EQ(StoreAlarmSource(s, 1, Linkage()), -1) << s.kind;
            EXPECT_FALSE(AlarmSourceEnabled(s)) << s.kind;
            EXPECT_EQ(AlarmSourceTrig(s).HandleType, 0u) << s.kind;
        }
    }
    // The result must be 1, not 0: had a refused store left its linkage in memory, the same
    // linkage would now count as unchanged.
    for (const AlarmSource& s : {motion, input, disk})
        EXPECT_EQ(StoreAlarmSource(s, 1, Linkage()), 1) << s.kind;
}

TEST_F(AlarmSources, OnlyExistingSourcesAreListed) {
    // The order is part of the result: inputs, then video loss, motion and tamper camera by
    // camera, then exceptions.
    const std::vector<AlarmSource> all = AllAlarmSources();
    const std::vector<AlarmSource> expected = {
        {AlarmKindInput, 2},     {AlarmKindVideoLoss, 0}, {AlarmKindMotion, 0}, {AlarmKindTamper, 0},
        {AlarmKindVideoLoss, 1}, {AlarmKindMotion, 1},    {AlarmKindTamper, 1}, {AlarmKindDiskFull, 0},
    };
    EXPECT_EQ(all, expected);
    EXPECT_EQ(StoreAlarmSource({AlarmKindMotion, 5}, 1, Linkage()), -1);
}

} // namespace

// The PTZ tab's rows clean the record as the camera tables say; the wait shows in its largest unit.
TEST(TrigRules, PtzRowsDropWhatTheCameraTablesLack) {
    theApp.ResetConfig();
    theApp.m_Dev[0].IsUsed = 1;
    ChanParam& p = theApp.m_Dev[0].Camera.Param;
    p.Preset[0].PstID = 7;
    p.Preset[0].IsUsed = 1;
    std::strcpy(p.Preset[0].PstName, "door");
    p.Cruise[2].IsUsed = 1;
    TrigParam t;
    TrigSetPtz(t, 0, TrigPtzPreset, 7, 9, 60);   // the return preset 9 is not defined
    TrigSetPtz(t, 1, TrigPtzPreset, 7, 0xFF, 0); // camera not in use: kept, no row
    TrigSetPtz(t, 2, TrigPtzCruise, 3, 0xFF, 0);
    // Set by hand, because Preset holds the cruise index as well. An index outside the table is
    // dropped even for a camera not in use, whereas cruise 3 on slot 2 is in range and merely
    // undefined, so it stays.
    t.EnableCruise[0] |= 1u << 3;
    t.Preset[3] = 20; // a cruise index beyond the table
    theApp.m_Dev[2].IsUsed = 1;
    const std::vector<TrigPtzRow> rows = TrigPtzRows(t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].slot, 0);
    EXPECT_EQ(rows[0].name, "door");
    EXPECT_EQ(rows[0].back, 0xFF);
    EXPECT_EQ(t.BackToPreset[0], 0xFF);
    EXPECT_EQ(t.PresetRemainTime[0], 0);
    EXPECT_EQ(TrigPtzKind(t, 1), TrigPtzPreset);
    EXPECT_EQ(TrigPtzKind(t, 2), TrigPtzCruise); // cruise 3 not defined on camera 3: kept, no row
    EXPECT_EQ(TrigPtzKind(t, 3), TrigPtzNone);
    EXPECT_EQ(t.Preset[3], 0xFF);
    theApp.ResetConfig();
    // Units are 0 for seconds, 1 for minutes and 2 for hours, and the largest that divides evenly
    // is taken: 7200 is 2 hours, but 90 stays 90 seconds.
    const struct {
        int seconds, value, unit;
    } waits[] = {{0, 30, 0}, {7200, 2, 2}, {120, 2, 1}, {90, 90, 0}, {64800, 18, 2}};
    for (const auto& w : waits) {
        int value = -1, unit = -1;
        TrigWaitSplit(w.seconds, &value, &unit);
        EXPECT_EQ(value, w.value) << w.seconds;
        EXPECT_EQ(unit, w.unit) << w.seconds;
        // No wait is shown as a suggested 30 seconds, which would not convert back to 0.
        if (w.seconds)
            EXPECT_EQ(TrigWaitSeconds(value, unit), w.seconds);
    }
    EXPECT_EQ(TrigWaitSeconds(5, 3), -1);
}
