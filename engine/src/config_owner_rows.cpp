// The configuration owner's rows whose copies the windows keep: e-maps, POS rules, users, the
// recording disks and the alarm sounds.
#include "engine/config_owner.h"

#include "config_commit.h"

#include <utility>

namespace {

// Both lists as one transaction; each list is handed over (and freed, its pointer cleared) whatever
// became of the other.
bool SaveEmapLists(CNvrDatabase& db, EmapListNode*& maps, EmapElementListNode*& elements) {
    return db.Transaction("ReplaceEmaps", [&] {
        const bool elementsSaved = db.SetNVREmapElementList(std::exchange(elements, nullptr)) == 1;
        return db.SetNVREmapList(std::exchange(maps, nullptr)) == 1 && elementsSaved;
    });
}

// All rows go, then one per letter in order, as one transaction.
bool SaveDiskSet(CNvrDatabase& db, const std::string& letters) {
    return db.Transaction("SetRecordDisks", [&] {
        if (db.DelNVRSysDisk() != 1)
            return false;
        for (char letter : letters)
            if (db.AddNVRSysDisk(letter) != 1)
                return false;
        return true;
    });
}

} // namespace

// ---- e-maps ----

ConfigStatus CConfigOwner::AddEmap(EMAP_INFO& map) {
    CheckedAutoLock lock(m_lock);
    return m_db->AddNVREmap(&map) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::SetEmap(const EMAP_INFO& map) {
    CheckedAutoLock lock(m_lock);
    return m_db->SetNVREmap(&map) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::DeleteEmap(LONG map) {
    CheckedAutoLock lock(m_lock);
    return m_db->DelNVREmap(map) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::AddEmapElement(EMAP_ELEMENT_INFO& element) {
    CheckedAutoLock lock(m_lock);
    return m_db->AddNVREmapElement(&element) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::SetEmapElement(const EMAP_ELEMENT_INFO& element) {
    CheckedAutoLock lock(m_lock);
    return m_db->SetNVREmapElement(&element) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::DeleteEmapElement(LONG map, LONG element) {
    CheckedAutoLock lock(m_lock);
    return m_db->DelNVREmapElement(map, element) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::ReplaceEmaps(EmapListNode* maps, EmapElementListNode* elements) {
    CheckedAutoLock lock(m_lock);
    const bool saved = SaveEmapLists(*m_db, maps, elements);
    FreeNodeList(maps); // left when the transaction could not begin
    FreeNodeList(elements);
    return saved ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

// ---- POS rules ----

ConfigStatus CConfigOwner::SavePosRule(const RULE_PARAM& rule, bool add) {
    CheckedAutoLock lock(m_lock);
    const bool saved = add ? m_db->AddNVRRuleParam(rule) : m_db->SetNVRRuleParam(rule);
    return saved ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

ConfigStatus CConfigOwner::DeletePosRule(LONG ruleId) {
    CheckedAutoLock lock(m_lock);
    return m_db->DelNVRRuleParam(ruleId) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

// ---- users ----

ConfigStatus CConfigOwner::StoreUsers(const std::vector<NvrUserRecord>& users) {
    return m_db->SetNVRUserInfo(users) == 1 ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

// ---- recording disks ----

ConfigStatus CConfigOwner::SetRecordDisks(const std::string& letters) {
    CheckedAutoLock lock(m_lock);
    return SaveDiskSet(*m_db, letters) ? ConfigStatus::Ok : ConfigStatus::SaveFailed;
}

// ---- alarm sounds ----

ConfigStatus CConfigOwner::SetAlarmSounds(CToolList& sounds) {
    CheckedAutoLock lock(m_lock);
    AutoLock list(&m_app->m_AudioLock);
    // The table first: a list the database refused does not become the running one.
    if (m_db->SetNVRAlmSoundInfo(sounds) != 1)
        return ConfigStatus::SaveFailed;
    return config_owner_detail::CopyAlarmSounds(sounds, m_app->m_AudioToolist) ? ConfigStatus::Ok
                                                                               : ConfigStatus::SaveFailed;
}
