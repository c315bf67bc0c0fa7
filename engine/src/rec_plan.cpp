#include "engine/rec_plan.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "engine/thread_stop.h"

#include <algorithm>
#include <iterator>

int RecPlan::Start() {
    m_exitEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &RecPlan::PlanThread, this, 0, nullptr);
    if (!m_thread) {
        CloseHandle(m_exitEvent);
        m_exitEvent = nullptr;
        return 0;
    }
    return 1;
}

void RecPlan::Stop() {
    if (!m_thread)
        return;
    SetEvent(m_exitEvent);
    JoinStoppedThread(m_thread, 5000, "the record plan thread");
    CloseHandle(m_exitEvent);
    m_exitEvent = nullptr;
}

DWORD WINAPI RecPlan::PlanThread(LPVOID parameter) {
    RecPlan* self = static_cast<RecPlan*>(parameter);
    while (WaitForSingleObject(self->m_exitEvent, 1000) == WAIT_TIMEOUT) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        self->Pass(now);
    }
    return 0;
}

void RecPlan::Pass(const SYSTEMTIME& now) {
    if (!m_active)
        return;
    // The templates are copied under the configuration lock, which their setter holds; each camera's
    // schedule and plan value are read and written under its channel lock, as the owner and a copy of
    // the slot take them.
    RecSchedTemplateInfo templates[MAX_SCHED_TEMPLATES];
    {
        CheckedAutoLock config(ConfigOwner().Lock());
        std::copy(std::begin(theApp.m_SchedTemplate), std::end(theApp.m_SchedTemplate), templates);
    }
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        NvrDevSlot& dev = theApp.m_Dev[slot];
        AutoLock chan(dev.ChanLock.get());
        if (!dev.IsUsed || dev.CameraNum < 1)
            continue;
        NvrCamRecord& cam = dev.Camera;
        if (cam.RecordNode < 0)
            continue;
        const LONG v = Evaluate(now, cam.Param.RecSched, templates);
        if (v < 0 || v > 2)
            continue;
        if (v != cam.SchedValue) {
            m_filter->SetSchedState(cam.RecordNode, v); // takes this channel lock again
            cam.SchedValue = v;
        }
    }
}

LONG RecPlan::Evaluate(const SYSTEMTIME& now, const RecSchedInfo& sched,
                       const RecSchedTemplateInfo* templates) {
    if (sched.IsRecord == 0)
        return 0;
    const int day = now.wDayOfWeek % 7;
    const LONG t = now.wHour * 10000 + now.wMinute * 100 + now.wSecond;
    const RecSegment* row = sched.Sched[day];
    if (sched.TemplateIndex >= 0) {
        // Only the ten templates exist; an index beyond them gives no recording.
        if (sched.TemplateIndex > 9)
            return 0;
        row = templates[sched.TemplateIndex].Sched[day];
    }
    for (int i = 0; i < 8; ++i) {
        const RecSegment& s = row[i];
        if (s.StartHour + s.StartMin + s.EndHour + s.EndMin == 0)
            continue;
        const LONG start = s.StartHour * 10000 + s.StartMin * 100;
        const LONG end = s.EndHour * 10000 + s.EndMin * 100 + 59;
        if (start < t && t <= end)
            return s.RecType;
    }
    return 0;
}
