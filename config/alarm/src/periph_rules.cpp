/*
 * Works on a separate copy of the alarm inputs, relays and serial equipment record, so that edits
 * reach the configuration only when saved. LoadPeriphCopies fills the copy, the row, form, box and
 * network functions change it, PeriphChanged compares it with the configuration, and
 * SavePeriphCopies stores what differs. Row deletion treats the entries below boxInputs and
 * boxOutputs as the alarm box's share and the rest as network entries, with IsLocal as the mark on
 * each entry. HasAdded marks an entry as taken, IsUsed as in service. ReloadSerialEquipment
 * restarts the alarm box, SMS and PTZ ports from a given record.
 */
#include "config/alarm/periph_rules.h"

#include "core/tool_list.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "panturo/panturo.h"
#include "sdk/alervo/alervo.h"
#include "sdk/ombra/ombra_sdk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum : UINT {
    kInputAdded = 1145,
    kInputRemoved = 1146,
    kOutputAdded = 1150,
    kOutputRemoved = 1151,
    kOutputRenamed = 3038
};

// Clearing the whole field first keeps old bytes out of later memcmp comparisons. Text is cut at
// 31 bytes, which leaves the last one as the terminating zero.
void SetText(char (&field)[32], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// HasAdded stays set, so a freed network input is still known and NetPageEntries offers it again
// in mode 0.
void FreeInput(SensorDeviceItem& in) {
    if (in.IsUsed) {
        in.IsUsed = 0;
        in.Enable = 0;
    }
}

// Every input (outputs) in [from, to) of the given locality that is in use goes out of use.
void FreeInputs(PeriphCopies& c, int from, int to, bool local) {
    for (int i = from; i < to; ++i)
        if (c.sensors[i].IsLocal == (local ? 1 : 0))
            FreeInput(c.sensors[i]);
}
void FreeOutputs(PeriphCopies& c, int from, int to, bool local) {
    for (int i = from; i < to; ++i)
        if (c.relays[i].IsLocal == (local ? 1 : 0))
            c.relays[i].IsUsed = 0;
}

// Enable is not compared: an entry whose Enable alone differs counts as unchanged. The linkage and
// login are left out too, as they are not edited through these copies.
bool SameInput(const SensorDeviceItem& a, const SensorDeviceRecord& b) {
    return a.HasAdded == b.HasAdded && a.byIndex == b.byIndex && a.IsUsed == b.IsUsed &&
           a.IsLocal == b.IsLocal && a.DevIP == b.DevIP && a.Mode == b.Mode &&
           std::strncmp(a.SensorName, b.SensorName, sizeof a.SensorName) == 0;
}

void Trim(std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

void LoadPeriphCopies(PeriphCopies* c) {
    CConfigOwner& owner = ConfigOwner();
    CheckedAutoLock lock(owner.Lock()); // the entries and the equipment record as one
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const SensorDeviceRecord s = owner.Sensor(i);
        SensorDeviceItem& item = c->sensors[i];
        item.IsUsed = s.IsUsed;
        item.IsLocal = s.IsLocal;
        item.Mode = s.Mode;
        item.byIndex = s.byIndex;
        item.HasAdded = s.HasAdded;
        item.Enable = s.Enable;
        std::memcpy(item.SensorName, s.SensorName, sizeof item.SensorName);
        item.DevIP = s.DevIP;
        item.LoginHandle = s.Handle;
        c->relays[i] = owner.Relay(i);
    }
    c->equip = theApp.m_sysEquip;
    std::memset(c->inModified, 0, sizeof c->inModified);
    // Capped because the loops over box ports use these counts as bounds into arrays of
    // PERIPH_ENTRIES.
    c->boxInputs = std::min<int>(theApp.m_AlarmBoxInputs, PERIPH_ENTRIES);
    c->boxOutputs = std::min<int>(theApp.m_AlarmBoxOutputs, PERIPH_ENTRIES);
}

bool IsBoxPortUsed(const PeriphCopies& c) {
    for (int i = 0; i < c.boxInputs; ++i)
        if (c.sensors[i].IsLocal && c.sensors[i].IsUsed)
            return true;
    for (int i = 0; i < c.boxOutputs; ++i)
        if (c.relays[i].IsLocal && c.relays[i].IsUsed)
            return true;
    return false;
}

// Clears HasAdded as well as IsUsed, unlike the deletion of a single row, so that ApplyLocalBox
// finds these entries free when a box is added again. The port goes to 255, the value for none.
void RemoveAlarmBox(PeriphCopies& c) {
    for (int i = 0; i < c.boxInputs; ++i)
        if (c.sensors[i].IsLocal) {
            c.sensors[i].IsUsed = c.sensors[i].HasAdded = 0;
            c.sensors[i].Enable = 0;
        }
    for (int i = 0; i < c.boxOutputs; ++i)
        if (c.relays[i].IsLocal)
            c.relays[i].IsUsed = c.relays[i].HasAdded = 0;
    c.equip.boxIsAdd = 0;
    c.equip.byAlmComPort = 255;
    c.equip.AlarmBox = AlarmBoxParam{};
}

// The low byte of code is the row kind and the top byte the entry index: with 5 in the top byte, a
// single-port row means entry 5. Group rows ignore the index, and an unknown kind changes nothing.
void DeletePeriphRow(PeriphCopies& c, DWORD code) {
    const DWORD kind = code & 0xFF;
    const int index = int(code >> 24);
    // This range test needs the box row kinds to be numbered without a gap from ROW_BOX_INPUTS to
    // ROW_BOX_OUTPUT.
    const bool box = kind >= ROW_BOX_INPUTS && kind <= ROW_BOX_OUTPUT;
    switch (kind) {
    case ROW_NET:
    case ROW_NET_INPUTS:
    case ROW_BOX_INPUTS:
        // Box inputs occupy [0, boxInputs) and network inputs the rest. With boxInputs at 8, a box
        // row frees 0 to 7 and a network row starts at 8. ROW_NET covers the outputs as well.
        FreeInputs(c, box ? 0 : c.boxInputs, box ? c.boxInputs : PERIPH_ENTRIES, box);
        if (kind == ROW_NET)
            FreeOutputs(c, c.boxOutputs, PERIPH_ENTRIES, false);
        break;
    case ROW_NET_OUTPUTS:
    case ROW_BOX_OUTPUTS:
        FreeOutputs(c, box ? 0 : c.boxOutputs, box ? c.boxOutputs : PERIPH_ENTRIES, box);
        break;
    case ROW_NET_INPUT:
    case ROW_BOX_INPUT:
        if (index < PERIPH_ENTRIES)
            FreeInput(c.sensors[index]);
        break;
    case ROW_NET_OUTPUT:
    case ROW_BOX_OUTPUT:
        if (index < PERIPH_ENTRIES)
            c.relays[index].IsUsed = 0;
        break;
    default:
        return;
    }
    // Taking the last box port out of service removes the box itself, including its serial port
    // and parameters.
    if (box && !IsBoxPortUsed(c))
        RemoveAlarmBox(c);
}

// sms and ptz are chooser positions with 0 for none, and byAlmComPort uses the same numbering, so
// they compare directly. The box's port counts only while a box is added. The result is 0 when no
// two share a port.
unsigned CheckPeriphPorts(const SysEquipRecord& e, int sms, int ptz) {
    if (sms != 0 && sms == ptz)
        return 1754;
    if (e.boxIsAdd == 1 && sms != 0 && e.byAlmComPort == sms)
        return 1755;
    if (e.boxIsAdd == 1 && ptz != 0 && e.byAlmComPort == ptz)
        return 1756;
    return 0;
}

// Trims the caller's string in place. An empty number is accepted as not set; otherwise up to 15
// characters are allowed, a leading plus included, and a plus alone is refused.
unsigned SmsNumberCheck(std::string& number) {
    Trim(number);
    if (number.empty())
        return 0;
    if (number.size() > 15)
        return 3791;
    for (size_t i = 0; i < number.size(); ++i)
        if (!(number[i] >= '0' && number[i] <= '9') && !(i == 0 && number[i] == '+'))
            return 3791;
    return number == "+" ? 3791 : 0;
}

// Everything is checked before the first write, so a refused form leaves the copy untouched. field
// is set only for a bad number: 0 to 2 for the phones, 3 for the centre. The form is taken by
// value because the number check trims it.
unsigned TakePeriphForm(PeriphCopies& c, PeriphForm form, int* field) {
    if (const unsigned refusal = CheckPeriphPorts(c.equip, form.smsChooser, form.ptzChooser))
        return refusal;
    for (int i = 0; i < 3; ++i)
        if (const unsigned refusal = SmsNumberCheck(form.phones[i])) {
            if (field)
                *field = i;
            return refusal;
        }
    if (SmsNumberCheck(form.centre)) {
        if (field)
            *field = 3;
        return 3791;
    }
    // Chooser 3 is stored as 2 and none as 255, so the stored SMS and PTZ ports are one below the
    // numbering used by byAlmComPort.
    c.equip.smsComPort = form.smsChooser <= 0 ? 255 : BYTE(form.smsChooser - 1);
    c.equip.ptzComPort = form.ptzChooser <= 0 ? 255 : BYTE(form.ptzChooser - 1);
    SetText(c.equip.smsPhoneNum1, form.phones[0]);
    SetText(c.equip.smsPhoneNum2, form.phones[1]);
    SetText(c.equip.smsPhoneNum3, form.phones[2]);
    SetText(c.equip.smsCenter, form.centre);
    return 0;
}

bool PeriphChanged(const PeriphCopies& c) {
    CConfigOwner& owner = ConfigOwner();
    CheckedAutoLock lock(owner.Lock());
    if (std::memcmp(&c.equip, &theApp.m_sysEquip, sizeof c.equip) != 0)
        return true;
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        // inModified counts as a change even when the entry equals the stored one, just as it
        // forces a store in SavePeriphCopies.
        if (c.inModified[i] || !SameInput(c.sensors[i], owner.Sensor(i)))
            return true;
        const RelayDeviceRecord relay = owner.Relay(i);
        if (std::memcmp(&c.relays[i], &relay, sizeof c.relays[i]) != 0)
            return true;
    }
    return false;
}

