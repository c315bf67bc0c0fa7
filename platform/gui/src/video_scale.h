// Bilinear scaling of 4:2:0 YUV pictures straight into BGRA rows (video levels, BT.601), in one pass
// per output row: two source rows are blended first, then each output pixel takes two neighbours of
// the blended row, and its colour is converted as it is written.
#pragma once

#include <cstdint>
#include <vector>

namespace gui {

class YuvToBgraScaler {
public:
    // planes/strides: Y, U, V of a width x height picture (chroma at half size, rounded up).
    void Scale(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* out,
               int outStride, int outWidth, int outHeight);

    // The same without the machine's vector unit (the reference the fast path must match).
    void ScalePortable(const uint8_t* const planes[3], const int strides[3], int width, int height,
                       uint8_t* out, int outStride, int outWidth, int outHeight);

    // Where each output position samples: the first source index and the two weights packed as
    // (first | second << 16), the weights adding up to 64. For the vector unit, each group of eight
    // outputs as one 16-byte load from `base` with a byte shuffle and byte weights, where the
    // group's sources lie within 16 bytes (`grouped`).
    struct Axis {
        std::vector<int32_t> index;
        std::vector<int32_t> weight;
        bool grouped = false;
        std::vector<int32_t> base;
        std::vector<uint8_t> shuffle, weights; // 16 bytes a group
    };

private:
    void Prepare(int width, int height, int outWidth, int outHeight);
    template <bool Fast>
    void Run(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* out,
             int outStride, int outWidth, int outHeight);

    int width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
    Axis lumaX_, lumaY_, chromaX_, chromaY_;
    std::vector<uint8_t> lineY_, lineU_, lineV_; // the blended rows, padded
};

} // namespace gui
