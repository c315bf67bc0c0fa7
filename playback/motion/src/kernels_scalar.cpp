/*
 * Computes the per-pixel steps one pixel at a time: block averages, change marks with the
 * background update, 3 x 3 cleaning and the three-frame combination. MOTION_Analyse reaches them
 * through kScalarKernels and runs them in that order. CleanRowsScalar and ClearBorders also serve
 * the vector versions, so a change to either changes those results too.
 */
#include "kernels.h"

#include <cstring>

namespace motion {

namespace {

void Downscale(const uint8_t* luma, int width, int groups, int rows, uint8_t* quarter, int quarterWidth) {
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = luma + size_t(4 * r) * width;
        uint8_t* dst = quarter + size_t(r) * quarterWidth;
        for (int q = 0; q < groups * 4; ++q) {
            unsigned sum = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    sum += src[size_t(dy) * width + 4 * q + dx];
            dst[q] = uint8_t(sum >> 4);
        }
    }
}

void Marks(uint8_t* current, int16_t* background, size_t count, int threshold) {
    for (size_t i = 0; i < count; ++i) {
        const int b = background[i] >> 7;
        const int c = current[i];
        const int d = c > b ? c - b : b - c;
        // The sum is taken modulo 65536, as the vector adds do it. The mark below uses the
        // difference from the level before this update.
        background[i] = int16_t(uint16_t(background[i]) + uint16_t((c - b) * 32));
        current[i] = d > threshold ? 1 : 0;
    }
}

void Clean(const uint8_t* marks, uint8_t* out, int w, int h) {
    CleanRowsScalar(marks, out, w, h, 1);
    ClearBorders(out, w, h);
}

uint32_t Combine(uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* mask, size_t count) {
    uint32_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        a[i] = a[i] & b[i] & c[i] & mask[i];
        n += a[i] & 1;
    }
    return n;
}

} // namespace

void CleanRowsScalar(const uint8_t* marks, uint8_t* out, int w, int h, int fromColumn) {
    for (int r = 1; r < h - 1; ++r) {
        const uint8_t* above = marks + size_t(r - 1) * w;
        const uint8_t* row = above + w;
        const uint8_t* below = row + w;
        for (int c = fromColumn; c < w - 1; ++c) {
            const int n = above[c - 1] + above[c] + above[c + 1] + row[c - 1] + row[c] + row[c + 1] +
                          below[c - 1] + below[c] + below[c + 1];
            // The pixel's own mark counts as one of the two needed.
            out[size_t(r) * w + c] = n > 1 ? 1 : 0;
        }
    }
}

// The cleaning loops do not write the outer rows and columns, and the output plane is reused from
// an earlier frame, so old marks would stay there without this.
void ClearBorders(uint8_t* out, int w, int h) {
    std::memset(out, 0, size_t(w));
    std::memset(out + size_t(h - 1) * w, 0, size_t(w));
    for (int r = 1; r < h - 1; ++r) {
        out[size_t(r) * w] = 0;
        out[size_t(r) * w + w - 1] = 0;
    }
}

const Kernels kScalarKernels = {Downscale, Marks, Clean, Combine};

} // namespace motion
