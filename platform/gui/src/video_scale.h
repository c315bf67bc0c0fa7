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

    // The same with at most the given vector unit (the portable one is the reference every vector
    // path must match); a unit the machine lacks falls back to the next one down.
    enum class Unit { Portable, Avx2, Avx512 };
    void ScaleWith(Unit unit, const uint8_t* const planes[3], const int strides[3], int width, int height,
                   uint8_t* out, int outStride, int outWidth, int outHeight);

    // Where each output position samples: the first source index and the two weights packed as
    // (first | second << 16), the weights adding up to 64; padded to a multiple of 32 positions with
    // the last one, so that vector units may compute whole groups past the end. For the vector
    // units, each group of eight outputs as one 16-byte load from `base` with a byte shuffle and byte
    // weights, where the group's sources lie within 16 bytes (`grouped`); and each group of 32 as one
    // 64-byte load from `base64` with a byte permutation, where they lie within 64 bytes (`grouped64`).
    struct Axis {
        std::vector<int32_t> index;
        std::vector<int32_t> weight;
        bool grouped = false;
        std::vector<int32_t> base;
        std::vector<uint8_t> shuffle, weights; // 16 bytes a group of 8
        bool grouped64 = false;
        std::vector<int32_t> base64;
        std::vector<uint8_t> permute64, weights64; // 64 bytes a group of 32
    };

private:
    void Prepare(int width, int height, int outWidth, int outHeight);
    template <Unit U>
    void Run(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* out,
             int outStride, int outWidth, int outHeight);

    int width_ = 0, height_ = 0, outWidth_ = 0, outHeight_ = 0;
    Axis lumaX_, lumaY_, chromaX_, chromaY_;
    std::vector<uint8_t> lineY_, lineU_, lineV_; // the blended rows, padded
};

} // namespace gui
