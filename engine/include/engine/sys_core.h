// CSysCore: the engine. This file holds the members of device logins, stream connections and
// fan-out, recording, camera registration and the channel settings push; the engine's own life
// cycle (start and stop of all modules) builds on them.
#pragma once

#include "brixcontrol/brixcontrol.h"
#include "core/lock.h"
#include "core/settings_records.h"
#include "engine/alarm.h"
#include "engine/config_limits.h"
#include "engine/mainwnd_queue.h"
#include "engine/neighbours.h"
#include "engine/rec_plan.h"
#include "engine/record_trigger.h"
#include "engine/syslog_queue.h"
#include "platform/win32/win32.h"

#include "quarvane/quarvane.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct NvrDevRecord;
struct CompressInfo;

enum { MAX_CONN_ROWS = 128, MAX_STREAM_RECORDS = 128, MAX_PREVIEW_PORTS = 8, STREAM_HEAD_MAX = 64 };

// One open camera: its main and sub real-play handles and the players attached to it.
struct StreamConn {
    std::atomic<LONG> inUse{0}; // read without the row lock to skip free rows
    LONG device = -1;
    LONG camera = -1;
    LONG kind = 0; // 2: network stream
    LONG mainHandle = -1;
    LONG subHandle = -1;
    LiveLock lock;
    IStreamSink* ports[MAX_PREVIEW_PORTS]{};
    LONG portIsSub[MAX_PREVIEW_PORTS]{};
    IStreamSink* editor = nullptr;
};

// State of one real-play handle. The SDK's handle is looked up in this table (handle field), so
// the table does not depend on the values the SDK hands out.
struct StreamRecord {
    std::atomic<LONG> handle{-1};
    LONG row = -1;
    LONG isMain = 0;
    LONG reserved = 0;
    void* analyser = nullptr;
    BYTE mainHead[STREAM_HEAD_MAX]{};
    LONG mainHeadLen = 0;
    BYTE subHead[STREAM_HEAD_MAX]{};
    LONG subHeadLen = 0;
    DWORD byteCount = 0; // stream data received, headers not counted (the flow check's measure)
    DWORD lastByteCount = 0;
    DWORD stillChecks = 0;
    // The main stream's gaps between data, in checks, under the row lock: a slow camera's stream is
    // still only after three of its gaps.
    StreamPace pace;
    // Set while the handle's data callback runs: a callback that waits (a recorder waiting for its
    // file) holds the stream's data back, a silence of the station's own and not of the device.
    std::atomic<LONG> delivering{0};
    LiveLock lock;
};

// The add-camera request of the device list.
struct AddCameraRequest {
    char CameraName[32]{};
    char CameraIdPrefix[32]{};
    char Address[16]{};
    LONG Port = 0;
    LONG Channel = 0;
    LONG Login = 1;
    LONG LargeStream = 0;
    char User[32]{};
    char Password[32]{};
    LONG* SlotOut = nullptr;
    LONG Slot = -1; // a free network slot to take; -1: the first free one
};

// The argument of SysSetChanConfig.
struct ChanConfigRequest {
    LONG device;
    LONG channel;
    LONG selector;
    const void* data;
    DWORD size;
};

// The TV wall's live feed: one data block of a camera's main stream for a decode channel paired
// with that camera.
typedef void (*TVWallFeedCallBack)(const BYTE* data, DWORD length, LONG camera, LONG decoder);

// The DDNS updater the engine starts and stops with its DDNS record (the network services carry it).
class IDdnsService {
public:
    virtual ~IDdnsService() = default;
    // Starts the updater with the record (nothing when it runs already); 0 when started.
    virtual int StartDdns(const DdnsConfig& config) = 0;
    // Stops it and waits for its thread; 0.
    virtual int StopDdns() = 0;
};

// The web server's main call: serves `root` on `port` (or one of the next five) until `stop` is
// set, then answers 0; -1 when it could not start.
typedef int (*WebServerMainFn)(int port, const char* root, const char* defaultPage, HANDLE stop);

// Posted to the main window when a recording disk fills in the mode that does not overwrite: the
// window shows the system alarm notice and clears the notice flag when the operator closes it.
constexpr UINT kDiskFullNoticeMessage = 0x7F12;

typedef void (*RecordDataCallBack)(LONG device, LONG channel, LONG skip, const BYTE* data, DWORD length,
                                   LONG kind, DWORD timeLow, DWORD timeHigh, LONG row);