// Stores inputs, then relays, then the equipment record, and stops with -1 at the first failure.
// What was stored before that stays stored and its notices stay in the list; a repeated call skips
// those entries because they now compare equal.
int SavePeriphCopies(PeriphCopies& c, std::vector<PeriphNotice>* notices) {
    auto notice = [&](UINT message, DWORD wParam, LONG lParam) {
        if (notices)
            notices->push_back({message, wParam, lParam});
    };
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const SensorDeviceItem& item = c.sensors[i];
        // A copy: the servers may change the entry meanwhile, and the setter below takes the lock.
        const SensorDeviceRecord app = ConfigOwner().Sensor(i);
        // Decided against the old record, before the store replaces it. A new mode, or a set
        // inModified flag, makes a network input be armed again below; box inputs are not.
        const bool newMode = item.Mode != app.Mode || c.inModified[i];
        if (SameInput(item, app) && !c.inModified[i])
            continue;
        SensorDeviceRecord record = app; // the linkage and the login stay
        record.HasAdded = item.HasAdded;
        record.byIndex = item.byIndex;
        record.IsUsed = item.IsUsed;
        record.IsLocal = item.IsLocal;
        record.Mode = item.Mode;
        record.Enable = item.Enable;
        std::memcpy(record.SensorName, item.SensorName, sizeof record.SensorName);
        record.DevIP = item.DevIP;
        const BYTE wasUsed = app.IsUsed;
        if (ConfigOwner().SetSensor(i, record) != ConfigStatus::Ok)
            return -1;
        // Cleared only after the store succeeded, so a failed entry is tried again on the next
        // save.
        c.inModified[i] = 0;
        if (newMode && !record.IsLocal)
            theApp.m_sys.SysArmAlarmIn(i, -1);
        if (wasUsed != record.IsUsed)
            notice(record.IsUsed ? kInputAdded : kInputRemoved, 0, i);
    }
    std::memset(c.inModified, 0, sizeof c.inModified);
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const RelayDeviceRecord app = ConfigOwner().Relay(i);
        const RelayDeviceRecord& item = c.relays[i];
        if (std::memcmp(&item, &app, sizeof item) == 0)
            continue;
        const bool renamed = std::strncmp(item.RelayName, app.RelayName, sizeof item.RelayName) != 0;
        const BYTE wasUsed = app.IsUsed;
        if (ConfigOwner().SetRelay(i, item) != ConfigStatus::Ok)
            return -1;
        // A rename carries the relay index in wParam, while the added and removed notices carry it
        // in lParam.
        if (renamed)
            notice(kOutputRenamed, DWORD(i), 0);
        if (wasUsed != item.IsUsed)
            notice(item.IsUsed ? kOutputAdded : kOutputRemoved, 0, i);
    }
    bool equipChanged;
    {
        CheckedAutoLock lock(ConfigOwner().Lock());
        equipChanged = std::memcmp(&c.equip, &theApp.m_sysEquip, sizeof c.equip) != 0;
    }
    if (equipChanged) {
        // The lock is released before the setter is called; only the comparison with the
        // application's record needs it.
        if (ConfigOwner().SetSysEquip(c.equip) != ConfigStatus::Ok)
            return -1;
    }
    return 1;
}

