// The alarm path without devices: the filter's timing on a fixed wall clock, the intake's decoding of
// device alarm records and alarm-box descriptions, the linkage of each action with its PTZ and relay
// queues, and the sound player's queue.
#include "fakes.h"

#include "quarvane/quarvane.h"
#include "sdk/alervo/alervo.h"
#include "sdk/ombra/ombra_sdk.h"
#include "platform/win32/test_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using win32::testing::AdvanceWallClock;

namespace {

// Stops the wall clock at a fixed moment for the scope.
struct FixedClock {
    win32::testing::ScopedClockReset reset;
    FixedClock() {
        SYSTEMTIME st{};
        st.wYear = 2026;
        st.wMonth = 3;
        st.wDay = 10;
        st.wHour = 12;
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        win32::testing::FixWallClock(static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    }
};

struct Reported {
    std::vector<DevMsg> msgs;
    static void Take(void* context, DevMsg msg) { static_cast<Reported*>(context)->msgs.push_back(msg); }
    int Begins() const {
        int n = 0;
        for (const DevMsg& m : msgs)
            n += m.begin;
        return n;
    }
    int Ends() const {
        int n = 0;
        for (const DevMsg& m : msgs)
            n += m.end;
        return n;
    }
};

DevMsg Pulse(LONG kind) {
    DevMsg m;
    m.kind = kind;
    return m;
}

} // namespace

// Pulses at the given milliseconds, a check every second: how many alarms begin and end, and after
// how many milliseconds from the last pulse the last end is reported.
TEST(AlarmFilter, BeginRefreshEndTiming) {
    struct Case {
        std::vector<int> pulsesMs;
        int begins, ends;
        int endAfterMinMs, endAfterMaxMs;
    } cases[] = {
        {{0}, 1, 1, 5500, 6500},                                  // one pulse: ends 5.5 to 6.5 s later
        {{0, 4000, 8000, 12000, 16000, 20000}, 1, 1, 5500, 6500}, // every 4 s: one alarm
        {{0, 7000, 14000}, 3, 3, 5500, 6500},                     // 7 s apart: an alarm each
        {{0, 5400}, 1, 1, 5500, 6500},                            // 5.4 s rounds to 5: still open
    };
    for (const Case& c : cases) {
        FixedClock clock;
        CAlarmFilter filter;
        Reported out;
        filter.SetCallback(&Reported::Take, &out);
        ASSERT_TRUE(filter.Start(INFINITE));
        const int offset = 300; // the checks run 300 ms after each whole second of the pulses
        int now = 0, lastEnd = -1;
        const int last = c.pulsesMs.back();
        size_t next = 0;
        for (int t = 0; t <= last + 10000; t += 100) {
            AdvanceWallClock(t - now);
            now = t;
            if (next < c.pulsesMs.size() && c.pulsesMs[next] == t) {
                filter.AlarmBegin(MakeAlarmKey(3, 1, 0, 0x7F000002), Pulse(3));
                ++next;
            }
            const size_t ends = static_cast<size_t>(out.Ends());
            if (t % 1000 == offset)
                filter.Check();
            if (static_cast<size_t>(out.Ends()) > ends)
                lastEnd = t;
        }
        EXPECT_EQ(out.Begins(), c.begins) << c.pulsesMs.size();
        EXPECT_EQ(out.Ends(), c.ends) << c.pulsesMs.size();
        EXPECT_GE(lastEnd - last, c.endAfterMinMs);
        EXPECT_LE(lastEnd - last, c.endAfterMaxMs);
        filter.Pause();
    }
}

TEST(AlarmFilter, EndByCodeReopenAndStopAll) {
    FixedClock clock;
    CAlarmFilter filter;
    Reported out;
    filter.AlarmBegin(1, Pulse(3)); // not running: dropped
    filter.SetCallback(&Reported::Take, &out);
    filter.Start(INFINITE);
    const ULONGLONG a = MakeAlarmKey(3, 1, 0, 0x7F000002), b = MakeAlarmKey(3, 1, 0, 0x7F000003);
    const ULONGLONG c = MakeAlarmKey(2, 4, 0, 0x7F000003);
    filter.AlarmBegin(a, Pulse(3));
    filter.AlarmBegin(b, Pulse(3));
    filter.AlarmBegin(c, Pulse(2));
    EXPECT_EQ(out.Begins(), 3);
    // The low code ends the motion alarm of that code on every device address.
    filter.AlarmEnd(static_cast<DWORD>(a));
    EXPECT_EQ(out.Ends(), 2);
    filter.AlarmEnd(static_cast<DWORD>(a));
    EXPECT_EQ(out.Ends(), 2);
    // A pulse after the end opens the alarm again; its begin carries the new pulse's time.
    AdvanceWallClock(2000);
    filter.AlarmBegin(a, Pulse(3));
    ASSERT_EQ(out.Begins(), 4);
    EXPECT_GT(out.msgs.back().time.GetDate(), out.msgs.front().time.GetDate());
    filter.Pause();
    filter.StopAll();
    EXPECT_EQ(out.Ends(), 4);
    EXPECT_EQ(filter.EntryCount(), 0u);
}

TEST(AlarmGuard, PeriodsCoverStartToEndMinute) {
    TrigParam t;
    std::memset(&t.GuardTime, 0, sizeof t.GuardTime);
    t.GuardTime[2][3] = {8, 0, 17, 30}; // Tuesday
    auto at = [](WORD day, WORD h, WORD m, WORD s) {
        SYSTEMTIME st{};
        st.wDayOfWeek = day;
        st.wHour = h;
        st.wMinute = m;
        st.wSecond = s;
        return st;
    };
    EXPECT_EQ(SysIsInGuardTime(t, at(2, 8, 0, 0)), 1);
    EXPECT_EQ(SysIsInGuardTime(t, at(2, 17, 30, 59)), 1);
    EXPECT_EQ(SysIsInGuardTime(t, at(2, 17, 31, 0)), 0);
    EXPECT_EQ(SysIsInGuardTime(t, at(2, 7, 59, 59)), 0);
    EXPECT_EQ(SysIsInGuardTime(t, at(3, 9, 0, 0)), 0);
    t.GuardTime[0][0] = {0, 0, 0, 0}; // 00:00-00:00 is an unused period
    EXPECT_EQ(SysIsInGuardTime(t, at(0, 0, 0, 0)), 0);
}

// ---- intake ----

namespace {
std::vector<std::tuple<LONG, LONG>> g_calls;
void TakeCall(LONG kind, const char*, LONG channel, LONG) {
    g_calls.emplace_back(kind, channel);
}
} // namespace

TEST(AlarmIntake, DeviceAlarmRecordTypesBecomeKinds) {
    CDevAlarmChan chan;
    chan.Start(&TakeCall, nullptr, INFINITE);
    struct Case {
        int32_t type;
        std::vector<std::tuple<LONG, LONG>> calls;
    } cases[] = {
        {0, {{1, 2}}},         {1, {{6, 0}}}, {2, {{2, 0}, {2, 3}}}, {3, {{3, 0}, {3, 3}}},
        {4, {{7, 0}, {7, 3}}}, {5, {{8, 0}}}, {6, {{4, 0}, {4, 3}}}, {7, {{5, 0}, {5, 3}}},
        {8, {{9, 0}}},         {9, {}},
    };
    for (const Case& c : cases) {
        OMBRA_ALARM_INFO info{};
        info.alarmType = c.type;
        info.alarmInput = 2;
        info.channelFlag[0] = info.channelFlag[3] = 1;
        g_calls.clear();
        chan.DecodeAlarm("10.0.0.1", reinterpret_cast<const BYTE*>(&info), sizeof info);
        EXPECT_EQ(g_calls, c.calls) << "type " << c.type;
    }
    g_calls.clear();
    chan.DecodeAlarm("10.0.0.1", reinterpret_cast<const BYTE*>("short"), 5);
    EXPECT_TRUE(g_calls.empty());
}

// The SDK's alarm callback reaches the channel started last and none that is gone: one made and
// destroyed meanwhile takes nothing from it, and once the started one is destroyed too an alarm is
// dropped.
TEST(AlarmIntake, TheSdksAlarmsReachTheStartedChannelWhileItLives) {
    OMBRA_ALARM_INFO info{};
    info.alarmType = 0;
    info.alarmInput = 5;
    char address[] = "10.0.0.2";
    const auto report = [&] {
        g_calls.clear();
        CDevAlarmChan::MessageCallBack(OMBRA_COMM_ALARM, address, reinterpret_cast<char*>(&info),
                                       sizeof info);
        return g_calls;
    };
    const std::vector<std::tuple<LONG, LONG>> input{{LONG(AlarmKindInput), 5}};
    {
        CDevAlarmChan started;
        ASSERT_EQ(started.Start(&TakeCall, nullptr, INFINITE), 1);
        std::make_unique<CDevAlarmChan>().reset();
        EXPECT_EQ(report(), input);
    }
    EXPECT_TRUE(report().empty());
}

TEST(AlarmIntake, AlarmBoxDescriptionTakesCountsOfModes) {
    AlarmBoxParam p;
    p.boxID = 3;
    p.boxType = 1;
    p.boxAddress = 7;
    p.boxInputNum = 8;
    p.boxOutputNum = 4;
    std::memset(p.boxSensorMode, 1, sizeof p.boxSensorMode);
    std::memset(p.boxRelayMode, 1, sizeof p.boxRelayMode);
    p.boxBaudRate = 9;
    p.boxParity = 2;
    p.boxDataBit = 3;
    p.boxStopBit = 1;
    p.boxFlowctrl = 2;
    BYTE record[112];
    BuildAlarmBoxInfo(p, record);
    AlarmBoxInfo info;
    std::memcpy(&info, record, sizeof info);
    EXPECT_EQ(info.boxId, 3);
    EXPECT_EQ(info.address, 7);
    EXPECT_EQ(info.inUse, 1);
    EXPECT_EQ(info.sensorMode[7], 1);
    EXPECT_EQ(info.sensorMode[8], 0);
    EXPECT_EQ(info.relayMode[3], 1);
    EXPECT_EQ(info.relayMode[4], 0);
    EXPECT_EQ(std::make_tuple(info.baudIndex, info.dataBitsIndex, info.stopBitsIndex, info.parityIndex,
                              info.flowIndex),
              std::make_tuple(9, 3, 1, 2, 2));
}

// ---- linkage ----

namespace {

class FakeDevices : public ILinkageDevices {
public:
    std::mutex m;
    std::vector<std::string> calls;
    std::map<LONG, int> outputs;
    LONG CameraRow(LONG camera) override { return camera + 100; }
    void PtzPreset(LONG row, LONG command, LONG number) override {
        Note("preset " + std::to_string(row) + " " + std::to_string(command) + " " + std::to_string(number));
    }
    void PtzCruise(LONG row, LONG command, LONG route, LONG, LONG) override {
        Note("cruise " + std::to_string(row) + " " + std::to_string(command) + " " + std::to_string(route));
    }
    void PtzTrack(LONG row, LONG command) override {
        Note("track " + std::to_string(row) + " " + std::to_string(command));
    }
    int SetAlarmOut(LONG index, BOOL on) override {
        std::lock_guard lk(m);
        outputs[index] = on ? 1 : 0;
        calls.push_back("out " + std::to_string(index) + (on ? " on" : " off"));
        return 1;
    }
    // The linkages as stored now: those set here, else the engine's.
    std::map<ULONGLONG, std::array<DWORD, 3>> linkage;
    void RelayLinkage(ULONGLONG key, DWORD out[3]) override {
        std::lock_guard lk(m);
        auto it = linkage.find(key);
        if (it == linkage.end())
            return theApp.m_sys.SysRelayLinkageOf(key, out);
        std::copy(it->second.begin(), it->second.end(), out);
    }
    void Note(const std::string& s) {
        std::lock_guard lk(m);
        calls.push_back(s);
    }
    std::vector<std::string> Take() {
        std::lock_guard lk(m);
        auto c = calls;
        calls.clear();
        return c;
    }
    int Out(LONG index) {
        std::lock_guard lk(m);
        return outputs[index];
    }
};

LinkageMsg Link(ULONGLONG key, bool begin, const TrigParam& t) {
    LinkageMsg m;
    m.key = key;
    m.begin = begin ? 1 : 0;
    m.trig = t;
    return m;
}

} // namespace

// Two alarms hold output 5; the output goes off only when the last hold has run down.
TEST(RelayLinkage, SharedOutputStaysOnWhileAnotherAlarmHoldsIt) {
    FakeDevices devices;
    CRelayRefresher relays(&devices);
    TrigParam a, b;
    a.RelayOut[0] = 1u << 5 | 1u << 1;
    a.RelayOutTime = 2;
    b.RelayOut[0] = 1u << 5;
    b.RelayOutTime = 4;
    b.RelayOut[3] = 0xFFFFFFFFu; // outputs 96..127 do not exist
    relays.Process(Link(1, true, a));
    relays.Process(Link(2, true, b));
    EXPECT_EQ(relays.References(5), 2);
    EXPECT_EQ(devices.Out(5), 1);
    EXPECT_EQ(devices.Out(1), 1);
    relays.Process(Link(1, false, a));
    relays.Process(Link(2, false, b));
    for (int s = 0; s < 3; ++s)
        relays.Tick();
    EXPECT_EQ(devices.Out(1), 0); // alarm 1's own output is off after its hold
    EXPECT_EQ(devices.Out(5), 1); // alarm 2 still holds output 5
    relays.Tick();
    relays.Tick();
    EXPECT_EQ(devices.Out(5), 0);
    for (const std::string& c : devices.Take())
        EXPECT_EQ(c.find("out 9"), std::string::npos) << c; // nothing beyond the 96 outputs

    // A new begin within the hold cancels the switch-off; 65535 keeps the output on even after Stop.
    relays.Process(Link(3, true, a));
    relays.Process(Link(3, false, a));
    relays.Process(Link(3, true, a));
    for (int s = 0; s < 5; ++s)
        relays.Tick();
    EXPECT_EQ(devices.Out(5), 1);
    TrigParam forever = a;
    forever.RelayOutTime = CRelayRefresher::Forever;
    relays.Process(Link(3, false, forever));
    relays.Stop();
    EXPECT_EQ(devices.Out(5), 1);
}

// A begin holds the outputs of the linkage as it is then. A "stay on" alarm lets go of an output its
// linkage no longer names and of a deleted device's output, without switching it; the output then goes
// off with the last other hold of it.
TEST(RelayLinkage, HoldsFollowTheLinkageAndForgetDeletedOutputs) {
    FakeDevices devices;
    CRelayRefresher relays(&devices);
    TrigParam stay, brief;
    stay.RelayOutTime = CRelayRefresher::Forever;
    brief.RelayOutTime = 0;
    auto link = [&](TrigParam& t, ULONGLONG key, DWORD outputs) {
        t.RelayOut[0] = outputs;
        devices.linkage[key] = {outputs, 0, 0};
    };
    // One alarm from its begin to its end.
    auto alarm = [&](ULONGLONG key, const TrigParam& t) {
        relays.Process(Link(key, true, t));
        relays.Process(Link(key, false, t));
    };
    link(stay, 1, 1u << 1);
    alarm(1, stay);
    EXPECT_EQ(devices.Out(1), 1);
    // Edited to output 2; the operator switched output 1 off. The next begin switches output 2 only.
    devices.SetAlarmOut(1, FALSE);
    link(stay, 1, 1u << 2);
    alarm(1, stay);
    EXPECT_EQ(devices.Out(2), 1);
    EXPECT_EQ(devices.Out(1), 0);
    EXPECT_EQ(relays.References(1), 0);
    // Output 2 let go of as the linkage is edited to none, output 3 as its device is deleted: each
    // stays on, held by nothing, and goes off at the end of a brief alarm that switched it (for output
    // 3, the next device's output of that number).
    for (LONG output : {2, 3}) {
        SCOPED_TRACE(output);
        if (output == 2) {
            link(stay, 1, 0);
            relays.FollowLinkage();
        } else {
            link(stay, 1, 1u << 3);
            alarm(1, stay);
            relays.ForgetOutputs({3});
        }
        EXPECT_EQ(devices.Out(output), 1);
        EXPECT_EQ(relays.References(output), 0);
        link(brief, 2, 1u << output);
        alarm(2, brief);
        relays.Tick();
        EXPECT_EQ(devices.Out(output), 0);
    }
    // A begin within the hold time of an edited alarm: the output it no longer names goes off now.
    link(brief, 3, 1u << 4);
    brief.RelayOutTime = 5;
    alarm(3, brief);
    link(brief, 3, 1u << 5);
    relays.Process(Link(3, true, brief));
    EXPECT_EQ(devices.Out(4), 0);
    EXPECT_EQ(devices.Out(5), 1);
    EXPECT_EQ(relays.PendingOffs(), 0u);
}

// Two alarms move camera 2 to a preset; one alarm moves cameras 1 and 2. Returns are kept per alarm
// and camera, and a camera returns only when no other alarm keeps it.
TEST(PtzLinkage, ReturnsPerCameraAndSharedPreset) {
    FakeDevices devices;
    CPtzLinkQueue ptz(&devices);
    TrigParam a, b;
    a.EnablePreset[0] = 1u << 1 | 1u << 2;
    a.Preset[1] = 4;
    a.Preset[2] = 5;
    a.BackToPreset[1] = 1;
    a.BackToPreset[2] = 1;
    a.PresetRemainTime[1] = 0;
    a.PresetRemainTime[2] = 1;
    b.EnablePreset[0] = 1u << 2;
    b.EnableTrack[0] = 1u << 2; // the preset wins
    b.Preset[2] = 7;
    b.BackToPreset[2] = 1;
    b.EnableCruise[0] = 1u << 3;
    b.Preset[3] = 2;
    b.BackToPreset[3] = 255;
    ptz.Process(Link(1, true, a));
    ptz.Process(Link(2, true, b));
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"preset 101 39 4", "preset 102 39 5",
                                                        "preset 102 39 7", "cruise 103 37 3"}));
    ptz.Process(Link(1, false, a));
    EXPECT_EQ(ptz.PendingReturns(), 2u); // both cameras of alarm 1
    ptz.Tick();
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"preset 101 39 1"}));
    ptz.Tick();
    EXPECT_TRUE(devices.Take().empty()); // camera 2 is still kept by alarm 2
    ptz.Process(Link(2, false, b));      // camera 3: 255, stays
    ptz.Tick();
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"preset 102 39 1"}));
    // An alarm that begins again before its return fired cancels it.
    ptz.Process(Link(1, true, a));
    ptz.Process(Link(1, false, a));
    ptz.Process(Link(1, true, a));
    devices.Take();
    ptz.Tick();
    ptz.Tick();
    EXPECT_TRUE(devices.Take().empty());
}

