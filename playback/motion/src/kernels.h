// The per-pixel steps of the motion analyser, in one table per implementation. Every implementation
// gives bit-identical results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace motion {

struct Kernels {
    // Block averages (sum of 16 bytes >> 4) of `rows` rows of four luma rows (stride `stride`) into
    // the quarter plane (stride W), in `groups` column groups of 16 luma pixels.
    void (*downscale)(const uint8_t* luma, int stride, int groups, int rows, uint8_t* quarter,
                      int quarterWidth);
    // Change marks and background update over the first `count` pixels (a multiple of 16).
    void (*marks)(uint8_t* current, int16_t* background, size_t count, int threshold);
    // 3 x 3 counts of marks into `out` for rows 1..H-2 and columns 1..W-2 (W >= 17, H >= 3); the
    // outer rows and columns of `out` become 0.
    void (*clean)(const uint8_t* marks, uint8_t* out, int quarterWidth, int quarterHeight);
    // a = a & b & c & mask over `count` pixels (a multiple of 16); returns the number of odd results.
    uint32_t (*combine)(uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* mask, size_t count);
};

extern const Kernels kScalarKernels;
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels;

// Scalar pieces the vector versions use for their edges.
void CleanRowsScalar(const uint8_t* marks, uint8_t* out, int quarterWidth, int quarterHeight, int fromColumn);
void ClearBorders(uint8_t* out, int quarterWidth, int quarterHeight);

} // namespace motion
