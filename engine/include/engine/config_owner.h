// The one way to change the stored configuration that `theApp` holds in memory: every change, from
// the windows, the device protocol, remote configuration or a backup import, goes through here. Each
// setter takes the configuration lock, writes the database and changes memory only when the write
// went through, so that memory never holds what the database refused.
#pragma once

#include "core/lock.h"
#include "core/records.h"
#include "engine/config_limits.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CMiraxApp;
class CSysCore;
class CNvrDatabase;

enum class ConfigStatus {
    Ok,
    BadIndex,   // no such slot, input or output; nothing written
    SaveFailed, // the database refused the change; memory unchanged
    BadInput,   // the input was refused before anything was written (the operator was told why)
};

// What the alarm intake and handling read of the alarm inputs, outputs and exceptions and of the
// record-schedule templates, published by the owner as one immutable copy. The device alarm callback and the
// alarm box's input callback run on threads that may hold level-8 locks, so they cannot take the
// configuration lock: they read this copy instead, and so do the relay threads, which may hold the relay hold
// lock. It holds the stored settings, and of the run-time state only the outputs' login handles. The
// cameras' names are in it for the alarm pop-up's overlay, which a player draws under its port's lock.
struct AlarmInputConfig {
    BYTE IsUsed = 0;
    BYTE IsLocal = 0;
    BYTE byIndex = 0;
    DWORD DevIP = 0;
    DWORD Enable = 0;
    TrigParam Trig;
    char SensorName[32]{};
};
struct AlarmExceptionConfig {
    DWORD Enable = 0;
    DWORD type = 0;
    TrigParam Trig;
};
// An alarm output as the relay threads and the device-protocol server drive it, with its login
// (`Handle`), which the reconnect pass gives it under the device-change lock.
struct AlarmOutputConfig {
    BYTE IsUsed = 0;
    BYTE Mode = 0;
    BYTE IsLocal = 0;
    BYTE byIndex = 0;
    DWORD DevIP = 0;
    LONG Handle = -1;
};
// The pre- and post-record times of a record-schedule template, which a motion alarm gives its camera.
struct AlarmTemplateConfig {
    LONG PreRecordTime = 3;
    LONG PostRecordTime = 5;
};
struct AlarmConfigSnapshot {
    AlarmInputConfig inputs[MAX_ALARM_INPUTS];
    AlarmExceptionConfig exceptions[MAX_EXCEPTIONS];
    AlarmOutputConfig outputs[MAX_ALARM_OUTPUTS];
    AlarmTemplateConfig templates[MAX_SCHED_TEMPLATES];
    char cameraNames[MAX_DEV_SLOTS][32]{};
};

class CConfigOwner {
public:
    CConfigOwner(CMiraxApp& app, CNvrDatabase& db);
    CConfigOwner(const CConfigOwner&) = delete;
    CConfigOwner& operator=(const CConfigOwner&) = delete;

    // The configuration lock (see engine/LOCKING.md). A caller that must read and then change several
    // settings as one step holds it around them; the setters take it again (it is recursive).
    CheckedLock& Lock() TAVO_RETURN_CAPABILITY(m_lock) { return m_lock; }

    // A camera's settings (slot 0..MAX_DEV_SLOTS-1). Memory is changed under the camera's channel
    // lock too, so a reader of one camera may hold either lock.
    [[nodiscard]] ConfigStatus SetCameraName(int slot, const char* name);
    [[nodiscard]] ConfigStatus SetCameraView(int slot, const CameraViewCfg& view);
    [[nodiscard]] ConfigStatus SetCompress(int slot, const CompressInfo& compress);
    [[nodiscard]] ConfigStatus SetPtzSerial(int slot, const PTZSerialCfg& ptz);
    [[nodiscard]] ConfigStatus SetRecSchedule(int slot, const RecSchedInfo& sched);
    [[nodiscard]] ConfigStatus SetMoveDetect(int slot, const MoveDetectCfg& motion, bool keepLinkage = false);
    [[nodiscard]] ConfigStatus SetVLDetect(int slot, const VLDetectCfg& loss);
    [[nodiscard]] ConfigStatus SetShelterDetect(int slot, const ShelterDetectCfg& tamper);
    // The device's port and password of a network camera slot (a null password keeps the old one).
    [[nodiscard]] ConfigStatus SetDeviceLogin(int slot, LONG port, const char* password);

