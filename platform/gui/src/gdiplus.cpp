/*
 * Provides GDI+ images, bitmaps, graphics, fonts and the flat functions on top of gui::Picture
 * pixel buffers and GDI device contexts. Images are decoded into a Picture with plain, not
 * premultiplied, ARGB pixels. Image draws, rectangle fills and text all become a Picture handed to
 * Graphics::Draw, which resamples it to premultiplied pixels and blends them into a device context
 * or another image. GdiplusStartup has to come before any image or graphics is constructed, as the
 * constructors check the session count. Errors stay recorded in each object until GetLastStatus
 * reads them.
 */
#include "platform/gui/gdiplus.h"

#include "gdi_internal.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Successful startups minus shutdowns. It is atomic because sessions may be opened and closed from
// several threads.
std::atomic<int> g_sessions{0};

// Asked when images and graphics are constructed. Draw does not ask again, so a graphics made
// earlier goes on drawing after the last shutdown.
bool Running() {
    return g_sessions.load() > 0;
}

// Class ids of the encoders (values of this system).
constexpr CLSID kBmpEncoder = {0x7A5E0002, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01}};
constexpr CLSID kJpegEncoder = {0x7A5E0002, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02}};
constexpr CLSID kPngEncoder = {0x7A5E0002, 0x0001, 0x4C31, {0x9B, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03}};
// Applies when the caller passes no quality parameter to Save.
constexpr int kDefaultJpegQuality = 75;

// GetImageEncoders copies these entries as they are, so the strings a caller receives point at
// literals here and must not be freed. An encoder added to the table also needs a branch in
// FormatOfEncoder, or Save will refuse its id.
const Gdiplus::ImageCodecInfo kEncoders[] = {
    {kBmpEncoder, kBmpEncoder, u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB", u"image/bmp",
     ImageCodecFlagsEncoder | ImageCodecFlagsBuiltin, 1, 0, 0, nullptr, nullptr},
    {kJpegEncoder, kJpegEncoder, u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg", ImageCodecFlagsEncoder | ImageCodecFlagsBuiltin, 1, 0, 0, nullptr, nullptr},
    {kPngEncoder, kPngEncoder, u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png",
     ImageCodecFlagsEncoder | ImageCodecFlagsBuiltin, 1, 0, 0, nullptr, nullptr},
};
constexpr UINT kEncoderCount = UINT(std::size(kEncoders));

gui::PictureFormat FormatOfEncoder(const CLSID& clsid) {
    if (clsid == kBmpEncoder) {
        return gui::PictureFormat::Bmp;
    }
    if (clsid == kJpegEncoder) {
        return gui::PictureFormat::Jpeg;
    }
    if (clsid == kPngEncoder) {
        return gui::PictureFormat::Png;
    }
    return gui::PictureFormat::Unknown;
}

// Divides by 255 to the nearest whole number. For v = 25600 the exact quotient is 100.39 and the
// result is 25727 / 255 = 100.
uint32_t Div255(uint32_t v) {
    return (v + 127) / 255;
}

// Scales each colour channel by the alpha: a channel of 200 at alpha 128 becomes 100. Opaque
// pixels come back unchanged, and fully transparent ones become 0 whatever their colour was.
uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) {
        return p;
    }
    return a << 24 | Div255(((p >> 16) & 0xFF) * a) << 16 | Div255(((p >> 8) & 0xFF) * a) << 8 |
           Div255((p & 0xFF) * a);
}