class CSysCore {
public:
    CSysCore();
    ~CSysCore();
    CSysCore(const CSysCore&) = delete;
    CSysCore& operator=(const CSysCore&) = delete;

    // ---- members ----
    CPulseFilter m_PulseFilter;
    RecPlan m_RecPlan;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hReconnectMutex = nullptr;
    HANDLE m_hReconnectThread = nullptr;
    HANDLE m_hCheckStreamThread = nullptr;
    HANDLE m_hCheckStreamStop = nullptr;
    HANDLE m_hCheckStreamMutex = nullptr;
    std::atomic<LONG> m_Running{0};
    std::atomic<LONG> m_ReconnectNow{0};
    std::atomic<LONG> m_Quitting{0};
    std::atomic<bool> m_DiskFullNotice{false};
    StreamConn m_Conn[MAX_CONN_ROWS];
    StreamRecord m_StreamRec[MAX_STREAM_RECORDS];
    std::atomic<RecordDataCallBack> m_RecordDataCallBack{nullptr};
    LiveLock m_EditPlayerLock;
    LiveLock m_PortLock[MAX_CONN_ROWS];
    SysLogQueue m_SysLogQueue;
    MainWndMsgQueue m_MainWndMsgQueue;
    BYTE m_DevMainHead[64][STREAM_HEAD_MAX]{};
    LONG m_DevMainHeadLen[64]{};
    BYTE m_DevSubHead[64][STREAM_HEAD_MAX]{};
    LONG m_DevSubHeadLen[64]{};
    LONG m_TVWallMode = 0;
    LONG m_TVWallOutput[16];
    LONG m_TVWallCamera[16];
    // Guards the TV-wall map, its feed and the kept device stream headers above; taken under a
    // stream record's lock, and the feed runs under it (so a cleared map has no feed running).
    LiveLock m_TVWallLock;
    std::atomic<TVWallFeedCallBack> m_TVWallFeed{nullptr};
    CheckedLock m_DevChangeLock;
    // A stream open of a device slot runs with no lock held (SysConnectCamera): the slot is marked
    // under the device-change lock, one open per slot at a time. A delete, move or disconnect of the
    // slot meanwhile marks it changed and leaves the login the open uses to the opener
    // (LeaveLoginToOpener), which then closes what it opened and logs that login out.
    struct SlotOpen {
        bool open = false;
        bool changed = false;
        LONG login = -1; // the login the open uses; -1 once it was left to the opener
    };
    SlotOpen m_SlotOpen[MAX_DEV_SLOTS] TAVO_GUARDED_BY(m_DevChangeLock);
    // Where a slot's camera goes back to: the address the station had the device at before
    // IP-server registrations moved it elsewhere. A registration is unauthenticated, so the device
    // answering its serial there again takes the camera back at once (SysReaddressDevices), and the
    // reconnect pass keeps trying there while the camera is elsewhere. Valid while the slot keeps
    // the serial and the address the last move gave it (ReturnOf). Under m_ReturnLock, taken last:
    // the IP server's connection threads read them with the configuration lock, never the
    // device-change lock, which the engine's stop holds while it waits for those threads.
    struct ReturnAddress {
        char serial[48] = {};
        char address[16] = {};
        LONG port = 0;
        char movedTo[16] = {}; // where the last move put the camera
        LONG movedPort = 0;
    };
    LiveLock m_ReturnLock;
    ReturnAddress m_Return[MAX_DEV_SLOTS];
    // The slot's valid return address, or null; m_ReturnLock held, and the configuration or the
    // device-change lock (the slot's address changes under both).
    const ReturnAddress* ReturnOf(LONG slot);
    // The moves the exception window shows (kNoticeDeviceMoved), the latest kMoves by number.
    static constexpr DWORD kMoves = 64;
    LiveLock m_MovesLock;
    DeviceMove m_Moves[kMoves];
    DWORD m_MoveCount = 0;
    StreamAnalyserApi m_Analyser;
    std::string m_LocalAddress; // the PC's first IPv4 address, alarm host of the devices
    LONG m_CameraCount = 0;

