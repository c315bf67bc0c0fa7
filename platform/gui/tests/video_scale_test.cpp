/*
 * Checks the scaler that turns planar YUV into BGRA pixels: colour conversion, edge position, and
 * agreement between its vector and portable paths. Each test fills the planes of a Picture and
 * passes it to Scaled, which binds the plane pointers, runs one chosen unit and returns tightly
 * packed pixels.
 */
#include "video_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Chroma planes have half the luma width and height, rounded up so that odd sizes keep their last
// column and row: 17x9 luma has 9x5 chroma. The constructor sizes v from u, so u must stay
// declared before v.
struct Picture {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Picture(int w, int h)
        : width(w), height(h), y(size_t(w) * h), u(size_t((w + 1) / 2) * ((h + 1) / 2)), v(u.size()) {}
    const uint8_t* planes[3];
    int strides[3];
    // The pointers refer to this object's own vectors, so they must be set again after a copy or a
    // resize; Scaled does so on each call.
    void Bind() {
        planes[0] = y.data();
        planes[1] = u.data();
        planes[2] = v.data();
        strides[0] = width;
        strides[1] = strides[2] = (width + 1) / 2;
    }
};

using Unit = gui::YuvToBgraScaler::Unit;

std::vector<uint32_t> Scaled(Picture& p, int width, int height, Unit unit = Unit::Avx512) {
    p.Bind();
    std::vector<uint32_t> out(size_t(width) * height);
    gui::YuvToBgraScaler scaler;
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    scaler.ScaleWith(unit, p.planes, p.strides, p.width, p.height, bytes, width * 4, width, height);
    return out;
}

TEST(YuvToBgra, VideoLevelsGiveFullRangeColours) {
    // Luma 16 is black and 235 white, with chroma 128 neutral. The middle case is (126 - 16) * 255
    // / 219, about 128, or 0x80.
    struct Case {
        uint8_t y, u, v;
        uint32_t bgra;
    } cases[] = {{235, 128, 128, 0xFFFFFFFFu}, {16, 128, 128, 0xFF000000u}, {126, 128, 128, 0xFF808080u}};
    for (const Case& c : cases) {
        Picture p(40, 20);
        std::fill(p.y.begin(), p.y.end(), c.y);
        std::fill(p.u.begin(), p.u.end(), c.u);
        std::fill(p.v.begin(), p.v.end(), c.v);
        for (uint32_t pixel : Scaled(p, 33, 17))
            ASSERT_EQ(pixel, c.bgra) << int(c.y);
    }
    // 81, 90, 240 is pure red in BT.601 video levels; the bounds leave room for rounding. BT.709
    // factors would put green near 24 and fail.
    Picture red(16, 16);
    std::fill(red.y.begin(), red.y.end(), 81);
    std::fill(red.u.begin(), red.u.end(), 90);
    std::fill(red.v.begin(), red.v.end(), 240);
    const uint32_t pixel = Scaled(red, 16, 16)[0];
    EXPECT_GE((pixel >> 16) & 0xFF, 250u);
    EXPECT_LE((pixel >> 8) & 0xFF, 5u);
    EXPECT_LE(pixel & 0xFF, 5u);
}

TEST(YuvToBgra, EdgesStayInPlaceWhenScaledDownAndUp) {
    // Black left half, white right half: the edge lands in the middle of any output width.
    for (const int out : {480, 240, 31, 1000}) {
        Picture p(704, 8);
        for (int y = 0; y < 8; ++y)
            std::fill(p.y.begin() + y * 704 + 352, p.y.begin() + (y + 1) * 704, 235);
        for (int y = 0; y < 8; ++y)
            std::fill(p.y.begin() + y * 704, p.y.begin() + y * 704 + 352, 16);
        std::fill(p.u.begin(), p.u.end(), 128);
        std::fill(p.v.begin(), p.v.end(), 128);
        const auto row = Scaled(p, out, 3);
        EXPECT_EQ(row[0], 0xFF000000u) << out;
        // The two pixels around the middle may be blends, so they are not checked. At width 480
        // the edge falls at 240: 238 must be black and 241 white.
        EXPECT_EQ(row[size_t(out) / 2 - 2], 0xFF000000u) << out;
        EXPECT_EQ(row[size_t(out) / 2 + 1], 0xFFFFFFFFu) << out;
        EXPECT_EQ(row[size_t(out) - 1], 0xFFFFFFFFu) << out;
    }
}

TEST(YuvToBgra, TheVectorPathsMatchThePortableOne) {
    // Shrinking by less and more than two (permuted, shuffled and gathered samples), enlarging, odd
    // sizes, rows that end within a vector's group.
    const int sizes[][4] = {{704, 576, 480, 270}, {352, 288, 240, 135}, {1920, 1080, 240, 135},
                            {352, 288, 703, 577}, {17, 9, 5, 3},        {7, 5, 64, 33},
                            {704, 576, 441, 250}, {704, 576, 371, 201}, {704, 576, 31, 17}};
    for (const auto& s : sizes) {
        Picture p(s[0], s[1]);
        // The values wrap at 256 and the i / 13 term breaks the regular step, so samples fetched
        // from a wrong position are likely to change the result.
        for (size_t i = 0; i < p.y.size(); ++i)
            p.y[i] = uint8_t(i * 7 + i / 13);
        for (size_t i = 0; i < p.u.size(); ++i) {
            p.u[i] = uint8_t(i * 3);
            p.v[i] = uint8_t(255 - i * 5);
        }
        // The portable result is the reference, and the vector units must equal it bit for bit,
        // with no rounding tolerance.
        const auto reference = Scaled(p, s[2], s[3], Unit::Portable);
        for (const Unit unit : {Unit::Avx2, Unit::Avx512})
            EXPECT_EQ(Scaled(p, s[2], s[3], unit), reference)
                << s[0] << "x" << s[1] << " to " << s[2] << " unit " << int(unit);
    }
}

} // namespace
