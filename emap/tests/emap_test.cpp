/*
 * Tests the e-map cache, alarm keys, blink clock and picture files. The cache tests run over a
 * memory store that they can fill directly or make fail, and then compare what the cache and the
 * store hold. One test repeats the failure case over a temporary database with refused writes.
 * Rows put straight into the store reach the cache only through InitData, so such tests call it
 * before looking. The file tests work on real files in a temporary program folder.
 */
#include "emap/emap_alarm.h"
#include "emap/emap_data.h"
#include "emap/emap_files.h"

#include "core/path_helpers.h"
#include "tests/support/temp_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A new fixture is built for each test, so ids start again from 1. The store is declared before
// the cache because the cache is given its address: it is built first and destroyed last.
struct EmapCache : ::testing::Test {
    EmapMemoryStore store;
    CEmapData data{&store};

    // Saves through the cache, so store and cache both get the row. Returns the new id, or -1 when
    // the save is refused; parent 0 makes a top-level map.
    LONG NewMap(const char* name, LONG parent) {
        EMAP_INFO m;
        m.Highlsh = parent;
        std::strcpy(m.MapName, name);
        std::strcpy(m.SavePath, "C:\\Emap\\a_1.jpg");
        CEmapMapData* entry = data.SaveMap(&m);
        return entry ? entry->Maplsh : -1;
    }
    // The meaning of link and temp follows the type: a camera slot and channel, an alarm input
    // slot and port, or a linked map's id with temp -1. The default position 500, 500 is the
    // middle of the picture in per mille.
    LONG NewElement(LONG map, const char* name, LONG type, LONG link, LONG temp, LONG x = 500, LONG y = 500) {
        EMAP_ELEMENT_INFO e;
        std::strcpy(e.ElementName, name);
        e.ElementType = type;
        e.LinkObjectLsh = link;
        e.LinkObjectTemp = temp;
        e.xPos = x;
        e.yPos = y;
        const EMAP_ELEMENT_INFO* saved = data.SaveElement(map, &e);
        return saved ? saved->ElementLsh : -1;
    }
};

// The maps form the chain a, b, c below the top, and map 40 hangs from the absent 39. Loading
// walks down from parent 0, so three maps are counted and 40 is left out.
TEST_F(EmapCache, TreeLoadsFromTheTopAndSkipsOrphans) {
    const LONG a = NewMap("a", 0), b = NewMap("b", a), c = NewMap("c", b);
    EXPECT_EQ(a, 1);
    EMAP_INFO orphan;
    orphan.Maplsh = 40;
    orphan.Highlsh = 39; // its parent does not exist
    store.maps.push_back(orphan);
    NewElement(c, "cam", 593, 5, 0, 2000, -3); // positions off the picture come back clamped
    // The orphan was put into the store behind the cache's back, so only a reload can confront the
    // cache with it.
    data.InitData();
    EXPECT_EQ(data.MapCount(), 3u);
    EXPECT_FALSE(data.HasMap(40));
    ASSERT_EQ(data.GetMapListByHighLsh(a).size(), 1u);
    EXPECT_EQ(data.GetMapListByHighLsh(a)[0].Maplsh, b);
    auto elements = data.GetElementList(c);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].xPos, 1000);
    EXPECT_EQ(elements[0].yPos, 0);
}

