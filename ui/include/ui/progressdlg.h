// The percent bar, a progress bar that paints its filled part, its empty part and the percentage
// (or a caption) centred over both in two colours, and the small progress dialog around it whose
// cancel event stops the work it shows.
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

#include <atomic>

class CPercentProgressCtrl : public CProgressCtrl {
public:
    CPercentProgressCtrl();

    // Stores the range the bar draws with; no repaint.
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const {
        lower = m_nLower;
        upper = m_nUpper;
    }
    // The previous position, -1 without a window. Repaints when the filled part changes by a whole
    // pixel: at once on the window's own thread; from any other thread (a worker) the bar is only
    // invalidated, so that the worker never waits for the user-interface thread.
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int StepIt() { return SetPos(m_nPos + m_nStepSize); }
    int OffsetPos(int n) { return SetPos(m_nPos + n); }
    int SetStep(int n) { return m_nStepSize = n; }
    void SetShowText(BOOL show);
    void SetBarColor(COLORREF c) { m_crBar = c; }
    void SetBkColour(COLORREF c) { m_crBk = c; }
    void SetTextColor(COLORREF c) { m_crText = c; }
    void SetTextOnBarColor(COLORREF c) { m_crTextOnBar = c; }
    COLORREF GetBarColor() const { return m_crBar; }
    COLORREF GetBkColour() const { return m_crBk; }
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetTextOnBarColor() const { return m_crTextOnBar; }
    int GetBarWidth() const { return m_nBarWidth; }

    // The text the bar shows: the caption when there is one, else the percentage ("%d%%").
    static CString ShownText(int pos, int lower, int upper, const CString& caption);

protected:
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    // Filled width for a client width; 0 for an empty range.
    int FilledWidth(int clientWidth) const;

    // Workers move the bar while the user-interface thread paints it.
    std::atomic<int> m_nPos{0};
    std::atomic<int> m_nStepSize{1};
    std::atomic<int> m_nUpper{100};
    std::atomic<int> m_nLower{0};
    std::atomic<int> m_nBarWidth{-1};
    CString m_strText;
    BOOL m_bShowText = TRUE;
    COLORREF m_crBar;
    COLORREF m_crBk;
    COLORREF m_crText;
    COLORREF m_crTextOnBar;
};

enum : UINT {
    IDD_PROGRESS = 399,
    IDC_PROGRESS_BAR = 1090,
    IDC_PROGRESS_CANCEL = 1168,
    IDC_PROGRESS_INFO = 1374,
    IDB_PROGRESS_CANCEL = 492,
    IDB_PROGRESS_CANCEL_HOVER = 493,
};

// Created modeless by its owner, which starts a worker, resets the cancel event first and signals it
// itself when it stops the worker. The worker polls the event between steps and moves the bar with
// SetPos; the cancel button and the close box signal the event.
class CProgressDlg : public CDlgUI {
public:
    explicit CProgressDlg(CWnd* parent = nullptr);
    ~CProgressDlg() override;

    void SetPos(int pos) { m_progress.SetPos(pos); }
    void SetTitle(LPCSTR text) { SetWindowText(text); }
    void SetButtonText(LPCSTR text);
    void SetInfoText(LPCSTR text) { SetDlgItemText(IDC_PROGRESS_INFO, text); }
    // Sets the control's range only; the range the bar draws with stays.
    void SetRange(int lower, int upper);
    // Handles every waiting message of the thread, for owners that work on the user-interface thread.
    void PumpMessages();
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CPercentProgressCtrl m_progress;
    CButtonST m_btnCancel;
    CString m_strButtonText;
    HANDLE m_hCancelEvent = nullptr;
    int m_nCancelled = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnCancelButton();
    afx_msg void OnClose();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
};
