// The configuration owner's device entries: the engine does the device work (logins, streams, alarm
// entries) and stores the rows before it changes a slot; the owner puts the configuration lock in
// front of it, so that no setter or remote request sees a slot half added or half moved.
#include "engine/config_owner.h"

#include "db/database.h"
#include "engine/app_object.h"

ConfigStatus CConfigOwner::AddCamera(const AddCameraRequest& request, int* engineResult) {
    CheckedAutoLock lock(m_lock);
    AddCameraRequest add = request;
    LONG slot = -1;
    add.SlotOut = &slot;
    const int result = m_app->m_sys.SysAddCamera(add);
    PublishAlarmConfigLocked(); // the device's alarm inputs were added with it
    if (engineResult)
        *engineResult = result;
    if (slot >= 0 && request.SlotOut)
        *request.SlotOut = slot;
    if (result == -4)
        return ConfigStatus::SaveFailed;
    // A camera that does not answer yet is added all the same (-1 with a slot).
    return slot >= 0 ? ConfigStatus::Ok : ConfigStatus::BadIndex;
}

ConfigStatus CConfigOwner::DeleteDevice(int slot) {
    CheckedAutoLock lock(m_lock);
    if (slot < m_app->m_FirstNetSlot || slot >= MAX_DEV_SLOTS || !m_app->m_Dev[slot].IsUsed ||
        m_app->m_Dev[slot].IsLocal)
        return ConfigStatus::BadIndex;
    const int result = m_app->m_sys.SysDelDevice(slot);
    PublishAlarmConfigLocked(); // the device's alarm inputs went with it
    return result == 1 ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::ReaddressDevices(const char* serial, const char* address, LONG port) {
    CheckedAutoLock lock(m_lock);
    CSysCore& core = m_app->m_sys;
    LONG slots[MAX_DEV_SLOTS];
    LONG count = 0;
    if (!core.SysFindDevicesBySerial(address, port, serial, &count, slots))
        return ConfigStatus::BadIndex;
    const int result = core.SysReaddressDevices(address, port, count, slots);
    PublishAlarmConfigLocked(); // the device's alarm inputs follow it to the new address
    return result == 0 ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::RestoreDevice(int slot, const NvrDevRecord& device) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    AutoLock devLock(m_app->m_sys.m_DevChangeLock.get());
    const bool saved = device.IsLocal ? m_db->SetNVRCamBaseInfo(slot, 0, device.Camera) == 1 &&
                                            m_db->SetNVRDevBaseInfo(slot, device) == 1
                                      : m_db->SetNVRCameraInfo(slot, 0, device.Camera) == 1 &&
                                            m_db->SetNVRDeviceInfo(slot, device) == 1;
    return saved ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}