// Both 0x10001 and 0x20001 have 1 as their low word, so a key cut to 16 bits would merge them and
// the count would be 1.
TEST_F(EmapCache, KeysAreFull32BitIds) {
    // Ids that share their low 16 bits are two maps and two elements.
    for (LONG id : {0x10001, 0x20001}) {
        EMAP_INFO m;
        m.Maplsh = id;
        m.Highlsh = 0;
        std::snprintf(m.MapName, sizeof m.MapName, "m%d", static_cast<int>(id));
        store.maps.push_back(m);
        EMAP_ELEMENT_INFO e;
        e.ElementLsh = id;
        e.MapBelongLsh = id;
        e.ElementType = 593;
        store.elements.push_back(e);
    }
    data.InitData();
    EXPECT_EQ(data.MapCount(), 2u);
    EXPECT_EQ(data.GetMapName(0x20001), "m131073");
    EXPECT_EQ(data.GetElementList(0x10001).size(), 1u);
    // The element exists but belongs to the other map, so nothing is deleted; the map id and the
    // element id must match together.
    EXPECT_EQ(data.DeleteElement(0x10001, 0x20001), 0);
    EXPECT_EQ(data.DeleteElement(0x10001, 0x10001), 1);
    EXPECT_EQ(data.GetElementList(0x20001).size(), 1u);
}

TEST_F(EmapCache, ElementAddMoveDeleteAndNames) {
    const LONG map = NewMap("floor", 0);
    std::string name;
    ASSERT_TRUE(data.MakeElementName(map, &name, EMAP_KIND_CAMERA));
    // The first free number on an empty map is 1, put in place of the "%d" in the text.
    EXPECT_EQ(name, EmapStr(2002).replace(EmapStr(2002).find("%d"), 2, "1"));
    const LONG cam = NewElement(map, name.c_str(), 593, 3, 0);
    ASSERT_GT(cam, 0);
    // The last argument is an element to leave out of the search: -1 leaves out none, while an
    // element's own id lets it keep its name when it is saved again.
    EXPECT_TRUE(data.IsElementNameUsed(map, name.c_str(), -1));
    EXPECT_FALSE(data.IsElementNameUsed(map, name.c_str(), cam));

    EMAP_ELEMENT_INFO moved;
    ASSERT_TRUE(data.GetElementInfoByLsh(map, cam, &moved));
    moved.xPos = 125;
    moved.yPos = 875;
    // The struct carries the id of a saved element, so this save updates that row instead of
    // adding one.
    ASSERT_NE(data.SaveElement(map, &moved), nullptr);
    EXPECT_EQ(store.elements[0].xPos, 125);
    LONG type = 0;
    EXPECT_EQ(data.FindElementByName(map, name.c_str(), &type), cam);
    EXPECT_EQ(type, 593);

    // A failing table leaves the cache as it was.
    store.fail = true;
    moved.xPos = 1;
    // The refused position 1 must not show up in the cache: the read below still finds 125, the
    // last value the store took.
    EXPECT_EQ(data.SaveElement(map, &moved), nullptr);
    EXPECT_EQ(data.DeleteElement(map, cam), 0);
    EMAP_ELEMENT_INFO now;
    ASSERT_TRUE(data.GetElementInfoByLsh(map, cam, &now));
    EXPECT_EQ(now.xPos, 125);
    store.fail = false;
    EXPECT_EQ(data.DeleteElement(map, cam), 1);
    EXPECT_TRUE(data.GetElementList(map).empty());
    EXPECT_TRUE(store.elements.empty());
}

