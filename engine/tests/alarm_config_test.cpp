// The published copy of the alarm inputs, outputs and exceptions and the templates: what the alarm
// callbacks and the relay path read without the configuration lock follows every saved change and
// none that the database refused.
#include "engine/config_owner.h"

#include "engine/dev_msg.h"
#include "fakes.h"
#include "temp_db.h"
#include "sdk/ombra/ombra_sdk.h"
#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kBox = 7;       // the alarm box's address word
constexpr int kBoxInput = 0;    // an alarm box input ...
constexpr BYTE kBoxChannel = 2; // ... on the box's contact 2
constexpr int kNetInput = 40;   // a device's input ...
constexpr BYTE kNetChannel = 1; // ... on the device's contact 1
const char* const kDevice = "10.1.2.3";

DWORD DeviceAddress() {
    char text[] = "10.1.2.3";
    DWORD ip = 0;
    ConvertIPAddress(text, &ip, 1);
    return ip;
}

TrigParam AllDay(DWORD handleType, DWORD recordMask) {
    TrigParam t;
    t.EnableHandle = 1;
    t.HandleType = handleType;
    t.RecordChannel[0] = recordMask;
    for (auto& day : t.GuardTime)
        day[0] = {0, 0, 23, 59};
    return t;
}

SensorDeviceRecord Input(bool local, DWORD enable, const TrigParam& trig) {
    SensorDeviceRecord s;
    s.IsUsed = s.HasAdded = 1;
    s.IsLocal = local ? 1 : 0;
    s.byIndex = local ? kBoxChannel : kNetChannel;
    s.DevIP = local ? kBox : DeviceAddress();
    s.Enable = enable;
    s.Trig = trig;
    std::strcpy(s.SensorName, local ? "Door" : "Gate");
    return s;
}

// Fires the alarm box's input and the device's input; the events they uploaded.
std::vector<AlarmCentreEvent> FireInputs(FakeServices& services) {
    CSysCore::SysAlarmBoxInCallBack(kBoxChannel, kBox);
    CSysCore::SysDevMsgCallBack(AlarmKindInput, kDevice, kNetChannel, 0);
    return std::exchange(services.uploads, {});
}

class AlarmConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db_.Ready());
        theApp.m_sys.m_Quitting = 0; // the intake drops alarms of an engine an earlier test stopped
        theApp.ResetConfig();
        theApp.LoadConfig(); // the exception slots take their kinds
        theApp.m_sys.SysSetAlarmServices(&log_);
    }
    void TearDown() override {
        theApp.m_sys.SysSetAlarmServices(nullptr);
        theApp.ResetConfig();
    }

    TempDatabase db_;
    FakeServices log_;
};

// Each change: refused, the published copy stays the very same; saved, the copy shows it.
TEST_F(AlarmConfigTest, SavedChangesArePublishedAndRefusedOnesLeaveTheCopy) {
    CConfigOwner& o = ConfigOwner();
    auto config = [&o] { return o.AlarmConfig(); };
    struct Case {
        const char* what;
        const char* table;
        std::function<ConfigStatus()> set;
        std::function<bool()> published;
    };
    const Case cases[] = {
        {"input", "SensorDevice", [&] { return o.SetSensor(3, Input(true, 1, AllDay(0x100, 0))); },
         [&] {
             const AlarmInputConfig& in = config()->inputs[3];
             return in.IsUsed == 1 && in.Enable == 1 && in.Trig.HandleType == 0x100 &&
                    std::strcmp(in.SensorName, "Door") == 0;
         }},
        {"exception", "ExcptInfo",
         [&] {
             ExcptInfoRecord e = theApp.m_Excpt[0];
             e.Enable = 1;
             e.Trig = AllDay(4, 0);
             return o.SetException(0, e);
         },
         [&] {
             const AlarmExceptionConfig& e = config()->exceptions[0];
             return e.Enable == 1 && e.type == AlarmKindDiskFull && e.Trig.HandleType == 4;
         }},
        {"cleared exception", "ExcptInfo", [&] { return o.ClearException(0); },
         [&] { return config()->exceptions[0].Enable == 0 && config()->exceptions[0].Trig.HandleType == 0; }},
        {"templates", "RecSchedTemplate",
         [&] {
             RecSchedTemplateInfo templates[MAX_SCHED_TEMPLATES];
             std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), templates);
             templates[2].PreRecordTime = 9;
             templates[2].PostRecordTime = 30;
             return o.SetSchedTemplates(templates);
         },
         [&] {
             return config()->templates[2].PreRecordTime == 9 && config()->templates[2].PostRecordTime == 30;
         }},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<const AlarmConfigSnapshot> before = config();
        {
            tavo::test::RefusedWrites refused({c.table});
            ASSERT_TRUE(refused.Active()) << c.what;
            EXPECT_EQ(c.set(), ConfigStatus::SaveFailed) << c.what;
            EXPECT_EQ(config(), before) << c.what << ": a refused write published a copy";
            EXPECT_FALSE(c.published()) << c.what;
        }
        EXPECT_EQ(c.set(), ConfigStatus::Ok) << c.what;
        EXPECT_TRUE(c.published()) << c.what;
    }
    // The linkage the alarm handling acts on is the saved one.
    ASSERT_EQ(o.SetSensor(3, Input(true, 1, AllDay(0x10, 0))), ConfigStatus::Ok);
    TrigParam linkage;
    ASSERT_TRUE(theApp.m_sys.SysLinkageOf(MakeAlarmKey(AlarmKindInput, 3, 0, 0), &linkage));
    EXPECT_EQ(linkage.HandleType, 0x10u);
}

