/*
 * Keeps one process-wide table from GDI handle numbers to shared objects, and builds pens,
 * brushes, fonts, stock objects and bitmaps on top of it. A create call fills in an object and
 * inserts it; later calls turn the handle back into a shared pointer under the table's lock and
 * work on the object after the lock is released. Bitmap pixels live in a cairo RGB24 surface, and
 * the calls that move bits in or out share one pair of routines converting between that surface
 * and DIB rows. A DIB section also owns a byte buffer that the program can write directly, so
 * surface and buffer must be synchronised around reads and writes.
 */
#include "gdi_internal.h"

#include "platform/win32/error.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace gui {
namespace {

// The mutex guards both the map and the counter. Handle numbers go up in steps of 4, so the first
// object gets 0x20000 and the second 0x20004, and the number of a deleted object is not handed out
// again.
struct ObjectTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    uintptr_t next = 0x20000;
};

ObjectTable& Objects() {
    // The table is allocated once and never freed, so handles can still be looked up from
    // destructors of static objects that run at exit.
    static auto* table = new ObjectTable;
    return *table;
}

} // namespace

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object) {
    ObjectTable& t = Objects();
    std::lock_guard<std::mutex> guard(t.lock);
    // The number is taken and the counter moved under the same lock as the insertion, otherwise
    // two threads could get the same handle.
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    ObjectTable& t = Objects();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    // The caller receives its own reference. If another thread deletes the handle meanwhile, only
    // the table's reference goes and the object stays alive until the caller is done.
    return it == t.objects.end() ? nullptr : it->second;
}

BitmapObject::~BitmapObject() {
    // This drops one reference; cairo frees the pixels once no context holds the surface any more.
    if (surface != nullptr) {
        cairo_surface_destroy(surface);
    }
}

// The stride is in bytes, so the offset is added before the cast to 32-bit pixels. The row number
// is not checked here: callers test it against the height first, flush the surface before touching
// pixels and mark it dirty after writing them.
uint32_t* BitmapObject::Row(int y) const {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + size_t(y) * size_t(Stride()));
}

int BitmapObject::Stride() const {
    return cairo_image_surface_get_stride(surface);
}

std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bitsPerPixel) {
    auto bitmap = std::make_shared<BitmapObject>();
    // The recorded size may be 0, but the surface is made at least 1 by 1 so that there is a pixel
    // buffer to point into.
    bitmap->width = std::max(width, 0);
    bitmap->height = std::max(height, 0);
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
    // New bitmaps are black, as on Windows.
    cairo_surface_flush(bitmap->surface);
    std::memset(cairo_image_surface_get_data(bitmap->surface), 0,
                size_t(bitmap->Stride()) * size_t(std::max(height, 1)));
    // The pixels were changed without cairo's drawing calls, so cairo has to be told to drop
    // whatever it derived from the old contents.
    cairo_surface_mark_dirty(bitmap->surface);
    return bitmap;
}

// ---- DIB conversion ----

static int DibStride(int width, int bitCount) {
    // Rounds a row up to whole 32-bit units and returns bytes. For 3 pixels at 24 bits: 72 + 31 =
    // 103, 103 / 32 = 3, times 4 gives 12 bytes, of which 9 hold pixels and 3 are padding.
    return ((width * bitCount + 31) / 32) * 4;
}