// The program's store: the database's tables, written through the configuration owner. A refused
// row leaves the cache as it was.
TEST(EmapDatabaseCache, RefusedRowsLeaveTheCache) {
    tavo::test::TempDatabase db;
    ASSERT_TRUE(db.Ready());
    CEmapData data; // over the program's store
    EMAP_INFO map;
    map.Highlsh = 0;
    std::strcpy(map.MapName, "yard");
    ASSERT_NE(data.SaveMap(&map), nullptr);
    EMAP_ELEMENT_INFO gate;
    std::strcpy(gate.ElementName, "gate");
    gate.ElementType = 593;
    // The ids used from here on are read from map and gate themselves, so the test depends on the
    // saves writing them back.
    ASSERT_NE(data.SaveElement(map.Maplsh, &gate), nullptr);
    {
        // Writes to both tables are refused while this object lives. The block ends it, so the
        // deletion further down can succeed.
        tavo::test::RefusedWrites refused({"EmapInfo", "EmapElementInfo"});
        ASSERT_TRUE(refused.Active());
        EMAP_INFO renamed = map;
        std::strcpy(renamed.MapName, "court");
        EXPECT_EQ(data.SaveMap(&renamed), nullptr);
        EMAP_INFO second;
        EXPECT_EQ(data.SaveMap(&second), nullptr);
        EMAP_ELEMENT_INFO moved = gate;
        moved.xPos = 7;
        EXPECT_EQ(data.SaveElement(map.Maplsh, &moved), nullptr);
        EXPECT_EQ(data.DeleteElement(map.Maplsh, gate.ElementLsh), 0);
        EXPECT_EQ(data.DeleteMap(map.Maplsh), 0);
    }
    EXPECT_EQ(data.GetMapName(map.Maplsh), "yard");
    EXPECT_EQ(data.MapCount(), 1u);
    EMAP_ELEMENT_INFO kept;
    ASSERT_TRUE(data.GetElementInfoByLsh(map.Maplsh, gate.ElementLsh, &kept));
    EXPECT_EQ(kept.xPos, gate.xPos);
    // Taken, the tables and the cache agree.
    EXPECT_EQ(data.DeleteMap(map.Maplsh), 1);
    EXPECT_EQ(data.TableMapCount(), 0);
    // The reload makes the count come from the tables and not from what the cache remembered.
    data.InitData();
    EXPECT_EQ(data.MapCount(), 0u);
}

TEST_F(EmapCache, MapNamesAndIds) {
    std::string name;
    data.MakeMapName(&name);
    const std::string fmt = EmapStr(2001);
    // Text after the "%d" is dropped, so this helper fits only a format that ends with the number.
    auto nth = [&](int n) { return fmt.substr(0, fmt.find("%d")) + std::to_string(n); };
    EXPECT_EQ(name, nth(1));
    NewMap(nth(1).c_str(), 0);
    const LONG third = NewMap(nth(3).c_str(), 0);
    data.MakeMapName(&name);
    // With 1 and 3 taken the gap is filled: the lowest free number is used, not the highest plus
    // one.
    EXPECT_EQ(name, nth(2));
    EXPECT_FALSE(data.IsMapNameUsed(nth(3).c_str(), third));
    EXPECT_TRUE(data.IsMapNameUsed(nth(3).c_str(), -1));
    // The largest id deleted is given out again (max + 1 of the rows present).
    ASSERT_EQ(data.DeleteMap(third), 1);
    // The two maps had ids 1 and 2. With 2 deleted the highest left is 1, so the next map gets 2
    // again, and an id kept elsewhere may come to mean another map.
    EXPECT_EQ(NewMap("again", 0), third);
}

// Child and grandchild go together, and so do the links on "other" that lead to either of them.
// "to top" and "to other" stay because their targets survive.
TEST_F(EmapCache, DeletedMapTakesItsSubtreeAndTheLinksIntoIt) {
    const LONG top = NewMap("top", 0), other = NewMap("other", 0);
    const LONG child = NewMap("child", top), grandchild = NewMap("grand", child);
    NewElement(child, "cam", 593, 1, 0);
    NewElement(other, "to child", 602, child, -1);
    NewElement(other, "to grand", 603, grandchild, -1);
    NewElement(other, "to top", 604, top, -1);
    NewElement(top, "to other", 605, other, -1);

    std::vector<EMAP_ELEMENT_INFO> removed;
    ASSERT_EQ(data.DeleteMap(child, &removed), 1);
    EXPECT_FALSE(data.HasMap(child));
    EXPECT_FALSE(data.HasMap(grandchild));
    // Three of the five elements leave the store but only two are reported, so the list is not a
    // full record of what was deleted.
    EXPECT_EQ(removed.size(), 2u);
    auto left = data.GetElementList(other);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0].ElementName, "to top");
    EXPECT_EQ(store.maps.size(), 2u);
    EXPECT_EQ(store.elements.size(), 2u);
    // The cache shows the same after a reload from the tables.
    data.InitData();
    EXPECT_EQ(data.GetElementList(other).size(), 1u);
    EXPECT_EQ(data.MapCount(), 2u);

    // A table that fails keeps the map.
    store.fail = true;
    EXPECT_EQ(data.DeleteMap(top), 0);
    EXPECT_TRUE(data.HasMap(top));
}

