// The processor-load meter and the small dark panel that shows it beside the memory-load meter.
#pragma once

#include "ui/notice.h"

// The processor load in percent between two samples: 100 - idle / (elapsed x processors) x 100,
// rounded and kept within 0..100; -1 when nothing elapsed.
int CpuLoadPercent(ULONGLONG idleDiff, ULONGLONG elapsed, int processors);

// Shows the processor load with the memory meter's segments and the tip "CPU 使用: %d %%" (string
// 3335); samples it on every tick of timer 1 from the idle time (GetSystemTimes) and the time of day
// (NtQuerySystemInformation, class 3), both looked up at run time; a missing function or failed
// query skips the sample. It shows 40 % until the second sample gives a load.
class CCpuUsageWnd : public CMemLoadWnd {
public:
    CCpuUsageWnd() { m_nTipFormat = 3335; }
    void SetInterval(UINT ms) { SetUpdatePeriod(ms); }
    // Takes a sample now; FALSE when it was skipped (or is the first one).
    BOOL Sample();
    UINT GetCpuLoad() const { return m_nCpuLoad; }

protected:
    // Idle time summed over the processors and the time of day, in 100 ns units.
    virtual BOOL ReadTimes(ULONGLONG* idle, ULONGLONG* now);
    virtual int Processors();
    UINT ReadMemoryLoad() override { return m_nCpuLoad; }
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    bool m_bHaveLast = false;
    ULONGLONG m_lastIdle = 0;
    ULONGLONG m_lastNow = 0;
    UINT m_nCpuLoad = 40;
};

class CUsageShowDlg : public CDialog {
public:
    enum { IDD = 857, IDC_CPU_METER = 102, IDC_MEM_METER = 103 };
    explicit CUsageShowDlg(CWnd* parent = nullptr);
    ~CUsageShowDlg() override;

    CMemLoadWnd m_wndMem;
    CCpuUsageWnd m_wndCpu;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

private:
    CBrush m_brush;
};
