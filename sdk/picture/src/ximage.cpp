/*
 * Holds one picture as packed three-byte pixels and carries it from a file or memory block through
 * edits to drawing and saving. Load, LoadThumbnail and Decode all end in DecodeBytes, which drops
 * the old picture before it tries the new one and sets pixels and sizes only on success. Two sizes
 * travel with the pixels: the held size is the one to index with, the own size is what callers are
 * told, and they differ after a reduced load. Edits work on the held pixels; Encode and Stretch
 * only read them.
 */
#include "sdk/picture/ximage.h"

#include "platform/gui/picture.h"
#include "platform/win32/file.h"
#include "platform/win32/sync.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// libvips once per process: no operation cache (every picture is decoded from its own bytes) and
// none of its loaders marked untrusted (the ImageMagick bridge).
void StartVips() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it has finished, so no caller uses
    // libvips half set up. The last argument of setenv keeps a value the environment already has.
    std::call_once(once, [] {
        // Broken pictures are reported to the caller; libvips need not print its own warnings.
        setenv("VIPS_WARNING", "0", 0);
        if (VIPS_INIT("Pixolet") == 0) {
            vips_cache_set_max(0);
            vips_block_untrusted_set(TRUE);
        }
    });
}

// Reads the file into out, or returns false with the reason in error. An empty file succeeds with
// an empty vector; DecodeBytes then refuses it.
bool ReadWhole(LPCSTR path, std::vector<BYTE>* out, std::string* error) {
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot open the file";
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != FALSE;
    if (!ok) {
        *error = "cannot read the file's size";
    } else if (size.QuadPart > kMaxPictureFileBytes) {
        *error = "the file is too large";
        ok = false;
    } else {
        // The size limit was checked above, so a huge file is refused before memory is reserved
        // for it.
        out->resize(size_t(size.QuadPart));
        size_t done = 0;
        while (ok && done < out->size()) {
            DWORD got = 0;
            // At most 16 MiB per call, which also keeps the count within a DWORD: a 20 MiB file
            // takes one read of 16 MiB and one of 4 MiB.
            const DWORD want = DWORD(std::min<size_t>(out->size() - done, 1u << 24));
            // A successful read of 0 bytes means the file ended before the size taken above. It
            // counts as a failure, since otherwise done would stop growing and the loop would not
            // end.
            if (!ReadFile(file, out->data() + done, want, &got, nullptr) || got == 0) {
                *error = "cannot read the file";
                ok = false;
            }
            done += got;
        }
    }
    CloseHandle(file);
    return ok;
}

bool WriteWhole(LPCSTR path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
        // A short write counts as a failure, even when WriteFile itself reports success.
        ok = WriteFile(file, bytes.data() + done, want, &put, nullptr) && put == want;
        done += put;
    }
    // CloseHandle stands first so that it runs even when ok is already false. It must also come
    // before DeleteFile, because the file was opened without sharing.
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFile(path);
    }
    return ok;
}

// Both sides and the area must fit. 8192 x 8192 is 67108864 pixels, exactly the limit, and passes;
// 16384 x 16384 has allowed sides but four times the area and is refused. The product is formed in
// 64 bits so that it cannot wrap for large sides.
bool SizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           int64_t(width) * height <= kMaxPicturePixels;
}

std::string VipsError() {
    // Copied before the buffer is cleared, because the pointer refers to libvips' own text.
    // Clearing keeps this message from being prefixed to the next one.
    std::string text = vips_error_buffer();
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "not a picture" : text;
}

// Unreferences the images it holds when it goes.
struct VipsHold {
    std::vector<VipsImage*> images;
    // Hands its argument back so that a call can be wrapped in place. Null is accepted and skipped
    // at the end, so the error paths can pass an output that was never set.
    VipsImage* Keep(VipsImage* image) {
        images.push_back(image);
        return image;
    }
    ~VipsHold() {
        for (VipsImage* image : images) {
            if (image != nullptr) {
                g_object_unref(image);
            }
        }
    }
};

bool IsTail(LPCSTR name, const char* tail) {
    const size_t n = std::strlen(name);
    const size_t t = std::strlen(tail);
    // The length test comes first: for a name shorter than the tail, name + n - t would point
    // before the string. No dot is asked for, so a bare "bmp" matches too.
    return n >= t && strcasecmp(name + n - t, tail) == 0;
}

} // namespace

