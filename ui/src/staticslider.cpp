/*
 * Runs a horizontal or vertical slider, skinned with bitmaps, inside a static control. Track()
 * packs range, length, margins and thumb size into a SliderTrack, which converts between positions
 * and pixels, so painting and mouse handling share one geometry. Mouse and key handlers change
 * m_nPos through SetPos, which clamps and repaints, and then post the new position to the parent.
 * OnPaint composes channel, thumb and focus frame off screen. The control owns its skin bitmaps
 * and masks and frees them on a skin change, on WM_DESTROY and in the destructor.
 */
#include "ui/staticslider.h"
#include "ui/tipedit.h"

#include <algorithm>

// Gives the pixel of the thumb's centre along the slider's axis; ThumbOrigin takes half the thumb
// off it. With range 0..100 and a travel of 200, position 25 lies 50 pixels after FirstPixel().
int SliderTrack::PixelOf(int position) const {
    const int travel = length - marginStart - marginEnd - thumb;
    const int range = maximum - minimum;
    // An empty range would divide by zero, and a thumb that fills the track has no room to move;
    // both cases put it at the first pixel.
    if (range == 0 || travel <= 0)
        return FirstPixel();
    return static_cast<int>(static_cast<double>(travel) * (position - minimum) / range) + FirstPixel();
}

// Inverse of PixelOf, cut to an integer: with range 0..100 and travel 200, a pixel 51 past
// FirstPixel() gives 25.5 and so position 25. The pixel is not clamped here; OnMouseMove limits it
// first.
int SliderTrack::PositionOf(int pixel) const {
    const int travel = length - marginStart - marginEnd - thumb;
    if (travel <= 0)
        return minimum;
    return static_cast<int>(minimum +
                            static_cast<double>(pixel - FirstPixel()) / travel * (maximum - minimum));
}

namespace {
void Delete(HBITMAP& b) {
    if (b)
        ::DeleteObject(b);
    // Nulling the handle makes a second call harmless, which happens when the destructor runs
    // after OnDestroy.
    b = nullptr;
}

HBITMAP LoadSkin(UINT id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

// Returns the given key or, for kSliderKeyFromPixel, the colour the bitmap itself has at x, y, so
// a normal and an active image may differ in background colour.
COLORREF KeyOf(HBITMAP bitmap, COLORREF key, int x, int y) {
    if (key != kSliderKeyFromPixel)
        return key;
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(bitmap));
    const COLORREF c = mem.GetPixel(x, y);
    // A bitmap can be selected into one DC at a time, so it is let go before the caller builds a
    // mask from it.
    mem.SelectObject(old);
    return c;
}

// The slider's double buffer: starts as the parent's background under the slider (or the target's
// background colour) and copies itself back at the end. What the screen showed there is only the
// ground for a parent that draws no background: while the slider was hidden another window may have
// been drawn there, and the parent does not paint under its children.
class CSliderMemDC : public CDC {
public:
    CSliderMemDC(CDC* target, HWND slider, const CRect& rect, BOOL parentFirst)
        : m_target(target), m_rect(rect) {
        CreateCompatibleDC(target);
        m_bitmap.CreateCompatibleBitmap(target, std::max(1, rect.Width()), std::max(1, rect.Height()));
        m_old = SelectObject(&m_bitmap);
        // The shifted origin lets callers draw in the slider's client coordinates, whatever corner
        // rect starts at.
        SetWindowOrg(rect.left, rect.top);
        if (parentFirst) {
            BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), target, rect.left, rect.top, SRCCOPY);
            if (::GetParent(slider))
                CTransparentHelper().DrawParentBackground(m_hDC, slider);
        } else {
            FillSolidRect(&rect, target->GetBkColor());
        }
    }
    // The copy to the target happens here, so this object must die before the target DC: OnPaint
    // declares it after its CPaintDC. The bitmap is deselected so that its own destructor can
    // delete it.
    ~CSliderMemDC() override {
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left,
                         m_rect.top, SRCCOPY);
        SelectObject(m_old);
    }

private:
    CDC* m_target;
    CRect m_rect;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};
} // namespace

BEGIN_MESSAGE_MAP(CStaticSlider, CStatic)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CStaticSlider::~CStaticSlider() {
    DeleteChannel();
    DeleteThumb();
}

