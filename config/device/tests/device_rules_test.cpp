/*
 * Checks the rules for configuring network devices by calling free functions on plain values, with
 * no window and no real device. Device answers, slot tables and camera records are built in
 * memory, and small tables of cases pair inputs with expected results. The add and delete runs
 * take their work as lambdas, so a test scripts the result of each step and watches which rows are
 * reported back. The tests pass no state to one another and share just a constant word and two
 * helpers.
 */
#include "config/device/device_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <map>

namespace {

// Two characters of two bytes each, so a cut at an odd offset into the word would split one of
// them.
const std::string kWord = "\xCD\xA8\xB5\xC0"; // the channel word in GBK

// Stands for a device that answered; a default DeviceAnswer stands for one that did not. The
// serial is fixed because the entries test looks for it in the result.
DeviceAnswer Online(int type, int channels) {
    DeviceAnswer a;
    a.online = true;
    a.serial = "SIM0001";
    a.deviceType = type;
    a.channelCount = channels;
    return a;
}

auto None = [](LONG) { return false; };

} // namespace

TEST(DeviceRules, ChannelNamesCountFromOneAndFitTheirField) {
    EXPECT_EQ(DeviceChannelName("192.168.1.64", 0, kWord), "[192.168.1.64]" + kWord + "01");
    EXPECT_EQ(DeviceChannelName("10.0.0.2", 15, "ch"), "[10.0.0.2]ch16");
    // A long word is cut to 31 bytes on a character boundary: never half a double-byte character.
    std::string longWord;
    for (int i = 0; i < 10; ++i)
        longWord += kWord;
    // The word is now 40 bytes long. The bracketed address takes 15 + 2 = 17 bytes and leaves 31 -
    // 17 = 14, an even number, so the cut falls between two characters and the name is exactly 31
    // bytes.
    const std::string cut = DeviceChannelName("192.168.100.200", 0, longWord);
    EXPECT_LE(cut.size(), 31u);
    EXPECT_EQ(cut.size(), std::string("[192.168.100.200]").size() + 14u);
}

TEST(DeviceRules, EntriesOfADeviceFollowItsAnswer) {
    struct Case {
        const char* what;
        DeviceAnswer answer;
        // Types 31 and 42 count as megapixel, type 5 does not. Type 253 gives no entry even with
        // four channels.
        size_t entries;
        LONG online, megapixel;
    } cases[] = {
        {"four channels", Online(5, 4), 4, 1, 0},
        {"megapixel", Online(31, 1), 1, 1, 1},
        {"megapixel 42", Online(42, 2), 2, 1, 1},
        {"the station itself", Online(253, 4), 0, 0, 0},
        {"no channels", Online(5, 0), 0, 0, 0},
        {"a hostile count is cut", Online(5, 255), size_t(kMaxDeviceChannels), 1, 0},
        {"offline: one entry for channel 0", DeviceAnswer{}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const auto entries = DeviceChannelEntries("10.1.2.3", 8000, c.answer, "ch", None);
        // The loop below runs over whatever entries it gets, so without this check an empty result
        // would pass unnoticed.
        ASSERT_EQ(entries.size(), c.entries) << c.what;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].CameraIndex, LONG(i)) << c.what;
            EXPECT_EQ(entries[i].ServPort, 8000) << c.what;
            EXPECT_STREQ(entries[i].DevIP, "10.1.2.3") << c.what;
            EXPECT_EQ(entries[i].IsOnline, c.online) << c.what;
            EXPECT_EQ(entries[i].IsMegapixel, c.megapixel) << c.what;
            EXPECT_STREQ(entries[i].Serial, c.online ? "SIM0001" : "") << c.what;
        }
    }
}

