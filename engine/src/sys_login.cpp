// Device logins, the reconnect pass, the IP-server re-addressing and the engine's device threads.
#include "db/database.h"
#include "device_blocks.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/engine_log.h"
#include "engine/serial_conflict.h"
#include "sdk/ombra/ombra_sdk.h"
#include "sdk/vantsdk/vantsdk.h"
#include "platform/net/socket.h"
#include "platform/win32/winsock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace devblock;

namespace {
// The reconnect pass's look at each serial conflict: it ends when the camera left the address or
// either address falls silent; a camera whose host fell silent then moves as a registration would
// move it.
void CheckSerialConflicts(CSysCore& core);
} // namespace

// Defined with the camera registration: the system's default detection, schedule and PTZ settings.
void ApplyDefaultChannelSettings(LONG slot, NvrCamRecord& cam);
bool SaveDeviceSlot(LONG slot, const NvrDevRecord& dev);
void CameraViewFromPicture(CameraViewCfg& view, const BYTE* picture);
void SetDeviceClock(LONG login);
void CompressFromBlocks(LONG slot, CompressInfo& ci, const BYTE* compress, const BYTE* event,
                        bool keyFramePerSecond);

int ConvertIPAddress(char* text, DWORD* value, int direction) {
    if (direction) {
        *value = ntohl(inet_addr(text));
    } else {
        std::snprintf(text, 16, "%u.%u.%u.%u", (*value >> 24) & 0xFF, (*value >> 16) & 0xFF,
                      (*value >> 8) & 0xFF, *value & 0xFF);
    }
    return 1;
}

LONG BitrateIndexToKbps(LONG code) {
    static const LONG table[] = {0,   0,   32,  48,  64,  80,  96,  128,  160,  192,  224,  256,
                                 320, 384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048};
    if (code < 2 || code > 23 || code == 15)
        return 512;
    return table[code];
}

void SysFixCompressBitrates(CompressInfo* info) {
    info->recCustom = info->netCustom = info->evtCustom = 1;
    for (DWORD* rate : {&info->Main.VideoBitrate, &info->Sub.VideoBitrate, &info->Evt.VideoBitrate})
        if (!(*rate & 0x80000000u))
            *rate = static_cast<DWORD>(BitrateIndexToKbps(static_cast<LONG>(*rate)) * 1024) | 0x80000000u;
}

LONG SysFrameRateFromCode(LONG slot, LONG code, WORD* out) {
    static const LONG table[] = {0, 1, 1, 1, 1, 1, 2, 4, 6, 8, 10, 12, 16, 20, 15, 18, 22};
    LONG fps = 25;
    if (code == 0)
        fps = slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].Camera.Param.CameraView.VideoFormat == 1
                  ? 30
                  : 25;
    else if (code > 0 && code <= 16)
        fps = table[code];
    if (out)
        *out = static_cast<WORD>(fps);
    return fps;
}

namespace {
// The capture card's channel types by slot (slot n is capture channel n), stored plus 1 so that 0
// (the start) is none. Written when the engine starts, read by the server's threads.
std::atomic<LONG> g_cardChanType[MAX_DEV_SLOTS];
} // namespace

void SysLoadCardChannels() {
    const int count = std::clamp(GetEncodeChannelCount(), 0, int(MAX_DEV_SLOTS));
    for (int i = 0; i < MAX_DEV_SLOTS; ++i) {
        DWORD type = 0;
        g_cardChanType[i] = i < count && GetEncodeChannelType(UINT(i), &type) == 0 ? LONG(type) + 1 : 0;
    }
    theApp.m_LocalChanCount = count;
}

LONG SysGetCardChanType(LONG slot, LONG* out) {
    const LONG type = slot >= 0 && slot < MAX_DEV_SLOTS ? g_cardChanType[slot].load() - 1 : -1;
    if (out)
        *out = type;
    return type;
}

// Reads the device's picture, compression and event compression settings into camera 0 and gives
// it the system's default detection, schedule and PTZ settings. They are stored first and taken
// into memory only when the database took them all; a refusal keeps the stored settings.
void CSysCore::ImportDeviceSettings(LONG slot, LONG login, LONG channel, BYTE deviceType) {
    NvrDevSlot& dev = theApp.m_Dev[slot];
    // What the device is, not a setting: known whether or not the settings are stored.
    if (deviceType == 31 || deviceType == 32 || deviceType == 41 || deviceType == 42) {
        AutoLock chan(dev.ChanLock.get());
        dev.IsLargeBufferModel = 1;
    }
    BYTE picture[PictureSize], compress[CompressSize], event[EventSize];
    ReadChannelBlocks(login, channel, picture, compress, event);
    NvrDevRecord record;
    {
        AutoLock lock(dev.ChanLock.get());
        record = dev.Record();
    }
    NvrCamRecord& cam = record.Camera;
    CameraViewFromPicture(cam.Param.CameraView, picture);
    ApplyDefaultChannelSettings(slot, cam);
    CompressFromBlocks(slot, cam.Param.Compress, compress, event, true);
    if (!SaveDeviceSlot(slot, record))
        return; // logged
    AutoLock lock(dev.ChanLock.get());
    dev.Camera.Param = cam.Param;
}

