/*
 * Takes changes to cameras, device logins, detection settings and alarm inputs and outputs, and
 * stores each in the database before touching the running application's memory, so a refused write
 * leaves memory as it was. A setter checks its index, takes the configuration lock and hands
 * Commit a save step and an apply step; single camera settings share CommitCamera for this. Slots
 * are copied and changed under their channel lock, taken inside the configuration lock and not
 * held over the database write. After a good commit, camera name, sensor and relay changes
 * republish the alarm copy, while detection and sensor changes make the relay refresher follow the
 * linkages.
 */
#include "engine/config_owner.h"

#include "config_commit.h"

#include <cstring>

using config_owner_detail::SlotValid;

// The result is copied before the lock's destructor runs, so the caller gets one consistent set
// and can read it with no lock held.
ChanParam StoredSettings(NvrDevSlot& dev) {
    AutoLock chan(dev.ChanLock.get());
    return dev.Camera.Param;
}

// Not under the configuration lock: every change to a slot holds one of the two locks taken here, and the
// app pointer itself never changes. The analysis knows neither of them.
NvrDevRecord CConfigOwner::Device(int slot) TAVO_NO_THREAD_SAFETY_ANALYSIS {
    if (!SlotValid(slot))
        return {};
    // Every write to a slot holds its channel lock, so the copy needs no device-change lock, which the
    // engine holds over logins and stream opens.
    NvrDevSlot& dev = m_app->m_Dev[slot];
    AutoLock chan(dev.ChanLock.get());
    return dev.Record();
}

// C++ runs the static's initialiser once even when several threads arrive together, and nothing
// deletes the object, so no destructor runs for it at exit.
CConfigOwner& ConfigOwner() {
    static CConfigOwner* owner = new CConfigOwner(theApp, g_NvrDatabase); // lives as long as theApp
    return *owner;
}

// The member pointer picks the part to replace: &ChanParam::Compress swaps the compression
// settings and leaves the rest of ChanParam alone. Both steps run before this returns, so they can
// capture value by reference.
template <class T, class Save>
ConfigStatus CConfigOwner::CommitCamera(int slot, T ChanParam::*field, const T& value, Save save) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return save(db, value); },
                  [&](CMiraxApp& app) {
                      NvrDevSlot& dev = app.m_Dev[slot];
                      AutoLock chan(dev.ChanLock.get());
                      dev.Camera.Param.*field = value;
                  });
}

// The database call takes a whole camera record, so the name is put into a copy of the current
// one. name must not be null.
ConfigStatus CConfigOwner::SetCameraName(int slot, const char* name) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    NvrCamRecord camera;
    {
        NvrDevSlot& dev = m_app->m_Dev[slot];
        AutoLock chan(dev.ChanLock.get());
        camera = dev.Camera;
    }
    // strncpy writes no terminator when the text fills the space, so the last byte is kept for
    // one: a 32-byte field would take 31 characters and drop the rest.
    std::strncpy(camera.CameraName, name, sizeof camera.CameraName - 1);
    camera.CameraName[sizeof camera.CameraName - 1] = 0;
    const ConfigStatus status =
        Commit([&](CNvrDatabase& db) { return db.SetNVRCameraInfo(slot, 0, camera); },
               [&](CMiraxApp& app) {
                   NvrDevSlot& dev = app.m_Dev[slot];
                   AutoLock chan(dev.ChanLock.get());
                   // Only the name goes back, so settings changed under the channel lock while the
                   // row was being written are not undone by the older copy.
                   std::memcpy(dev.Camera.CameraName, camera.CameraName, sizeof camera.CameraName);
               });
    if (status == ConfigStatus::Ok)
        PublishAlarmConfigLocked(); // the alarm pop-up's overlay names the camera from the copy
    return status;
}

ConfigStatus CConfigOwner::SetCameraView(int slot, const CameraViewCfg& view) {
    return CommitCamera(slot, &ChanParam::CameraView, view, [slot](CNvrDatabase& db, const CameraViewCfg& v) {
        return db.SetNVRCameraView(slot, 0, v);
    });
}

ConfigStatus CConfigOwner::SetCompress(int slot, const CompressInfo& compress) {
    return CommitCamera(
        slot, &ChanParam::Compress, compress,
        [slot](CNvrDatabase& db, const CompressInfo& c) { return db.SetNVRCompress(slot, 0, c); });
}

ConfigStatus CConfigOwner::SetPtzSerial(int slot, const PTZSerialCfg& ptz) {
    return CommitCamera(slot, &ChanParam::PTZSerial, ptz, [slot](CNvrDatabase& db, const PTZSerialCfg& z) {
        return db.SetNVRChanPTZCfg(slot, 0, z);
    });
}

ConfigStatus CConfigOwner::SetRecSchedule(int slot, const RecSchedInfo& sched) {
    return CommitCamera(slot, &ChanParam::RecSched, sched, [slot](CNvrDatabase& db, const RecSchedInfo& s) {
        return db.SetNVRRecSchedule(slot, 0, s);
    });
}

