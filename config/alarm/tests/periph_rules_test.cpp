// The peripherals' rules: the tree's deletes and the box removal, the port and number checks, the
// change test, the writer (database first, theApp after), and what the alarm box page and the
// network alarm device page write into the copies.
#include "config/alarm/periph_rules.h"
#include "tests/support/db_fixture.h"

#include "engine/app_object.h"

#include <cstring>
#include <string>

namespace {

// Fixture with a known set of peripherals in theApp and a copy of it in c. The tests edit c and
// compare it with theApp or the database, so the entry numbers 0, 1, 40, 41 and 50 set up here are
// the ones they expect.
class Periph : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // theApp is one global shared by all tests, so it is reset before filling, and again in
        // TearDown so that nothing reaches the next test.
        theApp.ResetConfig();
        // A box with inputs 0, 1 and output 0 on COM2; network inputs 40, 41 (41 added, not used)
        // and output 50 of 10.0.0.5.
        theApp.m_sysEquip.boxIsAdd = 1;
        // The box port is held as the COM number itself, while smsComPort and ptzComPort hold the
        // number less one. A port check has to allow for that difference.
        theApp.m_sysEquip.byAlmComPort = 2;
        for (int i : {0, 1}) {
            SensorDeviceRecord& in = theApp.m_Sensor[i];
            in.IsUsed = in.IsLocal = in.HasAdded = 1;
            in.byIndex = BYTE(i);
            in.Enable = 1;
        }
        RelayDeviceRecord& out = theApp.m_Relay[0];
        out.IsUsed = out.IsLocal = out.HasAdded = 1;
        for (int i : {40, 41}) {
            SensorDeviceRecord& in = theApp.m_Sensor[i];
            in.HasAdded = 1;
            // Entry 41 is added but neither used nor enabled, which makes it the one input that
            // can still be taken into use.
            in.IsUsed = i == 40;
            in.Enable = in.IsUsed;
            // byIndex counts the inputs within their device, so entries 40 and 41 are inputs 0 and
            // 1 of 10.0.0.5.
            in.byIndex = BYTE(i - 40);
            in.DevIP = 0x0A000005;
            std::snprintf(in.SensorName, 32, "net in %d", i);
        }
        theApp.m_Relay[50].HasAdded = theApp.m_Relay[50].IsUsed = 1;
        theApp.m_Relay[50].DevIP = 0x0A000005;
        // Loaded last, because the copies take theApp as it stands at this moment. An entry set
        // after this line would already count as a difference.
        LoadPeriphCopies(&c);
    }
    void TearDown() override {
        theApp.ResetConfig();
        DbFixture::TearDown();
    }
    PeriphCopies c;
};

