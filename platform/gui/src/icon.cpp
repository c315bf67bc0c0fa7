// Icons and cursors: pictures with alpha (from ICO/CUR files, bitmaps or built-in drawings), drawn
// with their transparency; system cursors are named by their IDC_* number for the display.
#include "gdi_internal.h"
#include "platform/gui/picture.h"

#include "platform/win32/paths.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gui {
namespace {

// Bitmap pictures decoded from a module's resources, by their bytes: skinned windows load the same
// button and bar pictures for every pane, and decoding and converting them is the costly part.
// Keyed by the bytes themselves, so a module loaded later where another lay never meets a stale
// picture; bounded.
struct ResourcePicture {
    Picture picture;
    // Stays empty until KeepDevice fills it, and LoadImage reads empty as "not made yet". Once
    // filled it holds width times height pixels, row after row with no padding.
    std::vector<uint32_t> device; // the device bitmap's rows made from it, once one was made
};

// A cache shared by all threads. lock_ guards the map, the byte count and the device rows inside
// the entries, while an entry's picture is written only before the entry is published and may be
// read without the lock.
class DecodedResources {
public:
    // The decoded picture, or null when the bytes are no valid picture.
    std::shared_ptr<ResourcePicture> Decode(const uint8_t* bytes, size_t size) {
        // The size is passed explicitly, so zero bytes inside the picture data become part of the
        // key instead of ending it.
        const std::string key(reinterpret_cast<const char*>(bytes), size);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (const auto it = pictures_.find(key); it != pictures_.end()) {
                return it->second;
            }
        }
        // Decoding runs without the lock, so a slow picture does not hold up other threads. Two
        // threads may therefore decode the same bytes at once; the emplace below settles which
        // result stays.
        auto entry = std::make_shared<ResourcePicture>();
        if (!DecodePicture(bytes, size, &entry->picture)) {
            return nullptr;
        }
        // The pixels count twice, once for the picture and once for the device rows that may
        // follow, plus the key's own copy of the bytes. A 100 by 20 picture from 6,000 bytes costs
        // 2,000 * 4 * 2 + 6,000 = 22,000.
        const size_t cost = entry->picture.pixels.size() * sizeof(uint32_t) * 2 + size;
        std::lock_guard<std::mutex> guard(lock_);
        // Clearing drops only the map's references; callers still holding an entry keep it alive
        // through their shared_ptr. A picture that costs more than the limit by itself is still
        // stored, and goes when the next one is added.
        if (bytes_ + cost > kBytesMax) {
            pictures_.clear(); // start over rather than track what was used last
            bytes_ = 0;
        }
        // If another thread stored the same bytes meanwhile, emplace leaves that entry in place
        // and it is the one returned. The cost is then not added a second time.
        const auto [it, added] = pictures_.emplace(key, entry);
        if (added) {
            bytes_ += cost;
        }
        return it->second;
    }
    // Returns a copy made under the lock, because KeepDevice may replace the vector from another
    // thread while the caller is still using the rows.
    std::vector<uint32_t> Device(const ResourcePicture& entry) {
        std::lock_guard<std::mutex> guard(lock_);
        return entry.device;
    }
    // Packs the bitmap's rows tightly, since the surface's own rows may be padded. The copying is
    // done before the lock is taken, so the lock covers only the move into the entry.
    void KeepDevice(ResourcePicture& entry, const BitmapObject& bitmap) {
        std::vector<uint32_t> rows(size_t(bitmap.width) * size_t(bitmap.height));
        // Cairo may still hold drawing back; the flush brings it into the pixel memory before that
        // memory is read directly.
        cairo_surface_flush(bitmap.surface);
        for (int y = 0; y < bitmap.height; ++y) {
            std::memcpy(rows.data() + size_t(y) * size_t(bitmap.width), bitmap.Row(y),
                        size_t(bitmap.width) * sizeof(uint32_t));
        }
        std::lock_guard<std::mutex> guard(lock_);
        entry.device = std::move(rows);
    }

private:
    static constexpr size_t kBytesMax = 64u << 20;
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<ResourcePicture>> pictures_;
    size_t bytes_ = 0;
};

