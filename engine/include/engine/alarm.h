// Alarms of the engine: the filter that turns pulses into alarms with one begin and one end, the
// device alarm channels and the alarm box that feed it, the PTZ and relay linkage queues, the alarm
// sound player, and the small interfaces through which linkage reaches subsystems outside the engine
// (mail, SMS, e-map, alarm-centre upload).
#pragma once

#include "core/lock.h"
#include "core/records.h"
#include "engine/dev_msg.h"
#include "engine/msg_queue.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// ---- guard time ----

// 1 when `now` lies in one of the used periods of its weekday (Sunday = row 0): start:00 to end:59.
int SysIsInGuardTime(const TrigParam& trig, const SYSTEMTIME& now);
int SysIsInGuardTime(const TrigParam& trig);

// ---- alarm filter ----

class CAlarmFilter {
public:
    typedef void (*Callback)(void* context, DevMsg msg);

    CAlarmFilter();
    ~CAlarmFilter();
    CAlarmFilter(const CAlarmFilter&) = delete;
    CAlarmFilter& operator=(const CAlarmFilter&) = delete;

    int SetCallback(Callback callback, void* context);
    void SetEndDelay(LONG seconds) { m_endDelay = seconds; }
    // Starts the check thread (one check every `checkMs`; INFINITE: only Check checks).
    int Start(DWORD checkMs = 1000);
    LONG IsRunning() const { return m_running; }
    void AlarmBegin(ULONGLONG key, DevMsg msg);
    int AlarmEnd(DWORD code);
    // Ends the check thread; the entries are kept.
    void Pause();
    // Reports the end of every open alarm and forgets every entry.
    void StopAll();
    // One check: ends the alarms whose last pulse is more than the end delay (rounded) ago.
    void Check();
    size_t EntryCount();

private:
    struct Entry {
        DevMsg msg;
        double lastPulse; // OLE date of the last pulse
    };
    static DWORD WINAPI CheckThread(LPVOID parameter);
    void Report(const DevMsg& msg);

    HANDLE m_stopEvent = nullptr;
    HANDLE m_thread = nullptr;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    std::atomic<LONG> m_endDelay{5};
    std::atomic<LONG> m_running{0};
    DWORD m_checkMs = 1000;
    std::unordered_map<ULONGLONG, Entry> m_entries;
    LiveLock m_lock;
};

// ---- what linkage reaches outside the engine ----

// The alarm-centre event (104 bytes).
struct AlarmCentreEvent {
    DWORD type = 0; // 0 alarm input, 2 video loss, 3 motion, 6 tamper
    DWORD inputMask[3]{};
    BYTE Reserved16[36]{};
    DWORD recordMask[2]{};
    BYTE Reserved60[8]{};
    DWORD cameraMask[2]{};
    BYTE Reserved76[24]{};
    DWORD upload = 0;
};
static_assert(sizeof(AlarmCentreEvent) == 104 && offsetof(AlarmCentreEvent, recordMask) == 52 &&
              offsetof(AlarmCentreEvent, cameraMask) == 68 && offsetof(AlarmCentreEvent, upload) == 100);

// One alarm mail notice as the engine hands it over.
struct AlarmMailItem {
    ULONGLONG key = 0;
    StoredOleTime time;
    LONG kind = 0;
    LONG pictureFlag = 0;
    char picturePath[260]{};
};

class IAlarmServices {
public:
    virtual ~IAlarmServices() = default;
    virtual void PostMail(const AlarmMailItem& item) = 0;
    virtual int SendTestMail(const MailInfoRecord& settings) = 0;
    virtual bool SmsReady() = 0;
    virtual void QueueSms(const char* phone, const char* text) = 0;
    virtual void EmapAlarm(LONG kind, LONG index, LONG channel, const StoredOleTime& time) = 0;
    virtual void UploadAlarm(const AlarmCentreEvent& event) = 0;
    // Start and stop of the services the engine's life cycle owns: the alarm-centre upload (with
    // the centre's address and port) and the SMS modem (opened when the settings name a port).
    // StartSms answers false when the service cannot be created.
    virtual void StartAlarmUpload(DWORD address, DWORD port) = 0;
    virtual void StopAlarmUpload() = 0;
    virtual bool StartSms(const SysEquipRecord& equipment) = 0;
    virtual void StopSms() = 0;
};

// The alarm centre's upload and the alarm-channel clients, where UploadAlarm events go.
class IAlarmCentre {
public:
    virtual ~IAlarmCentre() = default;
    // Starts the uploader with the centre's address (first octet most significant) and port.
    virtual void StartCentre(DWORD address, DWORD port) = 0;
    virtual void StopCentre() = 0;
    virtual void InputEvent(const AlarmCentreEvent& event) = 0;
};