int CSysCore::SysLoginDevice(LONG slot, BOOL import, BOOL notify) {
    if (slot < theApp.m_FirstNetSlot || slot >= MAX_DEV_SLOTS)
        return -1;
    NvrDevSlot& dev = theApp.m_Dev[slot];
    // What the login needs is copied under the device-change lock; the login itself and the device's
    // settings run with no lock held, and the result is published under the lock again, for the slot
    // only if it still holds the same device.
    char address[sizeof dev.DevIP], user[sizeof dev.cUserName], password[sizeof dev.cPassword];
    LONG port, cameraIndex;
    {
        CheckedAutoLock devLock(m_DevChangeLock);
        if (dev.LoginHandle >= 0)
            return dev.LoginHandle;
        if (!dev.IsUsed)
            return -1;
        std::memcpy(address, dev.DevIP, sizeof address);
        std::memcpy(user, dev.cUserName, sizeof user);
        std::memcpy(password, dev.cPassword, sizeof password);
        address[sizeof address - 1] = user[sizeof user - 1] = password[sizeof password - 1] = 0;
        port = dev.ServPort;
        cameraIndex = dev.Camera.CameraIndex;
    }
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port), user, password, &info);
    if (login < 0) {
        {
            CheckedAutoLock devLock(m_DevChangeLock);
            for (int i = theApp.m_FirstNetSlot; i < MAX_DEV_SLOTS; ++i) {
                NvrDevSlot& other = theApp.m_Dev[i];
                if (other.IsUsed && other.LoginHandle < 0 && !std::strcmp(other.DevIP, address) &&
                    !std::strcmp(other.cUserName, user) && !std::strcmp(other.cPassword, password) &&
                    other.ServPort == port) {
                    AutoLock chan(other.ChanLock.get());
                    other.NeedLogin = 0;
                }
            }
        }
        EngineLog().Printf("login %s failed,error = %d", address, static_cast<int>(OMBRA_GetLastError()));
        if (notify && !import) {
            DWORD ip = 0;
            ConvertIPAddress(address, &ip, 1);
            m_MainWndMsgQueue.PostMsg(0x482, 17, static_cast<LONG>(ip));
        }
        return -1;
    }
    char serial[49]{};
    std::memcpy(serial, info.serial, 48);
    // A device that is the station itself is not kept: its login is given back at once.
    if (info.deviceType == 253) {
        OMBRA_Logout(login);
        return -1;
    }
    const LONG channel = info.firstChannel + cameraIndex;
    if (import)
        ImportDeviceSettings(slot, login, channel, info.deviceType);
    DWORD ip = 0;
    ConvertIPAddress(address, &ip, 1);
    // The alarm entries that took this login: the inputs' numbers on the device, the outputs' entries.
    std::vector<BYTE> inputs;
    std::vector<DeviceOutput> outputs;
    {
        // The entries are read and given the login under the device-change lock, which the owner's
        // setters hold while they change an entry.
        CheckedAutoLock devLock(m_DevChangeLock);
        if (!dev.IsUsed || dev.LoginHandle >= 0 || std::strcmp(dev.DevIP, address) || dev.ServPort != port) {
            // Deleted, moved or logged in by another pass meanwhile: this login is not needed.
            const LONG current = dev.IsUsed ? dev.LoginHandle : -1;
            OMBRA_Logout(login);
            return current;
        }
        {
            AutoLock chan(dev.ChanLock.get());
            dev.LoginHandle = login;
            std::memcpy(dev.Serial, serial, sizeof dev.Serial - 1);
        }
        {
            CheckedAutoLock entry(ConfigOwner().AlarmEntryLock());
            for (int i = theApp.m_AlarmBoxInputs; i < MAX_ALARM_INPUTS; ++i) {
                SensorDeviceRecord& in = theApp.m_Sensor[i];
                if (in.IsUsed && !in.IsLocal && in.Handle == -1 && in.DevIP == ip) {
                    in.Handle = login;
                    inputs.push_back(in.byIndex);
                }
            }
            for (int i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS; ++i) {
                RelayDeviceRecord& out = theApp.m_Relay[i];
                if (out.IsUsed && !out.IsLocal && out.Handle == -1 && out.DevIP == ip) {
                    out.Handle = login;
                    outputs.push_back({i, out.byIndex, static_cast<BYTE>(out.Mode ? 1 : 0)});
                }
            }
        }
        ConfigOwner().PublishAlarmOutputs(); // the relay threads drive the outputs through their logins
    }
    SetDeviceClock(login);
    SysSetDevPicCfg(login, channel, nullptr);
    for (BYTE input : inputs)
        SysSetDevAlarmInCfg(login, input, nullptr);
    for (const DeviceOutput& out : outputs)
        SysSetDevAlarmOutCfg(login, out.number);
    // The outputs are what the device says they are now (one that restarted has switched them off).
    NoteDeviceOutputs(login, outputs);
    return login;
}

void CSysCore::NoteDeviceOutputs(LONG login, const std::vector<DeviceOutput>& outputs) {
    // The device reports its first four outputs.
    BYTE states[4]{};
    if (!outputs.empty() && OMBRA_GetAlarmOut(login, states))
        for (const DeviceOutput& out : outputs)
            if (out.number < 4)
                NoteAlarmOut(out.entry, (states[out.number] != 0) != (out.inverted != 0));
}

void CSysCore::SysRereadDeviceOutputs() {
    std::vector<DWORD> devices;
    {
        AutoLock lock(m_OutputsRereadLock.get());
        devices.swap(m_OutputsReread);
    }
    if (devices.empty())
        return;
    // The outputs' logins as the relay threads see them: the owner's published copy.
    const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
    for (DWORD ip : devices) {
        LONG login = -1;
        std::vector<DeviceOutput> outputs;
        for (LONG i = theApp.m_AlarmBoxOutputs; i < MAX_ALARM_OUTPUTS; ++i) {
            const AlarmOutputConfig& out = config->outputs[i];
            if (out.IsUsed && !out.IsLocal && out.DevIP == ip && out.Handle >= 0) {
                login = out.Handle;
                outputs.push_back({i, out.byIndex, static_cast<BYTE>(out.Mode ? 1 : 0)});
            }
        }
        if (login >= 0)
            NoteDeviceOutputs(login, outputs);
    }
}

