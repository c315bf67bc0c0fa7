// Plain rules of the alarm linkage record as the alarm pages edit it: the alarm key of a source,
// the actions of HandleType, copying parts of a linkage, the normal form an editor saves and the
// change test that decides whether a running alarm must end.
#pragma once

#include "core/nvr_records.h"

#include <string>
#include <vector>

// Linked actions (HandleType bits).
enum : DWORD {
    TrigRecord = 0x001,
    TrigPtz = 0x002,
    TrigSound = 0x004,
    TrigMail = 0x008,
    TrigRelay = 0x010,
    TrigPopup = 0x020,
    TrigMap = 0x080,
    TrigUpload = 0x100,
    TrigSms = 0x200,
};

// The nine action columns of the source list, in their order, with their header text ids.
struct TrigActionColumn {
    DWORD bit;
    UINT textId;
};
extern const TrigActionColumn kTrigActionColumns[9];

// The alarm key kind x 100000 + device x 100 + channel; 0 when a part is out of range (the channel
// takes two decimal digits, the device three), so that two sources never share a key.
DWORD TrigAlarmKey(LONG kind, LONG device, LONG channel);

// 1 exactly when the linkage has an action.
inline DWORD TrigEnableHandle(const TrigParam& trig) {
    return trig.HandleType != 0 ? 1 : 0;
}

// Copies the parts of `source` that `parts` names (and the guard time with `copyGuard`) into
// `target`; the target's EnableHandle follows its new HandleType, so a copied linkage is acted on.
void CopyTrigParts(TrigParam* target, const TrigParam& source, DWORD parts, bool copyGuard);

// A guard period as the week grid keeps it: snapped to half hours, the end written as the last
// minute covered (08:10-17:45 becomes 08:00-17:29, 00:00-23:59 stays); an empty or reversed period
// becomes four zero bytes.
GuardPeriod SnapGuardPeriod(const GuardPeriod& period);

// The form an editor stores: EnableHandle from HandleType, guard periods snapped to half hours, no sound
// without the sound action, the relay switch-off words zeroed, PTZ and pop-up slots beyond the 64 cameras
// dropped.
TrigParam NormalTrig(const TrigParam& trig);

// True when the two linkages differ in their normal forms (an unchanged OK changes nothing).
bool TrigChanged(const TrigParam& before, const TrigParam& after);

// The camera slots of PopChan (at most four, 0xFF unused).
int TrigPopupSlots(const TrigParam& trig, LONG slots[4]);
// Puts up to four slots into PopChan; FALSE (nothing written) for more than four or a bad slot.
BOOL TrigSetPopupSlots(TrigParam& trig, const LONG* slots, int count);

// The relay tab's delay for a stored hold time (RelayOutTime, 0xFFFF: the outputs stay on): type 0
// stays on, 1 switches off after the delay; the number, and the unit (0 s, 1 min, 2 h; -1 leaves
// the unit shown as it was). A new source's 0 shows as staying on with the number 30.
struct TrigRelayDelay {
    int type;
    int value;
    int unit;
};
TrigRelayDelay TrigRelayDelayOf(WORD holdTime);
// The hold time stored for a delay type, number and unit: 0xFFFF to stay on, the seconds of a
// delay of 1..64800 s, -1 (refused) for any other delay.
int TrigRelayHoldTime(int type, int value, int unit);

// PTZ actions of a linkage, per camera slot: 0 none, 1 go to preset, 2 run cruise, 3 run track (the
// preset mask counts first, then cruise, then track).
enum { TrigPtzNone = 0, TrigPtzPreset = 1, TrigPtzCruise = 2, TrigPtzTrack = 3 };
int TrigPtzKind(const TrigParam& trig, int slot);
// Refusal text id of a PTZ action (0: accepted): a motion source's own camera (`forbidden`), no
// number, a return preset without a wait of 1 to 64800 s. `back` 0xFF: no return.
UINT TrigPtzCheck(int slot, int kind, int number, int back, int waitSeconds, int forbidden);
// Sets one slot's action (kind 0 clears it); the number is the preset id or the cruise or track index.
void TrigSetPtz(TrigParam& trig, int slot, int kind, int number, int back, int waitSeconds);
// Clears the actions of slots whose camera is not in use, so that the next camera in the slot does
// not inherit them; the PTZ bit follows whether any action is left.
void TrigDropUnusedPtz(TrigParam& trig, const bool used[MAX_DEV_SLOTS]);

// One row of the PTZ tab: a camera with an action whose preset, cruise or track is defined.
struct TrigPtzRow {
    int slot = 0;
    int kind = TrigPtzNone;
    int number = 0;   // preset id, or cruise or track index
    std::string name; // the preset's, cruise's or track's name (empty: a cruise or track without one)
    int back = 0xFF;  // return preset id, 0xFF none
    std::string backName;
    int wait = 0; // seconds before the return
};
// The rows of the PTZ tab, cleaning the record as the camera tables say: an action on a preset that
// is not defined, or on a cruise or track index beyond the table, is dropped; a return to a preset
// that is not defined is dropped. Actions of cameras not in use stay (the save drops those).
std::vector<TrigPtzRow> TrigPtzRows(TrigParam& trig);
// The wait as the editor shows it: value and unit (0 seconds, 1 minutes, 2 hours); 0 s shows 30 s.
void TrigWaitSplit(int seconds, int* value, int* unit);
// The wait in seconds of a value in a unit (-1 for a value out of 0..99999 or a bad unit).
int TrigWaitSeconds(int value, int unit);