TEST(DeviceRules, ConfiguredChannelsAreNotOfferedAgainButAnotherPortIsAnotherDevice) {
    DeviceSlots slots(MAX_DEV_SLOTS);
    slots[0].IsUsed = 1; // a capture-card channel does not count
    slots[0].IsLocal = 1;
    std::strcpy(slots[0].DevIP, "10.1.2.3");
    slots[0].ServPort = 8000;
    slots[0].Camera.CameraIndex = 0;
    slots[1].IsUsed = 1;
    std::strcpy(slots[1].DevIP, "10.1.2.3");
    slots[1].ServPort = 8000;
    slots[1].Camera.CameraIndex = 2;
    EXPECT_TRUE(IsChannelConfigured(slots, 0, "10.1.2.3", 8000, 2));
    // Slot 0 matches in address, port and channel; its IsLocal flag alone keeps channel 0 free.
    EXPECT_FALSE(IsChannelConfigured(slots, 0, "10.1.2.3", 8000, 0));
    EXPECT_FALSE(IsChannelConfigured(slots, 0, "10.1.2.3", 8001, 2));
    EXPECT_FALSE(IsChannelConfigured(slots, 0, "10.1.2.33", 8000, 2));
    const auto entries = DeviceChannelEntries("10.1.2.3", 8000, Online(5, 4), "ch", [&](LONG c) {
        return IsChannelConfigured(slots, 0, "10.1.2.3", 8000, c);
    });
    // Channel 2 is left out and the others keep their own indices 0, 1 and 3. Position 2 therefore
    // holds channel 3, so a position in the list must not be taken for a channel.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].CameraIndex, 3);
}

TEST(DeviceRules, DottedAddresses) {
    DWORD v = 0;
    EXPECT_TRUE(ParseDottedAddress("192.168.1.64", &v));
    // The first number goes into the highest byte: 192 is C0, 168 is A8, 1 is 01 and 64 is 40.
    EXPECT_EQ(v, 0xC0A80140u);
    // Refused are a wrong count of numbers, a number above 255, a missing number, letters, a
    // trailing blank and more than three digits: 0004 fails although its value is 4.
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "1.2.3.0004"})
        EXPECT_FALSE(ParseDottedAddress(bad, &v)) << bad;
}

TEST(DeviceRules, AnAddRunStopsAtTheFirstRefusalAndCountsWhatWasAdded) {
    // Ten items, the engine full at the seventh: six added, the run ends there.
    std::vector<int> rows;
    const AddRunOutcome full = RunAddItems(
        10,
        [](int i, LONG* slot) {
            *slot = i;
            // Odd items return -1 and even ones 0, and both count as added. Item 6 returns -2,
            // which ends the run and sets full.
            return i == 6 ? -2 : (i % 2 ? -1 : 0);
        },
        [&](int i, int result, LONG slot) { rows.push_back(i); }, [] { return false; });
    EXPECT_EQ(full.added, 6);
    EXPECT_TRUE(full.full);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Cancelled after the third: three added, stopped.
    int calls = 0;
    // The stop check turns true once the third call has been made. That item still counts:
    // stopping ends the run but undoes nothing.
    const AddRunOutcome cancelled = RunAddItems(
        10, [&](int, LONG*) { return ++calls, 0; }, [](int, int, LONG) {}, [&] { return calls == 3; });
    EXPECT_EQ(cancelled.added, 3);
    EXPECT_TRUE(cancelled.stopped);
    EXPECT_FALSE(cancelled.full);

    // Megapixel devices take two units: a budget of five units takes two megapixel channels and one
    // normal one, and refuses the next.
    int budget = 5;
    const int units[] = {2, 2, 1, 1};
    const AddRunOutcome capacity = RunAddItems(
        4,
        [&](int i, LONG*) {
            // The budget goes 5, 3, 1, 0, and the fourth item gets -3. That code sets full just as
            // -2 does above.
            if (budget < units[i])
                return -3;
            budget -= units[i];
            return 0;
        },
        [](int, int, LONG) {}, [] { return false; });
    EXPECT_EQ(capacity.added, 3);
    EXPECT_TRUE(capacity.full);
}

