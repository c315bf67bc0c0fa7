// A slider drawn from bitmaps: a channel, an optional active channel filling the part before the
// thumb, a thumb and an optional active thumb while dragging. It reports to its parent with posted
// messages (wParam the control id, lParam the position).
#pragma once

#include "ui/toolkit.h"

enum : UINT { WM_SLIDER_MOVING = 0x28D1, WM_SLIDER_MOVED = 0x28D2 };
inline constexpr COLORREF kSliderKeyFromPixel = 0xFF000000;

// The mapping between positions and thumb-centre pixels along the slider. A range without width or
// a track without free length maps everything to the minimum and its first pixel.
struct SliderTrack {
    int minimum = 0;
    int maximum = 100;
    int length = 0;      // width, or height when vertical
    int marginStart = 0; // left, or top
    int marginEnd = 0;   // right, or bottom
    int thumb = 0;       // thumb width, or height
    int PixelOf(int position) const;
    int PositionOf(int pixel) const;
    int FirstPixel() const { return marginStart + thumb / 2; }
    int LastPixel() const { return length - marginEnd - thumb / 2; }
};

class CStaticSlider : public CStatic {
public:
    CStaticSlider() = default;
    ~CStaticSlider() override;

    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetRangeMin(int minimum, BOOL redraw = FALSE);
    void SetRangeMax(int maximum, BOOL redraw = FALSE);
    int GetRangeMax() const { return m_nMax; }
    void SetPos(int position);
    int GetPos() const { return m_nPos; }
    int SetPageSize(int size);
    void SetMargins(int left, int top, int right, int bottom);
    void SetMarginLeft(int m) { m_nMarginLeft = m; }
    void SetMarginTop(int m) { m_nMarginTop = m; }
    void SetMarginRight(int m) { m_nMarginRight = m; }
    void SetMarginBottom(int m) { m_nMarginBottom = m; }
    void SetVertical(BOOL vertical) { m_bVertical = vertical; }
    void SetShowFocus(BOOL show, BOOL redraw = FALSE);
    void EnableSlider(BOOL enable);
    BOOL SetChannelBitmaps(UINT channel, UINT active, BOOL transparent, COLORREF key, int x = 0, int y = 0);
    BOOL SetThumbBitmaps(UINT thumb, UINT active, BOOL transparent, COLORREF key, int x = 0, int y = 0);
    BOOL IsDragging() const { return m_bLButtonDown; }
    SliderTrack Track() const;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void Post(UINT message);
    void DeleteChannel();
    void DeleteThumb();
    CPoint ThumbOrigin() const;

    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    int m_nPage = 20;
    CRect m_rect;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nMarginLeft = 0;
    int m_nMarginRight = 0;
    int m_nMarginTop = 0;
    int m_nMarginBottom = 0;
    int m_nThumbBgX = -1;
    int m_nThumbBgY = -1;
    int m_nClickOffset = 0;
    BOOL m_bVertical = FALSE;
    BOOL m_bChannelActive = FALSE;
    BOOL m_bThumbActive = FALSE;
    BOOL m_bTransparentChannel = FALSE;
    BOOL m_bTransparentThumb = FALSE;
    BOOL m_bThumb = FALSE;
    BOOL m_bChannel = FALSE;
    BOOL m_bLButtonDown = FALSE;
    BOOL m_bFocus = FALSE;
    BOOL m_bFocusRect = FALSE;
    BOOL m_bDrawFocusRect = TRUE;
    BOOL m_bEnable = TRUE;
    HBITMAP m_channel = nullptr, m_channelMask = nullptr, m_activeChannel = nullptr,
            m_activeChannelMask = nullptr;
    HBITMAP m_thumb = nullptr, m_thumbMask = nullptr, m_activeThumb = nullptr, m_activeThumbMask = nullptr;
    HBITMAP m_thumbBg = nullptr;
};