void CSysCore::SysReconnectDevices() {
    {
        CheckedAutoLock devLock(m_DevChangeLock);
        for (int i = 0; i < MAX_DEV_SLOTS && !m_Quitting; ++i)
            if (theApp.m_Dev[i].IsUsed && theApp.m_Dev[i].LoginHandle < 0) {
                AutoLock chan(theApp.m_Dev[i].ChanLock.get());
                theApp.m_Dev[i].NeedLogin = 1;
            }
    }
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS && !m_Quitting; ++slot) {
        NvrDevSlot& dev = theApp.m_Dev[slot];
        // What the slot needs is read under the device-change lock; the probe, the login and the
        // stream opens run without it, so that a device slow to answer keeps no add, delete or
        // setter waiting.
        enum { kNothing, kLogin, kStreams } need = kNothing;
        char address[sizeof dev.DevIP];
        LONG port;
        {
            CheckedAutoLock devLock(m_DevChangeLock);
            if (!dev.IsUsed)
                continue;
            if (dev.LoginHandle < 0)
                need = dev.NeedLogin ? kLogin : kNothing;
            else if (StreamsMissing(slot))
                need = kStreams;
            std::memcpy(address, dev.DevIP, sizeof address);
            address[sizeof address - 1] = 0;
            port = dev.ServPort;
        }
        if (need == kNothing || !SysProbeTcp(address, port))
            continue;
        if (m_Quitting)
            break; // stopped during the probe
        if (need == kLogin) {
            // A returning device keeps the operator's settings: they are pushed to it, not imported.
            const LONG login = SysLoginDevice(slot, FALSE, FALSE);
            if (login < 0)
                continue;
            const ChanParam param = StoredSettings(dev);
            SysSetChanConfig({slot, 0, 7, &param, sizeof param});
            CheckedAutoLock devLock(m_DevChangeLock);
            if (!dev.IsUsed || dev.LoginHandle != login)
                continue; // changed meanwhile: the next pass looks again
            AutoLock chan(dev.ChanLock.get());
            if (dev.Camera.RecordNode == -1)
                dev.Camera.RecordNode = m_PulseFilter.CompoundAlarm(slot, 0);
        }
        SysConnectCamera(slot); // checks the slot again; a refusal is tried again by the next pass
    }
    SysTryReturnAddresses();
    CheckSerialConflicts(*this);
}

// A camera that IP-server registrations moved elsewhere goes back to where the station last reached
// its device as soon as the device answers its serial there again: each pass tries there.
void CSysCore::SysTryReturnAddresses() {
    struct Return {
        char serial[sizeof ReturnAddress::serial + 1];
        char address[sizeof ReturnAddress::address];
        LONG port;
    };
    std::vector<Return> returns;
    {
        CheckedAutoLock devLock(m_DevChangeLock);
        AutoLock returnLock(m_ReturnLock.get());
        for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS; ++slot) {
            const ReturnAddress* r = ReturnOf(slot);
            if (!r)
                continue;
            Return one{};
            std::memcpy(one.serial, r->serial, sizeof r->serial);
            std::memcpy(one.address, r->address, sizeof one.address);
            one.port = r->port;
            const bool listed = std::any_of(returns.begin(), returns.end(), [&](const Return& other) {
                return !std::strcmp(other.serial, one.serial) && !std::strcmp(other.address, one.address) &&
                       other.port == one.port;
            });
            if (!listed)
                returns.push_back(one);
        }
    }
    // The probe and the logins run with no lock held; the device's slots move together.
    for (const Return& r : returns) {
        if (m_Quitting)
            return;
        if (SysProbeTcp(r.address, r.port))
            (void)ConfigOwner().ReaddressDevices(r.serial, r.address, r.port); // logged
    }
}

const CSysCore::ReturnAddress* CSysCore::ReturnOf(LONG slot) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return nullptr;
    const ReturnAddress& r = m_Return[slot];
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    if (!r.address[0] || !dev.IsUsed || !dev.IpServerMoves ||
        std::strncmp(dev.Serial, r.serial, sizeof r.serial) ||
        std::strncmp(dev.DevIP, r.movedTo, sizeof r.movedTo) || dev.ServPort != r.movedPort)
        return nullptr; // none, or the slot changed otherwise than by a move: forgotten
    return &r;
}

bool CSysCore::SysIsReturnAddress(const char* serial, const char* address) {
    if (!serial || !address || !*serial)
        return false;
    CheckedAutoLock config(ConfigOwner().Lock());
    AutoLock returnLock(m_ReturnLock.get());
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS; ++slot) {
        const ReturnAddress* r = ReturnOf(slot);
        if (r && !std::strncmp(r->serial, serial, sizeof r->serial) &&
            !std::strncmp(r->address, address, sizeof r->address))
            return true;
    }
    return false;
}

LONG CSysCore::SysNoteDeviceMove(const DeviceMove& move) {
    AutoLock lock(m_MovesLock.get());
    const DWORD number = m_MoveCount++ & 0x7FFFFFFF;
    m_Moves[number % kMoves] = move;
    return static_cast<LONG>(number);
}

bool CSysCore::SysDeviceMove(LONG number, DeviceMove* move) {
    AutoLock lock(m_MovesLock.get());
    const DWORD n = static_cast<DWORD>(number);
    if (number < 0 || n >= (m_MoveCount & 0x7FFFFFFF) || (m_MoveCount & 0x7FFFFFFF) - n > kMoves)
        return false;
    *move = m_Moves[n % kMoves];
    return true;
}

bool CSysCore::StreamsMissing(LONG slot) {
    const NvrDevSlot& dev = theApp.m_Dev[slot];
    const LONG row = dev.Camera.MainConnRow;
    if (row < 0)
        return true;
    StreamConn& conn = m_Conn[row];
    AutoLock rowLock(conn.lock.get());
    return conn.mainHandle < 0 || (dev.IsLargeBufferModel && conn.subHandle < 0);
}

bool CSysCore::LeaveLoginToOpener(LONG slot, LONG login) {
    SlotOpen& open = m_SlotOpen[slot];
    if (!open.open)
        return false;
    open.changed = true;
    if (login < 0 || login != open.login)
        return false;
    open.login = -1;
    return true;
}

