/*
 * Implements two slider bars whose thumb is a child window, and the arithmetic between a position
 * and the thumb's pixels. The click bar moves its thumb when the button is released and posts the
 * new position to its parent. In the click-or-drag bar, the thumb moves itself during a drag and
 * posts a message to the bar, which reads the position back from the thumb's place and informs its
 * parent. Setting a position from code runs the other way, from the stored value to the thumb.
 */
#include "ui/processctrl.h"

#include "ui/memdc.h"

#include <algorithm>

// The thumb's centre travels between 10 pixels from either end, and the result is its left edge.
// Position 50 of 0 to 100, with width 220 and thumb width 16, gives 100 + 10 - 8 = 102.
int ClkThumbLeft(int position, int minimum, int maximum, int width, int thumbWidth) {
    const int range = maximum - minimum;
    if (range <= 0)
        return 10 - thumbWidth / 2;
    return static_cast<int>(static_cast<double>(position - minimum) * (width - 20) / range + 0.5) + 10 -
           thumbWidth / 2;
}

int ClkPositionOf(int thumbCentre, int minimum, int maximum, int width) {
    const int range = maximum - minimum;
    // Leaves early when the track has no length, which would mean a division by zero below.
    if (range < 1 || width <= 20)
        return minimum;
    const int c = thumbCentre - 10;
    // Reverses ClkThumbLeft: centre 110 in a width of 220 with a range of 0 to 100 gives 100 * 100
    // / 200 = 50. Centres in the 10-pixel margins fall outside the range and are clamped.
    const int position = static_cast<int>(static_cast<double>(range) * c / (width - 20) + 0.5) + minimum;
    return std::clamp(position, minimum, maximum);
}

// Orientation 2 is horizontal and counts from the left; otherwise the bar is vertical and counts
// from the bottom. With a client height of 210 and a maximum of 100, position 50 puts the thumb's
// bottom edge at 210 - 50 * 200 / 100 = 110.
CRect ExThumbRect(int orientation, const CRect& client, CSize thumb, int position, int maximum) {
    const int w = client.Width(), h = client.Height();
    if (maximum < 1)
        maximum = 1;
    if (orientation == 2) {
        const int left = client.left + position * std::max(0, w - 10) / maximum;
        const int top = client.top + (h - thumb.cy) / 2;
        return CRect(left, top, left + thumb.cx, top + thumb.cy);
    }
    const int bottom = client.bottom - position * std::max(0, h - 10) / maximum;
    const int left = client.left + (w - thumb.cx) / 2;
    return CRect(left, bottom - thumb.cy, left + thumb.cx, bottom);
}

// Returns -1 for a bar without travel or a thumb outside the range, and callers then keep the old
// position. With width 210 and maximum 100, a left edge of 100 gives 50, but 205 gives 102 and so
// -1.
int ExPositionOf(int orientation, const CRect& client, const CRect& thumb, int maximum) {
    const int span = (orientation == 2 ? client.Width() : client.Height()) - 10;
    if (span <= 0 || maximum < 1)
        return -1;
    const int p =
        orientation == 2 ? thumb.left * maximum / span : (client.bottom - thumb.bottom) * maximum / span;
    return p < 0 || p > maximum ? -1 : p;
}

namespace {
// The whole picture at the top-left corner, unstretched.
void CopyPicture(CDC* dc, CWnd* wnd, CBitmap& picture) {
    CRect client;
    wnd->GetClientRect(&client);
    CMemDCEX mem(dc, client);
    DrawMasked(&mem, static_cast<HBITMAP>(picture.m_hObject), nullptr, 0, 0, client.Width(), client.Height());
}
} // namespace

// ---- click bar ----

IMPLEMENT_DYNAMIC(CProcessCtrl_Clk_Thumb, CWnd_AP)

void CProcessCtrl_Clk_Thumb::OnDraw(CDC* dc) {
    CopyPicture(dc, this, m_image);
}

IMPLEMENT_DYNAMIC(CProcessCtrl_Clk, CWnd_AP)

