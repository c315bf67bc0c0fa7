// The configuration owner: memory follows the database, never ahead of it.
#include "engine/config_owner.h"

#include "config_change.h"
#include "fakes.h"
#include "engine/app_object.h"
#include "engine/rec_plan.h"
#include "temp_db.h"
#include "tests/support/ports.h"
#include "tools/devsim/simulator.h"
#include "sdk/ombra/ombra_sdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

constexpr int kSlot = 5;

const NvrDevSlot& Dev() {
    return theApp.m_Dev[kSlot];
}

PtzPreset GatePreset() {
    PtzPreset p;
    p.PstID = 12;
    p.IsUsed = 1;
    std::strcpy(p.PstName, "Gate");
    return p;
}

std::vector<Change> Changes() {
    CConfigOwner& o = ConfigOwner();
    return {
        {"name", "NVRCameraInfo", [&o] { return o.SetCameraName(kSlot, "Gate"); },
         [] { return std::strcmp(Dev().Camera.CameraName, "Gate") == 0; }},
        {"view", "CameraView",
         [&o] {
             CameraViewCfg v;
             v.Brightness = 99;
             return o.SetCameraView(kSlot, v);
         },
         [] { return Dev().Camera.Param.CameraView.Brightness == 99; }},
        {"compression", "Compress",
         [&o] {
             CompressInfo c;
             c.Main.VideoBitrate = 4096;
             return o.SetCompress(kSlot, c);
         },
         [] { return Dev().Camera.Param.Compress.Main.VideoBitrate == 4096; }},
        {"ptz", "ChanPTZCfg",
         [&o] {
             PTZSerialCfg z;
             z.Address = 17;
             return o.SetPtzSerial(kSlot, z);
         },
         [] { return Dev().Camera.Param.PTZSerial.Address == 17; }},
        {"schedule", "RecSchedule",
         [&o] {
             RecSchedInfo s;
             s.PreRecordTime = 30;
             return o.SetRecSchedule(kSlot, s);
         },
         [] { return Dev().Camera.Param.RecSched.PreRecordTime == 30; }},
        {"motion", "MoveDetect",
         [&o] {
             MoveDetectCfg m;
             m.Sensitivity = 4;
             return o.SetMoveDetect(kSlot, m);
         },
         [] { return Dev().Camera.Param.MoveDetect.Sensitivity == 4; }},
        {"video loss", "VLDetect",
         [&o] {
             VLDetectCfg v;
             v.Enable = 1;
             return o.SetVLDetect(kSlot, v);
         },
         [] { return Dev().Camera.Param.VLDetect.Enable == 1; }},
        {"tamper", "ShelterDetect",
         [&o] {
             ShelterDetectCfg t;
             t.HideAlarmAreaWidth = 88;
             return o.SetShelterDetect(kSlot, t);
         },
         [] { return Dev().Camera.Param.ShelterDetect.HideAlarmAreaWidth == 88; }},
        {"device login", "DeviceInfo", [&o] { return o.SetDeviceLogin(kSlot, 8123, "pw2"); },
         [] { return Dev().ServPort == 8123 && std::strcmp(Dev().cPassword, "pw2") == 0; }},
        {"alarm input", "SensorDevice",
         [&o] {
             SensorDeviceRecord s;
             s.IsUsed = 1;
             std::strcpy(s.SensorName, "Door");
             return o.SetSensor(3, s);
         },
         [] { return std::strcmp(theApp.m_Sensor[3].SensorName, "Door") == 0; }},
        {"alarm output", "RelayDevice",
         [&o] {
             RelayDeviceRecord r;
             r.IsUsed = 1;
             std::strcpy(r.RelayName, "Siren");
             return o.SetRelay(2, r);
         },
         [] { return std::strcmp(theApp.m_Relay[2].RelayName, "Siren") == 0; }},
        {"ptz preset", "PTZPreset", [&o] { return o.SetPtzPreset(kSlot, 0, GatePreset()); },
         [] { return Dev().Camera.Param.Preset[0].PstID == 12; }},
        {"ptz cruise", "PTZCruise",
         [&o] {
             PtzCruise c;
             c.CruiseID = 2;
             c.IsUsed = 1;
             std::strcpy(c.CruName, "Round");
             c.Points[0] = {12, 5};
             return o.SetPtzCruise(kSlot, 2, c);
         },
         [] {
             return Dev().Camera.Param.Cruise[2].IsUsed == 1 &&
                    Dev().Camera.Param.Cruise[2].Points[0].PresetNum == 12;
         }},
        {"ptz tracks", "PTZTrack",
         [&o] {
             PtzTrack t[16];
             t[1].TrackID = 1;
             t[1].IsUsed = 1;
             std::strcpy(t[1].TrackName, "Fence");
             return o.SetPtzTracks(kSlot, t);
         },
         [] { return std::strcmp(Dev().Camera.Param.Track[1].TrackName, "Fence") == 0; }},
    };
}

class ConfigOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.m_sys.m_Quitting = 0; // the intake drops alarms of an engine an earlier test stopped
        theApp.ResetConfig();
        theApp.m_Dev[kSlot].IsUsed = 1;
    }
    void TearDown() override { theApp.ResetConfig(); }

    TempDatabase db_;
};

TEST_F(ConfigOwnerTest, ARefusedWriteLeavesMemoryAndASavedOneChangesIt) {
    for (const Change& c : Changes())
        RefuseThenSave(c);
    // What was saved is what the next start loads.
    theApp.ResetConfig();
    theApp.LoadConfig();
    for (const Change& c : Changes())
        EXPECT_TRUE(c.applied()) << c.what << " after loading";
}

TEST_F(ConfigOwnerTest, PtzPresetsAndCruisesAreDisabledAndClearedOnlyWhenStored) {
    CConfigOwner& o = ConfigOwner();
    ASSERT_EQ(o.SetPtzPreset(kSlot, 0, GatePreset()), ConfigStatus::Ok);
    PtzCruise cruise;
    cruise.CruiseID = 2;
    cruise.IsUsed = 1;
    cruise.Points[0] = {12, 5};
    ASSERT_EQ(o.SetPtzCruise(kSlot, 2, cruise), ConfigStatus::Ok);
    const ChanParam& p = Dev().Camera.Param;
    const Change cases[] = {
        {"disable", "PTZPreset", [&] { return o.SetPtzPresetDisable(kSlot, 0, 1); },
         [&] { return p.Preset[0].Disable == 1; }},
        {"clear preset", "PTZPreset", [&] { return o.ClearPtzPreset(kSlot, 0); },
         [&] { return p.Preset[0].IsUsed == 0 && p.Preset[0].PstID == -1; }},
        {"clear cruise", "PTZCruise", [&] { return o.ClearPtzCruise(kSlot, 2); },
         [&] { return p.Cruise[2].IsUsed == 0 && p.Cruise[2].Points[0].PresetNum == 0xFFFF; }},
    };
    for (const Change& c : cases)
        RefuseThenSave(c);
    // Nothing of them is left for the next start.
    theApp.ResetConfig();
    theApp.LoadConfig();
    EXPECT_EQ(p.Preset[0].IsUsed, 0);
    EXPECT_EQ(p.Cruise[2].IsUsed, 0);
    EXPECT_EQ(o.SetPtzPreset(kSlot, 64, GatePreset()), ConfigStatus::BadIndex);
    EXPECT_EQ(o.ClearPtzCruise(kSlot, 16), ConfigStatus::BadIndex);
}

TEST_F(ConfigOwnerTest, IndexesOutsideTheTablesAreRefusedUnwritten) {
    CConfigOwner& o = ConfigOwner();
    for (int bad : {-1, int(MAX_DEV_SLOTS)}) {
        EXPECT_EQ(o.SetCompress(bad, CompressInfo()), ConfigStatus::BadIndex);
        EXPECT_EQ(o.SetCameraName(bad, "x"), ConfigStatus::BadIndex);
    }
    EXPECT_EQ(o.SetSensor(MAX_ALARM_INPUTS, SensorDeviceRecord()), ConfigStatus::BadIndex);
    EXPECT_EQ(o.SetRelay(-1, RelayDeviceRecord()), ConfigStatus::BadIndex);
}

