#include "core/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// One default as a stored record holds it: the value at a byte offset, `width` bytes little-endian.
struct StoredDefault {
    const char* what;
    size_t offset;
    int width; // 1, 2 or 4
    int64_t value;
};

template <typename Record>
void ExpectDefaults(const Record& record, const std::vector<StoredDefault>& defaults) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&record);
    for (const StoredDefault& d : defaults) {
        ASSERT_LE(d.offset + size_t(d.width), sizeof(Record)) << d.what;
        uint32_t v = 0;
        for (int i = 0; i < d.width; ++i)
            v |= uint32_t(bytes[d.offset + size_t(i)]) << (8 * i);
        const uint32_t mask = d.width == 4 ? 0xFFFFFFFFu : (1u << (8 * d.width)) - 1;
        EXPECT_EQ(v, uint32_t(d.value) & mask) << d.what << " at " << d.offset;
    }
}

constexpr size_t kCamera = 148;          // camera record in the device record
constexpr size_t kParam = kCamera + 220; // channel parameter block
constexpr size_t kMotion = kParam + 592, kVideoLoss = kParam + 1236, kTamper = kParam + 1812;

// The linkage defaults of a trigger record that starts at `at`.
std::vector<StoredDefault> TriggerDefaults(const char* what, size_t at) {
    std::vector<StoredDefault> out = {
        {what, at + 0, 4, 0},      // linkage off
        {what, at + 232, 4, -1},   // no pop-up
        {what, at + 236, 2, 255},  // no picture attached
        {what, at + 238, 2, 255},  // no sound
        {what, at + 284, 2, 3},    // pre-record seconds
        {what, at + 286, 2, 5},    // post-record seconds
        {what, at + 440, 1, 255},  // no preset to return to, first camera ...
        {what, at + 503, 1, 255},  // ... and last
        {what, at + 504, 1, 255},  // no preset to call, first camera ...
        {what, at + 567, 1, 255},  // ... and last
        {what, at + 8 + 12, 4, 0}, // guard period 1 of Sunday unused
    };
    for (int day = 0; day < 7; ++day) { // guard period 0 of every day: 00:00 to 23:59
        const size_t period = at + 8 + size_t(day) * 32;
        out.push_back({what, period + 0, 1, 0});
        out.push_back({what, period + 1, 1, 0});
        out.push_back({what, period + 2, 1, 23});
        out.push_back({what, period + 3, 1, 59});
    }
    return out;
}

} // namespace

// A fresh slot as a backup would store it: unused, logged out, no stream row and no record node,
// wants a login and holds one channel starting at channel 1; the detections carry their alarm kinds
// and the linkage defaults; the schedule is new.
TEST(Records, FreshDeviceSlotHoldsTheDefaultsAtTheirOffsets) {
    auto slot = std::make_unique<NvrDevSlot>();
    std::vector<StoredDefault> defaults = {
        {"IsUsed", 0, 4, 0},
        {"DevIP", 4, 1, 0},
        {"ServPort", 116, 4, 0},
        {"IsLocal", 120, 4, 0},
        {"CameraNum", 124, 4, 1},
        {"StartCamera", 128, 4, 1},
        {"LoginHandle", 132, 4, -1},
        {"reserved 136", 136, 4, -1},
        {"reserved 140", 140, 4, -1},
        {"reserved 144", 144, 4, -1},
        {"ValidCameras", 8524, 4, 0},
        {"reserved 8528", 8528, 4, -1},
        {"NeedLogin", 8532, 4, 1},
        {"IsLargeBufferModel", 8536, 4, 0},
        {"IsDisabled", 8540, 4, 0},
        {"Serial", 8548, 1, 0},
        {"CameraIndex", kCamera + 96, 4, -1},
        {"MainConnRow", kCamera + 128, 4, -1},
        {"RecordNode", kCamera + 140, 4, -1},
        {"SchedValue", kCamera + 144, 4, 0},
        {"Connected", kCamera + 172, 4, 0},
        {"IsRecording", kCamera + 180, 4, 0},
        {"IsRecord", kParam + 128, 4, 0},
        {"UseTemplete", kParam + 128 + 4, 4, -1},
        {"postRecordTime", kParam + 128 + 456, 4, 5},
        {"PreRecordTime", kParam + 128 + 460, 4, 3},
        {"motion type", kMotion + 8, 4, 3},
        {"video-loss type", kVideoLoss + 4, 4, 2},
        {"tamper type", kTamper + 12, 4, 4},
    };
    for (auto [what, at] : {std::pair{"motion linkage", kMotion + 76},
                            {"video-loss linkage", kVideoLoss + 8},
                            {"tamper linkage", kTamper + 16}}) {
        const auto trigger = TriggerDefaults(what, at);
        defaults.insert(defaults.end(), trigger.begin(), trigger.end());
    }
    ExpectDefaults(slot->Record(), defaults);

    // The channel lock is usable from construction until it is deleted at exit.
    ASSERT_NE(slot->ChanLock.get(), nullptr);
    { AutoLock lock(slot->ChanLock.get()); }
    slot->ChanLock.Delete();
    EXPECT_EQ(slot->ChanLock.get(), nullptr);
}