// A slot number alone does not identify a device: camera 4 and alarm input 4 are different things,
// so the kind must match too. Types 593 and 594 both count as cameras.
TEST_F(EmapCache, RemovedSlotRemovesItsPointsOnEveryMap) {
    const LONG a = NewMap("a", 0), b = NewMap("b", 0);
    NewElement(a, "cam 4", 593, 4, 0);
    NewElement(b, "cam 4 again", 594, 4, 0);
    NewElement(b, "cam 5", 593, 5, 0);
    NewElement(a, "input 4 port 2", 597, 4, 2);
    auto removed = data.DeleteLinkedElements(EMAP_KIND_CAMERA, 4);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(data.GetElementList(a).size(), 1u); // the alarm point on slot 4 stays
    EXPECT_EQ(data.GetElementList(b).size(), 1u);
    // No port is passed, so the input on port 2 goes with its slot.
    EXPECT_EQ(data.DeleteLinkedElements(EMAP_KIND_ALARM, 4).size(), 1u);
    // Slot -1 stands for no device and matches nothing.
    EXPECT_TRUE(data.DeleteLinkedElements(EMAP_KIND_CAMERA, -1).empty());
    EXPECT_EQ(store.elements.size(), 1u);
}

TEST_F(EmapCache, LinkTestByKind) {
    const LONG map = NewMap("m", 0);
    const LONG input = NewElement(map, "in", 601, 3, 2);
    NewElement(map, "cam", 595, 5, 0);
    // The arguments are kind, linked object, an element to leave out, and port. Input 3 is linked
    // on port 2, so port 1 finds nothing, and neither does port 2 once the only matching element
    // is left out.
    EXPECT_TRUE(data.IsLinked(EMAP_KIND_ALARM, 3, -1, 2));
    EXPECT_FALSE(data.IsLinked(EMAP_KIND_ALARM, 3, -1, 1));
    EXPECT_FALSE(data.IsLinked(EMAP_KIND_ALARM, 3, input, 2));
    EXPECT_TRUE(data.IsLinked(EMAP_KIND_CAMERA, 5, -1, 7)); // cameras ignore the channel
    EXPECT_FALSE(data.IsLinked(EMAP_KIND_LINK, 5, -1, 0));
    // A kind outside the known ones is answered with false.
    EXPECT_FALSE(data.IsLinked(6, 5, -1, 0));
}