// A window's copy of a slot: what was stored with the run-time fields it shows; a slot out of range
// reads as unused. A renamed camera's name reaches the alarm copy too.
TEST_F(ConfigOwnerTest, ADeviceCopyIsTheSlotWithItsLoginAndStreamRow) {
    CConfigOwner& o = ConfigOwner();
    ASSERT_EQ(o.SetCameraName(kSlot, "Gate"), ConfigStatus::Ok);
    ASSERT_EQ(o.SetDeviceLogin(kSlot, 8123, "pw"), ConfigStatus::Ok);
    theApp.m_Dev[kSlot].LoginHandle = 7;
    theApp.m_Dev[kSlot].Camera.MainConnRow = 3;
    const NvrDevRecord copy = o.Device(kSlot);
    EXPECT_EQ(copy.IsUsed, 1);
    EXPECT_STREQ(copy.Camera.CameraName, "Gate");
    EXPECT_EQ(copy.ServPort, 8123);
    EXPECT_STREQ(copy.cPassword, "pw");
    EXPECT_EQ(copy.LoginHandle, 7);
    EXPECT_EQ(copy.Camera.MainConnRow, 3);
    EXPECT_STREQ(o.AlarmConfig()->cameraNames[kSlot], "Gate");
    for (int bad : {-1, int(MAX_DEV_SLOTS)})
        EXPECT_EQ(o.Device(bad).IsUsed, 0) << bad;
}

