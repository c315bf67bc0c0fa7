/*
 * Makes and converts the pictures the player hands on: aligned YUV420P frames from a
 * reference-counted pool, planar 4:2:0 turned into opaque BGRA by libswscale, and such a BGRA
 * picture laid out as a BMP file. The pool serves one size at a time and is replaced when the size
 * changes, while frames given out earlier stay valid until they are unreferenced. The two
 * conversions keep no state between calls, and the result of the first can go straight into the
 * second.
 */
#include "player_internal.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace reelctl {

namespace {

// Rows start on 64-byte boundaries, as the vector units of the scalers like them.
constexpr int kRowAlign = 64;

// Rounds up to a multiple of kRowAlign; the mask works only for a power of two. 1 gives 64, 64
// stays 64 and 65 gives 128.
int AlignRow(int bytes) {
    return (bytes + kRowAlign - 1) & ~(kRowAlign - 1);
}

} // namespace

PictureBuffers::~PictureBuffers() {
    av_buffer_pool_uninit(&pool_); // buffers still referenced go with their last reference
}

bool PictureBuffers::Get(AVFrame* frame, int width, int height) {
    av_frame_unref(frame);
    // The limit of 65536 a side keeps the int strides far from overflow.
    if (width <= 0 || height <= 0 || width > (1 << 16) || height > (1 << 16))
        return false;
    const int lumaStride = AlignRow(width);
    const int chromaStride = AlignRow((width + 1) / 2);
    // Odd sizes round up, so a 5x3 picture has 3x2 samples in each chroma plane.
    const int chromaHeight = (height + 1) / 2;
    const size_t luma = size_t(lumaStride) * size_t(height);
    const size_t chroma = size_t(chromaStride) * size_t(chromaHeight);
    if (pool_ == nullptr || width != width_ || height != height_) {
        av_buffer_pool_uninit(&pool_);
        width_ = height_ = 0;
        // The padding lets vector loads read whole groups past the last row.
        pool_ = av_buffer_pool_init(luma + 2 * chroma + kRowAlign, nullptr);
        if (pool_ == nullptr)
            return false;
        width_ = width;
        height_ = height;
    }
    frame->buf[0] = av_buffer_pool_get(pool_);
    if (frame->buf[0] == nullptr)
        return false;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->data[0] = frame->buf[0]->data;
    // The three planes share one buffer, so buf[0] alone keeps the picture alive. At 1920x1080 U
    // starts at byte 2073600 and V at 2592000.
    frame->data[1] = frame->data[0] + luma;
    frame->data[2] = frame->data[1] + chroma;
    frame->linesize[0] = lumaStride;
    frame->linesize[1] = frame->linesize[2] = chromaStride;
    return true;
}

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
    // Planes and strides are swapped together, so the scaler gets Y, U, V whichever order the
    // caller has.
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
    // Rows of 32-bit pixels need no padding, so the sizes are exact: 2x2 gives 16 image bytes and
    // a file of 70.
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h); // bottom-up
    put16(26, 1);
    put16(28, 32);
    put32(34, image);
    // Row 0 of the top-down picture goes last: with h = 3 it lands in file row 2.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(b + 54 + size_t(h - 1 - y) * w * 4, picture.Row(int(y)), size_t(w) * 4);
}

} // namespace reelctl
