/*
 * Answers the e-map's questions about cameras and alarm inputs from the configuration owner's
 * device and sensor records, fetched again on each call, so no state is held here. A slot that is
 * not in use gives an empty name, and an alarm input out of use or out of range gives port -1.
 */
#include "emap/ui/emap_app.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "config/system/session.h"

#include <cstring>

int EmapCameraSlots() {
    return MAX_DEV_SLOTS;
}

int EmapAlarmInputSlots() {
    return MAX_ALARM_INPUTS;
}

CString EmapCameraName(LONG slot) {
    const NvrDevRecord dev = ConfigOwner().Device(slot);
    if (!dev.IsUsed)
        return CString();
    const char* name = dev.Camera.CameraName;
    // strnlen stops at the field's size, so a name that fills the array without a terminator is
    // not read past.
    return CString(std::string(name, strnlen(name, sizeof dev.Camera.CameraName)).c_str());
}

CString EmapAlarmInputName(LONG slot) {
    if (slot < 0 || slot >= MAX_ALARM_INPUTS)
        return CString();
    const SensorDeviceRecord s = ConfigOwner().Sensor(slot);
    if (!s.IsUsed)
        return CString();
    return CString(std::string(s.SensorName, strnlen(s.SensorName, sizeof s.SensorName)).c_str());
}

bool EmapCameraUsable(LONG slot) {
    const NvrDevRecord dev = ConfigOwner().Device(slot);
    return dev.IsUsed && !dev.IsDisabled;
}

// Not the opposite of EmapCameraUsable: a slot out of use fails both tests.
bool EmapCameraDisabled(LONG slot) {
    const NvrDevRecord dev = ConfigOwner().Device(slot);
    return dev.IsUsed && dev.IsDisabled;
}

bool EmapAlarmInputUsed(LONG slot) {
    return slot >= 0 && slot < MAX_ALARM_INPUTS && ConfigOwner().Sensor(slot).IsUsed;
}

LONG EmapAlarmInputPort(LONG slot) {
    return EmapAlarmInputUsed(slot) ? ConfigOwner().Sensor(slot).byIndex : -1;
}

void EmapLog(LONG subType) {
    QueueOperationLog(subType);
}
