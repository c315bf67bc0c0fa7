/*
 * Sets up the linkage settings of an alarm trigger and takes a removed camera or relay output out
 * of them. Construction runs the same reset that callers can use on an existing record. The two
 * forget functions clear the matching bits and indexes and return true when the trigger had named
 * the item.
 */
#include "core/records.h"
#include "core/trig_camera.h"

#include <cstring>

void InitTrigParam(TrigParam* trig) {
    std::memset(static_cast<void*>(trig), 0, sizeof(*trig));
    for (auto& day : trig->GuardTime) {
        day[0].EndHour = 23;
        day[0].EndMin = 59;
    }
    trig->PopChan = -1;
    trig->AttachImageIdx = 255;
    trig->AudioIndex = 255;
    trig->RecordTime[0] = 3;
    trig->RecordTime[1] = 5;
    // 0xFF in each byte means no preset, because 0 would read as a real value.
    std::memset(trig->BackToPreset, 0xFF, sizeof(trig->BackToPreset));
    std::memset(trig->Preset, 0xFF, sizeof(trig->Preset));
}

bool TrigForgetCamera(TrigParam& trig, int slot) {
    if (slot < 0 || slot >= MAX_DEV_SLOTS)
        return false;
    bool named = false;
    // PopChan packs four camera numbers, one per byte, with 0xFF for an empty place. The remaining
    // ones move down: 0xFFFF0503 without camera 3 becomes 0xFFFFFF05.
    DWORD pop = static_cast<DWORD>(trig.PopChan), kept = 0xFFFFFFFFu;
    int n = 0;
    for (int b = 0; b < 4; ++b) {
        const DWORD camera = (pop >> (8 * b)) & 0xFF;
        if (camera == static_cast<DWORD>(slot)) {
            named = true;
            continue;
        }
        kept = (kept & ~(0xFFu << (8 * n))) | (camera << (8 * n));
        ++n;
    }
    if (named)
        trig.PopChan = static_cast<LONG>(kept);
    if (trig.AttachImageIdx == slot) {
        trig.AttachImageIdx = 255;
        named = true;
    }
    // Camera 37 is bit 5 of word 1.
    const DWORD bit = 1u << (slot % 32);
    const int word = slot / 32;
    if (trig.RecordChannel[word] & bit) {
        trig.RecordChannel[word] &= ~bit;
        named = true;
    }
    bool ptz = false;
    for (DWORD* mask : {trig.EnablePreset, trig.EnableCruise, trig.EnableTrack}) {
        ptz = ptz || (mask[word] & bit) != 0;
        // Cleared in all three masks, even after `ptz` is already true.
        mask[word] &= ~bit;
    }
    if (ptz) {
        trig.Preset[slot] = trig.BackToPreset[slot] = 0xFF;
        trig.PresetRemainTime[slot] = 0;
        named = true;
    }
    return named;
}

bool TrigForgetRelay(TrigParam& trig, int output) {
    if (output < 0 || output >= 32 * 4)
        return false;
    const DWORD bit = 1u << (output % 32);
    const int word = output / 32;
    const bool named = ((trig.RelayOut[word] | trig.RelayOutClose[word]) & bit) != 0;
    trig.RelayOut[word] &= ~bit;
    trig.RelayOutClose[word] &= ~bit;
    return named;
}

TrigParam::TrigParam() {
    InitTrigParam(this);
}