LONG CSysCore::SysConnectCamera(LONG slot, bool withSub) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return -2;
    NvrDevSlot& dev = theApp.m_Dev[slot];
    // What to open is chosen and the slot marked under the device-change lock; the device is asked
    // with no lock held, so that a device that takes the connection and never answers keeps no
    // setter, add or delete waiting; what it gave is kept under the lock again, only for the slot
    // as it was (LOCKING.md).
    LONG login, channel, row;
    bool openMain, openSub;
    char name[sizeof dev.Camera.CameraName];
    {
        CheckedAutoLock devLock(m_DevChangeLock);
        SlotOpen& open = m_SlotOpen[slot];
        if (!dev.IsUsed || dev.LoginHandle < 0 || open.open)
            return -2;
        row = dev.Camera.MainConnRow;
        {
            AutoLock rowLock(row >= 0 ? m_Conn[row].lock.get() : nullptr);
            openMain = row < 0 || m_Conn[row].mainHandle < 0;
            openSub = (withSub || dev.IsLargeBufferModel) && (row < 0 || m_Conn[row].subHandle < 0);
        }
        if (!openMain && !openSub)
            return row;
        login = dev.LoginHandle;
        channel = dev.StartCamera + dev.Camera.CameraIndex;
        {
            AutoLock chan(dev.ChanLock.get());
            std::memcpy(name, dev.Camera.CameraName, sizeof name);
        }
        name[sizeof name - 1] = 0;
        open = {true, false, login};
    }
    const int32_t main = openMain ? OpenStream(login, channel, false, name) : -1;
    const int32_t sub = openSub && (main >= 0 || !openMain) ? OpenStream(login, channel, true, name) : -1;
    int32_t unkept[2] = {main, sub};
    LONG result = -1;
    bool giveBack;
    {
        CheckedAutoLock devLock(m_DevChangeLock);
        SlotOpen& open = m_SlotOpen[slot];
        giveBack = open.changed && open.login < 0;
        const bool same =
            !open.changed && dev.IsUsed && dev.LoginHandle == login && dev.Camera.MainConnRow == row;
        open = SlotOpen();
        if (!same) {
            result = -2;
        } else if (!openMain || main >= 0) {
            if (row < 0 && (row = TakeConnRow(slot, 0)) >= 0) {
                AutoLock chan(dev.ChanLock.get());
                dev.Camera.MainConnRow = row;
            }
            for (int i = 0; i < 2 && row >= 0; ++i)
                if (unkept[i] >= 0 && KeepStream(row, slot, unkept[i], i == 1))
                    unkept[i] = -1;
            result = row;
        }
    }
    // Ended with no lock held: they wait for a running callback of the handle.
    for (int32_t handle : unkept)
        CloseStream(handle);
    if (giveBack)
        OMBRA_Logout(login); // the slot was deleted or moved during the open, which was left its login
    return result;
}

bool CSysCore::SysProbeTcp(const char* address, LONG port) {
    // A connect within 5 s, closed at once with a reset.
    net::Socket s;
    const net::Endpoint to{inet_addr(address), htons(static_cast<USHORT>(port))};
    if (net::ConnectTcp(to, net::Idle(5000), &s) != net::Status::Ok)
        return false;
    net::CloseHard(s.Release());
    return true;
}

// ---- serial conflicts ----

namespace {

std::string Endpoint(const char* address, LONG port) {
    return std::string(address) + ":" + std::to_string(port);
}

// How long a registration counts as a live claim: the IP server's lifetime of an entry.
constexpr ULONGLONG kClaimLifetimeMs = 400000;

struct Conflict {
    char serial[48] = {};
    char at[16] = {}; // where the camera is
    LONG atPort = 0;
    char other[16] = {}; // the address that claims the serial too
    LONG otherPort = 0;
    ULONGLONG registeredMs = 0; // the other's last registration (tick count), 0: none
    std::string camera;         // its name when the conflict began
};
// The running conflicts by slot (an empty serial: none) and the latest notes by number. The lock is
// taken under the device-change lock or none, and posts and logs under it (LOCKING.md).
struct Conflicts {
    LiveLock lock;
    Conflict bySlot[MAX_DEV_SLOTS];
    static constexpr DWORD kNotes = 64;
    SerialConflictNote notes[kNotes];
    DWORD noteCount = 0;
};
Conflicts& TheConflicts() {
    static Conflicts conflicts;
    return conflicts;
}

// Logs and shows a conflict that begins or ends; the conflicts' lock held.
void TellConflict(LONG slot, const Conflict& c, bool ended, const std::string& why) {
    SerialConflictNote note;
    note.slot = slot;
    note.ended = ended;
    note.camera = c.camera;
    note.serial.assign(c.serial, strnlen(c.serial, sizeof c.serial));
    note.at = Endpoint(c.at, c.atPort);
    note.other = Endpoint(c.other, c.otherPort);
    if (ended)
        EngineLog().Printf("device %d (%s): serial conflict of %s and %s ends: %s", static_cast<int>(slot),
                           note.serial.c_str(), note.at.c_str(), note.other.c_str(), why.c_str());
    else
        EngineLog().Printf("device %d (%s): serial conflict begins: it still answers at %s, where its "
                           "camera stays, and %s claims it too",
                           static_cast<int>(slot), note.serial.c_str(), note.at.c_str(), note.other.c_str());
    theApp.m_sys.m_MainWndMsgQueue.PostMsg(0x482, kNoticeSerialConflict, KeepSerialConflictNote(note));
}

std::string CameraName(LONG slot) {
    NvrDevSlot& dev = theApp.m_Dev[slot];
    AutoLock chan(dev.ChanLock.get());
    return std::string(dev.Camera.CameraName, strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName));
}

// `other` claims the serial of `slot`, whose host at `at` still answers it: a conflict begins
// unless one runs already (the camera stays all the same).
void NoteSerialConflict(LONG slot, const char* serial, const char* at, LONG atPort, const char* other,
                        LONG otherPort) {
    const std::string camera = CameraName(slot);
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    Conflict& c = all.bySlot[slot];
    const bool same = !std::strncmp(c.serial, serial, sizeof c.serial) &&
                      !std::strncmp(c.at, at, sizeof c.at) && c.atPort == atPort;
    if (c.serial[0] && same)
        return;
    if (c.serial[0]) // of the camera as it was: it ends, and this one begins
        TellConflict(slot, c, true, "its camera left " + Endpoint(c.at, c.atPort));
    c = Conflict();
    std::strncpy(c.serial, serial, sizeof c.serial - 1);
    std::strncpy(c.at, at, sizeof c.at - 1);
    c.atPort = atPort;
    std::strncpy(c.other, other, sizeof c.other - 1);
    c.otherPort = otherPort;
    c.registeredMs = 0;
    c.camera = camera;
    TellConflict(slot, c, false, "");
}

// A registration of `serial` from `address`: a live claim of the conflicts with that address.
void RenewSerialClaim(const char* serial, const char* address, LONG port) {
    if (!serial || !address)
        return;
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    for (Conflict& c : all.bySlot)
        if (c.serial[0] && !std::strncmp(c.serial, serial, sizeof c.serial) &&
            !std::strncmp(c.other, address, sizeof c.other) && c.otherPort == port)
            c.registeredMs = GetTickCount64();
}