// Each case starts from fresh copies and applies its row codes in turn. A code stands for a whole
// group, one kind of port or a single entry, and code 0, the root, deletes nothing.
TEST_F(Periph, DeletesByRowAndTheLastBoxPortTakesTheBox) {
    struct Case {
        const char* what;
        std::vector<DWORD> codes;
        bool boxLeft;
        bool net40Used, net50Used, box0Used;
    } cases[] = {
        {"network group", {ROW_NET}, true, false, false, true},
        {"network inputs", {ROW_NET_INPUTS}, true, false, true, true},
        {"one network output", {PeriphRowCode(ROW_NET_OUTPUT, 50)}, true, true, false, true},
        {"one box input of two", {PeriphRowCode(ROW_BOX_INPUT, 0)}, true, true, true, false},
        {"box inputs, output left", {ROW_BOX_INPUTS}, true, true, true, false},
        {"every box port", {ROW_BOX_INPUTS, PeriphRowCode(ROW_BOX_OUTPUT, 0)}, false, true, true, false},
        {"root row", {0}, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LoadPeriphCopies(&c);
        // The order shows when the box goes. In the last port case ROW_BOX_INPUTS leaves output 0,
        // so the box stays, and deleting that output then removes it.
        for (DWORD code : k.codes)
            DeletePeriphRow(c, code);
        EXPECT_EQ(c.equip.boxIsAdd == 1, k.boxLeft);
        EXPECT_EQ(c.sensors[40].IsUsed == 1, k.net40Used);
        EXPECT_EQ(c.sensors[40].Enable == 1, k.net40Used);
        EXPECT_EQ(c.relays[50].IsUsed == 1, k.net50Used);
        EXPECT_EQ(c.sensors[0].IsUsed == 1, k.box0Used);
        // Deleting a network input clears IsUsed and Enable but not HasAdded, so the entry can be
        // offered again, as entry 41 is.
        EXPECT_EQ(c.sensors[40].HasAdded, 1); // a network entry keeps its slot
        // With the box gone its port reads 255, which means none, and its entries lose HasAdded
        // too, which frees them for other use.
        if (!k.boxLeft) {
            EXPECT_EQ(c.equip.byAlmComPort, 255);
            EXPECT_EQ(c.sensors[1].HasAdded, 0);
            EXPECT_EQ(c.relays[0].HasAdded, 0);
        }
    }
}

// Chooser 0 means no port and chooser n means COMn, so two choosers at 0 do not clash but two at 3
// do. A phone number may be empty, may have blanks around it, and may have a plus only in front of
// digits.
TEST_F(Periph, PortsAndNumbersAreCheckedBeforeAnythingIsTaken) {
    struct Case {
        int sms, ptz;
        const char* phone;
        unsigned refusal;
    } cases[] = {
        {0, 0, "", 0},
        {3, 3, "", 1754},
        {2, 0, "", 1755}, // the box is on COM2
        {0, 2, "", 1756},
        {3, 4, "+8613800138000", 0},
        {3, 4, " 13800138000 ", 0},
        {3, 4, "1380013800012345", 3791}, // 16 characters
        {3, 4, "138-0013", 3791},
        {3, 4, "+", 3791},
        {3, 4, "13+800", 3791},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phone);
        LoadPeriphCopies(&c);
        PeriphForm form;
        form.smsChooser = k.sms;
        form.ptzChooser = k.ptz;
        form.phones[1] = k.phone;
        EXPECT_EQ(TakePeriphForm(c, form), k.refusal);
        // The whole record is compared, so a refusal must come before the first field is written.
        // Ports taken ahead of a bad phone number would show up here.
        if (k.refusal) {
            EXPECT_EQ(std::memcmp(&c.equip, &theApp.m_sysEquip, sizeof c.equip), 0);
        } else {
            // Chooser 3 is stored as 2, and chooser 0 as 255.
            EXPECT_EQ(c.equip.smsComPort, k.sms ? k.sms - 1 : 255);
            EXPECT_EQ(c.equip.ptzComPort, k.ptz ? k.ptz - 1 : 255);
        }
    }
}

TEST_F(Periph, EveryEditCountsAsAChangeLineSettingsAndCentreToo) {
    EXPECT_FALSE(PeriphChanged(c));
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers, and each one
        // gets the copies to edit as its argument.
        void (*edit)(PeriphCopies&);
    } edits[] = {
        {"modem speed", [](PeriphCopies& p) { p.equip.smsBaudRate = 19200; }},
        {"SMS centre", [](PeriphCopies& p) { std::strcpy(p.equip.smsCenter, "+8613800100500"); }},
        {"input name", [](PeriphCopies& p) { std::strcpy(p.sensors[40].SensorName, "door"); }},
        {"input mode written in a test", [](PeriphCopies& p) { p.inModified[40] = 1; }},
        {"output mode", [](PeriphCopies& p) { p.relays[50].Mode = 1; }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        // Reloaded for each edit, otherwise the first edit would make the later ones pass without
        // being noticed themselves.
        LoadPeriphCopies(&c);
        e.edit(c);
        EXPECT_TRUE(PeriphChanged(c));
    }
    // The login handle is the engine's: not an edit.
    LoadPeriphCopies(&c);
    // Changed in theApp after the load, so the copy still holds the old handle. The comparison has
    // to skip this field, or a page would seem edited whenever a login changes it.
    theApp.m_Sensor[40].Handle = 7;
    EXPECT_FALSE(PeriphChanged(c));
}