// Copies DIB rows (in the layout the header describes) into the bitmap's pixels.
static int WriteDib(BitmapObject& bitmap, const BITMAPINFOHEADER& header, const RGBQUAD* colors,
                    const BYTE* bits, UINT startScan, UINT lines) {
    // Only the columns both sides have are copied; bitmap columns beyond the DIB's width keep
    // their old pixels.
    const int width = std::min<int>(header.biWidth, bitmap.width);
    // The sign of biHeight carries the row order: negative means the first row in memory is the
    // top one.
    const bool topDown = header.biHeight < 0;
    const int dibHeight = std::abs(header.biHeight);
    const int stride = DibStride(header.biWidth, header.biBitCount);
    cairo_surface_flush(bitmap.surface);
    int written = 0;
    for (UINT line = 0; line < lines; ++line) {
        const int dibRow = int(startScan + line); // scan lines count from the bottom for bottom-up DIBs
        if (dibRow >= dibHeight) {
            break;
        }
        const int y = topDown ? dibRow : dibHeight - 1 - dibRow;
        // A row outside the bitmap is skipped and not counted, but it still uses up its place in
        // the source, because the source offset follows the loop counter.
        if (y < 0 || y >= bitmap.height) {
            continue;
        }
        const BYTE* src = bits + size_t(line) * size_t(stride);
        uint32_t* dst = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            switch (header.biBitCount) {
            case 32:
                // All four bytes are taken over, so for a colour bitmap the fourth byte reaches
                // the surface too and can be read back for a DIB section.
                std::memcpy(&pixel, src + x * 4, 4);
                break;
            case 24:
                // DIB bytes are in the order blue, green, red, while the surface pixel has red in
                // bits 16 to 23.
                pixel = (uint32_t(src[x * 3 + 2]) << 16) | (uint32_t(src[x * 3 + 1]) << 8) | src[x * 3];
                break;
            case 16: {
                const uint16_t v = uint16_t(src[x * 2] | (src[x * 2 + 1] << 8));
                // Each channel has 5 bits and the top bit of the word is ignored. Widening repeats
                // the upper three bits at the bottom so that the full range is reached: 31 becomes
                // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                pixel = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
                break;
            }
            case 8:
            case 4:
            case 1: {
                int index;
                if (header.biBitCount == 8) {
                    index = src[x];
                } else if (header.biBitCount == 4) {
                    // The left pixel of each pair is in the high half of the byte: x = 0 shifts by
                    // 4, x = 1 by 0.
                    index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
                } else {
                    // The leftmost pixel is the top bit. For x = 10 this reads byte 1 and shifts
                    // by 7 - 2 = 5.
                    index = (src[x / 8] >> (7 - (x & 7))) & 1;
                }
                // Without a colour table, index 0 is black and every other index white, whatever
                // the depth.
                const RGBQUAD q = colors != nullptr ? colors[index]
                                                    : RGBQUAD{BYTE(index ? 255 : 0), BYTE(index ? 255 : 0),
                                                              BYTE(index ? 255 : 0), 0};
                pixel = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
                break;
            }
            default:
                // The depth is the same for all pixels, so an unsupported one leaves here at the
                // first pixel, before anything has been stored.
                return 0;
            }
            if (bitmap.bitsPerPixel == 1) {
                // Into a monochrome bitmap: nearer to white or to black.
                const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
                // The sum runs from 0 to 765. Grey 128 gives 384 and turns white, grey 127 gives
                // 381 and turns black.
                pixel = sum >= 384 ? 0xFFFFFFu : 0;
            }
            dst[x] = pixel;
        }
        ++written;
    }
    cairo_surface_mark_dirty(bitmap.surface);
    return written;
}