class AlarmLinkage : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.ResetConfig();
        core.SysSetAlarmServices(&services);
        core.SysSetLinkageDevices(&devices);
        core.m_PtzLinkQueue.Start(INFINITE);
        core.m_RelayRefresher.Start(INFINITE);
        core.m_SysLogQueue.SetWriter(SysLogWriter());
        StartMainWndQueue(core.m_MainWndMsgQueue, &window);
    }
    void TearDown() override {
        core.m_PtzLinkQueue.Stop();
        core.m_RelayRefresher.Stop();
        core.m_MainWndMsgQueue.Stop();
        core.m_MainWndMsgQueue.SetSink(nullptr);
        core.SysSetAlarmServices(nullptr);
        core.SysSetLinkageDevices(nullptr);
        {
            AutoLock lock(core.m_ActiveLinkageLock.get());
            core.m_ActiveLinkage.clear();
        }
        theApp.ResetConfig();
    }
    DevMsg Msg(LONG kind, LONG index, bool begin) {
        DevMsg m;
        m.id = MakeAlarmKey(kind, index, 0, 0x0A000001);
        m.kind = kind;
        m.begin = begin ? 1 : 0;
        m.end = begin ? 0 : 1;
        return m;
    }
    CSysCore& core = theApp.m_sys;
    FakeDevices devices;
    FakeServices services;
    FakeMainWnd window;
};

