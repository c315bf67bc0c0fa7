// The window side of the rich tooltip: placement, shape, background and the composed paint.
#include "ui/menus/tooltip.h"

#include "muldiv.h"

namespace {

// Bounds of the whole desktop across monitors, in screen coordinates. Left and top can be negative
// when a monitor sits left of or above the primary one, so placement compares against them and not
// against zero.
RECT VirtualScreenRect() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The high bits choose the window side that carries the anchor: 0 top, 16 bottom, 32 left, 48
// right. The low nibble is the place along that side: 0 near its start, 1 near its end, 2 centred.
int Edge(int direction) {
    return direction & 0xF0;
}

bool Valid(int direction) {
    return (direction & 0x0F) <= 2 && (direction & ~0x3F) == 0;
}

} // namespace

// Fills each group of fields whose mask bit is clear and leaves the mask alone. DisplayTool runs
// this before it notifies, so the handler already sees the effective values.
void CPPToolTip::ApplyDefaults(TipToolEntry& e) const {
    if (!(e.mask & TipToolEntry::MASK_STYLE))
        e.style = m_defaultStyle;
    if (!(e.mask & TipToolEntry::MASK_EFFECT)) {
        e.effect = m_defaultEffect;
        e.granularity = m_defaultGranularity;
    }
    if (!(e.mask & TipToolEntry::MASK_COLORS)) {
        e.colourBegin = m_colours[0];
        e.colourMid = m_colours[1];
        e.colourEnd = m_colours[2];
    }
    if (!(e.mask & TipToolEntry::MASK_DIRECTION))
        e.direction = m_defaultDirection;
    if (!(e.mask & TipToolEntry::MASK_BEHAVIOUR))
        e.behaviour = m_defaultBehaviour;
    if (!(e.mask & TipToolEntry::MASK_TRANSPARENCY))
        e.transparency = m_defaultTransparency;
    e.transparency = std::min<BYTE>(e.transparency, 100);
}

