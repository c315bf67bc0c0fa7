// The motion analyser: sizes and buffers, the analysis of scripted picture sequences, regions, and
// the vector paths giving the scalar path's results bit for bit.
#include "playback/motion/motion.h"

#include "../src/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Analyser {
    Analyser(int w, int h, int sensitivity = 1) : width(w), height(h) {
        uint32_t size = 0;
        EXPECT_EQ(MOTION_GetMemSize(w, h, &size), MOTION_OK);
        buffer.resize(size);
        EXPECT_EQ(MOTION_Create(&handle, buffer.data(), size, w, h, sensitivity), MOTION_OK);
    }
    int Analyse(const std::vector<uint8_t>& picture) {
        int motion = -1;
        EXPECT_EQ(MOTION_Analyse(handle, picture.data(), &motion, width, height), MOTION_OK);
        return motion;
    }
    uint8_t* Plane(uint32_t offset) { return reinterpret_cast<uint8_t*>(handle) + offset; }
    uint8_t* Mask() { return Plane(handle->mask); }
    // The state's planes in their logical order (the buffers' addresses may differ).
    std::vector<uint8_t> State() {
        const size_t n = size_t(handle->width) * handle->height;
        std::vector<uint8_t> all(Plane(handle->background), Plane(handle->background) + 2 * n);
        for (uint32_t offset :
             {handle->current, handle->mask, handle->maps[0], handle->maps[1], handle->maps[2]})
            all.insert(all.end(), Plane(offset), Plane(offset) + n);
        return all;
    }
    bool MaskIs(uint8_t value) {
        const size_t n = size_t(handle->width) * handle->height;
        return std::all_of(Mask(), Mask() + n, [&](uint8_t b) { return b == value; });
    }
    int width, height;
    std::vector<uint8_t> buffer;
    MOTION_HANDLE handle = nullptr;
};

std::vector<uint8_t> Flat(int w, int h, uint8_t level) {
    return std::vector<uint8_t>(size_t(w) * h, level);
}

// A luma square of `size` pixels at (x, y) in a flat picture.
std::vector<uint8_t> Square(int w, int h, int x, int y, int size, uint8_t level, uint8_t square) {
    auto p = Flat(w, h, level);
    for (int r = y; r < y + size && r < h; ++r)
        for (int c = x; c < x + size && c < w; ++c)
            p[size_t(r) * w + c] = square;
    return p;
}

MOTION_REGION_LIST Regions(std::initializer_list<MOTION_REGION> regions) {
    MOTION_REGION_LIST list{};
    for (const MOTION_REGION& r : regions)
        list.regions[list.count++] = r;
    return list;
}

class MotionPaths : public ::testing::Test {
protected:
    void TearDown() override { MOTION_SelectPath(MotionPath::Auto); }
};

TEST(Motion, SizesAndBuffers) {
    struct Case {
        int w, h;
        uint32_t result, size;
    } cases[] = {
        {352, 288, MOTION_OK, 44504},
        {704, 576, MOTION_OK, 176 * 144 * 7 + 152},
        {68, 12, MOTION_OK, 17 * 3 * 7 + 152},
        {67, 12, MOTION_E_SIZE, 0},
        {68, 11, MOTION_E_SIZE, 0},
        {16, 16, MOTION_E_SIZE, 0},
        {-704, 576, MOTION_E_SIZE, 0},
        {1 << 30, 1 << 30, MOTION_E_SIZE, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 7;
        EXPECT_EQ(MOTION_GetMemSize(c.w, c.h, &size), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(size, c.size) << c.w << "x" << c.h;
    }

    std::vector<uint8_t> buffer(44504 + 16);
    MOTION_HANDLE h = nullptr;
    EXPECT_EQ(MOTION_Create(&h, nullptr, 44504, 352, 288, 1), MOTION_E_NULL);
    EXPECT_EQ(MOTION_Create(nullptr, buffer.data(), 44504, 352, 288, 1), MOTION_E_NULL);
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 40, 352, 288, 1), MOTION_E_MEMORY);
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 6336 * 7, 352, 288, 1), MOTION_E_MEMORY);
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 44504, 352, 288, 0), MOTION_E_SENSITIVITY);
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 44504, 352, 288, 11), MOTION_E_SENSITIVITY);
    // Pictures whose quarter is below 17 x 3 would have the cleaning step write outside the planes.
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 44504, 64, 288, 1), MOTION_E_SIZE);
    EXPECT_EQ(MOTION_Create(&h, buffer.data(), 44504, 352, 8, 1), MOTION_E_SIZE);
    EXPECT_EQ(h, nullptr);

    // The asked size holds the state at any start address, also when N is no multiple of 16.
    for (auto [w, hh] : {std::pair{352, 288}, std::pair{68, 12}, std::pair{100, 20}}) {
        uint32_t size = 0;
        ASSERT_EQ(MOTION_GetMemSize(w, hh, &size), MOTION_OK);
        std::vector<uint8_t> b(size + 16);
        for (int shift = 0; shift < 16; ++shift) {
            MOTION_HANDLE handle = nullptr;
            ASSERT_EQ(MOTION_Create(&handle, b.data() + shift, size, w, hh, 5), MOTION_OK)
                << w << " " << shift;
            EXPECT_EQ(handle->threshold, 15u);
            EXPECT_EQ(handle->width, uint32_t(w / 4));
            int motion = -1;
            auto picture = Flat(w, hh, 9);
            EXPECT_EQ(MOTION_Analyse(handle, picture.data(), &motion, w, hh), MOTION_OK);
        }
    }
}

