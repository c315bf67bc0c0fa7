/*
 * Gives alarm inputs, camera detections and exceptions one shape, a kind and an index, and maps it
 * to the configuration record behind it. AlarmSourceExists is the gate: the functions that take a
 * source ask it before touching a record, and answer with an empty value, 0 or -1 when it fails.
 * The functions that store compare with the stored record first and return 1 for a saved change, 0
 * for nothing to change and -1 for a refusal or failed save. A changed linkage or a switch-off
 * also ends the running alarm before the record changes.
 */
#include "config/alarm/alarm_sources.h"

#include "config/alarm/trig_rules.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>

namespace {

// Relies on the camera kinds being numbered in one run from video loss to tamper. The functions
// below treat a camera kind that is neither video loss nor motion as tamper.
bool IsCameraKind(LONG kind) {
    return kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper;
}

// The length is bounded by the field, so a name that fills it without a terminating NUL is read no
// further than its end.
std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The detection record's switch and linkage of a camera kind.
DWORD CameraEnable(const ChanParam& p, LONG kind) {
    return kind == AlarmKindVideoLoss ? p.VLDetect.Enable
           : kind == AlarmKindMotion  ? p.MoveDetect.Enable
                                      : p.ShelterDetect.EnableHideAlarm;
}

} // namespace

bool IsExceptionKind(LONG kind) {
    return kind == AlarmKindDiskFull || kind == AlarmKindDiskError || kind == AlarmKindIllegalAccess ||
           kind == AlarmKindTalkException || kind == AlarmKindPreviewException;
}

LONG ExceptionKindAt(LONG index) {
    return index >= 0 && index < MAX_EXCEPTIONS ? static_cast<LONG>(ConfigOwner().Exception(index).type) : 0;
}

// The range test comes before the record is read. An exception source names a table row and the
// kind expected there, so it stops existing once that row holds another kind.
bool AlarmSourceExists(const AlarmSource& s) {
    if (s.kind == AlarmKindInput)
        return s.index >= 0 && s.index < MAX_ALARM_INPUTS && ConfigOwner().Sensor(s.index).IsUsed;
    if (IsCameraKind(s.kind))
        return s.index >= 0 && s.index < MAX_DEV_SLOTS && ConfigOwner().Device(s.index).IsUsed;
    return IsExceptionKind(s.kind) && ExceptionKindAt(s.index) == s.kind;
}

bool AlarmSourceEnabled(const AlarmSource& s) {
    if (!AlarmSourceExists(s))
        return false;
    if (s.kind == AlarmKindInput)
        return ConfigOwner().Sensor(s.index).Enable != 0;
    if (IsCameraKind(s.kind))
        return CameraEnable(ConfigOwner().Device(s.index).Camera.Param, s.kind) != 0;
    return ConfigOwner().Exception(s.index).Enable != 0;
}

TrigParam AlarmSourceTrig(const AlarmSource& s) {
    if (!AlarmSourceExists(s))
        return TrigParam{};
    if (s.kind == AlarmKindInput)
        return ConfigOwner().Sensor(s.index).Trig;
    if (IsCameraKind(s.kind)) {
        const NvrDevRecord dev = ConfigOwner().Device(s.index);
        const ChanParam& p = dev.Camera.Param;
        return s.kind == AlarmKindVideoLoss ? p.VLDetect.Trig
               : s.kind == AlarmKindMotion  ? p.MoveDetect.Trig
                                            : p.ShelterDetect.Trig;
    }
    return ConfigOwner().Exception(s.index).Trig;
}

std::string AlarmSourceName(const AlarmSource& s) {
    if (!AlarmSourceExists(s))
        return {};
    if (s.kind == AlarmKindInput) {
        const SensorDeviceRecord input = ConfigOwner().Sensor(s.index);
        return Field(input.SensorName, sizeof input.SensorName);
    }
    if (IsCameraKind(s.kind)) {
        const NvrDevRecord dev = ConfigOwner().Device(s.index);
        return Field(dev.Camera.CameraName, sizeof dev.Camera.CameraName);
    }
    const ExcptInfoRecord exception = ConfigOwner().Exception(s.index);
    return Field(exception.ExceptionName, sizeof exception.ExceptionName);
}

