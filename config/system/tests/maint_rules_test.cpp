#include "config/system/maint_rules.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MaintRules, ClientsGroupByAddressWithTheirChannels) {
    const DWORD a = 0x0A000001, b = 0x0A000002;
    ClientGroup groups[kClientGroups];
    // Two clients of one address on channels 1 and 5, one of them twice; channel 70 counts but
    // is past the named cameras; channel 200 is ignored.
    EXPECT_EQ(GroupClientList({{a, 1}, {b, 3}, {a, 5}, {a, 1}, {b, 70}, {a, 200}}, groups), 2);
    EXPECT_EQ(groups[0].addr, a); // the list is taken from its end
    EXPECT_EQ(groups[0].mask[0], (1u << 1) | (1u << 5));
    EXPECT_EQ(groups[0].mask[1] | groups[0].mask[2] | groups[0].mask[3], 0u);
    EXPECT_EQ(groups[1].addr, b);
    EXPECT_TRUE(GroupHasChannel(groups[1], 3));
    EXPECT_TRUE(GroupHasChannel(groups[1], 70));
    EXPECT_EQ(groups[2].addr, 0u);

    // More addresses than rows: the table ends full, nothing written past it.
    std::vector<ClientChannel> many;
    for (DWORD i = 1; i <= kClientGroups + 5; ++i)
        many.push_back({i, 0});
    EXPECT_EQ(GroupClientList(many, groups), kClientGroups);
    EXPECT_EQ(groups[0].addr, DWORD(kClientGroups + 5));
    EXPECT_EQ(GroupClientList({}, groups), 0);
    EXPECT_EQ(groups[0].addr, 0u);
}

TEST(MaintRules, ImportNamesAreCheckedBeforeTheyBecomePaths) {
    const struct {
        const char* name;
        UINT refusal;
    } cases[] = {
        {"2012-09-10-08-05-33.ini", 0},
        {"a.b.INI", 0},        // the last extension counts, case ignored
        {"ini.txt", 1766},     // not an ini file
        {"backup", 1766},      // no extension
        {"", 1761},            // nothing chosen
        {"..\\sys.ini", 1761}, // climbs out of the folder
        {"...ini", 1761},      // ".." anywhere
        {"sub/a.ini", 1761},   // a separator
        {"C:a.ini", 1761},     // a drive
        {"a*.ini", 1761},      // the characters of text 1761
        {"a?.ini", 1761},
        {"a\".ini", 1761},
        {"a<b>.ini", 1761},
        {"a|b.ini", 1761},
        {"it's.ini", 1761},
        {"50%.ini", 1761},
        {"a\tb.ini", 1761},         // a control character
        {"\xB1\x5C.ini", 0},        // a double-byte character whose trail byte is '\'
        {"\xB1\x7C\xCE\xC4.ini", 0} // ... or '|'
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckImportName(c.name), c.refusal) << c.name;
}

TEST(MaintRules, BackupTimeAndSerialTables) {
    SYSTEMTIME t{};
    t.wYear = 2012;
    t.wMonth = 9;
    t.wDay = 10;
    t.wHour = 8;
    t.wMinute = 5;
    t.wSecond = 3;
    EXPECT_EQ(BackupTimeText(t), "09-10-2012 08:05:03");

    EXPECT_EQ(SerialEntryOf(kSerialBaudRates, 12, 9600), 6);
    EXPECT_EQ(SerialEntryOf(kSerialBaudRates, 12, 14400), -1); // no entry: no selection
    EXPECT_EQ(SerialEntryOf(kSerialDataBits, 4, 8), 3);
    EXPECT_EQ(SerialCodeAt(kSerialBaudRates, 12, -1), -1); // no selection hands back -1
    EXPECT_EQ(SerialCodeAt(kSerialBaudRates, 12, 11), 256000);
    EXPECT_EQ(SerialCodeAt(kSerialStopCodes, 3, 3), -1);
}

TEST(MaintRules, WizardListsOnlyUsedEnabledCamerasWithoutSchedule) {
    NvrDevRecord free, used, scheduled, disabled;
    used.IsUsed = scheduled.IsUsed = disabled.IsUsed = 1;
    scheduled.Camera.Param.RecSched.IsRecord = 1;
    disabled.IsDisabled = 1;
    EXPECT_FALSE(WizardListsSlot(free));
    EXPECT_TRUE(WizardListsSlot(used));
    EXPECT_FALSE(WizardListsSlot(scheduled));
    EXPECT_FALSE(WizardListsSlot(disabled));
}

TEST(MaintRules, UpgradeRowsNoticesAndProgress) {
    NvrDevRecord slots[7];
    auto set = [](NvrDevRecord& d, const char* ip, LONG port, LONG login, const char* camera) {
        d.IsUsed = 1;
        std::strcpy(d.DevIP, ip);
        d.ServPort = port;
        d.LoginHandle = login;
        std::strcpy(d.Camera.CameraName, camera);
    };
    set(slots[0], "10.0.0.1", 8000, 3, "Gate");
    set(slots[1], "10.0.0.1", 8000, 3, "Gate 2"); // the same device: no row
    set(slots[2], "10.0.0.1", 8000, 4, "Lobby");  // its next channel, with a login of its own: no row
    set(slots[3], "10.0.0.2", 8000, -1, "Yard");  // not logged in: a row with -1
    set(slots[4], "10.0.0.3", 8000, 5, "Card");
    slots[4].IsLocal = 1;                        // a capture card: never upgraded
    set(slots[5], "10.0.0.1", 8001, 6, "Annex"); // another port: another device
    set(slots[6], "10.0.0.4", 8000, -1, "Dock"); // offline, then a logged-in channel of it
    NvrDevRecord dock = slots[6];
    dock.LoginHandle = 9;
    const std::vector<UpgradeDevice> rows = UpgradeDeviceRows(
        {&slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5], &slots[6], &dock});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].camera, "Gate");
    EXPECT_EQ(rows[0].login, 3);
    EXPECT_EQ(rows[1].ip, "10.0.0.2");
    EXPECT_EQ(rows[1].login, -1);
    EXPECT_EQ(rows[2].port, 8001);
    EXPECT_EQ(rows[3].camera, "Dock");
    EXPECT_EQ(rows[3].login, 9);

    const int states[][2] = {{-1, kUpgradeStateUnknown}, {1, kUpgradeSucceeded},    {2, kUpgradeRunning},
                             {3, kUpgradeFailed},        {4, kUpgradeNetworkBroke}, {5, kUpgradeLanguage},
                             {99, kUpgradeLanguage}};
    for (const auto& s : states)
        EXPECT_EQ(UpgradeNoticeOf(s[0]), s[1]) << s[0];
    EXPECT_EQ(UpgradeNoticeText(kUpgradeNotStarted), 8102u);
    EXPECT_EQ(UpgradeNoticeText(kUpgradeLanguage), 8107u);
    EXPECT_EQ(UpgradeNoticeText(kUpgradeRunEnd), 0u);
    EXPECT_EQ(UpgradeProgress(1, 3), 33);
    EXPECT_EQ(UpgradeProgress(2, 3), 66);
    EXPECT_EQ(UpgradeProgress(3, 3), 100);
    EXPECT_EQ(UpgradeProgress(0, 0), 0);
}
