// The engine against the device simulator on a loopback address: registration, streams and their
// fan-out, the flow check, reconnection, re-addressing and the settings push.
#include "fakes.h"
#include "engine/config_owner.h"
#include "engine/device_address.h"
#include "engine/serial_conflict.h"

#include "ip_server_client.h"
#include "sdk/ipsolo/ipsolo.h"
#include "tools/devsim/simulator.h"
#include "temp_db.h"
#include "tests/support/silent_host.h"
#include "sdk/ombra/ombra_sdk.h"
#include "media/parsimo/Parsimo.h"
#include "media/streamformat/demux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string TestAddress(int net) {
    const unsigned pid = unsigned(getpid());
    return "127." + std::to_string(net) + "." + std::to_string(pid / 250 % 250 + 1) + "." +
           std::to_string(pid % 250 + 2);
}

// An analyser double: every input comes back as one packet, the first of each call a key frame.
struct EchoStream {
    std::vector<BYTE> last;
    bool pending = false;
};
StreamAnalyserApi EchoAnalyser() {
    StreamAnalyserApi api;
    api.CreateStreamEx = [](DWORD, const BYTE*) -> VYKANA_HANDLE { return new EchoStream; };
    api.InputData = [](VYKANA_HANDLE s, const BYTE* data, DWORD length) -> BOOL {
        auto* e = static_cast<EchoStream*>(s);
        e->last.assign(data, data + length);
        e->pending = true;
        return TRUE;
    };
    api.GetRemainData = [](VYKANA_HANDLE, BYTE*, DWORD* length) -> int {
        *length = 0;
        return 0;
    };
    api.GetOnePacketEx = [](VYKANA_HANDLE s, VYKANA_PACKET_INFO* p) -> int {
        auto* e = static_cast<EchoStream*>(s);
        if (!e->pending)
            return 1;
        e->pending = false;
        *p = {1, e->last.data(), static_cast<DWORD>(e->last.size()), {}};
        return 0;
    };
    api.Destroy = [](VYKANA_HANDLE s) { delete static_cast<EchoStream*>(s); };
    return api;
}

// A recorder that, while held, keeps the stream's data callback waiting at its first frame.
struct HeldRecorder {
    std::mutex m;
    std::condition_variable changed;
    bool held = false, entered = false;
    void Hold() {
        std::lock_guard lk(m);
        held = true;
        entered = false;
    }
    void Release() {
        {
            std::lock_guard lk(m);
            held = false;
        }
        changed.notify_all();
    }
    static HeldRecorder& Instance() {
        static HeldRecorder recorder;
        return recorder;
    }
    static void Input(LONG, LONG, LONG, const BYTE*, DWORD, LONG kind, DWORD, DWORD, LONG) {
        HeldRecorder& r = Instance();
        std::unique_lock lk(r.m);
        if (kind == 0 || !r.held)
            return;
        r.entered = true;
        r.changed.notify_all();
        // Bounded, so that a failing test still ends.
        r.changed.wait_for(lk, std::chrono::seconds(60), [&] { return !r.held; });
    }
};

class EngineSim : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<TempDatabase>();
        ASSERT_TRUE(database->Ready());
        std::string error;

        theApp.ResetConfig();
        core.m_Quitting = 0;
        core.m_LocalAddress = "127.0.0.1";
        cfg.address = TestAddress(11);
        cfg.port = 0;
        cfg.channels = 4;
        cfg.frameRate = 10;
        sim = std::make_unique<devsim::Simulator>(cfg);
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(OMBRA_Init());
        OMBRA_SetConnectTime(2000, 1);
        OMBRA_SetReconnect(200, 1);

        StartMainWndQueue(core.m_MainWndMsgQueue, &wnd);
        SetNetBufferMag(&forward);
        FakeStoreLibrary::current = &store;
        core.m_PulseFilter.Store().SetLibrary(FakeStoreLibrary::Library());
        BYTE params[52]{1};
        ASSERT_EQ(core.m_PulseFilter.OpenStore(params), 1);
        ASSERT_EQ(core.m_PulseFilter.Start(INFINITE), 1);
        core.SysSetRecordDataCallBack(&CPulseFilter::OnStreamData);
        core.SysSetStreamAnalyser(EchoAnalyser());
    }
    void TearDown() override {
        if (ipServer)
            FiniIpsoloLib();
        core.SysStopDeviceThreads();
        core.SysDisconnectAll();
        // The players live as long as the fixture; no freed row keeps them for the next test.
        for (LONG row = 0; row < MAX_CONN_ROWS; ++row) {
            for (LONG port = 0; port < MAX_PREVIEW_PORTS; ++port)
                core.SysRemovePreviewPort(row, port);
            core.m_Conn[row].editor = nullptr;
        }
        core.m_PulseFilter.Stop();
        core.m_MainWndMsgQueue.Stop();
        core.m_MainWndMsgQueue.SetSink(nullptr);
        OMBRA_Cleanup();
        if (sim)
            sim->Stop();
        SetNetBufferMag(nullptr);
        theApp.ResetConfig();
        database.reset();
    }
    AddCameraRequest Request(bool login = true, bool large = false) {
        AddCameraRequest r;
        std::strcpy(r.CameraName, "Gate");
        std::strcpy(r.CameraIdPrefix, "CAM");
        std::strcpy(r.Address, cfg.address.c_str());
        r.Port = sim->Port();
        r.Channel = 0;
        r.Login = login ? 1 : 0;
        r.LargeStream = large ? 1 : 0;
        std::strcpy(r.User, "admin");
        std::strcpy(r.Password, "12345");
        r.SlotOut = &slot;
        return r;
    }
    std::vector<BYTE> Picture(LONG s) {
        std::vector<BYTE> b(892, 0);
        const DWORD size = 892;
        std::memcpy(b.data(), &size, 4);
        DWORD got = 0;
        const NvrDevSlot& dev = theApp.m_Dev[s];
        EXPECT_TRUE(OMBRA_GetDVRConfig(dev.LoginHandle, 200, dev.StartCamera + dev.Camera.CameraIndex,
                                       b.data(), 892, &got));
        return b;
    }

    // The station's number of the simulator's first output; -1.
    LONG FirstOutput() {
        DWORD ip = 0;
        ConvertIPAddress(const_cast<char*>(cfg.address.c_str()), &ip, 1);
        for (LONG i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS; ++i)
            if (ConfigOwner().Relay(i).HasAdded && ConfigOwner().Relay(i).DevIP == ip &&
                ConfigOwner().Relay(i).byIndex == 0)
                return i;
        return -1;
    }
    // Whether the main window was told that output `index` is on.
    bool ToldOn(LONG index) {
        std::lock_guard lk(wnd.m);
        for (const MainWndMsg& m : wnd.posted)
            if (m.message == kAlarmOutStateMessage && m.wParam == DWORD(index) && m.lParam == 3)
                return true;
        return false;
    }

    std::unique_ptr<TempDatabase> database;
    devsim::SimConfig cfg;
    std::unique_ptr<devsim::Simulator> sim;
    // A host at TestAddress(net) that answers the station's login with the device's serial.
    std::unique_ptr<devsim::Simulator> SerialTwin(int net) {
        devsim::SimConfig twin = cfg;
        twin.address = TestAddress(net);
        twin.serial = "SIM-" + cfg.address;
        auto started = std::make_unique<devsim::Simulator>(twin);
        std::string error;
        EXPECT_TRUE(started->Start(&error)) << error;
        return started;
    }
    // Adds the device's camera, set to be moved by its IP-server registrations.
    void AddCameraFollowingTheIpServer() {
        ASSERT_EQ(ConfigOwner().AddCamera(Request()), ConfigStatus::Ok);
        CheckedAutoLock config(ConfigOwner().Lock());
        theApp.m_Dev[slot].IpServerMoves = 1;
        ASSERT_EQ(g_NvrDatabase.SetNVRDeviceInfo(slot, theApp.m_Dev[slot]), 1);
        ASSERT_EQ(std::string(theApp.m_Dev[slot].Serial), "SIM-" + cfg.address);
    }

    // The device moves posted to the main window, in order.
    std::vector<DeviceMove> MoveNotices() {
        std::lock_guard lk(wnd.m);
        std::vector<DeviceMove> moves;
        for (const MainWndMsg& m : wnd.posted) {
            DeviceMove move;
            if (m.message == 0x482 && m.wParam == kNoticeDeviceMoved && core.SysDeviceMove(m.lParam, &move))
                moves.push_back(move);
        }
        return moves;
    }
    // The serial conflicts' beginnings and ends posted to the main window, in order.
    std::vector<SerialConflictNote> ConflictNotices() {
        std::lock_guard lk(wnd.m);
        std::vector<SerialConflictNote> notes;
        for (const MainWndMsg& m : wnd.posted) {
            SerialConflictNote note;
            if (m.message == 0x482 && m.wParam == kNoticeSerialConflict &&
                SerialConflictNoteOf(m.lParam, &note))
                notes.push_back(note);
        }
        return notes;
    }
    // The station's IP server on a free registration port (that port; 0 when it did not start),
    // stopped at the end of the test.
    std::uint16_t StartIpServer() {
        core.m_IpsoloPorts[0] = core.m_IpsoloPorts[1] = 0;
        ipServer = InitIpsoloLib() && StartStationIpServer(core);
        return ipServer ? GetServerPort(0) : 0;
    }
    // Where the slot's camera is: address and port.
    std::string At(LONG s) {
        const NvrDevRecord dev = ConfigOwner().Device(s);
        return std::string(dev.DevIP) + ":" + std::to_string(dev.ServPort);
    }
    bool ipServer = false;

    CSysCore& core = theApp.m_sys;
    FakeMainWnd wnd;
    FakeNetBufferMag forward;
    FakeStore store;
    FakePlayer mainPlayer, subPlayer, editor, player, ninth;
    FakePlayer more[6];
    LONG slot = -1;
};