BEGIN_MESSAGE_MAP(CProcessCtrl_Clk, CWnd_AP)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CProcessCtrl_Clk::CreateBar(const RECT&, CWnd* parent, UINT id, HBITMAP bar, HBITMAP thumb,
                                 HBITMAP second) {
    // The bar's bitmap belongs to m_bar from here on, even if creating the window fails. The thumb
    // bitmaps are attached only after that step, so on failure they still belong to the caller.
    m_bar.Attach(bar);
    const CSize size = BitmapSize(bar);
    // The size comes from the bitmap; the rectangle passed in is ignored.
    if (!CWnd::Create(nullptr, "CProcessCtrl_Clk", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                      CRect(0, 0, size.cx, size.cy), parent, id))
        return FALSE;
    m_thumb.m_image.Attach(thumb);
    if (second)
        m_thumb.m_second.Attach(second);
    const CSize t = BitmapSize(thumb);
    m_thumb.Create(nullptr, "ProcessCtrl_Clk_Thrumb", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                   CRect(0, 0, t.cx, t.cy), this, 0x1234);
    return TRUE;
}

void CProcessCtrl_Clk::PlaceThumb() {
    if (!m_thumb.m_hWnd)
        return;
    CRect client, thumb;
    GetClientRect(&client);
    m_thumb.GetWindowRect(&thumb);
    // Brings the screen rectangle into the bar's coordinates, so that the top can be reused and
    // only the left edge changes.
    ScreenToClient(&thumb);
    const int left = ClkThumbLeft(m_nPos, m_nMin, m_nMax, client.Width(), thumb.Width());
    m_thumb.MoveWindow(left, thumb.top, thumb.Width(), thumb.Height());
}

BOOL CProcessCtrl_Clk::SetRange(int minimum, int maximum) {
    if (minimum >= maximum)
        return FALSE;
    m_nMin = minimum;
    m_nMax = maximum;
    // A new range puts the thumb at its right end without telling the parent.
    m_nPos = maximum;
    PlaceThumb();
    return TRUE;
}

void CProcessCtrl_Clk::SetPos(int position) {
    // Values out of range are ignored, not clamped.
    if (position < m_nMin || position > m_nMax)
        return;
    m_nPos = position;
    PlaceThumb();
    // The parent hears of changes made from code too, so a handler that answers by calling SetPos
    // would keep the messages coming.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_CLKBAR_POS, reinterpret_cast<WPARAM>(this), m_nPos);
}

void CProcessCtrl_Clk::OnDraw(CDC* dc) {
    CopyPicture(dc, this, m_bar);
}

void CProcessCtrl_Clk::OnLButtonDown(UINT flags, CPoint p) {
    // The capture brings the button release here even if the pointer has left the bar by then.
    SetCapture();
    Default();
}

void CProcessCtrl_Clk::OnLButtonUp(UINT flags, CPoint p) {
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        CRect client;
        GetClientRect(&client);
        // Letting go outside the bar cancels the click.
        if (client.PtInRect(p) && m_thumb.m_hWnd) {
            CRect thumb;
            m_thumb.GetWindowRect(&thumb);
            ScreenToClient(&thumb);
            int left = p.x - thumb.Width() / 2;
            // The inner max keeps the upper bound from falling below the lower one when the thumb
            // is wider than the bar, which std::clamp requires.
            left = std::clamp(left, client.left, std::max(client.left, client.right - thumb.Width()));
            m_nPos = ClkPositionOf(left + thumb.Width() / 2, m_nMin, m_nMax, client.Width());
            // Places the thumb again from the rounded position, so it snaps to a whole step and
            // doesn't stay at the exact click point.
            PlaceThumb();
            if (CWnd* parent = GetParent())
                parent->PostMessage(WM_CLKBAR_POS, reinterpret_cast<WPARAM>(this), m_nPos);
        }
    }
    Default();
}

// ---- click-or-drag bar ----

BEGIN_MESSAGE_MAP(CProcessCtrl_Ex_Thumb, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL CProcessCtrl_Ex_Thumb::Create(CWnd* parent, const RECT& rect, int orientation, UINT first, UINT second) {
    m_nOrientation = orientation;
    m_images[0].LoadBitmap(first);
    m_images[1].LoadBitmap(second);
    m_hCursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(283));
    return CWnd::Create(nullptr, "ProcessCtrl_Ex_Thumb", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent,
                        0x08AE);
}

