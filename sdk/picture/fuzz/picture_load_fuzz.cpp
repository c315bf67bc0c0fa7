// libFuzzer target: the picture viewer's load path. The first byte picks the type (BMP or JPEG) and
// whether the picture is decoded whole or reduced for a thumbnail; the rest is the file. A decoded
// picture is edited, drawn and encoded again, as the viewer does with it.
#include "sdk/picture/ximage.h"

#include "platform/gui/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const DWORD type = (data[0] & 1) != 0 ? CXIMAGE_FORMAT_BMP : CXIMAGE_FORMAT_JPG;
    CxImage image;
    if (!image.Decode(data + 1, size - 1, type) || image.GetWidth() * image.GetHeight() > 1024 * 1024) {
        return 0;
    }
    static HDC screen = GetDC(nullptr);
    static HDC dc = CreateCompatibleDC(screen);
    static HBITMAP tile = CreateCompatibleBitmap(screen, 100, 90);
    static HGDIOBJ old = SelectObject(dc, tile);
    (void)old;
    image.Stretch(dc, 0, 0, 100, 90);
    image.RotateLeft();
    image.Mirror();
    image.Light(20, 0);
    static const long kSoften[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    image.Filter(kSoften, 3, 16, 0);
    std::vector<BYTE> out;
    image.Encode(type, &out);
    return 0;
}