    // ---- alarms ----
    CAlarmFilter m_AlarmFilter;
    IAlarmServices* m_Services = nullptr;
    CDevAlarmChan m_DevAlarmChan;
    CAlarmBoxWrap m_FunAlarm;
    std::atomic<BYTE> m_AlarmOutOn[MAX_ALARM_OUTPUTS]{}; // the outputs' last successful switch
    DevMsgQueue m_DevMsgQueue{&CSysCore::DealAlarmThunk, this};
    AlarmSoundPlayer m_SoundPlayer;
    CPtzLinkQueue m_PtzLinkQueue{nullptr};
    CRelayRefresher m_RelayRefresher{nullptr};
    std::map<ULONGLONG, TrigParam> m_ActiveLinkage; // the linkage in force at each open alarm's begin
    LiveLock m_ActiveLinkageLock;
    std::atomic<LONG> m_UIAlarmEnable{0};
    MsgQueue<DevMsg> m_UIAlarmQueue;
    HANDLE m_hAlarmUIThread = nullptr;
    std::string m_MailPictureFolder;
    std::atomic<LONG> m_TimeSyncRequest{0};
    LONG m_LastTimeSyncDay = -1; // day (year * 400 + day of year) of the last daily sync
    // The network alarm device page's test: every network alarm input goes to it, no alarm raised.
    typedef void (*NetIOTestHook)(LONG kind, const char* address, LONG input, LONG value);
    NetIOTestHook m_NetIOTestHook = nullptr;
    LiveLock m_NetIOTestLock;
    typedef void (*DetectTestHook)(LONG device, LONG type);
    DetectTestHook m_DetectHook = nullptr;
    LONG m_DetectDevice = -1;
    LONG m_DetectType = -1;
    LiveLock m_DetectLock;
    typedef void (*AlarmInTestHook)(int input, DWORD box);
    AlarmInTestHook m_AlarmInTestHook = nullptr;
    LiveLock m_AlarmInTestLock;

    // ---- life of the device threads ----
    void SysSetRecordDataCallBack(RecordDataCallBack callback) { m_RecordDataCallBack = callback; }
    void SysSetStreamAnalyser(const StreamAnalyserApi& api) { m_Analyser = api; }
    // Starts the reconnect thread (a pass at once, then every `intervalMs`) and the check-stream
    // thread (one flow check every `checkMs`).
    int SysStartDeviceThreads(DWORD intervalMs = 60000, DWORD checkMs = 1000);
    void SysStopDeviceThreads();
    void SysDisconnectAll();

    // ---- streams ----
    int SysConnectMainStream(LONG device, LONG camera);
    // Opens the row's sub stream (through its camera's slot): 1 when the row has it.
    int SysConnectSubStream(LONG row);
    // Opens what a device slot's camera lacks of its streams: the main stream, and the sub stream
    // for a large-buffer model or when `withSub` asks for it, in the camera's MainConnRow (a new row
    // when it has none). The open runs with no lock held; the streams are kept only when the slot
    // still has the same login afterwards. The row; -1 when the device or the rows refused the main
    // stream; -2 when nothing was opened (no login, the slot changed or another open runs for it).
    LONG SysConnectCamera(LONG slot, bool withSub = false);
    // Whether the slot's camera lacks a stream that SysConnectCamera opens.
    bool StreamsMissing(LONG slot) TAVO_REQUIRES(m_DevChangeLock);
    // See SlotOpen: true when `login` is the one an open in progress uses, which now gives it back.
    bool LeaveLoginToOpener(LONG slot, LONG login) TAVO_REQUIRES(m_DevChangeLock);
    // A real-play handle of the login's channel with its stream record, not yet in a row; -1.
    int32_t OpenStream(LONG login, LONG channel, bool sub, const char* name);
    // Ends a handle opened by OpenStream and frees its record.
    void CloseStream(int32_t handle);
    // A free connection row taken for the device slot's camera, with no handle yet; -1 when none.
    LONG TakeConnRow(LONG device, LONG camera);
    // Puts an opened handle into the device's row as its main or sub stream and gives it the data
    // callback; false when the row has that stream already or is no longer the device's.
    [[nodiscard]] bool KeepStream(LONG row, LONG device, int32_t handle, bool sub);
    int SysDisconnectStream(LONG row);
    int SysGetStreamHead(LONG row, LONG sub, BYTE* buffer, LONG* length);
    int SysAddPreviewPort(LONG row, IStreamSink* player, LONG sub);
    void SysSetConnPortSlot(LONG row, LONG port, LONG value);
    int SysRemovePreviewPort(LONG row, LONG port);
    bool SysSetConnEditPlayer(LONG row, IStreamSink* player);
    void SysClearConnEditPlayer(LONG row);
    int SysSetConnRecord(LONG row, LONG type, BOOL on, LONG pre, LONG post);
    int SysSetCamRecord(LONG device, LONG type, BOOL on, LONG pre, LONG post);
    int SysCapturePicture(LONG row, const char* file, BOOL bmp);
    static void SysRealDataCallBack(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size,
                                    void* user);
    void SysCheckStreamFlow();
    void SysKeepDevStreamHead(LONG device, const BYTE* header, LONG length, BOOL main);
    StreamRecord* FindStreamRecord(LONG handle);