// Picks the direction that fits, then the anchor: the window-relative point that will lie on the
// cursor. The body must start at the origin, because its right and bottom are read as width and
// height. Returns the direction actually used, which may differ from the one requested.
int CPPToolTip::ComputePlacement(int d, POINT cursor, const int sizes[SIZE_COUNT], const RECT& screen,
                                 POINT* anchor, RECT* body, RECT* window, RECT* content) {
    if (!Valid(d))
        d = 16; // only the twelve defined directions are placed
    const int A = sizes[SIZE_ANCHOR_HEIGHT], M = sizes[SIZE_ANCHOR_MARGIN];
    *window = *body;
    // The anchor strip adds height for top and bottom edges and width for side edges. The flips
    // below swap only opposite edges, so W and H stay right for the final direction.
    if (Edge(d) == 0 || Edge(d) == 16)
        window->bottom += A;
    else
        window->right += A;
    const int W = window->right, H = window->bottom;
    const int x = cursor.x, y = cursor.y;

    // Horizontal pass. Top and bottom tips change their place along the edge, while side tips
    // switch sides with ^16.
    switch (d) {
    case 0:
    case 16:
        // Example: x 1900, W 200, M 16 and a right limit of 1920 give 2084, too far. The mirrored
        // tip would start at 1716, which fits, so 0 becomes 1. If neither side fits, |2 centres
        // it.
        if (x + W - M > screen.right)
            d = (x - W + M < screen.left) ? (d | 2) : (d ^ 1);
        break;
    case 1:
    case 17:
        if (x - W + M < screen.left)
            d = (x + W - M > screen.right) ? (d ^ 3) : (d ^ 1);
        break;
    case 2:
    // A centred anchor cannot sit closer than M to a screen edge, so the direction becomes a
    // corner one: 2 ^ 2 is 0 at the left, 2 ^ 3 is 1 at the right.
    case 18:
        if (x - screen.left <= M)
            d ^= 2;
        else if (screen.right - x <= M)
            d ^= 3;
        break;
    case 32:
    case 33:
    case 34:
        if (x + W > screen.right)
            d ^= 16;
        break;
    default: // 48 to 50
        if (x - W < screen.left)
            d ^= 16;
        break;
    }
    // Vertical pass, on the direction the first pass left. Here top and bottom tips switch edges,
    // keeping their low nibble, and side tips change their place along the edge.
    switch (d) {
    case 0:
    case 1:
    case 2:
        if (y + H > screen.bottom)
            d ^= 16;
        break;
    case 16:
    case 17:
    case 18:
        if (y - H < screen.top)
            d ^= 16;
        break;
    case 32:
    case 48:
        if (y + H - M > screen.bottom)
            d = (y - H + M < screen.top) ? (d | 2) : (d ^ 1);
        break;
    case 33:
    case 49:
        if (y - H + M < screen.top)
            d = (y + H - M > screen.bottom) ? (d ^ 3) : (d ^ 1);
        break;
    default: // 34, 50
        if (y - screen.top <= M)
            d ^= 2;
        else if (screen.bottom - y <= M)
            d ^= 3;
        break;
    }

    const bool horizontalEdge = Edge(d) == 0 || Edge(d) == 16;
    POINT a{0, 0};
    if (Edge(d) == 16)
        a.y = H;
    else if (Edge(d) == 48)
        a.x = W;
    // A reference to the coordinate that runs along the anchored edge, so one calculation serves
    // both orientations.
    int& along = horizontalEdge ? a.x : a.y;
    const int length = horizontalEdge ? W : H;
    const int c = horizontalEdge ? x : y;
    const int lo = horizontalEdge ? screen.left : screen.top,
              hi = horizontalEdge ? screen.right : screen.bottom;
    switch (d & 0x0F) {
    case 0:
        along = M;
        break;
    case 1:
        along = length - M;
        break;
    default:
        along = length / 2;
        // Slides a centred tip back on screen when just one end sticks out. With c 1870, length
        // 200 and hi 1920 the overflow is 50, so the anchor moves from 100 to 150 and the tip ends
        // exactly at 1920. If both ends stick out it stays centred for the clamp below.
        if (c + length / 2 > hi && c - length / 2 >= lo)
            along = length / 2 + (c + length / 2 - hi);
        if (c + length / 2 <= hi && c - length / 2 < lo)
            along = c - lo;
        break;
    }
    // Last clamp, pinning one end of the tip to the screen edge. With x 5, left 0 and M 16 the tip
    // would start at -11, so a.x becomes 5 and it starts at 0.
    switch (d) {
    case 0:
    case 2:
    case 16:
    case 18:
        if (x - a.x < screen.left)
            a.x = x - screen.left;
        break;
    case 1:
    case 17:
        if (x + W - a.x > screen.right)
            a.x = W + x - screen.right;
        break;
    case 32:
    case 34:
    case 48:
    case 50:
        if (y - a.y < screen.top)
            a.y = y - screen.top;
        break;
    default: // 33, 49
        if (y + H - a.y > screen.bottom)
            a.y = H + y - screen.bottom;
        break;
    }
    // A strip on the top or left pushes body and content away from the window origin; on the
    // bottom or right they already lie correctly.
    if (Edge(d) == 0) {
        OffsetRect(content, 0, A);
        OffsetRect(body, 0, A);
    } else if (Edge(d) == 32) {
        OffsetRect(content, A, 0);
        OffsetRect(body, A, 0);
    }
    *anchor = a;
    return d;
}