TEST(Motion, SensitivityAndPictureSizeChecks) {
    Analyser a(352, 288, 4);
    EXPECT_EQ(a.handle->threshold, 12u);
    EXPECT_EQ(MOTION_SetSensitivity(a.handle, 0), MOTION_E_SENSITIVITY);
    EXPECT_EQ(MOTION_SetSensitivity(a.handle, 11), MOTION_E_SENSITIVITY);
    EXPECT_EQ(MOTION_SetSensitivity(nullptr, 3), MOTION_E_NULL);
    EXPECT_EQ(a.handle->threshold, 12u);
    EXPECT_EQ(MOTION_SetSensitivity(a.handle, 10), MOTION_OK);
    EXPECT_EQ(a.handle->threshold, 30u);

    int motion = -1;
    auto picture = Flat(704, 576, 10);
    EXPECT_EQ(MOTION_Analyse(a.handle, picture.data(), &motion, 704, 576), MOTION_E_PICTURE);
    EXPECT_EQ(a.handle->ready, 0u) << "a refused picture changes nothing";
    EXPECT_EQ(MOTION_Analyse(a.handle, nullptr, &motion, 352, 288), MOTION_E_NULL);
    EXPECT_EQ(MOTION_Analyse(nullptr, picture.data(), &motion, 352, 288), MOTION_E_NULL);
    // The same quarter size from a slightly larger picture is accepted (rows of `width` bytes).
    picture = Flat(355, 290, 10);
    EXPECT_EQ(MOTION_Analyse(a.handle, picture.data(), &motion, 355, 290), MOTION_OK);
}

// Scripted sequences of whole pictures and the motion reported for each.
TEST(Motion, AnalysisOfScriptedSequences) {
    const int w = 352, h = 288;
    const auto calm = Flat(w, h, 50), jumped = Flat(w, h, 150), step10 = Flat(w, h, 60),
               step20 = Flat(w, h, 70);
    // A 16 x 16 luma square is 4 x 4 quarter pixels: its interior survives the cleaning.
    const auto square = Square(w, h, 160, 160, 16, 50, 200);
    // A lone 4 x 4 block is one quarter pixel: the cleaning removes it.
    const auto dot = Square(w, h, 160, 160, 4, 50, 200);
    struct Case {
        const char* name;
        std::vector<const std::vector<uint8_t>*> frames;
        std::vector<int> expected;
    } cases[] = {
        {"still picture", {&calm, &calm, &calm, &calm, &calm}, {0, 0, 0, 0, 0}},
        {"whole picture jumps", {&calm, &jumped, &jumped, &jumped}, {0, 0, 0, 950}},
        // Threshold 6: a step of 10 is marked twice (10, then 8 against the moved background), the
        // return not (4); a step of 20 lasting one frame is marked once, its return not (5); the
        // same step held is marked three times (20, 15, 12).
        {"marked in two frames", {&calm, &step10, &step10, &calm, &calm, &calm}, {0, 0, 0, 0, 0, 0}},
        {"marked in one frame", {&calm, &step20, &calm, &calm, &calm}, {0, 0, 0, 0, 0}},
        {"marked in three frames", {&calm, &step20, &step20, &step20}, {0, 0, 0, 950}},
        // The square's 4 x 4 marks clean to 32 pixels: itself and the 16 beside its sides.
        {"square", {&calm, &square, &square, &square}, {0, 0, 0, int(32.0 / 6336 * 1000)}},
        {"lone quarter pixel", {&calm, &dot, &dot, &dot, &dot}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Analyser a(w, h, 2);
        std::vector<int> got;
        for (const auto* frame : c.frames)
            got.push_back(a.Analyse(*frame));
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // The background catches up (threshold 3) by a quarter of the distance per frame: 950 until the
    // difference is within the threshold, then 0.
    Analyser a(w, h);
    std::vector<int> got{a.Analyse(calm)};
    for (int i = 0; i < 40; ++i)
        got.push_back(a.Analyse(jumped));
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), (std::vector<int>{0, 0, 0, 950}));
    const auto firstZero = std::find(got.begin() + 4, got.end(), 0);
    ASSERT_NE(firstZero, got.end());
    EXPECT_TRUE(std::all_of(got.begin() + 3, firstZero, [](int m) { return m == 950; }));
    EXPECT_TRUE(std::all_of(firstZero, got.end(), [](int m) { return m == 0; }));

    // A reset forgets the background: the next picture is learned again.
    ASSERT_EQ(MOTION_Reset(a.handle), MOTION_OK);
    EXPECT_EQ(a.Analyse(calm), 0);
    EXPECT_EQ(a.handle->ready, 1u);
}