    // ---- logins ----
    int SysLoginDevice(LONG slot, BOOL import, BOOL notify = TRUE);
    void SysReconnectDevices();
    void SysTryReturnAddresses();
    static bool SysProbeTcp(const char* address, LONG port);
    static int SysIpsoloNewConnCallBack(void* context, const char* address, void* reserved,
                                        const char* serial, void* reserved2, LONG port);
    static int SysIpsoloGetDevIPCallBack(void*, void*, void*, void*, void*, void*, void*, void*) { return 0; }
    bool SysFindDevicesBySerial(const char* address, LONG port, const char* serial, LONG* count, LONG* slots);
    int SysReaddressDevices(const char* address, LONG port, LONG count, const LONG* slots);
    // The locked part of SysReaddressDevices: moves the slots to the logins made at the new address;
    // `reopen` gets, per slot, 1 to open its streams again with the sub stream, 0 without, -1 none.
    int SysMoveDevices(const char* address, LONG port, LONG count, const LONG* slots,
                       std::vector<int32_t>& logins, std::vector<int>& reopen);
    // Whether `address` is where a device of `serial` moved away from by IP-server registrations
    // answered last (its return address): the IP server lets the device take its serial back there.
    bool SysIsReturnAddress(const char* serial, const char* address);
    // Keeps a move for the exception window; its number, the notice's lParam.
    LONG SysNoteDeviceMove(const DeviceMove& move);
    // The move of that number, while it is among the latest kept.
    bool SysDeviceMove(LONG number, DeviceMove* move);
    int SysFindFreeDeviceSlot(BOOL local, BOOL sub);
    int SysSyncDeviceTime();

    // ---- camera registration (reached through CConfigOwner: AddCamera, DeleteDevice) ----
    // 0: added; -1: added without a login, or the device is a station (not added); -2: no free slot;
    // -3: the stream budget is spent; -4: the database refused the slot (not added).
    int SysAddCamera(AddCameraRequest request);
    // 1 deleted, 0 not (refused by the database, or no such device). The device's alarm inputs and
    // outputs (none when another slot keeps the device) go with it; their indices come back in
    // `inputs` and `outputs`.
    int SysDelDevice(LONG slot, std::vector<int>* inputs = nullptr, std::vector<int>* outputs = nullptr);
    int SysAddAlarmIn(const char* address, LONG number, LONG login, BOOL local);
    int SysAddAlarmOut(const char* address, LONG number, LONG login, BOOL local);
    int SysSetDevPicCfg(LONG login, LONG channel, const BYTE* record);
    int SysSetDevAlarmInCfg(LONG login, LONG input, const BYTE* record);
    int SysSetDevAlarmOutCfg(LONG login, LONG output);
    int SysArmAlarmIn(LONG input, LONG value);

    // ---- channel settings, PTZ, alarm outputs ----
    int SysSetChanConfig(ChanConfigRequest request);
    // PTZ commands of a stream connection row's camera: 1 when the device or the serial PTZ library
    // took the command, 0 when it was refused or the row has no camera.
    int SysPTZControl(LONG row, LONG command, LONG stop, LONG speed);
    int SysPTZPreset(LONG row, LONG command, LONG number);
    int SysPTZCruise(LONG row, LONG command, LONG route, LONG point, LONG value);
    // The track number (1..16, 0 none) travels with the track codes to a network device.
    int SysPTZTrack(LONG row, LONG command, LONG track = 0);
    int SysSetAlarmOut(LONG index, BOOL on);
    // Output `index` is taken out of use: switched off while its entry still names it (a failure is
    // logged: nothing can switch it from the station afterwards) and kept as off.
    void SysReleaseAlarmOut(LONG index);
    // TRUE while output `index` is on as the station last switched it (by linkage, an operator or a
    // remote client) or as its device reported it when it logged in; an output that was deleted is off.
    // Each change is posted to the main window (kAlarmOutStateMessage).
    BOOL SysAlarmOutOn(LONG index) const {
        return index >= 0 && index < MAX_ALARM_OUTPUTS && m_AlarmOutOn[index].load() ? TRUE : FALSE;
    }
    int SysMakeKeyFrame(LONG row);
    int SysSetTVWallMap(LONG mode, LONG camera, LONG output);
    // Sets the TV wall's feed and pairs the camera slot with the decode channel (-1: no pairs).
    int SysSetTVWallMap(TVWallFeedCallBack feed, LONG camera, LONG output);
    // Hands a main-stream data block of the device slot to the feed, once per paired decode channel.
    void SysFeedTVWall(LONG device, const BYTE* data, DWORD length);
    // The TV wall's decode device: opened at the end of SysInit and closed by SysUninit. The TV wall
    // registers its steps when it is part of the program; without them there is nothing to do.
    typedef void (*TVWallDeviceStep)();
    static void SysSetTVWallDevice(TVWallDeviceStep open, TVWallDeviceStep close);
    static void SysOpenTVWallDevice();
    static void SysCloseTVWallDevice();

