/*
 * Draws bitmaps, icons, strip cells, gradients, borders and lines on a GDI device context, with
 * the effects that GDI lacks worked out pixel by pixel in 32-bit memory bitmaps. Icons and strip
 * cells are first turned into a single bitmap and then take the same path as other bitmaps: scale,
 * build a mask and an effect image, lay down the shadow, combine with the destination. The effect
 * pass notes in m_bAlphaFound that it met alpha, and the last step chooses its way of combining
 * from that, so the flag has to be cleared before the first pass.
 */
#include "ui/menus/drawmanager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A top-down 32-bit DIB section selected into a memory DC.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Pixels in the form 0xAARRGGBB. The memory belongs to the bitmap and goes away with it; null
    // marks a Dib that could not be made.
    DWORD* bits = nullptr;
    int width = 0;
    int height = 0;
    Dib(HDC reference, int cx, int cy) {
        if (cx <= 0 || cy <= 0)
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = cx;
        // The negative height puts the top row first. Rows of 32-bit pixels have no padding, so
        // pixel (x, y) is bits[y * width + x]: at width 16, pixel (3, 2) is bits[35].
        info.bmiHeader.biHeight = -cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(reference);
        // A partial success is undone at once, so callers need to test just the Dib itself and not
        // its handles.
        if (bitmap == nullptr || dc == nullptr || p == nullptr) {
            Free();
            return;
        }
        old = SelectObject(dc, bitmap);
        bits = static_cast<DWORD*>(p);
        width = cx;
        height = cy;
    }
    ~Dib() { Free(); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    explicit operator bool() const { return bits != nullptr; }
    size_t Count() const { return size_t(width) * size_t(height); }
    // Gives the bitmap to the caller, deselected.
    HBITMAP Release() {
        if (dc != nullptr && old != nullptr)
            SelectObject(dc, old);
        // With old and bitmap cleared, Free deletes the DC alone and the bitmap lives on with the
        // caller, who must delete it.
        old = nullptr;
        HBITMAP b = bitmap;
        bitmap = nullptr;
        Free();
        return b;
    }

private:
    void Free() {
        // GDI does not delete a bitmap that is still selected into a DC, so the old object goes
        // back first. The handles are nulled at the end, which makes a second call from the
        // destructor harmless.
        if (dc != nullptr && old != nullptr)
            SelectObject(dc, old);
        if (dc != nullptr)
            DeleteDC(dc);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        dc = nullptr;
        bitmap = nullptr;
        bits = nullptr;
    }
};

// A bitmap selected into its own memory DC for the length of a scope.
struct Selected {
    HDC dc;
    HGDIOBJ old;
    // The members are initialised in the order of their declaration, so dc exists by the time
    // SelectObject uses it.
    Selected(HDC reference, HGDIOBJ object)
        : dc(CreateCompatibleDC(reference)), old(SelectObject(dc, object)) {}
    // Putting the old object back frees the bitmap for the next user: GDI lets a bitmap be
    // selected into one DC at a time, and several functions below select the same bitmap in turn.
    ~Selected() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

// Converts between COLORREF, with red in the low byte, and DIB pixels, with blue there. It is its
// own inverse and clears the top byte: RGB(255, 128, 0) is 0x0080FF and becomes 0xFF8000.
DWORD Swap(COLORREF c) {
    return (c & 0x00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// For a DIB pixel, shift 0 is blue, 8 green, 16 red and 24 alpha.
BYTE Channel(DWORD p, int shift) {
    return BYTE((p >> shift) & 0xFF);
}

// An odd window has a centre pixel with k / 2 neighbours on both sides. 6 becomes 7, with 3 on
// each side, and 0 becomes 1, which means no blur.
int OddBlur(int k) {
    k = std::clamp(k, 1, CPPDrawManager::kMaxBlur);
    return (k % 2 == 0) ? k + 1 : k;
}

// Guards the memory bitmaps: an empty size cannot be created, and the upper bound keeps width
// times height within what the desktop can show.
bool SizeOk(int cx, int cy) {
    return cx > 0 && cy > 0 && cx <= CPPDrawManager::MaxWidth() && cy <= CPPDrawManager::MaxHeight();
}

int PenStyle(int style) {
    switch (style) {
    case 2:
        return PS_DASH;
    case 3:
        return PS_DOT;
    case 4:
        return PS_DASHDOT;
    case 5:
        return PS_DASHDOTDOT;
    // Style 6, the double line, also lands here: its callers draw it as two solid lines.
    default:
        return PS_SOLID;
    }
}

} // namespace

int CPPDrawManager::MaxWidth() {
    // GetSystemMetrics returns 0 on failure; the floor of 1 keeps the limit positive.
    return std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1);
}

int CPPDrawManager::MaxHeight() {
    return std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1);
}