int ReloadSerialEquipment(const SysEquipRecord& e, bool wholeBox) {
    CSysCore& core = theApp.m_sys;
    // The box, SMS and the PTZ port are all shut down before one is started, because a port may
    // have passed from one of them to another. The -1 of a failed box load is remembered, and SMS
    // and PTZ are started all the same.
    core.m_FunAlarm.LoadParam(nullptr, 0);
    if (core.m_Services)
        core.m_Services->StopSms();
    CloseComPort();
    int result = 0;
    if (e.boxIsAdd == 1) {
        AlarmBoxParam param = e.AlarmBox;
        // Without wholeBox only the line settings come from the record, the rest from
        // InitAlarmBoxParam. The copy of 5 bytes relies on the line settings being consecutive
        // single bytes starting at boxBaudRate.
        if (!wholeBox) {
            InitAlarmBoxParam(&param);
            param.boxID = 0;
            param.boxMode = 0;
            std::memcpy(&param.boxBaudRate, &e.AlarmBox.boxBaudRate, 5);
        }
        CToolList list;
        void* node = std::malloc(sizeof param);
        if (!node) {
            OutputDebugString("QV-TRACE ReloadSerialEquipment malloc node.m_pbuf Failed !");
            result = -1;
        } else {
            std::memcpy(node, &param, sizeof param);
            // The block is freed here only when the list refused it; once added, it is reached
            // through the list.
            if (list.AddNode(nullptr, 0, 0, 0, 0, 0, node, nullptr) != 0) {
                std::free(node);
                OutputDebugString("QV-TRACE ReloadSerialEquipment tList.AddNode Failed !");
                result = -1;
            } else if (core.m_FunAlarm.LoadParam(&list, e.byAlmComPort) != 0) {
                OutputDebugString("QV-TRACE ReloadSerialEquipment m_FunAlarm.LoadParam Failed !");
                result = -1;
            }
        }
    }
    if (core.m_Services && e.smsComPort != 255)
        core.m_Services->StartSms(e);
    // The stored PTZ port is one below the port number, so 2 opens port 3.
    if (e.ptzComPort != 255)
        OpenComPort(e.ptzComPort + 1);
    return result;
}