// keepLinkage reaches the database as 1 or 0 and takes no part in the memory step. CommitCamera
// has released the configuration lock by the time RelaysFollow runs.
ConfigStatus CConfigOwner::SetMoveDetect(int slot, const MoveDetectCfg& motion, bool keepLinkage) {
    return RelaysFollow(CommitCamera(slot, &ChanParam::MoveDetect, motion,
                                     [slot, keepLinkage](CNvrDatabase& db, const MoveDetectCfg& m) {
                                         return db.SetNVRMoveDetect(slot, 0, m, keepLinkage ? 1 : 0);
                                     }));
}

ConfigStatus CConfigOwner::SetVLDetect(int slot, const VLDetectCfg& loss) {
    return RelaysFollow(
        CommitCamera(slot, &ChanParam::VLDetect, loss, [slot](CNvrDatabase& db, const VLDetectCfg& v) {
            return db.SetNVRVLDetect(slot, 0, v);
        }));
}

ConfigStatus CConfigOwner::SetShelterDetect(int slot, const ShelterDetectCfg& tamper) {
    return RelaysFollow(CommitCamera(
        slot, &ChanParam::ShelterDetect, tamper,
        [slot](CNvrDatabase& db, const ShelterDetectCfg& t) { return db.SetNVRShelterDetect(slot, 0, t); }));
}

// A null password keeps the present one, while an empty string replaces it.
ConfigStatus CConfigOwner::SetDeviceLogin(int slot, LONG port, const char* password) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    NvrDevRecord record;
    {
        NvrDevSlot& dev = m_app->m_Dev[slot];
        AutoLock chan(dev.ChanLock.get());
        record = dev.Record();
    }
    record.ServPort = port;
    if (password) {
        std::strncpy(record.cPassword, password, sizeof record.cPassword - 1);
        record.cPassword[sizeof record.cPassword - 1] = 0;
    }
    return Commit([&](CNvrDatabase& db) { return db.SetNVRDeviceInfo(slot, record); },
                  [&](CMiraxApp& app) {
                      NvrDevSlot& dev = app.m_Dev[slot];
                      AutoLock chan(dev.ChanLock.get());
                      // Port and password change under one hold of the channel lock, so a reader
                      // that takes it cannot see the new port with the old password.
                      dev.ServPort = record.ServPort;
                      std::memcpy(dev.cPassword, record.cPassword, sizeof record.cPassword);
                  });
}

// The status passes through unchanged, so a setter can wrap its return value; after a failed
// commit the linkages are as before and there is nothing to follow.
ConfigStatus CConfigOwner::RelaysFollow(ConfigStatus status) TAVO_NO_THREAD_SAFETY_ANALYSIS {
    // The holds read the linkages under the channel and copy locks, never the configuration lock: a
    // caller may hold it or not.
    if (status == ConfigStatus::Ok)
        m_app->m_sys.m_RelayRefresher.FollowLinkage();
    return status;
}

ConfigStatus CConfigOwner::SetSensor(int index, const SensorDeviceRecord& sensor) {
    if (index < 0 || index >= MAX_ALARM_INPUTS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    const ConfigStatus status = Commit([&](CNvrDatabase& db) { return db.SetNVRSensorDevice(index, sensor); },
                                       [&](CMiraxApp& app) {
                                           // The order is configuration, device change, then alarm
                                           // entry lock, as in SetRelay; taking them the other way
                                           // round elsewhere could deadlock. Both inner locks are
                                           // released before the alarm copy is published.
                                           CheckedAutoLock devLock(app.m_sys.m_DevChangeLock);
                                           CheckedAutoLock entry(m_alarmEntryLock);
                                           app.m_Sensor[index] = sensor;
                                       });
    if (status == ConfigStatus::Ok)
        PublishAlarmConfigLocked();
    return RelaysFollow(status);
}

ConfigStatus CConfigOwner::SetRelay(int index, const RelayDeviceRecord& relay) {
    if (index < 0 || index >= MAX_ALARM_OUTPUTS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    // An output taken out of use leaves every linkage, stored and in memory, with its row: an output
    // added later under its number is switched by no alarm of before.
    const bool removed = m_app->m_Relay[index].IsUsed && !relay.IsUsed;
    const ConfigStatus status = Commit(
        [&](CNvrDatabase& db) {
            // Both writes must answer 1, so the output's row and the linkages naming it change
            // together or not at all. The second write is skipped unless IsUsed goes from set to
            // clear.
            return db.Transaction("SetRelay", [&] {
                return db.SetNVRRelayDevice(index, relay) == 1 &&
                       (!removed || db.ForgetAlarmEntries({}, {index}) == 1);
            });
        },
        [&](CMiraxApp& app) {
            CheckedAutoLock devLock(app.m_sys.m_DevChangeLock);
            CheckedAutoLock entry(m_alarmEntryLock);
            app.m_Relay[index] = relay;
        });
    if (status != ConfigStatus::Ok)
        return status;
    // The release has to come before the publish below, which replaces the copy it works from. The
    // linkages in memory are cleared before that publish too.
    if (removed) {
        // Switched off through the entry as the published copy still has it.
        m_app->m_sys.SysReleaseAlarmOut(index);
        ForgetRelaysLocked({index});
        m_app->m_sys.SysForgetOutputs({index});
    }
    PublishAlarmConfigLocked();
    return status;
}