void CPPDrawManager::MeasureIcon(HICON icon, SIZE* out) const {
    out->cx = out->cy = 0;
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return;
    // Windows reports the centre of an icon as its hotspot, so twice the hotspot is the size: (16,
    // 16) gives 32 by 32. This does not hold for cursors, whose hotspot may lie anywhere.
    out->cx = LONG(info.xHotspot * 2);
    out->cy = LONG(info.yHotspot * 2);
    // GetIconInfo makes new bitmaps for the caller, who has to delete them.
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        DeleteObject(info.hbmMask);
}

void CPPDrawManager::MeasureBitmap(HBITMAP bitmap, SIZE* out) const {
    // A null or invalid bitmap measures 0 by 0, which PaintStripImage turns into zero columns and
    // so draws nothing.
    out->cx = out->cy = 0;
    BITMAP b{};
    if (bitmap != nullptr && GetObject(bitmap, sizeof b, &b) != 0) {
        out->cx = b.bmWidth;
        out->cy = b.bmHeight;
    }
}

DWORD CPPDrawManager::PixelToGray(DWORD p) {
    // Weights for perceived brightness; they add up to 1, so the result stays within 255. Pure red
    // gives 0.299 * 255 = 76.2, cut to 76, or 0x4C4C4C. The alpha byte is lost.
    const DWORD g = DWORD(0.299 * Channel(p, 16) + 0.587 * Channel(p, 8) + 0.114 * Channel(p, 0));
    return (g << 16) | (g << 8) | g;
}

COLORREF CPPDrawManager::ColorRefToGray(COLORREF c) {
    // The swap puts red and blue under their own weights. No swap back is needed, because the
    // three channels of a grey are equal.
    return PixelToGray(Swap(c));
}

DWORD CPPDrawManager::PixelInvert(DWORD p) {
    return (~p) & 0xFFFFFFu;
}

// The factor is the share of brightness that stays: 0.75 turns 200 into 150, and 0 gives black.
// From 1 upwards the pixel is returned unchanged, which is how DrawShadow leaves the area outside
// a shadow alone.
DWORD CPPDrawManager::PixelDarken(DWORD p, double f) {
    if (f < 0 || f >= 1)
        return p;
    return (DWORD(Channel(p, 16) * f) << 16) | (DWORD(Channel(p, 8) * f) << 8) | DWORD(Channel(p, 0) * f);
}

DWORD CPPDrawManager::PixelLighten(DWORD p, double f) {
    if (f <= 0 || f > 1)
        return p;
    // The cap keeps a bright channel from spilling into its neighbour: with 0.25, 200 becomes 250,
    // but 220 would be 275 and stops at 255. Black stays black, since the change is a
    // multiplication.
    auto c = [&](int shift) { return DWORD(std::min(Channel(p, shift) * (1 + f), 255.0)); };
    return (c(16) << 16) | (c(8) << 8) | c(0);
}

DWORD CPPDrawManager::PixelBlend(DWORD p, double fp, DWORD q, double fq) {
    // The weights should add up to 1, or a channel can pass 255 and wrap. 200 at 0.25 and 100 at
    // 0.75 give 50 + 75 = 125.
    auto c = [&](int shift) { return DWORD(Channel(p, shift) * fp + Channel(q, shift) * fq) & 0xFF; };
    return (c(16) << 16) | (c(8) << 8) | c(0);
}