TEST_F(AlarmLinkage, EachActionAtBeginAndTheStoredCopyAtEnd) {
    TrigParam t;
    t.EnableHandle = 1;
    t.HandleType = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x200;
    t.EnablePreset[0] = 1u << 2;
    t.Preset[2] = 9;
    t.BackToPreset[2] = 3;
    t.RelayOut[0] = 1u << 1;
    t.RelayOutTime = 0;
    t.AudioIndex = 42; // not in the sound list: only the sound is skipped
    t.PopChan = 0xFFFFFF02;
    std::strcpy(theApp.m_sysEquip.smsPhoneNum1, "8613800000000");
    std::strcpy(theApp.m_sysEquip.smsPhoneNum3, "8613900000000");
    ASSERT_EQ(core.SysAlarmLinkage(Msg(3, 2, true), t), 1);
    ASSERT_TRUE(WaitFor([&] { return devices.Out(1) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return window.Count(3040) == 1; }));
    {
        std::lock_guard lk(window.m);
        for (const MainWndMsg& m : window.posted)
            if (m.message == 3040) {
                EXPECT_EQ(m.wParam, (3u << 16) | 2u); // source in the low word, kind above it
                EXPECT_EQ(m.lParam, static_cast<LONG>(0xFFFFFF02));
            }
    }
    EXPECT_EQ(services.mails.size(), 1u);
    EXPECT_EQ(services.mails[0].pictureFlag, 0);
    EXPECT_EQ(services.emap, std::vector<LONG>{3});
    EXPECT_EQ(services.sms.size(), 2u);
    // The configuration changes while the alarm is open: the end undoes what the begin did.
    TrigParam changed = t;
    changed.RelayOut[0] = 0;
    changed.EnablePreset[0] = 0;
    core.SysAlarmLinkage(Msg(3, 2, false), changed);
    ASSERT_TRUE(WaitFor([&] { return core.m_PtzLinkQueue.PendingReturns() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return core.m_RelayRefresher.PendingOffs() == 1; }));
    core.m_RelayRefresher.Tick();
    EXPECT_EQ(devices.Out(1), 0);
    core.m_PtzLinkQueue.Tick();
    const auto calls = devices.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "preset 102 39 9"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "preset 102 39 3"), calls.end());
    // Sound, mail, e-map, pop-up and SMS have no end action; a second end does nothing.
    EXPECT_EQ(services.mails.size(), 1u);
    EXPECT_EQ(core.SysAlarmLinkage(Msg(3, 2, false), t), 1);
}