SliderTrack CStaticSlider::Track() const {
    SliderTrack t;
    t.minimum = m_nMin;
    t.maximum = m_nMax;
    t.length = m_bVertical ? m_nHeight : m_nWidth;
    t.marginStart = m_bVertical ? m_nMarginTop : m_nMarginLeft;
    t.marginEnd = m_bVertical ? m_nMarginBottom : m_nMarginRight;
    t.thumb = m_bVertical ? m_nThumbHeight : m_nThumbWidth;
    return t;
}

void CStaticSlider::SetRange(int minimum, int maximum, BOOL redraw) {
    // The first half does not redraw, so the window is invalidated once at most. The stored
    // position stays as it is; clamping takes place in SetPos.
    SetRangeMin(minimum, FALSE);
    SetRangeMax(maximum, redraw);
}

void CStaticSlider::SetRangeMin(int minimum, BOOL redraw) {
    m_nMin = minimum;
    if (redraw && m_hWnd)
        Invalidate();
}

void CStaticSlider::SetRangeMax(int maximum, BOOL redraw) {
    m_nMax = maximum;
    if (redraw && m_hWnd)
        Invalidate();
}

void CStaticSlider::SetPos(int position) {
    // With range 0..100, 130 becomes 100. The maximum is applied first, so a reversed range yields
    // m_nMin. No message goes out from here; the input handlers post their own.
    m_nPos = std::max(std::min(position, m_nMax), m_nMin);
    if (m_hWnd)
        Invalidate();
}

int CStaticSlider::SetPageSize(int size) {
    const int old = m_nPage;
    m_nPage = size;
    return old;
}

void CStaticSlider::SetMargins(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
}

void CStaticSlider::SetShowFocus(BOOL show, BOOL redraw) {
    m_bDrawFocusRect = show;
    if (redraw && m_hWnd)
        Invalidate();
}

void CStaticSlider::EnableSlider(BOOL enable) {
    m_bEnable = enable;
    // Disabling in mid-drag has to end the drag here, because OnLButtonUp returns early while
    // disabled and would leave the mouse captured.
    if (!enable && m_bLButtonDown) {
        m_bLButtonDown = FALSE;
        ::ReleaseCapture();
    }
    if (m_hWnd)
        Invalidate();
}

void CStaticSlider::DeleteChannel() {
    Delete(m_channel);
    Delete(m_channelMask);
    Delete(m_activeChannel);
    Delete(m_activeChannelMask);
}

void CStaticSlider::DeleteThumb() {
    Delete(m_thumb);
    Delete(m_thumbMask);
    Delete(m_activeThumb);
    Delete(m_activeThumbMask);
    Delete(m_thumbBg);
    // -1 tells OnPaint that there is no saved background to put back.
    m_nThumbBgX = m_nThumbBgY = -1;
}

BOOL CStaticSlider::SetChannelBitmaps(UINT channel, UINT active, BOOL transparent, COLORREF key, int x,
                                      int y) {
    if (channel == 0) {
        m_bChannel = FALSE;
        DeleteChannel();
        return TRUE;
    }
    // The old images go before the new ones load, so a failed load leaves no channel bitmaps
    // behind.
    DeleteChannel();
    m_channel = LoadSkin(channel);
    if (!m_channel)
        return FALSE;
    if (transparent)
        m_channelMask = MakeTransparencyMask(m_channel, KeyOf(m_channel, key, x, y));
    if (active) {
        m_activeChannel = LoadSkin(active);
        if (!m_activeChannel) {
            DeleteChannel();
            return FALSE;
        }
        if (transparent)
            m_activeChannelMask = MakeTransparencyMask(m_activeChannel, KeyOf(m_activeChannel, key, x, y));
    }
    m_bChannelActive = active != 0;
    // The normal channel's size becomes the slider's, and the window is resized to it. The active
    // image is drawn with the same size, so the two should match.
    const CSize size = BitmapSize(m_channel);
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    if (m_hWnd) {
        SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(&m_rect);
    }
    m_bTransparentChannel = transparent;
    m_bChannel = TRUE;
    return TRUE;
}

