// RecPlan: once a second, the weekly record schedule of every recording camera becomes its record
// plan value (0 none, 1 continuous, 2 motion only), handed to the record-trigger table on change.
#pragma once

#include "platform/win32/win32.h"

#include <atomic>

struct RecSchedInfo;
struct RecSchedTemplateInfo;
class CPulseFilter;

class RecPlan {
public:
    explicit RecPlan(CPulseFilter* filter) : m_filter(filter) {}
    ~RecPlan() { Stop(); }
    RecPlan(const RecPlan&) = delete;
    RecPlan& operator=(const RecPlan&) = delete;

    int Start();
    void SetActive(LONG flag) { m_active = flag; }
    void Stop();
    // One pass at the given local time.
    void Pass(const SYSTEMTIME& now);
    // The plan value of one schedule; `templates` are the ten record-schedule templates.
    static LONG Evaluate(const SYSTEMTIME& now, const RecSchedInfo& sched,
                         const RecSchedTemplateInfo* templates);

private:
    static DWORD WINAPI PlanThread(LPVOID parameter);

    CPulseFilter* m_filter;
    HANDLE m_exitEvent = nullptr;
    HANDLE m_thread = nullptr;
    std::atomic<LONG> m_active{0};
};