// ---- alarm box page ----

std::vector<std::string> AlarmBoxTypeNames() {
    std::vector<std::string> names;
    const int count = Alarmer_GetAlarmerCount();
    if (count <= 0)
        return names;
    std::vector<AlarmerType> types(static_cast<size_t>(count));
    const int filled = Alarmer_GetAlarmerType(types.data());
    // Bounded by both counts, as the library may fill in fewer types than it announced. A type
    // without a name gives an empty string, so the later names keep their positions.
    for (int i = 0; i < filled && i < count; ++i)
        names.push_back(types[size_t(i)].name ? types[size_t(i)].name : "");
    return names;
}

AlarmBoxDefaults AlarmBoxTypeDefaults() {
    AlarmBoxDefaults d;
    AlarmBoxInfo info{};
    // The second query runs only if the first fails; if both fail, the defaults of
    // AlarmBoxDefaults are returned as they are.
    if (Alarmer_GetAlarmerParam(-1, 1, &info) != 0 && Alarmer_GetAlarmerParam(-1, 0, &info) != 0)
        return d;
    d.inputs = std::clamp<int>(info.inputCount, 0, 32);
    d.outputs = std::clamp<int>(info.outputCount, 0, 32);
    const LONG line[5] = {info.baudIndex, info.parityIndex, info.dataBitsIndex, info.stopBitsIndex,
                          info.flowIndex};
    for (int i = 0; i < 5; ++i)
        d.line[i] = BYTE(line[i]);
    return d;
}

