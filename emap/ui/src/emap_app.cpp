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
    if (slot < 0 || slot >= MAX_DEV_SLOTS || !theApp.m_Dev[slot].IsUsed)
        return CString();
    const char* name = theApp.m_Dev[slot].Camera.CameraName;
    return CString(std::string(name, strnlen(name, sizeof theApp.m_Dev[slot].Camera.CameraName)).c_str());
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
    return slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].IsUsed && !theApp.m_Dev[slot].IsDisabled;
}

bool EmapCameraDisabled(LONG slot) {
    return slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].IsUsed && theApp.m_Dev[slot].IsDisabled;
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
