// The peripherals of the PC as the peripherals page edits them: working copies of the equipment
// record and of the alarm input and output tables, the tree's delete rules, the port and number
// checks, the change test, the one writer of the copies (database first, theApp after each
// successful write), the serial equipment's reload into the engine, and what the alarm box page and
// the network alarm device page write into the copies.
#pragma once

#include "core/settings_records.h"

#include <string>
#include <vector>

// The page's copy of one alarm input: the fields of theApp's input record that the pages edit.
struct SensorDeviceItem {
    BYTE IsUsed = 0;
    BYTE IsLocal = 0;
    BYTE Mode = 0;
    BYTE byIndex = 0;
    BYTE HasAdded = 0;
    DWORD Enable = 0;
    char SensorName[32]{};
    DWORD DevIP = 0;
    LONG LoginHandle = -1;
};

enum { PERIPH_ENTRIES = 96 };

struct PeriphCopies {
    SysEquipRecord equip;
    SensorDeviceItem sensors[PERIPH_ENTRIES];
    RelayDeviceRecord relays[PERIPH_ENTRIES];
    // 1: the network alarm device page wrote a new input mode into the device during a test.
    BYTE inModified[PERIPH_ENTRIES]{};
    // Entries below these belong to the alarm box (theApp's counts).
    int boxInputs = 32;
    int boxOutputs = 32;
};

// Codes of the device tree's rows: the low byte says what the row is, the high byte holds the table
// index of an input or output row.
enum PeriphRow : DWORD {
    ROW_NET = 100,
    ROW_NET_INPUTS = 101,
    ROW_NET_INPUT = 102,
    ROW_NET_OUTPUTS = 103,
    ROW_NET_OUTPUT = 104,
    ROW_BOX = 105,
    ROW_BOX_INPUTS = 106,
    ROW_BOX_INPUT = 107,
    ROW_BOX_OUTPUTS = 108,
    ROW_BOX_OUTPUT = 109,
};
inline DWORD PeriphRowCode(DWORD kind, int index) {
    return DWORD(index) * 0x1000000u + kind;
}

// The copies as theApp holds them (login handles included); the test flags cleared.
void LoadPeriphCopies(PeriphCopies* copies);

// Deletes on the copies what a row stands for (every code but ROW_BOX, whose removal the page asks
// about first: RemoveAlarmBox). Deleting the last used port of the box removes the box.
void DeletePeriphRow(PeriphCopies& copies, DWORD code);
bool IsBoxPortUsed(const PeriphCopies& copies);
void RemoveAlarmBox(PeriphCopies& copies);

// Port chooser indexes: 0 "---", k COMk. The refusal (0 accepted): 1754 modem and PTZ on one port,
// 1755 modem on the alarm box's port, 1756 PTZ port on the alarm box's port.
unsigned CheckPeriphPorts(const SysEquipRecord& equip, int smsChooser, int ptzChooser);
// A receiver number as typed (trimmed in place): empty, or "+" and digits, at most 15 characters in
// all (what a message's destination holds); else 3791.
unsigned SmsNumberCheck(std::string& number);

// The values of the page's controls.
struct PeriphForm {
    int smsChooser = 0;
    int ptzChooser = 0;
    std::string phones[3];
    std::string centre;
};
// Checks the form (ports, numbers) and puts it into the copies' equipment record; the refusal and,
// for a number, which one (0..2) in `field`.
unsigned TakePeriphForm(PeriphCopies& copies, PeriphForm form, int* field = nullptr);
// true when the copies differ from theApp in anything a save would write (line settings and SMS
// centre included) or a test flag is set.
bool PeriphChanged(const PeriphCopies& copies);

// What the main window is told after a save: 1145/1146 input added/removed (lParam index),
// 1150/1151 output added/removed (lParam index), 3038 output renamed (wParam index).
struct PeriphNotice {
    UINT message;
    DWORD wParam;
    LONG lParam;
};
// Writes the changed inputs, outputs and the equipment record: each to the database first and into
// theApp only after its write succeeded. 1, or -1 at the first refused write (what was written
// before stays written; the rest is left). Inputs with a new mode that are not local get their
// stored mode written into their device. The test flags are cleared.
int SavePeriphCopies(PeriphCopies& copies, std::vector<PeriphNotice>* notices);

// Puts the serial equipment into the engine as `equip` says: every alarm box unloaded, the SMS modem
// and the PTZ port closed, then the box loaded (`wholeBox`: with its stored name and modes, else with
// fresh ones), the modem and the PTZ port opened again. 0, or -1 when the box did not load.
int ReloadSerialEquipment(const SysEquipRecord& equip, bool wholeBox);

// ---- alarm box page ----

// The box types of the alarm box library, in its order, and its defaults for type 1.
std::vector<std::string> AlarmBoxTypeNames();
struct AlarmBoxDefaults {
    int inputs = 4, outputs = 4;
    BYTE line[5]{}; // baud, parity, data bits, stop bits, flow control indexes
};
AlarmBoxDefaults AlarmBoxTypeDefaults();

struct BoxPortRow {
    bool output = false;
    int port = 0; // number on the box, 0-based
    std::string name;
    bool ticked = false;
};
struct LocalBoxForm {
    int comChooser = 0; // 0 COM1 ... 9 COM10
    int address = 0;
    int type = 0;
    BYTE line[5]{}; // baud, parity, data bits, stop bits, flow control indexes
    int inputs = 4, outputs = 4;
    std::vector<BoxPortRow> rows;
};
// The refusals of a test (`forSave` false) or of OK: 1755/1756 the port of the modem or the PTZ
// decoders (their chooser indexes), 1765 no port ticked (OK only), 1736 an address above 255.
unsigned CheckLocalBox(const LocalBoxForm& form, int smsChooser, int ptzChooser, bool forSave);
// The box's parameter as the engine loads it: fresh name and modes.
AlarmBoxParam MakeAlarmBoxParam(const LocalBoxForm& form);
// Writes an accepted box into the copies: the equipment record, and one input or output entry per
// row (`modify`: the box's old entries freed first, unticked rows stored unused).
void ApplyLocalBox(PeriphCopies& copies, const LocalBoxForm& form, bool modify);

// ---- network alarm device page ----

// The entries a mode lists: 0 add (added network inputs, then outputs, not in use), 2 the network
// inputs in use, 3 the network outputs in use. Each as (output?, entry index).
std::vector<std::pair<bool, int>> NetPageEntries(const PeriphCopies& copies, int mode);
struct NetPortRow {
    bool output = false;
    int entry = 0;
    std::string name;
    BYTE mode = 0; // 0 normally open, 1 normally closed
    bool ticked = false;
};
void ApplyNetRows(PeriphCopies& copies, const std::vector<NetPortRow>& rows, int mode);
// The input entry of a network device's input (address in host order, number on the device); -1.
int FindNetInput(const PeriphCopies& copies, DWORD address, int input);
// The output test's switch of output entry `entry` (the page's copy `out`). An output the station
// already has as that entry goes through the engine's switch, so that whatever shows the station's
// outputs follows; an output of a device the station does not have yet is switched on the device.
int SwitchNetOutputForTest(const RelayDeviceRecord& out, int entry, bool on);
