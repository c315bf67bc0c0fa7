/*
 * Wraps pixman's 32-bit regions in a value type and builds the GDI region calls on top. Rectangles
 * are half-open: the left and top edges belong to them, the right and bottom edges do not.
 * Polygons and rounded shapes are cut into spans one pixel high, sampled at pixel centres and
 * merged by FromRects. The handle functions look up a RegionObject and work on the Region inside
 * it.
 */
#include "gdi_internal.h"

#include "platform/win32/error.h"

#include <algorithm>
#include <cmath>

namespace gui {

Region::Region() {
    pixman_region32_init(&region_);
}

Region::Region(const RECT& r) {
    // Sides that are equal or reversed give an empty region. The test must come first, because a
    // negative width cast to unsigned would become huge.
    if (r.right > r.left && r.bottom > r.top) {
        pixman_region32_init_rect(&region_, r.left, r.top, unsigned(r.right - r.left),
                                  unsigned(r.bottom - r.top));
    } else {
        pixman_region32_init(&region_);
    }
}

Region::Region(const Region& other) {
    // Pixman copies into a region that is already initialised, so this cannot be left out. The
    // cast on the source merely fits pixman's parameter types; the source is only read.
    pixman_region32_init(&region_);
    pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
}

Region& Region::operator=(const Region& other) {
    if (this != &other) {
        pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
    }
    return *this;
}

Region::~Region() {
    pixman_region32_fini(&region_);
}

// The rectangles may overlap and come in any order, since pixman merges them; empty ones are
// skipped.
Region Region::FromRects(const std::vector<RECT>& rects) {
    Region out;
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(rects.size());
    for (const RECT& r : rects) {
        if (r.right > r.left && r.bottom > r.top) {
            boxes.push_back(pixman_box32_t{r.left, r.top, r.right, r.bottom});
        }
    }
    if (!boxes.empty()) {
        // The constructor has already initialised this region, and init_rects overwrites it
        // without releasing anything, so it is finished first.
        pixman_region32_fini(&out.region_);
        pixman_region32_init_rects(&out.region_, boxes.data(), int(boxes.size()));
    }
    return out;
}

bool Region::Empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_));
}

RECT Region::Box() const {
    // An empty region gives a zero rectangle, whatever extents pixman holds for it.
    if (Empty()) {
        return RECT{0, 0, 0, 0};
    }
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&region_));
    return RECT{b->x1, b->y1, b->x2, b->y2};
}

bool Region::Contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region_), x, y, nullptr) != 0;
}

// A partial overlap counts as much as full containment; touching edges do not, as rectangles are
// half-open.
bool Region::Overlaps(const RECT& r) const {
    pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&region_), &box) !=
           PIXMAN_REGION_OUT;
}

void Region::Translate(int dx, int dy) {
    pixman_region32_translate(&region_, dx, dy);
}

void Region::Intersect(const Region& other) {
    pixman_region32_intersect(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

void Region::Intersect(const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) {
        pixman_region32_clear(&region_);
        return;
    }
    pixman_region32_intersect_rect(&region_, &region_, r.left, r.top, unsigned(r.right - r.left),
                                   unsigned(r.bottom - r.top));
}

void Region::Unite(const Region& other) {
    pixman_region32_union(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

void Region::Subtract(const Region& other) {
    pixman_region32_subtract(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

void Region::Xor(const Region& other) {
    // The common part must be saved before Unite changes this region. For spans 0 to 10 and 5 to
    // 15, both is 5 to 10 and the union 0 to 15, which leaves 0 to 5 and 10 to 15.
    Region both = *this;
    both.Intersect(other);
    Unite(other);
    Subtract(both);
}

std::vector<RECT> Region::Rects() const {
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &count);
    std::vector<RECT> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        out.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    }
    return out;
}

bool Region::operator==(const Region& other) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&region_),
                                 const_cast<pixman_region32_t*>(&other.region_)) != 0;
}

// Judged by the number of rectangles pixman needs: an L shape takes two and is therefore complex.
int Region::Complexity() const {
    const int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(&region_));
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Fills a polygon row by row; the last point is joined to the first. Fewer than three points
// enclose nothing and give an empty region.
Region PolygonRegion(const std::vector<POINT>& points, bool winding) {
    std::vector<RECT> spans;
    if (points.size() < 3) {
        return Region();
    }
    int top = points[0].y;
    int bottom = points[0].y;
    for (const POINT& p : points) {
        top = std::min<int>(top, p.y);
        bottom = std::max<int>(bottom, p.y);
    }
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> crossings;
    for (int y = top; y < bottom; ++y) {
        // Vertices have whole coordinates, so a line through the pixel centres at y + 0.5 cannot
        // hit one, and no corner is counted twice. Horizontal edges can be skipped for the same
        // reason.
        const double cy = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % points.size()];
            if (a.y == b.y) {
                continue;
            }
            const bool down = b.y > a.y;
            const double y0 = down ? a.y : b.y;
            const double y1 = down ? b.y : a.y;
            if (cy < y0 || cy >= y1) {
                continue;
            }
            // For an edge from (0, 0) to (10, 4), row 1 has cy = 1.5 and crosses at x = 1.5 * 10 /
            // 4 = 3.75.
            const double x = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
            crossings.push_back(Crossing{x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int count = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // Winding adds up edge directions, the other mode counts crossings. For directions +1,
            // +1, -1, -1, winding fills all three gaps, while the other mode fills the first and
            // third and leaves the middle open.
            count = winding ? count + crossings[i].dir : count + 1;
            const bool inside = winding ? count != 0 : (count & 1) != 0;
            if (inside) {
                // Pixels whose centres lie inside [x0, x1).
                const int x0 = int(std::ceil(crossings[i].x - 0.5));
                const int x1 = int(std::ceil(crossings[i + 1].x - 0.5));
                // A span from 2.3 to 5.7 becomes 2 to 6, the pixels with centres 2.5 to 5.5. One
                // that falls between two centres covers no pixel and is dropped.
                if (x1 > x0) {
                    spans.push_back(RECT{x0, y, x1, y + 1});
                }
            }
        }
    }
    return Region::FromRects(spans);
}

