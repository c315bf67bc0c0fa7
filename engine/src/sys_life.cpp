// The engine's start and stop: SysInit brings every module up in order and, when a step fails,
// stops what it had started before answering -1; SysUninit stops everything in the reverse order.
#include "sdk/alervo/alervo.h"
#include "core/tool_list.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/device_address.h"
#include "engine/engine_log.h"
#include "engine/serial_conflict.h"
#include "engine/thread_stop.h"
#include "sdk/ipsolo/ipsolo.h"
#include "sdk/ombra/ombra_sdk.h"
#include "panturo/panturo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Adapts the IP server's callback to SysIpsoloNewConnCallBack: the integer arguments are dropped,
// null goes in their place, and only the low 16 bits of the port are kept. A port value of
// 0x11F40, for instance, is passed on as 0x1F40, which is 8000.
int IpsoloNewConnection(uintptr_t, const char* address, uintptr_t, const char* serial, uintptr_t,
                        uint32_t port) {
    return CSysCore::SysIpsoloNewConnCallBack(nullptr, address, nullptr, serial, nullptr,
                                              static_cast<LONG>(port & 0xFFFF));
}
// A registration from where the station has the device, or from where it last reached the device
// before registrations moved it elsewhere, takes the device's serial back in the IP server's table
// from another host that registered it.
int IpsoloCurrentAddress(const char* serial, const char* address) {
    // The return address is looked up only when the address is not the device's present one.
    // Either match answers 1, and 0 means that neither test knows the address.
    return IsDeviceAddress(serial, address) || theApp.m_sys.SysIsReturnAddress(serial, address) ? 1 : 0;
}
int IpsoloRefusedRegistration(const char* address, const char* serial, uint32_t port, const char* holder) {
    return SysIpsoloRefusedRegistration(address, serial, static_cast<LONG>(port & 0xFFFF), holder);
}
// Ignores its arguments and answers 0, so the server gets no device data through this callback.
int IpsoloDeviceIP(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
    return 0;
}

// The steps of SysInit that leave something to undo, in their order.
enum InitStep {
    // Numbering starts at 1 because 0 means that nothing has been reached yet. UndoInit compares
    // these values with >=, so a new step has to stand at the place where SysInit starts it.
    StepEvents = 1,
    StepUIThread,
    StepCheckThread,
    StepIpsolo,
    StepSdk,
    StepPanturo,
    StepForwarding,
    StepAlarmBox,
    StepLoadBox,
    StepSms,
    StepAlarmChan,
    StepStore,
    StepTrigger,
    StepLogins,
    StepRecPlan,
    StepReconnect,
};

} // namespace

// Gives null unless the store was opened and its disk object is open too, so callers must test the
// result. The object stays a part of m_PulseFilter and is not the caller's to delete.
CDiskClass* CSysCore::SysGetDiskClass() {
    return m_PulseFilter.StoreOpen() && m_PulseFilter.Store().IsOpen() ? &m_PulseFilter.Store() : nullptr;
}

// Returns free space in whole units of 1048576 bytes, rounded down: 5368709120 free bytes give
// 5120. A 0 can mean a full drive, a drive type not accepted here, or a failed query; the caller
// cannot tell them apart.
DWORD GetDiskFreeMB(char letter) {
    char root[4] = {letter, ':', '\\', 0};
    const UINT type = GetDriveType(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOTE && type != DRIVE_REMOVABLE)
        return 0;
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceEx(root, &available, &total, &free))
        return 0;
    // Uses the free space of the whole volume, not `available`, which can be smaller where the
    // user has a disk quota.
    return static_cast<DWORD>(free.QuadPart / 1048576ull);
}

// ---- the UI alarm thread ----

