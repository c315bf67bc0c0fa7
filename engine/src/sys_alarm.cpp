// Alarm intake (device alarm channels, the alarm box, the record store's errors), the alarm handling
// on the device message thread, and the linkage it carries out.
#include "core/trig_camera.h"
#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "engine/thread_stop.h"
#include "sdk/ombra/ombra_sdk.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <vector>
#include <memory>

namespace {

CSysCore* Core() {
    return &theApp.m_sys;
}

// A null address is treated as empty text, and at most 15 characters are used. The number serves
// as the upper half of alarm keys and is what configured input addresses are compared with.
DWORD AddressValue(const char* address) {
    DWORD ip = 0;
    char text[16]{};
    std::strncpy(text, address ? address : "", sizeof text - 1);
    ConvertIPAddress(text, &ip, 1);
    return ip;
}

std::string AddressText(DWORD ip) {
    char text[16]{};
    ConvertIPAddress(text, &ip, 0);
    return text;
}

ULONGLONG RecordMask(const TrigParam& t) {
    // The second word holds cameras 32 to 63: bit 0 of RecordChannel[1] becomes bit 32 of the
    // mask.
    return static_cast<ULONGLONG>(t.RecordChannel[1]) << 32 | t.RecordChannel[0];
}

// The string-table text, or the built-in text when the table lacks it.
std::string AlarmText(int id, const char* utf8) {
    std::string text = DbLoadStr(id);
    return text.empty() ? win32::Utf8ToGbk(utf8) : text;
}

// The alarm source a key names is still the one that raised it: a camera slot or an alarm input in use
// at the key's address (a deleted device's numbers may have gone to another device since).
bool SourceKept(ULONGLONG key) {
    // An alarm key carries the address in its upper 32 bits, and kind * 100000 + index * 100 +
    // channel in the lower. A lower half of 300512 means kind 3, index 5, channel 12.
    // SysLinkageOf, SysDealAlarm and SysAlarmLinkage take the key apart in the same way, so a
    // change to the layout must reach all of them.
    const DWORD low = static_cast<DWORD>(key), ip = static_cast<DWORD>(key >> 32);
    const LONG kind = static_cast<LONG>(low / 100000), index = static_cast<LONG>(low % 100000 / 100);
    if (kind == AlarmKindInput && index >= 0 && index < MAX_ALARM_INPUTS) {
        const AlarmInputConfig& in = ConfigOwner().AlarmConfig()->inputs[index];
        return in.IsUsed && (in.IsLocal || in.DevIP == ip);
    }
    if (kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper && index >= 0 && index < MAX_DEV_SLOTS) {
        NvrDevSlot& dev = theApp.m_Dev[index];
        AutoLock chan(dev.ChanLock.get());
        return dev.IsUsed && (dev.IsLocal || AddressValue(dev.DevIP) == ip);
    }
    // Other kinds name neither a camera slot nor an alarm input, so there is nothing here that
    // could have passed to another device.
    return true;
}

} // namespace

// ---- what linkage drives in the engine ----

class EngineLinkageDevices : public ILinkageDevices {
public:
    // Gives the row of the camera's main connection, read under the channel lock because the
    // connection may change meanwhile. A camera outside the slot table gives -1.
    LONG CameraRow(LONG camera) override {
        if (camera < 0 || camera >= MAX_DEV_SLOTS)
            return -1;
        AutoLock chan(theApp.m_Dev[camera].ChanLock.get());
        return theApp.m_Dev[camera].Camera.MainConnRow;
    }
    void PtzPreset(LONG row, LONG command, LONG number) override {
        Core()->SysPTZPreset(row, command, number);
    }
    void PtzCruise(LONG row, LONG command, LONG route, LONG point, LONG value) override {
        Core()->SysPTZCruise(row, command, route, point, value);
    }
    void PtzTrack(LONG row, LONG command) override { Core()->SysPTZTrack(row, command); }
    int SetAlarmOut(LONG index, BOOL on) override { return Core()->SysSetAlarmOut(index, on); }
    void RelayLinkage(ULONGLONG key, DWORD outputs[3]) override { Core()->SysRelayLinkageOf(key, outputs); }
};

// Null selects the engine's own devices. That object is static because the PTZ queue and the relay
// refresher are handed its address; an object passed in by a caller must likewise outlive their
// use of it.
void CSysCore::SysSetLinkageDevices(ILinkageDevices* devices) {
    static EngineLinkageDevices engineDevices;
    if (!devices)
        devices = &engineDevices;
    m_LinkDevices = devices;
    m_PtzLinkQueue.SetDevices(devices);
    m_RelayRefresher.SetDevices(devices);
}

// ---- intake: device alarm channels ----

// The channel the SDK's callbacks reach: the one started last, until it is destroyed.
static std::atomic<CDevAlarmChan*> g_alarmChan{nullptr};

CDevAlarmChan::CDevAlarmChan() = default;

// Stop ends the thread and closes the channels before the members go. The exchange clears the
// global pointer only if it still names this object, so a channel started later stays registered.
CDevAlarmChan::~CDevAlarmChan() {
    Stop();
    CDevAlarmChan* self = this;
    g_alarmChan.compare_exchange_strong(self, nullptr);
}

// A second Start returns 1 and leaves the handlers and the period as they are. With a period of
// INFINITE no thread is made, and missing channels are opened only when Rearm is called from
// elsewhere. AddDevice, MoveDevice, RemoveDevice and Rearm do nothing until m_started is set.
int CDevAlarmChan::Start(MessageHandler message, ExceptionHandler exception, DWORD rearmMs) {
    if (m_started)
        return 1;
    m_message = message;
    m_exception = exception;
    m_rearmMs = rearmMs;
    g_alarmChan = this;
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (rearmMs != INFINITE) {
        m_thread = CreateThread(nullptr, 0, &CDevAlarmChan::RearmThread, this, 0, nullptr);
        if (!m_thread) {
            CloseHandle(m_stopEvent);
            m_stopEvent = nullptr;
            return 0;
        }
    }
    m_started = 1;
    return 1;
}