TEST_F(EngineSim, AddedCameraHasItsDefaultsPushedAndSavedAndItsStreamsFannedOut) {
    // The string table of an English station names the alarm inputs.
    DbSetTextLookup([](int id) { return id == 3399 ? std::string("Alarm input %02d") : std::string(); });
    const int added = core.SysAddCamera(Request(true, true));
    DbSetTextLookup(nullptr);
    ASSERT_EQ(added, 0);
    ASSERT_EQ(slot, 0);
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    ASSERT_GE(dev.LoginHandle, 0);
    EXPECT_EQ(std::string(dev.Serial), "SIM-" + cfg.address);
    EXPECT_EQ(std::string(dev.Camera.cCameraID), "CAM0");

    // Saved: device row, schedule default (motion only all day, pre 3 s, post 10 s), alarm inputs.
    NvrDevRecord stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRDeviceInfo(slot, stored), 1);
    EXPECT_EQ(std::string(stored.DevIP), cfg.address);
    RecSchedInfo sched;
    g_NvrDatabase.GetNVRRecSchedule(slot, 0, sched);
    EXPECT_EQ(sched.IsRecord, 1);
    EXPECT_EQ(sched.Sched[3][0].RecType, RecTypeMotion);
    EXPECT_EQ(sched.Sched[3][0].EndHour, 23);
    EXPECT_EQ(sched.PostRecordTime, 10);
    EXPECT_EQ(sched.PreRecordTime, 3);
    for (int i = 32; i < 36; ++i)
        EXPECT_EQ(theApp.m_Sensor[i].HasAdded, 1) << i;
    EXPECT_EQ(theApp.m_Sensor[36].HasAdded, 0);
    EXPECT_EQ(std::string(theApp.m_Sensor[33].SensorName), "[" + cfg.address + "]Alarm input 02");
    EXPECT_EQ(theApp.m_Relay[33].HasAdded, 1);
    EXPECT_EQ(forward.streamType[slot], 2);

    // Pushed: motion over the whole grid with upload to this PC.
    auto picture = Picture(slot);
    EXPECT_EQ(picture[573], 1);
    EXPECT_EQ(picture[572], 3);
    EXPECT_TRUE(picture[576] & 4);
    EXPECT_EQ(std::count(picture.begin() + 176, picture.begin() + 176 + 396, 1), 396);

    ASSERT_TRUE(WaitFor([&] { return wnd.Count(1149) == 1 && wnd.Count(1145) == 4; }));
    EXPECT_EQ(wnd.Count(1154), 0u);

    // Main and sub stream reach players, forwarding buffers and the recorder.
    const LONG row = dev.Camera.MainConnRow;
    ASSERT_GE(row, 0);
    ASSERT_GE(core.m_Conn[row].subHandle, 0);
    ASSERT_EQ(core.SysAddPreviewPort(row, &mainPlayer, 0), 0);
    ASSERT_EQ(core.SysAddPreviewPort(row, &subPlayer, 1), 1);
    ASSERT_TRUE(core.SysSetConnEditPlayer(row, &editor));
    // A recording starts only once the camera's stream header is kept.
    BYTE head[64];
    LONG headLen = 0;
    ASSERT_TRUE(WaitFor([&] { return core.SysGetStreamHead(row, 0, head, &headLen) == 0 && headLen == 40; }));
    ASSERT_EQ(core.SysSetConnRecord(row, RecordManual, TRUE, 0, -1), 0);
    ASSERT_TRUE(WaitFor([&] {
        return mainPlayer.packets > 5 && subPlayer.packets > 5 && editor.packets > 5 &&
               forward.buffers[slot][0].packets > 5 && forward.buffers[slot][1].packets > 5 &&
               store.WriteCount() > 5;
    }));
    EXPECT_EQ(forward.channels[slot].m_headLen[0], 40);
    EXPECT_EQ(forward.channels[slot].m_headLen[1], 40);
    EXPECT_EQ(core.SysGetStreamHead(row, 1, head, &headLen), 0);
    EXPECT_EQ(headLen, 40);
    EXPECT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), RecordManual);

    // Ports: a ninth player is refused; a removed one is no longer fed.
    for (auto& p : more)
        EXPECT_GE(core.SysAddPreviewPort(row, &p, 0), 0);
    EXPECT_EQ(core.SysAddPreviewPort(row, &ninth, 0), -1);
    ASSERT_EQ(core.SysRemovePreviewPort(row, 0), 1);
    const int fed = mainPlayer.packets;
    ASSERT_TRUE(WaitFor([&] { return more[0].packets > 10; }));
    EXPECT_EQ(mainPlayer.packets, fed);

    // The flow check marks a stalled stream and stops its recording until data flows again.
    sim->SetStall(true);
    ASSERT_TRUE(WaitFor([&] {
        core.SysCheckStreamFlow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return dev.Camera.Connected == 0;
    }));
    EXPECT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), 240);
    sim->SetStall(false);
    ASSERT_TRUE(WaitFor([&] {
        core.SysCheckStreamFlow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return dev.Camera.Connected == 1;
    }));
    EXPECT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), RecordManual);
}

// A stream that brings its header and no video is not online after ten flow checks, though a
// reconnection brings the header again in between, and is online again once video flows.
TEST_F(EngineSim, AStreamWithAHeaderAndNoVideoIsNotOnlineUntilVideoFlows) {
    sim->SetStall(true);
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    const LONG row = dev.Camera.MainConnRow;
    ASSERT_GE(row, 0);
    StreamRecord* record = core.FindStreamRecord(core.m_Conn[row].mainHandle);
    ASSERT_NE(record, nullptr);
    // The header forwarded for the camera, read under the record lock the data callback holds.
    auto forwardedHead = [&] {
        AutoLock lock(record->lock.get());
        return forward.channels[slot].m_headLen[0];
    };
    auto notices = [&](LONG delivering) {
        std::lock_guard lk(wnd.m);
        return std::count_if(wnd.posted.begin(), wnd.posted.end(), [&](const MainWndMsg& m) {
            return m.message == 0x4A6 && m.wParam == DWORD(slot) && m.lParam == delivering;
        });
    };
    // A check while the callback still runs is excused (the station's own stall): the header is
    // forwarded before the callback returns, so the checks start once it has.
    auto headerTaken = [&] { return forwardedHead() == 40 && record->delivering == 0; };
    ASSERT_TRUE(WaitFor(headerTaken));
    EXPECT_EQ(dev.Camera.Connected, 1);

    for (int check = 0; check < 5; ++check)
        core.SysCheckStreamFlow();
    {
        AutoLock lock(record->lock.get());
        forward.channels[slot].m_headLen[0] = 0;
    }
    sim->DropConnections(); // the SDK connects the stream again and hands its header again
    ASSERT_TRUE(WaitFor(headerTaken));
    for (int check = 0; check < 5; ++check)
        core.SysCheckStreamFlow();
    EXPECT_EQ(dev.Camera.Connected, 0) << "online with no video for ten checks";
    EXPECT_TRUE(WaitFor([&] { return notices(0) == 1; })) << "the panes are told the stream stopped";
    EXPECT_EQ(notices(1), 0);

    sim->SetStall(false);
    ASSERT_TRUE(WaitFor([&] {
        core.SysCheckStreamFlow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return dev.Camera.Connected == 1;
    }));
    EXPECT_TRUE(WaitFor([&] { return notices(1) == 1; })) << "the panes are told the stream delivers";
}

// A camera whose frames come seconds apart stays online through the checks between them: the flow
// check takes a stream for silent after ten checks or three of its gaps, whichever is longer.
TEST_F(EngineSim, TheFlowCheckJudgesASlowStreamByItsOwnPace) {
    sim->SetStall(true); // the header only: the test hands the stream its data
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    const LONG row = dev.Camera.MainConnRow;
    ASSERT_GE(row, 0);
    StreamRecord* record = core.FindStreamRecord(core.m_Conn[row].mainHandle);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        AutoLock lock(record->lock.get());
        return record->mainHeadLen == 40 && record->delivering == 0;
    }));
    const auto frame = [&] {
        AutoLock lock(record->lock.get());
        record->byteCount += 1000;
    };
    // Frames six checks apart, then one after fourteen checks: online all along.
    int check = 0;
    for (int gap : {6, 6, 6, 6, 14}) {
        frame();
        for (int c = 0; c < gap; ++c, ++check) {
            core.SysCheckStreamFlow();
            ASSERT_EQ(dev.Camera.Connected, 1) << "offline at check " << check;
        }
    }
    // No frame for three gaps: offline.
    frame();
    core.SysCheckStreamFlow();
    for (int c = 1; c < 15; ++c) {
        core.SysCheckStreamFlow();
        ASSERT_EQ(dev.Camera.Connected, 1) << c;
    }
    core.SysCheckStreamFlow();
    EXPECT_EQ(dev.Camera.Connected, 0);
}

// A stream whose data the station itself holds back (its recorder waits) is not taken for a silent
// one: the camera stays online through the flow checks meanwhile.
TEST_F(EngineSim, AStreamHeldBackByTheStationStaysOnline) {
    HeldRecorder& recorder = HeldRecorder::Instance();
    core.SysSetRecordDataCallBack(&HeldRecorder::Input);
    recorder.Hold();
    struct ReleaseOnExit {
        HeldRecorder& r;
        ~ReleaseOnExit() { r.Release(); }
    } release{recorder};
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    {
        std::unique_lock lk(recorder.m);
        ASSERT_TRUE(
            recorder.changed.wait_for(lk, std::chrono::seconds(30), [&] { return recorder.entered; }));
    }
    for (int check = 0; check < 12; ++check)
        core.SysCheckStreamFlow();
    EXPECT_EQ(theApp.m_Dev[slot].Camera.Connected, 1) << "the station's own wait taken for a silent stream";
}

// The stream analyser cuts the simulator's main stream into packets: the recorder gets key frames and
// other frames with the right data kinds, and the header followed by the packets is a sound stream.
TEST_F(EngineSim, AnalyserPacketsReachTheRecorderWithTheirKinds) {
    core.SysSetStreamAnalyser(StreamAnalyserApi());
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    const LONG row = theApp.m_Dev[slot].Camera.MainConnRow;
    ASSERT_GE(row, 0);
    BYTE head[64];
    LONG headLen = 0;
    // A recording starts only once the camera's stream header is kept.
    ASSERT_TRUE(WaitFor([&] { return core.SysGetStreamHead(row, 0, head, &headLen) == 0 && headLen == 40; }));
    ASSERT_EQ(core.SysSetConnRecord(row, RecordManual, TRUE, 0, -1), 0);
    auto keyFrames = [&] { return store.WriteCount(StoreDataKeyFrame); };
    ASSERT_TRUE(WaitFor([&] { return keyFrames() >= 3; }, std::chrono::seconds(60)));
    ASSERT_EQ(core.SysGetStreamHead(row, 0, head, &headLen), 0);
    ASSERT_EQ(headLen, 40);
    core.SysDisconnectAll();

    // Every write is a whole packet, a key frame or another frame.
    size_t firstMedia = 0;
    while (firstMedia < store.writes.size() && store.writes[firstMedia].dataType == StoreDataHeader)
        ++firstMedia;
    ASSERT_LT(firstMedia, store.writes.size());
    size_t frames = 0;
    std::vector<BYTE> file(head, head + headLen);
    for (size_t i = firstMedia; i < store.writes.size(); ++i) {
        const StoreWrite& w = store.writes[i];
        EXPECT_EQ(w.recordType, RecordManual);
        EXPECT_TRUE(w.dataType == StoreDataKeyFrame || w.dataType == StoreDataFrame) << i;
        frames += w.dataType == StoreDataFrame;
        file.insert(file.end(), w.data.begin(), w.data.end());
    }
    EXPECT_GT(frames, keyFrames());

    // Parsimo finds the same key frames in the stream the writes make up.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("engine-packets-" + std::to_string(getpid()) + ".mp4"))
            .string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    PARSIMO_HANDLE h = PARSIMO_CreateHandle();
    StreamFileInfo info{};
    ASSERT_EQ(PARSIMO_AnalyzeFile(h, path.c_str(), &info), PARSIVA_OK);
    StreamPacket packet{};
    size_t parsedKeys = 0, parsedFrames = 0;
    while (PARSIMO_GetPacket(h, &packet) == PARSIVA_OK) {
        parsedKeys += packet.type == PACKET_TYPE_I_FRAME;
        parsedFrames += packet.type == PACKET_TYPE_P_FRAME || packet.type == PACKET_TYPE_B_FRAME;
    }
    PARSIMO_DestroyHandle(h);
    std::filesystem::remove(path);
    EXPECT_EQ(parsedKeys, keyFrames());
    EXPECT_GT(parsedFrames, 0u);
}

