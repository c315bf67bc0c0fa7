#include "player_internal.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace reelctl {

bool ToBgra(uint8_t* const planes[3], const int strides[3], bool yvu, int width, int height,
            gui::Picture* out) {
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws == nullptr)
        return false;
    out->width = width;
    out->height = height;
    out->hasAlpha = false;
    out->pixels.assign(size_t(width) * height, 0);
    const uint8_t* in[4] = {planes[0], planes[yvu ? 2 : 1], planes[yvu ? 1 : 2], nullptr};
    const int inStride[4] = {strides[0], strides[yvu ? 2 : 1], strides[yvu ? 1 : 2], 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 4, 0, 0, 0};
    sws_scale(sws, in, inStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    for (uint32_t& p : out->pixels)
        p |= 0xFF000000u;
    return true;
}

void EncodeBmp32(const gui::Picture& picture, std::vector<uint8_t>* out) {
    const uint32_t w = uint32_t(picture.width), h = uint32_t(picture.height);
    const uint32_t image = w * h * 4;
    out->assign(54 + size_t(image), 0);
    uint8_t* b = out->data();
    auto put16 = [&](size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h); // bottom-up
    put16(26, 1);
    put16(28, 32);
    put32(34, image);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(b + 54 + size_t(h - 1 - y) * w * 4, picture.Row(int(y)), size_t(w) * 4);
}

} // namespace reelctl
