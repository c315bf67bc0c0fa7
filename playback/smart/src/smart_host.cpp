#include "playback/smart/smart_windows.h"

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

namespace {

// The span the result window's list chose, for the settings: only with a camera, while the panel is
// idle and when part of the span lies inside the search range.
bool ListSpanForSettings(time_t* start, time_t* end) {
    const SmartWindowsHost& h = SmartHost();
    return h.m_pSet && h.m_pResult && h.m_pSet->Settings().camera >= 0 &&
           h.m_pSet->State() == CDLgIntelliSet::Idle && h.m_pResult->ChosenSpan(start, end);
}

} // namespace

void SmartPageSpanStart() {
    time_t start = 0, end = 0;
    if (ListSpanForSettings(&start, &end))
        SmartHost().m_pSet->SetSearchStart(start);
}

void SmartPageSpanEnd() {
    SmartWindowsHost& h = SmartHost();
    if (h.m_pSet == nullptr || h.m_pResult == nullptr)
        return;
    time_t start = 0, end = 0;
    const bool taken = ListSpanForSettings(&start, &end);
    if (taken)
        h.m_pSet->SetSearchEnd(end);
    // The list shades what the settings hold: the span cut to the range, or the span before a refusal.
    h.m_pResult->ShowSpan(h.m_pSet->Settings().start, h.m_pSet->Settings().end);
    if (taken) {
        // A search begins at the time bar's cursor: the span's start.
        if (h.m_pResult->m_timeBar.m_hWnd)
            h.m_pResult->m_timeBar.SetCurTime(PbTime(h.m_pSet->Settings().start));
        h.m_pSet->PreviewFirstPicture();
    } else if (h.m_pSet->Settings().camera >= 0 && h.m_pSet->State() == CDLgIntelliSet::Idle)
        PbMessageBox(h.m_pSet, 5303); // nothing of the span lies inside the search range
}