// Premultiplied samples of a picture for the block [x0, x0 + w) x [y0, y0 + h) of a destination
// rectangle of fullW x fullH pixels onto which the source rectangle is mapped. Destination pixel
// centres that fall outside the picture are transparent.
std::vector<uint32_t> Resample(const gui::Picture& src, double sx, double sy, double sw, double sh, int fullW,
                               int fullH, int x0, int y0, int w, int h, bool smooth) {
    // Starts out transparent, so the pixels skipped below need no write of their own.
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    // Unscaled whole-pixel copies sample pixel centres exactly, and a single pixel is the same
    // everywhere: no need to interpolate.
    if ((sw == fullW && sh == fullH && sx == std::floor(sx) && sy == std::floor(sy)) ||
        (src.width == 1 && src.height == 1)) {
        smooth = false;
    }
    // Coordinates are clamped, so interpolation at the border repeats the edge pixels. A picture
    // without alpha gets an opaque top byte, whatever is stored there. Premultiplying before the
    // interpolation keeps the colour of transparent neighbours from bleeding into visible ones.
    const auto pixel = [&](int x, int y) {
        x = std::clamp(x, 0, src.width - 1);
        y = std::clamp(y, 0, src.height - 1);
        const uint32_t p = src.Row(y)[x];
        return Premultiply(src.hasAlpha ? p : p | 0xFF000000u);
    };
    for (int j = 0; j < h; ++j) {
        // Maps the centre of the destination row to the source. Two source rows stretched over
        // four give 0.25, 0.75, 1.25 and 1.75, that is the rows 0, 0, 1, 1. With a mirrored source
        // sh is negative and sy is the far edge: sy = 2 and sh = -2 over two rows give 1.5 and
        // 0.5, so the rows come out reversed.
        const double v = sy + (y0 + j + 0.5) * sh / fullH;
        if (v < 0 || v >= src.height) {
            continue;
        }
        uint32_t* row = out.data() + size_t(j) * size_t(w);
        for (int i = 0; i < w; ++i) {
            const double u = sx + (x0 + i + 0.5) * sw / fullW;
            if (u < 0 || u >= src.width) {
                continue;
            }
            if (!smooth) {
                // Truncating is the same as rounding down here, since negative positions were
                // skipped above.
                row[i] = pixel(int(u), int(v));
                continue;
            }
            // Pixel centres lie at half positions, so half a pixel is taken off to find the left
            // and upper neighbours. For u = 1.25, fu is 0.75, which weighs pixel 0 with a quarter
            // and pixel 1 with three quarters. For u below 0.5 the left neighbour is -1, which the
            // clamp in pixel() turns into 0.
            const double fu = u - 0.5;
            const double fv = v - 0.5;
            const int px = int(std::floor(fu));
            const int py = int(std::floor(fv));
            const double ax = fu - px;
            const double ay = fv - py;
            const uint32_t q[4] = {pixel(px, py), pixel(px + 1, py), pixel(px, py + 1),
                                   pixel(px + 1, py + 1)};
            // The four weights add up to 1, so an area of one colour keeps that colour.
            const double wt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
            uint32_t result = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                double c = 0;
                for (int k = 0; k < 4; ++k) {
                    c += wt[k] * double((q[k] >> shift) & 0xFF);
                }
                result |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
            }
            row[i] = result;
        }
    }
    return out;
}

// Lays premultiplied source pixels over a bitmap's non-premultiplied pixels (source-over).
void CompositeOver(gui::Picture& dst, int x, int y, const std::vector<uint32_t>& src, int w, int h) {
    for (int j = 0; j < h; ++j) {
        // There is no bounds check here: the caller must have cut the block to the destination
        // beforehand, as Graphics::Draw does.
        uint32_t* row = dst.Row(y + j) + x;
        const uint32_t* in = src.data() + size_t(j) * size_t(w);
        for (int i = 0; i < w; ++i) {
            const uint32_t s = in[i];
            const uint32_t sa = s >> 24;
            // Leaving the pixel alone keeps its exact value, which a trip through premultiplying
            // and back could change by rounding.
            if (sa == 0) {
                continue;
            }
            const uint32_t d = Premultiply(dst.hasAlpha ? row[i] : row[i] | 0xFF000000u);
            uint32_t premultiplied = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                // Source plus destination times the source's remaining transparency.
                // Half-transparent red (alpha 128, red 128) over opaque white gives red 128 + 127
                // = 255, green and blue 0 + 127 = 127, and alpha 255.
                const uint32_t c = ((s >> shift) & 0xFF) + Div255(((d >> shift) & 0xFF) * (255 - sa));
                premultiplied |= std::min<uint32_t>(c, 255) << shift;
            }
            const uint32_t a = premultiplied >> 24;
            uint32_t value = a << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                // Divides the alpha out again, rounding to nearest, because the destination stores
                // plain colours. The test for 0 keeps the division defined.
                const uint32_t c = a == 0 ? 0 : (((premultiplied >> shift) & 0xFF) * 255 + a / 2) / a;
                value |= std::min<uint32_t>(c, 255) << shift;
            }
            row[i] = value;
        }
    }
}

// A destination with a negative extent becomes a positive one with the source mirrored.
template <class T> void Unmirror(T& x, T& w, double& srcX, double& srcWidth) {
    // For x = 10 and w = -4 with the source from 0 to 8, the result is x = 6, w = 4, a source
    // start of 8 and a source width of -8. Resample then walks the source backwards from its far
    // edge.
    if (w < 0) {
        x += w;
        w = -w;
        srcX += srcWidth;
        srcWidth = -srcWidth;
    }
}