void CDevAlarmChan::Stop() {
    // Cleared first so that Rearm and the calls that change the table turn back at their first
    // check from here on.
    m_started = 0;
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    // The thread is joined before the event it waits on is closed, and before the table lock is
    // taken, because a running Rearm needs that lock to finish.
    JoinStoppedThread(m_thread, 6000, "the alarm channels' re-arm thread");
    if (m_stopEvent) {
        CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
    }
    AutoLock lock(m_lock.get());
    for (Slot& s : m_slots) {
        if (s.used && s.channel >= 0)
            OMBRA_CloseAlarmChan(s.channel);
        s = Slot();
    }
}

// Puts the device into the alarm table and returns 1, also when its address is already there; 0
// means the table is full, the slot number is out of range or Start has not run. Without a login,
// or with openNow false, the entry is stored without a channel and Rearm opens it later.
int CDevAlarmChan::AddDevice(LONG device, bool openNow) {
    if (device < 0 || device >= MAX_DEV_SLOTS || !m_started)
        return 0;
    // The slot as one copy: its writers change it under its channel lock.
    NvrDevSlot& dev = theApp.m_Dev[device];
    char address[sizeof dev.DevIP];
    LONG login;
    {
        AutoLock chan(dev.ChanLock.get());
        std::memcpy(address, dev.DevIP, sizeof address);
        login = dev.LoginHandle;
    }
    AutoLock lock(m_lock.get());
    // The table has one entry per address, so several camera slots of the same device share one
    // alarm channel.
    for (const Slot& s : m_slots)
        if (s.used && !std::strncmp(s.address, address, sizeof s.address))
            return 1;
    for (Slot& s : m_slots) {
        if (s.used)
            continue;
        // A negative login is stored as well; Rearm replaces it once the device has logged in.
        s.login = login;
        if (login >= 0 && openNow)
            s.channel = OMBRA_SetupAlarmChan(login);
        s.used = 1;
        s.device = device;
        std::memcpy(s.address, address, sizeof s.address);
        return 1;
    }
    return 0;
}

// The entry keeps its address but loses its channel and login, because the login belonged to the
// old slot. Rearm then takes the login of slot `to` and opens a new channel. Returns 0 when no
// entry belongs to `from`.
int CDevAlarmChan::MoveDevice(LONG from, LONG to) {
    if (!m_started)
        return 0;
    AutoLock lock(m_lock.get());
    for (Slot& s : m_slots) {
        if (!s.used || s.device != from)
            continue;
        if (s.channel >= 0)
            OMBRA_CloseAlarmChan(s.channel);
        s.channel = s.login = -1;
        s.device = to;
        return 1;
    }
    return 0;
}

// Frees the device's table slot whether or not its channel ever opened.
int CDevAlarmChan::RemoveDevice(const char* address) {
    if (!address || !m_started)
        return 0;
    AutoLock lock(m_lock.get());
    for (Slot& s : m_slots) {
        if (!s.used || std::strncmp(s.address, address, sizeof s.address))
            continue;
        if (s.channel >= 0)
            OMBRA_CloseAlarmChan(s.channel);
        s = Slot();
        return 1;
    }
    return 0;
}

// Opens the channels that are missing, in two passes. The first collects entries without a channel
// under the lock, and the second asks the devices and stores each answer only if its entry has not
// changed.
void CDevAlarmChan::Rearm() {
    if (!m_started)
        return;
    // These values are a snapshot: they are compared with the entry again after the device has
    // answered.
    struct Missing {
        int entry;
        LONG device, login;
    };
    std::vector<Missing> missing;
    {
        AutoLock lock(m_lock.get());
        for (int i = 0; i < Slots; ++i) {
            Slot& s = m_slots[i];
            if (!s.used)
                continue;
            // An entry added before its device logged in, or moved to another slot, takes the
            // slot's present login. While there is none it is left for a later round.
            if (s.login < 0) {
                if (s.device < 0 || theApp.m_Dev[s.device].LoginHandle < 0)
                    continue;
                s.login = theApp.m_Dev[s.device].LoginHandle;
            }
            if (s.channel < 0)
                missing.push_back({i, s.device, s.login});
        }
    }
    // The devices are asked with the table unlocked: an add, a delete or a move of another device
    // does not wait for one that is slow to answer. An entry changed meanwhile gives the channel back.
    for (const Missing& m : missing) {
        const LONG channel = OMBRA_SetupAlarmChan(m.login);
        AutoLock lock(m_lock.get());
        Slot& s = m_slots[m.entry];
        // The entry may have been removed, moved or given a channel while the device was being
        // asked. Storing the channel regardless would tie it to the wrong device or lose the
        // handle of a channel already open.
        if (s.used && s.device == m.device && s.login == m.login && s.channel < 0) {
            s.channel = channel;
            // A login that ended since gives no channel; the device's current login is taken next time.
            if (channel < 0 && s.device >= 0 && theApp.m_Dev[s.device].LoginHandle != s.login)
                s.login = -1;
        } else if (channel >= 0) {
            OMBRA_CloseAlarmChan(channel);
        }
    }
}

int CDevAlarmChan::UsedSlots() {
    AutoLock lock(m_lock.get());
    int n = 0;
    for (const Slot& s : m_slots)
        n += s.used ? 1 : 0;
    return n;
}

DWORD WINAPI CDevAlarmChan::RearmThread(LPVOID parameter) {
    CDevAlarmChan* self = static_cast<CDevAlarmChan*>(parameter);
    // The wait serves as the period and as the stop signal, so Stop does not have to sit out a
    // long period.
    while (WaitForSingleObject(self->m_stopEvent, self->m_rearmMs) == WAIT_TIMEOUT)
        self->Rearm();
    return 0;
}

// Alarms are taken whether or not the camera's video is connected: an alarm input or a video loss
// matters most exactly when the picture is missing.
int CDevAlarmChan::MessageCallBack(int32_t command, char* address, char* buffer, uint32_t length) {
    CDevAlarmChan* self = g_alarmChan;
    // The callback carries no pointer to its object, hence the global. Commands other than the
    // alarm report are ignored, and the answer to the SDK is 1 in either case.
    if (!self || command != OMBRA_COMM_ALARM || !address || !buffer)
        return 1;
    self->DecodeAlarm(address, reinterpret_cast<const BYTE*>(buffer), length);
    return 1;
}