// Alarm keys hold device, channel and kind. An element is lit by a key of its own device, and a
// link element by the keys of elements on the map it leads to.
TEST_F(EmapCache, AlarmKeysAndTheElementsTheyLight) {
    const LONG floor = NewMap("floor", 0), site = NewMap("site", 0);
    NewElement(floor, "cam", 593, 5, 0);
    NewElement(floor, "input", 597, 3, 2);
    NewElement(site, "to floor", 602, floor, -1);
    CEmapAlarmKeys keys;
    const EMAP_ALARM_KEY camKey{5, 0, EMAP_KIND_CAMERA}, otherChannel{5, 1, EMAP_KIND_CAMERA};
    const EMAP_ALARM_KEY nobody{9, 0, EMAP_KIND_CAMERA};
    EXPECT_FALSE(keys.Add(nobody, data)); // no element stands for it: not kept
    EXPECT_TRUE(keys.Add(camKey, data));
    EXPECT_FALSE(keys.Add(camKey, data)); // held once
    // The key for channel 1 is accepted although the camera element has channel 0: whether a
    // camera is on a map is decided without the channel, yet the two keys are held apart.
    EXPECT_TRUE(keys.Add(otherChannel, data));

    auto element = [&](LONG map, const char* name) {
        EMAP_ELEMENT_INFO e;
        data.GetElementInfoByLsh(map, data.FindElementByName(map, name, nullptr), &e);
        return e;
    };
    EXPECT_TRUE(keys.InAlarm(data, element(floor, "cam")));
    EXPECT_FALSE(keys.InAlarm(data, element(floor, "input")));
    EXPECT_TRUE(keys.InAlarm(data, element(site, "to floor")));

    // Clearing the link clears the points of the linked map; one clearing removes the key.
    for (const EMAP_ALARM_KEY& k : keys.KeysOf(data, element(site, "to floor")))
        keys.Remove(k);
    EXPECT_FALSE(keys.InAlarm(data, element(floor, "cam")));
    // Only the key for channel 0 belonged to the floor's camera, so the key for channel 1 outlives
    // the clearing and does not light the camera.
    EXPECT_TRUE(keys.Has(otherChannel));
    EMAP_ALARM_KEY fresh{1, 2, 3};
    EmapAlarmKeyInit(&fresh);
    EXPECT_EQ(fresh, (EMAP_ALARM_KEY{-1, -1, -1}));
    EXPECT_EQ(EmapKindOfAlarm(1), EMAP_KIND_ALARM);
    EXPECT_EQ(EmapKindOfAlarm(3), EMAP_KIND_CAMERA);
    EXPECT_EQ(EmapKindOfAlarm(6), -1);
}

// Tick answers whether the colour changed, not whether the blink runs, so a caller can repaint on
// true alone. The half period is 500 ms.
TEST(EmapBlink, BlinksOnBeginStopsOnEndWithTheClock) {
    CEmapBlink blink;
    // The counter reaches 0 after 256 ms, so now + 500 is 244. Elapsed time must come from an
    // unsigned difference; comparing the values directly would fail here.
    DWORD now = 0xFFFFFF00u; // across the tick counter's wrap
    EXPECT_FALSE(blink.Tick(now));
    ASSERT_TRUE(blink.Start(now));
    EXPECT_FALSE(blink.Start(now + 10)); // a second begin starts nothing new
    EXPECT_TRUE(blink.Red());
    EXPECT_FALSE(blink.Tick(now + 499));
    EXPECT_TRUE(blink.Tick(now + 500));
    EXPECT_FALSE(blink.Red());
    EXPECT_TRUE(blink.Tick(now + 1000));
    EXPECT_TRUE(blink.Red());
    // The last change was at 1000, so 1000 ms have passed. Two toggles cancel out and the answer
    // is false.
    EXPECT_FALSE(blink.Tick(now + 2000)); // two periods late: red toggled twice
    EXPECT_TRUE(blink.Red());
    EXPECT_TRUE(blink.Stop());
    EXPECT_FALSE(blink.Red());
    EXPECT_FALSE(blink.Running());
    // Stopping is reported once; a blink that is already stopped answers false.
    EXPECT_FALSE(blink.Stop());
    EXPECT_FALSE(blink.Tick(now + 5000));
}

