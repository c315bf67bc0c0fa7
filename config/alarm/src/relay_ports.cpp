/*
 * Checks relay names and stores edited names and modes for relays in use, skipping edits that
 * change nothing.
 */
#include "config/alarm/relay_ports.h"

#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>

unsigned RelayPortNameCheck(std::string& name) {
    if (!IsSafeSqlText(name))
        return 1705;
    if (name.empty())
        return 1706;
    // Shortens the caller's string to what the field can hold with its terminating zero.
    // StoreRelayPorts expects this done: a longer name would differ from the stored one on every
    // call and count as a rename again.
    if (name.size() >= sizeof RelayDeviceRecord{}.RelayName)
        name.resize(sizeof RelayDeviceRecord{}.RelayName - 1);
    return 0;
}

int StoreRelayPorts(const std::vector<RelayPortEdit>& edits, std::vector<int>* renamed) {
    int stored = 0;
    for (const RelayPortEdit& edit : edits) {
        if (edit.index < 0 || edit.index >= MAX_ALARM_OUTPUTS)
            continue;
        RelayDeviceRecord record = ConfigOwner().Relay(edit.index);
        if (!record.IsUsed)
            continue;
        const std::string old(record.RelayName, strnlen(record.RelayName, sizeof record.RelayName));
        const bool newName = edit.name != old;
        const BYTE mode = edit.mode ? 1 : 0;
        if (!newName && record.Mode == mode)
            continue;
        std::memset(record.RelayName, 0, sizeof record.RelayName);
        std::memcpy(record.RelayName, edit.name.data(),
                    std::min(edit.name.size(), sizeof record.RelayName - 1));
        record.Mode = mode;
        // Stops at the first failure; earlier edits stay stored and listed in renamed, though the
        // result is -1 instead of the count.
        if (ConfigOwner().SetRelay(edit.index, record) != ConfigStatus::Ok)
            return -1;
        ++stored;
        if (newName && renamed)
            renamed->push_back(edit.index);
    }
    return stored;
}