void CProcessCtrl_Ex_Thumb::OnPaint() {
    CPaintDC dc(this);
    HBITMAP image = static_cast<HBITMAP>(m_images[m_nImage].m_hObject);
    if (!image)
        return;
    HBITMAP mask = MakeTransparencyMask(image, RGB(255, 102, 255));
    const CSize size = BitmapSize(image);
    DrawMasked(&dc, image, mask, 0, 0, size.cx, size.cy);
    // The mask is made anew for each paint, so keeping it would leak a GDI object every time.
    if (mask)
        ::DeleteObject(mask);
}

void CProcessCtrl_Ex_Thumb::OnMouseMove(UINT flags, CPoint p) {
    // Starts tracking once per visit; OnMouseLeave clears the flag so that the next entry starts
    // it again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 1;
        m_bTracking = ::TrackMouseEvent(&track);
        m_nImage = 1;
        Invalidate(FALSE);
    }
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    CWnd* bar = GetParent();
    if (m_bDragging && bar) {
        CRect now;
        GetWindowRect(&now);
        bar->ScreenToClient(&now);
        CPoint at = p;
        // The point is relative to the thumb, which moves during the drag, so it goes through
        // screen coordinates into those of the bar.
        ClientToScreen(&at);
        bar->ScreenToClient(&at);
        CRect next(at.x - m_grab.x, at.y - m_grab.y, at.x - m_grab.x + now.Width(),
                   at.y - m_grab.y + now.Height());
        CRect client;
        bar->GetClientRect(&client);
        // Movement across the bar is cancelled, then movement along it is limited to the client
        // area.
        if (m_nOrientation == 1) {
            next.OffsetRect(now.left - next.left, 0);
            if (next.top < client.top)
                next.OffsetRect(0, client.top - next.top);
            if (next.bottom > client.bottom)
                next.OffsetRect(0, client.bottom - next.bottom);
        } else {
            if (next.left < client.left)
                next.OffsetRect(client.left - next.left, 0);
            if (next.right > client.right)
                next.OffsetRect(client.right - next.right, 0);
            // Across a horizontal bar the thumb keeps 9 pixels from both edges: a bar 28 high
            // leaves it 10. At 18 or less the rectangle is empty and the test below refuses the
            // move.
            next.top = client.top + 9;
            next.bottom = client.bottom - 9;
        }
        CRect inside;
        // Moves only if the whole thumb fits in the bar and its place really changes, so a still
        // pointer posts nothing.
        if (inside.IntersectRect(&next, &client) && inside == next && next != now) {
            MoveWindow(&next);
            bar->PostMessage(WM_EXBAR_THUMB_MOVED, 0, 0);
            bar->InvalidateRect(&now, FALSE);
        }
    }
    Default();
}

void CProcessCtrl_Ex_Thumb::OnMouseLeave() {
    m_bTracking = FALSE;
    m_nImage = 0;
    Invalidate(FALSE);
}

void CProcessCtrl_Ex_Thumb::OnLButtonDown(UINT flags, CPoint p) {
    m_bDragging = TRUE;
    m_nImage = 1;
    // Remembers where the thumb was gripped, so it doesn't jump to the pointer when the drag
    // starts.
    m_grab = p;
    Invalidate();
    SetCapture();
    Default();
}

void CProcessCtrl_Ex_Thumb::OnLButtonUp(UINT flags, CPoint p) {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bDragging = FALSE;
    Default();
}

BEGIN_MESSAGE_MAP(CProcessCtrl_Ex, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_EXBAR_THUMB_MOVED, OnThumbMoved)
END_MESSAGE_MAP()