BOOL CPPDrawManager::AlphaBitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy,
                                 int percent) {
    if (percent >= 100)
        return BitBlt(dst, x, y, cx, cy, src, sx, sy, SRCCOPY);
    if (!SizeOk(cx, cy))
        return FALSE;
    Dib s(dst, cx, cy), d(dst, cx, cy);
    if (!s || !d)
        return FALSE;
    BitBlt(s.dc, 0, 0, cx, cy, src, sx, sy, SRCCOPY);
    BitBlt(d.dc, 0, 0, cx, cy, dst, x, y, SRCCOPY);
    // A negative percentage counts as 0 and leaves the destination as it was. Both copies have the
    // same size, so one index addresses the same spot in source and destination.
    const double p = std::max(percent, 0) / 100.0;
    for (size_t i = 0; i < d.Count(); ++i)
        d.bits[i] = PixelBlend(s.bits[i], p, d.bits[i], 1 - p);
    return BitBlt(dst, x, y, cx, cy, d.dc, 0, 0, SRCCOPY);
}

BOOL CPPDrawManager::AlphaChannelBitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy) {
    if (!SizeOk(cx, cy))
        return FALSE;
    Dib s(dst, cx, cy), d(dst, cx, cy);
    if (!s || !d)
        return FALSE;
    BitBlt(s.dc, 0, 0, cx, cy, src, sx, sy, SRCCOPY);
    BitBlt(d.dc, 0, 0, cx, cy, dst, x, y, SRCCOPY);
    for (size_t i = 0; i < d.Count(); ++i) {
        // The colour is weighted by its alpha here, so the source must hold plain colours, not
        // ones already multiplied by alpha. Alpha 0 keeps the destination and 255 replaces it.
        const double a = Channel(s.bits[i], 24) / 255.0;
        d.bits[i] = PixelBlend(s.bits[i], a, d.bits[i], 1 - a);
    }
    return BitBlt(dst, x, y, cx, cy, d.dc, 0, 0, SRCCOPY);
}

HBITMAP CPPDrawManager::CreateImageEffect(HBITMAP src, int cx, int cy, DWORD effect, BOOL useMask,
                                          COLORREF maskColour, COLORREF colour) {
    if (src == nullptr || !SizeOk(cx, cy))
        return nullptr;
    Dib d(nullptr, cx, cy);
    if (!d)
        return nullptr;
    {
        // The inner scope deselects the source as soon as it is copied, so the caller can select
        // or delete it afterwards. The source itself is not changed.
        Selected s(nullptr, src);
        BitBlt(d.dc, 0, 0, cx, cy, s.dc, 0, 0, SRCCOPY);
    }
    const DWORD mask = Swap(maskColour);
    const DWORD one = Swap(colour);
    for (size_t i = 0; i < d.Count(); ++i) {
        DWORD p = d.bits[i];
        const DWORD alpha = p & 0xFF000000u;
        // The flag is raised here but not lowered, so it covers all passes since the caller
        // cleared it.
        if (alpha != 0)
            m_bAlphaFound = TRUE;
        // The comparison includes the alpha byte, which is 0 in the key, so a pixel with alpha
        // does not count as masked even when its colour matches.
        if (useMask && p == mask) {
            p = 0;
        } else {
            if (effect & IMAGE_EFFECT_GRAYEN)
                p = PixelToGray(p);
            if (effect & IMAGE_EFFECT_DARKEN)
                p = PixelDarken(p, 0.75);
            if (effect & IMAGE_EFFECT_LIGHTEN)
                p = PixelLighten(p, 0.25);
            if (effect & IMAGE_EFFECT_MONOCHROME)
                p = one;
        }
        // Inversion reaches the masked pixels too. Together with monochrome white it turns image
        // pixels black and masked ones white, which is the form an AND mask needs.
        if (effect & IMAGE_EFFECT_INVERT)
            p = PixelInvert(p);
        // The colour helpers clear the top byte, so the saved alpha is put back for the later
        // blend.
        d.bits[i] = p | alpha;
    }
    return d.Release();
}