// A device bitmap holding the rows given.
HBITMAP DeviceBitmap(int width, int height, const std::vector<uint32_t>& rows) {
    // The rows must hold at least width times height pixels, as KeepDevice packs them; nothing
    // here checks the length.
    auto bitmap = MakeBitmap(width, height, 32);
    cairo_surface_flush(bitmap->surface);
    for (int y = 0; y < height; ++y) {
        std::memcpy(bitmap->Row(y), rows.data() + size_t(y) * size_t(width),
                    size_t(width) * sizeof(uint32_t));
    }
    // Cairo has to be told that its pixel memory was written behind its back, or it may go on
    // using what it remembered of the surface.
    cairo_surface_mark_dirty(bitmap->surface);
    return static_cast<HBITMAP>(InsertObject(bitmap));
}

// Allocated on first use and never deleted, so code that still runs during static destruction
// finds a live cache.
DecodedResources& ResourcePictures() {
    static DecodedResources* pictures = new DecodedResources; // lives to the process's end
    return *pictures;
}

// Serves icons and cursors alike. Either the picture is filled, or, for a system cursor made by
// LoadCursor, the picture stays empty and systemId tells which cursor is meant.
struct IconObject : GdiObject {
    DWORD Type() const override { return 0; }
    Picture picture; // straight alpha
    bool icon = true;
    // In picture pixels. GetIconInfo reports it for cursors only; for icons it gives the centre
    // instead.
    POINT hotspot{0, 0};
    // Zero for whatever was built from a picture; SystemCursorId hands the number on.
    unsigned systemId = 0;
};

std::shared_ptr<IconObject> Icon(HICON handle) {
    return LookupObjectAs<IconObject>(handle);
}

HICON Insert(std::shared_ptr<IconObject> icon) {
    return static_cast<HICON>(InsertObject(std::move(icon)));
}

// Null until SetResourceFinder is called. Until then each resource lookup fails, and LoadImage is
// left with the built-in icons and system cursors.
ResourceFinder g_finder = nullptr;
// Guards both g_cursor and g_cursorShown.
std::mutex g_cursorLock;
HCURSOR g_cursor = nullptr;
int g_cursorShown = 0;