TEST(DeviceRules, ADeleteRunGoesFromTheLastRowAndEndsAtAFailure) {
    // Rows 0..3 with slots; slot 0 is a capture-card channel.
    const std::vector<std::pair<int, LONG>> rows = {{0, 0}, {1, 5}, {2, 6}, {3, 7}};
    std::vector<int> deletedRows;
    // Going 3, 2, 1 leaves the numbers of the rows still to come unchanged when a row is removed.
    // Slot 0 fails the first predicate, so row 0 is neither deleted nor counted.
    const DeleteRunOutcome all = RunDeleteRows(
        rows, [](LONG slot) { return slot != 0; }, [](LONG) { return 1; },
        [&](int row) { deletedRows.push_back(row); }, [] { return false; });
    EXPECT_EQ(all.deleted, 3);
    EXPECT_EQ(deletedRows, (std::vector<int>{3, 2, 1}));

    deletedRows.clear();
    // Slot 7 in row 3 succeeds, then slot 6 returns 0, which means failure. The run ends there, so
    // row 1 stays although slot 5 would have succeeded.
    const DeleteRunOutcome failed = RunDeleteRows(
        rows, [](LONG) { return true; }, [](LONG slot) { return slot == 6 ? 0 : 1; },
        [&](int row) { deletedRows.push_back(row); }, [] { return false; });
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.deleted, 1);
    EXPECT_EQ(deletedRows, (std::vector<int>{3}));
}

TEST(DeviceRules, OneRebootPerDevice) {
    DeviceSlots slots(MAX_DEV_SLOTS);
    auto set = [&](int i, const char* ip, LONG port, LONG login) {
        slots[i].IsUsed = 1;
        std::strcpy(slots[i].DevIP, ip);
        slots[i].ServPort = port;
        slots[i].LoginHandle = login;
    };
    set(1, "10.0.0.2", 8000, 11);
    set(2, "10.0.0.2", 8000, 12);
    set(3, "10.0.0.2", 8001, 13); // the same address at another port: another device
    set(4, "10.0.0.3", 8000, -1); // not logged in
    set(5, "10.0.0.4", 8000, 15);
    slots[5].IsLocal = 1;
    // Slots 1 and 2 are one device, and the first login, 11, stands for both. The slot without a
    // login and the local one drop out, and the indices -1 and 99 add nothing.
    EXPECT_EQ(DeviceLoginsOf(slots, {1, 2, 3, 4, 5, -1, 99}), (std::vector<LONG>{11, 13}));
}

TEST(DeviceRules, RangesStayInOneNetworkAndGrow) {
    const auto range = RangeAddresses(0x0A000105, 0x0A000108);
    EXPECT_EQ(range, (std::vector<std::string>{"10.0.1.5", "10.0.1.6", "10.0.1.7", "10.0.1.8"}));
    EXPECT_TRUE(RangeAddresses(0x0A000105, 0x0A000105).empty());
    EXPECT_TRUE(RangeAddresses(0x0A000108, 0x0A000105).empty());
    EXPECT_EQ(RangeAddresses(0x0A000101, 0x0A0001FE).size(), 254u);
    EXPECT_EQ(CopyNetworkField(0xC0A80105, 0x0A0000FF, 0), 0xC00000FFu);
    EXPECT_EQ(CopyNetworkField(0xC0A80105, 0x0A0000FF, 2), 0x0A0001FFu);
    EXPECT_EQ(CopyNetworkField(0xC0A80105, 0x0A0000FF, 3), 0x0A0000FFu);
}

TEST(DeviceRules, CameraNames) {
    EXPECT_EQ(CheckCameraName(""), 1609u);
    EXPECT_EQ(CheckCameraName("Gate 1"), 0u);
    for (const char* bad : {"a/b", "a\\b", "a:b", "a*b", "a\"b", "a?b", "a<b", "a>b", "a|b", "it's", "50%"})
        EXPECT_EQ(CheckCameraName(bad), 1608u) << bad;
    // A trail byte of 0x5C ("\") inside a double-byte character is not a backslash.
    EXPECT_EQ(CheckCameraName("\xB4\x5C"), 0u);
}