// Copies the bitmap's pixels out as DIB rows.
static int ReadDib(const BitmapObject& bitmap, const BITMAPINFOHEADER& header, BYTE* bits, UINT startScan,
                   UINT lines) {
    // Row numbering, clipping and strides work as in WriteDib, with source and target exchanged.
    const int width = std::min<int>(header.biWidth, bitmap.width);
    const bool topDown = header.biHeight < 0;
    const int dibHeight = std::abs(header.biHeight);
    const int stride = DibStride(header.biWidth, header.biBitCount);
    cairo_surface_flush(bitmap.surface);
    int read = 0;
    for (UINT line = 0; line < lines; ++line) {
        const int dibRow = int(startScan + line);
        if (dibRow >= dibHeight) {
            break;
        }
        const int y = topDown ? dibRow : dibHeight - 1 - dibRow;
        BYTE* dst = bits + size_t(line) * size_t(stride);
        // Clearing the row first gives zeros for padding, for columns beyond the bitmap and for
        // rows outside it. The 1-bit case depends on it too, as it only ever sets bits.
        std::memset(dst, 0, size_t(stride));
        // Such a row is delivered as zeros but does not count in the result.
        if (y < 0 || y >= bitmap.height) {
            continue;
        }
        const uint32_t* src = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            switch (header.biBitCount) {
            case 32: {
                // GDI leaves the fourth byte of pixels it drew at 0; DIB sections keep what the caller wrote.
                const uint32_t v = bitmap.dibBits.empty() ? (p & 0xFFFFFFu) : p;
                std::memcpy(dst + x * 4, &v, 4);
                break;
            }
            case 24:
                dst[x * 3] = BYTE(p);
                dst[x * 3 + 1] = BYTE(p >> 8);
                dst[x * 3 + 2] = BYTE(p >> 16);
                break;
            case 1:
                // Any colour but black sets the bit; there is no brightness threshold in this
                // direction. For x = 3 the mask is 0x80 >> 3 = 0x10.
                if ((p & 0xFFFFFF) != 0) {
                    dst[x / 8] |= BYTE(0x80 >> (x & 7));
                }
                break;
            default:
                // Only 32, 24 and 1 bits can be produced. Another depth ends the call with 0 at
                // the first pixel, when the first row of the target has already been cleared.
                return 0;
            }
        }
        ++read;
    }
    return read;
}

// Rebuilds the surface from the section's buffer, because a program writes through its pointer
// without any call that would announce the change. Anything drawn on the surface and not yet
// written back by SyncToDib is replaced. Does nothing for bitmaps without a buffer.
void BitmapObject::SyncFromDib() {
    if (!dibBits.empty()) {
        WriteDib(*this, dibHeader, dibColors.empty() ? nullptr : dibColors.data(), dibBits.data(), 0,
                 UINT(std::abs(dibHeader.biHeight)));
    }
}

// Carries surface pixels back into the section's buffer. The depth test lists what ReadDib can
// produce; without it, an 8-bit section would have a row of its buffer cleared and get no pixels
// in return.
void BitmapObject::SyncToDib() {
    if (!dibBits.empty() &&
        (dibHeader.biBitCount == 32 || dibHeader.biBitCount == 24 || dibHeader.biBitCount == 1)) {
        ReadDib(*this, dibHeader, dibBits.data(), 0, UINT(std::abs(dibHeader.biHeight)));
    }
}

} // namespace gui

using namespace gui;

