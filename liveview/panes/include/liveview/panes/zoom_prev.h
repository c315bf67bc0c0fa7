// CDlgZoomPrev: the digital-zoom navigator. It shows the whole decoded picture of its owner's player
// through the display library and a red zoom rectangle over it; the operator drags the rectangle,
// rolls the wheel, clicks the zoom buttons or moves the slider. After every change it posts its
// owner the notify message; the owner then asks GetSourceRect and shows only that part.
//
// Frames arrive through a decode callback on the player's thread (LiveDecodeCallback finds the
// window among the live panes by port). The picture size, scales and surface flags it writes are
// read on the UI thread under the window's lock; the owner removes the decode callback (the player
// waits for a running one) before it unbinds or destroys the window.
#pragma once

#include "platform/mfc/mfc.h"
#include "sdk/reelctl/reelctl.h"

#include <mutex>

class CDlgZoomPrev : public CDialog {
public:
    enum { IDD = 779, kStepX = 8, kStepY = 6, kMinSize = 20, kStrip = 20 };

    CDlgZoomPrev();
    ~CDlgZoomPrev() override;

    BOOL BindSource(HWND owner, int notifyMsg, LONG port);
    void SetNotifyParam(int value) { m_nNotifyParam = value; }
    BOOL CloseZoom();
    BOOL GetSourceRect(RECT* out);
    BOOL GetPictureSize(LONG* width, LONG* height);
    bool IsBound() const { return m_nPort >= 0; }
    LONG Port() const { return m_nPort; }

    // The decode callback of live panes: finds the zoom window of the pane whose player has `port`.
    static void CALLBACK LiveDecodeCallback(LONG port, char* buffer, LONG size, REELIX_FRAME_INFO* info,
                                            void* user, LONG reserved);
    // One decoded frame (any thread).
    void OnFrame(const char* buffer, LONG size, const REELIX_FRAME_INFO& info, bool liveOwner);

    // Zoom steps of the buttons and the wheel (UI thread); true when the rectangle changed.
    bool ZoomIn(bool wheel);
    bool ZoomOut(bool wheel);
    // Moves the rectangle by dx, dy inside the area, keeping its size.
    void MoveZoomRect(int dx, int dy);
    void Resize(int cx, int cy);
    CRect ZoomRect() const { return m_rcZoom; }
    // The pointer's hands, loaded once for every zoom window: closed (cursor 289) while the
    // rectangle is dragged, open (cursor 290) over it.
    static HCURSOR HandCursor(bool closed);
    int ZoomLevel() const { return m_nZoomLevel; }

    HWND m_hOwner = nullptr;
    int m_nNotifyMsg = -1;
    LONG m_nPort = -1;
    int m_nNotifyParam = 0;
    CRect m_rcZoom;
    LONG m_nPicWidth = 0, m_nPicHeight = 0;
    int m_nAreaWidth = 0, m_nAreaHeight = 0;
    float m_fScaleX = 0, m_fScaleY = 0;
    int m_nZoomLevel = 0;
    int m_nSliderMax = 5;
    int m_nDragState = -1;
    CPoint m_ptLast;
    void* m_hView = nullptr;
    BOOL m_bSurfaceOk = FALSE;
    BOOL m_bRecreate = FALSE;
    BOOL m_bInitialised = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg LRESULT OnNcHitTest(CPoint screen);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

private:
    void Notify(WPARAM first, LPARAM second);
    void SetSlider(int pos);
    static void CALLBACK DrawRect(INT view, HDC dc, INT user);
    void PlaceControls();
    // The pointer of the drag state: the closed hand while dragging, the open hand over the
    // rectangle, else the arrow.
    void ShowStateCursor();

    std::mutex m_lock; // the frame fields between the decoding thread and the UI thread
    int m_nId = -1;    // index in the table the display library's draw callback names
    CStatic m_area;
    CButton m_btnIn, m_btnOut, m_btnClose;
    CSliderCtrl m_slider;
};