TEST_F(EngineSim, ReturningDeviceKeepsTheOperatorsSettings) {
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    // The operator's own settings.
    NvrCamRecord& cam = theApp.m_Dev[slot].Camera;
    cam.Param.MoveDetect.Sensitivity = 5;
    cam.Param.RecSched.Sched[2][0] = {8, 0, 17, 0, RecTypeSchedule, {}};
    cam.Param.RecSched.PostRecordTime = 20;
    cam.Param.PTZSerial.Type = 12;
    ASSERT_EQ(g_NvrDatabase.SetNVRMoveDetect(slot, 0, cam.Param.MoveDetect), 1);
    ASSERT_EQ(g_NvrDatabase.SetNVRRecSchedule(slot, 0, cam.Param.RecSched), 1);
    ASSERT_EQ(g_NvrDatabase.SetNVRChanPTZCfg(slot, 0, cam.Param.PTZSerial), 1);

    // A simulator restart while logged in: the SDK's own reconnection brings the stream back.
    ASSERT_GE(core.SysAddPreviewPort(cam.MainConnRow, &player, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return player.packets > 0; }));
    sim->Stop();
    {
        std::string restartError;
        ASSERT_TRUE(sim->Start(&restartError)) << restartError;
    }
    const int before = player.packets;
    ASSERT_TRUE(WaitFor([&] { return player.packets > before + 10; }));
    core.SysReconnectDevices();
    EXPECT_EQ(theApp.m_Dev[slot].Camera.Param.MoveDetect.Sensitivity, 5);
    ASSERT_EQ(core.SysRemovePreviewPort(cam.MainConnRow, 0), 1);

    // The simulator goes down; the station restarts and finds the device offline.
    sim->Stop();
    core.SysDisconnectAll();
    theApp.ResetConfig();
    theApp.LoadConfig();
    ASSERT_EQ(theApp.m_Dev[slot].IsUsed, 1);
    core.SysReconnectDevices();
    EXPECT_LT(theApp.m_Dev[slot].LoginHandle, 0);

    // The device returns: the reconnect pass logs it in and pushes the operator's settings.
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    ASSERT_EQ(core.SysStartDeviceThreads(), 0);
    ASSERT_TRUE(WaitFor([&] {
        AutoLock chan(theApp.m_Dev[slot].ChanLock.get());
        return theApp.m_Dev[slot].Camera.MainConnRow >= 0;
    }));
    core.SysStopDeviceThreads(); // its pass is over: the camera's fields can be read
    const NvrCamRecord& back = theApp.m_Dev[slot].Camera;
    EXPECT_EQ(back.Param.MoveDetect.Sensitivity, 5);
    EXPECT_EQ(back.Param.RecSched.PostRecordTime, 20);
    EXPECT_EQ(back.Param.RecSched.Sched[2][0].RecType, RecTypeSchedule);
    RecSchedInfo stored;
    g_NvrDatabase.GetNVRRecSchedule(slot, 0, stored);
    EXPECT_EQ(stored.PostRecordTime, 20);
    EXPECT_EQ(stored.Sched[2][0].StartHour, 8);
    PTZSerialCfg ptz;
    g_NvrDatabase.GetNVRChanPTZCfg(slot, 0, ptz);
    EXPECT_EQ(ptz.Type, 12);
    EXPECT_GE(back.RecordNode, 0);
    EXPECT_EQ(Picture(slot)[572], 0); // sensitivity 5 is device level 0
}

// A device the station logs in to again brings its outputs as they are: one switched on meanwhile (by
// the device or another client) is on for the station too, and the main window is told.
TEST_F(EngineSim, ALoginTakesTheOutputsAsTheDeviceHasThem) {
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    const LONG gate = FirstOutput();
    ASSERT_GE(gate, 0);
    ASSERT_TRUE(core.SysSetAlarmOut(gate, FALSE));

    // The device goes away; while the station cannot reach it, another client switches its output on.
    sim->Stop();
    core.SysDisconnectAll();
    theApp.ResetConfig();
    theApp.LoadConfig();
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    OMBRA_DEVICE_INFO info{};
    const int32_t other = OMBRA_Login(cfg.address.c_str(), sim->Port(), "admin", "12345", &info);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(OMBRA_SetAlarmOut(other, 0, 1));
    OMBRA_Logout(other);
    ASSERT_EQ(sim->AlarmOutputBits() & 1u, 1u);

    core.SysReconnectDevices();
    ASSERT_GE(theApp.m_Dev[slot].LoginHandle, 0);
    EXPECT_TRUE(core.SysAlarmOutOn(gate));
    EXPECT_TRUE(WaitFor([&] { return ToldOn(gate); }));
}

// A device whose session the SDK restores by itself (the station does not log in again) may have
// switched its outputs meanwhile: after the reconnect the station takes them as the device has them,
// and the main window is told.
TEST_F(EngineSim, ASessionTheSdkRestoresBringsTheOutputsAsTheDeviceHasThem) {
    OMBRA_SetDVRMessCallBack(&CDevAlarmChan::MessageCallBack);
    ASSERT_TRUE(OMBRA_SetExceptionCallBack_V30(0, nullptr, &CDevAlarmChan::ExceptionCallBack, nullptr));
    ASSERT_EQ(
        core.m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack, INFINITE),
        1);
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    ASSERT_EQ(core.m_DevAlarmChan.AddDevice(slot), 1);
    ASSERT_TRUE(WaitFor([&] { return sim->AlarmClients() == 1; }));
    const LONG gate = FirstOutput();
    ASSERT_GE(gate, 0);
    ASSERT_TRUE(core.SysSetAlarmOut(gate, FALSE));
    const LONG login = theApp.m_Dev[slot].LoginHandle;
    ASSERT_EQ(core.SysStartDeviceThreads(600000, 20), 0);

    // The device goes away, switches its output on by itself and comes back; the SDK logs in again
    // under the same handle and reopens the alarm channel.
    sim->Stop();
    sim->SetAlarmOutput(0, true);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    EXPECT_TRUE(WaitFor([&] { return core.SysAlarmOutOn(gate) != FALSE; }));
    EXPECT_EQ(theApp.m_Dev[slot].LoginHandle, login); // the station did not log in itself
    EXPECT_TRUE(WaitFor([&] { return ToldOn(gate); }));
    core.SysStopDeviceThreads();
    core.m_DevAlarmChan.Stop();
}

TEST_F(EngineSim, AnImportTheDatabaseRefusesKeepsTheSettingsInMemory) {
    ASSERT_EQ(core.SysAddCamera(Request(false)), -1);
    NvrDevSlot& dev = theApp.m_Dev[slot];
    dev.Camera.Param.MoveDetect.Sensitivity = 5;
    ASSERT_EQ(g_NvrDatabase.SetNVRMoveDetect(slot, 0, dev.Camera.Param.MoveDetect), 1);
    // The picture settings are saved before the detection: a refusal there leaves them unwritten too.
    CameraViewCfg view;
    view.Brightness = 77;
    ASSERT_EQ(g_NvrDatabase.SetNVRCameraView(slot, 0, view), 1);
    const auto storedBrightness = [&] {
        CameraViewCfg v;
        g_NvrDatabase.GetNVRCameraView(slot, 0, v);
        return v.Brightness;
    };
    const auto logout = [&] {
        ASSERT_GE(dev.LoginHandle, 0);
        OMBRA_Logout(dev.LoginHandle);
        dev.LoginHandle = -1;
    };
    {
        tavo::test::RefusedWrites refused({"MoveDetect"});
        ASSERT_TRUE(refused.Active());
        ASSERT_GE(core.SysLoginDevice(slot, TRUE, FALSE), 0);
    }
    EXPECT_EQ(StoredSettings(dev).MoveDetect.Sensitivity, 5);
    EXPECT_EQ(storedBrightness(), 77);
    logout();
    ASSERT_GE(core.SysLoginDevice(slot, TRUE, FALSE), 0);
    EXPECT_EQ(StoredSettings(dev).MoveDetect.Sensitivity, 3); // the system's default
    EXPECT_NE(storedBrightness(), 77);                        // the device's
    MoveDetectCfg stored;
    g_NvrDatabase.GetNVRMoveDetect(slot, 0, stored);
    EXPECT_EQ(stored.Sensitivity, 3);
    logout();
}

TEST_F(EngineSim, ARefusedLoginIsNotTriedAgainForTheSameBoxInOnePass) {
    for (LONG s : {1, 2}) {
        NvrDevSlot& dev = theApp.m_Dev[s];
        dev.IsUsed = 1;
        std::strcpy(dev.DevIP, cfg.address.c_str());
        dev.ServPort = sim->Port();
        std::strcpy(dev.cUserName, "admin");
        std::strcpy(dev.cPassword, "12345");
        dev.Camera.CameraIndex = s - 1;
    }
    sim->SetRefuseLogin(true);
    core.SysReconnectDevices();
    for (LONG s : {1, 2}) {
        EXPECT_LT(theApp.m_Dev[s].LoginHandle, 0);
        EXPECT_EQ(theApp.m_Dev[s].NeedLogin, 0);
    }
    sim->SetRefuseLogin(false);
    core.SysReconnectDevices(); // the next pass tries again
    for (LONG s : {1, 2})
        EXPECT_GE(theApp.m_Dev[s].LoginHandle, 0);
    EXPECT_GE(theApp.m_Dev[2].Camera.MainConnRow, 0);
}

