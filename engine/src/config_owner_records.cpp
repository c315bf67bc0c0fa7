// The configuration owner's system records: templates, the system, network, DDNS, mail and serial
// equipment records, exceptions, short keys, preview groups and a camera's picture levels.
#include "engine/config_owner.h"

#include "config_commit.h"

#include <algorithm>
#include <cstring>

using config_owner_detail::SlotValid;

// SetSchedTemplates takes an array of exactly ten, so changing the constant alone stops the build
// here.
static_assert(MAX_SCHED_TEMPLATES == 10, "the database keeps ten templates");

namespace {

// Names are compared up to their terminator, so leftover bytes behind it do not matter. Wnd is
// compared in full, including panes beyond WndCount.
bool SameGroup(const CPrwGroup& a, const CPrwGroup& b) {
    return std::strncmp(a.GroupName, b.GroupName, sizeof a.GroupName) == 0 && a.Layout == b.Layout &&
           a.StopTime == b.StopTime && a.WndCount == b.WndCount && a.Used == b.Used &&
           std::memcmp(a.Wnd, b.Wnd, sizeof a.Wnd) == 0;
}

// Saves a preview group, 0 when it went through. The database answers -1 for an insert as for a
// failure: the stored group tells them apart.
int SavePreviewGroup(CNvrDatabase& db, int group, const CPrwGroup& record) {
    // A new group gives -1 here even when it was inserted; the group read back then equals record
    // and the result is 0. After a failed update the old contents come back, differ from record
    // and give -1.
    if (db.SetNVRPrevGroup(group, record) == 0)
        return 0;
    CPrwGroup stored;
    // A group that cannot be read back counts as not saved.
    if (db.GetNVRPrevGroupInfo(group, stored) != 0)
        return -1;
    return SameGroup(stored, record) ? 0 : -1;
}

// Counts a group that turned used or unused.
void CountGroup(CMiraxApp& app, bool wasUsed, bool used) {
    // Only a change of state moves the count: with 3 groups in use, filling an unused one gives 4,
    // and saving over a used one leaves 3. The test above zero keeps the count from going
    // negative.
    if (!wasUsed && used)
        ++app.m_GroupCount;
    else if (wasUsed && !used && app.m_GroupCount > 0)
        --app.m_GroupCount;
}

} // namespace

// The ten templates are stored and replaced as one set, and the alarm copy is published while the
// configuration lock is still held.
ConfigStatus CConfigOwner::SetSchedTemplates(const RecSchedTemplateInfo (&templates)[10]) {
    CheckedAutoLock lock(m_lock);
    const ConfigStatus status = Commit(
        [&](CNvrDatabase& db) { return db.SetNVRRecSchedTemplate(templates); },
        [&](CMiraxApp& app) { std::copy(std::begin(templates), std::end(templates), app.m_SchedTemplate); });
    if (status == ConfigStatus::Ok)
        PublishAlarmConfigLocked(); // a motion alarm takes its record times from the copy
    return status;
}

// Follows Commit's order by hand: the row is written first, and a refusal returns before memory is
// touched. The network, DDNS and mail setters work the same way.
ConfigStatus CConfigOwner::SetSystemParam(const SystemParamRecord& system) {
    CheckedAutoLock lock(m_lock);
    if (!config_owner_detail::Saved(m_db->SetNVRSystem(system)))
        return ConfigStatus::SaveFailed;
    AppSystemParam() = system;
    return ConfigStatus::Ok;
}

ConfigStatus CConfigOwner::SetNetParam(const NetRecord& net) {
    CheckedAutoLock lock(m_lock);
    if (!config_owner_detail::Saved(m_db->SetNVRNet(net)))
        return ConfigStatus::SaveFailed;
    AppNetParam() = net;
    return ConfigStatus::Ok;
}

ConfigStatus CConfigOwner::SetDdns(const DdnsConfig& ddns) {
    CheckedAutoLock lock(m_lock);
    if (!config_owner_detail::Saved(m_db->SetNVRDDNS(ddns)))
        return ConfigStatus::SaveFailed;
    AppDdns() = ddns;
    return ConfigStatus::Ok;
}

ConfigStatus CConfigOwner::SetException(int index, const ExcptInfoRecord& exception) {
    if (index < 0 || index >= MAX_EXCEPTIONS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    // The database row is chosen by type but the memory entry by index, so a record of another
    // type would change one exception's row and a different exception's entry. The comparison
    // needs the lock, as the entry is shared.
    if (m_app->m_Excpt[index].type != exception.type)
        return ConfigStatus::BadIndex;
    const ConfigStatus status = Commit(
        [&](CNvrDatabase& db) { return db.SetNVRExcptInfo(static_cast<int>(exception.type), exception); },
        [&](CMiraxApp& app) { app.m_Excpt[index] = exception; });
    if (status == ConfigStatus::Ok)
        PublishAlarmConfigLocked();
    return RelaysFollow(status);
}

ConfigStatus CConfigOwner::ClearException(int index) {
    if (index < 0 || index >= MAX_EXCEPTIONS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    // The type is taken from memory because the caller knows only the index, while the delete goes
    // by type.
    const int kind = static_cast<int>(m_app->m_Excpt[index].type);
    const ConfigStatus status = Commit([&](CNvrDatabase& db) { return db.DelNVRExcptInfo(kind); },
                                       [&](CMiraxApp& app) {
                                           ExcptInfoRecord& e = app.m_Excpt[index];
                                           // The entry keeps its type, so a later SetException for
                                           // this index still passes its type check. Only the
                                           // enable mark and the linkage are reset.
                                           e.Enable = 0;
                                           e.Trig = TrigParam{};
                                       });
    if (status == ConfigStatus::Ok)
        PublishAlarmConfigLocked();
    return RelaysFollow(status);
}

ConfigStatus CConfigOwner::SetMail(const MailInfoRecord& mail) {
    CheckedAutoLock lock(m_lock);
    if (!config_owner_detail::Saved(m_db->SetNVRMailInfo(mail)))
        return ConfigStatus::SaveFailed;
    AppMail() = mail;
    return ConfigStatus::Ok;
}

ConfigStatus CConfigOwner::SetSysEquip(const SysEquipRecord& equip) {
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return db.SetNVRSysEquip(equip); },
                  [&](CMiraxApp& app) { app.m_sysEquip = equip; });
}

