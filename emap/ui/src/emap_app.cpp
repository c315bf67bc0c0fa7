#include "emap/ui/emap_app.h"

#include "engine/app_object.h"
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
    if (slot < 0 || slot >= MAX_ALARM_INPUTS || !theApp.m_Sensor[slot].IsUsed)
        return CString();
    const SensorDeviceRecord& s = theApp.m_Sensor[slot];
    return CString(std::string(s.SensorName, strnlen(s.SensorName, sizeof s.SensorName)).c_str());
}

bool EmapCameraUsable(LONG slot) {
    return slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].IsUsed && !theApp.m_Dev[slot].IsDisabled;
}

bool EmapCameraDisabled(LONG slot) {
    return slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].IsUsed && theApp.m_Dev[slot].IsDisabled;
}

bool EmapAlarmInputUsed(LONG slot) {
    return slot >= 0 && slot < MAX_ALARM_INPUTS && theApp.m_Sensor[slot].IsUsed;
}

LONG EmapAlarmInputPort(LONG slot) {
    return EmapAlarmInputUsed(slot) ? theApp.m_Sensor[slot].byIndex : -1;
}

void EmapLog(LONG subType) {
    QueueOperationLog(subType);
}
