/*
 * Holds the small rules behind the maintenance dialogs as functions that keep no state between
 * calls: grouping connected clients by address, checking an import file name, translating serial
 * port settings to list entries, and picking and reporting device upgrades. Refusals and notices
 * come back as text numbers, where 0 means there is nothing to show.
 */
#include "config/system/maint_rules.h"

#include "platform/win32/winsock.h"

#include <cstdio>
#include <cstring>
#include <map>

// Works from the back of its own copy of the list, so the last client's address becomes group 0.
// With A on channel 1, B on 2 and A on 35, group 0 is A with bit 1 of word 0 and bit 3 of word 1,
// group 1 is B, and the result is 2. Once the array is full, further addresses are dropped and not
// counted.
int GroupClientList(std::vector<ClientChannel> list, ClientGroup groups[kClientGroups]) {
    for (int i = 0; i < kClientGroups; ++i)
        groups[i] = ClientGroup{};
    auto mark = [](ClientGroup& g, int channel) {
        if (channel >= 0 && channel < 128)
            g.mask[channel / 32] |= 1u << (channel % 32);
    };
    int count = 0;
    while (!list.empty()) {
        const ClientChannel last = list.back();
        list.pop_back();
        ClientGroup* group = count < kClientGroups ? &groups[count] : nullptr;
        if (group) {
            group->addr = last.addr;
            mark(*group, last.channel);
            ++count;
        }
        // Runs backwards so that an erase moves only entries already visited.
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].addr != last.addr)
                continue;
            if (group)
                mark(*group, list[i].channel);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return count;
}

bool GroupHasChannel(const ClientGroup& group, int channel) {
    return channel >= 0 && channel < 128 && (group.mask[channel / 32] >> (channel % 32) & 1u);
}

// Returns 0 for a usable name, 1761 for a forbidden one and 1766 for a wrong extension. "a.b.INI"
// passes, "a..ini" gives 1761 and "cfg" gives 1766.
UINT CheckImportName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos)
        return 1761;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && i + 1 < name.size()) { // a double-byte character: its trail byte may be '\' or '|'
            ++i;
            continue;
        }
        if (c < 0x20 || std::strchr("/\\:*?\"<>|'%", c))
            return 1761;
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return 1766;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "ini" ? 0 : 1766;
}

std::string BackupTimeText(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

// Positions in these tables are the entry numbers the two functions below exchange, so reordering
// a table changes what a chosen entry means.
const int kSerialBaudRates[12] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 256000};
const int kSerialParityCodes[3] = {0, 1, 2};
const int kSerialStopCodes[3] = {0, 1, 2};
const int kSerialDataBits[4] = {5, 6, 7, 8};

// 9600 in the baud table gives entry 6; a value not listed gives -1.
int SerialEntryOf(const int* codes, int count, int value) {
    for (int i = 0; i < count; ++i)
        if (codes[i] == value)
            return i;
    return -1;
}

// The way back from entry to code. Failure is -1 because 0 is a real parity and stop code.
int SerialCodeAt(const int* codes, int count, int index) {
    return index >= 0 && index < count ? codes[index] : -1;
}

bool WizardListsSlot(const NvrDevRecord& slot) {
    return slot.IsUsed && !slot.IsDisabled && slot.Camera.Param.RecSched.IsRecord == 0;
}

std::vector<UpgradeDevice> UpgradeDeviceRows(const std::vector<const NvrDevRecord*>& slots) {
    // One row per device: its channels share the address and port but each has its own login, and
    // a row per login would upgrade and restart the same device once per channel. The row takes
    // the first login that is up.
    std::vector<UpgradeDevice> rows;
    std::map<std::pair<DWORD, LONG>, size_t> rowOf;
    for (size_t i = 0; i < slots.size(); ++i) {
        const NvrDevRecord& d = *slots[i];
        if (!d.IsUsed || d.IsLocal)
            continue;
        // One byte more than the field, so that a field filled to its width still ends in a NUL.
        char ip[sizeof d.DevIP + 1]{};
        std::memcpy(ip, d.DevIP, sizeof d.DevIP);
        const DWORD address = ntohl(inet_addr(ip));
        const auto known = rowOf.find({address, d.ServPort});
        if (known != rowOf.end()) {
            if (rows[known->second].login < 0)
                rows[known->second].login = d.LoginHandle;
            continue;
        }
        // Skips instead of stopping: later slots may still bring a login for a row already made.
        if (rows.size() >= 64)
            continue;
        UpgradeDevice row;
        char camera[sizeof d.Camera.CameraName + 1]{};
        std::memcpy(camera, d.Camera.CameraName, sizeof d.Camera.CameraName);
        row.camera = camera;
        row.ip = ip;
        row.port = d.ServPort;
        row.login = d.LoginHandle;
        rowOf[{address, d.ServPort}] = rows.size();
        rows.push_back(row);
    }
    return rows;
}

int UpgradeNoticeOf(int state) {
    switch (state) {
    case -1:
        return kUpgradeStateUnknown;
    case 1:
        return kUpgradeSucceeded;
    case 2:
        return kUpgradeRunning;
    case 3:
        return kUpgradeFailed;
    case 4:
        return kUpgradeNetworkBroke;
    default:
        return kUpgradeLanguage;
    }
}

// Indexed by the notice code, so the order must follow the codes' values; a code outside the table
// gives 0.
UINT UpgradeNoticeText(int code) {
    static const UINT texts[] = {8102, 8103, 8104, 8105, 8102, 8106, 8107};
    return code >= 0 && code < 7 ? texts[code] : 0;
}

// Rounds down, so 3 of 8 gives 37. The product must fit an int, which holds for done up to
// 21474836.
int UpgradeProgress(int done, int total) {
    return total > 0 ? done * 100 / total : 0;
}
