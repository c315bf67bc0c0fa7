/*
 * Draws lines, outlines, filled shapes, edges and regions into the 32-bit pixels of a device
 * context's target. The public drawing calls look up the DC, turn logical coordinates into surface
 * coordinates and build a Region from them. That region ends in PaintRegionColor for a single
 * colour or in FillRegion for a brush; both clip it and write the pixels through the raster
 * operation. Pen, brush, colours and current position are shared through dc.state, and a DrawScope
 * is opened before the first pixel is written.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>

namespace gui {

// The code less one is a truth table: each of its four bits switches on one combination of pen and
// destination bit. R2_XORPEN is 7, so t is 6 (binary 0110) and the result is (~p & d) | (p & ~d),
// which is p ^ d. R2_COPYPEN is 13, t is 12 (1100), and the two terms add up to p.
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    const int t = rop2 - 1;
    uint32_t r = 0;
    if (t & 1) {
        r |= ~p & ~d;
    }
    if (t & 2) {
        r |= ~p & d;
    }
    if (t & 4) {
        r |= p & ~d;
    }
    if (t & 8) {
        r |= p & d;
    }
    // The complements also set the top byte, so it is masked off to leave the 24 colour bits.
    return r & 0xFFFFFFu;
}

namespace {

// 8x8 hatch patterns, one byte a row, bit 7 = left pixel.
const BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
};

// Remainder in 0..m-1 for negative a as well, where % alone would go negative: Mod(-3, 8) is (-3 +
// 8) % 8 = 5. Pattern lookups left of or above the brush origin depend on this.
inline int Mod(int a, int m) {
    return ((a % m) + m) % m;
}

// Logical rectangle to a surface region, normalised.
Region SurfaceRect(const DeviceContext& dc, int left, int top, int right, int bottom) {
    POINT a = dc.ToDevice(left, top);
    POINT b = dc.ToDevice(right, bottom);
    // The corners are sorted after the mapping, since a mapping that flips an axis swaps left with
    // right or top with bottom.
    RECT r{std::min(a.x, b.x) + dc.origin.x, std::min(a.y, b.y) + dc.origin.y,
           std::max(a.x, b.x) + dc.origin.x, std::max(a.y, b.y) + dc.origin.y};
    return Region(r);
}

// The region is taken by value, so the caller's copy stays where it is. It is moved by the offset
// of logical (0, 0), not scaled.
Region ToSurface(const DeviceContext& dc, Region region) {
    const POINT d = dc.ToDevice(0, 0);
    region.Translate(d.x + dc.origin.x, d.y + dc.origin.y);
    return region;
}

POINT SurfacePoint(const DeviceContext& dc, int x, int y) {
    POINT p = dc.ToDevice(x, y);
    return POINT{p.x + dc.origin.x, p.y + dc.origin.y};
}

// Has to be tested before PenWidth or PenColor, which dereference the pen without a check.
bool PenVisible(const DeviceContext& dc) {
    return dc.state.pen && (dc.state.pen->log.lopnStyle & PS_STYLE_MASK) != PS_NULL;
}

// A pen width of 0 means one pixel, hence the lower bound.
int PenWidth(const DeviceContext& dc) {
    return std::max<int>(1, dc.state.pen->log.lopnWidth.x);
}

// The colour of the stock DC_PEN is kept per DC, so the handle decides which field is read.
COLORREF PenColor(const DeviceContext& dc) {
    return dc.state.penHandle == GetStockObject(DC_PEN) ? dc.state.dcPenColor : dc.state.pen->log.lopnColor;
}

// The result may refer to dcBrush, so the caller's object must live as long as the returned
// reference. For the stock DC_BRUSH a solid brush is built there from the DC's own colour;
// otherwise dcBrush stays unused.
const BrushObject& CurrentBrush(const DeviceContext& dc, BrushObject& dcBrush) {
    if (dc.state.brushHandle == GetStockObject(DC_BRUSH)) {
        dcBrush.log = LOGBRUSH{BS_SOLID, dc.state.dcBrushColor, 0};
        return dcBrush;
    }
    return *dc.state.brush;
}

// Pixels of a 1-pixel line from a to b, the end point left out; dashes for styled pens.
void LinePixels(POINT a, POINT b, int style, std::vector<RECT>& on, std::vector<RECT>& off) {
    // Run lengths in pixels: an even index is drawn, an odd one is a gap, so kDash draws 18 pixels
    // and skips 6. The lists have an even length so that the wrap to index 0 starts with a drawn
    // run.
    static const int kDash[] = {18, 6};
    static const int kDot[] = {3, 3};
    static const int kDashDot[] = {9, 6, 3, 6};
    static const int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const int* pattern = nullptr;
    int length = 0;
    switch (style) {
    case PS_DASH:
        pattern = kDash, length = 2;
        break;
    case PS_DOT:
        pattern = kDot, length = 2;
        break;
    case PS_DASHDOT:
        pattern = kDashDot, length = 4;
        break;
    case PS_DASHDOTDOT:
        pattern = kDashDotDot, length = 6;
        break;
    default:
        break;
    }
    // Bresenham's algorithm for all directions, with dy kept negative. From (0, 0) to (3, 1), dx
    // is 3, dy is -1 and err starts at 2; the pixels are (0, 0), (1, 0) and (2, 1), and the loop
    // stops on reaching (3, 1). Equal end points give no pixel.
    int dx = std::abs(b.x - a.x);
    int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int x = a.x;
    int y = a.y;
    // The dash state is local, so the pattern starts afresh with each segment of a polyline.
    int step = 0;
    int segment = 0;
    while (!(x == b.x && y == b.y)) {
        bool draw = true;
        if (pattern != nullptr) {
            draw = (segment % 2) == 0;
            if (++step >= pattern[segment]) {
                step = 0;
                segment = (segment + 1) % length;
            }
        }
        (draw ? on : off).push_back(RECT{x, y, x + 1, y + 1});
        // e2 is fixed before either test, since the first branch changes err. Both branches can
        // run in one pass, which makes a diagonal step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// A thick line is the union of a disc at each end and the rectangle between them, which gives
// round caps and round joins. From (0, 0) to (10, 0) with width 4 the normal is (0, 2), so the
// rectangle's corners are (0, 2), (10, 2), (10, -2) and (0, -2).
Region WideLine(POINT a, POINT b, int width) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double half = width / 2.0;
    Region region =
        EllipseRegion(a.x - width / 2, a.y - width / 2, a.x - width / 2 + width, a.y - width / 2 + width);
    region.Unite(
        EllipseRegion(b.x - width / 2, b.y - width / 2, b.x - width / 2 + width, b.y - width / 2 + width));
    // A line without length has no normal and would divide by zero; it stays a dot made by the
    // discs.
    if (length > 0) {
        const double nx = -dy / length * half;
        const double ny = dx / length * half;
        std::vector<POINT> quad = {
            POINT{LONG(std::lround(a.x + 0.5 + nx - 0.5)), LONG(std::lround(a.y + 0.5 + ny - 0.5))},
            POINT{LONG(std::lround(b.x + 0.5 + nx - 0.5)), LONG(std::lround(b.y + 0.5 + ny - 0.5))},
            POINT{LONG(std::lround(b.x + 0.5 - nx - 0.5)), LONG(std::lround(b.y + 0.5 - ny - 0.5))},
            POINT{LONG(std::lround(a.x + 0.5 - nx - 0.5)), LONG(std::lround(a.y + 0.5 - ny - 0.5))},
        };
        region.Unite(PolygonRegion(quad, true));
    }
    return region;
}

// Draws the outline through the points in surface coordinates.
void StrokeSurface(DeviceContext& dc, const std::vector<POINT>& points, bool closed) {
    if (!PenVisible(dc) || points.size() < 2) {
        return;
    }
    const int width = PenWidth(dc);
    const int style = int(dc.state.pen->log.lopnStyle & PS_STYLE_MASK);
    std::vector<RECT> on;
    std::vector<RECT> off;
    Region wide;
    // A closed outline has one more segment, from the last point back to the first; the modulo
    // below wraps to it.
    const size_t segments = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        const POINT a = points[i];
        const POINT b = points[(i + 1) % points.size()];
        if (width <= 1) {
            LinePixels(a, b, style, on, off);
        } else {
            // With the segments united before painting, the overlap at a join is painted once,
            // which matters for raster operations such as XOR.
            wide.Unite(WideLine(a, b, width));
        }
    }
    if (width <= 1) {
        wide = Region::FromRects(on);
        // The gaps of a dashed pen take the background colour in OPAQUE mode and stay untouched
        // otherwise. They are painted first, so that where segments cross the pen is laid over a
        // gap.
        if (!off.empty() && dc.state.bkMode == OPAQUE) {
            PaintRegionColor(dc, Region::FromRects(off), dc.state.bkColor, dc.state.rop2);
        }
    }
    PaintRegionColor(dc, wide, PenColor(dc), dc.state.rop2);
}

// Outline of a filled shape: the shape less the shape shrunk by the pen width.
void FrameShape(DeviceContext& dc, const Region& outer, const Region& inner) {
    if (!PenVisible(dc)) {
        return;
    }
    // The ring leaves out the interior, so a shape that filled the same inner region has no pixel
    // touched by both fill and frame.
    Region ring = outer;
    ring.Subtract(inner);
    PaintRegionColor(dc, ring, PenColor(dc), dc.state.rop2);
}

void FillInterior(DeviceContext& dc, const Region& region) {
    // Must outlive the FillRegion call, as brush may refer to it.
    BrushObject dcBrush;
    const BrushObject& brush = CurrentBrush(dc, dcBrush);
    if (brush.log.lbStyle != BS_NULL) {
        FillRegion(dc, region, brush, dc.state.rop2);
    }
}

} // namespace

// Takes surface coordinates and needs a DC with a target, which the callers test beforehand.
void PaintRegionColor(DeviceContext& dc, const Region& surfaceRegion, COLORREF color, int rop2) {
    Region region = surfaceRegion;
    // The loops below index the target rows directly, so the region has to be clipped first.
    region.Intersect(dc.EffectiveClip());
    const uint32_t pixel = DeviceColor(dc, color);
    for (const RECT& r : region.Rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = dc.target->Row(y);
            // Copying needs no look at the old pixel, so whole runs are filled at once.
            if (rop2 == R2_COPYPEN) {
                std::fill(row + r.left, row + r.right, pixel);
            } else {
                for (int x = r.left; x < r.right; ++x) {
                    row[x] = Rop2(rop2, pixel, row[x]);
                }
            }
        }
    }
}

// Colour of the brush at surface position (x, y). When skip comes back true, the pixel is to be
// left untouched and the returned value ignored.
uint32_t BrushPixel(const DeviceContext& dc, const BrushObject& brush, int x, int y, bool* skip) {
    *skip = false;
    switch (brush.log.lbStyle) {
    case BS_SOLID:
        // A sysColor of 0 or more is looked up at paint time; a negative one means that lbColor
        // counts.
        return DeviceColor(dc, brush.sysColor >= 0 ? GetSysColor(brush.sysColor) : brush.log.lbColor);
    case BS_HATCHED: {
        // Patterns are aligned to the brush origin in device coordinates.
        const int ox = dc.origin.x + dc.state.brushOrg.x;
        const int oy = dc.origin.y + dc.state.brushOrg.y;
        // Hatch numbers above 5 use the last pattern. With the origin at 0, pixel (10, 3) uses row
        // 3 and column 2: for HS_FDIAGONAL that tests 0x10 against 0x20, so no hatch line passes
        // there.
        const BYTE bits = kHatch[std::min<ULONG_PTR>(brush.log.lbHatch, 5)][Mod(y - oy, 8)];
        if (bits & (0x80 >> Mod(x - ox, 8))) {
            return DeviceColor(dc, brush.log.lbColor);
        }
        *skip = dc.state.bkMode != OPAQUE;
        return DeviceColor(dc, dc.state.bkColor);
    }
    case BS_PATTERN: {
        const int ox = dc.origin.x + dc.state.brushOrg.x;
        const int oy = dc.origin.y + dc.state.brushOrg.y;
        const BitmapObject& pattern = *brush.pattern;
        // The pattern repeats in both directions from the brush origin.
        const uint32_t p = pattern.Row(Mod(y - oy, pattern.height))[Mod(x - ox, pattern.width)] & 0xFFFFFFu;
        if (pattern.bitsPerPixel == 1) {
            // Monochrome patterns take the DC's colours: 0 text colour, 1 background colour.
            return DeviceColor(dc, p != 0 ? dc.state.bkColor : dc.state.textColor);
        }
        return p;
    }
    default:
        *skip = true;
        return 0;
    }
}

void FillRegion(DeviceContext& dc, const Region& surfaceRegion, const BrushObject& brush, int rop2) {
    if (brush.log.lbStyle == BS_NULL || !dc.target) {
        return;
    }
    // The colour is the same for the whole region, so it is resolved once instead of for each
    // pixel.
    if (brush.log.lbStyle == BS_SOLID) {
        const COLORREF color = brush.sysColor >= 0 ? GetSysColor(brush.sysColor) : brush.log.lbColor;
        PaintRegionColor(dc, surfaceRegion, color, rop2);
        return;
    }
    Region region = surfaceRegion;
    region.Intersect(dc.EffectiveClip());
    // Cairo may hold drawing back, so it is flushed before BrushPixel reads the pattern's memory
    // directly.
    if (brush.pattern) {
        cairo_surface_flush(brush.pattern->surface);
    }
    for (const RECT& r : region.Rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = dc.target->Row(y);
            for (int x = r.left; x < r.right; ++x) {
                bool skip;
                const uint32_t p = BrushPixel(dc, brush, x, y, &skip);
                if (!skip) {
                    row[x] = rop2 == R2_COPYPEN ? p : Rop2(rop2, p, row[x]);
                }
            }
        }
    }
}

} // namespace gui

using namespace gui;

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = c->state.current;
    }
    // The position is stored in logical units and converted when a line is drawn, so a change of
    // mapping in between also moves the start point.
    c->state.current = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, LPPOINT point) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || point == nullptr) {
        return FALSE;
    }
    *point = c->state.current;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return FALSE;
    }
    DrawScope scope(*c);
    StrokeSurface(*c, {SurfacePoint(*c, c->state.current.x, c->state.current.y), SurfacePoint(*c, x, y)},
                  false);
    // A thin pen leaves out the end pixel, so the next LineTo starts on it and paints it once.
    c->state.current = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || points == nullptr || count < 2) {
        return FALSE;
    }
    DrawScope scope(*c);
    std::vector<POINT> surface;
    for (int i = 0; i < count; ++i) {
        surface.push_back(SurfacePoint(*c, points[i].x, points[i].y));
    }
    StrokeSurface(*c, surface, false);
    return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || points == nullptr || count == 0) {
        return FALSE;
    }
    // The current position becomes the first point, so a single given point already meets
    // Polyline's minimum of two.
    std::vector<POINT> all{c->state.current};
    all.insert(all.end(), points, points + count);
    const BOOL ok = Polyline(dc, all.data(), int(all.size()));
    c->state.current = points[count - 1];
    return ok;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || points == nullptr || count < 2) {
        return FALSE;
    }
    DrawScope scope(*c);
    std::vector<POINT> surface;
    for (int i = 0; i < count; ++i) {
        surface.push_back(SurfacePoint(*c, points[i].x, points[i].y));
    }
    // The fill comes before the outline, since both may cover the edge pixels and the pen has to
    // end up on top.
    FillInterior(*c, PolygonRegion(surface, c->state.polyFillMode == WINDING));
    StrokeSurface(*c, surface, true);
    return TRUE;
}

BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) {
    // The point lists lie back to back. offset has to take counts[i] before i moves on, so the
    // order in the comma expression matters: counts of 3 and 4 give offsets 0 and 3. A failing
    // polygon ends the loop, and those already drawn stay.
    for (int i = 0, offset = 0; i < polygons; offset += counts[i], ++i) {
        if (!Polygon(dc, points + offset, counts[i])) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return FALSE;
    }
    DrawScope scope(*c);
    Region outer = SurfaceRect(*c, left, top, right, bottom);
    RECT box = outer.Box();
    if (!PenVisible(*c)) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        FillInterior(*c, Region(RECT{box.left, box.top, box.right - 1, box.bottom - 1}));
        return TRUE;
    }
    const int w = PenWidth(*c);
    // PS_INSIDEFRAME pens skip this and keep their full width inside the rectangle. For the
    // others, an extent of 10 to 20 with w = 4 becomes 8 to 21: the outline runs through pixels 10
    // and 19, and the bands cover 8..11 and 17..20.
    if (w > 1 && (c->state.pen->log.lopnStyle & PS_STYLE_MASK) != PS_INSIDEFRAME) {
        // Geometric pens are centred on the outline through the edge pixels.
        box = RECT{box.left - w / 2, box.top - w / 2, box.right - 1 + (w - w / 2),
                   box.bottom - 1 + (w - w / 2)};
        outer = Region(box);
    }
    RECT innerBox = box;
    InflateRect(&innerBox, -w, -w);
    Region inner(innerBox);
    FillInterior(*c, inner);
    // A ring cannot show dashes, so one-pixel pens of another style are stroked along the edge
    // pixels. These lie at right - 1 and bottom - 1 because the box excludes its right and bottom
    // edges. Wider styled pens get a solid ring.
    if ((c->state.pen->log.lopnStyle & PS_STYLE_MASK) != PS_SOLID && w == 1) {
        StrokeSurface(*c,
                      {POINT{box.left, box.top}, POINT{box.right - 1, box.top},
                       POINT{box.right - 1, box.bottom - 1}, POINT{box.left, box.bottom - 1}},
                      true);
    } else {
        FrameShape(*c, outer, inner);
    }
    return TRUE;
}

// Shared by RoundRect and Ellipse: an ellipse is treated as a rounded rectangle whose corner
// ellipses are as large as the box. The frame is laid inside the box.
static BOOL RoundShape(HDC dc, int left, int top, int right, int bottom, int ew, int eh, bool ellipse) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target) {
        return FALSE;
    }
    DrawScope scope(*c);
    RECT box = SurfaceRect(*c, left, top, right, bottom).Box();
    // An empty box counts as success with nothing drawn.
    if (IsRectEmpty(&box)) {
        return TRUE;
    }
    if (ellipse) {
        ew = box.right - box.left;
        eh = box.bottom - box.top;
    }
    const int w = PenVisible(*c) ? PenWidth(*c) : 0;
    Region outer = RoundRectRegion(box.left, box.top, box.right, box.bottom, ew, eh);
    // The corners shrink together with the box so that the ring keeps its width around the curve:
    // a corner ellipse 20 wide with a pen of 3 becomes 14.
    Region inner = RoundRectRegion(box.left + w, box.top + w, box.right - w, box.bottom - w,
                                   std::max(ew - 2 * w, 0), std::max(eh - 2 * w, 0));
    // Without a pen the whole shape is filled, and FrameShape returns at once.
    if (w == 0) {
        inner = outer;
    }
    FillInterior(*c, inner);
    FrameShape(*c, outer, inner);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return RoundShape(dc, left, top, right, bottom, width, height, false);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return RoundShape(dc, left, top, right, bottom, 0, 0, true);
}

// Points along the ellipse inside the box, counter-clockwise from the first radial to the second.
static std::vector<POINT> ArcPoints(int left, int top, int right, int bottom, int x1, int y1, int x2,
                                    int y2) {
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // Screen y grows downwards, so it is negated to make the angles grow counter-clockwise. The
    // distance of the radial points from the centre does not matter, just their direction.
    double a1 = std::atan2(-(y1 - cy), x1 - cx);
    double a2 = std::atan2(-(y2 - cy), x2 - cx);
    // The second angle must lie after the first; equal radials thus give a full turn and not an
    // empty arc.
    if (a2 <= a1) {
        a2 += 2 * M_PI;
    }
    std::vector<POINT> points;
    // About one step for two units of arc along the larger radius, and at least 8. A full circle
    // of radius 50 gives 2 * pi * 50 / 2, so 157 steps and 158 points.
    const int steps = std::max(8, int((a2 - a1) * std::max(rx, ry) / 2));
    for (int i = 0; i <= steps; ++i) {
        const double a = a1 + (a2 - a1) * i / steps;
        points.push_back(
            POINT{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy - ry * std::sin(a)))});
    }
    return points;
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    auto points = ArcPoints(left, top, right, bottom, x1, y1, x2, y2);
    return Polyline(dc, points.data(), int(points.size()));
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    auto points = ArcPoints(left, top, right, bottom, x1, y1, x2, y2);
    // The centre closes the wedge: Polygon joins it to both ends of the arc.
    points.push_back(POINT{(left + right) / 2, (top + bottom) / 2});
    return Polygon(dc, points.data(), int(points.size()));
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || rect == nullptr) {
        return 0;
    }
    // Brushes may be given as a system colour index plus one.
    std::shared_ptr<BrushObject> brush;
    // Index 5 arrives as handle value 6. Values above 31 are looked up as real handles.
    if (reinterpret_cast<uintptr_t>(brushHandle) <= 31) {
        brush =
            LookupObjectAs<BrushObject>(GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brushHandle)) - 1));
    } else {
        brush = LookupObjectAs<BrushObject>(brushHandle);
    }
    if (!brush) {
        return 0;
    }
    DrawScope scope(*c);
    FillRegion(*c, SurfaceRect(*c, rect->left, rect->top, rect->right, rect->bottom), *brush);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brushHandle) {
    DeviceContext* c = LookupDC(dc);
    auto brush = LookupObjectAs<BrushObject>(brushHandle);
    if (c == nullptr || !c->target || rect == nullptr || !brush) {
        return 0;
    }
    DrawScope scope(*c);
    Region outer = SurfaceRect(*c, rect->left, rect->top, rect->right, rect->bottom);
    RECT box = outer.Box();
    // Taking away the box shrunk by one pixel leaves a border one pixel wide, which is painted
    // with the brush and not with the pen.
    InflateRect(&box, -1, -1);
    outer.Subtract(Region(box));
    FillRegion(*c, outer, *brush);
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || rect == nullptr) {
        return FALSE;
    }
    DrawScope scope(*c);
    // R2_NOT ignores the pen colour, so the 0 has no effect. A second call over the same pixels
    // brings their colours back.
    PaintRegionColor(*c, SurfaceRect(*c, rect->left, rect->top, rect->right, rect->bottom), 0, R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || rect == nullptr) {
        return FALSE;
    }
    DrawScope scope(*c);
    RECT box = SurfaceRect(*c, rect->left, rect->top, rect->right, rect->bottom).Box();
    std::vector<RECT> dots;
    // Dots on every second pixel: a box from 0 to 5 has them at x = 0, 2 and 4. The top-left
    // corner comes from both loops, and a separate XOR pass for each side would cancel it there.
    for (int x = box.left; x < box.right; x += 2) {
        dots.push_back(RECT{x, box.top, x + 1, box.top + 1});
        dots.push_back(RECT{x, box.bottom - 1, x + 1, box.bottom});
    }
    for (int y = box.top; y < box.bottom; y += 2) {
        dots.push_back(RECT{box.left, y, box.left + 1, y + 1});
        dots.push_back(RECT{box.right - 1, y, box.right, y + 1});
    }
    // XOR with white inverts the colour, so drawing the same rectangle again erases it.
    PaintRegionColor(*c, Region::FromRects(dots), RGB(255, 255, 255), R2_XORPEN);
    return TRUE;
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || rect == nullptr) {
        return FALSE;
    }
    DrawScope scope(*c);
    // This copy shrinks as the rings are drawn; the caller's rectangle changes just with
    // BF_ADJUST.
    RECT r = *rect;
    auto line = [&](const RECT& part, int sysColor) {
        PaintRegionColor(*c, SurfaceRect(*c, part.left, part.top, part.right, part.bottom),
                         (flags & BF_MONO) ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(sysColor),
                         R2_COPYPEN);
    };
    auto ring = [&](int topLeft, int bottomRight) {
        if (flags & BF_FLAT) {
            topLeft = bottomRight = COLOR_3DSHADOW;
        }
        if (flags & BF_BOTTOM) {
            line(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
        }
        if (flags & BF_RIGHT) {
            line(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
        }
        if (flags & BF_TOP) {
            // Top and left stop one pixel short of a drawn right or bottom side, so the corners at
            // top right and bottom left keep the bottom-right colour.
            line(RECT{r.left, r.top, r.right - ((flags & BF_RIGHT) ? 1 : 0), r.top + 1}, topLeft);
        }
        if (flags & BF_LEFT) {
            line(RECT{r.left, r.top, r.left + 1, r.bottom - ((flags & BF_BOTTOM) ? 1 : 0)}, topLeft);
        }
        // Moves inwards on the sides that were drawn, so that the next ring sits directly inside
        // this one: with four sides, 0..10 becomes 1..9.
        if (flags & BF_LEFT) {
            ++r.left;
        }
        if (flags & BF_TOP) {
            ++r.top;
        }
        if (flags & BF_RIGHT) {
            --r.right;
        }
        if (flags & BF_BOTTOM) {
            --r.bottom;
        }
    };
    // The outer ring has to come first because it shrinks r for the inner one. If both the raised
    // and the sunken bit are set, raised wins.
    if (edge & BDR_RAISEDOUTER) {
        ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    } else if (edge & BDR_SUNKENOUTER) {
        ring(COLOR_3DSHADOW, COLOR_3DHILIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
        ring(COLOR_3DHILIGHT, COLOR_3DSHADOW);
    } else if (edge & BDR_SUNKENINNER) {
        ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (flags & BF_MIDDLE) {
        PaintRegionColor(*c, SurfaceRect(*c, r.left, r.top, r.right, r.bottom), GetSysColor(COLOR_3DFACE),
                         R2_COPYPEN);
    }
    if (flags & BF_ADJUST) {
        *rect = r;
    }
    return TRUE;
}

// ---- regions drawn into a DC ----

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brushHandle) {
    DeviceContext* c = LookupDC(dc);
    auto r = LookupObjectAs<RegionObject>(region);
    auto brush = LookupObjectAs<BrushObject>(brushHandle);
    if (c == nullptr || !c->target || !r || !brush) {
        return FALSE;
    }
    DrawScope scope(*c);
    FillRegion(*c, ToSurface(*c, r->region), *brush);
    return TRUE;
}

BOOL PaintRgn(HDC dc, HRGN region) {
    DeviceContext* c = LookupDC(dc);
    return c != nullptr && FillRgn(dc, region, static_cast<HBRUSH>(c->state.brushHandle));
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brushHandle, int width, int height) {
    DeviceContext* c = LookupDC(dc);
    auto r = LookupObjectAs<RegionObject>(region);
    auto brush = LookupObjectAs<BrushObject>(brushHandle);
    if (c == nullptr || !c->target || !r || !brush) {
        return FALSE;
    }
    DrawScope scope(*c);
    // The frame is what the region loses when it is eroded by width x height.
    Region eroded = r->region;
    // Erodes the region by intersecting it with copies shifted by width and height in each
    // direction. A rectangle from 0 to 10 with width 2 keeps 2..8, so the frame covers 0..2 and
    // 8..10. The step is at least 1 so that a width or height of 0 ends after one pass.
    for (int dx = -width; dx <= width; dx += std::max(width, 1)) {
        for (int dy = -height; dy <= height; dy += std::max(height, 1)) {
            Region moved = r->region;
            moved.Translate(dx, dy);
            eroded.Intersect(moved);
        }
    }
    Region frame = r->region;
    frame.Subtract(eroded);
    FillRegion(*c, ToSurface(*c, frame), *brush);
    return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region) {
    DeviceContext* c = LookupDC(dc);
    auto r = LookupObjectAs<RegionObject>(region);
    if (c == nullptr || !c->target || !r) {
        return FALSE;
    }
    DrawScope scope(*c);
    PaintRegionColor(*c, ToSurface(*c, r->region), 0, R2_NOT);
    return TRUE;
}