Conflict ConflictOf(LONG slot) {
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    return all.bySlot[slot];
}

} // namespace

LONG KeepSerialConflictNote(const SerialConflictNote& note) {
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    const DWORD number = all.noteCount++ & 0x7FFFFFFF;
    all.notes[number % Conflicts::kNotes] = note;
    return static_cast<LONG>(number);
}

bool SerialConflictNoteOf(LONG number, SerialConflictNote* note) {
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    const DWORD n = static_cast<DWORD>(number), count = all.noteCount & 0x7FFFFFFF;
    if (number < 0 || n >= count || count - n > Conflicts::kNotes)
        return false;
    *note = all.notes[n % Conflicts::kNotes];
    return true;
}

bool SerialConflictRuns(LONG slot) {
    return slot >= 0 && slot < MAX_DEV_SLOTS && ConflictOf(slot).serial[0] != 0;
}

void EndSerialConflict(LONG slot, const std::string& why) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return;
    Conflicts& all = TheConflicts();
    AutoLock lock(all.lock.get());
    Conflict& c = all.bySlot[slot];
    if (!c.serial[0])
        return;
    TellConflict(slot, c, true, why);
    c = Conflict();
}

int CSysCore::SysIpsoloNewConnCallBack(void*, const char* address, void*, const char* serial, void*,
                                       LONG port) {
    // A refusal is logged by the engine; the device registers again and is moved then.
    if (ConfigOwner().ReaddressDevices(serial, address, port & 0xFFFF) == ConfigStatus::BadIndex)
        EngineLog().Printf("IP-server registration of serial \"%.48s\" from %.15s:%d moves no device",
                           serial ? serial : "", address ? address : "", static_cast<int>(port & 0xFFFF));
    RenewSerialClaim(serial, address, port & 0xFFFF);
    return 0;
}

int SysIpsoloRefusedRegistration(const char* address, const char* serial, LONG port, const char* holder) {
    // The station judges who holds a camera by its own logins, not by who registered first: a
    // registration the IP server refused counts for a device as an accepted one.
    if (ConfigOwner().ReaddressDevices(serial, address, port & 0xFFFF) == ConfigStatus::BadIndex)
        EngineLog().Printf("IP-server registration of serial \"%.48s\" from %.15s:%d refused: %s%.15s",
                           serial ? serial : "", address ? address : "", static_cast<int>(port & 0xFFFF),
                           holder && *holder ? "the serial is registered from "
                                             : "the server's table is full",
                           holder ? holder : "");
    RenewSerialClaim(serial, address, port & 0xFFFF);
    return 0;
}

// The registration is unauthenticated (its address is the sender's): only a whole, non-empty serial
// selects devices, only devices set to be moved by the IP server, and only a valid dotted IPv4
// address and port are taken.
bool CSysCore::SysFindDevicesBySerial(const char* address, LONG port, const char* serial, LONG* count,
                                      LONG* slots) {
    *count = 0;
    if (!address || !serial)
        return false;
    const size_t serialLength = strnlen(serial, 49);
    const size_t addressLength = strnlen(address, 16);
    if (serialLength == 0 || serialLength > 48 || addressLength == 0 || addressLength > 15)
        return false;
    if (inet_addr(address) == INADDR_NONE || port <= 0 || port > 0xFFFF)
        return false;
    unsigned parts[4];
    char tail;
    if (std::sscanf(address, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevSlot& dev = theApp.m_Dev[slot];
        if (!dev.IsUsed || !dev.IpServerMoves)
            continue;
        if (strnlen(dev.Serial, sizeof dev.Serial) != serialLength ||
            std::memcmp(dev.Serial, serial, serialLength))
            continue;
        if (!std::strncmp(dev.DevIP, address, sizeof dev.DevIP) && dev.ServPort == port)
            continue;
        slots[(*count)++] = slot;
    }
    return *count > 0;
}

void CSysCore::StopHandle(LONG handle) {
    OMBRA_SetRealDataCallBack(handle, nullptr, nullptr);
    OMBRA_StopRealPlay(handle);
}

// A login at `address`:`port` whose device answers `serial`.
static bool DeviceAnswersSerial(const char* address, LONG port, const char* user, const char* password,
                                const char* serial) {
    if (!*address || port <= 0 || port > 0xFFFF)
        return false;
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port), user, password, &info);
    if (login < 0)
        return false;
    const bool same =
        std::strncmp(reinterpret_cast<const char*>(info.serial), serial, sizeof info.serial) == 0;
    OMBRA_Logout(login);
    return same;
}