// The engine with four cameras started and stopped over and over while every path that takes its
// locks is busy: data flows into players and recorders, the flow check runs every millisecond, the
// record causes switch (sessions open and ask for the stream header) and the tick runs. A lock cycle
// between these paths hangs a round.
TEST_F(EngineSim, StartsAndStopsWithSeveralCamerasWithoutHanging) {
    constexpr LONG kCameras = 4;
    for (LONG s = 0; s < kCameras; ++s) {
        NvrDevSlot& dev = theApp.m_Dev[s];
        dev.IsUsed = 1;
        std::strcpy(dev.DevIP, cfg.address.c_str());
        dev.ServPort = sim->Port();
        std::strcpy(dev.cUserName, "admin");
        std::strcpy(dev.cPassword, "12345");
        dev.Camera.CameraIndex = s;
    }
    std::atomic<bool> finished{false};
    std::atomic<int> rounds{0};
    std::thread ticker([&] {
        while (!finished) {
            core.m_PulseFilter.TickAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto cycles = std::async(std::launch::async, [&] {
        for (int round = 0; round < 8; ++round) {
            core.SysReconnectDevices();
            core.SysStartDeviceThreads(60000, 1);
            for (int step = 0; step < 40; ++step) {
                for (LONG s = 0; s < kCameras; ++s) {
                    LONG node;
                    {
                        AutoLock chan(theApp.m_Dev[s].ChanLock.get());
                        node = theApp.m_Dev[s].Camera.RecordNode;
                    }
                    core.m_PulseFilter.TriggerRecord(node, step % 2 == 0, RecordManual, 1, step % 3 - 1,
                                                     nullptr, 0);
                    core.m_PulseFilter.SetSchedState(node, (step + s) % 3);
                    core.m_PulseFilter.GetRecordType(node);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            core.SysStopDeviceThreads();
            core.SysDisconnectAll();
            ++rounds;
        }
    });
    const bool done = cycles.wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    if (!done) {
        ADD_FAILURE() << "the engine hung in round " << rounds.load() + 1;
        std::fflush(nullptr);
        std::_Exit(1); // the hung threads cannot be joined
    }
    finished = true;
    ticker.join();
    EXPECT_EQ(rounds.load(), 8);
    EXPECT_GT(store.opens.load(), 0);
}

// One camera's session waits seconds for its record file (a slow disk reserving it): the other
// cameras' writes and streams run on meanwhile, and their frame numbers go on without a restart (a
// stream taken for broken starts again at 0).
TEST_F(EngineSim, ACameraWaitingForItsRecordFileHoldsNoOtherCamerasStream) {
    core.SysSetStreamAnalyser(StreamAnalyserApi());
    constexpr LONG kCameras = 4;
    LONG slots[kCameras];
    for (LONG c = 0; c < kCameras; ++c) {
        AddCameraRequest r = Request();
        r.Channel = BYTE(c);
        ASSERT_EQ(core.SysAddCamera(r), 0) << c;
        slots[c] = slot;
    }
    const LONG waiting = slots[kCameras - 1];
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool held = false, entered = false;
    store.onOpen = [&](WORD camera) {
        if (camera != waiting)
            return;
        std::unique_lock<std::mutex> guard(holdLock);
        entered = true;
        holdChanged.notify_all();
        // Bounded, so that a failing test still ends.
        holdChanged.wait_for(guard, std::chrono::seconds(60), [&] { return !held; });
    };
    const auto writesOf = [&](LONG camera) {
        std::lock_guard<std::mutex> guard(store.writeLock);
        return std::count_if(store.writes.begin(), store.writes.end(),
                             [&](const StoreWrite& w) { return w.camera == camera; });
    };
    const auto rowOf = [&](LONG s) { return theApp.m_Dev[s].Camera.MainConnRow; };
    const auto headerOf = [&](LONG camera) {
        std::vector<BYTE> head(64);
        LONG length = 0;
        if (core.SysGetStreamHead(rowOf(camera), 0, head.data(), &length) != 0)
            length = 0;
        head.resize(static_cast<size_t>(length));
        return head;
    };
    // The frame numbers of the video frames in what the camera's recording wrote so far (a frame may
    // take several writes).
    const auto framesOf = [&](LONG camera, const std::vector<BYTE>& header) {
        std::vector<int32_t> numbers;
        if (header.size() != 40u)
            return numbers;
        std::vector<BYTE> data;
        {
            std::lock_guard<std::mutex> guard(store.writeLock);
            for (const StoreWrite& w : store.writes)
                if (w.camera == camera && w.dataType != StoreDataHeader)
                    data.insert(data.end(), w.data.begin(), w.data.end());
        }
        streamformat::DemuxOptions options;
        options.capacity = data.size() + 1;
        for (const streamformat::StreamFrame& f : streamformat::WalkAll(
                 streamformat::SYSTEM_PRIVATE, header.data(), data.data(), data.size(), true, options))
            if (streamformat::IsVideoKind(f.kind) && f.frameNumber >= 0)
                numbers.push_back(f.frameNumber);
        return numbers;
    };
    const auto headerKept = [&](LONG s) {
        BYTE head[64];
        LONG length = 0;
        return core.SysGetStreamHead(rowOf(s), 0, head, &length) == 0 && length == 40;
    };
    for (LONG c = 0; c < kCameras; ++c)
        ASSERT_TRUE(WaitFor([&] { return headerKept(slots[c]); })) << c;
    for (LONG c = 0; c + 1 < kCameras; ++c) {
        ASSERT_EQ(core.SysSetConnRecord(rowOf(slots[c]), RecordManual, TRUE, 0, -1), 0);
        ASSERT_TRUE(WaitFor([&] { return writesOf(slots[c]) >= 5; })) << c;
    }

    // The last camera starts recording and its session waits for its file.
    {
        std::lock_guard<std::mutex> guard(holdLock);
        held = true;
    }
    auto start = std::async(std::launch::async,
                            [&] { return core.SysSetConnRecord(rowOf(waiting), RecordManual, TRUE, 0, -1); });
    {
        std::unique_lock<std::mutex> guard(holdLock);
        ASSERT_TRUE(holdChanged.wait_for(guard, std::chrono::seconds(30), [&] { return entered; }));
    }
    // Meanwhile every other camera writes on: three seconds of its stream (10 frames a second).
    std::vector<std::vector<BYTE>> headers;
    std::vector<size_t> before;
    for (LONG c = 0; c + 1 < kCameras; ++c) {
        headers.push_back(headerOf(slots[c]));
        before.push_back(framesOf(slots[c], headers[c]).size());
    }
    for (LONG c = 0; c + 1 < kCameras; ++c)
        EXPECT_TRUE(WaitFor([&] { return framesOf(slots[c], headers[c]).size() >= before[c] + 30; },
                            std::chrono::seconds(20)))
            << "camera " << c << " wrote " << framesOf(slots[c], headers[c]).size() - before[c]
            << " frames while another waited";
    {
        std::lock_guard<std::mutex> guard(holdLock);
        held = false;
    }
    holdChanged.notify_all();
    ASSERT_EQ(start.get(), 0);
    ASSERT_TRUE(WaitFor([&] { return writesOf(waiting) >= 5; }));
    core.SysDisconnectAll();
    store.onOpen = nullptr;

    // Each other camera's recording is one stream whose frame numbers only go up.
    for (LONG c = 0; c + 1 < kCameras; ++c) {
        ASSERT_EQ(headers[c].size(), 40u) << c;
        const std::vector<int32_t> numbers = framesOf(slots[c], headers[c]);
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_GT(numbers[i], numbers[i - 1]) << "camera " << c << ": the stream started again";
        EXPECT_GE(numbers.size(), 30u) << c;
    }
}

// The recordings start as at the program's start (the record plan's pass) and the first camera's
// record file takes seconds to open: the cameras after it record from their start meanwhile, neither
// the pass nor the UI thread's look at the waiting camera waits, and the recorders end on time.
TEST_F(EngineSim, ACameraWhoseFileOpensSlowlyHoldsNoOtherCamerasStartNorTheEnd) {
    constexpr LONG kCameras = 4;
    std::vector<LONG> slots;
    for (LONG c = 0; c < kCameras; ++c) {
        AddCameraRequest r = Request();
        r.Channel = BYTE(c);
        ASSERT_EQ(core.SysAddCamera(r), 0) << c;
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    const LONG waiting = slots[0]; // the first the pass comes to
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool held = true, entered = false;
    store.onOpen = [&](WORD camera) {
        if (camera != waiting)
            return;
        std::unique_lock<std::mutex> guard(holdLock);
        entered = true;
        holdChanged.notify_all();
        // Bounded, so that a failing test still ends.
        holdChanged.wait_for(guard, std::chrono::seconds(30), [&] { return !held; });
    };
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(holdLock);
            held = false;
        }
        holdChanged.notify_all();
    };
    struct ReleaseOnExit {
        std::function<void()> release;
        ~ReleaseOnExit() { release(); }
    } releaseOnExit{release};
    const auto headerKept = [&](LONG s) {
        BYTE head[64];
        LONG length = 0;
        return core.SysGetStreamHead(theApp.m_Dev[s].Camera.MainConnRow, 0, head, &length) == 0 &&
               length == 40;
    };
    for (LONG s : slots) {
        ASSERT_TRUE(WaitFor([&] { return headerKept(s); })) << s;
        AutoLock chan(theApp.m_Dev[s].ChanLock.get());
        RecSchedInfo& sched = theApp.m_Dev[s].Camera.Param.RecSched;
        sched.IsRecord = 1;
        sched.TemplateIndex = -1;
        for (auto& day : sched.Sched)
            day[0] = {0, 0, 23, 59, 1, {}};
    }
    const auto writesOf = [&](LONG camera) {
        std::vector<StoreWrite> mine;
        std::lock_guard<std::mutex> guard(store.writeLock);
        for (const StoreWrite& w : store.writes)
            if (w.camera == camera && w.dataType != StoreDataHeader)
                mine.push_back(w);
        return mine;
    };

    core.m_RecPlan.SetActive(1);
    auto pass = std::async(std::launch::async, [&] {
        SYSTEMTIME noon{};
        noon.wHour = 12;
        core.m_RecPlan.Pass(noon);
    });
    {
        std::unique_lock<std::mutex> guard(holdLock);
        ASSERT_TRUE(holdChanged.wait_for(guard, std::chrono::seconds(30), [&] { return entered; }));
    }
    EXPECT_EQ(pass.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the record plan waits for the camera's file";
    // The UI thread's look at the waiting camera (its copy under the camera's lock).
    auto look = std::async(std::launch::async, [&] { return ConfigOwner().Device(waiting).IsUsed; });
    EXPECT_EQ(look.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the UI thread waits for the camera's file";
    for (size_t c = 1; c < slots.size(); ++c) {
        EXPECT_TRUE(WaitFor([&] { return writesOf(slots[c]).size() >= 20; }, std::chrono::seconds(20)))
            << "camera " << slots[c] << " does not record while another waits for its file";
        const std::vector<StoreWrite> written = writesOf(slots[c]);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front().dataType, StoreDataKeyFrame) << "camera " << slots[c];
    }
    EXPECT_TRUE(writesOf(waiting).empty());

    // The end: the recorders stop while the file is still being looked for.
    auto end = std::async(std::launch::async, [&] { core.m_PulseFilter.Stop(); });
    const bool ended = end.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> guard(holdLock);
        EXPECT_TRUE(ended && held) << "the end waits for the camera's file";
    }
    release();
    end.wait();
    EXPECT_TRUE(core.m_PulseFilter.WaitOpens(60000));
    EXPECT_EQ(core.m_PulseFilter.CloseStore(), 1); // the store left open is given back
    store.onOpen = nullptr;
}

TEST(EngineTables, BitRatesAndFrameRates) {
    const struct {
        LONG code, kbps;
    } rates[] = {{2, 32}, {14, 448}, {15, 512}, {16, 640}, {23, 2048}, {0, 512}, {99, 512}};
    for (const auto& r : rates)
        EXPECT_EQ(BitrateIndexToKbps(r.code), r.kbps) << r.code;
    CompressInfo ci;
    ci.Main.VideoBitrate = 15;
    ci.Sub.VideoBitrate = 0x80008000u;
    ci.Evt.VideoBitrate = 7;
    SysFixCompressBitrates(&ci);
    EXPECT_EQ(ci.Main.VideoBitrate, 0x80000000u | 512u * 1024u);
    EXPECT_EQ(ci.Sub.VideoBitrate, 0x80008000u);
    EXPECT_EQ(ci.Evt.VideoBitrate, 0x80000000u | 128u * 1024u);
    EXPECT_EQ(ci.recCustom + ci.netCustom + ci.evtCustom, 3);
    theApp.ResetConfig();
    theApp.m_Dev[0].Camera.Param.CameraView.VideoFormat = 1;
    EXPECT_EQ(SysFrameRateFromCode(0, 0, nullptr), 30);
    EXPECT_EQ(SysFrameRateFromCode(1, 0, nullptr), 25);
    WORD out = 0;
    EXPECT_EQ(SysFrameRateFromCode(1, 14, &out), 15);
    EXPECT_EQ(out, 15);
    EXPECT_EQ(SysFrameRateFromCode(1, 17, nullptr), 25);
    theApp.ResetConfig();
}

TEST_F(EngineSim, IpServerRegistrationNeedsTheWholeSerialAndAValidAddress) {
    NvrDevSlot& dev = theApp.m_Dev[5];
    dev.IsUsed = 1;
    std::strcpy(dev.DevIP, "127.0.0.1");
    dev.ServPort = 1;
    std::strcpy(dev.cUserName, "admin");
    std::strcpy(dev.cPassword, "12345");
    const std::string serial = "SIM-" + cfg.address;
    std::strcpy(dev.Serial, serial.c_str());
    const LONG port = sim->Port();
    const struct {
        const char* address;
        const char* serial;
    } refused[] = {{cfg.address.c_str(), ""},
                   {cfg.address.c_str(), "SIM-"},
                   {"999.1.1.1", serial.c_str()},
                   {"127.0.0", serial.c_str()},
                   {"127.0.0.1.5", serial.c_str()}};
    // A device not set to be moved by the IP server stays where it is.
    CSysCore::SysIpsoloNewConnCallBack(nullptr, cfg.address.c_str(), nullptr, serial.c_str(), nullptr, port);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");
    dev.IpServerMoves = 1;
    ASSERT_EQ(g_NvrDatabase.SetNVRDeviceInfo(5, dev), 1);
    for (const auto& r : refused) {
        CSysCore::SysIpsoloNewConnCallBack(nullptr, r.address, nullptr, r.serial, nullptr, port);
        EXPECT_STREQ(dev.DevIP, "127.0.0.1") << r.address << " " << r.serial;
    }
    // Nothing answers a login there: the device keeps its address, in memory and in the database.
    CSysCore::SysIpsoloNewConnCallBack(nullptr, cfg.address.c_str(), nullptr, serial.c_str(), nullptr, 1);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");
    EXPECT_EQ(dev.ServPort, 1);
    NvrDevRecord stored;
    ASSERT_EQ(g_NvrDatabase.GetNVRDeviceInfo(5, stored), 1);
    EXPECT_EQ(stored.ServPort, 1);
    EXPECT_EQ(stored.IpServerMoves, 1);
    // A device there lets the station log in but is another one (its own serial differs from the one
    // the registration named): nothing moves.
    std::strcpy(dev.Serial, "KWZQT58316947");
    CSysCore::SysIpsoloNewConnCallBack(nullptr, cfg.address.c_str(), nullptr, dev.Serial, nullptr, port);
    EXPECT_STREQ(dev.DevIP, "127.0.0.1");
    EXPECT_EQ(dev.ServPort, 1);
    std::strcpy(dev.Serial, serial.c_str());
    EXPECT_TRUE(MoveNotices().empty());
    // The device itself: it moves, and the operator is told where from and where to.
    CSysCore::SysIpsoloNewConnCallBack(nullptr, cfg.address.c_str(), nullptr, serial.c_str(), nullptr, port);
    EXPECT_EQ(std::string(dev.DevIP), cfg.address);
    EXPECT_EQ(dev.ServPort, port);
    EXPECT_GE(dev.LoginHandle, 0);
    EXPECT_TRUE(WaitFor([&] { return MoveNotices().size() == 1; }));
    const std::vector<DeviceMove> moves = MoveNotices();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].slot, 5);
    EXPECT_FALSE(moves[0].back);
    EXPECT_EQ(moves[0].from, "127.0.0.1:1");
    EXPECT_EQ(moves[0].to, cfg.address + ":" + std::to_string(port));
}

// A device that follows the IP server goes silent and a stranger that registers its serial and
// answers the station's login gets its camera. The device answering again where the station last
// reached it (from its registration, or found there by the reconnect pass) does not take the
// camera from the stranger, which still answers: the two are a conflict, shown with both
// addresses. Once the stranger falls silent the next pass ends the conflict and the camera goes
// back, both told.
TEST_F(EngineSim, ADeviceAnsweringAgainWhereItWasReachedGetsItsCameraOnceTheStrangerIsSilent) {
    const auto twin = SerialTwin(14);
    devsim::Simulator& stranger = *twin;
    const std::string strangerAddress = TestAddress(14);
    ASSERT_NO_FATAL_FAILURE(AddCameraFollowingTheIpServer());
    const std::string serial = "SIM-" + cfg.address;
    const std::string home = cfg.address + ":" + std::to_string(sim->Port());
    const std::string away = strangerAddress + ":" + std::to_string(stranger.Port());
    const auto registers = [&](const std::string& address, LONG port) {
        return ConfigOwner().ReaddressDevices(serial.c_str(), address.c_str(), port);
    };
    // Not the device's own address before anything moved.
    EXPECT_FALSE(core.SysIsReturnAddress(serial.c_str(), cfg.address.c_str()));
    for (const char* how : {"registration", "reconnect pass"}) {
        SCOPED_TRACE(how);
        const size_t conflicts = ConflictNotices().size();
        sim->SetRefuseLogin(true); // silent
        stranger.SetRefuseLogin(false);
        ASSERT_EQ(registers(strangerAddress, stranger.Port()), ConfigStatus::Ok);
        ASSERT_EQ(At(slot), away);
        EXPECT_TRUE(core.SysIsReturnAddress(serial.c_str(), cfg.address.c_str()));
        EXPECT_FALSE(core.SysIsReturnAddress(serial.c_str(), strangerAddress.c_str()));
        EXPECT_TRUE(WaitFor([&] { return sim->LiveClients() == 0 && stranger.LiveClients() > 0; }));

        sim->SetRefuseLogin(false); // back, while the stranger still answers
        if (std::string(how) == "registration")
            EXPECT_NE(registers(cfg.address, sim->Port()), ConfigStatus::Ok);
        else
            core.SysReconnectDevices();
        EXPECT_EQ(At(slot), away) << "taken from a host that still answers";
        ASSERT_TRUE(WaitFor([&] { return ConflictNotices().size() == conflicts + 1; }));
        const SerialConflictNote begins = ConflictNotices().back();
        EXPECT_FALSE(begins.ended);
        EXPECT_EQ(begins.at, away);
        EXPECT_EQ(begins.other, home);

        stranger.SetRefuseLogin(true); // the stranger falls silent
        core.SysReconnectDevices();
        EXPECT_EQ(At(slot), home);
        EXPECT_FALSE(core.SysIsReturnAddress(serial.c_str(), cfg.address.c_str())) << "forgotten once back";
        EXPECT_FALSE(SerialConflictRuns(slot));
        ASSERT_TRUE(WaitFor([&] { return ConflictNotices().size() == conflicts + 2; }));
        const SerialConflictNote ends = ConflictNotices().back();
        EXPECT_TRUE(ends.ended);
        EXPECT_EQ(ends.at, away);
        EXPECT_EQ(ends.other, home);
        EXPECT_TRUE(WaitFor([&] { return sim->LiveClients() > 0; })) << "streams from the device again";
    }
    EXPECT_TRUE(WaitFor([&] { return MoveNotices().size() == 4; }));
    const std::vector<DeviceMove> moves = MoveNotices();
    ASSERT_EQ(moves.size(), 4u);
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].slot, slot);
        EXPECT_EQ(moves[i].serial, serial);
        EXPECT_EQ(moves[i].back, i % 2 == 1);
        EXPECT_EQ(moves[i].from, i % 2 ? away : home);
        EXPECT_EQ(moves[i].to, i % 2 ? home : away);
    }
    EXPECT_EQ(ConfigOwner().DeleteDevice(slot), ConfigStatus::Ok);
    stranger.Stop();
}

