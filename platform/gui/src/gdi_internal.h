// GDI objects and device contexts behind the handles.
#pragma once

#include "platform/gui/gdi.h"
#include "internal.h"

#include <cairo.h>
#include <pixman.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// A set of pixels as y-x banded rectangles.
class Region {
public:
    Region();
    explicit Region(const RECT& rect);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region();

    static Region FromRects(const std::vector<RECT>& rects);
    bool Empty() const;
    RECT Box() const;
    bool Contains(int x, int y) const;
    bool Overlaps(const RECT& rect) const;
    void Translate(int dx, int dy);
    void Intersect(const Region& other);
    void Intersect(const RECT& rect);
    void Unite(const Region& other);
    void Subtract(const Region& other);
    void Xor(const Region& other);
    std::vector<RECT> Rects() const;
    bool operator==(const Region& other) const;
    int Complexity() const; // NULLREGION, SIMPLEREGION or COMPLEXREGION

private:
    pixman_region32_t region_;
};

// Scanline fill of a polygon at pixel centres (the rule GDI fills by).
Region PolygonRegion(const std::vector<POINT>& points, bool winding);
Region EllipseRegion(int left, int top, int right, int bottom);
Region RoundRectRegion(int left, int top, int right, int bottom, int width, int height);

struct GdiObject : std::enable_shared_from_this<GdiObject> {
    virtual ~GdiObject() = default;
    virtual DWORD Type() const = 0;
    bool stock = false;
};

struct PenObject : GdiObject {
    DWORD Type() const override { return OBJ_PEN; }
    LOGPEN log{};
};

struct BitmapObject;

struct BrushObject : GdiObject {
    DWORD Type() const override { return OBJ_BRUSH; }
    LOGBRUSH log{};
    std::shared_ptr<BitmapObject> pattern;
    int sysColor = -1; // brushes of GetSysColorBrush
};

struct FontObject : GdiObject {
    DWORD Type() const override { return OBJ_FONT; }
    LOGFONT log{};
};

struct RegionObject : GdiObject {
    DWORD Type() const override { return OBJ_REGION; }
    Region region;
};

struct BitmapObject : GdiObject {
    ~BitmapObject() override;
    DWORD Type() const override { return OBJ_BITMAP; }
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;              // 1 for monochrome bitmaps: their pixels are only black or white
    cairo_surface_t* surface = nullptr; // RGB24; for DIB sections the top byte holds the DIB's alpha
    // DIB sections: the caller's view of the pixels, in DIB layout, kept in step with the surface.
    std::vector<BYTE> dibBits;
    BITMAPINFOHEADER dibHeader{};
    std::vector<RGBQUAD> dibColors;
    bool selected = false;
    uint32_t* Row(int y) const;
    int Stride() const;
    void SyncFromDib();
    void SyncToDib();
};

std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bitsPerPixel);
// The 1x1 monochrome bitmap a new memory DC holds.
HGDIOBJ DefaultBitmapHandle();

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
template <class T> std::shared_ptr<T> LookupObjectAs(HGDIOBJ handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// Pixel helpers: COLORREF is 0x00BBGGRR, surface pixels are 0xAARRGGBB. GDI drawing leaves the alpha
// byte at 0 (as it does on 32-bit DIB sections); only DIB bits written by the caller carry alpha.
inline uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

struct DcState {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BitmapObject> bitmap;
    HGDIOBJ penHandle = nullptr;
    HGDIOBJ brushHandle = nullptr;
    HGDIOBJ fontHandle = nullptr;
    HGDIOBJ bitmapHandle = nullptr;
    std::optional<Region> clip; // device coordinates
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    int charExtra = 0;
    // SetTextJustification: extra pixels spread over a count of break characters (blanks); `justifyUsed`
    // counts the breaks drawn since, so the remainder goes to the first ones.
    int justifyExtra = 0;
    int justifyBreaks = 0;
    int justifyUsed = 0;
    POINT current{0, 0};
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT brushOrg{0, 0};
    COLORREF dcBrushColor = 0xFFFFFF;
    COLORREF dcPenColor = 0;
};

struct DeviceContext {
    bool memory = false;
    bool screen = false; // GetDC(nullptr): released with ReleaseDC
    HWND hwnd = nullptr;
    bool wholeWindow = false;
    // Target pixels: the selected bitmap of a memory DC, or the surface of the window's top-level window.
    std::shared_ptr<BitmapObject> target;
    POINT origin{0, 0}; // surface position of device (0,0)
    Region visible;     // device coordinates; what of the window may be drawn
    DcState state;
    std::vector<DcState> saved;

    // Converts logical to device coordinates.
    POINT ToDevice(int x, int y) const {
        return POINT{x - state.windowOrg.x + state.viewportOrg.x,
                     y - state.windowOrg.y + state.viewportOrg.y};
    }
    // The drawable pixels, in surface coordinates.
    Region EffectiveClip() const;
    bool Mono() const { return target && target->bitsPerPixel == 1; }
};

DeviceContext* LookupDC(HDC dc);

// Window surfaces (top-level windows own one; children draw into their top-level's).
std::shared_ptr<BitmapObject> WindowSurface(Window* topLevel);
// Visible region of a window in its top-level surface, client area or whole window. Siblings above
// and children are left out where the windows' clip styles ask for it, or always with `clipAll`
// (video, which is drawn outside any paint and must never cover a window above it).
Region WindowVisibleRegion(Window* window, bool wholeWindow, bool clipAll = false);

// Drawing primitives shared by shapes, regions and blits (lock-free; pixels only).
void FillRegion(DeviceContext& dc, const Region& surfaceRegion, const BrushObject& brush,
                int rop2 = R2_COPYPEN);
// Result of a binary raster operation (R2_*) on 24-bit pixels.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dest);
Region TakeDamage();
void PaintRegionColor(DeviceContext& dc, const Region& surfaceRegion, COLORREF color, int rop2);
uint32_t DeviceColor(const DeviceContext& dc, COLORREF color);
// The brush's pixel at a surface position; *skip when the brush leaves it alone (hatch gaps, transparent).
uint32_t BrushPixel(const DeviceContext& dc, const BrushObject& brush, int x, int y, bool* skip);
void MarkDirty(DeviceContext& dc);

// Brackets every drawing call: brings DIB bits in before and out after, and reports damage.
class DrawScope {
public:
    explicit DrawScope(DeviceContext& dc);
    ~DrawScope();

private:
    DeviceContext& dc_;
};

// Copies the 32-bit pixels of `r` between two buffers that each show the desktop from their origin on.
void CopyPixels(uint8_t* to, int toStride, POINT toOrigin, const uint8_t* from, int fromStride,
                POINT fromOrigin, const RECT& r);
// Screen areas that changed since the desktop was last composed.
void AddDamage(const RECT& screen);
// Composes the desktop's windows into a frame buffer of the virtual desktop's size, within an area.
// `frame` shows the desktop from `origin` on (a monitor's framebuffer: its top-left corner).
void ComposeInto(cairo_surface_t* frame, const Region& area, POINT origin = POINT{0, 0});
// A bitmap of the virtual desktop's size holding the composed desktop within an area (screen DC reads).
std::shared_ptr<BitmapObject> SnapshotScreen(const RECT& area);

} // namespace gui
