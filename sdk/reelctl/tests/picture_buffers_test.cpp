/*
 * Checks the pool of picture buffers the player decodes into. Get attaches a buffer of the wanted
 * size to an AVFrame, and FFmpeg's reference counts decide when that buffer is free again. The
 * tests hold a second reference, as the screen does, and use Fill and Holds to show that a new
 * picture never lands in a buffer still held, whether the size stays, changes or the pool itself
 * goes away.
 */
#include "../src/player_internal.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// av_frame_free wants the address of a pointer and sets it to null; here that is only the local
// copy.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Frame NewFrame() {
    return Frame(av_frame_alloc());
}

// Writes every byte of the three planes (to their strides, so an undersized buffer shows).
void Fill(AVFrame* f, uint8_t value) {
    // Chroma sizes round up, so a picture 3 high has 2 chroma rows.
    const int heights[3] = {f->height, (f->height + 1) / 2, (f->height + 1) / 2};
    // Each plane gets its own value, so planes that overlap or are swapped are noticed.
    for (int i = 0; i < 3; ++i)
        std::memset(f->data[i], value + i, size_t(f->linesize[i]) * size_t(heights[i]));
}

// Looks only at the visible width of each row, not at the padding up to the stride. The cast wraps
// the value just as memset does.
bool Holds(const AVFrame* f, uint8_t value) {
    const int heights[3] = {f->height, (f->height + 1) / 2, (f->height + 1) / 2};
    const int widths[3] = {f->width, (f->width + 1) / 2, (f->width + 1) / 2};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < heights[i]; ++y)
            for (int x = 0; x < widths[i]; ++x)
                if (f->data[i][size_t(y) * size_t(f->linesize[i]) + size_t(x)] != uint8_t(value + i))
                    return false;
    return true;
}

TEST(PictureBuffers, SizesAndPlanesFitThePicture) {
    reelctl::PictureBuffers buffers;
    Frame f = NewFrame();
    // Odd sizes test the rounding: 5x3 needs chroma planes of 3x2. The bad sizes come last, when
    // the frame still holds the 1x1 buffer, so a failed Get must also let go of that.
    const struct {
        int width, height;
        bool ok;
    } cases[] = {{704, 576, true}, {5, 3, true}, {1, 1, true}, {0, 576, false}, {704, -2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(buffers.Get(f.get(), c.width, c.height), c.ok);
        if (!c.ok) {
            EXPECT_EQ(f->buf[0], nullptr);
            continue;
        }
        EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(f->width, c.width);
        EXPECT_EQ(f->height, c.height);
        EXPECT_GE(f->linesize[0], c.width);
        EXPECT_GE(f->linesize[1], (c.width + 1) / 2);
        EXPECT_TRUE(av_frame_is_writable(f.get()));
        Fill(f.get(), 10); // the sanitizer sees any byte past the buffer
        EXPECT_TRUE(Holds(f.get(), 10));
    }
}

// The player's picture on screen is a reference to the last picture; the next picture must not
// write into it, and once it is let go its buffer serves again.
TEST(PictureBuffers, ReusedWhileTheSizeStaysButNeverUnderThePictureOnScreen) {
    reelctl::PictureBuffers buffers;
    Frame work = NewFrame(), onScreen = NewFrame();
    ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
    const uint8_t* first = work->data[0];
    // Drops the only reference, which makes the buffer free for the next Get.
    av_frame_unref(work.get());
    ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
    EXPECT_EQ(work->data[0], first) << "a free buffer of the same size serves again";

    Fill(work.get(), 1);
    // The buffer now has two references. Get lets go of the one in work, but onScreen keeps its
    // own, so another buffer has to be found.
    ASSERT_EQ(av_frame_ref(onScreen.get(), work.get()), 0);
    ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
    EXPECT_NE(work->data[0], onScreen->data[0]);
    Fill(work.get(), 2);
    EXPECT_TRUE(Holds(onScreen.get(), 1));

    // The steady state of a playing port: two buffers take turns.
    const uint8_t* seen[2] = {onScreen->data[0], work->data[0]};
    // Each round moves the screen's reference to the newest picture. That frees the older buffer,
    // the only one Get can then hand out without a third.
    for (int picture = 0; picture < 6; ++picture) {
        av_frame_unref(onScreen.get());
        ASSERT_EQ(av_frame_ref(onScreen.get(), work.get()), 0);
        ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
        EXPECT_TRUE(work->data[0] == seen[0] || work->data[0] == seen[1]) << "picture " << picture;
        EXPECT_NE(work->data[0], onScreen->data[0]);
    }
}

TEST(PictureBuffers, ASizeChangeLeavesThePictureOnScreenIntact) {
    // Declared outside the block so that it outlives the pool and still holds its reference at the
    // end.
    Frame onScreen = NewFrame();
    {
        reelctl::PictureBuffers buffers;
        Frame work = NewFrame();
        ASSERT_TRUE(buffers.Get(work.get(), 704, 576));
        Fill(work.get(), 7);
        ASSERT_EQ(av_frame_ref(onScreen.get(), work.get()), 0);

        ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
        EXPECT_EQ(work->width, 352);
        Fill(work.get(), 9);
        EXPECT_TRUE(Holds(onScreen.get(), 7));
        const uint8_t* small = work->data[0];
        av_frame_unref(work.get());
        ASSERT_TRUE(buffers.Get(work.get(), 352, 288));
        EXPECT_EQ(work->data[0], small) << "the new size's buffers serve from then on";
        // Going back to the first size must not bring back its first buffer, which onScreen still
        // holds.
        ASSERT_TRUE(buffers.Get(work.get(), 704, 576));
        EXPECT_NE(work->data[0], onScreen->data[0]) << "the held picture's buffer is not handed out again";
        Fill(work.get(), 3);
    }
    // The buffers are gone; the picture still referenced outlives them.
    EXPECT_EQ(onScreen->width, 704);
    EXPECT_TRUE(Holds(onScreen.get(), 7));
}

} // namespace
