#include "core/records.h"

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
    std::memset(trig->BackToPreset, 0xFF, sizeof(trig->BackToPreset));
    std::memset(trig->Preset, 0xFF, sizeof(trig->Preset));
}

TrigParam::TrigParam() {
    InitTrigParam(this);
}