// Turns one device report into handler calls, with the kind, the address and a channel. A report
// shorter than the structure is dropped, and of a longer one only the first 216 bytes are used.
// Copying into a local structure avoids relying on the alignment of the SDK's buffer.
void CDevAlarmChan::DecodeAlarm(const char* address, const BYTE* buffer, DWORD length) {
    OMBRA_ALARM_INFO info;
    static_assert(sizeof(OMBRA_ALARM_INFO) == 216);
    if (length < sizeof info)
        return;
    std::memcpy(&info, buffer, sizeof info);
    MessageHandler handler = m_message;
    if (!handler)
        return;
    // One report can cover several channels: with flags 0 and 3 set, the handler is called twice,
    // for channel 0 and for channel 3.
    auto perChannel = [&](LONG kind) {
        for (LONG c = 0; c < 16; ++c)
            if (info.channelFlag[c])
                handler(kind, address, c, 0);
    };
    switch (info.alarmType) {
    case 0:
        // Here the channel argument is the number of the device's alarm input, which
        // SysDevMsgCallBack compares with byIndex.
        handler(AlarmKindInput, address, info.alarmInput, 0);
        break;
    case 1:
        handler(AlarmKindDiskFull, address, 0, 0);
        break;
    case 2:
        perChannel(AlarmKindVideoLoss);
        break;
    case 3:
        perChannel(AlarmKindMotion);
        break;
    case 4:
        perChannel(AlarmKindDiskNotPrepared);
        break;
    case 5:
        handler(AlarmKindDiskError, address, 0, 0);
        break;
    case 6:
        perChannel(AlarmKindTamper);
        break;
    case 7:
        perChannel(AlarmKindStandardMismatch);
        break;
    case 8:
        handler(AlarmKindIllegalAccess, address, 0, 0);
        break;
    default:
        break;
    }
}

// The SDK names only a handle, so the device's address is looked up in the table by its channel.
// It is copied out and the lock released before the log and the handler run. A handle that belongs
// to no entry is ignored.
void CDevAlarmChan::ExceptionCallBack(uint32_t type, int32_t, int32_t handle, void*) {
    CDevAlarmChan* self = g_alarmChan;
    if (!self)
        return;
    char address[16]{};
    {
        AutoLock lock(self->m_lock.get());
        const Slot* found = nullptr;
        // Entries without an open channel hold -1, so a negative handle must not match them.
        for (const Slot& s : self->m_slots)
            if (s.used && s.channel == handle && handle >= 0)
                found = &s;
        if (!found)
            return;
        std::memcpy(address, found->address, sizeof address);
    }
    static const struct {
        DWORD type;
        const char* text;
    } texts[] = {{0x8000, "%s 用户交互时异常"}, {0x8001, "%s 语音对讲异常"}, {0x8002, "%s 报警异常"},
                 {0x8003, "%s 网络预览异常"},   {0x8004, "%s 透明通道异常"}, {0x8005, "%s 预览时重连"},
                 {0x8006, "%s 报警时重连"},     {0x8007, "%s 透明通道重连"}, {0x8010, "%s 回放异常"},
                 {0x8011, "%s 硬盘格式化异常"}};
    // The table only supplies log texts. A type that is not in it goes unlogged but still reaches
    // the handler below.
    for (const auto& t : texts)
        if (t.type == type)
            EngineLog().Printf(win32::Utf8ToGbk(t.text).c_str(), address);
    if (ExceptionHandler handler = self->m_exception)
        handler(type, address);
}

// Keeps an address once however often its device reconnects, so the outputs are not read again
// several times for one round.
void CSysCore::QueueOutputsReread(const char* address) {
    const DWORD ip = AddressValue(address);
    AutoLock lock(m_OutputsRereadLock.get());
    if (std::find(m_OutputsReread.begin(), m_OutputsReread.end(), ip) == m_OutputsReread.end())
        m_OutputsReread.push_back(ip);
}

void CSysCore::SysDevExceptionCallBack(DWORD type, const char* address) {
    // The SDK restored the device's session by itself: its outputs are read again on the engine's
    // check-stream thread, not on the SDK's thread.
    if (type == OMBRA_EXCEPTION_PREVIEW_RECONNECT || type == OMBRA_EXCEPTION_ALARM_RECONNECT)
        Core()->QueueOutputsReread(address);
    // Three exception types become alarms of their own; for the rest kind stays 0 and no alarm is
    // raised.
    const LONG kind = type == 0x8001   ? AlarmKindTalkException
                      : type == 0x8003 ? AlarmKindPreviewException
                      : type == 0x8004 ? AlarmKindSerialException
                                       : 0;
    if (kind)
        SysDevMsgCallBack(kind, address, 0, 0);
}

// ---- intake: the sources ----

static void Upload(const AlarmCentreEvent& event) {
    // Without registered services there is nowhere to send the event, and the rest of the alarm
    // goes on without it.
    if (IAlarmServices* s = Core()->m_Services)
        s->UploadAlarm(event);
}

