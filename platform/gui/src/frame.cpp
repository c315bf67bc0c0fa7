// The default look of window frames and frame controls (what skinned windows paint over).
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// Right and bottom edges are exclusive, as FillRect takes them. The brush is passed rather than
// selected, so the DC's own brush stays in place and the temporary one can be deleted at once.
void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A small glyph drawn from filled rectangles: arrows, a cross, a box, a check mark.
void Glyph(HDC dc, const RECT& r, int kind, COLORREF color) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const int cx = r.left + w / 2;
    const int cy = r.top + h / 2;
    // Reach of a glyph from its centre: a quarter of the shorter side, but at least 2. A 16x14
    // rectangle gives 14 / 4 = 3, so the cross covers 7 rows.
    const int s = std::max(2, std::min(w, h) / 4);
    auto dot = [&](int x, int y, int dw = 1, int dh = 1) { Fill(dc, RECT{x, y, x + dw, y + dh}, color); };
    switch (kind) {
    case 0: // close: a cross
        // Both strokes are two pixels wide and meet in the row i = 0. The -1 centres the pair of
        // pixels on cx.
        for (int i = -s; i <= s; ++i) {
            dot(cx + i - 1, cy + i, 2);
            dot(cx + i - 1, cy - i, 2);
        }
        break;
    case 1: // minimise: a bar at the bottom
        dot(cx - s, cy + s - 1, 2 * s, 2);
        break;
    case 2: // maximise: a box with a thick top
        // With cx = 10 and s = 3 the box covers columns 6 to 13, since the right edge 14 is
        // exclusive. The top bar takes two rows and the other sides take one pixel.
        Fill(dc, RECT{cx - s - 1, cy - s, cx + s + 1, cy - s + 2}, color);
        Fill(dc, RECT{cx - s - 1, cy - s, cx - s, cy + s + 1}, color);
        Fill(dc, RECT{cx + s, cy - s, cx + s + 1, cy + s + 1}, color);
        Fill(dc, RECT{cx - s - 1, cy + s, cx + s + 1, cy + s + 1}, color);
        break;
    case 3: // restore: two boxes
        Fill(dc, RECT{cx - s + 1, cy - s - 1, cx + s + 1, cy - s + 1}, color);
        Fill(dc, RECT{cx - s - 1, cy - s + 2, cx + s - 1, cy - s + 3}, color);
        Fill(dc, RECT{cx - s - 1, cy - s + 2, cx - s, cy + s + 1}, color);
        Fill(dc, RECT{cx + s - 2, cy - s + 2, cx + s - 1, cy + s + 1}, color);
        Fill(dc, RECT{cx - s - 1, cy + s, cx + s - 1, cy + s + 1}, color);
        break;
    case 10: // up arrow
    case 11: // down arrow
        for (int i = 0; i < s; ++i) {
            // Row i is 2 * i + 1 pixels wide, so i = 0 is the tip. The up arrow starts above the
            // centre and grows downwards, the down arrow starts below it and grows upwards; s = 4
            // gives widths 1, 3, 5 and 7.
            const int y = kind == 10 ? cy - s / 2 + i : cy + s / 2 - i;
            dot(cx - i, y, 2 * i + 1);
        }
        break;
    case 12: // left arrow
    case 13: // right arrow
        for (int i = 0; i < s; ++i) {
            // The same triangle turned on its side: the tip is the column i = 0, and later columns
            // grow towards the base.
            const int x = kind == 12 ? cx - s / 2 + i : cx + s / 2 - i;
            dot(x, cy - i, 1, 2 * i + 1);
        }
        break;
    case 20: // check mark
        // The mark has a fixed size and ignores s: three columns going down, then four going up,
        // each three pixels tall. The second stroke starts in the row where the first one ended,
        // so the two join.
        for (int i = 0; i < 3; ++i) {
            dot(cx - 3 + i, cy - 1 + i, 1, 3);
        }
        for (int i = 0; i < 4; ++i) {
            dot(cx + i, cy + 1 - i, 1, 3);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Handles the size grip, menu marks, check boxes and radio buttons in branches that return early;
// what remains is drawn as a button face. A type without a glyph rule still gets its face and
// TRUE. The caller's rectangle is not changed, as the work is done on copies.
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) {
    if (rect == nullptr) {
        return FALSE;
    }
    RECT r = *rect;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    // Used for check boxes, radio buttons and button glyphs; menu marks take the DC's text colour
    // instead.
    const COLORREF glyph = (state & DFCS_INACTIVE) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT);
    // The low four bits of the state name the control within its type, and the higher bits are
    // flags. They have to be masked off before comparing.
    if (type == DFC_SCROLL && (state & 0xF) == DFCS_SCROLLSIZEGRIP) {
        // The size grip: three pairs of diagonal lines in the bottom-right corner.
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHIGHLIGHT));
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
        for (int k = 3; k <= 11; k += 4) {
            // This first selection returns the caller's pen, which is put back at the end of each
            // round. Neither pen may still be selected when it is deleted below.
            HGDIOBJ old = SelectObject(dc, dark);
            MoveToEx(dc, r.right - k, r.bottom - 1, nullptr);
            LineTo(dc, r.right - 1, r.bottom - k - 1);
            SelectObject(dc, light);
            MoveToEx(dc, r.right - k - 1, r.bottom - 1, nullptr);
            LineTo(dc, r.right - 1, r.bottom - k - 2);
            SelectObject(dc, old);
        }
        DeleteObject(light);
        DeleteObject(dark);
        return TRUE;
    }
    if (type == DFC_MENU) {
        // Menu marks on the item's own background: a check mark or a bullet.
        if ((state & 0xF) == DFCS_MENUBULLET) {
            // Two overlapping bars, 4x3 and 2x5 pixels, make a dot with its corners cut. The text
            // colour lets the mark follow whatever colour the caller set for the item.
            const int cx = (r.left + r.right) / 2;
            const int cy = (r.top + r.bottom) / 2;
            Fill(dc, RECT{cx - 2, cy - 1, cx + 2, cy + 2}, GetTextColor(dc));
            Fill(dc, RECT{cx - 1, cy - 2, cx + 1, cy + 3}, GetTextColor(dc));
        } else if ((state & 0xF) == DFCS_MENUCHECK) {
            Glyph(dc, r, 20, GetTextColor(dc));
        }
        return TRUE;
    }
    // A check box has no bit of its own, because DFCS_BUTTONCHECK is 0. It is recognised by the
    // absence of the radio and push bits.
    if (type == DFC_BUTTON && (state & (DFCS_BUTTONRADIO | DFCS_BUTTONPUSH)) == 0) {
        // Check box: a sunken white square with the mark; an indeterminate one is hatched with a grey mark.
        RECT box = r;
        // BF_ADJUST shrinks the box to the inside of the edge, so the fill and the mark below do
        // not paint over the border.
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        const bool mixed = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
        Fill(dc, box, pushed ? GetSysColor(COLOR_3DFACE) : GetSysColor(COLOR_WINDOW));
        if (mixed) {
            for (int y = box.top; y < box.bottom; ++y) {
                // Odd rows start one pixel further right, which with the step of 2 gives a
                // chessboard. On a pushed box the hatch does not show, as the fill already has the
                // same colour.
                for (int x = box.left + ((y - box.top) & 1); x < box.right; x += 2) {
                    SetPixelV(dc, x, y, GetSysColor(COLOR_3DFACE));
                }
            }
        }
        if (state & DFCS_CHECKED) {
            Glyph(dc, box, 20, mixed ? GetSysColor(COLOR_3DSHADOW) : glyph);
        }
        return TRUE;
    }
    if (type == DFC_BUTTON && (state & DFCS_BUTTONRADIO)) {
        // The classic 3-D circle: shadow and dark shadow above-left, highlight and light below-right.
        const double cx = (r.left + r.right - 1) / 2.0;
        const double cy = (r.top + r.bottom - 1) / 2.0;
        const double radius = std::min(r.right - r.left, r.bottom - r.top) / 2.0;
        const COLORREF inside =
            pushed || (state & DFCS_INACTIVE) ? GetSysColor(COLOR_3DFACE) : GetSysColor(COLOR_WINDOW);
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const double dx = x - cx;
                const double dy = y - cy;
                const double d = std::sqrt(dx * dx + dy * dy);
                const bool upperLeft = dx + dy < 0;
                // Pixels outside the circle are left as they are, so the corners keep the
                // background the caller painted.
                if (d > radius) {
                    continue;
                }
                COLORREF color = inside;
                // Two rings, each one pixel thick, surround the inside. With a radius of 6.5 the
                // outer one lies beyond 5.5, the inner one beyond 4.5, and the dot of a checked
                // button reaches to about 2.67.
                if (d > radius - 1) {
                    color = GetSysColor(upperLeft ? COLOR_3DSHADOW : COLOR_3DHILIGHT);
                } else if (d > radius - 2) {
                    color = GetSysColor(upperLeft ? COLOR_3DDKSHADOW : COLOR_3DLIGHT);
                } else if ((state & DFCS_CHECKED) && d < radius / 3 + 0.5) {
                    color = glyph;
                }
                SetPixelV(dc, x, y, color);
            }
        }
        return TRUE;
    }
    // Push buttons, caption and scroll buttons: a raised (or pushed) face with a glyph.
    RECT face = r;
    // FrameRect does not shrink its rectangle as DrawEdge does with BF_ADJUST, so the flat case
    // steps inside its border by hand.
    if (state & DFCS_FLAT) {
        FrameRect(dc, &face, GetSysColorBrush(COLOR_3DSHADOW));
        InflateRect(&face, -1, -1);
    } else {
        DrawEdge(dc, &face, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    Fill(dc, face, GetSysColor(COLOR_3DFACE));
    if (pushed) {
        // The shift comes after the fill, so the glyph alone moves and the face stays inside its
        // edge.
        OffsetRect(&face, 1, 1);
    }
    if (type == DFC_CAPTION) {
        // The caption values 0 to 3 (close, minimise, maximise, restore) are also the glyph
        // numbers, so they pass straight through. Other values draw no glyph.
        Glyph(dc, face, int(state & 0xF), glyph);
    } else if (type == DFC_SCROLL) {
        const int kind = int(state & 0xF);
        // Scroll directions 0 to 3 map to the arrow glyphs 10 to 13. The combo box button has its
        // own value and borrows the down arrow.
        Glyph(dc, face, kind == DFCS_SCROLLCOMBOBOX ? 11 : 10 + kind, glyph);
    }
    return TRUE;
}

namespace gui {

// Paints the default frame: borders, the caption with its title and buttons. Skinned windows answer
// WM_NCPAINT themselves and never get here.
void PaintDefaultFrame(HWND hwnd, bool active) {
    // The frame is painted from the outside in: r starts as the whole window, and borders, caption
    // and menu bar each cut off what they used, so the next part starts where the last one ended.
    const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
    RECT window;
    RECT client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT clientOrigin{0, 0};
    ClientToScreen(hwnd, &clientOrigin);
    // Moves the client rectangle into window coordinates, in which the window DC draws. A window
    // at (100, 80) whose client area starts at screen (104, 103) gets the offset (4, 23). This
    // must come before the next line, which sets the window's corner to zero.
    OffsetRect(&client, clientOrigin.x - window.left, clientOrigin.y - window.top);
    OffsetRect(&window, -window.left, -window.top);
    if (EqualRect(&window, &client)) {
        return; // no non-client area
    }
    HDC dc = GetWindowDC(hwnd);
    // With the client area clipped out, nothing drawn below can overwrite the window's content.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    RECT r = window;
    if (style & WS_THICKFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The raised edge already took two pixels of the frame's width. The rest is filled ring by
        // ring, so a frame metric of 4 leaves two rings.
        const int inner = GetSystemMetrics(SM_CXFRAME) - 2;
        for (int i = 0; i < inner; ++i) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
            InflateRect(&r, -1, -1);
        }
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        InflateRect(&r, -1, -1);
    } else if (style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set. A plain
    // non-zero test would give windows with just a border a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        const int height = GetSystemMetrics(SM_CYCAPTION);
        // The gradient stops one row short of the caption height; that last row is painted in the
        // face colour as a separator.
        RECT caption{r.left, r.top, r.right, r.top + height - 1};
        const COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        const COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
        // TRIVERTEX colours have 16 bits per channel, hence the shift: 0x80 becomes 0x8000.
        TRIVERTEX v[2] = {{caption.left, caption.top, COLOR16(GetRValue(from) << 8),
                           COLOR16(GetGValue(from) << 8), COLOR16(GetBValue(from) << 8), 0},
                          {caption.right, caption.bottom, COLOR16(GetRValue(to) << 8),
                           COLOR16(GetGValue(to) << 8), COLOR16(GetBValue(to) << 8), 0}};
        GRADIENT_RECT g{0, 1};
        GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
        Fill(dc, RECT{r.left, caption.bottom, r.right, caption.bottom + 1}, GetSysColor(COLOR_3DFACE));
        // Buttons from the right: close, then maximise and minimise.
        const int size = GetSystemMetrics(SM_CXSIZE);
        // The right limit of the free caption space, moved left past each button and finally used
        // as the end of the title. With a size of 18 and a caption ending at 200, close takes 182
        // to 198, maximise 164 to 180 and minimise 148 to 164, and the title ends at 146.
        int right = caption.right - 2;
        if (style & WS_SYSMENU) {
            RECT close{right - size + 2, caption.top + 2, right, caption.bottom - 2};
            DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
            right = close.left - 2;
            // One of the two styles is enough to draw both buttons; the one whose style is missing
            // appears greyed.
            if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
                RECT max{right - size + 2, close.top, right, close.bottom};
                DrawFrameControl(dc, &max, DFC_CAPTION,
                                 (IsZoomed(hwnd) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                                     ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
                RECT min{max.left - size + 2, close.top, max.left, close.bottom};
                DrawFrameControl(dc, &min, DFC_CAPTION,
                                 (IsIconic(hwnd) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) |
                                     ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
                right = min.left - 2;
            }
        }
        char title[256];
        GetWindowText(hwnd, title, sizeof title);
        LOGFONT font{};
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        font.lfWeight = FW_BOLD;
        HFONT bold = CreateFontIndirect(&font);
        HGDIOBJ old = SelectObject(dc, bold);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text{caption.left + 4, caption.top, right, caption.bottom};
        // DT_NOPREFIX keeps an ampersand in a title as text, and a title too long for the space
        // ends in an ellipsis.
        DrawText(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(bold);
        r.top = caption.bottom + 1;
    }
    if (const int bar = MenuBarHeight(hwnd)) {
        PaintMenuBar(hwnd, dc, RECT{r.left, r.top, r.right, r.top + bar});
        r.top += bar;
    }
    // These edges are measured outwards from the client area, not from r. They take two pixels or
    // one, which the non-client area must have reserved.
    if (exStyle & WS_EX_CLIENTEDGE) {
        RECT edge{client.left - 2, client.top - 2, client.right + 2, client.bottom + 2};
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    } else if (exStyle & WS_EX_STATICEDGE) {
        RECT edge{client.left - 1, client.top - 1, client.right + 1, client.bottom + 1};
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    }
    PaintWindowScrollBars(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

} // namespace gui