// A program folder of its own with an "Emap" folder.
struct EmapFiles : ::testing::Test {
    std::filesystem::path home;
    // The process id keeps test programs running side by side apart, and the first remove_all
    // clears what an aborted run left. The folder starts empty: "Emap" appears with the first
    // EmapFolder or Write call.
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("emap_files_" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("TAVO_HOME", home.c_str(), 1);
        SetAppProgramPath(nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    // Creates missing parent folders. The stream is a temporary that closes at the end of its
    // statement, so the bytes are written out before the path is returned.
    std::string Write(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

TEST_F(EmapFiles, DeletesOnlyItsOwnCopies) {
    const std::string folder = EmapFolder();
    ASSERT_FALSE(folder.empty());
    const std::string own = Write(home / "Emap" / "floor_12.jpg", "x");
    const std::string outside = Write(home / "sys.ini", "keep");
    // The link lies in the Emap folder but leads out of it. It is refused because the test follows
    // it to sys.ini.
    std::filesystem::create_symlink(home / "sys.ini", home / "Emap" / "link.jpg");
    for (const std::string& path :
         {outside, (home / "Emap" / ".." / "sys.ini").string(), (home / "Emap" / "link.jpg").string(),
          std::string("E:\\Emap\\..\\sys.ini"), std::string()})
        EXPECT_FALSE(DeleteEmapPicture(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(DeleteEmapPicture(own));
    EXPECT_FALSE(std::filesystem::exists(own));
}

// Stored paths relative to the program folder lie under it; absolute ones, as older maps hold, are
// taken as they are.
TEST_F(EmapFiles, StoredPathsAreResolvedAgainstTheProgramFolder) {
    // The directory comes back with its trailing separator, so the expected path is a plain
    // concatenation.
    char dir[MAX_PATH]{};
    GetProgramDir(dir);
    const struct {
        std::string stored, file;
    } cases[] = {
        {EmapStoredPath("floor_12.jpg"), std::string(dir) + "Emap\\floor_12.jpg"},
        {"C:\\Emap\\a_1.jpg", "C:\\Emap\\a_1.jpg"},
        {"\\maps\\b.bmp", "\\maps\\b.bmp"},
        {"/srv/maps/c.png", "/srv/maps/c.png"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmapPicturePath(c.stored), c.file) << c.stored;
    const std::string own = Write(home / "Emap" / "floor_12.jpg", "x");
    Write(home / "sys.ini", "keep");
    EXPECT_TRUE(IsEmapOwnedFile(EmapStoredPath("floor_12.jpg")));
    // As text this path begins with the folder's name; only resolving the ".." shows that it ends
    // outside.
    EXPECT_FALSE(DeleteEmapPicture("Emap\\..\\sys.ini"));
    EXPECT_TRUE(std::filesystem::exists(home / "sys.ini"));
    EXPECT_TRUE(DeleteEmapPicture(EmapStoredPath("floor_12.jpg")));
    EXPECT_FALSE(std::filesystem::exists(own));
}

TEST_F(EmapFiles, PictureChecksAndNames) {
    EXPECT_EQ(EmapPictureName("D:\\plans\\floor.1.jpg", 77), "floor_77.jpg");
    EXPECT_EQ(EmapPictureName("plan", 5), "plan_5");
    EXPECT_EQ(CheckEmapPicture((home / "none.bmp").string()), 2324u);
    // The bytes start like a JPEG but no picture follows, so a matching signature is not enough.
    EXPECT_EQ(CheckEmapPicture(Write(home / "broken.jpg", "\xFF\xD8\xFF\xE0 not a jpeg")), 2324u);
    // One byte over the limit is refused by size alone, before the content is looked at.
    EXPECT_EQ(CheckEmapPicture(Write(home / "big.bmp", std::string(kEmapMaxPictureBytes + 1, 'B'))), 2315u);
    // A 1x1 24-bit BMP.
    std::string bmp(
        "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\x00\x00\x00",
        58);
    EXPECT_EQ(CheckEmapPicture(Write(home / "one.bmp", bmp)), 0u);
    EXPECT_TRUE(EmapNameHasIllegalChars("a/b"));
    EXPECT_TRUE(EmapNameHasIllegalChars("50%"));
    EXPECT_FALSE(EmapNameHasIllegalChars("\xB5\x5C")); // a GBK character whose second byte is '\'
    EXPECT_EQ(EmapTrim("  floor 2 "), "floor 2");
}

} // namespace
