// The picture library of the picture viewer: one picture held in memory, loaded from a file or a
// memory file as BMP or JPEG, turned, mirrored, flipped, lightened, filtered, saved again and
// stretched into a device context. JPEG goes through libvips, BMP through the window layer's codec;
// the format is the caller's type, never guessed from the data.
//
// Pictures are outside input: a broken, truncated or oversized file leaves the object empty
// (IsValid false) with the reason in GetLastError, never a partial picture.
#pragma once

#include "platform/gui/gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : DWORD {
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_JPG = 3,
};

// Largest picture taken: each side and the pixel count (a 16-megapixel camera is well inside).
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 64LL * 1024 * 1024;
// Largest file read.
inline constexpr int64_t kMaxPictureFileBytes = 256LL * 1024 * 1024;

class CxImage {
public:
    CxImage() = default;
    // Loads the file (see Load).
    CxImage(LPCSTR path, DWORD type);

    // Reads a file (Windows path, GBK) and decodes it as the type; false and empty on failure.
    bool Load(LPCSTR path, DWORD type);
    // Decodes a memory file.
    bool Decode(const BYTE* data, size_t size, DWORD type);
    // Like Load, but a JPEG is decoded reduced (never below the box) for a thumbnail of that box;
    // GetWidth and GetHeight still report the picture's own size.
    bool LoadThumbnail(LPCSTR path, DWORD type, int boxWidth, int boxHeight);
    // A picture of the size filled with one colour (0x00RRGGBB).
    bool Create(int width, int height, DWORD rgb);

    bool IsValid() const { return !m_rgb.empty(); }
    void Clear();
    // Writes the picture as the type; false when nothing is held or the file cannot be written
    // (nothing is written then).
    bool Save(LPCSTR path, DWORD type) const;
    bool Encode(DWORD type, std::vector<BYTE>* out) const;

    // The picture's size in pixels; 0 when nothing is held.
    DWORD GetWidth() const { return DWORD(m_width); }
    DWORD GetHeight() const { return DWORD(m_height); }
    // Draws the picture scaled into the rectangle; nothing when nothing is held.
    bool Stretch(HDC dc, long x, long y, long cx, long cy, DWORD rop = SRCCOPY) const;

    // Edits in place; false (nothing changed) when nothing is held.
    bool RotateLeft();
    bool RotateRight();
    bool Mirror(); // left and right swapped
    bool Flip();   // top and bottom swapped
    // Brightness added and contrast in percent: v' = (v - 128) * (100 + contrast) / 100 + 128 +
    // brightness, rounded and clamped to 0..255.
    bool Light(long brightness, long contrast = 0);
    // Square convolution (kernel size 3 or 5, row order): sum / divisor + offset, clamped; the
    // picture's edge pixels repeat outwards.
    bool Filter(const long* kernel, long kernelSize, long divisor, long offset);

    // 0x00RRGGBB at (x, y) from the top-left; 0 outside.
    DWORD GetPixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, DWORD rgb);

    const char* GetLastError() const { return m_error.c_str(); }

private:
    bool Fail(const std::string& why);
    bool DecodeBytes(const BYTE* data, size_t size, DWORD type, int boxWidth, int boxHeight);

    int m_width = 0; // the picture's own size
    int m_height = 0;
    int m_heldWidth = 0; // the pixels held (smaller than the own size after LoadThumbnail)
    int m_heldHeight = 0;
    std::vector<uint8_t> m_rgb; // top-down rows of R, G, B
    std::string m_error;
};

// The picture type for a file name: BMP when the name ends in "bmp" (any case), else JPEG.
DWORD PictureTypeByTail(LPCSTR name);
// The picture type for a file name: JPEG when the text after the last dot is "jpg" or "jpeg" (any
// case), else BMP.
DWORD PictureTypeByExtension(LPCSTR name);