// What the PTZ and relay linkage drive: the engine's own entries (PTZ, alarm outputs, the camera's
// connection row).
class ILinkageDevices {
public:
    virtual ~ILinkageDevices() = default;
    virtual LONG CameraRow(LONG camera) = 0;
    virtual void PtzPreset(LONG row, LONG command, LONG number) = 0;
    virtual void PtzCruise(LONG row, LONG command, LONG route, LONG point, LONG value) = 0;
    virtual void PtzTrack(LONG row, LONG command) = 0;
    virtual int SetAlarmOut(LONG index, BOOL on) = 0;
    // The outputs (bit b of word w: output w * 32 + b) that the linkage of alarm `key` switches as it
    // is stored now; none when it switches no outputs or the alarm's source is gone.
    virtual void RelayLinkage(ULONGLONG key, DWORD outputs[3]) = 0;
};

// ---- PTZ linkage queue ----

class CPtzLinkQueue {
public:
    explicit CPtzLinkQueue(ILinkageDevices* devices) : m_devices(devices) {}
    ~CPtzLinkQueue() { Stop(); }
    CPtzLinkQueue(const CPtzLinkQueue&) = delete;
    CPtzLinkQueue& operator=(const CPtzLinkQueue&) = delete;

    void SetDevices(ILinkageDevices* devices) { m_devices = devices; }
    // Starts both threads (returns counted down every `tickMs`; INFINITE: only Tick counts).
    BOOL Start(DWORD tickMs = 1000);
    BOOL Push(const LinkageMsg& msg) { return m_queue.Push(msg); }
    void Stop();
    // One message, as the process thread handles it.
    void Process(const LinkageMsg& msg);
    // One second of the pending returns.
    void Tick();
    size_t PendingReturns();

private:
    struct Return {
        LONG row;
        LONG remaining;
        LONG preset;
    };
    typedef std::pair<ULONGLONG, LONG> ReturnKey; // (alarm, camera)
    static DWORD WINAPI ProcessThread(LPVOID parameter);
    static DWORD WINAPI ReturnThread(LPVOID parameter);

    ILinkageDevices* m_devices;
    MsgQueue<LinkageMsg> m_queue;
    std::map<ReturnKey, Return> m_returns;
    // Alarms that keep each camera where they put it; a return waits until no other alarm does.
    std::map<LONG, std::set<ULONGLONG>> m_holders;
    LiveLock m_lock;
    HANDLE m_returnEvent = nullptr;
    HANDLE m_returnThread = nullptr;
    HANDLE m_processThread = nullptr;
    DWORD m_tickMs = 1000;
};

// ---- relay linkage ----

// Every alarm whose linkage switched outputs on holds them until its end's hold time has run down, or,
// with `Forever` ("stay on"), as long as its linkage names them; an output goes off when no hold keeps
// it any more. A begin holds the outputs of the linkage as it is then, so an edited linkage takes effect
// at the alarm's next begin.
class CRelayRefresher {
public:
    enum { Outputs = 96, Forever = 65535 };
    explicit CRelayRefresher(ILinkageDevices* devices) : m_devices(devices) {}
    ~CRelayRefresher() { Stop(); }
    CRelayRefresher(const CRelayRefresher&) = delete;
    CRelayRefresher& operator=(const CRelayRefresher&) = delete;

    void SetDevices(ILinkageDevices* devices) { m_devices = devices; }
    BOOL Start(DWORD tickMs = 1000);
    BOOL Push(const LinkageMsg& msg) { return m_queue.Push(msg); }
    void Stop();
    void Process(const LinkageMsg& msg);
    void Tick();
    void ClearIOMap();
    // After a linkage was changed: the outputs that an ended alarm keeps on for good ("stay on") and
    // that its linkage no longer names leave its hold; they are not switched, and go off when the
    // last other hold of them ends. An open or counting-down alarm ends with what its begin switched.
    void FollowLinkage();
    // The outputs of a deleted device leave every hold, unswitched: their numbers are free for the
    // next device, whose outputs no earlier alarm holds.
    void ForgetOutputs(const std::vector<int>& outputs);
    LONG References(LONG output);
    // Ended alarms whose outputs are counting down to their switch-off.
    size_t PendingOffs();

private:
    enum class HoldState { Open, Ending, StayOn };
    struct Held {
        DWORD mask[3];
        LONG remaining;
        HoldState state;
    };
    static DWORD WINAPI CommandThread(LPVOID parameter);
    static DWORD WINAPI HeartBeatThread(LPVOID parameter);
    // Called with the lock held.
    void Release(ULONGLONG key);
    void SwitchOff(LONG output);
    // Drops from the hold the outputs `keep` does not name, unswitched; false when it holds none then.
    bool Narrow(Held& h, const DWORD keep[3]);

    ILinkageDevices* m_devices;
    MsgQueue<LinkageMsg> m_queue;
    std::map<ULONGLONG, Held> m_held; // every alarm that holds outputs on
    LONG m_refs[Outputs]{};
    LiveLock m_lock;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_commandThread = nullptr;
    HANDLE m_heartThread = nullptr;
    DWORD m_tickMs = 1000;
};

// ---- alarm sound player ----