// A window's copy does not wait for the engine's device-change lock, which a login or a stream open
// holds over network calls: with the lock held on another thread the copy still returns.
// The engine holds the device-change lock while a device's streams open: the windows' copies of a
// slot and of the alarm entries never wait for it.
TEST_F(ConfigOwnerTest, CopiesForTheWindowsDoNotWaitForTheDeviceChangeLock) {
    theApp.m_Sensor[3].IsUsed = 1;
    theApp.m_Relay[4].IsUsed = 1;
    const std::pair<const char*, std::function<int()>> copies[] = {
        {"device", [] { return int(ConfigOwner().Device(kSlot).IsUsed); }},
        {"alarm input", [] { return int(ConfigOwner().Sensor(3).IsUsed); }},
        {"alarm output", [] { return int(ConfigOwner().Relay(4).IsUsed); }},
    };
    for (const auto& [what, take] : copies) {
        SCOPED_TRACE(what);
        std::promise<void> held, release;
        std::thread holder([&] {
            CheckedAutoLock devLock(theApp.m_sys.m_DevChangeLock);
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        auto copy = std::async(std::launch::async, take);
        const bool returned = copy.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        release.set_value();
        holder.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(copy.get(), 1);
    }
}

// Two writers and a reader of one camera at once (run under ThreadSanitizer by scripts/test): the
// reader, holding the channel lock, always sees a record one of the writers wrote whole.
TEST_F(ConfigOwnerTest, ConcurrentWritersAndAReaderSeeWholeRecords) {
    std::atomic<bool> stop{false};
    auto writer = [&](DWORD bitrate) {
        CompressInfo c;
        c.Main.VideoBitrate = c.Sub.VideoBitrate = bitrate;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(ConfigOwner().SetCompress(kSlot, c), ConfigStatus::Ok);
    };
    std::thread reader([&] {
        while (!stop) {
            NvrDevSlot& d = theApp.m_Dev[kSlot];
            AutoLock lock(d.ChanLock.get());
            EXPECT_EQ(d.Camera.Param.Compress.Main.VideoBitrate, d.Camera.Param.Compress.Sub.VideoBitrate);
        }
    });
    std::thread a(writer, 1000), b(writer, 2000);
    a.join();
    b.join();
    stop = true;
    reader.join();
}

// The record plan's pass while the owner changes the camera's schedule and the templates (run under
// ThreadSanitizer by scripts/test): the pass reads them as the owner writes them, and once the writers
// are done it follows the last schedule stored.
TEST_F(ConfigOwnerTest, TheRecordPlanFollowsScheduleChangesMadeWhileItRuns) {
    CConfigOwner& o = ConfigOwner();
    {
        NvrDevSlot& d = theApp.m_Dev[kSlot];
        AutoLock chan(d.ChanLock.get());
        d.CameraNum = 1;
        d.Camera.RecordNode = 0; // an entry with no recorder: the plan value alone changes
    }
    SYSTEMTIME monday{};
    monday.wDayOfWeek = 1;
    monday.wHour = 10;
    RecPlan plan(&theApp.m_sys.m_PulseFilter);
    plan.SetActive(1);
    std::atomic<bool> stop{false};
    std::thread passes([&] {
        while (!stop)
            plan.Pass(monday);
    });
    RecSchedTemplateInfo templates[MAX_SCHED_TEMPLATES];
    templates[3].Sched[1][0] = {0, 0, 23, 59, RecTypeMotion, {}};
    for (int i = 0; i < 40; ++i) {
        RecSchedInfo s;
        s.IsRecord = 1;
        s.Sched[1][0] = {0, 0, 23, 59, RecTypeSchedule, {}};
        s.TemplateIndex = i % 2 ? 3 : -1;
        EXPECT_EQ(o.SetRecSchedule(kSlot, s), ConfigStatus::Ok);
        templates[3].Sched[1][0].RecType = i % 3 ? RecTypeMotion : RecTypeSchedule;
        EXPECT_EQ(o.SetSchedTemplates(templates), ConfigStatus::Ok);
    }
    stop = true;
    passes.join();
    RecSchedInfo last;
    last.IsRecord = 1;
    last.Sched[1][0] = {0, 0, 23, 59, RecTypeMotion, {}};
    ASSERT_EQ(o.SetRecSchedule(kSlot, last), ConfigStatus::Ok);
    plan.Pass(monday);
    EXPECT_EQ(o.Device(kSlot).Camera.SchedValue, 2);
}

AddCameraRequest Camera(const char* address, LONG slot) {
    AddCameraRequest r;
    std::strcpy(r.CameraName, "Yard");
    std::strcpy(r.Address, address);
    std::strcpy(r.User, "admin");
    r.Port = 8000;
    r.Login = 0; // added without a login: no device needs to answer
    r.Slot = slot;
    return r;
}

// Adding, moving, deleting and restoring a device: a refused row leaves the slot as it was.
TEST_F(ConfigOwnerTest, DeviceChangesRefusedByTheDatabaseLeaveTheSlot) {
    theApp.m_StreamBudget = 8;
    CConfigOwner& o = ConfigOwner();
    constexpr int slot = 10;
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    for (const char* table : {"NVRCameraInfo", "MoveDetect", "DeviceInfo"}) {
        tavo::test::RefusedWrites refused({table});
        ASSERT_TRUE(refused.Active());
        int result = 0;
        EXPECT_EQ(o.AddCamera(Camera("127.0.0.9", slot), &result), ConfigStatus::SaveFailed) << table;
        EXPECT_EQ(result, -4) << table;
        EXPECT_EQ(dev.IsUsed, 0) << table;
        // The rows are written as one: those before the refused one are not kept either.
        NvrCamRecord camera;
        CameraViewCfg view;
        EXPECT_EQ(g_NvrDatabase.GetNVRCameraInfo(slot, 0, camera), -1) << table;
        EXPECT_EQ(g_NvrDatabase.GetNVRCameraView(slot, 0, view), -1) << table;
    }
    LONG added = -1;
    AddCameraRequest add = Camera("127.0.0.9", slot);
    add.SlotOut = &added;
    ASSERT_EQ(o.AddCamera(add), ConfigStatus::Ok);
    EXPECT_EQ(added, slot);
    EXPECT_EQ(o.AddCamera(add), ConfigStatus::BadIndex); // the slot is taken

    // The device registers from another address, where it lets the station log in.
    std::strcpy(theApp.m_Dev[slot].Serial, "SN-1");
    std::strcpy(theApp.m_Dev[slot].cPassword, "12345");
    theApp.m_Dev[slot].IpServerMoves = 1;
    devsim::SimConfig device;
    device.address = "127.0.0.1";
    device.port = 0;
    device.channels = 1;
    device.serial = "SN-1";
    devsim::Simulator sim(device);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(OMBRA_Init());
    const int port = sim.Port();
    {
        tavo::test::RefusedWrites refused({"DeviceInfo"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(o.ReaddressDevices("SN-1", "127.0.0.1", port), ConfigStatus::SaveFailed);
        EXPECT_STREQ(dev.DevIP, "127.0.0.9");
        EXPECT_EQ(dev.ServPort, 8000);
    }
    EXPECT_EQ(o.ReaddressDevices("SN-2", "127.0.0.1", port), ConfigStatus::BadIndex);
    ASSERT_EQ(o.ReaddressDevices("SN-1", "127.0.0.1", port), ConfigStatus::Ok);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");

    const NvrDevRecord stored = dev.Record();
    {
        tavo::test::RefusedWrites refused({"DeviceInfo"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(o.DeleteDevice(slot), ConfigStatus::SaveFailed);
        EXPECT_EQ(dev.IsUsed, 1);
        EXPECT_EQ(o.RestoreDevice(slot, stored), ConfigStatus::SaveFailed);
    }
    EXPECT_EQ(o.DeleteDevice(slot), ConfigStatus::Ok);
    EXPECT_EQ(dev.IsUsed, 0);
    EXPECT_EQ(o.DeleteDevice(slot), ConfigStatus::BadIndex);

    // What the next start loads: the restored rows, none of the refused ones.
    ASSERT_EQ(o.RestoreDevice(slot, stored), ConfigStatus::Ok);
    theApp.ResetConfig();
    theApp.LoadConfig();
    EXPECT_EQ(dev.IsUsed, 1);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");
    EXPECT_EQ(theApp.m_Dev[slot + 1].IsUsed, 0);
    OMBRA_Cleanup();
}

// A device's alarm input is published with the device and goes with it: the device alarm callback
// raises it only while the device is there.
TEST_F(ConfigOwnerTest, ADevicesAlarmInputReachesTheAlarmIntakeWhileTheDeviceIsThere) {
    theApp.m_StreamBudget = 8;
    FakeServices services;
    theApp.m_sys.SysSetAlarmServices(&services);
    auto fire = [&] {
        CSysCore::SysDevMsgCallBack(AlarmKindInput, "127.0.0.9", 0, 0);
        return std::exchange(services.uploads, {}).size();
    };
    EXPECT_EQ(fire(), 0u);
    ASSERT_EQ(ConfigOwner().AddCamera(Camera("127.0.0.9", 10)), ConfigStatus::Ok);
    EXPECT_EQ(fire(), 1u);
    ASSERT_EQ(ConfigOwner().DeleteDevice(10), ConfigStatus::Ok);
    EXPECT_EQ(fire(), 0u);
    theApp.m_sys.SysSetAlarmServices(nullptr);
}

// Two threads adding and deleting devices while a third reads the slots (run under
// ThreadSanitizer): the reader, holding a slot's channel lock, sees it empty or whole.
TEST_F(ConfigOwnerTest, ConcurrentDeviceChangesAndAReader) {
    theApp.m_StreamBudget = 8;
    constexpr int kSlots[2] = {20, 21};
    const char* const kAddresses[2] = {"127.0.0.20", "127.0.0.21"};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            for (int i = 0; i < 2; ++i) {
                NvrDevSlot& d = theApp.m_Dev[kSlots[i]];
                AutoLock chan(d.ChanLock.get());
                if (d.IsUsed) {
                    EXPECT_STREQ(d.DevIP, kAddresses[i]);
                }
            }
    });
    auto writer = [&](int i) {
        for (int n = 0; n < 10; ++n) {
            EXPECT_EQ(ConfigOwner().AddCamera(Camera(kAddresses[i], kSlots[i])), ConfigStatus::Ok);
            EXPECT_EQ(ConfigOwner().DeleteDevice(kSlots[i]), ConfigStatus::Ok);
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    stop = true;
    reader.join();
}

} // namespace
