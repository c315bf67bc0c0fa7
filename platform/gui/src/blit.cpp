/*
 * Copies, stretches, blends and fills 32-bit pixels between device contexts, clipped to the
 * destination. BitBlt, StretchBlt and PatBlt go through Blit, which finds the DCs, removes
 * negative extents, turns both corners into surface coordinates and hands a per-pixel function to
 * ForEachMapped. TransparentBlt and AlphaBlend use the same walk with their own pixel functions,
 * while GradientFill loops over its clipped rectangles itself. StretchDIBits first turns the
 * caller's bits into a temporary bitmap and then uses StretchBlt. A DrawScope is opened before
 * destination coordinates are converted and stays open while rows are written.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gui {

// Both origins give the position of a buffer's first pixel in the same coordinates as r, and
// strides count bytes. With toOrigin (10,20), the pixel at x=12, y=21 lands one stride plus 8
// bytes into the target. Nothing is clipped here, so r must lie inside both buffers, and the
// memory ranges must not overlap because memcpy is used.
void CopyPixels(uint8_t* to, int toStride, POINT toOrigin, const uint8_t* from, int fromStride,
                POINT fromOrigin, const RECT& r) {
    // An inverted rectangle gives width 0; without the clamp a negative width would turn into a
    // huge size_t.
    const size_t bytes = size_t(std::max<LONG>(r.right - r.left, 0)) * 4;
    for (int y = r.top; y < r.bottom; ++y) {
        // The row offset is widened to ptrdiff_t before it is multiplied, which keeps large
        // buffers from overflowing int and lets rows above the origin give negative offsets.
        std::memcpy(to + ptrdiff_t(y - toOrigin.y) * toStride + ptrdiff_t(r.left - toOrigin.x) * 4,
                    from + ptrdiff_t(y - fromOrigin.y) * fromStride + ptrdiff_t(r.left - fromOrigin.x) * 4,
                    bytes);
    }
}

namespace {

// Ternary raster operation: each bit of the code is the result for one combination of pattern,
// source and destination bits (bit index = P*4 + S*2 + D).
inline uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d) {
    // Shortcuts for common codes, giving the same colour as the general loop below. For example
    // 0x88 has bits 3 and 7 set, the two combinations where S and D are both 1 whatever P is,
    // which is s & d.
    switch (code) {
    case 0xCC:
        return s;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x66:
        return s ^ d;
    case 0xF0:
        return p;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFu;
    default:
        break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (code & (1 << i)) {
            // Each set bit adds the pixel bits whose P, S and D match that combination. Code 0x5A
            // has bits 1, 3, 4 and 6 set: D without P for both values of S, and P without D for
            // both values of S, which adds up to p ^ d.
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    // The complements above also set the unused top byte, so it is cleared to leave a plain 24-bit
    // colour.
    return r & 0xFFFFFFu;
}

// The source matters if flipping S changes a result bit. Entries with S=0 sit at bits 0, 1, 4 and
// 5 (mask 0x33) and their S=1 partners two bits higher. 0xCC gives (0x33 ^ 0xCC) & 0x33 = 0x33, so
// it reads the source; 0xF0 gives (0x3C ^ 0xF0) & 0x33 = 0, so it does not.
inline bool UsesSource(BYTE code) {
    return ((code >> 2) ^ code) & 0x33;
}
// The same test for P, whose partner entries lie four bits apart: the low half of the code is
// compared with the high half. 0xF0 differs and needs the brush, 0xCC has equal halves and does
// not.
inline bool UsesPattern(BYTE code) {
    return ((code >> 4) ^ code) & 0x0F;
}

// Converts a source pixel for the destination, by the Windows rules for monochrome bitmaps:
// mono to colour maps black to the destination's text colour and white to its background colour;
// colour to mono maps the source's background colour to white and everything else to black.
struct SourceConverter {
    // When both DCs are of the same kind, neither flag is set and a pixel passes through with just
    // its top byte cleared.
    bool monoToColor = false;
    bool colorToMono = false;
    uint32_t text = 0;
    uint32_t back = 0;
    uint32_t srcBack = 0;
    // The colours are read from the DC states once, here, and run through ToPixel so that they can
    // be compared with surface pixels directly.
    SourceConverter(const DeviceContext& dest, const DeviceContext& src) {
        monoToColor = src.Mono() && !dest.Mono();
        colorToMono = !src.Mono() && dest.Mono();
        text = ToPixel(dest.state.textColor);
        back = ToPixel(dest.state.bkColor);
        srcBack = ToPixel(src.state.bkColor);
    }
    uint32_t operator()(uint32_t s) const {
        // The top byte must go before the tests below, or leftover bits there would make black
        // look non-zero and stop a background pixel from matching.
        s &= 0xFFFFFFu;
        if (monoToColor) {
            return s != 0 ? back : text;
        }
        if (colorToMono) {
            return s == srcBack ? 0xFFFFFFu : 0;
        }
        return s;
    }
};

struct Span {
    int x, y, width, height;
    bool mirror;
};

// Normalises a rectangle with a negative extent, remembering the mirroring.
void Normalise(int& x, int& width, bool& mirror) {
    // An extent of -4 at x=10 becomes x=6 with width 4. The flag is toggled and not set, so that a
    // source and a destination that are both negative cancel out and the picture is not mirrored.
    if (width < 0) {
        x += width;
        width = -width;
        mirror = !mirror;
    }
}

// Calls f(destX, destY, srcX, srcY) for every destination pixel inside the clip, mapping
// destination pixels to source pixels by nearest neighbour.
template <class F>
void ForEachMapped(const DeviceContext& dest, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                   bool mirrorX, bool mirrorY, const BitmapObject* src, F f) {
    // w and h must be positive, as they form the rectangle here and are divisors below; the
    // callers turn away or normalise other values first. An empty intersection simply runs no
    // loop.
    Region region(RECT{x, y, x + w, y + h});
    region.Intersect(dest.EffectiveClip());
    for (const RECT& r : region.Rects()) {
        for (int dy = r.top; dy < r.bottom; ++dy) {
            // The source row is computed from the unclipped top y, so clipping does not shift the
            // picture. With h=4 and sh=2, rows 0 to 3 give v = 0, 0, 1, 1, or 1, 1, 0, 0 when
            // mirrored. The product is 64-bit so that large extents do not overflow.
            int v = int((int64_t(dy - y) * sh) / h);
            if (mirrorY) {
                v = sh - 1 - v;
            }
            const int srcY = sy + v;
            // Destination pixels that map outside the source bitmap are left untouched. A null src
            // switches the bounds tests off, for operations that read no source.
            if (src != nullptr && (srcY < 0 || srcY >= src->height)) {
                continue;
            }
            for (int dx = r.left; dx < r.right; ++dx) {
                int u = int((int64_t(dx - x) * sw) / w);
                if (mirrorX) {
                    u = sw - 1 - u;
                }
                const int srcX = sx + u;
                if (src != nullptr && (srcX < 0 || srcX >= src->width)) {
                    continue;
                }
                f(dx, dy, srcX, srcY);
            }
        }
    }
}

// Source rectangle in surface coordinates of a DC.
void SourceToSurface(const DeviceContext& src, int& sx, int& sy) {
    // Converts the corner alone, from logical to device coordinates and then by the DC's origin on
    // its surface; the extents are passed on unscaled.
    const POINT p = src.ToDevice(sx, sy);
    sx = p.x + src.origin.x;
    sy = p.y + src.origin.y;
}

// Brings a source's pixels up to date before they are read (DIB bits the caller wrote).
void ReadySource(DeviceContext& src) {
    if (!src.target->dibBits.empty()) {
        src.target->SyncFromDib();
    }
    // Code here reads pixel memory directly, so cairo must first finish the drawing it may still
    // hold back.
    cairo_surface_flush(src.target->surface);
}

void DestToSurface(const DeviceContext& dest, int& x, int& y) {
    const POINT p = dest.ToDevice(x, y);
    x = p.x + dest.origin.x;
    y = p.y + dest.origin.y;
}

// Shared by BitBlt, StretchBlt and PatBlt. A missing DC or one without a target gives FALSE, while
// an empty area is a success that draws nothing.
BOOL Blit(HDC destDC, int x, int y, int w, int h, HDC srcDC, int sx, int sy, int sw, int sh, DWORD rop) {
    DeviceContext* dest = LookupDC(destDC);
    if (dest == nullptr || !dest->target) {
        return FALSE;
    }
    // The ternary code is in bits 16 to 23 of the rop: SRCCOPY, 0x00CC0020, gives 0xCC.
    const BYTE code = BYTE(rop >> 16);
    DeviceContext* src = nullptr;
    // The source DC is looked up just when the code depends on it, so srcDC may be null for
    // pattern and constant fills. From here on, src == nullptr means that no source is read.
    if (UsesSource(code)) {
        src = LookupDC(srcDC);
        if (src == nullptr || !src->target) {
            return FALSE;
        }
    }
    bool mirrorX = false;
    bool mirrorY = false;
    // Source and destination share one flag per axis, which is what lets two negative extents
    // cancel. This must come before the snapshot rectangle is built and before the mapping divides
    // by w and h.
    Normalise(x, w, mirrorX);
    Normalise(y, h, mirrorY);
    Normalise(sx, sw, mirrorX);
    Normalise(sy, sh, mirrorY);
    if (w == 0 || h == 0 || (src != nullptr && (sw == 0 || sh == 0))) {
        return TRUE;
    }
    // Reading the screen DC reads the composed desktop (what a person sees) in the source area.
    std::shared_ptr<BitmapObject> screenSnapshot;
    if (src != nullptr && src->screen) {
        screenSnapshot = SnapshotScreen(RECT{sx, sy, sx + sw, sy + sh});
    }
    DrawScope scope(*dest);
    DestToSurface(*dest, x, y);
    BrushObject dcBrush;
    const BrushObject* brush = dest->state.brush.get();
    // The stock DC brush takes its colour from the DC's state, so a solid brush is built for it on
    // the spot. dcBrush is declared outside this block because the brush pointer is used until the
    // function ends.
    if (dest->state.brushHandle == GetStockObject(DC_BRUSH)) {
        dcBrush.log = LOGBRUSH{BS_SOLID, dest->state.dcBrushColor, 0};
        brush = &dcBrush;
    }
    if (brush->pattern) {
        cairo_surface_flush(brush->pattern->surface);
    }
    const bool pattern = UsesPattern(code);
    if (src == nullptr) {
        // Without a source the mapping is one to one and unmirrored, and s is passed as 0, which
        // cannot affect a code that does not depend on S.
        ForEachMapped(*dest, x, y, w, h, 0, 0, w, h, false, false, nullptr, [&](int dx, int dy, int, int) {
            uint32_t* row = dest->target->Row(dy);
            bool skip = false;
            const uint32_t p = pattern ? BrushPixel(*dest, *brush, dx, dy, &skip) : 0;
            row[dx] = Rop3(code, p, 0, row[dx]);
        });
        return TRUE;
    }
    if (src->target != dest->target && !screenSnapshot) {
        ReadySource(*src);
    }
    SourceToSurface(*src, sx, sy);
    const SourceConverter convert(*dest, *src);
    const BitmapObject* source = screenSnapshot ? screenSnapshot.get() : src->target.get();
    const bool sameSurface = src->target == dest->target;
    // Overlapping copies within one surface read from a snapshot.
    std::shared_ptr<BitmapObject> snapshot;
    // Pixels are written while others are still being read, so a copy that moves a row right by
    // one would otherwise smear its first pixel along the row. The whole surface is copied, which
    // keeps the source coordinates valid without a shift.
    if (sameSurface) {
        snapshot = MakeBitmap(source->width, source->height, source->bitsPerPixel);
        for (int row = 0; row < source->height; ++row) {
            std::copy(source->Row(row), source->Row(row) + source->width, snapshot->Row(row));
        }
        source = snapshot.get();
    }
    // Averaging applies when at least one axis shrinks. Monochrome sources are left out because a
    // grey average would be non-zero and the converter would take it for white.
    const bool halftone = dest->state.stretchMode == HALFTONE && (sw > w || sh > h) && !src->Mono();
    ForEachMapped(*dest, x, y, w, h, sx, sy, sw, sh, mirrorX, mirrorY, source,
                  [&](int dx, int dy, int px, int py) {
                      uint32_t s;
                      if (halftone) {
                          // Average the source pixels that fall on this destination pixel.
                          const int x0 = sx + int((int64_t(dx - x) * sw) / w);
                          // Source columns x0 up to x1 fall on this pixel: with sw=10 and w=4, the
                          // second pixel covers columns 2 to 4. The max keeps at least one column
                          // when this axis is being enlarged while the other shrinks.
                          const int x1 = std::max(x0 + 1, sx + int((int64_t(dx - x + 1) * sw) / w));
                          const int y0 = sy + int((int64_t(dy - y) * sh) / h);
                          const int y1 = std::max(y0 + 1, sy + int((int64_t(dy - y + 1) * sh) / h));
                          uint32_t r = 0, g = 0, b = 0, n = 0;
                          // The averaged block can reach past the bitmap even when the mapped
                          // pixel is inside, so both loops are cut to the source's bounds. If
                          // nothing is left, n stays 0 and the nearest pixel is used.
                          for (int yy = std::max(y0, 0); yy < std::min(y1, source->height); ++yy) {
                              const uint32_t* line = source->Row(yy);
                              for (int xx = std::max(x0, 0); xx < std::min(x1, source->width); ++xx) {
                                  r += (line[xx] >> 16) & 0xFF;
                                  g += (line[xx] >> 8) & 0xFF;
                                  b += line[xx] & 0xFF;
                                  ++n;
                              }
                          }
                          s = n == 0 ? source->Row(py)[px] : (((r / n) << 16) | ((g / n) << 8) | (b / n));
                          (void)px;
                      } else {
                          s = source->Row(py)[px];
                      }
                      // Conversion comes before the raster operation, so that Rop3 combines
                      // colours that already belong to the destination.
                      s = convert(s);
                      uint32_t* row = dest->target->Row(dy);
                      bool skip = false;
                      const uint32_t p = pattern ? BrushPixel(*dest, *brush, dx, dy, &skip) : 0;
                      uint32_t out = Rop3(code, p, s, row[dx]);
                      if (dest->Mono()) {
                          // A monochrome target holds just black and white, so a non-zero result
                          // is stored as white.
                          out = (out & 0xFFFFFFu) != 0 ? 0xFFFFFFu : 0;
                      }
                      row[dx] = out;
                  });
    return TRUE;
}

} // namespace
} // namespace gui

using namespace gui;

// Equal source and destination extents make the mapping one to one, and a negative width or height
// mirrors both sides and so cancels out.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    return Blit(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

// Extents may differ in size, which scales, and in sign, which mirrors. The destination's stretch
// mode decides whether shrinking averages or picks single pixels.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
    return Blit(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    // There is no source DC to offer, so codes that read one are refused: PATCOPY (0xF0) passes,
    // SRCCOPY (0xCC) returns FALSE.
    if (UsesSource(BYTE(rop >> 16))) {
        return FALSE;
    }
    return Blit(dc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

BOOL TransparentBlt(HDC destDC, int x, int y, int w, int h, HDC srcDC, int sx, int sy, int sw, int sh,
                    UINT transparentColor) {
    DeviceContext* dest = LookupDC(destDC);
    DeviceContext* src = LookupDC(srcDC);
    // Extents must be positive here: unlike in Blit, zero is a failure and negative values do not
    // mirror.
    if (dest == nullptr || src == nullptr || !dest->target || !src->target || w <= 0 || h <= 0 || sw <= 0 ||
        sh <= 0) {
        return FALSE;
    }
    DrawScope scope(*dest);
    ReadySource(*src);
    DestToSurface(*dest, x, y);
    SourceToSurface(*src, sx, sy);
    const uint32_t key = ToPixel(transparentColor);
    const SourceConverter convert(*dest, *src);
    const BitmapObject* source = src->target.get();
    ForEachMapped(*dest, x, y, w, h, sx, sy, sw, sh, false, false, source,
                  [&](int dx, int dy, int px, int py) {
                      // The key is compared with the source's own colour, before conversion and
                      // without the top byte, so it must be given in source colours.
                      const uint32_t s = source->Row(py)[px] & 0xFFFFFFu;
                      if (s != key) {
                          dest->target->Row(dy)[dx] = convert(s);
                      }
                  });
    return TRUE;
}

BOOL AlphaBlend(HDC destDC, int x, int y, int w, int h, HDC srcDC, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    DeviceContext* dest = LookupDC(destDC);
    DeviceContext* src = LookupDC(srcDC);
    // Negative extents and other blend operations fail; zero extents, tested next, succeed without
    // drawing.
    if (dest == nullptr || src == nullptr || !dest->target || !src->target || w < 0 || h < 0 || sw < 0 ||
        sh < 0 || blend.BlendOp != AC_SRC_OVER) {
        return FALSE;
    }
    if (w == 0 || h == 0 || sw == 0 || sh == 0) {
        return TRUE;
    }
    DrawScope scope(*dest);
    ReadySource(*src);
    DestToSurface(*dest, x, y);
    SourceToSurface(*src, sx, sy);
    const uint32_t constant = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const BitmapObject* source = src->target.get();
    ForEachMapped(*dest, x, y, w, h, sx, sy, sw, sh, false, false, source,
                  [&](int dx, int dy, int px, int py) {
                      const uint32_t s = source->Row(py)[px];
                      uint32_t& d = dest->target->Row(dy)[dx];
                      // Source colours are premultiplied when the source carries alpha.
                      const uint32_t sa = perPixel ? ((s >> 24) * constant + 127) / 255 : constant;
                      uint32_t out = 0;
                      for (int shift = 0; shift <= 16; shift += 8) {
                          const uint32_t sc = (s >> shift) & 0xFF;
                          const uint32_t dc = (d >> shift) & 0xFF;
                          // Without pixel alpha, source 200 over destination 100 at constant 128
                          // gives (25600 + 12700 + 127) / 255 = 150. With it, the source is scaled
                          // by the constant alone, since its colours already contain their alpha.
                          const uint32_t c = perPixel ? (sc * constant + dc * (255 - sa) + 127) / 255
                                                      : (sc * constant + dc * (255 - constant) + 127) / 255;
                          // A source colour larger than its alpha can push the sum above 255,
                          // which would spill into the next channel without this limit.
                          out |= std::min<uint32_t>(c, 255) << shift;
                      }
                      // Stored after the loop because d is a reference and the loop still reads
                      // the old channels from it.
                      d = out;
                  });
    return TRUE;
}

BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || vertices == nullptr || mesh == nullptr ||
        (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) {
        return FALSE;
    }
    DrawScope scope(*c);
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    const Region clip = c->EffectiveClip();
    for (ULONG i = 0; i < meshCount; ++i) {
        // Indexes are checked as the rectangles are reached, so those before a bad one are already
        // painted when FALSE is returned.
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) {
            return FALSE;
        }
        TRIVERTEX a = vertices[rects[i].UpperLeft];
        TRIVERTEX b = vertices[rects[i].LowerRight];
        int x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        DestToSurface(*c, x0, y0);
        DestToSurface(*c, x1, y1);
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(a, b);
        }
        if (y1 < y0) {
            std::swap(y0, y1);
        }
        Region region(RECT{x0, y0, x1, y1});
        region.Intersect(clip);
        const int span = mode == GRADIENT_FILL_RECT_H ? x1 - x0 : y1 - y0;
        for (const RECT& r : region.Rects()) {
            for (int y = r.top; y < r.bottom; ++y) {
                uint32_t* row = c->target->Row(y);
                for (int x = r.left; x < r.right; ++x) {
                    const int t = mode == GRADIENT_FILL_RECT_H ? x - x0 : y - y0;
                    auto lerp = [&](COLOR16 from, COLOR16 to) {
                        // Mixes 16-bit components and keeps the high byte. From 0 to 0xFF00 over a
                        // span of 4, t = 0 to 3 gives 0, 63, 127 and 191; the end colour itself
                        // would fall on the first pixel past the rectangle.
                        return uint32_t((int64_t(from) * (span - t) + int64_t(to) * t) / std::max(span, 1)) >>
                               8;
                    };
                    row[x] =
                        (lerp(a.Red, b.Red) << 16) | (lerp(a.Green, b.Green) << 8) | lerp(a.Blue, b.Blue);
                }
            }
        }
    }
    return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (info == nullptr || bits == nullptr) {
        return 0;
    }
    const int dibWidth = info->bmiHeader.biWidth;
    // A negative biHeight marks a top-down DIB, so its absolute value is the row count.
    const int dibHeight = std::abs(info->bmiHeader.biHeight);
    HBITMAP bitmap = CreateBitmap(dibWidth, dibHeight, 1, info->bmiHeader.biBitCount == 1 ? 1 : 32, nullptr);
    SetDIBits(nullptr, bitmap, 0, UINT(dibHeight), bits, info, usage);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // DIB source coordinates count from the bottom for bottom-up DIBs.
    const int top = info->bmiHeader.biHeight > 0 ? dibHeight - srcY - srcHeight : srcY;
    // For a bottom-up DIB of 100 rows, srcY 0 and srcHeight 30 give top = 70, the lowest 30 rows
    // of the picture.
    StretchBlt(dc, x, y, width, height, memory, srcX, top, srcWidth, srcHeight, rop);
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return height;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    // Passing the same extents for source and destination draws the DIB without scaling.
    StretchDIBits(dc, x, y, int(width), int(height), srcX, srcY, int(width), int(height), bits, info, usage,
                  SRCCOPY);
    return int(lines);
}