// Appends everything from the stream's current position to its end; the stream is not rewound
// first. If a read fails, the chunks read before it stay in the buffer.
bool ReadWholeStream(IStream* stream, std::vector<uint8_t>* bytes) {
    uint8_t chunk[65536];
    ULONG read = 0;
    // A read that fills less than the chunk marks the end. A stream of exactly 65536 bytes
    // therefore takes a second read that returns nothing.
    do {
        if (FAILED(stream->Read(chunk, sizeof(chunk), &read))) {
            return false;
        }
        bytes->insert(bytes->end(), chunk, chunk + read);
    } while (read == sizeof(chunk));
    return true;
}

} // namespace

namespace gui {

// Resamples just the bounding box of the visible area and then blends it rectangle by rectangle.
// Returns false when the DC is unknown, has no target or is monochrome, or when the picture is
// empty. A draw of zero size or one that is wholly clipped away counts as success.
bool DrawPicture(HDC dc, int x, int y, int w, int h, const Picture& picture, double srcX, double srcY,
                 double srcWidth, double srcHeight, bool smooth) {
    DeviceContext* c = LookupDC(dc);
    if (c == nullptr || !c->target || c->Mono() || picture.width <= 0 || picture.height <= 0) {
        return false;
    }
    // Has to come before the region is built, which needs the left edge below the right one.
    Unmirror(x, w, srcX, srcWidth);
    Unmirror(y, h, srcY, srcHeight);
    if (w == 0 || h == 0) {
        return true;
    }
    // Lives until the function returns, so the bracket is open before the first target pixel is
    // read and closes after the last one is written.
    DrawScope scope(*c);
    // Logical coordinates become device coordinates, and adding the DC's origin makes them surface
    // coordinates, in which both the effective clip and the target's rows are counted.
    const POINT device = c->ToDevice(x, y);
    const int left = device.x + c->origin.x;
    const int top = device.y + c->origin.y;
    // Far-out rectangles are cut to what a RECT holds; the clip keeps only pixels anyway.
    Region area(RECT{left, top, LONG(std::min<int64_t>(int64_t(left) + w, INT32_MAX)),
                     LONG(std::min<int64_t>(int64_t(top) + h, INT32_MAX))});
    area.Intersect(c->EffectiveClip());
    if (area.Empty()) {
        return true;
    }
    // The box's offset inside the full rectangle is passed on together with the full size.
    // Clipping therefore does not shift the scaling: a partly covered picture shows the same
    // pixels as an uncovered one.
    const RECT box = area.Box();
    const int boxWidth = box.right - box.left;
    const std::vector<uint32_t> pixels =
        Resample(picture, srcX, srcY, srcWidth, srcHeight, w, h, box.left - left, box.top - top, boxWidth,
                 box.bottom - box.top, smooth);
    // A DIB section keeps premultiplied alpha, which drawing here composes too (layered windows take
    // it from there); other targets hold colour only.
    const bool alpha = !c->target->dibBits.empty();
    // The box may span holes between the clip's rectangles, so the pixels are written per
    // rectangle and not for the whole box.
    for (const RECT& r : area.Rects()) {
        for (int py = r.top; py < r.bottom; ++py) {
            uint32_t* row = c->target->Row(py);
            const uint32_t* in = pixels.data() + size_t(py - box.top) * size_t(boxWidth);
            for (int px = r.left; px < r.right; ++px) {
                const uint32_t s = in[px - box.left];
                const uint32_t inverse = 255 - (s >> 24);
                if (inverse == 255) {
                    continue;
                }
                const uint32_t d = row[px];
                uint32_t out = 0;
                // Without alpha the loop stops at bit 16 and the top byte stays 0, which is what
                // GDI drawing leaves in a surface.
                for (int shift = 0; shift <= (alpha ? 24 : 16); shift += 8) {
                    const uint32_t v = ((s >> shift) & 0xFF) + Div255(((d >> shift) & 0xFF) * inverse);
                    out |= std::min<uint32_t>(v, 255) << shift;
                }
                row[px] = out;
            }
        }
    }
    return true;
}

} // namespace gui

namespace Gdiplus {

// Hands out the new session count as the token. GdiplusShutdown does not look at the token, so
// what matters is that each successful start is matched by one shutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (token == nullptr || input == nullptr) {
        return InvalidParameter;
    }
    if (input->GdiplusVersion != 1) {
        return UnsupportedGdiplusVersion;
    }
    if (output != nullptr) {
        *output = GdiplusStartupOutput{};
    }
    *token = ULONG_PTR(++g_sessions);
    return Ok;
}

VOID GdiplusShutdown(ULONG_PTR) {
    int sessions = g_sessions.load();
    // Lowers the count without letting it go below zero, even when several threads shut down at
    // once. A failed exchange loads the current count into sessions and tries again; a surplus
    // shutdown does nothing.
    while (sessions > 0 && !g_sessions.compare_exchange_weak(sessions, sessions - 1)) {
    }
}

