// Position bars built from a background bitmap and a thumb child window: the click-to-set bar of
// the play speed (CProcessCtrl_Clk) and the click-or-drag bar with a hover thumb (CProcessCtrl_Ex).
#pragma once

#include "ui/small.h"

enum : UINT { WM_CLKBAR_POS = 0x0482, WM_EXBAR_POS = 0x223F, WM_EXBAR_THUMB_MOVED = 0x1FE6 };

// Click bar mapping over a client width W (the thumb centre travels over W - 20, 10 from each end).
int ClkThumbLeft(int position, int minimum, int maximum, int width, int thumbWidth);
int ClkPositionOf(int thumbCentre, int minimum, int maximum, int width);

// Ex bar mapping (orientation 1 vertical with the minimum at the bottom, 2 horizontal); bars of
// 10 pixels or less along their axis, or a maximum below 1, map to position -1 (invalid) and 0.
CRect ExThumbRect(int orientation, const CRect& client, CSize thumb, int position, int maximum);
int ExPositionOf(int orientation, const CRect& client, const CRect& thumb, int maximum);

class CProcessCtrl_Clk_Thumb : public CWnd_AP {
    DECLARE_DYNAMIC(CProcessCtrl_Clk_Thumb)
public:
    CBitmap m_second;
    CBitmap m_image;
    void OnDraw(CDC* dc) override;
};

class CProcessCtrl_Clk : public CWnd_AP {
    DECLARE_DYNAMIC(CProcessCtrl_Clk)
public:
    BOOL CreateBar(const RECT& rect, CWnd* parent, UINT id, HBITMAP bar, HBITMAP thumb, HBITMAP second);
    BOOL SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const { return m_nPos; }
    CProcessCtrl_Clk_Thumb& Thumb() { return m_thumb; }
    void OnDraw(CDC* dc) override;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()
    void PlaceThumb();

    CBitmap m_bar;
    int m_nMin = -1;
    int m_nMax = 0;
    int m_nPos = 1;
    CProcessCtrl_Clk_Thumb m_thumb;
};

class CProcessCtrl_Ex_Thumb : public CWnd {
public:
    BOOL Create(CWnd* parent, const RECT& rect, int orientation, UINT first, UINT second);
    int ImageIndex() const { return m_nImage; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

    CBitmap m_images[2];
    CPoint m_grab;
    int m_nImage = 0;
    int m_nOrientation = 0;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bDragging = FALSE;
    BOOL m_bTracking = FALSE;
};

class CProcessCtrl_Ex : public CWnd {
public:
    BOOL CreateBar(const RECT& rect, CWnd* parent, UINT id, int orientation, UINT background, UINT first,
                   UINT second);
    BOOL SetMaximum(int maximum);
    BOOL SetPosition(int position);
    int GetPosition() const { return m_nPos; }
    int GetMaximum() const { return m_nMax; }
    CProcessCtrl_Ex_Thumb& Thumb() { return m_thumb; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg LRESULT OnThumbMoved(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
    void PlaceThumb();
    int ReadPosition();

    int m_nOrientation = 0;
    int m_nPos = 0;
    int m_nMax = 65535;
    CBitmap m_background;
    CRect m_thumbRect;
    CProcessCtrl_Ex_Thumb m_thumb;
    HCURSOR m_hCursor = nullptr;
    UINT m_firstThumb = 0;
    UINT m_secondThumb = 0;
};