// Puts the value together byte by byte, low byte first, so it works at odd addresses: 0x34, 0x12
// gives 0x1234.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One image of an ICO/CUR file: PNG, or a DIB with the height doubled for the AND mask.
bool DecodeIconImage(const uint8_t* data, size_t size, Picture* out) {
    if (SniffPicture(data, size) == PictureFormat::Png) {
        return DecodePicture(data, size, out);
    }
    // The fields below are read at fixed places in a 40-byte bitmap header, so anything shorter is
    // refused before they are touched.
    if (size < 40 || U32(data) < 40) {
        return false;
    }
    const uint32_t headerSize = U32(data);
    const int width = int32_t(U32(data + 4));
    // A 32 by 32 image states a height of 64, colour rows and mask rows together. A negative
    // height ends up refused by the check below.
    const int height = int32_t(U32(data + 8)) / 2;
    const int bits = U16(data + 14);
    uint32_t colors = U32(data + 32);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || headerSize > size) {
        return false;
    }
    // A colour count of zero means the full palette for the depth: 4 bits gives 16 entries.
    if (bits <= 8 && colors == 0) {
        colors = 1u << bits;
    }
    const size_t paletteSize = bits <= 8 ? size_t(colors) * 4 : 0;
    // Rows are padded to 4 bytes. At 20 pixels and 24 bits that is 480 bits, or 60 bytes; the mask
    // row of the same image has 20 bits and takes 4 bytes.
    const size_t xorStride = ((size_t(width) * bits + 31) / 32) * 4;
    const size_t andStride = ((size_t(width) + 31) / 32) * 4;
    const size_t xorAt = headerSize + paletteSize;
    const size_t andAt = xorAt + xorStride * size_t(height);
    // Only the colour part has to be complete here. A mask that is cut short is dealt with below.
    if (andAt > size) {
        return false;
    }
    // Decode the colour part as a BMP file with the real height.
    std::vector<uint8_t> bmp(14 + (andAt - 0));
    bmp[0] = 'B';
    bmp[1] = 'M';
    const uint32_t fileSize = uint32_t(bmp.size());
    // Pixels start after the 14-byte file header, the bitmap header and the palette. With a
    // 40-byte header and 16 colours that is 14 + 40 + 64 = 118.
    const uint32_t offset = uint32_t(14 + xorAt);
    std::memcpy(&bmp[2], &fileSize, 4);
    std::memcpy(&bmp[10], &offset, 4);
    std::memcpy(&bmp[14], data, andAt);
    const int32_t realHeight = height;
    // Overwrites the doubled height in the copied header; left as it was, the decoder would expect
    // twice as many rows as were copied.
    std::memcpy(&bmp[14 + 8], &realHeight, 4);
    std::memset(&bmp[14 + 16], 0, 4); // compression: plain
    if (!DecodePicture(bmp.data(), bmp.size(), out)) {
        return false;
    }
    if (!out->hasAlpha) {
        // The AND mask gives the transparency: 1 bits are transparent.
        const bool haveMask = andAt + andStride * size_t(height) <= size;
        for (int y = 0; y < height; ++y) {
            // Mask rows are stored bottom up: row 0 of a 32-high picture reads mask row 31.
            const uint8_t* mask = data + andAt + size_t(height - 1 - y) * andStride;
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1,
                // bit 0x80 >> 2 = 0x20.
                const bool transparent = haveMask && (mask[x / 8] & (0x80 >> (x & 7)));
                uint32_t& p = out->Row(y)[x];
                p = transparent ? 0 : (p | 0xFF000000u);
            }
        }
        out->hasAlpha = true;
    }
    return true;
}

// Picks the image of an ICO/CUR file nearest the requested size.
std::shared_ptr<IconObject> DecodeIconFile(const uint8_t* data, size_t size, int want) {
    // The file starts with three 16-bit numbers: zero, the kind (1 for icons, 2 for cursors) and
    // the number of images.
    if (size < 6 || U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2)) {
        return nullptr;
    }
    const bool cursor = U16(data + 2) == 2;
    const int count = U16(data + 4);
    // Each directory entry takes 16 bytes. Refusing a count of zero also means the loop below has
    // at least one entry to pick from.
    if (count == 0 || 6 + size_t(count) * 16 > size) {
        return nullptr;
    }
    int best = -1;
    int bestScore = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + i * 16;
        // The width is a single byte, so 256 is stored as 0.
        const int w = e[0] == 0 ? 256 : e[0];
        // In a cursor's entry these two bytes hold the hotspot's y and not the depth, so all
        // cursor images get the same depth and width alone decides.
        const int bits = cursor ? 32 : U16(e + 6);
        // The lowest score wins, and one pixel of width outweighs a depth of up to 32 bits. For
        // want = 32, a 32-pixel image scores -8 at 8 bits and -32 at 32 bits, while a 48-pixel one
        // at 32 bits scores 16 * 64 - 32 = 992. On a tie the earlier entry stays.
        const int score = std::abs(w - want) * 64 - bits;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    const uint8_t* e = data + 6 + best * 16;
    const uint32_t length = U32(e + 8);
    const uint32_t at = U32(e + 12);
    // Written as a subtraction because at + length could wrap around in 32 bits and pass the test.
    if (at > size || length > size - at) {
        return nullptr;
    }
    auto icon = std::make_shared<IconObject>();
    if (!DecodeIconImage(data + at, length, &icon->picture)) {
        return nullptr;
    }
    icon->icon = !cursor;
    if (cursor) {
        icon->hotspot = POINT{U16(e + 4), U16(e + 6)};
    }
    return icon;
}

