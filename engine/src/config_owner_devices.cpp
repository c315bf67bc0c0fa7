// The configuration owner's device entries: the engine does the device work (logins, streams, alarm
// entries) and stores the rows before it changes a slot; the configuration lock is held while a slot
// changes, so that no setter or remote request sees a slot half added or half moved, but never over a
// device's login.
#include "engine/config_owner.h"

#include "core/trig_camera.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "engine/device_address.h"
#include "engine/serial_conflict.h"

#include <cstring>

CSysCore& CConfigOwner::Engine() {
    return m_app->m_sys;
}

ConfigStatus CConfigOwner::AddCamera(const AddCameraRequest& request, int* engineResult) {
    // The engine logs in to the device with no lock held and takes this owner's lock only to choose,
    // store and publish the slot (with the alarm copy), so that a slow device holds up nobody else.
    AddCameraRequest add = request;
    LONG slot = -1;
    add.SlotOut = &slot;
    const int result = Engine().SysAddCamera(add);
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
    std::vector<int> inputs, outputs;
    const int result = m_app->m_sys.SysDelDevice(slot, &inputs, &outputs);
    if (result == 1) {
        EndSerialConflict(slot, "its camera was deleted");
        ForgetCameraLocked(slot);
        ForgetRelaysLocked(outputs);
    }
    PublishAlarmConfigLocked(); // the device's alarm inputs went with it
    // Its alarm sources and the outputs it linked let go of what they held.
    return RelaysFollow(result == 1 ? ConfigStatus::Ok : ConfigStatus::SaveFailed);
}

// Memory follows the rows the engine's delete made forget the slot (CNvrDatabase::ForgetCamera).
void CConfigOwner::ForgetCameraLocked(int slot) {
    for (NvrDevSlot& dev : m_app->m_Dev) {
        AutoLock chan(dev.ChanLock.get());
        ChanParam& p = dev.Camera.Param;
        for (TrigParam* trig : {&p.MoveDetect.Trig, &p.VLDetect.Trig, &p.ShelterDetect.Trig})
            TrigForgetCamera(*trig, slot);
    }
    {
        CheckedAutoLock devLock(m_app->m_sys.m_DevChangeLock);
        for (SensorDeviceRecord& in : m_app->m_Sensor) {
            TrigParam trig = in.Trig;
            if (TrigForgetCamera(trig, slot)) {
                CheckedAutoLock entry(m_alarmEntryLock);
                in.Trig = trig;
            }
        }
    }
    for (ExcptInfoRecord& exception : m_app->m_Excpt)
        TrigForgetCamera(exception.Trig, slot);
    for (PrwGroupSlot& group : m_app->m_PrwGroup) {
        AutoLock g(group.Lock.get());
        bool named = false, cameras = false;
        for (LONG& pane : group.Wnd) {
            if (pane == slot) {
                pane = -1;
                named = true;
            }
            cameras = cameras || pane != -1;
        }
        if (named)
            group.HasCameras = cameras ? 1 : 0;
    }
    const DWORD bit = 1u << (slot % 32);
    POS_BASIC* sources = AppPosSources();
    for (int i = 0; i < 16; ++i)
        (slot < 32 ? sources[i].ConnectCamera1 : sources[i].ConnectCamera2) &= ~bit;
}

// Memory follows the rows the engine's delete made forget a device's outputs
// (CNvrDatabase::ForgetAlarmEntries).
void CConfigOwner::ForgetRelaysLocked(const std::vector<int>& outputs) {
    if (outputs.empty())
        return;
    auto forget = [&](TrigParam& trig) {
        bool named = false;
        for (int output : outputs)
            named = TrigForgetRelay(trig, output) || named;
        return named;
    };
    for (NvrDevSlot& dev : m_app->m_Dev) {
        AutoLock chan(dev.ChanLock.get());
        ChanParam& p = dev.Camera.Param;
        for (TrigParam* trig : {&p.MoveDetect.Trig, &p.VLDetect.Trig, &p.ShelterDetect.Trig})
            forget(*trig);
    }
    {
        CheckedAutoLock devLock(m_app->m_sys.m_DevChangeLock);
        for (SensorDeviceRecord& in : m_app->m_Sensor) {
            TrigParam trig = in.Trig;
            if (forget(trig)) {
                CheckedAutoLock entry(m_alarmEntryLock);
                in.Trig = trig;
            }
        }
    }
    for (ExcptInfoRecord& exception : m_app->m_Excpt)
        forget(exception.Trig);
}

ConfigStatus CConfigOwner::ReaddressDevices(const char* serial, const char* address, LONG port) {
    CSysCore& core = Engine();
    LONG slots[MAX_DEV_SLOTS];
    LONG count = 0;
    {
        CheckedAutoLock lock(m_lock);
        if (!core.SysFindDevicesBySerial(address, port, serial, &count, slots))
            return ConfigStatus::BadIndex;
    }
    // The engine logs in at the new address with no lock held, then moves the slots under this
    // owner's lock.
    const int result = core.SysReaddressDevices(address, port, count, slots);
    PublishAlarmConfig(); // the device's alarm inputs follow it to the new address
    return result == 0 ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

bool IsDeviceAddress(const char* serial, const char* address) {
    if (!serial || !address || !*serial)
        return false;
    CheckedAutoLock lock(ConfigOwner().Lock());
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevSlot& dev = theApp.m_Dev[slot];
        if (dev.IsUsed && !std::strncmp(dev.Serial, serial, sizeof dev.Serial) &&
            !std::strncmp(dev.DevIP, address, sizeof dev.DevIP))
            return true;
    }
    return false;
}

ConfigStatus CConfigOwner::RestoreDevice(int slot, const NvrDevRecord& device) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    CheckedAutoLock devLock(m_app->m_sys.m_DevChangeLock);
    const bool saved = device.IsLocal ? m_db->SetNVRCamBaseInfo(slot, 0, device.Camera) == 1 &&
                                            m_db->SetNVRDevBaseInfo(slot, device) == 1
                                      : m_db->SetNVRCameraInfo(slot, 0, device.Camera) == 1 &&
                                            m_db->SetNVRDeviceInfo(slot, device) == 1;
    return saved ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}
