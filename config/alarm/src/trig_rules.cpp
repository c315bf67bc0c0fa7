/*
 * Holds the rules for a linkage, the TrigParam that says what an alarm sets off: its guard times,
 * popup cameras, PTZ moves and relay hold times, along with the alarm's numeric key. NormalTrig
 * brings a linkage to one fixed form, which lets TrigChanged compare two of them byte by byte. PTZ
 * switches are kept as one bit per camera slot in 32-bit words, popup cameras as one byte each,
 * with 0xFF where nothing is set. TrigPtzRows does more than read: it clears settings that no
 * longer fit the camera.
 */
#include "config/alarm/trig_rules.h"

#include "engine/alarm.h"
#include "engine/app_object.h"

#include <algorithm>
#include <cstring>

const TrigActionColumn kTrigActionColumns[9] = {
    {TrigRecord, 1320}, {TrigPtz, 1321},   {TrigRelay, 1322}, {TrigMap, 1323},   {TrigSms, 1324},
    {TrigUpload, 1325}, {TrigSound, 1326}, {TrigMail, 1327},  {TrigPopup, 1328},
};

// Packs the parts in decimal: kind 3, device 12, channel 4 give 301204. The limits keep a part
// from spilling into the next, and as kind is at least 1, a valid key is never 0.
DWORD TrigAlarmKey(LONG kind, LONG device, LONG channel) {
    if (kind < 1 || kind > 14 || device < 0 || device > 999 || channel < 0 || channel > 99)
        return 0;
    return static_cast<DWORD>(kind * 100000 + device * 100 + channel);
}

void CopyTrigParts(TrigParam* target, const TrigParam& source, DWORD parts, bool copyGuard) {
    CopyTrigParam(target, &source, parts, copyGuard ? TRUE : FALSE);
    // EnableHandle is derived from the rest of the linkage, so it is worked out again after the
    // copy.
    target->EnableHandle = TrigEnableHandle(*target);
}

GuardPeriod SnapGuardPeriod(const GuardPeriod& p) {
    // A start minute of 0-29 falls on the hour, 30-58 on the half hour, 59 on the next hour; the end
    // is the last minute covered, its edge the half hour at or before the minute after it.
    const int startMin = p.StartMin >= 59 ? 60 : p.StartMin;
    // Cells are half hours counted from midnight: 08:59 becomes cell 18, which is 09:00. An end of
    // 17:45 gives edge 35, so the period ends at 17:29. A period left without a whole cell is
    // returned empty.
    const int startCell = std::min<int>(p.StartHour, 23) * 2 + startMin / 30;
    const int endEdge = (std::min<int>(p.EndHour, 23) * 60 + std::min<int>(p.EndMin, 59) + 1) / 30;
    if (endEdge <= startCell)
        return GuardPeriod{};
    const int endMinute = endEdge * 30 - 1;
    return GuardPeriod{static_cast<BYTE>(startCell / 2), static_cast<BYTE>(startCell % 2 * 30),
                       static_cast<BYTE>(endMinute / 60), static_cast<BYTE>(endMinute % 60)};
}

// Evens out differences that have no meaning, so equal linkages have equal bytes. Popup slots are
// read and written back, which moves them together: 0xFF05FF02 becomes 0xFFFF0502 if slots 2 and 5
// are valid.
TrigParam NormalTrig(const TrigParam& trig) {
    TrigParam n = trig;
    n.EnableHandle = TrigEnableHandle(n);
    for (auto& day : n.GuardTime)
        for (GuardPeriod& p : day)
            p = SnapGuardPeriod(p);
    if (!(n.HandleType & TrigSound))
        n.AudioIndex = 0xFF;
    std::memset(n.RelayOutClose, 0, sizeof n.RelayOutClose);
    LONG slots[4];
    const int count = TrigPopupSlots(n, slots);
    TrigSetPopupSlots(n, slots, count);
    n.Reserved0 = 0;
    return n;
}

bool TrigChanged(const TrigParam& before, const TrigParam& after) {
    const TrigParam a = NormalTrig(before), b = NormalTrig(after);
    return std::memcmp(&a, &b, sizeof a) != 0;
}