DWORD WINAPI CSysCore::SysAlarmUIThread(LPVOID parameter) {
    CSysCore* self = static_cast<CSysCore*>(parameter);
    // The exit event comes first because WaitForMultipleObjects reports the lowest signalled
    // index: when both events are set, the exit wins over waiting alarms.
    const HANDLE events[2] = {self->m_UIAlarmQueue.GetExitEvent(), self->m_UIAlarmQueue.GetDataEvent()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // Only the data event keeps the loop going. The exit event ends the thread, and so does a
        // failed wait, which would otherwise repeat without pause.
        if (r != WAIT_OBJECT_0 + 1)
            return 0;
        DevMsg msg;
        if (!self->m_UIAlarmEnable || self->m_Quitting || !self->m_UIAlarmQueue.Pop(msg))
            continue;
        // The 64-bit id is split over the two message parameters, high half first. An alarm that
        // begins with id 0x0000000200000005 is posted as message 0x480 with 2 and 5; its end is
        // posted as 0x481 with the same pair.
        self->m_MainWndMsgQueue.PostMsg(msg.begin ? 0x480 : 0x481, static_cast<DWORD>(msg.id >> 32),
                                        static_cast<LONG>(static_cast<DWORD>(msg.id)));
    }
}

// ---- time sync ----

void CSysCore::SysTimeSyncTick(const SYSTEMTIME& now) {
    // CheckTime counts hours from 1, and 0 turns the daily sync off. A value of 3 makes the sync
    // due from 02:00, and 24 makes it due from 23:00.
    const LONG checkTime = static_cast<LONG>(ConfigOwner().NetParam().CheckTime);
    // Due from the hour on, once a day: a check that misses the exact second still syncs that day.
    const LONG today = now.wYear * 400 + now.wMonth * 32 + now.wDay;
    // The key is not a real day count but differs for each date. 31 December adds 12 * 32 + 31 =
    // 415 to its year's base, and the next 1 January adds 400 + 33 = 433, so the keys do not
    // collide across the year's end.
    bool sync = false;
    if (checkTime > 0 && checkTime <= 24 && now.wHour >= checkTime - 1 && m_LastTimeSyncDay != today) {
        // The day is marked before the sync runs, so a sync that fails is not tried again by the
        // daily check until the next day.
        m_LastTimeSyncDay = today;
        sync = true;
    }
    // Reading and clearing in one atomic step keeps a request that arrives in between for the next
    // tick. Requests made since the last tick, and a daily sync due now, merge into one sync.
    if (m_TimeSyncRequest.exchange(0))
        sync = true;
    if (sync)
        SysSyncDeviceTime();
}

// ---- discovery responder ----

// Answers the discovery tools of the local network with this station's identity. A station
// without an Ethernet adapter it may capture on runs on without answering.
void CSysCore::SysStartBrix() {
    // On failure the pointer is set to null, which is what SysStopBrix tests before it touches the
    // module.
    if (InitBRIXModule(&m_pBrix) != 1) {
        m_pBrix = nullptr;
        EngineLog().Printf("discovery responder: cannot be created");
        return;
    }
    const NetRecord net = ConfigOwner().NetParam();
    std::memset(&m_BrixIdentity, 0, sizeof m_BrixIdentity);
    // The precision limits the read to the size of DvrName, so a name that fills the whole field
    // without a terminating zero is not read past its end.
    std::snprintf(m_BrixIdentity.stationName, sizeof m_BrixIdentity.stationName, "%.*s",
                  static_cast<int>(sizeof net.DvrName), net.DvrName);
    m_BrixIdentity.port = 20480;
    m_BrixIdentity.number = net.ClientPort;
    m_BrixIdentity.channels = 64;
    m_BrixIdentity.number2 = 1;
    std::snprintf(m_BrixIdentity.version, sizeof m_BrixIdentity.version, "%s", m_VersionText.c_str());
    std::snprintf(m_BrixIdentity.identity, sizeof m_BrixIdentity.identity, "%s", BrixIdentityTextSetting());
    const char* shared = BrixSharedTextSetting();
    // The identity is a member, so the address passed here remains valid after this method
    // returns. When opening fails, m_pBrix is kept, and SysStopBrix still releases the module
    // later.
    if (m_pBrix->Open(shared, static_cast<int>(std::strlen(shared)), &m_BrixIdentity, nullptr, nullptr) !=
        0) {
        EngineLog().Printf("discovery responder: no network adapter could be opened");
        OutputDebugStringA("discovery responder: no network adapter could be opened");
        return;
    }
    if (m_pBrix->StartRecv() != 0)
        EngineLog().Printf("discovery responder: not receiving");
}