// Through the station's IP server. (a) The device's address really changes: silent at the old
// one, it registers from the new one and its camera follows. A host that then answers its serial
// at the old address, which the reconnect pass tries at every pass, does not take the camera back
// while the device answers where it is: a conflict, shown with both addresses, which ends when
// that host falls silent. (b) A stranger that registered the serial while the device was silent
// holds the camera; the device comes back from a new address, and the IP server refuses its
// registration: the refusal reaches the station as a conflict, and the camera stays with the
// stranger, which answers, until the administrator chooses the address: the camera deleted and
// added at the device's address.
TEST_F(EngineSim, ACameraStaysWithTheHostThatAnswersItsSerial) {
    const std::uint16_t ipServer = StartIpServer();
    ASSERT_GT(ipServer, 0);
    ASSERT_NO_FATAL_FAILURE(AddCameraFollowingTheIpServer());
    const std::string serial = "SIM-" + cfg.address, newAddress = TestAddress(13);
    devsim::SimConfig movedCfg = cfg;
    movedCfg.address = newAddress;
    movedCfg.serial = serial;
    devsim::Simulator moved(movedCfg);
    std::string error;
    ASSERT_TRUE(moved.Start(&error)) << error;
    const std::string home = cfg.address + ":" + std::to_string(sim->Port());
    const std::string there = newAddress + ":" + std::to_string(moved.Port());
    const auto conflicts = [&] { return ConflictNotices(); };

    // (a)
    sim->SetRefuseLogin(true);
    ASSERT_EQ(RegisterWithIpServer(newAddress, ipServer, serial, moved.Port()), 1);
    ASSERT_TRUE(WaitFor([&] { return At(slot) == there; }));
    sim->SetRefuseLogin(false); // a host answers the serial where the device was
    core.SysReconnectDevices();
    EXPECT_EQ(At(slot), there) << "taken back while the device still answers";
    ASSERT_TRUE(WaitFor([&] { return conflicts().size() == 1; }));
    EXPECT_FALSE(conflicts()[0].ended);
    EXPECT_EQ(conflicts()[0].at, there);
    EXPECT_EQ(conflicts()[0].other, home);
    EXPECT_EQ(RegisterWithIpServer(newAddress, ipServer, serial, moved.Port()), 1);
    core.SysReconnectDevices();
    EXPECT_EQ(At(slot), there);
    EXPECT_TRUE(SerialConflictRuns(slot)) << "both still answer";
    sim->SetRefuseLogin(true); // that host falls silent
    core.SysReconnectDevices();
    ASSERT_TRUE(WaitFor([&] { return conflicts().size() == 2; }));
    EXPECT_TRUE(conflicts()[1].ended);
    EXPECT_EQ(conflicts()[1].at, there);
    EXPECT_EQ(conflicts()[1].other, home);
    EXPECT_EQ(At(slot), there);
    EXPECT_TRUE(WaitFor([&] { return moved.LiveClients() > 0; }));

    // (b) A stranger registers the serial while the device is silent and takes the camera.
    const auto twin = SerialTwin(14);
    devsim::Simulator& stranger = *twin;
    const std::string strangerAddress = TestAddress(14);
    const std::string away = strangerAddress + ":" + std::to_string(stranger.Port());
    moved.SetRefuseLogin(true);
    ASSERT_EQ(RegisterWithIpServer(strangerAddress, ipServer, serial, stranger.Port()), 0)
        << "held by the device's address";
    ASSERT_TRUE(WaitFor([&] { return At(slot) == away; })) << "the refused registration moved nothing";
    // The device comes back from another new address: the IP server, the stranger holding the
    // serial, refuses its registration.
    moved.Stop();
    movedCfg.address = TestAddress(15);
    devsim::Simulator back(movedCfg);
    ASSERT_TRUE(back.Start(&error)) << error;
    const std::string backThere = movedCfg.address + ":" + std::to_string(back.Port());
    EXPECT_EQ(RegisterWithIpServer(movedCfg.address, ipServer, serial, back.Port()), 0);
    ASSERT_TRUE(WaitFor([&] { return conflicts().size() == 3; })) << "the refused registration is silent";
    EXPECT_FALSE(conflicts()[2].ended);
    EXPECT_EQ(conflicts()[2].at, away);
    EXPECT_EQ(conflicts()[2].other, backThere);
    EXPECT_EQ(At(slot), away) << "taken from the stranger, which answers";
    // The administrator chooses the device's address on the channel page.
    ASSERT_EQ(ConfigOwner().DeleteDevice(slot), ConfigStatus::Ok);
    ASSERT_TRUE(WaitFor([&] { return conflicts().size() == 4; }));
    EXPECT_TRUE(conflicts()[3].ended);
    AddCameraRequest chosen = Request();
    std::strcpy(chosen.Address, movedCfg.address.c_str());
    chosen.Port = back.Port();
    ASSERT_EQ(ConfigOwner().AddCamera(chosen), ConfigStatus::Ok);
    EXPECT_EQ(At(slot), backThere);
    EXPECT_TRUE(WaitFor([&] { return back.LiveClients() > 0 && stranger.LiveClients() == 0; }));
    EXPECT_EQ(ConfigOwner().DeleteDevice(slot), ConfigStatus::Ok);
    back.Stop();
    stranger.Stop();
}