void CPPDrawManager::PaintGradientBands(HDC dc, const RECT* r, COLORREF from, COLORREF to, BOOL horizontal) {
    const int start = horizontal ? r->left : r->top;
    const int extent = horizontal ? r->right - r->left : r->bottom - r->top;
    for (int i = 0; i < 64; ++i) {
        // Band edges are computed from the whole extent, so each band starts where the one before
        // ends and rounding leaves no gaps. With 100 pixels the first bands are 0 to 1 and 1 to 3;
        // with 16 pixels three out of four bands are empty and skipped.
        const int a = start + (i * extent >> 6);
        const int b = start + ((i + 1) * extent >> 6);
        if (a >= b)
            continue;
        auto mix = [&](int shift) {
            // A weighted mean in 64ths. From 0 to 255, band 32 gets 127 and the last band, 63,
            // gets 251, so the end colour is approached but not quite reached.
            return ((int((from >> shift) & 0xFF) * (64 - i) + int((to >> shift) & 0xFF) * i) >> 6) & 0xFF;
        };
        HBRUSH brush = CreateSolidBrush(RGB(mix(0), mix(8), mix(16)));
        RECT band = horizontal ? RECT{a, r->top, b, r->bottom} : RECT{r->left, a, r->right, b};
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
}

void CPPDrawManager::FillBackground(HDC dc, int effect, const RECT* r, COLORREF begin, COLORREF mid,
                                    COLORREF end, int, int) {
    // Both halves share the middle edge, so they meet without a seam; at an odd size the second
    // half is one pixel larger. The middle colour counts just for effects 5 and 6, while 3 and 4
    // mirror the first half.
    const int midX = r->left + (r->right - r->left) / 2;
    const int midY = r->top + (r->bottom - r->top) / 2;
    const RECT left{r->left, r->top, midX, r->bottom}, right{midX, r->top, r->right, r->bottom};
    const RECT top{r->left, r->top, r->right, midY}, bottom{r->left, midY, r->right, r->bottom};
    switch (effect) {
    case 1:
        PaintGradientBands(dc, r, begin, end, TRUE);
        break;
    case 2:
        PaintGradientBands(dc, r, begin, end, FALSE);
        break;
    case 3:
        PaintGradientBands(dc, &left, begin, end, TRUE);
        PaintGradientBands(dc, &right, end, begin, TRUE);
        break;
    case 4:
        PaintGradientBands(dc, &top, begin, end, FALSE);
        PaintGradientBands(dc, &bottom, end, begin, FALSE);
        break;
    case 5:
        PaintGradientBands(dc, &left, begin, mid, TRUE);
        PaintGradientBands(dc, &right, mid, end, TRUE);
        break;
    case 6:
        PaintGradientBands(dc, &top, begin, mid, FALSE);
        PaintGradientBands(dc, &bottom, mid, end, FALSE);
        break;
    default: {
        HBRUSH brush = CreateSolidBrush(begin);
        FillRect(dc, r, brush);
        DeleteObject(brush);
    }
    }
}

void CPPDrawManager::TileBlit(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int tileCx,
                              int tileCy) {
    if (tileCx <= 0 || tileCy <= 0) // a tile without size would never advance
        return;
    const int right = x + cx, bottom = y + cy;
    // Tiles at the right and bottom edges are cut to fit: for a width of 100 and tiles of 32,
    // columns start at 0, 32, 64 and 96, and the last is 4 wide.
    for (int px = x; px < right; px += tileCx)
        for (int py = y; py < bottom; py += tileCy)
            BitBlt(dst, px, py, std::min(tileCx, right - px), std::min(tileCy, bottom - py), src, sx, sy,
                   SRCCOPY);
}

void CPPDrawManager::PaintBitmap(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, BOOL useMask,
                                 COLORREF maskColour, DWORD imageStyle, BOOL shadow, int shadowDx,
                                 int shadowDy, int blurCx, int blurCy, COLORREF colour) {
    m_bAlphaFound = FALSE;
    if (bitmap == nullptr || !SizeOk(cx, cy))
        return;
    SIZE size;
    MeasureBitmap(bitmap, &size);
    HBITMAP copy = CreateCompatibleBitmap(dc, cx, cy);
    {
        // Both bitmaps must be deselected before CreateImageEffect selects the copy again, hence
        // the scope. Scaling comes before the effects, so mask and image match pixel for pixel at
        // the final size.
        Selected to(dc, copy), from(dc, bitmap);
        if (size.cx != cx || size.cy != cy)
            StretchBlt(to.dc, 0, 0, cx, cy, from.dc, 0, 0, size.cx, size.cy, SRCCOPY);
        else
            BitBlt(to.dc, 0, 0, cx, cy, from.dc, 0, 0, SRCCOPY);
    }
    HBITMAP mask = CreateImageEffect(copy, cx, cy, 0x8008, useMask, maskColour, RGB(255, 255, 255));
    HBITMAP image = CreateImageEffect(copy, cx, cy, imageStyle, useMask, maskColour, colour);
    if (shadow) {
        // With a shadow style the shadow is drawn first, at the offset, and the image then covers
        // part of it. Without one there is no shadow, and the image itself moves by the offset.
        if (imageStyle & (IMAGE_EFFECT_SHADOW | IMAGE_EFFECT_BLURSHADOW)) {
            HBITMAP silhouette =
                CreateImageEffect(copy, cx, cy, 0x8008, useMask, maskColour, Swap(PixelInvert(Swap(colour))));
            DrawShadow(dc, x + shadowDx, y + shadowDy, cx, cy, silhouette,
                       imageStyle & IMAGE_EFFECT_BLURSHADOW, blurCx, blurCy);
            if (silhouette != nullptr)
                DeleteObject(silhouette);
        } else {
            x += shadowDx;
            y += shadowDy;
        }
    }
    if (image != nullptr && mask != nullptr) {
        Selected im(dc, image);
        // An image with alpha is blended by it, which keeps soft edges; the mask is then not used.
        if (m_bAlphaFound) {
            AlphaChannelBitBlt(dc, x, y, cx, cy, im.dc, 0, 0);
        } else {
            Selected mk(dc, mask);
            // The AND step blackens the destination where the mask is black and keeps it where the
            // mask is white. The OR step then adds the image, whose masked pixels are 0 and change
            // nothing. The order matters, as AND would wipe out an image drawn before it.
            BitBlt(dc, x, y, cx, cy, mk.dc, 0, 0, SRCAND);
            BitBlt(dc, x, y, cx, cy, im.dc, 0, 0, SRCPAINT);
        }
    }
    if (image != nullptr)
        DeleteObject(image);
    if (mask != nullptr)
        DeleteObject(mask);
    DeleteObject(copy);
}

void CPPDrawManager::PaintIcon(HDC dc, int x, int y, int cx, int cy, HICON icon, DWORD imageStyle,
                               BOOL shadow, int shadowDx, int shadowDy, int blurCx, int blurCy,
                               COLORREF colour) {
    m_bAlphaFound = FALSE;
    if (icon == nullptr || !SizeOk(cx, cy))
        return;
    // The icon drawn over magenta becomes a masked bitmap; the bitmap path does the effects.
    constexpr COLORREF kKey = RGB(255, 0, 255);
    HBITMAP flat = CreateCompatibleBitmap(dc, cx, cy);
    {
        Selected s(dc, flat);
        RECT all{0, 0, cx, cy};
        HBRUSH key = CreateSolidBrush(kKey);
        FillRect(s.dc, &all, key);
        DeleteObject(key);
        // The icon is scaled here to the final size, so PaintBitmap has no stretching to do and
        // the key colour reaches the mask comparison unmixed.
        DrawIconEx(s.dc, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
    }
    PaintBitmap(dc, x, y, cx, cy, flat, TRUE, kKey, imageStyle, shadow, shadowDx, shadowDy, blurCx, blurCy,
                colour);
    DeleteObject(flat);
}

void CPPDrawManager::PaintStripImage(HDC dc, int x, int y, int cx, int cy, HBITMAP strip, int index,
                                     int cellCx, int cellCy, BOOL useMask, COLORREF maskColour,
                                     DWORD imageStyle, BOOL shadow, int shadowDx, int shadowDy, int blurCx,
                                     int blurCy, COLORREF colour) {
    if (strip == nullptr || cellCx <= 0 || cellCy <= 0 || !SizeOk(cellCx, cellCy))
        return;
    SIZE size;
    MeasureBitmap(strip, &size);
    // Cells count from left to right, then down. A 64 by 32 strip of 16 by 16 cells has 4 columns
    // and 2 rows, and index 5 is the cell at (16, 16). Leftover pixels at the edges belong to no
    // cell.
    const int columns = size.cx / cellCx, rows = size.cy / cellCy;
    if (columns == 0 || rows == 0 || index < 0 || index >= columns * rows)
        return;
    HBITMAP cell = CreateCompatibleBitmap(dc, cellCx, cellCy);
    {
        Selected to(dc, cell), from(dc, strip);
        BitBlt(to.dc, 0, 0, cellCx, cellCy, from.dc, (index % columns) * cellCx, (index / columns) * cellCy,
               SRCCOPY);
    }
    PaintBitmap(dc, x, y, cx, cy, cell, useMask, maskColour, imageStyle, shadow, shadowDx, shadowDy, blurCx,
                blurCy, colour);
    DeleteObject(cell);
}

BOOL CPPDrawManager::DrawShadow(HDC dc, int x, int y, int cx, int cy, HBITMAP mask, BOOL blur, int blurCx,
                                int blurCy) {
    if (mask == nullptr || !SizeOk(cx, cy))
        return FALSE;
    Dib m(dc, cx, cy), d(dc, cx, cy);
    if (!m || !d)
        return FALSE;
    {
        Selected s(dc, mask);
        if (blur) {
            blurCx = OddBlur(blurCx);
            blurCy = OddBlur(blurCy);
            // White means no shadow. The shape is shrunk by the blur size and centred on white, so
            // its soft edge fits inside the area: at width 32 and blur 7 it is 25 wide and starts
            // at 3. An area no larger than the blur stays white and gets no shadow.
            PatBlt(m.dc, 0, 0, cx, cy, WHITENESS);
            SIZE size;
            MeasureBitmap(mask, &size);
            if (cx - blurCx > 0 && cy - blurCy > 0)
                StretchBlt(m.dc, blurCx / 2, blurCy / 2, cx - blurCx, cy - blurCy, s.dc, 0, 0, size.cx,
                           size.cy, SRCCOPY);
        } else {
            BitBlt(m.dc, 0, 0, cx, cy, s.dc, 0, 0, SRCCOPY);
        }
    }
    BitBlt(d.dc, 0, 0, cx, cy, dc, x, y, SRCCOPY);
    if (blur) {
        std::vector<double> depth(m.Count());
        SmoothMaskImage(cx, cy, reinterpret_cast<const BYTE*>(m.bits), blurCx, blurCy, depth.data());
        for (size_t i = 0; i < d.Count(); ++i)
            d.bits[i] = PixelDarken(d.bits[i], depth[i]);
    } else {
        // One channel is enough because the mask is taken as grey: 255 leaves the pixel alone, 0
        // makes it black.
        for (size_t i = 0; i < d.Count(); ++i)
            d.bits[i] = PixelDarken(d.bits[i], Channel(m.bits[i], 0) / 255.0);
    }
    return BitBlt(dc, x, y, cx, cy, d.dc, 0, 0, SRCCOPY);
}

void CPPDrawManager::SmoothMaskImage(int cx, int cy, const BYTE* bits32, int kCx, int kCy, double* out) {
    kCx = OddBlur(kCx);
    kCy = OddBlur(kCy);
    // Half a window of white is added on every side, so pixels at the border also have a full
    // window. Width 32 with window 7 gives 38 columns, and the filter brings that back to 32.
    const int cols = cx + kCx - 1, rows = cy + kCy - 1;
    std::vector<double> padded(size_t(cols) * size_t(rows), 255.0), tmp(padded.size());
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            padded[size_t(y + kCy / 2) * cols + size_t(x + kCx / 2)] = bits32[(size_t(y) * cx + x) * 4];
    BoxFilterSums(padded.data(), rows, cols, kCy, kCx, tmp.data(), out);
    // Turns a window's sum into a mean from 0 to 1, the factor PixelDarken expects.
    const double scale = double(kCx) * kCy * 255.0;
    for (size_t i = 0; i < size_t(cx) * size_t(cy); ++i)
        out[i] /= scale;
}

// Sums each window in two passes, first along the rows into tmp, then down its columns into out,
// so the cost does not grow with the window size. tmp needs rows * outCols entries and must not
// overlap the input.
void CPPDrawManager::BoxFilterSums(const double* in, int rows, int cols, int kRows, int kCols, double* tmp,
                                   double* out) {
    const int outCols = cols - kCols + 1, outRows = rows - kRows + 1;
    if (outCols <= 0 || outRows <= 0)
        return;
    for (int r = 0; r < rows; ++r) {
        const double* row = in + size_t(r) * cols;
        double sum = 0;
        for (int c = 0; c < kCols; ++c)
            sum += row[c];
        tmp[size_t(r) * outCols] = sum;
        for (int c = 1; c < outCols; ++c) {
            // The window slides by adding the value that enters and taking off the one that
            // leaves: 1, 2, 3, 4 with a window of 2 gives 3, 5, 7. Whole numbers stay exact in a
            // double, so the running sum does not drift.
            sum += row[c + kCols - 1] - row[c - 1];
            tmp[size_t(r) * outCols + c] = sum;
        }
    }
    for (int c = 0; c < outCols; ++c) {
        double sum = 0;
        for (int r = 0; r < kRows; ++r)
            sum += tmp[size_t(r) * outCols + c];
        out[c] = sum;
        for (int r = 1; r < outRows; ++r) {
            sum += tmp[size_t(r + kRows - 1) * outCols + c] - tmp[size_t(r - 1) * outCols + c];
            out[size_t(r) * outCols + c] = sum;
        }
    }
}

void CPPDrawManager::PaintBorder(HDC dc, const RECT* r, COLORREF topLeft, COLORREF bottomRight, int style,
                                 int width) {
    PaintBorder(dc, r->left, r->top, r->right, r->bottom, topLeft, bottomRight, style, width);
}

void CPPDrawManager::PaintBorder(HDC dc, int left, int top, int right, int bottom, COLORREF topLeft,
                                 COLORREF bottomRight, int style, int width) {
    if (style == 0 || width < 1)
        return;
    const int outlines = style == 6 ? 2 : 1;
    for (int n = 0; n < outlines; ++n) {
        // A pen paints to both sides of its path, so half its width keeps the line inside the
        // rectangle. The second outline of style 6 lies two widths further in, leaving a gap of
        // one width: at width 1 the insets are 0 and 2.
        const int inset = width / 2 + n * 2 * width;
        const int l = left + inset, t = top + inset, r = right - inset - 1, b = bottom - inset - 1;
        HPEN pen = CreatePen(PenStyle(style), width, topLeft);
        HGDIOBJ old = SelectObject(dc, pen);
        // The path runs up the left side, along the top, down the right side and back. LineTo
        // omits its end point, which the next side then paints, and the position survives the
        // change of pen, so the corners close.
        MoveToEx(dc, l, b, nullptr);
        LineTo(dc, l, t);
        LineTo(dc, r, t);
        HPEN second = topLeft != bottomRight ? CreatePen(PenStyle(style), width, bottomRight) : nullptr;
        if (second != nullptr)
            SelectObject(dc, second);
        LineTo(dc, r, b);
        LineTo(dc, l, b);
        SelectObject(dc, old);
        DeleteObject(pen);
        if (second != nullptr)
            DeleteObject(second);
    }
}

void CPPDrawManager::PaintLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style,
                               int width) {
    if (style == 0 || width < 1)
        return;
    HPEN pen = CreatePen(PenStyle(style), width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    if (style == 6) {
        const int d = 2 * width;
        // The second line of a double runs beside the first, with a gap of one line width: a
        // horizontal line is repeated lower down, a vertical one further right.
        if (x1 != x2) {
            y1 += d;
            y2 += d;
        }
        if (y1 != y2) {
            x1 += d;
            x2 += d;
        }
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}