// comChooser counts from 0 while the SMS and PTZ choosers keep 0 for none, hence the minus one:
// comChooser 2 collides with smsChooser 3. The need for a ticked port applies only when saving.
unsigned CheckLocalBox(const LocalBoxForm& f, int smsChooser, int ptzChooser, bool forSave) {
    if (smsChooser > 0 && f.comChooser == smsChooser - 1)
        return 1755;
    if (ptzChooser > 0 && f.comChooser == ptzChooser - 1)
        return 1756;
    if (forSave) {
        bool ticked = false;
        for (const BoxPortRow& row : f.rows)
            ticked = ticked || row.ticked;
        if (!ticked)
            return 1765;
    }
    if (f.address < 0 || f.address > 255)
        return 1736;
    return 0;
}

AlarmBoxParam MakeAlarmBoxParam(const LocalBoxForm& f) {
    AlarmBoxParam p;
    InitAlarmBoxParam(&p);
    p.boxID = 0;
    // A type below 0 becomes type 0, and port counts are held to 0 to 32 before they are narrowed
    // to a byte. The address is not clamped here; CheckLocalBox refuses one outside 0 to 255.
    p.boxType = BYTE(std::max(f.type, 0));
    p.boxAddress = BYTE(f.address);
    p.boxMode = 0;
    p.boxInputNum = BYTE(std::clamp(f.inputs, 0, 32));
    p.boxOutputNum = BYTE(std::clamp(f.outputs, 0, 32));
    std::memcpy(&p.boxBaudRate, f.line, 5);
    return p;
}

// Writes the box settings into the equipment record, then deals the rows out to entries. Fields
// are copied one by one instead of assigning the fresh record, so whatever else the stored
// AlarmBox holds is kept.
void ApplyLocalBox(PeriphCopies& c, const LocalBoxForm& f, bool modify) {
    SysEquipRecord& e = c.equip;
    const AlarmBoxParam fresh = MakeAlarmBoxParam(f);
    AlarmBoxParam& box = e.AlarmBox;
    box.boxID = 0;
    box.boxMode = 0;
    box.boxType = fresh.boxType;
    box.boxAddress = fresh.boxAddress;
    box.boxInputNum = fresh.boxInputNum;
    box.boxOutputNum = fresh.boxOutputNum;
    std::memcpy(&box.boxBaudRate, f.line, 5);
    // comChooser counts from 0 and the stored port from 1, so chooser 0 becomes port 1.
    e.byAlmComPort = BYTE(f.comChooser + 1);
    e.boxIsAdd = 1;
    // A modification first releases every local entry in the box's range. Without that HasAdded
    // would still be set and the rows below would find no place.
    if (modify) {
        for (int i = 0; i < c.boxInputs; ++i)
            if (c.sensors[i].IsLocal) {
                SensorDeviceItem& in = c.sensors[i];
                in.HasAdded = in.IsLocal = in.IsUsed = 0;
                in.Enable = 0;
                std::memset(in.SensorName, 0, sizeof in.SensorName);
            }
        for (int i = 0; i < c.boxOutputs; ++i)
            if (c.relays[i].IsLocal) {
                RelayDeviceRecord& out = c.relays[i];
                out.HasAdded = out.IsLocal = out.IsUsed = 0;
                std::memset(out.RelayName, 0, sizeof out.RelayName);
            }
    }
    for (const BoxPortRow& row : f.rows) {
        if (!row.output) {
            // A row takes the first entry not yet added, so the order of the rows decides their
            // entries. When none is free the row is dropped without notice.
            for (int i = 0; i < c.boxInputs; ++i) {
                SensorDeviceItem& in = c.sensors[i];
                if (in.HasAdded)
                    continue;
                in.HasAdded = in.IsLocal = 1;
                in.byIndex = BYTE(row.port);
                in.Mode = 0;
                in.DevIP = 0;
                SetText(in.SensorName, row.name);
                if (row.ticked) {
                    in.IsUsed = 1;
                    in.Enable = 1;
                } else if (modify) {
                    in.IsUsed = 0;
                    in.Enable = 0;
                }
                break;
            }
        } else {
            for (int i = 0; i < c.boxOutputs; ++i) {
                RelayDeviceRecord& out = c.relays[i];
                if (out.HasAdded)
                    continue;
                out.HasAdded = out.IsLocal = 1;
                out.byIndex = BYTE(row.port);
                out.DevIP = 0;
                out.Mode = 0;
                SetText(out.RelayName, row.name);
                if (row.ticked)
                    out.IsUsed = 1;
                else if (modify)
                    out.IsUsed = 0;
                break;
            }
        }
    }
}

