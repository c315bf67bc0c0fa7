// A BMP file of one colour, for tests that register pictures as resources.
#pragma once

#include "platform/gui/gdi.h"

#include <cstdint>
#include <vector>

namespace tavo::test {

// A 24-bit bottom-up BMP file of width x height pixels, every pixel `colour`.
inline std::vector<unsigned char> SolidBmp(int width, int height, COLORREF colour) {
    const int row = (width * 3 + 3) / 4 * 4; // rows are padded to 4 bytes
    std::vector<unsigned char> file(54 + static_cast<size_t>(row) * height, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &file[54 + static_cast<size_t>(y) * row + x * 3];
            px[0] = GetBValue(colour);
            px[1] = GetGValue(colour);
            px[2] = GetRValue(colour);
        }
    return file;
}

} // namespace tavo::test
