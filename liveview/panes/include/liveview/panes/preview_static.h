// CPreviewStatic: the video surface of a preview pane. The player draws into it; it forwards clicks
// to the pane, works as a click-and-hold PTZ pad while the pane is in PTZ mode (eight direction
// zones around a neutral centre, the wheel for zoom) and can show the searching text while an
// instant-playback clip is prepared. Everything runs on the UI thread; a wheel zoom pulse is timed
// with a window timer, never by sleeping.
#pragma once

#include "platform/mfc/mfc.h"

class CPreviewStatic : public CStatic {
public:
    enum { kPulseTimer = 1 };
    CPreviewStatic() = default;
    ~CPreviewStatic() override;

    // The zone of a point of a W x H client area (origin at L, T): -1 none, 0 centre, 21..28.
    static int HitZone(int l, int t, int w, int h, CPoint p);
    // Length of the zoom pulse of one wheel step: 200 ms above a delta of 480, else 100 ms.
    static UINT PulseMs(int delta) { return (delta < 0 ? -delta : delta) > 480 ? 200u : 100u; }

    void SetPtzMode(BOOL on);
    BOOL PtzMode() const { return m_bPtzMode; }

    int m_bPtzMode = 0;
    int m_nZone = -1;
    int m_bShowSearching = 0;
    CFont m_font;
    BOOL m_bFontMade = FALSE;
    int m_nPulseCommand = 0; // the zoom command of the pulse running, 0 none

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSearching(WPARAM on, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    int Zone(CPoint p) const;
    void EndPulse();
};