// The width and height are the full diameters of the corner ellipse, limited to the size of the
// rectangle; reversed edges are swapped first.
Region RoundRectRegion(int left, int top, int right, int bottom, int width, int height) {
    if (right < left) {
        std::swap(left, right);
    }
    if (bottom < top) {
        std::swap(top, bottom);
    }
    width = std::min(std::abs(width), right - left);
    height = std::min(std::abs(height), bottom - top);
    // Corners this small are left square, which also keeps the division by ry below away from
    // zero.
    if (width <= 1 || height <= 1) {
        return Region(RECT{left, top, right, bottom});
    }
    const double rx = width / 2.0;
    const double ry = height / 2.0;
    std::vector<RECT> spans;
    for (int y = top; y < bottom; ++y) {
        const double cy = y + 0.5;
        double inset = 0;
        double dy = 0;
        // dy is how far the row's centre lies above the upper corner centres or below the lower
        // ones; it stays 0 in the straight middle part.
        if (cy < top + ry) {
            dy = top + ry - cy;
        } else if (cy > bottom - ry) {
            dy = cy - (bottom - ry);
        }
        if (dy > 0) {
            // With 10 by 10 corners on a rectangle from 0 to 20, the top row has dy = 4.5, t =
            // 0.19 and an inset of about 2.82, so it runs from 3 to 17.
            const double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
            inset = rx - rx * std::sqrt(t);
        }
        const int x0 = int(std::ceil(left + inset - 0.5));
        const int x1 = int(std::ceil(right - inset - 0.5));
        if (x1 > x0) {
            spans.push_back(RECT{x0, y, x1, y + 1});
        }
    }
    return Region::FromRects(spans);
}

// Corner diameters as large as the rectangle leave no straight sides, so the four arcs form an
// ellipse.
Region EllipseRegion(int left, int top, int right, int bottom) {
    return RoundRectRegion(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

} // namespace gui

using namespace gui;

static std::shared_ptr<RegionObject> Rgn(HRGN handle) {
    return LookupObjectAs<RegionObject>(handle);
}

static HRGN NewRegion(Region region) {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    return static_cast<HRGN>(InsertObject(object));
}

// The corners may come in any order; they are sorted here because Region turns reversed ones into
// an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(Region(
        RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)}));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// The max keeps an empty rectangle empty: with left = right = 5, right - 1 would be 4, and
// RoundRectRegion would swap the edges into a column one pixel wide.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse, int heightEllipse) {
    // As on Windows, the region leaves out the right column and the bottom row of the rectangle (callers
    // pass right + 1 and bottom + 1 to cover a whole window).
    return NewRegion(RoundRectRegion(left, top, std::max(right - 1, left), std::max(bottom - 1, top),
                                     widthEllipse, heightEllipse));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return NewRegion(EllipseRegion(left, top, right, bottom));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    if (points == nullptr || count < 0) {
        return nullptr;
    }
    return NewRegion(PolygonRegion(std::vector<POINT>(points, points + count), fillMode == WINDING));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto d = Rgn(dest);
    auto ra = Rgn(a);
    if (!d || !ra) {
        return ERROR;
    }
    // Worked out in a copy, so dest may be the same region as a or b, and a failure leaves dest
    // untouched.
    Region result = ra->region;
    // RGN_COPY does not look at b, so it may be null there.
    if (mode != RGN_COPY) {
        auto rb = Rgn(b);
        if (!rb) {
            return ERROR;
        }
        switch (mode) {
        case RGN_AND:
            result.Intersect(rb->region);
            break;
        case RGN_OR:
            result.Unite(rb->region);
            break;
        case RGN_XOR:
            result.Xor(rb->region);
            break;
        case RGN_DIFF:
            result.Subtract(rb->region);
            break;
        default:
            return ERROR;
        }
    }
    d->region = result;
    return d->region.Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = Rgn(region);
    if (!r) {
        return FALSE;
    }
    r->region = Region(RECT{left, top, right, bottom});
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = Rgn(region);
    if (!r) {
        return ERROR;
    }
    r->region.Translate(dx, dy);
    return r->region.Complexity();
}

int GetRgnBox(HRGN region, LPRECT rect) {
    auto r = Rgn(region);
    if (!r || rect == nullptr) {
        return ERROR;
    }
    *rect = r->region.Box();
    return r->region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = Rgn(region);
    return r && r->region.Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = Rgn(region);
    return r && rect != nullptr && r->region.Overlaps(*rect);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = Rgn(a);
    auto rb = Rgn(b);
    return ra && rb && ra->region == rb->region;
}