// Callers ask here first, allocate that many bytes and pass both values on to GetImageEncoders.
Status GetImageEncodersSize(UINT* count, UINT* size) {
    if (count == nullptr || size == nullptr) {
        return InvalidParameter;
    }
    *count = kEncoderCount;
    *size = UINT(sizeof(kEncoders));
    return Ok;
}

Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
    // The count must match exactly, while the buffer may be larger than needed.
    if (encoders == nullptr || count != kEncoderCount || size < sizeof(kEncoders)) {
        return InvalidParameter;
    }
    std::copy(std::begin(kEncoders), std::end(kEncoders), encoders);
    return Ok;
}

// ---- Image ----

Image::Image(const WCHAR* filename, BOOL) {
    LoadFile(filename);
}

Image::Image(IStream* stream, BOOL) {
    LoadStream(stream);
}

// Called from constructors, which cannot return a status, so each failure is left in lastStatus_
// for the caller to query. The format is set after a successful decode.
void Image::LoadFile(const WCHAR* filename) {
    if (!Running()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    if (filename == nullptr) {
        lastStatus_ = InvalidParameter;
        return;
    }
    std::ifstream file(win32::NativePath(win32::WideToGbk(filename).c_str()), std::ios::binary);
    if (!file) {
        lastStatus_ = FileNotFound;
        return;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (!gui::DecodePicture(bytes.data(), bytes.size(), &picture_)) {
        lastStatus_ = UnknownImageFormat;
        return;
    }
    format_ = picture_.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

// Reads the stream from where it stands. A null stream and a failed read are both reported as
// InvalidParameter, while data that cannot be decoded gives UnknownImageFormat.
void Image::LoadStream(IStream* stream) {
    if (!Running()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    std::vector<uint8_t> bytes;
    if (stream == nullptr || !ReadWholeStream(stream, &bytes)) {
        lastStatus_ = InvalidParameter;
        return;
    }
    if (!gui::DecodePicture(bytes.data(), bytes.size(), &picture_)) {
        lastStatus_ = UnknownImageFormat;
        return;
    }
    format_ = picture_.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

// Returns an object even when loading failed, so callers have to check GetLastStatus and not the
// pointer. The caller deletes the object.
Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Image(filename, useEmbeddedColorManagement);
}

Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
    return new Image(stream, useEmbeddedColorManagement);
}

// Records failures but does not let a success wipe out an earlier one, so the error of a call in
// the middle of a sequence can still be found at the end. A later failure replaces an earlier one.
Status LastStatus::SetStatus(Status status) {
    if (status != Ok) {
        lastStatus_ = status;
    }
    return status;
}

// Reading the status also resets it to Ok: a second call in a row reports Ok.
Status LastStatus::GetLastStatus() {
    const Status status = lastStatus_;
    lastStatus_ = Ok;
    return status;
}

UINT Image::GetWidth() {
    return UINT(picture_.width);
}

UINT Image::GetHeight() {
    return UINT(picture_.height);
}

PixelFormat Image::GetPixelFormat() {
    return format_;
}

// Shared by both Save methods. It returns its status without recording it; they do that.
Status Image::Encode(const CLSID* clsid, const EncoderParameters* params, std::vector<uint8_t>* bytes) {
    if (!Loaded() || clsid == nullptr) {
        return InvalidParameter;
    }
    const gui::PictureFormat format = FormatOfEncoder(*clsid);
    if (format == gui::PictureFormat::Unknown) {
        return FileNotFound; // no such encoder
    }
    int quality = kDefaultJpegQuality;
    if (params != nullptr) {
        // Parameters other than the quality are skipped, and if the quality is given more than
        // once the last one counts.
        for (UINT i = 0; i < params->Count; ++i) {
            const EncoderParameter& p = params->Parameter[i];
            if (p.Guid != EncoderQuality) {
                continue;
            }
            if (p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 || p.Value == nullptr) {
                return InvalidParameter;
            }
            const ULONG value = *static_cast<const ULONG*>(p.Value);
            // The value is unsigned, so a negative number stored by the caller arrives as a large
            // one and is refused here too.
            if (value > 100) {
                return InvalidParameter;
            }
            // A quality of 0 is accepted and raised to 1.
            quality = std::max<int>(1, int(value));
        }
    }
    return gui::EncodePicture(picture_, format, quality, bytes) ? Ok : GenericError;
}

Status Image::Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params) {
    if (filename == nullptr) {
        return SetStatus(InvalidParameter);
    }
    std::vector<uint8_t> bytes;
    // Encoding into memory comes before the file is opened, because opening truncates it. A failed
    // encoding thus leaves an existing file as it was.
    if (const Status status = Encode(clsid, params, &bytes); status != Ok) {
        return SetStatus(status);
    }
    std::ofstream file(win32::NativePath(win32::WideToGbk(filename).c_str()),
                       std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // After a failed open the stream is already in its error state and the write does nothing, so
    // this one test reports that case as well.
    return SetStatus(file ? Ok : Win32Error);
}

Status Image::Save(IStream* stream, const CLSID* clsid, const EncoderParameters* params) {
    if (stream == nullptr) {
        return SetStatus(InvalidParameter);
    }
    std::vector<uint8_t> bytes;
    if (const Status status = Encode(clsid, params, &bytes); status != Ok) {
        return SetStatus(status);
    }
    ULONG written = 0;
    // A stream that accepts fewer bytes than offered counts as failed, even if its Write reports
    // success.
    if (FAILED(stream->Write(bytes.data(), ULONG(bytes.size()), &written)) || written != bytes.size()) {
        return SetStatus(Win32Error);
    }
    return Ok;
}

// ---- Bitmap ----

Bitmap::Bitmap(const WCHAR* filename, BOOL) : Image() {
    LoadFile(filename);
}

Bitmap::Bitmap(IStream* stream, BOOL) : Image() {
    LoadStream(stream);
}

// The palette is ignored. The pixels are copied into a Picture, and if that fails the Picture is
// emptied so that nothing half converted remains.
Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) : Image() {
    format_ = PixelFormat32bppRGB;
    if (!Running()) {
        lastStatus_ = GdiplusNotInitialized;
    } else if (bitmap == nullptr || !gui::BitmapToPicture(bitmap, &picture_)) {
        picture_ = gui::Picture{};
        lastStatus_ = InvalidParameter;
    }
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : Image() {
    format_ = format;
    if (!Running()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    // Formats below 24 bits per pixel, such as indexed ones, are refused, since pixels are held
    // here as full 32-bit values.
    if (width <= 0 || height <= 0 || GetPixelFormatSize(format) < 24) {
        lastStatus_ = InvalidParameter;
        return;
    }
    picture_.width = width;
    picture_.height = height;
    picture_.hasAlpha = IsAlphaPixelFormat(format) != FALSE;
    // A bitmap with alpha starts fully transparent, one without starts opaque black.
    picture_.pixels.assign(size_t(width) * size_t(height), picture_.hasAlpha ? 0u : 0xFF000000u);
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL useIcm) {
    return new Bitmap(filename, useIcm);
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useIcm) {
    return new Bitmap(stream, useIcm);
}

Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
    return new Bitmap(bitmap, palette);
}

// Positions outside the bitmap are an error and leave *color untouched.
Status Bitmap::GetPixel(INT x, INT y, Color* color) {
    if (color == nullptr || x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) {
        return SetStatus(InvalidParameter);
    }
    const uint32_t p = picture_.Row(y)[x];
    *color = Color(picture_.hasAlpha ? p : p | 0xFF000000u);
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) {
        return SetStatus(InvalidParameter);
    }
    // Without an alpha channel the top byte is kept at 255, whatever alpha the colour carries.
    picture_.Row(y)[x] = picture_.hasAlpha ? color.GetValue() : color.GetValue() | 0xFF000000u;
    return Ok;
}

// A background with alpha 0 means no flattening: the picture is converted as it is. With any other
// alpha the picture is first laid over that colour.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* bitmap) {
    if (bitmap == nullptr || !Loaded()) {
        return SetStatus(InvalidParameter);
    }
    if (background.GetA() == 0) {
        *bitmap = gui::PictureToBitmap(picture_);
    } else {
        gui::Picture flat;
        flat.width = picture_.width;
        flat.height = picture_.height;
        // The background is made opaque, so of its alpha just the difference between zero and
        // non-zero matters.
        flat.pixels.assign(picture_.pixels.size(), background.GetValue() | 0xFF000000u);
        // CompositeOver expects premultiplied source pixels, while the picture holds plain ones.
        std::vector<uint32_t> premultiplied(picture_.pixels.size());
        std::transform(picture_.pixels.begin(), picture_.pixels.end(), premultiplied.begin(),
                       [&](uint32_t p) { return Premultiply(picture_.hasAlpha ? p : p | 0xFF000000u); });
        CompositeOver(flat, 0, 0, premultiplied, flat.width, flat.height);
        *bitmap = gui::PictureToBitmap(flat);
    }
    return SetStatus(*bitmap != nullptr ? Ok : OutOfMemory);
}

// ---- Graphics ----

Graphics::Graphics(HDC dc) : dc_(dc) {
    // Kept apart from lastStatus_, which GetLastStatus clears. Later calls on a graphics that
    // could not be set up can so report the original reason again.
    created_ = !Running() ? GdiplusNotInitialized : dc == nullptr ? InvalidParameter : Ok;
    if (created_ != Ok) {
        lastStatus_ = created_;
        dc_ = nullptr;
    }
}

// Drawing goes straight into the image's own pixels, so the image has to stay alive for as long as
// the graphics draws on it.
Graphics::Graphics(Image* image) : image_(image) {
    created_ = !Running()                             ? GdiplusNotInitialized
               : image == nullptr || !image->Loaded() ? InvalidParameter
                                                      : Ok;
    if (created_ != Ok) {
        lastStatus_ = created_;
        // With both targets null, Usable() turns false and the drawing methods stop at their first
        // check.
        image_ = nullptr;
    }
}

bool Graphics::Usable() const {
    return dc_ != nullptr || image_ != nullptr;
}

Status Graphics::Unusable() {
    return SetStatus(created_ != Ok ? created_ : InvalidParameter);
}

Graphics* Graphics::FromHDC(HDC dc) {
    return new Graphics(dc);
}

Graphics* Graphics::FromImage(Image* image) {
    return new Graphics(image);
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode == SmoothingModeInvalid) {
        return SetStatus(InvalidParameter);
    }
    smoothing_ = mode;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode == InterpolationModeInvalid) {
        return SetStatus(InvalidParameter);
    }
    interpolation_ = mode;
    return Ok;
}

