// The configuration owner's commit step, shared by its source files.
#pragma once

#include "engine/config_owner.h"

#include "db/database.h"
#include "engine/app_object.h"

namespace config_owner_detail {

// Database writes answer 1 (or 0 for the tables that do so) when they went through.
inline bool Saved(int result) {
    return result >= 0;
}
inline bool Saved(bool result) {
    return result;
}

inline bool SlotValid(int slot) {
    return slot >= 0 && slot < MAX_DEV_SLOTS;
}

// Replaces `to` with copies of the alarm sounds of `from`; false when memory ran out.
bool CopyAlarmSounds(const CToolList& from, CToolList& to);

} // namespace config_owner_detail

template <class Save, class Apply> ConfigStatus CConfigOwner::Commit(Save save, Apply apply) {
    if (!config_owner_detail::Saved(save(*m_db)))
        return ConfigStatus::SaveFailed;
    apply(*m_app);
    return ConfigStatus::Ok;
}
