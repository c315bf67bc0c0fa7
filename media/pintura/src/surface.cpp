/*
 * Keeps pictures of eight pixel layouts in even-sized memory blocks and moves them between such
 * blocks, BGRA buffers and windows. Make lays out the block that the fill and copy functions and
 * Planes later address through pitch, height and Plane, so it has to succeed first. Blt and ToBgra
 * both end in Scale, which clips the source and runs a libswscale context fitted to the current
 * sizes and formats. Show hands planar pictures to the window layer directly and turns packed ones
 * into BGRA first. A Blitter reuses its context and scratch buffer between calls, so calls on one
 * instance must not overlap.
 */
#include "surface.h"

#include "platform/gui/user.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace pintura {

bool PlanarType(int type) {
    return type == PIC_YV12 || type == PIC_I420;
}

int BytesPerPixel(int type) {
    switch (type) {
    case PIC_UYVY:
    case PIC_YUY2:
    case PIC_RGB565:
    case PIC_RGB555:
        return 2;
    case PIC_RGB32:
        return 4;
    case PIC_RGB24:
        return 3;
    default:
        return 1;
    }
}

// Counted over two pixels because the planar types take 12 bits a pixel: 3 bytes for two, but no
// whole number for one.
int BytesPer2Pixel(int type) {
    switch (type) {
    case PIC_YV12:
    case PIC_I420:
        return 3;
    case PIC_RGB32:
        return 8;
    case PIC_RGB24:
        return 6;
    default:
        return 4;
    }
}

bool Surface::Make(int pictureType, int w, int h, int surfaceType) {
    // The range test relies on the picture types being consecutive numbers. A refusal comes before
    // the first assignment, so the surface keeps what it had.
    if (pictureType < PIC_YV12 || pictureType > PIC_RGB24 || w <= 0 || h <= 0)
        return false;
    type = pictureType;
    surType = surfaceType;
    width = (w + 1) & ~1;
    height = (h + 1) & ~1;
    pitch = width * BytesPerPixel(type);
    const size_t bytes = size_t(pitch) * height;
    // A planar picture is its Y plane plus two chroma planes a quarter that size, hence 3/2:
    // 703x575 becomes 704x576, with 405504 bytes of Y and 608256 in total. The even sizes keep
    // these divisions exact.
    mem.assign(PlanarType(type) ? bytes * 3 / 2 : bytes, 0);
    return true;
}

DRAW_SURFACE_INFO Surface::Info() const {
    DRAW_SURFACE_INFO info{};
    info.nSurType = surType;
    info.nWidth = width;
    info.nHeight = height;
    info.nPitch = pitch;
    // The pointer leads straight into mem: writes through it change the picture, and a later Make
    // or Free can leave it dangling.
    info.pSurface = const_cast<uint8_t*>(mem.data());
    info.nPicType = type;
    info.nBytesPer2Pixel = BytesPer2Pixel(type);
    info.nUVPitch = PlanarType(type) ? pitch / 2 : 0;
    return info;
}

// Planes lie back to back, at offsets 0, 405504 and 506880 for 704x576. Packed types have plane 0
// alone; a higher index would point past their data.
uint8_t* Surface::Plane(int i) {
    uint8_t* p = mem.data();
    if (i >= 1)
        p += size_t(pitch) * height;
    if (i >= 2)
        p += size_t(pitch / 2) * (height / 2);
    return p;
}

DWORD FillColorToSurface(Surface& s, COLORREF color) {
    if (!s.Exists())
        return DRAW_ERR_STATE;
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    // Fixed-point conversion with weights scaled by 256; the 128 inside the shift rounds. White
    // gives 56228 >> 8 = 219, plus 16 = 235, with U and V at 128; black gives Y 16.
    const uint8_t y = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    const uint8_t u = uint8_t(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128);
    const uint8_t v = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    const size_t size = size_t(s.pitch) * s.height;
    uint8_t* p = s.mem.data();
    // One group of four bytes covers two UYVY or YUY2 pixels, or one RGB32 pixel. The even width
    // makes the pitch a multiple of 4, so no bytes are left over.
    auto words = [&](const uint8_t(&bytes)[4], size_t count) {
        for (size_t i = 0; i < count; ++i)
            std::memcpy(p + 4 * i, bytes, 4);
    };
    switch (s.type) {
    case PIC_YV12:
    case PIC_I420: {
        std::memset(p, y, size);
        std::memset(p + size, s.type == PIC_YV12 ? v : u, size / 4);
        std::memset(p + size + size / 4, s.type == PIC_YV12 ? u : v, size / 4);
        break;
    }
    case PIC_UYVY:
        words({u, y, v, y}, size / 4);
        break;
    case PIC_YUY2:
        words({y, u, y, v}, size / 4);
        break;
    case PIC_RGB32:
        words({uint8_t(b), uint8_t(g), uint8_t(r), 0}, size / 4);
        break;
    case PIC_RGB565:
    case PIC_RGB555: {
        // Keeps the top bits of each channel: 200, 100, 50 become 25, 25, 6 in 565 form, which is
        // 0xCB26, and 25, 12, 6 in 555 form, which is 0x6586.
        const uint16_t w = s.type == PIC_RGB565 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                                : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        for (size_t i = 0; i < size / 2; ++i)
            std::memcpy(p + 2 * i, &w, 2);
        break;
    }
    case PIC_RGB24:
        for (size_t i = 0; i < size / 3; ++i) {
            p[3 * i] = uint8_t(b);
            p[3 * i + 1] = uint8_t(g);
            p[3 * i + 2] = uint8_t(r);
        }
        break;
    default:
        return DRAW_ERR_PIC_TYPE;
    }
    return DRAW_OK;
}