// The callbacks act on the saved settings: a refused change does not reach them, a saved one does,
// and a reset and a load publish what memory then holds.
TEST_F(AlarmConfigTest, AlarmCallbacksFollowTheSavedInputs) {
    CConfigOwner& o = ConfigOwner();
    ASSERT_EQ(o.SetSensor(kBoxInput, Input(true, 1, AllDay(0x101, 0x30))), ConfigStatus::Ok);
    ASSERT_EQ(o.SetSensor(kNetInput, Input(false, 1, AllDay(0x100, 0))), ConfigStatus::Ok);
    std::vector<AlarmCentreEvent> events = FireInputs(log_);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].inputMask[0], 1u << kBoxInput);
    EXPECT_EQ(events[0].recordMask[0], 0x30u);
    EXPECT_EQ(events[0].upload, 1);
    EXPECT_EQ(events[1].inputMask[kNetInput / 32], 1u << (kNetInput % 32));

    {
        tavo::test::RefusedWrites refused({"SensorDevice"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(o.SetSensor(kBoxInput, Input(true, 0, AllDay(0x101, 0x30))), ConfigStatus::SaveFailed);
        EXPECT_EQ(o.SetSensor(kNetInput, Input(false, 0, AllDay(0x100, 0))), ConfigStatus::SaveFailed);
    }
    EXPECT_EQ(FireInputs(log_).size(), 2u) << "the refused disabling reached the alarm intake";

    ASSERT_EQ(o.SetSensor(kBoxInput, Input(true, 0, AllDay(0x101, 0x30))), ConfigStatus::Ok);
    ASSERT_EQ(o.SetSensor(kNetInput, Input(false, 0, AllDay(0x100, 0))), ConfigStatus::Ok);
    EXPECT_TRUE(FireInputs(log_).empty());

    ASSERT_EQ(o.SetSensor(kBoxInput, Input(true, 1, AllDay(0x101, 0x30))), ConfigStatus::Ok);
    theApp.ResetConfig();
    EXPECT_TRUE(FireInputs(log_).empty()) << "a reset left the old inputs published";
    theApp.LoadConfig();
    EXPECT_EQ(FireInputs(log_).size(), 1u) << "the loaded input is not published";
}

// A writer changes the inputs while the alarm callbacks read them on another thread (run under
// ThreadSanitizer by scripts/test): every event comes from one whole saved setting. Only the callback
// thread touches the services' record until it has ended.
TEST_F(AlarmConfigTest, AWriterChangesInputsWhileTheCallbacksReadThem) {
    CConfigOwner& o = ConfigOwner();
    // Setting A uploads and records cameras 0xA; setting B does neither.
    const TrigParam a = AllDay(0x101, 0xA), b = AllDay(0x001, 0);
    ASSERT_EQ(o.SetSensor(kBoxInput, Input(true, 1, a)), ConfigStatus::Ok);
    ASSERT_EQ(o.SetSensor(kNetInput, Input(false, 1, a)), ConfigStatus::Ok);
    std::atomic<bool> stop{false};
    std::atomic<int> fired{0};
    std::thread callbacks([&] {
        while (!stop) {
            for (const AlarmCentreEvent& e : FireInputs(log_)) {
                EXPECT_EQ(e.upload, e.recordMask[0] == 0xA ? 1 : 0);
                EXPECT_TRUE(e.recordMask[0] == 0xA || e.recordMask[0] == 0);
            }
            ++fired;
        }
    });
    for (int i = 0; i < 40; ++i) {
        const TrigParam& t = i % 2 ? a : b;
        ASSERT_EQ(o.SetSensor(kBoxInput, Input(true, 1, t)), ConfigStatus::Ok);
        ASSERT_EQ(o.SetSensor(kNetInput, Input(false, 1, t)), ConfigStatus::Ok);
    }
    const int seen = fired;
    while (fired < seen + 2) // the reader ran whole rounds after the last change
        std::this_thread::yield();
    stop = true;
    callbacks.join();
}

// An alarm output on a simulated device, driven as the relay threads drive it (SysSetAlarmOut).
class RelayConfigTest : public AlarmConfigTest {
protected:
    static constexpr int kOutput = 40;

    void SetUp() override {
        AlarmConfigTest::SetUp();
        const unsigned pid = unsigned(getpid());
        devsim::SimConfig cfg;
        cfg.address = "127.13." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 2);
        cfg.port = 0;
        sim_ = std::make_unique<devsim::Simulator>(cfg);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_DEVICE_INFO info{};
        login_ = OMBRA_Login(cfg.address.c_str(), sim_->Port(), "admin", "12345", &info);
        ASSERT_GE(login_, 0);
    }
    void TearDown() override {
        if (login_ >= 0)
            OMBRA_Logout(login_);
        OMBRA_Cleanup();
        if (sim_)
            sim_->Stop();
        AlarmConfigTest::TearDown();
    }
    // The device's output 0, sending the opposite value when `inverted`.
    RelayDeviceRecord Output(bool inverted) const {
        RelayDeviceRecord r;
        r.IsUsed = r.HasAdded = 1;
        r.Mode = inverted ? 1 : 0;
        r.DevIP = DeviceAddress();
        r.Handle = login_;
        std::strcpy(r.RelayName, "Siren");
        return r;
    }
    // What the device's output 0 shows after the relay path switched the output on.
    std::uint32_t SwitchedOn() {
        EXPECT_EQ(theApp.m_sys.SysSetAlarmOut(kOutput, TRUE), 1);
        return sim_->AlarmOutputBits() & 1;
    }

    std::unique_ptr<devsim::Simulator> sim_;
    LONG login_ = -1;
};

