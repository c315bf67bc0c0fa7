#include "smart/smart_windows.h"

#include "playback/widgets/host.h"

SmartWindowsHost& SmartHost() {
    static SmartWindowsHost host;
    return host;
}

std::vector<int> PlayableCameras(ULONGLONG openMask) {
    const PlaybackWidgetHost& host = PbHost();
    std::vector<int> out;
    for (int slot = 0; slot < kPbCameraSlots; ++slot)
        if ((openMask >> slot) & 1 && host.m_bSlotUsed[slot] && host.m_PlaybackRights[slot])
            out.push_back(slot);
    return out;
}

void SmartPageOnHit(SMARTSNAP* hit) {
    if (hit == nullptr)
        return;
    if (CDLgIntelliSet* set = SmartHost().m_pSet)
        set->AddResult(hit->path, hit->time);
    delete hit;
}

void SmartPageReplayFrom(time_t t) {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pPlay == nullptr || h.m_pSet == nullptr)
        return;
    const smart::IntelliSettings& s = h.m_pSet->Settings();
    h.m_pPlay->StopPlay();
    h.m_pPlay->SetDisplayOnly(1);
    if (!h.m_pPlay->StartPlay(s.camera, s.channel, t, s.end))
        return;
    if (h.m_pBar)
        h.m_pBar->SetState(CDlgIntelliReelctl::Replaying, TRUE);
    h.m_pSet->SetState(CDLgIntelliSet::Replaying, TRUE);
}

void SmartPageStopSearch() {
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->StopPlay();
}

void SmartPageDeleteRegion() {
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->DeleteRegion();
}

void SmartPageDevicesChanged() {
    if (CDLgIntelliSet* set = SmartHost().m_pSet)
        set->FillCameraCombo();
}

void SmartPageRecordSearch(time_t start, time_t end) {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pResult)
        h.m_pResult->SetRange(start, end);
    if (h.m_pSet)
        h.m_pSet->Refresh();
}