// A null name gives JPEG here, while PictureTypeByExtension gives BMP for it. Unknown endings part
// the same way: "a.png" is JPEG here and BMP there.
DWORD PictureTypeByTail(LPCSTR name) {
    return name != nullptr && IsTail(name, "bmp") ? CXIMAGE_FORMAT_BMP : CXIMAGE_FORMAT_JPG;
}

DWORD PictureTypeByExtension(LPCSTR name) {
    if (name == nullptr) {
        return CXIMAGE_FORMAT_BMP;
    }
    const char* dot = std::strrchr(name, '.');
    // Without a dot the whole name is compared, so "jpg" alone counts as JPEG.
    const char* ext = dot != nullptr ? dot + 1 : name;
    return strcasecmp(ext, "jpg") == 0 || strcasecmp(ext, "jpeg") == 0 ? CXIMAGE_FORMAT_JPG
                                                                       : CXIMAGE_FORMAT_BMP;
}

// The result of Load is dropped, so callers ask IsValid afterwards and find the reason in
// GetLastError.
CxImage::CxImage(LPCSTR path, DWORD type) {
    Load(path, type);
}

// Leaves m_error alone, so the text of a failure outlives the pixels. shrink_to_fit asks for the
// memory back, which clear alone would keep reserved.
void CxImage::Clear() {
    m_width = m_height = m_heldWidth = m_heldHeight = 0;
    m_rgb.clear();
    m_rgb.shrink_to_fit();
}

// Always returns false, so a failing step can empty the object, record the reason and leave in one
// statement.
bool CxImage::Fail(const std::string& why) {
    Clear();
    m_error = why;
    return false;
}

bool CxImage::Load(LPCSTR path, DWORD type) {
    // A box of 0 x 0 switches the reduction off: the shrink factor stays 1.
    return LoadThumbnail(path, type, 0, 0);
}

bool CxImage::LoadThumbnail(LPCSTR path, DWORD type, int boxWidth, int boxHeight) {
    std::vector<BYTE> bytes;
    std::string error;
    if (path == nullptr || !ReadWhole(path, &bytes, &error)) {
        return Fail(path == nullptr ? "no file" : error);
    }
    return DecodeBytes(bytes.data(), bytes.size(), type, boxWidth, boxHeight);
}

bool CxImage::Decode(const BYTE* data, size_t size, DWORD type) {
    return DecodeBytes(data, size, type, 0, 0);
}