TEST_F(Periph, SaveWritesTheDatabaseFirstAndTellsWhatChanged) {
    DeletePeriphRow(c, PeriphRowCode(ROW_NET_INPUT, 40));
    c.sensors[41].IsUsed = 1;
    std::strcpy(c.relays[50].RelayName, "siren");
    c.equip.smsBaudRate = 19200;
    std::vector<PeriphNotice> notices;
    ASSERT_EQ(SavePeriphCopies(c, &notices), 1);
    // Input 40 going out of use, input 41 coming into use and the renamed output 50 give one
    // notice each. The new modem speed is stored without a notice.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].message, 1146u);
    EXPECT_EQ(notices[0].lParam, 40);
    EXPECT_EQ(notices[1].message, 1145u);
    EXPECT_EQ(notices[1].lParam, 41);
    EXPECT_EQ(notices[2].message, 3038u);
    // The output's entry number travels in wParam, whereas the two input notices carry theirs in
    // lParam.
    EXPECT_EQ(notices[2].wParam, 50u);
    EXPECT_EQ(theApp.m_Sensor[40].IsUsed, 0);
    EXPECT_EQ(theApp.m_sysEquip.smsBaudRate, 19200);
    // Read back from the database, since theApp alone would not prove that the rows were written.
    SensorDeviceRecord inputs[96];
    RelayDeviceRecord outputs[96];
    SysEquipRecord equip;
    ASSERT_EQ(db.GetNVRSensorDeviceList(inputs), 1);
    ASSERT_EQ(db.GetNVRRelayDeviceList(outputs), 1);
    db.GetNVRSysEquip(equip);
    EXPECT_EQ(inputs[41].IsUsed, 1);
    EXPECT_STREQ(outputs[50].RelayName, "siren");
    EXPECT_EQ(equip.smsBaudRate, 19200);
    // After a save the copies and theApp agree again, so saving twice finds nothing to do.
    EXPECT_FALSE(PeriphChanged(c));

    // A refused write: -1, and theApp keeps what the database has.
    for (const char* table : {"RelayDevice", "SysEquip"}) {
        SCOPED_TRACE(table);
        LoadPeriphCopies(&c);
        std::strcpy(c.relays[50].RelayName, "horn");
        c.equip.ptzComPort = 4;
        // Refuses writes to the named table until the end of this round. It comes after the load
        // and the edits, so only the save meets it.
        tavo::test::RefusedWrites refused({table});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(SavePeriphCopies(c, nullptr), -1);
        EXPECT_EQ(theApp.m_sysEquip.ptzComPort, 255);
        // Checked only when the relay table is the refused one. In the SysEquip round the relay
        // write itself is not refused.
        if (std::string(table) == "RelayDevice")
            EXPECT_STREQ(theApp.m_Relay[50].RelayName, "siren");
    }
}