int CSysCore::SysReaddressDevices(const char* address, LONG port, LONG count, const LONG* slots) {
    if (count < 1)
        return -1;
    // Each slot logs in at the new address before any lock is taken: a device slow to answer there
    // holds up no configuration reader or writer. The move itself is made under the configuration
    // lock and, slot by slot, the device-change lock; a slot deleted meanwhile gives its login back.
    std::vector<int32_t> logins(static_cast<size_t>(count), -1);
    auto giveBackAll = [&] {
        for (int32_t login : logins)
            if (login >= 0)
                OMBRA_Logout(login);
    };
    // Where the station last reached the device, when its host is silent and a host answers its
    // serial there: the camera goes there first.
    char returnTo[sizeof ReturnAddress::address] = {};
    LONG returnPort = 0;
    bool held = false; // a slot stays with its host, which still answers
    for (LONG i = 0; i < count; ++i) {
        // A station that stops moves nothing and logs in nowhere more: its stop waits for this.
        if (m_Quitting) {
            giveBackAll();
            return -1;
        }
        const LONG slot = slots[i];
        if (slot < 0 || slot >= MAX_DEV_SLOTS)
            continue;
        char user[sizeof theApp.m_Dev[slot].cUserName], password[sizeof theApp.m_Dev[slot].cPassword];
        char serial[sizeof theApp.m_Dev[slot].Serial];
        char current[sizeof theApp.m_Dev[slot].DevIP];
        char back[sizeof ReturnAddress::address] = {};
        LONG currentPort, backPort = 0;
        bool returning;
        {
            CheckedAutoLock devLock(m_DevChangeLock);
            const NvrDevSlot& dev = theApp.m_Dev[slot];
            if (!dev.IsUsed)
                continue;
            std::memcpy(user, dev.cUserName, sizeof user);
            std::memcpy(password, dev.cPassword, sizeof password);
            std::memcpy(serial, dev.Serial, sizeof serial);
            std::memcpy(current, dev.DevIP, sizeof current);
            currentPort = dev.ServPort;
            AutoLock returnLock(m_ReturnLock.get());
            const ReturnAddress* r = ReturnOf(slot);
            returning = r && !std::strncmp(r->address, address, sizeof r->address) && r->port == port;
            if (r && !returning) {
                std::memcpy(back, r->address, sizeof back);
                backPort = r->port;
            }
        }
        user[sizeof user - 1] = password[sizeof password - 1] = serial[sizeof serial - 1] = 0;
        current[sizeof current - 1] = back[sizeof back - 1] = 0;
        // Any host may register any serial and answer any login with it, and the station cannot
        // tell which of two such hosts is the device: a camera whose host still answers its serial
        // stays there, whichever address the other claims (where the station last reached the
        // device included), and the two addresses are a conflict the administrator settles.
        if (DeviceAnswersSerial(current, currentPort, user, password, serial)) {
            NoteSerialConflict(slot, serial, current, currentPort, address, port);
            held = true;
            continue;
        }
        // Its host is silent: a host answering its serial where the station last reached the
        // device takes the camera first.
        if (back[0] && DeviceAnswersSerial(back, backPort, user, password, serial)) {
            std::memcpy(returnTo, back, sizeof returnTo);
            returnPort = backPort;
            break;
        }
        if (returning)
            EngineLog().Printf("device %d (%s) answers again at %s:%d, where the station last reached it: "
                               "it leaves %s:%d, which answers no more",
                               static_cast<int>(slot), serial, address, static_cast<int>(port), current,
                               static_cast<int>(currentPort));
        OMBRA_DEVICE_INFO info{};
        logins[i] = OMBRA_Login(address, static_cast<uint16_t>(port), user, password, &info);
        // The slot's serial is the one the registration named: the device there must answer it.
        const char* answered = reinterpret_cast<const char*>(info.serial);
        if (logins[i] >= 0 && std::strncmp(answered, serial, sizeof info.serial) != 0) {
            EngineLog().Printf("device %d (%s) stays: the device at %s:%d answers serial \"%.47s\"",
                               static_cast<int>(slot), serial, address, static_cast<int>(port), answered);
            OMBRA_Logout(logins[i]);
            logins[i] = -1;
        }
    }
    if (returnTo[0]) {
        giveBackAll();
        return SysReaddressDevices(returnTo, returnPort, count, slots);
    }
    if (held && std::none_of(logins.begin(), logins.end(), [](int32_t login) { return login >= 0; }))
        return -3; // nothing moves: the conflict is logged
    std::vector<int> reopen(static_cast<size_t>(count), -1);
    const int result = SysMoveDevices(address, port, count, slots, logins, reopen);
    // The streams open at the new address with no lock held: a device slow to answer there keeps no
    // setter waiting.
    for (LONG i = 0; i < count; ++i)
        if (reopen[i] >= 0)
            SysConnectCamera(slots[i], reopen[i] == 1);
    return result;
}