// An input's and an exception's "stay on" hold follows the linkage the alarm copy holds: kept while it
// names the output, let go of once it does not.
TEST_F(AlarmLinkage, StayOnInputsAndExceptionsFollowTheirStoredLinkage) {
    const struct { LONG kind, index; } sources[] = {{AlarmKindInput, 40}, {AlarmKindIllegalAccess, 2}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.kind);
        TrigParam t;
        InitTrigParam(&t);
        t.EnableHandle = 1;
        t.HandleType = 0x10;
        t.RelayOutTime = CRelayRefresher::Forever;
        auto store = [&](DWORD outputs) {
            t.RelayOut[0] = outputs;
            if (source.kind == AlarmKindInput) {
                SensorDeviceRecord& in = theApp.m_Sensor[source.index];
                in.IsUsed = in.HasAdded = 1;
                in.DevIP = 0x0A000001;
                in.Trig = t;
            } else {
                ExcptInfoRecord& e = theApp.m_Excpt[source.index];
                e.type = static_cast<DWORD>(source.kind);
                e.Enable = 1;
                e.Trig = t;
            }
            ConfigOwner().PublishAlarmConfig();
        };
        store(1u << 7);
        const ULONGLONG key = Msg(source.kind, source.index, true).id;
        core.m_RelayRefresher.Process(Link(key, true, t));
        core.m_RelayRefresher.Process(Link(key, false, t));
        core.m_RelayRefresher.FollowLinkage();
        EXPECT_EQ(core.m_RelayRefresher.References(7), 1);
        store(1u << 8);
        core.m_RelayRefresher.FollowLinkage();
        EXPECT_EQ(core.m_RelayRefresher.References(7), 0);
        EXPECT_EQ(devices.Out(7), 1); // left as the alarm switched it
        devices.SetAlarmOut(7, FALSE);
    }
}