bool CxImage::DecodeBytes(const BYTE* data, size_t size, DWORD type, int boxWidth, int boxHeight) {
    Clear();
    m_error.clear();
    if (data == nullptr || size == 0) {
        return Fail("empty file");
    }
    if (type == CXIMAGE_FORMAT_BMP) {
        // DecodePicture is not told the type, so this check holds the data to the type the caller
        // named.
        if (gui::SniffPicture(data, size) != gui::PictureFormat::Bmp) {
            return Fail("not a BMP picture");
        }
        gui::Picture picture;
        if (!gui::DecodePicture(data, size, &picture)) {
            return Fail("broken BMP picture");
        }
        if (!SizeAllowed(picture.width, picture.height)) {
            return Fail("the picture is too large");
        }
        m_rgb.resize(size_t(picture.width) * picture.height * 3);
        uint8_t* d = m_rgb.data();
        // Red sits in bits 16 to 23, green and blue below it; the top byte of each pixel is
        // dropped.
        for (uint32_t p : picture.pixels) {
            *d++ = uint8_t(p >> 16);
            *d++ = uint8_t(p >> 8);
            *d++ = uint8_t(p);
        }
        m_width = m_heldWidth = picture.width;
        m_height = m_heldHeight = picture.height;
        return true;
    }
    if (type != CXIMAGE_FORMAT_JPG) {
        return Fail("unknown picture type");
    }
    StartVips();
    // The size is tested first, so the three bytes can be read. A JPEG starts with the marker FF
    // D8, and the next FF opens the following marker.
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
        return Fail("not a JPEG picture");
    }
    // Every image made below goes into hold, and each return releases them. The loaded images read
    // from data without copying it, so they must be gone before the caller frees the bytes; hold
    // ends with this function.
    VipsHold hold;
    // The header first: the size is checked before a single pixel is decoded.
    VipsImage* header = nullptr;
    if (vips_jpegload_buffer(const_cast<BYTE*>(data), size, &header, "fail", TRUE, nullptr) != 0) {
        hold.Keep(header);
        return Fail(VipsError());
    }
    hold.Keep(header);
    const int width = vips_image_get_width(header);
    const int height = vips_image_get_height(header);
    if (!SizeAllowed(width, height)) {
        return Fail("the picture is too large");
    }
    // Reduced while decoding, by the largest of 2, 4 and 8 that still covers the box.
    int shrink = 1;
    if (boxWidth > 0 && boxHeight > 0) {
        // For 704 x 576 and a box of 100 x 90, factor 2 leaves 352 x 288 and factor 4 leaves 176 x
        // 144. Factor 8 would leave 88 columns, fewer than 100, so the loop stops at 4.
        while (shrink < 8 && width / (shrink * 2) >= boxWidth && height / (shrink * 2) >= boxHeight) {
            shrink *= 2;
        }
    }
    VipsImage* image = nullptr;
    // "fail" turns damaged data into an error instead of a partly filled picture. Sequential
    // access suits the single pass from top to bottom made below.
    if (vips_jpegload_buffer(const_cast<BYTE*>(data), size, &image, "fail", TRUE, "shrink", shrink, "access",
                             VIPS_ACCESS_SEQUENTIAL, nullptr) != 0) {
        hold.Keep(image);
        return Fail(VipsError());
    }
    hold.Keep(image);
    // Must come before the band count is looked at: CMYK has four bands, and the branch for more
    // than three would keep C, M and Y as if they were red, green and blue.
    if (image->Type == VIPS_INTERPRETATION_CMYK) {
        VipsImage* rgb = nullptr;
        if (vips_colourspace(image, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
            hold.Keep(rgb);
            return Fail(VipsError());
        }
        image = hold.Keep(rgb);
    }
    if (image->Bands == 1 || image->Bands == 2) {
        VipsImage* grey = nullptr;
        VipsImage* in[3] = {image, image, image};
        VipsImage* first = nullptr;
        if (vips_extract_band(image, &first, 0, nullptr) != 0) {
            hold.Keep(first);
            return Fail(VipsError());
        }
        hold.Keep(first);
        // The one grey band stands in for red, green and blue alike; a second band is left out.
        in[0] = in[1] = in[2] = first;
        if (vips_bandjoin(in, &grey, 3, nullptr) != 0) {
            hold.Keep(grey);
            return Fail(VipsError());
        }
        image = hold.Keep(grey);
    } else if (image->Bands > 3) {
        VipsImage* three = nullptr;
        if (vips_extract_band(image, &three, 0, "n", 3, nullptr) != 0) {
            hold.Keep(three);
            return Fail(VipsError());
        }
        image = hold.Keep(three);
    }
    if (image->BandFmt != VIPS_FORMAT_UCHAR) {
        VipsImage* cast = nullptr;
        if (vips_cast_uchar(image, &cast, nullptr) != 0) {
            hold.Keep(cast);
            return Fail(VipsError());
        }
        image = hold.Keep(cast);
    }
    size_t bytes = 0;
    // libvips works lazily, so the pixels are decoded and converted during this call, and damage
    // in the picture data may only show here. The returned block is ours and is freed on both
    // paths below.
    void* pixels = vips_image_write_to_memory(image, &bytes);
    if (pixels == nullptr) {
        return Fail(VipsError());
    }
    const int heldWidth = vips_image_get_width(image);
    const int heldHeight = vips_image_get_height(image);
    // The other methods index the vector with three bytes per pixel, so any other layout is
    // refused. The sizes are read from the final image because shrinking has changed them.
    if (bytes != size_t(heldWidth) * heldHeight * 3) {
        g_free(pixels);
        return Fail("unexpected picture layout");
    }
    m_rgb.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + bytes);
    g_free(pixels);
    // Own size from the header, before any reduction.
    m_width = width;
    m_height = height;
    m_heldWidth = heldWidth;
    m_heldHeight = heldHeight;
    return true;
}

// A refused size also drops the picture held so far, because Fail clears the object.
bool CxImage::Create(int width, int height, DWORD rgb) {
    if (!SizeAllowed(width, height)) {
        return Fail("bad size");
    }
    m_width = m_heldWidth = width;
    m_height = m_heldHeight = height;
    m_rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < m_rgb.size(); i += 3) {
        m_rgb[i] = uint8_t(rgb >> 16);
        m_rgb[i + 1] = uint8_t(rgb >> 8);
        m_rgb[i + 2] = uint8_t(rgb);
    }
    return true;
}