    // Alarm inputs and outputs (0..MAX_ALARM_INPUTS-1, 0..MAX_ALARM_OUTPUTS-1). Memory is changed
    // under the engine's device-change lock too, which the reconnect pass holds while it gives the
    // entries their logins, so a thread holding either lock reads whole entries.
    [[nodiscard]] ConfigStatus SetSensor(int index, const SensorDeviceRecord& sensor);
    [[nodiscard]] ConfigStatus SetRelay(int index, const RelayDeviceRecord& relay);

    // Devices: adding, deleting and re-addressing network devices and their camera slots. Each takes
    // the configuration lock and then the engine's device-change lock; the engine stores the rows
    // before it changes the slot, and a refused write leaves the slot (and its rows) as they were.
    // Adds a camera (CSysCore::SysAddCamera); `engineResult` receives the engine's own answer. Ok: the
    // slot is in use (a camera that does not answer yet too); BadIndex: no slot, stream budget or a
    // station instead of a camera.
    [[nodiscard]] ConfigStatus AddCamera(const struct AddCameraRequest& request, int* engineResult = nullptr);
    // Deletes the network device of `slot`; BadIndex when no network device is there.
    [[nodiscard]] ConfigStatus DeleteDevice(int slot);
    // Moves the devices whose serial is `serial` to `address`:`port` (a device that registers from a
    // new address); BadIndex when none has that serial or the address is not valid.
    [[nodiscard]] ConfigStatus ReaddressDevices(const char* serial, const char* address, LONG port);
    // A backup's device and camera rows for `slot` (base rows for a local device), stored as they
    // are; the engine takes them at its next start.
    [[nodiscard]] ConfigStatus RestoreDevice(int slot, const NvrDevRecord& device);

    // System records. An exception slot (0..MAX_EXCEPTIONS-1) keeps its kind (`type`), which keys its
    // row; a preview group that turns used or unused counts in `m_GroupCount`.
    [[nodiscard]] ConfigStatus SetSchedTemplates(const RecSchedTemplateInfo (&templates)[10]);
    [[nodiscard]] ConfigStatus SetSystemParam(const SystemParamRecord& system);
    [[nodiscard]] ConfigStatus SetNetParam(const NetRecord& net);
    [[nodiscard]] ConfigStatus SetDdns(const DdnsConfig& ddns);
    [[nodiscard]] ConfigStatus SetException(int index, const ExcptInfoRecord& exception);
    // Deletes the exception's row: it is off, with no linkage.
    [[nodiscard]] ConfigStatus ClearException(int index);
    [[nodiscard]] ConfigStatus SetMail(const MailInfoRecord& mail);
    [[nodiscard]] ConfigStatus SetSysEquip(const SysEquipRecord& equip);
    [[nodiscard]] ConfigStatus SetShortKeys(const LONG (&keys)[16]);
    [[nodiscard]] ConfigStatus SetPreviewGroup(int group, const CPrwGroup& record);
    [[nodiscard]] ConfigStatus DeletePreviewGroup(int group);
    // Deletes a camera's record schedule: it records on no plan.
    [[nodiscard]] ConfigStatus ClearRecSchedule(int slot);
    // A camera's picture levels (the colour fields of its view settings).
    [[nodiscard]] ConfigStatus SetCameraColor(int slot, BYTE brightness, BYTE contrast, BYTE hue,
                                              BYTE saturation);

    // PTZ: a camera's presets (0..63), cruises (0..15) and tracks, stored by camera slot. A cleared
    // preset or cruise is stored unused under its old number and turns free in memory.
    [[nodiscard]] ConfigStatus SetPtzPreset(int slot, int index, const PtzPreset& preset);
    [[nodiscard]] ConfigStatus ClearPtzPreset(int slot, int index);
    [[nodiscard]] ConfigStatus SetPtzPresetDisable(int slot, int index, BYTE disable);
    [[nodiscard]] ConfigStatus SetPtzCruise(int slot, int index, const PtzCruise& cruise);
    [[nodiscard]] ConfigStatus ClearPtzCruise(int slot, int index);
    [[nodiscard]] ConfigStatus SetPtzTracks(int slot, const PtzTrack (&tracks)[16]);