// A camera moves to a host that answers the station's login but sends no picture: it is not
// online, though it was before the move.
TEST_F(EngineSim, ACameraMovedToAHostThatSendsNoPictureIsNotOnline) {
    ASSERT_NO_FATAL_FAILURE(AddCameraFollowingTheIpServer());
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    ASSERT_TRUE(WaitFor([&] { return ConfigOwner().Device(slot).Camera.Connected == 1; }));
    const auto twin = SerialTwin(14);
    twin->SetHoldLive(true);
    sim->SetRefuseLogin(true);
    std::thread registration([&] {
        EXPECT_EQ(ConfigOwner().ReaddressDevices(dev.Serial, TestAddress(14).c_str(), twin->Port()),
                  ConfigStatus::Ok);
    });
    EXPECT_TRUE(WaitFor([&] { return twin->HeldLiveRequests() == 1; }));
    EXPECT_EQ(ConfigOwner().Device(slot).Camera.Connected, 0) << "online with no picture";
    twin->SetHoldLive(false);
    registration.join();
    sim->SetRefuseLogin(false);
    EXPECT_EQ(ConfigOwner().DeleteDevice(slot), ConfigStatus::Ok);
    twin->Stop();
}

namespace {
// The device alarm reports that reached the engine's handler: kind and address.
std::mutex g_reportLock;
std::vector<std::pair<LONG, std::string>> g_reports;
void NoteReport(LONG kind, const char* address, LONG, LONG) {
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_reports.emplace_back(kind, address);
}
} // namespace

// A device added while the engine runs reports its alarms over the alarm channel at once; the
// channel follows the device to a new address and, when the channel whose login carried it is
// deleted, to the device's other channel; it ends with the device's last channel.
TEST_F(EngineSim, ARunTimeDeviceReportsAlarmsWhereverItsChannelsAre) {
    OMBRA_SetDVRMessCallBack(&CDevAlarmChan::MessageCallBack);
    ASSERT_EQ(core.m_DevAlarmChan.Start(&NoteReport, nullptr, INFINITE), 1); // re-armed by the test
    const auto motionFrom = [&](devsim::Simulator& device, const std::string& address) {
        {
            std::lock_guard<std::mutex> lock(g_reportLock);
            g_reports.clear();
        }
        device.SetAlarm(3, 0, true);
        device.PulseAlarms();
        const bool seen = WaitFor([&] {
            std::lock_guard<std::mutex> lock(g_reportLock);
            return std::count(g_reports.begin(), g_reports.end(),
                              std::make_pair(LONG(AlarmKindMotion), address)) > 0;
        });
        device.SetAlarm(3, 0, false);
        return seen;
    };
    ASSERT_EQ(ConfigOwner().AddCamera(Request()), ConfigStatus::Ok);
    const LONG first = slot;
    EXPECT_TRUE(motionFrom(*sim, cfg.address)) << "added";

    // The device registers from another address, where the IP server moves it.
    devsim::SimConfig movedCfg = cfg;
    movedCfg.address = TestAddress(13);
    movedCfg.serial = "SIM-" + cfg.address;
    devsim::Simulator moved(movedCfg);
    std::string error;
    ASSERT_TRUE(moved.Start(&error)) << error;
    {
        CheckedAutoLock config(ConfigOwner().Lock());
        NvrDevSlot& dev = theApp.m_Dev[first];
        dev.IpServerMoves = 1;
        ASSERT_EQ(g_NvrDatabase.SetNVRDeviceInfo(first, dev), 1);
    }
    sim->SetRefuseLogin(true); // gone from its old address
    ASSERT_EQ(ConfigOwner().ReaddressDevices(movedCfg.serial.c_str(), movedCfg.address.c_str(), moved.Port()),
              ConfigStatus::Ok);
    sim->SetRefuseLogin(false);
    const NvrDevSlot& dev = theApp.m_Dev[first];
    ASSERT_EQ(std::string(dev.DevIP), movedCfg.address);
    ASSERT_GE(core.SysSetDevPicCfg(dev.LoginHandle, dev.StartCamera, nullptr), 1); // motion reported
    core.m_DevAlarmChan.Rearm();
    EXPECT_TRUE(motionFrom(moved, movedCfg.address)) << "moved";

    // A second channel of the device; the first, whose login carried the alarm channel, deleted.
    AddCameraRequest second = Request();
    std::strcpy(second.Address, movedCfg.address.c_str());
    second.Port = moved.Port();
    second.Channel = 1;
    ASSERT_EQ(ConfigOwner().AddCamera(second), ConfigStatus::Ok);
    const LONG other = slot;
    ASSERT_EQ(ConfigOwner().DeleteDevice(first), ConfigStatus::Ok);
    core.m_DevAlarmChan.Rearm();
    EXPECT_TRUE(motionFrom(moved, movedCfg.address)) << "its other channel";
    EXPECT_EQ(core.m_DevAlarmChan.UsedSlots(), 1);

    ASSERT_EQ(ConfigOwner().DeleteDevice(other), ConfigStatus::Ok);
    EXPECT_EQ(core.m_DevAlarmChan.UsedSlots(), 0);
    core.m_DevAlarmChan.Stop();
    moved.Stop();
}

// A host that answers the station's login with a marked camera's serial registers it from
// elsewhere: the camera stays while it still answers at its own address, and moves once it is gone
// from there.
TEST_F(EngineSim, ARegistrationMovesACameraOnlyOnceItsAddressAnswersNoMore) {
    const auto twin = SerialTwin(14);
    devsim::Simulator& fake = *twin;
    const std::string serial = "SIM-" + cfg.address, fakeAddress = TestAddress(14);
    ASSERT_NO_FATAL_FAILURE(AddCameraFollowingTheIpServer());
    EXPECT_NE(ConfigOwner().ReaddressDevices(serial.c_str(), fakeAddress.c_str(), fake.Port()),
              ConfigStatus::Ok);
    EXPECT_EQ(std::string(theApp.m_Dev[slot].DevIP), cfg.address) << "moved while it still answers";
    EXPECT_TRUE(IsDeviceAddress(serial.c_str(), cfg.address.c_str()));
    EXPECT_FALSE(IsDeviceAddress(serial.c_str(), fakeAddress.c_str()));
    sim->SetRefuseLogin(true);
    EXPECT_EQ(ConfigOwner().ReaddressDevices(serial.c_str(), fakeAddress.c_str(), fake.Port()),
              ConfigStatus::Ok);
    sim->SetRefuseLogin(false);
    EXPECT_EQ(std::string(theApp.m_Dev[slot].DevIP), fakeAddress);
    EXPECT_EQ(ConfigOwner().DeleteDevice(slot), ConfigStatus::Ok);
    fake.Stop();
}