// A store full of recordings it may not overwrite (no disk letter) asks the main window for the
// notice once until the operator closes it; a disk that is merely full (its letter) does not.
TEST_F(AlarmLinkage, DiskFullWithoutOverwriteAsksForOneNoticeUntilItIsClosed) {
    core.ClearDiskFullNotice();
    CSysCore::SysStoreErrorCallBack(nullptr, 0, 0, STOR_DISK_FULL, "E");
    CSysCore::SysStoreErrorCallBack(nullptr, 0, 0, STOR_DISK_FULL, nullptr);
    CSysCore::SysStoreErrorCallBack(nullptr, 0, 0, STOR_DISK_FULL, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window.Count(kDiskFullNoticeMessage) == 1; }));
    core.ClearDiskFullNotice();
    CSysCore::SysStoreErrorCallBack(nullptr, 0, 0, STOR_DISK_FULL, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window.Count(kDiskFullNoticeMessage) == 2; }));
    core.ClearDiskFullNotice();
}

TEST_F(AlarmLinkage, DisabledLinkageDoesNothingButLogAndList) {
    theApp.m_Dev[4].IsUsed = 1;
    theApp.m_Dev[4].Camera.Param.MoveDetect.Trig.EnableHandle = 0;
    theApp.m_Dev[4].Camera.Param.MoveDetect.Trig.HandleType = 0x11;
    core.m_UIAlarmQueue.Alloc(1024);
    EXPECT_EQ(core.SysDealAlarm(Msg(3, 4, true)), 1);
    EXPECT_EQ(theApp.m_Dev[4].Camera.EngineState, 1);
    DevMsg listed;
    EXPECT_TRUE(core.m_UIAlarmQueue.Pop(listed));
    EXPECT_TRUE(core.m_ActiveLinkage.empty());
    core.SysDealAlarm(Msg(3, 4, false));
    EXPECT_EQ(theApp.m_Dev[4].Camera.EngineState, 0);
    EXPECT_TRUE(devices.Take().empty());
    // A preview exception's notice names the camera by slot, as the start-up's failed connection does.
    theApp.m_Excpt[4].type = 12;
    std::strcpy(theApp.m_Dev[6].DevIP, "10.0.0.1");
    theApp.m_Dev[6].IsUsed = 1;
    core.SysDealAlarm(Msg(12, 4, true));
    ASSERT_TRUE(WaitFor([&] { return window.Count(1154) == 1; }));
    {
        std::lock_guard lk(window.m);
        EXPECT_EQ(window.posted.back().lParam, 6 << 16);
    }
    core.m_UIAlarmQueue.Free();
}