BOOL CStaticSlider::SetThumbBitmaps(UINT thumb, UINT active, BOOL transparent, COLORREF key, int x, int y) {
    if (thumb == 0) {
        m_bThumb = FALSE;
        DeleteThumb();
        return TRUE;
    }
    DeleteThumb();
    m_thumb = LoadSkin(thumb);
    if (!m_thumb)
        return FALSE;
    if (transparent)
        m_thumbMask = MakeTransparencyMask(m_thumb, KeyOf(m_thumb, key, x, y));
    if (active) {
        m_activeThumb = LoadSkin(active);
        if (!m_activeThumb) {
            DeleteThumb();
            return FALSE;
        }
        if (transparent)
            m_activeThumbMask = MakeTransparencyMask(m_activeThumb, KeyOf(m_activeThumb, key, x, y));
    }
    m_bThumbActive = active != 0;
    const CSize size = BitmapSize(m_thumb);
    m_nThumbWidth = size.cx;
    m_nThumbHeight = size.cy;
    // Without a channel bitmap the client area supplies the track length.
    if (!m_bChannel && m_hWnd) {
        GetClientRect(&m_rect);
        m_nWidth = m_rect.Width();
        m_nHeight = m_rect.Height();
    }
    m_bTransparentThumb = transparent;
    m_bThumb = TRUE;
    return TRUE;
}

CPoint CStaticSlider::ThumbOrigin() const {
    const int pixel = Track().PixelOf(m_nPos);
    // Along the axis the thumb is centred on its pixel: pixel 50 and a width of 11 give a left
    // edge of 45. Across the axis it sits at the margin.
    return m_bVertical ? CPoint(m_nMarginLeft, pixel - m_nThumbHeight / 2)
                       : CPoint(pixel - m_nThumbWidth / 2, m_nMarginTop);
}

BOOL CStaticSlider::OnEraseBkgnd(CDC*) {
    // OnPaint covers the client area from its buffer, so claiming the background as erased avoids
    // flicker.
    return TRUE;
}

void CStaticSlider::OnPaint() {
    CPaintDC paint(this);
    if (m_rect.IsRectEmpty())
        GetClientRect(&m_rect);
    CSliderMemDC dc(&paint, m_hWnd, m_rect, m_bTransparentChannel);
    // DrawFocusRect works by XOR: drawing the same frame over an existing one removes it.
    // m_bFocusRect remembers that an earlier paint drew one.
    if (m_bFocusRect && (m_bTransparentChannel || !m_bChannel)) {
        dc.DrawFocusRect(&m_rect);
        m_bFocusRect = FALSE;
    }
    if (m_bChannel) {
        if (m_bChannelActive && m_bEnable) {
            // The thumb's centre splits the channel. With a width of 200 and pixel 60, the active
            // image fills 0..60 and the normal one the remaining 140, taken from the same offset
            // in its bitmap.
            const int pixel = Track().PixelOf(m_nPos);
            if (m_bVertical) {
                DrawMasked(&dc, m_channel, m_channelMask, 0, pixel, m_nWidth, m_nHeight - pixel, 0, pixel);
                DrawMasked(&dc, m_activeChannel, m_activeChannelMask, 0, 0, m_nWidth, pixel);
            } else {
                DrawMasked(&dc, m_channel, m_channelMask, pixel, 0, m_nWidth - pixel, m_nHeight, pixel, 0);
                DrawMasked(&dc, m_activeChannel, m_activeChannelMask, 0, 0, pixel, m_nHeight);
            }
        } else {
            DrawMasked(&dc, m_channel, m_channelMask, 0, 0, m_nWidth, m_nHeight);
        }
    }
    // Puts back what lay under the thumb's last place before the thumb is drawn at its new one.
    if (m_nThumbBgX >= 0 && m_thumbBg) {
        DrawMasked(&dc, m_thumbBg, nullptr, m_nThumbBgX, m_nThumbBgY, m_nThumbWidth, m_nThumbHeight);
        m_nThumbBgX = m_nThumbBgY = -1;
    }
    if (m_bThumb && m_bEnable) {
        const bool active = m_bThumbActive && m_bLButtonDown;
        const CPoint at = ThumbOrigin();
        if (m_bTransparentChannel || !m_bChannel) {
            if (!m_thumbBg)
                m_thumbBg = ::CreateCompatibleBitmap(paint.m_hDC, m_nThumbWidth, m_nThumbHeight);
            CDC save;
            save.CreateCompatibleDC(&dc);
            HGDIOBJ old = save.SelectObject(static_cast<HGDIOBJ>(m_thumbBg));
            // The background must be saved before the thumb is drawn, or the thumb itself would be
            // saved with it. m_thumbBg is kept between paints until DeleteThumb drops it along
            // with the old thumb size.
            save.BitBlt(0, 0, m_nThumbWidth, m_nThumbHeight, &dc, at.x, at.y, SRCCOPY);
            save.SelectObject(old);
            m_nThumbBgX = at.x;
            m_nThumbBgY = at.y;
        }
        DrawMasked(&dc, active ? m_activeThumb : m_thumb, active ? m_activeThumbMask : m_thumbMask, at.x,
                   at.y, m_nThumbWidth, m_nThumbHeight);
    }
    if (m_bDrawFocusRect && m_bFocus && m_bEnable) {
        dc.DrawFocusRect(&m_rect);
        m_bFocusRect = TRUE;
    }
}

