/*
 * Turns a numeric alarm key into its message: the source, the source's name and, when its linkage
 * records, the mask and names of the cameras recorded; out is written on success alone.
 */
#include "config/alarm/alarm_message.h"

#include "config/alarm/trig_rules.h"
#include "engine/app_object.h"

#include <cstring>

bool DescribeAlarm(DWORD key, AlarmMessage* out) {
    // Key 301204 gives kind 3 and device 12; the last two digits, the channel, are dropped.
    const LONG kind = static_cast<LONG>(key / 100000);
    const LONG device = static_cast<LONG>(key % 100000 / 100);
    AlarmSource source{kind, device};
    // An exception key whose row no longer holds that kind falls back to the first row that does.
    if (IsExceptionKind(kind) && !AlarmSourceExists(source))
        for (LONG e = 0; e < MAX_EXCEPTIONS; ++e)
            if (ExceptionKindAt(e) == kind) {
                source.index = e;
                break;
            }
    if (!AlarmSourceExists(source))
        return false;
    AlarmMessage message;
    message.source = source;
    message.sourceName = AlarmSourceName(source);
    const TrigParam trig = AlarmSourceTrig(source);
    if (trig.HandleType & TrigRecord) {
        message.recordMask = static_cast<ULONGLONG>(trig.RecordChannel[1]) << 32 | trig.RecordChannel[0];
        for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
            if (!(message.recordMask >> slot & 1))
                continue;
            const NvrDevRecord dev = ConfigOwner().Device(slot);
            if (!dev.IsUsed)
                continue;
            if (!message.recordCameras.empty())
                message.recordCameras += "/";
            message.recordCameras += std::string(
                dev.Camera.CameraName, strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName));
        }
    }
    *out = std::move(message);
    return true;
}