// Clearing the pointer after the release makes a second call do nothing. It is also correct when
// SysStartBrix could not create the module.
void CSysCore::SysStopBrix() {
    if (!m_pBrix)
        return;
    m_pBrix->StopRecv();
    ReleaseBRIXModule(m_pBrix);
    m_pBrix = nullptr;
}

// ---- start ----

int CSysCore::SysInit(SERVICE_PARAM params) {
    // Holds the last step that UndoInit must take back. The fail lambda captures it by reference
    // and so sees its value at the moment of failure, whichever step that is.
    int reached = 0;
    auto fail = [&](const char* line) {
        if (line)
            OutputDebugStringA(line);
        UndoInit(reached);
        return -1;
    };
    // m_FailInitStep names a step that is to be treated as failed even though it worked, which
    // lets a test run the undo path from there.
    auto failing = [&](int step) { return m_FailInitStep == step; };
    m_Quitting = 0;
    for (LONG& on : m_nAlarmInSwitch)
        on = 1;
    SysLoadCardChannels();

    // Both events are manual-reset and start unsignalled. Once set, m_hStopEvent stays set, so one
    // signal reaches the reconnect thread and the web server thread alike.
    m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hReconnectMutex = CreateMutex(nullptr, FALSE, nullptr);
    m_hCheckStreamStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hCheckStreamMutex = CreateMutex(nullptr, FALSE, nullptr);
    reached = StepEvents;

    m_UIAlarmQueue.Alloc(1024);
    // An exit event still set from an earlier stop would end the new UI alarm thread at its first
    // wait.
    ResetEvent(m_UIAlarmQueue.GetExitEvent());
    m_hAlarmUIThread = CreateThread(nullptr, 0, &CSysCore::SysAlarmUIThread, this, 0, nullptr);
    // The step counts as reached before the thread is checked, because the ring is already
    // allocated and has to be freed even if the thread could not be created.
    reached = StepUIThread;
    if (!m_hAlarmUIThread || failing(StepUIThread))
        return fail("QV-TRACE SysInit CreateThread SysAlarmUIThread Failed !");

    // TAVO_IPSERVER_PORT moves the registration port; the query port is the next one. Set before the
    // web server's thread starts: it keeps clear of them.
    if (const char* moved = std::getenv("TAVO_IPSERVER_PORT")) {
        const int p = std::atoi(moved);
        // 65535 is refused because the query port is one higher and must still fit in 16 bits;
        // 65534 is the largest value taken and gives the pair 65534 and 65535. Text that is not a
        // number becomes 0 through atoi and is refused as well.
        if (p > 0 && p < 65535) {
            m_IpsoloPorts[0] = static_cast<WORD>(p);
            m_IpsoloPorts[1] = static_cast<WORD>(p + 1);
        } else {
            EngineLog().Printf("TAVO_IPSERVER_PORT \"%.16s\" is not a port: the IP server keeps %d", moved,
                               static_cast<int>(m_IpsoloPorts[0]));
        }
    }
    m_checkMs = 1000;
    m_hCheckStreamThread = CreateThread(nullptr, 0, &CSysCore::SysCheckStreamThread, this, 0, nullptr);
    if (m_WebServerMain)
        m_hWebServerThread = CreateThread(nullptr, 0, &CSysCore::SysWebServerThread, this, 0, nullptr);
    reached = StepCheckThread;

    InitIpsoloLib();
    // Set before StartStationIpServer is called, so the undo stops the server and closes the
    // library whether or not the server came up. A server that does not start does not end
    // SysInit.
    reached = StepIpsolo;

    OMBRA_Init();
    OMBRA_SetConnectTime(5000, 3);
    OMBRA_SetDVRMessCallBack(&CDevAlarmChan::MessageCallBack);
    OMBRA_SetReconnect(5000, 1);
    if (!OMBRA_SetExceptionCallBack_V30(0, nullptr, &CDevAlarmChan::ExceptionCallBack, nullptr))
        OMBRA_GetLastError();
    reached = StepSdk;

    (void)StartStationIpServer(*this); // logged

    ModuleInitiate();
    SysStartBrix();
    reached = StepPanturo;

    // Tested while `reached` is still StepPanturo, so a failure here does not stop an alarm upload
    // that was not yet started.
    if (!GetNetBufferMag() || failing(StepForwarding))
        return fail("QV-TRACE SysInit GetNetBufferMag Failed !");
    reached = StepForwarding;
    if (m_Services) {
        const NetRecord net = ConfigOwner().NetParam();
        m_Services->StartAlarmUpload(net.AlarmIP, net.AlarmPort);
    }

    m_FunAlarm.Init(&CSysCore::SysAlarmBoxInCallBack);
    reached = StepAlarmBox;

    if (theApp.m_sysEquip.boxIsAdd) {
        CToolList list;
        // The test hook is asked before malloc, so a simulated failure has no memory to give back.
        void* node = failing(StepLoadBox) ? nullptr : std::malloc(sizeof(AlarmBoxParam));
        if (!node)
            return fail("QV-TRACE SysInit malloc node.m_pbuf Failed !");
        std::memcpy(node, &theApp.m_sysEquip.AlarmBox, sizeof(AlarmBoxParam));
        // The node is freed here only if the list refuses it. Once AddNode has answered 0 the list
        // holds the pointer, and the failure path of LoadParam below must not free it.
        if (list.AddNode(nullptr, 0, 0, 0, 0, 0, node, nullptr) != 0) {
            std::free(node);
            return fail("QV-TRACE SysInit tList.AddNode Failed !");
        }
        if (m_FunAlarm.LoadParam(&list, theApp.m_sysEquip.byAlmComPort) != 0)
            return fail(
                "QV-TRACE SysInit theApp.m_sys.m_FunAlarm.LoadParam(&tList,theApp.m_sysEquip.byAlmComPort) "
                "Failed !");
    }
    // Reached without an alarm box too. The undo of this step is SysStopDDNS, so it has to be set
    // before the DDNS configuration is applied just below.
    reached = StepLoadBox;

    SysSetDDNSConfig(ConfigOwner().Ddns());
    SysApplyDDNSConfig();

    if (m_Services && !m_Services->StartSms(theApp.m_sysEquip))
        return fail("QV-TRACE SysInit  new CSmsService Failed !");
    if (failing(StepSms))
        return fail("QV-TRACE SysInit  new CSmsService Failed !");
    reached = StepSms;

    const int armed = m_DevAlarmChan.Start(&CSysCore::SysDevMsgCallBack, &CSysCore::SysDevExceptionCallBack);
    // Set before the result is tested, so that a Start that failed part of the way is still
    // followed by Stop.
    reached = StepAlarmChan;
    if (!armed || failing(StepAlarmChan))
        return fail("QV-TRACE SysInit CDevAlarmChan::Start Failed !");

    SysSetRecordDataCallBack(&CPulseFilter::OnStreamData);
    params.pErrorCb = &CSysCore::SysStoreErrorCallBack;
    // A store that does not open is reported to the main window but does not end the start. With
    // disks configured, they are checked one by one and the store is tried once more with the
    // usable ones.
    if (m_PulseFilter.OpenStore(&params) != 1) {
        if (params.diskNum == 0) {
            m_MainWndMsgQueue.PostMsg(0x484, 19, 0);
        } else {
            char kept[26]{};
            int count = 0;
            for (int i = 0; i < params.diskNum && i < 26; ++i) {
                const char letter = params.diskLetters[i];
                const int state = CheckDisk(letter);
                if (state == 0)
                    m_MainWndMsgQueue.PostMsg(0x484, 7, letter);
                else if (state == 1)
                    m_MainWndMsgQueue.PostMsg(0x484, 18, letter);
                else if (state == 2)
                    kept[count++] = letter;
            }
            // With D, E and F configured and E in state 0, the window gets code 7 for E, `kept`
            // holds D and F, and diskNum becomes 2. If no disk is kept there is no second try.
            // Only the local copy of params changes, as it was passed by value.
            if (count > 0) {
                params.diskNum = static_cast<BYTE>(count);
                std::memset(params.diskLetters, 0, sizeof params.diskLetters);
                std::memcpy(params.diskLetters, kept, static_cast<size_t>(count));
                m_PulseFilter.OpenStore(&params);
            }
        }
    }
    reached = StepStore;

    m_PulseFilter.Start();
    reached = StepTrigger;

    // One flag for each slot: 0 for unused, 1 for an ordinary device, 2 for one with the large
    // buffer model. Slots marked local are dropped first and so count as unused here and in the
    // login loop.
    LONG flags[MAX_DEV_SLOTS]{};
    for (LONG s = 0; s < MAX_DEV_SLOTS; ++s) {
        NvrDevSlot& dev = theApp.m_Dev[s];
        if (dev.IsUsed && dev.IsLocal)
            dev.IsUsed = 0;
        flags[s] = dev.IsUsed ? (dev.IsLargeBufferModel ? 2 : 1) : 0;
    }
    // The buffers are set up before the first stream is connected below.
    GetNetBufferMag()->Init(flags);
    for (LONG s = theApp.m_FirstNetSlot; s < MAX_DEV_SLOTS; ++s) {
        NvrDevSlot& dev = theApp.m_Dev[s];
        if (!dev.IsUsed)
            continue;
        ++theApp.m_UsedDevCount;
        ++m_CameraCount;
        // A large-buffer device costs two units of the budget: two ordinary devices and one large
        // one take 4. The budget is charged before the login, so a device that cannot be reached
        // still counts.
        theApp.m_StreamBudget -= dev.IsLargeBufferModel ? 2 : 1;
        if (dev.NeedLogin && SysLoginDevice(s, FALSE) >= 0) {
            const ChanParam param = StoredSettings(dev);
            SysSetChanConfig({s, 0, 7, &param, sizeof param});
            {
                // The channel lock covers only the write to the camera record. It is let go before
                // the stream is connected and taken again to store the row, so the connection is
                // not made under it.
                AutoLock chan(dev.ChanLock.get());
                dev.Camera.RecordNode = m_PulseFilter.CompoundAlarm(s, 0);
            }
            const LONG row = SysConnectMainStream(s, 0);
            {
                AutoLock chan(dev.ChanLock.get());
                dev.Camera.MainConnRow = row;
            }
            // The slot number travels in the upper 16 bits: slot 3 is sent as 196608. The device
            // stays in use after a failed connection and is still added to the alarm channel
            // below.
            if (row < 0)
                m_MainWndMsgQueue.PostMsg(0x482, 12, s << 16);
        }
        m_DevAlarmChan.AddDevice(s);
    }
    // Inputs below m_AlarmBoxInputs are passed over here. Of the rest, only those in use with a
    // handle of 0 or more are armed.
    for (LONG i = theApp.m_AlarmBoxInputs; i < MAX_ALARM_INPUTS; ++i) {
        const SensorDeviceRecord input = ConfigOwner().Sensor(i);
        if (input.IsUsed && input.Handle >= 0)
            SysArmAlarmIn(i, -1);
    }
    // Set after the loops and before the test hook, so a failure from here on also disconnects the
    // devices logged in above.
    reached = StepLogins;
    if (failing(StepLogins))
        return fail("QV-TRACE SysInit failed after the logins (test)");

    m_RecPlan.Start();
    m_RecPlan.SetActive(1);
    reached = StepRecPlan;

    // TAVO_RECONNECT_MS shortens the pass interval for test runs (a device that comes up late).
    const char* interval = std::getenv("TAVO_RECONNECT_MS");
    // An interval that is unset, zero, negative or not a number falls back to 60000 ms, one
    // minute.
    m_reconnectMs = interval && std::atoi(interval) > 0 ? static_cast<DWORD>(std::atoi(interval)) : 60000;
    // Set before the thread is created, so the request for a pass is already there when the thread
    // begins to run.
    m_ReconnectNow = 1;
    m_hReconnectThread = CreateThread(nullptr, 0, &CSysCore::SysReconnectThread, this, 0, nullptr);
    reached = StepReconnect;
    if (!m_hReconnectThread || failing(StepReconnect))
        return fail("QV-TRACE SysInit CreateThread SysReconnectThread Failed !");
    // The decode channels are open before a TV-wall layout, a live camera or a playback window is
    // shown on the TV outputs.
    SysOpenTVWallDevice();
    // Set only once the whole start has succeeded; the failure paths go through UndoInit, which
    // clears it.
    m_Running = 1;
    return 0;
}