// Posts rather than sends, so the parent handles the message later; the position travels in lParam
// as it was at this moment.
void CStaticSlider::Post(UINT message) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_nPos));
}

void CStaticSlider::OnLButtonDown(UINT flags, CPoint p) {
    if (!m_bEnable)
        return;
    SetCapture();
    SetFocus();
    m_bLButtonDown = TRUE;
    const int pixel = Track().PixelOf(m_nPos);
    const int along = m_bVertical ? p.y : p.x;
    const int half = (m_bVertical ? m_nThumbHeight : m_nThumbWidth) / 2;
    // A grab on the thumb keeps its distance from the centre: centre 50, click at 53, offset 3, so
    // the target is 50 and nothing jumps. A click elsewhere gets offset 0 and brings the thumb's
    // centre there.
    m_nClickOffset = (along >= pixel - half && along <= pixel + half) ? along - pixel : 0;
    // Needs m_bLButtonDown and m_nClickOffset already set, since OnMouseMove returns at once
    // without a drag.
    OnMouseMove(flags, p);
    Invalidate();
    Default();
}

void CStaticSlider::OnMouseMove(UINT flags, CPoint p) {
    if (!m_bLButtonDown || !m_bEnable)
        return;
    const SliderTrack t = Track();
    int target = (m_bVertical ? p.y : p.x) - m_nClickOffset;
    // The order of the two limits matters only if LastPixel() lies before FirstPixel(): the
    // vertical slider then ends at the first pixel, the horizontal one at the last.
    if (m_bVertical) {
        target = std::min(target, t.LastPixel());
        target = std::max(target, t.FirstPixel());
    } else {
        target = std::max(target, t.FirstPixel());
        target = std::min(target, t.LastPixel());
    }
    // Comparing pixels instead of positions keeps small mouse jitter from posting messages while
    // the thumb would stay put.
    if (target != t.PixelOf(m_nPos)) {
        SetPos(t.PositionOf(target));
        Post(WM_SLIDER_MOVING);
    }
    Default();
}

void CStaticSlider::OnLButtonUp(UINT flags, CPoint p) {
    if (!m_bEnable)
        return;
    ::ReleaseCapture();
    m_bLButtonDown = FALSE;
    Invalidate();
    Post(WM_SLIDER_MOVED);
    Default();
}

UINT CStaticSlider::OnGetDlgCode() {
    // While Tab is down the default answer lets the dialog move the focus; otherwise the arrow
    // keys are claimed so that they reach OnKeyDown.
    if (::GetKeyState(VK_TAB) & 0x8000)
        return static_cast<UINT>(Default());
    return DLGC_WANTARROWS;
}

void CStaticSlider::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!m_bEnable)
        return;
    int position = m_nPos;
    switch (key) {
    case VK_PRIOR:
        position -= m_nPage;
        break;
    case VK_NEXT:
        position += m_nPage;
        break;
    case VK_END:
        position = m_nMax;
        break;
    case VK_HOME:
        position = m_nMin;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        ++position;
        break;
    case VK_LEFT:
    case VK_UP:
        --position;
        break;
    default:
        Default();
        return;
    }
    // The position may have overshot; SetPos brings it back into the range. WM_SLIDER_MOVED is
    // posted even if the slider was already at its end.
    SetPos(position);
    Post(WM_SLIDER_MOVED);
    Default();
}

void CStaticSlider::OnSetFocus(CWnd*) {
    Default();
    m_bFocus = TRUE;
    Invalidate();
}

void CStaticSlider::OnKillFocus(CWnd*) {
    Default();
    m_bFocus = FALSE;
    Invalidate();
}

void CStaticSlider::OnDestroy() {
    Default();
    DeleteChannel();
    DeleteThumb();
}