// Turns a device's report into an alarm key and passes it to the alarm filter. The configuration
// entry is looked up by address and channel, or by exception type, and must be enabled; inputs and
// camera alarms must also be in their guard time. A report that matches no entry is dropped
// without a message. From the filter the alarm goes by SysPutAlarmMsg to the device message queue
// and from there to SysDealAlarm.
void CSysCore::SysDevMsgCallBack(LONG kind, const char* address, LONG channel, LONG value) {
    CSysCore* core = Core();
    if (core->m_Quitting || !address)
        return;
    if (kind == AlarmKindInput) {
        // The hook only posts to its page: it never waits while this lock is held.
        AutoLock lock(core->m_NetIOTestLock.get());
        // While the hook is set it takes the input reports for itself: nothing is uploaded,
        // filtered or linked.
        if (core->m_NetIOTestHook) {
            core->m_NetIOTestHook(kind, address, channel, value);
            return;
        }
    }
    const DWORD ip = AddressValue(address);
    DevMsg msg;
    msg.kind = kind;
    msg.value = value;
    ULONGLONG key = 0;
    bool built = false;
    // The inputs and exceptions come from the owner's published copy: this runs on the SDK's and the
    // alarm channels' threads, which may hold level-8 locks and so cannot take the configuration lock.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    if (kind == AlarmKindInput) {
        // The first m_AlarmBoxInputs entries belong to the alarm box and are handled by
        // SysAlarmBoxInCallBack. The search for a network device's input starts behind them.
        for (LONG k = theApp.m_AlarmBoxInputs; k < MAX_ALARM_INPUTS; ++k) {
            const AlarmInputConfig& in = config->inputs[k];
            if (!in.IsUsed || in.DevIP != ip || in.byIndex != channel)
                continue;
            // A disabled input raises nothing, as for the alarm box.
            if (!in.Enable || !SysIsInGuardTime(in.Trig))
                return;
            AlarmCentreEvent event;
            event.type = 0;
            // The mask has 32 inputs per word: input 37 sets bit 5 of word 1.
            event.inputMask[k / 32] |= 1u << (k % 32);
            // The centre is told of recording cameras only if the input's linkage really records,
            // which is bit 1 of HandleType.
            if (in.Trig.HandleType & 1) {
                event.recordMask[0] = in.Trig.RecordChannel[0];
                event.recordMask[1] = in.Trig.RecordChannel[1];
            }
            event.upload = (in.Trig.HandleType & 0x100) ? 1 : 0;
            Upload(event);
            // The key holds the input's place in the configuration as index and the device's own
            // input number as channel, so that SysLinkageOf can find the entry again.
            key = MakeAlarmKey(AlarmKindInput, k, channel, ip);
            msg.remote = 1 - in.IsLocal;
            built = true;
            break;
        }
    } else if (kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper) {
        for (LONG j = 0; j < MAX_DEV_SLOTS; ++j) {
            NvrDevSlot& dev = theApp.m_Dev[j];
            // Several slots can share one device address, so the camera's number on the device
            // must match as well.
            if (!dev.IsUsed || std::strncmp(dev.DevIP, address, sizeof dev.DevIP) ||
                dev.Camera.CameraIndex != channel)
                continue;
            // A copy under the channel lock: a window may save the camera's settings meanwhile.
            const ChanParam p = StoredSettings(dev);
            const TrigParam& trig = kind == AlarmKindVideoLoss ? p.VLDetect.Trig
                                    : kind == AlarmKindMotion  ? p.MoveDetect.Trig
                                                               : p.ShelterDetect.Trig;
            const DWORD enabled = kind == AlarmKindVideoLoss ? p.VLDetect.Enable
                                  : kind == AlarmKindMotion  ? p.MoveDetect.Enable
                                                             : p.ShelterDetect.EnableHideAlarm;
            AlarmCentreEvent event;
            event.type = kind == AlarmKindTamper ? 6 : static_cast<DWORD>(kind);
            event.cameraMask[j / 32] |= 1u << (j % 32);
            event.upload = (trig.HandleType & 0x100) ? 1 : 0;
            {
                // The detection hook is told before the enable and guard checks, so a test sees
                // the detection even when no alarm would follow.
                AutoLock lock(core->m_DetectLock.get());
                if (core->m_DetectHook && core->m_DetectDevice == j && core->m_DetectType == kind)
                    core->m_DetectHook(j, kind);
            }
            // Motion recording is switched on ahead of the checks below, so it does not depend on
            // the motion alarm being enabled or in its guard time.
            if (kind == AlarmKindMotion) {
                const RecSchedInfo& own = p.RecSched;
                LONG pre = own.PreRecordTime, post = own.PostRecordTime;
                // A valid template index replaces the camera's own pre-record and post-record
                // times; an index outside the table leaves them in force.
                if (own.TemplateIndex >= 0 && own.TemplateIndex < MAX_SCHED_TEMPLATES) {
                    pre = config->templates[own.TemplateIndex].PreRecordTime;
                    post = config->templates[own.TemplateIndex].PostRecordTime;
                }
                LONG row;
                {
                    // The lock covers only the reading of the row and is released before
                    // SysSetConnRecord is called.
                    AutoLock chan(dev.ChanLock.get());
                    row = dev.Camera.MainConnRow;
                }
                if (row >= 0)
                    core->SysSetConnRecord(row, RecordMotion, TRUE, pre, post);
            }
            if (!enabled || !SysIsInGuardTime(trig))
                return;
            Upload(event);
            // The index is the camera slot j and the channel part is 0. SourceKept later checks
            // slot j against the address in the same key.
            key = MakeAlarmKey(kind, j, 0, ip);
            msg.remote = 1 - dev.IsLocal;
            built = true;
            break;
        }
    } else if ((kind >= AlarmKindStandardMismatch && kind <= AlarmKindTalkException) ||
               kind == AlarmKindPreviewException) {
        // The first enabled entry of this type gives the key its index, and SysLinkageOf uses that
        // index to fetch the exception's linkage. With no enabled entry the exception raises
        // nothing.
        for (LONG e = 0; e < MAX_EXCEPTIONS; ++e) {
            const AlarmExceptionConfig& ex = config->exceptions[e];
            if (!ex.Enable || static_cast<LONG>(ex.type) != kind)
                continue;
            key = MakeAlarmKey(kind, e, channel, ip);
            built = true;
            break;
        }
    }
    if (built) {
        msg.id = key;
        core->m_AlarmFilter.AlarmBegin(key, msg);
    }
}

// The alarm box's counterpart of SysDevMsgCallBack: it matches the box address and input number
// against the local inputs at the front of the table, checks enable and guard time, uploads the
// event and starts the alarm in the same filter.
void CALLBACK CSysCore::SysAlarmBoxInCallBack(int input, DWORD box) {
    CSysCore* core = Core();
    {
        AutoLock lock(core->m_AlarmInTestLock.get());
        // The hook is served before the m_Quitting check and ends the call, so a tested input
        // raises no alarm.
        if (core->m_AlarmInTestHook) {
            core->m_AlarmInTestHook(input, box);
            return;
        }
    }
    if (core->m_Quitting)
        return;
    // Runs on the alarm box's thread, which may hold locks below the configuration lock: the inputs
    // come from the published copy.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    ULONGLONG key = 0;
    for (LONG i = 0; i < theApp.m_AlarmBoxInputs && i < MAX_ALARM_INPUTS; ++i) {
        const AlarmInputConfig& in = config->inputs[i];
        if (!in.IsUsed || !in.IsLocal || in.DevIP != box || in.byIndex != input)
            continue;
        if (!in.Enable || !SysIsInGuardTime(in.Trig))
            return;
        AlarmCentreEvent event;
        event.inputMask[i / 32] |= 1u << (i % 32);
        if (in.Trig.HandleType & 1) {
            event.recordMask[0] = in.Trig.RecordChannel[0];
            event.recordMask[1] = in.Trig.RecordChannel[1];
        }
        event.upload = (in.Trig.HandleType & 0x100) ? 1 : 0;
        Upload(event);
        key = MakeAlarmKey(AlarmKindInput, i, input, box);
    }
    // No configured input matched this box and number.
    if (!key)
        return;
    DevMsg msg;
    msg.id = key;
    msg.kind = AlarmKindInput;
    msg.value = -1;
    core->m_AlarmFilter.AlarmBegin(key, msg);
}