// Tries the ICO/CUR layout first and then any other picture format. In the first case the file
// itself says whether it is a cursor and want picks the image; in the second the caller's flag
// decides, want is not used and the hotspot stays at 0, 0.
std::shared_ptr<IconObject> FromPictureBytes(const uint8_t* data, size_t size, int want, bool cursor) {
    if (auto icon = DecodeIconFile(data, size, want)) {
        return icon;
    }
    auto icon = std::make_shared<IconObject>();
    if (!DecodePicture(data, size, &icon->picture)) {
        return nullptr;
    }
    icon->icon = !cursor;
    return icon;
}

// The built-in icons, drawn once: a window, and round signs for the message box kinds.
std::shared_ptr<IconObject> BuiltInIcon(unsigned id) {
    static std::mutex lock;
    static std::map<unsigned, std::shared_ptr<IconObject>> cache;
    // Held through the drawing as well, so two threads asking for the same id cannot both draw it.
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(id);
    if (it != cache.end()) {
        return it->second;
    }
    // Marks the transparent part. The square is filled with this colour, the sign is drawn over
    // it, and the pixels still showing it are cleared at the end, so no drawing below may use it.
    const COLORREF key = RGB(255, 0, 255);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH keyBrush = CreateSolidBrush(key);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, keyBrush);
    DeleteObject(keyBrush);
    auto disc = [&](COLORREF fill, const char* sign) {
        HBRUSH brush = CreateSolidBrush(fill);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, 1, 1, 32, 32);
        // The old pen and brush go back before the brush is deleted, since GDI objects must not be
        // deleted while selected into a DC.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        HFONT font = CreateFont(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT text{0, 0, 32, 32};
        DrawText(dc, sign, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    };
    switch (id) {
    case 32513:
        disc(RGB(220, 30, 30), "X");
        break;
    case 32514:
        disc(RGB(40, 90, 200), "?");
        break;
    case 32515: {
        POINT triangle[3] = {{16, 1}, {31, 30}, {1, 30}};
        HBRUSH yellow = CreateSolidBrush(RGB(250, 210, 20));
        HGDIOBJ oldBrush = SelectObject(dc, yellow);
        Polygon(dc, triangle, 3);
        SelectObject(dc, oldBrush);
        DeleteObject(yellow);
        HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        RECT text{0, 6, 32, 32};
        DrawText(dc, "!", -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        SelectObject(dc, oldFont);
        DeleteObject(font);
        break;
    }
    case 32516:
        disc(RGB(40, 90, 200), "i");
        break;
    // Any id not listed gets the window drawing, cached under its own number.
    default: { // application
        RECT frame{2, 4, 30, 28};
        FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HBRUSH blue = CreateSolidBrush(RGB(10, 36, 106));
        RECT title{3, 5, 29, 10};
        FillRect(dc, &title, blue);
        DeleteObject(blue);
        break;
    }
    }
    // Taken out of the DC before the pixels are read and the bitmap is deleted.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    auto icon = std::make_shared<IconObject>();
    BitmapToPicture(bitmap, &icon->picture);
    DeleteObject(bitmap);
    for (uint32_t& p : icon->picture.pixels) {
        // Compares the colour bits only, whatever the top byte holds after drawing. ToPixel brings
        // the COLORREF into the picture's channel order.
        if ((p & 0xFFFFFFu) == ToPixel(key)) {
            p = 0;
        }
    }
    icon->picture.hasAlpha = true;
    // The cached object is shared by all later requests for this id; CopyIcon clears the mark on
    // its copies.
    icon->stock = true;
    cache[id] = icon;
    return icon;
}

bool FindResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type, const void** data, size_t* size) {
    return g_finder != nullptr && g_finder(module, name, type, data, size);
}