// The last part of the key is the input's byIndex for an alarm input and 0 for the other kinds. A
// result of 0 means there is no key, which callers test before ending an alarm.
DWORD AlarmSourceKey(const AlarmSource& s) {
    if (!AlarmSourceExists(s))
        return 0;
    if (s.kind == AlarmKindInput)
        return TrigAlarmKey(s.kind, s.index, ConfigOwner().Sensor(s.index).byIndex);
    return TrigAlarmKey(s.kind, s.index, 0);
}

// The order is fixed: inputs by index, then the three detections of each camera slot together,
// then exceptions by table row.
std::vector<AlarmSource> AllAlarmSources() {
    std::vector<AlarmSource> all;
    for (LONG i = 0; i < MAX_ALARM_INPUTS; ++i)
        if (AlarmSourceExists({AlarmKindInput, i}))
            all.push_back({AlarmKindInput, i});
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot)
        for (LONG kind : {AlarmKindVideoLoss, AlarmKindMotion, AlarmKindTamper})
            if (AlarmSourceExists({kind, slot}))
                all.push_back({kind, slot});
    for (LONG e = 0; e < MAX_EXCEPTIONS; ++e)
        if (IsExceptionKind(ExceptionKindAt(e)))
            all.push_back({ExceptionKindAt(e), e});
    return all;
}

int StoreAlarmSource(const AlarmSource& s, DWORD enable, const TrigParam& edited) {
    if (!AlarmSourceExists(s))
        return -1;
    enable = enable ? 1 : 0;
    // Only the normal form is stored. An edit that differs from the record merely in ways
    // NormalTrig evens out, such as a guard time within the same half hour, counts as no change.
    const TrigParam trig = NormalTrig(edited);
    const TrigParam before = AlarmSourceTrig(s);
    const bool wasOn = AlarmSourceEnabled(s);
    const bool linkageChanged = TrigChanged(before, trig);
    if (!linkageChanged && wasOn == (enable != 0))
        return 0;
    // The running alarm's begin is undone with the linkage it began with.
    if (linkageChanged || !enable)
        if (const DWORD key = AlarmSourceKey(s))
            theApp.m_sys.m_AlarmFilter.AlarmEnd(key);
    if (s.kind == AlarmKindInput) {
        CConfigOwner& owner = ConfigOwner();
        CheckedAutoLock lock(owner.Lock()); // read, changed and saved as one step
        SensorDeviceRecord r = owner.Sensor(s.index);
        r.Enable = enable;
        r.Trig = trig;
        return owner.SetSensor(s.index, r) == ConfigStatus::Ok ? 1 : -1;
    }
    if (IsCameraKind(s.kind)) {
        CConfigOwner& owner = ConfigOwner();
        // Each setter is handed only the detection part that belongs to the kind, so the camera's
        // other parameters are not written back from this copy.
        ChanParam p = owner.Device(s.index).Camera.Param;
        ConfigStatus stored;
        if (s.kind == AlarmKindVideoLoss) {
            p.VLDetect.Enable = enable;
            p.VLDetect.Trig = trig;
            stored = owner.SetVLDetect(s.index, p.VLDetect);
        } else if (s.kind == AlarmKindMotion) {
            p.MoveDetect.Enable = enable;
            p.MoveDetect.Trig = trig;
            stored = owner.SetMoveDetect(s.index, p.MoveDetect);
        } else {
            // The switch of a tamper source is its level: switching on keeps a level already set.
            DWORD& level = p.ShelterDetect.EnableHideAlarm;
            // Switching on leaves level 2 at 2 and turns 0 into 1; switching off sets 0, so the
            // former level is not kept.
            level = enable ? (level ? level : 1) : 0;
            p.ShelterDetect.Trig = trig;
            stored = owner.SetShelterDetect(s.index, p.ShelterDetect);
        }
        return stored == ConfigStatus::Ok ? 1 : -1;
    }
    CConfigOwner& owner = ConfigOwner();
    CheckedAutoLock lock(owner.Lock()); // read, changed and saved as one step
    ExcptInfoRecord r = owner.Exception(s.index);
    r.Enable = enable;
    r.Trig = trig;
    return owner.SetException(s.index, r) == ConfigStatus::Ok ? 1 : -1;
}

