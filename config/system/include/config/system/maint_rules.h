// The rules of the maintenance dialogs (connections and blacklist, configuration import, serial
// settings, the record-schedule wizard, firmware upgrade) as plain functions, tested without windows.
#pragma once

#include "core/nvr_records.h"
#include "platform/win32/win32.h"

#include <string>
#include <vector>

// ---- connection manager ----

// One address of the connection tree and the channels its clients watch: bit c of mask[c / 32].
struct ClientGroup {
    DWORD addr = 0; // 0 ends the table
    DWORD mask[4]{};
};
// One live client as the server lists it: address (host order) and channel index.
struct ClientChannel {
    DWORD addr;
    int channel;
};
enum { kClientGroups = 128 };
// Groups the clients by address into groups[0..kClientGroups): every group is cleared first; the
// list is taken from its end, each group collects the channels of every entry with its address;
// channels outside 0..127 are not marked. Addresses beyond the table are dropped. The group count.
int GroupClientList(std::vector<ClientChannel> list, ClientGroup groups[kClientGroups]);
// Whether channel c is marked in the group.
bool GroupHasChannel(const ClientGroup& group, int channel);

// ---- configuration import ----

// The check of a backup name chosen in the import list (the row text, which may have been edited,
// becomes a file name in the backup folder): 0 when it may be imported; 1761 when it is empty, holds
// one of / \ : * ? " < > | ' % or a control character, or holds ".."; 1766 when the text after its
// last "." is not "ini" (case ignored). Double-byte characters are taken whole.
UINT CheckImportName(const std::string& name);
// The export time of a backup as the list shows it: "MM-DD-YYYY hh:mm:ss".
std::string BackupTimeText(const SYSTEMTIME& local);

// ---- serial settings ----

extern const int kSerialBaudRates[12];
extern const int kSerialParityCodes[3]; // none, odd, even
extern const int kSerialStopCodes[3];   // 1, 1.5, 2
extern const int kSerialDataBits[4];    // 5..8
// The index of the entry whose code is value; -1 when none has it.
int SerialEntryOf(const int* codes, int count, int value);
// The code of the selected entry; -1 without a selection (or one outside the table).
int SerialCodeAt(const int* codes, int count, int index);

// The 8-byte keyboard port record.
#pragma pack(push, 1)
struct KeyboardPortParam {
    BYTE port = 0;
    BYTE parity = 0;
    BYTE stopBits = 0;
    BYTE dataBits = 8;
    DWORD baudRate = 9600;
};
#pragma pack(pop)
static_assert(sizeof(KeyboardPortParam) == 8);

// ---- record-schedule wizard ----

// Whether the wizard lists a device slot: in use, its camera not disabled and without a record
// schedule yet.
bool WizardListsSlot(const NvrDevRecord& slot);

// ---- firmware upgrade ----

// One device row of the batch upgrade: the distinct (address, port, login handle) of the network
// slots in use, in slot order.
struct UpgradeDevice {
    std::string camera; // the device's first camera
    std::string ip;
    LONG port = 0;
    LONG login = -1;
};
std::vector<UpgradeDevice> UpgradeDeviceRows(const std::vector<const NvrDevRecord*>& slots);

// Notice codes the upgrade worker posts, from the device library's upgrade state.
enum UpgradeNoticeCode {
    kUpgradeNotStarted = 0,
    kUpgradeStateUnknown = 1,
    kUpgradeSucceeded = 2,
    kUpgradeRunning = 3,
    kUpgradeFailed = 4,
    kUpgradeNetworkBroke = 5,
    kUpgradeLanguage = 6,
    kUpgradeRunEnd = 7
};
// The notice of an upgrade state (-1 unreadable, 1 done, 2 running, 3 failed, 4 network, else the
// language mismatch).
int UpgradeNoticeOf(int state);
// The text id of an upgrade notice code (0 for the run's end).
UINT UpgradeNoticeText(int code);
// The bar's position after `done` of `total` devices reported (0 with no devices).
int UpgradeProgress(int done, int total);