// Image draws, fills and text meet here. The destination may have a negative width or height,
// which mirrors the source: DrawPicture sees to that for a device context, the code below for an
// image.
Status Graphics::Draw(const gui::Picture& source, double x, double y, double w, double h, double sx,
                      double sy, double sw, double sh, Unit unit) {
    if (!Usable()) {
        return Unusable();
    }
    if (source.width <= 0 || (unit != UnitPixel && unit != UnitWorld)) {
        return SetStatus(InvalidParameter);
    }
    // Destination edges fall on whole pixels.
    int left = int(std::lround(x));
    int top = int(std::lround(y));
    // The far edge is rounded, not the width, so rectangles that touch still touch afterwards. For
    // x = 10.4 and w = 5.3 the edges are 10 and 16, a width of 6, and a neighbour starting at 15.7
    // begins at 16.
    int width = int(std::lround(x + w)) - left;
    int height = int(std::lround(y + h)) - top;
    // Every mode but nearest neighbour gets the same bilinear interpolation.
    const bool smooth = interpolation_ != InterpolationModeNearestNeighbor;
    if (dc_ != nullptr) {
        return SetStatus(gui::DrawPicture(dc_, left, top, width, height, source, sx, sy, sw, sh, smooth)
                             ? Ok
                             : InvalidParameter);
    }
    gui::Picture& target = image_->picture_;
    Unmirror(left, width, sx, sw);
    Unmirror(top, height, sy, sh);
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    // The sum is made in 64 bits because left + width may exceed an int; the minimum with the
    // target's width brings it back into range.
    const int x1 = int(std::min<int64_t>(int64_t(left) + width, target.width));
    const int y1 = int(std::min<int64_t>(int64_t(top) + height, target.height));
    // A destination wholly outside the image, or one without extent, is no error.
    if (x0 >= x1 || y0 >= y1) {
        return Ok;
    }
    // The result is a buffer of its own, complete before the target is touched. An image can
    // therefore be drawn onto itself without reading pixels already overwritten.
    const std::vector<uint32_t> pixels =
        Resample(source, sx, sy, sw, sh, width, height, x0 - left, y0 - top, x1 - x0, y1 - y0, smooth);
    CompositeOver(target, x0, y0, pixels, x1 - x0, y1 - y0);
    return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    return DrawImage(image, REAL(x), REAL(y));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    if (image == nullptr) {
        return SetStatus(InvalidParameter);
    }
    const double w = image->GetWidth();
    const double h = image->GetHeight();
    // The size comes from the picture's pixels, so it is drawn one to one, without scaling.
    return Draw(image->picture_, x, y, w, h, 0, 0, w, h, UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& dest) {
    return DrawImage(image, REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height));
}

