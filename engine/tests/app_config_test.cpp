// Loading the configuration into the application object.
#include "fakes.h"

#include "temp_db.h"

#include "platform/win32/codepage.h"

#include <cstdio>
#include <ctime>

namespace {

// Rows are written through g_NvrDatabase into a temporary database, loaded into theApp by
// ResetConfig followed by LoadConfig, and checked in the slots, names and counts they turn into.
// Other tests work on theApp's group tree and alarm sound list through their own functions, and
// the last checks the daylight saving flag of local times. theApp and the string lookup are shared
// by the whole process, so the tests that change them reset or empty them again for whichever test
// runs next.
TEST(AppConfig, LoadConfigSwitchesLocalSlotsOffAndCountsGroups) {
    TempDatabase database;
    ASSERT_TRUE(database.Ready());

    NvrDevRecord local;
    local.IsUsed = 1;
    local.IsLocal = 1;
    std::strcpy(local.DevIP, "10.0.0.9");
    // A copy of the local device, so IsLocal is the only flag that differs: it alone decides that
    // slot 2 is loaded as unused and slot 3 as used.
    NvrDevRecord net = local;
    net.IsLocal = 0;
    net.Camera.CameraIndex = 0;
    ASSERT_TRUE(g_NvrDatabase.SetNVRDeviceInfo(2, local));
    ASSERT_TRUE(g_NvrDatabase.SetNVRDeviceInfo(3, net));
    ASSERT_TRUE(g_NvrDatabase.SetNVRCameraInfo(3, 0, net.Camera));
    RecSchedInfo sched;
    sched.IsRecord = 1;
    sched.PostRecordTime = 42;
    ASSERT_TRUE(g_NvrDatabase.SetNVRRecSchedule(3, 0, sched));
    CPrwGroup empty;
    empty.Used = 1;
    empty.GroupID = 4;
    CPrwGroup withCamera = empty;
    withCamera.GroupID = 5;
    // Neither group sets HasCameras. Loading works it out from the windows: group 5 names slot 3
    // in one window and gets 1, group 4 names none and gets 0. Both still count as groups.
    withCamera.Wnd[7] = 3;
    ASSERT_TRUE(g_NvrDatabase.SetNVRPrevGroup(4, empty));
    ASSERT_TRUE(g_NvrDatabase.SetNVRPrevGroup(5, withCamera));

    theApp.ResetConfig();
    theApp.LoadConfig();
    EXPECT_EQ(theApp.m_Dev[2].IsUsed, 0);
    EXPECT_EQ(theApp.m_Dev[3].IsUsed, 1);
    EXPECT_EQ(theApp.m_Dev[3].Camera.Param.RecSched.PostRecordTime, 42);
    EXPECT_EQ(theApp.m_GroupCount, 2);
    EXPECT_EQ(theApp.m_PrwGroup[4].HasCameras, 0);
    EXPECT_EQ(theApp.m_PrwGroup[5].HasCameras, 1);
    // No exception row was stored by this test, yet the five slots get these kinds in this order.
    // Kind 10 is therefore slot 3 and kind 12 slot 4.
    const DWORD kinds[5] = {6, 8, 9, 10, 12};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(theApp.m_Excpt[i].type, kinds[i]);
    EXPECT_EQ(theApp.m_sysEquip.ptzComPort, 255);

    theApp.ResetConfig();
}

// The exception sources are named from the string table; a row stored without a name (as a station
// without its table saved it) keeps that name, a stored name wins.
TEST(AppConfig, ExceptionSourcesAreNamedFromTheStringTable) {
    TempDatabase database;
    ASSERT_TRUE(database.Ready());
    ExcptInfoRecord unnamed;
    unnamed.type = 10;
    unnamed.Enable = 1;
    ASSERT_TRUE(g_NvrDatabase.SetNVRExcptInfo(10, unnamed));
    ExcptInfoRecord named;
    named.type = 12;
    std::strcpy(named.ExceptionName, "own");
    ASSERT_TRUE(g_NvrDatabase.SetNVRExcptInfo(12, named));
    // The made-up text carries the string's number, so each name shows which entry was asked for.
    // It must be in place before LoadConfig, which does the naming.
    DbSetTextLookup([](int id) { return "text" + std::to_string(id); });
    theApp.ResetConfig();
    theApp.LoadConfig();
    DbSetTextLookup(nullptr);
    const char* names[5] = {"text2721", "text2722", "text2720", "text2846", "own"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(theApp.m_Excpt[i].ExceptionName, names[i]) << i;
    // Slot 3 took its name from the table but its Enable from the row, so naming does not discard
    // what was stored.
    EXPECT_EQ(theApp.m_Excpt[3].Enable, 1);
    // Without an entry in the table the built-in default template names stay.
    DbSetTextLookup([](int) { return std::string(); });
    // An empty answer from the lookup counts as a missing entry.
    EXPECT_FALSE(DbLoadStr(1389).empty());
    DbSetTextLookup(nullptr);
    // A program without the string table (the headless engine) names them with the built-in texts.
    theApp.ResetConfig();
    // The row of kind 10 is still unnamed in the database: the earlier load named it in memory
    // only, otherwise "text2846" would come back here.
    theApp.LoadConfig();
    const char* builtin[4] = {"硬盘满  ", "硬盘读写错误", "网络非法访问", "对讲异常"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(theApp.m_Excpt[i].ExceptionName, win32::Utf8ToGbk(builtin[i])) << i;
    EXPECT_STREQ(theApp.m_Excpt[4].ExceptionName, "own");
    theApp.ResetConfig();
}

TEST(AppConfig, CameraTreeGroupsAndViews) {
    theApp.ResetConfig();
    LONG id = -1;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(theApp.NewGroup(&id, "g"), i);
    // Group numbers are reused: with 0, 1 and 3 left, the next group fills the gap at 2.
    theApp.DeleteGroup(2);
    EXPECT_EQ(theApp.NewGroup(&id, "again"), 2);
    EXPECT_EQ(id, 2);

    LONG view = -1;
    ASSERT_EQ(theApp.InsertGroupItem(1, &view, "first", 4, 10), 0);
    ASSERT_EQ(theApp.InsertGroupItem(1, &view, "second", 4, 10), 1);
    // Returns the record inside the live list, not a copy, so writing through it changes the view
    // itself.
    auto viewAt = [](int index) {
        return static_cast<GroupItemRecord*>(theApp.FindGroup(1)->pGroupItemList->GetNode(index)->m_pbuf);
    };
    // Unlike groups, views do not fill gaps: 1 to 4 are free, but the new number follows the
    // highest one.
    viewAt(1)->ViewID = 5; // views 0 and 5: the next is 6
    EXPECT_EQ(theApp.InsertGroupItem(1, &view, "third", 4, 10), 6);
    EXPECT_EQ(theApp.InsertGroupItem(40, &view, "none", 4, 10), -1);

    GroupItemRecord* v = viewAt(0);
    for (LONG w = 0; w < 2; ++w) {
        // The list takes a raw buffer that the test does not free afterwards. malloc leaves it
        // uninitialised, so the whole record is assigned before it is added.
        auto* item = static_cast<ViewItemRecord*>(std::malloc(sizeof(ViewItemRecord)));
        *item = ViewItemRecord{w, 7, 0};
        ASSERT_EQ(v->pViewItemList->AddNode(nullptr, 0, 0, 0, 0, 0, item, nullptr), 0);
    }
    // The call returns 1 whether or not an item matched, so only the list's count shows if one was
    // removed.
    EXPECT_EQ(theApp.DeleteViewItem(1, 0, 1, 8, 0), 1); // no such window
    EXPECT_EQ(v->pViewItemList->GetCount(), 2);
    EXPECT_EQ(theApp.DeleteViewItem(1, 0, 1, 7, 0), 1);
    EXPECT_EQ(v->pViewItemList->GetCount(), 1);
    // 5 is the ViewID given above, not a position: views 0, 5 and 6 become 0 and 6.
    theApp.DeleteView(1, 5);
    EXPECT_EQ(theApp.FindGroup(1)->pGroupItemList->GetCount(), 2);
    for (LONG g = 0; g < 4; ++g)
        theApp.DeleteGroup(g);
    EXPECT_EQ(theApp.FindGroup(1), nullptr);
}

TEST(AppConfig, AlarmSoundListIsCopiedAndSaved) {
    TempDatabase database;
    ASSERT_TRUE(database.Ready());
    theApp.ResetConfig();
    CToolList list;
    for (LONG i = 0; i < 3; ++i) {
        auto* rec = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
        *rec = AudioFileRecord();
        std::snprintf(rec->FileName, sizeof rec->FileName, "bell%d.wav", static_cast<int>(i));
        rec->FileID = i;
        ASSERT_EQ(list.AddNode(nullptr, 0, 0, 0, 0, 0, rec, nullptr), 0);
    }
    ASSERT_EQ(LoadAudioFileList(&list), 0);
    // The source is emptied before reading back, so the names found below can only come from a
    // copy.
    list.RemoveAll();
    CToolList out;
    ASSERT_EQ(GetAudioFileList(&out), 0);
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_STREQ(static_cast<AudioFileRecord*>(out.GetNode(2)->m_pbuf)->FileName, "bell2.wav");
    CToolList stored;
    g_NvrDatabase.GetNVRAlmSoundInfo(stored);
    EXPECT_EQ(stored.GetCount(), 3);
    theApp.m_AudioToolist.RemoveAll();
}

TEST(AppConfig, DaylightSavingFlagOfALocalTime) {
    // Central European rules: clocks go from 02:00 to 03:00 on the last Sunday of March, which is
    // the 29th in 2026. tzset makes the C library read the new value.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::time_t now = std::time(nullptr);
    // For the skipped half hour the expected flag is the opposite of today's, so the test passes
    // in both seasons: run in summer it expects 0, in winter 1.
    const int current = std::localtime(&now)->tm_isdst;
    // 2026-03-29 02:30 does not exist in this zone; summer and winter noon have their own flags.
    EXPECT_EQ(GetLocalDstFlag(2026, 3, 29, 2, 30, 0), current == 1 ? 0 : 1);
    EXPECT_EQ(GetLocalDstFlag(2026, 7, 1, 12, 0, 0), 1);
    EXPECT_EQ(GetLocalDstFlag(2026, 1, 15, 12, 0, 0), 0);
}

} // namespace