// The callbacks are set before the server runs, so that its first registration already finds them.
// The answer is false when either StartServer or RunServer fails, and the ports tried are logged.
bool StartStationIpServer(CSysCore& core) {
    SetNewConnectionCallBack(&IpsoloNewConnection);
    SetGetDeviceIPCallBack(&IpsoloDeviceIP);
    SetCurrentAddressCallBack(&IpsoloCurrentAddress);
    SetRefusedRegistrationCallBack(&IpsoloRefusedRegistration);
    if (StartServer(core.m_IpsoloPorts[0], core.m_IpsoloPorts[1]) && RunServer())
        return true;
    EngineLog().Printf("IP server did not start on ports %d and %d", static_cast<int>(core.m_IpsoloPorts[0]),
                       static_cast<int>(core.m_IpsoloPorts[1]));
    return false;
}

// Stops, in reverse, what SysInit had started up to `reached`.
void CSysCore::UndoInit(int reached) {
    // Raised before anything is stopped, so that threads still running can see the stop. Each test
    // below is true for the reached step and those before it: a failure in LoadParam, with
    // `reached` at StepAlarmBox, starts at m_FunAlarm.Release and leaves DDNS and SMS alone.
    m_Quitting = 1;
    m_Running = 0;
    if (reached >= StepReconnect) {
        SetEvent(m_hStopEvent);
        JoinStoppedThread(m_hReconnectThread, 3000, "the reconnect thread");
    }
    if (reached >= StepRecPlan)
        m_RecPlan.Stop();
    if (reached >= StepLogins)
        SysDisconnectAll();
    if (reached >= StepTrigger)
        m_PulseFilter.Stop();
    if (reached >= StepStore)
        m_PulseFilter.CloseStore();
    if (reached >= StepAlarmChan)
        m_DevAlarmChan.Stop();
    if (reached >= StepSms && m_Services)
        m_Services->StopSms();
    if (reached >= StepLoadBox)
        SysStopDDNS();
    if (reached >= StepAlarmBox)
        m_FunAlarm.Release();
    if (reached >= StepForwarding && m_Services)
        m_Services->StopAlarmUpload();
    if (reached >= StepPanturo) {
        SysStopBrix();
        ModuleRelease();
    }
    if (reached >= StepSdk)
        OMBRA_Cleanup();
    if (reached >= StepIpsolo) {
        StopServer();
        FiniIpsoloLib();
    }
    if (reached >= StepCheckThread) {
        SetEvent(m_hCheckStreamStop);
        JoinStoppedThread(m_hCheckStreamThread, 1000, "the check-stream thread");
        // Set here as well because a start that failed before the reconnect thread has not
        // signalled it yet, and the web server thread waits for it. Setting it twice does no harm.
        SetEvent(m_hStopEvent);
        JoinStoppedThread(m_hWebServerThread, 3000, "the web server thread");
    }
    if (reached >= StepUIThread) {
        // Signal, join, free: the thread pops from the ring until it ends.
        m_UIAlarmQueue.SetExitEvent();
        JoinStoppedThread(m_hAlarmUIThread, 1000, "the UI alarm thread");
        m_UIAlarmQueue.Free();
    }
    // Closed last, after the joins of the threads that use them. Setting each handle to null lets
    // a second pass skip it.
    for (HANDLE* h : {&m_hStopEvent, &m_hReconnectMutex, &m_hCheckStreamStop, &m_hCheckStreamMutex})
        if (*h) {
            CloseHandle(*h);
            *h = nullptr;
        }
}