    // POS: the display settings of the transaction text over the picture; added when none is stored.
    [[nodiscard]] ConfigStatus SetPosDisplay(const POS_DISPLAY& display);

    // The published copy of the alarm inputs, outputs, exceptions and templates (never null). Taken
    // without the configuration lock, from any thread: only the copy lock at the bottom of the lock
    // order is held, for the time of copying the pointer. Every change to them through the owner
    // replaces it before the configuration lock is released.
    std::shared_ptr<const AlarmConfigSnapshot> AlarmConfig() const;
    // Publishes the copy as memory holds it now: after the configuration was loaded or reset, and by
    // a test that filled `theApp` directly.
    void PublishAlarmConfig();
    // Publishes the alarm outputs again, the rest as it was: after the engine gave outputs their
    // logins. The caller holds the engine's device-change lock (every publisher does, so none loses
    // another's copy) and not the configuration lock necessarily, which the analysis cannot see.
    void PublishAlarmOutputs() TAVO_NO_THREAD_SAFETY_ANALYSIS;

    // Copies of the system, network, DDNS and mail records, taken under the configuration lock, for
    // readers anywhere (a window, a service, the remote configuration server inside its request).
    SystemParamRecord SystemParam();
    NetRecord NetParam();
    DdnsConfig Ddns();
    MailInfoRecord Mail();

    // Copies of one alarm input or output for the windows, taken under the alarm entry lock alone (so
    // that a window never waits for the device-change lock, held while a device's streams open); a
    // default record for an index out of range.
    SensorDeviceRecord Sensor(int index);
    RelayDeviceRecord Relay(int index);
    // The lock every change of an alarm input or output entry in memory holds, besides the locks its
    // writer holds already: a leaf, held for the time of the copy or the assignment only.
    CheckedLock& AlarmEntryLock() TAVO_RETURN_CAPABILITY(m_alarmEntryLock) { return m_alarmEntryLock; }
    // A copy of one exception, taken under the configuration lock; a default record for an index
    // out of range. The caller holds no lock below the configuration lock.
    ExcptInfoRecord Exception(int index);
    // A copy of one device slot for the windows: the stored device and camera settings and the run-time
    // fields they show (the login, the camera's stream row and recorder). Taken under the engine's
    // device-change lock, which a login and a re-addressing change the slot under, and the camera's
    // channel lock, which every other change to the slot holds; an unused record for a slot out of
    // range. A reader of several slots takes one copy of each. The caller holds no lock below the
    // configuration lock.
    NvrDevRecord Device(int slot);

    // POS sources (`POSID` 0..15): a source's settings replace its row (added when none is stored);
    // a cleared source's row goes and its slot turns unused. BadIndex: no such id, nothing written.
    [[nodiscard]] ConfigStatus SetPosSource(const POS_BASIC& source);
    [[nodiscard]] ConfigStatus ClearPosSource(int id);
    // Copies taken under the lock, for readers on other threads (an unused record for a bad id).
    POS_BASIC PosSource(int id);
    std::array<POS_BASIC, 16> PosSources();