    // ---- alarms: intake, handling, linkage ----
    // Where linkage reaches subsystems outside the engine (mail, SMS, e-map, alarm centre); null
    // drops those actions. The object must outlive the alarm modules.
    void SysSetAlarmServices(IAlarmServices* services) { m_Services = services; }
    void SysSetLinkageDevices(ILinkageDevices* devices);
    int SysAlarmModuleInit();
    void SysAlarmModuleExit();
    static void SysPutAlarmMsg(void* context, DevMsg msg);
    int SysDealAlarm(DevMsg msg);
    int SysAlarmLinkage(DevMsg msg, TrigParam linkage);
    static void SysDevMsgCallBack(LONG kind, const char* address, LONG channel, LONG value);
    static void SysDevExceptionCallBack(DWORD type, const char* address);
    static void CALLBACK SysAlarmBoxInCallBack(int input, DWORD box);
    static void SysStoreErrorCallBack(class IVykStore* store, DWORD user, int flag, int code,
                                      const char* text);
    // Asks the main window for the disk-full notice, unless one is up: the flag stays set until the
    // operator closes it (ClearDiskFullNotice). A worker thread only posts; the window shows it.
    void ShowDiskFullNotice();
    void ClearDiskFullNotice() { m_DiskFullNotice = false; }
    std::string SysGetAlarmSoundPath(LONG id);
    std::string SysGetMailPictureFolder();
    static std::string SysEnsureFolder(const std::string& path);
    // The linkage of the alarm source a key names (kind, index); false when there is none.
    bool SysLinkageOf(ULONGLONG key, TrigParam* linkage);
    // The outputs the linkage of that source switches now (ILinkageDevices::RelayLinkage): none when
    // it switches none or the source is gone (its slot or input deleted or given to another device).
    void SysRelayLinkageOf(ULONGLONG key, DWORD outputs[3]);
    // Alarm outputs that were deleted: the open alarms' linkages and the relay holds let go of them, so
    // that an output given the same number later is switched by no earlier alarm.
    void SysForgetOutputs(const std::vector<int>& outputs);

    int SysPlaySoundFile(const char* path) { return m_SoundPlayer.PlayNow(path); }
    int SysPlayAlarmSound(const char* path) { return m_SoundPlayer.Play(path); }
    void SysStopAlarmSounds() { m_SoundPlayer.StopAll(); }
    int SysSendTestMail(const MailInfoRecord& settings) {
        return m_Services ? m_Services->SendTestMail(settings) : -1;
    }
    void SysSetAlarmInTestHook(AlarmInTestHook hook);
    int SysSetDetectTestHook(LONG device, LONG type, DetectTestHook hook);
    void SysSetNetIOTestFlag(NetIOTestHook hook);
    void SysRequestTimeSync() { m_TimeSyncRequest = 1; }
    // Runs the daily time sync when it is due and was not done today, and a requested one.
    void SysTimeSyncTick(const SYSTEMTIME& now);

    // ---- web server and DDNS ----
    // The web server the engine's web thread runs (set before SysInit; none: no web thread).
    void SysSetWebServer(WebServerMainFn run) { m_WebServerMain = run; }
    // The web thread's wait between two runs of the server: true when the stop event is set within
    // `ms`. Tests replace it; empty: a wait on the event.
    std::function<bool(HANDLE stop, DWORD ms)> m_WebWait;
    // Where the DDNS updater runs (set before SysInit; none: DDNS does nothing).
    void SysSetDdnsService(IDdnsService* ddns) { m_Ddns = ddns; }
    // The engine's copy of the DDNS record: read, replaced (no other effect), and the updater
    // started with it or stopped. Any thread; each answers 0.
    int SysGetNetCfg(DdnsConfig* out);
    int SysSetDDNSConfig(const DdnsConfig& config);
    int SysStartDDNS();
    int SysApplyDDNSConfig() { return SysStartDDNS(); }
    int SysStopDDNS();
    // The alarm centre the upload goes to (the network page's save): its address (first octet most
    // significant) and port. UI thread.
    void SysSetAlarmCentre(DWORD address, DWORD port) {
        if (m_Services && m_Running)
            m_Services->StartAlarmUpload(address, port);
    }