// Joins the rounded body and the anchor triangle into one region in window coordinates. W and H
// include the anchor strip, which is taken off again to find the body. The caller owns the result.
HRGN CPPToolTip::MakeTipRegion(int d, POINT anchor, int W, int H, const int sizes[SIZE_COUNT]) {
    const int A = sizes[SIZE_ANCHOR_HEIGHT], Aw = sizes[SIZE_ANCHOR_WIDTH], M = sizes[SIZE_ANCHOR_MARGIN];
    RECT body{0, 0, W, H};
    POINT tri[3];
    const bool horizontalEdge = Edge(d) == 0 || Edge(d) == 16;
    int base = 0;
    switch (Edge(d)) {
    case 0:
        body.top += A;
        base = body.top;
        break;
    case 16:
        body.bottom -= A;
        base = body.bottom;
        break;
    case 32:
        body.left += A;
        base = body.left;
        break;
    default:
        body.right -= A;
        base = body.right;
        break;
    }
    const int start = horizontalEdge ? body.left : body.top, end = horizontalEdge ? body.right : body.bottom;
    int from, to;
    // Finds the two base corners on the body's edge. For corner directions they stay at the margin
    // even if placement moved the anchor point, so the triangle then slants.
    switch (d & 0x0F) {
    case 0:
        from = start + M;
        to = from + Aw;
        break;
    case 1:
        from = end - M;
        to = from - Aw;
        break;
    default: {
        const int at = horizontalEdge ? anchor.x : anchor.y;
        from = at - Aw / 2;
        to = from + Aw;
        break;
    }
    }
    tri[0] = horizontalEdge ? POINT{from, base} : POINT{base, from};
    tri[1] = horizontalEdge ? POINT{to, base} : POINT{base, to};
    tri[2] = anchor;
    // GDI's rounded region stops short of its right and bottom coordinates, hence the added pixel.
    HRGN region = CreateRoundRectRgn(body.left, body.top, body.right + 1, body.bottom + 1,
                                     sizes[SIZE_ROUNDED_CX], sizes[SIZE_ROUNDED_CY]);
    // Without an anchor size an empty region takes the triangle's place, and the union leaves just
    // the body.
    HRGN triangle = (A != 0 && Aw != 0) ? CreatePolygonRgn(tri, 3, ALTERNATE) : CreateRectRgn(0, 0, 0, 0);
    CombineRgn(region, region, triangle, RGN_OR);
    DeleteObject(triangle);
    return region;
}

// Clearing the handles makes a repeated call harmless and lets PaintTip see that there is nothing
// to draw.
void CPPToolTip::FreeTipResources() {
    if (m_region != nullptr)
        DeleteObject(m_region);
    if (m_background != nullptr)
        DeleteObject(m_background);
    if (m_savedScreen != nullptr)
        DeleteObject(m_savedScreen);
    m_region = nullptr;
    m_background = nullptr;
    m_savedScreen = nullptr;
}

