// The configuration owner's PTZ sets: a camera's presets, cruises and tracks. The rows are keyed by
// the camera slot and its one channel.
#include "engine/config_owner.h"

#include "config_commit.h"

#include <algorithm>

using config_owner_detail::SlotValid;

namespace {

// The index checks accept 0 to 63 for presets and 0 to 15 for cruises.
constexpr int kPresets = 64;
constexpr int kCruises = 16;

// The PTZ tables answer 1 when the write went through.
bool Stored(int result) {
    // Stricter than Saved, which takes an int of 0 as success: here 0 becomes false, and Commit's
    // bool overload then reports SaveFailed.
    return result == 1;
}

// Changes the camera's PTZ sets under its channel lock.
template <class Change> void ChangePtz(CMiraxApp& app, int slot, Change change) {
    // Runs as the apply step, with the configuration lock already held by the setter. The
    // reference given to change must not be kept past the call.
    NvrDevSlot& dev = app.m_Dev[slot];
    AutoLock chan(dev.ChanLock.get());
    change(dev.Camera.Param);
}

} // namespace

// index picks only the place in memory; the database call gets the slot, the channel and the
// record itself.
ConfigStatus CConfigOwner::SetPtzPreset(int slot, int index, const PtzPreset& preset) {
    if (!SlotValid(slot) || index < 0 || index >= kPresets)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit(
        [&](CNvrDatabase& db) { return Stored(db.SetNVRPTZPreset(slot, 0, preset)); },
        [&](CMiraxApp& app) { ChangePtz(app, slot, [&](ChanParam& p) { p.Preset[index] = preset; }); });
}

ConfigStatus CConfigOwner::ClearPtzPreset(int slot, int index) {
    if (!SlotValid(slot) || index < 0 || index >= kPresets)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    // The row is rewritten from the stored preset with only IsUsed cleared, whereas memory gets a
    // blank entry once the write went through.
    PtzPreset unused = StoredSettings(m_app->m_Dev[slot]).Preset[index];
    unused.IsUsed = 0;
    return Commit(
        [&](CNvrDatabase& db) { return Stored(db.SetNVRPTZPreset(slot, 0, unused)); },
        [&](CMiraxApp& app) { ChangePtz(app, slot, [&](ChanParam& p) { p.Preset[index] = PtzPreset(); }); });
}

ConfigStatus CConfigOwner::SetPtzPresetDisable(int slot, int index, BYTE disable) {
    if (!SlotValid(slot) || index < 0 || index >= kPresets)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    // The row is addressed by the preset's own number, which need not equal index, so it is read
    // from memory first.
    const LONG number = StoredSettings(m_app->m_Dev[slot]).Preset[index].PstID;
    // Slot 5 gives key 5; a channel 1 would have made it 0x10005.
    const int key = slot & 0xFFFF; // channel 0 in the high word
    return Commit([&](CNvrDatabase& db) { return Stored(db.SetNVRPTZPresetDisable(key, number, disable)); },
                  [&](CMiraxApp& app) {
                      ChangePtz(app, slot, [&](ChanParam& p) { p.Preset[index].Disable = disable; });
                  });
}

ConfigStatus CConfigOwner::SetPtzCruise(int slot, int index, const PtzCruise& cruise) {
    if (!SlotValid(slot) || index < 0 || index >= kCruises)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit(
        [&](CNvrDatabase& db) { return Stored(db.SetNVRPTZCruise(slot, 0, cruise)); },
        [&](CMiraxApp& app) { ChangePtz(app, slot, [&](ChanParam& p) { p.Cruise[index] = cruise; }); });
}

ConfigStatus CConfigOwner::ClearPtzCruise(int slot, int index) {
    if (!SlotValid(slot) || index < 0 || index >= kCruises)
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    PtzCruise unused = StoredSettings(m_app->m_Dev[slot]).Cruise[index];
    unused.IsUsed = 0;
    // Unlike a cleared preset, the row loses its contents too: the points are blanked along with
    // the used mark.
    std::fill(std::begin(unused.Points), std::end(unused.Points), PtzCruisePoint());
    return Commit(
        [&](CNvrDatabase& db) { return Stored(db.SetNVRPTZCruise(slot, 0, unused)); },
        [&](CMiraxApp& app) { ChangePtz(app, slot, [&](ChanParam& p) { p.Cruise[index] = PtzCruise(); }); });
}

// The set is replaced whole, and the parameter type lets only an array of exactly 16 tracks
// compile.
ConfigStatus CConfigOwner::SetPtzTracks(int slot, const PtzTrack (&tracks)[16]) {
    if (!SlotValid(slot))
        return ConfigStatus::BadIndex;
    CheckedAutoLock lock(m_lock);
    return Commit([&](CNvrDatabase& db) { return Stored(db.SetNVRPTZTrack(slot, 0, tracks)); },
                  [&](CMiraxApp& app) {
                      ChangePtz(app, slot, [&](ChanParam& p) {
                          std::copy(std::begin(tracks), std::end(tracks), p.Track);
                      });
                  });
}