// Planar sources are read at the surface's even width and height, with nLineSize ignored, so the
// caller's buffer must be laid out for the rounded size. pY must point to a picture; it is not
// tested here.
DWORD FillSecondSurface(Surface& s, const DRAW_IMAGE& img) {
    if (!s.Exists())
        return DRAW_ERR_STATE;
    const int W = s.width, H = s.height, P = s.pitch;
    if (PlanarType(s.type)) {
        for (int row = 0; row < H; ++row)
            std::memcpy(s.Plane(0) + size_t(row) * P, img.pY + size_t(row) * W, size_t(W));
        // Planes given as null follow the previous one in the caller's buffer.
        const BYTE* first = s.type == PIC_YV12 ? img.pV : img.pU;
        if (first == nullptr)
            first = img.pY + size_t(W) * H;
        const BYTE* second = s.type == PIC_YV12 ? img.pU : img.pV;
        if (second == nullptr)
            second = first + size_t(W / 2) * (H / 2);
        const BYTE* from[2] = {first, second};
        for (int plane = 0; plane < 2; ++plane)
            for (int row = 0; row < H / 2; ++row)
                std::memcpy(s.Plane(plane + 1) + size_t(row) * (P / 2), from[plane] + size_t(row) * (W / 2),
                            size_t(W / 2));
        return DRAW_OK;
    }
    if (img.nLineSize == P) {
        std::memcpy(s.mem.data(), img.pY, size_t(H) * P);
        return DRAW_OK;
    }
    if (img.nLineSize <= 0)
        return DRAW_ERR_PARAM;
    // Each line copy is bounded by the surface's line.
    const size_t line = size_t(std::min(img.nLineSize, P));
    // With a pitch of 20 and source lines of 26, source offsets 0, 26, 52 go to 0, 20, 40 and six
    // bytes a line are skipped. When source lines are shorter, the tail of each surface row keeps
    // its old bytes.
    for (int row = 0; row < H; ++row)
        std::memcpy(s.mem.data() + size_t(row) * P, img.pY + size_t(row) * img.nLineSize, line);
    return DRAW_OK;
}