// A camera recording by schedule loses its device (the flow check stops its recorder), and the device
// registers from a new address, where the IP server moves it: the camera records again as soon as the
// stream at the new address delivers, with the flow check at its production interval.
TEST_F(EngineSim, ACameraMovedAfterAnOutageRecordsAgain) {
    ASSERT_EQ(ConfigOwner().AddCamera(Request()), ConfigStatus::Ok);
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    {
        CheckedAutoLock config(ConfigOwner().Lock());
        theApp.m_Dev[slot].IpServerMoves = 1;
        ASSERT_EQ(g_NvrDatabase.SetNVRDeviceInfo(slot, dev), 1);
    }
    BYTE head[64];
    LONG headLen = 0;
    ASSERT_TRUE(WaitFor([&] {
        return core.SysGetStreamHead(dev.Camera.MainConnRow, 0, head, &headLen) == 0 && headLen == 40;
    }));
    core.m_PulseFilter.SetSchedState(dev.Camera.RecordNode, 1);
    ASSERT_TRUE(WaitFor([&] { return store.WriteCount() > 5; }));
    ASSERT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), RecordSchedule);

    // The outage: the stream stalls until the flow check marks the camera and stops its recorder.
    sim->SetStall(true);
    ASSERT_TRUE(WaitFor([&] {
        core.SysCheckStreamFlow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return dev.Camera.Connected == 0;
    }));
    ASSERT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), 240);

    devsim::SimConfig movedCfg = cfg;
    movedCfg.address = TestAddress(13);
    movedCfg.serial = "SIM-" + cfg.address;
    devsim::Simulator moved(movedCfg);
    std::string error;
    ASSERT_TRUE(moved.Start(&error)) << error;
    sim->SetRefuseLogin(true); // gone from its old address
    ASSERT_EQ(core.SysStartDeviceThreads(60000, 1000), 0);
    const size_t before = store.WriteCount();
    const auto movedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(ConfigOwner().ReaddressDevices(movedCfg.serial.c_str(), movedCfg.address.c_str(), moved.Port()),
              ConfigStatus::Ok);
    ASSERT_EQ(std::string(dev.DevIP), movedCfg.address);
    const bool records = WaitFor([&] { return store.WriteCount() > before; }, std::chrono::seconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - movedAt).count();
    core.SysStopDeviceThreads();
    EXPECT_TRUE(records) << "no write in 20 s after the move";
    if (records)
        std::printf("the moved camera recorded again %.2f s after the move\n", seconds);
    EXPECT_EQ(core.m_PulseFilter.GetRecordType(dev.Camera.RecordNode), RecordSchedule);
    sim->SetRefuseLogin(false);
    core.SysDisconnectAll();
    moved.Stop();
}

TEST_F(EngineSim, SettingsPushMotionGridPrivacyAndAlarmOutputs) {
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    NvrCamRecord& cam = theApp.m_Dev[slot].Camera;
    const struct {
        DetectRect rect;
        int cells;
        int firstCell;
    } grids[] = {
        {{0, 0, 704, 576}, 396, 0},
        {{32, 32, 64, 64}, 1, 22 + 1},
        {{0, 0, 4000, 4000}, 396, 0}, // beyond the picture: clamped to the grid
        {{640, 544, 65535, 65535}, 2, 17 * 22 + 20},
    };
    for (const auto& g : grids) {
        MoveDetectCfg motion = cam.Param.MoveDetect;
        for (auto& a : motion.Area)
            a = DetectRect();
        motion.Area[0] = g.rect;
        ASSERT_TRUE(core.SysSetChanConfig({slot, 0, 1, &motion, sizeof motion}));
        auto p = Picture(slot);
        EXPECT_EQ(std::count(p.begin() + 176, p.begin() + 176 + 396, 1), g.cells) << g.rect.Right;
        EXPECT_EQ(p[176 + g.firstCell], 1);
    }
    const struct {
        BYTE sensitivity;
        BYTE level;
    } levels[] = {{0, 5}, {5, 0}, {7, 0}, {3, 2}};
    for (const auto& l : levels) {
        MoveDetectCfg motion = cam.Param.MoveDetect;
        motion.Sensitivity = l.sensitivity;
        ASSERT_TRUE(core.SysSetChanConfig({slot, 0, 1, &motion, sizeof motion}));
        EXPECT_EQ(Picture(slot)[572], l.level) << int(l.sensitivity);
    }
    CameraViewCfg view = cam.Param.CameraView;
    for (auto& a : view.HideArea)
        a = HideAreaRect();
    view.HideArea[1] = {10, 20, 30, 40};
    view.HideArea[3] = {50, 60, 70, 80};
    ASSERT_TRUE(core.SysSetChanConfig({slot, 0, 0, &view, sizeof view}));
    auto p = Picture(slot);
    HideAreaRect areas[4];
    std::memcpy(areas, &p[848], 32);
    EXPECT_EQ(areas[0].Left, 10);
    EXPECT_EQ(areas[1].Left, 50);
    EXPECT_EQ(areas[2].Width, 0);
    CompressInfo compress = cam.Param.Compress;
    EXPECT_EQ(core.SysSetChanConfig({slot, 0, 4, &compress, 51}), 0);

    // An inverted output sends the opposite value.
    RelayDeviceRecord& out = theApp.m_Relay[32];
    ASSERT_EQ(out.HasAdded, 1);
    out.Mode = 1;
    ConfigOwner().PublishAlarmConfig(); // written into memory directly: the relay path reads the copy
    EXPECT_TRUE(core.SysSetAlarmOut(32, TRUE));
    EXPECT_EQ(sim->AlarmOutputBits() & 1, 0u);
    EXPECT_TRUE(core.SysSetAlarmOut(32, FALSE));
    EXPECT_EQ(sim->AlarmOutputBits() & 1, 1u);

    core.SysPTZControl(cam.MainConnRow, 21, 0, 4);
    EXPECT_FALSE(sim->LastPtz(0).empty());
}

// A settings block whose read fails (timed out, refused) is never written back: every read-change-
// write of the engine leaves the device's blocks as they were.
TEST_F(EngineSim, BlocksThatCouldNotBeReadAreNotWrittenBack) {
    auto block = [&](DWORD command, LONG index, DWORD size) {
        std::vector<BYTE> b(size, 0);
        DWORD got = 0;
        EXPECT_TRUE(OMBRA_GetDVRConfig(theApp.m_Dev[slot].LoginHandle, command, index, b.data(), size, &got));
        return b;
    };
    auto blocks = [&](LONG channel) {
        return std::vector<std::vector<BYTE>>{block(200, channel, 892), block(204, channel, 36),
                                              block(110, channel, 400), block(114, 0, 272),
                                              block(116, 0, 152)};
    };
    ASSERT_EQ(core.SysAddCamera(Request()), 0);
    NvrDevSlot& dev = theApp.m_Dev[slot];
    const LONG login = dev.LoginHandle, channel = dev.StartCamera;
    const auto before = blocks(channel);
    const auto secondBefore = blocks(channel + 1);

    sim->SetRefuseConfigReads(true);
    ChanParam param = dev.Camera.Param;
    param.MoveDetect.Sensitivity = 1;
    param.PTZSerial.Baudrate = 3;
    EXPECT_EQ(core.SysSetDevPicCfg(login, channel, nullptr), 0);
    EXPECT_EQ(core.SysSetDevAlarmInCfg(login, 0, nullptr), 0);
    EXPECT_EQ(core.SysSetDevAlarmOutCfg(login, 0), 0);
    EXPECT_EQ(core.SysArmAlarmIn(32, 1), 0);
    for (LONG selector : {0, 1, 3, 5, 7}) {
        const void* data = selector == 0   ? static_cast<const void*>(&param.CameraView)
                           : selector == 1 ? static_cast<const void*>(&param.MoveDetect)
                           : selector == 3 ? static_cast<const void*>(&param.ShelterDetect)
                           : selector == 5 ? static_cast<const void*>(&param.PTZSerial)
                                           : static_cast<const void*>(&param);
        const DWORD size = selector == 0   ? sizeof param.CameraView
                           : selector == 1 ? sizeof param.MoveDetect
                           : selector == 3 ? sizeof param.ShelterDetect
                           : selector == 5 ? sizeof param.PTZSerial
                                           : sizeof param;
        EXPECT_EQ(core.SysSetChanConfig({slot, 0, selector, data, size}), 0) << selector;
    }
    // A second camera of the device added while reads fail keeps the device's compression block.
    AddCameraRequest second = Request();
    second.Channel = 1;
    LONG secondSlot = -1;
    second.SlotOut = &secondSlot;
    ASSERT_EQ(core.SysAddCamera(second), 0);
    EXPECT_EQ(theApp.m_Dev[secondSlot].Camera.Param.CameraView.Brightness, 128); // the defaults
    sim->SetRefuseConfigReads(false);
    EXPECT_EQ(blocks(channel), before);
    EXPECT_EQ(blocks(channel + 1), secondBefore);
}

TEST_F(EngineSim, AddWithoutLoginAndRefusedStationDevices) {
    ASSERT_EQ(core.SysAddCamera(Request(false)), -1);
    EXPECT_EQ(theApp.m_Dev[slot].IsUsed, 1);
    EXPECT_EQ(theApp.m_Dev[slot].Camera.RecordNode, -1);
    EXPECT_EQ(theApp.m_Dev[slot].Camera.MainConnRow, -1);
    EXPECT_EQ(theApp.m_Sensor[32].HasAdded, 1);
    EXPECT_EQ(theApp.m_Sensor[33].HasAdded, 0);
    ASSERT_TRUE(WaitFor([&] { return wnd.Count(1149) == 1; }));
    EXPECT_EQ(wnd.Count(1154), 0u);
    // The second channel of the same device adds no alarm inputs.
    AddCameraRequest second = Request(false);
    second.Channel = 1;
    ASSERT_EQ(core.SysAddCamera(second), -1);
    EXPECT_EQ(theApp.m_Sensor[33].HasAdded, 0);
    {
        // A delete the database refuses keeps the device in the engine and answers failure.
        tavo::test::RefusedWrites refused({"DeviceInfo"});
        ASSERT_TRUE(refused.Active());
        EXPECT_EQ(core.SysDelDevice(slot), 0);
        EXPECT_EQ(theApp.m_Dev[slot].IsUsed, 1);
        EXPECT_EQ(theApp.m_Sensor[32].HasAdded, 1);
    }
    EXPECT_EQ(core.SysDelDevice(slot), 1);
    EXPECT_EQ(theApp.m_Sensor[32].HasAdded, 1); // still used by the other channel
    EXPECT_EQ(core.SysDelDevice(0), 1);
    EXPECT_EQ(theApp.m_Sensor[32].HasAdded, 0);
    ASSERT_TRUE(
        WaitFor([&] { return wnd.Count(1146) == 1 && wnd.Count(1151) == 1 && wnd.Count(1147) == 2; }));

    devsim::SimConfig station = cfg;
    station.address = TestAddress(12);
    station.deviceType = 253;
    devsim::Simulator self(station);
    std::string error;
    ASSERT_TRUE(self.Start(&error)) << error;
    AddCameraRequest r = Request();
    std::strcpy(r.Address, station.address.c_str());
    r.Port = self.Port();
    slot = -1;
    EXPECT_EQ(core.SysAddCamera(r), -1);
    EXPECT_EQ(slot, -1);
    for (const NvrDevSlot& d : theApp.m_Dev)
        EXPECT_EQ(d.IsUsed, 0);
    self.Stop();
}

} // namespace