// ---- network alarm device page ----

std::vector<std::pair<bool, int>> NetPageEntries(const PeriphCopies& c, int mode) {
    std::vector<std::pair<bool, int>> entries;
    // Mode 0 lists network entries that are added but not in use, inputs before outputs; mode 2
    // lists the inputs in use and mode 3 the outputs in use. The bool of a pair is true for an
    // output.
    if (mode == 0 || mode == 2)
        for (int i = 0; i < PERIPH_ENTRIES; ++i) {
            const SensorDeviceItem& in = c.sensors[i];
            if (!in.IsLocal && (mode == 0 ? in.HasAdded && !in.IsUsed : in.IsUsed != 0))
                entries.push_back({false, i});
        }
    if (mode == 0 || mode == 3)
        for (int i = 0; i < PERIPH_ENTRIES; ++i) {
            const RelayDeviceRecord& out = c.relays[i];
            if (!out.IsLocal && (mode == 0 ? out.HasAdded && !out.IsUsed : out.IsUsed != 0))
                entries.push_back({true, i});
        }
    return entries;
}

void ApplyNetRows(PeriphCopies& c, const std::vector<NetPortRow>& rows, int mode) {
    for (const NetPortRow& row : rows) {
        if (row.entry < 0 || row.entry >= PERIPH_ENTRIES)
            continue;
        if (!row.output) {
            SensorDeviceItem& in = c.sensors[row.entry];
            SetText(in.SensorName, row.name);
            in.Mode = row.mode ? 1 : 0;
            // Only mode 0 decides whether an entry is in use; the other modes change name and mode
            // alone. An unticked input keeps its Enable value.
            if (mode == 0) {
                in.IsUsed = row.ticked ? 1 : 0;
                if (row.ticked)
                    in.Enable = 1;
            }
        } else {
            RelayDeviceRecord& out = c.relays[row.entry];
            SetText(out.RelayName, row.name);
            out.Mode = row.mode ? 1 : 0;
            if (mode == 0)
                out.IsUsed = row.ticked ? 1 : 0;
        }
    }
}

int FindNetInput(const PeriphCopies& c, DWORD address, int input) {
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const SensorDeviceItem& in = c.sensors[i];
        // An input that is added but not in use is found too.
        if (!in.IsLocal && in.HasAdded && in.DevIP == address && in.byIndex == input)
            return i;
    }
    return -1;
}

// Goes through the station's own output entry only if that entry describes the same physical
// output: network, same login, address and port. Otherwise, for instance when the copy was edited
// but not saved, the device is switched directly through its login.
int SwitchNetOutputForTest(const RelayDeviceRecord& out, int entry, bool on) {
    if (entry >= 0 && entry < MAX_ALARM_OUTPUTS) {
        const std::shared_ptr<const AlarmConfigSnapshot> config = ConfigOwner().AlarmConfig();
        const AlarmOutputConfig& station = config->outputs[entry];
        if (station.IsUsed && !station.IsLocal && station.Handle == out.Handle &&
            station.DevIP == out.DevIP && station.byIndex == out.byIndex)
            return theApp.m_sys.SysSetAlarmOut(entry, on ? TRUE : FALSE);
    }
    return OMBRA_SetAlarmOut(out.Handle, out.byIndex, on ? 1 : 0);
}