namespace {

AVPixelFormat Format(int type) {
    switch (type) {
    case PIC_YV12:
    case PIC_I420:
        return AV_PIX_FMT_YUV420P;
    case PIC_UYVY:
        return AV_PIX_FMT_UYVY422;
    case PIC_YUY2:
        return AV_PIX_FMT_YUYV422;
    case PIC_RGB32:
        return AV_PIX_FMT_BGR0;
    case PIC_RGB565:
        return AV_PIX_FMT_RGB565LE;
    case PIC_RGB555:
        return AV_PIX_FMT_RGB555LE;
    case PIC_RGB24:
        return AV_PIX_FMT_BGR24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Plane pointers and pitches of a surface rectangle in libswscale's order (Y, U, V). Rectangles
// start on even pixels so that chroma lines up.
void Planes(const Surface& s, const RECT& r, const uint8_t* planes[4], int strides[4]) {
    const int x = int(r.left) & ~1, y = int(r.top) & ~1;
    const int bpp = BytesPerPixel(s.type);
    planes[0] = s.Plane(0) + size_t(y) * s.pitch + size_t(x) * bpp;
    strides[0] = s.pitch;
    planes[1] = planes[2] = planes[3] = nullptr;
    strides[1] = strides[2] = strides[3] = 0;
    if (PlanarType(s.type)) {
        // YV12 stores V before U, so U is plane 2 there and plane 1 in I420; 3 - u is the other
        // one. This swap lets Format and Show treat both types as the same layout.
        const int u = s.type == PIC_YV12 ? 2 : 1, v = 3 - u;
        planes[1] = s.Plane(u) + size_t(y / 2) * (s.pitch / 2) + x / 2;
        planes[2] = s.Plane(v) + size_t(y / 2) * (s.pitch / 2) + x / 2;
        strides[1] = strides[2] = s.pitch / 2;
    }
}

// Clamps edge by edge and does not reorder them: a rectangle wholly outside comes out empty and a
// reversed one is not straightened, so sizes still need a test afterwards.
RECT Clip(RECT r, const Surface& s) {
    r.left = std::clamp<LONG>(r.left, 0, s.width);
    r.right = std::clamp<LONG>(r.right, 0, s.width);
    r.top = std::clamp<LONG>(r.top, 0, s.height);
    r.bottom = std::clamp<LONG>(r.bottom, 0, s.height);
    return r;
}

} // namespace

Blitter::~Blitter() {
    sws_freeContext(sws_);
}

bool Blitter::Scale(const Surface& src, RECT from, int dstFormat, uint8_t* const planes[4],
                    const int strides[4], int w, int h) {
    from = Clip(from, src);
    // Measured from the even left and top that Planes starts at: left 5 and right 15 read from
    // pixel 4, 11 wide.
    const int sw = int(from.right - (from.left & ~1)), sh = int(from.bottom - (from.top & ~1));
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0)
        return false;
    // Returns the same context while the parameters match; otherwise it frees the old one and
    // makes another. The result must therefore replace sws_ even when it is null.
    sws_ = sws_getCachedContext(sws_, sw, sh, Format(src.type), w, h, AVPixelFormat(dstFormat), SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (sws_ == nullptr)
        return false;
    const uint8_t* in[4];
    int inStride[4];
    Planes(src, from, in, inStride);
    sws_scale(sws_, in, inStride, 0, sh, planes, strides);
    return true;
}

bool Blitter::Blt(const Surface& src, RECT from, Surface& dst, RECT to) {
    to = Clip(to, dst);
    const uint8_t* out[4];
    int outStride[4];
    Planes(dst, to, out, outStride);
    uint8_t* planes[4] = {const_cast<uint8_t*>(out[0]), const_cast<uint8_t*>(out[1]),
                          const_cast<uint8_t*>(out[2]), nullptr};
    // The target size is rounded down to even so that chroma stays inside it: 10 to 21 is written
    // 10 wide, and a one-pixel strip becomes 0, which Scale refuses.
    const int w = int(to.right - (to.left & ~1)), h = int(to.bottom - (to.top & ~1));
    return Scale(src, from, Format(dst.type), planes, outStride, w & ~1, h & ~1);
}

bool Blitter::ToBgra(const Surface& src, RECT from, uint8_t* bgra, int width, int height, int stride) {
    uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return Scale(src, from, AV_PIX_FMT_BGRA, planes, strides, width, height);
}

bool Blitter::Show(HWND hwnd, const Surface& src, RECT from, RECT to) {
    from = Clip(from, src);
    gui::VideoPicture pic;
    if (PlanarType(src.type)) {
        // Planar pictures go to the window's video path as they are; it scales them.
        const uint8_t* planes[4];
        int strides[4];
        Planes(src, from, planes, strides);
        pic.format = gui::VideoPicture::Format::I420;
        pic.width = int(from.right - (from.left & ~1));
        pic.height = int(from.bottom - (from.top & ~1));
        for (int i = 0; i < 3; ++i) {
            pic.planes[i] = planes[i];
            pic.strides[i] = strides[i];
        }
    } else {
        const int w = int(from.right - (from.left & ~1)), h = int(from.bottom - (from.top & ~1));
        if (w <= 0 || h <= 0)
            return false;
        scratch_.resize(size_t(w) * h * 4);
        // Same size in and out, so this step only converts the format; stretching to the target
        // rectangle is left to the window layer. The picture borrows scratch_, which must stay
        // unchanged until the call below returns.
        if (!ToBgra(src, from, scratch_.data(), w, h, w * 4))
            return false;
        pic.format = gui::VideoPicture::Format::BGRA;
        pic.width = w;
        pic.height = h;
        pic.planes[0] = scratch_.data();
        pic.strides[0] = w * 4;
    }
    return gui::ShowVideoPicture(hwnd, pic, &to);
}

} // namespace pintura
