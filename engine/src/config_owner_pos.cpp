// The configuration owner's point-of-sale records.
#include "engine/config_owner.h"

#include "config_commit.h"

ConfigStatus CConfigOwner::SetPosDisplay(const POS_DISPLAY& display) {
    CheckedAutoLock lock(m_lock);
    const bool stored = m_app->m_PosDisplay.Used != 0;
    return Commit(
        [&](CNvrDatabase& db) {
            return stored ? db.SetNVRPOSDisplay(display) : db.AddNVRPOSDisplay(display);
        },
        [&](CMiraxApp& app) { app.m_PosDisplay = display; });
}