bool CxImage::Encode(DWORD type, std::vector<BYTE>* out) const {
    // Cleared before anything can fail, so false always comes with an empty vector.
    out->clear();
    if (!IsValid()) {
        return false;
    }
    if (type == CXIMAGE_FORMAT_BMP) {
        gui::Picture picture;
        picture.width = m_heldWidth;
        picture.height = m_heldHeight;
        picture.pixels.resize(size_t(m_heldWidth) * m_heldHeight);
        const uint8_t* s = m_rgb.data();
        for (uint32_t& p : picture.pixels) {
            // The top byte is set to FF, which marks the pixel opaque.
            p = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
            s += 3;
        }
        std::vector<uint8_t> bytes;
        if (!gui::EncodePicture(picture, gui::PictureFormat::Bmp, 0, &bytes)) {
            return false;
        }
        out->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (type != CXIMAGE_FORMAT_JPG) {
        return false;
    }
    StartVips();
    VipsHold hold;
    // The image refers to m_rgb without copying it. That holds because this method leaves the
    // vector alone and hold releases the image before returning.
    VipsImage* image = hold.Keep(vips_image_new_from_memory(m_rgb.data(), m_rgb.size(), m_heldWidth,
                                                            m_heldHeight, 3, VIPS_FORMAT_UCHAR));
    if (image == nullptr) {
        // A const method cannot record a reason in m_error. The libvips text is cleared so that it
        // does not turn up in the message of a later failed load.
        vips_error_clear();
        return false;
    }
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_jpegsave_buffer(image, &buffer, &length, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    out->assign(static_cast<BYTE*>(buffer), static_cast<BYTE*>(buffer) + length);
    g_free(buffer);
    return true;
}

bool CxImage::Save(LPCSTR path, DWORD type) const {
    std::vector<BYTE> bytes;
    // Encoding comes before writing, so a picture that cannot be encoded leaves an existing file
    // at path untouched.
    return path != nullptr && Encode(type, &bytes) && WriteWhole(path, bytes);
}

bool CxImage::Stretch(HDC dc, long x, long y, long cx, long cy, DWORD rop) const {
    if (!IsValid() || dc == nullptr) {
        return false;
    }
    std::vector<uint32_t> bgrx(size_t(m_heldWidth) * m_heldHeight);
    const uint8_t* s = m_rgb.data();
    for (uint32_t& p : bgrx) {
        // On a little-endian machine this value lies in memory as B, G, R, 0, the order of a
        // 32-bit BI_RGB bitmap. Four bytes per pixel also mean that rows need no padding.
        p = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        s += 3;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_heldWidth;
    info.bmiHeader.biHeight = -m_heldHeight; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    return StretchDIBits(dc, int(x), int(y), int(cx), int(cy), 0, 0, m_heldWidth, m_heldHeight, bgrx.data(),
                         &info, DIB_RGB_COLORS, rop) != 0;
}

bool CxImage::RotateLeft() {
    if (!IsValid()) {
        return false;
    }
    // New (x, y) takes old (w - 1 - y, x): the top row becomes the left column, read upwards.
    const int w = m_heldWidth;
    const int h = m_heldHeight;
    std::vector<uint8_t> out(m_rgb.size());
    for (int ny = 0; ny < w; ++ny) {
        for (int nx = 0; nx < h; ++nx) {
            // The new picture is h wide and w high, hence the swapped loop bounds. In a 3 x 2
            // picture, new (0, 0) reads old row 0, column 2, and new (1, 0) reads old row 1,
            // column 2.
            const uint8_t* s = &m_rgb[(size_t(nx) * w + (w - 1 - ny)) * 3];
            std::memcpy(&out[(size_t(ny) * h + nx) * 3], s, 3);
        }
    }
    m_rgb.swap(out);
    // Both pairs turn together; otherwise the reported size would no longer fit the held pixels
    // after a reduced load.
    std::swap(m_heldWidth, m_heldHeight);
    std::swap(m_width, m_height);
    return true;
}

bool CxImage::RotateRight() {
    if (!IsValid()) {
        return false;
    }
    const int w = m_heldWidth;
    const int h = m_heldHeight;
    std::vector<uint8_t> out(m_rgb.size());
    for (int ny = 0; ny < w; ++ny) {
        for (int nx = 0; nx < h; ++nx) {
            // New (x, y) takes old (y, h - 1 - x). In a 3 x 2 picture, new (0, 0) reads the bottom
            // left pixel and new (1, 0) the top left one.
            const uint8_t* s = &m_rgb[(size_t(h - 1 - nx) * w + ny) * 3];
            std::memcpy(&out[(size_t(ny) * h + nx) * 3], s, 3);
        }
    }
    m_rgb.swap(out);
    std::swap(m_heldWidth, m_heldHeight);
    std::swap(m_width, m_height);
    return true;
}

bool CxImage::Mirror() {
    if (!IsValid()) {
        return false;
    }
    for (int y = 0; y < m_heldHeight; ++y) {
        uint8_t* row = &m_rgb[size_t(y) * m_heldWidth * 3];
        // The two ends move towards each other and stop when they meet, so the middle column of an
        // odd width stays in place.
        for (int a = 0, b = m_heldWidth - 1; a < b; ++a, --b) {
            std::swap_ranges(row + a * 3, row + a * 3 + 3, row + b * 3);
        }
    }
    return true;
}

bool CxImage::Flip() {
    if (!IsValid()) {
        return false;
    }
    const size_t stride = size_t(m_heldWidth) * 3;
    for (int a = 0, b = m_heldHeight - 1; a < b; ++a, --b) {
        std::swap_ranges(m_rgb.begin() + a * stride, m_rgb.begin() + (a + 1) * stride,
                         m_rgb.begin() + b * stride);
    }
    return true;
}

bool CxImage::Light(long brightness, long contrast) {
    if (!IsValid()) {
        return false;
    }
    const double c = (100.0 + double(contrast)) / 100.0;
    uint8_t table[256];
    // A byte has only 256 values, so the formula runs once for each and the pixels are looked up.
    // With contrast 20, 160 becomes 32 * 1.2 + 128 = 166.4, rounded to 166.
    for (int v = 0; v < 256; ++v) {
        const long r = std::lround((v - 128) * c + 128.0 + double(brightness));
        table[v] = uint8_t(std::clamp(r, 0L, 255L));
    }
    for (uint8_t& v : m_rgb) {
        v = table[v];
    }
    return true;
}

bool CxImage::Filter(const long* kernel, long kernelSize, long divisor, long offset) {
    if (!IsValid() || kernel == nullptr || (kernelSize != 3 && kernelSize != 5)) {
        return false;
    }
    if (divisor == 0) {
        divisor = 1;
    }
    const int w = m_heldWidth;
    const int h = m_heldHeight;
    const int k2 = int(kernelSize / 2);
    // Results go to a second buffer because later pixels still need the unfiltered values of their
    // neighbours.
    std::vector<uint8_t> out(m_rgb.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            long sum[3] = {0, 0, 0};
            for (int j = -k2; j <= k2; ++j) {
                // Positions outside are pulled back to the nearest row or column, so at y = 0 the
                // row above is row 0 again.
                const int sy = std::clamp(y + j, 0, h - 1);
                for (int i = -k2; i <= k2; ++i) {
                    const int sx = std::clamp(x + i, 0, w - 1);
                    const long weight = kernel[(j + k2) * kernelSize + (i + k2)];
                    const uint8_t* s = &m_rgb[(size_t(sy) * w + sx) * 3];
                    sum[0] += weight * s[0];
                    sum[1] += weight * s[1];
                    sum[2] += weight * s[2];
                }
            }
            uint8_t* d = &out[(size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // The division drops the fraction towards zero before the offset is added: 2400 /
                // 7 gives 342, which is then clamped to 255.
                d[c] = uint8_t(std::clamp(sum[c] / divisor + offset, 0L, 255L));
            }
        }
    }
    m_rgb.swap(out);
    return true;
}

DWORD CxImage::GetPixelColor(int x, int y) const {
    // The bounds are those of the held pixels, so after a reduced load the valid coordinates end
    // before GetWidth and GetHeight.
    if (!IsValid() || x < 0 || y < 0 || x >= m_heldWidth || y >= m_heldHeight) {
        return 0;
    }
    const uint8_t* s = &m_rgb[(size_t(y) * m_heldWidth + x) * 3];
    return DWORD(s[0]) << 16 | DWORD(s[1]) << 8 | s[2];
}

void CxImage::SetPixelColor(int x, int y, DWORD rgb) {
    if (!IsValid() || x < 0 || y < 0 || x >= m_heldWidth || y >= m_heldHeight) {
        return;
    }
    uint8_t* d = &m_rgb[(size_t(y) * m_heldWidth + x) * 3];
    d[0] = uint8_t(rgb >> 16);
    d[1] = uint8_t(rgb >> 8);
    d[2] = uint8_t(rgb);
}
