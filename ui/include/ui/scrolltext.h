// A one-line text window that scrolls its text from right to left, a pixel every 20 ms, when the
// text is wider than the window, and keeps it still otherwise. It holds the text, font, colour and
// offset and runs the timer, which rests while the window is out of sight until it is painted
// again; derived windows draw the text moved right by the offset.
#pragma once

#include "ui/small.h"

class CScrollTextWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CScrollTextWnd)
public:
    static constexpr UINT kScrollPeriod = 20; // milliseconds a pixel
    static constexpr int kMargin = 10;        // the text scrolls when wider than the client less this

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    void SetText(LPCSTR text);
    void SetParam(COLORREF colour) { m_crText = colour; }
    const CString& GetText() const { return m_strText; }
    int GetOffset() const { return m_nOffset; }
    int GetTextWidth() const { return m_nTextWidth; }
    BOOL IsScrolling() const { return m_nTimer != 0; }
    // Whether the scroll timer runs: it rests while the window is out of sight.
    bool IsTicking() const { return m_bTicking; }

    void OnDraw(CDC* dc) override {}
    // The font of the text: Tahoma, 8.5 points, bold.
    virtual BOOL CreateTextFont();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // Measures the text, restarts from offset 0 and scrolls only when the text does not fit.
    void UpdateScrolling();
    void StartTimer();
    void StopTimer();

    CFont m_font;
    COLORREF m_crText = RGB(0, 0, 0);
    CString m_strText;
    int m_nOffset = 0;
    int m_nTextWidth = 0;
    UINT m_nTimer = 0;       // non-zero: the text scrolls
    bool m_bTicking = false; // the scroll timer is set
};