// Prepares and shows the pending tip: notify, measure, place, build the bitmaps, then show the
// window. PaintTip later draws from the region, background and saved screen kept here.
void CPPToolTip::DisplayTool(POINT point) {
    ApplyDefaults(m_pending);
    POINT at = point;
    if (m_hWnd != nullptr && m_notifyWnd != nullptr) {
        TipDisplayNotify n{};
        n.hdr.hwndFrom = m_hWnd;
        n.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
        n.hdr.code = TIPN_DISPLAY;
        n.hwndTool = m_pendingWnd;
        // The handler gets pointers to the position and the entry, so its changes take effect
        // because both are read only after the call returns. Emptying the markup cancels the
        // display.
        n.pt = &at;
        n.ti = &m_pending;
        ::SendMessage(m_notifyWnd, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
    }
    if (m_pending.html.IsEmpty() || m_hWnd == nullptr)
        return;
    const RECT screen = VirtualScreenRect();
    HDC dc = ::GetDC(m_hWnd);
    SIZE size;
    m_painter.Measure(dc, m_pending.html, &size);
    ::ReleaseDC(m_hWnd, dc);
    // A tip never grows past the screen, whatever its markup says.
    size.cx = std::min<LONG>(size.cx, screen.right - screen.left);
    size.cy = std::min<LONG>(size.cy, screen.bottom - screen.top);
    m_contentRect = RECT{0, 0, size.cx, size.cy};
    m_bodyRect = RECT{0, 0, size.cx + 2 * m_sizes[SIZE_MARGIN_CX], size.cy + 2 * m_sizes[SIZE_MARGIN_CY]};
    OffsetRect(&m_contentRect, m_sizes[SIZE_MARGIN_CX], m_sizes[SIZE_MARGIN_CY]);
    POINT anchor;
    m_finalDirection = ComputePlacement(m_pending.direction, at, m_sizes, screen, &anchor, &m_bodyRect,
                                        &m_windowRect, &m_contentRect);
    FreeTipResources();
    const int W = m_windowRect.right, H = m_windowRect.bottom;
    m_region = MakeTipRegion(m_finalDirection, anchor, W, H, m_sizes);

    // Background: the effect over the body, the anchor area continuing the body's edge line.
    HDC windowDc = ::GetDC(m_hWnd);
    m_background = CreateCompatibleBitmap(windowDc, W, H);
    HDC memory = CreateCompatibleDC(windowDc);
    HGDIOBJ old = SelectObject(memory, m_background);
    CPPDrawManager& dm = m_painter.GetDrawManager();
    dm.FillBackground(memory, m_pending.effect, &m_bodyRect, m_pending.colourBegin, m_pending.colourMid,
                      m_pending.colourEnd);
    const RECT& b = m_bodyRect;
    switch (Edge(m_finalDirection)) {
    case 0:
        dm.TileBlit(memory, 0, 0, W, b.top, memory, 0, b.top + 1, W, 1);
        break;
    case 16:
        dm.TileBlit(memory, 0, b.bottom, W, H - b.bottom, memory, 0, b.bottom - 1, W, 1);
        break;
    case 32:
        dm.TileBlit(memory, 0, 0, b.left, H, memory, b.left + 1, 0, 1, H);
        break;
    default:
        dm.TileBlit(memory, b.right, 0, W - b.right, H, memory, b.right - 1, 0, 1, H);
        break;
    }
    // A bitmap can be selected into only one device context at a time, and PaintTip selects this
    // one into its own.
    SelectObject(memory, old);

    // Puts the anchor point on the requested position: (500, 300) with anchor (16, 76) gives a
    // window at (484, 224).
    const POINT position{at.x - anchor.x, at.y - anchor.y};
    // 100 is fully invisible, the starting point for a fade-in.
    m_transparency = (m_fadeInEnabled && m_fadeInPeriod != 0) ? 100 : m_pending.transparency;
    // SetWindowRgn hands its region over to the system, so it gets a copy and m_region stays
    // available for painting.
    HRGN windowRegion = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(windowRegion, m_region, nullptr, RGN_COPY);
    if (m_shadowDx != 0 || m_shadowDy != 0) {
        HRGN moved = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(moved, m_region, nullptr, RGN_COPY);
        OffsetRgn(moved, m_shadowDx, m_shadowDy);
        CombineRgn(windowRegion, windowRegion, moved, RGN_OR);
        DeleteObject(moved);
        // From here the window size includes the shadow offset; PaintTip subtracts it to get the
        // tip's own size.
        m_windowRect.right += m_shadowDx;
        m_windowRect.bottom += m_shadowDy;
    }
    // The screen beneath the tip, for its shadow and its fading.
    const int fullW = m_windowRect.right, fullH = m_windowRect.bottom;
    m_savedScreen = CreateCompatibleBitmap(windowDc, fullW, fullH);
    old = SelectObject(memory, m_savedScreen);
    HDC desktop = ::GetDC(nullptr);
    // The previous tip must be hidden before the copy, or it would be captured as part of the
    // screen beneath.
    if (::IsWindowVisible(m_hWnd))
        ShowWindow(SW_HIDE);
    BitBlt(memory, 0, 0, fullW, fullH, desktop, position.x, position.y, SRCCOPY);
    ::ReleaseDC(nullptr, desktop);
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(m_hWnd, windowDc);

    SetWindowRgn(windowRegion, FALSE);
    const UINT flags = SWP_NOACTIVATE | SWP_SHOWWINDOW | (m_displayedKind == 2 ? SWP_NOZORDER : 0);
    SetWindowPos(&CWnd::wndTop, position.x, position.y, fullW, fullH, flags);
}

// Composes the tip off screen and copies it out in one step, which avoids flicker. Transparency
// runs from 0, opaque, to 100, invisible. With a null target it takes and releases the window's
// own context; a supplied one is left to the caller.
void CPPToolTip::PaintTip(HDC target, BYTE transparency) {
    if (m_hWnd == nullptr || m_background == nullptr || m_region == nullptr)
        return;
    transparency = std::min<BYTE>(transparency, 100);
    const bool own = target == nullptr;
    HDC dc = own ? ::GetDC(m_hWnd) : target;
    const int W = m_windowRect.right, H = m_windowRect.bottom;
    const int rw = W - m_shadowDx, rh = H - m_shadowDy;
    CPPDrawManager& dm = m_painter.GetDrawManager();

    HDC image = CreateCompatibleDC(dc);
    HBITMAP imageBitmap = CreateCompatibleBitmap(dc, W, H);
    HGDIOBJ oldImage = SelectObject(image, imageBitmap);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ oldSource = SelectObject(source, m_background);
    // Drawing goes onto a copy, so the stored background can serve every later repaint.
    BitBlt(image, 0, 0, rw, rh, source, 0, 0, SRCCOPY);
    m_painter.Draw(image, &m_contentRect);
    if (m_borderBrush != nullptr && m_borderCx != 0 && m_borderCy != 0)
        OnDrawBorder(image, m_region);

    HDC result = CreateCompatibleDC(dc);
    HBITMAP resultBitmap = CreateCompatibleBitmap(dc, W, H);
    HGDIOBJ oldResult = SelectObject(result, resultBitmap);
    SelectObject(source, m_savedScreen);
    BitBlt(result, 0, 0, W, H, source, 0, 0, SRCCOPY);

    if (m_shadowDx != 0 || m_shadowDy != 0) {
        const int g = MulDivI(255, 100 - m_shadowDarkness, 100) & 0xFF;
        // The shadow fades with the tip. Darkness 40 gives g 153; at transparency 50 the level is
        // 153 + 102 * 50 / 100 = 204, and at 100 it is 255, the same white as the rest of the
        // mask.
        const int level = g + (255 - g) * transparency / 100;
        HBITMAP mask = CreateCompatibleBitmap(dc, rw, rh);
        SelectObject(source, mask);
        PatBlt(source, 0, 0, rw, rh, WHITENESS);
        HBRUSH grey = CreateSolidBrush(RGB(level, level, level));
        FillRgn(source, m_region, grey);
        DeleteObject(grey);
        // Selecting another bitmap releases the mask, which DrawShadow receives as a bitmap and
        // which could not be deleted while selected.
        SelectObject(source, m_background);
        dm.DrawShadow(result, m_shadowDx, m_shadowDy, rw, rh, mask, m_shadowBlur, m_shadowBlurCx,
                      m_shadowBlurCy);
        DeleteObject(mask);
    }
    // The clip confines blending to the tip's shape, so the saved screen and shadow remain around
    // it.
    SelectClipRgn(result, m_region);
    dm.AlphaBitBlt(result, 0, 0, rw, rh, image, 0, 0, 100 - transparency);
    SelectClipRgn(result, nullptr);
    BitBlt(dc, 0, 0, W, H, result, 0, 0, SRCCOPY);

    // Each context gets its original bitmap back first, since GDI does not delete a bitmap that is
    // still selected.
    SelectObject(result, oldResult);
    DeleteObject(resultBitmap);
    DeleteDC(result);
    SelectObject(source, oldSource);
    DeleteDC(source);
    SelectObject(image, oldImage);
    DeleteObject(imageBitmap);
    DeleteDC(image);
    if (own)
        ::ReleaseDC(m_hWnd, dc);
}
