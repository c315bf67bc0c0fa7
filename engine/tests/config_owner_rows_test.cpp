// The configuration owner's rows of e-maps, POS rules, users, disks and alarm sounds: a refused write
// leaves the table (and the alarm sounds in memory) as they were, a saved one changes them.
#include "engine/config_owner.h"

#include "config_change.h"
#include "engine/app_object.h"
#include "temp_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the disk letters back from the database, not from the engine's memory. The returned count
// sets the length, and zero or a negative count gives an empty string.
std::string StoredDisks() {
    char letters[27] = {};
    const int n = g_NvrDatabase.GetNVRSysDisk(letters);
    return std::string(letters, n > 0 ? size_t(n) : 0);
}

// Every node's buffer is cast to AudioFileRecord unchecked, so the list may hold nothing else.
std::vector<std::string> SoundsIn(CToolList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.emplace_back(static_cast<AudioFileRecord*>(list.GetNode(i)->m_pbuf)->FileName);
    return names;
}

// Each entry gives a label, the table whose writes are refused, the write, and a check that it
// took effect. The alarm sounds entry keeps a reference to the list passed in, so that list must
// outlive the returned entries.
std::vector<Change> Changes(CToolList& sounds) {
    CConfigOwner& o = ConfigOwner();
    return {
        {"e-map", "EmapInfo",
         [&o] {
             EMAP_INFO map;
             std::strcpy(map.MapName, "Hall");
             return o.AddEmap(map);
         },
         [] { return g_NvrDatabase.GetNVREmapCount() == 1; }},
        {"POS rule", "RuleParam",
         [&o] {
             RULE_PARAM rule;
             rule.RuleID = 3;
             rule.Used = 1;
             std::strcpy(rule.RuleName, "till");
             return o.SavePosRule(rule, true);
         },
         [] {
             // The rule saved with RuleID 3 is looked for at index 3: the ID is the position in
             // the array, not the order of saving.
             RULE_PARAM rules[16];
             g_NvrDatabase.GetNVRRuleParam(rules);
             return std::strcmp(rules[3].RuleName, "till") == 0;
         }},
        {"users", "NVRUser",
         [&o] {
             NvrUserRecord user;
             std::strcpy(user.cUserName, "night");
             return o.StoreUsers({user});
         },
         [] {
             std::vector<NvrUserRecord> users;
             g_NvrDatabase.GetNVRUserInfo(users);
             return users.size() == 1 && std::strcmp(users[0].cUserName, "night") == 0;
         }},
        {"disks", "SysDiskSet", [&o] { return o.SetRecordDisks("EJ"); },
         [] { return StoredDisks() == "EJ"; }},
        {"alarm sounds", "AudioFile", [&o, &sounds] { return o.SetAlarmSounds(sounds); },
         [] {
             CToolList running;
             return GetAudioFileList(&running) == 0 &&
                    SoundsIn(running) == std::vector<std::string>{"bell.wav"};
         }},
    };
}

class ConfigRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.ResetConfig();
        // malloc leaves the block uninitialised, so the default record is assigned before the name
        // is copied in.
        auto* bell = static_cast<AudioFileRecord*>(std::malloc(sizeof(AudioFileRecord)));
        *bell = AudioFileRecord();
        std::strcpy(bell->FileName, "bell.wav");
        ASSERT_EQ(sounds_.AddNode(nullptr, 0, 0, 0, 0, 0, bell, nullptr), 0);
    }
    // Runs before the fixture's members are destroyed, so the database is still there for this
    // last write.
    void TearDown() override {
        CToolList none;
        (void)ConfigOwner().SetAlarmSounds(none); // the running list goes with the test
        theApp.ResetConfig();
    }

    TempDatabase db_;
    CToolList sounds_;
};

TEST_F(ConfigRowsTest, ARefusedRowLeavesTheTableAndASavedOneChangesIt) {
    // Gives the disks row an old value: a refused write of "EJ" must leave "D", so the check can
    // tell the two apart.
    ASSERT_EQ(ConfigOwner().SetRecordDisks("D"), ConfigStatus::Ok);
    for (const Change& c : Changes(sounds_))
        RefuseThenSave(c);
}

// A list replaced as a whole keeps every old row when one of its rows is refused.
TEST_F(ConfigRowsTest, ReplacedListsKeepTheOldRowsWhenARowIsRefused) {
    EMAP_INFO hall;
    ASSERT_EQ(ConfigOwner().AddEmap(hall), ConfigStatus::Ok);
    EMAP_ELEMENT_INFO door;
    // The map's key is read after AddEmap, so the map has to be added first for the element to
    // belong to it.
    door.MapBelongLsh = hall.Maplsh;
    ASSERT_EQ(ConfigOwner().AddEmapElement(door), ConfigStatus::Ok);
    {
        // The elements would go (an empty list); the maps are refused.
        tavo::test::RefusedWrites refused({"EmapInfo"});
        // Without an active refusal the replacement below could succeed and would prove nothing
        // about rollback.
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(ConfigOwner().ReplaceEmaps(new EmapListNode, nullptr), ConfigStatus::SaveFailed);
    }
    EmapElementListNode* elements = g_NvrDatabase.GetMapElementList();
    EXPECT_NE(elements, nullptr) << "the element rows went with a refused replacement";
    // The list read from the database is the caller's to free.
    FreeNodeList(elements);
    EXPECT_EQ(g_NvrDatabase.GetNVREmapCount(), 1);
    // With the refusal out of scope, two null lists are a valid replacement that empties the
    // tables: the map count goes from 1 to 0.
    EXPECT_EQ(ConfigOwner().ReplaceEmaps(nullptr, nullptr), ConfigStatus::Ok);
    EXPECT_EQ(g_NvrDatabase.GetNVREmapCount(), 0);
}

} // namespace