// The record store's errors become alarms with address 0 in the key, which tells SysDealAlarm that
// the station's own disks are meant. The value carries the first character of the text as the
// drive letter, or 0 when there is no text. Codes other than the two disk errors are ignored.
void CSysCore::SysStoreErrorCallBack(IVykStore*, DWORD, int, int code, const char* text) {
    LONG kind, device, value = 0;
    if (code == STOR_DISK_ERROR) {
        kind = AlarmKindDiskError;
        device = 1;
        value = text ? static_cast<BYTE>(text[0]) : 0;
    } else if (code == STOR_DISK_FULL) {
        kind = AlarmKindDiskFull;
        device = 0;
        value = text ? static_cast<BYTE>(text[0]) : 0; // the full disk's letter
        // Without a disk letter the store says its disks are full of recordings it may not overwrite.
        if (text == nullptr)
            Core()->ShowDiskFullNotice();
    } else {
        return;
    }
    DevMsg msg;
    // The index is 1 for a disk error and 0 for a full disk. It selects the exception entry whose
    // linkage is applied.
    msg.id = MakeAlarmKey(kind, device, 0, 0);
    msg.kind = kind;
    msg.value = value;
    Core()->m_AlarmFilter.AlarmBegin(msg.id, msg);
}

void CSysCore::ShowDiskFullNotice() {
    // The exchange lets only the first caller post, so a store that repeats its report does not
    // pile up notices while the flag is set.
    if (!m_DiskFullNotice.exchange(true))
        m_MainWndMsgQueue.PostMsg(kDiskFullNoticeMessage, 0, 0);
}

// ---- handling ----

void CSysCore::SysPutAlarmMsg(void* context, DevMsg msg) {
    // The alarm filter calls this, and it only queues the message. The handling, with its locks,
    // logging and linkage, then does not run in the filter's callback.
    static_cast<CSysCore*>(context)->m_DevMsgQueue.Push(msg);
}

void CSysCore::DealAlarmThunk(void* context, DevMsg msg) {
    static_cast<CSysCore*>(context)->SysDealAlarm(msg);
}

// Finds the configured linkage for the source named by the key and copies it to `linkage`, which
// must not be null. False means that the kind has no linkage or that the index is outside its
// table; `linkage` is then left as it was.
bool CSysCore::SysLinkageOf(ULONGLONG key, TrigParam* linkage) {
    const DWORD low = static_cast<DWORD>(key);
    const LONG kind = static_cast<LONG>(low / 100000), index = static_cast<LONG>(low % 100000 / 100);
    // Copies: an input's or exception's from the published copy, a camera's under its channel lock; a
    // window may save the same record meanwhile.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    if (kind == AlarmKindInput && index >= 0 && index < MAX_ALARM_INPUTS) {
        *linkage = config->inputs[index].Trig;
        return true;
    }
    if (kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper && index >= 0 && index < MAX_DEV_SLOTS) {
        // One copy of the settings is taken and the linkage chosen from it, so the three
        // detections are not read at different moments.
        const ChanParam p = StoredSettings(theApp.m_Dev[index]);
        *linkage = kind == AlarmKindVideoLoss ? p.VLDetect.Trig
                   : kind == AlarmKindMotion  ? p.MoveDetect.Trig
                                              : p.ShelterDetect.Trig;
        return true;
    }
    if (((kind >= AlarmKindStandardMismatch && kind <= AlarmKindTalkException) ||
         kind == AlarmKindPreviewException) &&
        index >= 0 && index < MAX_EXCEPTIONS) {
        *linkage = config->exceptions[index].Trig;
        return true;
    }
    return false;
}

void CSysCore::SysForgetOutputs(const std::vector<int>& outputs) {
    if (outputs.empty())
        return;
    {
        // An open alarm's linkage switches its outputs off at its end: a freed output is not switched.
        AutoLock lock(m_ActiveLinkageLock.get());
        for (auto& [key, trig] : m_ActiveLinkage)
            for (int i : outputs)
                TrigForgetRelay(trig, i);
    }
    // Nor does an alarm that holds outputs on keep a freed one: the next output of that number is held
    // by no alarm.
    m_RelayRefresher.ForgetOutputs(outputs);
}

void CSysCore::SysRelayLinkageOf(ULONGLONG key, DWORD outputs[3]) {
    // Cleared first, so a source that is gone, disabled or without relay linkage reports no
    // outputs at all. Bit 0x10 of HandleType is the relay bit that SysAlarmLinkage tests too.
    outputs[0] = outputs[1] = outputs[2] = 0;
    TrigParam t;
    if (SourceKept(key) && SysLinkageOf(key, &t) && t.EnableHandle && (t.HandleType & 0x10))
        std::memcpy(outputs, t.RelayOut, 3 * sizeof(DWORD));
}

