// The one picture codec module: BMP, JPEG, PNG and GIF in; BMP, JPEG and PNG out. Every picture
// user (bitmaps loaded from files, OLE pictures, GDI+ images, the picture viewer) goes through it.
#pragma once

#include "platform/gui/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // top-down rows, 0xAARRGGBB, not premultiplied
    bool hasAlpha = false;

    uint32_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Gif };

PictureFormat SniffPicture(const void* data, size_t size);
// Decodes a picture; false (and an empty picture) for data that is not a whole, valid picture.
bool DecodePicture(const void* data, size_t size, Picture* out);
// Reads a file named in GBK (Windows paths are translated).
bool LoadPicture(const char* path, Picture* out);
// Encodes as BMP (24-bit, or 32-bit when the picture has alpha), JPEG (quality 1..100) or PNG.
bool EncodePicture(const Picture& picture, PictureFormat format, int quality, std::vector<uint8_t>* out);
bool SavePicture(const Picture& picture, const char* path, PictureFormat format, int quality = 90);

// Between pictures and bitmaps (32-bit DIB sections keep the alpha).
HBITMAP PictureToBitmap(const Picture& picture);
bool BitmapToPicture(HBITMAP bitmap, Picture* out);

} // namespace gui
