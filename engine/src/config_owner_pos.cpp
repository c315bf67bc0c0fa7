// The configuration owner's point-of-sale records.
#include "engine/config_owner.h"

#include "config_commit.h"

#include <algorithm>

ConfigStatus CConfigOwner::SetPosDisplay(const POS_DISPLAY& display) {
    CheckedAutoLock lock(m_lock);
    const bool stored = m_app->m_PosDisplay.Used != 0;
    return Commit(
        [&](CNvrDatabase& db) {
            return stored ? db.SetNVRPOSDisplay(display) : db.AddNVRPOSDisplay(display);
        },
        [&](CMiraxApp& app) { app.m_PosDisplay = display; });
}

// ---- POS sources ----

namespace {
bool PosIdValid(int id) {
    return id >= 0 && id < MAX_POS_SOURCES;
}

// The old row goes and the new one comes as one transaction: a refusal keeps the old row.
bool SavePosSource(CNvrDatabase& db, const POS_BASIC& source) {
    return db.Transaction("SetPosSource",
                          [&] { return db.DelNVRPOSBasic(source.POSID) && db.AddNVRPOSBasic(source); });
}
} // namespace

// The analysis names the array's lock by the application's owner; this owner's lock is that lock.
POS_BASIC* CConfigOwner::AppPosSources() TAVO_NO_THREAD_SAFETY_ANALYSIS {
    return m_app->m_PosBasic;
}

ConfigStatus CConfigOwner::SetPosSource(const POS_BASIC& source) {
    const int id = source.POSID;
    if (!PosIdValid(id))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    if (!SavePosSource(*m_db, source))
        return ConfigStatus::SaveFailed;
    AppPosSources()[id] = source;
    return ConfigStatus::Ok;
}

ConfigStatus CConfigOwner::ClearPosSource(int id) {
    if (!PosIdValid(id))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    if (!m_db->DelNVRPOSBasic(id))
        return ConfigStatus::SaveFailed;
    AppPosSources()[id] = POS_BASIC();
    return ConfigStatus::Ok;
}

POS_BASIC CConfigOwner::PosSource(int id) {
    if (!PosIdValid(id))
        return POS_BASIC();
    CheckedAutoLock lock(m_lock);
    return AppPosSources()[id];
}

std::array<POS_BASIC, 16> CConfigOwner::PosSources() {
    static_assert(MAX_POS_SOURCES == 16, "the copy holds every source");
    std::array<POS_BASIC, 16> copy;
    CheckedAutoLock lock(m_lock);
    std::copy(AppPosSources(), AppPosSources() + MAX_POS_SOURCES, copy.begin());
    return copy;
}