TEST(DeviceRules, OsdDateCodesAndTheSaveDiff) {
    EXPECT_EQ(OsdDateIndex(4), 0);
    EXPECT_EQ(OsdDateIndex(7), 5);
    EXPECT_EQ(OsdDateIndex(99), 0);

    CameraEdit before;
    std::strcpy(before.CameraName, "Gate");
    before.ServPort = 8000;
    // Each case starts from a full copy and changes one field, so a flag raised for the wrong
    // group shows up.
    CameraEdit after = before;
    EXPECT_FALSE(DiffCamera(before, after).Any());
    std::strcpy(after.CameraName, "Gate 2");
    CameraChanges c = DiffCamera(before, after);
    EXPECT_TRUE(c.name && !c.view && !c.device);
    after = before;
    after.view.OsdTopLeftX = 16;
    c = DiffCamera(before, after);
    EXPECT_TRUE(!c.name && c.view && !c.device);
    after = before;
    std::strcpy(after.cPassword, "new");
    c = DiffCamera(before, after);
    EXPECT_TRUE(!c.name && !c.view && c.device);
}

TEST(DeviceRules, ADeviceIsItsAddressAndPort) {
    DeviceSlots slots(MAX_DEV_SLOTS);
    for (int i : {2, 3, 4, 6}) {
        slots[i].IsUsed = 1;
        std::strcpy(slots[i].DevIP, "10.0.0.2");
        slots[i].ServPort = i == 4 ? 8001 : 8000;
    }
    // The result includes the slot asked about and runs in ascending order.
    EXPECT_EQ(SlotsOfDevice(slots, 3), (std::vector<LONG>{2, 3, 6}));
    EXPECT_EQ(SlotsOfDevice(slots, 4), (std::vector<LONG>{4}));
    EXPECT_TRUE(SlotsOfDevice(slots, 64).empty());
}

TEST(DeviceRules, PlansAndTheWeekGridCarryTheSameSegments) {
    RecSegment plan[7][8]{};
    plan[0][0] = RecSegment{8, 30, 9, 59, 1};
    plan[3][2] = RecSegment{0, 0, 23, 59, 2};
    SCHEDULE_SEGMENT grid[7][8]{};
    PlanToGrid(plan, grid);
    EXPECT_EQ(grid[0][0].StartMin, 30);
    EXPECT_EQ(grid[0][0].EndHour, 9);
    EXPECT_EQ(grid[3][2].RecType, 2);
    EXPECT_EQ(grid[1][0].RecType, 0);
    // A grid segment with a type in its upper bytes only is empty; empty segments are zero bytes.
    grid[5][5] = SCHEDULE_SEGMENT{1, 2, 3, 4, 0x100};
    RecSegment back[7][8];
    // Filled with FF so that a segment GridToPlan fails to write differs from the plan. The
    // comparison also needs the unused segments to come back as zeros.
    std::memset(back, 0xFF, sizeof back);
    GridToPlan(grid, back);
    EXPECT_EQ(std::memcmp(back, plan, sizeof plan), 0);
    // Day 3 gets type 1 in its first segment, and its other segments are cleared: the type 2
    // segment at position 2 must be gone.
    FillWholeDay(grid, 3, 1);
    EXPECT_EQ(grid[3][0].EndHour, 23);
    EXPECT_EQ(grid[3][0].EndMin, 59);
    EXPECT_EQ(grid[3][2].RecType, 0);
}

