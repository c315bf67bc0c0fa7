/*
 * Turns the system's idle time and clock into a processor load percentage, and shows it in a small
 * dialog beside a memory meter. A load needs two readings: the timer takes one, compares it with
 * the one kept in the window, then keeps the new one. CUsageShowDlg creates both meters while its
 * own window is being created and sets their periods once it is initialised.
 */
#include "ui/usagemeter.h"

#include <algorithm>

// Idle time is summed over all processors, hence the division by their number. An idleDiff of
// 15,000,000 over an elapsed 10,000,000 on 2 processors is 75% idle, so the load is 25. Returns -1
// when there is no interval to divide by.
int CpuLoadPercent(ULONGLONG idleDiff, ULONGLONG elapsed, int processors) {
    if (elapsed == 0 || processors <= 0)
        return -1;
    const double idle = static_cast<double>(idleDiff) * 100.0 / static_cast<double>(elapsed) / processors;
    const int load = static_cast<int>(100.0 - idle + 0.5);
    // The two counters are not read at the same instant, so idle can come out slightly above 100.
    return std::clamp(load, 0, 100);
}

BEGIN_MESSAGE_MAP(CCpuUsageWnd, CMemLoadWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CCpuUsageWnd::ReadTimes(ULONGLONG* idle, ULONGLONG* now) {
    using SystemTimesFn = BOOL (*)(LPFILETIME, LPFILETIME, LPFILETIME);
    using QueryFn = LONG (*)(UINT, PVOID, ULONG, ULONG*);
    HMODULE kernel = ::GetModuleHandle("kernel32");
    HMODULE ntdll = ::GetModuleHandle("ntdll");
    auto systemTimes =
        kernel ? reinterpret_cast<SystemTimesFn>(::GetProcAddress(kernel, "GetSystemTimes")) : nullptr;
    auto query =
        ntdll ? reinterpret_cast<QueryFn>(::GetProcAddress(ntdll, "NtQuerySystemInformation")) : nullptr;
    if (systemTimes == nullptr || query == nullptr)
        return FALSE;
    LONGLONG timeOfDay[6] = {}; // boot time, current time, zone bias, ...
    // The 32 bytes cover the first four elements, which include the current time used below. A
    // non-zero status is a failure.
    if (query(3, timeOfDay, 32, nullptr) != 0)
        return FALSE;
    FILETIME idleTime{}, kernelTime{}, userTime{};
    if (!systemTimes(&idleTime, &kernelTime, &userTime))
        return FALSE;
    *idle = (ULONGLONG(idleTime.dwHighDateTime) << 32) | idleTime.dwLowDateTime;
    *now = ULONGLONG(timeOfDay[1]);
    return TRUE;
}

int CCpuUsageWnd::Processors() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return int(info.dwNumberOfProcessors);
}

BOOL CCpuUsageWnd::Sample() {
    ULONGLONG idle = 0, now = 0;
    if (!ReadTimes(&idle, &now))
        return FALSE;
    // The first sample, and one where a clock ran backwards, only start the next interval.
    const bool usable = m_bHaveLast && now >= m_lastNow && idle >= m_lastIdle;
    // These wrap when a counter went backwards, but then usable is false and they are dropped.
    const ULONGLONG idleDiff = idle - m_lastIdle, elapsed = now - m_lastNow;
    // Stored even for an unusable sample, so that the next one measures from here.
    m_bHaveLast = true;
    m_lastIdle = idle;
    m_lastNow = now;
    if (!usable)
        return FALSE;
    const int load = CpuLoadPercent(idleDiff, elapsed, Processors());
    // m_nCpuLoad keeps its last value when no load could be worked out.
    if (load < 0)
        return FALSE;
    m_nCpuLoad = UINT(load);
    return TRUE;
}

void CCpuUsageWnd::OnTimer(UINT_PTR id) {
    if (id == 1)
        Sample();
    CMemLoadWnd::OnTimer(id);
}

BEGIN_MESSAGE_MAP(CUsageShowDlg, CDialog)
ON_WM_CREATE()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CUsageShowDlg::CUsageShowDlg(CWnd* parent) : CDialog(IDD, parent) {
    // OnCtlColor hands this brush out on each call, so it must live as long as the dialog.
    m_brush.CreateSolidBrush(RGB(66, 68, 72));
}

CUsageShowDlg::~CUsageShowDlg() {
    m_brush.DeleteObject();
}

void CUsageShowDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
}

int CUsageShowDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    const int x = cs->x, y = cs->y;
    m_wndCpu.Create(WS_CHILD | WS_VISIBLE, CRect(x + 30, y + 3, x + 100, y + 20), this, IDC_CPU_METER);
    // The memory label gets its graph below the processor's.
    m_wndMem.Create(WS_CHILD | WS_VISIBLE, CRect(x + 30, y + 24, x + 100, y + 41), this, IDC_MEM_METER);
    return 0;
}

BOOL CUsageShowDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_wndCpu.SetInterval(1000);
    m_wndMem.SetUpdatePeriod(1000);
    return TRUE;
}

HBRUSH CUsageShowDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    // Called for its effect on the DC; the brush it returns is dropped in favour of m_brush.
    CDialog::OnCtlColor(dc, wnd, type);
    if (type == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(111, 111, 111));
    }
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