// ---- pens, brushes, fonts ----

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<PenObject>();
    object->log = *pen;
    return static_cast<HPEN>(InsertObject(object));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // LOGPEN keeps the width in the x of a POINT. A negative width becomes 0.
    LOGPEN pen{UINT(style), POINT{std::max(width, 0), 0}, color};
    return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (brush == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<BrushObject>();
    object->log = *brush;
    // For a pattern brush lbHatch carries a bitmap handle. It is resolved now, and the call fails
    // if that gives nothing, so a pattern brush made here never enters the table without its
    // bitmap.
    if (brush->lbStyle == BS_PATTERN) {
        object->pattern = LookupObjectAs<BitmapObject>(reinterpret_cast<HGDIOBJ>(brush->lbHatch));
        if (!object->pattern) {
            return nullptr;
        }
    }
    return static_cast<HBRUSH>(InsertObject(object));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    LOGBRUSH brush{BS_HATCHED, color, ULONG_PTR(hatch)};
    return CreateBrushIndirect(&brush);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    // The bitmap handle travels in lbHatch, where CreateBrushIndirect expects it for this style.
    LOGBRUSH brush{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
    return CreateBrushIndirect(&brush);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (font == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<FontObject>();
    object->log = *font;
    // The caller's array may be filled to its last character, so a terminator is forced to keep
    // the name a valid C string.
    object->log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(InsertObject(object));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONT font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    // The DWORD arguments from here on are cut to their low byte, since LOGFONT stores them as
    // bytes.
    font.lfItalic = BYTE(italic);
    font.lfUnderline = BYTE(underline);
    font.lfStrikeOut = BYTE(strikeOut);
    font.lfCharSet = BYTE(charSet);
    font.lfOutPrecision = BYTE(outPrecision);
    font.lfClipPrecision = BYTE(clipPrecision);
    font.lfQuality = BYTE(quality);
    font.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (face != nullptr) {
        // A longer name is cut. The last byte is not touched by the copy and is still 0 from the
        // initialisation above.
        std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    }
    return CreateFontIndirect(&font);
}

// ---- system colours and stock objects ----

DWORD GetSysColor(int index) {
    // The position in the table is the colour index, so entries may be changed in place but not
    // inserted or reordered.
    static const COLORREF colors[] = {
        RGB(0xC8, 0xC8, 0xC8), RGB(0x3A, 0x6E, 0xA5), RGB(0x0A, 0x24, 0x6A), RGB(0x80, 0x80, 0x80),
        RGB(0xD4, 0xD0, 0xC8), RGB(0xFF, 0xFF, 0xFF), RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x00),
        RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0xD4, 0xD0, 0xC8), RGB(0xD4, 0xD0, 0xC8),
        RGB(0x80, 0x80, 0x80), RGB(0x0A, 0x24, 0x6A), RGB(0xFF, 0xFF, 0xFF), RGB(0xD4, 0xD0, 0xC8),
        RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80), RGB(0x00, 0x00, 0x00), RGB(0xD4, 0xD0, 0xC8),
        RGB(0xFF, 0xFF, 0xFF), RGB(0x40, 0x40, 0x40), RGB(0xD4, 0xD0, 0xC8), RGB(0x00, 0x00, 0x00),
        RGB(0xFF, 0xFF, 0xE1), RGB(0xB5, 0xB5, 0xB5), RGB(0x00, 0x00, 0x80), RGB(0xA6, 0xCA, 0xF0),
        RGB(0xC0, 0xC0, 0xC0), RGB(0x31, 0x6A, 0xC5), RGB(0xEC, 0xE9, 0xD8)};
    // An index out of range gives 0, which is also plain black as stored for index 6, so the
    // result alone does not reveal a bad index.
    if (index < 0 || index >= int(sizeof colors / sizeof colors[0])) {
        return 0;
    }
    return colors[index];
}

// Makes one brush per index on first use and returns the same handle from then on. The brush is
// marked as stock so that DeleteObject leaves it in the table; otherwise the cached handle could
// go dead. This lock is held while InsertObject takes the table's lock, so code holding the
// table's lock must not call here.
HBRUSH GetSysColorBrush(int index) {
    static std::mutex lock;
    static std::unordered_map<int, HBRUSH> brushes;
    std::lock_guard<std::mutex> guard(lock);
    auto it = brushes.find(index);
    if (it != brushes.end()) {
        return it->second;
    }
    auto object = std::make_shared<BrushObject>();
    object->log = LOGBRUSH{BS_SOLID, GetSysColor(index), 0};
    object->sysColor = index;
    object->stock = true;
    HBRUSH handle = static_cast<HBRUSH>(InsertObject(object));
    brushes[index] = handle;
    return handle;
}