// The day copy: from a day onto one other (list position day + 1) or the whole week (position 0);
// positions outside the lists leave the week as it was.
TEST(DeviceRules, ADayCopiesOntoOneDayOrTheWholeWeek) {
    struct Case {
        int from, to;
        std::vector<int> copies; // the days that hold Tuesday's plan afterwards
    } cases[] = {{2, 5, {2, 4}}, {2, 0, {0, 1, 2, 3, 4, 5, 6}}, {2, 3, {2}}, {7, 0, {2}}, {2, 8, {2}},
                 {-1, 1, {2}}};
    for (const Case& c : cases) {
        SCHEDULE_SEGMENT grid[7][8]{};
        // Two markers tell a copy from a merge: segment 3 shows that Tuesday's plan arrived,
        // segment 0 of day 4 whether the old plan went.
        grid[2][3] = SCHEDULE_SEGMENT{8, 0, 9, 30, 2};
        grid[4][0] = SCHEDULE_SEGMENT{0, 0, 23, 59, 1}; // overwritten whole when Tuesday lands on it
        CopyGridDay(grid, c.from, c.to);
        for (int day = 0; day < 7; ++day) {
            const bool copy = std::find(c.copies.begin(), c.copies.end(), day) != c.copies.end();
            EXPECT_EQ(grid[day][3].RecType, copy ? 2 : 0) << c.from << "->" << c.to << " day " << day;
            EXPECT_EQ(grid[day][0].RecType, day == 4 && !copy ? 1 : 0)
                << c.from << "->" << c.to << " day " << day;
        }
    }
}

namespace {

TEST(DeviceRules, CopyingACameraKeepsTheTargetsOwnAndFitsItsFrame) {
    CameraEdit from, to;
    from.ptz.Type = 8;
    from.ptz.Channel = 1;
    to.ptz.Channel = 6;
    from.view.ShowOsd = 1;
    from.view.VideoFormat = 2; // 576 lines
    from.view.ShowNameTopLeftX = 600;
    from.view.ShowNameTopLeftY = 470;
    to.view.VideoFormat = 1; // 480 lines
    to.view.Brightness = 99;
    to.view.HideArea[0] = {0, 400, 100, 200};
    std::strcpy(to.CameraName, "Yard");
    CameraCopyKinds kinds;
    kinds.nameSize = {60, 16};
    kinds.dateSize = {100, 16};
    // A capture-card source of 25 frames at 512 kbit/s, CIF, copied to a network camera.
    kinds.fromCard = true;
    from.compress.Main = StreamCompress{1, 0, 1, 1, 512, 25, 25, 0, 0};
    CopyCameraSettings(from, to, kinds);
    EXPECT_EQ(to.ptz.Type, 8);
    EXPECT_EQ(to.ptz.Channel, 6);
    EXPECT_EQ(to.view.ShowOsd, 1);
    EXPECT_EQ(to.view.VideoFormat, 1u);
    EXPECT_EQ(to.view.Brightness, 99);
    EXPECT_STREQ(to.CameraName, "Yard");
    // The name size counts double: 2 * 60 = 120 and 2 * 16 = 32. The source's 600 and 470 lie
    // beyond the limits 584 and 448 and are pulled back to them.
    EXPECT_EQ(to.view.ShowNameTopLeftX, 704 - 120);
    EXPECT_EQ(to.view.ShowNameTopLeftY, 480 - 32); // inside the 480 lines
    EXPECT_EQ(to.view.HideArea[0].Height, 80);
    EXPECT_EQ(to.compress.Main.Resolution, 1);      // CIF in network codes
    EXPECT_EQ(to.compress.Main.VideoFrameRate, 0u); // full frame rate
    // The rate changes from kbit/s to bits, 512 * 1024 = 524288, with the top bit set.
    EXPECT_EQ(to.compress.Main.VideoBitrate, 0x80000000u | 512u * 1024u);

    // From a megapixel network camera to one that is not: its own record resolution stays.
    CameraEdit mega, plain;
    mega.compress.Main.Resolution = 19;
    plain.compress.Main.Resolution = 3;
    plain.compress.Main.VideoBitrate = 0x80000000u | 1536u * 1024u;
    CameraCopyKinds net;
    net.fromMegapixel = true;
    CopyCameraSettings(mega, plain, net);
    // The source's resolution 19 is not carried over, and the target's bit rate stays along with
    // its resolution.
    EXPECT_EQ(plain.compress.Main.Resolution, 3);
    EXPECT_EQ(plain.compress.Main.VideoBitrate, 0x80000000u | 1536u * 1024u);
    EXPECT_EQ(plain.compress.recCustom, 1);
}

} // namespace
