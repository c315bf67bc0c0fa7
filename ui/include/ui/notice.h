// The sliding notice, a borderless topmost pop-up that slides up at the bottom of the screen, stays a
// few seconds and slides down again, and the memory-load meter, an LED-style bar of eleven segments.
#pragma once

#include "ui/toolkit.h"

#include <vector>

enum : UINT {
    IDB_NOTICE_BACK = 478,
    IDC_NOTICE_HAND = 479,
    IDB_MEMLOAD_OFF = 871,
    IDB_MEMLOAD_LOW = 872,
    IDB_MEMLOAD_FRAME = 873,
    IDB_MEMLOAD_MIDDLE = 875,
    IDB_MEMLOAD_HIGH = 876,
};
enum : UINT { NOTICE_TIMER_UP = 10, NOTICE_TIMER_DOWN = 11, NOTICE_TIMER_STAY = 12 };
inline constexpr int kNoticeWidth = 181;
inline constexpr int kNoticeHeight = 116;

// What a notice does in answer to one of its timers or mouse events, in order.
struct NoticeAction {
    enum Kind { KillTimer, StartTimer, Move, Close, Recreate } kind;
    UINT id = 0;   // timer
    UINT size = 0; // StartTimer: the period in milliseconds; Move: the window's height
    bool operator==(const NoticeAction& o) const { return kind == o.kind && id == o.id && size == o.size; }
};
using NoticeActions = std::vector<NoticeAction>;

// The notice's timer states: sliding up (timer 10), staying (12), sliding down (11). `height` is the
// visible height shared by every notice of the process; a Move places the window at the base line
// minus that height.
struct NoticeTimers {
    int* height;
    BOOL pending = FALSE;  // a new message arrived: the slide down starts the next notice
    BOOL keepShow = FALSE; // sticky notice

    NoticeActions OnTimer(UINT id);
    NoticeActions OnHover();      // the pointer rests on the notice
    NoticeActions OnLeave();      // the pointer left it
    NoticeActions OnCloseClick(); // a press on the close area
};

class CNoticeWnd : public CWnd {
public:
    CNoticeWnd();
    ~CNoticeWnd() override;

    BOOL CreatePopup();
    void SetTexts(CString text, CString link, int failCount);
    void FormatText(LPCSTR format, ...);
    void SetKeepShow(BOOL keep) { m_bKeepShow = keep; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // The visible height shared by every notice of the process.
    static int& ShownHeight();

    BOOL m_bPending = FALSE;
    int m_nLeft = 0;
    int m_nBaseY = 0;

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    void Apply(const NoticeActions& actions);
    NoticeTimers Timers();
    void Keep(const NoticeTimers& t) { m_bPending = t.pending; }

    CBitmap m_bmpBack;
    BITMAP m_bmpInfo{};
    CString m_strText;
    CString m_strLink;
    CString m_strTitle;
    BOOL m_bHover = FALSE;
    CFont m_fonts[3]; // underlined, plain, bold title
    BOOL m_bKeepShow = FALSE;
    int m_nFailCount = 0;
    CRect m_rcClose;
};

// The picture of meter segment i (0..10) at a memory load in percent.
UINT MemLoadSegmentBitmap(UINT load, int segment);

class CMemLoadWnd : public CWnd {
public:
    CMemLoadWnd();
    ~CMemLoadWnd() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetUpdatePeriod(UINT ms);
    BOOL PreTranslateMessage(MSG* msg) override;
    UINT GetLoad() const { return m_nLoad; }

protected:
    // The memory load in percent, read from the kernel layer's memory status.
    virtual UINT ReadMemoryLoad();

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    CPen m_penDark;
    CPen m_penLight;
    UINT m_nPeriod = 0;
    UINT m_nLoad = 0;
    CToolTipCtrl m_wndTip;
    CBitmap m_bmpFrame;
    CBitmap m_bmpLow;
    CBitmap m_bmpHigh;
    CBitmap m_bmpMiddle;
    CBitmap m_bmpOff;
};