TEST(Motion, Regions) {
    const int w = 352, h = 288;
    const auto calm = Flat(w, h, 50), jumped = Flat(w, h, 150);
    auto fourth = [&](Analyser& a) {
        a.Analyse(calm);
        a.Analyse(jumped);
        a.Analyse(jumped);
        return a.Analyse(jumped);
    };
    {
        Analyser a(w, h);
        const auto none = Regions({});
        EXPECT_EQ(MOTION_SetRegions(a.handle, &none), MOTION_OK);
        EXPECT_TRUE(a.MaskIs(0));
        EXPECT_EQ(fourth(a), 0);
    }
    {
        // The left half (44 of 88 columns) over the upper half (36 of 72 rows): all of it is
        // interior except the first row and column.
        Analyser a(w, h);
        const auto quarter = Regions({{0.0f, 0.5f, 0.0f, 0.5f}});
        EXPECT_EQ(MOTION_SetRegions(a.handle, &quarter), MOTION_OK);
        EXPECT_EQ(fourth(a), int(double(44 * 36) / 6336 * 1000));
        EXPECT_EQ(a.Mask()[36 * 88 + 44], 0xFF) << "both ends are included";
        EXPECT_EQ(a.Mask()[37 * 88 + 44], 0);
        EXPECT_EQ(a.Mask()[36 * 88 + 45], 0);

        // 11 regions: refused, the mask stays.
        MOTION_REGION_LIST eleven{};
        eleven.count = 11;
        EXPECT_EQ(MOTION_SetRegions(a.handle, &eleven), MOTION_E_REGIONS);
        EXPECT_EQ(a.Mask()[0], 0xFF);
        EXPECT_EQ(a.Mask()[71 * 88 + 87], 0);
        EXPECT_EQ(MOTION_SetRegions(a.handle, nullptr), MOTION_E_NULL);

        // A reset makes the whole picture the region again.
        EXPECT_EQ(MOTION_Reset(a.handle), MOTION_OK);
        EXPECT_TRUE(a.MaskIs(0xFF));
    }
    {
        // A region to 1.0 is clipped to the last row and column.
        Analyser a(w, h);
        const auto corner = Regions({{0.5f, 1.0f, 0.5f, 1.0f}});
        EXPECT_EQ(MOTION_SetRegions(a.handle, &corner), MOTION_OK);
        EXPECT_EQ(a.Mask()[71 * 88 + 87], 0xFF);
        EXPECT_EQ(a.Mask()[36 * 88 + 44], 0xFF);
        EXPECT_EQ(a.Mask()[35 * 88 + 87], 0);
    }
    // Regions with no extent (and edges no picture has) give the whole picture and the code, even
    // when a good region came first.
    for (MOTION_REGION bad : {MOTION_REGION{0.6f, 0.4f, 0.0f, 1.0f}, MOTION_REGION{0.0f, 1.0f, 0.9f, 0.1f},
                              MOTION_REGION{-0.5f, 1.0f, 0.0f, 1.0f}, MOTION_REGION{0.0f, 1.0f, 2.0f, 3.0f},
                              MOTION_REGION{__builtin_nanf(""), 1.0f, 0.0f, 1.0f}}) {
        Analyser a(w, h);
        const auto list = Regions({{0.0f, 0.1f, 0.0f, 0.1f}, bad});
        EXPECT_EQ(MOTION_SetRegions(a.handle, &list), MOTION_E_REGION) << bad.left << " " << bad.top;
        EXPECT_TRUE(a.MaskIs(0xFF));
    }
}