TEST_F(Periph, AlarmBoxPageChecksAndWritesTheBox) {
    LocalBoxForm form;
    form.comChooser = 2; // COM3
    form.address = 255;
    form.type = 1;
    form.inputs = 2;
    form.outputs = 1;
    // Each row gives output or input, the port on the box, the name and the tick.
    form.rows = {{false, 0, "door", true}, {false, 1, "window", false}, {true, 0, "siren", true}};
    struct Case {
        int sms, ptz, address;
        bool anyTicked, forSave;
        unsigned refusal;
    } cases[] = {
        {0, 0, 255, true, true, 0},     {3, 0, 255, true, true, 1755}, {0, 3, 255, true, false, 1756},
        {0, 0, 256, true, false, 1736}, {0, 0, 0, false, true, 1765},  {0, 0, 0, false, false, 0},
    };
    // Addresses 0 and 255 pass and 256 does not. A box with no port ticked is refused with 1765
    // only when forSave is set, so the same form passes without it.
    for (const Case& k : cases) {
        LocalBoxForm f = form;
        f.address = k.address;
        if (!k.anyTicked)
            for (BoxPortRow& r : f.rows)
                r.ticked = false;
        EXPECT_EQ(CheckLocalBox(f, k.sms, k.ptz, k.forSave), k.refusal) << k.sms << k.ptz << k.address;
    }
    // Modify: the old box entries are freed, the rows take the first free entries.
    ApplyLocalBox(c, form, true);
    EXPECT_EQ(c.equip.boxIsAdd, 1);
    // Chooser 2 becomes 3 here, because this chooser counts from COM1 at 0. The SMS and PTZ
    // choosers have "none" at 0, which is why their 3 clashes with this 2.
    EXPECT_EQ(c.equip.byAlmComPort, 3);
    EXPECT_EQ(c.equip.AlarmBox.boxAddress, 255);
    EXPECT_EQ(c.equip.AlarmBox.boxInputNum, 2);
    EXPECT_STREQ(c.sensors[0].SensorName, "door");
    EXPECT_EQ(c.sensors[0].IsUsed, 1);
    EXPECT_EQ(c.sensors[0].Enable, 1u);
    EXPECT_EQ(c.sensors[1].IsUsed, 0);
    // An unticked row still takes an entry, added but not used.
    EXPECT_EQ(c.sensors[1].HasAdded, 1);
    // Shows that the old entries were freed first. Had 0 and 1 still been held, the two input rows
    // would have gone to 2 and 3.
    EXPECT_EQ(c.sensors[2].HasAdded, 0);
    EXPECT_STREQ(c.relays[0].RelayName, "siren");
    EXPECT_EQ(c.sensors[40].IsUsed, 1); // network entries untouched
    const AlarmBoxParam p = MakeAlarmBoxParam(form);
    EXPECT_EQ(p.boxType, 1);
    EXPECT_EQ(p.boxOutputNum, 1);
    EXPECT_EQ(p.boxSensorMode[0], 0);
}

// Mode 0 lists the inputs that are added but not used, mode 2 the used inputs and mode 3 the used
// outputs. Each entry is a pair of the output flag and the entry number.
TEST_F(Periph, NetworkPageListsByModeAndWritesRows) {
    using Entries = std::vector<std::pair<bool, int>>;
    EXPECT_EQ(NetPageEntries(c, 0), (Entries{{false, 41}}));
    EXPECT_EQ(NetPageEntries(c, 2), (Entries{{false, 40}}));
    EXPECT_EQ(NetPageEntries(c, 3), (Entries{{true, 50}}));
    // In mode 0 the tick brings the entry into use, setting IsUsed and Enable along with the name
    // and mode.
    ApplyNetRows(c, {{false, 41, "back door", 1, true}}, 0);
    EXPECT_EQ(c.sensors[41].IsUsed, 1);
    EXPECT_EQ(c.sensors[41].Enable, 1u);
    EXPECT_EQ(c.sensors[41].Mode, 1);
    EXPECT_STREQ(c.sensors[41].SensorName, "back door");
    // Modes 2 and 3 leave the use alone.
    ApplyNetRows(c, {{true, 50, "horn", 0, false}}, 3);
    // The row was unticked, yet the output stays in use and only its name changes.
    EXPECT_EQ(c.relays[50].IsUsed, 1);
    EXPECT_STREQ(c.relays[50].RelayName, "horn");
    EXPECT_EQ(FindNetInput(c, 0x0A000005, 1), 41);
    EXPECT_EQ(FindNetInput(c, 0x0A000006, 1), -1);
}

} // namespace
