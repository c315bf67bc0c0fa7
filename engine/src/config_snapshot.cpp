// The published copy of the alarm inputs, outputs, exceptions and templates (and the cameras' names)
// that the alarm callbacks, the relay threads and the alarm pop-up's overlay read without the
// configuration lock. Every publisher holds the engine's
// device-change lock, under which the outputs get their logins, so each reads whole entries and no two
// publish at once.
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

AlarmOutputConfig OutputConfig(const RelayDeviceRecord& r) {
    AlarmOutputConfig c;
    c.IsUsed = r.IsUsed;
    c.Mode = r.Mode;
    c.IsLocal = r.IsLocal;
    c.byIndex = r.byIndex;
    c.DevIP = r.DevIP;
    c.Handle = r.Handle;
    return c;
}

void TakeAlarmOutputs(const CMiraxApp& app, AlarmConfigSnapshot& copy) {
    for (int o = 0; o < MAX_ALARM_OUTPUTS; ++o)
        copy.outputs[o] = OutputConfig(app.m_Relay[o]);
}

std::shared_ptr<const AlarmConfigSnapshot> TakeAlarmConfig(CMiraxApp& app) {
    auto copy = std::make_shared<AlarmConfigSnapshot>();
    for (int i = 0; i < MAX_ALARM_INPUTS; ++i)
        copy->inputs[i] = InputConfig(app.m_Sensor[i]);
    for (int e = 0; e < MAX_EXCEPTIONS; ++e)
        copy->exceptions[e] = ExceptionConfig(app.m_Excpt[e]);
    TakeAlarmOutputs(app, *copy);
    for (int t = 0; t < MAX_SCHED_TEMPLATES; ++t) {
        copy->templates[t].PreRecordTime = app.m_SchedTemplate[t].PreRecordTime;
        copy->templates[t].PostRecordTime = app.m_SchedTemplate[t].PostRecordTime;
    }
    for (int d = 0; d < MAX_DEV_SLOTS; ++d) {
        NvrDevSlot& dev = app.m_Dev[d];
        AutoLock chan(dev.ChanLock.get());
        std::memcpy(copy->cameraNames[d], dev.Camera.CameraName, sizeof copy->cameraNames[d]);
    }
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
    // Lock 1 after lock 0, as the setters take them.
    CheckedAutoLock devLock(m_app->m_sys.m_DevChangeLock);
    std::shared_ptr<const AlarmConfigSnapshot> copy = TakeAlarmConfig(*m_app);
    {
        CheckedAutoLock lock(m_alarmConfigLock);
        m_alarmConfig.swap(copy);
    }
    // The replaced copy is freed here, outside the copy lock, once its last reader let it go.
}

void CConfigOwner::PublishAlarmOutputs() {
    // Taken again when the caller holds it (it is recursive); the app pointer itself never changes.
    CheckedAutoLock devLock(m_app->m_sys.m_DevChangeLock);
    auto copy = std::make_shared<AlarmConfigSnapshot>(*AlarmConfig());
    TakeAlarmOutputs(*m_app, *copy);
    std::shared_ptr<const AlarmConfigSnapshot> published = std::move(copy);
    {
        CheckedAutoLock lock(m_alarmConfigLock);
        m_alarmConfig.swap(published);
    }
}

SensorDeviceRecord CConfigOwner::Sensor(int index) TAVO_NO_THREAD_SAFETY_ANALYSIS {
    if (index < 0 || index >= MAX_ALARM_INPUTS)
        return {};
    CheckedAutoLock lock(m_alarmEntryLock);
    return m_app->m_Sensor[index]; // the app pointer never changes; the entry changes under this lock
}

RelayDeviceRecord CConfigOwner::Relay(int index) TAVO_NO_THREAD_SAFETY_ANALYSIS {
    if (index < 0 || index >= MAX_ALARM_OUTPUTS)
        return {};
    CheckedAutoLock lock(m_alarmEntryLock);
    return m_app->m_Relay[index];
}

ExcptInfoRecord CConfigOwner::Exception(int index) {
    if (index < 0 || index >= MAX_EXCEPTIONS)
        return {};
    CheckedAutoLock lock(m_lock);
    return m_app->m_Excpt[index];
}