// Handles the start or end of one alarm: writes the system log row, feeds the alarm list, updates
// the camera's marks, posts the exception notice and finally carries out the linkage. The linkage
// is fetched before anything else, so an alarm without one leaves no trace in the log or the list.
int CSysCore::SysDealAlarm(DevMsg msg) {
    const DWORD low = static_cast<DWORD>(msg.id);
    const DWORD ip = static_cast<DWORD>(msg.id >> 32);
    const LONG kind = static_cast<LONG>(low / 100000), index = static_cast<LONG>(low % 100000 / 100),
               channel = static_cast<LONG>(low % 100);
    TrigParam linkage;
    if (!SysLinkageOf(msg.id, &linkage))
        return 1; // kinds 11, 13 and unknown kinds do nothing
    const bool begin = msg.begin != 0;

    // System log.
    LONG minor = -1, major = LogMajorAlarm;
    switch (kind) {
    case AlarmKindInput:
        minor = begin ? 1 : -1;
        break;
    case AlarmKindVideoLoss:
        minor = begin ? 7 : 8;
        break;
    case AlarmKindMotion:
        minor = begin ? 3 : 4;
        break;
    case AlarmKindTamper:
        minor = begin ? 5 : 6;
        break;
    case AlarmKindDiskFull:
        major = LogMajorException, minor = begin ? 35 : -1;
        break;
    case AlarmKindDiskError:
        major = LogMajorException, minor = begin ? 36 : -1;
        break;
    case AlarmKindIllegalAccess:
        major = LogMajorException, minor = begin ? 34 : -1;
        break;
    case AlarmKindTalkException:
        major = LogMajorException, minor = begin ? 41 : -1;
        break;
    case AlarmKindPreviewException:
        major = LogMajorException, minor = begin ? 48 : -1;
        break;
    default:
        break;
    }
    if (minor >= 0) {
        SysLogRecord log;
        // The letter is taken as an unsigned byte because isalpha is undefined for negative values
        // other than EOF. A value of 68 gives "D:" in the address field; with no letter the row
        // falls back to the address text.
        const BYTE letter = static_cast<BYTE>(msg.value & 0xFF);
        if ((kind == AlarmKindDiskFull || kind == AlarmKindDiskError) && ip == 0 && std::isalpha(letter))
            // The station's own record store: the row names the drive, not the address 0.0.0.0.
            std::snprintf(log.IPAdress, sizeof log.IPAdress, "%c:", letter);
        else
            std::snprintf(log.IPAdress, sizeof log.IPAdress, "%s", AddressText(ip).c_str());
        log.MajorLogType = major;
        log.SubLogType = minor;
        // These kinds are logged with the time carried by the message, not the time at which the
        // queue got round to it. The others keep the time the record was created with, and store
        // the index of their exception entry as DeviceID.
        if (kind <= AlarmKindTamper || kind == AlarmKindDiskFull || kind == AlarmKindDiskError) {
            log.LogTime = msg.time;
            log.RemoteFlag = msg.remote;
        } else {
            log.RemoteFlag = msg.remote;
            log.DeviceID = index;
        }
        if (kind == AlarmKindInput) {
            log.DeviceID = index;
            log.AlarmInID = channel;
        } else if (kind <= AlarmKindTamper) {
            log.DeviceID = index;
            log.CameraID = channel;
        }
        // The recording cameras are noted on start rows only, and only when the linkage records.
        if (begin && kind <= AlarmKindTamper && (linkage.HandleType & 1))
            log.LinkRecCamera = RecordMask(linkage);
        m_SysLogQueue.AddLog(log);
    }
    // The main window's alarm list.
    if (kind <= AlarmKindTamper || (begin && kind != AlarmKindDiskNotPrepared))
        m_UIAlarmQueue.Push(msg);
    // The camera's alarm marks.
    if (kind >= AlarmKindVideoLoss && kind <= AlarmKindTamper && index < MAX_DEV_SLOTS) {
        LONG& state = theApp.m_Dev[index].Camera.EngineState;
        // Loss of video excludes the other marks. From state 1 (motion) a tamper start gives 3, a
        // video loss then gives 4, and a later motion start drops the 4 and gives 1. An end clears
        // just its own bit.
        const LONG bit = kind == AlarmKindVideoLoss ? 4 : kind == AlarmKindMotion ? 1 : 2;
        if (begin)
            state = kind == AlarmKindVideoLoss ? 4 : ((state & ~4) | bit);
        else
            state &= ~bit;
    }
    // The exception notice: one lparam form per kind. A preview exception names the camera as
    // device slot << 16 | camera, as the start-up's failed connection does; the others carry the
    // device's address.
    if (begin && kind >= AlarmKindStandardMismatch) {
        LONG lparam = static_cast<LONG>(ip);
        if (kind == AlarmKindPreviewException) {
            lparam = -1;
            // Several slots can have the same address, and the first one in use is taken. Slot 3
            // gives 3 << 16 = 196608; -1 stays when no slot has the address any more.
            for (LONG s = 0; s < MAX_DEV_SLOTS; ++s)
                if (theApp.m_Dev[s].IsUsed && AddressValue(theApp.m_Dev[s].DevIP) == ip) {
                    lparam = s << 16;
                    break;
                }
        }
        if ((kind == AlarmKindDiskFull || kind == AlarmKindDiskError) && ip == 0)
            // The station's own record store: the notice names the drive, not an address.
            m_MainWndMsgQueue.PostMsg(1154, kNoticeStoreDisk, kind << 8 | (msg.value & 0xFF));
        else
            m_MainWndMsgQueue.PostMsg(1154, static_cast<DWORD>(kind), lparam);
    }
    // At an alarm's end the linkage passed here is not applied; SysAlarmLinkage uses the copy it
    // kept at the start.
    SysAlarmLinkage(msg, linkage);
    return 1;
}

