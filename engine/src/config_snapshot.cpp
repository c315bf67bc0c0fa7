// The published copy of the alarm inputs and exceptions that the alarm callbacks read without the
// configuration lock.
#include "engine/app_object.h"
#include "engine/config_owner.h"

#include <cstring>

namespace {

AlarmInputConfig InputConfig(const SensorDeviceRecord& s) {
    AlarmInputConfig c;
    c.IsUsed = s.IsUsed;
    c.IsLocal = s.IsLocal;
    c.byIndex = s.byIndex;
    c.DevIP = s.DevIP;
    c.Enable = s.Enable;
    c.Trig = s.Trig;
    std::memcpy(c.SensorName, s.SensorName, sizeof c.SensorName);
    return c;
}

AlarmExceptionConfig ExceptionConfig(const ExcptInfoRecord& e) {
    AlarmExceptionConfig c;
    c.Enable = e.Enable;
    c.type = e.type;
    c.Trig = e.Trig;
    return c;
}

std::shared_ptr<const AlarmConfigSnapshot> TakeAlarmConfig(const CMiraxApp& app) {
    auto copy = std::make_shared<AlarmConfigSnapshot>();
    for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
        copy->inputs[i] = InputConfig(app.m_Sensor[i]);
    for (int e = 0; e < MAX_EXCEPTIONS; ++e)
        copy->exceptions[e] = ExceptionConfig(app.m_Excpt[e]);
    return copy;
}

} // namespace

CConfigOwner::CConfigOwner(CMiraxApp& app, CNvrDatabase& db)
    : m_app(&app), m_db(&db), m_alarmConfig(TakeAlarmConfig(app)) {}

std::shared_ptr<const AlarmConfigSnapshot> CConfigOwner::AlarmConfig() const {
    CheckedAutoLock lock(m_alarmConfigLock);
    return m_alarmConfig;
}

void CConfigOwner::PublishAlarmConfig() {
    CheckedAutoLock lock(m_lock);
    PublishAlarmConfigLocked();
}

void CConfigOwner::PublishAlarmConfigLocked() {
    std::shared_ptr<const AlarmConfigSnapshot> copy = TakeAlarmConfig(*m_app);
    {
        CheckedAutoLock lock(m_alarmConfigLock);
        m_alarmConfig.swap(copy);
    }
    // The replaced copy is freed here, outside the copy lock, once its last reader let it go.
}