int CSysCore::SysMoveDevices(const char* address, LONG port, LONG count, const LONG* slots,
                             std::vector<int32_t>& logins, std::vector<int>& reopen) {
    auto giveBack = [&](LONG i) {
        if (logins[i] >= 0)
            OMBRA_Logout(logins[i]);
        logins[i] = -1;
    };
    CheckedAutoLock config(ConfigOwner().Lock());
    DWORD oldAddress = 0, newAddress = 0;
    char oldText[sizeof theApp.m_Dev[0].DevIP];
    std::memcpy(oldText, theApp.m_Dev[slots[0]].DevIP, sizeof oldText);
    oldText[sizeof oldText - 1] = 0;
    ConvertIPAddress(oldText, &oldAddress, 1);
    ConvertIPAddress(const_cast<char*>(address), &newAddress, 1);
    // The device must let the station log in at the new address before anything moves: otherwise
    // every slot stays where it was.
    if (std::none_of(logins.begin(), logins.end(), [](int32_t login) { return login >= 0; })) {
        const NvrDevSlot& first = theApp.m_Dev[slots[0]];
        EngineLog().Printf("device %d (%s) stays at %s:%d: no login at %s:%d", static_cast<int>(slots[0]),
                           first.Serial, first.DevIP, static_cast<int>(first.ServPort), address,
                           static_cast<int>(port));
        return -3;
    }
    // The new address is stored first: a refusal leaves every slot where it was, in the database too.
    std::vector<LONG> saved;
    for (LONG i = 0; i < count; ++i) {
        const LONG slot = slots[i];
        if (slot < 0 || slot >= MAX_DEV_SLOTS)
            continue;
        if (!theApp.m_Dev[slot].IsUsed) {
            giveBack(i);
            continue;
        }
        NvrDevRecord moved = theApp.m_Dev[slot].Record();
        std::memset(moved.DevIP, 0, sizeof moved.DevIP);
        std::strncpy(moved.DevIP, address, sizeof moved.DevIP - 1);
        moved.ServPort = port;
        if (g_NvrDatabase.SetNVRDeviceInfo(slot, moved) != 1) {
            EngineLog().Printf("the database refused the new address of device slot %d",
                               static_cast<int>(slot));
            for (LONG back : saved)
                if (g_NvrDatabase.SetNVRDeviceInfo(back, theApp.m_Dev[back]) != 1)
                    EngineLog().Printf("the database kept the new address of device slot %d",
                                       static_cast<int>(back));
            for (LONG j = 0; j < count; ++j)
                giveBack(j);
            return -2;
        }
        saved.push_back(slot);
    }
    for (LONG i = 0; i < count; ++i) {
        const LONG slot = slots[i];
        if (slot < 0 || slot >= MAX_DEV_SLOTS)
            continue;
        CheckedAutoLock devLock(m_DevChangeLock);
        NvrDevSlot& dev = theApp.m_Dev[slot];
        if (!dev.IsUsed) {
            giveBack(i);
            continue;
        }
        // The address the station had the device at before registrations moved it is kept while
        // the camera is elsewhere; a move back there forgets it.
        bool back;
        {
            AutoLock returnLock(m_ReturnLock.get());
            ReturnAddress& r = m_Return[slot];
            const ReturnAddress* kept = ReturnOf(slot);
            back = kept && !std::strncmp(kept->address, address, sizeof kept->address) && kept->port == port;
            if (back) {
                r = ReturnAddress();
            } else {
                if (!kept) {
                    r = ReturnAddress();
                    std::memcpy(r.serial, dev.Serial, sizeof r.serial);
                    std::memcpy(r.address, dev.DevIP, sizeof r.address - 1);
                    r.port = dev.ServPort;
                }
                std::strncpy(r.movedTo, address, sizeof r.movedTo - 1);
                r.movedPort = port;
            }
        }
        DeviceMove move;
        move.slot = slot;
        move.back = back;
        move.camera.assign(dev.Camera.CameraName,
                           strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName));
        move.serial.assign(dev.Serial, strnlen(dev.Serial, sizeof dev.Serial));
        move.from =
            std::string(dev.DevIP, strnlen(dev.DevIP, sizeof dev.DevIP)) + ":" + std::to_string(dev.ServPort);
        move.to = std::string(address) + ":" + std::to_string(port);
        EngineLog().Printf("device %d (%s) moves from %s to %s%s", static_cast<int>(slot),
                           move.serial.c_str(), move.from.c_str(), move.to.c_str(),
                           back ? ", back to where the station last reached it" : "");
        // The operator sees every move: the registration that asked for it is unauthenticated.
        m_MainWndMsgQueue.PostMsg(0x482, kNoticeDeviceMoved, SysNoteDeviceMove(move));
        EndSerialConflict(slot, "its camera moved to " + move.to);
        {
            AutoLock chan(dev.ChanLock.get());
            std::memset(dev.DevIP, 0, sizeof dev.DevIP);
            std::strncpy(dev.DevIP, address, sizeof dev.DevIP - 1);
            dev.ServPort = port;
        }
        // The old streams end; the row stays (with its players) and takes the new login's streams
        // once the locks are released.
        const int32_t login = logins[i];
        const LONG row = dev.Camera.MainConnRow;
        bool hadSub = false;
        if (row >= 0 && m_Conn[row].inUse && m_Conn[row].kind == 2) {
            StreamConn& conn = m_Conn[row];
            hadSub = conn.subHandle >= 0;
            for (LONG* handle : {&conn.mainHandle, &conn.subHandle}) {
                if (*handle < 0)
                    continue;
                StopHandle(*handle);
                AutoLock rowLock(conn.lock.get());
                if (StreamRecord* r = FindStreamRecord(*handle))
                    ResetStreamRecord(r);
                *handle = -1;
            }
            // The camera is online again only once a stream of the new address delivers: a host
            // that answers the login and sends no picture leaves it offline, its recorder idle.
            bool wasOnline;
            LONG node;
            {
                AutoLock chan(dev.ChanLock.get());
                AutoLock rowLock(conn.lock.get());
                wasOnline = dev.Camera.Connected != 0;
                dev.Camera.Connected = 0;
                node = dev.Camera.RecordNode;
            }
            if (wasOnline) {
                m_PulseFilter.SetEnable(node, FALSE);
                m_MainWndMsgQueue.PostMsg(0x4A6, static_cast<DWORD>(slot), 0);
            }
        }
        if (login >= 0)
            reopen[i] = hadSub ? 1 : 0;
        LONG old;
        {
            AutoLock chan(dev.ChanLock.get());
            old = dev.LoginHandle;
            dev.LoginHandle = login >= 0 ? login : -1;
        }
        // Waits for the old login's callbacks: no channel lock held. A stream open of the slot
        // running on it gives it back itself.
        if (old >= 0 && !LeaveLoginToOpener(slot, old))
            OMBRA_Logout(old);
    }
    // The device's alarm inputs and outputs follow it; an entry whose row is refused keeps its old
    // address, as the database does. They change under the configuration lock (taken above; the
    // owner's ReaddressDevices publishes the alarm copy afterwards) and the device-change lock.
    CheckedAutoLock devLock(m_DevChangeLock);
    const LONG login = theApp.m_Dev[slots[0]].LoginHandle;
    auto follow = [&](auto& entries, const char* what, auto save) {
        int i = 0;
        for (auto& entry : entries) {
            if (entry.IsUsed && !entry.IsLocal && entry.DevIP == oldAddress) {
                auto moved = entry;
                moved.DevIP = newAddress;
                moved.Handle = login;
                if (save(i, moved) == 1) {
                    CheckedAutoLock entryLock(ConfigOwner().AlarmEntryLock());
                    entry = moved;
                } else
                    EngineLog().Printf("the database refused the new address of alarm %s %d", what, i);
            }
            ++i;
        }
    };
    follow(theApp.m_Sensor, "input",
           [](int i, const SensorDeviceRecord& in) { return g_NvrDatabase.SetNVRSensorDevice(i, in); });
    follow(theApp.m_Relay, "output",
           [](int i, const RelayDeviceRecord& out) { return g_NvrDatabase.SetNVRRelayDevice(i, out); });
    // So does its alarm channel, which the old login took with it: the re-arm pass opens it on the
    // new login.
    const LONG* moved = std::find_if(slots, slots + count, [&](LONG slot) {
        return slot >= 0 && slot < MAX_DEV_SLOTS && theApp.m_Dev[slot].IsUsed &&
               !std::strcmp(theApp.m_Dev[slot].DevIP, address);
    });
    if (moved != slots + count) {
        m_DevAlarmChan.RemoveDevice(oldText);
        m_DevAlarmChan.AddDevice(*moved, false);
    }
    return 0;
}

int CSysCore::SysFindFreeDeviceSlot(BOOL local, BOOL sub) {
    if (local) {
        for (int i = 0; i < theApp.m_FirstNetSlot; ++i)
            if (!theApp.m_Dev[i].IsUsed)
                return i;
        return -1;
    }
    if (theApp.m_StreamBudget <= 0 || (sub && theApp.m_StreamBudget < 2))
        return -2;
    for (int i = theApp.m_FirstNetSlot; i < MAX_DEV_SLOTS; ++i)
        if (!theApp.m_Dev[i].IsUsed)
            return i;
    return -1;
}

