/*
 * Saves one complete configuration, loads it back and compares the two byte by byte, so that a
 * field lost or changed between record and column shows up. The comparison runs block by block for
 * each device slot and then over the shared settings. Afterwards the same configuration is saved
 * again to check the row counts, and finally the reset is checked for what it empties and what it
 * keeps.
 */
#include "tests/support/db_fixture.h"
#include "tests/support/full_config.h"

// Equal bytes; the first differing offset is reported on failure.
template <class T> static ::testing::AssertionResult Same(const T& a, const T& b) {
    // The raw bytes are compared, padding and the space behind string ends included, so both
    // objects must have been initialised in the same way. Reading through unsigned char is allowed
    // for an object of another type.
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(T); ++i) {
        if (x[i] != y[i]) {
            return ::testing::AssertionFailure() << "first difference at byte " << i << " of " << sizeof(T);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DbFixture, CompleteConfigurationRoundTripsThroughEveryTable) {
    auto saved = MakeFullConfig();
    ASSERT_EQ(SaveFullConfig(db, *saved), 0);
    auto loaded = LoadFullConfig(db);
    for (int i = 0; i < 64; ++i) {
        const ChanParam& a = saved->dev[i].Camera.Param;
        const ChanParam& b = loaded->dev[i].Camera.Param;
        EXPECT_TRUE(Same(a.CameraView, b.CameraView)) << i;
        EXPECT_TRUE(Same(a.Compress, b.Compress)) << i;
        EXPECT_TRUE(Same(a.PTZSerial, b.PTZSerial)) << i;
        EXPECT_TRUE(Same(a.RecSched, b.RecSched)) << i;
        EXPECT_TRUE(Same(a.MoveDetect, b.MoveDetect)) << i;
        EXPECT_TRUE(Same(a.VLDetect, b.VLDetect)) << i;
        EXPECT_TRUE(Same(a.ShelterDetect, b.ShelterDetect)) << i;
        EXPECT_TRUE(Same(a.Preset, b.Preset) && Same(a.Cruise, b.Cruise) && Same(a.Track, b.Track)) << i;
        // The blocks above narrow down where a difference lies; the whole slot then covers the
        // device's own fields and whatever no block holds.
        EXPECT_TRUE(Same(saved->dev[i], loaded->dev[i])) << "device slot " << i;
    }
    EXPECT_TRUE(Same(saved->templates, loaded->templates));
    // The sizes must agree before the loop, which indexes both lists by the saved one's size. The
    // other lists below follow the same pattern.
    ASSERT_EQ(loaded->users.size(), saved->users.size());
    for (size_t i = 0; i < saved->users.size(); ++i)
        EXPECT_TRUE(Same(saved->users[i], loaded->users[i])) << i;
    EXPECT_TRUE(Same(saved->sensors, loaded->sensors));
    EXPECT_TRUE(Same(saved->relays, loaded->relays));
    EXPECT_TRUE(Same(saved->excpt, loaded->excpt));
    EXPECT_TRUE(Same(saved->mail, loaded->mail));
    ASSERT_EQ(loaded->sounds.size(), saved->sounds.size());
    for (size_t i = 0; i < saved->sounds.size(); ++i)
        EXPECT_TRUE(Same(saved->sounds[i], loaded->sounds[i])) << i;
    EXPECT_TRUE(Same(saved->sys, loaded->sys));
    EXPECT_TRUE(Same(saved->net, loaded->net));
    EXPECT_EQ(saved->disks, loaded->disks);
    EXPECT_TRUE(Same(saved->groups, loaded->groups));
    ASSERT_EQ(loaded->maps.size(), saved->maps.size());
    for (size_t i = 0; i < saved->maps.size(); ++i)
        EXPECT_TRUE(Same(saved->maps[i], loaded->maps[i])) << i;
    ASSERT_EQ(loaded->elements.size(), saved->elements.size());
    for (size_t i = 0; i < saved->elements.size(); ++i)
        EXPECT_TRUE(Same(saved->elements[i], loaded->elements[i])) << i;
    EXPECT_TRUE(Same(saved->shortKeys, loaded->shortKeys));
    EXPECT_TRUE(Same(saved->ddns, loaded->ddns));
    EXPECT_TRUE(Same(saved->equip, loaded->equip));
    EXPECT_TRUE(Same(saved->pos, loaded->pos));
    EXPECT_TRUE(Same(saved->rules, loaded->rules));
    EXPECT_TRUE(Same(saved->display, loaded->display));

    // Saving again replaces rather than adds.
    ASSERT_EQ(SaveFullConfig(db, *saved), 0);
    EXPECT_EQ(Count("DeviceInfo"), 64);
    // One row per channel and weekday, 448 in all. A save that added instead of replacing would
    // give 896.
    EXPECT_EQ(Count("RecSchedule"), 64 * 7);
    // Ten templates with seven days each.
    EXPECT_EQ(Count("RecSchedTemplate"), 70);
    // Five users with one row for each of the five right types.
    EXPECT_EQ(Count("UserRight"), 5 * 5);
    // One row per window: 64 groups with 16 windows, 1024 rows.
    EXPECT_EQ(Count("GroupItem"), 64 * 16);
    EXPECT_EQ(Count("PTZPreset"), 64 * 8);

    // The reset empties the configuration and keeps the log, the disks and the version.
    db.WriteSysLog(SysLogRecord());
    ASSERT_EQ(db.ClearAllTables(), 1);
    for (const char* table :
         {"DeviceInfo", "Actions", "GuardTime", "NVRUser", "PTZCruise", "POSDisplay", "EmapInfo"}) {
        EXPECT_EQ(Count(table), 0) << table;
    }
    // The one entry written just before the reset is still there.
    EXPECT_EQ(Count("SystemLog"), 1);
    EXPECT_EQ(Count("SysDiskSet"), 3);
    EXPECT_EQ(Count("Version"), 1);
}
