// Picture surfaces in memory and the blitter that stretches and converts between them and into
// windows (libswscale stands in for the display hardware's blitter).
#pragma once

#include "media/pintura/Pintura.h"

#include <cstdint>
#include <vector>

struct SwsContext;

namespace pintura {

bool PlanarType(int type);
// Bytes per pixel of the packed types; 1 for the planar ones (their Y plane).
int BytesPerPixel(int type);
int BytesPer2Pixel(int type);

struct Surface {
    int type = 0;
    int surType = SF_OFFSCREEN;
    int width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> mem;

    bool Exists() const { return type != 0; }
    // Width and height rounded up to even; false for a type outside 1..8.
    bool Make(int pictureType, int w, int h, int surfaceType);
    void Free() { *this = Surface{}; }
    DRAW_SURFACE_INFO Info() const;
    // Plane i (0 Y or packed, 1 the second plane, 2 the third) and its pitch.
    uint8_t* Plane(int i);
    const uint8_t* Plane(int i) const { return const_cast<Surface*>(this)->Plane(i); }
    int PlanePitch(int i) const { return i == 0 || !PlanarType(type) ? pitch : pitch / 2; }
};

// The whole surface in one colour, by the surface's picture type.
DWORD FillColorToSurface(Surface& s, COLORREF color);
// Copies one picture into the surface by its picture type.
DWORD FillSecondSurface(Surface& s, const DRAW_IMAGE& img);

// Stretches `from` of the source into `to` of the destination, converting the picture type.
class Blitter {
public:
    Blitter() = default;
    Blitter(const Blitter&) = delete;
    Blitter& operator=(const Blitter&) = delete;
    ~Blitter();
    bool Blt(const Surface& src, RECT from, Surface& dst, RECT to);
    // Into a window's client rectangle through the window layer's video path.
    bool Show(HWND hwnd, const Surface& src, RECT from, RECT to);
    // Into a top-down BGRA buffer (a DIB section's bits).
    bool ToBgra(const Surface& src, RECT from, uint8_t* bgra, int width, int height, int stride);

private:
    bool Scale(const Surface& src, RECT from, int dstFormat, uint8_t* const planes[4], const int strides[4],
               int w, int h);
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> scratch_;
};

} // namespace pintura