BOOL CProcessCtrl_Ex::CreateBar(const RECT& rect, CWnd* parent, UINT id, int orientation, UINT background,
                                UINT first, UINT second) {
    if (orientation != 1 && orientation != 2)
        return FALSE;
    // These fields must be set before CWnd::Create, because OnCreate runs inside that call and
    // builds the thumb from them.
    m_nOrientation = orientation;
    m_background.LoadBitmap(background);
    m_firstThumb = first;
    m_secondThumb = second;
    m_hCursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(283));
    return CWnd::Create(nullptr, "ProcessCtrl_Ex", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

int CProcessCtrl_Ex::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const CRect size = m_nOrientation == 1 ? CRect(0, 0, 10, 17) : CRect(0, 0, 17, 10);
    m_thumb.Create(this, size, m_nOrientation, m_firstThumb, m_secondThumb);
    m_thumb.ShowWindow(SW_SHOW);
    return 0;
}

void CProcessCtrl_Ex::PlaceThumb() {
    if (!m_thumb.m_hWnd)
        return;
    CRect client, thumb;
    GetClientRect(&client);
    m_thumb.GetClientRect(&thumb);
    m_thumbRect = ExThumbRect(m_nOrientation, client, thumb.Size(), m_nPos, m_nMax);
    m_thumb.MoveWindow(&m_thumbRect);
}

int CProcessCtrl_Ex::ReadPosition() {
    CRect client, thumb;
    GetClientRect(&client);
    m_thumb.GetWindowRect(&thumb);
    ScreenToClient(&thumb);
    return ExPositionOf(m_nOrientation, client, thumb, m_nMax);
}

BOOL CProcessCtrl_Ex::SetMaximum(int maximum) {
    if (maximum < 1)
        return FALSE;
    m_nMax = maximum;
    // The old position may not fit the new maximum, so it starts again at 0.
    m_nPos = 0;
    PlaceThumb();
    return TRUE;
}

BOOL CProcessCtrl_Ex::SetPosition(int position) {
    // Rejects a bad value and leaves the thumb alone. Unlike a click or a drag, a successful call
    // posts nothing to the parent.
    if (!m_hWnd || position < 0 || position > m_nMax)
        return FALSE;
    m_nPos = position;
    PlaceThumb();
    return TRUE;
}

void CProcessCtrl_Ex::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDCEX mem(&dc, client);
    DrawSkinBitmap(&mem, static_cast<HBITMAP>(m_background.m_hObject), client);
}

void CProcessCtrl_Ex::OnSize(UINT type, int cx, int cy) {
    Default();
    // The stored position stays the same; only its place in pixels is worked out for the new size.
    PlaceThumb();
}

void CProcessCtrl_Ex::OnMouseMove(UINT flags, CPoint p) {
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    Default();
}

void CProcessCtrl_Ex::OnLButtonDown(UINT flags, CPoint p) {
    CRect client, thumb;
    GetClientRect(&client);
    m_thumb.GetClientRect(&thumb);
    CRect next = thumb;
    if (m_nOrientation == 1) {
        // Centres a 10-pixel thumb on the click and keeps it inside the bar: a click at y 3 gives
        // top 0.
        const int top = std::clamp(p.y - 5, 0, std::max(0, client.bottom - 10));
        CRect now;
        m_thumb.GetWindowRect(&now);
        ScreenToClient(&now);
        next = CRect(now.left, top, now.right, top + 10);
    } else {
        const int left = std::clamp(p.x - 5, 0, std::max(0, client.right - 10));
        CRect now;
        m_thumb.GetWindowRect(&now);
        ScreenToClient(&now);
        next = CRect(left, now.top, left + 10, now.bottom);
    }
    m_thumb.MoveWindow(&next);
    // Read back from the moved thumb, so the move must come first. The thumb stays where it was
    // clicked and isn't snapped to the position.
    const int position = ReadPosition();
    if (position >= 0) {
        m_nPos = position;
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_EXBAR_POS, static_cast<WPARAM>(m_nPos), reinterpret_cast<LPARAM>(this));
    }
    Default();
}

LRESULT CProcessCtrl_Ex::OnThumbMoved(WPARAM, LPARAM) {
    const int position = ReadPosition();
    if (position >= 0) {
        m_nPos = position;
        // A drag posts 0 in lParam where a click posts the bar's pointer. In both, wParam holds
        // the position, whereas the click bar sends its pointer there.
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_EXBAR_POS, static_cast<WPARAM>(m_nPos), 0);
    }
    return 0;
}