// ---- stop ----

int CSysCore::SysUninit() {
    // Every thread and server stops with no lock held: a thread waiting for a lock held here would
    // never end, and its join never return (LOCKING.md). The reconnect pass takes the device-change
    // lock slot by slot and sees the stop at the next one.
    m_Quitting = 1;
    SetEvent(m_hCheckStreamStop);
    JoinStoppedThread(m_hCheckStreamThread, 1000, "the check-stream thread");
    EngineLog().Printf("exit check stream thread ");
    SetEvent(m_hStopEvent);
    JoinStoppedThread(m_hReconnectThread, 3000, "the reconnect thread");
    EngineLog().Printf("exit reconnect device thread ");
    // The IP server next: a registration arriving from now on moves no device, and one being
    // handled sees the stop before its next login.
    StopServer();
    FiniIpsoloLib();
    EngineLog().Printf("Stop Ipsolo module");
    // The UI alarm thread reads the ring: it ends before the ring is freed.
    m_UIAlarmQueue.SetExitEvent();
    JoinStoppedThread(m_hAlarmUIThread, 1000, "the UI alarm thread");
    m_UIAlarmQueue.Free();
    EngineLog().Printf("exit alarm que ");
    EngineLog().Printf("exit process message que thread ");
    SysAlarmModuleExit();
    EngineLog().Printf("exit deal alarm module ");
    m_RecPlan.Stop();
    EngineLog().Printf("exit record plan module");
    // The web server ends on the stop event set above.
    JoinStoppedThread(m_hWebServerThread, 3000, "the web server thread");
    EngineLog().Printf("exit web server handle module ");
    SysCloseTVWallDevice();
    EngineLog().Printf("Release TV wall decode device");
    EngineLog().Printf("~_~ start disconnect all IPC");
    {
        // The devices are let go under the device-change lock, so that no add, delete or move
        // changes a slot meanwhile; no thread is joined under it.
        CheckedAutoLock devLock(m_DevChangeLock);
        // Starts at the first network slot, the same range that SysInit logged in.
        for (LONG s = theApp.m_FirstNetSlot; s < MAX_DEV_SLOTS; ++s) {
            NvrDevSlot& dev = theApp.m_Dev[s];
            if (!dev.IsUsed)
                continue;
            // The PTZ state is read and cleared under the channel lock; the commands go out without it.
            NvrCamRecord& cam = dev.Camera;
            LONG row, state[6];
            {
                AutoLock chan(dev.ChanLock.get());
                row = cam.MainConnRow;
                std::copy(cam.PtzState, cam.PtzState + 6, state);
            }
            // Entry f is the command for state f, so if only state[1] is set, just command 2 is
            // sent.
            static const LONG controls[3] = {29, 2, 3};
            for (int f = 0; f < 3; ++f)
                if (state[f])
                    SysPTZControl(row, controls[f], 1, 0);
            // state[3] says whether a cruise is active, and state[4] holds its number counted from
            // 0, while the command counts from 1: a stored 0 is sent as 1.
            if (state[3])
                SysPTZCruise(row, 38, state[4] + 1, 0, 0);
            if (state[5])
                SysPTZTrack(row, 35);
            {
                AutoLock chan(dev.ChanLock.get());
                // Index 4 is left out because it is a number and not a flag; it is read only when
                // state[3] is set.
                for (int f : {0, 1, 2, 3, 5})
                    cam.PtzState[f] = 0;
            }
            m_DevAlarmChan.RemoveDevice(dev.DevIP);
        }
        SysDisconnectAll();
    }
    EngineLog().Printf("~_~ disconnect all IPC");
    // Runs after the block above has released the device-change lock, and before the SDK that
    // delivers the alarm channel's callbacks is cleaned up.
    m_DevAlarmChan.Stop();
    m_PulseFilter.Stop();
    ModuleRelease();
    EngineLog().Printf("Release PTZ control module");
    OMBRA_Cleanup();
    EngineLog().Printf("Release Net SDK");
    for (HANDLE* h : {&m_hStopEvent, &m_hReconnectMutex, &m_hCheckStreamStop, &m_hCheckStreamMutex})
        if (*h) {
            CloseHandle(*h);
            *h = nullptr;
        }
    m_FunAlarm.Release();
    EngineLog().Printf("Release alarmbox module");
    // m_Services may be null, in which case SysInit started neither SMS nor the alarm upload.
    if (m_Services) {
        m_Services->StopSms();
        m_Services->StopAlarmUpload();
    }
    EngineLog().Printf("Release netalarm upload module");
    SysStopBrix();
    EngineLog().Printf("Release Brix module");
    SysStopDDNS();
    EngineLog().Printf("Release ddns module");
    // m_Running stays set until everything is down; during the stop it is m_Quitting that tells
    // the other threads.
    m_Running = 0;
    return 0;
}