    // E-maps, POS rules, users, disks and alarm sounds: database rows the windows change. The copies
    // of e-maps, rules and users live above the engine (the e-map cache, the POS rule table, the user
    // list's owner), which change them only after these answered Ok.
    // An added map or element gets its new id in the record.
    [[nodiscard]] ConfigStatus AddEmap(EMAP_INFO& map);
    [[nodiscard]] ConfigStatus SetEmap(const EMAP_INFO& map);
    // The map's row and its elements' rows.
    [[nodiscard]] ConfigStatus DeleteEmap(LONG map);
    [[nodiscard]] ConfigStatus AddEmapElement(EMAP_ELEMENT_INFO& element);
    [[nodiscard]] ConfigStatus SetEmapElement(const EMAP_ELEMENT_INFO& element);
    [[nodiscard]] ConfigStatus DeleteEmapElement(LONG map, LONG element);
    // Every map and element row replaced by the lists (a backup's), as one transaction: a refusal
    // keeps the rows that were there. The lists are consumed.
    [[nodiscard]] ConfigStatus ReplaceEmaps(EmapListNode* maps, EmapElementListNode* elements);
    // A POS rule's row (`add`: a new row) and its deletion. The rule table holds the configuration
    // lock over its rule file, this row and its records.
    [[nodiscard]] ConfigStatus SavePosRule(const RULE_PARAM& rule, bool add);
    [[nodiscard]] ConfigStatus DeletePosRule(LONG ruleId);
    // The whole user table. Called by the user list's owner under its own lock, which comes after
    // the configuration lock: this takes no lock of the owner, only the database's.
    [[nodiscard]] ConfigStatus
    StoreUsers(const std::vector<NvrUserRecord>& users) TAVO_NO_THREAD_SAFETY_ANALYSIS;
    // The recording disks (drive letters in order) replace the stored set as one transaction.
    [[nodiscard]] ConfigStatus SetRecordDisks(const std::string& letters);
    // The alarm sounds: stored, then the list the alarm handling plays (under the sound list's lock,
    // a leaf). SaveFailed also when memory ran out while copying.
    [[nodiscard]] ConfigStatus SetAlarmSounds(CToolList& sounds);

private:
    void PublishAlarmConfigLocked() TAVO_REQUIRES(m_lock);
    // After a camera's delete: the linkages, preview groups and POS sources in memory forget its slot.
    void ForgetCameraLocked(int slot) TAVO_REQUIRES(m_lock);
    // After a device's delete: the linkages in memory forget its alarm outputs.
    void ForgetRelaysLocked(const std::vector<int>& outputs) TAVO_REQUIRES(m_lock);
    // Passes `status` on; when the linkage change went through, the alarms that keep outputs on for
    // good let go of those their linkage no longer names (CRelayRefresher::FollowLinkage).
    ConfigStatus RelaysFollow(ConfigStatus status);
    // The engine, for device work that logs in with no lock held: it takes its own locks, and this
    // owner's only where it publishes a slot.
    CSysCore& Engine() TAVO_NO_THREAD_SAFETY_ANALYSIS;

    // Saves with `save`; only when the database took it, runs `apply` on memory.
    template <class Save, class Apply> ConfigStatus Commit(Save save, Apply apply) TAVO_REQUIRES(m_lock);
    // The same for one field of a camera's settings, changed under the camera's channel lock.
    template <class T, class Save>
    ConfigStatus CommitCamera(int slot, T ChanParam::*field, const T& value, Save save);

    // `theApp`'s POS sources. They are guarded by the application's configuration lock, which is
    // this owner's lock (the only owner is the application's, `ConfigOwner()`).
    POS_BASIC* AppPosSources() TAVO_REQUIRES(m_lock);
    // `theApp`'s system, network, DDNS and mail records, guarded the same way.
    SystemParamRecord& AppSystemParam() TAVO_REQUIRES(m_lock);
    NetRecord& AppNetParam() TAVO_REQUIRES(m_lock);
    DdnsConfig& AppDdns() TAVO_REQUIRES(m_lock);
    MailInfoRecord& AppMail() TAVO_REQUIRES(m_lock);

    CheckedLock m_lock;
    CMiraxApp* const m_app TAVO_PT_GUARDED_BY(m_lock);
    CNvrDatabase* const m_db TAVO_PT_GUARDED_BY(m_lock);
    mutable CheckedLock m_alarmConfigLock; // a leaf: nothing is taken while it is held
    CheckedLock m_alarmEntryLock;          // a leaf too
    std::shared_ptr<const AlarmConfigSnapshot> m_alarmConfig TAVO_GUARDED_BY(m_alarmConfigLock);
};

// The owner of `theApp`'s configuration, writing to `g_NvrDatabase`.
CConfigOwner& ConfigOwner();

// A copy of a camera's settings, taken under its channel lock.
ChanParam StoredSettings(NvrDevSlot& dev);
