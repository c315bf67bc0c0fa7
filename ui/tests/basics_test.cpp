/*
 * Tests the toolkit's small helpers: the critical section guard, the drawing buffer that copies
 * itself to its target on destruction, the skin pictures and the transparency mask. The GDI tests
 * draw into memory bitmaps and read single pixels back, so they do not depend on what the screen
 * shows.
 */
#include "ui/critseclock.h"
#include "ui/memdc.h"
#include "ui/toolkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(CritSecLock, NestsLeavesOnEarlyExitAndExceptionAndGuardsOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        CCritSecLock outer(&section);
        {
            CCritSecLock inner(&section); // recursive entry on the owning thread
            // Reads the section's own counter, which shows each entry and exit directly.
            EXPECT_EQ(section.RecursionCount, 2);
        }
        EXPECT_EQ(section.RecursionCount, 1);
    }
    EXPECT_EQ(section.RecursionCount, 0);

    // One lambda for both ways out: true returns early, false throws. The destructor must leave
    // the section in either case, or the count below would not be back at 0.
    auto early = [&](bool leave) {
        CCritSecLock lock(&section);
        if (leave)
            return 1;
        throw std::runtime_error("left by an exception");
    };
    EXPECT_EQ(early(true), 1);
    EXPECT_THROW(early(false), std::runtime_error);
    EXPECT_EQ(section.RecursionCount, 0);

    // Another thread cannot enter while a lock is alive.
    std::atomic<bool> entered{false};
    // Declared outside the block so that it can be joined after the lock is gone; a join inside
    // would wait forever.
    std::thread other;
    {
        CCritSecLock lock(&section);
        other = std::thread([&] {
            CCritSecLock theirs(&section);
            entered = true;
        });
        // Gives the other thread time to reach its lock. A slow start could only hide a failure
        // here, not cause one.
        Sleep(20);
        EXPECT_FALSE(entered.load());
    }
    other.join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&section);

    CCritSecLock none(nullptr); // a null section guards nothing and does not fail
}

TEST(CritSecLockDeathTest, AnUninitialisedSectionStopsTheProgramInsteadOfGoingUnguarded) {
    CRITICAL_SECTION zeroed{};
    EXPECT_FALSE(CCritSecLock::IsInitialized(&zeroed));
    // The statement runs in a child process, so its end does not stop the other tests.
    EXPECT_DEATH({ CCritSecLock lock(&zeroed); }, "");
}

COLORREF Pixel(CDC& dc, int x, int y) {
    return dc.GetPixel(x, y);
}

TEST(MemDC, CopiesToTheRectangleOnDestructionAndNothingForAnEmptyOne) {
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(40, 30, 1, 32, nullptr));
    CBitmap* old = screen.SelectObject(&target);
    screen.FillSolidRect(0, 0, 40, 30, RGB(0, 0, 255));
    {
        // A buffer of 20 by 20 pixels whose (0, 0) stands for (10, 5) on the target.
        CMemDC mem(&screen, CRect(10, 5, 30, 25));
        ASSERT_TRUE(mem.HasBitmap());
        mem.FillSolidRect(0, 0, 20, 20, RGB(255, 0, 0));
        // A single green pixel in the corner shows where the copy lands; a shift by one would move
        // it.
        mem.FillSolidRect(0, 0, 1, 1, RGB(0, 255, 0));
        EXPECT_EQ(Pixel(screen, 10, 5), RGB(0, 0, 255)); // nothing reaches the target before the end
    }
    EXPECT_EQ(Pixel(screen, 10, 5), RGB(0, 255, 0)); // memory (0, 0) is the rectangle's corner
    // The right and bottom edges are exclusive: (29, 24) is the last pixel inside and (30, 25) the
    // first one outside.
    EXPECT_EQ(Pixel(screen, 29, 24), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(screen, 30, 25), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(screen, 9, 5), RGB(0, 0, 255));
    {
        // A rectangle of zero width. Drawing into the buffer must then be harmless and leave the
        // target blue.
        CMemDCEX empty(&screen, CRect(5, 5, 5, 20));
        EXPECT_FALSE(empty.HasBitmap());
        empty.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 0));
    }
    EXPECT_EQ(Pixel(screen, 5, 5), RGB(0, 0, 255));
    // The bitmap is destroyed before the DC, so it must no longer be selected.
    screen.SelectObject(old);
}

TEST(Skins, EveryPictureLoadsAtItsShippedSize) {
    SkinBitmaps skins;
    LoadSkinBitmaps(&skins);
    EXPECT_EQ(BitmapSize(skins.CaptionLeft), CSize(6, 30));
    EXPECT_EQ(BitmapSize(skins.CaptionMiddle), CSize(4, 30));
    EXPECT_EQ(BitmapSize(skins.CaptionRight), CSize(6, 30));
    // All the caption buttons share one size, whatever their state.
    for (HBITMAP b :
         {skins.Close, skins.CloseHover, skins.Max, skins.MaxHover, skins.MaxDisabled, skins.Restore,
          skins.RestoreHover, skins.RestoreDisabled, skins.Min, skins.MinHover, skins.MinDisabled})
        EXPECT_EQ(BitmapSize(b), CSize(28, 21));
    for (auto& pair : skins.Tabs)
        for (HBITMAP b : pair)
            EXPECT_EQ(BitmapSize(b), CSize(127, 40));
    FreeSkinBitmaps(&skins);
    // Freeing also clears the handles, so the struct holds no stale ones.
    EXPECT_EQ(skins.Close, nullptr);
}

} // namespace

TEST(TransparencyMask, KeyPixelsTurnWhiteInTheMaskAndBlackInTheBitmap) {
    // An odd width, so that rows do not line up with any word size.
    const int width = 5, height = 3;
    const COLORREF key = RGB(255, 0, 255);
    // The key colour falls where x + y is a multiple of 3. Other pixels depend on their place, (1,
    // 1) being RGB(10, 20, 7), so a swapped or shifted pixel is noticed.
    auto colourAt = [](int x, int y) { return (x + y) % 3 == 0 ? RGB(255, 0, 255) : RGB(10 * x, 20 * y, 7); };
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(width, height, 1, 32, nullptr));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dc.SetPixel(x, y, colourAt(x, y));
    // A bitmap can be selected into only one DC at a time, so it is released before
    // MakeTransparencyMask works on it.
    dc.SelectObject(old);
    HBITMAP mask = MakeTransparencyMask(static_cast<HBITMAP>(picture.GetSafeHandle()), key);
    ASSERT_NE(mask, nullptr);
    CDC maskDc;
    ASSERT_TRUE(maskDc.CreateCompatibleDC(nullptr));
    HGDIOBJ oldMask = ::SelectObject(maskDc.GetSafeHdc(), mask);
    // Selected again to see what the call did to the picture itself: the key pixels are now black
    // and the others unchanged.
    old = dc.SelectObject(&picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool keyed = colourAt(x, y) == key;
            EXPECT_EQ(maskDc.GetPixel(x, y), keyed ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
            EXPECT_EQ(dc.GetPixel(x, y), keyed ? RGB(0, 0, 0) : colourAt(x, y)) << x << "," << y;
        }
    dc.SelectObject(old);
    ::SelectObject(maskDc.GetSafeHdc(), oldMask);
    ::DeleteObject(mask);
}