// While an add and then the reconnect pass log in to a device that does not answer, the
// configuration lock (which a device-protocol login and remote configuration take) and the
// device-change lock are free.
TEST_F(EngineSim, ALoginToASlowDeviceHoldsNoConfigurationOrDeviceLock) {
    const std::string address = TestAddress(12);
    tavo::test::SilentHost device(address);
    ASSERT_GT(device.port, 0);
    AddCameraRequest request = Request();
    std::strcpy(request.Address, address.c_str());
    request.Port = device.port;
    for (const std::string step : {"add", "reconnect"}) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            if (step == "add")
                EXPECT_EQ(ConfigOwner().AddCamera(request), ConfigStatus::Ok); // added, not logged in
            else
                core.SysReconnectDevices();
            done = true;
        });
        const bool loggingIn = device.WaitForRequest();
        if (loggingIn) {
            CheckedAutoLock config(ConfigOwner().Lock());
            CheckedAutoLock devLock(core.m_DevChangeLock);
            EXPECT_FALSE(done.load()) << step << ": the locks were held over the login";
        }
        device.DropConnections();
        worker.join();
        ASSERT_TRUE(loggingIn) << step;
    }
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(theApp.m_Dev[slot].IsUsed);
    EXPECT_LT(theApp.m_Dev[slot].LoginHandle, 0);
}

// A camera's streams open on a device that takes the stream connection and does not answer: a
// rename and a delete of the camera go through meanwhile. The open, answered after the delete,
// finds its slot gone, closes what it opened and gives its login back. Opened by an add, by the
// reconnect pass after its login, and by a move to a new address.
TEST_F(EngineSim, AStreamOpenOnASilentDeviceKeepsNoRenameOrDeleteWaiting) {
    devsim::SimConfig movedCfg = cfg; // the same device at a new address
    movedCfg.address = TestAddress(13);
    movedCfg.serial = "SIM-" + cfg.address;
    devsim::Simulator moved(movedCfg);
    std::string error;
    ASSERT_TRUE(moved.Start(&error)) << error;
    const LONG kSlot = theApp.m_FirstNetSlot;
    auto request = [&](bool login) {
        AddCameraRequest r = Request(login);
        r.Slot = kSlot;
        return r;
    };
    for (const std::string opener : {"add", "reconnect", "move"}) {
        SCOPED_TRACE(opener);
        if (opener == "reconnect") {
            ASSERT_EQ(ConfigOwner().AddCamera(request(false)), ConfigStatus::Ok);
        } else if (opener == "move") {
            ASSERT_EQ(ConfigOwner().AddCamera(request(true)), ConfigStatus::Ok);
            theApp.m_Dev[kSlot].IpServerMoves = 1;
        }
        devsim::Simulator& device = opener == "move" ? moved : *sim;
        sim->SetRefuseLogin(opener == "move"); // a device that moves is gone from its old address
        device.SetHoldLive(true);
        std::thread worker([&] {
            if (opener == "add")
                EXPECT_EQ(ConfigOwner().AddCamera(request(true)), ConfigStatus::Ok);
            else if (opener == "reconnect")
                core.SysReconnectDevices();
            else
                EXPECT_EQ(ConfigOwner().ReaddressDevices(movedCfg.serial.c_str(), movedCfg.address.c_str(),
                                                         moved.Port()),
                          ConfigStatus::Ok);
        });
        const bool held = WaitFor([&] { return device.HeldLiveRequests() == 1; });
        if (held) {
            EXPECT_EQ(ConfigOwner().SetCameraName(kSlot, "Yard"), ConfigStatus::Ok);
            EXPECT_EQ(device.HeldLiveRequests(), 1) << "the rename waited for the stream open";
            EXPECT_EQ(ConfigOwner().DeleteDevice(kSlot), ConfigStatus::Ok);
            EXPECT_EQ(device.HeldLiveRequests(), 1) << "the delete waited for the stream open";
        }
        device.SetHoldLive(false);
        worker.join();
        sim->SetRefuseLogin(false);
        ASSERT_TRUE(held);
        EXPECT_FALSE(theApp.m_Dev[kSlot].IsUsed);
        for (const StreamConn& conn : core.m_Conn)
            EXPECT_EQ(conn.inUse.load(), 0);
        EXPECT_TRUE(WaitFor([&] {
            return sim->Sessions() + moved.Sessions() == 0 && sim->LiveClients() + moved.LiveClients() == 0;
        })) << "logins "
            << sim->Sessions() + moved.Sessions() << ", streams " << sim->LiveClients() + moved.LiveClients();
    }
}

// The relay linkage of "stay on" alarms along the whole alarm path: the simulators report, the alarm
// channel, filter and handler raise and end the alarms, the relay thread switches the simulators'
// outputs. An edited linkage switches its new output at the next begin, not the old one; after a
// device is deleted, its output number goes to the next device, whose output no alarm that held the
// old one switches or keeps on.
TEST_F(EngineSim, StayOnAlarmsSwitchTheOutputsOfTheirLinkageAsItIsNow) {
    devsim::SimConfig secondCfg = cfg, thirdCfg = cfg;
    secondCfg.address = TestAddress(15);
    secondCfg.channels = 1;
    thirdCfg.address = TestAddress(16);
    thirdCfg.channels = 1;
    devsim::Simulator second(secondCfg), third(thirdCfg);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    ASSERT_TRUE(third.Start(&error)) << error;
    OMBRA_SetDVRMessCallBack(&CDevAlarmChan::MessageCallBack);
    ASSERT_EQ(
        core.m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack, INFINITE),
        1);
    core.m_SysLogQueue.SetWriter(SysLogWriter());
    core.SysAlarmModuleInit();
    core.m_AlarmFilter.SetEndDelay(2);
    const auto add = [&](devsim::Simulator& device) {
        AddCameraRequest r = Request();
        std::strcpy(r.Address, device.Config().address.c_str());
        r.Port = device.Port();
        EXPECT_EQ(ConfigOwner().AddCamera(r), ConfigStatus::Ok);
        return slot;
    };
    // The station's number of a simulator's first output.
    const auto firstOutput = [&](devsim::Simulator& device) {
        DWORD ip = 0;
        ConvertIPAddress(const_cast<char*>(device.Config().address.c_str()), &ip, 1);
        for (LONG i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS; ++i)
            if (ConfigOwner().Relay(i).HasAdded && ConfigOwner().Relay(i).DevIP == ip &&
                ConfigOwner().Relay(i).byIndex == 0)
                return i;
        return LONG(-1);
    };
    const LONG camera = add(*sim);
    const LONG secondSlot = add(second);
    const LONG gate = firstOutput(*sim), door = gate + 1, secondGate = firstOutput(second);
    ASSERT_GE(gate, 0);
    ASSERT_GE(secondGate, 0);
    const auto stayOn = [](LONG output) {
        TrigParam t;
        InitTrigParam(&t);
        t.EnableHandle = 1;
        t.HandleType = 0x10;
        t.RelayOut[output / 32] = 1u << (output % 32);
        t.RelayOutTime = CRelayRefresher::Forever;
        return t;
    };
    const auto linkMotion = [&](const TrigParam& t) {
        MoveDetectCfg motion = StoredSettings(theApp.m_Dev[camera]).MoveDetect;
        motion.Enable = 1;
        motion.Trig = t;
        ASSERT_EQ(ConfigOwner().SetMoveDetect(camera, motion), ConfigStatus::Ok);
    };
    // The simulator's first alarm input (the station's first input of its device) raises alarms.
    LONG input = -1;
    for (LONG i = theApp.m_AlarmBoxInputs; i < MAX_ALARM_INPUTS && input < 0; ++i)
        if (ConfigOwner().Sensor(i).HasAdded && ConfigOwner().Sensor(i).byIndex == 0)
            input = i;
    ASSERT_GE(input, 0);
    const auto linkInput = [&](const TrigParam& t) {
        SensorDeviceRecord in = ConfigOwner().Sensor(input);
        in.IsUsed = in.Enable = 1;
        in.Trig = t;
        ASSERT_EQ(ConfigOwner().SetSensor(input, in), ConfigStatus::Ok);
        ASSERT_GE(core.SysSetDevAlarmInCfg(theApp.m_Dev[camera].LoginHandle, 0, nullptr), 1);
    };
    // One alarm of the simulator's source (3: motion of channel 1, 0: input 1) from its first report
    // until `on` holds, and on to its end.
    const auto alarm = [&](int type, const std::function<bool()>& on) {
        sim->SetAlarm(type, 0, true);
        sim->PulseAlarms();
        const bool seen = WaitFor(on);
        sim->SetAlarm(type, 0, false);
        // Its end drops the linkage the alarm was raised with.
        const bool ended = WaitFor([&] {
            AutoLock lock(core.m_ActiveLinkageLock.get());
            return core.m_ActiveLinkage.empty();
        });
        return seen && ended;
    };
    const auto bits = [](devsim::Simulator& device) { return device.AlarmOutputBits() & 3u; };

    // The motion switches the gate, which stays on; the operator switches it off.
    linkMotion(stayOn(gate));
    ASSERT_TRUE(alarm(3, [&] { return bits(*sim) == 1u; }));
    EXPECT_EQ(bits(*sim), 1u);
    EXPECT_TRUE(core.SysAlarmOutOn(gate)); // what the live view's output tree shows
    ASSERT_TRUE(core.SysSetAlarmOut(gate, FALSE));
    EXPECT_FALSE(core.SysAlarmOutOn(gate));
    // Linked to the door instead: the next motion switches the door and leaves the gate off.
    linkMotion(stayOn(door));
    EXPECT_TRUE(alarm(3, [&] { return (bits(*sim) & 2u) != 0; })) << bits(*sim);
    EXPECT_EQ(bits(*sim), 2u);

    // The input switches the second device's first output for good; the device is deleted, and the
    // third device takes its output number.
    linkInput(stayOn(secondGate));
    ASSERT_TRUE(alarm(0, [&] { return bits(second) == 1u; }));
    ASSERT_EQ(ConfigOwner().DeleteDevice(secondSlot), ConfigStatus::Ok);
    add(third);
    ASSERT_EQ(firstOutput(third), secondGate);
    EXPECT_FALSE(core.SysAlarmOutOn(secondGate));
    // The input's linkage forgot the output; linked to the gate (switched off again), it switches the
    // gate alone.
    EXPECT_EQ(ConfigOwner().Sensor(input).Trig.RelayOut[secondGate / 32], 0u);
    ASSERT_TRUE(core.SysSetAlarmOut(gate, FALSE));
    linkInput(stayOn(gate));
    EXPECT_TRUE(alarm(0, [&] { return (bits(*sim) & 1u) != 0; }));
    EXPECT_EQ(bits(third), 0u);
    // A motion that holds the third device's output 2 s switches it off after them: no earlier
    // alarm keeps it on.
    TrigParam brief = stayOn(secondGate);
    brief.RelayOutTime = 2;
    linkMotion(brief);
    EXPECT_TRUE(alarm(3, [&] { return bits(third) == 1u; }));
    EXPECT_TRUE(WaitFor([&] { return bits(third) == 0u; }));
    // The input's linkage names no output any more: the gate is held by nothing (and no later test
    // finds it held).
    TrigParam none = stayOn(gate);
    none.RelayOut[gate / 32] = 0;
    linkInput(none);
    EXPECT_EQ(core.m_RelayRefresher.References(gate), 0);

    core.SysAlarmModuleExit();
    core.m_DevAlarmChan.Stop();
    third.Stop();
    second.Stop();
}