TEST(Records, SettingsRecordsHoldTheirDefaultsAtTheirOffsets) {
    ExpectDefaults(NvrUserRecord{}, {
                                        {"UserType", 2, 1, 1},
                                        {"cUserName", 4, 1, 0},
                                        {"IPAddr", 52, 4, 0},
                                        {"channel rights, channels 0-31", 64, 4, -1},
                                        {"channel rights, channels 32-63", 68, 4, -1},
                                        {"channel rights, channels 64-95", 72, 4, 0},
                                        {"function rights 402-409", 64 + 4 * 16, 4, 1020},
                                        {"no other function right", 64 + 4 * 16 + 4, 4, 0},
                                    });
    std::vector<StoredDefault> sensor = {{"sensor value at 48", 48, 4, 1}, {"sensor handle", 620, 4, -1}};
    const auto trigger = TriggerDefaults("sensor linkage", 52);
    sensor.insert(sensor.end(), trigger.begin(), trigger.end());
    ExpectDefaults(SensorDeviceRecord{}, sensor);
    ExpectDefaults(MailInfoRecord{}, {{"SMTPPort", 1344, 4, 25}});
    ExpectDefaults(AudioFileRecord{}, {{"FileID", 288, 4, -1}});
    ExpectDefaults(SysEquipRecord{}, {
                                         {"ptzComPort", 0, 1, 255},
                                         {"byAlmComPort", 1, 1, 255},
                                         {"boxIsAdd", 2, 1, 0},
                                         {"smsComPort", 4, 1, 255},
                                         {"smsBaudRate", 8, 4, 9600},
                                         {"smsParity", 12, 4, 0},
                                         {"smsDataBit", 16, 4, 8},
                                         {"smsStopBit", 20, 4, 0},
                                     });
    // The window layout: 180 values in the order of its keys.
    ExpectDefaults(LastConfigRecord{}, {
                                           {"CuShowWindow", 0, 4, 0},
                                           {"OpenWindowCount", 4, 4, 1},
                                           {"tab 1", 8, 4, 0},
                                           {"tab 2", 12, 4, 2},
                                           {"tab 3", 16, 4, 3},
                                           {"tab 4", 20, 4, 0},
                                           {"CurShowStateWindow", 32, 4, 1},
                                           {"StateWindowHeight", 36, 4, 150},
                                           {"PreviewMode", 40, 4, 1},
                                           {"SecondPreviewMode", 44, 4, 1},
                                           {"PlabackMode", 48, 4, 1},
                                           {"Wall ShowOutFlag", 72, 4, 0},
                                           {"CameraWnd_0", 196, 4, -1},
                                           {"CameraWnd_127", 704, 4, -1},
                                           {"SystemLock", 708, 4, 0},
                                           {"WindowRatio", 716, 4, 0},
                                       });

    // A new system-log entry: nothing concerned yet, stamped with the current time.
    SysLogRecord log;
    EXPECT_EQ(log.id, -1);
    EXPECT_EQ(log.DeviceID, -1);
    EXPECT_EQ(log.AlarmOutID, -1);
    EXPECT_EQ(log.MajorLogType, -1);
    EXPECT_EQ(log.SubLogType, -1);
    EXPECT_EQ(log.RemoteFlag, 0);
    EXPECT_EQ(log.LogTime.m_status, OleTimeValid);
    EXPECT_GT(log.LogTime.GetDate(), 40000.0); // after 2009
}

TEST(Records, OleDateConversion) {
    SYSTEMTIME st{};
    st.wYear = 2012;
    st.wMonth = 9;
    st.wDay = 10;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 33;
    const double date = SystemTimeToOleDate(st);
    EXPECT_NEAR(date, 41162.0 + (8 * 3600 + 5 * 60 + 33) / 86400.0, 1e-9);
    const SYSTEMTIME back = OleDateToSystemTime(date);
    EXPECT_EQ(back.wYear, 2012);
    EXPECT_EQ(back.wMonth, 9);
    EXPECT_EQ(back.wDay, 10);
    EXPECT_EQ(back.wDayOfWeek, 1); // a Monday
    EXPECT_EQ(back.wHour, 8);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wSecond, 33);
}