int StoreAlarmSourceArea(const AlarmSource& s, const MoveDetectCfg& motion, const ShelterDetectCfg& tamper,
                         bool* pushFailed) {
    if (pushFailed)
        *pushFailed = false;
    if (!AlarmSourceExists(s) || (s.kind != AlarmKindMotion && s.kind != AlarmKindTamper))
        return -1;
    CConfigOwner& owner = ConfigOwner();
    const bool isMotion = s.kind == AlarmKindMotion;
    ChanParam p;
    // m and t refer into p, which is declared outside the locked block because the push after it
    // still sends from them.
    MoveDetectCfg& m = p.MoveDetect;
    ShelterDetectCfg& t = p.ShelterDetect;
    LONG login;
    {
        // The copy and the save as one step: no other change comes between them.
        CheckedAutoLock config(owner.Lock());
        p = owner.Device(s.index).Camera.Param;
        if (isMotion) {
            if (m.Sensitivity == motion.Sensitivity && std::memcmp(m.Area, motion.Area, sizeof m.Area) == 0)
                return 0;
            // Only the sensitivity and area are taken from the caller; the switch and linkage of
            // the motion record stay as stored. For tamper the level comes along with the
            // rectangle.
            m.Sensitivity = motion.Sensitivity;
            std::memcpy(m.Area, motion.Area, sizeof m.Area);
            if (owner.SetMoveDetect(s.index, m) != ConfigStatus::Ok)
                return -1;
        } else {
            if (t.EnableHideAlarm == tamper.EnableHideAlarm &&
                t.HideAlarmAreaTopLeftX == tamper.HideAlarmAreaTopLeftX &&
                t.HideAlarmAreaTopLeftY == tamper.HideAlarmAreaTopLeftY &&
                t.HideAlarmAreaWidth == tamper.HideAlarmAreaWidth &&
                t.HideAlarmAreaHeight == tamper.HideAlarmAreaHeight)
                return 0;
            t.EnableHideAlarm = tamper.EnableHideAlarm;
            t.HideAlarmAreaTopLeftX = tamper.HideAlarmAreaTopLeftX;
            t.HideAlarmAreaTopLeftY = tamper.HideAlarmAreaTopLeftY;
            t.HideAlarmAreaWidth = tamper.HideAlarmAreaWidth;
            t.HideAlarmAreaHeight = tamper.HideAlarmAreaHeight;
            if (owner.SetShelterDetect(s.index, t) != ConfigStatus::Ok)
                return -1;
        }
        login = owner.Device(s.index).LoginHandle;
    }
    // The device is called after the lock is released, so a slow one does not hold up the
    // configuration. A negative login means there is nothing to push to. A failed push is reported
    // through pushFailed alone: the save stands and the result is still 1.
    if (login >= 0) {
        const int pushed = isMotion ? theApp.m_sys.SysSetChanConfig({s.index, 0, 1, &m, sizeof m})
                                    : theApp.m_sys.SysSetChanConfig({s.index, 0, 3, &t, sizeof t});
        if (pushed == 0 && pushFailed)
            *pushFailed = true;
    }
    return 1;
}

int DeleteAlarmSource(const AlarmSource& s) {
    if (!AlarmSourceExists(s))
        return -1;
    // Inputs and camera detections keep their record and are only switched off with an empty
    // linkage, so the result may be 0 when they were so already.
    if (!IsExceptionKind(s.kind))
        return StoreAlarmSource(s, 0, TrigParam{});
    // The alarm must end before the row is cleared: afterwards the source no longer exists and
    // AlarmSourceKey would give 0.
    if (const DWORD key = AlarmSourceKey(s))
        theApp.m_sys.m_AlarmFilter.AlarmEnd(key);
    return ConfigOwner().ClearException(s.index) == ConfigStatus::Ok ? 1 : -1;
}