HGDIOBJ GetStockObject(int index) {
    static HGDIOBJ stock[20] = {};
    static std::once_flag once;
    // The first caller builds the whole set while other threads wait. After that the array is only
    // read, which is why no lock is needed for the lookup below.
    std::call_once(once, [] {
        auto brush = [](UINT style, COLORREF color) {
            auto o = std::make_shared<BrushObject>();
            o->log = LOGBRUSH{style, color, 0};
            o->stock = true;
            return InsertObject(o);
        };
        auto pen = [](UINT style, COLORREF color) {
            auto o = std::make_shared<PenObject>();
            o->log = LOGPEN{style, POINT{0, 0}, color};
            o->stock = true;
            return InsertObject(o);
        };
        auto font = [](LONG height, LONG weight, const char* face) {
            auto o = std::make_shared<FontObject>();
            o->log.lfHeight = height;
            o->log.lfWeight = weight;
            o->log.lfCharSet = DEFAULT_CHARSET;
            std::strncpy(o->log.lfFaceName, face, LF_FACESIZE - 1);
            o->stock = true;
            return InsertObject(o);
        };
        stock[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        stock[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        stock[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        stock[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        stock[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
        stock[NULL_BRUSH] = brush(BS_NULL, 0);
        stock[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        stock[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        stock[NULL_PEN] = pen(PS_NULL, 0);
        stock[OEM_FIXED_FONT] = font(12, FW_NORMAL, "Terminal");
        stock[ANSI_FIXED_FONT] = font(12, FW_NORMAL, "Courier");
        stock[ANSI_VAR_FONT] = font(12, FW_NORMAL, "MS Sans Serif");
        stock[SYSTEM_FONT] = font(16, FW_BOLD, "System");
        // Shares the handle of SYSTEM_FONT, so this line has to come after the one that creates
        // it.
        stock[DEVICE_DEFAULT_FONT] = stock[SYSTEM_FONT];
        stock[SYSTEM_FIXED_FONT] = font(16, FW_NORMAL, "Fixedsys");
        // A negative height asks for the height of the characters, a positive one for the height
        // of the whole cell.
        stock[DEFAULT_GUI_FONT] = font(-11, FW_NORMAL, "MS Shell Dlg");
        stock[DC_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        stock[DC_PEN] = pen(PS_SOLID, 0);
        // A 1x1 monochrome bitmap is what a new memory DC holds.
        auto bitmap = MakeBitmap(1, 1, 1);
        // The one bitmap is shared by everyone who asks for it, so it must survive DeleteObject.
        bitmap->stock = true;
        stock[DEFAULT_PALETTE] = nullptr;
        // Index 9 lies between NULL_PEN (8) and OEM_FIXED_FONT (10) and has no stock constant of
        // its own. DefaultBitmapHandle uses the same number, so the two must change together.
        stock[9] = InsertObject(bitmap);
    });
    if (index < 0 || index >= 20) {
        return nullptr;
    }
    return stock[index];
}

namespace gui {
HGDIOBJ DefaultBitmapHandle() {
    return GetStockObject(9);
}
} // namespace gui

// ---- bitmaps ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size yields the shared 1x1 stock bitmap instead of failing. Deleting that handle
    // reports success and leaves it in place.
    if (width == 0 || height == 0) {
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    }
    // There are only two kinds of storage: monochrome, and 32 bits for every other depth.
    auto bitmap = MakeBitmap(width, height, bitsPerPixel == 1 ? 1 : 32);
    if (bits != nullptr) {
        BITMAPINFOHEADER header{
            sizeof(BITMAPINFOHEADER), width, -height, 1, WORD(bitsPerPixel), BI_RGB, 0, 0, 0, 0, 0};
        // Device bitmaps have rows padded to 16 bits; DIB rows to 32 bits.
        const int ddbStride = ((width * int(bitsPerPixel) + 15) / 16) * 2;
        const int dibStride = DibStride(width, int(bitsPerPixel));
        std::vector<BYTE> rows(size_t(dibStride) * size_t(height), 0);
        for (int y = 0; y < height; ++y) {
            std::memcpy(rows.data() + size_t(y) * dibStride,
                        static_cast<const BYTE*>(bits) + size_t(y) * ddbStride, size_t(ddbStride));
        }
        WriteDib(*bitmap, header, nullptr, rows.data(), 0, UINT(height));
    }
    return static_cast<HBITMAP>(InsertObject(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DeviceContext* context = LookupDC(dc);
    // A handle that yields no context is treated as a colour DC.
    const int bpp = context != nullptr && context->Mono() ? 1 : 32;
    if (width <= 0 || height <= 0) {
        return static_cast<HBITMAP>(DefaultBitmapHandle());
    }
    return static_cast<HBITMAP>(InsertObject(MakeBitmap(width, height, bpp)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (info == nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A negative height is allowed and means top-down rows, but 0 is not. Depths 4 and 16 are
    // refused here even though WriteDib can read them.
    if (h.biWidth <= 0 || h.biHeight == 0 ||
        (h.biBitCount != 1 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = MakeBitmap(h.biWidth, std::abs(h.biHeight), h.biBitCount == 1 ? 1 : 32);
    bitmap->dibHeader = h;
    // The buffer gets its final size here. Its address is handed to the program below, so it must
    // not be resized while the bitmap lives.
    bitmap->dibBits.assign(size_t(DibStride(h.biWidth, h.biBitCount)) * size_t(std::abs(h.biHeight)), 0);
    if (h.biBitCount <= 8 && usage == DIB_RGB_COLORS) {
        // A count of 0 stands for the full table: 2 entries at 1 bit, 256 at 8 bits.
        const size_t count = h.biClrUsed != 0 ? h.biClrUsed : (size_t(1) << h.biBitCount);
        bitmap->dibColors.assign(info->bmiColors, info->bmiColors + count);
    }
    if (bits != nullptr) {
        *bits = bitmap->dibBits.data();
    }
    return static_cast<HBITMAP>(InsertObject(bitmap));
}

int SetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    auto bitmap = LookupObjectAs<BitmapObject>(handle);
    if (!bitmap || bits == nullptr || info == nullptr) {
        return 0;
    }
    const int n = WriteDib(*bitmap, info->bmiHeader, usage == DIB_RGB_COLORS ? info->bmiColors : nullptr,
                           static_cast<const BYTE*>(bits), start, lines);
    // Without this a DIB section's buffer would still hold the old pixels, and the next
    // SyncFromDib would bring them back.
    bitmap->SyncToDib();
    return n;
}

int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
    auto bitmap = LookupObjectAs<BitmapObject>(handle);
    if (!bitmap || info == nullptr) {
        return 0;
    }
    // Picks up what the program wrote through the section pointer since the last synchronisation.
    bitmap->SyncFromDib();
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (bits == nullptr) {
        // Fill in the format only.
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        // A depth the caller has already set is kept, and the image size below is worked out for
        // it. At 32 bits, 10 by 4 pixels give 40 * 4 = 160 bytes.
        if (h.biBitCount == 0) {
            h.biBitCount = WORD(bitmap->bitsPerPixel == 1 ? 1 : 32);
        }
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(DibStride(h.biWidth, h.biBitCount) * bitmap->height);
        return bitmap->height;
    }
    if (h.biBitCount == 1) {
        // ReadDib sets a bit for every pixel that is not black, so entry 0 is black and entry 1
        // white. BITMAPINFO declares a single colour, so the caller must have left room for the
        // second one behind it.
        info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        reinterpret_cast<RGBQUAD*>(info->bmiColors)[1] = RGBQUAD{255, 255, 255, 0};
    }
    return ReadDib(*bitmap, h, static_cast<BYTE*>(bits), start, lines);
}

LONG GetBitmapBits(HBITMAP handle, LONG size, LPVOID bits) {
    auto bitmap = LookupObjectAs<BitmapObject>(handle);
    if (!bitmap || bits == nullptr) {
        return 0;
    }
    const int bpp = bitmap->bitsPerPixel == 1 ? 1 : 32;
    // Rows go out padded to 16 bits, while ReadDib pads to 32, hence the detour through a
    // temporary buffer.
    const int stride = ((bitmap->width * bpp + 15) / 16) * 2;
    BITMAPINFOHEADER h{sizeof h, bitmap->width, -bitmap->height, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> rows(size_t(DibStride(bitmap->width, bpp)) * size_t(bitmap->height));
    ReadDib(*bitmap, h, rows.data(), 0, UINT(bitmap->height));
    LONG copied = 0;
    // Only whole rows are copied. With a stride of 40 and a size of 100 the caller gets 2 rows and
    // the result 80.
    for (int y = 0; y < bitmap->height && copied + stride <= size; ++y) {
        std::memcpy(static_cast<BYTE*>(bits) + copied,
                    rows.data() + size_t(y) * DibStride(bitmap->width, bpp), size_t(stride));
        copied += stride;
    }
    return copied;
}

LONG SetBitmapBits(HBITMAP handle, DWORD size, const void* bits) {
    auto bitmap = LookupObjectAs<BitmapObject>(handle);
    if (!bitmap || bits == nullptr) {
        return 0;
    }
    const int bpp = bitmap->bitsPerPixel == 1 ? 1 : 32;
    const int stride = ((bitmap->width * bpp + 15) / 16) * 2;
    // A partial row at the end is ignored: 100 bytes at a stride of 40 set 2 rows, and the
    // remaining rows of the bitmap stay as they are.
    const int rowsGiven = std::min<int>(bitmap->height, int(size / DWORD(stride)));
    const int dibStride = DibStride(bitmap->width, bpp);
    std::vector<BYTE> rows(size_t(dibStride) * size_t(std::max(rowsGiven, 0)), 0);
    for (int y = 0; y < rowsGiven; ++y) {
        std::memcpy(rows.data() + size_t(y) * dibStride, static_cast<const BYTE*>(bits) + size_t(y) * stride,
                    size_t(stride));
    }
    BITMAPINFOHEADER h{sizeof h, bitmap->width, -bitmap->height, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    WriteDib(*bitmap, h, nullptr, rows.data(), 0, UINT(rowsGiven));
    bitmap->SyncToDib();
    return LONG(rowsGiven * stride);
}

// No dimensions are stored for bitmaps, so the answer is 0 by 0 for any handle.
BOOL GetBitmapDimensionEx(HBITMAP, LPSIZE size) {
    if (size != nullptr) {
        *size = SIZE{0, 0};
    }
    return TRUE;
}

// ---- generic object calls ----

BOOL DeleteObject(HGDIOBJ handle) {
    // This reference is declared before the lock guard and so is released after it. If it is the
    // last one, the object's destructor runs with the table unlocked.
    auto object = LookupObject(handle);
    if (!object) {
        return FALSE;
    }
    // Stock objects report success but stay in the table, because their handles are shared.
    if (object->stock) {
        return TRUE;
    }
    if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(object); bitmap && bitmap->selected) {
        return FALSE; // a bitmap selected into a DC cannot be deleted
    }
    ObjectTable& t = Objects();
    std::lock_guard<std::mutex> guard(t.lock);
    t.objects.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
    auto object = LookupObject(handle);
    if (object) {
        return object->Type();
    }
    // Device contexts are not in the object table, so they are looked up separately once the table
    // has no match.
    if (DeviceContext* dc = LookupDC(static_cast<HDC>(handle))) {
        return dc->memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

int GetObject(HGDIOBJ handle, int size, LPVOID buffer) {
    auto object = LookupObject(handle);
    if (!object) {
        return 0;
    }
    auto copy = [&](const void* data, int bytes) {
        // Without a buffer the call only reports how many bytes are needed; with one, it copies as
        // much as fits and returns that count.
        if (buffer == nullptr) {
            return bytes;
        }
        const int n = std::min(size, bytes);
        std::memcpy(buffer, data, size_t(std::max(n, 0)));
        return n;
    };
    switch (object->Type()) {
    case OBJ_PEN:
        return copy(&static_cast<PenObject&>(*object).log, sizeof(LOGPEN));
    case OBJ_BRUSH:
        return copy(&static_cast<BrushObject&>(*object).log, sizeof(LOGBRUSH));
    case OBJ_FONT:
        return copy(&static_cast<FontObject&>(*object).log, sizeof(LOGFONT));
    case OBJ_BITMAP: {
        auto& b = static_cast<BitmapObject&>(*object);
        // A section reports the depth of its own buffer, for example 24, though its surface holds
        // 32-bit pixels.
        const WORD bpp = WORD(b.dibBits.empty() ? b.bitsPerPixel : b.dibHeader.biBitCount);
        // The stride follows the same split: 16-bit padding for ordinary bitmaps, 32-bit padding
        // for sections. At 10 pixels and 1 bit that is 2 against 4 bytes. The bits pointer is null
        // unless the bitmap is a section.
        BITMAP info{0,
                    b.width,
                    b.height,
                    b.dibBits.empty() ? ((b.width * bpp + 15) / 16) * 2 : DibStride(b.width, bpp),
                    1,
                    bpp,
                    b.dibBits.empty() ? nullptr : b.dibBits.data()};
        return copy(&info, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}