// The notice and the system log's row of a failing or full disk of the station's own store name the
// drive (the store gives its letter), not the address 0.0.0.0; a device's disk exception still names
// the device. The store's report becomes the alarm with the drive's letter.
TEST_F(AlarmLinkage, StoreDiskNoticeNamesTheDrive) {
    core.m_UIAlarmQueue.Alloc(1024);
    core.m_SysLogQueue.Alloc(16);
    const struct {
        LONG kind;
        DWORD source;
        BYTE letter;
        DWORD wParam;
        LONG lParam;
        const char* logged; // the log row's address column
    } cases[] = {
        {AlarmKindDiskError, 0, 'R', kNoticeStoreDisk, AlarmKindDiskError << 8 | 'R', "R:"},
        {AlarmKindDiskFull, 0, 'S', kNoticeStoreDisk, AlarmKindDiskFull << 8 | 'S', "S:"},
        {AlarmKindDiskFull, 0, 0, kNoticeStoreDisk, AlarmKindDiskFull << 8, "0.0.0.0"},
        {AlarmKindDiskError, 0x0A000001, 0, AlarmKindDiskError, 0x0A000001, "10.0.0.1"},
    };
    size_t posted = 0;
    for (const auto& c : cases) {
        DevMsg m;
        m.id = MakeAlarmKey(c.kind, 1, 0, c.source);
        m.kind = c.kind;
        m.value = c.letter;
        m.begin = 1;
        core.SysDealAlarm(m);
        ASSERT_TRUE(WaitFor([&] { return window.Count(1154) == posted + 1; }));
        ++posted;
        {
            std::lock_guard lk(window.m);
            EXPECT_EQ(window.posted.back().wParam, c.wParam) << c.kind << " " << c.letter;
            EXPECT_EQ(window.posted.back().lParam, c.lParam) << c.kind << " " << c.letter;
        }
        SysLogRecord row;
        ASSERT_TRUE(core.m_SysLogQueue.Pop(row));
        EXPECT_STREQ(row.IPAdress, c.logged) << c.kind << " " << c.letter;
    }
    core.m_SysLogQueue.Free();
    core.m_UIAlarmQueue.Free();

    // The filter's reports come here for the test, and go to the engine's queue again afterwards, as
    // the alarm modules' start sets them.
    Reported reported;
    core.m_AlarmFilter.SetCallback(&Reported::Take, &reported);
    core.m_AlarmFilter.Start(INFINITE);
    CSysCore::SysStoreErrorCallBack(nullptr, 0, 0, STOR_DISK_FULL, "S");
    core.m_AlarmFilter.StopAll();
    core.m_AlarmFilter.SetCallback(&CSysCore::SysPutAlarmMsg, &core);
    ASSERT_FALSE(reported.msgs.empty());
    EXPECT_EQ(reported.msgs[0].kind, AlarmKindDiskFull);
    EXPECT_EQ(reported.msgs[0].value, 'S');
}