Status Graphics::DrawImage(Image* image, const RectF& dest) {
    return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    if (image == nullptr) {
        return SetStatus(InvalidParameter);
    }
    return Draw(image->picture_, x, y, width, height, 0, 0, image->GetWidth(), image->GetHeight(), UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                           Unit srcUnit) {
    if (image == nullptr) {
        return SetStatus(InvalidParameter);
    }
    // Source and destination have the same size, so whole source pixels are copied without
    // interpolation.
    return Draw(image->picture_, x, y, srcWidth, srcHeight, srcX, srcY, srcWidth, srcHeight, srcUnit);
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                           Unit srcUnit) {
    if (image == nullptr) {
        return SetStatus(InvalidParameter);
    }
    return Draw(image->picture_, dest.X, dest.Y, dest.Width, dest.Height, srcX, srcY, srcWidth, srcHeight,
                srcUnit);
}

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth,
                           REAL srcHeight, Unit srcUnit) {
    if (image == nullptr) {
        return SetStatus(InvalidParameter);
    }
    return Draw(image->picture_, dest.X, dest.Y, dest.Width, dest.Height, srcX, srcY, srcWidth, srcHeight,
                srcUnit);
}

Status Graphics::Fill(const Brush* brush, double x, double y, double w, double h) {
    // The cast yields null for a null brush as well as for a brush of another kind, and both end
    // as InvalidParameter below.
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (!Usable()) {
        return Unusable();
    }
    if (solid == nullptr) {
        return SetStatus(InvalidParameter);
    }
    Color color;
    solid->GetColor(&color);
    // The fill is a single pixel stretched over the rectangle. That way it shares rounding,
    // clipping and alpha blending with image draws, and Resample skips interpolation for a 1x1
    // source.
    gui::Picture dot;
    dot.width = dot.height = 1;
    dot.hasAlpha = true;
    dot.pixels.assign(1, color.GetValue());
    return Draw(dot, x, y, w, h, 0, 0, 1, 1, UnitPixel);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& rect) {
    return Fill(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect) {
    return Fill(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return Fill(brush, x, y, width, height);
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return Fill(brush, x, y, width, height);
}

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit) {
    // Sizes are turned into pixels at 96 per inch: 12 points give 12 * 96 / 72 = 16. Units without
    // a case are taken as pixels already.
    double pixels = emSize;
    switch (unit) {
    case UnitPoint:
        pixels = emSize * 96.0 / 72.0;
        break;
    case UnitInch:
        pixels = emSize * 96.0;
        break;
    case UnitMillimeter:
        pixels = emSize * 96.0 / 25.4;
        break;
    case UnitDocument:
        pixels = emSize * 96.0 / 300.0;
        break;
    default:
        break;
    }
    // Written as a negation so that a size that is not a number fails too, along with zero and
    // negative ones.
    if (familyName == nullptr || !(pixels > 0)) {
        status_ = InvalidParameter;
        return;
    }
    // A negative height asks for the em size (character height without internal leading).
    log_.lfHeight = -LONG(std::max(1L, std::lround(pixels)));
    log_.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    log_.lfItalic = (style & FontStyleItalic) ? 1 : 0;
    log_.lfUnderline = (style & FontStyleUnderline) ? 1 : 0;
    log_.lfStrikeOut = (style & FontStyleStrikeout) ? 1 : 0;
    log_.lfCharSet = DEFAULT_CHARSET;
    log_.lfQuality = ANTIALIASED_QUALITY;
    const std::string face = win32::WideToGbk(familyName);
    std::strncpy(log_.lfFaceName, face.c_str(), LF_FACESIZE - 1);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (!Usable()) {
        return Unusable();
    }
    if (string == nullptr || font == nullptr || font->GetLastStatus() != Ok || solid == nullptr) {
        return SetStatus(InvalidParameter);
    }
    // A negative length means the string ends at its terminating zero.
    const std::u16string_view wide =
        length < 0 ? std::u16string_view(string) : std::u16string_view(string, size_t(length));
    // The GDI text calls below take byte strings, so the lengths passed to them count GBK bytes,
    // not characters.
    const std::string text = win32::WideToGbk(wide);
    if (text.empty()) {
        return Ok;
    }
    // White text on black in a scratch bitmap gives each pixel's coverage.
    HDC scratch = CreateCompatibleDC(nullptr);
    HFONT hfont = CreateFontIndirect(&font->GetLogFont());
    HGDIOBJ oldFont = SelectObject(scratch, hfont);
    SIZE extent{};
    GetTextExtentPoint32(scratch, text.c_str(), int(text.size()), &extent);
    Status status = Ok;
    if (extent.cx > 0 && extent.cy > 0) {
        HBITMAP canvas = CreateBitmap(extent.cx, extent.cy, 1, 32, nullptr);
        HGDIOBJ oldBitmap = SelectObject(scratch, canvas);
        const RECT all{0, 0, extent.cx, extent.cy};
        // A bitmap created without initial bits has undefined content, and any leftover brightness
        // would count as coverage.
        FillRect(scratch, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetTextColor(scratch, RGB(255, 255, 255));
        SetBkMode(scratch, TRANSPARENT);
        TextOut(scratch, 0, 0, text.c_str(), int(text.size()));
        // Taken out of the DC before its pixels are read through the handle, and also so that it
        // can be deleted below.
        SelectObject(scratch, oldBitmap);
        gui::Picture glyphs;
        if (gui::BitmapToPicture(canvas, &glyphs)) {
            Color color;
            solid->GetColor(&color);
            const uint32_t rgb = color.GetValue() & 0xFFFFFFu;
            for (uint32_t& p : glyphs.pixels) {
                // The text is white on black, so the channels carry the coverage alike and green
                // stands for all of them. Coverage 128 with a brush alpha of 128 gives a pixel
                // alpha of 64. The colour stays unscaled because Resample premultiplies it.
                const uint32_t coverage = (p >> 8) & 0xFF;
                p = Div255(coverage * color.GetA()) << 24 | rgb;
            }
            // Without this Resample would treat each pixel as opaque, and the text would come out
            // as a filled block.
            glyphs.hasAlpha = true;
            status =
                Draw(glyphs, origin.X, origin.Y, extent.cx, extent.cy, 0, 0, extent.cx, extent.cy, UnitPixel);
        } else {
            status = SetStatus(GenericError);
        }
        DeleteObject(canvas);
    }
    // The old font goes back in first, since a font still selected into a DC must not be deleted.
    SelectObject(scratch, oldFont);
    DeleteObject(hfont);
    DeleteDC(scratch);
    return status;
}

// Replaces what is there and does not blend. In an image with alpha, clearing to a transparent
// colour therefore erases it.
Status Graphics::Clear(const Color& color) {
    if (!Usable()) {
        return Unusable();
    }
    if (image_ != nullptr) {
        gui::Picture& target = image_->picture_;
        std::fill(target.pixels.begin(), target.pixels.end(),
                  target.hasAlpha ? color.GetValue() : color.GetValue() | 0xFF000000u);
        return Ok;
    }
    RECT clip{};
    if (GetClipBox(dc_, &clip) == ERROR) {
        return SetStatus(InvalidParameter);
    }
    // A COLORREF has no alpha, so on a device context the colour is painted opaque, over the
    // bounds of the current clip.
    HBRUSH brush = CreateSolidBrush(color.ToCOLORREF());
    FillRect(dc_, &clip, brush);
    DeleteObject(brush);
    return Ok;
}

} // namespace Gdiplus

// ---- Flat interface ----

GpStatus GdipLoadImageFromFile(const WCHAR* filename, GpImage** image) {
    if (image == nullptr) {
        return Gdiplus::InvalidParameter;
    }
    *image = new Gdiplus::Image(filename);
    // The constructor cannot report failure itself, so its recorded status decides. On failure the
    // object is deleted and the caller's pointer set to null, so there is nothing left to dispose
    // of.
    const GpStatus status = (*image)->GetLastStatus();
    if (status != Gdiplus::Ok) {
        delete *image;
        *image = nullptr;
    }
    return status;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
    if (image == nullptr || width == nullptr) {
        return Gdiplus::InvalidParameter;
    }
    *width = image->GetWidth();
    return Gdiplus::Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
    if (image == nullptr || height == nullptr) {
        return Gdiplus::InvalidParameter;
    }
    *height = image->GetHeight();
    return Gdiplus::Ok;
}

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
    if (graphics == nullptr) {
        return Gdiplus::InvalidParameter;
    }
    *graphics = new Gdiplus::Graphics(dc);
    // Same pattern as for images: the caller receives a usable graphics or a null pointer,
    // together with the reason.
    const GpStatus status = (*graphics)->GetLastStatus();
    if (status != Gdiplus::Ok) {
        delete *graphics;
        *graphics = nullptr;
    }
    return status;
}

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height) {
    if (graphics == nullptr) {
        return Gdiplus::InvalidParameter;
    }
    // A null image is not checked here because DrawImage rejects it, and the failure is then
    // recorded in the graphics as well.
    return graphics->DrawImage(image, x, y, width, height);
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
    // Deleting a null pointer does nothing, so null is accepted and reported as Ok.
    delete graphics;
    return Gdiplus::Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
    // Frees an image made by GdipLoadImageFromFile. A graphics drawing into this image must not be
    // used afterwards.
    delete image;
    return Gdiplus::Ok;
}
