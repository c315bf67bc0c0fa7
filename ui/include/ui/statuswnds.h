// Small windows of the skinned look: the main frame's grey status bar, the semi-transparent wait
// window with its animated dots, the grey panel title of configuration pages and the panel-open tip.
#pragma once

#include "ui/dlgui.h"

class CMyStatusBar : public CStatusBar {
public:
    CMyStatusBar();
    ~CMyStatusBar() override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
};

// What the wait window shows with `dots` (0..5): the text and dots + 1 full stops.
CString WaitText(const CString& text, int dots);
// Where it is drawn: centred for the text with six dots, so the text stays while the dots grow.
CRect WaitTextRect(CSize client, int textLength, int shownLength, int averageWidth, int height);

class CMyWaitDlg : public CWnd {
public:
    CMyWaitDlg();
    ~CMyWaitDlg() override;
    BOOL Create(int width, int height);
    void SetText(CString text, COLORREF colour);
    int GetDots() const { return m_nDots; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

    CString m_strText;
    CBrush m_brush;
    COLORREF m_crText = 0;
    CPen m_pen;
    int m_nDots = 0;
};

class CPanelTitle : public CStatic {
public:
    void SetTitle(CString title, CString second);

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    CFont m_fontTitle;
    CFont m_fontSecond;
    COLORREF m_crTitle = 0;
    COLORREF m_crSecond = 0;
    CString m_strTitle;
    CString m_strSecond;
};

enum : UINT { IDD_PANEL_OPEN_TIP = 1283 };

class CPanOpenTipDlg : public CDlgUI {
public:
    explicit CPanOpenTipDlg(CWnd* parent = nullptr) : CDlgUI(IDD_PANEL_OPEN_TIP, parent) {}

protected:
    void OnOK() override;
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};