int TrigPopupSlots(const TrigParam& trig, LONG slots[4]) {
    const DWORD pop = static_cast<DWORD>(trig.PopChan);
    int count = 0;
    for (int b = 0; b < 4; ++b) {
        const DWORD slot = (pop >> (8 * b)) & 0xFF;
        // Bytes at or above MAX_DEV_SLOTS are skipped, which covers the 0xFF of an empty place.
        if (slot < MAX_DEV_SLOTS)
            slots[count++] = static_cast<LONG>(slot);
    }
    return count;
}

BOOL TrigSetPopupSlots(TrigParam& trig, const LONG* slots, int count) {
    if (count < 0 || count > 4)
        return FALSE;
    // Built in a local value and assigned at the end, so a refused list leaves the linkage
    // unchanged.
    DWORD pop = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
        if (slots[i] < 0 || slots[i] >= MAX_DEV_SLOTS)
            return FALSE;
        pop &= ~(0xFFu << (8 * i));
        pop |= static_cast<DWORD>(slots[i]) << (8 * i);
    }
    trig.PopChan = static_cast<LONG>(pop);
    return TRUE;
}

// If several bits are set for a slot, preset wins over cruise and cruise over track. Slot 37 is
// bit 5 of word 1.
int TrigPtzKind(const TrigParam& trig, int slot) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return TrigPtzNone;
    const DWORD bit = 1u << (slot % 32);
    const int word = slot / 32;
    if (trig.EnablePreset[word] & bit)
        return TrigPtzPreset;
    if (trig.EnableCruise[word] & bit)
        return TrigPtzCruise;
    if (trig.EnableTrack[word] & bit)
        return TrigPtzTrack;
    return TrigPtzNone;
}

UINT TrigPtzCheck(int slot, int kind, int number, int back, int waitSeconds, int forbidden) {
    if (kind == TrigPtzNone)
        return 0;
    if (slot == forbidden)
        return 1699;
    // A preset stops at 254 because 0xFF means none. The same value in back means no return, and
    // only with a return must the wait lie within 1 to 64800 seconds, which fits the WORD it is
    // stored in.
    const int highest = kind == TrigPtzPreset ? 254 : 15;
    if (number < 0 || number > highest)
        return 1710;
    if (back != 0xFF && (back < 0 || back > 254))
        return 1710;
    if (back != 0xFF && waitSeconds > 64800)
        return 1711;
    if (back != 0xFF && waitSeconds <= 0)
        return 1712;
    return 0;
}

void TrigSetPtz(TrigParam& trig, int slot, int kind, int number, int back, int waitSeconds) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return;
    const DWORD bit = 1u << (slot % 32);
    const int word = slot / 32;
    // All three bits are cleared first, so a slot ends up with at most one kind.
    trig.EnablePreset[word] &= ~bit;
    trig.EnableCruise[word] &= ~bit;
    trig.EnableTrack[word] &= ~bit;
    if (kind == TrigPtzNone) {
        trig.Preset[slot] = 0xFF;
        trig.BackToPreset[slot] = 0xFF;
        trig.PresetRemainTime[slot] = 0;
        return;
    }
    (kind == TrigPtzPreset   ? trig.EnablePreset
     : kind == TrigPtzCruise ? trig.EnableCruise
                             : trig.EnableTrack)[word] |= bit;
    trig.Preset[slot] = static_cast<BYTE>(number);
    trig.BackToPreset[slot] = static_cast<BYTE>(back);
    trig.PresetRemainTime[slot] = static_cast<WORD>(back == 0xFF ? 0 : waitSeconds);
}

void TrigDropUnusedPtz(TrigParam& trig, const bool used[MAX_DEV_SLOTS]) {
    bool any = false;
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        if (!used[slot])
            TrigSetPtz(trig, slot, TrigPtzNone, 0, 0xFF, 0);
        // Asked after the unused slot was cleared, so only cameras still in use keep the PTZ
        // action alive.
        any = any || TrigPtzKind(trig, slot) != TrigPtzNone;
    }
    if (!any)
        trig.HandleType &= ~TrigPtz;
}

namespace {
std::string FieldText(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}
} // namespace