// A saved output reaches the relay path; a refused change does not, and a reset takes the output away.
TEST_F(RelayConfigTest, TheRelayPathDrivesTheSavedOutput) {
    CConfigOwner& o = ConfigOwner();
    EXPECT_EQ(theApp.m_sys.SysSetAlarmOut(kOutput, TRUE), 0) << "an unused output was driven";
    ASSERT_EQ(o.SetRelay(kOutput, Output(false)), ConfigStatus::Ok);
    EXPECT_EQ(SwitchedOn(), 1u);
    {
        tavo::test::RefusedWrites refused({"RelayDevice"});
        ASSERT_TRUE(refused.Active());
        const std::shared_ptr<const AlarmConfigSnapshot> before = o.AlarmConfig();
        EXPECT_EQ(o.SetRelay(kOutput, Output(true)), ConfigStatus::SaveFailed);
        EXPECT_EQ(o.AlarmConfig(), before) << "a refused write published a copy";
        EXPECT_EQ(SwitchedOn(), 1u) << "the refused inversion reached the relay path";
    }
    ASSERT_EQ(o.SetRelay(kOutput, Output(true)), ConfigStatus::Ok);
    EXPECT_EQ(SwitchedOn(), 0u) << "the saved inversion did not reach the relay path";
    // The device-protocol server's state query reads the same copy.
    EXPECT_EQ(o.AlarmConfig()->outputs[kOutput].Handle, login_);
    theApp.ResetConfig();
    EXPECT_EQ(theApp.m_sys.SysSetAlarmOut(kOutput, TRUE), 0) << "a reset left the output published";
}

// A writer changes the output while a relay thread drives it (run under ThreadSanitizer by
// scripts/test): each call reads one whole saved output.
TEST_F(RelayConfigTest, AWriterChangesOutputsWhileARelayThreadDrivesThem) {
    CConfigOwner& o = ConfigOwner();
    ASSERT_EQ(o.SetRelay(kOutput, Output(false)), ConfigStatus::Ok);
    std::atomic<bool> stop{false};
    std::atomic<int> driven{0};
    std::thread relay([&] {
        while (!stop) {
            EXPECT_EQ(theApp.m_sys.SysSetAlarmOut(kOutput, driven % 2 ? TRUE : FALSE), 1);
            ++driven;
        }
    });
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(o.SetRelay(kOutput, Output(i % 2 == 0)), ConfigStatus::Ok);
    const int seen = driven;
    while (driven < seen + 2) // the relay thread ran whole calls after the last change
        std::this_thread::yield();
    stop = true;
    relay.join();
}

} // namespace