int CSysCore::SysSyncDeviceTime() {
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS && !m_Quitting; ++slot) {
        const NvrDevSlot& dev = theApp.m_Dev[slot];
        if (dev.IsUsed && !dev.IsLocal && dev.LoginHandle >= 0)
            SetDeviceClock(dev.LoginHandle);
    }
    return 0;
}

// ---- device threads ----

int CSysCore::SysStartDeviceThreads(DWORD intervalMs, DWORD checkMs) {
    m_reconnectMs = intervalMs;
    m_checkMs = checkMs;
    if (!m_hStopEvent)
        m_hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_hCheckStreamStop)
        m_hCheckStreamStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(m_hStopEvent);
    ResetEvent(m_hCheckStreamStop);
    m_Quitting = 0;
    m_ReconnectNow = 1;
    m_Running = 1;
    if (!m_hReconnectThread)
        m_hReconnectThread = CreateThread(nullptr, 0, &CSysCore::SysReconnectThread, this, 0, nullptr);
    if (!m_hCheckStreamThread)
        m_hCheckStreamThread = CreateThread(nullptr, 0, &CSysCore::SysCheckStreamThread, this, 0, nullptr);
    return m_hReconnectThread && m_hCheckStreamThread ? 0 : -1;
}

void CSysCore::SysStopDeviceThreads() {
    m_Quitting = 1;
    for (auto [thread, event] : {std::pair{&m_hCheckStreamThread, m_hCheckStreamStop},
                                 std::pair{&m_hReconnectThread, m_hStopEvent}}) {
        if (!*thread)
            continue;
        SetEvent(event);
        // A reconnect pass may be probing a device (up to 5 s); it stops at the next slot.
        WaitForSingleObject(*thread, INFINITE);
        CloseHandle(*thread);
        *thread = nullptr;
    }
    m_Running = 0;
}

void CSysCore::SysDisconnectAll() {
    CheckedAutoLock devLock(m_DevChangeLock);
    for (int slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS; ++slot) {
        NvrDevSlot& dev = theApp.m_Dev[slot];
        if (!dev.IsUsed)
            continue;
        // The streams and the login are ended with no channel lock held (they wait for running
        // callbacks); each field is changed under it.
        if (dev.Camera.MainConnRow >= 0) {
            SysDisconnectStream(dev.Camera.MainConnRow);
            EngineLog().Printf("disconnect data stream %s", dev.DevIP);
            AutoLock chan(dev.ChanLock.get());
            dev.Camera.MainConnRow = -1;
        }
        // A stream open of the slot in progress uses the login: it gives the login back itself.
        if (dev.LoginHandle >= 0 &&
            (LeaveLoginToOpener(slot, dev.LoginHandle) || OMBRA_Logout(dev.LoginHandle))) {
            {
                AutoLock chan(dev.ChanLock.get());
                dev.LoginHandle = -1;
            }
            EngineLog().Printf("logout %s", dev.DevIP);
        }
        EndSerialConflict(slot, "the station let the device go");
        if (dev.Camera.RecordNode >= 0) {
            m_PulseFilter.RemoveNode(dev.Camera.RecordNode);
            AutoLock chan(dev.ChanLock.get());
            dev.Camera.RecordNode = -1;
        }
    }
}

DWORD WINAPI CSysCore::SysReconnectThread(LPVOID parameter) {
    CSysCore* self = static_cast<CSysCore*>(parameter);
    for (;;) {
        if (self->m_ReconnectNow) {
            self->m_ReconnectNow = 0;
        } else if (WaitForSingleObject(self->m_hStopEvent, self->m_reconnectMs) != WAIT_TIMEOUT) {
            break;
        }
        if (self->m_Quitting)
            break;
        self->SysReconnectDevices();
    }
    return 0;
}

DWORD WINAPI CSysCore::SysCheckStreamThread(LPVOID parameter) {
    CSysCore* self = static_cast<CSysCore*>(parameter);
    while (WaitForSingleObject(self->m_hCheckStreamStop, self->m_checkMs) == WAIT_TIMEOUT) {
        if (self->m_Quitting)
            break;
        if (self->m_Running) {
            self->SysCheckStreamFlow();
            self->SysRereadDeviceOutputs();
            SYSTEMTIME now;
            GetLocalTime(&now);
            self->SysTimeSyncTick(now);
        }
    }
    return 0;
}

namespace {

void CheckSerialConflicts(CSysCore& core) {
    for (LONG slot = theApp.m_FirstNetSlot; slot < MAX_DEV_SLOTS && !core.m_Quitting; ++slot) {
        const Conflict c = ConflictOf(slot);
        if (!c.serial[0])
            continue;
        NvrDevSlot& dev = theApp.m_Dev[slot];
        char user[sizeof dev.cUserName], password[sizeof dev.cPassword];
        bool there;
        {
            CheckedAutoLock devLock(core.m_DevChangeLock);
            there = dev.IsUsed && !std::strncmp(dev.DevIP, c.at, sizeof c.at) && dev.ServPort == c.atPort &&
                    !std::strncmp(dev.Serial, c.serial, sizeof c.serial);
            std::memcpy(user, dev.cUserName, sizeof user);
            std::memcpy(password, dev.cPassword, sizeof password);
        }
        user[sizeof user - 1] = password[sizeof password - 1] = 0;
        const std::string at = Endpoint(c.at, c.atPort), other = Endpoint(c.other, c.otherPort);
        if (!there) {
            EndSerialConflict(slot, "its camera left " + at);
            continue;
        }
        const bool here = DeviceAnswersSerial(c.at, c.atPort, user, password, c.serial);
        const bool answers = DeviceAnswersSerial(c.other, c.otherPort, user, password, c.serial);
        const bool registers = c.registeredMs && GetTickCount64() - c.registeredMs < kClaimLifetimeMs;
        if (here && (answers || registers))
            continue;
        EndSerialConflict(slot, here ? other + " neither answers nor registers the serial any more"
                                     : at + " answers no more");
        // A camera whose host fell silent moves as a registration would move it.
        if (!here && answers)
            (void)ConfigOwner().ReaddressDevices(c.serial, c.other, c.otherPort); // logged
    }
}

} // namespace