std::vector<TrigPtzRow> TrigPtzRows(TrigParam& trig) {
    std::vector<TrigPtzRow> rows;
    for (int s = 0; s < MAX_DEV_SLOTS; ++s) {
        const int kind = TrigPtzKind(trig, s);
        if (kind == TrigPtzNone)
            continue;
        const NvrDevRecord dev = ConfigOwner().Device(s);
        const bool shown = dev.IsUsed && !dev.IsDisabled;
        const ChanParam& p = dev.Camera.Param;
        auto preset = [&](int id) -> const PtzPreset* {
            for (const PtzPreset& r : p.Preset)
                if (r.IsUsed && r.PstID == id)
                    return &r;
            return nullptr;
        };
        TrigPtzRow row;
        row.slot = s;
        row.kind = kind;
        row.number = trig.Preset[s];
        if (kind == TrigPtzPreset) {
            // A camera that is not shown is skipped before its preset is looked up, so its setting
            // survives; for a shown camera a preset that is gone is cleared.
            if (!shown)
                continue;
            const PtzPreset* found = preset(trig.Preset[s]);
            if (!found) {
                TrigSetPtz(trig, s, TrigPtzNone, 0, 0xFF, 0);
                continue;
            }
            row.name = FieldText(found->PstName, sizeof found->PstName);
        } else {
            // Tested before the number is used as an index into the camera's cruises or tracks.
            if (trig.Preset[s] >= 16) {
                (kind == TrigPtzCruise ? trig.EnableCruise : trig.EnableTrack)[s / 32] &= ~(1u << (s % 32));
                trig.Preset[s] = 0xFF;
                continue;
            }
            const bool defined = kind == TrigPtzCruise ? p.Cruise[trig.Preset[s]].IsUsed != 0
                                                       : p.Track[trig.Preset[s]].IsUsed != 0;
            if (!shown || !defined)
                continue;
            row.name = kind == TrigPtzCruise ? FieldText(p.Cruise[trig.Preset[s]].CruName, 32)
                                             : FieldText(p.Track[trig.Preset[s]].TrackName, 32);
        }
        // A return preset that is not defined on the camera is reset to none together with its
        // wait.
        if (const PtzPreset* back = preset(trig.BackToPreset[s])) {
            row.back = trig.BackToPreset[s];
            row.backName = FieldText(back->PstName, sizeof back->PstName);
            row.wait = trig.PresetRemainTime[s];
        } else {
            trig.BackToPreset[s] = 0xFF;
            trig.PresetRemainTime[s] = 0;
        }
        rows.push_back(row);
    }
    return rows;
}

// Picks the largest unit that divides evenly: 7200 is 2 hours, 5400 is 90 minutes, 45 stays in
// seconds. 0 is shown as 30 seconds.
void TrigWaitSplit(int seconds, int* value, int* unit) {
    if (seconds == 0) {
        *value = 30;
        *unit = 0;
    } else if (seconds % 3600 == 0) {
        *value = seconds / 3600;
        *unit = 2;
    } else if (seconds % 60 == 0) {
        *value = seconds / 60;
        *unit = 1;
    } else {
        *value = seconds;
        *unit = 0;
    }
}

int TrigWaitSeconds(int value, int unit) {
    if (value < 0 || value > 99999 || unit < 0 || unit > 2)
        return -1;
    // The limit of 99999 keeps the product within an int even in hours.
    return value * (unit == 2 ? 3600 : unit == 1 ? 60 : 1);
}

TrigRelayDelay TrigRelayDelayOf(WORD holdTime) {
    if (holdTime == 0xFFFF)
        return {0, 0, -1};
    // A hold time of 0 is type 0 as well, just with 30 as its value; turned back by
    // TrigRelayHoldTime it becomes 0xFFFF.
    if (holdTime == 0)
        return {0, 30, -1};
    TrigRelayDelay d{1, 0, 0};
    TrigWaitSplit(holdTime, &d.value, &d.unit);
    return d;
}

int TrigRelayHoldTime(int type, int value, int unit) {
    if (type == 0)
        return 0xFFFF;
    const int seconds = TrigWaitSeconds(value, unit);
    // Timed values end at 64800, so none can be mistaken for 0xFFFF. The -1 of a bad value or unit
    // fails this range and is returned as -1.
    return seconds >= 1 && seconds <= 64800 ? seconds : -1;
}