// Carries out what an alarm is linked to. A start keeps a copy of the linkage under the alarm's
// key, and the end switches off exactly what that copy names. Settings saved in between therefore
// cannot leave a camera recording or an output on. Returns 0 only for a start whose handling is
// disabled, otherwise 1.
int CSysCore::SysAlarmLinkage(DevMsg msg, TrigParam linkage) {
    const DWORD low = static_cast<DWORD>(msg.id);
    const DWORD ip = static_cast<DWORD>(msg.id >> 32);
    const LONG kind = static_cast<LONG>(low / 100000), index = static_cast<LONG>(low % 100000 / 100),
               channel = static_cast<LONG>(low % 100);
    LinkageMsg link;
    link.key = msg.id;
    link.kind = msg.kind;
    link.time = msg.time;
    if (!msg.begin) {
        AutoLock lock(m_ActiveLinkageLock.get());
        auto it = m_ActiveLinkage.find(msg.id);
        // No stored linkage means that nothing was switched on for this alarm, or that its end has
        // already been dealt with.
        if (it == m_ActiveLinkage.end())
            return 1;
        // A reference into the table, valid only until the erase below, which therefore has to
        // come last.
        const TrigParam& t = it->second;
        link.trig = t;
        link.begin = 0;
        if (t.HandleType & 1) {
            const ULONGLONG mask = RecordMask(t);
            for (LONG j = 0; j < MAX_DEV_SLOTS; ++j)
                if ((mask >> j) & 1)
                    SysSetCamRecord(j, RecordAlarm, FALSE, t.RecordTime[0], t.RecordTime[1]);
        }
        if (t.HandleType & 2)
            m_PtzLinkQueue.Push(link);
        if (t.HandleType & 0x10)
            m_RelayRefresher.Push(link);
        m_ActiveLinkage.erase(it);
        return 1;
    }
    // Nothing is stored for a disabled linkage, so the alarm's end finds no entry and switches
    // nothing.
    if (!linkage.EnableHandle)
        return 0;
    {
        AutoLock lock(m_ActiveLinkageLock.get());
        // Stored before the actions run, so the end can undo them. A repeated start of the same
        // alarm replaces the copy.
        m_ActiveLinkage[msg.id] = linkage;
    }
    link.trig = linkage;
    link.begin = 1;
    // The bits are tested one by one and can be combined: 1 records, 2 drives PTZ, 4 plays a
    // sound, 8 sends mail, 0x10 switches outputs, 0x20 asks for the pop-up, 0x80 calls EmapAlarm
    // and 0x200 sends text messages. Bit 0x100, the upload to the centre, was already used at
    // intake. A value of 0x11 records and switches outputs.
    const DWORD type = linkage.HandleType;
    if (type & 1) {
        // Bit j stands for camera slot j, so a mask of 5 starts slots 0 and 2.
        const ULONGLONG mask = RecordMask(linkage);
        for (LONG j = 0; j < MAX_DEV_SLOTS; ++j)
            if ((mask >> j) & 1)
                SysSetCamRecord(j, RecordAlarm, TRUE, linkage.RecordTime[0], linkage.RecordTime[1]);
    }
    if (type & 2)
        m_PtzLinkQueue.Push(link);
    // A sound that cannot be found skips only the sound.
    if (type & 4 && linkage.AudioIndex != 255) {
        // The index 255 means that no sound is chosen and does not get this far.
        const std::string path = SysGetAlarmSoundPath(linkage.AudioIndex);
        if (!path.empty())
            SysPlayAlarmSound(path.c_str());
        else
            EngineLog().Printf("alarm sound %u is not in the sound list", unsigned(linkage.AudioIndex));
    }
    if (type & 0x10)
        m_RelayRefresher.Push(link);
    if (type & 8 && m_Services) {
        AlarmMailItem item;
        item.key = msg.id;
        item.time = StoredOleTimeNow();
        item.kind = kind;
        // The index 255 stands for mail without a picture. The upper bound protects the m_Dev
        // access below.
        if (linkage.AttachImageIdx != 255 && linkage.AttachImageIdx < MAX_DEV_SLOTS) {
            item.pictureFlag = 1;
            // The folder is checked for every picture, because it may have been deleted since the
            // last one.
            const std::string folder = SysEnsureFolder(m_MailPictureFolder);
            SYSTEMTIME now;
            GetLocalTime(&now);
            char stamp[32];
            // Dots and dashes are used since Windows allows no colon in a file name. The tick
            // count added below separates pictures taken within the same second.
            std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d--%02d.%02d.%04d", now.wHour, now.wMinute,
                          now.wSecond, now.wDay, now.wMonth, now.wYear);
            std::snprintf(item.picturePath, sizeof item.picturePath, "%s\\%sDevice%d_%s_%ld.jpg",
                          folder.c_str(), AddressText(ip).c_str(), linkage.AttachImageIdx + 1, stamp,
                          static_cast<long>(GetTickCount()));
            LONG row;
            {
                // The row is copied under the camera's channel lock and used after it is released,
                // so the capture does not hold the lock.
                AutoLock chan(theApp.m_Dev[linkage.AttachImageIdx].ChanLock.get());
                row = theApp.m_Dev[linkage.AttachImageIdx].Camera.MainConnRow;
            }
            SysCapturePicture(row, item.picturePath, FALSE);
        }
        // Posted after the capture call, so the picture has been requested by the time the mail
        // item names its path.
        m_Services->PostMail(item);
    }
    if (type & 0x80 && m_Services)
        m_Services->EmapAlarm(kind, index, channel, msg.time);
    // The pop-up gets the source in the low 16 bits and the kind above, so that sources of 256 and
    // more keep their own number instead of running into the kind.
    if (type & 0x20 && linkage.PopChan != -1)
        m_MainWndMsgQueue.PostMsg(3040, static_cast<DWORD>(((kind & 0xFF) << 16) | (index & 0xFFFF)),
                                  linkage.PopChan);
    if (type & 0x200 && m_Services && m_Services->SmsReady()) {
        // The names and numbers are copied under the configuration lock; the messages are queued
        // after it is released.
        char camera[33] = {}, sensor[33] = {}, phones[3][33] = {};
        {
            // The configuration lock is taken first and the channel lock inside it. The reverse
            // order could deadlock with this code.
            CheckedAutoLock config(ConfigOwner().Lock());
            // For an input or an exception this index is no camera slot, so the name copied here
            // means nothing then; only the three camera kinds below use it.
            if (index >= 0 && index < MAX_DEV_SLOTS) {
                NvrDevSlot& dev = theApp.m_Dev[index];
                AutoLock chan(dev.ChanLock.get());
                // At most 32 bytes go into a zeroed array of 33, so the text is terminated even
                // when the stored name fills its field.
                std::memcpy(camera, dev.Camera.CameraName, 32);
            }
            if (kind == AlarmKindInput && index >= 0 && index < MAX_ALARM_INPUTS)
                std::memcpy(sensor, theApp.m_Sensor[index].SensorName, 32);
            std::memcpy(phones[0], theApp.m_sysEquip.smsPhoneNum1, 32);
            std::memcpy(phones[1], theApp.m_sysEquip.smsPhoneNum2, 32);
            std::memcpy(phones[2], theApp.m_sysEquip.smsPhoneNum3, 32);
        }
        // The message is a fixed opening, then the name of the sensor or camera where the kind has
        // one, then the kind of alarm. Texts come from the string table, with built-in ones behind
        // them.
        std::string text = AlarmText(1379, "Tavo-2000 报警");
        switch (kind) {
        case AlarmKindInput:
            text += sensor;
            text += AlarmText(1216, "信号量报警");
            break;
        case AlarmKindVideoLoss:
            text += std::string(camera) + AlarmText(1217, "视频丢失报警");
            break;
        case AlarmKindMotion:
            text += std::string(camera) + AlarmText(1218, "移动侦测报警");
            break;
        case AlarmKindTamper:
            text += std::string(camera) + AlarmText(1219, "遮挡报警");
            break;
        case AlarmKindDiskFull:
            text += AlarmText(2721, "硬盘满  ");
            break;
        case AlarmKindDiskError:
            text += AlarmText(2722, "硬盘读写错误");
            break;
        case AlarmKindIllegalAccess:
            text += AlarmText(2720, "网络非法访问");
            break;
        case AlarmKindTalkException:
            text += AlarmText(2846, "对讲异常");
            break;
        default:
            text += AlarmText(1224, "异常报警");
            break;
        }
        // An empty entry is a number that was not set and gets no message. The others are sent the
        // same text of at most 159 bytes.
        for (const char* phone : phones)
            if (phone[0])
                m_Services->QueueSms(phone, text.substr(0, 159).c_str());
    }
    return 1;
}

