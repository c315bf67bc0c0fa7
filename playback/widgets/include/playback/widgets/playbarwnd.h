// The time bar's frame under the playback windows: the time bar, a vertical scroll bar for its rows,
// two zoom buttons and the record-type legend. It turns the time the operator chose on the bar into
// a seek of the playback manager; while the bar is dragged a follow thread seeks the latest time
// every few milliseconds.
#pragma once

#include "playback/widgets/playbar.h"
#include "ui/buttonst.h"
#include "ui/skinscroll.h"

#include <atomic>

enum : UINT {
    IDD_RECORD_TYPE = 720,
    IDC_PLAYBAR_TIMEBAR = 291,
    IDC_PLAYBAR_ZOOM_OUT = 13121,
    IDC_PLAYBAR_ZOOM_IN = 13122,
    IDC_PLAYBAR_SCROLL = 11800,
    // Zoom button pictures: zoom out in / out, zoom in in / out.
    IDB_PLAYBAR_ZOOM_OUT = 531,
    IDB_PLAYBAR_ZOOM_OUT_OFF = 533,
    IDB_PLAYBAR_ZOOM_IN = 534,
    IDB_PLAYBAR_ZOOM_IN_OFF = 532,
};

// The strip under the time bar that names the record-type colours.
class CDlgRecordType : public CDialog {
public:
    CDlgRecordType();
    ~CDlgRecordType() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_RECORD_TYPE, parent); }
    // The colour box control of each record type (1, 2, 4, 8 in this order).
    static constexpr UINT kBoxes[4] = {1012, 1013, 1014, 1015};

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
};

class CPlayBarCtrlWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CPlayBarCtrlWnd)
public:
    CPlayBarCtrlWnd();
    ~CPlayBarCtrlWnd() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    CPlayBarTimeCtrl_ForOrbis* GetPlayBarTimeCtrl() { return &m_timeBar; }
    void UpdateScrollBar();
    BOOL IsFollowing() const { return m_pFollow != nullptr; }
    // The frame's background where the bar, the legend and the buttons leave it: the legend's grey.
    void OnDraw(CDC* dc) override;

    CButtonPlayback m_btnZoomOut;
    CButtonPlayback m_btnZoomIn;
    CPlayBarTimeCtrl_ForOrbis m_timeBar;
    CDlgRecordType m_legend;
    CSkinnedScrollBar m_scroll;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnNcPaint() {}
    afx_msg void OnDestroy();
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg LRESULT OnDragBegin(WPARAM, LPARAM);
    afx_msg LRESULT OnDragEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnSeek(WPARAM, LPARAM);
    afx_msg LRESULT OnRowClicked(WPARAM, LPARAM);
    afx_msg LRESULT OnButton(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    void SeekPending();
    void StopFollow();
    static UINT FollowThread(LPVOID self);

    CWinThread* m_pFollow = nullptr;
    std::atomic<PbTime> m_tPending{0};
    HANDLE m_hStop = nullptr;
    HBITMAP m_hScrollSkin = nullptr;
};