// All sixteen keys are replaced together; a single key cannot be set alone.
ConfigStatus CConfigOwner::SetShortKeys(const LONG (&keys)[16]) {
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return db.SetNVRShortKey(keys); },
                  [&](CMiraxApp& app) { std::copy(std::begin(keys), std::end(keys), app.m_ShortKey); });
}

ConfigStatus CConfigOwner::SetPreviewGroup(int group, const CPrwGroup& record) {
    if (group < 0 || group >= MAX_PREVIEW_GROUPS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return SavePreviewGroup(db, group, record); },
                  [&](CMiraxApp& app) {
                      PrwGroupSlot& slot = app.m_PrwGroup[group];
                      // The group's own lock is taken inside the configuration lock and only for
                      // the memory step, so the database write does not hold up readers of the
                      // group.
                      AutoLock g(slot.Lock.get());
                      // Must come before the assignment below, which overwrites the old used mark
                      // that the count depends on.
                      CountGroup(app, slot.Used != 0, record.Used != 0);
                      slot.Record() = record;
                  });
}

ConfigStatus CConfigOwner::DeletePreviewGroup(int group) {
    if (group < 0 || group >= MAX_PREVIEW_GROUPS)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return db.DelNVRPrevGroup(group); },
                  [&](CMiraxApp& app) {
                      PrwGroupSlot& slot = app.m_PrwGroup[group];
                      AutoLock g(slot.Lock.get());
                      // Deleting a group that was not in use leaves the count as it is.
                      CountGroup(app, slot.Used != 0, false);
                      CPrwGroup& r = slot.Record();
                      r = CPrwGroup();
                      // Set after the blank record is assigned, so a deleted group has layout -1,
                      // no stop time and no windows whatever the default constructor leaves in
                      // these fields.
                      r.Layout = -1;
                      r.StopTime = 0;
                      r.WndCount = 0;
                  });
}

ConfigStatus CConfigOwner::ClearRecSchedule(int slot) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return db.DelNVRRecSchedule(slot, 0); },
                  [&](CMiraxApp& app) {
                      NvrDevSlot& dev = app.m_Dev[slot];
                      AutoLock chan(dev.ChanLock.get());
                      // The row is deleted, but in memory only recording is switched off; the
                      // other schedule fields stay until SetRecSchedule replaces them.
                      dev.Camera.Param.RecSched.IsRecord = 0;
                  });
}

// Writes just the four picture levels, so the other fields of the camera view stay as they are,
// unlike SetCameraView, which replaces the view whole. The levels are stored as given, with no
// range check beyond BYTE.
ConfigStatus CConfigOwner::SetCameraColor(int slot, BYTE brightness, BYTE contrast, BYTE hue,
                                          BYTE saturation) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit(
        [&](CNvrDatabase& db) {
            return db.SetNVRCameraColor(slot, 0, brightness, contrast, hue, saturation);
        },
        [&](CMiraxApp& app) {
            NvrDevSlot& dev = app.m_Dev[slot];
            AutoLock chan(dev.ChanLock.get());
            CameraViewCfg& view = dev.Camera.Param.CameraView;
            view.Brightness = brightness;
            view.Contrast = contrast;
            view.Hue = hue;
            view.Saturation = saturation;
        });
}

// The analysis names these records' lock by the application's owner; this owner's lock is that lock.
SystemParamRecord& CConfigOwner::AppSystemParam() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    // The reference outlives no lock of its own: the caller must hold the configuration lock for
    // as long as it uses it. The same goes for the three accessors below.
    return m_app->m_SysParam;
}
NetRecord& CConfigOwner::AppNetParam() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    return m_app->m_NetParam;
}
DdnsConfig& CConfigOwner::AppDdns() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    return m_app->m_Ddns;
}
MailInfoRecord& CConfigOwner::AppMail() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    return m_app->m_Mail;
}

// Returns a copy made before the lock is released, so a caller can read it at leisure but will not
// see later changes. The other three getters do the same.
SystemParamRecord CConfigOwner::SystemParam() {
    CheckedAutoLock lock(m_lock);
    return AppSystemParam();
}
NetRecord CConfigOwner::NetParam() {
    CheckedAutoLock lock(m_lock);
    return AppNetParam();
}
DdnsConfig CConfigOwner::Ddns() {
    CheckedAutoLock lock(m_lock);
    return AppDdns();
}
MailInfoRecord CConfigOwner::Mail() {
    CheckedAutoLock lock(m_lock);
    return AppMail();
}