// The steps one by one on small planes: the strict threshold, the background's wrap-free update
// and the cleaning's neighbourhood rule.
TEST_F(MotionPaths, StepsOnSmallPlanes) {
    for (const motion::Kernels* k : {&motion::kScalarKernels, &motion::kSse2Kernels, &motion::kAvx2Kernels}) {
        if (k == &motion::kAvx2Kernels && MOTION_SelectPath(MotionPath::Avx2) != MotionPath::Avx2)
            continue;
        // Change marks: background 100 (x 128), threshold 3.
        std::vector<uint8_t> cur(32);
        std::vector<int16_t> bg(32, 100 * 128);
        const uint8_t levels[] = {100, 103, 104, 97, 96, 0, 255, 101};
        for (size_t i = 0; i < cur.size(); ++i)
            cur[i] = levels[i % 8];
        k->marks(cur.data(), bg.data(), cur.size(), 3);
        const uint8_t marks[] = {0, 0, 1, 0, 1, 1, 1, 0};
        for (size_t i = 0; i < cur.size(); ++i) {
            EXPECT_EQ(cur[i], marks[i % 8]) << i;
            EXPECT_EQ(bg[i], int16_t(100 * 128 + (levels[i % 8] - 100) * 32)) << i;
        }

        // Cleaning on a 17 x 4 plane: a lone mark vanishes, two neighbours keep each other.
        const int w = 17, h = 4;
        std::vector<uint8_t> plane(w * h, 0), out(w * h, 0xEE);
        plane[1 * w + 3] = 1;                      // lone
        plane[2 * w + 10] = plane[2 * w + 11] = 1; // a pair
        k->clean(plane.data(), out.data(), w, h);
        std::vector<uint8_t> expected(w * h, 0);
        for (int r = 1; r <= 2; ++r)
            for (int c = 10; c <= 11; ++c)
                expected[r * w + c] = 1; // the pixels whose 3 x 3 block holds both marks
        EXPECT_EQ(out, expected);
    }
}

// Random planes and moving blocks through every path: the same results and the same state bytes.
TEST_F(MotionPaths, VectorPathsMatchScalar) {
    std::mt19937 rng(2024);
    std::vector<MotionPath> paths{MotionPath::Scalar, MotionPath::Sse2};
    if (MOTION_SelectPath(MotionPath::Avx2) == MotionPath::Avx2)
        paths.push_back(MotionPath::Avx2);
    else
        GTEST_LOG_(INFO) << "no AVX2 on this processor: its path is not compared";
    // Sizes: common ones, widths that are no multiple of 16 or 128, N no multiple of 16, the smallest.
    for (auto [w, h] : {std::pair{352, 288}, std::pair{704, 576}, std::pair{720, 480}, std::pair{200, 52},
                        std::pair{68, 12}, std::pair{132, 20}, std::pair{360, 100}, std::pair{1280, 720}}) {
        std::vector<std::unique_ptr<Analyser>> owned;
        for (size_t p = 0; p < paths.size(); ++p)
            owned.push_back(std::make_unique<Analyser>(w, h, 2));
        const auto regions = Regions({{0.1f, 0.6f, 0.2f, 0.9f}, {0.5f, 1.0f, 0.0f, 0.3f}});
        std::vector<uint8_t> picture(size_t(w) * h);
        for (uint8_t& b : picture)
            b = uint8_t(rng());
        for (int frame = 0; frame < 24; ++frame) {
            // Noise and a moving bright block.
            for (uint8_t& b : picture)
                if (rng() % 4 == 0)
                    b = uint8_t(b + int(rng() % 31) - 15);
            const int bx = (frame * 9) % std::max(1, w - 24), by = (frame * 5) % std::max(1, h - 24);
            for (int r = by; r < by + 24 && r < h; ++r)
                for (int c = bx; c < bx + 24 && c < w; ++c)
                    picture[size_t(r) * w + c] = 250;
            if (frame == 12) {
                for (auto& a : owned)
                    ASSERT_EQ(MOTION_SetRegions(a->handle, &regions), MOTION_OK);
            }
            std::vector<int> results;
            for (size_t p = 0; p < paths.size(); ++p) {
                MOTION_SelectPath(paths[p]);
                results.push_back(owned[p]->Analyse(picture));
            }
            for (size_t p = 1; p < paths.size(); ++p) {
                EXPECT_EQ(results[p], results[0]) << w << "x" << h << " frame " << frame << " path " << p;
                {
                    auto x = owned[p]->State(), y = owned[0]->State();
                    auto m = std::mismatch(x.begin(), x.end(), y.begin());
                    EXPECT_EQ(m.first, x.end()) << w << "x" << h << " frame " << frame << " at "
                                                << (m.first - x.begin()) << " of " << x.size();
                }
            }
        }
    }
}

} // namespace