    // ---- life cycle ----
    // Starts the engine; 0, or -1 with everything it started stopped again.
    int SysInit(SERVICE_PARAM params);
    int SysUninit();
    CDiskClass* SysGetDiskClass();
    // Which step of SysInit fails (tests): 0 none.
    LONG m_FailInitStep = 0;
    // Registration and query ports of the IP server.
    WORD m_IpsoloPorts[2] = {7070, 7071};
    // The switch flag of each alarm input, 1 once the engine runs; the state window flips it.
    LONG m_nAlarmInSwitch[MAX_ALARM_INPUTS]{};
    // The software version the discovery responder answers with (set before SysInit).
    std::string m_VersionText;
    // The discovery responder while the engine runs; null before SysInit and after SysUninit.
    CBrixControl* SysBrixControl() const { return m_pBrix; }

private:
    void SysStartBrix();
    void SysStopBrix();
    CBrixControl* m_pBrix = nullptr;
    BrixIdentity m_BrixIdentity{};
    static DWORD WINAPI SysAlarmUIThread(LPVOID parameter);
    static DWORD WINAPI SysWebServerThread(LPVOID parameter);
    WebServerMainFn m_WebServerMain = nullptr;
    HANDLE m_hWebServerThread = nullptr;
    IDdnsService* m_Ddns = nullptr;
    DdnsConfig m_DdnsConfig;
    LiveLock m_DdnsLock; // guards m_DdnsConfig and serialises the updater's start and stop
    static void DealAlarmThunk(void* context, DevMsg msg);
    void UndoInit(int reached);
    ILinkageDevices* m_LinkDevices = nullptr;
    std::atomic<LONG> m_AlarmModulesUp{0};
    // Keeps what output `index` is now and tells the main window (the live view's output tree).
    void NoteAlarmOut(LONG index, bool on);
    // The outputs of one device login: the entry, its number on the device, whether it is inverted.
    struct DeviceOutput {
        LONG entry;
        BYTE number, inverted;
    };
    // Takes the outputs as the device reports them now (its first four) and notes each.
    void NoteDeviceOutputs(LONG login, const std::vector<DeviceOutput>& outputs);
    // The devices (addresses) whose sessions the SDK restored by itself: their outputs may have
    // changed meanwhile. The SDK's thread queues them; the check-stream thread reads their outputs.
    LiveLock m_OutputsRereadLock;
    std::vector<DWORD> m_OutputsReread;
    void QueueOutputsReread(const char* address);
    void SysRereadDeviceOutputs();

    static DWORD WINAPI SysReconnectThread(LPVOID parameter);
    static DWORD WINAPI SysCheckStreamThread(LPVOID parameter);
    StreamRecord* ClaimStreamRecord(LONG handle);
    void ResetStreamRecord(StreamRecord* record);
    void StopHandle(LONG handle);
    bool RowDevice(LONG row, LONG* device) const;
    void ImportDeviceSettings(LONG slot, LONG login, LONG channel, BYTE deviceType);

    DWORD m_reconnectMs = 60000;
    DWORD m_checkMs = 1000;
};

// Text-to-value and value-to-text forms of an IPv4 address (host order).
int ConvertIPAddress(char* text, DWORD* value, int direction);
// Free space of the volume "<letter>:\\" in MiB; 0 for a drive that is not fixed, remote or removable.
DWORD GetDiskFreeMB(char letter);
void SysFixCompressBitrates(CompressInfo* info);
LONG BitrateIndexToKbps(LONG code);
LONG SysFrameRateFromCode(LONG slot, LONG code, WORD* out);
LONG SysGetCardChanType(LONG slot, LONG* out);
// Reads the capture card's channels: their number becomes the application's number of analog
// channels, and each channel's type is what SysGetCardChanType answers for its slot.
void SysLoadCardChannels();
// The device-side default picture record of a camera added without a login.
void DefaultPictureRecord(BYTE record[892]);
void DefaultCompressRecord(BYTE record[36], BYTE event[28]);