class AlarmSoundPlayer {
public:
    enum { MaxWorkers = 5 };
    explicit AlarmSoundPlayer(int workers = MaxWorkers);
    ~AlarmSoundPlayer() { Stop(); }
    AlarmSoundPlayer(const AlarmSoundPlayer&) = delete;
    AlarmSoundPlayer& operator=(const AlarmSoundPlayer&) = delete;

    // Starts the workers and the dispatcher (one dispatch every `dispatchMs`).
    BOOL Start(DWORD dispatchMs = 100);
    void Stop();
    // Queues a path; a path that cannot stand in a command (a double quote) is refused.
    BOOL Play(const char* path);
    void StopAll();
    int PlayNow(const char* path);
    int StopNow();
    size_t Waiting();
    int Playing();
    // The device type of a path by its ending.
    static const char* DeviceType(const char* path);
    static bool SafePath(const char* path);
    // TRUE when the player opens the file as a sound of its type (a WAV it can decode, for a
    // ".wav" name); the file is closed again at once.
    static BOOL CanOpen(const char* path);

private:
    struct Worker {
        AlarmSoundPlayer* owner = nullptr;
        int index = 0;
        char alias[16]{};
        std::string path;
        HANDLE thread = nullptr;
        HANDLE exitEvent = nullptr;
        HANDLE playEvent = nullptr;
        HANDLE stopEvent = nullptr;
        std::atomic<int> idle{1};
    };
    static DWORD WINAPI DispatcherThread(LPVOID parameter);
    static DWORD WINAPI WorkerThread(LPVOID parameter);
    static int Open(const char* alias, const char* path);
    static void Close(const char* alias);
    void Dispatch();

    int m_count;
    Worker m_workers[MaxWorkers];
    std::deque<std::string> m_names;
    LiveLock m_namesLock;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_dispatcher = nullptr;
    DWORD m_dispatchMs = 100;
};

// ---- alarm intake ----

// The alarm channel kept open to each network device; a re-arm thread opens what is missing every
// five seconds. The SDK's message and exception callbacks are decoded here into the handlers of the
// channel started last, until it is destroyed.
class CDevAlarmChan {
public:
    typedef void (*MessageHandler)(LONG kind, const char* address, LONG channel, LONG value);
    typedef void (*ExceptionHandler)(DWORD type, const char* address);
    enum { Slots = 64 };

    CDevAlarmChan();
    ~CDevAlarmChan();
    CDevAlarmChan(const CDevAlarmChan&) = delete;
    CDevAlarmChan& operator=(const CDevAlarmChan&) = delete;

    int Start(MessageHandler message, ExceptionHandler exception, DWORD rearmMs = 5000);
    void Stop();
    // Registers the device of `slot` (1 also when its address is known already) and opens its alarm
    // channel when it is logged in; with `openNow` false the channel is opened by the next Rearm, so
    // that a caller holding the device-change lock asks no device.
    int AddDevice(LONG slot, bool openNow = true);
    int RemoveDevice(const char* address);
    // The entry that reads device slot `from` reads `to` (another channel of the same device) from now
    // on: its channel, opened on `from`'s login, is closed, and the next Rearm opens it on `to`'s.
    int MoveDevice(LONG from, LONG to);
    // One pass of the re-arm thread.
    void Rearm();
    int UsedSlots();

    // The SDK's callbacks.
    static int MessageCallBack(int32_t command, char* address, char* buffer, uint32_t length);
    static void ExceptionCallBack(uint32_t type, int32_t login, int32_t handle, void* user);
    // Decodes one alarm report (the SDK's 216-byte alarm record) into handler calls.
    void DecodeAlarm(const char* address, const BYTE* buffer, DWORD length);

private:
    struct Slot {
        LONG device = -1;
        LONG login = -1;
        LONG channel = -1;
        char address[16]{};
        LONG used = 0;
    };
    static DWORD WINAPI RearmThread(LPVOID parameter);

    std::atomic<MessageHandler> m_message{nullptr};
    std::atomic<ExceptionHandler> m_exception{nullptr};
    Slot m_slots[Slots];
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
    LiveLock m_lock;
    std::atomic<LONG> m_started{0};
    DWORD m_rearmMs = 5000;
};

// The serial alarm box library and the state of the box's relays.
class CAlarmBoxWrap {
public:
    typedef void(CALLBACK* InputCallback)(int input, DWORD boxId);
    virtual ~CAlarmBoxWrap() = default;

    int Init(InputCallback callback);
    int Release();
    // The list holds AlarmBoxParam records; null unloads every box.
    int LoadParam(class CToolList* list, int comPort);
    int SetRelay(DWORD box, int output, int on);
    BYTE RelayState(int output);

private:
    BYTE m_relay[32]{};
    LiveLock m_lock;
};
// The library's description of a box built from its stored parameters (112 bytes).
void BuildAlarmBoxInfo(const AlarmBoxParam& param, BYTE record[112]);

// Copies the parts of `source` that `parts` names (HandleType bits) into `target`, each part's bit
// taking the source's value; the guard time too when `copyGuard` is set. EnableHandle is kept.
void CopyTrigParam(TrigParam* target, const TrigParam* source, DWORD parts, BOOL copyGuard);