// ---- sound ----

TEST(AlarmSound, SixthSoundWaitsForAFreeWorker) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string folder = "/tmp/alarm_sound_" + std::to_string(getpid());
    std::system(("mkdir -p " + folder).c_str());
    const std::string wav = folder + "/long.WAV";
    {
        const uint32_t rate = 8000, bytes = rate * 2 * 10; // 10 s of silence
        auto u32 = [](uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        std::ofstream(wav, std::ios::binary) << "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) +
                                                    u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) +
                                                    "data" + u32(bytes) + std::string(bytes, '\0');
    }
    EXPECT_STREQ(AlarmSoundPlayer::DeviceType("a.WAV"), "waveaudio");
    EXPECT_STREQ(AlarmSoundPlayer::DeviceType("a.mp3"), "mpegvideo");
    EXPECT_STREQ(AlarmSoundPlayer::DeviceType("a.rmi"), "sequencer");
    AlarmSoundPlayer player;
    player.StopAll();                                         // nothing plays: nothing happens
    EXPECT_FALSE(player.Play("x\" alias NOWMUSIC1 \"y.wav")); // never put into a command
    ASSERT_TRUE(player.Start(20));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(player.Play(wav.c_str()));
    ASSERT_TRUE(WaitFor([&] { return player.Playing() == 5; }));
    EXPECT_EQ(player.Waiting(), 1u);
    player.StopAll();
    ASSERT_TRUE(WaitFor([&] { return player.Waiting() == 0 && player.Playing() == 1; }));
    player.Stop();
    std::system(("rm -rf " + folder).c_str());
}