// Builds the sound list anew at each call, so a sound added or removed since the last alarm is
// taken into account. An unknown id gives an empty string, on which the caller logs a line and
// plays nothing.
std::string CSysCore::SysGetAlarmSoundPath(LONG id) {
    CToolList list;
    GetAudioFileList(&list);
    for (int i = 0; i < list.GetCount(); ++i) {
        const ToolListNode* node = list.GetNode(i);
        const auto* rec = node ? static_cast<const AudioFileRecord*>(node->m_pbuf) : nullptr;
        // A path that fills its field has no terminating zero, so the length is limited to the
        // field's size.
        if (rec && rec->FileID == id)
            return std::string(rec->FilePath, strnlen(rec->FilePath, sizeof rec->FilePath));
    }
    return std::string();
}

// The folder lies beside the program: for C:\App\engine.exe it is C:\App\Email Picture Temp
// Folder. If the module path had no backslash, the name alone would be returned, relative to the
// current directory.
std::string CSysCore::SysGetMailPictureFolder() {
    char path[MAX_PATH]{};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::string folder = path;
    const size_t slash = folder.find_last_of('\\');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return folder + "Email Picture Temp Folder";
}

// CreateDirectory makes only the last level, so the parent must exist. The path is returned
// whether or not the folder could be made, and a failure shows only when a file is written there.
std::string CSysCore::SysEnsureFolder(const std::string& path) {
    if (!path.empty()) {
        const DWORD attributes = GetFileAttributes(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            CreateDirectory(path.c_str(), nullptr);
    }
    return path;
}

void CSysCore::SysSetAlarmInTestHook(AlarmInTestHook hook) {
    // The callback runs the hook under this same lock, so once this returns the former hook is no
    // longer running and its page may go. For the same reason a hook must not wait for a thread
    // that is setting one.
    AutoLock lock(m_AlarmInTestLock.get());
    m_AlarmInTestHook = hook;
}

int CSysCore::SysSetDetectTestHook(LONG device, LONG type, DetectTestHook hook) {
    AutoLock lock(m_DetectLock.get());
    // Hook, device and type change together under the lock, so an alarm thread cannot pair a new
    // hook with an old camera. A null hook or device -1 ends the test.
    if (hook && device != -1) {
        m_DetectHook = hook;
        m_DetectDevice = device;
        m_DetectType = type;
    } else {
        m_DetectHook = nullptr;
        m_DetectDevice = -1;
    }
    return 1;
}

void CSysCore::SysSetNetIOTestFlag(NetIOTestHook hook) {
    // As with the alarm box hook, waiting for the lock means the old hook has finished when this
    // returns.
    AutoLock lock(m_NetIOTestLock.get());
    m_NetIOTestHook = hook;
}

// ---- the alarm modules ----

int CSysCore::SysAlarmModuleInit() {
    // Devices set beforehand are kept; without them the queues would start with nothing to drive.
    if (!m_LinkDevices)
        SysSetLinkageDevices(nullptr);
    // The queues that receive messages start before the filter that produces them. The filter gets
    // its callback before Start, so its first alarm already has somewhere to go.
    m_MainWndMsgQueue.Start();
    m_MailPictureFolder = SysGetMailPictureFolder();
    m_SysLogQueue.Start();
    m_SoundPlayer.Start();
    m_PtzLinkQueue.Start();
    m_RelayRefresher.Start();
    m_DevMsgQueue.Start();
    m_AlarmFilter.SetCallback(&CSysCore::SysPutAlarmMsg, this);
    m_AlarmFilter.SetEndDelay(5);
    m_AlarmFilter.Start();
    m_UIAlarmEnable = 1;
    // Marks the modules as running; SysAlarmModuleExit does its work only if it finds this flag
    // set.
    m_AlarmModulesUp = 1;
    SysLogRecord log;
    log.MajorLogType = LogMajorOperation;
    log.SubLogType = 65;
    m_SysLogQueue.AddLog(log);
    return 0;
}

void CSysCore::SysAlarmModuleExit() {
    // The exchange makes the shutdown run once: a second call, or one without a preceding init,
    // returns at once.
    if (!m_AlarmModulesUp.exchange(0))
        return;
    SysLogRecord log;
    log.MajorLogType = LogMajorOperation;
    log.SubLogType = 66;
    std::memcpy(log.Operator, theApp.m_CurUserName, sizeof log.Operator);
    // The closing row is queued while the log queue still runs; it is stopped further down.
    m_SysLogQueue.AddLog(log);
    // The modules stop in the direction of flow: first the filter that produces alarms, then the
    // queue that handles them, then the queues which that handling fills. Stopping a receiver
    // earlier would let SysDealAlarm push into a stopped queue.
    m_AlarmFilter.Pause();
    m_AlarmFilter.StopAll();
    m_DevMsgQueue.Stop();
    m_PtzLinkQueue.Stop();
    m_RelayRefresher.Stop();
    m_SysLogQueue.Stop();
    m_MainWndMsgQueue.Stop();
    // Cleared after the handling queue has stopped, so that no alarm adds an entry afterwards. A
    // later init then starts without linkages left from this run.
    AutoLock lock(m_ActiveLinkageLock.get());
    m_SoundPlayer.StopAll();
    m_SoundPlayer.Stop();
    m_ActiveLinkage.clear();
}