// A file that cannot be opened gives an empty vector, which LoadImage turns into a null result.
std::vector<uint8_t> ReadFile(LPCSTR path) {
    std::ifstream file(win32::NativePath(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

void SetResourceFinder(ResourceFinder finder) {
    g_finder = finder;
}

unsigned SystemCursorId(HCURSOR cursor) {
    auto icon = Icon(cursor);
    return icon ? icon->systemId : 0;
}

} // namespace gui

using namespace gui;

// Builds the picture from copies of the pixels and stores neither bitmap handle, so both bitmaps
// remain the caller's. The mask is required even when a colour bitmap is given.
HICON CreateIconIndirect(PICONINFO info) {
    if (info == nullptr || info->hbmMask == nullptr) {
        return nullptr;
    }
    auto icon = std::make_shared<IconObject>();
    icon->icon = info->fIcon != FALSE;
    icon->hotspot = POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
    Picture mask;
    if (!BitmapToPicture(info->hbmMask, &mask)) {
        return nullptr;
    }
    if (info->hbmColor != nullptr) {
        auto color = LookupObjectAs<BitmapObject>(info->hbmColor);
        if (!color || !BitmapToPicture(info->hbmColor, &icon->picture)) {
            return nullptr;
        }
        // A 32-bit DIB section with alpha keeps it; otherwise the mask's white pixels are holes.
        bool alpha = false;
        // One pixel with a non-zero top byte is enough to treat the whole bitmap as having alpha.
        // If all are zero the channel is taken as unused and the mask decides.
        if (!color->dibBits.empty() && color->dibHeader.biBitCount == 32) {
            cairo_surface_flush(color->surface);
            for (int y = 0; y < color->height && !alpha; ++y) {
                for (int x = 0; x < color->width; ++x) {
                    if (color->Row(y)[x] >> 24) {
                        alpha = true;
                        break;
                    }
                }
            }
        }
        for (int y = 0; y < icon->picture.height; ++y) {
            for (int x = 0; x < icon->picture.width; ++x) {
                uint32_t& p = icon->picture.Row(y)[x];
                if (alpha) {
                    // Stored premultiplied: back to straight alpha.
                    const uint32_t raw = color->Row(y)[x];
                    const uint32_t a = raw >> 24;
                    auto unmul = [&](uint32_t c) {
                        // With a = 128, a stored 64 becomes 64 * 255 / 128 = 127. The cap at 255
                        // covers a stored colour larger than its alpha, and a zero alpha must not
                        // reach the division.
                        return a == 0 ? 0u : std::min<uint32_t>(255, c * 255 / a);
                    };
                    p = a << 24 | unmul((raw >> 16) & 0xFF) << 16 | unmul((raw >> 8) & 0xFF) << 8 |
                        unmul(raw & 0xFF);
                } else {
                    // Pixels beyond a mask smaller than the colour bitmap count as opaque.
                    const bool hole = y < mask.height && x < mask.width && (mask.Row(y)[x] & 0xFFFFFF) != 0;
                    p = hole ? 0 : (p | 0xFF000000u);
                }
            }
        }
    } else {
        // Monochrome: the mask is twice as high, AND bits on top, XOR bits below.
        const int height = mask.height / 2;
        icon->picture.width = mask.width;
        icon->picture.height = height;
        icon->picture.pixels.assign(size_t(mask.width) * size_t(std::max(height, 0)), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const bool hole = (mask.Row(y)[x] & 0xFFFFFF) != 0;
                const bool white = (mask.Row(y + height)[x] & 0xFFFFFF) != 0;
                // The AND bit wins: where it is set the pixel is transparent whatever the XOR bit
                // says. Elsewhere the XOR bit chooses white or black.
                icon->picture.Row(y)[x] = hole ? 0 : (white ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
    }
    icon->picture.hasAlpha = true;
    return Insert(icon);
}

// Creates two new bitmaps on each successful call, which the caller has to delete.
BOOL GetIconInfo(HICON handle, PICONINFO info) {
    auto icon = Icon(handle);
    if (!icon || info == nullptr) {
        return FALSE;
    }
    const Picture& p = icon->picture;
    info->fIcon = icon->icon;
    info->xHotspot = DWORD(icon->icon ? p.width / 2 : icon->hotspot.x);
    info->yHotspot = DWORD(icon->icon ? p.height / 2 : icon->hotspot.y);
    info->hbmColor = PictureToBitmap(p);
    // At least 1 by 1, so that a system cursor without a picture still yields a mask bitmap.
    info->hbmMask = CreateBitmap(std::max(p.width, 1), std::max(p.height, 1), 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info->hbmMask);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Turns alpha into a one-bit mask: 127 and below becomes white, a hole, and 128 and
            // above black. CreateIconIndirect reads masks the same way round.
            SetPixelV(dc, x, y, (p.Row(y)[x] >> 24) < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return TRUE;
}

// Copies the pixels too, so the new handle does not depend on the original one.
HICON CopyIcon(HICON handle) {
    auto icon = Icon(handle);
    if (!icon) {
        return nullptr;
    }
    auto copy = std::make_shared<IconObject>(*icon);
    copy->stock = false;
    return Insert(copy);
}

BOOL DestroyIcon(HICON icon) {
    return Icon(icon) ? DeleteObject(icon) : FALSE;
}
BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH background,
                UINT flags) {
    auto icon = Icon(handle);
    if (!icon || icon->picture.width == 0) {
        return icon != nullptr; // system cursors have no picture to draw
    }
    const Picture& p = icon->picture;
    if (width == 0) {
        // A width of 0 means the system icon size with DI_DEFAULTSIZE and the picture's own width
        // without it; the height below follows the same rule by itself.
        width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : p.width;
    }
    if (height == 0) {
        height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : p.height;
    }
    if (background != nullptr) {
        RECT r{x, y, x + width, y + height};
        FillRect(dc, &r, background);
    }
    HBITMAP bitmap = PictureToBitmap(p);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    // The constant alpha of 255 leaves the blending to each pixel's own alpha. The same call
    // stretches the picture to the target size.
    const BOOL ok = AlphaBlend(dc, x, y, width, height, source, 0, 0, p.width, p.height,
                               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    return ok;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // The zero sizes together with DI_DEFAULTSIZE draw at the system icon size, not at the
    // picture's.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    // Without a module, a numeric name is the number itself carried in the pointer, and no
    // resource is looked up.
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        return static_cast<HICON>(InsertObject(BuiltInIcon(unsigned(reinterpret_cast<uintptr_t>(name)))));
    }
    return static_cast<HICON>(LoadImage(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        static std::mutex lock;
        // Handles are kept for the life of the process, so asking twice for one id gives the same
        // handle and callers can compare handles.
        static std::map<unsigned, HCURSOR> cursors;
        std::lock_guard<std::mutex> guard(lock);
        const unsigned id = unsigned(reinterpret_cast<uintptr_t>(name));
        auto it = cursors.find(id);
        if (it != cursors.end()) {
            return it->second;
        }
        auto cursor = std::make_shared<IconObject>();
        cursor->icon = false;
        cursor->systemId = id;
        cursor->stock = true;
        return cursors[id] = Insert(cursor);
    }
    return static_cast<HCURSOR>(LoadImage(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

HCURSOR LoadCursorFromFile(LPCSTR path) {
    return static_cast<HCURSOR>(LoadImage(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    return static_cast<HBITMAP>(LoadImage(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
    // Declared out here because data points into it until the picture has been decoded.
    std::vector<uint8_t> file;
    const void* data = nullptr;
    size_t size = 0;
    if (flags & LR_LOADFROMFILE) {
        file = ReadFile(name);
        data = file.data();
        size = file.size();
    } else {
        LPCSTR resourceType = type == IMAGE_BITMAP ? RT_BITMAP
                              : type == IMAGE_ICON ? RT_GROUP_ICON
                                                   : RT_GROUP_CURSOR;
        if (!FindResourceBytes(instance, name, resourceType, &data, &size)) {
            // These fallbacks cannot loop: under the same conditions LoadIcon and LoadCursor
            // answer by themselves and do not call back here.
            if (instance == nullptr && type == IMAGE_ICON && IS_INTRESOURCE(name)) {
                return LoadIcon(nullptr, name);
            }
            if (instance == nullptr && type == IMAGE_CURSOR && IS_INTRESOURCE(name)) {
                return LoadCursor(nullptr, name);
            }
            return nullptr;
        }
    }
    if (data == nullptr || size == 0) {
        return nullptr;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (type == IMAGE_BITMAP) {
        Picture picture;
        std::shared_ptr<ResourcePicture> resource;
        // Pictures from files are decoded anew each time; only resource pictures go through the
        // cache.
        if (flags & LR_LOADFROMFILE) {
            if (!DecodePicture(bytes, size, &picture)) {
                return nullptr;
            }
        } else {
            resource = ResourcePictures().Decode(bytes, size);
            if (!resource) {
                return nullptr;
            }
            // A copy, because hasAlpha is changed further down and the cached picture must keep
            // its own value for later calls.
            picture = resource->picture;
        }
        // Scales only when both sizes are given and at least one differs. The scaled bitmap is not
        // cached, and this path returns before LR_CREATEDIBSECTION is looked at.
        if (width > 0 && height > 0 && (width != picture.width || height != picture.height)) {
            HBITMAP full = PictureToBitmap(picture);
            HBITMAP scaled = CreateBitmap(width, height, 1, 32, nullptr);
            HDC from = CreateCompatibleDC(nullptr);
            HDC to = CreateCompatibleDC(nullptr);
            HGDIOBJ oldFrom = SelectObject(from, full);
            HGDIOBJ oldTo = SelectObject(to, scaled);
            SetStretchBltMode(to, HALFTONE);
            StretchBlt(to, 0, 0, width, height, from, 0, 0, picture.width, picture.height, SRCCOPY);
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
            DeleteDC(from);
            DeleteDC(to);
            DeleteObject(full);
            return scaled;
        }
        if (flags & LR_CREATEDIBSECTION) {
            return PictureToBitmap(picture);
        }
        // A device bitmap: opaque pixels, no alpha. One made from the same resource before is copied.
        if (resource) {
            if (const std::vector<uint32_t> rows = ResourcePictures().Device(*resource); !rows.empty()) {
                return DeviceBitmap(picture.width, picture.height, rows);
            }
        }
        picture.hasAlpha = false;
        HBITMAP dib = PictureToBitmap(picture);
        HBITMAP ddb = CreateBitmap(picture.width, picture.height, 1, 32, nullptr);
        HDC from = CreateCompatibleDC(nullptr);
        HDC to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, dib);
        HGDIOBJ oldTo = SelectObject(to, ddb);
        BitBlt(to, 0, 0, picture.width, picture.height, from, 0, 0, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(dib);
        if (resource && ddb) {
            const auto made = LookupObjectAs<BitmapObject>(ddb);
            // Keeps the rows only if DeviceBitmap can rebuild the same bitmap from them: 32 bits,
            // the same size and not empty. Empty rows would read as "not made yet".
            if (made && made->bitsPerPixel == 32 && made->width == picture.width &&
                made->height == picture.height && picture.width > 0 && picture.height > 0) {
                ResourcePictures().KeepDevice(*resource, *made);
            }
        }
        return ddb;
    }
    // Only guides the choice among an ICO/CUR file's images; the picture itself is not scaled to
    // it.
    const int want = width > 0 ? width : GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
    auto icon = FromPictureBytes(bytes, size, want, type == IMAGE_CURSOR);
    return icon ? Insert(icon) : nullptr;
}

// Returns the cursor set before, so a caller can put it back later; null means none was set.
HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> guard(g_cursorLock);
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> guard(g_cursorLock);
    return g_cursor;
}

// Calls add up: from the start, hiding twice gives -1 and then -2, and it takes two calls to show
// to get back to 0.
int ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> guard(g_cursorLock);
    g_cursorShown += show ? 1 : -1;
    return g_cursorShown;
}

BOOL ClipCursor(const RECT*) {
    return TRUE;
}