TEST(TrigCopy, PartsTakeTheirBitAndFields) {
    TrigParam source, target;
    source.HandleType = 0x002 | 0x200;
    source.EnablePreset[0] = 5;
    source.Preset[3] = 9;
    source.PresetRemainTime[3] = 30;
    source.RelayOut[1] = 7;
    source.GuardTime[1][0] = {8, 0, 9, 0};
    target.HandleType = 0x010 | 0x001;
    target.EnableHandle = 0;
    target.RecordChannel[0] = 3;
    CopyTrigParam(&target, &source, 0x002 | 0x010 | 0x200, FALSE);
    EXPECT_EQ(target.HandleType, 0x002u | 0x200u | 0x001u); // 0x010 cleared as in the source
    EXPECT_EQ(target.EnablePreset[0], 5u);
    EXPECT_EQ(target.Preset[3], 9);
    EXPECT_EQ(target.PresetRemainTime[3], 0); // not a part of the PTZ copy
    EXPECT_EQ(target.RelayOut[1], 7u);
    EXPECT_EQ(target.RecordChannel[0], 3u);
    EXPECT_EQ(target.EnableHandle, 0u);
    EXPECT_NE(target.GuardTime[1][0].StartHour, 8);
    CopyTrigParam(&target, &source, 0, TRUE);
    EXPECT_EQ(target.GuardTime[1][0].StartHour, 8);
}
